/*
 * Builds and drives the logon view: a header, a centred panel for username and password, and a
 * bottom panel listing the databases kept in m_list, either local or on servers. Initialize loads
 * the list and the preferences and fills the grid. The grid's selection, mapped back to a list
 * entry through the ID stored on each name cell, decides what the logon panel shows and which
 * commands are enabled. Logon hands the selected entry and the credentials to the shared logon
 * session and reacts to its result, while commands and SetParam add, remove, create, reset, check,
 * back up and restore databases, saving the list after each change to it.
 */
#include "session/ui/logonframe.h"
#include "shell/ui/guarded.h"

#include "maintenance/sampledatabase.h"

#include "base/exceptions.h"
#include "base/messagenames.h"
#include "base/prefs.h"
#include "data/dmdb.h"
#include "maintenance/backup.h"
#include "platform/paths.h"
#include "session/logon.h"
#include "session/ui/logonsession.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/controller.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"
#include "shell/ui/sounds.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Preference section for every value this view reads and writes: the Local flag, LastDBID and
// LastUsername.
const QString kSection = QStringLiteral("TLogonFrame");
// Lowest height of the logon panel; buildControls uses the panel's size hint instead when that is
// taller.
constexpr int kLogonPanelHeight = 160;
// The help topic about the database list.
constexpr int kDatabaseListTopic = 5;

// Columns of the database grid, in the order of the header labels; the name cell of each row also
// carries the entry's ID under Qt::UserRole.
enum Column { colName, colLocation, colRemote, colInternet };

// Makes a flat, text-only button that triggers the action, so the links beside the grid follow the
// action's text, enabled state and handler; the accessible name drops mnemonic ampersands, so
// "&Add" would read "Add".
QToolButton *linkButton(QWidget *parent, QAction *action)
{
    auto *link = new QToolButton(parent);
    link->setDefaultAction(action);
    link->setAutoRaise(true);
    link->setToolButtonStyle(Qt::ToolButtonTextOnly);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleName(action->text().remove(QLatin1Char('&')));
    return link;
}

// Loads an image from the images folder; a missing file gives a null pixmap, which buildControls
// checks so that no empty label is added.
QPixmap picture(const QString &name)
{
    const QString file = paths().imagesDir + QLatin1Char('/') + name;
    return QFileInfo(file).isFile() ? QPixmap(file) : QPixmap();
}

// Runs a command of the view; errors go to the controller's handler.
void guarded(const std::function<void()> &command)
{
    RunGuarded(command);
}

// Clicks on the help picture open its topic through the controller.
class HelpClickFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Consumes each mouse release on the watched label and hands the label itself to the
    // controller; every other event passes on unchanged, and without a controller the click does
    // nothing.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            guarded([watched] {
                if (Globals::Controller)
                    Globals::Controller->OnHelpClick(watched);
            });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Sets up the dialog callbacks the commands use, then builds the widgets. Each callback returns an
// empty string, or false, when the globals or the tool it needs are missing, and the callers treat
// that like a cancelled dialog.
TLogonFrame::TLogonFrame(QWidget *parent)
    : TBaseFrame(parent), m_session(TLogonSession::instance())
{
    setObjectName(QStringLiteral("TLogonFrame"));
    askFolder = [] {
        TdmGlobals *g = TdmGlobals::instance();
        return g ? g->BrowseFolder(QStringLiteral("Add a Database"),
                                   QStringLiteral("Please select the folder where the database files are located."),
                                   paths().dataDir)
                 : QString();
    };
    // The box starts with the text typed before, so AddDatabase can ask again after a refused
    // server name without losing it.
    askServer = [this](const QString &typed) {
        return QInputDialog::getText(this, QStringLiteral("Locate a Database"),
                                     QStringLiteral("Enter the server name or IP address"), QLineEdit::Normal,
                                     typed);
    };
    askNewDatabase = [this](QString &name, QString &folder) {
        TController *c = Globals::Controller;
        return c && c->tools().newDatabase && c->tools().newDatabase(this, name, folder);
    };
    // The backup and the restore dialogs filter on the same file type.
    const QString backupFilter = QStringLiteral("Ambrovex Backup File (*.dbk)|*.dbk");
    askBackupFile = [backupFilter](const QString &databaseName, const QString &suggested) {
        TdmGlobals *g = TdmGlobals::instance();
        return g ? g->SaveFileDialog(QStringLiteral("Backup \"") + databaseName + QLatin1Char('"'), backupFilter,
                                     paths().dataDir + QLatin1Char('/') + suggested, QStringLiteral("dbk"))
                 : QString();
    };
    askRestoreFile = [backupFilter] {
        TdmGlobals *g = TdmGlobals::instance();
        return g ? g->OpenFileDialog(QStringLiteral("Restore Database"), backupFilter, paths().dataDir,
                                     QStringLiteral("dbk"))
                 : QString();
    };
    buildControls();
}

