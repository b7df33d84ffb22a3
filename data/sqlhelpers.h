#pragma once

// Free functions with which every part of the program writes values into SQL
// text, builds statements and conditions and edits existing statements, plus the
// shared date helpers and the old reversible string cipher.
//
// Every literal written here is valid on both engines for the column kinds of
// the schema: booleans TRUE/FALSE, dates 'YYYY-MM-DD', times and time stamps
// always with seconds (SQLite compares them as text), numbers with "." whatever
// the locale. Text goes through SQLStr only; nothing a user types reaches SQL raw.

#include "data/currency.h"
#include "data/dbengine.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>

// ---- literals -------------------------------------------------------------------

QString SQLDate(const QDate &date);              // '2005-03-07'; an invalid date gives NULL
QString SQLTime(const QTime &time);              // '14:30:00'; never milliseconds
QString SQLDateTime(const QDateTime &dateTime);  // '2005-03-07 14:30:00' (wall-clock)
QString SQLBool(bool flag);                      // TRUE / FALSE
QString SQLFloat(double number);                 // up to 15 significant digits; NaN/infinity give NULL
QString SQLCurr(const Currency &amount);         // 12.5 (no trailing zeros)
QString SQLStr(const QString &text);             // 'O''Brien'; empty text gives NULL
QString SQLStrUpper(const QString &text);        // SQLStr of the upper-cased text
QString SQLInt(qint64 number);

// ID lists for "IN (...)": the IDs joined by ","; an empty list gives "-1", which
// matches no row (no table holds ID -1).
QString SQLIDList(const QList<qint64> &ids);
// The same from a comma-separated text of IDs (blanks allowed). Anything but whole
// numbers raises EAmbrovexError, so a stored or passed-on list cannot change a statement.
QString SQLIDList(const QString &commaSeparatedIds);
QList<qint64> ParseIDList(const QString &commaSeparatedIds);

// A 64-bit column value as read from a result row: NULL reads as 0 (no reference).
qint64 LargeIntValue(const QVariant &value);

// ---- statement builders ----------------------------------------------------------

// "INSERT INTO table (n1,n2) VALUES (v1,v2);". Raises "BuildSQLInsert failed" when the
// lists are empty or differ in length.
QString BuildSQLInsert(const QString &table, const QStringList &names, const QStringList &values);
// "UPDATE table SET n1=v1,n2=v2 where;". Raises "BuildSQLUpdate failed" likewise.
QString BuildSQLUpdate(const QString &table, const QStringList &names, const QStringList &values,
                       const QString &where);

// ---- clause insertion -----------------------------------------------------------
// Each works on the last statement of the text that holds a SELECT; keywords are
// found outside literals, comments and brackets, ignoring case. An empty condition
// or order returns the text unchanged.

// Adds the condition to the WHERE of every UNION part: "WHERE (new) AND (existing)".
QString AddWhere(const QString &sql, const QString &condition);
// Adds the condition to HAVING: "HAVING (new) AND (existing)".
QString AddHaving(const QString &sql, const QString &condition);
// Adds sort keys; `first` puts them before the existing keys. " NOCASE" in the order
// or the statement ends up once at the end of the statement.
QString AddOrderBy(const QString &sql, const QString &order, bool first);

// ---- expressions and conditions --------------------------------------------------

// The expression behind a result column: what precedes "AS column" in the select
// list, or the column name itself when the query has no such alias.
QString ColumnExpression(const QString &sql, const QString &columnName);

// The condition for the search criteria typed for a number column ("1, 3; 10..20",
// ">=100"). Numbers are read in the user's locale or with "."; they are written
// back with ".". Invalid criteria raise EFriendlyException. Empty criteria give "".
QString NumericCriteria(const QString &columnExpression, const QString &criteria);

// The one-line search over a result's columns. `allowedColumns` limits the columns
// searched (a column whose name occurs in it, ignoring case); empty allows all.
QString QuickSearchCondition(const QVector<FieldDef> &columns, const QString &sql, const QString &text,
                             const QString &allowedColumns);

