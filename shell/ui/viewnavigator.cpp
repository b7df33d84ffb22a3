/*
 * Manages the main window's central views. Registered factories create each view type once,
 * m_views keeps them, and one at a time is current, shown in the main window's stacked panel. A
 * view switch calls LeaveCurrent, which records history, updates back and forward and hides and
 * deactivates the old view, then Present, which adds, shows and activates the new one. Views are
 * held by QPointer, so one deleted elsewhere simply drops out of the lists.
 */
#include "shell/ui/viewnavigator.h"

#include "base/exceptions.h"
#include "shell/ui/baseframe.h"
#include "shell/ui/imainwindow.h"

#include <QStackedWidget>

TViewNavigator::~TViewNavigator()
{
    // Views already destroyed elsewhere give a null pointer here, and deleting null does nothing.
    for (const QPointer<TBaseFrame> &view : std::as_const(m_views))
        delete view.data();
}

TBaseFrame *TViewNavigator::CurrentView() const { return m_current.data(); }

QList<TBaseFrame *> TViewNavigator::Views() const
{
    QList<TBaseFrame *> list;
    for (const QPointer<TBaseFrame> &v : m_views)
        if (v)
            list << v.data();
    return list;
}

// Returns the first live view of the type, or null.
TBaseFrame *TViewNavigator::FindView(int viewType) const
{
    for (const QPointer<TBaseFrame> &v : m_views)
        if (v && v->viewType() == viewType)
            return v.data();
    return nullptr;
}

// The factory must return a non-null view. If Initialize throws, the view is deleted and the
// exception passes on, so a half-made view is never kept.
TBaseFrame *TViewNavigator::Obtain(int viewType)
{
    if (TBaseFrame *view = FindView(viewType))
        return view;
    const ViewFactory factory = m_factories.value(viewType);
    if (!factory)
        throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("MountFrame"),
                             QStringLiteral("FrameType not implemented"));
    TBaseFrame *view = factory();
    // The type is set before Initialize, so the view knows its type while it initialises.
    view->setViewType(viewType);
    try {
        view->Initialize();
    } catch (...) {
        delete view;
        throw;
    }
    m_views.append(view);
    return view;
}

void TViewNavigator::LeaveCurrent(bool addToHistory)
{
    TBaseFrame *view = m_current.data();
    if (!view)
        return;
    // History and the back and forward state are updated before the view is hidden and
    // deactivated.
    if (addToHistory)
        m_history.Leave(view->viewType());
    UpdateBackForward();
    view->hide();
    if (m_main) {
        if (QStackedWidget *panel = m_main->viewPanel())
            panel->removeWidget(view);
    }
    view->Deactivate();
    m_current = nullptr;
}

// Does not leave the current view; callers call LeaveCurrent first. m_current is set before
// Activate, so CurrentView already returns this view during activation.
void TViewNavigator::Present(TBaseFrame *view)
{
    if (m_main) {
        if (QStackedWidget *panel = m_main->viewPanel()) {
            panel->addWidget(view);
            panel->setCurrentWidget(view);
        }
        m_main->clearCommonTasks();
    }
    view->show();
    m_current = view;
    view->Activate();
    view->PostFirstMessage();
}

void TViewNavigator::FreeAllBut(int viewType)
{
    // Survivors keep their original order.
    QList<QPointer<TBaseFrame>> kept;
    for (const QPointer<TBaseFrame> &v : std::as_const(m_views)) {
        if (!v)
            continue;
        if (v->viewType() == viewType) {
            kept << v;
        } else {
            v->hide();
            // The view may be the one whose command led here; it goes once that is over.
            v->deleteLater();
        }
    }
    m_views = kept;
}

void TViewNavigator::UpdateBackForward()
{
    if (m_main)
        m_main->setBackForwardEnabled(m_history.CanGoBack(), m_history.CanGoForward());
}
