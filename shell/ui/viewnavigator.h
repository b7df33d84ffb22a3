#pragma once
#include "shell/viewhistory.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>

class IMainWindow;
class TBaseFrame;

// The views of the main window's central panel: made on first use and kept until
// log-off, one shown at a time, with the back and forward history of view types.
class TViewNavigator {
public:
    using ViewFactory = std::function<TBaseFrame *()>;

    ~TViewNavigator();

    void setMainWindow(IMainWindow *main) { m_main = main; }
    void Register(int viewType, ViewFactory factory) { m_factories[viewType] = std::move(factory); }

    TBaseFrame *FindView(int viewType) const;
    TBaseFrame *CurrentView() const;
    QList<TBaseFrame *> Views() const;
    TViewHistory &history() { return m_history; }
    const TViewHistory &history() const { return m_history; }

    // The view of the type, made and initialised the first time. Raises
    // "TController.MountFrame failed : FrameType not implemented" for a type nobody registered.
    TBaseFrame *Obtain(int viewType);
    // Hides the current view (entered in the history when asked); none is current then.
    void LeaveCurrent(bool addToHistory);
    // Shows the view in the panel and activates it; it becomes the current one.
    void Present(TBaseFrame *view);
    // Frees every view but those of the type (at log-off, all but the logon view).
    void FreeAllBut(int viewType);
    // Shows the history's state on the main window's back and forward commands.
    void UpdateBackForward();

private:
    IMainWindow *m_main = nullptr;
    QHash<int, ViewFactory> m_factories;
    QList<QPointer<TBaseFrame>> m_views;
    QPointer<TBaseFrame> m_current;
    TViewHistory m_history;
};
