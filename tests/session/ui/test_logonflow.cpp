/*
 * Runs the real logon path end to end on a filled sample database: main window, session windows,
 * controller, logon view and TLogonSession. SetUp connects the session to the test database
 * through a connector. A message answerer records every message box and returns the answer a test
 * chooses, so no dialog waits for input. Logoff closes the program's connection, so rows are read
 * through separate engine connections. Free tests at the end cover version comparison, the
 * new-database form and the logon view's database list without a session.
 */
#include "support/dbfixture.h"

#include "support/shellfixture.h"

#include "base/appinfo.h"
#include "base/prefs.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "maintenance/sampledata.h"
#include "maintenance/ui/newdatabaseform.h"
#include "maintenance/versioncheck.h"
#include "platform/paths.h"
#include "records/personops.h"
#include "records/tablechange.h"
#include "session/access.h"
#include "session/logon.h"
#include "session/settings.h"
#include "session/ui/changepasswordform.h"
#include "session/ui/logonframe.h"
#include "session/ui/logonsession.h"
#include "session/ui/sessionwindows.h"
#include "session/viewtypes.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/controller.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/filemonitor.h"
#include "shell/ui/globals.h"
#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSysInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The logon view of a main window, once it exists.
TLogonFrame *logonFrameOf(const TMainForm &form)
{
    // Null while the main window has no logon view or its view is another kind.
    return qobject_cast<TLogonFrame *>(form.logonView());
}


// Put in the environment in SetUp; the tests expect it in the PCID column of Logon rows.
const QString kComputerID = QStringLiteral("12345678");

struct LogonRow {
    qint64 staffID;
    QString username;
    QString pcid;
};

} // namespace

