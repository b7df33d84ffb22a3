#include "patients/patientlists.h"

#include "base/work.h"
#include "data/dmdb.h"
#include "data/schema.h"
#include "data/schemaddl.h"
#include "data/sqlhelpers.h"
#include "lists/listdefs.h"

#include <QDateTime>

using namespace Qt::StringLiterals;
using namespace ListChoices;

namespace {

// The address and telephone columns patients, contacts and staff share.
QVector<TListChoice> personColumns(const QStringList &names)
{
    QVector<TListChoice> out;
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
TListChoice perClinic()
{
    TListChoice c = clinicName(u"Per"_s);
    c.items[0] = u"Clinic.ID AS Clinic_ID"_s;
    c.joins.clear(); // always joined for persons
    return c;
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
    TWorkScope work(db.work(), QString::fromLatin1(t.work));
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

TListDef patients(int fmt)
{
    TListDef d;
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
    TListChoice occupation = lookup(u"Occupation"_s, u"Occupation"_s, u"Occupation"_s,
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
    d.clinicExpression = u"Per.Clinic_ID"_s;
    d.prepare = [](TdmDB &db, const QStringList &chosen, bool empty) {
        for (const AppTable &t : kAppTables)
            if (chosen.contains(QString::fromLatin1(t.caption)))
                rebuildAppTable(db, t, empty);
    };
    return d;
}

TListDef contacts()
{
    TListDef d;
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
    d.clinicExpression = u"Per.Clinic_ID"_s;
    return d;
}

TListDef staff()
{
    TListDef d;
    // Named columns only: a whole Staff row would carry the password hash into the list.
    d.select = u"SELECT DISTINCT Staff.ID AS ID, Staff.Per_ID AS Per_ID, "_s;
    d.from = u"Staff"_s;
    d.joins = {u"INNER JOIN Per ON (Staff.Per_ID = Per.ID)"_s};
    d.where = u"WHERE (Staff.ID>0) AND (Staff.Deleted<>TRUE)"_s;
    d.choices << TListChoice{u"Clinic Name"_s,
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
    d.clinicExpression = u"Hours.Clinic_ID"_s;
    return d;
}

} // namespace

void RegisterPatientLists()
{
    RegisterListDef(u"TGridPatientFrame"_s, patients);
    RegisterListDef(u"TGridContactFrame"_s, [](int) { return contacts(); });
    RegisterListDef(u"TGridStaffFrame"_s, [](int) { return staff(); });
}
