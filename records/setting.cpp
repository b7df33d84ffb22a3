/*
 * A setting record built from the Setting table's schema columns; clone copies the field values
 * into a new record on the same database.
 */
#include "records/setting.h"

#include "data/tablenumbers.h"
#include "records/recfields.h"

TSetting::TSetting(TdmDB *db)
    : TBaseRec(QStringLiteral("TSetting"), tnSetting, schemaFieldDefs(QStringLiteral("Setting")), db)
{
}

std::unique_ptr<TBaseRec> TSetting::clone() const
{
    auto copy = std::make_unique<TSetting>(database());
    copy->ReadFrom(*this);
    return copy;
}