// The real program's logon: main window, controller, logon view and session on a
// sample database. Rows are looked at through a connection of their own, since a
// log-off closes the program's.
class LogonFlowTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Set before the main window and session are made, so this run reports a known computer
        // ID.
        qputenv("AMBROVEX_COMPUTER_ID", kComputerID.toLatin1());
        CreateDatabaseSchema(db(), QString::fromLatin1(kSampleDatabaseName));
        SampleOptions options;
        options.patients = 12;
        options.appointments = 20;
        // A fixed anchor date keeps the sample data the same whatever day the tests run.
        options.anchor = QDate(2026, 3, 2);
        FillSampleDatabase(db(), options);
        jsmith = scalar(QStringLiteral("SELECT ID FROM Staff WHERE Username='JSMITH'")).toLongLong();
        ASSERT_GT(jsmith, 0);
        // Kept for the window title expected after logon.
        knownAs = scalar(QStringLiteral("SELECT KnownAs FROM Staff WHERE ID=") + SQLInt(jsmith)).toString();

        // Records each message in order and answers with the current value of answer, which tests
        // change before a call (for example mrNo or mrCustom1).
        answerer = std::make_unique<ScopedMessageAnswerer>([this](const ShownMessage &m) {
            shown << m;
            return MessageAnswer(answer);
        });
        Globals::dmDB = &db();
        globals = std::make_unique<TdmGlobals>();
        // Each test starts from the list a new installation has: the sample row alone.
        QFile::remove(TDatabaseList::defaultFile());
        // Fixed preference values, so that no test inherits choices saved by an earlier one.
        Globals::Prefs->WriteInteger(QStringLiteral("TLogonFrame"), QStringLiteral("LastDBID"), false, 0);
        Globals::Prefs->WriteBool(QStringLiteral("TLogonFrame"), QStringLiteral("Local"), false, true);
        form = std::make_unique<TMainForm>();
        RegisterSessionWindows(*form);
        // Built on references to the form and controller, so TearDown destroys it before the form.
        session = std::make_unique<TLogonSession>(db(), *form, *Globals::Controller);
        // The list's sample row opens this test's database, on either engine.
        session->setConnector([this](TdmDB &target, const DatabaseEntry &) {
            if (isPg())
                target.ConnectEngine(openEngine());
            else
                target.ConnectLocal(folder(), true);
        });
        form->show();
        // The logon view appears only after the window is shown, so the test waits until it is the
        // controller's current view.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Globals::Controller->CurrentView() == logonFrameOf(*form) && frame(); }));
        ASSERT_NE(frame()->selectedEntry(), nullptr);
        ASSERT_TRUE(TDatabaseList::IsSample(*frame()->selectedEntry()));
    }

    // Destroys objects in the reverse order of SetUp and clears the logon globals and any balloon
    // left showing.
    void TearDown() override
    {
        session.reset();
        form.reset();
        globals.reset();
        answerer.reset();
        Globals::dmDB = nullptr;
        Globals::LoggedOn = false;
        Globals::StaffID = -1;
        TBalloon::HideCurrent();
        DbFixture::TearDown();
    }

    TLogonFrame *frame() const { return form ? logonFrameOf(*form) : nullptr; }

    // Uses its own engine, so it also works while the program's connection is closed; gives a null
    // QVariant when no row comes back.
    QVariant scalar(const QString &sql)
    {
        auto engine = openEngine();
        auto r = engine->query(sql);
        return r->next() ? r->value(0) : QVariant();
    }

    QList<LogonRow> logonRows()
    {
        auto engine = openEngine();
        // Ordered by PCID, so that rows from two computers come back in a fixed order.
        auto r = engine->query(QStringLiteral("SELECT Staff_ID, Username, PCID FROM Logon WHERE ID>0 ORDER BY PCID"));
        QList<LogonRow> rows;
        while (r->next())
            rows << LogonRow{r->value(0).toLongLong(), r->value(1).toString(), r->value(2).toString()};
        return rows;
    }

    // Types the user name and password and presses Enter in the user name box.
    void logOn(const QString &user, const QString &password)
    {
        frame()->usernameEdit()->setText(user);
        frame()->passwordEdit()->setText(password);
        QTest::keyClick(frame()->usernameEdit(), Qt::Key_Return);
    }

    // The pointer is into shown, so it must not be used after shown is cleared.
    const ShownMessage *find(const QString &caption) const
    {
        for (const ShownMessage &m : shown)
            if (m.caption == caption)
                return &m;
        return nullptr;
    }

    std::unique_ptr<ScopedMessageAnswerer> answerer;
    std::unique_ptr<TdmGlobals> globals;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TLogonSession> session;
    QList<ShownMessage> shown;
    // The answer each message gets unless a test sets another.
    int answer = mrOk;
    qint64 jsmith = 0;
    QString knownAs;
};

