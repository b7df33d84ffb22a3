/*
 * Presents a memory table as a Qt tree model that filters, sorts, groups and totals its rows
 * without copying them. Filtering, group columns and a new table all go through rebuild inside a
 * model reset, which filters, builds per-row sort keys, sorts, splits the rows into a tree of
 * Group nodes and sums every node. Changing only the sort order reorders the existing nodes in
 * place and moves the persistent indexes instead of resetting. Single-row edits from
 * updateOrAppendRow and removeRowByID change the tree with row insert and remove signals, then
 * refreshTotals brings the sums up to the root. Each model index carries its parent Group as
 * internal pointer and its row among that parent's children.
 */
#include "lists/ui/gridmodel.h"

#include "base/dateformats.h"
#include "data/currency.h"

#include <QFont>
#include <QLocale>

#include <algorithm>

// A node of the row tree. The root stands for the whole list; below it one level of
// groups per grouped column; the deepest level (the root itself when nothing is
// grouped) holds the data rows as memory-table row numbers.
struct TGridModel::Group {
    Group *parent = nullptr;
    // Must equal this node's index in parent->groups, because groupIndex builds model indexes from
    // it; renumber restores it after any insert or erase.
    int row = 0;   // place among the parent's children
    int depth = 0; // 0 root, n: grouped by the n-th group column
    // True when depth is at least the number of group columns; then rows holds the data rows and
    // groups stays empty.
    bool leaf = true;
    // Value of the grouping column, taken from the first row of the group; the root leaves it
    // null.
    QVariant key;
    // For a leaf this equals rows.size(); for an inner node it is the sum of its children's
    // counts, as sumNode keeps it.
    int count = 0; // data rows below
    std::vector<std::unique_ptr<Group>> groups;
    QVector<int> rows;
    // Sums of the summed columns (m_sumColumns order): money exact, floats as doubles.
    QVector<qint64> money;
    QVector<double> real;

    // Only children at from and later need new numbers after an insert or erase at from; earlier
    // ones keep their place.
    void renumber(int from = 0)
    {
        for (int i = from; i < int(groups.size()); ++i)
            groups[i]->row = i;
    }
};

