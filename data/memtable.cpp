/*
 * Keeps a result set column by column: each Column holds its values in one Store picked from the
 * field kind, with a per-row null flag, in chunks of 4096 rows. cell rebuilds a QVariant from the
 * stored form. setValue and the put calls write in place only when the value's type is exactly the
 * column's; otherwise toAny turns the whole column into QVariants first. Texts are UTF-8 appended
 * to 64 KB blocks and found through a TextRef.
 */
#include "data/memtable.h"

#include "data/currency.h"

#include <QAnyStringView>

#include <cstring>

void TMemTable::setColumns(const QVector<FieldDef> &columns)
{
    m_fields = columns;
    m_index.clear();
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString key = m_fields[i].name.toLower();
        // Names equal without regard to case map to the first: columns ID and id both find 0.
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
    // Resetting the counts and rebuilding every column drops all rows and text bytes.
    m_rows = 0;
    m_alloc = 0;
    m_cols.assign(size_t(m_fields.size()), Column{});
    for (int i = 0; i < m_fields.size(); ++i)
        makeColumn(m_cols[size_t(i)], m_fields[i].kind);
}

void TMemTable::makeColumn(Column &col, FieldKind kind)
{
    // Integers, yes/no, money, dates and times share the Whole store, told apart by type; Integer
    // and LargeInt both expect qint64. DateTime, Blob and Unknown start as QVariants.
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::LargeInt: col.store = Store::Whole; col.type = QMetaType::LongLong; break;
    case FieldKind::Boolean: col.store = Store::Whole; col.type = QMetaType::Bool; break;
    case FieldKind::Money: col.store = Store::Whole; col.type = qMetaTypeId<Currency>(); break;
    case FieldKind::Date: col.store = Store::Whole; col.type = QMetaType::QDate; break;
    case FieldKind::Time: col.store = Store::Whole; col.type = QMetaType::QTime; break;
    case FieldKind::Float: col.store = Store::Real; break;
    case FieldKind::String:
    case FieldKind::Memo: col.store = Store::Text; break;
    case FieldKind::DateTime:
    case FieldKind::Blob:
    case FieldKind::Unknown: col.store = Store::Any; break;
    }
}

