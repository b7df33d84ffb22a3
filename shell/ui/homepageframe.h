#pragma once
#include "shell/ui/htmlframe.h"

class QMenu;
class TMainForm;

// The home page view: "home.htm" of the HTML folder, whose links run the main
// window's commands.
class THomePageFrame : public THTMLFrame {
    Q_OBJECT
public:
    explicit THomePageFrame(TMainForm *mainForm, QWidget *parent = nullptr);

    // Runs a link command (compared without regard to case), as a click on it would.
    void RunCommand(const QString &command) { HandleCommand(command); }

protected:
    void HandleCommand(const QString &command) override;

private:
    QMenu *popup(const QString &objectName, const QStringList &commands);

    TMainForm *m_main;
};
