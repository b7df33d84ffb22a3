/*
 * Builds a list widget around a tree view over a TGridModel, stacking a band of grouped columns,
 * an optional row of per-column filter boxes, the tree with its own header and delegate, and a
 * strip of column totals. The header's resize and move signals and the horizontal scroll bar keep
 * the filter boxes and totals lined up with the header sections. Sorting, grouping and filtering
 * live in the model; the view turns header clicks, header menu choices and the group band's
 * buttons into model calls, then refreshes the sort indicator and the group band. Typed keys drive
 * an incremental search over the current column, and the delegate paints the matched prefix.
 * Layouts are saved and restored as compact JSON keyed by field names.
 */
#include "lists/ui/gridview.h"
#include "shell/ui/guarded.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Format tag and version of a saved layout; restoreState rejects any document whose tag or version
// differs from these.
const QString StateFormat = QStringLiteral("AmbrovexGridView");
constexpr int StateVersion = 1;
} // namespace

// The tree itself: hands typed keys and Enter to the grid view, which owns the
// incremental search and decides what activation means.
class TGridTreeView : public QTreeView {
public:
    explicit TGridTreeView(TGridView *owner)
        : QTreeView(owner)
        , m_owner(owner)
    {
    }
    // Sends QTreeView's built-in type-ahead to the owner, so the owner's search (current column,
    // display order, wrap-around) replaces the tree's own.
    void keyboardSearch(const QString &text) override { m_owner->keyboardSearch(text); }
    using QTreeView::sizeHintForColumn;

protected:
    // A group row is one text across the row, starting in the leftmost shown column
    // (the tree's own spanning always uses the model's first column, which the lists
    // usually hide).
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only group rows get special painting; every other row kind keeps the normal per-cell
        // painting.
        if (m_owner->m_model->rowKind(index) != TGridModel::GroupRow) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        // treePosition is the column that holds the branches, which placeTree sets to the leftmost
        // shown column, so the group text starts where the user sees the first column.
        const QModelIndex cell = index.siblingAtColumn(treePosition());
        QStyleOptionViewItem opt = option;
        // initViewItemOption fills in the view-wide settings; the index and rect are then set so
        // that the row panel covers the whole row.
        initViewItemOption(&opt);
        opt.index = cell;
        opt.rect = option.rect;
        // Selected and focus states are set by hand because painting the panel directly skips
        // QTreeView::drawRow, which would normally set them.
        if (selectionModel()->isRowSelected(index.row(), index.parent()))
            opt.state |= QStyle::State_Selected;
        if (cell.row() == currentIndex().row() && cell.parent() == currentIndex().parent() && hasFocus())
            opt.state |= QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);

        // Depth counts one indentation step for root decoration plus one per ancestor. For
        // example, a group nested under one other group with root decoration on gets level 2 and
        // branches 2 × indentation pixels wide.
        int level = rootIsDecorated() ? 1 : 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++level;
        const int left = columnViewportPosition(treePosition());
        const int branchWidth = indentation() * level;
        drawBranches(painter, QRect(left, option.rect.top(), branchWidth, option.rect.height()), cell);

        // The text runs from the end of the branches to the row's right edge; the +1 is needed
        // because QRect::right is inclusive. With left 0, branches 40 and right 599, the text rect
        // is 560 px wide, covering x 40 to 599.
        opt.rect = QRect(left + branchWidth, option.rect.top(), option.rect.right() - left - branchWidth + 1,
                         option.rect.height());
        // The caption is read from column 0 of the group row, whichever column holds the branches.
        opt.text = index.siblingAtColumn(0).data().toString();
        opt.font.setBold(true);
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.features |= QStyleOptionViewItem::HasDisplay;
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, this);
    }

public:

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Only a bare key or keypad Enter is handled here; with any other modifier the key
            // goes on to QTreeView.
            if (event->modifiers() & ~Qt::KeypadModifier)
                break;
            // On a group row Enter toggles expansion, which is tracked on the column-0 index; on
            // any other row it goes to activate.
            if (m_owner->m_model->rowKind(currentIndex()) == TGridModel::GroupRow && currentIndex().isValid())
                setExpanded(currentIndex().siblingAtColumn(0), !isExpanded(currentIndex().siblingAtColumn(0)));
            else
                m_owner->activate(currentIndex());
            event->accept();
            return;
        case Qt::Key_Delete:
            if (event->modifiers() & ~Qt::KeypadModifier)
                break;
            // Delete only raises the signal; what gets deleted is up to whoever listens.
            emit m_owner->deleteRequested();
            event->accept();
            return;
        case Qt::Key_Backspace:
            // Backspace drops the last typed character and reruns the search with nothing added,
            // so focus goes to the first row, from the current one on, that matches the shorter
            // text. If nothing is left, keyboardSearch resets the search.
            if (!m_owner->m_searchText.isEmpty()) {
                m_owner->m_searchText.chop(1);
                m_owner->keyboardSearch({});
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            // Escape first ends an active search; only when no search is active does it reach
            // QTreeView.
            if (!m_owner->m_searchText.isEmpty()) {
                m_owner->resetSearch();
                event->accept();
                return;
            }
            break;
        default:
            // Non-printing keys such as arrows or Page Down end the search, so the next typed
            // character starts a new one. Printable keys go on to QTreeView, which calls
            // keyboardSearch.
            if (event->text().isEmpty() || !event->text().at(0).isPrint())
                m_owner->resetSearch(); // moving about starts a new search
            break;
        }
        QTreeView::keyPressEvent(event);
    }

