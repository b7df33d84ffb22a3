#pragma once
#include <QByteArray>
#include <QDate>
#include <QTime>

// The rule of a series of appointments as App.cxRecurrenceInfo stores it.
//
// Stored form: a UTF-8 JSON object, so that any copy of the program (and a person
// reading the database) can tell what it holds:
//
//   {"kind":"ambrovex.recurrence","version":1,
//    "pattern":"weekly","every":2,"weekdays":[0,2],
//    "start":"2026-01-05","range":"count","count":10}
//
//   pattern   "daily" | "weekly" | "monthly" | "yearly"
//   every     N: every N days, weeks, months (yearly: always 1)
//   workdays  daily only: every weekday (Monday..Friday) instead of every N days
//   weekdays  weekly only: the days, Monday 0 .. Sunday 6
//   day       monthly/yearly by date: the day of the month (1..31)
//   week      monthly/yearly by position: 1..4 first..fourth, 5 the last
//   daykind   with "week": 0..6 Monday..Sunday, 7 day, 8 weekday, 9 weekend day
//   month     yearly only: 1..12
//   start     the first day of the series
//   range     "none" (no end) | "count" (ends after "count" occurrences) | "date" (ends by "until")
//
// Keys not named here are ignored when read, so a later version may add some; a later
// version that changes the meaning of a key raises "version".
struct TRecurrenceInfo {
    enum class Pattern { Daily, Weekly, Monthly, Yearly };
    enum class Range { None, Count, Date };
    enum DayKind : int { dkDay = 7, dkWeekday = 8, dkWeekendDay = 9 };

    Pattern pattern = Pattern::Weekly;
    int every = 1;
    bool workdays = false;
    int weekdays = 0; // bit n set: weekday n (Monday 0)
    int day = 0;      // 0: by position (week + daykind)
    int week = 0;
    int dayKind = 0;
    int month = 0;
    QDate start;
    Range range = Range::None;
    int count = 0;
    QDate until;

    bool operator==(const TRecurrenceInfo &) const = default;

    QByteArray toStored() const;
    // False (and `out` left alone) when the text is not a rule this version can read.
    static bool fromStored(const QByteArray &stored, TRecurrenceInfo *out);
};
