#include "data/sqliteengine.h"

#include "data/cellreuse.h"
#include "data/collation.h"
#include "data/currency.h"
#include "data/isodatetime.h"
#include "platform/privatefiles.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <sqlite3.h>

namespace {

// open() registers this to run every 1000 virtual-machine steps; returning 1 aborts the running
// statement with SQLITE_INTERRUPT, which kindOf reports as Cancelled.
int progressHandler(void *self)
{
    return static_cast<SqliteEngine *>(self)->interrupted() ? 1 : 0;
}

// Exact extended codes are tried first so constraint subkinds are told apart; after that only the
// primary code in the low byte counts. For example, SQLITE_BUSY_SNAPSHOT has SQLITE_BUSY as its
// low byte and gives RecordLocked, while SQLITE_CONSTRAINT_CHECK matches no case and gives Other.
DbErrorKind kindOf(int extended)
{
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return DbErrorKind::UniqueValue;
    case SQLITE_CONSTRAINT_NOTNULL:
        return DbErrorKind::RequiredField;
    case SQLITE_INTERRUPT:
        return DbErrorKind::Cancelled;
    default:
        break;
    }
    switch (extended & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbErrorKind::RecordLocked;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return DbErrorKind::TableInaccessible;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DbErrorKind::AccessDenied;
    case SQLITE_INTERRUPT:
        return DbErrorKind::Cancelled;
    default:
        return DbErrorKind::Other;
    }
}

// The fixed text for a code, used where no connection handle exists to give a specific message.
QString sqliteKindText(int extended) { return QString::fromUtf8(sqlite3_errstr(extended)); }

// Finalizes on every way out of a scope, including the throw from raise(); finalizing a null
// handle does nothing.
struct Stmt {
    sqlite3_stmt *s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// A name without ":" gets one, so "id" and ":id" both bind ":id". Parameters the statement lacks
// are skipped, so one list can serve several statements. Null is tested first, so a null variant
// of any type binds SQL NULL. Dates and times are written as text that matches the literals of the
// SQL helpers, times always with seconds. SQLITE_TRANSIENT makes SQLite copy the bytes, which is
// needed because each toUtf8() buffer dies at the end of its statement.
void bindParams(SqliteEngine *engine, sqlite3_stmt *stmt, const QVector<BoundParam> &params)
{
    for (const BoundParam &p : params) {
        QString name = p.name;
        if (!name.startsWith(QLatin1Char(':')))
            name.prepend(QLatin1Char(':'));
        const int idx = sqlite3_bind_parameter_index(stmt, name.toUtf8().constData());
        if (idx == 0)
            continue; // a parameter the statement does not use
        const QVariant &v = p.value;
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, idx);
        } else if (v.metaType() == QMetaType::fromType<QByteArray>()) {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(stmt, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        } else if (v.metaType() == QMetaType::fromType<Currency>()) {
            rc = sqlite3_bind_double(stmt, idx, v.value<Currency>().toDouble());
        } else if (v.metaType() == QMetaType::fromType<bool>()) {
            rc = sqlite3_bind_int(stmt, idx, v.toBool() ? 1 : 0);
        } else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong
                   || v.metaType().id() == QMetaType::UInt || v.metaType().id() == QMetaType::Long) {
            rc = sqlite3_bind_int64(stmt, idx, v.toLongLong());
        } else if (v.metaType().id() == QMetaType::Double) {
            rc = sqlite3_bind_double(stmt, idx, v.toDouble());
        } else if (v.metaType().id() == QMetaType::QDate) {
            rc = sqlite3_bind_text(stmt, idx, v.toDate().toString(Qt::ISODate).toUtf8().constData(), -1,
                                   SQLITE_TRANSIENT);
        } else if (v.metaType().id() == QMetaType::QTime) {
            rc = sqlite3_bind_text(stmt, idx, v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8().constData(),
                                   -1, SQLITE_TRANSIENT);
        } else if (v.metaType().id() == QMetaType::QDateTime) {
            rc = sqlite3_bind_text(
                stmt, idx, IsoText::format(v.toDateTime()).toUtf8().constData(), -1,
                SQLITE_TRANSIENT);
        } else {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, idx, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        }
        // The throw leaves finalizing to the caller: Stmt in execParams, the catch in query.
        if (rc != SQLITE_OK)
            engine->raise(rc);
    }
}

