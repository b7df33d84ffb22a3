#include "shell/ui/controller.h"

#include "shell/ui/filemonitor.h"
#include "shell/ui/lookuphooks.h"

#include "session/access.h"
#include "data/dmdb.h"
#include "data/sqlhelpers.h"
#include "data/storedfile.h"
#include "platform/paths.h"
#include "records/tablechange.h"
#include "data/tablenumbers.h"
#include "documents/attachedfiles.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/baseform.h"
#include "shell/ui/baseframe.h"
#include "shell/ui/boundcontrol.h"
#include "base/dateformats.h"
#include "shell/ui/dmglobals.h"
#include "base/errorlog.h"
#include "shell/errormessages.h"
#include "base/exceptions.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"
#include "session/rightchecks.h"
#include "billing/stockcheck.h"
#include "session/viewtypes.h"
#include "shell/ui/winerrorform.h"
#include "base/work.h"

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

constexpr int kPresenceIntervalMs = 180000;
// While idle work may not run, look again this often.
constexpr int kIdleRetryMs = 50;
constexpr int kSoundLogoff = 3;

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
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &TController::idleTick);
    m_presence.setInterval(kPresenceIntervalMs);
    connect(&m_presence, &QTimer::timeout, this, &TController::presenceTimeout);
    m_presence.start();

    setRecordChangeSink([this](const TBaseRec &record, ChangeKind kind) { NotifyChange(record, kind); });
    // Deletions and bulk updates run as statements; they are announced by table number.
    setTableChangeSink([this](int tableNumber, ChangeKind kind, qint64 id) { NotifyTableChange(tableNumber, kind, id); });
    // Drop-downs can be bound to cached lists from here on.
    InstallLookupHooks();

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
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
    m_tools.watchFile = [this](const QString &path, int tableNumber, qint64 id) {
        fileMonitor()->Watch(path, tableNumber, id);
    };
    // A modal window runs its own event loop on a connection that is gone; returning
    // into it is not safe, so the program ends here after saving its logs.
    m_terminate = [] {
        try {
            if (Globals::dmDB) {
                Globals::dmDB->FlushSQLLog();
                Globals::dmDB->Disconnect();
            }
        } catch (...) {
        }
        std::_Exit(0);
    };
}

TController::~TController()
{
    setRecordChangeSink({});
    setTableChangeSink({});
    for (const QPointer<TBaseFrame> &view : std::as_const(m_views))
        delete view.data();
    for (const QString &file : std::as_const(m_tempFiles))
        QFile::remove(file);
}

void TController::setMainWindow(IMainWindow *mainWindow) { m_main = mainWindow; }

TFileMonitor *TController::fileMonitor()
{
    if (!m_fileMonitor) {
        m_fileMonitor = std::make_unique<TFileMonitor>(Globals::dmDB);
        m_fileMonitor->setQueueCheck([this] { QueueIdle(m_fileMonitor.get(), &TFileMonitor::CheckNow); });
    }
    // Started with the first file rather than at logon: with nothing watched it has nothing to do.
    if (!m_fileMonitor->timer().isActive())
        m_fileMonitor->Start();
    return m_fileMonitor.get();
}

QWidget *TController::mainWindowWidget() const { return m_main ? m_main->mainWidget() : nullptr; }

void TController::RegisterViewType(int viewType, ViewFactory factory) { m_viewFactories[viewType] = std::move(factory); }

void TController::RegisterEditorType(int editorType, EditorFactory factory)
{
    m_editorFactories[editorType] = std::move(factory);
}

void TController::notImplemented(const char *operation) const
{
    throw EAmbrovexError(QStringLiteral("TController"), QString::fromLatin1(operation),
                         QStringLiteral("not implemented"));
}

// ---------------------------------------------------------------- views

TBaseFrame *TController::CurrentView() const { return m_current.data(); }

QList<TBaseFrame *> TController::Views() const
{
    QList<TBaseFrame *> list;
    for (const QPointer<TBaseFrame> &v : m_views)
        if (v)
            list << v.data();
    return list;
}

TBaseFrame *TController::FindView(int viewType) const
{
    for (const QPointer<TBaseFrame> &v : m_views)
        if (v && v->viewType() == viewType)
            return v.data();
    return nullptr;
}

