/*
 * Makes and restores database backups, each a ZIP archive holding a JSON manifest and one SQLite
 * snapshot of the database. A backup first takes a snapshot: a page copy for a local SQLite file,
 * or a table-by-table copy inside one repeatable-read transaction for a server. It then counts
 * rows and hashes the file into the manifest, writes the archive under a temporary name, reads it
 * back through the same check a restore uses, and renames it into place while recording the backup
 * date. Every restore unpacks into a private staging folder and checks names, sizes, checksum,
 * integrity, schema version and row counts before anything else is touched. The checked snapshot
 * then either becomes the database file of a local folder, or has its rows copied into a newly
 * made schema on a connected or newly created server database inside one transaction, while a
 * Progress object carries one 100-step bar and cancel polling through every phase.
 */
#include "maintenance/backup.h"

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "data/pgengine.h"
#include "data/schema.h"
#include "data/schemacheck.h"
#include "data/schemaddl.h"
#include "data/sqliteengine.h"
#include "maintenance/newdatabase.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <zip.h>

#include <cstdio>

namespace {

// The fixed name of the manifest entry: checkArchive requires an entry of exactly this name, and
// every other entry must be listed by the manifest.
const QString kManifestEntry = QStringLiteral("manifest.json");
// Written as "format" and compared exactly by parseManifest; any other value means the file is not
// one of these backups.
const QString kFormatName = QStringLiteral("ambrovex-backup");
// The highest format parseManifest accepts; versions below 1 or above this one are refused.
constexpr int kFormatVersion = 1;
// A manifest is a few kilobytes; anything much larger is not one of ours.
constexpr qint64 kMaxManifestSize = 4 * 1024 * 1024;
// Rows fetched per keyed slice in copyRows; a slice shorter than this ends that table's loop.
constexpr int kRowsPerRead = 1000;
// Size of the buffer extractEntry reads the database entry through, one megabyte.
constexpr qint64 kReadBlock = 1024 * 1024;
// What unpacking a backup leaves free at least, for the journal and everything else.
constexpr qint64 kSpareSpace = 64 * 1024 * 1024;
// Files and folders that hold patient data are the user's alone.
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Owner read, write and search, so only the owner can list or enter the folder.
constexpr QFileDevice::Permissions kPrivateFolder = kPrivateFile | QFileDevice::ExeOwner;

// ---------------------------------------------------------------- progress

// One progress bar of 100 steps shared by the phases of an operation; each phase
// owns a part of it. Cancel is polled between chunks of work.
class Progress {
public:
    // A null work makes set do nothing and cancelled return false; packSnapshot relies on this for
    // its silent re-check of the written archive.
    explicit Progress(TWork *work) : m_work(work) {}
    // Later set(fraction) calls are mapped onto [from, to]; set(0) moves the bar to from at once,
    // so a phase shows its start even before any work is done.
    void phase(int from, int to)
    {
        m_from = from;
        m_to = to;
        set(0);
    }
    // Clamps the fraction to 0..1 and maps it linearly: after phase(50, 85), set(0.5) gives 50 +
    // int(0.5 * 35) = 67. Only a changed position is sent, so calls from tight loops cost little.
    void set(double fraction)
    {
        if (!m_work)
            return;
        const int pos = m_from + int(qBound(0.0, fraction, 1.0) * (m_to - m_from));
        if (pos != m_last) {
            m_work->SetPosition(pos);
            m_last = pos;
        }
    }
    // Lets pending UI events run before reading the cancel flag, so a Cancel press is seen between
    // chunks of work.
    bool cancelled()
    {
        if (!m_work)
            return false;
        m_work->ProcessEvents();
        return m_work->Cancelled();
    }
    // ESilentAbort unwinds the whole operation without a message; guards and temporary objects
    // clean up on the way out.
    void check()
    {
        if (cancelled())
            throw ESilentAbort();
    }

private:
    TWork *m_work;
    int m_from = 0;
    int m_to = 100;
    // Starts at -1 so that the first set always sends a position, even 0.
    int m_last = -1;
};

// ---------------------------------------------------------------- messages

[[noreturn]] void invalidBackup(const QString &file, const QString &reason)
{
    // Capitalises the first letter so callers can pass the reason as a lower-case clause; the
    // final text ends with "|Invalid Backup File", the caption part used by every message in this
    // file.
    QString text = reason;
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    throw EFriendlyException(QStringLiteral("The backup file cannot be used :-\r") + file + QStringLiteral("\r\r") + text
                             + QStringLiteral(".|Invalid Backup File"));
}

// Every mismatch message starts with the shared manifest-mismatch phrase and puts the particular
// detail in brackets, e.g. "... (the size of X differs)".
[[noreturn]] void mismatch(const QString &file, const QString &detail)
{
    invalidBackup(file, BackupTexts::manifestMismatch() + QStringLiteral(" (") + detail + QLatin1Char(')'));
}

// Wraps a reason as a failed-backup message with its own caption.
[[noreturn]] void backupFailed(const QString &reason)
{
    throw EFriendlyException(QStringLiteral("The backup could not be completed.\r\r") + reason
                             + QStringLiteral("|Backup Failed"));
}

// Text of an error libzip has already filled in, such as the archive's own error.
QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// Turns a bare libzip error code (from zip_open) into text through a temporary zip_error_t that is
// set up and torn down here.
QString zipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = zipErrorText(&e);
    zip_error_fini(&e);
    return text;
}

// ---------------------------------------------------------------- files

QString tempRoot()
{
    // The program's configured temporary folder, created when needed; when it is unset or cannot
    // be made, the system temporary folder is used instead.
    const QString t = paths().tempDir;
    if (!t.isEmpty() && (QFileInfo(t).isDir() || QDir().mkpath(t)))
        return t;
    return QDir::tempPath();
}

// The private folder an archive is unpacked into before anything else is touched;
// removed with the object.
class StagingDir : public QTemporaryDir {
public:
    // QTemporaryDir replaces XXXXXX with a unique suffix; an invalid folder throws at once, so no
    // caller goes on without a staging folder.
    StagingDir() : QTemporaryDir(tempRoot() + QStringLiteral("/restore-XXXXXX"))
    {
        if (!isValid())
            throw EFriendlyException(QStringLiteral("No temporary folder could be made: ") + errorString()
                                     + QStringLiteral("|Restore Failed"));
    }
};

// Hashes the whole file through the device and returns lowercase hex, the form parseManifest
// lowercases the manifest's digest to; a file that cannot be opened gives an empty string.
QString sha256Hex(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return QString::fromLatin1(h.result().toHex());
}

