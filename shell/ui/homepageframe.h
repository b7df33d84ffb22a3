#pragma once
#include "shell/ui/htmlframe.h"

#include <QStringList>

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
    // Whether the link's command can run now; a link that cannot is shown as plain text.
    bool linkEnabled(const QString &command) const;
    // The targets of the links shown as links, in page order.
    QStringList liveLinks() const;

protected:
    void HandleCommand(const QString &command) override;

private:
    QMenu *popup(const QString &objectName, const QStringList &commands);
    void queueRefresh();
    void refreshLinks();

    TMainForm *m_main;
    QString m_shownPage;
    bool m_refreshQueued = false;
};
