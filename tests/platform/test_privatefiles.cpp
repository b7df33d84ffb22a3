/*
 * Sets the umask to 022 around each test and checks the permission bits of what the program
 * creates: the folders made by Paths::prepare, the preference and INI files of TPrefs, the
 * database list, the error log, a new SQLite database with its -wal and -shm files, the admin
 * tool's temp folder and the SQL log. New folders are expected at 0700 and new files at 0600.
 * Folders and files that already exist keep the mode someone gave them. Inside a group-shared
 * setgid folder, a new database gets 0660.
 */
#include <gtest/gtest.h>

#include "base/appinfo.h"
#include "base/errorlog.h"
#include "base/prefs.h"
#include "data/dmdb.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"
#include "session/databaselist.h"
#include "support/adminrun.h"
#include "support/dbfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

// Everything the program writes that can hold patients' data or secrets must be
// private however loose the umask: these run with the common 022.

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// umask returns the mask it replaces; the destructor restores that mask, so later tests see the
// process's own mask again.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

class PrivateFilesTest : public ::testing::Test {
protected:
    // Declared before root, so the 022 mask already holds when the temporary folder is made, and
    // it is restored only after that folder is removed.
    ScopedUmask mask{022};
    QTemporaryDir root;
};

} // namespace

TEST_F(PrivateFilesTest, FoldersThatStartUpMakesArePrivateAndExistingOnesKeepTheirRights)
{
    Paths p;
    p.dataDir = root.filePath(QStringLiteral("share/Ambrovex"));
    p.logsDir = p.dataDir + QStringLiteral("/Logs");
    p.updatesDir = p.dataDir + QStringLiteral("/Updates");
    p.configDir = root.filePath(QStringLiteral("config/Velmora"));
    p.tempDir = root.filePath(QStringLiteral("cache/ambrovex/tmp/Ambrovex"));
    // A shared data folder an administrator set up for a group.
    const QString shared = root.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    // 02770 is setgid with full rights for owner and group.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);

    ASSERT_TRUE(p.prepare());
    // The list includes intermediate parents such as "share" and "cache/ambrovex", which prepare
    // also creates; they must be private too, not only the leaf folders.
    for (const QString &dir : {root.filePath(QStringLiteral("share")), p.dataDir, p.logsDir, p.updatesDir,
                               root.filePath(QStringLiteral("config")), p.configDir,
                               root.filePath(QStringLiteral("cache/ambrovex")), p.tempDir})
        EXPECT_EQ(modeOf(dir), mode_t(0700)) << qPrintable(dir);

    // Second start, with the data folder pointing at the existing shared folder: its 02770 must
    // survive, while the Logs folder newly made inside it is still private.
    p.dataDir = shared;
    p.logsDir = shared + QStringLiteral("/Logs");
    ASSERT_TRUE(p.prepare());
    EXPECT_EQ(modeOf(shared), mode_t(02770));
    EXPECT_EQ(modeOf(p.logsDir), mode_t(0700));
}

TEST_F(PrivateFilesTest, PreferencesIniFileAndDatabaseListArePrivate)
{
    const QString config = root.filePath(QStringLiteral("config"));
    const QString ini = root.filePath(QStringLiteral("data/Ambrovex.ini"));
    {
        TPrefs prefs(config, ini);
        prefs.WriteString(QStringLiteral("Server"), QStringLiteral("Password"), false, QStringLiteral("pw"));
        prefs.WriteIniString(QStringLiteral("Main"), QStringLiteral("Folder"), QStringLiteral("/srv/clinic"));
        EXPECT_EQ(modeOf(prefs.preferenceFile()), mode_t(0600)) << qPrintable(prefs.preferenceFile());
    }
    EXPECT_EQ(modeOf(ini), mode_t(0600));
    EXPECT_EQ(modeOf(config), mode_t(0700));

    TDatabaseList list;
    const QString file = root.filePath(QStringLiteral("list/databases.ini"));
    // Loading a file that does not exist and then saving creates both the file and its folder.
    list.Load(file);
    list.Save(file);
    EXPECT_EQ(modeOf(file), mode_t(0600));

    // A file someone made wider on purpose is not narrowed behind their back.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    list.Save(file);
    EXPECT_EQ(modeOf(file), mode_t(0640));
}

