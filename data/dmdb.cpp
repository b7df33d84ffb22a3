/*
 * Connects the program to a local SQLite folder or a Postgres server and sends every statement
 * through dialect translation, a masked SQL log and progress reporting. ConnectLocal and
 * ConnectServer close the current engine first and store the new one only once it has opened;
 * every statement path calls requireEngine and fails with ConnectionLost without one. Transactions
 * nest by a depth counter, so only the outermost begin and commit reach the engine. Lookup lists
 * come from a cache that this class feeds with a loader and a staleness test built on per-table
 * change counters; reported table changes reach that cache in one batch on the next event-loop
 * turn.
 */
#include "data/dmdb.h"

#include "base/errorlog.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/dbcache.h"
#include "data/schema.h"
#include "data/sqldialect.h"
#include "data/sqlhelpers.h"
#include "data/sqliteengine.h"
#include "data/tablenumbers.h"
#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

namespace {

// Maximum number of lines, not entries, kept in the SQL log; LogSQL drops the oldest lines beyond
// it, so the oldest entry may be cut partway.
constexpr int kLogLines = 500;

QString sqlDateTimeLiteral(const QDateTime &dt)
{
    return SQLDateTime(dt);
}

// Starts the progress indicator for the length of a call, also when it fails.
class WorkGuard {
public:
    // A null work pointer turns every member into a no-op, so callers need not check for a
    // progress indicator; the destructor stops it on normal return and during stack unwinding
    // alike.
    WorkGuard(TWork *work, const QString &caption, int maximum) : m_work(work)
    {
        if (m_work)
            m_work->Start(caption, maximum);
    }
    ~WorkGuard()
    {
        if (m_work)
            m_work->Stop();
    }
    void setCaption(const QString &c)
    {
        if (m_work)
            m_work->SetCaption(c);
    }

private:
    TWork *m_work;
};

// Installs a cancel poll on the engine for the guard's lifetime; the destructor clears it even
// when none was installed, so the engine never keeps a check after the call that wanted it.
struct CancelGuard {
    IDbEngine *engine;
    CancelGuard(IDbEngine *e, TWork *work, bool on) : engine(e)
    {
        if (on && work) {
            // Each poll first lets pending events run, so a Cancel click can be seen, then reports
            // whether the user asked to cancel.
            engine->setInterruptCheck([work] {
                work->ProcessEvents();
                return work->Cancelled();
            });
        }
    }
    ~CancelGuard() { engine->setInterruptCheck({}); }
};

} // namespace

// ---------------------------------------------------------------- servers

namespace {

// Where a file of the account's settings is kept.
QString protectedServerIni()
{
    // An environment variable, when set and not empty, overrides the fixed system location of the
    // protected settings file.
    const QString own = qEnvironmentVariable("AMBROVEX_SERVER_INI");
    return own.isEmpty() ? QStringLiteral("/etc/ambrovex/server.ini") : own;
}

// A password in a file every user of the computer can read is as good as published:
// say so in the error log (never the password itself), once per file and run.
void warnIfReadableByAll(const QString &file)
{
    // The set lives for the whole run, so each file is reported at most once; files that others
    // cannot read return at once.
    static QSet<QString> warned;
    if (warned.contains(file) || !(QFile::permissions(file) & QFileDevice::ReadOther))
        return;
    warned.insert(file);
    ErrorLog::write(QStringLiteral("Warning"),
                    QStringLiteral("The database server's password is read from %1, which every user of this "
                                   "computer can read. Keep it in %2 (owner root, group of the program's users, "
                                   "mode 0640) or in the machine-wide preferences, and remove it from %1.")
                        .arg(file, protectedServerIni()),
                    QString());
}

// Values of section "Server" in an ini file, over those already in a.
void readServerIni(const QString &file, ServerAccount &a)
{
    // An unreadable or missing file leaves the account unchanged.
    if (!QFileInfo(file).isReadable())
        return;
    QSettings ini(file, QSettings::IniFormat);
    // Each key falls back to the value already held, so a later file overrides only the keys it
    // actually contains.
    a.user = ini.value(QStringLiteral("Server/User"), a.user).toString();
    a.database = ini.value(QStringLiteral("Server/Database"), a.database).toString();
    a.timeoutSeconds = ini.value(QStringLiteral("Server/Timeout"), a.timeoutSeconds).toInt();
    const QString password = ini.value(QStringLiteral("Server/Password")).toString();
    // An empty or absent password never clears one from an earlier source; only a password
    // actually taken from this file triggers the readability warning.
    if (!password.isEmpty()) {
        a.password = password;
        warnIfReadableByAll(file);
    }
}

} // namespace

// Sources are read in rising precedence: the ini beside the installed program, then the protected
// ini, then the preferences, each overriding only what it sets.
ServerAccount ServerAccount::fromSettings(TPrefs *prefs)
{
    ServerAccount a;
    readServerIni(paths().installDir + QStringLiteral("/server.ini"), a);
    readServerIni(protectedServerIni(), a);
    if (prefs) {
        a.timeoutSeconds = prefs->ReadInteger(QStringLiteral("Server"), QStringLiteral("Timeout"), false, a.timeoutSeconds);
        a.user = prefs->ReadString(QStringLiteral("Server"), QStringLiteral("User"), false, a.user);
        a.database = prefs->ReadString(QStringLiteral("Server"), QStringLiteral("Database"), false, a.database);
        // The password is taken from the preferences only when the key exists there, so an ini
        // password otherwise survives; a preferences password leads to a readability check of the
        // preference file.
        if (prefs->ValueExists(QStringLiteral("Server"), QStringLiteral("Password"), false)) {
            a.password = prefs->ReadString(QStringLiteral("Server"), QStringLiteral("Password"), false, a.password);
            warnIfReadableByAll(prefs->preferenceFile());
        }
    }
    return a;
}

