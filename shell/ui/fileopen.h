#pragma once
#include <QString>

// What opening a file needs from the parts of the program that act on it. The main
// window provides it: the logon view and, once they exist, the rights and the report
// import of the report manager.
class IFileOpenTarget {
public:
    virtual ~IFileOpenTarget() = default;
    // Shows the logon view with a parameter for it ("RESTORE=" + path starts a restore).
    virtual void showLogonView(const QString &parameter) = 0;
    // Whether the logged-on user may change report templates (view right of the
    // report manager, and not read-only on reports).
    virtual bool mayImportReports() = 0;
    // Unpacks the report package into folder (made empty for it) and imports the
    // reports found there. Must refuse any ZIP entry whose name is absolute or would
    // land outside folder once normalised.
    virtual void importReportPackage(const QString &packageFile, const QString &folder) = 0;
};

enum class TFileKind { Other, Backup, ReportPackage };

// ".dbk" is a database backup, ".rep" a report package; case does not matter.
TFileKind fileKindOf(const QString &path);

// Handles a file named on the command line or handed over by a later copy of the
// program. Nothing happens for an empty path or an unknown extension.
void OpenFile(const QString &path, IFileOpenTarget &target);
