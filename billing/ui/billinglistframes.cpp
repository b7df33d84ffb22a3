/*
 * Gives the billing grids their shared behaviour and one constructor per grid, each passing a
 * Description built from its class name, two strings, table number, view type and default columns.
 * Field choices come from the list definition registered under className(), and deletion runs only
 * through an operation set from outside.
 */
#include "billing/ui/billinglistframes.h"

#include "data/tablenumbers.h"
#include "lists/gridsql.h"
#include "session/viewtypes.h"


void TGridBillingFrame::setDeleteOperation(std::function<void(const QList<qint64> &ids)> op)
{
    // Refreshing the actions after storing lets CanDelete, which tests m_delete, enable or disable
    // Delete; passing an empty function disables it again.
    m_delete = std::move(op);
    updateActions();
}

QVector<GridFieldChoice> TGridBillingFrame::BuildFieldList()
{
    return GridFieldChoices(className());
}

// The restore flag is ignored; without an operation nothing happens.
void TGridBillingFrame::DeleteRecords(const QList<qint64> &ids, bool)
{
    if (m_delete)
        m_delete(ids);
}

TGridInvoiceFrame::TGridInvoiceFrame(QWidget *parent)
    : TGridBillingFrame(
          [] {
              // The default columns are aliases from the invoice list definition, such as
              // InvoiceNum, DateTime and Code.
              auto d = TGridBaseFrame::Description::of("TGridInvoiceFrame", "Invoices", "Invoice", tnInv, vtInvoices,
                                "InvoiceNum,DateTime,_Recipient,_Patient,Code");
              d.rowColor = QColor(221, 255, 221);
              return d;
          }(),
          parent)
{
}

TGridPaymentFrame::TGridPaymentFrame(QWidget *parent)
    : TGridBillingFrame(TGridBaseFrame::Description::of("TGridPaymentFrame", "Payments", "Payment", tnPay, vtPayments,
                                 "PayNum,DateTime,_ReceivedFrom"),
                        parent)
{
}

TGridRefundFrame::TGridRefundFrame(QWidget *parent)
    : TGridBillingFrame(
          [] {
              auto d = TGridBaseFrame::Description::of("TGridRefundFrame", "Refunds", "Refund", tnRefund, vtRefunds,
                                "RefundNum,DateTime,_GivenTo");
              // Refunds cannot be created from this list.
              d.canCreate = false;
              d.rowColor = QColor(255, 221, 187);
              return d;
          }(),
          parent)
{
}

TGridItemFrame::TGridItemFrame(QWidget *parent)
    : TGridBillingFrame(
          [] {
              auto d = TGridBaseFrame::Description::of("TGridItemFrame", "Items && Services", "Item", tnItem, vtItems, "Name");
              d.extraTables = {tnStock};
              // The item list definition sets no clinic expression, so clinic filtering is turned
              // off here; Stock, which that list joins, is named as an extra table.
              d.clinicFilter = false;
              d.rowColor = QColor(255, 224, 255);
              return d;
          }(),
          parent)
{
}

TGridPOFrame::TGridPOFrame(QWidget *parent)
    : TGridBillingFrame(
          [] {
              auto d = TGridBaseFrame::Description::of("TGridPOFrame", "Purchase Orders", "Purchase Order", tnPO, vtPurchaseOrders,
                                "DateTime");
              d.rowColor = QColor(221, 255, 255);
              return d;
          }(),
          parent)
{
}
