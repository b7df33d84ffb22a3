/*
 * Checks the access-rights page by driving it as a user would and reading back the Access rows it
 * writes. SetUp builds a schema with two staff members, Sue and Tom, and two reports. Only Sue
 * gets the supervisor right, and the test then logs on as her. Tests pick a level with the radio
 * buttons, cycle single entries with the space key and use the set-all actions. They then call
 * SetStaff and SaveRights inside a transaction, as the staff editor does. ChangeLog hooks the
 * record and table change sinks, so a test can see what a save announced. Who is logged on decides
 * whether the page may be edited, so logOn must run before a page is built.
 */
#include "support/dbfixture.h"

#include "support/shellfixture.h"

#include "base/exceptions.h"
#include "data/dbtransaction.h"
#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "records/tablechange.h"
#include "session/access.h"
#include "session/ui/edaccessframe.h"
#include "session/ui/staffaccessform.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <tuple>

namespace {

// One Access row as read back: its ID as well as its grant, so a test can tell a row kept by a
// save from one deleted and written again.
struct Stored {
    qint64 id;
    AccessGrant grant;
};

// What a save told the rest of the program: rows saved and statements' changes.
struct ChangeLog {
    // Each record save adds "saved <table> <kind>" and each statement-level change adds "table
    // <table> <kind> <id>", with kind written as its integer value.
    ChangeLog()
    {
        // The sinks capture this, so a log must outlive every save it watches.
        setRecordChangeSink([this](const TBaseRec &rec, ChangeKind kind) {
            entries << QStringLiteral("saved %1 %2").arg(rec.tableNumber()).arg(int(kind));
        });
        setTableChangeSink([this](int table, ChangeKind kind, qint64 id) {
            entries << QStringLiteral("table %1 %2 %3").arg(table).arg(int(kind)).arg(id);
        });
    }
    // Clears both sinks so that no later save calls into a destroyed log.
    ~ChangeLog()
    {
        setRecordChangeSink({});
        setTableChangeSink({});
    }
    QStringList entries;
};

class EdAccessFrameTest : public DbFixture {
protected:
    // Sets up the same data for every test: the schema, the program globals, two staff members,
    // two reports and Sue logged on.
    void SetUp() override
    {
        DbFixture::SetUp();
        // When the base fixture skipped or failed there is no usable database, so nothing else is
        // set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Rights"));
        // The global database pointer is set before TdmGlobals is made; TearDown undoes these
        // steps in reverse order.
        Globals::dmDB = &db();
        m_globals = std::make_unique<TdmGlobals>();
        sue = addStaff(db(), QStringLiteral("Sue"), QStringLiteral("SUE"));
        tom = addStaff(db(), QStringLiteral("Tom"), QStringLiteral("TOM"));
        // Sue is the only supervisor; Tom starts with no Access rows at all.
        grantAccess(db(), sue, AccessResource::Supervisor);
        agedDebts = addRow(db(), QStringLiteral("Report"), {{QStringLiteral("Name"), QStringLiteral("Aged debts")}});
        letter = addRow(db(), QStringLiteral("Report"), {{QStringLiteral("Name"), QStringLiteral("appointment letter")}});
        // Unless a test logs on as someone else, pages are opened by a supervisor who is not the
        // staff member shown.
        logOn(sue);
    }

    void TearDown() override
    {
        // Leaves no logged-on staff member behind for the next test.
        Globals::StaffID = -1;
        m_globals.reset();
        Globals::dmDB = nullptr;
        DbFixture::TearDown();
    }

    // Switches the logged-on user. Globals::Access holds that user's rights, and the page reads
    // them to decide whether it may be edited.
    void logOn(qint64 staff)
    {
        Globals::StaffID = staff;
        Globals::Access->LoadRights(staff);
    }

    // Writes one Access row per grant. A grant written as {209, true} is read-only with no report;
    // {104} is writable with no report, as the expected values in the tests show.
    void store(qint64 staff, const QVector<AccessGrant> &grants)
    {
        for (const AccessGrant &g : grants)
            addRow(db(), QStringLiteral("Access"),
                   {{QStringLiteral("Staff_ID"), staff},
                    {QStringLiteral("Resource"), g.resource},
                    {QStringLiteral("ReadOnly"), g.readOnly},
                    {QStringLiteral("Report_ID"), g.reportID}});
    }

