#pragma once
#include <QObject>
#include <QTimer>

#include <functional>

// Every three minutes while a user is logged on, the check that this computer's Logon
// row is still there (another computer's logon may have taken the user's place). The
// timer only asks for the check; it runs when the program is idle, and the timer starts
// again once it has run, also when it failed.
class TPresence : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 180000;

    explicit TPresence(QObject *parent = nullptr);

    QTimer &timer() { return m_timer; }
    // The check itself (the logon's; none until someone can log on).
    void setCheck(std::function<void()> check) { m_check = std::move(check); }
    // Whether a check is due when the timer fires (someone is logged on).
    void setDue(std::function<bool()> due) { m_due = std::move(due); }
    // Runs Check later; at once when none is set.
    void setQueue(std::function<void()> queue) { m_queue = std::move(queue); }

    void Check();

private:
    void timeout();

    QTimer m_timer;
    std::function<void()> m_check;
    std::function<bool()> m_due;
    std::function<void()> m_queue;
};
