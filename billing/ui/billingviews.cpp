/*
 * Registers the billing list definitions, then a list view for each billing grid frame, pairing
 * each frame with its view type and entity type.
 */
#include "billing/ui/billingviews.h"

#include "billing/billinglists.h"

#include "billing/ui/billinglistframes.h"
#include "lists/ui/listviews.h"
#include "session/viewtypes.h"

void RegisterBillingViews(TMainForm &main)
{
    RegisterBillingLists();
    RegisterListView<TGridInvoiceFrame>(main, vtInvoices, etInvoice);
    RegisterListView<TGridPaymentFrame>(main, vtPayments, etPayment);
    RegisterListView<TGridRefundFrame>(main, vtRefunds, etRefund);
    RegisterListView<TGridItemFrame>(main, vtItems, etItem);
    RegisterListView<TGridPOFrame>(main, vtPurchaseOrders, etPurchaseOrder);
}