// Writes the list and preferences back only if Initialize loaded them; any error is swallowed,
// since an exception must not leave a destructor.
TLogonFrame::~TLogonFrame()
{
    if (m_loaded) {
        try {
            saveList();
        } catch (...) {
        }
    }
}

void TLogonFrame::buildControls()
{
    // Header: the program's picture and the view's title.
    pnHeader = new QWidget(this);
    pnHeader->setObjectName(QStringLiteral("pnHeader"));
    auto *header = new QVBoxLayout(pnHeader);
    const QPixmap logo = picture(QStringLiteral("logo_top.bmp"));
    if (!logo.isNull()) {
        auto *lbLogo = new QLabel(pnHeader);
        lbLogo->setPixmap(logo);
        header->addWidget(lbLogo);
    }
    auto *titleRow = new QHBoxLayout;
    const QPixmap key = picture(QStringLiteral("key24.bmp"));
    if (!key.isNull()) {
        auto *lbKey = new QLabel(pnHeader);
        lbKey->setPixmap(key);
        titleRow->addWidget(lbKey);
    }
    auto *lbTitle = new QLabel(QStringLiteral("Logon Screen"), pnHeader);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont big = lbTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lbTitle->setFont(big);
    titleRow->addWidget(lbTitle);
    titleRow->addStretch(1);
    header->addLayout(titleRow);

    // The logon panel.
    pnLogon = new QWidget(this);
    pnLogon->setObjectName(QStringLiteral("pnLogon"));
    lbDatabase = new QLabel(pnLogon);
    lbDatabase->setObjectName(QStringLiteral("lbDatabase"));
    QFont bold = lbDatabase->font();
    bold.setBold(true);
    lbDatabase->setFont(bold);
    edUsername = new QLineEdit(pnLogon);
    edUsername->setObjectName(QStringLiteral("edUsername"));
    edUsername->setAccessibleName(QStringLiteral("Username"));
    edPassword = new QLineEdit(pnLogon);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setAccessibleName(QStringLiteral("Password"));
    edPassword->setEchoMode(QLineEdit::Password);
    auto *lbUsername = new QLabel(QStringLiteral("Please enter your &USERNAME"), pnLogon);
    lbUsername->setBuddy(edUsername);
    auto *lbPassword = new QLabel(QStringLiteral("and your &PASSWORD"), pnLogon);
    lbPassword->setBuddy(edPassword);
    // A palette with red text for the two error labels, which stay hidden until Logon or refused
    // shows one.
    QPalette red = palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbUserNotFound = new QLabel(QStringLiteral("Username Not Found"), pnLogon);
    lbUserNotFound->setObjectName(QStringLiteral("lbUserNotFound"));
    lbUserNotFound->setPalette(red);
    lbUserNotFound->hide();
    lbIncorrectPassword = new QLabel(QStringLiteral("Incorrect Password"), pnLogon);
    lbIncorrectPassword->setObjectName(QStringLiteral("lbIncorrectPassword"));
    lbIncorrectPassword->setPalette(red);
    lbIncorrectPassword->hide();
    btLogon = new QPushButton(QStringLiteral("Click here to Logon"), pnLogon);
    btLogon->setObjectName(QStringLiteral("btLogon"));
    btLogon->setAccessibleName(QStringLiteral("Logon"));
    connectGuarded(btLogon, &QPushButton::clicked, this, [this] { guarded([this] { Logon(); }); });
    // Enter in either box logs on, as the button would.
    for (QLineEdit *edit : {edUsername, edPassword})
        connectGuarded(edit, &QLineEdit::returnPressed, this, [this] { guarded([this] { Logon(); }); });

    auto *grid = new QGridLayout(pnLogon);
    grid->addWidget(lbDatabase, 0, 0, 1, 3);
    grid->addWidget(lbUsername, 1, 0);
    grid->addWidget(edUsername, 1, 1);
    grid->addWidget(lbUserNotFound, 1, 2);
    grid->addWidget(lbPassword, 2, 0);
    grid->addWidget(edPassword, 2, 1);
    grid->addWidget(lbIncorrectPassword, 2, 2);
    grid->addWidget(btLogon, 3, 1, Qt::AlignRight);
    // The third column is kept as wide as the error label, so showing or hiding a label does not
    // move the boxes.
    grid->setColumnMinimumWidth(2, lbUserNotFound->sizeHint().width());
    // The panel gets a fixed size, at least 460 pixels by kLogonPanelHeight, because placePanels
    // positions it by hand rather than through a layout.
    pnLogon->setFixedWidth(qMax(460, pnLogon->sizeHint().width()));
    pnLogon->setFixedHeight(qMax(kLogonPanelHeight, pnLogon->sizeHint().height()));

    // The database panel.
    pnDatabases = new QWidget(this);
    pnDatabases->setObjectName(QStringLiteral("pnDatabases"));
    auto *lbAvailable = new QLabel(QStringLiteral("Available Databases..."), pnDatabases);
    lbAvailable->setFont(bold);
    // Four columns matching Column; fillGrid rebuilds the rows from m_list.
    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Database Name"), QStringLiteral("Location"), QStringLiteral("Remote"), QStringLiteral("Internet")});
    grDatabases = new QTableView(pnDatabases);
    grDatabases->setObjectName(QStringLiteral("grDatabases"));
    grDatabases->setAccessibleName(QStringLiteral("Available Databases"));
    lbAvailable->setBuddy(grDatabases);
    grDatabases->setModel(m_model);
    grDatabases->setSelectionBehavior(QAbstractItemView::SelectRows);
    grDatabases->setSelectionMode(QAbstractItemView::SingleSelection);
    grDatabases->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grDatabases->verticalHeader()->hide();
    grDatabases->horizontalHeader()->setSectionResizeMode(colLocation, QHeaderView::Stretch);
    grDatabases->setColumnWidth(colName, 220);
    // A mouse click moves the current row before it selects it; the panel follows the
    // selection, so it is refreshed once the row is selected too.
    connectGuarded(grDatabases->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this] { refreshLogonPanel(); });
    connectGuarded(grDatabases->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { refreshLogonPanel(); });
    // A double-click only moves focus to the username, since the click before it has already
    // selected the row.
    connectGuarded(grDatabases, &QTableView::doubleClicked, this, [this] { edUsername->setFocus(); });

    rbServers = new QRadioButton(QStringLiteral("Show Database &Servers"), pnDatabases);
    rbServers->setObjectName(QStringLiteral("rbServers"));
    rbServers->setAccessibleName(QStringLiteral("Show Database Servers"));
    rbLocal = new QRadioButton(QStringLiteral("Show &Local Databases"), pnDatabases);
    rbLocal->setObjectName(QStringLiteral("rbLocal"));
    rbLocal->setAccessibleName(QStringLiteral("Show Local Databases"));
    // The local list is shown until Initialize applies the stored choice.
    rbLocal->setChecked(true);
    // toggled fires when the button is checked and when it is cleared, so showServers also runs
    // with on false when the Local button is picked.
    connectGuarded(rbServers, &QRadioButton::toggled, this, [this](bool on) { showServers(on); });

    // Creates a named action whose trigger runs the given member function through guarded, so its
    // errors reach the controller's handler.
    const auto command = [this](const char *name, const QString &caption, const QString &hint,
                                void (TLogonFrame::*run)()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connectGuarded(a, &QAction::triggered, this, [this, run] { guarded([this, run] { (this->*run)(); }); });
        return a;
    };
    acAddDatabase = command("acAddDatabase", QStringLiteral("Add Existing Database"),
                            QStringLiteral("Add an existing database to the list"), &TLogonFrame::AddDatabase);
    acRemoveDatabase = command("acRemoveDatabase", QStringLiteral("Remove Database"),
                               QStringLiteral("Remove the selected database from the list"),
                               &TLogonFrame::RemoveDatabase);
    acCreateDatabase = command("acCreateDatabase", QStringLiteral("Create New Database"),
                               QStringLiteral("Create a new database"), &TLogonFrame::CreateDatabase);
    // No hint text; refreshLogonPanel enables this action and shows its link only for the sample
    // database in the local list.
    acResetSample = command("acResetSample", QStringLiteral("Reset Sample Database"), QString(),
                            &TLogonFrame::ResetSampleDatabase);

    // The context menu offers the same actions as the links, with the same enabled state.
    grDatabases->setContextMenuPolicy(Qt::CustomContextMenu);
    connectGuarded(grDatabases, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addActions({acAddDatabase, acRemoveDatabase, acCreateDatabase});
        menu.exec(grDatabases->viewport()->mapToGlobal(at));
    });

    auto *links = new QVBoxLayout;
    links->addWidget(rbServers);
    links->addWidget(rbLocal);
    links->addSpacing(8);
    links->addWidget(linkButton(pnDatabases, acAddDatabase));
    links->addWidget(linkButton(pnDatabases, acRemoveDatabase));
    links->addWidget(linkButton(pnDatabases, acCreateDatabase));
    lnkResetSample = linkButton(pnDatabases, acResetSample);
    lnkResetSample->setObjectName(QStringLiteral("lnkResetSample"));
    links->addWidget(lnkResetSample);
    auto *help = new QLabel(pnDatabases);
    help->setObjectName(QStringLiteral("imHelp"));
    help->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(24, 24));
    help->setToolTip(QStringLiteral("More information on the database list"));
    help->setAccessibleName(QStringLiteral("More information on the database list"));
    help->setCursor(Qt::PointingHandCursor);
    // The label carries its help topic in the tag property, and the filter passes the label to the
    // controller on a click.
    help->setProperty("tag", kDatabaseListTopic);
    // The filter is parented to the label, so it is deleted together with it.
    help->installEventFilter(new HelpClickFilter(help));
    links->addWidget(help);
    links->addStretch(1);

    auto *row = new QHBoxLayout;
    row->addWidget(grDatabases, 1);
    row->addLayout(links);
    auto *dbLayout = new QVBoxLayout(pnDatabases);
    dbLayout->addWidget(lbAvailable);
    dbLayout->addLayout(row);
    pnDatabases->setFixedHeight(qMax(200, pnDatabases->sizeHint().height()));
}

