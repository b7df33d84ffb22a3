#include "data/pgengine.h"

#include "data/cellreuse.h"
#include "data/currency.h"
#include "data/isodatetime.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <thread>

#include <libpq-fe.h>
#include <poll.h>

namespace {

// Type OIDs of the built-in types we read.
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
    kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184,
    kNumeric = 1700,
};

FieldKind kindOfOid(Oid type, int typmod)
{
    switch (type) {
    case kBool: return FieldKind::Boolean;
    case kBytea: return FieldKind::Blob;
    case kInt8: return FieldKind::LargeInt;
    case kInt2:
    case kInt4: return FieldKind::Integer;
    case kFloat4:
    case kFloat8: return FieldKind::Float;
    case kNumeric: {
        // NUMERIC(19,4) is our money; any other numeric is read as a number.
        const int scale = typmod >= 4 ? ((typmod - 4) & 0xffff) : -1;
        return scale == 4 || typmod < 0 ? FieldKind::Money : FieldKind::Float;
    }
    case kDate: return FieldKind::Date;
    case kTime: return FieldKind::Time;
    case kTimestamp:
    case kTimestampTz: return FieldKind::DateTime;
    case kText: return FieldKind::Memo;
    case kBpchar:
    case kVarchar: return FieldKind::String;
    default: return FieldKind::Unknown;
    }
}

DbErrorKind kindOfState(const QByteArray &state)
{
    if (state == "23505")
        return DbErrorKind::UniqueValue;
    if (state == "23502")
        return DbErrorKind::RequiredField;
    if (state == "55P03" || state == "40P01" || state == "40001")
        return DbErrorKind::RecordLocked;
    if (state == "42P01" || state == "3D000")
        return DbErrorKind::TableInaccessible;
    if (state == "42501" || state == "28000" || state == "28P01")
        return DbErrorKind::AccessDenied;
    if (state == "57014")
        return DbErrorKind::Cancelled;
    if (state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return DbErrorKind::ConnectionLost;
    return DbErrorKind::Other;
}

QByteArray paramText(const QVariant &v, bool &binary)
{
    binary = false;
    if (v.metaType() == QMetaType::fromType<QByteArray>()) {
        binary = true;
        return v.toByteArray();
    }
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toString().toUtf8();
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? "true" : "false";
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
    case QMetaType::QDateTime: return IsoText::format(v.toDateTime()).toUtf8();
    default: return v.toString().toUtf8();
    }
}

QByteArray decodeBytea(const char *text, int length)
{
    // Hex format: "\x" followed by two hex digits per byte.
    if (length >= 2 && text[0] == '\\' && text[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(text + 2, length - 2));
    size_t n = 0;
    unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &n);
    QByteArray out(reinterpret_cast<const char *>(raw), qsizetype(n));
    PQfreemem(raw);
    return out;
}

class PgResult : public DecodingResult<PgResult> {
public:
    // Columns are named on first use, with the statement's own spellings first and then
    // the schema's: a record load reads its values by position and never asks, and
    // reading the spellings out of a long statement costs more than the load itself.
    PgResult(PGresult *res, const QString &sql, const QHash<QString, QString> &known)
        : m_res(res), m_sql(sql), m_known(known)
    {
        const int n = PQnfields(res);
        m_columns.resize(n);
        for (int i = 0; i < n; ++i)
            m_columns[i].kind = kindOfOid(PQftype(res, i), PQfmod(res, i));
        m_rows = PQntuples(res);
    }
    ~PgResult() override { PQclear(m_res); }

    int columnCount() const override { return int(m_columns.size()); }
    FieldDef column(int index) const override
    {
        if (!m_named) {
            const QHash<QString, QString> spellings = PgEngine::identifierSpellings(m_sql);
            for (int i = 0; i < m_columns.size(); ++i) {
                const QString name = QString::fromUtf8(PQfname(m_res, i));
                const QString lower = name.toLower();
                const auto own = spellings.constFind(lower);
                m_columns[i].name = own != spellings.cend() ? *own : m_known.value(lower, name);
            }
            m_named = true;
        }
        return m_columns.at(index);
    }
    bool next() override { return ++m_row < m_rows; }
    int rowCountHint() const override { return m_rows; }

private:
    friend class DecodingResult<PgResult>;

