#pragma once
#include "shell/recentrecords.h"
#include "shell/ui/controller.h"
#include "shell/ui/fileopen.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TLinkGroup;
class TSidePanel;
class TWorkDisplay;

// Windows and operations of later parts of the program that the main window's
// commands open. A command whose entry is empty stays disabled.
struct TMainCommands {
    std::function<void()> sendMessage;     // send-message window, nothing preset
    std::function<void()> checkMessages;   // the message monitor checks now
    std::function<void()> showTasks;       // task list
    std::function<void()> newTask;         // new task for no person
    std::function<void()> showWaitingList; // waiting list, nothing selected
    std::function<void()> changePassword;  // change password dialog
    std::function<void()> showSettings;    // settings window, modal
    std::function<void()> importPatients;  // patient import window, modal
    std::function<void()> advancedSQL;     // SQL window, modal
    // Lets the user pick a custom form template; its name, or empty when cancelled.
    std::function<QString()> chooseFormTemplate;
    // Fetches the help package into the folder and unpacks it there; raises when it
    // fails or is cancelled.
    std::function<void(const QString &folder)> downloadHelp;
    // Opens a PDF document (the default reports a missing file and uses the desktop).
    std::function<void(const QString &path)> openPDF;
    // The desktop assistant plays a tutorial file.
    std::function<void(const QString &path)> playTutorial;
};