// Owns the statement and finalizes it in its destructor. If the constructor throws, this
// destructor does not run, and query() finalizes the statement instead.
class SqliteResult : public DecodingResult<SqliteResult> {
public:
    SqliteResult(SqliteEngine *engine, sqlite3_stmt *stmt) : m_engine(engine), m_stmt(stmt)
    {
        const int n = sqlite3_column_count(stmt);
        m_columns.resize(n);
        for (int i = 0; i < n; ++i)
            m_columns[i].kind = fieldKindFromDeclType(sqlite3_column_decltype(stmt, i));
        // Expressions carry no declared type: take the kind from the first row.
        m_pending = stepRow();
        for (int i = 0; i < n; ++i) {
            if (m_columns[i].kind != FieldKind::Unknown || !m_pending)
                continue;
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: m_columns[i].kind = FieldKind::LargeInt; break;
            case SQLITE_FLOAT: m_columns[i].kind = FieldKind::Float; break;
            case SQLITE_BLOB: m_columns[i].kind = FieldKind::Blob; break;
            case SQLITE_TEXT: m_columns[i].kind = FieldKind::String; break;
            default: break;
            }
        }
        m_first = true;
    }
    ~SqliteResult() override { sqlite3_finalize(m_stmt); }

    int columnCount() const override { return int(m_columns.size()); }
    // m_columns is mutable so that this const call can store the name it looks up.
    FieldDef column(int index) const override
    {
        // Named on first use: a record load reads values by position and never asks.
        FieldDef &c = m_columns[index];
        if (c.name.isNull())
            c.name = QString::fromUtf8(sqlite3_column_name(m_stmt, index));
        return c;
    }

    // After a DONE or an error, m_done stops any further stepping of a finished statement.
    bool next() override
    {
        if (m_first) {
            m_first = false;
            return m_pending;
        }
        if (m_done)
            return false;
        return stepRow();
    }

private:
    friend class DecodingResult<SqliteResult>;

    // Hands the cell's value to make(value); make() for SQL NULL. Texts come as Utf8Cell,
    // valid until the next step. Rows read in a row share repeated stamps through reuse.
    template <typename Make> void decode(int i, CellReuse *reuse, Make &&make) const
    {
        const int type = sqlite3_column_type(m_stmt, i);
        if (type == SQLITE_NULL)
            return make();
        switch (m_columns[i].kind) {
        case FieldKind::Integer:
        case FieldKind::LargeInt:
            if (type == SQLITE_TEXT)
                return make(text(i).toLongLong());
            return make(qint64(sqlite3_column_int64(m_stmt, i)));
        case FieldKind::Boolean:
            if (type == SQLITE_TEXT) {
                const QString t = text(i).toUpper();
                return make(t == QLatin1String("TRUE") || t == QLatin1String("1"));
            }
            return make(sqlite3_column_int64(m_stmt, i) != 0);
        case FieldKind::Float:
            return make(sqlite3_column_double(m_stmt, i));
        case FieldKind::Money:
            if (type == SQLITE_INTEGER)
                return make(Currency::fromUnits(qint64(sqlite3_column_int64(m_stmt, i))));
            if (type == SQLITE_TEXT)
                return make(Currency::parse(text(i)));
            return make(Currency::fromDouble(sqlite3_column_double(m_stmt, i)));
        case FieldKind::Date: return make(IsoText::date(raw(i), rawLength(i)));
        case FieldKind::Time: return make(IsoText::time(raw(i), rawLength(i)));
        case FieldKind::DateTime: {
            const char *p = raw(i);
            const int len = rawLength(i);
            return make(reuse ? reuse->dateTime(p, len) : IsoText::dateTime(p, len));
        }
        case FieldKind::Blob: {
            const void *p = sqlite3_column_blob(m_stmt, i);
            const int n = sqlite3_column_bytes(m_stmt, i);
            return make(QByteArray(static_cast<const char *>(p), n));
        }
        case FieldKind::String:
        case FieldKind::Memo:
        case FieldKind::Unknown:
            break;
        }
        switch (type) {
        case SQLITE_INTEGER: return make(qint64(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT: return make(sqlite3_column_double(m_stmt, i));
        case SQLITE_BLOB: {
            const void *p = sqlite3_column_blob(m_stmt, i);
            return make(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, i)));
        }
        default: {
            const char *p = raw(i); // the text before its length, as SQLite asks
            return make(Utf8Cell{p, rawLength(i)});
        }
        }
    }

    const char *raw(int i) const { return reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)); }
    int rawLength(int i) const { return sqlite3_column_bytes(m_stmt, i); }

    // Copies the cell into a QString, unlike raw(), whose pointer becomes invalid at the next
    // step.
    QString text(int i) const
    {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, i));
    }

    // Sets m_done on SQLITE_DONE and on errors, so a failed step is never retried; errors are
    // thrown with the connection's message.
    bool stepRow()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        m_done = true;
        if (rc == SQLITE_DONE)
            return false;
        m_engine->raise(rc);
    }

    SqliteEngine *m_engine;
    sqlite3_stmt *m_stmt;
    mutable QVector<FieldDef> m_columns;
    bool m_pending = false;
    bool m_first = true;
    bool m_done = false;
};

} // namespace

