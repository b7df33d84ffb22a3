#pragma once
#include "lists/ui/gridbaseframe.h"

#include <functional>

class QMenu;

// The list views of the main window. Each names its class (the key of its SQL, its
// layouts and its preferences), its record word, its table and its columns.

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

// Cases and their sessions; a row is a session and deleting deletes sessions.
class TGridCaseFrame : public TGridBaseFrame {
    Q_OBJECT
public:
    explicit TGridCaseFrame(QWidget *parent = nullptr);

protected:
    QVector<GridFieldChoice> BuildFieldList() override;
    void DeleteRecords(const QList<qint64> &ids, bool restore) override;
};

// Invoices, payments, refunds, items and purchase orders. Their deletions check
// payments, refunds and stock, which their own records do; until a list is given
// that operation, "Delete" stays disabled.
class TGridBillingFrame : public TGridBaseFrame {
    Q_OBJECT
public:
    using TGridBaseFrame::TGridBaseFrame;
    void setDeleteOperation(std::function<void(const QList<qint64> &ids)> op);

protected:
    QVector<GridFieldChoice> BuildFieldList() override;
    void DeleteRecords(const QList<qint64> &ids, bool restore) override;
    bool CanDelete() const override { return bool(m_delete); }

private:
    std::function<void(const QList<qint64> &ids)> m_delete;
};

class TGridInvoiceFrame : public TGridBillingFrame {
    Q_OBJECT
public:
    explicit TGridInvoiceFrame(QWidget *parent = nullptr);
};
class TGridPaymentFrame : public TGridBillingFrame {
    Q_OBJECT
public:
    explicit TGridPaymentFrame(QWidget *parent = nullptr);
};
class TGridRefundFrame : public TGridBillingFrame {
    Q_OBJECT
public:
    explicit TGridRefundFrame(QWidget *parent = nullptr);
};
class TGridItemFrame : public TGridBillingFrame {
    Q_OBJECT
public:
    explicit TGridItemFrame(QWidget *parent = nullptr);
};
class TGridPOFrame : public TGridBillingFrame {
    Q_OBJECT
public:
    explicit TGridPOFrame(QWidget *parent = nullptr);
};