bool TController::MountFrame(int viewType, const QString &parameter, bool addToHistory)
{
    if (m_current && m_current->viewType() == viewType) {
        m_current->SetParam(parameter);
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
    if (viewType == vtLogon && m_current && param.isEmpty() && !m_connectionLost && backupReminder())
        param = QStringLiteral("BACKUP");

    RightChecks::View(Globals::Access, viewType);

    TWorkScope work(Globals::Work, QString());
    TBaseFrame *view = FindView(viewType);
    if (!view) {
        const ViewFactory factory = m_viewFactories.value(viewType);
        if (!factory)
            throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("MountFrame"),
                                 QStringLiteral("FrameType not implemented"));
        view = factory();
        view->setViewType(viewType);
        try {
            view->Initialize();
        } catch (...) {
            delete view;
            throw;
        }
        m_views.append(view);
    }

    if (m_current && addToHistory)
        m_history.Leave(m_current->viewType());
    updateBackForward();

    if (m_current && m_current->viewType() == vtLogon)
        EnableMainActions(true);

    unmountCurrent();

    if (viewType == vtLogon) {
        if (Views().size() > 1)
            PlaySound(kSoundLogoff);
        freeViewsButLogon();
        EnableMainActions(false);
        if (m_fileMonitor)
            m_fileMonitor->Stop();
        if (m_logOff)
            m_logOff();
    }

    if (m_main) {
        if (QStackedWidget *panel = m_main->viewPanel()) {
            panel->addWidget(view);
            panel->setCurrentWidget(view);
        }
        m_main->clearCommonTasks();
    }
    view->show();
    m_current = view;
    view->Activate();
    view->PostFirstMessage();
    view->SetParam(param);
    return true;
}

void TController::unmountCurrent()
{
    TBaseFrame *view = m_current.data();
    if (!view)
        return;
    view->hide();
    if (m_main) {
        if (QStackedWidget *panel = m_main->viewPanel())
            panel->removeWidget(view);
    }
    view->Deactivate();
    m_current = nullptr;
}

void TController::freeViewsButLogon()
{
    QList<QPointer<TBaseFrame>> kept;
    for (const QPointer<TBaseFrame> &v : std::as_const(m_views)) {
        if (!v)
            continue;
        if (v->viewType() == vtLogon) {
            kept << v;
        } else {
            v->hide();
            // The view may be the one whose command led here; it goes once that is over.
            v->deleteLater();
        }
    }
    m_views = kept;
}

void TController::updateBackForward()
{
    if (m_main)
        m_main->setBackForwardEnabled(m_history.CanGoBack(), m_history.CanGoForward());
}

void TController::EnableMainActions(bool enabled)
{
    if (!m_main)
        return;
    m_main->enableMainActions(enabled);
    m_main->setBackForwardEnabled(enabled && m_history.CanGoBack(), enabled && m_history.CanGoForward());
}

void TController::GoBack()
{
    if (!m_history.CanGoBack())
        return;
    // A view that cannot be shown (rights, a failure) leaves the history as it was.
    const TViewHistory before = m_history;
    const int type = m_history.Back(m_current ? m_current->viewType() : vtUnknown);
    try {
        if (!MountFrame(type, QString(), false))
            m_history = before;
    } catch (...) {
        m_history = before;
        updateBackForward();
        throw;
    }
    updateBackForward();
}

void TController::GoForward()
{
    if (!m_history.CanGoForward())
        return;
    const TViewHistory before = m_history;
    const int type = m_history.Forward(m_current ? m_current->viewType() : vtUnknown);
    try {
        if (!MountFrame(type, QString(), false))
            m_history = before;
    } catch (...) {
        m_history = before;
        updateBackForward();
        throw;
    }
    updateBackForward();
}

bool TController::LogOff() { return MountFrame(vtLogon); }

void TController::ForcedLogOff()
{
    CloseAllForms(true);
    MountFrame(vtLogon);
}

