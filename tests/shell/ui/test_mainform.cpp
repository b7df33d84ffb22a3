/*
 * Drives the main window through its life. Each fixture test builds a fresh database with one
 * staff member, two clinics of one name and one hidden clinic. It answers every message box
 * through a recording answerer and records web addresses instead of opening them. open() shows the
 * window and waits for the logon view, logOn() repeats what a successful logon sets up, and
 * logOff() runs the log-off command. Tests then check commands, menus, the clinic box, recent
 * records, the home page, closing and file hand-over, mostly through the controller's current view
 * and the recorded messages and addresses. Plain tests cover the recent-record list, first window
 * size, about box and HTML frame alone.
 */
#include <gtest/gtest.h>

#include "support/shellfixture.h"

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "maintenance/newdatabase.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "records/clinic.h"
#include "session/access.h"
#include "session/settings.h"
#include "session/ui/logonframe.h"
#include "session/ui/sessionwindows.h"
#include "session/viewtypes.h"
#include "shell/recentrecords.h"
#include "shell/ui/aboutform.h"
#include "shell/ui/application.h"
#include "shell/ui/baseform.h"
#include "shell/ui/baseframe.h"
#include "shell/ui/controller.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"
#include "shell/ui/homepageframe.h"
#include "shell/ui/htmlframe.h"
#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"
#include "shell/ui/mymessageform.h"
#include "shell/ui/sidepanel.h"
#include "shell/ui/workdisplay.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

// QtTest's QTRY_* macros report to QtTest, which gtest never hears of: a condition
// that never came true would pass. These wait the same way and fail in gtest.
#define EXPECT_EVENTUALLY(condition) EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << #condition
// Stops the test when the condition is still false after qWaitFor's timeout, so later steps never
// run on a missing object.
#define ASSERT_EVENTUALLY(condition) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << #condition
// Waits for equality, ignores the timeout result and then compares once more with EXPECT_EQ, so a
// failure prints both values rather than a bare false.
#define EXPECT_EVENTUALLY_EQ(actual, expected)                                                                 \
    do {                                                                                                     \
        static_cast<void>(QTest::qWaitFor([&] { return (actual) == (expected); }));                          \
        EXPECT_EQ(actual, expected);                                                                         \
    } while (false)

namespace {

// The logon view of a main window, once it exists.
TLogonFrame *logonFrameOf(const TMainForm &form)
{
    // Gives null while the window has no logon view yet, or when that view is not a TLogonFrame.
    return qobject_cast<TLogonFrame *>(form.logonView());
}


// ---------------------------------------------------------------- recent records

TEST(RecentRecords, KeepsSixNewestFirstWithEachRecordOnce)
{
    // Each Add gives a caption, an editor type and a record ID; texts() renders entries as
    // "ID|type|caption", newest first.
    TRecentRecords list;
    // A patient opened three times, then four other records.
    for (int i = 0; i < 3; ++i)
        list.Add(QStringLiteral("Smith, John"), 2, 100);
    list.Add(QStringLiteral("Appointment"), 1, 201);
    list.Add(QStringLiteral("Invoice 7"), 9, 202);
    list.Add(QStringLiteral("Jones, Ann"), 2, 203);
    list.Add(QStringLiteral("Case"), 5, 204);
    // Three adds of ID 100 count once, so four other records plus it make five.
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.texts().first(), QStringLiteral("204|5|Case"));
    EXPECT_EQ(list.texts().last(), QStringLiteral("100|2|Smith, John"));

    // Seven different records: the last six stay.
    TRecentRecords seven;
    for (int i = 1; i <= 7; ++i)
        seven.Add(QStringLiteral("R%1").arg(i), 2, i);
    // Worked case: IDs 1 to 7 in order leave 7,6,5,4,3,2; ID 1, the oldest, is dropped.
    ASSERT_EQ(seven.count(), 6);
    EXPECT_EQ(seven.entries().first().caption, QStringLiteral("R7"));
    EXPECT_EQ(seven.entries().last().caption, QStringLiteral("R2"));

    // Opening one of six again keeps all six: the older copy goes, not the oldest entry.
    seven.Add(QStringLiteral("R4 again"), 2, 4);
    // Re-adding ID 4 removes its older copy and puts the new caption first, so R2 is not pushed
    // out.
    ASSERT_EQ(seven.count(), 6);
    EXPECT_EQ(seven.entries().first().caption, QStringLiteral("R4 again"));
    EXPECT_EQ(seven.entries().last().caption, QStringLiteral("R2"));

    // A record never saved is not listed; a caption may hold the separator.
    EXPECT_FALSE(seven.Add(QStringLiteral("New"), 2, -1));
    seven.Add(QStringLiteral("A|B"), 3, 9);
    // The bar in the caption survives because entries() keeps the caption as a field rather than
    // parsing the joined text.
    EXPECT_EQ(seven.entries().first().caption, QStringLiteral("A|B"));
    EXPECT_EQ(seven.entries().first().editorType, 3);
}

TEST(RecentRecords, PictureByEditorType)
{
    // Pairs of editor type and expected picture index; type 0, not an editor type listed here,
    // must get the same picture as type 3.
    const int expected[][2] = {{1, 19}, {2, 17}, {3, 18}, {4, 23}, {5, 59},  {6, 43},   {7, 55},
                               {8, 60}, {9, 20}, {10, 21}, {11, 30}, {12, 90}, {13, 121}, {0, 18}};
    for (const auto &e : expected)
        EXPECT_EQ(TRecentRecords::imageIndex(e[0]), e[1]) << e[0];
}

// ---------------------------------------------------------------- the window

// A view of a later part, to see the clinic change reach the views.
class TCountingFrame : public TBaseFrame {
public:
    // How often BeforeClinicChange ran.
    int before = 0;
    // How often AfterClinicChange ran.
    int after = 0;
    // How often MainFormActivated ran.
    int mainActivated = 0;
    // The clinic ID read back inside AfterClinicChange, proving the new clinic is already current
    // when views are told; -1 until then.
    qint64 clinicSeen = -1;
    void MainFormActivated() override { ++mainActivated; }
    void BeforeClinicChange() override { ++before; }
    void AfterClinicChange() override
    {
        ++after;
        clinicSeen = TMainForm::instance()->CurrentClinicID();
    }
};

// An editor that keeps its changes and refuses to close.
class TStubbornForm : public TBaseForm {
public:
    // While true, CanCloseForm refuses, so the main window must stay open.
    bool refuse = true;
    bool CanCloseForm() override { return !refuse; }
};

