// An IMAP account's action queue with a pool of real workers against the
// loopback IMAP server: merging and cutting of queued actions, the order of
// hand-out with busy folders and pending appends, cancelling a blocked
// worker, reconnecting after the server cut every connection, the IDLE
// worker released for an action, and an idle pool that costs no CPU.
#include "core/db/DB.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/tests/MailNetFixture.h"
#include "mail/transfer/IMAP4.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailLog.h"
#include "testing/TestSupport.h"
#include "testing/mail/IMAPServer.h"
#include "testing/WaitBounds.h"

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>

namespace {

using vexatest::MailModelDBTest;

// The server is given these bytes as its user, and the account gets the same bytes through
// QString::fromUtf8, so a change here reaches both ends of the login.
const QByteArray QueueUser = "dora@example.test";
const QByteArray QueuePassword = "queue-pass";

// Routines that record their start and wait until a test opens their gate.
struct TQueueGates {
    // Guards the gate set, the two lists, the start times and Closing. Workers write them while
    // the test thread reads, so an access outside this lock is a data race.
    std::mutex Lock;
    // One condition serves waiters with different questions: a gate, a start, an end. That is why
    // each change calls notify_all; notify_one could wake a waiter whose own condition is still
    // false and leave the right one asleep.
    std::condition_variable Changed;
    // A gate stays open once its name is in the set. Opening it before the routine arrives works
    // too, and a second routine of the same name passes straight through.
    std::set<QString> Open;
    // Names are appended in the order the routines began, repeats included. Tests compare
    // positions with indexOf, which finds the first run of a name.
    QStringList Started;
    QStringList Ended;
    std::map<QString, qint64> StartedAt;
    QElapsedTimer Clock;
    // The clock has to run before the first Start, which reads elapsed() from it.
    TQueueGates() { Clock.start(); }
    void Start(const QString& name) {
        std::lock_guard lock(Lock);
        Started.append(name);
        StartedAt[name] = Clock.elapsed();
        Changed.notify_all();
    }
    void End(const QString& name) {
        std::lock_guard lock(Lock);
        Ended.append(name);
        Changed.notify_all();
    }
    // Blocks the calling worker without a time limit until its gate is open or Close was called. A
    // test that forgets a gate therefore holds its worker until TearDown.
    void Pass(const QString& name) {
        std::unique_lock lock(Lock);
        Changed.wait(lock, [&] { return Open.count(name) > 0 || Closing; });
    }
    // Lets every routine through, whatever its name. Closing is not set back; each test has its
    // own fixture object and so its own gates.
    void Close() {
        std::lock_guard lock(Lock);
        Closing = true;
        Changed.notify_all();
    }
    bool Closing = false;
    void OpenGate(const QString& name) {
        std::lock_guard lock(Lock);
        Open.insert(name);
        Changed.notify_all();
    }
    // Returns the state of the condition when the wait ends, so false means the name had not
    // appeared within ms. A start recorded earlier satisfies it at once; to observe a second run,
    // a test needs a different name.
    bool WaitStarted(const QString& name, int ms = 10000) {
        std::unique_lock lock(Lock);
        return Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return Started.contains(name); });
    }
    bool WaitEnded(const QString& name, int ms = 10000) {
        std::unique_lock lock(Lock);
        return Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return Ended.contains(name); });
    }
    // Hands out a copy made under the lock, so the caller can search it while workers go on
    // appending.
    QStringList StartedNow() {
        std::lock_guard lock(Lock);
        return Started;
    }
};

