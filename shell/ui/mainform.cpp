/*
 * Builds and runs the main window. Named commands are created first, each with an optional
 * availability check; menus, toolbars and the side panel then look those commands up by name, so
 * they must be built in that order. applyEnabled decides every command's enabled state from the
 * logon flag, the back and forward flags and each command's own check. The clinic drop-down is
 * hooked to the cached clinic list, and controller notifications are bracketed around each clinic
 * change. The window registers itself with the controller, the work display and the message boxes,
 * and releases each of these in its destructor.
 */
#include "shell/ui/mainform.h"
#include "shell/ui/guarded.h"

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "base/messagenames.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/dbcache.h"
#include "data/dmdb.h"
#include "data/lookuplists.h"
#include "platform/email.h"
#include "platform/paths.h"
#include "session/access.h"
#include "session/settings.h"
#include "session/viewtypes.h"
#include "shell/ui/aboutform.h"
#include "shell/ui/application.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/homepageframe.h"
#include "shell/ui/htmlframe.h"
#include "shell/ui/messages.h"
#include "shell/ui/mymessageform.h"
#include "shell/ui/prefsui.h"
#include "shell/ui/sidepanel.h"
#include "shell/ui/supportinfo.h"
#include "shell/ui/winerrorform.h"
#include "shell/ui/workdisplay.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Set in the constructor and cleared by the destructor only while it still points at that window;
// instance() returns it.
TMainForm *g_mainForm = nullptr;

// Property on each command that holds its group name; applyEnabled reads it to leave Help and Edit
// commands out of the logon gate.
const char kCategoryProperty[] = "category";

// Opened by the guide command, and also used as the probe that tells openHelpDocument whether help
// is installed at all.
QString userGuideFile()
{
    return QStringLiteral("UserGuide_AV2005.pdf");
}

// Throws rather than returning null, so a command that needs the controller fails through the
// exception path when there is none.
TController &controller()
{
    if (!Globals::Controller)
        throw EAmbrovexError(QStringLiteral("TMainForm"), QStringLiteral("controller"),
                             QStringLiteral("no controller"));
    return *Globals::Controller;
}

// The supervisor check of the rights, kept in one place.
bool isSupervisor()
{
    // Without an access object nobody counts as supervisor.
    return Globals::Access && Globals::Access->IsSupervisor();
}

// Pictures of the shared image list by position; the program has no image list of
// its own yet, so the positions the side panel uses map onto standard pictures.
QIcon imageListIcon(int index)
{
    QStyle *style = QApplication::style();
    switch (index) {
    case 17: // patient
    case 23: // staff member
        return style->standardIcon(QStyle::SP_DirHomeIcon);
    case 19: // appointment
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 20: // invoice
    case 21: // payment
    case 30: // refund
        return style->standardIcon(QStyle::SP_FileDialogListView);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

// The file is checked first so that a missing file gets its own message. The second error covers
// OpenUrl reporting that nothing could show the document.
void defaultOpenPDF(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw EFriendlyException(QStringLiteral("Unable to find \"") + path
                                 + QStringLiteral("\"|Cannot Launch PDF Document"));
    if (!THTMLFrame::OpenUrl(QUrl::fromLocalFile(path)))
        throw EFriendlyException(QStringLiteral("No program to show PDF documents could be started for :-\r") + path
                                 + QStringLiteral("|Cannot Launch PDF Document"));
}

} // namespace

TMainForm *TMainForm::instance()
{
    return g_mainForm;
}

// For example, 1920 x 1040 available gives 1536 x 832, which is above both minimums. With 1280 x
// 680 available, the minimums give 1024 x 720, then the height is cut to the screen, giving 1024 x
// 680.
QSize TMainForm::firstSize(const QRect &available)
{
    // Most of the screen, at least 1024 x 720 where there is room, never more than it has.
    const QSize preferred(qMax(1024, available.width() * 4 / 5), qMax(720, available.height() * 4 / 5));
    return preferred.boundedTo(available.size());
}

QString TMainForm::websiteAddress()
{
    return QStringLiteral("https://www.velmora.example/");
}

QString TMainForm::forumAddress()
{
    return QStringLiteral("https://www.velmora.example/forum/");
}

QString TMainForm::helpDownloadAddress()
{
    return QStringLiteral("https://www.velmora.example/downloads/");
}

TMainForm::TMainForm(const QString &startFile, QWidget *parent)
    : QMainWindow(parent), m_startFile(startFile)
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(AppInfo::programTitle());
    // screen() can be null before the window is placed, so a fixed size is used then.
    if (const QScreen *shownOn = screen())
        resize(firstSize(shownOn->availableGeometry()));
    else
        resize(1024, 720);
    // Set before the children are built, so instance() already answers during construction.
    g_mainForm = this;
    // Message boxes asked for while no window of the program is active belong here.
    TMyMessageForm::setMainWindow(this);

    // Order matters: menus and toolbars look commands up by name, the toolbars embed the menu bar
    // and the Search and New menus, and the side panel links commands too.
    createCommands();
    createMenus();
    createToolBars();
    createSidePanel();

    // The side panel sits on the left at its own width; stretch factor 1 gives all the extra width
    // to the view stack.
    m_frames = new QStackedWidget(this);
    m_frames->setObjectName(QStringLiteral("pnFrames"));
    auto *centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("pnCentre"));
    auto *row = new QHBoxLayout(centre);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidePanel);
    row->addWidget(m_frames, 1);
    setCentralWidget(centre);

    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // The first status bar panel; event() routes hints here and resizeEvent keeps it at a third of
    // the window width.
    m_hintPanel = new QLabel(statusBar());
    m_hintPanel->setObjectName(QStringLiteral("pnHint"));
    statusBar()->addWidget(m_hintPanel);
    // Long work reports in this window's status bar.
    if (Globals::Work) {
        m_workDisplay = new TWorkDisplay(Globals::Work, this);
        m_workDisplay->setStatusBar(statusBar(), m_hintPanel);
        Globals::Work->setDisplay(m_workDisplay);
    }
    m_hintPanel->setAccessibleName(QStringLiteral("Hint"));

    // 1. placement as it was left; the side panel follows each user from their logon.
    if (Globals::Prefs)
        RestorePlacement(*Globals::Prefs, this, true);

    // 3. no clinic until someone logs on.
    m_clinicID = 0;

    // Error reports and the support information name the user who is logged on.
    TWinErrorForm::setUserDescriber(SupportInfo::currentUserText);

    if (Globals::Controller) {
        Globals::Controller->setMainWindow(this);
        // The backup reminder at log-off reads the database's settings.
        Globals::Controller->setBackupStateSource([] {
            // Before settings are loaded, the default-constructed state is returned.
            TController::BackupState state;
            if (Globals::Settings && Globals::Settings->Loaded()) {
                state.reminderDays = Globals::Settings->GetBackupReminder();
                state.lastBackup = Globals::Settings->GetLastBackup();
            }
            return state;
        });
        // Only the home page view is registered here. registerView also re-runs applyEnabled, so
        // the home page command can become available.
        registerView(vtHomePage, [this] { return new THomePageFrame(this); });
    }
    // Every logon-dependent command starts disabled until the controller reports a logon.
    enableMainActions(false);

    // 4. the rest waits until the window exists.
    QMetaObject::invokeMethod(this, &TMainForm::afterShow, Qt::QueuedConnection);
}

