/*
 * Joins the main window, its views and the program's windows. View switching and history go
 * through m_nav, window registration and closing through m_windows, and batching of record changes
 * through m_changes. Deferred work goes into an idle queue that a single-shot timer drains, and it
 * runs only while no work is busy and no transaction is open. The tool commands reach other
 * windows through the m_tools function slots; an empty slot throws. Exceptions passed to
 * HandleException are presented, and a lost connection forces every window closed and the logon
 * view back.
 */
#include "shell/ui/controller.h"
#include "shell/ui/guarded.h"

#include "shell/ui/errorpresenter.h"

#include "shell/ui/filemonitor.h"
#include "shell/ui/lookuphooks.h"

#include "base/dateformats.h"
#include "base/errorlog.h"
#include "base/exceptions.h"
#include "base/work.h"
#include "billing/stockcheck.h"
#include "data/dmdb.h"
#include "data/sqlhelpers.h"
#include "data/storedfile.h"
#include "data/tablenumbers.h"
#include "documents/attachedfiles.h"
#include "platform/paths.h"
#include "records/tablechange.h"
#include "session/access.h"
#include "session/rightchecks.h"
#include "session/viewtypes.h"
#include "shell/errormessages.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/baseform.h"
#include "shell/ui/baseframe.h"
#include "shell/ui/boundcontrol.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"
#include "shell/ui/vmagent.h"
#include "shell/ui/winerrorform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QUrl>

#include <cstdlib>

namespace {

// While idle work may not run, look again this often.
constexpr int kIdleRetryMs = 50;
// The sound number played when logging off from a session that had other views.
constexpr int kSoundLogoff = 3;

// The running modal window if there is one, else the active window; ShowEditor gives it to a modal
// editor's factory as the owner.
QWidget *activeTopLevel()
{
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

} // namespace

TController::TController(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("Controller"));
    // idleTick restarts the timer itself, with 0 or kIdleRetryMs, so it must not repeat on its
    // own.
    m_idleTimer.setSingleShot(true);
    connectGuarded(&m_idleTimer, &QTimer::timeout, this, &TController::idleTick);
    // Presence checks are due only while a view is shown and a user is logged on, and they run
    // from the idle queue, not at once.
    m_presence.setDue([this] { return CurrentView() && Globals::LoggedOn; });
    m_presence.setQueue([this] { QueueIdle(&m_presence, &TPresence::Check); });

    // The lambdas read the globals when called, so a database connected after construction is
    // still used.
    m_changes.setDatabaseSource([] { return Globals::dmDB; });
    m_changes.setSourceWindow([] { return QApplication::activeWindow(); });
    m_changes.setDeliveryRequest([this] { QueueIdle(this, &TController::DeliverChanges); });
    m_changes.Install();
    // Drop-downs can be bound to cached lists from here on.
    InstallLookupHooks();

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Returning to the program makes the file monitor check watched working copies at the next
        // idle moment, but only while logged on; leaving it pauses the monitor.
        connectGuarded(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                emit applicationActivated();
                if (m_fileMonitor && Globals::LoggedOn)
                    QueueIdle(m_fileMonitor.get(), &TFileMonitor::CheckNow);
            } else {
                emit applicationDeactivated();
                if (m_fileMonitor)
                    m_fileMonitor->Pause();
            }
        });
    }

    m_tools.openWithShell = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // Message files play in the balloon; other help documents open with the desktop.
    m_tools.presentHelpFile = [this](const QString &path) {
        // The test ignores case, so "Intro.INI" plays in the assistant's balloon too.
        if (path.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
            VmAgent().PlayMessageFile(path);
        else if (m_tools.openWithShell)
            m_tools.openWithShell(path);
    };
    // Goes through fileMonitor(), which creates and starts the monitor on first use.
    m_tools.watchFile = [this](const QString &path, int tableNumber, qint64 id) {
        fileMonitor()->Watch(path, tableNumber, id);
    };
    // A modal window runs its own event loop on a connection that is gone; returning
    // into it is not safe, so the program ends here after saving its logs.
    m_windows.setTerminator([] {
        // Any failure while flushing or disconnecting is swallowed so the exit always happens.
        // std::_Exit runs no destructors or exit handlers, so ~TController and its removal of
        // temporary files do not run.
        try {
            if (Globals::dmDB) {
                Globals::dmDB->FlushSQLLog();
                Globals::dmDB->Disconnect();
            }
        } catch (...) {
        }
        std::_Exit(0);
    });
}