TEST_P(LogonFlowTest, SampleUserLogsOnWithAnEmptyPasswordAndOffAgain)
{
    // The lower-case name must be accepted, with an empty password.
    logOn(QStringLiteral("jsmith"), QString());

    ASSERT_TRUE(Globals::LoggedOn);
    EXPECT_EQ(Globals::StaffID, jsmith);
    const QList<LogonRow> rows = logonRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].staffID, jsmith);
    // The Logon row keeps the name exactly as typed.
    EXPECT_EQ(rows[0].username, QStringLiteral("jsmith")) << "as typed";
    EXPECT_EQ(rows[0].pcid, kComputerID);
    EXPECT_EQ(form->windowTitle(), AppInfo::programTitle() + QStringLiteral(" - Logged on as ") + knownAs);
    EXPECT_EQ(Globals::Controller->CurrentView()->viewType(), vtHomePage);
    EXPECT_GT(form->CurrentClinicID(), 0) << "the user's clinic is current";
    EXPECT_TRUE(session->sampleDatabase());
    EXPECT_EQ(session->currentStaff().GetID(), jsmith);
    EXPECT_TRUE(form->action(QStringLiteral("acToolsChangePassword"))->isEnabled());
    const TFileMonitor *monitor = Globals::Controller->findChild<TFileMonitor *>();
    ASSERT_NE(monitor, nullptr) << "the logon starts the file monitor";
    EXPECT_TRUE(monitor->timer().isActive());
    // Rows changed by statements reach the views like saved records do.
    const int pending = Globals::Controller->PendingChangeCount();
    AnnounceTableChange(db(), tnPer, ChangeKind::Deleted, 5);
    EXPECT_EQ(Globals::Controller->PendingChangeCount(), pending + 1);

    const ShownMessage *suggestion = find(QStringLiteral("Password Suggestion"));
    ASSERT_NE(suggestion, nullptr);
    EXPECT_TRUE(suggestion->text.startsWith(QStringLiteral("The password for \"jsmith\" is empty.")));
    EXPECT_EQ(suggestion->checkBoxText, QStringLiteral("&Hide this message in future"));

    // Logging off must undo every part of the logon: connection, Logon row, view, title, password
    // box, menu action and file monitor.
    form->action(QStringLiteral("acFileLogoff"))->trigger();
    EXPECT_FALSE(Globals::LoggedOn);
    EXPECT_FALSE(db().Connected());
    EXPECT_TRUE(logonRows().isEmpty());
    EXPECT_EQ(Globals::Controller->CurrentView(), frame());
    EXPECT_EQ(form->windowTitle(), AppInfo::programTitle());
    EXPECT_EQ(session->currentStaff().KnownAs(), QStringLiteral("<Unknown>"));
    EXPECT_TRUE(frame()->passwordEdit()->text().isEmpty());
    EXPECT_FALSE(form->action(QStringLiteral("acToolsChangePassword"))->isEnabled());
    EXPECT_FALSE(monitor->timer().isActive());

    // A row this computer left behind (a crash) is replaced, not added to.
    {
        // The second connection goes out of scope before the logon, leaving a row with this
        // computer's ID as if it were left behind.
        auto writer = openSecond();
        addRow(*writer, QStringLiteral("Logon"),
               {{QStringLiteral("Staff_ID"), jsmith}, {QStringLiteral("Username"), QStringLiteral("JSMITH")},
                {QStringLiteral("PCID"), kComputerID}});
    }
    ASSERT_EQ(logonRows().size(), 1);
    logOn(QStringLiteral("JSMITH"), QString());
    ASSERT_TRUE(Globals::LoggedOn);
    EXPECT_EQ(logonRows().size(), 1);
    // Only one row remains, and it has the name from the new logon.
    EXPECT_EQ(logonRows().value(0).username, QStringLiteral("JSMITH"));
}

TEST_P(LogonFlowTest, RefusedLogonsSayWhyAndLeaveNothingBehind)
{
    auto writer = openSecond();
    // A staff row with no Access rows, written through a connection of its own.
    const qint64 noRights = addStaff(*writer, QStringLiteral("No Rights"), QStringLiteral("NORIGHTS"));
    writer.reset();
    ASSERT_GT(noRights, 0);
    const struct {
        const char *user;
        const char *password;
        // Getter for the label that should show; null when a message box is expected instead.
        QLabel *(TLogonFrame::*label)() const;
        const char *caption; // a message box instead of a label
    } cases[] = {
        {"JSMITH", "wrong", &TLogonFrame::incorrectPasswordLabel, nullptr},
        {"NOBODY", "", &TLogonFrame::userNotFoundLabel, nullptr},
        {"  ", "", &TLogonFrame::userNotFoundLabel, nullptr},
        {"NORIGHTS", "", nullptr, "Insufficient User Access Rights"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        shown.clear();
        TBalloon::HideCurrent();
        logOn(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        EXPECT_FALSE(Globals::LoggedOn);
        EXPECT_FALSE(db().Connected());
        EXPECT_EQ(Globals::Controller->CurrentView(), frame());
        for (QLabel *label : {frame()->incorrectPasswordLabel(), frame()->userNotFoundLabel()})
            EXPECT_EQ(label->isVisible(), c.label && label == (frame()->*c.label)()) << label->text().toStdString();
        if (c.caption) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].caption, QString::fromLatin1(c.caption));
            // The text uses \r between its lines.
            EXPECT_EQ(shown[0].text, QStringLiteral("You have insufficient user access rights to log on to this "
                                                    "database.\rPlease speak to your Ambrovex Administrator."));
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
    }
    EXPECT_EQ(frame()->incorrectPasswordLabel()->text(), QStringLiteral("Incorrect Password"));
    EXPECT_EQ(frame()->userNotFoundLabel()->text(), QStringLiteral("Username Not Found"));
    EXPECT_TRUE(logonRows().isEmpty());

    // On the sample database a failed logon points at the default user.
    TBalloon::HideCurrent();
    logOn(QStringLiteral("JSMITH"), QStringLiteral("wrong"));
    ASSERT_NE(TBalloon::current(), nullptr);
    EXPECT_EQ(TBalloon::current()->title(), QStringLiteral("Sample Database Logon"));
    EXPECT_EQ(TBalloon::current()->control(), frame()->usernameEdit());
    EXPECT_TRUE(TBalloon::current()->text().contains(QStringLiteral("The default USERNAME is \"JSMITH\"")));
    // The wrong password is left selected, ready to be typed over.
    EXPECT_EQ(frame()->passwordEdit()->selectedText(), QStringLiteral("wrong"));
}

