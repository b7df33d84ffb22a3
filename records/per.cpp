/*
 * Builds TPer records from the Per schema's field definitions and copies them, with their
 * database, through clone.
 */
#include "records/per.h"

#include "data/tablenumbers.h"
#include "records/recfields.h"

TPer::TPer(TdmDB *db)
    : TBaseRec(QStringLiteral("TPer"), tnPer, schemaFieldDefs(QStringLiteral("Per"), {}, {QStringLiteral("AccBalance")}), db)
{
}

std::unique_ptr<TBaseRec> TPer::clone() const
{
    auto copy = std::make_unique<TPer>(database());
    copy->ReadFrom(*this);
    return copy;
}
