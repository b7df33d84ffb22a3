/*
 * Ties one-line boxes to people through a single manager that keeps one Hook per box, keyed by the
 * box pointer. Attaching makes the box read-only, filters its events and adds select and new
 * actions unless the hook is read-only; show then looks the person up in Per and paints the name
 * and the kind colour. A choice from the selector, a new person from the editor or SetHookID each
 * goes through show and then writeField, which copies the id into the linked record field. The
 * writing flag keeps RecordToScreen from repainting a box while its own value is being written.
 * Typed printable keys and double-clicks reach Choose and OpenPerson through eventFilter.
 */
#include "patients/ui/personbox.h"

#include "base/exceptions.h"
#include "data/baserec.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "patients/ui/perselectorform.h"
#include "records/personname.h"
#include "records/personops.h"
#include "session/viewtypes.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"
#include "shell/ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

namespace {

// Falls back to the global database when the record is null or has no database of its own, so
// boxes attached without a record still show names.
TdmDB *databaseOf(const TBaseRec *record)
{
    if (record && record->database())
        return record->database();
    return Globals::dmDB;
}

} // namespace

TPerSelHookManager::TPerSelHookManager(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("PerSelHookManager"));
}

// The QPointer becomes null if the application deletes the manager, and the next call builds a new
// one.
TPerSelHookManager &TPerSelHookManager::instance()
{
    // Made with the first box and freed with the application.
    static QPointer<TPerSelHookManager> manager;
    if (!manager)
        manager = new TPerSelHookManager(QCoreApplication::instance());
    return *manager;
}

// Every operation that needs a hook goes through here, so an unattached box throws with the
// operation's name in the message instead of getting an empty entry as operator[] would give it.
TPerSelHookManager::Hook &TPerSelHookManager::hookOf(const QLineEdit *box, const char *operation)
{
    const auto it = m_hooks.find(box);
    if (it == m_hooks.end())
        throw EAmbrovexError(QStringLiteral("TPerSelHookManager.") + QString::fromLatin1(operation)
                             + QStringLiteral(" failed : unable to find hook"));
    return *it;
}

void TPerSelHookManager::Attach(QLineEdit *box, bool readOnly, OwnerCallback callback, bool patientsOnly)
{
    Hook hook;
    hook.callback = std::move(callback);
    hook.patientsOnly = patientsOnly;
    hook.readOnly = readOnly;
    attach(box, std::move(hook));
}

void TPerSelHookManager::AttachToField(QLineEdit *box, TBaseRec *record, const QString &field,
                                       OwnerCallback callback, bool patientsOnly, bool readOnly)
{
    // Checked before anything changes, so a bad field name leaves the box unattached.
    if (!record || record->fieldIndex(field) < 0)
        throw EAmbrovexError(QStringLiteral("TPerSelHookManager"), QStringLiteral("AttachToField"),
                             QStringLiteral("unknown field ") + field);
    Hook hook;
    hook.callback = std::move(callback);
    hook.patientsOnly = patientsOnly;
    hook.readOnly = readOnly;
    hook.record = record;
    // Keeps the field name as the record defines it, not as the caller spelled it.
    hook.field = record->fieldDef(record->fieldIndex(field)).name;
    attach(box, std::move(hook));
    // Refreshes every box linked to this record, the new one included, so it shows the field's
    // current person instead of the blank left by attach.
    RecordToScreen(record);
}

void TPerSelHookManager::attach(QLineEdit *box, Hook hook)
{
    // Re-attaching first drops the old hook and its actions, so a box never carries two hooks or
    // two sets of buttons.
    Detach(box);
    hook.box = box;
    // The box shows a name; what is typed into it opens the selector instead.
    box->setReadOnly(true);
    box->installEventFilter(this);
    if (box->accessibleName().isEmpty())
        box->setAccessibleName(QStringLiteral("Person"));
    // Removes the entry when the box is destroyed, so no key outlives its box; if the box was
    // already detached, removing an absent key does nothing.
    connect(box, &QObject::destroyed, this, [this, box] { m_hooks.remove(box); });
    m_hooks.insert(box, std::move(hook));
    // A reference to the stored copy, because hook itself was moved into the hash.
    Hook &h = m_hooks[box];
    setButtons(h, h.readOnly);
    // Starts blank with person 0 until a field or SetHookID supplies a person.
    show(h, 0);
}

