/*
 * Exercises the SQL helper layer with GoogleTest. It covers literal writers that turn dates,
 * times, numbers, booleans and text into engine-neutral SQL, and builders that assemble INSERT and
 * UPDATE statements. It covers rewriters that splice WHERE, HAVING and ORDER BY into existing
 * statements, plus search-criteria parsing, day-count and calendar helpers, and a string cipher.
 * Several tests swap the process-wide default QLocale through LocaleGuard: output that must not
 * depend on the locale is checked under a comma-decimal German locale, while parsing of typed
 * input is pinned to British or US rules. One test prepares thousands of generated literals in an
 * in-memory SQLite database to confirm each reads back byte for byte.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "data/sqldialect.h"
#include "data/sqlhelpers.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace {

// Replaces the default locale for the guard's lifetime and puts the earlier one back on
// destruction, so a failed expectation cannot leak a foreign locale into later tests. saved is
// default-constructed before the constructor body runs, so it captures the default that setDefault
// is about to replace. Guards nest: the inner one restores the outer one's locale first.
struct LocaleGuard {
    explicit LocaleGuard(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved); }
    QLocale saved;
};

// Britain reads typed dates day first and uses a decimal point; Germany uses a decimal comma,
// which shows whether SQL output stays point-separated regardless of locale.
const QLocale kBritish(QLocale::English, QLocale::UnitedKingdom);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// ---- literals -------------------------------------------------------------------

TEST(SqlLiterals, WriteEngineNeutralText)
{
    const QDate d(2005, 3, 7);
    // SQLTime drops seconds fractions while SQLDateTime keeps milliseconds. SQLFloat prints at
    // most 15 significant digits, so 0.1 + 0.2 comes out as 0.3. Invalid dates, NaN and infinity
    // all become NULL. The smallest int64 is written as -9223372036854775807LL - 1 because the
    // literal 9223372036854775808 does not fit in a long long.
    const std::pair<QString, QString> cases[] = {
        {SQLDate(d), "'2005-03-07'"},
        {SQLDate(QDate(1, 1, 1)), "'0001-01-01'"},
        {SQLDate(QDate()), "NULL"},
        {SQLTime(QTime(9, 5)), "'09:05:00'"},
        {SQLTime(QTime(9, 5, 7, 250)), "'09:05:07'"},
        {SQLTime(QTime(23, 59, 59, 999)), "'23:59:59'"},
        {SQLTime(QTime()), "NULL"},
        {SQLDateTime(QDateTime(d, QTime(14, 30))), "'2005-03-07 14:30:00'"},
        {SQLDateTime(QDateTime(d, QTime(14, 30, 5, 900))), "'2005-03-07 14:30:05.900'"}, // stamps keep milliseconds
        {SQLDateTime(QDateTime()), "NULL"},
        {SQLBool(true), "TRUE"},
        {SQLBool(false), "FALSE"},
        {SQLFloat(1.5), "1.5"},
        {SQLFloat(-0.25), "-0.25"},
        {SQLFloat(0.1 + 0.2), "0.3"},
        {SQLFloat(1.0 / 3.0), "0.333333333333333"},
        {SQLFloat(1e20), "1e+20"},
        {SQLFloat(1.5e-7), "1.5e-07"},
        {SQLFloat(100), "100"},
        {SQLFloat(std::nan("")), "NULL"},
        {SQLFloat(std::numeric_limits<double>::infinity()), "NULL"},
        {SQLCurr(Currency::parse("1234.5000")), "1234.5"},
        {SQLCurr(Currency::parse("-0.0001")), "-0.0001"},
        {SQLInt(-9223372036854775807LL - 1), "-9223372036854775808"},
        {SQLStrUpper("o'brien"), "'O''BRIEN'"},
    };
    for (const auto &[actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

// Writers must emit a decimal point even here. Criteria typed by the user are read in this locale,
// so "1,5" means 1.5, yet "1.5; 3" still parses. In the quick search, "SELECT * FROM Inv" has no
// alias for Amount, so the bare column name is used.
TEST(SqlLiterals, NumbersKeepTheirPointInAGermanLocale)
{
    LocaleGuard guard(kGerman);
    EXPECT_EQ(SQLFloat(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(SQLCurr(Currency::parse("1234.5")), QStringLiteral("1234.5"));
    EXPECT_EQ(SQLDateTime(QDateTime(QDate(2005, 3, 7), QTime(14, 30))), QStringLiteral("'2005-03-07 14:30:00'"));
    EXPECT_EQ(NumericCriteria("Amount", "1,5"), QStringLiteral("((Amount IN (1.5)))"));
    EXPECT_EQ(NumericCriteria("Amount", "1,5..2,5; >0,5"),
              QStringLiteral("((Amount BETWEEN 1.5 AND 2.5) OR (Amount>0.5))"));
    EXPECT_EQ(NumericCriteria("Amount", "1.5; 3"), QStringLiteral("((Amount IN (1.5,3)))"));
    const QVector<FieldDef> cols = {{"Amount", FieldKind::Money}};
    EXPECT_EQ(QuickSearchCondition(cols, "SELECT * FROM Inv", "2,75", ""), QStringLiteral("(Amount=2.75)"));
}

// Empty text and text made only of NUL both give NULL, and embedded NULs are removed. Single
// quotes are doubled. Backslashes and line breaks pass through unchanged, because a standard SQL
// string literal gives them no special meaning.
TEST(SqlLiterals, TextIsQuotedAndEmptyTextIsNull)
{
    const std::pair<QString, QString> cases[] = {
        {"", "NULL"},
        {QString(QChar(0)), "NULL"},
        {"O'Brien", "'O''Brien'"},
        {"line1\r\nline2", "'line1\r\nline2'"},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "'ab'"},
        {"C:\\temp\\", "'C:\\temp\\'"},
        {"''", "''''''"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(SQLStr(text), expected);
}

// Any text written with SQLStr reads back unchanged (NUL aside) and never changes
// the shape of the statement around it.
TEST(SqlLiterals, SqlStrRoundTripsArbitraryTextThroughSqlite)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The pieces include quote, comment, statement-ending and backslash sequences that would end
    // the literal early or start a second statement if quoting were wrong. Mixed with these are
    // control characters, combining marks, a byte-order mark and multi-unit emoji.
    const QStringList pieces = {
        "'",  "''", "\\", "\\'", "--", ";", "/*", "*/", "\"", "\r", "\n", "\t", QString(QChar(0)), QString(QChar(1)),
        QString(QChar(0x1f)), QString(QChar(0x7f)), "%", "_", " ", "a", "Z", "é", "ß", "日本", "Ж", "عربى",
        QStringLiteral("😀"), QStringLiteral("👩‍👩‍👧"), QString(QChar(0x301)), QString(QChar(0xfeff)), "E'", "$$",
        "#13", "NULL", "' OR '1'='1", "'); DROP TABLE t; --", "\\x00"};
    // A fixed seed makes every run build the same 3000 strings, so a failure repeats.
    QRandomGenerator rng(20050307);
    for (int n = 0; n < 3000; ++n) {
        QString text;
        // bounded(0, 16) yields 0 to 15 pieces. A count of 0 gives empty text, which must come
        // back as SQL NULL.
        const int count = rng.bounded(0, 16);
        for (int i = 0; i < count; ++i) {
            // One piece in four is a random code point from 1 up to 0x10FFFF.
            if (rng.bounded(4) == 0) {
                char32_t cp;
                do
                    cp = char32_t(rng.bounded(1, 0x110000));
                while (cp >= 0xD800 && cp <= 0xDFFF);
                text += QString::fromUcs4(&cp, 1);
            } else {
                text += pieces[rng.bounded(int(pieces.size()))];
            }
        }
        QString expected = text;
        // SQLStr removes NUL characters, so the expected value drops them too.
        expected.remove(QChar(0));
        const QString sql = QStringLiteral("SELECT ") + SQLStr(text) + QStringLiteral(", 42");
        // The dialect translator must return the statement untouched for both engines, meaning
        // nothing inside the literal looked like syntax to rewrite.
        for (const SqlEngineKind kind : {SqlEngineKind::Sqlite, SqlEngineKind::Postgres})
            ASSERT_EQ(translateSql(sql, kind), sql) << "a literal was rewritten";

        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, &tail), SQLITE_OK)
            << sqlite3_errmsg(db) << " in " << utf8.constData();
        // If tail stopped short, the literal would have closed early and let text after it form
        // another statement.
        EXPECT_EQ(tail, utf8.constData() + utf8.size()) << "more than one statement";
        ASSERT_EQ(sqlite3_column_count(stmt), 2);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        // Two columns, with 42 as the second, show that the literal closed exactly where SQLStr
        // ended it.
        EXPECT_EQ(sqlite3_column_int(stmt, 1), 42);
        if (expected.isEmpty()) {
            EXPECT_EQ(sqlite3_column_type(stmt, 0), SQLITE_NULL);
        } else {
            // Compared as bytes: QString::fromUtf8 would drop a leading byte-order mark.
            const QByteArray back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                  sqlite3_column_bytes(stmt, 0));
            EXPECT_EQ(back, expected.toUtf8());
        }
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        // Each statement is finalized before the next iteration, since sqlite3_close refuses to
        // close a connection with statements still open.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

