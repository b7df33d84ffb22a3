/*
 * Builds the list definitions for patients, contacts and staff (select, from, joins, where, column
 * choices and clinic expression) and registers each under its grid frame's class name. Address and
 * telephone columns come from one shared name list. The patient list also offers last appointment,
 * next appointment and appointment count columns. Their values come from temporary per-person
 * tables that its prepare step rebuilds before the list is queried, for the chosen columns only.
 */
#include "patients/patientlists.h"

#include "base/work.h"
#include "data/dmdb.h"
#include "data/schema.h"
#include "data/schemaddl.h"
#include "data/sqlhelpers.h"
#include "lists/listdefs.h"

#include <QDateTime>

using namespace ListChoices;

namespace {

// The address and telephone columns patients, contacts and staff share.
QVector<TListChoice> personColumns(const QStringList &names)
{
    // Each name becomes a plain Per column whose caption is the field name itself.
    QVector<TListChoice> out;
    for (const QString &n : names)
        out << plain(n, QStringLiteral("Per"), n);
    return out;
}

const QStringList &addressNames()
{
    // Built once on first use; Title is first so that patients can drop it with mid(1) after
    // adding its own Title column.
    static const QStringList names = {QStringLiteral("Title"),    QStringLiteral("Company"),  QStringLiteral("Address1"),  QStringLiteral("Address2"),
                                      QStringLiteral("TownCity"), QStringLiteral("County"),   QStringLiteral("Postcode"),  QStringLiteral("Country"),
                                      QStringLiteral("Telephone"), QStringLiteral("WorkTel"), QStringLiteral("Mobile"),    QStringLiteral("Fax"),
                                      QStringLiteral("Email")};
    return names;
}

// The clinic column of patients and contacts names its ID Clinic_ID, so that the
// search line and the clinic filter find it.
TListChoice perClinic()
{
    // The clinic name choice for Per, with its first select item replaced by the ID alias.
    TListChoice c = clinicName(QStringLiteral("Per"));
    c.items[0] = QStringLiteral("Clinic.ID AS Clinic_ID");
    c.joins.clear(); // always joined for persons
    return c;
}

// The connection's own table of one value per person from the appointments, made
// with declared column types so that the list reads a date or a number back.
struct AppTable {
    // caption matches the caption of the patient list's column choice; prepare rebuilds a table
    // only when that caption was chosen.
    const char *caption;
    const char *table;
    // work is the progress text shown while the table is rebuilt.
    const char *work;
    const char *value;   // select expression
    const char *column;  // its name
    // kind gives the declared type of the value column.
    ColumnKind kind;
    const char *compare; // against now
};

// Example: with now as the cut-off, TempLastApp holds each person's latest Start at or before now,
// TempNextApp the earliest at or after now, and TempAppCount the number of appointments up to now.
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
    // The work scope shows this table's progress text for the whole rebuild.
    TWorkScope work(db.work(), QString::fromLatin1(t.work));
    const SqlEngineKind kind = db.engineKind();
    const QString name = QString::fromLatin1(t.table);
    // The quoted name, such as "\MEMORY\TempLastApp" with its quotes.
    const QString memory = QStringLiteral("\"\\MEMORY\\") + name + u'"';
    // Types are declared through SchemaDdl for the connection's engine: Per_ID as a large integer,
    // and the value by the table's kind.
    const QString perType = SchemaDdl::columnType(ColumnDef{QStringLiteral("Per_ID"), ColumnKind::LargeInt}, kind);
    const QString valueType =
        SchemaDdl::columnType(ColumnDef{QString::fromLatin1(t.column), t.kind}, kind);
    // All appointments count, cancelled ones included.
    const QString where = empty ? QStringLiteral("(Per_ID=-1)")
                                : QStringLiteral("(Start ") + QLatin1StringView(t.compare) + u' '
                                      + SQLDateTime(QDateTime::currentDateTime()) + u')';
    // For example idxTempLastApp_Per_ID.
    const QString index = QStringLiteral("idx") + name + QStringLiteral("_Per_ID");
    // Dropped and made again on every rebuild, so the cut-off is the current time of this call.
    db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ") + memory);
    db.ExecSQL(QStringLiteral("CREATE TEMP TABLE ") + name + QStringLiteral(" (Per_ID ") + perType + QStringLiteral(", ")
               + QLatin1StringView(t.column) + u' ' + valueType + u')');
    // One row per person who has matching appointments; people with none get no row and read null
    // through the list's LEFT JOIN.
    db.ExecSQL(QStringLiteral("INSERT INTO ") + memory + QStringLiteral(" (Per_ID, ") + QLatin1StringView(t.column) + QStringLiteral(") SELECT Per_ID, ")
               + QLatin1StringView(t.value) + QStringLiteral(" FROM App WHERE ") + where + QStringLiteral(" GROUP BY Per_ID"));
    // SQLite puts a temporary table's index in its own schema by name, not by table.
    db.ExecSQL(kind == SqlEngineKind::Sqlite ? QStringLiteral("CREATE INDEX temp.") + index + QStringLiteral(" ON ") + name + QStringLiteral(" (Per_ID)")
                                             : QStringLiteral("CREATE INDEX ") + index + QStringLiteral(" ON ") + name + QStringLiteral(" (Per_ID)"));
}