bool ServerAddress::isIPv4(const QString &host)
{
    if (host.count(QLatin1Char('.')) != 3)
        return false;
    QString digits = host;
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    digits.toULongLong(&ok);
    return ok && !digits.isEmpty();
}

// Returns valid false for empty text, an unclosed bracket, text after "]" that is not a port, an
// empty host or a port outside 1 to 65535; after a bad port the host is already filled in.
ServerAddress ServerAddress::parse(const QString &text)
{
    ServerAddress a;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return a;
    QString host = t;
    QString port;
    // Bracketed form: "[::1]:5432" gives host "::1" and port 5432, so an IPv6 host can carry a
    // port.
    if (t.startsWith(QLatin1Char('['))) {
        const int close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return a;
        host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':')))
            port = rest.mid(1);
        else if (!rest.isEmpty())
            return a;
    } else if (t.count(QLatin1Char(':')) == 1) {
        // Exactly one colon splits host from port, as in "db:5432"; text with two or more colons
        // and no brackets is taken whole as the host with no port, which keeps a bare IPv6 address
        // intact.
        host = t.section(QLatin1Char(':'), 0, 0);
        port = t.section(QLatin1Char(':'), 1);
    }
    if (host.isEmpty())
        return a;
    a.host = host;
    // Without a port the struct's own default port is kept.
    if (!port.isEmpty()) {
        bool ok = false;
        const int p = port.toInt(&ok);
        if (!ok || p <= 0 || p > 65535)
            return a;
        a.port = p;
    }
    a.valid = true;
    return a;
}

// ---------------------------------------------------------------- life

TdmDB::TdmDB(QObject *parent) : QObject(parent), m_cache(std::make_unique<TDBCache>())
{
    // NewID's two-digit counter starts at a random value from 0 to 99 rather than at 0.
    m_idCounter = int(QRandomGenerator::global()->bounded(100));
    m_noteCaptions = {QStringLiteral("Subjective"), QStringLiteral("Objective"), QStringLiteral("Assessment"),
                      QStringLiteral("Plan")};
    // The cache loads through LoadMemTable without cancel or caption, always rebuilding the
    // table's columns from the result.
    m_cache->setLoader([this](const QString &sql, TMemTable &target) {
        LoadMemTable(sql, target, false, QString(), true);
    });
    // The counters ignore the SQL text: every call reads the whole TableStamp table.
    m_cache->setCounters([this](const QString &) { return TableCounters(); });
    // Staleness is decided by IsStale from the entry's age and the counters stored when it was
    // loaded.
    m_cache->setStaleCheck([this](const QString &sql, qint64 age, const QHash<QString, qint64> &counters) {
        return IsStale(sql, age, counters);
    });
}

// The final flush is needed because the queued zero-delay flush is bound to this object and does
// not run once it is destroyed.
TdmDB::~TdmDB()
{
    Disconnect();
    FlushSQLLog();
}

QString TdmDB::databaseFileName()
{
    return QStringLiteral("ambrovex.db");
}

QString TdmDB::databaseFile(const QString &folder)
{
    return QDir(folder).filePath(databaseFileName());
}

// Checks the folder and, with checkFiles, that the database file and four core tables exist;
// without checkFiles the file is opened with the same second argument CreateLocal passes. Every
// failure becomes an EFriendlyException.
void TdmDB::ConnectLocal(const QString &folder, bool checkFiles)
{
    WorkGuard work(m_work, QStringLiteral("Connecting to ") + folder, 0);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw EFriendlyException(QStringLiteral("Unable to access the specified database folder :-\r") + folder
                                 + QStringLiteral("|Cannot Access Database Folder"));
    const QString file = databaseFile(folder);
    const QString missing = QStringLiteral("Database files are missing or inaccessible in the specified folder :-\r")
                            + folder + QStringLiteral("|Database Files are Missing or Inaccessible");
    // This check runs before Disconnect, so a missing file leaves the current connection in place;
    // failures after Disconnect leave no connection at all.
    if (checkFiles && !QFileInfo(file).isFile())
        throw EFriendlyException(missing);
    Disconnect();
    auto engine = std::make_unique<SqliteEngine>();
    try {
        engine->open(file, !checkFiles);
        if (checkFiles) {
            const QStringList tables = engine->tableNames();
            // Names compare case-insensitively; a missing table reports the same message as a
            // missing file.
            for (const char *t : {"Clinic", "Setting", "Per", "App"}) {
                bool found = false;
                for (const QString &n : tables)
                    found = found || n.compare(QLatin1String(t), Qt::CaseInsensitive) == 0;
                if (!found)
                    throw EFriendlyException(missing);
            }
        }
    } catch (const EDatabaseError &) {
        // Any engine error while opening or listing tables is reported as missing or inaccessible
        // files, without the engine's own message.
        throw EFriendlyException(missing);
    }
    // The engine is stored only after every check passed; on failure the local unique_ptr destroys
    // it.
    m_engine = std::move(engine);
    m_folder = folder;
}

// Makes the folder, then opens the database file in it and checks no tables; engine errors
// propagate unchanged.
void TdmDB::CreateLocal(const QString &folder)
{
    PrivateFiles::MakeFolder(folder);
    Disconnect();
    auto engine = std::make_unique<SqliteEngine>();
    engine->open(databaseFile(folder), true);
    m_engine = std::move(engine);
    m_folder = folder;
}

void TdmDB::ConnectServer(const QString &host, int port)
{
    ConnectServer(host, port, ServerAccount::fromSettings(m_prefs));
}

