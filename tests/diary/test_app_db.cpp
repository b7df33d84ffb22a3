/*
 * Database tests for diary appointments (TApp), waiting-list entries (TAppWait), their stored
 * recurrence rules and the diary helper functions. AppTest builds the diary schema on the
 * fixture's database with a known staff ID; addApp then saves appointments that differ only in
 * times, clinic, event type, last recurrence date, parent and person, and loadedIDs runs
 * LoadDiaryApps over a date window and returns the IDs in row order. Deletes, name rewrites and
 * lookups are checked for what they change, what they leave alone and what they announce, as read
 * through AnnouncementLog. Tests without the database check the recurrence text format and the
 * waiting-list defaults directly.
 */
#include "support/announcements.h"
#include "support/dbfixture.h"
#include "support/shellfixture.h"

#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "diary/app.h"
#include "diary/diaryops.h"
#include "diary/recurrenceinfo.h"
#include "maintenance/newdatabase.h"
#include "records/tablechange.h"

#include <QSet>

namespace {

// Local date and time with seconds at zero; hour and minute default to midnight.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

class AppTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // A skipped or failed fixture has no usable database, so the schema is not built.
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Diary"));
        // Staff 42 is recorded on saved rows; EveryColumnKindReadsBackAsSaved reads it back from
        // CR_Staff_ID.
        db().setStaffID(42);
        db().setFreshMs(0);
    }

    // Saves one appointment with Staff_ID 7 and returns the ID Save gives it; the defaults leave
    // no last recurrence date, parent or person.
    qint64 addApp(const QDateTime &start, const QDateTime &finish, qint64 clinic = 1, int eventType = etPlain,
                  const QDate &lastRec = {}, qint64 parent = 0, qint64 per = 0)
    {
        TApp a(&db());
        a.Clear();
        a.SetStart(start);
        a.SetFinish(finish);
        a.SetClinic_ID(clinic);
        a.SetStaff_ID(7);
        a.SetcxEventType(eventType);
        a.SetcxLastRecDate(lastRec);
        a.SetcxParentID(parent);
        a.SetPer_ID(per);
        return a.Save(false, true);
    }

    // IDs are kept in row order, duplicates included, so a caller can tell when a row came twice.
    QList<qint64> loadedIDs(const QDate &first, const QDate &end, const QString &extra = {})
    {
        TMemTable t;
        LoadDiaryApps(db(), t, extra, first, end);
        QList<qint64> ids;
        const int c = t.fieldByName(QStringLiteral("ID"));
        for (int r = 0; r < t.rowCount(); ++r)
            ids.append(t.value(r, c).toLongLong());
        return ids;
    }
};

