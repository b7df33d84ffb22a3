#pragma once
#include "data/baserec.h"

// A user of the program and, when IsPractitioner, a column of the diary. The
// personal details live in the Per row named by Per_ID.
//
// Password holds an Argon2id hash (libsodium's string form, salt and parameters
// included), or nothing for "no password". The plain password is never stored,
// and the hash is a secret field: it is bound as a parameter and never logged.
class TStaff : public TBaseRec {
public:
    explicit TStaff(TdmDB *db = nullptr);
    std::unique_ptr<TBaseRec> clone() const override;

    QString KnownAs() const { return GetString(QStringLiteral("KnownAs")); }
    void SetKnownAs(const QString &v) { SetField(QStringLiteral("KnownAs"), v); }
    QString Username() const { return GetString(QStringLiteral("Username")); }
    void SetUsername(const QString &v) { SetField(QStringLiteral("Username"), v); }
    QString JobTitle() const { return GetString(QStringLiteral("JobTitle")); }
    void SetJobTitle(const QString &v) { SetField(QStringLiteral("JobTitle"), v); }
    bool IsPractitioner() const { return GetBool(QStringLiteral("IsPractitioner")); }
    void SetIsPractitioner(bool v) { SetField(QStringLiteral("IsPractitioner"), v); }
    int PrefAppLength() const { return GetInteger(QStringLiteral("PrefAppLength")); }
    void SetPrefAppLength(int v) { SetField(QStringLiteral("PrefAppLength"), v); }
    qint64 Per_ID() const { return GetLargeInt(QStringLiteral("Per_ID")); }
    void SetPer_ID(qint64 v) { SetField(QStringLiteral("Per_ID"), v); }
    qint64 StaffCat_ID() const { return GetLargeInt(QStringLiteral("StaffCat_ID")); }
    void SetStaffCat_ID(qint64 v) { SetField(QStringLiteral("StaffCat_ID"), v); }
    bool Deleted() const { return GetBool(QStringLiteral("Deleted")); }
    void SetDeleted(bool v) { SetField(QStringLiteral("Deleted"), v); }

    // Stores the hash of a new password; an empty password stores nothing (NULL),
    // which is "no password". Raises EAmbrovexError when hashing fails (out of memory).
    void SetPassword(const QString &plain);
    // Whether the typed password is this staff member's, compared exactly (case
    // matters). With no password stored only the empty text matches.
    bool CheckPassword(const QString &plain) const;
    bool HasPassword() const;
};

// The stored form of a password: an Argon2id hash string, or empty for an empty password.
QString HashPassword(const QString &plain);
// Checks a typed password against a stored form (a hash, or empty/NULL for none).
bool VerifyPassword(const QString &stored, const QString &plain);