// Fixture for the queue tests. SetUp swaps the work of several action kinds for routines that
// report to Gates, StartManager creates the stored account and its worker pool, and the tests then
// queue actions and watch which routine starts when. A worker held at a gate counts as busy, which
// makes the hand-out order predictable.
class IMAPQueueNet : public vexatest::MailNetTest {
protected:
    // The base SetUp runs first because the server is built with FIdentity from the base class.
    // The thread count is saved before StartManager overwrites that global setting.
    void SetUp() override {
        MailNetTest::SetUp();
        FServer = std::make_unique<vexatest::IMAPServer>(FIdentity);
        FServer->AddUser(QueueUser, QueuePassword);
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        // A named routine per kind: "kind:ID" is recorded and waits for its gate.
        for (TIMAPAction kind : {acSearch, acAppendMessage, acGetQuota}) {
            // Routines are registered by kind for the whole process, not per manager, and this one
            // captures the fixture. TearDown has to unregister it before the fixture goes away.
            SetIMAPActionRoutine(kind, [this](TIMAPThread& w) {
                // The kind enters the name as its number: a search with ID "a" becomes "8:a", an
                // append of 312 "6:312" and a quota request "q" becomes "13:q". The tests spell
                // these names out, so renumbering TIMAPAction breaks them.
                const QString name = QStringLiteral("%1:%2").arg(int(w.CurrentAction().Action)).arg(w.CurrentAction().ID);
                // The start is recorded before the gate, so a test can know that the worker is
                // held, not merely that the action is queued.
                Gates.Start(name);
                Gates.Pass(name);
                Gates.End(name);
            });
        }
        // Flag changes really go to the server.
        SetIMAPActionRoutine(acChangeFlags, [this](TIMAPThread& w) {
            const TIMAPActionData a = w.CurrentAction();
            const QString name = QStringLiteral("flags:%1").arg(a.ID);
            Gates.Start(name);
            // Without flags in Data1 the routine just records its run. Tests about order can thus
            // use IDs such as "12,99" or "warm-up" that are no UIDs of real messages.
            if (!a.Data1.isEmpty()) {
                // UID STORE acts on the selected mailbox. INBOX is selected whatever idFolder
                // says, so the folder number matters to the queue's rules and not to the server
                // here. A refusal throws before End, and WaitEnded then times out.
                if (!w.IMAP().SelectMailBox(QStringLiteral("INBOX"))) throw EVexaError(w.IMAP().LastCmdText());
                if (!w.IMAP().UIDStoreFlags(a.ID, a.Data1, true)) throw EVexaError(w.IMAP().LastCmdText());
            }
            Gates.End(name);
        });
        // A body load that blocks in a server search until cancelled.
        SetIMAPActionRoutine(acLoadMessageBody, [this](TIMAPThread& w) {
            // An action already cancelled returns before it records "body" or sends a search, so a
            // "body" entry means that the blocking part was really entered.
            if (w.Cancelled()) return;
            Gates.Start(QStringLiteral("body"));
            w.IMAP().SelectMailBox(QStringLiteral("INBOX"));
            QStringList found;
            // The result is ignored and no end is recorded. Tests see the end of this routine
            // through the worker's current action or through the stop of the threads.
            w.IMAP().UIDSearch(QStringLiteral("ALL"), found);
        });
        SetIMAPActionRoutine(acSyncFolder, [this](TIMAPThread& w) {
            // Named by folder, not by ID, as these syncs are queued without one: folder 21 gives
            // "sync:21". There is no gate, so the start and the end follow each other directly.
            const QString name = QStringLiteral("sync:%1").arg(w.CurrentAction().idFolder);
            Gates.Start(name);
            Gates.End(name);
        });
    }
    // The order matters. Gates open first, because a worker in Pass has no timeout and would keep
    // the manager from ending. The manager goes before the server and before the account list
    // whose account it was built on, and the routines are cleared once no worker can call them.
    void TearDown() override {
        Gates.Close();
        Manager.reset();
        FServer.reset();
        for (TIMAPAction kind : {acSearch, acAppendMessage, acGetQuota, acChangeFlags, acLoadMessageBody, acSyncFolder})
            SetIMAPActionRoutine(kind, {});
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        Accounts.reset();
        MailNetTest::TearDown();
    }

