#pragma once
#include <QApplication>

#include <functional>

// The program's application object. Errors that escape an event handler (a slot, a
// timer, a posted call) end up here and go to the controller's exception handler
// instead of ending the program.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Runs deliver; an exception from it is handed to the controller (or, before there
    // is one, shown as an error box). False when it raised.
    static bool NotifyGuarded(const std::function<bool()> &deliver);

    // The names the program gives itself. The display name stays empty: a window
    // manager's caption is then exactly the window's title, which already names the
    // program ("Ambrovex 2005 - Logged on as ..."), with nothing appended to it.
    static void SetProgramIdentity();
};