TEST_F(PrivateFilesTest, ErrorLogIsPrivate)
{
    // Removed first, so the mode checked is the one the file gets when it is created.
    QFile::remove(ErrorLog::fileName());
    ErrorLog::write(QStringLiteral("EDatabaseError"), QStringLiteral("Smith"), QString());
    EXPECT_EQ(modeOf(ErrorLog::fileName()), mode_t(0600));
}

// A new database, its WAL and shared-memory files: private in a folder of our own,
// shared with the group in a folder the administrator shares.
TEST_F(PrivateFilesTest, NewSqliteDatabaseAndItsWalArePrivateOrFollowASharedFolder)
{
    struct Case {
        const char *folder;
        mode_t existingMode; // 0: the folder is made by the program
        mode_t folderAfter;
        mode_t fileMode;
    };
    const Case cases[] = {
        {"own/clinic", 0, 0700, 0600},
        {"shared", 02770, 02770, 0660},
        {"readable", 0755, 0755, 0600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = root.filePath(QString::fromLatin1(c.folder));
        // A zero existingMode skips this step, so CreateLocal must make the folder itself.
        if (c.existingMode) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.existingMode), 0);
        }
        TdmDB db;
        db.CreateLocal(folder);
        db.ExecSQL(QStringLiteral("CREATE TABLE Per (ID INTEGER, Surname VARCHAR(40))"));
        db.ExecSQL(QStringLiteral("INSERT INTO Per VALUES (1, 'Smith')"));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        // Three files are expected after the insert: the database plus its -wal and -shm
        // companions.
        ASSERT_EQ(files.size(), 3) << qPrintable(files.join(QLatin1Char(' '))); // database, -wal, -shm
        for (const QString &name : files)
            EXPECT_EQ(modeOf(folder + QLatin1Char('/') + name), c.fileMode) << qPrintable(name);
        EXPECT_EQ(modeOf(folder), c.folderAfter);
        db.Disconnect();
    }
}

TEST_F(PrivateFilesTest, AdminToolMakesAMissingTempFolderPrivate)
{
    // The admin program is a separate executable and must be built before this test.
    ASSERT_TRUE(QFileInfo(adminProgram()).isExecutable())
        << adminProgram().toStdString() << " is not built (target ambrovex-admin)";
    const QString temp = root.filePath(QStringLiteral("cache/tmp/Ambrovex"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AMBROVEX_TEMP_DIR"), temp);
    // Only --version is asked for, yet the run must still leave the missing temp folder and its
    // missing parent "cache" at 0700.
    const AdminRun run = runAdmin({QStringLiteral("--version")}, env);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(modeOf(temp), mode_t(0700));
    EXPECT_EQ(modeOf(root.filePath(QStringLiteral("cache"))), mode_t(0700));
}

// TEST_P runs this test once for each parameter that INSTANTIATE_DB_TEST supplies.
class SqlLogModeTest : public DbFixture {};

TEST_P(SqlLogModeTest, SqlLogIsPrivate)
{
    // SqlLogModeTest does not derive from PrivateFilesTest, so it sets the 022 umask itself.
    const ScopedUmask mask(022);
    QFile::remove(db().sqlLogFile());
    db().LogSQL(QStringLiteral("SELECT ID FROM Per"));
    // Flushed, so the log file exists on disk before its mode is read.
    db().FlushSQLLog();
    EXPECT_EQ(modeOf(db().sqlLogFile()), mode_t(0600));
}

INSTANTIATE_DB_TEST(SqlLogModeTest);
