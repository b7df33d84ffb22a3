/*
 * Shows the progress of a long-running TWork in three places. It fills a status-bar panel with a
 * small progress bar, and it can open a modal "Please Wait..." window with a Cancel button. The
 * display links itself to the work on construction and unlinks on destruction. workBegan sets a
 * wait cursor and disables visible top-level windows; workEnded undoes exactly that, closes the
 * wait window and clears the status. Progress updates let the event loop run at most every 50 ms,
 * unless forced, so repaints and Cancel clicks get through without slowing tight loops.
 */
#include "shell/ui/workdisplay.h"
#include "shell/ui/guarded.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Repainting on every step would dominate tight loops; a Cancel click still gets
// through within this time.
constexpr qint64 kPumpIntervalMs = 50;

// Popups, tooltips, splash screens and the desktop are never disabled, so only ordinary windows
// and dialogs are locked during work.
bool isPlainWindow(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

} // namespace

TWorkDisplay::TWorkDisplay(TWork *work, QObject *parent) : QObject(parent), m_work(work)
{
    // The work reports its progress to this display from now on.
    if (m_work)
        m_work->setDisplay(this);
}

TWorkDisplay::~TWorkDisplay()
{
    // The link is cleared only if it still points here, so a display that has since taken over the
    // work keeps its link.
    if (m_work && m_work->display() == this)
        m_work->setDisplay(nullptr);
    workEnded();
    delete m_window.data();
}

void TWorkDisplay::setStatusBar(QStatusBar *bar, QLabel *firstPanel)
{
    // A null bar detaches both status widgets; later updates then change only the stored text and
    // the wait window.
    if (!bar) {
        m_panel = nullptr;
        m_statusBar = nullptr;
        return;
    }
    if (!firstPanel) {
        // Without a given panel, a new label is added with stretch 1, so it takes the bar's free
        // width.
        firstPanel = new QLabel(bar);
        bar->addWidget(firstPanel, 1);
    }
    firstPanel->setAccessibleName(QStringLiteral("Status"));
    // Text set before the bar was attached is shown at once.
    firstPanel->setText(m_text);
    m_panel = firstPanel;

    auto *progress = new QProgressBar(bar);
    progress->setObjectName(QStringLiteral("pbWork"));
    progress->setAccessibleName(QStringLiteral("Progress"));
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setMaximumWidth(160);
    // Shown only once showProgress receives a percentage of 0 or more.
    progress->setVisible(false);
    bar->addPermanentWidget(progress);
    m_statusBar = progress;
}

QList<QWidget *> TWorkDisplay::disabledWindows() const
{
    QList<QWidget *> list;
    // Windows destroyed since they were disabled are skipped.
    for (const QPointer<QWidget> &w : m_disabled)
        if (w)
            list << w.data();
    return list;
}

void TWorkDisplay::workBegan()
{
    // The override cursor is set only once; nested workBegan calls would otherwise stack overrides
    // that a single workEnded restores only one of.
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        // Windows already disabled are skipped, so workEnded does not enable windows that
        // something else disabled.
        if (w == m_window || !w->isVisible() || !w->isEnabled() || !isPlainWindow(w))
            continue;
        w->setEnabled(false);
        m_disabled << QPointer<QWidget>(w);
    }
    // Disabling its owner would have disabled it too.
    if (m_window)
        m_window->setEnabled(true);
}

void TWorkDisplay::workEnded()
{
    // Only the windows this display disabled are re-enabled; after the list is cleared, a second
    // call has nothing to undo.
    for (const QPointer<QWidget> &w : std::as_const(m_disabled))
        if (w)
            w->setEnabled(true);
    m_disabled.clear();
    closeWindow();
    clearStatus();
    if (m_statusBar) {
        m_statusBar->setValue(0);
        m_statusBar->setVisible(false);
    }
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

void TWorkDisplay::showWindow()
{
    // Only one wait window at a time; a second call keeps the existing one.
    if (m_window)
        return;
    auto *window = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("TWorkForm"));
    window->setWindowTitle(QStringLiteral("Please Wait..."));
    window->setAccessibleName(window->windowTitle());
    // Because of this attribute, closeWindow's close() deletes the window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Stays answerable even when a modal dialog started the work.
    window->setWindowModality(Qt::ApplicationModal);

    auto *label = new QLabel(QStringLiteral("Working..."), window);
    label->setObjectName(QStringLiteral("lbCaption"));
    label->setAccessibleName(QStringLiteral("Working"));
    label->setMinimumWidth(280);
    auto *bar = new QProgressBar(window);
    bar->setObjectName(QStringLiteral("pbProgress"));
    bar->setAccessibleName(QStringLiteral("Progress"));
    bar->setRange(0, 100);
    bar->setValue(0);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), window);
    cancel->setObjectName(QStringLiteral("btCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    TWork *work = m_work;
    // The Cancel click checks that work is non-null before asking it to cancel.
    connectGuarded(cancel, &QPushButton::clicked, window, [work] {
        if (work)
            work->Cancel();
    });

    auto *layout = new QVBoxLayout(window);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);

    m_window = window;
    m_windowLabel = label;
    m_windowBar = bar;
    m_cancel = cancel;

    // If the work is already running, the new window picks up the work's current caption and
    // percentage; a negative percentage shows as 0.
    if (m_work && m_work->Busy()) {
        label->setText(m_work->shownCaption().isEmpty() ? QStringLiteral("Working...") : m_work->shownCaption());
        const int pct = m_work->shownPercent();
        bar->setValue(pct < 0 ? 0 : pct);
    }
    window->setEnabled(true);
    window->show();
    window->raise();
    // Forced, so the window is painted at once even if a pump ran within the last 50 ms.
    pumpEvents(true);
}

void TWorkDisplay::closeWindow()
{
    if (m_window)
        m_window->close(); // frees itself
    // Nulled either way, so a later showWindow builds a fresh window.
    m_window = nullptr;
}

// A negative percent means "no figure": it hides the status-bar progress but leaves the window's
// bar at its last value. The caption is stored even without a panel, so statusText and a later
// setStatusBar still have it. Events are pumped only while the wait window is open.
void TWorkDisplay::showProgress(const QString &caption, int percent)
{
    if (m_panel)
        m_panel->setText(caption);
    m_text = caption;
    if (m_statusBar) {
        m_statusBar->setVisible(percent >= 0);
        if (percent >= 0)
            m_statusBar->setValue(percent);
    }
    if (m_window) {
        if (m_windowLabel)
            m_windowLabel->setText(caption);
        if (m_windowBar && percent >= 0)
            m_windowBar->setValue(percent);
        pumpEvents(false);
    }
}

void TWorkDisplay::processEvents()
{
    pumpEvents(false);
}

QString TWorkDisplay::statusText() const
{
    return m_panel ? m_panel->text() : m_text;
}

void TWorkDisplay::clearStatus()
{
    m_text.clear();
    if (m_panel)
        m_panel->clear();
}

void TWorkDisplay::pumpEvents(bool force)
{
    // The first call always pumps because the timer is not yet started. Afterwards, with steps 20
    // ms apart, events run about every third step.
    if (!force && m_lastPump.isValid() && m_lastPump.elapsed() < kPumpIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_lastPump.start();
}
