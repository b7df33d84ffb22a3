#pragma once
#include <QString>

class QWidget;

// Controls that edit a column say so in the dynamic property "ambrovexField", as
// "Table.Column" in the schema's spelling. The exception handler uses it to point at
// the control of a field the database refused.
inline constexpr char kBoundFieldProperty[] = "ambrovexField";

void BindControl(QWidget *control, const QString &table, const QString &column);
// The first control inside container (at any depth, the container itself included)
// bound to "Table.Column" (compared without regard to case). It is brought into view,
// selecting the tab or stacked page it lies on, and focused. None when there is none.
QWidget *FindBoundControl(QWidget *container, const QString &field);