// fmt is passed only to the person() columns.
TListDef patients(int fmt)
{
    TListDef d;
    d.select = QStringLiteral("SELECT Per.ID AS ID, ");
    d.from = QStringLiteral("Per");
    d.joins = {QStringLiteral("INNER JOIN Clinic ON (Per.Clinic_ID = Clinic.ID)")};
    // IDs of 0 and below are left out, as are rows not marked IsPatient and people in the recycle
    // bin.
    d.where = QStringLiteral("WHERE (Per.ID>0) AND (Per.IsPatient=TRUE) AND (Per.Deleted<>TRUE)");
    d.choices << perClinic() << plain(QStringLiteral("Firstname"), QStringLiteral("Per"), QStringLiteral("Firstname"), true)
              << plain(QStringLiteral("Lastname"), QStringLiteral("Per"), QStringLiteral("Lastname"), true) << plain(QStringLiteral("Title"), QStringLiteral("Per"), QStringLiteral("Title"))
              << plain(QStringLiteral("Code"), QStringLiteral("Per"), QStringLiteral("Code"));
    // All the shared address and telephone columns except Title, which is already in the list.
    d.choices << personColumns(addressNames().mid(1));
    d.choices << lookup(QStringLiteral("Category"), QStringLiteral("PatCat"), QStringLiteral("Category"),
                        QStringLiteral("INNER JOIN PatCat ON (Per.PatCat_ID = PatCat.ID)"))
              << lookup(QStringLiteral("Status"), QStringLiteral("PatStatus"), QStringLiteral("Status"),
                        QStringLiteral("INNER JOIN PatStatus ON (Per.PatStatus_ID = PatStatus.ID)"))
              << plain(QStringLiteral("DOB"), QStringLiteral("Per"), QStringLiteral("DOB")) << plain(QStringLiteral("Consent"), QStringLiteral("Per"), QStringLiteral("Consent"))
              << plain(QStringLiteral("Sex"), QStringLiteral("Per"), QStringLiteral("Sex"))
              << person(QStringLiteral("GP"), QStringLiteral("GPPer"), QStringLiteral("GeneralPractitioner"),
                        QStringLiteral("INNER JOIN Per AS GPPer ON (Per.GP_Per_ID = GPPer.ID)"), fmt)
              << lookup(QStringLiteral("Practitioner"), QStringLiteral("Staff"), QStringLiteral("Practitioner"),
                        QStringLiteral("INNER JOIN Staff ON (Per.Practitioner_ID = Staff.ID)"), false, QStringLiteral("KnownAs"))
              << person(QStringLiteral("Responsible Person"), QStringLiteral("RespPer"), QStringLiteral("ResponsiblePerson"),
                        QStringLiteral("INNER JOIN Per AS RespPer ON (Per.Resp_Per_ID = RespPer.ID)"), fmt)
              << person(QStringLiteral("Invoice Recipient"), QStringLiteral("InvRecipPer"), QStringLiteral("InvoiceRecipient"),
                        QStringLiteral("INNER JOIN Per AS InvRecipPer ON (Per.InvRecip_Per_ID = InvRecipPer.ID)"), fmt)
              << person(QStringLiteral("Insurance Company"), QStringLiteral("InsCoPer"), QStringLiteral("InsuranceCompany"),
                        QStringLiteral("INNER JOIN Per AS InsCoPer ON (Per.Insurance_Per_ID = InsCoPer.ID)"), fmt)
              << plain(QStringLiteral("Insurance Ref"), QStringLiteral("Per"), QStringLiteral("InsuranceRef"))
              << lookup(QStringLiteral("Referred By Cat"), QStringLiteral("ReferredCat"), QStringLiteral("ReferredByCategory"),
                        QStringLiteral("INNER JOIN ReferredCat AS ReferredCat ON (Per.ReferredCat_ID = ReferredCat.ID)"))
              << person(QStringLiteral("Referred By Per"), QStringLiteral("RefByPer"), QStringLiteral("ReferredByPerson"),
                        QStringLiteral("INNER JOIN Per AS RefByPer ON (Per.RefBy_Per_ID = RefByPer.ID)"), fmt)
              << lookup(QStringLiteral("Marital Status"), QStringLiteral("MaritalStatus"), QStringLiteral("MaritalStatus"),
                        QStringLiteral("INNER JOIN MaritalStatus ON (Per.MaritalStatus_ID = MaritalStatus.ID)"));
    TListChoice occupation = lookup(QStringLiteral("Occupation"), QStringLiteral("Occupation"), QStringLiteral("Occupation"),
                               QStringLiteral("INNER JOIN Occupation ON (Per.Occupation_ID = Occupation.ID)"));
    occupation.items[1] = QStringLiteral("Occupation.Name AS _OccupationName");
    // The appointment columns LEFT JOIN the temporary tables, so patients without appointments
    // stay in the list with empty values.
    d.choices << occupation << aliased(QStringLiteral("Account Balance"), QStringLiteral("Per.AccBalance"), QStringLiteral("AccountBalance"))
              << aliased(QStringLiteral("Last Appointment"), QStringLiteral("LastApp.Start"), QStringLiteral("LastAppointment"), false,
                         {QStringLiteral("LEFT JOIN \"\\MEMORY\\TempLastApp\" AS LastApp ON (Per.ID = LastApp.Per_ID)")})
              << aliased(QStringLiteral("Next Appointment"), QStringLiteral("NextApp.Start"), QStringLiteral("NextAppointment"), false,
                         {QStringLiteral("LEFT JOIN \"\\MEMORY\\TempNextApp\" AS NextApp ON (Per.ID = NextApp.Per_ID)")})
              << aliased(QStringLiteral("Appointment Count"), QStringLiteral("TempAppCount.AppCount"), QStringLiteral("AppointmentCount"), false,
                         {QStringLiteral("LEFT JOIN \"\\MEMORY\\TempAppCount\" AS TempAppCount ON (Per.ID = TempAppCount.Per_ID)")});
    d.choices << audit(QStringLiteral("Per"));
    // Patients belong to the clinic in Per.Clinic_ID.
    d.clinicExpression = QStringLiteral("Per.Clinic_ID");
    // Runs with the captions of the chosen columns; with empty set, the tables are made with no
    // rows, so their joins still resolve.
    d.prepare = [](TdmDB &db, const QStringList &chosen, bool empty) {
        for (const AppTable &t : kAppTables)
            if (chosen.contains(QString::fromLatin1(t.caption)))
                rebuildAppTable(db, t, empty);
    };
    return d;
}

