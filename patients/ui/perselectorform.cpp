/*
 * A modal dialog that finds people with a search panel and returns one or several of them. Every
 * search builds a statement through PersonSearch, Load runs it into a memory table, and
 * TPersonResultModel shows that table's chosen columns, keeping only the rows that pass the
 * patient/contact filter and mapping shown rows back to table rows. The Selected* methods read IDs
 * and names from the table through that mapping. Placement, panel height, the all-clinics tick and
 * the favourite fields are read from the prefs section while the dialog is built and written back
 * when it is destroyed.
 */
#include "patients/ui/perselectorform.h"

#include "base/dateformats.h"
#include "base/exceptions.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "lists/ui/searchframe.h"
#include "patients/personsearch.h"
#include "records/personname.h"
#include "records/personops.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"
#include "shell/ui/mainform.h"
#include "shell/ui/prefsui.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace {

// Height of the one-line quick search; a saved height at or below it reopens the dialog with quick
// search, and anything above it reopens it with the full panel.
constexpr int kCollapsedPanelHeight = 28;

QString section()
{
    return QStringLiteral("TPerSelectorForm");
}

QString defaultFavourites()
{
    return QStringLiteral("Clinic.ID,Name,Lastname,Firstname,Code,DOB,Company");
}

// The columns the grid shows, in order; the IDs and kind flags stay hidden.
const QStringList &shownFields()
{
    static const QStringList fields = {
        QStringLiteral("Lastname"), QStringLiteral("Firstname"), QStringLiteral("Title"),    QStringLiteral("Code"),
        QStringLiteral("DOB"),      QStringLiteral("Company"),   QStringLiteral("Address1"), QStringLiteral("Address2"),
        QStringLiteral("TownCity"), QStringLiteral("County"),    QStringLiteral("Postcode"), QStringLiteral("ClinicName")};
    return fields;
}

} // namespace

// ---------------------------------------------------------------- result model

QColor TPersonResultModel::patientColour()
{
    return QColor(255, 221, 221);
}

QColor TPersonResultModel::contactColour()
{
    return QColor(221, 222, 255);
}

TPersonResultModel::TPersonResultModel(QObject *parent) : QAbstractTableModel(parent) {}

void TPersonResultModel::setTable(std::shared_ptr<TMemTable> table, const QStringList &captions)
{
    // The reset brackets every change to columns, captions and rows, so an attached view re-reads
    // counts and headers instead of keeping stale indices.
    beginResetModel();
    m_table = std::move(table);
    m_captions.clear();
    m_columns.clear();
    // The kind flag columns are looked up once per table and are -1 when the table lacks them.
    m_patient = m_table ? m_table->fieldIndex(QStringLiteral("IsPatient")) : -1;
    m_contact = m_table ? m_table->fieldIndex(QStringLiteral("IsContact")) : -1;
    if (m_table) {
        for (const QString &field : shownFields()) {
            // Only fields the table has are shown, in shownFields order; m_columns maps each grid
            // column to its table column.
            const int c = m_table->fieldIndex(field);
            if (c < 0)
                continue;
            m_columns << c;
            // Captions are indexed by table column, so they fit tables whose columns come in the
            // order the captions were read in; past their end the field name is shown.
            m_captions << captions.value(c, field);
        }
    }
    refilter();
    endResetModel();
}

void TPersonResultModel::setFilter(Filter filter)
{
    beginResetModel();
    m_filter = filter;
    refilter();
    endResetModel();
}

void TPersonResultModel::refilter()
{
    m_rows.clear();
    if (!m_table)
        return;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        // Under OnlyPatients a row needs IsPatient true, so a table without that column shows no
        // rows under this filter; OnlyContacts works the same way with IsContact.
        if (m_filter == OnlyPatients && !(m_patient >= 0 && m_table->value(r, m_patient).toBool()))
            continue;
        if (m_filter == OnlyContacts && !(m_contact >= 0 && m_table->value(r, m_contact).toBool()))
            continue;
        m_rows << r;
    }
}