    // Hands the cell's value to make(value); make() for SQL NULL. Texts come as Utf8Cell,
    // valid while the result lives. Rows read in a row share repeated stamps through reuse.
    template <typename Make> void decode(int i, CellReuse *reuse, Make &&make) const
    {
        // libpq hands NULL back as an empty text, so only an empty text needs asking.
        const char *text = PQgetvalue(m_res, m_row, i);
        if (!text[0] && PQgetisnull(m_res, m_row, i))
            return make();
        const int len = PQgetlength(m_res, m_row, i);
        switch (m_columns[i].kind) {
        case FieldKind::Boolean: return make(text[0] == 't');
        case FieldKind::Integer:
        case FieldKind::LargeInt: {
            qint64 v = 0;
            std::from_chars(text, text + len, v);
            return make(v);
        }
        case FieldKind::Float: {
            double v = 0;
            std::from_chars(text, text + len, v);
            return make(v);
        }
        case FieldKind::Money: return make(Currency::parse(QString::fromLatin1(text, len)));
        case FieldKind::Date: return make(IsoText::date(text, len));
        case FieldKind::Time: return make(IsoText::time(text, len));
        case FieldKind::DateTime: return make(reuse ? reuse->dateTime(text, len) : IsoText::dateTime(text, len));
        case FieldKind::Blob: return make(decodeBytea(text, len));
        default: return make(Utf8Cell{text, len});
        }
    }

    PGresult *m_res;
    QString m_sql;
    QHash<QString, QString> m_known;
    mutable QVector<FieldDef> m_columns;
    mutable bool m_named = false;
    int m_rows = 0;
    int m_row = -1;
};

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// A server that stops a statement itself answers within this much of the statement
// timeout; only a server silent for longer is given up.
constexpr int kSilenceGraceMs = 2000;

// Every connection is bounded: a connect that gives up, TCP keepalives that notice a
// server whose machine or network has gone while we wait, and (set from the response
// timeout) a limit on data the server's machine leaves unacknowledged.
const char *const kConnectionDefaults[][2] = {
    {"connect_timeout", "10"},    {"keepalives", "1"},       {"keepalives_idle", "15"},
    {"keepalives_interval", "5"}, {"keepalives_count", "3"}, {"application_name", "Ambrovex"},
};

} // namespace

PgEngine::PgEngine() = default;

PgEngine::~PgEngine()
{
    close();
}

void PgEngine::open(const PgConnectParams &p)
{
    QVector<QPair<QByteArray, QByteArray>> settings;
    auto add = [&](const char *k, const QString &v) {
        if (!v.isEmpty())
            settings.append({QByteArray(k), v.toUtf8()});
    };
    add("host", p.host);
    add("port", QString::number(p.port));
    add("dbname", p.database);
    add("user", p.user);
    add("password", p.password);
    add("sslmode", p.sslmode);
    add("connect_timeout", QString::number(std::max(1, p.connectTimeoutSeconds)));
    m_responseTimeout = std::max(0, p.responseTimeoutSeconds);
    connectWith(std::move(settings));
}

void PgEngine::openConnInfo(const QString &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        const QString msg = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("Invalid connection string");
        PQfreemem(error);
        throw EDatabaseError(DbErrorKind::CannotConnect, msg, QStringLiteral("08001"));
    }
    QVector<QPair<QByteArray, QByteArray>> settings;
    for (const PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val && *o->val)
            settings.append({QByteArray(o->keyword), QByteArray(o->val)});
    PQconninfoFree(options);
    connectWith(std::move(settings));
}

void PgEngine::connectWith(QVector<QPair<QByteArray, QByteArray>> settings)
{
    auto has = [&settings](const char *key) {
        for (const auto &s : settings)
            if (s.first == key)
                return true;
        return false;
    };
    for (const auto &d : kConnectionDefaults)
        if (!has(d[0]))
            settings.append({QByteArray(d[0]), QByteArray(d[1])});
    if (m_responseTimeout > 0 && !has("tcp_user_timeout"))
        settings.append({QByteArrayLiteral("tcp_user_timeout"),
                         QByteArray::number(m_responseTimeout * 1000 + kSilenceGraceMs)});
    QVector<const char *> keys, values;
    for (const auto &s : settings) {
        keys << s.first.constData();
        values << s.second.constData();
    }
    keys << nullptr;
    values << nullptr;
    close();
    PGconn *conn = PQconnectdbParams(keys.constData(), values.constData(), 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString msg = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw EDatabaseError(DbErrorKind::CannotConnect, msg, QStringLiteral("08001"));
    }
    // Statements are sent and awaited without blocking, so that a silent server can be
    // given up (see waitForResult).
    PQsetnonblocking(conn, 1);
    m_conn = conn;
    afterConnect();
}

void PgEngine::setResponseTimeout(int seconds)
{
    m_responseTimeout = std::max(0, seconds);
    if (m_conn)
        execScript(QStringLiteral("SET statement_timeout TO ") + QString::number(m_responseTimeout * 1000));
}