private:
    TGridView *m_owner;
};

// The column header: a caption that does not fit its column ends in "…" instead of
// being cut off. The whole caption still decides the size a column asks for.
class TGridHeader : public QHeaderView {
public:
    explicit TGridHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
    }

protected:
    // The section width is kept only while one section paints, so that initStyleOptionForIndex can
    // tell painting, where it elides, from measuring for size hints, where it keeps the whole
    // caption.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        m_paintWidth = rect.width();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        m_paintWidth = -1;
    }
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (m_paintWidth < 0)
            return; // measuring
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
        // Room for text is the width minus a margin on each side, minus the sort mark and the icon
        // with their margins. For example, 100 px with margin 4 and a 12 px mark leaves 100 − 8 −
        // 16 = 76 px.
        int room = m_paintWidth - 2 * margin;
        if (option->sortIndicator != QStyleOptionHeader::None)
            room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, option, this) + margin;
        if (!option->icon.isNull())
            room -= style()->pixelMetric(QStyle::PM_SmallIconSize, option, this) + margin;
        // Negative room, on very narrow sections, is clamped to 0.
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(0, room));
    }

private:
    // A value of -1 means no paint is in progress. It is mutable because the overrides it serves
    // are const.
    mutable int m_paintWidth = -1;
};

// Paints the part of the focused cell that the incremental search has matched.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TGridView *owner)
        : QStyledItemDelegate(owner)
        , m_owner(owner)
    {
    }

    // Group texts run across the row, so they must not widen the column that holds them.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A zero width keeps group rows out of sizeHintForColumn, which Best Fit and narrowColumns
        // use, while the height still counts for the row.
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(TGridModel::RowKindRole).toInt() == TGridModel::GroupRow)
            return {0, size.height()};
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QString matched = m_owner->incrementalSearchText();
        // Only the cell recorded by the last match is highlighted, and only while
        // incrementalSearchText is non-empty.
        if (matched.isEmpty() || index != m_owner->m_searchIndex)
            return;
        QStyleOptionViewItem opt = option;
        // initStyleOption supplies this index's text, font and alignment, which are needed to find
        // the text rectangle as the style lays it out.
        initStyleOption(&opt, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // The highlight is inset from the text rectangle by the focus-frame margin plus one pixel.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // The highlight shows the cell's own characters over the typed length, so their case is
        // kept even though the match ignores case.
        const QString shown = opt.text.left(matched.size());
        const QFontMetrics fm(opt.font);
        QRect hit(textRect.left() + margin, textRect.top(), fm.horizontalAdvance(shown), textRect.height());
        // For right-aligned text the highlight starts where the whole text begins. With text right
        // 199, margin 4 and a 60 px wide text, it starts at 199 − 4 − 60 + 1 = 136.
        if (opt.displayAlignment & Qt::AlignRight)
            hit.moveLeft(textRect.right() - margin - fm.horizontalAdvance(opt.text) + 1);
        painter->save();
        painter->fillRect(hit, QColor(Qt::yellow));
        painter->setPen(QColor(Qt::blue));
        painter->setFont(opt.font);
        painter->drawText(hit, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter->restore();
    }

private:
    TGridView *m_owner;
};

// The strip of column sums under the tree, lined up with the header's sections.
class TGridFooter : public QWidget {
public:
    TGridFooter(TGridModel *model, QTreeView *tree, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
        , m_tree(tree)
    {
        setAccessibleName(tr("Column totals"));
        // The strip is one line of text tall plus 8 px of padding.
        setFixedHeight(fontMetrics().height() + 8);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        const QHeaderView *header = m_tree->header();
        // Section positions are relative to the tree's viewport; adding the viewport's left offset
        // in the tree lines them up with this strip, which shares the tree's left edge in the
        // zero-margin layout.
        const int offset = m_tree->viewport()->geometry().left();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical))
                continue;
            const QString text = m_model->footerText(logical);
            // Columns the model gives no total text for are left blank.
            if (text.isEmpty())
                continue;
            const QRect cell(offset + header->sectionViewportPosition(logical), 0, header->sectionSize(logical),
                             height());
            // Totals are inset 4 px on each side and aligned right, like numbers.
            p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    TGridModel *m_model;
    QTreeView *m_tree;
};