// Contacts use the same Per table, picked by IsContact, with every shared address column (Title
// included) and no appointment columns or prepare step.
TListDef contacts()
{
    TListDef d;
    d.select = QStringLiteral("SELECT Per.ID AS ID, ");
    d.from = QStringLiteral("Per");
    d.joins = {QStringLiteral("INNER JOIN Clinic ON (Per.Clinic_ID = Clinic.ID)")};
    d.where = QStringLiteral("WHERE (Per.ID>0) AND (Per.IsContact=TRUE) AND (Per.Deleted<>TRUE)");
    d.choices << perClinic() << plain(QStringLiteral("Firstname"), QStringLiteral("Per"), QStringLiteral("Firstname"), true)
              << plain(QStringLiteral("Lastname"), QStringLiteral("Per"), QStringLiteral("Lastname"), true);
    d.choices << personColumns(addressNames());
    d.choices << lookup(QStringLiteral("Category"), QStringLiteral("ContCat"), QStringLiteral("Category"),
                        QStringLiteral("INNER JOIN ContCat ON (Per.ContCat_ID = ContCat.ID)"))
              << aliased(QStringLiteral("Account Balance"), QStringLiteral("Per.AccBalance"), QStringLiteral("AccountBalance"));
    d.choices << audit(QStringLiteral("Per"));
    d.clinicExpression = QStringLiteral("Per.Clinic_ID");
    return d;
}

