#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The one description of the database: every table with its number, its columns in
// table order, its indexes and its placeholder row. The DDL of both engines, new
// databases and the shipped scripts are all generated from it (records/schemaddl.h).

// Version of the schema described here, as stored in Setting DBVERSION.
inline constexpr const char kSchemaVersion[] = "3.02";
QString schemaVersion();

// Kinds of columns as the program holds them. Each maps to one declared type per
// engine, chosen so that the engine reports the kind back (see schemaddl.cpp).
enum class ColumnKind { LargeInt, Integer, SmallInt, Boolean, Float, Money, Date, Time, Timestamp, VarChar, Memo, Blob, Graphic };

struct ColumnDef {
    QString name;
    ColumnKind kind = ColumnKind::LargeInt;
    int width = 0; // VARCHAR only
    bool notNull = false;

    bool isText() const { return kind == ColumnKind::VarChar || kind == ColumnKind::Memo; }
};

struct IndexDef {
    // The name the program knows ("idxCase_ID"); the database object is called
    // table + "_" + name, because index names are unique per database.
    QString name;
    QStringList columns;
    bool unique = false;
    // Text columns of the index are ordered with the case-insensitive collation,
    // so that lists ordered that way can read the index instead of sorting.
    bool nocase = false;
};

struct TableDef {
    // Fixed table number (0..58); -1 for the change-counter table.
    int number = -1;
    // As spelled in the program. For the per-form kinds (25, 26) the template's name
    // ("Form", "FormDesign") until formDataTable()/formDesignTable() give it a real one.
    QString name;
    QVector<ColumnDef> columns;
    QVector<IndexDef> indexes;
    // Placeholder values that differ from the rule of placeholderRow().
    QHash<QString, QVariant> placeholderOverrides;
    // A per-form template: the program makes one such table per custom form.
    bool perForm = false;

    int columnIndex(const QString &column) const; // case-insensitive; -1 when absent
    const ColumnDef *column(const QString &column) const;
    QStringList columnNames() const;
};

// Every numbered table, in number order (0..58). Numbers 25 and 26 are the templates
// of a custom form's data and design tables (perForm is set; never created as such).
const QVector<TableDef> &schemaTables();
// The tables a new database is made with as described: every numbered table but the
// two per-form templates.
QVector<const TableDef *> fixedTables();
// By number; nullptr outside 0..58.
const TableDef *schemaTable(int number);
// By name, without regard to case. A name starting with "Form_" is a custom form's
// table and gives the data template, or the design template when it ends "_Design".
const TableDef *schemaTable(const QString &name);
// The columns of a table named as schemaTable(name) finds it; empty when unknown.
QVector<ColumnDef> schemaColumns(const QString &table);

// The values of a table's placeholder row, one per column: ID 0, every 64-bit
// reference 0, booleans false, other NOT NULL columns 0 (or the override), all else NULL.
QVector<QVariant> placeholderRow(const TableDef &table);

// ---- Custom forms ----
// A custom form's data table with no fields yet, and its design table.
TableDef formDataTable(const QString &dataTableName);
TableDef formDesignTable(const QString &dataTableName);
QString formDesignTableName(const QString &dataTableName);
// The forms every database has from the start: the extra fields of patients, cases
// and sessions (data table names).
QStringList initialFormTables();
// A column for a field of a custom form. Unlike the fixed tables, a form's yes/no
// field may be NULL (its tick box has a third, grey state).
ColumnDef formFieldColumn(const QString &name, ColumnKind kind, int width = 0);

// ---- Change counters ----
// The table of per-table change counters, bumped in the same transaction as the change:
// TableName (the key, as the schema spells the table) and Counter.
inline constexpr const char kTableStampName[] = "TableStamp";
TableDef tableStampTable();

// Every table and column name as the schema spells it (fixed tables, form templates
// and the counter table), each once. The PostgreSQL engine folds unquoted names to
// lower case; with these it gives result columns the schema's spelling.
QStringList schemaIdentifiers();

// The column kind's name in the original dialect ("LARGEINT", "VARCHAR(60)"...).
QString columnKindName(const ColumnDef &column);
