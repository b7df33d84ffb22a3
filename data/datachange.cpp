/*
 * Holds one change notice and checks whether a batch of notices touches any of the given tables.
 */
#include "data/datachange.h"

#include <algorithm>

TDataChange::TDataChange(QObject *sourceWindow, int tableNumber, ChangeKind kind, qint64 id,
                         std::unique_ptr<TBaseRec> record)
    : m_source(sourceWindow), m_table(tableNumber), m_kind(kind), m_id(id), m_record(std::move(record))
{
}

bool ChangesTable(const TDataChangeList &changes, std::initializer_list<int> tableNumbers)
{
    // An empty batch or an empty table list gives false.
    return std::any_of(changes.begin(), changes.end(), [&](const std::unique_ptr<TDataChange> &c) {
        return std::find(tableNumbers.begin(), tableNumbers.end(), c->tableNumber()) != tableNumbers.end();
    });
}