TEST_P(LogonFlowTest, LogonAtAnotherComputerOverridesAndForcesThisOneOff)
{
    // A short presence interval makes the checks run during the waits below.
    session->setPresenceInterval(50);
    logOn(QStringLiteral("JSMITH"), QString());
    ASSERT_TRUE(Globals::LoggedOn);

    // A second computer: its own connection, rights, settings and logon.
    auto otherDB = openSecond();
    TAccess access(otherDB.get());
    TSettings settings(otherDB.get());
    TLogon other(*otherDB, access, settings);
    other.setPrefs(nullptr);
    // A different computer ID and name from kComputerID make this a logon from somewhere else.
    other.setComputer(QStringLiteral("87654321"), QStringLiteral("Desk 2"));
    QString asked;
    bool yes = false;
    LogonHooks hooks;
    // Records the question and answers with the current value of yes.
    hooks.confirmOverride = [&](const QString &question) {
        asked = question;
        return yes;
    };
    other.setHooks(hooks);

    // No keeps the first computer logged on and the second one off.
    EXPECT_THROW(other.Logon(QStringLiteral("JSmith"), QString()), ESilentAbort);
    // Both logons run on the same machine, so the computer named is this machine's host name.
    EXPECT_EQ(asked, QStringLiteral("Another user is logged on as \"JSmith\" on a different computer (")
                         + QSysInfo::machineHostName()
                         + QStringLiteral(").\rDo you want to override their connection (this will log them off)?"));
    EXPECT_FALSE(other.LoggedOn());
    EXPECT_FALSE(otherDB->Connected());
    ASSERT_EQ(logonRows().size(), 1);
    // Gives the presence check time to run; this computer stays logged on because its row is still
    // there.
    QTest::qWait(200);
    EXPECT_TRUE(Globals::LoggedOn) << "the presence check finds this computer's row";

    // The refused logon closed the second connection, so it is opened again.
    otherDB->ConnectEngine(openEngine());
    yes = true;
    ASSERT_EQ(other.Logon(QStringLiteral("JSmith"), QString()), lrLoggedOn);

    // Waits up to 5000 ms for the presence check to find that its row was taken over.
    ASSERT_TRUE(QTest::qWaitFor([this] { return find(QStringLiteral("Forced Logoff")) != nullptr; }, 5000));
    EXPECT_EQ(find(QStringLiteral("Forced Logoff"))->text,
              QStringLiteral("Sorry, another user has overridden your\rconnection and forced you to log off."));
    EXPECT_EQ(find(QStringLiteral("Forced Logoff"))->kind, TMsgDlgType::Information);
    EXPECT_FALSE(Globals::LoggedOn);
    EXPECT_EQ(Globals::Controller->CurrentView(), frame());
    EXPECT_EQ(form->windowTitle(), AppInfo::programTitle());
    const QList<LogonRow> rows = logonRows();
    ASSERT_EQ(rows.size(), 1);
    // Only the overriding computer's row remains.
    EXPECT_EQ(rows[0].pcid, QStringLiteral("87654321"));
    other.Logoff();
}

