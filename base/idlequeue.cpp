/*
 * Keeps deferred callbacks in a vector, in the order they were queued. find gives Queue, Unqueue
 * and IsQueued one shared identity rule: same key, same object, and whether there was an object at
 * all. Run takes items from the front until none are left.
 */
#include "base/idlequeue.h"

int TIdleQueue::find(QObject *target, const QByteArray &key) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items[i];
        // A null object only matches items queued without one. An item whose object has been
        // destroyed is therefore not found by passing null.
        if (item.key == key && item.hasTarget == (target != nullptr) && item.target.data() == target)
            return int(i);
    }
    return -1;
}

bool TIdleQueue::Queue(QObject *target, const QByteArray &key, Callback callback)
{
    if (find(target, key) >= 0)
        return false;
    m_items.push_back(Item{QPointer<QObject>(target), target != nullptr, key, std::move(callback)});
    return true;
}

void TIdleQueue::Unqueue(QObject *target, const QByteArray &key)
{
    const int i = find(target, key);
    if (i >= 0)
        m_items.erase(m_items.begin() + i);
}

bool TIdleQueue::IsQueued(QObject *target, const QByteArray &key) const { return find(target, key) >= 0; }

void TIdleQueue::Run()
{
    while (!m_items.empty()) {
        // The item is removed before its callback runs. A callback can queue itself again, and one
        // that throws leaves only the later items queued.
        Item item = std::move(m_items.front());
        m_items.erase(m_items.begin());
        if (item.hasTarget && !item.target)
            continue;
        item.callback();
    }
}
