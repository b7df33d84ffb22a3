#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

// Work deferred until the current event has been handled. A callback is identified
// by its object and a key (for methods: the method itself) and is queued only once.
class TIdleQueue {
public:
    using Callback = std::function<void()>;

    // Adds the callback unless one with the same object and key is queued. A callback
    // whose object is destroyed before its turn is dropped. False when already queued.
    bool Queue(QObject *target, const QByteArray &key, Callback callback);
    template <typename T>
    bool Queue(T *target, void (T::*method)())
    {
        return Queue(target, methodKey(method), [target, method] { (target->*method)(); });
    }

    void Unqueue(QObject *target, const QByteArray &key);
    template <typename T>
    void Unqueue(T *target, void (T::*method)())
    {
        Unqueue(target, methodKey(method));
    }

    bool IsQueued(QObject *target, const QByteArray &key) const;
    bool IsEmpty() const { return m_items.empty(); }
    int Count() const { return int(m_items.size()); }

    // Runs callbacks until the queue is empty, the first one first; callbacks queued
    // meanwhile run in the same pass. A callback that raises stops the pass (the
    // exception passes on); the rest stay queued for the next idle moment.
    void Run();
    void Clear() { m_items.clear(); }

    template <typename M>
    static QByteArray methodKey(M method)
    {
        return QByteArray(reinterpret_cast<const char *>(&method), sizeof(method));
    }

private:
    struct Item {
        QPointer<QObject> target;
        bool hasTarget = false;
        QByteArray key;
        Callback callback;
    };
    int find(QObject *target, const QByteArray &key) const;

    std::vector<Item> m_items;
};