// The address block of a person row with table prefix `p`, one line per present
// part, each ending in CR LF (the name line always). Valid on both engines.
QString AddressBlockSQL(const QString &p, const QString &alias);
// The same without the company line.
QString AddressBlockSQL2(const QString &p, const QString &alias);

// ---- day counts ------------------------------------------------------------------
// Older code and stored data count days from 30 December 1899 with the time of day
// as the fraction (one minute is 1/1440).

double DateToDays(const QDate &date);
double DateTimeToDays(const QDateTime &dateTime);
double TimeToDays(const QTime &time);
QDate DaysToDate(double days);
QTime DaysToTime(double days);
QDateTime DaysToDateTime(double days);

// ---- date helpers ----------------------------------------------------------------

// The locale's short date format with two-digit years widened to four.
QString ShortDateFormat(const QLocale &locale = QLocale());
// Short: the short date; long: abbreviated weekday, blank, the locale's long date.
QString DateText(const QDate &date, bool shortForm = true);
// Short: the locale's short time format; long: "HH:mm".
QString TimeText(const QTime &time, bool shortForm = true);
QString DateTimeText(const QDateTime &dateTime, bool shortForm = true);
// The date of `dateSource` with the time of `timeSource`.
QDateTime CombineDateTime(const QDateTime &timeSource, const QDateTime &dateSource);

// Weeks run Monday to Sunday.
QDate StartOfWeek(const QDate &date);
QDate EndOfWeek(const QDate &date);
// A date-time already on that day is returned unchanged; otherwise the result is at midnight.
QDateTime StartOfWeek(const QDateTime &dateTime);
QDateTime EndOfWeek(const QDateTime &dateTime);
QDate StartOfMonth(const QDate &date);
QDate EndOfMonth(const QDate &date);
QDate StartOfYear(const QDate &date);
QDate EndOfYear(const QDate &date);
int WeekdayNumber(const QDate &date); // Monday 0 ... Sunday 6
QString WeekdayName(int weekdayNumber); // "Monday" ... "Sunday"
int DaysInMonth(int year, int month);
int HourOf(const QDateTime &dateTime);
int MinuteOf(const QDateTime &dateTime);
int MonthOf(const QDate &date);
int YearOf(const QDate &date);
// start <= value < end, or value == end too when inclusive.
bool InRange(const QDateTime &value, const QDateTime &start, const QDateTime &end, bool inclusive);
bool RangesOverlap(const QDateTime &start1, const QDateTime &end1, const QDateTime &start2,
                   const QDateTime &end2);
// Today moved back n months, the day cut to the length of that month.
QDate MonthsAgo(int months, const QDate &today = QDate::currentDate());
// 1..12 from a number or a month name or abbreviation ("sept" 9); -1 otherwise.
int MonthFromText(const QString &text);

// "1 year 1 month 1 day"; equal dates give "0 days".
QString ElapsedText(const QDate &later, const QDate &earlier);

enum class AgeForm { Years, YearsMonths, Full };
// Years: "34"; YearsMonths: "34 yrs 2 mnths"; Full: "34 years, 2 months, 5 days".
QString AgeText(const QDate &birthDate, AgeForm form, const QDate &today = QDate::currentDate());

// "dd-mm-yyyy", the form in which preferences keep dates whatever the locale.
QString DTDateToStrUni(const QDate &date);
// Raises EAmbrovexError "DTStrToDateUni failed - Invalid universal date : " + text.
QDate DTStrToDateUni(const QString &text);

// ---- reversible string cipher ------------------------------------------------------
// Kept only to read and write values stored by earlier versions. It hides a text from
// a casual look and nothing more: never use it to protect a secret.

// key: a byte 0..255, or -1 for a random key carried inside the result.
QString EncryptString(const QString &text, int key = -1);
// Failures come back as the result text, never as exceptions.
QString DecryptString(const QString &hex, int key = -1);
