#pragma once
#include "data/isodatetime.h"

#include <QDateTime>
#include <QString>

#include <cstring>
#include <vector>

// Values that repeat down a long result, decoded once and shared.
//
// Lists repeat their texts: surnames, first names, towns, titles, sexes. Each new
// QString is an allocation now and a free when the list goes, and both together cost
// more than reading the row from the engine. Equal texts of one column share one
// QString instead (QString copies are counted references, so nobody can tell).
// A column whose texts do not repeat stops being pooled after a short trial, so
// unique columns (addresses, e-mail addresses) pay only for the trial.
//
// Time stamps: a local QDateTime costs a trip through the C library's mktime(), and
// the created and updated stamps of a row are often the same text.
class CellReuse {
public:
    // Rows a result reads before it pools: a short result would spend more on the
    // pool's tables than it saves.
    static constexpr int kWorthAfterRows = 100;

    explicit CellReuse(int columns) : m_columns(size_t(columns)) {}

    QString text(int column, const char *p, qsizetype len)
    {
        Column &c = m_columns[size_t(column)];
        if (c.off || len == 0 || len > kLongest)
            return QString::fromUtf8(p, len);
        if (c.lookups == kTrial) {
            // Judged again every so often: a column may start with repeats and go on without them.
            if (c.hits * 4 < c.lookups) {
                c.off = true;
                c.entries = {};
                return QString::fromUtf8(p, len);
            }
            c.lookups = c.hits = 0;
        }
        ++c.lookups;
        if (c.entries.empty())
            c.entries.resize(kSlots);
        // One slot per hash value: a clash replaces the older text, which is cheaper
        // than probing and keeps the table small.
        Slot &slot = c.entries[hash(p, len) & (kSlots - 1)];
        if (slot.length == len && std::memcmp(slot.bytes, p, size_t(len)) == 0) {
            ++c.hits;
            return slot.value;
        }
        slot.value = QString::fromUtf8(p, len);
        slot.length = int(len);
        std::memcpy(slot.bytes, p, size_t(len));
        return slot.value;
    }

    QDateTime dateTime(const char *p, int len)
    {
        if (len <= 0 || len > int(sizeof m_stampText))
            return IsoText::dateTime(p, len);
        if (len != m_stampLength || std::memcmp(p, m_stampText, size_t(len)) != 0) {
            m_stamp = IsoText::dateTime(p, len);
            std::memcpy(m_stampText, p, size_t(len));
            m_stampLength = len;
        }
        return m_stamp;
    }

private:
    static constexpr qsizetype kLongest = 40;
    static constexpr size_t kSlots = 512; // a power of two
    static constexpr int kTrial = 256;

    static size_t hash(const char *p, qsizetype len)
    {
        quint32 h = 2166136261u; // FNV-1a: short texts, no set-up cost
        for (qsizetype i = 0; i < len; ++i)
            h = (h ^ quint8(p[i])) * 16777619u;
        return h ^ (h >> 15);
    }

    struct Slot {
        int length = -1;
        char bytes[kLongest];
        QString value;
    };
    struct Column {
        std::vector<Slot> entries;
        int lookups = 0;
        int hits = 0;
        bool off = false;
    };
    std::vector<Column> m_columns;

    char m_stampText[32] = {};
    int m_stampLength = -1;
    QDateTime m_stamp;
};