// Only a CannotConnect failure becomes a friendly message naming host and port; any other engine
// error is rethrown as it came.
void TdmDB::ConnectServer(const QString &host, int port, const ServerAccount &account)
{
    WorkGuard work(m_work, QStringLiteral("Connecting to ") + host + QStringLiteral(" (port ") + QString::number(port)
                       + QLatin1Char(')'),
                   0);
    Disconnect();
    PgConnectParams p;
    p.host = host;
    p.port = port;
    p.user = account.user;
    p.password = account.password;
    p.database = account.database;
    p.responseTimeoutSeconds = account.timeoutSeconds;
    auto engine = std::make_unique<PgEngine>();
    try {
        engine->open(p);
    } catch (const EDatabaseError &e) {
        if (e.kind() == DbErrorKind::CannotConnect)
            throw EFriendlyException(QStringLiteral("Unable to connect to server on ") + host + QStringLiteral(" (port ")
                                     + QString::number(port) + QStringLiteral(").\r")
                                     + QStringLiteral("Please check the database server is running and try "
                                                      "again.|Server Connection Failed"));
        throw;
    }
    // The engine gets the schema's identifiers before use; the folder is cleared because a server
    // connection has none.
    engine->addKnownSpellings(schemaIdentifiers());
    m_engine = std::move(engine);
    m_folder.clear();
}

// Takes an already-built engine; only a PgEngine receives the schema identifiers, and m_folder
// stays empty after Disconnect.
void TdmDB::ConnectEngine(std::unique_ptr<IDbEngine> engine)
{
    Disconnect();
    if (auto *pg = dynamic_cast<PgEngine *>(engine.get()))
        pg->addKnownSpellings(schemaIdentifiers());
    m_engine = std::move(engine);
}

// Also resets the transaction depth, the cache and the changed-table list, so a later connection
// starts with no nesting and no lists from the old database.
void TdmDB::Disconnect()
{
    if (m_engine) {
        m_engine->close();
        m_engine.reset();
    }
    m_depth = 0;
    m_folder.clear();
    m_cache->Clear();
    m_changedTables.clear();
}

bool TdmDB::Connected() const
{
    return m_engine && m_engine->isOpen();
}

SqlEngineKind TdmDB::engineKind() const
{
    // Without an engine the SQLite dialect is assumed, and that is what translateSql then
    // receives.
    return m_engine ? m_engine->kind() : SqlEngineKind::Sqlite;
}

// Every statement path comes through here, so a closed or absent engine fails as ConnectionLost
// rather than being dereferenced.
IDbEngine &TdmDB::requireEngine() const
{
    if (!m_engine || !m_engine->isOpen())
        throw EDatabaseError(DbErrorKind::ConnectionLost, QStringLiteral("Not connected to a database"));
    return *m_engine;
}

// ---------------------------------------------------------------- SQL

QString TdmDB::prepare(const QString &sql)
{
    // The translated text, not the caller's, is logged, so the log shows what the engine ran, with
    // literals masked by LogSQL.
    const QString translated = translateSql(sql, engineKind());
    LogSQL(translated);
    return translated;
}

// Time and row count are recorded only when execScript returns; if it throws, m_lastSeconds and
// m_lastRows keep the previous statement's values.
void TdmDB::ExecSQL(const QString &sql, const QString &caption)
{
    WorkGuard work(m_work, caption, 100);
    IDbEngine &e = requireEngine();
    const QString text = prepare(sql);
    QElapsedTimer t;
    t.start();
    e.execScript(text);
    m_lastSeconds = double(t.nsecsElapsed()) / 1e9;
    m_lastRows = e.rowsAffected();
}

// Like ExecSQL but with named parameters bound; bound values are not part of the SQL text, so they
// never reach the log.
void TdmDB::ExecSQLStreams(const QString &sql, const QVector<BoundParam> &params, const QString &caption)
{
    WorkGuard work(m_work, caption, 100);
    IDbEngine &e = requireEngine();
    const QString text = prepare(sql);
    QElapsedTimer t;
    t.start();
    e.execParams(text, params);
    m_lastSeconds = double(t.nsecsElapsed()) / 1e9;
    m_lastRows = e.rowsAffected();
}

// The cancel poll covers only the engine's query call: the guard clears it when this returns, so
// rows read later through next() run without it.
std::unique_ptr<IDbResult> TdmDB::OpenQuery(const QString &sql, const QString &caption, bool cancellable)
{
    WorkGuard work(m_work, caption, 100);
    IDbEngine &e = requireEngine();
    const QString text = prepare(sql);
    CancelGuard cancel(&e, m_work, cancellable);
    return e.query(text);
}

// Runs without progress indicator or cancel poll.
std::unique_ptr<IDbResult> TdmDB::OpenQueryParams(const QString &sql, const QVector<BoundParam> &params)
{
    IDbEngine &e = requireEngine();
    return e.query(prepare(sql), params);
}

// Translates but does not log the statement, and is true as soon as one row exists; the result is
// dropped after the first next().
bool TdmDB::RecordExists(const QString &sql)
{
    IDbEngine &e = requireEngine();
    auto r = e.query(translateSql(sql, engineKind()));
    return r->next();
}

// Returns a new table whose columns come from the result.
std::unique_ptr<TMemTable> TdmDB::QueryToMemTable(const QString &sql, const QString &caption, bool cancellable)
{
    auto table = std::make_unique<TMemTable>();
    LoadMemTable(sql, *table, cancellable, caption, true);
    return table;
}

