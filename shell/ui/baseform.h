#pragma once
#include "data/datachange.h"

#include <QDialog>
#include <QString>

#include <functional>

class TBaseRec;

// Base of the program's own windows: record editors, the word processor, tool
// windows and dialogs. The controller drives registered windows through the hooks.
class TBaseForm : public QDialog {
    Q_OBJECT
public:
    struct ApplicationWindowTag {};
    static constexpr ApplicationWindowTag ApplicationWindow{};

    // An owned window (dialogs and tool windows): no minimise button; kept above its
    // owner when editors are on the taskbar.
    explicit TBaseForm(QWidget *owner = nullptr);
    // An application window (record editors, the word processor): all the border
    // buttons, and its own taskbar entry when editors are on the taskbar.
    explicit TBaseForm(ApplicationWindowTag, QWidget *owner = nullptr);

    bool isApplicationWindow() const { return m_applicationWindow; }

    // Once, after the constructor has finished and the event that made the window is over.
    virtual void AfterShow();
    // Asked before the window closes (unless all windows are closed by force).
    virtual bool CanCloseForm();
    virtual void DataChanged(const TDataChangeList &changes);
    virtual void BeforeClinicChange();
    virtual void AfterClinicChange();

    // Replaces the question asked before closing (the controller's registration).
    void setCloseQuery(std::function<bool()> query) { m_closeQuery = std::move(query); }
    // Would the window close now?
    bool MayClose();

    // Escape and Cancel close through the same question as the window's close button.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TBaseForm(bool applicationWindow, QWidget *owner);
    void firstMessage();

    bool m_applicationWindow;
    bool m_inClose = false;
    std::function<bool()> m_closeQuery;
};

// What a record editor offers the controller. Editors are TBaseForm application
// windows that also implement this.
class IRecordEditor {
public:
    virtual ~IRecordEditor() = default;
    virtual int EditorType() const = 0;
    // The record's ID; -1 while it is new.
    virtual qint64 RecordID() const = 0;
    // The editor works on a copy of this record.
    virtual void TakeRecord(const TBaseRec &record) = 0;
    virtual void NewRecord() = 0;
    virtual void Open(qint64 id) = 0;
    // The window's caption for the recent records list.
    virtual QString EditorCaption() const = 0;
    // A parameter given when the editor was opened; arrives after construction.
    virtual void EditorParam(const QString &parameter);
};
