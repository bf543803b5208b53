// The scheduler on the program's test clock: the tests move the clock and
// wait for the timer's tick on this thread, never for a due time.

#include "sync/framework/tests/SyncFrameworkFixture.h"

#include "core/utils/TimerThread.h"
#include "testing/ZoneScope.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

using vexauitest::SpinUntil;

// 1.3.2026 09:00 local time.
const TDateTime Open(46082.375);

TDateTime Minutes(double Count) {
    return TDateTime(Open.Value() + Count / 1440.0);
}

class ScheduleTest : public SyncFrameworkTest {
protected:
    void SetUp() override {
        SyncFrameworkTest::SetUp();
        TSyncAdapters::Register(stGoogle, [this](TDB&, TThreadParam& Profile, TSynchrThread&) {
            Log.Add(Profile.Name());
        });
        TDateTime::SetClockForTesting(Open);
    }
    // The profiles started so far, after the clock moved to Now.
    QStringList StartsAt(TDateTime Now, int Expected) {
        TDateTime::SetClockForTesting(Now);
        SpinUntil([&] { return Log.Get().size() >= Expected; }, 10000);
        // A tick that should not come has had its chance.
        QElapsedTimer settle;
        settle.start();
        SpinUntil([&] { return settle.elapsed() > 150; });
        return Log.Get();
    }
    TZoneScope Zone{"Europe/Berlin"};
};

