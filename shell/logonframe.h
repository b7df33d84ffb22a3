#pragma once
#include "shell/baseframe.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The logon view: where a user picks a database and logs on, and where backup,
// restore and the integrity check start. For now it only shows its controls; the
// database list and the logon itself come with the database module.
class TLogonFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TLogonFrame(QWidget *parent = nullptr);

    // The parameter it was last shown with ("RESTORE=" + path, "BACKUP", ...); the
    // maintenance operations read it when they arrive.
    void SetParam(const QString &parameter) override;
    QString parameter() const { return m_parameter; }
    // Becoming current means nobody is logged on here any more.
    void Activate() override;

    QLineEdit *usernameEdit() const { return edUsername; }
    QLineEdit *passwordEdit() const { return edPassword; }
    QPushButton *logonButton() const { return btLogon; }

signals:
    void parameterChanged(const QString &parameter);
    void activated();

private:
    QLabel *lbTitle = nullptr;
    QLineEdit *edUsername = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btLogon = nullptr;
    QString m_parameter;
};
