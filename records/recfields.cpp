/*
 * Maps schema column kinds to record field types and builds a record class's field list from the
 * schema description of its table. schemaFieldDefs reads the table's columns, keeps their order
 * and marks each column that is named in the secret or derived list.
 */
#include "records/recfields.h"

#include "base/exceptions.h"

RecFieldType recFieldType(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::LargeInt: return RecFieldType::LargeInt;
    case ColumnKind::Integer:
    // Both integer kinds share the one integer field type, so a SmallInt column is read and
    // written as a plain int.
    case ColumnKind::SmallInt: return RecFieldType::Integer;
    case ColumnKind::Boolean: return RecFieldType::Boolean;
    case ColumnKind::Float: return RecFieldType::Float;
    case ColumnKind::Money: return RecFieldType::Money;
    case ColumnKind::Date: return RecFieldType::Date;
    case ColumnKind::Time: return RecFieldType::Time;
    case ColumnKind::Timestamp: return RecFieldType::DateTime;
    // Text is held whole in memory whatever the column's width; the column decides
    // what the database keeps.
    case ColumnKind::VarChar: return RecFieldType::String;
    case ColumnKind::Memo: return RecFieldType::Memo;
    case ColumnKind::Blob: return RecFieldType::Blob;
    case ColumnKind::Graphic: return RecFieldType::Graphic;
    }
    // A kind that the switch does not list falls back to text.
    return RecFieldType::String;
}

QVector<RecFieldDef> schemaFieldDefs(const QString &table, const QStringList &secret, const QStringList &derived)
{
    const QVector<ColumnDef> columns = schemaColumns(table);
    // An empty column list is how the schema says the table is unknown.
    if (columns.isEmpty())
        throw EAmbrovexError(QStringLiteral("schemaFieldDefs"), QStringLiteral("Define"),
                             QStringLiteral("unknown table : ") + table);
    QVector<RecFieldDef> defs;
    defs.reserve(columns.size());
    for (const ColumnDef &c : columns)
        defs.append({c.name, recFieldType(c.kind), secret.contains(c.name, Qt::CaseInsensitive),
                     derived.contains(c.name, Qt::CaseInsensitive)});
    return defs;
}
