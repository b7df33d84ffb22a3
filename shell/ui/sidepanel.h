#pragma once
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QToolButton;
class QVBoxLayout;

// One group of the main window's side panel: a title over a column of links.
class TLinkGroup : public QFrame {
    Q_OBJECT
public:
    TLinkGroup(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    // A link that runs the command and follows its caption, hint and enabled state.
    QToolButton *addAction(QAction *action);
    // A link of its own: the text, its hint, and what a click does.
    QToolButton *addLink(const QString &text, const QString &hint, const QIcon &icon, std::function<void()> onClick);
    void clear();
    QList<QToolButton *> links() const;

private:
    QToolButton *newButton();

    QLabel *m_title = nullptr;
    QVBoxLayout *m_links = nullptr;
};

// The side panel: the navigation, common-tasks and history groups, top to bottom.
class TSidePanel : public QFrame {
    Q_OBJECT
public:
    explicit TSidePanel(QWidget *parent = nullptr);

    TLinkGroup *navigationGroup() const { return m_navigation; }
    TLinkGroup *commonTasksGroup() const { return m_commonTasks; }
    TLinkGroup *historyGroup() const { return m_history; }

private:
    TLinkGroup *m_navigation;
    TLinkGroup *m_commonTasks;
    TLinkGroup *m_history;
};

// A caption without its mnemonic markers: "It&ems && Services" gives "Items & Services".
QString plainCaption(const QString &caption);
