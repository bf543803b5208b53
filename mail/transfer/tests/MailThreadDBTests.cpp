// The mail workers' registry on a real database: one worker per account
// and mode, replacement in place, what starts nothing, stopping within its
// bounds, the status texts and errors of a run, the posted window messages,
// and the restoring of lost special folders, all or nothing.
#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/items/SyncInfo.h"
#include "core/settings/FileServices.h"
#include "core/utils/LangText.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/SyncThread.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/TestSupport.h"
#include "testing/WaitBounds.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vexatest::MailModelDBTest;

// A job that blocks until released (or its connection is dropped).
struct TBlockingJob {
    std::mutex Lock;
    std::condition_variable Released;
    bool Release = false;
    // Raised before the job blocks, so a test can wait for Runs to reach 1 and know that the
    // worker is inside its job.
    std::atomic<int> Runs{0};
    // Release is never set back, so one call frees the runs blocked now and also lets later runs
    // of the same job pass without blocking.
    void Free() {
        {
            // The flag changes under the lock the waiting run holds while it tests it. Without
            // that, the notification could fall between its test and its sleep and be lost.
            std::lock_guard lock(Lock);
            Release = true;
        }
        Released.notify_all();
    }
    // The returned function keeps a pointer to this struct, not a copy, so the struct has to
    // outlive each run that uses it.
    TMailJob Job() {
        return [this](TMailThread& thread, TMailAccount&) {
            ++Runs;
            // Set before the wait starts, so a forced cancel finds a way to end the block. It ends
            // the run through the same Free a test calls.
            thread.SetConnectionBreaker([this] { Free(); });
            std::unique_lock lock(Lock);
            // The condition is tested before sleeping and after each wake-up, so a Free that came
            // earlier or a spurious wake-up does no harm.
            Released.wait(lock, [this] { return Release; });
        };
    }
};

// Waits in slices of 50 ms until the worker reports that it no longer runs. The state is asked
// once more at the end, so a worker that ends during the last slice still counts as finished. The
// call can overrun ms by about one slice.
bool WaitFinished(TMailThread* thread, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (thread->IsRun() && clock.elapsed() < ms) thread->wait(50);
    return !thread->IsRun();
}

// Counts the registry's entries in visiting order and answers null when there are fewer than index
// + 1. The pointer is borrowed: starting another worker for the same account and mode may replace
// the entry, so ask again after each start.
TMailThread* EntryAt(int index) {
    TMailThread* found = nullptr;
    int i = 0;
    ForEachMailThread([&](TMailThread& t) {
        if (i++ == index) found = &t;
    });
    return found;
}

class MailThreadDBTest : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        TLangTexts texts = vexatest::MailModelTestTexts();
        // The tests compare a worker's status with these texts: the first for a normal end, the
        // next two for a cancel under way and a cancelled end, the last for a refused OAuth login.
        texts.insert(1914, QStringLiteral("Done"));
        texts.insert(6306, QStringLiteral("Stopping..."));
        texts.insert(6307, QStringLiteral("Cancelled"));
        texts.insert(4274, QStringLiteral("The sign-in was refused."));
        SetLangTexts(texts);
    }
    void TearDown() override {
        // Workers end first, while their jobs and the database are still there. The jobs are
        // emptied next because they hold references to locals of the test that set them.
        StopMailThreads();
        SetMailJob(mtmRetrieve, {});
        SetMailJob(mtmSend, {});
        // A global switch that outlives the test, so it is put back here even when a failed
        // assertion left the test early.
        OfflineMode.store(false);
        MailModelDBTest::TearDown();
    }
};

TEST_F(MailThreadDBTest, oneWorkerPerAccountAndModeAndAFinishedOneIsReplacedInPlace) {
    TBlockingJob job;
    SetMailJob(mtmRetrieve, job.Job());
    TMailAccountList accounts(*DB);
    TMailAccount* first = NewAccount(accounts, 0, QStringLiteral("First"));
    TMailAccount* second = NewAccount(accounts, 0, QStringLiteral("Second"));
    EXPECT_TRUE(StartMailThread(*first, mtmRetrieve, false));
    EXPECT_FALSE(StartMailThread(*first, mtmRetrieve, false)); // still running: dropped
    EXPECT_TRUE(StartMailThread(*second, mtmRetrieve, false));
    ASSERT_EQ(MailThreadCount(), 2);
    EXPECT_TRUE(AnyMailThreadRunning());
    // Taken while the first worker is still registered. The pointer is not used after the restart
    // below, which puts another worker in its place.
    TMailThread* old = EntryAt(0);
    EXPECT_EQ(old->idAccount(), first->GetidAccount());
    // Both workers wait on the same job, so one call ends both runs.
    job.Free();
    ASSERT_TRUE(WaitFinished(old));
    ASSERT_TRUE(WaitFinished(EntryAt(1)));
    EXPECT_EQ(old->GetStatus(), QStringLiteral("Done"));
    EXPECT_EQ(old->AccountName(), QStringLiteral("First"));
    EXPECT_FALSE(AnyMailThreadRunning());
    // The finished worker makes way for a new one in the same place.
    EXPECT_TRUE(StartMailThread(*first, mtmRetrieve, false));
    ASSERT_EQ(MailThreadCount(), 2);
    EXPECT_EQ(EntryAt(0)->idAccount(), first->GetidAccount());
    EXPECT_EQ(EntryAt(1)->idAccount(), second->GetidAccount());
    ASSERT_TRUE(WaitFinished(EntryAt(0)));
    // Two blocked runs and the restarted one make 3. The dropped second request for the first
    // account added none.
    EXPECT_EQ(job.Runs.load(), 3);
}