bool TController::backupReminder()
{
    if (!Globals::LoggedOn || !m_backupState)
        return false;
    const BackupState state = m_backupState();
    const BackupReminder r =
        MakeBackupReminder(state.reminderDays, state.lastBackup, QDate::currentDate(), Globals::ConnectedViaServer);
    if (!r.due)
        return false;
    if (r.ask)
        return AskYesNo(r.text, r.caption);
    ShowWarning(r.text, r.caption);
    return false;
}

// ---------------------------------------------------------------- windows

void TController::RegisterForm(TBaseForm *form)
{
    if (!form || m_forms.contains(form))
        return;
    form->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TBaseForm> guard(form);
    form->setCloseQuery([this, guard] { return m_closingAll || !guard || guard->CanCloseForm(); });
    connect(form, &QObject::destroyed, this, &TController::forgetForm);
    m_forms.append(form);
}

void TController::forgetForm(QObject *)
{
    // Guards are cleared before "destroyed" is sent, so the gone window is the null one.
    m_forms.removeIf([](const QPointer<TBaseForm> &f) { return f.isNull(); });
}

QList<TBaseForm *> TController::OpenForms() const
{
    QList<TBaseForm *> list;
    for (const QPointer<TBaseForm> &f : m_forms)
        if (f)
            list << f.data();
    return list;
}

QList<TBaseForm *> TController::FormsOfClass(const QString &className) const
{
    QList<TBaseForm *> list;
    for (TBaseForm *f : OpenForms())
        if (QString::fromLatin1(f->metaObject()->className()).compare(className, Qt::CaseInsensitive) == 0)
            list << f;
    return list;
}

TBaseForm *TController::FindForm(const QString &className) const
{
    const QList<TBaseForm *> list = FormsOfClass(className);
    return list.isEmpty() ? nullptr : list.first();
}

int TController::CountForms(const QString &className) const { return int(FormsOfClass(className).size()); }

bool TController::CloseForm(TBaseForm *form)
{
    if (!form || !m_forms.contains(form))
        throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("CloseForm"),
                             QStringLiteral("Form not found"));
    form->raise();
    form->activateWindow();
    const bool closed = form->close();
    if (closed)
        m_forms.removeAll(form);
    return closed;
}

bool TController::CloseAllForms(bool force)
{
    m_closingAll = force;
    if (force && QApplication::activeModalWidget()) {
        ShowWarning(QStringLiteral("Ambrovex was unable to logoff gracefully as there are\rone or more modal windows "
                                   "open waiting for your input.\r\rThe program will now close down."),
                    QStringLiteral("Unable to Logoff"));
        m_closingAll = false;
        m_terminate();
        return false;
    }
    bool closed = true;
    try {
        while (closed && !m_forms.isEmpty()) {
            const QPointer<TBaseForm> first = m_forms.first();
            if (first)
                closed = CloseForm(first);
            else
                m_forms.removeFirst();
        }
    } catch (...) {
        m_closingAll = false;
        throw;
    }
    m_closingAll = false;
    return m_forms.isEmpty();
}

bool TController::CloseForms(const QString &className, bool force)
{
    const bool previous = m_closingAll;
    m_closingAll = force;
    bool all = true;
    for (TBaseForm *f : FormsOfClass(className))
        all = CloseForm(f) && all;
    m_closingAll = previous;
    return all;
}

void TController::BringToFrontLater(QWidget *window)
{
    m_windowToFront = window;
    QueueIdle(this, &TController::bringWindowToFront);
}

