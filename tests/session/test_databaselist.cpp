/*
 * Checks TDatabaseList, the saved list of databases, and the helpers that add local folders and
 * server addresses to it. The fixture points the data and install directories at a fresh temporary
 * folder and restores the previous paths afterwards. Each test therefore starts without a list
 * file and never touches a real one. A list loaded that way holds only the sample entry, with ID
 * 1. Save followed by a new Load shows what survives a round trip.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "data/dmdb.h"
#include "maintenance/newdatabase.h"
#include "platform/paths.h"
#include "session/databaselist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

class DatabaseListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = paths();
        Paths p = saved;
        p.dataDir = dir.filePath(QStringLiteral("data"));
        p.installDir = dir.filePath(QStringLiteral("install"));
        QDir().mkpath(p.dataDir);
        QDir().mkpath(p.installDir);
        setPaths(p);
    }
    void TearDown() override { setPaths(saved); }
    QTemporaryDir dir;
    Paths saved;
};

TEST_F(DatabaseListTest, FileRoundTripAndTheSampleRow)
{
    TDatabaseList list;
    list.Load();
    ASSERT_EQ(list.entries().size(), 1);
    EXPECT_EQ(list.entries()[0].name, QStringLiteral("Sample Database"));
    EXPECT_EQ(list.entries()[0].location, paths().dataDir + QStringLiteral("/SampleDB"));
    EXPECT_TRUE(TDatabaseList::IsSample(list.entries()[0]));

    // The name holds a comma, quotes and a line break, and the location holds a comma, so the
    // round trip shows that both fields are escaped in the file.
    const int local = list.Add(QStringLiteral("Clinic, \"North\"\r\nwing"), QStringLiteral("/srv/a,b/DB"), false, false);
    const int server = list.Add(QStringLiteral("Main"), QStringLiteral("[::1]:5432"), true, true);
    // The sample holds ID 1, so the new entries get 2 and 3.
    EXPECT_EQ(local, 2);
    EXPECT_EQ(server, 3);
    list.Save();

    TDatabaseList read;
    read.Load();
    ASSERT_EQ(read.entries().size(), 3);
    const DatabaseEntry *l = read.find(local);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->name, QStringLiteral("Clinic, \"North\"\r\nwing"));
    EXPECT_EQ(l->location, QStringLiteral("/srv/a,b/DB"));
    EXPECT_FALSE(l->remote);
    EXPECT_TRUE(read.find(server)->remote);
    EXPECT_TRUE(read.find(server)->internet);
    EXPECT_EQ(read.filtered(true).size(), 1);
    // A trailing slash is ignored when locations are compared, but letter case is not on this file
    // system.
    EXPECT_TRUE(read.ContainsLocation(QStringLiteral("/srv/a,b/DB/")));
    EXPECT_FALSE(read.ContainsLocation(QStringLiteral("/srv/a,b/db"))) << "folders compare as the file system does";

    // A row only named like the sample is not the sample.
    EXPECT_FALSE(TDatabaseList::IsSample({9, QStringLiteral("Sample Database"), QStringLiteral("/srv/real"), false, false}));

    EXPECT_TRUE(read.Remove(1));
    EXPECT_TRUE(read.SetName(local, QStringLiteral("Renamed")));
    // ID 1 was removed just above, yet the next entry still gets 4.
    EXPECT_EQ(read.Add(QStringLiteral("Next"), QStringLiteral("/x"), false, false), 4) << "IDs are never reused";
    read.Save();
    TDatabaseList last;
    last.Load();
    // Three entries: the removed sample does not come back once a saved list exists.
    EXPECT_EQ(last.entries().size(), 3);
    EXPECT_EQ(last.find(local)->name, QStringLiteral("Renamed"));
}

TEST_F(DatabaseListTest, AddingExistingDatabases)
{
    TDatabaseList list;
    list.Load();
    const QString folder = dir.filePath(QStringLiteral("clinic"));
    CreateLocalDatabase(folder, QStringLiteral("North Clinic"));
    int id = 0;
    // The entry takes its name from the database inside the folder, not from the folder's name.
    // The new ID comes back through the pointer.
    EXPECT_EQ(AddLocalDatabase(list, folder, &id), AddLocalResult::Added);
    ASSERT_NE(list.find(id), nullptr);
    EXPECT_EQ(list.find(id)->name, QStringLiteral("North Clinic"));
    EXPECT_EQ(AddLocalDatabase(list, folder), AddLocalResult::AlreadyInList);
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    EXPECT_EQ(AddLocalDatabase(list, empty), AddLocalResult::NotFound);
    EXPECT_EQ(list.entries().size(), 2);

    // Malformed addresses: a non-numeric port, no port, no host, empty text, and a port above
    // 65535. Each returns 0 and adds nothing.
    for (const char *text : {"host:abc", "host:", ":5432", "", "host:70000"})
        EXPECT_EQ(AddServerDatabase(list, QString::fromLatin1(text), {}), 0) << text;
    // Listening and then closing at once yields a local port with nothing behind it. The
    // connection attempt fails and is reported as a friendly exception, and the list stays at two
    // entries.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const int closed = probe.serverPort();
    probe.close();
    EXPECT_THROW(AddServerDatabase(list, QStringLiteral("127.0.0.1:%1").arg(closed), {}), EFriendlyException);
    EXPECT_EQ(list.entries().size(), 2);
}