// A message put in the Outbox while the account's send runs (after it read
// its Outbox) goes out in one more run of that worker, not at some later
// request; two such requests still make one more run.
TEST_F(MailThreadDBTest, aSendAskedForWhileOneRunsRunsOnceMoreWhenItEnds) {
    TBlockingJob job;
    SetMailJob(mtmSend, job.Job());
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("Sender"));
    account->CreateDefaultFolders();
    account->StoreFolders(false);
    account->Store(false);
    TMailIdentity* identity = account->GetIdentities().AddNew();
    identity->SetEmail(QStringLiteral("a@example.test"));
    account->GetIdentities().Store(false);
    TMessageList list(*DB);
    TMessage* m = list.AddNew();
    // A send with an empty Outbox starts no worker, so one message has to be stored there before
    // the first request.
    m->SetSourceText("From: a@example.test\r\nTo: b@example.test\r\nSubject: Queued\r\n\r\nHello.\r\n");
    m->SetidFolder(account->GetSpecialFolders(mftOutbox));
    m->SetidAccount(account->GetidAccount());
    m->Store(false, true, true);
    ASSERT_TRUE(StartMailThread(*account, mtmSend, false));
    TMailThread* worker = EntryAt(0);
    ASSERT_NE(worker, nullptr);
    QElapsedTimer clock;
    // The two further requests must arrive while the job is running, so the test waits here until
    // the run has been counted.
    clock.start();
    while (job.Runs.load() == 0 && clock.elapsed() < vexatest::HangBoundMs) QThread::msleep(5);
    ASSERT_EQ(job.Runs.load(), 1);
    // False means that no new worker was started, not that the request was lost: the run count
    // below shows it was kept.
    EXPECT_FALSE(StartMailThread(*account, mtmSend, false)); // the running worker takes it
    EXPECT_FALSE(StartMailThread(*account, mtmSend, false));
    EXPECT_EQ(MailThreadCount(), 1);
    job.Free();
    ASSERT_TRUE(WaitFinished(worker, vexatest::HangBoundMs));
    // The first run plus one for both later requests makes 2. The second run passes straight
    // through, since the job stays released.
    EXPECT_EQ(job.Runs.load(), 2);
    // The same pointer shows that the extra run took place inside the existing worker and not in a
    // replacement.
    EXPECT_EQ(EntryAt(0), worker);
    EXPECT_EQ(worker->GetStatus(), QStringLiteral("Done"));
}

TEST_F(MailThreadDBTest, pseudoAccountsOfflineModeAndAnEmptyOutboxStartNothing) {
    TBlockingJob job;
    // Released in advance, so a worker started by mistake would run to its end and show up in Runs
    // instead of blocking the test.
    job.Free();
    SetMailJob(mtmRetrieve, job.Job());
    TMailAccountList accounts(*DB);
    accounts.LoadAll();
    // These two ids are refused as they stand, whether the row was already in the database or is
    // made here.
    for (qint64 pseudo : {1, 3}) {
        TMailAccount* account = accounts.FindAccount(pseudo);
        if (!account) account = NewAccount(accounts, pseudo);
        EXPECT_FALSE(StartMailThread(*account, mtmRetrieve, false)) << pseudo;
    }
    // A refused start must not even create the registry's list, which is more than leaving it
    // empty.
    EXPECT_FALSE(MailThreadListExists());
    TMailAccount* real = NewAccount(accounts);
    OfflineMode.store(true);
    EXPECT_FALSE(StartMailThread(*real, mtmRetrieve, false));
    EXPECT_FALSE(MailThreadListExists());
    OfflineMode.store(false);
    // The account now has an Outbox with nothing in it, so the empty Outbox is what holds back the
    // send and not a missing folder.
    real->CreateDefaultFolders();
    EXPECT_FALSE(StartMailThread(*real, mtmSend, false));
    EXPECT_FALSE(IsSendingMail(0));
    // Without a manager factory no IMAP manager starts.
    SetMailManagerFactory({});
    EXPECT_EQ(GetIMAPManager(*real, false), nullptr);
    EXPECT_FALSE(HasIMAPManager(real->GetidAccount()));
    EXPECT_EQ(job.Runs.load(), 0);
}

