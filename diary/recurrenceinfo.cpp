/*
 * Converts a series rule to and from its compact JSON text. toStored writes the pattern and range
 * as names from the two name tables and writes each optional key only when it differs from the
 * struct's default. fromStored checks the kind marker and the version, then maps the names back to
 * enum values by their position in the same tables. It reads each optional key through
 * range-checked helpers that keep the default when the key is absent. Both directions use a name's
 * index as the enum value, so the tables must follow the enum order.
 */
#include "diary/recurrenceinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The index of a name is its enum value, as in kPatterns[int(Pattern::Monthly)] being "monthly";
// reordering either table changes the meaning of every stored rule.
const char *const kPatterns[] = {"daily", "weekly", "monthly", "yearly"};
const char *const kRanges[] = {"none", "count", "date"};
constexpr int kVersion = 1;

// A linear search over the table; -1 for a name that is not listed, which fromStored treats as an
// unreadable rule.
template <size_t N> int indexOfName(const char *const (&names)[N], const QString &name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return int(i);
    return -1;
}

// Returns false for a non-number, a fraction or a value outside [low, high], and true with *out
// untouched when the key is absent. For example, "every":0 fails the low bound of 1.
bool readInt(const QJsonObject &o, const char *key, int low, int high, int *out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true; // left at its default
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // A fraction differs from its truncation (2.5 against 2), so it is refused rather than
    // rounded.
    if (d != double(qint64(d)) || d < low || d > high)
        return false;
    *out = int(d);
    return true;
}

// An absent key keeps the default invalid date. Any value that is not an ISO date text fails the
// read, including a non-string, which reads as empty text.
bool readDate(const QJsonObject &o, const char *key, QDate *out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
    if (!d.isValid())
        return false;
    *out = d;
    return true;
}

} // namespace

QByteArray TRecurrenceInfo::toStored() const
{
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QStringLiteral("ambrovex.recurrence"));
    o.insert(QStringLiteral("version"), kVersion);
    o.insert(QStringLiteral("pattern"), QLatin1String(kPatterns[int(pattern)]));
    o.insert(QStringLiteral("every"), every);
    // Default values are left out, and fromStored restores the same defaults from the struct's
    // initialisers, so a stored and reread rule compares equal.
    if (workdays)
        o.insert(QStringLiteral("workdays"), true);
    if (weekdays != 0) {
        QJsonArray days;
        // Bit d of the mask becomes element d: a mask of 0b101 is stored as [0,2], Monday and
        // Wednesday.
        for (int d = 0; d < 7; ++d)
            if (weekdays & (1 << d))
                days.append(d);
        o.insert(QStringLiteral("weekdays"), days);
    }
    if (day > 0)
        o.insert(QStringLiteral("day"), day);
    // daykind is written only together with week; without a week it is left out even when it is
    // non-zero.
    if (week > 0) {
        o.insert(QStringLiteral("week"), week);
        o.insert(QStringLiteral("daykind"), dayKind);
    }
    if (month > 0)
        o.insert(QStringLiteral("month"), month);
    if (start.isValid())
        o.insert(QStringLiteral("start"), start.toString(Qt::ISODate));
    o.insert(QStringLiteral("range"), QLatin1String(kRanges[int(range)]));
    // count and until are written only for their own range, and an invalid until under the date
    // range is left out.
    if (range == Range::Count)
        o.insert(QStringLiteral("count"), count);
    if (range == Range::Date && until.isValid())
        o.insert(QStringLiteral("until"), until.toString(Qt::ISODate));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool TRecurrenceInfo::fromStored(const QByteArray &stored, TRecurrenceInfo *out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // A missing or non-numeric version reads as -1 and fails the check, as does any other version.
    if (o.value(QLatin1String("kind")).toString() != QLatin1String("ambrovex.recurrence")
        || o.value(QLatin1String("version")).toInt(-1) != kVersion)
        return false;

    // The rule is built in a local, so a failure partway through leaves *out as it was.
    TRecurrenceInfo r;
    const int p = indexOfName(kPatterns, o.value(QLatin1String("pattern")).toString());
    // A missing range counts as "none", but a missing pattern reads as an empty name and fails.
    const int g = indexOfName(kRanges, o.value(QLatin1String("range")).toString(QStringLiteral("none")));
    if (p < 0 || g < 0)
        return false;
    r.pattern = Pattern(p);
    r.range = Range(g);
    r.workdays = o.value(QLatin1String("workdays")).toBool(false);
    const QJsonValue days = o.value(QLatin1String("weekdays"));
    if (!days.isUndefined()) {
        if (!days.isArray())
            return false;
        // A listed day that is repeated only sets its bit again; a non-number or a day outside
        // 0..6 rejects the whole rule.
        for (const QJsonValue d : days.toArray()) {
            const int n = d.toInt(-1);
            if (!d.isDouble() || n < 0 || n > 6)
                return false;
            r.weekdays |= 1 << n;
        }
    }
    // The reads stop at the first failing key. The limits are every 1..999, day 1..31, week 1..5,
    // daykind 0..9, month 1..12 and count 0..99999.
    if (!readInt(o, "every", 1, 999, &r.every) || !readInt(o, "day", 1, 31, &r.day)
        || !readInt(o, "week", 1, 5, &r.week) || !readInt(o, "daykind", 0, 9, &r.dayKind)
        || !readInt(o, "month", 1, 12, &r.month) || !readInt(o, "count", 0, 99999, &r.count)
        || !readDate(o, "start", &r.start) || !readDate(o, "until", &r.until))
        return false;
    *out = r;
    return true;
}
