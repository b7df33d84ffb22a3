/*
 * Shows one staff member's access rights on a page and edits them. The page has five level radio
 * buttons and a checklist of resources grouped under bold headings. In the checklist, a checked
 * box means full access, a partly checked box read-only access and an empty box no access.
 * SetStaff and ReloadRights load the stored rights into m_access, and showRights displays them
 * through selectLevel: levelChanged first refills every entry from the level, and for a custom
 * level the stored rows are then marked one by one. Clicks and the context menu change entries
 * only through setItemRight, and each change raises modifiedChanged. SaveRights writes
 * ShownGrants, but only when showPermission found a supervisor editing someone else.
 */
#include "session/ui/edaccessframe.h"
#include "shell/ui/guarded.h"

#include "base/exceptions.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "platform/paths.h"
#include "session/viewtypes.h"
#include "shell/ui/globals.h"

#include <QAction>
#include <QBitmap>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The resource number is 0 only for headings. The report ID is set to 0 for headings and given
// explicitly for report entries. A lookup needs both values to match.
constexpr int kResourceRole = Qt::UserRole;
constexpr int kReportRole = Qt::UserRole + 1;
// The state this page last gave the entry: a click is judged from it, whatever
// the view's own toggling made of the check box.
constexpr int kShownRole = Qt::UserRole + 2;

const QString kDefaultMessage =
    QStringLiteral("Changes made to a user's access rights will take effect the next time they logon.");
const QString kOwnRightsMessage =
    QStringLiteral("You cannot change your own access rights. Please ask a Ambrovex supervisor to do it for you.");
const QString kNotSupervisorMessage =
    QStringLiteral("You must be a Ambrovex supervisor to change another staff member's access rights.");

const char *const kLevelCaptions[] = {"is a S&UPERVISOR", "has &FULL access", "has &READONLY access",
                                      "has &NO access", "has CUSTO&M access"};
const char *const kLevelNames[] = {"rbSupervisor", "rbFullAccess", "rbReadOnlyAccess", "rbNoAccess", "rbCustomAccess"};

// Full shows as checked and ReadOnly as partly checked; None, and any other value, shows as
// unchecked. rightOf reverses this mapping.
Qt::CheckState checkState(AccessRight right)
{
    switch (right) {
    case AccessRight::Full: return Qt::Checked;
    case AccessRight::ReadOnly: return Qt::PartiallyChecked;
    case AccessRight::None: break;
    }
    return Qt::Unchecked;
}

AccessRight rightOf(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked: return AccessRight::Full;
    case Qt::PartiallyChecked: return AccessRight::ReadOnly;
    case Qt::Unchecked: break;
    }
    return AccessRight::None;
}

// Quick invoice, clinical history and SMS are used or not: there is nothing to read.
bool fullOrNoneOnly(int resource)
{
    // This range test assumes the features from afQuickInvoice to afSendSMS are numbered
    // consecutively in the feature numbering.
    return resource >= AccessResource::FeatureBase + afQuickInvoice
        && resource <= AccessResource::FeatureBase + afSendSMS;
}

// A click goes none -> full -> read-only -> none, skipping read-only where it means nothing.
AccessRight clickResult(int resource, AccessRight from)
{
    // Traced: None becomes Full and ReadOnly becomes None. Full becomes ReadOnly, except for a
    // full-or-none feature, where the check below turns it into None. Such a feature therefore
    // goes None to Full to None.
    AccessRight to = from == AccessRight::None ? AccessRight::Full
                   : from == AccessRight::Full ? AccessRight::ReadOnly
                                               : AccessRight::None;
    if (to == AccessRight::ReadOnly && fullOrNoneOnly(resource))
        to = from == AccessRight::None ? AccessRight::Full : AccessRight::None;
    return to;
}

// Any entry added with resource 0 would also be treated as a heading: it could not be set or
// clicked, and it would draw as bold text.
bool isHeading(const QListWidgetItem *item)
{
    return item->data(kResourceRole).toInt() == 0;
}

