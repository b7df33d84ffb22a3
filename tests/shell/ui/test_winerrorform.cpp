/*
 * Tests the error window TWinErrorForm, the support report it attaches and the Email helper that
 * passes mail to a desktop mail program. ShowProblem returns only after the window closes, so
 * whenErrorWindowShown polls for the active modal widget and runs the test's actions from inside
 * that event loop. Messages raised in the meantime go to a ScopedMessageAnswerer built from
 * Recorded. FakeMailProgram installs a shell script whose arguments and exit code the tests read
 * and set through files beside it. The tests cover the text describe() builds for each kind of
 * error, a second error arriving while the window is open, the ZIP built by
 * SupportReport::buildReport, and the mail arguments together with the mailto fallback.
 */
#include <gtest/gtest.h>

#include "base/appinfo.h"
#include "base/messagenames.h"
#include "base/prefs.h"
#include "data/dbengine.h"
#include "platform/email.h"
#include "platform/paths.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"
#include "shell/ui/winerrorform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <zip.h>

#include <functional>
#include <optional>

// Lets gtest print QString values in failure messages as quoted text; it sits in the global
// namespace, where lookup on a QString argument finds it.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kTitle = AppInfo::programTitle();

// Runs `act` on the error window once it is shown modally; closes it if a test
// leaves it open so nothing can hang.
void whenErrorWindowShown(std::function<void(TWinErrorForm *)> act)
{
    // Both are heap objects because the caller returns before the first tick; the handler frees
    // them once the window is found or after 5 s of waiting.
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
        // The call that shows the window blocks until it closes, so the actions have to run from
        // this 10 ms timer inside the window's own event loop.
        auto *form = qobject_cast<TWinErrorForm *>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) {
            if (clock->elapsed() > 5000) {
                timer->deleteLater();
                delete clock;
            }
            return;
        }
        // The timer is stopped before act runs, so a nested event loop started by act cannot call
        // this handler again.
        timer->stop();
        timer->deleteLater();
        delete clock;
        act(form);
        // If act leaves the window open, it is rejected after 3 s so the blocking call returns and
        // the test cannot hang.
        if (form->isVisible())
            QTimer::singleShot(3000, form, [form] { form->reject(); });
    });
    timer->start(10);
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file yields an empty array, which tests compare against expected
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entries of a ZIP file and their contents.
QMap<QString, QByteArray> readZip(const QString &path)
{
    QMap<QString, QByteArray> entries;
    int err = 0;
    // If the archive cannot be opened, an empty map is returned, so a missing report shows up as a
    // key mismatch rather than a crash.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return entries;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The buffer is sized from the entry's uncompressed size and filled by a single zip_fread.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // Entry names become map keys, so the result is ordered by name, not by position in the
        // archive.
        entries.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(z);
    return entries;
}

// A stand-in for xdg-email that records its arguments, one per line, and exits
// with the code in the file beside it.
class FakeMailProgram {
public:
    // The script uses $0, its own path, so its .args and .code files sit beside it in dir and
    // disappear with the temporary folder.
    FakeMailProgram()
    {
        program = dir.path() + QStringLiteral("/fake-xdg-email");
        writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit $(cat \"$0.code\")\n");
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A code file must exist before the first run, because the script's exit status is read
        // from it.
        setExitCode(0);
        Email::setMailProgram(program);
    }
    // Clearing the program sends later tests back to the default mail program instead of a script
    // whose folder is gone.
    ~FakeMailProgram() { Email::setMailProgram({}); }
    void setExitCode(int code) { writeFile(program + QStringLiteral(".code"), QByteArray::number(code)); }
    QStringList arguments() const
    {
        QString text = QString::fromUtf8(readFile(program + QStringLiteral(".args")));
        // printf ends every argument with a newline; chopping the last one keeps split from adding
        // an empty final element, and a missing args file gives an empty list.
        text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    QTemporaryDir dir;
    QString program;
};

// Collects each message shown while its answerer is installed; the answerer captures this, so a
// Recorded must outlive any scope using its answerer.
struct Recorded {
    QList<ShownMessage> shown;
    bool tickHideBox = false;
    MessageAnswerer answerer()
    {
        return [this](const ShownMessage &m) {
            shown << m;
            // A message offering OK is answered OK and any other gets mrCustom2; the hide box
            // counts as ticked only when tickHideBox is set and the message has a checkbox text.
            return MessageAnswer(m.buttons.contains(TMsgDlgBtn::OK) ? mrOk : mrCustom2,
                                 tickHideBox && !m.checkBoxText.isEmpty());
        };
    }
};

} // namespace

