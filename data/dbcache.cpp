#include "data/dbcache.h"

#include "shell/exceptions.h"

TCachedSQLItem *TDBCache::FindItem(const QString &sql) const
{
    return m_byKey.value(sql.toUpper(), nullptr);
}

TCachedSQLItem *TDBCache::GetItem(const QString &sql)
{
    if (TCachedSQLItem *item = FindItem(sql)) {
        Refresh(item, false);
        return item;
    }
    auto item = std::make_unique<TCachedSQLItem>();
    item->sql = sql;
    TCachedSQLItem *raw = item.get();
    Refresh(raw, true);
    m_byKey.insert(sql.toUpper(), raw);
    m_items.push_back(std::move(item));
    return raw;
}

std::unique_ptr<TMemTable> TDBCache::GetCopy(const QString &sql)
{
    return std::make_unique<TMemTable>(GetItem(sql)->master);
}

void TDBCache::Refresh(TCachedSQLItem *item, bool force)
{
    if (!m_load)
        throw EAmbrovexError(QStringLiteral("TCachedSQLItem"), QStringLiteral("Refresh"),
                             QStringLiteral("TDBCache.OnDataRequest is not assigned"));
    if (!force && !item->dirty && m_stale && item->cachedAt.isValid()
        && m_stale(item->sql, item->cachedAt.elapsed(), item->countersAtLoad))
        item->dirty = true;
    if (!force && !item->dirty)
        return;
    QHash<QString, qint64> counters;
    if (m_counters)
        counters = m_counters(item->sql);
    TMemTable fresh;
    m_load(item->sql, fresh);
    item->master = std::move(fresh);
    item->countersAtLoad = std::move(counters);
    item->cachedAt.start();
    item->dirty = false;
}

void TDBCache::MarkDirty(const QString &text)
{
    const QString needle = text.toUpper();
    for (auto &item : m_items)
        if (item->sql.toUpper().contains(needle))
            item->dirty = true;
}

void TDBCache::RefreshAll(bool force)
{
    for (auto &item : m_items)
        Refresh(item.get(), force);
}

void TDBCache::Clear()
{
    m_byKey.clear();
    m_items.clear();
}
