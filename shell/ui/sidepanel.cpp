/*
 * Builds the main window's side panel: a frame of fixed width that holds a scroll area, whose
 * inner widget stacks three link groups over a stretch. Each TLinkGroup is a bold title label over
 * its own vertical layout of auto-raised tool buttons. addAction and addLink both get their button
 * from newButton, so every link is appended to the bottom of that layout. clear empties it, and
 * links reads it back in order. plainCaption turns an action's caption into its accessible name.
 */
#include "shell/ui/sidepanel.h"
#include "shell/ui/guarded.h"

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// Each "&&" gives one "&" and each single "&" is dropped, so a trailing "&" disappears: "&&&File"
// gives "&File".
QString plainCaption(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            // "&&" is a real ampersand; a single "&" only marks the next letter.
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

TLinkGroup::TLinkGroup(const QString &title, QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("lbTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(2);
    layout->addWidget(m_title);
    m_links = new QVBoxLayout;
    m_links->setSpacing(0);
    layout->addLayout(m_links);
}

QString TLinkGroup::title() const
{
    return m_title->text();
}

QToolButton *TLinkGroup::newButton()
{
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    m_links->addWidget(button, 0, Qt::AlignLeft);
    return button;
}

QToolButton *TLinkGroup::addAction(QAction *action)
{
    QToolButton *button = newButton();
    // The first two characters of the action's object name are replaced by "lnk", so an action
    // named "acSave" gives "lnkSave".
    button->setObjectName(QStringLiteral("lnk") + action->objectName().mid(2));
    button->setDefaultAction(action);
    // The markers are stripped so that the accessible name reads as the visible caption does.
    button->setAccessibleName(plainCaption(action->text()));
    return button;
}

QToolButton *TLinkGroup::addLink(const QString &text, const QString &hint, const QIcon &icon,
                                 std::function<void()> onClick)
{
    QToolButton *button = newButton();
    // Ampersands are doubled so that the text shows as given and gets no mnemonic: "A & B" shows
    // as "A & B". The accessible name keeps the raw text.
    button->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setIcon(icon);
    button->setAccessibleName(text);
    // The callback is moved into the lambda, so the connection holds its own copy for as long as
    // the button lives.
    connectGuarded(button, &QToolButton::clicked, this, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

void TLinkGroup::clear()
{
    // takeAt(0) runs until it returns null, which empties the layout. Each widget is hidden at
    // once, and deleteLater keeps it alive until control returns to the event loop, so clear may
    // be called from a link's own click handler.
    while (QLayoutItem *item = m_links->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QList<QToolButton *> TLinkGroup::links() const
{
    QList<QToolButton *> list;
    // Only tool buttons are collected, in layout order, top to bottom.
    for (int i = 0; i < m_links->count(); ++i)
        if (auto *b = qobject_cast<QToolButton *>(m_links->itemAt(i)->widget()))
            list << b;
    return list;
}

TSidePanel::TSidePanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnSidePanel"));
    setFixedWidth(210);

    auto *inner = new QWidget;
    m_navigation = new TLinkGroup(QStringLiteral("Navigation"), inner);
    m_navigation->setObjectName(QStringLiteral("grpNavigation"));
    m_commonTasks = new TLinkGroup(QStringLiteral("Common Tasks"), inner);
    m_commonTasks->setObjectName(QStringLiteral("grpCommonTasks"));
    m_history = new TLinkGroup(QStringLiteral("Recent Records"), inner);
    m_history->setObjectName(QStringLiteral("grpHistory"));
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(m_navigation);
    column->addWidget(m_commonTasks);
    column->addWidget(m_history);
    // The stretch takes the spare height, so the groups stay packed at the top.
    column->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbSidePanel"));
    scroll->setAccessibleName(QStringLiteral("Side Panel"));
    // With a resizable widget and no horizontal bar, the inner column always takes the scroll
    // area's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}
