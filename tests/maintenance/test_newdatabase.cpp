/*
 * Tests that new databases are made whole or not at all. Schema creation into a fixture database
 * runs as TEST_P cases, once for each parameter the fixture's instantiation supplies. Local
 * databases are built in a hidden staging folder beside the target under a lock file, then moved
 * into place. Replacement keeps the old database until the new one is in place. Server databases
 * on PostgreSQL get a role, an advisory lock and one transaction. The anonymous-namespace helpers
 * read back tables, settings, folder entries and file modes for comparison, and callbacks passed
 * to the create calls run mid-filling so a test can see the state another program would meet.
 */
#include "support/dbfixture.h"

#include "base/appinfo.h"
#include "data/pgengine.h"
#include "data/schema.h"
#include "maintenance/newdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Lower-cases and sorts, so a comparison with expected names ignores case and order.
QStringList lowerNames(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << n.toLower();
    out.sort();
    return out;
}

// Every table a new database must have, in lower case.
QStringList expectedTables()
{
    // Builds the list from the schema definitions: each fixed table, each initial form table
    // followed by its design table, then the stamp table last.
    QStringList names;
    for (const TableDef *t : fixedTables())
        names << t->name;
    for (const QString &form : initialFormTables())
        names << form << formDesignTableName(form);
    names << QString::fromLatin1(kTableStampName);
    return lowerNames(names);
}

// Rows with ID of zero or less are skipped. Each row becomes "ID Name=Value Staff_ID Clinic_ID".
// The two-argument arg() fills %2 and %3, so a row reads e.g. "1000000000000000001
// DBNAME=Riverside Clinic 0 0".
QStringList settingRows(TdmDB &db)
{
    QStringList rows;
    auto r = db.engine()->query(
        QStringLiteral("SELECT ID, Name, Value, Staff_ID, Clinic_ID FROM Setting WHERE ID > 0 ORDER BY ID"));
    while (r->next())
        rows << QStringLiteral("%1 %2=%3 %4 %5")
                    .arg(r->value(0).toLongLong())
                    .arg(r->value(1).toString(), r->value(2).toString())
                    .arg(r->value(3).toLongLong())
                    .arg(r->value(4).toLongLong());
    return rows;
}

// Opens its own connection with the given string, so it sees only what that account can read once
// committed. It returns an empty string when no row has the name.
QString settingValue(const QString &conninfo, const QString &name)
{
    PgEngine e;
    e.openConnInfo(conninfo);
    auto r = e.query(QStringLiteral("SELECT Value FROM Setting WHERE Name = :Name"), {{QStringLiteral("Name"), name}});
    return r->next() ? r->value(0).toString() : QString();
}

// "key=value key=value" of a libpq connection string.
QString connValue(const QString &conninfo, const QString &key)
{
    // Matching key plus "=" keeps "user" from matching a part that starts "username=". For
    // "host=db port=5432" and key "port" it returns "5432"; a missing key gives an empty string,
    // which toInt() turns into 0.
    for (const QString &part : conninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (part.startsWith(key + QLatin1Char('=')))
            return part.mid(key.size() + 1);
    return {};
}

// Everything in a folder, hidden entries included.
QStringList entries(const QString &folder)
{
    // Hidden and System are included so dot-named staging folders and lock files show up. Sorting
    // makes the list comparable with a literal.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    // Keeps only the permission bits. A failed stat gives 0, which matches neither 0700 nor 0600,
    // so a missing path fails the mode checks.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : mode_t(0);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper returns from this helper only; the calling test goes on with a
    // fatal failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QString databaseNameIn(const QString &folder)
{
    TdmDB db;
    // Opens the local database in the folder and reads its stored name. The connection closes when
    // db goes out of scope, so later creations do not find it in use.
    db.ConnectLocal(folder, true);
    return db.DatabaseName();
}

// Listens on a port the system picks on localhost, then closes it, giving a port where a
// connection is expected to be refused.
int closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const int port = s.serverPort();
    s.close();
    return port;
}

} // namespace