TController::~TController()
{
    // The change hook installed in the constructor is removed, then every working copy written by
    // openWorkingCopy is deleted; a file that cannot be removed stays.
    m_changes.Uninstall();
    for (const QString &file : std::as_const(m_tempFiles))
        QFile::remove(file);
}

void TController::setMainWindow(IMainWindow *mainWindow)
{
    m_main = mainWindow;
    m_nav.setMainWindow(mainWindow);
}

TFileMonitor *TController::fileMonitor()
{
    if (!m_fileMonitor) {
        // A child too, so it can be found among the controller's parts.
        m_fileMonitor = std::make_unique<TFileMonitor>(Globals::dmDB, this);
        m_fileMonitor->setQueueCheck([this] { QueueIdle(m_fileMonitor.get(), &TFileMonitor::CheckNow); });
    }
    // Started with the first file rather than at logon: with nothing watched it has nothing to do.
    if (!m_fileMonitor->timer().isActive())
        m_fileMonitor->Start();
    return m_fileMonitor.get();
}

QWidget *TController::mainWindowWidget() const { return m_main ? m_main->mainWidget() : nullptr; }

void TController::RegisterViewType(int viewType, ViewFactory factory) { m_nav.Register(viewType, std::move(factory)); }

void TController::RegisterEditorType(int editorType, EditorFactory factory)
{
    m_editorFactories[editorType] = std::move(factory);
}

void TController::notImplemented(const char *operation) const
{
    // The operation name becomes the error's detail, as in "FormDesigner".
    throw EAmbrovexError(QStringLiteral("TController"), QString::fromLatin1(operation),
                         QStringLiteral("not implemented"));
}

// ---------------------------------------------------------------- views

TBaseFrame *TController::CurrentView() const { return m_nav.CurrentView(); }

QList<TBaseFrame *> TController::Views() const { return m_nav.Views(); }

TBaseFrame *TController::FindView(int viewType) const { return m_nav.FindView(viewType); }

bool TController::MountFrame(int viewType, const QString &parameter, bool addToHistory)
{
    TBaseFrame *current = CurrentView();
    // A request for the view already shown only passes it the new parameter: no rights check, no
    // history entry and no log-off question.
    if (current && current->viewType() == viewType) {
        current->SetParam(parameter);
        return true;
    }
    // Logging off asks every window first; one that refuses keeps the user logged on.
    if (viewType == vtLogon && !CloseAllForms(false))
        return false;

    if (QWidget *main = mainWindowWidget()) {
        main->raise();
        main->activateWindow();
    }

    QString param = parameter;
    // Only when logging off from a shown view without a parameter, and not after a lost
    // connection. If a backup reminder is due and the user agrees, the logon view receives
    // "BACKUP".
    if (viewType == vtLogon && current && param.isEmpty() && !m_connectionLost && backupReminder())
        param = QStringLiteral("BACKUP");

    // The rights check comes before the view is obtained or the current one is left.
    RightChecks::View(Globals::Access, viewType);

    TWorkScope work(Globals::Work, QString());
    TBaseFrame *view = m_nav.Obtain(viewType);

    // This is read before LeaveCurrent, after which current is no longer the shown view; leaving
    // the logon view turns the main actions back on.
    const bool leavingLogon = current && current->viewType() == vtLogon;
    m_nav.LeaveCurrent(addToHistory);
    if (leavingLogon)
        EnableMainActions(true);

    // More than one view means views besides the logon view were created in this session. All of
    // them except the logon view are freed, the main actions are disabled, watched files are no
    // longer checked, and m_logOff runs if it is set.
    if (viewType == vtLogon) {
        if (Views().size() > 1)
            PlaySound(kSoundLogoff);
        m_nav.FreeAllBut(vtLogon);
        EnableMainActions(false);
        if (m_fileMonitor)
            m_fileMonitor->Stop();
        if (m_logOff)
            m_logOff();
    }

    m_nav.Present(view);
    // SetParam comes after Present, so the view is already mounted when it receives its parameter.
    view->SetParam(param);
    return true;
}

