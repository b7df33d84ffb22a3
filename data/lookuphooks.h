#pragma once
#include "data/dbcache.h"

#include <QPointer>
#include <QStringList>

class QComboBox;

// A drop-down bound to a cached list: one item per row of the copy, showing the list
// fields (the row's second field unless the control's "lookupListFields" property names
// others, separated by ";"), with the row's ID kept as the item's data. The ID is never
// found again from the text, so two rows of the same name stay apart.
class TComboHook : public TComponentHook {
public:
    TComboHook(QComboBox *combo, TCachedCopy *copy);
    ~TComboHook() override;

    qint64 GetID() const override;
    void SetID(qint64 id) override;

private:
    void fill();

    QPointer<QComboBox> m_combo;
    QStringList m_fields;
    qint64 m_keptID = -1;
    QMetaObject::Connection m_before, m_after;
};

// Lets the cache hook drop-downs; call once when the widgets start.
void InstallLookupHooks();
