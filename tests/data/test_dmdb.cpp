/*
 * Exercises the TdmDB layer in two groups. On each engine the fixture provides, it checks typed
 * values, error kinds, nested transactions, cancellation and progress, lock and lost-server
 * reports, scripts, record stamps, cache staleness and the SQL log. Without a database, it checks
 * ID generation, address parsing, local-connect errors, table numbers, captions, table and literal
 * extraction from SQL, and where the server password comes from. DmDBTest gives each case a Thing
 * table from the per-engine ddl. openSecond gives a second connection to the same database,
 * playing another copy of the program.
 */
#include "support/dbfixture.h"

#include "base/errorlog.h"
#include "base/exceptions.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/currency.h"
#include "data/dbcache.h"
#include "data/pgengine.h"
#include "data/sqliteengine.h"
#include "maintenance/newdatabase.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Both scripts create the same Thing table: SQLite accepts MONEY and MEMO as declared type names,
// while PostgreSQL needs NUMERIC(19,4), BYTEA and TEXT; the unique index on Name is what the
// duplicate-name error case hits.
QString ddl(SqlEngineKind kind)
{
    if (kind == SqlEngineKind::Sqlite)
        return QStringLiteral(
            "CREATE TABLE Thing (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40) NOT NULL, Amount MONEY, "
            "Flag BOOLEAN NOT NULL DEFAULT 0, Born DATE, Slot TIME, Stamp TIMESTAMP, Data BLOB, Notes MEMO, "
            "Password VARCHAR(100));"
            "CREATE UNIQUE INDEX Thing_Name ON Thing (Name)");
    return QStringLiteral(
        "CREATE TABLE Thing (ID BIGINT NOT NULL PRIMARY KEY, Name VARCHAR(40) NOT NULL, Amount NUMERIC(19,4), "
        "Flag BOOLEAN NOT NULL DEFAULT false, Born DATE, Slot TIME, Stamp TIMESTAMP, Data BYTEA, Notes TEXT, "
        "Password VARCHAR(100));"
        "CREATE UNIQUE INDEX Thing_Name ON Thing (Name)");
}

// Counts calls from the database layer and presses Cancel after a number of them.
class CancellingDisplay : public IWorkDisplay {
public:
    explicit CancellingDisplay(TWork *work, int cancelAfter) : m_work(work), m_cancelAfter(cancelAfter) {}
    void workBegan() override {}
    void workEnded() override {}
    void showWindow() override {}
    void showProgress(const QString &, int) override {}
    // The layer calls this while a long operation runs; from call number cancelAfter onward it
    // asks the work to cancel, and calls keeps the total for the test to check.
    void processEvents() override
    {
        if (++calls >= m_cancelAfter)
            m_work->Cancel();
    }
    QString statusText() const override { return {}; }
    void clearStatus() override {}
    int calls = 0;

private:
    TWork *m_work;
    int m_cancelAfter;
};

// Returns the file's lines, or none if it cannot be opened; the empty piece after a final newline
// is dropped so the count matches the lines written.
QStringList readLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class DmDBTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // When the fixture skipped this engine or failed to set it up, no table is created.
        if (IsSkipped() || HasFatalFailure())
            return;
        db().ExecSQL(ddl(engineKind()));
    }
    void TearDown() override
    {
        DbFixture::TearDown();
    }
};

