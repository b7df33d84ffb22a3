#pragma once
#include <QByteArray>

// The format of files kept in BLOB columns: the original size as 4 bytes, little
// endian, then the bytes as a zlib stream.
namespace StoredFile {

QByteArray Pack(const QByteArray &bytes);
// The original bytes. Content that is not in the format (stored raw by another
// program) comes back unchanged; an empty BLOB gives no bytes.
QByteArray Unpack(const QByteArray &stored);

} // namespace StoredFile
