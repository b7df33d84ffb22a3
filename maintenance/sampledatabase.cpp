#include "maintenance/sampledatabase.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "maintenance/backup.h"
#include "platform/paths.h"
#include "session/databaselist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

void ResetSampleDatabase(TWork *work)
{
    const QString target = TDatabaseList::sampleLocation();
    const QString source = paths().installDir + QStringLiteral("/SampleDB.original");
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (files.isEmpty())
        throw EFriendlyException(QStringLiteral("The original sample database could not be found :-\r") + source
                                 + QStringLiteral("|Reset Sample Database"));
    const QFileInfo current(target);
    if (!current.isSymLink() && LocalDatabaseInUse(target))
        throw EFriendlyException(QStringLiteral("The sample database is in use. Please make sure everyone is logged "
                                                "off from it before resetting it.|Reset Sample Database"));

    TWorkScope progress(work, QStringLiteral("Resetting sample database"));
    const QString dataDir = QFileInfo(target).absolutePath();
    QDir().mkpath(dataDir);
    // The new copy is made complete first; the old one goes only once it is in place.
    QTemporaryDir fresh(dataDir + QStringLiteral("/SampleDB.new-XXXXXX"));
    if (!fresh.isValid())
        throw EFriendlyException(QStringLiteral("The sample database could not be made: ") + fresh.errorString()
                                 + QStringLiteral("|Reset Sample Database"));
    for (const QFileInfo &f : files)
        if (!QFile::copy(f.absoluteFilePath(), fresh.filePath(f.fileName())))
            throw EFriendlyException(QStringLiteral("The file ") + f.absoluteFilePath()
                                     + QStringLiteral(" could not be copied.|Reset Sample Database"));
    QString old;
    if (current.isSymLink()) {
        QFile::remove(target); // never the folder a link points to
    } else if (current.exists()) {
        old = dataDir + QStringLiteral("/SampleDB.old");
        for (int n = 1; QFileInfo::exists(old); ++n)
            old = dataDir + QStringLiteral("/SampleDB.old%1").arg(n);
        if (!QDir().rename(target, old))
            throw EFriendlyException(QStringLiteral("The sample database could not be replaced.|Reset Sample Database"));
    }
    if (!QDir().rename(fresh.path(), target)) {
        if (!old.isEmpty())
            QDir().rename(old, target);
        throw EFriendlyException(QStringLiteral("The sample database could not be replaced.|Reset Sample Database"));
    }
    fresh.setAutoRemove(false);
    if (!old.isEmpty())
        QDir(old).removeRecursively();
}
