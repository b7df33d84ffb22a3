#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QLineEdit;
class TBaseRec;
class TMemTable;
class TPerSelectorForm;

// Person boxes: any one-line box that refers to a person (a Per_ID field and its
// relatives) shows the person's name, coloured by kind (patients light red, contacts
// light blue); its "select" button or any letter typed into it opens the person
// selector, its "new" button creates a patient or contact, and a double-click opens the
// person's record. One manager keeps one hook per box.
class TPerSelHookManager : public QObject {
    Q_OBJECT
public:
    // After a choice: the selector's rows and the chosen person's row in them (-1 for nobody).
    using OwnerCallback = std::function<void(const TMemTable &results, int row)>;
    // Runs a selector modally (tests answer it without a window).
    using SelectorRunner = std::function<int(TPerSelectorForm &selector)>;

    static TPerSelHookManager &instance();

    // A read-only box has no buttons. Every box takes no typing of its own.
    void Attach(QLineEdit *box, bool readOnly, OwnerCallback callback = {}, bool patientsOnly = false);
    // As Attach, and the box follows a reference field of a record: it shows the person
    // the field holds (RecordToScreen) and writes the person chosen into it.
    void AttachToField(QLineEdit *box, TBaseRec *record, const QString &field, OwnerCallback callback = {},
                       bool patientsOnly = false, bool readOnly = false);
    void Detach(QLineEdit *box);
    bool IsAttached(const QLineEdit *box) const { return m_hooks.contains(box); }

    // Raise "TPerSelHookManager.SetHookID failed : unable to find hook" (GetHookID
    // likewise) for a box that was never attached.
    void SetHookID(QLineEdit *box, qint64 id);
    qint64 GetHookID(const QLineEdit *box) const;

    // The boxes linked to fields of the record show what the fields hold now.
    void RecordToScreen(const TBaseRec *record);
    // The boxes linked to the record lose (or get back) their buttons.
    void SetReadOnly(const TBaseRec *record, bool readOnly);

    // ---- what the boxes do ----
    void Choose(QLineEdit *box, const QString &firstKey = {});
    void CreatePerson(QLineEdit *box);
    void OpenPerson(QLineEdit *box);

    // ---- what the program plugs in ----
    // The flag alert of a person just put into a box (none until flags exist).
    void setFlagAlertCheck(std::function<void(qint64 personID)> check) { m_flagCheck = std::move(check); }
    void setSelectorRunner(SelectorRunner runner) { m_runSelector = std::move(runner); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Hook {
        QPointer<QLineEdit> box;
        qint64 personID = 0;
        bool patientsOnly = false;
        bool readOnly = false;
        OwnerCallback callback;
        TBaseRec *record = nullptr;
        QString field;
        bool writing = false;
        QAction *select = nullptr;
        QAction *create = nullptr;
    };

    explicit TPerSelHookManager(QObject *parent);
    Hook &hookOf(const QLineEdit *box, const char *operation);
    void attach(QLineEdit *box, Hook hook);
    void show(Hook &hook, qint64 id);
    void writeField(Hook &hook);
    void setButtons(Hook &hook, bool readOnly);

    QHash<const QLineEdit *, Hook> m_hooks;
    std::function<void(qint64)> m_flagCheck;
    SelectorRunner m_runSelector;
};
