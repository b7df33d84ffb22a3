/*
 * Keeps every date and time format in one record that is filled on first use. Each getter and
 * formatter goes through formats(), which runs init with the default QLocale() if init has not yet
 * been called. A later call to init replaces all the formats. The short date is taken from the
 * locale and then given four-digit years.
 */
#include "base/dateformats.h"

namespace DateFormats {

namespace {

struct Formats {
    bool ready = false;
    QLocale locale;
    QString shortDate;
    QString longDate;
    QString shortTime;
    QString longTime;
    QString diaryTime;
};

Formats g_formats;

const Formats &formats()
{
    // The first reader fills the record from the default locale, so code that calls init itself
    // must do so before any date is shown.
    if (!g_formats.ready)
        init();
    return g_formats;
}

} // namespace

QString fixShortDateFormat(const QString &format)
{
    // Formats with no "yy", or with "yyyy" already, are returned as they are, so "dd/MM/yy"
    // becomes "dd/MM/yyyy".
    if (!format.contains(QLatin1String("yy")) || format.contains(QLatin1String("yyyy")))
        return format;
    QString fixed = format;
    fixed.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return fixed;
}

void init(const QLocale &locale)
{
    g_formats.locale = locale;
    g_formats.shortDate = fixShortDateFormat(locale.dateFormat(QLocale::ShortFormat));
    g_formats.longDate = locale.dateFormat(QLocale::LongFormat);
    g_formats.shortTime = locale.timeFormat(QLocale::ShortFormat);
    // The long time ignores the locale, while the short time still follows it.
    g_formats.longTime = QStringLiteral("HH:mm");
    g_formats.diaryTime = QStringLiteral("HH:mm");
    // Set last, once every field has been filled.
    g_formats.ready = true;
}

QString shortDateFormat() { return formats().shortDate; }
QString longDateFormat() { return formats().longDate; }
QString shortTimeFormat() { return formats().shortTime; }
QString longTimeFormat() { return formats().longTime; }
QString diaryTimeFormat() { return formats().diaryTime; }

// The stored locale is used for month and day names, not whatever locale is current when the text
// is made.
QString formatShortDate(const QDate &date) { return formats().locale.toString(date, formats().shortDate); }
QString formatLongDate(const QDate &date) { return formats().locale.toString(date, formats().longDate); }
QString formatLongTime(const QTime &time) { return formats().locale.toString(time, formats().longTime); }

QString formatDateTime(const QDateTime &dateTime)
{
    return formatShortDate(dateTime.date()) + QLatin1Char(' ') + formatLongTime(dateTime.time());
}

} // namespace DateFormats
