/*
 * Fixed-point money over a 64-bit count of ten-thousandths. Wherever a result must be rounded only
 * once, the product is formed in 128-bit integers, divided once by divRoundHalfEven and narrowed
 * back by checkedRaw, which throws when the result leaves the 64-bit range. Doubles enter through
 * shortestDecimal, which turns the shortest round-trip text into an exact mantissa and power of
 * ten, so 17.5 is used as 175×10^-1 rather than as its binary approximation. Every error goes
 * through fail, which throws EAmbrovexError naming "Currency" and the operation.
 */
#include "data/currency.h"

#include "base/exceptions.h"

#include <charconv>
#include <cmath>

namespace {

using i128 = __int128;

[[noreturn]] void fail(const QString &operation, const QString &reason)
{
    throw EAmbrovexError(QStringLiteral("Currency"), operation, reason);
}

// Callers here pass n up to 32, so 10^n stays well inside the 128-bit range; n of zero or less
// gives 1.
i128 pow10(int n)
{
    i128 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// numerator / denominator rounded to the nearest integer, exact halves to even.
i128 divRoundHalfEven(i128 numerator, i128 denominator)
{
    // With a positive denominator, the doubled magnitude of the remainder can be compared with it
    // directly.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // Division truncates toward zero, so the remainder carries the numerator's sign and q is the
    // candidate nearer zero.
    i128 q = numerator / denominator;
    i128 r = numerator % denominator;
    if (r != 0) {
        const i128 twice = (r < 0 ? -r : r) * 2;
        const int away = numerator < 0 ? -1 : 1;
        if (twice > denominator || (twice == denominator && (q % 2) != 0))
            q += away;
    }
    return q;
}

qint64 checkedRaw(i128 value, const QString &operation)
{
    if (value > INT64_MAX || value < INT64_MIN)
        fail(operation, QStringLiteral("amount out of range"));
    return static_cast<qint64>(value);
}

// Allows 0 to Decimals inclusive, so Decimals - digits is never negative where pow10 receives it.
void checkDigits(int digits, const QString &operation)
{
    if (digits < 0 || digits > Currency::Decimals)
        fail(operation, QStringLiteral("invalid number of decimals %1").arg(digits));
}

// The double as the decimal its shortest round-trip text shows: value = mantissa × 10^exponent.
bool shortestDecimal(double value, qint64 &mantissa, int &exponent)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (res.ec != std::errc())
        return false;
    const char *p = buf;
    const char *end = res.ptr;
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    qint64 m = 0;
    int fracDigits = 0;
    bool afterPoint = false;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        m = m * 10 + (*p - '0'); // at most 17 significant digits: no overflow
        if (afterPoint)
            ++fracDigits;
    }
    int e = 0;
    if (p < end && *p == 'e') {
        ++p;
        // std::from_chars rejects a leading '+', so it is skipped; a '-' is parsed by from_chars
        // itself.
        std::from_chars(p + (*p == '+' ? 1 : 0), end, e);
    }
    mantissa = negative ? -m : m;
    exponent = e - fracDigits;
    return true;
}

} // namespace

// Whole units times Scale: 5 gives raw 50000. Units beyond about ±9.2×10^14 overflow and throw.
Currency Currency::fromUnits(qint64 units)
{
    qint64 raw;
    if (__builtin_mul_overflow(units, Scale, &raw))
        fail(QStringLiteral("FromUnits"), QStringLiteral("amount out of range"));
    return fromRaw(raw);
}

