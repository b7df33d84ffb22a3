/*
 * Drives the diary's selector UI through its public entry points: the modal date and date-range
 * selector, its range-text parsing, the search panel's date-picker hook, the resource selector
 * frame's tree of clinics and staff, and the grid of one person's appointment history. Modal forms
 * are answered from inside their own event loop by whenSelectorShown, and message boxes by
 * ScopedMessageAnswerer, so no test waits for a user. The database tests share a fixture that only
 * creates the diary schema; each test adds the rows it needs.
 */
#include "support/dbfixture.h"
#include "support/shellfixture.h"

#include "data/sqlhelpers.h"
#include "diary/app.h"
#include "diary/ui/dateselectorform.h"
#include "diary/ui/diaryviews.h"
#include "diary/ui/edappgridframe.h"
#include "diary/ui/resourceselectorframe.h"
#include "lists/ui/gridmodel.h"
#include "lists/ui/personpicker.h"
#include "maintenance/newdatabase.h"
#include "shell/ui/messages.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <iostream>

namespace {

// Runs `act` on the date selector as soon as it is shown modally; one still open
// afterwards is cancelled so that a test cannot hang.
void whenSelectorShown(std::function<void(TDateSelectorForm *)> act)
{
    // A polling timer is needed because the selector functions block in a modal loop; the timer
    // still fires inside that loop and finds the form once it is the active modal widget.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *form = qobject_cast<TDateSelectorForm *>(QApplication::activeModalWidget());
        // Until the form is up, each 5 ms tick does nothing.
        if (!form || !form->isVisible())
            return;
        // Stopped and queued for deletion before act runs, so a later tick cannot call act a
        // second time while act spins events of its own.
        timer->stop();
        timer->deleteLater();
        act(form);
        if (form->isVisible())
            QTimer::singleShot(0, form, [form] { form->reject(); });
    });
    timer->start(5);
}

} // namespace

TEST(DateSelector, SingleDate)
{
    const QDate today = QDate::currentDate();
    const QDate d(2026, 2, 27);
    QDate shownAt;
    whenSelectorShown([&](TDateSelectorForm *f) {
        shownAt = f->startDate();
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Date Selector"));
        EXPECT_EQ(f->lbPrompt->text(), QStringLiteral("Please select a date..."));
        EXPECT_TRUE(f->edFinish->isHidden());
        EXPECT_TRUE(f->lbAnd->isHidden());
        f->reject();
    });
    // Unparsable text opens the selector at today, and cancelling gives an empty string.
    EXPECT_EQ(SelectDateText(QStringLiteral("not a date")), QString());
    EXPECT_EQ(shownAt, today);

    whenSelectorShown([&](TDateSelectorForm *f) {
        shownAt = f->startDate();
        f->edStart->setDate(d.addDays(3));
        f->edFinish->setDate(d.addDays(-100)); // ignored in the single-date form
        f->btOK->click();
    });
    // Valid text opens the form at that date, and OK returns only the edited start.
    EXPECT_EQ(SelectDateText(DateText(d)), DateText(d.addDays(3)));
    EXPECT_EQ(shownAt, d);

    whenSelectorShown([](TDateSelectorForm *f) { f->btCancel->click(); });
    // A cancelled SelectDate returns a fixed early date rather than an invalid QDate.
    EXPECT_EQ(SelectDate(d), QDate(1900, 1, 1));
}

TEST(DateSelector, RangeRefusesAFinishBeforeTheStart)
{
    QStringList shown;
    // Records each message's text and caption and answers OK, so the refusal below does not wait
    // for a user.
    ScopedMessageAnswerer answerer([&](const ShownMessage &m) {
        shown << m.text + QLatin1Char('|') + m.caption;
        return MessageAnswer(mrOk);
    });
    const QDate a(2026, 3, 1), b(2026, 3, 31);
    bool stayedOpen = false;
    whenSelectorShown([&](TDateSelectorForm *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Date Range Selector"));
        EXPECT_EQ(f->lbPrompt->text(), QStringLiteral("Please select a range of dates between..."));
        EXPECT_FALSE(f->edFinish->isHidden());
        EXPECT_EQ(f->startDate(), a);
        EXPECT_EQ(f->finishDate(), b);
        f->edFinish->setDate(a.addDays(-1));
        // A finish one day before the start is refused with a message, and the form stays open for
        // another try.
        f->btOK->click();
        stayedOpen = f->isVisible();
        f->edFinish->setDate(a.addDays(1));
        f->btOK->click();
    });
    // Range text is start, space-dash-space, finish; the returned text carries the corrected
    // finish.
    EXPECT_EQ(SelectDateRangeText(DateText(a) + QStringLiteral(" - ") + DateText(b)),
              DateText(a) + QStringLiteral(" - ") + DateText(a.addDays(1)));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Please make sure the start date is BEFORE the finish date.|Invalid Dates")});

    QDate s = a, f = b;
    whenSelectorShown([](TDateSelectorForm *form) {
        EXPECT_EQ(form->lbPrompt->text(), QStringLiteral("Between which dates?"));
        form->reject();
    });
    // Cancelling returns false and leaves both dates as given.
    EXPECT_FALSE(SelectDateRange(s, f, QStringLiteral("Between which dates?")));
    EXPECT_EQ(s, a);
    EXPECT_EQ(f, b);
}

