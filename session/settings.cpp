/*
 * Keeps settings as rows of the Setting table (name, text value, staff, clinic), read through the
 * database cache with one query per loaded user and written one row at a time through
 * SettingRecord. Load must come before any get or set: it builds the query text used as the cache
 * key, and rows throws while that text is empty. A row is global (staff and clinic 0), belongs to
 * a clinic (staff 0) or belongs to a user. The typed getters and setters convert through the text
 * functions below.
 */
#include "session/settings.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "data/baserec.h"
#include "data/dbcache.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "data/tablenumbers.h"

#include <QLocale>

#include <cmath>

namespace {

// Dates are stored as day counts from this day: it is 0, the next day 1, the day before -1.
const QDate kDayZero(1899, 12, 30);

QString settingName(const char *name)
{
    return QString::fromLatin1(name);
}

EAmbrovexError conversionError(const QString &text, const char *kind)
{
    // The message quotes the text as given, for example "'abc' is not a valid integer value".
    return EAmbrovexError(QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(kind)));
}

// A row of the Setting table, saved through the record base so that the controller
// hears of it like of any other record.
class SettingRecord : public TBaseRec {
public:
    // The fields are listed here rather than taken from a schema.
    explicit SettingRecord(TdmDB *db)
        : TBaseRec(QStringLiteral("TSetting"), tnSetting,
                   {{QStringLiteral("ID"), RecFieldType::LargeInt},
                    {QStringLiteral("Name"), RecFieldType::String},
                    {QStringLiteral("Value"), RecFieldType::String},
                    {QStringLiteral("Staff_ID"), RecFieldType::LargeInt},
                    {QStringLiteral("Clinic_ID"), RecFieldType::LargeInt},
                    {QStringLiteral("CreatedDT"), RecFieldType::DateTime},
                    {QStringLiteral("CR_Staff_ID"), RecFieldType::LargeInt},
                    {QStringLiteral("UpdatedDT"), RecFieldType::DateTime},
                    {QStringLiteral("UP_Staff_ID"), RecFieldType::LargeInt}},
                   db)
    {
    }
};

qint64 idOf(const QVariant &value)
{
    // A null Staff_ID or Clinic_ID counts as 0, so such a row matches as global.
    return value.isNull() ? 0 : value.toLongLong();
}

} // namespace

TSettings::TSettings(TdmDB *db) : m_db(db) {}

TSettings::~TSettings() = default;

TdmDB &TSettings::db() const
{
    // A TSettings made without a database throws on first use instead of dereferencing null.
    if (!m_db)
        throw EAmbrovexError(QStringLiteral("TSettings"), QStringLiteral("db"), QStringLiteral("no database module"));
    return *m_db;
}

void TSettings::Load(qint64 staffID)
{
    TWorkScope work(db().work(), QStringLiteral("Loading User Settings"));
    // Unload first, so a failed Load leaves nothing loaded, and the catch below clears the new
    // state again.
    Unload();
    // Ordered so that "the first row of a name" is the same on every engine.
    m_sql = QStringLiteral("SELECT * FROM Setting WHERE (Staff_ID=0) OR (Staff_ID=%1) ORDER BY ID").arg(staffID);
    m_staffID = staffID;
    try {
        rows();
        // The database module names the note sections in field captions.
        db().setNoteCaptions({GetSessionNotes(1), GetSessionNotes(2), GetSessionNotes(3), GetSessionNotes(4)});
    } catch (...) {
        m_sql.clear();
        m_staffID = -1;
        throw;
    }
}

void TSettings::Unload()
{
    m_sql.clear();
    m_staffID = -1;
}

// The query text is the cache key. FindItem only decides whether the "Reading User Settings"
// progress is shown; both branches return the cache's table.
const TMemTable &TSettings::rows()
{
    if (m_sql.isEmpty())
        throw EAmbrovexError(QStringLiteral("TSettings"), QStringLiteral("rows"), QStringLiteral("settings not loaded"));
    TDBCache *cache = db().cache();
    if (!cache->FindItem(m_sql)) {
        TWorkScope work(db().work(), QStringLiteral("Reading User Settings"));
        return cache->GetMaster(m_sql);
    }
    return cache->GetMaster(m_sql);
}