// ---------------------------------------------------------------- showing

void TLogonFrame::Initialize()
{
    // Must run before the view is used: it loads the list, marks it to be saved at destruction and
    // selects the last used database. Without preferences the local list is shown with its first
    // row selected.
    m_list.Load();
    m_loaded = true;
    TPrefs *prefs = Globals::Prefs;
    const bool local = !prefs || prefs->ReadBool(kSection, QStringLiteral("Local"), false, true);
    const int lastID = prefs ? prefs->ReadInteger(kSection, QStringLiteral("LastDBID"), false, 0) : 0;
    {
        // Blocked so that setting the buttons does not call showServers, which would fill the grid
        // around the current selection; fillGrid below fills it once, selecting the stored ID.
        const QSignalBlocker quiet(rbServers);
        rbServers->setChecked(!local);
        rbLocal->setChecked(local);
    }
    Globals::ConnectedViaServer = !local;
    fillGrid(lastID);
    if (prefs)
        edUsername->setText(prefs->ReadString(kSection, QStringLiteral("LastUsername"), false, QString()));
    weeklyUpdateCheck();
}

void TLogonFrame::weeklyUpdateCheck()
{
    TPrefs *prefs = Globals::Prefs;
    // Static, so the check runs at most once per program run, even across several instances of the
    // view; it is marked done before the preferences are read, so a disabled check is not looked
    // at again either.
    static bool done = false;
    if (!prefs || done)
        return;
    done = true;
    const QDate today = QDate::currentDate();
    const QString section = QStringLiteral("Settings");
    // Goes on only when the option is on (default on) and today is not before NextAutoUpdate; with
    // no date stored the default is today, so the first run checks. A stored date three days ahead
    // returns here.
    if (!prefs->ReadBool(section, QStringLiteral("CheckForUpdates"), false, true)
        || today < prefs->ReadDate(section, QStringLiteral("NextAutoUpdate"), false, today))
        return;
    if (m_session && m_session->maintenance().updateCheck)
        m_session->maintenance().updateCheck();
    // The next check falls due seven days on, and this date is written even when the session
    // offers no update check.
    prefs->WriteDate(section, QStringLiteral("NextAutoUpdate"), false, today.addDays(7));
}

