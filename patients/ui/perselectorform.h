#pragma once
#include "shell/ui/baseform.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;
class TdmDB;
class TMemTable;
class TSearchFrame;

// The selector's result rows: patients light red, contacts that are not patients light
// blue; the filter of the three radio buttons acts on the loaded rows only.
class TPersonResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Filter { ShowAll, OnlyPatients, OnlyContacts };
    static QColor patientColour();
    static QColor contactColour();

    explicit TPersonResultModel(QObject *parent = nullptr);
    void setTable(std::shared_ptr<TMemTable> table, const QStringList &captions);
    std::shared_ptr<TMemTable> table() const { return m_table; }
    void setFilter(Filter filter);
    Filter filter() const { return m_filter; }
    // The memory-table row of a shown row.
    int sourceRow(int row) const { return m_rows.value(row, -1); }
    qint64 idAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void refilter();
    QString shownText(int sourceRow, int column) const;

    std::shared_ptr<TMemTable> m_table;
    QStringList m_captions;
    QVector<int> m_columns; // table columns shown, in order
    QVector<int> m_rows;    // table rows that pass the filter
    Filter m_filter = ShowAll;
    int m_patient = -1;
    int m_contact = -1;
};

// "Select a Patient / Contact": searches every person and gives back one (or, in
// multi-select mode, several). OK returns Accepted; "Select &Nobody" returns
// NobodyChosen; Cancel returns Rejected.
class TPerSelectorForm : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int NobodyChosen = 2;

    // firstKey: what the user typed into a person box (may be empty).
    explicit TPerSelectorForm(QWidget *owner = nullptr, const QString &firstKey = {}, TdmDB *db = nullptr);
    ~TPerSelectorForm() override;

    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multi; }
    // Ticks "Only &Patients" and disables the three buttons.
    void setPatientsOnly();

    // The current row's person, and its name in the user's format. Raise
    // "TPerSelectorForm.SelectedID : Form is in MultiSelect mode" in multi-select mode.
    qint64 SelectedID() const;
    QString SelectedName() const;
    // The selected rows' IDs joined by ",", their names joined by "; ". Raise
    // "TPerSelectorForm.SelectedID : Form is NOT in MultiSelect mode" otherwise.
    QString SelectedIDs() const;
    QString SelectedNames() const;
    // The loaded rows (all of them, whatever the filter shows).
    std::shared_ptr<TMemTable> resultTable() const;
    // The memory-table row of the chosen person, -1 when none.
    int selectedSourceRow() const;

    // ---- searches ----
    void FullSearch();
    void ShowAll();
    void QuickSearch();
    void SetFilter(TPersonResultModel::Filter filter);
    // Loads the rows of a search's statement (PersonSearch) and focuses the first.
    void Load(const QString &sql);

    // ---- controls, for tests ----
    TSearchFrame *searchFrame() const { return m_search; }
    QTableView *resultView() const { return m_view; }
    TPersonResultModel *resultModel() const { return m_model; }
    QRadioButton *onlyPatientsButton() const { return m_rbPatients; }
    QRadioButton *onlyContactsButton() const { return m_rbContacts; }
    QRadioButton *showAllButton() const { return m_rbAll; }
    QCheckBox *allClinicsBox() const { return m_cbAllClinics; }
    QPushButton *okButton() const { return m_btOK; }
    QPushButton *nobodyButton() const { return m_btNobody; }
    QLabel *statusLabel() const { return m_status; }

    void AfterShow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void choose();
    TdmDB &database() const;
    qint64 currentClinic() const;
    QString nameOf(int sourceRow) const;

    TdmDB *m_db;
    QString m_firstKey;
    bool m_multi = false;
    TSearchFrame *m_search = nullptr;
    QTableView *m_view = nullptr;
    TPersonResultModel *m_model = nullptr;
    QRadioButton *m_rbPatients = nullptr;
    QRadioButton *m_rbContacts = nullptr;
    QRadioButton *m_rbAll = nullptr;
    QCheckBox *m_cbAllClinics = nullptr;
    QPushButton *m_btOK = nullptr;
    QPushButton *m_btCancel = nullptr;
    QPushButton *m_btNobody = nullptr;
    QLabel *m_status = nullptr;
    QStringList m_captions;
};

// Shows the selector for one person: the ID chosen, 0 for "Select &Nobody", -1 when
// cancelled.
qint64 SelectPerson(QWidget *owner, bool patientsOnly = false);