TEST_P(DmDBTest, ValuesComeBackTyped)
{
    // The bytes hold a NUL and 0xFF, so they are bound as the :Data stream rather than written
    // into the statement text.
    db().ExecSQLStreams(
        QStringLiteral("INSERT INTO Thing (ID, Name, Amount, Flag, Born, Slot, Stamp, Data, Notes) VALUES "
                       "(1234567890123456789, 'O''Brien', -12.3456, TRUE, '1900-01-01', '14:30:00', "
                       "'2005-03-07 14:30:05', :Data, 'line1\nline2')"),
        {{QStringLiteral("Data"), QByteArray("a\0b\xff", 4)}});
    auto t = db().QueryToMemTable(QStringLiteral("SELECT * FROM Thing"));
    ASSERT_EQ(t->rowCount(), 1);
    // The ID is above 2^53, so only a 64-bit integer, not a double, returns it exactly; the
    // lower-case name shows that lookup by column name ignores case.
    EXPECT_EQ(t->value(0, QStringLiteral("id")).toLongLong(), 1234567890123456789LL);
    EXPECT_EQ(t->value(0, QStringLiteral("Name")).toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(t->value(0, QStringLiteral("Amount")).value<Currency>(), Currency::parse(QStringLiteral("-12.3456")));
    // The flag must come back as a real bool, not the integer SQLite stores.
    EXPECT_EQ(t->value(0, QStringLiteral("Flag")).metaType().id(), QMetaType::Bool);
    EXPECT_TRUE(t->value(0, QStringLiteral("Flag")).toBool());
    EXPECT_EQ(t->value(0, QStringLiteral("Born")).toDate(), QDate(1900, 1, 1));
    EXPECT_EQ(t->value(0, QStringLiteral("Slot")).toTime(), QTime(14, 30));
    EXPECT_EQ(t->value(0, QStringLiteral("Stamp")).toDateTime(), QDateTime(QDate(2005, 3, 7), QTime(14, 30, 5)));
    EXPECT_EQ(t->value(0, QStringLiteral("Data")).toByteArray(), QByteArray("a\0b\xff", 4));
    EXPECT_EQ(t->value(0, QStringLiteral("Notes")).toString(), QStringLiteral("line1\nline2"));
    // Password was not in the insert, so it reads as NULL.
    EXPECT_TRUE(t->value(0, QStringLiteral("Password")).isNull());

    // Column names keep the case the statement or the schema gave them, on both engines.
    const QStringList expected = {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Amount")};
    // PostgreSQL folds an unquoted alias such as PatientName to lower case, so the mixed-case
    // spelling expected here shows the layer keeps the alias as written.
    auto aliased = db().QueryToMemTable(QStringLiteral("SELECT ID, Name AS PatientName, Amount FROM Thing"));
    EXPECT_EQ(aliased->columns().at(1).name, QStringLiteral("PatientName"));
    EXPECT_EQ(aliased->columns().at(0).name, QStringLiteral("ID"));
}

TEST_P(DmDBTest, EngineErrorsBecomeTypedConditions)
{
    db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name) VALUES (1, 'Alpha')"));
    struct Case {
        const char *sql;
        DbErrorKind kind;
        const char *column;
    };
    // A second Alpha breaks the unique index on Name and a NULL Name breaks NOT NULL; each error
    // must name that column and the Thing table.
    const Case cases[] = {
        {"INSERT INTO Thing (ID, Name) VALUES (2, 'Alpha')", DbErrorKind::UniqueValue, "Name"},
        {"INSERT INTO Thing (ID, Name) VALUES (3, NULL)", DbErrorKind::RequiredField, "Name"},
        {"SELECT * FROM NoSuchTable", DbErrorKind::Other, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db().ExecSQL(QString::fromLatin1(c.sql));
            ADD_FAILURE() << "no error raised";
        } catch (const EDatabaseError &e) {
            if (QByteArray(c.sql).startsWith("SELECT")) {
                // SQLite reports an unknown table as a plain error, PostgreSQL as a missing relation.
                EXPECT_TRUE(e.kind() == DbErrorKind::Other || e.kind() == DbErrorKind::TableInaccessible);
                continue;
            }
            EXPECT_EQ(e.kind(), c.kind);
            // Names are compared in lower case because PostgreSQL reports unquoted identifiers
            // folded.
            EXPECT_EQ(e.column().toLower(), QString::fromLatin1(c.column).toLower());
            EXPECT_EQ(e.table().toLower(), QStringLiteral("thing"));
            EXPECT_FALSE(e.engineCode().isEmpty());
        }
    }
}

TEST_P(DmDBTest, NestedTransactionsCommitOnceAndRollbackResetsDepth)
{
    db().BeginTrans();
    db().BeginTrans();
    db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name) VALUES (1, 'A')"));
    // This inner commit only lowers the depth from 2 to 1; nothing is committed yet.
    db().CommitTrans();
    EXPECT_EQ(db().TransactionDepth(), 1);
    EXPECT_TRUE(db().InTransaction());
    // Another copy of the program must not see the row before the outer commit.
    auto other = openSecond();
    EXPECT_FALSE(other->RecordExists(QStringLiteral("SELECT ID FROM Thing WHERE ID=1")));
    db().CommitTrans();
    EXPECT_EQ(db().TransactionDepth(), 0);
    EXPECT_FALSE(db().InTransaction());
    EXPECT_TRUE(other->RecordExists(QStringLiteral("SELECT ID FROM Thing WHERE ID=1")));

    // An inner rollback undoes everything; the outer commit that follows is a no-op.
    db().BeginTrans();
    db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name) VALUES (2, 'B')"));
    db().BeginTrans();
    // Depth drops from 2 straight to 0 here, not to 1.
    db().RollbackTrans();
    EXPECT_EQ(db().TransactionDepth(), 0);
    db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name) VALUES (3, 'C')")); // runs in autocommit
    db().CommitTrans();
    EXPECT_EQ(db().TransactionDepth(), 0);
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Thing WHERE ID=2")));
    EXPECT_TRUE(db().RecordExists(QStringLiteral("SELECT ID FROM Thing WHERE ID=3")));
}