TEST_F(MailThreadDBTest, stopMailThreadsEndsARunningSessionWithinItsBounds) {
    // The session blocks in a read of a socket whose peer never answers;
    // only the forced cancel's disconnect ends it.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::atomic<bool> readReturned{false};
    SetMailJob(mtmRetrieve, [&](TMailThread& thread, TMailAccount&) {
        // Shutting the socket down wakes a read that is blocked on it in another thread. The
        // descriptors themselves stay open until the worker is gone and are closed at the end of
        // the test.
        thread.SetConnectionBreaker([&] { ::shutdown(pair[0], SHUT_RDWR); });
        char byte;
        (void)!::read(pair[0], &byte, 1);
        // Set after the read comes back, so the check after the stop proves that the worker left
        // its blocking call and was not just abandoned.
        readReturned = true;
        // Ends the job the way a broken session does. The error belongs to the worker's run and
        // must not come out of StopMailThreads.
        throw EMailClosedSocket(QStringLiteral("Connection Closed Gracefully."));
    });
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    ASSERT_TRUE(StartMailThread(*account, mtmRetrieve, false));
    EXPECT_TRUE(AnyMailThreadRunning());
    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(StopMailThreads());
    // 200 ms soft, 200 ms for the forced cancel of the one worker, 100 ms.
    EXPECT_GE(clock.elapsed(), 200);
    // The upper bound is there to catch a hang, not to measure speed, so a slow machine does not
    // fail the test.
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    EXPECT_TRUE(readReturned.load());
    EXPECT_FALSE(MailThreadListExists());
    // The stopping flag has to be down again afterwards, not left set by the stop that just ended.
    EXPECT_FALSE(StoppingMailThreads.load());
    ::close(pair[0]);
    ::close(pair[1]);
    // Nothing left to stop: no wait at all.
    const int waits = MailThreadStopWaits();
    StopMailThreads();
    // The counter of waits is compared instead of the elapsed time, so the result does not depend
    // on the machine's load.
    EXPECT_EQ(MailThreadStopWaits(), waits);
}

TEST_F(MailThreadDBTest, finishedWorkersAreFreedWithoutWaiting) {
    TBlockingJob job;
    job.Free();
    SetMailJob(mtmRetrieve, job.Job());
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    ASSERT_TRUE(StartMailThread(*account, mtmRetrieve, false));
    // The worker has to be at rest before the stop. A running one would make StopMailThreads wait
    // and raise the counter.
    ASSERT_TRUE(WaitFinished(EntryAt(0)));
    const int waits = MailThreadStopWaits();
    StopMailThreads();
    EXPECT_EQ(MailThreadStopWaits(), waits);
    EXPECT_FALSE(MailThreadListExists());
}

TEST_F(MailThreadDBTest, aRunsErrorBecomesItsStatusAndCancelledRunsSaySo) {
    // In the first case the characters C3 BC, taken as bytes, are the UTF-8 form of U+00FC and are
    // shown as that one letter. In the second FC DF is not valid UTF-8, and in the third the
    // characters lie above FF and cannot be single bytes, so both stay unchanged.
    struct Case {
        QString Thrown;
        QString Shown;
    };
    // A server's UTF-8 reply read as single bytes is shown decoded; text
    // that is no UTF-8 stays as it is.
    const Case cases[] = {
        {QStringLiteral("-ERR Anmeldung f\u00C3\u00BCr Benutzer fehlgeschlagen"),
         QStringLiteral("-ERR Anmeldung f\u00FCr Benutzer fehlgeschlagen")},
        {QStringLiteral("-ERR Gr\u00FC\u00DFe"), QStringLiteral("-ERR Gr\u00FC\u00DFe")},
        {QStringLiteral("\u041E\u0448\u0438\u0431\u043A\u0430"), QStringLiteral("\u041E\u0448\u0438\u0431\u043A\u0430")},
    };
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    for (const Case& c : cases) {
        SetMailJob(mtmRetrieve, [&](TMailThread&, TMailAccount&) { throw EVexaError(c.Thrown); });
        ASSERT_TRUE(StartMailThread(*account, mtmRetrieve, false));
        // Fetched anew in each round, because the start above replaced the finished worker of the
        // round before.
        TMailThread* thread = EntryAt(0);
        ASSERT_TRUE(WaitFinished(thread));
        EXPECT_TRUE(thread->HasError());
        EXPECT_EQ(thread->GetStatus(), c.Shown);
    }
    // A cancelled run keeps no error and says it was cancelled.
    TBlockingJob job;
    SetMailJob(mtmRetrieve, [&](TMailThread& thread, TMailAccount& a) {
        job.Job()(thread, a);
        // Thrown after the cancel was asked for. Without the cancel this text would become the
        // status, as in the cases above.
        throw EVexaError(QStringLiteral("late failure"));
    });
    ASSERT_TRUE(StartMailThread(*account, mtmRetrieve, false));
    TMailThread* thread = EntryAt(0);
    // The job sets neither a message total nor a byte total, and -1 stands for a progress that is
    // not known.
    EXPECT_EQ(thread->GetProgress(), -1.0);
    // The soft cancel does not call the connection breaker, so the job stays blocked and the
    // intermediate status can be read before Free lets the run end.
    thread->Cancel(false);
    EXPECT_EQ(thread->GetStatus(), QStringLiteral("Stopping..."));
    job.Free();
    ASSERT_TRUE(WaitFinished(thread));
    EXPECT_FALSE(thread->HasError());
    EXPECT_EQ(thread->GetStatus(), QStringLiteral("Cancelled"));
}