// With copyStructure, or when the column count differs from the result's, columns are rebuilt from
// the result; otherwise the table keeps its own columns and kinds and only its rows are cleared.
void TdmDB::LoadMemTable(const QString &sql, TMemTable &table, bool cancellable, const QString &caption,
                         bool copyStructure)
{
    WorkGuard work(m_work, caption, 100);
    IDbEngine &e = requireEngine();
    const QString text = prepare(sql);
    CancelGuard cancel(&e, m_work, cancellable);
    auto r = e.query(text);
    // The caption changes once the query has returned, marking the copy phase.
    if (!caption.isEmpty())
        work.setCaption(caption + QStringLiteral(" [Caching]"));
    if (copyStructure || table.columnCount() != r->columnCount()) {
        QVector<FieldDef> cols(r->columnCount());
        for (int i = 0; i < cols.size(); ++i)
            cols[i] = r->column(i);
        table.clear();
        table.setColumns(cols);
    } else {
        table.clearRows();
    }
    // The hint only sizes the reserve and the progress stride; with -1 or 0 both are skipped and
    // the bar never moves.
    const int expected = r->rowCountHint();
    if (expected > 0)
        table.reserve(table.rowCount() + expected);
    // Where the engine knows the number of rows, the bar follows the copy, in a
    // hundred steps at most.
    const int stride = expected > 0 && m_work ? qMax(1, expected / 100) : 0;
    // Example: a hint of 250000 rows gives a stride of 2500, so the bar is set to 1 after 2500
    // rows and to 2 after 5000; with 50 rows the stride is 1 and every row moves it.
    int untilStep = stride;
    int count = 0;
    while (r->next()) {
        r->appendRowTo(table);
        ++count;
        if (stride && --untilStep == 0) {
            untilStep = stride;
            // The product is widened to qint64 so count times 100 cannot overflow int on very long
            // results.
            m_work->SetPosition(int(qint64(count) * 100 / expected));
        }
        // The copy can be long on big lists: keep Cancel responsive.
        if (cancellable && m_work && (count & 1023) == 0) {
            // Checked every 1024 rows; a cancel here throws Cancelled and leaves the rows copied
            // so far in the table.
            m_work->ProcessEvents();
            if (m_work->Cancelled())
                throw EDatabaseError(DbErrorKind::Cancelled, QStringLiteral("Operation cancelled by the user"));
        }
    }
}

// ---------------------------------------------------------------- transactions

void TdmDB::BeginTrans()
{
    // Only the outermost call starts an engine transaction; inner calls just deepen the count.
    // requireEngine throws before the depth changes.
    IDbEngine &e = requireEngine();
    if (m_depth == 0)
        e.beginTransaction();
    ++m_depth;
}

void TdmDB::CommitTrans()
{
    // The depth never goes below zero, and only the call that brings it to zero commits.
    if (m_depth > 0)
        --m_depth;
    if (m_depth != 0)
        return;
    // After an inner rollback no engine transaction is open: nothing to commit.
    if (!m_engine || !m_engine->inTransaction())
        return;
    // A failed commit is followed by a rollback whose own failure is swallowed, so the commit's
    // error is the one rethrown.
    try {
        m_engine->commit();
    } catch (...) {
        try {
            m_engine->rollback();
        } catch (...) {
        }
        throw;
    }
}

void TdmDB::RollbackTrans()
{
    // Any rollback, even an inner one, ends the whole nesting: the depth returns to zero and outer
    // CommitTrans calls then find no engine transaction.
    m_depth = 0;
    if (m_engine && m_engine->inTransaction())
        m_engine->rollback();
}

// Reports the engine's state, not the depth counter.
bool TdmDB::InTransaction() const
{
    return m_engine && m_engine->inTransaction();
}

// ---------------------------------------------------------------- IDs

qint64 TdmDB::NewID()
{
    // "1" + computer (4 digits) + staff (4) + random (8) + counter (2): 19 digits.
    bool ok = false;
    // Only the last four characters of the computer ID count; if they are not a number the
    // computer digits are zero.
    const qint64 computer = m_computerID.right(4).toLongLong(&ok);
    qint64 staff = m_staffID;
    // With no staff ID (negative), four random digits take its place; a staff ID above 9999 keeps
    // only its last four digits.
    if (staff < 0)
        staff = QRandomGenerator::global()->bounded(10000);
    const qint64 random = QRandomGenerator::global()->bounded(100000000);
    // Example: computer "0042", staff 7, random 12345678 and counter 5 give 1004200071234567805,
    // read as 1, 0042, 0007, 12345678, 05. The largest value, 1999999999999999999, fits in qint64.
    const qint64 id = Q_INT64_C(1000000000000000000) + (ok ? computer : 0) * Q_INT64_C(100000000000000)
                      + (staff % 10000) * Q_INT64_C(10000000000) + random * 100 + m_idCounter;
    // The counter wraps from 99 to 0, so up to 100 IDs in a row differ in their last two digits
    // even with the same random part.
    m_idCounter = (m_idCounter + 1) % 100;
    return id;
}

// ---------------------------------------------------------------- tables

int TdmDB::GetTableType(const QString &name) const
{
    // A name tableNumber does not know throws, so callers never receive a negative type.
    const int n = tableNumber(name);
    if (n < 0)
        throw EAmbrovexError(QStringLiteral("TdmDB"), QStringLiteral("GetTableType"),
                             QStringLiteral("unknown tablename : ") + name);
    return n;
}

QStringList TdmDB::TableNames()
{
    return requireEngine().tableNames();
}

// Queries the engine directly, bypassing translation and the SQL log; keys are lower-cased table
// names, and with no connection the map is empty.
QHash<QString, qint64> TdmDB::TableCounters()
{
    QHash<QString, qint64> counters;
    if (!Connected())
        return counters;
    try {
        auto r = m_engine->query(QStringLiteral("SELECT TableName, Counter FROM TableStamp"));
        while (r->next())
            counters.insert(r->value(0).toString().toLower(), r->value(1).toLongLong());
    } catch (const EDatabaseError &) {
        // A database without change counters: results are refreshed by local changes only.
    }
    return counters;
}

