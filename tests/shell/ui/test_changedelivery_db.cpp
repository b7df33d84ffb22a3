/*
 * Checks, against a real database from DbFixture, how saved and deleted records are announced to
 * views, windows and hooked lookup drop-downs. SetUp creates the schema, installs the database,
 * work and access globals, gives one staff member full rights, and builds a controller that mounts
 * a ReceiverFrame for vtPatients. TearDown undoes this in reverse. Seen records each batch and
 * what the cached CaseTypes list held during delivery. The tests use it to require one batch per
 * receiver, at the next idle moment, after the cache has been updated. Each test runs once per
 * database that INSTANTIATE_DB_TEST provides.
 */
#include "support/dbfixture.h"

#include "base/work.h"
#include "data/dbcache.h"
#include "data/lookuplists.h"
#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "records/deleteops.h"
#include "session/access.h"
#include "session/viewtypes.h"
#include "shell/ui/baseform.h"
#include "shell/ui/baseframe.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "support/shellfixture.h"

#include <QComboBox>
#include <QTest>

namespace {

// What a receiver saw in each batch: one "table/kind/id/name of the copy" per change,
// and the case types the cached list held while the batch was handled.
struct Seen {
    QList<QStringList> batches;
    QList<QStringList> listAtDelivery;

    void take(const TDataChangeList &changes)
    {
        // Each change is written as table number/kind/id/Name, with "-" when the change carries no
        // record copy.
        QStringList batch;
        for (const auto &c : changes)
            batch << QStringLiteral("%1/%2/%3/%4")
                         .arg(c->tableNumber())
                         .arg(int(c->kind()))
                         .arg(c->id())
                         .arg(c->record() ? c->record()->GetString(QStringLiteral("Name")) : QStringLiteral("-"));
        batches << batch;
        // A receiver that reloads reads the cache during the call: it must see the change.
        const TMemTable &types =
            Globals::dmDB->cache()->GetMaster(QString::fromLatin1(lookupList(LookupList::CaseTypes).sql));
        QStringList names;
        for (int r = 0; r < types.rowCount(); ++r)
            if (types.value(r, QStringLiteral("ID")).toLongLong() > 0)
                names << types.value(r, QStringLiteral("Name")).toString();
        listAtDelivery << names;
    }
};

class ReceiverFrame : public TBaseFrame {
public:
    void DataChanged(const TDataChangeList &changes) override { seen.take(changes); }
    Seen seen;
};

class ReceiverForm : public TBaseForm {
public:
    void DataChanged(const TDataChangeList &changes) override { seen.take(changes); }
    Seen seen;
};

} // namespace

class ChangeDeliveryDbTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Stops when the fixture skipped or failed, so no global is pointed at an unprepared
        // database.
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Delivery"));
        Globals::dmDB = &db();
        Globals::Work = &work;
        Globals::Access = &access;
        access.setDatabase(&db());
        const qint64 staff = addStaff(db(), QStringLiteral("Anna"), QStringLiteral("anna"));
        grantAccess(db(), staff, 2); // full access
        access.LoadRights(staff);
        controller = std::make_unique<TController>();
        Globals::Controller = controller.get();
        controller->RegisterViewType(vtPatients, [] { return new ReceiverFrame; });
    }
    void TearDown() override
    {
        // The controller is destroyed while the globals still point at live objects, and only then
        // are they cleared.
        controller.reset();
        Globals::Controller = nullptr;
        Globals::Access = nullptr;
        Globals::Work = nullptr;
        Globals::dmDB = nullptr;
        DbFixture::TearDown();
    }

    TWork work;
    // Starts with no database; SetUp attaches it.
    TAccess access{nullptr};
    std::unique_ptr<TController> controller;
};

