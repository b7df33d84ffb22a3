/*
 * Record classes for the App and AppWait tables, each built on TBaseRec with its table number and
 * schema fields, plus helpers that fill several fields at once. Each clone makes a record of the
 * same type on the same database and copies the fields across with ReadFrom.
 */
#include "diary/app.h"

#include "data/tablenumbers.h"
#include "records/recfields.h"

TApp::TApp(TdmDB *db)
    : TBaseRec(QStringLiteral("TApp"), tnApp, schemaFieldDefs(QStringLiteral("App")), db)
{
}

std::unique_ptr<TBaseRec> TApp::clone() const
{
    auto copy = std::make_unique<TApp>(database());
    copy->ReadFrom(*this);
    return copy;
}

void TApp::SetPatient(qint64 perID, const QString &title, const QString &firstname, const QString &lastname)
{
    // An ID of zero or below stores 0 and empties all three names, whatever names were passed.
    const bool none = perID <= 0;
    SetPer_ID(none ? 0 : perID);
    SetPatTitle(none ? QString() : title);
    SetPatFirstname(none ? QString() : firstname);
    SetPatLastname(none ? QString() : lastname);
}

void TApp::CopyForPaste(const TApp &original)
{
    ReadFrom(original);
    // ReadFrom copied the original's ID, so it is replaced with -1 before the totals and the
    // session are reset.
    SetID(-1);
    SetAmtInvoiced(Currency());
    SetAmtPaid(Currency());
    SetSession_ID(0);
}

TAppWait::TAppWait(TdmDB *db)
    : TBaseRec(QStringLiteral("TAppWait"), tnAppWait, schemaFieldDefs(QStringLiteral("AppWait")), db)
{
}

std::unique_ptr<TBaseRec> TAppWait::clone() const
{
    auto copy = std::make_unique<TAppWait>(database());
    copy->ReadFrom(*this);
    return copy;
}

int TAppWait::EditPriority() const
{
    const int p = Priority();
    // A stored 0 or 7, for example, shows as Normal (2).
    return p == High || p == Normal || p == Low ? p : Normal;
}

void TAppWait::InitNew(qint64 clinicID)
{
    // Clearing first means no field from earlier contents survives into the new entry.
    Clear();
    SetClinic_ID(clinicID);
    SetDuration(30);
    SetPriority(Normal);
}

void TAppWait::InitFromApp(const TApp &app)
{
    Clear();
    SetPer_ID(app.Per_ID());
    SetStaff_ID(app.Staff_ID());
    SetAppType_ID(app.AppType_ID());
    SetClinic_ID(app.Clinic_ID());
    SetRoom_ID(app.Room_ID());
    // From 10:00 to 10:45:30 is 2,730,000 ms; adding 30,000 and dividing by 60,000 gives 46, while
    // 10:45:29 gives 45.
    const qint64 ms = app.Start().msecsTo(app.Finish());
    // Rounded half away from zero; appointments never run backwards.
    SetDuration(int((ms + 30000) / 60000));
    SetPriority(Normal);
}
