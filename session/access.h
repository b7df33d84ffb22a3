#pragma once
#include "data/memtable.h"

#include <QString>
#include <QVector>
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

// One Access row to be stored: a level row (resources 1 to 3) or one custom right.
struct AccessGrant {
    int resource = 0;
    bool readOnly = false;
    qint64 reportID = 0; // the report of a report right, else 0
    bool operator==(const AccessGrant &o) const
    {
        return resource == o.resource && readOnly == o.readOnly && reportID == o.reportID;
    }
};

// The rows that give a level other than custom: one level row for supervisor, full
// and read-only access, none for no access. Custom rights are the caller's list.
QVector<AccessGrant> AccessLevelGrants(AccessLevel level);

// Replaces a staff member's Access rows by the grants, inside the caller's
// transaction. The rows stored now are read again here, not taken from an earlier
// reading, so a second save in the same session sees the rows of the first one and
// nothing stale is left behind. A stored row with a grant's resource (and report)
// is kept for it, the other grants reuse the remaining rows in ID order, so an
// unchanged set of rights keeps its rows and IDs and writes nothing; further grants
// become new rows, and the rows left over are deleted with one statement and
// announced as one change of the table. Raises EAmbrovexError for a staff member that is not stored (ID < 1).
void WriteAccessRows(TdmDB &db, qint64 staffID, const QVector<AccessGrant> &grants);

// The rights of one staff member, read once (at logon for the logged-on user).
class TAccess {
public:
    // db: the database to read from (may be set later).
    explicit TAccess(TdmDB *db = nullptr);
    void setDatabase(TdmDB *db) { m_db = db; }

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
