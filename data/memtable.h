#pragma once
#include "data/dbengine.h"

#include <QHash>
#include <QVariant>
#include <QVector>

// A typed result set held in memory: columns with kinds, rows of values,
// field names compared without regard to case.
class TMemTable {
public:
    using Row = QVector<QVariant>;

    TMemTable() = default;

    void setColumns(const QVector<FieldDef> &columns);
    const QVector<FieldDef> &columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    // Index of a field name, -1 when there is none.
    int fieldIndex(const QString &name) const;
    // Like fieldIndex, but raises "TMemTable.FieldByName failed : unknown field : " + name.
    int fieldByName(const QString &name) const;

    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const Row &row(int r) const { return m_rows.at(r); }
    QVariant value(int r, int c) const { return m_rows.at(r).at(c); }
    QVariant value(int r, const QString &field) const { return m_rows.at(r).at(fieldByName(field)); }
    void setValue(int r, int c, const QVariant &v) { m_rows[r][c] = v; }

    void appendRow(Row row);
    void removeRow(int r) { m_rows.removeAt(r); }
    void clearRows() { m_rows.clear(); }
    void clear();
    void reserve(int rows) { m_rows.reserve(rows); }

    // First row whose field equals the value (texts compared without regard to case), or -1.
    int locate(const QString &field, const QVariant &value) const;

private:
    QVector<FieldDef> m_columns;
    QHash<QString, int> m_index; // lower-case name -> column
    QVector<Row> m_rows;
};