TEST(SqlLiterals, IdListsAreNumbersOnly)
{
    // An empty list gives "-1" rather than empty text, so an IN list built from it is never empty.
    EXPECT_EQ(SQLIDList(QList<qint64>{}), QStringLiteral("-1"));
    EXPECT_EQ(SQLIDList(QList<qint64>{10, -1, 1234567890123456789LL}), QStringLiteral("10,-1,1234567890123456789"));
    // The text form trims spaces around each ID and skips the empty entry after a trailing comma.
    // Any entry that is not an integer throws instead of being passed into SQL.
    EXPECT_EQ(SQLIDList(QStringLiteral(" 1, 2 ,3,")), QStringLiteral("1,2,3"));
    EXPECT_EQ(SQLIDList(QString()), QStringLiteral("-1"));
    EXPECT_THROW(SQLIDList(QStringLiteral("1) OR (1=1")), EAmbrovexError);
    EXPECT_THROW(SQLIDList(QStringLiteral("1,a")), EAmbrovexError);
    // Both a null variant and a typed but null qint64 read as 0.
    EXPECT_EQ(LargeIntValue(QVariant()), 0);
    EXPECT_EQ(LargeIntValue(QVariant(QMetaType::fromType<qint64>())), 0);
    EXPECT_EQ(LargeIntValue(QVariant(qint64(1234567890123456789LL))), 1234567890123456789LL);
}