// Names compare without case. Global needs staff and clinic 0, Clinic needs the clinic ID with
// staff 0, and User needs the staff ID with any clinic. The first match in row order (ID order)
// wins. Example: rows X(staff 0, clinic 3) and X(staff 5, clinic 3) give the first for Clinic 3,
// the second for User 5, and -1 for Global.
int TSettings::find(const TMemTable &table, const QString &name, Scope scope, qint64 id) const
{
    const int nameCol = table.fieldByName(QStringLiteral("Name"));
    const int staffCol = table.fieldByName(QStringLiteral("Staff_ID"));
    const int clinicCol = table.fieldByName(QStringLiteral("Clinic_ID"));
    for (int r = 0; r < table.rowCount(); ++r) {
        if (table.value(r, nameCol).toString().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const qint64 staff = idOf(table.value(r, staffCol));
        const qint64 clinic = idOf(table.value(r, clinicCol));
        switch (scope) {
        case Scope::Global:
            if (staff == 0 && clinic == 0)
                return r;
            break;
        case Scope::Clinic:
            if (clinic == id && staff == 0)
                return r;
            break;
        case Scope::User:
            if (staff == id)
                return r;
            break;
        }
    }
    return -1;
}

QString TSettings::get(const QString &name, Scope scope, qint64 id, const QString &def)
{
    const TMemTable &table = rows();
    const int r = find(table, name, scope, id);
    // No matching row gives def, so a missing setting and the default read the same.
    return r < 0 ? def : table.value(r, QStringLiteral("Value")).toString();
}

void TSettings::set(const QString &name, Scope scope, qint64 id, const QString &value, const QString &caption)
{
    TWorkScope work(db().work(), caption);
    BeginUpdate();
    try {
        qint64 rowID = -1;
        {
            // The cached table reference is held only inside this block, before the record is
            // written and the cache is marked.
            const TMemTable &table = rows();
            const int r = find(table, name, scope, id);
            if (r >= 0)
                rowID = table.value(r, QStringLiteral("ID")).toLongLong();
        }
        SettingRecord setting(m_db);
        // An existing row is loaded by ID and only its Value changes. A new row gets the name,
        // plus the ID in Staff_ID for User or in Clinic_ID for Clinic, and 0 in the other column.
        if (rowID >= 0) {
            setting.Load(rowID);
        } else {
            setting.SetField(QStringLiteral("Name"), name);
            setting.SetField(QStringLiteral("Staff_ID"), scope == Scope::User ? id : 0);
            setting.SetField(QStringLiteral("Clinic_ID"), scope == Scope::Clinic ? id : 0);
        }
        setting.SetField(QStringLiteral("Value"), value);
        setting.Save();
        // Our own write is read back at once, not only after the next idle moment.
        markStale();
    } catch (...) {
        // EndUpdate runs on both paths, so the update depth stays balanced when Save throws.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TSettings::markStale()
{
    // The table name, bounded by spaces, appears in this form in the query text that Load builds.
    db().cache()->MarkDirty(QStringLiteral(" Setting "));
}

void TSettings::BeginUpdate()
{
    // Only the outermost BeginUpdate and EndUpdate mark the cache; nested calls only count. An
    // extra EndUpdate at depth 0 is ignored.
    if (m_updateDepth++ == 0)
        markStale();
}

void TSettings::EndUpdate()
{
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        markStale();
}

QString TSettings::GetGlobal(const QString &name, const QString &def)
{
    return get(name, Scope::Global, 0, def);
}

QString TSettings::GetClinic(const QString &name, qint64 clinicID, const QString &def)
{
    return get(name, Scope::Clinic, clinicID, def);
}

QString TSettings::GetUser(const QString &name, qint64 staffID, const QString &def)
{
    return get(name, Scope::User, staffID, def);
}

void TSettings::SetGlobal(const QString &name, const QString &value)
{
    set(name, Scope::Global, 0, value, QStringLiteral("Saving Global Setting"));
}

void TSettings::SetClinic(const QString &name, qint64 clinicID, const QString &value)
{
    set(name, Scope::Clinic, clinicID, value, QStringLiteral("Saving Clinic Settings"));
}

void TSettings::SetUser(const QString &name, qint64 staffID, const QString &value)
{
    set(name, Scope::User, staffID, value, QStringLiteral("Saving User Setting"));
}

// ---------------------------------------------------------------- value texts

QString TSettings::intToText(qint64 value)
{
    return QString::number(value);
}

QString TSettings::floatToText(double value)
{
    // Fifteen significant digits in 'g' form, always with a dot: 0.1 gives "0.1".
    return QString::number(value, 'g', 15);
}

QString TSettings::boolToText(bool value)
{
    // Written in upper case and read back without regard to case.
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QString TSettings::dateToText(const QDate &value)
{
    return QString::number(kDayZero.daysTo(value));
}

qint64 TSettings::textToInt(const QString &text, qint64 def)
{
    // Blank or whitespace-only text gives def. Anything else that is not a whole number, such as
    // "1.5" or "12abc", throws.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return def;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        throw conversionError(text, "integer");
    return v;
}

double TSettings::textToFloat(const QString &text, double def)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return def;
    // Written elsewhere with a decimal comma: the same number.
    if (!t.contains(QLatin1Char('.')) && t.count(QLatin1Char(',')) == 1)
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The C locale parses the same way on every machine. Infinities and NaN are refused like
    // malformed text.
    if (!ok || !std::isfinite(v))
        throw conversionError(text, "floating point");
    return v;
}

bool TSettings::textToBool(const QString &text, bool def)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return def;
    if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return false;
    throw conversionError(text, "boolean");
}

QDate TSettings::textToDate(const QString &text, const QDate &def)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return def;
    // The "dd-MM-yyyy" form is tried first. Otherwise the text is a day count from kDayZero with
    // any fraction dropped by floor: "2.75" gives day 2 and "-0.5" gives day -1. Any failure is
    // reported as a date error.
    const QDate universal = QDate::fromString(t, QStringLiteral("dd-MM-yyyy"));
    if (universal.isValid())
        return universal;
    double days = 0;
    try {
        days = textToFloat(t, 0);
    } catch (const EAmbrovexError &) {
        throw conversionError(text, "date");
    }
    const QDate d = kDayZero.addDays(qint64(std::floor(days)));
    if (!d.isValid())
        throw conversionError(text, "date");
    return d;
}

// ---------------------------------------------------------------- named settings

QString TSettings::GetDBName()
{
    return GetGlobal(settingName("DBNAME"), QStringLiteral("<No Database Name>"));
}

void TSettings::SetDBName(const QString &value)
{
    SetGlobal(settingName("DBNAME"), value);
}

QString TSettings::GetDBVersion()
{
    // A missing version row is written as "3.00" on this read and returned. logonSteps writes the
    // row first when it is missing, so a logon never takes this path.
    const TMemTable &table = rows();
    const int r = find(table, settingName("DBVERSION"), Scope::Global, 0);
    if (r >= 0)
        return table.value(r, QStringLiteral("Value")).toString();
    const QString first = QStringLiteral("3.00");
    SetGlobal(settingName("DBVERSION"), first);
    return first;
}

void TSettings::SetDBVersion(const QString &value)
{
    SetGlobal(settingName("DBVERSION"), value);
}

QString TSettings::GetSessionNotes(int n)
{
    static const char *const defaults[] = {"Subjective", "Objective", "Assessment", "Plan"};
    // Only sections 1 to 4 exist; defaults[n - 1] supplies the default name.
    if (n < 1 || n > 4)
        throw EAmbrovexError(QStringLiteral("TSettings"), QStringLiteral("GetSessionNotes"),
                             QStringLiteral("no note section %1").arg(n));
    return GetGlobal(QStringLiteral("SESSION_NOTES%1").arg(n), QString::fromLatin1(defaults[n - 1]));
}

void TSettings::SetSessionNotes(int n, const QString &value)
{
    if (n < 1 || n > 4)
        throw EAmbrovexError(QStringLiteral("TSettings"), QStringLiteral("SetSessionNotes"),
                             QStringLiteral("no note section %1").arg(n));
    SetGlobal(QStringLiteral("SESSION_NOTES%1").arg(n), value);
    // All four captions are re-read after the write, as Load does, so the database module shows
    // the new name.
    db().setNoteCaptions({GetSessionNotes(1), GetSessionNotes(2), GetSessionNotes(3), GetSessionNotes(4)});
}

qint64 TSettings::GetDefaultPatStatus()
{
    // The typed getters read with an empty default, so a missing row and a blank value both give
    // the typed default (0 here), while malformed text throws from the conversion.
    return textToInt(GetGlobal(settingName("DEFAULT_PAT_STATUS"), QString()), 0);
}

void TSettings::SetDefaultPatStatus(qint64 value)
{
    SetGlobal(settingName("DEFAULT_PAT_STATUS"), intToText(value));
}

double TSettings::GetDefaultTaxPerc()
{
    return textToFloat(GetGlobal(settingName("DEFAULT_TAX_PERC"), QString()), 0);
}

void TSettings::SetDefaultTaxPerc(double value)
{
    SetGlobal(settingName("DEFAULT_TAX_PERC"), floatToText(value));
}

QString TSettings::GetTaxName()
{
    return GetGlobal(settingName("TAX_NAME"), QStringLiteral("No Tax"));
}

void TSettings::SetTaxName(const QString &value)
{
    SetGlobal(settingName("TAX_NAME"), value);
}

QDate TSettings::GetLastBackup()
{
    return textToDate(GetGlobal(settingName("LAST_BACKUP"), QString()), neverBackedUp());
}

int TSettings::GetBackupReminder()
{
    // Without a stored value the reminder defaults to 2 days.
    return int(textToInt(GetGlobal(settingName("BACKUP_REMINDER"), QString()), 2));
}

void TSettings::SetBackupReminder(int days)
{
    SetGlobal(settingName("BACKUP_REMINDER"), intToText(days));
}

bool TSettings::GetAllowMultipleLogons()
{
    // Off unless the stored text is TRUE in any case; logonSteps reads this to decide whether to
    // look for the user's logons elsewhere.
    return textToBool(GetGlobal(settingName("ALLOW_MULTIPLE_LOGONS"), QString()), false);
}

void TSettings::SetAllowMultipleLogons(bool value)
{
    SetGlobal(settingName("ALLOW_MULTIPLE_LOGONS"), boolToText(value));
}

bool TSettings::GetAllowEditClinicalNotes()
{
    return textToBool(GetGlobal(settingName("ALLOW_EDIT_CLINICAL_NOTES"), QString()), false);
}

void TSettings::SetAllowEditClinicalNotes(bool value)
{
    SetGlobal(settingName("ALLOW_EDIT_CLINICAL_NOTES"), boolToText(value));
}

qint64 TSettings::GetDefaultStaffID(qint64 clinicID)
{
    // The clinic getters find only rows with staff 0 for that clinic, with 0 as the default.
    return textToInt(GetClinic(settingName("DEFAULT_STAFF_ID"), clinicID, QString()), 0);
}

void TSettings::SetDefaultStaffID(qint64 clinicID, qint64 value)
{
    SetClinic(settingName("DEFAULT_STAFF_ID"), clinicID, intToText(value));
}

int TSettings::GetPatCodeStart(qint64 clinicID)
{
    return int(textToInt(GetClinic(settingName("PATCODE_START"), clinicID, QString()), 0));
}

void TSettings::SetPatCodeStart(qint64 clinicID, int value)
{
    SetClinic(settingName("PATCODE_START"), clinicID, intToText(value));
}

int TSettings::GetDefaultInterval(qint64 clinicID)
{
    return int(textToInt(GetClinic(settingName("DEFAULT_INTERVAL"), clinicID, QString()), 0));
}

void TSettings::SetDefaultInterval(qint64 clinicID, int value)
{
    SetClinic(settingName("DEFAULT_INTERVAL"), clinicID, intToText(value));
}

int TSettings::GetInvNumStart(qint64 clinicID)
{
    return int(textToInt(GetClinic(settingName("INVNUM_START"), clinicID, QString()), 0));
}

void TSettings::SetInvNumStart(qint64 clinicID, int value)
{
    SetClinic(settingName("INVNUM_START"), clinicID, intToText(value));
}

int TSettings::GetRefundNumStart(qint64 clinicID)
{
    return int(textToInt(GetClinic(settingName("REFUNDNUM_START"), clinicID, QString()), 0));
}

void TSettings::SetRefundNumStart(qint64 clinicID, int value)
{
    SetClinic(settingName("REFUNDNUM_START"), clinicID, intToText(value));
}

int TSettings::GetPONumStart(qint64 clinicID)
{
    return int(textToInt(GetClinic(settingName("PONUM_START"), clinicID, QString()), 0));
}

int TSettings::GetPayNumStart(qint64 clinicID)
{
    return int(textToInt(GetClinic(settingName("PAYNUM_START"), clinicID, QString()), 0));
}

int TSettings::GetNameFormat(qint64 staffID)
{
    // A user setting is found only for the staff member whose settings Load read.
    return int(textToInt(GetUser(settingName("NAME_FORMAT"), staffID, QString()), 0));
}

void TSettings::SetNameFormat(qint64 staffID, int value)
{
    SetUser(settingName("NAME_FORMAT"), staffID, intToText(value));
}
