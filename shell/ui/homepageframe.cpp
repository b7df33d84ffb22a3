#include "shell/ui/homepageframe.h"

#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"

#include <QAction>
#include <QCursor>
#include <QHash>
#include <QMenu>

THomePageFrame::THomePageFrame(TMainForm *mainForm, QWidget *parent) : THTMLFrame(parent), m_main(mainForm)
{
    setObjectName(QStringLiteral("THomePageFrame"));
    LoadFromFile(QStringLiteral("home.htm"));
}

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
    // Each link runs the main window's command of the same effect, so the rights,
    // the enabled state and the errors are the same as from the menus.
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
    const QString key = command.trimmed().toLower();
    if (key == QLatin1String("clinicmanagement")) {
        popup(QStringLiteral("mnClinicManagement"), {QStringLiteral("acNavStaff"), QStringLiteral("acFileSettings")});
        return;
    }
    if (key == QLatin1String("finances")) {
        m_main->popupFinances();
        return;
    }
    if (key == QLatin1String("security")) {
        popup(QStringLiteral("mnSecurity"), {QStringLiteral("acToolsChangePassword"), QStringLiteral("acFileLogoff")});
        return;
    }
    const QString name = commands.value(key);
    if (name.isEmpty()) {
        ShowMessageBox(TMsgDlgType::Custom, QStringLiteral("UNKNOWN : ") + command, QString(), {TMsgDlgBtn::OK});
        return;
    }
    if (QAction *a = m_main->action(name))
        a->trigger();
}