// Tears down in the reverse order of setup. The clinic box is unhooked from the database module so
// it is no longer tracked. The controller and the work display are released only if they still
// point at this window. Placement is then saved.
TMainForm::~TMainForm()
{
    TWinErrorForm::setUserDescriber({});
    if (Globals::dmDB)
        Globals::dmDB->Unhook(m_clinicBox);
    if (Globals::Controller) {
        if (TBaseFrame *view = Globals::Controller->CurrentView())
            view->hide();
        if (Globals::Controller->mainWindow() == this) {
            Globals::Controller->setMainWindow(nullptr);
            Globals::Controller->setBackupStateSource({});
        }
    }
    if (Globals::Work && Globals::Work->display() == m_workDisplay)
        Globals::Work->setDisplay(nullptr);
    m_recent.Clear();
    if (Globals::Prefs)
        SavePlacement(*Globals::Prefs, this, true);
    if (TMyMessageForm::mainWindow() == this)
        TMyMessageForm::setMainWindow(nullptr);
    if (g_mainForm == this)
        g_mainForm = nullptr;
}

// ---------------------------------------------------------------- commands

QAction *TMainForm::addCommand(const char *name, const QString &caption, const QString &hint, const char *category,
                               std::function<void()> run, std::function<bool()> available)
{
    // Commands are owned by the window. The hint doubles as status tip and tooltip. m_commands
    // keeps creation order for applyEnabled, and m_byName pairs each action with its availability
    // check under its object name.
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setProperty(kCategoryProperty, QString::fromLatin1(category));
    if (!hint.isEmpty()) {
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    if (run)
        connectGuarded(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_commands << a;
    m_byName.insert(a->objectName(), Command{a, std::move(available)});
    return a;
}

// An unknown name gives the action of a default-constructed Command.
QAction *TMainForm::action(const QString &name) const
{
    return m_byName.value(name).action;
}

// A null action has an empty category.
QString TMainForm::categoryOf(const QAction *action)
{
    return action ? action->property(kCategoryProperty).toString() : QString();
}

// The helper lambdas build per-type closures. later() reads its m_later hook each time
// availability is checked, not when the command is created, so a hook set afterwards takes effect
// at the next applyEnabled.
void TMainForm::createCommands()
{
    const auto view = [this](int type) { return [this, type] { mountView(type); }; };
    const auto hasView = [this](int type) { return [this, type] { return viewAvailable(type); }; };
    const auto hasEditor = [this](int type) { return [this, type] { return editorAvailable(type); }; };
    const auto later = [this](std::function<void()> TMainCommands::*hook) {
        return [this, hook] { return bool(m_later.*hook); };
    };
    const auto runLater = [this](std::function<void()> TMainCommands::*hook) {
        return [this, hook] { (m_later.*hook)(); };
    };

    // Navigation
    addCommand("acNavHome", QStringLiteral("&Home Page"), {}, "Navigation", view(vtHomePage), hasView(vtHomePage));
    addCommand("acNavDiary", QStringLiteral("Appointment &Diary"), {}, "Navigation", view(vtDiary), hasView(vtDiary));
    addCommand("acNavPatients", QStringLiteral("&Patients"), {}, "Navigation", view(vtPatients), hasView(vtPatients));
    addCommand("acNavContacts", QStringLiteral("&Contacts"), {}, "Navigation", view(vtContacts), hasView(vtContacts));
    addCommand("acNavStaff", QStringLiteral("&Staff Members"), {}, "Navigation", view(vtStaff), hasView(vtStaff));
    addCommand("acNavInvoices", QStringLiteral("&Invoices"), {}, "Navigation", view(vtInvoices), hasView(vtInvoices));
    addCommand("acNavPayments", QStringLiteral("Pa&yments"), {}, "Navigation", view(vtPayments), hasView(vtPayments));
    addCommand("acNavRefunds", QStringLiteral("&Refunds"), {}, "Navigation", view(vtRefunds), hasView(vtRefunds));
    addCommand("acNavItems", QStringLiteral("It&ems && Services"), {}, "Navigation", view(vtItems), hasView(vtItems));
    addCommand("acNavCases", QStringLiteral("C&ases && Sessions"), {}, "Navigation", view(vtCases), hasView(vtCases));
    addCommand("acNavReports", QStringLiteral("Reports && &Templates"), {}, "Navigation", view(vtReports),
               hasView(vtReports));
    addCommand("acNavPO", QStringLiteral("P&urchase Orders"), {}, "Navigation", view(vtPurchaseOrders),
               hasView(vtPurchaseOrders));
    // Finances shows a popup of finance views, and counts as available when any one of five
    // finance views is registered.
    addCommand("acNavFinances", QStringLiteral("&Finances"), {}, "Navigation", [this] { popupFinances(); }, [this] {
        for (int type : {vtInvoices, vtPayments, vtRefunds, vtItems, vtPurchaseOrders})
            if (viewAvailable(type))
                return true;
        return false;
    });
    // Back and Forward have no availability check; applyEnabled also gates them on the flags from
    // setBackForwardEnabled.
    addCommand("acNavBack", QStringLiteral("&Back"), QStringLiteral("Go back to the previous screen"), "Navigation",
               [] { controller().GoBack(); });
    addCommand("acNavForward", QStringLiteral("&Forward"), QStringLiteral("Go forward to the next screen"),
               "Navigation", [] { controller().GoForward(); });
    // No run action; its toggled signal shows or hides the side panel, and it starts checked.
    QAction *side = addCommand("acSidePanel", QStringLiteral("Show Side &Panel"), {}, "Navigation", {});
    side->setCheckable(true);
    side->setChecked(true);
    connectGuarded(side, &QAction::toggled, this, &TMainForm::setSidePanelShown);

    // Search For
    const auto search = [this](int type) { return [this, type] { mountView(type, QStringLiteral("SEARCH")); }; };
    // Search commands mount the same views as navigation, with the parameter "SEARCH".
    addCommand("acSearchPatients", QStringLiteral("Search Patients"), QStringLiteral("Search the patient database"),
               "Search", search(vtPatients), hasView(vtPatients));
    addCommand("acSearchContacts", QStringLiteral("Search Contacts"), QStringLiteral("Search the contact database"),
               "Search", search(vtContacts), hasView(vtContacts));
    addCommand("acSearchInvoices", QStringLiteral("Search &Invoices"), QStringLiteral("Search the invoice database"),
               "Search", search(vtInvoices), hasView(vtInvoices));
    addCommand("acSearchPayments", QStringLiteral("Search &Payments"), QStringLiteral("Search the payment database"),
               "Search", search(vtPayments), hasView(vtPayments));

    // New
    const auto create = [this](int type) { return [this, type] { newRecord(type); }; };
    addCommand("acNewPatient", QStringLiteral("New &Patient"), QStringLiteral("Create a new patient"), "New",
               create(etPatient), hasEditor(etPatient));
    addCommand("acNewContact", QStringLiteral("New &Contact"), QStringLiteral("Create a new contact"), "New",
               create(etContact), hasEditor(etContact));
    addCommand("acNewStaff", QStringLiteral("New &Staff Member"), QStringLiteral("Create a new staff member"), "New",
               create(etStaff), hasEditor(etStaff));
    addCommand("acNewQuickInv", QStringLiteral("New &Quick Invoice && Payment"),
               QStringLiteral("New quick invoice and payment"), "New", [] { controller().QuickInvoicePayment(); },
               [] { return Globals::Controller && bool(Globals::Controller->tools().quickInvoicePayment); });
    addCommand("acNewInvoice", QStringLiteral("New &Invoice"), QStringLiteral("Create a new invoice"), "New",
               create(etInvoice), hasEditor(etInvoice));
    addCommand("acNewPayment", QStringLiteral("New &Payment"), QStringLiteral("Enter a new payment"), "New",
               create(etPayment), hasEditor(etPayment));

    // Actions
    addCommand("acSendMsg", QStringLiteral("&Send Message"), QStringLiteral("Send message to other staff members"),
               "Actions", runLater(&TMainCommands::sendMessage), later(&TMainCommands::sendMessage));
    addCommand("acCheckMsgs", QStringLiteral("&Check for Messages"), QStringLiteral("Check for any new messages"),
               "Actions", runLater(&TMainCommands::checkMessages), later(&TMainCommands::checkMessages));
    addCommand("acShowTasks", QStringLiteral("Show &Tasks"), QStringLiteral("Show the task list window"), "Actions",
               runLater(&TMainCommands::showTasks), later(&TMainCommands::showTasks));
    addCommand("acNewTask", QStringLiteral("Create a &New Task"), QStringLiteral("Create a new task"), "Actions",
               runLater(&TMainCommands::newTask), later(&TMainCommands::newTask));
    addCommand("acShowAppWait", QStringLiteral("Show &Waiting List"), QStringLiteral("Show the appointment waiting list"),
               "Actions", runLater(&TMainCommands::showWaitingList), later(&TMainCommands::showWaitingList));
    addCommand("acCheckStockLevels", QStringLiteral("Check Stoc&k Levels"),
               QStringLiteral("Check stock levels for the current clinic"), "Actions",
               [this] { controller().CheckStock(true, m_clinicID); }, [] { return Globals::Controller != nullptr; });

    // File
    addCommand("acFileSettings", QStringLiteral("&Settings..."), QStringLiteral("Show the program settings"), "File",
               runLater(&TMainCommands::showSettings), later(&TMainCommands::showSettings));
    addCommand("acFileCheckForUpdate", QStringLiteral("Check for &Update..."), {}, "File",
               [this] { checkForUpdate(); });
    addCommand("acFileImport", QStringLiteral("&Import Patients"), {}, "File",
               runLater(&TMainCommands::importPatients), later(&TMainCommands::importPatients));
    // Logging off is done by mounting the logon view.
    addCommand("acFileLogoff", QStringLiteral("&Log Off"), QStringLiteral("Log off from this database"), "File",
               [this] { mountView(vtLogon); });
    // Goes through closeEvent, which can refuse.
    addCommand("acFileExit", QStringLiteral("E&xit"), QStringLiteral("Quits the application"), "File",
               [this] { close(); });

    // Tools
    addCommand("acToolsChangePassword", QStringLiteral("Change my &Password"),
               QStringLiteral("Change your username / password"), "Tools",
               runLater(&TMainCommands::changePassword), later(&TMainCommands::changePassword));
    addCommand("acToolsFormDesigner", QStringLiteral("&Form Designer"), {}, "Tools", [this] { formDesigner(); },
               [this] {
                   // Needs both the template chooser hook and the controller's form designer tool.
                   return bool(m_later.chooseFormTemplate) && Globals::Controller
                          && bool(Globals::Controller->tools().formDesigner);
               });
    // Backup, restore and the integrity check pass their parameter on to the logon view;
    // applyEnabled keeps them enabled while logged off.
    addCommand("acToolsBackup", QStringLiteral("&Backup Database"), QStringLiteral("Backup your database"), "Tools",
               [this] {
                   maintenance(QStringLiteral("BACKUP"), QStringLiteral("You must log off before you can perform a "
                                                                        "backup.\rDo you want to log off now?"));
               });
    addCommand("acToolsRestore", QStringLiteral("&Restore Database"),
               QStringLiteral("Restore your database from a backup"), "Tools", [this] {
                   maintenance(QStringLiteral("RESTORE"), QStringLiteral("You must log off before you can perform a "
                                                                         "restore.\rDo you want to log off now?"));
               });
    addCommand("acToolsDBIntegrityCheck", QStringLiteral("DB &Integrity Check"),
               QStringLiteral("Perform a database integrity check on the selected database"), "Tools", [this] {
                   maintenance(QStringLiteral("INTEGRITY_CHECK"),
                               QStringLiteral("You must log off before you can perform a database integrity "
                                              "check.\rDo you want to log off now?"));
               });
    // Enabled whenever the hook exists; the supervisor check happens only when the command runs.
    addCommand("acToolsAdvDBOp", QStringLiteral("&Advanced DB Operation"),
               QStringLiteral("Advanced database operation"), "Tools", [this] { advancedDBOperation(); },
               later(&TMainCommands::advancedSQL));

    // Help
    addCommand("acHelpGettingStarted", QStringLiteral("Getting Started"),
               QStringLiteral("View the Getting Started guide"), "Help",
               [this] { openHelpDocument(QStringLiteral("GettingStarted_AV2005.pdf")); });
    addCommand("acHelpUserGuide", QStringLiteral("Ambrovex &User Guide"), QStringLiteral("View the Ambrovex User Guide"),
               "Help", [this] { openHelpDocument(userGuideFile()); });
    addCommand("acHelpTutorial", QStringLiteral("Ambrovex &Tutorial"), QStringLiteral("View the Ambrovex Tutorial"),
               "Help", [this] { openHelpDocument(QStringLiteral("Tutorial_AV2005.pdf")); });
    addCommand("acHelpVmWebsite", QStringLiteral("Velmora Software &Web Site"),
               QStringLiteral("Visit the Velmora Software web site"), "Help",
               [] { THTMLFrame::OpenWebPage(QUrl(websiteAddress())); });
    addCommand("acHelpForum", QStringLiteral("Support &Forum"), QStringLiteral("Visit the Ambrovex support forum"),
               "Help", [] { THTMLFrame::OpenWebPage(QUrl(forumAddress())); });
    addCommand("acEmailSupport", QStringLiteral("&Email Technical Support"), {}, "Help",
               [] { SupportInfo::EmailTechnicalSupport(); });
    addCommand("acHelpSupportTool", QStringLiteral("Ambrovex Su&pport Tool"),
               QStringLiteral("Launch the Ambrovex Support Tool"), "Help", [this] { supportTool(); });
    addCommand("acHelpAbout", QStringLiteral("&About Ambrovex 2005"), {}, "Help", [this] { aboutBox(); });

    // Edit: the standard commands, on the focused control.
    const struct {
        // Each edit command is either a slot name invoked on the focused widget or, for Delete, a
        // null slot.
        const char *name;
        const char *caption;
        const char *hint;
        QKeySequence::StandardKey key;
        const char *slot;
    } edits[] = {
        {"acEditUndo", "&Undo", "Reverts the last action", QKeySequence::Undo, "undo"},
        {"acEditCut", "Cu&t", "Cuts the selection and puts it on the Clipboard", QKeySequence::Cut, "cut"},
        {"acEditCopy", "&Copy", "Copies the selection and puts it on the Clipboard", QKeySequence::Copy, "copy"},
        {"acEditPaste", "&Paste", "Inserts Clipboard contents", QKeySequence::Paste, "paste"},
        {"acEditDelete", "&Delete", "Erases the selection", QKeySequence::Delete, nullptr},
        {"acEditSelectAll", "Select &All", "Selects the entire document", QKeySequence::SelectAll, "selectAll"},
    };
    // All Edit commands share editCommand; only the slot name differs.
    for (const auto &e : edits) {
        QAction *a = addCommand(e.name, QString::fromLatin1(e.caption), QString::fromLatin1(e.hint), "Edit",
                                [this, slot = e.slot] { editCommand(slot); });
        // A control that handles the key itself (an edit box) takes it before the command.
        a->setShortcut(QKeySequence(e.key));
    }
}

// The Search and New menus are not on the menu bar; they serve as toolbar button menus. The
// category and tutorial submenus stay empty until afterShow fills them.
void TMainForm::createMenus()
{
    const auto add = [this](QMenu *menu, const char *name) { menu->addAction(action(QString::fromLatin1(name))); };

    // Created without a parent; it is placed into a toolbar in createToolBars.
    m_menu = new QMenuBar;
    m_menu->setObjectName(QStringLiteral("mbMain"));
    m_menu->setAccessibleName(QStringLiteral("Menu"));
    // Keeps the menu bar an ordinary widget so it can sit inside a toolbar instead of a platform
    // menu bar.
    m_menu->setNativeMenuBar(false);

    QMenu *file = m_menu->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnFile"));
    for (const char *n : {"acFileSettings", "acFileCheckForUpdate", "acFileImport"})
        add(file, n);
    file->addSeparator();
    add(file, "acFileLogoff");
    add(file, "acFileExit");

    QMenu *edit = m_menu->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnEdit"));
    for (const char *n : {"acEditUndo", "acEditCut", "acEditCopy", "acEditPaste", "acEditDelete", "acEditSelectAll"})
        add(edit, n);

    QMenu *nav = m_menu->addMenu(QStringLiteral("&Navigation"));
    nav->setObjectName(QStringLiteral("mnNavigation"));
    add(nav, "acSidePanel");
    nav->addSeparator();
    add(nav, "acNavBack");
    add(nav, "acNavForward");
    nav->addSeparator();
    for (const char *n : {"acNavHome", "acNavDiary", "acNavPatients", "acNavContacts", "acNavStaff", "acNavInvoices",
                          "acNavPayments", "acNavRefunds", "acNavItems", "acNavPO", "acNavReports"})
        add(nav, n);

    QMenu *actions = m_menu->addMenu(QStringLiteral("&Actions"));
    actions->setObjectName(QStringLiteral("mnActions"));
    for (const char *n : {"acSendMsg", "acCheckMsgs", "acCheckStockLevels", "acShowTasks", "acShowAppWait"})
        add(actions, n);
    actions->addSeparator();
    m_categoryMenu = actions->addMenu(QStringLiteral("Edit T&ypes and Categories"));
    m_categoryMenu->setObjectName(QStringLiteral("mnCategories"));

    QMenu *tools = m_menu->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnTools"));
    add(tools, "acToolsChangePassword");
    add(tools, "acToolsFormDesigner");
    tools->addSeparator();
    for (const char *n : {"acToolsBackup", "acToolsRestore", "acToolsDBIntegrityCheck"})
        add(tools, n);
    tools->addSeparator();
    add(tools, "acToolsAdvDBOp");

    QMenu *help = m_menu->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnHelp"));
    for (const char *n : {"acHelpGettingStarted", "acHelpUserGuide", "acHelpTutorial"})
        add(help, n);
    m_tutorialsMenu = help->addMenu(QStringLiteral("Mini-Tutorials"));
    m_tutorialsMenu->setObjectName(QStringLiteral("mnTutorials"));
    help->addSeparator();
    for (const char *n : {"acHelpVmWebsite", "acHelpForum", "acEmailSupport", "acHelpSupportTool"})
        add(help, n);
    help->addSeparator();
    add(help, "acHelpAbout");

    m_searchMenu = new QMenu(QStringLiteral("Search For"), this);
    m_searchMenu->setObjectName(QStringLiteral("mnSearch"));
    for (const char *n : {"acSearchPatients", "acSearchContacts", "acSearchInvoices", "acSearchPayments"})
        add(m_searchMenu, n);
    m_newMenu = new QMenu(QStringLiteral("New"), this);
    m_newMenu->setObjectName(QStringLiteral("mnNew"));
    for (const char *n : {"acNewPatient", "acNewContact", "acNewStaff", "acNewQuickInv", "acNewInvoice", "acNewPayment"})
        add(m_newMenu, n);
}

namespace {

// A toolbar button with its own short text that runs a command and offers more under it.
QToolButton *commandButton(QToolBar *bar, const QString &objectName, const QString &text, QAction *command,
                           QMenu *menu)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setText(text);
    button->setAccessibleName(plainCaption(text));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (command) {
        button->setToolTip(command->toolTip());
        button->setStatusTip(command->statusTip());
        button->setEnabled(command->isEnabled());
        QObject::connect(button, &QToolButton::clicked, command, &QAction::trigger);
        connectGuarded(command, &QAction::changed, button, [button, command] {
            button->setEnabled(command->isEnabled());
        });
    }
    if (menu) {
        button->setMenu(menu);
        button->setPopupMode(command ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    }
    bar->addWidget(button);
    return button;
}

} // namespace

void TMainForm::createToolBars()
{
    m_navBar = addToolBar(QStringLiteral("Navigation"));
    m_navBar->setObjectName(QStringLiteral("tbNavigation"));
    m_navBar->setAccessibleName(QStringLiteral("Navigation Bar"));
    m_navBar->setMovable(false);
    m_navBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char *n : {"acNavBack", "acNavForward", "acNavHome"}) {
        QAction *a = action(QString::fromLatin1(n));
        m_navBar->addAction(a);
        // widgetForAction only exists after addAction.
        m_navBar->widgetForAction(a)->setAccessibleName(plainCaption(a->text()));
    }
    m_navBar->addSeparator();

    auto *clinicLabel = new QLabel(QStringLiteral("Clinic "), m_navBar);
    clinicLabel->setObjectName(QStringLiteral("lbClinic"));
    m_clinicBox = new QComboBox(m_navBar);
    m_clinicBox->setObjectName(QStringLiteral("cbClinic"));
    m_clinicBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_clinicBox->setMinimumContentsLength(16);
    m_clinicBox->setAccessibleName(QStringLiteral("Clinic"));
    clinicLabel->setBuddy(m_clinicBox);
    m_navBar->addWidget(clinicLabel);
    m_navBar->addWidget(m_clinicBox);
    // A user's pick calls clinicSelected unforced, so choosing the same clinic again notifies
    // nobody.
    connectGuarded(m_clinicBox, &QComboBox::currentIndexChanged, this, [this] { clinicSelected(false); });
    // The list is filled again when clinics change; once it is, the current clinic
    // must still be one of it.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connectGuarded(m_clinicBox->model(), signal, this, [this] { queueClinicCheck(); });
    m_navBar->addSeparator();

    // The Search and New buttons have no command, so applyEnabled sets their enabled state
    // directly.
    m_searchButton = commandButton(m_navBar, QStringLiteral("btSearchFor"), QStringLiteral("Search For"), nullptr,
                                   m_searchMenu);
    m_newButton = commandButton(m_navBar, QStringLiteral("btNew"), QStringLiteral("New"), nullptr, m_newMenu);
    m_navBar->addSeparator();

    auto *msgMenu = new QMenu(this);
    msgMenu->setObjectName(QStringLiteral("mnSendMsg"));
    msgMenu->addAction(action(QStringLiteral("acCheckMsgs")));
    commandButton(m_navBar, QStringLiteral("btSendMsg"), QStringLiteral("Send Msg"), action(QStringLiteral("acSendMsg")),
                  msgMenu);
    auto *taskMenu = new QMenu(this);
    taskMenu->setObjectName(QStringLiteral("mnTasks"));
    taskMenu->addAction(action(QStringLiteral("acNewTask")));
    commandButton(m_navBar, QStringLiteral("btTasks"), QStringLiteral("Tasks"), action(QStringLiteral("acShowTasks")),
                  taskMenu);
    m_navBar->addSeparator();
    QAction *logoff = action(QStringLiteral("acFileLogoff"));
    m_navBar->addAction(logoff);
    m_navBar->widgetForAction(logoff)->setAccessibleName(plainCaption(logoff->text()));

    // The menus sit on a toolbar of their own, below the navigation bar.
    addToolBarBreak();
    m_menuBarHolder = addToolBar(QStringLiteral("Menu"));
    m_menuBarHolder->setObjectName(QStringLiteral("tbMenu"));
    m_menuBarHolder->setAccessibleName(QStringLiteral("Menu Bar"));
    m_menuBarHolder->setMovable(false);
    m_menuBarHolder->addWidget(m_menu);
}

void TMainForm::createSidePanel()
{
    m_sidePanel = new TSidePanel(this);
    TLinkGroup *nav = m_sidePanel->navigationGroup();
    for (const char *n : {"acNavHome", "acNavDiary", "acNavPatients", "acNavContacts", "acNavStaff", "acNavCases",
                          "acNavFinances", "acNavReports"})
        nav->addAction(action(QString::fromLatin1(n)));
    m_sidePanel->historyGroup()->clear();
}

void TMainForm::fillCategoryMenu()
{
    // clear() deletes the menu's own actions, so refilling does not pile up items.
    m_categoryMenu->clear();
    const QIcon icon = imageListIcon(41);
    // One item per category number from 0 to kCategoryCount - 1; each opens that category in the
    // controller.
    for (int n = 0; n < kCategoryCount; ++n) {
        QAction *item = m_categoryMenu->addAction(icon, CategoryName(n));
        item->setObjectName(QStringLiteral("acCategory%1").arg(n));
        item->setData(n);
        connectGuarded(item, &QAction::triggered, this, [n] { controller().EditCategory(n); });
    }
}

void TMainForm::fillTutorialsMenu()
{
    m_tutorialsMenu->clear();
    // Names are compared without case, and the downloaded folder is read first, so a tutorial in
    // both folders is listed once, from the downloaded help. completeBaseName turns "a.b.ini" into
    // "a.b".
    const Paths &p = paths();
    QStringList seen;
    const QIcon icon = imageListIcon(110);
    // The downloaded help first, then the help installed with the program.
    for (const QString &dir : {p.helpDir, p.installedHelpDir}) {
        if (dir.isEmpty())
            continue;
        const QString folder = dir + QStringLiteral("/Tutorials");
        for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
            const QString caption = file.completeBaseName();
            if (seen.contains(caption, Qt::CaseInsensitive))
                continue;
            seen << caption;
            QAction *item = m_tutorialsMenu->addAction(icon, caption);
            // Enabled from the playTutorial hook as it stands at fill time; refreshCommands
            // refills so a newly set hook takes effect.
            item->setEnabled(bool(m_later.playTutorial));
            const QString path = file.absoluteFilePath();
            connectGuarded(item, &QAction::triggered, this, [this, path] {
                RunGuarded([this, path] {
                    if (m_later.playTutorial)
                        m_later.playTutorial(path);
                });
            });
        }
    }
}