int TMemTable::fieldIndex(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

int TMemTable::fieldByName(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw EAmbrovexError(QStringLiteral("TMemTable"), QStringLiteral("FieldByName"),
                             QStringLiteral("unknown field : ") + name);
    return i;
}

QVariant TMemTable::cell(const Column &col, int r) const
{
    const size_t i = size_t(r);
    // Any columns keep NULLs as QVariants and have no flags, so they are read before the flag
    // check.
    if (col.store == Store::Any)
        return col.any[i];
    if (col.null[i])
        return {};
    switch (col.store) {
    case Store::Whole: {
        const qint64 w = col.whole[i];
        switch (col.type) {
        case QMetaType::LongLong: return QVariant(w);
        case QMetaType::Bool: return QVariant(w != 0);
        // Dates are kept as Julian days, times as milliseconds since midnight; any other Whole
        // type is Currency's raw value.
        case QMetaType::QDate: return QVariant(QDate::fromJulianDay(w));
        case QMetaType::QTime: return QVariant(QTime::fromMSecsSinceStartOfDay(int(w)));
        default: return Currency::fromRaw(w).toVariant();
        }
    }
    case Store::Real: return QVariant(col.real[i]);
    case Store::Text: {
        const TextRef t = col.text[i];
        // Length -1 marks a null QString and 0 an empty one; neither has bytes, so textAt is used
        // only for a positive length.
        if (t.length < 0)
            return QVariant(QString());
        if (t.length == 0)
            return QVariant(QString::fromUtf8("", 0));
        return QVariant(QString::fromUtf8(textAt(col, t), t.length));
    }
    case Store::Any: break;
    }
    return {};
}

QVariant TMemTable::value(int r, int c) const
{
    // Only the row is asserted, and only in debug builds.
    Q_ASSERT(r >= 0 && r < m_rows);
    return cell(m_cols[size_t(c)], r);
}

bool TMemTable::isNull(int r, int c) const
{
    const Column &col = m_cols[size_t(c)];
    // A null QString stored through setValue clears the flag and keeps length -1, so isNull is
    // false for it.
    return col.store == Store::Any ? col.any[size_t(r)].isNull() : col.null[size_t(r)] != 0;
}

TMemTable::Row TMemTable::row(int r) const
{
    Row out;
    out.reserve(columnCount());
    for (const Column &col : m_cols)
        out.append(cell(col, r));
    return out;
}

// Turns a typed column into one of QVariants, keeping every value as it reads now.
void TMemTable::toAny(Column &col)
{
    // Converting is one way: the column stays QVariants until setColumns, and clearRows keeps it
    // so.
    if (col.store == Store::Any)
        return;
    Chunks<QVariant> any;
    // As many chunks as before keeps every index below m_alloc valid; rows from m_rows on stay
    // invalid QVariants, read as NULL.
    for (int n = 0; n < m_alloc; n += int(Chunks<QVariant>::kSize))
        any.addChunk(QVariant());
    for (int r = 0; r < m_rows; ++r)
        any[size_t(r)] = cell(col, r);
    col = Column{};
    col.store = Store::Any;
    col.any = std::move(any);
}

void TMemTable::setValue(int r, int c, const QVariant &v)
{
    Column &col = m_cols[size_t(c)];
    const size_t i = size_t(r);
    if (col.store == Store::Any) {
        col.any[i] = v;
        return;
    }
    // An invalid QVariant only raises the null flag; the old stored value stays under it unread.
    if (!v.isValid()) {
        col.null[i] = 1;
        return;
    }
    const int type = v.metaType().id();
    switch (col.store) {
    case Store::Whole:
        // Types must match exactly, not merely convert: a QVariant holding an int in a LongLong
        // column breaks to toAny, as does an invalid date or time.
        if (type != col.type)
            break;
        if (type == QMetaType::QDate) {
            const QDate d = v.toDate();
            if (!d.isValid())
                break;
            col.whole[i] = d.toJulianDay();
        } else if (type == QMetaType::QTime) {
            const QTime t = v.toTime();
            if (!t.isValid())
                break;
            col.whole[i] = t.msecsSinceStartOfDay();
        } else if (type == QMetaType::LongLong) {
            col.whole[i] = v.toLongLong();
        } else if (type == QMetaType::Bool) {
            col.whole[i] = v.toBool() ? 1 : 0;
        } else {
            col.whole[i] = v.value<Currency>().raw();
        }
        col.null[i] = 0;
        return;
    case Store::Real:
        // Only Double fits, so a float or integer converts the column.
        if (type != QMetaType::Double)
            break;
        col.real[i] = v.toDouble();
        col.null[i] = 0;
        return;
    case Store::Text: {
        if (type != QMetaType::QString)
            break;
        const QString &s = *static_cast<const QString *>(v.constData());
        if (s.isNull()) {
            col.text[i] = TextRef{};
            col.null[i] = 0;
            return;
        }
        const QByteArray u = s.toUtf8();
        // putUtf8 clears the null flag; an empty text stores length 0 and no bytes.
        putUtf8(r, c, u.constData(), u.size());
        return;
    }
    case Store::Any: break;
    }
    // The whole column becomes QVariants and this value is stored exactly as given.
    toAny(col);
    col.any[i] = v;
}

void TMemTable::putWhole(int r, int c, int type, qint64 v)
{
    Column &col = m_cols[size_t(c)];
    // On a mismatch the raw number is wrapped in a QVariant of the given type, Currency by
    // default, and setValue converts the column.
    if (col.store != Store::Whole || col.type != type) {
        QVariant value;
        switch (type) {
        case QMetaType::LongLong: value = QVariant(v); break;
        case QMetaType::Bool: value = QVariant(v != 0); break;
        default: value = Currency::fromRaw(v).toVariant(); break;
        }
        setValue(r, c, value);
        return;
    }
    col.whole[size_t(r)] = v;
    col.null[size_t(r)] = 0;
}

void TMemTable::putInt(int r, int c, qint64 v) { putWhole(r, c, QMetaType::LongLong, v); }
void TMemTable::putBool(int r, int c, bool v) { putWhole(r, c, QMetaType::Bool, v ? 1 : 0); }
void TMemTable::putMoneyRaw(int r, int c, qint64 raw) { putWhole(r, c, qMetaTypeId<Currency>(), raw); }
void TMemTable::put(int r, int c, Currency v) { putMoneyRaw(r, c, v.raw()); }

void TMemTable::putDouble(int r, int c, double v)
{
    Column &col = m_cols[size_t(c)];
    if (col.store != Store::Real)
        return setValue(r, c, QVariant(v));
    col.real[size_t(r)] = v;
    col.null[size_t(r)] = 0;
}

void TMemTable::putDate(int r, int c, QDate v)
{
    Column &col = m_cols[size_t(c)];
    // An invalid date cannot be a Julian day, so setValue converts the column; putTime treats an
    // invalid time the same way.
    if (col.store != Store::Whole || col.type != QMetaType::QDate || !v.isValid())
        return setValue(r, c, QVariant(v));
    col.whole[size_t(r)] = v.toJulianDay();
    col.null[size_t(r)] = 0;
}

void TMemTable::putTime(int r, int c, QTime v)
{
    Column &col = m_cols[size_t(c)];
    if (col.store != Store::Whole || col.type != QMetaType::QTime || !v.isValid())
        return setValue(r, c, QVariant(v));
    col.whole[size_t(r)] = v.msecsSinceStartOfDay();
    col.null[size_t(r)] = 0;
}

void TMemTable::putUtf8(int r, int c, const char *text, qsizetype length)
{
    Column &col = m_cols[size_t(c)];
    if (col.store != Store::Text)
        return setValue(r, c, QVariant(QString::fromUtf8(text, length)));
    TextRef ref;
    ref.length = qint32(length);
    // Texts pack into the last block while they fit. Only a block whose capacity is exactly the
    // block size is appended to, which skips oversized blocks and empty placeholders. With 65,000
    // bytes used, 600 more would pass 65,536, so a new block opens.
    if (length > 0) {
        std::vector<std::vector<char>> &blocks = col.bytes;
        if (length <= kBlockSize && !blocks.empty() && blocks.back().capacity() == size_t(kBlockSize)
            && qsizetype(blocks.back().size()) + length <= kBlockSize) {
            std::vector<char> &b = blocks.back();
            // Block number in the top 16 bits, offset inside the block below.
            ref.pos = quint32((blocks.size() - 1) << kBlockShift) | quint32(b.size());
            b.insert(b.end(), text, text + length);
        } else {
            // A new block; a text longer than a block gets one of its own, sized to it.
            const size_t blockCount = size_t((length + kBlockSize - 1) >> kBlockShift);
            // Block numbers are 16 bits: a column past 4 GB of text keeps its values as QVariants.
            if (blocks.size() + blockCount > (size_t(1) << (32 - kBlockShift))) {
                toAny(col);
                col.any[size_t(r)] = QVariant(QString::fromUtf8(text, length));
                return;
            }
            // blockCount rounds up: a 150,000-byte text takes 3 block numbers, one block holding
            // it all and two empty ones.
            ref.pos = quint32(blocks.size() << kBlockShift);
            std::vector<char> &b = blocks.emplace_back();
            b.reserve(size_t(std::max(length, kBlockSize)));
            b.insert(b.end(), text, text + length);
            for (size_t k = 1; k < blockCount; ++k)
                blocks.emplace_back();
        }
    }
    // Overwriting a cell appends fresh bytes; the old ones stay until clearRows or setColumns.
    col.text[size_t(r)] = ref;
    col.null[size_t(r)] = 0;
}

// Every column holds m_alloc rows; those from m_rows on are blank (NULL), so a new row
// is only a count, and the columns grow a chunk at a time.
void TMemTable::addChunk()
{
    // New rows get the blank value with the null flag set; Any columns have no flags.
    for (Column &col : m_cols) {
        switch (col.store) {
        case Store::Whole: col.whole.addChunk(0); break;
        case Store::Real: col.real.addChunk(0); break;
        case Store::Text: col.text.addChunk(TextRef{}); break;
        case Store::Any: col.any.addChunk(QVariant()); continue;
        }
        col.null.addChunk(1);
    }
    m_alloc += int(Chunks<quint8>::kSize);
}

int TMemTable::appendNullRow()
{
    // Rows from m_rows to m_alloc are already blank and NULL, so storage grows only when all are
    // used.
    if (m_rows == m_alloc)
        addChunk();
    return m_rows++;
}

void TMemTable::appendRow(const Row &row)
{
    const int r = appendNullRow();
    const int n = std::min(int(row.size()), columnCount());
    // Through setValue, so a wrong type converts its column; columns past the row's end stay NULL.
    for (int c = 0; c < n; ++c)
        setValue(r, c, row[c]);
}

void TMemTable::appendRowOf(const TMemTable &source, int sr)
{
    Q_ASSERT(source.columnCount() == columnCount());
    const int r = appendNullRow();
    const size_t from = size_t(sr), to = size_t(r);
    for (int c = 0; c < columnCount(); ++c) {
        const Column &s = source.m_cols[size_t(c)];
        Column &d = m_cols[size_t(c)];
        // Stored forms are copied raw only when store and type match; Any columns and mismatches
        // go through a QVariant.
        if (s.store != d.store || s.type != d.type || d.store == Store::Any) {
            setValue(r, c, source.cell(s, sr));
            continue;
        }
        if (s.null[from])
            continue;
        switch (d.store) {
        case Store::Whole: d.whole[to] = s.whole[from]; d.null[to] = 0; break;
        case Store::Real: d.real[to] = s.real[from]; d.null[to] = 0; break;
        case Store::Text: {
            const TextRef t = s.text[from];
            // A TextRef points into source's blocks, so the bytes are copied into this table's
            // with putUtf8; lengths 0 and -1 hold none.
            if (t.length > 0) {
                putUtf8(r, c, textAt(s, t), t.length);
            } else {
                d.text[to] = t;
                d.null[to] = 0;
            }
            break;
        }
        case Store::Any: break;
        }
    }
}

void TMemTable::removeRow(int r)
{
    // Every later row moves up through all m_alloc rows and the last is blanked as NULL, keeping
    // rows past m_rows blank. The removed text bytes stay in the blocks.
    const size_t at = size_t(r), end = size_t(m_alloc);
    for (Column &col : m_cols) {
        switch (col.store) {
        case Store::Whole: col.whole.removeAt(at, end, 0); break;
        case Store::Real: col.real.removeAt(at, end, 0); break;
        case Store::Text: col.text.removeAt(at, end, TextRef{}); break;
        case Store::Any: col.any.removeAt(at, end, QVariant()); continue;
        }
        col.null.removeAt(at, end, 1);
    }
    --m_rows;
}

void TMemTable::clearRows()
{
    for (Column &col : m_cols) {
        // Store and type are kept, so a column turned into QVariants stays so, while chunks and
        // bytes are dropped.
        const Store store = col.store;
        const int type = col.type;
        col = Column{};
        col.store = store;
        col.type = type;
    }
    m_rows = 0;
    m_alloc = 0;
}

void TMemTable::clear()
{
    m_fields.clear();
    m_index.clear();
    m_cols.clear();
    m_rows = 0;
    m_alloc = 0;
}

void TMemTable::reserve(int rows)
{
    // Storage grows in whole chunks: reserve(5000) on an empty table makes m_alloc 8192. It never
    // shrinks.
    while (m_alloc < rows)
        addChunk();
}

int TMemTable::locate(const QString &field, const QVariant &value) const
{
    const int c = fieldByName(field);
    const Column &col = m_cols[size_t(c)];
    const bool text = value.metaType().id() == QMetaType::QString;
    if (text && col.store == Store::Text) {
        // Compared where the texts lie, without making a QString of each.
        const QString needle = value.toString();
        // A NULL reads as empty, so locating an empty string finds the first row that is NULL or
        // empty.
        for (int r = 0; r < m_rows; ++r) {
            // A NULL reads as an empty text here, as it does through toString().
            const TextRef t = col.null[size_t(r)] ? TextRef{} : col.text[size_t(r)];
            const QUtf8StringView cellText(t.length > 0 ? textAt(col, t) : "", std::max(t.length, 0));
            if (QAnyStringView::compare(cellText, needle, Qt::CaseInsensitive) == 0)
                return r;
        }
        return -1;
    }
    // A text value is compared with each cell's toString without regard to case; any other value
    // uses QVariant equality.
    for (int r = 0; r < m_rows; ++r) {
        const QVariant v = cell(col, r);
        if (text ? v.toString().compare(value.toString(), Qt::CaseInsensitive) == 0 : v == value)
            return r;
    }
    return -1;
}
