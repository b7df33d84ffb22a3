/*
 * Turns any exception into an ErrorPresentation: the reaction, text, caption, field and whether to
 * log. DescribeError tests exception types and message texts in a fixed order, and the first match
 * wins. Database errors go on to describeDatabase, which switches on the engine's error kind.
 * ErrorField and its helpers recover the schema's spelling of the table and column behind a unique
 * or required-field error, so the balloon can find the bound control. ErrorContext supplies the
 * logon state, connection details, date format and caption lookup, so no window is needed.
 */
#include "shell/errormessages.h"

#include "data/dbengine.h"
#include "data/schema.h"

using Reaction = ErrorPresentation::Reaction;

namespace {

QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The schema's table for an engine's spelling of its name, or none.
const TableDef *tableOf(const QString &name) { return name.isEmpty() ? nullptr : schemaTable(name); }

// The column a unique index covers, from the index's database name (table + "_idx" +
// column for the indexes the program defines), when the engine could not name it.
QString columnOfIndex(const TableDef *table, const QString &constraint)
{
    // Without the schema table there are no index definitions to match against.
    if (!table || constraint.isEmpty())
        return {};
    for (const IndexDef &index : table->indexes) {
        // The comparison ignores case because engines may fold names; for example, table "Patient"
        // with index "idxCode" matches constraint "patient_idxcode", and the index's first column
        // is returned.
        const QString objectName = table->name + QLatin1Char('_') + index.name;
        if (objectName.compare(constraint, Qt::CaseInsensitive) == 0 && !index.columns.isEmpty())
            return index.columns.first();
    }
    // A primary key is named after its table.
    if (constraint.compare(table->name + QStringLiteral("_pkey"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("ID");
    return {};
}

// Where a table or file that cannot be reached lies, for the message.
QString inaccessibleName(const EDatabaseError &e, const ErrorContext &c)
{
    // The engine's table name comes first; a local connection falls back to the database file, and
    // failing both, the engine's message is shown.
    QString name = e.table();
    if (name.isEmpty() && c.localConnection)
        name = c.databaseFile;
    if (name.isEmpty())
        name = e.message();
    else if (c.localConnection && !name.contains(QLatin1Char('/')) && !c.databaseFolder.isEmpty())
        name = c.databaseFolder + QLatin1Char('/') + name;
    return name;
}

ErrorPresentation box(Reaction reaction, const QString &text, const QString &caption)
{
    ErrorPresentation p;
    p.reaction = reaction;
    p.text = text;
    p.caption = caption;
    return p;
}

ErrorPresentation describeDatabase(const EDatabaseError &e, const ErrorContext &c)
{
    ErrorPresentation p;
    p.log = true;
    // section(1) keeps what follows the first dot, so "Patient.Code" gives "Code", which is then
    // passed through fieldCaption when one is set; an empty field gives an empty caption.
    auto caption = [&](const QString &field) {
        const QString column = field.section(QLatin1Char('.'), 1);
        return c.fieldCaption ? c.fieldCaption(column) : column;
    };
    switch (e.kind()) {
    case DbErrorKind::UniqueValue:
        // ErrorField may return empty when the column cannot be told, leaving the quoted caption
        // empty too.
        p.field = ErrorField(e);
        p.reaction = Reaction::FieldBalloon;
        p.text = QStringLiteral("The field value for ") + quoted(caption(p.field))
                 + QStringLiteral(" must be unique for each record, but another record is already using this "
                                  "value.\r\rPlease enter a different value.");
        p.caption = QStringLiteral("Unique Field Value Is Required");
        break;
    case DbErrorKind::RequiredField:
        p.field = ErrorField(e);
        p.reaction = Reaction::FieldBalloon;
        p.text = QStringLiteral("Please enter a value for the field ") + quoted(caption(p.field)) + QLatin1Char('.');
        p.caption = QStringLiteral("Required Field Is Empty");
        break;
    case DbErrorKind::RecordLocked:
        p.reaction = Reaction::WarningBox;
        p.text = QStringLiteral("The record you are trying to update is currently locked\rby another user or "
                                "process.\r\r[")
                 + e.message() + QLatin1Char(']');
        p.caption = QStringLiteral("Record in Use");
        break;
    case DbErrorKind::TableInaccessible:
        p.text = QStringLiteral("The following database table has become inaccessible :-\r") + inaccessibleName(e, c)
                 + QStringLiteral("\r\r")
                 + QStringLiteral("If you are accessing this database over a network then the most likely cause is\r")
                 + QStringLiteral("that your network connection is inaccessible. If you are running on a wireless\r")
                 + QStringLiteral("network then it could also mean that your connection has been temporarily dropped.");
        // Only a logged-on user gets the choice to log off; before logon a plain error box with
        // its own caption is shown.
        if (c.loggedOn) {
            p.reaction = Reaction::IgnoreOrLogOff;
            p.text += QStringLiteral("\r\r")
                      + QStringLiteral("You can either ignore this error and continue trying to use the program or "
                                       "you can\r")
                      + QStringLiteral("log off and then back on again to try to re-establish your network "
                                       "connection.");
            p.caption = QStringLiteral("Unable to Access Database Table");
        } else {
            p.reaction = Reaction::ErrorBox;
            p.caption = QStringLiteral("Unable to Access Database");
        }
        break;
    case DbErrorKind::AccessDenied:
        p.text = QStringLiteral("Windows has denied access to the following database table :-\r")
                 + inaccessibleName(e, c) + QStringLiteral("\r\r")
                 + QStringLiteral("If you are accessing the database over a network please check with your network\r")
                 + QStringLiteral("administrator that you have FULL access to the Ambrovex Database folder.");
        if (c.loggedOn) {
            p.reaction = Reaction::IgnoreOrLogOff;
            p.text += QStringLiteral("\r\r")
                      + QStringLiteral("You can either ignore this error and continue trying to use the program or "
                                       "you can\r")
                      + QStringLiteral("log off for now and then log back on when you have resolved the access "
                                       "problem.");
            p.caption = QStringLiteral("Access Denied to Database Table");
        } else {
            p.reaction = Reaction::ErrorBox;
            p.caption = QStringLiteral("Access Denied to Database");
        }
        break;
    case DbErrorKind::ConnectionLost:
    // A lost connection and one that could never be made are handled alike.
    case DbErrorKind::CannotConnect:
        p.reaction = Reaction::ErrorBox;
        p.connectionLost = true;
        p.text = QStringLiteral("Your connection to the database server has failed.\rPlease check that the server is "
                                "running and that you\rcan access to it. You will now be logged off.");
        p.caption = QStringLiteral("Database Server Connection Lost");
        break;
    case DbErrorKind::Cancelled:
        // The user pressed Cancel: nothing went wrong.
        p.log = false;
        p.reaction = Reaction::Nothing;
        break;
    case DbErrorKind::Other:
        // No text or caption is set here; the database error window shows the error itself.
        p.reaction = Reaction::DatabaseWindow;
        break;
    }
    return p;
}

} // namespace

QString ErrorField(const EDatabaseError &e)
{
    // table is null when the schema has no table under the engine's name, and the engine's
    // spelling is then used as it stands.
    const TableDef *table = tableOf(e.table());
    QString column = e.column();
    if (column.isEmpty())
        column = columnOfIndex(table, e.constraintName());
    if (column.isEmpty())
        return {};
    // Engines may fold names to lower case; forms are bound by the schema's spelling.
    QString tableName = table ? table->name : e.table();
    // The schema's spelling replaces the engine's, so "patient"/"code" becomes "Patient.Code" when
    // the schema spells them that way.
    if (table) {
        if (const ColumnDef *c = table->column(column))
            column = c->name;
    }
    return tableName + QLatin1Char('.') + column;
}

ErrorPresentation DescribeError(const std::exception &error, const ErrorContext &context)
{
    // A silent abort returns the default presentation: Nothing, and not logged.
    if (dynamic_cast<const ESilentAbort *>(&error))
        return {};
    if (const auto *friendly = dynamic_cast<const EFriendlyException *>(&error))
        return box(Reaction::WarningBox, friendly->text(), friendly->caption());
    if (const auto *open = dynamic_cast<const EFOpenError *>(&error))
        return box(Reaction::WarningBox,
                   QStringLiteral("There was an error opening a file, most likely because it is locked by another "
                                  "program.\rThe full error message is :-\r\r")
                       + open->message(),
                   QStringLiteral("Error Opening File"));

    const auto *own = dynamic_cast<const EAmbrovexError *>(&error);
    // Exceptions from outside the program give their what() text, decoded with the local 8-bit
    // encoding.
    const QString message = own ? own->message() : QString::fromLocal8Bit(error.what());
    // These text checks run before the database check, so a database error whose message matches
    // becomes a warning box. "Invalid Date" is matched with case, the other two without.
    if (message.contains(QStringLiteral("Invalid Date")))
        return box(Reaction::WarningBox,
                   QStringLiteral("Please make sure that dates are entered\rin the format : ") + context.shortDateFormat,
                   QStringLiteral("Invalid Date Entered"));
    if (message.contains(QStringLiteral("not a valid floating"), Qt::CaseInsensitive)
        || message.contains(QStringLiteral("value out of bounds"), Qt::CaseInsensitive))
        return box(Reaction::WarningBox, QStringLiteral("You have entered an invalid value - please try again."),
                   QStringLiteral("Invalid Value Entered"));

    if (const auto *db = dynamic_cast<const EDatabaseError *>(&error)) {
        if (context.connectionLost) {
            // Already on the way to the logon view: recorded, not shown again.
            ErrorPresentation p;
            p.log = true;
            return p;
        }
        return describeDatabase(*db, context);
    }

    // Anything unmatched goes to the problem window and is logged.
    ErrorPresentation p;
    p.reaction = Reaction::ProblemWindow;
    p.log = true;
    return p;
}