// Headings are plain bold text on white, a little in from the edge, with no box.
class HeadingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The whole rect of a heading is filled white, so selection and hover colours never show on
    // it. Non-heading entries draw as usual, with their tri-state check box.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.data(kResourceRole).toInt() != 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        painter->fillRect(option.rect, Qt::white);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(Qt::black);
        painter->drawText(option.rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// Draws the current style's check box indicator into a transparent pixmap of the style's indicator
// size. Partly checked maps to State_NoChange, the style's third state.
QPixmap checkPicture(QWidget *widget, Qt::CheckState state)
{
    QStyle *style = widget->style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
    QPixmap picture(w, h);
    picture.fill(Qt::transparent);
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = QRect(0, 0, w, h);
    option.state |= QStyle::State_Enabled;
    option.state |= state == Qt::Checked          ? QStyle::State_On
                  : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                  : QStyle::State_Off;
    QPainter painter(&picture);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
    return picture;
}

// Magenta pixels of the bitmap become transparent through a mask. When the file cannot be read,
// the themed icon is used instead, and that may be empty if the theme lacks one.
QPixmap headerPicture()
{
    QPixmap picture(paths().imagesDir + QStringLiteral("/key24.bmp"));
    if (!picture.isNull()) {
        picture.setMask(picture.createMaskFromColor(QColor(255, 0, 255)));
        return picture;
    }
    return QIcon::fromTheme(QStringLiteral("dialog-password")).pixmap(24, 24);
}

} // namespace

// With no db given, the global module is used. addReports calls db() while the constructor runs,
// so a null module makes the constructor throw. The final SetStaff(-1) fills the page for a member
// with no ID, which counts as unstored.
TEdAccessFrame::TEdAccessFrame(QWidget *parent, TdmDB *db)
    : QWidget(parent), m_db(db ? db : Globals::dmDB), m_access(m_db)
{
    setObjectName(QStringLiteral("TEdAccessFrame"));
    setAccessibleName(QStringLiteral("Access Rights"));

    auto *layout = new QVBoxLayout(this);
    buildHeader(layout);
    buildLevelChoice();
    buildList();

    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(rgLevel);
    left->addWidget(buildLegend());
    left->addStretch(1);
    body->addLayout(left);
    body->addWidget(clbRights, 1);
    layout->addLayout(body, 1);

    SetStaff(-1);
}

void TEdAccessFrame::buildHeader(QVBoxLayout *layout)
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *picture = new QLabel(header);
    picture->setObjectName(QStringLiteral("imgHeader"));
    picture->setPixmap(headerPicture());
    auto *title = new QLabel(QStringLiteral("Access Rights"), header);
    title->setObjectName(QStringLiteral("lbHeader"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    row->addWidget(picture);
    row->addWidget(title, 1);
    layout->addWidget(header);

    auto *message = new QWidget(this);
    message->setObjectName(QStringLiteral("pnlMessage"));
    auto *line = new QHBoxLayout(message);
    line->setContentsMargins(0, 0, 0, 0);
    lbMessageIcon = new QLabel(message);
    lbMessageIcon->setObjectName(QStringLiteral("imgMessage"));
    lbMessage = new QLabel(kDefaultMessage, message);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setWordWrap(true);
    line->addWidget(lbMessageIcon);
    line->addWidget(lbMessage, 1);
    layout->addWidget(message);
}

void TEdAccessFrame::buildLevelChoice()
{
    rgLevel = new QGroupBox(QStringLiteral(" This Staff Member... "), this);
    rgLevel->setObjectName(QStringLiteral("rgLevel"));
    rgLevel->setAccessibleName(QStringLiteral("This Staff Member"));
    m_levelGroup = new QButtonGroup(rgLevel);
    auto *column = new QVBoxLayout(rgLevel);
    // Each button's id is its index into the caption arrays, and the page treats ids as
    // AccessLevel values. The caption order must therefore follow the AccessLevel numbering.
    for (int level = 0; level < 5; ++level) {
        auto *button = new QRadioButton(QString::fromLatin1(kLevelCaptions[level]), rgLevel);
        button->setObjectName(QString::fromLatin1(kLevelNames[level]));
        // The accessible name is the caption with the & mnemonic marks removed.
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
        m_levelGroup->addButton(button, level);
        column->addWidget(button);
    }
    // Also when the page itself picks the level: the list follows the choice either way.
    connectGuarded(m_levelGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            levelChanged(id);
    });
}

