// The progress reporter's records: the fraction done, a background
// operation's life as its watchers see it, the status-bar text, the seam to
// the status window, and watchers that keep reading while the owner frees.

#include "core/utils/ShellServices.h"
#include "core/utils/Status.h"

#include <QPair>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Waits (generously: CI machines are slow) until the condition holds.
template <class F> bool WaitFor(F condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // The steady clock isn't moved by changes to the system time, so the limit is real waiting
    // time.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // Checked after the condition, so the condition is tried at least once even with a limit
        // of zero.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QString StatusbarTextOf(quint32 ThreadID) {
    const QString key = QStringLiteral("S%1").arg(ThreadID);
    for (const auto& entry : StatusbarTexts())
        if (entry.first == key) return entry.second;
    // A marker instead of an empty string, so a missing entry differs from an entry with empty
    // text.
    return QStringLiteral("<none>");
}

// Leaves no status of the test thread behind.
class StatusTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, when locals captured by window callbacks are gone;
    // the empty window takes their place before the next test. FreeStatus resets the pointer it is
    // given, hence the named variable.
    void TearDown() override {
        TStatusPtr own = FindStatus(StatusThreadID());
        FreeStatus(own);
        SetStatusWindow({});
        ClearStatusbarTexts();
    }
};

} // namespace

TEST(StatusProgressTest, fractionDoneFollowsStepsPositionAndFinished) {
    // The expected values follow (Step - 1 + Pos / Max) / Count: for the first case (2 - 1 + 5/10)
    // / 3 = 0.5. The result -1 means that there is no bar to draw, and Finished doesn't override
    // it when the step count or the maximum is missing.
    struct Case {
        int Count, Step, Pos, Max;
        bool Finished;
        double Expected;
    } cases[] = {
        {3, 2, 5, 10, false, 0.5}, // the second of three steps, half done
        {3, 1, 0, 1, false, 0.0},  // the start
        {4, 4, 1, 1, false, 1.0},  // the last step at its end
        {-1, 2, 5, 10, false, -1}, // no bar
        {0, 2, 5, 10, false, -1},  // no bar either
        {3, 2, 5, 0, false, -1},   // no position maximum
        {3, 2, 5, 0, true, -1},    // ... even when finished
        {3, 1, 0, 1, true, 1.0},   // finished with steps and a maximum
    };
    for (const Case& c : cases) {
        TStatus status(1);
        status.ProgressCount = c.Count;
        status.ProgressStep = c.Step;
        status.Pos = c.Pos;
        status.Max = c.Max;
        status.Finished = c.Finished;
        EXPECT_DOUBLE_EQ(status.Progress(), c.Expected)
            << c.Count << " " << c.Step << " " << c.Pos << "/" << c.Max;
    }
}