namespace {

// Lets moneyRaw read a variant that already holds a Currency without converting it.
const QMetaType currencyType = QMetaType::fromType<Currency>();

// Gives the raw integer of a money value: read straight from a Currency variant, 0 for null,
// otherwise converted through Currency::fromVariant.
qint64 moneyRaw(const QVariant &v)
{
    if (v.metaType() == currencyType)
        return static_cast<const Currency *>(v.constData())->raw();
    if (v.isNull())
        return 0;
    return Currency::fromVariant(v).raw();
}

// Uses only operator<, so the same helper serves qint64, double and int keys.
template <typename T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// Example: with a locale whose decimal point is "," the text "-12.50" becomes "-12,50"; with a
// zero digit other than '0', each ASCII digit is shifted by its distance from '0'.
QString gridLocalNumber(const QString &plain)
{
    // Stored values and exports keep "." and "-"; what the user reads follows the
    // user's locale: its decimal point, minus sign and digits, without grouping.
    const QLocale loc;
    const QString point = loc.decimalPoint();
    const QString minus = loc.negativeSign();
    const QString zero = loc.zeroDigit();
    // The common case of a plain locale returns the input untouched.
    if (point == QLatin1String(".") && minus == QLatin1String("-") && zero == QLatin1String("0"))
        return plain;
    // Falls back to '0' when the locale reports no zero digit.
    const char32_t zeroCode = zero.isEmpty() ? U'0' : zero.toUcs4().value(0, U'0');
    QString out;
    out.reserve(plain.size() + 2);
    for (QChar ch : plain) {
        if (ch == QLatin1Char('.'))
            out += point;
        else if (ch == QLatin1Char('-'))
            out += minus;
        else if (ch.isDigit() && zeroCode != U'0') {
            const char32_t digit[] = {char32_t(zeroCode + (ch.unicode() - u'0'))};
            out += QString::fromUcs4(digit, 1);
        } else
            out += ch;
    }
    return out;
}

// Null gives empty text for every kind. Float and Money show two decimals, e.g. 3.14159 becomes
// "3.14"; Boolean shows the words True and False; Blob shows nothing; other kinds fall through to
// toString unless the variant holds a Currency.
QString gridDisplayText(const QVariant &value, FieldKind kind)
{
    if (value.isNull())
        return {};
    switch (kind) {
    case FieldKind::Float:
        return gridLocalNumber(QString::number(value.toDouble(), 'f', 2));
    case FieldKind::Money:
        return gridLocalNumber(Currency::fromRaw(moneyRaw(value)).toString(2));
    case FieldKind::Integer:
    case FieldKind::LargeInt:
        return gridLocalNumber(QString::number(value.toLongLong()));
    case FieldKind::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Date:
        return DateFormats::formatShortDate(value.toDate());
    case FieldKind::Time:
        return DateFormats::formatLongTime(value.toTime());
    case FieldKind::DateTime:
        return DateFormats::formatDateTime(value.toDateTime());
    case FieldKind::Blob:
        return {};
    default:
        if (value.metaType() == currencyType)
            return gridLocalNumber(Currency::fromRaw(moneyRaw(value)).toString(2));
        return value.toString();
    }
}

// Only Float and Money columns get totals; rebuild also requires the column's totalled flag.
bool gridIsSummed(FieldKind kind) { return kind == FieldKind::Float || kind == FieldKind::Money; }

// Matches field names such as "DiscountPct" or "RatePercent", case-insensitively; setTable starts
// such new columns untotalled.
bool gridIsRateField(const QString &field)
{
    return field.endsWith(QLatin1String("Percent"), Qt::CaseInsensitive) ||
           field.endsWith(QLatin1String("Pct"), Qt::CaseInsensitive);
}

// Decides right alignment for cells, footers and headers.
bool gridIsNumeric(FieldKind kind)
{
    return kind == FieldKind::Float || kind == FieldKind::Money || kind == FieldKind::Integer ||
           kind == FieldKind::LargeInt;
}

// Starts with an empty table and a bare root so every accessor can dereference m_table and m_root
// before setTable is called.
TGridModel::TGridModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_table(std::make_shared<TMemTable>())
    , m_root(std::make_unique<Group>())
{
}

TGridModel::~TGridModel() = default;

// ---- columns ----------------------------------------------------------------

int TGridModel::columnOfField(const QString &field) const
{
    // Case-insensitive linear search; the first match wins, -1 when none.
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// An out-of-range column or an unchanged caption emits nothing.
void TGridModel::setColumnCaption(int column, const QString &caption)
{
    if (column < 0 || column >= m_columns.size() || m_columns[column].caption == caption)
        return;
    m_columns[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
    emit columnsChanged();
}

void TGridModel::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_columns.size())
        return;
    // A column whose field is missing from the result has nothing to show.
    visible = visible && m_columns[column].source >= 0;
    if (m_columns[column].visible == visible)
        return;
    m_columns[column].visible = visible;
    emit columnsChanged();
}

// Existing columns keep their caption, visibility and order and are bound again to the new table
// by field name; fields of the new table with no column yet are appended at the end.
void TGridModel::setTable(std::shared_ptr<TMemTable> table)
{
    beginResetModel();
    m_table = table ? std::move(table) : std::make_shared<TMemTable>();
    for (TGridColumn &col : m_columns) {
        // -1 when the new table lacks the field; such a column is hidden and cannot be shown again
        // through setColumnVisible.
        col.source = m_table->fieldIndex(col.field);
        if (col.source < 0)
            col.visible = false;
        else
            col.kind = m_table->columns().at(col.source).kind;
    }
    const QVector<FieldDef> &defs = m_table->columns();
    for (int f = 0; f < defs.size(); ++f) {
        // A field that already has a column, matched case-insensitively, gets no second one.
        if (columnOfField(defs[f].name) >= 0)
            continue;
        TGridColumn col;
        col.field = defs[f].name;
        col.caption = defs[f].name;
        col.kind = defs[f].kind;
        col.source = f;
        // New columns are totalled unless their name marks them as a rate.
        col.totalled = !gridIsRateField(col.field);
        if (m_newColumnHook)
            m_newColumnHook(col);
        col.source = f; // the hook decides looks, not where the values are
        m_columns.append(col);
    }
    // -1 when the table has no "ID" field; idOf, rowOfID and updateOrAppendRow then find no row by
    // ID.
    m_idColumn = m_table->fieldIndex(QStringLiteral("ID"));
    // Sort keys and groups of columns that have lost their field are dropped.
    auto lost = [this](int c) { return c < 0 || c >= m_columns.size() || m_columns[c].source < 0; };
    m_sortKeys.erase(std::remove_if(m_sortKeys.begin(), m_sortKeys.end(),
                                    [&](const TGridSortKey &k) { return lost(k.column); }),
                     m_sortKeys.end());
    m_groupColumns.erase(std::remove_if(m_groupColumns.begin(), m_groupColumns.end(), lost),
                         m_groupColumns.end());
    // Filters are dropped by the same test as sort keys and group columns.
    for (auto it = m_filters.begin(); it != m_filters.end();)
        it = lost(it.key()) ? m_filters.erase(it) : std::next(it);
    // Building inside the reset means views never see the tree half built.
    rebuild();
    endResetModel();
    emit columnsChanged();
    emit footerChanged();
}

// ---- ordering ---------------------------------------------------------------

namespace {

// Values are ordered through keys: texts by their case-folded form, everything else
// by one whole number (or a double for floats). Sorting precomputes the keys once per
// row; single comparisons make them on the spot, so both agree exactly.
enum class KeyClass { Text, Whole, Real, None };

// Money, dates, times and booleans compare as whole numbers, Float as double, Blob never orders
// (all equal), and every other kind as text.
KeyClass keyClass(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::Money:
    case FieldKind::Boolean:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return KeyClass::Whole;
    case FieldKind::Float:
        return KeyClass::Real;
    case FieldKind::Blob:
        return KeyClass::None;
    default:
        return KeyClass::Text;
    }
}

// Date becomes its Julian day and Time its milliseconds since midnight, so plain integer order
// matches time order.
qint64 wholeKey(const QVariant &v, FieldKind kind)
{
    switch (kind) {
    case FieldKind::Money:
        return moneyRaw(v);
    case FieldKind::Boolean:
        return v.toBool() ? 1 : 0;
    case FieldKind::Date:
        return v.toDate().toJulianDay();
    case FieldKind::Time:
        return v.toTime().msecsSinceStartOfDay();
    case FieldKind::DateTime: {
        // Wall-clock order, without any time-zone arithmetic.
        const QDateTime dt = v.toDateTime();
        // The day count times the milliseconds in a day dominates, so any moment on an earlier day
        // sorts before every moment on a later one.
        return dt.date().toJulianDay() * 86400000LL + dt.time().msecsSinceStartOfDay();
    }
    default:
        return v.toLongLong();
    }
}

// Case folding makes "abc" and "ABC" the same key; folded keys are then compared by code units,
// not by locale collation.
QString textKey(const QVariant &v) { return v.toString().toCaseFolded(); }

// Normalises QString::compare to -1, 0 or 1.
int textOrder(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// The keys of one column for every table row, made for one sort and then dropped.
struct TGridModel::KeyColumn {
    KeyClass cls = KeyClass::None;
    QVector<char> null;
    QVector<QString> text;
    QVector<qint64> whole;
    QVector<double> real;
};

// Null sorts before any non-null value and two nulls are equal; the same rule as compareCells, so
// on-the-spot and precomputed comparisons agree.
int TGridModel::compareValues(const QVariant &a, const QVariant &b, FieldKind kind) const
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (keyClass(kind)) {
    case KeyClass::Whole:
        return threeWay(wholeKey(a, kind), wholeKey(b, kind));
    case KeyClass::Real:
        return threeWay(a.toDouble(), b.toDouble());
    case KeyClass::None:
        return 0;
    case KeyClass::Text:
        break;
    }
    return textOrder(textKey(a), textKey(b));
}

// Builds keys for every group column and sort column once, duplicates skipped, over all table rows
// because compareCells indexes by table row. Callers clear m_keys right after sorting; keys kept
// across a table change would be sized for an old row count.
void TGridModel::makeKeys()
{
    m_keys.clear();
    QVector<int> needed = m_groupColumns;
    for (const TGridSortKey &k : m_sortKeys)
        needed.append(k.column);
    const int rows = m_table->rowCount();
    for (int column : needed) {
        if (m_keys.contains(column))
            continue;
        const TGridColumn &col = m_columns[column];
        KeyColumn &keys = m_keys[column];
        keys.cls = keyClass(col.kind);
        keys.null.resize(rows);
        if (keys.cls == KeyClass::Text)
            keys.text.resize(rows);
        else if (keys.cls == KeyClass::Whole)
            keys.whole.resize(rows);
        else if (keys.cls == KeyClass::Real)
            keys.real.resize(rows);
        for (int r = 0; r < rows; ++r) {
            const QVariant v = m_table->value(r, col.source);
            keys.null[r] = v.isNull();
            if (keys.null[r])
                continue;
            if (keys.cls == KeyClass::Text)
                keys.text[r] = textKey(v);
            else if (keys.cls == KeyClass::Whole)
                keys.whole[r] = wholeKey(v, col.kind);
            else if (keys.cls == KeyClass::Real)
                keys.real[r] = v.toDouble();
        }
    }
}

// a and b are memory-table rows; without precomputed keys for the column the values are compared
// directly, in the same order.
int TGridModel::compareCells(int column, int a, int b) const
{
    const auto it = m_keys.constFind(column);
    if (it == m_keys.constEnd()) {
        const TGridColumn &col = m_columns[column];
        return compareValues(m_table->value(a, col.source), m_table->value(b, col.source), col.kind);
    }
    const KeyColumn &k = *it;
    if (k.null[a] || k.null[b])
        return k.null[a] == k.null[b] ? 0 : (k.null[a] ? -1 : 1);
    switch (k.cls) {
    case KeyClass::Text:
        return textOrder(k.text[a], k.text[b]);
    case KeyClass::Whole:
        return threeWay(k.whole[a], k.whole[b]);
    case KeyClass::Real:
        return threeWay(k.real[a], k.real[b]);
    case KeyClass::None:
        break;
    }
    return 0;
}

// Sort keys apply in order and the first nonzero result decides, flipped for descending; e.g. with
// name ascending then date descending, equal names put the later date first.
int TGridModel::compareRows(int a, int b) const
{
    for (const TGridSortKey &k : m_sortKeys) {
        const int c = compareCells(k.column, a, b);
        if (c != 0)
            return k.order == Qt::AscendingOrder ? c : -c;
    }
    return threeWay(a, b); // the table's own order breaks ties, which keeps sorting stable
}

// Reversed when the same column is also a descending sort key, so groups follow the direction
// chosen for their column.
int TGridModel::groupOrder(int level, int a, int b) const
{
    const int column = m_groupColumns[level];
    const int c = compareCells(column, a, b);
    for (const TGridSortKey &k : m_sortKeys)
        if (k.column == column && k.order == Qt::DescendingOrder)
            return -c;
    return c;
}

// ---- building ---------------------------------------------------------------

void TGridModel::rebuild()
{
    // The order of m_sumColumns fixes which money and real slot each column uses in every node.
    m_sumColumns.clear();
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].source >= 0 && m_columns[c].totalled && gridIsSummed(m_columns[c].kind))
            m_sumColumns.append(c);

    QVector<int> order;
    order.reserve(m_table->rowCount());
    // With no filters set every row is kept without building display texts.
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_filters.isEmpty() || passesFilters([&](int c) { return m_table->value(r, c); }))
            order.append(r);
    const int levels = int(m_groupColumns.size());
    makeKeys();
    // Group levels compare first, then compareRows, so rows with equal group keys end up adjacent,
    // which buildLevel needs; with neither, table order stays.
    if (levels > 0 || !m_sortKeys.isEmpty())
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            for (int l = 0; l < levels; ++l)
                if (const int c = groupOrder(l, a, b))
                    return c < 0;
            return compareRows(a, b) < 0;
        });
    // The old nodes are freed, so any index holding one becomes invalid; this is why callers wrap
    // rebuild in a model reset.
    m_root = std::make_unique<Group>();
    buildLevel(m_root.get(), std::move(order));
    m_keys.clear();
    computeSums(m_root.get());
}