    // Reads a staff member's Access rows ordered by ID, so that two reads taken before and after a
    // save line up index by index.
    QVector<Stored> stored(qint64 staff)
    {
        QVector<Stored> rows;
        auto r = db().OpenQuery(QStringLiteral("SELECT ID, Resource, ReadOnly, Report_ID FROM Access WHERE Staff_ID=")
                                + QString::number(staff) + QStringLiteral(" ORDER BY ID"));
        while (r->next())
            rows.append(Stored{r->value(0).toLongLong(),
                               AccessGrant{r->value(1).toInt(), r->value(2).toBool(), r->value(3).toLongLong()}});
        return rows;
    }

    // IDs are not made in order, so rights are compared as sorted lists.
    static QVector<AccessGrant> sorted(QVector<AccessGrant> grants)
    {
        // Orders by resource, then report, then read-only flag, compared lexicographically through
        // std::tie.
        std::sort(grants.begin(), grants.end(), [](const AccessGrant &a, const AccessGrant &b) {
            return std::tie(a.resource, a.reportID, a.readOnly) < std::tie(b.resource, b.reportID, b.readOnly);
        });
        return grants;
    }

    // Drops the row IDs and sorts the grants, so they can be compared with a list written in any
    // order.
    QVector<AccessGrant> storedGrants(qint64 staff)
    {
        QVector<AccessGrant> grants;
        for (const Stored &s : stored(staff))
            grants << s.grant;
        return sorted(grants);
    }

    // What the staff editor does at every save: the page inside its transaction.
    void saveAsEditor(TEdAccessFrame &frame, qint64 staff)
    {
        // The transaction is opened before the page writes and committed after it, as the editor
        // does; the page itself does not commit.
        TDbTransaction transaction(db());
        // SetStaff is called at every save because the editor may first learn the staff member's
        // ID at save time (see the new staff member test).
        frame.SetStaff(staff);
        frame.SaveRights();
        transaction.commit();
    }

    // A user's click on an entry: the space key on the current entry.
    void click(TEdAccessFrame &frame, int resource, qint64 report = 0)
    {
        // ItemIndex gives a negative index for an entry the list does not hold; the assertion
        // reports the resource that is missing.
        const int index = frame.ItemIndex(resource, report);
        ASSERT_GE(index, 0) << resource;
        // The space key acts on the current row, so the row is made current first.
        frame.rightsList()->setCurrentRow(index);
        QTest::keyClick(frame.rightsList(), Qt::Key_Space);
    }

    // Right of a list entry, found by resource and, for report entries, by the report's ID.
    AccessRight right(TEdAccessFrame &frame, int resource, qint64 report = 0)
    {
        return frame.ItemRight(frame.ItemIndex(resource, report));
    }

    std::unique_ptr<TdmGlobals> m_globals;
    // Filled in SetUp with the IDs the rows were given.
    qint64 sue = 0, tom = 0, agedDebts = 0, letter = 0;
};

} // namespace