TEST_F(MailThreadDBTest, progressFollowsBytesAndMessages) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    // Written by the worker and compared by the test's thread after the run, so a failed value is
    // reported from the test itself.
    std::atomic<double> seen[4];
    SetMailJob(mtmRetrieve, [&](TMailThread& t, TMailAccount&) {
        // With a message total but no byte total the messages alone count: 1 of 4 gives 0.25.
        t.FMessageCountMax = 4;
        t.FMessageCount = 1;
        seen[0] = t.GetProgress();
        t.FWorkCountMax = 1000;
        t.BeginWork();
        // Work takes the running count of the current transfer, not an increment: 300 and then 500
        // make 500, not 800. 500 of 1000 bytes is 0.5, and the mean with the messages' 0.25 is
        // 0.375.
        t.Work(300);
        t.Work(500); // the running count of one transfer
        seen[1] = t.GetProgress();
        // Starts a new transfer on top of what was already counted: 500 from the first and 100
        // from the second make 600.
        t.BeginWork();
        t.Work(100); // a second transfer adds to the first
        seen[2] = double(t.FWorkCount.load());
        // Without a message total the bytes alone count again: 600 of 1000 gives 0.6.
        t.FMessageCountMax = 0;
        seen[3] = t.GetProgress();
    });
    ASSERT_TRUE(StartMailThread(*account, mtmRetrieve, false));
    ASSERT_TRUE(WaitFinished(EntryAt(0)));
    EXPECT_DOUBLE_EQ(seen[0].load(), 0.25);
    EXPECT_DOUBLE_EQ(seen[1].load(), (0.5 + 0.25) / 2);
    EXPECT_DOUBLE_EQ(seen[2].load(), 600);
    EXPECT_DOUBLE_EQ(seen[3].load(), 0.6);
}

TEST_F(MailThreadDBTest, postedMessagesReachRegisteredWindowsAndAreDroppedOtherwise) {
    // Stands in for a window. It keeps type, WParam and LParam of each mail event in order of
    // arrival and leaves other events to QObject.
    class TCatcher : public QObject {
    public:
        bool event(QEvent* e) override {
            if (auto* m = dynamic_cast<TMailWindowEvent*>(e)) {
                Got.push_back({int(e->type()), m->WParam, m->LParam});
                return true;
            }
            return QObject::event(e);
        }
        std::vector<std::array<qint64, 3>> Got;
    };
    // With no window registered each post answers false, which tells the caller that nobody will
    // receive it.
    EXPECT_FALSE(PostUnreadCountsChanged());
    EXPECT_FALSE(PostTodayNewUnread(7));
    EXPECT_FALSE(PostMailFoldersChanged(1, 2));
    EXPECT_FALSE(PostMailFolderTreeChanged(100));
    EXPECT_FALSE(PostMessageBodyLoaded((qint64(3) << 32) | 4));
    TCatcher main, today, mail;
    SetMailMainWindow(&main);
    SetTodayMailPaneHandle(&today);
    SetMailWindowHandle(&mail);
    EXPECT_TRUE(PostUnreadCountsChanged());
    EXPECT_TRUE(PostTodayNewUnread(7));
    EXPECT_TRUE(PostMailFoldersChanged(1, 2));
    EXPECT_TRUE(PostMailFolderTreeChanged(100));
    // The 64-bit value carries two numbers, 3 in the upper half and 4 in the lower. They arrive
    // split, as WParam 3 and LParam 4.
    EXPECT_TRUE(PostMessageBodyLoaded((qint64(3) << 32) | 4));
    // Posted events are delivered here and not by the calls above. This has to happen while the
    // catchers are still registered and alive.
    QCoreApplication::processEvents();
    SetMailMainWindow(nullptr);
    SetTodayMailPaneHandle(nullptr);
    SetMailWindowHandle(nullptr);
    using E = std::vector<std::array<qint64, 3>>;
    // Each triple is event type, WParam, LParam. Comparing whole lists also shows that no window
    // got an event meant for another one.
    EXPECT_EQ(main.Got, E({{1036, 0, 0}}));
    EXPECT_EQ(today.Got, E({{1044, 0, 7}}));
    EXPECT_EQ(mail.Got, E({{1034, 1, 2}, {1035, 100, 0}, {1037, 3, 4}}));
    EXPECT_FALSE(PostUnreadCountsChanged());
}

