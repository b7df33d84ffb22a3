#include "lists/gridsql.h"

#include "data/dmdb.h"
#include "data/sqlhelpers.h"
#include "records/personname.h"
#include "records/personops.h"
#include "data/schema.h"
#include "data/schemaddl.h"
#include "base/exceptions.h"
#include "shell/ui/globals.h"
#include "base/work.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

struct Choice {
    QString caption;
    bool mandatory = false;
    QStringList items;
    QStringList joins;
};

struct ListDef {
    QString select;        // "SELECT Per.ID AS ID, "
    QString from;          // "Per"
    QStringList joins;     // always present, before the chosen ones
    QString where;         // base condition, with WHERE
    QVector<Choice> choices;
};

[[noreturn]] void unknownClass(const QString &className)
{
    throw EAmbrovexError(u"dmDB.GetGridSQL failed : Unknown classname : "_s + className);
}

Choice plain(const QString &caption, const QString &table, const QString &column, bool mandatory = false)
{
    return {caption, mandatory, {table + u'.' + column + u" AS "_s + column}, {}};
}

Choice aliased(const QString &caption, const QString &expression, const QString &alias, bool mandatory = false,
               const QStringList &joins = {})
{
    return {caption, mandatory, {expression + u" AS "_s + alias}, joins};
}

// A lookup reference: its ID and its name.
Choice lookup(const QString &caption, const QString &tableAlias, const QString &name, const QString &join,
              bool mandatory = false, const QString &nameColumn = u"Name"_s)
{
    return {caption,
            mandatory,
            {tableAlias + u".ID AS "_s + name + u"_ID"_s, tableAlias + u'.' + nameColumn + u" AS _"_s + name},
            {join}};
}

// A person reference: its ID and the person's name in the user's format.
Choice person(const QString &caption, const QString &alias, const QString &name, const QString &join, int format,
              bool mandatory = false)
{
    return {caption,
            mandatory,
            {alias + u".ID AS "_s + name + u"_ID"_s,
             NameExpression(format, alias + u".Lastname"_s, alias + u".Firstname"_s, u'_' + name,
                            alias + u".Title"_s)},
            {join}};
}

QVector<Choice> audit(const QString &table, const QString &joinKind = u"LEFT JOIN"_s)
{
    return {
        aliased(u"Created On"_s, table + u".CreatedDT"_s, u"CreatedOn"_s),
        {u"Created By"_s,
         false,
         {u"CR_Staff.ID AS CreatedBy_ID"_s, u"CR_Staff.KnownAs AS _CreatedBy"_s},
         {joinKind + u" Staff AS CR_Staff ON ("_s + table + u".CR_Staff_ID = CR_Staff.ID)"_s}},
        aliased(u"Last Updated On"_s, table + u".UpdatedDT"_s, u"LastUpdatedOn"_s),
        {u"Last Updated By"_s,
         false,
         {u"UP_Staff.ID AS LastUpdatedBy_ID"_s, u"UP_Staff.KnownAs AS _LastUpdatedBy"_s},
         {joinKind + u" Staff AS UP_Staff ON ("_s + table + u".UP_Staff_ID = UP_Staff.ID)"_s}},
    };
}

Choice clinicName(const QString &table, const QString &joinKind = u"INNER JOIN"_s)
{
    return lookup(u"Clinic Name"_s, u"Clinic"_s, u"ClinicName"_s,
                  joinKind + u" Clinic ON ("_s + table + u".Clinic_ID = Clinic.ID)"_s, true);
}

// The address and telephone columns patients, contacts and staff share.
QVector<Choice> personColumns(const QStringList &names)
{
    QVector<Choice> out;
    for (const QString &n : names)
        out << plain(n, u"Per"_s, n);
    return out;
}

const QStringList &addressNames()
{
    static const QStringList names = {u"Title"_s,    u"Company"_s,  u"Address1"_s,  u"Address2"_s,
                                      u"TownCity"_s, u"County"_s,   u"Postcode"_s,  u"Country"_s,
                                      u"Telephone"_s, u"WorkTel"_s, u"Mobile"_s,    u"Fax"_s,
                                      u"Email"_s};
    return names;
}

