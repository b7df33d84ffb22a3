/*
 * Checks the schema description against an independently written list of columns and kinds, then
 * its naming and audit-column conventions, lookups, generated DDL and the shipped scripts. The
 * engine tests then build the whole database through the database fixture. They read back every
 * table's columns and its single placeholder row. They use TableStamp's per-table counters to show
 * that each insert, update and delete moves only its own table's counter and that rollback undoes
 * the moves. They also show that form tables can be added, renamed and dropped along with their
 * counters, and read query plans to see that case-insensitive ordered lists use their indexes.
 */
#include "support/dbfixture.h"

#include "base/appinfo.h"
#include "data/currency.h"
#include "data/pgengine.h"
#include "data/schema.h"
#include "data/schemaddl.h"
#include "data/tablenumbers.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTime>

namespace {

// The columns of every table between ID and the audit columns, with their kinds,
// written out from the table descriptions the program was built to (not from
// the schema code): L largeint, I integer, S smallint, B boolean, F float, M money,
// D date, T time, P timestamp, V varchar, O memo, X blob, G graphic.
struct ExpectedTable {
    int number;
    const char *columns;
};

// Each string lists the columns between ID and the four audit columns as "Name letter" pairs,
// joined by commas with no spaces, exactly as the first test rebuilds them. Any difference in
// spelling, order or spacing therefore fails. The tnForm and tnFormDesign entries describe the
// shape every form data and design table shares.
const ExpectedTable kExpected[] = {
    {tnPer, "Lastname V,Firstname V,Title V,Company V,Address1 V,Address2 V,TownCity V,County V,Postcode V,"
            "Country V,Telephone V,WorkTel V,Mobile V,Fax V,Email V,Webpage V,Notes O,Portrait G,Clinic_ID L,"
            "IsPatient B,IsContact B,PatCat_ID L,PatStatus_ID L,ReferredCat_ID L,RefBy_Per_ID L,MaritalStatus_ID L,"
            "Occupation_ID L,Practitioner_ID L,GP_Per_ID L,Resp_Per_ID L,Insurance_Per_ID L,InvRecip_Per_ID L,"
            "FamilyHead_Per_ID L,ContCat_ID L,Code I,Consent B,InsuranceRef V,Discount_ID L,DiscPercent F,DOB D,"
            "Sex V,Height V,Weight V,AccBalance M,Deleted B"},
    {tnApp, "Name V,AutoName B,Start P,Finish P,Per_ID L,Staff_ID L,AppType_ID L,AppStatus_ID L,Clinic_ID L,"
            "Room_ID L,IgnoreClashes B,cxEventType I,cxOptions I,cxRecurrenceIndex I,cxRecurrenceInfo X,"
            "cxParentID L,cxLastRecDate D,Notes O,PatLastname V,PatFirstname V,PatTitle V,Cancelled B,"
            "AmtInvoiced M,AmtPaid M,Session_ID L"},
    {tnAppWait, "Per_ID L,Staff_ID L,AppType_ID L,Clinic_ID L,Room_ID L,Duration I,Priority I,Notes O"},
    {tnCas, "CaseRef I,StartDate D,FinishDate D,Closed B,Per_ID L,Staff_ID L,CaseType_ID L,Outcome_ID L,Notes X"},
    {tnSession, "DateTime P,Per_ID L,Staff_ID L,AppType_ID L,Outcome_ID L,Clinic_ID L,Room_ID L,Case_ID L,"
                "App_ID L,Notes1 X,Notes2 X,Notes3 X,Notes4 X"},
    {tnStaff, "KnownAs V,Username V,Password V,JobTitle V,IsPractitioner B,PrefAppLength I,Per_ID L,"
              "StaffCat_ID L,Deleted B"},
    {tnAccess, "Staff_ID L,Resource I,Report_ID L,ReadOnly B"},
    {tnLogon, "Staff_ID L,Username V,PCID V,PCName V,Query B"},
    {tnTask, "Name V,Staff_ID L,Priority I,Private B,Reminder P,Notes O,Ref_Per_ID L,Clinic_ID L"},
    {tnMsg, "DateTime P,Notes O,From_Staff_ID L,To_Staff_ID L,Ref_Per_ID L,Urgent B,Acknowledge B,IsReceipt B"},
    {tnFlag, "FlagType_ID L,Per_ID L,Alert B,Notes O"},
    {tnSetting, "Name V,Value V,Staff_ID L,Clinic_ID L"},
    {tnClinic, "Name V,Address X,Deleted B"},
    {tnHours, "Clinic_ID L,Staff_ID L,Room_ID L,DayOfWeek I,Start T,Finish T"},
    {tnLayout, "Name V,ClassRef V,Staff_ID L,Clinic_ID L,Data X,Data2 O"},
    {tnReport, "Name V,ReportCat_ID L,Data X,SQLSource O,Options O,IsDocTemplate B"},
    {tnSMS, "Name V,Notes O"},
    {tnVisNoteTemplate, "Name V,Data X"},
    {tnVisNote, "Name V,Per_ID L,Case_ID L,Sess_ID L,Data X"},
    {tnImg, "Name V,Per_ID L,Case_ID L,Sess_ID L,FileSize L,Data G"},
    {tnFile, "Name V,Per_ID L,Case_ID L,Sess_ID L,FileSize L,Data X"},
    {tnDoc, "Name V,Per_ID L,DocCat_ID L,FileSize L,Data X"},
    {tnFormList, "ListName V"},
    {tnFormListValue, "FormList_ID L,Value V"},
    {tnForm, "Per_ID L,Case_ID L,Sess_ID L"},
    {tnFormDesign, "FieldName V,RowIdx I,ColumnIdx I,FormList_ID L,Notes O"},
    {tnInv, "InvoiceNum I,DateTime P,Per_ID L,Patient_Per_ID L,Staff_ID L,App_ID L,AppType_ID L,Clinic_ID L,"
            "Room_ID L,Discount_ID L,DiscPercent F,DiscAmount M,NetTotal M,TaxTotal M,Total M,AmtPaid M,"
            "CustomerRef V,Address O,Notes O,Printed B"},
    {tnItem, "Name V,SaleCost M,PurchaseCost M,TaxPercent F,ItemCat_ID L,Supplier_Per_ID L,Notes O,Deleted B"},
    {tnStock, "Item_ID L,Clinic_ID L,MonitorStock B,InStock I,ReOrderReminder I,ReOrderQuantity I"},
    {tnInvLine, "Inv_ID L,Item_ID L,LineNum I,Description V,Quantity I,UnitCost M,TaxPercent F,Net M,Tax M,Total M"},
    {tnInvPay, "Inv_ID L,Pay_ID L,Per_ID L,Refund_ID L,Staff_ID L,Amount M"},
    {tnPay, "PayNum I,DateTime P,Per_ID L,PayMethod_ID L,Clinic_ID L,Reference V,IsCredit B,Amount M,AmtRefunded M"},
    {tnRefund, "RefundNum I,DateTime P,Per_ID L,Pay_ID L,PayMethod_ID L,Clinic_ID L,Amount M,Notes O"},
    {tnPO, "PONum I,DateTime P,Supplier_Per_ID L,Clinic_ID L,NetTotal M,TaxTotal M,Total M,Reference V,"
           "Address O,Notes O,Delivered B"},
    {tnPOLine, "PO_ID L,Item_ID L,LineNum S,Description V,Quantity S,UnitCost M,TaxPercent F,Net M,Tax M,Total M"},
    {tnAppType, "Name V,Color I,Duration V,Item_ID L"},
    {tnAppStatus, "Name V,Color I,SendMessage B,FlagType_ID L"},
    {tnCaseType, "Name V"},
    {tnContCat, "Name V"},
    {tnDocCat, "Name V"},
    {tnFlagType, "Name V"},
    {tnItemCat, "Name V"},
    {tnMaritalStatus, "Name V"},
    {tnOccupation, "Name V"},
    {tnOutcome, "Name V"},
    {tnPatCat, "Name V,Color I"},
    {tnPatStatus, "Name V,Color I"},
    {tnPayMethod, "Name V"},
    {tnReferredCat, "Name V"},
    {tnReportCat, "Name V"},
    {tnRoom, "Name V,Clinic_ID L"},
    {tnStaffCat, "Name V"},
};

// Gives each column kind the letter used in kExpected. The trailing '?' is reached only for a
// value outside the listed kinds, and it would make the string comparison fail.
char kindLetter(ColumnKind k)
{
    switch (k) {
    case ColumnKind::LargeInt: return 'L';
    case ColumnKind::Integer: return 'I';
    case ColumnKind::SmallInt: return 'S';
    case ColumnKind::Boolean: return 'B';
    case ColumnKind::Float: return 'F';
    case ColumnKind::Money: return 'M';
    case ColumnKind::Date: return 'D';
    case ColumnKind::Time: return 'T';
    case ColumnKind::Timestamp: return 'P';
    case ColumnKind::VarChar: return 'V';
    case ColumnKind::Memo: return 'O';
    case ColumnKind::Blob: return 'X';
    case ColumnKind::Graphic: return 'G';
    }
    return '?';
}

// The kind an engine must report for a column of the schema.
FieldKind expectedFieldKind(ColumnKind k)
{
    // Some schema kinds share one reported kind: Integer and SmallInt both read back as Integer,
    // and Blob and Graphic both as Blob. The engine test cannot tell those apart.
    switch (k) {
    case ColumnKind::LargeInt: return FieldKind::LargeInt;
    case ColumnKind::Integer:
    case ColumnKind::SmallInt: return FieldKind::Integer;
    case ColumnKind::Boolean: return FieldKind::Boolean;
    case ColumnKind::Float: return FieldKind::Float;
    case ColumnKind::Money: return FieldKind::Money;
    case ColumnKind::Date: return FieldKind::Date;
    case ColumnKind::Time: return FieldKind::Time;
    case ColumnKind::Timestamp: return FieldKind::DateTime;
    case ColumnKind::VarChar: return FieldKind::String;
    case ColumnKind::Memo: return FieldKind::Memo;
    case ColumnKind::Blob:
    case ColumnKind::Graphic: return FieldKind::Blob;
    }
    return FieldKind::Unknown;
}

// Every table a new database has: the fixed ones and the tables of the initial forms.
QVector<TableDef> createdTables()
{
    // Each initial form adds two tables, its data table and its design table. The result is what a
    // fresh database should hold apart from TableStamp.
    QVector<TableDef> tables;
    for (const TableDef *t : fixedTables())
        tables << *t;
    for (const QString &form : initialFormTables())
        tables << formDataTable(form) << formDesignTable(form);
    return tables;
}

// A row with every column set, for writing to any table.
QString testInsert(const TableDef &t, qint64 id)
{
    QStringList names, values;
    for (const ColumnDef &c : t.columns) {
        QVariant v;
        // Every integer kind, ID included, gets the same id, so the later UPDATE and DELETE by ID
        // = 7 find the row. Blob and Graphic stay NULL, so sqlLiteral receives an invalid QVariant
        // for them.
        switch (c.kind) {
        case ColumnKind::LargeInt:
        case ColumnKind::Integer:
        case ColumnKind::SmallInt: v = id; break;
        case ColumnKind::Boolean: v = true; break;
        case ColumnKind::Float:
        case ColumnKind::Money: v = 1.5; break;
        case ColumnKind::Date: v = QDate(2024, 3, 1); break;
        case ColumnKind::Time: v = QTime(9, 30); break;
        case ColumnKind::Timestamp: v = QDateTime(QDate(2024, 3, 1), QTime(9, 30)); break;
        case ColumnKind::VarChar:
        case ColumnKind::Memo: v = QStringLiteral("x"); break;
        case ColumnKind::Blob:
        case ColumnKind::Graphic: break; // NULL
        }
        names << c.name;
        values << SchemaDdl::sqlLiteral(v, c.kind);
    }
    // Columns are named in the statement, so the insert relies on names, not on column order.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name, names.join(QLatin1Char(',')),
                                                                   values.join(QLatin1Char(',')));
}

} // namespace