qint64 TPersonResultModel::idAt(int row) const
{
    const int r = sourceRow(row);
    // A row outside the filtered list gives ID 0.
    return r < 0 ? 0 : m_table->value(r, m_table->fieldIndex(QStringLiteral("ID"))).toLongLong();
}

int TPersonResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TPersonResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString TPersonResultModel::shownText(int sourceRow, int column) const
{
    const QVariant v = m_table->value(sourceRow, m_columns.at(column));
    // Dates use the short date format; every other value uses QVariant's text conversion.
    if (v.metaType().id() == QMetaType::QDate)
        return DateFormats::formatShortDate(v.toDate());
    return v.toString();
}

QVariant TPersonResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return shownText(r, index.column());
    case Qt::BackgroundRole:
        // Patient is tested first, so a person who is both a patient and a contact gets the
        // patient colour.
        if (m_patient >= 0 && m_table->value(r, m_patient).toBool())
            return patientColour();
        if (m_contact >= 0 && m_table->value(r, m_contact).toBool())
            return contactColour();
        return {};
    default: return {};
    }
}

QVariant TPersonResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal captions are given; the grid hides its vertical header.
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return m_captions.value(section);
    return {};
}

// ---------------------------------------------------------------- selector

TPerSelectorForm::TPerSelectorForm(QWidget *owner, const QString &firstKey, TdmDB *db)
    : TBaseForm(owner), m_db(db ? db : Globals::dmDB), m_firstKey(firstKey)
{
    setObjectName(QStringLiteral("TPerSelectorForm"));
    setWindowTitle(QStringLiteral("Select a Patient / Contact"));
    setModal(true);
    buildUi();
    // Without prefs, or when no placement was restored, the dialog falls back to the default size.
    if (!Globals::Prefs || !RestorePlacement(*Globals::Prefs, this, true, section()))
        resize(820, 560);
}

TPerSelectorForm::~TPerSelectorForm()
{
    if (!Globals::Prefs)
        return;
    TPrefs &p = *Globals::Prefs;
    // Quick search saves 28, so it reopens quick; a full panel saves at least 29, e.g. a panel 20
    // high is stored as 29, so it still reopens in full.
    p.WriteInteger(section(), QStringLiteral("SearchPanelHeight"), true,
                   m_search->quickSearchShown() ? kCollapsedPanelHeight : qMax(m_search->height(), kCollapsedPanelHeight + 1));
    p.WriteBool(section(), QStringLiteral("SearchAllClinics"), true, m_cbAllClinics->isChecked());
    p.WriteString(section(), QStringLiteral("FavFields"), true, m_search->FavouritesText());
    SavePlacement(p, this, true, section());
}

TdmDB &TPerSelectorForm::database() const
{
    if (!m_db)
        throw EAmbrovexError(QStringLiteral("TPerSelectorForm"), QStringLiteral("database"),
                             QStringLiteral("no database module"));
    return *m_db;
}

qint64 TPerSelectorForm::currentClinic() const
{
    const TMainForm *main = TMainForm::instance();
    // With no main window, clinic 0 is passed to the searches.
    return main ? main->CurrentClinicID() : 0;
}

