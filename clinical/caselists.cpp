#include "clinical/caselists.h"

#include "lists/listdefs.h"

using namespace Qt::StringLiterals;
using namespace ListChoices;

namespace {

TListDef cases(int fmt)
{
    TListDef d;
    d.select = u"SELECT Session.ID AS ID, "_s;
    d.from = u"Cas"_s;
    // A case without sessions still shows (with ID 0, which never opens): every join
    // after the session's is a LEFT JOIN for the same reason.
    d.joins = {u"LEFT JOIN Session ON (Session.Case_ID = Cas.ID)"_s};
    d.where = u"WHERE (Cas.ID>0)"_s;
    const QString patJoin = u"LEFT JOIN Per ON (Cas.Per_ID = Per.ID)"_s;
    d.choices << plain(u"Case Ref"_s, u"Cas"_s, u"CaseRef"_s, true)
              << plain(u"Case Opened"_s, u"Cas"_s, u"StartDate"_s, true)
              << plain(u"Case Finished"_s, u"Cas"_s, u"FinishDate"_s)
              << plain(u"Case Closed"_s, u"Cas"_s, u"Closed"_s)
              << lookup(u"Case Type"_s, u"CaseType"_s, u"CaseType"_s,
                        u"LEFT JOIN CaseType ON (Cas.CaseType_ID = CaseType.ID)"_s)
              << lookup(u"Case Outcome"_s, u"CasOutcome"_s, u"CaseOutcome"_s,
                        u"LEFT JOIN Outcome AS CasOutcome ON (Cas.Outcome_ID = CasOutcome.ID)"_s)
              << aliased(u"Session Date"_s, u"Session.DateTime"_s, u"SessionDate"_s, true)
              << person(u"Patient"_s, u"Per"_s, u"Patient"_s, patJoin, fmt, true)
              << aliased(u"Patient Code"_s, u"Per.Code"_s, u"Code"_s, false, {patJoin})
              << TListChoice{u"Patient Category"_s,
                        false,
                        {u"PatCat.ID AS PatientCategory_ID"_s, u"PatCat.Name AS _PatientCategory"_s},
                        {patJoin, u"LEFT JOIN PatCat ON (Per.PatCat_ID = PatCat.ID)"_s}}
              << lookup(u"Practitioner"_s, u"Staff"_s, u"Practitioner"_s,
                        u"LEFT JOIN Staff ON (Session.Staff_ID = Staff.ID)"_s, false, u"KnownAs"_s)
              << lookup(u"Session Type"_s, u"AppType"_s, u"SessionType"_s,
                        u"LEFT JOIN AppType ON (Session.AppType_ID = AppType.ID)"_s)
              << lookup(u"Session Room"_s, u"Room"_s, u"SessionRoom"_s,
                        u"LEFT JOIN Room ON (Session.Room_ID = Room.ID)"_s)
              << lookup(u"Session Outcome"_s, u"SessOutcome"_s, u"SessionOutcome"_s,
                        u"LEFT JOIN Outcome AS SessOutcome ON (Session.Outcome_ID = SessOutcome.ID)"_s);
    d.choices << audit(u"Session"_s);
    d.clinicExpression = u"Session.Clinic_ID"_s;
    return d;
}

} // namespace

void RegisterCaseLists()
{
    RegisterListDef(u"TGridCaseFrame"_s, cases);
}
