#pragma once
#include "lists/ui/gridbaseframe.h"

class QMenu;

// Patients, contacts and staff: "Show Deleted" moves people to and from the recycle bin.
class TGridPersonFrame : public TGridBaseFrame {
    Q_OBJECT
public:
    using TGridBaseFrame::TGridBaseFrame;

protected:
    QVector<GridFieldChoice> BuildFieldList() override;
    void DeleteRecords(const QList<qint64> &ids, bool restore) override;
};

class TGridPatientFrame : public TGridPersonFrame {
    Q_OBJECT
public:
    explicit TGridPatientFrame(QWidget *parent = nullptr);

    // Gives the selected patients a status (asks first); returns the number changed.
    int SetSelectedStatus(qint64 statusID);
    QMenu *statusMenu() const { return m_statusMenu; }
    // Sends an SMS or e-mail to the displayed (0) or selected (1) patients; -1 asks.
    void SendToPatients(int choice = -1);

protected:
    void MakeReadOnly() override;

private:
    void fillStatusMenu();
    QMenu *m_statusMenu = nullptr;
};

class TGridContactFrame : public TGridPersonFrame {
    Q_OBJECT
public:
    explicit TGridContactFrame(QWidget *parent = nullptr);
};

class TGridStaffFrame : public TGridPersonFrame {
    Q_OBJECT
public:
    explicit TGridStaffFrame(QWidget *parent = nullptr);
};
