/*
 * Tests the backup and restore commands of the admin program end to end. A local database folder
 * is backed up to a .dbk file, the file is checked with VerifyBackup, and it is restored into a
 * new folder whose stored name is then read back. A table of bad command lines then checks exit
 * codes and error text: 1 for an operation that is refused or fails, 2 for a usage mistake. A
 * second test repeats the round trip on a PostgreSQL server when one is configured, using a
 * private server.ini and environment, and drops what it made.
 */
#include "support/adminrun.h"
#include "support/dbfixture.h"

#include "data/pgengine.h"
#include "maintenance/backup.h"
#include "maintenance/newdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// Opens the folder with ConnectLocal and returns the name stored in it, so a restored copy can be
// matched against the source's name.
QString databaseName(const QString &folder)
{
    TdmDB db;
    db.ConnectLocal(folder, true);
    return db.DatabaseName();
}

class AdminBackup : public ::testing::Test {
protected:
    // An ASSERT failing in SetUp stops the test before its body runs, so no command runs against a
    // missing program or an unusable temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(adminProgram()).isExecutable()) << adminProgram().toStdString() << " is not built";
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Removed with the fixture, so each test starts from an empty folder and every path() result
    // lands inside it.
    QTemporaryDir dir;
};

} // namespace

TEST_F(AdminBackup, LocalBackupAndRestore)
{
    CreateLocalDatabase(path(QStringLiteral("source")), QStringLiteral("Admin Source"));
    // The same path must come back at the end of the success message, so the check below builds
    // the expected text from it.
    const QString dbk = path(QStringLiteral("Admin_20240101-1200.dbk"));

    const AdminRun backup = runAdmin({QStringLiteral("backup"), path(QStringLiteral("source")), dbk});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    // The message must start the output exactly, with the backup path directly after the line
    // break.
    EXPECT_TRUE(backup.out.startsWith(QStringLiteral("Finished creating database backup file :-\n") + dbk))
        << backup.out.toStdString();
    // Reads the name back out of the backup file itself, independent of the admin program's own
    // report.
    EXPECT_EQ(VerifyBackup(dbk, nullptr).databaseName, QStringLiteral("Admin Source"));

    // The target folder does not exist yet; restore must create it.
    const AdminRun restore = runAdmin({QStringLiteral("restore"), dbk, path(QStringLiteral("copy"))});
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    EXPECT_TRUE(restore.out.contains(QStringLiteral("Finished restoring database from"))) << restore.out.toStdString();
    EXPECT_EQ(databaseName(path(QStringLiteral("copy"))), QStringLiteral("Admin Source"));

    // Each row is a command line, the exit code it must give and a fragment that stderr must
    // contain.
    struct Case {
        QStringList args;
        int exitCode;
        const char *message;
    };
    // The first row depends on the restore above having filled "copy", which makes it "not empty".
    // Rows with exit code 1 are refused operations: a missing backup file or a missing source
    // folder. Rows with 2 are usage mistakes: backup given only one path, --database with a local
    // target, and --server with a port that is not a number.
    const Case cases[] = {
        {{QStringLiteral("restore"), dbk, path(QStringLiteral("copy"))}, 1, "not empty"},
        {{QStringLiteral("restore"), path(QStringLiteral("missing.dbk")), path(QStringLiteral("other"))}, 1,
         "could not be found"},
        {{QStringLiteral("backup"), path(QStringLiteral("nowhere")), path(QStringLiteral("x.dbk"))}, 1,
         "missing or inaccessible"},
        {{QStringLiteral("backup"), dbk}, 2, "give the database FOLDER"},
        {{QStringLiteral("restore"), dbk, QStringLiteral("--database"), QStringLiteral("x"), path(QStringLiteral("y"))},
         2, "--database is for server databases only"},
        {{QStringLiteral("restore"), dbk, QStringLiteral("--server"), QStringLiteral("host:abc")}, 2,
         "not a server address"},
    };
    for (const Case &c : cases) {
        const AdminRun r = runAdmin(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // Neither failed command left a folder or a backup file behind.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("other"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.dbk"))));
}

TEST_F(AdminBackup, ServerBackupAndRestore)
{
    // An empty connection string means no server is configured. The test is skipped unless
    // AMBROVEX_REQUIRE_PG is set, in which case FAIL ends it as a failure before the skip is
    // reached.
    const QString conninfo = testPgConnInfo();
    if (conninfo.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("AMBROVEX_REQUIRE_PG"))
            FAIL() << "AMBROVEX_TEST_PG is not set but PostgreSQL tests are required";
        GTEST_SKIP() << "PostgreSQL tests skipped: AMBROVEX_TEST_PG is not set";
    }
    // The process id keeps database names apart when test processes run at the same time.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString source = QStringLiteral("amb_ab_src_") + pid;
    const QString copy = QStringLiteral("amb_ab_copy_") + pid;
    const QString user = connValue(conninfo, QStringLiteral("user"));
    QFile ini(path(QStringLiteral("server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // create and backup pass no --database, so they act on the database named here, the source.
    // The user is the one from the connection string and the password is left empty.
    ini.write(QStringLiteral("[Server]\nUser=%1\nPassword=\nDatabase=%2\n").arg(user, source).toUtf8());
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The admin program reads server.ini from this folder, so it uses the file just written.
    env.insert(QStringLiteral("AMBROVEX_INSTALL_DIR"), dir.path());
    env.insert(QStringLiteral("PGUSER"), user);
    // Built as host:port, the form --server accepts.
    const QString server = connValue(conninfo, QStringLiteral("host")) + QLatin1Char(':')
                           + connValue(conninfo, QStringLiteral("port"));
    const QString dbk = path(QStringLiteral("Server.dbk"));

    const AdminRun create = runAdmin(
        {QStringLiteral("create"), QStringLiteral("--server"), server, QStringLiteral("--name"), QStringLiteral("On Server")},
        env);
    ASSERT_EQ(create.exitCode, 0) << create.err.toStdString();
    const AdminRun backup = runAdmin({QStringLiteral("backup"), QStringLiteral("--server"), server, dbk}, env);
    EXPECT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    const AdminRun restore = runAdmin(
        {QStringLiteral("restore"), dbk, QStringLiteral("--server"), server, QStringLiteral("--database"), copy}, env);
    EXPECT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    {
        PgEngine e;
        e.openConnInfo(testPgConnInfo(copy));
        // The restored copy must hold the name given at create, which proves the backup carried
        // the source's data.
        auto r = e.query(QStringLiteral("SELECT Value FROM Setting WHERE Name = 'DBNAME'"));
        ASSERT_TRUE(r->next());
        EXPECT_EQ(r->value(0).toString(), QStringLiteral("On Server"));
    }
    // Into a database that holds tables: refused.
    const AdminRun again = runAdmin(
        {QStringLiteral("restore"), dbk, QStringLiteral("--server"), server, QStringLiteral("--database"), copy}, env);
    // Restoring a second time into the now-filled copy is refused with exit code 1, the same rule
    // as for a local folder.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("not empty"))) << again.err.toStdString();

    // WITH (FORCE) makes PostgreSQL end any connections still open to a database before dropping
    // it.
    for (const QString &db : {source, copy})
        testPgAdminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
}
