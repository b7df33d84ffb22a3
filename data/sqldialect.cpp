#include "data/sqldialect.h"

QString translateSql(const QString &sql, SqlEngineKind kind)
{
    Q_UNUSED(kind);
    return sql;
}
