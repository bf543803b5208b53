/*
 * Drives TTimerThread with a clock the tests set by hand and checks when, how often and on which
 * thread it ticks. The fixture starts at a fixed UTC instant; a test arms a timer with a local
 * time, moves the clock and waits until the timer has looked at it. A synchronised tick is queued
 * to the thread that owns the timer, so the waiting helpers process events meanwhile. Tests that
 * expect no tick go through MoveClock or Settle, since looking at the counter right after setting
 * the clock would prove nothing. Clock and time zone are shared by the whole process.
 */
#include "core/utils/TimerThread.h"
#include "testing/ZoneScope.h"

#include "core/utils/LocalZone.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using vexatest::ProcessUntil;

// TZ for one test.
using TimerZoneScope = vexatest::TZoneScope;

// Builds the instant directly in UTC, so the expected values do not depend on the zone a test has
// set.
qint64 TimerUTC(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// The ticks of one timer: how many, on which thread, at which clock.
struct TimerTicks {
    // Count is raised last, after both vectors have grown. Whoever has seen it reach n can rely on
    // n entries in At and Threads.
    std::atomic<int> Count{0};
    std::mutex Lock;
    std::vector<qint64> At;
    std::vector<std::thread::id> Threads;

    // The callback keeps a pointer to this object, which must outlive the timer. The tests declare
    // the ticks before the timer, so the timer is destroyed first.
    std::function<void()> Callback() {
        return [this] {
            std::lock_guard<std::mutex> guard(Lock);
            At.push_back(TDateTime::NowUTCMSecs());
            Threads.push_back(std::this_thread::get_id());
            ++Count;
        };
    }
};

class TimerThreadTest : public ::testing::Test {
protected:
    void SetUp() override { TDateTime::SetClockForTestingUTC(Start); }
    // The test clock is process-wide and would otherwise stay frozen for the tests that follow.
    void TearDown() override { TDateTime::ReleaseClockForTesting(); }

    // Moves the test clock and waits until the timer has decided on it
    // (ticked or gone back to waiting); the ticks it ran are then counted.
    void MoveClock(TTimerThread& timer, qint64 utc) {
        TDateTime::SetClockForTestingUTC(utc);
        Settle(timer);
    }
    // The same for a change of the timer's properties: the thread has
    // re-armed and decided once the next notification is seen.
    void Settle(TTimerThread& timer) {
        NotifyClockChanged();
        // The serial is read after the notification and so includes it. Reading it before could
        // accept a decision the timer made on the previous state.
        const quint64 serial = ClockChangeSerial();
        // The comparison allows a higher serial, in case another notification came in between. A
        // failed assertion leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(ProcessUntil([&] { return timer.CheckedClockSerial() >= serial; }, 2000));
    }
    bool WaitTicks(TimerTicks& ticks, int n) {
        return ProcessUntil([&] { return ticks.Count.load() >= n; }, 2000);
    }
    static TDateTime Local(qint64 utc) {
        // The offset is the one in force at the given instant, in seconds, and is widened to 64
        // bits before it becomes milliseconds.
        return TDateTime::FromEpochMSecs(utc + qint64(TLocalZone::ForThread().OffsetAtUTC(utc)) * 1000);
    }

    const qint64 Start = TimerUTC(2026, 5, 4, 9, 0);
    // With UTC as the zone, local and UTC times are equal unless a test sets another zone on top.
    TimerZoneScope Zone{"UTC"};
};

TEST_F(TimerThreadTest, nothingFiresUntilEnabledAndTheEmptyTimeFiresAtOnce) {
    TimerTicks ticks;
    TTimerThread timer;
    timer.SetOnTimer(ticks.Callback());
    EXPECT_FALSE(timer.Enabled());
    EXPECT_TRUE(timer.SynchronizeOnTimer());
    EXPECT_EQ(timer.Interval(), 0u);
    EXPECT_EQ(timer.Time().Value(), 0.0);
    // An hour passes with no tick, although the empty time is long past: a disabled timer does not
    // look at its due time.
    MoveClock(timer, Start + 3600000);
    EXPECT_EQ(ticks.Count, 0);

    timer.SetEnabled(true);
    ASSERT_TRUE(WaitTicks(ticks, 1));
    MoveClock(timer, Start + 7200000);
    // Without an interval the timer ticks once per arming, however far the clock moves on.
    EXPECT_EQ(ticks.Count, 1);
}

TEST_F(TimerThreadTest, aTimeOneSecondAheadTicksExactlyOnceWhenTheClockPassesIt) {
    TimerTicks ticks;
    TTimerThread timer;
    timer.SetOnTimer(ticks.Callback());
    timer.SetTime(Local(Start + 1000));
    timer.SetEnabled(true);
    Settle(timer);
    // One millisecond before the due time the timer must have looked at the clock and gone back to
    // waiting. The tick comes when the clock equals the due time, not first when it exceeds it.
    MoveClock(timer, Start + 999);
    EXPECT_EQ(ticks.Count, 0);
    TDateTime::SetClockForTestingUTC(Start + 1000);
    ASSERT_TRUE(WaitTicks(ticks, 1));
    EXPECT_EQ(ticks.At[0], Start + 1000);
    MoveClock(timer, Start + 60000);
    EXPECT_EQ(ticks.Count, 1);
}

TEST_F(TimerThreadTest, theSameTimeAgainDoesNotRearmButTogglingEnabledDoes) {
    TimerTicks ticks;
    TTimerThread timer;
    timer.SetOnTimer(ticks.Callback());
    const TDateTime past = Local(Start - 60000);
    timer.SetTime(past);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitTicks(ticks, 1));

    // Setting values that are already in place is no change. Settle gives a wrong second tick the
    // time to show up before the count is checked.
    timer.SetTime(past);
    timer.SetEnabled(true);
    Settle(timer);
    EXPECT_EQ(ticks.Count, 1);

    // Enabling again arms the timer anew, and as its time is still in the past it ticks at once.
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitTicks(ticks, 2));
    Settle(timer);
    EXPECT_EQ(ticks.Count, 2);
}

