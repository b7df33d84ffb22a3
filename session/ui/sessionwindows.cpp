/*
 * Registers the session's windows with the main window. These are a factory for the logon view,
 * whose activated signal calls the main window's loggedOff, the settings dialog command and the
 * tutorial command. Each closure holds a QPointer to the main window, so a logon view made after
 * the window is gone gets no connection.
 */
#include "session/ui/sessionwindows.h"
#include "shell/ui/guarded.h"

#include "session/ui/logonframe.h"
#include "session/ui/settingsform.h"
#include "session/viewtypes.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/mainform.h"
#include "shell/ui/vmagent.h"

#include <QPointer>

void RegisterSessionWindows(TMainForm &main)
{
    QPointer<TMainForm> window(&main);
    main.registerView(vtLogon, [window] {
        auto *view = new TLogonFrame;
        if (window)
            connectGuarded(view, &TLogonFrame::activated, window.data(), &TMainForm::loggedOff);
        return view;
    });
    main.commands().showSettings = [window] {
        QPointer<TSettingsForm> form = new TSettingsForm(window.data());
        if (Globals::Controller)
            Globals::Controller->RegisterForm(form);
        form->exec();
        if (form)
            form->deleteLater();
    };
    main.commands().playTutorial = [](const QString &path) { VmAgent().PlayMessageFile(path); };
    main.refreshCommands();
}
