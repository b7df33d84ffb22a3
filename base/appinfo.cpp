/*
 * Returns the program's fixed title texts and builds the version and build texts from the numbers
 * in version.h.
 */
#include "base/appinfo.h"
#include "version.h"

namespace AppInfo {

QString programTitle() { return QStringLiteral("Ambrovex 2005"); }
QString startingTitle() { return QStringLiteral("Starting Ambrovex"); }

QString formatVersion(int major, int minor, int release)
{
    // No padding is added, so minor 1 and release 12 give "x.112".
    return QString::number(major) + QLatin1Char('.') + QString::number(minor) + QString::number(release);
}

QString versionText()
{
    return formatVersion(AMBROVEX_VERSION_MAJOR, AMBROVEX_VERSION_MINOR, AMBROVEX_VERSION_PATCH);
}

QString buildText() { return QString::number(AMBROVEX_BUILD_NUMBER); }

} // namespace AppInfo
