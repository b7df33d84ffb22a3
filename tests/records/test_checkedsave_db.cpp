/*
 * Tests CheckedSave, which saves a TPer only while the stored record still matches the stamp taken
 * when it was loaded. Two connections with different computer and staff IDs stand for two users.
 * The tests cover another user's save being seen even within the same second and naming that
 * user's staff ID, and two simultaneous saves of which exactly one wins. They also cover a failing
 * extra step that rolls back every write yet keeps the typed values and the loaded stamp, and a
 * balance change made elsewhere that is neither a conflict nor overwritten.
 */
#include <gtest/gtest.h>

#include "support/dbfixture.h"

#include "base/exceptions.h"
#include "maintenance/newdatabase.h"
#include "records/checkedsave.h"
#include "records/per.h"
#include "records/personops.h"

#include <QThread>

#include <atomic>
#include <latch>

namespace {

// Two copies of the program on one database, each as another staff member on another computer.
class CheckedSaveTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // DbFixture::SetUp may skip the test or fail fatally; returning here avoids using a
        // database that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Checked save"));
        // The fixture's own connection acts as computer 11111111, staff member 1.
        db().setComputerID(QStringLiteral("11111111"));
        db().setStaffID(1);
        TPer p(&db());
        p.SetField(QStringLiteral("Lastname"), QStringLiteral("Shared"));
        p.SetField(QStringLiteral("Code"), 0);
        // ID of the one Per record that both sides load and save.
        m_id = p.Save();
    }
    std::unique_ptr<TdmDB> otherComputer()
    {
        auto other = openSecond();
        // Another computer and staff member, so a save made through this connection can be told
        // apart by its stamp.
        other->setComputerID(QStringLiteral("22222222"));
        other->setStaffID(2);
        return other;
    }
    qint64 storedCode()
    {
        auto r = db().OpenQuery(QStringLiteral("SELECT Code FROM Per WHERE ID=%1").arg(m_id));
        // -1 when the row is missing.
        return r->next() ? r->value(0).toLongLong() : -1;
    }
    qint64 m_id = -1;
};

} // namespace

TEST_P(CheckedSaveTest, AnotherSaveIsSeenEveryTimeAlsoWithinOneSecond)
{
    auto other = otherComputer();
    TPer mine(&db());
    TPer theirs(other.get());
    // Twenty rounds in quick succession put each load and save in the same second, so detection
    // must not depend on the time changing.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        mine.Load(m_id);
        theirs.Load(m_id);
        // They save first, in the same second as our load.
        theirs.SetField(QStringLiteral("Code"), round);
        ASSERT_EQ(CheckedSave::Save(theirs, CheckedSave::LoadedStamp(theirs)).outcome, CheckedSave::Outcome::Saved);

        // Returns the stamp now stored if it differs from the loaded one, or nothing otherwise;
        // the stamp carries the staff ID that the question shows.
        const auto found = CheckedSave::StoredStampIfChanged(mine, CheckedSave::LoadedStamp(mine));
        ASSERT_TRUE(found.has_value()) << "their save must be seen";
        EXPECT_EQ(found->staffID, 2) << "the question names the other user";

        // Saving against the stamp we loaded is refused and writes nothing.
        mine.SetField(QStringLiteral("Lastname"), QStringLiteral("Mine %1").arg(round));
        const auto refused = CheckedSave::Save(mine, CheckedSave::LoadedStamp(mine));
        EXPECT_EQ(refused.outcome, CheckedSave::Outcome::ChangedMeanwhile);
        EXPECT_EQ(storedCode(), round);
        EXPECT_TRUE(mine.IsModified()) << "the user's typing stays";

        // The user chose to overwrite: against the stamp they were shown, the save goes through.
        EXPECT_EQ(CheckedSave::Save(mine, *found).outcome, CheckedSave::Outcome::Saved);
    }
}

