/*
 * Builds the engine error from its kind and structured fields, and gives results a generic row
 * copy through QVariant.
 */
#include "data/dbengine.h"

#include "data/memtable.h"

EDatabaseError::EDatabaseError(DbErrorKind kind, const QString &message, const QString &engineCode,
                               const QString &table, const QString &column, const QString &constraint)
    : EAmbrovexError(message), m_kind(kind), m_engineCode(engineCode), m_table(table), m_column(column),
      m_constraint(constraint)
{
}

void IDbResult::appendRowTo(TMemTable &table) const
{
    const int r = table.appendNullRow();
    // Extra result columns are dropped; table columns beyond the result's stay null.
    const int n = std::min(columnCount(), table.columnCount());
    for (int i = 0; i < n; ++i)
        table.setValue(r, i, value(i));
}
