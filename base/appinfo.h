#pragma once
#include <QString>

// Program identity: title, version text and build number.
namespace AppInfo {

// "Ambrovex 2005": application title, main window caption while logged off,
// last part of the preference root and of folder names.
QString programTitle();
// Title shown while the program is starting.
QString startingTitle();
// Major + "." + minor + release, all decimal: version 3.0.2 gives "3.02".
QString versionText();
// The fourth number of the version, kept apart from the version text.
QString buildText();
// Builds a version text from its parts (exposed for the tests).
QString formatVersion(int major, int minor, int release);

} // namespace AppInfo
