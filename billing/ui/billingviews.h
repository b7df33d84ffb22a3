#pragma once

class TMainForm;

// Hands the invoice, payment, refund, item and purchase order lists to the main window (and registers their lists).
void RegisterBillingViews(TMainForm &main);