void PgEngine::afterConnect()
{
    PQsetClientEncoding(m_conn, "UTF8");
    // Quiet notices ("table does not exist, skipping" and the like) stay out of stderr.
    PQsetNoticeProcessor(m_conn, [](void *, const char *) {}, nullptr);
    execScript(QStringLiteral("SET DateStyle TO ISO, YMD; SET standard_conforming_strings TO on; "
                              "SET bytea_output TO hex; SET statement_timeout TO ")
               + QString::number(m_responseTimeout * 1000));
    // The shared case-insensitive collation; a database made by us already has it.
    try {
        execScript(QStringLiteral(
            "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'ambrovex_ci' "
            "AND pg_collation_is_visible(oid)) THEN "
            "CREATE COLLATION IF NOT EXISTS ambrovex_ci (provider = icu, locale = 'und-u-ks-level2', "
            "deterministic = false); END IF; END $$"));
    } catch (const EDatabaseError &) {
        // A read-only account cannot create it; ordering then fails loudly where it is used.
    }
}

void PgEngine::addKnownSpellings(const QStringList &identifiers)
{
    for (const QString &id : identifiers)
        if (id != id.toLower())
            m_knownSpellings.insert(id.toLower(), id);
}

void PgEngine::close()
{
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    m_uniqueIndexes.clear();
    m_prepared.clear();
    m_seenOnce.clear();
    m_statementsMade = 0;
}

QByteArray PgEngine::preparedStatement(const QByteArray &sql, int parameterCount)
{
    constexpr int kMostPrepared = 256;
    constexpr int kMostRemembered = 1024;
    if (const auto it = m_prepared.constFind(sql); it != m_prepared.cend())
        return *it;
    // A "*" may stand for columns that a change to the table adds or removes, which a
    // prepared statement's fixed result cannot follow inside a transaction.
    if (m_prepared.size() >= kMostPrepared || sql.contains('*'))
        return {};
    if (!m_seenOnce.contains(sql)) {
        if (m_seenOnce.size() >= kMostRemembered)
            m_seenOnce.clear();
        m_seenOnce.insert(sql);
        return {};
    }
    const QByteArray name = "ambrovex_" + QByteArray::number(++m_statementsMade);
    // A statement that cannot be prepared is reported as it would be when run.
    m_cancelRequested = false;
    if (!PQsendPrepare(m_conn, name.constData(), sql.constData(), parameterCount, nullptr))
        loseConnection(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    PQclear(collect());
    m_seenOnce.remove(sql);
    m_prepared.insert(sql, name);
    return name;
}

QString PgEngine::numberParameters(const QString &sql, QStringList &names)
{
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = sql.indexOf(c, i + 1);
            const int stop = end < 0 ? n : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))
            && (i == 0 || sql.at(i - 1) != QLatin1Char(':'))) {
            int j = i + 1;
            while (j < n && isIdentChar(sql.at(j)))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int idx = -1;
            for (int k = 0; k < names.size(); ++k)
                if (names[k].compare(name, Qt::CaseInsensitive) == 0)
                    idx = k;
            if (idx < 0) {
                names << name;
                idx = int(names.size()) - 1;
            }
            out += QLatin1Char('$') + QString::number(idx + 1);
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

QHash<QString, QString> PgEngine::identifierSpellings(const QString &sql)
{
    QHash<QString, QString> map;
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            const int end = sql.indexOf(c, i + 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && isIdentChar(sql.at(j)))
                ++j;
            const QString word = sql.mid(i, j - i);
            const QString key = word.toLower();
            // The first spelling wins; a word in all lower case adds nothing.
            if (word != key && !map.contains(key))
                map.insert(key, word);
            i = j;
            continue;
        }
        ++i;
    }
    return map;
}