TEST_F(MailThreadDBTest, theStopThreadsEventStopsTheManagersFirst) {
    QStringList calls;
    // The hook and the job write to the same list, so the order of its entries is the order in
    // which the managers and the worker were stopped.
    MailEngineHooks().StopMailManagers = [&] { calls << QStringLiteral("managers"); };
    TBlockingJob job;
    SetMailJob(mtmRetrieve, [&](TMailThread& t, TMailAccount& a) {
        // Nobody calls Free in this test. The run ends because stopping the workers breaks its
        // connection.
        job.Job()(t, a);
        calls << QStringLiteral("worker ended");
    });
    TMailAccountList accounts(*DB);
    ASSERT_TRUE(StartMailThread(*NewAccount(accounts), mtmRetrieve, false));
    InstallMailTransfer();
    // If the second call registered the handler again, the list would hold "managers" twice.
    InstallMailTransfer(); // registered once
    // The handler does all its work before the event returns, so the list and the registry can be
    // checked right after it.
    TDBEvents::DoEvent(dbeStopThreads);
    // The hook refers to a local of this test and has to be cleared before that goes out of scope.
    MailEngineHooks().StopMailManagers = nullptr;
    EXPECT_EQ(calls, QStringList({QStringLiteral("managers"), QStringLiteral("worker ended")}));
    EXPECT_FALSE(MailThreadListExists());
}

TEST_F(MailThreadDBTest, aRotatedRefreshTokenIsStoredAndTheProvidersAddressChecked) {
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("OAuth"));
    account->SetInLogin(QStringLiteral("XOAUTH2"));
    account->SetInPass(QStringLiteral("refresh-old"));
    TMailIdentity* identity = account->GetDefIdentity();
    identity->SetEmail(QStringLiteral("Erik@Example.test"));
    account->GetIdentities().Store(false);
    account->SetidIdentity(identity->GetidIdentity());
    account->Store(false);
    struct Case {
        TMailOAuthService Service;
        QString EMail;
        bool Accepted;
        QString Stored;
    };
    const Case cases[] = {
        {mosOffice365, QStringLiteral("erik@example.test"), true, QStringLiteral("refresh-new")},
        {mosGoogle, QStringLiteral("erik@example.test"), true, QStringLiteral("refresh-old")},
        {mosYahoo, QStringLiteral("someone@example.test"), false, QStringLiteral("refresh-new")},
        {mosOutlook, QString(), false, QStringLiteral("refresh-new")},
    };
    for (const Case& c : cases) {
        {
            // Puts the old token back through a list of its own, so each case starts from the same
            // row and not from what the case before it stored.
            TMailAccountList reset(*DB);
            reset.Load(account->GetidAccount(), true);
            reset.FindAccount(account->GetidAccount())->SetInPass(QStringLiteral("refresh-old"));
            reset.FindAccount(account->GetidAccount())->Store(false);
        }
        // Stays -1 when the job does not get as far as the check, which tells that apart from a
        // refusal (0).
        std::atomic<int> accepted{-1};
        SetMailJob(mtmRetrieve, [&](TMailThread& t, TMailAccount&) {
            t.FOAuthService = c.Service;
            t.FRefreshToken = QStringLiteral("refresh-new");
            t.FEmail = c.EMail;
            accepted = t.CheckOAuthLogin() ? 1 : 0;
        });
        ASSERT_TRUE(StartMailThread(*account, mtmRetrieve, false));
        TMailThread* thread = EntryAt(0);
        ASSERT_TRUE(WaitFinished(thread));
        EXPECT_EQ(accepted.load(), c.Accepted ? 1 : 0) << int(c.Service);
        // The job itself throws nothing here, so the error of a refused login comes from
        // CheckOAuthLogin.
        EXPECT_EQ(thread->HasError(), !c.Accepted);
        if (!c.Accepted) {
            EXPECT_EQ(thread->GetStatus(), QStringLiteral("The sign-in was refused."));
        }
        // Read through a new list, because the account object above still holds the values it was
        // given before the run.
        TMailAccountList fresh(*DB);
        fresh.Load(account->GetidAccount(), true);
        EXPECT_EQ(fresh.FindAccount(account->GetidAccount())->GetInPass(), c.Stored) << int(c.Service);
    }
}