TEST_P(DmDBTest, LongQueryStopsWhenTheUserCancels)
{
    TWork work;
    // The display cancels the work on its third processEvents call, so the cancel relies on the
    // layer calling back while the statement is still running.
    CancellingDisplay display(&work, 3);
    work.setDisplay(&display);
    db().setWork(&work);
    // Both statements run far longer than the 20 s bound below: 30 s of sleep on PostgreSQL, a
    // recursive count to two billion on SQLite.
    const QString slow = isPg() ? QStringLiteral("SELECT pg_sleep(30)")
                                : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                                                 "WHERE x < 2000000000) SELECT MAX(x) FROM c");
    QElapsedTimer timer;
    timer.start();
    try {
        db().QueryToMemTable(slow, QStringLiteral("Running"), true);
        ADD_FAILURE() << "the query was not cancelled";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::Cancelled) << e.message().toStdString();
    }
    // Finishing well under 20 s shows the statement itself was stopped, not waited out.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_GE(display.calls, 3);
    EXPECT_FALSE(work.Busy()); // the progress indicator was stopped on the error path too
    // The connection is still usable after a cancel.
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Thing")));
}

namespace {

// What the bar shows while a query's rows are copied into a memory table.
class RecordingDisplay : public IWorkDisplay {
public:
    void workBegan() override {}
    void workEnded() override {}
    void showWindow() override {}
    // Keeps every reported percentage, in order.
    void showProgress(const QString &, int percent) override { percents << percent; }
    void processEvents() override {}
    QString statusText() const override { return {}; }
    void clearStatus() override {}
    QList<int> percents;
};

} // namespace

TEST_P(DmDBTest, LoadingRowsMovesTheBarWhereTheCountIsKnown)
{
    TWork work;
    RecordingDisplay display;
    work.setDisplay(&display);
    db().setWork(&work);
    const auto table = db().QueryToMemTable(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                                                           "WHERE x < 5000) SELECT x FROM c"),
                                            QStringLiteral("Loading"));
    db().setWork(nullptr);
    ASSERT_EQ(table->rowCount(), 5000);
    EXPECT_FALSE(work.Busy());
    ASSERT_FALSE(display.percents.isEmpty());
    // Percentages must never go back, on either engine.
    EXPECT_TRUE(std::is_sorted(display.percents.cbegin(), display.percents.cend()));
    if (isPg()) {
        // The whole result is at hand before the copy: the bar runs from 0 to 100.
        EXPECT_EQ(display.percents.front(), 0);
        // At least 100 reports, with 0 first and 100 last, show the bar stepped through the range
        // instead of jumping to the end.
        EXPECT_GE(display.percents.count(), 100);
        EXPECT_EQ(display.percents.back(), 100);
    } else {
        // Rows come one by one without a count: the bar claims nothing it cannot know.
        EXPECT_EQ(display.percents.back(), 0);
    }
}

TEST_P(DmDBTest, AnotherCopysLockAndALostServerAreReportedAsSuch)
{
    db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name) VALUES (1, 'a')"));
    auto other = openSecond();
    // The uncommitted update keeps row 1 locked for the second connection until the rollback
    // below.
    other->BeginTrans();
    other->ExecSQL(QStringLiteral("UPDATE Thing SET Notes='mine' WHERE ID=1"));
    // Short waits on both engines (a 100 ms busy timeout on SQLite, lock_timeout on PostgreSQL)
    // make the blocked update fail quickly instead of waiting on the lock.
    if (auto *lite = dynamic_cast<SqliteEngine *>(db().engine()))
        lite->setBusyTimeout(100);
    else
        db().ExecSQL(QStringLiteral("SET lock_timeout = '100ms'"));
    try {
        db().ExecSQL(QStringLiteral("UPDATE Thing SET Notes='yours' WHERE ID=1"));
        ADD_FAILURE() << "the lock was not noticed";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::RecordLocked) << e.message().toStdString();
    }
    other->RollbackTrans();

    // SQLite has no server session to end, so the lost-connection half runs on PostgreSQL only.
    if (!isPg())
        return;
    // The server ends this copy's session: the next statement reports a lost connection.
    auto *pg = static_cast<PgEngine *>(db().engine());
    // The backend number is read on this connection and then terminated from the second one, while
    // this connection sits idle.
    auto pid = db().QueryToMemTable(QStringLiteral("SELECT pg_backend_pid()"));
    other->ExecSQL(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid->value(0, 0).toLongLong()));
    try {
        db().ExecSQL(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "the lost connection was not noticed";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ConnectionLost) << e.message().toStdString();
    }
    (void)pg;
}

