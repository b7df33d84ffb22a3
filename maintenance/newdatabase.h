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

// What to write into a new database once its schema is made (sample data); it runs
// before the creation counts as done, so its failure removes the database again.
using DatabaseFiller = std::function<void(TdmDB &db)>;

// A new local database in folder, which must not exist or be empty. On failure
// nothing is left behind (a folder made here is removed again).
void CreateLocalDatabase(const QString &folder, const QString &dbName, const DatabaseFiller &fill = {});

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
// What this call created is removed again when the schema cannot be made.
ServerCreation CreateServerDatabase(const QString &host, int port, const QString &database, const QString &dbName,
                                    const QString &adminUser, const QString &adminPassword,
                                    const ServerAccount &account, const DatabaseFiller &fill = {},
                                    TWork *work = nullptr);
