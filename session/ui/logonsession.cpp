/*
 * Ties one TLogon to the main window and the controller for the program's run. The constructor
 * builds the TLogon and the TStaff, and gives the logon hooks that update the globals, load or
 * forget the staff member and pass version checks through m_maintenance. It also installs the
 * controller's log-off handler, the presence check and the main window's change-password command,
 * and the destructor removes each of these before logging off. LogOn connects through m_connect
 * and then logs on, disconnecting on a refusal and logging off on any exception. A file-scope
 * pointer lets instance() reach the live session.
 */
#include "session/ui/logonsession.h"

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "data/dmdb.h"
#include "maintenance/versioncheck.h"
#include "records/personops.h"
#include "records/tablechange.h"
#include "session/access.h"
#include "session/settings.h"
#include "session/ui/changepasswordform.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"

#include <QAction>
#include <QPointer>

namespace {

// Set as the constructor's last step and cleared by the destructor only while it still points at
// that session, so destroying an older session cannot unset a newer one.
TLogonSession *g_session = nullptr;

// Three minutes in milliseconds.
constexpr int kPresenceIntervalMs = 180000;

} // namespace

TLogonSession *TLogonSession::instance() { return g_session; }

int TLogonSession::defaultPresenceInterval()
{
    // An unset or non-numeric variable leaves ok false, and zero or a negative value also falls
    // back, e.g. "0" gives 180000 while "5000" gives 5000.
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("AMBROVEX_PRESENCE_INTERVAL_MS", &ok);
    return ok && ms > 0 ? ms : kPresenceIntervalMs;
}

TLogonSession::TLogonSession(TdmDB &db, TMainForm &mainForm, TController &controller, QObject *parent)
    : QObject(parent), m_db(db), m_main(mainForm), m_controller(controller)
{
    // Checked before anything is built, because both globals are dereferenced when the TLogon is
    // made below.
    if (!Globals::Access || !Globals::Settings)
        throw EAmbrovexError(QStringLiteral("TLogonSession"), QStringLiteral("Create"),
                             QStringLiteral("the rights and settings do not exist yet"));
    setObjectName(QStringLiteral("LogonSession"));
    m_logon = std::make_unique<TLogon>(db, *Globals::Access, *Globals::Settings);
    m_staff = std::make_unique<TStaff>(&db);
    // Starts from the same state a log-off returns to: staff ID 0, "<Unknown>", name format 0 and
    // no sample database.
    forgetUser();
    // The default connector; setConnector replaces it for tests.
    m_connect = [](TdmDB &target, const DatabaseEntry &entry) { ConnectDatabase(target, entry); };

    m_maintenance.checkDatabaseVersion = [this](const QString &version) { checkDatabaseVersion(version); };
    m_maintenance.integrityCheck = [](const QString &folder) {
        const QString problems = CheckLocalDatabase(folder);
        if (problems.isEmpty())
            ShowInfo(QStringLiteral("No problems were found in the database :-\r") + folder,
                     QStringLiteral("DB Integrity Check"));
        else
            ShowWarning(QStringLiteral("The database check found these problems :-\r\r") + problems,
                        QStringLiteral("DB Integrity Check"));
    };

    LogonHooks hooks;
    // The hooks read m_maintenance each time they run rather than copying its members now, so a
    // handler installed later by the maintenance window is the one called.
    hooks.updateDatabase = [this](const QString &version) {
        if (m_maintenance.checkDatabaseVersion)
            m_maintenance.checkDatabaseVersion(version);
    };
    hooks.offerOptimisation = [this] {
        if (m_maintenance.offerOptimisation)
            m_maintenance.offerOptimisation();
    };
    // Mirrors the logon state into the globals the rest of the program reads, such as the staff ID
    // the settings dialog uses.
    hooks.userChanged = [](bool loggedOn, qint64 staffID) {
        Globals::LoggedOn = loggedOn;
        Globals::StaffID = staffID;
    };
    hooks.userLoaded = [this](qint64 staffID) { userLoaded(staffID); };
    hooks.confirmOverride = [](const QString &question) { return AskYesNo(question); };
    // The file monitor watches from the logon on; there is no message monitor yet.
    hooks.startMonitors = [this](int) { m_controller.fileMonitor(); };
    hooks.loggingOff = [this] { m_main.loggingOff(); };
    // After a log-off the session forgets the staff member and clears the sample flag.
    hooks.loggedOff = [this] { forgetUser(); };
    m_logon->setHooks(std::move(hooks));

    // Both controller entry points act on this TLogon; the presence check is handed forcedLogOff
    // as the action for a user who must be logged off.
    m_controller.setLogOffHandler([this] { m_logon->Logoff(); });
    m_controller.setPresenceCheck(m_logon->PresenceCheck([this] { forcedLogOff(); }));
    // Set once the presence check is installed, and applied to the timer at once even if it is
    // already running.
    setPresenceInterval(defaultPresenceInterval());

    m_main.commands().changePassword = [this] { ChangePassword(); };
    m_main.refreshCommands();

    // Published only after everything above has succeeded, so instance() never returns a session
    // whose constructor threw.
    g_session = this;
}

