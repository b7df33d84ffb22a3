/*
 * Tests OpenFile, which routes a file opened from outside the program by its extension. A .dbk
 * backup leads to the logon view with a RESTORE= parameter, a .rep package is imported into a
 * fixed temp folder after checks and a confirmation, and anything else is ignored. FakeTarget
 * stands in for the application side: it records logon requests and imports and reports whether
 * the user may import reports. The fixture installs a TPrefs in a temporary directory as
 * Globals::Prefs, because remembered "don't ask again" answers are kept there, and every test
 * starts logged off.
 */
#include <gtest/gtest.h>

#include "base/prefs.h"
#include "platform/paths.h"
#include "shell/ui/fileopen.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct FakeTarget : IFileOpenTarget {
    QStringList logonParameters;
    bool reportRight = true;
    // Each import is recorded as "package -> folder".
    QStringList imports; // package + " -> " + folder
    QStringList folderContents;

    void showLogonView(const QString &parameter) override { logonParameters << parameter; }
    bool mayImportReports() override { return reportRight; }
    void importReportPackage(const QString &packageFile, const QString &folder) override
    {
        imports << packageFile + QStringLiteral(" -> ") + folder;
        // The folder is listed at import time, hidden entries included, so the test can prove
        // leftovers were removed before unpacking.
        folderContents = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

class OpeningAFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_prefs = std::make_unique<TPrefs>(m_dir.path(), m_dir.path() + QStringLiteral("/Ambrovex 2005.ini"));
        m_prefs->setUserScope(QStringLiteral("5"));
        Globals::Prefs = m_prefs.get();
        Globals::LoggedOn = false;
    }
    void TearDown() override
    {
        Globals::Prefs = nullptr;
        Globals::LoggedOn = false;
    }

    // Answers every box with answer and records what was shown.
    ScopedMessageAnswerer answerWith(MessageAnswer answer)
    {
        // Returned by value; the answerer stays in effect while the caller holds it, so tests put
        // it in braces to switch answers.
        return ScopedMessageAnswerer([this, answer](const ShownMessage &m) {
            shown << m;
            return answer;
        });
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TPrefs> m_prefs;
    FakeTarget target;
    QList<ShownMessage> shown;
};

} // namespace

TEST_F(OpeningAFile, KindByExtensionWithoutRegardToCase)
{
    struct Case { const char *path; TFileKind kind; };
    // The extension is matched without regard to case and only the last suffix counts. So
    // x.dbk.txt is Other, a bare name dbk with no dot is Other, and an empty path is Other.
    const Case cases[] = {
        {"/b/backup.dbk", TFileKind::Backup},  {"C.DBK", TFileKind::Backup},
        {"/r/pack.Rep", TFileKind::ReportPackage}, {"/r/x.dbk.txt", TFileKind::Other},
        {"/r/dbk", TFileKind::Other},          {"", TFileKind::Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fileKindOf(QString::fromLatin1(c.path)), c.kind) << c.path;
}

TEST_F(OpeningAFile, NothingHappensForEmptyOrOtherFiles)
{
    auto answerer = answerWith(mrYes);
    Globals::LoggedOn = true;
    OpenFile(QString(), target);
    OpenFile(QStringLiteral("/docs/letter.rtf"), target);
    EXPECT_TRUE(target.logonParameters.isEmpty());
    EXPECT_TRUE(target.imports.isEmpty());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(OpeningAFile, BackupWhileLoggedOffGoesStraightToTheLogonView)
{
    auto answerer = answerWith(mrNo);
    OpenFile(QStringLiteral("/backups/Clinic 2005.DBK"), target);
    // Logged off, so no question is asked first.
    EXPECT_EQ(target.logonParameters, QStringList{QStringLiteral("RESTORE=/backups/Clinic 2005.DBK")});
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(OpeningAFile, BackupWhileLoggedOnAsksToLogOffFirst)
{
    Globals::LoggedOn = true;
    {
        auto answerer = answerWith(mrNo);
        OpenFile(QStringLiteral("/b/a.dbk"), target);
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Log Off?"));
    EXPECT_EQ(shown[0].text, QStringLiteral("You must log off before you can perform a restore.\rDo you want to log off now?"));
    EXPECT_EQ(shown[0].checkBoxText, QStringLiteral("&Don't ask this question again"));
    EXPECT_TRUE(target.logonParameters.isEmpty());

    // Yes with the box ticked: proceeds, and the question is not asked again.
    {
        // Answers Yes with the checkbox ticked; that is saved in the preferences as the hidden
        // 'ConfirmLogoff' question.
        auto answerer = answerWith(MessageAnswer(mrYes, true));
        OpenFile(QStringLiteral("/b/a.dbk"), target);
    }
    EXPECT_EQ(target.logonParameters, QStringList{QStringLiteral("RESTORE=/b/a.dbk")});
    EXPECT_TRUE(m_prefs->IsHidden(QStringLiteral("ConfirmLogoff")));
    shown.clear();
    {
        auto answerer = answerWith(mrNo);
        OpenFile(QStringLiteral("/b/c.dbk"), target);
    }
    EXPECT_TRUE(shown.isEmpty());
    // Index 1 is the second logon request, since the first came from the Yes above.
    EXPECT_EQ(target.logonParameters.value(1), QStringLiteral("RESTORE=/b/c.dbk"));
}

TEST_F(OpeningAFile, ReportPackageNeedsALogonTheRightAndAYes)
{
    const QString package = QStringLiteral("/mail/Monthly Reports.rep");
    {
        auto answerer = answerWith(mrYes);
        // Checks run in this order: logon first, then the report right, then the confirmation.
        OpenFile(package, target);
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, TMsgDlgType::Warning);
    EXPECT_EQ(shown[0].text, QStringLiteral("Please logon before importing a report file."));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Not Logged On"));

    Globals::LoggedOn = true;
    target.reportRight = false;
    shown.clear();
    {
        auto answerer = answerWith(mrYes);
        OpenFile(package, target);
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Insufficient User Access"));

    target.reportRight = true;
    {
        auto answerer = answerWith(mrNo);
        // Answering No to the confirmation imports nothing.
        OpenFile(package, target);
    }
    EXPECT_TRUE(target.imports.isEmpty());

    // Left-overs of an earlier import are gone before the package is unpacked.
    const QString folder = paths().tempDir + QStringLiteral("/rep");
    // A leftover subfolder and a leftover file in the import folder show that everything in it is
    // removed.
    QDir().mkpath(folder + QStringLiteral("/old"));
    QFile stale(folder + QStringLiteral("/old.rtf"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    shown.clear();
    {
        auto answerer = answerWith(mrYes);
        OpenFile(package, target);
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, TMsgDlgType::Confirmation);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Monthly Reports.rep"))) << qPrintable(shown[0].text);
    EXPECT_EQ(target.imports, QStringList{package + QStringLiteral(" -> ") + folder});
    // The folder is empty at import time yet still exists, so it is cleared or recreated rather
    // than left deleted.
    EXPECT_TRUE(target.folderContents.isEmpty()) << qPrintable(target.folderContents.join(','));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