TEST_P(EdAccessFrameTest, ShowsTheListAndAStaffMembersCustomRights)
{
    // Tom gets five custom rows, one of them a read-only right on the letter report.
    store(tom, {{104}, {209, true}, {315}, {403}, {500, true, letter}});
    TEdAccessFrame frame;
    frame.show();
    // A page with no staff member shows ID -1 and the no-access level.
    EXPECT_EQ(frame.StaffID(), -1);
    EXPECT_EQ(frame.LevelChoice(), int(AccessLevel::NoAccess));

    // Headings, then every guarded resource in order, the reports by name whatever their case.
    QListWidget *list = frame.rightsList();
    // 5 headings, then 11, 12, 17 and 5 resources, then 2 reports: 52 rows in all.
    ASSERT_EQ(list->count(), 5 + 11 + 12 + 17 + 5 + 2);
    const QStringList headings = {"Main Program Access", "Editor Access", "Categories and Types", "Other Access",
                                  "Reports / Document Templates"};
    // Each heading sits one row past the end of the block before it, for example 0 + 1 + 11 = 12
    // and 12 + 1 + 12 = 25. The reports follow the heading at 49, in rows 50 and 51.
    const int headingRows[] = {0, 12, 25, 43, 49};
    for (int h = 0; h < 5; ++h) {
        EXPECT_EQ(list->item(headingRows[h])->text(), headings[h]);
        // Headings cannot be checked, so clicks and set-all leave them alone.
        EXPECT_FALSE(list->item(headingRows[h])->flags() & Qt::ItemIsUserCheckable);
    }
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Appointment Diary"));
    EXPECT_EQ(list->item(24)->text(), QStringLiteral("Purchase Order Editor"));
    EXPECT_EQ(list->item(42)->text(), QStringLiteral("Staff Category"));
    EXPECT_EQ(list->item(48)->text(), QStringLiteral("Send SMS"));
    EXPECT_EQ(list->item(50)->text(), QStringLiteral("Aged debts"));
    EXPECT_EQ(list->item(51)->text(), QStringLiteral("appointment letter"));

    frame.SetStaff(tom);
    // Tom's per-resource rows make the page show the custom level.
    EXPECT_EQ(frame.LevelChoice(), int(AccessLevel::Custom));
    EXPECT_TRUE(frame.CanEdit());
    EXPECT_TRUE(list->isEnabled());
    EXPECT_FALSE(frame.IsModified());
    EXPECT_EQ(frame.messageLine()->text(),
              QStringLiteral("Changes made to a user's access rights will take effect the next time they logon."));
    EXPECT_EQ(right(frame, 104), AccessRight::Full);
    // A resource with no stored row shows as None.
    EXPECT_EQ(right(frame, 103), AccessRight::None);
    EXPECT_EQ(right(frame, 209), AccessRight::ReadOnly);
    EXPECT_EQ(right(frame, 315), AccessRight::Full);
    EXPECT_EQ(right(frame, 403), AccessRight::Full);
    EXPECT_EQ(right(frame, 500, letter), AccessRight::ReadOnly);
    // A report without a row of its own shows None, even though another report is granted.
    EXPECT_EQ(right(frame, 500, agedDebts), AccessRight::None);
    // Shown as read, the page would write the same rows again.
    EXPECT_EQ(sorted(frame.ShownGrants()), storedGrants(tom));

    // Everything a person can use has a name for assistive tools.
    QList<QWidget *> controls;
    // Covers every button, including the level radio buttons counted below, plus the list and the
    // level group.
    for (QAbstractButton *b : frame.findChildren<QAbstractButton *>())
        controls << b;
    controls << list << frame.levelBox();
    EXPECT_EQ(frame.findChildren<QRadioButton *>().size(), 5);
    for (QWidget *w : controls) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << qPrintable(w->objectName());
    }
}

