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
    // Rows in fixed-size chunks: a growing table never copies what it holds, and the
    // chunks are small enough for the allocator to reuse when tables come and go.
    template <typename T> struct Chunks {
        static constexpr int kShift = 12;
        static constexpr size_t kSize = size_t(1) << kShift;
        std::vector<std::vector<T>> parts;

        T &operator[](size_t i) { return parts[i >> kShift][i & (kSize - 1)]; }
        const T &operator[](size_t i) const { return parts[i >> kShift][i & (kSize - 1)]; }
        void addChunk(const T &blank) { parts.emplace_back(kSize, blank); }
        // Moves rows r+1 .. end-1 up by one; the row at end-1 becomes blank.
        void removeAt(size_t r, size_t end, const T &blank)
        {
            for (size_t i = r; i + 1 < end; ++i)
                (*this)[i] = std::move((*this)[i + 1]);
            (*this)[end - 1] = blank;
        }
    };

    enum class Store : quint8 { Whole, Real, Text, Any };
    struct TextRef {
        quint32 pos = 0;    // block << 16 | offset
        qint32 length = -1; // -1: a null QString
    };
    struct Column {
        Store store = Store::Any;
        int type = 0;           // meta type id of the values a Whole column holds
        Chunks<quint8> null;    // Whole, Real and Text
        Chunks<qint64> whole;   // Whole
        Chunks<double> real;    // Real
        Chunks<TextRef> text;   // Text
        Chunks<QVariant> any;   // Any
        // Text: the UTF-8 of every value in blocks of 64 KB; a longer text has a block of
        // its own and leaves the block numbers it would have covered empty.
        std::vector<std::vector<char>> bytes;
    };
    static constexpr int kBlockShift = 16;
    static constexpr qsizetype kBlockSize = qsizetype(1) << kBlockShift;

    void makeColumn(Column &col, FieldKind kind);
    void toAny(Column &col);
    QVariant cell(const Column &col, int r) const;
    void putWhole(int r, int c, int type, qint64 v);
    void addChunk();
    static const char *textAt(const Column &col, TextRef t)
    {
        return col.bytes[t.pos >> kBlockShift].data() + (t.pos & (kBlockSize - 1));
    }

    QVector<FieldDef> m_fields;
    QHash<QString, int> m_index; // lower-case name -> column
    std::vector<Column> m_cols;
    int m_rows = 0;
    int m_alloc = 0; // rows every column holds; the ones from m_rows on are blank
};
