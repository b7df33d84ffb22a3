#include "lists/listdefs.h"

#include "base/exceptions.h"
#include "records/personname.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

struct Registry {
    QStringList names;                      // as first registered, in order
    QHash<QString, ListDefBuilder> builders; // by upper-case name
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void RegisterListDef(const QString &className, ListDefBuilder builder)
{
    Registry &r = registry();
    const QString key = className.toUpper();
    if (!r.builders.contains(key))
        r.names << className;
    r.builders.insert(key, std::move(builder));
}

QStringList RegisteredListNames()
{
    return registry().names;
}

bool IsListRegistered(const QString &className)
{
    return registry().builders.contains(className.toUpper());
}

TListDef ListDefOf(const QString &className, int nameFormat)
{
    const auto it = registry().builders.constFind(className.toUpper());
    if (it == registry().builders.constEnd())
        throw EAmbrovexError(u"dmDB.GetGridSQL failed : Unknown classname : "_s + className);
    return (*it)(nameFormat);
}

namespace ListChoices {

TListChoice plain(const QString &caption, const QString &table, const QString &column, bool mandatory)
{
    return {caption, mandatory, {table + u'.' + column + u" AS "_s + column}, {}};
}

TListChoice aliased(const QString &caption, const QString &expression, const QString &alias, bool mandatory,
                    const QStringList &joins)
{
    return {caption, mandatory, {expression + u" AS "_s + alias}, joins};
}

TListChoice lookup(const QString &caption, const QString &tableAlias, const QString &name, const QString &join,
                   bool mandatory, const QString &nameColumn)
{
    return {caption,
            mandatory,
            {tableAlias + u".ID AS "_s + name + u"_ID"_s, tableAlias + u'.' + nameColumn + u" AS _"_s + name},
            {join}};
}

TListChoice person(const QString &caption, const QString &alias, const QString &name, const QString &join, int format,
                   bool mandatory)
{
    return {caption,
            mandatory,
            {alias + u".ID AS "_s + name + u"_ID"_s,
             NameExpression(format, alias + u".Lastname"_s, alias + u".Firstname"_s, u'_' + name,
                            alias + u".Title"_s)},
            {join}};
}

QVector<TListChoice> audit(const QString &table, const QString &joinKind)
{
    return {
        aliased(u"Created On"_s, table + u".CreatedDT"_s, u"CreatedOn"_s),
        {u"Created By"_s,
         false,
         {u"CR_Staff.ID AS CreatedBy_ID"_s, u"CR_Staff.KnownAs AS _CreatedBy"_s},
         {joinKind + u" Staff AS CR_Staff ON ("_s + table + u".CR_Staff_ID = CR_Staff.ID)"_s}},
        aliased(u"Last Updated On"_s, table + u".UpdatedDT"_s, u"LastUpdatedOn"_s),
        {u"Last Updated By"_s,
         false,
         {u"UP_Staff.ID AS LastUpdatedBy_ID"_s, u"UP_Staff.KnownAs AS _LastUpdatedBy"_s},
         {joinKind + u" Staff AS UP_Staff ON ("_s + table + u".UP_Staff_ID = UP_Staff.ID)"_s}},
    };
}

TListChoice clinicName(const QString &table, const QString &joinKind)
{
    return lookup(u"Clinic Name"_s, u"Clinic"_s, u"ClinicName"_s,
                  joinKind + u" Clinic ON ("_s + table + u".Clinic_ID = Clinic.ID)"_s, true);
}

} // namespace ListChoices
