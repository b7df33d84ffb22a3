#pragma once
#include "data/baserec.h"

// A site of the practice. Clinics are hidden (Deleted) rather than removed.
class TClinic : public TBaseRec {
public:
    explicit TClinic(TdmDB *db = nullptr);
    std::unique_ptr<TBaseRec> clone() const override;

    QString Name() const { return GetString(QStringLiteral("Name")); }
    void SetName(const QString &v) { SetField(QStringLiteral("Name"), v); }
    // The clinic's address block as stored: plain text, or the formatted text older
    // versions kept. Readers take AddressText().
    QByteArray Address() const { return GetBlob(QStringLiteral("Address")); }
    void SetAddress(const QByteArray &v) { SetField(QStringLiteral("Address"), v); }
    // The address as plain lines ended by "\r\n" between them; see ClinicAddressText.
    QString AddressText() const;
    void SetAddressText(const QString &text);
    bool Deleted() const { return GetBool(QStringLiteral("Deleted")); }
    void SetDeleted(bool v) { SetField(QStringLiteral("Deleted"), v); }
};

// The one way an address block becomes text, for every reader (address blocks,
// invoices, letters): plain text is kept, HTML and RTF lose their formatting and keep
// their lines. Lines are joined with "\r\n", trailing spaces and empty lines dropped.
QString ClinicAddressText(const QByteArray &stored);
