/*
 * Shows the home page and ties each link to a main-window action looked up by name. A link key,
 * trimmed and lower-cased, maps either to one action or to a popup menu of several. Whenever any
 * main-window action changes, a refresh is queued; it rewrites the page so that links whose action
 * is missing or disabled become grey text, and it leaves the browser alone when the result is
 * unchanged. A click runs the action, opens the popup, or reports an unknown command.
 */
#include "shell/ui/homepageframe.h"
#include "shell/ui/guarded.h"

#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"

#include <QAction>
#include <QCursor>
#include <QHash>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextDocument>

namespace {

// The command each link runs: the main window's command of the same effect, so the
// rights, the enabled state and the errors are the same as from the menus.
QString commandOf(const QString &key)
{
    // Several keys may share a command: all three appointment keys lead to acNavDiary. An unlisted
    // key yields an empty string, which callers treat as unknown.
    static const QHash<QString, QString> commands = {
        {QStringLiteral("appointmentdiary"), QStringLiteral("acNavDiary")},
        {QStringLiteral("appointmentsearch"), QStringLiteral("acNavDiary")},
        {QStringLiteral("appointmentother"), QStringLiteral("acNavDiary")},
        {QStringLiteral("patients"), QStringLiteral("acNavPatients")},
        {QStringLiteral("newpatient"), QStringLiteral("acNewPatient")},
        {QStringLiteral("contacts"), QStringLiteral("acNavContacts")},
        {QStringLiteral("newcontact"), QStringLiteral("acNewContact")},
        {QStringLiteral("staffmembers"), QStringLiteral("acNavStaff")},
        {QStringLiteral("clinicsettings"), QStringLiteral("acFileSettings")},
        {QStringLiteral("casesandsessions"), QStringLiteral("acNavCases")},
        {QStringLiteral("formdesigner"), QStringLiteral("acToolsFormDesigner")},
        {QStringLiteral("invoices"), QStringLiteral("acNavInvoices")},
        {QStringLiteral("payments"), QStringLiteral("acNavPayments")},
        {QStringLiteral("items"), QStringLiteral("acNavItems")},
        {QStringLiteral("refunds"), QStringLiteral("acNavRefunds")},
        {QStringLiteral("purchaseorders"), QStringLiteral("acNavPO")},
        {QStringLiteral("reportmanager"), QStringLiteral("acNavReports")},
        {QStringLiteral("changemypassword"), QStringLiteral("acToolsChangePassword")},
        {QStringLiteral("logoff"), QStringLiteral("acFileLogoff")},
    };
    return commands.value(key);
}

// The links that open a menu of commands, with its commands.
QStringList popupOf(const QString &key)
{
    // These three keys are menus, not single commands; linkEnabled and HandleCommand test them
    // before commandOf.
    if (key == QLatin1String("clinicmanagement"))
        return {QStringLiteral("acNavStaff"), QStringLiteral("acFileSettings")};
    if (key == QLatin1String("finances"))
        return {QStringLiteral("acNavInvoices"), QStringLiteral("acNavPayments"), QStringLiteral("acNavRefunds"),
                QStringLiteral("acNavItems"), QStringLiteral("acNavPO")};
    if (key == QLatin1String("security"))
        return {QStringLiteral("acToolsChangePassword"), QStringLiteral("acFileLogoff")};
    return {};
}

// Links match without regard to case or surrounding spaces: " Patients " becomes "patients".
QString keyOf(const QString &command)
{
    return command.trimmed().toLower();
}

} // namespace

THomePageFrame::THomePageFrame(TMainForm *mainForm, QWidget *parent) : THTMLFrame(parent), m_main(mainForm)
{
    setObjectName(QStringLiteral("THomePageFrame"));
    LoadFromFile(QStringLiteral("home.htm"));
    // A link follows its command: one that cannot run (its part is not there, or not
    // yet logged on) is shown as plain text.
    for (QAction *a : m_main->commandList())
        connectGuarded(a, &QAction::changed, this, [this] { queueRefresh(); });
    // The first rendering runs at once rather than queued, so the page reflects the actions' state
    // as soon as the frame is built.
    refreshLinks();
}