// ---------------------------------------------------------------- the description

TEST(Schema, EveryNumberedTableHasTheDescribedColumnsInOrder)
{
    // Every table number must resolve. The seven tables without a kExpected entry are added to
    // checked by hand, so the final size check proves that no table went unchecked.
    ASSERT_EQ(schemaTables().size(), int(tnTableCount));
    QSet<int> checked;
    for (const ExpectedTable &e : kExpected) {
        const TableDef *t = schemaTable(e.number);
        ASSERT_NE(t, nullptr) << e.number;
        SCOPED_TRACE(t->name.toStdString());
        EXPECT_EQ(t->number, e.number);
        QStringList actual;
        // Index 0 is ID and the last four are the audit columns, so the loop covers exactly the
        // middle columns. For example, a table of 10 columns gives indexes 1 to 5.
        for (int i = 1; i < t->columns.size() - 4; ++i)
            actual << t->columns[i].name + QLatin1Char(' ') + QLatin1Char(kindLetter(t->columns[i].kind));
        EXPECT_EQ(actual.join(QLatin1Char(',')).toStdString(), std::string(e.columns));
        checked.insert(e.number);
    }
    // The seven tables that no record class reads keep the columns the program uses.
    EXPECT_GE(schemaTable(tnAbbrev)->columnIndex(QStringLiteral("ExpandedText")), 1);
    EXPECT_EQ(schemaTable(tnDiscount)->columnIndex(QStringLiteral("Name")), 1);
    for (int n : {tnAbbrev, tnFeeScheme, tnFeeRule, tnFeeRuleCond, tnDiscount, tnDiscRule, tnDiscRuleCond})
        checked.insert(n);
    EXPECT_EQ(checked.size(), int(tnTableCount));
}