// The program's frame: two toolbars (navigation and menus), the side panel, one view
// at a time in the central panel, and the status bar. It holds no business logic;
// views are mounted and editors opened through the controller.
class TMainForm : public QMainWindow, public IFileOpenTarget, public IMainWindow {
    Q_OBJECT
public:
    // startFile: the file named on the command line (may be empty); it is opened
    // once the window has been shown.
    explicit TMainForm(const QString &startFile = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The main window of this run, if there is one.
    static TMainForm *instance();
    // The window's size before it was ever placed, on a screen with this free area.
    static QSize firstSize(const QRect &available);

    // ---- Commands ----
    // By name ("acNavDiary"); nullptr for an unknown name.
    QAction *action(const QString &name) const;
    // The command list, in the order the commands were made.
    const QList<QAction *> &commandList() const { return m_commands; }
    static QString categoryOf(const QAction *action);
    TMainCommands &commands() { return m_later; }
    // Re-applies the enabled state of every command (after later parts plug in).
    void refreshCommands();

    // ---- Views ----
    // Registers a view with the controller; its commands become available.
    void registerView(int viewType, TController::ViewFactory factory);
    void registerEditor(int editorType, TController::EditorFactory factory);
    bool viewAvailable(int viewType) const { return m_views.contains(viewType); }
    bool editorAvailable(int editorType) const { return m_editors.contains(editorType); }

    // ---- Logon state ----
    // The logon has succeeded: the caption names the user and the home page shows.
    void loggedOn(qint64 staffID, const QString &knownAs);
    // The logon view became current: the caption is the program's again and the
    // history group is emptied (the recent records list itself is kept).
    void loggedOff();

    // The logon's steps that concern this window. userLoaded: the clinic the user had
    // at the last log-off (preference "LastClinicID" of section "TdmDB", default 1)
    // becomes current and the side panel is shown or hidden as the user left it.
    // loggingOff: both preferences are stored, the history group emptied and the clinic
    // box unhooked. Both run while the user's preference scope is set.
    void userLoaded(qint64 staffID);
    void loggingOff();

    // ---- Clinic ----
    // Hooks the clinic box to the clinic list, selects the clinic (the first one when
    // it is not there) and makes it the current clinic.
    void SetClinic(qint64 clinicID);
    qint64 CurrentClinicID() const { return m_clinicID; }
    QString CurrentClinicName() const;
    // Empties the clinic box at log-off; the current clinic becomes 0.
    void UnhookClinicBox();
    // The SMS sender: the ini value Sender of section SMS, else the clinic's name.
    QString SMSSenderName() const;

    // ---- Parts, for the controller, the views and the tests ----
    QComboBox *clinicBox() const { return m_clinicBox; }
    QMenu *categoryMenu() const { return m_categoryMenu; }
    QMenu *tutorialsMenu() const { return m_tutorialsMenu; }
    QMenu *searchMenu() const { return m_searchMenu; }
    QMenu *newMenu() const { return m_newMenu; }
    QToolButton *searchButton() const { return m_searchButton; }
    QToolButton *newButton() const { return m_newButton; }
    QToolBar *navigationBar() const { return m_navBar; }
    QToolBar *menuToolBar() const { return m_menuBarHolder; }
    QMenuBar *mainMenu() const { return m_menu; }
    TSidePanel *sidePanel() const { return m_sidePanel; }
    TLinkGroup *commonTasksGroup() const;
    TLinkGroup *historyGroup() const;
    QLabel *hintPanel() const { return m_hintPanel; }
    QStackedWidget *frames() const { return m_frames; }
    // The logon view, once the controller has made it.
    TBaseFrame *logonView() const;
    TWorkDisplay *workDisplay() const { return m_workDisplay; }
    const TRecentRecords &recentRecords() const { return m_recent; }
    // Set once the window has agreed to close.
    bool closing() const { return m_closing; }
    void addCommonTask(QAction *action);
    // The finances pop-up (Invoices, Payments, Refunds, Items, Purchase Orders).
    QMenu *popupFinances();

    // IMainWindow
    QWidget *mainWidget() override { return this; }
    QStackedWidget *viewPanel() override { return m_frames; }
    void enableMainActions(bool enabled) override;
    void setBackForwardEnabled(bool back, bool forward) override;
    void clearCommonTasks() override;
    void addToHistory(const QString &caption, int editorType, qint64 id) override;

    // IFileOpenTarget
    void showLogonView(const QString &parameter) override;
    bool mayImportReports() override;
    void importReportPackage(const QString &packageFile, const QString &folder) override;


    // The texts and addresses the maker decides.
    static QString websiteAddress();
    static QString forumAddress();
    static QString helpDownloadAddress();

public slots:
    // Opens a backup or report package; errors are shown, never passed on.
    void openFile(const QString &path);
    // Restores and raises the window (a later copy of the program started).
    void bringToFront();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Command {
        QAction *action = nullptr;
        std::function<bool()> available; // empty: always available
    };

    void afterShow();
    void createCommands();
    QAction *addCommand(const char *name, const QString &caption, const QString &hint, const char *category,
                        std::function<void()> run, std::function<bool()> available = {});
    void createMenus();
    void createToolBars();
    void createSidePanel();
    void fillCategoryMenu();
    void fillTutorialsMenu();
    void redrawHistory();
    // force: tell the views even when the clinic stays the same.
    void clinicSelected(bool force);
    // After the clinic list was filled again: a current clinic that left it is replaced.
    void queueClinicCheck();
    void keepClinicShown();
    void applyEnabled();
    bool commandAvailable(const QAction *action) const;
    void setSidePanelShown(bool shown);

    // Command bodies.
    void mountView(int viewType, const QString &parameter = {});
    void newRecord(int editorType);
    void maintenance(const QString &parameter, const QString &question);
    void openHelpDocument(const QString &fileName);
    void checkForUpdate();
    void advancedDBOperation();
    void supportTool();
    void aboutBox();
    void editCommand(const char *slot);
    void formDesigner();

    QList<QAction *> m_commands;
    QHash<QString, Command> m_byName;
    TMainCommands m_later;
    QSet<int> m_views;
    QSet<int> m_editors;
    bool m_actionsEnabled = false;
    bool m_backEnabled = false;
    bool m_forwardEnabled = false;

    QStackedWidget *m_frames = nullptr;
    TSidePanel *m_sidePanel = nullptr;
    QToolBar *m_navBar = nullptr;
    QToolBar *m_menuBarHolder = nullptr;
    QMenuBar *m_menu = nullptr;
    QMenu *m_categoryMenu = nullptr;
    QMenu *m_tutorialsMenu = nullptr;
    QMenu *m_searchMenu = nullptr;
    QMenu *m_newMenu = nullptr;
    QToolButton *m_searchButton = nullptr;
    QToolButton *m_newButton = nullptr;
    QComboBox *m_clinicBox = nullptr;
    QLabel *m_hintPanel = nullptr;
    TWorkDisplay *m_workDisplay = nullptr;

    TRecentRecords m_recent;
    bool m_historyQueued = false;
    qint64 m_clinicID = 0;
    bool m_clinicCheckQueued = false;
    QString m_startFile;
    bool m_closing = false;
};
