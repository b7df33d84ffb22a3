#pragma once
#include "base/work.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

class QStatusBar;

// Shows TWork's progress: the first panel of the main window's status bar with a
// progress bar beside it, and on request the "Please Wait..." window with Cancel.
// While work runs every other window is disabled and the cursor is busy.
class TWorkDisplay : public QObject, public IWorkDisplay {
    Q_OBJECT
public:
    explicit TWorkDisplay(TWork *work, QObject *parent = nullptr);
    ~TWorkDisplay() override;

    // The main window hands over its status bar. firstPanel is the label that holds
    // panel 0 (hints and captions); when null one is added to the bar.
    void setStatusBar(QStatusBar *bar, QLabel *firstPanel = nullptr);
    QLabel *statusPanel() const { return m_panel; }
    QProgressBar *statusProgress() const { return m_statusBar; }
    // The "Please Wait..." window while it is shown.
    QWidget *waitWindow() const { return m_window; }
    QLabel *waitLabel() const { return m_windowLabel; }
    QProgressBar *waitProgress() const { return m_windowBar; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Windows disabled by the running work.
    QList<QWidget *> disabledWindows() const;

    // IWorkDisplay
    void workBegan() override;
    void workEnded() override;
    void showWindow() override;
    void showProgress(const QString &caption, int percent) override;
    void processEvents() override;
    QString statusText() const override;
    void clearStatus() override;

private:
    void closeWindow();
    void pumpEvents(bool force);

    TWork *m_work;
    QPointer<QLabel> m_panel;
    QPointer<QProgressBar> m_statusBar;
    QPointer<QWidget> m_window;
    QPointer<QLabel> m_windowLabel;
    QPointer<QProgressBar> m_windowBar;
    QPointer<QPushButton> m_cancel;
    QList<QPointer<QWidget>> m_disabled;
    QString m_text; // status text while there is no status bar
    bool m_cursorSet = false;
    QElapsedTimer m_lastPump;
};