// One box per shown column, lined up with the header's sections, for filtering rows
// by the text they show. Typing is applied after a short pause, so that a long list is
// not rebuilt on every key.
class TGridFilterRow : public QWidget {
public:
    TGridFilterRow(TGridModel *model, QTreeView *tree, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
        , m_tree(tree)
    {
        setAccessibleName(tr("Column filters"));
        // The single-shot timer restarts on every edit, so the filters are applied 300 ms after
        // the last keystroke.
        m_apply.setSingleShot(true);
        m_apply.setInterval(300);
        connectGuarded(&m_apply, &QTimer::timeout, this, [this] { apply(); });
    }

    // Recreates one box per model column, hidden columns included (place hides those), each filled
    // with the model's current filter so that a rebuild keeps what is applied.
    void rebuild()
    {
        qDeleteAll(m_edits);
        m_edits.clear();
        for (int c = 0; c < m_model->columnCount(); ++c) {
            auto *edit = new QLineEdit(this);
            edit->setPlaceholderText(tr("Filter"));
            edit->setAccessibleName(m_model->gridColumn(c).caption + tr(" filter"));
            edit->setClearButtonEnabled(true);
            edit->setText(m_model->columnFilter(c));
            // textEdited fires only for user edits, so the setText above does not start the timer.
            connectGuarded(edit, &QLineEdit::textEdited, &m_apply, qOverload<>(&QTimer::start));
            m_edits.append(edit);
        }
        // With no columns the row collapses to zero height.
        setFixedHeight(m_edits.isEmpty() ? 0 : m_edits.first()->sizeHint().height());
        place();
    }

    void place()
    {
        const QHeaderView *header = m_tree->header();
        const int offset = m_tree->viewport()->geometry().left();
        for (int c = 0; c < m_edits.size(); ++c) {
            QLineEdit *edit = m_edits[c];
            // Boxes are indexed by logical column; a hidden section, or a column the header does
            // not have yet, hides its box.
            if (c >= header->count() || header->isSectionHidden(c)) {
                edit->hide();
                continue;
            }
            // Placement uses the logical section's current position, so boxes follow sections the
            // user moves.
            edit->setGeometry(offset + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
            edit->show();
        }
    }

    // Applies what the boxes hold at once (the pause is skipped).
    void apply()
    {
        // Stopping the timer keeps a pending timeout from applying the same text a second time.
        m_apply.stop();
        // Every column's box is applied, trimmed, hidden columns included.
        for (int c = 0; c < m_edits.size(); ++c)
            m_model->setColumnFilter(c, m_edits[c]->text().trimmed());
    }

protected:
    // A resize moves the boxes again so they stay lined up.
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    TGridModel *m_model;
    QTreeView *m_tree;
    QVector<QLineEdit *> m_edits;
    QTimer m_apply;
};

TGridView::TGridView(QWidget *parent)
    : QWidget(parent)
    , m_model(new TGridModel(this))
    , m_tree(new TGridTreeView(this))
    , m_groupBox(new QWidget(this))
    , m_groupLayout(new QHBoxLayout(m_groupBox))
    , m_footer(new TGridFooter(m_model, m_tree, this))
    , m_filterRow(new TGridFilterRow(m_model, m_tree, this))
{
    // Top to bottom: group band, filter row, tree (which takes all spare height), totals.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupBox);
    layout->addWidget(m_filterRow);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_footer);

    m_groupBox->setAccessibleName(tr("Grouped columns"));
    m_groupBox->setAutoFillBackground(true);
    m_groupBox->setBackgroundRole(QPalette::Dark);
    m_groupLayout->setContentsMargins(4, 4, 4, 4);
    // The band and the filter row start hidden and are shown through setGroupByBoxVisible and
    // setFilterEnabled.
    m_groupBox->hide();
    m_filterRow->hide();

    m_tree->setAccessibleName(tr("List"));
    // The custom header is installed before the model, so setModel puts the model on it.
    m_tree->setHeader(new TGridHeader(m_tree));
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new TGridDelegate(this));
    m_tree->setUniformRowHeights(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setAlternatingRowColors(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Root decoration stays off until grouping exists; rebuildGroupBox and the model-reset handler
    // switch it with the group list.
    m_tree->setRootIsDecorated(false);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setExpandsOnDoubleClick(true);
    QPalette pal = m_tree->palette();
    // Alternate rows are drawn slightly darker than the base color.
    pal.setColor(QPalette::AlternateBase, pal.color(QPalette::Base).darker(106));
    m_tree->setPalette(pal);

    QHeaderView *header = m_tree->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(true);
    // Section -1 shows no sort indicator until a sort exists.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connectGuarded(header, &QWidget::customContextMenuRequested, this, &TGridView::showHeaderMenu);
    connectGuarded(header, &QHeaderView::sectionClicked, this, &TGridView::headerClicked);
    // Resizing or moving sections shifts the columns, so the totals repaint and the filter boxes
    // are placed again.
    for (auto signal : {&QHeaderView::sectionResized, &QHeaderView::sectionMoved}) {
        connectGuarded(header, signal, m_footer, qOverload<>(&QWidget::update));
        connectGuarded(header, signal, this, [this] { m_filterRow->place(); });
    }
    // A move can change which shown column is leftmost, so the branches follow it.
    connectGuarded(header, &QHeaderView::sectionMoved, this, [this] { placeTree(); });
    // Horizontal scrolling shifts every section's viewport position, so the totals and filter
    // boxes follow it too.
    connectGuarded(m_tree->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connectGuarded(m_tree->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_filterRow->place(); });

    connectGuarded(m_tree, &QAbstractItemView::doubleClicked, this, &TGridView::activate);
    connectGuarded(m_model, &TGridModel::columnsChanged, this, &TGridView::syncColumns);
    connectGuarded(m_model, &TGridModel::footerChanged, m_footer, qOverload<>(&QWidget::update));
    connectGuarded(m_model, &TGridModel::arrangementChanged, this, &TGridView::rebuildGroupBox);
    // After a reset the rows the search matched may be gone, so the search text is dropped, and
    // root decoration follows the grouping.
    connectGuarded(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_searchText.clear();
        m_tree->setRootIsDecorated(!m_model->groupColumns().isEmpty());
    });
    connectGuarded(m_tree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this] { emit focusedRowChanged(); });
    connectGuarded(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { emit selectionChanged(); });
    // The clock runs from construction, so the first keyboardSearch has an interval to measure.
    m_searchClock.start();
}

