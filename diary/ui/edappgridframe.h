#pragma once
#include <QWidget>

#include <memory>

class QLabel;
class QTreeView;
class TdmDB;
class TGridModel;
class TMemTable;

// The appointments of one person, newest first: a page of the patient and contact
// editors. A double-click asks for the appointment in the diary; the header link,
// shown while the person is on the waiting list, asks for the waiting list.
class TEdAppGridFrame : public QWidget {
    Q_OBJECT
public:
    explicit TEdAppGridFrame(TdmDB &db, QWidget *parent = nullptr);
    ~TEdAppGridFrame() override;

    // Shows the person's appointments; nothing happens for the person already shown.
    void SetPerson(qint64 perID);
    qint64 personID() const { return m_perID; }
    // Reads the appointments again (nothing while no person is set), keeping the
    // focused appointment focused when it is still there.
    void Refresh();

    int appCount() const;
    qint64 focusedAppID() const;
    TGridModel *model() const { return m_model; }

    QLabel *lbTitle = nullptr;
    QLabel *lbWaiting = nullptr;
    QTreeView *tvApps = nullptr;
    QLabel *lbCount = nullptr;

signals:
    // A row was double-clicked: the diary should show this appointment.
    void appActivated(qint64 appID);
    void waitListRequested();

private:
    void load(qint64 perID);

    TdmDB &m_db;
    qint64 m_perID = -1;
    TGridModel *m_model = nullptr;
};
