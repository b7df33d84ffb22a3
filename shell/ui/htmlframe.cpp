/*
 * Hosts a QTextBrowser showing a page from the HTML folder with text substitutions applied, and
 * takes over link handling. Every clicked anchor reaches FollowLink, which sends targets
 * containing "://" to the URL opener and any other target to the virtual HandleCommand. The opener
 * is one static function shared by all frames, and the desktop services serve when none is set.
 */
#include "shell/ui/htmlframe.h"
#include "shell/ui/guarded.h"

#include "base/exceptions.h"
#include "platform/paths.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Empty until setUrlOpener is called, so OpenUrl falls back to QDesktopServices.
THTMLFrame::UrlOpener g_opener;

} // namespace

THTMLFrame::THTMLFrame(QWidget *parent) : TBaseFrame(parent)
{
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("htmlViewer"));
    m_browser->setAccessibleName(QStringLiteral("Page"));
    // Links are ours to follow: an address goes to the browser, the rest are commands.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    connectGuarded(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        FollowLink(url.toString());
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
}

QString THTMLFrame::Substitute(const QString &source, const QString &substitutions)
{
    QString out = source;
    // Pairs apply in order, each to the result of the ones before, replacing every occurrence; a
    // pair without "=" or with an empty name is skipped. "A=1;B=A" turns "AB" into "1B", then
    // "1A".
    for (const QString &pair : substitutions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        out.replace(pair.left(eq), pair.mid(eq + 1));
    }
    return out;
}

void THTMLFrame::LoadFromFile(const QString &fileName, const QString &substitutions)
{
    const QString dir = paths().htmlDir;
    const QString path = dir + QLatin1Char('/') + fileName;
    QFile file(path);
    // The members change only after a successful open, so a missing file keeps the page already
    // shown; the content is read as UTF-8.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw EAmbrovexError(QStringLiteral("THTMLFrame"), QStringLiteral("LoadFromFile"),
                             QStringLiteral("File not found : ") + path);
    m_fileName = fileName;
    m_source = Substitute(QString::fromUtf8(file.readAll()), substitutions);
    // Pictures named relative to the page are found beside it.
    m_browser->setSearchPaths({dir});
    m_browser->setHtml(m_source);
}

void THTMLFrame::FollowLink(const QString &target)
{
    if (target.contains(QStringLiteral("://")))
        OpenWebPage(QUrl(target));
    else
        HandleCommand(target);
}

void THTMLFrame::HandleCommand(const QString &) {}

void THTMLFrame::setUrlOpener(UrlOpener opener)
{
    g_opener = std::move(opener);
}

bool THTMLFrame::OpenUrl(const QUrl &url)
{
    return g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
}

void THTMLFrame::OpenWebPage(const QUrl &url)
{
    if (!OpenUrl(url))
        throw EFriendlyException(QStringLiteral("No web browser could be started to show :-\r") + url.toString()
                                 + QStringLiteral("\r\rYou can copy the address into a browser yourself.")
                                 + QStringLiteral("|Unable to Open Web Page"));
}
