/*
 * Packs bytes into the BLOB format of a four-byte little-endian length followed by a zlib stream,
 * and reverses it. Unpack checks for a zlib header before trusting the length, inflates in chunks,
 * and fails unless the stream ends at exactly that length. PackFile and UnpackToFile wrap the two
 * around a file on disk, and UnpackToFile turns every failure into one friendly error.
 */
#include "data/storedfile.h"

#include "base/exceptions.h"

#include <QFile>
#include <QSaveFile>

#include <zlib.h>

namespace StoredFile {

QByteArray Pack(const QByteArray &bytes)
{
    uLongf bound = compressBound(uLong(bytes.size()));
    QByteArray out(int(4 + bound), Qt::Uninitialized);
    const quint32 size = quint32(bytes.size());
    // Low byte first: 1000 bytes gives E8 03 00 00.
    for (int i = 0; i < 4; ++i)
        out[i] = char((size >> (8 * i)) & 0xff);
    const int rc = compress2(reinterpret_cast<Bytef *>(out.data() + 4), &bound,
                             reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()),
                             Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        throw EAmbrovexError(QStringLiteral("StoredFile"), QStringLiteral("Pack"),
                             QStringLiteral("zlib error %1").arg(rc));
    // compress2 has replaced bound with the real compressed length, so the spare space is cut off.
    out.resize(int(4 + bound));
    return out;
}

QByteArray Unpack(const QByteArray &stored)
{
    // Four size bytes plus a two-byte zlib header are the least the format can hold, so shorter
    // content, an empty BLOB included, comes back as it is.
    if (stored.size() < 6)
        return stored;
    // The size in front comes from the data and is not trusted: a raw file may begin
    // with any four bytes. Only a valid zlib header is taken as the format, and the
    // output grows as it is inflated rather than being sized from the prefix.
    const auto cmf = quint8(stored[4]);
    const auto flg = quint8(stored[5]);
    // The zlib header test: compression method 8 (deflate), a window field of at most 7, and
    // CMF*256+FLG a multiple of 31.
    if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0)
        return stored;
    const quint32 expected = quint8(stored[0]) | (quint32(quint8(stored[1])) << 8)
                             | (quint32(quint8(stored[2])) << 16) | (quint32(quint8(stored[3])) << 24);

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw EAmbrovexError(QStringLiteral("StoredFile"), QStringLiteral("Unpack"), QStringLiteral("out of memory"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stored.constData() + 4));
    zs.avail_in = uInt(stored.size() - 4);
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    // Each pass inflates into the 64 KiB chunk and appends what came out; any result but Z_OK ends
    // the loop.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_OK || rc == Z_STREAM_END)
            out.append(chunk, int(sizeof(chunk) - zs.avail_out));
        // When the input is used up, the chunk still has room and the stream has not ended, no
        // more output can come.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
            rc = Z_BUF_ERROR; // the stream ends early
        if (out.size() > qsizetype(expected))
            rc = Z_DATA_ERROR; // more than the size in front: not ours, or damaged
    }
    inflateEnd(&zs);
    // Success needs both the stream end and the exact size; a stream that ends short of the prefix
    // falls through to the damaged message.
    if (rc == Z_STREAM_END && quint32(out.size()) == expected)
        return out;
    QString why;
    if (rc == Z_BUF_ERROR)
        why = QStringLiteral("the compressed data ends early (%1 of %2 bytes read back)").arg(out.size()).arg(expected);
    else if (rc == Z_STREAM_END || rc == Z_DATA_ERROR)
        why = QStringLiteral("the compressed data is damaged or does not match its size of %1 bytes").arg(expected);
    else
        why = QStringLiteral("zlib error %1").arg(rc);
    throw EAmbrovexError(QStringLiteral("StoredFile"), QStringLiteral("Unpack"), why);
}

qint64 PackFile(const QString &path, QByteArray &stored)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EAmbrovexError(QStringLiteral("StoredFile"), QStringLiteral("PackFile"),
                             path + QStringLiteral(" : ") + f.errorString());
    const QByteArray bytes = f.readAll();
    stored = Pack(bytes);
    return bytes.size();
}

void UnpackToFile(const QByteArray &stored, const QString &path)
{
    try {
        const QByteArray bytes = Unpack(stored);
        QSaveFile f(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any existing file at the path untouched.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw EAmbrovexError(f.errorString());
    } catch (const EAmbrovexError &e) {
        // Errors from Unpack and from writing are both caught here and raised again with the path
        // in front.
        throw EFriendlyException(QStringLiteral("There was a problem decompressing the file to : \"") + path
                                 + QStringLiteral("\"\r") + e.message());
    }
}

} // namespace StoredFile