// Uses the fixture's db(), a database connection that starts with no tables.
class NewDatabaseTest : public DbFixture {};

TEST_P(NewDatabaseTest, MakesTheWholeSchemaWithNameAndVersion)
{
    // The two settings get IDs 1000000000000000001 and 1000000000000000002, with staff and clinic
    // 0.
    CreateDatabaseSchema(db(), QStringLiteral("Riverside Clinic"));
    EXPECT_EQ(lowerNames(db().TableNames()), expectedTables());
    EXPECT_EQ(settingRows(db()), QStringList({QStringLiteral("1000000000000000001 DBNAME=Riverside Clinic 0 0"),
                                              QStringLiteral("1000000000000000002 DBVERSION=3.02 0 0")}));
    EXPECT_EQ(db().DatabaseName(), QStringLiteral("Riverside Clinic"));
    // The counters are in place: only the two settings moved one since the tables were made.
    const QHash<QString, qint64> counters = db().TableCounters();
    // Every expected table has a counter except the stamp table itself, hence one fewer.
    EXPECT_EQ(counters.size(), expectedTables().size() - 1);
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        EXPECT_EQ(it.value(), it.key() == QLatin1String("setting") ? 2 : 0) << it.key().toStdString();
    // The creation must leave no transaction open behind it.
    EXPECT_FALSE(db().InTransaction());
}

TEST_P(NewDatabaseTest, RefusesADatabaseThatHoldsTables)
{
    CreateDatabaseSchema(db(), QStringLiteral("First"));
    try {
        // The second call must throw; reaching FAIL means it went through.
        CreateDatabaseSchema(db(), QStringLiteral("Second"));
        FAIL() << "a database with tables was accepted";
    } catch (const EFriendlyException &e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("not empty"))) << e.message().toStdString();
        EXPECT_EQ(e.caption(), QStringLiteral("Database Not Empty"));
    }
    // The first name and its two rows are unchanged, so the refusal comes before any write.
    EXPECT_EQ(db().DatabaseName(), QStringLiteral("First"));
    EXPECT_EQ(settingRows(db()).size(), 2);
}

TEST_P(NewDatabaseTest, AnUnrelatedTableAlsoCounts)
{
    // Any table at all makes the database not empty, not only ours.
    db().engine()->execScript(QStringLiteral("CREATE TABLE Notes (ID INTEGER)"));
    EXPECT_THROW(CreateDatabaseSchema(db(), QStringLiteral("X")), EFriendlyException);
    // The unrelated table is left as it was.
    EXPECT_EQ(lowerNames(db().TableNames()), QStringList{QStringLiteral("notes")});
}

TEST_P(NewDatabaseTest, AFailureHalfWayLeavesNoTable)
{
    // A view holds the name of a later table: creation fails there, after many tables were made.
    db().engine()->execScript(QStringLiteral("CREATE VIEW Staff AS SELECT 1 AS x"));
    // This is a database error, not a friendly one, because the failure comes from the engine
    // mid-way.
    EXPECT_THROW(CreateDatabaseSchema(db(), QStringLiteral("X")), EDatabaseError);
    // Rolling back removes every table made before the failure; the list is joined into the
    // message to show any that stayed.
    EXPECT_TRUE(db().TableNames().isEmpty()) << db().TableNames().join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(db().InTransaction());
    // Depth back at 0 shows every nested transaction level was unwound.
    EXPECT_EQ(db().TransactionDepth(), 0);
}

INSTANTIATE_DB_TEST(NewDatabaseTest);

// ---------------------------------------------------------------- local

