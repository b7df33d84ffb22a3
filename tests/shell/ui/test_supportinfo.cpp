/*
 * Checks the support bundle that SupportInfo builds from the logs folder and the data folder, and
 * the email flow that sends it. Before each test the fixture writes log and ini files that hold
 * password-like values, and it removes them afterwards. The first test packs the files with
 * BuildArchive and reads them back with ReadArchive. The second drives EmailTechnicalSupport
 * through three helpers: a shell script that records its arguments, a message answerer that
 * records every message shown, and a confirmation callback that sees the archive's contents list
 * and decides whether the screenshot goes in.
 */
#include <gtest/gtest.h>

#include "base/messagenames.h"
#include "base/prefs.h"
#include "platform/email.h"
#include "platform/paths.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"
#include "shell/ui/supportinfo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    // Missing parent folders are created first, because the logs folder need not exist yet;
    // ASSERT_TRUE inside a void helper ends only this helper, not the calling test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

class SupportInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Paths &p = paths();
        writeFile(p.logsDir + QStringLiteral("/Errors.txt"), "12/03/2005 10:00 EAmbrovexError : something broke\n");
        writeFile(p.logsDir + QStringLiteral("/SQL.txt"),
                  "SELECT * FROM Clinic\nUPDATE Staff SET Password='$argon2id$v=19$m=65536$abc' WHERE ID=5\n");
        writeFile(p.dataDir + QStringLiteral("/Ambrovex 2005.ini"), "[SMS]\nSender=Dr Who\n");
        // internet.ini is absent from the expected archive listing while proxy.ini is present;
        // both hold a password value that must not reach the archive.
        writeFile(p.dataDir + QStringLiteral("/internet.ini"), "[IntelliSMS]\nUsername=clinic\nPassword=hunter2\n");
        writeFile(p.dataDir + QStringLiteral("/proxy.ini"), "[Proxy]\nHost=gate\nProxyPassword=letmein\n");
    }
    void TearDown() override
    {
        QDir(paths().logsDir).removeRecursively();
        // The first ini file written in SetUp is left in place; only the logs folder and the two
        // ini files holding credentials are removed.
        QFile::remove(paths().dataDir + QStringLiteral("/internet.ini"));
        QFile::remove(paths().dataDir + QStringLiteral("/proxy.ini"));
    }
};

TEST_F(SupportInfoTest, ArchiveCarriesTheLogsAndIniFilesButNoSecrets)
{
    QTemporaryDir dir;
    const QString shot = dir.path() + QStringLiteral("/screen.jpg");
    // An uninitialised 1024x768 image saved as JPEG gives BuildArchive a screenshot file, which it
    // packs under that file's name.
    QImage(1024, 768, QImage::Format_RGB32).save(shot, "JPG", 90);
    const QString zip = dir.path() + QStringLiteral("/report.zip");
    QString error;
    ASSERT_TRUE(SupportInfo::BuildArchive(zip, QStringLiteral("JSMITH [John]"), shot, &error)) << qPrintable(error);

    const QMap<QString, QByteArray> files = SupportInfo::ReadArchive(zip);
    // QMap keys come back sorted by name, not in archive order; logs sit under Logs/, and
    // SysInfo.txt is produced by the build even though SetUp never wrote it.
    EXPECT_EQ(files.keys(), (QStringList{"Ambrovex 2005.ini", "Logs/Errors.txt", "Logs/SQL.txt", "Logs/SysInfo.txt",
                                         "proxy.ini", "screen.jpg"}));
    const QString sysInfo = QString::fromUtf8(files.value(QStringLiteral("Logs/SysInfo.txt")));
    EXPECT_TRUE(sysInfo.startsWith(QStringLiteral("------------------------\nAmbrovex Information\n")));
    EXPECT_TRUE(sysInfo.contains(QStringLiteral("Current User        : JSMITH [John]\n")));
    EXPECT_TRUE(files.value(QStringLiteral("Logs/SQL.txt")).contains("SELECT * FROM Clinic"));
    // Every entry is scanned for every secret, so a leak into SysInfo or into an ini file fails
    // the test just as a leak into the logs would.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        for (const char *secret : {"argon2", "hunter2", "letmein"})
            EXPECT_FALSE(it.value().contains(secret)) << qPrintable(it.key()) << " holds " << secret;
    }
    // The ini file with no secrets is packed byte for byte unchanged.
    EXPECT_EQ(files.value(QStringLiteral("Ambrovex 2005.ini")), QByteArray("[SMS]\nSender=Dr Who\n"));
}