// ---- statement builders ----------------------------------------------------------

TEST(SqlBuilders, InsertAndUpdate)
{
    // Names and values are joined with commas in order, and values are taken as ready SQL
    // literals, so quoting is the caller's job. Empty lists and lists of unequal length throw,
    // with a message naming the builder.
    EXPECT_EQ(BuildSQLInsert("Per", {"ID", "Lastname"}, {"5", "'Smith'"}),
              QStringLiteral("INSERT INTO Per (ID,Lastname) VALUES (5,'Smith');"));
    EXPECT_EQ(BuildSQLUpdate("Per", {"Lastname", "Title"}, {"'Smith'", "NULL"}, "WHERE ID=5"),
              QStringLiteral("UPDATE Per SET Lastname='Smith',Title=NULL WHERE ID=5;"));
    const std::pair<QStringList, QStringList> mismatched[] = {{{}, {}}, {{"A", "B"}, {"1"}}};
    for (const auto &[names, values] : mismatched) {
        try {
            BuildSQLInsert("Per", names, values);
            ADD_FAILURE() << "no exception";
        } catch (const EAmbrovexError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("BuildSQLInsert failed"));
        }
        try {
            BuildSQLUpdate("Per", names, values, "WHERE ID=1");
            ADD_FAILURE() << "no exception";
        } catch (const EAmbrovexError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("BuildSQLUpdate failed"));
        }
    }
}

// ---- clause insertion -----------------------------------------------------------

TEST(SqlClauses, AddWhere)
{
    // AddWhere places the new condition first and joins it with AND. When a WHERE already exists,
    // both sides are parenthesized so a top-level OR keeps its meaning. Without one, the condition
    // goes in verbatim before GROUP BY or ORDER BY. The condition is added to every part of a
    // UNION, but across several statements only the last SELECT changes. Keywords inside quoted
    // text, comments and sub-queries are ignored. A blank condition or a non-SELECT statement
    // leaves the SQL unchanged.
    struct Case {
        const char *sql, *condition, *expected;
    };
    const Case cases[] = {
        {"SELECT * FROM Per ORDER BY Lastname", "(ID>0)", "SELECT * FROM Per WHERE (ID>0) ORDER BY Lastname"},
        {"SELECT * FROM Per", "ID>0", "SELECT * FROM Per WHERE ID>0"},
        // an existing condition with a top-level OR keeps its meaning
        {"SELECT * FROM Per WHERE A=1 OR B=2 ORDER BY ID", "C=3",
         "SELECT * FROM Per WHERE (C=3) AND (A=1 OR B=2) ORDER BY ID"},
        {"select * from Per where (A=1) order by ID", "(ID>0)", "select * from Per where (ID>0) AND (A=1) order by ID"},
        {"SELECT Per_ID, COUNT(*) FROM App GROUP BY Per_ID ORDER BY 2", "(ID>0)",
         "SELECT Per_ID, COUNT(*) FROM App WHERE (ID>0) GROUP BY Per_ID ORDER BY 2"},
        // every part of a UNION
        {"SELECT ID FROM Per WHERE A=1 UNION SELECT ID FROM Staff ORDER BY 1", "(ID>0)",
         "SELECT ID FROM Per WHERE (ID>0) AND (A=1) UNION SELECT ID FROM Staff WHERE (ID>0) ORDER BY 1"},
        // only the last statement that selects
        {"DROP TABLE IF EXISTS T; SELECT * FROM Per; UPDATE X SET A=1;", "(ID>0)",
         "DROP TABLE IF EXISTS T; SELECT * FROM Per WHERE (ID>0); UPDATE X SET A=1;"},
        // keywords inside literals, comments and sub-queries do not count
        {"SELECT * FROM Per WHERE Notes = 'where ; union order by' -- where\nORDER BY ID", "(ID>0)",
         "SELECT * FROM Per WHERE (ID>0) AND (Notes = 'where ; union order by') -- where\nORDER BY ID"},
        {"SELECT * FROM (SELECT * FROM Per WHERE A=1) P ORDER BY X", "(ID>0)",
         "SELECT * FROM (SELECT * FROM Per WHERE A=1) P WHERE (ID>0) ORDER BY X"},
        {"SELECT * FROM Per", "  ", "SELECT * FROM Per"},
        {"UPDATE Per SET A=1", "(ID>0)", "UPDATE Per SET A=1"},
    };
    // Streaming c.sql labels a failure with the statement that produced it.
    for (const Case &c : cases)
        EXPECT_EQ(AddWhere(c.sql, c.condition), QString::fromUtf8(c.expected)) << c.sql;
}

