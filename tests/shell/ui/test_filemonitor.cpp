/*
 * Exercises TFileMonitor, which watches working copies of stored records written to disk. When
 * another program has changed and released such a file, it asks whether to store the file back in
 * the database. The fixture builds a schema holding one Doc row (ID 5, data 'first' in stored
 * form) and marks a user as logged on; the helpers read that row back. ScopedMessageAnswerer
 * intercepts each message box, records it and returns a scripted answer. Checks are driven
 * directly through CheckNow and Stop rather than by waiting for the timer.
 */
#include "support/dbfixture.h"

#include "base/exceptions.h"
#include "data/storedfile.h"
#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "shell/ui/controller.h"
#include "shell/ui/filemonitor.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

namespace {

class FileMonitorTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Monitor"));
        // The data goes in through StoredFile::Pack, so the row holds the same format the monitor
        // writes back; FileSize 5 is the length of 'first'.
        db().ExecSQLStreams(QStringLiteral("INSERT INTO Doc (ID, Name, Per_ID, DocCat_ID, FileSize, Data, CreatedDT, "
                                           "CR_Staff_ID, UpdatedDT, UP_Staff_ID) VALUES (5, 'Letter.txt', 0, 0, 5, "
                                           ":Data, '2026-01-05 10:00:00', 0, '2026-01-05 10:00:00', 0)"),
                            {{QStringLiteral("Data"), StoredFile::Pack("first")}});
        // LoggedOn is global and decides whether Stop asks about pending changes, so TearDown must
        // reset it for later tests.
        Globals::LoggedOn = true;
    }
    void TearDown() override
    {
        Globals::LoggedOn = false;
        DbFixture::TearDown();
    }
    // What the other program does when the user saves.
    static void save(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // Truncate makes a shorter save replace the old content instead of leaving its tail
        // behind.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray storedData()
    {
        auto t = db().QueryToMemTable(QStringLiteral("SELECT Data FROM Doc WHERE ID=5"));
        // Unpack strips the stored format, so tests compare plain file bytes.
        return StoredFile::Unpack(t->value(0, 0).toByteArray());
    }
    qint64 storedSize()
    {
        return db().QueryToMemTable(QStringLiteral("SELECT FileSize FROM Doc WHERE ID=5"))->value(0, 0).toLongLong();
    }
};

} // namespace

