/*
 * On every kIntervalMs tick that is due, the timer is stopped and the check is handed to the
 * queue, or run at once. Check restarts the timer also when the check throws.
 */
#include "session/presence.h"

TPresence::TPresence(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Presence"));
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TPresence::timeout);
    m_timer.start();
}

void TPresence::timeout()
{
    if (m_due && !m_due())
        return;
    m_timer.stop();
    if (m_queue)
        m_queue();
    else
        Check();
}

void TPresence::Check()
{
    try {
        if (m_check)
            m_check();
    } catch (...) {
        m_timer.start();
        throw;
    }
    m_timer.start();
}