// rows must already be sorted by this level's group column; each run of equal keys becomes one
// child, e.g. keys A, A, B give two children holding 2 and 1 rows.
void TGridModel::buildLevel(Group *group, QVector<int> rows)
{
    group->count = int(rows.size());
    // The root is a leaf when nothing is grouped.
    group->leaf = group->depth >= m_groupColumns.size();
    if (group->leaf) {
        group->rows = std::move(rows);
        return;
    }
    const int level = group->depth;
    const TGridColumn &col = m_columns[m_groupColumns[level]];
    int start = 0;
    while (start < rows.size()) {
        int end = start + 1;
        while (end < rows.size() && groupOrder(level, rows[start], rows[end]) == 0)
            ++end;
        auto child = std::make_unique<Group>();
        child->parent = group;
        child->depth = group->depth + 1;
        child->row = int(group->groups.size());
        // The first row of the run gives the key; all rows of the run compare equal to it.
        child->key = m_table->value(rows[start], col.source);
        buildLevel(child.get(), rows.mid(start, end - start));
        group->groups.push_back(std::move(child));
        start = end;
    }
}

// Sums one node from its rows or its children; the children must be summed already.
void TGridModel::sumNode(Group *group)
{
    // Money is summed through Currency to stay exact and a null money value counts 0; Float sums
    // are doubles.
    const int n = int(m_sumColumns.size());
    group->money.fill(0, n);
    group->real.fill(0.0, n);
    if (group->leaf) {
        group->count = int(group->rows.size());
        for (int i = 0; i < n; ++i) {
            const TGridColumn &col = m_columns[m_sumColumns[i]];
            if (col.kind == FieldKind::Money) {
                Currency total;
                for (int r : std::as_const(group->rows))
                    total += Currency::fromRaw(moneyRaw(m_table->value(r, col.source)));
                group->money[i] = total.raw();
            } else {
                double total = 0;
                for (int r : std::as_const(group->rows))
                    total += m_table->value(r, col.source).toDouble();
                group->real[i] = total;
            }
        }
        return;
    }
    // An inner node adds its children's counts and sums rather than rereading rows.
    group->count = 0;
    for (const auto &child : group->groups) {
        group->count += child->count;
        for (int i = 0; i < n; ++i) {
            group->money[i] = (Currency::fromRaw(group->money[i]) + Currency::fromRaw(child->money[i])).raw();
            group->real[i] += child->real[i];
        }
    }
}