TEST(Schema, ConventionsHoldForEveryTable)
{
    for (const TableDef &t : schemaTables()) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(t.name, tableName(t.number));
        // Only the two form templates are per-form. Every table needs at least ID plus the four
        // audit columns.
        EXPECT_EQ(t.perForm, t.number == tnForm || t.number == tnFormDesign);
        ASSERT_GE(t.columns.size(), 5);
        EXPECT_EQ(t.columns[0].name, QStringLiteral("ID"));
        EXPECT_TRUE(t.columns[0].kind == ColumnKind::LargeInt && t.columns[0].notNull);
        const int n = int(t.columns.size());
        EXPECT_EQ(t.columnNames().mid(n - 4),
                  QStringList({QStringLiteral("CreatedDT"), QStringLiteral("CR_Staff_ID"), QStringLiteral("UpdatedDT"),
                               QStringLiteral("UP_Staff_ID")}));
        // n-3 is CR_Staff_ID and n-1 is UP_Staff_ID. Here only these two staff columns are
        // required to be NOT NULL.
        EXPECT_TRUE(t.columns[n - 3].notNull && t.columns[n - 1].notNull);
        QSet<QString> names;
        for (const ColumnDef &c : t.columns) {
            EXPECT_TRUE(SchemaDdl::isPlainIdentifier(c.name)) << c.name.toStdString();
            // Names are compared in lower case, so two columns that differ only by case count as
            // duplicates. This matters because PostgreSQL quoting lowercases names, as
            // FormTableNamesAreChecked shows.
            EXPECT_FALSE(names.contains(c.name.toLower())) << "duplicate " << c.name.toStdString();
            names.insert(c.name.toLower());
            if (c.kind == ColumnKind::VarChar) {
                EXPECT_GT(c.width, 0) << c.name.toStdString();
            }
            // References are 64-bit, whatever table they point to.
            if (c.name.endsWith(QLatin1String("_ID"))) {
                EXPECT_EQ(c.kind, ColumnKind::LargeInt) << c.name.toStdString();
            }
        }
        // Every column an index lists must be a real column of its table.
        for (const IndexDef &i : t.indexes)
            for (const QString &c : i.columns)
                EXPECT_NE(t.column(c), nullptr) << i.name.toStdString() << " on " << c.toStdString();
    }
}