void TController::EnableMainActions(bool enabled)
{
    if (!m_main)
        return;
    m_main->enableMainActions(enabled);
    // Back and Forward are enabled only when the main actions are enabled and the history has
    // somewhere to go.
    m_main->setBackForwardEnabled(enabled && history().CanGoBack(), enabled && history().CanGoForward());
}

void TController::GoBack()
{
    TViewHistory &history = m_nav.history();
    if (!history.CanGoBack())
        return;
    // A view that cannot be shown (rights, a failure) leaves the history as it was.
    const TViewHistory before = history;
    // When no view is shown, vtUnknown is passed.
    const int type = history.Back(CurrentView() ? CurrentView()->viewType() : vtUnknown);
    try {
        // addToHistory is false, so moving through the history adds no entry of its own.
        if (!MountFrame(type, QString(), false))
            history = before;
    } catch (...) {
        history = before;
        m_nav.UpdateBackForward();
        throw;
    }
    m_nav.UpdateBackForward();
}

void TController::GoForward()
{
    TViewHistory &history = m_nav.history();
    if (!history.CanGoForward())
        return;
    // Same restore-on-failure scheme as GoBack, moving the other way.
    const TViewHistory before = history;
    const int type = history.Forward(CurrentView() ? CurrentView()->viewType() : vtUnknown);
    try {
        if (!MountFrame(type, QString(), false))
            history = before;
    } catch (...) {
        history = before;
        m_nav.UpdateBackForward();
        throw;
    }
    m_nav.UpdateBackForward();
}

bool TController::LogOff() { return MountFrame(vtLogon); }

void TController::ForcedLogOff()
{
    // The forced close comes first, so the closing question that MountFrame(vtLogon) asks finds no
    // window left to refuse it.
    CloseAllForms(true);
    MountFrame(vtLogon);
}

bool TController::backupReminder()
{
    // No reminder while logged off or when no backup state source is set.
    if (!Globals::LoggedOn || !m_backupState)
        return false;
    const BackupState state = m_backupState();
    const BackupReminder r =
        MakeBackupReminder(state.reminderDays, state.lastBackup, QDate::currentDate(), Globals::ConnectedViaServer);
    if (!r.due)
        return false;
    // A reminder that asks lets the answer decide whether the logon view gets "BACKUP"; one that
    // only warns shows the warning and returns false.
    if (r.ask)
        return AskYesNo(r.text, r.caption);
    ShowWarning(r.text, r.caption);
    return false;
}

// ---------------------------------------------------------------- windows

void TController::RegisterForm(TBaseForm *form) { m_windows.Register(form); }

QList<TBaseForm *> TController::OpenForms() const { return m_windows.OpenForms(); }

QList<TBaseForm *> TController::FormsOfClass(const QString &className) const
{
    return m_windows.FormsOfClass(className);
}

TBaseForm *TController::FindForm(const QString &className) const { return m_windows.FindForm(className); }

int TController::CountForms(const QString &className) const { return int(FormsOfClass(className).size()); }

bool TController::CloseForm(TBaseForm *form) { return m_windows.CloseForm(form); }

bool TController::CloseAllForms(bool force) { return m_windows.CloseAllForms(force); }

bool TController::CloseForms(const QString &className, bool force) { return m_windows.CloseForms(className, force); }

void TController::BringToFrontLater(QWidget *window)
{
    // Only the latest request is kept: a second call before the idle run replaces the window. The
    // QPointer becomes null if the window is freed in the meantime.
    m_windowToFront = window;
    QueueIdle(this, &TController::bringWindowToFront);
}

