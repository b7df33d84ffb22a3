/*
 * Decides whether a database can be worked on, using two tests. The first looks for a marker row
 * in Setting, left by an operation that filled the database and did not finish. The second
 * compares the database's own catalog of tables and columns with the schema description.
 * RequireUsableDatabase checks the connection, then runs both tests in that order and turns the
 * first failure into an EFriendlyException worded by SchemaCheckTexts. MarkDatabaseIncomplete and
 * MarkDatabaseComplete add and remove the marker inside the caller's transaction.
 */
#include "data/schemacheck.h"

#include "base/exceptions.h"
#include "data/dmdb.h"
#include "data/schema.h"

#include <QDateTime>
#include <QSet>

namespace {

// Name of the marker row in Setting; the insert, the delete and the lookup all key on it.
const QString kIncompleteName = QStringLiteral("INCOMPLETE");

// Every column of every table as "table.column" in lower case.
QSet<QString> catalog(IDbEngine &engine)
{
    QSet<QString> out;
    std::unique_ptr<IDbResult> r;
    if (engine.kind() == SqlEngineKind::Postgres)
        r = engine.query(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                        "WHERE table_schema = current_schema()"));
    else
        r = engine.query(QStringLiteral("SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                                        "WHERE m.type = 'table'"));
    while (r->next()) {
        const QString table = r->value(0).toString().toLower();
        // The bare table name lets MissingSchemaParts test for a table apart from its columns; the
        // set absorbs the repeat from each column row.
        out.insert(table);
        // Both sides are lowered, so case does not matter: column Lastname of table Per is stored
        // as "per.lastname".
        out.insert(table + QLatin1Char('.') + r->value(1).toString().toLower());
    }
    return out;
}

} // namespace

QStringList MissingSchemaParts(IDbEngine &engine)
{
    const QSet<QString> present = catalog(engine);
    QVector<const TableDef *> tables = fixedTables();
    // The change-counter table is checked along with the fixed tables. It is held by value here,
    // so the pointer added to the list is good only inside this function.
    const TableDef stamp = tableStampTable();
    tables << &stamp;
    QStringList missing;
    for (const TableDef *t : tables) {
        const QString table = t->name.toLower();
        // A missing table is named once and its columns are skipped, so it does not appear again
        // for each column.
        if (!present.contains(table)) {
            missing << t->name;
            continue;
        }
        for (const ColumnDef &c : t->columns)
            if (!present.contains(table + QLatin1Char('.') + c.name.toLower()))
                missing << t->name + QLatin1Char('.') + c.name;
    }
    return missing;
}

void MarkDatabaseIncomplete(TdmDB &db, const QString &what)
{
    const QDateTime now = QDateTime::currentDateTime();
    db.engine()->execParams(
        QStringLiteral("INSERT INTO Setting (ID, Name, Value, Staff_ID, Clinic_ID, CreatedDT, CR_Staff_ID, UpdatedDT, "
                       "UP_Staff_ID) VALUES (:ID, :Name, :Value, 0, 0, :Now, :Staff, :Now, :Staff)"),
        {{QStringLiteral("ID"), db.NewID()},
         {QStringLiteral("Name"), kIncompleteName},
         {QStringLiteral("Value"), what},
         {QStringLiteral("Now"), now},
         {QStringLiteral("Staff"), db.stampStaffID()}});
}

void MarkDatabaseComplete(TdmDB &db)
{
    // Removes every row with the marker name, so a marker written twice is cleared too.
    db.engine()->execParams(QStringLiteral("DELETE FROM Setting WHERE Name = :Name"),
                            {{QStringLiteral("Name"), kIncompleteName}});
}

QString IncompleteOperation(IDbEngine &engine)
{
    try {
        auto r = engine.query(QStringLiteral("SELECT Value FROM Setting WHERE Name = :Name"),
                              {{QStringLiteral("Name"), kIncompleteName}});
        if (!r->next())
            return {};
        const QString what = r->value(0).toString();
        // An empty Value would look like "not marked" to callers that test isEmpty, so a general
        // wording stands in for it.
        return what.isEmpty() ? QStringLiteral("An operation") : what;
    } catch (const EDatabaseError &) {
        // No Setting table: MissingSchemaParts names that.
        return {};
    }
}

void RequireUsableDatabase(TdmDB &db)
{
    if (!db.Connected())
        throw EAmbrovexError(QStringLiteral("SchemaCheck"), QStringLiteral("RequireUsableDatabase"),
                             QStringLiteral("not connected to a database"));
    IDbEngine &engine = *db.engine();
    // The marker is checked before the schema: a half-filled database may also lack parts, and the
    // marker names the real cause.
    const QString what = IncompleteOperation(engine);
    if (!what.isEmpty())
        throw EFriendlyException(SchemaCheckTexts::incomplete(what));
    const QStringList missing = MissingSchemaParts(engine);
    if (missing.isEmpty())
        return;
    // A DBVERSION row only changes the wording. If the query fails, as with no Setting table, this
    // stays false and the text says the version is unknown.
    bool versioned = false;
    try {
        versioned = engine.query(QStringLiteral("SELECT ID FROM Setting WHERE Name = 'DBVERSION' AND Staff_ID = 0 "
                                                "AND Clinic_ID = 0"))
                        ->next();
    } catch (const EDatabaseError &) {
    }
    throw EFriendlyException(SchemaCheckTexts::missingParts(missing, versioned));
}

namespace SchemaCheckTexts {

QString incomplete(const QString &what)
{
    return QStringLiteral("This database was not finished: ") + what
           + QStringLiteral(" stopped before it was complete, so the database may hold only part of its data.\r\r"
                            "It cannot be used. Restore the backup again (into a new database), or remove this "
                            "database and use another one.|Incomplete Database");
}

QString missingParts(const QStringList &parts, bool versioned)
{
    // At most ten parts are listed: with 13 parts the list shows the first ten and then "... and 3
    // more".
    constexpr int kShown = 10;
    QStringList shown = parts.mid(0, kShown);
    if (parts.size() > kShown)
        shown << QStringLiteral("... and %1 more").arg(parts.size() - kShown);
    const QString list = QStringLiteral(" :-\r  ") + shown.join(QStringLiteral("\r  "));
    if (!versioned)
        return QStringLiteral("This database carries no version number, and its tables are not those of this "
                              "version of Ambrovex. It lacks")
               + list
               + QStringLiteral("\r\rIt cannot be used or updated: restore it from a backup made by Ambrovex, or "
                                "choose another database.|Database Version Unknown");
    return QStringLiteral("This database lacks tables or columns that Ambrovex needs") + list
           + QStringLiteral("\r\rIt may be damaged. It cannot be used: restore it from a backup, or choose another "
                            "database.|Database Cannot Be Used");
}

} // namespace SchemaCheckTexts
