/*
 * Tests for the sample-data generator, run against the database supplied by DbFixture. Each test
 * creates the schema and fills the sample through makeSample, then reads the result back with
 * plain SQL. One test checks that the same options reproduce the same rows, by comparing text
 * dumps of every table. Other tests check what was produced: counts, required lookup rows, and a
 * login with no password. Further tests check a diary with no clash outside working hours, and
 * dates, titles and accounts that agree with one another, where each rule is a query expected to
 * count zero rows.
 */
#include "support/dbfixture.h"

#include "data/currency.h"
#include "maintenance/newdatabase.h"
#include "maintenance/sampledata.h"
#include "records/staff.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Every test passes this as the anchor through options(). Several queries below also write its
// date as SQL literals such as '2024-05-15 00:00:00', so changing it means changing those strings
// too.
const QDate kAnchor(2024, 5, 15); // a Wednesday

// Turns one column value into stable text for dump(). Null gets a marker so it never compares
// equal to an empty string, byte arrays are shown as hex, and date-times use a fixed format down
// to the second.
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
    // Names are lowercased and sorted so that the dump order depends neither on the case the
    // engine reports nor on its listing order.
    QStringList tables = db.TableNames();
    for (QString &t : tables)
        t = t.toLower();
    tables.sort();
    QStringList lines;
    for (const QString &t : tables) {
        // The tablestamp table is ordered by its TableName column and every other table by ID, so
        // rows come out in the same order on each run.
        const QString order = t == QLatin1String("tablestamp") ? QStringLiteral("TableName") : QStringLiteral("ID");
        auto r = db.engine()->query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t, order));
        while (r->next()) {
            QStringList values;
            for (int i = 0; i < r->columnCount(); ++i)
                values << text(r->value(i));
            // Each line starts with the lowercased table name and a colon, which SameSeedSameData
            // relies on to strip the tablestamp rows.
            lines << t + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// Drops every table, so the database can be made again from scratch.
void dropEverything(TdmDB &db)
{
    // Issues one DROP TABLE per name that TableNames reports, leaving nothing for the next
    // CreateDatabaseSchema to collide with.
    for (const QString &t : db.TableNames())
        db.engine()->execScript(QStringLiteral("DROP TABLE ") + t);
}

// The schema must exist before the fill. A second fill into a database that already holds the
// sample throws EFriendlyException, as SampleIsComplete checks.
SampleSummary makeSample(TdmDB &db, const SampleOptions &options)
{
    CreateDatabaseSchema(db, QString::fromLatin1(kSampleDatabaseName));
    return FillSampleDatabase(db, options);
}

// Pins the anchor so that only the seed and the insert mode vary between runs. When prepared is
// false, rows are written one by one through the engine's general call.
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
    // Compares only up to the shorter list and cuts each line to 300 characters to keep failure
    // output readable. It returns an empty string when the lists are identical, which is what the
    // tests compare against. If one list is a prefix of the other, it reports the two sizes
    // instead.
    for (int i = 0; i < qMin(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return QStringLiteral("line %1:\n  %2\n  %3").arg(i).arg(a[i].left(300), b[i].left(300));
    return a.size() == b.size() ? QString() : QStringLiteral("%1 lines against %2").arg(a.size()).arg(b.size());
}

// What is wrong with the diary: appointments outside the range or the working
// hours, a practitioner or a patient booked twice at once, unknown patients.
QStringList diaryProblems(TdmDB &db, const QDate &first, const QDate &last, qint64 *count)
{
    // One working period of a practitioner, as read from Hours. Its fields are kept to test
    // whether an appointment fits in a clinic, a room and a weekday.
    struct Period {
        qint64 clinic, room;
        int day;
        QTime start, finish;
    };
    // Keyed by Staff_ID. Rows with Staff_ID of zero or below are left out, so they never make an
    // appointment count as inside hours.
    QHash<qint64, QVector<Period>> hours;
    {
        auto r = db.engine()->query(
            QStringLiteral("SELECT Staff_ID, Clinic_ID, Room_ID, DayOfWeek, Start, Finish FROM Hours WHERE Staff_ID > 0"));
        while (r->next())
            hours[r->value(0).toLongLong()].append({r->value(1).toLongLong(), r->value(2).toLongLong(),
                                                    int(r->value(3).toLongLong()), r->value(4).toTime(),
                                                    r->value(5).toTime()});
    }
    // Maps each non-deleted patient to their clinic. An appointment whose patient is missing here
    // is reported.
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
        // Both ends are inclusive. For example, with first 2024-03-20 and last 2024-07-09, an
        // appointment on either of those days passes.
        if (start.date() < first || start.date() > last)
            problems << what + QStringLiteral(" is outside the diary's days");
        // A finish equal to the start, or one on a later day, is reported.
        if (!(finish > start) || finish.date() != start.date())
            problems << what + QStringLiteral(" has a wrong finish");
        bool inHours = false;
        for (const Period &p : hours.value(staff))
            inHours = inHours || (p.clinic == clinic && p.room == room && p.day == start.date().dayOfWeek() - 1
                                  && p.start <= start.time() && finish.time() <= p.finish);
        if (!inHours)
            problems << what + QStringLiteral(" is outside the practitioner's working hours");
        byStaff[staff].append({start, finish, id});
        // Per_ID of zero or below marks an appointment with no patient. It skips the patient
        // checks and the patient clash list but still counts against the practitioner.
        if (per > 0) {
            // The -1 default makes an unknown or deleted patient fail the clinic comparison.
            if (patientClinic.value(per, -1) != clinic)
                problems << what + QStringLiteral(" is for someone not a patient of the clinic");
            byPatient[per].append({start, finish, id});
        }
    }
    // Clashes are checked separately per practitioner and per patient.
    for (auto *map : {&byStaff, &byPatient})
        for (auto it = map->begin(); it != map->end(); ++it) {
            auto &list = it.value();
            // Sorting by start lets only neighbours be compared. This still flags at least one
            // pair whenever any two bookings overlap. A booking starting exactly at the previous
            // finish, say 9:30 after 9:00–9:30, is not a clash.
            std::sort(list.begin(), list.end(), [](const Booking &a, const Booking &b) { return a.start < b.start; });
            for (int i = 1; i < list.size(); ++i)
                if (list[i].start < list[i - 1].finish)
                    problems << QStringLiteral("appointments %1 and %2 overlap").arg(list[i - 1].id).arg(list[i].id);
        }
    return problems;
}

// Returns the first column of the first row, or -1 when the query yields no row. It serves both
// COUNT queries and single ID lookups, where -1 stands for not found.
qint64 count(TdmDB &db, const QString &sql)
{
    auto r = db.engine()->query(sql);
    return r->next() ? r->value(0).toLongLong() : -1;
}

} // namespace

