#pragma once
#include "base/exceptions.h"

#include <QString>
#include <QVector>

// An index at or beyond the count of an integer array.
class ERangeError : public EAmbrovexError {
public:
    using EAmbrovexError::EAmbrovexError;
    QString className() const override { return QStringLiteral("ERangeError"); }
};

// A growable array of integers with an explicit capacity, so that memory grows in
// steps of a fifth of the count (at least 5) and shrinks again after deletes.
template <typename T>
class TIntArrayBase {
public:
    explicit TIntArrayBase(int initialCapacity = 0) : m_initialCapacity(qMax(0, initialCapacity))
    {
        m_values.reserve(m_initialCapacity);
        m_capacity = m_initialCapacity;
    }

    int Count() const { return int(m_values.size()); }
    int Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_values.isEmpty(); }

    void Add(T value)
    {
        grow();
        m_values.append(value);
    }

    // An index beyond the count appends.
    void Insert(int index, T value)
    {
        grow();
        if (index < 0)
            index = 0;
        if (index >= Count())
            m_values.append(value);
        else
            m_values.insert(index, value);
    }

    void Delete(int index)
    {
        check(index);
        m_values.removeAt(index);
        const int limit = Count() + step();
        if (m_capacity > limit)
            m_capacity = limit;
    }

    int IndexOf(T value) const { return int(m_values.indexOf(value)); }

    T Get(int index) const
    {
        check(index);
        return m_values.at(index);
    }
    T operator[](int index) const { return Get(index); }

    // Empties the array and gives it back its initial capacity.
    void Clear()
    {
        m_values.clear();
        m_capacity = m_initialCapacity;
    }

    const QVector<T> &values() const { return m_values; }
    bool operator==(const TIntArrayBase &other) const { return m_values == other.m_values; }

protected:
    int step() const
    {
        const int fifth = Count() / 5;
        return fifth > 4 ? fifth : 5;
    }
    void grow()
    {
        if (Count() >= m_capacity)
            m_capacity += step();
    }
    void check(int index) const
    {
        if (index < 0 || index >= Count())
            throw ERangeError(QStringLiteral("Element %1 was accessed, 0..%2 is valid range").arg(index).arg(Count() - 1));
    }

    QVector<T> m_values;
    int m_capacity = 0;
    int m_initialCapacity = 0;
};

// 32-bit values; the controller's view histories.
class TIntegerArray : public TIntArrayBase<qint32> {
public:
    using TIntArrayBase::TIntArrayBase;
};

// 64-bit values (record IDs), with a text form of decimals joined by a separator.
class TInt64Array : public TIntArrayBase<qint64> {
public:
    using TIntArrayBase::TIntArrayBase;

    QString ToString(QChar separator = QLatin1Char(',')) const;
    // Replaces the content with the values of the text; an empty text gives no values.
    // Raises "TInt64Array.FromString failed : " + text when a part is not a number.
    void FromString(const QString &text, QChar separator = QLatin1Char(','));
};
