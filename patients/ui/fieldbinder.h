#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class TBaseRec;

// Binds an editor's controls to the fields of its record. Every edit is written into
// the record at once (each key typed into a text box, each tick, each date), so the
// record always knows whether it was modified, also while a value is still being typed
// in the focused control. Showing the record writes nothing back.
//
// Kinds of control: QLineEdit (text and number fields; an empty box is a NULL number),
// QPlainTextEdit (memo fields as plain text), QCheckBox (yes/no), QDateEdit (dates),
// QDateTimeEdit (time stamps), QSpinBox (whole numbers). Each bound control is also
// marked as editing Table.Field, so that an error about the field points at it.
class TFieldBinder : public QObject {
    Q_OBJECT
public:
    explicit TFieldBinder(QObject *parent = nullptr);

    void setRecord(TBaseRec *record) { m_record = record; }
    TBaseRec *record() const { return m_record; }

    // Raises EAmbrovexError for a field the record does not have or a control kind it
    // cannot bind.
    void Bind(QWidget *control, const QString &field);
    // The record's values into the controls.
    void RecordToScreen();
    void SetReadOnly(bool readOnly);
    // The control bound to the field, if any.
    QWidget *ControlOf(const QString &field) const;

signals:
    // The user changed a field through its control.
    void fieldEdited(const QString &field);

private:
    struct Binding {
        QPointer<QWidget> control;
        QString field;
    };
    void write(const Binding &binding);
    void show(const Binding &binding);

    TBaseRec *m_record = nullptr;
    QList<Binding> m_bindings;
    bool m_showing = false;
};
