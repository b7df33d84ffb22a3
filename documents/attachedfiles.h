#pragma once
#include <QByteArray>
#include <QString>

// Working copies of files kept in the database, written to the private temporary
// folder so that another program can open them.
namespace AttachedFiles {

// The stored name reduced to a plain file name: the last part of any path (either
// slash), without control characters; "." and ".." and empty names become "file".
// Names come from other users' data, so they must never pick a folder.
QString SafeFileName(const QString &storedName);
// folder + "/" + name, or with 1, 2, ... before the extension while that file exists.
QString UniquePath(const QString &folder, const QString &fileName);
// Writes the bytes to a new unique file in folder, readable and writable by the owner
// only; returns its path. Raises EFOpenError when it cannot be written.
QString WriteWorkingCopy(const QString &folder, const QString &storedName, const QByteArray &bytes);

} // namespace AttachedFiles