class MainFormTest : public ::testing::Test {
protected:
    // dmDB is published before TdmGlobals is made, and the schema, staff and clinics exist before
    // any window opens. The answerer and URL opener are installed last so that every box and link
    // in a test is recorded.
    void SetUp() override
    {
        m_db = std::make_unique<TdmDB>();
        Globals::dmDB = m_db.get();
        m_globals = std::make_unique<TdmGlobals>();
        m_db->CreateLocal(m_dir.path() + QStringLiteral("/db"));
        CreateDatabaseSchema(*m_db, QStringLiteral("Main Window Test"));
        staffID = addStaff(*m_db, QStringLiteral("Jo"), QStringLiteral("JO"));
        grantAccess(*m_db, staffID, 1);
        north1 = addClinic(*m_db, QStringLiteral("North"));
        north2 = addClinic(*m_db, QStringLiteral("North"));
        addClinic(*m_db, QStringLiteral("Closed Down"), true);
        // Reads answer when each box appears, so a test can change the reply between commands.
        messages = std::make_unique<ScopedMessageAnswerer>([this](const ShownMessage &m) {
            shown << m;
            return MessageAnswer(answer);
        });
        // Returning true tells the frame the address was opened, so no message is shown.
        THTMLFrame::setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }

    // Undoes SetUp in reverse order. The window goes first, while the globals and database it may
    // still use exist; dmDB is cleared before the database itself is destroyed.
    void TearDown() override
    {
        form.reset();
        THTMLFrame::setUrlOpener({});
        messages.reset();
        Globals::LoggedOn = false;
        Globals::StaffID = -1;
        m_globals.reset();
        Globals::dmDB = nullptr;
        m_db.reset();
    }

    // Replaces any earlier window. Session windows must be registered before show() so that the
    // logon view can be built.
    TMainForm &open()
    {
        form = std::make_unique<TMainForm>();
        RegisterSessionWindows(*form);
        form->show();
        // The logon view appears after showing, not in the constructor, so the test waits for it
        // to exist and be current.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return logonFrameOf(*form) && Globals::Controller->CurrentView() == logonFrameOf(*form); }));
        EXPECT_EQ(Globals::Controller->CurrentView(), logonFrameOf(*form));
        return *form;
    }

    // What the logon does once the user is known.
    void logOn()
    {
        // The clinic is set before loggedOn so the logged-on state starts at the second "North",
        // not whatever is first.
        Globals::LoggedOn = true;
        Globals::StaffID = staffID;
        Globals::Access->LoadRights(staffID);
        Globals::Settings->Load(staffID);
        form->SetClinic(north2);
        form->loggedOn(staffID, QStringLiteral("Jo"));
    }

    void logOff()
    {
        // The test clears the globals itself after the command.
        form->action(QStringLiteral("acFileLogoff"))->trigger();
        Globals::LoggedOn = false;
        Globals::StaffID = -1;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TdmDB> m_db;
    std::unique_ptr<TdmGlobals> m_globals;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<ScopedMessageAnswerer> messages;
    QList<ShownMessage> shown;
    QList<QUrl> opened;
    // The reply given to message boxes until a test changes it.
    int answer = mrOk;
    qint64 staffID = 0;
    qint64 north1 = 0;
    qint64 north2 = 0;
};

// One row of the command table: object name, caption with its accelerator, status hint, and
// whether it is enabled in each state.
struct CommandRow {
    const char *name;
    const char *caption;
    const char *hint;
    bool offline;  // enabled while nobody is logged on
    bool online;   // enabled once logged on (with only the logon view and home page built)
};

// Every command of the window with its caption and hint.
const CommandRow kCommands[] = {
    {"acNavHome", "&Home Page", "", false, true},
    {"acNavDiary", "Appointment &Diary", "", false, false},
    {"acNavPatients", "&Patients", "", false, false},
    {"acNavContacts", "&Contacts", "", false, false},
    {"acNavStaff", "&Staff Members", "", false, false},
    {"acNavInvoices", "&Invoices", "", false, false},
    {"acNavPayments", "Pa&yments", "", false, false},
    {"acNavRefunds", "&Refunds", "", false, false},
    {"acNavItems", "It&ems && Services", "", false, false},
    {"acNavCases", "C&ases && Sessions", "", false, false},
    {"acNavReports", "Reports && &Templates", "", false, false},
    {"acNavPO", "P&urchase Orders", "", false, false},
    {"acNavFinances", "&Finances", "", false, false},
    {"acNavBack", "&Back", "Go back to the previous screen", false, true},
    {"acNavForward", "&Forward", "Go forward to the next screen", false, false},
    {"acSidePanel", "Show Side &Panel", "", true, true},
    {"acSearchPatients", "Search Patients", "Search the patient database", false, false},
    {"acSearchContacts", "Search Contacts", "Search the contact database", false, false},
    {"acSearchInvoices", "Search &Invoices", "Search the invoice database", false, false},
    {"acSearchPayments", "Search &Payments", "Search the payment database", false, false},
    {"acNewPatient", "New &Patient", "Create a new patient", false, false},
    {"acNewContact", "New &Contact", "Create a new contact", false, false},
    {"acNewStaff", "New &Staff Member", "Create a new staff member", false, false},
    {"acNewQuickInv", "New &Quick Invoice && Payment", "New quick invoice and payment", false, false},
    {"acNewInvoice", "New &Invoice", "Create a new invoice", false, false},
    {"acNewPayment", "New &Payment", "Enter a new payment", false, false},
    {"acSendMsg", "&Send Message", "Send message to other staff members", false, false},
    {"acCheckMsgs", "&Check for Messages", "Check for any new messages", false, false},
    {"acShowTasks", "Show &Tasks", "Show the task list window", false, false},
    {"acNewTask", "Create a &New Task", "Create a new task", false, false},
    {"acShowAppWait", "Show &Waiting List", "Show the appointment waiting list", false, false},
    {"acCheckStockLevels", "Check Stoc&k Levels", "Check stock levels for the current clinic", false, true},
    {"acFileSettings", "&Settings...", "Show the program settings", false, true},
    {"acFileCheckForUpdate", "Check for &Update...", "", true, true},
    {"acFileImport", "&Import Patients", "", false, false},
    {"acFileLogoff", "&Log Off", "Log off from this database", false, true},
    {"acFileExit", "E&xit", "Quits the application", true, true},
    {"acToolsChangePassword", "Change my &Password", "Change your username / password", false, false},
    {"acToolsFormDesigner", "&Form Designer", "", false, false},
    {"acToolsBackup", "&Backup Database", "Backup your database", true, true},
    {"acToolsRestore", "&Restore Database", "Restore your database from a backup", true, true},
    {"acToolsDBIntegrityCheck", "DB &Integrity Check", "Perform a database integrity check on the selected database",
     true, true},
    {"acToolsAdvDBOp", "&Advanced DB Operation", "Advanced database operation", false, false},
    {"acHelpGettingStarted", "Getting Started", "View the Getting Started guide", true, true},
    {"acHelpUserGuide", "Ambrovex &User Guide", "View the Ambrovex User Guide", true, true},
    {"acHelpTutorial", "Ambrovex &Tutorial", "View the Ambrovex Tutorial", true, true},
    {"acHelpVmWebsite", "Velmora Software &Web Site", "Visit the Velmora Software web site", true, true},
    {"acHelpForum", "Support &Forum", "Visit the Ambrovex support forum", true, true},
    {"acEmailSupport", "&Email Technical Support", "", true, true},
    {"acHelpSupportTool", "Ambrovex Su&pport Tool", "Launch the Ambrovex Support Tool", true, true},
    {"acHelpAbout", "&About Ambrovex 2005", "", true, true},
    {"acEditUndo", "&Undo", "Reverts the last action", true, true},
    {"acEditCut", "Cu&t", "Cuts the selection and puts it on the Clipboard", true, true},
    {"acEditCopy", "&Copy", "Copies the selection and puts it on the Clipboard", true, true},
    {"acEditPaste", "&Paste", "Inserts Clipboard contents", true, true},
    {"acEditDelete", "&Delete", "Erases the selection", true, true},
    {"acEditSelectAll", "Select &All", "Selects the entire document", true, true},
};

// Compares every command's enabled state against the column for the given state; the clinic box
// and the Search and New buttons simply follow the logon state.
void expectCommandStates(TMainForm &form, bool online)
{
    for (const CommandRow &c : kCommands) {
        QAction *a = form.action(QString::fromLatin1(c.name));
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->isEnabled(), online ? c.online : c.offline) << c.name << (online ? " logged on" : " logged off");
    }
    EXPECT_EQ(form.clinicBox()->isEnabled(), online);
    EXPECT_EQ(form.searchButton()->isEnabled(), online);
    EXPECT_EQ(form.newButton()->isEnabled(), online);
}