TGridView::~TGridView() = default;

QTreeView *TGridView::treeView() const { return m_tree; }

void TGridView::setTable(std::shared_ptr<TMemTable> table)
{
    m_model->setTable(std::move(table));
}

void TGridView::setNewColumnHook(std::function<void(TGridColumn &)> hook)
{
    m_model->setNewColumnHook(std::move(hook));
}

void TGridView::syncColumns()
{
    QHeaderView *header = m_tree->header();
    // One fitted flag per model column; entries added by the resize start false.
    m_fitted.resize(m_model->columnCount(), false);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        header->setSectionHidden(c, !m_model->gridColumn(c).visible);
        // A column shown for the first time is wide enough for its caption; after that
        // its width is the user's (or a layout's), and a narrowed caption ends in "…".
        if (m_model->gridColumn(c).visible && !m_fitted[c]) {
            m_fitted[c] = true;
            // For example, a 60 px section with a 95 px caption hint becomes 95 px, while a
            // section already wider keeps its width.
            header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
        }
    }
    // Column visibility may have changed which shown column is leftmost.
    placeTree();
    rebuildGroupBox(); // captions may have changed
    m_footer->update();
    // The boxes are recreated only while the filter row is shown; setFilterEnabled rebuilds them
    // when it is shown again.
    if (m_filterShown)
        m_filterRow->rebuild();
}

// The branches of groups belong in the leftmost shown column, whichever that is.
void TGridView::placeTree()
{
    const QVector<int> shown = visibleColumnsInOrder();
    // With no column shown the branches fall back to column 0.
    m_tree->setTreePosition(shown.isEmpty() ? 0 : shown.first());
}

void TGridView::setFilterEnabled(bool enabled)
{
    // Setting the same state again does nothing, so the filters and boxes are left untouched.
    if (enabled == m_filterShown)
        return;
    m_filterShown = enabled;
    if (!enabled)
        m_model->clearFilters(); // hidden filters would hide rows for no visible reason
    m_filterRow->setVisible(enabled);
    if (enabled)
        m_filterRow->rebuild();
}

bool TGridView::isFilterEnabled() const { return m_filterShown; }

void TGridView::setColumnFilter(int column, const QString &text)
{
    // While the filter row is hidden the call is ignored, so no filter can be set that the user
    // cannot see.
    if (!m_filterShown)
        return;
    m_model->setColumnFilter(column, text);
    // Rebuilt so the box shows the new text.
    m_filterRow->rebuild();
}

void TGridView::setColumnCaption(int column, const QString &caption) { m_model->setColumnCaption(column, caption); }

void TGridView::setColumnCaption(const QString &field, const QString &caption)
{
    m_model->setColumnCaption(m_model->columnOfField(field), caption);
}

void TGridView::setColumnVisible(int column, bool visible) { m_model->setColumnVisible(column, visible); }

void TGridView::setColumnVisible(const QString &field, bool visible)
{
    m_model->setColumnVisible(m_model->columnOfField(field), visible);
}

void TGridView::showOnlyFields(const QString &names)
{
    // Names are comma-separated and compared trimmed and case-insensitive; any column not named is
    // hidden. For example, "ID, name" shows the ID and Name fields only.
    const QStringList shown = names.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString &field = m_model->gridColumn(c).field;
        const bool visible = std::any_of(shown.begin(), shown.end(), [&field](const QString &name) {
            return name.trimmed().compare(field, Qt::CaseInsensitive) == 0;
        });
        m_model->setColumnVisible(c, visible);
    }
}

