#pragma once
#include "data/baserec.h"

#include <QDate>
#include <QDateTime>

// Kinds of diary event held in App.cxEventType. A series is one row (a pattern with
// its rule in cxRecurrenceInfo); an occurrence the user changed or removed is a row of
// its own pointing back to the pattern through cxParentID.
enum AppEventType : int {
    etPlain = 0,      // an ordinary appointment
    etPattern = 1,    // the row that holds a series' rule
    etOccurrence = 2, // one occurrence of a series, stored on its own
    etException = 3,  // an occurrence changed or removed by the user
    etCustom = 4,     // a stored occurrence that no longer follows its series
};

// Option bits of App.cxOptions.
enum AppOption : int {
    aoAllDay = 1, // runs from midnight of its first day to midnight after its last day
};

// One appointment of the diary: a time range for one practitioner at one clinic.
class TApp : public TBaseRec {
public:
    explicit TApp(TdmDB *db = nullptr);
    std::unique_ptr<TBaseRec> clone() const override;

    QString Name() const { return GetString(QStringLiteral("Name")); }
    void SetName(const QString &v) { SetField(QStringLiteral("Name"), v); }
    bool AutoName() const { return GetBool(QStringLiteral("AutoName")); }
    void SetAutoName(bool v) { SetField(QStringLiteral("AutoName"), v); }
    QDateTime Start() const { return GetDateTime(QStringLiteral("Start")); }
    void SetStart(const QDateTime &v) { SetField(QStringLiteral("Start"), v); }
    QDateTime Finish() const { return GetDateTime(QStringLiteral("Finish")); }
    void SetFinish(const QDateTime &v) { SetField(QStringLiteral("Finish"), v); }
    qint64 Per_ID() const { return GetLargeInt(QStringLiteral("Per_ID")); }
    void SetPer_ID(qint64 v) { SetField(QStringLiteral("Per_ID"), v); }
    qint64 Staff_ID() const { return GetLargeInt(QStringLiteral("Staff_ID")); }
    void SetStaff_ID(qint64 v) { SetField(QStringLiteral("Staff_ID"), v); }
    qint64 AppType_ID() const { return GetLargeInt(QStringLiteral("AppType_ID")); }
    void SetAppType_ID(qint64 v) { SetField(QStringLiteral("AppType_ID"), v); }
    qint64 AppStatus_ID() const { return GetLargeInt(QStringLiteral("AppStatus_ID")); }
    void SetAppStatus_ID(qint64 v) { SetField(QStringLiteral("AppStatus_ID"), v); }
    qint64 Clinic_ID() const { return GetLargeInt(QStringLiteral("Clinic_ID")); }
    void SetClinic_ID(qint64 v) { SetField(QStringLiteral("Clinic_ID"), v); }
    qint64 Room_ID() const { return GetLargeInt(QStringLiteral("Room_ID")); }
    void SetRoom_ID(qint64 v) { SetField(QStringLiteral("Room_ID"), v); }
    bool IgnoreClashes() const { return GetBool(QStringLiteral("IgnoreClashes")); }
    void SetIgnoreClashes(bool v) { SetField(QStringLiteral("IgnoreClashes"), v); }
    int cxEventType() const { return GetInteger(QStringLiteral("cxEventType")); }
    void SetcxEventType(int v) { SetField(QStringLiteral("cxEventType"), v); }
    int cxOptions() const { return GetInteger(QStringLiteral("cxOptions")); }
    void SetcxOptions(int v) { SetField(QStringLiteral("cxOptions"), v); }
    int cxRecurrenceIndex() const { return GetInteger(QStringLiteral("cxRecurrenceIndex")); }
    void SetcxRecurrenceIndex(int v) { SetField(QStringLiteral("cxRecurrenceIndex"), v); }
    // The series' rule in its stored form (diary/recurrenceinfo.h reads and writes it).
    QByteArray cxRecurrenceInfo() const { return GetBlob(QStringLiteral("cxRecurrenceInfo")); }
    void SetcxRecurrenceInfo(const QByteArray &v) { SetField(QStringLiteral("cxRecurrenceInfo"), v); }
    // The pattern of a stored occurrence; 0 (stored as empty) otherwise.
    qint64 cxParentID() const { return GetLargeInt(QStringLiteral("cxParentID")); }
    void SetcxParentID(qint64 v) { SetField(QStringLiteral("cxParentID"), v > 0 ? QVariant(v) : QVariant()); }
    // Date of a series' last occurrence; invalid for a series without end.
    QDate cxLastRecDate() const { return GetDate(QStringLiteral("cxLastRecDate")); }
    void SetcxLastRecDate(const QDate &v) { SetField(QStringLiteral("cxLastRecDate"), v.isValid() ? QVariant(v) : QVariant()); }
    QString Notes() const { return GetString(QStringLiteral("Notes")); }
    void SetNotes(const QString &v) { SetField(QStringLiteral("Notes"), v); }
    QString PatLastname() const { return GetString(QStringLiteral("PatLastname")); }
    void SetPatLastname(const QString &v) { SetField(QStringLiteral("PatLastname"), v); }
    QString PatFirstname() const { return GetString(QStringLiteral("PatFirstname")); }
    void SetPatFirstname(const QString &v) { SetField(QStringLiteral("PatFirstname"), v); }
    QString PatTitle() const { return GetString(QStringLiteral("PatTitle")); }
    void SetPatTitle(const QString &v) { SetField(QStringLiteral("PatTitle"), v); }
    bool Cancelled() const { return GetBool(QStringLiteral("Cancelled")); }
    void SetCancelled(bool v) { SetField(QStringLiteral("Cancelled"), v); }
    // Kept by billing: 0 not invoiced, -1 invoiced with nothing to pay, else the total.
    Currency AmtInvoiced() const { return GetMoney(QStringLiteral("AmtInvoiced")); }
    void SetAmtInvoiced(const Currency &v) { SetField(QStringLiteral("AmtInvoiced"), QVariant::fromValue(v)); }
    Currency AmtPaid() const { return GetMoney(QStringLiteral("AmtPaid")); }
    void SetAmtPaid(const Currency &v) { SetField(QStringLiteral("AmtPaid"), QVariant::fromValue(v)); }
    qint64 Session_ID() const { return GetLargeInt(QStringLiteral("Session_ID")); }
    void SetSession_ID(qint64 v) { SetField(QStringLiteral("Session_ID"), v); }