TListDef staff()
{
    TListDef d;
    // Named columns only: a whole Staff row would carry the password hash into the list.
    d.select = QStringLiteral("SELECT DISTINCT Staff.ID AS ID, Staff.Per_ID AS Per_ID, ");
    d.from = QStringLiteral("Staff");
    d.joins = {QStringLiteral("INNER JOIN Per ON (Staff.Per_ID = Per.ID)")};
    // Staff IDs of 0 and below and deleted staff rows are left out.
    d.where = QStringLiteral("WHERE (Staff.ID>0) AND (Staff.Deleted<>TRUE)");
    // Staff reach clinics through Hours, with LEFT JOINs so that staff without hours still appear;
    // a staff member with hours at two clinics gives two rows, and the DISTINCT in the select
    // folds rows that come out the same.
    d.choices << TListChoice{QStringLiteral("Clinic Name"),
                        true,
                        {QStringLiteral("Clinic.ID AS ClinicName_ID"), QStringLiteral("Clinic.Name AS _ClinicName")},
                        {QStringLiteral("LEFT JOIN Hours ON (Hours.Staff_ID = Staff.ID)"),
                         QStringLiteral("LEFT JOIN Clinic ON (Hours.Clinic_ID = Clinic.ID)")}}
              << plain(QStringLiteral("KnownAs"), QStringLiteral("Staff"), QStringLiteral("KnownAs"), true)
              << plain(QStringLiteral("Username"), QStringLiteral("Staff"), QStringLiteral("Username"))
              << plain(QStringLiteral("Job Title"), QStringLiteral("Staff"), QStringLiteral("JobTitle"))
              << plain(QStringLiteral("Firstname"), QStringLiteral("Per"), QStringLiteral("Firstname")) << plain(QStringLiteral("Lastname"), QStringLiteral("Per"), QStringLiteral("Lastname"));
    d.choices << personColumns(addressNames());
    d.choices << plain(QStringLiteral("Is Practitioner"), QStringLiteral("Staff"), QStringLiteral("IsPractitioner"))
              << lookup(QStringLiteral("Category"), QStringLiteral("StaffCat"), QStringLiteral("Category"),
                        QStringLiteral("INNER JOIN StaffCat ON (Staff.StaffCat_ID = StaffCat.ID)"));
    // The audit columns come from Per, not Staff.
    d.choices << audit(QStringLiteral("Per"));
    // Staff belong to clinics by Hours.Clinic_ID, taken from the clinic choice's Hours join.
    d.clinicExpression = QStringLiteral("Hours.Clinic_ID");
    return d;
}

} // namespace

void RegisterPatientLists()
{
    // The patient list is registered as is and takes the format; contacts and staff ignore it.
    RegisterListDef(QStringLiteral("TGridPatientFrame"), patients);
    RegisterListDef(QStringLiteral("TGridContactFrame"), [](int) { return contacts(); });
    RegisterListDef(QStringLiteral("TGridStaffFrame"), [](int) { return staff(); });
}