    // The thread count is set before the manager is made, and the account is complete and stored
    // by then. SSL value 2 goes together with the server's TLS port. Resume comes last; the
    // provider test builds its manager without it.
    void StartManager(int workers, bool useIdle = false) {
        Settings::Mail::IMAPThreadCount.Set(workers);
        Accounts = std::make_unique<TMailAccountList>(*DB);
        TMailAccount* account = Accounts->AddNew();
        account->SetName(QStringLiteral("Queue"));
        account->SetInProtocol(1);
        account->SetInServer(QStringLiteral("127.0.0.1"));
        account->SetInPort(FServer->TlsPort());
        account->SetInSSL(2);
        account->SetInLogin(QString::fromUtf8(QueueUser));
        account->SetInPass(QString::fromUtf8(QueuePassword));
        account->SetUseIdle(useIdle);
        account->Store(false);
        Manager = std::make_unique<TIMAPThreadManager>(*account);
        Manager->Resume();
    }
    // Occupies workers with gated searches named by their ID.
    void Occupy(const QStringList& gates) {
        // All searches are queued before the first wait, so they are held at the same time by
        // different workers. The pool needs at least as many workers as there are names; with
        // fewer, the last ones never start and the wait fails after ten seconds.
        for (const QString& g : gates) Manager->AddAction(acSearch, 0, g);
        // A failed ASSERT in a helper leaves just the helper; the calling test goes on with the
        // failure recorded. The same holds for Release.
        for (const QString& g : gates) ASSERT_TRUE(Gates.WaitStarted(QStringLiteral("8:") + g)) << g.toStdString();
    }
    // Takes the full recorded name, such as "8:a", not the bare ID given to Occupy. It returns
    // after the routine recorded its end; the worker may still be tidying up at that moment.
    void Release(const QString& gate) {
        Gates.OpenGate(gate);
        ASSERT_TRUE(Gates.WaitEnded(gate));
    }
    // Polls IsRun until neither waiting nor running work is left, and returns false when ms have
    // passed. Waiting for a command no client sends serves as a pause of 20 ms between the looks.
    bool WaitQueueEmpty(int ms = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (!Manager->IsRun()) return true;
            FServer->WaitForCommand("NOT-A-COMMAND", 20);
        }
        return false;
    }

    std::unique_ptr<vexatest::IMAPServer> FServer;
    std::unique_ptr<TMailAccountList> Accounts;
    std::unique_ptr<TIMAPThreadManager> Manager;
    // The routines reach this object through the fixture. As the last but one member it is
    // destroyed before Manager, so the manager must already be gone by then, which TearDown sees
    // to.
    TQueueGates Gates;
    int FSavedCount = 5;
};