TEST(WinErrorForm, DescribesGeneralAndDatabaseErrors)
{
    const ShownError problem =
        TWinErrorForm::describe(EAmbrovexError(QStringLiteral("TController"), QStringLiteral("MountFrame"),
                                               QStringLiteral("FrameType not implemented")),
                                false);
    EXPECT_EQ(problem.caption, kTitle + QStringLiteral(" Problem"));
    EXPECT_EQ(problem.title,
              kTitle + QStringLiteral(" has encountered a problem, but you should be able to continue using the program."));
    // Class and method are joined with a dot in front of the message, as in
    // "TController.MountFrame failed : FrameType not implemented".
    EXPECT_EQ(problem.message, QStringLiteral("TController.MountFrame failed : FrameType not implemented"));

    const ShownError db = TWinErrorForm::describe(
        EDatabaseError(DbErrorKind::Other, QStringLiteral("disk I/O error"), QStringLiteral("10")), true);
    EXPECT_EQ(db.caption, kTitle + QStringLiteral(" Database Error"));
    EXPECT_EQ(db.title, kTitle + QStringLiteral(" has encountered a database error, but you should be able to "
                                                "continue using the program."));
    EXPECT_EQ(db.className, QStringLiteral("EDatabaseError"));
    EXPECT_EQ(db.code, QStringLiteral("10"));

    // An exception from the standard library keeps its qualified type name, and its what() text
    // becomes the message.
    const ShownError foreign = TWinErrorForm::describe(std::out_of_range("index 7"), false);
    EXPECT_EQ(foreign.className, QStringLiteral("std::out_of_range"));
    EXPECT_EQ(foreign.message, QStringLiteral("index 7"));

    TWinErrorForm dbForm(db);
    // Details are a class line, an Error Code line only when a code exists, a rule of 44 dashes
    // and then the message; the problem form has no code and its class shows as Exception.
    EXPECT_EQ(dbForm.detailsText(), QStringLiteral("Error Class : EDatabaseError\nError Code  : 10\n") +
                                        QString(44, QLatin1Char('-')) + QStringLiteral("\ndisk I/O error"));
    TWinErrorForm form(problem);
    EXPECT_EQ(form.detailsText(), QStringLiteral("Error Class : Exception\n") + QString(44, QLatin1Char('-')) +
                                      QStringLiteral("\nTController.MountFrame failed : FrameType not implemented"));
}