TEST_F(MainFormTest, EveryCommandWithItsCaptionHintAndStateBeforeAndAfterLogon)
{
    TMainForm &f = open();
    // The table must list every command the window has, so a command added to the window and not
    // to the table fails here.
    ASSERT_EQ(f.commandList().size(), int(std::size(kCommands)));
    for (const CommandRow &c : kCommands) {
        QAction *a = f.action(QString::fromLatin1(c.name));
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(c.caption)) << c.name;
        EXPECT_EQ(a->statusTip(), QString::fromLatin1(c.hint)) << c.name;
    }
    EXPECT_EQ(f.action(QStringLiteral("acEditCopy"))->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(TMainForm::categoryOf(f.action(QStringLiteral("acHelpAbout"))), QStringLiteral("Help"));
    EXPECT_EQ(TMainForm::categoryOf(f.action(QStringLiteral("acEditUndo"))), QStringLiteral("Edit"));

    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ambrovex 2005"));
    // Before logon only the rows marked offline may be enabled.
    expectCommandStates(f, false);

    logOn();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ambrovex 2005 - Logged on as Jo"));
    ASSERT_NE(Globals::Controller->CurrentView(), nullptr);
    // Logging on leaves the home page current with the logon view behind it in history, which is
    // why Back is enabled online.
    EXPECT_EQ(Globals::Controller->CurrentView()->viewType(), int(vtHomePage));
    EXPECT_TRUE(Globals::Controller->history().CanGoBack());
    expectCommandStates(f, true);

    // A part that arrives later makes its commands available.
    f.registerView(vtDiary, [] { return new TCountingFrame; });
    EXPECT_TRUE(f.action(QStringLiteral("acNavDiary"))->isEnabled());
    // Stubs the category editor so the category entries can become enabled; the menu has 17
    // entries.
    Globals::Controller->tools().editCategory = [](int) { return true; };
    f.enableMainActions(true);
    ASSERT_EQ(f.categoryMenu()->actions().size(), 17);
    EXPECT_TRUE(f.categoryMenu()->actions().first()->isEnabled());

    logOff();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ambrovex 2005"));
    // Log-off returns to the logon view and disables what the later part had enabled.
    EXPECT_EQ(Globals::Controller->CurrentView(), logonFrameOf(f));
    EXPECT_FALSE(f.action(QStringLiteral("acNavDiary"))->isEnabled());
    EXPECT_FALSE(f.categoryMenu()->actions().first()->isEnabled());
    expectCommandStates(f, false);
}

// Qt appends the application's display name to a window's title unless the title
// ends with it; the caption a window manager shows must be the title as written.
TEST_F(MainFormTest, WindowManagerCaptionIsTheTitleAsWritten)
{
    // As the program starts: its identity first, then the globals module (made by the
    // fixture), which must not bring a display name back.
    TMainForm &f = open();
    // The title must end with the application's display name, otherwise Qt would add the name
    // again to the shown caption.
    const auto expectShownAsWritten = [&f](const QString &title) {
        ASSERT_NE(f.windowHandle(), nullptr);
        EXPECT_EQ(f.windowTitle(), title);
        EXPECT_EQ(f.windowHandle()->title(), title);
        EXPECT_TRUE(title.endsWith(QGuiApplication::applicationDisplayName()))
            << "Qt would show \"" << title.toStdString() << " - "
            << QGuiApplication::applicationDisplayName().toStdString() << '"';
    };
    expectShownAsWritten(QStringLiteral("Ambrovex 2005"));
    logOn();
    expectShownAsWritten(QStringLiteral("Ambrovex 2005 - Logged on as Jo"));
}

// A box asked for while no window of the program is active still has an owner.
TEST_F(MainFormTest, MessageBoxesFallBackToTheMainWindow)
{
    // No window exists yet, so boxes have no fallback owner.
    EXPECT_EQ(TMyMessageForm::mainWindow(), nullptr);
    TMainForm &f = open();
    EXPECT_EQ(TMyMessageForm::mainWindow(), &f);
    form.reset();
    // Destroying the window must clear the fallback rather than leave a dangling owner.
    EXPECT_EQ(TMyMessageForm::mainWindow(), nullptr) << "no owner left behind";
}

