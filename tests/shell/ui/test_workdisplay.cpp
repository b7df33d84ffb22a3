/*
 * Tests how TWorkDisplay shows the state of a TWork on screen. It covers the caption panel and
 * progress bar in the status bar, the disabling of other top-level windows with a wait cursor
 * while work runs, and an optional Please Wait window with a Cancel button. TWork keeps nested
 * operations opened by Start and closed by Stop or StopAll; the display follows each change, and
 * the fixture reads the results through panel() and bar(). TearDown stops all work and runs
 * pending deferred deletes, so no window, cursor or disabled state carries over into the next
 * test.
 */
#include <gtest/gtest.h>

#include "base/work.h"
#include "shell/ui/mymessageform.h"
#include "shell/ui/workdisplay.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

// Lets gtest print QString values in failure messages as quoted text instead of raw bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class WorkDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = std::make_unique<TWorkDisplay>(&work);
        main.setWindowTitle(QStringLiteral("main"));
        // Both windows are shown so that Start has visible top-level windows to disable and later
        // restore.
        display->setStatusBar(main.statusBar());
        main.show();
        other.show();
    }
    void TearDown() override
    {
        work.StopAll();
        // Objects released with deleteLater, such as the wait window, are destroyed now rather
        // than at some later point in event processing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString panel() const { return display->statusPanel()->text(); }
    // The status bar's percentage, or -1 while the bar is hidden.
    int bar() const
    {
        const QProgressBar *b = display->statusProgress();
        // isVisibleTo(&main) checks only whether the bar is shown within main, not whether main is
        // on screen.
        return b->isVisibleTo(&main) ? b->value() : -1;
    }

    TWork work;
    std::unique_ptr<TWorkDisplay> display;
    QMainWindow main;
    QWidget other;
};

} // namespace

TEST_F(WorkDisplayTest, InnerOperationKeepsTheOuterBarAndCaptionReturns)
{
    work.Start(QStringLiteral("A"), 100);
    work.SetPosition(50);
    EXPECT_EQ(panel(), QStringLiteral("A..."));
    EXPECT_EQ(bar(), 50);

    work.Start(QStringLiteral("B"), 100);
    EXPECT_EQ(panel(), QStringLiteral("B..."));
    // The outer operation is part-way at 50 %, so the inner operation with maximum 100 leaves the
    // bar showing the outer value, and its steps do not move it.
    EXPECT_EQ(bar(), 50);
    work.Step();
    work.Step();
    EXPECT_EQ(bar(), 50);

    work.Stop();
    EXPECT_EQ(panel(), QStringLiteral("A..."));
    EXPECT_EQ(bar(), 50);
    work.Step();
    // After the inner Stop, steps count against the outer operation again: 50 of 100 plus one step
    // is 51 %.
    EXPECT_EQ(bar(), 51);

    work.Stop();
    EXPECT_FALSE(work.Busy());
    EXPECT_EQ(panel(), QString());
    EXPECT_EQ(bar(), -1);
    // The hidden bar is reset to 0, so the next operation starts from an empty bar.
    EXPECT_EQ(display->statusProgress()->value(), 0);
}

TEST_F(WorkDisplayTest, InnerBarStartsFreshWhenTheOuterOneIsAtAnEnd)
{
    struct Case { int outerPos; int innerMax; int innerPos; int shown; };
    // In the third case the inner maximum is 10, so the bar shows the inner operation: 3 of 10 is
    // 30 %.
    const Case cases[] = {
        {0, 100, 30, 30},  // outer at 0 %: the inner bar is shown
        {100, 100, 30, 30}, // outer at 100 %
        {50, 10, 3, 30},   // the rule only concerns inner maximum 100
        {50, 100, 30, 50}, // part-way: the outer bar stays
    };
    for (const Case &c : cases) {
        work.Start(QStringLiteral("Outer"), 100);
        work.SetPosition(c.outerPos);
        work.Start(QStringLiteral("Inner"), c.innerMax);
        work.SetPosition(c.innerPos);
        EXPECT_EQ(bar(), c.shown) << c.outerPos << " " << c.innerMax;
        work.StopAll();
    }
}

TEST_F(WorkDisplayTest, CaptionsGetDotsAndAnEmptyOneKeepsThePanel)
{
    struct Case { const char *caption; const char *shown; };
    // Three dots are added unless the caption already ends in a dot, and an empty top-level
    // caption shows "Working...".
    const Case cases[] = {{"Loading", "Loading..."}, {"Done.", "Done."}, {"Wait...", "Wait..."}, {"", "Working..."}};
    for (const Case &c : cases) {
        work.Start(QString::fromLatin1(c.caption));
        EXPECT_EQ(panel(), QString::fromLatin1(c.shown));
        work.Stop();
    }
    // Hint text left in the panel from before is cleared by the first Start.
    display->statusPanel()->setText(QStringLiteral("Open the diary"));
    work.Start(QString());
    EXPECT_EQ(panel(), QStringLiteral("Working..."));
    work.Start(QStringLiteral("Outer"));
    // An empty caption on a nested operation leaves the outer caption showing instead of
    // "Working...".
    work.Start(QString());
    EXPECT_EQ(panel(), QStringLiteral("Outer..."));
    // SetCaption renames the innermost running operation, and the panel follows at once.
    work.SetCaption(QStringLiteral("Renamed"));
    EXPECT_EQ(panel(), QStringLiteral("Renamed..."));
    work.StopAll();
    // Nothing running: ignored.
    work.SetCaption(QStringLiteral("ignored"));
    work.SetPosition(5);
    EXPECT_EQ(panel(), QString());
}

