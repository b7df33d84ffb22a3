/*
 * Binds a combo box to a cached copy of a lookup list: the hook fills one item per row with the ID
 * as item data, keeps the chosen ID across each refresh of the copy, and empties the box when
 * destroyed. InstallLookupHooks gives the cache a factory that makes such hooks for combo boxes
 * only.
 */
#include "data/lookuphooks.h"

#include <QComboBox>
#include <QSignalBlocker>

TComboHook::TComboHook(QComboBox *combo, TCachedCopy *copy) : TComponentHook(combo, copy), m_combo(combo)
{
    const QString fields = combo->property("lookupListFields").toString();
    if (!fields.isEmpty())
        m_fields = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The ID is taken before the copy is rebuilt, because fill clears the items and with them the
    // selection.
    m_before = QObject::connect(copy, &TCachedCopy::aboutToRefresh, [this] { m_keptID = GetID(); });
    m_after = QObject::connect(copy, &TCachedCopy::refreshed, [this] {
        fill();
        // An ID of 0 or less, meaning nothing was chosen, leaves no selection.
        SetID(m_keptID > 0 ? m_keptID : -1);
    });
    fill();
    SetID(-1);
}

TComboHook::~TComboHook()
{
    QObject::disconnect(m_before);
    QObject::disconnect(m_after);
    if (m_combo) {
        const QSignalBlocker block(m_combo);
        m_combo->clear();
    }
}

void TComboHook::fill()
{
    if (!m_combo)
        return;
    const TMemTable &t = copy()->table();
    QList<int> cols;
    for (const QString &f : m_fields)
        if (const int c = t.fieldIndex(f.trimmed()); c >= 0)
            cols << c;
    // Without named fields found, column 1 is shown; a one-column table gives empty item texts.
    if (cols.isEmpty() && t.columnCount() > 1)
        cols << 1;
    const int idCol = t.fieldIndex(QStringLiteral("ID"));
    // Rebuilding the items must not look like the user choosing: the selection is put
    // back by the caller.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList parts;
        for (int c : cols)
            parts << t.value(r, c).toString();
        m_combo->addItem(parts.join(QStringLiteral(" - ")), idCol >= 0 ? t.value(r, idCol) : QVariant());
    }
}

qint64 TComboHook::GetID() const
{
    if (!m_combo || m_combo->currentIndex() < 0)
        return 0;
    return m_combo->currentData().toLongLong();
}

void TComboHook::SetID(qint64 id)
{
    if (!m_combo)
        return;
    int index = -1;
    // A negative ID matches no item and leaves the box without selection, an editable one with
    // empty text.
    for (int i = 0; i < m_combo->count() && id >= 0; ++i)
        if (m_combo->itemData(i).toLongLong() == id) {
            index = i;
            break;
        }
    m_combo->setCurrentIndex(index);
    if (index < 0 && m_combo->isEditable())
        m_combo->setEditText(QString());
}

void InstallLookupHooks()
{
    TDBCache::setHookFactory([](QObject *control, TCachedCopy *copy) -> std::unique_ptr<TComponentHook> {
        if (auto *combo = qobject_cast<QComboBox *>(control))
            return std::make_unique<TComboHook>(combo, copy);
        return nullptr;
    });
}
