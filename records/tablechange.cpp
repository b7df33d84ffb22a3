/*
 * Announces changes made by statements: to the installed sink when there is one, otherwise to the
 * database module as the table's name between spaces.
 */
#include "records/tablechange.h"

#include "data/dmdb.h"
#include "data/tablenumbers.h"

namespace {

TableChangeSink &sink()
{
    static TableChangeSink s;
    return s;
}

} // namespace

void setTableChangeSink(TableChangeSink s)
{
    sink() = std::move(s);
}

void AnnounceTableChange(TdmDB &db, int tableNumber, ChangeKind kind, qint64 id)
{
    if (sink()) {
        sink()(tableNumber, kind, id);
        return;
    }
    const QString name = tableName(tableNumber);
    // A table number without a name is not announced.
    if (!name.isEmpty())
        db.TableChanged(QLatin1Char(' ') + name + QLatin1Char(' '));
}
