/*
 * Reads a staff member's Access rows into a TAccess, which decides one level from them and answers
 * rights, and writes a new set of grants back as Access rows. LoadRights queries the rows in ID
 * order and hands them to AssignRows, which sets the level; the right queries answer from the
 * level alone unless it is custom, when they search the rows. WriteAccessRows reads the stored
 * rows again through a TAccess, matches grants to rows, saves each grant through a generic record
 * on the Access table and deletes the rows left over.
 */
#include "session/access.h"

#include "base/exceptions.h"
#include "data/baserec.h"
#include "data/dmdb.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "records/recfields.h"
#include "records/tablechange.h"

#include <QStringList>

QString AccessFeatureName(int feature)
{
    static const char *const names[] = {"Global Settings", "Clinic Settings", "Quick Invoice", "Clinical History",
                                        "Send SMS"};
    // The names are indexed by feature number and follow the AccessFeature order: 4 gives "Send
    // SMS", while afFeatureCount or a negative number gives an empty string.
    return feature >= 0 && feature < afFeatureCount ? QString::fromLatin1(names[feature]) : QString();
}

TAccess::TAccess(TdmDB *db)
    : m_db(db)
{
}

void TAccess::LoadRights(qint64 staffID)
{
    TdmDB *db = m_db;
    if (!db)
        throw EAmbrovexError(QStringLiteral("TAccess"), QStringLiteral("LoadRights"),
                             QStringLiteral("no database module"));
    // Ordered, because the first matching row decides and the rights page rewrites the
    // rows in the order they were read.
    const QString sql = QStringLiteral("SELECT * FROM Access WHERE (Staff_ID=%1) ORDER BY ID").arg(SQLInt(staffID));
    std::unique_ptr<TMemTable> rows = db->QueryToMemTable(sql, QStringLiteral("Reading Access Rights"));
    // A null result is taken as no rows, which AssignRows turns into NoAccess.
    AssignRows(staffID, rows ? std::move(*rows) : TMemTable());
}

void TAccess::AssignRows(qint64 staffID, TMemTable rows)
{
    m_staffID = staffID;
    m_rows = std::move(rows);
    // Having no rows at all means no access, not custom rights.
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
    // Staff ID -1 marks that no staff member is loaded, as after construction.
    m_staffID = -1;
    m_level = AccessLevel::NoAccess;
    m_rows = TMemTable();
}

AccessRight TAccess::rowRight(int row) const
{
    // A negative row is a failed locate, meaning no row for the resource; otherwise the row's
    // ReadOnly column decides between the two rights.
    if (row < 0)
        return AccessRight::None;
    return m_rows.value(row, QStringLiteral("ReadOnly")).toBool() ? AccessRight::ReadOnly : AccessRight::Full;
}

AccessRight TAccess::ResourceRight(int resource) const
{
    // Every level but Custom answers the same for all resources and ignores any per-resource rows.
    switch (m_level) {
    case AccessLevel::Supervisor:
    case AccessLevel::Full:
        return AccessRight::Full;
    case AccessLevel::ReadOnly:
        return AccessRight::ReadOnly;
    case AccessLevel::NoAccess:
        return AccessRight::None;
    case AccessLevel::Custom:
        break;
    }
    // With a custom row (105, ReadOnly true), ViewRight(5) gives ReadOnly and ViewRight(6) gives
    // None.
    return rowRight(m_rows.locate(QStringLiteral("Resource"), qint64(resource)));
}

AccessRight TAccess::ReportRight(qint64 reportID) const
{
    if (m_level != AccessLevel::Custom)
        return ResourceRight(AccessResource::Report);
    // Only report rows count: every other row carries Report_ID 0 too.
    const int resource = m_rows.fieldIndex(QStringLiteral("Resource"));
    const int report = m_rows.fieldIndex(QStringLiteral("Report_ID"));
    // The first report row with this report ID decides; none means no right.
    for (int r = 0; r < m_rows.rowCount(); ++r) {
        if (m_rows.value(r, resource).toInt() == AccessResource::Report
            && m_rows.value(r, report).toLongLong() == reportID)
            return rowRight(r);
    }
    return AccessRight::None;
}

void TAccess::RequireSupervisor(const QString &caption) const
{
    // Only the supervisor level passes; full access is refused too.
    if (m_level != AccessLevel::Supervisor)
        throw EFriendlyException(QStringLiteral("You need to be logged on as a supervisor.|") + caption);
}