// Post-order, so each child is summed before its parent, as sumNode needs.
void TGridModel::computeSums(Group *group)
{
    for (const auto &child : group->groups)
        computeSums(child.get());
    sumNode(group);
}

// Invalid when the column is not summed or the node has no sum slots; Money comes back as a
// Currency variant, Float as a double.
QVariant TGridModel::sumOf(const Group *group, int column) const
{
    const int i = int(m_sumColumns.indexOf(column));
    if (i < 0 || i >= group->money.size())
        return {};
    if (m_columns[column].kind == FieldKind::Money)
        return Currency::fromRaw(group->money[i]).toVariant();
    return group->real[i];
}

QVariant TGridModel::footerValue(int column) const { return sumOf(m_root.get(), column); }

// Empty text for columns without a total.
QString TGridModel::footerText(int column) const
{
    const QVariant v = footerValue(column);
    return v.isValid() ? gridDisplayText(v, m_columns[column].kind) : QString();
}

// ---- sorting and grouping ---------------------------------------------------

void TGridModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size())
        setSortKeys({});
    else
        setSortKeys({{column, order}});
}

// Leaves sort their rows and inner nodes reorder their children, then recurse; no node is created
// or freed, so Group pointers held by persistent indexes stay valid.
void TGridModel::sortNode(Group *group)
{
    if (group->leaf) {
        std::sort(group->rows.begin(), group->rows.end(),
                  [this](int a, int b) { return compareRows(a, b) < 0; });
        return;
    }
    const int level = group->depth;
    std::stable_sort(group->groups.begin(), group->groups.end(),
                     [&](const std::unique_ptr<Group> &a, const std::unique_ptr<Group> &b) {
                         return groupKeyOrder(level, a->key, b->key) < 0;
                     });
    group->renumber();
    for (const auto &child : group->groups)
        sortNode(child.get());
}