TEST_P(LogonFlowTest, ChangedPasswordIsHashedAndComparedExactly)
{
    logOn(QStringLiteral("JSMITH"), QString());
    ASSERT_TRUE(Globals::LoggedOn);

    TChangePasswordForm dialog(session->currentStaff());
    dialog.show();
    EXPECT_EQ(dialog.usernameEdit()->text(), QStringLiteral("JSMITH"));
    const struct {
        const char *current;
        const char *fresh;
        const char *confirm;
        const char *title; // of the balloon; none when the change is saved
    } cases[] = {
        {"x", "Secret", "Secret", "Incorrect Password"},
        {"", "Secret", "secret", "Password Confirmation Required"},
        {"", "Secret", "Secret", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fresh);
        TBalloon::HideCurrent();
        dialog.currentPasswordEdit()->setText(QString::fromLatin1(c.current));
        dialog.newPasswordEdit()->setText(QString::fromLatin1(c.fresh));
        dialog.confirmPasswordEdit()->setText(QString::fromLatin1(c.confirm));
        dialog.accept();
        if (c.title) {
            ASSERT_NE(TBalloon::current(), nullptr);
            EXPECT_EQ(TBalloon::current()->title(), QString::fromLatin1(c.title));
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
    // The stored value has the argon2id encoded-hash prefix, not the password itself.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Password FROM Staff WHERE ID=") + SQLInt(jsmith))
                    .toString()
                    .startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(session->currentStaff().CheckPassword(QStringLiteral("Secret")));

    form->action(QStringLiteral("acFileLogoff"))->trigger();
    ASSERT_FALSE(Globals::LoggedOn);
    // The new password differs only in case, and the logon is refused.
    logOn(QStringLiteral("JSMITH"), QStringLiteral("secret"));
    EXPECT_FALSE(Globals::LoggedOn) << "passwords keep their case";
    EXPECT_TRUE(frame()->incorrectPasswordLabel()->isVisible());
    shown.clear();
    logOn(QStringLiteral("JSMITH"), QStringLiteral("Secret"));
    EXPECT_TRUE(Globals::LoggedOn);
    EXPECT_EQ(find(QStringLiteral("Password Suggestion")), nullptr) << "shown only for the empty password";
}

TEST_P(LogonFlowTest, DatabaseOfAnotherVersionIsNotLoggedOnTo)
{
    const struct {
        const char *version;
        const char *caption;
    } cases[] = {
        {"9.99", "Incompatible Database Version"},
        {"3.00", "Database Update Required"},
    };
    // Declines whatever the version message offers, so the logon stops there.
    answer = mrNo;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        shown.clear();
        // The version is changed through a separate engine before each attempt.
        openEngine()->execScript(QStringLiteral("UPDATE Setting SET Value=") + SQLStr(QString::fromLatin1(c.version))
                                 + QStringLiteral(" WHERE Name='DBVERSION'"));
        logOn(QStringLiteral("JSMITH"), QString());
        EXPECT_FALSE(Globals::LoggedOn);
        EXPECT_FALSE(db().Connected());
        EXPECT_TRUE(logonRows().isEmpty());
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].caption, QString::fromLatin1(c.caption));
        // The message names the version found in the database.
        EXPECT_TRUE(shown[0].text.contains(QString::fromLatin1(c.version)));
    }
}