TEST_P(AppTest, EveryColumnKindReadsBackAsSaved)
{
    // Every second week on the days of bits 0 and 2, ending with 2026; the rule must survive
    // toStored and fromStored unchanged.
    TRecurrenceInfo rule;
    rule.pattern = TRecurrenceInfo::Pattern::Weekly;
    rule.every = 2;
    rule.weekdays = 0b0000101;
    rule.start = QDate(2026, 3, 2);
    rule.range = TRecurrenceInfo::Range::Date;
    rule.until = QDate(2026, 12, 31);

    TApp a(&db());
    a.Clear();
    // A quote, double quotes, a dash and an accent check that text fields are written as literals.
    a.SetName(QStringLiteral("O'Brien \"block\" – Zoë"));
    a.SetAutoName(false);
    a.SetStart(QDateTime(QDate(2026, 3, 2), QTime(9, 15, 0)));
    a.SetFinish(QDateTime(QDate(2026, 3, 2), QTime(9, 45, 30)));
    a.SetStaff_ID(7);
    a.SetAppType_ID(3);
    a.SetAppStatus_ID(4);
    a.SetClinic_ID(5);
    a.SetRoom_ID(6);
    a.SetIgnoreClashes(true);
    a.SetcxEventType(etPattern);
    // aoAllDay plus another bit, so the read-back must keep more than the all-day flag.
    a.SetcxOptions(aoAllDay | 8);
    a.SetcxRecurrenceIndex(-1);
    a.SetcxRecurrenceInfo(rule.toStored());
    a.SetcxLastRecDate(QDate(2026, 12, 30));
    a.SetNotes(QStringLiteral("line one\r\nline two; -- not SQL"));
    a.SetCancelled(true);
    // Raw -10000 is -1 unit, as the check after loading shows.
    a.SetAmtInvoiced(Currency::fromRaw(-10000));
    a.SetAmtPaid(Currency::fromRaw(123456789));
    a.SetSession_ID(9);
    a.SetPatient(0, QStringLiteral("Mr"), QStringLiteral("X"), QStringLiteral("Y")); // no patient: names emptied
    const qint64 id = a.Save();
    ASSERT_GT(id, 0);

    TApp b(&db());
    b.Load(id);
    // Every field must read back equal to what was set, except the two timestamps.
    for (int i = 0; i < a.fieldCount(); ++i) {
        const QString name = a.fieldDef(i).name;
        if (name == QLatin1String("CreatedDT") || name == QLatin1String("UpdatedDT"))
            continue;
        EXPECT_EQ(b.GetField(name), a.GetField(name)) << name.toStdString();
    }
    EXPECT_EQ(b.AmtInvoiced(), Currency::fromUnits(-1));
    EXPECT_EQ(b.PatLastname(), QString());
    EXPECT_EQ(b.cxParentID(), 0);
    TRecurrenceInfo back;
    ASSERT_TRUE(TRecurrenceInfo::fromStored(b.cxRecurrenceInfo(), &back));
    EXPECT_EQ(back, rule);
    EXPECT_TRUE(b.IsAllDay());
    EXPECT_TRUE(b.IsRecurring());
    // Comes from the staff ID given to the database in SetUp.
    EXPECT_EQ(b.GetLargeInt(QStringLiteral("CR_Staff_ID")), 42);

    TAppWait w(&db());
    w.InitNew(5);
    w.SetPer_ID(11);
    w.SetStaff_ID(7);
    w.SetAppType_ID(3);
    w.SetRoom_ID(6);
    w.SetPriority(7);
    w.SetNotes(QStringLiteral("mornings only"));
    const qint64 wid = w.Save();
    TAppWait w2(&db());
    w2.Load(wid);
    for (int i = 0; i < w.fieldCount(); ++i) {
        const QString name = w.fieldDef(i).name;
        // Timestamp fields, whose names end in DT, are skipped.
        if (!name.endsWith(QLatin1String("DT"))) {
            EXPECT_EQ(w2.GetField(name), w.GetField(name)) << name.toStdString();
        }
    }
    // The test never sets a duration, so the 30 comes from InitNew or Save.
    EXPECT_EQ(w2.Duration(), 30);
    EXPECT_EQ(w2.Priority(), 7);      // kept as stored
    EXPECT_EQ(w2.EditPriority(), 2);  // shown (and saved again) as normal
}

