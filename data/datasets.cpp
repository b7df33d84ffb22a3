/*
 * Row helpers over TMemTable that list, copy or compare field values by index, by column name or
 * by text.
 */
#include "data/datasets.h"

#include "base/exceptions.h"

void LoadDataSetToStrings(const TMemTable &table, QStringList &strings, int fieldIndex, bool allowDuplicates)
{
    // This is checked before the loop, so an invalid index throws even for an empty table.
    if (fieldIndex < 0 || fieldIndex >= table.columnCount())
        throw EAmbrovexError(QStringLiteral("uDBFuncs"), QStringLiteral("LoadDataSetToStrings"),
                             QStringLiteral("Invalid FieldIndex specified"));
    for (int r = 0; r < table.rowCount(); ++r) {
        const QString text = table.value(r, fieldIndex).toString();
        // contains scans the whole list, including entries that were there before the call, so
        // each row costs a linear search.
        if (allowDuplicates || !strings.contains(text))
            strings << text;
    }
}

void CopyRowByName(const TMemTable &source, int sourceRow, TMemTable &target, int targetRow)
{
    for (int c = 0; c < target.columnCount(); ++c) {
        const int s = source.fieldIndex(target.columns().at(c).name);
        // Target columns with no same-named source column keep their current values.
        if (s >= 0)
            target.setValue(targetRow, c, source.value(sourceRow, s));
    }
}

bool RowsEqual(const TMemTable &a, int rowA, const TMemTable &b, int rowB)
{
    if (a.columnCount() != b.columnCount())
        return false;
    for (int c = 0; c < a.columnCount(); ++c) {
        const FieldKind kind = a.columns().at(c).kind;
        if (kind != b.columns().at(c).kind)
            return false;
        if (kind == FieldKind::Blob)
            continue;
        // Values are compared as text, so differences that toString does not show go unnoticed.
        if (a.value(rowA, c).toString() != b.value(rowB, c).toString())
            return false;
    }
    return true;
}
