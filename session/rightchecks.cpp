/*
 * Turns TAccess rights into checks that throw EFriendlyException with the shared denial text. The
 * helpers below read a null TAccess as AccessRight::None, so every check denies when nobody is
 * logged on, except View for the logon view and the home page.
 */
#include "session/rightchecks.h"

#include "base/exceptions.h"
#include "session/access.h"
#include "session/viewtypes.h"

namespace RightChecks {
namespace {

AccessRight viewRight(const TAccess *a, int type) { return a ? a->ViewRight(type) : AccessRight::None; }
AccessRight editorRight(const TAccess *a, int type) { return a ? a->EditorRight(type) : AccessRight::None; }
AccessRight featureRight(const TAccess *a, int feature) { return a ? a->FeatureRight(feature) : AccessRight::None; }

// Being [[noreturn]] lets the checks end with deny and nothing after it.
[[noreturn]] void deny(const QString &middle) { throw EFriendlyException(DeniedMessage(middle)); }

} // namespace

QString DeniedMessage(const QString &middle)
{
    // middle must end with its own "\r", because the supervisor line is appended directly; every
    // caller here passes text that ends in "\r".
    return QStringLiteral("Sorry, you do not have sufficient user rights to ") + middle
           + QStringLiteral("Please ask your Ambrovex Supervisor if you require more access.|Insufficient User Access");
}

QString Quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

void View(const TAccess *access, int viewType)
{
    if (viewType == vtLogon || viewType == vtHomePage)
        return;
    if (viewRight(access, viewType) == AccessRight::None)
        deny(QStringLiteral("access the ") + Quoted(ViewName(viewType)) + QStringLiteral(" area of the program.\r"));
}

void Editor(const TAccess *access, int editorType, bool newRecord)
{
    const AccessRight right = editorRight(access, editorType);
    // None always denies. ReadOnly denies only a new record. Any other right passes.
    if (right == AccessRight::None || (newRecord && right == AccessRight::ReadOnly))
        deny(QStringLiteral("access the ") + Quoted(EditorName(editorType)) + QStringLiteral(".\r"));
}

void FormDesigner(const TAccess *access)
{
    // The form designer and the form editor both need Full on the form editor right.
    if (editorRight(access, etForm) != AccessRight::Full)
        deny(QStringLiteral("access the Form Designer.\r"));
}

void FormEditor(const TAccess *access)
{
    if (editorRight(access, etForm) != AccessRight::Full)
        deny(QStringLiteral("access the Form Editor.\r"));
}

void ClinicalHistory(const TAccess *access)
{
    if (featureRight(access, afClinicalHistory) == AccessRight::None)
        deny(QStringLiteral("access a patient's clinical history.\r"));
}

void Category(const TAccess *access, int category)
{
    // With no helper for category rights, the null check is made here.
    if (!access || access->CategoryRight(category) == AccessRight::None)
        deny(QStringLiteral("access the ") + Quoted(CategoryName(category)) + QStringLiteral(" editor.\r"));
}

// ReportRight is reached only when the view right is not None, which a null access never gives, so
// access is non-null there. A template needs Full on the report, while RunReport accepts any right
// but None.
void EditReportTemplate(const TAccess *access, qint64 reportID)
{
    // Changing a template needs full rights on it: no right on a report is not more than read-only.
    if (viewRight(access, vtReports) == AccessRight::None || access->ReportRight(reportID) != AccessRight::Full)
        deny(QStringLiteral("access report/document templates.\r"));
}

void RunReport(const TAccess *access, qint64 reportID)
{
    if (viewRight(access, vtReports) == AccessRight::None || access->ReportRight(reportID) == AccessRight::None)
        deny(QStringLiteral("access this document/report.\r"));
}

void CaseSessionEditors(const TAccess *access)
{
    // Both the case editor and the session editor need Full.
    if (editorRight(access, etCase) != AccessRight::Full || editorRight(access, etSession) != AccessRight::Full)
        deny(QStringLiteral("access the case/session editors.\r"));
}

void QuickInvoice(const TAccess *access)
{
    if (featureRight(access, afQuickInvoice) == AccessRight::None)
        deny(QStringLiteral("access the Quick Invoice / Payment editor.\r"));
}

void Refund(const TAccess *access)
{
    if (editorRight(access, etRefund) == AccessRight::None)
        deny(QStringLiteral("access the Refund editor.\r"));
}

void SendSMS(const TAccess *access)
{
    if (featureRight(access, afSendSMS) == AccessRight::None)
        deny(QStringLiteral("send SMS Messages.\r"));
}

} // namespace RightChecks
