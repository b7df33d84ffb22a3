#pragma once
#include "maintenance/newdatabase.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// The sample database: a made-up group of clinics ("Oakfield..." first) with staff,
// working hours, rooms, every category list, suppliers and stock, patients and
// contacts, and a diary of appointments from eight weeks before to eight weeks after
// the anchor date, with what the diary's past brought: treatment sessions grouped
// into cases, invoices with their lines, payments allocated to them and the account
// balances they leave, and the clinics' purchase orders.
//
// It holds together in time as a real practice's database would. The clinics opened
// six years before the anchor date and every list and staff row dates from then; a
// patient's record is made after their birth and before their first appointment
// is booked; only appointments that are over are completed, and nothing (no time
// stamp, invoice, payment, session or order) lies after "now". Titles follow age
// and sex ("Master" and "Miss" for children, "Dr" for a few adults, never young).
// Everything comes from the seed, the anchor date and "now": the same three give the
// same rows, IDs and stamps included.

inline constexpr char kSampleDatabaseName[] = "Sample Database";

struct SampleOptions {
    int patients = 500;
    // -1: about three in five of the practitioners' free slots are booked. A count
    // larger than the diary since the clinics opened can hold is cut to what fits.
    qint64 appointments = -1;
    quint32 seed = 1;
    // Invalid: the date of now.
    QDate anchor;
    // The moment the sample is made, as wall-clock time. Invalid: the current time when
    // the anchor is unset or today, else noon of the anchor date.
    QDateTime now;
    // On SQLite, each table's INSERT is compiled once and reused; off, every row goes
    // through the engine's general call (the tests compare the two).
    bool preparedInserts = true;
};

struct SampleSummary {
    int clinics = 0;
    int staff = 0;
    int practitioners = 0;
    int patients = 0;
    int contacts = 0;
    qint64 appointments = 0;
    qint64 invoices = 0;
    qint64 payments = 0;
    qint64 cases = 0;
    qint64 sessions = 0;
    int purchaseOrders = 0;
    QDate firstDay; // of the diary
    QDate lastDay;
    qint64 rows = 0; // every row written
};

// Fills a database that has just been made (CreateDatabaseSchema) and holds no data
// yet, in one transaction. The bulk rows go to the engine as bound statements, not
// through the SQL log. Raises EFriendlyException when the database already holds people.
SampleSummary FillSampleDatabase(TdmDB &db, const SampleOptions &options);

// A new local sample database in folder (which must not exist or be empty), made as
// CreateLocalDatabase makes one.
SampleSummary CreateSampleDatabase(const QString &folder, const SampleOptions &options, TWork *work = nullptr);
// A new sample database on a server; as CreateServerDatabase, then filled.
ServerCreation CreateSampleServerDatabase(const QString &host, int port, const QString &database,
                                          const QString &adminUser, const QString &adminPassword,
                                          const ServerAccount &account, const SampleOptions &options,
                                          SampleSummary *summary = nullptr);

// Does the connected database still hold the sample data? The first clinic's name
// contains "Oakfield" and a staff member JSMITH exists.
bool SampleDataPresent(TdmDB &db);
