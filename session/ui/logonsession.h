#pragma once
#include "records/staff.h"
#include "session/databaselist.h"
#include "session/logon.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TController;
class TdmDB;
class TMainForm;

// What the logon reaches in the database maintenance. Each member has a default that
// keeps the program sound until the real window exists.
struct TLogonMaintenance {
    // The database's version differs (as text) from the program's. The logon is given
    // up afterwards whatever happens here. Default: an equal version (as numbers) does
    // nothing; a database newer than the program offers the program's update check; an
    // older one is refused with the message that it needs updating.
    std::function<void(const QString &databaseVersion)> checkDatabaseVersion;
    // After the version check agreed. Default: nothing to offer.
    std::function<void()> offerOptimisation;
    // The weekly look for a newer program. Default: nothing (no updates are published).
    std::function<void()> updateCheck;
    // The integrity check of the local database in folder. Default: the engine's own
    // check, reported in a message.
    std::function<void(const QString &folder)> integrityCheck;
};

// The logon of this run of the program: owns the TLogon and connects it to the main
// window and the controller. The logon view logs on through it; the controller's
// log-off, the presence check and the change-password command end up here.
// One exists while the program runs (made after the main window).
class TLogonSession : public QObject {
    Q_OBJECT
public:
    TLogonSession(TdmDB &db, TMainForm &mainForm, TController &controller, QObject *parent = nullptr);
    ~TLogonSession() override;

    static TLogonSession *instance();

    TLogon &logon() { return *m_logon; }
    TdmDB &db() { return m_db; }
    TLogonMaintenance &maintenance() { return m_maintenance; }
    // The logged-on staff member; ID 0 and KnownAs "<Unknown>" while nobody is.
    TStaff &currentStaff() { return *m_staff; }

    // How a row of the database list is connected (tests replace it; the default
    // opens the folder or the server the row names).
    using Connector = std::function<void(TdmDB &db, const DatabaseEntry &entry)>;
    void setConnector(Connector connector) { m_connect = std::move(connector); }

    // Connects to the row's database and logs the user on. A LogonResult; a refused
    // logon leaves the database disconnected. Raises what the connection or the logon
    // raise (silent aborts included), logged off and disconnected.
    int LogOn(const DatabaseEntry &entry, const QString &userName, const QString &password);
    // The logon view's last step: the window names the user and the home page shows.
    void ShowLoggedOn();

    // The presence check's interval; three minutes unless AMBROVEX_PRESENCE_INTERVAL_MS
    // says otherwise.
    void setPresenceInterval(int ms);
    static int defaultPresenceInterval();

    // The logged-on database holds the sample data (set by the logon view).
    bool sampleDatabase() const { return m_sample; }
    void setSampleDatabase(bool sample) { m_sample = sample; }

    // The change-password dialog, modal.
    void ChangePassword();

private:
    void userLoaded(qint64 staffID);
    void forgetUser();
    void forcedLogOff();
    void checkDatabaseVersion(const QString &databaseVersion);

    TdmDB &m_db;
    TMainForm &m_main;
    TController &m_controller;
    std::unique_ptr<TLogon> m_logon;
    std::unique_ptr<TStaff> m_staff;
    TLogonMaintenance m_maintenance;
    Connector m_connect;
    bool m_sample = false;
};
