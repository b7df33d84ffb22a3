/*
 * Tests the admin program's help, ddl, create and sample commands from the outside. Each test
 * hands a command line, and an environment for server work, to runAdmin, then checks the exit code
 * and the out and err text it returns. Where a command writes a database, the test opens it with
 * TdmDB or PgEngine to confirm what was stored. Failure tables rely on the program's exit codes: 1
 * when an operation is refused or cannot complete, 2 for a usage mistake. They also check that
 * usage mistakes leave nothing on disk. Server tests run only when testPgConnInfo gives a
 * connection string; they write a private server.ini, point AMBROVEX_INSTALL_DIR at it and drop
 * the databases and roles they created.
 */
#include "support/adminrun.h"
#include "support/dbfixture.h"

#include "data/pgengine.h"
#include "data/schemaddl.h"
#include "maintenance/sampledata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// listen with no port lets the system choose a free one. The number is read and the socket closed,
// so the port was free a moment ago and nothing is listening on it, and a connection attempt is
// expected to be refused.
int closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const int port = s.serverPort();
    s.close();
    return port;
}

// SetUp asserts first, so no test body runs without a built program and a usable temporary folder.
class AdminTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(adminProgram()).isExecutable())
            << adminProgram().toStdString() << " is not built (target ambrovex-admin)";
        ASSERT_TRUE(dir.isValid());
    }
    // Removed with the fixture; every file a test creates goes inside it.
    QTemporaryDir dir;
};

} // namespace

