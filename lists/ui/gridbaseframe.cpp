/*
 * Provides the shared list screen that record lists build on: a header, a toolbar of named
 * actions, a search panel, a grid and a side panel of grid options and saved layouts. The search
 * mode chosen in the panel becomes SQL in Refresh; runQuery loads the result into a memory table
 * and hands it to the grid. Nothing is queried until InitializeGrid runs, and every search, print,
 * export and layout save calls it first. Calls made before that are either held (SetParam) or
 * deferred (m_needsRefresh). BuildFieldList and DeleteRecords are left to subclasses. Preferences
 * are read before the widgets exist and are written back from them in the destructor.
 */
#include "lists/ui/gridbaseframe.h"
#include "shell/ui/guarded.h"

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "lists/gridlayouts.h"
#include "lists/ui/choicedialog.h"
#include "lists/ui/gridexport.h"
#include "lists/ui/gridprint.h"
#include "lists/ui/gridview.h"
#include "lists/ui/searchframe.h"
#include "platform/paths.h"
#include "session/access.h"
#include "shell/ui/globals.h"
#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include <unistd.h>


namespace {

// Favourite search columns, written both qualified (Clinic.ID) and bare (Name). Clinic.ID and
// ItemCat.ID each appear twice; withDefaultFavourites drops such repeats.
const QString kDefaultFavourites =
    QStringLiteral("Firstname,Lastname,Company,Clinic.ID,InvoiceNum,DateTime,Staff.KnownAs,Name,ItemCat.ID,Code,Postcode,DOB,"
    "Amount,PayMethod.ID,KnownAs,StartDate,CaseType.ID,Per.ID,Staff.ID,RecipPer.ID,Total,PatPer.ID,ItemCat.ID,"
    "Clinic.ID,RefundNum");

// Stored favourites of this version match qualified and bare column names alike. Sets
// stored before it kept only the favourites written qualified (the bare defaults never
// matched a line and were dropped on saving), so the defaults go back into them once.
constexpr int kFavouritesVersion = 2;

// Puts the stored names first and then appends the defaults, trimming each name and keeping only
// the first of any names that are equal case-insensitively; empty pieces vanish. Example: stored
// "Name, code" gives "Name,code,Firstname,Lastname,...", and the default Name and Code are dropped
// as repeats.
QString withDefaultFavourites(const QString &stored)
{
    QStringList names;
    for (const QString &n : (stored + u',' + kDefaultFavourites).split(u','))
        if (!n.trimmed().isEmpty() && !names.contains(n.trimmed(), Qt::CaseInsensitive))
            names << n.trimmed();
    return names.join(u',');
}

// Windows filters ("Desc|*.x|...") as Qt writes them ("Desc (*.x);;...").
QString qtFilter(const QString &windowsFilter)
{
    // Parts are read in pairs, description then pattern, and a trailing unpaired part is ignored.
    // The description loses its own bracketed patterns and gets the pattern with ';' turned into
    // blanks, so "HTML Files (*.htm,*.html)|*.htm;*.html" becomes "HTML Files (*.htm *.html)".
    const QStringList parts = windowsFilter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        const int paren = desc.indexOf(QStringLiteral(" ("));
        if (paren >= 0)
            desc = desc.left(paren);
        out << desc + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    }
    return out.join(QStringLiteral(";;"));
}

// A search panel stored at this height or lower showed only its quick bar.
constexpr int kTallestQuickPanel = 60;

} // namespace

// Builds a Description from Latin-1 C strings; the fields not set here keep the values
// Description's own initialisers give them.
TGridBaseFrame::Description TGridBaseFrame::Description::of(const char *className, const char *header,
                                                             const char *recordWord, int tableNumber,
                                                             int accessResource, const char *quickSearchColumns)
{
    Description d;
    d.className = QString::fromLatin1(className);
    d.header = QString::fromLatin1(header);
    d.recordWord = QString::fromLatin1(recordWord);
    d.tableNumber = tableNumber;
    d.accessResource = accessResource;
    d.quickSearchColumns = QString::fromLatin1(quickSearchColumns);
    return d;
}

// Preferences are read before buildUi, which sets the option boxes from the properties that
// readPrefs leaves on the frame.
TGridBaseFrame::TGridBaseFrame(Description description, QWidget *parent)
    : TBaseFrame(parent), m_desc(std::move(description))
{
    setObjectName(m_desc.className);
    readPrefs();
    buildUi();
}

TGridBaseFrame::~TGridBaseFrame()
{
    try {
        writePrefs();
    } catch (...) {
        // Preferences are a convenience; a failure here must not stop the program closing.
    }
}

TdmDB &TGridBaseFrame::database() const
{
    // A database set with setDatabase wins over the program-wide one; with neither, callers get an
    // exception rather than a reference.
    TdmDB *db = m_db ? m_db.data() : Globals::dmDB;
    if (!db)
        throw EAmbrovexError(QStringLiteral("TGridBaseFrame.database failed : no database"));
    return *db;
}

void TGridBaseFrame::setDatabase(TdmDB *db)
{
    m_db = db;
    // The search panel is given the same database, so that it works against the same data as the
    // grid.
    m_search->setDatabase(db);
}

qint64 TGridBaseFrame::currentClinic() const
{
    // The source the owner installed comes first, then the main form's clinic; the result is 0
    // when there is neither.
    if (m_clinicSource)
        return m_clinicSource();
    if (TMainForm *main = TMainForm::instance())
        return main->CurrentClinicID();
    return 0;
}

void TGridBaseFrame::setOpenRecord(std::function<void(qint64)> open)
{
    // Open and New are enabled only while a handler is set, so the actions are brought up to date.
    m_open = std::move(open);
    updateActions();
}

// ---- preferences --------------------------------------------------------------------

