#pragma once
#include "session/access.h"

#include <QVector>
#include <QWidget>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QRadioButton;
class TdmDB;

// The access-rights page of the staff editor: one staff member's level and, for
// custom access, a right per view, editor, category list, feature and report.
//
// Only a supervisor may change another staff member's rights and nobody their own;
// otherwise the page is shown disabled and SaveRights leaves the stored rows alone.
class TEdAccessFrame : public QWidget {
    Q_OBJECT
public:
    // db: the database to read from and write to; none means the program's module.
    explicit TEdAccessFrame(QWidget *parent = nullptr, TdmDB *db = nullptr);

    // Shows the rights of a staff member; nothing happens for the one already shown.
    // While the page shows a staff member that is not stored yet (ID -1), an ID with
    // no rights stored takes over what is shown instead: that is the editor's save
    // of a new staff member, whose rights were set on the page before it had an ID.
    void SetStaff(qint64 staffID);
    // Shows the stored rights of the current staff member again (the editor's undo).
    void ReloadRights();
    // Writes the rights shown for the current staff member, inside the caller's
    // transaction; errors propagate so that the caller can roll back.
    void SaveRights();

    qint64 StaffID() const { return m_staffID; }
    bool IsModified() const { return m_modified; }
    // Whether the logged-on user may change the rights shown.
    bool CanEdit() const { return m_canEdit; }
    // The level chosen, or -1 for none.
    int LevelChoice() const;
    // The rows SaveRights would write now.
    QVector<AccessGrant> ShownGrants() const;

    // The right shown by an entry of the list (none for a heading); -1 when there is
    // no entry for that resource (and report).
    int ItemIndex(int resource, qint64 reportID = 0) const;
    AccessRight ItemRight(int index) const;

    QListWidget *rightsList() const { return clbRights; }
    QGroupBox *levelBox() const { return rgLevel; }
    QRadioButton *levelButton(int level) const;
    QLabel *messageLine() const { return lbMessage; }
    QMenu *popupMenu() const { return pmRights; }
    QAction *setAllFullAction() const { return acSetAllFull; }
    QAction *setAllReadOnlyAction() const { return acSetAllReadOnly; }
    QAction *setAllNoneAction() const { return acSetAllNone; }

signals:
    // The modified flag was set or cleared.
    void modifiedChanged(bool modified);

private:
    void buildHeader(class QVBoxLayout *layout);
    void buildLevelChoice();
    void buildList();
    QWidget *buildLegend();
    void addHeading(const QString &text);
    void addEntry(const QString &text, int resource, qint64 reportID = 0);
    void addReports();

    void showRights(qint64 staffID);
    void showPermission();
    void levelChanged(int level);
    void selectLevel(int level);
    void itemChanged(QListWidgetItem *item);
    void setAll(AccessRight right);
    void setItemRight(QListWidgetItem *item, AccessRight right);
    void setModified(bool on);
    void updateListEnabled();
    TdmDB &db() const;

    TdmDB *m_db;
    TAccess m_access;
    qint64 m_staffID = -1;
    bool m_shown = false;
    // The staff member shown had no ID when the page was shown.
    bool m_unstored = false;
    bool m_canEdit = false;
    bool m_modified = false;
    bool m_settingItems = false;

    QLabel *lbMessage = nullptr;
    QLabel *lbMessageIcon = nullptr;
    QGroupBox *rgLevel = nullptr;
    QButtonGroup *m_levelGroup = nullptr;
    QListWidget *clbRights = nullptr;
    QMenu *pmRights = nullptr;
    QAction *acSetAllFull = nullptr;
    QAction *acSetAllReadOnly = nullptr;
    QAction *acSetAllNone = nullptr;
};
