/*
 * Tests the short-date fix that widens two-digit years to four, and that the locale passed to init
 * drives every date and time text built afterwards.
 */
#include <gtest/gtest.h>

#include "base/dateformats.h"

TEST(DateFormats, ShortDateGetsFourDigitYears)
{
    struct Case { const char *system; const char *fixed; };
    // A yy year becomes yyyy wherever it sits in the pattern, while four-digit, yearless and empty
    // formats pass through unchanged.
    const Case cases[] = {
        {"dd/MM/yy", "dd/MM/yyyy"},
        {"M/d/yy", "M/d/yyyy"},
        {"yy-MM-dd", "yyyy-MM-dd"},
        {"dd.MM.yy", "dd.MM.yyyy"},
        {"dd/MM/yyyy", "dd/MM/yyyy"},  // already four digits: left alone
        {"yyyy-MM-dd", "yyyy-MM-dd"},
        {"d MMM", "d MMM"},            // no year at all
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateFormats::fixShortDateFormat(QString::fromLatin1(c.system)), QString::fromLatin1(c.fixed))
            << c.system;
}

TEST(DateFormats, AppliedToEveryDateText)
{
    // American short dates have two-digit years and a 12-hour clock.
    DateFormats::init(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DateFormats::formatShortDate(QDate(2005, 3, 7)), QStringLiteral("3/7/2005"));
    // Even for a 12-hour locale the long and diary time formats are 24-hour without seconds, so
    // 14:05:59 shows as 14:05.
    EXPECT_EQ(DateFormats::longTimeFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(DateFormats::diaryTimeFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(DateFormats::formatLongTime(QTime(14, 5, 59)), QStringLiteral("14:05"));
    EXPECT_EQ(DateFormats::formatDateTime(QDateTime(QDate(2005, 12, 31), QTime(9, 30))),
              QStringLiteral("12/31/2005 09:30"));

    DateFormats::init(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(DateFormats::formatShortDate(QDate(2005, 3, 7)), QStringLiteral("07/03/2005"));
    // Re-initialised without a locale so later tests do not keep the UK formats.
    DateFormats::init();
}
