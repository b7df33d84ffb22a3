/*
 * Deletes rows while keeping the columns that refer to them consistent. A Deleter gathers the
 * references to a table from two places: the fixed schema, built once, and the custom-form tables
 * found in the database, loaded once per operation. For each reference it clears or deletes the
 * referring rows, recursing into referring rows that are themselves referred to, and only then
 * deletes the row itself. Each change is recorded as it happens. The public functions announce
 * those changes only after their transaction commits. ReferencedTable decides, from a column's
 * name alone, which table the column points to.
 */
#include "records/deleteops.h"

#include "base/exceptions.h"
#include "data/dbtransaction.h"
#include "data/dmdb.h"
#include "data/schema.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "records/tablechange.h"

#include <QVector>

namespace {

// A column of some table that refers to rows of another.
struct Reference {
    QString table; // as the database names it (custom-form tables by their own names)
    int number;    // table number; 25/26 for every custom form's data/design table
    QString column;
};

enum class Action { Clear, Delete };

// Rows that belong to the deleted row and go with it. Every other reference is cleared.
bool deletedWithTarget(int target, int referring, const QString &column)
{
    // Column names are matched case-insensitively, so "sess_id" counts as "Sess_ID".
    auto is = [&](const char *c) { return column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0; };
    // Only Cas and Session also test the column. Any other target matches on the referring table
    // alone. For example, an image with Sess_ID pointing at a deleted session is deleted, but an
    // appointment pointing at it is cleared. Custom-form data rows arrive here as tnForm; design
    // rows arrive as tnFormDesign and are therefore cleared.
    switch (target) {
    case tnCas:
        return is("Case_ID") && (referring == tnSession || referring == tnImg || referring == tnVisNote
                                 || referring == tnForm);
    case tnSession: return is("Sess_ID") && (referring == tnImg || referring == tnVisNote || referring == tnForm);
    case tnFlagType: return referring == tnFlag;
    case tnFormList: return referring == tnFormListValue;
    case tnInv: return referring == tnInvLine || referring == tnInvPay;
    case tnPay: return referring == tnInvPay;
    case tnRefund: return referring == tnInvPay;
    case tnPO: return referring == tnPOLine;
    case tnItem: return referring == tnStock;
    case tnReport: return referring == tnAccess;
    case tnFeeScheme: return referring == tnFeeRule;
    case tnFeeRule: return referring == tnFeeRuleCond;
    case tnDiscount: return referring == tnDiscRule;
    case tnDiscRule: return referring == tnDiscRuleCond;
    default: return false;
    }
}

// The references to a table among the fixed tables, from the schema description.
const QVector<Reference> &fixedReferencesTo(int target)
{
    // Built on first use and shared afterwards, with one list per table number. A column counts
    // when ReferencedTable names a table for it, so "GP_Per_ID" of any fixed table lands in the
    // list for Per. The target must lie in 0..tnTableCount-1, which requireDeletable checks before
    // any Deleter runs.
    static const QVector<QVector<Reference>> all = [] {
        QVector<QVector<Reference>> refs(tnTableCount);
        for (const TableDef *t : fixedTables())
            for (const ColumnDef &c : t->columns) {
                const int to = ReferencedTable(c.name);
                if (to >= 0)
                    refs[to].append({t->name, t->number, c.name});
            }
        return refs;
    }();
    return all[target];
}

// Holds the work of one public operation: the form-table names, read once, and the list of
// changes, in the order they happened. That list is announced after commit.
class Deleter {
public:
    explicit Deleter(TdmDB &db) : m_db(db) {}