void TGridView::setColumnWidth(int column, int width)
{
    // Out-of-range columns are ignored. A width set here marks the column fitted, so syncColumns
    // will not widen it to its caption later.
    if (column >= 0 && column < m_model->columnCount()) {
        m_tree->header()->resizeSection(column, width);
        if (column < m_fitted.size())
            m_fitted[column] = true;
    }
}

int TGridView::columnWidth(int column) const { return m_tree->header()->sectionSize(column); }

void TGridView::narrowColumns(int maxPx)
{
    QHeaderView *header = m_tree->header();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        // Each shown column gets the larger of its caption and content hints, capped at maxPx. For
        // example, caption 80, content 240 and a cap of 150 give 150 px.
        const int fit = std::max(header->sectionSizeHint(c), m_tree->sizeHintForColumn(c));
        header->resizeSection(c, std::min(fit, maxPx));
    }
}

QVector<int> TGridView::visibleColumnsInOrder() const
{
    const QHeaderView *header = m_tree->header();
    QVector<int> out;
    // Walks visual positions so the result is the logical indices of shown columns, left to right
    // as the user sees them.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            out.append(logical);
    }
    return out;
}

void TGridView::moveColumn(int column, int visualPosition)
{
    QHeaderView *header = m_tree->header();
    if (column < 0 || column >= header->count())
        return;
    // The target position is clamped to the header. With 5 sections, position 9 becomes 4.
    header->moveSection(header->visualIndex(column), std::clamp(visualPosition, 0, header->count() - 1));
}

void TGridView::updateSortIndicator()
{
    const QVector<TGridSortKey> &keys = m_model->sortKeys();
    QHeaderView *header = m_tree->header();
    // The header shows only the first, primary key; no keys clears the indicator.
    if (keys.isEmpty())
        header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        header->setSortIndicator(keys.first().column, keys.first().order);
}

void TGridView::setSortKeys(const QVector<TGridSortKey> &keys)
{
    m_model->setSortKeys(keys);
    updateSortIndicator();
}

void TGridView::setGroupColumns(const QVector<int> &columns)
{
    m_model->setGroupColumns(columns);
    rebuildGroupBox();
}

void TGridView::setGroupByBoxVisible(bool visible)
{
    // The flag is kept apart from the widget's own visibility, so isGroupByBoxVisible answers
    // correctly even while the view itself is not shown.
    m_groupBoxShown = visible;
    m_groupBox->setVisible(visible);
}

bool TGridView::isGroupByBoxVisible() const { return m_groupBoxShown; }

void TGridView::setFooterVisible(bool visible)
{
    m_footerShown = visible;
    m_footer->setVisible(visible);
}

bool TGridView::isFooterVisible() const { return m_footerShown; }

void TGridView::setGroupFootersVisible(bool visible)
{
    m_model->setShowGroupFooters(visible);
    // Groups are expanded so that the footer rows just switched on can be seen.
    expandAll();
}

bool TGridView::groupFootersVisible() const { return m_model->showGroupFooters(); }

void TGridView::expandAll() { m_tree->expandAll(); }

void TGridView::headerClicked(int logical)
{
    // A click sorts by the column alone (a second click reverses it); with Shift the
    // column is added to the sort or reversed there; with Ctrl it leaves the sort.
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    QVector<TGridSortKey> keys = m_model->sortKeys();
    auto it = std::find_if(keys.begin(), keys.end(), [&](const TGridSortKey &k) { return k.column == logical; });
    if (mods & Qt::ControlModifier) {
        if (it != keys.end())
            keys.erase(it);
    } else if (mods & Qt::ShiftModifier) {
        if (it != keys.end())
            it->order = it->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        else
            keys.append({logical, Qt::AscendingOrder});
    } else {
        // A plain click reverses only when this column is the sole key and ascending. [(2, Asc)]
        // becomes [(2, Desc)]; [(2, Desc)] becomes [(2, Asc)]; [(2, Asc), (3, Asc)] becomes [(2,
        // Asc)].
        const bool onlyAsc = keys.size() == 1 && it != keys.end() && it->order == Qt::AscendingOrder;
        keys = {{logical, onlyAsc ? Qt::DescendingOrder : Qt::AscendingOrder}};
    }
    setSortKeys(keys);
}

void TGridView::showHeaderMenu(const QPoint &pos)
{
    QHeaderView *header = m_tree->header();
    const int logical = header->logicalIndexAt(pos);
    // A right-click outside any section gives -1, and no menu opens.
    if (logical < 0)
        return;
    QMenu *menu = buildHeaderMenu(logical);
    // The menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(header->mapToGlobal(pos));
}

