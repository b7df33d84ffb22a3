/*
 * Tags controls with the field they edit and finds them again. BindControl writes "Table.Column"
 * into the dynamic property. FindBoundControl looks at the container and then its descendants for
 * a case-insensitive match, switches the pages above the match so it is visible, and focuses it
 * when it can.
 */
#include "shell/ui/boundcontrol.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace {

bool isBound(const QWidget *w, const QString &field)
{
    const QVariant v = w->property(kBoundFieldProperty);
    // A widget without the property gives an invalid QVariant and never matches; "per.name"
    // matches a control bound to "Per.Name".
    return v.isValid() && v.toString().compare(field, Qt::CaseInsensitive) == 0;
}

// Selects every page on the way from the control up to the container.
void bringIntoView(QWidget *control, QWidget *container)
{
    // Each widget whose parent is a QStackedWidget is the page to select. A QTabWidget keeps its
    // pages in an inner stack, so the tab widget itself is switched and its tab bar follows. The
    // container's own page is not changed.
    for (QWidget *w = control; w && w != container; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (!stack)
            continue;
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
    }
}

} // namespace

void BindControl(QWidget *control, const QString &table, const QString &column)
{
    control->setProperty(kBoundFieldProperty, table + QLatin1Char('.') + column);
}

QWidget *FindBoundControl(QWidget *container, const QString &field)
{
    if (!container || field.isEmpty())
        return nullptr;
    // The container is tested before its children, and the first match in findChildren order wins.
    QWidget *found = isBound(container, field) ? container : nullptr;
    if (!found) {
        const QList<QWidget *> children = container->findChildren<QWidget *>();
        for (QWidget *w : children) {
            if (isBound(w, field)) {
                found = w;
                break;
            }
        }
    }
    if (!found)
        return nullptr;
    bringIntoView(found, container);
    // A disabled or unfocusable match is still shown and returned, only not focused.
    if (found->isEnabled() && found->focusPolicy() != Qt::NoFocus)
        found->setFocus(Qt::OtherFocusReason);
    return found;
}
