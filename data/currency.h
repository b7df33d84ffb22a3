#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <compare>
#include <cstdint>

// Money as a whole number of ten-thousandths (four decimal places), the same
// fixed point as the MONEY columns. Arithmetic is exact; every operation that
// cannot be exact (percentages, rounding to currency digits) rounds exactly once,
// halves to the even neighbour. Overflow raises EAmbrovexError instead of wrapping.
//
// Money never passes through a double except in fromDouble(), which exists for
// engines that hand MONEY back as REAL, and toDouble(), which is for display
// arithmetic that is never stored (chart scales and the like).
class Currency {
public:
    static constexpr int Decimals = 4;
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;

    static constexpr Currency fromRaw(qint64 tenThousandths)
    {
        Currency c;
        c.m_raw = tenThousandths;
        return c;
    }
    static Currency fromUnits(qint64 units);
    // Decimal text with "." as separator whatever the locale: optional sign, digits,
    // up to four decimals (further decimals must be zeros). Surrounding blanks are
    // allowed. Anything else raises EAmbrovexError.
    static Currency parse(const QString &text);
    static bool tryParse(const QString &text, Currency *out);
    // Rounds to four decimals, halves to even. NaN, infinity and values beyond the
    // range raise EAmbrovexError.
    static Currency fromDouble(double value);

    static constexpr Currency max() { return fromRaw(INT64_MAX); }
    static constexpr Currency min() { return fromRaw(INT64_MIN); }

    constexpr qint64 raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }
    double toDouble() const;

    // Shortest exact form: "12.5", "-0.0001", "0". Always "." as separator.
    QString toString() const;
    // Exactly `decimals` decimals (0..4), rounded halves to even: "20.00".
    QString toString(int decimals) const;

    // Rounded to `digits` decimals (0..4), halves to even.
    Currency rounded(int digits) const;
    // this × numerator / denominator, rounded once to `digits` decimals.
    Currency mulDiv(qint64 numerator, qint64 denominator, int digits = Decimals) const;
    // this × percent / 100, rounded once to `digits` decimals. The percentage is
    // taken as the decimal number its shortest text form shows (17.5, 0.1), so a
    // typed percentage is applied exactly.
    Currency applyPercent(double percent, int digits = Decimals) const;

    Currency operator-() const;
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency operator*(qint64 quantity) const;
    Currency &operator+=(Currency other) { return *this = *this + other; }
    Currency &operator-=(Currency other) { return *this = *this - other; }
    Currency &operator*=(qint64 quantity) { return *this = *this * quantity; }

    constexpr auto operator<=>(const Currency &) const = default;
    constexpr bool operator==(const Currency &) const = default;

    QVariant toVariant() const { return QVariant::fromValue(*this); }
    // Accepts a Currency, whole numbers (units), doubles (fromDouble) and decimal text
    // (parse). A null or invalid QVariant gives 0. Anything else raises EAmbrovexError.
    static Currency fromVariant(const QVariant &value);

private:
    qint64 m_raw = 0;
};

inline Currency operator*(qint64 quantity, Currency amount) { return amount * quantity; }

Q_DECLARE_METATYPE(Currency)
