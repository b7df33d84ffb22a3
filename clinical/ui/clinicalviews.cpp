/*
 * Registers the case lists first, then the case grid frame as the main window's vtCases view for
 * etSession.
 */
#include "clinical/ui/clinicalviews.h"

#include "clinical/caselists.h"

#include "clinical/ui/caselistframe.h"
#include "lists/ui/listviews.h"
#include "session/viewtypes.h"

void RegisterClinicalViews(TMainForm &main)
{
    RegisterCaseLists();
    RegisterListView<TGridCaseFrame>(main, vtCases, etSession);
}
