/*
 * Drives TLogon through whole logon attempts against a test database. It covers the credential
 * checks, the Logon rows that record who is on which computer, and overriding or sharing a logon
 * from a second computer. It also covers refusals for a database of another version, one missing
 * tables or columns, one left incomplete, and one lacking its version row. Helpers write rows
 * directly through the engine. Each Computer bundles its own TAccess, TSettings and TLogon on one
 * connection, so two Computers on separate connections stand for two desks. Several outcomes leave
 * the database disconnected, so tests reconnect with openEngine or count rows through another
 * connection.
 */
#include "support/dbfixture.h"

#include "base/exceptions.h"
#include "data/schema.h"
#include "data/schemacheck.h"
#include "base/appinfo.h"
#include "maintenance/newdatabase.h"
#include "records/staff.h"
#include "session/access.h"
#include "session/logon.h"
#include "session/settings.h"
#include "shell/ui/globals.h"


namespace {

// Inserts one row into a schema table and binds every column. Values named in the map win, and the
// rest come from the schema's placeholder row, so callers give only the columns they care about.
// On an unknown table the ASSERT returns from this void function.
void insertRow(IDbEngine &e, const QString &table, const QHash<QString, QVariant> &values)
{
    const TableDef *t = schemaTable(table);
    ASSERT_NE(t, nullptr);
    const QVector<QVariant> row = placeholderRow(*t);
    QStringList names, params;
    QVector<BoundParam> bound;
    for (int c = 0; c < t->columns.size(); ++c) {
        names << t->columns[c].name;
        params << QStringLiteral(":p%1").arg(c);
        // Parameters are named p0, p1 and so on by column position, matching the :pN placeholders
        // in the statement.
        bound << BoundParam{QStringLiteral("p%1").arg(c), values.value(t->columns[c].name, row[c])};
    }
    e.execParams(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), params.join(u',')),
                 bound);
}

// Adds a staff member whose KnownAs is the user name plus " K". An empty password is stored as
// NULL and any other as its hash. With rights, an Access row with resource 1 is added, its ID 1000
// above the staff ID. The tests expect that row to give Supervisor.
void addStaff(IDbEngine &e, qint64 id, const QString &user, const QString &password, bool deleted, bool rights)
{
    insertRow(e, QStringLiteral("Staff"),
              {{QStringLiteral("ID"), id},
               {QStringLiteral("Username"), user},
               {QStringLiteral("KnownAs"), user + QStringLiteral(" K")},
               {QStringLiteral("Password"), password.isEmpty() ? QVariant() : QVariant(HashPassword(password))},
               {QStringLiteral("Deleted"), deleted}});
    if (rights)
        insertRow(e, QStringLiteral("Access"),
                  {{QStringLiteral("ID"), id + 1000}, {QStringLiteral("Staff_ID"), id}, {QStringLiteral("Resource"), 1}});
}

// Counts the Logon rows matching the condition, returning -1 if the count query gives no row. The
// default condition leaves out rows with an ID of 0 or below.
int logonRows(IDbEngine &e, const QString &where = QStringLiteral("ID > 0"))
{
    auto r = e.query(QStringLiteral("SELECT COUNT(*) FROM Logon WHERE ") + where);
    return r->next() ? int(r->value(0).toLongLong()) : -1;
}

// One "computer": its own connection, rights, settings and logon.
struct Computer {
    TdmDB *db;
    TAccess access;
    TSettings settings;
    // Declared after access and settings because members are built in declaration order, and its
    // constructor takes references to both.
    TLogon logon;
    Computer(TdmDB &database, const QString &id)
        : db(&database), access(&database), settings(&database), logon(database, access, settings)
    {
        logon.setPrefs(nullptr);
        // The first argument becomes the Logon row's PCID and the second its PCName, as the first
        // test reads back.
        logon.setComputer(id, QStringLiteral("Desk ") + id);
    }
};

} // namespace

class LogonTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Logon test"));
        IDbEngine &e = *db().engine();
        // Four users. JSmith has a password and rights, NoRights has neither, Gone is deleted, and
        // Zoë has rights, no password and a non-ASCII name for case-insensitive matching.
        addStaff(e, 11, QStringLiteral("JSmith"), QStringLiteral("Secret"), false, true);
        addStaff(e, 12, QStringLiteral("NoRights"), QString(), false, false);
        addStaff(e, 13, QStringLiteral("Gone"), QString(), true, true);
        addStaff(e, 14, QStringLiteral("Zoë"), QString(), false, true);
    }
    void TearDown() override
    {
        DbFixture::TearDown();
    }
    void setGlobal(const QString &name, const QString &value)
    {
        // The row ID is 700 plus the name's length, so within one test each setting needs a name
        // of a different length.
        insertRow(*db().engine(), QStringLiteral("Setting"),
                  {{QStringLiteral("ID"), 700 + name.size()}, {QStringLiteral("Name"), name}, {QStringLiteral("Value"), value}});
    }
    void setVersion(const QString &value)
    {
        // Changes the value of the existing DBVERSION row in place.
        db().engine()->execParams(QStringLiteral("UPDATE Setting SET Value = :V WHERE Name = 'DBVERSION'"),
                                  {{QStringLiteral("V"), value}});
    }
};

