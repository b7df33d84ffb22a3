/*
 * Checks controller behaviour that needs a real schema, running each test for each database the
 * DbFixture parameter supplies. SetUp creates the schema, connects the globals and the access
 * rights to the database, and registers plain views. It also answers every message box with
 * answer, recording each one. The tests cover balloons for duplicate values, refusals for custom
 * rights, the stock reminder and working copies of attached files.
 */
#include "support/dbfixture.h"

#include "base/work.h"
#include "data/sqlhelpers.h"
#include "data/storedfile.h"
#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "platform/paths.h"
#include "session/access.h"
#include "session/viewtypes.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/baseform.h"
#include "shell/ui/baseframe.h"
#include "shell/ui/boundcontrol.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Only number is bound to Pay.PayNum. reference gives the test another place to put focus, so it
// can see the controller move focus to the bound control.
class PaymentWindow : public TBaseForm {
public:
    PaymentWindow()
    {
        auto *layout = new QVBoxLayout(this);
        reference = new QLineEdit(this);
        reference->setAccessibleName(QStringLiteral("Reference"));
        number = new QLineEdit(this);
        number->setAccessibleName(QStringLiteral("Payment Number"));
        // Binds number to column PayNum of table Pay.
        BindControl(number, QStringLiteral("Pay"), QStringLiteral("PayNum"));
        layout->addWidget(reference);
        layout->addWidget(number);
    }
    QLineEdit *reference;
    QLineEdit *number;
};

} // namespace

class ControllerDbTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Nothing else is set up when the fixture skipped the database or failed to open it.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Builds the tables the tests insert into, such as Pay, Access, Clinic, Item, Stock and
        // File.
        CreateDatabaseSchema(db(), QStringLiteral("Controller"));
        Globals::dmDB = &db();
        Globals::Work = &work;
        Globals::Access = &access;
        // With a database set, access rights are loaded from its Access table instead of from rows
        // given in memory.
        access.setDatabase(&db());
        controller = std::make_unique<TController>();
        Globals::Controller = controller.get();
        // Plain frames are enough here, because these tests check rights and messages, not view
        // hooks.
        for (int type : {vtLogon, vtHomePage, vtPatients, vtDiary})
            controller->RegisterViewType(type, [] { return new TBaseFrame; });
        // Each message is recorded and answered with the current value of answer, which is mrNo
        // unless a test changes it.
        answerer = std::make_unique<ScopedMessageAnswerer>([this](const ShownMessage &m) {
            shown << m;
            return MessageAnswer(answer);
        });
    }
    void TearDown() override
    {
        // The answerer is removed first, so nothing shown during teardown reaches a half-torn-down
        // fixture.
        answerer.reset();
        TBalloon::HideCurrent();
        controller.reset();
        Globals::Controller = nullptr;
        Globals::Access = nullptr;
        Globals::Work = nullptr;
        Globals::dmDB = nullptr;
        DbFixture::TearDown();
    }
    // The staff columns are filled with 0. A second insert with the same PayNum is what raises the
    // unique-value error.
    void insertPayment(qint64 id, int number)
    {
        db().ExecSQL(QStringLiteral("INSERT INTO Pay (ID, PayNum, CR_Staff_ID, UP_Staff_ID) VALUES (%1, %2, 0, 0)")
                         .arg(SQLInt(id), SQLInt(number)));
    }
    // The row ID comes from NewID, so grants made one after another never clash.
    void grant(qint64 staff, int resource, bool readOnly)
    {
        db().ExecSQL(QStringLiteral("INSERT INTO Access (ID, Staff_ID, Resource, Report_ID, ReadOnly, CR_Staff_ID, "
                                    "UP_Staff_ID) VALUES (%1, %2, %3, 0, %4, 0, 0)")
                         .arg(SQLInt(db().NewID()), SQLInt(staff), SQLInt(resource), SQLBool(readOnly)));
    }
    // Runs what fails as an event handler would: the error goes to the controller.
    void failing(const std::function<void()> &action)
    {
        // The action must throw. If it returns normally the test fails, and whatever it throws
        // goes to HandleException just as an event handler's error would.
        try {
            action();
            ADD_FAILURE() << "nothing failed";
        } catch (...) {
            controller->HandleException(std::current_exception());
        }
    }

    TWork work;
    TAccess access{nullptr};
    std::unique_ptr<TController> controller;
    std::unique_ptr<ScopedMessageAnswerer> answerer;
    QList<ShownMessage> shown;
    int answer = mrNo;
};

