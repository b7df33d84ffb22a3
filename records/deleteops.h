#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TdmDB;

// Deleting rows so that no reference is left pointing at a removed row. The engine
// enforces no foreign keys: these operations are what keeps references sound.
//
// For every column of every table (custom-form tables included) that refers to the
// row, a delete either clears the reference to 0 (stamped with the update stamp) or
// deletes the referring rows, which are in turn deleted by the same rules:
//
//   Cas      its sessions (as below), images, visual notes and custom-form rows go;
//            its files stay, no longer tied to the case
//   Session  its images, visual notes and custom-form rows go; its files stay, moved
//            up to the patient; appointments lose the session
//   FlagType its flags go          FormList  its values go
//   Inv      its lines and allocations go          Pay, Refund  their allocations go
//   PO       its lines go          Item      its stock rows go
//   Report   the access rights to it go
//   FeeScheme, FeeRule, Discount, DiscRule: their rules and conditions go
// and every other reference is cleared. Per, Staff and Clinic are never removed:
// they are marked deleted (SetDeleted in personops.h).
//
// Each operation runs in one transaction of the database module (rolled back and
// re-raised on error) and, once done, announces the deletion (table number, ID,
// deleted) and the tables whose rows it changed (ID -1). An ID <= 0 does nothing.

// The table a reference column points to ("GP_Per_ID" -> Per, "Practitioner_ID" ->
// Staff, "Sess_ID" -> Session), or -1 for a column that is not a reference.
int ReferencedTable(const QString &column);

// Deletes one row of a numbered table. Raises EAmbrovexError for Per, Staff and
// Clinic, and for the custom-form kinds (25, 26), which need their table's name.
void DeleteRecord(TdmDB &db, int tableNumber, qint64 id);
// Deletes several rows of one table in one transaction; announced as one change (ID -1).
void DeleteRecords(TdmDB &db, int tableNumber, const QList<qint64> &ids);
// Deletes one row of a custom form's data table.
void DeleteFormRow(TdmDB &db, const QString &formTable, qint64 id);
// Deletes the working hours of one staff member at one clinic (staff 0: the clinic's own).
void DeleteHours(TdmDB &db, qint64 clinicId, qint64 staffId);

// The custom forms' data tables ("Form_..." without "_Design") or design tables of the database.
QStringList CustomFormTables(TdmDB &db, bool design = false);
