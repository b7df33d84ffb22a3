/*
 * Keeps the recent-record list as encoded strings and decodes them on demand. Add encodes an
 * entry, drops older copies of the same ID and trims the length; entries splits each text back
 * into ID, editor type and caption.
 */
#include "shell/recentrecords.h"

QString TRecentRecords::entryText(const QString &caption, int editorType, qint64 id)
{
    // For example caption Invoice, editor type 2 and ID 15 give 15|2|Invoice.
    return QString::number(id) + QLatin1Char('|') + QString::number(editorType) + QLatin1Char('|') + caption;
}

qint64 TRecentRecords::entryID(const QString &text)
{
    bool ok = false;
    // The text before the first |, so 15|2|Invoice gives 15; a part that is not a number gives -1.
    const qint64 id = text.section(QLatin1Char('|'), 0, 0).toLongLong(&ok);
    return ok ? id : -1;
}

bool TRecentRecords::Add(const QString &caption, int editorType, qint64 id)
{
    if (id < 0)
        return false;
    m_entries.prepend(entryText(caption, editorType, id));
    // Older openings of the same record go before the list is cut, so that a record
    // opened again never pushes an unrelated entry off the end.
    for (int i = int(m_entries.size()) - 1; i >= 1; --i)
        if (entryID(m_entries.at(i)) == id)
            m_entries.removeAt(i);
    // Example: with six entries, reopening the fourth gives seven after the prepend and six once
    // its old copy goes, so nothing is cut; a new record instead drops the oldest.
    while (m_entries.size() > kMaxEntries)
        m_entries.removeLast();
    return true;
}

QVector<TRecentRecords::Entry> TRecentRecords::entries() const
{
    QVector<Entry> list;
    for (const QString &text : m_entries) {
        const QStringList parts = text.split(QLatin1Char('|'));
        if (parts.size() < 3)
            continue;
        Entry e;
        e.id = entryID(text);
        e.editorType = parts.at(1).toInt();
        // A caption may itself hold "|".
        e.caption = text.section(QLatin1Char('|'), 2);
        list << e;
    }
    return list;
}

int TRecentRecords::imageIndex(int editorType)
{
    switch (editorType) {
    case 1: return 19;
    case 2: return 17;
    case 4: return 23;
    case 5: return 59;
    case 6: return 43;
    case 7: return 55;
    case 8: return 60;
    case 9: return 20;
    case 10: return 21;
    case 11: return 30;
    case 12: return 90;
    case 13: return 121;
    default: return 18;
    }
}