void TGridBaseFrame::readPrefs()
{
    // Without a preferences store the defaults stand. Over the Internet, show-all at start and
    // auto update are off; locally both are on. The favourites are the defaults.
    TPrefs *p = Globals::Prefs;
    const QString s = m_desc.className;
    const bool remote = Globals::OverInternet;
    bool showAll = !remote, autoUpdate = !remote, allClinics = false, filter = false, custom = false;
    if (p) {
        m_searchPanelHeight = p->ReadInteger(s, QStringLiteral("SearchPanelHeight"), true, 28);
        allClinics = p->ReadBool(s, QStringLiteral("SearchAllClinics"), true, false);
        // Show-all and auto update are kept under separate keys for remote and local use, so one
        // machine keeps both settings.
        showAll = p->ReadBool(s, remote ? QStringLiteral("RemoteShowAllRecsAtStart") : QStringLiteral("LocalShowAllRecsAtStart"), true, !remote);
        autoUpdate = p->ReadBool(s, remote ? QStringLiteral("RemoteAutoUpdate") : QStringLiteral("LocalAutoUpdate"), true, !remote);
        filter = p->ReadBool(s, QStringLiteral("EnableGridFilter"), true, false);
        custom = p->ReadBool(s, QStringLiteral("UseCustomSQL"), true, false);
        m_favFields = p->ReadString(s, QStringLiteral("FavFields"), true, kDefaultFavourites);
        // Sets stored before version 2, or with no version, get the defaults merged in once;
        // writePrefs then stamps the current version.
        if (p->ReadInteger(s, QStringLiteral("FavFieldsVersion"), true, 0) < kFavouritesVersion)
            m_favFields = withDefaultFavourites(m_favFields);
        m_lastLayout = p->ReadInt64(s, QStringLiteral("LastLayout"), true, 0);
    } else {
        m_favFields = kDefaultFavourites;
    }
    // The check boxes do not exist yet, so these values travel to buildOptions as dynamic
    // properties.
    setProperty("prefShowAll", showAll);
    setProperty("prefAutoUpdate", autoUpdate);
    setProperty("prefAllClinics", allClinics);
    setProperty("prefFilter", filter);
    setProperty("prefCustom", custom);
}

void TGridBaseFrame::writePrefs()
{
    TPrefs *p = Globals::Prefs;
    if (!p)
        return;
    const QString s = m_desc.className;
    const bool remote = Globals::OverInternet;
    // The stored height tells the next start which face to show: with the quick bar shown it is
    // stored at 60 or less, with the full search at 61 or more. Example: a full search squeezed to
    // 45 pixels is stored as 61, which still reads back as the full search.
    if (m_search)
        m_searchPanelHeight = m_search->quickSearchShown() ? qMin(m_search->height(), kTallestQuickPanel)
                                                          : qMax(m_search->height(), kTallestQuickPanel + 1);
    p->WriteInteger(s, QStringLiteral("SearchPanelHeight"), true, m_searchPanelHeight);
    p->WriteBool(s, QStringLiteral("SearchAllClinics"), true, m_cbAllClinics->isChecked());
    p->WriteBool(s, remote ? QStringLiteral("RemoteShowAllRecsAtStart") : QStringLiteral("LocalShowAllRecsAtStart"), true,
                 m_cbShowAllAtStart->isChecked());
    p->WriteBool(s, remote ? QStringLiteral("RemoteAutoUpdate") : QStringLiteral("LocalAutoUpdate"), true, m_cbAutoUpdate->isChecked());
    p->WriteBool(s, QStringLiteral("EnableGridFilter"), true, m_cbGridFilter->isChecked());
    p->WriteBool(s, QStringLiteral("UseCustomSQL"), true, m_cbCustomSQL->isChecked());
    // The search lines are built by InitializeGrid; before it runs, the stored favourites and
    // their version are left untouched.
    if (m_initialized) {
        p->WriteString(s, QStringLiteral("FavFields"), true, m_search->FavouritesText());
        p->WriteInteger(s, QStringLiteral("FavFieldsVersion"), true, kFavouritesVersion);
    }
    p->WriteInt64(s, QStringLiteral("LastLayout"), true, m_lastLayout);
}

// ---- building ---------------------------------------------------------------------

