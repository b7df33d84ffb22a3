/*
 * Keeps a list of people, built up with the single-person selector in multi-select mode. Two
 * parallel lists back it: m_ids and the rows of the list widget are always added and removed at
 * the same index, so GetIDs and GetNames agree in order. SetIDs fills the list from a saved ID
 * text by querying the names. Add opens the selector and merges what it returns, and AfterShow
 * runs Add once with the key typed before the dialog opened.
 */
#include "patients/ui/multiperselectorform.h"

#include "base/exceptions.h"
#include "data/dmdb.h"
#include "data/intarrays.h"
#include "data/memtable.h"
#include "patients/ui/perselectorform.h"
#include "records/personname.h"
#include "records/personops.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TMultiPerSelectorForm::TMultiPerSelectorForm(QWidget *owner, const QString &firstKey, TdmDB *db)
    : TBaseForm(owner), m_db(db ? db : Globals::dmDB), m_firstKey(firstKey)
{
    setObjectName(QStringLiteral("TMultiPerSelectorForm"));
    setWindowTitle(QStringLiteral("Select Patients / Contacts"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    // "&&" shows one "&": the label is the list's buddy, so "&" marks a mnemonic.
    auto *label = new QLabel(QStringLiteral("Selected Patients && Contacts"), this);
    m_names = new QListWidget(this);
    m_names->setObjectName(QStringLiteral("lbNames"));
    m_names->setSelectionMode(QAbstractItemView::ExtendedSelection);
    label->setBuddy(m_names);
    m_names->setAccessibleName(QStringLiteral("Selected Patients & Contacts"));
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    row->addWidget(m_names, 1);
    auto *side = new QVBoxLayout;
    // Helper for each side button: it names the button, routes its click through connectGuarded,
    // stacks it in the side column and returns it, so that OK can then be made the default.
    const auto button = [this, side](const char *name, const QString &text, std::function<void()> run) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connectGuarded(b, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
        side->addWidget(b);
        return b;
    };
    button("btAdd", QStringLiteral("&Add"), [this] { Add(); });
    button("btRemove", QStringLiteral("&Remove"), [this] { RemoveSelected(); });
    button("btClear", QStringLiteral("C&lear"), [this] { Clear(); });
    side->addStretch(1);
    button("btOK", QStringLiteral("&OK"), [this] { accept(); })->setDefault(true);
    button("btCancel", QStringLiteral("&Cancel"), [this] { done(QDialog::Rejected); });
    row->addLayout(side);
    layout->addLayout(row);
    resize(420, 320);
}

TdmDB &TMultiPerSelectorForm::database() const
{
    if (!m_db)
        throw EAmbrovexError(QStringLiteral("TMultiPerSelectorForm"), QStringLiteral("database"),
                             QStringLiteral("no database module"));
    return *m_db;
}

void TMultiPerSelectorForm::AfterShow()
{
    // The key is copied and cleared before Add, which runs a modal selector, so a later AfterShow
    // cannot open the selector with it again.
    if (!m_firstKey.isEmpty()) {
        const QString key = m_firstKey;
        m_firstKey.clear();
        Add(key);
    }
}

void TMultiPerSelectorForm::SetIDs(const QString &ids)
{
    // The list is cleared first, so an ID text that yields no numbers leaves the list empty rather
    // than unchanged.
    Clear();
    // Saved search criteria come from the database: only whole numbers reach the SQL.
    TInt64Array list;
    list.FromString(ids);
    if (list.IsEmpty())
        return;
    auto rows = database().QueryToMemTable(QStringLiteral("SELECT ID, Lastname, Firstname, Title FROM Per WHERE ID IN (")
                                           + list.ToString() + QLatin1Char(')'));
    // Rows come back in the database's order, not the order of the ID text, and IDs with no Per
    // row are dropped.
    QList<qint64> found;
    QStringList names;
    for (int r = 0; r < rows->rowCount(); ++r) {
        found << rows->value(r, 0).toLongLong();
        // FormatName takes title, first name and last name, hence columns 3, 2 and 1 of the query.
        names << FormatName(rows->value(r, 3).toString(), rows->value(r, 2).toString(), rows->value(r, 1).toString(),
                            CurrentNameFormat());
    }
    AddPeople(found, names);
}

QString TMultiPerSelectorForm::GetIDs() const
{
    QStringList out;
    for (qint64 id : m_ids)
        out << QString::number(id);
    return out.join(QLatin1Char(','));
}

QString TMultiPerSelectorForm::GetNames() const
{
    QStringList out;
    for (int i = 0; i < m_names->count(); ++i)
        out << m_names->item(i)->text();
    return out.join(QStringLiteral("; "));
}

void TMultiPerSelectorForm::AddPeople(const QList<qint64> &ids, const QStringList &names)
{
    for (int i = 0; i < ids.size(); ++i) {
        // m_ids grows inside the loop, so duplicates within the same call are skipped as well; a
        // missing name gives an empty entry.
        if (m_ids.contains(ids.at(i)))
            continue;
        m_ids << ids.at(i);
        m_names->addItem(names.value(i));
    }
}

void TMultiPerSelectorForm::Add(const QString &firstKey)
{
    TPerSelectorForm selector(this, firstKey, m_db);
    selector.setMultiSelect(true);
    if (selector.exec() != QDialog::Accepted)
        return;
    QList<qint64> ids;
    // SkipEmptyParts makes an empty selection give no IDs; names are split on the same "; " the
    // selector joins with and are matched to IDs by index.
    for (const QString &id : selector.SelectedIDs().split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << id.toLongLong();
    AddPeople(ids, selector.SelectedNames().split(QStringLiteral("; ")));
}

void TMultiPerSelectorForm::RemoveSelected()
{
    // Walks backwards so that takeItem does not shift the indices still to visit; the same index
    // is removed from m_ids to keep both lists parallel.
    for (int i = m_names->count() - 1; i >= 0; --i) {
        if (!m_names->item(i)->isSelected())
            continue;
        delete m_names->takeItem(i);
        m_ids.removeAt(i);
    }
}

void TMultiPerSelectorForm::Clear()
{
    m_ids.clear();
    m_names->clear();
}
