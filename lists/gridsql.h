#pragma once
// The SQL of every list view, built from the list's class name and the columns the
// user has ticked, and the edits a list makes to it before each load. No widgets.
//
// Columns are always qualified and aliased ("Per.Firstname AS Firstname"): both
// engines refuse a name that two joined tables share, and the search lines read the
// qualified expression back through ColumnExpression.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class TdmDB;

// One column (or group of columns) a list offers in its "Displayed Fields" chooser.
struct GridFieldChoice {
    QString caption;
    bool mandatory = false;
};

// The class names GetGridSQL knows: the lists the subsystems registered (listdefs.h),
// in the order of the main window's lists.
QStringList GridClassNames();
bool IsGridClass(const QString &className);

// The choosable columns of a list class. Raises
// "dmDB.GetGridSQL failed : Unknown classname : " + name for any other name.
QVector<GridFieldChoice> GridFieldChoices(const QString &className);
// The captions of the mandatory choices.
QStringList GridMandatoryCaptions(const QString &className);
// Every caption of the class (all choices start ticked).
QStringList GridAllCaptions(const QString &className);

// The list's query. Captions are compared without regard to case; mandatory captions
// are added when missing, unknown ones are ignored. With `empty` only the structure
// comes back (no rows). Patient lists with appointment columns first rebuild the
// connection's temporary appointment tables (empty ones with `empty`).
QString GetGridSQL(TdmDB &db, const QString &className, const QStringList &tickedCaptions, bool empty);

// The name format used for person columns; the logged-on user's one by default.
QString GetGridSQL(TdmDB &db, const QString &className, const QStringList &tickedCaptions, bool empty,
                   int nameFormat);

// The expression of a list's clinic for "Search All Clinics"; empty for lists that
// have no clinic filter.
QString GridClinicExpression(const QString &className);

// The expression of the list's ID column in a query ("Per.ID").
QString GridIDExpression(const QString &sql);

// Every "Deleted=FALSE", "Deleted = FALSE", "Deleted<>TRUE" and "Deleted <> TRUE"
// (any case, qualified or not) becomes "Deleted=TRUE": the recycle bin's rows.
QString RecycleBinSQL(const QString &sql);

// What one refresh of a list asks for.
struct GridRefreshRequest {
    QString condition;       // WHERE part (already in parentheses where needed)
    QString havingCondition; // HAVING part, full search only
    bool showDeleted = false;
    // "Search All Clinics" is offered and not ticked, for show all and quick search.
    bool clinicFilter = false;
    qint64 clinicID = 0;
    QString clinicExpression;
};
// The query of a refresh: the conditions inserted into the last SELECT (each UNION
// part), the clinic condition added, the recycle bin applied.
QString BuildRefreshSQL(const QString &gridSql, const GridRefreshRequest &request);

// The query for one changed row: the current query narrowed to that ID.
QString RowRefreshSQL(const QString &currentSql, qint64 id);
