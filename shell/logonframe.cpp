/*
 * Builds the logon view: a large title, username and password fields with shortcut labels, and a
 * Logon button that starts disabled, stacked in a narrow panel centred in the frame. SetParam
 * stores the parameter it is given and emits it; Activate clears the password and emits activated.
 * Neither method reads the database or checks the fields; listeners of the two signals do any
 * further work.
 */
#include "data/logonframe.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLogonFrame::TLogonFrame(QWidget *parent)
    : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("TLogonFrame"));

    lbTitle = new QLabel(QStringLiteral("Logon Screen"), this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont big = lbTitle->font();
    // The title is 1.6 times the inherited point size, so a 9-point font becomes 14.4 points,
    // bold.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lbTitle->setFont(big);

    edUsername = new QLineEdit(this);
    edUsername->setObjectName(QStringLiteral("edUsername"));
    edUsername->setAccessibleName(QStringLiteral("Username"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setAccessibleName(QStringLiteral("Password"));
    edPassword->setEchoMode(QLineEdit::Password);

    // The & marks the Alt shortcut; with the buddy set, Alt+U moves focus to the username field.
    auto *lbUsername = new QLabel(QStringLiteral("Please enter your &USERNAME"), this);
    lbUsername->setBuddy(edUsername);
    auto *lbPassword = new QLabel(QStringLiteral("and your &PASSWORD"), this);
    lbPassword->setBuddy(edPassword);

    // Stays disabled until there is a database list to log on to.
    btLogon = new QPushButton(QStringLiteral("Click here to Logon"), this);
    btLogon->setObjectName(QStringLiteral("btLogon"));
    btLogon->setAccessibleName(QStringLiteral("Logon"));
    btLogon->setEnabled(false);

    auto *form = new QFormLayout;
    form->addRow(lbUsername, edUsername);
    form->addRow(lbPassword, edPassword);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnLogon"));
    // Capping the panel at 420 pixels keeps the fields from stretching across a wide window.
    panel->setMaximumWidth(420);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(lbTitle);
    panelLayout->addLayout(form);
    panelLayout->addWidget(btLogon, 0, Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    // A stretch of 1 above and 2 below puts the panel a third of the way down the spare height.
    layout->addStretch(2);
}

void TLogonFrame::SetParam(const QString &parameter)
{
    m_parameter = parameter;
    // There is no comparison with the old value, so the signal fires even when the same parameter
    // is set again.
    emit parameterChanged(parameter);
}

void TLogonFrame::Activate()
{
    // Only the password is cleared; the username stays filled in for the next logon.
    edPassword->clear();
    emit activated();
}
