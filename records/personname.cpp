#include "records/personname.h"

#include <QStringList>
#include <QVector>

#include <utility>

namespace {

// Lower-case letters and their capitals, as code points. Both the formatter and the
// SQL expression capitalise with this table alone, so the two agree on every engine
// whatever its locale does to UPPER().
const QVector<std::pair<char32_t, char32_t>> &capitals()
{
    static const QVector<std::pair<char32_t, char32_t>> table = [] {
        QVector<std::pair<char32_t, char32_t>> t;
        auto add = [&](char32_t from, char32_t to) {
            for (char32_t c = from; c <= to; ++c) {
                const char32_t up = QChar::toUpper(c);
                if (up != c && up <= 0xFFFF)
                    t.append({c, up});
            }
        };
        add(U'a', U'z');
        add(0x00E0, 0x00FF); // Latin-1: à..ÿ
        add(0x0100, 0x017F); // Latin Extended-A: ā..ž
        return t;
    }();
    return table;
}

char32_t capitalOf(char32_t c)
{
    for (const auto &pair : capitals())
        if (pair.first == c)
            return pair.second;
    return c;
}

// Blanks only: tabs and line breaks are part of the stored text on both engines.
QString trimBlanks(const QString &s)
{
    int start = 0, end = int(s.size());
    while (start < end && s.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && s.at(end - 1) == QLatin1Char(' '))
        --end;
    return s.mid(start, end - start);
}

QString joinPresent(const QString &a, const QString &b, const QString &separator)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + separator + b;
}

// Informal needs a real first name: two characters or more, the second not a blank.
bool usableFirstname(const QString &first)
{
    const QList<uint> points = first.toUcs4();
    return points.size() >= 2 && points.at(1) != uint(' ');
}

// ---- SQL ----

QString sqlText(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A name part in SQL: its value (capitalised) and the condition "present".
struct SqlPart {
    QString value;
    QString present;
};

QString trimmedColumn(const QString &column)
{
    return QStringLiteral("TRIM(COALESCE(") + column + QStringLiteral(", ''))");
}

// A part from an expression that is already trimmed and never NULL. The capital
// table is long, so each format capitalises as few expressions as it can.
SqlPart sqlPart(const QString &trimmed)
{
    const QString first = QStringLiteral("SUBSTR(") + trimmed + QStringLiteral(", 1, 1)");
    QString cap = QStringLiteral("(CASE ") + first;
    for (const auto &pair : capitals())
        cap += QStringLiteral(" WHEN '") + QString::fromUcs4(&pair.first, 1) + QStringLiteral("' THEN '")
               + QString::fromUcs4(&pair.second, 1) + QLatin1Char('\'');
    cap += QStringLiteral(" ELSE ") + first + QStringLiteral(" END || SUBSTR(") + trimmed + QStringLiteral(", 2))");
    return {cap, trimmed + QStringLiteral(" <> ''")};
}

SqlPart sqlJoin(const SqlPart &a, const SqlPart &b, const QString &separator)
{
    SqlPart r;
    r.value = QStringLiteral("(") + a.value + QStringLiteral(" || CASE WHEN (") + a.present + QStringLiteral(") AND (")
              + b.present + QStringLiteral(") THEN ") + sqlText(separator) + QStringLiteral(" ELSE '' END || ")
              + b.value + QLatin1Char(')');
    r.present = QLatin1Char('(') + a.present + QStringLiteral(") OR (") + b.present + QLatin1Char(')');
    return r;
}

} // namespace

QString NameFormatCaption(int format)
{
    switch (format) {
    case nfDefault: return QStringLiteral("Default: Smith, John Mr");
    case nfFullname: return QStringLiteral("Fullname: Mr John Smith");
    case nfFormal: return QStringLiteral("Formal: Mr Smith");
    case nfInformal: return QStringLiteral("Informal: John");
    case nfFirstLast: return QStringLiteral("First/Last: John Smith");
    }
    return {};
}