TEST_P(CheckedSaveTest, TwoCopiesSavingAtOnceNeverBothWin)
{
    // Each copy loads the record, then both save at the same moment, many times. Exactly one
    // of each pair wins; the other is told and writes nothing; no save is lost silently.
    constexpr int kRounds = 25;
    // Atomic because both worker threads increment them.
    std::atomic<int> saved{0}, refused{0};
    // Each worker has its own connection. The loaded latch makes both copies finish loading before
    // either saves, so both save against the same stamp.
    auto worker = [&](int who, std::latch &loaded, std::latch &done, TdmDB *conn) {
        TPer rec(conn);
        rec.Load(m_id);
        loaded.arrive_and_wait();
        rec.SetField(QStringLiteral("Code"), who);
        try {
            const auto r = CheckedSave::Save(rec, CheckedSave::LoadedStamp(rec));
            (r.outcome == CheckedSave::Outcome::Saved ? saved : refused)++;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "copy " << who << ": " << e.what();
        }
        done.count_down();
        conn->Disconnect();
        delete conn; // in its own thread, where it lives
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        saved = 0;
        refused = 0;
        std::latch loaded(2), done(2);
        // a keeps the fixture's computer and staff IDs, while b acts as the other computer; both
        // are released so each worker can delete its connection itself.
        TdmDB *a = openSecond().release();
        TdmDB *b = otherComputer().release();
        // The who values, 10+round and 1000+round, show in the stored Code which copy won.
        std::unique_ptr<QThread> ta(QThread::create(worker, 10 + round, std::ref(loaded), std::ref(done), a));
        std::unique_ptr<QThread> tb(QThread::create(worker, 1000 + round, std::ref(loaded), std::ref(done), b));
        // Moved before start, so each connection belongs to the thread that uses it and deletes
        // it.
        a->moveToThread(ta.get());
        b->moveToThread(tb.get());
        ta->start();
        tb->start();
        // Both threads are joined before the counters and the stored Code are read.
        ta->wait();
        tb->wait();
        EXPECT_EQ(saved.load(), 1);
        EXPECT_EQ(refused.load(), 1);
        const qint64 code = storedCode();
        // The stored Code must be one of the two copies' values, never the previous round's.
        EXPECT_TRUE(code == 10 + round || code == 1000 + round) << code;
    }
}

TEST_P(CheckedSaveTest, AFailedSaveLeavesNothingAndKeepsWhatWasTyped)
{
    TPer stored(&db());
    stored.Load(m_id);
    const RecordStamp loaded = CheckedSave::LoadedStamp(stored);
    stored.SetField(QStringLiteral("Lastname"), QStringLiteral("Typed"));
    // The save's other statement writes a second table, then something fails.
    const auto failing = [&] {
        db().ExecSQL(QStringLiteral("UPDATE Clinic SET Name='Renamed' WHERE ID>0"));
        throw EFriendlyException(QStringLiteral("Disk full|Save"));
    };
    EXPECT_THROW(CheckedSave::Save(stored, loaded, failing), EFriendlyException);
    // The failed save must not leave its transaction open.
    EXPECT_FALSE(db().InTransaction());
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Per WHERE Lastname='Typed'")));
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Clinic WHERE Name='Renamed'")));
    EXPECT_EQ(stored.GetString(QStringLiteral("Lastname")), QStringLiteral("Typed"));
    EXPECT_TRUE(stored.IsModified());
    EXPECT_EQ(CheckedSave::LoadedStamp(stored), loaded) << "the next check still compares with the load";

    TPer fresh(&db());
    fresh.SetField(QStringLiteral("Lastname"), QStringLiteral("New"));
    // An empty stamp for a record that has never been saved.
    EXPECT_THROW(CheckedSave::Save(fresh, {}, failing), EFriendlyException);
    EXPECT_EQ(fresh.GetID(), -1) << "a new record stays new";
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Per WHERE Lastname='New'")));

    // The same record saves once the cause is gone.
    EXPECT_EQ(CheckedSave::Save(stored, loaded).outcome, CheckedSave::Outcome::Saved);
    EXPECT_TRUE(db().RecordExists(QStringLiteral("SELECT ID FROM Per WHERE Lastname='Typed'")));
}

TEST_P(CheckedSaveTest, ABalanceUpdateIsNoConflictAndIsNotPutBack)
{
    TPer mine(&db());
    mine.Load(m_id);
    mine.SetField(QStringLiteral("Lastname"), QStringLiteral("Edited"));
    // Billing on another computer takes a payment meanwhile.
    auto other = otherComputer();
    // Sets the balance to -25.50 through the other connection while mine holds edits made on a
    // copy loaded earlier.
    SetAccountBalance(*other, m_id, Currency::parse("-25.50"));

    // A balance change does not change the stored stamp, so no conflict question is raised.
    EXPECT_FALSE(CheckedSave::StoredStampIfChanged(mine, CheckedSave::LoadedStamp(mine)).has_value());
    EXPECT_EQ(CheckedSave::Save(mine, CheckedSave::LoadedStamp(mine)).outcome, CheckedSave::Outcome::Saved);
    auto r = db().OpenQuery(QStringLiteral("SELECT AccBalance, Lastname FROM Per WHERE ID=%1").arg(m_id));
    ASSERT_TRUE(r->next());
    EXPECT_EQ(r->value(0).value<Currency>(), Currency::parse("-25.50")) << "the editor's stale balance is not written";
    EXPECT_EQ(r->value(1).toString(), QStringLiteral("Edited"));
}

INSTANTIATE_DB_TEST(CheckedSaveTest);