void TPerSelectorForm::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("Select a Patient / Contact"), this);
    header->setObjectName(QStringLiteral("lbHeader"));
    QFont big = header->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    header->setFont(big);
    layout->addWidget(header);

    // database() throws when there is no module, so construction stops before any search control
    // exists.
    TdmDB &db = database();
    m_search = new TSearchFrame(this);
    m_search->setObjectName(QStringLiteral("frSearch"));
    m_search->setDatabase(&db);
    m_search->setCurrentClinicSource([this] { return currentClinic(); });
    // A statement with no rows, run only for its columns: they give the captions and the fields
    // the search panel is built from.
    const std::unique_ptr<TMemTable> empty = db.QueryToMemTable(PersonSearch::EmptySQL());
    m_captions.clear();
    for (const FieldDef &c : empty->columns())
        m_captions << db.FieldCaption(c.name);
    m_search->BeginUpdate();
    m_search->Build(*empty, PersonSearch::BaseSQL());
    m_search->SetFavourites(Globals::Prefs ? Globals::Prefs->ReadString(section(), QStringLiteral("FavFields"), true,
                                                                        defaultFavourites())
                                           : defaultFavourites());
    m_search->EndUpdate();
    connectGuarded(m_search, &TSearchFrame::searchRequested, this, [this] { FullSearch(); });
    connectGuarded(m_search, &TSearchFrame::showAllRequested, this, [this] { ShowAll(); });
    connectGuarded(m_search, &TSearchFrame::quickSearchRequested, this, [this] { QuickSearch(); });
    layout->addWidget(m_search);

    // "Search All Clinics" sits in the one-line bar right of its "Show All".
    m_cbAllClinics = new QCheckBox(QStringLiteral("Search All Clinics"), this);
    m_cbAllClinics->setObjectName(QStringLiteral("cbAllClinics"));
    m_cbAllClinics->setChecked(Globals::Prefs
                               && Globals::Prefs->ReadBool(section(), QStringLiteral("SearchAllClinics"), true, false));
    QPushButton *quickShowAll = m_search->quickShowAllButton();
    // The bar is reached through the Show All button's parent layout; if that is not a box layout,
    // bar stays null and the checkbox goes into the filter row further down.
    auto *bar = quickShowAll ? qobject_cast<QBoxLayout *>(quickShowAll->parentWidget()->layout()) : nullptr;
    const int at = bar ? bar->indexOf(quickShowAll) : -1;
    if (bar && at >= 0) {
        m_cbAllClinics->setParent(quickShowAll->parentWidget());
        bar->insertWidget(at + 1, m_cbAllClinics);
    }

    auto *filters = new QHBoxLayout;
    m_rbPatients = new QRadioButton(QStringLiteral("Only &Patients"), this);
    m_rbPatients->setObjectName(QStringLiteral("rbPatients"));
    m_rbContacts = new QRadioButton(QStringLiteral("Only &Contacts"), this);
    m_rbContacts->setObjectName(QStringLiteral("rbContacts"));
    m_rbAll = new QRadioButton(QStringLiteral("Show &All"), this);
    m_rbAll->setObjectName(QStringLiteral("rbAll"));
    m_rbAll->setChecked(true);
    // One group, so that one is ticked also before the window is shown.
    auto *group = new QButtonGroup(this);
    for (QRadioButton *b : {m_rbPatients, m_rbContacts, m_rbAll}) {
        group->addButton(b);
        filters->addWidget(b);
    }
    filters->addStretch(1);
    // Each handler acts only when its button turns on, so one change of choice sets the filter
    // once and not again for the button turned off.
    connectGuarded(m_rbPatients, &QRadioButton::toggled, this,
                   [this](bool on) { if (on) SetFilter(TPersonResultModel::OnlyPatients); });
    connectGuarded(m_rbContacts, &QRadioButton::toggled, this,
                   [this](bool on) { if (on) SetFilter(TPersonResultModel::OnlyContacts); });
    connectGuarded(m_rbAll, &QRadioButton::toggled, this,
                   [this](bool on) { if (on) SetFilter(TPersonResultModel::ShowAll); });
    if (!bar)
        filters->addWidget(m_cbAllClinics);
    layout->addLayout(filters);

    m_model = new TPersonResultModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("grResults"));
    m_view->setAccessibleName(QStringLiteral("People found"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setWordWrap(false);
    // A double-click on an empty grid does nothing.
    connectGuarded(m_view, &QTableView::doubleClicked, this, [this] {
        if (m_model->rowCount() > 0)
            choose();
    });
    layout->addWidget(m_view, 1);
    // The grid starts on the empty table, so its headers are shown before any search.
    m_model->setTable(std::shared_ptr<TMemTable>(db.QueryToMemTable(PersonSearch::EmptySQL())), m_captions);

    auto *buttons = new QHBoxLayout;
    m_btNobody = new QPushButton(QStringLiteral("Select &Nobody"), this);
    m_btNobody->setObjectName(QStringLiteral("btNobody"));
    m_btOK = new QPushButton(QStringLiteral("&OK"), this);
    m_btOK->setObjectName(QStringLiteral("btOK"));
    m_btOK->setDefault(true);
    m_btCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(m_btNobody);
    buttons->addStretch(1);
    buttons->addWidget(m_btOK);
    buttons->addWidget(m_btCancel);
    // NobodyChosen is a result code of its own, apart from Accepted and Rejected; SelectPerson
    // turns it into 0.
    connectGuarded(m_btNobody, &QPushButton::clicked, this, [this] { done(NobodyChosen); });
    connectGuarded(m_btOK, &QPushButton::clicked, this, [this] { choose(); });
    connectGuarded(m_btCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    layout->addLayout(buttons);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_status->setAccessibleName(QStringLiteral("Records found"));
    layout->addWidget(m_status);

    const int height = Globals::Prefs ? Globals::Prefs->ReadInteger(section(), QStringLiteral("SearchPanelHeight"), true,
                                                                     kCollapsedPanelHeight)
                                      : kCollapsedPanelHeight;
    // A key typed before opening always starts in quick search, whatever height was saved.
    if (height <= kCollapsedPanelHeight || !m_firstKey.isEmpty())
        m_search->ShowQuickSearch();
    else
        m_search->ShowFullSearch();
    // Only children present now are watched; widgets the search frame creates later do not get
    // this filter.
    for (QWidget *w : m_search->findChildren<QWidget *>())
        w->installEventFilter(this);
}

void TPerSelectorForm::AfterShow()
{
    m_search->Reset();
    if (!m_firstKey.isEmpty()) {
        m_search->ShowQuickSearch();
        // The typed key goes into the quick box with the cursor at its end, so typing carries on
        // after it. m_firstKey is not cleared, so each AfterShow does this again.
        m_search->setQuickText(m_firstKey);
        QLineEdit *box = m_search->quickSearchBox();
        box->setFocus();
        box->setCursorPosition(int(box->text().size()));
        return;
    }
    if (m_search->quickSearchShown())
        m_search->quickSearchBox()->setFocus();
    else
        m_search->setFocus();
}

void TPerSelectorForm::setMultiSelect(bool on)
{
    m_multi = on;
    m_btNobody->setVisible(!on);
    // Multi-select hides Select Nobody and lets several rows be selected at once.
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TPerSelectorForm::setPatientsOnly()
{
    // Ticking before disabling fires the toggled handler, so the model is filtered to patients at
    // once.
    m_rbPatients->setChecked(true);
    for (QRadioButton *b : {m_rbPatients, m_rbContacts, m_rbAll})
        b->setEnabled(false);
}

void TPerSelectorForm::SetFilter(TPersonResultModel::Filter filter)
{
    m_model->setFilter(filter);
    // The count is of rows passing the filter, not of all rows loaded.
    m_status->setText(QString::number(m_model->rowCount()) + QStringLiteral(" record(s)"));
}

void TPerSelectorForm::Load(const QString &sql)
{
    std::shared_ptr<TMemTable> table;
    {
        // The work scope ends with the inner block, right after the query and before the grid is
        // refilled.
        TWorkScope work(Globals::Work, QStringLiteral("Searching"));
        table = std::shared_ptr<TMemTable>(database().QueryToMemTable(sql, QStringLiteral("Searching"), true));
    }
    m_model->setTable(table, m_captions);
    m_status->setText(QString::number(m_model->rowCount()) + QStringLiteral(" record(s)"));
    if (m_model->rowCount() > 0)
        m_view->selectRow(0);
    m_view->setFocus();
}

void TPerSelectorForm::FullSearch()
{
    Load(PersonSearch::FullSearchSQL(m_search->Condition()));
}

void TPerSelectorForm::ShowAll()
{
    Load(PersonSearch::ShowAllSQL(currentClinic(), m_cbAllClinics->isChecked()));
}

void TPerSelectorForm::QuickSearch()
{
    // The quick text is trimmed, so leading and trailing blanks do not reach the search.
    Load(PersonSearch::QuickSearchSQL(m_search->quickText().trimmed(), currentClinic(), m_cbAllClinics->isChecked()));
}

void TPerSelectorForm::choose()
{
    // With no current row and no selection, OK leaves the dialog open.
    if (!m_view->selectionModel()->hasSelection() && !m_view->currentIndex().isValid())
        return;
    accept();
}

int TPerSelectorForm::selectedSourceRow() const
{
    // The current row wins over the selection; either one is mapped through the filter to its
    // table row.
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        return m_model->sourceRow(current.row());
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : m_model->sourceRow(rows.first().row());
}

std::shared_ptr<TMemTable> TPerSelectorForm::resultTable() const
{
    return m_model->table();
}

QString TPerSelectorForm::nameOf(int sourceRow) const
{
    const TMemTable &t = *m_model->table();
    // Title, first name and last name are read by field name, not by position, so column order
    // does not matter here.
    return FormatName(t.value(sourceRow, t.fieldIndex(QStringLiteral("Title"))).toString(),
                      t.value(sourceRow, t.fieldIndex(QStringLiteral("Firstname"))).toString(),
                      t.value(sourceRow, t.fieldIndex(QStringLiteral("Lastname"))).toString(), CurrentNameFormat());
}

qint64 TPerSelectorForm::SelectedID() const
{
    if (m_multi)
        throw EAmbrovexError(QStringLiteral("TPerSelectorForm.SelectedID : Form is in MultiSelect mode"));
    const int r = selectedSourceRow();
    // Gives 0 when no row is chosen.
    return r < 0 ? 0 : m_model->table()->value(r, m_model->table()->fieldIndex(QStringLiteral("ID"))).toLongLong();
}

QString TPerSelectorForm::SelectedName() const
{
    if (m_multi)
        throw EAmbrovexError(QStringLiteral("TPerSelectorForm.SelectedID : Form is in MultiSelect mode"));
    const int r = selectedSourceRow();
    return r < 0 ? QString() : nameOf(r);
}

QString TPerSelectorForm::SelectedIDs() const
{
    if (!m_multi)
        throw EAmbrovexError(QStringLiteral("TPerSelectorForm.SelectedID : Form is NOT in MultiSelect mode"));
    QStringList ids;
    // selectedRows gives one index per fully selected row; IDs and names walk it in the same
    // order, so their entries pair up by position.
    for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
        ids << QString::number(m_model->idAt(i.row()));
    return ids.join(QLatin1Char(','));
}

QString TPerSelectorForm::SelectedNames() const
{
    if (!m_multi)
        throw EAmbrovexError(QStringLiteral("TPerSelectorForm.SelectedID : Form is NOT in MultiSelect mode"));
    QStringList names;
    for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
        names << nameOf(m_model->sourceRow(i.row()));
    return names.join(QStringLiteral("; "));
}

bool TPerSelectorForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the search panel searches (the one-line search while its bar is shown);
    // anywhere else it is OK.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // Enter on a push button keeps the button's own handling instead of starting a search.
            if (qobject_cast<QPushButton *>(watched))
                return TBaseForm::eventFilter(watched, event);
            RunGuarded([this] {
                if (m_search->quickSearchShown())
                    QuickSearch();
                else
                    FullSearch();
            });
            // The key is consumed so that it does not also reach the default OK button.
            return true;
        }
    }
    return TBaseForm::eventFilter(watched, event);
}

qint64 SelectPerson(QWidget *owner, bool patientsOnly)
{
    TPerSelectorForm form(owner);
    if (patientsOnly)
        form.setPatientsOnly();
    const int result = form.exec();
    // Nobody gives 0; any other result but Accepted, such as Cancel or closing the window, gives
    // -1.
    if (result == TPerSelectorForm::NobodyChosen)
        return 0;
    return result == QDialog::Accepted ? form.SelectedID() : -1;
}
