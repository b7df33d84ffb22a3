#include "records/clinic.h"

#include "data/tablenumbers.h"
#include "records/recfields.h"

TClinic::TClinic(TdmDB *db)
    : TBaseRec(QStringLiteral("TClinic"), tnClinic, schemaFieldDefs(QStringLiteral("Clinic")), db)
{
}

std::unique_ptr<TBaseRec> TClinic::clone() const
{
    auto copy = std::make_unique<TClinic>(database());
    copy->ReadFrom(*this);
    return copy;
}