TEST_P(EdAccessFrameTest, ClicksLevelChoiceAndSetAll)
{
    TEdAccessFrame frame;
    frame.show();
    frame.SetStaff(tom);
    // Tom has no rows in this test, so the level is not custom and the list starts locked.
    ASSERT_FALSE(frame.rightsList()->isEnabled());
    // Choosing Custom marks the page modified and unlocks the list.
    QTest::mouseClick(frame.levelButton(int(AccessLevel::Custom)), Qt::LeftButton);
    ASSERT_EQ(frame.LevelChoice(), int(AccessLevel::Custom));
    EXPECT_TRUE(frame.IsModified());
    EXPECT_TRUE(frame.rightsList()->isEnabled());

    // Three clicks on a view and on each feature that is used or not.
    struct Case {
        int resource;
        AccessRight after[3];
    };
    // Custom starts every entry at None. The first three entries cycle Full, ReadOnly, None; the
    // last three have no read-only state and cycle Full, None, Full.
    const Case cases[] = {
        {104, {AccessRight::Full, AccessRight::ReadOnly, AccessRight::None}},
        {500, {AccessRight::Full, AccessRight::ReadOnly, AccessRight::None}},
        {400, {AccessRight::Full, AccessRight::ReadOnly, AccessRight::None}},
        {402, {AccessRight::Full, AccessRight::None, AccessRight::Full}},
        {403, {AccessRight::Full, AccessRight::None, AccessRight::Full}},
        {404, {AccessRight::Full, AccessRight::None, AccessRight::Full}},
    };
    for (const Case &c : cases) {
        // Report entries are found by their report's ID as well as the resource.
        const qint64 report = c.resource == 500 ? agedDebts : 0;
        for (int n = 0; n < 3; ++n) {
            click(frame, c.resource, report);
            EXPECT_EQ(right(frame, c.resource, report), c.after[n]) << c.resource << " click " << n + 1;
        }
    }

    // Entries without a read-only state go to None under set-all read-only, not to Full.
    frame.setAllReadOnlyAction()->trigger();
    EXPECT_EQ(right(frame, 103), AccessRight::ReadOnly);
    EXPECT_EQ(right(frame, 401), AccessRight::ReadOnly);
    EXPECT_EQ(right(frame, 500, letter), AccessRight::ReadOnly);
    for (int feature : {402, 403, 404})
        EXPECT_EQ(right(frame, feature), AccessRight::None) << feature;
    frame.setAllFullAction()->trigger();
    EXPECT_EQ(right(frame, 404), AccessRight::Full);

    // Any level but custom sets every entry and locks the list; custom starts from nothing.
    const struct {
        AccessLevel level;
        AccessRight every;
    } levels[] = {{AccessLevel::ReadOnly, AccessRight::ReadOnly},
                  {AccessLevel::Supervisor, AccessRight::Full},
                  {AccessLevel::NoAccess, AccessRight::None},
                  {AccessLevel::Full, AccessRight::Full},
                  {AccessLevel::Custom, AccessRight::None}};
    for (const auto &l : levels) {
        QTest::mouseClick(frame.levelButton(int(l.level)), Qt::LeftButton);
        EXPECT_EQ(frame.rightsList()->isEnabled(), l.level == AccessLevel::Custom);
        for (int resource : {103, 213, 300, 404})
            EXPECT_EQ(right(frame, resource), l.every) << int(l.level) << " " << resource;
        EXPECT_EQ(right(frame, 500, letter), l.every);
    }
}

