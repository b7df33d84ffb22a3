/*
 * Ties an editor's controls to the fields of one record. Bind checks each control's kind against
 * its field and connects the control's change signal, so every user edit writes the control's
 * value into the record and emits fieldEdited. RecordToScreen pushes each field back into its
 * control with m_showing set, so the signals those setters raise do not write the value back.
 * SetReadOnly and ControlOf walk the same binding list, and Bind throws if no record has been set.
 */
#include "patients/ui/fieldbinder.h"

#include "base/exceptions.h"
#include "data/baserec.h"
#include "data/currency.h"
#include "shell/ui/boundcontrol.h"
#include "shell/ui/guarded.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {

// Every binding error goes through here as an EAmbrovexError, so a bad Bind stops the editor's
// setup.
[[noreturn]] void refuse(const QString &reason)
{
    throw EAmbrovexError(QStringLiteral("TFieldBinder"), QStringLiteral("Bind"), reason);
}

// A number box's text as the field's value; an empty box is NULL.
QVariant numberFromText(RecFieldType type, const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    switch (type) {
    case RecFieldType::Integer:
    case RecFieldType::LargeInt: {
        bool ok = false;
        // The user's locale is tried first; if it fails, QString::toLongLong parses C-style and
        // gives 0 for text it cannot read.
        const qint64 v = QLocale().toLongLong(t, &ok);
        return ok ? QVariant(v) : QVariant(t.toLongLong());
    }
    case RecFieldType::Float: {
        bool ok = false;
        const double v = QLocale().toDouble(t, &ok);
        return QVariant(ok ? v : t.toDouble());
    }
    case RecFieldType::Money: {
        Currency c;
        QString plain = t;
        plain.replace(QLocale().decimalPoint(), QStringLiteral("."));
        plain.remove(QLocale().groupSeparator());
        // Text that Currency cannot parse becomes NULL rather than a partial amount.
        return Currency::tryParse(plain, &c) ? QVariant::fromValue(c) : QVariant();
    }
    // Other field types keep the untrimmed text.
    default: return QVariant(text);
    }
}

QString numberToText(RecFieldType type, const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (type) {
    case RecFieldType::Integer:
    // Whole numbers are shown without group separators, while floats use the locale's form.
    case RecFieldType::LargeInt: return QString::number(value.toLongLong());
    case RecFieldType::Float: return QLocale().toString(value.toDouble());
    case RecFieldType::Money: {
        QString text = value.value<Currency>().toString();
        // The '.' from Currency::toString is swapped for the locale's decimal point, which
        // numberFromText swaps back.
        return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    }
    default: return value.toString();
    }
}

} // namespace

TFieldBinder::TFieldBinder(QObject *parent) : QObject(parent) {}

void TFieldBinder::Bind(QWidget *control, const QString &field)
{
    if (!m_record || !control)
        refuse(QStringLiteral("no record or control"));
    const int index = m_record->fieldIndex(field);
    if (index < 0)
        refuse(QStringLiteral("unknown field ") + field);
    // The binding keeps the field name as the record defines it, not as the caller spelled it.
    const Binding binding{control, m_record->fieldDef(index).name};
    const RecFieldType type = m_record->fieldDef(index).type;
    // Setters called from RecordToScreen fire these signals too, and m_showing keeps them from
    // writing the shown value back as an edit.
    const auto written = [this, binding] {
        if (!m_showing) {
            write(binding);
            emit fieldEdited(binding.field);
        }
    };
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // textEdited fires only for user typing, not for setText.
        connectGuarded(edit, &QLineEdit::textEdited, this, written);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        // textChanged also fires on setPlainText, so this path relies on the m_showing guard.
        connectGuarded(memo, &QPlainTextEdit::textChanged, this, written);
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        // Only tick boxes are checked against the field type; other controls take any field.
        if (type != RecFieldType::Boolean)
            refuse(QStringLiteral("a tick box needs a yes/no field: ") + field);
        connectGuarded(check, &QCheckBox::toggled, this, written);
    } else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(control)) {
        // QDateEdit is a QDateTimeEdit too.
        connectGuarded(dateTime, &QDateTimeEdit::dateTimeChanged, this, written);
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        connectGuarded(spin, &QSpinBox::valueChanged, this, written);
    } else {
        // An unsupported widget throws before anything is connected or stored.
        refuse(QStringLiteral("cannot bind a ") + QString::fromLatin1(control->metaObject()->className()));
    }
    BindControl(control, m_record->tableName(), binding.field);
    // Bindings are kept in Bind order, which is the order RecordToScreen and SetReadOnly visit
    // them.
    m_bindings << binding;
}

void TFieldBinder::write(const Binding &binding)
{
    QWidget *control = binding.control.data();
    // A control destroyed since Bind yields null and is skipped.
    if (!control || !m_record)
        return;
    const RecFieldType type = m_record->fieldDef(m_record->fieldIndex(binding.field)).type;
    QVariant value;
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        value = numberFromText(type, edit->text());
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        value = memo->toPlainText();
    else if (auto *check = qobject_cast<QCheckBox *>(control))
        value = check->isChecked();
    else if (auto *date = qobject_cast<QDateEdit *>(control))
        value = date->date();
    else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(control))
        value = dateTime->dateTime();
    else if (auto *spin = qobject_cast<QSpinBox *>(control))
        value = spin->value();
    // A control matching none of the casts writes a null QVariant.
    m_record->SetField(binding.field, value);
}

void TFieldBinder::show(const Binding &binding)
{
    QWidget *control = binding.control.data();
    if (!control || !m_record)
        return;
    const QVariant value = m_record->GetField(binding.field);
    const RecFieldType type = m_record->fieldDef(m_record->fieldIndex(binding.field)).type;
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(numberToText(type, value));
        // Moving the cursor to the start keeps long text showing its beginning.
        edit->setCursorPosition(0);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        memo->setPlainText(value.toString());
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        check->setChecked(value.toBool());
    } else if (auto *date = qobject_cast<QDateEdit *>(control)) {
        // A null or invalid date shows the box's minimum date, since a date box cannot be empty.
        date->setDate(value.toDate().isValid() ? value.toDate() : date->minimumDate());
    } else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(control)) {
        dateTime->setDateTime(value.toDateTime().isValid() ? value.toDateTime() : dateTime->minimumDateTime());
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        spin->setValue(value.toInt());
    }
}

void TFieldBinder::RecordToScreen()
{
    m_showing = true;
    for (const Binding &b : std::as_const(m_bindings))
        show(b);
    m_showing = false;
}

void TFieldBinder::SetReadOnly(bool readOnly)
{
    for (const Binding &b : std::as_const(m_bindings)) {
        QWidget *control = b.control.data();
        if (!control)
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->setReadOnly(readOnly);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
            memo->setReadOnly(readOnly);
        else if (auto *box = qobject_cast<QAbstractSpinBox *>(control))
            box->setReadOnly(readOnly);
        else
            control->setEnabled(!readOnly);
    }
}

QWidget *TFieldBinder::ControlOf(const QString &field) const
{
    // Matching ignores case; the first binding wins, and null comes back if the field is unbound
    // or its control is gone.
    for (const Binding &b : m_bindings)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return b.control.data();
    return nullptr;
}
