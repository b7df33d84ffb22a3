#pragma once
#include "data/memtable.h"

#include <QStringList>

// Helpers over rows of memory tables (cached lists and query results).

// Appends the field's text of every row, skipping texts already in the list unless
// duplicates are allowed. A field index beyond the last field raises
// "uDBFuncs.LoadDataSetToStrings failed : Invalid FieldIndex specified".
void LoadDataSetToStrings(const TMemTable &table, QStringList &strings, int fieldIndex, bool allowDuplicates);
// Every field of the target row takes the source field of the same name, where there is one.
void CopyRowByName(const TMemTable &source, int sourceRow, TMemTable &target, int targetRow);
// Same number of fields, the same kinds in the same order, and equal texts in every
// field except BLOBs.
bool RowsEqual(const TMemTable &a, int rowA, const TMemTable &b, int rowB);