QString TGridBaseFrame::withWord(const QString &text) const
{
    // Matches the whole word in any case. With recordWord "Patient", "&Open Record" becomes "&Open
    // Patient" and "the selected record(s)" becomes "the selected Patient(s)", while "records" is
    // left alone.
    static const QRegularExpression record(QStringLiteral("\\brecord\\b"), QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    return out.replace(record, m_desc.recordWord);
}

QAction *TGridBaseFrame::addAction(const QString &name, const QString &caption, const QString &hint,
                                   std::function<void()> run)
{
    // Captions and hints pass through withWord. The action is kept in m_actions, where action()
    // finds it by object name, and run is called through connectGuarded.
    auto *a = new QAction(withWord(caption), this);
    a->setObjectName(name);
    a->setToolTip(withWord(hint));
    a->setStatusTip(withWord(hint));
    connectGuarded(a, &QAction::triggered, this, [run = std::move(run)]() { run(); });
    m_actions << a;
    return a;
}

// A linear search by object name; returns nullptr when no action has that name.
QAction *TGridBaseFrame::action(const QString &name) const
{
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TGridBaseFrame::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // Each "&&" in the header text is shown as one "&"; SetShowDeleted builds the header the same
    // way.
    m_header = new QLabel(QString(m_desc.header).replace(QStringLiteral("&&"), QStringLiteral("&")), this);
    QFont f = m_header->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    m_header->setFont(f);
    layout->addWidget(m_header);

    m_toolBar = new QToolBar(this);
    m_toolBar->setAccessibleName(m_desc.header + QStringLiteral(" commands"));
    layout->addWidget(m_toolBar);

    // Each action only calls a frame method, so the same commands can be run without the toolbar.
    addAction(QStringLiteral("acOpen"), QStringLiteral("&Open Record"), QStringLiteral("Open the selected record"), [this] { OpenRecord(focusedID()); });
    addAction(QStringLiteral("acNew"), QStringLiteral("&New Record"), QStringLiteral("Create a new record"), [this] { NewRecord(); });
    addAction(QStringLiteral("acDelete"), QStringLiteral("&Delete Record"), QStringLiteral("Delete the selected record(s)"), [this] { DeleteSelected(); });
    addAction(QStringLiteral("acRefresh"), QStringLiteral("Re&fresh"), QStringLiteral("Refresh the list of records"), [this] { Refresh(); });
    addAction(QStringLiteral("acPrint"), QStringLiteral("&Print"), QStringLiteral("Print the list of records"), [this] { PrintGrid(); });
    addAction(QStringLiteral("acExportExcel"), QStringLiteral("Export to MS &Excel"), QStringLiteral("Export the list of records to a spreadsheet"),
              [this] { ExportGrid(exExcel); });
    addAction(QStringLiteral("acExportText"), QStringLiteral("Export to &Text"), QStringLiteral("Export the list of records to a text file"),
              [this] { ExportGrid(exText); });
    addAction(QStringLiteral("acExportHtml"), QStringLiteral("Export to &HTML"), QStringLiteral("Export the list of records to a web page"),
              [this] { ExportGrid(exHtml); });
    addAction(QStringLiteral("acExportXml"), QStringLiteral("Export to &XML"), QStringLiteral("Export the list of records to an XML file"),
              [this] { ExportGrid(exXml); });
    QAction *deleted = addAction(QStringLiteral("acShowDeleted"), QStringLiteral("Show Deleted"), QStringLiteral("Show the recycle bin"),
                                 [this] { SetShowDeleted(!m_showDeleted); });
    // Show Deleted exists only for lists with a recycle bin, and New only for lists that can
    // create records.
    deleted->setVisible(m_desc.recycleBin);
    addAction(QStringLiteral("acGridOptions"), QStringLiteral("Grid Options"), QStringLiteral("Show or hide the grid options"), [this] {
        m_options->setVisible(!m_options->isVisible());
    });
    // Reports arrive with the report manager.
    QAction *reports = addAction(QStringLiteral("acReports"), QStringLiteral("&Reports"), QStringLiteral("Run a report for the selected records"), [] {});
    reports->setEnabled(false);
    action(QStringLiteral("acNew"))->setVisible(m_desc.canCreate);

    // The same QAction objects sit in the toolbar, the export menu and the popup, so enabling or
    // renaming one changes it everywhere.
    for (const char *n : {"acOpen", "acNew", "acDelete", "acRefresh", "acPrint", "acShowDeleted", "acGridOptions"})
        m_toolBar->addAction(action(QString::fromLatin1(n)));
    auto *exportButton = new QToolButton(m_toolBar);
    exportButton->setText(QStringLiteral("Export"));
    exportButton->setAccessibleName(QStringLiteral("Export"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(exportButton);
    for (const char *n : {"acExportExcel", "acExportText", "acExportHtml", "acExportXml"})
        exportMenu->addAction(action(QString::fromLatin1(n)));
    exportButton->setMenu(exportMenu);
    m_toolBar->addWidget(exportButton);

    m_search = new TSearchFrame(this);
    // The search panel asks for the clinic when it needs it, so it reads the clinic at the moment
    // of asking.
    m_search->setCurrentClinicSource([this] { return currentClinic(); });
    // The panel's three requests map to the three search modes, and each of those calls
    // InitializeGrid first.
    connectGuarded(m_search, &TSearchFrame::searchRequested, this, [this] { FullSearch(); });
    connectGuarded(m_search, &TSearchFrame::showAllRequested, this, [this] { ShowAll(); });
    connectGuarded(m_search, &TSearchFrame::quickSearchRequested, this, [this] { QuickSearch(); });
    layout->addWidget(m_search);
    // The list comes back with the face of the search panel it was left with: the
    // stored height is the quick bar's (28 by default) or the taller full search.
    if (m_searchPanelHeight > kTallestQuickPanel)
        m_search->ShowFullSearch();
    else
        m_search->ShowQuickSearch();

    auto *body = new QHBoxLayout;
    m_grid = new TGridView(this);
    m_grid->setAccessibleName(m_desc.header);
    // Runs for every column the grid creates. The caption comes from the database's field
    // captions, and a column named ID or containing _ID in any case, such as Clinic_ID, is hidden.
    m_grid->setNewColumnHook([this](TGridColumn &c) {
        c.caption = database().FieldCaption(c.field);
        // References and the ID carry what search lines and lookups use; a count or
        // an amount the engine reports as a 64-bit number stays visible.
        if (c.field.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0 || c.field.contains(QStringLiteral("_ID"), Qt::CaseInsensitive))
            c.visible = false;
    });
    connectGuarded(m_grid, &TGridView::recordActivated, this, &TGridBaseFrame::recordActivated);
    connectGuarded(m_grid, &TGridView::selectionChanged, this, &TGridBaseFrame::updateActions);
    // The Delete key (and Edit > Delete, which sends it to the list) is the Delete command.
    connectGuarded(m_grid, &TGridView::deleteRequested, this, [this] {
        QAction *a = action(QStringLiteral("acDelete"));
        // The command's enabled state decides, so the key does nothing in a read-only list or when
        // CanDelete refuses.
        if (a && a->isEnabled())
            DeleteSelected();
    });
    // Only with a valid row colour: plain rows get the colour lightened by factor 105, and
    // alternate rows get the colour itself.
    if (m_desc.rowColor.isValid()) {
        QPalette pal = m_grid->treeView()->palette();
        pal.setColor(QPalette::Base, m_desc.rowColor.lighter(105));
        pal.setColor(QPalette::AlternateBase, m_desc.rowColor);
        m_grid->treeView()->setPalette(pal);
        m_grid->treeView()->setAlternatingRowColors(true);
    }
    // The grid takes all spare width; the options panel keeps its fixed width.
    body->addWidget(m_grid, 1);

    buildOptions();
    body->addWidget(m_options);
    layout->addLayout(body, 1);

    m_popup = new QMenu(this);
    for (const char *n : {"acOpen", "acNew", "acDelete", "acRefresh", "acPrint"})
        m_popup->addAction(action(QString::fromLatin1(n)));
    // The popup reuses the toolbar's export menu as a submenu.
    m_popup->addMenu(exportMenu)->setText(QStringLiteral("Export"));
    m_popup->addAction(action(QStringLiteral("acReports")));
    m_grid->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-click positions arrive in viewport coordinates and are mapped to the screen before the
    // popup opens.
    connectGuarded(m_grid->treeView(), &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &pos) { m_popup->popup(m_grid->treeView()->viewport()->mapToGlobal(pos)); });
    updateActions();
}

void TGridBaseFrame::buildOptions()
{
    // Hidden until Grid Options is toggled.
    m_options = new QWidget(this);
    m_options->setObjectName(QStringLiteral("GridOptions"));
    m_options->setAccessibleName(QStringLiteral("Grid Options"));
    m_options->setVisible(false);
    // The options scroll rather than being squeezed when the window is short.
    auto *outer = new QVBoxLayout(m_options);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(m_options);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *inner = new QWidget(scroll);
    auto *v = new QVBoxLayout(inner);
    v->addWidget(new QLabel(QStringLiteral("Grid Options"), inner));

    auto *lbLayout = new QLabel(QStringLiteral("&Layout"), inner);
    m_layoutBox = new QComboBox(inner);
    // Long layout names are cut in the box, not the box at the panel's edge.
    m_layoutBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_layoutBox->setMinimumContentsLength(10);
    lbLayout->setBuddy(m_layoutBox);
    v->addWidget(lbLayout);
    v->addWidget(m_layoutBox);
    connectGuarded(m_layoutBox, &QComboBox::activated, this, [this](int index) { layoutChosen(index); });
    auto *buttons = new QHBoxLayout;
    m_btSaveLayout = new QPushButton(QStringLiteral("Save Layout"), inner);
    m_btDeleteLayout = new QPushButton(QStringLiteral("Delete"), inner);
    m_btDeleteLayout->setAccessibleName(QStringLiteral("Delete Layout"));
    buttons->addWidget(m_btSaveLayout);
    buttons->addWidget(m_btDeleteLayout);
    v->addLayout(buttons);
    // A cancelled or blank name saves nothing. A name that SaveLayoutAs refuses arrives as
    // EFriendlyException and is shown as a warning; other exceptions pass on.
    connectGuarded(m_btSaveLayout, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Save Layout"), QStringLiteral("Please enter a name for this layout"),
                                                   QLineEdit::Normal, m_layoutBox->currentText(), &ok);
        if (!ok || name.trimmed().isEmpty())
            return;
        try {
            SaveLayoutAs(name);
        } catch (const EFriendlyException &e) {
            ShowWarning(e.text(), e.caption());
        }
    });
    connectGuarded(m_btDeleteLayout, &QPushButton::clicked, this, [this] { DeleteLayout(); });

    auto *lbFields = new QLabel(QStringLiteral("Displayed Fields"), inner);
    m_chooser = new QListWidget(inner);
    m_chooser->setAccessibleName(QStringLiteral("Displayed Fields"));
    lbFields->setBuddy(m_chooser);
    v->addWidget(lbFields);
    v->addWidget(m_chooser, 1);

    m_cbShowAllAtStart = new QCheckBox(QStringLiteral("Show all records at start"), inner);
    m_cbGridFilter = new QCheckBox(QStringLiteral("Enable grid filtering"), inner);
    m_cbAutoUpdate = new QCheckBox(QStringLiteral("Auto update grid contents"), inner);
    m_cbAllClinics = new QCheckBox(QStringLiteral("Search All Clinics"), inner);
    m_cbCustomSQL = new QCheckBox(QStringLiteral("Use Custom SQL Source"), inner);
    // These values are the properties readPrefs left, since it ran before these boxes existed.
    m_cbShowAllAtStart->setChecked(property("prefShowAll").toBool());
    m_cbAutoUpdate->setChecked(property("prefAutoUpdate").toBool());
    m_cbAllClinics->setChecked(property("prefAllClinics").toBool());
    m_cbGridFilter->setChecked(property("prefFilter").toBool());
    m_cbCustomSQL->setChecked(property("prefCustom").toBool());
    // The grid follows the filter box from the start and on every toggle.
    m_grid->setFilterEnabled(m_cbGridFilter->isChecked());
    connectGuarded(m_cbGridFilter, &QCheckBox::toggled, m_grid, &TGridView::setFilterEnabled);
    // Search All Clinics is offered only for lists with a clinic filter. Use Custom SQL is offered
    // only when the list's file exists at the moment the options are built.
    m_cbAllClinics->setVisible(m_desc.clinicFilter);
    m_cbCustomSQL->setVisible(QFileInfo::exists(customSQLFile()));
    // Custom SQL decides the columns, so the field chooser is disabled while it is on. After
    // initialisation, the grid is read again from the newly chosen source.
    connectGuarded(m_cbCustomSQL, &QCheckBox::toggled, this, [this](bool on) {
        m_chooser->setEnabled(!on);
        if (m_initialized)
            RunGuarded([this] { Refresh(); });
    });
    // The custom query decides the columns from the start when it was on last time.
    m_chooser->setEnabled(m_cbCustomSQL->isHidden() || !m_cbCustomSQL->isChecked());
    for (QCheckBox *cb : {m_cbShowAllAtStart, m_cbGridFilter, m_cbAutoUpdate, m_cbAllClinics, m_cbCustomSQL})
        v->addWidget(cb);
    scroll->setWidget(inner);
    // As wide as the widest line needs, never narrower than the usual 220.
    m_options->setFixedWidth(std::max(220, inner->minimumSizeHint().width() +
                                               scroll->verticalScrollBar()->sizeHint().width()));
}

