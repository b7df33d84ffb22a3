#pragma once
#include "shell/ui/baseform.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TStaff;

// Where the logged-on user changes their own user name and password. The current
// password has to be given exactly (case matters); the new one may be empty.
class TChangePasswordForm : public TBaseForm {
    Q_OBJECT
public:
    // current: the logged-on staff member's record, updated when the change is saved.
    explicit TChangePasswordForm(TStaff &current, QWidget *owner = nullptr);

    QLineEdit *usernameEdit() const { return edUsername; }
    QLineEdit *newPasswordEdit() const { return edNewPassword; }
    QLineEdit *confirmPasswordEdit() const { return edConfirmPassword; }
    QLineEdit *currentPasswordEdit() const { return edCurrentPassword; }
    QPushButton *okButton() const { return btOK; }

    // The checks, then the save; the window stays open when a check fails.
    void accept() override;

private:
    bool usernameTaken(const QString &name);

    TStaff &m_current;
    QLabel *lbKnownAs = nullptr;
    QLineEdit *edUsername = nullptr;
    QLineEdit *edNewPassword = nullptr;
    QLineEdit *edConfirmPassword = nullptr;
    QLineEdit *edCurrentPassword = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
};