void TPerSelHookManager::setButtons(Hook &hook, bool readOnly)
{
    QLineEdit *box = hook.box.data();
    if (!box)
        return;
    // Deleting the actions takes them off the box; both pointers are nulled so a later call can
    // add them again.
    if (readOnly) {
        delete hook.select;
        delete hook.create;
        hook.select = hook.create = nullptr;
        return;
    }
    // Buttons already there: nothing is added, so repeated calls never stack actions.
    if (hook.select)
        return;
    hook.select = box->addAction(box->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    hook.select->setObjectName(QStringLiteral("acSelectPerson"));
    hook.select->setToolTip(QStringLiteral("Select a patient or contact"));
    hook.create = box->addAction(box->style()->standardIcon(QStyle::SP_FileIcon), QLineEdit::TrailingPosition);
    hook.create->setObjectName(QStringLiteral("acNewPerson"));
    hook.create->setToolTip(QStringLiteral("Create a new patient or contact"));
    connectGuarded(hook.select, &QAction::triggered, this, [this, box] { Choose(box); });
    connectGuarded(hook.create, &QAction::triggered, this, [this, box] { CreatePerson(box); });
}

void TPerSelHookManager::Detach(QLineEdit *box)
{
    const auto it = m_hooks.find(box);
    if (it == m_hooks.end())
        return;
    // Passing true deletes the select and new actions before the hook is erased.
    setButtons(*it, true);
    box->removeEventFilter(this);
    m_hooks.erase(it);
}

void TPerSelHookManager::show(Hook &hook, qint64 id)
{
    // The id is stored even when the box is gone or the query cannot run, so GetHookID still
    // returns it.
    hook.personID = id;
    QLineEdit *box = hook.box.data();
    if (!box)
        return;
    // Starting from the application palette clears the colour of a previous person when the new
    // one is neither patient nor contact, or is nobody.
    QPalette palette = QApplication::palette(box);
    QString text;
    TdmDB *db = databaseOf(hook.record);
    // An id of 0 or below, or no connected database, leaves the text empty.
    if (id > 0 && db && db->Connected()) {
        auto r = db->OpenQuery(QStringLiteral("SELECT Title, Firstname, Lastname, IsPatient, IsContact FROM Per WHERE ID=")
                               + SQLInt(id));
        if (r->next()) {
            text = FormatName(r->value(0).toString(), r->value(1).toString(), r->value(2).toString(),
                              CurrentNameFormat());
            // A person marked both patient and contact gets the patient colour, since that test
            // comes first.
            if (r->value(3).toBool())
                palette.setColor(QPalette::Base, TPersonResultModel::patientColour());
            else if (r->value(4).toBool())
                palette.setColor(QPalette::Base, TPersonResultModel::contactColour());
        } else {
            // An id with no Per row still shows text, so a broken reference is visible.
            text = QStringLiteral("<Unknown>");
        }
    }
    box->setPalette(palette);
    box->setText(text);
    // Moves back to the start so a long name shows its beginning.
    box->setCursorPosition(0);
}

void TPerSelHookManager::writeField(Hook &hook)
{
    // Boxes from Attach have no record or field, and nothing is written for them.
    if (!hook.record || hook.field.isEmpty())
        return;
    // Nobody is the reference 0, never NULL.
    hook.record->SetField(hook.field, hook.personID);
}

void TPerSelHookManager::SetHookID(QLineEdit *box, qint64 id)
{
    Hook &hook = hookOf(box, "SetHookID");
    show(hook, id);
    // While the flag is set, RecordToScreen skips this hook, so any refresh triggered during
    // SetField does not overwrite the box.
    hook.writing = true;
    writeField(hook);
    hook.writing = false;
    // The flag alert runs only for a real person, never when the box is cleared to 0.
    if (m_flagCheck && id > 0)
        m_flagCheck(id);
}

qint64 TPerSelHookManager::GetHookID(const QLineEdit *box) const
{
    // hookOf is non-const only because it returns a mutable reference; nothing is changed here.
    return const_cast<TPerSelHookManager *>(this)->hookOf(box, "GetHookID").personID;
}

void TPerSelHookManager::RecordToScreen(const TBaseRec *record)
{
    for (Hook &hook : m_hooks) {
        // Skips boxes of other records, boxes without a field and a hook that is writing its own
        // value.
        if (hook.record != record || hook.writing || hook.field.isEmpty())
            continue;
        const QVariant v = record->GetField(hook.field);
        // A NULL field shows as nobody, id 0.
        show(hook, v.isNull() ? 0 : v.toLongLong());
    }
}

void TPerSelHookManager::SetReadOnly(const TBaseRec *record, bool readOnly)
{
    // A box attached read-only stays without buttons even when its record becomes editable.
    for (Hook &hook : m_hooks)
        if (hook.record == record)
            setButtons(hook, readOnly || hook.readOnly);
}

void TPerSelHookManager::Choose(QLineEdit *box, const QString &firstKey)
{
    Hook &hook = hookOf(box, "Choose");
    // firstKey is the printable text typed into the box, or empty when the select button was used.
    TPerSelectorForm selector(box->window(), firstKey, databaseOf(hook.record));
    if (hook.patientsOnly)
        selector.setPatientsOnly();
    // Held while the modal selector runs, so record refreshes in the meantime leave this box
    // alone.
    hook.writing = true;
    // A plugged-in runner replaces exec, so tests answer the selector without a window.
    const int answer = m_runSelector ? m_runSelector(selector) : selector.exec();
    // The box may have gone while the selector was open.
    if (!m_hooks.contains(box))
        return;
    // Looked up again because the hash may have changed while the selector ran.
    Hook &h = m_hooks[box];
    h.writing = false;
    // Cancelling leaves box and field as they were; only a choice or an explicit nobody goes on.
    if (answer != QDialog::Accepted && answer != TPerSelectorForm::NobodyChosen)
        return;
    const bool nobody = answer == TPerSelectorForm::NobodyChosen;
    // Nobody clears the box to id 0, and the callback gets row -1.
    const qint64 id = nobody ? 0 : selector.SelectedID();
    show(h, id);
    h.writing = true;
    writeField(h);
    h.writing = false;
    // The callback is skipped when the selector has no result table.
    if (h.callback && selector.resultTable())
        h.callback(*selector.resultTable(), nobody ? -1 : selector.selectedSourceRow());
    if (m_flagCheck && id > 0)
        m_flagCheck(id);
}

void TPerSelHookManager::CreatePerson(QLineEdit *box)
{
    // Only throws for an unattached box before anything is asked.
    hookOf(box, "CreatePerson");
    const int answer = AskCustom(QStringLiteral("Would you like to create a new patient or contact record?"),
                                 QStringLiteral("Create Patient or Contact?"), 60, -1, QStringLiteral("C&ancel"), -1,
                                 QStringLiteral("&Contact"), -1, QStringLiteral("&Patient"));
    // Only the two custom answers go on; mrCustom1 opens a patient editor and mrCustom2 a contact
    // editor.
    if (answer != mrCustom1 && answer != mrCustom2)
        return;
    if (!Globals::Controller)
        return;
    // The editor's return value is taken as the new person's id; 0 or below leaves the box
    // unchanged.
    const qint64 id =
        Globals::Controller->ShowEditor(answer == mrCustom1 ? etPatient : etContact, nullptr, {}, true, -1);
    // The box may have been detached or destroyed while the editor was open.
    if (!m_hooks.contains(box))
        return;
    if (id > 0)
        SetHookID(box, id);
    // Brings the box's window back in front after the editor.
    if (QWidget *window = box->window()) {
        window->raise();
        window->activateWindow();
    }
}

void TPerSelHookManager::OpenPerson(QLineEdit *box)
{
    const Hook &hook = hookOf(box, "OpenPerson");
    // An empty box has nothing to open.
    if (hook.personID <= 0 || !Globals::Controller)
        return;
    TdmDB *db = databaseOf(hook.record);
    // Any person with the patient bit opens in the patient editor; everyone else in the contact
    // editor.
    const int kind = PersonKind(*db, hook.personID);
    Globals::Controller->ShowEditor((kind & pkPatient) ? etPatient : etContact, nullptr, {}, false, hook.personID);
}

bool TPerSelHookManager::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    // Events of other objects, or of boxes no longer hooked, pass through unchanged.
    if (!box || !m_hooks.contains(box))
        return QObject::eventFilter(watched, event);
    const Hook &hook = m_hooks[box];
    // The double-click is consumed, so the line edit's own double-click handling does not run.
    if (event->type() == QEvent::MouseButtonDblClick) {
        RunGuarded([this, box] { OpenPerson(box); });
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Printable means a first character that prints and no Ctrl or Alt, so shortcuts and
        // navigation keys still reach the box.
        const bool printable = !text.isEmpty() && text.at(0).isPrint()
                               && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // Without an enabled select action, as on a read-only hook, the key goes on to the box,
        // which is itself read-only.
        if (printable && hook.select && hook.select->isEnabled()) {
            RunGuarded([this, box, text] { Choose(box, text); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
