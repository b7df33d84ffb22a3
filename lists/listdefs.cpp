/*
 * Keeps a process-wide registry of list descriptions keyed by class name, and supplies the column
 * shapes they are built from. RegisterListDef stores a builder under the upper-cased name,
 * ListDefOf finds it and calls it with a name format, and RegisteredListNames returns names in
 * first-registration order. Each ListChoices helper returns choices whose select items are already
 * qualified and aliased, with the joins they need.
 */
#include "lists/listdefs.h"

#include "base/exceptions.h"
#include "records/personname.h"

#include <QHash>


namespace {

struct Registry {
    QStringList names;                      // as first registered, in order
    QHash<QString, ListDefBuilder> builders; // by upper-case name
};

Registry &registry()
{
    // A function-local static is built on first call, so registrations made while other files'
    // statics are being initialised still find it ready.
    static Registry r;
    return r;
}

} // namespace

void RegisterListDef(const QString &className, ListDefBuilder builder)
{
    Registry &r = registry();
    const QString key = className.toUpper();
    // Only a new name is appended, spelled as it first came; registering "Patients" and then
    // "PATIENTS" keeps one entry "Patients" in its place but uses the second builder.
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
    // Throws EAmbrovexError naming the class instead of returning an empty description.
    if (it == registry().builders.constEnd())
        throw EAmbrovexError(QStringLiteral("dmDB.GetGridSQL failed : Unknown classname : ") + className);
    return (*it)(nameFormat);
}

namespace ListChoices {

TListChoice plain(const QString &caption, const QString &table, const QString &column, bool mandatory)
{
    return {caption, mandatory, {table + u'.' + column + QStringLiteral(" AS ") + column}, {}};
}

TListChoice aliased(const QString &caption, const QString &expression, const QString &alias, bool mandatory,
                    const QStringList &joins)
{
    return {caption, mandatory, {expression + QStringLiteral(" AS ") + alias}, joins};
}

TListChoice lookup(const QString &caption, const QString &tableAlias, const QString &name, const QString &join,
                   bool mandatory, const QString &nameColumn)
{
    // Two items, e.g. for tableAlias "Rm" and name "Room": "Rm.ID AS Room_ID" and "Rm.Name AS
    // _Room"; the leading underscore is what makes ColumnGetsLine in the search code skip the name
    // column.
    return {caption,
            mandatory,
            {tableAlias + QStringLiteral(".ID AS ") + name + QStringLiteral("_ID"), tableAlias + u'.' + nameColumn + QStringLiteral(" AS _") + name},
            {join}};
}

TListChoice person(const QString &caption, const QString &alias, const QString &name, const QString &join, int format,
                   bool mandatory)
{
    // The name item comes from NameExpression, given the alias's Lastname, Firstname and Title
    // columns, the alias "_" + name and the format.
    return {caption,
            mandatory,
            {alias + QStringLiteral(".ID AS ") + name + QStringLiteral("_ID"),
             NameExpression(format, alias + QStringLiteral(".Lastname"), alias + QStringLiteral(".Firstname"), u'_' + name,
                            alias + QStringLiteral(".Title"))},
            {join}};
}

QVector<TListChoice> audit(const QString &table, const QString &joinKind)
{
    return {
        aliased(QStringLiteral("Created On"), table + QStringLiteral(".CreatedDT"), QStringLiteral("CreatedOn")),
        {QStringLiteral("Created By"),
         false,
         {QStringLiteral("CR_Staff.ID AS CreatedBy_ID"), QStringLiteral("CR_Staff.KnownAs AS _CreatedBy")},
         {joinKind + QStringLiteral(" Staff AS CR_Staff ON (") + table + QStringLiteral(".CR_Staff_ID = CR_Staff.ID)")}},
        aliased(QStringLiteral("Last Updated On"), table + QStringLiteral(".UpdatedDT"), QStringLiteral("LastUpdatedOn")),
        {QStringLiteral("Last Updated By"),
         false,
         {QStringLiteral("UP_Staff.ID AS LastUpdatedBy_ID"), QStringLiteral("UP_Staff.KnownAs AS _LastUpdatedBy")},
         {joinKind + QStringLiteral(" Staff AS UP_Staff ON (") + table + QStringLiteral(".UP_Staff_ID = UP_Staff.ID)")}},
    };
}

TListChoice clinicName(const QString &table, const QString &joinKind)
{
    return lookup(QStringLiteral("Clinic Name"), QStringLiteral("Clinic"), QStringLiteral("ClinicName"),
                  joinKind + QStringLiteral(" Clinic ON (") + table + QStringLiteral(".Clinic_ID = Clinic.ID)"), true);
}

} // namespace ListChoices
