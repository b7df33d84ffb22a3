/*
 * Shows the rows of a TResourceList as a tree of checkable items and passes user actions back to
 * that list. The rows and ticks live in m_list. Whenever the list reports a change, showRows
 * mirrors it into the QStandardItemModel. Tick clicks, double-clicks, the three link buttons and
 * the pop-up menu call the list's operations, and those trigger showRows again. m_items maps list
 * rows to items, and m_updating stops the itemChanged signals that showRows itself causes from
 * going back into the list.
 */
#include "diary/ui/resourceselectorframe.h"

#include "shell/ui/guarded.h"
#include "shell/ui/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The list row of an item; -1 on a clinic's group row.
constexpr int kListRowRole = Qt::UserRole + 1;
// The clinic ID is stored on every resource item and on every group row; it is read when a group
// row is double-clicked.
constexpr int kClinicRole = Qt::UserRole + 2;
// Text colour for resources that the list reports as present.
const QColor kPresentColour(0, 128, 0);
} // namespace

TResourceSelectorFrame::TResourceSelectorFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TResourceSelectorFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new QStandardItemModel(this);
    tvResources = new QTreeView(this);
    tvResources->setModel(m_model);
    tvResources->setHeaderHidden(true);
    tvResources->setRootIsDecorated(true);
    tvResources->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvResources->setExpandsOnDoubleClick(false); // a double-click on a clinic ticks it instead
    tvResources->setContextMenuPolicy(Qt::CustomContextMenu);
    tvResources->setAccessibleName(QStringLiteral("Resources"));
    layout->addWidget(tvResources);

    auto *links = new QHBoxLayout;
    // Each link is a flat push button, added in call order to the row under the tree.
    auto link = [this, links](const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setAccessibleName(caption);
        links->addWidget(b);
        return b;
    };
    btSelectAll = link(QStringLiteral("Select All"));
    btSelectNone = link(QStringLiteral("None"));
    btInvert = link(QStringLiteral("Invert"));
    links->addStretch();
    layout->addLayout(links);

    // Every change of the list's rows or ticks goes through showRows, which either re-ticks the
    // items or rebuilds the whole tree.
    m_list.setRowsChanged([this] { showRows(); });
    connectGuarded(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) { itemChanged(item); });
    connectGuarded(tvResources, &QTreeView::doubleClicked, this, [this](const QModelIndex &i) { doubleClicked(i); });
    connectGuarded(tvResources, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = makeMenu(this);
        // A new menu is built for each request and deleted when it closes, so its captions follow
        // the current list kind.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(tvResources->viewport()->mapToGlobal(pos));
    });
    connectGuarded(btSelectAll, &QPushButton::clicked, this, [this] { m_list.SelectAll(); });
    connectGuarded(btSelectNone, &QPushButton::clicked, this, [this] { m_list.SelectNone(); });
    connectGuarded(btInvert, &QPushButton::clicked, this, [this] { m_list.Invert(); });
}

void TResourceSelectorFrame::showRows()
{
    const auto &rows = m_list.rows();
    // Set before any setCheckState, so the itemChanged signals raised here are ignored instead of
    // being passed back to the list.
    m_updating = true;
    // The existing items are kept only when they hold the same resource IDs in the same order as
    // the list. For example, one added or reordered row forces a full rebuild.
    bool same = m_items.size() == rows.size();
    for (size_t i = 0; same && i < rows.size(); ++i)
        same = m_items[i]->data(Qt::UserRole).toLongLong() == rows[i].id;
    if (same) {
        // Only the ticks changed: keep the focus, scrolling and folding.
        for (size_t i = 0; i < rows.size(); ++i)
            m_items[i]->setCheckState(rows[i].checked ? Qt::Checked : Qt::Unchecked);
        m_updating = false;
        return;
    }

    // clear deletes all items, so m_items is emptied as well. It is then refilled in list order,
    // so its index always equals the list row.
    m_model->clear();
    m_items.clear();
    QStandardItem *group = nullptr;
    QString groupName;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TResourceRow &r = rows[i];
        auto *item = new QStandardItem(r.name);
        item->setCheckable(true);
        item->setCheckState(r.checked ? Qt::Checked : Qt::Unchecked);
        item->setEditable(false);
        item->setData(r.id, Qt::UserRole);
        item->setData(int(i), kListRowRole);
        item->setData(r.clinicID, kClinicRole);
        item->setData(r.name, Qt::AccessibleTextRole);
        if (m_list.isPresent(r.id))
            item->setForeground(kPresentColour);
        m_items.push_back(item);
        if (m_list.grouped()) {
            // A new group row starts whenever the clinic name differs from the previous row's, so
            // a clinic whose rows are not adjacent appears as several groups. Group rows carry -1
            // as their list row.
            if (!group || r.clinicName != groupName) {
                groupName = r.clinicName;
                group = new QStandardItem(groupName);
                group->setEditable(false);
                group->setData(-1, kListRowRole);
                group->setData(r.clinicID, kClinicRole);
                m_model->appendRow(group);
            }
            group->appendRow(item);
        } else {
            m_model->appendRow(item);
        }
    }
    // Tree decoration is shown only when grouped, because a flat list has nothing to fold.
    tvResources->setRootIsDecorated(m_list.grouped());
    tvResources->expandAll();
    m_updating = false;
}