TEST_P(ChangeDeliveryDbTest, SavesReachEveryViewAndWindowOnceAtTheNextIdleMoment)
{
    ASSERT_TRUE(controller->MountFrame(vtPatients));
    auto *view = static_cast<ReceiverFrame *>(controller->CurrentView());
    auto *window = new ReceiverForm;
    controller->RegisterForm(window);
    QComboBox caseTypes;
    Lookups::Hook(db(), &caseTypes, LookupList::CaseTypes);
    // The table starts empty, so the hooked drop-down has no items.
    ASSERT_EQ(caseTypes.count(), 0);

    // One event: a case type is added, then renamed; a room is saved as well. Idle work
    // queued earlier in the event must not let the delivery overtake the cache's update.
    controller->QueueIdle(nullptr, "earlier work", [] {});
    TBaseRec type(QStringLiteral("TCaseType"), tnCaseType, schemaFieldDefs(QStringLiteral("CaseType")), &db());
    type.SetField(QStringLiteral("Name"), QStringLiteral("Sprain"));
    const qint64 id = type.Save();
    type.SetField(QStringLiteral("Name"), QStringLiteral("Ankle sprain"));
    // A second Save of the same record is an update, which shows as kind 1 below.
    type.Save();
    TBaseRec room(QStringLiteral("TRoom"), tnRoom, schemaFieldDefs(QStringLiteral("Room")), &db());
    room.SetField(QStringLiteral("Name"), QStringLiteral("Room 1"));
    const qint64 roomID = room.Save();
    EXPECT_TRUE(view->seen.batches.isEmpty()) << "nothing is delivered while the event runs";

    // Waits up to two seconds for the first batch, then 20 ms more so a second batch, if any,
    // would also have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->seen.batches.isEmpty(); }, 2000));
    QTest::qWait(20);
    // The insert still carries "Sprain", so each change holds its own copy of the record as it was
    // saved.
    const QStringList saved{QStringLiteral("%1/0/%2/Sprain").arg(tnCaseType).arg(id),
                            QStringLiteral("%1/1/%2/Ankle sprain").arg(tnCaseType).arg(id),
                            QStringLiteral("%1/0/%2/Room 1").arg(tnRoom).arg(roomID)};
    for (Seen *s : {&view->seen, &window->seen}) {
        ASSERT_EQ(s->batches.size(), 1);
        EXPECT_EQ(s->batches[0], saved);
        // The cache already held the new name while the batch was handled.
        EXPECT_EQ(s->listAtDelivery[0], QStringList{QStringLiteral("Ankle sprain")});
    }
    // The drop-down was refilled and left with nothing selected.
    EXPECT_EQ(caseTypes.currentIndex(), -1);
    EXPECT_EQ(caseTypes.count(), 1) << "the open drop-down was re-read at the same idle moment";
    EXPECT_EQ(caseTypes.itemText(0), QStringLiteral("Ankle sprain"));

    // Unhooked before the combo box goes out of scope.
    db().Unhook(&caseTypes);
    controller->CloseAllForms(true);
}

TEST_P(ChangeDeliveryDbTest, DeletionsAnnouncedByTableNumberArriveWithoutARecordCopy)
{
    ASSERT_TRUE(controller->MountFrame(vtPatients));
    auto *view = static_cast<ReceiverFrame *>(controller->CurrentView());
    // Inserted directly, so the drop-down already shows one item when hooked.
    const qint64 id = addRow(db(), QStringLiteral("CaseType"), {{QStringLiteral("Name"), QStringLiteral("Sprain")}});
    QComboBox caseTypes;
    Lookups::Hook(db(), &caseTypes, LookupList::CaseTypes);
    ASSERT_EQ(caseTypes.count(), 1);

    // Deletions run as statements rather than through a record.
    DeleteRecord(db(), tnCaseType, id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->seen.batches.isEmpty(); }, 2000));
    QTest::qWait(20);
    ASSERT_EQ(view->seen.batches.size(), 1);
    EXPECT_EQ(view->seen.batches[0], QStringList{QStringLiteral("%1/2/%2/-").arg(tnCaseType).arg(id)});
    // The cached list was already empty when the deletion was delivered.
    EXPECT_TRUE(view->seen.listAtDelivery[0].isEmpty());
    EXPECT_EQ(caseTypes.count(), 0);
    db().Unhook(&caseTypes);
}

INSTANTIATE_DB_TEST(ChangeDeliveryDbTest);
