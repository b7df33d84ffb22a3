/*
 * Installs a table-change sink on construction that appends each announcement to items, and sets
 * an empty sink on destruction; copying is deleted because the installed callback captures this.
 */
#pragma once
// Records the table changes the program announces while it lives.

#include "records/tablechange.h"

#include <QVector>

struct Announced {
    int table;
    ChangeKind kind;
    qint64 id;
    bool operator==(const Announced &o) const { return table == o.table && kind == o.kind && id == o.id; }
};

class AnnouncementLog {
public:
    AnnouncementLog()
    {
        setTableChangeSink([this](int table, ChangeKind kind, qint64 id) { items.append({table, kind, id}); });
    }
    ~AnnouncementLog() { setTableChangeSink({}); }
    AnnouncementLog(const AnnouncementLog &) = delete;
    AnnouncementLog &operator=(const AnnouncementLog &) = delete;
    QVector<Announced> items;
};
