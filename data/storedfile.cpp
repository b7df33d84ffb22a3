#include "data/storedfile.h"

#include <zlib.h>

namespace StoredFile {

QByteArray Pack(const QByteArray &bytes)
{
    uLongf bound = compressBound(uLong(bytes.size()));
    QByteArray out(int(4 + bound), Qt::Uninitialized);
    const quint32 size = quint32(bytes.size());
    for (int i = 0; i < 4; ++i)
        out[i] = char((size >> (8 * i)) & 0xff);
    const int rc = compress2(reinterpret_cast<Bytef *>(out.data() + 4), &bound,
                             reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()),
                             Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        return {};
    out.resize(int(4 + bound));
    return out;
}

QByteArray Unpack(const QByteArray &stored)
{
    if (stored.size() < 6)
        return stored;
    // The size in front comes from the data and is not trusted: a raw file may begin
    // with any four bytes. Only a valid zlib header is taken as the format.
    const auto cmf = quint8(stored[4]);
    const auto flg = quint8(stored[5]);
    if ((cmf & 0x0f) != 8 || ((cmf << 8) | flg) % 31 != 0)
        return stored;

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return stored;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stored.constData() + 4));
    zs.avail_in = uInt(stored.size() - 4);
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_OK || rc == Z_STREAM_END)
            out.append(chunk, int(sizeof(chunk) - zs.avail_out));
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
            rc = Z_DATA_ERROR; // the stream ends early
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : stored;
}

} // namespace StoredFile
