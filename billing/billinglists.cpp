/*
 * Builds the list definitions behind the invoice, payment, refund, item and purchase order grids
 * and registers each one under the class name of the grid frame that shows it. Each builder fills
 * a TListDef with a base SELECT of the record ID, a main table, a WHERE that skips IDs of zero or
 * below, and a set of column choices, each carrying the joins it needs. All but the item list also
 * name the column that clinic filtering applies to. The fmt argument is only passed on to the
 * person choices.
 */
#include "billing/billinglists.h"

#include "lists/listdefs.h"

using namespace ListChoices;

namespace {

// Recipient and patient both come from Per, joined twice under the RecipPer and PatPer aliases, so
// every choice that reads one of them must use the matching alias.
TListDef invoices(int fmt)
{
    TListDef d;
    // Ends in a comma so the chosen columns can follow the ID.
    d.select = QStringLiteral("SELECT Inv.ID AS ID, ");
    d.from = QStringLiteral("Inv");
    d.where = QStringLiteral("WHERE (Inv.ID>0)");
    // Kept in one string so the Patient, Patient Code and Patient Insurance Ref choices carry an
    // identical join; the code and insurance ref choices pass it as their own join because they
    // read PatPer columns.
    const QString patJoin = QStringLiteral("INNER JOIN Per AS PatPer ON (Inv.Patient_Per_ID = PatPer.ID)");
    // Outstanding is computed in SQL rather than read from a column: a total of 100 with 40 paid
    // shows 60.
    d.choices << clinicName(QStringLiteral("Inv")) << plain(QStringLiteral("Invoice Num"), QStringLiteral("Inv"), QStringLiteral("InvoiceNum"), true)
              << aliased(QStringLiteral("Invoice Date"), QStringLiteral("Inv.DateTime"), QStringLiteral("DateTime"), true)
              << person(QStringLiteral("Recipient"), QStringLiteral("RecipPer"), QStringLiteral("Recipient"),
                        QStringLiteral("INNER JOIN Per AS RecipPer ON (Inv.Per_ID = RecipPer.ID)"), fmt, true)
              << plain(QStringLiteral("Total"), QStringLiteral("Inv"), QStringLiteral("Total"), true) << plain(QStringLiteral("Net Total"), QStringLiteral("Inv"), QStringLiteral("NetTotal"))
              << plain(QStringLiteral("Tax Total"), QStringLiteral("Inv"), QStringLiteral("TaxTotal"))
              << aliased(QStringLiteral("Discount Percent"), QStringLiteral("Inv.DiscPercent"), QStringLiteral("DiscountPercent"))
              << aliased(QStringLiteral("Discount Amount"), QStringLiteral("Inv.DiscAmount"), QStringLiteral("DiscountAmount"))
              << aliased(QStringLiteral("Amount Paid"), QStringLiteral("Inv.AmtPaid"), QStringLiteral("AmountPaid"))
              << aliased(QStringLiteral("Outstanding"), QStringLiteral("(Inv.Total-Inv.AmtPaid)"), QStringLiteral("Outstanding"))
              << plain(QStringLiteral("Customer Ref"), QStringLiteral("Inv"), QStringLiteral("CustomerRef"))
              << lookup(QStringLiteral("Staff Member"), QStringLiteral("Staff"), QStringLiteral("StaffMember"),
                        QStringLiteral("INNER JOIN Staff ON (Inv.Staff_ID = Staff.ID)"), false, QStringLiteral("KnownAs"))
              << lookup(QStringLiteral("Appointment Room"), QStringLiteral("Room"), QStringLiteral("AppointmentRoom"),
                        QStringLiteral("INNER JOIN Room ON (Inv.Room_ID = Room.ID)"))
              << lookup(QStringLiteral("Appointment Type"), QStringLiteral("AppType"), QStringLiteral("AppointmentType"),
                        QStringLiteral("INNER JOIN AppType ON (Inv.AppType_ID = AppType.ID)"))
              << person(QStringLiteral("Patient"), QStringLiteral("PatPer"), QStringLiteral("Patient"), patJoin, fmt)
              << aliased(QStringLiteral("Patient Code"), QStringLiteral("PatPer.Code"), QStringLiteral("Code"), false, {patJoin})
              << aliased(QStringLiteral("Patient Insurance Ref"), QStringLiteral("PatPer.InsuranceRef"), QStringLiteral("PatientInsuranceRef"), false,
                         {patJoin})
              << plain(QStringLiteral("Printed"), QStringLiteral("Inv"), QStringLiteral("Printed"));
    d.choices << audit(QStringLiteral("Inv"));
    // Names the invoice's own clinic column as the one to filter by clinic.
    d.clinicExpression = QStringLiteral("Inv.Clinic_ID");
    return d;
}

TListDef payments(int fmt)
{
    TListDef d;
    d.select = QStringLiteral("SELECT Pay.ID AS ID, ");
    d.from = QStringLiteral("Pay");
    d.where = QStringLiteral("WHERE (Pay.ID>0)");
    // Shared with Payers Code because that choice reads RecPer.Code and so needs the same aliased
    // join as Received From.
    const QString fromJoin = QStringLiteral("INNER JOIN Per AS RecPer ON (Pay.Per_ID = RecPer.ID)");
    d.choices << plain(QStringLiteral("Payment Number"), QStringLiteral("Pay"), QStringLiteral("PayNum"), true) << clinicName(QStringLiteral("Pay"))
              << aliased(QStringLiteral("Date/Time"), QStringLiteral("Pay.DateTime"), QStringLiteral("DateTime"), true)
              << person(QStringLiteral("Received From"), QStringLiteral("RecPer"), QStringLiteral("ReceivedFrom"), fromJoin, fmt, true)
              << plain(QStringLiteral("Amount"), QStringLiteral("Pay"), QStringLiteral("Amount"), true)
              << lookup(QStringLiteral("Payment Method"), QStringLiteral("PayMethod"), QStringLiteral("PaymentMethod"),
                        QStringLiteral("INNER JOIN PayMethod ON (Pay.PayMethod_ID = PayMethod.ID)"))
              << plain(QStringLiteral("Is Credit"), QStringLiteral("Pay"), QStringLiteral("IsCredit"))
              << aliased(QStringLiteral("Amount Refunded"), QStringLiteral("Pay.AmtRefunded"), QStringLiteral("AmountRefunded"))
              << aliased(QStringLiteral("Payers Code"), QStringLiteral("RecPer.Code"), QStringLiteral("PayersCode"), false, {fromJoin});
    d.choices << audit(QStringLiteral("Pay"));
    d.clinicExpression = QStringLiteral("Pay.Clinic_ID");
    return d;
}

TListDef refunds(int fmt)
{
    TListDef d;
    d.select = QStringLiteral("SELECT Refund.ID AS ID, ");
    d.from = QStringLiteral("Refund");
    d.where = QStringLiteral("WHERE (Refund.ID>0)");
    // No other choice reads GivenPer, so its join is written only once, inline in the person
    // choice.
    d.choices << clinicName(QStringLiteral("Refund")) << plain(QStringLiteral("Refund Num"), QStringLiteral("Refund"), QStringLiteral("RefundNum"), true)
              << aliased(QStringLiteral("Date/Time"), QStringLiteral("Refund.DateTime"), QStringLiteral("DateTime"), true)
              << person(QStringLiteral("Given To"), QStringLiteral("GivenPer"), QStringLiteral("GivenTo"),
                        QStringLiteral("INNER JOIN Per AS GivenPer ON (Refund.Per_ID = GivenPer.ID)"), fmt, true)
              << plain(QStringLiteral("Amount"), QStringLiteral("Refund"), QStringLiteral("Amount"), true)
              << lookup(QStringLiteral("Payment Method"), QStringLiteral("PayMethod"), QStringLiteral("PaymentMethod"),
                        QStringLiteral("INNER JOIN PayMethod ON (Refund.PayMethod_ID = PayMethod.ID)"));
    d.choices << audit(QStringLiteral("Refund"));
    d.clinicExpression = QStringLiteral("Refund.Clinic_ID");
    return d;
}

// Items have no clinic of their own: the clinic name comes from their stock rows through a LEFT
// JOIN, no clinic expression is set, and an item without stock rows still lists, with no clinic.
TListDef items(int fmt)
{
    TListDef d;
    d.select = QStringLiteral("SELECT Item.ID AS ID, ");
    d.from = QStringLiteral("Item");
    // One row per item and clinic of its stock rows; an item without stock rows once.
    d.joins = {QStringLiteral("LEFT JOIN Stock ON (Stock.Item_ID = Item.ID)")};
    // Deleted items are hidden as well as non-positive IDs.
    d.where = QStringLiteral("WHERE (Item.ID>0) AND (Item.Deleted<>TRUE)");
    // The Monitor Stock, In Stock and ReOrder Reminder choices read Stock, which the base join
    // already brings in, so they list no join of their own.
    d.choices << plain(QStringLiteral("Name"), QStringLiteral("Item"), QStringLiteral("Name"), true) << clinicName(QStringLiteral("Stock"), QStringLiteral("LEFT JOIN"))
              << plain(QStringLiteral("Sale Cost"), QStringLiteral("Item"), QStringLiteral("SaleCost"))
              << plain(QStringLiteral("Purchase Cost"), QStringLiteral("Item"), QStringLiteral("PurchaseCost"))
              << plain(QStringLiteral("TaxPercent"), QStringLiteral("Item"), QStringLiteral("TaxPercent"))
              << lookup(QStringLiteral("Category"), QStringLiteral("ItemCat"), QStringLiteral("Category"),
                        QStringLiteral("INNER JOIN ItemCat ON (Item.ItemCat_ID = ItemCat.ID)"))
              << person(QStringLiteral("Supplier"), QStringLiteral("SupPer"), QStringLiteral("Supplier"),
                        QStringLiteral("INNER JOIN Per AS SupPer ON (Item.Supplier_Per_ID = SupPer.ID)"), fmt)
              << plain(QStringLiteral("Monitor Stock"), QStringLiteral("Stock"), QStringLiteral("MonitorStock"))
              << plain(QStringLiteral("In Stock"), QStringLiteral("Stock"), QStringLiteral("InStock"))
              << plain(QStringLiteral("ReOrder Reminder"), QStringLiteral("Stock"), QStringLiteral("ReOrderReminder"));
    d.choices << audit(QStringLiteral("Item"));
    return d;
}

TListDef purchaseOrders(int fmt)
{
    TListDef d;
    d.select = QStringLiteral("SELECT PO.ID AS ID, ");
    d.from = QStringLiteral("PO");
    d.where = QStringLiteral("WHERE (PO.ID>0)");
    // The supplier is the only Per join; the totals, reference and delivered flag are all columns
    // of PO.
    d.choices << clinicName(QStringLiteral("PO")) << plain(QStringLiteral("PO Number"), QStringLiteral("PO"), QStringLiteral("PONum"), true)
              << aliased(QStringLiteral("PO Date"), QStringLiteral("PO.DateTime"), QStringLiteral("DateTime"), true)
              << person(QStringLiteral("Supplier"), QStringLiteral("SupPer"), QStringLiteral("Supplier"),
                        QStringLiteral("INNER JOIN Per AS SupPer ON (PO.Supplier_Per_ID = SupPer.ID)"), fmt, true)
              << plain(QStringLiteral("Total"), QStringLiteral("PO"), QStringLiteral("Total"), true) << plain(QStringLiteral("Net Total"), QStringLiteral("PO"), QStringLiteral("NetTotal"))
              << plain(QStringLiteral("Tax Total"), QStringLiteral("PO"), QStringLiteral("TaxTotal")) << plain(QStringLiteral("Reference"), QStringLiteral("PO"), QStringLiteral("Reference"))
              << plain(QStringLiteral("Delivered"), QStringLiteral("PO"), QStringLiteral("Delivered"));
    d.choices << audit(QStringLiteral("PO"));
    d.clinicExpression = QStringLiteral("PO.Clinic_ID");
    return d;
}

} // namespace

// Each key must match the frame's className(), since the frames fetch their field choices by that
// name; each builder is handed over uncalled and gets its fmt from whoever invokes it.
void RegisterBillingLists()
{
    RegisterListDef(QStringLiteral("TGridInvoiceFrame"), invoices);
    RegisterListDef(QStringLiteral("TGridPaymentFrame"), payments);
    RegisterListDef(QStringLiteral("TGridRefundFrame"), refunds);
    RegisterListDef(QStringLiteral("TGridItemFrame"), items);
    RegisterListDef(QStringLiteral("TGridPOFrame"), purchaseOrders);
}
