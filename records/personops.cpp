/*
 * Implements the person operations on Per: names, address lines, the kind of person, patient
 * codes, and flag updates. The process-wide name format is set once and then read by PersonName,
 * including through the source that InstallPersonNames registers on the database. Patient codes
 * are found from the clinic's highest code and the clinic's starting setting. Codes are assigned
 * inside a transaction that first takes an engine lock, so concurrent copies serialise on
 * Postgres. The single-row updates write the column, plus the update stamp where the statement
 * includes it, and then announce the row, so that open editors do not save stale values.
 */
#include "records/personops.h"

#include "base/exceptions.h"
#include "base/messagekinds.h"
#include "base/messagenames.h"
#include "base/prefs.h"
#include "data/dbtransaction.h"
#include "data/dmdb.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "records/per.h"
#include "records/tablechange.h"

#include <atomic>

namespace {

// Atomic because it is process-wide state that PersonName reads with no lock.
std::atomic<int> g_nameFormat{nfDefault};

// Any fixed number will do; it only has to be the same in every copy of the program.
constexpr qint64 kPatientCodeLock = 0x416D6250436F6465LL; // "AmbPCode"

QString idText(qint64 id)
{
    return QString::number(id);
}

// Builds the text for EFriendlyException, naming the table and ID that were asked for.
QString notFound(const QString &table, qint64 id)
{
    return QStringLiteral("The requested record could not be found (") + table + QLatin1Char(':') + idText(id)
           + QStringLiteral(").\rIt may have been deleted by another user or process.|Record Not Found");
}

} // namespace

// ---------------------------------------------------------------- names

void SetCurrentNameFormat(int format)
{
    // An out-of-range format falls back to Default. For example, 7 or -1 is stored as nfDefault.
    g_nameFormat = (format >= 0 && format < kNameFormatCount) ? format : int(nfDefault);
}

int CurrentNameFormat()
{
    return g_nameFormat;
}

// found stays false, with empty parts, both for an ID of 0 or below and for a missing row. Column
// 0 is the ID, so the name parts are read from columns 1 to 3.
PersonNameParts GetPersonNameParts(TdmDB &db, qint64 id)
{
    PersonNameParts parts;
    if (id <= 0)
        return parts;
    auto r = db.OpenQuery(QStringLiteral("SELECT ID, Lastname, Firstname, Title FROM Per WHERE (ID=") + idText(id)
                          + QLatin1Char(')'));
    if (!r->next())
        return parts;
    parts.lastname = r->value(1).toString();
    parts.firstname = r->value(2).toString();
    parts.title = r->value(3).toString();
    parts.found = true;
    return parts;
}

// An ID of 0 or below gives an empty string, while a positive ID with no row gives "<Unknown>".
QString PersonName(TdmDB &db, qint64 id, int format)
{
    if (id <= 0)
        return {};
    const PersonNameParts p = GetPersonNameParts(db, id);
    if (!p.found)
        return QStringLiteral("<Unknown>");
    return FormatName(p.title, p.firstname, p.lastname, format);
}

QString PersonName(TdmDB &db, qint64 id)
{
    return PersonName(db, id, CurrentNameFormat());
}

void InstallPersonNames(TdmDB &db)
{
    // The format is read on each call, not when the source is installed, so later changes to the
    // format take effect.
    db.setPersonNameSource([](TdmDB &d, qint64 id) { return PersonName(d, id); });
}

// Names come in the order the query returns them, not the order of idList. An ID listed twice
// gives one name, and IDs without a row are left out.
QString PersonNames(TdmDB &db, const QString &idList, int format)
{
    const QList<qint64> ids = ParseIDList(idList);
    if (ids.isEmpty())
        return {};
    auto r = db.OpenQuery(QStringLiteral("SELECT ID, Lastname, Firstname, Title FROM Per WHERE ID IN (")
                          + SQLIDList(ids) + QLatin1Char(')'));
    QStringList names;
    while (r->next())
        names << FormatName(r->value(3).toString(), r->value(2).toString(), r->value(1).toString(), format);
    return names.join(QStringLiteral("; "));
}

// ---------------------------------------------------------------- addresses

QStringList AddressLines(TdmDB &db, qint64 id)
{
    auto r = db.OpenQuery(QStringLiteral("SELECT Title, Firstname, Lastname, Company, Address1, Address2, TownCity, "
                                         "County, Postcode, Country FROM Per WHERE (ID=")
                          + idText(id) + QLatin1Char(')'));
    // An unknown person gives a single "<Unknown>" line instead of an empty list.
    if (!r->next())
        return {QStringLiteral("<Unknown>")};
    QStringList lines;
    lines << FormatName(r->value(0).toString(), r->value(1).toString(), r->value(2).toString(), nfFullname);
    // Columns 3 to 9 run from Company to Country. Each is trimmed, and empty ones are skipped. For
    // example, a person with no company or second address line gets the name, Address1, TownCity,
    // County, Postcode and Country.
    for (int i = 3; i <= 9; ++i) {
        const QString part = r->value(i).toString().trimmed();
        if (!part.isEmpty())
            lines << part;
    }
    return lines;
}