    bool IsAllDay() const { return (cxOptions() & aoAllDay) != 0; }
    bool IsRecurring() const { return cxEventType() > etPlain; }
    // Sets the patient and copies the three name parts (emptied for no patient).
    void SetPatient(qint64 perID, const QString &title, const QString &firstname, const QString &lastname);
    // Makes this a copy of another appointment as pasting does: no ID, no invoice
    // totals, no session; everything else, options included, as the original.
    void CopyForPaste(const TApp &original);
};

// A request for an appointment that has not been booked yet.
class TAppWait : public TBaseRec {
public:
    explicit TAppWait(TdmDB *db = nullptr);
    std::unique_ptr<TBaseRec> clone() const override;

    enum Priority : int { High = 1, Normal = 2, Low = 3 };

    qint64 Per_ID() const { return GetLargeInt(QStringLiteral("Per_ID")); }
    void SetPer_ID(qint64 v) { SetField(QStringLiteral("Per_ID"), v); }
    qint64 Staff_ID() const { return GetLargeInt(QStringLiteral("Staff_ID")); }
    void SetStaff_ID(qint64 v) { SetField(QStringLiteral("Staff_ID"), v); }
    qint64 AppType_ID() const { return GetLargeInt(QStringLiteral("AppType_ID")); }
    void SetAppType_ID(qint64 v) { SetField(QStringLiteral("AppType_ID"), v); }
    qint64 Clinic_ID() const { return GetLargeInt(QStringLiteral("Clinic_ID")); }
    void SetClinic_ID(qint64 v) { SetField(QStringLiteral("Clinic_ID"), v); }
    qint64 Room_ID() const { return GetLargeInt(QStringLiteral("Room_ID")); }
    void SetRoom_ID(qint64 v) { SetField(QStringLiteral("Room_ID"), v); }
    int Duration() const { return GetInteger(QStringLiteral("Duration")); }
    void SetDuration(int v) { SetField(QStringLiteral("Duration"), v); }
    // As stored; EditPriority is what an editor shows.
    int Priority() const { return GetInteger(QStringLiteral("Priority")); }
    void SetPriority(int v) { SetField(QStringLiteral("Priority"), v); }
    QString Notes() const { return GetString(QStringLiteral("Notes")); }
    void SetNotes(const QString &v) { SetField(QStringLiteral("Notes"), v); }

    // The stored priority, or Normal for any value but High, Normal and Low.
    int EditPriority() const;
    // A new entry: the clinic, 30 minutes, normal priority.
    void InitNew(qint64 clinicID);
    // An entry for an appointment: its person, staff, type, clinic and room, its length
    // in minutes (rounded to the nearest minute), normal priority.
    void InitFromApp(const TApp &app);
};