TEST_F(StatusTest, backgroundStatusIsWatchedCancelledAndLeftFinishedForItsWatchers) {
    // These flags order the two threads: worker says the status is ready to inspect, hidden that
    // HideStatus has returned, and mayFree that the checks on the finished record are over.
    std::atomic<quint32> worker{0};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> hidden{false};
    std::atomic<bool> mayFree{false};
    std::thread thread([&] {
        ShowStatus(QStringLiteral("Sync"), QStringLiteral("Starting"), 3, true);
        SetStatusText(QStringLiteral("Loading"));
        NextStatusStep();
        SetStatusPos(5, 10);
        // Stored after the text, step and position are set, so a main thread that sees the id also
        // finds those values.
        worker = StatusThreadID();
        sawCancel = WaitFor([] { return StatusCancelled(); });
        // Cancel is a request to the worker; the record still takes updates afterwards.
        SetStatusPos(10, 10);
        HideStatus();
        hidden = true;
        // Keeps the record listed while the main thread looks at it. Without this wait the lookup
        // after hiding could come too late.
        WaitFor([&] { return mayFree.load(); });
        // Away from the user-interface thread HideStatus leaves the record in place, so the owner
        // has to free it as a separate step.
        TStatusPtr own = FindStatus(StatusThreadID());
        FreeStatus(own);
        EXPECT_EQ(own, nullptr);
    });
    ASSERT_TRUE(WaitFor([&] { return worker.load() != 0; }));
    const TStatusPtr watched = FindStatus(worker);
    ASSERT_NE(watched, nullptr);
    EXPECT_EQ(watched->ThreadID, worker.load());
    EXPECT_EQ(watched->Title(), QStringLiteral("Sync"));
    EXPECT_EQ(watched->Text(), QStringLiteral("Loading"));
    EXPECT_EQ(watched->ProgressStep.load(), 2);
    // ShowStatus began at step 1 and NextStatusStep moved to 2 of 3, with 5 of 10 done: (1 + 0.5)
    // / 3 = 0.5.
    EXPECT_DOUBLE_EQ(watched->Progress(), 0.5);
    // The thread's texts reach the status bar with its title.
    EXPECT_EQ(StatusbarTextOf(worker), QStringLiteral("Sync: Loading"));

    watched->Cancel = true;
    ASSERT_TRUE(WaitFor([&] { return hidden.load(); }));
    EXPECT_TRUE(sawCancel);
    // Hidden off the user-interface thread: still listed, finished, done.
    const TStatusPtr finished = FindStatus(worker);
    ASSERT_EQ(finished, watched);
    EXPECT_TRUE(finished->Finished);
    // The steps alone would give (1 + 1) / 3, about 0.67, as the worker stopped in step 2;
    // Finished lifts it to 1.
    EXPECT_DOUBLE_EQ(finished->Progress(), 1.0);

    mayFree = true;
    thread.join();
    EXPECT_EQ(FindStatus(worker), nullptr);
    // The watcher's reference outlives the owner's free.
    EXPECT_EQ(watched->Text(), QStringLiteral("Loading"));
}

TEST_F(StatusTest, threadWithoutStatusChangesNothingButItsTextStillReachesTheStatusBar) {
    std::atomic<quint32> id{0};
    // Starts as true, so the false expected below must come from the thread.
    bool cancelled = true;
    TStatusPtr found;
    std::thread thread([&] {
        id = StatusThreadID();
        SetStatusText(QStringLiteral("Checking mail"));
        NextStatusStep();
        SetStatusPos(1, 2);
        SetStatusSteps(4);
        HideStatus();
        cancelled = StatusCancelled();
        found = FindStatus(StatusThreadID());
    });
    // Joining first makes it sound to read cancelled and found, which aren't atomic.
    thread.join();
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(found, nullptr);
    // No status means no title, so the text stands without the "Title: " prefix.
    EXPECT_EQ(StatusbarTextOf(id), QStringLiteral("Checking mail"));
}

TEST_F(StatusTest, renewedStatusKeepsItsCountersAndClearsCancel) {
    std::thread thread([] {
        ShowStatus(QStringLiteral("Export"), QStringLiteral("one"), 5, true);
        SetStatusText(QStringLiteral("a"));
        SetStatusPos(3, 7);
        TStatusPtr status = FindStatus(StatusThreadID());
        ASSERT_NE(status, nullptr);
        status->Cancel = true;
        status->Finished = true;

        // This overload takes no text, and the text "a" of the earlier run is emptied rather than
        // kept.
        ShowStatus(QStringLiteral("Import"), 2, false);
        EXPECT_EQ(FindStatus(StatusThreadID()), status); // the same record
        EXPECT_EQ(status->Title(), QStringLiteral("Import"));
        EXPECT_EQ(status->Text(), QString());
        EXPECT_EQ(status->ProgressCount.load(), 2);
        EXPECT_FALSE(status->Cancel);
        // Renewing replaces title, text, step count and Cancel, but step, position, maximum and
        // Finished carry over. Code that reuses a record for new work can't count on starting from
        // zero.
        EXPECT_EQ(status->ProgressStep.load(), 1);
        EXPECT_EQ(status->Pos.load(), 3);
        EXPECT_EQ(status->Max.load(), 7);
        EXPECT_TRUE(status->Finished);

        ShowStatus(QStringLiteral("Copy"), QStringLiteral("file"), false);
        // Without a step count the record gets -1, the value for "no bar".
        EXPECT_EQ(status->ProgressCount.load(), -1);

        SetStatusSteps(4);
        EXPECT_EQ(status->ProgressCount.load(), 4);
        // SetStatusSteps goes back to step 0, so the first NextStatusStep enters step 1, whereas a
        // fresh ShowStatus already stands in step 1.
        EXPECT_EQ(status->ProgressStep.load(), 0);
        NextStatusStep();
        EXPECT_EQ(status->ProgressStep.load(), 1);
        // Entering a step also resets the position to 0 of 1; the 3 of 7 from before is gone.
        EXPECT_EQ(status->Pos.load(), 0);
        EXPECT_EQ(status->Max.load(), 1);
        FreeStatus(status);
        EXPECT_EQ(status, nullptr);
        EXPECT_EQ(FindStatus(StatusThreadID()), nullptr);
    });
    thread.join();
}

