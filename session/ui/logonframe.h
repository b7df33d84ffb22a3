#pragma once
#include "session/databaselist.h"
#include "shell/ui/baseframe.h"

#include <QString>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class QToolButton;
class TLogonSession;

// The logon view: the user picks a database from this computer's list and logs on.
// It also keeps that list (add, remove, create, reset the sample database) and is
// where the integrity check starts, on a database nobody is using.
class TLogonFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TLogonFrame(QWidget *parent = nullptr);
    ~TLogonFrame() override;

    // The logon this view logs on through; the program's session unless set otherwise.
    void setSession(TLogonSession *session) { m_session = session; }
    TLogonSession *session() const { return m_session; }

    // The parameter it was last shown with ("RESTORE=" + path, "BACKUP", ...).
    void SetParam(const QString &parameter) override;
    QString parameter() const { return m_parameter; }
    void Initialize() override;
    void Activate() override;
    void AfterShow() override;

    // ---- The list ----
    TDatabaseList &databaseList() { return m_list; }
    // The row selected in the grid, or none.
    const DatabaseEntry *selectedEntry() const;
    bool selectEntry(int id);
    // Servers (true) or local databases (false).
    void showServers(bool servers);
    bool showingServers() const;

    // ---- Commands ----
    void Logon();
    void AddDatabase();
    void RemoveDatabase();
    void CreateDatabase();
    void ResetSampleDatabase();

    // Questions the commands ask the user; tests answer them instead. Empty: cancelled.
    std::function<QString()> askFolder;
    // The server's name, the box showing typed (what was typed before); empty: cancelled.
    std::function<QString(const QString &typed)> askServer;
    // Creates a new local database; its name and folder, or false when cancelled.
    std::function<bool(QString &name, QString &folder)> askNewDatabase;
    // The file a backup goes to (suggested: a name in no folder) and the backup a
    // restore reads.
    std::function<QString(const QString &databaseName, const QString &suggested)> askBackupFile;
    std::function<QString()> askRestoreFile;

    // ---- Parts, for the main window and the tests ----
    QLineEdit *usernameEdit() const { return edUsername; }
    QLineEdit *passwordEdit() const { return edPassword; }
    QPushButton *logonButton() const { return btLogon; }
    QLabel *databaseLabel() const { return lbDatabase; }
    QLabel *userNotFoundLabel() const { return lbUserNotFound; }
    QLabel *incorrectPasswordLabel() const { return lbIncorrectPassword; }
    QTableView *grid() const { return grDatabases; }
    QRadioButton *serversButton() const { return rbServers; }
    QRadioButton *localButton() const { return rbLocal; }
    QToolButton *resetSampleLink() const { return lnkResetSample; }
    QWidget *logonPanel() const { return pnLogon; }
    QWidget *databasePanel() const { return pnDatabases; }
    QAction *addAction() const { return acAddDatabase; }
    QAction *removeAction() const { return acRemoveDatabase; }
    QAction *createAction() const { return acCreateDatabase; }

signals:
    void parameterChanged(const QString &parameter);
    void activated();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void fillGrid(int selectID);
    void refreshLogonPanel();
    void placePanels();
    void savePrefs();
    void saveList();
    void loggedOn(const DatabaseEntry &entry, const QString &userName, const QString &password, bool sample);
    void refused(QLabel *label, QLineEdit *select, bool sample);
    void integrityCheck();
    void backup();
    void restore(const QString &file);
    void weeklyUpdateCheck();

    TLogonSession *m_session = nullptr;
    TDatabaseList m_list;
    QString m_parameter;
    bool m_loaded = false;

    QWidget *pnHeader = nullptr;
    QWidget *pnLogon = nullptr;
    QWidget *pnDatabases = nullptr;
    QLabel *lbDatabase = nullptr;
    QLabel *lbUserNotFound = nullptr;
    QLabel *lbIncorrectPassword = nullptr;
    QLineEdit *edUsername = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btLogon = nullptr;
    QTableView *grDatabases = nullptr;
    QStandardItemModel *m_model = nullptr;
    QRadioButton *rbServers = nullptr;
    QRadioButton *rbLocal = nullptr;
    QToolButton *lnkResetSample = nullptr;
    QAction *acAddDatabase = nullptr;
    QAction *acRemoveDatabase = nullptr;
    QAction *acCreateDatabase = nullptr;
    QAction *acResetSample = nullptr;
};
