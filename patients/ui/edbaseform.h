#pragma once
#include "data/dmdb.h"
#include "shell/ui/baseform.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class TBaseRec;
class TFieldBinder;
class TLinkGroup;

// A report or document template offered in an editor's Print menu.
struct TPrintTemplate {
    qint64 reportID = 0;
    QString name;
    // "Field" or "Field|Parameter": the record's field whose value the report is run for.
    QString entry;
    bool document = false; // a document template (else a report template)
};

// The window every record editor derives from. It holds one record and gives every
// editor the same life cycle: open with progress, read-only when the user may only read
// or the record is in the recycle bin, change tracking, a save in one transaction that
// never overwrites another user's save without asking, undo, close with a save question,
// delete or restore, Print this Screen and the record's report templates.
//
// A derived editor makes its record (setRecord), names it (setRecTypeDesc), adds its
// pages (addPage) with their controls bound to fields (binder()), and overrides what it
// needs of the operations below.
class TEdBaseForm : public TBaseForm, public IRecordEditor {
    Q_OBJECT
public:
    explicit TEdBaseForm(int editorType, QWidget *owner = nullptr);
    ~TEdBaseForm() override;

    // ---- IRecordEditor ----
    int EditorType() const override { return m_editorType; }
    qint64 RecordID() const override;
    void TakeRecord(const TBaseRec &record) override;
    void NewRecord() override;
    void Open(qint64 id) override { OpenRecord(id, false); }
    QString EditorCaption() const override;

    // ---- life cycle ----
    // Loads the record (reset: as a new copy of it) and shows it. A record that cannot be
    // loaded closes a new editor; the error passes on.
    void OpenRecord(qint64 id, bool reset);
    // True when saved or nothing needed saving; false when the user cancelled or
    // refreshed instead. Failures roll back and pass on; the editor keeps what was typed.
    bool Save();
    void Undo();
    // A new record: the editor closes; otherwise PerformDelete (delete or restore).
    void Delete();
    bool SaveAndClose();
    void CancelEditor();
    // mrYes (saved), mrNo (nothing to save, or not saving) or mrCancel.
    int AskToSave();
    bool MustSave();
    bool EnsureSaved();
    void SetDeleteCaption(bool deleted);
    // "Name=Value,Name=Value": each value into the named field as text, then shown.
    // Only fields the record has are set; other names are ignored. In-process only.
    void ApplyValues(const QString &text);
    // Runs a Print menu template for this record (after it is saved).
    void PrintTemplate(const TPrintTemplate &entry);
    // The parameter text a template entry gives for the record: the value is quoted as an
    // SQL literal unless it is a whole number.
    QString TemplateParameter(const QString &entry) const;

    bool readOnly() const { return m_readOnly; }
    bool initialising() const { return m_initialising; }
    QString recTypeDesc() const { return m_recTypeDesc; }
    TBaseRec &record() const;
    TFieldBinder &binder() const { return *m_binder; }
    // Stores unchanged records as well: what "&Save" does on an editor without changes.
    bool IsModifiedNow() { return IsModified(); }

    // ---- controls, for derived editors and tests ----
    QAction *saveAction() const { return m_acSave; }
    QAction *saveCloseAction() const { return m_acSaveClose; }
    QAction *cancelAction() const { return m_acCancel; }
    QAction *undoAction() const { return m_acUndo; }
    QAction *newAction() const { return m_acNew; }
    QAction *deleteAction() const { return m_acDelete; }
    QAction *printScreenAction() const { return m_acPrintScreen; }
    QMenu *printMenu() const { return m_printMenu; }
    QTabWidget *pages() const { return m_pages; }
    QStatusBar *statusBar() const { return m_status; }
    TLinkGroup *pagesGroup() const { return m_pagesGroup; }
    TLinkGroup *commonGroup() const { return m_common; }

    // ---- what the program plugs in ----
    // The templates of an editor class (report templates, then document templates); none
    // until the report manager exists.
    using TemplateSource = std::function<QList<TPrintTemplate>(const QString &editorClass)>;
    static void setTemplateSource(TemplateSource source);
    // Prints a picture of a page under a title; the default asks for a printer.
    using ScreenPrinter = std::function<void(const QString &title, const QPixmap &page)>;
    static void setScreenPrinter(ScreenPrinter printer);

    // ---- TBaseForm ----
    void AfterShow() override;
    bool CanCloseForm() override;
    void DataChanged(const TDataChangeList &changes) override;

protected:
    // ---- what a derived editor sets up ----
    // The editor owns the record; the binder works on it.
    void setRecord(std::unique_ptr<TBaseRec> record);
    void setRecTypeDesc(const QString &description) { m_recTypeDesc = description; }
    // Pages after this index are hidden when the editor is shown modally (-1: none).
    void setModalPageLimit(int index) { m_modalPageLimit = index; }
    // An editor without "&New".
    void setNewEnabled(bool enabled);
    int addPage(QWidget *page, const QString &caption);

    // ---- operations a derived editor may extend ----
    virtual void MakeReadOnly();
    virtual QString GetRecDesc() const;
    virtual bool IsModified();
    // The stored row's stamp when another user saved it since `expected` was seen.
    virtual std::optional<RecordStamp> ChangedByOthers(const RecordStamp &expected);
    virtual bool PageChanging(int from, int to);
    virtual void PageChanged(int index);
    virtual void UpdateCaption();
    virtual void RecordToScreen();
    virtual void DoNewRecord();
    virtual void DoLoad(qint64 id);
    // Checks the input before a save (a balloon on the first bad control); false stops it.
    virtual bool ValidateRecord();
    // The save's statements besides the record's own, run inside its transaction.
    virtual void SaveExtra();
    virtual void DoUndo();
    virtual void PrintScreen();
    virtual void PerformDelete();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildFrame();
    void setUpPages();
    void fillPrintMenu();
    void restorePlacement();
    void storePreferences();
    void pageChanging(int to);
    void refreshAfterLoad();
    bool recordIsDeleted() const;
    bool fullEditorRight() const;
    int askOverwrite(const RecordStamp &stored);
    void statusDoubleClicked();

    int m_editorType;
    std::unique_ptr<TBaseRec> m_record;
    TFieldBinder *m_binder;
    QString m_recTypeDesc = QStringLiteral("<FRecTypeDesc not set>");
    int m_modalPageLimit = -1;
    bool m_readOnly = false;
    bool m_closeConfirmed = false;
    bool m_initialising = false;
    bool m_newEnabled = true;
    bool m_idShown = false;
    int m_currentPage = -1;
    QList<TPrintTemplate> m_templates;

    QToolBar *m_toolBar = nullptr;
    QAction *m_acSaveClose = nullptr;
    QAction *m_acCancel = nullptr;
    QAction *m_acSave = nullptr;
    QAction *m_acUndo = nullptr;
    QAction *m_acNew = nullptr;
    QAction *m_acDelete = nullptr;
    QAction *m_acPrintScreen = nullptr;
    QToolButton *m_btPrint = nullptr;
    QMenu *m_printMenu = nullptr;
    QWidget *m_side = nullptr;
    QToolButton *m_pagesHeader = nullptr;
    TLinkGroup *m_pagesGroup = nullptr;
    TLinkGroup *m_common = nullptr;
    QTabWidget *m_pages = nullptr;
    QStatusBar *m_status = nullptr;
    QLabel *m_statusText = nullptr;
};
