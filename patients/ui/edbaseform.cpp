/*
 * Base window for record editors: a toolbar of record commands, a side panel of page links and
 * common tasks, tab pages and a status bar. These sit around one owned record that a TFieldBinder
 * keeps in step with the widgets. Subclasses add pages with addPage and hand over the record with
 * setRecord; AfterShow then sets up the pages, the read-only state, the print menu and the
 * placement. Loading, saving, undo and deletion go through virtual steps (DoLoad, ValidateRecord,
 * SaveExtra, DoUndo, PerformDelete) that subclasses replace, while m_closeConfirmed records that a
 * close needs no further save question.
 */
#include "patients/ui/edbaseform.h"

#include "base/dateformats.h"
#include "base/exceptions.h"
#include "base/messagenames.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/baserec.h"
#include "data/currency.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "patients/ui/fieldbinder.h"
#include "patients/ui/personbox.h"
#include "records/checkedsave.h"
#include "session/access.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"
#include "shell/ui/messages.h"
#include "shell/ui/prefsui.h"
#include "shell/ui/sidepanel.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One template source for every editor, set through setTemplateSource; fillPrintMenu asks it for
// the templates of the editor's class name.
TEdBaseForm::TemplateSource &templateSource()
{
    static TEdBaseForm::TemplateSource source;
    return source;
}

// When set, PrintScreen hands the picture to this instead of showing the print dialog.
TEdBaseForm::ScreenPrinter &screenPrinter()
{
    static TEdBaseForm::ScreenPrinter printer;
    return printer;
}

// The key, under each editor class's own section, for whether the page links are expanded.
QString pagesExpandedKey()
{
    return QStringLiteral("EditorPagesExpanded");
}