void TController::bringWindowToFront()
{
    QWidget *w = m_windowToFront.data();
    m_windowToFront = nullptr;
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

// ---------------------------------------------------------------- editors

TBaseForm *TController::findEditor(int editorType, qint64 id) const
{
    for (TBaseForm *f : OpenForms()) {
        const auto *editor = dynamic_cast<const IRecordEditor *>(f);
        if (editor && editor->EditorType() == editorType && editor->RecordID() == id)
            return f;
    }
    return nullptr;
}

void TController::addToRecent(const QString &caption, int editorType, qint64 id)
{
    if (m_main)
        m_main->addToHistory(caption, editorType, id);
}

qint64 TController::ShowEditor(int editorType, const TBaseRec *record, const QString &parameter, bool modal, qint64 id)
{
    if (record)
        id = record->GetID();
    if (id >= 0) {
        if (TBaseForm *open = findEditor(editorType, id)) {
            if (open->isMinimized())
                open->showNormal();
            open->raise();
            open->activateWindow();
            return -1;
        }
    }
    RightChecks::Editor(Globals::Access, editorType, id == -1 && !record);

    QPointer<TBaseForm> form;
    IRecordEditor *editor = nullptr;
    {
        TWorkScope work(Globals::Work, QStringLiteral("Creating Editor"));
        const EditorFactory factory = m_editorFactories.value(editorType);
        if (!factory)
            throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("ShowEditor"),
                                 QStringLiteral("EditorType not implemented"));
        try {
            form = factory(modal ? activeTopLevel() : nullptr);
            editor = dynamic_cast<IRecordEditor *>(form.data());
            if (!editor)
                throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("ShowEditor"),
                                     QStringLiteral("the window is not a record editor"));
            if (record) {
                editor->TakeRecord(*record);
                addToRecent(editor->EditorCaption(), editorType, editor->RecordID());
            } else if (id == -1) {
                editor->NewRecord();
            } else {
                editor->Open(id);
                addToRecent(editor->EditorCaption(), editorType, editor->RecordID());
            }
            RegisterForm(form);
            if (!parameter.isEmpty()) {
                QMetaObject::invokeMethod(
                    form, [editor, parameter] { editor->EditorParam(parameter); }, Qt::QueuedConnection);
            }
        } catch (...) {
            if (form) {
                m_forms.removeAll(form);
                delete form.data();
            }
            throw;
        }
    }

    if (!modal) {
        form->show();
        return -1;
    }
    qint64 result = -1;
    connect(form, &QDialog::finished, form, [&result, editor](int code) {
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
    if (!t || t->rowCount() == 0)
        throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("OpenAttachedFile"),
                             QStringLiteral("Record Not Found : ") + QString::number(fileID));
    const QString name = t->value(0, QStringLiteral("Name")).toString();
    const QByteArray bytes = StoredFile::Unpack(t->value(0, QStringLiteral("Data")).toByteArray());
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
    if (!qobject_cast<QLabel *>(sender))
        throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("OnHelpClick"),
                             QStringLiteral("not implemented for class : ")
                                 + QString::fromLatin1(sender ? sender->metaObject()->className() : "nil"));
    ShowHelpRef(sender->property("tag").toInt());
}

// ---------------------------------------------------------------- change notification

void TController::NotifyChange(const TBaseRec &record, ChangeKind kind)
{
    if (m_suppress)
        return;
    // Custom-form tables vary by form; their views listen for the kind, not the name.
    if (record.tableNumber() == tnForm) {
        if (Globals::dmDB)
            Globals::dmDB->TableChanged(QLatin1Char(' ') + record.tableName() + QLatin1Char(' '));
        NotifyTableChange(tnForm, kind, record.GetID());
        return;
    }
    if (Globals::dmDB)
        Globals::dmDB->TableChanged(QLatin1Char(' ') + record.tableName() + QLatin1Char(' '));
    std::unique_ptr<TBaseRec> copy;
    if (kind != ChangeKind::Deleted)
        copy = record.clone();
    m_pending.push_back(std::make_unique<TDataChange>(QApplication::activeWindow(), record.tableNumber(), kind,
                                                      record.GetID(), std::move(copy)));
    QueueIdle(this, &TController::DeliverChanges);
}

void TController::NotifyTableChange(int tableNumber, ChangeKind kind, qint64 id)
{
    if (m_suppress)
        return;
    const QString name = tableName(tableNumber);
    if (Globals::dmDB && !name.isEmpty() && tableNumber != tnForm)
        Globals::dmDB->TableChanged(QLatin1Char(' ') + name + QLatin1Char(' '));
    m_pending.push_back(std::make_unique<TDataChange>(QApplication::activeWindow(), tableNumber, kind, id));
    QueueIdle(this, &TController::DeliverChanges);
}

