// The sync hooks with a scripted runner: which profiles run, how long the
// wait may be, and how the runner's answers end it.
#include "ai/server/AISyncHooks.h"
#include "testing/WaitBounds.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <deque>

namespace {

// Runs the hooks against an in-memory account source and a runner that replays prepared states, so
// no account is really synced. The fixture shares both fakes with each hooks object it builds; a
// test edits their fields and the next call sees the change. Start supplies the first states, Poll
// the later ones, and the hooks turn them into one result. The runner also records ids, limits and
// poll counts, which show whether work was started at all.
class TFakeSyncSource : public IAISyncSource {
public:
    std::vector<TAISyncAccount> Accounts() override { return List; }
    int EnabledMask() override { return Mask; }
    bool Offline() override { return IsOffline; }
    std::vector<TAISyncAccount> List;
    int Mask = 0xFF;
    bool IsOffline = false;
};

// Start answers StartStates; each Poll takes the next entry of Polls (the
// last one repeats).
class TFakeSyncRunner : public IAISyncRunner {
public:
    // Ids and limit are recorded before the answer, so a refused start is still visible.
    // StartStates is handed over unchanged, even if its length differs from Ids; one test depends
    // on that.
    bool Start(const std::vector<int>& Ids, int LimitMs, std::vector<TAISyncRunState>& States, int& Already) override {
        Started.push_back(Ids);
        StartLimits.push_back(LimitMs);
        States = StartStates.empty() ? std::vector<TAISyncRunState>(Ids.size(), asrRunning) : StartStates;
        Already = AlreadyRunning;
        return StartOk;
    }
    bool Poll(const std::vector<int>& Ids, int, std::vector<TAISyncRunState>& States) override {
        ++PollCount;
        // With no script every account stays running, so a wait can end only through its limit or
        // the stop test.
        if (Polls.empty()) {
            States.assign(Ids.size(), asrRunning);
            return true;
        }
        States = Polls.front();
        if (Polls.size() > 1) Polls.pop_front();
        return true;
    }
    std::vector<std::vector<int>> Started;
    std::vector<int> StartLimits;
    std::vector<TAISyncRunState> StartStates;
    std::deque<std::vector<TAISyncRunState>> Polls;
    int AlreadyRunning = 0;
    bool StartOk = true;
    int PollCount = 0;
};

// GoogleTest builds a new fixture for each test, but the cases inside one test share it, so the
// loops reset the runner by hand.
struct SyncHooksTest : ::testing::Test {
    std::shared_ptr<TFakeSyncSource> Source = std::make_shared<TFakeSyncSource>();
    std::shared_ptr<TFakeSyncRunner> Runner = std::make_shared<TFakeSyncRunner>();
    bool StopNow = false;
    QStringList Lines;
    // Budget, Post and Poll are milliseconds. Both callbacks capture the fixture, so a hooks
    // object must not outlive it.
    TAISyncHooks Make(int Budget = 2000, int Post = 1000, int Poll = 5) {
        TAISyncHooks H(Source, Runner, [this] { return StopNow; }, Budget, Post, Poll);
        H.SetOnLog([this](const QString& L) { Lines << L; });
        return H;
    }
};

} // namespace

// Direction 0 serves both ways, 1 only the post-sync and 2 only the pre-sync. So get_events takes
// profile 3 but not 2, and add_event the reverse. Profile 5 has the calendar bit 8 but type 3, so
// it stays out. For the calendar module get_agenda also takes bit 16, which adds profile 4.
TEST_F(SyncHooksTest, profilesChosenByModuleTypeAndDirection) {
    // Id, type, item bits, direction.
    Source->List = {{1, 6, 1, 0}, {2, 6, 8, 1}, {3, 6, 8, 2}, {4, 6, 16, 0}, {5, 3, 8, 0}, {6, 6, 4, 0}};
    Runner->StartStates = {};
    const struct {
        const char* Tool;
        TAIToolModule Module;
        bool Post;
        std::vector<int> Ids;
    } Cases[] = {
        {"search_contacts", atmContacts, false, {1}},
        {"get_events", atmCalendar, false, {3}},
        {"add_event", atmCalendar, true, {2}},
        {"get_agenda", atmNone, false, {}},
        {"get_agenda", atmCalendar, false, {3, 4}},
        {"search_mail", atmMail, false, {}},
        {"whoami", atmNone, true, {}},
    };
    for (const auto& C : Cases) {
        Runner->Started.clear();
        Runner->StartStates.clear();
        // Start answers running here, so success comes from the first poll, with one done state
        // for each expected id.
        Runner->Polls = {std::vector<TAISyncRunState>(C.Ids.size(), asrDone)};
        TAISyncHooks H = Make();
        if (C.Post) {
            const TAIPostSyncResult R = H.PostSync(QString::fromUtf8(C.Tool), C.Module);
            EXPECT_EQ(R, C.Ids.empty() ? aposNotConfigured : aposSynced) << C.Tool;
        } else {
            const TAIPreSyncResult R = H.PreSync(QString::fromUtf8(C.Tool), C.Module, atkRead);
            EXPECT_EQ(R, C.Ids.empty() ? apsNotConfigured : apsDone) << C.Tool;
        }
        EXPECT_EQ(Runner->Started.empty() ? std::vector<int>() : Runner->Started[0], C.Ids) << C.Tool;
    }
    // A module switched off keeps its profiles out.
    Source->Mask = 0;
    Runner->Started.clear();
    EXPECT_EQ(Make().PreSync("search_contacts", atmContacts, atkRead), apsNotConfigured);
    EXPECT_TRUE(Runner->Started.empty());
}

