/*
 * Keeps the fixed table of cached lookup lists (SQL, reading caption, default filter) indexed by
 * LookupList, and the Lookups helpers built on it. The helpers hook controls to a list through
 * TdmDB::HookLookup, read a name by ID through LookupText, or read single fields of a cached row.
 * Field reads scan the list's cached master table for the row whose ID column matches. The table
 * and the enum must grow together, since each list is found by its enumerator's value.
 */
#include "data/lookuplists.h"

#include "data/dbcache.h"
#include "data/dmdb.h"
#include "data/sqlhelpers.h"

namespace {

// Every Staff column but Password: the list stays cached for the session and is copied
// into every drop-down, and a password hash has no business in either.
const char kStaffSql[] =
    "SELECT DISTINCT Staff.ID, Staff.KnownAs, Staff.Username, Staff.JobTitle, Staff.IsPractitioner, "
    "Staff.PrefAppLength, Staff.Per_ID, Staff.StaffCat_ID, Staff.Deleted, Clinic.ID AS Clinic_ID, "
    "Clinic.Name AS ClinicName FROM Hours INNER JOIN Staff ON (Hours.Staff_ID = Staff.ID) INNER JOIN Clinic ON "
    "(Hours.Clinic_ID = Clinic.ID) WHERE (Staff.Deleted<>TRUE) AND (Clinic.Deleted<>TRUE) "
    "ORDER BY ClinicName, KnownAs NOCASE";

// In the order of LookupList.
const TLookupList kLists[] = {
    {kStaffSql, "Reading Staff List", ""},
    {"SELECT * FROM Room ORDER BY Name NOCASE", "Reading Room List", ""},
    {"SELECT * FROM ContCat ORDER BY Name NOCASE", "Reading Contact Categories", "ID>0"},
    {"SELECT * FROM PatCat ORDER BY Name NOCASE", "Reading Patient Categories", "ID>0"},
    {"SELECT * FROM PatStatus ORDER BY Name NOCASE", "Reading Patient Status List", "ID>0"},
    {"SELECT * FROM StaffCat ORDER BY Name NOCASE", "Reading Staff Categories", "ID>0"},
    {"SELECT * FROM CaseType ORDER BY Name NOCASE", "Reading Case Types", "ID>0"},
    {"SELECT * FROM Outcome ORDER BY Name NOCASE", "Reading Outcome List", "ID>0"},
    {"SELECT * FROM Clinic ORDER BY Name NOCASE", "Reading Clinic List", "(ID>0) AND (Deleted<>TRUE)"},
    {"SELECT * FROM Layout ORDER BY Name NOCASE", "Reading Layouts", ""},
    {"SELECT * FROM AppType ORDER BY Name NOCASE", "Reading Appointment Types", "ID>0"},
    {"SELECT * FROM FlagType ORDER BY Name NOCASE", "Reading Flag Types", "ID>0"},
    {"SELECT * FROM PayMethod ORDER BY Name NOCASE", "Reading Payment Methods", "ID>0"},
    {"SELECT * FROM ItemCat ORDER BY Name NOCASE", "Reading Item Categories", "ID>0"},
    {"SELECT * FROM AppStatus ORDER BY Name NOCASE", "Reading Appointment Status List", "ID>0"},
    {"SELECT * FROM MaritalStatus ORDER BY Name NOCASE", "Reading Marital Status List", "ID>0"},
    {"SELECT * FROM Occupation ORDER BY Name NOCASE", "Reading Occupation List", "ID>0"},
    {"SELECT * FROM Discount ORDER BY Name NOCASE", "Reading Discount List", "ID>0"},
    {"SELECT * FROM ReferredCat ORDER BY Name NOCASE", "Reading Referred By List", "ID>0"},
    {"SELECT * FROM FormList ORDER BY ListName NOCASE", "Reading Form Value List", "ID>0"},
    {"SELECT * FROM DocCat ORDER BY Name NOCASE", "Reading Document Categories", "ID>0"},
};
// lookupList indexes by the enum's value, so each entry must sit at its enumerator's value; this
// checks the count against DocumentCategories plus one.
static_assert(std::size(kLists) == size_t(LookupList::DocumentCategories) + 1);

QString sqlOf(LookupList which)
{
    return QString::fromLatin1(lookupList(which).sql);
}

void hook(TdmDB &db, QObject *control, LookupList which, const QString &filter)
{
    const TLookupList &l = lookupList(which);
    // Passes the caller's filter as given; in this file only Hook applies the table's default
    // filter.
    db.HookLookup(control, QString::fromLatin1(l.sql), QString::fromLatin1(l.caption), filter);
}

// The cached row of an ID, or -1.
int rowOf(TdmDB &db, LookupList which, qint64 id, const TMemTable *&table)
{
    table = nullptr;
    // IDs of 0 or less never match, so no cache read happens and the table stays null.
    if (id <= 0)
        return -1;
    // Points into the cache's own result; nothing here owns or frees it.
    table = &db.cache()->GetMaster(sqlOf(which));
    const int idCol = table->fieldIndex(QStringLiteral("ID"));
    if (idCol < 0)
        return -1;
    // A linear scan in which the first row whose ID matches wins.
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->value(r, idCol).toLongLong() == id)
            return r;
    return -1;
}