// Adds the list commands to the main form's common tasks, clears the password, refreshes the panel
// and puts focus on the username if a database is selected, then announces the activation.
void TLogonFrame::Activate()
{
    if (TMainForm *main = TMainForm::instance()) {
        main->addCommonTask(acAddDatabase);
        main->addCommonTask(acRemoveDatabase);
        main->addCommonTask(acCreateDatabase);
    }
    edPassword->clear();
    refreshLogonPanel();
    if (edUsername->isEnabled())
        edUsername->setFocus();
    emit activated();
}

// Lays out the panels once the view has its size; focus goes to the username only if a database is
// selected, because the box is disabled otherwise.
void TLogonFrame::AfterShow()
{
    refreshLogonPanel();
    placePanels();
    if (edUsername->isEnabled())
        edUsername->setFocus();
}

// Always keeps and announces the parameter, but runs the maintenance only with a session and while
// this view is current.
void TLogonFrame::SetParam(const QString &parameter)
{
    m_parameter = parameter;
    emit parameterChanged(parameter);
    // The maintenance runs in the program, whose session has logged everyone off here;
    // a view without one only keeps the parameter.
    if (!m_session || !IsCurrent())
        return;
    if (parameter == QLatin1String("INTEGRITY_CHECK"))
        integrityCheck();
    else if (parameter == QLatin1String("BACKUP"))
        backup();
    else if (parameter.contains(QLatin1String("RESTORE"))) {
        // Text after the first '=' names the backup file: "RESTORE=d:/b.dbk" restores d:/b.dbk,
        // while a plain "RESTORE" gives an empty name and restore asks for a file. Any parameter
        // containing RESTORE takes this branch.
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        restore(equals < 0 ? QString() : parameter.mid(equals + 1));
    }
}

