/*
 * Hashes and checks staff passwords with libsodium's crypto_pwhash string functions, and defines
 * the staff record whose Password column is secret. SetPassword stores a hash, or NULL for an
 * empty password; CheckPassword and HasPassword read the stored text back. libsodium is
 * initialised on the first hash or check.
 */
#include "records/staff.h"

#include "base/exceptions.h"
#include "data/tablenumbers.h"
#include "records/recfields.h"

#include <sodium.h>

namespace {

void initSodium()
{
    // sodium_init is idempotent and thread-safe; it only fails when the system
    // cannot give it random numbers, in which case hashing would fail as well.
    static const int rc = sodium_init();
    if (rc < 0)
        throw EAmbrovexError(QStringLiteral("TStaff"), QStringLiteral("Password"),
                             QStringLiteral("the cryptography library could not be initialised"));
}

const QString kPassword = QStringLiteral("Password");

} // namespace

QString HashPassword(const QString &plain)
{
    // An empty password is not hashed, which lets SetPassword store NULL for it.
    if (plain.isEmpty())
        return {};
    initSodium();
    const QByteArray utf8 = plain.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw EAmbrovexError(QStringLiteral("TStaff"), QStringLiteral("SetPassword"),
                             QStringLiteral("not enough memory to hash the password"));
    // The hash string is plain ASCII, so reading it as Latin-1 keeps it exact.
    return QString::fromLatin1(hash);
}

bool VerifyPassword(const QString &stored, const QString &plain)
{
    // Empty stored and empty typed gives true; empty stored and "x" gives false; a stored hash
    // with empty typed gives false without hashing.
    if (stored.isEmpty())
        return plain.isEmpty();
    if (plain.isEmpty())
        return false;
    initSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = plain.toUtf8();
    // A stored value that is not a hash of ours (too long for the buffer) never matches.
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    // The stored string carries its own salt and limits, so hashes made with other limits still
    // verify.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size()))
           == 0;
}

TStaff::TStaff(TdmDB *db)
    : TBaseRec(QStringLiteral("TStaff"), tnStaff, schemaFieldDefs(QStringLiteral("Staff"), {kPassword}), db)
{
}

std::unique_ptr<TBaseRec> TStaff::clone() const
{
    auto copy = std::make_unique<TStaff>(database());
    copy->ReadFrom(*this);
    return copy;
}

void TStaff::SetPassword(const QString &plain)
{
    const QString stored = HashPassword(plain);
    SetField(kPassword, stored.isEmpty() ? QVariant() : QVariant(stored));
}

bool TStaff::CheckPassword(const QString &plain) const
{
    return VerifyPassword(GetString(kPassword), plain);
}

bool TStaff::HasPassword() const
{
    return !GetString(kPassword).isEmpty();
}
