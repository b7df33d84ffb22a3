#pragma once
#include <QByteArray>
#include <QString>

// The format of files kept in BLOB columns: the original size as 4 bytes, little
// endian, then the bytes as a zlib stream at the default level.
namespace StoredFile {

QByteArray Pack(const QByteArray &bytes);
// The original bytes. Content that is not in the format (stored raw by another
// program: no zlib stream after the first four bytes) comes back unchanged; an empty
// BLOB gives no bytes. A zlib stream that is damaged, ends early or does not give the
// size in front raises "StoredFile.Unpack failed : " + the reason, so that a damaged
// attachment is never handed out cut short.
QByteArray Unpack(const QByteArray &stored);

// Reads the file and packs it; the result is the original size. A file that cannot be
// read raises "StoredFile.PackFile failed : " + the reason.
qint64 PackFile(const QString &path, QByteArray &stored);
// Unpacks and writes to the path; any failure raises the friendly error
// "There was a problem decompressing the file to : " + quoted path + "\r" + the reason.
void UnpackToFile(const QByteArray &stored, const QString &path);

} // namespace StoredFile