bool TMainForm::commandAvailable(const QAction *a) const
{
    // A command without an availability check always counts as available.
    const Command c = m_byName.value(a->objectName());
    return !c.available || c.available();
}

// For example, About is in Help and has no check, so it stays on while logged off. Backup is
// listed below, so it works logged off. Back needs its check, the logon flag and the back flag.
void TMainForm::applyEnabled()
{
    static const QStringList alwaysOn = {QStringLiteral("acFileExit"), QStringLiteral("acFileCheckForUpdate"),
                                         QStringLiteral("acSidePanel"), QStringLiteral("acToolsBackup"),
                                         QStringLiteral("acToolsRestore"), QStringLiteral("acToolsDBIntegrityCheck")};
    for (QAction *a : std::as_const(m_commands)) {
        const QString name = a->objectName();
        const QString category = categoryOf(a);
        bool on = commandAvailable(a);
        if (name == QLatin1String("acNavBack"))
            on = on && m_actionsEnabled && m_backEnabled;
        else if (name == QLatin1String("acNavForward"))
            on = on && m_actionsEnabled && m_forwardEnabled;
        else if (category != QLatin1String("Help") && category != QLatin1String("Edit") && !alwaysOn.contains(name))
            on = on && m_actionsEnabled;
        a->setEnabled(on);
    }
    // Category items also need the controller's category editor tool.
    const bool categories = m_actionsEnabled && Globals::Controller && bool(Globals::Controller->tools().editCategory);
    for (QAction *item : m_categoryMenu->actions())
        item->setEnabled(categories);
    m_clinicBox->setEnabled(m_actionsEnabled);
    m_searchButton->setEnabled(m_actionsEnabled);
    m_newButton->setEnabled(m_actionsEnabled);
}