TEST(SqlClauses, AddHaving)
{
    // AddHaving follows the same rules as AddWhere. The clause goes after GROUP BY and before
    // ORDER BY, and an existing HAVING with OR gets wrapped in parentheses.
    EXPECT_EQ(AddHaving("SELECT Per_ID, SUM(X) FROM T GROUP BY Per_ID ORDER BY Per_ID", "SUM(X)>0"),
              QStringLiteral("SELECT Per_ID, SUM(X) FROM T GROUP BY Per_ID HAVING SUM(X)>0 ORDER BY Per_ID"));
    EXPECT_EQ(AddHaving("SELECT Per_ID FROM T GROUP BY Per_ID HAVING COUNT(*)>1 OR MAX(X)=0", "(SUM(X)>0)"),
              QStringLiteral("SELECT Per_ID FROM T GROUP BY Per_ID HAVING (SUM(X)>0) AND (COUNT(*)>1 OR MAX(X)=0)"));
    EXPECT_EQ(AddHaving("SELECT Per_ID FROM T GROUP BY Per_ID", "COUNT(*)>1"),
              QStringLiteral("SELECT Per_ID FROM T GROUP BY Per_ID HAVING COUNT(*)>1"));
    EXPECT_EQ(AddHaving("SELECT 1", ""), QStringLiteral("SELECT 1"));
}

