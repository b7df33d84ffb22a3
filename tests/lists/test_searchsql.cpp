/*
 * Checks the pure functions that turn search-panel entries into SQL fragments and readable
 * descriptions: single-line conditions, joining lines with AND or ANY, date periods relative to a
 * given today, month and day/month parsing, ORDER BY text, which grid columns get a search line
 * and of what kind, and the text round trip of named values. Each test feeds fixed inputs and
 * compares the result with literal strings, so any change in spacing or bracketing of the
 * generated SQL shows up here. The date tests run under the BritishDates fixture, which makes UK
 * English the default locale for the test body and puts the earlier default back afterwards,
 * because dates in the input texts are read as the user's short dates.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "lists/namedvalues.h"
#include "lists/searchsql.h"

#include <QLocale>


namespace {

// Dates in texts are the user's short dates; the tests pin them to dd/MM/yyyy.
class BritishDates : public ::testing::Test {
protected:
    // The current default is saved before it is replaced, so that later tests in the same process
    // do not inherit dd/MM/yyyy parsing.
    void SetUp() override
    {
        // A default-constructed QLocale is a copy of the current default locale, which is exactly
        // what TearDown must restore.
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// Shorthand that keeps each table row to one line; QDate itself yields an invalid date for an
// impossible day.
QDate ymd(int y, int m, int d)
{
    return QDate(y, m, d);
}

} // namespace

// Each row pairs a builder call with the exact SQL expected; an empty expected string means the
// line adds no condition at all. Trace for "sm*th" with Start: the text is upper-cased, * becomes
// %, and a trailing % is added so the match is anchored only at the start, giving 'SM%TH%'. Any
// puts % on both sides; Exact adds none and turns ? into _.
TEST(SearchConditions, OneLineTable)
{
    // The row holds the already computed result, so every builder runs while the array is built;
    // one that threw would end the whole test rather than fail a single row.
    struct Case {
        QString got;
        const char *expected;
    };
    // The quote row shows the user's quote doubled to '' so the text after it stays inside the
    // literal. YesNo 2 means neither, the whole day 00:00 to 23:59:59 means no time limit, spaces
    // in a person list are dropped, lookup -1 means none, and numeric criteria split alternatives
    // on ';', list values with ',' and take '..' as a range, joined with OR.
    const Case cases[] = {
        {TextCondition(QStringLiteral("Lastname"), QStringLiteral("sm*th"), TextMatch::Start), "(UPPER(Lastname) LIKE 'SM%TH%')"},
        {TextCondition(QStringLiteral("Lastname"), QStringLiteral("mit"), TextMatch::Any), "(UPPER(Lastname) LIKE '%MIT%')"},
        {TextCondition(QStringLiteral("Lastname"), QStringLiteral("Sm?th"), TextMatch::Exact), "(UPPER(Lastname) LIKE 'SM_TH')"},
        // a quote stays inside the literal
        {TextCondition(QStringLiteral("Lastname"), QStringLiteral("o'b') OR (1=1"), TextMatch::Start),
         "(UPPER(Lastname) LIKE 'O''B'') OR (1=1%')"},
        // the wildcards are the user's, not the expression's
        {TextCondition(QStringLiteral("A*B"), QStringLiteral("x"), TextMatch::Exact), "(UPPER(A*B) LIKE 'X')"},
        {TextCondition(QStringLiteral("Lastname"), QString(), TextMatch::Any), ""},
        {YesNoCondition(QStringLiteral("Consent"), 2), ""},
        {YesNoCondition(QStringLiteral("Consent"), 1), "(Consent = TRUE)"},
        {YesNoCondition(QStringLiteral("Consent"), 0), "(Consent = FALSE)"},
        {TimeCondition(QStringLiteral("StartTime"), QTime(0, 0), QTime(23, 59, 59)), ""},
        {TimeCondition(QStringLiteral("StartTime"), QTime(9, 0), QTime(23, 59, 59)),
         "(StartTime BETWEEN '09:00:00' AND '23:59:59')"},
        {TimeCondition(QStringLiteral("StartTime"), QTime(0, 0), QTime(23, 59)), "(StartTime BETWEEN '00:00:00' AND '23:59:00')"},
        {PersonCondition(QStringLiteral("GPPer.ID"), QStringLiteral("12, 7")), "(GPPer.ID IN (12,7))"},
        {PersonCondition(QStringLiteral("GPPer.ID"), QString()), ""},
        {LookupCondition(QStringLiteral("PatCat.ID"), 4), "(PatCat.ID=4)"},
        {LookupCondition(QStringLiteral("PatCat.ID"), -1), ""},
        {NumericCriteria(QStringLiteral("Amount"), QStringLiteral("1, 3; 10..20")), "((Amount IN (1,3)) OR (Amount BETWEEN 10 AND 20))"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
    // The two malformed inputs are expected to raise different exception types, so a caller
    // catching only one of them would miss the other.
    EXPECT_THROW(PersonCondition(QStringLiteral("GPPer.ID"), QStringLiteral("1) OR (1=1")), EAmbrovexError);
    EXPECT_THROW(NumericCriteria(QStringLiteral("Amount"), QStringLiteral("5; DROP")), EFriendlyException);
}

// Empty strings among the lines are skipped, so the three entries here join as two conditions.
TEST(SearchConditions, JoiningLines)
{
    const QStringList two{QStringLiteral("(A)"), QString(), QStringLiteral("(B)")};
    // With the second argument false the lines are joined with AND and not bracketed again.
    EXPECT_EQ(JoinConditions(two, false, false), QStringLiteral("(A) AND (B)"));
    // ANY keeps its two blanks before OR and is closed in brackets, so a list's own
    // "AND base condition" still applies to every row.
    EXPECT_EQ(JoinConditions(two, true, false), QStringLiteral("((A)  OR (B))"));
    // With the third argument true the extra blank before OR is left out; the brackets stay.
    EXPECT_EQ(JoinConditions(two, true, true), QStringLiteral("((A) OR (B))"));
    // A single line is returned as it is, even under ANY, and an empty list yields an empty string
    // rather than "()".
    EXPECT_EQ(JoinConditions({QStringLiteral("(A)")}, true, false), QStringLiteral("(A)"));
    EXPECT_EQ(JoinConditions({}, true, false), QString());
    // Descriptions joined under ANY use the same two-blank " OR" separator as the SQL.
    EXPECT_EQ(JoinDescriptions({QStringLiteral("a"), QStringLiteral("b")}, true), QStringLiteral("a  OR b"));

    // The cases show the check ignores case and that "Summary", which only starts with SUM, is not
    // taken as an aggregate.
    EXPECT_TRUE(IsAggregateExpression(QStringLiteral("SUM(Total)")));
    EXPECT_TRUE(IsAggregateExpression(QStringLiteral("count(ID)")));
    EXPECT_FALSE(IsAggregateExpression(QStringLiteral("Summary")));
}

// Each case fixes today, so the expected from and to dates, both inclusive, do not depend on the
// clock.
TEST_F(BritishDates, PeriodRanges)
{
    struct Case {
        int period;
        QDate today, from, to;
    };
    // Leap years matter: Last Month seen from 15 March ends on 29 February in 2024 and on the 28th
    // in 2023; from 10 January it reaches back into December of the year before.
    const Case cases[] = {
        // Last Month on 15 March: all of February, leap or not
        {spLastMonth, ymd(2024, 3, 15), ymd(2024, 2, 1), ymd(2024, 2, 29)},
        {spLastMonth, ymd(2023, 3, 15), ymd(2023, 2, 1), ymd(2023, 2, 28)},
        {spLastMonth, ymd(2024, 1, 10), ymd(2023, 12, 1), ymd(2023, 12, 31)},
        {spNextMonth, ymd(2024, 1, 31), ymd(2024, 2, 1), ymd(2024, 2, 29)},
        {spThisMonth, ymd(2023, 2, 10), ymd(2023, 2, 1), ymd(2023, 2, 28)},
        // weeks run Monday to Sunday; 13 March 2024 is a Wednesday, the 17th a Sunday
        {spThisWeek, ymd(2024, 3, 13), ymd(2024, 3, 11), ymd(2024, 3, 17)},
        {spThisWeek, ymd(2024, 3, 17), ymd(2024, 3, 11), ymd(2024, 3, 17)},
        {spThisWeek, ymd(2024, 3, 11), ymd(2024, 3, 11), ymd(2024, 3, 17)},
        {spLastWeek, ymd(2024, 3, 13), ymd(2024, 3, 4), ymd(2024, 3, 10)},
        {spNextWeek, ymd(2024, 3, 17), ymd(2024, 3, 18), ymd(2024, 3, 24)},
        {spLastYear, ymd(2024, 3, 15), ymd(2023, 1, 1), ymd(2023, 12, 31)},
        {spNextYear, ymd(2024, 3, 15), ymd(2025, 1, 1), ymd(2025, 12, 31)},
        {spThisYear, ymd(2024, 3, 15), ymd(2024, 1, 1), ymd(2024, 12, 31)},
        {spYesterday, ymd(2024, 3, 1), ymd(2024, 2, 29), ymd(2024, 2, 29)},
        {spTomorrow, ymd(2023, 12, 31), ymd(2024, 1, 1), ymd(2024, 1, 1)},
    };
    // Failures print the period's name, looked up by its constant, and today in ISO form; this
    // relies on SearchPeriodNames being in the same order as the sp constants.
    for (const Case &c : cases) {
        const SearchDateRange r = PeriodRange(c.period, c.today);
        EXPECT_EQ(r.from, c.from) << SearchPeriodNames().at(c.period).toStdString() << " " << c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(r.to, c.to) << SearchPeriodNames().at(c.period).toStdString() << " " << c.today.toString(Qt::ISODate).toStdString();
    }
    // Under the fixture PeriodText writes dd/MM/yyyy, a range as "from - to" and a single day as
    // one date with no dash.
    EXPECT_EQ(PeriodText(spLastMonth, ymd(2024, 3, 15)), QStringLiteral("01/02/2024 - 29/02/2024"));
    EXPECT_EQ(PeriodText(spToday, ymd(2024, 3, 15)), QStringLiteral("15/03/2024"));
    // One name for each period constant, and name lookup ignores case and keeps the trailing "..."
    // of the day-of-month entry.
    EXPECT_EQ(SearchPeriodNames().size(), spPeriodCount);
    EXPECT_EQ(SearchPeriodFromName(QStringLiteral("last month")), spLastMonth);
    EXPECT_EQ(SearchPeriodFromName(QStringLiteral("On day of month...")), spDayOfMonth);
}

// Upper bounds are exclusive and fall on the day after the last date, so a value with a time of
// day still matches on that last day. Trace: 01/02/2024 - 29/02/2024 gives DOB >= '2024-02-01' AND
// DOB < '2024-03-01'.
TEST_F(BritishDates, DateConditions)
{
    const QDate today = ymd(2024, 3, 15);
    struct Case {
        int period;
        const char *text, *expected;
    };
    // On Date is expected without the outer brackets that Today gets, and On or Before 10/03
    // becomes < '2024-03-11'. In the rubbish row the unreadable start falls back to today, 15
    // March, and the end 20/03 becomes < '2024-03-21'; an empty text gives no condition for any
    // period.
    const Case cases[] = {
        {spLastMonth, "01/02/2024 - 29/02/2024", "((DOB >= '2024-02-01') AND (DOB < '2024-03-01'))"},
        {spToday, "15/03/2024", "((DOB >= '2024-03-15') AND (DOB < '2024-03-16'))"},
        {spOnDate, "29/02/2024", "(DOB >= '2024-02-29') AND (DOB < '2024-03-01')"},
        {spOnOrAfter, "10/03/2024", "(DOB >= '2024-03-10')"},
        {spOnOrBefore, "10/03/2024", "(DOB < '2024-03-11')"},
        {spDuringMonth, "MONTH=February", "(EXTRACT(MONTH FROM DOB)=2)"},
        {spDayOfMonth, "DAY=7 MONTH=October", "((EXTRACT(DAY FROM DOB)=7) AND (EXTRACT(MONTH FROM DOB)=10))"},
        {spBetween, "01/01/2024 - 31/12/2024", "((DOB >= '2024-01-01') AND (DOB < '2025-01-01'))"},
        // a part that is no date counts as today
        {spBetween, "rubbish - 20/03/2024", "((DOB >= '2024-03-15') AND (DOB < '2024-03-21'))"},
        {spNone, "", ""},
        {spDuringMonth, "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateCondition(QStringLiteral("DOB"), c.period, QString::fromUtf8(c.text), today), QString::fromUtf8(c.expected))
            << c.text;
}

// Month input is a number from 1 to 12 or the start of a month's name; -1 means not understood.
// "ju" fits both June and July and fails, "sept" is longer than three letters yet still matches,
// and 0, 13 and an empty text fail.
TEST(SearchInput, MonthAndDayMonth)
{
    struct MonthCase {
        const char *text;
        int month;
    };
    const MonthCase months[] = {{"1", 1},    {"12", 12}, {"13", -1},  {"0", -1},  {"sept", 9}, {"Feb", 2},
                                {"mar", 3},  {"ju", -1}, {"xyz", -1}, {"", -1},   {"december", 12}};
    for (const MonthCase &c : months)
        EXPECT_EQ(ParseMonthInput(QString::fromUtf8(c.text)), c.month) << c.text;

    struct DayCase {
        const char *text;
        bool ok;
        int day, month;
    };
    // Spaces around either part are ignored and the month may be a name; a day outside 1 to 31, a
    // three-digit day, month 13, a missing slash or a non-number all fail. The out-values are
    // checked only on success.
    const DayCase days[] = {{"7/10", true, 7, 10},  {" 7 / oct ", true, 7, 10}, {"31/12", true, 31, 12},
                            {"32/1", false, 0, 0},  {"0/5", false, 0, 0},       {"123/1", false, 0, 0},
                            {"7/13", false, 0, 0},  {"7", false, 0, 0},         {"x/1", false, 0, 0}};
    for (const DayCase &c : days) {
        int day = 0, month = 0;
        EXPECT_EQ(ParseDayMonthInput(QString::fromUtf8(c.text), &day, &month), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(day, c.day) << c.text;
            EXPECT_EQ(month, c.month) << c.text;
        }
    }
    // The "DAY=n MONTH=Name" text stored for a day-of-month line is built here and read back by
    // the two readers, so these three must keep the same format.
    EXPECT_EQ(DayMonthPeriodText(7, 10), QStringLiteral("DAY=7 MONTH=October"));
    EXPECT_EQ(MonthOfPeriodText(DayMonthPeriodText(7, 10)), 10);
    EXPECT_EQ(DayOfPeriodText(DayMonthPeriodText(7, 10)), 7);
}

// These are the readable forms of the same lines; the tests pin the exact wording, including how
// each date period is phrased and that a person line lists its IDs.
TEST_F(BritishDates, Descriptions)
{
    const QDate today = ymd(2024, 3, 15);
    struct Case {
        QString got;
        const char *expected;
    };
    const Case cases[] = {
        {TextDescription(QStringLiteral("Lastname"), QStringLiteral("Sm")), "Lastname contains \"Sm\""},
        {ValueDescription(QStringLiteral("Category"), QStringLiteral("Sports")), "Category is Sports"},
        {YesNoDescription(QStringLiteral("Consent"), 1), "Consent=True"},
        {YesNoDescription(QStringLiteral("Consent"), 0), "Consent=False"},
        {DateDescription(QStringLiteral("DOB"), spToday, QStringLiteral("15/03/2024"), today), "DOB is 15/03/2024"},
        {DateDescription(QStringLiteral("DOB"), spOnOrAfter, QStringLiteral("01/03/2024"), today), "DOB is after 01/03/2024"},
        {DateDescription(QStringLiteral("DOB"), spOnOrBefore, QStringLiteral("01/03/2024"), today), "DOB is before 01/03/2024"},
        {DateDescription(QStringLiteral("DOB"), spDuringMonth, QStringLiteral("MONTH=May"), today), "DOB is during the month of May"},
        {DateDescription(QStringLiteral("DOB"), spDayOfMonth, QStringLiteral("DAY=7 MONTH=October"), today),
         "DOB is on the 7 day of the October month"},
        {DateDescription(QStringLiteral("DOB"), spLastMonth, QStringLiteral("01/02/2024 - 29/02/2024"), today),
         "DOB is between 01/02/2024 and 29/02/2024"},
        {PersonDescription(QStringLiteral("GP"), QStringLiteral("3,4")), "GP in this list (3,4)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}

// Entries with an empty field are skipped, ascending adds nothing, descending adds DESC, and the
// expected text ends with NOCASE after the last entry; when no entry has a field the result is
// empty.
TEST(SearchSort, OrderByText)
{
    EXPECT_EQ(OrderByText({{QStringLiteral("Lastname"), true}, {QString(), true}, {QStringLiteral("DOB"), false}}), QStringLiteral("Lastname, DOB DESC NOCASE"));
    EXPECT_EQ(OrderByText({{QString(), true}, {QString(), false}}), QString());
}

// ColumnExpression finds the expression behind an alias in the select list, or the bare name when
// there is none. The cases show that ID, an alias starting with an underscore, a TRIM and an
// integer cast get no search line, while a cast to Time and an aliased reference do.
TEST(SearchColumns, WhichColumnsGetLines)
{
    // The column expression behind grid aliases.
    const QString sql = QStringLiteral("SELECT Per.ID, Firstname, PatCat.ID AS Category_ID, PatCat.Name AS _Category, "
                        "TRIM(BOTH ' ' FROM Code) AS TrimCode, CAST(StartTime AS Time) AS AppTime, "
                        "CAST(Total AS INTEGER) AS Whole, GPPer.ID AS GeneralPractitioner_ID FROM Per");
    struct Case {
        const char *column, *expression;
        bool line;
    };
    const Case cases[] = {
        {"ID", "ID", false},
        {"Firstname", "Firstname", true},
        {"Category_ID", "PatCat.ID", true},
        {"_Category", "PatCat.Name", false},
        {"TrimCode", "TRIM(BOTH ' ' FROM Code)", false},
        {"AppTime", "CAST(StartTime AS Time)", true},
        {"Whole", "CAST(Total AS INTEGER)", false},
        {"GeneralPractitioner_ID", "GPPer.ID", true},
    };
    for (const Case &c : cases) {
        const QString e = ColumnExpression(sql, QString::fromUtf8(c.column));
        EXPECT_EQ(e, QString::fromUtf8(c.expression)) << c.column;
        EXPECT_EQ(ColumnGetsLine(QString::fromUtf8(c.column), e), c.line) << c.column;
    }

    // LargeInt columns that refer to a person, such as GPPer.ID or a _Per_ID column, are Person
    // lines whatever the third argument; other LargeInt columns are Lookup only when it is true,
    // and Number otherwise.
    EXPECT_EQ(LineKindOf(FieldKind::LargeInt, QStringLiteral("GPPer.ID"), false), SearchLineKind::Person);
    EXPECT_EQ(LineKindOf(FieldKind::LargeInt, QStringLiteral("Per.GP_Per_ID"), true), SearchLineKind::Person);
    EXPECT_EQ(LineKindOf(FieldKind::LargeInt, QStringLiteral("PatCat.ID"), true), SearchLineKind::Lookup);
    EXPECT_EQ(LineKindOf(FieldKind::LargeInt, QStringLiteral("PatCat.ID"), false), SearchLineKind::Number);
    EXPECT_EQ(LineKindOf(FieldKind::Money, QStringLiteral("Total"), false), SearchLineKind::Number);
    EXPECT_EQ(LineKindOf(FieldKind::DateTime, QStringLiteral("CreatedDT"), false), SearchLineKind::Date);
    EXPECT_EQ(LineKindOf(FieldKind::Memo, QStringLiteral("Notes"), false), SearchLineKind::None);

    struct LookupCase {
        const char *expression;
        bool found;
        LookupList list;
    };
    // The lookup list is chosen from the table prefix, or from a Clinic_ID column with or without
    // a table; for the unknown expressions the function returns false and the preset value of
    // which is never checked.
    const LookupCase lookups[] = {
        {"PatCat.ID", true, LookupList::PatientCategories},   {"CR_Staff.ID", true, LookupList::Staff},
        {"Clinic_ID", true, LookupList::Clinics},             {"Per.Clinic_ID", true, LookupList::Clinics},
        {"SessOutcome.ID", true, LookupList::Outcomes},       {"ReferredCat.ID", true, LookupList::ReferredBy},
        {"Invoice.ID", false, LookupList::Staff},             {"Total", false, LookupList::Staff},
    };
    for (const LookupCase &c : lookups) {
        LookupList which = LookupList::Staff;
        EXPECT_EQ(LookupListForExpression(QString::fromUtf8(c.expression), &which), c.found) << c.expression;
        if (c.found) {
            EXPECT_EQ(which, c.list) << c.expression;
        }
    }
}

// Keys holding brackets, commas, quotes or a backslash, and values holding a pipe, newline,
// carriage return or backslash, must survive toText followed by fromText unchanged.
TEST(SearchNamedValues, TextRoundTripKeepsAwkwardKeysAndValues)
{
    TNamedValues nv;
    nv.setValue(QStringLiteral("Values"), QStringLiteral("IF(a=b, 'x', 'y')"), QStringLiteral("first|1"));
    nv.setValue(QStringLiteral("Values"), QStringLiteral("[odd] key\\"), QStringLiteral("two\nlines\\ and \r"));
    nv.setBool(QStringLiteral("Sorting"), QStringLiteral("Sort1_Asc"), false);
    nv.setValue(QStringLiteral("Sorting"), QStringLiteral("Sort1_Field"), QString());

    const TNamedValues back = TNamedValues::fromText(nv.toText());
    // Section and key lookups ignore case: "values" finds the Values section and the upper-cased
    // key finds the stored one.
    EXPECT_EQ(back.keys(QStringLiteral("values")), nv.keys(QStringLiteral("Values")));
    EXPECT_EQ(back.value(QStringLiteral("Values"), QStringLiteral("if(A=B, 'x', 'y')")), QStringLiteral("first|1"));
    EXPECT_EQ(back.value(QStringLiteral("Values"), QStringLiteral("[odd] key\\")), QStringLiteral("two\nlines\\ and \r"));
    // A missing key gives back the default passed in, so Sort2_Asc reads true, while a key stored
    // with an empty value still counts as contained.
    EXPECT_FALSE(back.boolValue(QStringLiteral("Sorting"), QStringLiteral("Sort1_Asc"), true));
    EXPECT_TRUE(back.boolValue(QStringLiteral("Sorting"), QStringLiteral("Sort2_Asc"), true));
    EXPECT_TRUE(back.contains(QStringLiteral("Sorting"), QStringLiteral("Sort1_Field")));

    // Erasing works on a copy, matches the section name regardless of case and leaves other
    // sections alone.
    TNamedValues erased = back;
    erased.eraseSection(QStringLiteral("VALUES"));
    EXPECT_FALSE(erased.hasSection(QStringLiteral("Values")));
    EXPECT_TRUE(erased.hasSection(QStringLiteral("Sorting")));
}
