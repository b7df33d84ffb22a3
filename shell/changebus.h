#pragma once
#include "data/datachange.h"

#include <QObject>

#include <functional>

class TdmDB;

// Collects the record saves and deletions of this program until they are delivered to
// the open views and windows at the next idle moment. While it is installed, every
// record save (the record base's sink) and every statement announced by table number
// (records/tablechange.h) comes here. The database's cache is told of each changed
// table at once, so drop-downs re-read before the delivery.
class TChangeBus {
public:
    TChangeBus() = default;
    ~TChangeBus();
    TChangeBus(const TChangeBus &) = delete;
    TChangeBus &operator=(const TChangeBus &) = delete;

    // Becomes the program's record and table change sink; undone on destruction.
    void Install();
    void Uninstall();

    // The database whose cache hears of the changed tables; the function is asked each
    // time, so it may change (none: no cache is told).
    void setDatabaseSource(std::function<TdmDB *()> source) { m_db = std::move(source); }
    // The window a change comes from, so that a window can skip its own changes.
    void setSourceWindow(std::function<QObject *()> source) { m_window = std::move(source); }
    // Asked after each change: arrange a delivery (the controller queues it for idle time).
    void setDeliveryRequest(std::function<void()> request) { m_request = std::move(request); }

    void RecordChanged(const TBaseRec &record, ChangeKind kind);
    // id -1: several rows.
    void TableChanged(int tableNumber, ChangeKind kind, qint64 id);

    // The changes waiting, handed over; changes made while they are handled start a
    // new batch.
    TDataChangeList Take();
    int pendingCount() const { return int(m_pending.size()); }
    // While suppressed, changes are dropped (bulk work that reloads everything after).
    void setSuppressed(bool suppressed) { m_suppressed = suppressed; }

private:
    void tellCache(const QString &tableName);
    QObject *sourceWindow() const { return m_window ? m_window() : nullptr; }

    TDataChangeList m_pending;
    std::function<TdmDB *()> m_db;
    std::function<QObject *()> m_window;
    std::function<void()> m_request;
    bool m_suppressed = false;
    bool m_installed = false;
};