// The provider of the account's address may take a slow DNS answer: the
// manager is made on the window's thread without waiting for it, and the
// look-up runs once, on the worker that first needs it. A resolver stub
// that stalls until told stands in for the slow network; a watchdog lets
// it go after a deadline only a hang reaches, and says so.
TEST_F(IMAPQueueNet, theProviderLookUpNeverStallsTheWindowThread) {
    // The first semaphore tells the test that the look-up has begun, the second keeps it from
    // returning. Together they let the test act while the look-up is provably in progress.
    QSemaphore entered, release;
    std::atomic<bool> onWindowThread{false};
    std::atomic<int> lookups{0};
    // The stub refers to locals of this test, so it is removed in the last statement. Its EXPECT
    // also runs for a call from the wrong place and shows which address was asked for.
    SetGetMailProvider([&](const QString& EMail) {
        EXPECT_EQ(EMail, QStringLiteral("ann@yahoo.example"));
        onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++lookups;
        entered.release();
        // The limit of 120 seconds is longer than the watchdog's 60, so in a hang the watchdog
        // acts first and the failure carries its message.
        release.tryAcquire(1, 120000);
        return crtYahoo;
    });
    std::mutex lock;
    std::condition_variable madeCV;
    bool made = false;
    std::atomic<bool> fired{false};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate form also covers the case where made is set before this thread starts
        // waiting; the wait then returns at once.
        if (!madeCV.wait_for(guard, std::chrono::seconds(60), [&] { return made; })) {
            fired = true;
            // Two permits: one frees the look-up that blocks the constructor, the other lets the
            // later look-up of the worker pass as well.
            release.release(2);
        }
    });
    Settings::Mail::IMAPThreadCount.Set(1);
    Accounts = std::make_unique<TMailAccountList>(*DB);
    TMailAccount* account = Accounts->AddNew();
    account->SetName(QStringLiteral("Provider"));
    account->SetInProtocol(1);
    account->Store(false);
    // The address has to be in place before the manager is made, otherwise a look-up in the
    // constructor would have nothing to ask for and the test would prove nothing.
    account->GetDefIdentity()->SetEmail(QStringLiteral("ann@yahoo.example"));
    Manager = std::make_unique<TIMAPThreadManager>(*account);
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the mutex, so the change cannot fall between the watchdog's check of made and
        // its going to sleep, where the notification would be lost.
        made = true;
    }
    madeCV.notify_all();
    // After the join the watchdog can no longer change fired, so the value checked next is final.
    watchdog.join();
    EXPECT_FALSE(fired) << "making the manager waited for the provider look-up";
    EXPECT_EQ(lookups.load(), 0);

    TCheckResultType found = crtNone;
    // The call blocks inside the stub until a permit comes. The join orders the write of found
    // before the test reads it.
    std::thread worker([&] { found = Manager->EmailServerType(); });
    ASSERT_TRUE(entered.tryAcquire(1, 60000));
    release.release();
    worker.join();
    EXPECT_EQ(found, crtYahoo);
    EXPECT_FALSE(onWindowThread);
    // This call comes from the test's own thread and needs no permit: the answer is remembered, as
    // the unchanged count of look-ups confirms.
    EXPECT_EQ(Manager->EmailServerType(), crtYahoo);
    EXPECT_EQ(lookups.load(), 1) << "looked up once";
    SetGetMailProvider({});
}

