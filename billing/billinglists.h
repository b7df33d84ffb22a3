#pragma once

// Registers the invoice, payment, refund, item and purchase order lists.
void RegisterBillingLists();