// The picture of a page on one printed page under its title.
void printPicture(QWidget *parent, const QString &title, const QPixmap &page)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintDialog dialog(&printer, parent);
    // Nothing is printed when the dialog is cancelled.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    const QRect area = painter.viewport();
    QFont font = painter.font();
    font.setPointSize(14);
    font.setBold(true);
    painter.setFont(font);
    // The title band is two lines of the bold 14-point font; the picture fills the rest, scaled
    // down or up to fit with its shape kept.
    const int titleHeight = painter.fontMetrics().height() * 2;
    painter.drawText(QRect(area.left(), area.top(), area.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    const QSize room(area.width(), area.height() - titleHeight);
    const QPixmap scaled = page.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap(area.left(), area.top() + titleHeight, scaled);
}

// A value of a field given as text in an "apply values" string.
QVariant valueFromText(RecFieldType type, const QString &text)
{
    const QString t = text.trimmed();
    switch (type) {
    case RecFieldType::Integer:
    case RecFieldType::LargeInt: return t.isEmpty() ? QVariant() : QVariant(t.toLongLong());
    case RecFieldType::Float: return t.isEmpty() ? QVariant() : QVariant(t.toDouble());
    case RecFieldType::Money: {
        Currency c;
        // A money text that does not parse gives a null value rather than zero.
        return Currency::tryParse(t, &c) ? QVariant::fromValue(c) : QVariant();
    }
    case RecFieldType::Boolean:
        // Only "true" in any case, or "1", counts as true; anything else, blank included, is
        // false.
        return QVariant(t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"));
    // Dates and times must be ISO text such as yyyy-MM-dd; other text gives an invalid value.
    case RecFieldType::Date: return QVariant(QDate::fromString(t, Qt::ISODate));
    case RecFieldType::Time: return QVariant(QTime::fromString(t, Qt::ISODate));
    case RecFieldType::DateTime: return QVariant(QDateTime::fromString(t, Qt::ISODate));
    case RecFieldType::Blob:
    case RecFieldType::Graphic: return QVariant(t.toUtf8());
    // Other types get the text untrimmed, with its spaces kept.
    default: return QVariant(text);
    }
}

} // namespace

// The frame is built here, so the toolbar, side panel and pages exist before a subclass
// constructor adds its own pages.
TEdBaseForm::TEdBaseForm(int editorType, QWidget *owner)
    : TBaseForm(ApplicationWindow, owner), m_editorType(editorType), m_binder(new TFieldBinder(this))
{
    buildFrame();
}

TEdBaseForm::~TEdBaseForm() = default;

void TEdBaseForm::setTemplateSource(TemplateSource source)
{
    // Affects print menus filled after this call.
    templateSource() = std::move(source);
}

void TEdBaseForm::setScreenPrinter(ScreenPrinter printer)
{
    screenPrinter() = std::move(printer);
}

// ---------------------------------------------------------------- frame

void TEdBaseForm::buildFrame()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tbEditor"));
    m_toolBar->setAccessibleName(QStringLiteral("Editor commands"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Each command runs guarded; those returning a value are wrapped.
    const auto command = [this](const char *name, const QString &text, const QString &hint,
                                std::function<void()> run) {
        // Each action belongs to the form and is named so that it can be found by object name,
        // with the hint as both tool tip and status tip.
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connectGuarded(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    };
    m_acSaveClose = command("acSaveClose", QStringLiteral("&Save and Close"),
                            QStringLiteral("Save any changes made and close this editor"), [this] { SaveAndClose(); });
    m_acCancel = command("acCancel", QStringLiteral("&Cancel"), QStringLiteral("Ignore any changes made and close this editor"),
                         [this] { CancelEditor(); });
    m_acSave = command("acSave", QStringLiteral("S&ave"), QStringLiteral("Save changes made to this record"),
                       [this] { Save(); });
    m_acUndo = command("acUndo", QStringLiteral("&Undo"), QStringLiteral("Undo any changes made to this record"),
                       [this] { Undo(); });
    m_acPrintScreen = command("acPrintScreen", QStringLiteral("&Print this Screen"), QStringLiteral("Print this screen"),
                              [this] { PrintScreen(); });
    // New opens a further editor of the same type through the controller, and does nothing when
    // there is no controller.
    m_acNew = command("acNew", QStringLiteral("&New"), QStringLiteral("Create a new record"), [this] {
        if (Globals::Controller)
            Globals::Controller->ShowEditor(m_editorType, nullptr, {}, false, -1);
    });
    m_acDelete = command("acDelete", QStringLiteral("&Delete"), QStringLiteral("Delete this record"),
                         [this] { Delete(); });
    m_toolBar->addAction(m_acSaveClose);
    m_toolBar->addAction(m_acCancel);
    m_toolBar->addAction(m_acSave);
    m_toolBar->addAction(m_acUndo);
    // The print button is a menu only: fillPrintMenu puts the screen print and the templates on it
    // after the window is shown.
    m_printMenu = new QMenu(QStringLiteral("&Print"), this);
    m_printMenu->setObjectName(QStringLiteral("mnPrint"));
    m_btPrint = new QToolButton(this);
    m_btPrint->setObjectName(QStringLiteral("btPrint"));
    m_btPrint->setText(QStringLiteral("&Print"));
    m_btPrint->setAccessibleName(QStringLiteral("Print"));
    m_btPrint->setMenu(m_printMenu);
    m_btPrint->setPopupMode(QToolButton::InstantPopup);
    m_toolBar->addWidget(m_btPrint);
    m_toolBar->addAction(m_acNew);
    m_toolBar->addAction(m_acDelete);
    layout->addWidget(m_toolBar);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(4, 4, 4, 4);
    m_side = new QFrame(this);
    m_side->setObjectName(QStringLiteral("pnSide"));
    auto *side = new QVBoxLayout(m_side);
    side->setContentsMargins(0, 0, 0, 0);
    m_pagesHeader = new QToolButton(m_side);
    m_pagesHeader->setObjectName(QStringLiteral("btPagesHeader"));
    m_pagesHeader->setText(QStringLiteral("Pages"));
    m_pagesHeader->setAccessibleName(QStringLiteral("Show or hide the page links"));
    m_pagesHeader->setCheckable(true);
    m_pagesHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pagesHeader->setArrowType(Qt::RightArrow);
    // The page links start hidden; setUpPages decides from the stored preference and the page
    // count.
    m_pagesGroup = new TLinkGroup(QString(), m_side);
    m_pagesGroup->setObjectName(QStringLiteral("grPages"));
    m_pagesGroup->setVisible(false);
    // The toggle shows or hides the links and turns the arrow down or right.
    connectGuarded(m_pagesHeader, &QToolButton::toggled, this, [this](bool expanded) {
        m_pagesGroup->setVisible(expanded);
        m_pagesHeader->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    });
    m_common = new TLinkGroup(QStringLiteral("Common Tasks"), m_side);
    m_common->setObjectName(QStringLiteral("grCommon"));
    side->addWidget(m_pagesHeader);
    side->addWidget(m_pagesGroup);
    side->addWidget(m_common);
    side->addStretch(1);
    // The side panel has a fixed width of 170 pixels; the pages take all the stretch.
    m_side->setFixedWidth(170);
    middle->addWidget(m_side);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcPages"));
    m_pages->setAccessibleName(QStringLiteral("Pages"));
    // Every tab change goes through pageChanging, which can veto it.
    connectGuarded(m_pages, &QTabWidget::currentChanged, this, [this](int index) { pageChanging(index); });
    middle->addWidget(m_pages, 1);
    layout->addLayout(middle, 1);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("sbStatus"));
    m_status->setSizeGripEnabled(true);
    m_statusText = new QLabel(m_status);
    m_statusText->setObjectName(QStringLiteral("lbStatus"));
    m_statusText->setAccessibleName(QStringLiteral("Record status"));
    // Both the label and the bar are filtered, so a double-click on either shows the record ID.
    m_statusText->installEventFilter(this);
    m_status->installEventFilter(this);
    m_status->addWidget(m_statusText, 1);
    layout->addWidget(m_status);
}

int TEdBaseForm::addPage(QWidget *page, const QString &caption)
{
    // addTab can make the new page current and signal currentChanged; m_initialising keeps
    // pageChanging out of it, and the earlier value is put back so that a caller already
    // initialising stays so.
    const bool was = m_initialising;
    m_initialising = true;
    const int index = m_pages->addTab(page, caption);
    m_initialising = was;
    // Only the page's line edits get the Enter-as-Tab filter here; AfterShow installs it on all of
    // them again.
    for (QLineEdit *edit : page->findChildren<QLineEdit *>())
        edit->installEventFilter(this);
    return index;
}

void TEdBaseForm::setNewEnabled(bool enabled)
{
    m_newEnabled = enabled;
    // The button shows whenever New is allowed, but only works while the editor is not read-only.
    m_acNew->setVisible(enabled);
    m_acNew->setEnabled(enabled && !m_readOnly);
}

void TEdBaseForm::setRecord(std::unique_ptr<TBaseRec> record)
{
    m_record = std::move(record);
    // The binder gets the same pointer while the form keeps ownership; replacing the record frees
    // the old one.
    m_binder->setRecord(m_record.get());
}

TBaseRec &TEdBaseForm::record() const
{
    // Raises when no record was set, so every caller of record() relies on setRecord having run.
    if (!m_record)
        throw EAmbrovexError(QStringLiteral("TEdBaseForm"), QStringLiteral("record"), QStringLiteral("no record"));
    return *m_record;
}

qint64 TEdBaseForm::RecordID() const
{
    // -1 with no record, so callers treat the editor as holding a new record.
    return m_record ? m_record->GetID() : -1;
}

QString TEdBaseForm::EditorCaption() const
{
    return windowTitle();
}

// ---------------------------------------------------------------- show

void TEdBaseForm::AfterShow()
{
    setUpPages();
    // Access is checked after the pages are set up; a user with read-only rights gets the editor
    // read-only unless it already is.
    if (Globals::Access && Globals::Access->EditorRight(m_editorType) == AccessRight::ReadOnly && !m_readOnly)
        MakeReadOnly();
    fillPrintMenu();
    restorePlacement();
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->installEventFilter(this);
}

void TEdBaseForm::setUpPages()
{
    // m_initialising stays set until the end, so hiding tabs and picking page 0 do not reach
    // PageChanging.
    m_initialising = true;
    m_pages->setVisible(false);
    const bool modal = isModal();
    m_pagesGroup->clear();
    int shown = 0;
    for (int i = 0; i < m_pages->count(); ++i) {
        const QString caption = m_pages->tabText(i);
        // Pages without a caption, or still named TabSheet, are hidden; a modal editor shows only
        // the pages up to m_modalPageLimit, with none cut when the limit is negative, so a limit
        // of 1 keeps pages 0 and 1.
        const bool hidden = caption.isEmpty() || caption.contains(QLatin1String("TabSheet"))
                            || (modal && m_modalPageLimit >= 0 && i > m_modalPageLimit);
        m_pages->setTabVisible(i, !hidden);
        if (hidden)
            continue;
        ++shown;
        // Each shown page gets a link, keyed by its caption, that selects its tab index.
        m_pagesGroup->addLink(caption, caption, QIcon(), [this, i] { m_pages->setCurrentIndex(i); });
    }
    // Modal editors have no side panel.
    m_side->setVisible(!modal);
    // The tab bar shows only when there is a second page and that page is visible.
    m_pages->tabBar()->setVisible(m_pages->count() > 1 && m_pages->isTabVisible(1));
    // With no preferences object the links start collapsed.
    const bool expanded = Globals::Prefs && Globals::Prefs->ReadBool(QString::fromLatin1(metaObject()->className()),
                                                                     pagesExpandedKey(), true, false);
    m_pagesHeader->setChecked(expanded);
    // One page needs no links, so the header and the group show only when two or more pages are
    // shown.
    m_pagesHeader->setVisible(shown > 1);
    m_pagesGroup->setVisible(expanded && shown > 1);
    if (m_pages->count() > 0)
        m_pages->setCurrentIndex(0);
    // m_currentPage starts from here, and it is what pageChanging compares against and restores.
    m_currentPage = m_pages->currentIndex();
    m_pages->setVisible(true);
    m_initialising = false;
}

void TEdBaseForm::fillPrintMenu()
{
    m_printMenu->clear();
    m_printMenu->addAction(m_acPrintScreen);
    // Templates come from the shared source for this class name; there are none when no source is
    // set.
    m_templates = templateSource() ? templateSource()(QString::fromLatin1(metaObject()->className()))
                                   : QList<TPrintTemplate>();
    // Report templates (document false) come first, then document templates; each group that has
    // any gets a separator and a bold, disabled header.
    for (bool documents : {false, true}) {
        bool first = true;
        for (const TPrintTemplate &t : std::as_const(m_templates)) {
            if (t.document != documents)
                continue;
            if (first) {
                m_printMenu->addSeparator();
                QAction *header =
                    m_printMenu->addAction(documents ? QStringLiteral("Document Templates") : QStringLiteral("Report Templates"));
                QFont bold = header->font();
                bold.setBold(true);
                header->setFont(bold);
                header->setEnabled(false);
                first = false;
            }
            QAction *item = m_printMenu->addAction(t.name);
            // The template is captured by value, so the action still works after m_templates is
            // refilled.
            connectGuarded(item, &QAction::triggered, this, [this, t] { PrintTemplate(t); });
        }
    }
}

void TEdBaseForm::restorePlacement()
{
    const QString section = QString::fromLatin1(metaObject()->className());
    // A stored placement wins; the sizing below runs only when there is none, or no preferences
    // object.
    if (Globals::Prefs && RestorePlacement(*Globals::Prefs, this, true, section))
        return;
    // No placement stored: a size that fits the screen, then 20 pixels right and down
    // for every other editor of the class already open.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // Example: on a 1920x1040 screen the size is 760x560; with two other editors of the class
    // open, the centred position (580, 240) is shifted to (620, 280).
    resize(qMin(760, screen.width() - 40), qMin(560, screen.height() - 60));
    const int others = Globals::Controller ? qMax(0, Globals::Controller->CountForms(section) - 1) : 0;
    move(screen.left() + (screen.width() - width()) / 2 + 20 * others,
         screen.top() + (screen.height() - height()) / 2 + 20 * others);
}

void TEdBaseForm::storePreferences()
{
    if (!Globals::Prefs)
        return;
    const QString section = QString::fromLatin1(metaObject()->className());
    SavePlacement(*Globals::Prefs, this, true, section);
    // Saved with the placement, so the next editor of this class starts with the links as the user
    // left them.
    Globals::Prefs->WriteBool(section, pagesExpandedKey(), true, m_pagesHeader->isChecked());
}

// ---------------------------------------------------------------- opening

void TEdBaseForm::OpenRecord(qint64 id, bool reset)
{
    // The work scope shows "Loading" with the record type while the load runs.
    TWorkScope work(Globals::Work, QStringLiteral("Loading ") + m_recTypeDesc);
    try {
        // With reset, the ID is set to -1 first, so DoLoad cannot skip the read as already loaded.
        if (reset)
            record().SetID(-1);
        DoLoad(id);
    } catch (...) {
        // When nothing was loaded, the editor closes after the error is raised. The close is
        // queued so that it runs once the exception has left, and m_closeConfirmed keeps it from
        // asking about saving.
        if (RecordID() < 0) {
            m_closeConfirmed = true;
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
        throw;
    }
    refreshAfterLoad();
}

void TEdBaseForm::refreshAfterLoad()
{
    UpdateCaption();
    RecordToScreen();
    // A record found deleted shows Restore and turns read-only.
    SetDeleteCaption(recordIsDeleted());
    if (recordIsDeleted() && !m_readOnly)
        MakeReadOnly();
}

void TEdBaseForm::TakeRecord(const TBaseRec &given)
{
    // The given values are copied into the owned record; a new record's values are just shown.
    given.WriteTo(record());
    if (record().GetID() < 0) {
        UpdateCaption();
        RecordToScreen();
        return;
    }
    // The record's ID now equals the one given, so DoLoad returns at once and the copied values
    // stay; OpenRecord still refreshes the caption, the screen, the delete caption and the
    // read-only state.
    OpenRecord(record().GetID(), false);
}

void TEdBaseForm::NewRecord()
{
    // Raises when New was disabled with setNewEnabled.
    if (!m_newEnabled)
        throw EAmbrovexError(QStringLiteral("TEdBaseForm.NewRecord is disabled for ")
                             + QString::fromLatin1(metaObject()->className()));
    DoNewRecord();
    UpdateCaption();
    RecordToScreen();
}

void TEdBaseForm::DoNewRecord()
{
    record().Clear();
}

void TEdBaseForm::DoLoad(qint64 id)
{
    // Loading is skipped when this ID is already in the record; a negative ID is always passed to
    // Load.
    if (record().GetID() == id && id >= 0)
        return;
    record().Load(id);
}

bool TEdBaseForm::recordIsDeleted() const
{
    // Only a stored record (ID above 0) with a Deleted field that is true counts; a new record
    // never does.
    return m_record && m_record->fieldIndex(QStringLiteral("Deleted")) >= 0 && m_record->GetID() > 0
           && m_record->GetBool(QStringLiteral("Deleted"));
}

bool TEdBaseForm::fullEditorRight() const
{
    return !Globals::Access || Globals::Access->EditorRight(m_editorType) == AccessRight::Full;
}

// ---------------------------------------------------------------- state

void TEdBaseForm::MakeReadOnly()
{
    m_readOnly = true;
    // All changing commands are disabled, New and Delete included.
    for (QAction *a : {m_acSave, m_acUndo, m_acSaveClose, m_acNew, m_acDelete})
        a->setEnabled(false);
    // A record in the recycle bin is restored from its editor by a user who may edit it.
    if (recordIsDeleted() && fullEditorRight())
        m_acDelete->setEnabled(true);
    m_binder->SetReadOnly(true);
    // Hooks registered with TPerSelHookManager for this record are set read-only as well.
    TPerSelHookManager::instance().SetReadOnly(m_record.get(), true);
    UpdateCaption();
}

QString TEdBaseForm::GetRecDesc() const
{
    // Subclasses override this; the base text names the class, so a subclass that gives none is
    // plain to see in the caption.
    return QLatin1Char('<') + QString::fromLatin1(metaObject()->className()) + QStringLiteral(".GetRecDesc not defined>");
}

bool TEdBaseForm::IsModified()
{
    // Every edit reaches the record as it is typed, so the record knows.
    return m_record && m_record->IsModified();
}

std::optional<RecordStamp> TEdBaseForm::ChangedByOthers(const RecordStamp &expected)
{
    // Has a value only when the stored stamp differs from expected; Save uses it to ask before
    // overwriting.
    return CheckedSave::StoredStampIfChanged(record(), expected);
}

// Subclasses return false to keep the current page; the base allows every change.
bool TEdBaseForm::PageChanging(int, int)
{
    return true;
}

void TEdBaseForm::PageChanged(int) {}

void TEdBaseForm::pageChanging(int to)
{
    // Changes made while initialising, and re-selecting the current page, are ignored.
    if (m_initialising || to == m_currentPage)
        return;
    if (!PageChanging(m_currentPage, to)) {
        // Signals are blocked while the old tab is put back, so this method is not entered again
        // for it.
        const QSignalBlocker block(m_pages);
        m_pages->setCurrentIndex(m_currentPage);
        return;
    }
    m_currentPage = to;
    PageChanged(to);
}

void TEdBaseForm::UpdateCaption()
{
    if (!m_record)
        return;
    QString caption;
    QString status;
    // A new record's caption and status are both "[New <type>]".
    if (m_record->GetID() < 0) {
        caption = QStringLiteral("[New ") + m_recTypeDesc + QLatin1Char(']');
        status = caption;
    } else {
        caption = GetRecDesc() + QStringLiteral(" - ") + m_recTypeDesc + QStringLiteral(" Editor");
        // DELETED takes precedence over READ ONLY, since a deleted record is also read-only.
        if (recordIsDeleted())
            caption += QStringLiteral(" [DELETED]");
        else if (m_readOnly)
            caption += QStringLiteral(" [READ ONLY]");
        TdmDB *db = m_record->database();
        // Without a database, the staff ID itself is shown instead of a name.
        const auto staff = [db](qint64 id) { return db ? db->StaffName(id) : QString::number(id); };
        status = QStringLiteral("Last updated on ")
                 + DateFormats::formatDateTime(m_record->GetDateTime(QStringLiteral("UpdatedDT"))) + QStringLiteral(" by ")
                 + staff(m_record->GetLargeInt(QStringLiteral("UP_Staff_ID"))) + QStringLiteral(" / Created on ")
                 + DateFormats::formatDateTime(m_record->GetDateTime(QStringLiteral("CreatedDT"))) + QStringLiteral(" by ")
                 + staff(m_record->GetLargeInt(QStringLiteral("CR_Staff_ID")));
        // The ID is added only after the status bar has been double-clicked.
        if (m_idShown)
            status += QStringLiteral(" ID:") + QString::number(m_record->GetID());
    }
    setWindowTitle(caption);
    m_statusText->setText(status);
}

void TEdBaseForm::RecordToScreen()
{
    m_binder->RecordToScreen();
    // The binder fills the widgets first, then this record's hooks get the same turn.
    TPerSelHookManager::instance().RecordToScreen(m_record.get());
}

void TEdBaseForm::SetDeleteCaption(bool deleted)
{
    m_acDelete->setText(deleted ? QStringLiteral("&Restore") : QStringLiteral("&Delete"));
    const QString hint = deleted ? QStringLiteral("Restore this record") : QStringLiteral("Delete this record");
    m_acDelete->setToolTip(hint);
    m_acDelete->setStatusTip(hint);
}

void TEdBaseForm::statusDoubleClicked()
{
    // One-shot: once shown, the ID stays; a new record has no ID to show.
    if (m_idShown || RecordID() < 0)
        return;
    m_idShown = true;
    UpdateCaption();
}

// ---------------------------------------------------------------- saving

bool TEdBaseForm::ValidateRecord()
{
    return true;
}

void TEdBaseForm::SaveExtra() {}

int TEdBaseForm::askOverwrite(const RecordStamp &stored)
{
    // Names the staff member of the stored stamp, or shows the bare ID when there is no database.
    TdmDB *db = record().database();
    const QString who = db ? db->StaffName(stored.staffID) : QString::number(stored.staffID);
    const QString text = QStringLiteral("This ") + m_recTypeDesc
                         + QStringLiteral(" has been modifed since you opened the editor.\r\r  Modified By : ") + who
                         + QStringLiteral("\r  Modified On : ") + DateFormats::formatDateTime(stored.updated)
                         + QStringLiteral("\r\rYou can SAVE your changes which will overwrite the other user's changes,\r"
                                          "or you can REFRESH this editor which will lose your modifications.");
    // Offers Cancel, Refresh and Save; Save treats mrCustom1 as saving over the other change and
    // mrCustom2 as refreshing.
    return AskCustom(text, m_recTypeDesc + QStringLiteral(" Has Been Modified"), 60, -1, QStringLiteral("&Cancel"), -1,
                     QStringLiteral("&Refresh"), -1, QStringLiteral("&Save"));
}

bool TEdBaseForm::Save()
{
    TBaseRec &rec = record();
    // Only records with an ID above 0 are stored; new ones are saved even when unchanged.
    const bool stored = rec.GetID() > 0;
    if (stored && !IsModified())
        return true;
    // A failing validation stops before any database work.
    if (!ValidateRecord())
        return false;
    TWorkScope work(Globals::Work, QStringLiteral("Saving ") + m_recTypeDesc);
    // The loop starts from the stamp the record was loaded with.
    RecordStamp expected = CheckedSave::LoadedStamp(rec);
    for (;;) {
        if (stored) {
            // Only stored records can have been changed by others.
            if (const auto changed = ChangedByOthers(expected)) {
                switch (askOverwrite(*changed)) {
                case mrCustom1: // save over it
                    // Taking the other user's stamp as expected lets the next save replace their
                    // change.
                    expected = *changed;
                    break;
                case mrCustom2: // refresh: the user's changes go
                    // Refresh reloads with reset, so the user's edits are dropped, and false tells
                    // the caller nothing was saved.
                    OpenRecord(rec.GetID(), true);
                    return false;
                default:
                    return false;
                }
            }
        }
        // SaveExtra is handed to CheckedSave to run as part of the save.
        const CheckedSave::Result result = CheckedSave::Save(rec, expected, [this] { SaveExtra(); });
        if (result.outcome == CheckedSave::Outcome::Saved)
            break;
        // Another save came in while the user answered: ask again about that one.
    }
    // After saving, the caption and the widgets are refreshed from the record.
    UpdateCaption();
    RecordToScreen();
    return true;
}

void TEdBaseForm::Undo()
{
    // With no changes there is nothing to undo, and no question is asked.
    if (!IsModified())
        return;
    if (!AskYesNoOptional(MessageNames::ConfirmEditorUndoChanges,
                          QStringLiteral("You have made changes to this ") + m_recTypeDesc
                              + QStringLiteral(".\rAre you sure want to undo your changes?"),
                          QStringLiteral("Abandon Changes?")))
        return;
    DoUndo();
    UpdateCaption();
    RecordToScreen();
}

void TEdBaseForm::DoUndo()
{
    record().Revert();
}

int TEdBaseForm::AskToSave()
{
    // An unchanged record answers No at once, so callers go on without saving.
    if (!IsModified())
        return mrNo;
    const int answer = AskYesNoCancel(QStringLiteral("Do you want to save your changes to ") + GetRecDesc()
                                          + QLatin1Char('?'),
                                      QStringLiteral("Save ") + m_recTypeDesc + QLatin1Char('?'));
    // A Yes whose save fails turns into Cancel, so the caller stops.
    if (answer == mrYes)
        return Save() ? mrYes : mrCancel;
    return answer;
}

bool TEdBaseForm::MustSave()
{
    // Proceeds at once when there is nothing to save; declining the question stops the caller.
    if (!IsModified())
        return true;
    if (!AskYesNo(QStringLiteral("You must save your changes to ") + GetRecDesc()
                      + QStringLiteral(" before proceeding.\rDo you want to save the changes now?"),
                  QStringLiteral("Save ") + m_recTypeDesc + QLatin1Char('?')))
        return false;
    return Save();
}

bool TEdBaseForm::EnsureSaved()
{
    // Only a record not yet stored needs saving here; changes to a stored one are left to
    // AskToSave or MustSave.
    if (RecordID() > 0)
        return true;
    if (!AskYesNoOptional(MessageNames::ConfirmSaveNewRecord,
                          QStringLiteral("This new ") + m_recTypeDesc
                              + QStringLiteral(" must be saved before proceeding.\rDo you want to save the record now?"),
                          QStringLiteral("New ") + m_recTypeDesc + QStringLiteral(" Must Be Saved")))
        return false;
    return Save();
}

// ---------------------------------------------------------------- closing and deleting

bool TEdBaseForm::SaveAndClose()
{
    if (!Save())
        return false;
    // Set before closing, so CanCloseForm lets the window go without asking again.
    m_closeConfirmed = true;
    // A modal editor first sets an accepted result for its caller.
    if (isModal())
        accept();
    close();
    return true;
}

void TEdBaseForm::CancelEditor()
{
    // Cancel in the save question keeps the editor open; No, or a successful save, closes it, with
    // a rejected result when modal.
    if (AskToSave() == mrCancel)
        return;
    m_closeConfirmed = true;
    if (isModal())
        done(QDialog::Rejected);
    close();
}

bool TEdBaseForm::CanCloseForm()
{
    // Asks at most once: after a confirmed close, later calls pass straight through.
    if (m_closeConfirmed)
        return true;
    if (AskToSave() == mrCancel)
        return false;
    m_closeConfirmed = true;
    return true;
}

void TEdBaseForm::closeEvent(QCloseEvent *event)
{
    TBaseForm::closeEvent(event);
    // Placement and page-link state are kept only for a close that went ahead.
    if (event->isAccepted())
        storePreferences();
}

void TEdBaseForm::Delete()
{
    // A record never stored has nothing to delete, so the editor just closes without a save
    // question.
    if (RecordID() < 0) {
        m_closeConfirmed = true;
        close();
        return;
    }
    PerformDelete();
}

void TEdBaseForm::PerformDelete()
{
    // Editors that offer Delete replace this; the base raises.
    throw EAmbrovexError(QStringLiteral("TEdBaseForm.PerformDelete : should be overridden"));
}

// ---------------------------------------------------------------- other windows and printing

void TEdBaseForm::ApplyValues(const QString &text)
{
    TBaseRec &rec = record();
    // The text is Field=value pairs separated by commas, such as Title=Dr,Code=12; values
    // therefore cannot hold a comma, and pairs with no name before the = are skipped.
    for (const QString &pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // Unknown names give -1 and are skipped along with index 0; with 10 fields, indexes 6 to 9
        // are the last four and are skipped too, leaving 1 to 5.
        const int index = rec.fieldIndex(pair.left(eq).trimmed());
        // The ID and the audit columns belong to the record base.
        if (index <= 0 || index >= rec.fieldCount() - 4)
            continue;
        rec.SetField(rec.fieldDef(index).name, valueFromText(rec.fieldDef(index).type, pair.mid(eq + 1)));
    }
    // The widgets are refreshed once, after all pairs are set.
    RecordToScreen();
}

QString TEdBaseForm::TemplateParameter(const QString &entry) const
{
    // An entry is Field or Field|Parameter; the parameter name defaults to the field name.
    const QString field = entry.section(QLatin1Char('|'), 0, 0).trimmed();
    QString parameter = entry.section(QLatin1Char('|'), 1, 1).trimmed();
    if (parameter.isEmpty())
        parameter = field;
    const int index = record().fieldIndex(field);
    // A field the record lacks raises, rather than giving an empty parameter.
    if (index < 0)
        throw EAmbrovexError(QStringLiteral("TEdBaseForm"), QStringLiteral("PrintTemplate"),
                             QStringLiteral("unknown field ") + field);
    const QVariant value = record().GetField(field);
    QString literal;
    // The value becomes an SQL literal by field type; any other type goes through SQLStr as text.
    switch (record().fieldDef(index).type) {
    case RecFieldType::Integer:
    case RecFieldType::LargeInt: literal = SQLInt(value.toLongLong()); break;
    case RecFieldType::Boolean: literal = SQLBool(value.toBool()); break;
    case RecFieldType::Date: literal = SQLDate(value.toDate()); break;
    case RecFieldType::DateTime: literal = SQLDateTime(value.toDateTime()); break;
    default: literal = SQLStr(value.toString()); break;
    }
    // The result is Parameter=literal|literal; for example, Per_ID|PatientID gives PatientID=
    // followed by the literal, a bar and the literal again.
    return parameter + QLatin1Char('=') + literal + QLatin1Char('|') + literal;
}

void TEdBaseForm::PrintTemplate(const TPrintTemplate &entry)
{
    // A new record must be saved first, and unsaved changes are offered for saving; declining the
    // first question, or Cancel in the second, stops printing.
    if (!EnsureSaved() || AskToSave() == mrCancel)
        return;
    qint64 personID = -1;
    // The person is the record itself for the Per table, otherwise its Per_ID field, otherwise -1
    // for none.
    if (record().tableNumber() == tnPer)
        personID = RecordID();
    else if (record().fieldIndex(QStringLiteral("Per_ID")) >= 0)
        personID = record().GetLargeInt(QStringLiteral("Per_ID"));
    if (Globals::Controller)
        Globals::Controller->RunReportFor(entry.reportID, TemplateParameter(entry.entry), personID, RecordID());
}

void TEdBaseForm::PrintScreen()
{
    QWidget *page = m_pages->currentWidget();
    // The current page is grabbed alone, or the whole window when there are no pages.
    const QPixmap picture = page ? page->grab() : grab();
    if (screenPrinter())
        screenPrinter()(GetRecDesc(), picture);
    else
        printPicture(this, GetRecDesc(), picture);
}

void TEdBaseForm::DataChanged(const TDataChangeList &changes)
{
    // New records, and editors without a record, ignore changes.
    if (!m_record || RecordID() <= 0)
        return;
    for (const auto &change : changes) {
        // Only changes to this record's table and ID made by some other window count.
        if (change->tableNumber() != m_record->tableNumber() || change->id() != RecordID()
            || change->sourceWindow() == this)
            continue;
        // A deletion elsewhere closes the editor without a save question, unsaved edits included.
        if (change->kind() == ChangeKind::Deleted) {
            m_closeConfirmed = true;
            close();
            return;
        }
        // Other changes reload the record with reset, but only when the user has no unsaved edits;
        // otherwise Save's stamp check deals with them later.
        if (!IsModified())
            OpenRecord(RecordID(), true);
    }
}

bool TEdBaseForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on line edits are looked at; addPage and AfterShow installed the filter on
    // them.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter in a one-line box moves on, as Tab does.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            focusNextChild();
            // The key is consumed; Enter with any modifier is not caught here and goes on to the
            // box.
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_statusText || watched == m_status)) {
        // The double-click is consumed on both the label and the bar; statusDoubleClicked runs
        // guarded, like the commands.
        RunGuarded([this] { statusDoubleClicked(); });
        return true;
    }
    // Everything else goes to the base form's filter.
    return TBaseForm::eventFilter(watched, event);
}