QVariant fieldOf(TdmDB &db, LookupList which, qint64 id, const char *field)
{
    const TMemTable *t = nullptr;
    const int r = rowOf(db, which, id, t);
    if (r < 0)
        return {};
    const int c = t->fieldIndex(QString::fromLatin1(field));
    // A missing row or column gives an invalid QVariant, which the callers below turn into false
    // or 0.
    return c < 0 ? QVariant() : t->value(r, c);
}

} // namespace

const TLookupList &lookupList(LookupList which)
{
    // which must index an entry of kLists.
    return kLists[size_t(which)];
}

namespace Lookups {

void HookStaffList(TdmDB &db, QObject *control, const QString &filter)
{
    // TComboHook reads this property only when constructed, so it is set before hook is called.
    control->setProperty("lookupListFields", QStringLiteral("KnownAs;ClinicName"));
    hook(db, control, LookupList::Staff, filter);
}

void HookPractitionerList(TdmDB &db, QObject *control, const QString &filter)
{
    control->setProperty("lookupListFields", QStringLiteral("KnownAs;ClinicName"));
    // A caller's filter is bracketed and joined with AND, e.g. "Clinic_ID=5" gives
    // "(IsPractitioner=TRUE) AND (Clinic_ID=5)".
    hook(db, control, LookupList::Staff,
         filter.isEmpty() ? QStringLiteral("(IsPractitioner=TRUE)")
                          : QStringLiteral("(IsPractitioner=TRUE) AND (") + filter + QLatin1Char(')'));
}

void HookRoomList(TdmDB &db, QObject *control, const QString &filter)
{
    hook(db, control, LookupList::Room, filter);
}

void HookLayouts(TdmDB &db, QObject *control, const QString &className)
{
    // Only layouts whose ClassRef equals the class name are listed.
    hook(db, control, LookupList::Layouts, QStringLiteral("ClassRef=") + SQLStr(className));
}

void Hook(TdmDB &db, QObject *control, LookupList which)
{
    // Applies the list's default filter, e.g. "ID>0" leaves out rows of ID 0 or less.
    hook(db, control, which, QString::fromLatin1(lookupList(which).filter));
}

// Field 1 is the second column of each table as SELECT * returns it.
QString ClinicName(TdmDB &db, qint64 id) { return db.LookupText(sqlOf(LookupList::Clinics), 1, id); }
QString RoomName(TdmDB &db, qint64 id) { return db.LookupText(sqlOf(LookupList::Room), 1, id); }
QString AppointmentTypeName(TdmDB &db, qint64 id) { return db.LookupText(sqlOf(LookupList::AppointmentTypes), 1, id); }
QString DocumentCategoryName(TdmDB &db, qint64 id) { return db.LookupText(sqlOf(LookupList::DocumentCategories), 1, id); }
QString PaymentMethodName(TdmDB &db, qint64 id) { return db.LookupText(sqlOf(LookupList::PaymentMethods), 1, id); }
QString FlagTypeName(TdmDB &db, qint64 id) { return db.LookupText(sqlOf(LookupList::FlagTypes), 1, id); }
QString AppointmentStatusName(TdmDB &db, qint64 id) { return db.LookupText(sqlOf(LookupList::AppointmentStatus), 1, id); }

// Unlike the staff list, this text has no filter and no join, so deleted staff and staff without
// hours can still be named.
QString StaffName(TdmDB &db, qint64 id)
{
    // Field 1 of this text is KnownAs whatever the column order of Staff.
    return db.LookupText(QStringLiteral("SELECT ID, KnownAs FROM Staff ORDER BY KnownAs NOCASE"), 1, id);
}

bool AppointmentStatusSendsMessage(TdmDB &db, qint64 id)
{
    return fieldOf(db, LookupList::AppointmentStatus, id, "SendMessage").toBool();
}

qint64 AppointmentStatusFlagType(TdmDB &db, qint64 id)
{
    return fieldOf(db, LookupList::AppointmentStatus, id, "FlagType_ID").toLongLong();
}

int AppointmentTypeDuration(TdmDB &db, qint64 id)
{
    bool ok = false;
    // A missing or non-numeric Duration gives 0 minutes.
    const int minutes = fieldOf(db, LookupList::AppointmentTypes, id, "Duration").toInt(&ok);
    return ok ? minutes : 0;
}

qint64 AppointmentTypeItem(TdmDB &db, qint64 id)
{
    return fieldOf(db, LookupList::AppointmentTypes, id, "Item_ID").toLongLong();
}

} // namespace Lookups
