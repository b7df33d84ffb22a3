#include <gtest/gtest.h>

#include "data/sqldialect.h"
#include "data/sqlhelpers.h"

#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace {

// Expected PostgreSQL form of a case-free key whose type is not known to be text: %1 is the key
// and %2 its direction. The CASE yields the value as text only for text types and NULL otherwise,
// and that is sorted with the collation; the raw key follows as a second key so non-text values
// still order by their own type. Both keys carry the direction.
const QString kPgCaseFree = QStringLiteral(
    "(CASE WHEN pg_typeof(%1) IN ('text'::regtype, 'character varying'::regtype, 'character'::regtype) "
    "THEN (%1)::text END) COLLATE ambrovex_ci%2, %1%2");

// Builds the expected text for one key: pgKey("DOB") puts DOB in both %1 places and nothing after
// either key, so a direction has to be passed with its leading space, as in " DESC".
QString pgKey(const QString &key, const QString &direction = {})
{
    // The two-argument arg fills every %1 and every %2 in one pass, so the key written twice in
    // the template gets the same text both times.
    return kPgCaseFree.arg(key, direction);
}

// ---- text translation ------------------------------------------------------------

TEST(TranslateSql, ValidTextComesBackUntouched)
{
    // Each entry is already valid for both engines, or holds dialect words only inside string
    // literals, quoted identifiers or comments, where no rewrite may happen. Others check near
    // misses: SET assignments of NULL, + between columns and numbers, the exponent in 1e+20, IF
    // NOT EXISTS, and a COLLATE that is already present.
    const QStringList valid = {
        QStringLiteral("SELECT * FROM Per WHERE (ID>0) ORDER BY Lastname"),
        QStringLiteral("UPDATE Per SET Notes=NULL, Title = NULL WHERE ID=5;"),
        QStringLiteral("SELECT 'IF(a,b,c) ORDER BY x NOCASE = NULL #13 \"\\MEMORY\\T\"' FROM t"),
        QStringLiteral("SELECT \"NOCASE\", \"IF\"(1) FROM t"),
        QStringLiteral("SELECT a || 'x', Amount + Tax, -1 + 2 FROM t WHERE b IS NULL AND c IS NOT NULL"),
        QStringLiteral("-- IF(a,b,c) = NULL\nSELECT 1 /* ORDER BY x NOCASE */"),
        QStringLiteral("SELECT TRIM(x), CAST(ID AS BIGINT), 1e+20 FROM t"),
        QStringLiteral("INSERT INTO t VALUES (NULL, 'it''s', 'C:\\path\\', 'a\r\nb');"),
        QStringLiteral("SELECT x FROM t ORDER BY x COLLATE ambrovex_ci"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS t (a INTEGER); DROP TABLE IF EXISTS u"),
    };
    for (const SqlEngineKind kind : {SqlEngineKind::Sqlite, SqlEngineKind::Postgres})
        for (const QString &sql : valid) {
            const QString out = translateSql(sql, kind);
            EXPECT_EQ(out, sql);
            // Comparing constData pointers checks that translateSql hands back the input's own
            // implicitly shared buffer, not an equal string rebuilt from tokens.
            EXPECT_EQ(out.constData(), sql.constData()) << "copied: " << sql.toStdString();
        }
    // Dollar-quoted bodies and E'' strings are literals on PostgreSQL.
    const QString body = QStringLiteral(
        "CREATE FUNCTION f() RETURNS trigger AS $fn$ BEGIN IF (NEW.x = NULL) THEN RETURN NULL; END IF; END $fn$ "
        "LANGUAGE plpgsql; SELECT E'\\' = NULL IF(' FROM t");
    // The E'\' string is closed by its last quote because the backslash escapes the first one, so
    // "= NULL IF(" stays literal text, as does the trigger body between the $fn$ tags.
    EXPECT_EQ(translateSql(body, SqlEngineKind::Postgres), body);
}

// One input with its expected output per engine, kept as UTF-8 C strings so the table is a
// constant aggregate.
struct DialectCase {
    const char *original;
    const char *sqlite;
    const char *postgres; // nullptr: same as sqlite
};

TEST(TranslateSql, OriginalDialect)
{
    // Traced example: the three-argument IFNULL(T.A + T.B, 0, 1) becomes CASE WHEN (T.A + T.B) IS
    // NULL THEN 0 ELSE 1 END, a compound first argument gaining brackets, while the two-argument
    // form stays on SQLite and becomes COALESCE on PostgreSQL. Joins with + become || with each
    // non-literal part wrapped in COALESCE(x, '') on SQLite and a single concat call on
    // PostgreSQL.
    const DialectCase cases[] = {
        // IF, nested, with commas inside literals and brackets
        {"SELECT IF(A=1, 'x, y', IF(B IN (1,2), 'b', 'c')) AS V FROM T",
         "SELECT CASE WHEN A=1 THEN 'x, y' ELSE CASE WHEN B IN (1,2) THEN 'b' ELSE 'c' END END AS V FROM T", nullptr},
        {"SELECT if (a, 1, 2) FROM t", "SELECT CASE WHEN a THEN 1 ELSE 2 END FROM t", nullptr},
        // comparisons with NULL, but not assignments
        {"SELECT * FROM T WHERE A = NULL AND B<>NULL OR C!=NULL",
         "SELECT * FROM T WHERE A IS NULL AND B IS NOT NULL OR C IS NOT NULL", nullptr},
        {"UPDATE T SET A = NULL, B=NULL WHERE C=NULL AND D IN (SELECT E FROM F WHERE G = NULL)",
         "UPDATE T SET A = NULL, B=NULL WHERE C IS NULL AND D IN (SELECT E FROM F WHERE G IS NULL)", nullptr},
        // types in CAST
        {"SELECT CAST(NULL AS LARGEINT) AS PayID, CAST(NULL AS MONEY) AS Credit FROM T",
         "SELECT CAST(NULL AS INTEGER) AS PayID, CAST(NULL AS MONEY) AS Credit FROM T",
         "SELECT CAST(NULL AS BIGINT) AS PayID, CAST(NULL AS NUMERIC(19,4)) AS Credit FROM T"},
        {"SELECT CAST(App.Start AS TIME) AS StartTime FROM App", "SELECT time(App.Start) AS StartTime FROM App",
         "SELECT CAST(App.Start AS TIME) AS StartTime FROM App"},
        // TRIM(BOTH ...) exists on PostgreSQL only
        {"SELECT TRIM(BOTH ' ' FROM Name), TRIM(LEADING '0' FROM Code) FROM T",
         "SELECT TRIM(Name), LTRIM(Code, '0') FROM T", "SELECT TRIM(BOTH ' ' FROM Name), TRIM(LEADING '0' FROM Code) FROM T"},
        // text joined with +, NULL parts reading as empty
        {"SELECT TRIM(BOTH ' ' FROM (Lastname + ', ' + Firstname + ' ' + Title)) AS Fullname FROM Per",
         "SELECT TRIM((COALESCE(Lastname, '') || ', ' || COALESCE(Firstname, '') || ' ' || COALESCE(Title, ''))) AS "
         "Fullname FROM Per",
         "SELECT TRIM(BOTH ' ' FROM (concat(Lastname, ', ', Firstname, ' ', Title))) AS Fullname FROM Per"},
        {"SELECT Lastname + #13+#10 FROM Per", "SELECT COALESCE(Lastname, '') || char(13) || char(10) FROM Per",
         "SELECT concat(Lastname, chr(13), chr(10)) FROM Per"},
        {"SELECT ('Tel: ' + Telephone + ' Mob: ' + Mobile) AS Tel FROM Per",
         "SELECT ('Tel: ' || COALESCE(Telephone, '') || ' Mob: ' || COALESCE(Mobile, '')) AS Tel FROM Per",
         "SELECT (concat('Tel: ', Telephone, ' Mob: ', Mobile)) AS Tel FROM Per"},
        {"SELECT IF(A=0, 'Unpaid', 'Paid') + IF(B=0,'',', Refunded') FROM Pay",
         "SELECT COALESCE(CASE WHEN A=0 THEN 'Unpaid' ELSE 'Paid' END, '') || COALESCE(CASE WHEN B=0 THEN '' ELSE ', "
         "Refunded' END, '') FROM Pay",
         "SELECT concat(CASE WHEN A=0 THEN 'Unpaid' ELSE 'Paid' END, CASE WHEN B=0 THEN '' ELSE ', Refunded' END) FROM "
         "Pay"},
        // the original's three-argument IFNULL
        {"UPDATE Per SET AccBalance=IFNULL(Temp2.Total, 0, Temp2.Total) - IFNULL(T.A + T.B, 0, 1)",
         "UPDATE Per SET AccBalance=CASE WHEN Temp2.Total IS NULL THEN 0 ELSE Temp2.Total END - CASE WHEN (T.A + T.B) "
         "IS NULL THEN 0 ELSE 1 END",
         nullptr},
        {"SELECT IFNULL(a, 0) FROM t", "SELECT IFNULL(a, 0) FROM t", "SELECT COALESCE(a, 0) FROM t"},
        // EXTRACT is missing from SQLite
        {"SELECT * FROM Per WHERE (EXTRACT(MONTH FROM DOB)=3)",
         "SELECT * FROM Per WHERE (CAST(strftime('%m', DOB) AS INTEGER)=3)",
         "SELECT * FROM Per WHERE (EXTRACT(MONTH FROM DOB)=3)"},
        // in-memory tables are session temporary tables
        {"DROP TABLE IF EXISTS \"\\MEMORY\\Temp\";SELECT Per_ID, MAX(Start) AS Start INTO \"\\MEMORY\\Temp\" FROM "
         "App GROUP BY Per_ID",
         "DROP TABLE IF EXISTS temp.Temp;CREATE TEMP TABLE Temp AS SELECT Per_ID, MAX(Start) AS Start FROM App GROUP "
         "BY Per_ID",
         "DROP TABLE IF EXISTS pg_temp.Temp;CREATE TEMP TABLE Temp AS SELECT Per_ID, MAX(Start) AS Start FROM App "
         "GROUP BY Per_ID"},
        {"UPDATE Inv SET NetTotal = \"\\MEMORY\\TempInv\".NetTotal FROM \"\\MEMORY\\TempInv\"",
         "UPDATE Inv SET NetTotal = TempInv.NetTotal FROM temp.TempInv",
         "UPDATE Inv SET NetTotal = TempInv.NetTotal FROM pg_temp.TempInv"},
    };
    // Both engines are checked for each input, and the input is streamed with each failure so the
    // failing case is named.
    for (const DialectCase &c : cases) {
        const QString original = QString::fromUtf8(c.original);
        EXPECT_EQ(translateSql(original, SqlEngineKind::Sqlite), QString::fromUtf8(c.sqlite)) << c.original;
        // A null postgres entry falls back to the SQLite expectation.
        EXPECT_EQ(translateSql(original, SqlEngineKind::Postgres), QString::fromUtf8(c.postgres ? c.postgres : c.sqlite))
            << c.original;
    }
}

// NOCASE marks sort and group keys for case-free comparison; these cases fix where the collation
// lands on each engine.
TEST(TranslateSql, CaseFreeOrdering)
{
    struct Case {
        QString original, sqlite, postgres;
    };
    // SQLite always puts COLLATE straight after the key. PostgreSQL does so only for plain text
    // columns (p.Lastname, Name, Firstname) and uses the pgKey form for anything else. Traced: in
    // "SELECT ID AS Lastname", the key Lastname resolves to ID, which is not text, so PostgreSQL
    // gets pgKey("ID"). With DISTINCT, the query is wrapped as ambrovex_sorted and sorted by
    // output names, so Clinic.Name becomes ClinicName.
    const Case cases[] = {
        {QStringLiteral("SELECT * FROM Clinic ORDER BY Name NOCASE"),
         QStringLiteral("SELECT * FROM Clinic ORDER BY Name COLLATE ambrovex_ci"),
         QStringLiteral("SELECT * FROM Clinic ORDER BY Name COLLATE ambrovex_ci")},
        // NOCASE at the end covers every key; direction stays after the collation
        {QStringLiteral("SELECT * FROM Per ORDER BY Lastname DESC, Firstname NOCASE;"),
         QStringLiteral("SELECT * FROM Per ORDER BY Lastname COLLATE ambrovex_ci DESC, Firstname COLLATE ambrovex_ci;"),
         QStringLiteral("SELECT * FROM Per ORDER BY Lastname COLLATE ambrovex_ci DESC, Firstname COLLATE ambrovex_ci;")},
        // after an inner key it covers the keys it follows
        {QStringLiteral("SELECT * FROM Per ORDER BY Lastname NOCASE, ID"),
         QStringLiteral("SELECT * FROM Per ORDER BY Lastname COLLATE ambrovex_ci, ID"),
         QStringLiteral("SELECT * FROM Per ORDER BY Lastname COLLATE ambrovex_ci, ID")},
        // keys that are not plain text columns of the schema keep the form that works for any type
        {QStringLiteral("SELECT * FROM Per p ORDER BY p.Lastname, DOB, UPPER(Firstname), Foo NOCASE"),
         QStringLiteral("SELECT * FROM Per p ORDER BY p.Lastname COLLATE ambrovex_ci, DOB COLLATE ambrovex_ci, "
                        "UPPER(Firstname) COLLATE ambrovex_ci, Foo COLLATE ambrovex_ci"),
         QStringLiteral("SELECT * FROM Per p ORDER BY p.Lastname COLLATE ambrovex_ci, ") + pgKey(QStringLiteral("DOB"))
             + QStringLiteral(", ") + pgKey(QStringLiteral("UPPER(Firstname)")) + QStringLiteral(", ")
             + pgKey(QStringLiteral("Foo"))},
        // an alias named like a text column stands for what it names
        {QStringLiteral("SELECT ID AS Lastname FROM Per ORDER BY Lastname NOCASE"),
         QStringLiteral("SELECT ID AS Lastname FROM Per ORDER BY Lastname COLLATE ambrovex_ci"),
         QStringLiteral("SELECT ID AS Lastname FROM Per ORDER BY ") + pgKey(QStringLiteral("ID"))},
        // an output alias stands for its expression on PostgreSQL
        {QStringLiteral("SELECT Room.*, Clinic.Name AS ClinicName FROM Room ORDER BY ClinicName, Name NOCASE"),
         QStringLiteral("SELECT Room.*, Clinic.Name AS ClinicName FROM Room ORDER BY ClinicName COLLATE ambrovex_ci, "
                        "Name COLLATE ambrovex_ci"),
         QStringLiteral("SELECT Room.*, Clinic.Name AS ClinicName FROM Room ORDER BY ")
             + QStringLiteral("Clinic.Name COLLATE ambrovex_ci, Name COLLATE ambrovex_ci")},
        // DISTINCT: PostgreSQL sorts the wrapped result by its columns
        {QStringLiteral("SELECT DISTINCT Staff.*, Clinic.Name AS ClinicName FROM Hours WHERE (Staff.Deleted<>TRUE) "
                        "ORDER BY Clinic.Name, KnownAs NOCASE"),
         QStringLiteral("SELECT DISTINCT Staff.*, Clinic.Name AS ClinicName FROM Hours WHERE (Staff.Deleted<>TRUE) "
                        "ORDER BY Clinic.Name COLLATE ambrovex_ci, KnownAs COLLATE ambrovex_ci"),
         QStringLiteral("SELECT * FROM (SELECT DISTINCT Staff.*, Clinic.Name AS ClinicName FROM Hours WHERE "
                        "(Staff.Deleted<>TRUE)) AS ambrovex_sorted ORDER BY ")
             + pgKey(QStringLiteral("ClinicName")) + QStringLiteral(", ") + pgKey(QStringLiteral("KnownAs"))},
        // GROUP BY: case-free groups on SQLite; PostgreSQL keeps exact groups
        {QStringLiteral("SELECT Name, COUNT(*) FROM T GROUP BY Name NOCASE ORDER BY 1"),
         QStringLiteral("SELECT Name, COUNT(*) FROM T GROUP BY Name COLLATE ambrovex_ci ORDER BY 1"),
         QStringLiteral("SELECT Name, COUNT(*) FROM T GROUP BY Name ORDER BY 1")},
        // only the statement that has it changes
        {QStringLiteral("SELECT 'ORDER BY a NOCASE' FROM t; SELECT a FROM t ORDER BY a NOCASE LIMIT 5"),
         QStringLiteral("SELECT 'ORDER BY a NOCASE' FROM t; SELECT a FROM t ORDER BY a COLLATE ambrovex_ci LIMIT 5"),
         QStringLiteral("SELECT 'ORDER BY a NOCASE' FROM t; SELECT a FROM t ORDER BY ") + pgKey(QStringLiteral("a"))
             + QStringLiteral(" LIMIT 5")},
    };
    // Comparing std::string values makes gtest print both texts in full when they differ.
    for (const Case &c : cases) {
        EXPECT_EQ(translateSql(c.original, SqlEngineKind::Sqlite).toStdString(), c.sqlite.toStdString());
        EXPECT_EQ(translateSql(c.original, SqlEngineKind::Postgres).toStdString(), c.postgres.toStdString());
    }
}

// Inputs cut off inside a call, a literal, a quoted name, a comment, a dollar-quoted body or a
// CAST must still return some text.
TEST(TranslateSql, UnbalancedOrUnterminatedTextDoesNotCrash)
{
    const QStringList broken = {
        QStringLiteral("SELECT IF(a, 'b"),   QStringLiteral("SELECT ((( = NULL"), QStringLiteral("SELECT ))) IF("),
        QStringLiteral("SELECT \"\\MEMORY\\"), QStringLiteral("ORDER BY NOCASE"),   QStringLiteral("x + 'a' +"),
        QStringLiteral("/* open"),           QStringLiteral("SELECT $tag$ open"),  QStringLiteral("CAST(x AS"),
    };
    // Each input is tried on both engines; EXPECT_NO_THROW reports any exception the translator
    // lets out, labelled with the input.
    for (const QString &sql : broken)
        for (const SqlEngineKind kind : {SqlEngineKind::Sqlite, SqlEngineKind::Postgres})
            EXPECT_NO_THROW(translateSql(sql, kind)) << sql.toStdString();
    // Random fragments of the dialect: never a crash, and no literal is ever altered
    // (the only new ones are those the translation itself writes).
    const QStringList pieces = {"IF(", ")", ",", "'a,b'", "NOCASE", "ORDER BY", "= NULL", "+", "#13", "(", "x",
                                "CAST(", " AS LARGEINT", "TRIM(BOTH ' ' FROM ", "\"q\"", ";", "SET", "'it''s'",
                                "'\\'", "EXTRACT(MONTH FROM ", "\"\\MEMORY\\T\"", "INTO", "SELECT", "DISTINCT"};
    // Collects the text of every string-literal token, so literal sets can be compared before and
    // after translation.
    auto literals = [](const QString &sql) {
        QSet<QString> found;
        for (const SqlLex::Token &t : SqlLex::tokenize(sql))
            if (t.type == SqlLex::TokenType::String)
                found.insert(SqlLex::text(sql, t).toString());
        return found;
    };
    // Literals the translation itself may write: '' from the COALESCE wrappers, the three type
    // names from the PostgreSQL sort-key form and '%m' from the SQLite EXTRACT rewrite.
    const QSet<QString> written = {"''", "' '", "'text'", "'character varying'", "'character'", "'%m'"};
    // A fixed seed makes the 3000 random statements the same on every run, so a failure
    // reproduces.
    QRandomGenerator rng(7);
    for (int n = 0; n < 3000; ++n) {
        QString sql;
        // bounded(1, 14) excludes the upper bound, giving one to thirteen pieces per statement.
        const int count = rng.bounded(1, 14);
        for (int i = 0; i < count; ++i)
            sql += pieces[rng.bounded(int(pieces.size()))] + QLatin1Char(' ');
        const QSet<QString> before = literals(sql);
        for (const SqlEngineKind kind : {SqlEngineKind::Sqlite, SqlEngineKind::Postgres}) {
            const QSet<QString> after = literals(translateSql(sql, kind));
            // Any literal that is new after translation must come from the written set.
            EXPECT_TRUE((after - before - written).isEmpty()) << sql.toStdString();
            // No literal may disappear, except where TRIM is present, because the SQLite TRIM(BOTH
            // ' ' FROM x) rewrite drops its ' ' argument.
            EXPECT_TRUE((before - after).isEmpty() || sql.contains(QStringLiteral("TRIM"))) << sql.toStdString();
        }
    }
}

// ---- the translated text on real engines -------------------------------------------

// One engine under test: runs translated text and reads rows back as text.
class Engine {
public:
    // Engines are owned through unique_ptr<Engine>, so deletion runs the derived destructor that
    // closes the database.
    virtual ~Engine() = default;
    // Chooses the dialect that exec and rows translate into.
    virtual SqlEngineKind kind() const = 0;
    // Translates and runs text that returns no rows; failures are recorded with ADD_FAILURE and
    // the test goes on.
    virtual void exec(const QString &sql) = 0;
    // Translates and runs one query, returning every cell as text, with NULL shown as "<null>" so
    // it differs from empty text.
    virtual QList<QStringList> rows(const QString &sql) = 0;
    // Returns the first cell of each row; value(0) yields an empty string for a row with no
    // columns.
    QStringList column(const QString &sql)
    {
        QStringList values;
        for (const QStringList &row : rows(sql))
            values.append(row.value(0));
        return values;
    }
};

class SqliteEngine final : public Engine {
public:
    SqliteEngine()
    {
        // ":memory:" gives each SqliteEngine its own empty database, so tests don't share tables.
        sqlite3_open(":memory:", &m_db);
        // The engine layer registers its own; ordering without case is what matters here.
        sqlite3_create_collation(m_db, "ambrovex_ci", SQLITE_UTF8, nullptr,
                                 [](void *, int la, const void *a, int lb, const void *b) {
                                     // The lambda has no captures, so it converts to the plain
                                     // function pointer the C API takes. SQLite passes byte counts
                                     // with unterminated buffers, hence the explicit lengths.
                                     const QString x = QString::fromUtf8(static_cast<const char *>(a), la);
                                     const QString y = QString::fromUtf8(static_cast<const char *>(b), lb);
                                     // compare returns negative, zero or positive, the ordering
                                     // contract SQLite expects from a collation.
                                     return x.compare(y, Qt::CaseInsensitive);
                                 });
    }
    // Closing the connection discards the in-memory database along with its temp tables.
    ~SqliteEngine() override { sqlite3_close(m_db); }
    SqlEngineKind kind() const override { return SqlEngineKind::Sqlite; }
    void exec(const QString &sql) override
    {
        char *error = nullptr;
        // sqlite3_exec runs every statement in the text in turn, which a batch such as "DROP ...;
        // SELECT ... INTO" needs.
        if (sqlite3_exec(m_db, translateSql(sql, kind()).toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << error << "\n" << translateSql(sql, kind()).toStdString();
            // The error message is allocated by SQLite and must be released with sqlite3_free.
            sqlite3_free(error);
        }
    }
    QList<QStringList> rows(const QString &sql) override
    {
        QList<QStringList> result;
        const QByteArray text = translateSql(sql, kind()).toUtf8();
        sqlite3_stmt *stmt = nullptr;
        // prepare_v2 compiles only the first statement of the text; -1 means read up to the
        // terminating NUL.
        if (sqlite3_prepare_v2(m_db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << "\n" << text.constData();
            return result;
        }
        // Each SQLITE_ROW step yields one row; stepping stops at SQLITE_DONE or any other result
        // code.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                row.append(sqlite3_column_type(stmt, i) == SQLITE_NULL
                               ? QStringLiteral("<null>")
                               : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
            result.append(row);
        }
        // Finalizing releases the prepared statement before the result is returned.
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Runs translated text on a PostgreSQL server over libpq, inside a throwaway schema.
class PgEngine final : public Engine {
public:
    explicit PgEngine(const QByteArray &conninfo)
    {
        // ok() reports the connection status afterwards. On failure m_schema stays empty, so the
        // destructor drops nothing.
        m_conn = PQconnectdb(conninfo.constData());
        if (PQstatus(m_conn) != CONNECTION_OK) {
            ADD_FAILURE() << PQerrorMessage(m_conn);
            return;
        }
        // A schema of our own, so that runs in parallel do not meet.
        m_schema = QStringLiteral("sqldialect_%1").arg(QRandomGenerator::global()->generate());
        // A single PQexec runs all four statements. search_path makes unqualified tables and the
        // collation resolve in the new schema, and the ICU level-2 nondeterministic collation
        // compares strings that differ only in case as equal.
        run(QStringLiteral("CREATE SCHEMA %1; SET search_path TO %1; SET client_min_messages TO warning; "
                           "CREATE COLLATION %1.ambrovex_ci (provider = icu, locale = 'und-u-ks-level2', "
                           "deterministic = false)")
                .arg(m_schema));
    }
    // CASCADE removes the tables and the collation created inside the schema before the connection
    // closes.
    ~PgEngine() override
    {
        if (!m_schema.isEmpty())
            run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
        PQfinish(m_conn);
    }
    // Lets enginesUnderTest skip a server it could not reach.
    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
    SqlEngineKind kind() const override { return SqlEngineKind::Postgres; }
    void exec(const QString &sql) override { run(translateSql(sql, kind())); }
    QList<QStringList> rows(const QString &sql) override
    {
        QList<QStringList> result;
        // keep is set so the result comes back; nullptr means run already reported the error.
        PGresult *r = run(translateSql(sql, kind()), true);
        if (!r)
            return result;
        for (int row = 0; row < PQntuples(r); ++row) {
            QStringList values;
            for (int col = 0; col < PQnfields(r); ++col)
                values.append(PQgetisnull(r, row, col) ? QStringLiteral("<null>")
                                                       : QString::fromUtf8(PQgetvalue(r, row, col)));
            result.append(values);
        }
        PQclear(r);
        return result;
    }

private:
    // Runs text and checks its status. With keep, a good result is returned and the caller must
    // PQclear it; otherwise it is cleared here and nullptr comes back. COMMAND_OK covers
    // statements without rows, TUPLES_OK queries.
    PGresult *run(const QString &sql, bool keep = false)
    {
        PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
        const auto status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            ADD_FAILURE() << PQresultErrorMessage(r) << "\n" << sql.toStdString();
            PQclear(r);
            return nullptr;
        }
        if (keep)
            return r;
        PQclear(r);
        return nullptr;
    }

    PGconn *m_conn = nullptr;
    QString m_schema;
};

// SQLite is always tested; PostgreSQL only when a connection string is set and the connection
// works. If none is set but the require variable exists, the run fails instead of silently testing
// SQLite alone.
std::vector<std::unique_ptr<Engine>> enginesUnderTest()
{
    std::vector<std::unique_ptr<Engine>> engines;
    engines.push_back(std::make_unique<SqliteEngine>());
    const QByteArray pg = qgetenv("AMBROVEX_TEST_PG");
    if (!pg.isEmpty()) {
        // An engine that failed to connect has already reported why and is destroyed at the end of
        // this block.
        auto engine = std::make_unique<PgEngine>(pg);
        if (engine->ok())
            engines.push_back(std::move(engine));
    } else if (qEnvironmentVariableIsSet("AMBROVEX_REQUIRE_PG")) {
        ADD_FAILURE() << "AMBROVEX_TEST_PG is not set";
    }
    return engines;
}

// Creates Per with native types on each engine, real date, timestamp, numeric and boolean on
// PostgreSQL and text and integers on SQLite, so the helper literals are checked against both
// storage kinds.
void createPeople(Engine &e)
{
    const bool pg = e.kind() == SqlEngineKind::Postgres;
    e.exec(pg ? QStringLiteral("CREATE TABLE Per (ID bigint, Lastname varchar(40), Firstname varchar(40), Title "
                               "varchar(10), Company varchar(40), Address1 varchar(40), Address2 varchar(40), "
                               "TownCity varchar(40), County varchar(40), Postcode varchar(10), Country varchar(40), "
                               "DOB date, Born timestamp, Amount numeric(19,4), Deleted boolean NOT NULL DEFAULT false)")
              : QStringLiteral("CREATE TABLE Per (ID INTEGER, Lastname TEXT, Firstname TEXT, Title TEXT, Company TEXT, "
                               "Address1 TEXT, Address2 TEXT, TownCity TEXT, County TEXT, Postcode TEXT, Country TEXT, "
                               "DOB TEXT, Born TEXT, Amount MONEY, Deleted INTEGER NOT NULL DEFAULT 0)"));
    // Columns not listed here, Address2 among them, stay NULL after the insert.
    struct Person {
        qint64 id;
        const char *last, *first, *title, *company, *address1, *town;
        QDate dob;
        QDateTime born;
        const char *amount;
        bool deleted;
    };
    // Initials alternate in case, so case-free order (adams, Baker, carter, Davis) differs from
    // byte order, which puts capitals first. Rows 1 and 3 have an empty title, which the queries
    // below expect to read back as NULL. Row 1's birth time carries 250 ms, row 3 falls on the
    // next midnight.
    const Person people[] = {
        {1, "adams", "Ann", "", "", "1 High St", "London", QDate(1970, 3, 5),
         QDateTime(QDate(2005, 3, 7), QTime(9, 5, 0, 250)), "12.5", false},
        {2, "Baker", "bob", "Dr", "Acme", "", "", QDate(1980, 11, 20), QDateTime(QDate(2005, 3, 7), QTime(14, 30, 5)),
         "0.1", true},
        {3, "carter", "Cid", "", "", "", "", QDate(1975, 3, 30), QDateTime(QDate(2005, 3, 8), QTime(0, 0)), "-3",
         false},
        {4, "Davis", "dee", "Ms", "", "", "", QDate(1990, 1, 1), QDateTime(QDate(2004, 12, 31), QTime(23, 59, 59)),
         "1000", false},
    };
    // Each row is one INSERT built from the helper literals and sent through exec, so it is
    // translated as well.
    for (const Person &p : people)
        e.exec(BuildSQLInsert(
            QStringLiteral("Per"),
            {"ID", "Lastname", "Firstname", "Title", "Company", "Address1", "TownCity", "DOB", "Born", "Amount",
             "Deleted"},
            {SQLInt(p.id), SQLStr(p.last), SQLStr(p.first), SQLStr(p.title), SQLStr(p.company), SQLStr(p.address1),
             SQLStr(p.town), SQLDate(p.dob), SQLDateTime(p.born), SQLCurr(Currency::parse(p.amount)),
             SQLBool(p.deleted)}));
}

TEST(TranslatedSqlOnEngines, OriginalDialectMeansTheSameOnBoth)
{
    // One query and the first-column values expected from it on both engines.
    struct Query {
        QString sql;
        QStringList expected; // first column of each row
    };
    // Traced: ORDER BY DOB DESC, Given NOCASE gives dee (1990), bob (1980), Cid (1975), Ann
    // (1970); EXTRACT(MONTH FROM DOB)=3 matches 5 and 30 March, rows 1 and 3. Amount > 12.49 keeps
    // 12.5 and 1000, rows 1 and 4, and the criteria "12.5; <0" match 12.5 and -3, rows 1 and 3.
    const Query queries[] = {
        {QStringLiteral("SELECT Lastname FROM Per ORDER BY Lastname NOCASE"), {"adams", "Baker", "carter", "Davis"}},
        {QStringLiteral("SELECT Lastname FROM Per ORDER BY Lastname DESC NOCASE"), {"Davis", "carter", "Baker", "adams"}},
        {QStringLiteral("SELECT DISTINCT Firstname AS Name FROM Per ORDER BY Name NOCASE"), {"Ann", "bob", "Cid", "dee"}},
        {QStringLiteral("SELECT Firstname AS Given, DOB FROM Per ORDER BY DOB DESC, Given NOCASE"),
         {"dee", "bob", "Cid", "Ann"}},
        {QStringLiteral("SELECT Per.Lastname AS N FROM Per WHERE ID<3 UNION SELECT Firstname FROM Per WHERE ID>=3 "
                        "ORDER BY N NOCASE"),
         {"adams", "Baker", "Cid", "dee"}},
        {QStringLiteral("SELECT IF(Title IS NULL, 'none', Title) FROM Per ORDER BY ID"), {"none", "Dr", "none", "Ms"}},
        {QStringLiteral("SELECT TRIM(BOTH ' ' FROM (Lastname + ', ' + Firstname + ' ' + Title)) AS Fullname FROM Per "
                        "ORDER BY ID"),
         {"adams, Ann", "Baker, bob Dr", "carter, Cid", "Davis, dee Ms"}},
        {QStringLiteral("SELECT Firstname + #13+#10 + Lastname FROM Per WHERE ID=1"), {"Ann\r\nadams"}},
        {QStringLiteral("SELECT ID FROM Per WHERE Title = NULL ORDER BY ID"), {"1", "3"}},
        {QStringLiteral("SELECT ID FROM Per WHERE Title <> NULL ORDER BY ID"), {"2", "4"}},
        {QStringLiteral("SELECT IFNULL(Title, 'x', Title + '.') FROM Per ORDER BY ID"), {"x", "Dr.", "x", "Ms."}},
        {QStringLiteral("SELECT CAST(ID AS LARGEINT) FROM Per WHERE ID=4"), {"4"}},
        {QStringLiteral("SELECT ID FROM Per WHERE EXTRACT(MONTH FROM DOB)=3 ORDER BY ID"), {"1", "3"}},
        {QStringLiteral("SELECT CAST(Born AS TIME) FROM Per WHERE ID=2"), {"14:30:05"}},
        // literals of the helpers against the column kinds
        {QStringLiteral("SELECT ID FROM Per WHERE DOB = ") + SQLDate(QDate(1980, 11, 20)), {"2"}},
        {QStringLiteral("SELECT ID FROM Per WHERE Born = ") + SQLDateTime(QDateTime(QDate(2005, 3, 7), QTime(14, 30, 5))),
         {"2"}},
        // time stamps keep their milliseconds on both engines: 09:05:00.250 is before .999
        {QStringLiteral("SELECT ID FROM Per WHERE Born >= ")
             + SQLDateTime(QDateTime(QDate(2005, 3, 7), QTime(9, 5, 0, 999))) + QStringLiteral(" ORDER BY ID"),
         {"2", "3"}},
        {QStringLiteral("SELECT ID FROM Per WHERE Born >= ")
             + SQLDateTime(QDateTime(QDate(2005, 3, 7), QTime(9, 5, 0, 250))) + QStringLiteral(" ORDER BY ID"),
         {"1", "2", "3"}},
        // a day of time stamps, the next midnight (row 3) left out on both
        {AddWhere(QStringLiteral("SELECT ID FROM Per ORDER BY ID"),
                  QuickSearchCondition({{"Born", FieldKind::DateTime}}, QStringLiteral("SELECT * FROM Per"),
                                       QLocale().toString(QDate(2005, 3, 7), ShortDateFormat()), QString())),
         {"1", "2"}},
        // the time of day to the second (the engines differ below it: row 1 is 09:05:00.250)
        {QStringLiteral("SELECT ID FROM Per WHERE CAST(Born AS TIME) > ") + SQLTime(QTime(9, 5, 1))
             + QStringLiteral(" ORDER BY ID"),
         {"2", "4"}},
        {QStringLiteral("SELECT ID FROM Per WHERE Deleted = ") + SQLBool(true), {"2"}},
        {QStringLiteral("SELECT ID FROM Per WHERE Deleted <> TRUE ORDER BY ID"), {"1", "3", "4"}},
        {QStringLiteral("SELECT ID FROM Per WHERE Amount = ") + SQLCurr(Currency::parse(QStringLiteral("0.1"))), {"2"}},
        {QStringLiteral("SELECT ID FROM Per WHERE Amount > ") + SQLFloat(12.49) + QStringLiteral(" ORDER BY ID"),
         {"1", "4"}},
        {AddWhere(QStringLiteral("SELECT ID FROM Per ORDER BY ID"),
                  NumericCriteria(QStringLiteral("Amount"), QStringLiteral("12.5; <0"))),
         {"1", "3"}},
        {AddWhere(QStringLiteral("SELECT ID FROM Per WHERE ID=1 OR ID=2 ORDER BY ID"), QStringLiteral("Deleted<>TRUE")),
         {"1"}},
        {QStringLiteral("SELECT ") + AddressBlockSQL(QStringLiteral("Per"), QStringLiteral("Address"))
             + QStringLiteral(" FROM Per WHERE ID<3 ORDER BY ID"),
         {"Ann adams\r\n1 High St\r\nLondon\r\n", "Dr bob Baker\r\nAcme\r\n"}},
        {QStringLiteral("SELECT ") + AddressBlockSQL2(QStringLiteral("Per"), QString())
             + QStringLiteral(" FROM Per WHERE ID=2"),
         {"Dr bob Baker\r\n"}},
    };
    // Each engine starts empty, so the rows are created once per engine before its queries.
    for (auto &engine : enginesUnderTest()) {
        // Labels every failure inside this loop with the engine that produced it.
        SCOPED_TRACE(engine->kind() == SqlEngineKind::Sqlite ? "SQLite" : "PostgreSQL");
        createPeople(*engine);
        for (const Query &q : queries)
            EXPECT_EQ(engine->column(q.sql), q.expected) << translateSql(q.sql, engine->kind()).toStdString();
        // The scratch tables of batch recomputations.
        engine->exec(QStringLiteral("DROP TABLE IF EXISTS \"\\MEMORY\\Tmp\";SELECT ID, Lastname + '!' AS Shout INTO "
                                    "\"\\MEMORY\\Tmp\" FROM Per WHERE ID<3"));
        // The LEFT JOIN shows the copied rows with their joined text and "<null>" for rows 3 and
        // 4, which were not copied.
        EXPECT_EQ(engine->column(QStringLiteral("SELECT Tmp.Shout FROM Per LEFT JOIN \"\\MEMORY\\Tmp\" ON (Per.ID = "
                                                "Tmp.ID) ORDER BY Per.ID")),
                  QStringList({"adams!", "Baker!", "<null>", "<null>"}));
        engine->exec(QStringLiteral("DROP TABLE IF EXISTS \"\\MEMORY\\Tmp\""));
        // After the drop, Per must still hold all four rows.
        EXPECT_EQ(engine->column(QStringLiteral("SELECT COUNT(*) FROM Per")), QStringList({"4"}))
            << "dropping the scratch table must leave the real ones";
    }
}

} // namespace