void TMainForm::enableMainActions(bool enabled)
{
    m_actionsEnabled = enabled;
    applyEnabled();
}

void TMainForm::setBackForwardEnabled(bool back, bool forward)
{
    m_backEnabled = back;
    m_forwardEnabled = forward;
    applyEnabled();
}

// Call after m_later hooks change, since both enabled states and tutorial items read them.
void TMainForm::refreshCommands()
{
    applyEnabled();
    fillTutorialsMenu();
}

void TMainForm::registerView(int viewType, TController::ViewFactory factory)
{
    // Throws through controller() when there is none, before the type is recorded.
    controller().RegisterViewType(viewType, std::move(factory));
    m_views.insert(viewType);
    applyEnabled();
}

void TMainForm::registerEditor(int editorType, TController::EditorFactory factory)
{
    controller().RegisterEditorType(editorType, std::move(factory));
    m_editors.insert(editorType);
    applyEnabled();
}

// ---------------------------------------------------------------- first message

void TMainForm::afterShow()
{
    if (TdmGlobals *g = TdmGlobals::instance())
        g->ApplyEditStyles(this);
    fillCategoryMenu();
    fillTutorialsMenu();
    applyEnabled();
    m_hintPanel->setFixedWidth(width() / 3);
    RunGuarded([this] { showLogonView(QString()); });
    const QString file = std::exchange(m_startFile, QString());
    openFile(file);
}