// db() comes from DbFixture and is shared by every test below.
class SampleDataTest : public DbFixture {};

// Same seed and anchor: the same rows, IDs and stamps; written row by row through the
// engine's general call rather than in bulk, the same rows too (only the change
// counters move differently); another seed: other data.
TEST_P(SampleDataTest, SameSeedSameData)
{
    // Seed 7 is the reference run. Its dump must exceed 3000 lines so that the comparisons below
    // are not between near-empty databases.
    makeSample(db(), options(7));
    const QStringList first = dump(db());
    ASSERT_GT(first.size(), 3000);

    dropEverything(db());
    makeSample(db(), options(7));
    // Dropping and rebuilding with the same seed must give identical lines, including IDs and
    // stamps.
    EXPECT_EQ(firstDifference(first, dump(db())).toStdString(), "");

    dropEverything(db());
    // This run writes row by row through the engine's general call instead of prepared inserts.
    makeSample(db(), options(7, false));
    auto withoutCounters = [](QStringList lines) {
        // The tablestamp counters move differently between the two insert modes, so only those
        // lines are removed before comparing.
        lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("tablestamp:")); });
        return lines;
    };
    EXPECT_EQ(firstDifference(withoutCounters(first), withoutCounters(dump(db()))).toStdString(), "");

    dropEverything(db());
    makeSample(db(), options(8));
    // A different seed must change at least one line.
    EXPECT_NE(dump(db()), first);
}