TEST_F(WorkDisplayTest, OtherWindowsAreDisabledWhileBusyAndRestoredAfter)
{
    QWidget alreadyDisabled;
    alreadyDisabled.show();
    // This window was disabled before any work began, so restoring must leave it disabled: only
    // windows the display disabled itself are re-enabled.
    alreadyDisabled.setEnabled(false);
    auto *doomed = new QWidget;
    doomed->show();

    work.Start(QStringLiteral("First"));
    EXPECT_FALSE(main.isEnabled());
    EXPECT_FALSE(other.isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // The display must cope with a window it disabled being deleted before the windows are
    // restored.
    delete doomed; // a remembered window that goes away meanwhile
    work.Start(QStringLiteral("Second"));
    work.StopAll();
    work.Stop(); // one Stop too many after StopAll: harmless

    EXPECT_FALSE(work.Busy());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(alreadyDisabled.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The list of disabled windows is emptied, so the next operation starts with nothing
    // remembered.
    EXPECT_TRUE(display->disabledWindows().isEmpty());

    // The next operation disables and restores again.
    {
        // TWorkScope starts work on construction and stops it when the block ends, disabling and
        // restoring main like a Start and Stop pair.
        TWorkScope scope(&work, QStringLiteral("Scoped"));
        EXPECT_FALSE(main.isEnabled());
    }
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WorkDisplayTest, PleaseWaitWindowCancelsALongLoop)
{
    // The third argument asks for the Please Wait window, which stays enabled while main is
    // disabled.
    work.Start(QStringLiteral("Importing"), 1000, true);
    QPointer<QWidget> window = display->waitWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Please Wait..."));
    EXPECT_EQ(display->waitLabel()->text(), QStringLiteral("Importing..."));
    EXPECT_EQ(display->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(main.isEnabled());

    work.SetPosition(500);
    // 500 of a maximum of 1000 is 50 % in the window's own bar.
    EXPECT_EQ(display->waitProgress()->value(), 50);

    // A click queued while the loop runs gets through its event processing.
    QPushButton *cancel = display->cancelButton();
    // The click is posted with zero delay, so it is delivered only when the loop calls
    // ProcessEvents, showing that ProcessEvents passes input through and that Cancel sets
    // Cancelled.
    QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    QElapsedTimer clock;
    clock.start();
    int steps = 0;
    // The 3 s bound ends the loop if the click never arrives, and the check below then fails.
    while (!work.Cancelled() && clock.elapsed() < 3000) {
        work.Step();
        work.ProcessEvents();
        ++steps;
    }
    EXPECT_TRUE(work.Cancelled());
    EXPECT_LT(clock.elapsed(), 3000);

    // A nested Start asking for the window again reuses it.
    work.Start(QStringLiteral("Inner"), 0, true);
    EXPECT_EQ(display->waitWindow(), window.data());
    EXPECT_EQ(display->waitLabel()->text(), QStringLiteral("Inner..."));

    work.StopAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // StopAll released the window with deleteLater and cleared the cancel flag, so the QPointer is
    // null once deferred deletes have run.
    EXPECT_FALSE(window);
    EXPECT_FALSE(work.Cancelled());
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(WorkDisplayTest, WaitWindowStaysUsableWhenAModalDialogStartedTheWork)
{
    QDialog dialog(&main);
    dialog.setModal(true);
    bool cancelled = false;
    bool dialogDisabled = false;
    // The work starts inside dialog.exec(), while the modal dialog blocks input to the other
    // windows.
    QTimer::singleShot(0, &dialog, [&] {
        work.Start(QStringLiteral("Backing up"), 0, true);
        dialogDisabled = !dialog.isEnabled();
        // Clicked through the window system, where modality blocks input.
        QPushButton *cancel = display->cancelButton();
        QWindow *handle = display->waitWindow()->windowHandle();
        // A click sent to the QWindow goes through the window system, where modal blocking
        // applies, unlike a click sent straight to the widget; the wait window must still receive
        // it.
        QTest::mouseClick(handle, Qt::LeftButton, {}, cancel->mapTo(display->waitWindow(), cancel->rect().center()));
        cancelled = work.Cancelled();
        work.Stop();
        dialog.accept();
    });
    // Rejects after 5 s, so a stuck test fails on the Accepted check instead of hanging.
    QTimer::singleShot(5000, &dialog, [&] { dialog.reject(); });
    EXPECT_EQ(dialog.exec(), int(QDialog::Accepted));
    EXPECT_TRUE(dialogDisabled);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(WorkDisplayTest, MessageBoxDuringWorkCanBeAnswered)
{
    // The message form is told which window is the main one, so it can be shown over main while
    // the work has main disabled.
    TMyMessageForm::setMainWindow(&main);
    work.Start(QStringLiteral("Saving"));
    ASSERT_FALSE(main.isEnabled());
    TMyMessageForm box(TMsgDlgType::Confirmation, QStringLiteral("Continue?"), {}, {TMsgDlgBtn::Yes, TMsgDlgBtn::No},
                       {}, 60, {}, &main);
    // The box and its buttons stay enabled even though main is disabled, so the user can still
    // answer.
    EXPECT_TRUE(box.isEnabled());
    EXPECT_TRUE(box.button(TMsgDlgBtn::Yes)->isEnabled());
    work.StopAll();
    TMyMessageForm::setMainWindow(nullptr);
}
