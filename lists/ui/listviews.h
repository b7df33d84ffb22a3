#pragma once

class TMainForm;

// Registers every list view (patients, contacts, staff, cases and sessions, invoices,
// payments, refunds, items, purchase orders) with the main window. A list opens its
// records with the editor registered for them when it is made; without one, "Open"
// and "New" stay disabled.
void RegisterListViews(TMainForm &main);
