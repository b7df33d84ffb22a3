#pragma once
#include <QStringList>

// Names of the optional messages and questions. Each is a per-user boolean in the
// preference section "Messages"; true means the user asked not to see it again.
// The settings dialog lists them in this order, so the order must not change.
namespace MessageNames {

inline const QString ConfirmEditorUndoChanges = QStringLiteral("ConfirmEditorUndoChanges");
inline const QString SuggestBackupToExternalMedia = QStringLiteral("SuggestBackupToExternalMedia");
inline const QString ConfirmMoveAppointment = QStringLiteral("ConfirmMoveAppointment");
inline const QString NotifyAboutToSendEmail = QStringLiteral("NotifyAboutToSendEmail");
inline const QString ConfirmResizeAppointment = QStringLiteral("ConfirmResizeAppointment");
inline const QString NotifyStaffNotVisible = QStringLiteral("NotifyStaffNotVisible");
inline const QString NotifyAppointmentIsReadOnly = QStringLiteral("NotifyAppointmentIsReadOnly");
inline const QString ConfirmSaveNewRecord = QStringLiteral("ConfirmSaveNewRecord");
inline const QString ConfirmSendMsgOnAppStatusChange = QStringLiteral("ConfirmSendMsgOnAppStatusChange");
inline const QString PatientConsentWarning = QStringLiteral("PatientConsentWarning");
inline const QString SuggestCopyRatherThanNewReport = QStringLiteral("SuggestCopyRatherThanNewReport");
inline const QString ConfirmLogoff = QStringLiteral("ConfirmLogoff");
inline const QString SuggestChangePasswordIfEmpty = QStringLiteral("SuggestChangePasswordIfEmpty");
inline const QString ConfirmShowAllRecordsOnReport = QStringLiteral("ConfirmShowAllRecordsOnReport");
inline const QString WarnOnDifferentPractitioner = QStringLiteral("WarnOnDifferentPractitioner");
inline const QString ConfirmAutoAssignPatientCode = QStringLiteral("ConfirmAutoAssignPatientCode");
inline const QString ConfirmInvoiceAppointmentDate = QStringLiteral("ConfirmInvoice-AppointmentDate");

// All of them, numbered from 0.
inline QStringList all()
{
    return {ConfirmEditorUndoChanges, SuggestBackupToExternalMedia, ConfirmMoveAppointment,
            NotifyAboutToSendEmail, ConfirmResizeAppointment, NotifyStaffNotVisible,
            NotifyAppointmentIsReadOnly, ConfirmSaveNewRecord, ConfirmSendMsgOnAppStatusChange,
            PatientConsentWarning, SuggestCopyRatherThanNewReport, ConfirmLogoff,
            SuggestChangePasswordIfEmpty, ConfirmShowAllRecordsOnReport, WarnOnDifferentPractitioner,
            ConfirmAutoAssignPatientCode, ConfirmInvoiceAppointmentDate};
}

// Section of the preferences that holds them.
inline QString section() { return QStringLiteral("Messages"); }

} // namespace MessageNames
