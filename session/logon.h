#pragma once
#include <QString>
#include <QtGlobal>

#include <functional>

class TAccess;
class TdmDB;
class TPrefs;
class TSettings;

// Results of TLogon::Logon.
enum LogonResult : int { lrLoggedOn = 0, lrUnknownUser = -1, lrWrongPassword = -2, lrNoAccess = -3 };

// What the parts around the logon plug in; every member may stay empty.
struct LogonHooks {
    // The database's version differs from the program's: run the database update (it
    // asks, updates and asks to log on again). The logon then ends silently. Without
    // it such a logon is refused with a message.
    std::function<void(const QString &databaseVersion)> updateDatabase;
    // After the version check: the offer to optimise the database.
    std::function<void()> offerOptimisation;
    // Once the user is known: the main window's clinic box (last clinic) and the
    // staff availability.
    std::function<void(qint64 staffID)> userLoaded;
    // The user is logged on at another computer: ask the question (Yes/No); true
    // logs the other computer off. Without it the logon is given up.
    std::function<bool(const QString &question)> confirmOverride;
    // The user changed: logged on (with their staff ID) or logged off (-1). The program
    // keeps its own record of who is logged on from here.
    std::function<void(bool loggedOn, qint64 staffID)> userChanged;
    // Logged on: start the message monitor (interval in seconds) and the file monitor.
    std::function<void(int messageIntervalSeconds)> startMonitors;
    // Log-off, while still connected: invoice totals, monitors, history, last clinic,
    // forms. Errors are ignored.
    std::function<void()> loggingOff;
    // Log-off, after disconnecting: stop the file monitor, forget the staff record.
    std::function<void()> loggedOff;
};

// Logging a user on to the connected database and off again, and the check that
// nobody has taken the user's place. The Logon table holds one row per user and
// computer; it is the only coordination between computers.
class TLogon {
public:
    // Defaults: the connection's prefs (may be none) and computer ID, and this computer's
    // network name. The connection's user follows the logon.
    TLogon(TdmDB &db, TAccess &access, TSettings &settings);

    void setHooks(LogonHooks hooks) { m_hooks = std::move(hooks); }
    void setPrefs(TPrefs *prefs) { m_prefs = prefs; }
    // Another identity, for a second "computer" in tests.
    void setComputer(const QString &id, const QString &name);

    // db must be connected. Returns a LogonResult. Raises on failures; an aborted logon
    // (version update, override refused) raises ESilentAbort. After an exception the
    // user is logged off and db disconnected.
    int Logon(const QString &userName, const QString &password);
    // Never fails; the user always ends logged off and db disconnected.
    void Logoff() noexcept;

    bool LoggedOn() const { return m_loggedOn; }
    qint64 StaffID() const { return m_staffID; }
    QString KnownAs() const { return m_knownAs; }
    QString UserName() const { return m_userName; } // as typed

    // Whether this computer's Logon row is still there (another computer's logon may
    // have overridden it). True while nobody is logged on.
    bool StillLoggedOnHere();
    // The presence check for the controller's timer: forced() runs when the row is gone.
    std::function<void()> PresenceCheck(std::function<void()> forced);

    // The connected database still holds the sample data.
    bool SampleDataPresent();

private:
    void logonSteps(const QString &userName, qint64 staffID);
    void userChanged();
    QString pcCondition(bool thisComputer) const;

    TdmDB &m_db;
    TAccess &m_access;
    TSettings &m_settings;
    TPrefs *m_prefs;
    LogonHooks m_hooks;
    QString m_computerID;
    QString m_computerName;

    bool m_loggedOn = false;
    qint64 m_staffID = -1;
    QString m_knownAs;
    QString m_userName;
};

namespace LogonTexts {
QString overrideQuestion(const QString &userName, const QString &otherComputer);
QString forcedLogoff();        // "text|caption"
QString insufficientRights();  // "text|caption"
QString versionDiffers(const QString &databaseVersion); // "text|caption"
QString passwordSuggestion(const QString &userName);    // "text|caption"
QString sampleLogonHint();     // "text|title"
} // namespace LogonTexts
