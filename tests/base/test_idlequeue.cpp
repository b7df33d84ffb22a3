/*
 * Tests the idle queue: a receiver-and-method pair is queued at most once, entries run in order in
 * one pass that also takes entries added while running, and unqueued or destroyed receivers are
 * skipped.
 */
#include <gtest/gtest.h>

#include "base/idlequeue.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace {

class Receiver : public QObject {
public:
    QStringList *log = nullptr;
    void first() { *log << QStringLiteral("first"); }
    void second() { *log << QStringLiteral("second"); }
};

} // namespace

TEST(IdleQueue, CallbacksRunOnceInOrderAndLaterOnesInTheSamePass)
{
    QStringList log;
    Receiver r;
    r.log = &log;
    TIdleQueue q;
    EXPECT_TRUE(q.Queue(&r, &Receiver::first));
    EXPECT_FALSE(q.Queue(&r, &Receiver::first)); // already queued
    q.Queue(nullptr, "chain", [&] {
        log << QStringLiteral("chain");
        q.Queue(&r, &Receiver::second); // queued while running: same pass
        q.Queue(&r, &Receiver::first);  // no longer queued, so it runs again
    });
    q.Run();
    // first ran and left the queue before chain queued it again, so it appears twice.
    EXPECT_EQ(log, (QStringList{"first", "chain", "second", "first"}));
    EXPECT_TRUE(q.IsEmpty());
}

TEST(IdleQueue, UnqueuedAndOrphanedCallbacksDoNotRun)
{
    QStringList log;
    auto gone = std::make_unique<Receiver>();
    gone->log = &log;
    Receiver kept;
    kept.log = &log;
    TIdleQueue q;
    q.Queue(gone.get(), &Receiver::first);
    q.Queue(&kept, &Receiver::first);
    q.Queue(&kept, &Receiver::second);
    q.Unqueue(&kept, &Receiver::first);
    // The receiver is destroyed while still queued; Run must skip its entry rather than call into
    // freed memory.
    gone.reset();
    q.Run();
    EXPECT_EQ(log, QStringList{"second"});
}

TEST(IdleQueue, AFailingCallbackLeavesTheRestQueued)
{
    QStringList log;
    Receiver r;
    r.log = &log;
    TIdleQueue q;
    q.Queue(nullptr, "fails", [] { throw std::runtime_error("boom"); });
    q.Queue(&r, &Receiver::second);
    EXPECT_THROW(q.Run(), std::runtime_error);
    // The throwing entry is gone and only the one behind it stays, so a second Run finishes the
    // queue.
    EXPECT_EQ(q.Count(), 1);
    q.Run();
    EXPECT_EQ(log, QStringList{"second"});
}