TEST_F(TimerThreadTest, aPeriodicTimerTicksAtOnceThenOncePerSecondAndANewTimeRestartsIt) {
    TimerTicks ticks;
    TTimerThread timer;
    timer.SetOnTimer(ticks.Callback());
    timer.SetTime(Local(Start - 10000));
    timer.SetInterval(1000);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitTicks(ticks, 1));
    Settle(timer);
    EXPECT_EQ(ticks.Count, 1);
    // The first tick came at Start, so tick number second + 1 falls at Start + second * 1000. The
    // clock stops one millisecond short each time to show that it is not early.
    for (int second = 1; second <= 3; ++second) {
        MoveClock(timer, Start + second * 1000 - 1);
        EXPECT_EQ(ticks.Count, second);
        TDateTime::SetClockForTestingUTC(Start + second * 1000);
        ASSERT_TRUE(WaitTicks(ticks, second + 1));
    }
    // Seconds missed at once collapse into one tick.
    MoveClock(timer, Start + 10500);
    // Four ticks have run up to Start + 3000. The seven due from 4000 to 10000 arrive as a single
    // one, which makes five.
    EXPECT_EQ(ticks.Count, 5);

    // A new time replaces the running period: nothing ticks until Start + 20000, though many
    // intervals pass. The period then counts from there, so 20999 is still too early for a seventh
    // tick.
    timer.SetTime(Local(Start + 20000));
    Settle(timer);
    MoveClock(timer, Start + 19999);
    EXPECT_EQ(ticks.Count, 5);
    TDateTime::SetClockForTestingUTC(Start + 20000);
    ASSERT_TRUE(WaitTicks(ticks, 6));
    MoveClock(timer, Start + 20999);
    EXPECT_EQ(ticks.Count, 6);
}

TEST_F(TimerThreadTest, disablingBeforeTheDueTimeKeepsItQuiet) {
    TimerTicks ticks;
    TTimerThread timer;
    timer.SetOnTimer(ticks.Callback());
    timer.SetTime(Local(Start + 5000));
    timer.SetEnabled(true);
    Settle(timer);
    // The timer is armed and waiting at this point, so disabling has to cancel a wait under way
    // and not just prevent a new one.
    timer.SetEnabled(false);
    MoveClock(timer, Start + 3600000);
    EXPECT_EQ(ticks.Count, 0);
}

TEST_F(TimerThreadTest, aClockSetBackwardsMakesTheTimerWaitLongerAndNothingFiresTwice) {
    for (const quint32 interval : {0u, 60000u}) {
        SCOPED_TRACE(interval);
        // The previous round left the clock at Start + 30000, where the new timer would be due at
        // once.
        TDateTime::SetClockForTestingUTC(Start);
        TimerTicks ticks;
        TTimerThread timer;
        timer.SetOnTimer(ticks.Callback());
        timer.SetTime(Local(Start + 1000));
        timer.SetInterval(interval);
        timer.SetEnabled(true);
        MoveClock(timer, Start + 1000);
        ASSERT_TRUE(WaitTicks(ticks, 1));
        Settle(timer);
        // An hour back: the tick that came is not repeated, the next waits.
        MoveClock(timer, Start - 3600000);
        MoveClock(timer, Start + 1000);
        // With the interval of 60000 the next tick is due at Start + 61000, so the count stays at
        // 1 here for both intervals.
        MoveClock(timer, Start + 30000);
        EXPECT_EQ(ticks.Count, 1);
    }
}

TEST_F(TimerThreadTest, noTickArrivesAfterAnArmedTimerIsDestroyed) {
    TimerTicks ticks;
    {
        TTimerThread timer;
        timer.SetOnTimer(ticks.Callback());
        timer.SetTime(Local(Start + 5000));
        timer.SetEnabled(true);
        Settle(timer);
    }
    TDateTime::SetClockForTestingUTC(Start + 3600000);
    // A tick still queued to this thread would run now. The counter is declared outside the block
    // so that it could record one.
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks.Count, 0);
}

