#include "data/schemaddl.h"

#include "base/exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

namespace {

bool isPg(SqlEngineKind engine)
{
    return engine == SqlEngineKind::Postgres;
}

QString sqlString(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// SQLite has one namespace for triggers, PostgreSQL one per table. The short names
// on PostgreSQL keep long form-table names inside its 63-byte identifiers.
QString triggerName(const QString &table, const char *event, SqlEngineKind engine)
{
    const QString name = QStringLiteral("stamp_") + QLatin1String(event);
    return isPg(engine) ? name : table + QLatin1Char('_') + name;
}

void requirePlain(const QString &name, const char *operation)
{
    if (!SchemaDdl::isPlainIdentifier(name))
        throw EAmbrovexError(QStringLiteral("SchemaDdl"), QString::fromLatin1(operation),
                             QStringLiteral("invalid table name : ") + name);
}

const TableDef &describedTable(const QString &name, const char *operation)
{
    const TableDef *t = schemaTable(name);
    if (!t)
        throw EAmbrovexError(QStringLiteral("SchemaDdl"), QString::fromLatin1(operation),
                             QStringLiteral("unknown table : ") + name);
    return *t;
}

// The table description under the name the database uses (per-form tables are
// described by their template).
TableDef describedAs(const QString &name, const char *operation)
{
    TableDef t = describedTable(name, operation);
    t.name = name;
    return t;
}

} // namespace

namespace SchemaDdl {

bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

QString quotedIdentifier(const QString &name, SqlEngineKind engine)
{
    QString n = isPg(engine) ? name.toLower() : name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString columnType(const ColumnDef &column, SqlEngineKind engine)
{
    const bool pg = isPg(engine);
    QString type;
    switch (column.kind) {
    // SQLite: "INTEGER" reads back as 64-bit, "INT" and "SMALLINT" as 32-bit.
    case ColumnKind::LargeInt: type = pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"); break;
    case ColumnKind::Integer: type = pg ? QStringLiteral("INTEGER") : QStringLiteral("INT"); break;
    case ColumnKind::SmallInt: type = QStringLiteral("SMALLINT"); break;
    case ColumnKind::Boolean: type = QStringLiteral("BOOLEAN"); break;
    case ColumnKind::Float: type = pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("FLOAT"); break;
    case ColumnKind::Money: type = pg ? QStringLiteral("NUMERIC(19,4)") : QStringLiteral("MONEY"); break;
    case ColumnKind::Date: type = QStringLiteral("DATE"); break;
    case ColumnKind::Time: type = QStringLiteral("TIME"); break;
    case ColumnKind::Timestamp: type = QStringLiteral("TIMESTAMP"); break;
    case ColumnKind::VarChar: type = QStringLiteral("VARCHAR(%1)").arg(column.width > 0 ? column.width : 255); break;
    // On SQLite a declared "MEMO" gets numeric affinity, which would store a memo of
    // "007" as the number 7; "TEXT" keeps the text and still reads back as a memo.
    case ColumnKind::Memo: type = QStringLiteral("TEXT"); break;
    case ColumnKind::Blob:
    case ColumnKind::Graphic: type = pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"); break;
    }
    if (column.notNull)
        type += QStringLiteral(" NOT NULL");
    if (column.kind == ColumnKind::Boolean && column.notNull)
        type += pg ? QStringLiteral(" DEFAULT false") : QStringLiteral(" DEFAULT 0");
    return type;
}

QString indexObjectName(const QString &table, const IndexDef &index)
{
    return table + QLatin1Char('_') + index.name;
}

QString sqlLiteral(const QVariant &value, ColumnKind kind)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (kind) {
    case ColumnKind::Boolean: return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ColumnKind::LargeInt:
    case ColumnKind::Integer:
    case ColumnKind::SmallInt: return QString::number(value.toLongLong());
    case ColumnKind::Float:
    case ColumnKind::Money: return QString::number(value.toDouble(), 'g', 17);
    case ColumnKind::Date: return sqlString(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case ColumnKind::Time: return sqlString(value.toTime().toString(QStringLiteral("HH:mm:ss")));
    case ColumnKind::Timestamp: return sqlString(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    default: return sqlString(value.toString());
    }
}

QString createTable(const TableDef &table, SqlEngineKind engine)
{
    QStringList lines;
    for (const ColumnDef &c : table.columns) {
        QString line = QStringLiteral("  ") + c.name + QLatin1Char(' ') + columnType(c, engine);
        if (c.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            line += QStringLiteral(" PRIMARY KEY");
        lines << line;
    }
    return QStringLiteral("CREATE TABLE ") + table.name + QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n"))
           + QStringLiteral("\n)");
}

QStringList createIndexes(const TableDef &table, SqlEngineKind)
{
    QStringList out;
    for (const IndexDef &i : table.indexes) {
        QStringList cols;
        for (const QString &name : i.columns) {
            const ColumnDef *c = table.column(name);
            QString text = name;
            if (i.nocase && c && c->isText())
                text += QStringLiteral(" COLLATE ") + QLatin1String(kCollation);
            cols << text;
        }
        out << (i.unique ? QStringLiteral("CREATE UNIQUE INDEX ") : QStringLiteral("CREATE INDEX "))
                   + indexObjectName(table.name, i) + QStringLiteral(" ON ") + table.name + QStringLiteral(" (")
                   + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return out;
}

QString placeholderInsert(const TableDef &table)
{
    const QVector<QVariant> values = placeholderRow(table);
    QStringList names, literals;
    for (int i = 0; i < table.columns.size(); ++i) {
        if (values[i].isNull())
            continue;
        names << table.columns[i].name;
        literals << sqlLiteral(values[i], table.columns[i].kind);
    }
    return QStringLiteral("INSERT INTO ") + table.name + QStringLiteral(" (") + names.join(QLatin1Char(','))
           + QStringLiteral(") VALUES (") + literals.join(QLatin1Char(',')) + QLatin1Char(')');
}

QStringList counterSetup(SqlEngineKind engine)
{
    QStringList out;
    if (isPg(engine))
        out << QStringLiteral("CREATE COLLATION IF NOT EXISTS %1 (provider = icu, locale = 'und-u-ks-level2', "
                              "deterministic = false)")
                   .arg(QLatin1String(kCollation));
    out << QStringLiteral("CREATE TABLE TableStamp (\n"
                          "  TableName VARCHAR(63) NOT NULL PRIMARY KEY,\n"
                          "  Counter %1 NOT NULL DEFAULT 0\n"
                          ")")
               .arg(isPg(engine) ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"));
    if (isPg(engine)) {
        // One function for every table; the table's name comes as the trigger's argument.
        // Statement triggers see the statement's rows as "changed_rows", so a statement
        // that touched no row leaves the counter alone, as the SQLite row triggers do.
        out << QStringLiteral("CREATE OR REPLACE FUNCTION ambrovex_stamp() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                              "BEGIN\n"
                              "  IF TG_OP <> 'TRUNCATE' THEN\n"
                              "    IF NOT EXISTS (SELECT 1 FROM changed_rows) THEN\n"
                              "      RETURN NULL;\n"
                              "    END IF;\n"
                              "  END IF;\n"
                              "  INSERT INTO TableStamp (TableName, Counter) VALUES (TG_ARGV[0], 1)\n"
                              "    ON CONFLICT (TableName) DO UPDATE SET Counter = TableStamp.Counter + 1;\n"
                              "  RETURN NULL;\n"
                              "END\n"
                              "$$");
    }
    return out;
}

QStringList counterStatements(const QString &table, SqlEngineKind engine)
{
    QStringList out;
    out << QStringLiteral("INSERT INTO TableStamp (TableName, Counter) VALUES (%1, 0)").arg(sqlString(table));
    out << counterTriggers(table, engine);
    return out;
}

QStringList counterTriggers(const QString &table, SqlEngineKind engine)
{
    QStringList out;
    if (isPg(engine)) {
        const QString call = QStringLiteral(" FOR EACH STATEMENT EXECUTE FUNCTION ambrovex_stamp(%1)").arg(sqlString(table));
        out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 REFERENCING NEW TABLE AS changed_rows")
                       .arg(triggerName(table, "ins", engine), table)
                   + call;
        out << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 REFERENCING NEW TABLE AS changed_rows")
                       .arg(triggerName(table, "upd", engine), table)
                   + call;
        out << QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 REFERENCING OLD TABLE AS changed_rows")
                       .arg(triggerName(table, "del", engine), table)
                   + call;
        out << QStringLiteral("CREATE TRIGGER %1 AFTER TRUNCATE ON %2").arg(triggerName(table, "trunc", engine), table)
                   + call;
        return out;
    }
    const QString bump = QStringLiteral(" BEGIN INSERT INTO TableStamp (TableName, Counter) VALUES (%1, 1) "
                                        "ON CONFLICT (TableName) DO UPDATE SET Counter = Counter + 1; END")
                             .arg(sqlString(table));
    for (const auto &[event, verb] : {std::pair{"ins", "INSERT"}, std::pair{"upd", "UPDATE"}, std::pair{"del", "DELETE"}})
        out << QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3")
                       .arg(triggerName(table, event, engine), QLatin1String(verb), table)
                   + bump;
    return out;
}

QStringList dropCounterTriggers(const QString &table, SqlEngineKind engine)
{
    QStringList out;
    QList<const char *> events = {"ins", "upd", "del"};
    if (isPg(engine))
        events << "trunc";
    for (const char *event : events) {
        out << (isPg(engine) ? QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(triggerName(table, event, engine), table)
                             : QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(triggerName(table, event, engine)));
    }
    return out;
}

QStringList tableStatements(const TableDef &table, SqlEngineKind engine)
{
    QStringList out;
    out << createTable(table, engine);
    out << createIndexes(table, engine);
    // The placeholder goes in before the triggers: a new table's counter starts at 0.
    out << placeholderInsert(table);
    out << counterStatements(table.name, engine);
    return out;
}

QStringList formTableStatements(const QString &dataTableName, SqlEngineKind engine)
{
    requirePlain(dataTableName, "formTableStatements");
    if (!dataTableName.startsWith(QLatin1String("Form_"), Qt::CaseInsensitive)
        || dataTableName.endsWith(QLatin1String("_Design"), Qt::CaseInsensitive)
        || dataTableName.size() > kMaxFormTableNameLength)
        throw EAmbrovexError(QStringLiteral("SchemaDdl"), QStringLiteral("formTableStatements"),
                             QStringLiteral("invalid form table name : ") + dataTableName);
    return tableStatements(formDataTable(dataTableName), engine)
           + tableStatements(formDesignTable(dataTableName), engine);
}

QStringList dropTableStatements(const QString &table, SqlEngineKind)
{
    requirePlain(table, "dropTableStatements");
    return {QStringLiteral("DROP TABLE IF EXISTS ") + table,
            QStringLiteral("DELETE FROM TableStamp WHERE TableName = ") + sqlString(table)};
}

QStringList renameTableStatements(const QString &from, const QString &to, SqlEngineKind engine)
{
    requirePlain(from, "renameTableStatements");
    requirePlain(to, "renameTableStatements");
    const TableDef oldTable = describedAs(from, "renameTableStatements");
    const TableDef newTable = describedAs(to, "renameTableStatements");
    QStringList out;
    // Index names carry the table's name and triggers its name as a literal: both are
    // made again under the new name, so the old name is free for a new table.
    out << dropCounterTriggers(from, engine);
    for (const IndexDef &i : oldTable.indexes)
        out << QStringLiteral("DROP INDEX IF EXISTS ") + indexObjectName(from, i);
    out << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to);
    out << createIndexes(newTable, engine);
    out << QStringLiteral("DELETE FROM TableStamp WHERE TableName = ") + sqlString(from);
    out << counterStatements(to, engine);
    return out;
}

QStringList databaseStatements(SqlEngineKind engine)
{
    QStringList out = counterSetup(engine);
    for (const TableDef *t : fixedTables())
        out << tableStatements(*t, engine);
    for (const QString &form : initialFormTables())
        out << formTableStatements(form, engine);
    return out;
}

QString databaseScript(SqlEngineKind engine)
{
    QString text = QStringLiteral("-- Ambrovex database schema %1 for %2.\n"
                                  "-- Generated by \"ambrovex-admin ddl --engine %3\" from the schema description; "
                                  "do not edit.\n\n")
                       .arg(schemaVersion(), isPg(engine) ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"),
                            isPg(engine) ? QStringLiteral("postgres") : QStringLiteral("sqlite"));
    for (const QString &statement : databaseStatements(engine))
        text += statement + QStringLiteral(";\n\n");
    return text;
}

QString scriptFileName(SqlEngineKind engine)
{
    return isPg(engine) ? QStringLiteral("CreateDB-PostgreSQL.txt") : QStringLiteral("CreateDB.txt");
}

} // namespace SchemaDdl