TEST_P(AppTest, PatternWithExceptionsReadsBackIdentically)
{
    // Twelve last Fridays from 30 January run to 25 December, the date stored as cxLastRecDate; 27
    // March is the third occurrence, which index 2 names when counting from zero.
    TRecurrenceInfo rule;
    rule.pattern = TRecurrenceInfo::Pattern::Monthly;
    rule.week = 5;
    rule.dayKind = 4; // the last Friday
    rule.every = 1;
    rule.start = QDate(2026, 1, 30);
    rule.range = TRecurrenceInfo::Range::Count;
    rule.count = 12;

    TApp pattern(&db());
    pattern.Clear();
    pattern.SetStart(at(2026, 1, 30, 14));
    pattern.SetFinish(at(2026, 1, 30, 15));
    pattern.SetClinic_ID(1);
    pattern.SetcxEventType(etPattern);
    pattern.SetcxRecurrenceInfo(rule.toStored());
    pattern.SetcxLastRecDate(QDate(2026, 12, 25));
    const qint64 pid = pattern.Save();
    // Moved to Thursday 26 February, a day before the series' Friday.
    const qint64 moved = addApp(at(2026, 2, 26, 16), at(2026, 2, 26, 17), 1, etException, {}, pid);
    const qint64 removed = addApp(at(2026, 3, 27, 14), at(2026, 3, 27, 15), 1, etException, {}, pid);
    {
        TApp e(&db());
        e.Load(removed);
        // The index is set through a load and a second save, so the update must keep the parent
        // link as well.
        e.SetcxRecurrenceIndex(2);
        e.Save();
    }

    TApp again(&db());
    again.Load(pid);
    TRecurrenceInfo back;
    ASSERT_TRUE(TRecurrenceInfo::fromStored(again.cxRecurrenceInfo(), &back));
    EXPECT_EQ(back, rule);
    // Stored text compared byte for byte, not only as a parsed rule.
    EXPECT_EQ(again.cxRecurrenceInfo(), pattern.cxRecurrenceInfo());
    auto t = db().QueryToMemTable(QStringLiteral("SELECT ID, cxRecurrenceIndex FROM App WHERE cxParentID=")
                                  + QString::number(pid) + QStringLiteral(" ORDER BY Start"));
    // Ordered by Start, the February exception comes before the March one.
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->value(0, 0).toLongLong(), moved);
    EXPECT_EQ(t->value(1, 0).toLongLong(), removed);
    EXPECT_EQ(t->value(1, 1).toInt(), 2);
}

TEST(RecurrenceInfo, StoredFormIsReadStrictly)
{
    TRecurrenceInfo daily;
    daily.pattern = TRecurrenceInfo::Pattern::Daily;
    daily.workdays = true;
    daily.start = QDate(2026, 1, 5);
    TRecurrenceInfo yearly;
    yearly.pattern = TRecurrenceInfo::Pattern::Yearly;
    yearly.month = 2;
    yearly.day = 29;
    yearly.range = TRecurrenceInfo::Range::Count;
    yearly.count = 3;
    for (const TRecurrenceInfo &r : {daily, yearly, TRecurrenceInfo()}) {
        TRecurrenceInfo back;
        ASSERT_TRUE(TRecurrenceInfo::fromStored(r.toStored(), &back)) << r.toStored().constData();
        EXPECT_EQ(back, r) << r.toStored().constData();
    }
    // Keys come out in alphabetical order and defaults such as every 1 and range none are written
    // too, so the stored form is fixed text.
    EXPECT_EQ(daily.toStored(),
              QByteArray(R"({"every":1,"kind":"ambrovex.recurrence","pattern":"daily","range":"none","start":"2026-01-05",)"
                         R"("version":1,"workdays":true})"));

    // Each must be refused: empty, binary, another kind, another version, an unknown pattern,
    // weekday 7, every 0, and a date not in year-month-day form.
    const char *bad[] = {
        "",
        "\x01\x02 binary",
        R"({"kind":"other","version":1,"pattern":"daily"})",
        R"({"kind":"ambrovex.recurrence","version":2,"pattern":"daily"})",
        R"({"kind":"ambrovex.recurrence","version":1,"pattern":"hourly"})",
        R"({"kind":"ambrovex.recurrence","version":1,"pattern":"weekly","weekdays":[7]})",
        R"({"kind":"ambrovex.recurrence","version":1,"pattern":"weekly","every":0})",
        R"({"kind":"ambrovex.recurrence","version":1,"pattern":"weekly","start":"31/12/2026"})",
    };
    for (const char *text : bad) {
        TRecurrenceInfo out;
        // 77 shows that a refused text leaves the output untouched.
        out.every = 77;
        EXPECT_FALSE(TRecurrenceInfo::fromStored(QByteArray(text), &out)) << text;
        EXPECT_EQ(out.every, 77) << "left alone: " << text;
    }
    // Keys a later version adds are ignored.
    TRecurrenceInfo out;
    EXPECT_TRUE(TRecurrenceInfo::fromStored(
        R"({"kind":"ambrovex.recurrence","version":1,"pattern":"weekly","weekdays":[0,6],"colour":"red"})", &out));
    // Weekday n sets bit n, so days 0 and 6 give 0b1000001.
    EXPECT_EQ(out.weekdays, 0b1000001);
}

