#pragma once
#include "base/idlequeue.h"
#include "data/baserec.h"
#include "data/datachange.h"
#include "maintenance/backupreminder.h"
#include "session/presence.h"
#include "shell/changebus.h"
#include "shell/ui/imainwindow.h"
#include "shell/ui/viewnavigator.h"
#include "shell/ui/windowregistry.h"
#include "shell/viewhistory.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

class QStackedWidget;
class QWidget;
class TBaseForm;
class TBaseFrame;

// Windows that later parts of the program provide; the controller checks rights and
// then hands over. A missing one raises "TController.<operation> failed : not implemented".
struct TToolWindows {
    std::function<void(const QString &templateName)> formDesigner;
    std::function<void(const QString &templateName, const QString &parameter, qint64 formID)> formEditor;
    std::function<void(qint64 personID)> clinicalHistory;
    std::function<bool(int category)> editCategory;
    std::function<void(qint64 reportID)> editReportTemplate;
    // personID and recordID are -1 for RunReport.
    std::function<void(qint64 reportID, const QString &text, qint64 personID, qint64 recordID)> runReport;
    std::function<qint64(const QString &caption, const QString &label, qint64 personID)> selectCase;
    std::function<void()> quickInvoicePayment;
    std::function<void(qint64 personID, qint64 paymentID)> newRefund;
    std::function<void(const QList<qint64> &personIDs)> sendSMS;
    // A ".rtf" attachment opens in a word-processor window.
    std::function<void(const QString &name, const QByteArray &richText)> openRichText;
    // Opens a file with the desktop's program for it (the default uses the desktop services).
    std::function<void(const QString &path)> openWithShell;
    // The file monitor watches a working copy of a stored file or picture.
    std::function<void(const QString &path, int tableNumber, qint64 id)> watchFile;
    // The desktop assistant presents a help topic file.
    std::function<void(const QString &path)> presentHelpFile;
    // The new database window: true, with the new database's name and folder, when one was made.
    std::function<bool(QWidget *owner, QString &name, QString &folder)> newDatabase;
};

// The one object through which views are shown and windows are opened. It keeps the
// view history and the open windows, delivers change notifications and deferred work
// at idle moments, checks the user's presence and turns errors into messages.
class TFileMonitor;
class TController : public QObject {
    Q_OBJECT
public:
    explicit TController(QObject *parent = nullptr);
    ~TController() override;

    void setMainWindow(IMainWindow *mainWindow);
    IMainWindow *mainWindow() const { return m_main; }
    QWidget *mainWindowWidget() const;

    // ---- What later parts plug in ----
    using ViewFactory = std::function<TBaseFrame *()>;
    void RegisterViewType(int viewType, ViewFactory factory);
    // owner: the window that owns a modal editor, none otherwise.
    using EditorFactory = std::function<TBaseForm *(QWidget *owner)>;
    void RegisterEditorType(int editorType, EditorFactory factory);
    TToolWindows &tools() { return m_tools; }
    // Watches working copies opened in other programs; made with the first one.
    TFileMonitor *fileMonitor();
    // The log-off itself (the Logon row, disconnecting), run when the logon view is shown.
    void setLogOffHandler(std::function<void()> handler) { m_logOff = std::move(handler); }
    // The check that the user is still logged on here; run every three minutes.
    void setPresenceCheck(std::function<void()> check) { m_presence.setCheck(std::move(check)); }
    struct BackupState {
        int reminderDays = 0;
        QDate lastBackup;
    };
    void setBackupStateSource(std::function<BackupState()> source) { m_backupState = std::move(source); }
    // How the program ends when a forced log-off meets a modal window (tests replace it).
    void setTerminator(std::function<void()> terminator) { m_windows.setTerminator(std::move(terminator)); }

    // ---- Views and history ----
    bool MountFrame(int viewType, const QString &parameter = {}, bool addToHistory = true);
    void GoBack();
    void GoForward();
    TBaseFrame *FindView(int viewType) const;
    TBaseFrame *CurrentView() const;
    QList<TBaseFrame *> Views() const;
    const TViewHistory &history() const { return m_nav.history(); }
    void EnableMainActions(bool enabled);
    // Ordinary log-off: every window is asked and may refuse. True when logged off.
    bool LogOff();
    // Log-off that no window can refuse (the user was logged off elsewhere, the
    // connection was lost).
    void ForcedLogOff();

