/*
 * Keeps one loaded table per SQL text, found by its upper-cased text, and serves filtered copies
 * of it: plain, loaded into a caller's table, or registered. The loader must be set before the
 * first GetItem, because Refresh throws without it. GetItem reloads an item that is dirty, marked
 * so by MarkDirty or by the staleness callback, and each reload rebuilds the item's registered
 * copies between aboutToRefresh and refreshed. Hooks tie a control to a registered copy through
 * the process-wide factory, and they are dropped by Unhook, by Clear, or when the control is
 * destroyed.
 */
#include "data/dbcache.h"

#include "base/exceptions.h"
#include "data/memfilter.h"

#include <QRegularExpression>

namespace {
// A function-local static is built on first use, so the factory does not depend on the order of
// static initialisation; every cache shares it.
TDBCache::HookFactory &hookFactory()
{
    static TDBCache::HookFactory f;
    return f;
}
} // namespace

TDBCache::TDBCache() = default;

TDBCache::~TDBCache()
{
    Clear();
}

void TDBCache::setHookFactory(HookFactory f)
{
    hookFactory() = std::move(f);
}

TCachedSQLItem *TDBCache::FindItem(const QString &sql) const
{
    // Upper-casing the whole text makes keys case-insensitive, string literals included.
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
    // The item is loaded before it is registered: if the loader throws, the new item is destroyed
    // and nothing is cached.
    Refresh(raw, true);
    m_byKey.insert(sql.toUpper(), raw);
    m_items.push_back(std::move(item));
    return raw;
}

std::unique_ptr<TMemTable> TDBCache::GetCopy(const QString &sql, const QString &filter)
{
    return std::make_unique<TMemTable>(FilteredCopy(GetItem(sql)->master, filter));
}

TCachedCopy *TDBCache::GetRegisteredCopy(const QString &sql, const QString &filter)
{
    TCachedSQLItem *item = GetItem(sql);
    auto copy = std::make_unique<TCachedCopy>();
    copy->m_item = item;
    copy->m_filter = filter;
    copy->m_table = FilteredCopy(item->master, filter); // a bad filter fails here, before registering
    item->copies.push_back(std::move(copy));
    return item->copies.back().get();
}

void TDBCache::LoadInto(const QString &sql, const QString &filter, bool copyStructure, TMemTable &target)
{
    // Columns the result lacks stay null in every new row, and the target's old rows are dropped.
    TMemTable rows = FilteredCopy(GetItem(sql)->master, filter);
    if (copyStructure) {
        target = std::move(rows);
        return;
    }
    QVector<int> from;
    for (const FieldDef &col : target.columns())
        from << rows.fieldIndex(col.name);
    target.clearRows();
    target.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        const int to = target.appendNullRow();
        for (int c = 0; c < from.size(); ++c)
            if (from[c] >= 0)
                target.setValue(to, c, rows.value(r, from[c]));
    }
}

void TDBCache::Release(TCachedCopy *&copy)
{
    if (!copy)
        return;
    // Searches every item's copies one by one; a pointer that is not found is left unchanged.
    for (auto &item : m_items) {
        auto &copies = item->copies;
        for (auto it = copies.begin(); it != copies.end(); ++it)
            if (it->get() == copy) {
                copies.erase(it);
                copy = nullptr;
                return;
            }
    }
}

void TDBCache::refreshCopy(TCachedCopy &copy)
{
    emit copy.aboutToRefresh();
    try {
        copy.m_table = FilteredCopy(copy.m_item->master, copy.m_filter);
    } catch (...) {
        emit copy.refreshed();
        throw;
    }
    emit copy.refreshed();
}

void TDBCache::Refresh(TCachedSQLItem *item, bool force)
{
    if (!m_load)
        throw EAmbrovexError(QStringLiteral("TCachedSQLItem"), QStringLiteral("Refresh"),
                             QStringLiteral("TDBCache.OnDataRequest is not assigned"));
    // The staleness callback is consulted only for an item loaded before and not already dirty; a
    // true answer makes the reload below happen.
    if (!force && !item->dirty && m_stale && item->cachedAt.isValid()
        && m_stale(item->sql, item->cachedAt.elapsed(), item->countersAtLoad))
        item->dirty = true;
    if (!force && !item->dirty)
        return;
    QHash<QString, qint64> counters;
    if (m_counters)
        counters = m_counters(item->sql);
    TMemTable fresh;
    m_load(item->sql, fresh); // a failure leaves the item dirty, to be tried at the next use
    // The master and counters are replaced only after a successful load, so a failing loader
    // leaves the previous rows in place.
    item->master = std::move(fresh);
    item->countersAtLoad = std::move(counters);
    item->cachedAt.start();
    item->dirty = false;
    for (auto &copy : item->copies)
        refreshCopy(*copy);
}

void TDBCache::MarkDirty(const QString &text)
{
    // Whole words: "Clinic" must reach "FROM Clinic" at the end of a text and
    // "FROM Staff,Clinic", but not "ClinicGroup".
    const QString name = text.trimmed();
    if (name.isEmpty())
        return;
    // The look-arounds reject a letter, digit or underscore on either side, and escape makes the
    // name match literally.
    const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9_])") + QRegularExpression::escape(name)
                                      + QStringLiteral("(?![A-Za-z0-9_])"),
                                  QRegularExpression::CaseInsensitiveOption);
    for (auto &item : m_items)
        if (item->sql.contains(word))
            item->dirty = true;
}

void TDBCache::RefreshAll(bool force)
{
    for (auto &item : m_items)
        Refresh(item.get(), force);
}

void TDBCache::Clear()
{
    // Hooks go first, releasing their copies while the items still exist; Unhook erases each
    // entry, so the loop ends.
    while (!m_hooks.empty())
        Unhook(m_hooks.begin()->first);
    m_byKey.clear();
    m_items.clear();
}

TComponentHook *TDBCache::Hook(QObject *control, const QString &sql, const QString &filter)
{
    // Hooking a control again replaces its previous hook and copy.
    Unhook(control);
    TCachedCopy *copy = GetRegisteredCopy(sql, filter);
    std::unique_ptr<TComponentHook> hook;
    if (hookFactory())
        hook = hookFactory()(control, copy);
    // With no factory, or one that declines the control, the copy just registered is freed before
    // throwing.
    if (!hook) {
        Release(copy);
        throw EAmbrovexError(QStringLiteral("TComponentHook.Create not implemented for ")
                             + QString::fromLatin1(control->metaObject()->className()));
    }
    TComponentHook *raw = hook.get();
    m_hooks.emplace(control, std::move(hook));
    // A control destroyed while hooked takes its hook with it rather than leaving it dangling.
    m_hookWatch.insert(control, QObject::connect(control, &QObject::destroyed, [this, control] {
                           if (TComponentHook *gone = FindHook(control))
                               gone->controlDestroyed();
                           Unhook(control);
                       }));
    return raw;
}

void TDBCache::Unhook(QObject *control)
{
    auto it = m_hooks.find(control);
    if (it == m_hooks.end())
        return;
    // Disconnecting first keeps the destroyed handler from running for a hook that is already
    // gone.
    QObject::disconnect(m_hookWatch.take(control));
    std::unique_ptr<TComponentHook> hook = std::move(it->second);
    m_hooks.erase(it);
    TCachedCopy *copy = hook->copy();
    hook.reset(); // detaches the control from the copy first
    Release(copy);
}

TComponentHook *TDBCache::FindHook(QObject *control) const
{
    auto it = m_hooks.find(control);
    return it == m_hooks.end() ? nullptr : it->second.get();
}