// Subclasses return their fields here; in the base class InitializeGrid ends in this exception.
QVector<GridFieldChoice> TGridBaseFrame::BuildFieldList()
{
    throw EAmbrovexError(QStringLiteral("TGridBaseFrame.BuildFieldList should be overridden"));
}

void TGridBaseFrame::fillChooser()
{
    // Every field starts ticked. A mandatory field is checkable but not enabled, so the user
    // cannot untick it, and setCaptionTicked and ApplyLayout leave it ticked.
    m_choices = BuildFieldList();
    // m_applyingLayout is held true while items are added, as it is while a layout ticks them.
    m_applyingLayout = true;
    m_chooser->clear();
    for (const GridFieldChoice &c : m_choices) {
        auto *item = new QListWidgetItem(c.caption, m_chooser);
        item->setFlags(c.mandatory ? Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
    }
    m_applyingLayout = false;
}

// Captions are returned in chooser order. The result is compared with m_loadedCaptions to tell
// whether the loaded columns still match the ticks.
QStringList TGridBaseFrame::tickedCaptions() const
{
    QStringList out;
    for (int i = 0; i < m_chooser->count(); ++i)
        if (m_chooser->item(i)->checkState() == Qt::Checked)
            out << m_chooser->item(i)->text();
    return out;
}

// Matches captions case-insensitively and changes every matching enabled item; mandatory items
// keep their tick.
void TGridBaseFrame::setCaptionTicked(const QString &caption, bool ticked)
{
    for (int i = 0; i < m_chooser->count(); ++i) {
        QListWidgetItem *item = m_chooser->item(i);
        if (item->text().compare(caption, Qt::CaseInsensitive) == 0 && (item->flags() & Qt::ItemIsEnabled))
            item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// ---- life cycle -----------------------------------------------------------------------

void TGridBaseFrame::SetParam(const QString &parameter)
{
    // Before initialisation the parameter is kept for Initialize. Afterwards only "SEARCH", in any
    // case, does anything: it focuses the search panel.
    if (!m_initialized) {
        m_pendingParam = parameter;
        return;
    }
    if (parameter.compare(QStringLiteral("SEARCH"), Qt::CaseInsensitive) == 0)
        m_search->setFocus();
}

void TGridBaseFrame::Initialize()
{
    // A pending SEARCH wins over show-all at start, so the list keeps its empty initial load with
    // focus in the search panel.
    RunGuarded([this] {
        InitializeGrid();
        if (m_pendingParam.compare(QStringLiteral("SEARCH"), Qt::CaseInsensitive) == 0)
            m_search->setFocus();
        else if (m_cbShowAllAtStart->isChecked())
            ShowAll();
    });
}

void TGridBaseFrame::InitializeGrid()
{
    // Runs once, and every search, print, export and layout save calls it first.
    if (m_initialized)
        return;
    // The chooser must be filled first, because the SQL is built from the ticked captions.
    fillChooser();
    // The initial mode reads the empty form of the query through baseSQL(true), which gives the
    // columns; the search panel is then built from that table and SQL.
    m_mode = gsmInitial;
    Refresh();
    m_search->BeginUpdate();
    m_search->Build(*m_table, m_gridSQL);
    // A list left without a single favourite would show an empty search: it gets the defaults.
    if (m_search->SetFavourites(m_favFields) == 0)
        m_search->SetFavourites(kDefaultFavourites);
    m_search->EndUpdate();
    // A read-only right on this list's view resource (ViewBase plus accessResource) makes the
    // frame read-only, which takes away deletion.
    if (Globals::Access
        && Globals::Access->ResourceRight(AccessResource::ViewBase + m_desc.accessResource) == AccessRight::ReadOnly)
        MakeReadOnly();
    // Set before the layout is applied, so that the refresh a layout causes also marks the search
    // panel, and so that the favourites are written on closing.
    m_initialized = true;

    // The last layout of this list, else its "Default" one, else none.
    GridLayout chosen = LoadGridLayout(database(), m_lastLayout);
    // An ID of 0 or less means the stored layout was not found.
    if (chosen.id <= 0)
        chosen = FindGridLayout(database(), m_desc.className, QString::fromLatin1(kDefaultLayoutName));
    fillLayoutBox(chosen.id);
    if (chosen.id > 0) {
        // A damaged layout is reported but does not stop the list from opening.
        try {
            ApplyLayout(chosen.id);
        } catch (const EFriendlyException &e) {
            ShowError(e.text(), e.caption());
        }
    }
    ResetClinic();
    updateActions();
}

void TGridBaseFrame::Activate()
{
    if (TMainForm *main = TMainForm::instance()) {
        // Each visible command joins the main form's common tasks while this list is active, so a
        // hidden New is left out.
        for (const char *n : {"acNew", "acOpen", "acDelete", "acPrint", "acRefresh"}) {
            QAction *a = action(QString::fromLatin1(n));
            if (a->isVisible())
                main->addCommonTask(a);
        }
    }
    // Changes that arrived while the list was hidden are applied now with one full refresh.
    if (m_needsRefresh && m_initialized) {
        m_needsRefresh = false;
        RunGuarded([this] { Refresh(); });
    }
}

void TGridBaseFrame::AfterClinicChange()
{
    if (!m_initialized)
        return;
    ResetClinic();
    // Only show-all and quick search filter by clinic (see Refresh), so only they are read again;
    // a full search or a given condition keeps its rows.
    if (clinicFilterActive() && (m_mode == gsmShowAll || m_mode == gsmQuickSearch))
        RunGuarded([this] { Refresh(); });
}

void TGridBaseFrame::ResetClinic()
{
    m_search->Reset();
}

void TGridBaseFrame::MakeReadOnly()
{
    m_readOnly = true;
    updateActions();
}

void TGridBaseFrame::updateActions()
{
    // m_table is null before the first load, which counts as having no rows.
    const bool hasRows = m_table && m_table->rowCount() > 0;
    if (QAction *a = action(QStringLiteral("acOpen")))
        a->setEnabled(bool(m_open) && hasRows);
    if (QAction *a = action(QStringLiteral("acNew")))
        a->setEnabled(bool(m_open));
    if (QAction *a = action(QStringLiteral("acDelete")))
        a->setEnabled(!m_readOnly && CanDelete() && hasRows);
}

// ---- searching and loading ---------------------------------------------------------------

bool TGridBaseFrame::clinicFilterActive() const
{
    // Clinic filtering needs a list that supports it and Search All Clinics left unticked.
    return m_desc.clinicFilter && !m_cbAllClinics->isChecked();
}

QString TGridBaseFrame::customSQLFile() const
{
    // One file per list: the data folder, then the class name plus ".txt".
    return paths().dataDir + u'/' + m_desc.className + QStringLiteral(".txt");
}

QString TGridBaseFrame::readCustomSQL() const
{
    // The file replaces the list's query, so it is taken only from a file no other user
    // could have written, and only as one SELECT.
    const QString file = customSQLFile();
    const QFileInfo info(file);
    // The file is accepted only when it exists, is owned by the current user or by root, and is
    // not writable by group or others.
    const bool ownerOk = info.ownerId() == ::getuid() || info.ownerId() == 0;
    const bool othersWrite = info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther);
    if (!info.exists() || !ownerOk || othersWrite)
        throw EFriendlyException(QStringLiteral("The custom SQL file \"") + file
                                 + QStringLiteral("\" can be changed by other users and is not used.|Custom SQL Not Used"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EFriendlyException(QStringLiteral("Cannot read the custom SQL file \"") + file + QStringLiteral("\".|Custom SQL Not Used"));
    QString sql = QString::fromUtf8(f.readAll()).trimmed();
    // Trailing semicolons are dropped. Any remaining semicolon refuses the file, as does a text
    // that does not start with SELECT. Example: "select * from X;;" comes back as "select * from
    // X".
    while (sql.endsWith(u';'))
        sql.chop(1);
    if (!sql.startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive) || sql.contains(u';'))
        throw EFriendlyException(QStringLiteral("The custom SQL file must hold one SELECT statement.|Custom SQL Not Used"));
    return sql;
}

QString TGridBaseFrame::baseSQL(bool empty)
{
    // The custom file is used only while its box is both shown and ticked. A hidden box means the
    // file was absent when the options were built.
    if (!m_cbCustomSQL->isHidden() && m_cbCustomSQL->isChecked()) {
        const QString sql = readCustomSQL();
        // The empty form adds "ID expression = -1" with AddWhere; this is the form InitializeGrid
        // loads to learn the columns.
        return empty ? AddWhere(sql, GridIDExpression(sql) + QStringLiteral("=-1")) : sql;
    }
    return GetGridSQL(database(), m_desc.className, tickedCaptions(), empty);
}

void TGridBaseFrame::Refresh()
{
    // The base SQL is built afresh on every refresh, so changes to the ticked fields or the
    // custom-SQL choice take effect on the next refresh. Only the initial mode asks for the empty
    // form.
    m_gridSQL = baseSQL(m_mode == gsmInitial);
    GridRefreshRequest req;
    switch (m_mode) {
    case gsmFullSearch:
        // A full search sends both the row condition and the aggregate condition, which goes into
        // HAVING.
        req.condition = m_search->Condition();
        req.havingCondition = m_search->AggregateCondition();
        break;
    case gsmQuickSearch: {
        // Matches the trimmed quick text against the list's quick search columns, using the loaded
        // table's columns; before any table exists, an empty column list is passed. A non-empty
        // result is wrapped in parentheses.
        const QString quick = QuickSearchCondition(m_table ? m_table->columns() : QVector<FieldDef>(), m_gridSQL,
                                                   m_search->quickText().trimmed(), m_desc.quickSearchColumns);
        req.condition = quick.isEmpty() ? QString() : u'(' + quick + u')';
        break;
    }
    case gsmCondition:
        req.condition = m_condition;
        break;
    default:
        break;
    }
    req.showDeleted = m_showDeleted;
    // The clinic filter applies only to show-all and quick search; a full search or a caller's
    // condition is taken as given.
    if ((m_mode == gsmShowAll || m_mode == gsmQuickSearch) && clinicFilterActive()) {
        req.clinicFilter = true;
        req.clinicID = currentClinic();
        req.clinicExpression = GridClinicExpression(m_desc.className);
    }
    QString sql = BuildRefreshSQL(m_gridSQL, req);
    // Only a full search adds a sort order, which comes from the search panel.
    if (m_mode == gsmFullSearch)
        sql = AddOrderBy(sql, m_search->OrderBy(), true);
    runQuery(sql);
}

void TGridBaseFrame::runQuery(const QString &sql)
{
    std::shared_ptr<TMemTable> table;
    {
        // The query runs inside a work scope named after the list. If it throws, nothing below
        // runs and the grid keeps its previous table.
        TWorkScope work(Globals::Work, QStringLiteral("Reading ") + m_header->text());
        table = std::shared_ptr<TMemTable>(database().QueryToMemTable(sql).release());
    }
    // dataChangedRow re-reads single rows through m_currentSQL, and m_loadedCaptions records the
    // ticks this table was read with.
    m_currentSQL = sql;
    m_table = table;
    m_loadedCaptions = tickedCaptions();
    m_grid->setTable(m_table);
    // The search panel is told what is shown only after initialisation, because InitializeGrid
    // builds the panel from this first table.
    if (m_initialized)
        m_search->MarkShown(*m_table, m_gridSQL);
    // Wide columns are narrowed; the widths a layout gave stay.
    for (int c = 0; c < m_grid->model()->columnCount(); ++c)
        if (m_grid->columnWidth(c) > 200)
            m_grid->setColumnWidth(c, 200);
    // Each column wider than 200 pixels has just been set to 200; for example 350 becomes 200,
    // while 150 stays.
    m_grid->expandAll();
    m_grid->focusRow(0);
    // m_refreshCount counts completed loads, and the refreshed signal follows each one.
    ++m_refreshCount;
    updateActions();
    emit refreshed();
}

void TGridBaseFrame::ShowAll()
{
    InitializeGrid();
    m_mode = gsmShowAll;
    Refresh();
}

void TGridBaseFrame::FullSearch()
{
    InitializeGrid();
    m_mode = gsmFullSearch;
    Refresh();
}

void TGridBaseFrame::QuickSearch()
{
    InitializeGrid();
    // A quick text that is blank after trimming shows all records instead.
    if (m_search->quickText().trimmed().isEmpty()) {
        ShowAll();
        return;
    }
    m_mode = gsmQuickSearch;
    Refresh();
}

void TGridBaseFrame::SearchCondition(const QString &condition)
{
    InitializeGrid();
    // The condition stays in m_condition, so later refreshes repeat it until another mode is
    // chosen.
    m_condition = condition;
    m_mode = gsmCondition;
    Refresh();
}

// ---- records ------------------------------------------------------------------------------

QList<qint64> TGridBaseFrame::selectedIDs() const
{
    // Several rows can carry the same ID; each ID is kept once, in the grid's order. Example: rows
    // with IDs 7, 7 and 9 give 7, 9.
    QList<qint64> out;
    for (qint64 id : m_grid->selectedIDs())
        if (!out.contains(id))
            out << id;
    return out;
}

qint64 TGridBaseFrame::focusedID() const
{
    return m_grid->focusedID();
}

void TGridBaseFrame::recordActivated(qint64 id)
{
    RunGuarded([this, id] { OpenRecord(id); });
}

void TGridBaseFrame::OpenRecord(qint64 id)
{
    // ID 0 is the placeholder row (or a case without sessions): there is nothing to open.
    if (!m_open || id == 0 || id < -1)
        return;
    m_open(id);
}

void TGridBaseFrame::NewRecord()
{
    if (!m_open || !m_desc.canCreate)
        return;
    // A new record is opened from the normal view, so the recycle bin view is left first.
    if (m_showDeleted)
        SetShowDeleted(false);
    m_open(-1);
}

void TGridBaseFrame::DeleteSelected()
{
    if (m_readOnly || !CanDelete())
        return;
    const QList<qint64> ids = selectedIDs();
    if (ids.isEmpty())
        return;
    const QString n = QString::number(ids.size());
    // In the recycle bin the same command undeletes: restore is passed on to DeleteRecords, and
    // the question is worded to match. Example: three selected rows with recordWord "Patient" ask
    // whether to delete the 3 selected Patient record(s).
    const bool restore = m_showDeleted;
    const bool yes = restore ? AskYesNo(QStringLiteral("Are you sure you want to undelete the ") + n + QStringLiteral(" selected ")
                                            + m_desc.recordWord + QStringLiteral(" record(s)?"),
                                        QStringLiteral("Undelete Records?"))
                             : AskYesNo(QStringLiteral("Are you sure you want to delete the ") + n + QStringLiteral(" selected ")
                                            + m_desc.recordWord + QStringLiteral(" record(s)?"),
                                        QStringLiteral("Delete Selected Records?"));
    if (!yes)
        return;
    DeleteRecords(ids, restore);
    // The list is read again whole afterwards, whatever DeleteRecords did.
    Refresh();
}

// The base class deletes nothing; subclasses act on the IDs and the restore flag.
void TGridBaseFrame::DeleteRecords(const QList<qint64> &, bool) {}

void TGridBaseFrame::SetShowDeleted(bool on)
{
    // Nothing happens for lists without a recycle bin, or when the view is already as asked.
    if (!m_desc.recycleBin || on == m_showDeleted)
        return;
    m_showDeleted = on;
    const QString header = QString(m_desc.header).replace(QStringLiteral("&&"), QStringLiteral("&"));
    m_header->setText(on ? header + QStringLiteral(" [Deleted Records]") : header);
    QAction *del = action(QStringLiteral("acDelete"));
    QAction *bin = action(QStringLiteral("acShowDeleted"));
    if (on) {
        del->setText(QStringLiteral("Restore ") + m_desc.recordWord);
        del->setToolTip(QStringLiteral("Restore the selected ") + m_desc.recordWord + QStringLiteral("(s)"));
        bin->setText(QStringLiteral("Restore Normal View"));
    } else {
        del->setText(QStringLiteral("Delete ") + m_desc.recordWord);
        del->setToolTip(QStringLiteral("Delete the selected ") + m_desc.recordWord + QStringLiteral("(s)"));
        bin->setText(QStringLiteral("Show Deleted"));
    }
    del->setStatusTip(del->toolTip());
    // Refresh passes m_showDeleted to the query, so the rows change with the view.
    if (m_initialized)
        Refresh();
}

// ---- change notifications -------------------------------------------------------------------

void TGridBaseFrame::DataChanged(const TDataChangeList &changes)
{
    // Works only with auto update on and the grid loaded. A change is kept when it touches the
    // list's table or one of its extra tables.
    if (!m_initialized || !m_cbAutoUpdate->isChecked())
        return;
    QList<const TDataChange *> mine;
    for (const auto &c : changes)
        if (c->tableNumber() == m_desc.tableNumber || m_desc.extraTables.contains(c->tableNumber()))
            mine << c.get();
    if (mine.isEmpty())
        return;
    // A hidden list only notes the change; Activate refreshes it when the list is shown.
    if (!isVisible()) {
        m_needsRefresh = true;
        return;
    }
    RunGuarded([this, mine] {
        // More than four changes are handled as one full refresh rather than row by row.
        if (mine.size() > 4) {
            Refresh();
            return;
        }
        // The focused ID is taken before any rows move, and it is focused again at the end unless
        // it was 0.
        const qint64 current = focusedID();
        for (const TDataChange *c : mine) {
            // A change to several rows, or to another table the list shows, is read again whole.
            if (c->id() < 0 || c->tableNumber() != m_desc.tableNumber) {
                Refresh();
                return;
            }
            // A deleted record loses every row with its ID: removeRowByID is called until it finds
            // no more.
            if (c->kind() == ChangeKind::Deleted) {
                while (m_grid->model()->removeRowByID(c->id())) {
                }
                continue;
            }
            // Row updates are used only while the ticks still match those the table was loaded
            // with. If they differ, or the row cannot be read, the whole list is read again.
            if (tickedCaptions() != m_loadedCaptions || !dataChangedRow(c->id())) {
                Refresh();
                return;
            }
        }
        if (current != 0)
            m_grid->focusID(current);
        updateActions();
    });
}

bool TGridBaseFrame::dataChangedRow(qint64 id)
{
    // Reads only this record's rows through the current SQL. When no row comes back the result is
    // false, and DataChanged then refreshes the whole list.
    auto rows = database().QueryToMemTable(RowRefreshSQL(m_currentSQL, id));
    if (rows->rowCount() == 0)
        return false;
    // Lists with several rows per record (staff by clinic, items by stock) take all of them anew.
    int count = 0;
    // Counts the record's rows in the loaded table by its ID column; a table without an ID column
    // gives 0.
    const int idColumn = m_table->fieldIndex(QStringLiteral("ID"));
    for (int r = 0; idColumn >= 0 && r < m_table->rowCount(); ++r)
        if (LargeIntValue(m_table->value(r, idColumn)) == id)
            ++count;
    // When either side has several rows, the old rows are removed first; for example, a record
    // that had 3 rows and now has 2 ends with 2. A single row is updated in place or appended.
    if (rows->rowCount() > 1 || count > 1)
        while (m_grid->model()->removeRowByID(id)) {
        }
    for (int r = 0; r < rows->rowCount(); ++r)
        m_grid->model()->updateOrAppendRow(*rows, r);
    return true;
}

// ---- layouts -------------------------------------------------------------------------------

void TGridBaseFrame::fillLayoutBox(qint64 selectID)
{
    m_layoutBox->clear();
    // Fills the box with this class's layouts, each carrying its ID as item data. The index stays
    // -1, leaving nothing selected, when selectID is not among them.
    int select = -1;
    for (const GridLayout &l : GridLayoutList(database(), m_desc.className)) {
        m_layoutBox->addItem(l.name, l.id);
        if (l.id == selectID)
            select = m_layoutBox->count() - 1;
    }
    m_layoutBox->setCurrentIndex(select);
}

void TGridBaseFrame::layoutChosen(int index)
{
    // A negative index is ignored, since nothing was chosen.
    if (index < 0)
        return;
    ApplyLayout(m_layoutBox->itemData(index).toLongLong());
}

void TGridBaseFrame::SaveLayoutAs(const QString &name)
{
    InitializeGrid();
    LayoutSaveName(name); // refuses "Default" before anything is read again
    // The saved layout pairs the grid's state with the ticked captions, so if the grid was loaded
    // with other ticks it is read again first.
    if (tickedCaptions() != m_loadedCaptions)
        Refresh();
    // The new ID becomes the last layout, which is written to preferences on closing, and it is
    // selected in the rebuilt box.
    m_lastLayout = SaveGridLayout(database(), m_desc.className, name, m_grid->saveState(), tickedCaptions());
    fillLayoutBox(m_lastLayout);
}

void TGridBaseFrame::ApplyLayout(qint64 layoutID)
{
    GridLayout layout;
    {
        TWorkScope work(Globals::Work, QStringLiteral("Loading Layout"));
        layout = LoadGridLayout(database(), layoutID);
    }
    if (layout.id <= 0)
        return;
    // The current ticks and grid state are kept, so that a layout whose state cannot be restored
    // leaves the grid as it was.
    const QStringList before = tickedCaptions();
    const QByteArray beforeState = m_grid->saveState();
    // Ticks the enabled items whose captions appear in the list, in any case, and unticks the
    // rest; mandatory items stay ticked. A changed set of ticks reads the grid again, so the
    // columns exist before the state is restored.
    auto tick = [this](const QStringList &wanted) {
        m_applyingLayout = true;
        for (int i = 0; i < m_chooser->count(); ++i) {
            QListWidgetItem *item = m_chooser->item(i);
            if (item->flags() & Qt::ItemIsEnabled)
                item->setCheckState(wanted.contains(item->text(), Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
        }
        m_applyingLayout = false;
        if (tickedCaptions() != m_loadedCaptions)
            Refresh();
    };
    tick(LayoutCaptions(layout.data2));
    if (!m_grid->restoreState(layout.data)) {
        // The grid stays as it was: its columns and its settings.
        tick(before);
        m_grid->restoreState(beforeState);
        // Thrown only after the old ticks and state are back, with m_lastLayout unchanged;
        // InitializeGrid shows it as an error, and SaveLayoutAs is not involved.
        throw EFriendlyException(QStringLiteral("An error occurred trying to load the grid layout.\rIt is possible this layout has "
                                 "become corrupt.|Error Loading Grid Layout"));
    }
    // Only a layout that applied becomes the last layout and the box's selection.
    m_lastLayout = layout.id;
    const int index = m_layoutBox->findData(layout.id);
    if (index >= 0)
        m_layoutBox->setCurrentIndex(index);
}

void TGridBaseFrame::DeleteLayout()
{
    const int index = m_layoutBox->currentIndex();
    if (index < 0)
        return;
    const QString name = m_layoutBox->itemText(index);
    // The layout the box shows is the one deleted; LayoutDeletable refuses the Default one.
    if (!LayoutDeletable(name)) {
        ShowError(QStringLiteral("You cannot delete the Default grid layout."), QStringLiteral("Unable to Delete Layout"));
        return;
    }
    if (!AskYesNo(QStringLiteral("Are you sure you want to delete the \"") + name + QStringLiteral("\" grid layout?"), QStringLiteral("Delete Grid Layout")))
        return;
    DeleteGridLayout(database(), m_layoutBox->itemData(index).toLongLong());
    // When the deleted layout was the last one used, it is forgotten, so the next start falls back
    // to the Default layout; the box is then rebuilt.
    if (m_lastLayout == m_layoutBox->itemData(index).toLongLong())
        m_lastLayout = 0;
    fillLayoutBox(m_lastLayout);
}

// ---- print and export ---------------------------------------------------------------------

void TGridBaseFrame::PrintGrid(int choice)
{
    InitializeGrid();
    // A choice below 0 asks the user: 0 means all records, 1 the displayed ones (preselected) and
    // 2 only the selected ones. A cancelled dialog returns -1 and prints nothing. The dialog is
    // 260 by 160 pixels (16 * 3 + 112).
    if (choice < 0)
        choice = ChooseOption(QStringLiteral("Print Options"), QStringLiteral("What to Print"),
                              QStringLiteral("&All ") + m_desc.recordWord + QStringLiteral(" Records,All &Displayed Records,Only &Selected Records"),
                              260, 1, this);
    if (choice < 0)
        return;
    // All records means the list is read again with show-all before printing, which replaces any
    // search that was shown.
    if (choice == 0)
        ShowAll();
    const QString title = AppInfo::programTitle() + u' ' + m_desc.recordWord + QStringLiteral(" Grid");
    const QString caption = m_desc.recordWord + QStringLiteral(" Grid Preview");
    // A previewer set on the frame takes over printing entirely; it receives the title, the
    // caption and whether only the selected rows print.
    if (m_previewer)
        m_previewer(title, caption, choice == 2);
    else
        GridPrint::preview(TGridOutput::fromView(*m_grid, choice == 2), title, caption, m_desc.className,
                           TPrintStamp{printedBy(), QDateTime::currentDateTime()}, this);
}

QString TGridBaseFrame::printedBy() const
{
    TdmDB &db = database();
    const qint64 staff = db.staffID();
    // Returns no name without a staff ID above 0 or without a connection. Otherwise it returns
    // that staff row's KnownAs, or empty when the row is missing.
    if (staff <= 0 || !db.Connected())
        return {};
    const auto t = db.QueryToMemTable(QStringLiteral("SELECT KnownAs FROM Staff WHERE ID=") + SQLInt(staff));
    return t->rowCount() > 0 ? t->value(0, 0).toString() : QString();
}

QString TGridBaseFrame::exportTitle(ExportKind kind) const
{
    switch (kind) {
    case exExcel: return QStringLiteral("Export Grid to MS Excel Format");
    case exText: return QStringLiteral("Export Grid to Text File Format");
    case exHtml: return QStringLiteral("Export Grid to HTML Format");
    case exXml: return QStringLiteral("Export Grid to XML / XSL Format");
    }
    // Any other kind value gives an empty title.
    return QString();
}

void TGridBaseFrame::ExportGrid(ExportKind kind, int choice)
{
    InitializeGrid();
    if (choice < 0)
        choice = ChooseOption(QStringLiteral("Export Options"), QStringLiteral("What to Export"),
                              QStringLiteral("&All ") + m_desc.recordWord
                                  + QStringLiteral(" Records,All &Displayed Records,Only &Selected Records"),
                              260, 1, this);
    // The same three choices as PrintGrid apply: cancelling exports nothing, and all records shows
    // all first.
    if (choice < 0)
        return;
    if (choice == 0)
        ShowAll();
    // The spreadsheet is written in the current workbook format, hence ".xlsx".
    static const char *const names[] = {"grid_export.xlsx", "grid_export.txt", "grid_export.html", "grid_export.xml"};
    // Both tables are read at position kind, in the order Excel, text, HTML, XML, and hold
    // Windows-style filters that qtFilter converts.
    static const char *const filters[] = {
        "Excel Workbook (*.xlsx)|*.xlsx|All Files (*.*)|*",
        "Text Files (*.txt)|*.txt|Comma Separated Variable Files (*.csv)|*.csv|All Files (*.*)|*",
        "HTML Files (*.htm,*.html)|*.htm;*.html|All Files (*.*)|*",
        "XML Files (*.xml)|*.xml|All Files (*.*)|*"};
    const QString title = exportTitle(kind);
    const QString name = QString::fromLatin1(names[kind]);
    const QString filter = qtFilter(QString::fromLatin1(filters[kind]));
    // A file chooser set on the frame replaces the save dialog; an empty name means cancelled, and
    // nothing is written.
    const QString file = m_fileChooser ? m_fileChooser(title, name, filter)
                                       : QFileDialog::getSaveFileName(this, title, name, filter);
    if (file.isEmpty())
        return;
    // The output is taken from the grid view, either whole or, for choice 2, only its selected
    // rows.
    const TGridOutput out = TGridOutput::fromView(*m_grid, choice == 2);
    switch (kind) {
    case exExcel: GridExport::toXlsx(out, file); break;
    case exText: GridExport::toText(out, file); break;
    case exHtml: GridExport::toHtml(out, file, AppInfo::programTitle() + u' ' + m_desc.recordWord + QStringLiteral(" Grid")); break;
    case exXml: GridExport::toXml(out, file); break;
    }
}