TEST_P(LogonFlowTest, BackupAndRestoreAsANewDatabaseFromTheLogonView)
{
    if (isPg())
        GTEST_SKIP() << "the logon view backs up database folders of this computer";
    TLogonFrame *f = frame();
    // Adds the fixture's folder as a local entry and shows the local list, so that entry can be
    // selected.
    const int id = f->databaseList().Add(QStringLiteral("Clinic Files"), folder(), false, false);
    f->showServers(false);
    ASSERT_TRUE(f->selectEntry(id));
    QTemporaryDir out;
    QString suggested;
    // Stands in for the file dialog: keeps the suggested name and puts the file in the temporary
    // folder.
    f->askBackupFile = [&](const QString &, const QString &name) {
        suggested = name;
        return out.filePath(name);
    };

    // Mounting the logon view with BACKUP runs a backup of the selected entry.
    Globals::Controller->MountFrame(vtLogon, QStringLiteral("BACKUP"));
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("Clinic Files_")) && suggested.endsWith(QStringLiteral(".dbk")))
        << suggested.toStdString();
    const QString file = out.filePath(suggested);
    ASSERT_TRUE(QFileInfo(file).isFile());
    ASSERT_NE(find(QStringLiteral("Backup Information")), nullptr);
    ASSERT_NE(find(QStringLiteral("Backup Finished")), nullptr);
    EXPECT_EQ(find(QStringLiteral("Backup Finished"))->text, QStringLiteral("Finished creating database backup file :-\r") + file);

    shown.clear();
    answer = mrCustom1; // New Database
    // The restore asks how to restore; mrCustom1 picks the new-database option.
    Globals::Controller->MountFrame(vtLogon, QStringLiteral("RESTORE=") + file);
    const ShownMessage *options = find(QStringLiteral("Restore Database Options"));
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->text.endsWith(QStringLiteral("(Clinic Files)")));
    EXPECT_EQ(options->buttonCaptions.size(), 3);
    ASSERT_NE(find(QStringLiteral("Restore Finished")), nullptr);
    const DatabaseEntry *restored = f->selectedEntry();
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored->id, id);
    EXPECT_EQ(restored->name, QStringLiteral("Clinic Files"));
    // The restored folder name is DB_ followed by the entry name, with spaces changed to
    // underscores: "Clinic Files" gives DB_Clinic_Files.
    EXPECT_EQ(restored->location, paths().dataDir + QStringLiteral("/DB_Clinic_Files"));

    // The copy is a database the sample user can log on to.
    session->setConnector([](TdmDB &target, const DatabaseEntry &entry) { target.ConnectLocal(entry.location, true); });
    logOn(QStringLiteral("JSMITH"), QString());
    EXPECT_TRUE(Globals::LoggedOn);
    EXPECT_EQ(db().localFolder(), restored->location);
}

INSTANTIATE_DB_TEST(LogonFlowTest);

TEST(VersionTexts, CompareAsNumbers)
{
    // Versions compare as decimal numbers: 3.02 equals 3.020 and is below 3.1, although a
    // part-by-part comparison would put 02 after 1.
    EXPECT_EQ(CompareVersionTexts(QStringLiteral("3.02"), QStringLiteral("3.02")), 0);
    EXPECT_EQ(CompareVersionTexts(QStringLiteral("3.02"), QStringLiteral("3.020")), 0);
    EXPECT_LT(CompareVersionTexts(QStringLiteral("3.02"), QStringLiteral("3.1")), 0);
    EXPECT_GT(CompareVersionTexts(QStringLiteral("3.02"), QStringLiteral("3.00")), 0);
}