// Order matters. MONEY and NUMERIC(19,4) come before the INT tests, and only SMALLINT, INT and
// INT4 give Integer, so "INTEGER" and "BIGINT" fall to the contains-INT test and give LargeInt.
// "VARCHAR(40)" gives String. Only the first 48 characters are compared.
FieldKind fieldKindFromDeclType(const char *declType)
{
    if (!declType)
        return FieldKind::Unknown;
    // Upper-cased on the stack: every query maps every column, and declared types are short.
    char upper[48];
    qsizetype n = 0;
    for (; declType[n] && n < qsizetype(sizeof upper); ++n) {
        const char c = declType[n];
        upper[n] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    const QByteArrayView t(upper, n);
    if (t.startsWith("MONEY") || t.startsWith("NUMERIC(19,4)"))
        return FieldKind::Money;
    if (t.startsWith("BOOL"))
        return FieldKind::Boolean;
    if (t == "TIMESTAMP" || t == "DATETIME")
        return FieldKind::DateTime;
    if (t == "DATE")
        return FieldKind::Date;
    if (t == "TIME")
        return FieldKind::Time;
    if (t.startsWith("SMALLINT") || t == "INT" || t == "INT4")
        return FieldKind::Integer;
    if (t.contains("INT"))
        return FieldKind::LargeInt;
    if (t.startsWith("FLOAT") || t.startsWith("REAL") || t.startsWith("DOUBLE"))
        return FieldKind::Float;
    if (t.contains("BLOB") || t == "GRAPHIC" || t == "BYTEA")
        return FieldKind::Blob;
    if (t == "MEMO" || t == "TEXT")
        return FieldKind::Memo;
    if (t.contains("CHAR"))
        return FieldKind::String;
    return FieldKind::Unknown;
}

SqliteEngine::SqliteEngine() = default;

// Empty text stays empty, and a relative path is made absolute so that it starts with "/".
// QFile::encodeName gives the bytes in the platform's file-name encoding.
QByteArray SqliteEngine::fileName(const QString &file)
{
    // The library is built to read names starting with "file:" as URIs, whatever the
    // open flags say; an absolute path starts with "/" and is read as it is.
    return QFile::encodeName(file.isEmpty() ? file : QFileInfo(file).absoluteFilePath());
}

SqliteEngine::~SqliteEngine()
{
    close();
}

// Any open connection is closed first, so the object never holds two. Without create, a missing
// file fails with SQLITE_CANTOPEN, which reports as TableInaccessible.
void SqliteEngine::open(const QString &file, bool create)
{
    close();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create) {
        flags |= SQLITE_OPEN_CREATE;
        // A new database starts private (or shared with the group of a folder that is
        // shared on purpose); the engine gives its WAL and shared-memory files the
        // database file's mode.
        const QString folder = QFileInfo(file).absolutePath();
        PrivateFiles::MakeFolder(folder);
        PrivateFiles::CreateFile(file, PrivateFiles::DatabaseFileMode(folder));
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(fileName(file).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails; it carries the specific message
        // and must still be closed.
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : sqliteKindText(rc);
        sqlite3_close(db);
        throw EDatabaseError(kindOf(rc), QStringLiteral("Unable to open ") + file + QStringLiteral(" : ") + msg,
                             QString::number(rc));
    }
    m_db = db;
    // Extended codes must be on for kindOf and raise to tell UNIQUE from NOT NULL failures.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 10000);
    sqlite3_create_collation_v2(m_db, kAmbrovexCollationName, SQLITE_UTF8, nullptr, AmbrovexCollateCi, nullptr);
    sqlite3_progress_handler(m_db, 1000, progressHandler, this);
    try {
        // 32 MB of page cache instead of the engine's 2 MB: list searches jump from the
        // index to rows all over a large patient table, and with the small cache every
        // search read its pages from the file again.
        execScript(QStringLiteral(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF; PRAGMA cache_size=-32768"));
    } catch (...) {
        close();
        throw;
    }
}

void SqliteEngine::close()
{
    if (m_db) {
        // sqlite3_close_v2 delays the real close until every statement, including those of results
        // still alive, is finalized. Clearing m_db makes later calls raise ConnectionLost.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Does nothing while closed; open() sets the timeout back to 10000 ms.
void SqliteEngine::setBusyTimeout(int ms)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

bool SqliteEngine::interrupted() const
{
    // With no callback set, no statement is ever interrupted.
    return m_interrupt && m_interrupt();
}

void SqliteEngine::raise(int rc, const QString &context) const
{
    // The connection's extended code is used only when its primary code matches rc. For example,
    // rc 19 (SQLITE_CONSTRAINT) with extended 2067 gives 2067 and so UniqueValue; an rc from a
    // bind that the connection's last error does not match is kept as it is.
    const int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
    const int code = (extended & 0xff) == (rc & 0xff) ? extended : rc;
    QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : sqliteKindText(rc);
    if (!context.isEmpty())
        message = context + QStringLiteral(" : ") + message;
    QString table, column;
    // SQLite reports the failing columns of a constraint only in its fixed
    // "<KIND> constraint failed: Table.Column[, Table.Column]" form.
    const DbErrorKind kind = kindOf(code);
    if (kind == DbErrorKind::UniqueValue || kind == DbErrorKind::RequiredField) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        // For "UNIQUE constraint failed: Patient.Code, Patient.Branch", the text after "failed: "
        // (8 characters) up to the first comma is "Patient.Code", which gives table Patient and
        // column Code. Only the first column is reported.
        const int colon = msg.indexOf(QStringLiteral("failed: "));
        if (colon >= 0) {
            const QString first = msg.mid(colon + 8).section(QLatin1Char(','), 0, 0).trimmed();
            table = first.section(QLatin1Char('.'), 0, 0);
            column = first.section(QLatin1Char('.'), 1);
        }
    }
    throw EDatabaseError(kind, message, QString::number(code), table, column);
}

// Each statement is prepared from the remaining tail and run until done; the rows are discarded.
// Statements before a failing one stay executed. m_rowsAffected holds what sqlite3_changes64 gives
// after the last statement.
void SqliteEngine::execScript(const QString &sql)
{
    if (!m_db)
        throw EDatabaseError(DbErrorKind::ConnectionLost, QStringLiteral("The database is not open"));
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = utf8.constData();
    const char *end = tail + utf8.size();
    m_rowsAffected = 0;
    while (tail < end) {
        Stmt stmt;
        const char *next = nullptr;
        int rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &stmt.s, &next);
        if (rc != SQLITE_OK)
            raise(rc);
        tail = next;
        if (!stmt.s)
            continue; // blank text or a lone ";"
        while ((rc = sqlite3_step(stmt.s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            raise(rc);
        m_rowsAffected = sqlite3_changes64(m_db);
    }
}

// The tail is not asked for, so only the first statement of sql is prepared and run.
void SqliteEngine::execParams(const QString &sql, const QVector<BoundParam> &params)
{
    if (!m_db)
        throw EDatabaseError(DbErrorKind::ConnectionLost, QStringLiteral("The database is not open"));
    Stmt stmt;
    const QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt.s, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    if (!stmt.s) {
        m_rowsAffected = 0;
        return;
    }
    bindParams(this, stmt.s, params);
    while ((rc = sqlite3_step(stmt.s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raise(rc);
    m_rowsAffected = sqlite3_changes64(m_db);
}

// The statement passes to the result, which owns it from then on. A failing bind, or a failing
// first step in the result's constructor, is finalized here before rethrowing.
std::unique_ptr<IDbResult> SqliteEngine::query(const QString &sql, const QVector<BoundParam> &params)
{
    if (!m_db)
        throw EDatabaseError(DbErrorKind::ConnectionLost, QStringLiteral("The database is not open"));
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    if (!stmt)
        throw EDatabaseError(DbErrorKind::Other, QStringLiteral("Empty query"));
    try {
        bindParams(this, stmt, params);
        return std::make_unique<SqliteResult>(this, stmt);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
}

void SqliteEngine::beginTransaction()
{
    // IMMEDIATE takes the write lock now, so a read-then-write cannot be overtaken
    // by another copy of the program between its read and its write.
    execScript(QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteEngine::commit()
{
    execScript(QStringLiteral("COMMIT"));
}

void SqliteEngine::rollback()
{
    // Checking first lets cleanup code call this after SQLite has already ended the transaction
    // itself.
    if (inTransaction())
        execScript(QStringLiteral("ROLLBACK"));
}

bool SqliteEngine::inTransaction() const
{
    // Autocommit off means a transaction is open.
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

QStringList SqliteEngine::tableNames()
{
    QStringList names;
    // Leaves out SQLite's own tables, whose names start with "sqlite_", and sorts by name.
    auto r = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                                  "ORDER BY name"));
    while (r->next())
        names << r->value(0).toString();
    return names;
}
