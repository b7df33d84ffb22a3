/*
 * Tests DeleteRecord and related deletes. Helpers insert a row into any table the schema
 * describes, filling NOT NULL columns from placeholderRow, and search every table's _ID columns
 * for an ID left behind. The main test seeds a row for each deletable fixed table, plus one
 * referring row per reference column. It then checks that the rows listed in expectRemoved are
 * gone and that the others remain with the reference set to 0 and UpdatedDT stamped.
 * AnnouncementLog captures the change notices sent through setTableChangeSink; further tests cover
 * a case's cascade, rollback on failure, and the guards.
 */
#include "support/dbfixture.h"

#include "data/schema.h"
#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "records/deleteops.h"
#include "records/tablechange.h"

#include <QHash>
#include <QSet>

namespace {

// A row of any described table: the placeholder's values (so NOT NULL columns are
// filled), with an ID and the given columns set.
void insertRow(TdmDB &db, const QString &table, qint64 id, const QHash<QString, QVariant> &values = {})
{
    // schemaTable gives null for a table the schema does not describe; the ASSERT then returns
    // from this helper only.
    const TableDef *def = schemaTable(table);
    ASSERT_NE(def, nullptr) << table.toStdString();
    QVector<QVariant> row = placeholderRow(*def);
    // Numbers under a unique index (PONum, PayNum) must differ from the placeholder's.
    for (const IndexDef &index : def->indexes)
        if (index.unique)
            for (const QString &column : index.columns)
                row[def->columnIndex(column)] = id;
    QStringList names, params;
    QVector<BoundParam> bound;
    for (int i = 0; i < def->columns.size(); ++i) {
        const QString &name = def->columns[i].name;
        QVariant v = row[i];
        // ID always takes the given id. Values passed by the caller then override any column, with
        // names matched regardless of case, so "per_id" would also set Per_ID.
        if (name == QLatin1String("ID"))
            v = id;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                v = it.value();
        names << name;
        params << QLatin1Char(':') + name;
        bound.append({name, v});
    }
    // Every column is named and bound by name, so no column is left to a database default.
    db.engine()->execParams(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), params.join(',')), bound);
}

bool rowExists(TdmDB &db, const QString &table, qint64 id)
{
    return db.RecordExists(QStringLiteral("SELECT ID FROM %1 WHERE ID=%2").arg(table).arg(id));
}

QVariant columnValue(TdmDB &db, const QString &table, const QString &column, qint64 id)
{
    auto r = db.engine()->query(QStringLiteral("SELECT %1 FROM %2 WHERE ID=%3").arg(column, table).arg(id));
    // A missing row gives an invalid QVariant, which toLongLong also reads as 0; callers that
    // expect a cleared 0 first assert that the row exists.
    return r->next() ? r->value(0) : QVariant();
}

// Every table of the database with its described columns: the fixed tables and
// each custom form's tables under the form template.
QVector<QPair<QString, const TableDef *>> allTables(TdmDB &db)
{
    QVector<QPair<QString, const TableDef *>> tables;
    // Custom form tables take their columns from the tnForm template when the flag is false and
    // from the tnFormDesign template when it is true.
    for (const TableDef *t : fixedTables())
        tables.append({t->name, t});
    for (const QString &t : CustomFormTables(db, false))
        tables.append({t, schemaTable(tnForm)});
    for (const QString &t : CustomFormTables(db, true))
        tables.append({t, schemaTable(tnFormDesign)});
    return tables;
}

// Places that still hold an ID in a reference column. IDs are unique over the
// whole database, so any hit is a reference to the removed row.
QStringList danglingReferences(TdmDB &db, qint64 id)
{
    QStringList hits;
    // Only columns ending in _ID are searched, so ID itself and names such as cxParentID are not
    // counted as references.
    for (const auto &t : allTables(db))
        for (const ColumnDef &c : t.second->columns)
            if (c.name.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive)
                && db.RecordExists(QStringLiteral("SELECT ID FROM %1 WHERE %2=%3").arg(t.first, c.name).arg(id)))
                hits << t.first + QLatin1Char('.') + c.name;
    return hits;
}

