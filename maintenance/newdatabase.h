#pragma once
#include "data/dmdb.h"

#include <QString>

#include <functional>

// Fixed IDs of the rows a new database starts with: the first row of each table the
// creation writes takes this ID, further rows count on from it.
inline constexpr qint64 kNewDatabaseFirstID = 1000000000000000001LL;

// Makes the whole schema in the database db is connected to, in one transaction:
// every table with its indexes, placeholder row and change counter, the initial
// custom forms, and the Setting rows DBNAME (dbName) and DBVERSION. Raises
// EFriendlyException when the database already holds tables; nothing is changed then.
void CreateDatabaseSchema(TdmDB &db, const QString &dbName);

// What to write into a new database once its schema is made (sample data). It runs in
// the same transaction as the schema, before the creation counts as done, so its
// failure leaves no database behind.
using DatabaseFiller = std::function<void(TdmDB &db)>;

// A new local database in folder, which must not exist or be empty.
//
// The creation holds an exclusive lock on folder for its whole run (a lock file
// beside it: LocalCreationLockFile), so a second creation of the same folder is
// refused at once rather than racing the first. The database is built in a private
// staging folder beside folder (0700, the database file 0600) and renamed into place
// only once it is complete: nobody ever sees a half-made database at folder, and a
// run killed part-way leaves only its staging folder, which the next creation of
// the same folder removes. On failure only what this run made is removed; a folder
// that appeared at folder meanwhile is never touched. work (may be none) shows the
// progress.
void CreateLocalDatabase(const QString &folder, const QString &dbName, const DatabaseFiller &fill = {},
                         TWork *work = nullptr);

// As CreateLocalDatabase, except that a database already at folder is replaced: the
// new one is built complete first and the old folder goes only once the new one is in
// its place. Refused while the old one is open (LocalDatabaseInUse). A link at folder
// is removed, never what it points to.
void ReplaceLocalDatabase(const QString &folder, const QString &dbName, const DatabaseFiller &fill = {},
                          TWork *work = nullptr);

// The lock file a local creation of folder holds: a hidden file beside it.
QString LocalCreationLockFile(const QString &folder);

struct ServerCreation {
    QString database;
    QString role;
    bool databaseCreated = false;
    bool roleCreated = false;
};

// A new database on a PostgreSQL server. Connects as the administrator (adminUser,
// adminPassword; an empty user means libpq's default), creates the program's server
// role (account.user) when missing and the database when missing, owned by that
// role, and makes the schema in it as that role. database empty: account.database.
// The schema and what fill writes are one transaction, so a creation stopped
// part-way leaves an empty database, never one that looks complete; what this call
// created is removed again when the schema cannot be made. The whole run holds the
// advisory lock hashtext(ServerCreationLockKey(database)) in the server's "postgres"
// database: a second creation of the same database is refused meanwhile.
ServerCreation CreateServerDatabase(const QString &host, int port, const QString &database, const QString &dbName,
                                    const QString &adminUser, const QString &adminPassword,
                                    const ServerAccount &account, const DatabaseFiller &fill = {},
                                    TWork *work = nullptr);

QString ServerCreationLockKey(const QString &database);