void TController::bringWindowToFront()
{
    QWidget *w = m_windowToFront.data();
    // Cleared before use, so one queued run handles one request.
    m_windowToFront = nullptr;
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

// ---------------------------------------------------------------- editors

void TController::addToRecent(const QString &caption, int editorType, qint64 id)
{
    if (m_main)
        m_main->addToHistory(caption, editorType, id);
}

qint64 TController::ShowEditor(int editorType, const TBaseRec *record, const QString &parameter, bool modal, qint64 id)
{
    // A given record's ID replaces the id argument.
    if (record)
        id = record->GetID();
    // An editor already open on the same type and ID is brought forward instead of opening a
    // second one, and -1 is returned, modal or not.
    if (id >= 0) {
        if (TBaseForm *open = m_windows.FindEditor(editorType, id)) {
            if (open->isMinimized())
                open->showNormal();
            open->raise();
            open->activateWindow();
            return -1;
        }
    }
    // The last argument is true only for a new blank record: no record and id -1.
    RightChecks::Editor(Globals::Access, editorType, id == -1 && !record);

    QPointer<TBaseForm> form;
    IRecordEditor *editor = nullptr;
    {
        // The work scope covers creation and loading only. It ends at the closing brace, before
        // the window is shown or its modal loop runs.
        TWorkScope work(Globals::Work, QStringLiteral("Creating Editor"));
        const EditorFactory factory = m_editorFactories.value(editorType);
        if (!factory)
            throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("ShowEditor"),
                                 QStringLiteral("EditorType not implemented"));
        try {
            // Only a modal editor gets an owner; a modeless one is created without one.
            form = factory(modal ? activeTopLevel() : nullptr);
            // IRecordEditor is a separate base, so a cross-cast is needed; a factory returning
            // another kind of window is an error.
            editor = dynamic_cast<IRecordEditor *>(form.data());
            if (!editor)
                throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("ShowEditor"),
                                     QStringLiteral("the window is not a record editor"));
            if (record) {
                editor->TakeRecord(*record);
                // Records taken or opened are added to the recent list with the ID they have after
                // loading; new blank records are not.
                addToRecent(editor->EditorCaption(), editorType, editor->RecordID());
            } else if (id == -1) {
                editor->NewRecord();
            } else {
                editor->Open(id);
                addToRecent(editor->EditorCaption(), editorType, editor->RecordID());
            }
            RegisterForm(form);
            // The parameter is posted to the form, so it arrives after construction at the next
            // event loop pass, inside exec for a modal editor. It is dropped if the form is freed
            // first.
            if (!parameter.isEmpty()) {
                QMetaObject::invokeMethod(
                    form, [editor, parameter] { editor->EditorParam(parameter); }, Qt::QueuedConnection);
            }
        } catch (...) {
            // On any failure the half-built window is unregistered and deleted, unless it was
            // already freed, and the exception goes on to the caller.
            if (form) {
                m_windows.Forget(form);
                delete form.data();
            }
            throw;
        }
    }

    if (!modal) {
        form->show();
        return -1;
    }
    // A modal editor returns -1 unless it was accepted, and then the record's ID as it stands
    // after saving. exec returns only after finished has been emitted, so result is set before it
    // is read.
    qint64 result = -1;
    connectGuarded(form.data(), &QDialog::finished, form.data(), [&result, editor](int code) {
        if (code == QDialog::Accepted)
            result = editor->RecordID();
    });
    form->exec();
    return result;
}

// ---------------------------------------------------------------- tool windows

void TController::FormDesigner(const QString &templateName)
{
    RightChecks::FormDesigner(Globals::Access);
    if (!m_tools.formDesigner)
        notImplemented("FormDesigner");
    m_tools.formDesigner(templateName);
}

void TController::FormEditor(const QString &templateName, const QString &parameter, qint64 formID)
{
    RightChecks::FormEditor(Globals::Access);
    if (!m_tools.formEditor)
        notImplemented("FormEditor");
    m_tools.formEditor(templateName, parameter, formID);
}

