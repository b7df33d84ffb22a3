#pragma once
#include "data/baserec.h"
#include "data/schema.h"

#include <QStringList>
#include <QVector>

// The field list of a record class, taken from the schema description so that a
// table's columns are defined in one place only.

// The record field type that holds a column of this kind.
RecFieldType recFieldType(ColumnKind kind);

// The fields of a described table in column order (ID first, the audit columns
// last). Columns named in `secret` are marked secret: written as bound parameters,
// never as literals, so their values stay out of statement text and the SQL log.
// Raises EAmbrovexError for a table the schema does not describe.
// Columns named in `derived` are never written by an update (see RecFieldDef::derived).
QVector<RecFieldDef> schemaFieldDefs(const QString &table, const QStringList &secret = {},
                                     const QStringList &derived = {});