TEST(Schema, ExactDefinitionsAndProgramIndexes)
{
    // Columns whose NOT NULL the program relies on, and the indexes it names.
    const struct {
        int table;
        const char *columns; // NOT NULL besides ID and the audit pair
        const char *indexes;
    } cases[] = {
        {tnStock, "Item_ID,Clinic_ID", "idxItem_ID,idxClinic_ID"},
        {tnPO, "PONum,DateTime,Supplier_Per_ID,Clinic_ID,NetTotal,TaxTotal,Total",
         "idxPONum,idxDateTime,idxSupplier_Per_ID,idxClinic_ID"},
        {tnPOLine, "PO_ID,Item_ID,LineNum,Quantity,UnitCost,TaxPercent,Net,Tax,Total", "idxPO_ID,idxLineNum"},
        {tnVisNote, "Case_ID,Sess_ID", "idxCase_ID,idxSess_ID"},
        {tnImg, "Case_ID,Sess_ID", "idxCase_ID,idxSess_ID"},
        {tnFile, "Case_ID,Sess_ID", "idxCase_ID,idxSess_ID"},
        {tnForm, "Per_ID,Case_ID,Sess_ID", "idxPer_ID,idxCase_ID,idxSess_ID"},
        {tnFormDesign, "FormList_ID", "idxRowCol,idxFieldName"},
        {tnPay, "", "idxPayNum"},
    };
    for (const auto &c : cases) {
        const TableDef *t = schemaTable(c.table);
        SCOPED_TRACE(t->name.toStdString());
        QStringList notNull;
        // Booleans, ID and the two staff audit columns are left out, so the list holds only the
        // NOT NULL columns the program relies on, in table order. Pay expects none.
        for (const ColumnDef &col : t->columns)
            if (col.notNull && col.kind != ColumnKind::Boolean && col.name != QLatin1String("ID")
                && col.name != QLatin1String("CR_Staff_ID") && col.name != QLatin1String("UP_Staff_ID"))
                notNull << col.name;
        EXPECT_EQ(notNull.join(QLatin1Char(',')).toStdString(), std::string(c.columns));
        QStringList indexes;
        for (const IndexDef &i : t->indexes)
            indexes << i.name;
        // Only presence is checked, so a table may carry more indexes than the ones named.
        for (const QString &name : QString::fromLatin1(c.indexes).split(QLatin1Char(',')))
            EXPECT_TRUE(indexes.contains(name)) << name.toStdString();
    }
    auto isUnique = [](int table, const char *name) {
        for (const IndexDef &i : schemaTable(table)->indexes)
            if (i.name == QLatin1String(name))
                return i.unique;
        return false;
    };
    EXPECT_TRUE(isUnique(tnPO, "idxPONum"));
    EXPECT_TRUE(isUnique(tnPay, "idxPayNum"));
    // The first design index must cover RowIdx and then ColumnIdx, in that order.
    EXPECT_EQ(schemaTable(tnFormDesign)->indexes.first().columns,
              QStringList({QStringLiteral("RowIdx"), QStringLiteral("ColumnIdx")}));
}