// Removes a database file with its journal files.
void removeDatabaseFile(const QString &file)
{
    // The main file plus the WAL, shared-memory and rollback-journal files SQLite keeps beside it;
    // names that do not exist are simply not removed.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// Renames over an existing file (QFile::rename refuses to).
bool replaceFile(const QString &from, const QString &to)
{
    // std::rename is used because it is allowed to replace an existing target; any failure returns
    // false so callers can fall back or report it.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// ---------------------------------------------------------------- entry names

// A name that can only land inside the folder it is unpacked into: relative,
// without "." or ".." parts, drive letters or control characters.
bool isSafeEntryName(const QString &name)
{
    // Absolute names in either slash style are refused, as is an empty name.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // A second character ':' is a drive prefix such as "C:" and is refused.
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return false;
    // Characters below 32 and DEL (127) are refused anywhere in the name.
    for (QChar c : name)
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Splitting on both separators catches "a\..\b" as well as "a/../b"; any part that is exactly
    // "." or ".." is refused.
    for (const QString &part : name.split(separators))
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    return true;
}

// ---------------------------------------------------------------- SQL pieces

QString ident(const QString &name, SqlEngineKind engine)
{
    // Quoting follows the target engine's rules through SchemaDdl.
    return SchemaDdl::quotedIdentifier(name, engine);
}

// Reads the global value (Staff_ID and Clinic_ID both 0). A missing row, or any database error
// such as a missing Setting table, gives an empty string, which checkArchive then reports as
// "none".
QString readSetting(IDbEngine &e, const QString &name)
{
    try {
        auto r = e.query(QStringLiteral("SELECT Value FROM Setting WHERE Name = :Name AND Staff_ID = 0 AND Clinic_ID = 0"),
                         {{QStringLiteral("Name"), name}});
        return r->next() ? r->value(0).toString() : QString();
    } catch (const EDatabaseError &) {
        return {};
    }
}

// One COUNT(*) per table the engine lists; QMap orders the result by name, so checkArchive can
// compare the key lists of two counts directly.
QMap<QString, qint64> countRows(IDbEngine &e)
{
    QMap<QString, qint64> counts;
    for (const QString &table : e.tableNames()) {
        auto r = e.query(QStringLiteral("SELECT COUNT(*) FROM ") + ident(table, e.kind()));
        counts.insert(table, r->next() ? r->value(0).toLongLong() : 0);
    }
    return counts;
}

// The kind of a column from the type its engine reports (custom-form fields and
// tables made by other versions, which the schema description does not know).
bool kindFromType(QString type, ColumnKind &kind, int &width)
{
    // Normalises case and outer spaces, so "varchar(40)" and " VARCHAR(40) " are read alike.
    type = type.trimmed().toUpper();
    width = 0;
    // E.g. "CHARACTER VARYING (80)" gives VarChar with width 80; every other kind keeps width 0.
    static const QRegularExpression sized(QStringLiteral("^(VARCHAR|CHARACTER VARYING)\\s*\\(\\s*(\\d+)\\s*\\)$"));
    const auto m = sized.match(type);
    if (m.hasMatch()) {
        kind = ColumnKind::VarChar;
        width = m.captured(2).toInt();
        return true;
    }
    // Lookups are of the whole type string: "VARCHAR" without a width or "NUMERIC(10,2)" finds no
    // entry, so the function returns false and the caller stops.
    static const QHash<QString, ColumnKind> kinds = {
        {QStringLiteral("INTEGER"), ColumnKind::LargeInt}, // SQLite's 64-bit declaration
        {QStringLiteral("BIGINT"), ColumnKind::LargeInt},
        {QStringLiteral("INT"), ColumnKind::Integer},
        {QStringLiteral("SMALLINT"), ColumnKind::SmallInt},
        {QStringLiteral("BOOLEAN"), ColumnKind::Boolean},
        {QStringLiteral("FLOAT"), ColumnKind::Float},
        {QStringLiteral("DOUBLE PRECISION"), ColumnKind::Float},
        {QStringLiteral("MONEY"), ColumnKind::Money},
        {QStringLiteral("NUMERIC"), ColumnKind::Money},
        {QStringLiteral("DATE"), ColumnKind::Date},
        {QStringLiteral("TIME"), ColumnKind::Time},
        {QStringLiteral("TIME WITHOUT TIME ZONE"), ColumnKind::Time},
        {QStringLiteral("TIMESTAMP"), ColumnKind::Timestamp},
        {QStringLiteral("TIMESTAMP WITHOUT TIME ZONE"), ColumnKind::Timestamp},
        {QStringLiteral("TEXT"), ColumnKind::Memo},
        {QStringLiteral("BLOB"), ColumnKind::Blob},
        {QStringLiteral("BYTEA"), ColumnKind::Blob},
    };
    const auto it = kinds.constFind(type);
    // The kind is left untouched when false is returned.
    if (it == kinds.cend())
        return false;
    kind = *it;
    return true;
}

// One column as the engine's catalog reports it: name, declared type text and whether it refuses
// NULL.
struct CatalogColumn {
    QString name;
    QString type;
    bool notNull = false;
};

// Lists a table's columns in table order from either engine, in the same shape.
QVector<CatalogColumn> catalogColumns(IDbEngine &e, const QString &table)
{
    QVector<CatalogColumn> out;
    // The server catalog is searched by the lower-case name because unquoted names are folded to
    // lower case there.
    if (e.kind() == SqlEngineKind::Postgres) {
        auto r = e.query(QStringLiteral("SELECT column_name, data_type, character_maximum_length, is_nullable "
                                        "FROM information_schema.columns WHERE table_schema = current_schema() "
                                        "AND table_name = :Name ORDER BY ordinal_position"),
                         {{QStringLiteral("Name"), table.toLower()}});
        while (r->next()) {
            CatalogColumn c;
            c.name = r->value(0).toString();
            c.type = r->value(1).toString();
            // The width is appended so kindFromType can read it: "character varying" with 40
            // becomes "character varying(40)".
            if (!r->value(2).isNull())
                c.type += QStringLiteral("(%1)").arg(r->value(2).toLongLong());
            c.notNull = r->value(3).toString() == QLatin1String("NO");
            out << c;
        }
    } else {
        auto r = e.query(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(:Name)"),
                         {{QStringLiteral("Name"), table}});
        while (r->next())
            out << CatalogColumn{r->value(0).toString(), r->value(1).toString(), r->value(2).toLongLong() != 0};
    }
    return out;
}

// A table as it is in a database: its columns in table order, described ones as the
// schema describes them, the others from the catalog; the described indexes.
// False for a table no schema describes.
bool tableShape(IDbEngine &e, const QString &table, const QString &spelling, TableDef &shape)
{
    // TableStamp has its own description; any other table must be one the schema knows.
    TableDef described;
    if (spelling.compare(QLatin1String(kTableStampName), Qt::CaseInsensitive) == 0)
        described = tableStampTable();
    else if (const TableDef *t = schemaTable(spelling))
        described = *t;
    else
        return false;
    // The spelling is later written unquoted into CREATE TABLE, ALTER TABLE and DELETE, so a name
    // that is not a plain identifier is left out like an undescribed table.
    if (!SchemaDdl::isPlainIdentifier(spelling))
        return false;
    shape = TableDef();
    shape.number = described.number;
    shape.name = spelling;
    shape.perForm = described.perForm;
    // Column order follows the catalog, not the description, so copyRows reads and writes in the
    // table's own order; a described column keeps its described kind and width.
    for (const CatalogColumn &c : catalogColumns(e, table)) {
        if (const ColumnDef *d = described.column(c.name)) {
            shape.columns << *d;
            continue;
        }
        // An undescribed column, e.g. a custom-form field, must have a type kindFromType knows;
        // otherwise the whole operation stops rather than copy values of an unknown kind.
        ColumnDef col;
        if (!kindFromType(c.type, col.kind, col.width))
            throw EAmbrovexError(QStringLiteral("Backup"), QStringLiteral("tableShape"),
                                 QStringLiteral("column %1.%2 has a type this program does not know: %3")
                                     .arg(spelling, c.name, c.type));
        col.name = c.name;
        col.notNull = c.notNull;
        shape.columns << col;
    }
    // An index is kept only when every one of its columns is present, so creating it on the copy
    // cannot fail on a missing column.
    for (const IndexDef &i : described.indexes) {
        bool present = true;
        for (const QString &c : i.columns)
            present = present && shape.column(c);
        if (present)
            shape.indexes << i;
    }
    return true;
}

// CREATE TABLE with every column name quoted: custom-form fields may be SQL words.
QString createTableSql(const TableDef &t, SqlEngineKind engine)
{
    // A column named ID in any case becomes the primary key; the table name is written unquoted,
    // which tableShape's plain-identifier rule allows.
    QStringList lines;
    for (const ColumnDef &c : t.columns) {
        QString line = ident(c.name, engine) + QLatin1Char(' ') + SchemaDdl::columnType(c, engine);
        if (c.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            line += QStringLiteral(" PRIMARY KEY");
        lines << line;
    }
    return QStringLiteral("CREATE TABLE ") + t.name + QStringLiteral(" (") + lines.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

// Only the trigger statements of the counter setup; in serverSnapshot the counter rows themselves
// arrive with the copied TableStamp table.
QStringList counterTriggers(const QString &table, SqlEngineKind engine)
{
    QStringList out;
    for (const QString &s : SchemaDdl::counterStatements(table, engine))
        if (s.startsWith(QLatin1String("CREATE TRIGGER")))
            out << s;
    return out;
}

// The spelling of every table as the program wrote it, from the change counters
// (the server folds unquoted names to lower case).
QHash<QString, QString> tableSpellings(IDbEngine &e)
{
    // Starts from the described names keyed by lower case, so a name the server folded maps back
    // to its described spelling.
    QHash<QString, QString> out;
    for (const TableDef &t : schemaTables())
        out.insert(t.name.toLower(), t.name);
    out.insert(QString::fromLatin1(kTableStampName).toLower(), QString::fromLatin1(kTableStampName));
    // Spellings recorded in TableStamp are added on top and win over the described ones, which
    // brings in tables the schema lists only there.
    try {
        auto r = e.query(QStringLiteral("SELECT TableName FROM TableStamp"));
        while (r->next())
            out.insert(r->value(0).toString().toLower(), r->value(0).toString());
    } catch (const EDatabaseError &) {
        // No counters: the described spellings have to do.
    }
    return out;
}

// Copies every row of a table, reading in slices by ID (the whole table at once
// when it has none) and writing several rows per statement. Returns the rows copied.
qint64 copyRows(IDbEngine &from, const QString &fromTable, IDbEngine &to, const TableDef &shape, Progress &progress)
{
    // Each side gets its own quoting, since the two engines may quote names differently.
    QStringList readCols, writeCols;
    for (const ColumnDef &c : shape.columns) {
        readCols << ident(c.name, from.kind());
        writeCols << ident(c.name, to.kind());
    }
    const int n = int(shape.columns.size());
    // Keyed reading only when ID is the first column, because the last ID of a slice is taken from
    // value(0).
    const bool byID = shape.columnIndex(QStringLiteral("ID")) == 0;
    const QString select = QStringLiteral("SELECT ") + readCols.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                           + ident(fromTable, from.kind());
    const QString insertHead = QStringLiteral("INSERT INTO ") + ident(shape.name, to.kind()) + QStringLiteral(" (")
                               + writeCols.join(QLatin1Char(',')) + QStringLiteral(") VALUES ");
    // Bound values are matched by name, so statements stay at a few hundred of them.
    const int rowsPerInsert = qMax(1, 240 / qMax(1, n));

    QVector<BoundParam> params;
    QStringList tuples;
    // Sends the buffered rows as one multi-row INSERT and empties both buffers; with nothing
    // buffered it sends nothing, so an empty table makes no statement.
    auto flush = [&] {
        if (tuples.isEmpty())
            return;
        to.execParams(insertHead + tuples.join(QLatin1Char(',')), params);
        params.clear();
        tuples.clear();
    };

    qint64 copied = 0;
    QVariant lastID;
    // Each pass reads one slice of IDs above the last one seen; a table without a leading ID is
    // read whole in a single pass.
    for (;;) {
        std::unique_ptr<IDbResult> r;
        if (!byID)
            r = from.query(select);
        else if (lastID.isNull())
            r = from.query(select + QStringLiteral(" ORDER BY ID LIMIT %1").arg(kRowsPerRead));
        else
            r = from.query(select + QStringLiteral(" WHERE ID > :Last ORDER BY ID LIMIT %1").arg(kRowsPerRead),
                           {{QStringLiteral("Last"), lastID}});
        int read = 0;
        while (r->next()) {
            QStringList names;
            const int row = int(tuples.size());
            for (int c = 0; c < n; ++c) {
                // Names are unique within one statement: the third buffered row's second column is
                // bound as :r2c1.
                const QString name = QStringLiteral("r%1c%2").arg(row).arg(c);
                names << QLatin1Char(':') + name;
                params << BoundParam{name, r->value(c)};
            }
            tuples << QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')');
            if (byID)
                lastID = r->value(0);
            ++read;
            if (tuples.size() >= rowsPerInsert)
                flush();
        }
        // Writes the slice's last partial statement before the next read, or before returning.
        flush();
        copied += read;
        // Cancel is polled once per slice, after that slice's rows are written.
        progress.check();
        // A short slice means the table is exhausted: 2500 rows are read as 1000, 1000 and 500;
        // exactly 2000 rows need a third, empty read.
        if (!byID || read < kRowsPerRead)
            break;
    }
    return copied;
}

// ---------------------------------------------------------------- snapshots

struct SqliteHandle {
    sqlite3 *db = nullptr;
    // sqlite3_close_v2 accepts a null handle, and also closes a handle left by a failed open.
    ~SqliteHandle() { sqlite3_close_v2(db); }
};

// Runs SQL on a raw handle; the text sqlite3_exec returns is preferred over the connection's
// message, freed after it is copied, and thrown as EDatabaseError.
void execRaw(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw EDatabaseError(DbErrorKind::Other, text);
    }
}

// A consistent copy of a local database while others go on using it. The copy is
// read through a connection of its own inside one read transaction, so it is the
// database as it was when the copy began: writers neither wait for it nor make it
// start again (without the transaction the engine starts a page-by-page backup
// afresh whenever another connection commits between two of its steps, and a
// steady writer keeps it from ever finishing). The copy is a single file.
void sqliteSnapshot(const QString &sourceFile, const QString &target, Progress &progress)
{
    // A connection of its own to the live file, so its read transaction does not touch the
    // caller's connection.
    SqliteHandle source;
    if (sqlite3_open_v2(SqliteEngine::fileName(sourceFile).constData(), &source.db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK)
        backupFailed(QString::fromUtf8(sqlite3_errmsg(source.db)));
    // A ten-second busy timeout lets the snapshot wait out short locks held by other connections.
    sqlite3_busy_timeout(source.db, 10000);
    try {
        execRaw(source.db, "BEGIN");
        // The read transaction, and with it the snapshot, starts with the first read.
        execRaw(source.db, "SELECT count(*) FROM sqlite_master");
    } catch (const EDatabaseError &e) {
        backupFailed(e.message());
    }

    SqliteHandle dest;
    if (sqlite3_open_v2(SqliteEngine::fileName(target).constData(), &dest.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK)
        backupFailed(QStringLiteral("The snapshot file could not be made: ") + QString::fromUtf8(sqlite3_errmsg(dest.db)));
    // Copies the "main" database page by page from the source connection into the target file.
    sqlite3_backup *b = sqlite3_backup_init(dest.db, "main", source.db, "main");
    if (!b)
        backupFailed(QString::fromUtf8(sqlite3_errmsg(dest.db)));
    int rc = SQLITE_OK;
    do {
        // 256 pages per step; e.g. 1000 pages with 744 remaining gives 1 - 744 / 1000 = 0.256 of
        // the phase.
        rc = sqlite3_backup_step(b, 256);
        const int total = sqlite3_backup_pagecount(b);
        if (total > 0)
            progress.set(1.0 - double(sqlite3_backup_remaining(b)) / total);
        // On cancel the backup object is finished first so both handles can close; the part-copied
        // file lies in the caller's temporary folder.
        if (progress.cancelled()) {
            sqlite3_backup_finish(b);
            throw ESilentAbort();
        }
    } while (rc == SQLITE_OK);
    sqlite3_backup_finish(b);
    // SQLITE_DONE is the one success result; any other code that ended the loop is reported.
    if (rc != SQLITE_DONE)
        backupFailed(QString::fromUtf8(sqlite3_errstr(rc)));
    // The read transaction ends only after the copy, which kept the snapshot fixed throughout.
    execRaw(source.db, "COMMIT");
    // Switching the copy to DELETE journaling leaves it a single file with no -wal beside it.
    execRaw(dest.db, "PRAGMA journal_mode=DELETE");
}

// The same snapshot format made from a server database: the schema's SQLite tables
// and every row, read inside one repeatable-read transaction so that the copy is
// of one moment.
// Tables no schema describes are left out and named in `skipped`.
void serverSnapshot(IDbEngine &source, const QString &target, Progress &progress, QStringList &skipped)
{
    // Begun before tables, catalog or rows are read, so all of them come from the same moment.
    source.execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    try {
        const QHash<QString, QString> spellings = tableSpellings(source);
        struct Item {
            QString sourceName;
            TableDef shape;
        };
        QVector<Item> items;
        // Undescribed tables are named in skipped, which ends up as the manifest's tablesLeftOut.
        for (const QString &table : source.tableNames()) {
            Item item{table, {}};
            if (tableShape(source, table, spellings.value(table.toLower(), table), item.shape))
                items << item;
            else
                skipped << table;
        }
        if (items.isEmpty())
            backupFailed(QStringLiteral("The server database holds none of this program's tables."));

        SqliteEngine dest;
        dest.open(target, true);
        // All DDL and rows go into the snapshot in one transaction, committed once after the
        // triggers.
        dest.beginTransaction();
        for (const Item &i : items) {
            // TableStamp gets the full counter setup; every other table is created from its shape.
            if (i.shape.name == QLatin1String(kTableStampName))
                dest.execScript(SchemaDdl::counterSetup(SqlEngineKind::Sqlite).join(QStringLiteral(";\n")));
            else
                dest.execScript(createTableSql(i.shape, SqlEngineKind::Sqlite));
            for (const QString &s : SchemaDdl::createIndexes(i.shape, SqlEngineKind::Sqlite))
                dest.execScript(s);
        }
        for (int k = 0; k < items.size(); ++k) {
            // Each table starts at its share of the phase: the third of four tables starts at 2 /
            // 4 = 0.5.
            progress.set(double(k) / items.size());
            copyRows(source, items[k].sourceName, dest, items[k].shape, progress);
        }
        // Counters last, so that copying rows did not move them.
        for (const Item &i : items)
            if (i.shape.name != QLatin1String(kTableStampName))
                for (const QString &s : counterTriggers(i.shape.name, SqlEngineKind::Sqlite))
                    dest.execScript(s);
        dest.commit();
        dest.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
        dest.close();
    } catch (...) {
        source.rollback();
        throw;
    }
    // Rolled back on success too: the transaction only read, and rollback ends it.
    source.rollback();
}

// ---------------------------------------------------------------- manifest

QByteArray manifestJson(const BackupManifest &m)
{
    // Sizes and counts are stored as JSON numbers, exact up to 2^53, the bound isWholeNumber
    // enforces on reading. The "program" field is written for readers but parseManifest does not
    // read it.
    QJsonObject o;
    o.insert(QStringLiteral("format"), kFormatName);
    o.insert(QStringLiteral("formatVersion"), m.formatVersion);
    o.insert(QStringLiteral("program"), AppInfo::programTitle());
    o.insert(QStringLiteral("programVersion"), m.programVersion);
    o.insert(QStringLiteral("schemaVersion"), m.schemaVersion);
    o.insert(QStringLiteral("engine"), m.sourceEngine);
    o.insert(QStringLiteral("databaseName"), m.databaseName);
    o.insert(QStringLiteral("createdAt"), m.createdAt.toUTC().toString(Qt::ISODate));
    QJsonArray entries;
    for (const BackupManifest::Entry &e : m.entries)
        entries.append(QJsonObject{{QStringLiteral("name"), e.name},
                                   {QStringLiteral("size"), double(e.size)},
                                   {QStringLiteral("sha256"), e.sha256}});
    o.insert(QStringLiteral("entries"), entries);
    QJsonObject tables;
    for (auto it = m.tableRows.cbegin(); it != m.tableRows.cend(); ++it)
        tables.insert(it.key(), double(it.value()));
    o.insert(QStringLiteral("tables"), tables);
    // tablesLeftOut appears only when some server table was left out.
    if (!m.skippedTables.isEmpty())
        o.insert(QStringLiteral("tablesLeftOut"), QJsonArray::fromStringList(m.skippedTables));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool isWholeNumber(const QJsonValue &v)
{
    // Accepts only non-negative numbers up to 2^53 that survive a trip through qint64 unchanged:
    // 1500 passes, while 1.5, -1 and a string fail.
    return v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= 9007199254740992.0
           && v.toDouble() == double(qint64(v.toDouble()));
}

BackupManifest parseManifest(const QString &file, const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A syntax error and a top level that is not an object both count as an unreadable manifest.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        invalidBackup(file, QStringLiteral("its manifest cannot be read (") + error.errorString() + QLatin1Char(')'));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != kFormatName)
        invalidBackup(file, QStringLiteral("it is not a backup file of this program"));
    BackupManifest m;
    // A missing or non-numeric formatVersion reads as 0, so it is refused like a version above
    // kFormatVersion.
    m.formatVersion = o.value(QStringLiteral("formatVersion")).toInt();
    if (m.formatVersion < 1 || m.formatVersion > kFormatVersion)
        invalidBackup(file, QStringLiteral("it was written by a newer version of the program (backup format %1)")
                                .arg(m.formatVersion));
    m.programVersion = o.value(QStringLiteral("programVersion")).toString();
    m.schemaVersion = o.value(QStringLiteral("schemaVersion")).toString();
    m.sourceEngine = o.value(QStringLiteral("engine")).toString();
    m.databaseName = o.value(QStringLiteral("databaseName")).toString();
    m.createdAt = QDateTime::fromString(o.value(QStringLiteral("createdAt")).toString(), Qt::ISODate);
    for (const QJsonValue &v : o.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        BackupManifest::Entry entry;
        entry.name = e.value(QStringLiteral("name")).toString();
        // Lowercased so a digest written in capitals still matches extractEntry's lowercase one;
        // only its length of 64 is checked here.
        entry.sha256 = e.value(QStringLiteral("sha256")).toString().toLower();
        if (!isWholeNumber(e.value(QStringLiteral("size"))) || entry.name.isEmpty() || entry.sha256.size() != 64)
            mismatch(file, QStringLiteral("an entry of the manifest is incomplete"));
        // Read only after isWholeNumber accepted it, so the conversion is exact.
        entry.size = qint64(e.value(QStringLiteral("size")).toDouble());
        m.entries << entry;
    }
    const QJsonObject tables = o.value(QStringLiteral("tables")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        // Every table count must pass the same whole-number check as the entry sizes.
        if (!isWholeNumber(it.value()))
            mismatch(file, QStringLiteral("the row count of %1 is not a number").arg(it.key()));
        m.tableRows.insert(it.key(), qint64(it.value().toDouble()));
    }
    for (const QJsonValue &v : o.value(QStringLiteral("tablesLeftOut")).toArray())
        m.skippedTables << v.toString();
    // A manifest must list at least one entry and one table to describe a database.
    if (m.entries.isEmpty() || m.tableRows.isEmpty())
        mismatch(file, QStringLiteral("the manifest lists no database"));
    return m;
}

// ---------------------------------------------------------------- archive

struct ZipGuard {
    // zip_discard on destruction abandons an archive that was never closed without writing
    // changes; writeArchive sets z to null after a successful zip_close.
    zip_t *z = nullptr;
    ~ZipGuard()
    {
        if (z)
            zip_discard(z);
    }
};

struct ZipFileGuard {
    // Closes an open entry on every path out of readEntry and extractEntry.
    zip_file_t *f = nullptr;
    ~ZipFileGuard()
    {
        if (f)
            zip_fclose(f);
    }
};

void writeArchive(const QString &zipFile, const QString &snapshot, const QByteArray &manifest, Progress &progress)
{
    int code = 0;
    ZipGuard zip;
    // ZIP_TRUNCATE because packSnapshot has already created the file, empty, under its temporary
    // name.
    zip.z = zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip.z)
        backupFailed(QStringLiteral("The backup file could not be created: ") + zipErrorText(code));

    // Each entry carries the Unix mode an unpacking tool gives it: the manifest may be
    // read by anyone, the database only by its owner.
    auto add = [&](const QString &name, zip_source_t *src, zip_uint32_t mode) {
        // A null source means zip_source_buffer or zip_source_file failed, and is reported through
        // the archive's error; a source that could not be added is freed here, since libzip takes
        // it only on success.
        const zip_int64_t index = src ? zip_file_add(zip.z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src)
                zip_source_free(src);
            backupFailed(zipErrorText(zip_get_error(zip.z)));
        }
        // External attributes carry a Unix mode in their upper 16 bits; 0100000 marks a regular
        // file, so 0600 is stored as 0100600 << 16.
        if (zip_file_set_external_attributes(zip.z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0100000u | mode) << 16) < 0)
            backupFailed(zipErrorText(zip_get_error(zip.z)));
    };
    // The buffer source reads the manifest in place without copying it, so the bytes must stay
    // alive until zip_close, which they do as a parameter.
    add(kManifestEntry, zip_source_buffer(zip.z, manifest.constData(), zip_uint64_t(manifest.size()), 0), 0644);
    // Length -1 takes the whole snapshot file; its bytes are read and compressed during zip_close,
    // which is when progress moves.
    add(TdmDB::databaseFileName(), zip_source_file(zip.z, QFile::encodeName(snapshot).constData(), 0, -1), 0600);

    // libzip reports progress in steps of 1 percent during zip_close; the Progress object is
    // passed through the state pointer.
    zip_register_progress_callback_with_state(
        zip.z, 0.01, [](zip_t *, double done, void *p) { static_cast<Progress *>(p)->set(done); }, nullptr,
        &progress);
    // Returning 1 from the cancel callback makes libzip stop writing.
    zip_register_cancel_callback_with_state(
        zip.z, [](zip_t *, void *p) { return static_cast<Progress *>(p)->cancelled() ? 1 : 0; }, nullptr, &progress);
    if (zip_close(zip.z) != 0) {
        // After a cancel, zip_close's failure is a silent abort rather than a write error.
        if (progress.cancelled())
            throw ESilentAbort();
        backupFailed(QStringLiteral("The backup file could not be written: ") + zipErrorText(zip_get_error(zip.z)));
    }
    // Closed successfully, so the guard must not discard it.
    zip.z = nullptr;
}

// Reads a whole entry into memory in 64 KiB blocks; used only for the manifest, so its size error
// names the manifest.
QByteArray readEntry(zip_t *z, zip_uint64_t index, qint64 limit, const QString &file)
{
    ZipFileGuard f;
    f.f = zip_fopen_index(z, index, 0);
    if (!f.f)
        invalidBackup(file, QStringLiteral("the archive is damaged (") + zipErrorText(zip_get_error(z)) + QLatin1Char(')'));
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f.f, buffer, sizeof buffer);
        if (n < 0)
            invalidBackup(file, QStringLiteral("the archive is damaged (") + zipErrorText(zip_file_get_error(f.f))
                                    + QLatin1Char(')'));
        if (n == 0)
            break;
        // Checked before appending, so at most limit bytes are ever held.
        if (data.size() + n > limit)
            mismatch(file, QStringLiteral("the manifest is too large"));
        data.append(buffer, qsizetype(n));
    }
    return data;
}