void TController::DeliverChanges()
{
    if (m_pending.empty())
        return;
    // Receivers may save while they handle the batch; those changes start a new batch
    // (and a new delivery) instead of being cleared with this one.
    TDataChangeList batch;
    batch.swap(m_pending);
    for (const QPointer<TBaseFrame> &view : QList<QPointer<TBaseFrame>>(m_views))
        if (view)
            view->DataChanged(batch);
    for (const QPointer<TBaseForm> &form : QList<QPointer<TBaseForm>>(m_forms))
        if (form)
            form->DataChanged(batch);
}

void TController::BeforeClinicChange()
{
    for (TBaseFrame *view : Views())
        view->BeforeClinicChange();
    for (const QPointer<TBaseForm> &form : QList<QPointer<TBaseForm>>(m_forms))
        if (form)
            form->BeforeClinicChange();
}

void TController::AfterClinicChange()
{
    for (TBaseFrame *view : Views())
        view->AfterClinicChange();
    for (const QPointer<TBaseForm> &form : QList<QPointer<TBaseForm>>(m_forms))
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
        m_idleTimer.start(kIdleRetryMs);
        return;
    }
    try {
        RunIdleQueue();
    } catch (...) {
        HandleException(std::current_exception());
    }
    if (!m_idle.IsEmpty())
        scheduleIdle();
}

void TController::RunIdleQueue() { m_idle.Run(); }

// ---------------------------------------------------------------- presence

void TController::presenceTimeout()
{
    if (!m_current || !Globals::LoggedOn)
        return;
    m_presence.stop();
    QueueIdle(this, &TController::CheckPresence);
}

void TController::CheckPresence()
{
    try {
        if (m_presenceCheck)
            m_presenceCheck();
    } catch (...) {
        m_presence.start();
        throw;
    }
    m_presence.start();
}

// ---------------------------------------------------------------- errors

void TController::HandleException(std::exception_ptr error) noexcept
{
    const bool nested = m_inHandler;
    m_inHandler = true;
    try {
        if (Globals::Work)
            Globals::Work->StopAll();
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            present(e);
        } catch (...) {
            present(EAmbrovexError(QStringLiteral("Unknown exception")));
        }
    } catch (...) {
        // The handler itself must never fail; what went wrong here is lost.
    }
    m_inHandler = nested;
}

void TController::present(const std::exception &error)
{
    ErrorContext context;
    context.loggedOn = Globals::LoggedOn;
    context.connectionLost = m_connectionLost;
    if (TdmDB *db = Globals::dmDB) {
        context.localConnection = db->engine() ? db->engineKind() == SqlEngineKind::Sqlite : true;
        context.databaseFolder = db->localFolder();
        if (!context.databaseFolder.isEmpty())
            context.databaseFile = TdmDB::databaseFile(context.databaseFolder);
        context.fieldCaption = [db](const QString &column) { return db->FieldCaption(column); };
    }
    context.shortDateFormat = DateFormats::shortDateFormat();

    const ErrorPresentation p = DescribeError(error, context);
    if (p.log)
        ErrorLog::write(error);

    using Reaction = ErrorPresentation::Reaction;
    switch (p.reaction) {
    case Reaction::Nothing:
        break;
    case Reaction::WarningBox:
        ShowWarning(p.text, p.caption);
        break;
    case Reaction::ErrorBox:
        ShowError(p.text, p.caption);
        break;
    case Reaction::IgnoreOrLogOff:
        if (AskCustom(p.text, p.caption, 60, -1, QString(), -1, QStringLiteral("Log Off"), -1,
                      QStringLiteral("Ignore"))
            == mrCustom2)
            m_connectionLost = true;
        break;
    case Reaction::FieldBalloon:
        if (QWidget *control = FindBoundControl(activeTopLevel(), p.field))
            BalloonHint(control, p.text, p.caption);
        else
            ShowWarning(p.text, p.caption);
        break;
    case Reaction::DatabaseWindow:
        TWinErrorForm::ShowDatabaseError(error);
        break;
    case Reaction::ProblemWindow:
        TWinErrorForm::ShowProblem(error);
        break;
    }

    if (p.connectionLost)
        m_connectionLost = true;
    if (m_connectionLost) {
        try {
            CloseAllForms(true);
            MountFrame(vtLogon);
        } catch (const std::exception &e) {
            ErrorLog::write(e);
        }
        m_connectionLost = false;
    }
}
