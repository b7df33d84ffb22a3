#pragma once
#include "shell/ui/baseform.h"

class QLineEdit;
class QPushButton;

// Makes a new local database with its first clinic and its first staff member, a
// supervisor who can log on at once.
class TNewDatabaseForm : public TBaseForm {
    Q_OBJECT
public:
    // parentFolder: where the suggested database folder goes.
    explicit TNewDatabaseForm(const QString &parentFolder, QWidget *owner = nullptr);

    QString databaseName() const;
    QString folder() const;

    QLineEdit *databaseNameEdit() const { return edDatabaseName; }
    QLineEdit *clinicEdit() const { return edClinic; }
    QLineEdit *firstnameEdit() const { return edFirstname; }
    QLineEdit *lastnameEdit() const { return edLastname; }
    QLineEdit *usernameEdit() const { return edUsername; }
    QLineEdit *passwordEdit() const { return edPassword; }
    QLineEdit *confirmEdit() const { return edConfirm; }
    QLineEdit *folderEdit() const { return edFolder; }

    // The checks, then the database is made; the window stays open when either fails.
    void accept() override;

private:
    QLineEdit *addEdit(const char *name, const QString &accessibleName, const QString &text = {});

    QString m_parentFolder;
    QLineEdit *edDatabaseName = nullptr;
    QLineEdit *edClinic = nullptr;
    QLineEdit *edTitle = nullptr;
    QLineEdit *edFirstname = nullptr;
    QLineEdit *edLastname = nullptr;
    QLineEdit *edUsername = nullptr;
    QLineEdit *edPassword = nullptr;
    QLineEdit *edConfirm = nullptr;
    QLineEdit *edFolder = nullptr;
};
