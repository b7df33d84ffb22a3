/*
 * Finds a clinic's monitored stock items that have fallen to their re-order level and turns them
 * into a question offering a new purchase order. The SQL feeds the reader, and the reader's result
 * feeds the question.
 */
#include "billing/stockcheck.h"

#include "data/dmdb.h"
#include "data/sqlhelpers.h"

QString ReorderItemsSQL(qint64 clinicID)
{
    // Uses <= so an item exactly at its level counts: 3 in stock with a reminder of 3 is listed.
    return QStringLiteral("SELECT Item.Name, Stock.InStock, Stock.ReOrderReminder FROM Item INNER JOIN Stock ON "
                          "(Stock.Item_ID=Item.ID) WHERE (Stock.MonitorStock = TRUE) AND (Stock.InStock <= "
                          "Stock.ReOrderReminder) AND (Stock.Clinic_ID = ")
           + SQLInt(clinicID) + QStringLiteral(") ORDER BY Item.Name NOCASE");
}

QVector<ReorderItem> ReadReorderItems(TdmDB &db, qint64 clinicID)
{
    QVector<ReorderItem> items;
    std::unique_ptr<TMemTable> t = db.QueryToMemTable(ReorderItemsSQL(clinicID), QStringLiteral("Checking Stock Levels"));
    // A null table gives an empty list.
    for (int r = 0; t && r < t->rowCount(); ++r)
        items.append({t->value(r, QStringLiteral("Name")).toString(), t->value(r, QStringLiteral("InStock")).toInt(),
                      t->value(r, QStringLiteral("ReOrderReminder")).toInt()});
    return items;
}

QString ReorderQuestion(const QVector<ReorderItem> &items)
{
    // Lines break with \r; an empty list still produces the header and the question.
    QString text = QStringLiteral("The following stock items need to be re-ordered :-\r");
    for (const ReorderItem &i : items)
        text += QStringLiteral("\r") + i.name + QStringLiteral(" [") + QString::number(i.inStock)
                + QStringLiteral(" left in stock / Re-order Level is ") + QString::number(i.reorderLevel)
                + QLatin1Char(']');
    return text + QStringLiteral("\r\r") + QStringLiteral("Do you want to create a new Purchase Order now?");
}
