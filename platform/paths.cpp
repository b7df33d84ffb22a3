#include "platform/paths.h"

#include "shell/appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

Paths Paths::fromEnvironment()
{
    Paths p;
    const QString title = AppInfo::programTitle();

    p.installDir = envDir("AMBROVEX_INSTALL_DIR");
    if (p.installDir.isEmpty())
        p.installDir = defaultInstallDir();
    p.helpDir = p.installDir + QStringLiteral("/Help");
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

void Paths::prepare() const
{
    QDir().mkpath(dataDir);
    QDir().mkpath(logsDir);
    QDir().mkpath(updatesDir);
    QDir().mkpath(configDir);

    QDir temp(tempDir);
    if (temp.exists())
        temp.removeRecursively();
    const QString parent = QFileInfo(tempDir).absolutePath();
    QDir().mkpath(parent);
    QDir().mkpath(tempDir);
    // Working copies of patients' documents are private to this user.
    ::chmod(QFile::encodeName(tempDir).constData(), 0700);
}

const Paths &paths()
{
    if (!g_pathsSet) {
        g_paths = Paths::fromEnvironment();
        g_pathsSet = true;
    }
    return g_paths;
}

void setPaths(const Paths &p)
{
    g_paths = p;
    g_pathsSet = true;
}
