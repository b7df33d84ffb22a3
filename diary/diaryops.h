#pragma once
#include "data/currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>

class TdmDB;
class TMemTable;

// The database operations on appointments and waiting-list entries that work
// outside the record classes. Each runs through the database module (logged,
// translated for the engine) and announces what it changed.

// Appointments the diary shows from the first day to the end day (the day after the
// last one wanted; a day of padding is added), optionally limited by an extra
// condition. The rows replace the table's contents, each appointment once: those
// that start in the window, those that started before it and are still running in
// it, and series that started before it and may still have occurrences in it. An
// end day on or after 1 January 2100 loads everything from the first day on.
void LoadDiaryApps(TdmDB &db, TMemTable &table, const QString &extraCondition, const QDate &first,
                   const QDate &end);
// The statement LoadDiaryApps runs.
QString DiaryAppsSQL(const QString &extraCondition, const QDate &first, const QDate &end);

// Unlinks the appointment's sessions and deletes it, and a series' own stored
// occurrences with it, in one transaction; announces the deletion. Nothing for an ID <= 0.
void DeleteApp(TdmDB &db, qint64 appID);
void DeleteAppWait(TdmDB &db, qint64 waitID);

struct AppPatientNames {
    QString title;
    QString firstname;
    QString lastname;
};
// The person's name parts; all empty for an ID <= 0 or a missing person.
AppPatientNames GetPatientNames(TdmDB &db, qint64 perID);
// Rewrites the copied name in every appointment of the person.
void UpdateAppPatientName(TdmDB &db, const QString &title, const QString &firstname, const QString &lastname,
                          qint64 perID);

// The start of the person's latest appointment before now / earliest from now on;
// invalid when there is none (or for an ID <= 0).
QDateTime GetLastAppBefore(TdmDB &db, qint64 perID, const QDateTime &now = QDateTime::currentDateTime());
QDateTime GetNextAppFrom(TdmDB &db, qint64 perID, const QDateTime &now = QDateTime::currentDateTime());
bool HasWaitEntries(TdmDB &db, qint64 perID);

// From the cached status and type lists; false / 0 for an ID <= 0 or one not listed.
bool AppStatusSendsMessage(TdmDB &db, qint64 statusID);
qint64 AppStatusFlagType(TdmDB &db, qint64 statusID);
// The type's usual length in minutes, read from its duration text: "45", "45 mins",
// "1 hr 30 mins", "1h" (hours count 60 each); 0 when the type is unknown or the text
// holds no number.
int AppTypeDuration(TdmDB &db, qint64 typeID);
int DurationTextMinutes(const QString &text);
qint64 AppTypeItem(TdmDB &db, qint64 typeID);

// ---- invoice totals ----
// Billing keeps AmtInvoiced and AmtPaid of each appointment up to date. It queues an
// appointment whenever one of its invoices or payments changes and writes the queue
// before the diary next reads, and at log-off. The diary only knows this interface;
// billing installs its implementation.
class IAppInvoiceTotals {
public:
    virtual ~IAppInvoiceTotals() = default;
    virtual void QueueAppTotals(qint64 appID) = 0;
    virtual void FlushAppTotals(TdmDB &db) = 0;
};
void SetAppInvoiceTotals(IAppInvoiceTotals *totals); // nullptr removes it
IAppInvoiceTotals *AppInvoiceTotals();
// Writes pending totals when billing is installed; nothing otherwise.
void FlushAppInvoiceTotals(TdmDB &db);

// The AmtInvoiced an appointment stores for its invoices: 0 without invoices, -1
// when it has invoices that total exactly nothing, otherwise the total.
Currency AppInvoicedAmount(int invoiceCount, const Currency &total);
// Stores both totals of one appointment (stamped) and announces the update.
void WriteAppInvoiceTotals(TdmDB &db, qint64 appID, const Currency &invoiced, const Currency &paid);

// ---- appointment history ----
// A person's appointments with the names of their staff member, type, room, status
// and clinic, the patient's name in a name format ("Patient"). An ID of -1 gives the
// columns without rows.
QString AppHistorySQL(int nameFormat, qint64 perID);