    // Referring rows are handled before the row itself, so no reference to the row is left once it
    // is gone. The recursion depth follows the cascade chains, for example Cas, then Session, then
    // image.
    void deleteRow(int number, const QString &table, qint64 id)
    {
        for (const Reference &ref : referencesTo(number)) {
            if (deletedWithTarget(number, ref.number, ref.column))
                deleteReferring(ref, id);
            else
                clearReferring(number, ref, id);
        }
        m_db.ExecSQL(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ID=") + QString::number(id));
        // The row's own ID is recorded here. Cascaded bulk deletes and clears record -1 instead.
        m_changes.append({number, ChangeKind::Deleted, id});
    }

    // When asOne is set, each deletion recorded for the table itself is replaced by a single
    // announcement with ID -1. This includes bulk deletes of the same table. Every other change
    // keeps its own entry. Otherwise each change is announced in recorded order, so the referring
    // tables come before the table itself.
    void announce(bool asOne, int number)
    {
        if (asOne) {
            // Everything but the deletions of the table itself is told as before.
            for (const Change &c : m_changes)
                if (c.number != number || c.kind != ChangeKind::Deleted)
                    AnnounceTableChange(m_db, c.number, c.kind, c.id);
            AnnounceTableChange(m_db, number, ChangeKind::Deleted, -1);
            return;
        }
        for (const Change &c : m_changes)
            AnnounceTableChange(m_db, c.number, c.kind, c.id);
    }

private:
    struct Change {
        int number;
        ChangeKind kind;
        qint64 id;
    };

    // Returns a copy of the fixed list, extended with one entry per form table and reference
    // column. Every data table takes its columns from the tnForm schema, and every design table
    // from tnFormDesign. Each entry carries the real table name with that kind's number.
    QVector<Reference> referencesTo(int number)
    {
        QVector<Reference> refs = fixedReferencesTo(number);
        loadForms();
        for (const TableDef *kind : {schemaTable(tnForm), schemaTable(tnFormDesign)}) {
            const QStringList &tables = kind->number == tnForm ? m_formData : m_formDesign;
            for (const QString &table : tables)
                for (const ColumnDef &c : kind->columns)
                    if (ReferencedTable(c.name) == number)
                        refs.append({table, kind->number, c.name});
        }
        return refs;
    }

    // Reads the form tables on the first call only. A Deleter shared across DeleteRecords
    // therefore lists the database's tables twice in all, not twice per row.
    void loadForms()
    {
        if (m_formsLoaded)
            return;
        m_formData = CustomFormTables(m_db, false);
        m_formDesign = CustomFormTables(m_db, true);
        m_formsLoaded = true;
    }

    void clearReferring(int target, const Reference &ref, qint64 id)
    {
        // The reference is set to 0, along with the update stamp, in the same statement.
        QString set = ref.column + QStringLiteral("=0");
        // A file of a deleted session belongs to the patient from now on, not to the
        // session's case, where it was never filed.
        if (target == tnSession && ref.number == tnFile)
            set += QStringLiteral(",Case_ID=0");
        m_db.ExecSQL(QStringLiteral("UPDATE ") + ref.table + QStringLiteral(" SET ") + set + QLatin1Char(',')
                     + m_db.UpdateStamp() + QStringLiteral(" WHERE ") + ref.column + QLatin1Char('=')
                     + QString::number(id));
        // A change is recorded only if some row was really updated, so tables without matching
        // rows are not announced.
        if (m_db.LastRowsAffected() > 0)
            m_changes.append({ref.number, ChangeKind::Updated, -1});
    }

    void deleteReferring(const Reference &ref, qint64 id)
    {
        const QString where = QStringLiteral(" WHERE ") + ref.column + QLatin1Char('=') + QString::number(id);
        // Custom-form rows are deleted in bulk, because ReferencedTable gives -1 for the form
        // kinds and so nothing refers to them.
        const bool custom = ref.number == tnForm || ref.number == tnFormDesign;
        // If other fixed tables refer to the referring table, a bulk delete would leave their
        // references dangling. So the IDs are read first and each row goes through deleteRow. For
        // example, deleting a case reaches sessions this way, because images refer to sessions.
        if (!custom && !fixedReferencesTo(ref.number).isEmpty()) {
            // Rows that are referred to themselves go one by one, by the same rules.
            QList<qint64> ids;
            {
                // The query is confined to this block, so its result set is released before the
                // recursive deletes run on the same database.
                auto r = m_db.OpenQuery(QStringLiteral("SELECT ID FROM ") + ref.table + where);
                while (r->next())
                    ids << LargeIntValue(r->value(0));
            }
            for (qint64 child : ids)
                if (child > 0)
                    deleteRow(ref.number, ref.table, child);
            return;
        }
        m_db.ExecSQL(QStringLiteral("DELETE FROM ") + ref.table + where);
        if (m_db.LastRowsAffected() > 0)
            m_changes.append({ref.number, ChangeKind::Deleted, -1});
    }

    TdmDB &m_db;
    bool m_formsLoaded = false;
    QStringList m_formData;
    QStringList m_formDesign;
    QVector<Change> m_changes;
};

// Checked before any transaction is opened, so a bad number raises without touching the database.
// Per, Staff and Clinic are refused before the range test, and the message ends with the number
// that was passed.
void requireDeletable(int number)
{
    const char *why = nullptr;
    if (number == tnPer || number == tnStaff || number == tnClinic)
        why = "rows of this table are marked deleted, never removed : ";
    else if (number == tnForm || number == tnFormDesign)
        why = "a custom form's rows are deleted by their table's name : ";
    else if (number < 0 || number >= tnTableCount)
        why = "unknown table number : ";
    if (why)
        throw EAmbrovexError(QStringLiteral("TdmDB"), QStringLiteral("DeleteRecord"),
                             QString::fromLatin1(why) + QString::number(number));
}

} // namespace

int ReferencedTable(const QString &column)
{
    // Only names ending in "_ID" (any case) can be references. A plain "ID" is too short to match.
    if (!column.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive))
        return -1;
    QString base = column.left(column.size() - 3);
    // The text after the last underscore names the table, so a role prefix is dropped. For
    // example, "GP_Per_ID" becomes "GP_Per" and then "Per", while "Case_ID" stays "Case".
    const int role = int(base.lastIndexOf(QLatin1Char('_')));
    if (role >= 0)
        base = base.mid(role + 1);
    // Tables known by another name in reference columns.
    static const QList<QPair<QString, int>> aliases = {{QStringLiteral("Practitioner"), tnStaff},
                                                       {QStringLiteral("Sess"), tnSession},
                                                       {QStringLiteral("Case"), tnCas}};
    for (const auto &alias : aliases)
        if (alias.first.compare(base, Qt::CaseInsensitive) == 0)
            return alias.second;
    const int number = tableNumber(base);
    // The form kinds are excluded, so no column is ever taken to refer to a custom-form kind.
    return number == tnForm || number == tnFormDesign ? -1 : number;
}

