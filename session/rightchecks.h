#pragma once
#include <QString>
#include <QtGlobal>

class TAccess;

// The checks the controller makes before it opens a view, an editor or a tool window.
// Each raises the friendly error the user sees when the right is missing; an absent
// TAccess (nobody has logged on) has no rights at all.
namespace RightChecks {

// "Sorry, you do not have sufficient user rights to " + middle + the supervisor line
// and the caption "Insufficient User Access".
QString DeniedMessage(const QString &middle);
// The name between double quotes, as the denials show it.
QString Quoted(const QString &name);

// The logon view and the home page are always allowed.
void View(const TAccess *access, int viewType);
// Read-only is enough for an existing record but not for a new one.
void Editor(const TAccess *access, int editorType, bool newRecord);
void FormDesigner(const TAccess *access);
void FormEditor(const TAccess *access);
void ClinicalHistory(const TAccess *access);
void Category(const TAccess *access, int category);
void EditReportTemplate(const TAccess *access, qint64 reportID);
void RunReport(const TAccess *access, qint64 reportID);
void CaseSessionEditors(const TAccess *access);
void QuickInvoice(const TAccess *access);
void Refund(const TAccess *access);
void SendSMS(const TAccess *access);

} // namespace RightChecks
