/*
 * Checks TViewHistory, the back and forward lists of view types. Navigator behaves as the
 * controller does: before showing a view it passes the view being left to Leave. Back and Forward
 * take the current view and return the one to show, or zero when there is none.
 */
#include <gtest/gtest.h>

#include "session/viewtypes.h"
#include "shell/viewhistory.h"

namespace {

// Shows views one after another as the controller does, keeping the history.
struct Navigator {
    TViewHistory history;
    int current = vtHomePage;

    void show(int type)
    {
        history.Leave(current);
        current = type;
    }
    void back()
    {
        // A zero result leaves the current view unchanged.
        if (const int t = history.Back(current))
            current = t;
    }
    void forward()
    {
        if (const int t = history.Forward(current))
            current = t;
    }
};

} // namespace

TEST(ViewHistory, BackAndForwardRetraceTheViews)
{
    Navigator n;
    n.show(vtPatients);
    n.show(vtDiary);
    n.back();
    EXPECT_EQ(n.current, vtPatients);
    n.back();
    EXPECT_EQ(n.current, vtHomePage);
    EXPECT_FALSE(n.history.CanGoBack());
    n.back(); // nothing further back
    EXPECT_EQ(n.current, vtHomePage);

    n.forward();
    EXPECT_EQ(n.current, vtPatients);
    EXPECT_TRUE(n.history.CanGoForward());
    // Showing a new view after going back clears the forward list.
    n.show(vtContacts);
    EXPECT_FALSE(n.history.CanGoForward());
    n.back();
    EXPECT_EQ(n.current, vtPatients);
}

TEST(ViewHistory, AViewIsHeldOnceInTheBackHistory)
{
    Navigator n;
    n.current = vtPatients;
    n.show(vtDiary);
    // After these two shows the back list holds Diary and then Patients. Back returns Diary, the
    // first entry, and leaves Patients there and in the forward list.
    n.show(vtPatients);
    EXPECT_EQ(n.history.back().values(), (QVector<qint32>{vtDiary, vtPatients}));
    n.back();
    EXPECT_EQ(n.current, vtDiary);
    EXPECT_EQ(n.history.back().values(), (QVector<qint32>{vtPatients}));
    EXPECT_EQ(n.history.forward().values(), (QVector<qint32>{vtPatients}));
}
