#pragma once
// The search panel's conditions, descriptions and date periods, kept free of widgets
// so that they can be checked with tables of cases. The column expression and the
// numeric criteria come from data/sqlhelpers.h (ColumnExpression, NumericCriteria).
//
// User values reach SQL only as literals written by the helpers there: text through
// SQLStrUpper, dates through SQLDate, times through SQLTime, IDs through SQLIDList.

#include "data/dbengine.h"
#include "data/lookuplists.h"
#include "data/sqlhelpers.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// Positions of the date period box.
enum SearchPeriod : int {
    spNone = 0,
    spToday,
    spYesterday,
    spTomorrow,
    spThisWeek,
    spThisMonth,
    spThisYear,
    spLastWeek,
    spLastMonth,
    spLastYear,
    spNextWeek,
    spNextMonth,
    spNextYear,
    spBetween,
    spOnDate,
    spOnOrAfter,
    spOnOrBefore,
    spDuringMonth,
    spDayOfMonth,
    spPeriodCount
};

// The entries of the period box, position 0 blank.
const QStringList &SearchPeriodNames();
// Position of a period name (case-insensitive), 0 when it is none of them.
int SearchPeriodFromName(const QString &name);
// Periods 13-18 take their dates from the user rather than from today.
bool PeriodAsksUser(int period);

struct SearchDateRange {
    QDate from;
    QDate to; // inclusive
};
// The days a fixed period (1-12) covers, seen from `today`. Invalid dates for others.
SearchDateRange PeriodRange(int period, const QDate &today = QDate::currentDate());
// The read-only text for a fixed period: one date for 1-3, "from - to" for 4-12.
QString PeriodText(int period, const QDate &today = QDate::currentDate());
// The text of a user-chosen range: one date, or "from - to".
QString DateRangeText(const QDate &from, const QDate &to);
// "MONTH=" + month name, and "DAY=" + day + " MONTH=" + month name.
QString MonthPeriodText(int month);
QString DayMonthPeriodText(int day, int month);

// The user's month answer: 1-12, or -1 when it is neither a month number nor a
// recognisable name (MonthFromText's rules).
int ParseMonthInput(const QString &text);
// The user's "DD/MM" answer (blanks removed; the month may be a name). False when the
// day is not one or two digits in 1-31 or the month is not valid.
bool ParseDayMonthInput(const QString &text, int *day, int *month);
// The month of a "MONTH=..." text, and day and month of "DAY=.. MONTH=..": -1 when absent.
int MonthOfPeriodText(const QString &periodText);
int DayOfPeriodText(const QString &periodText);

// ---- conditions of one line ----------------------------------------------------------

enum class TextMatch : int { Start = 0, Any = 1, Exact = 2 };
// "(UPPER(e) LIKE 'PATTERN')", "*" and "?" in the value acting as "%" and "_". Empty
// value: no condition.
QString TextCondition(const QString &expression, const QString &value, TextMatch mode);

// state: 0 unticked, 1 ticked, 2 grey (no condition).
QString YesNoCondition(const QString &expression, int state);

// Nothing for the whole day (00:00:00 to 23:59:59).
QString TimeCondition(const QString &expression, const QTime &from, const QTime &to);

// "(e IN (ids))"; nothing for an empty list. The IDs are checked to be whole numbers.
QString PersonCondition(const QString &expression, const QString &idList);

// "(e=id)"; nothing for a negative ID (nothing chosen).
QString LookupCondition(const QString &expression, qint64 id);

// The condition of a date line from its period and its period text. A part of the
// text that does not read as a date counts as today.
QString DateCondition(const QString &expression, int period, const QString &periodText,
                      const QDate &today = QDate::currentDate());

// Lines over AVG(, COUNT(, MAX(, MIN(, SUM( or RUNSUM( go into HAVING.
bool IsAggregateExpression(const QString &expression);

// The lines joined with " AND ", or with "  OR " (matchAny) for the WHERE condition and
// " OR " for HAVING. With ANY and more than one line the whole is put in parentheses,
// so that a caller's " AND base condition" still holds for every row.
QString JoinConditions(const QStringList &conditions, bool matchAny, bool aggregate);
// The readable form joined the same way as the WHERE condition, without the parentheses.
QString JoinDescriptions(const QStringList &descriptions, bool matchAny);

// ---- readable forms ------------------------------------------------------------------

QString TextDescription(const QString &caption, const QString &value);
QString ValueDescription(const QString &caption, const QString &value); // number, lookup
QString YesNoDescription(const QString &caption, int state);
QString DateDescription(const QString &caption, int period, const QString &periodText,
                        const QDate &today = QDate::currentDate());
QString TimeDescription(const QString &caption, const QTime &from, const QTime &to);
QString PersonDescription(const QString &caption, const QString &idList);

// ---- sort order ---------------------------------------------------------------------

struct SortKey {
    QString expression; // empty: no sort
    bool ascending = true;
};
// The chosen keys joined by ", ", " DESC" after a descending one, " NOCASE" at the end.
QString OrderByText(const QList<SortKey> &keys);

// ---- which columns get a line ---------------------------------------------------------

enum class SearchLineKind { None, Text, Number, YesNo, Date, Time, Person, Lookup };

// Columns of these kinds are offered at all (LARGEINT only as a line, never as a sort).
bool IsSearchableKind(FieldKind kind);
// A LARGEINT expression that refers to persons: ID, Per.ID (any alias ending in Per.ID)
// or a name containing Per_ID.
bool IsPersonExpression(const QString &expression);
// Whether a column gets a criterion line: not ID, not a display column (leading "_"),
// no TRIM, and no CAST unless it is a CAST AS Time.
bool ColumnGetsLine(const QString &columnName, const QString &expression);
// The line kind of a column; hasLookup tells whether a lookup list knows the expression.
SearchLineKind LineKindOf(FieldKind kind, const QString &expression, bool hasLookup);

// The lookup list whose rows a LARGEINT expression refers to ("PatCat.ID",
// "CR_Staff.ID", "Clinic_ID"); false when no list fits.
bool LookupListForExpression(const QString &expression, LookupList *which);