TEST(Schema, LookupsByNameAndNumber)
{
    // Name lookup ignores case. Any name shaped like a form table resolves to the Form or
    // FormDesign template number, while the bare kind names resolve to nothing.
    EXPECT_EQ(schemaTable(QStringLiteral("per"))->number, int(tnPer));
    EXPECT_EQ(schemaTable(QStringLiteral("POLINE"))->name, QStringLiteral("POLine"));
    EXPECT_EQ(schemaTable(QStringLiteral("Form_Initial_Assessment"))->number, int(tnForm));
    EXPECT_EQ(schemaTable(QStringLiteral("Form_Initial_Assessment_Design"))->number, int(tnFormDesign));
    // "Form" and "FormDesign" name kinds of table, not tables.
    EXPECT_EQ(schemaTable(QStringLiteral("Form")), nullptr);
    EXPECT_EQ(schemaTable(QStringLiteral("Nothing")), nullptr);
    // Numbers outside the table range return null rather than throwing.
    EXPECT_EQ(schemaTable(59), nullptr);
    EXPECT_EQ(schemaTable(-1), nullptr);
    // Column lookup also covers TableStamp, which is not a numbered table, and gives an empty list
    // for unknown names.
    EXPECT_EQ(schemaColumns(QStringLiteral("Setting")).size(), 9);
    EXPECT_EQ(schemaColumns(QStringLiteral("tablestamp")).size(), 2);
    EXPECT_TRUE(schemaColumns(QStringLiteral("Nothing")).isEmpty());
    // The two form templates are not fixed tables, because they exist once per form.
    EXPECT_EQ(fixedTables().size(), int(tnTableCount) - 2);

    const TableDef design = formDesignTable(QStringLiteral("Form_Intake"));
    EXPECT_EQ(design.name, QStringLiteral("Form_Intake_Design"));
    EXPECT_EQ(formDataTable(QStringLiteral("Form_Intake")).name, QStringLiteral("Form_Intake"));
}

TEST(Schema, IdentifiersSpellEveryTableAndColumnOnce)
{
    const QStringList ids = schemaIdentifiers();
    // A set the same size as the list proves that no identifier is listed twice.
    EXPECT_EQ(ids.size(), QSet<QString>(ids.cbegin(), ids.cend()).size());
    for (const QString &must : {QStringLiteral("Per"), QStringLiteral("FamilyHead_Per_ID"), QStringLiteral("cxParentID"),
                                QStringLiteral("POLine"), QStringLiteral("TableStamp"), QStringLiteral("Counter"),
                                QStringLiteral("FieldName"), QStringLiteral("UP_Staff_ID")})
        EXPECT_TRUE(ids.contains(must)) << must.toStdString();
}

TEST(Schema, VersionIsTheProgramsVersion)
{
    EXPECT_EQ(schemaVersion(), QStringLiteral("3.02"));
    // The schema version must equal the program's version text, so the two change together.
    EXPECT_EQ(schemaVersion(), AppInfo::versionText());
}