// Unpacks one entry to a file, hashing it on the way and never writing more than
// the manifest allows.
void extractEntry(zip_t *z, zip_uint64_t index, const BackupManifest::Entry &entry, const QString &target,
                  const QString &file, Progress &progress)
{
    ZipFileGuard f;
    f.f = zip_fopen_index(z, index, 0);
    if (!f.f)
        invalidBackup(file, QStringLiteral("the archive is damaged (") + zipErrorText(zip_get_error(z)) + QLatin1Char(')'));
    QFile out(target);
    // The file is created with owner-only permissions from the start.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, kPrivateFile))
        throw EFriendlyException(QStringLiteral("The backup could not be unpacked to ") + target + QStringLiteral(" : ")
                                 + out.errorString() + QStringLiteral("|Restore Failed"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kReadBlock, Qt::Uninitialized);
    qint64 written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.f, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            invalidBackup(file, QStringLiteral("the archive is damaged (") + zipErrorText(zip_file_get_error(f.f))
                                    + QLatin1Char(')'));
        if (n == 0)
            break;
        written += n;
        // Checked before the block is written, so no more than the declared size ever reaches the
        // disk.
        if (written > entry.size)
            mismatch(file, entry.name + QStringLiteral(" is larger than the manifest says"));
        hash.addData(QByteArrayView(buffer.constData(), qsizetype(n)));
        if (out.write(buffer.constData(), n) != n)
            throw EFriendlyException(QStringLiteral("The backup could not be unpacked to ") + target
                                     + QStringLiteral(" : ") + out.errorString() + QStringLiteral("|Restore Failed"));
        // A declared size of zero moves no progress, avoiding a division by zero.
        if (entry.size > 0)
            progress.set(double(written) / double(entry.size));
        progress.check();
    }
    // Buffered bytes are flushed so a full disk is reported here rather than lost at close.
    if (!out.flush())
        throw EFriendlyException(QStringLiteral("The backup could not be unpacked to ") + target + QStringLiteral(" : ")
                                 + out.errorString() + QStringLiteral("|Restore Failed"));
    out.close();
    if (written != entry.size)
        mismatch(file, entry.name + QStringLiteral(" is smaller than the manifest says"));
    // Both sides are lowercase hex: the digest here and the manifest's lowercased one.
    if (QString::fromLatin1(hash.result().toHex()) != entry.sha256)
        mismatch(file, QStringLiteral("the checksum of ") + entry.name + QStringLiteral(" differs"));
}