TEST_P(ControllerDbTest, ADuplicateUniqueValueShowsABalloonAtItsControl)
{
    // The first payment with number 5. The next insert with the same number breaks the unique
    // index.
    insertPayment(1001, 5);
    PaymentWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus starts on the unbound field, so the check below shows that the controller moved it.
    window.reference->setFocus();

    // The column is named "Pay Num" here, with a space, in the form the controller builds from
    // what the database reports.
    const QString text = QStringLiteral("The field value for \"Pay Num\" must be unique for each record, but another "
                                        "record is already using this value.\r\rPlease enter a different value.");
    failing([&] { insertPayment(1002, 5); });
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_TRUE(TBalloon::current());
    EXPECT_EQ(TBalloon::current()->control(), window.number);
    EXPECT_EQ(TBalloon::current()->title(), QStringLiteral("Unique Field Value Is Required"));
    EXPECT_EQ(TBalloon::current()->text(), text);
    EXPECT_EQ(window.focusWidget(), window.number);

    // The same inside a transaction, where the server can no longer be asked which
    // column the index covers.
    TBalloon::HideCurrent();
    window.reference->setFocus();
    // The error is raised inside an open transaction and rolled back afterwards.
    db().BeginTrans();
    failing([&] { insertPayment(1003, 5); });
    db().RollbackTrans();
    ASSERT_TRUE(TBalloon::current());
    EXPECT_EQ(TBalloon::current()->control(), window.number);
    EXPECT_EQ(TBalloon::current()->text(), text);
    EXPECT_EQ(window.focusWidget(), window.number);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(ControllerDbTest, CustomRightsDenyViewsAndEditorsWithTheirMessages)
{
    const qint64 staff = 4242;
    // Staff 4242 may see the Patients view and use the patient editor read-only. Nothing else is
    // granted, so the level is Custom.
    grant(staff, 100 + vtPatients, false);
    grant(staff, 200 + etPatient, true);
    access.LoadRights(staff);
    ASSERT_EQ(access.Level(), AccessLevel::Custom);

    controller->MountFrame(vtLogon);
    controller->MountFrame(vtHomePage); // always allowed
    EXPECT_TRUE(controller->MountFrame(vtPatients));
    // Diary was not granted, so mounting it is refused.
    failing([&] { controller->MountFrame(vtDiary); });
    // A new patient record needs more than read-only rights.
    failing([&] { controller->ShowEditor(etPatient); });
    // The invoice editor was never granted, so even an existing record is refused.
    failing([&] { controller->ShowEditor(etInvoice, nullptr, {}, false, 12); });
    ASSERT_EQ(shown.size(), 3);
    const QString supervisor = QStringLiteral("Please ask your Ambrovex Supervisor if you require more access.");
    // A view refusal adds "area of the program", which an editor refusal does not.
    EXPECT_EQ(shown[0].text, QStringLiteral("Sorry, you do not have sufficient user rights to access the \"Appointment "
                                            "Diary\" area of the program.\r")
                                 + supervisor);
    EXPECT_EQ(shown[1].text,
              QStringLiteral("Sorry, you do not have sufficient user rights to access the \"Patient Editor\".\r")
                  + supervisor);
    EXPECT_EQ(shown[2].text,
              QStringLiteral("Sorry, you do not have sufficient user rights to access the \"Invoice Editor\".\r")
                  + supervisor);
    for (const ShownMessage &m : shown) {
        EXPECT_EQ(m.caption, QStringLiteral("Insufficient User Access"));
        EXPECT_EQ(m.kind, TMsgDlgType::Warning);
    }
    // After the refusals the Patients view is still current and the work depth is back to 0.
    EXPECT_EQ(controller->CurrentView()->viewType(), vtPatients);
    EXPECT_EQ(work.depth(), 0);
}

TEST_P(ControllerDbTest, StockCheckListsItemsAtTheirReorderLevel)
{
    db().ExecSQL(QStringLiteral("INSERT INTO Clinic (ID, Name, CR_Staff_ID, UP_Staff_ID) VALUES (7, 'Riverside', 0, 0)"));
    db().ExecSQL(QStringLiteral("INSERT INTO Clinic (ID, Name, CR_Staff_ID, UP_Staff_ID) VALUES (8, 'Hilltop', 0, 0)"));
    // Clinic 7 gets Gel at its level (2 of 2), Bandage below its level (1 of 5), Tape above its
    // level (9 of 5) and Oil with monitoring off. Cream belongs to clinic 8.
    const struct {
        qint64 id;
        const char *name;
        bool monitor;
        int inStock;
        int level;
        qint64 clinic;
    } items[] = {{11, "Gel", true, 2, 2, 7},
                 {12, "Bandage", true, 1, 5, 7},
                 {13, "Tape", true, 9, 5, 7},
                 {14, "Oil", false, 0, 5, 7},
                 {15, "Cream", true, 0, 5, 8}};
    for (const auto &i : items) {
        db().ExecSQL(QStringLiteral("INSERT INTO Item (ID, Name, CR_Staff_ID, UP_Staff_ID) VALUES (%1, %2, 0, 0)")
                         .arg(SQLInt(i.id), SQLStr(QString::fromLatin1(i.name))));
        db().ExecSQL(QStringLiteral("INSERT INTO Stock (ID, Item_ID, Clinic_ID, MonitorStock, InStock, ReOrderReminder, "
                                    "CR_Staff_ID, UP_Staff_ID) VALUES (%1, %2, %3, %4, %5, %6, 0, 0)")
                         .arg(SQLInt(i.id + 100), SQLInt(i.id), SQLInt(i.clinic), SQLBool(i.monitor),
                              SQLInt(i.inStock), SQLInt(i.level)));
    }
    // Only Bandage and Gel are due, so an item exactly at its level counts. They are listed by
    // name, and the caption starts with the clinic's name.
    controller->CheckStock(false, 7);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("The following stock items need to be re-ordered :-\r"
                                            "\rBandage [1 left in stock / Re-order Level is 5]"
                                            "\rGel [2 left in stock / Re-order Level is 2]"
                                            "\r\rDo you want to create a new Purchase Order now?"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Riverside Stock Level Reminder"));

    // With every item stocked at 10, nothing is due.
    db().ExecSQL(QStringLiteral("UPDATE Stock SET InStock = 10"));
    controller->CheckStock(false, 7);
    EXPECT_EQ(shown.size(), 1); // all fine and nobody asked
    // The first argument asks for a report even when nothing is due, so clinic 8 gets the "OK"
    // message while clinic 7 got none.
    controller->CheckStock(true, 8);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].text, QStringLiteral("No stock items have reached their re-order reminder levels."));
    EXPECT_EQ(shown[1].caption, QStringLiteral("Hilltop Stock Levels OK"));
}

