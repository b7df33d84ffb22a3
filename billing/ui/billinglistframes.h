#pragma once
#include "lists/ui/gridbaseframe.h"

#include <functional>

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
