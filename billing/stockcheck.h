#pragma once
#include <QString>
#include <QVector>

class TdmDB;

// Stock items of a clinic that have reached their re-order level.
struct ReorderItem {
    QString name;
    int inStock = 0;
    int reorderLevel = 0;
};

QString ReorderItemsSQL(qint64 clinicID);
QVector<ReorderItem> ReadReorderItems(TdmDB &db, qint64 clinicID);
// The question listing the items and offering a new purchase order.
QString ReorderQuestion(const QVector<ReorderItem> &items);
