#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class TdmDB;
class TWork;
struct ServerAccount;

// Backup files (".dbk"): a standard ZIP archive holding "manifest.json" and one
// consistent SQLite snapshot of the database, whichever engine it came from. The
// manifest names every other entry with its size and SHA-256 and gives the row count
// of every table, so a restore can check the whole archive before it changes anything.
struct BackupManifest {
    struct Entry {
        QString name;
        qint64 size = 0;
        QString sha256; // lower-case hex
    };

    int formatVersion = 0;
    QString programVersion; // version text of the program that wrote it
    QString schemaVersion;  // Setting DBVERSION of the database
    QString sourceEngine;   // "SQLite" or "PostgreSQL"
    QString databaseName;   // Setting DBNAME
    QDateTime createdAt;    // UTC
    QVector<Entry> entries;
    QMap<QString, qint64> tableRows; // table name as the snapshot spells it -> rows
    // Server backups: tables in the database that no schema describes, not copied.
    QStringList skippedTables;
};

// The characters a database name loses in file and folder names.
QString CleanDatabaseName(const QString &name);
// Database name without those characters + "_" + yyyyMMdd-HHmm + ".dbk".
QString SuggestedBackupFileName(const QString &databaseName, const QDateTime &when);

// ---- Backup ----
// Writes a backup of the database db is connected to (either engine; not inside a
// transaction). The archive is written beside `file` under a temporary name, checked,
// and renamed at the end, in the transaction that sets the database's LAST_BACKUP to
// today: a cancelled (ESilentAbort) or failed backup leaves no file and no date.
BackupManifest BackupDatabase(TdmDB &db, const QString &file, TWork *work = nullptr);
// The same for the local database in folder, which nobody needs to leave.
BackupManifest BackupFolder(const QString &folder, const QString &file, TWork *work = nullptr);

// ---- Checking ----
// Reads the whole archive and checks it: entry names (nothing absolute, no "..",
// nothing outside the target folder), the manifest against the entries, sizes and
// checksums, and that the snapshot opens with the row counts the manifest gives.
// Raises EFriendlyException naming the fault; changes nothing.
BackupManifest VerifyBackup(const QString &file, TWork *work = nullptr);

// Whether another connection (this program or another copy) has the local database
// in folder open. Leaves the file in rollback-journal mode when nobody has.
bool LocalDatabaseInUse(const QString &folder);

// ---- Restore ----
struct RestoreResult {
    QString folder;     // the database folder (local restores)
    QString name;       // the name for the database list: file name cut before its first "_"
    QString keptFolder; // Replace: where the old files are now ("Restore_...")
    QStringList skippedTables; // tables of the snapshot no schema describes (server restores)
    BackupManifest manifest;
};

// The name a restored database is listed under: the file's base name cut before its first "_".
QString RestoreNameFromFile(const QString &file);
// parent + "/DB_" + cleaned name with blanks as "_", a number appended while that exists.
QString NewDatabaseFolder(const QString &parent, const QString &name);

// A new local database in NewDatabaseFolder(parent, RestoreNameFromFile(file)).
RestoreResult RestoreAsNew(const QString &file, const QString &parent, TWork *work = nullptr);
// A new local database in folder, which must not exist or be empty.
RestoreResult RestoreToFolder(const QString &file, const QString &folder, TWork *work = nullptr);
// Replaces the local database in folder: its files move into "Restore_" + yyyyMMdd-HHmm
// (a number appended if needed), the snapshot takes their place and is opened; when it
// does not open, the old files move back. Refused while the database is in use.
RestoreResult RestoreReplace(const QString &file, const QString &folder, TWork *work = nullptr);
// Copies the snapshot into the database db is connected to, which must hold no tables:
// the schema is made first, then every table's rows are copied, all in one transaction.
RestoreResult RestoreIntoDatabase(const QString &file, TdmDB &db, TWork *work = nullptr);
// A new database on a PostgreSQL server, made as CreateServerDatabase makes one (role
// and database when missing; a database that holds tables is refused), then filled
// from the snapshot as the program's account. What was created is removed again when
// the copy fails; until the copy's last commit the database is marked incomplete
// (data/schemacheck.h), so a restore that is stopped leaves a database that is refused.
// RestoreResult::folder is the database's name.
RestoreResult RestoreToServer(const QString &file, const QString &host, int port, const QString &database,
                              const QString &adminUser, const QString &adminPassword, const ServerAccount &account,
                              TWork *work = nullptr);

// The program's texts around backups, for the views and the admin tool.
namespace BackupTexts {
QString finishedBackup(const QString &file);
QString finishedRestore(const QString &file, const QString &folder);
// What a check reports when the archive and its manifest disagree.
QString manifestMismatch();
} // namespace BackupTexts
