/*
 * Asks for what a new local database needs, suggests a username and folder as the names are typed,
 * and creates the database before closing. Edits come from addEdit and sit in a QFormLayout, and
 * textChanged signals keep both suggestions in step. accept checks the fields in order and refuses
 * a non-empty folder. It then runs CreateLocalDatabase with WriteFirstRows for the clinic and
 * first staff member, and closes as Accepted only on success.
 */
#include "maintenance/ui/newdatabaseform.h"
#include "shell/ui/guarded.h"

#include "base/work.h"
#include "maintenance/firstrows.h"
#include "maintenance/newdatabase.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNewDatabaseForm::TNewDatabaseForm(const QString &parentFolder, QWidget *owner)
    : TBaseForm(owner), m_parentFolder(parentFolder)
{
    setObjectName(QStringLiteral("TNewDatabaseForm"));
    setWindowTitle(QStringLiteral("New Database"));

    auto *header = new QLabel(QStringLiteral("Create a New Database"), this);
    QFont big = header->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    header->setFont(big);

    // The edits start filled with text rather than empty, so the suggested username and folder
    // have something to work from when the window opens.
    edDatabaseName = addEdit("edDatabaseName", QStringLiteral("Database Name"), QStringLiteral("New Database"));
    edClinic = addEdit("edClinic", QStringLiteral("Primary Clinic"), QStringLiteral("Primary Clinic"));
    edTitle = addEdit("edTitle", QStringLiteral("Title"), QStringLiteral("Mr"));
    edFirstname = addEdit("edFirstname", QStringLiteral("First Name"), QStringLiteral("Firstname"));
    edLastname = addEdit("edLastname", QStringLiteral("Last Name"), QStringLiteral("Lastname"));
    edUsername = addEdit("edUsername", QStringLiteral("Username"));
    edPassword = addEdit("edPassword", QStringLiteral("Password"));
    edPassword->setEchoMode(QLineEdit::Password);
    edConfirm = addEdit("edConfirm", QStringLiteral("Confirm Password"));
    edConfirm->setEchoMode(QLineEdit::Password);
    edFolder = addEdit("edFolder", QStringLiteral("Folder"));

    // Recomputed on every change to either name, overwriting whatever was typed into Username.
    // This setText does not raise textEdited, so the suggestion is not upper-cased here.
    const auto suggestUsername = [this] { edUsername->setText(SuggestedUsername(edFirstname->text(), edLastname->text())); };
    // Any change to the database name likewise replaces a typed or browsed folder with the
    // suggestion under the parent folder, shown with native separators.
    const auto suggestFolder = [this] {
        edFolder->setText(QDir::toNativeSeparators(SuggestedDatabaseFolder(m_parentFolder, edDatabaseName->text())));
    };
    connectGuarded(edFirstname, &QLineEdit::textChanged, this, suggestUsername);
    connectGuarded(edLastname, &QLineEdit::textChanged, this, suggestUsername);
    connectGuarded(edDatabaseName, &QLineEdit::textChanged, this, suggestFolder);
    // textEdited fires only for the user's own typing, so this handler never reacts to its own
    // setText. The cursor is put back because setText moves it to the end.
    connectGuarded(edUsername, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int at = edUsername->cursorPosition();
        edUsername->setText(text.toUpper());
        edUsername->setCursorPosition(at);
    });
    // Run once so both suggestions match the starting texts before the user types.
    suggestUsername();
    suggestFolder();

    auto *browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("btBrowse"));
    browse->setAccessibleName(QStringLiteral("Browse for a folder"));
    // With no TdmGlobals instance, or when the user cancels the browse window, the chosen path is
    // empty and the folder edit keeps its text.
    connectGuarded(browse, &QPushButton::clicked, this, [this] {
        TdmGlobals *g = TdmGlobals::instance();
        const QString chosen =
            g ? g->BrowseFolder(QStringLiteral("Create a New Database"), QString(), m_parentFolder) : QString();
        if (!chosen.isEmpty())
            edFolder->setText(QDir::toNativeSeparators(chosen));
    });

    auto *form = new QFormLayout;
    // The buddy takes the focus for the '&' mnemonic in the caption. For the folder row the buddy
    // is the edit, not the container that also holds the browse button.
    const auto row = [&](const QString &caption, QWidget *field, QWidget *buddy) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(buddy);
        form->addRow(label, field);
    };
    row(QStringLiteral("Please enter the name for the &DATABASE"), edDatabaseName, edDatabaseName);
    row(QStringLiteral("Please enter the name of your PRIMARY &CLINIC"), edClinic, edClinic);
    form->addRow(new QLabel(QStringLiteral("Who is the primary STAFF MEMBER at this clinic?"), this));
    row(QStringLiteral("&Title"), edTitle, edTitle);
    row(QStringLiteral("&First name"), edFirstname, edFirstname);
    row(QStringLiteral("&Last name"), edLastname, edLastname);
    row(QStringLiteral("Enter a &USERNAME for this staff member"), edUsername, edUsername);
    row(QStringLiteral("Enter a &PASSWORD for this staff member"), edPassword, edPassword);
    row(QStringLiteral("Enter the password again for c&onfirmation"), edConfirm, edConfirm);
    auto *folderRow = new QWidget(this);
    auto *folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->addWidget(edFolder, 1);
    folderLayout->addWidget(browse);
    row(QStringLiteral("Please select the F&OLDER for the database"), folderRow, edFolder);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connectGuarded(buttons, &QDialogButtonBox::accepted, this, &TNewDatabaseForm::accept);
    connectGuarded(buttons, &QDialogButtonBox::rejected, this, &TNewDatabaseForm::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QLineEdit *TNewDatabaseForm::addEdit(const char *name, const QString &accessibleName, const QString &text)
{
    auto *edit = new QLineEdit(text, this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(accessibleName);
    return edit;
}

QString TNewDatabaseForm::databaseName() const { return edDatabaseName->text().trimmed(); }

QString TNewDatabaseForm::folder() const { return QDir::cleanPath(QDir::fromNativeSeparators(edFolder->text().trimmed())); }

void TNewDatabaseForm::accept()
{
    // Every check is worked out when the array is built. The first failing one, in this order,
    // shows its balloon on its edit and keeps the window open. Title and first name may stay
    // empty, and an empty password passes when the confirmation is empty too.
    const struct {
        QLineEdit *edit;
        bool failed;
        const char *text;
        const char *title;
    } checks[] = {
        {edDatabaseName, databaseName().isEmpty(), "Please enter a name for the new database.", "Database Name Required"},
        {edClinic, edClinic->text().trimmed().isEmpty(), "Please enter a name for your primary clinic.",
         "Clinic Name Required"},
        {edLastname, edLastname->text().trimmed().isEmpty(),
         "Please enter the lastname of the primary staff member at this clinic.", "Lastname Required"},
        {edUsername, edUsername->text().trimmed().isEmpty(), "Please enter a username for the primary staff member.",
         "Username Required"},
        {edConfirm, edPassword->text() != edConfirm->text(),
         "The password confirmation was incorrect. Please make sure you enter the same password in both edit boxes.",
         "Password Confirmation Required"},
        {edFolder, edFolder->text().trimmed().isEmpty(), "Please select a folder where the database will be created.",
         "Folder Required"},
    };
    for (const auto &c : checks)
        if (c.failed) {
            BalloonHint(c.edit, QString::fromLatin1(c.text), QString::fromLatin1(c.title));
            return;
        }
    // Files already in the folder are never deleted: another folder has to be chosen.
    const QDir target(folder());
    if (target.exists() && !target.isEmpty()) {
        BalloonHint(edFolder,
                    QStringLiteral("This folder already holds files. Please choose a new or empty folder for the "
                                   "database."),
                    QStringLiteral("Folder Not Empty"));
        return;
    }

    FirstRows rows;
    rows.clinicName = edClinic->text().trimmed();
    rows.title = edTitle->text().trimmed();
    rows.firstname = edFirstname->text().trimmed();
    rows.lastname = edLastname->text().trimmed();
    // Upper-cased again because a suggested username bypasses the textEdited handler. The password
    // is taken as typed, spaces included.
    rows.username = edUsername->text().trimmed().toUpper();
    rows.password = edPassword->text();
    // Input is blocked while the database is made. On any exception the window is enabled again
    // and the error passes on with the dialog still open.
    setEnabled(false);
    try {
        TWorkScope work(Globals::Work, QStringLiteral("Creating a new database"));
        // rows is captured by reference and outlives the call; WriteFirstRows puts the clinic and
        // first staff member into the new database.
        CreateLocalDatabase(folder(), databaseName(), [&rows](TdmDB &db) { WriteFirstRows(db, rows); });
    } catch (...) {
        setEnabled(true);
        throw;
    }
    setEnabled(true);
    // Reached only after creation succeeded, so exec returns Accepted only once the database
    // exists.
    TBaseForm::accept();
}
