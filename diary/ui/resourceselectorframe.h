#pragma once
#include "diary/resourcelist.h"

#include <QWidget>

#include <functional>
#include <vector>

class QMenu;
class QModelIndex;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TdmDB;

// The tick list of practitioners or rooms: one tick box and the name per row, grouped
// by clinic when it spans clinics. The ticks live in `list()`; this frame shows them
// and turns clicks, double-clicks, the links and the pop-up menu into its operations.
class TResourceSelectorFrame : public QWidget {
    Q_OBJECT
public:
    explicit TResourceSelectorFrame(QWidget *parent = nullptr);

    TResourceList &list() { return m_list; }
    const TResourceList &list() const { return m_list; }
    void FillResources(TdmDB &db, int kind, qint64 clinicID) { m_list.FillResources(db, kind, clinicID); }

    // Opening the staff editor for a staff member and the rooms category editor; the
    // diary installs them (they go through the controller's rights check).
    void setEditStaff(std::function<void(qint64 staffID)> edit) { m_editStaff = std::move(edit); }
    void setEditRooms(std::function<void()> edit) { m_editRooms = std::move(edit); }

    // The resource of the focused row; 0 when the focus is on no resource row.
    qint64 focusedID() const;
    // The model index that shows a list row (for tests and for moving the focus).
    QModelIndex indexOfRow(int listRow) const;
    // Builds the pop-up menu for the focused row (shown by the context-menu request).
    QMenu *makeMenu(QWidget *parent);

    QTreeView *tvResources = nullptr;
    QPushButton *btSelectAll = nullptr;
    QPushButton *btSelectNone = nullptr;
    QPushButton *btInvert = nullptr;

private:
    void showRows();
    void itemChanged(QStandardItem *item);
    void doubleClicked(const QModelIndex &index);
    void editFocused();

    TResourceList m_list;
    QStandardItemModel *m_model = nullptr;
    std::vector<QStandardItem *> m_items; // by list row
    bool m_updating = false;
    std::function<void(qint64)> m_editStaff;
    std::function<void()> m_editRooms;
};
