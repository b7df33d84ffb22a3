#pragma once
#include <QObject>
#include <QString>

class TdmDB;

// The standard lookup lists: the SQL each is read with, the caption shown while it
// is read, and the filter its drop-downs use.
struct TLookupList {
    const char *sql;
    const char *caption;
    const char *filter;
};

enum class LookupList {
    Staff, Room, ContactCategories, PatientCategories, PatientStatus, StaffCategories, CaseTypes, Outcomes,
    Clinics, Layouts, AppointmentTypes, FlagTypes, PaymentMethods, ItemCategories, AppointmentStatus,
    MaritalStatus, Occupations, Discounts, ReferredBy, FormValueLists, DocumentCategories
};

const TLookupList &lookupList(LookupList which);

// Each hooks the control to its list (TdmDB::HookLookup).
namespace Lookups {
void HookStaffList(TdmDB &db, QObject *control, const QString &filter = {});
// Practitioners only, within the caller's filter when one is given.
void HookPractitionerList(TdmDB &db, QObject *control, const QString &filter = {});
void HookRoomList(TdmDB &db, QObject *control, const QString &filter = {});
// Layouts of one class of record or view.
void HookLayouts(TdmDB &db, QObject *control, const QString &className);
// The lists hooked with their own filter only.
void Hook(TdmDB &db, QObject *control, LookupList which);

// Names through the cached lists; "<Unknown>" for an unknown ID.
QString ClinicName(TdmDB &db, qint64 id);
QString StaffName(TdmDB &db, qint64 id);
QString RoomName(TdmDB &db, qint64 id);
QString AppointmentTypeName(TdmDB &db, qint64 id);
QString DocumentCategoryName(TdmDB &db, qint64 id);
QString PaymentMethodName(TdmDB &db, qint64 id);
QString FlagTypeName(TdmDB &db, qint64 id);
QString AppointmentStatusName(TdmDB &db, qint64 id);
// Fields of cached rows; 0 or false for an ID <= 0 or an unknown ID.
bool AppointmentStatusSendsMessage(TdmDB &db, qint64 id);
qint64 AppointmentStatusFlagType(TdmDB &db, qint64 id);
int AppointmentTypeDuration(TdmDB &db, qint64 id);
qint64 AppointmentTypeItem(TdmDB &db, qint64 id);
} // namespace Lookups