// The rows that go with a deleted row; every other reference is kept and cleared.
bool expectRemoved(int target, int referring, const QString &column)
{
    // Keyed by the deleted row's table, with referring columns written as "Table.Column". A listed
    // column's rows are deleted along with the row, while any other reference is only cleared:
    // deleting a case removes its Session rows, but a File row's Case_ID is set to 0.
    static const QHash<int, QStringList> removed = {
        {tnCas, {"Session.Case_ID", "Img.Case_ID", "VisNote.Case_ID", "Form.Case_ID"}},
        {tnSession, {"Img.Sess_ID", "VisNote.Sess_ID", "Form.Sess_ID"}},
        {tnFlagType, {"Flag.FlagType_ID"}},
        {tnFormList, {"FormListValue.FormList_ID"}},
        {tnInv, {"InvLine.Inv_ID", "InvPay.Inv_ID"}},
        {tnPay, {"InvPay.Pay_ID"}},
        {tnRefund, {"InvPay.Refund_ID"}},
        {tnPO, {"POLine.PO_ID"}},
        {tnItem, {"Stock.Item_ID"}},
        {tnReport, {"Access.Report_ID"}},
        {tnFeeScheme, {"FeeRule.FeeScheme_ID"}},
        {tnFeeRule, {"FeeRuleCond.FeeRule_ID"}},
        {tnDiscount, {"DiscRule.Discount_ID"}},
        {tnDiscRule, {"DiscRuleCond.DiscRule_ID"}},
    };
    // value() gives an empty list for a target that is not listed, so every reference to such a
    // table is cleared rather than removed.
    return removed.value(target).contains(tableName(referring) + QLatin1Char('.') + column);
}

// One seeded referring row: its table, the number of its table definition (the template's number
// for custom form tables), the referring column and the row's ID.
struct Seeded {
    QString table;
    int number;
    QString column;
    qint64 id;
};

class AnnouncementLog {
public:
    AnnouncementLog()
    {
        // The sink records every announcement for as long as the log exists; the destructor
        // removes it, so later code never appends to a destroyed log.
        setTableChangeSink([this](int table, ChangeKind kind, qint64 id) { items.append({table, int(kind), id}); });
    }
    ~AnnouncementLog() { setTableChangeSink({}); }
    bool has(int table, ChangeKind kind, qint64 id) const
    {
        for (const auto &i : items)
            if (i.table == table && i.kind == int(kind) && i.id == id)
                return true;
        return false;
    }
    struct Item {
        int table;
        int kind;
        qint64 id;
    };
    QVector<Item> items;
};

} // namespace

TEST(ReferenceColumnsTest, EveryReferenceColumnNamesATable)
{
    const struct {
        const char *column;
        int table;
    } cases[] = {{"Per_ID", tnPer},          {"GP_Per_ID", tnPer},         {"Patient_Per_ID", tnPer},
                 {"Supplier_Per_ID", tnPer}, {"Practitioner_ID", tnStaff}, {"From_Staff_ID", tnStaff},
                 {"CR_Staff_ID", tnStaff},   {"Sess_ID", tnSession},       {"Session_ID", tnSession},
                 {"Case_ID", tnCas},         {"FormList_ID", tnFormList},  {"PatStatus_ID", tnPatStatus},
                 {"ID", -1},                 {"cxParentID", -1},           {"Code", -1}};
    // Reference columns resolve to a table even with a prefix, such as GP_Per_ID to tnPer, or
    // under another name, such as Practitioner_ID to tnStaff; ID, cxParentID and Code resolve to
    // -1.
    for (const auto &c : cases)
        EXPECT_EQ(ReferencedTable(QString::fromLatin1(c.column)), c.table) << c.column;

    // Every schema column ending in _ID must resolve to some table, so a new reference column
    // without a mapping fails here.
    for (const TableDef &t : schemaTables())
        for (const ColumnDef &c : t.columns)
            if (c.name.endsWith(QLatin1String("_ID"))) {
                EXPECT_GE(ReferencedTable(c.name), 0) << t.name.toStdString() << "." << c.name.toStdString();
            }
}

class DeleteOpsTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Deletes"));
    }
    // IDs count up from 5001 over the whole test, so each ID names one row across all tables,
    // which danglingReferences relies on.
    qint64 nextId() { return ++m_id; }

private:
    qint64 m_id = 5000;
};

// For every table that can be deleted from: a row, and a row in every column of
// every table that refers to it. After the delete nothing refers to the row; the
// rows that belong to it are gone, the others remain with the reference cleared.
TEST_P(DeleteOpsTest, DeleteRulesLeaveNoReferenceBehind)
{
    for (const TableDef *target : fixedTables()) {
        // Per, Staff and Clinic are skipped because DeleteRecord refuses them, as
        // GuardsAndOtherDeletes shows.
        if (target->number == tnPer || target->number == tnStaff || target->number == tnClinic)
            continue;
        SCOPED_TRACE(target->name.toStdString());
        const qint64 id = nextId();
        insertRow(db(), target->name, id);

        QVector<Seeded> seeded;
        // One referring row per reference column of every table, custom forms included, so a table
        // with two columns pointing at the target gets two rows.
        for (const auto &t : allTables(db()))
            for (const ColumnDef &c : t.second->columns)
                if (ReferencedTable(c.name) == target->number) {
                    const qint64 rowId = nextId();
                    insertRow(db(), t.first, rowId, {{c.name, id}});
                    seeded.append({t.first, t.second->number, c.name, rowId});
                }

        // Created just before the delete, so its items hold only what the delete itself announces.
        AnnouncementLog log;
        DeleteRecord(db(), target->number, id);

        EXPECT_FALSE(rowExists(db(), target->name, id));
        EXPECT_EQ(danglingReferences(db(), id), QStringList());
        EXPECT_TRUE(log.has(target->number, ChangeKind::Deleted, id));
        for (const Seeded &s : seeded) {
            SCOPED_TRACE((s.table + QLatin1Char('.') + s.column).toStdString());
            if (expectRemoved(target->number, s.number, s.column)) {
                EXPECT_FALSE(rowExists(db(), s.table, s.id));
                continue;
            }
            ASSERT_TRUE(rowExists(db(), s.table, s.id));
            // A kept row's reference is cleared to 0, the placeholder ID, and its UpdatedDT set.
            EXPECT_EQ(columnValue(db(), s.table, s.column, s.id).toLongLong(), 0);
            EXPECT_FALSE(columnValue(db(), s.table, QStringLiteral("UpdatedDT"), s.id).isNull()) << "stamped";
            // Clearing references in a table is announced once, as an update of the whole table.
            EXPECT_TRUE(log.has(s.number, ChangeKind::Updated, -1));
        }
        EXPECT_FALSE(db().InTransaction());
    }
}