TEST(NewLocalDatabase, NeedsANewOrEmptyFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Two parent levels are missing too, so creation has to make the whole path.
    const QString missing = root.filePath(QStringLiteral("a/b/New DB"));
    const QString empty = root.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const QString used = root.filePath(QStringLiteral("used"));
    QDir().mkpath(used);
    QFile keep(used + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    // A plain file given as the folder must be refused with "Not a Folder".
    const QString file = used + QStringLiteral("/keep.txt");

    const struct {
        QString folder;
        bool ok;
        const char *caption;
    } cases[] = {
        {missing, true, ""},
        {empty, true, ""},
        {used, false, "Folder Not Empty"},
        {file, false, "Not a Folder"},
        {QString(), false, "Folder Required"},
    };
    // Refused cases check only the caption. Accepted ones reopen the folder and check the name and
    // the full table list.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        if (!c.ok) {
            try {
                CreateLocalDatabase(c.folder, QStringLiteral("Refused"));
                ADD_FAILURE() << "accepted";
            } catch (const EFriendlyException &e) {
                EXPECT_EQ(e.caption(), QLatin1String(c.caption)) << e.message().toStdString();
            }
            continue;
        }
        // The name is built from the folder's last part, so each accepted case stores a different
        // name.
        CreateLocalDatabase(c.folder, QStringLiteral("Local ") + QFileInfo(c.folder).fileName());
        TdmDB db;
        db.ConnectLocal(c.folder, true);
        EXPECT_EQ(db.DatabaseName(), QStringLiteral("Local ") + QFileInfo(c.folder).fileName());
        EXPECT_EQ(lowerNames(db.TableNames()), expectedTables());
    }
    // The refused folder is as it was.
    EXPECT_EQ(QDir(used).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("keep.txt")});
}

// A second creation of the same folder, started while the first is filling its
// database, is refused at once and touches nothing; the first completes.
TEST(NewLocalDatabase, OneCreationOfAFolderAtATime)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString target = root.filePath(QStringLiteral("Clinic DB"));
    QString secondCaption;
    // The callback runs while the first creation holds its lock and is filling. The nested call
    // comes from the same process, yet is still refused.
    CreateLocalDatabase(target, QStringLiteral("First"), [&](TdmDB &) {
        try {
            CreateLocalDatabase(target, QStringLiteral("Second"));
        } catch (const EFriendlyException &e) {
            secondCaption = e.caption();
        }
    });
    EXPECT_EQ(secondCaption, QStringLiteral("Database Being Created"));
    EXPECT_EQ(databaseNameIn(target), QStringLiteral("First"));
    // After success the root holds only the target: the lock file and staging folder are gone.
    EXPECT_EQ(entries(root.path()), QStringList{QStringLiteral("Clinic DB")}) << "no lock or staging folder is left";
    // Once it is done, the lock is free again: a later creation meets only the full folder.
    try {
        // The lock is released, so this call gets past it and is refused only because the folder
        // is full.
        CreateLocalDatabase(target, QStringLiteral("Third"));
        ADD_FAILURE() << "a full folder was accepted";
    } catch (const EFriendlyException &e) {
        EXPECT_EQ(e.caption(), QStringLiteral("Folder Not Empty"));
    }
    EXPECT_EQ(databaseNameIn(target), QStringLiteral("First"));
}