TEST(Schema, FormTableNamesAreChecked)
{
    EXPECT_NO_THROW(SchemaDdl::formTableStatements(QStringLiteral("Form_Intake_2"), SqlEngineKind::Postgres));
    // The refused names are one without the Form_ prefix, one with a space, one with a quote and
    // semicolon, one ending in _Design, and one of 45 characters.
    for (const QString &bad : {QStringLiteral("Intake"), QStringLiteral("Form_A b"), QStringLiteral("Form_x\"; DROP"),
                               QStringLiteral("Form_X_Design"), QStringLiteral("Form_") + QString(40, QLatin1Char('a'))})
        EXPECT_THROW(SchemaDdl::formTableStatements(bad, SqlEngineKind::Sqlite), EAmbrovexError) << bad.toStdString();
    // Quoting lowercases the name on PostgreSQL but keeps its case on SQLite.
    EXPECT_EQ(SchemaDdl::quotedIdentifier(QStringLiteral("Order"), SqlEngineKind::Postgres), QStringLiteral("\"order\""));
    EXPECT_EQ(SchemaDdl::quotedIdentifier(QStringLiteral("Order"), SqlEngineKind::Sqlite), QStringLiteral("\"Order\""));
}

TEST(Schema, ShippedScriptsAreTheGeneratedOnes)
{
    for (SqlEngineKind kind : {SqlEngineKind::Sqlite, SqlEngineKind::Postgres}) {
        // The scripts in the resources folder must equal what the description generates now. The
        // failure message names the build target that regenerates them.
        const QString file = QStringLiteral(AMBROVEX_SOURCE_DIR "/resources/") + SchemaDdl::scriptFileName(kind);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_TRUE(QString::fromUtf8(f.readAll()) == SchemaDdl::databaseScript(kind))
            << file.toStdString() << " differs from the schema description: build the target schema_scripts";
    }
}

// ---------------------------------------------------------------- on both engines

class SchemaDbTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The fixture may have skipped or failed fatally, and schema creation runs only when it
        // did neither.
        if (IsSkipped() || HasFatalFailure())
            return;
        // On PostgreSQL the engine receives the schema's identifier spellings before any statement
        // runs. Other engines skip this step.
        if (auto *pg = dynamic_cast<PgEngine *>(db().engine()))
            pg->addKnownSpellings(schemaIdentifiers());
        // All creation statements run between one BeginTrans and one CommitTrans, so they are
        // committed together.
        db().BeginTrans();
        for (const QString &s : SchemaDdl::databaseStatements(engineKind()))
            db().engine()->execScript(s);
        db().CommitTrans();
    }

    QHash<QString, qint64> counters()
    {
        QHash<QString, qint64> c;
        auto r = db().engine()->query(QStringLiteral("SELECT TableName, Counter FROM TableStamp"));
        while (r->next())
            c.insert(r->value(0).toString(), r->value(1).toLongLong());
        return c;
    }

    // The tables whose counters differ between two readings.
    static QStringList moved(const QHash<QString, qint64> &before, const QHash<QString, qint64> &after)
    {
        // A key absent before reads as -1, so a new table counts as moved. Each entry reads
        // "Name+delta": Per going from 4 to 5 gives "Per+1". Tables missing from after are not
        // reported.
        QStringList out;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (before.value(it.key(), -1) != it.value())
                out << it.key() + QStringLiteral("+") + QString::number(it.value() - before.value(it.key()));
        return out;
    }

    void exec(const QString &sql) { db().engine()->execScript(sql); }

    QStringList strings(const QString &sql)
    {
        QStringList out;
        auto r = db().engine()->query(sql);
        while (r->next())
            out << r->value(0).toString();
        return out;
    }
};

TEST_P(SchemaDbTest, TablesHaveTheirColumnsKindsAndOnePlaceholderRow)
{
    QStringList inDb;
    for (const QString &t : db().TableNames())
        inDb << t.toLower();
    const QVector<TableDef> tables = createdTables();
    // TableNames also returns TableStamp, which is why the count is one more than the created
    // tables.
    EXPECT_EQ(inDb.size(), tables.size() + 1); // and TableStamp
    for (const TableDef &t : tables) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_TRUE(inDb.contains(t.name.toLower()));
        auto r = db().engine()->query(QStringLiteral("SELECT * FROM ") + t.name);
        ASSERT_EQ(r->columnCount(), t.columns.size());
        for (int i = 0; i < t.columns.size(); ++i) {
            EXPECT_EQ(r->column(i).name, t.columns[i].name);
            EXPECT_EQ(r->column(i).kind, expectedFieldKind(t.columns[i].kind)) << t.columns[i].name.toStdString();
        }
        // Each table must hold exactly its placeholder row. NULLs must match placeholderRow.
        // Non-NULL values are checked by kind: false, zero money, the expected timestamp, or 0
        // through toLongLong for everything else.
        ASSERT_TRUE(r->next());
        const QVector<QVariant> expected = placeholderRow(t);
        for (int i = 0; i < t.columns.size(); ++i) {
            const QVariant v = r->value(i);
            const ColumnDef &c = t.columns[i];
            SCOPED_TRACE(c.name.toStdString());
            ASSERT_EQ(v.isNull(), expected[i].isNull());
            if (v.isNull())
                continue;
            switch (c.kind) {
            case ColumnKind::Boolean: EXPECT_FALSE(v.toBool()); break;
            case ColumnKind::Money: EXPECT_TRUE(v.value<Currency>().isZero()); break;
            case ColumnKind::Timestamp: EXPECT_EQ(v.toDateTime(), expected[i].toDateTime()); break;
            default: EXPECT_EQ(v.toLongLong(), 0); break;
            }
        }
        EXPECT_FALSE(r->next()) << "more than the placeholder row";
    }
    // Purchase orders start from a placeholder dated 1 January 2000, 12:00.
    auto po = db().engine()->query(QStringLiteral("SELECT DateTime FROM PO WHERE ID=0"));
    ASSERT_TRUE(po->next());
    EXPECT_EQ(po->value(0).toDateTime(), QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
}