void TLogonFrame::resizeEvent(QResizeEvent *event)
{
    TBaseFrame::resizeEvent(event);
    placePanels();
}

// Positions the three panels by hand: the header across the top at its hinted height, the logon
// panel centred across the width, and the database panel across the bottom at its fixed height.
void TLogonFrame::placePanels()
{
    const int w = width();
    const int h = height();
    const int headerHeight = pnHeader->sizeHint().height();
    pnHeader->setGeometry(0, 0, w, headerHeight);
    // 40 pixels above the middle, but never higher than 140 from the top.
    const int top = qMax(140, (h - pnLogon->height()) / 2 - 40);
    // Clamped at 0 so that a view narrower than the panel keeps the panel's left edge visible.
    pnLogon->move(qMax(0, (w - pnLogon->width()) / 2), top);
    pnDatabases->setGeometry(0, h - pnDatabases->height(), w, pnDatabases->height());
}

// ---------------------------------------------------------------- the list

void TLogonFrame::fillGrid(int selectID)
{
    // Rebuilds every row from the entries of the kind shown and selects the row whose ID is
    // selectID; when no row has that ID, as for 0, the first row is selected, and an empty list
    // selects nothing.
    const bool servers = rbServers->isChecked();
    m_model->removeRows(0, m_model->rowCount());
    int selectRow = 0;
    const QVector<DatabaseEntry> rows = m_list.filtered(servers);
    for (const DatabaseEntry &e : rows) {
        QList<QStandardItem *> items;
        auto *name = new QStandardItem(e.name);
        // The ID is what selectedEntry and selectEntry read to find the entry again.
        name->setData(e.id, Qt::UserRole);
        items << name << new QStandardItem(e.location);
        for (bool flag : {e.remote, e.internet}) {
            auto *box = new QStandardItem;
            // Read-only check marks: the state is shown but the user cannot toggle it.
            box->setCheckable(false);
            box->setData(flag ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            items << box;
        }
        if (e.id == selectID)
            selectRow = m_model->rowCount();
        m_model->appendRow(items);
    }
    // The Internet column is shown only in the server list.
    grDatabases->setColumnHidden(colInternet, !servers);
    if (m_model->rowCount() > 0)
        grDatabases->selectRow(selectRow);
    // Called even for an empty grid, so the panel then shows the prompt and disables the inputs.
    refreshLogonPanel();
}

// Returns the entry of the current row only if that row is also selected, so a current row left
// unselected counts as none. The pointer comes from m_list.find; Logon and backup copy the entry
// and work on the copy.
const DatabaseEntry *TLogonFrame::selectedEntry() const
{
    const QModelIndex current = grDatabases->selectionModel()->currentIndex();
    if (!current.isValid() || !grDatabases->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return nullptr;
    return m_list.find(m_model->index(current.row(), colName).data(Qt::UserRole).toInt());
}

// Selects the row with the given ID and refreshes the panel; it returns false and leaves the
// selection alone when no row has that ID, for example when the entry is of the kind not shown.
bool TLogonFrame::selectEntry(int id)
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->index(row, colName).data(Qt::UserRole).toInt() == id) {
            grDatabases->selectRow(row);
            refreshLogonPanel();
            return true;
        }
    return false;
}