// The clinic column of patients and contacts names its ID Clinic_ID, so that the
// search line and the clinic filter find it.
Choice perClinic()
{
    Choice c = clinicName(u"Per"_s);
    c.items[0] = u"Clinic.ID AS Clinic_ID"_s;
    c.joins.clear(); // always joined for persons
    return c;
}

ListDef patients(int fmt)
{
    ListDef d;
    d.select = u"SELECT Per.ID AS ID, "_s;
    d.from = u"Per"_s;
    d.joins = {u"INNER JOIN Clinic ON (Per.Clinic_ID = Clinic.ID)"_s};
    d.where = u"WHERE (Per.ID>0) AND (Per.IsPatient=TRUE) AND (Per.Deleted<>TRUE)"_s;
    d.choices << perClinic() << plain(u"Firstname"_s, u"Per"_s, u"Firstname"_s, true)
              << plain(u"Lastname"_s, u"Per"_s, u"Lastname"_s, true) << plain(u"Title"_s, u"Per"_s, u"Title"_s)
              << plain(u"Code"_s, u"Per"_s, u"Code"_s);
    d.choices << personColumns(addressNames().mid(1));
    d.choices << lookup(u"Category"_s, u"PatCat"_s, u"Category"_s,
                        u"INNER JOIN PatCat ON (Per.PatCat_ID = PatCat.ID)"_s)
              << lookup(u"Status"_s, u"PatStatus"_s, u"Status"_s,
                        u"INNER JOIN PatStatus ON (Per.PatStatus_ID = PatStatus.ID)"_s)
              << plain(u"DOB"_s, u"Per"_s, u"DOB"_s) << plain(u"Consent"_s, u"Per"_s, u"Consent"_s)
              << plain(u"Sex"_s, u"Per"_s, u"Sex"_s)
              << person(u"GP"_s, u"GPPer"_s, u"GeneralPractitioner"_s,
                        u"INNER JOIN Per AS GPPer ON (Per.GP_Per_ID = GPPer.ID)"_s, fmt)
              << lookup(u"Practitioner"_s, u"Staff"_s, u"Practitioner"_s,
                        u"INNER JOIN Staff ON (Per.Practitioner_ID = Staff.ID)"_s, false, u"KnownAs"_s)
              << person(u"Responsible Person"_s, u"RespPer"_s, u"ResponsiblePerson"_s,
                        u"INNER JOIN Per AS RespPer ON (Per.Resp_Per_ID = RespPer.ID)"_s, fmt)
              << person(u"Invoice Recipient"_s, u"InvRecipPer"_s, u"InvoiceRecipient"_s,
                        u"INNER JOIN Per AS InvRecipPer ON (Per.InvRecip_Per_ID = InvRecipPer.ID)"_s, fmt)
              << person(u"Insurance Company"_s, u"InsCoPer"_s, u"InsuranceCompany"_s,
                        u"INNER JOIN Per AS InsCoPer ON (Per.Insurance_Per_ID = InsCoPer.ID)"_s, fmt)
              << plain(u"Insurance Ref"_s, u"Per"_s, u"InsuranceRef"_s)
              << lookup(u"Referred By Cat"_s, u"ReferredCat"_s, u"ReferredByCategory"_s,
                        u"INNER JOIN ReferredCat AS ReferredCat ON (Per.ReferredCat_ID = ReferredCat.ID)"_s)
              << person(u"Referred By Per"_s, u"RefByPer"_s, u"ReferredByPerson"_s,
                        u"INNER JOIN Per AS RefByPer ON (Per.RefBy_Per_ID = RefByPer.ID)"_s, fmt)
              << lookup(u"Marital Status"_s, u"MaritalStatus"_s, u"MaritalStatus"_s,
                        u"INNER JOIN MaritalStatus ON (Per.MaritalStatus_ID = MaritalStatus.ID)"_s);
    Choice occupation = lookup(u"Occupation"_s, u"Occupation"_s, u"Occupation"_s,
                               u"INNER JOIN Occupation ON (Per.Occupation_ID = Occupation.ID)"_s);
    occupation.items[1] = u"Occupation.Name AS _OccupationName"_s;
    d.choices << occupation << aliased(u"Account Balance"_s, u"Per.AccBalance"_s, u"AccountBalance"_s)
              << aliased(u"Last Appointment"_s, u"LastApp.Start"_s, u"LastAppointment"_s, false,
                         {u"LEFT JOIN \"\\MEMORY\\TempLastApp\" AS LastApp ON (Per.ID = LastApp.Per_ID)"_s})
              << aliased(u"Next Appointment"_s, u"NextApp.Start"_s, u"NextAppointment"_s, false,
                         {u"LEFT JOIN \"\\MEMORY\\TempNextApp\" AS NextApp ON (Per.ID = NextApp.Per_ID)"_s})
              << aliased(u"Appointment Count"_s, u"TempAppCount.AppCount"_s, u"AppointmentCount"_s, false,
                         {u"LEFT JOIN \"\\MEMORY\\TempAppCount\" AS TempAppCount ON (Per.ID = TempAppCount.Per_ID)"_s});
    d.choices << audit(u"Per"_s);
    return d;
}

