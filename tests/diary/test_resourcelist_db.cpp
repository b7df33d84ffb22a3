/*
 * Checks TResourceList against a real diary schema: filling by resource kind and clinic, twin rows
 * for a staff member who works in two clinics, tick changes and their callbacks, ticks saved per
 * user, clinic and kind in TPrefs, and presence read from Logon. SetUp builds one dataset that
 * every test shares: two open clinics, a third clinic added with the extra flag, three staff plus
 * a deleted one, hours linking them, and one room per open clinic. Each test fills a fresh list
 * and compares rows through ids(), so each expected order below follows from those SetUp rows.
 */
#include "support/dbfixture.h"
#include "support/shellfixture.h"

#include "base/exceptions.h"
#include "base/prefs.h"
#include "diary/resourcelist.h"
#include "maintenance/newdatabase.h"

#include <QTemporaryDir>

class ResourceListTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // A skipped backend or a failed base setup leaves no database to build on, so the rest is
        // not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Diary"));
        db().setFreshMs(0);
        north = addClinic(db(), QStringLiteral("North"));
        south = addClinic(db(), QStringLiteral("South"));
        // Bob's hours here must never put him under this clinic, since fills leave it out.
        const qint64 closed = addClinic(db(), QStringLiteral("Closed"), true);
        ann = addStaffMember(QStringLiteral("Ann"), true, 20);
        bob = addStaffMember(QStringLiteral("bob"), true, 45);
        cat = addStaffMember(QStringLiteral("Cat"), false, 0); // reception
        // Gone gets hours at North below, yet is never listed, because deleted staff are left out.
        const qint64 gone = addRow(db(), QStringLiteral("Staff"),
                                   {{QStringLiteral("KnownAs"), QStringLiteral("Gone")},
                                    {QStringLiteral("IsPractitioner"), true},
                                    {QStringLiteral("Deleted"), true}});
        addHours(db(), north, ann);
        addHours(db(), north, ann); // two periods: still one row
        addHours(db(), south, ann);
        addHours(db(), south, bob);
        addHours(db(), north, cat);
        addHours(db(), north, gone);
        addHours(db(), closed, bob);
        addHours(db(), 0, 0); // the clinics' own opening hours
        room1 = addRow(db(), QStringLiteral("Room"), {{QStringLiteral("Name"), QStringLiteral("Room 1")}, {QStringLiteral("Clinic_ID"), north}});
        room2 = addRow(db(), QStringLiteral("Room"), {{QStringLiteral("Name"), QStringLiteral("Room 2")}, {QStringLiteral("Clinic_ID"), south}});
    }

    qint64 addStaffMember(const QString &name, bool practitioner, int length)
    {
        return addRow(db(), QStringLiteral("Staff"),
                      {{QStringLiteral("KnownAs"), name},
                       {QStringLiteral("IsPractitioner"), practitioner},
                       {QStringLiteral("PrefAppLength"), length}});
    }

    // Flattens the rows to their IDs in display order, so one list comparison checks membership,
    // order and twins together.
    static QList<qint64> ids(const TResourceList &l)
    {
        QList<qint64> out;
        for (const TResourceRow &r : l.rows())
            out.append(r.id);
        return out;
    }

    qint64 north = 0, south = 0, ann = 0, bob = 0, cat = 0, room1 = 0, room2 = 0;
};

