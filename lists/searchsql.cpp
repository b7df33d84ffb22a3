/*
 * Turns the lines of a search form into SQL conditions and into readable sentences, and decides
 * which list columns get a search line and of which kind. Date periods have a name table whose
 * positions are the period numbers, a fixed range for the periods that need no input, and a text
 * form ("d1 - d2", "MONTH=name", "DAY=n MONTH=name") that DateCondition and DateDescription read
 * back. Each condition builder returns an empty string when its line sets no filter, and
 * JoinConditions drops those before joining, so an unused line never adds to the WHERE clause.
 */
#include "lists/searchsql.h"

#include "data/intarrays.h"

#include <QLocale>
#include <QRegularExpression>


namespace {

const QStringList &monthNames()
{
    static const QStringList names{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),     QStringLiteral("April"),
                                   QStringLiteral("May"),     QStringLiteral("June"),     QStringLiteral("July"),      QStringLiteral("August"),
                                   QStringLiteral("September"), QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    return names;
}

QString monthName(int month)
{
    // Months outside 1 to 12 give an empty name, so MonthPeriodText(0) is "MONTH=", which
    // periodPart reads as -1 because its pattern needs at least one character.
    return month >= 1 && month <= 12 ? monthNames().at(month - 1) : QString();
}

QDate readDate(const QString &text, const QDate &today)
{
    const QLocale locale;
    // Tries the pattern ShortDateFormat gives for the default locale first, then ISO form; text
    // neither reads falls back to today, so an unreadable stored date filters on today instead of
    // failing.
    QDate d = locale.toDate(text.trimmed(), ShortDateFormat(locale));
    if (!d.isValid())
        d = QDate::fromString(text.trimmed(), Qt::ISODate);
    return d.isValid() ? d : today;
}

// "d1 - d2" split into its dates; d2 = d1 when there is no " - ".
SearchDateRange readRange(const QString &text, const QDate &today)
{
    const int dash = int(text.indexOf(QStringLiteral(" - ")));
    if (dash < 0) {
        const QDate d = readDate(text, today);
        return {d, d};
    }
    // The text after the dash starts three characters on, past " - ".
    return {readDate(text.left(dash), today), readDate(text.mid(dash + 3), today)};
}

// The number after "KEY=" in a period text, reading a month name as its number.
int periodPart(const QString &text, QLatin1StringView key, bool isMonth)
{
    // The word boundary keeps the key from matching inside a longer word, and the value runs up to
    // the next space; the match ignores case, so "month=May" reads too.
    const QRegularExpression re(QStringLiteral("\\b") + QString(key) + QStringLiteral("=([^ ]+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return -1;
    if (isMonth)
        return MonthFromText(m.captured(1));
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    // A value that is not a whole number gives -1, the same as a missing key.
    return ok ? n : -1;
}

} // namespace

const QStringList &SearchPeriodNames()
{
    // A name's position is its period number; position 0 is blank and SearchPeriodFromName starts
    // at 1, so no name lookup yields it.
    static const QStringList names{
        QString(),          QStringLiteral("Today"),          QStringLiteral("Yesterday"),         QStringLiteral("Tomorrow"),        QStringLiteral("This Week"),
        QStringLiteral("This Month"),    QStringLiteral("This Year"),      QStringLiteral("Last Week"),         QStringLiteral("Last Month"),      QStringLiteral("Last Year"),
        QStringLiteral("Next Week"),     QStringLiteral("Next Month"),     QStringLiteral("Next Year"),         QStringLiteral("Between dates..."),
        QStringLiteral("On this date..."), QStringLiteral("On or after..."), QStringLiteral("On or before..."), QStringLiteral("During month..."),
        QStringLiteral("On day of month...")};
    return names;
}

int SearchPeriodFromName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return spNone;
    // Names match after trimming and ignoring case; an unknown name gives spNone.
    for (int i = 1; i < SearchPeriodNames().size(); ++i)
        if (SearchPeriodNames().at(i).compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return spNone;
}

bool PeriodAsksUser(int period)
{
    // These are the periods whose dates come from what the user types rather than from today.
    return period >= spBetween && period <= spDayOfMonth;
}

SearchDateRange PeriodRange(int period, const QDate &today)
{
    // Relative periods are worked out from today through the StartOf and EndOf helpers; periods
    // that need input, and spNone, give an empty range with invalid dates.
    switch (period) {
    case spToday: return {today, today};
    case spYesterday: return {today.addDays(-1), today.addDays(-1)};
    case spTomorrow: return {today.addDays(1), today.addDays(1)};
    case spThisWeek: return {StartOfWeek(today), EndOfWeek(today)};
    case spThisMonth: return {StartOfMonth(today), EndOfMonth(today)};
    case spThisYear: return {StartOfYear(today), EndOfYear(today)};
    case spLastWeek: return {StartOfWeek(today).addDays(-7), StartOfWeek(today).addDays(-1)};
    // The day before StartOfMonth(today) is the end, and the StartOfMonth of that day the start;
    // the year case below works the same way.
    case spLastMonth: return {StartOfMonth(StartOfMonth(today).addDays(-1)), StartOfMonth(today).addDays(-1)};
    case spLastYear: return {StartOfYear(StartOfYear(today).addDays(-1)), StartOfYear(today).addDays(-1)};
    case spNextWeek: return {EndOfWeek(today).addDays(1), EndOfWeek(today).addDays(7)};
    // Next periods start the day after the current one ends, EndOfMonth(today) + 1, and end at the
    // EndOfMonth of that day.
    case spNextMonth: return {EndOfMonth(today).addDays(1), EndOfMonth(EndOfMonth(today).addDays(1))};
    case spNextYear: return {EndOfYear(today).addDays(1), EndOfYear(EndOfYear(today).addDays(1))};
    default: return {};
    }
}

QString PeriodText(int period, const QDate &today)
{
    // Only the fixed periods Today to Next Year have a text; the result is what readRange later
    // splits again.
    if (period < spToday || period > spNextYear)
        return QString();
    const SearchDateRange r = PeriodRange(period, today);
    if (period <= spTomorrow)
        return DateText(r.from);
    return DateRangeText(r.from, r.to);
}

QString DateRangeText(const QDate &from, const QDate &to)
{
    // An invalid end, or one equal to the start, writes a single date, which readRange reads back
    // as a one-day range.
    if (!to.isValid() || to == from)
        return DateText(from);
    return DateText(from) + QStringLiteral(" - ") + DateText(to);
}

QString MonthPeriodText(int month)
{
    return QStringLiteral("MONTH=") + monthName(month);
}

QString DayMonthPeriodText(int day, int month)
{
    return QStringLiteral("DAY=") + QString::number(day) + QStringLiteral(" MONTH=") + monthName(month);
}

int ParseMonthInput(const QString &text)
{
    return MonthFromText(text.trimmed());
}

bool ParseDayMonthInput(const QString &text, int *day, int *month)
{
    QString t = text;
    // All whitespace is removed first, so "12 / March" reads as "12/March"; the day is the one or
    // two digits before the slash and the month whatever MonthFromText makes of the rest.
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    const int slash = int(t.indexOf(u'/'));
    if (slash < 0)
        return false;
    const QString dayPart = t.left(slash);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,2}$"));
    if (!digits.match(dayPart).hasMatch())
        return false;
    const int d = dayPart.toInt();
    const int m = MonthFromText(t.mid(slash + 1));
    // The day must be 1 to 31 and the month at least 1; results go only through pointers that are
    // not null, and nothing is written on failure.
    if (d < 1 || d > 31 || m < 1)
        return false;
    if (day)
        *day = d;
    if (month)
        *month = m;
    return true;
}

int MonthOfPeriodText(const QString &periodText)
{
    return periodPart(periodText, QLatin1String("MONTH"), true);
}

int DayOfPeriodText(const QString &periodText)
{
    return periodPart(periodText, QLatin1String("DAY"), false);
}

// ---- conditions of one line ----------------------------------------------------------

QString TextCondition(const QString &expression, const QString &value, TextMatch mode)
{
    if (value.isEmpty())
        return QString();
    // The wildcards are swapped in the value only: an expression such as A*B stays a product.
    QString pattern = value.toUpper();
    pattern.replace(u'*', u'%').replace(u'?', u'_');
    switch (mode) {
    case TextMatch::Start: pattern += u'%'; break;
    case TextMatch::Any: pattern = u'%' + pattern + u'%'; break;
    case TextMatch::Exact: break;
    }
    // Example: value "sm*th" with Start gives the pattern "SM%TH%" and "(UPPER(expr) LIKE " +
    // SQLStr of that pattern + ")"; upper-casing both sides makes the match ignore case. An empty
    // value adds nothing.
    return QStringLiteral("(UPPER(") + expression + QStringLiteral(") LIKE ") + SQLStr(pattern) + u')';
}

QString YesNoCondition(const QString &expression, int state)
{
    // Any state other than 0 or 1 adds no condition.
    if (state != 0 && state != 1)
        return QString();
    return u'(' + expression + QStringLiteral(" = ") + SQLBool(state == 1) + u')';
}

QString TimeCondition(const QString &expression, const QTime &from, const QTime &to)
{
    const QTime f = from.isValid() ? from : QTime(0, 0);
    const QTime t = to.isValid() ? to : QTime(23, 59, 59);
    // Missing bounds widen to the whole day; a line covering 00:00 to 23:59:59 adds nothing, while
    // an unset start with an end of 12:00 gives BETWEEN the SQLTime of 00:00 AND that of 12:00.
    if (f == QTime(0, 0) && t == QTime(23, 59, 59))
        return QString();
    return u'(' + expression + QStringLiteral(" BETWEEN ") + SQLTime(f) + QStringLiteral(" AND ") + SQLTime(t) + u')';
}

QString PersonCondition(const QString &expression, const QString &idList)
{
    // The list is parsed only to see whether it holds any ID; the text itself goes to SQLIDList.
    if (ParseIDList(idList).isEmpty())
        return QString();
    return u'(' + expression + QStringLiteral(" IN (") + SQLIDList(idList) + QStringLiteral("))");
}

QString LookupCondition(const QString &expression, qint64 id)
{
    // A negative id means nothing is chosen; 0 is still a filter.
    if (id < 0)
        return QString();
    return u'(' + expression + u'=' + SQLInt(id) + u')';
}

QString DateCondition(const QString &expression, int period, const QString &periodText, const QDate &today)
{
    const QString &e = expression;
    switch (period) {
    // Month and day-of-month periods compare EXTRACTed parts, so they match that month or day in
    // every year and need no date range.
    case spDuringMonth: {
        const int month = MonthOfPeriodText(periodText);
        if (month < 1)
            return QString();
        return QStringLiteral("(EXTRACT(MONTH FROM ") + e + QStringLiteral(")=") + QString::number(month) + u')';
    }
    case spDayOfMonth: {
        const int day = DayOfPeriodText(periodText);
        const int month = MonthOfPeriodText(periodText);
        if (day < 1 || month < 1)
            return QString();
        return QStringLiteral("((EXTRACT(DAY FROM ") + e + QStringLiteral(")=") + QString::number(day) + QStringLiteral(") AND (EXTRACT(MONTH FROM ") + e
               + QStringLiteral(")=") + QString::number(month) + QStringLiteral("))");
    }
    default: break;
    }
    if (period <= spNone || period >= spPeriodCount)
        return QString();
    // The dates come from periodText, not from the period; today only fills in a date the text
    // does not hold. Each upper bound is the day after, compared with <, so a date-time at any
    // time on the last day is still included.
    const SearchDateRange r = readRange(periodText, today);
    const QString d1 = SQLDate(r.from);
    const QString d1E = SQLDate(r.from.addDays(1));
    const QString d2E = SQLDate(r.to.addDays(1));
    switch (period) {
    case spToday:
    case spYesterday:
    case spTomorrow:
        // Example: for a period text holding one day D, the single-day cases give (e >= D) AND (e
        // < D + 1), both written with SQLDate.
        return QStringLiteral("((") + e + QStringLiteral(" >= ") + d1 + QStringLiteral(") AND (") + e + QStringLiteral(" < ") + d1E + QStringLiteral("))");
    case spOnDate:
        return u'(' + e + QStringLiteral(" >= ") + d1 + QStringLiteral(") AND (") + e + QStringLiteral(" < ") + d1E + u')';
    case spOnOrAfter:
        return u'(' + e + QStringLiteral(" >= ") + d1 + u')';
    case spOnOrBefore:
        // On or before compares with the day after, so the named day itself is included.
        return u'(' + e + QStringLiteral(" < ") + d1E + u')';
    default:
        // Between dates and the week, month and year periods run from the first date up to the day
        // after the second.
        return QStringLiteral("((") + e + QStringLiteral(" >= ") + d1 + QStringLiteral(") AND (") + e + QStringLiteral(" < ") + d2E + QStringLiteral("))");
    }
}

bool IsAggregateExpression(const QString &expression)
{
    const QString u = expression.toUpper();
    for (const char *f : {"AVG(", "COUNT(", "MAX(", "MIN(", "SUM(", "RUNSUM("})
        if (u.contains(QLatin1StringView(f)))
            return true;
    return false;
}

QString JoinConditions(const QStringList &conditions, bool matchAny, bool aggregate)
{
    QStringList parts;
    for (const QString &c : conditions)
        if (!c.isEmpty())
            parts.append(c);
    if (!matchAny)
        return parts.join(QStringLiteral(" AND "));
    const QString joined = parts.join(aggregate ? QStringLiteral(" OR ") : QStringLiteral("  OR "));
    // AND parts are joined bare; OR parts are wrapped in one pair of brackets when there are two
    // or more, so they stay one group when ANDed with other conditions.
    return parts.size() > 1 ? u'(' + joined + u')' : joined;
}

QString JoinDescriptions(const QStringList &descriptions, bool matchAny)
{
    QStringList parts;
    for (const QString &d : descriptions)
        if (!d.isEmpty())
            parts.append(d);
    return parts.join(matchAny ? QStringLiteral("  OR ") : QStringLiteral(" AND "));
}

// ---- readable forms ------------------------------------------------------------------

QString TextDescription(const QString &caption, const QString &value)
{
    return caption + QStringLiteral(" contains \"") + value + u'"';
}

QString ValueDescription(const QString &caption, const QString &value)
{
    return caption + QStringLiteral(" is ") + value;
}

QString YesNoDescription(const QString &caption, int state)
{
    return caption + u'=' + (state == 1 ? QStringLiteral("True") : QStringLiteral("False"));
}

QString DateDescription(const QString &caption, int period, const QString &periodText, const QDate &today)
{
    // Month and day periods read their numbers from periodText; an unreadable month gives an empty
    // name.
    if (period == spDuringMonth)
        return caption + QStringLiteral(" is during the month of ") + monthName(MonthOfPeriodText(periodText));
    if (period == spDayOfMonth)
        return caption + QStringLiteral(" is on the ") + QString::number(DayOfPeriodText(periodText)) + QStringLiteral(" day of the ")
               + monthName(MonthOfPeriodText(periodText)) + QStringLiteral(" month");
    // The other periods read the same dates DateCondition uses; the single-day periods and On this
    // date describe only the first.
    const SearchDateRange r = readRange(periodText, today);
    switch (period) {
    case spToday:
    case spYesterday:
    case spTomorrow:
    case spOnDate: return caption + QStringLiteral(" is ") + DateText(r.from);
    case spOnOrAfter: return caption + QStringLiteral(" is after ") + DateText(r.from);
    case spOnOrBefore: return caption + QStringLiteral(" is before ") + DateText(r.from);
    default: return caption + QStringLiteral(" is between ") + DateText(r.from) + QStringLiteral(" and ") + DateText(r.to);
    }
}

QString TimeDescription(const QString &caption, const QTime &from, const QTime &to)
{
    return caption + QStringLiteral(" is between ") + TimeText(from) + QStringLiteral(" and ") + TimeText(to);
}

QString PersonDescription(const QString &caption, const QString &idList)
{
    return caption + QStringLiteral(" in this list (") + idList + u')';
}

// ---- sort order ---------------------------------------------------------------------

QString OrderByText(const QList<SortKey> &keys)
{
    QStringList parts;
    for (const SortKey &k : keys)
        if (!k.expression.isEmpty())
            parts.append(k.ascending ? k.expression : k.expression + QStringLiteral(" DESC"));
    if (parts.isEmpty())
        return QString();
    // NOCASE is added once after the last key. Example: Lastname ascending and CreatedOn
    // descending give "Lastname, CreatedOn DESC NOCASE"; keys with an empty expression are
    // skipped, and none left gives an empty string.
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" NOCASE");
}

