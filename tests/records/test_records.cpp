/*
 * Tests the record classes. It checks that each class's fields match its schema table in name,
 * order and type, with only the staff password secret. It checks that staff passwords are stored
 * as salted argon2id hashes and match only exactly, and that save and load keep each field kind.
 * It also checks that a clinic address stored as plain text, HTML or RTF reads back as the same CR
 * LF lines. Only the database tests use the fixture; the schema, password and address tests need
 * no connection.
 */
#include "support/dbfixture.h"

#include "data/schema.h"
#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "records/clinic.h"
#include "records/per.h"
#include "records/recfields.h"
#include "records/setting.h"
#include "records/staff.h"

#include <QFile>
#include <QTextDocument>

#include <memory>

// Every record class holds exactly its table's columns, in table order, with the
// kind the schema gives them; only the password hash is secret.
TEST(RecordFieldsTest, RecordsFollowTheSchema)
{
    // The same checks run over a record of each listed class through the TBaseRec base.
    std::vector<std::unique_ptr<TBaseRec>> records;
    records.push_back(std::make_unique<TPer>());
    records.push_back(std::make_unique<TStaff>());
    records.push_back(std::make_unique<TClinic>());
    records.push_back(std::make_unique<TSetting>());
    for (const auto &rec : records) {
        const TableDef *table = schemaTable(rec->tableName());
        ASSERT_NE(table, nullptr) << rec->className().toStdString();
        EXPECT_EQ(rec->tableNumber(), table->number);
        // Field count is asserted first, so indexing the columns by field index below stays in
        // range.
        ASSERT_EQ(rec->fieldCount(), table->columns.size()) << rec->tableName().toStdString();
        for (int i = 0; i < rec->fieldCount(); ++i) {
            const RecFieldDef &f = rec->fieldDef(i);
            EXPECT_EQ(f.name, table->columns[i].name);
            // recFieldType maps a schema column kind to the record field type.
            EXPECT_EQ(f.type, recFieldType(table->columns[i].kind)) << f.name.toStdString();
            // Secret is true only for Password in the staff table.
            EXPECT_EQ(f.secret, rec->tableNumber() == tnStaff && f.name == QLatin1String("Password"))
                << f.name.toStdString();
        }
        // A copy for change notices keeps the class.
        EXPECT_EQ(rec->clone()->className(), rec->className());
    }
    // An unknown table name throws rather than giving an empty list.
    EXPECT_THROW(schemaFieldDefs(QStringLiteral("NoSuchTable")), EAmbrovexError);
}