// Like groupOrder but on stored group keys, for places with no pair of rows to compare, such as
// sortNode and insertSourceRow.
int TGridModel::groupKeyOrder(int level, const QVariant &a, const QVariant &b) const
{
    const int column = m_groupColumns[level];
    const int c = compareValues(a, b, m_columns[column].kind);
    for (const TGridSortKey &k : m_sortKeys)
        if (k.column == column && k.order == Qt::DescendingOrder)
            return -c;
    return c;
}

// Keeps only columns in range that have a field, and only the first key for each column; an
// unchanged list emits nothing.
void TGridModel::setSortKeys(const QVector<TGridSortKey> &keys)
{
    QVector<TGridSortKey> valid;
    for (const TGridSortKey &k : keys)
        if (k.column >= 0 && k.column < m_columns.size() && m_columns[k.column].source >= 0 &&
            std::none_of(valid.begin(), valid.end(), [&](const TGridSortKey &v) { return v.column == k.column; }))
            valid.append(k);
    if (valid == m_sortKeys)
        return;

    // Sorting moves rows within their groups and groups within theirs, so the nodes
    // stay and only the persistent indexes (selection, focus, expansion) need moving.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is recorded by its parent node and, for a group row, the child node
    // or, for a data row, the table row, since these survive the sort while row numbers do not.
    const QModelIndexList before = persistentIndexList();
    struct Was {
        RowKind kind;
        const Group *parent;
        const Group *group; // group rows
        int source;         // data rows
        int column;
    };
    QVector<Was> was;
    was.reserve(before.size());
    for (const QModelIndex &p : before) {
        const Group *parent = static_cast<const Group *>(p.internalPointer());
        const RowKind kind = rowKind(p);
        was.append({kind, parent, kind == GroupRow ? parent->groups[p.row()].get() : nullptr,
                    kind == DataRow ? parent->rows[p.row()] : -1, p.column()});
    }
    m_sortKeys = valid;
    makeKeys();
    sortNode(m_root.get());
    m_keys.clear();

    // Table row to its new position within its leaf; -1 for rows not shown. Filled only when there
    // are persistent indexes to move.
    QVector<int> place(m_table->rowCount(), -1);
    if (!was.isEmpty())
        forEachLeaf(m_root.get(), [&](const Group *leaf) {
            for (int i = 0; i < leaf->rows.size(); ++i)
                place[leaf->rows[i]] = i;
        });
    QModelIndexList after;
    after.reserve(before.size());
    for (const Was &w : was) {
        Group *parent = const_cast<Group *>(w.parent);
        // Footer rows record neither node nor table row; the footer is always the last child.
        int row = childCount(parent) - 1; // footers stay last
        if (w.kind == GroupRow)
            row = w.group->row;
        else if (w.kind == DataRow)
            row = place[w.source];
        // The parent pointer stays valid because sorting kept every node.
        after.append(createIndex(row, w.column, parent));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit arrangementChanged();
}

// Checked like sort keys; the first column is the outermost level. Grouping needs new nodes, hence
// a full reset and rebuild.
void TGridModel::setGroupColumns(const QVector<int> &columns)
{
    QVector<int> valid;
    for (int c : columns)
        if (c >= 0 && c < m_columns.size() && m_columns[c].source >= 0 && !valid.contains(c))
            valid.append(c);
    if (valid == m_groupColumns)
        return;
    beginResetModel();
    m_groupColumns = valid;
    rebuild();
    endResetModel();
    emit arrangementChanged();
}

// Only footerRows changes its answer, but every group's row count changes with it, so views are
// reset.
void TGridModel::setShowGroupFooters(bool show)
{
    if (show == m_showGroupFooters)
        return;
    beginResetModel();
    m_showGroupFooters = show;
    endResetModel();
    emit arrangementChanged();
}

// ---- tree access ------------------------------------------------------------

int TGridModel::footerRows(const Group *group) const
{
    // The root never gets a footer row; its totals go out through footerValue.
    return m_showGroupFooters && group->depth > 0 ? 1 : 0;
}

// Data rows for a leaf or child groups otherwise, plus the footer as the last row.
int TGridModel::childCount(const Group *group) const
{
    return int(group->leaf ? group->rows.size() : group->groups.size()) + footerRows(group);
}

// An invalid index stands for the root, which counts as a group; a row past the children is the
// footer.
TGridModel::RowKind TGridModel::rowKind(const QModelIndex &index) const
{
    if (!index.isValid())
        return GroupRow;
    const Group *parent = static_cast<const Group *>(index.internalPointer());
    if (parent->leaf)
        return index.row() < parent->rows.size() ? DataRow : GroupFooterRow;
    return index.row() < int(parent->groups.size()) ? GroupRow : GroupFooterRow;
}

// The node whose children an index has: the root for an invalid index, null for data and footer
// rows.
const TGridModel::Group *TGridModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return m_root.get();
    const Group *parent = static_cast<const Group *>(index.internalPointer());
    if (rowKind(index) != GroupRow)
        return nullptr;
    return parent->groups[index.row()].get();
}