ListDef contacts()
{
    ListDef d;
    d.select = u"SELECT Per.ID AS ID, "_s;
    d.from = u"Per"_s;
    d.joins = {u"INNER JOIN Clinic ON (Per.Clinic_ID = Clinic.ID)"_s};
    d.where = u"WHERE (Per.ID>0) AND (Per.IsContact=TRUE) AND (Per.Deleted<>TRUE)"_s;
    d.choices << perClinic() << plain(u"Firstname"_s, u"Per"_s, u"Firstname"_s, true)
              << plain(u"Lastname"_s, u"Per"_s, u"Lastname"_s, true);
    d.choices << personColumns(addressNames());
    d.choices << lookup(u"Category"_s, u"ContCat"_s, u"Category"_s,
                        u"INNER JOIN ContCat ON (Per.ContCat_ID = ContCat.ID)"_s)
              << aliased(u"Account Balance"_s, u"Per.AccBalance"_s, u"AccountBalance"_s);
    d.choices << audit(u"Per"_s);
    return d;
}

ListDef staff()
{
    ListDef d;
    // Named columns only: a whole Staff row would carry the password hash into the list.
    d.select = u"SELECT DISTINCT Staff.ID AS ID, Staff.Per_ID AS Per_ID, "_s;
    d.from = u"Staff"_s;
    d.joins = {u"INNER JOIN Per ON (Staff.Per_ID = Per.ID)"_s};
    d.where = u"WHERE (Staff.ID>0) AND (Staff.Deleted<>TRUE)"_s;
    d.choices << Choice{u"Clinic Name"_s,
                        true,
                        {u"Clinic.ID AS ClinicName_ID"_s, u"Clinic.Name AS _ClinicName"_s},
                        {u"LEFT JOIN Hours ON (Hours.Staff_ID = Staff.ID)"_s,
                         u"LEFT JOIN Clinic ON (Hours.Clinic_ID = Clinic.ID)"_s}}
              << plain(u"KnownAs"_s, u"Staff"_s, u"KnownAs"_s, true)
              << plain(u"Username"_s, u"Staff"_s, u"Username"_s)
              << plain(u"Job Title"_s, u"Staff"_s, u"JobTitle"_s)
              << plain(u"Firstname"_s, u"Per"_s, u"Firstname"_s) << plain(u"Lastname"_s, u"Per"_s, u"Lastname"_s);
    d.choices << personColumns(addressNames());
    d.choices << plain(u"Is Practitioner"_s, u"Staff"_s, u"IsPractitioner"_s)
              << lookup(u"Category"_s, u"StaffCat"_s, u"Category"_s,
                        u"INNER JOIN StaffCat ON (Staff.StaffCat_ID = StaffCat.ID)"_s);
    d.choices << audit(u"Per"_s);
    return d;
}