QString megabytes(qint64 bytes)
{
    // Rounds up to whole megabytes: 0 gives "0", 1 byte gives "1", 1048577 bytes give "2".
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

// What a successful check hands over: the parsed manifest and the path of the unpacked snapshot.
struct Checked {
    BackupManifest manifest;
    QString snapshot; // the unpacked database, in the staging folder
};

// Everything a restore relies on, checked before anything outside `staging` is
// touched: names, manifest, sizes, checksums, and the snapshot itself.
Checked checkArchive(const QString &file, const QString &staging, Progress &progress, int from = 0, int to = 100)
{
    if (!QFileInfo(file).isFile())
        throw EFriendlyException(QStringLiteral("The backup file could not be found :-\r") + file
                                 + QStringLiteral("|File Not Found"));
    int code = 0;
    ZipGuard zip;
    // ZIP_CHECKCONS makes libzip run consistency checks on the archive's structure while opening
    // it.
    zip.z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip.z)
        invalidBackup(file, QStringLiteral("it is not a complete ZIP archive (") + zipErrorText(code) + QLatin1Char(')'));

    const zip_int64_t count = zip_get_num_entries(zip.z, 0);
    QHash<QString, zip_uint64_t> indexOf;
    QHash<QString, qint64> sizeOf;
    // Every name is checked and recorded before any entry is read; a size libzip cannot give is
    // stored as -1, which matches no declared size.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            invalidBackup(file, QStringLiteral("the archive is damaged (") + zipErrorText(zip_get_error(zip.z))
                                    + QLatin1Char(')'));
        const QString name = QString::fromUtf8(st.name);
        if (!isSafeEntryName(name))
            invalidBackup(file, QStringLiteral("it holds an entry that would be written outside the target folder (")
                                    + name + QLatin1Char(')'));
        // A duplicate name is refused, so each name maps to one index.
        if (indexOf.contains(name))
            mismatch(file, QStringLiteral("%1 is in the archive twice").arg(name));
        indexOf.insert(name, zip_uint64_t(i));
        sizeOf.insert(name, (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1);
    }
    if (!indexOf.contains(kManifestEntry))
        invalidBackup(file, QStringLiteral("it holds no manifest, so it is not a backup file of this program"));

    Checked out;
    // The manifest is read with a 4 MiB limit before anything is unpacked.
    out.manifest = parseManifest(file, readEntry(zip.z, indexOf.value(kManifestEntry), kMaxManifestSize, file));

    // The manifest and the archive name the same entries, with the same sizes.
    QSet<QString> listed;
    for (const BackupManifest::Entry &e : out.manifest.entries) {
        // Manifest names are checked as strictly as archive names.
        if (!isSafeEntryName(e.name))
            invalidBackup(file, QStringLiteral("it names an entry that would be written outside the target folder (")
                                    + e.name + QLatin1Char(')'));
        if (!indexOf.contains(e.name))
            mismatch(file, e.name + QStringLiteral(" is missing"));
        if (sizeOf.value(e.name) != e.size)
            mismatch(file, QStringLiteral("the size of ") + e.name + QStringLiteral(" differs"));
        listed.insert(e.name);
    }
    // The other direction: every archive entry besides the manifest must be listed.
    for (auto it = indexOf.cbegin(); it != indexOf.cend(); ++it)
        if (it.key() != kManifestEntry && !listed.contains(it.key()))
            mismatch(file, it.key() + QStringLiteral(" is not in the manifest"));
    // Exactly one listed entry, under the program's database file name.
    if (out.manifest.entries.size() != 1 || out.manifest.entries.first().name != TdmDB::databaseFileName())
        mismatch(file, QStringLiteral("the archive must hold exactly one database, ") + TdmDB::databaseFileName());

    // The entry's name chose nothing: it is unpacked under a name of our own.
    const BackupManifest::Entry &db = out.manifest.entries.first();
    // The declared size is checked against the free space before a byte is written;
    // unpacking then stops as soon as the entry grows past it.
    const QStorageInfo disk(staging);
    // When the disk cannot be queried (-1) the space check is skipped. Otherwise 5 GB declared
    // with 5 GB free is refused, because 64 MB must stay spare.
    const qint64 available = disk.isValid() ? disk.bytesAvailable() : -1;
    if (available >= 0 && db.size > available - kSpareSpace)
        throw EFriendlyException(
            QStringLiteral("There is not enough free disk space to unpack the backup file :-\r") + file
            + QStringLiteral("\r\rIts database needs %1 MB in %2, where %3 MB are free.|Not Enough Disk Space")
                  .arg(megabytes(db.size), QDir::toNativeSeparators(disk.rootPath()), megabytes(available)));
    // Unpacked under the fixed database file name in staging, not under the entry's own name.
    out.snapshot = QDir(staging).filePath(TdmDB::databaseFileName());
    // Unpacking takes the first four fifths of the range: 0..100 splits at 80, 0..40 at 32.
    const int split = from + (to - from) * 4 / 5;
    progress.phase(from, split);
    extractEntry(zip.z, indexOf.value(db.name), db, out.snapshot, file, progress);

    progress.phase(split, to);
    try {
        SqliteEngine snapshot;
        snapshot.open(out.snapshot, false);
        // quick_check's first row is "ok" for a sound file; anything else names the damage.
        auto r = snapshot.query(QStringLiteral("PRAGMA quick_check"));
        const QString result = r->next() ? r->value(0).toString() : QString();
        // The result is released before the engine closes.
        r.reset();
        if (result != QLatin1String("ok"))
            invalidBackup(file, QStringLiteral("the database in it is damaged (") + result + QLatin1Char(')'));
        const QMap<QString, qint64> counts = countRows(snapshot);
        const QString version = readSetting(snapshot, QStringLiteral("DBVERSION"));
        snapshot.close();
        // The database's own DBVERSION must equal the manifest's schemaVersion.
        if (version != out.manifest.schemaVersion)
            mismatch(file, QStringLiteral("the database's version, %1 in Setting.DBVERSION, is not the %2 the manifest "
                                          "gives")
                               .arg(version.isEmpty() ? QStringLiteral("none") : version, out.manifest.schemaVersion));
        // The snapshot must have exactly the manifest's tables, each with the manifest's row
        // count.
        if (counts.keys() != out.manifest.tableRows.keys())
            mismatch(file, QStringLiteral("the tables differ"));
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (out.manifest.tableRows.value(it.key()) != it.value())
                mismatch(file, QStringLiteral("the row count of %1 differs").arg(it.key()));
    } catch (const EDatabaseError &e) {
        invalidBackup(file, QStringLiteral("the database in it cannot be opened (") + e.message() + QLatin1Char(')'));
    }
    return out;
}