// The root has no row of its own, so it maps to the invalid index.
QModelIndex TGridModel::groupIndex(const Group *group, int column) const
{
    if (!group || group == m_root.get())
        return {};
    return createIndex(group->row, column, group->parent);
}

// 0 for anything but a data row, or when the table has no ID field.
qint64 TGridModel::idOf(const QModelIndex &index) const
{
    const int r = sourceRow(index);
    if (r < 0 || m_idColumn < 0)
        return 0;
    return m_table->value(r, m_idColumn).toLongLong();
}

// Indexes of other models are rejected rather than read as this model's nodes.
int TGridModel::sourceRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || rowKind(index) != DataRow)
        return -1;
    return static_cast<const Group *>(index.internalPointer())->rows[index.row()];
}

// Linear scan over the whole table, shown or not; the first row with a non-null matching ID wins,
// -1 when none.
int TGridModel::rowOfID(qint64 id) const
{
    if (m_idColumn < 0)
        return -1;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QVariant v = m_table->value(r, m_idColumn);
        if (!v.isNull() && v.toLongLong() == id)
            return r;
    }
    return -1;
}

void TGridModel::forEachLeaf(const Group *group, const std::function<void(const Group *)> &fn) const
{
    if (group->leaf) {
        fn(group);
        return;
    }
    for (const auto &child : group->groups)
        forEachLeaf(child.get(), fn);
}

// Linear search through every leaf; after a hit the remaining leaves are still visited but not
// searched.
bool TGridModel::findSourceRow(int sourceRow, Group **leaf, int *pos) const
{
    bool found = false;
    forEachLeaf(m_root.get(), [&](const Group *g) {
        if (found)
            return;
        const int i = int(g->rows.indexOf(sourceRow));
        if (i >= 0) {
            *leaf = const_cast<Group *>(g);
            *pos = i;
            found = true;
        }
    });
    return found;
}

QModelIndex TGridModel::indexOfSourceRow(int sourceRow, int column) const
{
    Group *leaf = nullptr;
    int pos = -1;
    if (sourceRow < 0 || !findSourceRow(sourceRow, &leaf, &pos))
        return {};
    return createIndex(pos, column, leaf);
}

QModelIndex TGridModel::indexOfID(qint64 id, int column) const
{
    return indexOfSourceRow(rowOfID(id), column);
}

int TGridModel::dataRowCount() const { return m_root->count; }

QVector<int> TGridModel::sourceRowsInDisplayOrder() const { return sourceRowsUnder({}); }

// A data row gives itself, a group every row beneath it in display order, a footer nothing, since
// nodeOf returns null for it.
QVector<int> TGridModel::sourceRowsUnder(const QModelIndex &index) const
{
    QVector<int> out;
    if (index.isValid() && rowKind(index) == DataRow) {
        out.append(sourceRow(index));
        return out;
    }
    const Group *node = nodeOf(index);
    if (!node)
        return out;
    out.reserve(node->count);
    forEachLeaf(node, [&](const Group *g) { out += g->rows; });
    return out;
}

// ---- changes ----------------------------------------------------------------

// Takes a data row out of the tree (the memory table keeps it), dropping groups
// that become empty; sums along the way are brought up to date.
void TGridModel::takeSourceRow(int sourceRow)
{
    Group *leaf = nullptr;
    int pos = -1;
    if (!findSourceRow(sourceRow, &leaf, &pos))
        return;
    beginRemoveRows(groupIndex(leaf), pos, pos);
    leaf->rows.removeAt(pos);
    endRemoveRows();
    Group *g = leaf;
    // Walks up while the node is empty, never removing the root even when the list becomes empty.
    while (g != m_root.get() && (g->leaf ? g->rows.isEmpty() : g->groups.empty())) {
        Group *parent = g->parent;
        const int row = g->row;
        beginRemoveRows(groupIndex(parent), row, row);
        parent->groups.erase(parent->groups.begin() + row);
        // Children after the erased one move up one place and need their row numbers fixed.
        parent->renumber(row);
        endRemoveRows();
        g = parent;
    }
    refreshTotals(g);
}

