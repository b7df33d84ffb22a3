#include <gtest/gtest.h>

#include "base/appinfo.h"
#include "base/errorlog.h"
#include "base/exceptions.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QStringList logLines()
{
    QFile f(ErrorLog::fileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(ErrorLog::fileName()); }
};

TEST_F(ErrorLogTest, NewestEntryFirstWithItsCallStack)
{
    ErrorLog::write(QStringLiteral("EFirst"), QStringLiteral("one"), QString());
    ErrorLog::write(QStringLiteral("ESecond"), QStringLiteral("line a\rline b"), QStringLiteral("frame 1\nframe 2\n"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], QString(65, QLatin1Char('-')));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d \\[")
                                   + QRegularExpression::escape(AppInfo::buildText()) + QStringLiteral("\\]$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines.mid(2, 6), (QStringList{"ESecond : line a", "line b", "", "frame 1", "frame 2", ""}));
    // The earlier entry follows, without a stack: just the two empty lines.
    EXPECT_EQ(lines[8], QString(65, QLatin1Char('-')));
    EXPECT_EQ(lines.mid(10), (QStringList{"EFirst : one", "", ""}));
}

// The log is cut to 500 lines at an entry boundary: six-line entries fill 498 lines
// and the 84th, which would cross the limit, is dropped whole.
TEST_F(ErrorLogTest, KeepsTheNewestWholeEntriesWithin500Lines)
{
    const QString separator(65, QLatin1Char('-'));
    for (int i = 0; i < 100; ++i)
        ErrorLog::write(QStringLiteral("E%1").arg(i), QStringLiteral("m"), QStringLiteral("frame"));
    QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 498);
    for (int entry = 0; entry < 83; ++entry) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(lines[entry * 6], separator);
        EXPECT_EQ(lines[entry * 6 + 2], QStringLiteral("E%1 : m").arg(99 - entry));
        EXPECT_EQ(lines.mid(entry * 6 + 3, 3), (QStringList{"", "frame", ""}));
    }

    // One entry longer than the whole log is kept whole, and goes once a later one needs the room.
    QStringList frames;
    for (int i = 0; i < 600; ++i)
        frames << QStringLiteral("frame %1").arg(i);
    ErrorLog::write(QStringLiteral("ELong"), QStringLiteral("m"), frames.join(QLatin1Char('\n')));
    lines = logLines();
    ASSERT_EQ(lines.size(), 605);
    EXPECT_EQ(lines[604], QString());
    ErrorLog::write(QStringLiteral("EShort"), QStringLiteral("m"), QString());
    lines = logLines();
    ASSERT_EQ(lines.size(), 5) << "the long entry is left out whole";
    EXPECT_EQ(lines[2], QStringLiteral("EShort : m"));
}

TEST_F(ErrorLogTest, OwnErrorsBringTheirClassAndStack)
{
    try {
        throw EFriendlyException(QStringLiteral("text|caption"));
    } catch (const std::exception &e) {
        ErrorLog::write(e);
        EXPECT_EQ(ErrorLog::exceptionClassName(e), QStringLiteral("EFriendlyException"));
    }
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[2], QStringLiteral("EFriendlyException : text|caption"));
    // A stack was captured where the error was raised.
    EXPECT_FALSE(lines[4].isEmpty());
    EXPECT_EQ(ErrorLog::exceptionClassName(std::out_of_range("x")), QStringLiteral("std::out_of_range"));
}
