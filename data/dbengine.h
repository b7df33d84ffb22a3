#pragma once
#include "base/exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class TMemTable;

// The conditions the program tells users about; engines map their own codes to these.
enum class DbErrorKind {
    Other,
    UniqueValue,       // a unique index or key would be violated
    RequiredField,     // a NOT NULL column was left empty
    RecordLocked,      // another user holds a lock (busy, lock timeout, deadlock)
    TableInaccessible, // table or file missing or cannot be opened
    AccessDenied,      // read-only file, missing privilege
    ConnectionLost,    // the server went away during work
    CannotConnect,     // the server could not be reached at all
    Cancelled,         // the user cancelled the statement
};

// Every engine error becomes one of these. Table, column and constraint come from
// the engine's structured error fields, never from parsing message text.
class EDatabaseError : public EAmbrovexError {
public:
    EDatabaseError(DbErrorKind kind, const QString &message, const QString &engineCode = {},
                   const QString &table = {}, const QString &column = {}, const QString &constraint = {});
    QString className() const override { return QStringLiteral("EDatabaseError"); }
    DbErrorKind kind() const { return m_kind; }
    QString engineCode() const { return m_engineCode; }
    QString table() const { return m_table; }
    QString column() const { return m_column; }
    QString constraintName() const { return m_constraint; }

private:
    DbErrorKind m_kind;
    QString m_engineCode;
    QString m_table;
    QString m_column;
    QString m_constraint;
};

// Column kinds as the schema declares them; results carry them so that money,
// dates and booleans come back typed on both engines.
enum class FieldKind { Unknown, Integer, LargeInt, Boolean, Float, Money, String, Memo, Date, Time, DateTime, Blob };

struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::Unknown;
};

// Values read back: LargeInt/Integer -> qint64, Boolean -> bool, Float -> double,
// Money -> Currency, String/Memo -> QString, Date -> QDate, Time -> QTime,
// DateTime -> QDateTime, Blob -> QByteArray; SQL NULL -> a null QVariant.
class IDbResult {
public:
    virtual ~IDbResult() = default;
    virtual int columnCount() const = 0;
    virtual FieldDef column(int index) const = 0;
    // Moves to the next row; false after the last one.
    virtual bool next() = 0;
    virtual QVariant value(int index) const = 0;
    // Appends the current row to a table whose columns are this result's. Engines
    // override it to store each cell straight into the table's typed columns: long
    // lists are read cell by cell, and a QVariant per cell costs more than the
    // engine's own decoding.
    virtual void appendRowTo(TMemTable &table) const;
    // The number of rows when the engine knows it before they are read, else -1.
    virtual int rowCountHint() const { return -1; }
};

// A value bound to a named parameter (":Name" in the SQL text).
struct BoundParam {
    QString name;
    QVariant value; // QByteArray for BLOBs
};

enum class SqlEngineKind { Sqlite, Postgres };

class IDbEngine {
public:
    virtual ~IDbEngine() = default;

    virtual SqlEngineKind kind() const = 0;
    virtual QString engineName() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Runs one statement or a script of several separated by ";".
    virtual void execScript(const QString &sql) = 0;
    // Runs one statement with named parameters bound.
    virtual void execParams(const QString &sql, const QVector<BoundParam> &params) = 0;
    // Runs one query; the result is read forward only.
    virtual std::unique_ptr<IDbResult> query(const QString &sql, const QVector<BoundParam> &params = {}) = 0;
    // Rows changed by the last statement run through execScript or execParams.
    virtual qint64 rowsAffected() const = 0;

    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // Polled during long statements; returning true asks the engine to stop the statement,
    // which then fails with DbErrorKind::Cancelled.
    virtual void setInterruptCheck(std::function<bool()> check) = 0;

    virtual QStringList tableNames() = 0;
};
