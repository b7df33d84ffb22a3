#pragma once
#include "data/memtable.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

// One column of a list grid. `source` is the memory table's column of `field`,
// -1 when the current result has no such field (the column then stays hidden and empty).
struct TGridColumn {
    QString field;
    QString caption;
    FieldKind kind = FieldKind::Unknown;
    bool visible = true;
    int source = -1;
    // Whether footers and groups total the column (floats and money only). A rate
    // such as a tax percentage is not: a sum of percentages means nothing.
    bool totalled = true;
};

struct TGridSortKey {
    int column = 0; // model column
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const TGridSortKey &) const = default;
};

// Display text of a value as the list shows it: floats and money with two decimals,
// numbers in the user's locale, dates and times in the program's formats, yes/no as
// "True"/"False".
QString gridDisplayText(const QVariant &value, FieldKind kind);
// A number written with "." and "-" ("-1234.50") as the user's locale writes it
// ("-1234,50" in German), without group separators.
QString gridLocalNumber(const QString &plain);
// Floats and money are summed in footers and shown right-aligned.
bool gridIsSummed(FieldKind kind);
// Fields whose values are percentages ("TaxPercent", "DiscPercent"): never totalled.
bool gridIsRateField(const QString &field);
bool gridIsNumeric(FieldKind kind);

// A read-only tree over a memory table: data rows, optionally under group rows
// (one level per grouped column) each closed by a group footer row of sums.
// Rows are never copied: the tree holds row numbers of the memory table, kept in
// display order (sorting and grouping move numbers, not values).
//
// The model edits the shared table itself on removeRowByID/updateOrAppendRow, so
// whoever else holds the table sees the same rows. Anyone else who changes the
// table's rows must call setTable again before the model is next used.
class TGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum RowKind { DataRow, GroupRow, GroupFooterRow };
    // Extra roles: RowKindRole (RowKind), IDRole (qint64; 0 for rows that are not data
    // rows), SourceRowRole (memory-table row, -1 for rows that are not data rows),
    // SumRole (group rows and group footers: the sum of the column, or invalid).
    enum Roles { RowKindRole = Qt::UserRole + 1, IDRole, SourceRowRole, SumRole };

    explicit TGridModel(QObject *parent = nullptr);
    ~TGridModel() override;

    // Replaces the rows (model reset). Columns of fields still present keep their
    // settings; a field without a column gets a new one, passed to the new-column hook
    // (caption, visibility); columns of fields no longer present are hidden.
    void setTable(std::shared_ptr<TMemTable> table);
    std::shared_ptr<TMemTable> table() const { return m_table; }
    void setNewColumnHook(std::function<void(TGridColumn &)> hook) { m_newColumnHook = std::move(hook); }

    // Columns
    const QVector<TGridColumn> &gridColumns() const { return m_columns; }
    const TGridColumn &gridColumn(int column) const { return m_columns.at(column); }
    int columnOfField(const QString &field) const; // -1 when none
    void setColumnCaption(int column, const QString &caption);
    void setColumnVisible(int column, bool visible);

    // Sorting (stable; texts without regard to case). An empty list keeps the table's order.
    void setSortKeys(const QVector<TGridSortKey> &keys);
    const QVector<TGridSortKey> &sortKeys() const { return m_sortKeys; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Filtering: only rows whose shown text of the column contains the text (without
    // regard to case) are listed, counted and summed. An empty text removes the filter.
    void setColumnFilter(int column, const QString &text);
    QString columnFilter(int column) const;
    void clearFilters();

    // Grouping, outermost first. Groups are ordered by their value (descending when the
    // column is sorted descending).
    void setGroupColumns(const QVector<int> &columns);
    const QVector<int> &groupColumns() const { return m_groupColumns; }
    void setShowGroupFooters(bool show);
    bool showGroupFooters() const { return m_showGroupFooters; }

    // Footer: the sums of float and money columns over all rows (invalid for other
    // columns), computed once whenever rows change.
    QVariant footerValue(int column) const;
    QString footerText(int column) const;

    // Rows
    int dataRowCount() const;
    RowKind rowKind(const QModelIndex &index) const;
    qint64 idOf(const QModelIndex &index) const; // 0 for anything but a data row
    int sourceRow(const QModelIndex &index) const; // -1 for anything but a data row
    int rowOfID(qint64 id) const;                  // memory-table row, -1 when absent
    QModelIndex indexOfSourceRow(int sourceRow, int column = 0) const;
    QModelIndex indexOfID(qint64 id, int column = 0) const;
    // Memory-table rows in display order (group order, then sort order).
    QVector<int> sourceRowsInDisplayOrder() const;
    // The memory-table rows under an index (a group row: all its data rows).
    QVector<int> sourceRowsUnder(const QModelIndex &index) const;

    // For the frame's change handling: each keeps the rest of the tree, its expansion
    // and selection. Return false when there was nothing to do.
    bool removeRowByID(qint64 id);
    // Copies the matching fields of src's row into the row with the same ID, or
    // appends a new row; the row then moves to its sorted place and group (or out of
    // the list, when a filter no longer lets it through).
    void updateOrAppendRow(const TMemTable &src, int srcRow);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // Captions or visibility changed (the view follows them).
    void columnsChanged();
    // Sort keys or grouping changed.
    void arrangementChanged();
    void footerChanged();

private:
    struct Group;
    struct KeyColumn;

    void makeKeys();
    int compareCells(int column, int a, int b) const;
    int compareRows(int a, int b) const;
    int compareValues(const QVariant &a, const QVariant &b, FieldKind kind) const;
    int groupOrder(int level, int a, int b) const;
    int groupKeyOrder(int level, const QVariant &a, const QVariant &b) const;
    void rebuild();
    void buildLevel(Group *group, QVector<int> rows);
    void sumNode(Group *group);
    void computeSums(Group *group);
    QVariant sumOf(const Group *group, int column) const;
    void sortNode(Group *group);
    const Group *nodeOf(const QModelIndex &index) const;
    QModelIndex groupIndex(const Group *group, int column = 0) const;
    void forEachLeaf(const Group *group, const std::function<void(const Group *)> &fn) const;
    bool findSourceRow(int sourceRow, Group **leaf, int *pos) const;
    void insertSourceRow(int sourceRow);
    void takeSourceRow(int sourceRow);
    void refreshTotals(Group *group);
    // valueOf(c): the row's value of memory-table column c.
    bool passesFilters(const std::function<QVariant(int)> &valueOf) const;
    bool placementDiffers(const TMemTable::Row &a, const TMemTable::Row &b) const;
    // What assistive technology reads for a data cell: the text the list shows.
    QString accessibleText(int row, const TGridColumn &col) const;
    int footerRows(const Group *group) const;
    int childCount(const Group *group) const;

    std::shared_ptr<TMemTable> m_table;
    QVector<TGridColumn> m_columns;
    QVector<TGridSortKey> m_sortKeys;
    QVector<int> m_groupColumns;
    bool m_showGroupFooters = true;
    std::unique_ptr<Group> m_root;
    QHash<int, QString> m_filters; // by model column
    QHash<int, KeyColumn> m_keys; // sort keys by model column, only while sorting
    QVector<int> m_sumColumns; // model columns of the footers' sums
    int m_idColumn = -1;       // memory-table column of "ID"
    std::function<void(TGridColumn &)> m_newColumnHook;
};