// Status tips are consumed, so the main window never writes them over the status bar. While work
// is busy, hints are dropped.
bool TMainForm::event(QEvent *e)
{
    // Hints go to the first panel, so the progress bar beside it stays.
    if (e->type() == QEvent::StatusTip) {
        if (!Globals::Work || !Globals::Work->Busy())
            m_hintPanel->setText(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    // The controller is told each time the window becomes active.
    if (e->type() == QEvent::WindowActivate && Globals::Controller)
        RunGuarded([] { Globals::Controller->MainFormActivated(); });
    return QMainWindow::event(e);
}

void TMainForm::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    // For example, a 1200-pixel window gives a 400-pixel hint panel.
    if (m_hintPanel)
        m_hintPanel->setFixedWidth(width() / 3);
}

void TMainForm::setSidePanelShown(bool shown)
{
    if (m_sidePanel)
        m_sidePanel->setVisible(shown);
}

// ---------------------------------------------------------------- logon state

void TMainForm::loggedOn(qint64 staffID, const QString &knownAs)
{
    Q_UNUSED(staffID);
    setWindowTitle(AppInfo::programTitle() + QStringLiteral(" - Logged on as ") + knownAs);
    controller().MountFrame(vtHomePage);
}

void TMainForm::loggedOff()
{
    setWindowTitle(AppInfo::programTitle());
    // Recent records belong to the user who logged off, so the list is emptied.
    historyGroup()->clear();
}

TBaseFrame *TMainForm::logonView() const
{
    return Globals::Controller ? Globals::Controller->FindView(vtLogon) : nullptr;
}

void TMainForm::userLoaded(qint64)
{
    // The last clinic falls back to 1 when no preferences exist. setChecked emits toggled only on
    // a change, which then shows or hides the panel.
    const qint64 last =
        Globals::Prefs ? Globals::Prefs->ReadInt64(QStringLiteral("TdmDB"), QStringLiteral("LastClinicID"), true, 1) : 1;
    if (Globals::Prefs)
        action(QStringLiteral("acSidePanel"))
            ->setChecked(Globals::Prefs->ReadBool(objectName(), QStringLiteral("ViewSidePanel"), true, true));
    // Throws when there is no database module.
    SetClinic(last);
}

void TMainForm::loggingOff()
{
    if (Globals::Prefs) {
        // The clinic is saved only when one was chosen, so a session with none keeps the
        // previously saved clinic.
        if (m_clinicID > 0)
            Globals::Prefs->WriteInt64(QStringLiteral("TdmDB"), QStringLiteral("LastClinicID"), true, m_clinicID);
        Globals::Prefs->WriteBool(objectName(), QStringLiteral("ViewSidePanel"), true,
                                  action(QStringLiteral("acSidePanel"))->isChecked());
    }
    historyGroup()->clear();
    // Unhooked last, after the clinic ID was saved.
    UnhookClinicBox();
}

// ---------------------------------------------------------------- side panel

TLinkGroup *TMainForm::commonTasksGroup() const
{
    return m_sidePanel->commonTasksGroup();
}

TLinkGroup *TMainForm::historyGroup() const
{
    return m_sidePanel->historyGroup();
}

void TMainForm::addCommonTask(QAction *a)
{
    commonTasksGroup()->addAction(a);
}

void TMainForm::clearCommonTasks()
{
    commonTasksGroup()->clear();
}

void TMainForm::addToHistory(const QString &caption, int editorType, qint64 id)
{
    // When Add refuses the entry, nothing is redrawn. Several adds in one pass of the event loop
    // share a single queued redraw.
    if (!m_recent.Add(caption, editorType, id))
        return;
    if (m_historyQueued)
        return;
    m_historyQueued = true;
    QMetaObject::invokeMethod(this, &TMainForm::redrawHistory, Qt::QueuedConnection);
}

// The group is hidden while it is rebuilt. Each link reopens its record's editor by type and ID.
void TMainForm::redrawHistory()
{
    m_historyQueued = false;
    TLinkGroup *group = historyGroup();
    group->hide();
    group->clear();
    for (const TRecentRecords::Entry &e : m_recent.entries()) {
        const int type = e.editorType;
        const qint64 id = e.id;
        QToolButton *link = group->addLink(e.caption, e.caption, imageListIcon(TRecentRecords::imageIndex(type)),
                                           [type, id] {
                                               RunGuarded([type, id] {
                                                   controller().ShowEditor(type, nullptr, QString(), false, id);
                                               });
                                           });
        link->setObjectName(QStringLiteral("lnkHistory%1").arg(id));
    }
    group->show();
}

// Each popup deletes itself when it closes and opens at the mouse pointer.
QMenu *TMainForm::popupFinances()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnFinances"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const char *n : {"acNavInvoices", "acNavPayments", "acNavRefunds", "acNavItems", "acNavPO"})
        menu->addAction(action(QString::fromLatin1(n)));
    menu->popup(QCursor::pos());
    return menu;
}