TEST(DateSelector, ParseDateRange)
{
    const QDate today(2026, 5, 5);
    const QDate a(2026, 1, 2), b(2027, 12, 31);
    // Only the exact " - " form with two valid dates is parsed; a doubled dash, a lone date, a
    // non-date finish or empty text all set both ends to the given today.
    const struct {
        QString text;
        QDate start, finish;
    } cases[] = {
        {DateText(a) + QStringLiteral(" - ") + DateText(b), a, b},
        {DateText(a) + QStringLiteral(" -- ") + DateText(b), today, today},
        {DateText(a), today, today},
        {DateText(a) + QStringLiteral(" - later"), today, today},
        {QString(), today, today},
    };
    for (const auto &c : cases) {
        QDate s, f;
        ParseDateRange(c.text, s, f, today);
        EXPECT_EQ(s, c.start) << c.text.toStdString();
        EXPECT_EQ(f, c.finish) << c.text.toStdString();
    }
}

TEST(DateSelector, IsTheSearchPanelsDateQuestion)
{
    // Installs the diary's selector as the picker PickDateRange calls; it is cleared at the end of
    // the test.
    RegisterDiarySelectors();
    const QDate a(2026, 4, 1);
    QDate from = a, to = a.addDays(6);
    QString title;
    whenSelectorShown([&](TDateSelectorForm *f) {
        title = f->windowTitle();
        f->edFinish->setDate(a.addDays(9));
        f->btOK->click();
    });
    // False asks for a range, so the range title shows and to takes the edited finish.
    EXPECT_TRUE(PickDateRange(nullptr, QStringLiteral("Start"), false, from, to));
    EXPECT_EQ(title, QStringLiteral("Date Range Selector"));
    EXPECT_EQ(to, a.addDays(9));

    whenSelectorShown([&](TDateSelectorForm *f) {
        title = f->windowTitle();
        f->reject();
    });
    // True asks for a single date; cancelling returns false and leaves from unchanged.
    EXPECT_FALSE(PickDateRange(nullptr, QStringLiteral("Start"), true, from, to));
    EXPECT_EQ(title, QStringLiteral("Date Selector"));
    EXPECT_EQ(from, a);
    // Clears the picker so the registration does not carry into other tests.
    SetDateRangePicker({});
}

class DiarySelectorsTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Diary"));
        db().setFreshMs(0);
    }
};

