#include "diary/diaryops.h"

#include "base/exceptions.h"
#include "data/dbtransaction.h"
#include "data/dmdb.h"
#include "data/isodatetime.h"
#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "diary/app.h"
#include "records/personname.h"
#include "records/tablechange.h"

#include <QRegularExpression>

namespace {

const QString kStatusSQL = QStringLiteral("SELECT * FROM AppStatus ORDER BY Name NOCASE");
const QString kTypeSQL = QStringLiteral("SELECT * FROM AppType ORDER BY Name NOCASE");

QString dayStart(const QDate &day)
{
    return SQLDateTime(QDateTime(day, QTime(0, 0)));
}

// One field of the cached list's row with that ID; invalid when there is none.
QVariant cachedField(TdmDB &db, const QString &sql, qint64 id, const QString &field)
{
    if (id <= 0)
        return {};
    auto t = db.CachedMemTable(sql);
    const int r = t->locate(QStringLiteral("ID"), id);
    if (r < 0)
        return {};
    return t->value(r, field);
}

QDateTime singleDateTime(TdmDB &db, const QString &sql, const QString &caption)
{
    auto r = db.OpenQuery(sql, caption);
    if (!r->next())
        return {};
    const QVariant v = r->value(0);
    if (v.typeId() == QMetaType::QString) { // an aggregate over a time-stamp column, as text
        const QByteArray text = v.toString().toLatin1();
        return IsoText::dateTime(text.constData(), int(text.size()));
    }
    return v.toDateTime();
}

IAppInvoiceTotals *&installedTotals()
{
    static IAppInvoiceTotals *totals = nullptr;
    return totals;
}

} // namespace

QString DiaryAppsSQL(const QString &extraCondition, const QDate &first, const QDate &end)
{
    // The three parts never overlap: a row is taken by the first part when it starts in
    // the window, by the second when it started before and finishes in or after the
    // window's first day, and by the third only when it finished before that day. So
    // UNION ALL returns every appointment once, without the engine sorting to remove
    // doubles. Only series (patterns) need the third part: their stored occurrences
    // are rows with their own dates, found by the first two.
    const QString extra = extraCondition.trimmed().isEmpty()
                              ? QString()
                              : QStringLiteral("AND (") + extraCondition + QStringLiteral(") ");
    const QString f = dayStart(first);
    const bool openEnded = end >= QDate(2100, 1, 1);
    QString sql = QStringLiteral("SELECT App.* FROM App WHERE (Start >= ") + f;
    if (!openEnded)
        sql += QStringLiteral(" AND Start <= ") + dayStart(end.addDays(1));
    sql += QStringLiteral(") ") + extra;
    sql += QStringLiteral("UNION ALL SELECT App.* FROM App WHERE (Start < ") + f + QStringLiteral(" AND Finish >= ") + f
           + QStringLiteral(") ") + extra;
    // Series are found through the event-type index in a subquery: in the outer query
    // "Finish < first" and a clinic condition would each offer an index that reads every
    // earlier appointment of the clinic, and the engine cannot tell that series are few.
    sql += QStringLiteral("UNION ALL SELECT App.* FROM App WHERE App.ID IN (SELECT ID FROM App WHERE cxEventType = ")
           + QString::number(etPattern) + QStringLiteral(" AND Start < ") + f + QStringLiteral(") AND NOT (Finish >= ") + f
           + QStringLiteral(") AND ((cxLastRecDate IS NULL) OR (cxLastRecDate >= ") + SQLDate(first) + QStringLiteral(")) ")
           + extra;
    return sql.trimmed();
}

void LoadDiaryApps(TdmDB &db, TMemTable &table, const QString &extraCondition, const QDate &first, const QDate &end)
{
    FlushAppInvoiceTotals(db);
    db.LoadMemTable(DiaryAppsSQL(extraCondition, first, end), table, false, QStringLiteral("Reading Appointment Diary"),
                    true);
}

void DeleteApp(TdmDB &db, qint64 appID)
{
    if (appID <= 0)
        return;
    const QString id = QString::number(appID);
    {
        TDbTransaction trans(db);
        db.ExecSQL(QStringLiteral("UPDATE Session SET App_ID=0,") + db.UpdateStamp() + QStringLiteral(" WHERE App_ID=")
                   + id);
        // A series' changed or removed occurrences are rows of their own; without their
        // series they would show as stray appointments.
        db.ExecSQL(QStringLiteral("DELETE FROM App WHERE cxParentID=") + id);
        db.ExecSQL(QStringLiteral("DELETE FROM App WHERE ID=") + id);
        trans.commit();
    }
    AnnounceTableChange(db, tnApp, ChangeKind::Deleted, appID);
}

void DeleteAppWait(TdmDB &db, qint64 waitID)
{
    if (waitID <= 0)
        return;
    db.ExecSQL(QStringLiteral("DELETE FROM AppWait WHERE ID=") + QString::number(waitID));
    AnnounceTableChange(db, tnAppWait, ChangeKind::Deleted, waitID);
}

AppPatientNames GetPatientNames(TdmDB &db, qint64 perID)
{
    AppPatientNames names;
    if (perID <= 0)
        return names;
    auto r = db.OpenQuery(QStringLiteral("SELECT ID, Lastname, Firstname, Title FROM Per WHERE (ID=")
                          + QString::number(perID) + QLatin1Char(')'));
    if (r->next()) {
        names.lastname = r->value(1).toString();
        names.firstname = r->value(2).toString();
        names.title = r->value(3).toString();
    }
    return names;
}