// Called by the Servers button's toggled signal and directly. When the buttons do not match the
// request, it only checks the matching button and lets the resulting signal call back with the
// state in line. With matching state it records the choice globally and refills the grid, keeping
// the selected ID when that entry is among the new rows and otherwise selecting the first row.
void TLogonFrame::showServers(bool servers)
{
    if (rbServers->isChecked() != servers) {
        // The toggled signal comes back here.
        (servers ? rbServers : rbLocal)->setChecked(true);
        return;
    }
    Globals::ConnectedViaServer = servers;
    const DatabaseEntry *e = selectedEntry();
    fillGrid(e ? e->id : 0);
}

bool TLogonFrame::showingServers() const { return rbServers->isChecked(); }

// Brings the logon panel in line with the selection: it hides old error labels, sets whether the
// connection goes over the internet, shows the database name or a prompt, and enables the inputs,
// the remove command and the sample reset only when they apply.
void TLogonFrame::refreshLogonPanel()
{
    lbUserNotFound->hide();
    lbIncorrectPassword->hide();
    const DatabaseEntry *e = selectedEntry();
    // The flag follows each selection change, so it matches the entry Logon would use.
    Globals::OverInternet = e && e->internet;
    if (Globals::dmDB)
        Globals::dmDB->setOverInternet(Globals::OverInternet);
    lbDatabase->setText(e ? e->name : QStringLiteral("Please Select a Database"));
    for (QWidget *w : {static_cast<QWidget *>(edUsername), static_cast<QWidget *>(edPassword),
                       static_cast<QWidget *>(btLogon)})
        w->setEnabled(e != nullptr);
    // Only the real sample folder may be reset: a database merely named like it is not.
    const bool sample = e && !rbServers->isChecked() && TDatabaseList::IsSample(*e);
    lnkResetSample->setVisible(sample);
    acResetSample->setEnabled(sample);
    acRemoveDatabase->setEnabled(e != nullptr);
}

// Stores the kind shown, the selected ID (0 for none) and the username, which Initialize reads
// back; the password is not written.
void TLogonFrame::savePrefs()
{
    TPrefs *prefs = Globals::Prefs;
    if (!prefs)
        return;
    const DatabaseEntry *e = selectedEntry();
    prefs->WriteBool(kSection, QStringLiteral("Local"), false, !rbServers->isChecked());
    prefs->WriteInteger(kSection, QStringLiteral("LastDBID"), false, e ? e->id : 0);
    prefs->WriteString(kSection, QStringLiteral("LastUsername"), false, edUsername->text());
}

// The list is saved before the preferences, so if the list save throws, the preferences are not
// written.
void TLogonFrame::saveList()
{
    m_list.Save();
    savePrefs();
}

// In the server list it asks for a server name, otherwise for a folder, then selects the new entry
// and saves the list; cancelling either dialog adds nothing.
void TLogonFrame::AddDatabase()
{
    if (rbServers->isChecked()) {
        // A name in the wrong form is said so and asked for again, with what was typed.
        QString typed;
        for (;;) {
            typed = askServer ? askServer(typed).trimmed() : QString();
            if (typed.isEmpty())
                return;
            // An ID of 0 means the name was refused, which the loop reports before asking again;
            // the internet question goes to AddServerDatabase as a callback.
            const int id = AddServerDatabase(m_list, typed, [] {
                return AskYesNo(QStringLiteral("Are you connecting to this server over the internet?"),
                                QStringLiteral("Internet Connection?"));
            });
            if (id != 0) {
                fillGrid(id);
                saveList();
                return;
            }
            ShowMessageText(DatabaseListTexts::invalidServerName(), TMsgDlgType::Warning);
        }
    }
    const QString folder = askFolder ? askFolder() : QString();
    if (folder.isEmpty())
        return;
    int id = 0;
    // Only Added goes on to show and save the entry; the other two results warn and change nothing
    // here.
    switch (AddLocalDatabase(m_list, folder, &id, Globals::Work)) {
    case AddLocalResult::AlreadyInList:
        ShowMessageText(DatabaseListTexts::alreadyInList(), TMsgDlgType::Warning);
        return;
    case AddLocalResult::NotFound:
        ShowMessageText(DatabaseListTexts::notFound(), TMsgDlgType::Warning);
        return;
    case AddLocalResult::Added:
        break;
    }
    fillGrid(id);
    saveList();
}