ListDef cases(int fmt)
{
    ListDef d;
    d.select = u"SELECT Session.ID AS ID, "_s;
    d.from = u"Cas"_s;
    // A case without sessions still shows (with ID 0, which never opens): every join
    // after the session's is a LEFT JOIN for the same reason.
    d.joins = {u"LEFT JOIN Session ON (Session.Case_ID = Cas.ID)"_s};
    d.where = u"WHERE (Cas.ID>0)"_s;
    const QString patJoin = u"LEFT JOIN Per ON (Cas.Per_ID = Per.ID)"_s;
    d.choices << plain(u"Case Ref"_s, u"Cas"_s, u"CaseRef"_s, true)
              << plain(u"Case Opened"_s, u"Cas"_s, u"StartDate"_s, true)
              << plain(u"Case Finished"_s, u"Cas"_s, u"FinishDate"_s)
              << plain(u"Case Closed"_s, u"Cas"_s, u"Closed"_s)
              << lookup(u"Case Type"_s, u"CaseType"_s, u"CaseType"_s,
                        u"LEFT JOIN CaseType ON (Cas.CaseType_ID = CaseType.ID)"_s)
              << lookup(u"Case Outcome"_s, u"CasOutcome"_s, u"CaseOutcome"_s,
                        u"LEFT JOIN Outcome AS CasOutcome ON (Cas.Outcome_ID = CasOutcome.ID)"_s)
              << aliased(u"Session Date"_s, u"Session.DateTime"_s, u"SessionDate"_s, true)
              << person(u"Patient"_s, u"Per"_s, u"Patient"_s, patJoin, fmt, true)
              << aliased(u"Patient Code"_s, u"Per.Code"_s, u"Code"_s, false, {patJoin})
              << Choice{u"Patient Category"_s,
                        false,
                        {u"PatCat.ID AS PatientCategory_ID"_s, u"PatCat.Name AS _PatientCategory"_s},
                        {patJoin, u"LEFT JOIN PatCat ON (Per.PatCat_ID = PatCat.ID)"_s}}
              << lookup(u"Practitioner"_s, u"Staff"_s, u"Practitioner"_s,
                        u"LEFT JOIN Staff ON (Session.Staff_ID = Staff.ID)"_s, false, u"KnownAs"_s)
              << lookup(u"Session Type"_s, u"AppType"_s, u"SessionType"_s,
                        u"LEFT JOIN AppType ON (Session.AppType_ID = AppType.ID)"_s)
              << lookup(u"Session Room"_s, u"Room"_s, u"SessionRoom"_s,
                        u"LEFT JOIN Room ON (Session.Room_ID = Room.ID)"_s)
              << lookup(u"Session Outcome"_s, u"SessOutcome"_s, u"SessionOutcome"_s,
                        u"LEFT JOIN Outcome AS SessOutcome ON (Session.Outcome_ID = SessOutcome.ID)"_s);
    d.choices << audit(u"Session"_s);
    return d;
}