PGresult *PgEngine::run(const QByteArray &sql, const QVector<BoundParam> *params, const QStringList &names,
                        const QByteArray &statement)
{
    if (!m_conn)
        throw EDatabaseError(DbErrorKind::ConnectionLost, QStringLiteral("The database is not open"));
    m_cancelRequested = false;
    int sent = 0;
    if (params) {
        QVector<QByteArray> storage(names.size());
        QVector<const char *> values(names.size(), nullptr);
        QVector<int> lengths(names.size(), 0), formats(names.size(), 0);
        for (int k = 0; k < names.size(); ++k) {
            for (const BoundParam &p : *params) {
                QString pn = p.name;
                if (pn.startsWith(QLatin1Char(':')))
                    pn.remove(0, 1);
                if (pn.compare(names[k], Qt::CaseInsensitive) != 0)
                    continue;
                if (!p.value.isNull()) {
                    bool binary = false;
                    storage[k] = paramText(p.value, binary);
                    values[k] = storage[k].constData();
                    lengths[k] = int(storage[k].size());
                    formats[k] = binary ? 1 : 0;
                }
                break;
            }
        }
        sent = statement.isEmpty()
                   ? PQsendQueryParams(m_conn, sql.constData(), int(names.size()), nullptr, values.constData(),
                                       lengths.constData(), formats.constData(), 0)
                   : PQsendQueryPrepared(m_conn, statement.constData(), int(names.size()), values.constData(),
                                         lengths.constData(), formats.constData(), 0);
    } else {
        sent = PQsendQuery(m_conn, sql.constData());
    }
    if (!sent) {
        const QString msg = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        if (PQstatus(m_conn) != CONNECTION_OK)
            loseConnection(msg);
        throw EDatabaseError(DbErrorKind::Other, msg);
    }
    return collect();
}

PGresult *PgEngine::collect()
{
    PGresult *last = nullptr;
    PGresult *failed = nullptr;
    for (;;) {
        try {
            waitForResult();
        } catch (...) {
            PQclear(last);
            PQclear(failed);
            throw;
        }
        PGresult *r = PQgetResult(m_conn);
        if (!r)
            break;
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_FATAL_ERROR || st == PGRES_NONFATAL_ERROR || st == PGRES_BAD_RESPONSE) {
            if (!failed)
                failed = r;
            else
                PQclear(r);
            continue;
        }
        if (last)
            PQclear(last);
        last = r;
    }
    if (failed) {
        if (last)
            PQclear(last);
        raiseFrom(failed);
    }
    if (!last) {
        const QString msg = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        if (PQstatus(m_conn) != CONNECTION_OK)
            loseConnection(msg);
        throw EDatabaseError(DbErrorKind::Other, msg.isEmpty() ? QStringLiteral("No result") : msg);
    }
    return last;
}