    // ---- Windows ----
    void RegisterForm(TBaseForm *form);
    TBaseForm *FindForm(const QString &className) const;
    QList<TBaseForm *> FormsOfClass(const QString &className) const;
    int CountForms(const QString &className) const;
    QList<TBaseForm *> OpenForms() const;
    bool CloseForm(TBaseForm *form);
    bool CloseAllForms(bool force);
    bool CloseForms(const QString &className, bool force);
    bool ClosingAll() const { return m_windows.ClosingAll(); }
    void BringToFrontLater(QWidget *window);

    // ---- Editors and windows behind rights ----
    // The record's ID when a modal editor closed with OK, else -1.
    qint64 ShowEditor(int editorType, const TBaseRec *record = nullptr, const QString &parameter = {},
                      bool modal = false, qint64 id = -1);
    void FormDesigner(const QString &templateName);
    void FormEditor(const QString &templateName, const QString &parameter, qint64 formID);
    void ClinicalHistory(qint64 personID);
    bool EditCategory(int category);
    void EditReportTemplate(qint64 reportID);
    void RunReport(qint64 reportID, const QString &text);
    void RunReportFor(qint64 reportID, const QString &text, qint64 personID, qint64 recordID);
    qint64 SelectCase(const QString &caption, const QString &label, qint64 personID);
    void QuickInvoicePayment();
    void NewRefund(qint64 personID, qint64 paymentID);
    void SendSMS(const QList<qint64> &personIDs);
    void OpenAttachedFile(qint64 fileID);
    void OpenImage(qint64 imageID);
    void CheckStock(bool reportWhenFine, qint64 clinicID);
    void ShowHelpRef(int topic);
    // A help picture or label was clicked: the topic is its "tag" property.
    void OnHelpClick(QObject *sender);
    QStringList temporaryFiles() const { return m_tempFiles; }

    // ---- Change notification ----
    void NotifyChange(const TBaseRec &record, ChangeKind kind);
    // id -1: several rows.
    void NotifyTableChange(int tableNumber, ChangeKind kind, qint64 id);
    void DeliverChanges();
    int PendingChangeCount() const { return m_changes.pendingCount(); }
    void SetSuppressNotifications(bool suppress) { m_changes.setSuppressed(suppress); }
    void BeforeClinicChange();
    void AfterClinicChange();
    void MainFormActivated();

    // ---- Idle queue ----
    template <typename T>
    void QueueIdle(T *target, void (T::*method)())
    {
        if (m_idle.Queue(target, method))
            scheduleIdle();
    }
    void QueueIdle(QObject *target, const QByteArray &key, std::function<void()> callback);
    template <typename T>
    void Unqueue(T *target, void (T::*method)())
    {
        m_idle.Unqueue(target, method);
    }
    void RunIdleQueue();
    const TIdleQueue &idleQueue() const { return m_idle; }
    // May idle work run now? Not while progress is shown or a transaction is open.
    static bool IdleAllowed();

    // ---- Presence ----
    QTimer &presenceTimer() { return m_presence.timer(); }
    void CheckPresence();

    // ---- Errors ----
    // Shows the program's message for an error and writes the error log; never raises.
    void HandleException(std::exception_ptr error) noexcept;
    bool InHandler() const { return m_inHandler; }
    bool ConnectionLost() const { return m_connectionLost; }
    void SetConnectionLost() { m_connectionLost = true; }

signals:
    void applicationActivated();
    void applicationDeactivated();

private:
    void idleTick();
    void scheduleIdle();
    void bringWindowToFront();
    bool backupReminder();
    // The open windows as guards, for loops during which windows may close.
    QList<QPointer<TBaseForm>> openFormGuards() const;
    void present(const std::exception &error);
    void addToRecent(const QString &caption, int editorType, qint64 id);
    void openWorkingCopy(const QString &name, const QByteArray &bytes, int tableNumber, qint64 id);
    [[noreturn]] void notImplemented(const char *operation) const;

    IMainWindow *m_main = nullptr;
    QHash<int, EditorFactory> m_editorFactories;
    TToolWindows m_tools;
    std::function<void()> m_logOff;
    std::function<BackupState()> m_backupState;

    TWindowRegistry m_windows;
    QPointer<QWidget> m_windowToFront;

    TChangeBus m_changes;
    TIdleQueue m_idle;
    QTimer m_idleTimer;
    TPresence m_presence;
    QStringList m_tempFiles;
    std::unique_ptr<TFileMonitor> m_fileMonitor;

    bool m_inHandler = false;
    bool m_connectionLost = false;

    // Last, so that the views go first when the controller is freed.
    TViewNavigator m_nav;
};
