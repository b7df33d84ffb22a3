#include "data/dbengine.h"

EDatabaseError::EDatabaseError(DbErrorKind kind, const QString &message, const QString &engineCode,
                               const QString &table, const QString &column, const QString &constraint)
    : EAmbrovexError(message), m_kind(kind), m_engineCode(engineCode), m_table(table), m_column(column),
      m_constraint(constraint)
{
}