TEST_P(DiarySelectorsTest, ResourceFrameClicksAndDoubleClicks)
{
    const qint64 north = addClinic(db(), QStringLiteral("North"));
    const qint64 south = addClinic(db(), QStringLiteral("South"));
    auto staff = [&](const QString &name) {
        return addRow(db(), QStringLiteral("Staff"), {{QStringLiteral("KnownAs"), name}, {QStringLiteral("IsPractitioner"), true}});
    };
    // Ann works in both clinics, so she gets a twin row, and Cy's Logon row marks him present.
    const qint64 ann = staff(QStringLiteral("Ann")), bob = staff(QStringLiteral("Bob")), cy = staff(QStringLiteral("Cy"));
    addHours(db(), north, ann);
    addHours(db(), north, bob);
    addHours(db(), south, ann);
    addHours(db(), south, cy);
    addRow(db(), QStringLiteral("Logon"), {{QStringLiteral("Staff_ID"), cy}});

    TResourceSelectorFrame frame;
    frame.list().setShowPresence(true);
    int changes = 0;
    frame.list().setChangeCallback([&] { ++changes; });
    frame.FillResources(db(), rkPractitioners, -1);
    auto *model = qobject_cast<QStandardItemModel *>(frame.tvResources->model());
    // With several clinics the tree is grouped: top-level items are clinics and their children are
    // the staff, in name order.
    ASSERT_EQ(model->rowCount(), 2); // North, South
    EXPECT_EQ(model->item(0)->text(), QStringLiteral("North"));
    EXPECT_EQ(model->item(0)->rowCount(), 2);
    EXPECT_TRUE(frame.tvResources->isExpanded(model->index(0, 0)));

    // A click on Ann's tick under South unticks her under North too.
    QStandardItem *annSouth = model->item(1)->child(0);
    ASSERT_EQ(annSouth->text(), QStringLiteral("Ann"));
    // Setting the item's check state goes through the model as a click does, so the frame updates
    // the list, mirrors the tick onto her North item and reports one change.
    annSouth->setCheckState(Qt::Unchecked);
    EXPECT_EQ(model->item(0)->child(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(frame.list().IsTicked(ann));
    EXPECT_EQ(changes, 1);

    // Presence: Cy is logged on.
    EXPECT_EQ(model->item(1)->child(1)->foreground().color(), QColor(0, 128, 0));
    EXPECT_NE(model->item(0)->child(1)->foreground().color(), QColor(0, 128, 0));

    // A double-click on a clinic ticks exactly its practitioners and does not fold it.
    emit frame.tvResources->doubleClicked(model->index(0, 0));
    EXPECT_EQ(frame.list().TickedIDs(), (QList<qint64>{ann, bob}));
    EXPECT_TRUE(frame.tvResources->isExpanded(model->index(0, 0)));
    EXPECT_EQ(changes, 2);
    // On a name: that resource alone, focused.
    emit frame.tvResources->doubleClicked(model->item(1)->child(1)->index());
    EXPECT_EQ(frame.list().TickedIDs(), (QList<qint64>{cy}));
    EXPECT_EQ(frame.focusedID(), cy);

    // Select All ticks all four rows, twins included, and Invert clears them; each is one change,
    // bringing the count to 5.
    frame.btSelectAll->click();
    EXPECT_EQ(frame.list().CountTicked(), 4);
    frame.btInvert->click();
    EXPECT_EQ(frame.list().CountTicked(), 0);
    EXPECT_EQ(changes, 5);

    // The menu: select-only is the default item; editing needs a focused staff member.
    qint64 edited = 0;
    frame.setEditStaff([&](qint64 id) { edited = id; });
    // The menu is built without a parent, so the test owns it and frees it when the scope ends.
    std::unique_ptr<QMenu> menu(frame.makeMenu(nullptr));
    QStringList captions;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Select this Staff"), QStringLiteral("Select &All"),
                                     QStringLiteral("Select &None"), QStringLiteral("&Invert Selection"),
                                     QStringLiteral("&Edit this Staff Member...")}));
    EXPECT_EQ(menu->defaultAction(), menu->actions().first());
    // Select-only acts on the focused resource, still Cy from the double-click.
    menu->actions().first()->trigger();
    EXPECT_EQ(frame.list().TickedIDs(), (QList<qint64>{cy}));
    // The edit item passes the focused staff ID to the callback given through setEditStaff.
    menu->actions().last()->trigger();
    EXPECT_EQ(edited, cy);

    QStringList warnings;
    ScopedMessageAnswerer answerer([&](const ShownMessage &m) {
        warnings << m.text + QLatin1Char('|') + m.caption;
        return MessageAnswer(mrOk);
    });
    edited = 0;
    frame.tvResources->setCurrentIndex(model->index(0, 0)); // a clinic row: no staff member
    // With no staff member focused the callback is skipped and the warning captured below is shown
    // instead.
    menu->actions().last()->trigger();
    EXPECT_EQ(edited, 0);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("No Staff Member selected - please select a staff member first.|"
                                                   "No Staff Selected")});
}