void TEdAccessFrame::buildList()
{
    clbRights = new QListWidget(this);
    clbRights->setObjectName(QStringLiteral("clbRights"));
    clbRights->setAccessibleName(QStringLiteral("Access rights"));
    clbRights->setItemDelegate(new HeadingDelegate(clbRights));
    clbRights->setContextMenuPolicy(Qt::CustomContextMenu);

    // Lookups go by resource and report ID through ItemIndex, so the order of the list only
    // affects what is shown.
    addHeading(QStringLiteral("Main Program Access"));
    for (int view = vtDiary; view <= vtPurchaseOrders; ++view)
        addEntry(ViewName(view), AccessResource::ViewBase + view);
    addHeading(QStringLiteral("Editor Access"));
    for (int editor = etPatient; editor <= etPurchaseOrder; ++editor)
        addEntry(EditorName(editor), AccessResource::EditorBase + editor);
    addHeading(QStringLiteral("Categories and Types"));
    for (int category = 0; category < kCategoryCount; ++category)
        addEntry(CategoryName(category), AccessResource::CategoryBase + category);
    addHeading(QStringLiteral("Other Access"));
    for (int feature = 0; feature < afFeatureCount; ++feature)
        addEntry(AccessFeatureName(feature), AccessResource::FeatureBase + feature);
    addHeading(QStringLiteral("Reports / Document Templates"));
    addReports();

    // This is connected after the entries are filled, so the setCheckState calls in addEntry do
    // not reach itemChanged.
    connectGuarded(clbRights, &QListWidget::itemChanged, this, &TEdAccessFrame::itemChanged);

    pmRights = new QMenu(clbRights);
    pmRights->setObjectName(QStringLiteral("pmRights"));
    acSetAllFull = pmRights->addAction(QStringLiteral("Set all to Full Access"));
    acSetAllFull->setObjectName(QStringLiteral("acSetAllFull"));
    acSetAllReadOnly = pmRights->addAction(QStringLiteral("Set all to Read-Only"));
    acSetAllReadOnly->setObjectName(QStringLiteral("acSetAllReadOnly"));
    acSetAllNone = pmRights->addAction(QStringLiteral("Set all to No Access"));
    acSetAllNone->setObjectName(QStringLiteral("acSetAllNone"));
    connectGuarded(acSetAllFull, &QAction::triggered, this, [this] { setAll(AccessRight::Full); });
    connectGuarded(acSetAllReadOnly, &QAction::triggered, this, [this] { setAll(AccessRight::ReadOnly); });
    connectGuarded(acSetAllNone, &QAction::triggered, this, [this] { setAll(AccessRight::None); });
    // customContextMenuRequested gives the position in viewport coordinates, hence the mapping
    // from the viewport. A disabled list gets no mouse events, so the menu only opens while the
    // list is editable.
    connectGuarded(clbRights, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &pos) { pmRights->popup(clbRights->viewport()->mapToGlobal(pos)); });
}

QWidget *TEdAccessFrame::buildLegend()
{
    auto *legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("pnlLegend"));
    auto *grid = new QGridLayout(legend);
    grid->addWidget(new QLabel(QStringLiteral("Legend :-"), legend), 0, 0, 1, 2);
    const struct {
        Qt::CheckState state;
        const char *text;
    } entries[] = {{Qt::Checked, "Full Access"},
                   {Qt::PartiallyChecked, "Read-Only Access"},
                   {Qt::Unchecked, "No Access"}};
    int row = 1;
    for (const auto &entry : entries) {
        auto *picture = new QLabel(legend);
        picture->setPixmap(checkPicture(this, entry.state));
        grid->addWidget(picture, row, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(entry.text), legend), row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    return legend;
}

// A heading is only enabled: it is neither selectable nor checkable, so a click cannot change it.
void TEdAccessFrame::addHeading(const QString &text)
{
    auto *item = new QListWidgetItem(text, clbRights);
    item->setData(kResourceRole, 0);
    item->setData(kReportRole, qint64(0));
    item->setFlags(Qt::ItemIsEnabled);
    QFont bold = clbRights->font();
    bold.setBold(true);
    item->setFont(bold);
}

// An entry starts unchecked and its shown state matches, so its first click is judged from None
// and gives Full.
void TEdAccessFrame::addEntry(const QString &text, int resource, qint64 reportID)
{
    auto *item = new QListWidgetItem(text, clbRights);
    item->setData(kResourceRole, resource);
    item->setData(kReportRole, reportID);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(kShownRole, int(Qt::Unchecked));
}

// Adds one entry per report with a positive ID, sorted by name without regard to case. With no
// table the heading stays with no entries under it.
void TEdAccessFrame::addReports()
{
    // The template contents are not needed for a list of names.
    std::unique_ptr<TMemTable> reports = db().QueryToMemTable(
        QStringLiteral("SELECT ID, Name FROM Report WHERE (ID>0) ORDER BY Name NOCASE"), QStringLiteral("Reading Reports"));
    if (!reports)
        return;
    const int id = reports->fieldIndex(QStringLiteral("ID"));
    const int name = reports->fieldIndex(QStringLiteral("Name"));
    for (int r = 0; r < reports->rowCount(); ++r)
        addEntry(reports->value(r, name).toString(), AccessResource::Report, reports->value(r, id).toLongLong());
}

