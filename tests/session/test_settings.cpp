/*
 * Checks TSettings, which reads and writes named rows of the Setting table at three scopes
 * (global, per clinic and per user) and caches them for the staff ID given to Load. The tests
 * cover defaults for missing rows, the separation of scopes, locale-independent number texts and
 * conversion errors. They also cover when the cache is refreshed: after a rollback, after
 * TableChanged and PassChangesToCache, and at BeginUpdate. The last test checks the static text
 * conversions without a database.
 */
#include "support/dbfixture.h"

#include "base/exceptions.h"
#include "maintenance/newdatabase.h"
#include "session/settings.h"

#include <QLocale>

namespace {

class SettingsTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Settings Test"));
    }

    int rowCount(const QString &where)
    {
        auto r = db().OpenQuery(QStringLiteral("SELECT COUNT(*) FROM Setting WHERE ") + where);
        return r->next() ? r->value(0).toInt() : -1;
    }
};

TEST_P(SettingsTest, MissingRowsGiveTheirDefaults)
{
    // Keeps only DBNAME among the rows with positive IDs, so every getter below falls back to its
    // default.
    db().ExecSQL(QStringLiteral("DELETE FROM Setting WHERE ID>0 AND Name<>'DBNAME'"));
    TSettings s(&db());
    s.Load(7);
    EXPECT_EQ(s.GetDBName(), QStringLiteral("Settings Test"));
    EXPECT_EQ(s.GetSessionNotes(1), QStringLiteral("Subjective"));
    EXPECT_EQ(s.GetSessionNotes(4), QStringLiteral("Plan"));
    EXPECT_EQ(s.GetTaxName(), QStringLiteral("No Tax"));
    EXPECT_EQ(s.GetDefaultTaxPerc(), 0.0);
    EXPECT_EQ(s.GetDefaultPatStatus(), 0);
    EXPECT_EQ(s.GetBackupReminder(), 2);
    EXPECT_EQ(s.GetLastBackup(), QDate(2000, 1, 1));
    EXPECT_FALSE(s.GetAllowMultipleLogons());
    EXPECT_FALSE(s.GetAllowEditClinicalNotes());
    EXPECT_EQ(s.GetDefaultStaffID(5), 0);
    EXPECT_EQ(s.GetInvNumStart(5), 0);
    EXPECT_EQ(s.GetPONumStart(5), 0);
    EXPECT_EQ(s.GetNameFormat(7), 0);

    // The version row is written when it is missing, and is there afterwards.
    EXPECT_EQ(rowCount(QStringLiteral("Name='DBVERSION'")), 0);
    // Reading the missing version writes a row with 3.00 at staff 0 and clinic 0. The second read
    // finds that row and adds no other.
    EXPECT_EQ(s.GetDBVersion(), QStringLiteral("3.00"));
    EXPECT_EQ(rowCount(QStringLiteral("Name='DBVERSION' AND Value='3.00' AND Staff_ID=0 AND Clinic_ID=0")), 1);
    EXPECT_EQ(s.GetDBVersion(), QStringLiteral("3.00"));
    EXPECT_EQ(rowCount(QStringLiteral("Name='DBVERSION'")), 1);
}

