/*
 * Checks how DescribeError turns an exception and an ErrorContext into an ErrorPresentation: the
 * reaction to take, the message text and caption, the field to point at, whether to log, and
 * whether the connection is now lost. Two table-driven tests cover user-input errors and database
 * conditions. A third checks that once the context records a lost connection, later database
 * errors are only logged. Each case is compared field by field, and what() is streamed into every
 * expectation so a failing row names its own error.
 */
#include <gtest/gtest.h>

#include "data/dbengine.h"
#include "shell/errormessages.h"

using Reaction = ErrorPresentation::Reaction;

namespace {

// Builds the context every case shares. fieldCaption wraps the column in angle brackets so each
// expected text shows which name was asked for. The rows show that lower-case "paynum" reaches it
// as "PayNum".
ErrorContext context(bool loggedOn)
{
    ErrorContext c;
    c.loggedOn = loggedOn;
    c.databaseFolder = QStringLiteral("/srv/clinic");
    c.databaseFile = QStringLiteral("/srv/clinic/ambrovex.db");
    // This format appears word for word in the invalid-date message below.
    c.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    c.fieldCaption = [](const QString &column) { return QStringLiteral("<") + column + QStringLiteral(">"); };
    return c;
}

} // namespace

TEST(ErrorMessages, UserInputErrors)
{
    // Each case throws rather than building the exception, so DescribeError receives it exactly as
    // caught through std::exception.
    struct Case {
        std::function<void()> raise;
        Reaction reaction;
        QString text;
        QString caption;
        bool log;
    };
    // In the friendly exception, the part after "|" becomes the caption. The upper-case "NOT A
    // VALID FLOATING" wording still maps to the invalid-value message, so that match ignores case.
    // An EAmbrovexError that no rule recognises goes to the problem window with empty texts. It is
    // the only row that logs.
    const std::vector<Case> cases = {
        {[] { throw EFriendlyException(QStringLiteral("Do this first.|Not Yet")); }, Reaction::WarningBox,
         "Do this first.", "Not Yet", false},
        {[] { throw EFOpenError(QStringLiteral("Cannot open /tmp/x.doc")); }, Reaction::WarningBox,
         "There was an error opening a file, most likely because it is locked by another program.\rThe full error "
         "message is :-\r\rCannot open /tmp/x.doc",
         "Error Opening File", false},
        {[] { throw EAmbrovexError(QStringLiteral("'31/02/2005' is not a valid date: Invalid Date")); },
         Reaction::WarningBox, "Please make sure that dates are entered\rin the format : dd/MM/yyyy",
         "Invalid Date Entered", false},
        {[] { throw std::runtime_error("'1,2.3' is NOT A VALID FLOATING point value"); }, Reaction::WarningBox,
         "You have entered an invalid value - please try again.", "Invalid Value Entered", false},
        {[] { throw EAmbrovexError(QStringLiteral("Value out of bounds")); }, Reaction::WarningBox,
         "You have entered an invalid value - please try again.", "Invalid Value Entered", false},
        {[] { throw ESilentAbort(); }, Reaction::Nothing, "", "", false},
        {[] { throw EAmbrovexError(QStringLiteral("TThing.Do failed : oops")); }, Reaction::ProblemWindow, "", "",
         true},
    };
    for (const Case &c : cases) {
        try {
            c.raise();
            // Reached only if raise returned without throwing.
            FAIL();
        } catch (const std::exception &e) {
            // Every row here is logged on, and none may report a lost connection.
            const ErrorPresentation p = DescribeError(e, context(true));
            EXPECT_EQ(p.reaction, c.reaction) << e.what();
            EXPECT_EQ(p.text, c.text) << e.what();
            EXPECT_EQ(p.caption, c.caption) << e.what();
            EXPECT_EQ(p.log, c.log) << e.what();
            EXPECT_FALSE(p.connectionLost);
        }
    }
}