TEST_F(IMAPQueueNet, actionsAreMergedAndLongIdListsCut) {
    StartManager(3);
    EXPECT_EQ(Manager->GetProgress(), -1.0);
    // All three workers are held, so nothing queued below can start and the queue can be compared
    // entry by entry.
    Occupy({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Manager->AddAction(acSyncFolder, 10);
    Manager->AddAction(acSyncFolder, 10, QString(), QStringLiteral("INBOX.other")); // equal: same folder and ID
    Manager->AddAction(acSyncFolder, 11);
    // Two equal flag changes both stay in the queue, unlike the equal folder syncs above and the
    // equal body loads below, which shrink to one entry.
    Manager->AddAction(acChangeFlags, 10, QStringLiteral("1"), QStringLiteral("\\Seen"), QStringLiteral("1"));
    Manager->AddAction(acChangeFlags, 10, QStringLiteral("1"), QStringLiteral("\\Seen"), QStringLiteral("1"));
    Manager->AddAction(acLoadMessageBody, 10, QStringLiteral("5"));
    Manager->AddAction(acLoadMessageBody, 10, QStringLiteral("5"));
    Manager->AddAction(acSyncFolders, 0);
    // The request with folder 0 is already waiting, so the one with -1 adds no entry of its own.
    Manager->AddAction(acSyncFolders, -1);
    Manager->AddAction(acSearch, 0, QStringLiteral("a")); // a running equal search is no reason to drop
    QStringList ids;
    // Each ID has seven digits, so n IDs joined take 8n - 1 characters: 2500 give 19999, and the
    // loop stops at 2501 IDs with 20007 characters.
    for (int i = 0; ids.join(u',').size() < 20000; ++i) ids.append(QString::number(1000000 + i));
    const QString list = ids.join(u',');
    Manager->AddAction(acMoveMessages, 12, list, QStringLiteral("13"));

    // The snapshot holds waiting actions. The three gated searches are already with workers and do
    // not appear; the one acSearch expected is the repeated "a".
    const std::vector<TIMAPActionData> queued = Manager->QueuedActions();
    std::vector<std::pair<int, qint64>> kinds;
    for (const auto& a : queued) kinds.emplace_back(int(a.Action), a.idFolder);
    const std::vector<std::pair<int, qint64>> expected = {
        {acSyncFolder, 10},  {acSyncFolder, 11},  {acChangeFlags, 10}, {acChangeFlags, 10}, {acLoadMessageBody, 10},
        {acSyncFolders, 0},  {acSearch, 0},       {acMoveMessages, 12}, {acMoveMessages, 12}, {acMoveMessages, 12}};
    EXPECT_EQ(kinds, expected);
    // The chunks, queued last first, join to the list; each ends before a
    // comma at or after character 8000.
    ASSERT_EQ(queued.size(), expected.size());
    // Seven entries stand before the chunks. With commas at 7, 15 and so on, the first at or after
    // 8000 is at 8007, so the cuts give 8007, 8007 and 3991 characters, which with two commas make
    // 20007 again.
    const QString last = queued[7].ID, middle = queued[8].ID, first = queued[9].ID;
    EXPECT_EQ(first + u',' + middle + u',' + last, list);
    for (const QString& chunk : {first, middle}) {
        EXPECT_GE(chunk.size(), 8000);
        EXPECT_LT(chunk.size(), 8000 + 8);
    }
    // No sync has started yet, so IsActionRun also answers true for an action that is merely
    // queued.
    EXPECT_TRUE(Manager->IsActionRun(acSyncFolder));
    EXPECT_TRUE(Manager->IsActionRun(acSearch));
    EXPECT_FALSE(Manager->IsActionRun(acRename));
    // One call removes all three chunks of the move: ten entries become seven.
    Manager->CancelAction(acMoveMessages);
    EXPECT_EQ(Manager->QueuedActions().size(), 7u);
    EXPECT_GT(Manager->GetProgress(), 0.0);
    EXPECT_LT(Manager->GetProgress(), 1.0);
}

TEST_F(IMAPQueueNet, flagChangesOvertakeWaitingSyncsAndWaitForTheirAppendOnly) {
    StartManager(3);
    // One worker is held by this search and a second by the append below, which leaves exactly one
    // free.
    Occupy({QStringLiteral("a")});
    Manager->AddAction(acAppendMessage, 20, QStringLiteral("312"));
    ASSERT_TRUE(Gates.WaitStarted(QStringLiteral("6:312")));
    // One worker free: the sync waits for two; the flags of 312 wait for the
    // append; those of 12 are not held back by it.
    Manager->AddAction(acSyncFolder, 21);
    Manager->AddAction(acChangeFlags, 20, QStringLiteral("312"));
    // "12" is also the tail of "312". A comparison by substring instead of whole IDs would hold
    // this action back behind the append.
    Manager->AddAction(acChangeFlags, 20, QStringLiteral("12,99"));
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("flags:12,99")));
    // By now the free worker has finished an action that was queued last, so the two missing
    // starts are a decision of the queue and not a matter of time.
    EXPECT_FALSE(Gates.StartedNow().contains(QStringLiteral("flags:312")));
    EXPECT_FALSE(Gates.StartedNow().contains(QStringLiteral("sync:21")));
    // The end of the append lifts the block on the flags of 312 and frees a second worker for the
    // sync at the same moment. The order below shows that the flags go first.
    Release(QStringLiteral("6:312"));
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("sync:21")));
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("flags:312")));
    const QStringList order = Gates.StartedNow();
    EXPECT_LT(order.indexOf(QStringLiteral("flags:12,99")), order.indexOf(QStringLiteral("flags:312")));
    EXPECT_LT(order.indexOf(QStringLiteral("flags:312")), order.indexOf(QStringLiteral("sync:21")));
}