TEST(StaffPasswordTest, HashNeverThePasswordAndExactMatchOnly)
{
    TStaff s;
    // A new staff record has no password, and that matches only the empty string.
    EXPECT_TRUE(s.CheckPassword(QString())) << "a new staff member has no password";
    EXPECT_FALSE(s.CheckPassword(QStringLiteral("x")));

    s.SetPassword(QStringLiteral("Tr0ub4dor&3"));
    const QString stored = s.GetString(QStringLiteral("Password"));
    // Stored as an argon2id encoded string; the check is exact, so a changed letter case or a
    // trailing blank both fail.
    EXPECT_TRUE(stored.startsWith(QLatin1String("$argon2id$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QLatin1String("Tr0ub4dor")));
    EXPECT_TRUE(s.HasPassword());
    EXPECT_TRUE(s.CheckPassword(QStringLiteral("Tr0ub4dor&3")));
    EXPECT_FALSE(s.CheckPassword(QStringLiteral("tr0ub4dor&3"))) << "case matters";
    EXPECT_FALSE(s.CheckPassword(QStringLiteral("Tr0ub4dor&3 ")));
    EXPECT_FALSE(s.CheckPassword(QString()));

    // The same password hashes differently each time (salted).
    TStaff other;
    other.SetPassword(QStringLiteral("Tr0ub4dor&3"));
    EXPECT_NE(other.GetString(QStringLiteral("Password")), stored);

    // Setting an empty password stores NULL, so the record is back to having no password.
    s.SetPassword(QString());
    EXPECT_TRUE(s.IsNull(QStringLiteral("Password")));
    EXPECT_FALSE(s.HasPassword());
    EXPECT_TRUE(s.CheckPassword(QString()));
    EXPECT_FALSE(s.CheckPassword(QStringLiteral("Tr0ub4dor&3")));

    // Values that are not our hashes match nothing but never crash the check.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("plain text"), QStringLiteral("plain text")));
    EXPECT_FALSE(VerifyPassword(QString(300, QLatin1Char('$')), QStringLiteral("x")));
}

class RecordsDbTest : public DbFixture {};

TEST_P(RecordsDbTest, StaffPasswordIsStoredAsHashAndNeverLogged)
{
    CreateDatabaseSchema(db(), QStringLiteral("Records"));
    const QString plain = QStringLiteral("Sesame-Open-42");
    TStaff s(&db());
    s.SetKnownAs(QStringLiteral("Ann Lee"));
    s.SetUsername(QStringLiteral("ALEE"));
    s.SetPassword(plain);
    const QString hash = s.GetString(QStringLiteral("Password"));
    // The INSERT text does not contain the hash, yet the hash loads back below, so the value
    // travels as a bound parameter.
    EXPECT_FALSE(s.BuildInsertSQL().contains(hash));
    const qint64 id = s.Save();

    TStaff loaded(&db());
    loaded.Load(id);
    EXPECT_EQ(loaded.GetString(QStringLiteral("Password")), hash);
    EXPECT_TRUE(loaded.CheckPassword(plain));
    EXPECT_FALSE(loaded.CheckPassword(QStringLiteral("sesame-open-42")));

    loaded.SetPassword(QStringLiteral("Another-1"));
    const QString second = loaded.GetString(QStringLiteral("Password"));
    EXPECT_FALSE(loaded.BuildUpdateSQL().contains(second));
    loaded.Save();
    loaded.SetPassword(QString());
    loaded.Save();
    TStaff cleared(&db());
    cleared.Load(id);
    // After clearing, the engine may give back NULL or an empty string; either counts as no
    // password.
    EXPECT_TRUE(cleared.IsNull(QStringLiteral("Password")) || cleared.GetString(QStringLiteral("Password")).isEmpty());
    EXPECT_TRUE(cleared.CheckPassword(QString()));

    // Flush before reading so the saves are in the file. The log must name the table but hold no
    // value, hash, hash prefix or plain password.
    db().FlushSQLLog();
    QFile log(db().sqlLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("Staff")) << "the saves were logged";
    EXPECT_FALSE(text.contains("ALEE")) << "without the values";
    EXPECT_FALSE(text.contains(hash.toUtf8()));
    EXPECT_FALSE(text.contains(second.toUtf8()));
    EXPECT_FALSE(text.contains("$argon2id$"));
    EXPECT_FALSE(text.contains(plain.toUtf8()));
}

TEST_P(RecordsDbTest, RecordsSaveAndLoadEveryKindOfField)
{
    CreateDatabaseSchema(db(), QStringLiteral("Records"));
    TClinic clinic(&db());
    clinic.SetName(QStringLiteral("Oakfield"));
    // Raw bytes with CR LF breaks and a non-text byte, given an explicit length so they are taken
    // as they are.
    const QByteArray address("12 Mill Lane\r\nOakfield\r\n\x01\xff", 25);
    clinic.SetAddress(address);
    const qint64 clinicId = clinic.Save();

    TPer per(&db());
    per.SetLastname(QStringLiteral("O'Brien"));
    per.SetFirstname(QStringLiteral("Zoë"));
    per.SetClinic_ID(clinicId);
    per.SetIsPatient(true);
    // Covers an integer, a negative currency with four decimals, a leap-day date, a float, and a
    // digit string that must stay text with its leading zeros.
    per.SetCode(1042);
    per.SetAccBalance(Currency::parse(QStringLiteral("-12.3456")));
    per.SetField(QStringLiteral("DOB"), QDate(1980, 2, 29));
    per.SetField(QStringLiteral("DiscPercent"), 12.5);
    per.SetField(QStringLiteral("Notes"), QStringLiteral("007"));
    const qint64 perId = per.Save();

    TSetting setting(&db());
    setting.SetName(QStringLiteral("PATCODE_START"));
    setting.SetValue(QStringLiteral("1000"));
    setting.SetClinic_ID(clinicId);
    const qint64 settingId = setting.Save();

    TClinic c2(&db());
    c2.Load(clinicId);
    EXPECT_EQ(c2.Name(), QStringLiteral("Oakfield"));
    EXPECT_EQ(c2.Address(), address);
    EXPECT_FALSE(c2.Deleted());

    TPer p2(&db());
    p2.Load(perId);
    EXPECT_EQ(p2.Lastname(), QStringLiteral("O'Brien"));
    EXPECT_EQ(p2.Firstname(), QStringLiteral("Zoë"));
    EXPECT_EQ(p2.Clinic_ID(), clinicId);
    EXPECT_TRUE(p2.IsPatient());
    EXPECT_FALSE(p2.IsContact());
    EXPECT_EQ(p2.Code(), 1042);
    EXPECT_EQ(p2.AccBalance(), Currency::parse(QStringLiteral("-12.3456")));
    EXPECT_EQ(p2.DOB(), QDate(1980, 2, 29));
    EXPECT_EQ(p2.GetFloat(QStringLiteral("DiscPercent")), 12.5);
    EXPECT_EQ(p2.GetString(QStringLiteral("Notes")), QStringLiteral("007"));
    // Foreign keys left unset load as 0.
    EXPECT_EQ(p2.Practitioner_ID(), 0);

    TSetting s2(&db());
    s2.Load(settingId);
    EXPECT_EQ(s2.Name(), QStringLiteral("PATCODE_START"));
    EXPECT_EQ(s2.Value(), QStringLiteral("1000"));
    EXPECT_EQ(s2.Clinic_ID(), clinicId);
    EXPECT_EQ(s2.Staff_ID(), 0);
}

INSTANTIATE_DB_TEST(RecordsDbTest);

// Every reader of a clinic's address gets plain lines, whatever form it was stored in.
TEST(ClinicAddressText, PlainHtmlAndRtfBecomeTheSameLines)
{
    // Produces the HTML that a QTextDocument writes for the typed text, so that form is tested
    // alongside hand-written HTML.
    QTextDocument typed;
    typed.setPlainText(QStringLiteral("1 High Street\nOakfield & Vale <North>\nOK1 2AB"));
    const struct {
        const char *what;
        QByteArray stored;
    } cases[] = {
        {"plain, CR LF", "1 High Street\r\nOakfield & Vale <North>\r\nOK1 2AB"},
        {"plain, LF, spaces and empty lines around", "\n1 High Street  \nOakfield & Vale <North>\nOK1 2AB\n\n"},
        {"the rich-text box's HTML", typed.toHtml().toUtf8()},
        {"HTML with line breaks and entities",
         "<html><body><p>1 High Street<br/>Oakfield &amp; Vale &lt;North&gt;</p>\n<p>OK1&#32;2AB</p></body></html>"},
        {"RTF", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\generator Writer;}\\f0\\fs20 1 High Street\\par\r\n"
                "Oakfield & Vale <North>\\par OK1 2AB\\par}"},
    };
    // Each form must give CR LF separated lines, with the blanks and empty lines at the ends
    // dropped, entities decoded and markup removed.
    for (const auto &c : cases)
        EXPECT_EQ(ClinicAddressText(c.stored), QStringLiteral("1 High Street\r\nOakfield & Vale <North>\r\nOK1 2AB"))
            << c.what;
    // RTF escapes: \'e9 is a hex-coded character, here é, and \{ \} are literal braces.
    EXPECT_EQ(ClinicAddressText("{\\rtf1 Caf\\'e9 \\{1\\}\\par}"), QStringLiteral("Caf\u00e9 {1}"));
    // Empty input gives an empty string.
    EXPECT_EQ(ClinicAddressText(QByteArray()), QString());
}