TEST_P(SchemaDbTest, EveryWriteMovesItsOwnCounterOnly)
{
    QHash<QString, qint64> before = counters();
    // There is one counter row per created table. before is refreshed after each step, so each
    // expectation sees only that step's change.
    ASSERT_EQ(before.size(), createdTables().size());
    for (const TableDef &t : createdTables()) {
        SCOPED_TRACE(t.name.toStdString());
        const QString plus1 = t.name + QStringLiteral("+1");
        // Insert, update and delete must each move this table's counter by exactly 1 and touch no
        // other. The row with ID 7 is written and then removed, so every table ends as it began.
        exec(testInsert(t, 7));
        QHash<QString, qint64> now = counters();
        EXPECT_EQ(moved(before, now), QStringList{plus1}) << "insert";
        before = now;

        exec(QStringLiteral("UPDATE %1 SET UP_Staff_ID = 3 WHERE ID = 7").arg(t.name));
        now = counters();
        EXPECT_EQ(moved(before, now), QStringList{plus1}) << "update";
        before = now;

        // A statement that touches no row is no change.
        exec(QStringLiteral("UPDATE %1 SET UP_Staff_ID = 3 WHERE ID = -5").arg(t.name));
        EXPECT_TRUE(moved(before, counters()).isEmpty()) << "update of no row";

        exec(QStringLiteral("DELETE FROM %1 WHERE ID = 7").arg(t.name));
        now = counters();
        EXPECT_EQ(moved(before, now), QStringList{plus1}) << "delete";
        before = now;
    }
}

TEST_P(SchemaDbTest, RolledBackWritesLeaveTheCounters)
{
    const QHash<QString, qint64> before = counters();
    db().BeginTrans();
    // Writes to three tables inside one transaction. Rollback must undo the rows and every counter
    // move, so Flag keeps only its placeholder ID 0.
    exec(testInsert(*schemaTable(tnApp), 11));
    exec(QStringLiteral("UPDATE Per SET Lastname = 'x' WHERE ID = 0"));
    exec(QStringLiteral("DELETE FROM Flag WHERE ID = 0"));
    // The writer sees its own change while the transaction is open.
    EXPECT_EQ(counters().value(QStringLiteral("App")), before.value(QStringLiteral("App")) + 1);
    db().RollbackTrans();
    EXPECT_TRUE(moved(before, counters()).isEmpty());
    EXPECT_EQ(strings(QStringLiteral("SELECT ID FROM Flag")), QStringList{QStringLiteral("0")});
}

