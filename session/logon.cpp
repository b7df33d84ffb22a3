/*
 * Logs a user on to a connected database and off again. Logon checks that the database is usable,
 * finds the staff row by name, verifies the password and the rights, then logonSteps loads the
 * settings, checks the database version, records the user and writes this computer's row in the
 * Logon table. Logoff undoes these steps in groups, swallows every error and always ends
 * disconnected. StillLoggedOnHere and PresenceCheck let a timer find out when another computer has
 * deleted this computer's row.
 */
#include "session/logon.h"

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/baserec.h"
#include "data/dbcache.h"
#include "data/dmdb.h"
#include "data/schema.h"
#include "data/schemacheck.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "records/recfields.h"
#include "records/staff.h"
#include "session/access.h"
#include "session/settings.h"

#include <QSysInfo>

namespace {

// A row of the Logon table, written through the record base for its ID and audit columns.
class TLogonRec : public TBaseRec {
public:
    // The record base gets the table name, its table number and the field definitions of the
    // "Logon" schema, and writes the row on Save.
    explicit TLogonRec(TdmDB *db)
        : TBaseRec(QStringLiteral("TLogon"), tnLogon, schemaFieldDefs(QStringLiteral("Logon")), db)
    {
    }
};

} // namespace

// The computer ID comes from the connection and the name from the host name; setComputer can
// replace both before a logon.
TLogon::TLogon(TdmDB &db, TAccess &access, TSettings &settings)
    : m_db(db), m_access(access), m_settings(settings), m_prefs(db.prefs()), m_computerID(db.computerID()),
      m_computerName(QSysInfo::machineHostName())
{
}

void TLogon::setComputer(const QString &id, const QString &name)
{
    m_computerID = id;
    m_computerName = name;
}

// Builds the WHERE clause for this user's Logon rows: true selects the row with this computer's
// ID, false the rows of every other computer. With staff 7 and false it gives "(Staff_ID=7) AND
// (PCID<>" followed by SQLStr of the ID and ")".
QString TLogon::pcCondition(bool thisComputer) const
{
    return QStringLiteral("(Staff_ID=") + SQLInt(m_staffID) + QStringLiteral(") AND (PCID")
           + (thisComputer ? QStringLiteral("=") : QStringLiteral("<>")) + SQLStr(m_computerID) + QLatin1Char(')');
}

void TLogon::userChanged()
{
    // -1 stands for nobody, so the connection and the hook always get the same value; every change
    // of m_loggedOn is followed by this call.
    const qint64 staff = m_loggedOn ? m_staffID : -1;
    m_db.setStaffID(staff);
    if (m_hooks.userChanged)
        m_hooks.userChanged(m_loggedOn, staff);
}

int TLogon::Logon(const QString &userName, const QString &password)
{
    TWorkScope work(m_db.work(), QStringLiteral("Logging on"));
    // A database left half made, or one without the tables the program reads, is
    // refused here with its reason rather than failing somewhere inside the logon.
    try {
        // A failed check runs Logoff before rethrowing, so the connection ends disconnected as the
        // header promises.
        RequireUsableDatabase(m_db);
    } catch (...) {
        Logoff();
        throw;
    }
    // Names compare without regard to case in any script, which the engines' UPPER()
    // does not do alike; the staff list is short. Staff in the recycle bin cannot log on.
    qint64 staffID = -1;
    QString stored;
    {
        TWorkScope checking(m_db.work(), QStringLiteral("Checking User Details"));
        // Every non-deleted staff row with ID>0 is read and compared in C++. The first match in ID
        // order wins, and an empty name never matches.
        auto r = m_db.OpenQuery(
            QStringLiteral("SELECT ID, Username, Password, KnownAs FROM Staff WHERE (ID>0) AND (Deleted<>TRUE) ORDER BY ID"));
        while (r->next()) {
            if (r->value(1).toString().compare(userName, Qt::CaseInsensitive) == 0 && !userName.isEmpty()) {
                staffID = r->value(0).toLongLong();
                stored = r->value(2).toString();
                m_knownAs = r->value(3).toString();
                break;
            }
        }
    }
    // An unknown user, a wrong password and no access all return without Logoff, so the connection
    // stays open for another try.
    if (staffID < 0)
        return lrUnknownUser;
    if (!VerifyPassword(stored, password))
        return lrWrongPassword;

    try {
        m_access.LoadRights(staffID);
        if (m_access.Level() == AccessLevel::NoAccess) {
            // Rights are cleared so no rights linger for a user who is refused.
            m_access.Clear();
            return lrNoAccess;
        }
        logonSteps(userName, staffID);
    } catch (...) {
        Logoff();
        throw;
    }
    return lrLoggedOn;
}

