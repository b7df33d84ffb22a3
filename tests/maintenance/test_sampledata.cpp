#include "support/dbfixture.h"

#include "data/currency.h"
#include "maintenance/newdatabase.h"
#include "maintenance/sampledata.h"
#include "records/staff.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const QDate kAnchor(2024, 5, 15); // a Wednesday

QString text(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("<null>");
    if (v.metaType() == QMetaType::fromType<QByteArray>())
        return QString::fromLatin1(v.toByteArray().toHex());
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toString();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}

// Every row of every table, ordered by ID, one line each.
QStringList dump(TdmDB &db)
{
    QStringList tables = db.TableNames();
    for (QString &t : tables)
        t = t.toLower();
    tables.sort();
    QStringList lines;
    for (const QString &t : tables) {
        const QString order = t == QLatin1String("tablestamp") ? QStringLiteral("TableName") : QStringLiteral("ID");
        auto r = db.engine()->query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t, order));
        while (r->next()) {
            QStringList values;
            for (int i = 0; i < r->columnCount(); ++i)
                values << text(r->value(i));
            lines << t + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// Drops every table, so the database can be made again from scratch.
void dropEverything(TdmDB &db)
{
    for (const QString &t : db.TableNames())
        db.engine()->execScript(QStringLiteral("DROP TABLE ") + t);
}

SampleSummary makeSample(TdmDB &db, const SampleOptions &options)
{
    CreateDatabaseSchema(db, QString::fromLatin1(kSampleDatabaseName));
    return FillSampleDatabase(db, options);
}

SampleOptions options(quint32 seed, bool prepared = true)
{
    SampleOptions o;
    o.seed = seed;
    o.anchor = kAnchor;
    o.preparedInserts = prepared;
    return o;
}

// The first line where two dumps differ, for a readable failure.
QString firstDifference(const QStringList &a, const QStringList &b)
{
    for (int i = 0; i < qMin(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return QStringLiteral("line %1:\n  %2\n  %3").arg(i).arg(a[i].left(300), b[i].left(300));
    return a.size() == b.size() ? QString() : QStringLiteral("%1 lines against %2").arg(a.size()).arg(b.size());
}

// What is wrong with the diary: appointments outside the range or the working
// hours, a practitioner or a patient booked twice at once, unknown patients.
QStringList diaryProblems(TdmDB &db, const QDate &first, const QDate &last, qint64 *count)
{
    struct Period {
        qint64 clinic, room;
        int day;
        QTime start, finish;
    };
    QHash<qint64, QVector<Period>> hours;
    {
        auto r = db.engine()->query(
            QStringLiteral("SELECT Staff_ID, Clinic_ID, Room_ID, DayOfWeek, Start, Finish FROM Hours WHERE Staff_ID > 0"));
        while (r->next())
            hours[r->value(0).toLongLong()].append({r->value(1).toLongLong(), r->value(2).toLongLong(),
                                                    int(r->value(3).toLongLong()), r->value(4).toTime(),
                                                    r->value(5).toTime()});
    }
    QHash<qint64, qint64> patientClinic; // bookable patients
    {
        auto r = db.engine()->query(QStringLiteral("SELECT ID, Clinic_ID FROM Per WHERE IsPatient=TRUE AND Deleted=FALSE"));
        while (r->next())
            patientClinic.insert(r->value(0).toLongLong(), r->value(1).toLongLong());
    }
    struct Booking {
        QDateTime start, finish;
        qint64 id;
    };
    QHash<qint64, QVector<Booking>> byStaff, byPatient;
    QStringList problems;
    *count = 0;
    auto r = db.engine()->query(QStringLiteral(
        "SELECT ID, Staff_ID, Clinic_ID, Room_ID, Per_ID, Start, Finish FROM App WHERE ID > 0"));
    while (r->next()) {
        ++*count;
        const qint64 id = r->value(0).toLongLong(), staff = r->value(1).toLongLong(), clinic = r->value(2).toLongLong(),
                     room = r->value(3).toLongLong(), per = r->value(4).toLongLong();
        const QDateTime start = r->value(5).toDateTime(), finish = r->value(6).toDateTime();
        const QString what = QStringLiteral("appointment %1 (%2)").arg(id).arg(start.toString(Qt::ISODate));
        if (start.date() < first || start.date() > last)
            problems << what + QStringLiteral(" is outside the diary's days");
        if (!(finish > start) || finish.date() != start.date())
            problems << what + QStringLiteral(" has a wrong finish");
        bool inHours = false;
        for (const Period &p : hours.value(staff))
            inHours = inHours || (p.clinic == clinic && p.room == room && p.day == start.date().dayOfWeek() - 1
                                  && p.start <= start.time() && finish.time() <= p.finish);
        if (!inHours)
            problems << what + QStringLiteral(" is outside the practitioner's working hours");
        byStaff[staff].append({start, finish, id});
        if (per > 0) {
            if (patientClinic.value(per, -1) != clinic)
                problems << what + QStringLiteral(" is for someone not a patient of the clinic");
            byPatient[per].append({start, finish, id});
        }
    }
    for (auto *map : {&byStaff, &byPatient})
        for (auto it = map->begin(); it != map->end(); ++it) {
            auto &list = it.value();
            std::sort(list.begin(), list.end(), [](const Booking &a, const Booking &b) { return a.start < b.start; });
            for (int i = 1; i < list.size(); ++i)
                if (list[i].start < list[i - 1].finish)
                    problems << QStringLiteral("appointments %1 and %2 overlap").arg(list[i - 1].id).arg(list[i].id);
        }
    return problems;
}

qint64 count(TdmDB &db, const QString &sql)
{
    auto r = db.engine()->query(sql);
    return r->next() ? r->value(0).toLongLong() : -1;
}

} // namespace

class SampleDataTest : public DbFixture {};

// Same seed and anchor: the same rows, IDs and stamps; written row by row through the
// engine's general call rather than in bulk, the same rows too (only the change
// counters move differently); another seed: other data.
TEST_P(SampleDataTest, SameSeedSameData)
{
    makeSample(db(), options(7));
    const QStringList first = dump(db());
    ASSERT_GT(first.size(), 3000);

    dropEverything(db());
    makeSample(db(), options(7));
    EXPECT_EQ(firstDifference(first, dump(db())).toStdString(), "");

    dropEverything(db());
    makeSample(db(), options(7, false));
    auto withoutCounters = [](QStringList lines) {
        lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("tablestamp:")); });
        return lines;
    };
    EXPECT_EQ(firstDifference(withoutCounters(first), withoutCounters(dump(db()))).toStdString(), "");

    dropEverything(db());
    makeSample(db(), options(8));
    EXPECT_NE(dump(db()), first);
}