TEST_P(LogonTest, OutcomesOfTheCredentials)
{
    struct Case {
        const char *user;
        const char *password;
        int expected;
    };
    // Every case must be refused. A deleted user counts as unknown, a password must match exactly,
    // letter case included, and a user with no rights is refused after the password.
    const Case cases[] = {
        {"nobody", "", lrUnknownUser},
        {"", "", lrUnknownUser},
        {"gone", "", lrUnknownUser}, // in the recycle bin
        {"JSMITH", "secret", lrWrongPassword}, // case matters in passwords
        {"jsmith", "", lrWrongPassword},
        {"norights", "", lrNoAccess},
        {"ZOË", "x", lrWrongPassword}, // no password stored: only the empty one matches
    };
    Computer pc(db(), QStringLiteral("PC-A"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(pc.logon.Logon(QString::fromUtf8(c.user), QString::fromUtf8(c.password)), c.expected);
        // After any refusal nobody is logged on, the connection is not tied to a staff member, and
        // no Logon row exists.
        EXPECT_FALSE(pc.logon.LoggedOn());
        EXPECT_EQ(db().staffID(), -1) << "the connection works for nobody";
        EXPECT_EQ(logonRows(*db().engine()), 0);
    }
    EXPECT_EQ(pc.access.Level(), AccessLevel::NoAccess) << "rights of a refused user are not kept";

    // The name in any case, the password exactly.
    ASSERT_EQ(pc.logon.Logon(QStringLiteral("jSMITH"), QStringLiteral("Secret")), lrLoggedOn);
    EXPECT_TRUE(pc.logon.LoggedOn());
    EXPECT_EQ(db().staffID(), 11) << "the connection works for the user";
    EXPECT_EQ(pc.logon.KnownAs(), QStringLiteral("JSmith K"));
    EXPECT_EQ(pc.access.Level(), AccessLevel::Supervisor);
    // The Logon row keeps the user name as typed, this computer's ID and name, and a false Query
    // column.
    auto row = db().engine()->query(QStringLiteral("SELECT Staff_ID, Username, PCID, PCName, Query FROM Logon WHERE ID > 0"));
    ASSERT_TRUE(row->next());
    EXPECT_EQ(row->value(0).toLongLong(), 11);
    EXPECT_EQ(row->value(1).toString(), QStringLiteral("jSMITH"));
    EXPECT_EQ(row->value(2).toString(), QStringLiteral("PC-A"));
    EXPECT_EQ(row->value(3).toString(), QStringLiteral("Desk PC-A"));
    EXPECT_FALSE(row->value(4).toBool());
    EXPECT_FALSE(row->next());
    row.reset();

    pc.logon.Logoff();
    EXPECT_FALSE(db().Connected());
    EXPECT_FALSE(pc.logon.LoggedOn());
    EXPECT_EQ(db().staffID(), -1);
    // Logoff left db() disconnected, so the count goes through a second connection.
    auto check = openSecond();
    EXPECT_EQ(logonRows(*check->engine()), 0) << "log-off removes this computer's row";

    // A user name in another script matches without regard to case too.
    TdmDB again;
    again.ConnectEngine(openEngine());
    Computer pc2(again, QStringLiteral("PC-A"));
    // Zoë has no stored password, so the empty one logs her on, and her name matches with its
    // non-ASCII letter in the other case.
    EXPECT_EQ(pc2.logon.Logon(QStringLiteral("zoË"), QString()), lrLoggedOn);
    pc2.logon.Logoff();
}

TEST_P(LogonTest, SecondComputerOverridesOnlyWhenAsked)
{
    Computer a(db(), QStringLiteral("PC-A"));
    ASSERT_EQ(a.logon.Logon(QStringLiteral("jsmith"), QStringLiteral("Secret")), lrLoggedOn);

    auto dbB = openSecond();
    Computer b(*dbB, QStringLiteral("PC-B"));
    QString asked;
    bool answer = false;
    LogonHooks hooks;
    // The hook records the question and returns whatever answer is set, so the same hooks serve
    // both the declined and the accepted attempt.
    hooks.confirmOverride = [&](const QString &question) {
        asked = question;
        return answer;
    };
    b.logon.setHooks(hooks);

    // Declining the override aborts silently and leaves A's logon in place.
    EXPECT_THROW(b.logon.Logon(QStringLiteral("JSmith"), QStringLiteral("Secret")), ESilentAbort);
    EXPECT_EQ(asked, LogonTexts::overrideQuestion(QStringLiteral("JSmith"), QStringLiteral("Desk PC-A")));
    EXPECT_FALSE(b.logon.LoggedOn());
    EXPECT_FALSE(dbB->Connected()) << "an aborted logon ends disconnected";
    EXPECT_TRUE(a.logon.StillLoggedOnHere());

    // The aborted attempt disconnected dbB, so it is reconnected before the second try.
    dbB->ConnectEngine(openEngine());
    answer = true;
    ASSERT_EQ(b.logon.Logon(QStringLiteral("JSmith"), QStringLiteral("Secret")), lrLoggedOn);
    // Accepting replaces A's Logon row: one row remains, and it belongs to PC-B.
    EXPECT_EQ(logonRows(*db().engine()), 1);
    EXPECT_EQ(logonRows(*db().engine(), QStringLiteral("PCID='PC-B'")), 1);
    int forced = 0;
    // PresenceCheck returns a callable, and running it calls the callback once this computer's
    // logon has been taken over. A's therefore fires while B's, still current, does not.
    const auto presence = a.logon.PresenceCheck([&] { ++forced; });
    presence();
    EXPECT_EQ(forced, 1) << "the overridden computer notices at its next presence check";
    const auto presenceB = b.logon.PresenceCheck([&] { ++forced; });
    presenceB();
    EXPECT_EQ(forced, 1);
    b.logon.Logoff();
}

TEST_P(LogonTest, MultipleLogonsAllowedOrAfterACrash)
{
    // Written in TSettings' own text form, so the logon reads it as true.
    setGlobal(QStringLiteral("ALLOW_MULTIPLE_LOGONS"), TSettings::boolToText(true));
    Computer a(db(), QStringLiteral("PC-A"));
    ASSERT_EQ(a.logon.Logon(QStringLiteral("jsmith"), QStringLiteral("Secret")), lrLoggedOn);

    auto dbB = openSecond();
    Computer b(*dbB, QStringLiteral("PC-B"));
    LogonHooks hooks;
    // Fails the test if it is asked at all, but answers yes so the logon could still go on.
    hooks.confirmOverride = [](const QString &) -> bool {
        ADD_FAILURE() << "no question when several logons are allowed";
        return true;
    };
    b.logon.setHooks(hooks);
    ASSERT_EQ(b.logon.Logon(QStringLiteral("jsmith"), QStringLiteral("Secret")), lrLoggedOn);
    EXPECT_EQ(logonRows(*db().engine()), 2);
    EXPECT_TRUE(a.logon.StillLoggedOnHere());

    // PC-A "crashes" (its row stays) and logs on again: still one row for it.
    auto dbA2 = openSecond();
    Computer a2(*dbA2, QStringLiteral("PC-A"));
    // a never logs off; a2 stands for the same desk restarted on a new connection. Its logon
    // replaces PC-A's row rather than adding one, so B's row and one PC-A row remain.
    ASSERT_EQ(a2.logon.Logon(QStringLiteral("jsmith"), QStringLiteral("Secret")), lrLoggedOn);
    EXPECT_EQ(logonRows(*db().engine(), QStringLiteral("PCID='PC-A'")), 1);
    EXPECT_EQ(logonRows(*db().engine()), 2);
    b.logon.Logoff();
    a2.logon.Logoff();
}

TEST_P(LogonTest, DatabaseOfAnotherVersionIsUpdatedNotOpened)
{
    // A stored version other than this program's, so the logon must not open the database.
    setVersion(QStringLiteral("3.00"));
    Computer a(db(), QStringLiteral("PC-A"));
    const QString message = [&] {
        try {
            a.logon.Logon(QStringLiteral("jsmith"), QStringLiteral("Secret"));
        } catch (const EFriendlyException &e) {
            return e.message();
        }
        return QString();
    }();
    // With no updateDatabase hook the refusal is a friendly message with this caption, and the
    // database ends disconnected.
    EXPECT_TRUE(message.endsWith(QStringLiteral("|Database Update Required"))) << message.toStdString();
    EXPECT_FALSE(db().Connected());
    EXPECT_FALSE(a.logon.LoggedOn());
    EXPECT_EQ(db().staffID(), -1);

    db().ConnectEngine(openEngine());
    QString updatedFrom;
    LogonHooks hooks;
    // With the hook set, the logon hands it the stored version and then aborts silently instead of
    // logging on.
    hooks.updateDatabase = [&](const QString &v) { updatedFrom = v; };
    a.logon.setHooks(hooks);
    EXPECT_THROW(a.logon.Logon(QStringLiteral("jsmith"), QStringLiteral("Secret")), ESilentAbort);
    EXPECT_EQ(updatedFrom, QStringLiteral("3.00"));
    EXPECT_FALSE(a.logon.LoggedOn());
    // Reconnected only to check that the aborted logon wrote no Logon row.
    db().ConnectEngine(openEngine());
    EXPECT_EQ(logonRows(*db().engine()), 0);
}

// The message of a refused logon, or what happened instead.
QString refusal(TLogon &logon)
{
    // Runs one logon as jsmith and turns the outcome into text. A returned result becomes <result
    // n>, a friendly refusal becomes its message, and any other std::exception is marked as not a
    // refusal, so tests compare a single string.
    try {
        return QStringLiteral("<result %1>").arg(logon.Logon(QStringLiteral("jsmith"), QStringLiteral("Secret")));
    } catch (const EFriendlyException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("<not a refusal: %1>").arg(QString::fromUtf8(e.what()));
    }
}

TEST_P(LogonTest, DatabaseLackingATableOrColumnIsRefusedWithItsName)
{
    IDbEngine &e = *db().engine();
    // Removing a table and a column makes the schema check fail before any logon.
    e.execScript(QStringLiteral("DROP TABLE Access"));
    e.execScript(QStringLiteral("ALTER TABLE Per DROP COLUMN Notes"));
    Computer a(db(), QStringLiteral("PC-A"));
    const QString message = refusal(a.logon);
    EXPECT_TRUE(message.endsWith(QStringLiteral("|Database Cannot Be Used"))) << message.toStdString();
    // Each missing item sits on its own line after a carriage return and two spaces, a column
    // written as Table.Column, in this order.
    EXPECT_TRUE(message.contains(QStringLiteral("\r  Per.Notes\r  Access\r"))) << message.toStdString();
    EXPECT_FALSE(a.logon.LoggedOn());
    EXPECT_FALSE(db().Connected());
}

TEST_P(LogonTest, DatabaseLeftIncompleteIsRefusedUntilMarkedComplete)
{
    // The mark carries a description of the interrupted operation, which the refusal quotes.
    MarkDatabaseIncomplete(db(), QStringLiteral("Restore from Clinic.dbk"));
    Computer a(db(), QStringLiteral("PC-A"));
    const QString message = refusal(a.logon);
    EXPECT_TRUE(message.contains(QStringLiteral("Restore from Clinic.dbk stopped before it was complete")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("|Incomplete Database"))) << message.toStdString();
    // A fresh engine is used because the refusal left db() disconnected.
    EXPECT_EQ(logonRows(*openEngine()), 0);

    db().ConnectEngine(openEngine());
    // Clearing the mark is enough for the same Computer to log on.
    MarkDatabaseComplete(db());
    EXPECT_EQ(refusal(a.logon), QStringLiteral("<result %1>").arg(lrLoggedOn));
    a.logon.Logoff();
}

TEST_P(LogonTest, DatabaseWithoutItsVersionRowGetsThisVersionWhenItsTablesAreCurrent)
{
    const QString versionRow = QStringLiteral("Name='DBVERSION' AND Staff_ID=0 AND Clinic_ID=0");
    auto version = [&] {
        auto r = openEngine()->query(QStringLiteral("SELECT Value FROM Setting WHERE ") + versionRow);
        return r->next() ? r->value(0).toString() : QStringLiteral("<none>");
    };
    db().engine()->execScript(QStringLiteral("DELETE FROM Setting WHERE ") + versionRow);
    Computer a(db(), QStringLiteral("PC-A"));
    // Without the version row but with current tables, the logon succeeds and writes this
    // program's version.
    EXPECT_EQ(refusal(a.logon), QStringLiteral("<result %1>").arg(lrLoggedOn));
    EXPECT_EQ(version(), AppInfo::versionText());
    a.logon.Logoff();

    // Tables it does not recognise: refused, and nothing is written.
    db().ConnectEngine(openEngine());
    db().engine()->execScript(QStringLiteral("DELETE FROM Setting WHERE ") + versionRow);
    // With neither the version row nor this table, the version cannot be told. The logon refuses,
    // names the table, points to a backup and writes no version row.
    db().engine()->execScript(QStringLiteral("DROP TABLE AppWait"));
    const QString message = refusal(a.logon);
    EXPECT_TRUE(message.contains(QStringLiteral("no version number"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("AppWait"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("restore it from a backup"))) << message.toStdString();
    EXPECT_EQ(version(), QStringLiteral("<none>"));
}

TEST_P(LogonTest, SampleDataIsRecognised)
{
    Computer a(db(), QStringLiteral("PC-A"));
    EXPECT_FALSE(a.logon.SampleDataPresent());
    // A clinic with this name alone is not enough.
    insertRow(*db().engine(), QStringLiteral("Clinic"), {{QStringLiteral("ID"), 5}, {QStringLiteral("Name"), "The OAKFIELD Clinic"}});
    EXPECT_FALSE(a.logon.SampleDataPresent()) << "the sample user is missing";
    addStaff(*db().engine(), 15, QStringLiteral("JSMITH"), QString(), false, true);
    // The fixture's JSmith, which has a password, did not satisfy the check; this JSMITH without
    // one does.
    EXPECT_TRUE(a.logon.SampleDataPresent());
}

INSTANTIATE_DB_TEST(LogonTest);