// Collects the first name after each whole-word FROM and JOIN, in the case written: "SELECT * FROM
// Per p JOIN App ON ..." gives Per and App. Only the first name of a comma list is found,
// subqueries starting with "(" are skipped and duplicates are dropped regardless of case.
QStringList TdmDB::TablesOfSQL(const QString &sql)
{
    QStringList tables;
    const QString upper = sql.toUpper();
    auto isSep = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(',')
               || c == QLatin1Char(';') || c == QLatin1Char('\t');
    };
    for (const QLatin1String key : {QLatin1String("FROM"), QLatin1String("JOIN")}) {
        int pos = 0;
        while ((pos = upper.indexOf(key, pos)) >= 0) {
            // The key word must stand alone: the character before it may not be a letter, digit or
            // underscore, and the one after must be a separator or the end of the text.
            const bool startOk = pos == 0 || !(upper.at(pos - 1).isLetterOrNumber() || upper.at(pos - 1) == '_');
            int i = pos + key.size();
            pos = i;
            if (!startOk || (i < upper.size() && !isSep(upper.at(i))))
                continue;
            // The key word is found in the upper-cased copy, but the name is cut from the original
            // text at the same positions so its case survives.
            while (i < sql.size() && isSep(sql.at(i)))
                ++i;
            int j = i;
            // A closing parenthesis also ends the name, as in "(SELECT ... FROM Per)".
            while (j < sql.size() && !isSep(sql.at(j)) && sql.at(j) != QLatin1Char(')'))
                ++j;
            const QString word = sql.mid(i, j - i);
            if (!word.isEmpty() && !word.startsWith(QLatin1Char('(')) && !tables.contains(word, Qt::CaseInsensitive))
                tables << word;
        }
    }
    return tables;
}

// ---------------------------------------------------------------- SQL log

QString TdmDB::sqlLogFile() const
{
    // Lives in the logs folder; FlushSQLLog makes that folder before writing.
    return paths().logsDir + QStringLiteral("/SQL.txt");
}

