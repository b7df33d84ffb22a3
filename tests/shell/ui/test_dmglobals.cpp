/*
 * Checks two things. First, it checks how pipe-separated file filters become Qt dialog filters.
 * Second, it checks the lifetime of the TdmGlobals instance: it is built, the globals it publishes
 * are inspected, and a static lifetime observer reports the order in which application objects are
 * created and freed. The last test checks that ApplyEditStyles fixes the height of plain line
 * edits only. Each test lets its TdmGlobals go before the next one builds another, because a
 * second live instance throws.
 */
#include <gtest/gtest.h>

#include "base/prefs.h"
#include "platform/paths.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/sounds.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

TEST(FileFilter, ConvertedToQtForm)
{
    // Each case pairs description|patterns input with its Qt form. Patterns split by ';' become
    // space-separated inside parentheses, several pairs join with ';;' and '*.*' becomes '*'. An
    // empty description falls back to the pattern, an empty pattern becomes '*', and a trailing
    // '|' adds nothing.
    struct Case { const char *given; const char *qt; };
    const Case cases[] = {
        {"Backup Files (*.dbk)|*.dbk", "Backup Files (*.dbk)"},
        {"Text|*.txt;*.csv", "Text (*.txt *.csv)"},
        {"All Files (*.*)|*.*", "All Files (*)"},
        {"Pictures (JPEG)|*.jpg;*.jpeg", "Pictures (JPEG) (*.jpg *.jpeg)"},
        {"Reports|*.rep|Backups|*.dbk", "Reports (*.rep);;Backups (*.dbk)"},
        {"|*.csv", "*.csv (*.csv)"},
        {"Anything|", "Anything (*)"},
        {"Text|*.txt|", "Text (*.txt)"},
        {"", ""},
    };
    // The streamed input names the failing case, since all cases share one assertion.
    for (const Case &c : cases)
        EXPECT_EQ(ConvertFileFilter(QString::fromUtf8(c.given)), QString::fromUtf8(c.qt)) << c.given;
}

TEST(FileFilter, AllFilesAlwaysOfferedLast)
{
    // An empty filter gives only the catch-all entry. A non-empty one gets it appended after a
    // '|', so after conversion 'All Files (*)' comes last, after ';;'.
    EXPECT_EQ(WithAllFilesFilter(QString()), QStringLiteral("All Files (*.*)|*.*"));
    EXPECT_EQ(WithAllFilesFilter(QStringLiteral("Report Packages (*.rep)|*.rep")),
              QStringLiteral("Report Packages (*.rep)|*.rep|All Files (*.*)|*.*"));
    EXPECT_EQ(ConvertFileFilter(WithAllFilesFilter(QStringLiteral("Report Packages (*.rep)|*.rep"))),
              QStringLiteral("Report Packages (*.rep);;All Files (*)"));
}

