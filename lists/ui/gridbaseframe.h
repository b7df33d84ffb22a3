#pragma once
#include "lists/gridsql.h"
#include "shell/ui/baseframe.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TdmDB;
class TGridView;
class TMemTable;
class TSearchFrame;

// How the list was last filled.
enum GridSearchMode : int {
    gsmInitial = 0,   // structure only
    gsmShowAll = 1,
    gsmFullSearch = 2,
    gsmQuickSearch = 3,
    gsmCondition = 4, // a condition given by the caller (flag search, form search)
};

// The base of every list view: the search panel above a read-only grid over a copy of
// the list's query result, the "Grid Options" panel with named layouts and the column
// chooser, and the standard actions. A list supplies its class name, record word,
// table number, access resource (a view type), quick-search columns and choosable
// columns, and what opening and deleting do.
class TGridBaseFrame : public TBaseFrame {
    Q_OBJECT
public:
    struct Description {
        QString className;
        QString header;        // "Patients", "Cases && Sessions"
        QString recordWord;    // "Patient"
        int tableNumber = 0;
        QList<int> extraTables; // also refresh on changes of these (items: stock)
        int accessResource = 0; // a view type
        QString quickSearchColumns;
        bool recycleBin = false;       // "Show Deleted"
        bool clinicFilter = true;      // "Search All Clinics" offered
        bool canCreate = true;         // "New Record"
        QColor rowColor;               // invalid: the palette's

        // The usual description: the other members keep their defaults.
        static Description of(const char *className, const char *header, const char *recordWord, int tableNumber,
                              int accessResource, const char *quickSearchColumns);
    };

    explicit TGridBaseFrame(Description description, QWidget *parent = nullptr);
    ~TGridBaseFrame() override;

    const Description &description() const { return m_desc; }
    QString className() const { return m_desc.className; }
    QString recordWord() const { return m_desc.recordWord; }

    // ---- what later parts plug in ----
    // Opens a record by ID (-1: a new one). Without it "Open" and "New" stay disabled.
    void setOpenRecord(std::function<void(qint64)> open);
    // The database; Globals::dmDB when none is set.
    void setDatabase(TdmDB *db);
    TdmDB &database() const;
    // The current clinic; the main window's by default.
    void setClinicSource(std::function<qint64()> source) { m_clinicSource = std::move(source); }
    qint64 currentClinic() const;
    // Asks for a file name (title, proposed name, Qt filter); empty when cancelled.
    using FileChooser = std::function<QString(const QString &title, const QString &name, const QString &filter)>;
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    // Shows a print preview of the grid (title, preview caption, selected rows only).
    using Previewer = std::function<void(const QString &title, const QString &caption, bool selectedOnly)>;
    void setPreviewer(Previewer previewer) { m_previewer = std::move(previewer); }

    // ---- TBaseFrame ----
    void SetParam(const QString &parameter) override;
    void Initialize() override;
    void Activate() override;
    void DataChanged(const TDataChangeList &changes) override;
    void AfterClinicChange() override;

    // ---- operations ----
    // The first showing: structure, columns, search lines, favourites, layout.
    void InitializeGrid();
    bool initialized() const { return m_initialized; }
    void Refresh();
    void ShowAll();
    void FullSearch();
    void QuickSearch();
    void SearchCondition(const QString &condition);
    void OpenRecord(qint64 id);
    void NewRecord();
    // Asks, then deletes (or restores from the recycle bin) the selected rows.
    void DeleteSelected();
    void SetShowDeleted(bool on);
    bool showDeleted() const { return m_showDeleted; }
    // 0 all records, 1 the displayed ones, 2 the selected ones; -1 asks.
    void PrintGrid(int choice = -1);
    // The logged-on user's name for the printed page's footer; empty when nobody is.
    QString printedBy() const;
    enum ExportKind { exExcel, exText, exHtml, exXml };
    void ExportGrid(ExportKind kind, int choice = -1);
    // Saves the layout under the name (the friendly errors of a refused name pass out).
    void SaveLayoutAs(const QString &name);
    // Asks, then deletes the chosen layout.
    void DeleteLayout();
    // Applies a stored layout: the ticked columns, then the grid's settings.
    void ApplyLayout(qint64 layoutID);
    void ResetClinic();

    // The ticked captions of the column chooser.
    QStringList tickedCaptions() const;
    void setCaptionTicked(const QString &caption, bool ticked);