// ---- which columns get a line ---------------------------------------------------------

bool IsSearchableKind(FieldKind kind)
{
    // Only these kinds get a search line; every other kind returns false.
    switch (kind) {
    case FieldKind::String:
    case FieldKind::Integer:
    case FieldKind::Float:
    case FieldKind::Money:
    case FieldKind::Boolean:
    case FieldKind::Date:
    case FieldKind::DateTime:
    case FieldKind::Time:
    case FieldKind::LargeInt: return true;
    default: return false;
    }
}

bool IsPersonExpression(const QString &expression)
{
    const QString e = expression.trimmed();
    // Matches the bare ID, anything ending in Per.ID and anything holding Per_ID, ignoring case;
    // e.g. "Appt.Per_ID" is a person.
    return e.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0 || e.endsWith(QStringLiteral("Per.ID"), Qt::CaseInsensitive)
           || e.contains(QStringLiteral("Per_ID"), Qt::CaseInsensitive);
}

bool ColumnGetsLine(const QString &columnName, const QString &expression)
{
    // The row ID and columns starting with "_" get no line; the name columns made by
    // ListChoices::lookup and person are of that form, so only their _ID column is searchable.
    if (columnName.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0 || columnName.startsWith(u'_'))
        return false;
    const QString u = expression.toUpper();
    if (u.contains(QStringLiteral("TRIM")))
        return false;
    static const QRegularExpression asTime(QStringLiteral("AS\\s+TIME\\b"));
    // Expressions with TRIM, or with a CAST other than to TIME, get no line: "CAST(x AS TIME)"
    // keeps its line, "CAST(x AS VARCHAR(10))" loses it. The tests run on the upper-cased text, so
    // case does not matter.
    if (u.contains(QStringLiteral("CAST")) && !asTime.match(u).hasMatch())
        return false;
    return true;
}

