#pragma once
#include <QString>

// The views of the main window, the record editors and the category lists, each
// identified by a small number that rights, history and recent records share.

enum ViewType : int {
    vtUnknown = 0,
    vtLogon = 1,
    vtHomePage = 2,
    vtDiary = 3,
    vtPatients = 4,
    vtContacts = 5,
    vtStaff = 6,
    vtInvoices = 7,
    vtPayments = 8,
    vtRefunds = 9,
    vtItems = 10,
    vtCases = 11,
    vtReports = 12,
    vtPurchaseOrders = 13,
    vtViewTypeCount
};

enum EditorType : int {
    etUnknown = 0,
    etAppointment = 1,
    etPatient = 2,
    etContact = 3,
    etStaff = 4,
    etCase = 5,
    etSession = 6,
    etVisualNote = 7,
    etForm = 8,
    etInvoice = 9,
    etPayment = 10,
    etRefund = 11,
    etItem = 12,
    etPurchaseOrder = 13,
    etEditorTypeCount
};

inline constexpr int kCategoryCount = 17;

// "Unknown", "Logon", "Home Page", "Appointment Diary", ...; "Unknown" outside the range.
QString ViewName(int viewType);
// "Unknown", "Appointment Editor", "Patient Editor", ...; "Unknown" outside the range.
QString EditorName(int editorType);
// "Appointment Type" ... "Staff Category"; empty outside 0..16.
QString CategoryName(int category);
