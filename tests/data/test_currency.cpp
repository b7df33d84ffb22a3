/*
 * Tests Currency, a fixed-point amount kept as a 64-bit raw count of ten-thousandths (12.5 is raw
 * 125000). The tests cover parsing and shortest formatting, refusal of malformed or out-of-range
 * text, independence from the default locale, checked arithmetic and half-to-even rounding. They
 * also cover percentages and multiply-divide with one rounding, conversion from doubles, and
 * passage through QVariant. Failures are expected as thrown errors.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "data/currency.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// Parses Latin-1 test text; bad text throws, so a wrong case in a table fails at once.
Currency money(const char *text)
{
    return Currency::parse(QString::fromLatin1(text));
}

// Restores the default locale after a test changes it.
struct LocaleGuard {
    // Default-constructed, it copies the default locale in force when the guard is made, so the
    // destructor restores that locale even when an expectation fails.
    QLocale saved;
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

TEST(Currency, ParsesAndFormatsExactly)
{
    struct Case {
        const char *text;
        qint64 raw;
        const char *shortest;
    };
    // Surrounding spaces, a leading plus, a missing whole or fractional part and trailing zeros
    // past the fourth decimal are accepted; the last two cases are the exact ends of the signed
    // 64-bit raw range.
    const Case cases[] = {
        {"0", 0, "0"},
        {"12.5", 125000, "12.5"},
        {"-0.0001", -1, "-0.0001"},
        {"+3", 30000, "3"},
        {"  7.25 ", 72500, "7.25"},
        {"1.50000000", 15000, "1.5"},
        {".5", 5000, "0.5"},
        {"5.", 50000, "5"},
        {"-0", 0, "0"},
        {"00012.3400", 123400, "12.34"},
        {"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
        {"-922337203685477.5808", INT64_MIN, "-922337203685477.5808"},
    };
    for (const Case &c : cases) {
        const Currency m = money(c.text);
        EXPECT_EQ(m.raw(), c.raw) << c.text;
        EXPECT_EQ(m.toString(), QString::fromLatin1(c.shortest)) << c.text;
        EXPECT_EQ(Currency::parse(m.toString()), m) << c.text;
    }
}

TEST(Currency, RejectsWhatIsNotAnAmount)
{
    // A non-zero fifth decimal, exponents, hex, grouping by comma or space and amounts one raw
    // step past either end are refused: parse throws and tryParse returns false.
    for (const char *text : {"", " ", ".", "-", "+-1", "--1", "1,5", "1.23456", "1e5", "abc", "1.2.3", "1 000",
                             "0x10", "12a", "922337203685477.5808", "-922337203685477.5809", "99999999999999999999"}) {
        EXPECT_THROW(Currency::parse(QString::fromLatin1(text)), EAmbrovexError) << text;
        EXPECT_FALSE(Currency::tryParse(QString::fromLatin1(text), nullptr)) << text;
    }
    EXPECT_THROW(Currency::parse(QStringLiteral("١٢")), EAmbrovexError) << "digits of other scripts";
}

TEST(Currency, IgnoresTheLocale)
{
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(money("1234.5").toString(), QStringLiteral("1234.5"));
    // Padding to two decimals still uses a dot under the German default locale.
    EXPECT_EQ(money("1234.5").toString(2), QStringLiteral("1234.50"));
    EXPECT_THROW(money("1234,5"), EAmbrovexError);
}

TEST(Currency, AddsSubtractsComparesAndRefusesToOverflow)
{
    EXPECT_EQ(money("0.1") + money("0.2"), money("0.3"));
    EXPECT_EQ(money("10") - money("10.0001"), money("-0.0001"));
    EXPECT_EQ(-money("5.5"), money("-5.5"));
    EXPECT_LT(money("-1"), money("0.0001"));
    EXPECT_GT(money("100"), money("99.9999"));
    Currency total;
    for (int i = 0; i < 10; ++i)
        total += money("0.1");
    EXPECT_EQ(total, money("1"));
    EXPECT_EQ(money("1.99") * 3, money("5.97"));
    EXPECT_EQ(3 * money("-1.99"), money("-5.97"));

    // Each operation that would leave the raw range throws; negating the minimum fails because its
    // positive counterpart is one step beyond the maximum.
    EXPECT_THROW(Currency::max() + money("0.0001"), EAmbrovexError);
    EXPECT_THROW(Currency::min() - money("0.0001"), EAmbrovexError);
    EXPECT_THROW(-Currency::min(), EAmbrovexError);
    EXPECT_THROW(Currency::max() * 2, EAmbrovexError);
    EXPECT_THROW(Currency::fromUnits(INT64_MAX / 1000), EAmbrovexError);
}

TEST(Currency, RoundsHalvesToEven)
{
    struct Case {
        const char *amount;
        int digits;
        const char *rounded;
    };
    // 1.005 to two decimals lies exactly between 1.00 and 1.01 and goes to the even 1.00, while
    // 1.015 goes up to 1.02 and 1.0251, just above the half, goes to 1.03; negative halves mirror
    // this.
    const Case cases[] = {
        {"1.005", 2, "1"},      {"1.015", 2, "1.02"},   {"1.025", 2, "1.02"},    {"1.0251", 2, "1.03"},
        {"-1.005", 2, "-1"},    {"-1.015", 2, "-1.02"}, {"2.5", 0, "2"},         {"3.5", 0, "4"},
        {"-2.5", 0, "-2"},      {"0.00005", 4, "0"},    {"1.23456789", 4, "1.2346"}, {"7.77777", 3, "7.778"},
        {"922337203685477.5807", 2, "922337203685477.58"}, {"-922337203685477.5808", 2, "-922337203685477.58"},
    };
    for (const Case &c : cases) {
        // Texts with more than four decimals are no amounts; they run on their four-decimal form.
        const Currency amount = Currency::tryParse(QString::fromLatin1(c.amount), nullptr)
                                    ? money(c.amount)
                                    : Currency::fromDouble(QString::fromLatin1(c.amount).toDouble());
        EXPECT_EQ(amount.rounded(c.digits), money(c.rounded)) << c.amount << " to " << c.digits;
    }
    EXPECT_EQ(money("20").toString(2), QStringLiteral("20.00"));
    EXPECT_EQ(money("-0.005").toString(2), QStringLiteral("0.00"));
    EXPECT_EQ(money("-1.015").toString(2), QStringLiteral("-1.02"));
    EXPECT_EQ(money("-1.5").toString(0), QStringLiteral("-2"));
    // More than four decimals cannot be asked for, and rounding the maximum to whole units would
    // go up past it.
    EXPECT_THROW(money("1").rounded(5), EAmbrovexError);
    EXPECT_THROW(Currency::max().rounded(0), EAmbrovexError) << "rounding up past the largest amount";
}

TEST(Currency, AppliesPercentagesWithOneRounding)
{
    struct Case {
        const char *amount;
        double percent;
        int digits;
        const char *result;
    };
    const Case cases[] = {
        // an invoice line of 3 x 1.99 at 17.5 % tax: Tax 1.04475 -> 1.04, Total 7.01475 -> 7.01
        {"5.97", 17.5, 2, "1.04"},
        {"5.97", 117.5, 2, "7.01"},
        // a 10 % discount on 100.00 net + 17.50 tax
        {"100", 90, 2, "90"},
        {"17.5", 90, 2, "15.75"},
        {"117.5", 90, 2, "105.75"},
        {"117.5", 10, 2, "11.75"},
        // rounding first to four decimals and then to two would give 0.02
        {"0.0299", 50, 2, "0.01"},
        // halves go to the even neighbour
        {"0.25", 50, 2, "0.12"},
        {"0.35", 50, 2, "0.18"},
        {"-0.25", 50, 2, "-0.12"},
        // a typed percentage is taken as written: 0.1 % of 1000 is exactly 1
        {"1000", 0.1, 4, "1"},
        {"1000", 12.345678, 4, "123.4568"},
        {"123.4567", 0, 2, "0"},
        {"922337203685477.5807", 100, 4, "922337203685477.5807"},
        {"1", 1e-30, 4, "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(money(c.amount).applyPercent(c.percent, c.digits), money(c.result))
            << c.amount << " at " << c.percent << "%";
    // mulDiv multiplies by the first number, divides by the second and rounds once to the given
    // decimals: 10 x 2 / 3 = 6.666... gives 6.67.
    EXPECT_EQ(money("10").mulDiv(1, 3, 4), money("3.3333"));
    EXPECT_EQ(money("10").mulDiv(2, 3, 2), money("6.67"));
    EXPECT_THROW(money("1").mulDiv(1, 0), EAmbrovexError);
    // 200 % of the maximum overflows, and a NaN percentage is refused instead of producing an
    // amount.
    EXPECT_THROW(Currency::max().applyPercent(200), EAmbrovexError);
    EXPECT_THROW(money("1").applyPercent(std::nan("")), EAmbrovexError);
}

TEST(Currency, ConvertsFromDoublesTheEngineHandsBack)
{
    struct Case {
        double value;
        const char *expected;
    };
    // 1.04485 is also a half at four decimals, and its even neighbour is 1.0448; -2.00005 likewise
    // goes to the even -2.0000, and 0.1 + 0.2, just above 0.3 as a double, reads as 0.3.
    const Case cases[] = {
        {1.04475, "1.0448"}, // the decimal the double stands for, halves to even
        {1.04485, "1.0448"},
        {0.1 + 0.2, "0.3"},
        {19.99, "19.99"},
        {-2.00005, "-2"},
        {1e-9, "0"},
        {-0.0, "0"},
        {123456789012.3456, "123456789012.3456"},
        {922337203685477.5807, "922337203685477.5807"},
        {-922337203685477.5808, "-922337203685477.5808"},
        {1e14, "100000000000000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Currency::fromDouble(c.value), money(c.expected)) << c.value;
    // 1e16 lies above the largest amount, about 9.2e14, and -1e300 lies far below the smallest.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e16, -1e300})
        EXPECT_THROW(Currency::fromDouble(bad), EAmbrovexError) << bad;
}

TEST(Currency, TravelsInAVariant)
{
    const Currency m = money("-12.3456");
    const QVariant v = m.toVariant();
    EXPECT_EQ(v.value<Currency>(), m);
    EXPECT_EQ(v, QVariant::fromValue(money("-12.3456")));
    EXPECT_NE(v, QVariant::fromValue(money("-12.3455")));
    EXPECT_EQ(Currency::fromVariant(v), m);
    EXPECT_EQ(Currency::fromVariant(QVariant(qint64(5))), money("5"));
    EXPECT_EQ(Currency::fromVariant(QVariant(7)), money("7"));
    // The double nearest 2.675 lies slightly below it, yet the conversion yields exactly 2.675.
    EXPECT_EQ(Currency::fromVariant(QVariant(2.675)), money("2.675"));
    EXPECT_EQ(Currency::fromVariant(QVariant(QStringLiteral("0.0001"))), money("0.0001"));
    EXPECT_EQ(Currency::fromVariant(QVariant()), Currency());
    EXPECT_EQ(Currency::fromVariant(QVariant(QMetaType::fromType<double>())), Currency());
    EXPECT_THROW(Currency::fromVariant(QVariant(QStringLiteral("12,5"))), EAmbrovexError);
    EXPECT_THROW(Currency::fromVariant(QVariant(QDate(2005, 3, 7))), EAmbrovexError);
    // UINT64_MAX does not fit a signed raw count, so it throws.
    EXPECT_THROW(Currency::fromVariant(QVariant(quint64(UINT64_MAX))), EAmbrovexError);
}

} // namespace