void TLogon::logonSteps(const QString &userName, qint64 staffID)
{
    // Settings must be loaded first, because the version and the multiple-logon setting below are
    // read from them.
    m_settings.Load(staffID);

    // A database without its version row would otherwise be taken for the oldest
    // version and sent to an update that does not exist. Its tables passed the check
    // above, so they are this version's: it gets this version's number.
    if (!m_db.RecordExists(QStringLiteral("SELECT ID FROM Setting WHERE Name='DBVERSION' AND Staff_ID=0 AND Clinic_ID=0")))
        m_settings.SetDBVersion(AppInfo::versionText());
    const QString version = m_settings.GetDBVersion();
    // On a different version the settings are unloaded and the cache cleared before the update
    // runs. ESilentAbort then reaches Logon's catch, whose Logoff disconnects; m_loggedOn is still
    // false there, so no Logon row is deleted.
    if (version != AppInfo::versionText()) {
        m_settings.Unload();
        if (m_db.cache())
            m_db.cache()->Clear();
        if (!m_hooks.updateDatabase)
            throw EFriendlyException(LogonTexts::versionDiffers(version));
        m_hooks.updateDatabase(version);
        throw ESilentAbort();
    }
    if (m_hooks.offerOptimisation)
        m_hooks.offerOptimisation();

    // The user counts as logged on only after the version check. The prefs scope is the staff ID
    // as text, for example "7".
    m_staffID = staffID;
    m_userName = userName;
    m_loggedOn = true;
    userChanged();
    if (m_prefs)
        m_prefs->setUserScope(QString::number(staffID));
    if (m_hooks.userLoaded)
        m_hooks.userLoaded(staffID);

    // Other computers where this user is logged on.
    if (!m_settings.GetAllowMultipleLogons()) {
        // Only the first other computer's PCName is named in the question. A missing hook or a
        // "No" ends the logon silently. A "Yes" deletes this user's rows on every computer, which
        // the other computer's presence check then finds missing.
        auto others = m_db.QueryToMemTable(QStringLiteral("SELECT * FROM Logon WHERE ") + pcCondition(false));
        if (others && others->rowCount() > 0) {
            const QString other = others->value(0, QStringLiteral("PCName")).toString();
            if (!m_hooks.confirmOverride || !m_hooks.confirmOverride(LogonTexts::overrideQuestion(userName, other)))
                throw ESilentAbort();
            m_db.ExecSQL(QStringLiteral("DELETE FROM Logon WHERE (Staff_ID=") + SQLInt(staffID) + QLatin1Char(')'));
        }
    }
    // A row left by a crash of this computer goes first.
    m_db.ExecSQL(QStringLiteral("DELETE FROM Logon WHERE ") + pcCondition(true));
    TLogonRec row(&m_db);
    row.SetField(QStringLiteral("Staff_ID"), staffID);
    row.SetField(QStringLiteral("Username"), userName);
    row.SetField(QStringLiteral("PCID"), m_computerID);
    row.SetField(QStringLiteral("PCName"), m_computerName);
    row.SetField(QStringLiteral("Query"), false);
    row.Save();

    if (m_hooks.startMonitors)
        m_hooks.startMonitors(m_db.overInternet() ? 60 : 30);
}

