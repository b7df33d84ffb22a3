/*
 * Collects every record save and table statement as a queued change, while telling the database
 * cache at once. Install registers two lambdas that capture this as the global sinks, so the
 * destructor must uninstall them before the object goes. Each change is queued with the window it
 * came from, and then the delivery request is called. Take hands over the whole queue and leaves
 * it empty.
 */
#include "shell/changebus.h"

#include "data/dmdb.h"
#include "data/tablenumbers.h"
#include "records/tablechange.h"

TChangeBus::~TChangeBus()
{
    Uninstall();
}

void TChangeBus::Install()
{
    setRecordChangeSink([this](const TBaseRec &record, ChangeKind kind) { RecordChanged(record, kind); });
    // Deletions and bulk updates run as statements; they are announced by table number.
    setTableChangeSink([this](int tableNumber, ChangeKind kind, qint64 id) { TableChanged(tableNumber, kind, id); });
    m_installed = true;
}

void TChangeBus::Uninstall()
{
    if (!m_installed)
        return;
    setRecordChangeSink({});
    setTableChangeSink({});
    m_installed = false;
}

void TChangeBus::tellCache(const QString &tableName)
{
    if (TdmDB *db = m_db ? m_db() : nullptr)
        db->TableChanged(QLatin1Char(' ') + tableName + QLatin1Char(' '));
}

void TChangeBus::RecordChanged(const TBaseRec &record, ChangeKind kind)
{
    if (m_suppressed)
        return;
    tellCache(record.tableName());
    // Custom-form tables vary by form; their views listen for the kind, not the name.
    if (record.tableNumber() == tnForm) {
        m_pending.push_back(std::make_unique<TDataChange>(sourceWindow(), tnForm, kind, record.GetID()));
    } else {
        std::unique_ptr<TBaseRec> copy;
        // Deletions carry no copy; other kinds carry a clone, so receivers see the record as it
        // was when saved.
        if (kind != ChangeKind::Deleted)
            copy = record.clone();
        m_pending.push_back(std::make_unique<TDataChange>(sourceWindow(), record.tableNumber(), kind,
                                                          record.GetID(), std::move(copy)));
    }
    if (m_request)
        m_request();
}

void TChangeBus::TableChanged(int tableNumber, ChangeKind kind, qint64 id)
{
    if (m_suppressed)
        return;
    const QString name = tableName(tableNumber);
    // An unknown table number (empty name) and form tables skip the cache but are still queued.
    if (!name.isEmpty() && tableNumber != tnForm)
        tellCache(name);
    m_pending.push_back(std::make_unique<TDataChange>(sourceWindow(), tableNumber, kind, id));
    if (m_request)
        m_request();
}

TDataChangeList TChangeBus::Take()
{
    TDataChangeList batch;
    // The swap leaves m_pending empty, so changes raised while the batch is handled start a fresh
    // list.
    batch.swap(m_pending);
    return batch;
}