void TController::ClinicalHistory(qint64 personID)
{
    RightChecks::ClinicalHistory(Globals::Access);
    bool patient = false;
    // Without a database the person counts as not a patient, and the friendly exception follows.
    if (Globals::dmDB)
        patient = Globals::dmDB->RecordExists(QStringLiteral("SELECT ID FROM Per WHERE (ID=") + SQLInt(personID)
                                              + QStringLiteral(") AND (IsPatient=TRUE)"));
    if (!patient)
        throw EFriendlyException(QStringLiteral("You cannot see the clinical history for this person\rbecause the "
                                                "selected record is not a patient.|Unable to View Patient History"));
    if (!m_tools.clinicalHistory)
        notImplemented("ClinicalHistory");
    m_tools.clinicalHistory(personID);
}

bool TController::EditCategory(int category)
{
    RightChecks::Category(Globals::Access, category);
    if (!m_tools.editCategory)
        notImplemented("EditCategory");
    return m_tools.editCategory(category);
}

void TController::EditReportTemplate(qint64 reportID)
{
    RightChecks::EditReportTemplate(Globals::Access, reportID);
    if (!m_tools.editReportTemplate)
        notImplemented("EditReportTemplate");
    m_tools.editReportTemplate(reportID);
}

// -1 for both person and record means the report runs without them.
void TController::RunReport(qint64 reportID, const QString &text) { RunReportFor(reportID, text, -1, -1); }

void TController::RunReportFor(qint64 reportID, const QString &text, qint64 personID, qint64 recordID)
{
    RightChecks::RunReport(Globals::Access, reportID);
    if (!m_tools.runReport)
        notImplemented("RunReport");
    m_tools.runReport(reportID, text, personID, recordID);
}

qint64 TController::SelectCase(const QString &caption, const QString &label, qint64 personID)
{
    RightChecks::CaseSessionEditors(Globals::Access);
    if (!m_tools.selectCase)
        notImplemented("SelectCase");
    return m_tools.selectCase(caption, label, personID);
}

void TController::QuickInvoicePayment()
{
    RightChecks::QuickInvoice(Globals::Access);
    if (!m_tools.quickInvoicePayment)
        notImplemented("QuickInvoicePayment");
    m_tools.quickInvoicePayment();
}

void TController::NewRefund(qint64 personID, qint64 paymentID)
{
    RightChecks::Refund(Globals::Access);
    if (!m_tools.newRefund)
        notImplemented("NewRefund");
    m_tools.newRefund(personID, paymentID);
}

void TController::SendSMS(const QList<qint64> &personIDs)
{
    RightChecks::SendSMS(Globals::Access);
    if (!m_tools.sendSMS)
        notImplemented("SendSMS");
    m_tools.sendSMS(personIDs);
}

// ---------------------------------------------------------------- files, stock, help

void TController::openWorkingCopy(const QString &name, const QByteArray &bytes, int tableNumber, qint64 id)
{
    // The path is remembered so the destructor can delete the copy.
    const QString path = AttachedFiles::WriteWorkingCopy(paths().tempDir, name, bytes);
    m_tempFiles << path;
    if (m_tools.openWithShell)
        m_tools.openWithShell(path);
    // Changes saved in the other program can then be taken back into the database.
    if (m_tools.watchFile)
        m_tools.watchFile(path, tableNumber, id);
}

void TController::OpenAttachedFile(qint64 fileID)
{
    if (!Globals::dmDB)
        notImplemented("OpenAttachedFile");
    std::unique_ptr<TMemTable> t =
        Globals::dmDB->QueryToMemTable(QStringLiteral("SELECT ID, Name, Data FROM File WHERE ID=") + SQLInt(fileID));
    // A missing query result and an empty one are both reported as a missing record.
    if (!t || t->rowCount() == 0)
        throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("OpenAttachedFile"),
                             QStringLiteral("Record Not Found : ") + QString::number(fileID));
    const QString name = t->value(0, QStringLiteral("Name")).toString();
    // File data is unpacked by StoredFile; image data at the end of OpenImage is written as
    // stored.
    const QByteArray bytes = StoredFile::Unpack(t->value(0, QStringLiteral("Data")).toByteArray());
    // Rich text goes to the program's own editor, so no working copy is written or watched.
    if (name.endsWith(QStringLiteral(".rtf"), Qt::CaseInsensitive)) {
        if (!m_tools.openRichText)
            notImplemented("OpenAttachedFile");
        m_tools.openRichText(name, bytes);
        return;
    }
    openWorkingCopy(name, bytes, tnFile, fileID);
}

