#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "maintenance/newdatabase.h"
#include "maintenance/sampledata.h"
#include "maintenance/sampledatabase.h"
#include "platform/paths.h"
#include "session/databaselist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Records what the progress display was asked to show.
class RecordingDisplay : public IWorkDisplay {
public:
    void workBegan() override {}
    void workEnded() override {}
    void showWindow() override { ++windows; }
    void showProgress(const QString &caption, int percent) override
    {
        if (captions.isEmpty() || captions.last() != caption)
            captions << caption;
        maxPercent = qMax(maxPercent, percent);
    }
    void processEvents() override {}
    QString statusText() const override { return {}; }
    void clearStatus() override {}

    int windows = 0;
    QStringList captions;
    int maxPercent = -1;
};

QStringList dataDirEntries()
{
    return QDir(paths().dataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

class SampleDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = paths();
        Paths p = saved;
        p.dataDir = dir.filePath(QStringLiteral("data"));
        p.installDir = dir.filePath(QStringLiteral("install")); // holds no copy of the sample
        QDir().mkpath(p.dataDir);
        QDir().mkpath(p.installDir);
        setPaths(p);
    }
    void TearDown() override { setPaths(saved); }

    // Connects as the logon does to the list's sample row.
    void connectToSample(TdmDB &db)
    {
        TDatabaseList list;
        list.Load();
        ASSERT_EQ(list.entries().size(), 1);
        ASSERT_TRUE(TDatabaseList::IsSample(list.entries().first()));
        ConnectDatabase(db, list.entries().first());
    }

    QTemporaryDir dir;
    Paths saved;
};

// On a new computer the list names the sample database; the program makes it, showing
// its progress, and the logon then finds it. Made once only, and never over a folder
// that holds anything or when the list no longer names it.
TEST_F(SampleDatabaseTest, MadeOnFirstStart)
{
    RecordingDisplay display;
    TWork work;
    work.setDisplay(&display);
    EXPECT_TRUE(MakeSampleDatabaseIfMissing(&work));
    EXPECT_EQ(display.windows, 1);
    EXPECT_TRUE(display.captions.contains(QStringLiteral("Creating the sample database...")))
        << display.captions.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(display.maxPercent, 100) << "the bar runs to its end";
    EXPECT_FALSE(work.Busy());
    {
        TdmDB db;
        connectToSample(db);
        EXPECT_EQ(db.DatabaseName(), QStringLiteral("Sample Database"));
        EXPECT_TRUE(SampleDataPresent(db));
    }
    EXPECT_EQ(dataDirEntries(), QStringList{QStringLiteral("SampleDB")});

    // Already there: left as it is.
    const QString file = TdmDB::databaseFile(TDatabaseList::sampleLocation());
    const QDateTime made = QFileInfo(file).lastModified();
    QFile marker(TDatabaseList::sampleLocation() + QStringLiteral("/marker"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_FALSE(MakeSampleDatabaseIfMissing());
    EXPECT_TRUE(marker.exists());
    EXPECT_EQ(QFileInfo(file).lastModified(), made);

    // A folder holding something else is the logon's to report.
    QFile::remove(file);
    EXPECT_FALSE(MakeSampleDatabaseIfMissing());
    EXPECT_FALSE(QFileInfo::exists(file));

    // Taken off the list: not made again.
    QDir(TDatabaseList::sampleLocation()).removeRecursively();
    TDatabaseList list;
    list.Load();
    list.Remove(list.entries().first().id);
    list.Add(QStringLiteral("North Clinic"), dir.filePath(QStringLiteral("north")), false, false);
    list.Save();
    EXPECT_FALSE(MakeSampleDatabaseIfMissing());
    EXPECT_FALSE(QFileInfo::exists(TDatabaseList::sampleLocation()));
}

// The reset needs no copy of the sample beside the program: it makes the sample
// again, replaces only DataDir + "/SampleDB" and leaves nothing else behind.
TEST_F(SampleDatabaseTest, ResetMakesTheSampleAgain)
{
    const QString sample = TDatabaseList::sampleLocation();

    // Without a sample folder, and over one with other data and files.
    RecordingDisplay display;
    TWork work;
    work.setDisplay(&display);
    ResetSampleDatabase(&work);
    EXPECT_TRUE(display.captions.contains(QStringLiteral("Resetting sample database...")))
        << display.captions.join(QLatin1Char(',')).toStdString();
    QDir(sample).removeRecursively();
    CreateLocalDatabase(sample, QStringLiteral("Changed"));
    QFile extra(sample + QStringLiteral("/extra.txt"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();

    {
        TdmDB inUse;
        inUse.ConnectLocal(sample, true);
        EXPECT_THROW(ResetSampleDatabase(), EFriendlyException);
        EXPECT_TRUE(QFile::exists(sample + QStringLiteral("/extra.txt")));
    }
    ResetSampleDatabase();
    EXPECT_EQ(QDir(sample).entryList(QDir::Files), QStringList{TdmDB::databaseFileName()});
    {
        TdmDB reset;
        connectToSample(reset);
        EXPECT_EQ(reset.DatabaseName(), QStringLiteral("Sample Database"));
        EXPECT_TRUE(SampleDataPresent(reset));
    }
    EXPECT_EQ(dataDirEntries(), QStringList{QStringLiteral("SampleDB")}) << "no staging, old folder or lock is left";

    // A link in the sample's place is removed, never what it points to.
    const QString elsewhere = dir.filePath(QStringLiteral("precious"));
    CreateLocalDatabase(elsewhere, QStringLiteral("Precious"));
    QDir(sample).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, sample));
    ResetSampleDatabase();
    EXPECT_FALSE(QFileInfo(sample).isSymLink());
    EXPECT_TRUE(QFile::exists(TdmDB::databaseFile(elsewhere)));
    TdmDB precious;
    precious.ConnectLocal(elsewhere, true);
    EXPECT_EQ(precious.DatabaseName(), QStringLiteral("Precious"));
}
