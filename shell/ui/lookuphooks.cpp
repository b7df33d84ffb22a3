#include "shell/ui/lookuphooks.h"
#include "shell/ui/guarded.h"

#include "data/baserec.h"
#include "shell/ui/boundcontrol.h"

#include <QSignalBlocker>

namespace {

// Selects the item holding the ID; none for an ID the list lacks or -1.
void selectID(QComboBox *combo, qint64 id)
{
    int index = -1;
    for (int i = 0; i < combo->count() && id >= 0; ++i)
        if (combo->itemData(i).toLongLong() == id) {
            index = i;
            break;
        }
    combo->setCurrentIndex(index);
    if (index < 0 && combo->isEditable())
        combo->setEditText(QString());
}

// The hook of the data-aware drop-down: the field, not the list, holds the choice.
class TDBComboHook : public TComboHook {
public:
    TDBComboHook(TDBLookupCombo *combo, TCachedCopy *copy) : TComboHook(combo, copy), m_box(combo)
    {
        m_box->ReadField();
    }

    qint64 GetID() const override
    {
        if (!m_box || !m_box->record())
            return TComboHook::GetID();
        return m_box->currentText().isEmpty() ? 0 : m_box->FieldID();
    }

    void SetID(qint64 id) override
    {
        TComboHook::SetID(id);
        if (m_box)
            m_box->WriteField(id);
    }

    void controlDestroyed() override
    {
        TComboHook::controlDestroyed();
        m_box = nullptr;
    }

protected:
    void reselect(qint64 keptID) override
    {
        // Re-reading the list changes nothing in the record.
        if (m_box && m_box->record())
            m_box->ReadField();
        else
            TComboHook::reselect(keptID);
    }

private:
    QPointer<TDBLookupCombo> m_box;
};

} // namespace

TComboHook::TComboHook(QComboBox *combo, TCachedCopy *copy) : TComponentHook(combo, copy), m_combo(combo)
{
    combo->setMaxVisibleItems(20);
    const QString fields = combo->property("lookupListFields").toString();
    if (!fields.isEmpty())
        m_fields = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    m_before = connectGuarded(copy, &TCachedCopy::aboutToRefresh, copy, [this] { m_keptID = GetID(); });
    m_after = connectGuarded(copy, &TCachedCopy::refreshed, copy, [this] {
        fill();
        reselect(m_keptID);
    });
    fill();
    if (m_combo)
        selectID(m_combo, -1);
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

void TComboHook::controlDestroyed()
{
    // A widget announces its destruction after its own destructor has run: the drop-down
    // is half gone and must not be emptied (QPointer only lets go a step later).
    m_combo = nullptr;
}

void TComboHook::reselect(qint64 keptID)
{
    SetID(keptID > 0 ? keptID : -1);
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
    if (m_combo)
        selectID(m_combo, id);
}

TDBLookupCombo::TDBLookupCombo(QWidget *parent) : QComboBox(parent)
{
    // Only a choice of the user's reaches the record: filling the list or showing a
    // loaded ID does not emit activated.
    connectGuarded(this, &QComboBox::activated, this, [this](int index) {
        if (!m_record || index < 0)
            return;
        const qint64 id = itemData(index).toLongLong();
        WriteField(id);
        emit idChosen(id);
    });
}

void TDBLookupCombo::BindField(TBaseRec *record, const QString &field)
{
    m_record = record;
    m_field = record ? field : QString();
    if (record)
        BindControl(this, record->tableName(), field);
    else
        setProperty(kBoundFieldProperty, QVariant());
    ReadField();
}

qint64 TDBLookupCombo::FieldID() const
{
    return m_record ? m_record->GetLargeInt(m_field) : 0;
}

void TDBLookupCombo::WriteField(qint64 id)
{
    if (m_record)
        m_record->SetField(m_field, id < 0 ? 0 : id);
}

void TDBLookupCombo::ReadField()
{
    if (m_record)
        selectID(this, FieldID());
}

void InstallLookupHooks()
{
    TDBCache::setHookFactory([](QObject *control, TCachedCopy *copy) -> std::unique_ptr<TComponentHook> {
        if (auto *db = qobject_cast<TDBLookupCombo *>(control))
            return std::make_unique<TDBComboHook>(db, copy);
        if (auto *combo = qobject_cast<QComboBox *>(control))
            return std::make_unique<TComboHook>(combo, copy);
        return nullptr;
    });
}
