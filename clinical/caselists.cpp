/*
 * Builds the case list, in which each row is a session of a case, or a case that has none, and
 * registers it under the case grid frame's class name. Rows start at Cas but take their ID, audit
 * columns and clinic filter from Session. Patient, staff, room and outcome data are reached only
 * through LEFT JOINs.
 */
#include "clinical/caselists.h"

#include "lists/listdefs.h"

using namespace ListChoices;

namespace {

TListDef cases(int fmt)
{
    TListDef d;
    // The row ID is the session's even though the list starts at Cas.
    d.select = QStringLiteral("SELECT Session.ID AS ID, ");
    d.from = QStringLiteral("Cas");
    // A case without sessions still shows (with ID 0, which never opens): every join
    // after the session's is a LEFT JOIN for the same reason.
    d.joins = {QStringLiteral("LEFT JOIN Session ON (Session.Case_ID = Cas.ID)")};
    d.where = QStringLiteral("WHERE (Cas.ID>0)");
    // Shared by Patient, Patient Code and Patient Category, all of which read Per.
    const QString patJoin = QStringLiteral("LEFT JOIN Per ON (Cas.Per_ID = Per.ID)");
    // Patient Category is spelled out by hand to give two columns, the category ID and its name;
    // its joins list Per first because the PatCat join refers to Per. The two Outcome joins use
    // the CasOutcome and SessOutcome aliases to keep case and session outcomes apart.
    d.choices << plain(QStringLiteral("Case Ref"), QStringLiteral("Cas"), QStringLiteral("CaseRef"), true)
              << plain(QStringLiteral("Case Opened"), QStringLiteral("Cas"), QStringLiteral("StartDate"), true)
              << plain(QStringLiteral("Case Finished"), QStringLiteral("Cas"), QStringLiteral("FinishDate"))
              << plain(QStringLiteral("Case Closed"), QStringLiteral("Cas"), QStringLiteral("Closed"))
              << lookup(QStringLiteral("Case Type"), QStringLiteral("CaseType"), QStringLiteral("CaseType"),
                        QStringLiteral("LEFT JOIN CaseType ON (Cas.CaseType_ID = CaseType.ID)"))
              << lookup(QStringLiteral("Case Outcome"), QStringLiteral("CasOutcome"), QStringLiteral("CaseOutcome"),
                        QStringLiteral("LEFT JOIN Outcome AS CasOutcome ON (Cas.Outcome_ID = CasOutcome.ID)"))
              << aliased(QStringLiteral("Session Date"), QStringLiteral("Session.DateTime"), QStringLiteral("SessionDate"), true)
              << person(QStringLiteral("Patient"), QStringLiteral("Per"), QStringLiteral("Patient"), patJoin, fmt, true)
              << aliased(QStringLiteral("Patient Code"), QStringLiteral("Per.Code"), QStringLiteral("Code"), false, {patJoin})
              << TListChoice{QStringLiteral("Patient Category"),
                        false,
                        {QStringLiteral("PatCat.ID AS PatientCategory_ID"), QStringLiteral("PatCat.Name AS _PatientCategory")},
                        {patJoin, QStringLiteral("LEFT JOIN PatCat ON (Per.PatCat_ID = PatCat.ID)")}}
              << lookup(QStringLiteral("Practitioner"), QStringLiteral("Staff"), QStringLiteral("Practitioner"),
                        QStringLiteral("LEFT JOIN Staff ON (Session.Staff_ID = Staff.ID)"), false, QStringLiteral("KnownAs"))
              << lookup(QStringLiteral("Session Type"), QStringLiteral("AppType"), QStringLiteral("SessionType"),
                        QStringLiteral("LEFT JOIN AppType ON (Session.AppType_ID = AppType.ID)"))
              << lookup(QStringLiteral("Session Room"), QStringLiteral("Room"), QStringLiteral("SessionRoom"),
                        QStringLiteral("LEFT JOIN Room ON (Session.Room_ID = Room.ID)"))
              << lookup(QStringLiteral("Session Outcome"), QStringLiteral("SessOutcome"), QStringLiteral("SessionOutcome"),
                        QStringLiteral("LEFT JOIN Outcome AS SessOutcome ON (Session.Outcome_ID = SessOutcome.ID)"));
    // Audit columns describe the session, matching the row ID.
    d.choices << audit(QStringLiteral("Session"));
    // Clinic filtering uses the session's clinic rather than anything on Cas.
    d.clinicExpression = QStringLiteral("Session.Clinic_ID");
    return d;
}

} // namespace

void RegisterCaseLists()
{
    // The key must match the case frame's class name.
    RegisterListDef(QStringLiteral("TGridCaseFrame"), cases);
}