TEST_P(SampleDataTest, SampleIsComplete)
{
    const SampleSummary made = makeSample(db(), options(1));
    EXPECT_TRUE(SampleDataPresent(db()));
    EXPECT_GE(made.clinics, 2);
    // patients is not set in options(1), so 500 here is the generator's own default.
    EXPECT_EQ(made.patients, 500);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM Per WHERE IsPatient=TRUE")), 500);
    EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(*) FROM Per WHERE IsContact=TRUE")), 40);
    EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(*) FROM Clinic WHERE ID > 0")), 2);
    // Both COUNT(DISTINCT Code) and COUNT(Code) ignore nulls, so they are equal only when no
    // non-null code repeats.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(DISTINCT Code) FROM Per WHERE Code IS NOT NULL")),
              count(db(), QStringLiteral("SELECT COUNT(Code) FROM Per"))) << "patient codes are unique";
    // UPPER makes user names that differ only in case count as duplicates.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(DISTINCT UPPER(Username)) FROM Staff WHERE ID > 0")),
              count(db(), QStringLiteral("SELECT COUNT(*) FROM Staff WHERE ID > 0"))) << "user names are unique";
    EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(DISTINCT Staff_ID) FROM Hours WHERE Staff_ID > 0")), 4)
        << "practitioners have working hours";
    // Each lookup list needs at least two real rows (ID > 0).
    for (const char *list : {"AppType", "AppStatus", "CaseType", "ContCat", "DocCat", "FlagType", "ItemCat",
                             "MaritalStatus", "Occupation", "Outcome", "PatCat", "PatStatus", "PayMethod",
                             "ReferredCat", "ReportCat", "Room", "StaffCat"})
        EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID > 0").arg(QLatin1String(list))), 2)
            << list;

    // JSMITH: a supervisor with no password.
    const qint64 jsmith = count(db(), QStringLiteral("SELECT ID FROM Staff WHERE Username='JSMITH'"));
    // count() returns -1 when no JSMITH row exists, so this assertion stops the test before
    // loading a missing record.
    ASSERT_GT(jsmith, 0);
    TStaff staff(&db());
    staff.Load(jsmith);
    EXPECT_FALSE(staff.HasPassword());
    // With no password set, only an empty password is accepted.
    EXPECT_TRUE(staff.CheckPassword(QString()));
    EXPECT_FALSE(staff.CheckPassword(QStringLiteral("x")));
    EXPECT_FALSE(staff.Deleted());
    // Exactly one Access row with Resource 1 must exist for this user.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM Access WHERE Resource=1 AND Staff_ID=%1").arg(jsmith)), 1);

    // The diary: eight weeks either side of the anchor, inside working hours, nobody booked twice.
    EXPECT_EQ(made.firstDay, kAnchor.addDays(-56));
    EXPECT_EQ(made.lastDay, kAnchor.addDays(55));
    qint64 apps = 0;
    // Only the first ten problems are compared, which keeps the failure message short when many
    // appointments are wrong.
    EXPECT_EQ(diaryProblems(db(), made.firstDay, made.lastDay, &apps).mid(0, 10), QStringList());
    EXPECT_EQ(apps, made.appointments);
    EXPECT_GT(apps, 1000);
    // At least a quarter of the appointments fall before the anchor day, and at least a quarter
    // start after the midnight that ends it.
    EXPECT_GT(count(db(), QStringLiteral("SELECT COUNT(*) FROM App WHERE Start < '2024-05-15 00:00:00'")), apps / 4);
    EXPECT_GT(count(db(), QStringLiteral("SELECT COUNT(*) FROM App WHERE Start > '2024-05-16 00:00:00'")), apps / 4);
    // Every appointment with a patient has the patient's last name filled in.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM App WHERE Per_ID > 0 AND PatLastname IS NULL")), 0);

    EXPECT_THROW(FillSampleDatabase(db(), options(1)), EFriendlyException) << "only into an empty database";
}

