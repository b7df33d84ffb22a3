#pragma once
#include "lists/ui/gridmodel.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMenu;
class QTreeView;
class TGridFilterRow;
class TGridFooter;
class TGridTreeView;

// The list grid: a read-only, multi-select tree over a TGridModel with an optional
// strip of grouped columns above it and a strip of column sums below it.
class TGridView : public QWidget {
    Q_OBJECT
public:
    explicit TGridView(QWidget *parent = nullptr);
    ~TGridView() override;

    TGridModel *model() const { return m_model; }
    QTreeView *treeView() const;

    void setTable(std::shared_ptr<TMemTable> table);
    void setNewColumnHook(std::function<void(TGridColumn &)> hook);

    // Columns are addressed by model column; the field-name overloads do nothing for
    // an unknown field.
    void setColumnCaption(int column, const QString &caption);
    void setColumnCaption(const QString &field, const QString &caption);
    void setColumnVisible(int column, bool visible);
    void setColumnVisible(const QString &field, bool visible);
    // Hides every column, then shows those named in the comma-separated list (names
    // compared without regard to case; unknown names are ignored).
    void showOnlyFields(const QString &names);
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    // Caps every column's width at maxPx, fitting narrower ones to their contents.
    void narrowColumns(int maxPx);
    // Visible model columns from left to right.
    QVector<int> visibleColumnsInOrder() const;
    void moveColumn(int column, int visualPosition);

    void setSortKeys(const QVector<TGridSortKey> &keys);
    void setGroupColumns(const QVector<int> &columns);

    void setGroupByBoxVisible(bool visible);
    bool isGroupByBoxVisible() const;
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    void setGroupFootersVisible(bool visible);
    bool groupFootersVisible() const;

    // Column filtering ("Enable grid filtering"): a row of boxes above the list; turning
    // it off removes every filter.
    void setFilterEnabled(bool enabled);
    bool isFilterEnabled() const;
    // Filters by a column's shown text (ignored while filtering is off).
    void setColumnFilter(int column, const QString &text);

    void expandAll();

    // 0 when the focused row is not a data row (a group row, a footer, none).
    qint64 focusedID() const;
    // IDs of the selected data rows in display order (rows with ID 0 left out).
    QVector<qint64> selectedIDs() const;
    // Memory-table rows of the selected data rows, in display order.
    QVector<int> selectedSourceRows() const;
    // Focuses (and selects) the n-th data row in display order; false when there is none.
    bool focusRow(int n);
    bool focusID(qint64 id);

    // Column order, visibility, widths, sorting, grouping and the three strips,
    // keyed by field name so that it survives a changed column set.
    QByteArray saveState() const;
    // False, with the view unchanged, when the data cannot be read.
    bool restoreState(const QByteArray &state);

    // The text the incremental search has matched so far (empty when none).
    QString incrementalSearchText() const;

signals:
    // Double-click or Enter on a data row with an ID other than 0.
    void recordActivated(qint64 id);
    void focusedRowChanged();
    void selectionChanged();
    // The Delete key on the list.
    void deleteRequested();

public:
    // The header's pop-up menu for a column (the caller owns it).
    QMenu *buildHeaderMenu(int column);

private:
    friend class TGridTreeView;
    friend class TGridDelegate;

    void syncColumns();
    void placeTree();
    void showHeaderMenu(const QPoint &pos);
    void headerClicked(int logical);
    void updateSortIndicator();
    void rebuildGroupBox();
    void activate(const QModelIndex &index);
    void focusIndex(const QModelIndex &index);
    int currentColumn() const;
    void keyboardSearch(const QString &text);
    void resetSearch();

    TGridModel *m_model;
    TGridTreeView *m_tree;
    QWidget *m_groupBox;
    QHBoxLayout *m_groupLayout;
    TGridFooter *m_footer;
    TGridFilterRow *m_filterRow;
    bool m_filterShown = false;
    bool m_groupBoxShown = false;
    bool m_footerShown = true;
    QVector<bool> m_fitted; // by model column: given its first width
    QString m_searchText;
    QPersistentModelIndex m_searchIndex;
    QElapsedTimer m_searchClock;
};