TEST_F(MainFormTest, ViewsHearWhenTheMainWindowIsActivated)
{
    TMainForm &f = open();
    logOn();
    f.registerView(vtDiary, [] { return new TCountingFrame; });
    f.action(QStringLiteral("acNavDiary"))->trigger();
    // The diary was registered as a TCountingFrame, so a failed cast means navigation did not
    // reach it.
    auto *view = dynamic_cast<TCountingFrame *>(Globals::Controller->CurrentView());
    ASSERT_NE(view, nullptr);

    // Another window is made active first, so activating the main window afterwards is a real
    // change and counts exactly once.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    const int before = view->mainActivated;
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(view->mainActivated, before + 1);
}

TEST(MainFormSize, FirstSizeFitsTheScreen)
{
    // Worked cases: the two smaller screens keep their full width. The large one gets 80 percent,
    // 1920 to 1536 and 1048 to 838 rounded down.
    const struct {
        QRect available;
        QSize size;
    } cases[] = {
        {QRect(0, 0, 800, 600), QSize(800, 600)},        // a small screen: all of it
        {QRect(0, 0, 1024, 728), QSize(1024, 720)},      // 1024 x 768 less a panel
        {QRect(0, 32, 1920, 1048), QSize(1536, 838)},    // a large one: most of it
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMainForm::firstSize(c.available), c.size) << c.available.width() << "x" << c.available.height();
}

TEST_F(MainFormTest, ToolbarsMenusSidePanelAndStatusBarAreLaidOutInOrder)
{
    TMainForm &f = open();
    // Lists menu captions without separators and with accelerator marks removed.
    const auto captions = [](const QList<QAction *> &actions) {
        QStringList list;
        for (QAction *a : actions)
            if (!a->isSeparator())
                list << plainCaption(a->text());
        return list;
    };

    // The navigation bar above the menu bar.
    EXPECT_EQ(f.toolBarArea(f.navigationBar()), Qt::TopToolBarArea);
    // The navigation bar sits above the menu tool bar in the same top area.
    EXPECT_LT(f.navigationBar()->geometry().top(), f.menuToolBar()->geometry().top());
    QStringList bar;
    // Each item of the navigation bar is shown by a label, the clinic combo box or a tool button;
    // separators are skipped.
    for (QAction *a : f.navigationBar()->actions()) {
        if (a->isSeparator())
            continue;
        QWidget *w = f.navigationBar()->widgetForAction(a);
        if (auto *label = qobject_cast<QLabel *>(w))
            bar << label->text();
        else if (qobject_cast<QComboBox *>(w))
            bar << QStringLiteral("[clinic box]");
        else if (auto *button = qobject_cast<QToolButton *>(w))
            bar << plainCaption(button->text());
    }
    EXPECT_EQ(bar, (QStringList{"Back", "Forward", "Home Page", "Clinic ", "[clinic box]", "Search For", "New",
                                "Send Msg", "Tasks", "Log Off"}));
    EXPECT_EQ(captions(f.searchMenu()->actions()),
              (QStringList{"Search Patients", "Search Contacts", "Search Invoices", "Search Payments"}));
    EXPECT_EQ(captions(f.newMenu()->actions()), (QStringList{"New Patient", "New Contact", "New Staff Member",
                                                             "New Quick Invoice & Payment", "New Invoice",
                                                             "New Payment"}));

    const QList<QAction *> menus = f.mainMenu()->actions();
    EXPECT_EQ(captions(menus), (QStringList{"File", "Edit", "Navigation", "Actions", "Tools", "Help"}));
    const QList<QStringList> items = {
        {"Settings...", "Check for Update...", "Import Patients", "Log Off", "Exit"},
        {"Undo", "Cut", "Copy", "Paste", "Delete", "Select All"},
        {"Show Side Panel", "Back", "Forward", "Home Page", "Appointment Diary", "Patients", "Contacts",
         "Staff Members", "Invoices", "Payments", "Refunds", "Items & Services", "Purchase Orders",
         "Reports & Templates"},
        {"Send Message", "Check for Messages", "Check Stock Levels", "Show Tasks", "Show Waiting List",
         "Edit Types and Categories"},
        {"Change my Password", "Form Designer", "Backup Database", "Restore Database", "DB Integrity Check",
         "Advanced DB Operation"},
        {"Getting Started", "Ambrovex User Guide", "Ambrovex Tutorial", "Mini-Tutorials",
         "Velmora Software Web Site", "Support Forum", "Email Technical Support", "Ambrovex Support Tool",
         "About Ambrovex 2005"},
    };
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(captions(menus[i]->menu()->actions()), items[i]) << i;
    QStringList categories;
    for (QAction *a : f.categoryMenu()->actions())
        categories << a->text();
    EXPECT_EQ(categories.size(), 17);
    EXPECT_EQ(categories.first(), QStringLiteral("Appointment Type"));
    EXPECT_EQ(categories.last(), QStringLiteral("Staff Category"));
    // Each category entry carries its own index as data, so the sixth entry holds 5.
    EXPECT_EQ(f.categoryMenu()->actions().at(5)->data().toInt(), 5);

    QStringList nav;
    for (QToolButton *b : f.sidePanel()->navigationGroup()->links())
        nav << plainCaption(b->text());
    EXPECT_EQ(nav, (QStringList{"Home Page", "Appointment Diary", "Patients", "Contacts", "Staff Members",
                                "Cases & Sessions", "Finances", "Reports & Templates"}));
    // Nobody is logged on and nothing was opened, so the history group has no links.
    EXPECT_TRUE(f.historyGroup()->links().isEmpty());

    // The hint panel takes a third of the width; the progress bar sits beside it.
    f.resize(900, 600);
    // Worked case: at 900 wide the hint panel is 300, a third.
    EXPECT_EQ(f.hintPanel()->width(), 300);
    ASSERT_NE(f.workDisplay()->statusProgress(), nullptr);
    EXPECT_TRUE(f.statusBar()->isAncestorOf(f.workDisplay()->statusProgress()));
    // Status tips sent to the window are shown in the hint panel.
    QStatusTipEvent tip(QStringLiteral("Log off from this database"));
    QApplication::sendEvent(&f, &tip);
    EXPECT_EQ(f.hintPanel()->text(), QStringLiteral("Log off from this database"));

    // Every control a person uses has a name for assistive technology.
    int controls = 0;
    for (QWidget *w : f.findChildren<QWidget *>()) {
        // Only widgets a person can use and that are visible in the window are counted; each must
        // have an accessible name.
        if (!w->isVisibleTo(&f) || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)
                                     || qobject_cast<QLineEdit *>(w) || qobject_cast<QTextBrowser *>(w)))
            continue;
        ++controls;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << qPrintable(w->objectName()) << " "
                                                    << w->metaObject()->className();
    }
    EXPECT_GE(controls, 20);

    logOn();
    // When the variable is set, a picture of the logged-on window is saved for inspection; a short
    // wait lets it paint first.
    if (qEnvironmentVariableIsSet("AMBROVEX_SCREENSHOT_DIR")) {
        QTest::qWait(200);
        f.grab().save(qEnvironmentVariable("AMBROVEX_SCREENSHOT_DIR") + QStringLiteral("/mainform.png"));
    }
}