TEST_P(AppTest, DiaryLoadTakesEachAppointmentOfTheWindowOnce)
{
    // The week of Monday 2026-06-08; the diary passes the day after its last day.
    const QDate first(2026, 6, 8), end(2026, 6, 15);
    const qint64 inside = addApp(at(2026, 6, 10, 9), at(2026, 6, 10, 10));
    const qint64 overnightIn = addApp(at(2026, 6, 7, 23), at(2026, 6, 8, 1));  // from the day before
    // Midnight to midnight on the window's first day.
    const qint64 firstMidnight = addApp(at(2026, 6, 8), at(2026, 6, 9), 1, etPlain); // all day, first day
    // Starts exactly at the start of 16 June, the day after end, and is still taken, while after
    // on 17 June is not.
    const qint64 padding = addApp(at(2026, 6, 16, 0), at(2026, 6, 16, 0, 30));      // on the padding day's start
    const qint64 spanning = addApp(at(2026, 5, 1), at(2026, 7, 1));
    const qint64 before = addApp(at(2026, 6, 5, 9), at(2026, 6, 5, 10));
    const qint64 after = addApp(at(2026, 6, 17, 9), at(2026, 6, 17, 10));
    const qint64 otherClinic = addApp(at(2026, 6, 10, 9), at(2026, 6, 10, 10), 2);
    // A series with no last recurrence date, begun a year earlier, appears in every window.
    const qint64 endless = addApp(at(2025, 6, 1, 9), at(2025, 6, 1, 10), 1, etPattern);
    // Last recurrence on 8 June: in the windows reaching that day, not in the one starting 16
    // June; ended, last on 7 June, is in the window of 7 June only.
    const qint64 stillRunning = addApp(at(2025, 6, 1, 9), at(2025, 6, 1, 10), 1, etPattern, QDate(2026, 6, 8));
    const qint64 ended = addApp(at(2025, 6, 1, 9), at(2025, 6, 1, 10), 1, etPattern, QDate(2026, 6, 7));
    // Series whose own first occurrence reaches into the window (or spans it) also
    // qualify as "series that began before": still listed once.
    const qint64 patternInto = addApp(at(2026, 6, 7, 23), at(2026, 6, 8, 1), 1, etPattern);
    const qint64 patternSpanning = addApp(at(2026, 5, 1), at(2026, 7, 1), 1, etPattern);
    // A stored occurrence long ago belongs to its own date only.
    const qint64 oldException = addApp(at(2025, 7, 1, 9), at(2025, 7, 1, 10), 1, etException, {}, endless);

    // Each case lists every ID it expects; before and oldException are expected in none.
    const struct {
        const char *what;
        QDate first, end;
        QString extra;
        QSet<qint64> expected;
    } cases[] = {
        {"week, all clinics", first, end, {},
         {inside, overnightIn, firstMidnight, padding, spanning, otherClinic, endless, stillRunning, patternInto,
          patternSpanning}},
        {"week, one clinic", first, end, QStringLiteral("Clinic_ID=1"),
         {inside, overnightIn, firstMidnight, padding, spanning, endless, stillRunning, patternInto, patternSpanning}},
        {"the day the overnight one ends", QDate(2026, 6, 8), QDate(2026, 6, 8), QStringLiteral("Clinic_ID=1"),
         {overnightIn, firstMidnight, spanning, endless, stillRunning, patternInto, patternSpanning}},
        {"the day the overnight one starts", QDate(2026, 6, 7), QDate(2026, 6, 7), QStringLiteral("Clinic_ID=1"),
         {overnightIn, firstMidnight, spanning, endless, stillRunning, ended, patternInto, patternSpanning}},
        {"open-ended", QDate(2026, 6, 16), QDate(2100, 1, 1), QStringLiteral("Clinic_ID=1"),
         {padding, after, spanning, endless, patternInto, patternSpanning}},
    };
    // Comparing list size with set size catches a row returned twice, which comparing the sets
    // alone would hide.
    for (const auto &c : cases) {
        const QList<qint64> ids = loadedIDs(c.first, c.end, c.extra);
        const QSet<qint64> got(ids.begin(), ids.end());
        EXPECT_EQ(ids.size(), got.size()) << c.what << ": a row came twice";
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // Used only as rows that must not appear.
    Q_UNUSED(before);
    Q_UNUSED(oldException);
}

TEST_P(AppTest, DeleteUnlinksSessionsAndTakesASeriesWithIt)
{
    const qint64 pattern = addApp(at(2026, 1, 5, 9), at(2026, 1, 5, 10), 1, etPattern);
    const qint64 exception = addApp(at(2026, 1, 12, 11), at(2026, 1, 12, 12), 1, etException, {}, pattern);
    const qint64 other = addApp(at(2026, 1, 6, 9), at(2026, 1, 6, 10));
    // session is linked to the series, kept to the plain appointment.
    const qint64 session = addRow(db(), QStringLiteral("Session"), {{QStringLiteral("App_ID"), pattern}});
    const qint64 kept = addRow(db(), QStringLiteral("Session"), {{QStringLiteral("App_ID"), other}});

    AnnouncementLog log;
    // IDs 0 and -1 delete nothing and announce nothing.
    DeleteApp(db(), 0);
    DeleteApp(db(), -1);
    EXPECT_TRUE(log.items.isEmpty());
    DeleteApp(db(), pattern);
    // Only other remains, so deleting the series took its exception with it.
    auto rows = db().QueryToMemTable(QStringLiteral("SELECT ID FROM App WHERE ID>0 ORDER BY ID"));
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->value(0, 0).toLongLong(), other);
    Q_UNUSED(exception);
    auto s = db().QueryToMemTable(QStringLiteral("SELECT ID, App_ID, UP_Staff_ID FROM Session WHERE ID IN (")
                                  + SQLIDList(QList<qint64>{session, kept}) + QStringLiteral(") ORDER BY ID"));
    ASSERT_EQ(s->rowCount(), 2);
    // The series' session is unlinked to App_ID 0; the other session keeps its link.
    for (int r = 0; r < 2; ++r) {
        const bool unlinked = s->value(r, 0).toLongLong() == session;
        EXPECT_EQ(s->value(r, 1).toLongLong(), unlinked ? 0 : other);
    }
    // One announcement, for the series only, none for the exception removed with it.
    EXPECT_EQ(log.items, (QVector<Announced>{{tnApp, ChangeKind::Deleted, pattern}}));
    // The delete's transaction is finished when it returns.
    EXPECT_FALSE(db().InTransaction());

    const qint64 wait = addRow(db(), QStringLiteral("AppWait"), {{QStringLiteral("Per_ID"), 11}});
    // Entries are looked up by person, 11 here.
    EXPECT_TRUE(HasWaitEntries(db(), 11));
    DeleteAppWait(db(), wait);
    EXPECT_FALSE(HasWaitEntries(db(), 11));
    EXPECT_EQ(log.items.last(), (Announced{tnAppWait, ChangeKind::Deleted, wait}));
}