// The whole renewal of a worker against the identity platform: the
// rotated refresh token reaches the account row; a refused one leaves the
// row alone and ends the run with the program's text.
TEST_F(MailThreadDBTest, aWorkersMicrosoftRenewalWritesTheRotatedRefreshTokenBack) {
    vexatest::MicrosoftGraphServer graph;
    graph.SetUser(QStringLiteral("erik@example.test"));
    graph.SetClientID(QStringLiteral("vexa-ms-client"));
    // The settings are shared by the whole process. They are kept here, pointed at the test's own
    // server for the run and put back at the end.
    const QString savedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
    const QString savedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
    const QString savedClient = Settings::CloudApps::MicrosoftClientID.Get();
    Settings::CloudApps::MicrosoftAuthURL.Set(graph.URL());
    Settings::CloudApps::MicrosoftGraphURL.Set(graph.URL());
    Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));

    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts, 0, QStringLiteral("Office"));
    account->SetInLogin(QStringLiteral("XOAUTH2"));
    TMailIdentity* identity = account->GetDefIdentity();
    identity->SetEmail(QStringLiteral("Erik@Example.test"));
    account->GetIdentities().Store(false);
    account->SetidIdentity(identity->GetidIdentity());
    struct Case {
        const char* Name;
        QString Stored; // the account's refresh token before the run
        bool Accepted;
    };
    // The live token is read once, before the first run rotates it, so c.Stored still holds the
    // old one when the row is compared afterwards.
    const Case cases[] = {
        {"the live refresh token", graph.CurrentRefreshToken(), true},
        {"a retired refresh token", QStringLiteral("M.R3_retired"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Stored before each run, since the job takes its refresh token from the account. For the
        // second case this also overwrites the token that the first one rotated.
        account->SetInPass(c.Stored);
        account->Store(false);
        std::atomic<int> accepted{-1};
        QString access;
        SetMailJob(mtmRetrieve, [&](TMailThread& t, TMailAccount& a) {
            t.FOAuthService = mosOffice365;
            t.FRefreshToken = a.GetInPass();
            // A refused renewal throws here, so neither the access token nor the login check is
            // reached.
            t.RefreshOAuthToken();
            access = t.FAccessToken;
            accepted = t.CheckOAuthLogin() ? 1 : 0;
        });
        ASSERT_TRUE(StartMailThread(*account, mtmRetrieve, false));
        TMailThread* thread = EntryAt(0);
        ASSERT_TRUE(WaitFinished(thread));
        TMailAccountList fresh(*DB);
        fresh.Load(account->GetidAccount(), true);
        const QString row = fresh.FindAccount(account->GetidAccount())->GetInPass();
        if (c.Accepted) {
            EXPECT_EQ(accepted.load(), 1);
            EXPECT_FALSE(thread->HasError()) << thread->GetStatus().toStdString();
            // The row must hold the server's current token and no longer the one the run began
            // with: both checks together prove a rotation that was written back.
            EXPECT_EQ(row, graph.CurrentRefreshToken());
            EXPECT_NE(row, c.Stored);
            EXPECT_TRUE(graph.MailTokenIsLive(QStringLiteral("erik@example.test"), access));
        } else {
            // Still the starting value, because the renewal threw before the check.
            EXPECT_EQ(accepted.load(), -1);
            EXPECT_TRUE(thread->HasError());
            EXPECT_TRUE(thread->GetStatus().startsWith(QStringLiteral("The sign-in was refused.")))
                << thread->GetStatus().toStdString();
            // The status begins with the program's own text and still carries the server's error
            // code, so the cause can be read from it.
            EXPECT_TRUE(thread->GetStatus().contains(QStringLiteral("AADSTS70000")))
                << thread->GetStatus().toStdString();
            EXPECT_EQ(row, c.Stored);
        }
    }
    Settings::CloudApps::MicrosoftAuthURL.Set(savedAuth);
    Settings::CloudApps::MicrosoftGraphURL.Set(savedGraph);
    Settings::CloudApps::MicrosoftClientID.Set(savedClient);
}

// --- Restoring lost special folders -----------------------------------------------

class RestoreFolderDBTest : public MailThreadDBTest {
protected:
    // An account with its role folders and mapping rows for the mailboxes.
    void SetUp() override {
        MailThreadDBTest::SetUp();
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("IMAP"));
        Account->CreateDefaultFolders();
        Account->CreateArchiveFolder();
        Account->StoreFolders(false);
        Account->Store(false);
    }
    void TearDown() override {
        // The list was built on the fixture's database, so it is released before the base class
        // takes that down.
        Accounts.reset();
        MailThreadDBTest::TearDown();
    }
    // A mapping row of a mailbox (row index answered) and a message row of its folder.
    qsizetype AddMailbox(const QString& Name, qint64 LocalID) {
        TSyncInfoList rows(*DB, stIMAP);
        rows.Load(qint32(Account->GetidAccount()), 0);
        rows.Add(0, LocalID, Name, QString());
        rows.Store(false, false);
        // A message's rows are filed under the local id of its folder, so RowsOf with that id
        // tells whether they are still there.
        TSyncInfoList messages(*DB, stIMAP);
        messages.Load(qint32(Account->GetidAccount()), qint32(LocalID));
        messages.Add(0, 0, QStringLiteral("17"), QString());
        messages.Store(false, false);
        // The index is counted here, not read back. It matches the worker's list as long as
        // mailboxes are added through this method alone and the worker is made after them.
        return Mailboxes++;
    }
    // Writes the row directly, past the model. The Account object keeps its old slot, while a
    // worker loaded afterwards sees the new one.
    void SetSlot(int Role, qint64 ID) {
        Exec(QStringLiteral("update MailAccountView set %1=%2 where idAccount=%3")
                 .arg(MailRoleColumn(Role))
                 .arg(ID)
                 .arg(Account->GetidAccount()));
    }
    // Reads the stored value, not a loaded object's, over the connection given.
    qint64 Slot(TDB& db, int Role) {
        return db.ReadFieldAsInt64(
            QStringLiteral("select %1 from MailAccountView where idAccount=:P0").arg(MailRoleColumn(Role)),
            Account->GetidAccount());
    }
    qint64 FolderCount() { return Count(QStringLiteral("select count(*) from MailFolderView")); }
    qint64 RowsOf(qint64 idDatabase) {
        return DB->ReadFieldAsInt64(
            QStringLiteral("select count(*) from SyncInfoView where SyncType=7 and idDatabase=:P0"), idDatabase);
    }
    // The worker is not started as a thread: the tests call RestoreFolder on it directly. Make it
    // after the slots and mailboxes are set, since it loads the account as stored at that moment.
    std::unique_ptr<TSyncThread> Worker() {
        auto worker = std::make_unique<TSyncThread>(*DB, Account->GetidAccount(), stIMAP);
        worker->LoadAccount();
        return worker;
    }

    std::unique_ptr<TMailAccountList> Accounts;
    TMailAccount* Account = nullptr;
    qsizetype Mailboxes = 0;
};