QString AddressBlock(TdmDB &db, qint64 id)
{
    QString block;
    for (const QString &line : AddressLines(db, id))
        block += line + QStringLiteral("\r\n");
    return block;
}

// ---------------------------------------------------------------- kind

int PersonKind(TdmDB &db, qint64 id)
{
    // The LEFT JOIN gives one row per staff row of the person, or a single row whose staff columns
    // are NULL when there are none.
    auto r = db.OpenQuery(QStringLiteral("SELECT Per.ID, Per.IsContact, Per.IsPatient, Staff.ID AS StaffID, "
                                         "Staff.IsPractitioner FROM Per LEFT JOIN Staff ON (Per.ID=Staff.Per_ID) "
                                         "WHERE Per.ID=")
                              + idText(id),
                          QStringLiteral("Reading Contact Type"));
    if (!r->next())
        throw EFriendlyException(notFound(QStringLiteral("Per"), id));
    int kind = 0;
    if (r->value(1).toBool())
        kind |= pkContact;
    if (r->value(2).toBool())
        kind |= pkPatient;
    // A person may have more than one staff row (an old one kept deleted): any counts.
    do {
        // A NULL staff ID means no staff row, so only non-NULL rows set pkStaff.
        if (!r->value(3).isNull()) {
            kind |= pkStaff;
            if (r->value(4).toBool())
                kind |= pkPractitioner;
        }
    } while (r->next());
    return kind;
}

// ---------------------------------------------------------------- patient codes

int PatientCodeStart(TdmDB &db, qint64 clinicId)
{
    // The first matching setting, by ID, is used for the clinic, with the name compared in upper
    // case. A value that is not a number, or is below 1, gives 1. For example, " 100 " gives 100,
    // while "abc" or "0" gives 1.
    auto r = db.OpenQuery(QStringLiteral("SELECT Value FROM Setting WHERE (UPPER(Name)='PATCODE_START') AND (Clinic_ID=")
                          + idText(clinicId) + QStringLiteral(") ORDER BY ID"));
    int start = 0;
    if (r->next()) {
        bool ok = false;
        start = r->value(0).toString().trimmed().toInt(&ok);
        if (!ok)
            start = 0;
    }
    return start < 1 ? 1 : start;
}

int NextPatientCode(TdmDB &db, qint64 clinicId)
{
    const int start = PatientCodeStart(db, clinicId);
    int candidate = start;
    {
        auto r = db.OpenQuery(QStringLiteral("SELECT MAX(Code) FROM Per WHERE (Clinic_ID=") + idText(clinicId)
                              + QStringLiteral(") AND (Code IS NOT NULL)"));
        if (r->next() && !r->value(0).isNull())
            candidate = qMax(int(r->value(0).toLongLong()) + 1, start);
    }
    // The freedom check covers every clinic, so a code already taken elsewhere falls through to
    // one past the highest code in all of Per. For example, if 1004 is taken and the overall
    // highest is 2050, the result is 2051.
    if (PatientCodeIsFree(db, candidate, -1))
        return candidate;
    auto r = db.OpenQuery(QStringLiteral("SELECT MAX(Code) FROM Per"));
    // MAX over no codes reads as 0, so the fallback is then the start.
    const qint64 highest = r->next() ? r->value(0).toLongLong() : 0;
    return int(qMax<qint64>(highest + 1, start));
}

bool PatientCodeIsFree(TdmDB &db, int code, qint64 personId)
{
    // The person's own row is excluded, so a person's current code counts as free for that person.
    // With -1 every row is checked.
    return !db.RecordExists(QStringLiteral("SELECT ID FROM Per WHERE (Code=") + QString::number(code)
                            + QStringLiteral(") AND (ID<>") + idText(personId) + QLatin1Char(')'));
}

void LockPatientCodes(TdmDB &db)
{
    // The lock lasts only as long as the transaction, so one must already be open.
    if (!db.InTransaction())
        throw EAmbrovexError(QStringLiteral("TdmDB"), QStringLiteral("LockPatientCodes"),
                             QStringLiteral("no transaction is open"));
    // Only Postgres takes the lock. On any other engine this returns without locking.
    if (db.engineKind() != SqlEngineKind::Postgres)
        return;
    // Held to the end of the transaction. Under READ COMMITTED every statement after
    // it sees what the previous holder committed.
    db.engine()->query(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kPatientCodeLock));
}

int AssignPatientCode(TdmDB &db, TPer &person)
{
    // The lock is taken before the next code is read, and it is held through Save until commit. On
    // Postgres, two copies therefore cannot read the same highest code and both save it.
    TDbTransaction t(db);
    LockPatientCodes(db);
    const int code = NextPatientCode(db, person.Clinic_ID());
    person.SetCode(code);
    person.Save();
    t.commit();
    return code;
}

