#pragma once
#include <QtGlobal>

class QStackedWidget;
class QString;
class QWidget;

// What the controller needs of the main window. The main window implements it and
// hands itself to the controller once it exists.
class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    virtual QWidget *mainWidget() = 0;
    // The central panel the current view fills.
    virtual QStackedWidget *viewPanel() = 0;
    // Enables or disables every command that needs a logged-on user (the categories
    // "Help" and "Edit" and the always-available commands are left alone).
    virtual void enableMainActions(bool enabled) = 0;
    virtual void setBackForwardEnabled(bool back, bool forward) = 0;
    // The side panel's common-tasks group, filled by each view for itself.
    virtual void clearCommonTasks() = 0;
    // The recent records list (negative IDs are not recorded).
    virtual void addToHistory(const QString &caption, int editorType, qint64 id) = 0;
};