TEST_F(RestoreFolderDBTest, aLostArchiveTreeComesBackUpperLevelFirst) {
    // The Archive folder and its child are gone; their mailboxes remain.
    SetSlot(mftArchive, 9001);
    const qsizetype archive = AddMailbox(QStringLiteral("Archive"), 9001);
    const qsizetype child = AddMailbox(QStringLiteral("Archive/2024"), 9002);
    auto worker = Worker();
    const qint64 folders = FolderCount();
    // An entry holds the mailbox's row index, its parent's row index or -1 at the top, the folder
    // name and the server's role attribute. The child is listed before its parent on purpose: the
    // restore has to find the order itself, as the child needs the new parent's id.
    TLostFolders lost = {{qint32(child), qint32(archive), QStringLiteral("2024"), QString()},
                         {qint32(archive), -1, QStringLiteral("Archive"), QStringLiteral("\\Archive")}};
    bool changed = false;
    ASSERT_TRUE(worker->RestoreFolder(lost, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(FolderCount(), folders + 2);
    const qint64 newArchive = Slot(*DB, mftArchive);
    EXPECT_NE(newArchive, 9001);
    // The new id must be in the worker's loaded account and mapping as well as in the database, or
    // its next steps would still use 9001.
    EXPECT_EQ(worker->Account()->GetSpecialFolders(mftArchive), newArchive);
    EXPECT_EQ(worker->SyncInfo().Get(archive)->idLocalRecord(), newArchive);
    const qint64 newChild = worker->SyncInfo().Get(child)->idLocalRecord();
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select idParent from MailFolderView where idFolder=:P0"), newChild),
              newArchive);
    // The stored mapping rows follow; the old folders' message rows are gone.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from SyncInfoView where SyncType=7 and "
                                                  "idDatabase=0 and idLocalRecord=:P0"),
                                   newArchive),
              1);
    EXPECT_EQ(RowsOf(9001), 0);
    EXPECT_EQ(RowsOf(9002), 0);
}

