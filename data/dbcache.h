#pragma once
#include "data/memtable.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// One cached result: the master copy of an SQL text's rows.
class TCachedSQLItem {
public:
    QString sql;
    TMemTable master;
    QElapsedTimer cachedAt;                  // monotonic: immune to clock changes
    QHash<QString, qint64> countersAtLoad;   // change counters of its tables when loaded
    bool dirty = true;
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

    void setLoader(LoadFn f) { m_load = std::move(f); }
    void setCounters(CountersFn f) { m_counters = std::move(f); }
    void setStaleCheck(StaleFn f) { m_stale = std::move(f); }

    TCachedSQLItem *FindItem(const QString &sql) const;
    // Finds and refreshes (not forced) the item, or creates and loads it.
    TCachedSQLItem *GetItem(const QString &sql);
    const TMemTable &GetMaster(const QString &sql) { return GetItem(sql)->master; }
    // A copy of the master that belongs to the caller.
    std::unique_ptr<TMemTable> GetCopy(const QString &sql);
    void Refresh(TCachedSQLItem *item, bool force);
    // Every item whose SQL contains the text (compared in upper case) becomes dirty.
    void MarkDirty(const QString &text);
    void RefreshAll(bool force);
    void Clear();
    int itemCount() const { return int(m_items.size()); }

private:
    std::vector<std::unique_ptr<TCachedSQLItem>> m_items;
    QHash<QString, TCachedSQLItem *> m_byKey; // upper-case SQL -> item
    LoadFn m_load;
    CountersFn m_counters;
    StaleFn m_stale;
};