// Whatever appears at the folder while a creation runs (another program that took no
// lock, a folder copied there by hand) stays as it is: the creation fails and removes
// only its own staging folder.
TEST(NewLocalDatabase, AFailedCreationRemovesOnlyWhatItMade)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString target = root.filePath(QStringLiteral("Clinic DB"));
    const QString empty = root.filePath(QStringLiteral("Empty"));
    QDir().mkpath(empty);

    // Each case gives a target, an action run mid-filling, the caption expected, and what the
    // target must hold afterwards.
    const struct {
        const char *what;
        QString folder;
        std::function<void()> during;
        const char *caption;
        QStringList leftInFolder; // empty: the folder does not exist
    } cases[] = {
        {"another's folder appears", target,
         [&] {
             // Makes the target appear with a foreign file after the check at start, so the final
             // move finds the place taken.
             QDir().mkpath(target);
             writeFile(target + QStringLiteral("/theirs.txt"), "theirs");
         },
         "Folder Not Empty", {QStringLiteral("theirs.txt")}},
        {"the filling fails in a new folder", root.filePath(QStringLiteral("Failed DB")),
         [] { throw EFriendlyException(QStringLiteral("no more|Stopped")); }, "Stopped", {}},
        {"the filling fails in an empty folder", empty,
         [] { throw EFriendlyException(QStringLiteral("no more|Stopped")); }, "Stopped", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = entries(root.path());
        try {
            CreateLocalDatabase(c.folder, QStringLiteral("Mine"), [&](TdmDB &) { c.during(); });
            ADD_FAILURE() << "the creation succeeded";
        } catch (const EFriendlyException &e) {
            EXPECT_EQ(e.caption(), QLatin1String(c.caption)) << e.message().toStdString();
        }
        QStringList expected = before;
        // Only the first case adds an entry to the root: the target the callback made. It is added
        // unless it was already there, then the list is re-sorted.
        if (!c.leftInFolder.isEmpty() && !expected.contains(QFileInfo(c.folder).fileName())) {
            expected << QFileInfo(c.folder).fileName();
            expected.sort();
        }
        EXPECT_EQ(entries(root.path()), expected);
        // Contents are checked only where the folder exists; the new-folder case must leave none,
        // which the root comparison above already checks.
        if (QFileInfo::exists(c.folder)) {
            EXPECT_EQ(entries(c.folder), c.leftInFolder);
        }
    }
}

// Nothing is at the folder until the database is complete, so a run stopped at any
// point leaves no database that looks valid. It is built in a private folder (0700,
// the file 0600) and keeps those modes in place.
TEST(NewLocalDatabase, NothingAtTheFolderUntilTheDatabaseIsComplete)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString target = root.filePath(QStringLiteral("Clinic DB"));
    bool filled = false;
    // The callback runs with the staging database open in db, before the move into place.
    CreateLocalDatabase(target, QStringLiteral("Complete"), [&](TdmDB &db) {
        // What another program sees if this one is stopped now.
        EXPECT_FALSE(QFileInfo::exists(target));
        TdmDB other;
        EXPECT_THROW(other.ConnectLocal(target, true), EFriendlyException);
        QStringList staging = entries(root.path());
        // The staging folder is hidden and named after the target with a ".new-" suffix; exactly
        // one must exist.
        staging.removeIf([](const QString &n) { return !n.startsWith(QLatin1String(".Clinic DB.new-")); });
        ASSERT_EQ(staging.size(), 1) << entries(root.path()).join(QLatin1Char(' ')).toStdString();
        const QString folder = root.filePath(staging.first());
        EXPECT_EQ(modeOf(folder), mode_t(0700));
        EXPECT_EQ(modeOf(TdmDB::databaseFile(folder)), mode_t(0600));
        // The filling is inside the transaction that also made the schema.
        EXPECT_TRUE(db.InTransaction()) << "schema and rows are one transaction";
        filled = true;
    });
    EXPECT_TRUE(filled);
    EXPECT_EQ(databaseNameIn(target), QStringLiteral("Complete"));
    // The move keeps the modes set in staging.
    EXPECT_EQ(modeOf(target), mode_t(0700));
    EXPECT_EQ(modeOf(TdmDB::databaseFile(target)), mode_t(0600));
}

