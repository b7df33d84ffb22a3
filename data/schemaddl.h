#pragma once
#include "data/dbengine.h"
#include "data/schema.h"

#include <QString>
#include <QStringList>

// The SQL that makes the described schema on SQLite or PostgreSQL. Statements come
// back one per list entry, without a trailing ";", already in the engine's dialect:
// run them on the engine directly, not through the dialect translation.
//
// Change counters: every table has a row in TableStamp whose Counter moves with each
// insert, update or delete, inside the writing transaction. A reader takes the
// counters before it loads, so a change committed meanwhile is always seen as new.
namespace SchemaDdl {

// The case-insensitive collation (ICU, secondary strength): registered by the SQLite
// engine on every connection, created in the database on PostgreSQL.
inline constexpr const char kCollation[] = "ambrovex_ci";

// The longest name a custom form's data table may have: its design table's name plus
// the longest index name must fit PostgreSQL's 63-byte identifiers.
inline constexpr int kMaxFormTableNameLength = 43;

// Letters, digits and "_", not starting with a digit: a name that can stand in SQL
// without quotes.
bool isPlainIdentifier(const QString &name);
// A quoted identifier for names that may be SQL words (a custom form's field names).
// PostgreSQL gets the name in lower case, which is what the unquoted name means there,
// so the quoted and the unquoted spelling stay the same column.
QString quotedIdentifier(const QString &name, SqlEngineKind engine);

// Declared type of a column with its NOT NULL and default ("INT", "BOOLEAN NOT NULL DEFAULT 0").
QString columnType(const ColumnDef &column, SqlEngineKind engine);
// The database object's name of an index: table + "_" + index name.
QString indexObjectName(const QString &table, const IndexDef &index);
// A value written as an SQL literal for a column of the given kind.
QString sqlLiteral(const QVariant &value, ColumnKind kind);

QString createTable(const TableDef &table, SqlEngineKind engine);
QStringList createIndexes(const TableDef &table, SqlEngineKind engine);
QString placeholderInsert(const TableDef &table);

// What every database needs before its tables: the counter table and, on
// PostgreSQL, the collation and the counter function.
QStringList counterSetup(SqlEngineKind engine);
// The table's counter row and the triggers that move it.
QStringList counterStatements(const QString &table, SqlEngineKind engine);
// Only the triggers (the counter row exists): to put them back after a bulk load.
QStringList counterTriggers(const QString &table, SqlEngineKind engine);
QStringList dropCounterTriggers(const QString &table, SqlEngineKind engine);

// One table complete: the table, its indexes, its placeholder row, its counter.
QStringList tableStatements(const TableDef &table, SqlEngineKind engine);
// A custom form's data and design tables, complete. Raises EAmbrovexError for a name
// that is not a plain identifier starting "Form_" or is too long.
QStringList formTableStatements(const QString &dataTableName, SqlEngineKind engine);
// Drops a table with its counter row (its indexes and triggers go with it).
QStringList dropTableStatements(const QString &table, SqlEngineKind engine);
// Renames a described table (a custom form's tables) with its indexes and counter.
QStringList renameTableStatements(const QString &from, const QString &to, SqlEngineKind engine);

// Everything a new database is made of, in order: counters, every fixed table and
// the initial custom forms. No settings rows (the creator writes DBNAME and DBVERSION).
QStringList databaseStatements(SqlEngineKind engine);
// The same as a script, with a heading: the text of the shipped CreateDB scripts.
QString databaseScript(SqlEngineKind engine);
// File name of the shipped script in resources/ for an engine.
QString scriptFileName(SqlEngineKind engine);

} // namespace SchemaDdl