TEST(WinErrorForm, SecondErrorWhileOpenBecomesAnErrorBox)
{
    // No window may already be showing, or the first ShowProblem below would itself become a plain
    // error box.
    ASSERT_FALSE(TWinErrorForm::isShowing());
    QStringList texts;
    bool detailsHiddenFirst = false;
    bool detailsShownAfterLink = false;
    int grownHeight = 0;
    std::optional<ShownMessage> secondProblem, secondDbError;

    whenErrorWindowShown([&](TWinErrorForm *form) {
        for (const QLabel *label : form->findChildren<QLabel *>())
            texts << label->text();
        detailsHiddenFirst = !form->details()->isVisible();
        // invokeMethod emits the label's linkActivated signal directly, as a click on the link
        // would, without needing its position on screen.
        QMetaObject::invokeMethod(form->detailsLink(), "linkActivated", Q_ARG(QString, QStringLiteral("details")));
        detailsShownAfterLink = form->details()->isVisible();
        grownHeight = form->height();

        Recorded recorded;
        {
            // While the window is open, further ShowProblem and ShowDatabaseError calls become
            // plain error boxes sent to the answerer; the scope ends before the close click so it
            // records nothing else.
            ScopedMessageAnswerer scope(recorded.answerer());
            TWinErrorForm::ShowProblem(std::runtime_error("second"));
            TWinErrorForm::ShowDatabaseError(EDatabaseError(DbErrorKind::Other, QStringLiteral("third")));
        }
        if (recorded.shown.size() == 2) {
            secondProblem = recorded.shown[0];
            secondDbError = recorded.shown[1];
        }
        QTest::mouseClick(form->closeButton(), Qt::LeftButton);
    });
    // Returns only once the window closes, after the timer's actions have run and clicked Close.
    TWinErrorForm::ShowProblem(std::runtime_error("first"));
    EXPECT_FALSE(TWinErrorForm::isShowing());

    for (const char *t : {"We have created an error report which may help us to resolve this issue for you. Please click "
                          "the \"Email Error Report\" button to send it to us.",
                          "If this is a recurring problem, we recommend the following :-",
                          "(1) Run the \"Database Integrity Check\" from the Tools menu",
                          "(2) Try restarting your computer to see if it happens again."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(texts.contains(kTitle + QStringLiteral(" has encountered a problem, but you should be able to continue "
                                                       "using the program.")));
    EXPECT_TRUE(detailsHiddenFirst);
    EXPECT_TRUE(detailsShownAfterLink);
    // The height recorded after the details opened must be at least 362.
    EXPECT_GE(grownHeight, 362);

    ASSERT_TRUE(secondProblem && secondDbError);
    EXPECT_EQ(secondProblem->kind, TMsgDlgType::Error);
    // The parts of these message texts are separated by \r.
    EXPECT_EQ(secondProblem->text, kTitle + QStringLiteral(" has encountered a problem.\rThe error message is as "
                                                          "follows :-\rsecond"));
    EXPECT_EQ(secondProblem->caption, kTitle + QStringLiteral(" Error"));
    EXPECT_EQ(secondDbError->text, kTitle + QStringLiteral(" has encountered a database error.\rThe error message is "
                                                          "as follows :-\rthird"));
    // The database box caption carries no program title, unlike the problem box caption.
    EXPECT_EQ(secondDbError->caption, QStringLiteral("Database Error"));

    // Once closed, the next error gets the window (here its test presenter) again.
    std::optional<ShownError> presented;
    // setPresenter replaces the window with a callback that receives the ShownError; it is cleared
    // right away so later tests get the real window.
    TWinErrorForm::setPresenter([&](const ShownError &e) { presented = e; });
    TWinErrorForm::ShowDatabaseError(EDatabaseError(DbErrorKind::Other, QStringLiteral("fourth"), QStringLiteral("8")));
    TWinErrorForm::setPresenter({});
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->message, QStringLiteral("fourth"));
    EXPECT_EQ(presented->code, QStringLiteral("8"));
}

TEST(WinErrorForm, ReportHoldsSysInfoAndLogsWithoutSecrets)
{
    const Paths &p = paths();
    writeFile(p.logsDir + QStringLiteral("/Errors.txt"),
              "-----\n12 Jan 2025 10:00:00 [1]\nEDatabaseError : no such table\nUPDATE Staff SET Password='x'\n");
    writeFile(p.logsDir + QStringLiteral("/SQL.txt"),
              "SELECT * FROM Per\nUPDATE Staff SET PwdHash='$argon2id$v=19$m=65536' WHERE ID=3\n"
              "UPDATE Setting SET Value='abc' WHERE Name='GATEWAY_SECRET'\nSELECT 1\n");
    const QString zipPath = p.tempDir + QStringLiteral("/report.zip");
    QString error;
    ASSERT_TRUE(SupportReport::buildReport(zipPath, QStringLiteral("anna [Anna]"), &error)) << error.toStdString();

    const QMap<QString, QByteArray> entries = readZip(zipPath);
    // Entries sit at the archive root, without the Logs/ prefix that SupportInfo uses.
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Errors.txt"), QStringLiteral("SQL.txt"),
                                           QStringLiteral("SysInfo.txt")}));
    const QString sql = QString::fromUtf8(entries.value(QStringLiteral("SQL.txt")));
    // The statements around the two sensitive ones keep their places at the start and end, while
    // neither the hash nor the secret setting's value survives.
    EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT * FROM Per\n")));
    EXPECT_TRUE(sql.endsWith(QStringLiteral("SELECT 1\n")));
    EXPECT_FALSE(sql.contains(QStringLiteral("argon2")));
    EXPECT_FALSE(sql.contains(QStringLiteral("abc")));
    const QString errors = QString::fromUtf8(entries.value(QStringLiteral("Errors.txt")));
    EXPECT_TRUE(errors.contains(QStringLiteral("EDatabaseError : no such table")));
    // The error log is filtered too: the password value in its quoted SQL is gone while the error
    // line itself stays.
    EXPECT_FALSE(errors.contains(QStringLiteral("Password='x'")));

    const QString sysInfo = QString::fromUtf8(entries.value(QStringLiteral("SysInfo.txt")));
    const QString dashes = QString(24, QLatin1Char('-'));
    EXPECT_TRUE(sysInfo.startsWith(dashes + QStringLiteral("\nAmbrovex Information\n") + dashes +
                                   QStringLiteral("\nVersion and Build   : ") + AppInfo::versionText() +
                                   QStringLiteral(" build ") + AppInfo::buildText() + QLatin1Char('\n')))
        << sysInfo.toStdString();
    EXPECT_TRUE(sysInfo.contains(QStringLiteral("\nCurrent User        : anna [Anna]\n")));
    // SysInfo.txt is also written into the logs folder, byte for byte the same as the copy in the
    // archive.
    EXPECT_EQ(readFile(p.logsDir + QStringLiteral("/SysInfo.txt")), entries.value(QStringLiteral("SysInfo.txt")));

    // Without logs the report still goes, with SysInfo alone.
    QFile::remove(p.logsDir + QStringLiteral("/Errors.txt"));
    QFile::remove(p.logsDir + QStringLiteral("/SQL.txt"));
    // Once both logs are removed, the report is still built and holds SysInfo.txt alone.
    ASSERT_TRUE(SupportReport::buildReport(zipPath, QStringLiteral("x"), &error));
    EXPECT_EQ(readZip(zipPath).keys(), QStringList{QStringLiteral("SysInfo.txt")});
}

