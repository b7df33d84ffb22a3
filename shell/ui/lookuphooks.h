#pragma once
#include "data/dbcache.h"

#include <QComboBox>
#include <QPointer>
#include <QStringList>

class TBaseRec;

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
    void controlDestroyed() override;

protected:
    QComboBox *combo() const { return m_combo; }
    // Puts the choice back after the list was re-read.
    virtual void reselect(qint64 keptID);

private:
    void fill();

    QPointer<QComboBox> m_combo;
    QStringList m_fields;
    qint64 m_keptID = -1;
    QMetaObject::Connection m_before, m_after;
};

// The data-aware drop-down of record editors: bound to an ID field of a record, it shows
// the row of the ID stored there and writes the ID the user picks back into the field.
class TDBLookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TDBLookupCombo(QWidget *parent = nullptr);

    // The record must outlive the binding (the editor owns both); none unbinds. The
    // control is also marked as editing Table.Field, for errors about that field.
    void BindField(TBaseRec *record, const QString &field);
    TBaseRec *record() const { return m_record; }
    QString field() const { return m_field; }
    // The ID in the field, 0 when unbound or empty.
    qint64 FieldID() const;
    // Stores an ID in the field; a negative one (nothing chosen) is stored as 0, the
    // reference to nothing.
    void WriteField(qint64 id);
    // Shows the row of the ID now in the field: after the record was loaded, reverted or
    // the list re-read. An ID the list does not hold shows as nothing chosen; the field
    // keeps it.
    void ReadField();

signals:
    // The user chose a row; the field holds its ID already.
    void idChosen(qint64 id);

private:
    TBaseRec *m_record = nullptr;
    QString m_field;
};

// Lets the cache hook drop-downs; call once when the widgets start.
void InstallLookupHooks();
