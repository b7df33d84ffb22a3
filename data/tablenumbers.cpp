/*
 * Translates between table numbers and their names. A number indexes a fixed name array, and the
 * reverse lookup uses a hash of lowercased names that is built from that array on first use.
 */
#include "data/tablenumbers.h"

#include <QHash>

namespace {

// The order must follow the TableNumber enum, because a name's index is its number.
const char *const kNames[tnTableCount] = {
    "Per", "App", "AppWait", "Cas", "Session", "Staff", "Access", "Logon", "Task", "Msg", "Flag", "Setting",
    "Clinic", "Hours", "Layout", "Abbrev", "Report", "SMS", "VisNoteTemplate", "VisNote", "Img", "File", "Doc",
    "FormList", "FormListValue", "Form", "FormDesign", "Inv", "Item", "Stock", "InvLine", "InvPay", "Pay",
    "Refund", "PO", "POLine", "FeeScheme", "FeeRule", "FeeRuleCond", "Discount", "DiscRule", "DiscRuleCond",
    "AppType", "AppStatus", "CaseType", "ContCat", "DocCat", "FlagType", "ItemCat", "MaritalStatus",
    "Occupation", "Outcome", "PatCat", "PatStatus", "PayMethod", "ReferredCat", "ReportCat", "Room", "StaffCat",
};

const QHash<QString, int> &byLowerName()
{
    static const QHash<QString, int> map = [] {
        QHash<QString, int> m;
        for (int i = 0; i < tnTableCount; ++i)
            m.insert(QString::fromLatin1(kNames[i]).toLower(), i);
        return m;
    }();
    return map;
}

} // namespace

QString tableName(int number)
{
    if (number < 0 || number >= tnTableCount)
        return {};
    return QString::fromLatin1(kNames[number]);
}

int tableNumber(const QString &name)
{
    // Surrounding spaces and case are ignored: " appwait " gives 2, and an unknown name gives -1.
    return byLowerName().value(name.trimmed().toLower(), -1);
}
