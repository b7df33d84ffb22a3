#pragma once
#include "base/exceptions.h"

#include <QString>

#include <exception>
#include <functional>

// A file could not be opened, most likely because another program holds it.
class EFOpenError : public EAmbrovexError {
public:
    using EAmbrovexError::EAmbrovexError;
    QString className() const override { return QStringLiteral("EFOpenError"); }
};

// What the program's exception handler does with one error. Deciding this needs no
// window, so it lives apart from the handler that shows it.
struct ErrorPresentation {
    enum class Reaction {
        Nothing,        // a silent abort or a cancelled statement
        WarningBox,
        ErrorBox,
        IgnoreOrLogOff, // warning with the buttons "Ignore" and "Log Off"
        FieldBalloon,   // balloon at the control bound to field, else a warning box
        DatabaseWindow, // the error window for database errors
        ProblemWindow,  // the error window for other errors
    };
    Reaction reaction = Reaction::Nothing;
    QString text;
    QString caption;
    // "Table.Column" of a unique or required field.
    QString field;
    // Written to Errors.txt first.
    bool log = false;
    // The database can no longer be used: every window closes and the user is logged off.
    bool connectionLost = false;
};

// What the decision depends on besides the error.
struct ErrorContext {
    bool loggedOn = false;
    // Already marked lost: database errors that follow are not reported again.
    bool connectionLost = false;
    bool localConnection = true;
    // The local database's folder and file, to say which file could not be reached.
    QString databaseFolder;
    QString databaseFile;
    QString shortDateFormat;
    // The caption of a column as forms show it (the database module's FieldCaption).
    std::function<QString(const QString &column)> fieldCaption;
};

ErrorPresentation DescribeError(const std::exception &error, const ErrorContext &context);

// Table and column of a unique or required-field error as the schema spells them:
// "Table.Column", or empty when the column cannot be told.
class EDatabaseError;
QString ErrorField(const EDatabaseError &error);