TEST_P(SettingsTest, EachScopeReadsOnlyItsOwnRows)
{
    TSettings alice(&db());
    // Loaded for staff 11, whose user-scoped rows this object then sees.
    alice.Load(11);
    alice.SetInvNumStart(1, 1000);
    alice.SetInvNumStart(2, 5000);
    alice.SetNameFormat(11, 3);
    // The same name at each of the three scopes is kept in a separate row.
    alice.SetGlobal(QStringLiteral("Shared"), QStringLiteral("everyone"));
    alice.SetClinic(QStringLiteral("Shared"), 1, QStringLiteral("clinic one"));
    alice.SetUser(QStringLiteral("Shared"), 11, QStringLiteral("alice"));

    EXPECT_EQ(alice.GetInvNumStart(1), 1000);
    EXPECT_EQ(alice.GetInvNumStart(2), 5000);
    EXPECT_EQ(alice.GetInvNumStart(3), 0);
    EXPECT_EQ(alice.GetNameFormat(11), 3);
    // Names match regardless of letter case.
    EXPECT_EQ(alice.GetGlobal(QStringLiteral("shared"), QString()), QStringLiteral("everyone"));
    EXPECT_EQ(alice.GetClinic(QStringLiteral("SHARED"), 1, QString()), QStringLiteral("clinic one"));
    EXPECT_EQ(alice.GetClinic(QStringLiteral("Shared"), 2, QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(alice.GetUser(QStringLiteral("Shared"), 11, QString()), QStringLiteral("alice"));
    // A clinic's number is not a global one.
    EXPECT_EQ(alice.GetGlobal(QStringLiteral("INVNUM_START"), QStringLiteral("-")), QStringLiteral("-"));

    // Another user on the same database sees the shared rows but not Alice's.
    TSettings bob(&db());
    bob.Load(12);
    EXPECT_EQ(bob.GetNameFormat(12), 0);
    // Bob loaded staff 12, so Alice's user-scoped row for staff 11 is not visible to him.
    EXPECT_EQ(bob.GetNameFormat(11), 0);
    EXPECT_EQ(bob.GetUser(QStringLiteral("Shared"), 12, QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(bob.GetInvNumStart(2), 5000);
    bob.SetNameFormat(12, 1);
    EXPECT_EQ(bob.GetNameFormat(12), 1);
    EXPECT_EQ(alice.GetNameFormat(11), 3);

    // Writing again changes the row rather than adding one.
    alice.SetInvNumStart(2, 6000);
    EXPECT_EQ(alice.GetInvNumStart(2), 6000);
    EXPECT_EQ(rowCount(QStringLiteral("Name='INVNUM_START' AND Clinic_ID=2")), 1);
    // One NAME_FORMAT row each for staff 11 and staff 12.
    EXPECT_EQ(rowCount(QStringLiteral("Name='NAME_FORMAT'")), 2);
}

TEST_P(SettingsTest, NumbersUseADotWhateverTheLocale)
{
    const QLocale saved;
    // German formats decimals with a comma, yet the stored text must still use a dot.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TSettings s(&db());
    s.Load(1);
    s.SetDefaultTaxPerc(17.5);
    QLocale::setDefault(saved);
    EXPECT_EQ(rowCount(QStringLiteral("Name='DEFAULT_TAX_PERC' AND Value='17.5'")), 1);
    EXPECT_DOUBLE_EQ(s.GetDefaultTaxPerc(), 17.5);

    // A value another computer wrote with its decimal comma reads the same.
    db().ExecSQL(QStringLiteral("UPDATE Setting SET Value='12,25' WHERE Name='DEFAULT_TAX_PERC'"));
    // The raw UPDATE bypasses TSettings, so the change is announced and passed to the cache before
    // it can be read back.
    db().TableChanged(QStringLiteral(" Setting "));
    db().PassChangesToCache();
    EXPECT_DOUBLE_EQ(s.GetDefaultTaxPerc(), 12.25);
}

TEST_P(SettingsTest, AValueOfTheWrongTypeRaisesAConversionError)
{
    TSettings s(&db());
    s.Load(1);
    s.SetGlobal(QStringLiteral("BACKUP_REMINDER"), QStringLiteral("weekly"));
    s.SetGlobal(QStringLiteral("ALLOW_MULTIPLE_LOGONS"), QStringLiteral("maybe"));
    try {
        s.GetBackupReminder();
        FAIL() << "no error";
    } catch (const EAmbrovexError &e) {
        // The message quotes the stored text.
        EXPECT_EQ(e.message(), QStringLiteral("'weekly' is not a valid integer value"));
    }
    EXPECT_THROW(s.GetAllowMultipleLogons(), EAmbrovexError);
}

TEST_P(SettingsTest, WritesRolledBackAreNotReadBack)
{
    TSettings s(&db());
    s.Load(1);
    s.SetTaxName(QStringLiteral("VAT"));
    // Writes inside the update and the transaction are read back at once. The rollback together
    // with EndUpdate must drop them from the cache.
    s.BeginUpdate();
    db().BeginTrans();
    s.SetTaxName(QStringLiteral("GST"));
    EXPECT_EQ(s.GetTaxName(), QStringLiteral("GST"));
    db().RollbackTrans();
    s.EndUpdate();
    EXPECT_EQ(s.GetTaxName(), QStringLiteral("VAT"));
}

TEST_P(SettingsTest, AnotherComputersChangeArrivesOnceTheUpdateBegins)
{
    TSettings s(&db());
    s.Load(1);
    s.SetTaxName(QStringLiteral("VAT"));
    auto other = openSecond();
    TSettings elsewhere(other.get());
    elsewhere.Load(2);
    // Written through a second connection, so the cache of s does not know about it yet.
    elsewhere.SetTaxName(QStringLiteral("GST"));
    // The cached rows are fresh for a while; an update reads them again first.
    s.BeginUpdate();
    EXPECT_EQ(s.GetTaxName(), QStringLiteral("GST"));
    s.EndUpdate();
}

INSTANTIATE_DB_TEST(SettingsTest);

TEST(SettingsText, ValueTexts)
{
    EXPECT_EQ(TSettings::floatToText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(TSettings::floatToText(-2.5), QStringLiteral("-2.5"));
    EXPECT_EQ(TSettings::boolToText(true), QStringLiteral("TRUE"));
    // Dates are stored as day counts, and this one pairs 36526 with 1 January 2000.
    EXPECT_EQ(TSettings::dateToText(QDate(2000, 1, 1)), QStringLiteral("36526"));

    const struct {
        const char *text;
        QDate date;
    } dates[] = {
        {"36526", QDate(2000, 1, 1)},
        {"38420.75", QDate(2005, 3, 9)},
        {"38420,75", QDate(2005, 3, 9)},
        {"09-03-2005", QDate(2005, 3, 9)}, // as the backup writes it
        {"", QDate(1999, 9, 9)},
    };
    for (const auto &c : dates)
        EXPECT_EQ(TSettings::textToDate(QString::fromLatin1(c.text), QDate(1999, 9, 9)), c.date) << c.text;
    EXPECT_THROW(TSettings::textToDate(QStringLiteral("soon"), QDate()), EAmbrovexError);
    // Boolean text is matched without regard to letter case.
    EXPECT_TRUE(TSettings::textToBool(QStringLiteral("true"), false));
    EXPECT_FALSE(TSettings::textToBool(QStringLiteral("FALSE"), true));
    // Text with more than one separator cannot be parsed and raises an error.
    EXPECT_THROW(TSettings::textToFloat(QStringLiteral("1,2,3"), 0), EAmbrovexError);
}

} // namespace