// Never throws, and out may be null to validate only. The digits build an unsigned magnitude in
// ten-thousandths before the sign is applied. Examples: "12.5" gives 125 with one decimal, padded
// to raw 125000; "1.23450" drops its trailing zero; "5." and ".5" are accepted; "", "-", "." and
// "1.2.3" are rejected.
bool Currency::tryParse(const QString &text, Currency *out)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = t.size();
    bool negative = false;
    if (i < n && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    quint64 magnitude = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    // A negative amount may reach one step further, so "-922337203685477.5808" parses to min().
    const quint64 limit = negative ? quint64(INT64_MAX) + 1 : quint64(INT64_MAX);
    auto addDigit = [&](int d) {
        // Tests magnitude×10+d > limit without overflowing the unsigned arithmetic.
        if (magnitude > (limit - d) / 10)
            return false;
        magnitude = magnitude * 10 + d;
        return true;
    };
    for (; i < n; ++i) {
        const QChar c = t[i];
        if (c == u'.') {
            if (point)
                return false;
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        const int d = c.unicode() - '0';
        ++digits;
        if (point) {
            if (decimals == Decimals) {
                if (d != 0) // more than four decimals cannot be held exactly
                    return false;
                continue;
            }
            ++decimals;
        }
        if (!addDigit(d))
            return false;
    }
    if (digits == 0)
        return false;
    // Scales the value to ten-thousandths. Large whole numbers can overflow here, and then parsing
    // fails.
    for (; decimals < Decimals; ++decimals)
        if (!addDigit(0))
            return false;
    if (out)
        *out = fromRaw(negative ? qint64(0 - magnitude) : qint64(magnitude));
    return true;
}

Currency Currency::parse(const QString &text)
{
    Currency c;
    if (!tryParse(text, &c))
        fail(QStringLiteral("Parse"), QStringLiteral("invalid amount \"%1\"").arg(text));
    return c;
}

Currency Currency::fromDouble(double value)
{
    const QString op = QStringLiteral("FromDouble");
    if (!std::isfinite(value))
        fail(op, QStringLiteral("not a number"));
    // The extremes have no exact double; the double nearest to each stands for it.
    static const double maxAsDouble = 922337203685477.5807;
    static const double minAsDouble = -922337203685477.5808;
    // The comparisons are exact: only these two doubles map to the extremes, and every other value
    // takes the general path.
    if (value == maxAsDouble)
        return max();
    if (value == minAsDouble)
        return min();
    qint64 mantissa;
    int exponent;
    if (!shortestDecimal(value, mantissa, exponent))
        fail(op, QStringLiteral("not a number"));
    // Example: 12.5 gives mantissa 125, exponent -1 and shift 3, so raw is 125000. 0.00015 gives
    // 15 and -5, so shift is -1 and 15/10 rounds to 2; 0.00005 rounds to 0.
    const int shift = exponent + Decimals; // raw = mantissa × 10^shift
    i128 raw;
    if (shift >= 0) {
        // A non-zero mantissa times more than 10^20 is beyond the 64-bit range anyway; zero has
        // shift 4. The bound also keeps the 128-bit product from overflowing.
        if (shift > 20)
            fail(op, QStringLiteral("amount out of range"));
        raw = i128(mantissa) * pow10(shift);
    } else if (shift < -20) {
        raw = 0;
    } else {
        raw = divRoundHalfEven(mantissa, pow10(-shift));
    }
    return fromRaw(checkedRaw(raw, op));
}

double Currency::toDouble() const
{
    return double(m_raw) / double(Scale);
}

// The magnitude is computed in unsigned arithmetic so that min() has one. Trailing zeros of the
// fraction are stripped as the width shrinks: raw -125000 gives "12" and fraction 5000, reduced to
// 5 at width 1, then "-12.5"; raw 50 gives "0.005".
QString Currency::toString() const
{
    const quint64 magnitude = m_raw < 0 ? 0 - quint64(m_raw) : quint64(m_raw);
    QString s = QString::number(magnitude / Scale);
    quint64 frac = magnitude % Scale;
    if (frac != 0) {
        int width = Decimals;
        while (frac % 10 == 0) {
            frac /= 10;
            --width;
        }
        s += u'.' + QString::number(frac).rightJustified(width, u'0');
    }
    if (m_raw < 0)
        s.prepend(u'-');
    return s;
}

QString Currency::toString(int decimals) const
{
    checkDigits(decimals, QStringLiteral("ToString"));
    // The sign comes from the rounded value, so raw -1 at two decimals prints "0.00". Example: raw
    // 125 at two decimals rounds to 100, and the fraction 100/100 gives "0.01".
    const qint64 r = rounded(decimals).m_raw;
    const quint64 magnitude = r < 0 ? 0 - quint64(r) : quint64(r);
    QString s = QString::number(magnitude / Scale);
    if (decimals > 0) {
        const quint64 frac = (magnitude % Scale) / quint64(pow10(Decimals - decimals));
        s += u'.' + QString::number(frac).rightJustified(decimals, u'0');
    }
    if (r < 0)
        s.prepend(u'-');
    return s;
}

Currency Currency::rounded(int digits) const
{
    checkDigits(digits, QStringLiteral("Round"));
    // Example: 12.5 to 0 digits uses factor 10000; 125000/10000 is an exact half, which goes to
    // the even 12, so raw is 120000. Rounding up near max() can leave the range, and then it
    // throws.
    const i128 factor = pow10(Decimals - digits);
    return fromRaw(checkedRaw(divRoundHalfEven(m_raw, factor) * factor, QStringLiteral("Round")));
}

Currency Currency::mulDiv(qint64 numerator, qint64 denominator, int digits) const
{
    const QString op = QStringLiteral("MulDiv");
    checkDigits(digits, op);
    if (denominator == 0)
        fail(op, QStringLiteral("division by zero"));
    const i128 factor = pow10(Decimals - digits);
    // Dividing by denominator×factor rounds straight to the target digits, with no second
    // rounding. Example: 10 × 1/3 at 2 digits is 100000/300, which rounds to 333, and times 100
    // gives 3.33.
    const i128 q = divRoundHalfEven(i128(m_raw) * numerator, i128(denominator) * factor);
    return fromRaw(checkedRaw(q * factor, op));
}

Currency Currency::applyPercent(double percent, int digits) const
{
    const QString op = QStringLiteral("ApplyPercent");
    checkDigits(digits, op);
    qint64 mantissa;
    int exponent;
    if (!std::isfinite(percent) || !shortestDecimal(percent, mantissa, exponent))
        fail(op, QStringLiteral("invalid percentage"));
    // amount × mantissa × 10^exponent / 100, rounded once to `digits` decimals.
    const i128 factor = pow10(Decimals - digits);
    // The extra 100 in the denominator turns the percentage into a fraction. Example: 200 at 17.5%
    // and 2 digits is 2000000×175 over 100×100×10, which is 3500, and times 100 gives 35.00.
    i128 numerator = i128(m_raw) * mantissa;
    i128 denominator = 100 * factor;
    if (exponent >= 0) {
        // Positive exponents are common: 100 is read as mantissa 1 and exponent 2, so the
        // numerator is scaled here with an overflow check.
        for (int i = 0; i < exponent; ++i)
            if (__builtin_mul_overflow(numerator, i128(10), &numerator))
                fail(op, QStringLiteral("amount out of range"));
    } else {
        if (-exponent > 32)
            return Currency();
        denominator *= pow10(-exponent);
    }
    const i128 q = divRoundHalfEven(numerator, denominator);
    i128 raw;
    // q is in units of 10^-digits, and scaling it back to ten-thousandths may overflow even when q
    // itself fits.
    if (__builtin_mul_overflow(q, factor, &raw))
        fail(op, QStringLiteral("amount out of range"));
    return fromRaw(checkedRaw(raw, op));
}

Currency Currency::operator-() const
{
    // The 64-bit range has no positive counterpart to its minimum.
    if (m_raw == INT64_MIN)
        fail(QStringLiteral("Negate"), QStringLiteral("amount out of range"));
    return fromRaw(-m_raw);
}

Currency Currency::operator+(Currency other) const
{
    qint64 r;
    if (__builtin_add_overflow(m_raw, other.m_raw, &r))
        fail(QStringLiteral("Add"), QStringLiteral("amount out of range"));
    return fromRaw(r);
}

Currency Currency::operator-(Currency other) const
{
    qint64 r;
    if (__builtin_sub_overflow(m_raw, other.m_raw, &r))
        fail(QStringLiteral("Subtract"), QStringLiteral("amount out of range"));
    return fromRaw(r);
}

Currency Currency::operator*(qint64 quantity) const
{
    qint64 r;
    if (__builtin_mul_overflow(m_raw, quantity, &r))
        fail(QStringLiteral("Multiply"), QStringLiteral("amount out of range"));
    return fromRaw(r);
}

Currency Currency::fromVariant(const QVariant &value)
{
    // An invalid or null variant counts as zero.
    if (!value.isValid() || value.isNull())
        return Currency();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        // Integers are whole currency units, not raw ten-thousandths: 5 becomes 5.0000.
        return fromUnits(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: {
        const qulonglong u = value.toULongLong();
        // This check comes before the signed conversion, so a large unsigned value cannot turn
        // negative.
        if (u > qulonglong(INT64_MAX))
            fail(QStringLiteral("FromVariant"), QStringLiteral("amount out of range"));
        return fromUnits(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    // Byte arrays go through toString, so they follow parse's text rules.
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return parse(value.toString());
    default:
        break;
    }
    // Currency's own type id is assigned at run time and cannot be a case label, so it is checked
    // after the switch.
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>();
    fail(QStringLiteral("FromVariant"), QStringLiteral("cannot convert %1 to money").arg(value.typeName()));
}
