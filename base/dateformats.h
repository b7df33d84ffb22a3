#pragma once
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// The date and time formats every date text of the program uses. They start from the
// system locale and are fixed once at start-up, so that dates always show four-digit
// years and times a 24-hour clock.
namespace DateFormats {

// "yy" becomes "yyyy" unless the format already has four-digit years.
QString fixShortDateFormat(const QString &format);

// Takes the formats from locale and applies the fixes; called by the globals module.
void init(const QLocale &locale = QLocale());

QString shortDateFormat();
QString longDateFormat();
QString shortTimeFormat();
// "HH:mm"
QString longTimeFormat();
// The time format of the appointment diary: "HH:mm".
QString diaryTimeFormat();

QString formatShortDate(const QDate &date);
QString formatLongDate(const QDate &date);
QString formatLongTime(const QTime &time);
// Short date, a blank, long time.
QString formatDateTime(const QDateTime &dateTime);

} // namespace DateFormats
