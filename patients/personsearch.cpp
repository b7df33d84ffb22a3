/*
 * Builds the person selector's SQL texts from one base query. Each search adds its conditions with
 * AddWhere and sorts by Lastname, then Firstname. Every search except EmptySQL keeps out deleted
 * people and the placeholder. The clinic and quick-search parts add nothing when they come back
 * empty.
 */
#include "patients/personsearch.h"

#include "data/sqlhelpers.h"

namespace PersonSearch {

namespace {

// Blank conditions are skipped, so a helper can return an empty text to mean no restriction, as
// clinic() does for all clinics.
QString withConditions(const QStringList &conditions)
{
    QString sql = BaseSQL();
    for (const QString &c : conditions)
        if (!c.trimmed().isEmpty())
            sql = AddWhere(sql, c);
    return AddOrderBy(sql, QStringLiteral("Lastname, Firstname"), false);
}

QString notDeleted()
{
    // The placeholder person (ID 0) is nobody to choose.
    return QStringLiteral("(Per.ID>0) AND (Per.Deleted<>TRUE)");
}

QString clinic(qint64 clinicID, bool allClinics)
{
    return allClinics ? QString() : QStringLiteral("(Per.Clinic_ID=") + SQLInt(clinicID) + QLatin1Char(')');
}

} // namespace

QString BaseSQL()
{
    return QStringLiteral(
        "SELECT Per.ID AS ID, Per.Lastname AS Lastname, Per.Firstname AS Firstname, Per.Title AS Title, "
        "Per.Code AS Code, Per.DOB AS DOB, Per.Company AS Company, Per.Address1 AS Address1, "
        "Per.Address2 AS Address2, Per.TownCity AS TownCity, Per.County AS County, Per.Postcode AS Postcode, "
        "Clinic.ID AS Clinic_ID, Clinic.Name AS ClinicName, Per.IsPatient AS IsPatient, Per.IsContact AS IsContact "
        "FROM Per INNER JOIN Clinic ON (Clinic.ID = Per.Clinic_ID)");
}

// These names and kinds repeat the aliases of BaseSQL; QuickSearchSQL hands both to
// QuickSearchCondition.
QVector<FieldDef> Columns()
{
    const auto text = FieldKind::String;
    return {{QStringLiteral("ID"), FieldKind::LargeInt},      {QStringLiteral("Lastname"), text},
            {QStringLiteral("Firstname"), text},              {QStringLiteral("Title"), text},
            {QStringLiteral("Code"), FieldKind::Integer},     {QStringLiteral("DOB"), FieldKind::Date},
            {QStringLiteral("Company"), text},                {QStringLiteral("Address1"), text},
            {QStringLiteral("Address2"), text},               {QStringLiteral("TownCity"), text},
            {QStringLiteral("County"), text},                 {QStringLiteral("Postcode"), text},
            {QStringLiteral("Clinic_ID"), FieldKind::LargeInt}, {QStringLiteral("ClinicName"), text},
            {QStringLiteral("IsPatient"), FieldKind::Boolean}, {QStringLiteral("IsContact"), FieldKind::Boolean}};
}

QString QuickSearchColumns()
{
    return QStringLiteral("Firstname,Lastname,Company,Code,DOB");
}

QString EmptySQL()
{
    // ID -1 matches nobody, so the grid gets the selector's columns with no rows.
    return withConditions({QStringLiteral("(Per.ID=-1)")});
}

QString ShowAllSQL(qint64 clinicID, bool allClinics)
{
    return withConditions({notDeleted(), clinic(clinicID, allClinics)});
}

QString QuickSearchSQL(const QString &text, qint64 clinicID, bool allClinics)
{
    // An empty result adds no condition; a non-empty one is bracketed so that its own ORs cannot
    // loosen the deleted and clinic conditions.
    const QString quick = QuickSearchCondition(Columns(), BaseSQL(), text, QuickSearchColumns());
    return withConditions(
        {notDeleted(), quick.isEmpty() ? QString() : QLatin1Char('(') + quick + QLatin1Char(')'), clinic(clinicID, allClinics)});
}

QString FullSearchSQL(const QString &condition)
{
    // The panel's condition may join its lines with OR: in brackets of its own, so that
    // people in the recycle bin stay out whatever it says.
    const QString c = condition.trimmed();
    return withConditions({notDeleted(), c.isEmpty() ? QString() : QLatin1Char('(') + c + QLatin1Char(')')});
}

} // namespace PersonSearch