// Throws EAmbrovexError rather than returning a reference to nothing when no database module is
// set.
TdmDB &TEdAccessFrame::db() const
{
    if (!m_db)
        throw EAmbrovexError(QStringLiteral("TEdAccessFrame"), QStringLiteral("db"), QStringLiteral("no database module"));
    return *m_db;
}

QRadioButton *TEdAccessFrame::levelButton(int level) const
{
    // Gives null when the level has no button, for example -1.
    return qobject_cast<QRadioButton *>(m_levelGroup->button(level));
}

int TEdAccessFrame::LevelChoice() const
{
    // Gives -1 while no level button is checked.
    return m_levelGroup->checkedId();
}

// A linear search for the first entry whose resource and report ID both match. Callers pass report
// ID 0 for entries that are not reports. Gives -1 when nothing matches.
int TEdAccessFrame::ItemIndex(int resource, qint64 reportID) const
{
    for (int i = 0; i < clbRights->count(); ++i) {
        const QListWidgetItem *item = clbRights->item(i);
        if (item->data(kResourceRole).toInt() == resource && item->data(kReportRole).toLongLong() == reportID)
            return i;
    }
    return -1;
}

// Gives None for an index outside the list and for a heading. Otherwise the right comes from the
// check box state.
AccessRight TEdAccessFrame::ItemRight(int index) const
{
    const QListWidgetItem *item = clbRights->item(index);
    if (!item || isHeading(item))
        return AccessRight::None;
    return rightOf(item->checkState());
}

// For a preset level, the grants come from AccessLevelGrants and the list is not read; with no
// level chosen the result is empty. For a custom level there is one grant per entry that is not
// None. A partly checked report entry, for example, gives its resource, read-only true and its
// report ID.
QVector<AccessGrant> TEdAccessFrame::ShownGrants() const
{
    const int level = LevelChoice();
    if (level != int(AccessLevel::Custom))
        return level < 0 ? QVector<AccessGrant>() : AccessLevelGrants(AccessLevel(level));
    QVector<AccessGrant> grants;
    for (int i = 0; i < clbRights->count(); ++i) {
        const QListWidgetItem *item = clbRights->item(i);
        const AccessRight right = ItemRight(i);
        if (isHeading(item) || right == AccessRight::None)
            continue;
        grants.append({item->data(kResourceRole).toInt(), right == AccessRight::ReadOnly,
                       item->data(kReportRole).toLongLong()});
    }
    return grants;
}

// If the same staff member is already shown, nothing happens, so unsaved edits survive. The early
// branch below keeps the shown entries and the modified state, and only recomputes the permission
// message.
void TEdAccessFrame::SetStaff(qint64 staffID)
{
    if (m_shown && staffID == m_staffID)
        return;
    if (m_shown && m_unstored && staffID > 0) {
        TAccess stored(m_db);
        stored.LoadRights(staffID);
        if (stored.rows().isEmpty()) {
            // The staff member just received its ID: what was set on the page stays.
            m_access = std::move(stored);
            m_staffID = staffID;
            showPermission();
            return;
        }
    }
    showRights(staffID);
}

void TEdAccessFrame::ReloadRights()
{
    showRights(m_staffID);
}

