#pragma once
#include <QString>
#include <QVector>

// What the progress indicator shows. The main window supplies one (status bar
// and "Please Wait..." window); without one, progress is tracked but not shown.
class IWorkDisplay {
public:
    virtual ~IWorkDisplay() = default;
    // The first item started: disable other windows, show the busy cursor.
    virtual void workBegan() = 0;
    // Everything stopped: re-enable, close the window, clear the status bar.
    virtual void workEnded() = 0;
    // Show the "Please Wait..." window with a Cancel button if it is not shown.
    virtual void showWindow() = 0;
    // Caption and bar; percent < 0 hides the bar.
    virtual void showProgress(const QString &caption, int percent) = 0;
    // Let the display repaint and the Cancel button be pressed during long work.
    virtual void processEvents() = 0;
    // Text currently in the status bar's first panel.
    virtual QString statusText() const = 0;
    virtual void clearStatus() = 0;
};

// Nested progress indicator. Every Start is matched by one Stop, also on failure;
// only the outermost pair shows and hides the display.
class TWork {
public:
    struct Item {
        QString caption;
        int maximum = 0;
        int position = 0;
    };

    void setDisplay(IWorkDisplay *display) { m_display = display; }
    IWorkDisplay *display() const { return m_display; }

    void Start(const QString &caption, int maximum = 0, bool showWindow = false);
    void Stop();
    void StopAll();
    void Step();
    void StepBack();
    void SetPosition(int value);
    void SetMaximum(int value);
    void SetCaption(const QString &text);
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }
    bool Busy() const { return !m_items.isEmpty(); }
    // Gives the display a chance to repaint and take a Cancel click.
    void ProcessEvents();

    // What is shown now, for the display and for tests.
    QString shownCaption() const { return m_shownCaption; }
    int shownPercent() const; // -1 when no bar is shown
    int depth() const { return int(m_items.size()); }
    const Item *current() const { return m_items.isEmpty() ? nullptr : &m_items.last(); }

private:
    void redraw();

    QVector<Item> m_items;
    bool m_cancelled = false;
    QString m_shownCaption;
    IWorkDisplay *m_display = nullptr;
};

// Starts on construction and stops on destruction, so an exception cannot leave
// the indicator running.
class TWorkScope {
public:
    TWorkScope(TWork *work, const QString &caption, int maximum = 0, bool showWindow = false);
    ~TWorkScope();
    TWorkScope(const TWorkScope &) = delete;
    TWorkScope &operator=(const TWorkScope &) = delete;

private:
    TWork *m_work;
};