// ---------------------------------------------------------------- flags

void SetDeleted(TdmDB &db, const QString &table, bool deleted, qint64 id)
{
    // The table name goes into the statement: only the tables with the flag are accepted.
    static const QStringList allowed = {QStringLiteral("Per"), QStringLiteral("Staff"), QStringLiteral("Clinic"),
                                        QStringLiteral("Item")};
    // The table name is compared without case, and its index is kept so that the allowed spelling,
    // not the caller's, goes into the statement.
    int known = -1;
    for (int i = 0; i < allowed.size(); ++i)
        if (allowed[i].compare(table, Qt::CaseInsensitive) == 0)
            known = i;
    if (known < 0)
        throw EAmbrovexError(QStringLiteral("TdmDB"), QStringLiteral("SetDeleted"),
                             QStringLiteral("table has no Deleted flag : ") + table);
    // An unknown table raises even for an ID of 0 or below. A valid table with such an ID does
    // nothing.
    if (id <= 0)
        return;
    const QString name = allowed[known];
    db.ExecSQL(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET Deleted=") + SQLBool(deleted)
               + QLatin1Char(',') + db.UpdateStamp() + QStringLiteral(" WHERE ID=") + idText(id));
    AnnounceTableChange(db, tableNumber(name), ChangeKind::Updated, id);
}

void MakePatient(TdmDB &db, qint64 id)
{
    // The flag is set whatever its current value, with no transaction.
    db.ExecSQL(QStringLiteral("UPDATE Per SET IsPatient=TRUE, ") + db.UpdateStamp() + QStringLiteral(" WHERE ID=")
               + idText(id));
    // An open editor of the person must hear of it, or its next save writes the old flag back.
    AnnounceTableChange(db, tnPer, ChangeKind::Updated, id);
}

void SetPatientStatus(TdmDB &db, const QList<qint64> &ids, qint64 statusId)
{
    // Returns before building the statement, so an empty list never produces "IN ()".
    if (ids.isEmpty())
        return;
    db.ExecSQL(QStringLiteral("UPDATE Per SET PatStatus_ID=") + idText(statusId) + QLatin1Char(',') + db.UpdateStamp()
               + QStringLiteral(" WHERE ID IN (") + SQLIDList(ids) + QStringLiteral(")"));
    // Each person is announced on its own, so each open editor of one of them hears of the change.
    for (qint64 id : ids)
        AnnounceTableChange(db, tnPer, ChangeKind::Updated, id);
}

void SetAccountBalance(TdmDB &db, qint64 personId, const Currency &balance)
{
    // The balance is written directly, without the update stamp, and the person is announced.
    db.ExecSQL(QStringLiteral("UPDATE Per SET AccBalance=") + SQLCurr(balance) + QStringLiteral(" WHERE ID=")
               + idText(personId));
    AnnounceTableChange(db, tnPer, ChangeKind::Updated, personId);
}

qint64 UsualPractitioner(TdmDB &db, qint64 personId)
{
    auto r = db.OpenQuery(QStringLiteral("SELECT Practitioner_ID FROM Per WHERE ID =") + idText(personId));
    // Returns 0 when the person has no row.
    return r->next() ? LargeIntValue(r->value(0)) : 0;
}

bool CheckConsent(TdmDB &db, qint64 personId, const ConsentQuestion &ask)
{
    TPrefs *prefs = db.prefs();
    // When the warning is hidden, the check passes without reading the database.
    if (prefs && prefs->IsHidden(MessageNames::PatientConsentWarning))
        return true;
    bool consent = true;
    {
        auto r = db.OpenQuery(QStringLiteral("SELECT Consent FROM Per WHERE (ID=") + idText(personId)
                                  + QLatin1Char(')'),
                              QStringLiteral("Checking Patient Consent"));
        // A missing person passes the check. The query is confined to this block, so it is closed
        // before the update below.
        if (!r->next())
            return true;
        consent = r->value(0).toBool();
    }
    if (consent)
        return true;
    bool dontAsk = false;
    const int answer = ask(QStringLiteral("According to this patient's record, they have not yet\rgiven consent to be "
                                          "treated.\r\rDo you want to update their consent flag?"),
                           QStringLiteral("Patient Consent Warning"), dontAsk);
    // "Don't ask again" is stored only when preferences exist. Without them, the question is asked
    // every time.
    if (dontAsk && prefs)
        prefs->SetHidden(MessageNames::PatientConsentWarning, true);
    // Yes records the consent and goes on. No goes on without recording it. Any other answer, such
    // as cancel, returns false.
    if (answer == mrYes) {
        db.ExecSQL(QStringLiteral("UPDATE Per SET Consent=TRUE,") + db.UpdateStamp() + QStringLiteral(" WHERE ID=")
                   + idText(personId));
        AnnounceTableChange(db, tnPer, ChangeKind::Updated, personId);
        return true;
    }
    return answer == mrNo;
}