bool THomePageFrame::linkEnabled(const QString &command) const
{
    const QString key = keyOf(command);
    const QStringList popup = popupOf(key);
    // A menu link stays live while at least one of its actions is enabled; "security" with Change
    // Password disabled but Log Off enabled is still a link.
    for (const QString &name : popup)
        if (QAction *a = m_main->action(name); a && a->isEnabled())
            return true;
    if (!popup.isEmpty())
        return false;
    const QString name = commandOf(key);
    if (name.isEmpty())
        return true; // an unknown command says so when clicked
    QAction *a = m_main->action(name);
    return a && a->isEnabled();
}

void THomePageFrame::queueRefresh()
{
    // Many actions can change in one pass; the flag collapses them into a single refresh run later
    // from the event loop.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so a change raised during the refresh queues another one.
            m_refreshQueued = false;
            RunGuarded([this] { refreshLinks(); });
        },
        Qt::QueuedConnection);
}

void THomePageFrame::refreshLinks()
{
    // Matches each anchor with a double-quoted href, capturing the target (1) and the inner text
    // (2); the lazy, dot-all text lets a label span lines and stop at the first closing tag.
    static const QRegularExpression anchor(QStringLiteral("<a\\s+href\\s*=\\s*\"([^\"]*)\"[^>]*>(.*?)</a\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    const QString source = pageSource();
    QString page;
    qsizetype from = 0;
    for (auto it = anchor.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous anchor and this one unchanged.
        page += source.mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString target = m.captured(1);
        // Web addresses always stay links; a command link that cannot run keeps only its inner
        // text, in grey.
        if (target.contains(QLatin1String("://")) || linkEnabled(target))
            page += m.captured(0);
        else
            page += QStringLiteral("<span style=\"color: #8a8a8a;\">") + m.captured(2) + QStringLiteral("</span>");
    }
    page += source.mid(from);
    // Comparing with the last page shown skips setHtml, which rebuilds the document, when nothing
    // changed.
    if (page == m_shownPage)
        return;
    m_shownPage = page;
    browser()->setHtml(page);
}

QStringList THomePageFrame::liveLinks() const
{
    QStringList links;
    // Walks every text fragment of the shown document; a link split over several fragments or
    // repeated on the page is listed once, at its first place.
    for (QTextBlock block = browser()->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !links.contains(format.anchorHref()))
                links << format.anchorHref();
        }
    return links;
}

// The menu holds the main window's own actions, so their enabled state and text are shared; names
// with no action are skipped. WA_DeleteOnClose frees the menu once it is closed, and it opens at
// the mouse position.
QMenu *THomePageFrame::popup(const QString &objectName, const QStringList &commands)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(objectName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &name : commands)
        if (QAction *a = m_main->action(name))
            menu->addAction(a);
    menu->popup(QCursor::pos());
    return menu;
}

void THomePageFrame::HandleCommand(const QString &command)
{
    const QString key = keyOf(command);
    if (key == QLatin1String("clinicmanagement")) {
        popup(QStringLiteral("mnClinicManagement"), popupOf(key));
        return;
    }
    // Finances uses the main window's own popup; its popupOf list serves only to decide whether
    // the link is live.
    if (key == QLatin1String("finances")) {
        m_main->popupFinances();
        return;
    }
    if (key == QLatin1String("security")) {
        popup(QStringLiteral("mnSecurity"), popupOf(key));
        return;
    }
    const QString name = commandOf(key);
    if (name.isEmpty()) {
        // The message shows the command as given, not its key: "UNKNOWN : Foo".
        ShowMessageBox(TMsgDlgType::Custom, QStringLiteral("UNKNOWN : ") + command, QString(), {TMsgDlgBtn::OK});
        return;
    }
    // A name with no action is ignored silently.
    if (QAction *a = m_main->action(name))
        a->trigger();
}