// ---------------------------------------------------------------- clinic

void TMainForm::SetClinic(qint64 clinicID)
{
    if (!Globals::dmDB)
        throw EAmbrovexError(QStringLiteral("TMainForm"), QStringLiteral("SetClinic"),
                             QStringLiteral("no database module"));
    TdmDB &db = *Globals::dmDB;
    {
        const QSignalBlocker quiet(m_clinicBox);
        // The box is hooked only once, on the first call.
        if (!db.FindHook(m_clinicBox))
            Lookups::Hook(db, m_clinicBox, LookupList::Clinics);
        db.SetHookID(m_clinicBox, clinicID);
        if (m_clinicBox->currentIndex() < 0 && m_clinicBox->count() > 0)
            m_clinicBox->setCurrentIndex(0);
    }
    clinicSelected(true);
}

// m_clinicID changes between BeforeClinicChange and AfterClinicChange, so the controller sees the
// old ID before and the new one after.
void TMainForm::clinicSelected(bool force)
{
    TdmDB *db = Globals::dmDB;
    // When the box is not hooked, as during UnhookClinicBox, where clear() emits
    // currentIndexChanged after Unhook, nothing happens.
    if (!db || !db->FindHook(m_clinicBox))
        return;
    // The list is rebuilt when a clinic is added or renamed; the same clinic stays current.
    // One hidden meanwhile is no longer in it: the first clinic offered takes its place
    // rather than none at all.
    if (m_clinicBox->currentIndex() < 0 && m_clinicBox->count() > 0) {
        const QSignalBlocker quiet(m_clinicBox);
        m_clinicBox->setCurrentIndex(0);
    }
    const qint64 id = db->GetHookID(m_clinicBox);
    if (!force && id == m_clinicID)
        return;
    if (Globals::Controller)
        Globals::Controller->BeforeClinicChange();
    m_clinicID = id;
    if (Globals::Controller)
        Globals::Controller->AfterClinicChange();
}

