/*
 * Keeps a stack of nested progress items and mirrors the innermost caption and bar on an optional
 * display. Start pushes an item and Stop pops it; popping the last one goes through StopAll, which
 * clears the cancel flag and tells the display the work ended. The setters and Step change only
 * the innermost item, and every change redraws.
 */
#include "base/work.h"

void TWork::Start(const QString &caption, int maximum, bool showWindow)
{
    const bool first = m_items.isEmpty();
    if (first && m_display)
        m_display->clearStatus();

    Item item;
    item.caption = caption;
    item.maximum = maximum > 0 ? maximum : 0;
    // An inner operation must not reset the bar of an outer one that is part-way.
    if (item.maximum == 100 && !first) {
        const int shown = shownPercent();
        if (shown > 0 && shown < 100)
            item.maximum = 0;
    }
    m_items.append(item);

    if (showWindow && m_display)
        m_display->showWindow();
    if (first && m_display)
        m_display->workBegan();
    redraw();
}

void TWork::Stop()
{
    if (m_items.isEmpty())
        return;
    // The last item is removed through StopAll so the cancel flag and shown caption are cleared
    // and workEnded is sent.
    if (m_items.size() == 1) {
        StopAll();
        return;
    }
    m_items.removeLast();
    redraw();
}

void TWork::StopAll()
{
    const bool wasBusy = !m_items.isEmpty();
    m_items.clear();
    // A Cancel in one run does not carry into the next.
    m_cancelled = false;
    m_shownCaption.clear();
    if (m_display && wasBusy)
        m_display->workEnded();
}

void TWork::Step()
{
    if (m_items.isEmpty())
        return;
    ++m_items.last().position;
    redraw();
}

void TWork::StepBack()
{
    if (m_items.isEmpty())
        return;
    --m_items.last().position;
    redraw();
}

void TWork::SetPosition(int value)
{
    if (m_items.isEmpty())
        return;
    m_items.last().position = value;
    redraw();
}

void TWork::SetMaximum(int value)
{
    if (m_items.isEmpty())
        return;
    m_items.last().maximum = value > 0 ? value : 0;
    redraw();
}

void TWork::SetCaption(const QString &text)
{
    if (m_items.isEmpty())
        return;
    m_items.last().caption = text;
    redraw();
}

void TWork::ProcessEvents()
{
    if (m_display)
        m_display->processEvents();
}

int TWork::shownPercent() const
{
    // The bar belongs to the innermost item that has a maximum.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        if (it->maximum > 0) {
            // Widened to 64 bits so position * 100 cannot overflow. Example: position 3 of maximum
            // 8 gives 37, and a position past the maximum is clamped to 100.
            const int pct = int(qint64(it->position) * 100 / it->maximum);
            return qBound(0, pct, 100);
        }
    }
    return -1;
}

void TWork::redraw()
{
    if (m_items.isEmpty())
        return;
    // The innermost non-empty caption is shown; "..." is added unless it ends with ".".
    QString caption;
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        if (!it->caption.isEmpty()) {
            caption = it->caption;
            break;
        }
    }
    // With no caption anywhere in the stack, the display's current status text is kept (or the
    // last shown caption when there is no display), falling back to "Working...".
    if (caption.isEmpty()) {
        const QString current = m_display ? m_display->statusText() : m_shownCaption;
        caption = current.isEmpty() ? QStringLiteral("Working...") : current;
    } else if (!caption.endsWith(QLatin1Char('.'))) {
        caption += QStringLiteral("...");
    }
    m_shownCaption = caption;
    if (m_display)
        m_display->showProgress(caption, shownPercent());
}

TWorkScope::TWorkScope(TWork *work, const QString &caption, int maximum, bool showWindow) : m_work(work)
{
    if (m_work)
        m_work->Start(caption, maximum, showWindow);
}

TWorkScope::~TWorkScope()
{
    if (m_work)
        m_work->Stop();
}
