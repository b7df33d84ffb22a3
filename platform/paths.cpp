#include "platform/paths.h"

#include "platform/privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace {

Paths g_paths;
bool g_pathsSet = false;

QString envDir(const char *name)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString() : QDir::cleanPath(QDir(v).absolutePath());
}

QString defaultInstallDir()
{
    // An installed program keeps its resources in ../share/ambrovex; a program run
    // from the build tree uses the source tree's resources folder.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!appDir.isEmpty()) {
        const QString installed = QDir::cleanPath(appDir + QStringLiteral("/../share/ambrovex"));
        if (QFileInfo(installed + QStringLiteral("/HTML")).isDir())
            return installed;
    }
    return QDir::cleanPath(QStringLiteral(AMBROVEX_SOURCE_DIR "/resources"));
}

QString userTempRoot()
{
    // /tmp is shared between users: keep our working folder in the user's own cache.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/ambrovex/tmp");
}

// Working copies of patients' documents are private to this user: the folder is
// made with mode 0700 from the start, never widened afterwards.
bool prepareTempDir(const QString &tempDir)
{
    const QFileInfo info(tempDir);
    if (info.isSymLink())
        QFile::remove(tempDir); // the link only, never what it points to
    else if (info.exists())
        QDir(tempDir).removeRecursively();
    if (!PrivateFiles::MakeFolder(info.absolutePath()))
        return false;
    if (::mkdir(QFile::encodeName(tempDir).constData(), 0700) != 0)
        return false;
    // The umask may have narrowed the mode further, never widened it; set it exactly.
    return ::chmod(QFile::encodeName(tempDir).constData(), 0700) == 0;
}

} // namespace

Paths Paths::fromEnvironment(const QString &title)
{
    Paths p;

    p.installDir = envDir("AMBROVEX_INSTALL_DIR");
    if (p.installDir.isEmpty())
        p.installDir = defaultInstallDir();
    p.installedHelpDir = p.installDir + QStringLiteral("/Help");
    p.soundsDir = p.installDir + QStringLiteral("/Sounds");
    p.htmlDir = p.installDir + QStringLiteral("/HTML");
    p.imagesDir = p.htmlDir + QStringLiteral("/images");

    p.dataDir = envDir("AMBROVEX_DATA_DIR");
    if (p.dataDir.isEmpty()) {
        QString docs = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (docs.isEmpty())
            docs = QDir::homePath() + QStringLiteral("/.local/share");
        p.dataDir = docs + QLatin1Char('/') + title;
    }
    p.updatesDir = p.dataDir + QStringLiteral("/Updates");

    // The installed help folder is read-only; the help package is unpacked per user.
    p.helpDir = envDir("AMBROVEX_HELP_DIR");
    if (p.helpDir.isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.local/share");
        p.helpDir = base + QLatin1Char('/') + title + QStringLiteral("/Help");
    }
    p.logsDir = p.dataDir + QStringLiteral("/Logs");

    p.tempDir = envDir("AMBROVEX_TEMP_DIR");
    if (p.tempDir.isEmpty())
        p.tempDir = userTempRoot() + QLatin1Char('/') + title;

    p.configDir = envDir("AMBROVEX_CONFIG_DIR");
    if (p.configDir.isEmpty()) {
        QString cfg = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (cfg.isEmpty())
            cfg = QDir::homePath() + QStringLiteral("/.config");
        p.configDir = cfg + QStringLiteral("/Velmora Software");
    }
    return p;
}

bool Paths::prepare() const
{
    // They hold the logs, the database list and the preferences: private when we make them.
    bool ok = true;
    for (const QString &dir : {dataDir, logsDir, updatesDir, configDir})
        ok = PrivateFiles::MakeFolder(dir) && ok;
    return prepareTempDir(tempDir) && ok;
}

QString Paths::helpFile(const QString &name) const
{
    const QString own = helpDir + QLatin1Char('/') + name;
    return QFileInfo::exists(own) ? own : installedHelpDir + QLatin1Char('/') + name;
}

const Paths &paths()
{
    if (!g_pathsSet)
        throw std::logic_error("paths() asked before setPaths()");
    return g_paths;
}

void setPaths(const Paths &p)
{
    g_paths = p;
    g_pathsSet = true;
}
