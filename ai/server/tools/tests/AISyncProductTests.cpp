// The sync runner against a fake registry of sync threads in the shell's
// table: runs are started and read on the user-interface thread (this
// test's main thread, which pumps events) while a listener thread waits.
#include "ai/server/AIListener.h"
#include "ai/server/AIMainThreadJob.h"
#include "ai/server/tools/AISyncProduct.h"
#include "core/settings/Modules.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "testing/SyncShellFake.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

namespace {

// A connection without a database, just enough for the product source to be built and asked for
// its mask.
class TAINullListenerConnection : public IAIListenerConnection {
public:
    TDB* Database() override { return nullptr; }
    void Open() override {}
    void Close() override {}
};

class AISyncProductRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        Sync.emplace();
        // Called for each profile the runner starts. The optional sleep hits profile 1 alone and
        // comes before the registry entry, so the run is not yet listed while its start is slow.
        Sync->OnStart = [this](qint32 Id) {
            ++Starts[Id];
            if (SlowStartMs && Id == 1) std::this_thread::sleep_for(std::chrono::milliseconds(SlowStartMs));
            Registry[Id] = ISyncShell::TSyncThreadState{true, false, false};
        };
        Sync->State = [this](qint32 Id) {
            const auto It = Registry.find(Id);
            return It == Registry.end() ? ISyncShell::TSyncThreadState{} : It->second;
        };
    }
    // The fake's callbacks use this fixture's maps, so it goes before they do.
    void TearDown() override { Sync.reset(); }
    std::optional<vexatest::TSyncShellFake> Sync;

    struct TResult {
        bool Ok = false;
        std::vector<TAISyncRunState> States;
        // Starts at -1 so that a count never written differs from a count of 0.
        int Joined = -1;
    };
    // Start on a listener thread; the main thread takes the job after DelayMs.
    TResult StartFromListener(const std::vector<int>& Ids, int LimitMs, int DelayMs = 0) {
        TResult R;
        std::atomic<bool> Done{false};
        QThread* Listener = QThread::create([&] {
            R.Ok = Runner.Start(Ids, LimitMs, R.States, R.Joined);
            Done = true;
        });
        Listener->start();
        const auto Begin = std::chrono::steady_clock::now();
        // Until DelayMs has passed no events are pumped, so the queued job cannot be taken. With a
        // limit of 100 and a delay of 600 the listener gives up first, and Done ends the loop.
        while (!Done) {
            if (std::chrono::steady_clock::now() - Begin >= std::chrono::milliseconds(DelayMs))
                QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Done is set before the thread function returns, so the thread must still be waited for
        // before it is deleted.
        Listener->wait();
        delete Listener;
        // A job given up on may still be queued: let it run now.
        QCoreApplication::processEvents();
        return R;
    }

    TAISyncProductRunner Runner;
    // The three flags as the tests read them: true, false, false is running; true, true, false is
    // done; a set third flag is failed. A profile without an entry has the default state and
    // counts as none.
    std::map<qint32, ISyncShell::TSyncThreadState> Registry;
    std::map<qint32, int> Starts;
    int SlowStartMs = 0;
};

} // namespace

TEST_F(AISyncProductRunnerTest, aRunningProfileIsJoinedNotStartedAgain) {
    Registry[7] = {true, false, false};
    Registry[9] = {true, true, true};
    // Profile 7 is running and is joined, 8 is unknown and 9 has failed, so both are started and
    // Joined is 1.
    const TResult R = StartFromListener({7, 8, 9}, 2000);
    EXPECT_TRUE(R.Ok);
    EXPECT_EQ(R.Joined, 1);
    EXPECT_EQ(R.States, (std::vector<TAISyncRunState>{asrRunning, asrRunning, asrRunning}));
    EXPECT_EQ(Starts.count(7), 0u);
    EXPECT_EQ(Starts[8], 1);
    // A failed run is started afresh.
    EXPECT_EQ(Starts[9], 1);

    std::vector<TAISyncRunState> Polled;
    // Changes the registry by hand to stand for progress between two calls; 10 is never entered
    // and must be reported as none.
    Registry[8] = {true, true, false};
    Registry[11] = {true, false, true};
    std::atomic<bool> Done{false};
    bool PollOk = false;
    QThread* Listener = QThread::create([&] {
        PollOk = Runner.Poll({8, 10, 11}, 2000, Polled);
        Done = true;
    });
    Listener->start();
    while (!Done) QCoreApplication::processEvents();
    Listener->wait();
    delete Listener;
    EXPECT_TRUE(PollOk);
    EXPECT_EQ(Polled, (std::vector<TAISyncRunState>{asrDone, asrNone, asrFailed}));
    EXPECT_EQ(Starts.size(), 2u) << "a poll starts nothing";
}

TEST_F(AISyncProductRunnerTest, notTakenInTimeIsFalseTakenButSlowIsAllRunning) {
    const TResult Late = StartFromListener({1}, 100, 600);
    EXPECT_FALSE(Late.Ok);
    Starts.clear();
    // The start of profile 1 now outlasts FinishMs. The job was taken in time, so the call still
    // succeeds and reports both profiles as running.
    SlowStartMs = TAISyncProductRunner::FinishMs + 300;
    const TResult Slow = StartFromListener({1, 2}, 1000);
    EXPECT_TRUE(Slow.Ok);
    EXPECT_EQ(Slow.States, (std::vector<TAISyncRunState>{asrRunning, asrRunning}));
}

TEST_F(AISyncProductRunnerTest, withoutTheFrameworkNothingStarts) {
    // Takes the fake away before the call; the reset in TearDown then meets an empty optional,
    // which does nothing.
    Sync.reset();
    const TResult R = StartFromListener({1}, 1000);
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(Starts.empty());
}

TEST(AISyncProductSource, enabledMaskFollowsTheModules) {
    const bool Notes = ModuleEnabled[miNotes];
    ModuleEnabled[miNotes] = false;
    TAISyncProductSource Source(std::make_shared<TAINullListenerConnection>());
    EXPECT_EQ(Source.EnabledMask() & (1 << itNote), 0);
    // The module table is global, so the old value is put back for the tests that follow.
    ModuleEnabled[miNotes] = Notes;
    EXPECT_THROW(TAISyncProductSource(nullptr), EVexaError);
}