TEST(Email, RunsTheMailProgramAndFallsBackToMailto)
{
    FakeMailProgram fake;
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/report.zip");
    writeFile(file, "zip");
    // The body holds &, = and angle brackets, which need escaping in a mailto query, so both paths
    // are shown to pass them through unchanged.
    const QString body = QStringLiteral("<Describe & explain = fully>");
    std::optional<QUrl> opened;
    // The opener takes the place of opening a URL on the desktop; it records the URL and reports
    // success.
    auto opener = [&](const QUrl &url) {
        opened = url;
        return true;
    };

    QString error;
    EXPECT_TRUE(Email::sendMail(QStringLiteral("help@clinic.example"), QStringLiteral("A & B"), body, {file}, &error, opener));
    // Arguments follow the pattern --utf8, --subject S, --body B, one --attach per file, then --
    // before the address, giving nine arguments for one attachment.
    EXPECT_EQ(fake.arguments(), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("A & B"),
                                             QStringLiteral("--body"), body, QStringLiteral("--attach"), file,
                                             QStringLiteral("--"), QStringLiteral("help@clinic.example")}));
    // When the mail program succeeds, the fallback is never used.
    EXPECT_FALSE(opened);

    // Exit code 3 (no mail program known to xdg-email): the mailto: fallback.
    fake.setExitCode(3);
    EXPECT_TRUE(Email::sendMail(QStringLiteral("help@clinic.example"), QStringLiteral("A & B"), body, {file}, &error, opener));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened->path(), QStringLiteral("help@clinic.example"));
    const QUrlQuery query(*opened);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("A & B"));
    // A mailto URL cannot carry attachments, so the body gains a "Please attach:" line followed by
    // each file's path.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              body + QStringLiteral("\n\nPlease attach:\n") + file);

    // Another failure is reported, not papered over.
    opened.reset();
    // An exit code other than 0 or 3 fails with a fixed message and does not try the fallback.
    fake.setExitCode(4);
    EXPECT_FALSE(Email::sendMail(QStringLiteral("a@b.example"), QStringLiteral("s"), QStringLiteral("b"), {file}, &error, opener));
    EXPECT_EQ(error, QStringLiteral("The e-mail program could not be started."));
    EXPECT_FALSE(opened);

    // Missing program: fallback, or an error when there is none.
    Email::setMailProgram(dir.path() + QStringLiteral("/no-such-program"));
    EXPECT_TRUE(Email::sendMail(QStringLiteral("a@b.example"), QStringLiteral("s"), QStringLiteral("b"), {}, &error, opener));
    EXPECT_TRUE(opened);
    // Called without an opener, the same missing program makes sendMail fail and leaves a message
    // in error.
    EXPECT_FALSE(Email::sendMail(QStringLiteral("a@b.example"), QStringLiteral("s"), QStringLiteral("b"), {}, &error));
    EXPECT_FALSE(error.isEmpty());

    // A missing attachment stops before anything runs.
    EXPECT_FALSE(Email::sendMail(QStringLiteral("a@b.example"), QStringLiteral("s"), QStringLiteral("b"),
                                 {dir.path() + QStringLiteral("/gone.zip")}, &error, opener));
    // The error names the missing file, so the user can tell which attachment was lost.
    EXPECT_TRUE(error.contains(QStringLiteral("gone.zip")));
}