TEST_F(StatusTest, freeingAnOldRecordLeavesTheNewStatusOfARecycledThreadID) {
    ShowStatus(QStringLiteral("New"), QStringLiteral("x"), 1, false);
    // Carries the same thread id as the listed status but is a different record. FreeStatus must
    // therefore compare records, not ids, before it removes an entry, and it still clears the
    // caller's pointer.
    TStatusPtr stale = std::make_shared<TStatus>(StatusThreadID());
    FreeStatus(stale);
    EXPECT_EQ(stale, nullptr);
    ASSERT_NE(FindStatus(StatusThreadID()), nullptr);
    EXPECT_EQ(FindStatus(StatusThreadID())->Title(), QStringLiteral("New"));
}

TEST_F(StatusTest, watchersReadSafelyWhileOwnersOpenWriteAndFreeTheirStatus) {
    constexpr int Owners = 4;
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::atomic<quint32> ids[Owners];
    std::vector<std::thread> owners;
    for (int i = 0; i < Owners; ++i) {
        ids[i] = 0;
        // The index is captured by value because the loop goes on changing i while the thread
        // runs; the other captures are shared by reference and outlive the threads.
        owners.emplace_back([&, i] {
            ids[i] = StatusThreadID();
            // Counted after the id is stored, so once all owners are counted the watchers find
            // real ids.
            ++started;
            // stop is raised after the owners have been joined, so it doesn't cut their 2000
            // rounds short; it is the watchers that it ends.
            for (int round = 0; round < 2000 && !stop; ++round) {
                ShowStatus(QStringLiteral("Owner %1").arg(i), QStringLiteral("round %1").arg(round), 3, true);
                for (int step = 0; step < 3; ++step) {
                    SetStatusText(
                        QStringLiteral("step %1 of round %2 with a longer text").arg(step).arg(round));
                    SetStatusPos(step, 3);
                }
                HideStatus();
                TStatusPtr own = FindStatus(StatusThreadID());
                FreeStatus(own);
            }
        });
    }
    ASSERT_TRUE(WaitFor([&] { return started.load() == Owners; }));
    std::atomic<long> reads{0};
    std::vector<std::thread> watchers;
    for (int w = 0; w < 2; ++w)
        watchers.emplace_back([&] {
            while (!stop) {
                for (const auto& id : ids) {
                    // The shared pointer keeps the record alive through the reads below, even if
                    // its owner frees the status in the meantime.
                    const TStatusPtr status = FindStatus(id);
                    // Null is normal here: it is the gap between an owner's FreeStatus and its
                    // next ShowStatus.
                    if (!status) continue;
                    const QString text = status->Text();
                    const QString title = status->Title();
                    const double progress = status->Progress();
                    // ShowStatus writes "round ..." and SetStatusText writes "step ...". Any other
                    // beginning, an empty text included, would mean that a half-set record became
                    // visible.
                    EXPECT_TRUE(text.startsWith(QLatin1String("round")) ||
                                text.startsWith(QLatin1String("step")))
                        << text.toStdString();
                    EXPECT_TRUE(title.startsWith(QLatin1String("Owner"))) << title.toStdString();
                    // Progress may be computed while the owner is changing the fields, so no exact
                    // value can be expected, just the permitted range.
                    EXPECT_TRUE(progress == -1 || (progress >= 0 && progress <= 1)) << progress;
                    status->Cancel = false; // watchers may write Cancel
                    ++reads;
                }
            }
        });
    // Owners are joined before the watchers are stopped, so reading goes on for as long as records
    // are opened and freed.
    for (auto& t : owners)
        t.join();
    stop = true;
    for (auto& t : watchers)
        t.join();
    for (const auto& id : ids)
        EXPECT_EQ(FindStatus(id), nullptr);
    // Guards against a run in which the watchers met no record and the checks above proved
    // nothing.
    EXPECT_GT(reads.load(), 0);
}

