/*
 * Builds a list's SELECT from its TListDef, then turns such a query into the SQL of one refresh.
 * GetGridSQL adds the items and joins of each ticked or mandatory choice to the definition's
 * select, joins, from and where. It then runs the definition's prepare step and, when only the
 * structure is wanted, narrows the query to ID -1. BuildRefreshSQL and RowRefreshSQL add
 * conditions to that query through AddWhere and AddHaving.
 */
#include "lists/gridsql.h"

#include "data/dmdb.h"
#include "data/sqlhelpers.h"
#include "lists/listdefs.h"
#include "records/personops.h"

#include <QRegularExpression>


namespace {

// Mandatory choices count as ticked whatever the captions say; any other choice needs a trimmed
// caption that matches its own without regard to case.
bool ticked(const QStringList &captions, const TListChoice &choice)
{
    if (choice.mandatory)
        return true;
    for (const QString &c : captions)
        if (c.trimmed().compare(choice.caption, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QStringList GridClassNames()
{
    return RegisteredListNames();
}

bool IsGridClass(const QString &className)
{
    return IsListRegistered(className);
}

QVector<GridFieldChoice> GridFieldChoices(const QString &className)
{
    QVector<GridFieldChoice> out;
    for (const TListChoice &c : ListDefOf(className, nfDefault).choices)
        out.append({c.caption, c.mandatory});
    return out;
}

QStringList GridMandatoryCaptions(const QString &className)
{
    QStringList out;
    for (const GridFieldChoice &c : GridFieldChoices(className))
        if (c.mandatory)
            out << c.caption;
    return out;
}

QStringList GridAllCaptions(const QString &className)
{
    QStringList out;
    for (const GridFieldChoice &c : GridFieldChoices(className))
        out << c.caption;
    return out;
}

QString GetGridSQL(TdmDB &db, const QString &className, const QStringList &tickedCaptions, bool empty)
{
    return GetGridSQL(db, className, tickedCaptions, empty, CurrentNameFormat());
}

QString GetGridSQL(TdmDB &db, const QString &className, const QStringList &tickedCaptions, bool empty,
                   int nameFormat)
{
    const TListDef d = ListDefOf(className, nameFormat);
    QString items;
    QStringList joins = d.joins;
    QStringList chosen;
    for (const TListChoice &c : d.choices) {
        if (!ticked(tickedCaptions, c))
            continue;
        chosen << c.caption;
        // Every item is followed by ", "; the separator after the last one is chopped below.
        for (const QString &item : c.items)
            items += item + QStringLiteral(", ");
        // A join that several choices share, or that the definition already has, is added only
        // once, in first-seen order.
        for (const QString &join : c.joins)
            if (!joins.contains(join))
                joins << join;
    }
    while (items.endsWith(u' ') || items.endsWith(u','))
        items.chop(1);
    QString select = d.select + items;
    // Chopped again for the case where no item was added and the definition's own select ends with
    // a separator.
    while (select.endsWith(u' ') || select.endsWith(u','))
        select.chop(1);

    // Runs once the chosen captions are known, with those captions and the empty flag, before any
    // SQL is returned.
    if (d.prepare)
        d.prepare(db, chosen, empty);

    QString sql = select + QStringLiteral(" FROM ") + d.from;
    for (const QString &j : joins)
        sql += u' ' + j;
    sql += u' ' + d.where;
    // The ID expression is found in the SQL just built, giving a condition such as "Per.ID=-1".
    if (empty)
        sql = AddWhere(sql, GridIDExpression(sql) + QStringLiteral("=-1"));
    return sql;
}

QString GridClinicExpression(const QString &className)
{
    // An unregistered name is checked for first, so it yields an empty expression and never
    // reaches ListDefOf.
    return IsListRegistered(className) ? ListDefOf(className, nfDefault).clinicExpression : QString();
}

QString GridIDExpression(const QString &sql)
{
    return ColumnExpression(sql, QStringLiteral("ID"));
}

QString RecycleBinSQL(const QString &sql)
{
    // \b before Deleted leaves names such as "IsDeleted" untouched. The static pattern is compiled
    // only once.
    static const QRegularExpression deleted(QStringLiteral(R"(\bDeleted\s*(=\s*FALSE|<>\s*TRUE)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(deleted, QStringLiteral("Deleted=TRUE"));
    return out;
}

QString BuildRefreshSQL(const QString &gridSql, const GridRefreshRequest &request)
{
    // The recycle bin first, so that nothing a user typed is rewritten with it.
    QString sql = request.showDeleted ? RecycleBinSQL(gridSql) : gridSql;
    QString condition = request.condition.trimmed();
    if (request.clinicFilter && !request.clinicExpression.isEmpty()) {
        // For example, the expression "Per.Clinic_ID" with clinic 3 gives "(Per.Clinic_ID=3)",
        // which is ANDed after the user's condition in parentheses.
        const QString clinic = u'(' + request.clinicExpression + u'=' + SQLInt(request.clinicID) + u')';
        condition = condition.isEmpty() ? clinic : u'(' + condition + QStringLiteral(") AND ") + clinic;
    }
    sql = AddWhere(sql, condition);
    // The HAVING part is added after the WHERE part, both trimmed.
    return AddHaving(sql, request.havingCondition.trimmed());
}

QString RowRefreshSQL(const QString &currentSql, qint64 id)
{
    // The ID expression is read from the current query, so the narrowing uses the same qualified
    // column as the list.
    return AddWhere(currentSql, u'(' + GridIDExpression(currentSql) + u'=' + SQLInt(id) + u')');
}
