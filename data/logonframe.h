#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The logon view: where a user picks a database and logs on, and where backup,
// restore and the integrity check start. For now it only shows its controls; the
// database list and the logon itself come with the database module.
class TLogonFrame : public QWidget {
    Q_OBJECT
public:
    explicit TLogonFrame(QWidget *parent = nullptr);

    // The parameter it was last shown with ("RESTORE=" + path, "BACKUP", ...); the
    // maintenance operations read it when they arrive.
    void setParameter(const QString &parameter);
    QString parameter() const { return m_parameter; }

    QLineEdit *usernameEdit() const { return edUsername; }
    QLineEdit *passwordEdit() const { return edPassword; }
    QPushButton *logonButton() const { return btLogon; }

signals:
    void parameterChanged(const QString &parameter);

private:
    QLabel *lbTitle = nullptr;
    QLineEdit *edUsername = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btLogon = nullptr;
    QString m_parameter;
};