ListDef invoices(int fmt)
{
    ListDef d;
    d.select = u"SELECT Inv.ID AS ID, "_s;
    d.from = u"Inv"_s;
    d.where = u"WHERE (Inv.ID>0)"_s;
    const QString patJoin = u"INNER JOIN Per AS PatPer ON (Inv.Patient_Per_ID = PatPer.ID)"_s;
    d.choices << clinicName(u"Inv"_s) << plain(u"Invoice Num"_s, u"Inv"_s, u"InvoiceNum"_s, true)
              << aliased(u"Invoice Date"_s, u"Inv.DateTime"_s, u"DateTime"_s, true)
              << person(u"Recipient"_s, u"RecipPer"_s, u"Recipient"_s,
                        u"INNER JOIN Per AS RecipPer ON (Inv.Per_ID = RecipPer.ID)"_s, fmt, true)
              << plain(u"Total"_s, u"Inv"_s, u"Total"_s, true) << plain(u"Net Total"_s, u"Inv"_s, u"NetTotal"_s)
              << plain(u"Tax Total"_s, u"Inv"_s, u"TaxTotal"_s)
              << aliased(u"Discount Percent"_s, u"Inv.DiscPercent"_s, u"DiscountPercent"_s)
              << aliased(u"Discount Amount"_s, u"Inv.DiscAmount"_s, u"DiscountAmount"_s)
              << aliased(u"Amount Paid"_s, u"Inv.AmtPaid"_s, u"AmountPaid"_s)
              << aliased(u"Outstanding"_s, u"(Inv.Total-Inv.AmtPaid)"_s, u"Outstanding"_s)
              << plain(u"Customer Ref"_s, u"Inv"_s, u"CustomerRef"_s)
              << lookup(u"Staff Member"_s, u"Staff"_s, u"StaffMember"_s,
                        u"INNER JOIN Staff ON (Inv.Staff_ID = Staff.ID)"_s, false, u"KnownAs"_s)
              << lookup(u"Appointment Room"_s, u"Room"_s, u"AppointmentRoom"_s,
                        u"INNER JOIN Room ON (Inv.Room_ID = Room.ID)"_s)
              << lookup(u"Appointment Type"_s, u"AppType"_s, u"AppointmentType"_s,
                        u"INNER JOIN AppType ON (Inv.AppType_ID = AppType.ID)"_s)
              << person(u"Patient"_s, u"PatPer"_s, u"Patient"_s, patJoin, fmt)
              << aliased(u"Patient Code"_s, u"PatPer.Code"_s, u"Code"_s, false, {patJoin})
              << aliased(u"Patient Insurance Ref"_s, u"PatPer.InsuranceRef"_s, u"PatientInsuranceRef"_s, false,
                         {patJoin})
              << plain(u"Printed"_s, u"Inv"_s, u"Printed"_s);
    d.choices << audit(u"Inv"_s);
    return d;
}

ListDef payments(int fmt)
{
    ListDef d;
    d.select = u"SELECT Pay.ID AS ID, "_s;
    d.from = u"Pay"_s;
    d.where = u"WHERE (Pay.ID>0)"_s;
    const QString fromJoin = u"INNER JOIN Per AS RecPer ON (Pay.Per_ID = RecPer.ID)"_s;
    d.choices << plain(u"Payment Number"_s, u"Pay"_s, u"PayNum"_s, true) << clinicName(u"Pay"_s)
              << aliased(u"Date/Time"_s, u"Pay.DateTime"_s, u"DateTime"_s, true)
              << person(u"Received From"_s, u"RecPer"_s, u"ReceivedFrom"_s, fromJoin, fmt, true)
              << plain(u"Amount"_s, u"Pay"_s, u"Amount"_s, true)
              << lookup(u"Payment Method"_s, u"PayMethod"_s, u"PaymentMethod"_s,
                        u"INNER JOIN PayMethod ON (Pay.PayMethod_ID = PayMethod.ID)"_s)
              << plain(u"Is Credit"_s, u"Pay"_s, u"IsCredit"_s)
              << aliased(u"Amount Refunded"_s, u"Pay.AmtRefunded"_s, u"AmountRefunded"_s)
              << aliased(u"Payers Code"_s, u"RecPer.Code"_s, u"PayersCode"_s, false, {fromJoin});
    d.choices << audit(u"Pay"_s);
    return d;
}

ListDef refunds(int fmt)
{
    ListDef d;
    d.select = u"SELECT Refund.ID AS ID, "_s;
    d.from = u"Refund"_s;
    d.where = u"WHERE (Refund.ID>0)"_s;
    d.choices << clinicName(u"Refund"_s) << plain(u"Refund Num"_s, u"Refund"_s, u"RefundNum"_s, true)
              << aliased(u"Date/Time"_s, u"Refund.DateTime"_s, u"DateTime"_s, true)
              << person(u"Given To"_s, u"GivenPer"_s, u"GivenTo"_s,
                        u"INNER JOIN Per AS GivenPer ON (Refund.Per_ID = GivenPer.ID)"_s, fmt, true)
              << plain(u"Amount"_s, u"Refund"_s, u"Amount"_s, true)
              << lookup(u"Payment Method"_s, u"PayMethod"_s, u"PaymentMethod"_s,
                        u"INNER JOIN PayMethod ON (Refund.PayMethod_ID = PayMethod.ID)"_s);
    d.choices << audit(u"Refund"_s);
    return d;
}

