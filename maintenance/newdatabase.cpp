#include "maintenance/newdatabase.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "data/pgengine.h"
#include "data/schema.h"
#include "data/schemaddl.h"
#include "maintenance/backup.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>

#include <libpq-fe.h>

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// libpq's own quoting, which knows the server's encoding and rules.
QString pgIdentifier(PgEngine &engine, const QString &name)
{
    const QByteArray raw = name.toUtf8();
    char *escaped = PQescapeIdentifier(engine.handle(), raw.constData(), size_t(raw.size()));
    if (!escaped)
        throw EDatabaseError(DbErrorKind::Other, QString::fromUtf8(PQerrorMessage(engine.handle())).trimmed());
    const QString out = QString::fromUtf8(escaped);
    PQfreemem(escaped);
    return out;
}

QString pgLiteral(PgEngine &engine, const QByteArray &raw)
{
    char *escaped = PQescapeLiteral(engine.handle(), raw.constData(), size_t(raw.size()));
    if (!escaped)
        throw EDatabaseError(DbErrorKind::Other, QString::fromUtf8(PQerrorMessage(engine.handle())).trimmed());
    const QString out = QString::fromUtf8(escaped);
    PQfreemem(escaped);
    return out;
}

bool exists(PgEngine &engine, const QString &sql, const QString &name)
{
    auto r = engine.query(sql, {BoundParam{QStringLiteral("Name"), name}});
    return r->next();
}

std::unique_ptr<PgEngine> connectServer(const QString &host, int port, const QString &database, const QString &user,
                                        const QString &password)
{
    PgConnectParams p;
    p.host = host;
    p.port = port;
    p.database = database;
    p.user = user;
    p.password = password;
    auto engine = std::make_unique<PgEngine>();
    try {
        engine->open(p);
    } catch (const EDatabaseError &e) {
        throw EFriendlyException(QStringLiteral("Unable to connect to server on ") + host + QStringLiteral(" (port ")
                                 + QString::number(port) + QStringLiteral(").\r")
                                 + QStringLiteral("Please check the database server is running and try again.\r\r")
                                 + e.message() + QStringLiteral("|Server Connection Failed"));
    }
    return engine;
}

void createRole(PgEngine &admin, const ServerAccount &account)
{
    QString sql = QStringLiteral("CREATE ROLE ") + pgIdentifier(admin, account.user) + QStringLiteral(" LOGIN");
    if (!account.password.isEmpty()) {
        // The server gets the password's verifier, never the password itself, so it
        // cannot turn up in the server's statement log.
        char *verifier = PQencryptPasswordConn(admin.handle(), account.password.toUtf8().constData(),
                                               account.user.toUtf8().constData(), nullptr);
        if (!verifier)
            throw EDatabaseError(DbErrorKind::Other, QString::fromUtf8(PQerrorMessage(admin.handle())).trimmed());
        const QByteArray v(verifier);
        PQfreemem(verifier);
        sql += QStringLiteral(" PASSWORD ") + pgLiteral(admin, v);
    }
    admin.execScript(sql);
}

// The target of a local creation: its clean absolute path, the folder it goes into
// and its own name.
struct LocalTarget {
    QString path;
    QString parent;
    QString name;
};

LocalTarget localTarget(const QString &folder)
{
    LocalTarget t;
    t.path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QFileInfo info(t.path);
    t.parent = info.absolutePath();
    t.name = info.fileName();
    return t;
}

// Hidden folders beside the target: where a database is built (".Name.new-XXXXXX")
// and where a replaced one waits to be removed (".Name.old-XXXXXX").
QString sideFolderPrefix(const LocalTarget &t, const char *kind)
{
    return QLatin1Char('.') + t.name + QLatin1Char('.') + QLatin1String(kind) + QLatin1Char('-');
}

constexpr int kSideFolderRandomLength = 6; // the XXXXXX of QTemporaryDir