TEST_P(AppTest, AFailedDeleteLeavesTheSessionLinked)
{
    const qint64 app = addApp(at(2026, 1, 5, 9), at(2026, 1, 5, 10));
    const qint64 session = addRow(db(), QStringLiteral("Session"), {{QStringLiteral("App_ID"), app}});
    // The appointments are out of reach: the delete fails after the sessions were unlinked.
    db().engine()->execScript(QStringLiteral("ALTER TABLE App RENAME TO AppElsewhere"));
    AnnouncementLog log;
    EXPECT_THROW(DeleteApp(db(), app), EDatabaseError);
    EXPECT_FALSE(db().InTransaction());
    // The failure rolls the unlinking back: the session still points at the appointment and
    // nothing is announced.
    auto s = db().QueryToMemTable(QStringLiteral("SELECT App_ID FROM Session WHERE ID=") + QString::number(session));
    ASSERT_EQ(s->rowCount(), 1);
    EXPECT_EQ(s->value(0, 0).toLongLong(), app);
    EXPECT_TRUE(log.items.isEmpty());
}

TEST_P(AppTest, PatientNamesAreCopiedAndRewritten)
{
    const qint64 per = addRow(db(), QStringLiteral("Per"),
                              {{QStringLiteral("Title"), QStringLiteral("Mrs")},
                               {QStringLiteral("Firstname"), QStringLiteral("Ann")},
                               {QStringLiteral("Lastname"), QStringLiteral("Lee")}});
    const qint64 otherPer = addRow(db(), QStringLiteral("Per"), {{QStringLiteral("Lastname"), QStringLiteral("Kay")}});
    const AppPatientNames names = GetPatientNames(db(), per);
    EXPECT_EQ(names.title, QStringLiteral("Mrs"));
    EXPECT_EQ(names.firstname, QStringLiteral("Ann"));
    EXPECT_EQ(names.lastname, QStringLiteral("Lee"));
    // Zero, negative and missing IDs all give empty names rather than an error.
    for (qint64 id : {qint64(0), qint64(-3), qint64(999999)}) {
        const AppPatientNames none = GetPatientNames(db(), id);
        EXPECT_TRUE(none.title.isEmpty() && none.firstname.isEmpty() && none.lastname.isEmpty()) << id;
    }

    const qint64 a1 = addApp(at(2026, 1, 5, 9), at(2026, 1, 5, 10), 1, etPlain, {}, 0, per);
    const qint64 a2 = addApp(at(2026, 1, 6, 9), at(2026, 1, 6, 10), 1, etPlain, {}, 0, otherPer);
    {
        TApp a(&db());
        a.Load(a2);
        // a2 gets its own last name, so the rewrite for per can be seen to leave it alone.
        a.SetPatient(otherPer, {}, {}, QStringLiteral("Kay"));
        a.Save();
    }
    AnnouncementLog log;
    // Rewrites the copied names on the appointments of per, quote included.
    UpdateAppPatientName(db(), QStringLiteral("Dr"), QStringLiteral("Ann"), QStringLiteral("O'Brien-Lee"), per);
    TApp a(&db());
    a.Load(a1);
    EXPECT_EQ(a.PatTitle(), QStringLiteral("Dr"));
    EXPECT_EQ(a.PatLastname(), QStringLiteral("O'Brien-Lee"));
    a.Load(a2);
    EXPECT_EQ(a.PatLastname(), QStringLiteral("Kay"));
    // A single update announcement with ID -1, not one per appointment.
    EXPECT_EQ(log.items, (QVector<Announced>{{tnApp, ChangeKind::Updated, -1}}));
}

