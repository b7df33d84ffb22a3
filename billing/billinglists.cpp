#include "billing/billinglists.h"

#include "lists/listdefs.h"

using namespace Qt::StringLiterals;
using namespace ListChoices;

namespace {

TListDef invoices(int fmt)
{
    TListDef d;
    d.select = u"SELECT Inv.ID AS ID, "_s;
    d.from = u"Inv"_s;
    d.where = u"WHERE (Inv.ID>0)"_s;
    const QString patJoin = u"INNER JOIN Per AS PatPer ON (Inv.Patient_Per_ID = PatPer.ID)"_s;
    d.choices << clinicName(u"Inv"_s) << plain(u"Invoice Num"_s, u"Inv"_s, u"InvoiceNum"_s, true)
              << aliased(u"Invoice Date"_s, u"Inv.DateTime"_s, u"DateTime"_s, true)
              << person(u"Recipient"_s, u"RecipPer"_s, u"Recipient"_s,
                        u"INNER JOIN Per AS RecipPer ON (Inv.Per_ID = RecipPer.ID)"_s, fmt, true)
              << plain(u"Total"_s, u"Inv"_s, u"Total"_s, true) << plain(u"Net Total"_s, u"Inv"_s, u"NetTotal"_s)
              << plain(u"Tax Total"_s, u"Inv"_s, u"TaxTotal"_s)
              << aliased(u"Discount Percent"_s, u"Inv.DiscPercent"_s, u"DiscountPercent"_s)
              << aliased(u"Discount Amount"_s, u"Inv.DiscAmount"_s, u"DiscountAmount"_s)
              << aliased(u"Amount Paid"_s, u"Inv.AmtPaid"_s, u"AmountPaid"_s)
              << aliased(u"Outstanding"_s, u"(Inv.Total-Inv.AmtPaid)"_s, u"Outstanding"_s)
              << plain(u"Customer Ref"_s, u"Inv"_s, u"CustomerRef"_s)
              << lookup(u"Staff Member"_s, u"Staff"_s, u"StaffMember"_s,
                        u"INNER JOIN Staff ON (Inv.Staff_ID = Staff.ID)"_s, false, u"KnownAs"_s)
              << lookup(u"Appointment Room"_s, u"Room"_s, u"AppointmentRoom"_s,
                        u"INNER JOIN Room ON (Inv.Room_ID = Room.ID)"_s)
              << lookup(u"Appointment Type"_s, u"AppType"_s, u"AppointmentType"_s,
                        u"INNER JOIN AppType ON (Inv.AppType_ID = AppType.ID)"_s)
              << person(u"Patient"_s, u"PatPer"_s, u"Patient"_s, patJoin, fmt)
              << aliased(u"Patient Code"_s, u"PatPer.Code"_s, u"Code"_s, false, {patJoin})
              << aliased(u"Patient Insurance Ref"_s, u"PatPer.InsuranceRef"_s, u"PatientInsuranceRef"_s, false,
                         {patJoin})
              << plain(u"Printed"_s, u"Inv"_s, u"Printed"_s);
    d.choices << audit(u"Inv"_s);
    d.clinicExpression = u"Inv.Clinic_ID"_s;
    return d;
}

TListDef payments(int fmt)
{
    TListDef d;
    d.select = u"SELECT Pay.ID AS ID, "_s;
    d.from = u"Pay"_s;
    d.where = u"WHERE (Pay.ID>0)"_s;
    const QString fromJoin = u"INNER JOIN Per AS RecPer ON (Pay.Per_ID = RecPer.ID)"_s;
    d.choices << plain(u"Payment Number"_s, u"Pay"_s, u"PayNum"_s, true) << clinicName(u"Pay"_s)
              << aliased(u"Date/Time"_s, u"Pay.DateTime"_s, u"DateTime"_s, true)
              << person(u"Received From"_s, u"RecPer"_s, u"ReceivedFrom"_s, fromJoin, fmt, true)
              << plain(u"Amount"_s, u"Pay"_s, u"Amount"_s, true)
              << lookup(u"Payment Method"_s, u"PayMethod"_s, u"PaymentMethod"_s,
                        u"INNER JOIN PayMethod ON (Pay.PayMethod_ID = PayMethod.ID)"_s)
              << plain(u"Is Credit"_s, u"Pay"_s, u"IsCredit"_s)
              << aliased(u"Amount Refunded"_s, u"Pay.AmtRefunded"_s, u"AmountRefunded"_s)
              << aliased(u"Payers Code"_s, u"RecPer.Code"_s, u"PayersCode"_s, false, {fromJoin});
    d.choices << audit(u"Pay"_s);
    d.clinicExpression = u"Pay.Clinic_ID"_s;
    return d;
}

TListDef refunds(int fmt)
{
    TListDef d;
    d.select = u"SELECT Refund.ID AS ID, "_s;
    d.from = u"Refund"_s;
    d.where = u"WHERE (Refund.ID>0)"_s;
    d.choices << clinicName(u"Refund"_s) << plain(u"Refund Num"_s, u"Refund"_s, u"RefundNum"_s, true)
              << aliased(u"Date/Time"_s, u"Refund.DateTime"_s, u"DateTime"_s, true)
              << person(u"Given To"_s, u"GivenPer"_s, u"GivenTo"_s,
                        u"INNER JOIN Per AS GivenPer ON (Refund.Per_ID = GivenPer.ID)"_s, fmt, true)
              << plain(u"Amount"_s, u"Refund"_s, u"Amount"_s, true)
              << lookup(u"Payment Method"_s, u"PayMethod"_s, u"PaymentMethod"_s,
                        u"INNER JOIN PayMethod ON (Refund.PayMethod_ID = PayMethod.ID)"_s);
    d.choices << audit(u"Refund"_s);
    d.clinicExpression = u"Refund.Clinic_ID"_s;
    return d;
}

TListDef items(int fmt)
{
    TListDef d;
    d.select = u"SELECT Item.ID AS ID, "_s;
    d.from = u"Item"_s;
    // One row per item and clinic of its stock rows; an item without stock rows once.
    d.joins = {u"LEFT JOIN Stock ON (Stock.Item_ID = Item.ID)"_s};
    d.where = u"WHERE (Item.ID>0) AND (Item.Deleted<>TRUE)"_s;
    d.choices << plain(u"Name"_s, u"Item"_s, u"Name"_s, true) << clinicName(u"Stock"_s, u"LEFT JOIN"_s)
              << plain(u"Sale Cost"_s, u"Item"_s, u"SaleCost"_s)
              << plain(u"Purchase Cost"_s, u"Item"_s, u"PurchaseCost"_s)
              << plain(u"TaxPercent"_s, u"Item"_s, u"TaxPercent"_s)
              << lookup(u"Category"_s, u"ItemCat"_s, u"Category"_s,
                        u"INNER JOIN ItemCat ON (Item.ItemCat_ID = ItemCat.ID)"_s)
              << person(u"Supplier"_s, u"SupPer"_s, u"Supplier"_s,
                        u"INNER JOIN Per AS SupPer ON (Item.Supplier_Per_ID = SupPer.ID)"_s, fmt)
              << plain(u"Monitor Stock"_s, u"Stock"_s, u"MonitorStock"_s)
              << plain(u"In Stock"_s, u"Stock"_s, u"InStock"_s)
              << plain(u"ReOrder Reminder"_s, u"Stock"_s, u"ReOrderReminder"_s);
    d.choices << audit(u"Item"_s);
    return d;
}

TListDef purchaseOrders(int fmt)
{
    TListDef d;
    d.select = u"SELECT PO.ID AS ID, "_s;
    d.from = u"PO"_s;
    d.where = u"WHERE (PO.ID>0)"_s;
    d.choices << clinicName(u"PO"_s) << plain(u"PO Number"_s, u"PO"_s, u"PONum"_s, true)
              << aliased(u"PO Date"_s, u"PO.DateTime"_s, u"DateTime"_s, true)
              << person(u"Supplier"_s, u"SupPer"_s, u"Supplier"_s,
                        u"INNER JOIN Per AS SupPer ON (PO.Supplier_Per_ID = SupPer.ID)"_s, fmt, true)
              << plain(u"Total"_s, u"PO"_s, u"Total"_s, true) << plain(u"Net Total"_s, u"PO"_s, u"NetTotal"_s)
              << plain(u"Tax Total"_s, u"PO"_s, u"TaxTotal"_s) << plain(u"Reference"_s, u"PO"_s, u"Reference"_s)
              << plain(u"Delivered"_s, u"PO"_s, u"Delivered"_s);
    d.choices << audit(u"PO"_s);
    d.clinicExpression = u"PO.Clinic_ID"_s;
    return d;
}

} // namespace

void RegisterBillingLists()
{
    RegisterListDef(u"TGridInvoiceFrame"_s, invoices);
    RegisterListDef(u"TGridPaymentFrame"_s, payments);
    RegisterListDef(u"TGridRefundFrame"_s, refunds);
    RegisterListDef(u"TGridItemFrame"_s, items);
    RegisterListDef(u"TGridPOFrame"_s, purchaseOrders);
}