TEST_F(RestoreFolderDBTest, lostTreesWithoutSpecialFoldersOrInDeletedItemsStayLost) {
    const qint64 deleted = Account->GetSpecialFolders(mftDeletedItems);
    // This folder really exists below Deleted Items, so the mailbox mapped to it further down
    // leads into the deleted tree.
    TMailFolder* old = Account->FindFolder(QStringLiteral("Old"), deleted, true, QString(), false, nullptr);
    Account->StoreFolders(false);
    SetSlot(mftArchive, 9101);
    const qsizetype plain = AddMailbox(QStringLiteral("Projects"), 9100);
    const qsizetype parent = AddMailbox(QStringLiteral("Trash/Old"), old->idItem());
    const qsizetype archive = AddMailbox(QStringLiteral("Trash/Old/Archive"), 9101);
    auto worker = Worker();
    const qint64 folders = FolderCount();
    // Three lists that must change nothing: a folder that fills no special slot, an Archive slot
    // whose parent lies in Deleted Items, and an empty list.
    for (const TLostFolders& lost : {TLostFolders{{qint32(plain), -1, QStringLiteral("Projects"), QString()}},
                                     TLostFolders{{qint32(parent), -1, QStringLiteral("Old"), QString()},
                                                  {qint32(archive), qint32(parent), QStringLiteral("Archive"), QString()}},
                                     TLostFolders{}}) {
        bool changed = false;
        // Having nothing to restore counts as success. The changed flag, not the result, tells
        // whether something was done.
        EXPECT_TRUE(worker->RestoreFolder(lost, changed));
        EXPECT_FALSE(changed);
    }
    EXPECT_EQ(FolderCount(), folders);
    EXPECT_EQ(Slot(*DB, mftArchive), 9101);
    // The message rows of the folder that stays lost are kept as well, not cleared as after a
    // restore.
    EXPECT_EQ(RowsOf(9101), 1);
}

TEST_F(RestoreFolderDBTest, aSlotChangedByAnotherConnectionLeavesTheDatabaseAsBefore) {
    SetSlot(mftArchive, 9201);
    SetSlot(mftDrafts, 9202);
    const qsizetype archive = AddMailbox(QStringLiteral("Archive"), 9201);
    const qsizetype drafts = AddMailbox(QStringLiteral("Drafts"), 9202);
    auto worker = Worker();
    const qint64 folders = FolderCount();
    // The user picks another Drafts folder while the job runs.
    const qint64 picked = Account->GetSpecialFolders(mftInbox);
    // A second connection is needed so that the change is made and committed outside the worker's
    // own transaction.
    std::unique_ptr<TDB> other = Connect(QStringLiteral("SYSDBA"));
    // Called once the worker has read the slots and before it writes them, which is the moment
    // when a change from elsewhere would otherwise be overwritten.
    worker->OnSpecialFoldersRead = [&] {
        Exec(*other, QStringLiteral("update MailAccountView set %1=%2 where idAccount=%3")
                         .arg(MailRoleColumn(mftDrafts))
                         .arg(picked)
                         .arg(Account->GetidAccount()));
    };
    TLostFolders lost = {{qint32(archive), -1, QStringLiteral("Archive"), QString()},
                         {qint32(drafts), -1, QStringLiteral("Drafts"), QString()}};
    bool changed = false;
    // The restore fails as a whole although only the Drafts slot was touched: Archive, which
    // nobody changed, must not come back alone.
    EXPECT_FALSE(worker->RestoreFolder(lost, changed));
    // The flag is true even though the restore failed, because the worker's loaded account now
    // differs from what it held before.
    EXPECT_TRUE(changed);
    EXPECT_EQ(FolderCount(), folders);
    EXPECT_EQ(Slot(*DB, mftArchive), 9201);
    EXPECT_EQ(Slot(*DB, mftDrafts), picked);
    EXPECT_EQ(RowsOf(9201), 1);
    // The mapping in memory has to go back too. Otherwise it would point to a folder that was
    // rolled back.
    EXPECT_EQ(worker->SyncInfo().Get(archive)->idLocalRecord(), 9201);
    // The worker's account took the slots as they are stored now.
    EXPECT_EQ(worker->Account()->GetSpecialFolders(mftDrafts), picked);
    EXPECT_EQ(worker->Account()->GetSpecialFolders(mftArchive), 9201);
}

TEST_F(RestoreFolderDBTest, aParentCycleEndsAfterAsManyStepsAsEntries) {
    SetSlot(mftArchive, 9301);
    const qsizetype a = AddMailbox(QStringLiteral("A"), 9301);
    const qsizetype b = AddMailbox(QStringLiteral("A/B"), 9302);
    auto worker = Worker();
    // Each entry names the other as its parent, so a walk upwards never meets -1. With two entries
    // it has to give up after two steps.
    TLostFolders lost = {{qint32(a), qint32(b), QStringLiteral("A"), QString()},
                         {qint32(b), qint32(a), QStringLiteral("B"), QString()}};
    bool changed = false;
    // The test asks for a return without an exception. What the call answers for such a list is
    // left open.
    EXPECT_NO_THROW(worker->RestoreFolder(lost, changed));
}

} // namespace