SearchLineKind LineKindOf(FieldKind kind, const QString &expression, bool hasLookup)
{
    switch (kind) {
    case FieldKind::String: return SearchLineKind::Text;
    case FieldKind::Integer:
    case FieldKind::Float:
    case FieldKind::Money: return SearchLineKind::Number;
    case FieldKind::Boolean: return SearchLineKind::YesNo;
    case FieldKind::Date:
    case FieldKind::DateTime: return SearchLineKind::Date;
    case FieldKind::Time: return SearchLineKind::Time;
    case FieldKind::LargeInt:
        // Person references are tested before lookups, so a person column never becomes a Lookup
        // line.
        if (IsPersonExpression(expression))
            return SearchLineKind::Person;
        // A reference with no list to choose from is still searchable by number.
        return hasLookup ? SearchLineKind::Lookup : SearchLineKind::Number;
    default: return SearchLineKind::None;
    }
}

bool LookupListForExpression(const QString &expression, LookupList *which)
{
    // Two shapes give the table name: "[prefix_]Table.ID", so "CR_Staff.ID" gives "Staff", and
    // "[alias.]Table_ID", so "Appt.Room_ID" gives "Room". Any other expression is not a lookup.
    static const QRegularExpression qualified(QStringLiteral("^(?:\\w+_)?(\\w+)\\.ID$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reference(QStringLiteral("^(?:\\w+\\.)?(\\w+)_ID$"), QRegularExpression::CaseInsensitiveOption);
    QString table;
    QRegularExpressionMatch m = qualified.match(expression.trimmed());
    if (m.hasMatch())
        table = m.captured(1);
    else if ((m = reference.match(expression.trimmed())).hasMatch())
        table = m.captured(1);
    else
        return false;
    // Several tables share one list, e.g. Practitioner reads from Staff and the three outcome
    // tables from Outcomes.
    static const QList<QPair<const char *, LookupList>> tables{
        {"Staff", LookupList::Staff},
        {"Practitioner", LookupList::Staff},
        {"Room", LookupList::Room},
        {"ContCat", LookupList::ContactCategories},
        {"PatCat", LookupList::PatientCategories},
        {"PatStatus", LookupList::PatientStatus},
        {"StaffCat", LookupList::StaffCategories},
        {"CaseType", LookupList::CaseTypes},
        {"Outcome", LookupList::Outcomes},
        {"CasOutcome", LookupList::Outcomes},
        {"SessOutcome", LookupList::Outcomes},
        {"Clinic", LookupList::Clinics},
        {"AppType", LookupList::AppointmentTypes},
        {"FlagType", LookupList::FlagTypes},
        {"PayMethod", LookupList::PaymentMethods},
        {"ItemCat", LookupList::ItemCategories},
        {"AppStatus", LookupList::AppointmentStatus},
        {"MaritalStatus", LookupList::MaritalStatus},
        {"Occupation", LookupList::Occupations},
        {"Discount", LookupList::Discounts},
        {"ReferredCat", LookupList::ReferredBy},
        {"DocCat", LookupList::DocumentCategories},
    };
    // Names compare ignoring case; an unknown table returns false and leaves *which unchanged, and
    // which may be null when only the answer is wanted.
    for (const auto &[name, list] : tables)
        if (table.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0) {
            if (which)
                *which = list;
            return true;
        }
    return false;
}