// Asks before removing; afterwards the first row is selected, since ID 0 matches no row.
void TLogonFrame::RemoveDatabase()
{
    const DatabaseEntry *e = selectedEntry();
    if (!e)
        return;
    QString text;
    QString caption;
    splitMessage(DatabaseListTexts::removeQuestion(e->name), text, caption);
    if (!AskYesNo(text, caption))
        return;
    m_list.Remove(e->id);
    fillGrid(0);
    saveList();
}

// Switches to the local list before asking, then adds the created database and selects it by the
// ID that Add returns.
void TLogonFrame::CreateDatabase()
{
    showServers(false);
    QString name;
    QString folder;
    if (!askNewDatabase || !askNewDatabase(name, folder))
        return;
    fillGrid(m_list.Add(name, folder, false, false));
    saveList();
}

// Acts only on a selected sample entry, checked again here even though the action is otherwise
// disabled, and only after the user agrees; the leading :: then calls the free function rather
// than this member of the same name.
void TLogonFrame::ResetSampleDatabase()
{
    const DatabaseEntry *e = selectedEntry();
    if (!e || !TDatabaseList::IsSample(*e))
        return;
    QString text;
    QString caption;
    splitMessage(DatabaseListTexts::resetQuestion(), text, caption);
    if (!AskYesNo(text, caption))
        return;
    ::ResetSampleDatabase(Globals::Work);
    ShowInfo(DatabaseListTexts::resetDone());
}

// ---------------------------------------------------------------- logon

void TLogonFrame::Logon()
{
    // Does nothing without a selection; without a session it throws, and the guarded caller
    // reports the error.
    const DatabaseEntry *selected = selectedEntry();
    if (!selected)
        return;
    if (!m_session)
        throw EAmbrovexError(QStringLiteral("TLogonFrame"), QStringLiteral("Logon"), QStringLiteral("no logon session"));
    // A copy, so loggedOn renames and refills the grid while its values stay fixed.
    const DatabaseEntry entry = *selected;
    lbUserNotFound->hide();
    lbIncorrectPassword->hide();
    const bool sample = TDatabaseList::IsSample(entry);
    const QString userName = edUsername->text();
    const QString password = edPassword->text();
    // A blank or whitespace-only username is refused here without asking the session.
    if (userName.trimmed().isEmpty()) {
        lbUserNotFound->show();
        edUsername->setFocus();
        return;
    }

    // Any result other than the three refusals counts as logged on.
    switch (m_session->LogOn(entry, userName, password)) {
    case lrNoAccess:
        ShowMessageText(LogonTexts::insufficientRights(), TMsgDlgType::Warning);
        return;
    case lrWrongPassword:
        refused(lbIncorrectPassword, edPassword, sample);
        return;
    case lrUnknownUser:
        refused(lbUserNotFound, edUsername, sample);
        return;
    default:
        loggedOn(entry, userName, password, sample);
    }
}

// Shows the label for the failed field and selects that field's text for retyping; for the sample
// database a balloon on the username box also shows the sample logon hint.
void TLogonFrame::refused(QLabel *label, QLineEdit *select, bool sample)
{
    label->show();
    select->selectAll();
    select->setFocus();
    PlaySound(sndLogonFail);
    if (sample) {
        QString text;
        QString title;
        splitMessage(LogonTexts::sampleLogonHint(), text, title);
        TBalloon::ShowAt(edUsername, text, title, TBalloon::Icon::Information);
    }
}

// Renames the entry to the name the database reports (an empty name keeps the listed one),
// reselects it and saves, then lets the session show the logged-on state. An empty password brings
// an optional suggestion to set one, and a sample database tells the session whether sample data
// is present.
void TLogonFrame::loggedOn(const DatabaseEntry &entry, const QString &userName, const QString &password, bool sample)
{
    const QString name = m_session->db().DatabaseName();
    if (!name.isEmpty())
        m_list.SetName(entry.id, name);
    // The grid shows the name the database gives itself.
    fillGrid(entry.id);
    saveList();
    m_session->ShowLoggedOn();
    PlaySound(sndLogon);
    if (password.isEmpty()) {
        QString text;
        QString caption;
        splitMessage(LogonTexts::passwordSuggestion(userName), text, caption);
        ShowInfoOptional(MessageNames::SuggestChangePasswordIfEmpty, text, caption);
    }
    if (sample)
        m_session->setSampleDatabase(m_session->logon().SampleDataPresent());
}

// ---------------------------------------------------------------- maintenance

