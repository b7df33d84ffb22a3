#pragma once
#include <QByteArray>
#include <QString>

#include <zip.h>

// Adds (or replaces) one entry of an archive that is open for writing. libzip reads
// the data only when the archive is closed, so the entry keeps its own copy and the
// caller's buffer may go at once. False with *error (libzip's text) on failure.
bool AddZipEntry(zip_t *archive, const QString &name, const QByteArray &data, QString *error);