TEST_F(StatusTest, userInterfaceThreadDrivesTheInstalledWindowAndFreesItsStatusOnHide) {
    // The test program's main thread is the application's thread.
    struct TSeen {
        QStringList Calls;
        bool Visible = false;
    } seen;
    TStatusWindow window;
    window.Open = [&](const TStatusPtr& status, bool canCancel) {
        // The two-string form of arg fills both places at once, so a % sign in the title can't be
        // taken for a placeholder. The bool appears as 1 or 0.
        seen.Calls << QStringLiteral("open %1 %2 %3").arg(status->Title(), status->Text()).arg(canCancel);
        seen.Visible = true;
    };
    window.TextChanged = [&](const TStatusPtr& status) {
        seen.Calls << QStringLiteral("text ") + status->Text();
    };
    window.StepChanged = [&](const TStatusPtr& status) {
        seen.Calls << QStringLiteral("step %1").arg(status->ProgressStep.load());
    };
    window.PosChanged = [&](const TStatusPtr& status) {
        seen.Calls << QStringLiteral("pos %1/%2").arg(status->Pos.load()).arg(status->Max.load());
    };
    window.StepsChanged = [&](const TStatusPtr& status) {
        seen.Calls << QStringLiteral("steps %1").arg(status->ProgressCount.load());
    };
    window.Close = [&] {
        seen.Calls << QStringLiteral("close");
        seen.Visible = false;
    };
    window.Visible = [&] { return seen.Visible; };
    // Has to happen before ShowStatus, or the "open" call would be missed.
    SetStatusWindow(window);

    ShowStatus(QStringLiteral("Backup"), QStringLiteral("Copying"), 3, true);
    EXPECT_TRUE(StatusWindowVisible());
    SetStatusText(QStringLiteral("Packing"));
    NextStatusStep();
    SetStatusPos(1, 0); // no maximum: nothing to show
    SetStatusPos(5, 10);
    SetStatusSteps(2);
    HideStatus();
    // The calls arrive on this thread, in the order made. NextStatusStep reports the step alone,
    // without a separate "pos" call.
    EXPECT_EQ(seen.Calls, QStringList({"open Backup Copying 1", "text Packing", "step 2", "pos 5/10",
                                       "steps 2", "close"}));
    EXPECT_FALSE(StatusWindowVisible());
    // On this thread HideStatus frees the record itself, unlike on a background thread, where the
    // owner does so later.
    EXPECT_EQ(FindStatus(StatusThreadID()), nullptr);
    // The user-interface thread's texts never go to the status bar.
    EXPECT_EQ(StatusbarTextOf(StatusThreadID()), QStringLiteral("<none>"));
}

TEST_F(StatusTest, backgroundTextsStayOffTheStatusBarWhileTheStatusWindowIsOpen) {
    TStatusWindow window;
    // Visible is the one callback filled in; an open window is enough to hold the text back.
    window.Visible = [] { return true; };
    SetStatusWindow(window);
    std::atomic<quint32> id{0};
    std::thread thread([&] {
        id = StatusThreadID();
        SetStatusText(QStringLiteral("hidden"));
    });
    // The lookup waits for the thread to end, so a missing entry means the text was withheld, not
    // that it hadn't arrived yet.
    thread.join();
    EXPECT_EQ(StatusbarTextOf(id), QStringLiteral("<none>"));
}