TEST(WinErrorForm, EmailErrorReportCreatesTheMailAndCloses)
{
    FakeMailProgram fake;
    QTemporaryDir prefsDir;
    // Globals::Prefs points at this stack object until the end of the test, where it is set back
    // to null.
    TPrefs prefs(prefsDir.path(), prefsDir.path() + QStringLiteral("/Ambrovex 2005.ini"));
    Globals::Prefs = &prefs;
    prefs.setUserScope(QStringLiteral("4"));

    // Shows the window for one error, clicks "Email Error Report" inside it with the answerer
    // installed, and returns the messages shown; closed records whether the click alone closed the
    // window.
    auto runOnce = [&](bool tickHide) {
        Recorded recorded;
        recorded.tickHideBox = tickHide;
        bool closed = false;
        whenErrorWindowShown([&](TWinErrorForm *form) {
            ScopedMessageAnswerer scope(recorded.answerer());
            QTest::mouseClick(form->emailButton(), Qt::LeftButton);
            // Read right after the click, so the 3 s fallback close cannot be what closed the
            // window.
            closed = !form->isVisible();
        });
        TWinErrorForm::ShowProblem(std::runtime_error("boom"));
        EXPECT_TRUE(closed);
        return recorded.shown;
    };

    QList<ShownMessage> shown = runOnce(true);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Creating Email"));
    EXPECT_EQ(shown[0].text, kTitle + QStringLiteral(" will now attempt to create an email with your email program.\r"
                                                    "You will still need to click \"SEND\" to despatch the message."));
    EXPECT_EQ(shown[0].checkBoxText, QStringLiteral("&Hide this message in future"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Thank you for sending us your error report."));
    EXPECT_TRUE(prefs.IsHidden(MessageNames::NotifyAboutToSendEmail));

    const QStringList args = fake.arguments();
    // Nine arguments means one attachment and one address, in the layout checked in the Email
    // test.
    ASSERT_EQ(args.size(), 9);
    EXPECT_EQ(args[2], kTitle + QStringLiteral(" [") + AppInfo::versionText() + QStringLiteral(" build ") +
                           AppInfo::buildText() + QStringLiteral("] Error Report"));
    EXPECT_EQ(args[4], QStringLiteral("<It would be helpful if you can type in a brief description of what you were "
                                      "doing when the error occurred.>"));
    EXPECT_EQ(args[6], paths().tempDir + QStringLiteral("/report.zip"));
    EXPECT_EQ(args[8], SupportReport::defaultSupportAddress());

    // The address is a setting in the ini file; the hidden notice is not shown again;
    // a failing mail program gives the warning and the window still closes.
    prefs.WriteIniString(QStringLiteral("Support"), QStringLiteral("EmailAddress"), QStringLiteral("help@velmora.example"));
    fake.setExitCode(4);
    shown = runOnce(false);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, TMsgDlgType::Warning);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Unable to Create Email"));
    EXPECT_EQ(shown[0].text, kTitle + QStringLiteral(" was unable to create the email.\rThe e-mail program could not "
                                                    "be started."));
    EXPECT_EQ(fake.arguments().last(), QStringLiteral("help@velmora.example"));
    Globals::Prefs = nullptr;
}
