/*
 * Holds three replaceable question hooks with dialog defaults. Each Pick or Prompt function calls
 * the installed hook, or the default when the hook is empty. The person default lists Per rows by
 * a typed last-name prefix and keeps ticked IDs in a set that outlives each requery. The date
 * default shows one or two date edits, and the text default wraps QInputDialog.
 */
#include "lists/ui/personpicker.h"
#include "shell/ui/guarded.h"

#include "data/dmdb.h"
#include "data/sqlhelpers.h"
#include "records/personops.h"
#include "shell/ui/globals.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// A function-local static exists from first use whatever the static initialisation order is. Set*
// assigns it and Pick* reads it.
PersonPickerHook &personHook()
{
    static PersonPickerHook hook;
    return hook;
}

DateRangePickerHook &dateHook()
{
    static DateRangePickerHook hook;
    return hook;
}

TextPromptHook &textHook()
{
    static TextPromptHook hook;
    return hook;
}

// At most this many rows are shown for one query; further matches are not listed.
constexpr int MaxListed = 200;

// A plain stand-in for the multi-person selector: type part of a last name, tick persons.
bool defaultPersonPicker(QWidget *parent, QString &ids)
{
    // Without a connected database this returns false, which the caller cannot tell from a cancel.
    TdmDB *db = Globals::dmDB;
    if (!db || !db->Connected())
        return false;
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Select People"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("&Lastname starts with"), &dialog);
    auto *filter = new QLineEdit(&dialog);
    filter->setAccessibleName(QStringLiteral("Lastname starts with"));
    label->setBuddy(filter);
    auto *list = new QListWidget(&dialog);
    list->setAccessibleName(QStringLiteral("People"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(label);
    layout->addWidget(filter);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Seeded from the incoming IDs, the set keeps choices across refills, including persons not
    // currently listed.
    QSet<qint64> chosen;
    for (qint64 id : ParseIDList(ids))
        chosen.insert(id);
    // Before clearing, the current ticks are folded into the set so they survive a new filter. For
    // example, with ids "3,7", ticking 9 and unticking 3 gives {7, 9}.
    auto fill = [&] {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            const qint64 id = item->data(Qt::UserRole).toLongLong();
            if (item->checkState() == Qt::Checked)
                chosen.insert(id);
            else
                chosen.remove(id);
        }
        list->clear();
        QString sql = QStringLiteral("SELECT ID, Lastname, Firstname, Title FROM Per WHERE (ID>0) AND (Deleted<>TRUE)");
        const QString typed = filter->text().trimmed();
        if (!typed.isEmpty()) {
            QString wanted = QStringLiteral("(UPPER(Lastname) LIKE ") + SQLStrUpper(typed + u'%') + u')';
            // Chosen IDs are ORed in so already-chosen persons stay listed, and can be unticked,
            // even when they do not match the prefix. With nothing typed, all persons are listed
            // up to MaxListed.
            if (!chosen.isEmpty())
                wanted += QStringLiteral(" OR (ID IN (") + SQLIDList(QList<qint64>(chosen.begin(), chosen.end())) + QStringLiteral("))");
            sql += QStringLiteral(" AND (") + wanted + u')';
        }
        sql += QStringLiteral(" ORDER BY Lastname, Firstname");
        const auto rows = db->QueryToMemTable(sql);
        for (int r = 0; r < rows->rowCount() && r < MaxListed; ++r) {
            const qint64 id = LargeIntValue(rows->value(r, 0));
            auto *item = new QListWidgetItem(FormatName(rows->value(r, 3).toString(),
                                                              rows->value(r, 2).toString(),
                                                              rows->value(r, 1).toString(), CurrentNameFormat()),
                                             list);
            item->setData(Qt::UserRole, id);
            item->setCheckState(chosen.contains(id) ? Qt::Checked : Qt::Unchecked);
        }
    };
    // The list is refilled only when Return is pressed, not on every keystroke.
    connectGuarded(filter, &QLineEdit::returnPressed, &dialog, fill);
    fill();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // This refill folds the last ticks into the set; its requery is only a side effect.
    fill();
    QList<qint64> result(chosen.begin(), chosen.end());
    std::sort(result.begin(), result.end());
    // IDs come back sorted, and an empty choice gives an empty string.
    ids = result.isEmpty() ? QString() : SQLIDList(result);
    return true;
}

bool defaultDateRangePicker(QWidget *parent, const QString &caption, bool single, QDate &from, QDate &to)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(caption);
    auto *form = new QFormLayout(&dialog);
    // An invalid `from` starts at today, and `to` then starts at the date shown in the first edit.
    auto *edFrom = new QDateEdit(from.isValid() ? from : QDate::currentDate(), &dialog);
    edFrom->setCalendarPopup(true);
    edFrom->setDisplayFormat(ShortDateFormat());
    edFrom->setAccessibleName(single ? QStringLiteral("Date") : QStringLiteral("From"));
    form->addRow(single ? QStringLiteral("&Date") : QStringLiteral("&From"), edFrom);
    QDateEdit *edTo = nullptr;
    if (!single) {
        edTo = new QDateEdit(to.isValid() ? to : edFrom->date(), &dialog);
        edTo->setCalendarPopup(true);
        edTo->setDisplayFormat(ShortDateFormat());
        edTo->setAccessibleName(QStringLiteral("To"));
        form->addRow(QStringLiteral("&To"), edTo);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    from = edFrom->date();
    // In single mode `to` is never written.
    if (edTo)
        to = edTo->date();
    return true;
}

bool defaultTextPrompt(QWidget *parent, const QString &caption, const QString &prompt, QString &text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, text, &ok);
    // The text is replaced only on OK.
    if (ok)
        text = answer;
    return ok;
}

} // namespace

void SetPersonPicker(PersonPickerHook hook)
{
    personHook() = std::move(hook);
}

bool PickPersons(QWidget *parent, QString &ids)
{
    return personHook() ? personHook()(parent, ids) : defaultPersonPicker(parent, ids);
}

void SetDateRangePicker(DateRangePickerHook hook)
{
    dateHook() = std::move(hook);
}

bool PickDateRange(QWidget *parent, const QString &caption, bool single, QDate &from, QDate &to)
{
    return dateHook() ? dateHook()(parent, caption, single, from, to)
                      : defaultDateRangePicker(parent, caption, single, from, to);
}

void SetTextPrompt(TextPromptHook hook)
{
    textHook() = std::move(hook);
}

bool PromptText(QWidget *parent, const QString &caption, const QString &prompt, QString &text)
{
    return textHook() ? textHook()(parent, caption, prompt, text) : defaultTextPrompt(parent, caption, prompt, text);
}