TEST_P(SchemaDbTest, CaseInsensitiveOrderingAndItsIndex)
{
    // The names mix case and include é next to plain "eclair", so the custom collation is checked
    // for both case and accents.
    const QStringList names = {QStringLiteral("cherry"), QStringLiteral("Banana"), QStringLiteral("ecole"),
                               QStringLiteral("apple"),  QStringLiteral("fig"),    QStringLiteral("\u00e9clair"),
                               QStringLiteral("Dog"),    QStringLiteral("eclair")};
    for (int i = 0; i < names.size(); ++i)
        exec(QStringLiteral("INSERT INTO Per (ID, Lastname, CR_Staff_ID, UP_Staff_ID) VALUES (%1, '%2', 0, 0)")
                 .arg(i + 1)
                 .arg(names[i]));
    // Case does not count; an accent sorts right after the plain letter, before the next one.
    EXPECT_EQ(strings(QStringLiteral("SELECT Lastname FROM Per WHERE ID > 0 ORDER BY Lastname COLLATE ambrovex_ci")),
              QStringList({QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry"),
                           QStringLiteral("Dog"), QStringLiteral("eclair"), QStringLiteral("\u00e9clair"),
                           QStringLiteral("ecole"), QStringLiteral("fig")}));

    // The ordered lists read their index instead of sorting every row.
    const struct {
        const char *order;
        const char *index;
    } lists[] = {
        {"SELECT ID FROM Per ORDER BY Lastname COLLATE ambrovex_ci, Firstname COLLATE ambrovex_ci", "Per_idxName"},
        {"SELECT ID FROM Staff ORDER BY KnownAs COLLATE ambrovex_ci", "Staff_idxKnownAs"},
        {"SELECT ID FROM Report ORDER BY Name COLLATE ambrovex_ci", "Report_idxName"},
    };
    // Sequential scans are turned off on PostgreSQL so the plan shows an index wherever one can
    // serve the ordering.
    if (isPg())
        exec(QStringLiteral("SET enable_seqscan = off"));
    for (const auto &l : lists) {
        SCOPED_TRACE(l.order);
        // SQLite's plan describes each step in its fourth column, PostgreSQL's in its only one.
        auto plan = db().engine()->query((isPg() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN "))
                                         + QLatin1String(l.order));
        QString text;
        while (plan->next())
            text += plan->value(isPg() ? 0 : 3).toString() + QLatin1Char('\n');
        EXPECT_TRUE(text.contains(QLatin1String(l.index), Qt::CaseInsensitive)) << text.toStdString();
        // A TEMP B-TREE step on SQLite or a Sort node on PostgreSQL would mean the rows were
        // sorted after reading instead of read in index order.
        EXPECT_FALSE(text.contains(QLatin1String("TEMP B-TREE")) || text.contains(QLatin1String("Sort")))
            << text.toStdString();
    }
}

TEST_P(SchemaDbTest, FormTablesCanBeAddedRenamedAndDropped)
{
    // Adding a form creates its data and design tables, and both get counter rows.
    for (const QString &s : SchemaDdl::formTableStatements(QStringLiteral("Form_Intake"), engineKind()))
        exec(s);
    auto before = counters();
    EXPECT_TRUE(before.contains(QStringLiteral("Form_Intake")) && before.contains(QStringLiteral("Form_Intake_Design")));
    exec(QStringLiteral("INSERT INTO Form_Intake (ID, Per_ID, Case_ID, Sess_ID, CR_Staff_ID, UP_Staff_ID) "
                        "VALUES (5, 1, 0, 0, 0, 0)"));
    EXPECT_EQ(moved(before, counters()), QStringList{QStringLiteral("Form_Intake+1")});

    // Renamed: the counter follows the new name and the old name is free again.
    for (const QString &from : {QStringLiteral("Form_Intake"), QStringLiteral("Form_Intake_Design")}) {
        // Each table of the pair is renamed separately; for example, Form_Intake_Design becomes
        // Form_First_Visit_Design.
        const QString to = QString(from).replace(QStringLiteral("Intake"), QStringLiteral("First_Visit"));
        for (const QString &s : SchemaDdl::renameTableStatements(from, to, engineKind()))
            exec(s);
    }
    before = counters();
    EXPECT_FALSE(before.contains(QStringLiteral("Form_Intake")));
    exec(QStringLiteral("UPDATE Form_First_Visit SET Per_ID = 2 WHERE ID = 5"));
    EXPECT_EQ(moved(before, counters()), QStringList{QStringLiteral("Form_First_Visit+1")});
    // Creating Form_Intake again after the rename must succeed and leave the renamed table's row
    // untouched.
    for (const QString &s : SchemaDdl::formTableStatements(QStringLiteral("Form_Intake"), engineKind()))
        exec(s);
    EXPECT_EQ(strings(QStringLiteral("SELECT Per_ID FROM Form_First_Visit WHERE ID = 5")),
              QStringList{QStringLiteral("2")});

    // Only the renamed data table is dropped, and its counter row must go with it.
    for (const QString &s : SchemaDdl::dropTableStatements(QStringLiteral("Form_First_Visit"), engineKind()))
        exec(s);
    EXPECT_FALSE(counters().contains(QStringLiteral("Form_First_Visit")));
    EXPECT_FALSE(db().TableNames().contains(QStringLiteral("form_first_visit"), Qt::CaseInsensitive));
}

// Registers the SchemaDbTest cases with the database fixture's instantiation macro.
INSTANTIATE_DB_TEST(SchemaDbTest);