TEST_P(ResourceListTest, FillsByKindAndClinic)
{
    TResourceList l;
    int rowsShown = 0, changes = 0;
    l.setRowsChanged([&] { ++rowsShown; });
    l.setChangeCallback([&] { ++changes; });

    l.FillResources(db(), rkStaff, -1);
    // Grouped by clinic, then by name without regard to case; hidden staff and clinics left out.
    EXPECT_EQ(ids(l), (QList<qint64>{ann, cat, ann, bob}));
    EXPECT_TRUE(l.grouped());
    EXPECT_EQ(l.rows()[0].clinicName, QStringLiteral("North"));
    EXPECT_EQ(l.rows()[3].clinicName, QStringLiteral("South"));
    EXPECT_EQ(l.CountTicked(), 4);
    // Four rows are ticked but only three distinct IDs, because Ann's two rows count once.
    EXPECT_EQ(l.CountTickedIDs(), 3);
    EXPECT_EQ(l.GetPrefAppLength(bob), 45);
    EXPECT_EQ(l.GetPrefAppLength(999), 0);
    EXPECT_EQ(l.selectOnlyCaption(), QStringLiteral("Select this Staff"));

    l.FillResources(db(), rkPractitioners, north);
    // Cat is not a practitioner, and a single clinic gives no grouping.
    EXPECT_EQ(ids(l), (QList<qint64>{ann}));
    EXPECT_FALSE(l.grouped());
    l.FillResources(db(), rkPractitioners, -1);
    EXPECT_EQ(ids(l), (QList<qint64>{ann, ann, bob}));

    l.FillResources(db(), rkRooms, north);
    EXPECT_EQ(ids(l), (QList<qint64>{0, room1})); // the diary's list holds "no room"
    EXPECT_EQ(l.selectOnlyCaption(), QStringLiteral("Select this Room"));
    l.setIncludeNoRoom(false);                     // the free-time search's does not
    l.FillResources(db(), rkRooms, north);
    EXPECT_EQ(ids(l), (QList<qint64>{room1}));
    l.FillResources(db(), rkRooms, -1);
    EXPECT_EQ(ids(l), (QList<qint64>{room1, room2}));

    // One rows-changed call per FillResources: six fills above.
    EXPECT_EQ(rowsShown, 6);
    EXPECT_EQ(changes, 0); // filling is not a change of ticks
}

TEST_P(ResourceListTest, TwinsShareTheirTickAndBulkChangesReportOnce)
{
    TResourceList l;
    l.FillResources(db(), rkStaff, -1); // ann (North), cat, ann (South), bob
    int changes = 0;
    l.setChangeCallback([&] { ++changes; });

    // With every row ticked the compact form is -1, while false spells out each distinct ID once,
    // in row order.
    EXPECT_EQ(l.TickedText(true), QStringLiteral("-1"));
    EXPECT_EQ(l.TickedText(false), QStringLiteral("%1,%2,%3").arg(ann).arg(cat).arg(bob));

    // Row 2 is Ann's South row; her North twin at row 0 follows it.
    l.SetRowTicked(2, false); // ann under South
    EXPECT_FALSE(l.rows()[0].checked);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(l.TickedIDs(), (QList<qint64>{cat, bob}));
    EXPECT_EQ(l.TickedText(true), QStringLiteral("%1,%2").arg(cat).arg(bob));
    EXPECT_EQ(l.FirstTicked(), cat);
    l.SetTicked(ann, false); // nothing changes: no call
    EXPECT_EQ(changes, 1);

    l.SetTickedText(QStringLiteral("-1"));
    EXPECT_EQ(l.CountTicked(), 4);
    EXPECT_EQ(changes, 2);
    l.SetTickedText(QString());
    EXPECT_EQ(l.TickedText(true), QString());
    EXPECT_EQ(l.FirstTicked(), 0);
    EXPECT_EQ(changes, 3);
    // Spaces around IDs are accepted, and the list's row order wins over the text's; Ann's two
    // rows plus bob's make three ticked rows.
    l.SetTickedText(QStringLiteral(" %1 , %2").arg(bob).arg(ann));
    EXPECT_EQ(l.TickedIDs(), (QList<qint64>{ann, bob}));
    EXPECT_EQ(l.CountTicked(), 3);
    EXPECT_EQ(changes, 4);
    // Text that is not a list of IDs throws and leaves both the ticks and the change count as they
    // were.
    EXPECT_THROW(l.SetTickedText(QStringLiteral("1) OR (1=1")), EAmbrovexError);
    EXPECT_EQ(changes, 4);

    // Each call that alters ticks adds one change: TickOnly, TickClinic, Invert and the first
    // SelectNone take the count from 4 to 8.
    EXPECT_EQ(l.TickOnly(bob), 3);
    EXPECT_EQ(l.TickedIDs(), (QList<qint64>{bob}));
    l.TickClinic(north);
    EXPECT_EQ(l.TickedIDs(), (QList<qint64>{ann, cat}));
    EXPECT_EQ(l.CountTicked(), 3); // ann's South row follows her North one
    EXPECT_TRUE(l.rows()[2].checked);
    // Invert works per ID, so twins stay together: Ann and Cat drop and bob alone is ticked.
    l.Invert();
    EXPECT_EQ(l.TickedIDs(), (QList<qint64>{bob}));
    l.SelectNone();
    l.SelectNone(); // no change, no call
    EXPECT_EQ(changes, 8);

    // Changes between BeginBulk and EndBulk are held back and reported by a single call at
    // EndBulk.
    l.BeginBulk();
    l.SelectAll();
    l.SetTicked(bob, false);
    EXPECT_EQ(changes, 8);
    l.EndBulk();
    EXPECT_EQ(changes, 9);
}

