#include "maintenance/newdatabase.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "data/pgengine.h"
#include "data/schema.h"
#include "data/schemaddl.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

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

void removeCreatedFiles(const QString &folder, bool folderExisted)
{
    QDir dir(folder);
    if (!folderExisted) {
        dir.removeRecursively();
        return;
    }
    // The folder was empty before: everything in it now is ours.
    for (const QFileInfo &f : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (f.isDir())
            QDir(f.filePath()).removeRecursively();
        else
            QFile::remove(f.filePath());
    }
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

void CreateLocalDatabase(const QString &folder, const QString &dbName, const DatabaseFiller &fill)
{
    if (folder.trimmed().isEmpty())
        throw EFriendlyException(QStringLiteral("Please select a folder where the database will be created.|"
                                                "Folder Required"));
    const QFileInfo info(folder);
    const bool existed = info.exists();
    if (existed && !info.isDir())
        throw EFriendlyException(quoted(folder) + QStringLiteral(" is a file, not a folder.|Not a Folder"));
    if (existed && !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw EFriendlyException(quoted(folder) + QStringLiteral(" already exists and is not empty.\r"
                                                                 "A new database needs a new or empty folder.|"
                                                                 "Folder Not Empty"));
    if (!QDir().mkpath(folder))
        throw EFriendlyException(QStringLiteral("An error occurred creating the new database folder.\r\r"
                                                "Please make sure your user account has sufficient\r"
                                                "access rights to create a folder in this location.|"
                                                "Unable to Create Folder"));
    TdmDB db;
    try {
        db.CreateLocal(folder);
        CreateDatabaseSchema(db, dbName);
        if (fill)
            fill(db);
        db.Disconnect();
    } catch (...) {
        db.Disconnect();
        removeCreatedFiles(folder, existed);
        throw;
    }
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
        TdmDB db;
        db.ConnectEngine(std::move(target));
        CreateDatabaseSchema(db, dbName);
        if (fill)
            fill(db);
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
