/*
 * Fills a new, empty database with a sample practice: lookup lists, clinics, contacts, items and
 * stock, staff and their hours, patients, a diary of appointments with sessions, cases, invoices
 * and payments, purchase orders, and a few tasks and messages. FillSampleDatabase checks that the
 * database is connected and holds no people, opens one transaction and lets BulkLoad drop the
 * indexes and counter triggers of the large tables. It then runs SampleGenerator, rebuilds the
 * indexes and triggers and commits. SampleGenerator writes each table through one BulkTable, which
 * binds every column with defaults and sends the row by a prepared SQLite statement, a PostgreSQL
 * COPY block or the engine's execParams. Random choices come from a generator seeded by the
 * options, and IDs count up from kFirstSampleID. The generator's steps depend on the lists that
 * earlier steps fill, so they must keep the order of run().
 */
#include "maintenance/sampledata.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "data/currency.h"
#include "data/dbcache.h"
#include "data/pgengine.h"
#include "data/schema.h"
#include "data/schemaddl.h"
#include "data/sqliteengine.h"
#include "maintenance/samplewords.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QTime>
#include <QVector>

#include <QSet>

#include <memory>
#include <utility>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <numeric>

namespace {

// Above every ID the program's generator can make (19 digits starting with 1), so
// rows added later never collide with the sample's.
constexpr qint64 kFirstSampleID = 2000000000000000000LL;

// Weeks of diary either side of the anchor date.
constexpr int kWeeksBack = 8;
// writeDiary starts from these sixteen weeks and only ever widens the range backwards; the diary's
// end always stays kWeeksAhead weeks after the anchor.
constexpr int kWeeksAhead = 8;
// Share of the free freeSlots booked when no appointment count is asked for.
constexpr double kDefaultFill = 0.6;

// Date-times of the sample are wall-clock values written as text. Held without a
// time zone so that millions of them cost no local-time conversions (each of which
// asks the system for its zone file) and no daylight-saving gap can shift one.
QDateTime wallClock(const QDate &date, const QTime &time)
{
    // Qt::UTC makes comparisons and addSecs plain arithmetic with no zone rules. The UTC tag never
    // reaches the database, because both writers format date-times as "yyyy-MM-dd HH:mm:ss" with
    // no zone.
    return QDateTime(date, time, Qt::UTC);
}

// One INSERT compiled once and run for every row, on SQLite. The engine interface
// compiles a statement per call, which costs more than the insert itself when a
// million rows go in. Values are bound as the SQLite engine binds them.
class SqlitePreparedInsert {
public:
    // Compiles the statement once, with SQLITE_PREPARE_PERSISTENT as the hint that it is reused
    // many times. A compile error goes through the engine's raise, so a bad column list fails
    // before any row is sent.
    SqlitePreparedInsert(SqliteEngine &engine, const QString &sql) : m_engine(engine)
    {
        const QByteArray utf8 = sql.toUtf8();
        // SQLite gets the UTF-8 text with its explicit byte length, so utf8 only has to live until
        // the call returns.
        const int rc = sqlite3_prepare_v3(engine.handle(), utf8.constData(), int(utf8.size()),
                                          SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            engine.raise(rc);
    }
    // Owns the compiled statement. Copying is deleted so that exactly one object ever finalizes
    // it.
    ~SqlitePreparedInsert() { sqlite3_finalize(m_stmt); }
    SqlitePreparedInsert(const SqlitePreparedInsert &) = delete;
    SqlitePreparedInsert &operator=(const SqlitePreparedInsert &) = delete;

    // The values in the order of the statement's parameters.
    void run(const QVector<BoundParam> &params)
    {
        // Parameters are bound by position (SQLite counts from 1), so params must be in the column
        // order the SQL was built with; their names are not used here. Every parameter is bound
        // again on each row, so no value from the previous row stays behind.
        for (int i = 0; i < params.size(); ++i)
            bind(i + 1, params[i].value);
        // A completed INSERT steps to SQLITE_DONE; any other code is an error.
        const int rc = sqlite3_step(m_stmt);
        // The statement is reset before the error is raised, so it can be stepped again even after
        // a caller catches the exception. Reset keeps the bindings, and the next run overwrites
        // all of them.
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            m_engine.raise(rc);
    }

private:
    void bindText(int index, const QByteArray &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The copy is needed because text is
        // a temporary that dies when bindText returns.
        check(sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
    }
    void bind(int index, const QVariant &v)
    {
        // The null test comes first, so a null QVariant of any type becomes SQL NULL. BulkTable's
        // default for columns that are neither references nor flags is such a null.
        if (v.isNull()) {
            check(sqlite3_bind_null(m_stmt, index));
            return;
        }
        if (v.metaType() == QMetaType::fromType<Currency>()) {
            check(sqlite3_bind_double(m_stmt, index, v.value<Currency>().toDouble()));
            return;
        }
        // Each built-in type maps to a SQLite storage class: byte arrays as blobs, bools as 0 or
        // 1, every integer width as 64-bit, doubles as reals, and dates and times as text.
        switch (v.metaType().id()) {
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            check(sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT));
            return;
        }
        case QMetaType::Bool: check(sqlite3_bind_int(m_stmt, index, v.toBool() ? 1 : 0)); return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong: check(sqlite3_bind_int64(m_stmt, index, v.toLongLong())); return;
        case QMetaType::Double: check(sqlite3_bind_double(m_stmt, index, v.toDouble())); return;
        // Qt::ISODate writes a date as yyyy-MM-dd. A time is written with seconds and no
        // milliseconds, so 9:05 becomes "09:05:00".
        case QMetaType::QDate: bindText(index, v.toDate().toString(Qt::ISODate).toUtf8()); return;
        case QMetaType::QTime: bindText(index, v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8()); return;
        // Date-times drop milliseconds and zone here and in PgCopyLoad alike, so both engines
        // store the same text for the same value.
        case QMetaType::QDateTime:
            bindText(index, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
            return;
        // Any other type, QString included, falls back to its text form.
        default: bindText(index, v.toString().toUtf8()); return;
        }
    }
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            m_engine.raise(rc);
    }

    // The engine owns the connection and must outlive this statement; raise turns a result code
    // into the engine's exception.
    SqliteEngine &m_engine;
    sqlite3_stmt *m_stmt = nullptr;
};

// Rows of one table gathered as COPY text and sent in blocks, on PostgreSQL. One
// statement per row would wait for the server a million times. Values are written in
// the forms the PostgreSQL engine sends for bound parameters.
class PgCopyLoad {
public:
    // The command lists the columns in the same order in which add writes the values. The table
    // and column names go in unquoted.
    PgCopyLoad(PgEngine &engine, const QString &table, const QStringList &columns)
        : m_engine(engine), m_command(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1Char(','))).toUtf8())
    {
    }

    // Builds one row in COPY text format: values separated by tabs and the row ended by a newline.
    // Once more than 8 MiB has been gathered the block is sent, so memory stays bounded however
    // many rows the table gets.
    void add(const QVector<BoundParam> &params)
    {
        for (int i = 0; i < params.size(); ++i) {
            if (i > 0)
                m_buffer += '\t';
            append(params[i].value);
        }
        m_buffer += '\n';
        // 8 * 1024 * 1024 is 8,388,608 bytes. The test runs only after a row's newline, so a block
        // never ends in the middle of a row.
        if (m_buffer.size() > 8 * 1024 * 1024)
            flush();
    }

    // Sends the gathered rows as one COPY: PQexec must answer PGRES_COPY_IN, then the whole buffer
    // is sent, the copy is ended and every result is read. Rows still in the buffer are lost
    // unless this runs, which is why BulkTable::flush is called for every table before the load
    // ends.
    void flush()
    {
        // An empty buffer issues no COPY, so flushing twice, or flushing a table that got no rows,
        // costs nothing.
        if (m_buffer.isEmpty())
            return;
        pg_conn *conn = m_engine.handle();
        PGresult *r = PQexec(conn, m_command.constData());
        const bool started = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!started)
            fail();
        // The buffer is cleared whether or not the send worked. A failed send is reported through
        // the message given to PQputCopyEnd below.
        const bool sent = PQputCopyData(conn, m_buffer.constData(), int(m_buffer.size())) == 1;
        m_buffer.clear();
        // Passing an error message to PQputCopyEnd makes the server abort the COPY, so a block
        // that was only partly sent is never stored.
        if (PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") != 1)
            fail();
        bool ok = true;
        QString message;
        // Every pending result must be read until PQgetResult returns null before the connection
        // takes another command. Only the last error message seen is kept for the exception.
        while ((r = PQgetResult(conn)) != nullptr) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                ok = false;
                message = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            }
            PQclear(r);
        }
        if (!ok)
            throw EDatabaseError(DbErrorKind::Other, message);
    }

private:
    // Builds the exception from the connection's current error text, for failures that come with
    // no PGresult.
    [[noreturn]] void fail()
    {
        throw EDatabaseError(DbErrorKind::Other, QString::fromUtf8(PQerrorMessage(m_engine.handle())).trimmed());
    }

    // In COPY text format backslash, newline, carriage return and tab are special, so each is
    // written as a backslash escape: a value holding a tab between a and b goes out as a,
    // backslash, t, b. Only the default branch of append uses this; numbers, dates and times never
    // contain these bytes.
    void appendText(const QByteArray &text)
    {
        for (char c : text) {
            switch (c) {
            case '\\': m_buffer += "\\\\"; break;
            case '\n': m_buffer += "\\n"; break;
            case '\r': m_buffer += "\\r"; break;
            case '\t': m_buffer += "\\t"; break;
            default: m_buffer += c; break;
            }
        }
    }

    void append(const QVariant &v)
    {
        // Backslash-N is COPY's marker for NULL in text format.
        if (v.isNull()) {
            m_buffer += "\\N";
            return;
        }
        // Currency is a user type and is tested before the switch; it is written in its own text
        // form.
        if (v.metaType() == QMetaType::fromType<Currency>()) {
            m_buffer += v.value<Currency>().toString().toUtf8();
            return;
        }
        switch (v.metaType().id()) {
        // A bytea value in hex form is \x followed by hex digits. The backslash is doubled because
        // COPY text format unescapes it once: the bytes AB CD are written as \\xabcd and reach the
        // server as \xabcd.
        case QMetaType::QByteArray: m_buffer += "\\\\x" + v.toByteArray().toHex(); return;
        // t and f are PostgreSQL's text input for boolean.
        case QMetaType::Bool: m_buffer += v.toBool() ? 't' : 'f'; return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong: m_buffer += QByteArray::number(v.toLongLong()); return;
        // 'g' with 17 significant digits is enough to give back the same double when read; 0.1,
        // for example, is written 0.10000000000000001.
        case QMetaType::Double: m_buffer += QByteArray::number(v.toDouble(), 'g', 17); return;
        case QMetaType::QDate: m_buffer += v.toDate().toString(Qt::ISODate).toUtf8(); return;
        case QMetaType::QTime: m_buffer += v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8(); return;
        case QMetaType::QDateTime:
            m_buffer += v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            return;
        default: appendText(v.toString().toUtf8()); return;
        }
    }

    PgEngine &m_engine;
    // Built once in the constructor and sent at the start of every block.
    QByteArray m_command;
    // The rows gathered since the last flush, already escaped.
    QByteArray m_buffer;
};

