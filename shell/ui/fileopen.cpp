/*
 * Acts on a file handed to the program according to its extension. A backup starts a restore
 * through the logon view, after a log-off when someone is logged on. A report package is imported
 * only when the user is logged on, holds the right, agrees, and a scratch folder under the temp
 * directory could be emptied. Any other file is ignored. Every action goes through
 * IFileOpenTarget, so the main window supplies the logon view, the rights check and the import.
 */
#include "shell/ui/fileopen.h"

#include "platform/paths.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Declining the log-off question stops here; when nobody is logged on, the restore starts without
// asking.
void openBackup(const QString &path, IFileOpenTarget &target)
{
    // A restore replaces the database under everyone's feet: the user logs off first.
    if (Globals::LoggedOn
        && !AskYesNoOptional(QStringLiteral("ConfirmLogoff"),
                             QStringLiteral("You must log off before you can perform a restore.\r"
                                            "Do you want to log off now?"),
                             QStringLiteral("Log Off?")))
        return;
    target.showLogonView(QStringLiteral("RESTORE=") + path);
}

// Leaves folder existing and empty. A symlink is removed rather than followed, so its target's
// contents stay untouched; a real folder is deleted with its contents. False when deletion or
// creation fails.
bool emptyFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink())
        QFile::remove(folder);
    else if (info.exists() && !QDir(folder).removeRecursively())
        return false;
    return QDir().mkpath(folder);
}

void openReportPackage(const QString &path, IFileOpenTarget &target)
{
    if (!Globals::LoggedOn) {
        ShowWarning(QStringLiteral("Please logon before importing a report file."), QStringLiteral("Not Logged On"));
        return;
    }
    // A package carries report SQL that runs later, so importing one is an edit of the
    // report templates: it needs that right and the user's say-so, whoever sent the path.
    if (!target.mayImportReports()) {
        ShowWarning(QStringLiteral("Sorry, you do not have sufficient user rights to access report/document "
                                   "templates.\rPlease ask your Ambrovex Supervisor if you require more access."),
                    QStringLiteral("Insufficient User Access"));
        return;
    }
    if (!AskYesNo(QStringLiteral("Do you want to import the reports in \"") + QFileInfo(path).fileName()
                      + QStringLiteral("\"?"),
                  QStringLiteral("Import Reports?")))
        return;
    // The scratch folder is always tempDir/rep, so each import starts empty and leftovers from an
    // earlier package are not imported with it.
    const QString folder = paths().tempDir + QStringLiteral("/rep");
    if (!emptyFolder(folder)) {
        ShowError(QStringLiteral("The folder ") + QDir::toNativeSeparators(folder)
                      + QStringLiteral(" could not be emptied."),
                  QString());
        return;
    }
    target.importReportPackage(path, folder);
}

} // namespace

TFileKind fileKindOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("dbk"), Qt::CaseInsensitive) == 0)
        return TFileKind::Backup;
    if (suffix.compare(QLatin1String("rep"), Qt::CaseInsensitive) == 0)
        return TFileKind::ReportPackage;
    return TFileKind::Other;
}

void OpenFile(const QString &path, IFileOpenTarget &target)
{
    if (path.isEmpty())
        return;
    switch (fileKindOf(path)) {
    case TFileKind::Backup:
        openBackup(path, target);
        break;
    case TFileKind::ReportPackage:
        openReportPackage(path, target);
        break;
    case TFileKind::Other:
        break;
    }
}