QVector<AccessGrant> AccessLevelGrants(AccessLevel level)
{
    switch (level) {
    // Each of the three levels is stored as one level row; NoAccess writes none, and LoadRights
    // reads no rows back as NoAccess.
    case AccessLevel::Supervisor: return {{AccessResource::Supervisor}};
    case AccessLevel::Full: return {{AccessResource::FullAccess}};
    case AccessLevel::ReadOnly: return {{AccessResource::ReadOnlyAccess}};
    case AccessLevel::NoAccess:
    case AccessLevel::Custom: break;
    }
    return {};
}

void WriteAccessRows(TdmDB &db, qint64 staffID, const QVector<AccessGrant> &grants)
{
    // Rows must point at a stored staff member, so an unsaved one with no ID is refused.
    if (staffID < 1)
        throw EAmbrovexError(QStringLiteral("TAccess"), QStringLiteral("WriteAccessRows"),
                             QStringLiteral("the staff member is not stored (ID ") + QString::number(staffID)
                                 + QLatin1Char(')'));
    TAccess stored(&db);
    stored.LoadRights(staffID);
    const TMemTable &rows = stored.rows();

    // A stored row that already holds a grant's resource keeps it, so an unchanged
    // set of rights writes nothing whatever order the rows' IDs are in; the other
    // grants take the remaining rows in ID order, then new rows.
    const int resourceColumn = rows.fieldIndex(QStringLiteral("Resource"));
    const int reportColumn = rows.fieldIndex(QStringLiteral("Report_ID"));
    // used marks the stored rows already taken; rowOf maps each grant to its stored row, or -1 for
    // a new row.
    QVector<bool> used(rows.rowCount(), false);
    QVector<int> rowOf(grants.size(), -1);
    // The first pass matches resource and report but not readOnly, so changing a right's read-only
    // flag rewrites the same row.
    for (int g = 0; g < grants.size(); ++g) {
        for (int r = 0; r < rows.rowCount(); ++r) {
            if (!used[r] && rows.value(r, resourceColumn).toInt() == grants[g].resource
                && rows.value(r, reportColumn).toLongLong() == grants[g].reportID) {
                rowOf[g] = r;
                used[r] = true;
                break;
            }
        }
    }
    // Stored rows 7 (resource 105) and 9 (201) with grants 201 and 302: the first pass gives 201
    // row 9, the second gives 302 row 7, and nothing is deleted.
    int next = 0;
    for (int g = 0; g < grants.size(); ++g) {
        if (rowOf[g] >= 0)
            continue;
        // next only moves forward, so each leftover row is handed out at most once, in ID order.
        while (next < rows.rowCount() && used[next])
            ++next;
        if (next < rows.rowCount()) {
            rowOf[g] = next;
            used[next] = true;
        }
    }

    TBaseRec rec(QStringLiteral("TAccess"), tnAccess, schemaFieldDefs(QStringLiteral("Access")), &db);
    for (int g = 0; g < grants.size(); ++g) {
        // A reused grant starts from the stored row's values, including its ID; a grant with no
        // row left starts from a cleared record.
        if (rowOf[g] >= 0)
            rec.ReadFromDataSet(rows, rowOf[g]);
        else
            rec.Clear();
        // All four fields are set on both paths, so a reused row takes the grant's values in full.
        rec.SetField(QStringLiteral("Staff_ID"), staffID);
        rec.SetField(QStringLiteral("Resource"), grants[g].resource);
        rec.SetField(QStringLiteral("ReadOnly"), grants[g].readOnly);
        rec.SetField(QStringLiteral("Report_ID"), grants[g].reportID);
        rec.Save();
    }

    const int idColumn = rows.fieldIndex(QStringLiteral("ID"));
    QStringList ids;
    // Rows no grant took are collected by ID for deletion.
    for (int r = 0; r < rows.rowCount(); ++r)
        if (!used[r])
            ids << SQLInt(rows.value(r, idColumn).toLongLong());
    if (ids.isEmpty())
        return;
    db.ExecSQL(QStringLiteral("DELETE FROM Access WHERE ID IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')'));
    // ID -1 announces that several rows changed.
    AnnounceTableChange(db, tnAccess, ChangeKind::Deleted, -1);
}