void TController::OpenImage(qint64 imageID)
{
    if (!Globals::dmDB)
        notImplemented("OpenImage");
    std::unique_ptr<TMemTable> t =
        Globals::dmDB->QueryToMemTable(QStringLiteral("SELECT ID, Name, Data FROM Img WHERE ID=") + SQLInt(imageID));
    if (!t || t->rowCount() == 0)
        throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("OpenImage"),
                             QStringLiteral("Record Not Found : ") + QString::number(imageID));
    // Pictures are kept as JPEG whatever name they were given.
    const QString safe = AttachedFiles::SafeFileName(t->value(0, QStringLiteral("Name")).toString());
    // The extension is always replaced: "scan.png" becomes "scan.jpg", and ".png", whose complete
    // base name is empty, becomes ".png.jpg".
    const QString name = QFileInfo(safe).completeBaseName().isEmpty() ? safe + QStringLiteral(".jpg")
                                                                      : QFileInfo(safe).completeBaseName()
                                                                            + QStringLiteral(".jpg");
    openWorkingCopy(name, t->value(0, QStringLiteral("Data")).toByteArray(), tnImg, imageID);
}

void TController::CheckStock(bool reportWhenFine, qint64 clinicID)
{
    if (!Globals::dmDB)
        notImplemented("CheckStock");
    const QVector<ReorderItem> items = ReadReorderItems(*Globals::dmDB, clinicID);
    const QString clinic = Globals::dmDB->ClinicName(clinicID);
    // If any item has reached its reorder level and the user agrees, a new purchase order editor
    // opens; otherwise the all-clear shows only when asked for.
    if (!items.isEmpty()) {
        if (AskYesNo(ReorderQuestion(items), clinic + QStringLiteral(" Stock Level Reminder")))
            ShowEditor(etPurchaseOrder);
    } else if (reportWhenFine) {
        ShowInfo(QStringLiteral("No stock items have reached their re-order reminder levels."),
                 clinic + QStringLiteral(" Stock Levels OK"));
    }
}

void TController::ShowHelpRef(int topic)
{
    const Paths &p = paths();
    QString path;
    // The downloaded help first, then the help installed with the program.
    for (const QString &dir : {p.helpDir, p.installedHelpDir}) {
        if (dir.isEmpty())
            continue;
        const QStringList found = QDir(dir).entryList({QString::number(topic) + QStringLiteral("_*.*")}, QDir::Files,
                                                      QDir::Name);
        if (!found.isEmpty()) {
            path = dir + QLatin1Char('/') + found.first();
            break;
        }
    }
    if (path.isEmpty())
        throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("ShowHelpRef"),
                             QStringLiteral("unknown topic number : ") + QString::number(topic));
    if (!m_tools.presentHelpFile)
        notImplemented("ShowHelpRef");
    m_tools.presentHelpFile(path);
}

void TController::OnHelpClick(QObject *sender)
{
    // Only QLabel senders are handled, and their "tag" property gives the topic; a label without
    // one gives topic 0.
    if (!qobject_cast<QLabel *>(sender))
        throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("OnHelpClick"),
                             QStringLiteral("not implemented for class : ")
                                 + QString::fromLatin1(sender ? sender->metaObject()->className() : "nil"));
    ShowHelpRef(sender->property("tag").toInt());
}

// ---------------------------------------------------------------- change notification

void TController::NotifyChange(const TBaseRec &record, ChangeKind kind) { m_changes.RecordChanged(record, kind); }

void TController::NotifyTableChange(int tableNumber, ChangeKind kind, qint64 id)
{
    m_changes.TableChanged(tableNumber, kind, id);
}