// selectLevel(-1) runs first because checking an already checked button emits nothing, so
// levelChanged would not refill the list. After clearing, the stored level always fires. Stored
// report IDs of 0 or less are looked up as 0. Rows with no matching entry are skipped.
// setModified(false) comes last because levelChanged has just set the modified state.
void TEdAccessFrame::showRights(qint64 staffID)
{
    m_staffID = staffID;
    m_shown = true;
    m_unstored = staffID < 1;
    m_access.LoadRights(staffID);

    selectLevel(-1);
    selectLevel(int(m_access.Level()));
    if (m_access.Level() == AccessLevel::Custom) {
        const TMemTable &rows = m_access.rows();
        const int resource = rows.fieldIndex(QStringLiteral("Resource"));
        const int report = rows.fieldIndex(QStringLiteral("Report_ID"));
        const int readOnly = rows.fieldIndex(QStringLiteral("ReadOnly"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const qint64 reportID = rows.value(r, report).toLongLong();
            const int index = ItemIndex(rows.value(r, resource).toInt(), reportID > 0 ? reportID : 0);
            if (index >= 0)
                setItemRight(clbRights->item(index),
                             rows.value(r, readOnly).toBool() ? AccessRight::ReadOnly : AccessRight::Full);
        }
    }
    showPermission();
    setModified(false);
}

void TEdAccessFrame::showPermission()
{
    // The StaffID >= 0 test keeps an unset logged-on ID from matching the -1 of an unstored
    // member.
    const bool own = Globals::StaffID >= 0 && m_staffID == Globals::StaffID;
    const bool supervisor = Globals::Access && Globals::Access->IsSupervisor();
    m_canEdit = !own && supervisor;
    // Starting from the parent's palette clears any red text left by an earlier refusal.
    QPalette palette = lbMessage->parentWidget()->palette();
    if (m_canEdit) {
        lbMessage->setText(kDefaultMessage);
        lbMessageIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    } else {
        lbMessage->setText(own ? kOwnRightsMessage : kNotSupervisorMessage);
        palette.setColor(QPalette::WindowText, Qt::red);
        lbMessageIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    }
    lbMessage->setPalette(palette);
    rgLevel->setEnabled(m_canEdit);
    updateListEnabled();
}

// A valid level runs levelChanged through the button group. An exclusive group will not let its
// checked button be unchecked, so exclusivity is switched off briefly. No checked toggle follows,
// so levelChanged(-1) is called directly.
void TEdAccessFrame::selectLevel(int level)
{
    QAbstractButton *button = m_levelGroup->button(level);
    if (button) {
        button->setChecked(true); // runs levelChanged through the group
        return;
    }
    if (QAbstractButton *checked = m_levelGroup->checkedButton()) {
        m_levelGroup->setExclusive(false);
        checked->setChecked(false);
        m_levelGroup->setExclusive(true);
    }
    levelChanged(-1);
}

// Supervisor and Full set every entry to Full, and ReadOnly sets every entry to ReadOnly. None,
// Custom and -1 set every entry to None, so a custom level starts from an empty list. A choice
// made by the page itself also marks the page modified.
void TEdAccessFrame::levelChanged(int level)
{
    const AccessRight right = level == int(AccessLevel::Supervisor) || level == int(AccessLevel::Full) ? AccessRight::Full
                            : level == int(AccessLevel::ReadOnly) ? AccessRight::ReadOnly
                                                                  : AccessRight::None;
    for (int i = 0; i < clbRights->count(); ++i)
        setItemRight(clbRights->item(i), right);
    updateListEnabled();
    setModified(true);
}

// The list can be changed only by someone allowed to edit, and only at the custom level. Its
// selection is cleared whenever it becomes disabled.
void TEdAccessFrame::updateListEnabled()
{
    const bool on = m_canEdit && LevelChoice() == int(AccessLevel::Custom);
    clbRights->setEnabled(on);
    if (!on)
        clbRights->clearSelection();
}

// Changes made by setItemRight, and changes to headings, are ignored. The new right comes from the
// shown state and not from what the view toggled. For example, a full-or-none feature shown
// checked becomes unchecked in one click.
void TEdAccessFrame::itemChanged(QListWidgetItem *item)
{
    if (m_settingItems || isHeading(item))
        return;
    const auto shown = Qt::CheckState(item->data(kShownRole).toInt());
    if (item->checkState() == shown)
        return; // not a click: some other role of the entry changed
    setItemRight(item, clickResult(item->data(kResourceRole).toInt(), rightOf(shown)));
    setModified(true);
}

// Both setCheckState and setData emit itemChanged. The m_settingItems flag around them keeps
// itemChanged from treating these calls as clicks.
void TEdAccessFrame::setItemRight(QListWidgetItem *item, AccessRight right)
{
    if (isHeading(item))
        return;
    m_settingItems = true;
    item->setCheckState(checkState(right));
    item->setData(kShownRole, int(checkState(right)));
    m_settingItems = false;
}

void TEdAccessFrame::setAll(AccessRight right)
{
    for (int i = 0; i < clbRights->count(); ++i) {
        QListWidgetItem *item = clbRights->item(i);
        // As a click from full would: features that cannot be read-only lose the right.
        if (right == AccessRight::ReadOnly && fullOrNoneOnly(item->data(kResourceRole).toInt()))
            setItemRight(item, clickResult(item->data(kResourceRole).toInt(), AccessRight::Full));
        else
            setItemRight(item, right);
    }
    // All three change what a save writes, so the editor must count them as changes.
    setModified(true);
}

// modifiedChanged is emitted only when the state really changes.
void TEdAccessFrame::setModified(bool on)
{
    if (m_modified == on)
        return;
    m_modified = on;
    emit modifiedChanged(on);
}

void TEdAccessFrame::SaveRights()
{
    // The page was shown disabled: what it shows is what is stored, so there is
    // nothing to write, and nothing may be written on this user's behalf.
    if (m_canEdit)
        WriteAccessRows(db(), m_staffID, ShownGrants());
    // The state is cleared even when nothing was written, so no pending change remains.
    setModified(false);
}
