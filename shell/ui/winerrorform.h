#pragma once
#include <QDialog>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// An unexpected error as the error window shows it.
struct ShownError {
    bool database = false;
    QString caption;   // "Ambrovex 2005 Problem" / "Ambrovex 2005 Database Error"
    QString title;     // "... has encountered a problem, but ..."
    QString className; // the exception's class name
    QString code;      // the engine's error code (database errors only)
    QString message;
};

// The window for unexpected errors, with the offer to e-mail an error report.
// Only one is open at a time; a further error meanwhile is shown as an error box.
class TWinErrorForm : public QDialog {
    Q_OBJECT
public:
    static void ShowProblem(const std::exception &e);
    static void ShowDatabaseError(const std::exception &e);
    static bool isShowing();

    // While set, no window is shown: errors go to the presenter (tests, unattended
    // runs). Without a presenter but with a message answerer (messages.h) the
    // answerer gets the error as an error box with the window's caption.
    using Presenter = std::function<void(const ShownError &)>;
    static void setPresenter(Presenter presenter);

    // Describes the logged-on user for SysInfo.txt (Username + " [" + KnownAs + "]").
    static void setUserDescriber(std::function<QString()> describer);

    static ShownError describe(const std::exception &e, bool database);

    explicit TWinErrorForm(const ShownError &error, QWidget *parent = nullptr);

    QLabel *detailsLink() const { return m_link; }
    QPlainTextEdit *details() const { return m_details; }
    QPushButton *emailButton() const { return m_btEmail; }
    QPushButton *closeButton() const { return m_btClose; }
    QString detailsText() const;
    void showDetails();
    void emailReport();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void present(const ShownError &error);

    ShownError m_error;
    QLabel *m_link = nullptr;
    QPlainTextEdit *m_details = nullptr;
    QPushButton *m_btEmail = nullptr;
    QPushButton *m_btClose = nullptr;
};

// The error and support report shared with the main window's support command.
namespace SupportReport {

// The maker's support address: ini setting "Support"/"EmailAddress" with a default.
QString supportAddress();
QString defaultSupportAddress();
// Text of SysInfo.txt.
QString sysInfoText(const QString &currentUser);
// Removes lines that may carry a password, hash or secret before a log leaves the computer.
QString withoutSecrets(const QString &text);
// Writes LogsDir/SysInfo.txt and builds zipPath with it and the logs Errors.txt and
// SQL.txt (without secrets). False with *error on failure.
bool buildReport(const QString &zipPath, const QString &currentUser, QString *error);

} // namespace SupportReport