TEST_F(SupportInfoTest, EmailIsHandedToTheMailProgramAfterTheNotice)
{
    TdmGlobals globals;
    QTemporaryDir dir;
    const QString argsFile = dir.path() + QStringLiteral("/args.txt");
    const QString program = dir.path() + QStringLiteral("/mail.sh");
    // The script writes each argument on its own line to argsFile and exits with MAIL_EXIT, or 0
    // when that is unset, so a later step can make the mail program fail.
    writeFile(program, QByteArray("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '") + argsFile.toUtf8()
                           + "'\nexit ${MAIL_EXIT:-0}\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Email::setMailProgram(program);

    QList<ShownMessage> shown;
    // Every message is recorded and answered OK with its checkbox ticked; the tick is what later
    // hides the about-to-send notice.
    ScopedMessageAnswerer answerer([&](const ShownMessage &m) {
        shown << m;
        return MessageAnswer(mrOk, true);
    });
    // The user sees what goes into the archive; the picture is left out unless ticked.
    QStringList listed;
    bool pictureOffered = true;
    bool tick = false;
    // The callback records the list it is offered and the initial tick state, then writes tick
    // back through includePicture; returning true lets the email go ahead.
    SupportInfo::setConfirmation([&](const QStringList &contents, bool *includePicture) {
        listed = contents;
        pictureOffered = *includePicture;
        *includePicture = tick;
        return true;
    });
    const QString zip = paths().tempDir + QStringLiteral("/report.zip");
    SupportInfo::EmailTechnicalSupport();
    // The listing puts the logs first and then the ini files, unlike the sorted ReadArchive keys,
    // and has no screenshot entry.
    EXPECT_EQ(listed, (QStringList{"Logs/Errors.txt", "Logs/SQL.txt", "Logs/SysInfo.txt", "Ambrovex 2005.ini",
                                   "proxy.ini"}));
    EXPECT_FALSE(pictureOffered) << "off until the user ticks it";
    QStringList packed = SupportInfo::ReadArchive(zip).keys();
    // Equal counts plus each listed name present means the archive holds exactly what the user
    // saw, with no screenshot because tick is false.
    EXPECT_EQ(packed.size(), listed.size());
    for (const QString &name : std::as_const(listed))
        EXPECT_TRUE(packed.contains(name)) << qPrintable(name);
    // 0x0077 covers the read, write and execute bits for group and others; none of them may be set
    // on the report.
    EXPECT_EQ(QFile::permissions(zip) & 0x0077, QFileDevice::Permissions()) << "the report is the user's alone";
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("Ambrovex 2005 will now attempt to create\ran email with your email program."));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Creating Email"));
    EXPECT_EQ(shown[0].checkBoxText, QStringLiteral("&Hide this message in future"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Thank you for sending us your feedback."));
    // Ticking the checkbox on the notice stored the hidden flag in Prefs, which is why the second
    // run shows no notice.
    EXPECT_TRUE(Globals::Prefs->IsHidden(MessageNames::NotifyAboutToSendEmail));

    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QString sent = QString::fromUtf8(args.readAll());
    EXPECT_TRUE(sent.contains(QStringLiteral("Ambrovex 2005 Report")));
    EXPECT_TRUE(sent.contains(paths().tempDir + QStringLiteral("/report.zip")));
    EXPECT_TRUE(sent.contains(QStringLiteral("<Please give as much detail as possible")));

    // The notice is not repeated; a failing mail program is reported.
    shown.clear();
    // The script reads MAIL_EXIT when it runs; setting it here reaches the script through the
    // environment it inherits from this process.
    qputenv("MAIL_EXIT", "1");
    SupportInfo::EmailTechnicalSupport();
    qunsetenv("MAIL_EXIT");
    // Only one message appears: the notice is hidden, and the failure report takes the place of
    // the thank-you.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Unable to Create Email"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Ambrovex 2005 was unable to create the email.\r")));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("The report was saved as :-\r") + zip)) << "where to find it";
    // After the failure the archive stays on disk, so the user can still send it by hand.
    EXPECT_TRUE(QFileInfo(zip).isFile());

    // Ticked, the picture goes in; cancelled, nothing is made or sent.
    shown.clear();
    tick = true;
    SupportInfo::EmailTechnicalSupport();
    packed = SupportInfo::ReadArchive(zip).keys();
    EXPECT_TRUE(packed.contains(QStringLiteral("screen.jpg")));
    // The screenshot goes into the archive without a screen.jpg being left behind in the temp
    // folder.
    EXPECT_FALSE(QFileInfo::exists(paths().tempDir + QStringLiteral("/screen.jpg"))) << "no copy left behind";
    QFile::remove(zip);
    shown.clear();
    // The zip was removed just above, so its absence after a declined confirmation shows that
    // nothing was built.
    SupportInfo::setConfirmation([](const QStringList &, bool *) { return false; });
    SupportInfo::EmailTechnicalSupport();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(zip));
    // Both hooks are cleared so later tests get neither this confirmation callback nor this
    // script.
    SupportInfo::setConfirmation({});
    Email::setMailProgram(QString());
}

} // namespace
