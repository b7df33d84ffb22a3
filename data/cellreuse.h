#pragma once
#include "data/currency.h"
#include "data/isodatetime.h"
#include "data/memtable.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

// Values that repeat down a long result, decoded once and shared.
//
// Time stamps: a local QDateTime costs a trip through the C library's mktime(), and
// the created and updated stamps of a row are often the same text.
class CellReuse {
public:
    QDateTime dateTime(const char *p, int len)
    {
        if (len <= 0 || len > int(sizeof m_stampText))
            return IsoText::dateTime(p, len);
        if (len != m_stampLength || std::memcmp(p, m_stampText, size_t(len)) != 0) {
            m_stamp = IsoText::dateTime(p, len);
            std::memcpy(m_stampText, p, size_t(len));
            m_stampLength = len;
        }
        return m_stamp;
    }

private:
    char m_stampText[32] = {};
    int m_stampLength = -1;
    QDateTime m_stamp;
};

// The QVariant of a value as an engine's decoder hands it over.
template <typename T> QVariant cellVariant(T &&v) { return QVariant(std::forward<T>(v)); }
inline QVariant cellVariant(const Currency &v) { return v.toVariant(); }
inline QVariant cellVariant(Currency &v) { return v.toVariant(); }
inline QVariant cellVariant(Currency &&v) { return v.toVariant(); }
inline QVariant cellVariant(Utf8Cell v) { return QVariant(QString::fromUtf8(v.data, v.size)); }

// The value() and appendRowTo() of an engine's result, both from the result's own
// decode(i, reuse, make), which calls make(value) with the cell's decoded value and
// make() for SQL NULL: one decoding for reading a value and for filling a table.
template <typename Derived> class DecodingResult : public IDbResult {
public:
    QVariant value(int i) const override
    {
        QVariant v;
        self().decode(i, nullptr, [&v](auto &&...x) {
            if constexpr (sizeof...(x) > 0)
                v = cellVariant(std::forward<decltype(x)>(x)...);
        });
        return v;
    }

    void appendRowTo(TMemTable &table) const override
    {
        const int r = table.appendNullRow();
        const int n = std::min(columnCount(), table.columnCount());
        for (int i = 0; i < n; ++i)
            self().decode(i, &m_reuse, [&table, r, i](auto &&...x) {
                if constexpr (sizeof...(x) > 0)
                    table.put(r, i, std::forward<decltype(x)>(x)...);
            });
    }

private:
    const Derived &self() const { return static_cast<const Derived &>(*this); }
    mutable CellReuse m_reuse; // time stamps repeated down the rows of one result
};