TEST_P(DiarySelectorsTest, AppointmentHistoryOfAPerson)
{
    const qint64 clinic = addClinic(db(), QStringLiteral("North"));
    const qint64 per = addRow(db(), QStringLiteral("Per"), {{QStringLiteral("Lastname"), QStringLiteral("Lee")}});
    const qint64 other = addRow(db(), QStringLiteral("Per"), {{QStringLiteral("Lastname"), QStringLiteral("Kay")}});
    // A staff member whose own person row has the patient's ID must not bring her
    // appointments into the patient's history.
    const qint64 staff = addRow(db(), QStringLiteral("Staff"), {{QStringLiteral("KnownAs"), QStringLiteral("Dr Who")},
                                                               {QStringLiteral("Per_ID"), per}});
    const qint64 room = addRow(db(), QStringLiteral("Room"), {{QStringLiteral("Name"), QStringLiteral("Room 1")}});
    const QDateTime base(QDate(2025, 1, 6), QTime(9, 0));
    // Saves one 30-minute appointment for the person, day days after base, always with the same
    // clinic and staff, and returns its new ID.
    auto addApp = [&](qint64 person, int day, qint64 roomID) {
        TApp a(&db());
        a.Clear();
        a.SetStart(base.addDays(day));
        a.SetFinish(base.addDays(day).addSecs(1800));
        a.SetClinic_ID(clinic);
        a.SetStaff_ID(staff);
        a.SetRoom_ID(roomID);
        a.SetPatient(person, {}, {}, person == per ? QStringLiteral("Lee") : QStringLiteral("Kay"));
        return a.Save(false, true);
    };
    // One transaction wraps the 501 inserts to keep setup quick.
    db().BeginTrans();
    qint64 newest = 0, oldest = 0;
    for (int i = 0; i < 500; ++i) {
        const qint64 id = addApp(per, i, i % 2 ? room : 0); // half without a room: the placeholder joins
        // Days rise with the loop, so day 0 is the oldest appointment and day 499 the newest.
        if (i == 0)
            oldest = id;
        newest = id;
    }
    // Kay's appointment on day 3 must not appear in Lee's history.
    addApp(other, 3, room);
    db().CommitTrans();

    TEdAppGridFrame frame(db());
    // A new frame shows nothing until a person is set.
    EXPECT_EQ(frame.appCount(), 0);
    EXPECT_EQ(frame.model()->columnOfField(QStringLiteral("Patient")), 3);
    EXPECT_TRUE(frame.tvApps->isColumnHidden(frame.model()->columnOfField(QStringLiteral("ID")))); // no raw keys
    EXPECT_EQ(frame.model()->headerData(frame.model()->columnOfField(QStringLiteral("StaffMember")), Qt::Horizontal)
                  .toString(),
              QStringLiteral("Staff Member"));
    frame.Refresh(); // no person yet: nothing
    EXPECT_EQ(frame.appCount(), 0);

    // The time is only printed for reference; no limit is asserted.
    QElapsedTimer clock;
    clock.start();
    frame.SetPerson(per);
    const qint64 ms = clock.elapsed();
    std::cout << "[ figure ] history of 500 appointments shown in " << ms << " ms on "
              << (isPg() ? "PostgreSQL" : "SQLite") << std::endl;
    // All 500 of Lee's appointments, none of Kay's, and none doubled through the staff member's
    // link to the same person row.
    EXPECT_EQ(frame.appCount(), 500);
    EXPECT_EQ(frame.lbCount->text(), QStringLiteral("500"));
    EXPECT_EQ(frame.focusedAppID(), newest); // newest first, first row focused
    EXPECT_FALSE(frame.lbWaiting->isVisibleTo(&frame));

    // Refresh keeps the focused appointment; a waiting-list entry brings the link.
    frame.tvApps->setCurrentIndex(frame.model()->indexOfID(oldest));
    // An AppWait row for the person is what reveals the waiting-list link on the next Refresh.
    addRow(db(), QStringLiteral("AppWait"), {{QStringLiteral("Per_ID"), per}});
    frame.Refresh();
    EXPECT_EQ(frame.focusedAppID(), oldest);
    EXPECT_TRUE(frame.lbWaiting->isVisibleTo(&frame));
    QSignalSpy wait(&frame, &TEdAppGridFrame::waitListRequested);
    emit frame.lbWaiting->linkActivated(QStringLiteral("wait"));
    EXPECT_EQ(wait.count(), 1);

    QSignalSpy activated(&frame, &TEdAppGridFrame::appActivated);
    // A double-click emits appActivated once, with the appointment's ID as the first argument.
    emit frame.tvApps->doubleClicked(frame.model()->indexOfID(oldest));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().toLongLong(), oldest);

    const qint64 nobody = addRow(db(), QStringLiteral("Per"), {{QStringLiteral("Lastname"), QStringLiteral("New")}});
    // A person with no appointments and no waiting entry empties the grid and hides the link
    // again.
    frame.SetPerson(nobody);
    EXPECT_EQ(frame.appCount(), 0);
    EXPECT_FALSE(frame.lbWaiting->isVisibleTo(&frame));
}

INSTANTIATE_DB_TEST(DiarySelectorsTest);