void TLogonFrame::integrityCheck()
{
    // Works on the selected entry's location; remote entries are refused with a warning, and
    // nothing runs when the session offers no check.
    const DatabaseEntry *e = selectedEntry();
    if (!e)
        return;
    if (e->remote) {
        ShowWarning(QStringLiteral("You cannot perform a database integrity check on a remote database.\r"
                                   "The integrity check needs to be done from the server computer."),
                    QStringLiteral("Cannot Perform DB Integrity Check Remotely"));
        return;
    }
    if (m_session && m_session->maintenance().integrityCheck)
        m_session->maintenance().integrityCheck(e->location);
}

// Refuses remote entries, shows the optional advice, then asks where to save, suggesting a name
// built from the database name and the current time; cancelling ends before anything is written.
void TLogonFrame::backup()
{
    const DatabaseEntry *selected = selectedEntry();
    if (!selected)
        return;
    const DatabaseEntry e = *selected;
    if (e.remote) {
        ShowWarning(QStringLiteral("You cannot backup remote database files from this computer.\r"
                                   "The backup needs to be done from the server computer."),
                    QStringLiteral("Cannot Backup Remote Database"));
        return;
    }
    ShowInfoOptional(
        MessageNames::SuggestBackupToExternalMedia,
        QStringLiteral("Please note : We STRONGLY recommend that you copy your backup file(s) on to an\r"
                       "external media (e.g. backup tape, CD, external hard disk, ZIP drive etc.) which you\r"
                       "should remove from your premises. We also recommend that you keep numerous\r"
                       "backup files on more than one piece of external media.\r\r"
                       "It is very important that you implement a good backup strategy so that in the event\r"
                       "of having to restore from a backup, your data-loss will be minimal."),
        QStringLiteral("Backup Information"));
    const QString file =
        askBackupFile ? askBackupFile(e.name, SuggestedBackupFileName(e.name, QDateTime::currentDateTime())) : QString();
    if (file.isEmpty())
        return;
    // The archive is checked as it is written, so a short one never reaches this point.
    BackupFolder(e.location, file, Globals::Work);
    ShowInfo(BackupTexts::finishedBackup(file), QStringLiteral("Backup Finished"));
}

// Uses the given file or asks for one. In the local list with a selection the user chooses between
// a new database and replacing the selected one; in the server list, or with no selection, a new
// database is always made.
void TLogonFrame::restore(const QString &given)
{
    const QString file = given.isEmpty() && askRestoreFile ? askRestoreFile() : given;
    if (file.isEmpty())
        return;
    const QString name = RestoreNameFromFile(file);
    const DatabaseEntry *selected = rbServers->isChecked() ? nullptr : selectedEntry();
    bool replace = false;
    if (selected) {
        const int choice =
            AskCustom(QStringLiteral("Would you like to create a NEW database from this backup file,\r"
                                     "or do you want to REPLACE the currently selected database?\r(")
                          + selected->name + QLatin1Char(')'),
                      QStringLiteral("Restore Database Options"), 60, -1, QStringLiteral("Cancel"), -1,
                      QStringLiteral("Replace Database"), -1, QStringLiteral("New Database"));
        // Only the two custom buttons go on; Cancel or closing the dialog ends here, and mrCustom2
        // means replace.
        if (choice != mrCustom1 && choice != mrCustom2)
            return;
        replace = choice == mrCustom2;
    }
    RestoreResult result;
    if (replace) {
        if (!AskYesNo(QStringLiteral("You have chosen to restore a database from a backup file, replacing\r"
                                     "the selected database (\"")
                          + selected->name + QStringLiteral("\").\r\r")
                          + QStringLiteral("This will OVERWRITE all the data in this database.\r")
                          + QStringLiteral("Are you ABSOLUTELY SURE you want to proceed?"),
                      QStringLiteral("Confirm Replace Database?")))
            return;
        // The ID is taken before the list changes; the entry keeps its ID and takes the name
        // derived from the backup file.
        const int id = selected->id;
        result = RestoreReplace(file, selected->location, Globals::Work);
        m_list.SetName(id, name);
        fillGrid(id);
    } else {
        // The new database is restored under the data folder and added as an entry in the folder
        // the restore reports, after the view switches to the local list.
        result = RestoreAsNew(file, paths().dataDir, Globals::Work);
        showServers(false);
        fillGrid(m_list.Add(name, result.folder, false, false));
    }
    saveList();
    ShowInfo(BackupTexts::finishedRestore(file, result.folder), QStringLiteral("Restore Finished"));
}
