/*
 * Maps view, editor and category numbers to display names through fixed tables indexed by number.
 * Every lookup goes through pick, which checks the index against the table's own length, so an
 * out-of-range number yields the fallback text instead of reading past the table.
 */
#include "session/viewtypes.h"

namespace {

// N is deduced from the array reference, so the bound follows the table when entries are added.
// The negative check runs first, so the cast to size_t only sees non-negative values.
template <std::size_t N>
QString pick(const char *const (&names)[N], int index, const char *fallback)
{
    return index >= 0 && std::size_t(index) < N ? QString::fromLatin1(names[index]) : QString::fromLatin1(fallback);
}

} // namespace

QString ViewName(int viewType)
{
    // The order must match ViewType: index 3 is vtDiary, shown as "Appointment Diary".
    static const char *const names[] = {"Unknown",   "Logon",    "Home Page", "Appointment Diary", "Patients",
                                        "Contacts",  "Staff",    "Invoices",  "Payments",          "Refunds",
                                        "Items",     "Cases",    "Reports",   "Purchase Orders"};
    return pick(names, viewType, "Unknown");
}

QString EditorName(int editorType)
{
    static const char *const names[] = {"Unknown",        "Appointment Editor",   "Patient Editor",
                                        "Contact Editor", "Staff Editor",         "Case Editor",
                                        "Session Editor", "Visual Note Editor",   "Form Editor",
                                        "Invoice Editor", "Payment Editor",       "Refund Editor",
                                        "Item Editor",    "Purchase Order Editor"};
    return pick(names, editorType, "Unknown");
}

QString CategoryName(int category)
{
    static const char *const names[] = {"Appointment Type", "Appointment Status", "Case Type",
                                        "Contact Category", "Document Category",  "Flag Type",
                                        "Item Category",    "Marital Status",     "Occupation",
                                        "Outcome Type",     "Patient Category",   "Patient Status",
                                        "Payment Method",   "Referred By Category", "Report Category",
                                        "Rooms",            "Staff Category"};
    // Categories fall back to an empty string rather than "Unknown"; for example, kCategoryCount
    // (17) itself returns empty.
    return pick(names, category, "");
}