TEST_F(TimerThreadTest, destroyingWhileASynchronisedTickWaitsForABusyOwnerReturns) {
    TimerTicks ticks;
    auto timer = std::make_unique<TTimerThread>();
    timer->SetOnTimer(ticks.Callback());
    timer->SetEnabled(true);
    // This thread runs no events meanwhile: the tick stays queued to it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!timer->WaitsForOwner() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The timer's thread is now waiting for this thread to run the tick.
    ASSERT_TRUE(timer->WaitsForOwner());
    // Destruction has to release that waiting thread. If it first waited for the tick to be
    // delivered, both threads would wait for each other, since this one processes no events.
    timer.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks.Count, 0);
}

TEST_F(TimerThreadTest, theCallbackRunsOnTheOwnersThreadOnlyWhenSynchronised) {
    for (const bool synchronise : {true, false}) {
        TimerTicks ticks;
        TTimerThread timer;
        timer.SetOnTimer(ticks.Callback());
        timer.SetSynchronizeOnTimer(synchronise);
        timer.SetEnabled(true);
        ASSERT_TRUE(WaitTicks(ticks, 1));
        // The guard is declared after the timer and so released before the timer is destroyed; a
        // callback waiting for the lock cannot hold up the destructor.
        std::lock_guard<std::mutex> guard(ticks.Lock);
        EXPECT_EQ(ticks.Threads[0] == std::this_thread::get_id(), synchronise);
    }
}

TEST_F(TimerThreadTest, aDueTimeAcrossADaylightSavingChangeUsesTheOffsetAtTheDueMoment) {
    TimerZoneScope berlin("Europe/Berlin");
    struct Case {
        TDateTime Due;  // local wall time under Europe/Berlin
        qint64 Expected; // the tick's instant
    };
    // An offset fixed at arming, one hour here, would put the first case at 02:30 UTC, an hour
    // late. The offset at the due moment is two hours, hence 01:30. In the October case the two
    // occurrences are 00:30 and 01:30 UTC.
    const Case cases[] = {
        {TDateTime::Encode(2026, 3, 29, 3, 30), TimerUTC(2026, 3, 29, 1, 30)},
        // Skipped by the spring-forward change: read as 03:30 daylight time.
        {TDateTime::Encode(2026, 3, 29, 2, 30), TimerUTC(2026, 3, 29, 1, 30)},
        // Occurs twice after the fall-back change: the first occurrence.
        {TDateTime::Encode(2026, 10, 25, 2, 30), TimerUTC(2026, 10, 25, 0, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        // Armed at noon of 28 March, standard time (UTC+1).
        TDateTime::SetClockForTestingUTC(TimerUTC(2026, 3, 28, 11, 0));
        TimerTicks ticks;
        TTimerThread timer;
        timer.SetOnTimer(ticks.Callback());
        timer.SetTime(c.Due);
        timer.SetEnabled(true);
        Settle(timer);
        MoveClock(timer, c.Expected - 1);
        EXPECT_EQ(ticks.Count, 0);
        TDateTime::SetClockForTestingUTC(c.Expected);
        ASSERT_TRUE(WaitTicks(ticks, 1));
        EXPECT_EQ(ticks.At[0], c.Expected);
    }
}

TEST_F(TimerThreadTest, aChangedSystemZoneMovesTheDueInstant) {
    TimerZoneScope berlin("Europe/Berlin");
    TDateTime::SetClockForTestingUTC(TimerUTC(2026, 7, 1, 6, 0));
    TimerTicks ticks;
    TTimerThread timer;
    timer.SetOnTimer(ticks.Callback());
    timer.SetTime(TDateTime::Encode(2026, 7, 1, 12, 0));
    timer.SetEnabled(true);
    Settle(timer);

    // The due time is kept as wall time and is turned into an instant again under the new zone.
    // Noon on this day is 10:00 UTC in Berlin and 16:00 UTC in New York.
    TimerZoneScope::Set("America/New_York");
    // Noon in Berlin passes, noon in New York has not come yet.
    MoveClock(timer, TimerUTC(2026, 7, 1, 10, 0));
    MoveClock(timer, TimerUTC(2026, 7, 1, 15, 59, 59));
    EXPECT_EQ(ticks.Count, 0);
    TDateTime::SetClockForTestingUTC(TimerUTC(2026, 7, 1, 16, 0));
    ASSERT_TRUE(WaitTicks(ticks, 1));
    EXPECT_EQ(ticks.At[0], TimerUTC(2026, 7, 1, 16, 0));
}

TEST_F(TimerThreadTest, theSystemClockDrivesTheTimerWhenNoTestClockIsSet) {
    TDateTime::ReleaseClockForTesting();
    TimerTicks ticks;
    TTimerThread timer;
    timer.SetOnTimer(ticks.Callback());
    const qint64 due = QDateTime::currentMSecsSinceEpoch() + 200;
    timer.SetTime(Local(due));
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitTicks(ticks, 1));
    std::lock_guard<std::mutex> guard(ticks.Lock);
    // The real clock keeps running, so the tick may come late and an exact instant can't be
    // expected. It must not come early.
    EXPECT_GE(ticks.At[0], due);
}

} // namespace