// A run killed part-way leaves its staging folder and its lock file. Neither is taken
// for a database, and the next creation of the same folder clears both away; the
// leftovers of other folders are not its business.
TEST(NewLocalDatabase, LeftoversOfAKilledRunAreClearedNextTime)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString target = root.filePath(QStringLiteral("Clinic DB"));
    const QString staging = root.filePath(QStringLiteral(".Clinic DB.new-a1B2c3"));
    const QString others = root.filePath(QStringLiteral(".Other DB.new-a1B2c3"));
    // A complete database in a folder with a staging-style name acts as a run killed just before
    // its move.
    CreateLocalDatabase(staging, QStringLiteral("Half Made"));
    QDir().mkpath(others);
    // The lock file of a process that has ended.
    QProcess gone;
    // "true" exits at once, so its process id belongs to no running process once it has finished.
    gone.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // The lock file holds the ended process's id, a program name and this host's name, one per
    // line.
    writeFile(LocalCreationLockFile(target), QByteArray::number(deadPid) + "\nambrovex-admin\n"
                                                 + QSysInfo::machineHostName().toUtf8() + "\n");

    TdmDB db;
    // Nothing is at the target yet; the staging-named folder must not be opened as the target
    // database.
    EXPECT_THROW(db.ConnectLocal(target, true), EFriendlyException) << "the staging folder is no database";
    CreateLocalDatabase(target, QStringLiteral("Whole"));
    EXPECT_EQ(databaseNameIn(target), QStringLiteral("Whole"));
    // This target's staging folder and lock file are cleared; the other target's leftover stays.
    EXPECT_EQ(entries(root.path()), QStringList({QStringLiteral(".Other DB.new-a1B2c3"), QStringLiteral("Clinic DB")}));
}

// Replacing: the old database goes only once the new one is in its place; refused
// while the old one is open; a link is replaced, never what it points to.
TEST(NewLocalDatabase, ReplacingADatabase)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString target = root.filePath(QStringLiteral("Sample"));
    // With nothing at the target, replacing acts as a creation.
    ReplaceLocalDatabase(target, QStringLiteral("One")); // nothing there yet
    EXPECT_EQ(databaseNameIn(target), QStringLiteral("One"));
    // An extra file shows whether the whole old folder is replaced or only the database file.
    writeFile(target + QStringLiteral("/extra.txt"), "x");

    // The callback runs mid-filling and checks that the old database is still readable at the
    // target.
    ReplaceLocalDatabase(target, QStringLiteral("Two"), [&](TdmDB &) {
        EXPECT_EQ(databaseNameIn(target), QStringLiteral("One")) << "the old one stays until the new one is made";
    });
    EXPECT_EQ(databaseNameIn(target), QStringLiteral("Two"));
    // The extra file went with the old folder, and no staging or old copy is left in the root.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/extra.txt")));
    EXPECT_EQ(entries(root.path()), QStringList{QStringLiteral("Sample")});

    {
        TdmDB inUse;
        // An open connection must make the replacement refuse, and that connection still reads the
        // old name.
        inUse.ConnectLocal(target, true);
        try {
            ReplaceLocalDatabase(target, QStringLiteral("Three"));
            ADD_FAILURE() << "a database in use was replaced";
        } catch (const EFriendlyException &e) {
            EXPECT_EQ(e.caption(), QStringLiteral("Database In Use"));
        }
        EXPECT_EQ(inUse.DatabaseName(), QStringLiteral("Two"));
    }
    EXPECT_EQ(entries(root.path()), QStringList{QStringLiteral("Sample")});

    const QString elsewhere = root.filePath(QStringLiteral("precious"));
    CreateLocalDatabase(elsewhere, QStringLiteral("Precious"));
    // The target becomes a symbolic link to another database folder.
    QDir(target).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, target));
    ReplaceLocalDatabase(target, QStringLiteral("Four"));
    // The link itself is replaced by a real folder, while the folder it pointed to keeps its own
    // database.
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(databaseNameIn(target), QStringLiteral("Four"));
    EXPECT_EQ(databaseNameIn(elsewhere), QStringLiteral("Precious"));
}

// ---------------------------------------------------------------- server