// A case takes its sessions with it, and each session its attachments, but files stay
// with the patient; appointments lose the session.
TEST_P(DeleteOpsTest, DeletingACaseTakesItsSessionsAlong)
{
    const qint64 patient = 11, caseId = 21, session = 31, other = 32, app = 41;
    insertRow(db(), QStringLiteral("Per"), patient);
    insertRow(db(), QStringLiteral("Cas"), caseId, {{"Per_ID", patient}});
    // The session points at the appointment and the appointment back at the session, so deleting
    // the session must clear App.Session_ID.
    insertRow(db(), QStringLiteral("Session"), session, {{"Per_ID", patient}, {"Case_ID", caseId}, {"App_ID", app}});
    insertRow(db(), QStringLiteral("Session"), other, {{"Per_ID", patient}});
    insertRow(db(), QStringLiteral("App"), app, {{"Per_ID", patient}, {"Session_ID", session}});
    insertRow(db(), QStringLiteral("Img"), 51, {{"Per_ID", patient}, {"Case_ID", caseId}, {"Sess_ID", session}});
    insertRow(db(), QStringLiteral("VisNote"), 52, {{"Per_ID", patient}, {"Case_ID", caseId}, {"Sess_ID", session}});
    insertRow(db(), QStringLiteral("File"), 53, {{"Per_ID", patient}, {"Case_ID", caseId}, {"Sess_ID", session}});
    insertRow(db(), QStringLiteral("File"), 54, {{"Per_ID", patient}, {"Case_ID", caseId}});
    // Img 55 belongs to the other session, which is not part of the case, so it must stay.
    insertRow(db(), QStringLiteral("Img"), 55, {{"Per_ID", patient}, {"Sess_ID", other}});
    insertRow(db(), QStringLiteral("Form_Custom_Fields_Sessions"), 56, {{"Per_ID", patient}, {"Sess_ID", session}});
    insertRow(db(), QStringLiteral("Form_Custom_Fields_Cases"), 57, {{"Per_ID", patient}, {"Case_ID", caseId}});
    insertRow(db(), QStringLiteral("Form_Custom_Fields_Patients"), 58, {{"Per_ID", patient}});

    AnnouncementLog log;
    DeleteRecord(db(), tnCas, caseId);

    for (const auto &gone : {std::pair{"Cas", caseId}, {"Session", session}, {"Img", 51}, {"VisNote", 52},
                             {"Form_Custom_Fields_Sessions", 56}, {"Form_Custom_Fields_Cases", 57}})
        EXPECT_FALSE(rowExists(db(), QString::fromLatin1(gone.first), gone.second)) << gone.first;
    for (const auto &kept : {std::pair{"Per", patient}, {"Session", other}, {"App", app}, {"File", 53}, {"File", 54},
                             {"Img", 55}, {"Form_Custom_Fields_Patients", 58}})
        EXPECT_TRUE(rowExists(db(), QString::fromLatin1(kept.first), kept.second)) << kept.first;
    EXPECT_EQ(columnValue(db(), QStringLiteral("App"), QStringLiteral("Session_ID"), app).toLongLong(), 0);
    for (qint64 file : {53, 54}) {
        EXPECT_EQ(columnValue(db(), QStringLiteral("File"), QStringLiteral("Case_ID"), file).toLongLong(), 0);
        EXPECT_EQ(columnValue(db(), QStringLiteral("File"), QStringLiteral("Sess_ID"), file).toLongLong(), 0);
        EXPECT_EQ(columnValue(db(), QStringLiteral("File"), QStringLiteral("Per_ID"), file).toLongLong(), patient);
    }
    EXPECT_EQ(danglingReferences(db(), caseId), QStringList());
    EXPECT_EQ(danglingReferences(db(), session), QStringList());
    EXPECT_TRUE(log.has(tnCas, ChangeKind::Deleted, caseId));
    EXPECT_TRUE(log.has(tnSession, ChangeKind::Deleted, session));
    // Rows removed from custom form tables are announced under tnForm as one change, with id -1.
    EXPECT_TRUE(log.has(tnForm, ChangeKind::Deleted, -1));
}

TEST_P(DeleteOpsTest, FailureRollsEverythingBack)
{
    insertRow(db(), QStringLiteral("Cas"), 21);
    insertRow(db(), QStringLiteral("Session"), 31, {{"Case_ID", 21}});
    insertRow(db(), QStringLiteral("App"), 41, {{"Session_ID", 31}});
    // A table the delete must write to is gone: the delete fails part-way.
    db().engine()->execScript(QStringLiteral("DROP TABLE VisNote"));
    AnnouncementLog log;
    EXPECT_THROW(DeleteRecord(db(), tnCas, 21), EDatabaseError);
    EXPECT_FALSE(db().InTransaction());
    EXPECT_TRUE(rowExists(db(), QStringLiteral("Cas"), 21));
    EXPECT_TRUE(rowExists(db(), QStringLiteral("Session"), 31));
    // The appointment still points at session 31: any reference already cleared is rolled back as
    // well.
    EXPECT_EQ(columnValue(db(), QStringLiteral("App"), QStringLiteral("Session_ID"), 41).toLongLong(), 31);
    EXPECT_TRUE(log.items.isEmpty()) << "nothing is announced for a delete that did not happen";
}