TEST(ErrorMessages, DatabaseConditions)
{
    // The table name "Per" is joined to databaseFolder with "/", giving "/srv/clinic/Per".
    const QString inaccessible =
        "The following database table has become inaccessible :-\r/srv/clinic/Per\r\r"
        "If you are accessing this database over a network then the most likely cause is\r"
        "that your network connection is inaccessible. If you are running on a wireless\r"
        "network then it could also mean that your connection has been temporarily dropped.";
    // Unlike the inaccessible text, this names databaseFile rather than the table.
    const QString denied = "Windows has denied access to the following database table :-\r/srv/clinic/ambrovex.db\r\r"
                           "If you are accessing the database over a network please check with your network\r"
                           "administrator that you have FULL access to the Ambrovex Database folder.";
    // The rows build each error from a kind, a message and, where needed, a code, table, column
    // and index, in the order the calls show.
    struct Case {
        EDatabaseError error;
        bool loggedOn;
        Reaction reaction;
        QString text;
        QString caption;
        QString field;
        bool lost;
    };
    // The first unique row derives the field "Pay.PayNum" from table "pay" and column "paynum".
    // The second, with an empty column, derives "PO.PONum" from the index name alone. Being logged
    // on turns TableInaccessible and AccessDenied from an error box into IgnoreOrLogOff, with the
    // extra paragraph and "Table" added to the caption. Only ConnectionLost sets lost.
    const std::vector<Case> cases = {
        {EDatabaseError(DbErrorKind::UniqueValue, "dup", "23505", "pay", "paynum"), true, Reaction::FieldBalloon,
         "The field value for \"<PayNum>\" must be unique for each record, but another record is already using this "
         "value.\r\rPlease enter a different value.",
         "Unique Field Value Is Required", "Pay.PayNum", false},
        // Inside a failed server transaction only the index is known.
        {EDatabaseError(DbErrorKind::UniqueValue, "dup", "23505", "po", "", "po_idxponum"), true,
         Reaction::FieldBalloon,
         "The field value for \"<PONum>\" must be unique for each record, but another record is already using this "
         "value.\r\rPlease enter a different value.",
         "Unique Field Value Is Required", "PO.PONum", false},
        {EDatabaseError(DbErrorKind::RequiredField, "null", "1299", "Staff", "KnownAs"), false,
         Reaction::FieldBalloon, "Please enter a value for the field \"<KnownAs>\".", "Required Field Is Empty",
         "Staff.KnownAs", false},
        {EDatabaseError(DbErrorKind::RecordLocked, "database is locked"), true, Reaction::WarningBox,
         "The record you are trying to update is currently locked\rby another user or process.\r\r[database is "
         "locked]",
         "Record in Use", "", false},
        {EDatabaseError(DbErrorKind::TableInaccessible, "no such table", "1", "Per"), false, Reaction::ErrorBox,
         inaccessible, "Unable to Access Database", "", false},
        {EDatabaseError(DbErrorKind::TableInaccessible, "no such table", "1", "Per"), true, Reaction::IgnoreOrLogOff,
         inaccessible + "\r\rYou can either ignore this error and continue trying to use the program or you can\r"
                        "log off and then back on again to try to re-establish your network connection.",
         "Unable to Access Database Table", "", false},
        {EDatabaseError(DbErrorKind::AccessDenied, "readonly"), false, Reaction::ErrorBox, denied,
         "Access Denied to Database", "", false},
        {EDatabaseError(DbErrorKind::AccessDenied, "readonly"), true, Reaction::IgnoreOrLogOff,
         denied + "\r\rYou can either ignore this error and continue trying to use the program or you can\r"
                  "log off for now and then log back on when you have resolved the access problem.",
         "Access Denied to Database Table", "", false},
        {EDatabaseError(DbErrorKind::ConnectionLost, "server closed the connection"), true, Reaction::ErrorBox,
         "Your connection to the database server has failed.\rPlease check that the server is running and that "
         "you\rcan access to it. You will now be logged off.",
         "Database Server Connection Lost", "", true},
        {EDatabaseError(DbErrorKind::Other, "syntax error"), true, Reaction::DatabaseWindow, "", "", "", false},
        {EDatabaseError(DbErrorKind::Cancelled, "cancelled"), true, Reaction::Nothing, "", "", "", false},
    };
    // No throw is needed here, because DescribeError takes the error object directly.
    for (const Case &c : cases) {
        const ErrorPresentation p = DescribeError(c.error, context(c.loggedOn));
        EXPECT_EQ(p.reaction, c.reaction) << c.error.what();
        EXPECT_EQ(p.text, c.text) << c.error.what();
        EXPECT_EQ(p.caption, c.caption) << c.error.what();
        EXPECT_EQ(p.field, c.field) << c.error.what();
        EXPECT_EQ(p.connectionLost, c.lost) << c.error.what();
        // Every database kind is logged except Cancelled.
        EXPECT_EQ(p.log, c.error.kind() != DbErrorKind::Cancelled) << c.error.what();
    }
}

TEST(ErrorMessages, DatabaseErrorsAfterTheConnectionWasLostAreOnlyLogged)
{
    // Starts from the logged-on context that gave ConnectionLost an error box in the previous
    // test.
    ErrorContext c = context(true);
    // With the loss already recorded, the same kind yields no reaction, is logged, and is not
    // reported as a new loss.
    c.connectionLost = true;
    const ErrorPresentation p = DescribeError(EDatabaseError(DbErrorKind::ConnectionLost, "gone"), c);
    EXPECT_EQ(p.reaction, Reaction::Nothing);
    EXPECT_TRUE(p.log);
    EXPECT_FALSE(p.connectionLost);
}