// Removes what an earlier creation of the same target left when it was killed
// part-way. Called only while holding the target's lock: no live run owns them.
void removeLeftovers(const LocalTarget &t)
{
    const QStringList prefixes = {sideFolderPrefix(t, "new"), sideFolderPrefix(t, "old")};
    const QFileInfoList entries =
        QDir(t.parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &f : entries)
        for (const QString &prefix : prefixes)
            if (f.fileName().startsWith(prefix) && f.fileName().size() == prefix.size() + kSideFolderRandomLength)
                QDir(f.absoluteFilePath()).removeRecursively();
}

EFriendlyException folderNotEmpty(const QString &folder)
{
    return EFriendlyException(quoted(folder) + QStringLiteral(" already exists and is not empty.\r"
                                                              "A new database needs a new or empty folder.|"
                                                              "Folder Not Empty"));
}

EFriendlyException unableToCreateFolder()
{
    return EFriendlyException(QStringLiteral("An error occurred creating the new database folder.\r\r"
                                             "Please make sure your user account has sufficient\r"
                                             "access rights to create a folder in this location.|"
                                             "Unable to Create Folder"));
}

bool isEmptyFolder(const QString &folder)
{
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// What may be at the target: nothing, an empty folder, or (when replacing) a database.
void checkTarget(const LocalTarget &t, const QString &asGiven, bool replace)
{
    const QFileInfo info(t.path);
    if (info.isSymLink() && replace)
        return;
    if (!info.exists())
        return;
    if (!info.isDir())
        throw EFriendlyException(quoted(asGiven) + QStringLiteral(" is a file, not a folder.|Not a Folder"));
    if (!replace && !isEmptyFolder(t.path))
        throw folderNotEmpty(asGiven);
}

// rename(2) puts a folder in place of nothing or of an empty folder, atomically, and
// refuses a folder that holds anything: whatever appeared there meanwhile stays.
bool renameFolder(const QString &from, const QString &to, int *error = nullptr)
{
    const int rc = ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
    if (error)
        *error = rc == 0 ? 0 : errno;
    return rc == 0;
}

void moveIntoPlace(const QString &staging, const LocalTarget &t, const QString &asGiven, bool replace)
{
    const QFileInfo current(t.path);
    if (replace && current.isSymLink()) {
        QFile::remove(t.path); // never the folder a link points to
    } else if (replace && current.exists() && !isEmptyFolder(t.path)) {
        if (LocalDatabaseInUse(t.path))
            throw EFriendlyException(QStringLiteral("The database in ") + quoted(asGiven)
                                     + QStringLiteral(" is in use. Please make sure everyone is logged off "
                                                      "from it before replacing it.|Database In Use"));
        // The old folder steps aside into an empty hidden folder made for it, the new
        // one takes its place, and only then is the old one removed.
        QTemporaryDir retired(t.parent + QLatin1Char('/') + sideFolderPrefix(t, "old") + QStringLiteral("XXXXXX"));
        if (!retired.isValid() || !renameFolder(t.path, retired.path()))
            throw EFriendlyException(quoted(asGiven) + QStringLiteral(" could not be replaced.|Unable to Replace "
                                                                      "Database"));
        if (!renameFolder(staging, t.path)) {
            renameFolder(retired.path(), t.path);
            retired.setAutoRemove(false);
            throw EFriendlyException(quoted(asGiven) + QStringLiteral(" could not be replaced.|Unable to Replace "
                                                                      "Database"));
        }
        return; // retired removes the old database
    }
    int error = 0;
    if (renameFolder(staging, t.path, &error))
        return;
    if (error == ENOTEMPTY || error == EEXIST)
        throw folderNotEmpty(asGiven);
    if (error == ENOTDIR)
        throw EFriendlyException(quoted(asGiven) + QStringLiteral(" is a file, not a folder.|Not a Folder"));
    throw unableToCreateFolder();
}

void createLocal(const QString &folder, const QString &dbName, const DatabaseFiller &fill, TWork *work, bool replace)
{
    if (folder.trimmed().isEmpty())
        throw EFriendlyException(QStringLiteral("Please select a folder where the database will be created.|"
                                                "Folder Required"));
    const LocalTarget t = localTarget(folder);
    checkTarget(t, folder, replace);
    if (!QDir().mkpath(t.parent))
        throw unableToCreateFolder();

    // Held until the database is in place. A lock left by a run that died is taken
    // over; one held by a live run, however long it has been working, is not.
    QLockFile lock(LocalCreationLockFile(t.path));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError)
            throw EFriendlyException(QStringLiteral("A database is already being created in ") + quoted(folder)
                                     + QStringLiteral(".\rPlease wait until it is finished, or choose another "
                                                      "folder.|Database Being Created"));
        throw unableToCreateFolder();
    }
    // Someone may have finished a creation of the same folder while we looked.
    checkTarget(t, folder, replace);
    removeLeftovers(t);

    // QTemporaryDir makes the folder with mode 0700.
    QTemporaryDir staging(t.parent + QLatin1Char('/') + sideFolderPrefix(t, "new") + QStringLiteral("XXXXXX"));
    if (!staging.isValid())
        throw unableToCreateFolder();
    TdmDB db;
    db.setWork(work);
    try {
        db.CreateLocal(staging.path());
        QFile::setPermissions(TdmDB::databaseFile(staging.path()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        db.BeginTrans();
        CreateDatabaseSchema(db, dbName);
        if (fill)
            fill(db);
        db.CommitTrans();
        db.Disconnect();
    } catch (...) {
        db.RollbackTrans();
        db.Disconnect();
        throw; // staging goes with its contents
    }
    moveIntoPlace(staging.path(), t, folder, replace);
    staging.setAutoRemove(false);
}

} // namespace

