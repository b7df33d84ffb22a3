/*
 * Builds the dialog where the logged-on staff member edits their own username and password, and
 * runs its checks when OK is pressed. The constructor shows the member's KnownAs name in bold,
 * with four edit boxes and OK/Cancel buttons. accept checks four things in order: the username is
 * not empty, no other staff member uses it, the current password matches, and the new password was
 * typed the same twice. The first check that fails shows a balloon hint on its box and returns.
 * Only after every check passes is a copy of the record saved and read back into the logged-on
 * record.
 */
#include "session/ui/changepasswordform.h"
#include "shell/ui/guarded.h"

#include "data/dmdb.h"
#include "records/staff.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/sounds.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a masked edit box with object and accessible names. The form is its parent, so the form
// owns it.
QLineEdit *passwordBox(QWidget *parent, const char *name, const QString &accessibleName)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setAccessibleName(accessibleName);
    return edit;
}

} // namespace

TChangePasswordForm::TChangePasswordForm(TStaff &current, QWidget *owner)
    : TBaseForm(owner), m_current(current)
{
    setObjectName(QStringLiteral("TChangePasswordForm"));
    setWindowTitle(QStringLiteral("Change Username / Password"));

    auto *lbLoggedOnAs = new QLabel(QStringLiteral("You are currently logged on as"), this);
    lbKnownAs = new QLabel(current.KnownAs(), this);
    lbKnownAs->setObjectName(QStringLiteral("lbKnownAs"));
    QFont bold = lbKnownAs->font();
    bold.setBold(true);
    lbKnownAs->setFont(bold);

    edUsername = new QLineEdit(current.Username(), this);
    edUsername->setObjectName(QStringLiteral("edUsername"));
    edUsername->setAccessibleName(QStringLiteral("Username"));
    edNewPassword = passwordBox(this, "edNewPassword", QStringLiteral("New Password"));
    edConfirmPassword = passwordBox(this, "edConfirmPassword", QStringLiteral("Confirm New Password"));
    edCurrentPassword = passwordBox(this, "edCurrentPassword", QStringLiteral("Current Password"));

    auto *form = new QFormLayout;
    // The & in each caption marks a mnemonic key, and setBuddy makes that key move the focus to
    // the edit box on the same row.
    const auto row = [&](const QString &caption, QLineEdit *edit) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(edit);
        form->addRow(label, edit);
    };
    row(QStringLiteral("&Username"), edUsername);
    row(QStringLiteral("&New Password"), edNewPassword);
    row(QStringLiteral("&Confirm New Password"), edConfirmPassword);
    row(QStringLiteral("Current &Password"), edCurrentPassword);

    auto *buttons = new QDialogButtonBox(this);
    btOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setAccessibleName(QStringLiteral("OK"));
    btOK->setDefault(true);
    btCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAccessibleName(QStringLiteral("Cancel"));
    // Both buttons act through their button box roles: AcceptRole reaches the checks in accept,
    // and RejectRole closes the dialog without them.
    connectGuarded(buttons, &QDialogButtonBox::accepted, this, &TChangePasswordForm::accept);
    connectGuarded(buttons, &QDialogButtonBox::rejected, this, &TChangePasswordForm::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbLoggedOnAs);
    layout->addWidget(lbKnownAs);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Compares every non-deleted staff row with a positive ID against the name, ignoring case, and
// skips the logged-on member's own row. For example, "ANNA" against a stored "anna" of ID 7, while
// the current ID is 3, gives true. No query runs, and the answer is false, when the current record
// has no positive ID or there is no database module.
bool TChangePasswordForm::usernameTaken(const QString &name)
{
    // Logon takes the first staff member of a name, so a second one could never log on.
    auto staff = m_current.GetID() > 0 && Globals::dmDB
                     ? Globals::dmDB->OpenQuery(QStringLiteral("SELECT ID, Username FROM Staff WHERE (ID>0) AND "
                                                               "(Deleted<>TRUE)"))
                     : nullptr;
    // A query that could not be opened also counts as the name being free.
    if (!staff)
        return false;
    while (staff->next())
        if (staff->value(0).toLongLong() != m_current.GetID()
            && staff->value(1).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TChangePasswordForm::accept()
{
    // Surrounding spaces are dropped. A name of only spaces counts as empty, and the name that is
    // saved has no surrounding spaces.
    const QString username = edUsername->text().trimmed();
    if (username.isEmpty()) {
        BalloonHint(edUsername,
                    QStringLiteral("Please enter your username. This is the name which you will use to log on to "
                                   "Ambrovex."),
                    QStringLiteral("Username Required"));
        return;
    }
    if (usernameTaken(username)) {
        BalloonHint(edUsername, QStringLiteral("Another staff member already uses this username. Please choose a "
                                               "different one."),
                    QStringLiteral("Username In Use"));
        return;
    }
    if (!m_current.CheckPassword(edCurrentPassword->text())) {
        BalloonHint(edCurrentPassword, QStringLiteral("The current password you entered is incorrect - please try again."),
                    QStringLiteral("Incorrect Password"));
        return;
    }
    // The two boxes are compared exactly as typed, without trimming, so a stray space in one of
    // them fails this check.
    if (edNewPassword->text() != edConfirmPassword->text()) {
        BalloonHint(edConfirmPassword,
                    QStringLiteral("The password confirmation was incorrect. Please make sure you enter the same "
                                   "password in both edit boxes."),
                    QStringLiteral("Password Confirmation Required"));
        return;
    }

    // Saved from a copy, so a failed save leaves the logged-on record as it was.
    std::unique_ptr<TBaseRec> copy = m_current.clone();
    auto *staff = static_cast<TStaff *>(copy.get());
    staff->SetUsername(username);
    staff->SetPassword(edNewPassword->text());
    staff->Save();
    // Reached only when Save returns normally. The logged-on record takes the new username and
    // password only after they are saved.
    m_current.ReadFrom(*staff);
    PlaySound(sndSaved);
    // This is the only path to the base accept. Every failed check above returns before reaching
    // it.
    TBaseForm::accept();
}