TEST_F(MainFormTest, ClinicBoxTellsClinicsApartByIDAndTellsTheViews)
{
    TMainForm &f = open();
    // The factory hands back this one object, so the test can read its counters after navigation.
    auto *view = new TCountingFrame;
    f.registerView(vtDiary, [view] { return view; });
    logOn();
    // Hidden clinics are not offered; two of one name are two choices.
    ASSERT_EQ(f.clinicBox()->count(), 2);
    EXPECT_EQ(f.clinicBox()->currentData().toLongLong(), north2);
    EXPECT_EQ(f.CurrentClinicID(), north2);
    EXPECT_EQ(f.CurrentClinicName(), QStringLiteral("North"));

    f.action(QStringLiteral("acNavDiary"))->trigger();
    ASSERT_EQ(Globals::Controller->CurrentView(), view);
    // Selecting by ID rather than text is the only way to reach the first "North"; the change is
    // announced once before and once after.
    f.clinicBox()->setCurrentIndex(f.clinicBox()->findData(north1));
    EXPECT_EQ(f.CurrentClinicID(), north1);
    EXPECT_EQ(view->before, 1);
    EXPECT_EQ(view->after, 1);
    EXPECT_EQ(view->clinicSeen, north1);

    // A clinic added meanwhile joins the list; the current one stays, unannounced.
    // (Rows written here are not announced; the cache is told as the change bus tells it.)
    const auto announce = [this] { m_db->TableChanged(QStringLiteral(" Clinic ")); };
    addClinic(*m_db, QStringLiteral("Abbey Road"));
    announce();
    // The list refreshes after the announcement is handled, so the test waits for the count.
    EXPECT_EVENTUALLY_EQ(f.clinicBox()->count(), 3);
    EXPECT_EQ(f.clinicBox()->itemText(0), QStringLiteral("Abbey Road"));
    // The current clinic stays the first "North" by ID, and views hear nothing because the choice
    // did not change.
    EXPECT_EQ(f.clinicBox()->currentData().toLongLong(), north1);
    EXPECT_EQ(f.CurrentClinicID(), north1);
    EXPECT_EQ(view->before, 1);

    // A clinic that is not in the list gives the first one.
    f.SetClinic(123456);
    EXPECT_EQ(f.clinicBox()->currentIndex(), 0);
    EXPECT_EQ(f.CurrentClinicID(), f.clinicBox()->itemData(0).toLongLong());

    // The sender of text messages: the ini value, else the clinic.
    EXPECT_EQ(f.SMSSenderName(), QStringLiteral("Abbey Road"));
    Globals::Prefs->WriteIniString(QStringLiteral("SMS"), QStringLiteral("Sender"), QStringLiteral("Dr Who"));
    EXPECT_EQ(f.SMSSenderName(), QStringLiteral("Dr Who"));
    // Clearing the value returns the sender to the clinic name for the rest of the test.
    Globals::Prefs->WriteIniString(QStringLiteral("SMS"), QStringLiteral("Sender"), QString());

    // The current clinic hidden (in the settings) leaves the list: the first one still
    // offered becomes current, and the views are told.
    f.SetClinic(north1);
    // Counts the notices so far, so exactly one more can be expected when the current clinic
    // disappears.
    const int changes = view->after;
    // Loads a clinic, flags it hidden or not and saves it through the record class, as the
    // settings would.
    const auto hide = [this](qint64 id, bool hidden) {
        TClinic clinic(m_db.get());
        clinic.Load(id);
        clinic.SetDeleted(hidden);
        clinic.Save();
    };
    hide(north1, true);
    announce();
    EXPECT_EVENTUALLY_EQ(f.clinicBox()->count(), 2);
    EXPECT_EVENTUALLY_EQ(f.clinicBox()->currentIndex(), 0);
    EXPECT_EQ(f.CurrentClinicID(), f.clinicBox()->itemData(0).toLongLong());
    EXPECT_NE(f.CurrentClinicID(), north1);
    // Losing the current clinic counts as a change, so views hear of it, and the new current ID is
    // already set when they do.
    EXPECT_EQ(view->after, changes + 1);
    EXPECT_EQ(view->clinicSeen, f.CurrentClinicID());
    hide(north1, false);
    announce();
    EXPECT_EVENTUALLY_EQ(f.clinicBox()->count(), 3);

    // Log-off keeps the user's clinic for the next logon, which starts there.
    f.SetClinic(north1);
    // Preferences are read and written per user while this scope is set, so the last clinic is
    // stored for this staff member.
    Globals::Prefs->setUserScope(QString::number(staffID));
    f.loggingOff();
    // Log-off empties the clinic box and the current clinic becomes 0.
    EXPECT_EQ(f.clinicBox()->count(), 0);
    EXPECT_EQ(f.CurrentClinicID(), 0);
    EXPECT_EQ(Globals::Prefs->ReadInt64(QStringLiteral("TdmDB"), QStringLiteral("LastClinicID"), true, 1), north1);
    // Loading the user again must reselect the stored clinic, not the first in the list.
    f.userLoaded(staffID);
    EXPECT_EQ(f.CurrentClinicID(), north1);
    // Restores the shared scope so later steps and tests do not read this user's values.
    Globals::Prefs->setUserScope(TPrefs::allUsersScope());
}