TEST_F(SyncHooksTest, runnerAnswersEndTheWait) {
    Source->List = {{1, 6, 1, 0}, {2, 6, 1, 0}};
    // The same state can mean different things: asrNone is a failure in the start answer but
    // counts as finished while polling. In that polling case the second account was done at start,
    // so its later asrRunning does not reopen it.
    const struct {
        const char* Name;
        std::vector<TAISyncRunState> Start;
        std::deque<std::vector<TAISyncRunState>> Polls;
        bool StartOk;
        TAIPreSyncResult Result;
    } Cases[] = {
        {"none at start fails", {asrNone, asrRunning}, {}, true, apsFailed},
        {"failed at start", {asrRunning, asrFailed}, {}, true, apsFailed},
        {"start refused", {}, {}, false, apsFailed},
        {"done at start", {asrDone, asrDone}, {}, true, apsDone},
        {"none while polling finishes", {asrRunning, asrDone}, {{asrNone, asrRunning}}, true, apsDone},
        {"failed while polling", {asrRunning, asrRunning}, {{asrRunning, asrFailed}}, true, apsFailed},
        {"still running at the limit", {asrRunning, asrRunning}, {{asrRunning, asrRunning}}, true, apsInProgress},
    };
    for (const auto& C : Cases) {
        Runner->StartStates = C.Start.empty() ? std::vector<TAISyncRunState>{asrRunning, asrRunning} : C.Start;
        Runner->Polls = C.Polls;
        Runner->StartOk = C.StartOk;
        EXPECT_EQ(Make(100, 50, 5).PreSync("search_contacts", atmContacts, atkRead), C.Result) << C.Name;
    }
    // One state for two ids must throw instead of being matched to the accounts by guesswork.
    // StartOk is still true from the last case.
    Runner->StartStates = {asrRunning};
    EXPECT_THROW(Make().PreSync("search_contacts", atmContacts, atkRead), std::exception);
}

TEST_F(SyncHooksTest, stopTestEndsTheWaitAtOnce) {
    Source->List = {{1, 6, 1, 0}};
    StopNow = true;
    QElapsedTimer T;
    T.start();
    EXPECT_EQ(Make(45000, 15000, 200).PreSync("search_contacts", atmContacts, atkRead), apsInProgress);
    EXPECT_LT(T.elapsed(), vexatest::HangBoundMs); // the wait asked for is 45 s
    // The stop test comes before the first poll, and stopping reports a sync in progress, not a
    // failure.
    EXPECT_EQ(Runner->PollCount, 0);
}

TEST_F(SyncHooksTest, waitLimitsAndOfflineMode) {
    // A read may use the whole budget. A write leaves room for the post-sync: 45000 - 15000 =
    // 30000. The result does not fall below the poll interval: 10000 - 15000 is negative, so 200
    // is used.
    const struct {
        int Budget, Post, Poll;
        TAIToolKind Kind;
        int Limit;
    } Cases[] = {{45000, 15000, 200, atkWrite, 30000},
                 {45000, 15000, 200, atkRead, 45000},
                 {10000, 15000, 200, atkWrite, 200},
                 {10, 5, 0, atkWrite, 5}};
    for (const auto& C : Cases) EXPECT_EQ(Make(C.Budget, C.Post, C.Poll).PreLimitMs(C.Kind), C.Limit);

    Source->List = {{1, 6, 8, 0}};
    Source->IsOffline = true;
    // The same H is used after IsOffline changes below, so the mode must be read on each call and
    // not kept from construction.
    TAISyncHooks H = Make();
    EXPECT_EQ(H.PreSync("get_events", atmCalendar, atkRead), apsNotConfigured);
    EXPECT_EQ(H.PostSync("add_event", atmCalendar), aposLocalOnly);
    EXPECT_TRUE(Runner->Started.empty());

    Source->IsOffline = false;
    Runner->StartStates = {asrDone};
    Runner->AlreadyRunning = 1;
    EXPECT_EQ(H.PostSync("add_event", atmCalendar), aposSynced);
    // A single line also proves that the two offline calls logged nothing.
    ASSERT_EQ(Lines.size(), 1);
    EXPECT_TRUE(Lines[0].startsWith("tool add_event: post-sync of 1 account(s) done in ")) << Lines[0].toStdString();
    EXPECT_TRUE(Lines[0].endsWith(" ms (1 already running)"));
    // The runner is given the post-sync limit, 1000 by default in Make, and not the 2000 budget.
    EXPECT_EQ(Runner->StartLimits.back(), 1000);
}