TEST_P(DeleteOpsTest, GuardsAndOtherDeletes)
{
    EXPECT_THROW(DeleteRecord(db(), tnPer, 5), EAmbrovexError);
    EXPECT_THROW(DeleteRecord(db(), tnStaff, 5), EAmbrovexError);
    EXPECT_THROW(DeleteRecord(db(), tnClinic, 5), EAmbrovexError);
    // tnForm rows cannot go through DeleteRecord; they are deleted through DeleteFormRow, which
    // takes the table's name.
    EXPECT_THROW(DeleteRecord(db(), tnForm, 5), EAmbrovexError);
    EXPECT_THROW(DeleteRecord(db(), 99, 5), EAmbrovexError);

    // ID 0 is the placeholder every INNER JOIN relies on: never deleted.
    AnnouncementLog log;
    // No throw, no deletion and no announcement for ID 0.
    DeleteRecord(db(), tnAppType, 0);
    EXPECT_TRUE(rowExists(db(), QStringLiteral("AppType"), 0));
    EXPECT_TRUE(log.items.isEmpty());

    insertRow(db(), QStringLiteral("Flag"), 61);
    insertRow(db(), QStringLiteral("Flag"), 62);
    insertRow(db(), QStringLiteral("Flag"), 63);
    // The 0 in the list is skipped like any placeholder; the whole call is announced once, with id
    // -1.
    DeleteRecords(db(), tnFlag, {61, 62, 0});
    EXPECT_FALSE(rowExists(db(), QStringLiteral("Flag"), 61));
    EXPECT_FALSE(rowExists(db(), QStringLiteral("Flag"), 62));
    EXPECT_TRUE(rowExists(db(), QStringLiteral("Flag"), 63));
    EXPECT_TRUE(log.has(tnFlag, ChangeKind::Deleted, -1));
    EXPECT_FALSE(log.has(tnFlag, ChangeKind::Deleted, 61)) << "a bulk delete is one change";

    insertRow(db(), QStringLiteral("Form_Custom_Fields_Patients"), 71);
    DeleteFormRow(db(), QStringLiteral("Form_Custom_Fields_Patients"), 71);
    EXPECT_FALSE(rowExists(db(), QStringLiteral("Form_Custom_Fields_Patients"), 71));
    EXPECT_TRUE(log.has(tnForm, ChangeKind::Deleted, 71));
    // DeleteFormRow refuses a table that is not a custom form table.
    EXPECT_THROW(DeleteFormRow(db(), QStringLiteral("Per"), 11), EAmbrovexError);

    insertRow(db(), QStringLiteral("Hours"), 81, {{"Clinic_ID", 7}, {"Staff_ID", 8}});
    insertRow(db(), QStringLiteral("Hours"), 82, {{"Clinic_ID", 7}, {"Staff_ID", 8}});
    insertRow(db(), QStringLiteral("Hours"), 83, {{"Clinic_ID", 7}, {"Staff_ID", 9}});
    // Removes only the Hours rows that match both clinic 7 and staff 8; row 83 belongs to staff 9
    // and stays.
    DeleteHours(db(), 7, 8);
    EXPECT_FALSE(rowExists(db(), QStringLiteral("Hours"), 81));
    EXPECT_FALSE(rowExists(db(), QStringLiteral("Hours"), 82));
    EXPECT_TRUE(rowExists(db(), QStringLiteral("Hours"), 83));
}

INSTANTIATE_DB_TEST(DeleteOpsTest);