TEST_F(IMAPQueueNet, aMoveTargetIsBusyForItsFoldersSync) {
    StartManager(3);
    SetIMAPActionRoutine(acMoveMessages, [this](TIMAPThread&) {
        Gates.Start(QStringLiteral("move"));
        Gates.Pass(QStringLiteral("move"));
        Gates.End(QStringLiteral("move"));
    });
    // The move goes from folder 30 to folder 31, the target being in the data and not in idFolder.
    // Two workers stay free, so a lack of workers cannot be what holds the sync of 31 back.
    Manager->AddAction(acMoveMessages, 30, QStringLiteral("1"), QStringLiteral("31"));
    ASSERT_TRUE(Gates.WaitStarted(QStringLiteral("move")));
    Manager->AddAction(acSyncFolder, 31);
    Manager->AddAction(acSyncFolder, 32);
    // The sync of 32 was queued after that of 31 and still runs: a blocked entry is passed over
    // and does not stop the ones behind it.
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("sync:32")));
    EXPECT_FALSE(Gates.StartedNow().contains(QStringLiteral("sync:31")));
    Release(QStringLiteral("move"));
    EXPECT_TRUE(Gates.WaitEnded(QStringLiteral("sync:31")));
    // TearDown does not clear this kind, so the test does it itself.
    SetIMAPActionRoutine(acMoveMessages, {});
}

TEST_F(IMAPQueueNet, cancelActionEndsABlockedWorkerWithinTheForcedBound) {
    StartManager(3);
    // This reply leaves the search without an answer, so the worker stays in its read until
    // something ends it from outside.
    FServer->Script("UID SEARCH", {{}, true});
    Manager->AddAction(acLoadMessageBody, 40, QStringLiteral("7"));
    ASSERT_TRUE(Gates.WaitStarted(QStringLiteral("body")));
    // The routine reports "body" before it sends anything. Waiting for the command as well makes
    // sure that the cancel meets a worker inside the search and not one still selecting the
    // mailbox.
    ASSERT_TRUE(FServer->WaitForCommand("UID SEARCH"));
    QElapsedTimer clock;
    clock.start();
    Manager->CancelAction(acLoadMessageBody);
    // The call itself takes at least 150 ms here, as the blocked worker does not end on its own in
    // that time.
    EXPECT_GE(clock.elapsed(), 150);
    bool ended = false;
    // Each round assumes that all workers rest and takes it back when one still has an action. The
    // loop ends on the first round without such a worker or at the hang bound.
    while (clock.elapsed() < vexatest::HangBoundMs && !ended) {
        ended = true;
        for (int i = 0; i < Manager->WorkerCount(); ++i)
            if (Manager->Worker(i).CurrentAction().Action != acNone) ended = false;
        if (!ended) FServer->WaitForCommand("NOT-A-COMMAND", 10);
    }
    EXPECT_TRUE(ended);
    FServer->ClearScripts();
    // The worker is usable again.
    Manager->AddAction(acChangeFlags, 40, QStringLiteral("after"));
    EXPECT_TRUE(Gates.WaitEnded(QStringLiteral("flags:after")));
}

TEST_F(IMAPQueueNet, workersReconnectAfterTheServerCutEveryConnection) {
    const qint64 uid = FServer->AddMessage(QueueUser, "INBOX", "Subject: x\r\n\r\nbody\r\n");
    StartManager(3);
    Manager->AddAction(acChangeFlags, 1, QString::number(uid), QStringLiteral("\\Flagged"));
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("flags:%1").arg(uid)));
    // Taken after the first action has ended, so the connection that action used is already
    // counted.
    const int connections = FServer->ConnectionCount();
    FServer->CutAll();
    // The trailing space gives this run the name "flags:1 " instead of "flags:1" for UID 1. With
    // equal names the wait would be satisfied by the first run.
    Manager->AddAction(acChangeFlags, 1, QString::number(uid) + QStringLiteral(" "), QStringLiteral("$Work"));
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("flags:%1 ").arg(uid)));
    EXPECT_GT(FServer->ConnectionCount(), connections);
    const QList<QByteArray> flags = FServer->Messages(QueueUser, "INBOX")[0].Flags;
    EXPECT_TRUE(flags.contains("\\Flagged"));
    // The first flag is still there beside the second: the flags are added, and the command after
    // the reconnect did reach the same message.
    EXPECT_TRUE(flags.contains("$Work"));
    // The lost connection is made good without leaving an error on any worker.
    EXPECT_FALSE(Manager->HasError()) << Manager->ThreadsError().toStdString();
}

