#pragma once
#include "data/baserec.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

// One saved or deleted record (or a change to many rows of a table), as handed to
// every view and window at the next idle moment.
class TDataChange {
public:
    // record: a copy of the record as saved (taken here), or none for deletions and
    // changes to a whole table. id -1 means several rows changed.
    TDataChange(QObject *sourceWindow, int tableNumber, ChangeKind kind, qint64 id,
                std::unique_ptr<TBaseRec> record = {});

    // The window that was active when the change happened (none if it has gone since),
    // so that a window can skip its own changes.
    QObject *sourceWindow() const { return m_source.data(); }
    int tableNumber() const { return m_table; }
    ChangeKind kind() const { return m_kind; }
    qint64 id() const { return m_id; }
    const TBaseRec *record() const { return m_record.get(); }

private:
    QPointer<QObject> m_source;
    int m_table;
    ChangeKind m_kind;
    qint64 m_id;
    std::unique_ptr<TBaseRec> m_record;
};

// A batch of changes; valid only during the call that delivers it.
using TDataChangeList = std::vector<std::unique_ptr<TDataChange>>;

// Does the batch touch one of these tables?
bool ChangesTable(const TDataChangeList &changes, std::initializer_list<int> tableNumbers);