// Asking for more appointments than eight weeks either side can hold reaches
// further into the past, still without a clash.
TEST_P(SampleDataTest, LargeCountsReachFurtherBack)
{
    // Eighty patients with 6000 appointments cannot fit in the default sixteen weeks, so the
    // generator must widen the range.
    SampleOptions o = options(3);
    o.patients = 80;
    o.appointments = 6000;
    const SampleSummary made = makeSample(db(), o);
    EXPECT_EQ(made.appointments, 6000);
    // Only the start moves back; the end stays at 55 days after the anchor.
    EXPECT_LT(made.firstDay, kAnchor.addDays(-56));
    EXPECT_EQ(made.lastDay, kAnchor.addDays(55));
    qint64 apps = 0;
    EXPECT_EQ(diaryProblems(db(), made.firstDay, made.lastDay, &apps).mid(0, 10), QStringList());
    EXPECT_EQ(apps, 6000);
    // The indexes and counters that the load set aside are back.
    EXPECT_GT(count(db(), QStringLiteral("SELECT Counter FROM TableStamp WHERE TableName='App'")), 0);
}

// The sample holds together as a real practice's data would: in time (nothing after
// now, nobody seen before their birth or before their record was made, only what is
// over completed), in titles, in names, and in its accounts (every total the sum of its
// parts, every balance what was paid less what was invoiced). Each query counts the
// rows that break one rule.
TEST_P(SampleDataTest, SampleHoldsTogether)
{
    // Fixing now at noon on the anchor day gives a morning already done and an afternoon still to
    // come. The now literal below must match it.
    SampleOptions o = options(5);
    o.patients = 300;
    o.now = QDateTime(kAnchor, QTime(12, 0));
    const SampleSummary made = makeSample(db(), o);
    const QString now = QStringLiteral("'2024-05-15 12:00:00'");
    const QString dayStart = QStringLiteral("'2024-05-15 00:00:00'");
    // Quotes the anchor date minus the given number of years as an ISO date. For example,
    // before(18) gives '2006-05-15'.
    auto before = [](int years) { return QStringLiteral("'%1'").arg(kAnchor.addYears(-years).toString(Qt::ISODate)); };
    // Status IDs are looked up by name, and the rules below use them as numbers.
    const qint64 completed = count(db(), QStringLiteral("SELECT ID FROM AppStatus WHERE Name='Completed'"));
    const qint64 missed = count(db(), QStringLiteral("SELECT ID FROM AppStatus WHERE Name='Did Not Attend'"));
    const qint64 arrived = count(db(), QStringLiteral("SELECT ID FROM AppStatus WHERE Name='Arrived'"));
    // Builds an SQL IN list of the two statuses that mean an appointment is over.
    const QString over = QStringLiteral("(%1,%2)").arg(completed).arg(missed);
    // This fragment ends in AND, so each rule appends exactly one condition.
    const QString patientApps = QStringLiteral("App INNER JOIN Per ON (App.Per_ID = Per.ID) WHERE App.Per_ID > 0 AND ");

    // Each query counts rows that break one rule, and every count must be 0. Money comparisons
    // allow 0.001 for rounding. AccBalance is payments less invoices, so a negative balance means
    // money owed.
    QStringList rules = {
        // time
        QStringLiteral("SELECT COUNT(*) FROM ") + patientApps + QStringLiteral("App.Start < Per.DOB"),
        QStringLiteral("SELECT COUNT(*) FROM ") + patientApps + QStringLiteral("App.Start < Per.CreatedDT"),
        QStringLiteral("SELECT COUNT(*) FROM ") + patientApps + QStringLiteral("App.CreatedDT < Per.CreatedDT"),
        QStringLiteral("SELECT COUNT(*) FROM Per WHERE ID > 0 AND DOB IS NOT NULL AND CreatedDT < DOB"),
        QStringLiteral("SELECT COUNT(*) FROM Per AS Child INNER JOIN Per AS Parent ON (Child.Resp_Per_ID = Parent.ID) "
                       "WHERE Child.Resp_Per_ID > 0 AND Child.CreatedDT < Parent.CreatedDT"),
        QStringLiteral("SELECT COUNT(*) FROM App WHERE ID > 0 AND CreatedDT > Start"),
        QStringLiteral("SELECT COUNT(*) FROM App WHERE AppStatus_ID IN %1 AND Finish > %2").arg(over, now),
        QStringLiteral("SELECT COUNT(*) FROM App WHERE AppStatus_ID = %1 AND (Start > %2 OR Finish <= %2)").arg(arrived).arg(now),
        QStringLiteral("SELECT COUNT(*) FROM Flag INNER JOIN Per ON (Flag.Per_ID = Per.ID) WHERE Flag.ID > 0 AND "
                       "Flag.CreatedDT < Per.CreatedDT"),
        QStringLiteral("SELECT COUNT(*) FROM Inv INNER JOIN App ON (Inv.App_ID = App.ID) WHERE Inv.ID > 0 AND "
                       "(Inv.DateTime < App.Finish OR App.AppStatus_ID <> %1)").arg(completed),
        QStringLiteral("SELECT COUNT(*) FROM InvPay INNER JOIN Inv ON (InvPay.Inv_ID = Inv.ID) INNER JOIN Pay ON "
                       "(InvPay.Pay_ID = Pay.ID) WHERE InvPay.ID > 0 AND Pay.DateTime < Inv.DateTime"),
        QStringLiteral("SELECT COUNT(*) FROM Session INNER JOIN Cas ON (Session.Case_ID = Cas.ID) WHERE Session.ID > 0 AND "
                       "(Cas.Per_ID <> Session.Per_ID OR Cas.StartDate > Session.DateTime OR Cas.CreatedDT > Session.UpdatedDT)"),
        // titles by age and sex
        QStringLiteral("SELECT COUNT(*) FROM Per WHERE IsPatient=TRUE AND Title='Dr' AND DOB > %1").arg(before(27)),
        QStringLiteral("SELECT COUNT(*) FROM Per WHERE IsPatient=TRUE AND DOB > %1 AND (Title IS NULL OR Title NOT IN "
                       "('Master','Miss'))").arg(before(18)),
        QStringLiteral("SELECT COUNT(*) FROM Per WHERE Title='Master' AND (Sex<>'Male' OR DOB <= %1)").arg(before(18)),
        QStringLiteral("SELECT COUNT(*) FROM Per WHERE Title IN ('Mrs','Ms','Miss') AND Sex<>'Female'"),
        QStringLiteral("SELECT COUNT(*) FROM Per WHERE Title IN ('Mrs','Ms','Mr') AND DOB > %1").arg(before(18)),
        QStringLiteral("SELECT COUNT(*) FROM Per WHERE Title='Mr' AND Sex<>'Male'"),
        // accounts
        QStringLiteral("SELECT COUNT(*) FROM Inv WHERE ID > 0 AND ABS(Total - NetTotal - TaxTotal) > 0.001"),
        QStringLiteral("SELECT COUNT(*) FROM Inv WHERE ID > 0 AND (NOT EXISTS (SELECT ID FROM InvLine WHERE Inv_ID=Inv.ID) "
                       "OR ABS(NetTotal - (SELECT SUM(Net) FROM InvLine WHERE Inv_ID=Inv.ID)) > 0.001 "
                       "OR ABS(TaxTotal - (SELECT SUM(Tax) FROM InvLine WHERE Inv_ID=Inv.ID)) > 0.001)"),
        QStringLiteral("SELECT COUNT(*) FROM InvLine WHERE ID > 0 AND (ABS(Net - Quantity * UnitCost) > 0.001 "
                       "OR ABS(Total - Net - Tax) > 0.001)"),
        QStringLiteral("SELECT COUNT(*) FROM Inv WHERE ID > 0 AND ABS(AmtPaid - COALESCE((SELECT SUM(Amount) FROM InvPay "
                       "WHERE Inv_ID=Inv.ID), 0)) > 0.001"),
        QStringLiteral("SELECT COUNT(*) FROM Pay WHERE ID > 0 AND ABS(Amount - COALESCE((SELECT SUM(Amount) FROM InvPay "
                       "WHERE Pay_ID=Pay.ID), 0)) > 0.001"),
        QStringLiteral("SELECT COUNT(*) FROM InvPay INNER JOIN Pay ON (InvPay.Pay_ID = Pay.ID) INNER JOIN Inv ON "
                       "(InvPay.Inv_ID = Inv.ID) WHERE InvPay.ID > 0 AND (InvPay.Per_ID <> Pay.Per_ID OR "
                       "Pay.Per_ID <> Inv.Per_ID OR InvPay.Staff_ID <> Inv.Staff_ID)"),
        QStringLiteral("SELECT COUNT(*) FROM App WHERE ID > 0 AND (ABS(AmtInvoiced - COALESCE((SELECT SUM(Total) FROM Inv "
                       "WHERE App_ID=App.ID), 0)) > 0.001 OR ABS(AmtPaid - COALESCE((SELECT SUM(AmtPaid) FROM Inv "
                       "WHERE App_ID=App.ID), 0)) > 0.001)"),
        QStringLiteral("SELECT COUNT(*) FROM Per WHERE ID > 0 AND ABS(AccBalance - (COALESCE((SELECT SUM(Amount) FROM Pay "
                       "WHERE Per_ID=Per.ID), 0) - COALESCE((SELECT SUM(Total) FROM Inv WHERE Per_ID=Per.ID), 0))) > 0.001"),
        QStringLiteral("SELECT COUNT(*) FROM Inv INNER JOIN Per AS Pat ON (Inv.Patient_Per_ID = Pat.ID) WHERE Inv.ID > 0 "
                       "AND Inv.Per_ID <> (CASE WHEN Pat.InvRecip_Per_ID > 0 THEN Pat.InvRecip_Per_ID ELSE Pat.ID END)"),
        QStringLiteral("SELECT COUNT(*) FROM PO WHERE ID > 0 AND (NOT EXISTS (SELECT ID FROM POLine WHERE PO_ID=PO.ID) "
                       "OR ABS(NetTotal - (SELECT SUM(Net) FROM POLine WHERE PO_ID=PO.ID)) > 0.001 "
                       "OR ABS(Total - NetTotal - TaxTotal) > 0.001)"),
        // sessions and cases
        QStringLiteral("SELECT COUNT(*) FROM App WHERE Per_ID > 0 AND AppStatus_ID = %1 AND NOT EXISTS (SELECT ID FROM "
                       "Session WHERE Session.ID = App.Session_ID AND Session.App_ID = App.ID AND Session.Per_ID = App.Per_ID)")
            .arg(completed),
        QStringLiteral("SELECT COUNT(*) FROM App WHERE AppStatus_ID <> %1 AND Session_ID <> 0").arg(completed),
        QStringLiteral("SELECT COUNT(*) FROM Cas WHERE ID > 0 AND (Closed = (FinishDate IS NULL) OR Closed = (Outcome_ID = 0) "
                       "OR FinishDate < StartDate)"),
    };
    // Nothing after now, and nothing changed before it was made.
    for (const char *t : {"Per", "App", "AppWait", "Cas", "Session", "Staff", "Flag", "Setting", "Clinic", "Hours", "Inv",
                          "InvLine", "InvPay", "Pay", "PO", "POLine", "Item", "Stock", "Task", "Msg"})
        rules << QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID > 0 AND (CreatedDT > %2 OR UpdatedDT > %2 OR "
                                "UpdatedDT < CreatedDT)")
                     .arg(QLatin1String(t), now);
    // Dated records (invoices, payments, sessions, purchase orders, messages) must not be dated
    // after now.
    for (const char *t : {"Inv", "Pay", "Session", "PO", "Msg"})
        rules << QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID > 0 AND DateTime > %2").arg(QLatin1String(t), now);
    // Numbers a user looks records up by are unique.
    for (const auto &[t, c] : {std::pair{"Inv", "InvoiceNum"}, {"Pay", "PayNum"}, {"PO", "PONum"}, {"Cas", "CaseRef"}})
        rules << QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT %2) FROM %1 WHERE ID > 0").arg(QLatin1String(t), QLatin1String(c));
    // The SQL text is streamed into the failure message so the broken rule is visible.
    for (const QString &sql : rules)
        EXPECT_EQ(count(db(), sql), 0) << sql.toStdString();

    // Every list has rows, and the diary and the accounts look lived in.
    EXPECT_GT(made.invoices, 500);
    // The integer arithmetic means that with 600 invoices, payments must be between 481 and 599.
    EXPECT_GT(made.payments, made.invoices * 8 / 10);
    EXPECT_LT(made.payments, made.invoices) << "some invoices are still to be paid";
    EXPECT_GT(made.cases, 100);
    // There must be more sessions than cases, so at least one case has more than one session.
    EXPECT_GT(made.sessions, made.cases);
    EXPECT_GE(made.purchaseOrders, 2);
    // The summary counts must match what is actually stored.
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM Inv WHERE ID > 0")), made.invoices);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM Pay WHERE ID > 0")), made.payments);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM Cas WHERE ID > 0")), made.cases);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT COUNT(*) FROM PO WHERE ID > 0")), made.purchaseOrders);
    EXPECT_GT(count(db(), QStringLiteral("SELECT COUNT(*) FROM Cas WHERE Closed=TRUE")), 0);
    EXPECT_GT(count(db(), QStringLiteral("SELECT COUNT(*) FROM Cas WHERE ID > 0 AND Closed=FALSE")), 0);
    // Because the balance is paid minus invoiced, a negative value means an unpaid invoice.
    EXPECT_GT(count(db(), QStringLiteral("SELECT COUNT(*) FROM Per WHERE AccBalance < 0")), 0) << "someone owes money";
    // Completed appointments starting since midnight on the anchor day must exist. The rule on
    // over statuses already keeps their finish at or before noon.
    EXPECT_GT(count(db(), QStringLiteral("SELECT COUNT(*) FROM App WHERE AppStatus_ID = %1 AND Start >= %2")
                              .arg(completed).arg(dayStart)),
              0) << "this morning's appointments are done";
    // There must be patient bookings between noon and the end of the anchor day.
    EXPECT_GT(count(db(), QStringLiteral("SELECT COUNT(*) FROM App WHERE Per_ID > 0 AND Start > %1 AND Start < '2024-05-16'")
                              .arg(now)),
              0) << "this afternoon is booked";

    // Doctors are few; names are many.
    const qint64 patients = count(db(), QStringLiteral("SELECT COUNT(*) FROM Per WHERE IsPatient=TRUE"));
    // Doctors may be at most 3% of patients; with 300 patients, that is no more than 9.
    EXPECT_LE(count(db(), QStringLiteral("SELECT COUNT(*) FROM Per WHERE IsPatient=TRUE AND Title='Dr'")) * 100, patients * 3);
    EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(DISTINCT Lastname) FROM Per WHERE IsPatient=TRUE")), 150);
    EXPECT_GE(count(db(), QStringLiteral("SELECT COUNT(DISTINCT Firstname) FROM Per WHERE IsPatient=TRUE")), 130);
}

// TEST_P cases run only once instantiated; this macro from the project's fixture instantiates them
// for this suite.
INSTANTIATE_DB_TEST(SampleDataTest);