ListDef items(int fmt)
{
    ListDef d;
    d.select = u"SELECT Item.ID AS ID, "_s;
    d.from = u"Item"_s;
    // One row per item and clinic of its stock rows; an item without stock rows once.
    d.joins = {u"LEFT JOIN Stock ON (Stock.Item_ID = Item.ID)"_s};
    d.where = u"WHERE (Item.ID>0) AND (Item.Deleted<>TRUE)"_s;
    d.choices << plain(u"Name"_s, u"Item"_s, u"Name"_s, true) << clinicName(u"Stock"_s, u"LEFT JOIN"_s)
              << plain(u"Sale Cost"_s, u"Item"_s, u"SaleCost"_s)
              << plain(u"Purchase Cost"_s, u"Item"_s, u"PurchaseCost"_s)
              << plain(u"TaxPercent"_s, u"Item"_s, u"TaxPercent"_s)
              << lookup(u"Category"_s, u"ItemCat"_s, u"Category"_s,
                        u"INNER JOIN ItemCat ON (Item.ItemCat_ID = ItemCat.ID)"_s)
              << person(u"Supplier"_s, u"SupPer"_s, u"Supplier"_s,
                        u"INNER JOIN Per AS SupPer ON (Item.Supplier_Per_ID = SupPer.ID)"_s, fmt)
              << plain(u"Monitor Stock"_s, u"Stock"_s, u"MonitorStock"_s)
              << plain(u"In Stock"_s, u"Stock"_s, u"InStock"_s)
              << plain(u"ReOrder Reminder"_s, u"Stock"_s, u"ReOrderReminder"_s);
    d.choices << audit(u"Item"_s);
    return d;
}

ListDef purchaseOrders(int fmt)
{
    ListDef d;
    d.select = u"SELECT PO.ID AS ID, "_s;
    d.from = u"PO"_s;
    d.where = u"WHERE (PO.ID>0)"_s;
    d.choices << clinicName(u"PO"_s) << plain(u"PO Number"_s, u"PO"_s, u"PONum"_s, true)
              << aliased(u"PO Date"_s, u"PO.DateTime"_s, u"DateTime"_s, true)
              << person(u"Supplier"_s, u"SupPer"_s, u"Supplier"_s,
                        u"INNER JOIN Per AS SupPer ON (PO.Supplier_Per_ID = SupPer.ID)"_s, fmt, true)
              << plain(u"Total"_s, u"PO"_s, u"Total"_s, true) << plain(u"Net Total"_s, u"PO"_s, u"NetTotal"_s)
              << plain(u"Tax Total"_s, u"PO"_s, u"TaxTotal"_s) << plain(u"Reference"_s, u"PO"_s, u"Reference"_s)
              << plain(u"Delivered"_s, u"PO"_s, u"Delivered"_s);
    d.choices << audit(u"PO"_s);
    return d;
}

ListDef listDef(const QString &className, int fmt)
{
    const QString c = className.toUpper();
    if (c == "TGRIDPATIENTFRAME"_L1)
        return patients(fmt);
    if (c == "TGRIDCONTACTFRAME"_L1)
        return contacts();
    if (c == "TGRIDSTAFFFRAME"_L1)
        return staff();
    if (c == "TGRIDCASEFRAME"_L1)
        return cases(fmt);
    if (c == "TGRIDINVOICEFRAME"_L1)
        return invoices(fmt);
    if (c == "TGRIDPAYMENTFRAME"_L1)
        return payments(fmt);
    if (c == "TGRIDREFUNDFRAME"_L1)
        return refunds(fmt);
    if (c == "TGRIDITEMFRAME"_L1)
        return items(fmt);
    if (c == "TGRIDPOFRAME"_L1)
        return purchaseOrders(fmt);
    unknownClass(className);
}

