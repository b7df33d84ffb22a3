#pragma once
#include <QDate>
#include <QDateTime>
#include <QTime>

// ISO texts as both engines hand them back ("YYYY-MM-DD", "HH:MM[:SS[.fff]]",
// "YYYY-MM-DD HH:MM:SS[.fff]"), read digit by digit: Qt's format-string parsers cost
// tens of microseconds a value, far too slow for large lists.
namespace IsoText {

inline int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

inline QDate date(const char *p, int len)
{
    if (len < 10 || p[4] != '-' || p[7] != '-')
        return {};
    return QDate(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
}

inline QTime time(const char *p, int len)
{
    if (len >= 19 && p[10] == ' ') { // a time stamp: take its time part
        p += 11;
        len -= 11;
    }
    if (len < 5 || p[2] != ':')
        return {};
    const int h = digits(p, 2), m = digits(p + 3, 2);
    const int sec = len >= 8 && p[5] == ':' ? digits(p + 6, 2) : 0;
    if (h < 0 || m < 0 || sec < 0)
        return {};
    // Milliseconds of a fraction (the server may give up to six digits).
    int ms = 0;
    if (len >= 10 && p[8] == '.') {
        int scale = 100;
        for (int i = 9; i < len && p[i] >= '0' && p[i] <= '9' && scale > 0; ++i, scale /= 10)
            ms += (p[i] - '0') * scale;
    }
    return QTime(h, m, sec, ms);
}

inline QDateTime dateTime(const char *p, int len)
{
    const QDate d = date(p, len);
    if (!d.isValid())
        return {};
    QTime t(0, 0);
    if (len > 11) {
        const QTime parsed = time(p + 11, len - 11);
        if (parsed.isValid())
            t = parsed;
    }
    return QDateTime(d, t);
}

// "YYYY-MM-DD HH:MM:SS", with ".fff" when the time has milliseconds: record stamps
// keep them, so that two saves within one second still differ.
inline QString format(const QDateTime &dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    if (t.msec() == 0)
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                 t.second());
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second(), t.msec());
}

} // namespace IsoText