TEST(NewDatabaseForm, MakesADatabaseWhoseFirstUserCanLogOnAsSupervisor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TNewDatabaseForm form(dir.path());
    form.show();
    form.databaseNameEdit()->setText(QStringLiteral("my new-clinic db"));
    // The folder is DB_ followed by the name with each word capitalised and spaces made
    // underscores.
    EXPECT_EQ(form.folder(), dir.path() + QStringLiteral("/DB_My_New-Clinic_Db"));
    form.firstnameEdit()->setText(QStringLiteral("Ann"));
    form.lastnameEdit()->setText(QStringLiteral("Brown"));
    // The username is the first name's initial followed by the last name, all in capitals: Ann
    // Brown gives ABROWN.
    EXPECT_EQ(form.usernameEdit()->text(), QStringLiteral("ABROWN"));

    // Checks stop at the first failing box; a folder holding files is never used.
    const QString clinic = form.clinicEdit()->text();
    // An empty clinic name is the first box to fail, so its balloon shows.
    form.clinicEdit()->clear();
    form.accept();
    ASSERT_NE(TBalloon::current(), nullptr);
    EXPECT_EQ(TBalloon::current()->title(), QStringLiteral("Clinic Name Required"));
    form.clinicEdit()->setText(clinic);
    // A file placed in the chosen folder makes the form refuse that folder and keep the file.
    QDir().mkpath(form.folder());
    QFile keep(form.folder() + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    form.accept();
    ASSERT_NE(TBalloon::current(), nullptr);
    EXPECT_EQ(TBalloon::current()->title(), QStringLiteral("Folder Not Empty"));
    EXPECT_TRUE(keep.exists());
    EXPECT_EQ(form.result(), QDialog::Rejected);

    form.databaseNameEdit()->setText(QStringLiteral("My New-Clinic Db"));
    // Typing the name again picks a new folder; the one that exists gets 1 added to its name.
    EXPECT_EQ(form.folder(), dir.path() + QStringLiteral("/DB_My_New-Clinic_Db1")) << "an existing folder is skipped";
    form.passwordEdit()->setText(QStringLiteral("Pw-1"));
    form.confirmEdit()->setText(QStringLiteral("Pw-1"));
    form.accept();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    TBalloon::HideCurrent();

    TdmDB db;
    db.ConnectLocal(form.folder(), true);
    EXPECT_EQ(db.DatabaseName(), QStringLiteral("My New-Clinic Db"));
    TAccess access(&db);
    TSettings settings(&db);
    TLogon logon(db, access, settings);
    logon.setPrefs(nullptr);
    // The lower-case username logs on with the password set in the form.
    ASSERT_EQ(logon.Logon(QStringLiteral("abrown"), QStringLiteral("Pw-1")), lrLoggedOn);
    EXPECT_TRUE(access.IsSupervisor());
    EXPECT_EQ(logon.KnownAs(), QStringLiteral("Ann Brown"));
    // The clinic's opening hours and the staff member's working hours, Monday to Friday.
    auto hours = db.OpenQuery(QStringLiteral("SELECT COUNT(*), MIN(DayOfWeek), MAX(DayOfWeek) FROM Hours WHERE ID>0"));
    ASSERT_TRUE(hours->next());
    // 10 rows: five weekdays of clinic hours and five of working hours.
    EXPECT_EQ(hours->value(0).toInt(), 10);
    EXPECT_EQ(hours->value(1).toInt(), 0);
    EXPECT_EQ(hours->value(2).toInt(), 4);
    logon.Logoff();
}

TEST(LogonFrameList, AddRemoveAndRefusals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString clinic = dir.filePath(QStringLiteral("clinic"));
    // A database that gives itself the name Riverside.
    CreateLocalDatabase(clinic, QStringLiteral("Riverside"));
    QFile::remove(TDatabaseList::defaultFile());
    QList<ShownMessage> shown;
    // Accepts the removal question asked below.
    int answer = mrYes;
    ScopedMessageAnswerer answerer([&](const ShownMessage &m) {
        shown << m;
        return MessageAnswer(answer);
    });

    TLogonFrame frame;
    frame.Initialize();
    frame.show();
    QString folder;
    // Stands in for the folder dialog and returns whatever folder the loop sets.
    frame.askFolder = [&] { return folder; };
    const struct {
        QString folder;
        const char *caption; // the warning; none when the database is added
    } adds[] = {
        {dir.path(), "Database Not Found"},
        {clinic, nullptr},
        {clinic, "Database Already In List"},
    };
    for (const auto &a : adds) {
        SCOPED_TRACE(a.folder.toStdString());
        shown.clear();
        folder = a.folder;
        frame.addAction()->trigger();
        if (a.caption) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].caption, QString::fromLatin1(a.caption));
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
    }
    const DatabaseEntry *added = frame.selectedEntry();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, QStringLiteral("Riverside")) << "the name the database gives itself";
    EXPECT_EQ(frame.databaseLabel()->text(), QStringLiteral("Riverside"));
    EXPECT_FALSE(frame.resetSampleLink()->isVisible()) << "only the sample folder can be reset";
    // The sample row and Riverside.
    EXPECT_EQ(frame.databaseList().entries().size(), 2);

    shown.clear();
    frame.removeAction()->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Remove Database?"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Are you sure you want to remove \"Riverside\" from the list?")));
    // The removal was accepted, so only the sample row remains.
    EXPECT_EQ(frame.databaseList().entries().size(), 1);
    EXPECT_TRUE(QFileInfo(TdmDB::databaseFile(clinic)).isFile()) << "no data is deleted";

    // A server's port must be a number; the list of servers starts empty.
    frame.showServers(true);
    // The server list starts empty, so nothing is selected and logon is disabled.
    EXPECT_EQ(frame.selectedEntry(), nullptr);
    EXPECT_EQ(frame.databaseLabel()->text(), QStringLiteral("Please Select a Database"));
    EXPECT_FALSE(frame.logonButton()->isEnabled());
    // A name refused is said so and the box opens again with what was typed, until the
    // user corrects it or cancels.
    shown.clear();
    const QStringList typed = {QStringLiteral("dbhost:abc"), QStringLiteral(" dbhost: "), QString()};
    QStringList offered;
    // Receives the text last offered and returns the next typed answer; the third answer is empty,
    // which ends the loop.
    frame.askServer = [&](const QString &before) {
        offered << before;
        return typed.value(offered.size() - 1);
    };
    frame.addAction()->trigger();
    // Each refusal offers back what was typed; " dbhost: " comes back trimmed to "dbhost:".
    EXPECT_EQ(offered, (QStringList{QString(), QStringLiteral("dbhost:abc"), QStringLiteral("dbhost:")}));
    ASSERT_EQ(shown.size(), 2);
    for (const ShownMessage &m : shown)
        EXPECT_EQ(m.caption, QStringLiteral("Invalid Server Name"));
    EXPECT_TRUE(frame.databaseList().filtered(true).isEmpty());
}

