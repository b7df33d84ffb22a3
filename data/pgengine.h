#pragma once
#include "data/dbengine.h"

#include <QHash>
#include <QSet>

struct pg_conn;

// Where and as whom to reach a PostgreSQL server.
struct PgConnectParams {
    QString host;
    int port = 12005;
    QString database;
    QString user;
    QString password;
    QString sslmode; // empty: libpq's default
    int connectTimeoutSeconds = 10;
    // How long one statement may take: the server stops it after this long, and a
    // server that stays silent a little longer counts as lost. 0: no limit.
    int responseTimeoutSeconds = 30;
};

// The server engine, through libpq.
class PgEngine : public IDbEngine {
public:
    PgEngine();
    ~PgEngine() override;

    // Raises CannotConnect when the server cannot be reached.
    void open(const PgConnectParams &params);
    // Connects with a libpq connection string (used by tests and the admin tool). The
    // connect timeout and keepalives of open() apply unless the string names others.
    void openConnInfo(const QString &conninfo);

    // See PgConnectParams::responseTimeoutSeconds; applies to the next statement.
    void setResponseTimeout(int seconds);
    int responseTimeout() const { return m_responseTimeout; }

    SqlEngineKind kind() const override { return SqlEngineKind::Postgres; }
    QString engineName() const override { return QStringLiteral("PostgreSQL"); }
    bool isOpen() const override { return m_conn != nullptr; }
    void close() override;

    void execScript(const QString &sql) override;
    void execParams(const QString &sql, const QVector<BoundParam> &params) override;
    std::unique_ptr<IDbResult> query(const QString &sql, const QVector<BoundParam> &params = {}) override;
    qint64 rowsAffected() const override { return m_rowsAffected; }

    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    void setInterruptCheck(std::function<bool()> check) override { m_interrupt = std::move(check); }
    QStringList tableNames() override;

    pg_conn *handle() const { return m_conn; }

    // Column and table names as the schema spells them. The server folds unquoted
    // names to lower case; results use these spellings (after those of the SQL text)
    // so that columns have the same names as on SQLite.
    void addKnownSpellings(const QStringList &identifiers);

    // ":Name" parameters become "$n" (outside literals and quoted names); names in order of first use.
    static QString numberParameters(const QString &sql, QStringList &names);
    // Identifiers as written in the SQL text, keyed by lower case, so that result
    // columns come back with the case the statement used (the server folds them).
    static QHash<QString, QString> identifierSpellings(const QString &sql);

private:
    void connectWith(QVector<QPair<QByteArray, QByteArray>> settings);
    void afterConnect();
    // Sends, waits (polling the interrupt check, cancelling on request) and returns
    // the last result; raises on error. The caller owns the result.
    struct pg_result *run(const QByteArray &sql, const QVector<BoundParam> *params, const QStringList &names,
                          const QByteArray &statement = {});
    // The results of what was sent: waits for each, keeps the last, raises on the first
    // failure. The caller owns the result.
    struct pg_result *collect();
    // Sends what is queued and waits until a result can be read without blocking; a
    // server silent for longer than the deadline loses the connection.
    void waitForResult();
    void requestCancel();
    [[noreturn]] void loseConnection(const QString &message);
    // The name of the server-side statement prepared for a query with parameters, made
    // the second time the query is seen; empty when the query runs unprepared.
    QByteArray preparedStatement(const QByteArray &sql, int parameterCount);
    [[noreturn]] void raiseFrom(struct pg_result *res);
    QStringList uniqueIndexColumns(const QString &indexName);

    pg_conn *m_conn = nullptr;
    qint64 m_rowsAffected = 0;
    std::function<bool()> m_interrupt;
    QHash<QString, QStringList> m_uniqueIndexes; // lower-case index name -> columns
    QHash<QString, QString> m_knownSpellings;
    // Queries with parameters that come again (record loads, say) are prepared once on
    // the server, which then parses and plans them once per connection.
    QHash<QByteArray, QByteArray> m_prepared; // numbered SQL -> statement name
    QSet<QByteArray> m_seenOnce;
    int m_statementsMade = 0;
    int m_responseTimeout = 30; // seconds, 0: none
    bool m_cancelRequested = false;
};
