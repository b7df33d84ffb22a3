#pragma once
#include "data/currency.h"
#include "data/isodatetime.h"
#include "data/memtable.h"

#include <QDateTime>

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
