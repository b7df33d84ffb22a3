/*
 * Creates folders and files with exact modes through POSIX mkdir, open and chmod instead of
 * leaving them to the umask. CreateFile first makes the file's folder with MakeFolder, and
 * DatabaseFileMode picks a new database file's mode from its folder's group bits.
 */
#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

bool MakeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    // Walk down from the first folder that exists, making each missing one.
    QStringList missing;
    QString at = clean;
    // Builds the list from the highest missing folder down: with /a present, /a/b/c gives [/a/b,
    // /a/b/c]. The loop stops at the root, whose parent is itself.
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            break;
        at = up;
    }
    for (const QString &dir : missing) {
        const QByteArray name = QFile::encodeName(dir);
        if (::mkdir(name.constData(), 0700) != 0) {
            if (errno == EEXIST && QFileInfo(dir).isDir())
                continue; // made meanwhile by someone else: theirs to keep
            return false;
        }
        // The umask can only have narrowed 0700; set it exactly all the same.
        if (::chmod(name.constData(), 0700) != 0)
            return false;
    }
    // A path that names an existing file makes nothing and ends here as false.
    return QFileInfo(clean).isDir();
}

bool CreateFile(const QString &path, int mode)
{
    if (QFileInfo::exists(path))
        return true;
    if (!MakeFolder(QFileInfo(path).absolutePath()))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
    // O_EXCL makes a racing creator fail with EEXIST, which still counts as success because the
    // file exists.
    if (fd < 0)
        return errno == EEXIST;
    const bool ok = ::fchmod(fd, mode_t(mode & 0777)) == 0;
    ::close(fd);
    return ok;
}

int DatabaseFileMode(const QString &folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return 0600;
    const mode_t groupWrite = S_IRGRP | S_IWGRP | S_IXGRP;
    // A folder of 0770 gives 0660; 0750 lacks group write and gives 0600, as does a folder that
    // stat cannot read.
    return (st.st_mode & groupWrite) == groupWrite ? 0660 : 0600;
}

} // namespace PrivateFiles