    // ---- state, for the views that use a list and for tests ----
    int searchMode() const { return m_mode; }
    QString gridSQL() const { return m_gridSQL; }     // as built, before the search
    QString currentSQL() const { return m_currentSQL; } // as last run
    std::shared_ptr<TMemTable> table() const { return m_table; }
    int refreshCount() const { return m_refreshCount; }
    bool needsRefresh() const { return m_needsRefresh; }
    bool readOnly() const { return m_readOnly; }
    QList<qint64> selectedIDs() const;
    qint64 focusedID() const;

    TSearchFrame *searchFrame() const { return m_search; }
    TGridView *gridView() const { return m_grid; }
    QLabel *headerLabel() const { return m_header; }
    QListWidget *columnChooser() const { return m_chooser; }
    QComboBox *layoutBox() const { return m_layoutBox; }
    QCheckBox *showAllAtStartBox() const { return m_cbShowAllAtStart; }
    QCheckBox *gridFilterBox() const { return m_cbGridFilter; }
    QCheckBox *autoUpdateBox() const { return m_cbAutoUpdate; }
    QCheckBox *allClinicsBox() const { return m_cbAllClinics; }
    QCheckBox *customSQLBox() const { return m_cbCustomSQL; }
    QWidget *optionsPanel() const { return m_options; }
    QToolBar *toolBar() const { return m_toolBar; }
    QMenu *popupMenu() const { return m_popup; }
    QAction *action(const QString &name) const; // "acOpen", "acNew", "acDelete", ...

    // The custom SQL file of this list class, whether or not it exists.
    QString customSQLFile() const;

signals:
    void refreshed();

protected:
    // The columns a user can choose. The base raises
    // "TGridBaseFrame.BuildFieldList should be overridden".
    virtual QVector<GridFieldChoice> BuildFieldList();
    // Deletes (restore: restores) the rows; ids are never empty. The base does nothing.
    virtual void DeleteRecords(const QList<qint64> &ids, bool restore);
    // Disables what writes (the base: the delete action).
    virtual void MakeReadOnly();
    // Whether "Delete" is available at all (a list may wait for an operation of its own).
    virtual bool CanDelete() const { return true; }

    QAction *addAction(const QString &name, const QString &caption, const QString &hint,
                       std::function<void()> run);
    // "record" in a caption or hint becomes the record word.
    QString withWord(const QString &text) const;
    void updateActions();

private:
    void buildUi();
    void buildOptions();
    void readPrefs();
    void writePrefs();
    void fillChooser();
    void fillLayoutBox(qint64 selectID);
    void layoutChosen(int index);
    void runQuery(const QString &sql);
    QString baseSQL(bool empty);
    bool dataChangedRow(qint64 id);
    void recordActivated(qint64 id);
    bool clinicFilterActive() const;
    QString readCustomSQL() const;
    QString exportTitle(ExportKind kind) const;

    Description m_desc;
    QPointer<TdmDB> m_db;
    std::function<qint64()> m_clinicSource;
    std::function<void(qint64)> m_open;
    FileChooser m_fileChooser;
    Previewer m_previewer;

    int m_mode = gsmInitial;
    QString m_condition;
    QString m_gridSQL;
    QString m_currentSQL;
    std::shared_ptr<TMemTable> m_table;
    QVector<GridFieldChoice> m_choices;
    QStringList m_loadedCaptions;
    bool m_initialized = false;
    bool m_showDeleted = false;
    bool m_needsRefresh = false;
    bool m_readOnly = false;
    bool m_applyingLayout = false;
    int m_refreshCount = 0;
    QString m_pendingParam;

    // preferences
    int m_searchPanelHeight = 28;
    QString m_favFields;
    qint64 m_lastLayout = 0;

    TSearchFrame *m_search = nullptr;
    TGridView *m_grid = nullptr;
    QLabel *m_header = nullptr;
    QToolBar *m_toolBar = nullptr;
    QMenu *m_popup = nullptr;
    QWidget *m_options = nullptr;
    QComboBox *m_layoutBox = nullptr;
    QPushButton *m_btSaveLayout = nullptr;
    QPushButton *m_btDeleteLayout = nullptr;
    QListWidget *m_chooser = nullptr;
    QCheckBox *m_cbShowAllAtStart = nullptr;
    QCheckBox *m_cbGridFilter = nullptr;
    QCheckBox *m_cbAutoUpdate = nullptr;
    QCheckBox *m_cbAllClinics = nullptr;
    QCheckBox *m_cbCustomSQL = nullptr;
    QList<QAction *> m_actions;
};