TLogonSession::~TLogonSession()
{
    if (g_session == this)
        g_session = nullptr;
    // Every callback that captures this is removed before the final log-off, so neither the
    // controller nor the main window keeps a callback into a destroyed session.
    m_controller.setLogOffHandler({});
    m_controller.setPresenceCheck({});
    m_main.commands().changePassword = {};
    m_logon->Logoff();
}

void TLogonSession::setPresenceInterval(int ms)
{
    QTimer &timer = m_controller.presenceTimer();
    timer.setInterval(ms);
    // A running timer would otherwise keep its old period until it next fires.
    if (timer.isActive())
        timer.start();
}

int TLogonSession::LogOn(const DatabaseEntry &entry, const QString &userName, const QString &password)
{
    try {
        m_connect(m_db, entry);
        const int result = m_logon->Logon(userName, password);
        // A refusal returns its LogonResult with the database disconnected. An exception from
        // connecting or logging on logs off and is rethrown unchanged.
        if (result != lrLoggedOn)
            m_db.Disconnect();
        return result;
    } catch (...) {
        m_logon->Logoff();
        throw;
    }
}

void TLogonSession::ShowLoggedOn()
{
    m_main.loggedOn(m_logon->StaffID(), m_logon->KnownAs());
}

void TLogonSession::userLoaded(qint64 staffID)
{
    // Runs from the logon's userLoaded hook. It loads the staff record, applies that user's stored
    // name format when settings exist, and then tells the main window.
    m_staff->Load(staffID);
    if (Globals::Settings)
        SetCurrentNameFormat(Globals::Settings->GetNameFormat(staffID));
    m_main.userLoaded(staffID);
}

void TLogonSession::forgetUser()
{
    m_staff->Clear();
    m_staff->SetID(0);
    m_staff->SetPer_ID(0);
    m_staff->SetKnownAs(QStringLiteral("<Unknown>"));
    SetCurrentNameFormat(0);
    m_sample = false;
}

void TLogonSession::forcedLogOff()
{
    QString text;
    QString caption;
    // The stored text holds both the message and its caption. It is shown before the controller
    // logs off, so the user sees why the session ended.
    splitMessage(LogonTexts::forcedLogoff(), text, caption);
    ShowInfo(text, caption);
    m_controller.ForcedLogOff();
}

void TLogonSession::checkDatabaseVersion(const QString &databaseVersion)
{
    const QString program = AppInfo::versionText();
    // A negative order means the database is newer than the program, e.g. program 2.1 with
    // database 2.3. The user may then trigger the main window's check-for-update action, if that
    // action exists. A positive order means an older database and gets only a warning.
    const int order = CompareVersionTexts(program, databaseVersion);
    if (order == 0)
        return;
    if (order < 0) {
        if (AskYesNo(QStringLiteral("You are running Ambrovex version ") + program
                         + QStringLiteral(" on this computer, but the selected database is version ") + databaseVersion
                         + QStringLiteral(".\rAmbrovex needs to be updated on this computer. Do you want to check the "
                                          "internet for updates now?"),
                     QStringLiteral("Incompatible Database Version")))
            if (QAction *check = m_main.action(QStringLiteral("acFileCheckForUpdate")))
                check->trigger();
        return;
    }
    // No update steps exist for an older database yet: it is refused rather than used.
    ShowMessageText(LogonTexts::versionDiffers(databaseVersion), TMsgDlgType::Warning);
}

void TLogonSession::ChangePassword()
{
    // Does nothing when nobody is logged on.
    if (!m_logon->LoggedOn())
        return;
    // The QPointer turns null if the form is destroyed while exec runs, so only a form that
    // survives is scheduled for deletion.
    QPointer<TChangePasswordForm> form = new TChangePasswordForm(*m_staff, &m_main);
    m_controller.RegisterForm(form);
    form->exec();
    if (form)
        form->deleteLater();
}