class NewServerDatabase : public ::testing::Test {
protected:
    // Skips when no test server connection is configured, or fails when the environment demands
    // server tests. Role, password and database names carry the process id so separate test runs
    // do not share them.
    void SetUp() override
    {
        if (testPgConnInfo().isEmpty()) {
            if (!qEnvironmentVariableIsEmpty("AMBROVEX_REQUIRE_PG"))
                FAIL() << "AMBROVEX_TEST_PG is not set but PostgreSQL tests are required";
            GTEST_SKIP() << "PostgreSQL tests skipped: AMBROVEX_TEST_PG is not set";
        }
        const QString pid = QString::number(QCoreApplication::applicationPid());
        account.user = QStringLiteral("amb_nd_role_") + pid;
        account.password = QStringLiteral("secret-") + pid;
        account.database = QStringLiteral("amb_nd_db_") + pid;
        // Host, port and admin user come from the test connection string; a missing port gives 0.
        host = connValue(testPgConnInfo(), QStringLiteral("host"));
        port = connValue(testPgConnInfo(), QStringLiteral("port")).toInt();
        admin = connValue(testPgConnInfo(), QStringLiteral("user"));
    }
    void TearDown() override
    {
        // A skipped test never set the user, so there is nothing to drop.
        if (account.user.isEmpty())
            return;
        try {
            // The database goes first since the role owns it. FORCE ends connections still open to
            // it, such as those of a failed test.
            testPgAdminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(account.database));
            testPgAdminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(account.user));
        } catch (const std::exception &e) {
            // Cleanup errors are recorded as failures instead of escaping TearDown.
            ADD_FAILURE() << "cleanup: " << e.what();
        }
    }
    // Connects as the test role to its own database, not as the admin, so reads show what the
    // program's account sees.
    QString roleConnInfo() const
    {
        return QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
            .arg(host)
            .arg(port)
            .arg(account.user, account.password, account.database);
    }

    ServerAccount account;
    QString host;
    int port = 0;
    QString admin;
};

TEST_F(NewServerDatabase, MakesRoleDatabaseAndSchemaOwnedByTheRole)
{
    // An empty database name is passed; the result must still report account.database as the one
    // made.
    const ServerCreation made =
        CreateServerDatabase(host, port, QString(), QStringLiteral("Server Clinic"), admin, QString(), account);
    EXPECT_TRUE(made.roleCreated);
    EXPECT_TRUE(made.databaseCreated);
    EXPECT_EQ(made.database, account.database);

    EXPECT_EQ(settingValue(roleConnInfo(), QStringLiteral("DBNAME")), QStringLiteral("Server Clinic"));
    EXPECT_EQ(settingValue(roleConnInfo(), QStringLiteral("DBVERSION")), AppInfo::versionText());
    PgEngine asRole;
    asRole.openConnInfo(roleConnInfo());
    auto owners = asRole.query(QStringLiteral(
        "SELECT COUNT(*), COUNT(*) FILTER (WHERE tableowner = current_user) FROM pg_tables WHERE schemaname = 'public'"));
    ASSERT_TRUE(owners->next());
    // The public schema holds exactly the expected tables, and every one is owned by the role.
    EXPECT_EQ(owners->value(0).toLongLong(), expectedTables().size());
    EXPECT_EQ(owners->value(1).toLongLong(), owners->value(0).toLongLong()) << "tables not owned by the program's role";
    // The program's account can write, and the counters move for it.
    asRole.execScript(QStringLiteral("INSERT INTO Clinic (ID, Name, CR_Staff_ID, UP_Staff_ID) VALUES (5, 'Main', 0, 0)"));
    auto clinic = asRole.query(QStringLiteral("SELECT Counter FROM TableStamp WHERE TableName = 'Clinic'"));
    ASSERT_TRUE(clinic->next());
    EXPECT_EQ(clinic->value(0).toLongLong(), 1);
    asRole.close();

    // Again on the same database: refused, and the database is left alone.
    EXPECT_THROW(CreateServerDatabase(host, port, account.database, QStringLiteral("Again"), admin, QString(), account),
                 EFriendlyException);
    EXPECT_EQ(settingValue(roleConnInfo(), QStringLiteral("DBNAME")), QStringLiteral("Server Clinic"));
}

