/*
 * Checks that computeComputerID returns eight decimal digits that stay the same from call to call,
 * and that computerIDFromMachineId gives one fixed ID per input and different IDs for different
 * inputs. Setting AMBROVEX_COMPUTER_ID overrides the result: a number is trimmed of blanks and
 * padded or cut to eight digits, and any other text goes through computerIDFromMachineId.
 */
#include <gtest/gtest.h>

#include "platform/computerid.h"

#include <QRegularExpression>

namespace {

bool isEightDigits(const QString &id)
{
    // Anchored at both ends, so "87654321" matches while "987654321" or "4242" does not; static,
    // so the pattern is built only once.
    static const QRegularExpression re(QStringLiteral("^[0-9]{8}$"));
    return re.match(id).hasMatch();
}

} // namespace

TEST(ComputerID, EightDigitsAndStableFromRunToRun)
{
    const QByteArray old = qgetenv("AMBROVEX_COMPUTER_ID");
    // Without the override the ID must come from the machine itself, not from whatever the
    // caller's environment holds.
    qunsetenv("AMBROVEX_COMPUTER_ID");
    const QString id = computeComputerID();
    EXPECT_TRUE(isEightDigits(id)) << qPrintable(id);
    EXPECT_EQ(computeComputerID(), id);
    if (!old.isEmpty())
        qputenv("AMBROVEX_COMPUTER_ID", old);

    // The same machine id always gives the same text; different machines differ.
    const QString a = computerIDFromMachineId("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    EXPECT_TRUE(isEightDigits(a));
    EXPECT_EQ(computerIDFromMachineId("0f1e2d3c4b5a69788796a5b4c3d2e1f0"), a);
    // The two inputs differ only in their last character, so even a one-character change must give
    // another ID.
    EXPECT_NE(computerIDFromMachineId("0f1e2d3c4b5a69788796a5b4c3d2e1f1"), a);
}

TEST(ComputerID, EnvironmentOverride)
{
    const QByteArray old = qgetenv("AMBROVEX_COMPUTER_ID");
    struct Case { const char *env; const char *id; };
    const Case cases[] = {
        {"42", "00000042"},
        {"12345678", "12345678"},
        {"987654321", "87654321"}, // only the rightmost eight digits
        {" 7 ", "00000007"},
    };
    // Traced: "42" is padded on the left to "00000042", and " 7 " loses its blanks before it is
    // padded to "00000007".
    for (const Case &c : cases) {
        qputenv("AMBROVEX_COMPUTER_ID", c.env);
        EXPECT_EQ(computeComputerID(), QString::fromLatin1(c.id)) << c.env;
    }
    // A name instead of a number still gives a fixed 8-digit ID, a different one per name.
    qputenv("AMBROVEX_COMPUTER_ID", "reception-pc");
    const QString named = computeComputerID();
    EXPECT_TRUE(isEightDigits(named));
    EXPECT_EQ(named, computerIDFromMachineId("reception-pc"));
    qputenv("AMBROVEX_COMPUTER_ID", "surgery-pc");
    EXPECT_NE(computeComputerID(), named);

    if (old.isEmpty())
        qunsetenv("AMBROVEX_COMPUTER_ID");
    else
        qputenv("AMBROVEX_COMPUTER_ID", old);
}