namespace {

// Letters, digits, underscore and dollar are word characters, so parameters such as "$1" and names
// such as "Notes1" stay whole.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

// Returns the SQL with each string literal and each standalone number replaced by "?", keeping
// names, key words, parameters and quoted names: "WHERE ID=12 AND Name='O''Neil'" becomes "WHERE
// ID=? AND Name=?". LogSQL logs this form, so logged statements carry no literal values.
QString TdmDB::WithoutLiterals(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // A letter before the quote is dropped as a prefix only when the character before it is
        // not a word character, so "X'0A'" loses its X but the last letter of a longer word stays.
        if (c == QLatin1Char('\'')) {
            // A prefix letter belongs to the literal: X'0A1B' (bytes), E'...' and N'...'.
            if (!out.isEmpty() && QStringLiteral("XxEeNn").contains(out.back())
                && (out.size() == 1 || !isWordChar(out.at(out.size() - 2))))
                out.chop(1);
            // Scans to the closing quote, stepping over doubled quotes; an unterminated literal
            // runs to the end of the text, which then becomes one "?".
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && sql.at(j + 1) == QLatin1Char('\''))
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            out += QLatin1Char('?');
            // Skips past the closing quote; after an unterminated literal j equals n, and i = n +
            // 1 ends the loop.
            i = j + 1;
        } else if (c == QLatin1Char('"')) {
            // A quoted name is kept as written.
            const qsizetype close = sql.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed double quote copies the rest of the text unchanged.
            const qsizetype end = close < 0 ? n : close + 1;
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
            // A number: digits, a decimal point and an exponent.
            qsizetype j = i;
            // Digits and dots are taken together, so "1.2.3" becomes a single "?".
            while (j < n && (sql.at(j).isDigit() || sql.at(j) == QLatin1Char('.')))
                ++j;
            // An exponent is taken only when digits follow the e and optional sign; in "2e" or
            // "2ex" the letters stay and are then read as a word, giving "?ex" for the latter.
            if (j + 1 < n && (sql.at(j) == QLatin1Char('e') || sql.at(j) == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (sql.at(k) == QLatin1Char('+') || sql.at(k) == QLatin1Char('-'))
                    ++k;
                if (k < n && sql.at(k).isDigit()) {
                    j = k;
                    while (j < n && sql.at(j).isDigit())
                        ++j;
                }
            }
            out += QLatin1Char('?');
            i = j;
        } else if (isWordChar(c)) {
            // Names, key words and parameters (":Name1", "$1") with their digits.
            qsizetype j = i + 1;
            // Because digits are word characters, a number joined to a name, as in "Notes1" or
            // ":Name1", stays in the name rather than becoming "?".
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The mutex guards the line list and both flags shared with FlushSQLLog. The old log file is read
// once, on the first call, so new entries go in front of what earlier runs wrote.
void TdmDB::LogSQL(const QString &sql)
{
    QMutexLocker lock(&m_logLock);
    if (!m_logLoaded) {
        QFile f(sqlLogFile());
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QString text = QString::fromUtf8(f.readAll());
            QStringList lines = text.split(QLatin1Char('\n'));
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            m_logLines.assign(lines.cbegin(), lines.cend());
        }
        m_logLoaded = true;
    }
    // Each entry is a dashed line, the timestamp, another dashed line, the masked statement and a
    // blank line.
    const QString dashes(41, QLatin1Char('-'));
    QStringList entry;
    entry << dashes << QDateTime::currentDateTime().toString(QStringLiteral("dd MMM yyyy HH:mm:ss")) << dashes;
    QString body = WithoutLiterals(sql);
    // A line break after each semicolon puts every statement of a script on its own line; carriage
    // returns are removed so lines split cleanly.
    body.replace(QLatin1Char(';'), QStringLiteral(";\n"));
    body.remove(QLatin1Char('\r'));
    entry << body.split(QLatin1Char('\n'));
    entry << QString();
    // Pushing the entry's lines in reverse onto the front keeps the newest entry first with its
    // lines in order.
    for (auto it = entry.crbegin(); it != entry.crend(); ++it)
        m_logLines.push_front(*it);
    while (m_logLines.size() > size_t(kLogLines))
        m_logLines.pop_back();

    // Written at the next idle moment, so a burst of statements costs one write.
    if (!m_logFlushQueued) {
        // The flag stops further flushes from being queued until the queued one runs.
        m_logFlushQueued = true;
        QTimer::singleShot(0, this, [this] { FlushSQLLog(); });
    }
}

// Rewrites the whole file from the kept lines; before the first LogSQL it does nothing, so a run
// without statements leaves an older file untouched.
void TdmDB::FlushSQLLog()
{
    QMutexLocker lock(&m_logLock);
    m_logFlushQueued = false;
    if (!m_logLoaded)
        return;
    PrivateFiles::MakeFolder(paths().logsDir);
    QFile f(sqlLogFile());
    // A file created here is readable and writable by its owner only.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return; // a log that cannot be written never stops the work
    QByteArray text;
    for (const QString &line : m_logLines) {
        text += line.toUtf8();
        text += '\n';
    }
    // The trailing newline is chopped and one written back, so the file ends with exactly one
    // newline.
    text.chop(1);
    f.write(text);
    f.write("\n");
}

// ---------------------------------------------------------------- cache

void TdmDB::TableChanged(const QString &text)
{
    // Each name is kept once and the pass is queued at most once, so many changes in one
    // event-loop turn cost one refresh.
    if (!m_changedTables.contains(text))
        m_changedTables << text;
    if (!m_changesQueued) {
        m_changesQueued = true;
        QTimer::singleShot(0, this, [this] { PassChangesToCache(); });
    }
}

void TdmDB::PassChangesToCache()
{
    // The flag is reset and the list taken before marking, so a change reported during the refresh
    // queues a new pass instead of being lost.
    m_changesQueued = false;
    const QStringList changed = std::exchange(m_changedTables, {});
    for (const QString &name : changed)
        m_cache->MarkDirty(name);
    // Re-read at once, so every open drop-down shows the change now rather than at its next use.
    m_cache->RefreshAll(false);
}

// An entry younger than m_freshMs is never stale, nor is any entry over an internet connection,
// where the counter query is skipped. Otherwise each table named in the SQL is compared; a missing
// counter counts as 0, so a table that gained a counter since loading is stale.
bool TdmDB::IsStale(const QString &sql, qint64 ageMs, const QHash<QString, qint64> &countersAtLoad)
{
    if (ageMs < m_freshMs || m_overInternet)
        return false;
    const QHash<QString, qint64> now = TableCounters();
    for (const QString &table : TablesOfSQL(sql)) {
        const QString key = table.toLower();
        if (now.value(key, 0) != countersAtLoad.value(key, 0))
            return true;
    }
    return false;
}

// A work scope is opened only when a caption is given; the cache returns a copy for the SQL and
// filter.
std::unique_ptr<TMemTable> TdmDB::CachedMemTable(const QString &sql, const QString &caption, const QString &filter)
{
    TWorkScope work(caption.isEmpty() ? nullptr : m_work, caption);
    return m_cache->GetCopy(sql, filter);
}

// Fills the caller's table from the cache instead of returning a new one.
void TdmDB::CachedMemTableInto(const QString &sql, TMemTable &target, const QString &caption, const QString &filter,
                               bool copyStructure)
{
    TWorkScope work(caption.isEmpty() ? nullptr : m_work, caption);
    m_cache->LoadInto(sql, filter, copyStructure, target);
}

// The pointer goes back to the cache through ReleaseCached, which takes it by reference.
TCachedCopy *TdmDB::CachedCopy(const QString &sql, const QString &caption, const QString &filter)
{
    TWorkScope work(caption.isEmpty() ? nullptr : m_work, caption);
    return m_cache->GetRegisteredCopy(sql, filter);
}

void TdmDB::ReleaseCached(TCachedCopy *&copy)
{
    m_cache->Release(copy);
}

// Ties a control to the cached list for the SQL and filter, under a work scope when a caption is
// given.
void TdmDB::HookLookup(QObject *control, const QString &sql, const QString &caption, const QString &filter)
{
    TWorkScope work(caption.isEmpty() ? nullptr : m_work, caption);
    m_cache->Hook(control, sql, filter);
}

void TdmDB::Unhook(QObject *control)
{
    m_cache->Unhook(control);
}

// Unhooks the container and every descendant findChildren returns; a null container does nothing.
void TdmDB::UnhookAll(QObject *container)
{
    if (!container)
        return;
    m_cache->Unhook(container);
    for (QObject *child : container->findChildren<QObject *>())
        m_cache->Unhook(child);
}

TComponentHook *TdmDB::FindHook(QObject *control) const
{
    return m_cache->FindHook(control);
}

// Throws rather than returning a default when the control has no hook; SetHookID does the same.
qint64 TdmDB::GetHookID(QObject *control) const
{
    if (TComponentHook *hook = m_cache->FindHook(control))
        return hook->GetID();
    throw EAmbrovexError(QStringLiteral("TdmDB"), QStringLiteral("GetHookID"),
                         QStringLiteral("cannot find hook for : ") + (control ? control->objectName() : QString()));
}

void TdmDB::SetHookID(QObject *control, qint64 id)
{
    TComponentHook *hook = m_cache->FindHook(control);
    if (!hook)
        throw EAmbrovexError(QStringLiteral("TdmDB"), QStringLiteral("SetHookID"),
                             QStringLiteral("cannot find hook for : ") + (control ? control->objectName() : QString()));
    hook->SetID(id);
}

void TdmDB::ClearCache()
{
    m_cache->Clear();
}

// Scans the cached master table for the SQL row by row and returns the first row whose ID column
// equals id. "<Unknown>" comes back when there is no ID column, the field index is out of range or
// no row matches.
QString TdmDB::LookupText(const QString &sql, int fieldIndex, qint64 id)
{
    const TMemTable &t = m_cache->GetMaster(sql);
    const int idCol = t.fieldIndex(QStringLiteral("ID"));
    if (idCol < 0 || fieldIndex < 0 || fieldIndex >= t.columnCount())
        return QStringLiteral("<Unknown>");
    for (int r = 0; r < t.rowCount(); ++r)
        if (t.value(r, idCol).toLongLong() == id)
            return t.value(r, fieldIndex).toString();
    return QStringLiteral("<Unknown>");
}

// ---------------------------------------------------------------- captions

QString TdmDB::FieldCaption(const QString &name) const
{
    // ID alone is returned as it is, since the removals below would leave nothing of it.
    if (name == QLatin1String("ID"))
        return name;
    static const QStringList notes = {QStringLiteral("Notes1"), QStringLiteral("Notes2"), QStringLiteral("Notes3"),
                                      QStringLiteral("Notes4")};
    // Notes1 to Notes4 take their captions from m_noteCaptions, which the constructor fills with
    // four defaults.
    const int note = notes.indexOf(name);
    if (note >= 0)
        return m_noteCaptions.value(note);

    static const QList<QPair<QString, QString>> replacements = {
        {QStringLiteral("ContCat"), QStringLiteral("Contact Category")},
        {QStringLiteral("PatCat"), QStringLiteral("Patient Category")},
        {QStringLiteral("PatStatus"), QStringLiteral("Patient Status")},
        {QStringLiteral("StaffCat"), QStringLiteral("Staff Category")},
        {QStringLiteral("ReferredCat"), QStringLiteral("Referred By")},
        {QStringLiteral("Insurance_Per"), QStringLiteral("Insurance Company")},
        {QStringLiteral("InvRecip"), QStringLiteral("Invoice Recipient")},
        {QStringLiteral("GP_Per"), QStringLiteral("General Practitioner")},
        {QStringLiteral("RefBy_Per"), QStringLiteral("Ref By Person")},
        {QStringLiteral("Resp_Per"), QStringLiteral("Responsible Party")},
        {QStringLiteral("CreatedDT"), QStringLiteral("Created On")},
        {QStringLiteral("CR_Staff"), QStringLiteral("Created By")},
        {QStringLiteral("UpdatedDT"), QStringLiteral("Updated On")},
        {QStringLiteral("UP_Staff"), QStringLiteral("Updated By")},
    };
    // Each replacement applies once, at its first occurrence, in list order; "CR_Staff_ID" becomes
    // "Created By_ID".
    QString s = name;
    for (const auto &r : replacements) {
        const int i = s.indexOf(r.first);
        if (i >= 0)
            s.replace(i, r.first.size(), r.second);
    }
    // Then "Per_ID", "_ID" and "ID" are removed wherever they occur, so "Created By_ID" ends as
    // "Created By" and "PatCat_ID" as "Patient Category"; a bare "Per_ID" becomes "Name" first.
    if (s == QLatin1String("Per_ID"))
        s = QStringLiteral("Name");
    s.remove(QStringLiteral("Per_ID"));
    s.remove(QStringLiteral("_ID"));
    s.remove(QStringLiteral("ID"));
    s.replace(QLatin1Char('_'), QLatin1Char(' '));

    auto isBreak = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.')
               || c.isDigit() || c == QLatin1Char(':') || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    // A space goes before an upper-case letter that follows a non-space and is followed by a
    // non-break character: "HomePhone" becomes "Home Phone", while "DOB" stays; the first and last
    // characters are never checked.
    for (int i = 1; i + 1 < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z') && s.at(i - 1) != QLatin1Char(' ')
            && !isBreak(s.at(i + 1))) {
            s.insert(i, QLatin1Char(' '));
            ++i;
        }
    }
    return s.trimmed();
}

// BLOB fields throw; every kind other than LargeInt is shown through the QVariant's text.
QString TdmDB::GetDisplayValue(const TMemTable &table, int row, int column)
{
    const FieldDef &field = table.columns().at(column);
    if (field.kind == FieldKind::Blob)
        throw EAmbrovexError(QStringLiteral("TdmDB"), QStringLiteral("GetDisplayValue"),
                             QStringLiteral("Cannot handle BLOB field - use \"AppendFieldToRichEdit\" instead"));
    const QVariant v = table.value(row, column);
    if (field.kind != FieldKind::LargeInt)
        return v.toString();

    struct Ref {
        const char *pattern;
        const char *sql;
    };
    static const Ref refs[] = {
        {"Clinic.ID", "SELECT * FROM Clinic ORDER BY Name NOCASE"},
        {"AppType.ID", "SELECT * FROM AppType ORDER BY Name NOCASE"},
        {"AppStatus.ID", "SELECT * FROM AppStatus ORDER BY Name NOCASE"},
        {"CaseType.ID", "SELECT * FROM CaseType ORDER BY Name NOCASE"},
        {"ContCat.ID", "SELECT * FROM ContCat ORDER BY Name NOCASE"},
        {"FlagType.ID", "SELECT * FROM FlagType ORDER BY Name NOCASE"},
        {"ItemCat.ID", "SELECT * FROM ItemCat ORDER BY Name NOCASE"},
        {"MaritalStatus.ID", "SELECT * FROM MaritalStatus ORDER BY Name NOCASE"},
        {"Occupation.ID", "SELECT * FROM Occupation ORDER BY Name NOCASE"},
        {"Outcome.ID", "SELECT * FROM Outcome ORDER BY Name NOCASE"},
        {"PatCat.ID", "SELECT * FROM PatCat ORDER BY Name NOCASE"},
        {"PatStatus.ID", "SELECT * FROM PatStatus ORDER BY Name NOCASE"},
        {"PayMethod.ID", "SELECT * FROM PayMethod ORDER BY Name NOCASE"},
        {"Practitioner.ID", "SELECT ID, KnownAs FROM Staff ORDER BY KnownAs NOCASE"},
        {"ReferredCat.ID", "SELECT * FROM ReferredCat ORDER BY Name NOCASE"},
        {"Room.ID", "SELECT * FROM Room ORDER BY Name NOCASE"},
        {"Staff.ID", "SELECT ID, KnownAs FROM Staff ORDER BY KnownAs NOCASE"},
        {"StaffCat.ID", "SELECT * FROM StaffCat ORDER BY Name NOCASE"},
        {"Case_ID", "IGNORE"},
        {"Cas_ID", "IGNORE"},
        {"App_ID", "IGNORE"},
        {"Sess_ID", "IGNORE"},
        {"Session_ID", "IGNORE"},
    };
    const QString name = field.name;
    // The first pattern found in the field name, dotted or underscored, decides: "CR_Staff_ID"
    // contains "Staff_ID" and shows the staff member's KnownAs, while "IGNORE" patterns give empty
    // text. Matching is case-sensitive.
    for (const Ref &ref : refs) {
        QString pattern = QString::fromLatin1(ref.pattern);
        QString underscored = pattern;
        underscored.replace(QLatin1Char('.'), QLatin1Char('_'));
        if (!name.contains(pattern) && !name.contains(underscored))
            continue;
        if (qstrcmp(ref.sql, "IGNORE") == 0)
            return {};
        // The text is the second column of the pattern's list, found by ID.
        return LookupText(QString::fromLatin1(ref.sql), 1, v.toLongLong());
    }
    // Only person references are looked up as names; other references (invoices,
    // items, reports...) show their number rather than a wrong "<Unknown>".
    if (!name.endsWith(QLatin1String("Per_ID")))
        return v.toString();
    // Person names come from the m_personName callback; without it the number is shown.
    return m_personName ? m_personName(*this, v.toLongLong()) : v.toString();
}

// Throws EFriendlyException when no row has the ID; column 0 is selected but not read.
RecordStamp TdmDB::GetRecordStamp(const QString &table, qint64 id)
{
    auto r = OpenQuery(QStringLiteral("SELECT ID, UpdatedDT, UP_Staff_ID FROM ") + table + QStringLiteral(" WHERE (ID=")
                       + QString::number(id) + QLatin1Char(')'));
    if (!r->next())
        throw EFriendlyException(QStringLiteral("The requested record could not be found (") + table
                                 + QLatin1Char(':') + QString::number(id)
                                 + QStringLiteral(").\rIt may have been deleted by another user or process.|Record "
                                                  "Not Found"));
    RecordStamp s;
    s.updated = r->value(1).toDateTime();
    s.staffID = r->value(2).toLongLong();
    return s;
}

// Builds the SET fragment for an update, with the current time and stampStaffID.
QString TdmDB::UpdateStamp() const
{
    return QStringLiteral("UpdatedDT=") + sqlDateTimeLiteral(QDateTime::currentDateTime())
           + QStringLiteral(",UP_Staff_ID=") + QString::number(stampStaffID());
}

// Empty when the Setting table has no DBNAME row.
QString TdmDB::DatabaseName()
{
    auto r = OpenQuery(QStringLiteral("SELECT Value FROM Setting WHERE Name='DBNAME'"));
    return r->next() ? r->value(0).toString() : QString();
}

// Same SQL text as the Clinic entry in GetDisplayValue; the name is the second column of the
// cached list.
QString TdmDB::ClinicName(qint64 id)
{
    return LookupText(QStringLiteral("SELECT * FROM Clinic ORDER BY Name NOCASE"), 1, id);
}

QString TdmDB::StaffName(qint64 id)
{
    // Named columns: a cached "Staff.*" would hold every password hash for the whole session.
    return LookupText(QStringLiteral("SELECT ID, KnownAs FROM Staff ORDER BY KnownAs NOCASE"), 1, id);
}

// Works on a folder other than the current connection: throws while any database is connected,
// returns quietly when the folder holds no database file, and otherwise ends disconnected.
void TdmDB::SetBackupDate(const QString &folder, const QDate &date)
{
    if (Connected())
        throw EAmbrovexError(QStringLiteral("TdmDB"), QStringLiteral("SetBackupDate"),
                             QStringLiteral("Session should not be active"));
    if (!QFileInfo(databaseFile(folder)).isFile())
        return;
    // Opened without the table check, as an unchecked ConnectLocal does.
    ConnectLocal(folder, false);
    try {
        const QString now = sqlDateTimeLiteral(QDateTime::currentDateTime());
        const QString staff = QString::number(stampStaffID());
        const QString value = QLatin1Char('\'') + date.toString(QStringLiteral("dd-MM-yyyy")) + QLatin1Char('\'');
        BeginTrans();
        // Update first; when no row was updated, a LAST_BACKUP row is inserted with a new ID, the
        // date stored as text in dd-MM-yyyy form.
        ExecSQL(QStringLiteral("UPDATE Setting SET Value=") + value + QLatin1Char(',') + UpdateStamp()
                + QStringLiteral(" WHERE Name='LAST_BACKUP' AND Staff_ID=0 AND Clinic_ID=0"));
        if (LastRowsAffected() == 0)
            ExecSQL(QStringLiteral("INSERT INTO Setting (ID,Name,Value,Staff_ID,Clinic_ID,CreatedDT,CR_Staff_ID,"
                                   "UpdatedDT,UP_Staff_ID) VALUES (")
                    + QString::number(NewID()) + QStringLiteral(",'LAST_BACKUP',") + value + QStringLiteral(",0,0,")
                    + now + QLatin1Char(',') + staff + QLatin1Char(',') + now + QLatin1Char(',') + staff
                    + QLatin1Char(')'));
        CommitTrans();
    } catch (...) {
        // On any failure the transaction is rolled back and the connection closed before
        // rethrowing, so no session stays open on that folder.
        RollbackTrans();
        Disconnect();
        throw;
    }
    Disconnect();
}