TEST_P(AppTest, LastAndNextAppointmentOfAPerson)
{
    const QDateTime now = at(2026, 6, 10, 12);
    addApp(at(2026, 6, 1, 9), at(2026, 6, 1, 10), 1, etPlain, {}, 0, 11);
    addApp(at(2026, 6, 10, 11), at(2026, 6, 10, 12), 1, etPlain, {}, 0, 11);
    addApp(at(2026, 6, 10, 12), at(2026, 6, 10, 13), 1, etPlain, {}, 0, 11);
    addApp(at(2026, 7, 1, 9), at(2026, 7, 1, 10), 1, etPlain, {}, 0, 11);
    addApp(at(2026, 6, 10, 11, 30), at(2026, 6, 10, 12), 1, etPlain, {}, 0, 12);
    // Now is noon on 10 June: the last start before it is 11:00, and the one at exactly 12:00
    // counts as next, not last.
    EXPECT_EQ(GetLastAppBefore(db(), 11, now), at(2026, 6, 10, 11));
    EXPECT_EQ(GetNextAppFrom(db(), 11, now), at(2026, 6, 10, 12));
    // Person 12's only appointment starts at 11:30, before now, so there is no next one; finding
    // none gives a null QDateTime.
    EXPECT_EQ(GetNextAppFrom(db(), 12, now), QDateTime());
    EXPECT_EQ(GetLastAppBefore(db(), 13, now), QDateTime());
    // ID 0 finds nothing.
    EXPECT_EQ(GetLastAppBefore(db(), 0, now), QDateTime());
}