// Puts a memory-table row into its group (made when missing) at its sorted place.
void TGridModel::insertSourceRow(int sourceRow)
{
    Group *g = m_root.get();
    while (!g->leaf) {
        const int level = g->depth;
        const TGridColumn &col = m_columns[m_groupColumns[level]];
        const QVariant key = m_table->value(sourceRow, col.source);
        auto it = std::lower_bound(g->groups.begin(), g->groups.end(), key,
                                   [&](const std::unique_ptr<Group> &child, const QVariant &k) {
                                       return groupKeyOrder(level, child->key, k) < 0;
                                   });
        // No child with an equal key exists, so a new group is made at the place that keeps the
        // children sorted.
        if (it == g->groups.end() || groupKeyOrder(level, (*it)->key, key) != 0) {
            const int row = int(it - g->groups.begin());
            auto child = std::make_unique<Group>();
            child->parent = g;
            child->depth = g->depth + 1;
            child->leaf = child->depth >= m_groupColumns.size();
            child->key = key;
            // Sum slots are sized at once so sumOf can answer for the new group before
            // refreshTotals fills them.
            child->money.fill(0, m_sumColumns.size());
            child->real.fill(0.0, m_sumColumns.size());
            beginInsertRows(groupIndex(g), row, row);
            g->groups.insert(g->groups.begin() + row, std::move(child));
            g->renumber(row);
            endInsertRows();
            it = g->groups.begin() + row;
        }
        g = it->get();
    }
    // Since compareRows breaks ties by table row, the place is unique and matches where a full
    // sort would put the row.
    const auto at = std::upper_bound(g->rows.begin(), g->rows.end(), sourceRow,
                                     [this](int a, int b) { return compareRows(a, b) < 0; });
    const int pos = int(at - g->rows.begin());
    beginInsertRows(groupIndex(g), pos, pos);
    g->rows.insert(pos, sourceRow);
    endInsertRows();
    refreshTotals(g);
}

// Recomputes counts and sums from a node up to the root and tells the views.
void TGridModel::refreshTotals(Group *group)
{
    for (Group *g = group; g; g = g->parent) {
        sumNode(g);
        if (g == m_root.get())
            break;
        const QModelIndex gi = groupIndex(g);
        emit dataChanged(gi, groupIndex(g, columnCount() - 1));
        if (footerRows(g)) {
            const int f = childCount(g) - 1;
            emit dataChanged(createIndex(f, 0, g), createIndex(f, columnCount() - 1, g));
        }
    }
    emit footerChanged();
}

// The row leaves the tree while its number still matches the table, then the table drops it and
// every higher row number shifts down, e.g. removing row 3 turns rows 4 and 7 into 3 and 6.
bool TGridModel::removeRowByID(qint64 id)
{
    const int r = rowOfID(id);
    if (r < 0)
        return false;
    takeSourceRow(r);
    m_table->removeRow(r);
    // Later rows moved up one place in the table; the tree follows without any change
    // the views could see.
    std::function<void(Group *)> shift = [&](Group *g) {
        for (int &x : g->rows)
            if (x > r)
                --x;
        for (const auto &child : g->groups)
            shift(child.get());
    };
    shift(m_root.get());
    return true;
}

// True when a group or sort column changes value, meaning the row may need to move; other changes
// can be written in place.
bool TGridModel::placementDiffers(const TMemTable::Row &a, const TMemTable::Row &b) const
{
    auto differs = [&](int column) {
        const TGridColumn &col = m_columns[column];
        return compareValues(a.at(col.source), b.at(col.source), col.kind) != 0;
    };
    for (int c : m_groupColumns)
        if (differs(c))
            return true;
    for (const TGridSortKey &k : m_sortKeys)
        if (differs(k.column))
            return true;
    return false;
}

// Copies fields matched by name from src's row; fields src lacks keep their old value, or stay
// null in a new row. Rows are matched by ID, so without an ID field in either table the row is
// always appended.
void TGridModel::updateOrAppendRow(const TMemTable &src, int srcRow)
{
    if (srcRow < 0 || srcRow >= src.rowCount())
        return;
    const int srcId = src.fieldIndex(QStringLiteral("ID"));
    const int r = srcId >= 0 && m_idColumn >= 0 ? rowOfID(src.value(srcRow, srcId).toLongLong()) : -1;

    TMemTable::Row values = r >= 0 ? m_table->row(r) : TMemTable::Row(m_table->columnCount());
    const QVector<FieldDef> &defs = m_table->columns();
    for (int f = 0; f < defs.size(); ++f) {
        const int s = src.fieldIndex(defs[f].name);
        if (s >= 0)
            values[f] = src.value(srcRow, s);
    }

    // Whether the new values pass the current filters.
    const bool shows = passesFilters([&](int c) { return values.at(c); });
    if (r < 0) {
        m_table->appendRow(std::move(values));
        if (shows)
            insertSourceRow(m_table->rowCount() - 1);
        return;
    }
    Group *leaf = nullptr;
    int pos = -1;
    const bool shown = findSourceRow(r, &leaf, &pos);
    // A row not shown, now filtered out, or whose group or sort values changed is taken out,
    // written, and put back only if it passes; e.g. a row hidden by a filter that now matches gets
    // inserted.
    if (!shown || !shows || placementDiffers(m_table->row(r), values)) {
        if (shown)
            takeSourceRow(r);
        for (int f = 0; f < values.size(); ++f)
            m_table->setValue(r, f, values[f]);
        if (shows)
            insertSourceRow(r);
        return;
    }
    // Same place in the tree: write the values and report one row changed.
    for (int f = 0; f < values.size(); ++f)
        m_table->setValue(r, f, values[f]);
    emit dataChanged(createIndex(pos, 0, leaf), createIndex(pos, columnCount() - 1, leaf));
    refreshTotals(leaf);
}

// ---- filtering --------------------------------------------------------------

