#pragma once
#include "data/memtable.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TCachedSQLItem;

// A copy of a cached result handed to one list (a hooked control) or kept by a caller,
// with the filter applied. Registered copies are rebuilt whenever their master is
// re-read; the signals let a control keep its selection across the rebuild.
class TCachedCopy : public QObject {
    Q_OBJECT
public:
    const TMemTable &table() const { return m_table; }
    QString filter() const { return m_filter; }
    TCachedSQLItem *item() const { return m_item; }

signals:
    void aboutToRefresh();
    void refreshed();

private:
    friend class TDBCache;
    TCachedSQLItem *m_item = nullptr;
    QString m_filter;
    TMemTable m_table;
};

// One cached result: the master copy of an SQL text's rows.
class TCachedSQLItem {
public:
    QString sql;
    TMemTable master;
    QElapsedTimer cachedAt;                  // monotonic: immune to clock changes
    QHash<QString, qint64> countersAtLoad;   // change counters of its tables when loaded
    bool dirty = true;
    std::vector<std::unique_ptr<TCachedCopy>> copies; // registered copies
};

// Binds one control to a registered copy and translates between the control's
// selection and a record ID. The concrete hooks live with the widgets.
class TComponentHook {
public:
    TComponentHook(QObject *control, TCachedCopy *copy) : m_control(control), m_copy(copy) {}
    virtual ~TComponentHook() = default;
    // The selected ID, 0 when nothing is selected.
    virtual qint64 GetID() const = 0;
    // Selects the row with that ID; -1 clears the selection.
    virtual void SetID(qint64 id) = 0;
    // The control is being destroyed and the hook goes next: what is left of the control
    // (a widget's destructors have run by then) must not be touched any more.
    virtual void controlDestroyed() {}

    QObject *control() const { return m_control; }
    TCachedCopy *copy() const { return m_copy; }

private:
    QObject *m_control;
    TCachedCopy *m_copy;
};

// One in-memory copy of each distinct SQL text's result, shared by every list
// that shows it and re-read only when one of its tables has changed.
class TDBCache {
public:
    // Fills the table (structure included) with the SQL text's result.
    using LoadFn = std::function<void(const QString &sql, TMemTable &target)>;
    // Counters of the tables the SQL reads, taken just BEFORE a load, so that a change
    // committed during the load makes the result stale rather than being missed.
    using CountersFn = std::function<QHash<QString, qint64>(const QString &sql)>;
    // Is a result of this SQL, this old, loaded with these counters, out of date?
    using StaleFn = std::function<bool(const QString &sql, qint64 ageMs, const QHash<QString, qint64> &counters)>;
    // Makes the hook for a kind of control, or returns none for controls it does not know.
    using HookFactory = std::function<std::unique_ptr<TComponentHook>(QObject *control, TCachedCopy *copy)>;

    TDBCache();
    ~TDBCache();

    void setLoader(LoadFn f) { m_load = std::move(f); }
    void setCounters(CountersFn f) { m_counters = std::move(f); }
    void setStaleCheck(StaleFn f) { m_stale = std::move(f); }
    // Process-wide: the widget library installs the hooks for its controls.
    static void setHookFactory(HookFactory f);

    TCachedSQLItem *FindItem(const QString &sql) const;
    // Finds and refreshes (not forced) the item, or creates and loads it.
    TCachedSQLItem *GetItem(const QString &sql);
    const TMemTable &GetMaster(const QString &sql) { return GetItem(sql)->master; }
    // A filtered copy of the master that belongs to the caller and is not refreshed.
    std::unique_ptr<TMemTable> GetCopy(const QString &sql, const QString &filter = {});
    // A filtered copy kept by the item and rebuilt with it; free it with Release.
    TCachedCopy *GetRegisteredCopy(const QString &sql, const QString &filter = {});
    // Fills a caller's table from the cached result, filtered: with the result's structure,
    // or (copyStructure false) into the table's own columns, each taking the result's
    // column of the same name. The table is not registered and not refreshed later.
    void LoadInto(const QString &sql, const QString &filter, bool copyStructure, TMemTable &target);
    // Frees a registered copy and clears the caller's pointer; others are left alone.
    void Release(TCachedCopy *&copy);
    void Refresh(TCachedSQLItem *item, bool force);
    // Every item whose SQL names the table (as a whole word, without regard to case)
    // becomes dirty.
    void MarkDirty(const QString &text);
    void RefreshAll(bool force);
    void Clear();
    int itemCount() const { return int(m_items.size()); }
    const std::vector<std::unique_ptr<TCachedSQLItem>> &items() const { return m_items; }

    // Binds the control to a registered, filtered copy of the SQL's result; a control
    // already hooked is unhooked first. Raises "TComponentHook.Create not implemented
    // for " + class name for a control no hook knows.
    TComponentHook *Hook(QObject *control, const QString &sql, const QString &filter);
    void Unhook(QObject *control);
    TComponentHook *FindHook(QObject *control) const;
    int hookCount() const { return int(m_hooks.size()); }

private:
    void refreshCopy(TCachedCopy &copy);

    std::vector<std::unique_ptr<TCachedSQLItem>> m_items;
    QHash<QString, TCachedSQLItem *> m_byKey; // upper-case SQL -> item
    std::unordered_map<QObject *, std::unique_ptr<TComponentHook>> m_hooks;
    QHash<QObject *, QMetaObject::Connection> m_hookWatch;
    LoadFn m_load;
    CountersFn m_counters;
    StaleFn m_stale;
};