void CreateDatabaseSchema(TdmDB &db, const QString &dbName)
{
    if (!db.Connected())
        throw EAmbrovexError(QStringLiteral("CreateDatabaseSchema"), QStringLiteral("Create"),
                             QStringLiteral("not connected to a database"));
    IDbEngine &engine = *db.engine();
    if (!engine.tableNames().isEmpty())
        throw EFriendlyException(QStringLiteral("The database is not empty: it already holds tables.\r"
                                                "A new database can only be made in an empty database.|"
                                                "Database Not Empty"));

    TWorkScope work(db.work(), QStringLiteral("Creating a new database"));
    const QDateTime now = QDateTime::currentDateTime();
    // The statements are already in the engine's dialect: they go to the engine
    // directly rather than through the translation and the SQL log of ExecSQL.
    db.BeginTrans();
    try {
        for (const QString &statement : SchemaDdl::databaseStatements(engine.kind()))
            engine.execScript(statement);
        const QString insert = QStringLiteral(
            "INSERT INTO Setting (ID, Name, Value, Staff_ID, Clinic_ID, CreatedDT, CR_Staff_ID, UpdatedDT, UP_Staff_ID) "
            "VALUES (:ID, :Name, :Value, 0, 0, :Now, 0, :Now, 0)");
        engine.execParams(insert, {{QStringLiteral("ID"), kNewDatabaseFirstID},
                                   {QStringLiteral("Name"), QStringLiteral("DBNAME")},
                                   {QStringLiteral("Value"), dbName},
                                   {QStringLiteral("Now"), now}});
        engine.execParams(insert, {{QStringLiteral("ID"), kNewDatabaseFirstID + 1},
                                   {QStringLiteral("Name"), QStringLiteral("DBVERSION")},
                                   {QStringLiteral("Value"), schemaVersion()},
                                   {QStringLiteral("Now"), now}});
        db.CommitTrans();
    } catch (...) {
        db.RollbackTrans();
        throw;
    }
}

void CreateLocalDatabase(const QString &folder, const QString &dbName, const DatabaseFiller &fill, TWork *work)
{
    createLocal(folder, dbName, fill, work, false);
}

void ReplaceLocalDatabase(const QString &folder, const QString &dbName, const DatabaseFiller &fill, TWork *work)
{
    createLocal(folder, dbName, fill, work, true);
}

QString ServerCreationLockKey(const QString &database)
{
    return QStringLiteral("ambrovex-create:") + database;
}

QString LocalCreationLockFile(const QString &folder)
{
    const LocalTarget t = localTarget(folder);
    return t.parent + QStringLiteral("/.") + t.name + QStringLiteral(".lock");
}