TEST_P(AppTest, StatusAndTypeLookups)
{
    const qint64 item = 77;
    const qint64 flagType = 88;
    const qint64 sends = addRow(db(), QStringLiteral("AppStatus"),
                                {{QStringLiteral("Name"), QStringLiteral("Arrived")},
                                 {QStringLiteral("SendMessage"), true},
                                 {QStringLiteral("FlagType_ID"), flagType}});
    const qint64 quiet = addRow(db(), QStringLiteral("AppStatus"), {{QStringLiteral("Name"), QStringLiteral("Booked")}});
    EXPECT_TRUE(AppStatusSendsMessage(db(), sends));
    EXPECT_FALSE(AppStatusSendsMessage(db(), quiet));
    // ID 0 and a missing ID both give false.
    EXPECT_FALSE(AppStatusSendsMessage(db(), 0));
    EXPECT_FALSE(AppStatusSendsMessage(db(), 123456));
    EXPECT_EQ(AppStatusFlagType(db(), sends), flagType);
    EXPECT_EQ(AppStatusFlagType(db(), quiet), 0);

    const struct {
        const char *text;
        int minutes;
    } durations[] = {{"45 mins", 45}, {"", 0}, {"45", 45}, {"1 hr 30 mins", 90}, {"1h", 60},
                     {"2 hours", 120}, {"none", 0}, {"99999999999999999999", 0}};
    // Each text is stored as the type's Duration: minutes, hours and a bare number are understood,
    // anything else gives 0, and so does a number too big to fit.
    for (const auto &d : durations) {
        const qint64 type = addRow(db(), QStringLiteral("AppType"),
                                   {{QStringLiteral("Name"), QString::fromLatin1(d.text) + QStringLiteral(" type")},
                                    {QStringLiteral("Duration"), QString::fromLatin1(d.text)},
                                    {QStringLiteral("Item_ID"), item}});
        EXPECT_EQ(AppTypeDuration(db(), type), d.minutes) << d.text;
        EXPECT_EQ(AppTypeItem(db(), type), item);
    }
    // A missing type has duration 0, and type 0 has item 0.
    EXPECT_EQ(AppTypeDuration(db(), 987654), 0);
    EXPECT_EQ(AppTypeItem(db(), 0), 0);
}

namespace {
// Records queued appointment IDs and, when flushed, writes each one's totals as
// AppInvoicedAmount(2, zero) and counts the flushes.
class FakeTotals : public IAppInvoiceTotals {
public:
    void QueueAppTotals(qint64 appID) override { queued.append(appID); }
    void FlushAppTotals(TdmDB &db) override
    {
        // Two invoices with a zero total, stored as -1 unit by the table below.
        for (qint64 id : queued)
            WriteAppInvoiceTotals(db, id, AppInvoicedAmount(2, Currency()), Currency());
        queued.clear();
        ++flushes;
    }
    QList<qint64> queued;
    int flushes = 0;
};
} // namespace