void PgEngine::waitForResult()
{
    // Wait in short slices so a Cancel from the user reaches the server. Input is only
    // read when the socket has some: reading eagerly makes libpq re-parse its buffer
    // over and over on large results. Anything the server sends (or takes) restarts
    // the wait; silence beyond the deadline means the server has stopped answering.
    const qint64 limitMs = m_responseTimeout > 0 ? qint64(m_responseTimeout) * 1000 + kSilenceGraceMs : -1;
    QElapsedTimer silent;
    silent.start();
    for (;;) {
        const int flushed = PQflush(m_conn); // 0: all sent, 1: more to send, -1: failed
        if (flushed < 0)
            loseConnection(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        if (flushed == 0 && !PQisBusy(m_conn))
            return;
        int slice = m_interrupt ? 50 : -1;
        if (limitMs >= 0) {
            const qint64 left = limitMs - silent.elapsed();
            if (left <= 0)
                loseConnection(QStringLiteral("The database server has not answered for %1 seconds")
                                   .arg((limitMs + 999) / 1000));
            slice = slice < 0 ? int(left) : int(std::min<qint64>(slice, left));
        }
        pollfd pfd{PQsocket(m_conn), short(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
        const int ready = ::poll(&pfd, 1, slice);
        if (ready < 0 && errno != EINTR)
            loseConnection(QString::fromLocal8Bit(strerror(errno)));
        if (ready > 0) {
            silent.restart();
            if ((pfd.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(m_conn))
                return; // the failure comes back from PQgetResult
        }
        if (!m_cancelRequested && m_interrupt && m_interrupt())
            requestCancel();
    }
}

void PgEngine::requestCancel()
{
    m_cancelRequested = true;
    // The request goes over a connection of its own and waits for the server to close
    // it; a server that has stopped answering would hold us there, so it is sent aside.
    if (PGcancel *cancel = PQgetCancel(m_conn)) {
        std::thread([cancel] {
            char err[256];
            PQcancel(cancel, err, sizeof err);
            PQfreeCancel(cancel);
        }).detach();
    }
}

void PgEngine::loseConnection(const QString &message)
{
    // Dropped without waiting for the server: in non-blocking mode the goodbye is
    // sent only if the socket takes it at once.
    close();
    throw EDatabaseError(DbErrorKind::ConnectionLost, message, QStringLiteral("08006"));
}

QStringList PgEngine::uniqueIndexColumns(const QString &indexName)
{
    const QString key = indexName.toLower();
    if (m_uniqueIndexes.contains(key))
        return m_uniqueIndexes.value(key);
    // Inside a failed transaction the catalogue cannot be read; the caller then has no column.
    if (!m_conn || PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        return {};
    const QByteArray sql =
        "SELECT i.relname, a.attname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
        "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = ANY(x.indkey) "
        "JOIN pg_namespace n ON n.oid = i.relnamespace "
        "WHERE x.indisunique AND n.nspname = current_schema() ORDER BY i.relname, a.attnum";
    PGresult *r = nullptr;
    try {
        r = run(sql, nullptr, {});
    } catch (const EDatabaseError &) {
        return {}; // the original error is the one to report
    }
    for (int row = 0; row < PQntuples(r); ++row)
        m_uniqueIndexes[QString::fromUtf8(PQgetvalue(r, row, 0)).toLower()] << QString::fromUtf8(PQgetvalue(r, row, 1));
    PQclear(r);
    return m_uniqueIndexes.value(key);
}

void PgEngine::raiseFrom(PGresult *res)
{
    auto field = [res](int code) {
        const char *v = PQresultErrorField(res, code);
        return v ? QString::fromUtf8(v) : QString();
    };
    const QString state = field(PG_DIAG_SQLSTATE);
    QString message = field(PG_DIAG_MESSAGE_PRIMARY);
    if (message.isEmpty())
        message = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
    const QString table = field(PG_DIAG_TABLE_NAME);
    QString column = field(PG_DIAG_COLUMN_NAME);
    const QString constraint = field(PG_DIAG_CONSTRAINT_NAME);
    PQclear(res);
    DbErrorKind kind = kindOfState(state.toLatin1());
    // The server stopped a statement that ran past the timeout: a failure to show,
    // unlike a Cancel the user asked for.
    if (kind == DbErrorKind::Cancelled && !m_cancelRequested)
        kind = DbErrorKind::Other;
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        kind = DbErrorKind::ConnectionLost;
    if (kind == DbErrorKind::UniqueValue && column.isEmpty() && !constraint.isEmpty()) {
        const QStringList cols = uniqueIndexColumns(constraint);
        if (!cols.isEmpty())
            column = cols.first();
    }
    throw EDatabaseError(kind, message, state, table, column, constraint);
}

void PgEngine::execScript(const QString &sql)
{
    PGresult *r = run(sql.toUtf8(), nullptr, {});
    m_rowsAffected = QByteArray(PQcmdTuples(r)).toLongLong();
    PQclear(r);
}

void PgEngine::execParams(const QString &sql, const QVector<BoundParam> &params)
{
    QStringList names;
    const QString numbered = numberParameters(sql, names);
    PGresult *r = run(numbered.toUtf8(), &params, names);
    m_rowsAffected = QByteArray(PQcmdTuples(r)).toLongLong();
    PQclear(r);
}

std::unique_ptr<IDbResult> PgEngine::query(const QString &sql, const QVector<BoundParam> &params)
{
    PGresult *r = nullptr;
    if (params.isEmpty()) {
        r = run(sql.toUtf8(), nullptr, {});
    } else {
        QStringList names;
        const QByteArray numbered = numberParameters(sql, names).toUtf8();
        const QByteArray statement = preparedStatement(numbered, int(names.size()));
        try {
            r = run(numbered, &params, names, statement);
        } catch (const EDatabaseError &e) {
            if (statement.isEmpty() || e.engineCode() != QLatin1String("0A000"))
                throw;
            // A table changed under the prepared statement ("cached plan must not change
            // result type"). Outside a transaction the query simply runs again unprepared;
            // inside one, the transaction has failed already.
            m_prepared.remove(numbered);
            if (inTransaction())
                throw;
            r = run(numbered, &params, names);
        }
    }
    // The statement's own spellings first, then the schema's; looked up in turn rather
    // than merged, which copied every schema name for every query.
    return std::make_unique<PgResult>(r, sql, m_knownSpellings);
}

void PgEngine::beginTransaction()
{
    execScript(QStringLiteral("BEGIN"));
}

void PgEngine::commit()
{
    execScript(QStringLiteral("COMMIT"));
}

void PgEngine::rollback()
{
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        execScript(QStringLiteral("ROLLBACK"));
}

bool PgEngine::inTransaction() const
{
    if (!m_conn)
        return false;
    const PGTransactionStatusType st = PQtransactionStatus(m_conn);
    return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
}

QStringList PgEngine::tableNames()
{
    QStringList names;
    auto r = query(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                  "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE' "
                                  "ORDER BY table_name"));
    while (r->next())
        names << r->value(0).toString();
    return names;
}