// ---------------------------------------------------------------- backup

// An archive written and checked under a temporary name beside its target; removed
// unless placeBackup gives it its name.
struct PackedBackup {
    // The manifest written into the archive.
    BackupManifest manifest;
    // Removes the archive when destroyed, unless placeBackup turned off auto-removal after the
    // rename.
    std::unique_ptr<QTemporaryFile> partial;
};

// Makes the archive from a finished snapshot: manifest, ZIP under a temporary name
// beside the target and a full check of what was written.
PackedBackup packSnapshot(const QString &snapshot, const QString &sourceEngine, const QString &file,
                          Progress &progress, const QStringList &skipped = {})
{
    PackedBackup out;
    BackupManifest &m = out.manifest;
    // Tables the server snapshot left out are recorded with the manifest.
    m.skippedTables = skipped;
    m.formatVersion = kFormatVersion;
    m.programVersion = AppInfo::versionText();
    m.sourceEngine = sourceEngine;
    m.createdAt = QDateTime::currentDateTimeUtc();
    {
        // Counted through the engine, so the names and counts are those a check will see.
        SqliteEngine e;
        e.open(snapshot, false);
        // DELETE journaling keeps the snapshot a single file after this connection closes.
        e.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
        m.tableRows = countRows(e);
        m.schemaVersion = readSetting(e, QStringLiteral("DBVERSION"));
        m.databaseName = readSetting(e, QStringLiteral("DBNAME"));
        e.close();
    }
    // Size and hash are taken after the engine closed, so they describe the bytes that will be
    // archived.
    m.entries << BackupManifest::Entry{TdmDB::databaseFileName(), QFileInfo(snapshot).size(), sha256Hex(snapshot)};

    const QFileInfo target(file);
    // The target's folder is created when missing.
    if (!QDir().mkpath(target.absolutePath()))
        backupFailed(QStringLiteral("The folder ") + target.absolutePath() + QStringLiteral(" could not be made."));
    // The temporary name lies in the target's own folder, so the final rename never leaves that
    // folder.
    out.partial = std::make_unique<QTemporaryFile>(target.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    if (!out.partial->open())
        backupFailed(QStringLiteral("The backup file could not be created: ") + out.partial->errorString());
    // Closed so libzip can open the path; the QTemporaryFile object still owns the file and
    // removes it.
    out.partial->close();

    progress.phase(50, 85);
    writeArchive(out.partial->fileName(), snapshot, manifestJson(m), progress);

    // What was written is read back as a restore would read it.
    progress.phase(85, 100);
    // The written archive is checked in a folder of its own, with a silent progress so the 85–100
    // phase shows no inner movement.
    QTemporaryDir check(tempRoot() + QStringLiteral("/backup-check-XXXXXX"));
    Progress quiet(nullptr);
    try {
        checkArchive(out.partial->fileName(), check.path(), quiet);
    } catch (const EFriendlyException &e) {
        QString text, caption;
        splitMessage(e.message(), text, caption);
        // Any check failure keeps only its text and reports it as a failed backup.
        backupFailed(text);
    }
    // A cancel pressed during the silent check is honoured here.
    progress.check();
    return out;
}

// The rows that record the day of the last backup; the caller holds the transaction.
void writeBackupDate(TdmDB &db, const QDate &date)
{
    // The date as a quoted SQL literal, day, month and four-digit year joined by hyphens.
    const QString value = QLatin1Char('\'') + date.toString(QStringLiteral("dd-MM-yyyy")) + QLatin1Char('\'');
    const QString staff = QString::number(db.stampStaffID());
    // Updates the global row first; when no row was affected, one is inserted with a new ID and
    // with the current staff and time as creator and updater.
    db.ExecSQL(QStringLiteral("UPDATE Setting SET Value=") + value + QLatin1Char(',') + db.UpdateStamp()
               + QStringLiteral(" WHERE Name='LAST_BACKUP' AND Staff_ID=0 AND Clinic_ID=0"));
    if (db.LastRowsAffected() == 0)
        db.ExecSQLStreams(QStringLiteral("INSERT INTO Setting (ID,Name,Value,Staff_ID,Clinic_ID,CreatedDT,CR_Staff_ID,"
                                         "UpdatedDT,UP_Staff_ID) VALUES (:ID,'LAST_BACKUP',")
                              + value + QStringLiteral(",0,0,:Now,") + staff + QStringLiteral(",:Now,") + staff
                              + QLatin1Char(')'),
                          {{QStringLiteral("ID"), db.NewID()}, {QStringLiteral("Now"), QDateTime::currentDateTime()}});
}

// The last step of a backup: the checked archive takes its name and the database
// records the day, both or neither. The date is written first and committed after
// the rename; when the commit fails the archive goes again, so a backup reported
// as failed never leaves a file that looks like a finished one.
void placeBackup(TdmDB &db, PackedBackup &packed, const QString &file)
{
    // Absolute, so the rename and a later removal point at the same file.
    const QString target = QFileInfo(file).absoluteFilePath();
    // The date is written inside a transaction before the rename, so a failed write leaves no
    // renamed file.
    db.BeginTrans();
    try {
        writeBackupDate(db, QDate::currentDate());
        if (!replaceFile(packed.partial->fileName(), target))
            backupFailed(QStringLiteral("The backup file could not be written to ") + file + QLatin1Char('.'));
        // Once renamed, the temporary-file object must remove nothing under its name when
        // destroyed.
        packed.partial->setAutoRemove(false);
    } catch (const EDatabaseError &e) {
        db.RollbackTrans();
        backupFailed(QStringLiteral("The date of the backup could not be recorded: ") + e.message());
    } catch (...) {
        db.RollbackTrans();
        throw;
    }
    // Committed only after the rename; a failed commit removes the renamed archive, so the date
    // and the file stand or fall together.
    try {
        db.CommitTrans();
    } catch (const EDatabaseError &e) {
        QFile::remove(target);
        backupFailed(QStringLiteral("The date of the backup could not be recorded: ") + e.message());
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

QString engineLabel(SqlEngineKind kind)
{
    // Written as the manifest's engine field.
    return kind == SqlEngineKind::Postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
}

// ---------------------------------------------------------------- restore

// A folder name free beside the existing ones: base, base1, base2...
QString freeFolderName(const QString &parent, const QString &base)
{
    QDir dir(parent);
    QString name = base;
    // E.g. when "DB_X" and "DB_X1" exist, the result is parent/"DB_X2".
    for (int n = 1; dir.exists(name); ++n)
        name = base + QString::number(n);
    return dir.filePath(name);
}

// Opens a restored database as the program will, and checks it.
void openRestored(const QString &folder)
{
    // Opens the restored folder through the program's own connection and runs quick_check on it;
    // any result other than "ok" is thrown as a database error.
    TdmDB db;
    db.ConnectLocal(folder, true);
    auto r = db.engine()->query(QStringLiteral("PRAGMA quick_check"));
    const QString result = r->next() ? r->value(0).toString() : QString();
    r.reset();
    db.Disconnect();
    if (result != QLatin1String("ok"))
        throw EDatabaseError(DbErrorKind::TableInaccessible, QStringLiteral("integrity check: ") + result);
}

void requireUnused(const QString &folder)
{
    // The in-use test is LocalDatabaseInUse's; this turns it into an EDatabaseError for callers
    // that report database errors.
    if (LocalDatabaseInUse(folder))
        throw EDatabaseError(DbErrorKind::RecordLocked, QStringLiteral("The database is in use."));
}

[[noreturn]] void replaceFailed(const QString &systemText)
{
    // The system's text is quoted inside a message that asks all users to log off.
    throw EFriendlyException(
        QStringLiteral("An error occurred while trying to replace the selected database.\r\r"
                       "The windows error message was :-\r\"")
        + systemText
        + QStringLiteral("\"\r\rThe most likely cause is that another user is still logged on to the\r"
                         "database. Please make sure everyone is logged off before retrying.|Database Restore Failed"));
}

// Moves files one by one, adding each moved name to moved; it stops at the first failure with its
// error text, and moved then lists what must go back.
bool moveFiles(const QString &fromDir, const QStringList &names, const QString &toDir, QStringList &moved,
               QString &error)
{
    for (const QString &name : names) {
        QFile f(QDir(fromDir).filePath(name));
        if (!f.rename(QDir(toDir).filePath(name))) {
            error = f.errorString();
            return false;
        }
        moved << name;
    }
    return true;
}

// Puts the verified snapshot where the database file belongs. The database file
// appears whole or not at all: when the staging folder is on another file system the
// snapshot is copied under a name the program never opens, then renamed.
bool placeSnapshot(const QString &snapshot, const QString &folder, QString &error)
{
    const QString target = TdmDB::databaseFile(folder);
    // A plain rename, which places the whole file in one step when both folders are on one file
    // system.
    if (replaceFile(snapshot, target))
        return true;
    const QString partial = target + QStringLiteral(".restoring");
    // QFile::copy refuses to overwrite, so any file already under that name is removed first.
    QFile::remove(partial);
    QFile source(snapshot);
    // The copy is made owner-only and renamed onto the database name only when complete.
    if (source.copy(partial) && QFile::setPermissions(partial, kPrivateFile) && replaceFile(partial, target))
        return true;
    // The copy's error text when it has one, otherwise a general message.
    error = source.error() != QFileDevice::NoError ? source.errorString()
                                                    : QStringLiteral("The database file could not be put in place.");
    QFile::remove(partial);
    return false;
}

// A new local database in folder (which must not exist or be empty), or in a new
// folder named after the file inside parent.
RestoreResult restoreToFolder(const QString &file, const QString &folder, const QString &parent, TWork *work)
{
    TWorkScope scope(work, QStringLiteral("Restoring database"), 100, true);
    Progress progress(work);
    // Removed with everything unpacked in it when the function returns, by success or by error.
    const StagingDir staging;
    // Every check is done before the target folder is looked at or made.
    const Checked checked = checkArchive(file, staging.path(), progress);

    RestoreResult result;
    result.manifest = checked.manifest;
    result.name = RestoreNameFromFile(file);
    // No folder given means a new, free one under parent named after the backup file.
    result.folder = folder.isEmpty() ? NewDatabaseFolder(parent, result.name) : folder;
    const QFileInfo info(result.folder);
    const bool existed = info.exists();
    // An existing path must be a folder with no entries at all, hidden and system ones included.
    if (existed && (!info.isDir() || !QDir(result.folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                                    | QDir::System)))
        throw EFriendlyException(QLatin1Char('"') + result.folder
                                 + QStringLiteral("\" already exists and is not empty.\r"
                                                  "A restored database needs a new or empty folder.|Folder Not Empty"));
    // The folder is made when missing and set to owner-only either way.
    if (!QDir().mkpath(result.folder) || !QFile::setPermissions(result.folder, kPrivateFolder))
        throw EFriendlyException(QStringLiteral("An error occurred creating the new database folder.\r\r"
                                                "Please make sure your user account has sufficient\r"
                                                "access rights to create a folder in this location.|"
                                                "Unable to Create Folder"));
    QString error;
    try {
        if (!placeSnapshot(checked.snapshot, result.folder, error))
            throw EDatabaseError(DbErrorKind::AccessDenied, error);
        openRestored(result.folder);
    } catch (const EAmbrovexError &e) {
        // A folder that already existed loses only the database files placed in it; a folder made
        // here is removed whole.
        if (existed)
            removeDatabaseFile(TdmDB::databaseFile(result.folder));
        else
            QDir(result.folder).removeRecursively();
        throw EFriendlyException(QStringLiteral("The restored database could not be opened :-\r") + result.folder
                                 + QStringLiteral("\r\r") + e.message() + QStringLiteral("|Database Restore Failed"));
    }
    return result;
}

// The condition under which a value of the snapshot's column would not reach another
// database as it is: SQLite keeps whatever it is given, whatever the column's type,
// while reading a column as its kind makes 0 of a word in a number column and
// nothing of a word in a date column.
QString unfaithfulValue(const ColumnDef &c)
{
    // Returns an SQL condition that holds for rows whose value in this column would change; for an
    // integer column, 'abc' has typeof 'text' and matches, while 12 has 'integer' and does not.
    const QString v = ident(c.name, SqlEngineKind::Sqlite);
    const QString type = QStringLiteral("typeof(") + v + QLatin1Char(')');
    // GLOB pattern for four digits, a hyphen, two digits, a hyphen, two digits and then anything,
    // so a date followed by a time passes.
    const QString dateText = QStringLiteral("[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*");
    switch (c.kind) {
    case ColumnKind::LargeInt:
    case ColumnKind::Integer:
    case ColumnKind::SmallInt: return type + QStringLiteral(" NOT IN ('integer', 'null')");
    case ColumnKind::Boolean:
        // A yes-or-no value must be null, integer 0 or 1, or the text TRUE or FALSE in any case: 2
        // or 'yes' matches.
        return QStringLiteral("NOT (%1 = 'null' OR (%1 = 'integer' AND %2 IN (0, 1)) OR (%1 = 'text' AND upper(%2) IN "
                              "('TRUE', 'FALSE')))")
            .arg(type, v);
    case ColumnKind::Float:
    // Numbers and money accept integer or real storage; text in them matches.
    case ColumnKind::Money: return type + QStringLiteral(" NOT IN ('integer', 'real', 'null')");
    // An empty text is how an empty date was written; it reads back as none.
    case ColumnKind::Date:
    case ColumnKind::Timestamp:
        // Dates and timestamps accept null, the empty text, or text starting with the date
        // pattern.
        return QStringLiteral("NOT (%1 = 'null' OR (%1 = 'text' AND (%2 = '' OR %2 GLOB '%3')))").arg(type, v, dateText);
    case ColumnKind::Time:
        return QStringLiteral("NOT (%1 = 'null' OR (%1 = 'text' AND (%2 = '' OR %2 GLOB '[0-9][0-9]:[0-9][0-9]*')))")
            .arg(type, v);
    case ColumnKind::VarChar:
    // Text columns match only on a blob.
    case ColumnKind::Memo: return type + QStringLiteral(" = 'blob'");
    case ColumnKind::Blob:
    // Blob and picture columns match only on a number; text and blob pass.
    case ColumnKind::Graphic: return type + QStringLiteral(" IN ('integer', 'real')");
    }
    return {};
}

QString kindWord(ColumnKind kind)
{
    // The plain word for a kind, used in the message naming a refused value.
    switch (kind) {
    case ColumnKind::LargeInt:
    case ColumnKind::Integer:
    case ColumnKind::SmallInt: return QStringLiteral("whole number");
    case ColumnKind::Boolean: return QStringLiteral("yes or no");
    case ColumnKind::Float: return QStringLiteral("number");
    case ColumnKind::Money: return QStringLiteral("sum of money");
    case ColumnKind::Date: return QStringLiteral("date");
    case ColumnKind::Time: return QStringLiteral("time");
    case ColumnKind::Timestamp: return QStringLiteral("date and time");
    case ColumnKind::VarChar:
    case ColumnKind::Memo: return QStringLiteral("text");
    case ColumnKind::Blob:
    case ColumnKind::Graphic: return QStringLiteral("picture or file");
    }
    return {};
}

// Refuses a snapshot with a value the copy would change, naming its table and column.
void requireFaithfulValues(IDbEngine &snapshot, const TableDef &shape)
{
    QStringList conditions;
    for (const ColumnDef &c : shape.columns)
        conditions << QLatin1Char('(') + unfaithfulValue(c) + QLatin1Char(')');
    const QString from = QStringLiteral(" FROM ") + ident(shape.name, SqlEngineKind::Sqlite) + QStringLiteral(" WHERE ");
    // One query ORs every column's condition and stops at the first row; with no columns, or no
    // matching row, nothing is refused.
    if (conditions.isEmpty() || !snapshot.query(QStringLiteral("SELECT 1") + from + conditions.join(QStringLiteral(" OR "))
                                                + QStringLiteral(" LIMIT 1"))
                                     ->next())
        return;
    // Only after a hit is each column searched on its own, to name the first one holding such a
    // value.
    for (const ColumnDef &c : shape.columns) {
        auto r = snapshot.query(QStringLiteral("SELECT CAST(") + ident(c.name, SqlEngineKind::Sqlite)
                                + QStringLiteral(" AS TEXT)") + from + unfaithfulValue(c) + QStringLiteral(" LIMIT 1"));
        if (!r->next())
            continue;
        QString value = r->value(0).toString();
        // Long values are cut to 40 characters plus "..." in the message.
        if (value.size() > 40)
            value = value.left(40) + QStringLiteral("...");
        throw EFriendlyException(QStringLiteral("The backup cannot be restored here: the column ") + shape.name
                                 + QLatin1Char('.') + c.name + QStringLiteral(" holds a value that is not a ")
                                 + kindWord(c.kind) + QStringLiteral(" (\"") + value
                                 + QStringLiteral("\").\rCopied into this database it would change, so nothing was "
                                                  "restored. Restore the backup as a local database instead.|Restore "
                                                  "Failed"));
    }
}

// Copies every table of the snapshot into a database whose schema was just made:
// tables the schema lacks (custom forms) are made, custom-form fields added, and every
// table's rows replaced by the snapshot's. The caller holds the transaction.
void copySnapshot(TdmDB &db, const Checked &checked, RestoreResult &result, Progress &progress)
{
    IDbEngine &target = *db.engine();
    SqliteEngine snapshot;
    snapshot.open(checked.snapshot, false);
    // Listed once, before any table is made; has compares case-insensitively because the server
    // folds unquoted names.
    const QStringList present = target.tableNames();
    auto has = [&](const QString &name) {
        for (const QString &p : present)
            if (p.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const QHash<QString, QString> spellings = tableSpellings(snapshot);
    QVector<TableDef> shapes;
    for (const QString &table : snapshot.tableNames()) {
        TableDef shape;
        // Undescribed tables are skipped and reported in result.skippedTables.
        if (!tableShape(snapshot, table, spellings.value(table.toLower(), table), shape)) {
            result.skippedTables << table;
            continue;
        }
        shapes << shape;
    }
    // Checked before anything is written.
    for (const TableDef &shape : shapes)
        requireFaithfulValues(snapshot, shape);
    // The change counters go last: copying the other tables moves them.
    std::stable_partition(shapes.begin(), shapes.end(),
                          [](const TableDef &t) { return t.name != QLatin1String(kTableStampName); });
    for (int k = 0; k < shapes.size(); ++k) {
        const TableDef &shape = shapes[k];
        progress.set(double(k) / shapes.size());
        // A table the new schema lacks is made with its indexes and counter statements.
        if (!has(shape.name)) {
            target.execScript(createTableSql(shape, target.kind()));
            for (const QString &s : SchemaDdl::createIndexes(shape, target.kind()))
                target.execScript(s);
            for (const QString &s : SchemaDdl::counterStatements(shape.name, target.kind()))
                target.execScript(s);
        } else {
            // Custom-form fields the new table does not have yet.
            QSet<QString> columns;
            for (const CatalogColumn &c : catalogColumns(target, shape.name))
                columns.insert(c.name.toLower());
            for (const ColumnDef &c : shape.columns) {
                if (columns.contains(c.name.toLower()))
                    continue;
                // Only a per-form table may gain columns; an unknown column in any other table
                // stops the restore.
                if (!shape.perForm)
                    throw EFriendlyException(QStringLiteral("The backup's table ") + shape.name
                                             + QStringLiteral(" has a column this program does not know (")
                                             + c.name + QStringLiteral(").|Restore Failed"));
                ColumnDef added = c;
                // Added without NOT NULL, since SQLite cannot add a NOT NULL column without a
                // default.
                added.notNull = false;
                target.execScript(QStringLiteral("ALTER TABLE ") + shape.name + QStringLiteral(" ADD COLUMN ")
                                  + ident(c.name, target.kind()) + QLatin1Char(' ')
                                  + SchemaDdl::columnType(added, target.kind()));
            }
        }
        // Whatever the table held, including rows the new schema was made with, is replaced by the
        // snapshot's rows.
        target.execScript(QStringLiteral("DELETE FROM ") + shape.name);
        copyRows(snapshot, shape.name, target, shape, progress);
    }
    // Counts are matched by name in any case; a table missing from the target counts -1 and one
    // missing from the manifest -2, so a missing table never passes.
    const QMap<QString, qint64> counts = countRows(target);
    for (const TableDef &shape : shapes) {
        qint64 rows = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.key().compare(shape.name, Qt::CaseInsensitive) == 0)
                rows = it.value();
        if (rows != checked.manifest.tableRows.value(shape.name, -2))
            throw EFriendlyException(QStringLiteral("The rows of ") + shape.name
                                     + QStringLiteral(" were not all copied.|Restore Failed"));
    }
}

// Removes what CreateServerDatabase made when the copy into it failed.
void dropCreated(const QString &host, int port, const ServerCreation &made, const QString &adminUser,
                 const QString &adminPassword)
{
    // Nothing made by this call means nothing to remove.
    if (!made.databaseCreated && !made.roleCreated)
        return;
    try {
        PgConnectParams p;
        p.host = host;
        p.port = port;
        // Connects to the "postgres" database, since a database cannot be dropped over a
        // connection to itself.
        p.database = QStringLiteral("postgres");
        p.user = adminUser;
        p.password = adminPassword;
        PgEngine admin;
        admin.open(p);
        auto quoted = [&](const QString &name) {
            const QByteArray raw = name.toUtf8();
            // PQescapeIdentifier quotes the name for this server; on failure it returns null,
            // which becomes an empty string.
            char *q = PQescapeIdentifier(admin.handle(), raw.constData(), size_t(raw.size()));
            const QString out = q ? QString::fromUtf8(q) : QString();
            PQfreemem(q);
            return out;
        };
        if (made.databaseCreated)
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(made.database)
                             + QStringLiteral(" WITH (FORCE)"));
        if (made.roleCreated)
            admin.execScript(QStringLiteral("DROP ROLE IF EXISTS ") + quoted(made.role));
    } catch (const std::exception &) {
        // What cannot be removed stays; the copy's error is the one to report.
    }
}

void requireSameVersion(const BackupManifest &m)
{
    if (m.schemaVersion != schemaVersion())
        throw EFriendlyException(QStringLiteral("The backup holds a database of version ") + m.schemaVersion
                                 + QStringLiteral(", this program uses version ") + schemaVersion()
                                 + QStringLiteral(".\rRestore it as a local database first; it is updated when you "
                                                  "log on.|Database Version Differs"));
}

} // namespace

// ---------------------------------------------------------------- public

bool LocalDatabaseInUse(const QString &folder)
{
    // A missing file, or one that cannot be opened, is reported as not in use.
    const QString dbFile = TdmDB::databaseFile(folder);
    if (!QFileInfo::exists(dbFile))
        return false;
    SqliteHandle h;
    if (sqlite3_open_v2(SqliteEngine::fileName(dbFile).constData(), &h.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    // A zero busy timeout makes a held lock answer at once instead of waiting.
    sqlite3_busy_timeout(h.db, 0);
    // The program keeps its databases in WAL mode, which cannot be left while another
    // connection is open; in any other mode an exclusive lock shows the same. A
    // damaged file is no reason to say "in use": replacing it may be the point.
    auto busy = [](int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; };
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(h.db, "PRAGMA journal_mode=DELETE", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW
            && QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                       .compare(QLatin1String("wal"), Qt::CaseInsensitive)
                   == 0)
            rc = SQLITE_BUSY;
    }
    sqlite3_finalize(st);
    // When the mode switch gave no answer of busy, an exclusive transaction tests for locks in any
    // other mode.
    if (!busy(rc))
        rc = sqlite3_exec(h.db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr);
    return busy(rc);
}

QString CleanDatabaseName(const QString &name)
{
    QString out = name;
    static const QRegularExpression forbidden(QStringLiteral("[\"*/:<>?\\\\|]"));
    out.remove(forbidden);
    return out;
}

QString SuggestedBackupFileName(const QString &databaseName, const QDateTime &when)
{
    // The cleaned name, an underscore, and a minute-precision timestamp, e.g.
    // "Main_<yyyyMMdd>-1430.dbk".
    return CleanDatabaseName(databaseName) + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd-HHmm"))
           + QStringLiteral(".dbk");
}

QString RestoreNameFromFile(const QString &file)
{
    // The file name without its last suffix, up to the first underscore: "Main_<timestamp>.dbk"
    // gives "Main", and a name without an underscore is kept whole.
    const QString base = QFileInfo(file).completeBaseName();
    const int cut = base.indexOf(QLatin1Char('_'));
    return cut < 0 ? base : base.left(cut);
}

QString NewDatabaseFolder(const QString &parent, const QString &name)
{
    // Spaces become underscores and an empty, "." or ".." name becomes "Restored"; e.g. "My
    // Clinic" gives "DB_My_Clinic", or "DB_My_Clinic1" when that is taken.
    QString clean = CleanDatabaseName(name).trimmed();
    clean.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        clean = QStringLiteral("Restored");
    return freeFolderName(parent, QStringLiteral("DB_") + clean);
}

BackupManifest BackupDatabase(TdmDB &db, const QString &file, TWork *work)
{
    if (!db.Connected())
        throw EAmbrovexError(QStringLiteral("Backup"), QStringLiteral("BackupDatabase"),
                             QStringLiteral("not connected to a database"));
    // No transaction may be open, because placeBackup begins and commits its own to record the
    // date.
    if (db.TransactionDepth() > 0 || db.engine()->inTransaction())
        throw EAmbrovexError(QStringLiteral("Backup"), QStringLiteral("BackupDatabase"),
                             QStringLiteral("a transaction is open"));
    // A half-made database would make a backup that looks like a good one.
    RequireUsableDatabase(db);
    TWorkScope scope(work, QStringLiteral("Backing up database"), 100, true);
    Progress progress(work);
    // Holds the snapshot and is removed with it when the function returns.
    QTemporaryDir temp(tempRoot() + QStringLiteral("/backup-XXXXXX"));
    if (!temp.isValid())
        backupFailed(QStringLiteral("No temporary folder could be made: ") + temp.errorString());
    const QString snapshot = temp.filePath(TdmDB::databaseFileName());

    // The snapshot takes the first half of the bar; packSnapshot then uses 50–85 for writing and
    // 85–100 for the check.
    progress.phase(0, 50);
    QStringList skipped;
    // A SQLite engine is copied from the file its raw handle has open; any other engine is read as
    // a server.
    if (auto *lite = dynamic_cast<SqliteEngine *>(db.engine()))
        sqliteSnapshot(QFile::decodeName(sqlite3_db_filename(lite->handle(), "main")), snapshot, progress);
    else
        serverSnapshot(*db.engine(), snapshot, progress, skipped);
    PackedBackup packed = packSnapshot(snapshot, engineLabel(db.engineKind()), file, progress, skipped);
    placeBackup(db, packed, file);
    progress.set(1);
    return packed.manifest;
}

BackupManifest BackupFolder(const QString &folder, const QString &file, TWork *work)
{
    const QString dbFile = TdmDB::databaseFile(folder);
    // The folder must hold the database file before a connection is attempted.
    if (!QFileInfo(dbFile).isFile())
        throw EFriendlyException(QStringLiteral("Database files are missing or inaccessible in the specified folder :-\r")
                                 + folder + QStringLiteral("|Database Files are Missing or Inaccessible"));
    TdmDB db;
    db.ConnectLocal(folder, true);
    return BackupDatabase(db, file, work);
}

BackupManifest VerifyBackup(const QString &file, TWork *work)
{
    TWorkScope scope(work, QStringLiteral("Checking backup file"), 100);
    Progress progress(work);
    const StagingDir staging;
    // A full check, unpacking included; the staging folder and its copy go when the function
    // returns.
    return checkArchive(file, staging.path(), progress).manifest;
}

RestoreResult RestoreAsNew(const QString &file, const QString &parent, TWork *work)
{
    // An empty folder makes restoreToFolder pick a new one under parent.
    return restoreToFolder(file, QString(), parent, work);
}

RestoreResult RestoreToFolder(const QString &file, const QString &folder, TWork *work)
{
    // The given folder must be new or empty.
    return restoreToFolder(file, folder, QString(), work);
}

RestoreResult RestoreReplace(const QString &file, const QString &folder, TWork *work)
{
    TWorkScope scope(work, QStringLiteral("Restoring database"), 100, true);
    Progress progress(work);
    const StagingDir staging;
    const Checked checked = checkArchive(file, staging.path(), progress);

    // The folder must already exist as a directory.
    if (!QFileInfo(folder).isDir())
        throw EFriendlyException(QStringLiteral("Unable to access the specified database folder :-\r") + folder
                                 + QStringLiteral("|Cannot Access Database Folder"));
    try {
        requireUnused(folder);
    } catch (const EDatabaseError &e) {
        replaceFailed(e.message());
    }

    RestoreResult result;
    result.manifest = checked.manifest;
    result.name = RestoreNameFromFile(file);
    result.folder = folder;
    // The old files are kept inside the database folder, in "Restore_" plus a minute timestamp,
    // with a number added when the name is taken.
    result.keptFolder = freeFolderName(
        folder, QStringLiteral("Restore_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    // Listed before the kept folder is made, and only files, so neither it nor any subfolder is
    // moved.
    const QStringList files =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (!QDir().mkdir(result.keptFolder, kPrivateFolder))
        replaceFailed(QStringLiteral("The folder ") + result.keptFolder + QStringLiteral(" could not be created."));

    QStringList moved;
    QString error;
    // Removes any placed database files, moves the moved files back, and removes the kept folder,
    // which rmdir does only when it is empty.
    auto undo = [&] {
        removeDatabaseFile(TdmDB::databaseFile(folder));
        QStringList back;
        QString ignored;
        moveFiles(result.keptFolder, moved, folder, back, ignored);
        QDir(folder).rmdir(QFileInfo(result.keptFolder).fileName());
    };
    if (!moveFiles(folder, files, result.keptFolder, moved, error)) {
        undo();
        replaceFailed(error);
    }
    try {
        // The old files are out of the way before the snapshot is placed, so nothing of the old
        // database mixes with the new file.
        if (!placeSnapshot(checked.snapshot, folder, error))
            throw EDatabaseError(DbErrorKind::AccessDenied, error);
        openRestored(folder);
    } catch (const EAmbrovexError &e) {
        undo();
        throw EFriendlyException(QStringLiteral("The restored database could not be opened, so the database in :-\r")
                                 + folder + QStringLiteral("\rwas left as it was.\r\r") + e.message()
                                 + QStringLiteral("|Database Restore Failed"));
    }
    // On success the old files stay in keptFolder, whose path is returned.
    return result;
}

RestoreResult RestoreIntoDatabase(const QString &file, TdmDB &db, TWork *work)
{
    if (!db.Connected())
        throw EAmbrovexError(QStringLiteral("Backup"), QStringLiteral("RestoreIntoDatabase"),
                             QStringLiteral("not connected to a database"));
    TWorkScope scope(work, QStringLiteral("Restoring database"), 100, true);
    Progress progress(work);
    const StagingDir staging;
    // The check takes the first 40 steps, the copy the rest.
    const Checked checked = checkArchive(file, staging.path(), progress, 0, 40);
    // The rows are copied into this program's schema, so the backup's schema version must equal
    // it.
    requireSameVersion(checked.manifest);

    RestoreResult result;
    result.manifest = checked.manifest;
    result.name = RestoreNameFromFile(file);
    progress.phase(40, 100);
    // Schema creation and the whole copy share one transaction, rolled back on any error.
    db.BeginTrans();
    try {
        CreateDatabaseSchema(db, checked.manifest.databaseName);
        copySnapshot(db, checked, result, progress);
        db.CommitTrans();
    } catch (...) {
        db.RollbackTrans();
        throw;
    }
    return result;
}

RestoreResult RestoreToServer(const QString &file, const QString &host, int port, const QString &database,
                              const QString &adminUser, const QString &adminPassword, const ServerAccount &account,
                              TWork *work)
{
    TWorkScope scope(work, QStringLiteral("Restoring database"), 100, true);
    Progress progress(work);
    const StagingDir staging;
    const Checked checked = checkArchive(file, staging.path(), progress, 0, 40);
    requireSameVersion(checked.manifest);

    RestoreResult result;
    result.manifest = checked.manifest;
    result.name = RestoreNameFromFile(file);
    // The new database is marked incomplete as soon as it has tables, and the mark goes
    // in the transaction that copies the last row: a restore that stops half way (the
    // program killed, the connection lost) leaves a database that is refused, never
    // one that looks like a good empty database.
    const QString operation = QStringLiteral("the restore from ") + QFileInfo(file).fileName();
    // The callback runs on the newly created database and commits the incomplete mark on its own,
    // before any rows arrive.
    const ServerCreation made = CreateServerDatabase(host, port, database, checked.manifest.databaseName, adminUser,
                                                     adminPassword, account, [&](TdmDB &created) {
                                                         created.BeginTrans();
                                                         MarkDatabaseIncomplete(created, operation);
                                                         created.CommitTrans();
                                                     });
    // For a server restore the field carries the created database's name.
    result.folder = made.database;
    progress.phase(40, 100);
    try {
        // Connects with the given account, pointed at the created database.
        ServerAccount owner = account;
        owner.database = made.database;
        TdmDB db;
        db.ConnectServer(host, port, owner);
        db.BeginTrans();
        try {
            copySnapshot(db, checked, result, progress);
            // The mark is cleared in the same transaction as the copied rows, so both commit
            // together.
            MarkDatabaseComplete(db);
            db.CommitTrans();
        } catch (...) {
            db.RollbackTrans();
            throw;
        }
        db.Disconnect();
    } catch (...) {
        // Any failure drops the database and role this call created, then passes the original
        // error on.
        dropCreated(host, port, made, adminUser, adminPassword);
        throw;
    }
    return result;
}

namespace BackupTexts {

QString finishedBackup(const QString &file)
{
    // Message shown after a backup, naming the written file.
    return QStringLiteral("Finished creating database backup file :-\r") + file;
}

QString finishedRestore(const QString &file, const QString &folder)
{
    // Message shown after a restore, quoting the file and the folder or database it went to.
    return QStringLiteral("Finished restoring database from :-\r\"") + file + QStringLiteral("\"\rto \"") + folder
           + QLatin1Char('"');
}

QString manifestMismatch()
{
    // Shared opening phrase of every mismatch message.
    return QStringLiteral("the manifest does not match the archive");
}

} // namespace BackupTexts