TEST_F(AdminTool, HelpNamesEveryCommand)
{
    const AdminRun help = runAdmin({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // Each usage line must appear whole in the general help, so every command and its option
    // syntax is listed there.
    for (const char *line : {"ambrovex-admin create FOLDER --name NAME",
                             "ambrovex-admin create --server HOST[:PORT] [--database DB] --name NAME",
                             "ambrovex-admin sample FOLDER [--patients N] [--appointments N] [--seed S] [--anchor YYYY-MM-DD]",
                             "ambrovex-admin sample --server HOST[:PORT] [--database DB]",
                             "ambrovex-admin ddl --engine sqlite|postgres", "ambrovex-admin help [COMMAND]"})
        EXPECT_TRUE(help.out.contains(QLatin1String(line))) << line << "\n" << help.out.toStdString();

    const AdminRun createHelp = runAdmin({QStringLiteral("create"), QStringLiteral("--help")});
    EXPECT_EQ(createHelp.exitCode, 0);
    // Per-command help goes to stdout with exit code 0 and mentions PGUSER.
    EXPECT_TRUE(createHelp.out.contains(QLatin1String("PGUSER"))) << createHelp.out.toStdString();

    // No command at all: the help goes to stderr and the exit code says it was a mistake.
    const AdminRun none = runAdmin({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains(QLatin1String("Usage:")));
}

TEST_F(AdminTool, DdlWritesTheGeneratedScripts)
{
    // Runs once per engine name, pairing the command-line spelling with the SqlEngineKind whose
    // script is expected.
    for (const auto &[engine, kind] :
         {std::pair{"sqlite", SqlEngineKind::Sqlite}, std::pair{"postgres", SqlEngineKind::Postgres}}) {
        const AdminRun r = runAdmin({QStringLiteral("ddl"), QStringLiteral("--engine"), QLatin1String(engine)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The output is compared whole, so the command must print the script and nothing else to
        // stdout.
        EXPECT_TRUE(r.out == SchemaDdl::databaseScript(kind)) << engine;
    }
    const QString file = dir.filePath(QStringLiteral("out.sql"));
    // Uses the --engine=sqlite spelling and --output, which sends the script to the file instead
    // of stdout.
    EXPECT_EQ(runAdmin({QStringLiteral("ddl"), QStringLiteral("--engine=sqlite"), QStringLiteral("--output"), file}).exitCode, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()) == SchemaDdl::databaseScript(SqlEngineKind::Sqlite));
}

TEST_F(AdminTool, CreatesALocalDatabase)
{
    // The folder name holds a space and the folder does not exist yet, so create must make it and
    // handle the path as one argument.
    const QString folder = dir.filePath(QStringLiteral("clinic db"));
    const AdminRun r = runAdmin({QStringLiteral("create"), folder, QStringLiteral("--name"), QStringLiteral("Hill Street")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A clean success writes nothing to stderr.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    TdmDB db;
    db.ConnectLocal(folder, true);
    EXPECT_EQ(db.DatabaseName(), QStringLiteral("Hill Street"));
}

TEST_F(AdminTool, FailuresExitNonZeroWithAMessage)
{
    const QString used = dir.filePath(QStringLiteral("used"));
    QDir().mkpath(used);
    // Opening the QFile for writing creates an empty file; the temporary closes it at once. The
    // folder is then non-empty for the first case below.
    QFile(used + QStringLiteral("/x.txt")).open(QIODevice::WriteOnly);
    // A local address on a port with no listener, so create --server fails to connect.
    const QString server = QStringLiteral("127.0.0.1:") + QString::number(closedPort());

    // Rows with exit code 1 are refused or failed operations: a non-empty folder, a file given as
    // the folder, and a server that cannot be reached. Rows with 2 are usage mistakes: a missing
    // --name, a missing FOLDER, a port outside the valid range, an option without a value, an
    // unknown option, an unknown engine and an unknown command.
    const struct {
        QStringList args;
        int exitCode;
        const char *message;
    } cases[] = {
        {{QStringLiteral("create"), used, QStringLiteral("--name"), QStringLiteral("X")}, 1, "already exists and is not empty"},
        {{QStringLiteral("create"), used + QStringLiteral("/x.txt"), QStringLiteral("--name"), QStringLiteral("X")}, 1,
         "is a file, not a folder"},
        {{QStringLiteral("create"), QStringLiteral("--server"), server, QStringLiteral("--name"), QStringLiteral("X")}, 1,
         "Unable to connect to server on 127.0.0.1"},
        {{QStringLiteral("create"), dir.filePath(QStringLiteral("new"))}, 2, "--name NAME is required"},
        {{QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("X")}, 2, "give a FOLDER"},
        {{QStringLiteral("create"), QStringLiteral("--server"), QStringLiteral("host:99999"), QStringLiteral("--name"),
          QStringLiteral("X")},
         2, "not a server address"},
        {{QStringLiteral("create"), dir.filePath(QStringLiteral("new")), QStringLiteral("--name")}, 2, "needs a value"},
        {{QStringLiteral("create"), dir.filePath(QStringLiteral("new")), QStringLiteral("--name"), QStringLiteral("X"),
          QStringLiteral("--colour"), QStringLiteral("red")},
         2, "unknown option --colour"},
        {{QStringLiteral("ddl"), QStringLiteral("--engine"), QStringLiteral("oracle")}, 2, "sqlite or postgres"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command: frobnicate"},
    };
    for (const auto &c : cases) {
        // Adds the command line to any failure reported in this iteration.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const AdminRun r = runAdmin(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    // Usage mistakes made nothing.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("new"))));
    // The refused create left the used folder exactly as it was, holding only x.txt.
    EXPECT_EQ(QDir(used).entryList(QDir::Files), QStringList{QStringLiteral("x.txt")});
}

TEST_F(AdminTool, CreatesAServerDatabaseAndItsRole)
{
    // As in the other server tests: skip when no server is configured, but fail when
    // AMBROVEX_REQUIRE_PG demands one.
    const QString conninfo = testPgConnInfo();
    if (conninfo.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("AMBROVEX_REQUIRE_PG"))
            FAIL() << "AMBROVEX_TEST_PG is not set but PostgreSQL tests are required";
        GTEST_SKIP() << "PostgreSQL tests skipped: AMBROVEX_TEST_PG is not set";
    }
    // The program's server account comes from server.ini in the install folder: a
    // private one here, so the role is this test's own.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // All three names carry the process id, so the role and both databases belong to this run
    // alone.
    const QString role = QStringLiteral("amb_at_role_") + pid;
    const QString database = QStringLiteral("amb_at_db_") + pid;
    const QString other = QStringLiteral("amb_at_other_") + pid;
    QFile ini(dir.filePath(QStringLiteral("server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The role gets the password pw followed by the process id; the same string is used later to
    // log in as that role. create without --database targets the Database entry.
    ini.write(QStringLiteral("[Server]\nUser=%1\nPassword=pw%2\nDatabase=%3\n").arg(role, pid, database).toUtf8());
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AMBROVEX_INSTALL_DIR"), dir.path());
    // PGUSER is the account from the test connection string. PGPASSWORD is removed so the program
    // does not inherit one from the test's environment.
    env.insert(QStringLiteral("PGUSER"), connValue(conninfo, QStringLiteral("user")));
    env.remove(QStringLiteral("PGPASSWORD"));
    const QString server = connValue(conninfo, QStringLiteral("host")) + QLatin1Char(':')
                           + connValue(conninfo, QStringLiteral("port"));

    const AdminRun first = runAdmin({QStringLiteral("create"), QStringLiteral("--server"), server, QStringLiteral("--name"),
                                QStringLiteral("Server Test")},
                               env);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The first create reports making both the role named in server.ini and the database.
    EXPECT_TRUE(first.out.contains(QStringLiteral("Created the server role ") + role)) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Created the database ") + database)) << first.out.toStdString();

    const AdminRun again = runAdmin({QStringLiteral("create"), QStringLiteral("--server"), server, QStringLiteral("--name"),
                                QStringLiteral("Server Test")},
                               env);
    // The same create again finds its database already filled and exits with 1.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QLatin1String("not empty"))) << again.err.toStdString();

    const AdminRun named = runAdmin({QStringLiteral("create"), QStringLiteral("--server"), server, QStringLiteral("--database"),
                                other, QStringLiteral("--name"), QStringLiteral("Second")},
                               env);
    EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
    // A second database on the same server reuses the existing role, so no role message is
    // printed.
    EXPECT_FALSE(named.out.contains(QLatin1String("server role"))) << "the role existed already";

    // Logging in as the new role with its password, rather than as the admin account, shows the
    // role can reach both databases. Each must hold its own DBNAME.
    for (const auto &[db, name] : {std::pair{database, QStringLiteral("Server Test")}, std::pair{other, QStringLiteral("Second")}}) {
        PgEngine e;
        e.openConnInfo(QStringLiteral("host=%1 port=%2 user=%3 password=pw%4 dbname=%5")
                           .arg(connValue(conninfo, QStringLiteral("host")), connValue(conninfo, QStringLiteral("port")),
                                role, pid, db));
        auto r = e.query(QStringLiteral("SELECT Value FROM Setting WHERE Name = 'DBNAME'"));
        ASSERT_TRUE(r->next());
        EXPECT_EQ(r->value(0).toString(), name);
    }

    // The databases are dropped before the role, since PostgreSQL refuses to drop a role that
    // still owns objects.
    for (const QString &sql : {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database),
                               QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(other),
                               QStringLiteral("DROP ROLE IF EXISTS %1").arg(role)})
        testPgAdminExec(sql);
}

// What a start script runs when the sample database is missing: a new folder, or an
// empty one, gets the sample; a folder with anything in it is left alone.
TEST_F(AdminTool, SampleFillsAMissingOrEmptyFolder)
{
    // Neither data nor SampleDB exists, so sample must create the whole path.
    const QString folder = dir.filePath(QStringLiteral("data/SampleDB"));
    const AdminRun r = runAdmin({QStringLiteral("sample"), folder, QStringLiteral("--anchor"), QStringLiteral("2024-05-15"),
                                 QStringLiteral("--seed"), QStringLiteral("3")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("500 patients"))) << r.out.toStdString();
    // The default is 500 patients. With anchor 2024-05-15 the reported range starts 56 days before
    // the anchor and ends 55 days after it. Fixing the seed makes the run repeatable.
    EXPECT_TRUE(r.out.contains(QLatin1String("from 2024-03-20 to 2024-07-09"))) << r.out.toStdString();
    {
        TdmDB db;
        db.ConnectLocal(folder, true);
        EXPECT_TRUE(SampleDataPresent(db));
        EXPECT_EQ(db.DatabaseName(), QString::fromLatin1(kSampleDatabaseName));
    }

    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    // An existing but empty folder is accepted, and the requested counts appear in the report.
    const AdminRun small = runAdmin({QStringLiteral("sample"), empty, QStringLiteral("--patients"), QStringLiteral("20"),
                                     QStringLiteral("--appointments"), QStringLiteral("50")});
    ASSERT_EQ(small.exitCode, 0) << small.err.toStdString();
    EXPECT_TRUE(small.out.contains(QLatin1String("20 patients"))) << small.out.toStdString();
    EXPECT_TRUE(small.out.contains(QLatin1String("50 appointments"))) << small.out.toStdString();

    // The database file's time is taken before the refused run; an unchanged time afterwards shows
    // the refused sample left the file untouched.
    const QFileInfo before(TdmDB::databaseFile(folder));
    const AdminRun again = runAdmin({QStringLiteral("sample"), folder});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QLatin1String("already exists and is not empty"))) << again.err.toStdString();
    EXPECT_EQ(QFileInfo(TdmDB::databaseFile(folder)).lastModified(), before.lastModified());

    // Every row is a usage mistake and must exit with 2. Several rows name the folder n, which
    // must not exist afterwards.
    const struct {
        QStringList args;
        const char *message;
    } mistakes[] = {
        {{QStringLiteral("sample"), dir.filePath(QStringLiteral("n")), QStringLiteral("--anchor"), QStringLiteral("15/05/2024")},
         "--anchor must be a date"},
        {{QStringLiteral("sample"), dir.filePath(QStringLiteral("n")), QStringLiteral("--patients"), QStringLiteral("-5")},
         "--patients must be a whole number"},
        {{QStringLiteral("sample"), dir.filePath(QStringLiteral("n")), QStringLiteral("--seed"), QStringLiteral("abc")},
         "--seed must be a whole number"},
        {{QStringLiteral("sample")}, "give a FOLDER"},
        {{QStringLiteral("sample"), dir.filePath(QStringLiteral("n")), QStringLiteral("--database"), QStringLiteral("x")},
         "--database is for server databases only"},
    };
    for (const auto &m : mistakes) {
        SCOPED_TRACE(m.args.join(QLatin1Char(' ')).toStdString());
        const AdminRun bad = runAdmin(m.args);
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_TRUE(bad.err.contains(QLatin1String(m.message))) << bad.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("n"))));
}

TEST_F(AdminTool, SampleOnAServer)
{
    // Same skip-or-fail rule as the other server tests.
    const QString conninfo = testPgConnInfo();
    if (conninfo.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("AMBROVEX_REQUIRE_PG"))
            FAIL() << "AMBROVEX_TEST_PG is not set but PostgreSQL tests are required";
        GTEST_SKIP() << "PostgreSQL tests skipped: AMBROVEX_TEST_PG is not set";
    }
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString role = QStringLiteral("amb_as_role_") + pid;
    const QString database = QStringLiteral("amb_as_db_") + pid;
    QFile ini(dir.filePath(QStringLiteral("server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The Database entry is deliberately not the target: --database on the command line names
    // where the sample goes.
    ini.write(QStringLiteral("[Server]\nUser=%1\nPassword=pw%2\nDatabase=unused_%2\n").arg(role, pid).toUtf8());
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AMBROVEX_INSTALL_DIR"), dir.path());
    env.insert(QStringLiteral("PGUSER"), connValue(conninfo, QStringLiteral("user")));
    env.remove(QStringLiteral("PGPASSWORD"));
    const QString host = connValue(conninfo, QStringLiteral("host")), port = connValue(conninfo, QStringLiteral("port"));

    const AdminRun r = runAdmin({QStringLiteral("sample"), QStringLiteral("--server"), host + QLatin1Char(':') + port,
                                 QStringLiteral("--database"), database, QStringLiteral("--patients"),
                                 QStringLiteral("60")},
                                env);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Created the database ") + database)) << r.out.toStdString();
    {
        // As the program's account, the way the program will open it.
        TdmDB db;
        // Opens the database the way the program will, with the role, password and database from
        // the account rather than the admin connection.
        ServerAccount account{role, QStringLiteral("pw") + pid, database};
        db.ConnectServer(host, port.toInt(), account);
        EXPECT_TRUE(SampleDataPresent(db));
        auto count = db.OpenQuery(QStringLiteral("SELECT COUNT(*) FROM Per WHERE IsPatient=TRUE"));
        ASSERT_TRUE(count->next());
        // The patient count must equal the --patients value given, 60.
        EXPECT_EQ(count->value(0).toLongLong(), 60);
    }
    // The database goes first, then the role, so the role no longer owns anything when it is
    // dropped.
    for (const QString &sql : {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database),
                               QStringLiteral("DROP ROLE IF EXISTS %1").arg(role)})
        testPgAdminExec(sql);
}