TEST_P(DmDBTest, ScriptsRunEveryStatementAndCountRows)
{
    // The semicolon inside 'a;b' is quoted text and must not split a statement; the script holds
    // three statements across a newline.
    db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name) VALUES (1, 'a;b'); "
                                "INSERT INTO Thing (ID, Name) VALUES (2, 'c');\n"
                                "UPDATE Thing SET Notes='x' WHERE ID IN (1,2);"));
    // 2 is the count of the last statement, the UPDATE, not the sum over the script, which would
    // be 4.
    EXPECT_EQ(db().LastRowsAffected(), 2);
    auto t = db().QueryToMemTable(QStringLiteral("SELECT Name FROM Thing ORDER BY ID"));
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->value(0, 0).toString(), QStringLiteral("a;b"));
}

TEST_P(DmDBTest, RecordStampAndMissingRecord)
{
    db().ExecSQL(QStringLiteral("ALTER TABLE Thing ADD COLUMN UpdatedDT TIMESTAMP; "
                                "ALTER TABLE Thing ADD COLUMN UP_Staff_ID BIGINT"));
    db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name, UpdatedDT, UP_Staff_ID) VALUES "
                                "(7, 'a', '2006-01-02 03:04:05', 12)"));
    // The stamp carries the row's UpdatedDT and UP_Staff_ID, read from the named table by ID.
    const RecordStamp s = db().GetRecordStamp(QStringLiteral("Thing"), 7);
    EXPECT_EQ(s.updated, QDateTime(QDate(2006, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(s.staffID, 12);
    try {
        db().GetRecordStamp(QStringLiteral("Thing"), 8);
        ADD_FAILURE();
    } catch (const EFriendlyException &e) {
        // The message is the text, then '|', then the caption, matching the separate text and
        // caption checked in the local-connect test.
        EXPECT_EQ(e.message(), QStringLiteral("The requested record could not be found (Thing:8).\rIt may have "
                                              "been deleted by another user or process.|Record Not Found"));
    }
}

TEST_P(DmDBTest, CachedListGoesStaleOnlyWhenAnotherCopyChangesItsTable)
{
    const bool pg = isPg();
    // TableStamp keeps one counter per table, raised by a trigger on each change: on PostgreSQL
    // once per statement for inserts, updates and deletes; on SQLite on insert only, which is all
    // this test does. Staleness is judged against countersAtLoad, recorded when the item was
    // loaded.
    db().ExecSQL(pg ? QStringLiteral("CREATE TABLE TableStamp (TableName VARCHAR(40) PRIMARY KEY, Counter BIGINT "
                                     "NOT NULL DEFAULT 0); INSERT INTO TableStamp VALUES ('Thing', 0);"
                                     "CREATE FUNCTION bump() RETURNS trigger AS $$ BEGIN UPDATE TableStamp SET "
                                     "Counter = Counter + 1 WHERE TableName = TG_ARGV[0]; RETURN NULL; END $$ "
                                     "LANGUAGE plpgsql;"
                                     "CREATE TRIGGER thing_stamp AFTER INSERT OR UPDATE OR DELETE ON Thing FOR EACH "
                                     "STATEMENT EXECUTE FUNCTION bump('Thing')")
                    : QStringLiteral("CREATE TABLE TableStamp (TableName VARCHAR(40) PRIMARY KEY, Counter INTEGER "
                                     "NOT NULL DEFAULT 0); INSERT INTO TableStamp VALUES ('Thing', 0);"
                                     "CREATE TRIGGER thing_stamp AFTER INSERT ON Thing BEGIN UPDATE TableStamp SET "
                                     "Counter = Counter + 1 WHERE TableName = 'Thing'; END"));
    const QString sql = QStringLiteral("SELECT * FROM Thing ORDER BY Name");
    TCachedSQLItem *item = db().cache()->GetItem(sql);
    EXPECT_EQ(item->master.rowCount(), 0);

    const qint64 old = 16000; // older than the 15 s during which a result is trusted as it is
    // No other copy has changed Thing yet, so even an old result counts as current.
    EXPECT_FALSE(db().IsStale(sql, old, item->countersAtLoad));

    auto other = openSecond();
    other->ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name) VALUES (1, 'From elsewhere')"));
    EXPECT_FALSE(db().IsStale(sql, 1000, item->countersAtLoad)) << "young results are not re-checked";
    EXPECT_TRUE(db().IsStale(sql, old, item->countersAtLoad));
    db().setOverInternet(true);
    EXPECT_FALSE(db().IsStale(sql, old, item->countersAtLoad)) << "never re-checked over the internet";
    db().setOverInternet(false);

    // A change made by this copy is seen at once, through the change notification.
    db().TableChanged(QStringLiteral(" Thing "));
    // The spaces around the name passed to TableChanged are ignored; passing the change on reloads
    // the item, now holding the row the second connection inserted.
    db().PassChangesToCache();
    EXPECT_EQ(db().cache()->GetItem(sql)->master.rowCount(), 1);
    EXPECT_EQ(db().LookupText(sql, 1, 1), QStringLiteral("From elsewhere"));
    // With the last argument changed to 99, which matches nothing in the one-row result, the
    // placeholder text comes back.
    EXPECT_EQ(db().LookupText(sql, 1, 99), QStringLiteral("<Unknown>"));
}

TEST_P(DmDBTest, SqlLogKeepsNewestFirstAndNoTypedValues)
{
    // The log is removed first so only this test's statements are in it.
    QFile::remove(db().sqlLogFile());
    db().ExecSQL(QStringLiteral("INSERT INTO Thing (ID, Name, Password) VALUES (1, 'a', 'hunter2');"
                                "UPDATE Thing SET Password = 'It''s secret' WHERE ID=1"));
    db().QueryToMemTable(QStringLiteral("SELECT ID FROM Thing WHERE Name LIKE '%Smith%' AND ID > 4217"));
    db().FlushSQLLog();
    const QStringList lines = readLines(db().sqlLogFile());
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[0], QString(41, QLatin1Char('-')));
    EXPECT_EQ(lines[2], QString(41, QLatin1Char('-')));
    EXPECT_EQ(lines[3], QStringLiteral("SELECT ID FROM Thing WHERE Name LIKE ? AND ID > ?"));
    const qsizetype insert = lines.indexOf(QStringLiteral("INSERT INTO Thing (ID, Name, Password) VALUES (?, ?, ?);"));
    // The script's two statements sit on consecutive lines of an older entry, with quoted text and
    // numbers replaced by ?.
    ASSERT_GT(insert, 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[insert + 1].trimmed(), QStringLiteral("UPDATE Thing SET Password = ? WHERE ID=?"));
    const QString all = lines.join(QLatin1Char('\n'));
    for (const char *typed : {"hunter2", "secret", "Smith", "4217"})
        EXPECT_FALSE(all.contains(QLatin1String(typed))) << typed;

    // 600 more entries exceed the limit: after flushing, the file holds exactly 500 lines and
    // still starts with the newest entry, Col599.
    for (int i = 0; i < 600; ++i)
        db().LogSQL(QStringLiteral("SELECT Col%1 FROM Thing").arg(i));
    db().FlushSQLLog();
    const QStringList trimmed = readLines(db().sqlLogFile());
    EXPECT_EQ(trimmed.size(), 500);
    EXPECT_EQ(trimmed[3], QStringLiteral("SELECT Col599 FROM Thing"));
}