// The five situations of the schedule, one after another on the moved clock.
TEST_F(ScheduleTest, plansByRunEveryAfterTheOpenAndFiresDueProfilesInListOrder) {
    struct TStep {
        double At;        // minutes after the open
        QStringList Started; // so far, in name order (the runs log from their own threads)
        const char* ArmedFor; // the profile the timer waits for afterwards
        double Due;       // and when
    };
    const qint32 a = AddProfile(stGoogle, QStringLiteral("A"), QString(), 0, 30);
    const qint32 b = AddProfile(stGoogle, QStringLiteral("B"), QString(), 0, 60);
    StartThreadManager(true);
    ASSERT_TRUE(ThreadManager());
    EXPECT_EQ(ThreadManager()->CurThread(), a);
    EXPECT_NEAR(ThreadManager()->PlannedTime().Value(), Minutes(30).Value(), 1e-9);
    const TStep steps[] = {
        {29, {}, "A", 30},
        // Both fall due at 60: the earlier in the list is armed first ...
        {30, {QStringLiteral("A")}, "A", 60},
        {59, {QStringLiteral("A")}, "A", 60},
        // ... and the other runs at once after it.
        {60, {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B")}, "A", 90},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.At);
        QStringList started = StartsAt(Minutes(step.At), int(step.Started.size()));
        started.sort();
        EXPECT_EQ(started, step.Started);
        EXPECT_EQ(ThreadManager()->CurThread(), std::string_view(step.ArmedFor) == "A" ? a : b);
        EXPECT_NEAR(ThreadManager()->PlannedTime().Value(), Minutes(step.Due).Value(), 1e-9);
        if (TThreadsStatForm* form = ThreadsStatForm()) form->Sweep();
    }
}

TEST_F(ScheduleTest, newProfileRunsRightAfterTheReloadThenEveryRunEvery) {
    StartThreadManager(true);
    EXPECT_EQ(ThreadManager()->CurThread(), 0);
    AddProfile(stGoogle, QStringLiteral("New"), QString(), 0, 15);
    ReloadSyncSchedule();
    EXPECT_EQ(StartsAt(Minutes(0), 1), QStringList{QStringLiteral("New")});
    EXPECT_EQ(StartsAt(Minutes(14), 0).size(), 1);
    EXPECT_EQ(StartsAt(Minutes(15), 2).size(), 2);
}

TEST_F(ScheduleTest, idleStartPlansNothingUntilAReload) {
    AddProfile(stGoogle, QStringLiteral("A"), QString(), 0, 5, trOnStart);
    StartThreadManager(false);
    EXPECT_EQ(ThreadManager()->CurThread(), 0);
    EXPECT_TRUE(StartsAt(Minutes(600), 0).isEmpty());
    ReloadSyncSchedule();
    EXPECT_EQ(StartsAt(Minutes(600), 1), QStringList{QStringLiteral("A")});
}

TEST_F(ScheduleTest, startAndExitProfilesByTheirRunBitsOnly) {
    struct TCase {
        int Run;
        bool OnStart;
        bool OnExit;
    } cases[] = {{trOnStart, true, false}, {trOnExit, false, true}, {trOnStart | trOnExit, true, true},
                 {4 | 8, false, false},    {4 | trOnExit, false, true}};
    int n = 0;
    for (const TCase& c : cases) AddProfile(stGoogle, QStringLiteral("P%1").arg(n++), QString(), 0, 0, quint8(c.Run));
    QStringList onStart, onExit;
    for (int i = 0; i < n; ++i) {
        if (cases[i].OnStart) onStart << QStringLiteral("P%1").arg(i);
        if (cases[i].OnExit) onExit << QStringLiteral("P%1").arg(i);
    }
    StartThreadManager(true);
    ASSERT_TRUE(SpinUntil([&] { return !IsSyncRunning() && Log.Get().size() == onStart.size(); }));
    QStringList started = Log.Get();
    started.sort();
    EXPECT_EQ(started, onStart);
    Log.Calls.clear();
    // Finished start runs would keep the exit ones from starting again.
    ThreadsStatForm()->Sweep();
    StopThreadManager();
    ASSERT_TRUE(SpinUntil([&] { return Log.Get().size() == onExit.size(); }));
    started = Log.Get();
    started.sort();
    EXPECT_EQ(started, onExit);
    // Exit runs are listed: the list and its lock stay.
    EXPECT_TRUE(SyncThreadsLock());
    EXPECT_TRUE(SyncThreads());
}

TEST_F(ScheduleTest, stopWithNothingListedFreesTheListAndItsLock) {
    AddProfile(stGoogle, QStringLiteral("A"), QString(), 0, 30);
    StartThreadManager(true);
    StartSyncThread(AddProfile(stGoogle, QStringLiteral("Manual")));
    ASSERT_TRUE(SpinUntil([&] { return !IsSyncRunning(); }));
    ThreadsStatForm()->Sweep();
    EXPECT_TRUE(SyncThreadsLock());
    StopThreadManager();
    EXPECT_EQ(SyncThreads(), nullptr);
    EXPECT_EQ(SyncThreadsLock(), nullptr);
}

TEST_F(ScheduleTest, refusedStartCountsAsRunAndManualStartsLeaveThePlan) {
    const qint32 a = AddProfile(stGoogle, QStringLiteral("A"), QString(), 0, 30);
    StartThreadManager(true);
    // A start from a menu does not move the plan.
    StartSyncThread(a);
    ASSERT_TRUE(SpinUntil([&] { return Log.Get().size() == 1; }));
    EXPECT_EQ(ThreadManager()->CurThread(), a);
    EXPECT_NEAR(ThreadManager()->PlannedTime().Value(), Minutes(30).Value(), 1e-9);
    ThreadsStatForm()->Sweep();
    // Offline the due start is refused; the profile still counts as run.
    OfflineMode = true;
    TDateTime::SetClockForTesting(Minutes(30));
    ASSERT_TRUE(SpinUntil([&] {
        return ThreadManager()->PlannedTime().Value() > Minutes(31).Value();
    }));
    OfflineMode = false;
    EXPECT_EQ(Log.Get().size(), 1);
    EXPECT_NEAR(ThreadManager()->FindRun(a).LastRun.Value(), Minutes(30).Value(), 1e-9);
    EXPECT_NEAR(ThreadManager()->PlannedTime().Value(), Minutes(60).Value(), 1e-9);
}

TEST_F(ScheduleTest, nonPositiveRunEveryIsNeverPlanned) {
    for (int every : {0, -5}) AddProfile(stGoogle, QStringLiteral("E%1").arg(every), QString(), 0, every);
    StartThreadManager(true);
    EXPECT_EQ(ThreadManager()->CurThread(), 0);
    EXPECT_TRUE(StartsAt(Minutes(100000), 0).isEmpty());
}

} // namespace
} // namespace vexatest
