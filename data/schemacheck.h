#pragma once
#include <QString>
#include <QStringList>

class IDbEngine;
class TdmDB;

// Whether a database is one the program can work on: finished (not left half made by
// an interrupted restore or creation) and holding the tables and columns the program
// reads. Checked where a database is opened for use: logon and backup.

// The fixed tables and their columns, and the change-counter table, that the database
// lacks: "Staff" for a missing table, "Per.Lastname" for a missing column, in schema
// order. Empty for a database made as this version makes them.
QStringList MissingSchemaParts(IDbEngine &engine);

// An operation that fills a new database marks it incomplete when it starts and removes
// the mark in its last transaction, so that a database it leaves half made (the program
// stopped, the computer lost power) is refused instead of opened. `what` names the
// operation for the refusal ("Restore from Clinic.dbk"). The caller holds the transaction.
void MarkDatabaseIncomplete(TdmDB &db, const QString &what);
void MarkDatabaseComplete(TdmDB &db);
// The operation that marked the database, or empty when it is not marked (also when
// it has no Setting table).
QString IncompleteOperation(IDbEngine &engine);

// Raises EFriendlyException when the database is marked incomplete or lacks what
// MissingSchemaParts lists; the text says what is wrong and what to do.
void RequireUsableDatabase(TdmDB &db);

namespace SchemaCheckTexts {
QString incomplete(const QString &what);
// versioned: the database has its DBVERSION row.
QString missingParts(const QStringList &parts, bool versioned);
} // namespace SchemaCheckTexts