TEST_P(FileMonitorTest, ChangedFileIsTakenBackOnlyAfterTheUserAgrees)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("Letter.txt"));
    save(path, "first");

    QList<ShownMessage> asked;
    int answer = mrNo;
    ScopedMessageAnswerer answerer([&](const ShownMessage &m) {
        asked << m;
        return MessageAnswer(answer);
    });
    TFileMonitor monitor(&db());
    // Lifts the requirement that the program be active, so CheckNow acts at once in a test
    // process.
    monitor.setRequireActive(false);
    monitor.Start();
    EXPECT_TRUE(monitor.timer().isActive());
    // The timer polls every 10000 ms, that is every ten seconds.
    EXPECT_EQ(monitor.timer().interval(), 10000);

    // Opened and read by the other program, but not changed: nothing to offer.
    monitor.Watch(path, tnDoc, 5);
    // The file still matches what was watched, so no question is asked.
    monitor.CheckNow();
    EXPECT_TRUE(asked.isEmpty());

    // Saved but still held open by the other program: not yet.
    const QByteArray edited = "first, then edited in another program";
    // Without a later timestamp the edit could look unchanged to the monitor.
    QThread::msleep(20); // a later modification time
    {
        QFile held(path);
        // Keeping the file open with ReadWrite makes OpenElsewhere report it busy, and the check
        // must hold off while it is.
        ASSERT_TRUE(held.open(QIODevice::ReadWrite | QIODevice::Truncate));
        held.write(edited);
        held.flush();
        ASSERT_TRUE(TFileMonitor::OpenElsewhere(path));
        monitor.CheckNow();
        EXPECT_TRUE(asked.isEmpty());
    }
    // The handle closed at the end of the block, so the file now counts as released.
    EXPECT_FALSE(TFileMonitor::OpenElsewhere(path));

    // Let go of: asked once; No leaves the database alone and forgets the file.
    monitor.CheckNow();
    // Exactly one question once the file is released.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Save Changes From Other Application?"));
    // Lines in the text are broken with '\r', not '\n'.
    EXPECT_EQ(asked[0].text, QStringLiteral("It appears that you may have made changes to \"Letter.txt\"\rwith another "
                                            "Windows application.\r\rDo you want Ambrovex to save these changes in "
                                            "your database?"));
    EXPECT_EQ(asked[0].buttons, (QList<TMsgDlgBtn>{TMsgDlgBtn::Yes, TMsgDlgBtn::No}));
    EXPECT_EQ(storedData(), QByteArray("first"));
    // A No answer removes the file from the watch list, which is why the next save goes unnoticed.
    EXPECT_EQ(monitor.watchedCount(), 0);
    save(path, "later change");
    monitor.CheckNow();
    EXPECT_EQ(asked.size(), 1) << "a declined file is not offered again";

    // Yes: the file goes back in the stored format, with its size.
    monitor.Watch(path, tnDoc, 5);
    QThread::msleep(20);
    save(path, edited);
    answer = mrYes;
    monitor.CheckNow();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(storedData(), edited);
    EXPECT_EQ(storedSize(), edited.size());
    const QByteArray raw = db().QueryToMemTable(QStringLiteral("SELECT Data FROM Doc WHERE ID=5"))->value(0, 0).toByteArray();
    ASSERT_GE(raw.size(), 4);
    // The stored data begins with the unpacked length as four little-endian bytes. The edited text
    // is 37 bytes long, which is 0x25, hence 25 00 00 00.
    EXPECT_EQ(raw.left(4), QByteArray::fromHex("25000000")) << "the original size, little endian, in front";
    EXPECT_EQ(monitor.watchedCount(), 0);
    EXPECT_TRUE(monitor.timer().isActive()) << "the check starts the timer again";

    // A working copy deleted from disk is forgotten without asking; a record deleted
    // meanwhile is not written again, and its file stays watched.
    monitor.Watch(path, tnDoc, 5);
    // A file removed from disk is dropped with no question, so asked stays at 2.
    QFile::remove(path);
    monitor.CheckNow();
    EXPECT_EQ(monitor.watchedCount(), 0);
    save(path, "x");
    monitor.Watch(path, tnDoc, 5);
    save(path, "changed again");
    // The row is deleted after the edit, so the write-back finds no record. CheckNow throws, the
    // row is not recreated, and the entry stays in the list.
    db().ExecSQL(QStringLiteral("DELETE FROM Doc WHERE ID=5"));
    EXPECT_THROW(monitor.CheckNow(), EAmbrovexError);
    EXPECT_EQ(monitor.watchedCount(), 1);
    EXPECT_EQ(db().QueryToMemTable(QStringLiteral("SELECT ID FROM Doc WHERE ID=5"))->rowCount(), 0);

    // A record from a table the monitor does not handle (tnClinic here) is refused at Watch time
    // with this message.
    try {
        monitor.Watch(path, tnClinic, 1);
        ADD_FAILURE();
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TFileObj.Create failed : unhandled Rec class"));
    }
    // Stop empties the list and halts the timer.
    monitor.Stop();
    EXPECT_EQ(monitor.watchedCount(), 0);
    EXPECT_FALSE(monitor.timer().isActive());
}

