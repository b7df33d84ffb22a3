#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "lists/namedvalues.h"
#include "lists/searchsql.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// Dates in texts are the user's short dates; the tests pin them to dd/MM/yyyy.
class BritishDates : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

QDate ymd(int y, int m, int d)
{
    return QDate(y, m, d);
}

} // namespace

TEST(SearchConditions, OneLineTable)
{
    struct Case {
        QString got;
        const char *expected;
    };
    const Case cases[] = {
        {TextCondition(u"Lastname"_s, u"sm*th"_s, TextMatch::Start), "(UPPER(Lastname) LIKE 'SM%TH%')"},
        {TextCondition(u"Lastname"_s, u"mit"_s, TextMatch::Any), "(UPPER(Lastname) LIKE '%MIT%')"},
        {TextCondition(u"Lastname"_s, u"Sm?th"_s, TextMatch::Exact), "(UPPER(Lastname) LIKE 'SM_TH')"},
        // a quote stays inside the literal
        {TextCondition(u"Lastname"_s, u"o'b') OR (1=1"_s, TextMatch::Start),
         "(UPPER(Lastname) LIKE 'O''B'') OR (1=1%')"},
        // the wildcards are the user's, not the expression's
        {TextCondition(u"A*B"_s, u"x"_s, TextMatch::Exact), "(UPPER(A*B) LIKE 'X')"},
        {TextCondition(u"Lastname"_s, QString(), TextMatch::Any), ""},
        {YesNoCondition(u"Consent"_s, 2), ""},
        {YesNoCondition(u"Consent"_s, 1), "(Consent = TRUE)"},
        {YesNoCondition(u"Consent"_s, 0), "(Consent = FALSE)"},
        {TimeCondition(u"StartTime"_s, QTime(0, 0), QTime(23, 59, 59)), ""},
        {TimeCondition(u"StartTime"_s, QTime(9, 0), QTime(23, 59, 59)),
         "(StartTime BETWEEN '09:00:00' AND '23:59:59')"},
        {TimeCondition(u"StartTime"_s, QTime(0, 0), QTime(23, 59)), "(StartTime BETWEEN '00:00:00' AND '23:59:00')"},
        {PersonCondition(u"GPPer.ID"_s, u"12, 7"_s), "(GPPer.ID IN (12,7))"},
        {PersonCondition(u"GPPer.ID"_s, QString()), ""},
        {LookupCondition(u"PatCat.ID"_s, 4), "(PatCat.ID=4)"},
        {LookupCondition(u"PatCat.ID"_s, -1), ""},
        {NumericCriteria(u"Amount"_s, u"1, 3; 10..20"_s), "((Amount IN (1,3)) OR (Amount BETWEEN 10 AND 20))"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
    EXPECT_THROW(PersonCondition(u"GPPer.ID"_s, u"1) OR (1=1"_s), EAmbrovexError);
    EXPECT_THROW(NumericCriteria(u"Amount"_s, u"5; DROP"_s), EFriendlyException);
}

TEST(SearchConditions, JoiningLines)
{
    const QStringList two{u"(A)"_s, QString(), u"(B)"_s};
    EXPECT_EQ(JoinConditions(two, false, false), u"(A) AND (B)"_s);
    // ANY keeps its two blanks before OR and is closed in brackets, so a list's own
    // "AND base condition" still applies to every row.
    EXPECT_EQ(JoinConditions(two, true, false), u"((A)  OR (B))"_s);
    EXPECT_EQ(JoinConditions(two, true, true), u"((A) OR (B))"_s);
    EXPECT_EQ(JoinConditions({u"(A)"_s}, true, false), u"(A)"_s);
    EXPECT_EQ(JoinConditions({}, true, false), QString());
    EXPECT_EQ(JoinDescriptions({u"a"_s, u"b"_s}, true), u"a  OR b"_s);

    EXPECT_TRUE(IsAggregateExpression(u"SUM(Total)"_s));
    EXPECT_TRUE(IsAggregateExpression(u"count(ID)"_s));
    EXPECT_FALSE(IsAggregateExpression(u"Summary"_s));
}

TEST_F(BritishDates, PeriodRanges)
{
    struct Case {
        int period;
        QDate today, from, to;
    };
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
    for (const Case &c : cases) {
        const SearchDateRange r = PeriodRange(c.period, c.today);
        EXPECT_EQ(r.from, c.from) << SearchPeriodNames().at(c.period).toStdString() << " " << c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(r.to, c.to) << SearchPeriodNames().at(c.period).toStdString() << " " << c.today.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(PeriodText(spLastMonth, ymd(2024, 3, 15)), u"01/02/2024 - 29/02/2024"_s);
    EXPECT_EQ(PeriodText(spToday, ymd(2024, 3, 15)), u"15/03/2024"_s);
    EXPECT_EQ(SearchPeriodNames().size(), spPeriodCount);
    EXPECT_EQ(SearchPeriodFromName(u"last month"_s), spLastMonth);
    EXPECT_EQ(SearchPeriodFromName(u"On day of month..."_s), spDayOfMonth);
}

TEST_F(BritishDates, DateConditions)
{
    const QDate today = ymd(2024, 3, 15);
    struct Case {
        int period;
        const char *text, *expected;
    };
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
        EXPECT_EQ(DateCondition(u"DOB"_s, c.period, QString::fromUtf8(c.text), today), QString::fromUtf8(c.expected))
            << c.text;
}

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
    EXPECT_EQ(DayMonthPeriodText(7, 10), u"DAY=7 MONTH=October"_s);
    EXPECT_EQ(MonthOfPeriodText(DayMonthPeriodText(7, 10)), 10);
    EXPECT_EQ(DayOfPeriodText(DayMonthPeriodText(7, 10)), 7);
}

TEST_F(BritishDates, Descriptions)
{
    const QDate today = ymd(2024, 3, 15);
    struct Case {
        QString got;
        const char *expected;
    };
    const Case cases[] = {
        {TextDescription(u"Lastname"_s, u"Sm"_s), "Lastname contains \"Sm\""},
        {ValueDescription(u"Category"_s, u"Sports"_s), "Category is Sports"},
        {YesNoDescription(u"Consent"_s, 1), "Consent=True"},
        {YesNoDescription(u"Consent"_s, 0), "Consent=False"},
        {DateDescription(u"DOB"_s, spToday, u"15/03/2024"_s, today), "DOB is 15/03/2024"},
        {DateDescription(u"DOB"_s, spOnOrAfter, u"01/03/2024"_s, today), "DOB is after 01/03/2024"},
        {DateDescription(u"DOB"_s, spOnOrBefore, u"01/03/2024"_s, today), "DOB is before 01/03/2024"},
        {DateDescription(u"DOB"_s, spDuringMonth, u"MONTH=May"_s, today), "DOB is during the month of May"},
        {DateDescription(u"DOB"_s, spDayOfMonth, u"DAY=7 MONTH=October"_s, today),
         "DOB is on the 7 day of the October month"},
        {DateDescription(u"DOB"_s, spLastMonth, u"01/02/2024 - 29/02/2024"_s, today),
         "DOB is between 01/02/2024 and 29/02/2024"},
        {PersonDescription(u"GP"_s, u"3,4"_s), "GP in this list (3,4)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}

TEST(SearchSort, OrderByText)
{
    EXPECT_EQ(OrderByText({{u"Lastname"_s, true}, {QString(), true}, {u"DOB"_s, false}}), u"Lastname, DOB DESC NOCASE"_s);
    EXPECT_EQ(OrderByText({{QString(), true}, {QString(), false}}), QString());
}

TEST(SearchColumns, WhichColumnsGetLines)
{
    // The column expression behind grid aliases.
    const QString sql = u"SELECT Per.ID, Firstname, PatCat.ID AS Category_ID, PatCat.Name AS _Category, "
                        u"TRIM(BOTH ' ' FROM Code) AS TrimCode, CAST(StartTime AS Time) AS AppTime, "
                        u"CAST(Total AS INTEGER) AS Whole, GPPer.ID AS GeneralPractitioner_ID FROM Per"_s;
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

    EXPECT_EQ(LineKindOf(FieldKind::LargeInt, u"GPPer.ID"_s, false), SearchLineKind::Person);
    EXPECT_EQ(LineKindOf(FieldKind::LargeInt, u"Per.GP_Per_ID"_s, true), SearchLineKind::Person);
    EXPECT_EQ(LineKindOf(FieldKind::LargeInt, u"PatCat.ID"_s, true), SearchLineKind::Lookup);
    EXPECT_EQ(LineKindOf(FieldKind::LargeInt, u"PatCat.ID"_s, false), SearchLineKind::Number);
    EXPECT_EQ(LineKindOf(FieldKind::Money, u"Total"_s, false), SearchLineKind::Number);
    EXPECT_EQ(LineKindOf(FieldKind::DateTime, u"CreatedDT"_s, false), SearchLineKind::Date);
    EXPECT_EQ(LineKindOf(FieldKind::Memo, u"Notes"_s, false), SearchLineKind::None);

    struct LookupCase {
        const char *expression;
        bool found;
        LookupList list;
    };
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

TEST(SearchNamedValues, TextRoundTripKeepsAwkwardKeysAndValues)
{
    TNamedValues nv;
    nv.setValue(u"Values"_s, u"IF(a=b, 'x', 'y')"_s, u"first|1"_s);
    nv.setValue(u"Values"_s, u"[odd] key\\"_s, u"two\nlines\\ and \r"_s);
    nv.setBool(u"Sorting"_s, u"Sort1_Asc"_s, false);
    nv.setValue(u"Sorting"_s, u"Sort1_Field"_s, QString());

    const TNamedValues back = TNamedValues::fromText(nv.toText());
    EXPECT_EQ(back.keys(u"values"_s), nv.keys(u"Values"_s));
    EXPECT_EQ(back.value(u"Values"_s, u"if(A=B, 'x', 'y')"_s), u"first|1"_s);
    EXPECT_EQ(back.value(u"Values"_s, u"[odd] key\\"_s), u"two\nlines\\ and \r"_s);
    EXPECT_FALSE(back.boolValue(u"Sorting"_s, u"Sort1_Asc"_s, true));
    EXPECT_TRUE(back.boolValue(u"Sorting"_s, u"Sort2_Asc"_s, true));
    EXPECT_TRUE(back.contains(u"Sorting"_s, u"Sort1_Field"_s));

    TNamedValues erased = back;
    erased.eraseSection(u"VALUES"_s);
    EXPECT_FALSE(erased.hasSection(u"Values"_s));
    EXPECT_TRUE(erased.hasSection(u"Sorting"_s));
}