QMenu *TGridView::buildHeaderMenu(int logical)
{
    auto *menu = new QMenu(this);
    menu->setAccessibleName(tr("Column menu"));
    // The disabled first item serves as a title naming the column.
    QAction *title = menu->addAction(m_model->gridColumn(logical).caption + QStringLiteral(" Column"));
    title->setEnabled(false);
    menu->addSeparator();

    menu->addAction(tr("Sort Ascending"), this, [this, logical] { setSortKeys({{logical, Qt::AscendingOrder}}); });
    menu->addAction(tr("Sort Descending"), this, [this, logical] { setSortKeys({{logical, Qt::DescendingOrder}}); });
    QAction *clearSort = menu->addAction(tr("Clear Sorting"), this, [this] { setSortKeys({}); });
    clearSort->setEnabled(!m_model->sortKeys().isEmpty());
    menu->addSeparator();

    // This snapshot only sets what the menu offers; each action reads the groups again when it
    // fires.
    QVector<int> groups = m_model->groupColumns();
    if (groups.contains(logical)) {
        menu->addAction(tr("Ungroup This Field"), this, [this, logical] {
            QVector<int> g = m_model->groupColumns();
            g.removeAll(logical);
            setGroupColumns(g);
            expandAll();
        });
    } else {
        menu->addAction(tr("Group By This Field"), this, [this, logical] {
            QVector<int> g = m_model->groupColumns();
            g.append(logical);
            setGroupColumns(g);
            expandAll();
        });
    }
    QAction *ungroupAll = menu->addAction(tr("Clear Grouping"), this, [this] { setGroupColumns({}); });
    ungroupAll->setEnabled(!groups.isEmpty());
    menu->addSeparator();

    // Checkable actions pass their new checked state to the lambda.
    QAction *box = menu->addAction(tr("Show Group By Box"), this, [this](bool on) { setGroupByBoxVisible(on); });
    box->setCheckable(true);
    box->setChecked(isGroupByBoxVisible());
    QAction *footer = menu->addAction(tr("Show Footer"), this, [this](bool on) { setFooterVisible(on); });
    footer->setCheckable(true);
    footer->setChecked(isFooterVisible());
    QAction *groupFooters =
        menu->addAction(tr("Show Group Footers"), this, [this](bool on) { setGroupFootersVisible(on); });
    groupFooters->setCheckable(true);
    groupFooters->setChecked(groupFootersVisible());
    menu->addSeparator();

    // Best Fit for one column takes the larger of the caption and content hints, with no cap.
    menu->addAction(tr("Best Fit"), this, [this, logical] {
        QHeaderView *h = m_tree->header();
        h->resizeSection(logical, std::max(h->sectionSizeHint(logical), m_tree->sizeHintForColumn(logical)));
    });
    menu->addAction(tr("Best Fit (all columns)"), this, [this] { narrowColumns(QWIDGETSIZE_MAX); });
    return menu;
}

void TGridView::rebuildGroupBox()
{
    // A button may be the one being clicked right now: it goes once its click is done.
    while (QLayoutItem *item = m_groupLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QVector<int> groups = m_model->groupColumns();
    if (groups.isEmpty()) {
        // With no groups the band shows a hint instead of buttons.
        auto *hint = new QLabel(tr("Group by a column through the menu of its header"), m_groupBox);
        hint->setForegroundRole(QPalette::BrightText);
        m_groupLayout->addWidget(hint);
    }
    for (int column : groups) {
        auto *button = new QToolButton(m_groupBox);
        const QString caption = m_model->gridColumn(column).caption;
        button->setText(caption);
        button->setToolTip(tr("Click to ungroup"));
        button->setAccessibleName(tr("Ungroup %1").arg(caption));
        // Each button removes its own column from the grouping, reading the current groups when
        // clicked.
        connectGuarded(button, &QToolButton::clicked, this, [this, column] {
            QVector<int> g = m_model->groupColumns();
            g.removeAll(column);
            setGroupColumns(g);
            expandAll();
        });
        m_groupLayout->addWidget(button);
    }
    // The stretch keeps the buttons packed to the left.
    m_groupLayout->addStretch(1);
    m_tree->setRootIsDecorated(!groups.isEmpty());
    // The sort indicator is brought back in line with the model's first sort key.
    updateSortIndicator();
}

void TGridView::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Group and footer rows never emit; group rows are opened by double-click through
    // expandsOnDoubleClick.
    if (m_model->rowKind(index) != TGridModel::DataRow)
        return; // group rows open and close by double-click; they never open a record
    const qint64 id = m_model->idOf(index);
    // An ID of 0 is treated as no record, so nothing is emitted.
    if (id != 0)
        emit recordActivated(id);
}

// Whatever idOf gives for the current index, including when no row is focused.
qint64 TGridView::focusedID() const { return m_model->idOf(m_tree->currentIndex()); }

QVector<int> TGridView::selectedSourceRows() const
{
    // selectedRows(0) gives one index per fully selected row, group rows included; those map to
    // negative source rows and are skipped.
    const QModelIndexList rows = m_tree->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return {};
    // One byte flag per table row both drops duplicates and lets the result follow display order
    // rather than the order of selection. For example, display rows 3 and 1 that map to source
    // rows 7 and 2 come back in their on-screen order.
    QVector<char> chosen(m_model->table()->rowCount(), 0);
    int n = 0;
    for (const QModelIndex &i : rows) {
        const int r = m_model->sourceRow(i);
        if (r >= 0 && !chosen[r]) {
            chosen[r] = 1;
            ++n;
        }
    }
    QVector<int> out;
    out.reserve(n);
    for (int r : m_model->sourceRowsInDisplayOrder())
        if (chosen[r])
            out.append(r);
    return out;
}

