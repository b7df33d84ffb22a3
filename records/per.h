/*
 * Declares TPer, a typed view of one Per row. Each accessor reads or writes its field by column
 * name through the TBaseRec getters and SetField. Fields without a setter here can only be read
 * through this class.
 */
#pragma once
#include "data/baserec.h"

// A person: patient, contact (doctor, insurer, supplier, relative...) or the
// personal side of a staff member. Fields are the columns of Per in table order.
class TPer : public TBaseRec {
public:
    explicit TPer(TdmDB *db = nullptr);
    std::unique_ptr<TBaseRec> clone() const override;

    QString Lastname() const { return GetString(QStringLiteral("Lastname")); }
    void SetLastname(const QString &v) { SetField(QStringLiteral("Lastname"), v); }
    QString Firstname() const { return GetString(QStringLiteral("Firstname")); }
    void SetFirstname(const QString &v) { SetField(QStringLiteral("Firstname"), v); }
    QString Title() const { return GetString(QStringLiteral("Title")); }
    void SetTitle(const QString &v) { SetField(QStringLiteral("Title"), v); }
    QString Telephone() const { return GetString(QStringLiteral("Telephone")); }
    QString WorkTel() const { return GetString(QStringLiteral("WorkTel")); }
    QString Mobile() const { return GetString(QStringLiteral("Mobile")); }
    QString Email() const { return GetString(QStringLiteral("Email")); }

    // The clinic the person belongs to. Patient codes are numbered per clinic (NextPatientCode in
    // personops).
    qint64 Clinic_ID() const { return GetLargeInt(QStringLiteral("Clinic_ID")); }
    void SetClinic_ID(qint64 v) { SetField(QStringLiteral("Clinic_ID"), v); }
    bool IsPatient() const { return GetBool(QStringLiteral("IsPatient")); }
    void SetIsPatient(bool v) { SetField(QStringLiteral("IsPatient"), v); }
    bool IsContact() const { return GetBool(QStringLiteral("IsContact")); }
    void SetIsContact(bool v) { SetField(QStringLiteral("IsContact"), v); }
    qint64 PatStatus_ID() const { return GetLargeInt(QStringLiteral("PatStatus_ID")); }
    void SetPatStatus_ID(qint64 v) { SetField(QStringLiteral("PatStatus_ID"), v); }
    // Refers to a Staff row, as ReferencedTable maps "Practitioner_ID" to Staff.
    qint64 Practitioner_ID() const { return GetLargeInt(QStringLiteral("Practitioner_ID")); }
    void SetPractitioner_ID(qint64 v) { SetField(QStringLiteral("Practitioner_ID"), v); }
    // The patient code; 0 while the person has none (the column is NULL).
    int Code() const { return GetInteger(QStringLiteral("Code")); }
    void SetCode(int v) { SetField(QStringLiteral("Code"), v); }
    QDate DOB() const { return GetDate(QStringLiteral("DOB")); }
    Currency AccBalance() const { return GetMoney(QStringLiteral("AccBalance")); }
    // The Currency value is wrapped in a QVariant for SetField. SetAccountBalance in personops
    // writes the column directly instead.
    void SetAccBalance(const Currency &v) { SetField(QStringLiteral("AccBalance"), QVariant::fromValue(v)); }
    // Per rows are flagged rather than removed. DeleteRecord refuses Per, and SetDeleted sets this
    // column.
    bool Deleted() const { return GetBool(QStringLiteral("Deleted")); }
    void SetDeleted(bool v) { SetField(QStringLiteral("Deleted"), v); }
};