TEST_P(AppTest, InvoiceTotalsAreWrittenBeforeTheDiaryReads)
{
    const struct {
        int count;
        qint64 totalRaw;
        qint64 storedRaw;
    } amounts[] = {{0, 0, 0}, {0, 50000, 0}, {1, 0, -10000}, {3, 0, -10000}, {1, 125000, 125000}, {2, -5000, -5000}};
    // No invoices store zero whatever the total; invoices with a zero total store raw -10000,
    // which is -1 unit; any other total is stored as it is.
    for (const auto &a : amounts)
        EXPECT_EQ(AppInvoicedAmount(a.count, Currency::fromRaw(a.totalRaw)).raw(), a.storedRaw)
            << a.count << " " << a.totalRaw;

    const qint64 app = addApp(at(2026, 6, 10, 9), at(2026, 6, 10, 10));
    FakeTotals totals;
    // Installed globally and removed again before totals goes out of scope, so no later load calls
    // it.
    SetAppInvoiceTotals(&totals);
    totals.QueueAppTotals(app);
    TMemTable t;
    // The load must flush the queued totals first, exactly once, so the row already shows -1.
    LoadDiaryApps(db(), t, {}, QDate(2026, 6, 10), QDate(2026, 6, 11));
    SetAppInvoiceTotals(nullptr);
    EXPECT_EQ(totals.flushes, 1);
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(Currency::fromVariant(t.value(0, QStringLiteral("AmtInvoiced"))), Currency::fromUnits(-1));

    // Pasting starts without invoices or session, with the original's options.
    TApp original(&db());
    original.Load(app);
    original.SetcxOptions(aoAllDay);
    original.SetSession_ID(5);
    original.SetAmtPaid(Currency::fromUnits(3));
    TApp copy(&db());
    // The copy keeps the options but has ID -1 and no invoiced or paid amount and no session.
    copy.CopyForPaste(original);
    EXPECT_EQ(copy.GetID(), -1);
    EXPECT_TRUE(copy.AmtInvoiced().isZero());
    EXPECT_TRUE(copy.AmtPaid().isZero());
    EXPECT_EQ(copy.Session_ID(), 0);
    EXPECT_TRUE(copy.IsAllDay());
    // Saving the copy makes a new row.
    EXPECT_NE(copy.Save(), app);
}

TEST(AppWait, EntryFromAnAppointment)
{
    // No database: InitFromApp reads the fields of an unsaved appointment.
    TApp app;
    app.Clear();
    app.SetPer_ID(11);
    app.SetStaff_ID(7);
    app.SetAppType_ID(3);
    app.SetClinic_ID(5);
    app.SetRoom_ID(6);
    app.SetStart(QDateTime(QDate(2026, 6, 10), QTime(9, 0)));
    const struct {
        QTime finish;
        int minutes;
    } cases[] = {{QTime(9, 45, 29), 45}, {QTime(9, 45, 30), 46}, {QTime(9, 0), 0}, {QTime(23, 59, 59), 900}};
    // Duration rounds to the nearest minute, halves up: 9:45:29 gives 45 and 9:45:30 gives 46;
    // 9:00 to 23:59:59 rounds up to 900.
    for (const auto &c : cases) {
        app.SetFinish(QDateTime(QDate(2026, 6, 10), c.finish));
        TAppWait w;
        w.InitFromApp(app);
        EXPECT_EQ(w.Duration(), c.minutes) << c.finish.toString().toStdString();
        // Priority starts at 2 whatever the appointment.
        EXPECT_EQ(w.Priority(), 2);
        EXPECT_EQ(w.Per_ID(), 11);
        EXPECT_EQ(w.Staff_ID(), 7);
        EXPECT_EQ(w.AppType_ID(), 3);
        EXPECT_EQ(w.Clinic_ID(), 5);
        EXPECT_EQ(w.Room_ID(), 6);
    }
    TAppWait w;
    for (int p : {0, 1, 2, 3, 4, 7, -1}) {
        w.SetPriority(p);
        // Only 1 to 3 are shown as they are; anything else edits as 2.
        EXPECT_EQ(w.EditPriority(), p >= 1 && p <= 3 ? p : 2) << p;
    }
}

INSTANTIATE_DB_TEST(AppTest);