TEST_P(EdAccessFrameTest, SavingAgainLeavesExactlyTheRightsShown)
{
    // Ten writable and read-only grants, one of them on a report.
    const QVector<AccessGrant> ten = {{103}, {104}, {105, true}, {202}, {203}, {300}, {301}, {400}, {402}, {500, false, letter}};
    store(tom, ten);
    const QVector<Stored> before = stored(tom);
    ASSERT_EQ(before.size(), 10);

    TEdAccessFrame frame;
    frame.show();
    frame.SetStaff(tom);

    // Unchanged: the same rows with the same IDs, nothing written or deleted.
    auto log = std::make_unique<ChangeLog>();
    saveAsEditor(frame, tom);
    // On failure the message shows every announced change, joined by commas.
    EXPECT_TRUE(log->entries.isEmpty()) << qPrintable(log->entries.join(QLatin1Char(',')));
    const QVector<Stored> unchanged = stored(tom);
    ASSERT_EQ(unchanged.size(), 10);
    // Both reads are ordered by ID, so equal IDs at each index mean that no row was deleted and
    // written again.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(unchanged[i].id, before[i].id);
        EXPECT_EQ(unchanged[i].grant, before[i].grant);
    }

    // Full access: the first row becomes the level row, the other nine go at once.
    QTest::mouseClick(frame.levelButton(int(AccessLevel::Full)), Qt::LeftButton);
    saveAsEditor(frame, tom);
    EXPECT_EQ(log->entries, (QStringList{QStringLiteral("saved %1 1").arg(tnAccess),
                                         QStringLiteral("table %1 2 -1").arg(tnAccess)}));
    log.reset();
    EXPECT_FALSE(frame.IsModified());
    QVector<Stored> now = stored(tom);
    ASSERT_EQ(now.size(), 1);
    // The reused row is the one with the lowest ID.
    EXPECT_EQ(now[0].id, before[0].id);
    EXPECT_EQ(now[0].grant, AccessGrant{AccessResource::FullAccess});

    // Then, in the same session, rights made by one save and taken away before the
    // next are gone, and nothing is stored twice.
    QTest::mouseClick(frame.levelButton(int(AccessLevel::Custom)), Qt::LeftButton);
    click(frame, 104);
    click(frame, 209);
    click(frame, 209);
    click(frame, 404);
    click(frame, 500, agedDebts);
    saveAsEditor(frame, tom);
    EXPECT_EQ(storedGrants(tom), (QVector<AccessGrant>{{104}, {209, true}, {404}, {500, false, agedDebts}}));

    // Two more clicks take 104 from Full through ReadOnly to None. One click takes 404 from Full
    // to None, since it has no read-only state. Only 209 and the report row remain.
    click(frame, 104);
    click(frame, 104);
    click(frame, 404);
    saveAsEditor(frame, tom);
    EXPECT_EQ(storedGrants(tom), (QVector<AccessGrant>{{209, true}, {500, false, agedDebts}}));

    // A separate TAccess reads the saved rows the way the logon does, not through the page.
    TAccess tomsRights(&db());
    tomsRights.LoadRights(tom);
    EXPECT_EQ(tomsRights.ViewRight(4), AccessRight::None);
    EXPECT_EQ(tomsRights.FeatureRight(afSendSMS), AccessRight::None);
    EXPECT_EQ(tomsRights.EditorRight(9), AccessRight::ReadOnly);

    // The no-access level is stored as no rows at all.
    QTest::mouseClick(frame.levelButton(int(AccessLevel::NoAccess)), Qt::LeftButton);
    saveAsEditor(frame, tom);
    EXPECT_TRUE(stored(tom).isEmpty());

    // Undo shows what is stored, not what the page last held.
    QTest::mouseClick(frame.levelButton(int(AccessLevel::Supervisor)), Qt::LeftButton);
    frame.ReloadRights();
    EXPECT_EQ(frame.LevelChoice(), int(AccessLevel::NoAccess));
    EXPECT_FALSE(frame.IsModified());
}

TEST_P(EdAccessFrameTest, ANewStaffMemberKeepsTheRightsSetBeforeItsFirstSave)
{
    TEdAccessFrame frame;
    frame.show();
    // With no staff member yet (ID -1), the supervisor may still set rights on the page.
    ASSERT_TRUE(frame.CanEdit());
    QTest::mouseClick(frame.levelButton(int(AccessLevel::Custom)), Qt::LeftButton);
    // 103 ends Full, and 202 ends ReadOnly after its second click.
    click(frame, 103);
    click(frame, 202);
    click(frame, 202);
    const QVector<AccessGrant> wanted = sorted({{103}, {202, true}});

    // The first attempt fails after the page was written; the staff row is rolled
    // back with it and the retry gives the staff member another ID.
    const qint64 lostID = db().NewID();
    // The transaction is left without commit when the exception leaves the block; the check below
    // shows that the page's rows did not survive.
    try {
        TDbTransaction transaction(db());
        frame.SetStaff(lostID);
        frame.SaveRights();
        throw EFriendlyException(QStringLiteral("Working hours are required."));
    } catch (const EFriendlyException &) {
    }
    EXPECT_TRUE(stored(lostID).isEmpty());

    // The retry adds the staff row and the rights in one transaction, using the rights the page
    // still holds from before the failure.
    qint64 newID = -1;
    {
        TDbTransaction transaction(db());
        newID = addStaff(db(), QStringLiteral("Nia"), QStringLiteral("NIA"));
        frame.SetStaff(newID);
        frame.SaveRights();
        transaction.commit();
    }
    EXPECT_EQ(storedGrants(newID), wanted);
    EXPECT_EQ(frame.LevelChoice(), int(AccessLevel::Custom));

    // Found by the new staff member's first logon.
    logOn(newID);
    EXPECT_EQ(Globals::Access->Level(), AccessLevel::Custom);
    EXPECT_EQ(Globals::Access->ViewRight(3), AccessRight::Full);
    EXPECT_EQ(Globals::Access->EditorRight(2), AccessRight::ReadOnly);

    // A page opened on a stored staff member shows that member's rights, even one without any.
    logOn(sue);
    // Tom's single row with resource 2 is shown as the Full level.
    store(tom, {{2}});
    TEdAccessFrame opened;
    opened.show();
    opened.SetStaff(tom);
    EXPECT_EQ(opened.LevelChoice(), int(AccessLevel::Full));
    const qint64 nobody = addStaff(db(), QStringLiteral("Ned"), QStringLiteral("NED"));
    // An unsaved Supervisor choice does not carry over to the next staff member: SetStaff reloads,
    // and a member without rows shows no access.
    QTest::mouseClick(opened.levelButton(int(AccessLevel::Supervisor)), Qt::LeftButton);
    opened.SetStaff(nobody);
    EXPECT_EQ(opened.LevelChoice(), int(AccessLevel::NoAccess));
}