TEST_F(MainFormTest, RecentRecordsShowInTheHistoryGroupAndSurviveLogOff)
{
    TMainForm &f = open();
    logOn();
    f.addToHistory(QStringLiteral("Smith, John"), etPatient, 42);
    f.addToHistory(QStringLiteral("Invoice 7"), etInvoice, 43);
    // The unsaved record with ID -1 is not listed, so only two links appear; the newest is first.
    f.addToHistory(QStringLiteral("Unsaved"), etPatient, -1);
    EXPECT_EVENTUALLY_EQ(f.historyGroup()->links().size(), 2);
    EXPECT_EQ(f.historyGroup()->links().at(0)->text(), QStringLiteral("Invoice 7"));
    // The link's tooltip holds the full caption.
    EXPECT_EQ(f.historyGroup()->links().at(1)->toolTip(), QStringLiteral("Smith, John"));

    // Clicking one opens its editor; without the patient editor that is an error.
    f.historyGroup()->links().at(1)->click();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().text.contains(QStringLiteral("EditorType not implemented")));

    logOff();
    EXPECT_EVENTUALLY(f.historyGroup()->links().isEmpty());
    // Log-off clears the links but keeps the list itself, and the next logon shows it again with
    // the new record added.
    EXPECT_EQ(f.recentRecords().count(), 2);
    logOn();
    f.addToHistory(QStringLiteral("Jones, Ann"), etPatient, 44);
    EXPECT_EVENTUALLY_EQ(f.historyGroup()->links().size(), 3);
}

