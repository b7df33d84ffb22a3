/*
 * Fills a combo box from a cached query result, one item per row, with the name as the item's text
 * and the ID as its data, and finds items by that ID. Fill keeps the previous selection by ID
 * across a refill. Signals are blocked while the list is rebuilt or emptied, so listeners see no
 * in-between changes.
 */
#include "shell/lookupbox.h"

#include "data/dbcache.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "shell/globals.h"
#include "shell/work.h"

#include <QSignalBlocker>

bool VisibleRow(const TMemTable &table, int row)
{
    if (table.value(row, QStringLiteral("ID")).toLongLong() <= 0)
        return false;
    const int deleted = table.fieldIndex(QStringLiteral("Deleted"));
    return deleted < 0 || !table.value(row, deleted).toBool();
}

TLookupBox::TLookupBox(QWidget *parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMinimumContentsLength(16);
}

void TLookupBox::Fill(TdmDB &db, const QString &sql, const QString &progressCaption, const RowFilter &filter,
                      const QString &nameField)
{
    // Read before clear() empties the selection, then restored by ID at the end; when that ID is
    // gone, the index is -1 and nothing is selected.
    const qint64 before = GetID();
    {
        TWorkScope work(Globals::Work, progressCaption);
        const TMemTable &table = db.cache()->GetMaster(sql);
        const int idCol = table.fieldByName(QStringLiteral("ID"));
        const int nameCol = nameField.isEmpty() ? 1 : table.fieldByName(nameField);
        const QSignalBlocker quiet(this);
        clear();
        for (int r = 0; r < table.rowCount(); ++r) {
            if (filter && !filter(table, r))
                continue;
            addItem(table.value(r, nameCol).toString(), table.value(r, idCol).toLongLong());
        }
        setCurrentIndex(indexOfID(before));
    }
    m_hooked = true;
}

void TLookupBox::Unhook()
{
    const QSignalBlocker quiet(this);
    clear();
    m_hooked = false;
}

qint64 TLookupBox::GetID() const
{
    return currentIndex() < 0 ? 0 : currentData().toLongLong();
}

// The first match wins, so when IDs repeat, only the first item with that ID can be selected by
// ID.
int TLookupBox::indexOfID(qint64 id) const
{
    for (int i = 0; i < count(); ++i)
        if (itemData(i).toLongLong() == id)
            return i;
    return -1;
}

void TLookupBox::SetID(qint64 id)
{
    setCurrentIndex(indexOfID(id));
}