void TResourceSelectorFrame::itemChanged(QStandardItem *item)
{
    if (m_updating)
        return;
    const int row = item->data(kListRowRole).toInt();
    // Group rows (list row -1) and items without a tick box are not list rows, so they are
    // ignored.
    if (row < 0 || !item->isCheckable())
        return;
    // The list's mirror rule may tick other rows too; showRows brings them in line.
    m_list.SetRowTicked(row, item->checkState() == Qt::Checked);
}

void TResourceSelectorFrame::doubleClicked(const QModelIndex &index)
{
    const int row = index.data(kListRowRole).toInt();
    // On a clinic's group row, a double-click ticks that clinic. On a resource row, TickOnly ticks
    // just that resource, and the focus moves to the list row it returns when that row is 0 or
    // more.
    if (row < 0) {
        m_list.TickClinic(index.data(kClinicRole).toLongLong());
        return;
    }
    const int first = m_list.TickOnly(index.data(Qt::UserRole).toLongLong());
    if (first >= 0)
        tvResources->setCurrentIndex(indexOfRow(first));
}

qint64 TResourceSelectorFrame::focusedID() const
{
    const QModelIndex i = tvResources->currentIndex();
    // Both a missing current index and a group row give 0.
    if (!i.isValid() || i.data(kListRowRole).toInt() < 0)
        return 0;
    return i.data(Qt::UserRole).toLongLong();
}

QModelIndex TResourceSelectorFrame::indexOfRow(int listRow) const
{
    // -1 and rows past the end of m_items give an invalid QModelIndex.
    if (listRow < 0 || listRow >= int(m_items.size()))
        return {};
    return m_items[size_t(listRow)]->index();
}

void TResourceSelectorFrame::editFocused()
{
    // Rooms are edited as a whole through m_editRooms, with no focused row needed. Staff need a
    // focused staff row, otherwise a warning is shown.
    if (m_list.kind() == rkRooms) {
        if (m_editRooms)
            m_editRooms();
        return;
    }
    const qint64 id = focusedID();
    if (id <= 0) {
        ShowWarning(QStringLiteral("No Staff Member selected - please select a staff member first."),
                    QStringLiteral("No Staff Selected"));
        return;
    }
    // While no callback is installed, the action does nothing.
    if (m_editStaff)
        m_editStaff(id);
}

QMenu *TResourceSelectorFrame::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *only = menu->addAction(m_list.selectOnlyCaption());
    only->setToolTip(QStringLiteral("Select just this resource"));
    // The select-only action is the menu's default action.
    menu->setDefaultAction(only);
    QObject::connect(only, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            const qint64 id = focusedID();
            // The focused ID is read again when the action fires. An ID that rowOf does not find,
            // including 0 from a group row, does nothing.
            if (m_list.rowOf(id) >= 0)
                tvResources->setCurrentIndex(indexOfRow(m_list.TickOnly(id)));
        });
    });
    // The three bulk actions, each calling a TResourceList member with no arguments through a
    // member-function pointer.
    const struct {
        const char *caption;
        const char *hint;
        void (TResourceList::*op)();
    } items[] = {{"Select &All", "Select all", &TResourceList::SelectAll},
                 {"Select &None", "Select none", &TResourceList::SelectNone},
                 {"&Invert Selection", "Invert the selection", &TResourceList::Invert}};
    for (const auto &it : items) {
        QAction *a = menu->addAction(QString::fromLatin1(it.caption));
        a->setToolTip(QString::fromLatin1(it.hint));
        // Copied out so that the connected lambda holds the pointer itself, not a reference into
        // the local array, which is gone once makeMenu returns.
        auto op = it.op;
        QObject::connect(a, &QAction::triggered, this, [this, op] { RunGuarded([this, op] { (m_list.*op)(); }); });
    }
    menu->addSeparator();
    // The caption follows the list kind, the same test that editFocused branches on.
    QAction *edit = menu->addAction(m_list.kind() == rkRooms ? QStringLiteral("&Edit the Clinic Rooms...")
                                                             : QStringLiteral("&Edit this Staff Member..."));
    QObject::connect(edit, &QAction::triggered, this, [this] { RunGuarded([this] { editFocused(); }); });
    return menu;
}