void UpdateAppPatientName(TdmDB &db, const QString &title, const QString &firstname, const QString &lastname,
                          qint64 perID)
{
    if (perID <= 0)
        return;
    // Bound, not spliced: names are typed by users.
    db.ExecSQLStreams(QStringLiteral("UPDATE App SET PatTitle=:Title,PatFirstname=:Firstname,PatLastname=:Lastname "
                                     "WHERE Per_ID=")
                          + QString::number(perID),
                      {{QStringLiteral("Title"), title.isEmpty() ? QVariant() : QVariant(title)},
                       {QStringLiteral("Firstname"), firstname.isEmpty() ? QVariant() : QVariant(firstname)},
                       {QStringLiteral("Lastname"), lastname.isEmpty() ? QVariant() : QVariant(lastname)}},
                      QStringLiteral("Updating Appointment Patient Name"));
    AnnounceTableChange(db, tnApp, ChangeKind::Updated, -1);
}

QDateTime GetLastAppBefore(TdmDB &db, qint64 perID, const QDateTime &now)
{
    if (perID <= 0)
        return {};
    return singleDateTime(db,
                          QStringLiteral("SELECT MAX(Start) FROM App WHERE (Per_ID=") + QString::number(perID)
                              + QStringLiteral(") AND (Start<") + SQLDateTime(now) + QLatin1Char(')'),
                          QStringLiteral("Reading Last Appointment"));
}

QDateTime GetNextAppFrom(TdmDB &db, qint64 perID, const QDateTime &now)
{
    if (perID <= 0)
        return {};
    return singleDateTime(db,
                          QStringLiteral("SELECT MIN(Start) FROM App WHERE (Per_ID=") + QString::number(perID)
                              + QStringLiteral(") AND (Start>=") + SQLDateTime(now) + QLatin1Char(')'),
                          QStringLiteral("Reading Last Appointment"));
}

bool HasWaitEntries(TdmDB &db, qint64 perID)
{
    if (perID <= 0)
        return false;
    return db.RecordExists(QStringLiteral("SELECT ID FROM AppWait WHERE Per_ID=") + QString::number(perID));
}

bool AppStatusSendsMessage(TdmDB &db, qint64 statusID)
{
    return cachedField(db, kStatusSQL, statusID, QStringLiteral("SendMessage")).toBool();
}

qint64 AppStatusFlagType(TdmDB &db, qint64 statusID)
{
    return LargeIntValue(cachedField(db, kStatusSQL, statusID, QStringLiteral("FlagType_ID")));
}

int DurationTextMinutes(const QString &text)
{
    // Each number counts as minutes unless an hour word follows it.
    static const QRegularExpression part(QStringLiteral("(\\d+)\\s*([a-z]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    qint64 minutes = 0;
    for (auto it = part.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        bool ok = false;
        const qint64 n = m.captured(1).toLongLong(&ok);
        if (!ok || n > 100000)
            return 0;
        const QString unit = m.captured(2).toLower();
        minutes += unit.startsWith(QLatin1Char('h')) ? n * 60 : n;
    }
    return minutes > 100000 ? 0 : int(minutes);
}

int AppTypeDuration(TdmDB &db, qint64 typeID)
{
    const QVariant text = cachedField(db, kTypeSQL, typeID, QStringLiteral("Duration"));
    return text.isValid() ? DurationTextMinutes(text.toString()) : 0;
}

qint64 AppTypeItem(TdmDB &db, qint64 typeID)
{
    return LargeIntValue(cachedField(db, kTypeSQL, typeID, QStringLiteral("Item_ID")));
}

void SetAppInvoiceTotals(IAppInvoiceTotals *totals)
{
    installedTotals() = totals;
}

IAppInvoiceTotals *AppInvoiceTotals()
{
    return installedTotals();
}

void FlushAppInvoiceTotals(TdmDB &db)
{
    if (IAppInvoiceTotals *t = installedTotals())
        t->FlushAppTotals(db);
}

Currency AppInvoicedAmount(int invoiceCount, const Currency &total)
{
    if (invoiceCount <= 0)
        return Currency();
    return total.isZero() ? Currency::fromUnits(-1) : total;
}

void WriteAppInvoiceTotals(TdmDB &db, qint64 appID, const Currency &invoiced, const Currency &paid)
{
    if (appID <= 0)
        return;
    db.ExecSQL(QStringLiteral("UPDATE App SET AmtInvoiced=") + SQLCurr(invoiced) + QStringLiteral(",AmtPaid=")
               + SQLCurr(paid) + QLatin1Char(',') + db.UpdateStamp() + QStringLiteral(" WHERE ID=")
               + QString::number(appID));
    AnnounceTableChange(db, tnApp, ChangeKind::Updated, appID);
}

QString AppHistorySQL(int nameFormat, qint64 perID)
{
    // App's own ID, Name and Per_ID: Staff, Room and the lists have columns of those
    // names too (Staff.Per_ID is the staff member's own person row).
    return QStringLiteral("SELECT App.ID, Start, Finish, %1, Staff.KnownAs AS StaffMember, AppType.Name AS Type, "
                          "Room.Name AS RoomName, AppStatus.Name AS Status, Clinic.Name AS ClinicName, Cancelled, "
                          "App.Name FROM App INNER JOIN Staff ON (App.Staff_ID=Staff.ID) "
                          "INNER JOIN AppType ON (App.AppType_ID=AppType.ID) "
                          "INNER JOIN AppStatus ON (App.AppStatus_ID=AppStatus.ID) "
                          "INNER JOIN Room ON (App.Room_ID=Room.ID) INNER JOIN Clinic ON (App.Clinic_ID=Clinic.ID) "
                          "WHERE (App.Per_ID=%2)")
        .arg(NameExpression(nameFormat, QStringLiteral("PatLastname"), QStringLiteral("PatFirstname"),
                            QStringLiteral("Patient"), QStringLiteral("PatTitle")),
             QString::number(perID));
}
