#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// The records opened most recently in editors, newest first, kept in memory for the
// run (the side panel's history group shows them). Each entry is the text
// ID + "|" + editor type + "|" + caption.
class TRecentRecords {
public:
    static constexpr int kMaxEntries = 6;

    struct Entry {
        qint64 id = -1;
        int editorType = 0;
        QString caption;
    };

    // Puts the record at the top; an older entry of the same ID goes. A negative ID
    // (a record never saved) is not recorded: false then.
    bool Add(const QString &caption, int editorType, qint64 id);
    void Clear() { m_entries.clear(); }

    const QStringList &texts() const { return m_entries; }
    // The entries as drawn: a text of fewer than three parts is left out.
    QVector<Entry> entries() const;
    int count() const { return int(m_entries.size()); }

    static QString entryText(const QString &caption, int editorType, qint64 id);
    // ID of an entry text; -1 when it cannot be read.
    static qint64 entryID(const QString &text);
    // Position of the editor type's picture in the shared 16-pixel image list.
    static int imageIndex(int editorType);

private:
    QStringList m_entries;
};