// m_clinicCheckQueued stops a burst of row changes from queueing more than one check.
void TMainForm::queueClinicCheck()
{
    if (m_clinicCheckQueued)
        return;
    m_clinicCheckQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_clinicCheckQueued = false;
            RunGuarded([this] { keepClinicShown(); });
        },
        Qt::QueuedConnection);
}

// Unlike clinicSelected, this runs unblocked, so selecting the first row emits currentIndexChanged
// and the controller hears of the new clinic.
void TMainForm::keepClinicShown()
{
    TdmDB *db = Globals::dmDB;
    if (!db || !db->FindHook(m_clinicBox) || m_clinicBox->count() == 0)
        return;
    // The current clinic was hidden (in the settings) and left the list: the first clinic
    // still offered takes its place, so the box and the searches keep one.
    if (m_clinicBox->currentIndex() < 0)
        m_clinicBox->setCurrentIndex(0);
}

QString TMainForm::CurrentClinicName() const
{
    return m_clinicBox->currentText();
}

// Unhook comes before clear, so the index change that clear causes finds no hook and does not
// notify the controller.
void TMainForm::UnhookClinicBox()
{
    if (Globals::dmDB)
        Globals::dmDB->Unhook(m_clinicBox);
    m_clinicBox->clear();
    m_clinicID = 0;
}