// The log-off stops the monitor while the user is still logged on: a change saved in
// the other program since the last look is offered then, not dropped with the list.
TEST_P(FileMonitorTest, LogOffTakesALastLookBeforeForgettingTheFiles)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("Letter.txt"));
    save(path, "first");
    QList<ShownMessage> asked;
    ScopedMessageAnswerer answerer([&](const ShownMessage &m) {
        asked << m;
        return MessageAnswer(mrYes);
    });
    TFileMonitor monitor(&db()); // the program need not be active to be left
    monitor.Start();
    monitor.Watch(path, tnDoc, 5);
    save(path, "edited just before the log-off");
    // Stop while logged on runs one last check, so the pending edit is asked about and stored
    // before the list is cleared.
    monitor.Stop();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Save Changes From Other Application?"));
    EXPECT_EQ(storedData(), QByteArray("edited just before the log-off"));
    EXPECT_EQ(monitor.watchedCount(), 0);
    EXPECT_FALSE(monitor.timer().isActive());

    // Nobody logged on (a forced log-off already happened): nothing to ask, the list is emptied.
    monitor.Watch(path, tnDoc, 5);
    save(path, "edited after");
    // With nobody logged on, Stop clears the list without asking.
    Globals::LoggedOn = false;
    monitor.Stop();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(monitor.watchedCount(), 0);
}

TEST_P(FileMonitorTest, WorkingCopiesOpenedByTheControllerAreWatched)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("Letter.txt"));
    save(path, "first");
    // The controller reads the database through Globals::dmDB. It is set before the controller is
    // built and cleared only after the block has destroyed it.
    Globals::dmDB = &db();
    {
        TController controller;
        // Watching through the controller's tools registers the file with its own monitor and
        // starts that monitor's timer.
        controller.tools().watchFile(path, tnDoc, 5);
        EXPECT_EQ(controller.fileMonitor()->watchedCount(), 1);
        EXPECT_TRUE(controller.fileMonitor()->timer().isActive());
    }
    Globals::dmDB = nullptr;
}

TEST_P(FileMonitorTest, AChangedPictureGoesBackAsJpegNoWiderThan600)
{
    // Placeholder data 'x' with FileSize 1; only what the monitor writes back is checked.
    db().ExecSQLStreams(QStringLiteral("INSERT INTO Img (ID, Name, Per_ID, Case_ID, Sess_ID, FileSize, Data, CreatedDT, "
                                       "CR_Staff_ID, UpdatedDT, UP_Staff_ID) VALUES (7, 'Knee.png', 0, 0, 0, 1, :Data, "
                                       "'2026-01-05 10:00:00', 0, '2026-01-05 10:00:00', 0)"),
                        {{QStringLiteral("Data"), QByteArray("x")}});
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("Knee.png"));
    // 1200 by 300 pixels, so scaling to a width of 600 with the aspect ratio kept gives 600 by
    // 150.
    QImage picture(1200, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(path, "PNG"));
    ScopedMessageAnswerer answerer([](const ShownMessage &) { return MessageAnswer(mrYes); });
    TFileMonitor monitor(&db());
    monitor.setRequireActive(false);
    monitor.Watch(path, tnImg, 7);

    // Drawn on in another program and saved.
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path, "PNG"));
    monitor.CheckNow();

    auto row = db().QueryToMemTable(QStringLiteral("SELECT Data, FileSize FROM Img WHERE ID=7"));
    const QByteArray data = row->value(0, 0).toByteArray();
    // JPEG data starts with the bytes FF D8.
    ASSERT_TRUE(data.startsWith("\xff\xd8")) << "stored as JPEG";
    const QImage stored = QImage::fromData(data);
    EXPECT_EQ(stored.size(), QSize(600, 150));
    // Pictures are stored as raw JPEG bytes without the length prefix Doc data gets, and FileSize
    // is the length of that JPEG, not of the PNG on disk.
    EXPECT_EQ(row->value(0, 1).toLongLong(), data.size());
    EXPECT_EQ(monitor.watchedCount(), 0);
}

INSTANTIATE_DB_TEST(FileMonitorTest);