TEST_F(IMAPQueueNet, theIdleWorkerIsReleasedForAnAction) {
    StartManager(3, true);
    // A first action logs in and learns that the server has IDLE.
    Manager->AddAction(acChangeFlags, 1, QStringLiteral("warm-up"));
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("flags:warm-up")));
    ASSERT_TRUE(FServer->WaitForCommand("IDLE"));
    // With two workers occupied the third, in IDLE, takes the next action.
    Occupy({QStringLiteral("a"), QStringLiteral("b")});
    QElapsedTimer clock;
    clock.start();
    Manager->AddAction(acChangeFlags, 1, QStringLiteral("urgent"));
    // The occupied workers stay held until the end: only the idle one can take it.
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("flags:urgent")));
    // DONE is how a client ends IDLE in the protocol, so the worker left the command in order and
    // kept its connection.
    EXPECT_TRUE(FServer->WaitForCommand("DONE"));
    // One free worker is not enough for IDLE; three are.
    FServer->WaitForCommand("NOT-A-COMMAND", 300);
    // The 2 asks for a second IDLE command. None may have come, as two workers are still held.
    EXPECT_FALSE(FServer->WaitForCommand("IDLE", 10, 2));
    Release(QStringLiteral("8:a"));
    Release(QStringLiteral("8:b"));
    EXPECT_TRUE(FServer->WaitForCommand("IDLE", 10000, 2));
    int idling = 0;
    // Each comparison adds 0 or 1. Of three free workers just one goes into IDLE; the others wait
    // without a command.
    for (int i = 0; i < Manager->WorkerCount(); ++i) idling += Manager->Worker(i).CurrentAction().Action == acIdle;
    EXPECT_EQ(idling, 1);
}

TEST_F(IMAPQueueNet, anIdlePoolCostsNoCpuAndWakesAtOnce) {
    StartManager(5);
    // Every worker logged in and waiting.
    for (int i = 0; i < 5; ++i) Manager->AddAction(acSearch, 0, QStringLiteral("w%1").arg(i));
    // No gate opens before all five searches have started, so each worker must have taken one and
    // none can have served two.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Gates.WaitStarted(QStringLiteral("8:w%1").arg(i)));
    for (int i = 0; i < 5; ++i) Release(QStringLiteral("8:w%1").arg(i));
    ASSERT_TRUE(WaitQueueEmpty());
    // RUSAGE_SELF covers all threads of the process: the five workers, the test server and the
    // test thread itself.
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    FServer->WaitForCommand("NOT-A-COMMAND", 1000);
    ::getrusage(RUSAGE_SELF, &after);
    // Adds user and system time in microseconds: 1 s and 200000 µs of user time plus 50000 µs of
    // system time give 1250000.
    auto micros = [](const rusage& r) {
        return qint64(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    // 5000 µs within a pause of one second is half a percent of one core. Workers that poll
    // instead of sleeping would exceed it.
    EXPECT_LE(micros(after) - micros(before), 5000);
    QElapsedTimer clock;
    clock.start();
    Manager->AddAction(acGetQuota, 0, QStringLiteral("q"));
    // Just the start is awaited. The routine then stays at its gate until TearDown closes the
    // gates.
    ASSERT_TRUE(Gates.WaitStarted(QStringLiteral("13:q"), vexatest::HangBoundMs));
}

TEST_F(IMAPQueueNet, aRefusalEndsTheActionWithTheServersTextAndTheWorkerGoesOn) {
    const qint64 uid = FServer->AddMessage(QueueUser, "INBOX", "Subject: x\r\n\r\nbody\r\n");
    StartManager(1);
    // The refusal consists of an untagged line and the tagged one, so that the test can check that
    // the text of both is kept.
    FServer->Script("UID STORE", {"* NO [ALERT] Mailbox is read-only\r\n{tag} NO [CANNOT] Not now\r\n", false, false, true});
    SetIMAPActionRoutine(acRename, [](TIMAPThread& w) {
        // CheckResult turns a false result into the failure of the action, with the server's reply
        // as its text.
        w.CheckResult(w.IMAP().SelectMailBox(QStringLiteral("INBOX")));
        w.CheckResult(w.IMAP().UIDStoreFlags(w.CurrentAction().ID, QStringLiteral("\\Seen"), true));
    });
    Manager->AddAction(acRename, 1, QString::number(uid));
    ASSERT_TRUE(FServer->WaitForCommand("UID STORE"));
    ASSERT_TRUE(WaitQueueEmpty());
    // The two replies are joined by a space, without the star and the tag: "* NO [ALERT] …" and
    // "{tag} NO [CANNOT] …" both begin with "NO" here.
    EXPECT_EQ(Manager->ThreadsError(), QStringLiteral("NO [ALERT] Mailbox is read-only NO [CANNOT] Not now"));
    EXPECT_TRUE(Manager->HasError());
    // A refusal is not retried; the worker's next action starts clean.
    Manager->AddAction(acChangeFlags, 1, QStringLiteral("next"));
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("flags:next")));
    ASSERT_TRUE(WaitQueueEmpty());
    // The error belongs to the last action and is gone once the worker has finished another one.
    EXPECT_FALSE(Manager->HasError());
    const QList<QByteArray> commands = FServer->Commands();
    // The second action has no flags and sends no UID STORE, so a count of one means that the
    // refused command was sent once.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const QByteArray& c) { return c.contains("UID STORE"); }), 1);
    SetIMAPActionRoutine(acRename, {});
}

