#pragma once
#include "data/memtable.h"

#include <QString>

#include <memory>

// The filter of a memory table: comparisons of fields and constants joined by AND,
// OR and NOT, with brackets. Constants are numbers, 'quoted text' (a doubled quote
// stands for one), TRUE, FALSE and NULL. Field names are found without regard to case.
//
// NULL compares unequal to everything but NULL and is neither less nor greater, so
// "Deleted<>TRUE" keeps rows whose Deleted is NULL. Texts compare without regard to case.
class TMemFilter {
public:
    // An empty text keeps every row. A text that does not parse raises
    // "TMemFilter.Create failed : " + the reason.
    explicit TMemFilter(const QString &text);
    ~TMemFilter();
    TMemFilter(TMemFilter &&) noexcept;
    TMemFilter &operator=(TMemFilter &&) noexcept;

    bool isEmpty() const { return !m_root; }
    // Raises "TMemTable.FieldByName failed : unknown field : " for a field the table lacks.
    bool matches(const TMemTable &table, int row) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

// The rows of source that pass the filter, with its structure.
TMemTable FilteredCopy(const TMemTable &source, const QString &filter);