QString CapitaliseFirst(const QString &part)
{
    if (part.isEmpty())
        return part;
    const char32_t first = part.at(0).unicode();
    if (part.at(0).isSurrogate())
        return part;
    const char32_t up = capitalOf(first);
    if (up == first)
        return part;
    return QChar(char16_t(up)) + part.mid(1);
}

QString FormatName(const QString &title, const QString &firstname, const QString &lastname, int format)
{
    const QString t = CapitaliseFirst(trimBlanks(title));
    const QString f = CapitaliseFirst(trimBlanks(firstname));
    const QString l = CapitaliseFirst(trimBlanks(lastname));
    const QString blank = QStringLiteral(" ");

    auto formal = [&] {
        if (!t.isEmpty())
            return joinPresent(t, l, blank);
        if (!f.isEmpty())
            return joinPresent(f, l, blank);
        return l;
    };

    QString s;
    switch (format) {
    case nfFullname: s = joinPresent(joinPresent(t, f, blank), l, blank); break;
    case nfFormal: s = formal(); break;
    case nfInformal: s = usableFirstname(f) ? f : formal(); break;
    case nfFirstLast: s = joinPresent(f, l, blank); break;
    default: s = joinPresent(l, joinPresent(f, t, blank), QStringLiteral(", ")); break;
    }
    // A part may itself end in a comma or blanks ("Smith,"): never show them at the end.
    int end = int(s.size());
    while (end > 0 && (s.at(end - 1) == QLatin1Char(' ') || s.at(end - 1) == QLatin1Char(',')))
        --end;
    s.truncate(end);
    return trimBlanks(s);
}

QString NameExpression(int format, const QString &lastnameColumn, const QString &firstnameColumn,
                       const QString &alias, const QString &titleColumn)
{
    const QString t = trimmedColumn(titleColumn);
    const QString f = trimmedColumn(firstnameColumn);
    const QString l = trimmedColumn(lastnameColumn);
    const QString blank = QStringLiteral(" ");

    QString name;
    switch (format) {
    case nfFullname:
        name = sqlJoin(sqlJoin(sqlPart(t), sqlPart(f), blank), sqlPart(l), blank).value;
        break;
    case nfFormal: {
        // The title, or else the first name, before the last name.
        const QString lead = QStringLiteral("(CASE WHEN ") + t + QStringLiteral(" <> '' THEN ") + t
                             + QStringLiteral(" ELSE ") + f + QStringLiteral(" END)");
        name = sqlJoin(sqlPart(lead), sqlPart(l), blank).value;
        break;
    }
    case nfInformal: {
        // The first name alone when it is usable, else as Formal.
        const QString usable = QStringLiteral("(LENGTH(") + f + QStringLiteral(") >= 2 AND SUBSTR(") + f
                               + QStringLiteral(", 2, 1) <> ' ')");
        const QString lead = QStringLiteral("(CASE WHEN ") + usable + QStringLiteral(" THEN ") + f
                             + QStringLiteral(" WHEN ") + t + QStringLiteral(" <> '' THEN ") + t
                             + QStringLiteral(" ELSE ") + f + QStringLiteral(" END)");
        const QString rest = QStringLiteral("(CASE WHEN ") + usable + QStringLiteral(" THEN '' ELSE ") + l
                             + QStringLiteral(" END)");
        name = sqlJoin(sqlPart(lead), sqlPart(rest), blank).value;
        break;
    }
    case nfFirstLast: name = sqlJoin(sqlPart(f), sqlPart(l), blank).value; break;
    default: name = sqlJoin(sqlPart(l), sqlJoin(sqlPart(f), sqlPart(t), blank), QStringLiteral(", ")).value; break;
    }
    QString expression = QStringLiteral("LTRIM(RTRIM(") + name + QStringLiteral(", ', '))");
    if (!alias.isEmpty())
        expression += QStringLiteral(" AS ") + alias;
    return expression;
}