void DeleteRecord(TdmDB &db, int tableNumber, qint64 id)
{
    // The table is checked first, so an unusable table number raises even when the ID is 0 or
    // below.
    requireDeletable(tableNumber);
    if (id <= 0)
        return;
    Deleter deleter(db);
    TDbTransaction t(db);
    // If anything raises before commit, the announcement below is never reached.
    deleter.deleteRow(tableNumber, tableName(tableNumber), id);
    t.commit();
    // Announced after commit, so listeners that reread see the committed rows.
    deleter.announce(false, tableNumber);
}

void DeleteRecords(TdmDB &db, int tableNumber, const QList<qint64> &ids)
{
    requireDeletable(tableNumber);
    // One Deleter serves all IDs, so the form-table names are read once and every change joins one
    // list.
    Deleter deleter(db);
    TDbTransaction t(db);
    bool any = false;
    // IDs of 0 or below are skipped. A repeated ID deletes nothing the second time but is still
    // recorded, and the single announcement covers it.
    for (qint64 id : ids)
        if (id > 0) {
            deleter.deleteRow(tableNumber, tableName(tableNumber), id);
            any = true;
        }
    t.commit();
    // If the list is empty or holds no positive ID, the empty transaction is committed and nothing
    // is announced.
    if (any)
        deleter.announce(true, tableNumber);
}

void DeleteFormRow(TdmDB &db, const QString &formTable, qint64 id)
{
    bool known = false;
    // The name must be one of the data tables, compared without case. Design tables and other
    // names are refused, because the name goes straight into the statement.
    for (const QString &t : CustomFormTables(db, false))
        known = known || t.compare(formTable, Qt::CaseInsensitive) == 0;
    if (!known)
        throw EAmbrovexError(QStringLiteral("TdmDB"), QStringLiteral("DeleteFormRow"),
                             QStringLiteral("not a custom form's table : ") + formTable);
    if (id <= 0)
        return;
    // Only the form row itself is deleted, without a transaction or any reference walk, and it is
    // announced under tnForm with its ID.
    db.ExecSQL(QStringLiteral("DELETE FROM ") + formTable + QStringLiteral(" WHERE ID=") + QString::number(id));
    AnnounceTableChange(db, tnForm, ChangeKind::Deleted, id);
}

void DeleteHours(TdmDB &db, qint64 clinicId, qint64 staffId)
{
    // Every row matching both IDs is deleted. The change is announced with -1 even if no row
    // matched.
    db.ExecSQL(QStringLiteral("DELETE FROM Hours WHERE Clinic_ID=") + QString::number(clinicId)
               + QStringLiteral(" AND Staff_ID=") + QString::number(staffId));
    AnnounceTableChange(db, tnHours, ChangeKind::Deleted, -1);
}

QStringList CustomFormTables(TdmDB &db, bool design)
{
    QStringList tables;
    for (const QString &name : db.TableNames()) {
        if (!name.startsWith(QLatin1String("Form_"), Qt::CaseInsensitive))
            continue;
        // The flag picks a side: design asks for names ending in "_Design", and otherwise only
        // those without it. For example, "Form_Visit" is a data table and "Form_Visit_Design" a
        // design table.
        if (name.endsWith(QLatin1String("_Design"), Qt::CaseInsensitive) == design)
            tables << name;
    }
    return tables;
}