TEST_F(MainFormTest, HomePageLinksRunTheCommands)
{
    TMainForm &f = open();
    logOn();
    auto *home = qobject_cast<THomePageFrame *>(Globals::Controller->CurrentView());
    ASSERT_NE(home, nullptr);
    // After logon the home view is built from home.htm, whose links name commands in href.
    EXPECT_EQ(home->fileName(), QStringLiteral("home.htm"));
    EXPECT_TRUE(home->pageSource().contains(QStringLiteral("href=\"Patients\"")));

    // Pop-up menus of commands.
    const struct {
        const char *command;
        QStringList items;
    } popups[] = {
        {"ClinicManagement", {"acNavStaff", "acFileSettings"}},
        {"finances", {"acNavInvoices", "acNavPayments", "acNavRefunds", "acNavItems", "acNavPO"}},
        {"SECURITY", {"acToolsChangePassword", "acFileLogoff"}},
    };
    for (const auto &p : popups) {
        home->RunCommand(QString::fromLatin1(p.command));
        QMenu *menu = nullptr;
        // The pop-up appears asynchronously, so the test waits for it to become the active pop-up
        // before reading it, and closes it before the next row.
        ASSERT_EVENTUALLY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
        QStringList names;
        for (QAction *a : menu->actions())
            names << a->objectName();
        EXPECT_EQ(names, p.items) << p.command;
        menu->close();
        EXPECT_EVENTUALLY(QApplication::activePopupWidget() == nullptr);
    }

    // Ordinary addresses go to the URL opener installed by the fixture.
    home->FollowLink(QStringLiteral("https://www.example.org/x"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://www.example.org/x")));

    // A link whose command cannot run (its part is not built, or nothing to choose in
    // its menu) is plain text; it comes alive with its part.
    EXPECT_EVENTUALLY_EQ(home->liveLinks(), (QStringList{"ClinicManagement", "ClinicSettings", "Security", "LogOff"}));
    f.registerView(vtDiary, [] { return new TCountingFrame; });
    f.registerEditor(etPatient, [](QWidget *) { return nullptr; });
    EXPECT_EVENTUALLY_EQ(home->liveLinks(), (QStringList{"AppointmentDiary", "AppointmentSearch", "AppointmentOther",
                                                 "NewPatient", "ClinicManagement", "ClinicSettings", "Security",
                                                 "LogOff"}));
    // "finances" stays dead because none of its menu entries can run yet.
    EXPECT_FALSE(home->linkEnabled(QStringLiteral("finances")));
    EXPECT_FALSE(f.action(QStringLiteral("acNavFinances"))->isEnabled()) << "a menu with nothing to choose";

    // No browser to be started: said so, with the address.
    THTMLFrame::setUrlOpener([](const QUrl &) { return false; });
    shown.clear();
    RunGuarded([&] { home->FollowLink(QStringLiteral("https://www.example.org/x")); });
    f.action(QStringLiteral("acHelpForum"))->trigger();
    ASSERT_EQ(shown.size(), 2);
    for (const ShownMessage &m : shown)
        EXPECT_EQ(m.caption, QStringLiteral("Unable to Open Web Page"));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("https://www.example.org/x")));
    EXPECT_TRUE(shown[1].text.contains(TMainForm::forumAddress()));

    shown.clear();
    // An unknown command name is reported with the fixed text shown here.
    home->RunCommand(QStringLiteral("Bogus"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, QStringLiteral("UNKNOWN : Bogus"));

    // The LogOff link does the same as the log-off command.
    home->RunCommand(QStringLiteral("LogOff"));
    EXPECT_EQ(Globals::Controller->CurrentView(), logonFrameOf(f));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ambrovex 2005"));
}

TEST(AboutForm, ShowsThePictureTheBuildAndEveryShippedLibraryWithItsLicence)
{
    TAboutForm box;
    EXPECT_FALSE(box.pictureLabel()->pixmap().isNull());
    EXPECT_EQ(box.versionLabel()->text(),
              QStringLiteral("Version ") + AppInfo::versionText() + QStringLiteral(" build ") + AppInfo::buildText());
    auto *copyright = box.findChild<QLabel *>(QStringLiteral("lbCopyright"));
    ASSERT_NE(copyright, nullptr);
    EXPECT_TRUE(copyright->text().startsWith(QStringLiteral("Copyright")));

    const QList<TAboutForm::Library> libs = TAboutForm::libraries();
    QStringList names;
    for (const TAboutForm::Library &lib : libs)
        names << lib.name.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(names, (QStringList{"Qt", "SQLite", "libpq", "libzip", "libsodium", "zlib", "ICU", "libxlsxwriter",
                                  "Hunspell"}));
    const QString shown = box.licenceText()->toPlainText();
    for (const TAboutForm::Library &lib : libs) {
        SCOPED_TRACE(lib.name.toStdString());
        EXPECT_FALSE(lib.licence.isEmpty());
        EXPECT_TRUE(lib.licenceUrl.startsWith(QLatin1String("https://")));
        // Each library appears in the shown text as its name followed by its version when there is
        // one.
        EXPECT_TRUE(shown.contains(lib.name + (lib.version.isEmpty() ? QString() : QLatin1Char(' ') + lib.version)));
        EXPECT_TRUE(shown.contains(lib.licence));
        // Hunspell is exempt from the version-number check; all other versions must start with two
        // dot-separated numbers.
        if (lib.name != QLatin1String("Hunspell")) {
            EXPECT_TRUE(lib.version.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+"))))
                << lib.version.toStdString();
        }
    }
    // The Qt entry must report the Qt version running the test.
    EXPECT_EQ(libs[0].version, QString::fromLatin1(qVersion()));
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

TEST(HTMLFrame, PagesComeFromTheHTMLFolderWithTheirSubstitutions)
{
    THTMLFrame frame;
    try {
        frame.LoadFromFile(QStringLiteral("missing.htm"));
        FAIL() << "no error";
    } catch (const EAmbrovexError &e) {
        // A missing page raises EAmbrovexError naming the full path under the HTML folder.
        EXPECT_EQ(e.message(), QStringLiteral("THTMLFrame.LoadFromFile failed : File not found : ") + paths().htmlDir
                                   + QStringLiteral("/missing.htm"));
    }
    // Worked case: pairs are split at ';' and each at its first '=', so "[X]=a=b" gives "a=b". The
    // empty pair and "junk", which has no '=', change nothing. Every occurrence of a key is
    // replaced, so [NAME] is filled twice.
    EXPECT_EQ(THTMLFrame::Substitute(QStringLiteral("Hello [NAME], [NAME]! [X]"),
                                     QStringLiteral("[NAME]=Jo;[X]=a=b;;junk")),
              QStringLiteral("Hello Jo, Jo! a=b"));
    // Substitutions given to LoadFromFile reach both the page source and the text the browser
    // shows.
    frame.LoadFromFile(QStringLiteral("home.htm"), QStringLiteral("Welcome=Hello"));
    EXPECT_TRUE(frame.pageSource().contains(QStringLiteral("Hello to Ambrovex 2005")));
    EXPECT_TRUE(frame.browser()->toPlainText().contains(QStringLiteral("Hello to Ambrovex 2005")));
}

// Shown or hidden is each user's own choice: stored at their log-off, applied at their logon.
TEST_F(MainFormTest, SidePanelStaysAsEachUserLeftIt)
{
    TPrefs &prefs = *Globals::Prefs;
    // One session of a user: set that user's scope, load the user, read whether the panel shows,
    // hide it if asked, log off and restore the shared scope. It returns the state seen at logon.
    const auto session = [&](qint64 user, bool hide) {
        prefs.setUserScope(QString::number(user));
        form->userLoaded(user);
        const bool shown = form->sidePanel()->isVisible();
        if (hide && shown)
            form->action(QStringLiteral("acSidePanel"))->trigger();
        form->loggingOff();
        prefs.setUserScope(TPrefs::allUsersScope());
        return shown;
    };
    open();
    EXPECT_TRUE(form->sidePanel()->isVisible());
    EXPECT_TRUE(session(staffID, true));
    EXPECT_FALSE(form->sidePanel()->isVisible());
    // The second user never hid the panel, so it shows for them even right after the first user
    // hid it.
    EXPECT_TRUE(session(staffID + 1, false)) << "another user still has it";
    EXPECT_TRUE(form->sidePanel()->isVisible());

    // A fresh window must read the first user's stored choice rather than keep it in memory.
    form.reset();
    open();
    EXPECT_FALSE(session(staffID, false)) << "hidden at this user's next logon";
    // The command's checked state follows the panel, so it is unchecked while the panel is hidden.
    EXPECT_FALSE(form->action(QStringLiteral("acSidePanel"))->isChecked());
    EXPECT_TRUE(session(staffID + 1, false));
}

TEST_F(MainFormTest, ClosingIsRefusedWhileAnEditorKeepsItsChanges)
{
    TMainForm &f = open();
    logOn();
    auto *editor = new TStubbornForm;
    // Registering the editor with the controller makes the main window ask it before closing.
    Globals::Controller->RegisterForm(editor);
    editor->show();
    // A refused close leaves everything as it was: window shown, still logged on, home page
    // current.
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ambrovex 2005 - Logged on as Jo"));
    EXPECT_EQ(Globals::Controller->CurrentView()->viewType(), int(vtHomePage));

    editor->refuse = false;
    EXPECT_TRUE(f.close());
    // Once the editor agrees, closing logs off first, so the logon view is current and closing()
    // reports true.
    EXPECT_TRUE(f.closing());
    EXPECT_EQ(Globals::Controller->CurrentView(), logonFrameOf(f));
}

TEST_F(MainFormTest, MaintenanceCommandsAskToLogOffFirst)
{
    TMainForm &f = open();
    logOn();
    // No to the log-off question leaves the session on the home page.
    answer = mrNo;
    f.action(QStringLiteral("acToolsBackup"))->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("You must log off before you can perform a backup.\rDo you want to log off now?"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Log Off?"));
    EXPECT_EQ(shown[0].checkBoxText, QStringLiteral("&Don't ask this question again"));
    EXPECT_EQ(Globals::Controller->CurrentView()->viewType(), int(vtHomePage));

    answer = mrYes;
    f.action(QStringLiteral("acToolsDBIntegrityCheck"))->trigger();
    // With Yes the window logs off, and the logon view is told which maintenance task to start.
    EXPECT_TRUE(shown.last().text.startsWith(QStringLiteral("You must log off before you can perform a database integrity check.")));
    EXPECT_EQ(Globals::Controller->CurrentView(), logonFrameOf(f));
    EXPECT_EQ(logonFrameOf(f)->parameter(), QStringLiteral("INTEGRITY_CHECK"));

    // Logging off reminds of a backup the settings ask for; Yes starts it.
    logOn();
    shown.clear();
    // answer is still Yes from above, so the backup reminder shown at log-off starts a backup.
    f.action(QStringLiteral("acFileLogoff"))->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Backup Reminder"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Your database has not yet been backed up.")));
    EXPECT_EQ(logonFrameOf(f)->parameter(), QStringLiteral("BACKUP"));

    // Logged off, the command goes straight to the logon view.
    Globals::LoggedOn = false;
    shown.clear();
    f.action(QStringLiteral("acToolsRestore"))->trigger();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(logonFrameOf(f)->parameter(), QStringLiteral("RESTORE"));
}

TEST_F(MainFormTest, HelpAndInformationCommands)
{
    TMainForm &f = open();
    f.action(QStringLiteral("acFileCheckForUpdate"))->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("No Updates Available"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral(
        "Your installation of Ambrovex 2005 is up-to-date.\r\n\r\nWe are no longer releasing updates for Ambrovex "
        "2005 as it is an old product.\r\n")));
    EXPECT_TRUE(shown[0].text.endsWith(TMainForm::websiteAddress()));

    // No help documents installed and no download: the missing document is reported.
    shown.clear();
    f.action(QStringLiteral("acHelpUserGuide"))->trigger();
    ASSERT_EQ(shown.size(), 1);
    // With no download hook set, the missing PDF is reported at its expected path in the help
    // folder.
    EXPECT_EQ(shown[0].text, QStringLiteral("Unable to find \"") + paths().helpFile(QStringLiteral("UserGuide_AV2005.pdf"))
                                 + QLatin1Char('"'));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Cannot Launch PDF Document"));

    // With a download: asked first, then the downloaded document opens.
    QString downloadedTo;
    // The hook stands in for the download: it writes small PDF-headed files for both guides into
    // the folder it is given.
    f.commands().downloadHelp = [&](const QString &folder) {
        downloadedTo = folder;
        QDir().mkpath(folder);
        for (const char *name : {"UserGuide_AV2005.pdf", "Tutorial_AV2005.pdf"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            file.open(QIODevice::WriteOnly);
            file.write("%PDF-1.4\n");
        }
    };
    shown.clear();
    answer = mrYes;
    f.action(QStringLiteral("acHelpTutorial"))->trigger();
    // Yes to the download question runs the hook in the help folder, then the tutorial opens from
    // there.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Download Help Files?"));
    EXPECT_EQ(downloadedTo, paths().helpDir);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(paths().helpDir + QStringLiteral("/Tutorial_AV2005.pdf")));
    // Once there, no more questions.
    shown.clear();
    f.action(QStringLiteral("acHelpUserGuide"))->trigger();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(opened.size(), 2);
    // Removes the downloaded files so no other test finds them.
    QDir(paths().helpDir).removeRecursively();

    f.action(QStringLiteral("acHelpVmWebsite"))->trigger();
    EXPECT_EQ(opened.last(), QUrl(TMainForm::websiteAddress()));

    shown.clear();
    f.action(QStringLiteral("acHelpSupportTool"))->trigger();
    ASSERT_EQ(shown.size(), 1);
    // The support tool is looked for under the install folder and reported missing with its full
    // path.
    EXPECT_EQ(shown[0].text, QStringLiteral("Unable to find :-\r") + paths().installDir + QStringLiteral("/Tools/AVSupportTool"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Could not find Support Tool Executable"));
}

TEST_F(MainFormTest, EditCommandsActOnTheFocusedControl)
{
    TMainForm &f = open();
    // Edit commands act on the focused control, so the window must be active and the edit focused
    // before triggering them.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QLineEdit *edit = logonFrameOf(f)->usernameEdit();
    edit->setText(QStringLiteral("jsmith"));
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([edit] { return QApplication::focusWidget() == edit; }));
    f.action(QStringLiteral("acEditSelectAll"))->trigger();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("jsmith"));
    f.action(QStringLiteral("acEditDelete"))->trigger();
    EXPECT_TRUE(edit->text().isEmpty());
    // Undo after Delete restores the text, so the commands go through the control's own undo.
    f.action(QStringLiteral("acEditUndo"))->trigger();
    EXPECT_EQ(edit->text(), QStringLiteral("jsmith"));
}

