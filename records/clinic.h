#pragma once
#include "data/baserec.h"

// A site of the practice. Clinics are hidden (Deleted) rather than removed.
class TClinic : public TBaseRec {
public:
    explicit TClinic(TdmDB *db = nullptr);
    std::unique_ptr<TBaseRec> clone() const override;

    QString Name() const { return GetString(QStringLiteral("Name")); }
    void SetName(const QString &v) { SetField(QStringLiteral("Name"), v); }
    // The clinic's address block as the rich-text box stores it.
    QByteArray Address() const { return GetBlob(QStringLiteral("Address")); }
    void SetAddress(const QByteArray &v) { SetField(QStringLiteral("Address"), v); }
    bool Deleted() const { return GetBool(QStringLiteral("Deleted")); }
    void SetDeleted(bool v) { SetField(QStringLiteral("Deleted"), v); }
};
