// Sync runs over a program database: the one-run-per-profile rule, the
// offline set, the dispatch by sync type, the login prompt, stops, the
// message loop, the stop-threads event and the release with runs still busy.

#include "sync/framework/tests/SyncFrameworkFixture.h"
#include "sync/forms/SyncFramework.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncShell.h"

#include "core/db/DBEvents.h"
#include "core/items/SyncProfile.h"
#include "core/settings/ActionLog.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/forms/SynchrFrm.h"
#include "testing/WaitBounds.h"

#include <QElapsedTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vexatest {
namespace {

using vexauitest::Once;
using vexauitest::SpinUntil;

// Adds nothing to the fixture; it gives these tests their own suite name. SetUp clears the adapter
// registry before every test, so a test registers the adapters it needs itself and nothing carries
// over from the one before.
class SyncRunsTest : public SyncFrameworkTest {};

// An error class of an adapter, raised without a message.
class ESilentAdapterError : public EVexaError {
public:
    // The empty text makes the run fall back on the name of the raised class, which
    // adapterErrorsKeepTheirTextOrTheExceptionsClassName looks for in the run's error.
    ESilentAdapterError() : EVexaError(QString()) {}
};

TEST_F(SyncRunsTest, secondStartOfARunningProfileStartsNothingAndMovesItsRowToTheTop) {
    // The adapter blocks until Release, so A is sure to be still running at its second start. If
    // it could end early, that start would be a legitimate new run and the test would check
    // nothing.
    TSyncAdapters::Register(stGoogle, Recorder(QStringLiteral("google"), true));
    const qint32 a = AddProfile(stGoogle, QStringLiteral("A"));
    const qint32 b = AddProfile(stGoogle, QStringLiteral("B"));
    StartSyncThread(a);
    StartSyncThread(b);
    // Two log entries mean that both adapters were entered. The count is still 2 at the end, which
    // shows that the second start of A never reached the adapter.
    ASSERT_TRUE(SpinUntil([&] { return Log.Get().size() == 2; }));
    TThreadsStatForm* form = ThreadsStatForm();
    ASSERT_TRUE(form);
    // The latest start is on top: B after the first two starts, then A again once its repeated
    // start has moved the existing row up.
    EXPECT_EQ(form->RunOf(form->ThreadsVT->topLevelItem(0)), RunOf(b));
    TBaseSynchrThread* first = RunOf(a);
    StartSyncThread(a);
    EXPECT_EQ(ListedRuns(), 2);
    EXPECT_EQ(RunOf(a), first);
    EXPECT_EQ(form->RunOf(form->ThreadsVT->topLevelItem(0)), first);
    Release = true;
    ASSERT_TRUE(Ended(a) && Ended(b));
    EXPECT_EQ(Log.Get().size(), 2);
}

TEST_F(SyncRunsTest, failedRunIsReplacedByANewOneAndCleanOnesAreSweptAtTheNextStart) {
    std::atomic<int> calls{0};
    // The first call throws and later ones return normally, so the same profile gives a failed run
    // and then a clean one. The counter is atomic because the adapter runs on the run's thread
    // while the test reads it here.
    TSyncAdapters::Register(stGoogle, [&](TDB&, TThreadParam&, TSynchrThread&) {
        if (++calls == 1) throw EVexaError(QStringLiteral("server said no"));
    });
    const qint32 a = AddProfile(stGoogle, QStringLiteral("A"));
    StartSyncThread(a);
    ASSERT_TRUE(Ended(a));
    // Read this pointer only before the next start of A: that start puts a new run in the place of
    // the failed one.
    TBaseSynchrThread* failed = RunOf(a);
    EXPECT_EQ(failed->Error(), QStringLiteral("server said no"));
    bool finished = false, hasError = false;
    EXPECT_TRUE(GetSyncThreadState(a, finished, hasError));
    EXPECT_TRUE(finished && hasError);
    // The same through the shell's interface, as the AI's sync runner reads it.
    InstallSyncFramework();
    SetSyncDatabaseProvider([this]() -> TDB* { return DB.get(); });
    ISyncShell* shell = ShellInterface<ISyncShell>();
    ASSERT_TRUE(shell);
    const ISyncShell::TSyncThreadState state = shell->GetSyncThreadState(a);
    EXPECT_TRUE(state.Registered && state.Finished && state.Failed);
    // An id without a listed run must come back as not registered, which the runner can tell from
    // a run that has ended.
    EXPECT_FALSE(shell->GetSyncThreadState(a + 1000).Registered);
    // The rest of the test starts and reads its runs directly and needs neither the shell
    // interface nor the stop hook.
    UnregisterShellInterface<ISyncShell>(shell);
    SetStopSyncThreadHook({});
    StartSyncThread(a);
    ASSERT_TRUE(Ended(a));
    // Still one entry: the failed run was replaced, not kept beside the new one. Its error went
    // with it.
    EXPECT_EQ(ListedRuns(), 1);
    EXPECT_TRUE(RunOf(a)->Error().isEmpty());
    EXPECT_EQ(calls.load(), 2);
    const qint32 b = AddProfile(stGoogle, QStringLiteral("B"));
    StartSyncThread(b);
    // The clean run of A went with B's start.
    EXPECT_EQ(RunOf(a), nullptr);
    ASSERT_TRUE(Ended(b));
    // Both flags are still true from the call further up, so the check after this one also shows
    // that the lookup resets them when it finds no run.
    EXPECT_FALSE(GetSyncThreadState(a, finished, hasError));
    EXPECT_FALSE(finished || hasError);
}

TEST_F(SyncRunsTest, adapterErrorsKeepTheirTextOrTheExceptionsClassName) {
    struct TCase {
        const char* Name;
        std::function<void()> Raise;
        QString Expected;
    } cases[] = {
        {"program error", [] { throw EVexaError(QStringLiteral("quota exceeded")); }, QStringLiteral("quota exceeded")},
        {"empty program error", [] { throw ESilentAdapterError(); }, QStringLiteral("ESilentAdapterError")},
        {"standard error", [] { throw std::runtime_error("socket closed"); }, QStringLiteral("socket closed")},
        {"no exception class", [] { throw 42; }, QStringLiteral("int")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Registering the type again replaces the adapter of the previous case. That run has
        // already ended by then, because every pass waits for its own run.
        TSyncAdapters::Register(stToodledo, [&c](TDB&, TThreadParam&, TSynchrThread&) { c.Raise(); });
        const qint32 id = AddProfile(stToodledo, QString::fromUtf8(c.Name));
        StartSyncThread(id);
        ASSERT_TRUE(Ended(id));
        // Looks for the expected text inside the error instead of comparing the whole, since a
        // class name may come with its namespaces, as ESilentAdapterError sits in two of them.
        EXPECT_TRUE(RunOf(id)->Error().contains(c.Expected)) << RunOf(id)->Error().toStdString();
    }
}

TEST_F(SyncRunsTest, offlineOnlyTheLocalTypesStartAndNoStatisticsGoOut) {
    for (int type : {int(stUnknown), int(stOutlook), int(stImpiCal), int(stiPhone), int(stAndroid), int(stGoogle),
                     int(stCalDav), int(stiCalFeed), int(stVexaServer)}) {
        SCOPED_TRACE(type);
        // The password keeps the CalDAV profile from asking for a login, which would open a prompt
        // that nobody answers here.
        const qint32 id = AddProfile(type, QStringLiteral("P%1").arg(type), QStringLiteral("pw"));
        // The flag is set just around the start because the refusal is decided there: a refused
        // profile gets no run in the list at all, rather than a run that fails.
        OfflineMode = true;
        StartSyncThread(id);
        OfflineMode = false;
        const bool local = type == stUnknown || type == stOutlook || type == stImpiCal || type == stiPhone ||
                           type == stAndroid;
        // StartSyncThread lists the run before it returns, so this can be checked without waiting.
        // How the run ends does not matter here, as the test registers no adapters.
        EXPECT_EQ(RunOf(id) != nullptr, local);
        if (local) ASSERT_TRUE(Ended(id));
    }
    EXPECT_TRUE(Events.Get().isEmpty());
    const qint32 google = AddProfile(stGoogle, QStringLiteral("G"));
    const qint32 server = AddProfile(stVexaServer, QStringLiteral("S"));
    StartSyncThread(google);
    StartSyncThread(server);
    // Compared right after the two starts, without a wait: the start itself reports the type, in
    // start order. A later failure of the run for want of an adapter does not take the event back.
    EXPECT_EQ(Events.Get(),
              (QStringList{TThreadParamList::GetSyncTypeName(stGoogle), QStringLiteral("Vexa Server")}));
    ASSERT_TRUE(Ended(google) && Ended(server));
}

TEST_F(SyncRunsTest, iCloudRunsCalDAVThenCardDAVByTheProfilesItemTypes) {
    // The CalDAV part of an iCloud run gets this root as its address, so the expected log lines
    // show where the URL came from. The CardDAV adapter is handed an empty URL, hence the entry
    // that ends after its space.
    TSyncAdapters::SetICloudCalDAVRoot(QStringLiteral("https://calendars.test/"));
    TSyncAdapters::RegisterCalDAV([this](TDB&, const QString& URL, TThreadParam&, TSynchrThread&) {
        Log.Add(QStringLiteral("caldav ") + URL);
    });
    TSyncAdapters::RegisterCardDAV([this](TDB&, const QString& URL, TThreadParam&, TSynchrThread&) {
        Log.Add(QStringLiteral("carddav ") + URL);
    });
    struct TCase {
        TItemTypes Types;
        QStringList Expected;
    } cases[] = {
        {ItemTypeBit(itContact), {QStringLiteral("carddav ")}},
        {ItemTypeBit(itTask), {QStringLiteral("caldav https://calendars.test/")}},
        {ItemTypeBit(itToDo), {QStringLiteral("caldav https://calendars.test/")}},
        {ItemTypeBit(itTask) | ItemTypeBit(itContact),
         {QStringLiteral("caldav https://calendars.test/"), QStringLiteral("carddav ")}},
        {ItemTypeBit(itNote), {}},
    };
    // Tasks and to-dos both lead to CalDAV and contacts to CardDAV. With both bits set a single
    // run calls the two adapters in turn, calendar first. Notes alone call neither, and the run
    // still ends without an error.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Types);
        // Cleared without taking the log's lock, which works because the run of the previous case
        // has ended and no adapter thread is adding to it.
        Log.Calls.clear();
        const qint32 id = AddProfile(stiCloud, QStringLiteral("iCloud"), QStringLiteral("pw"), c.Types);
        StartSyncThread(id);
        ASSERT_TRUE(Ended(id));
        EXPECT_EQ(Log.Get(), c.Expected);
        EXPECT_TRUE(RunOf(id)->Error().isEmpty());
    }
}

TEST_F(SyncRunsTest, typesWithoutWorkEndCleanlyAndTypesWithoutARegisteredAdapterFail) {
    struct TCase {
        int StoredType; // written to the row as it is
        bool Fails;
    } cases[] = {
        {stExchange, false}, {stYahoo, false}, {stUnknown, false}, {-3, false}, {45, false},
        {stGoogle, true},    {stCalDav, true}, {stOwnCloud, true}, {stVexaServer, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.StoredType);
        const qint32 id = AddProfile(stExchange, QStringLiteral("T%1").arg(c.StoredType), QStringLiteral("pw"));
        // The profile is stored with a valid type and the column is then overwritten, so that
        // values outside the known types, such as -3 and 45, reach the run as they would from a
        // damaged or foreign row.
        SetColumn(id, QStringLiteral("SYNCTYPE"), c.StoredType);
        StartSyncThread(id);
        ASSERT_TRUE(Ended(id));
        const QString error = RunOf(id)->Error();
        if (c.Fails) {
            const int shown = c.StoredType;
            // The prefix is the fixture's text 6312, "No adapter for %s", with the caption of the
            // type filled in.
            EXPECT_EQ(error, QStringLiteral("No adapter for ") + TSynchrThread::SyncTypeCaption(shown));
            // Its row in the status window is titled with the profile.
            TStatusPtr status = RunOf(id)->GetStatus();
            ASSERT_TRUE(status);
            EXPECT_EQ(status->Title(), QStringLiteral("T%1").arg(c.StoredType));
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
}

TEST_F(SyncRunsTest, deletedProfileEndsAtOnceWithoutError) {
    TSyncAdapters::Register(stGoogle, Recorder(QStringLiteral("google")));
    const qint32 id = AddProfile(stGoogle, QStringLiteral("gone"));
    // A run that went on with a default profile after finding no row might be dispatched as
    // stUnknown. This adapter would log that, so the empty log rules out both the old type and the
    // default.
    TSyncAdapters::Register(stUnknown, Recorder(QStringLiteral("never")));
    DeleteRow(id);
    StartSyncThread(id);
    // The start does not check that the profile exists: the run is listed and started, finds no
    // row on its own thread and ends.
    ASSERT_TRUE(Ended(id));
    EXPECT_TRUE(RunOf(id)->Error().isEmpty());
    EXPECT_TRUE(Log.Get().isEmpty());
}

TEST_F(SyncRunsTest, davLoginPromptStoresTheProfileOnlyWithRememberAndEndsQuietlyWhenCancelled) {
    TSyncAdapters::RegisterCalDAV([this](TDB&, const QString& URL, TThreadParam& Profile, TSynchrThread&) {
        Log.Add(QStringLiteral("caldav %1 %2").arg(URL, Profile.Password()));
    });
    TSyncAdapters::RegisterCardDAV([this](TDB&, const QString& URL, TThreadParam& Profile, TSynchrThread&) {
        Log.Add(QStringLiteral("carddav %1 %2").arg(URL, Profile.Password()));
    });
    struct TCase {
        int Type;
        int Answer; // 0 cancel, 1 OK, 2 OK with remember
        QString Logged;
        QString Stored;
    } cases[] = {
        {stCalDav, 2, QStringLiteral("caldav https://dav.test/cal pw1"), QStringLiteral("pw1")},
        {stCardDav, 1, QStringLiteral("carddav https://dav.test/cal pw1"), QString()},
        {stCalDav, 0, QString(), QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        Log.Calls.clear();
        // The answerer must be in place before the start, as the run prompts as soon as it finds
        // no password. It lives for one pass, so its call count covers one case.
        TPromptAnswerer answers;
        if (c.Answer == 0)
            answers.AnswerCancel();
        else
            answers.AnswerLogin(QStringLiteral("bob"), QStringLiteral("pw1"), c.Answer == 2);
        // Built by hand because AddProfile always stores the login "ann" and sets no URL, while
        // this case needs an address and empty credentials.
        TThreadParamList list(*DB);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(TSyncType(c.Type));
        p.SetName(QStringLiteral("Team"));
        p.SetURL(QStringLiteral("https://dav.test/cal"));
        p.Store(false);
        StartSyncThread(p.idThreadParam());
        ASSERT_TRUE(Ended(p.idThreadParam()));
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Team"));
        // In the second case the adapter still gets pw1 although remember is off: the answer
        // applies to this run and the row stays empty. After a cancel the adapter is not called,
        // and the run counts as ended without error.
        EXPECT_EQ(Log.Get(), c.Logged.isEmpty() ? QStringList() : QStringList{c.Logged});
        EXPECT_TRUE(RunOf(p.idThreadParam())->Error().isEmpty());
        // Loaded again from the database, since the object in the first list would not show what
        // the run stored in the row.
        TThreadParamList reread(*DB);
        reread.Load(p.idThreadParam());
        ASSERT_EQ(reread.Count(), 1);
        EXPECT_EQ(reread[0]->Password(), c.Stored);
        EXPECT_EQ(reread[0]->Login(), c.Answer == 2 ? QStringLiteral("bob") : QString());
    }
}

TEST_F(SyncRunsTest, stoppedBusyRunEndsWithoutErrorAndCancelSet) {
    TSyncAdapters::Register(stGoogle, [this](TDB&, TThreadParam& Profile, TSynchrThread& Thread) {
        ShowStatus(Profile.Name(), QStringLiteral("Reading calendars"), 4, true);
        // Logged after ShowStatus, so the test's wait for a log entry also guarantees that the
        // run's status is there to read.
        Log.Add(QStringLiteral("status"));
        Block(Thread);
        // An error after the stop does not count.
        throw EVexaError(QStringLiteral("aborted by stop"));
    });
    const qint32 id = AddProfile(stGoogle, QStringLiteral("Work"));
    StartSyncThread(id);
    ASSERT_TRUE(SpinUntil([&] { return !Log.Get().isEmpty(); }));
    TBaseSynchrThread* run = RunOf(id);
    ASSERT_TRUE(run->GetStatus());
    EXPECT_EQ(TThreadsStatForm::SyncThreadStateText(*run), QStringLiteral("Reading calendars"));
    EXPECT_TRUE(IsSyncRunning());
    StopSyncThread(id);
    EXPECT_EQ(TThreadsStatForm::SyncThreadStateText(*run), QStringLiteral("Stopping"));
    ASSERT_TRUE(Ended(id));
    // The run pointer is still good here. Ended restarts the sweep timer, but the sweep needs this
    // thread's event loop, and nothing turns it between here and the end of the test.
    EXPECT_TRUE(run->Error().isEmpty());
    ASSERT_TRUE(run->GetStatus());
    EXPECT_TRUE(run->GetStatus()->Cancel);
    EXPECT_EQ(TThreadsStatForm::SyncThreadStateText(*run), QStringLiteral("Cancelled"));
    EXPECT_FALSE(IsSyncRunning());
}

// The phone adapters' message loop: messages reach the run's handler with
// their parameters, a failing handler goes through FOnError, and a stop wakes
// the waiting loop at once.
TEST_F(SyncRunsTest, messageLoopDispatchesThreadMessagesAndAStopWakesItAtOnce) {
    // The factory decides the class of the run's thread, the adapter registered below what it
    // does. Both are needed: without the factory the run is no TLoopRun and the cast further down
    // gives null.
    TSyncAdapters::RegisterThreadFactory(stAndroid, [](qint32 id, TDB& DB) -> std::unique_ptr<TBaseSynchrThread> {
        return std::make_unique<TLoopRun>(id, DB, stAndroid);
    });
    TSyncAdapters::Register(stAndroid, [this](TDB&, TThreadParam&, TSynchrThread& Thread) {
        Thread.FOnError = [this](TSynchrThread&) { Log.Add(QStringLiteral("on error")); };
        Thread.ExecuteMessages();
        Log.Add(QStringLiteral("left loop"));
    });
    const qint32 id = AddProfile(stAndroid, QStringLiteral("Phone"));
    StartSyncThread(id);
    auto* run = dynamic_cast<TLoopRun*>(RunOf(id));
    ASSERT_TRUE(run);
    // Wait is true while the run sits in its message loop. Such a run does not count as running
    // but as a waiting server, which the next two checks tell apart.
    ASSERT_TRUE(SpinUntil([&] { return run->Wait(); }));
    EXPECT_FALSE(IsSyncRunning());
    EXPECT_TRUE(IsSyncServerWaiting());
    run->PostThreadMessage(2024, 7, 9);
    run->PostThreadMessage(2024, -1, 0);
    run->PostThreadMessage(1300, 1, 2);
    // Three messages give four entries: the one with -1 is logged first, then throws, and FOnError
    // adds "on error". The 1300 message after it shows that the loop goes on after a failing
    // handler.
    ASSERT_TRUE(SpinUntil([&] { return Log.Get().size() == 4; }));
    EXPECT_EQ(Log.Get(), (QStringList{QStringLiteral("msg 2024 7 9"), QStringLiteral("msg 2024 -1 0"),
                                      QStringLiteral("on error"), QStringLiteral("msg 1300 1 2")}));
    ASSERT_TRUE(SpinUntil([&] { return run->Wait(); }));
    QElapsedTimer clock;
    clock.start();
    StopSyncThread(id);
    ASSERT_TRUE(Ended(id));
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    EXPECT_EQ(Log.Get().last(), QStringLiteral("left loop"));
    // The handler's exception went to FOnError and did not become the error of the run.
    EXPECT_TRUE(run->Error().isEmpty());
    EXPECT_FALSE(run->Wait());
}

TEST_F(SyncRunsTest, stopThreadsEventEndsOnlyWaitingRunsAndReturnsAfterTheyLeftTheirLoops) {
    TSyncAdapters::RegisterThreadFactory(stAndroid, [](qint32 id, TDB& DB) -> std::unique_ptr<TBaseSynchrThread> {
        return std::make_unique<TLoopRun>(id, DB, stAndroid);
    });
    TSyncAdapters::Register(stAndroid, [](TDB&, TThreadParam&, TSynchrThread& Thread) {
        Thread.ExecuteMessages();
        // Leaving the loop takes a moment the event must wait for.
        QThread::msleep(150);
    });
    TSyncAdapters::Register(stGoogle, Recorder(QStringLiteral("google"), true));
    const qint32 phone = AddProfile(stAndroid, QStringLiteral("Phone"));
    const qint32 busy = AddProfile(stGoogle, QStringLiteral("Busy"));
    StartSyncThread(phone);
    StartSyncThread(busy);
    // Both conditions matter: the event ends runs that are waiting at that moment, so the phone
    // must already be in its loop, and the other run must be inside its adapter to count as busy.
    ASSERT_TRUE(SpinUntil([&] { return RunOf(phone)->Wait() && !Log.Get().isEmpty(); }));
    TDBEvents::DoEvent(dbeStopThreads);
    // Checked straight after the event with no wait in between, so the event itself must have held
    // on until the phone left its loop.
    EXPECT_FALSE(RunOf(phone)->Wait());
    EXPECT_TRUE(RunOf(phone)->Terminated());
    EXPECT_FALSE(RunOf(busy)->Terminated());
    EXPECT_TRUE(IsSyncRunning());
    ASSERT_TRUE(Ended(phone));
    // The event left the busy run alone, so it blocks until this flag is set; without it the wait
    // below would run into its time limit.
    Release = true;
    ASSERT_TRUE(Ended(busy));
}

TEST_F(SyncRunsTest, secretsOfTheProfileNeverReachTheErrorOrTheHint) {
    const QString secret = QStringLiteral("s3cr3t-Tok3n-4711");
    TSyncAdapters::Register(stToodledo, [&](TDB&, TThreadParam& Profile, TSynchrThread& Thread) {
        // The profile as a careless adapter would log it.
        const QString dump = QStringLiteral("profile %1 Password=%2\r\n").arg(Profile.Name(), Profile.Password()) +
                             Profile.Params().Text();
        // The same dump goes out by three routes, the action log, the hint and the error, because
        // the masking has to hold on each of them.
        AddLog(dump);
        Thread.SetHint(dump);
        throw EVexaError(dump);
    });
    TThreadParamList list(*DB);
    TThreadParam& p = *list.AddNew();
    p.SetSyncType(stToodledo);
    p.SetName(QStringLiteral("Tasks"));
    p.SetPassword(secret);
    // The token contains the password as its first part. Masking just the password inside it would
    // leave "***-refresh", which is why the checks look for the ending as well.
    p.Params().SetValue(QStringLiteral("RefreshToken"), secret + QStringLiteral("-refresh"));
    p.Store(false);
    ClearActionLogForTesting();
    StartSyncThread(p.idThreadParam());
    ASSERT_TRUE(Ended(p.idThreadParam()));
    TBaseSynchrThread* run = RunOf(p.idThreadParam());
    // Shows that the error keeps its ordinary text. Without this, an error that was dropped
    // altogether would pass the checks for missing secrets.
    EXPECT_TRUE(run->Error().startsWith(QStringLiteral("profile Tasks"))) << run->Error().toStdString();
    // The run's own texts mask every secret of the profile; the log's
    // scrubber masks the password line.
    for (const QString& text : {run->Error(), run->Hint()}) {
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("-refresh"))) << text.toStdString();
    }
    const QString log = ActionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("profile Tasks Password=***"))) << log.toStdString();
    // The run logs its failure masked too, and the scrubber masks the
    // profile's token line wherever it is logged.
    EXPECT_TRUE(log.contains(QStringLiteral("failed: profile Tasks Password=***"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("-refresh"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("RefreshToken=***"))) << log.toStdString();
}

// A deleted profile stops its run through the profiles' stop hook.
TEST_F(SyncRunsTest, deletingAProfileStopsItsRun) {
    TSyncAdapters::Register(stGoogle, Recorder(QStringLiteral("google"), true));
    const qint32 id = AddProfile(stGoogle, QStringLiteral("Doomed"));
    StartSyncThread(id);
    ASSERT_TRUE(SpinUntil([&] { return !Log.Get().isEmpty(); }));
    TThreadParamList list(*DB);
    list.LoadAll();
    // DeleteParam goes through the stop hook, unlike the fixture's DeleteRow, which just runs SQL.
    // Release stays false, so the stop is what ends the blocked adapter.
    ASSERT_TRUE(list.DeleteParam(id));
    ASSERT_TRUE(Ended(id));
    EXPECT_TRUE(RunOf(id)->Terminated());
    EXPECT_TRUE(RunOf(id)->Error().isEmpty());
}

// The feed type runs the import folder's feed run on the run's thread: a
// feed address where nothing listens ends the run with the failure.
TEST_F(SyncRunsTest, feedProfileRunsTheFeedImportOnItsThread) {
    TThreadParamList list(*DB);
    TThreadParam& p = *list.AddNew();
    p.SetSyncType(stiCalFeed);
    p.SetName(QStringLiteral("Feed"));
    p.SetURL(QStringLiteral("http://127.0.0.1:9/closed.ics"));
    p.SetRunEvery(60);
    p.Store(false);
    StartSyncThread(p.idThreadParam());
    ASSERT_TRUE(Ended(p.idThreadParam()));
    EXPECT_FALSE(RunOf(p.idThreadParam())->Error().isEmpty());
    // The test registers nothing for the feed type. A missing adapter would also give an error, so
    // this check makes sure the failure came from the feed import itself.
    EXPECT_FALSE(RunOf(p.idThreadParam())->Error().startsWith(QStringLiteral("No adapter")));
}

// One row without items behind it is enough to open the decision window. The callers keep it in a
// variable because the outcome is read back from its Direction.
TSynchrDecisions OneDecision() {
    return {{static_cast<TVexaItem*>(nullptr), nullptr, 0, QStringLiteral("Remote"), QStringLiteral("remote"),
             TDateTime()}};
}

// A run waits in the decision window while the list is released: the window
// closes, the run gets false and skip, and the release returns.
TEST_F(SyncRunsTest, releaseWithRunsBusyAndOneInTheDecisionWindowReturns) {
    // -1 stands for "not answered yet": the results checked below are 0 for false and 2 for skip,
    // so a run that never came back from SynchrItems cannot pass.
    std::atomic<int> answer{-1};
    std::atomic<int> action{-1};
    TSyncAdapters::Register(stGoogle, [&](TDB&, TThreadParam&, TSynchrThread& Thread) {
        TSynchrDecisions items = OneDecision();
        answer = Thread.SynchrItems(items, QStringLiteral("A\rB\rC\rD"), QStringLiteral("Pick"));
        action = items[0].Direction;
    });
    TSyncAdapters::Register(stToodledo, Recorder(QStringLiteral("busy"), true));
    const qint32 asking = AddProfile(stGoogle, QStringLiteral("Asking"));
    const qint32 busy = AddProfile(stToodledo, QStringLiteral("Busy"));
    // Started first so that it is listed and blocked in its adapter when the release comes; the
    // release then has to end one run that is working and one that waits for the user.
    StartSyncThread(busy);
    bool released = false;
    auto shown = Once<TSynchrForm>([&](TSynchrForm*) {
        // Called from inside the modal window's own event loop. The run waits for the window and
        // the release waits for the run, so the release has to close the window first or neither
        // would return.
        FreeSyncThreads();
        released = true;
    });
    StartSyncThread(asking);
    ASSERT_TRUE(SpinUntil([&] { return released; }));
    EXPECT_TRUE(*shown);
    EXPECT_EQ(SyncThreads(), nullptr);
    EXPECT_EQ(SyncThreadsLock(), nullptr);
    // No further wait is needed: the release returns after the runs have ended, so the adapter has
    // already stored its answer.
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(action.load(), 2);
    EXPECT_TRUE(SpinUntil([] { return !QApplication::activeModalWidget(); }));
}

// A profile deleted while its run waits in the decision window: the reload
// takes the run off, the window closes and the reload returns.
TEST_F(SyncRunsTest, reloadAfterTheProfileWentEndsARunWaitingInTheDecisionWindow) {
    std::atomic<int> answer{-1};
    TSyncAdapters::Register(stGoogle, [&](TDB&, TThreadParam&, TSynchrThread& Thread) {
        TSynchrDecisions items = OneDecision();
        answer = Thread.SynchrItems(items, QStringLiteral("A\rB\rC\rD"), QStringLiteral("Pick"));
    });
    const qint32 id = AddProfile(stGoogle, QStringLiteral("Asking"));
    // Started idle, the manager plans no runs of its own, so the run started by hand is the one
    // the reload meets.
    StartThreadManager(false);
    bool reloaded = false;
    auto shown = Once<TSynchrForm>([&](TSynchrForm*) {
        // Deleting the row by SQL bypasses the stop hook. The reload alone must notice that the
        // profile is gone and end its run.
        DeleteRow(id);
        ReloadSyncSchedule();
        reloaded = true;
    });
    StartSyncThread(id);
    ASSERT_TRUE(SpinUntil([&] { return reloaded; }));
    EXPECT_TRUE(*shown);
    EXPECT_EQ(RunOf(id), nullptr);
    EXPECT_EQ(answer.load(), 0);
    // The row in the status window has to go together with the run, or it would refer to a run
    // that is no longer listed.
    EXPECT_EQ(ThreadsStatForm()->ThreadsVT->topLevelItemCount(), 0);
}

} // namespace
} // namespace vexatest
