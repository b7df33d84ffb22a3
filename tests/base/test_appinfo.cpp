/*
 * Checks that version text puts minor and release digits after the major number (4, 12, 3 gives
 * 4.123), and that the build text is never empty.
 */
#include <gtest/gtest.h>

#include "base/appinfo.h"
#include "base/work.h"

TEST(AppInfo, VersionTextJoinsMinorAndRelease)
{
    struct Case { int major, minor, release; const char *text; };
    const Case cases[] = {{3, 0, 2, "3.02"}, {3, 1, 0, "3.10"}, {4, 12, 3, "4.123"}};
    for (const Case &c : cases)
        EXPECT_EQ(AppInfo::formatVersion(c.major, c.minor, c.release), QString::fromLatin1(c.text));
    EXPECT_EQ(AppInfo::versionText(), QStringLiteral("3.02"));
    EXPECT_FALSE(AppInfo::buildText().isEmpty());
}