QVector<qint64> TGridView::selectedIDs() const
{
    const std::shared_ptr<TMemTable> table = m_model->table();
    // IDs come from the table's "ID" field; without that field the result is empty, and zero IDs
    // are skipped.
    const int idCol = table->fieldIndex(QStringLiteral("ID"));
    QVector<qint64> out;
    if (idCol < 0)
        return out;
    for (int r : selectedSourceRows()) {
        const qint64 id = table->value(r, idCol).toLongLong();
        if (id != 0)
            out.append(id);
    }
    return out;
}

void TGridView::focusIndex(const QModelIndex &index)
{
    // Every ancestor group is opened so that the row can be seen before it is scrolled to.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        m_tree->expand(p);
    // The row becomes current and the whole selection is replaced by it.
    m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_tree->scrollTo(index);
}

bool TGridView::focusRow(int n)
{
    // n counts data rows in display order from 0, not counting group rows; the current column is
    // kept.
    const QVector<int> rows = m_model->sourceRowsInDisplayOrder();
    if (n < 0 || n >= rows.size())
        return false;
    focusIndex(m_model->indexOfSourceRow(rows[n], currentColumn()));
    return true;
}

bool TGridView::focusID(qint64 id)
{
    const QModelIndex index = m_model->indexOfID(id, currentColumn());
    if (!index.isValid())
        return false;
    focusIndex(index);
    return true;
}

int TGridView::currentColumn() const
{
    const int c = m_tree->currentIndex().column();
    // A hidden or missing current column falls back to the leftmost shown one, and to 0 when none
    // is shown.
    if (c >= 0 && !m_tree->header()->isSectionHidden(c))
        return c;
    const QVector<int> visible = visibleColumnsInOrder();
    return visible.isEmpty() ? 0 : visible.first();
}

// ---- incremental search -----------------------------------------------------

QString TGridView::incrementalSearchText() const { return m_searchIndex.isValid() ? m_searchText : QString(); }

void TGridView::resetSearch()
{
    // Without search text there is nothing to clear or repaint.
    if (m_searchText.isEmpty())
        return;
    m_searchText.clear();
    m_searchIndex = QPersistentModelIndex();
    // The repaint removes the delegate's highlight.
    m_tree->viewport()->update();
}

void TGridView::keyboardSearch(const QString &text)
{
    // A pause longer than the platform's keyboard interval starts a new search; an empty text,
    // sent by Backspace, never clears. Typing "a" then "b" quickly searches "ab"; a pause before
    // "c" searches "c".
    if (m_searchClock.restart() > QApplication::keyboardInputInterval() && !text.isEmpty())
        m_searchText.clear();
    const QString wanted = m_searchText + text;
    if (wanted.isEmpty()) {
        resetSearch();
        return;
    }
    const int column = currentColumn();
    const TGridColumn &col = m_model->gridColumn(column);
    const std::shared_ptr<TMemTable> table = m_model->table();
    // A column with a negative source has no table value to match, so the search does nothing.
    if (col.source < 0)
        return;
    const QVector<int> rows = m_model->sourceRowsInDisplayOrder();
    const int current = m_model->sourceRow(m_tree->currentIndex());
    // The search starts at the current row, inclusive, so lengthening the text keeps the focus
    // when that row still matches. With no current row, indexOf gives -1 and the search starts at
    // 0.
    const int start = std::max(0, int(rows.indexOf(current)));
    for (int i = 0; i < rows.size(); ++i) {
        // Wraps around: with 10 rows and start 7, rows are tried in order 7, 8, 9, 0, … 6.
        const int r = rows[(start + i) % rows.size()];
        const QVariant v = table->value(r, col.source);
        // Strings and memos are compared as stored; other kinds go through gridDisplayText so that
        // the search matches what the cell shows.
        const QString shown = col.kind == FieldKind::String || col.kind == FieldKind::Memo
                                  ? v.toString()
                                  : gridDisplayText(v, col.kind);
        if (shown.startsWith(wanted, Qt::CaseInsensitive)) {
            m_searchText = wanted;
            const QModelIndex index = m_model->indexOfSourceRow(r, column);
            focusIndex(index);
            // The matched cell is recorded so that the delegate highlights it.
            m_searchIndex = index;
            m_tree->viewport()->update();
            return;
        }
    }
    // No row matches the longer text: the search keeps what it had.
}

// ---- layouts ----------------------------------------------------------------