INSTANTIATE_DB_TEST(DmDBTest);

class DmDBSchemaTest : public DbFixture {};

TEST_P(DmDBSchemaTest, SchemaColumnsComeBackSpelledAsDefined)
{
    CreateDatabaseSchema(db(), QStringLiteral("Spelling"));
    // Creating the schema leaves a row with ID 0 in Per, so exactly one row comes back, and its
    // column names can be checked against the schema's spelling.
    auto t = db().QueryToMemTable(QStringLiteral("SELECT * FROM Per WHERE ID=0"));
    ASSERT_EQ(t->rowCount(), 1);
    EXPECT_EQ(t->columns().at(1).name, QStringLiteral("Lastname"));
    EXPECT_GE(t->fieldIndex(QStringLiteral("GP_Per_ID")), 0);
    EXPECT_EQ(t->columns().at(t->fieldIndex(QStringLiteral("GP_Per_ID"))).name, QStringLiteral("GP_Per_ID"));
    // DatabaseName returns the name given when the schema was created.
    EXPECT_EQ(db().DatabaseName(), QStringLiteral("Spelling"));
}

TEST_P(DmDBSchemaTest, DisplayValuesNameWhatAReferencePointsAt)
{
    CreateDatabaseSchema(db(), QStringLiteral("Display"));
    db().ExecSQL(QStringLiteral("INSERT INTO Per (ID, Lastname, Firstname, CR_Staff_ID, UP_Staff_ID) VALUES "
                                "(77, 'Okafor', 'Ada', 0, 0);"
                                "INSERT INTO Clinic (ID, Name, CR_Staff_ID, UP_Staff_ID) VALUES (5, 'Oakfield', 0, 0)"));
    // The CASTs make each constant a 64-bit integer, so the columns read as references, and each
    // column name says what the number points at: GP_Per_ID at Per, Clinic_ID at Clinic.
    auto t = db().QueryToMemTable(QStringLiteral("SELECT CAST(77 AS BIGINT) AS GP_Per_ID, CAST(5 AS BIGINT) AS Clinic_ID, "
                                                 "CAST(123 AS BIGINT) AS Inv_ID, CAST(9 AS BIGINT) AS App_ID, "
                                                 "'x' AS Note"));
    // A person reference shows that person's names, taken from row 77 of Per inserted above.
    const QString person = db().GetDisplayValue(*t, 0, 0);
    EXPECT_TRUE(person.contains(QLatin1String("Okafor")) && person.contains(QLatin1String("Ada")))
        << person.toStdString();
    EXPECT_EQ(db().GetDisplayValue(*t, 0, 1), QStringLiteral("Oakfield"));
    EXPECT_EQ(db().GetDisplayValue(*t, 0, 2), QStringLiteral("123")); // not a person: its number
    EXPECT_EQ(db().GetDisplayValue(*t, 0, 3), QString());              // ignored reference
    EXPECT_EQ(db().GetDisplayValue(*t, 0, 4), QStringLiteral("x"));
}

