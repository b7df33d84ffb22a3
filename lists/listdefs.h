#pragma once
// What a list view reads: its query pieces and the columns a user may choose. Each
// subsystem describes its own lists and registers them by the list's class name; the
// list SQL (gridsql.h) puts the chosen pieces together.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class TdmDB;

// One choosable column (or group of columns): its select items, aliased, and the
// joins they need.
struct TListChoice {
    QString caption;
    bool mandatory = false;
    QStringList items;
    QStringList joins;
};

struct TListDef {
    QString select;     // "SELECT Per.ID AS ID, "
    QString from;       // "Per"
    QStringList joins;  // always present, before the chosen ones
    QString where;      // base condition, with WHERE
    QVector<TListChoice> choices;
    // The expression of a row's clinic for "Search All Clinics"; empty when the list has
    // no clinic filter.
    QString clinicExpression;
    // Run before the query is built, with the captions chosen: makes the connection's own
    // tables the chosen columns read (empty ones with `empty`). None for most lists.
    std::function<void(TdmDB &db, const QStringList &chosen, bool empty)> prepare;
};

// Builds a list's description for a person-name format.
using ListDefBuilder = std::function<TListDef(int nameFormat)>;

// Registers a list, or replaces the builder of one registered before; lists keep the
// order in which they were first registered (the order of the main window's lists).
void RegisterListDef(const QString &className, ListDefBuilder builder);
// The registered class names, in that order.
QStringList RegisteredListNames();
// Raises "dmDB.GetGridSQL failed : Unknown classname : " + name for a list nobody
// registered (names compare without regard to case).
TListDef ListDefOf(const QString &className, int nameFormat);
bool IsListRegistered(const QString &className);

// The column shapes lists are made of. Every item is qualified and aliased.
namespace ListChoices {
// Table.Column AS Column.
TListChoice plain(const QString &caption, const QString &table, const QString &column, bool mandatory = false);
// expression AS alias.
TListChoice aliased(const QString &caption, const QString &expression, const QString &alias, bool mandatory = false,
                    const QStringList &joins = {});
// A lookup reference: its ID (name + "_ID") and its name ("_" + name).
TListChoice lookup(const QString &caption, const QString &tableAlias, const QString &name, const QString &join,
                   bool mandatory = false, const QString &nameColumn = QStringLiteral("Name"));
// A person reference: its ID and the person's name in the given format.
TListChoice person(const QString &caption, const QString &alias, const QString &name, const QString &join,
                   int format, bool mandatory = false);
// Created On/By and Last Updated On/By of a table.
QVector<TListChoice> audit(const QString &table, const QString &joinKind = QStringLiteral("LEFT JOIN"));
// The clinic's name through table.Clinic_ID.
TListChoice clinicName(const QString &table, const QString &joinKind = QStringLiteral("INNER JOIN"));
} // namespace ListChoices
