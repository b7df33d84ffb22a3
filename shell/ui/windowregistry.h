#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TBaseForm;
class QWidget;

// The program's open windows (record editors and tool windows), in the order they were
// registered. A registered window is deleted when closed; closing all of them is how a
// log-off begins, and an ordinary log-off lets each window refuse.
class TWindowRegistry : public QObject {
    Q_OBJECT
public:
    explicit TWindowRegistry(QObject *parent = nullptr);

    void Register(TBaseForm *form);
    // Forgets a window without closing it (one that failed while it was being opened).
    void Forget(TBaseForm *form);
    QList<TBaseForm *> OpenForms() const;
    // By class name, compared without regard to case.
    QList<TBaseForm *> FormsOfClass(const QString &className) const;
    TBaseForm *FindForm(const QString &className) const;
    // The open record editor of this kind on this record, if there is one.
    TBaseForm *FindEditor(int editorType, qint64 id) const;
    bool isEmpty() const;

    // Raises "TController.CloseForm failed : Form not found" for a window not registered.
    bool CloseForm(TBaseForm *form);
    // force: no window may refuse. With a modal window open the program cannot return
    // into that window's loop safely: it tells the user and ends (the terminator).
    bool CloseAllForms(bool force);
    bool CloseForms(const QString &className, bool force);
    bool ClosingAll() const { return m_closingAll; }
    void setTerminator(std::function<void()> terminator) { m_terminate = std::move(terminator); }

private:
    void forget();

    QList<QPointer<TBaseForm>> m_forms;
    std::function<void()> m_terminate;
    bool m_closingAll = false;
};