TEST(SqlClauses, AddOrderBy)
{
    struct Case {
        const char *sql, *order;
        bool first;
        const char *expected;
    };
    // With first set, the new keys go before the existing ones; otherwise they go after. A
    // trailing NOCASE stays once, at the end: "ORDER BY Firstname NOCASE" plus "Lastname" with
    // first false gives "Firstname,Lastname NOCASE". A trailing semicolon stays after the list. An
    // order that is empty or is only NOCASE changes nothing.
    const Case cases[] = {
        {"SELECT * FROM Per", "Lastname NOCASE", false, "SELECT * FROM Per ORDER BY Lastname NOCASE"},
        {"SELECT * FROM Per ORDER BY Firstname NOCASE", "Lastname NOCASE", true,
         "SELECT * FROM Per ORDER BY Lastname,Firstname NOCASE"},
        {"SELECT * FROM Per ORDER BY Firstname NOCASE", "Lastname", false,
         "SELECT * FROM Per ORDER BY Firstname,Lastname NOCASE"},
        {"SELECT * FROM Per ORDER BY Firstname", "Lastname DESC, ID", true,
         "SELECT * FROM Per ORDER BY Lastname DESC, ID,Firstname"},
        {"select * from Per order by Firstname;", "ID", false, "select * from Per order by Firstname,ID;"},
        {"SELECT * FROM Per", "NOCASE", false, "SELECT * FROM Per"},
        {"SELECT * FROM Per", "", true, "SELECT * FROM Per"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddOrderBy(c.sql, c.order, c.first), QString::fromUtf8(c.expected)) << c.sql << " + " << c.order;
}

// ---- expressions and conditions --------------------------------------------------

TEST(SqlExpressions, ColumnExpression)
{
    struct Case {
        const char *sql, *column, *expected;
    };
    // ColumnExpression returns the select-list expression behind an alias. Commas inside quotes or
    // parentheses do not split items. Aliases match case-insensitively, across CR LF, and when
    // written in double quotes, but only as whole names, so Category_ID is not Category. A column
    // covered only by Per.* comes back as its own name.
    const Case cases[] = {
        {"SELECT Per.*, PatCat.Name AS Category FROM Per", "Category", "PatCat.Name"},
        {"SELECT Per.* FROM Per", "Lastname", "Lastname"},
        {"SELECT Per.ID, IF(Per.Deleted, 'Yes, deleted', 'No') AS DelText FROM Per", "DelText",
         "IF(Per.Deleted, 'Yes, deleted', 'No')"},
        {"SELECT Per.Lastname AS \"Last Name\" FROM Per", "Last Name", "Per.Lastname"},
        // a longer alias that starts with the name is another column
        {"SELECT A.ID AS Category_ID, PatCat.Name AS Category FROM Per", "Category", "PatCat.Name"},
        {"SELECT\r\nPatCat.Name\r\nas category\r\nFROM Per", "Category", "PatCat.Name"},
        {"SELECT (Amount*2) AS Double, Amount*3 AS Triple FROM T", "Triple", "Amount*3"},
        {"SELECT 'a b' AS Text FROM T", "Text", "'a b'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnExpression(c.sql, c.column), QString::fromUtf8(c.expected)) << c.sql;
}

TEST(SqlExpressions, NumericCriteria)
{
    LocaleGuard guard(kBritish);
    struct Case {
        const char *criteria, *expected;
    };
    // Semicolons separate alternatives that are ORed together. Plain numbers, comma-separated
    // numbers and "=" terms gather into one IN list. "a..b" becomes BETWEEN, and <, <=, > and >=
    // become comparisons. The whole result is wrapped in one more pair of parentheses. Blank
    // criteria give an empty string.
    const Case cases[] = {
        {"5", "((Amount IN (5)))"},
        {"1, 3; 10..20", "((Amount IN (1,3)) OR (Amount BETWEEN 10 AND 20))"},
        {">=100", "((Amount>=100))"},
        {"1 , 2", "((Amount IN (1,2)))"},
        {"=7; <=2.5; >-1", "((Amount IN (7)) OR (Amount<=2.5) OR (Amount>-1))"},
        {"0.5..1.25", "((Amount BETWEEN 0.5 AND 1.25))"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NumericCriteria("Amount", c.criteria), QString::fromUtf8(c.expected)) << c.criteria;

    // Rejected forms include <>, =>, a trailing operator, exponent and hex notation, a stray
    // parenthesis and free text, so none of them reaches the SQL.
    for (const char *bad : {"<>5", "abc", "1..x", "=>5", "5>", "1e5", "'; DROP TABLE Per; --", "1)", "0x10"}) {
        try {
            NumericCriteria("Inv.Total", bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EFriendlyException &e) {
            // The friendly message puts the quoted input and explanation before the bar and a
            // title naming the field after it.
            EXPECT_EQ(e.message(), QStringLiteral("\"") + QString::fromUtf8(bad)
                                       + QStringLiteral("\" is not a valid search criteria for a numeric field."
                                                        "|Invalid Criteria for Inv.Total"));
        }
    }
}

TEST(SqlExpressions, QuickSearchCondition)
{
    LocaleGuard guard(kBritish);
    const QString sql = QStringLiteral(
        "SELECT Per.ID AS ID, Per.Lastname AS Lastname, Per.DOB AS DOB, App.Start AS Start, Inv.Total AS Total, "
        "Per.Notes AS Notes, Per.Deleted AS Deleted, App.StartTime AS StartTime FROM Per");
    // Memo, Boolean and Time columns never produce a condition in these cases; only ID, Lastname,
    // DOB, Start and Total do.
    const QVector<FieldDef> cols = {{"ID", FieldKind::LargeInt},   {"Lastname", FieldKind::String},
                                    {"DOB", FieldKind::Date},      {"Start", FieldKind::DateTime},
                                    {"Total", FieldKind::Money},   {"Notes", FieldKind::Memo},
                                    {"Deleted", FieldKind::Boolean}, {"StartTime", FieldKind::Time}};
    struct Case {
        const char *text, *allowed, *expected;
    };
    // Each matching column contributes one condition, using the expression behind its alias, and
    // the conditions are ORed. A string column gets a half-open range under the case-insensitive
    // collation, with the upper bound being the typed text plus a fixed suffix, along with an
    // upper-cased LIKE prefix. "42" also fits the integer ID and the money Total; "4.5" fits only
    // Total. A British "07/03/2005" is 7 March, matched exactly on DOB and as a one-day range on
    // Start. The allowed list matches names case-insensitively, so "lastname" selects Lastname.
    const Case cases[] = {
        {"smi", "", "((Per.Lastname COLLATE ambrovex_ci >= 'smi') AND (Per.Lastname COLLATE ambrovex_ci < 'smi\xEF\xBF\xBF') AND (UPPER(Per.Lastname) LIKE 'SMI%'))"},
        {"O'Br", "", "((Per.Lastname COLLATE ambrovex_ci >= 'O''Br') AND (Per.Lastname COLLATE ambrovex_ci < 'O''Br\xEF\xBF\xBF') AND (UPPER(Per.Lastname) LIKE 'O''BR%'))"},
        {"42", "", "(Per.ID=42) OR ((Per.Lastname COLLATE ambrovex_ci >= '42') AND (Per.Lastname COLLATE ambrovex_ci < '42\xEF\xBF\xBF') AND (UPPER(Per.Lastname) LIKE '42%')) OR (Inv.Total=42)"},
        {"4.5", "", "((Per.Lastname COLLATE ambrovex_ci >= '4.5') AND (Per.Lastname COLLATE ambrovex_ci < '4.5\xEF\xBF\xBF') AND (UPPER(Per.Lastname) LIKE '4.5%')) OR (Inv.Total=4.5)"},
        {"07/03/2005", "",
         "((Per.Lastname COLLATE ambrovex_ci >= '07/03/2005') AND (Per.Lastname COLLATE ambrovex_ci < '07/03/2005\xEF\xBF\xBF') AND (UPPER(Per.Lastname) LIKE '07/03/2005%')) OR (Per.DOB='2005-03-07') OR ((App.Start >= '2005-03-07') AND "
         "(App.Start < '2005-03-08'))"},
        {"42", "lastname,Total", "((Per.Lastname COLLATE ambrovex_ci >= '42') AND (Per.Lastname COLLATE ambrovex_ci < '42\xEF\xBF\xBF') AND (UPPER(Per.Lastname) LIKE '42%')) OR (Inv.Total=42)"},
        {"", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuickSearchCondition(cols, sql, c.text, c.allowed), QString::fromUtf8(c.expected)) << c.text;
    // A two-digit year typed in a locale that writes them takes the nearer century.
    LocaleGuard us(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(QuickSearchCondition(cols, sql, "3/7/05", "DOB"), QStringLiteral("(Per.DOB='2005-03-07')"));
    EXPECT_EQ(QuickSearchCondition(cols, sql, "3/7/1905", "DOB"), QStringLiteral("(Per.DOB='1905-03-07')"));
}

TEST(SqlExpressions, AddressBlocks)
{
    const QString crlf = QStringLiteral("'\r\n'");
    // Each part is wrapped as COALESCE(part || separator, ''). Because || with a NULL operand
    // yields NULL, a missing part drops out together with its space or line break. Line breaks are
    // written as a quoted CR LF literal.
    const QString block = AddressBlockSQL("P", "Addr");
    EXPECT_TRUE(block.startsWith(QStringLiteral("(COALESCE(P.Title || ' ', '') || COALESCE(P.Firstname || ' ', '') || "
                                                "COALESCE(P.Lastname, '') || ")
                                 + crlf))
        << block.toStdString();
    EXPECT_TRUE(block.endsWith(QStringLiteral(" AS Addr")));
    EXPECT_TRUE(block.contains(QStringLiteral("COALESCE(P.Company || ") + crlf));
    // The second variant leaves out Company, and with an empty alias it ends at the expression
    // with no AS.
    EXPECT_FALSE(AddressBlockSQL2("P", "").contains(QStringLiteral("Company")));
    EXPECT_TRUE(AddressBlockSQL2("P", "").endsWith(QStringLiteral("Country || '\r\n', ''))")));
    // Dropping the eight characters of " AS Addr" leaves exactly the expression, which
    // ColumnExpression must recover in spite of the commas and quoted line breaks inside it.
    EXPECT_EQ(ColumnExpression(QStringLiteral("SELECT ") + block + QStringLiteral(" FROM Per P"), "Addr"),
              block.left(block.size() - 8));
    for (const SqlEngineKind kind : {SqlEngineKind::Sqlite, SqlEngineKind::Postgres})
        EXPECT_EQ(translateSql(block, kind), block);
}

// ---- day counts and dates ------------------------------------------------------------

TEST(DayCounts, MatchTheOldDateType)
{
    struct Case {
        double days;
        QDateTime dateTime;
    };
    // Day 0 is midnight on 1899-12-30, and the fraction is the time of day, so 36526.5 is noon on
    // 2000-01-01. For negative values, the whole part counts days back and the fraction still runs
    // forward: -1.25 gives day -1 (1899-12-29) at 0.25 of a day (06:00). Both directions must
    // agree.
    const Case cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2, QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {36526.5, QDateTime(QDate(2000, 1, 1), QTime(12, 0))},
        {38418 + 1.0 / 1440, QDateTime(QDate(2005, 3, 7), QTime(0, 1))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DaysToDateTime(c.days), c.dateTime) << c.days;
        EXPECT_DOUBLE_EQ(DateTimeToDays(c.dateTime), c.days);
    }
    // The fraction falls short of a whole day by under a microsecond, so rounding carries the
    // result to midnight on 8 March.
    EXPECT_EQ(DaysToDateTime(38418.99999999999), QDateTime(QDate(2005, 3, 8), QTime(0, 0))) << "rounds into the next day";
    EXPECT_EQ(DaysToTime(0.75), QTime(18, 0));
    EXPECT_EQ(DaysToDate(38418.75), QDate(2005, 3, 7));
    EXPECT_DOUBLE_EQ(DateToDays(QDate(2005, 3, 7)), 38418);
    EXPECT_DOUBLE_EQ(TimeToDays(QTime(6, 0)), 0.25);
    // NaN gives an invalid QDateTime rather than some arbitrary date.
    EXPECT_FALSE(DaysToDateTime(std::nan("")).isValid());
}

TEST(DateHelpers, WeeksMonthsAndYears)
{
    // Weeks run Monday to Sunday, and WeekdayNumber counts Monday as 0.
    const QDate wed(2005, 3, 9);
    EXPECT_EQ(StartOfWeek(wed), QDate(2005, 3, 7));
    EXPECT_EQ(EndOfWeek(wed), QDate(2005, 3, 13));
    EXPECT_EQ(StartOfWeek(QDate(2005, 3, 13)), QDate(2005, 3, 7));
    EXPECT_EQ(EndOfWeek(QDate(2005, 3, 7)), QDate(2005, 3, 13));
    const QDateTime monday(QDate(2005, 3, 7), QTime(10, 30));
    // For a QDateTime, StartOfWeek keeps the time only when the date already is Monday; otherwise
    // it returns Monday at midnight. EndOfWeek returns Sunday at midnight.
    EXPECT_EQ(StartOfWeek(monday), monday) << "already that day";
    EXPECT_EQ(StartOfWeek(QDateTime(wed, QTime(10, 30))), QDateTime(QDate(2005, 3, 7), QTime(0, 0)));
    EXPECT_EQ(EndOfWeek(monday), QDateTime(QDate(2005, 3, 13), QTime(0, 0)));
    EXPECT_EQ(StartOfMonth(wed), QDate(2005, 3, 1));
    EXPECT_EQ(EndOfMonth(QDate(2004, 2, 10)), QDate(2004, 2, 29));
    EXPECT_EQ(StartOfYear(wed), QDate(2005, 1, 1));
    EXPECT_EQ(EndOfYear(wed), QDate(2005, 12, 31));
    EXPECT_EQ(WeekdayNumber(QDate(2005, 3, 7)), 0);
    EXPECT_EQ(WeekdayNumber(QDate(2005, 3, 13)), 6);
    EXPECT_EQ(WeekdayName(0), QStringLiteral("Monday"));
    EXPECT_EQ(WeekdayName(6), QStringLiteral("Sunday"));
    // 1900 is not a leap year but 2000 is, following the century rule.
    const std::tuple<int, int, int> months[] = {{2004, 2, 29}, {2005, 2, 28}, {1900, 2, 28},
                                                {2000, 2, 29}, {2005, 4, 30}, {2005, 12, 31}};
    for (const auto &[year, month, days] : months)
        EXPECT_EQ(DaysInMonth(year, month), days) << year << "-" << month;
    // MonthsAgo clamps to the last day of a shorter month: 31 March minus one month is 28
    // February.
    EXPECT_EQ(MonthsAgo(1, QDate(2005, 3, 31)), QDate(2005, 2, 28));
    EXPECT_EQ(MonthsAgo(12, QDate(2004, 2, 29)), QDate(2003, 2, 28));
    // The date comes from the second argument and the time from the first.
    EXPECT_EQ(CombineDateTime(monday, QDateTime(wed, QTime(1, 2))), QDateTime(wed, QTime(10, 30)));
}

TEST(DateHelpers, RangesAndOverlaps)
{
    auto at = [](int hour) { return QDateTime(QDate(2005, 3, 7), QTime(hour, 0)); };
    // The start is inclusive. The end counts only when the last argument is true.
    EXPECT_TRUE(InRange(at(9), at(9), at(10), false));
    EXPECT_FALSE(InRange(at(10), at(9), at(10), false));
    EXPECT_TRUE(InRange(at(10), at(9), at(10), true));
    EXPECT_FALSE(InRange(at(8), at(9), at(10), true));
    struct Case {
        int s1, e1, s2, e2;
        bool overlap;
    };
    // Ranges that merely touch, such as 9-11 and 11-12, do not overlap, so back-to-back slots are
    // allowed.
    const Case cases[] = {
        {9, 11, 10, 12, true}, {9, 11, 8, 10, true}, {9, 11, 8, 12, true}, {9, 11, 9, 11, true},
        {9, 11, 11, 12, false}, {9, 11, 7, 9, false}, {9, 11, 9, 10, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RangesOverlap(at(c.s1), at(c.e1), at(c.s2), at(c.e2)), c.overlap)
            << c.s1 << "-" << c.e1 << " vs " << c.s2 << "-" << c.e2;
}

TEST(DateHelpers, MonthFromText)
{
    // Names match as case-insensitive prefixes of the month, so "uly" fails and "augu" works.
    // "ju", which begins both June and July, gives -1. Digits 1 to 12 are accepted directly, while
    // 0, 13 and empty text give -1.
    const std::pair<const char *, int> cases[] = {
        {"Sep", 9}, {"sept", 9}, {"mar", 3},  {"ju", -1}, {"12", 12}, {"1", 1},   {"13", -1}, {"0", -1},
        {"june", 6}, {"JUL", 7}, {"may", 5}, {"augu", 8}, {"xyz", -1}, {"uly", -1}, {"", -1},
    };
    for (const auto &[text, month] : cases)
        EXPECT_EQ(MonthFromText(text), month) << text;
}

TEST(DateHelpers, ElapsedAndAgeTexts)
{
    struct Case {
        QDate earlier, later;
        const char *text;
    };
    // ElapsedText takes the later date first. It counts whole years, then months, then days, omits
    // zero units and uses singular forms for one. From 31 January, one month lands on 28 February
    // and one more day reaches 1 March. From 2003-12-20, one year reaches 2004-12-20, and 21 days
    // more reach 2005-01-10.
    const Case cases[] = {
        {QDate(2005, 3, 7), QDate(2005, 3, 7), "0 days"},
        {QDate(2004, 3, 1), QDate(2005, 4, 2), "1 year 1 month 1 day"},
        {QDate(2005, 1, 31), QDate(2005, 3, 1), "1 month 1 day"},
        {QDate(2000, 1, 1), QDate(2005, 1, 1), "5 years"},
        {QDate(2005, 1, 1), QDate(2005, 1, 3), "2 days"},
        {QDate(2005, 1, 1), QDate(2005, 3, 1), "2 months"},
        {QDate(2003, 12, 20), QDate(2005, 1, 10), "1 year 21 days"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ElapsedText(c.later, c.earlier), QString::fromUtf8(c.text)) << c.text;

    const QDate birth(1970, 5, 10);
    const QDate today(2005, 3, 7);
    // The May birthday has not yet come by 7 March 2005, so the age is 34, not 35.
    EXPECT_EQ(AgeText(birth, AgeForm::Years, today), QStringLiteral("34"));
    EXPECT_EQ(AgeText(birth, AgeForm::YearsMonths, today), QStringLiteral("34 yrs 9 mnths"));
    EXPECT_EQ(AgeText(birth, AgeForm::Full, today), QStringLiteral("34 years, 9 months, 28 days"));
}

TEST(DateHelpers, TextsFollowTheLocaleWithFourDigitYears)
{
    LocaleGuard guard(QLocale(QLocale::English, QLocale::UnitedStates));
    // The short format is forced to a four-digit year even though the US locale's own short format
    // uses two digits.
    EXPECT_TRUE(ShortDateFormat().contains(QStringLiteral("yyyy")));
    EXPECT_EQ(DateText(QDate(2005, 3, 7)), QStringLiteral("3/7/2005"));
    EXPECT_TRUE(DateText(QDate(2005, 3, 7), false).startsWith(QStringLiteral("Mon ")));
    // The long form begins with the abbreviated weekday, and the weekday appears only once.
    EXPECT_EQ(DateText(QDate(2005, 3, 7), false).count(QStringLiteral("Mon")), 1);
    // With false, the time comes out in 24-hour form although the US locale writes 12-hour times.
    EXPECT_EQ(TimeText(QTime(14, 5), false), QStringLiteral("14:05"));
}

TEST(DateHelpers, UniversalDates)
{
    // The universal form is always dd-MM-yyyy, whatever the locale. Parsing also accepts one-digit
    // day and month.
    EXPECT_EQ(DTDateToStrUni(QDate(2005, 3, 7)), QStringLiteral("07-03-2005"));
    EXPECT_EQ(DTStrToDateUni(QStringLiteral("07-03-2005")), QDate(2005, 3, 7));
    EXPECT_EQ(DTStrToDateUni(QStringLiteral("7-3-2005")), QDate(2005, 3, 7));
    {
        LocaleGuard guard(kGerman);
        EXPECT_EQ(DTStrToDateUni(DTDateToStrUni(QDate(1999, 12, 31))), QDate(1999, 12, 31));
    }
    // Impossible dates, missing or extra parts, non-digits, other separators, a leading minus and
    // empty text all throw, with a message ending in the rejected text.
    for (const char *bad : {"31-02-2005", "1-2", "aa-01-2005", "01-01-2005-1", "", "01/01/2005", "-1-1-2005"}) {
        try {
            DTStrToDateUni(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EAmbrovexError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("DTStrToDateUni failed - Invalid universal date : ") + bad);
        }
    }
}

// ---- cipher ----------------------------------------------------------------------------

TEST(StringCipher, RoundTripsAndCarriesItsOwnKey)
{
    const QStringList texts = {"", "secret", "O'Brien \"quoted\"", "päßwörd 日本 😀", QString(200, QChar(u'x'))};
    // Output is only uppercase hex digits, and the + means even empty text encrypts to something
    // non-empty.
    QRegularExpression hexOnly(QStringLiteral("^[0-9A-F]+$"));
    for (const QString &text : texts) {
        const QString random = EncryptString(text);
        EXPECT_TRUE(hexOnly.match(random).hasMatch()) << random.toStdString();
        EXPECT_EQ(DecryptString(random), text);
        const QString keyed = EncryptString(text, 0x5A);
        EXPECT_EQ(DecryptString(keyed, 0x5A), text);
        // The plain UTF-8 hex of the text must not appear in the output. A key one off from the
        // one used must not decrypt the text.
        if (!text.isEmpty()) {
            EXPECT_FALSE(random.contains(QString::fromLatin1(text.toUtf8().toHex().toUpper())));
            EXPECT_NE(DecryptString(keyed, 0x5B), text);
        }
    }
    // Eight encryptions of the same text must not all match, showing that a fresh key is chosen
    // per call when none is given.
    QSet<QString> seen;
    for (int i = 0; i < 8; ++i)
        seen.insert(EncryptString(QStringLiteral("same")));
    EXPECT_GT(seen.size(), 1) << "a random key gives different texts";
}

TEST(StringCipher, DamagedTextGivesAMessageNotAnException)
{
    // Decryption never throws. A bad length gives a message carrying that length, and other damage
    // gives a fixed failure message.
    const QString good = EncryptString(QStringLiteral("password"));
    EXPECT_EQ(DecryptString(good.left(good.size() - 1)),
              QStringLiteral("Invalid string length to unencrypt (%1)").arg(good.size() - 1));
    QString tampered = good;
    // Toggling between '0' and '1' always changes the digit while keeping it valid hex, so only
    // the content check can catch it.
    tampered[6] = tampered[6] == u'0' ? u'1' : u'0';
    EXPECT_EQ(DecryptString(tampered), QStringLiteral("String failed encrypt algorithm"));
    EXPECT_EQ(DecryptString(QStringLiteral("ZZZZZZZZ")), QStringLiteral("String failed encrypt algorithm"));
    // A two-character input gets the content failure rather than the length message.
    EXPECT_EQ(DecryptString(QStringLiteral("12")), QStringLiteral("String failed encrypt algorithm"));
}

} // namespace