void TLogon::Logoff() noexcept
{
    // The hook, the scopes, the cache and the row run only after a real logon. Each group has its
    // own try, so a failure in one does not skip the next. The row is deleted only while the
    // connection is still up.
    if (m_loggedOn) {
        try {
            if (m_hooks.loggingOff)
                m_hooks.loggingOff();
        } catch (...) {
        }
        try {
            if (m_prefs)
                m_prefs->setUserScope(TPrefs::allUsersScope());
            m_settings.Unload();
            m_access.Clear();
            if (m_db.cache())
                m_db.cache()->Clear();
        } catch (...) {
        }
        try {
            if (m_db.Connected())
                m_db.ExecSQL(QStringLiteral("DELETE FROM Logon WHERE ") + pcCondition(true));
        } catch (...) {
        }
    }
    // The loggedOff hook, Disconnect and the reset also run when nobody was logged on, as after a
    // failed Logon.
    try {
        if (m_hooks.loggedOff)
            m_hooks.loggedOff();
    } catch (...) {
    }
    try {
        m_db.Disconnect();
    } catch (...) {
    }
    m_loggedOn = false;
    m_staffID = -1;
    m_knownAs = QStringLiteral("<Unknown>");
    m_userName.clear();
    userChanged();
}

bool TLogon::StillLoggedOnHere()
{
    // With nobody logged on the answer is true, so a presence check never forces a logoff then.
    if (!m_loggedOn)
        return true;
    return m_db.RecordExists(QStringLiteral("SELECT * FROM Logon WHERE ") + pcCondition(true));
}

std::function<void()> TLogon::PresenceCheck(std::function<void()> forced)
{
    // The lambda captures this, so the TLogon must outlive the returned function. Exceptions from
    // the query pass to the caller.
    return [this, forced = std::move(forced)] {
        if (!StillLoggedOnHere() && forced)
            forced();
    };
}

bool TLogon::SampleDataPresent()
{
    // Sample data means that the first clinic with ID>0 has "Oakfield" in its name (in any case)
    // and that a staff row with the username JSMITH exists.
    auto clinic = m_db.OpenQuery(QStringLiteral("SELECT Name FROM Clinic WHERE ID > 0 ORDER BY ID"));
    if (!clinic->next() || !clinic->value(0).toString().contains(QStringLiteral("Oakfield"), Qt::CaseInsensitive))
        return false;
    return m_db.RecordExists(QStringLiteral("SELECT ID FROM Staff WHERE Username='JSMITH'"));
}

namespace LogonTexts {

QString overrideQuestion(const QString &userName, const QString &otherComputer)
{
    // "\r" breaks the lines. There is no "|caption" part, unlike the other texts.
    return QStringLiteral("Another user is logged on as \"") + userName + QStringLiteral("\" on a different computer (")
           + otherComputer + QStringLiteral(").\r")
           + QStringLiteral("Do you want to override their connection (this will log them off)?");
}

QString forcedLogoff()
{
    return QStringLiteral("Sorry, another user has overridden your\rconnection and forced you to log off.|Forced Logoff");
}

QString insufficientRights()
{
    return QStringLiteral("You have insufficient user access rights to log on to this database.\r"
                          "Please speak to your Ambrovex Administrator.|Insufficient User Access Rights");
}

QString versionDiffers(const QString &databaseVersion)
{
    return QStringLiteral("This database is version ") + databaseVersion + QStringLiteral(", but this program is version ")
           + AppInfo::versionText()
           + QStringLiteral(".\rThe database has to be updated before anyone can log on to it.|Database Update Required");
}

QString passwordSuggestion(const QString &userName)
{
    return QStringLiteral("The password for \"") + userName + QStringLiteral("\" is empty. For a better level of security,\r")
           + QStringLiteral("we recommend setting passwords on all user accounts.\r\r")
           + QStringLiteral("To set a password, click the \"Tools\" menu then \"Change my Password\".|Password Suggestion");
}

QString sampleLogonHint()
{
    return QStringLiteral("It looks like you're trying to log on to the Sample Database.\r\r"
                          "The default USERNAME is \"JSMITH\" (without the quotes) and the password can be left blank."
                          "|Sample Database Logon");
}

} // namespace LogonTexts