TEST_F(IMAPQueueNet, stoppingTheMailThreadsEndsAManagerWithBlockedAndIdlingWorkers) {
    // Here the manager comes from the installed factory through GetIMAPManager, and the fixture's
    // own Manager stays empty. The factory is taken out again at the end of the test.
    InstallIMAPThreadManager();
    Settings::Mail::IMAPThreadCount.Set(4);
    Accounts = std::make_unique<TMailAccountList>(*DB);
    TMailAccount* account = Accounts->AddNew();
    account->SetInServer(QStringLiteral("127.0.0.1"));
    account->SetInPort(FServer->TlsPort());
    account->SetInSSL(2);
    account->SetInLogin(QString::fromUtf8(QueueUser));
    account->SetInPass(QString::fromUtf8(QueuePassword));
    account->SetUseIdle(true);
    account->Store(false);
    auto* manager = static_cast<TIMAPThreadManager*>(GetIMAPManager(*account, false));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetIMAPManager(*account, false), manager); // one per account
    EXPECT_TRUE(HasIMAPManager(account->GetidAccount()));
    manager->AddAction(acChangeFlags, 1, QStringLiteral("login"));
    ASSERT_TRUE(Gates.WaitEnded(QStringLiteral("flags:login")));
    ASSERT_TRUE(FServer->WaitForCommand("IDLE"));
    FServer->Script("UID SEARCH", {{}, true});
    manager->AddAction(acLoadMessageBody, 1, QStringLiteral("9"));
    // At this point one worker is stuck in a search without an answer, on an account that uses
    // IDLE. The stop has to end both kinds of waiting.
    ASSERT_TRUE(FServer->WaitForCommand("UID SEARCH"));
    EXPECT_TRUE(AnyMailThreadRunning());
    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(StopMailThreads());
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    // The account has no manager any more, so the local pointer is not used past this call.
    EXPECT_FALSE(HasIMAPManager(account->GetidAccount()));
    SetMailManagerFactory({});
}

TEST_F(IMAPQueueNet, refusedAppendsAreKeptOnce) {
    StartManager(1);
    Manager->AddRefusedAppend(12);
    Manager->AddRefusedAppend(12);
    Manager->AddRefusedAppend(7);
    // The refused IDs 12 and 7 are taken out of the list and the rest keeps its order. 312 stays
    // although it ends in 12: whole IDs are compared.
    EXPECT_EQ(Manager->RemoveRefusedAppends(QStringLiteral("5,12,312,7,8")), QStringLiteral("5,312,8"));
}

} // namespace