TEST(DmGlobals, CreatesAndFreesTheApplicationObjectsInOrder)
{
    // The order the objects must follow; those not built yet simply do not show up.
    const QStringList creationOrder = {"TPrefs", "TVmAgent", "TStaff", "TAccess", "TWork", "TSettings",
                                       "TController", "TMsgMonitor", "TFileMonitor", "TPerSelHookManager", "TAvail"};
    const QStringList freeOrder = {"TAvail", "TPerSelHookManager", "TMsgMonitor", "TFileMonitor", "TController",
                                   "TSettings", "TWork", "TAccess", "TStaff", "TVmAgent", "TPrefs"};

    QStringList created, freed;
    // Recorded inside the observer at the moment TWork is reported freed. Once teardown finishes,
    // Globals::Prefs is already null and could no longer show that preferences outlived the work
    // object.
    bool prefsAliveWhileWorkFreed = false;
    // The observer is static and captures locals by reference, so it must be cleared again before
    // this test returns.
    TdmGlobals::setLifetimeObserver([&](const QString &name, bool isCreated) {
        (isCreated ? created : freed) << name;
        if (!isCreated && name == QLatin1String("TWork"))
            prefsAliveWhileWorkFreed = Globals::Prefs != nullptr;
    });

    // A file left in the temp directory beforehand proves that construction empties that
    // directory.
    QFile stale(paths().tempDir + QStringLiteral("/stale.tmp"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    auto globals = std::make_unique<TdmGlobals>();
    EXPECT_EQ(TdmGlobals::instance(), globals.get());
    // Constructing a second instance while one lives must throw, so instance() stays unambiguous.
    EXPECT_THROW(TdmGlobals(), std::exception); // exactly one
    EXPECT_NE(Globals::Prefs, nullptr);
    EXPECT_NE(Globals::Work, nullptr);
    EXPECT_EQ(Globals::Prefs->userScope(), QStringLiteral("All Users"));
    // ComputerID must be exactly eight decimal digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{8}$")).match(Globals::ComputerID).hasMatch());
    EXPECT_GE(globals->idCounterStart(), 0);
    EXPECT_LT(globals->idCounterStart(), 100);
    EXPECT_EQ(globals->versionText(), QStringLiteral("3.02"));
    EXPECT_FALSE(QFile::exists(stale.fileName())) << "TempDir was not wiped";
    ASSERT_NE(globals->sounds(), nullptr);
    EXPECT_EQ(globals->sounds()->path(sndLogon), paths().soundsDir + QStringLiteral("/Logon.wav"));
    // Resetting runs the destructor, which must free the objects in order and null every global
    // checked below.
    globals.reset();

    TdmGlobals::setLifetimeObserver({});
    EXPECT_EQ(TdmGlobals::instance(), nullptr);
    EXPECT_EQ(Globals::Prefs, nullptr);
    EXPECT_EQ(Globals::Work, nullptr);
    EXPECT_TRUE(prefsAliveWhileWorkFreed);

    ASSERT_TRUE(created.contains(QStringLiteral("TPrefs")));
    ASSERT_TRUE(created.contains(QStringLiteral("TWork")));
    // Only objects actually built are expected, so both fixed orders are filtered by the created
    // names. For example, if TAvail was never built, both expected lists simply omit it, while the
    // rest must still appear in the same relative order. The free order is not an exact reverse:
    // TMsgMonitor is freed before TFileMonitor in both lists.
    QStringList expectedCreated, expectedFreed;
    for (const QString &name : creationOrder)
        if (created.contains(name))
            expectedCreated << name;
    for (const QString &name : freeOrder)
        if (created.contains(name))
            expectedFreed << name;
    // Compared as joined strings so that a mismatch prints both whole sequences.
    EXPECT_EQ(created.join(QStringLiteral(", ")).toStdString(), expectedCreated.join(QStringLiteral(", ")).toStdString());
    EXPECT_EQ(freed.join(QStringLiteral(", ")).toStdString(), expectedFreed.join(QStringLiteral(", ")).toStdString());
}

TEST(DmGlobals, EditStylesSizeSingleLineEditsOnly)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new QLineEdit(&form);
    auto *memo = new QPlainTextEdit(&form);
    auto *spin = new QSpinBox(&form);
    auto *combo = new QComboBox(&form);
    combo->setEditable(true);
    for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(memo), static_cast<QWidget *>(spin),
                       static_cast<QWidget *>(combo)})
        layout->addWidget(w);
    // Heights are recorded before styling so the test can prove they were left alone.
    const int memoHeight = memo->maximumHeight();
    // The spin box's own line edit is reached as a child; styling must skip it even though it is a
    // QLineEdit.
    QLineEdit *spinEdit = spin->findChild<QLineEdit *>();
    ASSERT_NE(spinEdit, nullptr);
    const int spinEditMax = spinEdit->maximumHeight();

    auto globals = std::make_unique<TdmGlobals>();
    globals->ApplyEditStyles(&form);
    // Only the standalone QLineEdit is pinned, with minimum and maximum height both 22 pixels.
    EXPECT_EQ(edit->minimumHeight(), 22);
    EXPECT_EQ(edit->maximumHeight(), 22);
    EXPECT_EQ(memo->maximumHeight(), memoHeight);
    EXPECT_EQ(spinEdit->maximumHeight(), spinEditMax);
}
