/*
 * Builds the in-memory description of every fixed database table once, from small builder helpers,
 * and answers lookups on it. Column and index builders in the anonymous namespace feed table(),
 * which frames each table's own columns with a leading ID and trailing audit columns.
 * buildTables() places each table at the index of its number, and schemaTables() caches the result
 * in a function-local static on first use. Lookups by number or name, the form-template copies and
 * placeholderRow() all read that cached vector. The change-counter table is built separately by
 * tableStampTable() and is never part of it.
 */
#include "data/schema.h"

#include "data/tablenumbers.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <initializer_list>

namespace {

// ---- column builders ----

ColumnDef col(const char *name, ColumnKind kind, int width = 0, bool notNull = false)
{
    // Every builder ends here. Names are Latin-1 literals, and width stays 0 unless a caller
    // passes one, which in this file only vc() and tableStampTable() do.
    return ColumnDef{QString::fromLatin1(name), kind, width, notNull};
}
// ref() marks a column holding another row's ID and big() any other 64-bit number. Both produce
// the same ColumnDef, and placeholderRow() gives either one 0.
ColumnDef ref(const char *name, bool notNull = false)
{
    return col(name, ColumnKind::LargeInt, 0, notNull);
}
ColumnDef big(const char *name, bool notNull = false)
{
    return col(name, ColumnKind::LargeInt, 0, notNull);
}
ColumnDef i32(const char *name, bool notNull = false)
{
    return col(name, ColumnKind::Integer, 0, notNull);
}
// SmallInt columns follow the same placeholder rule as Integer ones: 0 when NOT NULL, otherwise
// NULL.
ColumnDef i16(const char *name, bool notNull = false)
{
    return col(name, ColumnKind::SmallInt, 0, notNull);
}
// Yes/no columns of the fixed tables are never NULL: filters such as
// "Deleted<>TRUE" would otherwise drop rows whose flag was never written.
ColumnDef yes(const char *name)
{
    return col(name, ColumnKind::Boolean, 0, true);
}
ColumnDef flt(const char *name, bool notNull = false)
{
    return col(name, ColumnKind::Float, 0, notNull);
}
// placeholderRow() fills a NOT NULL money column with a 64-bit integer zero, not a double.
ColumnDef money(const char *name, bool notNull = false)
{
    return col(name, ColumnKind::Money, 0, notNull);
}
// The date, time, memo, blob and graphic builders take no NOT NULL flag, so these columns always
// accept NULL, and placeholderRow() leaves them NULL.
ColumnDef date(const char *name)
{
    return col(name, ColumnKind::Date);
}
ColumnDef time(const char *name)
{
    return col(name, ColumnKind::Time);
}
// A timestamp can be NOT NULL, but placeholderRow() has no default for it. Such a column needs an
// entry in placeholderOverrides, as the purchase-order table shows.
ColumnDef ts(const char *name, bool notNull = false)
{
    return col(name, ColumnKind::Timestamp, 0, notNull);
}
// The width becomes N in VARCHAR(N) through columnKindName(), e.g. vc("Postcode", 20) gives
// VARCHAR(20). Text columns built here are never NOT NULL.
ColumnDef vc(const char *name, int width)
{
    return col(name, ColumnKind::VarChar, width);
}
ColumnDef memo(const char *name)
{
    return col(name, ColumnKind::Memo);
}
ColumnDef blob(const char *name)
{
    return col(name, ColumnKind::Blob);
}
ColumnDef graphic(const char *name)
{
    return col(name, ColumnKind::Graphic);
}

// ---- index builders ----

IndexDef ix(const char *name, std::initializer_list<const char *> columns, bool unique = false, bool nocase = false)
{
    // Columns keep the order given, which is the key order of a composite index. For example,
    // ix("idxStaff_ID", {"Staff_ID", "Start"}) sorts by staff member, then by start within each.
    IndexDef i;
    i.name = QString::fromLatin1(name);
    for (const char *c : columns)
        i.columns << QString::fromLatin1(c);
    i.unique = unique;
    i.nocase = nocase;
    return i;
}
// An index on one reference column, named after it.
IndexDef on(const char *column)
{
    IndexDef i;
    // For example, on("Per_ID") is named idxPer_ID. Such an index is never unique and never
    // nocase.
    i.name = QStringLiteral("idx") + QString::fromLatin1(column);
    i.columns << QString::fromLatin1(column);
    return i;
}
IndexDef unique(const char *name, std::initializer_list<const char *> columns)
{
    return ix(name, columns, true);
}
// The two flags are set independently, and no call in this file makes an index both unique and
// nocase.
IndexDef nocase(const char *name, std::initializer_list<const char *> columns)
{
    return ix(name, columns, false, true);
}

// Built once and shared; table() appends these four to every table. Both staff references are NOT
// NULL LargeInt and get 0 in a placeholder row, while the two timestamps stay NULL.
const QVector<ColumnDef> &auditColumns()
{
    static const QVector<ColumnDef> audit = {ts("CreatedDT"), ref("CR_Staff_ID", true), ts("UpdatedDT"),
                                             ref("UP_Staff_ID", true)};
    return audit;
}

// Every table: ID first, the four audit columns last.
TableDef table(int number, std::initializer_list<ColumnDef> columns, std::initializer_list<IndexDef> indexes = {})
{
    // number and name are set together, so a table's name always comes from tableName().
    // lookup(n), for instance, yields six columns: ID, Name, CreatedDT, CR_Staff_ID, UpdatedDT,
    // UP_Staff_ID.
    TableDef t;
    t.number = number;
    t.name = tableName(number);
    // ID is always column 0 and NOT NULL, whatever the caller lists.
    t.columns << big("ID", true);
    for (const ColumnDef &c : columns)
        t.columns << c;
    t.columns << auditColumns();
    for (const IndexDef &i : indexes)
        t.indexes << i;
    return t;
}

// The lookup tables: a name, sometimes a colour.
TableDef lookup(int number)
{
    return table(number, {vc("Name", 60)});
}
TableDef colouredLookup(int number)
{
    // Same as lookup(), plus a nullable Integer Color between Name and the audit columns, for
    // seven columns in all.
    return table(number, {vc("Name", 60), i32("Color")});
}

TableDef formDataTemplate()
{
    // The data template holds only ID, the three NOT NULL link columns and the audit columns.
    // perForm keeps it out of fixedTables(), and formDataTable() hands out renamed copies.
    TableDef t = table(tnForm, {ref("Per_ID", true), ref("Case_ID", true), ref("Sess_ID", true)},
                       {on("Per_ID"), on("Case_ID"), on("Sess_ID")});
    t.perForm = true;
    return t;
}

TableDef formDesignTemplate()
{
    // Each design row places one field at a row and column and points to a FormList. idxRowCol
    // reads the layout in grid order, and idxFieldName finds a field's row by name.
    TableDef t = table(tnFormDesign,
                       {vc("FieldName", 255), i32("RowIdx"), i32("ColumnIdx"), ref("FormList_ID", true), memo("Notes")},
                       {ix("idxRowCol", {"RowIdx", "ColumnIdx"}), ix("idxFieldName", {"FieldName"})});
    t.perForm = true;
    return t;
}

QVector<TableDef> buildTables()
{
    // Sized to every table number so that each assignment below lands at t[number].
    // schemaTable(int) relies on index and number being equal.
    QVector<TableDef> t(tnTableCount);

    t[tnPer] = table(tnPer,
                     {vc("Lastname", 60),
                      vc("Firstname", 60),
                      vc("Title", 20),
                      vc("Company", 100),
                      vc("Address1", 100),
                      vc("Address2", 100),
                      vc("TownCity", 60),
                      vc("County", 60),
                      vc("Postcode", 20),
                      vc("Country", 60),
                      vc("Telephone", 30),
                      vc("WorkTel", 30),
                      vc("Mobile", 30),
                      vc("Fax", 30),
                      vc("Email", 100),
                      vc("Webpage", 200),
                      memo("Notes"),
                      graphic("Portrait"),
                      ref("Clinic_ID"),
                      yes("IsPatient"),
                      yes("IsContact"),
                      ref("PatCat_ID"),
                      ref("PatStatus_ID"),
                      ref("ReferredCat_ID"),
                      ref("RefBy_Per_ID"),
                      ref("MaritalStatus_ID"),
                      ref("Occupation_ID"),
                      ref("Practitioner_ID"),
                      ref("GP_Per_ID"),
                      ref("Resp_Per_ID"),
                      ref("Insurance_Per_ID"),
                      ref("InvRecip_Per_ID"),
                      ref("FamilyHead_Per_ID"),
                      ref("ContCat_ID"),
                      i32("Code"),
                      yes("Consent"),
                      vc("InsuranceRef", 60),
                      ref("Discount_ID"),
                      flt("DiscPercent"),
                      date("DOB"),
                      vc("Sex", 20),
                      vc("Height", 20),
                      vc("Weight", 20),
                      money("AccBalance"),
                      yes("Deleted")},
                     // The list's quick search ORs a prefix on the names, the company, the code
                     // and the birth date: every branch needs its own index, or one unindexed
                     // branch makes the engine read the whole table.
                     {nocase("idxName", {"Lastname", "Firstname"}), nocase("idxFirstname", {"Firstname"}),
                      nocase("idxCompany", {"Company"}), on("Code"), on("DOB"), on("Clinic_ID"),
                      on("FamilyHead_Per_ID"),
                      // References to other people and the usual practitioner: lists filter on
                      // them and deleting a person looks for them.
                      on("Practitioner_ID"), on("GP_Per_ID"), on("RefBy_Per_ID"), on("Resp_Per_ID"),
                      on("Insurance_Per_ID"), on("InvRecip_Per_ID")});

    t[tnApp] = table(tnApp,
                     {vc("Name", 255),
                      yes("AutoName"),
                      ts("Start"),
                      ts("Finish"),
                      ref("Per_ID"),
                      ref("Staff_ID"),
                      ref("AppType_ID"),
                      ref("AppStatus_ID"),
                      ref("Clinic_ID"),
                      ref("Room_ID"),
                      yes("IgnoreClashes"),
                      i32("cxEventType"),
                      i32("cxOptions"),
                      i32("cxRecurrenceIndex"),
                      blob("cxRecurrenceInfo"),
                      big("cxParentID"),
                      date("cxLastRecDate"),
                      memo("Notes"),
                      vc("PatLastname", 60),
                      vc("PatFirstname", 60),
                      vc("PatTitle", 20),
                      yes("Cancelled"),
                      money("AmtInvoiced"),
                      money("AmtPaid"),
                      ref("Session_ID")},
                     // The diary reads by date within a clinic; the clash check by staff member or room and date.
                     // Its load also takes what started earlier and is still running (by Finish) and the
                     // series that may still repeat (by event type); deleting a series finds its stored
                     // occurrences by cxParentID. A person's history and last or next visit read by person.
                     // The finish indexes carry the start, so that "started before, still running" is
                     // decided in the index without reading the rows that finish later.
                     {on("Start"), ix("idxFinish", {"Finish", "Start"}), ix("idxStaff_ID", {"Staff_ID", "Start"}),
                      ix("idxRoom_ID", {"Room_ID", "Start"}), ix("idxClinic_ID", {"Clinic_ID", "Start"}),
                      ix("idxClinic_Finish", {"Clinic_ID", "Finish", "Start"}),
                      ix("idxEventType", {"cxEventType", "Start"}),
                      on("cxParentID"), ix("idxPer_ID", {"Per_ID", "Start"}), on("Session_ID")});

    // Waiting-list entries carry an appointment's links, but with a Duration and a Priority in
    // place of start and finish times.
    t[tnAppWait] = table(tnAppWait,
                         {ref("Per_ID"), ref("Staff_ID"), ref("AppType_ID"), ref("Clinic_ID"), ref("Room_ID"),
                          i32("Duration"), i32("Priority"), memo("Notes")},
                         {on("Per_ID"), on("Clinic_ID"), on("Staff_ID")});

    // CaseRef has a plain index, not a unique one, so the database does not refuse a repeated case
    // reference.
    t[tnCas] = table(tnCas,
                     {i32("CaseRef"), date("StartDate"), date("FinishDate"), yes("Closed"), ref("Per_ID"),
                      ref("Staff_ID"), ref("CaseType_ID"), ref("Outcome_ID"), blob("Notes")},
                     {on("Per_ID"), on("CaseRef"), on("Staff_ID")});

    t[tnSession] = table(tnSession,
                         {ts("DateTime"), ref("Per_ID"), ref("Staff_ID"), ref("AppType_ID"), ref("Outcome_ID"),
                          ref("Clinic_ID"), ref("Room_ID"), ref("Case_ID"), ref("App_ID"), blob("Notes1"),
                          blob("Notes2"), blob("Notes3"), blob("Notes4")},
                         {on("Per_ID"), on("Case_ID"), on("App_ID"), on("DateTime"), on("Staff_ID"), on("Clinic_ID")});

    // KnownAs is ordered with the case-insensitive collation for lists sorted by name. Username
    // and Password have no index.
    t[tnStaff] = table(tnStaff,
                       {vc("KnownAs", 60), vc("Username", 60), vc("Password", 255), vc("JobTitle", 60),
                        yes("IsPractitioner"), i32("PrefAppLength"), ref("Per_ID"), ref("StaffCat_ID"), yes("Deleted")},
                       {nocase("idxKnownAs", {"KnownAs"}), on("Per_ID")});

    t[tnAccess] = table(tnAccess, {ref("Staff_ID"), i32("Resource"), ref("Report_ID"), yes("ReadOnly")},
                        {on("Staff_ID")});

    t[tnLogon] = table(tnLogon, {ref("Staff_ID"), vc("Username", 60), vc("PCID", 40), vc("PCName", 100), yes("Query")},
                       {on("Staff_ID")});

    t[tnTask] = table(tnTask,
                      {vc("Name", 255), ref("Staff_ID"), i32("Priority"), yes("Private"), ts("Reminder"), memo("Notes"),
                       ref("Ref_Per_ID"), ref("Clinic_ID")},
                      {on("Staff_ID"), on("Ref_Per_ID"), on("Clinic_ID")});

    t[tnMsg] = table(tnMsg,
                     {ts("DateTime"), memo("Notes"), ref("From_Staff_ID"), ref("To_Staff_ID"), ref("Ref_Per_ID"),
                      yes("Urgent"), yes("Acknowledge"), yes("IsReceipt")},
                     {on("To_Staff_ID"), on("From_Staff_ID"), on("Ref_Per_ID")});

    t[tnFlag] = table(tnFlag, {ref("FlagType_ID"), ref("Per_ID"), yes("Alert"), memo("Notes")},
                      {on("Per_ID"), on("FlagType_ID")});

    // The one index leads with Name, then Staff_ID and Clinic_ID. A setting is found by name and
    // then narrowed to a staff member or clinic, either of which may be NULL.
    t[tnSetting] = table(tnSetting, {vc("Name", 60), vc("Value", 1000), ref("Staff_ID"), ref("Clinic_ID")},
                         {ix("idxName", {"Name", "Staff_ID", "Clinic_ID"})});

    t[tnClinic] = table(tnClinic, {vc("Name", 100), blob("Address"), yes("Deleted")});

    // idxClinic_ID is composite (clinic, then staff), so it serves a query by clinic alone or by
    // clinic and staff. A query by staff alone needs the separate index.
    t[tnHours] = table(tnHours,
                       {ref("Clinic_ID"), ref("Staff_ID"), ref("Room_ID"), i32("DayOfWeek"), time("Start"), time("Finish")},
                       {ix("idxClinic_ID", {"Clinic_ID", "Staff_ID"}), on("Staff_ID")});

    t[tnLayout] = table(tnLayout,
                        {vc("Name", 100), vc("ClassRef", 100), ref("Staff_ID"), ref("Clinic_ID"), blob("Data"),
                         memo("Data2")},
                        {on("ClassRef")});

    t[tnAbbrev] = table(tnAbbrev, {vc("Name", 40), memo("ExpandedText")});

    t[tnReport] = table(tnReport,
                        {vc("Name", 100), ref("ReportCat_ID"), blob("Data"), memo("SQLSource"), memo("Options"),
                         yes("IsDocTemplate")},
                        {nocase("idxName", {"Name"}), on("ReportCat_ID")});

    t[tnSMS] = table(tnSMS, {vc("Name", 100), memo("Notes")});

    t[tnVisNoteTemplate] = table(tnVisNoteTemplate, {vc("Name", 100), blob("Data")});

    // Visit notes, images and files share the form template's link layout: Per_ID nullable,
    // Case_ID and Sess_ID NOT NULL, each with its own index.
    t[tnVisNote] = table(tnVisNote,
                         {vc("Name", 100), ref("Per_ID"), ref("Case_ID", true), ref("Sess_ID", true), blob("Data")},
                         {on("Per_ID"), on("Case_ID"), on("Sess_ID")});

    t[tnImg] = table(tnImg,
                     {vc("Name", 255), ref("Per_ID"), ref("Case_ID", true), ref("Sess_ID", true), big("FileSize"),
                      graphic("Data")},
                     {on("Per_ID"), on("Case_ID"), on("Sess_ID")});

    t[tnFile] = table(tnFile,
                      {vc("Name", 255), ref("Per_ID"), ref("Case_ID", true), ref("Sess_ID", true), big("FileSize"),
                       blob("Data")},
                      {on("Per_ID"), on("Case_ID"), on("Sess_ID")});

    t[tnDoc] = table(tnDoc, {vc("Name", 255), ref("Per_ID"), ref("DocCat_ID"), big("FileSize"), blob("Data")},
                     {on("Per_ID"), on("DocCat_ID")});

    t[tnFormList] = table(tnFormList, {vc("ListName", 100)});

    // The nocase index covers the list and then the value, so a list's values can be read in
    // case-insensitive order straight from the index.
    t[tnFormListValue] = table(tnFormListValue, {ref("FormList_ID"), vc("Value", 255)},
                               {nocase("idxFormList_ID", {"FormList_ID", "Value"})});

    t[tnForm] = formDataTemplate();
    t[tnFormDesign] = formDesignTemplate();

    t[tnInv] = table(tnInv,
                     {i32("InvoiceNum"),
                      ts("DateTime"),
                      ref("Per_ID"),
                      ref("Patient_Per_ID"),
                      ref("Staff_ID"),
                      ref("App_ID"),
                      ref("AppType_ID"),
                      ref("Clinic_ID"),
                      ref("Room_ID"),
                      ref("Discount_ID"),
                      flt("DiscPercent"),
                      money("DiscAmount"),
                      money("NetTotal"),
                      money("TaxTotal"),
                      money("Total"),
                      money("AmtPaid"),
                      vc("CustomerRef", 60),
                      memo("Address"),
                      memo("Notes"),
                      yes("Printed")},
                     // Numbers are found with MAX() over the table or over one clinic.
                     {on("InvoiceNum"), ix("idxClinic_ID", {"Clinic_ID", "InvoiceNum"}), on("Per_ID"),
                      on("Patient_Per_ID"), on("App_ID"), on("DateTime"), on("Staff_ID")});

    t[tnItem] = table(tnItem,
                      {vc("Name", 120), money("SaleCost"), money("PurchaseCost"), flt("TaxPercent"), ref("ItemCat_ID"),
                       ref("Supplier_Per_ID"), memo("Notes"), yes("Deleted")},
                      {nocase("idxName", {"Name"}), on("ItemCat_ID"), on("Supplier_Per_ID")});

    t[tnStock] = table(tnStock,
                       {ref("Item_ID", true), ref("Clinic_ID", true), yes("MonitorStock"), i32("InStock"),
                        i32("ReOrderReminder"), i32("ReOrderQuantity")},
                       {on("Item_ID"), on("Clinic_ID")});

    t[tnInvLine] = table(tnInvLine,
                         {ref("Inv_ID"), ref("Item_ID"), i32("LineNum"), vc("Description", 120), i32("Quantity"),
                          money("UnitCost"), flt("TaxPercent"), money("Net"), money("Tax"), money("Total")},
                         {on("Inv_ID"), on("Item_ID")});

    t[tnInvPay] = table(tnInvPay,
                        {ref("Inv_ID"), ref("Pay_ID"), ref("Per_ID"), ref("Refund_ID"), ref("Staff_ID"), money("Amount")},
                        {on("Inv_ID"), on("Pay_ID"), on("Per_ID"), on("Refund_ID")});

    // PayNum has a unique index, while InvoiceNum and RefundNum have plain ones. Only payment
    // numbers are refused as duplicates by the database itself.
    t[tnPay] = table(tnPay,
                     {i32("PayNum"), ts("DateTime"), ref("Per_ID"), ref("PayMethod_ID"), ref("Clinic_ID"),
                      vc("Reference", 60), yes("IsCredit"), money("Amount"), money("AmtRefunded")},
                     {unique("idxPayNum", {"PayNum"}), on("Per_ID"), on("DateTime"), on("Clinic_ID")});

    t[tnRefund] = table(tnRefund,
                        {i32("RefundNum"), ts("DateTime"), ref("Per_ID"), ref("Pay_ID"), ref("PayMethod_ID"),
                         ref("Clinic_ID"), money("Amount"), memo("Notes")},
                        {on("RefundNum"), on("Per_ID"), on("Pay_ID"), on("Clinic_ID")});

    // Nearly every purchase-order column is NOT NULL, which shapes its placeholder row: PONum, the
    // references and the money totals all get 0.
    t[tnPO] = table(tnPO,
                    {i32("PONum", true), ts("DateTime", true), ref("Supplier_Per_ID", true), ref("Clinic_ID", true),
                     money("NetTotal", true), money("TaxTotal", true), money("Total", true), vc("Reference", 50),
                     memo("Address"), memo("Notes"), yes("Delivered")},
                    {unique("idxPONum", {"PONum"}), on("DateTime"), on("Supplier_Per_ID"), on("Clinic_ID")});
    // DateTime is a NOT NULL timestamp, for which placeholderRow() would otherwise give NULL. The
    // placeholder row therefore takes this fixed value instead.
    t[tnPO].placeholderOverrides.insert(QStringLiteral("DateTime"), QDateTime(QDate(2000, 1, 1), QTime(12, 0)));

    // LineNum and Quantity are SmallInt here, while invoice lines use Integer. Because notNull is
    // set, they get 0 in the placeholder row.
    t[tnPOLine] = table(tnPOLine,
                        {ref("PO_ID", true), ref("Item_ID", true), i16("LineNum", true), vc("Description", 120),
                         i16("Quantity", true), money("UnitCost", true), flt("TaxPercent", true), money("Net", true),
                         money("Tax", true), money("Total", true)},
                        {on("PO_ID"), on("LineNum"), on("Item_ID")});

    // Fee schemes and discount schemes: only Discount is read by the program so far;
    // the rules and their conditions are laid out for the billing that will use them.
    t[tnFeeScheme] = table(tnFeeScheme, {vc("Name", 100), memo("Notes")});
    t[tnFeeRule] = table(tnFeeRule,
                         {ref("FeeScheme_ID"), vc("Name", 100), ref("Item_ID"), ref("AppType_ID"), money("Amount"),
                          flt("FeePercent"), i32("Priority")},
                         {on("FeeScheme_ID")});
    t[tnFeeRuleCond] = table(tnFeeRuleCond,
                             {ref("FeeRule_ID"), vc("FieldName", 60), vc("Operator", 10), vc("Value", 255)},
                             {on("FeeRule_ID")});
    t[tnDiscount] = table(tnDiscount, {vc("Name", 100), flt("DiscPercent"), memo("Notes")});
    t[tnDiscRule] = table(tnDiscRule,
                          {ref("Discount_ID"), vc("Name", 100), ref("Item_ID"), ref("ItemCat_ID"), flt("DiscPercent"),
                           money("DiscAmount"), i32("Priority")},
                          {on("Discount_ID")});
    t[tnDiscRuleCond] = table(tnDiscRuleCond,
                              {ref("DiscRule_ID"), vc("FieldName", 60), vc("Operator", 10), vc("Value", 255)},
                              {on("DiscRule_ID")});

    // Duration is stored as text of up to 20 characters, not as a number.
    t[tnAppType] = table(tnAppType, {vc("Name", 60), i32("Color"), vc("Duration", 20), ref("Item_ID")});
    t[tnAppStatus] = table(tnAppStatus, {vc("Name", 60), i32("Color"), yes("SendMessage"), ref("FlagType_ID")});
    // Each of these twelve tables becomes a plain lookup: ID, Name, the audit columns and no
    // index.
    for (int n : {tnCaseType, tnContCat, tnDocCat, tnFlagType, tnItemCat, tnMaritalStatus, tnOccupation, tnOutcome,
                  tnPayMethod, tnReferredCat, tnReportCat, tnStaffCat})
        t[n] = lookup(n);
    t[tnPatCat] = colouredLookup(tnPatCat);
    t[tnPatStatus] = colouredLookup(tnPatStatus);
    t[tnRoom] = table(tnRoom, {vc("Name", 60), ref("Clinic_ID")}, {on("Clinic_ID")});

    return t;
}

bool startsWithFormPrefix(const QString &name)
{
    // The match is case-insensitive, so "form_x" counts as a form table too.
    return name.startsWith(QLatin1String("Form_"), Qt::CaseInsensitive);
}

} // namespace

