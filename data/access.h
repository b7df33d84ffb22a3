#pragma once
#include "data/memtable.h"

#include <QString>
#include <QtGlobal>

class TdmDB;

// How much of the program a staff member may use, from their Access rows.
enum class AccessLevel : int { Supervisor = 0, Full = 1, ReadOnly = 2, NoAccess = 3, Custom = 4 };

// The answer for one resource.
enum class AccessRight : int { None = 0, ReadOnly = 1, Full = 2 };

// Resource numbers of Access rows: a base plus the view type, editor type, category
// number or feature number; report rows carry the report's ID in Report_ID.
namespace AccessResource {
inline constexpr int Supervisor = 1; // the level rows
inline constexpr int FullAccess = 2;
inline constexpr int ReadOnlyAccess = 3;
inline constexpr int ViewBase = 100;
inline constexpr int EditorBase = 200;
inline constexpr int CategoryBase = 300;
inline constexpr int FeatureBase = 400;
inline constexpr int Report = 500;
} // namespace AccessResource

// The five features guarded on their own (FeatureRight numbers).
enum AccessFeature : int {
    afGlobalSettings = 0,
    afClinicSettings = 1,
    afQuickInvoice = 2,
    afClinicalHistory = 3,
    afSendSMS = 4,
    afFeatureCount
};
// "Global Settings", "Clinic Settings", "Quick Invoice", "Clinical History", "Send SMS".
QString AccessFeatureName(int feature);

// The rights of one staff member, read once (at logon for the logged-on user).
class TAccess {
public:
    // db: the database to read from; none means the program's database module.
    explicit TAccess(TdmDB *db = nullptr);

    // Reads the staff member's Access rows and decides the level from them.
    void LoadRights(qint64 staffID);
    // Takes rows already read (columns Resource, Report_ID and ReadOnly at least), in
    // the order they were stored.
    void AssignRows(qint64 staffID, TMemTable rows);
    // Forgets the rows: no access, as after log-off.
    void Clear();

    qint64 StaffID() const { return m_staffID; }
    AccessLevel Level() const { return m_level; }
    bool IsSupervisor() const { return m_level == AccessLevel::Supervisor; }

    AccessRight ResourceRight(int resource) const;
    AccessRight ViewRight(int viewType) const { return ResourceRight(AccessResource::ViewBase + viewType); }
    AccessRight EditorRight(int editorType) const { return ResourceRight(AccessResource::EditorBase + editorType); }
    AccessRight CategoryRight(int category) const { return ResourceRight(AccessResource::CategoryBase + category); }
    AccessRight FeatureRight(int feature) const { return ResourceRight(AccessResource::FeatureBase + feature); }
    AccessRight ReportRight(qint64 reportID) const;

    // Raises the friendly error "You need to be logged on as a supervisor.|" + caption
    // unless the level is supervisor.
    void RequireSupervisor(const QString &caption) const;

    // The rows as read, ordered by ID (the rights page reuses them in this order).
    const TMemTable &rows() const { return m_rows; }

private:
    AccessRight rowRight(int row) const;

    TdmDB *m_db;
    qint64 m_staffID = -1;
    AccessLevel m_level = AccessLevel::NoAccess;
    TMemTable m_rows;
};