TEST_F(NewServerDatabase, AnExistingEmptyDatabaseAndRoleAreUsed)
{
    // Role and empty database exist beforehand, so the creation must report making neither and
    // only fill the database.
    testPgAdminExec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(account.user));
    testPgAdminExec(QStringLiteral("CREATE DATABASE %1 OWNER %2 TEMPLATE template0 ENCODING 'UTF8'")
                        .arg(account.database, account.user));
    const ServerCreation made =
        CreateServerDatabase(host, port, account.database, QStringLiteral("Made Earlier"), admin, QString(), account);
    EXPECT_FALSE(made.roleCreated);
    EXPECT_FALSE(made.databaseCreated);
    EXPECT_EQ(settingValue(roleConnInfo(), QStringLiteral("DBNAME")), QStringLiteral("Made Earlier"));
}

// The schema is not committed before the rows: while the filling runs, another
// connection finds no table, so a creation stopped part-way leaves an empty database.
TEST_F(NewServerDatabase, SchemaAndRowsAreOneTransaction)
{
    // -1 stays if the callback never ran or the count query returned no row.
    qint64 seenTables = -1;
    CreateServerDatabase(host, port, QString(), QStringLiteral("Server Clinic"), admin, QString(), account,
                         [&](TdmDB &) {
                             PgEngine other;
                             // A second connection sees no committed tables while the filling
                             // runs, so the count is 0.
                             other.openConnInfo(testPgConnInfo(account.database));
                             auto r = other.query(
                                 QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'"));
                             seenTables = r->next() ? r->value(0).toLongLong() : -1;
                         });
    EXPECT_EQ(seenTables, 0);
    EXPECT_EQ(settingValue(roleConnInfo(), QStringLiteral("DBNAME")), QStringLiteral("Server Clinic"));
}

// While another creation of the same database holds the lock, a creation is refused
// before it makes anything.
TEST_F(NewServerDatabase, OneCreationOfADatabaseAtATime)
{
    PgEngine other;
    other.openConnInfo(testPgConnInfo(QStringLiteral("postgres")));
    // Holds the session advisory lock on the hash of the key the creation uses, from a separate
    // connection to the postgres database.
    other.execParams(QStringLiteral("SELECT pg_advisory_lock(hashtext(:Key))"),
                     {{QStringLiteral("Key"), ServerCreationLockKey(account.database)}});
    try {
        CreateServerDatabase(host, port, QString(), QStringLiteral("Second"), admin, QString(), account);
        ADD_FAILURE() << "created while locked";
    } catch (const EFriendlyException &e) {
        EXPECT_EQ(e.caption(), QStringLiteral("Database Being Created"));
    }
    auto r = other.query(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = :Name"),
                         {{QStringLiteral("Name"), account.database}});
    ASSERT_TRUE(r->next());
    // The refused creation made no database.
    EXPECT_EQ(r->value(0).toLongLong(), 0);
    // Closing the connection ends the session and with it the advisory lock, so the next creation
    // goes through.
    other.close();
    // The lock went with the connection.
    EXPECT_TRUE(CreateServerDatabase(host, port, QString(), QStringLiteral("Now"), admin, QString(), account)
                    .databaseCreated);
}

// Connecting to a port with nothing listening must give the "Server Connection Failed" caption and
// a text naming the host.
TEST(NewServerDatabaseOffline, AnUnreachableServerIsReported)
{
    ServerAccount account;
    account.user = QStringLiteral("nobody");
    account.database = QStringLiteral("nothing");
    try {
        CreateServerDatabase(QStringLiteral("127.0.0.1"), closedPort(), QString(), QStringLiteral("X"),
                             QStringLiteral("nobody"), QString(), account);
        FAIL() << "no error";
    } catch (const EFriendlyException &e) {
        EXPECT_EQ(e.caption(), QStringLiteral("Server Connection Failed"));
        EXPECT_TRUE(e.text().startsWith(QLatin1String("Unable to connect to server on 127.0.0.1"))) << e.message().toStdString();
    }
}