bool TGridModel::passesFilters(const std::function<QVariant(int)> &valueOf) const
{
    for (auto it = m_filters.constBegin(); it != m_filters.constEnd(); ++it) {
        const TGridColumn &col = m_columns[it.key()];
        if (col.source < 0 || !gridDisplayText(valueOf(col.source), col.kind).contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

// Empty text removes the filter; unchanged text emits nothing. Totals then cover only the rows
// that pass.
void TGridModel::setColumnFilter(int column, const QString &text)
{
    if (column < 0 || column >= m_columns.size() || m_filters.value(column) == text)
        return;
    beginResetModel();
    if (text.isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column, text);
    rebuild();
    endResetModel();
    emit footerChanged();
}

QString TGridModel::columnFilter(int column) const { return m_filters.value(column); }

void TGridModel::clearFilters()
{
    if (m_filters.isEmpty())
        return;
    beginResetModel();
    m_filters.clear();
    rebuild();
    endResetModel();
    emit footerChanged();
}

// ---- QAbstractItemModel -----------------------------------------------------

QModelIndex TGridModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (parent.isValid() && parent.column() != 0)
        return {};
    const Group *node = nodeOf(parent);
    if (!node || row >= childCount(node))
        return {};
    return createIndex(row, column, const_cast<Group *>(node));
}

QModelIndex TGridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    // The internal pointer is the parent node, so the parent index is that node's own group row,
    // or invalid for the root.
    return groupIndex(static_cast<const Group *>(child.internalPointer()));
}

int TGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Group *node = nodeOf(parent);
    return node ? childCount(node) : 0;
}

// Counts every column, hidden ones too; the visible flag is not applied here.
int TGridModel::columnCount(const QModelIndex &) const { return int(m_columns.size()); }

bool TGridModel::hasChildren(const QModelIndex &parent) const { return rowCount(parent) > 0; }

QVariant TGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    const Group *parent = static_cast<const Group *>(index.internalPointer());
    const int column = index.column();
    const TGridColumn &col = m_columns[column];
    const RowKind kind = rowKind(index);

    // These roles are answered for every row kind before the display roles.
    switch (role) {
    case RowKindRole:
        return int(kind);
    case IDRole:
        return idOf(index);
    case SourceRowRole:
        return sourceRow(index);
    default:
        break;
    }

    if (kind == DataRow) {
        if (col.source < 0)
            return {};
        const QVariant v = m_table->value(parent->rows[index.row()], col.source);
        switch (role) {
        case Qt::DisplayRole:
            // Boolean cells show only their check state, no text.
            if (col.kind == FieldKind::Boolean)
                return {};
            if (col.kind == FieldKind::String || col.kind == FieldKind::Memo)
                return v; // already text: no copy
            return gridDisplayText(v, col.kind);
        case Qt::EditRole:
            return v;
        case Qt::AccessibleTextRole:
            return accessibleText(parent->rows[index.row()], col);
        case Qt::CheckStateRole:
            if (col.kind == FieldKind::Boolean && !v.isNull())
                return v.toBool() ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            if (gridIsNumeric(col.kind))
                return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
        }
    }

    // A group row shows its own node's totals; a footer row shows those of the group it ends.
    const Group *node = kind == GroupRow ? parent->groups[index.row()].get() : parent;
    switch (role) {
    case Qt::DisplayRole:
        if (kind == GroupRow) {
            // The view paints this text across the whole row.
            if (column != 0)
                return {};
            // depth - 1 because a node at depth n is grouped by the n-th group column, counting
            // from 1; the text reads caption, key and row count.
            const TGridColumn &gc = m_columns[m_groupColumns[node->depth - 1]];
            return gc.caption + QStringLiteral(" : ") + gridDisplayText(node->key, gc.kind) +
                   QStringLiteral(" (") + gridLocalNumber(QString::number(node->count)) + QLatin1Char(')');
        } else {
            const QVariant sum = sumOf(node, column);
            return sum.isValid() ? gridDisplayText(sum, col.kind) : QVariant();
        }
    case SumRole:
        return sumOf(node, column);
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
    }
    case Qt::TextAlignmentRole:
        if (kind == GroupFooterRow && gridIsNumeric(col.kind))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

// Falls back to the cell's own display text when the field has no matching name column.
QString TGridModel::accessibleText(int row, const TGridColumn &col) const
{
    // A reference's ID stands for the name the list shows beside it (Clinic_ID for
    // _Clinic): a screen reader reads that name, as the eye does, never the number.
    if (col.field.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive)) {
        // chopped(3) drops the "_ID" suffix before the underscore is put in front.
        const int twin = m_table->fieldIndex(QLatin1Char('_') + col.field.chopped(3));
        if (twin >= 0)
            return gridDisplayText(m_table->value(row, twin), m_table->columns().at(twin).kind);
    }
    return gridDisplayText(m_table->value(row, col.source), col.kind);
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::TextAlignmentRole && gridIsNumeric(m_columns[section].kind))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// Every valid index, group and footer rows included, is enabled and selectable; none is editable.
Qt::ItemFlags TGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (rowKind(index) != GroupRow)
        f |= Qt::ItemNeverHasChildren;
    return f;
}
