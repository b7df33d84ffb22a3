/*
 * Works out what a staff member may use from their Access rows. The rows are read in ID order, and
 * the level rows decide a level. Each right is then answered by that level alone or, only for the
 * custom level, by the matching row. Until AssignRows runs, through LoadRights or directly, and
 * again after Clear, the level is NoAccess: every right is None and RequireSupervisor raises.
 */
#include "data/access.h"

#include "data/dmdb.h"
#include "data/sqlhelpers.h"
#include "shell/exceptions.h"
#include "shell/globals.h"

QString AccessFeatureName(int feature)
{
    static const char *const names[] = {"Global Settings", "Clinic Settings", "Quick Invoice", "Clinical History",
                                        "Send SMS"};
    // Numbers out of range give an empty string. For example, -1 or afFeatureCount (5) both return
    // "".
    return feature >= 0 && feature < afFeatureCount ? QString::fromLatin1(names[feature]) : QString();
}

TAccess::TAccess(TdmDB *db)
    : m_db(db)
{
}

void TAccess::LoadRights(qint64 staffID)
{
    // A TAccess made without a database falls back to the program's global database module. If
    // neither exists, it raises.
    TdmDB *db = m_db ? m_db : Globals::dmDB;
    if (!db)
        throw EAmbrovexError(QStringLiteral("TAccess"), QStringLiteral("LoadRights"),
                             QStringLiteral("no database module"));
    // Ordered, because the first matching row decides and the rights page rewrites the
    // rows in the order they were read.
    const QString sql = QStringLiteral("SELECT * FROM Access WHERE (Staff_ID=%1) ORDER BY ID").arg(SQLInt(staffID));
    std::unique_ptr<TMemTable> rows = db->QueryToMemTable(sql, QStringLiteral("Reading Access Rights"));
    // When the query hands back no table, an empty one is assigned, which gives NoAccess.
    AssignRows(staffID, rows ? std::move(*rows) : TMemTable());
}

void TAccess::AssignRows(qint64 staffID, TMemTable rows)
{
    m_staffID = staffID;
    m_rows = std::move(rows);
    // Having no rows at all means no access, not the custom level.
    if (m_rows.isEmpty()) {
        m_level = AccessLevel::NoAccess;
        return;
    }
    // The broadest level row wins, whatever else is stored.
    if (m_rows.locate(QStringLiteral("Resource"), qint64(AccessResource::Supervisor)) >= 0)
        m_level = AccessLevel::Supervisor;
    else if (m_rows.locate(QStringLiteral("Resource"), qint64(AccessResource::FullAccess)) >= 0)
        m_level = AccessLevel::Full;
    else if (m_rows.locate(QStringLiteral("Resource"), qint64(AccessResource::ReadOnlyAccess)) >= 0)
        m_level = AccessLevel::ReadOnly;
    else
        m_level = AccessLevel::Custom;
}

void TAccess::Clear()
{
    m_staffID = -1;
    m_level = AccessLevel::NoAccess;
    m_rows = TMemTable();
}

AccessRight TAccess::rowRight(int row) const
{
    if (row < 0)
        return AccessRight::None;
    // A row grants Full unless its ReadOnly column is true. A negative row number, meaning none
    // was found, gives None.
    return m_rows.value(row, QStringLiteral("ReadOnly")).toBool() ? AccessRight::ReadOnly : AccessRight::Full;
}

AccessRight TAccess::ResourceRight(int resource) const
{
    switch (m_level) {
    case AccessLevel::Supervisor:
    case AccessLevel::Full:
        return AccessRight::Full;
    case AccessLevel::ReadOnly:
        return AccessRight::ReadOnly;
    case AccessLevel::NoAccess:
        return AccessRight::None;
    // Only the custom level looks at the rows. For example, ViewRight(3) looks up Resource 103,
    // and having no such row gives None.
    case AccessLevel::Custom:
        break;
    }
    return rowRight(m_rows.locate(QStringLiteral("Resource"), qint64(resource)));
}

AccessRight TAccess::ReportRight(qint64 reportID) const
{
    // Outside the custom level, every report shares the single Report resource (500), so the
    // level's right applies to all reports alike.
    if (m_level != AccessLevel::Custom)
        return ResourceRight(AccessResource::Report);
    // Only report rows count: every other row carries Report_ID 0 too.
    const int resource = m_rows.fieldIndex(QStringLiteral("Resource"));
    const int report = m_rows.fieldIndex(QStringLiteral("Report_ID"));
    // Rows are scanned in ID order, so the first row for this report decides. A report with no row
    // gets None.
    for (int r = 0; r < m_rows.rowCount(); ++r) {
        if (m_rows.value(r, resource).toInt() == AccessResource::Report
            && m_rows.value(r, report).toLongLong() == reportID)
            return rowRight(r);
    }
    return AccessRight::None;
}

void TAccess::RequireSupervisor(const QString &caption) const
{
    if (m_level != AccessLevel::Supervisor)
        throw EFriendlyException(QStringLiteral("You need to be logged on as a supervisor.|") + caption);
}
