#pragma once
#include <QString>

// Files and folders that may hold patients' data or secrets (databases, logs, the
// database list, preferences) are made private to the user from the start: the modes
// are set exactly, never left to the umask. Folders and files that exist already are
// left as they are, so an administrator's group rights on a shared folder survive.
namespace PrivateFiles {

// Makes the folder and each missing folder above it with mode 0700. True when the
// folder exists afterwards.
bool MakeFolder(const QString &path);

// Creates the file empty with the given mode when it does not exist (its folder is
// made with MakeFolder). An existing file keeps its mode. True when the file exists
// afterwards.
bool CreateFile(const QString &path, int mode = 0600);

// The mode for a new database file in the folder: 0600, or 0660 when the folder's
// group may enter and write in it (a folder shared on purpose). Others never get any.
int DatabaseFileMode(const QString &folder);

} // namespace PrivateFiles
