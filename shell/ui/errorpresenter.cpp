/*
 * Turns an exception into what the user sees. It gathers the session's state (logon, connection,
 * whether the database is local, its folder and file, field captions, date format) into an
 * ErrorContext, lets DescribeError choose the text, the reaction and whether to log, then carries
 * out that reaction. The result joins the caller's flag, the user's Log Off answer and the
 * presentation's own verdict.
 */
#include "shell/ui/errorpresenter.h"

#include "base/dateformats.h"
#include "base/errorlog.h"
#include "data/dmdb.h"
#include "shell/errormessages.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/boundcontrol.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"
#include "shell/ui/winerrorform.h"

#include <QApplication>

namespace {

// A modal dialog comes before the active window; null when neither exists.
QWidget *activeTopLevel()
{
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

} // namespace

bool PresentError(const std::exception &error, bool connectionLost)
{
    ErrorContext context;
    context.loggedOn = Globals::LoggedOn;
    context.connectionLost = connectionLost;
    if (TdmDB *db = Globals::dmDB) {
        // Without an engine the connection counts as local; with one, only Sqlite does.
        context.localConnection = db->engine() ? db->engineKind() == SqlEngineKind::Sqlite : true;
        context.databaseFolder = db->localFolder();
        if (!context.databaseFolder.isEmpty())
            context.databaseFile = TdmDB::databaseFile(context.databaseFolder);
        context.fieldCaption = [db](const QString &column) { return db->FieldCaption(column); };
    }
    context.shortDateFormat = DateFormats::shortDateFormat();

    const ErrorPresentation p = DescribeError(error, context);
    if (p.log)
        ErrorLog::write(error);

    using Reaction = ErrorPresentation::Reaction;
    switch (p.reaction) {
    case Reaction::Nothing:
        break;
    case Reaction::WarningBox:
        ShowWarning(p.text, p.caption);
        break;
    case Reaction::ErrorBox:
        ShowError(p.text, p.caption);
        break;
    case Reaction::IgnoreOrLogOff:
        // Only the mrCustom2 answer sets connectionLost; any other answer leaves the caller's
        // value.
        if (AskCustom(p.text, p.caption, 60, -1, QString(), -1, QStringLiteral("Log Off"), -1,
                      QStringLiteral("Ignore"))
            == mrCustom2)
            connectionLost = true;
        break;
    case Reaction::FieldBalloon:
        // When no bound control is found for the field, a warning box shows the same text.
        if (QWidget *control = FindBoundControl(activeTopLevel(), p.field))
            BalloonHint(control, p.text, p.caption);
        else
            ShowWarning(p.text, p.caption);
        break;
    case Reaction::DatabaseWindow:
        TWinErrorForm::ShowDatabaseError(error);
        break;
    case Reaction::ProblemWindow:
        TWinErrorForm::ShowProblem(error);
        break;
    }

    return connectionLost || p.connectionLost;
}
