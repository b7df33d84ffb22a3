/*
 * Shows sessions as the rows of a grid built by the shared grid frame, and deletes the chosen
 * sessions by their IDs. The frame is described once at construction, with no create action. Its
 * field choices come from the shared list looked up by the class name.
 */
#include "clinical/ui/caselistframe.h"

#include "base/work.h"
#include "data/tablenumbers.h"
#include "lists/gridsql.h"
#include "records/deleteops.h"
#include "session/viewtypes.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"
#include "shell/ui/sounds.h"


TGridCaseFrame::TGridCaseFrame(QWidget *parent)
    : TGridBaseFrame(
          [] {
              // The description is built in an immediately invoked lambda so that canCreate can be
              // changed before the base constructor receives it.
              auto d = TGridBaseFrame::Description::of("TGridCaseFrame", "Cases && Sessions", "Session", tnSession, vtCases,
                                "CaseRef,StartDate,SessionDate,_Patient,Code");
              d.canCreate = false;
              return d;
          }(),
          parent)
{
}

QVector<GridFieldChoice> TGridCaseFrame::BuildFieldList()
{
    return GridFieldChoices(className());
}

void TGridCaseFrame::DeleteRecords(const QList<qint64> &ids, bool)
{
    // A case without sessions lists under ID 0, which is never deleted.
    QList<qint64> sessions;
    // Negative IDs are dropped along with 0. If nothing is left, the method returns with no sound
    // and no message.
    for (qint64 id : ids)
        if (id > 0)
            sessions << id;
    if (sessions.isEmpty())
        return;
    {
        // The work scope is confined to this block, so the sound and message below come after it
        // has ended.
        TWorkScope work(Globals::Work, QStringLiteral("Deleting Sessions"));
        ::DeleteRecords(database(), tnSession, sessions);
    }
    PlaySound(sndDeleted);
    // The count covers only the IDs kept. For example, IDs {0, 12, 15} report "2 session
    // record(s)".
    ShowInfo(QString::number(sessions.size()) + QStringLiteral(" session record(s) have been deleted."), QStringLiteral("Selected Items Deleted"));
}