TEST_F(MainFormTest, AdvancedDBOperationIsForSupervisorsOnly)
{
    TMainForm &f = open();
    const qint64 clerk = addStaff(*m_db, QStringLiteral("Clerk"), QStringLiteral("CLERK"));
    // The clerk gets access level 2, while the fixture's staff member has level 1.
    grantAccess(*m_db, clerk, 2);
    int opened = 0;
    f.commands().advancedSQL = [&] { ++opened; };
    logOn();
    // logOn loaded the first staff member's rights, so the clerk's rights are loaded afterwards to
    // be the ones checked.
    Globals::Access->LoadRights(clerk);
    f.action(QStringLiteral("acToolsAdvDBOp"))->trigger();
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("You must be a supervisor to access the Advanced DB Operation screen."));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Insufficient User Access"));

    // With supervisor rights the hook runs once and no message is added.
    Globals::Access->LoadRights(staffID);
    f.action(QStringLiteral("acToolsAdvDBOp"))->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainFormTest, FileHandedOverByALaterCopyIsOpened)
{
    QTemporaryDir dir;
    TMainForm &f = open();
    // The first instance owns the name in the temporary folder; its signals are routed to the
    // window as a program start would route them.
    TSingleInstance first(QStringLiteral("test-mainform"), dir.path());
    ASSERT_TRUE(first.claim());
    QObject::connect(&first, &TSingleInstance::fileHandedOver, &f, &TMainForm::openFile);
    QObject::connect(&first, &TSingleInstance::activationRequested, &f, &TMainForm::bringToFront);
    QSignalSpy raised(&first, &TSingleInstance::activationRequested);

    // A report package while logged off is only refused; a backup goes to the logon view.
    for (const QString &path : {QStringLiteral("/in/new.rep"), QStringLiteral("/in/old.dbk")}) {
        bool done = false;
        // Each later copy runs on its own thread, fails to claim the name and hands over its file.
        // The main thread keeps handling events while it waits, so the hand-over reaches the
        // window.
        QThread *later = QThread::create([&] {
            TSingleInstance second(QStringLiteral("test-mainform"), dir.path());
            if (!second.claim())
                second.handOver(path);
        });
        QObject::connect(later, &QThread::finished, [&] { done = true; });
        later->start();
        // Waits for each thread before the next path, so the two hand-overs arrive in order.
        ASSERT_EVENTUALLY(done);
        later->wait();
        delete later;
    }
    // Every hand-over also asks the window to come to the front, two in all.
    EXPECT_EVENTUALLY_EQ(raised.count(), 2);
    EXPECT_EVENTUALLY_EQ(logonFrameOf(f)->parameter(), QStringLiteral("RESTORE=/in/old.dbk"));
    // Only the report package, refused while logged off, shows a message; the backup becomes a
    // restore task for the logon view.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Not Logged On"));
}

TEST_F(MainFormTest, StartFileIsOpenedOnceTheWindowIsUp)
{
    // A file given to the constructor is opened only after the window is shown, when the logon
    // view exists.
    form = std::make_unique<TMainForm>(QStringLiteral("/backups/clinic.dbk"));
    RegisterSessionWindows(*form);
    form->show();
    // Showing the window makes its work display the one the shared work object reports to.
    EXPECT_EQ(Globals::Work->display(), form->workDisplay());
    ASSERT_EVENTUALLY(logonFrameOf(*form) != nullptr);
    EXPECT_EVENTUALLY_EQ(logonFrameOf(*form)->parameter(), QStringLiteral("RESTORE=/backups/clinic.dbk"));
    EXPECT_EQ(logonFrameOf(*form)->passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(logonFrameOf(*form)->usernameEdit()->height(), 22);
}

} // namespace