// One table's INSERT, bound row by row. Every column is written: references start
// 0, flags false, the rest NULL, as a record would store them.
class BulkTable {
public:
    // Builds the INSERT from the schema's column list, so every column of the table is bound on
    // every row. rows is the counter shared by all tables. prepared chooses the fast path: a
    // prepared statement on SQLite, COPY blocks on PostgreSQL. Without it, or on any other engine,
    // each row goes through execParams.
    BulkTable(IDbEngine &engine, const QString &table, const QDateTime &stamp, qint64 stampStaff, qint64 *rows,
              bool prepared)
        : m_engine(engine), m_rows(rows)
    {
        const QVector<ColumnDef> columns = schemaColumns(table);
        QStringList names, values;
        for (const ColumnDef &c : columns) {
            names << c.name;
            // The placeholders are named like the columns, which is how execParams matches them to
            // m_params.
            values << QLatin1Char(':') + c.name;
            // LargeInt columns default to 0 and Boolean columns to false. Every other column
            // defaults to a null QVariant, which both fast writers store as NULL.
            m_defaults.append(c.kind == ColumnKind::LargeInt ? QVariant(qint64(0))
                              : c.kind == ColumnKind::Boolean ? QVariant(false)
                                                              : QVariant());
            m_params.append({c.name, QVariant()});
        }
        m_sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QLatin1Char(','))
                + QStringLiteral(") VALUES (") + values.join(QLatin1Char(',')) + QLatin1Char(')');
        // dynamic_cast picks the engine-specific writer. When neither cast matches, both pointers
        // stay null and write falls back to execParams.
        if (auto *sqlite = dynamic_cast<SqliteEngine *>(&engine); sqlite && prepared)
            m_prepared = std::make_unique<SqlitePreparedInsert>(*sqlite, m_sql);
        if (auto *pg = dynamic_cast<PgEngine *>(&engine); pg && prepared)
            m_copy = std::make_unique<PgCopyLoad>(*pg, table, names);
        // The audit columns are looked up once. col throws when a table lacks any of the five, so
        // only tables that have all of them can be written through this class.
        m_id = col("ID");
        m_created = col("CreatedDT");
        m_createdBy = col("CR_Staff_ID");
        m_updated = col("UpdatedDT");
        m_updatedBy = col("UP_Staff_ID");
        // Copied when the writer is made: a later change to the generator's stamp would not reach
        // an existing table.
        m_stamp = stamp;
        m_stampStaff = stampStaff;
        // Loads the defaults so the first row starts like every later one.
        begin();
    }

    // A linear, case-insensitive search over the column names. Loops that run per row look the
    // index up once and use the int overloads. An unknown name throws rather than writing nothing.
    int col(const char *name) const
    {
        for (int i = 0; i < m_params.size(); ++i)
            if (m_params[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        throw EAmbrovexError(QStringLiteral("SampleData"), QStringLiteral("Column"),
                             QStringLiteral("unknown column : ") + QLatin1String(name));
    }

    // Starts a new row with the defaults.
    void begin()
    {
        // Restores every column to its default. write calls this after each row, so no value leaks
        // from one row into the next.
        for (int i = 0; i < m_params.size(); ++i)
            m_params[i].value = m_defaults[i];
    }
    // Sends rows still gathered (COPY); every table is flushed before the load ends.
    void flush()
    {
        if (m_copy)
            m_copy->flush();
    }
    void set(int column, const QVariant &value) { m_params[column].value = value; }
    void set(const char *column, const QVariant &value) { set(col(column), value); }
    // Empty text is stored as NULL, as the record base stores it.
    void text(int column, const QString &value) { set(column, value.isEmpty() ? QVariant() : QVariant(value)); }
    void text(const char *column, const QString &value) { text(col(column), value); }
    // Sets created and updated to the same time. A later set of UpdatedDT overrides the second, as
    // writeCases and writePurchaseOrders do for closed cases and delivered orders.
    void stamp(const QDateTime &created)
    {
        set(m_created, created);
        set(m_updated, created);
    }

    // Fills in what the caller left open, sends the row by the chosen path, counts it and resets
    // the values to the defaults. The ID is always the argument, never a generated one.
    void write(qint64 id)
    {
        set(m_id, id);
        // When no created time was set, both created and updated take the table's stamp; an
        // updated time set on its own is then overwritten.
        if (m_params[m_created].value.isNull())
            stamp(m_stamp);
        // 0 is the default of reference columns, so an author the caller set is kept and a missing
        // one becomes the stamp staff.
        if (m_params[m_createdBy].value.toLongLong() == 0)
            set(m_createdBy, m_stampStaff);
        if (m_params[m_updatedBy].value.toLongLong() == 0)
            set(m_updatedBy, m_stampStaff);
        // Exactly one path is taken. With COPY the row only lands in the buffer and reaches the
        // server on a later flush.
        if (m_prepared)
            m_prepared->run(m_params);
        else if (m_copy)
            m_copy->add(m_params);
        else
            m_engine.execParams(m_sql, m_params);
        // Counted when handed on, not when stored: a COPY row counts before its block is sent.
        ++*m_rows;
        begin();
    }

private:
    IDbEngine &m_engine;
    // Points at the generator's m_rows, so every table adds to the same total.
    qint64 *m_rows;
    QString m_sql;
    // At most one of the two writers is set; with both null, rows go through execParams.
    std::unique_ptr<SqlitePreparedInsert> m_prepared;
    std::unique_ptr<PgCopyLoad> m_copy;
    // The current row's values, in column order, with the column names as placeholder names.
    QVector<BoundParam> m_params;
    QVector<QVariant> m_defaults;
    // Indexes into m_params of the ID and audit columns, found once by the constructor.
    int m_id, m_created, m_createdBy, m_updated, m_updatedBy;
    QDateTime m_stamp;
    qint64 m_stampStaff = 0;
};

// An appointment type as the diary uses it. weight is its share in the random choice of
// layoutSlots (the five weights sum to 100), and item is an index into the item vectors, not an
// ID.
struct AppTypeInfo {
    qint64 id;
    int minutes;
    int weight;
    int item; // index of the item it invoices
};

// One half-day a practitioner works in one room. dayOfWeek counts from Monday as 0, matching the
// conversion in layoutSlots; start and finish are minutes after midnight.
struct Period {
    int clinic; // index
    qint64 roomId;
    int dayOfWeek; // Monday 0
    int start;     // minutes after midnight
    int finish;
};

// A staff member who takes appointments, with every period written to Hours for them, across
// clinics where they work at more than one.
struct Practitioner {
    qint64 staffId;
    QVector<Period> periods;
};

// codeStart is where the clinic's patient codes and number series begin, maxCode the highest
// patient code it has given, and patients the indexes of its patients that are not deleted.
struct ClinicInfo {
    qint64 id;
    QString name;
    int town;
    QVector<qint64> rooms;
    int codeStart;
    int maxCode = 0;
    QVector<int> patients; // indexes of bookable patients
};

// What the generator remembers of a written patient, for booking, invoicing and opening cases.
// since bounds every later booking.
struct PatientInfo {
    qint64 id;
    int clinic;
    int practitioner; // index, -1 none
    QString title, firstname, lastname;
    bool deleted = false;
    QDate dob;
    QDateTime since; // the record's creation
    qint64 payer = 0; // who the invoices go to: the patient, a parent or an insurer
    bool insurerPays = false;
    int openCase = -1; // index in the cases
    QDate lastBooked; // the latest appointment's day
};

// start and last are the days of the first and latest session. created is the earliest session
// finish seen, the time the case is stamped with.
struct CaseInfo {
    qint64 id;
    int patient;
    qint64 staffId;
    qint64 caseType;
    QDate start, last;
    QDateTime created;
};

// A number series as the program hands numbers out: each clinic counts on from its
// highest number or its start; a number another clinic already has gives way to the
// highest number of all + 1.
class NumberSeries {
public:
    explicit NumberSeries(const QVector<int> &starts) : m_start(starts), m_max(starts.size(), 0) {}
    // Example with starts {1000, 10000}: clinic 0 gives 1000, 1001, …; clinic 1 gives 10000,
    // 10001, …. If clinic 0 reaches 10000 while clinic 1 already holds it, clinic 0 takes the
    // highest number of all plus one, and goes on counting from there.
    int next(int clinic)
    {
        int n = qMax(m_max[clinic] + 1, m_start[clinic]);
        if (m_used.contains(n))
            n = m_overall + 1;
        m_used.insert(n);
        m_max[clinic] = qMax(m_max[clinic], n);
        m_overall = qMax(m_overall, n);
        return n;
    }

private:
    QVector<int> m_start, m_max;
    // Every number handed out by any clinic, to detect a clash with another clinic's range.
    QSet<int> m_used;
    int m_overall = 0;
};

// Money as whole pence.
QVariant money(qint64 pence)
{
    // Currency::Scale / 100 converts pence into Currency's raw units, so 4500 gives the amount
    // 45.00.
    return QVariant::fromValue(Currency::fromRaw(pence * (Currency::Scale / 100)));
}

// R(percent / 100 * pence), rounded half away from zero.
qint64 percentOf(qint64 pence, double percent)
{
    // 995 pence at 20 gives 199. 2 pence at 25 gives 0.5, which rounds to 1.
    return qRound64(double(pence) * percent / 100.0);
}

// A bookable stretch found by layoutSlots. start and minutes are shorts (minutes never exceed
// 1440) to keep the vector small, since it can hold millions of slots.
struct Slot {
    int day;          // days after the diary's first day
    int practitioner; // index
    int period;       // index in the practitioner's periods
    short start;      // minutes after midnight
    short minutes;
    int type; // index in the appointment types
};

// Writes the whole sample through one BulkTable per table and keeps in memory what later steps
// need: lookup IDs, clinics, practitioners, patients, items, cases and balances. All randomness
// comes from m_rng, so a given seed, now and anchor give the same rows.
class SampleGenerator {
public:
    // m_now is the explicit now when one is given. Otherwise it is the clock, when no anchor is
    // given or the anchor is today, and noon on the anchor day in any other case. m_anchor
    // defaults to m_now's date.
    SampleGenerator(TdmDB &db, const SampleOptions &options)
        : m_engine(*db.engine()), m_work(db.work()), m_options(options), m_rng(options.seed)
    {
        // The local clock's date and time are copied into a zone-less value cut to whole seconds,
        // the precision the text formats keep.
        const QDateTime clock = QDateTime::currentDateTime();
        const QDateTime current = wallClock(clock.date(), QTime(clock.time().hour(), clock.time().minute(),
                                                                clock.time().second()));
        if (options.now.isValid())
            m_now = wallClock(options.now.date(), options.now.time());
        else if (!options.anchor.isValid() || options.anchor == current.date())
            m_now = current;
        else
            m_now = wallClock(options.anchor, QTime(12, 0));
        m_anchor = options.anchor.isValid() ? options.anchor : m_now.date();
        // The clinics opened six years ago: every list, clinic and staff row dates from then.
        m_opened = wallClock(m_anchor.addDays(-6 * 365), QTime(9, 0));
        // 6 * 365 is 2190 days, a little short of six calendar years. Every BulkTable copies this
        // stamp when made, and m_stamp never changes, so rows without their own time date from the
        // opening.
        m_stamp = m_opened;
    }

    SampleSummary run()
    {
        m_adminId = newId(); // JSMITH: the author of every row
        // m_adminId is taken before any table exists, because each BulkTable copies the stamp
        // author when made. Per is made first and kept in m_perTable, because contacts, staff and
        // patients all write through it.
        m_perTable = &table("Per");
        // The order of these steps is what they depend on. writeContacts fills m_suppliers before
        // writeItems deals out suppliers. writeItems needs m_clinics for stock. writePatients
        // needs the practitioners' periods. writeSettings needs the statuses and practitioners.
        // writeDiary needs the patients, types and statuses. writeCases needs the cases the diary
        // opened.
        writeLists();
        writeClinics();
        writeContacts();
        writeItems();
        writeStaff();
        progress(5);
        writePatients();
        writeSettings();
        progress(20);
        writeDiary();
        writeCases();
        writePurchaseOrders();
        writeExtras();
        // Every writer is flushed before writeBalances. Its UPDATEs of Per would otherwise miss
        // people still waiting in a COPY buffer.
        for (const auto &t : m_tables)
            t.second->flush();
        // The bar goes 5 after the fixed lists, 20 after patients and settings, from 20 to 90
        // during the diary, then 95 and 100.
        progress(95);
        writeBalances();
        progress(100);
        m_summary.rows = m_rows;
        return m_summary;
    }

private:
    // ---------------------------------------------------------------- helpers

    qint64 newId() { return m_nextId++; }
    // The bar of the progress display (a percentage), which also gets to repaint.
    void progress(int percent)
    {
        // Without a work object there is no display to update, and no event processing either.
        if (!m_work)
            return;
        m_work->SetPosition(percent);
        m_work->ProcessEvents();
    }
    // pick(0) and pick(1) return 0 without drawing, so they take no number from the generator;
    // bounded(n) gives 0 to n−1. Changing this changes every later draw for a given seed.
    int pick(int n) { return n <= 1 ? 0 : int(m_rng.bounded(n)); }
    // bounded(100) gives 0 to 99, so chance(30) is true for 30 of the 100 values, chance(100)
    // always and chance(0) never.
    bool chance(int percent) { return int(m_rng.bounded(100)) < percent; }
    const QString &any(const QStringList &list) { return list.at(pick(int(list.size()))); }
    template <typename T>
    const T &anyOf(const QVector<T> &list)
    {
        return list.at(pick(int(list.size())));
    }

    // The one writer of a table, kept to the end of the load.
    BulkTable &table(const char *name)
    {
        // A linear search over the few tables. The first call for a name makes its writer with the
        // current stamp and author, which is why m_adminId is set before any table is asked for.
        const QString key = QString::fromLatin1(name);
        for (const auto &t : m_tables)
            if (t.first == key)
                return *t.second;
        m_tables.emplace_back(key, std::make_unique<BulkTable>(m_engine, key, m_stamp, m_adminId, &m_rows,
                                                                m_options.preparedInserts));
        return *m_tables.back().second;
    }

    // A lookup list: one row per name, with colours where the table has them.
    QVector<qint64> lookup(const char *tableName, const QStringList &names, const QVector<int> &colours = {})
    {
        // Rows are written in the order of names and their IDs returned in the same order, so
        // callers index the result by position in their word list. Colours repeat when there are
        // fewer colours than names.
        BulkTable &t = table(tableName);
        QVector<qint64> ids;
        for (int i = 0; i < names.size(); ++i) {
            t.text("Name", names[i]);
            if (!colours.isEmpty())
                t.set("Color", qint64(colours[i % colours.size()]));
            const qint64 id = newId();
            t.write(id);
            ids << id;
        }
        return ids;
    }

    static QStringList words(std::initializer_list<const char *> list)
    {
        QStringList out;
        for (const char *w : list)
            out << QString::fromUtf8(w);
        return out;
    }

    // Letters, digits, "." and "-" of a name with its accents taken off, for e-mail
    // addresses and user names.
    static QString asciiWord(const QString &text)
    {
        QString plain = text;
        // Letters that are not a base letter with an accent.
        for (const auto &[from, to] : {std::pair{u"Ø", "O"}, {u"ø", "o"}, {u"Ł", "L"}, {u"ł", "l"}, {u"ß", "ss"},
                                       {u"Æ", "AE"}, {u"æ", "ae"}})
            plain.replace(QString::fromUtf16(from), QLatin1String(to));
        QString ascii;
        // Compatibility decomposition (KD) splits an accented letter into its base letter and a
        // combining mark, and the ASCII filter then drops the mark: "Zoë" gives "Zoe". The table
        // above first handles letters with no decomposition, so "Søren" gives "Soren". Apostrophes
        // and spaces are dropped, so "O'Neil" gives "ONeil".
        for (QChar c : plain.normalized(QString::NormalizationForm_KD))
            if (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-')))
                ascii += c;
        return ascii;
    }

    // The width 3 with fill '0' pads the drawn number, so 7 gives 007 at the end.
    QString phone() { return QStringLiteral("01632 960%1").arg(pick(1000), 3, 10, QLatin1Char('0')); }
    QString mobile() { return QStringLiteral("07700 900%1").arg(pick(1000), 3, 10, QLatin1Char('0')); }
    QString postcode(int town)
    {
        // Twenty letters, so pick(20) indexes only the letters and never the terminating null.
        static const char letters[] = "ABDEFGHJLNPQRSTUWXYZ";
        // District, a space, a digit 1 to 9 and two letters from the set above.
        return QString::fromLatin1(SampleWords::towns().at(town).postcodeDistrict) + QLatin1Char(' ')
               + QString::number(1 + pick(9)) + QLatin1Char(letters[pick(20)]) + QLatin1Char(letters[pick(20)]);
    }
    QString street() { return any(SampleWords::streets()) + QLatin1Char(' ') + any(SampleWords::streetKinds()); }
    QString email(const QString &first, const QString &last)
    {
        static const QStringList domains = {QStringLiteral("example.com"), QStringLiteral("example.org"),
                                            QStringLiteral("example.net")};
        // The local part is "first.last" in lower-case ASCII, so "Zoë O'Neil" gives "zoe.oneil".
        // 30 of 100 also get a number from 1 to 99.
        QString ascii = asciiWord(first + QLatin1Char('.') + last).toLower();
        if (chance(30))
            ascii += QString::number(1 + pick(99));
        return ascii + QLatin1Char('@') + any(domains);
    }

    // An address in one of the towns near a clinic.
    struct Address {
        QString line1, line2, town, county, postcode;
    };
    Address address(int nearTown)
    {
        const int townCount = int(SampleWords::towns().size());
        // 70 of 100 live in the clinic's town, the rest in any town of the list.
        const int town = chance(70) ? nearTown : pick(townCount);
        Address a;
        // 12 of 100 have a house name, with the numbered street moved to the second line.
        if (chance(12)) {
            a.line1 = any(SampleWords::houseNames());
            a.line2 = QString::number(1 + pick(180)) + QLatin1Char(' ') + street();
        } else {
            a.line1 = QString::number(1 + pick(180)) + QLatin1Char(' ') + street();
        }
        a.town = QString::fromUtf8(SampleWords::towns().at(town).name);
        a.county = QString::fromUtf8(SampleWords::towns().at(town).county);
        a.postcode = postcode(town);
        return a;
    }
    void writeAddress(BulkTable &t, const Address &a)
    {
        t.text("Address1", a.line1);
        t.text("Address2", a.line2);
        t.text("TownCity", a.town);
        t.text("County", a.county);
        t.text("Postcode", a.postcode);
    }

    // ---------------------------------------------------------------- ages and titles

    static int ageAt(const QDate &dob, const QDate &day)
    {
        // Whole years: the difference of the years, less one when the birthday has not yet come in
        // day's year. Born on 10 May, the person is 29 on 9 May thirty years later, and 30 a day
        // after.
        int age = day.year() - dob.year();
        if (day.month() < dob.month() || (day.month() == dob.month() && day.day() < dob.day()))
            --age;
        return age;
    }

    // Index in the marital statuses (Single, Married, Civil Partnership, Divorced,
    // Separated, Widowed), likely for the age.
    int maritalStatusFor(int age)
    {
        // Each row of weights sums to 100, so pick(100) falls in exactly one status.
        static const int young[] = {85, 10, 5, 0, 0, 0};
        static const int adult[] = {35, 50, 5, 5, 5, 0};
        static const int middle[] = {12, 60, 4, 14, 5, 5};
        static const int old[] = {6, 55, 2, 10, 2, 25};
        const int *weights = age < 25 ? young : age < 40 ? adult : age < 65 ? middle : old;
        int r = pick(100);
        int status = 0;
        // Walks the running sum. With the adult weights and r = 93: Single takes 35 (r 58),
        // Married 50 (r 8), Civil Partnership 5 (r 3), then 3 is under Divorced's 5, so the status
        // is 3, Divorced. status < 5 keeps the result at most Widowed.
        while (status < 5 && r >= weights[status])
            r -= weights[status++];
        return status;
    }

    // An adult's title: "Dr" for a few over 27; women by their marital status and age;
    // now and then none, as typed.
    QString adultTitle(bool male, int age, int marital)
    {
        // The checks run in order, so 4 of 100 get no title at all before "Dr" is tried, and "Dr"
        // is tried before the sex.
        if (chance(4))
            return {};
        if (age >= 27 && chance(2))
            return QStringLiteral("Dr");
        if (male)
            return QStringLiteral("Mr");
        // Married (1), Separated (4) and Widowed (5) lean to Mrs, Divorced (3) is even, and Single
        // or Civil Partnership lean to Miss when young.
        switch (marital) {
        case 1:
        case 4:
        case 5: return chance(85) ? QStringLiteral("Mrs") : QStringLiteral("Ms");
        case 3: return chance(50) ? QStringLiteral("Mrs") : QStringLiteral("Ms");
        default: return chance(age < 30 ? 70 : 40) ? QStringLiteral("Miss") : QStringLiteral("Ms");
        }
    }

    qint64 occupationFor(int age)
    {
        // An index of -1, when the word list lacks "Retired" or "Student", makes value return 0,
        // so such a patient gets no occupation.
        if (age >= 67 && chance(85))
            return m_occupations.value(m_retiredOccupation);
        if (age < 23 && chance(60))
            return m_occupations.value(m_studentOccupation);
        // Redraws until the index is neither Retired nor Student. The loop only ends when the list
        // holds some other occupation.
        for (;;) {
            const int i = pick(int(m_occupations.size()));
            if (i != m_retiredOccupation && i != m_studentOccupation)
                return m_occupations[i];
        }
    }

    // ---------------------------------------------------------------- category lists

    void writeLists()
    {
        // Colours are stored as the program reads them: 0x00BBGGRR.
        m_patCats = lookup("PatCat", words({"Private", "NHS Referral", "Insured", "Sports Club", "Corporate"}),
                           {0xFFFFFF, 0xDDDDFF, 0xFFDDDD, 0xDDFFDD, 0xDDFFFF});
        // Positions in these lists are used directly later. m_patStatuses[0] is the status most
        // patients get and the DEFAULT_PAT_STATUS setting. m_patCats[2] is the category of
        // insurer-paid patients.
        m_patStatuses = lookup("PatStatus", words({"Active", "Discharged", "On Hold", "Inactive"}),
                               {0xFFFFFF, 0xE0E0E0, 0xCCFFFF, 0xC0C0C0});
        m_referredCats = lookup("ReferredCat", words({"GP", "Consultant", "Self-Referral", "Friend/Family",
                                                      "Website", "Insurance Company", "Employer"}));
        // Same order as the indexes maritalStatusFor returns.
        m_maritalStatuses = lookup("MaritalStatus", words({"Single", "Married", "Civil Partnership", "Divorced",
                                                           "Separated", "Widowed"}));
        m_occupations = lookup("Occupation", SampleWords::occupations());
        // indexOf gives -1 when the word is absent, which occupationFor handles.
        m_retiredOccupation = int(SampleWords::occupations().indexOf(QStringLiteral("Retired")));
        m_studentOccupation = int(SampleWords::occupations().indexOf(QStringLiteral("Student")));
        // The category argument of writeContacts indexes this list: 0 GP, 2 insurer, 3 supplier, 4
        // solicitor, 5 employer.
        m_contCats = lookup("ContCat", words({"GP", "Consultant", "Insurance Company", "Supplier", "Solicitor",
                                              "Employer"}));
        // Cases take one of these IDs at random.
        m_caseTypes = lookup("CaseType", words({"Back Pain", "Neck Pain", "Sports Injury", "Post-Operative Rehab", "Knee",
                                  "Shoulder", "Whiplash", "Ankle & Foot"}));
        // Same order as outcomeWeights in writeCases.
        m_outcomes = lookup("Outcome", words({"Resolved", "Improved", "No Change", "Referred On", "Did Not Complete"}));
        lookup("DocCat", words({"Letters", "Reports", "Referrals", "Consent Forms", "Insurance"}));
        // Index 0 is the flag of the "Did Not Attend" status. Indexes 2 to 4 are the standing
        // alerts writePatients adds.
        m_flagTypes = lookup("FlagType", words({"Did Not Attend", "Outstanding Balance", "Allergy",
                                                "Mobility Assistance", "Interpreter Needed"}));
        // Same order as the method numbers in invoiceAppointment.
        m_payMethods = lookup("PayMethod", words({"Cash", "Cheque", "Credit Card", "Debit Card", "Bank Transfer",
                                                  "Insurance"}));
        lookup("ReportCat", words({"Letters", "Patient Reports", "Financial", "Diary"}));
        // addStaff's category argument indexes this list: 0 physiotherapist, 1 and 2 the two
        // therapists, 3 reception.
        m_staffCats = lookup("StaffCat", words({"Physiotherapist", "Sports Therapist", "Osteopath", "Reception",
                                                "Management"}));

        // The IDs are not kept: no sample invoice uses a discount.
        BulkTable &d = table("Discount");
        const char *discounts[] = {"Senior Citizen", "Student", "Staff"};
        const double percents[] = {10, 15, 25};
        for (int i = 0; i < 3; ++i) {
            d.text("Name", QString::fromLatin1(discounts[i]));
            d.set("DiscPercent", percents[i]);
            d.write(newId());
        }
    }

    void writeItems()
    {
        m_itemCats = lookup("ItemCat", words({"Treatments", "Products", "Supports & Braces"}));
        struct Item {
            const char *name;
            int category;
            int pence;
            double tax;
        };
        // Items are referred to by their position here: the types below name their item by index,
        // and category indexes m_itemCats.
        const Item items[] = {
            {"Initial Assessment", 0, 6000, 0},     {"Follow-up Treatment", 0, 4500, 0},
            {"Extended Treatment", 0, 5500, 0},     {"Sports Massage (60 mins)", 0, 5000, 0},
            {"Acupuncture", 0, 4500, 0},            {"Hot/Cold Pack", 1, 850, 20},
            {"Resistance Band", 1, 600, 20},        {"Massage Oil 250ml", 1, 995, 20},
            {"Lumbar Support Roll", 2, 1800, 20},   {"Knee Support", 2, 2250, 20},
            {"Wrist Brace", 2, 1500, 20},
        };
        BulkTable &t = table("Item");
        for (const Item &item : items) {
            t.text("Name", QString::fromLatin1(item.name));
            t.set("SaleCost", QVariant::fromValue(Currency::fromRaw(qint64(item.pence) * 100)));
            // A product costs 45 % of its sale price to buy, rounded to the nearest penny: 850 ×
            // 45 + 50 = 38,300, giving 383. Treatments are not bought and cost 0.
            const int purchasePence = item.category == 0 ? 0 : (item.pence * 45 + 50) / 100;
            t.set("PurchaseCost", money(purchasePence));
            t.set("TaxPercent", item.tax);
            t.set("ItemCat_ID", m_itemCats[item.category]);
            const bool product = item.category != 0;
            // m_items.size() is this item's position, so products are dealt out to the suppliers
            // in turn. With four suppliers, items 5 to 10 go to suppliers 1, 2, 3, 0, 1, 2. This
            // relies on writeContacts having run.
            const qint64 supplier = product ? m_suppliers[m_items.size() % m_suppliers.size()] : qint64(0);
            t.set("Supplier_Per_ID", supplier);
            const qint64 id = newId();
            t.write(id);
            // These vectors are parallel and indexed by item position; invoices and purchase
            // orders read prices, tax and suppliers from them.
            m_items << id;
            m_itemIsProduct << product;
            m_itemPence << item.pence;
            m_itemPurchasePence << purchasePence;
            m_itemTax << item.tax;
            m_itemSupplier << supplier;
            m_itemNames << QString::fromLatin1(item.name);
        }

        // Every clinic keeps the products on its shelves.
        BulkTable &stock = table("Stock");
        // One Stock row per clinic and product; treatments have none.
        for (const ClinicInfo &c : m_clinics)
            for (int i = 0; i < m_items.size(); ++i) {
                if (!m_itemIsProduct[i])
                    continue;
                stock.set("Item_ID", m_items[i]);
                stock.set("Clinic_ID", c.id);
                stock.set("MonitorStock", true);
                stock.set("InStock", qint64(2 + pick(30)));
                stock.set("ReOrderReminder", qint64(5));
                stock.set("ReOrderQuantity", qint64(20));
                stock.write(newId());
            }

        // Appointment types and the item each invoices by default.
        struct Type {
            const char *name;
            int minutes;
            int item;
            int colour;
            int weight;
        };
        // The weights sum to 100. item indexes the items above, so each type invoices the matching
        // treatment.
        const Type types[] = {
            {"Initial Assessment", 45, 0, 0x99CCFF, 15}, {"Follow-up Treatment", 30, 1, 0xCCFFCC, 58},
            {"Extended Treatment", 45, 2, 0xFFCC99, 10}, {"Sports Massage", 60, 3, 0xCC99FF, 9},
            {"Acupuncture", 30, 4, 0x99FFFF, 8},
        };
        BulkTable &a = table("AppType");
        for (const Type &type : types) {
            a.text("Name", QString::fromLatin1(type.name));
            a.set("Color", qint64(type.colour));
            a.text("Duration", QString::number(type.minutes) + QStringLiteral(" mins"));
            a.set("Item_ID", m_items[type.item]);
            const qint64 id = newId();
            a.write(id);
            // Type 1, the 30-minute follow-up, is also the filler layoutSlots uses at the end of a
            // period.
            m_appTypes.append({id, type.minutes, type.weight, type.item});
        }

        struct Status {
            const char *name;
            int colour;
            bool message;
            int flag; // -1 none
        };
        // writeDiary uses positions in this list: 0 Booked, 1 Confirmed, 2 Arrived, 3 Completed, 4
        // Did Not Attend, 5 Cancelled.
        const Status statuses[] = {{"Booked", 0xFFFFFF, false, -1},         {"Confirmed", 0xCCFFCC, false, -1},
                                   {"Arrived", 0x99FFFF, true, -1},         {"Completed", 0xE0E0E0, false, -1},
                                   {"Did Not Attend", 0x9999FF, false, 0},  {"Cancelled", 0xC0C0C0, false, -1}};
        BulkTable &s = table("AppStatus");
        for (const Status &status : statuses) {
            s.text("Name", QString::fromLatin1(status.name));
            s.set("Color", qint64(status.colour));
            s.set("SendMessage", status.message);
            // Only "Did Not Attend" refers to a flag type, m_flagTypes[0].
            if (status.flag >= 0)
                s.set("FlagType_ID", m_flagTypes[status.flag]);
            const qint64 id = newId();
            s.write(id);
            m_appStatuses << id;
        }
    }

    // ---------------------------------------------------------------- clinics, staff, hours

    void writeClinics()
    {
        // A clinic for every 2,500 patients or so, at least two. Oakfield comes first
        // and has the lowest ID: the sample check reads the first clinic.
        const int count = qMax(2, (m_options.patients + 2499) / 2500);
        const auto &towns = SampleWords::towns();
        BulkTable &t = table("Clinic");
        // The count rounds up and is at least two: 0 or 5,000 patients give 2 clinics, 5,001 give
        // 3.
        for (int i = 0; i < count; ++i) {
            ClinicInfo c;
            c.id = newId();
            // Towns are used in turn and repeat once every town has a clinic.
            c.town = i % int(towns.size());
            const QString town = QString::fromUtf8(towns.at(c.town).name);
            // Past the first round of towns a number is added: with n towns, clinic i ≥ n is named
            // after town i mod n with the suffix i / n + 1, so the second round is numbered 2.
            if (i == 0)
                c.name = QStringLiteral("Oakfield Physiotherapy Clinic");
            else if (i == 1)
                c.name = QStringLiteral("Riverside Sports Injury Centre");
            else
                c.name = town + QStringLiteral(" Physiotherapy") + (i >= towns.size() ? QStringLiteral(" %1").arg(i / towns.size() + 1) : QString());
            // Clinic 0 starts at 1000, clinic 1 at 10000 and clinic 2 at 20000, each the start of
            // its patient codes and number series.
            c.codeStart = i == 0 ? 1000 : 10000 * i;
            t.text("Name", c.name);
            const QString addressText = QString::number(10 + pick(90)) + QLatin1Char(' ') + street() + QStringLiteral("\r\n")
                                        + town + QStringLiteral("\r\n")
                                        + QString::fromUtf8(towns.at(c.town).county) + QStringLiteral("\r\n")
                                        + postcode(c.town) + QStringLiteral("\r\nTel: ") + phone();
            // Stored as UTF-8 bytes, so the writers send it as a blob on SQLite and as hex bytea
            // on PostgreSQL.
            t.set("Address", addressText.toUtf8());
            t.write(c.id);
            m_clinics.append(c);
        }
        m_summary.clinics = count;
    }

    // Writes a person through the shared Per writer. The birth date lies ageFrom to ageTo years
    // back, counted in 365-day years: 25 to 60 gives between 9,125 and 21,899 days before the
    // anchor.
    qint64 writePerson(const QString &title, const QString &first, const QString &last, int clinic, bool male,
                       int ageFrom, int ageTo)
    {
        BulkTable &t = *m_perTable;
        t.text("Title", title);
        t.text("Firstname", first);
        t.text("Lastname", last);
        writeAddress(t, address(m_clinics[clinic].town));
        t.text("Telephone", phone());
        t.text("Mobile", mobile());
        t.text("Email", email(first, last));
        t.set("Clinic_ID", m_clinics[clinic].id);
        t.set("DOB", m_anchor.addDays(-(ageFrom * 365 + pick((ageTo - ageFrom) * 365))));
        t.text("Sex", male ? QStringLiteral("Male") : QStringLiteral("Female"));
        const qint64 id = newId();
        t.write(id);
        return id;
    }

    void writeStaff()
    {
        BulkTable &staff = table("Staff");
        BulkTable &access = table("Access");
        BulkTable &hours = table("Hours");
        BulkTable &rooms = table("Room");

        // Who works where: per clinic, practitioners with a weekly pattern, and a receptionist.
        struct Pattern {
            QVector<int> days;
            int start1, finish1, start2, finish2; // minutes
        };
        // Days count from Monday as 0. Each pattern has two halves with a break between; times are
        // minutes after midnight, so 8 * 60 + 30 is 8:30.
        const QVector<Pattern> patterns = {
            {{0, 1, 2, 3, 4}, 9 * 60, 13 * 60, 14 * 60, 18 * 60},
            {{0, 2, 4}, 8 * 60 + 30, 12 * 60 + 30, 13 * 60 + 30, 17 * 60 + 30},
            {{1, 3}, 10 * 60, 14 * 60, 15 * 60, 19 * 60},
            {{0, 1, 2, 3}, 9 * 60, 13 * 60, 14 * 60, 17 * 60},
            {{1, 2, 3, 4, 5}, 8 * 60, 12 * 60, 12 * 60 + 30, 16 * 60},
        };

        // The clinics' own opening hours (staff 0): the template of new staff members.
        for (const ClinicInfo &c : m_clinics)
            for (int day = 0; day < 5; ++day) {
                // Monday to Friday, 9:00 to 17:00. Staff and room stay at their default 0.
                hours.set("Clinic_ID", c.id);
                hours.set("DayOfWeek", qint64(day));
                hours.set("Start", QTime(9, 0));
                hours.set("Finish", QTime(17, 0));
                hours.write(newId());
            }

        // Writes the person, then the Staff row on that person, under the given ID. Callers pick
        // the ID first so they can use it in Access and Hours rows.
        auto addStaff = [&](qint64 id, const QString &title, const QString &first, const QString &last, bool male,
                            int clinic, const QString &jobTitle, bool practitioner, int category) {
            const qint64 perId = writePerson(title, first, last, clinic, male, 25, 60);
            staff.text("KnownAs", first + QLatin1Char(' ') + last);
            // Initial and last name, as the practice's users are known; a second J Smith gets a number.
            const QString base = asciiWord(first.left(1) + last).remove(QLatin1Char('-')).toUpper();
            QString username = base;
            // The first J Smith keeps JSMITH and later ones become JSMITH2, JSMITH3 and so on. The
            // administrator is added first, so the plain name is his.
            for (int n = 2; m_usernames.contains(username); ++n)
                username = base + QString::number(n);
            m_usernames.insert(username);
            staff.text("Username", username);
            staff.text("JobTitle", jobTitle);
            staff.set("IsPractitioner", practitioner);
            staff.set("PrefAppLength", qint64(30));
            staff.set("Per_ID", perId);
            staff.set("StaffCat_ID", m_staffCats[category]);
            staff.write(id);
            ++m_summary.staff;
            if (practitioner)
                ++m_summary.practitioners;
        };
        auto grant = [&](qint64 staffId, int resource, bool readOnly = false) {
            access.set("Staff_ID", staffId);
            access.set("Resource", qint64(resource));
            access.set("ReadOnly", readOnly);
            access.write(newId());
        };
        // The room is added to the clinic's list, so the next name's number is the room count plus
        // one.
        auto room = [&](ClinicInfo &c, const QString &name) {
            rooms.text("Name", name);
            rooms.set("Clinic_ID", c.id);
            const qint64 id = newId();
            rooms.write(id);
            c.rooms << id;
            return id;
        };
        // One Hours row and one Period per day and half, so a five-day pattern gives ten periods.
        // Minutes become a QTime through milliseconds: 510 × 60000 is 8:30.
        auto workAt = [&](Practitioner &p, int clinic, qint64 roomId, const Pattern &pattern, const QVector<int> &days) {
            for (int day : days)
                for (int half = 0; half < 2; ++half) {
                    Period period{clinic, roomId, day, half == 0 ? pattern.start1 : pattern.start2,
                                  half == 0 ? pattern.finish1 : pattern.finish2};
                    hours.set("Clinic_ID", m_clinics[clinic].id);
                    hours.set("Staff_ID", p.staffId);
                    hours.set("Room_ID", roomId);
                    hours.set("DayOfWeek", qint64(day));
                    hours.set("Start", QTime::fromMSecsSinceStartOfDay(period.start * 60000));
                    hours.set("Finish", QTime::fromMSecsSinceStartOfDay(period.finish * 60000));
                    hours.write(newId());
                    p.periods << period;
                }
        };

        // JSMITH: the supervisor every new user of the sample logs on as, with no password.
        {
            addStaff(m_adminId, QStringLiteral("Mr"), QStringLiteral("John"), QStringLiteral("Smith"), true, 0,
                     QStringLiteral("Clinic Director"), true, 0);
            grant(m_adminId, 1);
            Practitioner p{m_adminId, {}};
            const qint64 r = room(m_clinics[0], QStringLiteral("Treatment Room 1"));
            // The administrator works at clinic 0 with pattern 3, Monday to Thursday.
            workAt(p, 0, r, patterns[3], patterns[3].days);
            m_practitioners << p;
        }

        const QStringList jobs = {QStringLiteral("Chartered Physiotherapist"), QStringLiteral("Sports Therapist"),
                                  QStringLiteral("Osteopath"), QStringLiteral("Senior Physiotherapist")};
        for (int ci = 0; ci < m_clinics.size(); ++ci) {
            ClinicInfo &c = m_clinics[ci];
            // Clinic 1 gets two practitioners of its own; every other clinic gets three.
            const int practitioners = ci == 0 ? 3 : (ci == 1 ? 2 : 3);
            for (int k = 0; k < practitioners; ++k) {
                const bool male = chance(45);
                const QString first = any(male ? SampleWords::maleFirstnames() : SampleWords::femaleFirstnames());
                const QString last = any(SampleWords::lastnames());
                const int job = pick(int(jobs.size()));
                const qint64 id = newId();
                addStaff(id, male ? QStringLiteral("Mr") : (chance(50) ? QStringLiteral("Ms") : QStringLiteral("Mrs")),
                         first, last, male, ci, jobs[job], true, job == 1 ? 1 : (job == 2 ? 2 : 0));
                grant(id, 2);
                Practitioner p{id, {}};
                const qint64 r = room(c, QStringLiteral("Treatment Room %1").arg(c.rooms.size() + 1));
                // The pattern rotates with clinic and practitioner, so neighbours in a clinic work
                // different hours.
                const Pattern &pattern = patterns[(ci + k) % patterns.size()];
                // With two or more clinics, clinic 0's first practitioner works Monday to
                // Wednesday at clinic 0 and Thursday and Friday at clinic 1, in a room there,
                // whatever days the pattern lists.
                if (ci == 0 && k == 0 && m_clinics.size() > 1) {
                    // One of Oakfield's practitioners also works at Riverside late in the week.
                    workAt(p, 0, r, pattern, {0, 1, 2});
                    ClinicInfo &other = m_clinics[1];
                    const qint64 r2 = room(other, QStringLiteral("Treatment Room %1").arg(other.rooms.size() + 1));
                    workAt(p, 1, r2, pattern, {3, 4});
                } else {
                    workAt(p, ci, r, pattern, pattern.days);
                }
                m_practitioners << p;
            }
            // The gym gets no Hours rows, so no slot is ever laid out in it.
            if (ci == 0)
                room(c, QStringLiteral("Rehab Gym"));

            // The receptionist: custom rights over the front-desk work.
            const bool male = chance(25);
            const QString first = any(male ? SampleWords::maleFirstnames() : SampleWords::femaleFirstnames());
            const QString last = any(SampleWords::lastnames());
            const qint64 id = newId();
            addStaff(id, male ? QStringLiteral("Mr") : QStringLiteral("Mrs"), first, last, male, ci,
                     QStringLiteral("Receptionist"), false, 3);
            for (int resource : {103, 104, 105, 107, 108, 202, 203, 209, 210, 402, 404})
                grant(id, resource);
            grant(id, 110, true);
            // Clinic 0's receptionist is the sender of the message writeExtras writes.
            if (ci == 0)
                m_receptionist = id;
            // Indexed by clinic index, in the same order as m_clinics.
            m_clinicReceptionists << id;
        }
    }

    // ---------------------------------------------------------------- people

    void writeContacts()
    {
        // 10,000 patients give 400 contacts, the first ten of them the six insurers and four
        // suppliers.
        const int count = qMax(40, m_options.patients / 25);
        const QStringList insurers = {QStringLiteral("Albion Health Cover"), QStringLiteral("Meridian Medical Insurance"),
                                      QStringLiteral("Greenway Healthcare Plans"), QStringLiteral("Sterling Assurance Ltd"),
                                      QStringLiteral("Beacon Mutual Health"), QStringLiteral("Hearthstone Insurance")};
        const QStringList suppliers = {QStringLiteral("PhysioSupplies Direct"), QStringLiteral("Active Rehab Equipment Ltd"),
                                       QStringLiteral("Westshire Medical Wholesale"), QStringLiteral("Brace & Support Co.")};
        BulkTable &t = *m_perTable;
        auto contact = [&](const QString &title, const QString &first, const QString &last, const QString &company,
                           int category, int clinic) {
            t.text("Title", title);
            t.text("Firstname", first);
            t.text("Lastname", last);
            t.text("Company", company);
            writeAddress(t, address(m_clinics[clinic].town));
            t.text("Telephone", phone());
            t.text("WorkTel", phone());
            t.text("Fax", chance(40) ? phone() : QString());
            // Companies get "enquiries" and the company's first word: "Albion Health Cover" gives
            // an address starting "enquiries.albion".
            t.text("Email", email(first.isEmpty() ? QStringLiteral("enquiries") : first,
                                  company.isEmpty() ? last : company.section(QLatin1Char(' '), 0, 0)));
            t.set("Clinic_ID", m_clinics[clinic].id);
            t.set("IsContact", true);
            t.set("ContCat_ID", m_contCats[category]);
            const qint64 id = newId();
            t.write(id);
            ++m_summary.contacts;
            return id;
        };

        // Insurers and suppliers are all registered at clinic 0.
        for (int i = 0; i < insurers.size(); ++i)
            m_insurers << contact(QString(), QString(), QString(), insurers[i], 2, 0);
        for (const QString &s : suppliers)
            m_suppliers << contact(QString(), QString(), QString(), s, 3, 0);
        // Can be zero or less only if count were under ten; with the minimum of 40 it is at least
        // 30.
        const int rest = count - int(insurers.size()) - int(suppliers.size());
        for (int i = 0; i < rest; ++i) {
            const int clinic = pick(int(m_clinics.size()));
            const bool male = chance(50);
            const QString first = any(male ? SampleWords::maleFirstnames() : SampleWords::femaleFirstnames());
            const QString last = any(SampleWords::lastnames());
            const QString town = QString::fromUtf8(SampleWords::towns().at(m_clinics[clinic].town).name);
            // i % 10 splits the rest: 0 to 5 GPs, 6 and 7 consultants, 8 a solicitor, 9 an
            // employer.
            const int kind = i % 10;
            if (kind < 6) {
                const QString practice = chance(50) ? town + QStringLiteral(" Medical Centre")
                                                    : any(SampleWords::streets()) + QStringLiteral(" Surgery");
                m_gps << contact(QStringLiteral("Dr"), first, last, practice, 0, clinic);
            } else if (kind < 8) {
                m_consultants << contact(male ? QStringLiteral("Mr") : QStringLiteral("Miss"), first, last,
                                         town + QStringLiteral(" General Hospital"), 1, clinic);
            } else if (kind < 9) {
                contact(male ? QStringLiteral("Mr") : QStringLiteral("Ms"), first, last,
                        last + QStringLiteral(" & Partners Solicitors"), 4, clinic);
            } else {
                contact(male ? QStringLiteral("Mr") : QStringLiteral("Mrs"), first, last,
                        any(SampleWords::streets()) + QStringLiteral(" Logistics Ltd"), 5, clinic);
            }
        }
    }

    int nextCode(int clinic)
    {
        // As the program allocates codes: the clinic counts on from its highest code or
        // its start; a code another clinic already uses gives way to the highest + 1.
        ClinicInfo &c = m_clinics[clinic];
        // Clinic 0 gives 1000, 1001, …; clinic 1 gives 10000, … A clinic jumps past the highest
        // code of all only when its next code is already taken by another clinic.
        int code = qMax(c.maxCode + 1, c.codeStart);
        if (m_usedCodes.contains(code))
            code = m_maxCode + 1;
        m_usedCodes.insert(code);
        c.maxCode = qMax(c.maxCode, code);
        m_maxCode = qMax(m_maxCode, code);
        return code;
    }

    void writePatients()
    {
        BulkTable &t = *m_perTable;
        // Looked up once because the loop runs for every patient.
        const int cTitle = t.col("Title"), cFirst = t.col("Firstname"), cLast = t.col("Lastname");
        const int cClinic = t.col("Clinic_ID"), cPractitioner = t.col("Practitioner_ID");

        // Practitioners by clinic, for the patients' usual practitioner.
        QVector<QVector<int>> byClinic(m_clinics.size());
        // A practitioner counts once for each clinic where they have any period, so the shared
        // practitioner is listed at both.
        for (int p = 0; p < m_practitioners.size(); ++p)
            for (const Period &period : m_practitioners[p].periods)
                if (!byClinic[period.clinic].contains(p))
                    byClinic[period.clinic] << p;

        // Patients spread over the clinics by their practitioners.
        QVector<int> clinicWeights;
        for (const auto &list : byClinic)
            clinicWeights << qMax<int>(1, int(list.size()));
        const int weightSum = std::accumulate(clinicWeights.begin(), clinicWeights.end(), 0);

        QVector<int> adults; // indexes of adult patients, for the families of children
        const QDateTime latest = m_now.addSecs(-3600);
        for (int i = 0; i < m_options.patients; ++i) {
            int clinic = 0;
            // A weighted choice: with weights {4, 3}, w from 0 to 3 picks clinic 0 and 4 to 6
            // clinic 1. The last clinic takes whatever remains.
            for (int w = pick(weightSum); clinic < clinicWeights.size() - 1 && w >= clinicWeights[clinic]; ++clinic)
                w -= clinicWeights[clinic];

            // Children are only made once an adult exists, about 12 of 100 patients after that. A
            // child takes the parent's clinic and last name.
            const bool child = !adults.isEmpty() && chance(12);
            const bool male = chance(46);
            PatientInfo info;
            info.firstname = any(male ? SampleWords::maleFirstnames() : SampleWords::femaleFirstnames());
            int parent = -1;
            int marital = -1; // index in the marital statuses, -1 not recorded
            if (child) {
                parent = adults.at(pick(int(adults.size())));
                clinic = m_patients[parent].clinic;
                info.lastname = m_patients[parent].lastname;
                // 4 × 365 plus up to 13 × 365 − 1 days gives ages from 4 to about 17 in 365-day
                // years.
                info.dob = m_anchor.addDays(-(4 * 365 + pick(13 * 365)));
                info.title = male ? QStringLiteral("Master") : QStringLiteral("Miss");
            } else {
                info.lastname = any(SampleWords::lastnames());
                // Eighteen calendar years back less 1 to 26,280 days, so adults are from just over
                // 18 to about 90.
                info.dob = m_anchor.addYears(-18).addDays(-(1 + pick(72 * 365)));
                const int age = ageAt(info.dob, m_anchor);
                marital = maritalStatusFor(age);
                info.title = adultTitle(male, age, marital);
                // The title was chosen from the status first; a quarter of adults then have no
                // recorded status.
                if (!chance(75))
                    marital = -1;
            }
            // Registered after birth (a child not before its first birthday, an adult as an
            // adult), after the clinics opened and before now; a child not before its parent.
            QDateTime earliest = qMax(m_opened.addDays(1), wallClock(info.dob.addYears(child ? 1 : 18), QTime(9, 0)));
            // A child is never registered before its parent.
            if (child)
                earliest = qMax(earliest, m_patients[parent].since);
            // For someone who only just came of age, earliest can be after latest; both then
            // collapse to latest.
            if (earliest > latest)
                earliest = latest;
            // On a day between the two, in opening hours.
            const QDate day = earliest.date().addDays(pick(int(earliest.date().daysTo(latest.date())) + 1));
            // The drawn hour 8 to 17 can fall outside the range on its end days, so qBound keeps
            // since between earliest and an hour before now.
            info.since = qBound(earliest, wallClock(day, QTime(8 + pick(10), pick(60))), latest);

            info.clinic = clinic;
            const QVector<int> &pracs = byClinic[clinic];
            // 8 of 100, and anyone in a clinic without practitioners, have no usual practitioner
            // (-1).
            info.practitioner = pracs.isEmpty() || chance(8) ? -1 : pracs.at(pick(int(pracs.size())));

            t.text(cTitle, info.title);
            t.text(cFirst, info.firstname);
            t.text(cLast, info.lastname);
            t.set("DOB", info.dob);
            qint64 insurer = 0;
            // Only adults are insured, 25 of 100 when insurers exist. The policy reference is
            // "POL-" and six digits.
            if (!child && !m_insurers.isEmpty() && chance(25)) {
                insurer = anyOf(m_insurers);
                t.set("Insurance_Per_ID", insurer);
                t.text("InsuranceRef", QStringLiteral("POL-%1").arg(100000 + pick(900000)));
            }
            // The parent is set as responsible person, family head and invoice recipient, and as
            // the payer used by invoices.
            if (child) {
                // Children live with the parent, who answers for them and pays.
                const qint64 parentId = m_patients[parent].id;
                t.set("Resp_Per_ID", parentId);
                t.set("FamilyHead_Per_ID", parentId);
                t.set("InvRecip_Per_ID", parentId);
                info.payer = parentId;
                const Address a = address(m_clinics[clinic].town);
                writeAddress(t, a);
                t.text("Telephone", phone());
            } else {
                writeAddress(t, address(m_clinics[clinic].town));
                t.text("Telephone", chance(70) ? phone() : QString());
                t.text("Mobile", chance(85) ? mobile() : QString());
                t.text("WorkTel", chance(20) ? phone() : QString());
                t.text("Email", chance(65) ? email(info.firstname, info.lastname) : QString());
                t.set("Occupation_ID", chance(80) ? occupationFor(ageAt(info.dob, m_anchor)) : qint64(0));
                t.set("MaritalStatus_ID", marital >= 0 ? m_maritalStatuses[marital] : qint64(0));
                // Some insurers are sent the invoices themselves.
                info.insurerPays = insurer != 0 && chance(40);
                if (info.insurerPays)
                    t.set("InvRecip_Per_ID", insurer);
            }
            t.set(cClinic, m_clinics[clinic].id);
            t.set("IsPatient", true);
            // Insurer-paid patients always get category 2; everyone else a random one.
            t.set("PatCat_ID", info.insurerPays ? m_patCats[2] : anyOf(m_patCats));
            // 80 of 100 get status 0 outright; the rest draw from all statuses, status 0 included.
            t.set("PatStatus_ID", chance(80) ? m_patStatuses[0] : anyOf(m_patStatuses));
            t.set("ReferredCat_ID", anyOf(m_referredCats));
            if (info.practitioner >= 0)
                t.set(cPractitioner, m_practitioners[info.practitioner].staffId);
            if (!m_gps.isEmpty() && chance(85))
                t.set("GP_Per_ID", anyOf(m_gps));
            if (!m_consultants.isEmpty() && chance(8))
                t.set("RefBy_Per_ID", anyOf(m_consultants));
            // Codes are drawn only for written patients, in order, so they are unique across
            // clinics.
            t.set("Code", qint64(nextCode(clinic)));
            t.set("Consent", chance(92));
            t.text("Sex", male ? QStringLiteral("Male") : QStringLiteral("Female"));
            if (chance(10))
                t.text("Notes", any(SampleWords::noteLines()));
            if (chance(15)) {
                t.text("Height", QStringLiteral("%1 cm").arg(child ? 100 + pick(70) : 150 + pick(45)));
                t.text("Weight", QStringLiteral("%1 kg").arg(child ? 15 + pick(45) : 50 + pick(50)));
            }
            // Starts at zero; writeBalances sets it once all invoices and payments exist.
            t.set("AccBalance", QVariant::fromValue(Currency()));
            // About 2 of 100 are deleted: written, but never booked or put on a waiting list.
            const bool deleted = chance(2);
            info.deleted = deleted;
            t.set("Deleted", deleted);
            t.stamp(info.since);
            info.id = newId();
            // The payer is the parent for a child, the insurer when the insurer pays, and
            // otherwise the patient, which needs the new ID first.
            if (info.payer == 0)
                info.payer = info.insurerPays ? insurer : info.id;
            t.write(info.id);

            const int index = int(m_patients.size());
            m_patients.append(info);
            // Deleted patients still enter adults, so a child can belong to a deleted parent.
            if (!deleted)
                m_clinics[clinic].patients << index;
            if (!child)
                adults << index;
            ++m_summary.patients;
        }

        // A few standing alerts, noted when the patient was registered.
        BulkTable &flags = table("Flag");
        // About 3 of 100 patients get one alert: kind 2 (allergy, the only one marked Alert), 3 or
        // 4. notes[kind − 2] gives the matching text.
        for (const PatientInfo &p : m_patients)
            if (chance(3)) {
                flags.stamp(p.since);
                const int kind = 2 + pick(3);
                flags.set("FlagType_ID", m_flagTypes[kind]);
                flags.set("Per_ID", p.id);
                flags.set("Alert", kind == 2);
                static const QStringList notes = {QStringLiteral("Latex allergy"), QStringLiteral("Uses a walking frame"),
                                                  QStringLiteral("Polish interpreter")};
                flags.text("Notes", notes[kind - 2]);
                flags.write(newId());
            }
    }

    // ---------------------------------------------------------------- settings

    void writeSettings()
    {
        // The creation stamped its own rows with the clock; the sample's rows are the
        // same on every run.
        m_engine.execParams(QStringLiteral("UPDATE Setting SET CreatedDT=:Stamp, UpdatedDT=:Stamp, CR_Staff_ID=:Staff, "
                                           "UP_Staff_ID=:Staff WHERE ID>0"),
                            {{QStringLiteral("Stamp"), m_stamp}, {QStringLiteral("Staff"), m_adminId}});

        // The UPDATE above ran before this writer was made, so it touched only the Setting rows
        // the schema creation wrote. Settings with Clinic_ID 0 have no clinic; the rest carry
        // their clinic's ID.
        BulkTable &t = table("Setting");
        auto setting = [&](const char *name, const QString &value, qint64 clinic) {
            t.text("Name", QString::fromLatin1(name));
            t.text("Value", value);
            t.set("Clinic_ID", clinic);
            t.write(newId());
        };
        setting("DEFAULT_PAT_STATUS", QString::number(m_patStatuses[0]), 0);
        setting("TAX_NAME", QStringLiteral("VAT"), 0);
        setting("DEFAULT_TAX_PERC", QStringLiteral("20"), 0);
        setting("BACKUP_REMINDER", QStringLiteral("7"), 0);
        for (int i = 0; i < m_clinics.size(); ++i) {
            const ClinicInfo &c = m_clinics[i];
            // All five series start at the clinic's code start, as NumberSeries and nextCode do.
            setting("PATCODE_START", QString::number(c.codeStart), c.id);
            setting("INVNUM_START", QString::number(c.codeStart), c.id);
            setting("REFUNDNUM_START", QString::number(c.codeStart), c.id);
            setting("PAYNUM_START", QString::number(c.codeStart), c.id);
            setting("PONUM_START", QString::number(c.codeStart), c.id);
            // The clinic's first practitioner after JSMITH.
            for (const Practitioner &p : m_practitioners)
                if (p.staffId != m_adminId && !p.periods.isEmpty() && p.periods.first().clinic == i) {
                    setting("DEFAULT_STAFF_ID", QString::number(p.staffId), c.id);
                    break;
                }
        }
    }

    // ---------------------------------------------------------------- diary

    // Every bookable slot of every practitioner between the first day and the end of
    // the diary: each working period filled with appointment-type lengths back to
    // back, with the odd gap, never past the period's end.
    QVector<Slot> layoutSlots(int days)
    {
        // The weights sum to 100 with the five sample types.
        int totalWeight = 0;
        for (const AppTypeInfo &t : m_appTypes)
            totalWeight += t.weight;
        QVector<Slot> freeSlots;
        for (int day = 0; day < days; ++day) {
            // Qt numbers days 1 for Monday to 7 for Sunday; (d + 6) % 7 turns that into 0 for
            // Monday to 6 for Sunday, as in Period.
            const int dow = (m_firstDay.addDays(day).dayOfWeek() + 6) % 7;
            for (int p = 0; p < m_practitioners.size(); ++p) {
                const QVector<Period> &periods = m_practitioners[p].periods;
                for (int k = 0; k < periods.size(); ++k) {
                    const Period &period = periods[k];
                    if (period.dayOfWeek != dow)
                        continue;
                    int t = period.start;
                    while (true) {
                        int type = 0;
                        // The same running-sum choice as for clinics, by the types' weights.
                        for (int w = pick(totalWeight); type < m_appTypes.size() - 1 && w >= m_appTypes[type].weight;
                             ++type)
                            w -= m_appTypes[type].weight;
                        // A drawn type that would overrun gives way to the 30-minute follow-up;
                        // when even that overruns, the period is full. For a period 540 to 780: at
                        // t = 750 a 45-minute type would end at 795, so a follow-up fills 750 to
                        // 780, and at 765 the period closes.
                        if (t + m_appTypes[type].minutes > period.finish)
                            type = 1; // the short follow-up fills the end of the period
                        if (t + m_appTypes[type].minutes > period.finish)
                            break;
                        freeSlots.append({day, p, k, short(t), short(m_appTypes[type].minutes), type});
                        t += m_appTypes[type].minutes;
                        // 15 of 100 slots are followed by a 15-minute gap.
                        if (chance(15))
                            t += 15;
                    }
                }
            }
        }
        return freeSlots;
    }

    void writeDiary()
    {
        QVector<int> starts;
        for (const ClinicInfo &c : m_clinics)
            starts << c.codeStart;
        // Made here because invoices and payments are only written during the diary, and purchase
        // orders come after it.
        m_invoiceNumbers = std::make_unique<NumberSeries>(starts);
        m_payNumbers = std::make_unique<NumberSeries>(starts);
        m_poNumbers = std::make_unique<NumberSeries>(starts);
        // Kept as pointers so that recordSession and invoiceAppointment, called per appointment,
        // skip the name search of table.
        m_sessionTable = &table("Session");
        m_invTable = &table("Inv");
        m_invLineTable = &table("InvLine");
        m_payTable = &table("Pay");
        m_invPayTable = &table("InvPay");

        // The diary runs from m_firstDay up to, but not including, end.
        const QDate end = m_anchor.addDays(7 * kWeeksAhead);
        int weeks = kWeeksBack + kWeeksAhead;
        QVector<Slot> freeSlots;
        qint64 wanted = m_options.appointments;
        // Never further back than five weeks after the clinics opened, bookings included.
        const int maxWeeks = qMax(kWeeksBack + kWeeksAhead, int(m_opened.date().addDays(35).daysTo(end) / 7));
        // Lays out the slots for the current range, taking 60 % of them when no count was asked.
        // When the count fits in 75 % of the slots the loop stops; otherwise the range widens in
        // proportion, so the count comes to about 60 % of the slots, up to maxWeeks. 16 weeks with
        // 10,000 slots and 20,000 wanted: int(16 × 20000 / 6000) + 1 = 54 weeks.
        for (;;) {
            m_firstDay = end.addDays(-7 * weeks);
            freeSlots = layoutSlots(7 * weeks);
            // wanted is no longer negative after the first pass, so the default is worked out
            // once, from the first layout.
            if (wanted < 0)
                wanted = qint64(double(freeSlots.size()) * kDefaultFill + 0.5);
            // A large count reaches further back rather than filling every slot.
            if (wanted <= qint64(double(freeSlots.size()) * 0.75) || freeSlots.isEmpty() || weeks >= maxWeeks)
                break;
            weeks = qMin(maxWeeks,
                         int(double(weeks) * double(wanted) / (double(freeSlots.size()) * kDefaultFill)) + 1);
        }
        // Reached when maxWeeks stopped the widening; the diary then holds every slot.
        wanted = qMin<qint64>(wanted, freeSlots.size());
        m_summary.firstDay = m_firstDay;
        m_summary.lastDay = end.addDays(-1);

        BulkTable &t = table("App");
        // Looked up once; the loop below can run millions of times.
        const int cStart = t.col("Start"), cFinish = t.col("Finish"), cPer = t.col("Per_ID"),
                  cStaff = t.col("Staff_ID"), cType = t.col("AppType_ID"), cStatus = t.col("AppStatus_ID"),
                  cClinic = t.col("Clinic_ID"), cRoom = t.col("Room_ID"), cAutoName = t.col("AutoName"),
                  cName = t.col("Name"), cLast = t.col("PatLastname"), cFirst = t.col("PatFirstname"),
                  cTitle = t.col("PatTitle"), cCancelled = t.col("Cancelled"), cNotes = t.col("Notes"),
                  cEvent = t.col("cxEventType"), cOptions = t.col("cxOptions"), cInvoiced = t.col("AmtInvoiced"),
                  cPaid = t.col("AmtPaid"), cCreated = t.col("CreatedDT"), cUpdated = t.col("UpdatedDT"),
                  cBy = t.col("CR_Staff_ID"), cUpBy = t.col("UP_Staff_ID"), cSession = t.col("Session_ID");

        // Patients with their practitioner's own list first.
        QHash<qint64, QVector<int>> ownPatients; // key: practitioner index * 1000 + clinic index
        // The key keeps practitioner and clinic apart while there are fewer than 1000 clinics:
        // practitioner 3 at clinic 1 is 3001.
        for (int i = 0; i < m_patients.size(); ++i) {
            const PatientInfo &p = m_patients[i];
            if (p.practitioner >= 0 && !p.deleted)
                ownPatients[qint64(p.practitioner) * 1000 + p.clinic] << i;
        }
        // A patient is never booked twice at the same time: their bookings of the day.
        QVector<QVector<std::pair<int, int>>> busy(m_patients.size());
        // Slots come in day order, so a patient's list is cleared on the first booking of a new
        // day and only ever holds that day's bookings.
        QVector<int> busyDay(m_patients.size(), -1);

        const qint64 size = freeSlots.size();
        qint64 chosen = 0;
        // Each slot is taken with chance (wanted − chosen) / (size − i): out of 10 slots with 3
        // wanted, the first is taken when the draw is below 3. When the slots left equal the
        // bookings still wanted, every one is taken, so exactly wanted are booked.
        for (qint64 i = 0; i < size && chosen < wanted; ++i) {
            // Selection sampling: exactly `wanted` of the freeSlots, evenly spread.
            if (qint64(m_rng.bounded(quint64(size - i))) >= wanted - chosen)
                continue;
            ++chosen;
            // Every 4096 bookings the bar moves from 20 towards 90: halfway through it is 20 + 35
            // = 55.
            if (chosen % 4096 == 0)
                progress(20 + int(70 * chosen / wanted));
            const Slot &s = freeSlots[i];
            const Practitioner &pr = m_practitioners[s.practitioner];
            const Period &period = pr.periods[s.period];
            const ClinicInfo &clinic = m_clinics[period.clinic];
            const QDate date = m_firstDay.addDays(s.day);
            const QDateTime start = wallClock(date, QTime::fromMSecsSinceStartOfDay(s.start * 60000));
            const QDateTime finish = start.addSecs(qint64(s.minutes) * 60);

            // Booked some days before, by reception or the practitioner; never after now.
            QDateTime created = wallClock(date.addDays(-(1 + pick(30))), QTime(8 + pick(10), pick(60)));
            // A booking drawn for a day within the next month can fall after now; it is then moved
            // to 1 to 120 minutes before now.
            if (created > m_now)
                created = m_now.addSecs(-60 * (1 + pick(120)));

            // The patient: registered by the time of the booking, not booked elsewhere then.
            int patient = -1;
            // 2 of 100 slots get no patient and become blocks of time.
            if (!chance(2)) {
                const QVector<int> &own = ownPatients.value(qint64(s.practitioner) * 1000 + period.clinic);
                // Up to six draws, three in four from the practitioner's own patients at this
                // clinic. A candidate is rejected when registered after the booking or already
                // booked at an overlapping time. Six failures leave the slot without a patient.
                for (int attempt = 0; attempt < 6 && patient < 0; ++attempt) {
                    const QVector<int> &from = !own.isEmpty() && chance(75) ? own : clinic.patients;
                    if (from.isEmpty())
                        break;
                    const int candidate = from.at(pick(int(from.size())));
                    if (m_patients[candidate].since > created)
                        continue;
                    if (busyDay[candidate] != s.day) {
                        busyDay[candidate] = s.day;
                        busy[candidate].clear();
                    }
                    bool free = true;
                    for (const auto &b : busy[candidate])
                        free = free && (s.start + s.minutes <= b.first || s.start >= b.second);
                    if (free)
                        patient = candidate;
                }
            }

            const qint64 id = newId();
            // 60 of 100 are booked by the clinic's receptionist; value gives 0 for a clinic
            // without one, and the practitioner is then the author.
            const qint64 by = chance(60) && m_clinicReceptionists.value(period.clinic)
                                  ? m_clinicReceptionists.value(period.clinic)
                                  : pr.staffId;
            QDateTime updated = created;
            qint64 updatedBy = by;
            t.set(cStart, start);
            t.set(cFinish, finish);
            t.set(cStaff, pr.staffId);
            t.set(cClinic, clinic.id);
            t.set(cRoom, period.roomId);
            t.set(cEvent, qint64(0));
            t.set(cOptions, qint64(0));
            t.set(cInvoiced, money(0));
            t.set(cPaid, money(0));
            if (patient >= 0) {
                busy[patient].append({s.start, s.start + s.minutes});
                PatientInfo &p = m_patients[patient];
                // writeCases reads this to see whether anything is booked after a case's last
                // session.
                p.lastBooked = qMax(p.lastBooked, date);
                t.set(cPer, p.id);
                t.set(cAutoName, true);
                t.set(cType, m_appTypes[s.type].id);
                t.text(cLast, p.lastname);
                t.text(cFirst, p.firstname);
                t.text(cTitle, p.title);
                // Only what is over can be completed or missed; what is under way has arrived.
                int status;
                // Over: 84 of 100 completed, 7 missed and 9 cancelled. Under way: arrived. In the
                // future: 3 of 100 cancelled, otherwise confirmed 60 of 100 when under a week
                // away, else booked.
                if (finish <= m_now) {
                    const int r = pick(100);
                    status = r < 84 ? 3 : (r < 91 ? 4 : 5);
                } else if (start <= m_now) {
                    status = 2;
                } else if (chance(3)) {
                    status = 5;
                } else {
                    status = date.toJulianDay() - m_now.date().toJulianDay() < 7 && chance(60) ? 1 : 0;
                }
                const bool cancelled = status == 5;
                t.set(cStatus, m_appStatuses[status]);
                t.set(cCancelled, cancelled);
                if (chance(4))
                    t.text(cNotes, any(SampleWords::appointmentNotes()));
                // The bound is at least 1, so bounded never gets 0. When created is not before
                // until, the bound is 1 and updated equals created.
                if (cancelled) {
                    // Called off between the booking and the day, before now.
                    const QDateTime until = qMin(start, m_now);
                    updated = created.addSecs(qint64(m_rng.bounded(quint64(qMax<qint64>(1, created.secsTo(until))))));
                } else if (status == 3 || status == 4) {
                    updated = finish;
                    updatedBy = pr.staffId;
                }
                // Only completed appointments get a session, an invoice and possibly a payment;
                // the amounts go into the App row.
                if (status == 3) {
                    const qint64 sessionId = recordSession(patient, s, pr, period, start, finish, id);
                    t.set(cSession, sessionId);
                    const auto [invoiced, paid] = invoiceAppointment(patient, s, pr, period, finish, id);
                    t.set(cInvoiced, money(invoiced));
                    t.set(cPaid, money(paid));
                }
            } else {
                // A block of time without a patient.
                t.text(cName, chance(50) ? QStringLiteral("Admin Time") : QStringLiteral("Team Meeting"));
            }
            // All four audit columns are set here, so write's defaults never apply to
            // appointments.
            t.set(cCreated, created);
            t.set(cUpdated, updated);
            t.set(cBy, by);
            t.set(cUpBy, updatedBy);
            t.write(id);
            ++m_summary.appointments;
        }

        // Some patients are waiting for a slot with a particular practitioner or any.
        BulkTable &wait = table("AppWait");
        // Up to eight entries, all at clinic 0, drawn with repeats from its bookable patients.
        // Staff 0 stands for any practitioner.
        for (int i = 0; i < 8 && !m_clinics[0].patients.isEmpty(); ++i) {
            const PatientInfo &p = m_patients[m_clinics[0].patients.at(pick(int(m_clinics[0].patients.size())))];
            wait.set("Per_ID", p.id);
            wait.set("Staff_ID", chance(50) && p.practitioner >= 0 ? m_practitioners[p.practitioner].staffId : qint64(0));
            wait.set("AppType_ID", m_appTypes[1].id);
            wait.set("Clinic_ID", m_clinics[0].id);
            wait.set("Duration", qint64(30));
            wait.set("Priority", qint64(1 + pick(3)));
            wait.text("Notes", chance(50) ? QStringLiteral("Mornings only") : QString());
            // Stamped between one hour and fourteen days and one hour ago, but never before the
            // patient was registered.
            wait.stamp(qMax(p.since, m_now.addSecs(-60 * (60 + pick(14 * 24 * 60)))));
            wait.write(newId());
        }
    }


    // ---------------------------------------------------------------- sessions, cases, billing

    // The treatment notes of a completed appointment, in the patient's open case; a
    // patient back after ten weeks or more starts a new one.
    qint64 recordSession(int patient, const Slot &s, const Practitioner &pr, const Period &period,
                         const QDateTime &start, const QDateTime &finish, qint64 appId)
    {
        PatientInfo &p = m_patients[patient];
        const QDate date = start.date();
        // A gap of more than 70 days opens a new case: 71 days starts one, 70 keeps the old.
        if (p.openCase < 0 || m_cases[p.openCase].last.daysTo(date) > 70) {
            p.openCase = int(m_cases.size());
            // The first session's practitioner owns the case. Its created time starts at this
            // session's finish.
            m_cases.append({newId(), patient, pr.staffId, anyOf(m_caseTypes), date, date, finish});
        }
        // The same day's sessions come practitioner by practitioner, not in time order.
        CaseInfo &c = m_cases[p.openCase];
        // last always moves to this day because sessions come in diary day order; created keeps
        // the earliest finish.
        c.last = date;
        c.created = qMin(c.created, finish);
        BulkTable &t = *m_sessionTable;
        t.set("DateTime", start);
        t.set("Per_ID", p.id);
        t.set("Staff_ID", pr.staffId);
        t.set("AppType_ID", m_appTypes[s.type].id);
        t.set("Clinic_ID", m_clinics[period.clinic].id);
        t.set("Room_ID", period.roomId);
        t.set("Case_ID", c.id);
        t.set("App_ID", appId);
        t.stamp(finish);
        t.set("CR_Staff_ID", pr.staffId);
        t.set("UP_Staff_ID", pr.staffId);
        const qint64 id = newId();
        t.write(id);
        ++m_summary.sessions;
        return id;
    }

    // When a completed appointment's invoice was paid: mostly at the desk straight
    // after, some days later, an insurer weeks later. Invalid: not yet.
    QDateTime paymentTime(const PatientInfo &p, const QDateTime &finish)
    {
        // r is drawn even for insurer-paid patients, so each path takes the same draws from the
        // generator. Insurers pay 14 to 42 days later; others pay 2 to 10 minutes after (88 of
        // 100), 2 to 19 days later (8) or 25 to 44 days later (4).
        QDateTime paid;
        const int r = pick(100);
        if (p.insurerPays)
            paid = wallClock(finish.date().addDays(14 + pick(29)), QTime(10 + pick(6), pick(60)));
        else if (r < 88)
            paid = finish.addSecs(60 * (2 + pick(9)));
        else if (r < 96)
            paid = wallClock(finish.date().addDays(2 + pick(18)), QTime(9 + pick(8), pick(60)));
        else
            paid = wallClock(finish.date().addDays(25 + pick(20)), QTime(9 + pick(8), pick(60)));
        // A payment that would fall after now has not happened: the invoice stays unpaid.
        return paid <= m_now ? paid : QDateTime();
    }

    // The invoice of a completed appointment (its treatment, now and then a product
    // sold with it) to whoever pays for the patient, and its payment when it came.
    // Returns the invoiced and the paid amounts in pence.
    std::pair<qint64, qint64> invoiceAppointment(int patient, const Slot &s, const Practitioner &pr,
                                                 const Period &period, const QDateTime &finish, qint64 appId)
    {
        const PatientInfo &p = m_patients[patient];
        const ClinicInfo &clinic = m_clinics[period.clinic];
        // The appointment type's treatment. 8 of 100 also sell one product, drawn again until it
        // is a product.
        QVector<int> items{m_appTypes[s.type].item};
        if (chance(8)) {
            int product;
            do
                product = pick(int(m_items.size()));
            while (!m_itemIsProduct[product]);
            items << product;
        }
        const qint64 invId = newId();
        qint64 net = 0, tax = 0;
        BulkTable &lines = *m_invLineTable;
        for (int n = 0; n < items.size(); ++n) {
            const int item = items[n];
            const qint64 lineNet = m_itemPence[item];
            // Tax is rounded per line, so the invoice's tax is the sum of rounded line taxes.
            const qint64 lineTax = percentOf(lineNet, m_itemTax[item]);
            lines.set("Inv_ID", invId);
            lines.set("Item_ID", m_items[item]);
            lines.set("LineNum", qint64(n + 1));
            lines.text("Description", m_itemNames[item]);
            lines.set("Quantity", qint64(1));
            lines.set("UnitCost", money(m_itemPence[item]));
            lines.set("TaxPercent", m_itemTax[item]);
            lines.set("Net", money(lineNet));
            lines.set("Tax", money(lineTax));
            lines.set("Total", money(lineNet + lineTax));
            lines.stamp(finish);
            lines.set("CR_Staff_ID", pr.staffId);
            lines.set("UP_Staff_ID", pr.staffId);
            lines.write(newId());
            net += lineNet;
            tax += lineTax;
        }
        const qint64 total = net + tax;
        const QDateTime paidAt = paymentTime(p, finish);
        // An invoice is either paid in full or not at all.
        const qint64 paid = paidAt.isValid() ? total : 0;

        BulkTable &inv = *m_invTable;
        // Invoice numbers run per clinic in NumberSeries order.
        inv.set("InvoiceNum", qint64(m_invoiceNumbers->next(period.clinic)));
        inv.set("DateTime", finish);
        inv.set("Per_ID", p.payer);
        inv.set("Patient_Per_ID", p.id);
        inv.set("Staff_ID", pr.staffId);
        inv.set("App_ID", appId);
        inv.set("AppType_ID", m_appTypes[s.type].id);
        inv.set("Clinic_ID", clinic.id);
        inv.set("Room_ID", period.roomId);
        inv.set("DiscPercent", 0.0);
        inv.set("DiscAmount", money(0));
        inv.set("NetTotal", money(net));
        inv.set("TaxTotal", money(tax));
        inv.set("Total", money(total));
        inv.set("AmtPaid", money(paid));
        // Marked printed unless the patient paid it themselves at the desk on the day.
        inv.set("Printed", p.payer != p.id || !paidAt.isValid() || paidAt.date() != finish.date());
        inv.stamp(finish);
        inv.set("CR_Staff_ID", pr.staffId);
        inv.set("UP_Staff_ID", pr.staffId);
        inv.write(invId);
        ++m_summary.invoices;
        // Keyed by payer: a paid invoice adds 0 and an unpaid one its total as a debt. An insurer
        // or parent gathers the balances of everyone they pay for.
        m_balances[p.payer] += paid - total;

        if (paidAt.isValid()) {
            // Cash 0, Cheque 1, Credit Card 2, Debit Card 3, Bank Transfer 4, Insurance 5.
            int method;
            if (p.insurerPays) {
                method = chance(50) ? 5 : 4;
            } else {
                const int r = pick(100);
                // Cash 15 of 100, cheque 3, credit card 30, debit card 45, bank transfer 7.
                method = r < 15 ? 0 : r < 18 ? 1 : r < 48 ? 2 : r < 93 ? 3 : 4;
            }
            // secsTo(finish) is negative once the payment is after the finish; paid within the
            // hour (5 minutes after gives −300), the clinic's receptionist takes it, later ones
            // are the administrator's.
            const qint64 taker = paidAt.secsTo(finish) > -3600 && m_clinicReceptionists.value(period.clinic)
                                     ? m_clinicReceptionists.value(period.clinic)
                                     : m_adminId;
            const qint64 payId = newId();
            BulkTable &pay = *m_payTable;
            pay.set("PayNum", qint64(m_payNumbers->next(period.clinic)));
            pay.set("DateTime", paidAt);
            pay.set("Per_ID", p.payer);
            pay.set("PayMethod_ID", m_payMethods[method]);
            pay.set("Clinic_ID", clinic.id);
            if (method == 1)
                pay.text("Reference", QStringLiteral("Cheque %1").arg(100000 + pick(900000)));
            else if (p.insurerPays)
                pay.text("Reference", QStringLiteral("Remittance %1").arg(10000 + pick(90000)));
            pay.set("IsCredit", false);
            pay.set("Amount", money(total));
            pay.set("AmtRefunded", money(0));
            pay.stamp(paidAt);
            pay.set("CR_Staff_ID", taker);
            pay.set("UP_Staff_ID", taker);
            pay.write(payId);
            ++m_summary.payments;

            // The whole payment is allocated to this one invoice.
            BulkTable &alloc = *m_invPayTable;
            alloc.set("Inv_ID", invId);
            alloc.set("Pay_ID", payId);
            alloc.set("Per_ID", p.payer);
            alloc.set("Staff_ID", pr.staffId);
            alloc.set("Amount", money(total));
            alloc.stamp(paidAt);
            alloc.set("CR_Staff_ID", taker);
            alloc.set("UP_Staff_ID", taker);
            alloc.write(newId());
        }
        return {total, paid};
    }

    // The cases, numbered in the order they were opened. One is closed when the
    // patient moved on to a newer case, or when the last session is three weeks past
    // and nothing more is booked.
    void writeCases()
    {
        BulkTable &t = table("Cas");
        // Sums to 100; same order as m_outcomes.
        static const int outcomeWeights[] = {45, 35, 8, 5, 7};
        for (int i = 0; i < m_cases.size(); ++i) {
            const CaseInfo &c = m_cases[i];
            const PatientInfo &p = m_patients[c.patient];
            // A case is superseded when the patient's latest case is a newer one.
            const bool superseded = p.openCase != i;
            // Also closed when nothing is booked after its last session and that session is more
            // than 21 days before the anchor; a later booking of any status keeps it open.
            const bool closed = superseded || (p.lastBooked <= c.last && c.last.daysTo(m_anchor) > 21);
            // Numbered 1, 2, … in the order the diary opened the cases.
            t.set("CaseRef", qint64(i + 1));
            t.set("StartDate", c.start);
            t.set("Per_ID", p.id);
            t.set("Staff_ID", c.staffId);
            t.set("CaseType_ID", c.caseType);
            t.set("Closed", closed);
            t.stamp(c.created);
            t.set("CR_Staff_ID", c.staffId);
            t.set("UP_Staff_ID", c.staffId);
            if (closed) {
                int r = pick(100), outcome = 0;
                while (outcome < 4 && r >= outcomeWeights[outcome])
                    r -= outcomeWeights[outcome++];
                t.set("FinishDate", c.last);
                t.set("Outcome_ID", m_outcomes[outcome]);
                // Closed 1 to 14 days after the last session at 17:30, but never after now or
                // before the case was created.
                t.set("UpdatedDT", qMax(c.created, qMin(m_now, wallClock(c.last.addDays(1 + pick(14)), QTime(17, 30)))));
            }
            t.write(c.id);
            ++m_summary.cases;
        }
    }

    // Each clinic orders products from its suppliers about every four weeks; all but the
    // latest order have arrived.
    void writePurchaseOrders()
    {
        BulkTable &po = table("PO");
        BulkTable &lines = table("POLine");
        for (int ci = 0; ci < m_clinics.size(); ++ci)
            for (int k = 6; k >= 0; --k) {
                const QDate day = m_anchor.addDays(-28 * k - pick(7));
                const QDateTime when = wallClock(day, QTime(10 + pick(6), pick(60)));
                if (when <= m_opened || when > m_now)
                    continue;
                // A supplier with no products gets no order; with the sample's four suppliers and
                // six products each has some.
                const qint64 supplier = anyOf(m_suppliers);
                QVector<int> products;
                for (int i = 0; i < m_items.size(); ++i)
                    if (m_itemSupplier[i] == supplier)
                        products << i;
                if (products.isEmpty())
                    continue;
                const qint64 id = newId();
                qint64 net = 0, tax = 0;
                for (int n = 0; n < products.size(); ++n) {
                    const int item = products[n];
                    // 10, 15 or 20 of each product.
                    const qint64 quantity = 10 + 5 * pick(3);
                    const qint64 lineNet = quantity * m_itemPurchasePence[item];
                    const qint64 lineTax = percentOf(lineNet, m_itemTax[item]);
                    lines.set("PO_ID", id);
                    lines.set("Item_ID", m_items[item]);
                    lines.set("LineNum", qint64(n + 1));
                    lines.text("Description", m_itemNames[item]);
                    lines.set("Quantity", quantity);
                    lines.set("UnitCost", money(m_itemPurchasePence[item]));
                    lines.set("TaxPercent", m_itemTax[item]);
                    lines.set("Net", money(lineNet));
                    lines.set("Tax", money(lineTax));
                    lines.set("Total", money(lineNet + lineTax));
                    lines.stamp(when);
                    lines.write(newId());
                    net += lineNet;
                    tax += lineTax;
                }
                // Orders placed more than a week before the anchor have arrived; they are marked
                // updated 3 to 6 days after ordering, never after now.
                const bool delivered = day.daysTo(m_anchor) > 7;
                po.set("PONum", qint64(m_poNumbers->next(ci)));
                po.set("DateTime", when);
                po.set("Supplier_Per_ID", supplier);
                po.set("Clinic_ID", m_clinics[ci].id);
                po.set("NetTotal", money(net));
                po.set("TaxTotal", money(tax));
                po.set("Total", money(net + tax));
                po.text("Reference", QStringLiteral("ORD-%1").arg(1000 + pick(9000)));
                po.set("Delivered", delivered);
                po.stamp(when);
                if (delivered)
                    po.set("UpdatedDT", qMin(m_now, when.addDays(3 + pick(4))));
                po.write(id);
                ++m_summary.purchaseOrders;
            }
    }

    // What each account holder owes or has in credit: payments less invoices.
    void writeBalances()
    {
        // Runs after every table was flushed, so all Per rows exist. Zero balances are skipped
        // because AccBalance was already written as 0.
        const QString sql = QStringLiteral("UPDATE Per SET AccBalance=:Balance WHERE ID=:ID");
        for (auto it = m_balances.cbegin(); it != m_balances.cend(); ++it)
            if (it.value() != 0)
                m_engine.execParams(sql, {{QStringLiteral("Balance"), money(it.value())}, {QStringLiteral("ID"), it.key()}});
    }

    // ---------------------------------------------------------------- messages, tasks, SMS

    void writeExtras()
    {
        BulkTable &tasks = table("Task");
        const QStringList taskNames = {QStringLiteral("Order more resistance bands"),
                                       QStringLiteral("Chase insurance pre-authorisations"),
                                       QStringLiteral("Book annual equipment service"),
                                       QStringLiteral("Update the clinic's opening hours leaflet")};
        for (int i = 0; i < taskNames.size(); ++i) {
            tasks.text("Name", taskNames[i]);
            // Even-numbered tasks go to the administrator; odd ones have no staff member.
            tasks.set("Staff_ID", i % 2 == 0 ? m_adminId : qint64(0));
            tasks.set("Priority", qint64(1 + i % 3));
            // Reminders fall on the days after the anchor at 9:00.
            tasks.set("Reminder", wallClock(m_anchor.addDays(i + 1), QTime(9, 0)));
            tasks.set("Clinic_ID", m_clinics[0].id);
            tasks.stamp(m_now.addSecs(-60 * (60 + pick(10 * 24 * 60))));
            tasks.write(newId());
        }

        BulkTable &msgs = table("Msg");
        // Written only when clinic 0 has a receptionist and there are patients. It concerns the
        // first patient and is sent 40 minutes ago, or at registration if that is later.
        if (m_receptionist && !m_patients.isEmpty()) {
            const PatientInfo &p = m_patients.first();
            const QDateTime sent = qMax(p.since, m_now.addSecs(-40 * 60));
            msgs.set("DateTime", sent);
            msgs.stamp(sent);
            msgs.text("Notes", QStringLiteral("Please call this patient back about their exercises."));
            msgs.set("From_Staff_ID", m_receptionist);
            msgs.set("To_Staff_ID", m_adminId);
            msgs.set("Ref_Per_ID", p.id);
            msgs.write(newId());
        }

        BulkTable &sms = table("SMS");
        sms.text("Name", QStringLiteral("Appointment Reminder"));
        sms.text("Notes", QStringLiteral("This is a reminder of your appointment tomorrow. Please call us if you "
                                         "cannot attend."));
        // Each write resets the values, so the second template starts from the defaults.
        sms.write(newId());
        sms.text("Name", QStringLiteral("Missed Appointment"));
        sms.text("Notes", QStringLiteral("We missed you at your appointment today. Please call us to rebook."));
        sms.write(newId());
    }

    IDbEngine &m_engine;
    TWork *m_work;
    SampleOptions m_options;
    QRandomGenerator m_rng;
    QDate m_anchor;
    QDate m_firstDay;
    QDateTime m_now;
    QDateTime m_opened;
    QDateTime m_stamp;
    qint64 m_nextId = kFirstSampleID;
    qint64 m_rows = 0;
    qint64 m_adminId = 0;
    qint64 m_receptionist = 0;
    SampleSummary m_summary;
    std::vector<std::pair<QString, std::unique_ptr<BulkTable>>> m_tables;
    BulkTable *m_perTable = nullptr;
    QSet<QString> m_usernames;

    QVector<qint64> m_patCats, m_patStatuses, m_referredCats, m_maritalStatuses, m_occupations, m_contCats,
        m_flagTypes, m_staffCats, m_itemCats, m_items, m_appStatuses, m_caseTypes, m_outcomes, m_payMethods,
        m_suppliers, m_itemSupplier, m_clinicReceptionists;
    QVector<bool> m_itemIsProduct;
    QVector<int> m_itemPence, m_itemPurchasePence;
    QVector<double> m_itemTax;
    QStringList m_itemNames;
    QVector<CaseInfo> m_cases;
    int m_retiredOccupation = -1, m_studentOccupation = -1;
    // Unpaid totals as negative pence, written into AccBalance by writeBalances.
    QHash<qint64, qint64> m_balances; // pence, by account holder
    std::unique_ptr<NumberSeries> m_invoiceNumbers, m_payNumbers, m_poNumbers;
    // Kept from writeDiary on, for the per-appointment writes.
    BulkTable *m_sessionTable = nullptr, *m_invTable = nullptr, *m_invLineTable = nullptr, *m_payTable = nullptr,
              *m_invPayTable = nullptr;
    QVector<AppTypeInfo> m_appTypes;
    QVector<ClinicInfo> m_clinics;
    QVector<Practitioner> m_practitioners;
    QVector<qint64> m_gps, m_consultants, m_insurers;
    QVector<PatientInfo> m_patients;
    // Patient codes of all clinics, for nextCode's clash test.
    QSet<int> m_usedCodes;
    int m_maxCode = 0;
};

// Loading many rows into a table: its indexes and change-counter triggers are
// dropped for the load and made again at its end, inside the same transaction, so
// no other copy of the program ever sees the table without them. Indexes built once
// over all rows cost a fraction of keeping them up row by row. SQLite also gets a
// page cache large enough to hold the load instead of spilling it page by page.
class BulkLoad {
public:
    // Both happen inside the caller's transaction, so a failed load rolls them back. A negative
    // cache_size is in KiB: −262144 is 256 MiB. The old size is kept to restore it.
    BulkLoad(IDbEngine &engine, const QStringList &tables) : m_engine(engine), m_tables(tables)
    {
        const SqlEngineKind kind = engine.kind();
        if (kind == SqlEngineKind::Sqlite) {
            auto r = engine.query(QStringLiteral("PRAGMA cache_size"));
            m_cacheSize = r->next() ? r->value(0).toLongLong() : 0;
            engine.execScript(QStringLiteral("PRAGMA cache_size=-262144"));
        }
        // Triggers and indexes are dropped table by table, and only for the listed tables.
        for (const QString &table : m_tables) {
            for (const QString &sql : SchemaDdl::dropCounterTriggers(table, kind))
                engine.execScript(sql);
            for (const IndexDef &index : schemaTable(table)->indexes)
                engine.execScript(QStringLiteral("DROP INDEX ") + SchemaDdl::indexObjectName(table, index));
        }
    }
    // Runs on success and on failure. A restore error is swallowed, since the destructor can run
    // while an exception is already unwinding.
    ~BulkLoad()
    {
        // The transaction's rollback brings indexes and triggers back when the load failed.
        if (m_cacheSize != 0) {
            try {
                m_engine.execScript(QStringLiteral("PRAGMA cache_size=%1").arg(m_cacheSize));
            } catch (...) {
            }
        }
    }

    // Must run before the commit: indexes first, then triggers, so the trigger DDL meets a
    // complete table. Each table's counter then goes up by one.
    void finish()
    {
        const SqlEngineKind kind = m_engine.kind();
        for (const QString &table : m_tables) {
            for (const QString &sql : SchemaDdl::createIndexes(*schemaTable(table), kind))
                m_engine.execScript(sql);
            for (const QString &sql : SchemaDdl::counterTriggers(table, kind))
                m_engine.execScript(sql);
            // Readers that cached the table before must see it changed.
            m_engine.execParams(QStringLiteral("UPDATE TableStamp SET Counter=Counter+1 WHERE TableName=:Name"),
                                {{QStringLiteral("Name"), table}});
        }
    }

private:
    IDbEngine &m_engine;
    QStringList m_tables;
    qint64 m_cacheSize = 0;
};

// The tables that grow with the sample's size.
const QStringList kBulkTables = {QStringLiteral("Per"),     QStringLiteral("App"),    QStringLiteral("Session"),
                                 QStringLiteral("Cas"),     QStringLiteral("Inv"),    QStringLiteral("InvLine"),
                                 QStringLiteral("Pay"),     QStringLiteral("InvPay")};

} // namespace

SampleSummary FillSampleDatabase(TdmDB &db, const SampleOptions &options)
{
    // No transaction is started and nothing is written before these checks pass.
    if (!db.Connected())
        throw EAmbrovexError(QStringLiteral("FillSampleDatabase"), QStringLiteral("Fill"),
                             QStringLiteral("not connected to a database"));
    // -1 is the one negative appointment count allowed: it asks for the default fill.
    if (options.patients < 0 || options.appointments < -1)
        throw EAmbrovexError(QStringLiteral("FillSampleDatabase"), QStringLiteral("Fill"),
                             QStringLiteral("negative sizes"));
    // Only Per rows with a positive ID count as people.
    if (db.RecordExists(QStringLiteral("SELECT ID FROM Per WHERE ID > 0")))
        throw EFriendlyException(QStringLiteral("The database already holds people: sample data goes into a new, "
                                                "empty database only.|Database Not Empty"));
    // 100 steps, matching the percentages the generator reports.
    TWorkScope work(db.work(), QStringLiteral("Creating the sample data"), 100);
    // The transaction starts before BulkLoad, so dropping the indexes and triggers is part of it
    // and a rollback brings them back.
    db.BeginTrans();
    try {
        BulkLoad bulk(*db.engine(), kBulkTables);
        SampleGenerator generator(db, options);
        const SampleSummary summary = generator.run();
        // Rebuilds indexes and triggers, then commits everything as one unit.
        bulk.finish();
        db.CommitTrans();
        // Rows went in behind the database module's back: cached lists must be re-read.
        db.cache()->Clear();
        // A server plans from its statistics, which a bulk load leaves empty; left alone, its
        // background vacuum would also read every new row during the first minutes of use.
        // Inside a creation's transaction, the creation does it once it has committed.
        if (db.engineKind() == SqlEngineKind::Postgres && !db.InTransaction())
            db.ExecSQL(QStringLiteral("VACUUM (ANALYZE) ") + kBulkTables.join(QStringLiteral(", ")));
        return summary;
    } catch (...) {
        // bulk and generator are destroyed before this handler runs, so the cache size is restored
        // before the rollback; the exception then goes on to the caller.
        db.RollbackTrans();
        throw;
    }
}

// Runs the fill inside the local creation's transaction. The lambda stores the summary by
// reference, so it is only valid when the creation returns.
SampleSummary CreateSampleDatabase(const QString &folder, const SampleOptions &options, TWork *work)
{
    SampleSummary summary;
    CreateLocalDatabase(folder, QString::fromLatin1(kSampleDatabaseName),
                        [&](TdmDB &db) { summary = FillSampleDatabase(db, options); }, work);
    return summary;
}

ServerCreation CreateSampleServerDatabase(const QString &host, int port, const QString &database,
                                          const QString &adminUser, const QString &adminPassword,
                                          const ServerAccount &account, const SampleOptions &options,
                                          SampleSummary *summary)
{
    SampleSummary made;
    // No work object is passed to the server creation. summary is filled only when the caller
    // gives one, after the creation has returned.
    const ServerCreation creation =
        CreateServerDatabase(host, port, database, QString::fromLatin1(kSampleDatabaseName), adminUser, adminPassword,
                             account, [&](TdmDB &db) { made = FillSampleDatabase(db, options); });
    if (summary)
        *summary = made;
    return creation;
}

// True only when the first clinic row the query returns has Oakfield in its name and a staff
// member with the user name JSMITH exists.
bool SampleDataPresent(TdmDB &db)
{
    {
        // Only one row is read; the inner block releases the query before the second lookup.
        auto r = db.OpenQuery(QStringLiteral("SELECT Name FROM Clinic WHERE ID > 0"));
        if (!r->next() || !r->value(0).toString().contains(QLatin1String("Oakfield"), Qt::CaseInsensitive))
            return false;
    }
    return db.RecordExists(QStringLiteral("SELECT ID FROM Staff WHERE Username='JSMITH'"));
}