bool ticked(const QStringList &captions, const Choice &choice)
{
    if (choice.mandatory)
        return true;
    for (const QString &c : captions)
        if (c.trimmed().compare(choice.caption, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The connection's own table of one value per person from the appointments, made
// with declared column types so that the list reads a date or a number back.
struct AppTable {
    const char *caption;
    const char *table;
    const char *work;
    const char *value;   // select expression
    const char *column;  // its name
    ColumnKind kind;
    const char *compare; // against now
};

const AppTable kAppTables[] = {
    {"Last Appointment", "TempLastApp", "Getting Last Appointments", "MAX(Start)", "Start", ColumnKind::Timestamp,
     "<="},
    {"Next Appointment", "TempNextApp", "Getting Next Appointments", "MIN(Start)", "Start", ColumnKind::Timestamp,
     ">="},
    {"Appointment Count", "TempAppCount", "Getting Appointment Count", "COUNT(ID)", "AppCount",
     ColumnKind::LargeInt, "<="},
};

void rebuildAppTable(TdmDB &db, const AppTable &t, bool empty)
{
    TWorkScope work(Globals::Work, QString::fromLatin1(t.work));
    const SqlEngineKind kind = db.engineKind();
    const QString name = QString::fromLatin1(t.table);
    const QString memory = u"\"\\MEMORY\\"_s + name + u'"';
    const QString perType = SchemaDdl::columnType(ColumnDef{u"Per_ID"_s, ColumnKind::LargeInt}, kind);
    const QString valueType =
        SchemaDdl::columnType(ColumnDef{QString::fromLatin1(t.column), t.kind}, kind);
    // All appointments count, cancelled ones included.
    const QString where = empty ? u"(Per_ID=-1)"_s
                                : u"(Start "_s + QLatin1StringView(t.compare) + u' '
                                      + SQLDateTime(QDateTime::currentDateTime()) + u')';
    const QString index = u"idx"_s + name + u"_Per_ID"_s;
    db.ExecSQL(u"DROP TABLE IF EXISTS "_s + memory);
    db.ExecSQL(u"CREATE TEMP TABLE "_s + name + u" (Per_ID "_s + perType + u", "_s
               + QLatin1StringView(t.column) + u' ' + valueType + u')');
    db.ExecSQL(u"INSERT INTO "_s + memory + u" (Per_ID, "_s + QLatin1StringView(t.column) + u") SELECT Per_ID, "_s
               + QLatin1StringView(t.value) + u" FROM App WHERE "_s + where + u" GROUP BY Per_ID"_s);
    // SQLite puts a temporary table's index in its own schema by name, not by table.
    db.ExecSQL(kind == SqlEngineKind::Sqlite ? u"CREATE INDEX temp."_s + index + u" ON "_s + name + u" (Per_ID)"_s
                                             : u"CREATE INDEX "_s + index + u" ON "_s + name + u" (Per_ID)"_s);
}

} // namespace

const QStringList &GridClassNames()
{
    static const QStringList names = {u"TGridPatientFrame"_s, u"TGridContactFrame"_s, u"TGridStaffFrame"_s,
                                      u"TGridCaseFrame"_s,    u"TGridInvoiceFrame"_s, u"TGridPaymentFrame"_s,
                                      u"TGridRefundFrame"_s,  u"TGridItemFrame"_s,    u"TGridPOFrame"_s};
    return names;
}

bool IsGridClass(const QString &className)
{
    return GridClassNames().contains(className, Qt::CaseInsensitive);
}

QVector<GridFieldChoice> GridFieldChoices(const QString &className)
{
    QVector<GridFieldChoice> out;
    for (const Choice &c : listDef(className, nfDefault).choices)
        out.append({c.caption, c.mandatory});
    return out;
}

QStringList GridMandatoryCaptions(const QString &className)
{
    QStringList out;
    for (const GridFieldChoice &c : GridFieldChoices(className))
        if (c.mandatory)
            out << c.caption;
    return out;
}

QStringList GridAllCaptions(const QString &className)
{
    QStringList out;
    for (const GridFieldChoice &c : GridFieldChoices(className))
        out << c.caption;
    return out;
}

QString GetGridSQL(TdmDB &db, const QString &className, const QStringList &tickedCaptions, bool empty)
{
    return GetGridSQL(db, className, tickedCaptions, empty, CurrentNameFormat());
}

QString GetGridSQL(TdmDB &db, const QString &className, const QStringList &tickedCaptions, bool empty,
                   int nameFormat)
{
    const ListDef d = listDef(className, nameFormat);
    QString items;
    QStringList joins = d.joins;
    QStringList chosen;
    for (const Choice &c : d.choices) {
        if (!ticked(tickedCaptions, c))
            continue;
        chosen << c.caption;
        for (const QString &item : c.items)
            items += item + u", "_s;
        for (const QString &join : c.joins)
            if (!joins.contains(join))
                joins << join;
    }
    while (items.endsWith(u' ') || items.endsWith(u','))
        items.chop(1);
    QString select = d.select + items;
    while (select.endsWith(u' ') || select.endsWith(u','))
        select.chop(1);

    if (className.compare("TGridPatientFrame"_L1, Qt::CaseInsensitive) == 0)
        for (const AppTable &t : kAppTables)
            if (chosen.contains(QString::fromLatin1(t.caption)))
                rebuildAppTable(db, t, empty);

    QString sql = select + u" FROM "_s + d.from;
    for (const QString &j : joins)
        sql += u' ' + j;
    sql += u' ' + d.where;
    if (empty)
        sql = AddWhere(sql, GridIDExpression(sql) + u"=-1"_s);
    return sql;
}

QString GridClinicExpression(const QString &className)
{
    const QString c = className.toUpper();
    if (c == "TGRIDPATIENTFRAME"_L1 || c == "TGRIDCONTACTFRAME"_L1)
        return u"Per.Clinic_ID"_s;
    // The clinic a row shows: the staff member's working hours, the session's clinic.
    if (c == "TGRIDSTAFFFRAME"_L1)
        return u"Hours.Clinic_ID"_s;
    if (c == "TGRIDCASEFRAME"_L1)
        return u"Session.Clinic_ID"_s;
    if (c == "TGRIDINVOICEFRAME"_L1)
        return u"Inv.Clinic_ID"_s;
    if (c == "TGRIDPAYMENTFRAME"_L1)
        return u"Pay.Clinic_ID"_s;
    if (c == "TGRIDREFUNDFRAME"_L1)
        return u"Refund.Clinic_ID"_s;
    if (c == "TGRIDPOFRAME"_L1)
        return u"PO.Clinic_ID"_s;
    return QString();
}

QString GridIDExpression(const QString &sql)
{
    return ColumnExpression(sql, u"ID"_s);
}

QString RecycleBinSQL(const QString &sql)
{
    static const QRegularExpression deleted(uR"(\bDeleted\s*(=\s*FALSE|<>\s*TRUE)\b)"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(deleted, u"Deleted=TRUE"_s);
    return out;
}

QString BuildRefreshSQL(const QString &gridSql, const GridRefreshRequest &request)
{
    // The recycle bin first, so that nothing a user typed is rewritten with it.
    QString sql = request.showDeleted ? RecycleBinSQL(gridSql) : gridSql;
    QString condition = request.condition.trimmed();
    if (request.clinicFilter && !request.clinicExpression.isEmpty()) {
        const QString clinic = u'(' + request.clinicExpression + u'=' + SQLInt(request.clinicID) + u')';
        condition = condition.isEmpty() ? clinic : u'(' + condition + u") AND "_s + clinic;
    }
    sql = AddWhere(sql, condition);
    return AddHaving(sql, request.havingCondition.trimmed());
}

QString RowRefreshSQL(const QString &currentSql, qint64 id)
{
    return AddWhere(currentSql, u'(' + GridIDExpression(currentSql) + u'=' + SQLInt(id) + u')');
}
