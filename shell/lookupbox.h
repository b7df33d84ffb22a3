#pragma once
#include <QComboBox>
#include <QString>

#include <functional>

class TdmDB;
class TMemTable;

// A drop-down list of the rows of a cached list (ID and name), told apart by ID:
// two rows of the same name stay two choices.
class TLookupBox : public QComboBox {
    Q_OBJECT
public:
    explicit TLookupBox(QWidget *parent = nullptr);

    using RowFilter = std::function<bool(const TMemTable &table, int row)>;
    // Fills the box from the cached result of sql (the name is the field nameField,
    // or the second field), keeping the rows the filter passes, and selects the ID
    // that was selected before when it is still there. progressCaption shows while
    // the list is read.
    void Fill(TdmDB &db, const QString &sql, const QString &progressCaption, const RowFilter &filter = {},
              const QString &nameField = {});
    // Empties the box and forgets the list.
    void Unhook();
    bool Hooked() const { return m_hooked; }

    // The selected ID; 0 when nothing is selected.
    qint64 GetID() const;
    // Selects the row of that ID; nothing is selected for an unknown ID.
    void SetID(qint64 id);
    int indexOfID(qint64 id) const;

private:
    bool m_hooked = false;
};

// Rows with an ID above 0 (the placeholder row 0 is never a choice) and, when the
// table has a Deleted column, not deleted.
bool VisibleRow(const TMemTable &table, int row);