ServerCreation CreateServerDatabase(const QString &host, int port, const QString &database, const QString &dbName,
                                    const QString &adminUser, const QString &adminPassword,
                                    const ServerAccount &account, const DatabaseFiller &fill, TWork *work)
{
    ServerCreation result;
    result.database = database.isEmpty() ? account.database : database;
    result.role = account.user;
    if (result.database.isEmpty())
        throw EFriendlyException(QStringLiteral("No database name was given and the server account names none.|"
                                                "Database Name Required"));
    TWorkScope progress(work, QStringLiteral("Creating a new database"));

    // Roles and databases are made from the server's maintenance database.
    std::unique_ptr<PgEngine> admin = connectServer(host, port, QStringLiteral("postgres"), adminUser, adminPassword);
    QString adminName;
    {
        auto r = admin->query(QStringLiteral("SELECT current_user"));
        if (r->next())
            adminName = r->value(0).toString();
    }
    const bool asRole = !result.role.isEmpty() && result.role != adminName;
    // One creation of a database at a time: the lock lasts as long as this connection.
    {
        auto r = admin->query(QStringLiteral("SELECT pg_try_advisory_lock(hashtext(:Key))"),
                              {BoundParam{QStringLiteral("Key"), ServerCreationLockKey(result.database)}});
        if (!r->next() || !r->value(0).toBool())
            throw EFriendlyException(QStringLiteral("The database ") + quoted(result.database)
                                     + QStringLiteral(" is already being created on ") + host
                                     + QStringLiteral(".\rPlease wait until it is finished.|Database Being Created"));
    }

    auto undo = [&] {
        try {
            if (result.databaseCreated)
                admin->execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + pgIdentifier(*admin, result.database)
                                  + QStringLiteral(" WITH (FORCE)"));
            if (result.roleCreated)
                admin->execScript(QStringLiteral("DROP ROLE IF EXISTS ") + pgIdentifier(*admin, result.role));
        } catch (const std::exception &) {
            // What could not be removed stays; the original error is the one to report.
        }
    };

    try {
        if (asRole && !exists(*admin, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = :Name"), result.role)) {
            try {
                createRole(*admin, account);
                result.roleCreated = true;
            } catch (const EDatabaseError &) {
                // Another creation may have made it meanwhile; only a role still missing is an error.
                if (!exists(*admin, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = :Name"), result.role))
                    throw;
            }
        }
        if (!exists(*admin, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :Name"), result.database)) {
            QString sql = QStringLiteral("CREATE DATABASE ") + pgIdentifier(*admin, result.database);
            if (asRole)
                sql += QStringLiteral(" OWNER ") + pgIdentifier(*admin, result.role);
            admin->execScript(sql + QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"));
            result.databaseCreated = true;
        }

        auto target = connectServer(host, port, result.database, adminUser, adminPassword);
        // Made as the program's role, every table belongs to the account that will use it.
        if (asRole)
            target->execScript(QStringLiteral("SET ROLE ") + pgIdentifier(*target, result.role));
        // Schema and rows in one transaction: a creation stopped part-way leaves an empty
        // database, never one that looks complete.
        TdmDB db;
        db.ConnectEngine(std::move(target));
        db.setWork(work);
        db.BeginTrans();
        try {
            CreateDatabaseSchema(db, dbName);
            if (fill)
                fill(db);
            db.CommitTrans();
        } catch (...) {
            db.RollbackTrans();
            throw;
        }
        // A server plans from its statistics, which a bulk load leaves empty; left alone,
        // its background vacuum would also read every new row during the first minutes.
        if (fill)
            db.engine()->execScript(QStringLiteral("VACUUM (ANALYZE)"));
        db.Disconnect();
    } catch (const EDatabaseError &e) {
        undo();
        throw EFriendlyException(QStringLiteral("The database ") + quoted(result.database)
                                 + QStringLiteral(" could not be created on ") + host + QStringLiteral(" (port ")
                                 + QString::number(port) + QStringLiteral(").\r\r") + e.message()
                                 + QStringLiteral("|Unable to Create Database"));
    } catch (...) {
        undo();
        throw;
    }
    return result;
}
