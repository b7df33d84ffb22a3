/*
 * Writes files held in the database to disk. SafeFileName reduces a stored name to a plain file
 * name, and UniquePath finds a free name for it in the folder. WriteWorkingCopy creates the file
 * with owner-only permissions and writes the bytes, throwing EFOpenError when the file cannot be
 * created or fully written.
 */
#include "documents/attachedfiles.h"

#include "shell/errormessages.h"

#include <QFile>
#include <QFileInfo>

namespace AttachedFiles {

QString SafeFileName(const QString &storedName)
{
    QString name = storedName;
    // The later of the last '/' and the last '\' ends the path, so "a\b/c.txt" gives "c.txt".
    const int cut = int(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    for (const QChar c : name) {
        // Characters below 0x20 and 0x7f are dropped.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            clean += c;
    }
    clean = clean.trimmed();
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        clean = QStringLiteral("file");
    // File systems take at most 255 bytes in a name; keep the extension.
    while (clean.toUtf8().size() > 200) {
        // Each pass removes one character just before the extension, until the UTF-8 form is 200
        // bytes or less. An extension counts only when its dot is not at position 0 and it is 16
        // characters or fewer, so ".bashrc" is cut from its end.
        const int dot = int(clean.lastIndexOf(QLatin1Char('.')));
        const QString ext = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
        clean = clean.left(clean.size() - ext.size() - 1) + ext;
    }
    return clean;
}

QString UniquePath(const QString &folder, const QString &fileName)
{
    QString path = folder + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(path))
        return path;
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString ext = dot > 0 ? fileName.mid(dot) : QString();
    // The loop ends only at a free name. For example, with "scan.pdf" taken it tries "scan1.pdf",
    // then "scan2.pdf", and so on.
    for (int n = 1;; ++n) {
        path = folder + QLatin1Char('/') + base + QString::number(n) + ext;
        if (!QFileInfo::exists(path))
            return path;
    }
}

QString WriteWorkingCopy(const QString &folder, const QString &storedName, const QByteArray &bytes)
{
    const QString path = UniquePath(folder, SafeFileName(storedName));
    QFile file(path);
    // NewOnly: never follow or reuse something placed there in the meantime.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EFOpenError(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\". ") + file.errorString());
    // The permissions are set on the file just created, before any bytes are written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size())
        throw EFOpenError(QStringLiteral("Cannot write file \"") + path + QStringLiteral("\". ") + file.errorString());
    file.close();
    return path;
}

} // namespace AttachedFiles