TEST_P(ResourceListTest, TicksAreRememberedPerUserClinicAndKind)
{
    // A temporary directory keeps the ini file away from real settings and removes it when the
    // test ends.
    QTemporaryDir dir;
    TPrefs prefs(dir.path(), dir.filePath(QStringLiteral("test.ini")));
    prefs.setUserScope(QStringLiteral("anna"));
    TResourceList l;
    l.FillResources(db(), rkStaff, north);
    l.SetTicked(cat, false);
    l.SaveTicks(prefs);
    // The value sits in the TDiaryFrame section under the clinic ID plus kind name, scoped to the
    // user, and holds only the ticked IDs: Ann, once Cat was unticked.
    EXPECT_EQ(prefs.ReadString(QStringLiteral("TDiaryFrame"), QString::number(north) + QStringLiteral("_Staff"), true, {}),
              QString::number(ann));
    l.FillResources(db(), rkRooms, north);
    l.SelectNone();
    // An empty selection is saved as such, which restores to nothing ticked rather than to all.
    l.SaveTicks(prefs);

    TResourceList again;
    again.FillResources(db(), rkStaff, north);
    again.RestoreTicks(prefs);
    EXPECT_EQ(again.TickedIDs(), (QList<qint64>{ann}));
    again.FillResources(db(), rkRooms, north);
    again.RestoreTicks(prefs);
    EXPECT_EQ(again.CountTicked(), 0);
    again.FillResources(db(), rkStaff, south); // never saved: all
    again.SelectNone();
    // SelectNone first shows that RestoreTicks itself ticks all when nothing is stored, instead of
    // leaving the old ticks.
    again.RestoreTicks(prefs);
    EXPECT_EQ(again.TickedIDs(), (QList<qint64>{ann, bob}));

    prefs.setUserScope(QStringLiteral("ben")); // another user's own choice
    again.FillResources(db(), rkStaff, north);
    again.RestoreTicks(prefs);
    // Ben has nothing saved, so Anna's choice is not seen and both of North's staff, Ann and Cat,
    // are ticked.
    EXPECT_EQ(again.CountTicked(), 2);
    // An unreadable stored value is ignored and restoring falls back to all ticked, as with no
    // value.
    prefs.WriteString(QStringLiteral("TDiaryFrame"), again.prefsKey(), true, QStringLiteral("garbage"));
    again.SelectNone();
    again.RestoreTicks(prefs);
    EXPECT_EQ(again.CountTicked(), 2);
}

TEST_P(ResourceListTest, PresenceIsReadAtEachFill)
{
    TResourceList l;
    l.setShowPresence(true);
    addRow(db(), QStringLiteral("Logon"), {{QStringLiteral("Staff_ID"), bob}});
    l.FillResources(db(), rkStaff, -1);
    EXPECT_TRUE(l.isPresent(bob));
    EXPECT_FALSE(l.isPresent(ann));
    // Presence comes from Logon rows at fill time, so removing bob's logon only shows after the
    // next fill.
    db().ExecSQL(QStringLiteral("DELETE FROM Logon"));
    l.FillResources(db(), rkStaff, -1);
    EXPECT_FALSE(l.isPresent(bob));
}

INSTANTIATE_DB_TEST(ResourceListTest);