TEST_P(ControllerDbTest, AttachedFilesOpenFromASafeWorkingCopy)
{
    const QByteArray content = QByteArray("minutes of the meeting\n").repeated(50);
    // The stored name contains "../..", and the data is packed with StoredFile::Pack.
    db().ExecSQLStreams(QStringLiteral("INSERT INTO File (ID, Name, Data, Case_ID, Sess_ID, CR_Staff_ID, "
                                       "UP_Staff_ID) VALUES (31, '../../notes.txt', :Data, 0, 0, 0, 0)"),
                        {{QStringLiteral("Data"), StoredFile::Pack(content)}});
    db().ExecSQLStreams(QStringLiteral("INSERT INTO File (ID, Name, Data, Case_ID, Sess_ID, CR_Staff_ID, "
                                       "UP_Staff_ID) VALUES (32, 'Letter.RTF', :Data, 0, 0, 0, 0)"),
                        {{QStringLiteral("Data"), StoredFile::Pack("{\\rtf1 Hello}")}});
    QStringList opened, watched, richText;
    // The shell, the file watcher and the rich-text viewer are replaced by recorders, so nothing
    // is really opened.
    controller->tools().openWithShell = [&](const QString &path) { opened << path; };
    controller->tools().watchFile = [&](const QString &path, int table, qint64 id) {
        watched << QStringLiteral("%1 %2 %3").arg(path).arg(table).arg(id);
    };
    controller->tools().openRichText = [&](const QString &name, const QByteArray &rtf) {
        richText << name + QLatin1Char(':') + QString::fromUtf8(rtf);
    };

    // Opening the same file twice gives two working copies. The path parts of the name are
    // dropped, and the second copy gets a "1" suffix instead of overwriting the first.
    controller->OpenAttachedFile(31);
    controller->OpenAttachedFile(31);
    const QString first = paths().tempDir + QStringLiteral("/notes.txt");
    const QString second = paths().tempDir + QStringLiteral("/notes1.txt");
    EXPECT_EQ(opened, (QStringList{first, second}));
    // Each copy is watched together with the File record's table number and ID, 31.
    EXPECT_EQ(watched, (QStringList{first + QStringLiteral(" 21 31"), second + QStringLiteral(" 21 31")}));
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);

    // An .RTF attachment goes to the rich-text viewer with its unpacked content, not to the shell.
    controller->OpenAttachedFile(32);
    EXPECT_EQ(richText, QStringList{"Letter.RTF:{\\rtf1 Hello}"});
    EXPECT_EQ(opened.size(), 2);

    // Working copies go when the controller does.
    controller.reset();
    // Resetting the controller deletes the working copies, so the first file no longer exists.
    Globals::Controller = nullptr;
    EXPECT_FALSE(QFile::exists(first));
}

// Runs each TEST_P above once for each database the DbFixture parameter provides.
INSTANTIATE_DB_TEST(ControllerDbTest);
