/*
 * Tests Paths. pathsUnder lays out every folder under one temporary root. prepare() is expected to
 * empty the temp folder, recreate it with mode 0700 without following a symlink there, and create
 * the data, logs, updates and config folders while keeping files already in them. fromEnvironment
 * takes each root from an AMBROVEX_* variable, drops trailing slashes and derives the subfolders
 * from those roots. helpFile prefers a copy in helpDir over the installed one.
 */
#include <gtest/gtest.h>

#include "base/appinfo.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The blank in the temp folder's name makes every test also cover paths with spaces; installDir,
// soundsDir and imagesDir keep their defaults.
Paths pathsUnder(const QString &root)
{
    Paths p;
    p.dataDir = root + QStringLiteral("/data");
    p.logsDir = p.dataDir + QStringLiteral("/Logs");
    p.updatesDir = p.dataDir + QStringLiteral("/Updates");
    p.configDir = root + QStringLiteral("/config");
    p.tempDir = root + QStringLiteral("/cache/tmp/Ambrovex 2005");
    p.helpDir = root + QStringLiteral("/help");
    p.installedHelpDir = root + QStringLiteral("/install/Help");
    return p;
}

// lstat rather than stat, so a symlink reports its own mode instead of its target's. A missing
// path gives 0, which matches no expected mode. The 07777 mask keeps the permission, setuid,
// setgid and sticky bits and drops the file-type bits.
mode_t modeOf(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Parent folders are made first. An ASSERT inside this void helper returns only from the helper,
// not from the calling test.
void writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Sets a variable for one scope. The destructor puts back the earlier value, or unsets the
// variable if it was unset before; m_had tells an unset variable from one set to empty, which
// qgetenv alone cannot.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QString &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(Paths, PrepareWipesTempDirAndMakesItPrivate)
{
    QTemporaryDir root;
    const Paths p = pathsUnder(root.path());
    writeFile(p.tempDir + QStringLiteral("/left over/report.rtf"));
    ::chmod(QFile::encodeName(p.tempDir).constData(), 0777);

    ASSERT_TRUE(p.prepare());
    // Hidden is included, so a leftover dotfile would also make the folder count as not empty.
    EXPECT_TRUE(QDir(p.tempDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(modeOf(p.tempDir), mode_t(0700));
    for (const QString &dir : {p.dataDir, p.logsDir, p.updatesDir, p.configDir})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << qPrintable(dir);
    // The help folder is made when the help package is unpacked, not at every start.
    EXPECT_FALSE(QFileInfo::exists(p.helpDir));

    // Existing data survives a second start.
    writeFile(p.dataDir + QStringLiteral("/databases.ini"));
    ASSERT_TRUE(p.prepare());
    EXPECT_TRUE(QFileInfo::exists(p.dataDir + QStringLiteral("/databases.ini")));
}

TEST(Paths, TempDirSymlinkIsReplacedNotFollowed)
{
    QTemporaryDir root;
    const Paths p = pathsUnder(root.path());
    const QString elsewhere = root.path() + QStringLiteral("/precious");
    writeFile(elsewhere + QStringLiteral("/keep.txt"));
    QDir().mkpath(QFileInfo(p.tempDir).absolutePath());
    // The temp folder is made a symlink to a folder holding data; prepare must replace the link
    // and leave keep.txt alone.
    ASSERT_TRUE(QFile::link(elsewhere, p.tempDir));

    ASSERT_TRUE(p.prepare());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/keep.txt")));
    EXPECT_FALSE(QFileInfo(p.tempDir).isSymLink());
    EXPECT_TRUE(QFileInfo(p.tempDir).isDir());
    EXPECT_EQ(modeOf(p.tempDir), mode_t(0700));
}

TEST(Paths, EnvironmentMovesEveryRoot)
{
    QTemporaryDir root;
    const ScopedEnv install("AMBROVEX_INSTALL_DIR", root.path() + QStringLiteral("/inst/"));
    // A doubled trailing slash is expected to be cut as well: "/d//" becomes "/d".
    const ScopedEnv data("AMBROVEX_DATA_DIR", root.path() + QStringLiteral("/d//"));
    const ScopedEnv temp("AMBROVEX_TEMP_DIR", root.path() + QStringLiteral("/t"));
    const ScopedEnv config("AMBROVEX_CONFIG_DIR", root.path() + QStringLiteral("/c"));
    const ScopedEnv help("AMBROVEX_HELP_DIR", root.path() + QStringLiteral("/h"));
    const Paths p = Paths::fromEnvironment(AppInfo::programTitle());
    const QString r = root.path();
    EXPECT_EQ(p.installDir, r + QStringLiteral("/inst"));
    // installedHelpDir, soundsDir and imagesDir are all derived from installDir, not from
    // variables of their own.
    EXPECT_EQ(p.installedHelpDir, r + QStringLiteral("/inst/Help"));
    EXPECT_EQ(p.soundsDir, r + QStringLiteral("/inst/Sounds"));
    EXPECT_EQ(p.imagesDir, r + QStringLiteral("/inst/HTML/images"));
    EXPECT_EQ(p.dataDir, r + QStringLiteral("/d"));
    EXPECT_EQ(p.logsDir, r + QStringLiteral("/d/Logs"));
    EXPECT_EQ(p.updatesDir, r + QStringLiteral("/d/Updates"));
    EXPECT_EQ(p.tempDir, r + QStringLiteral("/t"));
    EXPECT_EQ(p.configDir, r + QStringLiteral("/c"));
    EXPECT_EQ(p.helpDir, r + QStringLiteral("/h"));
}

TEST(Paths, DefaultTempDirIsNotInTheSharedTempFolder)
{
    const QByteArray old = qgetenv("AMBROVEX_TEMP_DIR");
    qunsetenv("AMBROVEX_TEMP_DIR");
    const Paths p = Paths::fromEnvironment(AppInfo::programTitle());
    qputenv("AMBROVEX_TEMP_DIR", old);
    // The slash is appended so that a sibling folder whose name only starts with the temp path is
    // not mistaken for being inside it.
    EXPECT_FALSE(p.tempDir.startsWith(QDir::tempPath() + QLatin1Char('/'))) << qPrintable(p.tempDir);
    EXPECT_TRUE(p.tempDir.endsWith(QStringLiteral("/Ambrovex 2005")));
}

TEST(Paths, HelpFilePrefersTheUsersDownloadedCopy)
{
    QTemporaryDir root;
    const Paths p = pathsUnder(root.path());
    // Only the installed copy exists here, so that one is returned; once a copy is written to
    // helpDir, that copy wins.
    writeFile(p.installedHelpDir + QStringLiteral("/UserGuide_AV2005.pdf"));
    EXPECT_EQ(p.helpFile(QStringLiteral("UserGuide_AV2005.pdf")),
              p.installedHelpDir + QStringLiteral("/UserGuide_AV2005.pdf"));
    writeFile(p.helpDir + QStringLiteral("/UserGuide_AV2005.pdf"));
    EXPECT_EQ(p.helpFile(QStringLiteral("UserGuide_AV2005.pdf")), p.helpDir + QStringLiteral("/UserGuide_AV2005.pdf"));
}