INSTANTIATE_DB_TEST(DmDBSchemaTest);

// ---- Tests without a database ----

TEST(DmDB, NewIDIsOneComputerStaffRandomCounter)
{
    TdmDB db;
    db.setComputerID(QStringLiteral("12344711"));
    db.setStaffID(12);
    db.setIDCounter(7);
    // The 19 digits are expected to start with 1, then the last four digits of the computer ID and
    // the staff number padded to four (147110012), and to end in the two-digit counter.
    const QString a = QString::number(db.NewID());
    const QString b = QString::number(db.NewID());
    EXPECT_EQ(a.size(), 19);
    EXPECT_TRUE(a.startsWith(QLatin1String("147110012"))) << a.toStdString();
    EXPECT_TRUE(a.endsWith(QLatin1String("07")));
    EXPECT_TRUE(b.endsWith(QLatin1String("08")));

    // The counter keeps two digits: 99 is followed by 00.
    db.setIDCounter(99);
    EXPECT_TRUE(QString::number(db.NewID()).endsWith(QLatin1String("99")));
    EXPECT_TRUE(QString::number(db.NewID()).endsWith(QLatin1String("00")));

    // Before logon the staff part is random but the ID keeps its shape.
    db.setStaffID(-1);
    const QString c = QString::number(db.NewID());
    EXPECT_EQ(c.size(), 19);
    EXPECT_TRUE(c.startsWith(QLatin1String("14711")));
}

