#pragma once
#include "data/baserec.h"

// One named database setting: global (Staff_ID and Clinic_ID 0), of one clinic or
// of one user. The value is always held as text.
class TSetting : public TBaseRec {
public:
    explicit TSetting(TdmDB *db = nullptr);
    std::unique_ptr<TBaseRec> clone() const override;

    QString Name() const { return GetString(QStringLiteral("Name")); }
    void SetName(const QString &v) { SetField(QStringLiteral("Name"), v); }
    QString Value() const { return GetString(QStringLiteral("Value")); }
    void SetValue(const QString &v) { SetField(QStringLiteral("Value"), v); }
    qint64 Staff_ID() const { return GetLargeInt(QStringLiteral("Staff_ID")); }
    void SetStaff_ID(qint64 v) { SetField(QStringLiteral("Staff_ID"), v); }
    qint64 Clinic_ID() const { return GetLargeInt(QStringLiteral("Clinic_ID")); }
    void SetClinic_ID(qint64 v) { SetField(QStringLiteral("Clinic_ID"), v); }
};