QByteArray TGridView::saveState() const
{
    const QHeaderView *header = m_tree->header();
    QJsonArray columns;
    // All columns, hidden ones too, are written in visual order, so a restore gets back order,
    // visibility and width.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const TGridColumn &col = m_model->gridColumn(logical);
        columns.append(QJsonObject{{QStringLiteral("field"), col.field},
                                   {QStringLiteral("visible"), col.visible},
                                   {QStringLiteral("width"), header->sectionSize(logical)}});
    }
    QJsonArray sort;
    // Sort keys and groups are stored by field name, so a layout still applies when the column set
    // changes.
    for (const TGridSortKey &k : m_model->sortKeys())
        sort.append(QJsonObject{{QStringLiteral("field"), m_model->gridColumn(k.column).field},
                                {QStringLiteral("descending"), k.order == Qt::DescendingOrder}});
    QJsonArray groups;
    for (int c : m_model->groupColumns())
        groups.append(m_model->gridColumn(c).field);
    const QJsonObject root{{QStringLiteral("format"), StateFormat},
                           {QStringLiteral("version"), StateVersion},
                           {QStringLiteral("columns"), columns},
                           {QStringLiteral("sort"), sort},
                           {QStringLiteral("groups"), groups},
                           {QStringLiteral("groupByBox"), isGroupByBoxVisible()},
                           {QStringLiteral("footer"), isFooterVisible()},
                           {QStringLiteral("groupFooters"), groupFootersVisible()}};
    // Compact JSON keeps the stored layout short.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool TGridView::restoreState(const QByteArray &state)
{
    // Everything is read and checked before anything changes, so a damaged layout
    // leaves the grid as it was.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(state, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    // A missing version reads as -1 and fails the check.
    if (root.value(QStringLiteral("format")).toString() != StateFormat ||
        root.value(QStringLiteral("version")).toInt(-1) != StateVersion)
        return false;
    const QJsonValue columnsValue = root.value(QStringLiteral("columns"));
    const QJsonValue sortValue = root.value(QStringLiteral("sort"));
    const QJsonValue groupsValue = root.value(QStringLiteral("groups"));
    if (!columnsValue.isArray() || !sortValue.isArray() || !groupsValue.isArray())
        return false;
    // All three display flags must be present as booleans.
    for (const char *flag : {"groupByBox", "footer", "groupFooters"})
        if (!root.value(QLatin1String(flag)).isBool())
            return false;

    struct ColumnState {
        int column;
        bool visible;
        int width;
    };
    QVector<ColumnState> columns;
    for (const QJsonValue &v : columnsValue.toArray()) {
        const QJsonObject o = v.toObject();
        // toObject gives an empty object for a non-object, so isObject is checked as well.
        if (!v.isObject() || !o.value(QStringLiteral("field")).isString() ||
            !o.value(QStringLiteral("visible")).isBool() || !o.value(QStringLiteral("width")).isDouble())
            return false;
        const int width = o.value(QStringLiteral("width")).toInt(-1);
        // Widths must lie between 0 and 100000.
        if (width < 0 || width > 100000)
            return false;
        // Fields the current result lacks are skipped: a layout outlives column choices.
        const int c = m_model->columnOfField(o.value(QStringLiteral("field")).toString());
        if (c >= 0)
            columns.append({c, o.value(QStringLiteral("visible")).toBool(), width});
    }
    QVector<TGridSortKey> sort;
    for (const QJsonValue &v : sortValue.toArray()) {
        const QJsonObject o = v.toObject();
        if (!v.isObject() || !o.value(QStringLiteral("field")).isString() ||
            !o.value(QStringLiteral("descending")).isBool())
            return false;
        const int c = m_model->columnOfField(o.value(QStringLiteral("field")).toString());
        if (c >= 0)
            sort.append({c, o.value(QStringLiteral("descending")).toBool() ? Qt::DescendingOrder
                                                                             : Qt::AscendingOrder});
    }
    QVector<int> groups;
    for (const QJsonValue &v : groupsValue.toArray()) {
        if (!v.isString())
            return false;
        const int c = m_model->columnOfField(v.toString());
        if (c >= 0)
            groups.append(c);
    }

    // Each known column moves to the next position in layout order; unknown fields were dropped,
    // so positions pack. Saved [A, X, B] with X unknown puts A at 0 and B at 1, and columns the
    // layout does not name end up after them.
    QHeaderView *header = m_tree->header();
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnState &s = columns[i];
        header->moveSection(header->visualIndex(s.column), i);
        m_model->setColumnVisible(s.column, s.visible);
        // A width of 0 leaves the current width and the fitted flag as they are.
        if (s.width > 0) {
            header->resizeSection(s.column, s.width);
            if (s.column < m_fitted.size())
                m_fitted[s.column] = true;
        }
    }
    setGroupByBoxVisible(root.value(QStringLiteral("groupByBox")).toBool());
    setFooterVisible(root.value(QStringLiteral("footer")).toBool());
    // Set on the model directly; the expandAll at the end shows any group footers.
    m_model->setShowGroupFooters(root.value(QStringLiteral("groupFooters")).toBool());
    // Grouping goes first: setGroupColumns refreshes the indicator from the old keys, and
    // setSortKeys then sets it from the restored ones.
    setGroupColumns(groups);
    setSortKeys(sort);
    expandAll();
    return true;
}