QString TMainForm::SMSSenderName() const
{
    const QString sender =
        Globals::Prefs ? Globals::Prefs->ReadIniString(QStringLiteral("SMS"), QStringLiteral("Sender"), QString())
                       : QString();
    // The preference value wins; an empty one falls back to the clinic's name.
    return sender.isEmpty() ? CurrentClinicName() : sender;
}

// ---------------------------------------------------------------- command bodies

void TMainForm::mountView(int viewType, const QString &parameter)
{
    controller().MountFrame(viewType, parameter);
}

void TMainForm::newRecord(int editorType)
{
    controller().ShowEditor(editorType);
}

// When nobody is logged on, the logon view opens at once. A logged-on user who says no stays where
// they are.
void TMainForm::maintenance(const QString &parameter, const QString &question)
{
    // Backup, restore and the check need a database nobody uses: they run from the logon view.
    if (Globals::LoggedOn && !AskYesNoOptional(MessageNames::ConfirmLogoff, question, QStringLiteral("Log Off?")))
        return;
    showLogonView(parameter);
}

void TMainForm::openHelpDocument(const QString &fileName)
{
    const Paths &p = paths();
    // Help counts as missing when the user guide file is missing, whatever document was asked for.
    // A download is offered only when the hook exists.
    if (!QFileInfo(p.helpFile(userGuideFile())).isFile() && m_later.downloadHelp
        && AskYesNo(QStringLiteral("The latest help files are not installed on your computer.\r"
                                   "Do you want to download them from the internet now?\r"
                                   "(This requires an internet connection on this PC)"),
                    QStringLiteral("Download Help Files?")))
        m_later.downloadHelp(p.helpDir);
    const QString path = p.helpFile(fileName);
    // The hook opens the document when set; otherwise the system's handler is tried.
    if (m_later.openPDF)
        m_later.openPDF(path);
    else
        defaultOpenPDF(path);
}

void TMainForm::checkForUpdate()
{
    ShowInfo(QStringLiteral("Your installation of Ambrovex 2005 is up-to-date.\r\n\r\n"
                            "We are no longer releasing updates for Ambrovex 2005 as it is an old product.\r\n")
                 + QStringLiteral("For more information please visit our web site at ") + websiteAddress(),
             QStringLiteral("No Updates Available"));
}

void TMainForm::advancedDBOperation()
{
    // Runs even though the command is enabled, and stops non-supervisors with a message.
    if (!isSupervisor())
        throw EFriendlyException(QStringLiteral("You must be a supervisor to access the Advanced DB Operation "
                                                "screen.|Insufficient User Access"));
    if (m_later.advancedSQL)
        m_later.advancedSQL();
}

void TMainForm::formDesigner()
{
    if (!m_later.chooseFormTemplate)
        return;
    // An empty name means nothing was chosen.
    const QString name = m_later.chooseFormTemplate();
    if (!name.isEmpty())
        controller().FormDesigner(name);
}

void TMainForm::supportTool()
{
    const QString path = paths().installDir + QStringLiteral("/Tools/AVSupportTool");
    // The file's existence and its launch are checked separately, each with its own message; the
    // tool runs detached.
    if (!QFileInfo(path).isFile())
        throw EFriendlyException(QStringLiteral("Unable to find :-\r") + path
                                 + QStringLiteral("|Could not find Support Tool Executable"));
    if (!QProcess::startDetached(path, {}))
        throw EFriendlyException(QStringLiteral("Unable to start :-\r") + path
                                 + QStringLiteral("|Could not start Support Tool"));
}

void TMainForm::aboutBox()
{
    // Modal; returns when the box closes.
    TAboutForm box(this);
    box.exec();
}

void TMainForm::editCommand(const char *slot)
{
    // Without a focused widget, the command does nothing.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return;
    if (!slot) {
        // Delete has no common slot, so a key press and release are sent straight to the focused
        // widget.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
        return;
    }
    // A widget without the named slot leaves the call returning false, with no effect.
    QMetaObject::invokeMethod(target, slot);
}

// ---------------------------------------------------------------- logon view and files

void TMainForm::showLogonView(const QString &parameter)
{
    controller().MountFrame(vtLogon, parameter);
}

// Report packages are always refused here.
bool TMainForm::mayImportReports()
{
    // Report packages come with the report manager.
    return false;
}

void TMainForm::importReportPackage(const QString &, const QString &)
{
    throw EAmbrovexError(QStringLiteral("TMainForm"), QStringLiteral("importReportPackage"),
                         QStringLiteral("report packages cannot be imported yet"));
}

void TMainForm::openFile(const QString &path)
{
    // Each caught kind of failure ends as a message, or silently for an abort, and does not
    // propagate into afterShow.
    try {
        OpenFile(path, *this);
    } catch (const EFriendlyException &e) {
        ShowMessageText(e.message(), TMsgDlgType::Warning);
    } catch (const ESilentAbort &) {
    } catch (const EAmbrovexError &e) {
        ShowError(e.message(), QString());
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()), QString());
    }
}

void TMainForm::bringToFront()
{
    // A minimized window is restored and a hidden one shown before it is raised.
    if (isMinimized())
        showNormal();
    else if (!isVisible())
        show();
    raise();
    activateWindow();
}

void TMainForm::closeEvent(QCloseEvent *e)
{
    // Without a controller, the window closes at once.
    if (!Globals::Controller) {
        e->accept();
        return;
    }
    // Every editor is asked first; one that keeps its changes keeps the program open.
    if (!Globals::Controller->CloseAllForms(false)) {
        e->ignore();
        return;
    }
    // m_closing is true while the log-off runs; it is reset only when closing is refused.
    m_closing = true;
    bool loggedOff = true;
    RunGuarded([&] {
        TBaseFrame *current = Globals::Controller->CurrentView();
        // Mounting the logon view performs the log-off; when it reports failure, the window stays
        // open.
        if (!current || current->viewType() != vtLogon)
            loggedOff = Globals::Controller->MountFrame(vtLogon);
    });
    if (!loggedOff) {
        m_closing = false;
        e->ignore();
        return;
    }
    e->accept();
}