QList<QPointer<TBaseForm>> TController::openFormGuards() const
{
    // Guards are taken because a form's handler may close or free other forms while the list is
    // walked; freed ones are skipped.
    QList<QPointer<TBaseForm>> guards;
    for (TBaseForm *f : m_windows.OpenForms())
        guards << f;
    return guards;
}

void TController::DeliverChanges()
{
    // Receivers may save while they handle the batch; those changes start a new batch
    // (and a new delivery) instead of being cleared with this one.
    const TDataChangeList batch = m_changes.Take();
    if (batch.empty())
        return;
    // Views receive the batch before the open windows do.
    for (TBaseFrame *view : Views())
        view->DataChanged(batch);
    for (const QPointer<TBaseForm> &form : openFormGuards())
        if (form)
            form->DataChanged(batch);
}

void TController::BeforeClinicChange()
{
    for (TBaseFrame *view : Views())
        view->BeforeClinicChange();
    for (const QPointer<TBaseForm> &form : openFormGuards())
        if (form)
            form->BeforeClinicChange();
}

void TController::AfterClinicChange()
{
    for (TBaseFrame *view : Views())
        view->AfterClinicChange();
    for (const QPointer<TBaseForm> &form : openFormGuards())
        if (form)
            form->AfterClinicChange();
}

void TController::MainFormActivated()
{
    for (TBaseFrame *view : Views())
        view->MainFormActivated();
}

// ---------------------------------------------------------------- idle queue

void TController::QueueIdle(QObject *target, const QByteArray &key, std::function<void()> callback)
{
    if (m_idle.Queue(target, key, std::move(callback)))
        scheduleIdle();
}

void TController::scheduleIdle()
{
    // A zero timer fires once the events waiting now have been handled.
    if (!m_idleTimer.isActive())
        m_idleTimer.start(0);
}

bool TController::IdleAllowed()
{
    // Idle work waits while work is reported busy or a database transaction is open.
    if (Globals::Work && Globals::Work->Busy())
        return false;
    if (Globals::dmDB && Globals::dmDB->InTransaction())
        return false;
    return true;
}

void TController::idleTick()
{
    if (m_idle.IsEmpty())
        return;
    if (!IdleAllowed()) {
        // Nothing runs now; the queue is looked at again after kIdleRetryMs.
        m_idleTimer.start(kIdleRetryMs);
        return;
    }
    try {
        RunIdleQueue();
    } catch (...) {
        // A failure in idle work is presented like any other, and the timer is started again if
        // entries are still queued.
        HandleException(std::current_exception());
    }
    if (!m_idle.IsEmpty())
        scheduleIdle();
}

void TController::RunIdleQueue() { m_idle.Run(); }

// ---------------------------------------------------------------- presence

void TController::CheckPresence() { m_presence.Check(); }

// ---------------------------------------------------------------- errors

void TController::HandleException(std::exception_ptr error) noexcept
{
    // The flag is set for the duration and then restored to its earlier value, so a nested call
    // leaves the outer one's state intact.
    const bool nested = m_inHandler;
    m_inHandler = true;
    try {
        // Running work is stopped before the error is shown.
        if (Globals::Work)
            Globals::Work->StopAll();
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            present(e);
        } catch (...) {
            // Exceptions not derived from std::exception are shown as an unknown error.
            present(EAmbrovexError(QStringLiteral("Unknown exception")));
        }
    } catch (...) {
        // The handler itself must never fail; what went wrong here is lost.
    }
    m_inHandler = nested;
}

void TController::present(const std::exception &error)
{
    // PresentError gets the previous state and returns whether the connection is now lost.
    m_connectionLost = PresentError(error, m_connectionLost);
    if (m_connectionLost) {
        // While m_connectionLost is still true, MountFrame skips the backup reminder. Errors
        // during this forced log-off are only logged, not presented again. The flag is then reset
        // for the next session.
        try {
            CloseAllForms(true);
            MountFrame(vtLogon);
        } catch (const std::exception &e) {
            ErrorLog::write(e);
        }
        m_connectionLost = false;
    }
}