TEST_P(SampleDataTest, SampleIsComplete)
{
    const SampleSummary made = makeSample(db(), options(1));
    EXPECT_TRUE(SampleDataPresent(db()));
    EXPECT_GE(made.clinics, 2);
    EXPECT_EQ(made.patients, 500);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM Per WHERE IsPatient=TRUE")), 500);
    EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(*) FROM Per WHERE IsContact=TRUE")), 40);
    EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(*) FROM Clinic WHERE ID > 0")), 2);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(DISTINCT Code) FROM Per WHERE Code IS NOT NULL")),
              count(db(), QStringLiteral("SELECT COUNT(Code) FROM Per"))) << "patient codes are unique";
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(DISTINCT UPPER(Username)) FROM Staff WHERE ID > 0")),
              count(db(), QStringLiteral("SELECT COUNT(*) FROM Staff WHERE ID > 0"))) << "user names are unique";
    EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(DISTINCT Staff_ID) FROM Hours WHERE Staff_ID > 0")), 4)
        << "practitioners have working hours";
    for (const char *list : {"AppType", "AppStatus", "CaseType", "ContCat", "DocCat", "FlagType", "ItemCat",
                             "MaritalStatus", "Occupation", "Outcome", "PatCat", "PatStatus", "PayMethod",
                             "ReferredCat", "ReportCat", "Room", "StaffCat"})
        EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID > 0").arg(QLatin1String(list))), 2)
            << list;

    // JSMITH: a supervisor with no password.
    const qint64 jsmith = count(db(), QStringLiteral("SELECT ID FROM Staff WHERE Username='JSMITH'"));
    ASSERT_GT(jsmith, 0);
    TStaff staff(&db());
    staff.Load(jsmith);
    EXPECT_FALSE(staff.HasPassword());
    EXPECT_TRUE(staff.CheckPassword(QString()));
    EXPECT_FALSE(staff.CheckPassword(QStringLiteral("x")));
    EXPECT_FALSE(staff.Deleted());
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM Access WHERE Resource=1 AND Staff_ID=%1").arg(jsmith)), 1);

    // The diary: eight weeks either side of the anchor, inside working hours, nobody booked twice.
    EXPECT_EQ(made.firstDay, kAnchor.addDays(-56));
    EXPECT_EQ(made.lastDay, kAnchor.addDays(55));
    qint64 apps = 0;
    EXPECT_EQ(diaryProblems(db(), made.firstDay, made.lastDay, &apps).mid(0, 10), QStringList());
    EXPECT_EQ(apps, made.appointments);
    EXPECT_GT(apps, 1000);
    EXPECT_GT(count(db(), QStringLiteral("SELECT COUNT(*) FROM App WHERE Start < '2024-05-15 00:00:00'")), apps / 4);
    EXPECT_GT(count(db(), QStringLiteral("SELECT COUNT(*) FROM App WHERE Start > '2024-05-16 00:00:00'")), apps / 4);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM App WHERE Per_ID > 0 AND PatLastname IS NULL")), 0);

    EXPECT_THROW(FillSampleDatabase(db(), options(1)), EFriendlyException) << "only into an empty database";
}

// Asking for more appointments than eight weeks either side can hold reaches
// further into the past, still without a clash.
TEST_P(SampleDataTest, LargeCountsReachFurtherBack)
{
    SampleOptions o = options(3);
    o.patients = 80;
    o.appointments = 6000;
    const SampleSummary made = makeSample(db(), o);
    EXPECT_EQ(made.appointments, 6000);
    EXPECT_LT(made.firstDay, kAnchor.addDays(-56));
    EXPECT_EQ(made.lastDay, kAnchor.addDays(55));
    qint64 apps = 0;
    EXPECT_EQ(diaryProblems(db(), made.firstDay, made.lastDay, &apps).mid(0, 10), QStringList());
    EXPECT_EQ(apps, 6000);
    // The indexes and counters that the load set aside are back.
    EXPECT_GT(count(db(), QStringLiteral("SELECT Counter FROM TableStamp WHERE TableName='App'")), 0);
}

INSTANTIATE_DB_TEST(SampleDataTest);
