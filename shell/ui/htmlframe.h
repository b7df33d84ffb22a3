#pragma once
#include "shell/ui/baseframe.h"

#include <QString>
#include <QUrl>

#include <functional>

class QTextBrowser;

// A view that shows a page of the program's HTML folder. A link to an address with
// "://" opens in the browser; any other link is a command for the view.
class THTMLFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit THTMLFrame(QWidget *parent = nullptr);

    // Shows HTMLDir/fileName. substitutions: "name=value;name=value"; each name is
    // replaced by its value throughout the page. A missing file raises
    // "THTMLFrame.LoadFromFile failed : File not found : " + path.
    void LoadFromFile(const QString &fileName, const QString &substitutions = {});
    QString fileName() const { return m_fileName; }
    // The page source as shown, substitutions made.
    QString pageSource() const { return m_source; }
    QTextBrowser *browser() const { return m_browser; }

    // What a click on a link with this target does.
    void FollowLink(const QString &target);

    // How addresses are opened (tests replace it); the default is the desktop's browser.
    using UrlOpener = std::function<bool(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);
    static bool OpenUrl(const QUrl &url);
    // Opens a web page in the browser; raises a friendly error naming it when no
    // browser could be started.
    static void OpenWebPage(const QUrl &url);

    static QString Substitute(const QString &source, const QString &substitutions);

protected:
    // A link that is not an address. Nothing happens in the base.
    virtual void HandleCommand(const QString &command);

private:
    QTextBrowser *m_browser = nullptr;
    QString m_fileName;
    QString m_source;
};