// A click moves the current row before it selects it: the panel must show the row
// clicked, ready to log on, as the arrow keys do.
TEST(LogonFrameList, ClickingAnotherDatabaseSelectsItForTheLogon)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile::remove(TDatabaseList::defaultFile());
    // Answers every message with OK, so adding databases never waits.
    ScopedMessageAnswerer answerer([](const ShownMessage &) { return MessageAnswer(mrOk); });
    TLogonFrame frame;
    frame.Initialize();
    QString folder;
    frame.askFolder = [&] { return folder; };
    for (const QString &name : {QStringLiteral("Riverside"), QStringLiteral("Hilltop")}) {
        folder = dir.filePath(name);
        CreateLocalDatabase(folder, name);
        frame.addAction()->trigger();
    }
    // A window this large shows both rows, and waiting for exposure gives the cells valid
    // rectangles to click.
    frame.resize(1000, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    QTableView *grid = frame.grid();
    ASSERT_GE(grid->model()->rowCount(), 2);
    // Clicks 0, 1, 0, so that each click lands on a row other than the current one.
    for (int row : {0, 1, 0}) {
        const QString name = grid->model()->index(row, 0).data().toString();
        SCOPED_TRACE(name.toStdString());
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_NE(frame.selectedEntry(), nullptr);
        EXPECT_EQ(frame.selectedEntry()->name, name);
        EXPECT_EQ(frame.databaseLabel()->text(), name);
        EXPECT_TRUE(frame.logonButton()->isEnabled());
        EXPECT_TRUE(frame.usernameEdit()->isEnabled());
    }
}