TEST_P(EdAccessFrameTest, OnlyASupervisorChangesRightsAndNobodyTheirOwn)
{
    // Fay has full access but is not a supervisor.
    const qint64 fay = addStaff(db(), QStringLiteral("Fay"), QStringLiteral("FAY"));
    grantAccess(db(), fay, AccessResource::FullAccess);
    store(tom, {{104}, {105}});
    const QString own =
        QStringLiteral("You cannot change your own access rights. Please ask a Ambrovex supervisor to do it for you.");
    const QString notSupervisor =
        QStringLiteral("You must be a Ambrovex supervisor to change another staff member's access rights.");
    const struct {
        qint64 user, shown;
        QString message; // empty: the page may be changed
    } cases[] = {
        {sue, sue, own},
        {fay, fay, own},
        {fay, tom, notSupervisor},
        {fay, -1, notSupervisor},
        {sue, tom, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::number(c.user).toStdString() + " shows " + QString::number(c.shown).toStdString());
        // The user is switched before the page is built, as the page checks the logged-on user.
        logOn(c.user);
        TEdAccessFrame frame;
        frame.show();
        frame.SetStaff(c.shown);
        const bool editable = c.message.isEmpty();
        EXPECT_EQ(frame.CanEdit(), editable);
        EXPECT_EQ(frame.levelBox()->isEnabled(), editable);
        // Even when editable, the list stays locked unless the level is custom.
        EXPECT_EQ(frame.rightsList()->isEnabled(), editable && frame.LevelChoice() == int(AccessLevel::Custom));
        if (!editable) {
            EXPECT_EQ(frame.messageLine()->text(), c.message);
            EXPECT_EQ(frame.messageLine()->palette().color(QPalette::WindowText), QColor(Qt::red));
        }
    }

    // Whatever the page is made to hold, a user who may not change it writes nothing.
    const QVector<Stored> before = stored(tom);
    // Fay may not change Tom's rights.
    logOn(fay);
    TEdAccessFrame frame;
    frame.SetStaff(tom);
    // setChecked bypasses the click; the save must still write nothing.
    frame.levelButton(int(AccessLevel::Supervisor))->setChecked(true);
    saveAsEditor(frame, tom);
    const QVector<Stored> after = stored(tom);
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].grant, before[i].grant);
    }
}

TEST_P(EdAccessFrameTest, TheRightsWindowSavesOnOK)
{
    // The window opens on Tom and takes the database to save to.
    TStaffAccessForm form(tom, nullptr, &db());
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Access Rights - Tom"));
    TEdAccessFrame &frame = *form.accessFrame();
    QTest::mouseClick(frame.levelButton(int(AccessLevel::Custom)), Qt::LeftButton);
    // Tom has no rows yet, so one click after Custom gives 110 Full.
    click(frame, 110);
    QTest::mouseClick(form.okButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    // OK saves and commits, and leaves no transaction open.
    EXPECT_FALSE(db().InTransaction());
    EXPECT_EQ(storedGrants(tom), QVector<AccessGrant>{{110}});
}

INSTANTIATE_DB_TEST(EdAccessFrameTest);
