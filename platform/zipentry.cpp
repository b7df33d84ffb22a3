/*
 * Adds an entry to an open libzip archive from a buffer source that owns a malloc'd copy of the
 * bytes.
 */
#include "platform/zipentry.h"

#include <cstdlib>
#include <cstring>

bool AddZipEntry(zip_t *archive, const QString &name, const QByteArray &data, QString *error)
{
    // One byte more is asked for, so empty data still gets a buffer.
    void *copy = std::malloc(size_t(data.size()) + 1);
    if (!copy) {
        *error = QStringLiteral("Out of memory.");
        return false;
    }
    std::memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(data.size()), 1);
    if (!source) {
        std::free(copy);
        *error = QString::fromLocal8Bit(zip_strerror(archive));
        return false;
    }
    if (zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // When zip_file_add fails the source stays ours, and freeing it frees the copy too.
        zip_source_free(source);
        *error = QString::fromLocal8Bit(zip_strerror(archive));
        return false;
    }
    return true;
}
