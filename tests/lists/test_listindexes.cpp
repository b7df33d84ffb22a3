#include <gtest/gtest.h>

#include "data/schema.h"
#include "lists/gridsql.h"
#include "lists/listdefs.h"
#include "records/personname.h"

namespace {

// An index of the table whose first column is the column.
bool leadsAnIndex(const QString &table, const QString &column)
{
    const TableDef *t = schemaTable(table);
    if (!t)
        return false;
    for (const IndexDef &i : t->indexes)
        if (!i.columns.isEmpty() && i.columns.first().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Every refresh of a list filters on its clinic unless "Search All Clinics" is ticked,
// and the search lines filter on the references; without an index the engine reads the
// whole table each time.
TEST(ListIndexes, ClinicFiltersAndFilteredReferencesReadAnIndex)
{
    for (const QString &list : GridClassNames()) {
        const QString expression = ListDefOf(list, nfDefault).clinicExpression;
        if (expression.isEmpty())
            continue;
        SCOPED_TRACE(list.toStdString());
        const QString table = expression.section(QLatin1Char('.'), 0, 0);
        const QString column = expression.section(QLatin1Char('.'), 1, 1);
        EXPECT_TRUE(leadsAnIndex(table, column)) << expression.toStdString();
    }
    const char *references[][2] = {
        {"Session", "Staff_ID"}, {"Session", "Clinic_ID"}, {"Inv", "Staff_ID"},     {"Refund", "Clinic_ID"},
        {"AppWait", "Staff_ID"}, {"Cas", "Staff_ID"},      {"Task", "Clinic_ID"},   {"Per", "Practitioner_ID"},
        {"Per", "GP_Per_ID"},    {"Item", "Supplier_Per_ID"}, {"POLine", "Item_ID"},
    };
    for (const auto &r : references)
        EXPECT_TRUE(leadsAnIndex(QString::fromLatin1(r[0]), QString::fromLatin1(r[1]))) << r[0] << '.' << r[1];
}