QString schemaVersion()
{
    return QString::fromLatin1(kSchemaVersion);
}

int TableDef::columnIndex(const QString &column) const
{
    // A linear scan with a case-insensitive compare, where the first match wins; for example,
    // "per_id" finds Per_ID.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const ColumnDef *TableDef::column(const QString &column) const
{
    const int i = columnIndex(column);
    // The pointer points into columns and stays valid only while that vector is unchanged. For the
    // cached schema tables, that means for the rest of the run.
    return i < 0 ? nullptr : &columns[i];
}

QStringList TableDef::columnNames() const
{
    QStringList names;
    for (const ColumnDef &c : columns)
        names << c.name;
    return names;
}

const QVector<TableDef> &schemaTables()
{
    // C++ initialises a function-local static exactly once, even when several threads race to the
    // first call. The vector is never changed afterwards, so references and pointers into it stay
    // valid.
    static const QVector<TableDef> tables = buildTables();
    return tables;
}

QVector<const TableDef *> fixedTables()
{
    // Returns pointers into the cached vector, leaving out only the tables with perForm set, which
    // are the two form templates built above.
    QVector<const TableDef *> list;
    for (const TableDef &t : schemaTables())
        if (!t.perForm)
            list << &t;
    return list;
}

const TableDef *schemaTable(int number)
{
    // Out-of-range numbers, including the change-counter table's -1, give nullptr instead of
    // indexing past the vector.
    if (number < 0 || number >= tnTableCount)
        return nullptr;
    return &schemaTables()[number];
}

const TableDef *schemaTable(const QString &name)
{
    // This check runs before tableNumber(). "Form_Custom_Fields_Cases" gives the data template and
    // "Form_Custom_Fields_Cases_Design" the design template, in any letter case.
    if (startsWithFormPrefix(name))
        return schemaTable(name.endsWith(QLatin1String("_Design"), Qt::CaseInsensitive) ? tnFormDesign : tnForm);
    // Any other name goes through tableNumber(). If that yields a number outside the table range,
    // schemaTable(int) returns nullptr.
    const int number = tableNumber(name);
    if (number == tnForm || number == tnFormDesign)
        return nullptr; // "Form" and "FormDesign" name kinds, not tables
    return schemaTable(number);
}

QVector<ColumnDef> schemaColumns(const QString &table)
{
    // The counter table has no slot in schemaTables(), so it is matched by name first, without
    // regard to case.
    if (table.compare(QLatin1String(kTableStampName), Qt::CaseInsensitive) == 0)
        return tableStampTable().columns;
    const TableDef *t = schemaTable(table);
    return t ? t->columns : QVector<ColumnDef>();
}

QVector<QVariant> placeholderRow(const TableDef &table)
{
    // One value per column in column order, so the row lines up with columnNames() and with an
    // INSERT that lists them.
    QVector<QVariant> values;
    values.reserve(table.columns.size());
    for (const ColumnDef &c : table.columns) {
        // Overrides are keyed by the exact column spelling. QHash lookup is case-sensitive, unlike
        // columnIndex().
        const auto override = table.placeholderOverrides.constFind(c.name);
        if (override != table.placeholderOverrides.cend()) {
            values << override.value();
            continue;
        }
        switch (c.kind) {
        // 64-bit columns and booleans get 0 or false even when nullable. For the person table,
        // that puts ID, every reference and both audit staff IDs at 0 and IsPatient and Deleted at
        // false, while Lastname, Code and DOB stay NULL.
        case ColumnKind::LargeInt: values << QVariant(qint64(0)); break;
        case ColumnKind::Boolean: values << QVariant(false); break;
        case ColumnKind::Integer:
        case ColumnKind::SmallInt: values << (c.notNull ? QVariant(qint64(0)) : QVariant()); break;
        case ColumnKind::Float: values << (c.notNull ? QVariant(0.0) : QVariant()); break;
        case ColumnKind::Money: values << (c.notNull ? QVariant(qint64(0)) : QVariant()); break;
        case ColumnKind::VarChar:
        case ColumnKind::Memo: values << (c.notNull ? QVariant(QString()) : QVariant()); break;
        // Date, Time, Timestamp, Blob and Graphic columns get NULL here whatever notNull says;
        // only an override changes that.
        default: values << QVariant(); break;
        }
    }
    return values;
}

TableDef formDataTable(const QString &dataTableName)
{
    // A copy of the template that keeps number, columns, indexes and perForm; only the name
    // changes, so the index names are the template's own.
    TableDef t = schemaTables()[tnForm];
    t.name = dataTableName;
    return t;
}

TableDef formDesignTable(const QString &dataTableName)
{
    TableDef t = schemaTables()[tnFormDesign];
    // The design table's name is derived from the data table's name: "Form_Custom_Fields_Sessions"
    // gives "Form_Custom_Fields_Sessions_Design", which schemaTable(name) maps back to the design
    // template by its suffix.
    t.name = formDesignTableName(dataTableName);
    return t;
}

QString formDesignTableName(const QString &dataTableName)
{
    // Appends the suffix without checking the input, so a name that already ends in _Design gets a
    // second one.
    return dataTableName + QStringLiteral("_Design");
}

QStringList initialFormTables()
{
    // Each name starts with Form_, so schemaTable(name) resolves it to the data template.
    return {QStringLiteral("Form_Custom_Fields_Patients"), QStringLiteral("Form_Custom_Fields_Cases"),
            QStringLiteral("Form_Custom_Fields_Sessions")};
}

ColumnDef formFieldColumn(const QString &name, ColumnKind kind, int width)
{
    // The width is kept only for VarChar; any other kind gets 0, so ("Age", Integer, 50) becomes
    // an Integer with width 0. The column is never NOT NULL.
    return ColumnDef{name, kind, kind == ColumnKind::VarChar ? width : 0, false};
}

TableDef tableStampTable()
{
    // Built directly rather than through table(): no ID, no audit columns, no indexes, and number
    // stays -1. Each call returns a new copy.
    TableDef t;
    t.name = QString::fromLatin1(kTableStampName);
    // TableName, a NOT NULL VARCHAR(63), holds the key, and Counter is a NOT NULL 64-bit count.
    t.columns << col("TableName", ColumnKind::VarChar, 63, true) << big("Counter", true);
    return t;
}

QStringList schemaIdentifiers()
{
    QStringList ids;
    QSet<QString> seen;
    // Keeps first-seen order and drops repeats. The match is case-sensitive, so names such as ID
    // or Name that appear in many tables are listed once.
    auto add = [&](const QString &s) {
        if (!seen.contains(s)) {
            seen.insert(s);
            ids << s;
        }
    };
    // A copy of the schema, so that the counter table can be appended. The two form templates
    // appear under their template names.
    QVector<TableDef> all = schemaTables();
    all << tableStampTable();
    // Only table and column names are collected; index names are not included.
    for (const TableDef &t : all) {
        add(t.name);
        for (const ColumnDef &c : t.columns)
            add(c.name);
    }
    return ids;
}

QString columnKindName(const ColumnDef &column)
{
    switch (column.kind) {
    case ColumnKind::LargeInt: return QStringLiteral("LARGEINT");
    case ColumnKind::Integer: return QStringLiteral("INTEGER");
    case ColumnKind::SmallInt: return QStringLiteral("SMALLINT");
    case ColumnKind::Boolean: return QStringLiteral("BOOLEAN");
    case ColumnKind::Float: return QStringLiteral("FLOAT");
    case ColumnKind::Money: return QStringLiteral("MONEY");
    case ColumnKind::Date: return QStringLiteral("DATE");
    case ColumnKind::Time: return QStringLiteral("TIME");
    case ColumnKind::Timestamp: return QStringLiteral("TIMESTAMP");
    // The width goes into the type, so a width of 60 gives VARCHAR(60).
    case ColumnKind::VarChar: return QStringLiteral("VARCHAR(%1)").arg(column.width);
    case ColumnKind::Memo: return QStringLiteral("MEMO");
    case ColumnKind::Blob: return QStringLiteral("BLOB");
    case ColumnKind::Graphic: return QStringLiteral("GRAPHIC");
    }
    // Reached only for a value outside the enumerators, and then gives an empty string.
    return {};
}