TEST(DmDB, ServerAddresses)
{
    struct Case {
        const char *text;
        bool valid;
        const char *host;
        int port;
        bool ipv4;
    };
    // Without a port the address gets 12005; only a host of four dot-separated parts counts as
    // IPv4, and a bracketed IPv6 host may carry a port after the bracket.
    const Case cases[] = {
        {"192.168.0.5", true, "192.168.0.5", 12005, true},
        {"clinicserver:5432", true, "clinicserver", 5432, false},
        {"db.example", true, "db.example", 12005, false}, // two parts: a host name
        {"10.0.0", true, "10.0.0", 12005, false},          // only two dots: a host name
        {"[::1]:6000", true, "::1", 6000, false},
        {"host:0", false, "", 0, false},
        {"host:abc", false, "", 0, false},
        {"", false, "", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ServerAddress a = ServerAddress::parse(QString::fromLatin1(c.text));
        // A zero or non-numeric port, or empty text, makes the address invalid, so only validity
        // is checked for those cases.
        EXPECT_EQ(a.valid, c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(a.host, QString::fromLatin1(c.host));
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(ServerAddress::isIPv4(a.host), c.ipv4);
    }
}

TEST(DmDB, ConnectLocalExplainsWhatIsMissing)
{
    TdmDB db;
    QTemporaryDir dir;
    const QString missingFolder = dir.path() + QStringLiteral("/nope");
    try {
        // A folder that does not exist is reported with its path in the text and the caption after
        // '|'.
        db.ConnectLocal(missingFolder, true);
        ADD_FAILURE();
    } catch (const EFriendlyException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to access the specified database folder :-\r") + missingFolder
                                   + QStringLiteral("|Cannot Access Database Folder"));
    }
    // A database file without the App table.
    {
        // maker lives in its own block, so it is destroyed before the TdmDB under test opens the
        // same folder; the file it creates holds Clinic, Setting and Per but no App table.
        TdmDB maker;
        maker.CreateLocal(dir.path());
        maker.ExecSQL(QStringLiteral("CREATE TABLE Clinic (ID INTEGER); CREATE TABLE Setting (ID INTEGER); "
                                     "CREATE TABLE Per (ID INTEGER)"));
    }
    try {
        db.ConnectLocal(dir.path(), true);
        ADD_FAILURE();
    } catch (const EFriendlyException &e) {
        EXPECT_EQ(e.caption(), QStringLiteral("Database Files are Missing or Inaccessible"));
        EXPECT_TRUE(e.text().endsWith(dir.path()));
    }
    // Neither failed attempt leaves the TdmDB connected.
    EXPECT_FALSE(db.Connected());
}

TEST(DmDB, TableNumbersAndFieldCaptions)
{
    TdmDB db;
    // Table names match without regard to case: per gives the number of Per.
    EXPECT_EQ(db.GetTableType(QStringLiteral("per")), 0);
    EXPECT_EQ(db.GetTableType(QStringLiteral("StaffCat")), 58);
    try {
        db.GetTableType(QStringLiteral("Nope"));
        ADD_FAILURE();
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TdmDB.GetTableType failed : unknown tablename : Nope"));
    }
    // Captions split run-together words, turn an _ID column into the caption of what it points at
    // (StaffCat_ID gives Staff Category) and use fixed forms for some fields such as UP_Staff_ID
    // and Notes2; all-capital names and a trailing digit stay as written.
    const QPair<const char *, const char *> captions[] = {
        {"ID", "ID"},
        {"AccBalance", "Acc Balance"},
        {"InvRecip_Per_ID", "Invoice Recipient"},
        {"StaffCat_ID", "Staff Category"},
        {"UP_Staff_ID", "Updated By"},
        {"Per_ID", "Name"},
        {"Notes2", "Objective"},
        {"DOB", "DOB"},
        {"Address1", "Address1"},
        {"PrefAppLength", "Pref App Length"},
    };
    for (const auto &c : captions)
        EXPECT_EQ(db.FieldCaption(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;
}

TEST(DmDB, TablesOfSQLFollowFromAndJoin)
{
    // Names come from after FROM and JOIN: of a comma-separated list only the first is taken, a
    // column named FromDate is not mistaken for FROM, and a subquery after FROM yields no table.
    EXPECT_EQ(TdmDB::TablesOfSQL(QStringLiteral("SELECT * FROM Per p JOIN Staff s ON s.Per_ID=p.ID")),
              (QStringList{QStringLiteral("Per"), QStringLiteral("Staff")}));
    EXPECT_EQ(TdmDB::TablesOfSQL(QStringLiteral("select a from\r\n  Clinic,Room where x")),
              (QStringList{QStringLiteral("Clinic")}));
    EXPECT_TRUE(TdmDB::TablesOfSQL(QStringLiteral("SELECT FromDate FROM (SELECT 1)")).isEmpty());
}

TEST(SqlLogText, LiteralsBecomePlaceholdersAndNamesStay)
{
    struct Case {
        const char *sql;
        const char *logged;
    };
    // Quoted text, numbers, and hex, E'' and N'' literals become ?, as does text left open at the
    // end; quoted identifiers, names with digits, :name and $n parameters and the ::int cast stay.
    // A leading minus is an operator, so -12.5e3 becomes -?.
    const Case cases[] = {
        {"SELECT * FROM Per WHERE Lastname LIKE 'O''Brien%'", "SELECT * FROM Per WHERE Lastname LIKE ?"},
        {"UPDATE Staff SET Password = 'x', Notes1 = 'met at \"Cafe\"' WHERE ID = 12",
         "UPDATE Staff SET Password = ?, Notes1 = ? WHERE ID = ?"},
        {"SELECT \"Per\".\"Name 2\", Col_3 FROM \"Per\" WHERE Amount > -12.5e3 AND Price < .75",
         "SELECT \"Per\".\"Name 2\", Col_3 FROM \"Per\" WHERE Amount > -? AND Price < ?"},
        {"INSERT INTO Doc (ID, Data) VALUES (:ID1, X'0A1B'), ($2, E'a\\n'), (7, N'Zoë')",
         "INSERT INTO Doc (ID, Data) VALUES (:ID1, ?), ($2, ?), (?, ?)"},
        {"SELECT ID FROM Appt WHERE StartDT >= '2026-12-14 09:00:00' AND Tex = 'x", "SELECT ID FROM Appt WHERE StartDT >= ? AND Tex = ?"},
        {"SELECT COUNT(*)::int FROM Per", "SELECT COUNT(*)::int FROM Per"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TdmDB::WithoutLiterals(QString::fromUtf8(c.sql)).toStdString(), c.logged) << c.sql;
}

// The server account's password: from the shipped file, the computer's protected copy or
// the machine-wide preferences, each over the one before; a password in a file every
// user can read is reported in the error log, never the password itself.
TEST(ServerAccountSettings, PasswordSourcesAndTheWarningForFilesAllCanRead)
{
    struct Case {
        const char *name;
        const char *shipped; // the shipped file's password, nullptr: none in it
        int shippedMode;
        const char *own; // the protected copy, nullptr: no such file
        int ownMode;
        const char *prefs; // machine-wide preference, nullptr: none
        const char *expected;
        bool warnShipped, warnOwn;
    };
    // Mode 0644 lets every user read a file, while 0640 and 0600 do not; the shipped file is
    // written in every case but holds a password only where the case gives one, so in the second
    // case it raises no warning although all can read it.
    const Case cases[] = {
        {"shipped only", "kadtov", 0644, nullptr, 0, nullptr, "kadtov", true, false},
        {"protected copy", nullptr, 0644, "guarded1", 0640, nullptr, "guarded1", false, false},
        {"copy all can read", nullptr, 0644, "open2", 0644, nullptr, "open2", false, true},
        {"preferences win", "kadtov", 0600, "guarded3", 0640, "fromprefs", "fromprefs", false, false},
    };
    // Paths and the environment variable are saved here and restored after the loop, because each
    // case points them at its own temporary folder.
    const Paths saved = paths();
    const QByteArray savedEnv = qgetenv("AMBROVEX_SERVER_INI");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Paths p = saved;
        p.installDir = dir.filePath(QStringLiteral("install"));
        setPaths(p);
        const QString shipped = p.installDir + QStringLiteral("/server.ini");
        const QString own = dir.filePath(QStringLiteral("etc/server.ini"));
        auto writeIni = [](const QString &file, const char *password, int mode) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            // A failed ASSERT inside the lambda returns from the lambda only, so the case goes on
            // and its later checks fail as well.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Server]\nUser=user\nDatabase=ambrovex\n");
            if (password)
                f.write(QByteArray("Password=") + password + "\n");
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        };
        writeIni(shipped, c.shipped, c.shippedMode);
        if (c.own)
            writeIni(own, c.own, c.ownMode);
        // The variable points at the protected copy's path; it is set even in cases where no file
        // was written there.
        qputenv("AMBROVEX_SERVER_INI", own.toUtf8());
        TPrefs prefs(dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("Ambrovex.ini")));
        if (c.prefs)
            prefs.WriteString(QStringLiteral("Server"), QStringLiteral("Password"), false, QString::fromLatin1(c.prefs));
        // Removing the error log leaves only this case's warnings to inspect.
        QFile::remove(ErrorLog::fileName());

        const ServerAccount account = ServerAccount::fromSettings(&prefs);
        EXPECT_EQ(account.password, QString::fromLatin1(c.expected));
        EXPECT_EQ(account.user, QStringLiteral("user"));

        QFile log(ErrorLog::fileName());
        const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        EXPECT_EQ(logged.contains(shipped), c.warnShipped) << logged.toStdString();
        // The protected copy's warning is told apart from a mere mention of its path by the text
        // ", which" right after the path.
        EXPECT_EQ(logged.contains(own + QStringLiteral(", which")), c.warnOwn) << logged.toStdString();
        for (const char *secret : {c.shipped, c.own, c.prefs}) {
            if (secret) {
                EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret;
            }
        }
    }
    setPaths(saved);
    // A variable that was unset before the test is unset again rather than left empty.
    if (savedEnv.isNull())
        qunsetenv("AMBROVEX_SERVER_INI");
    else
        qputenv("AMBROVEX_SERVER_INI", savedEnv);
}
