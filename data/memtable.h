#pragma once
#include "data/dbengine.h"

#include <QHash>
#include <QVariant>
#include <QVector>

#include <QDate>
#include <QTime>

#include <vector>

class Currency;

// A text cell as an engine hands it over: UTF-8 bytes that live only until the next row.
struct Utf8Cell {
    const char *data;
    qsizetype size;
};

// A typed result set held in memory: columns with kinds, rows of values,
// field names compared without regard to case.
//
// Values are kept column by column in the column's own kind: whole numbers, money,
// yes/no, dates and times as 64-bit numbers, floats as doubles, texts as UTF-8 in one
// buffer per column. A list of 100,000 patients is then a few dozen vectors rather
// than millions of separately allocated cells, which is what made reading long lists
// slow. A value comes back exactly as it went in: a cell whose value does not fit its
// column's kind (a text in a number column, say) turns that column into one of plain
// QVariants, so nothing is ever converted behind the caller's back.
class TMemTable {
public:
    using Row = QVector<QVariant>;

    TMemTable() = default;

    // Sets the columns and drops every row.
    void setColumns(const QVector<FieldDef> &columns);
    const QVector<FieldDef> &columns() const { return m_fields; }
    int columnCount() const { return int(m_fields.size()); }
    // Index of a field name, -1 when there is none.
    int fieldIndex(const QString &name) const;
    // Like fieldIndex, but raises "TMemTable.FieldByName failed : unknown field : " + name.
    int fieldByName(const QString &name) const;

    int rowCount() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    // A copy of one row's values.
    Row row(int r) const;
    QVariant value(int r, int c) const;
    QVariant value(int r, const QString &field) const { return value(r, fieldByName(field)); }
    bool isNull(int r, int c) const;
    void setValue(int r, int c, const QVariant &v);

    // Appends a row; missing values are NULL, extra ones are dropped.
    void appendRow(const Row &row);
    // Appends a row of NULLs and returns its index; fill it with setValue or the put calls.
    int appendNullRow();
    // Appends row r of source, whose columns must be this table's.
    void appendRowOf(const TMemTable &source, int r);
    void removeRow(int r);
    void clearRows();
    void clear();
    void reserve(int rows);

    // Filling a fresh row quickly (engines reading results). Each stores the value in
    // the column's own kind when it fits and falls back to setValue when it does not.
    void putInt(int r, int c, qint64 v);
    void putBool(int r, int c, bool v);
    void putDouble(int r, int c, double v);
    void putMoneyRaw(int r, int c, qint64 raw);
    void putDate(int r, int c, QDate v);
    void putTime(int r, int c, QTime v);
    void putUtf8(int r, int c, const char *text, qsizetype length);
    // The same, chosen by the value's type; other types go through setValue.
    void put(int r, int c, qint64 v) { putInt(r, c, v); }
    void put(int r, int c, bool v) { putBool(r, c, v); }
    void put(int r, int c, double v) { putDouble(r, c, v); }
    void put(int r, int c, QDate v) { putDate(r, c, v); }
    void put(int r, int c, QTime v) { putTime(r, c, v); }
    void put(int r, int c, Utf8Cell v) { putUtf8(r, c, v.data, v.size); }
    void put(int r, int c, Currency v);
    template <typename T> void put(int r, int c, T &&v) { setValue(r, c, QVariant(std::forward<T>(v))); }

    // First row whose field equals the value (texts compared without regard to case), or -1.
    int locate(const QString &field, const QVariant &value) const;

private:
    enum class Store : quint8 { Whole, Real, Text, Any };
    struct TextRef {
        quint32 start = 0;
        qint32 length = -1; // -1: a null QString
    };
    struct Column {
        Store store = Store::Any;
        int type = 0;                // meta type id of the values a Whole column holds
        std::vector<quint8> null;    // Whole, Real and Text
        std::vector<qint64> whole;   // Whole
        std::vector<double> real;    // Real
        std::vector<TextRef> text;   // Text
        std::vector<char> bytes;     // Text: the UTF-8 of every value, back to back
        std::vector<QVariant> any;   // Any
    };

    void makeColumn(Column &col, FieldKind kind);
    void toAny(Column &col);
    QVariant cell(const Column &col, int r) const;
    static void putText(Column &col, int r, const char *text, qsizetype length);
    void putWhole(int r, int c, int type, qint64 v);

    QVector<FieldDef> m_fields;
    QHash<QString, int> m_index; // lower-case name -> column
    std::vector<Column> m_cols;
    int m_rows = 0;
};
