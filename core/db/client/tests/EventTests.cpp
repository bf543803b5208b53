/*
 * Runs the event component against real databases and checks its name list, registration, alerts,
 * failures and hand-over between threads. A recording library sits between the component and the
 * client; its call counters tell a test how far the waiting threads have come. The usual path is
 * to register, wait until the first completion has primed the counts and the wait is queued again,
 * post from a second connection, and then compare the alerts. Waiting goes through ProcessUntil or
 * ProcessFor, because work handed over to the test's thread has to be served there. The counters
 * add up within a test until they are reset.
 */
#include "core/db/client/IBEvents.h"

#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/client/tests/EventStress.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using vexatest::ExecuteImmediate;
using vexatest::TempDatabase;

namespace {

using vexatest::ProcessFor;
using vexatest::ProcessUntil;

// A refusal that does not count as a lost connection: OnError gets it and the database stays
// connected.
constexpr ISC_STATUS BadDbHandle = 335544324;

// Records the event calls of the client, forwarding them; tests refuse queues
// and make counting fail through it.
class TEventLibrary : public TGDSLibraryDecorator {
public:
    using TGDSLibraryDecorator::TGDSLibraryDecorator;

    // What one isc_event_block call was given. UnusedSlotsNull turns false when a slot from Count
    // up to IBMaxEventNames holds a pointer.
    struct TBlockCall {
        int Count;
        QList<QByteArray> Names;
        bool UnusedSlotsNull;
    };

    // The names are copied to byte arrays before the call is forwarded, so the record does not
    // depend on the caller's pointers staying valid.
    ISC_LONG isc_event_block(ISC_UCHAR** eventBuffer, ISC_UCHAR** resultBuffer, ISC_USHORT count,
                             const TEventNames& names) override {
        TBlockCall call{count, {}, true};
        for (int i = 0; i < IBMaxEventNames; ++i) {
            if (i < count)
                call.Names.append(QByteArray(names[i]));
            else if (names[i])
                call.UnusedSlotsNull = false;
        }
        {
            std::lock_guard lock(FMutex);
            FBlocks.push_back(call);
        }
        return TGDSLibraryDecorator::isc_event_block(eventBuffer, resultBuffer, count, names);
    }
    // Queues goes up before a refusal is looked at, so refused calls count as well and a test can
    // wait for them.
    ISC_STATUS isc_que_events(ISC_STATUS* s, isc_db_handle* db, ISC_LONG* id, short len, const ISC_UCHAR* epb,
                              ISC_EVENT_CALLBACK callback, void* arg) override {
        ++Queues;
        {
            std::lock_guard lock(FMutex);
            LastCallback = callback;
            LastArg = arg;
            LastLength = len;
        }
        // A refusal is a complete status vector: one code and the end marker. The real client is
        // not called, so no wait is outstanding afterwards.
        if (RefuseWith) {
            s[0] = isc_arg_gds;
            s[1] = RefuseWith;
            s[2] = isc_arg_end;
            return s[1];
        }
        return TGDSLibraryDecorator::isc_que_events(s, db, id, len, epb, callback, arg);
    }
    ISC_STATUS isc_cancel_events(ISC_STATUS* s, isc_db_handle* db, ISC_LONG* id) override {
        ++Cancels;
        return TGDSLibraryDecorator::isc_cancel_events(s, db, id);
    }
    // Counts goes up after the real counting and before the hook, so a hook that throws still
    // leaves its call counted.
    void isc_event_counts(ISC_ULONG* counts, short len, ISC_UCHAR* epb, const ISC_UCHAR* result) override {
        TGDSLibraryDecorator::isc_event_counts(counts, len, epb, result);
        ++Counts;
        // The hook is copied under the lock and run outside it. It can then take its time or
        // throw, and SetCountsHook can replace it meanwhile without destroying the one that runs.
        std::function<void()> hook;
        {
            std::lock_guard lock(FMutex);
            hook = CountsHook;
        }
        if (hook) hook();
    }
    // A null pointer is not counted. An event block has two buffers, so releasing one registered
    // group adds 2.
    ISC_LONG isc_free(ISC_SCHAR* p) override {
        if (p) ++Frees;
        return TGDSLibraryDecorator::isc_free(p);
    }

    // Counters of the calls made from here on (Frees keeps counting).
    void ResetCounters() {
        // After this the totals for one registration start from zero again, so Primed(1) cannot be
        // satisfied by the calls of an earlier one.
        Queues = 0;
        Cancels = 0;
        Counts = 0;
    }
    // Returns a copy, so the caller can index it while further calls append to the list.
    std::vector<TBlockCall> Blocks() {
        std::lock_guard lock(FMutex);
        return FBlocks;
    }
    void SetCountsHook(std::function<void()> hook) {
        std::lock_guard lock(FMutex);
        CountsHook = std::move(hook);
    }

    std::atomic<int> Queues{0}, Cancels{0}, Counts{0}, Frees{0};
    // Zero forwards the queue calls; another value refuses each of them with that code until it is
    // set back.
    std::atomic<ISC_STATUS> RefuseWith{0};
    // The arguments of the latest queue call, kept so that a test can call the component's
    // callback by itself.
    ISC_EVENT_CALLBACK LastCallback = nullptr;
    void* LastArg = nullptr;
    short LastLength = 0;

private:
    std::mutex FMutex;
    std::vector<TBlockCall> FBlocks;
    std::function<void()> CountsHook;
};

// All names go out in one block and so in one transaction. Repeating a name raises its count: A,
// A, A arrives as one alert of 3. A name must hold no quote, since it is put into the SQL text as
// it is.
void Post(TIBDatabase& db, const QStringList& names) {
    QString sql = QStringLiteral("execute block as begin ");
    for (const QString& n : names)
        sql += QStringLiteral("post_event '%1'; ").arg(n);
    ExecuteImmediate(db, sql + QStringLiteral("end"));
}

// Names(3) gives E02, E01, E00. The two digits make text order and number order agree for up to
// 100 names, so E15 is the last of 16.
QStringList Names(int n) {
    QStringList names;
    for (int i = n - 1; i >= 0; --i) // given in reverse: the list sorts them
        names << QStringLiteral("E%1").arg(i, 2, 10, QChar(u'0'));
    return names;
}

struct TAlert {
    QString Name;
    int Count;
    bool operator==(const TAlert&) const = default;
};

// googletest finds this by argument-dependent lookup and prints alerts readably when a comparison
// fails.
void PrintTo(const TAlert& a, std::ostream* os) {
    *os << a.Name.toStdString() << " x" << a.Count;
}

// The tests of the suite share one database file, but each has its own recording library and two
// attachments: Db for the listener and Peer for the posts.
class Events : public ::testing::Test {
protected:
    static void SetUpTestSuite() { File = new TempDatabase; }
    static void TearDownTestSuite() {
        delete File;
        File = nullptr;
    }

    void SetUp() override {
        // The recording library has to be installed before the attachments are made, as they take
        // the library in force at that time. Attached earlier, they would bypass the counters.
        Lib = std::make_shared<TEventLibrary>(ClientLibrary());
        Previous = SetClientLibraryForTesting(Lib);
        Db = File->Attach();
        Peer = File->Attach();
        // Failures of the waiting threads are collected as text instead of being displayed, so
        // that tests can count them.
        PreviousDisplay = SetEventFailureDisplay([this](const std::exception_ptr& e) {
            try {
                std::rethrow_exception(e);
            } catch (const EVexaError& error) {
                Shown << error.Message();
            } catch (...) {
                Shown << QStringLiteral("?");
            }
        });
    }
    void TearDown() override {
        // The component goes before its database. The display and the library are put back last,
        // so whatever the destruction still reports or calls goes to the recorders.
        Ev.reset();
        Db.reset();
        Peer.reset();
        SetEventFailureDisplay(PreviousDisplay);
        SetClientLibraryForTesting(Previous);
    }

    // A component on Db with the names, recording its alerts.
    TIBEvents& Make(const QStringList& names, bool registered = true) {
        // An earlier component is destroyed by this assignment, so references from a previous Make
        // are void afterwards.
        Ev = std::make_unique<TIBEvents>();
        Ev->SetEvents(names);
        Ev->SetDatabase(Db.get());
        Ev->OnEventAlert = [this](TObject* sender, const QString& name, qint32 count, bool&) {
            EXPECT_EQ(sender, Ev.get());
            Alerts.push_back({name, count});
        };
        // Registering comes last: it needs the names and the database, and the handler must be in
        // place before an alert can arrive.
        if (registered) Ev->SetRegistered(true);
        return *Ev;
    }
    // Every thread has had its first completion and queued again.
    bool Primed(int threads) {
        // A thread queues once on registration, counts its first completion and queues again,
        // which makes one count and two queue calls. Two threads thus need 2 and 4. A second
        // registration without a reset in between needs the sum of both.
        return ProcessUntil([&] { return Lib->Counts >= threads && Lib->Queues >= 2 * threads; });
    }
    // After the posts: the alerts have arrived and their threads queued again,
    // so anything else from the same completion would be in as well.
    bool AlertsIn(size_t n, int queues) {
        // queues is the total since the last reset. With one thread, priming takes 2 and the
        // completion that brings the alert makes it 3.
        return ProcessUntil([&] { return Alerts.size() >= n && Lib->Queues >= queues; });
    }

    static inline TempDatabase* File = nullptr;
    std::shared_ptr<TEventLibrary> Lib;
    IGDSLibraryPtr Previous;
    TEventFailureDisplay PreviousDisplay;
    std::unique_ptr<TIBDatabase> Db, Peer;
    std::unique_ptr<TIBEvents> Ev;
    std::vector<TAlert> Alerts;
    QStringList Shown;
};

// --- the names list -------------------------------------------------------

struct TListCase {
    const char* What;
    QStringList Added;
    QStringList Expected;
};

// Of names that differ only in case the first one given stays: b, A, a, C becomes A, b, C. Adding
// one by one and assigning the whole list must come to the same result.
TEST(EventList, KeepsNamesSortedWithoutCaseDuplicates) {
    const TListCase cases[] = {
        {"same name in lower case", {"CONTACT", "contact"}, {"CONTACT"}},
        {"sorted on insert", {"TASK", "CONTACT"}, {"CONTACT", "TASK"}},
        {"case-insensitive order", {"b", "A", "a", "C"}, {"A", "b", "C"}},
    };
    for (const TListCase& c : cases) {
        SCOPED_TRACE(c.What);
        TIBEvents added;
        for (const QString& n : c.Added)
            added.AddEvent(n);
        EXPECT_EQ(added.Events(), c.Expected);
        TIBEvents assigned;
        assigned.SetEvents(c.Added);
        EXPECT_EQ(assigned.Events(), c.Expected);
        // Without a database, filling the list registers nothing.
        EXPECT_FALSE(assigned.Registered());
    }
}

struct TInvalidCase {
    const char* What;
    QStringList Given;
    QStringList Expected;
    bool Raises;
};

// A name may have 63 characters. Longer ones are cut before duplicates are dropped, so two names
// that differ only in the 64th character become one.
TEST(EventList, CutsLongNamesDropsEmptyOnesAndRaisesInvalidEvent) {
    const QString x70(70, u'X'), x63(63, u'X'), y64(64, u'Y'), y63(63, u'Y');
    const TInvalidCase cases[] = {
        {"70 characters", {"A", x70}, {"A", x63}, true},
        {"64 characters", {y64}, {y63}, true},
        {"63 characters stay", {y63}, {y63}, false},
        {"empty name", {"", "B"}, {"B"}, true},
        {"equal once cut", {x63 + "1", x63 + "2", "A"}, {"A", x63}, true},
        {"cut sorts anew", {x63 + "B", x63 + "A1"}, {x63}, true},
    };
    for (const TInvalidCase& c : cases) {
        SCOPED_TRACE(c.What);
        TIBEvents ev;
        try {
            ev.SetEvents(c.Given);
            EXPECT_FALSE(c.Raises);
        } catch (const EIBClientError& e) {
            EXPECT_TRUE(c.Raises);
            EXPECT_EQ(e.SQLCode(), 81);
            EXPECT_EQ(e.Message(), "Invalid Event");
        }
        // Checked after the exception too: the list is already put right when the error is raised,
        // so the valid and the cut names are kept.
        EXPECT_EQ(ev.Events(), c.Expected);
    }
    TIBEvents added;
    // A single empty name raises and leaves the list as it was.
    EXPECT_THROW(added.AddEvent(QString()), EIBClientError);
    EXPECT_TRUE(added.Events().isEmpty());
}

// --- registration ---------------------------------------------------------

struct TGroupCase {
    int Names;
    std::vector<int> PerThread;
};

// Each group of up to fifteen names has a thread and an event block of its own, so 31 names make
// groups of 15, 15 and 1. With no names, registering starts nothing and the component stays
// unregistered.
TEST_F(Events, SplitsNamesIntoGroupsOfFifteen) {
    const TGroupCase cases[] = {{0, {}}, {1, {1}}, {15, {15}}, {16, {15, 1}}, {31, {15, 15, 1}}};
    for (const TGroupCase& c : cases) {
        SCOPED_TRACE(c.Names);
        // The record grows over all cases, so the blocks of this case start at the count taken
        // here.
        const size_t before = Lib->Blocks().size();
        TIBEvents& ev = Make(Names(c.Names));
        EXPECT_EQ(ev.Registered(), c.Names > 0);
        ASSERT_EQ(ev.ThreadCount(), int(c.PerThread.size()));
        const std::vector<TEventLibrary::TBlockCall> blocks = Lib->Blocks();
        ASSERT_EQ(blocks.size() - before, c.PerThread.size());
        QList<QByteArray> all;
        for (size_t g = 0; g < c.PerThread.size(); ++g) {
            const auto& block = blocks[before + g];
            EXPECT_EQ(block.Count, c.PerThread[g]);
            EXPECT_TRUE(block.UnusedSlotsNull);
            // Thread, group number and block share one order, which lets the test match them by
            // index.
            EXPECT_EQ(ev.Threads(int(g))->GetEventGroup(), int(g));
            EXPECT_EQ(ev.Threads(int(g))->EventNames(), block.Names);
            all += block.Names;
        }
        QList<QByteArray> expected;
        for (const QString& n : ev.Events())
            expected << n.toUtf8();
        EXPECT_EQ(all, expected); // every name once, in list order
        // Sorted, E15 is the sixteenth name and so stands alone in the second group.
        if (c.Names == 16) {
            EXPECT_EQ(blocks[before + 1].Names, QList<QByteArray>{"E15"});
        }
        Ev.reset();
    }
}

TEST_F(Events, RegisterRefusals) {
    TIBEvents none;
    none.SetEvents({"A"});
    try {
        none.RegisterEvents();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Database name is missing");
    }
    EXPECT_THROW(none.NativeHandle(), EIBClientError);
    EXPECT_FALSE(none.Registered());

    TIBEvents& ev = Make({"A", "B"});
    EXPECT_EQ(ev.NativeHandle(), Db->Handle());
    // The second registration is refused and must leave the first one, with its single thread,
    // untouched.
    try {
        ev.RegisterEvents();
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Events already registered");
    }
    EXPECT_TRUE(ev.Registered());
    EXPECT_EQ(ev.ThreadCount(), 1);

    ev.SetRegistered(false);
    // This attachment is created but not opened, so registering fails on the closed database and
    // must leave no half-started thread behind.
    auto closed = File->Attach(TempDatabase::Login(), false);
    ev.SetDatabase(closed.get());
    try {
        ev.SetRegistered(true);
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Cannot perform operation -- DB is not open");
    }
    EXPECT_FALSE(ev.Registered());
    EXPECT_EQ(ev.ThreadCount(), 0);
    // The component belongs to the fixture and outlives this local connection, so it lets go of it
    // here.
    ev.SetDatabase(nullptr);
}

// --- alerts ---------------------------------------------------------------

TEST_F(Events, FirstCompletionOnlyPrimesThenOneAlertCarriesAllPosts) {
    // A listener of its own binding has the server count A before this
    // component exists, so its first completion carries a count.
    auto otherLib = std::make_shared<TEventLibrary>(Previous);
    // Only the attachment made between the two switches uses the other library. The listener on it
    // then has counters of its own, and waiting for it does not mix with the calls seen by Lib.
    SetClientLibraryForTesting(otherLib);
    auto listenerDb = File->Attach();
    SetClientLibraryForTesting(Lib);
    TIBEvents other;
    other.SetEvents({"A"});
    other.SetDatabase(listenerDb.get());
    other.SetRegistered(true);
    ASSERT_TRUE(ProcessUntil([&] { return otherLib->Queues >= 2; }));
    Post(*Peer, {"A"});
    // The third queue call shows that the posted A has been counted, so the server holds a count
    // for A before the next component registers.
    ASSERT_TRUE(ProcessUntil([&] { return otherLib->Queues >= 3; }));
    Make({"A"});
    ASSERT_TRUE(Primed(1));
    // The first completion may carry a count from before the registration; it serves as the base
    // and must not be reported.
    EXPECT_TRUE(Alerts.empty());
    Post(*Peer, {"A", "A", "A"});
    ASSERT_TRUE(AlertsIn(1, 3));
    EXPECT_EQ(Alerts, (std::vector<TAlert>{{"A", 3}}));
    // An alert carries the difference to the completion before it, so this one says 1 and not 4.
    Post(*Peer, {"A"});
    ASSERT_TRUE(AlertsIn(2, 4));
    EXPECT_EQ(Alerts, (std::vector<TAlert>{{"A", 3}, {"A", 1}}));
}

// One completion gives one alert for each name whose count went up. NOTE was not posted and gets
// none, and the order is that of the sorted list, not that of the posts.
TEST_F(Events, NamesPostedTogetherAlertInListOrder) {
    Make({"TASK", "CONTACT", "NOTE"});
    ASSERT_TRUE(Primed(1));
    Post(*Peer, {"TASK", "CONTACT", "TASK"});
    ASSERT_TRUE(AlertsIn(2, 3));
    EXPECT_EQ(Alerts, (std::vector<TAlert>{{"CONTACT", 1}, {"TASK", 2}}));
}

TEST_F(Events, NameInTheSecondGroupAlerts) {
    Make(Names(16));
    ASSERT_TRUE(Primed(2));
    Post(*Peer, {"E15", "E00"});
    // Two threads make 4 queue calls when primed, and each queues once more after its alert, which
    // gives 6.
    ASSERT_TRUE(AlertsIn(2, 6));
    // The alerts come from two threads in no fixed order, so they are sorted before the
    // comparison.
    std::sort(Alerts.begin(), Alerts.end(), [](const TAlert& a, const TAlert& b) { return a.Name < b.Name; });
    EXPECT_EQ(Alerts, (std::vector<TAlert>{{"E00", 1}, {"E15", 1}}));
}

// AddEvent raises for the long name, yet the running registration has already been renewed with
// the 63 characters that were kept.
TEST_F(Events, RegistrationInForceTakesTheCutName) {
    TIBEvents& ev = Make({"A"});
    const QString longName(70, u'L');
    EXPECT_THROW(ev.AddEvent(longName), EIBClientError);
    EXPECT_TRUE(ev.Registered());
    const QString cut = longName.left(63);
    EXPECT_EQ(Lib->Blocks().back().Names, (QList<QByteArray>{"A", cut.toUtf8()}));
    Lib->ResetCounters(); // the new group queues only once this thread serves it
    ASSERT_TRUE(Primed(1));
    Post(*Peer, {cut});
    ASSERT_TRUE(AlertsIn(1, 3));
    EXPECT_EQ(Alerts, (std::vector<TAlert>{{cut, 1}}));
}

TEST_F(Events, CloseUnregistersAndForceCloseLeavesTheThreads) {
    TIBEvents& ev = Make({"A"});
    ASSERT_TRUE(Primed(1));
    Db->Close();
    EXPECT_FALSE(ev.Registered());
    EXPECT_EQ(ev.ThreadCount(), 0);
    // The outstanding wait is not cancelled (a cancel can meet a delivery in
    // flight): the detach drops it.
    EXPECT_EQ(Lib->Cancels, 0);
    // Both buffers of the one event block are released on closing.
    EXPECT_EQ(Lib->Frees, 2);

    Db->Open();
    EXPECT_FALSE(ev.Registered()); // AutoRegister is off
    ev.SetRegistered(true);
    // The counters were not reset: the first registration left 1 count and 2 queue calls, so the
    // second one has to bring them to 2 and 4.
    ASSERT_TRUE(Primed(2));
    // A forced close does not end the registration. The component still reports it, with its
    // thread, until it is unregistered explicitly, and only then is the second block released.
    Db->ForceClose();
    EXPECT_TRUE(ev.Registered());
    EXPECT_EQ(ev.ThreadCount(), 1);
    ev.UnRegisterEvents();
    EXPECT_EQ(Lib->Cancels, 0); // the wait went with the attachment
    EXPECT_EQ(Lib->Frees, 4);
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(Events, AutoRegisterFollowsTheConnection) {
    TIBEvents& ev = Make({"A"}, false);
    Db->Close();
    // Switching it on while the database is closed only takes effect at the next opening.
    ev.SetAutoRegister(true);
    EXPECT_FALSE(ev.Registered());
    Db->Open();
    EXPECT_TRUE(ev.Registered());
    Db->Close();
    EXPECT_FALSE(ev.Registered());
    ev.SetAutoRegister(false);
    Db->Open();
    EXPECT_FALSE(ev.Registered());
    ev.SetAutoRegister(true); // switched on with the database attached
    EXPECT_TRUE(ev.Registered());
}

TEST_F(Events, DatabaseChangeMovesTheRegistration) {
    TIBEvents& ev = Make({"A"});
    auto other = File->Attach();
    // Changing the database of a registered component ends the registration on the old connection
    // and makes it again on the new one.
    ev.SetDatabase(other.get());
    EXPECT_TRUE(ev.Registered());
    EXPECT_EQ(ev.NativeHandle(), other->Handle());
    // Calls made for the first registration must not satisfy the Primed check below.
    Lib->ResetCounters();
    Db->Close(); // no longer its notifier
    EXPECT_TRUE(ev.Registered());
    ASSERT_TRUE(Primed(1));
    Post(*Peer, {"A"});
    ASSERT_TRUE(ProcessUntil([&] { return !Alerts.empty(); }));
    EXPECT_EQ(Alerts, (std::vector<TAlert>{{"A", 1}}));
    // When the connection is destroyed, the component drops its pointer to it.
    other.reset();
    EXPECT_EQ(ev.Database(), nullptr);
}

TEST_F(Events, FreedDatabaseUnregistersAndIsForgotten) {
    // Both ways must release exactly one block: destroying an open connection, and destroying one
    // whose forced close had left the registration standing.
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        auto own = File->Attach();
        TIBEvents ev;
        ev.SetEvents({"A"});
        ev.SetDatabase(own.get());
        ev.SetRegistered(true);
        const int frees = Lib->Frees;
        if (forced) own->ForceClose();
        own.reset();
        EXPECT_EQ(ev.Database(), nullptr);
        EXPECT_FALSE(ev.Registered());
        EXPECT_EQ(Lib->Frees, frees + 2);
    }
}

// --- failures -------------------------------------------------------------

struct TQueueCase {
    const char* What;
    ISC_STATUS Refusal;
    bool LostHandler;
    int ErrorCode; // what OnError gets, -1 when not called
    bool StaysConnected;
};

// A refused queue call goes one of two ways. An ordinary refusal reaches OnError and the
// connection stays. A network read error closes the database, and OnError hears of it only when no
// OnConnectionLost handler is set.
TEST_F(Events, RefusedQueueGoesToOnErrorOrTheLostConnection) {
    const TQueueCase cases[] = {
        {"engine refusal", BadDbHandle, false, int(BadDbHandle), true},
        {"lost, no handler", isc_net_read_err_code, false, int(isc_net_read_err_code), false},
        {"lost, handler", isc_net_read_err_code, true, -1, false},
    };
    for (const TQueueCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The cases with a lost connection leave the database closed for the next one.
        if (!Db->Connected()) Db->Open();
        int lost = 0;
        Db->OnConnectionLost = c.LostHandler ? TNotifyEvent([&](TObject*) { ++lost; }) : TNotifyEvent();
        std::vector<int> errors;
        // Set before registering, so that the very first queue call is refused.
        Lib->RefuseWith = c.Refusal;
        TIBEvents& ev = Make({"A"}, false);
        ev.OnError = [&](TObject* sender, qint32 code) {
            EXPECT_EQ(sender, &ev);
            errors.push_back(code);
        };
        const int queues = Lib->Queues;
        ev.SetRegistered(true);
        ASSERT_TRUE(ProcessUntil([&] { return Lib->Queues > queues; })); // its hand-over has run whole
        Lib->RefuseWith = 0;
        EXPECT_EQ(errors, c.ErrorCode < 0 ? std::vector<int>{} : std::vector<int>{c.ErrorCode});
        EXPECT_EQ(lost, c.LostHandler ? 1 : 0);
        EXPECT_EQ(Db->Connected(), c.StaysConnected);
        EXPECT_TRUE(ev.Registered()); // the group waits on without a wait
        if (c.StaysConnected) {
            // The refused group has no wait with the engine and does not queue again by itself,
            // even though calls are forwarded again, so the post is neither counted nor alerted.
            Post(*Peer, {"A"});
            ProcessFor(100);
            EXPECT_TRUE(Alerts.empty());
            EXPECT_EQ(Lib->Counts, 0);
        }
        Ev.reset();
        EXPECT_TRUE(Shown.isEmpty());
    }
    // The handler refers to a variable of the loop, while Db lives until the fixture is torn down.
    Db->OnConnectionLost = nullptr;
}

struct TFailureCase {
    const char* What;
    std::function<void()> Counting; // runs in the waiting thread's counting step
    bool HandlerThrows;
    QStringList Shown; // per failed registration
};

// A failure in one waiting thread ends the whole registration. When the second thread fails as
// well, nothing more is shown; EAbort ends it without any message.
TEST_F(Events, FirstThreadFailureIsShownOnceAndUnregistersAll) {
    const TFailureCase cases[] = {
        {"counting fails",
         [] { throw EVexaError(QStringLiteral("counting failed")); },
         false,
         {"counting failed"}},
        {"silent abort", [] { throw EAbort(); }, false, {}},
        {"alert handler fails", nullptr, true, {"handler failed"}},
    };
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.What);
        Shown.clear();
        // Set before registering, because the priming completion already runs the hook.
        Lib->SetCountsHook(c.Counting);
        TIBEvents& ev = Make(Names(16), false); // two threads, both fail
        if (c.HandlerThrows)
            ev.OnEventAlert = [](TObject*, const QString&, qint32, bool&) {
                throw EIBClientError(0, QStringLiteral("handler failed"));
            };
        // The second round shows that the same component can be registered again and that its next
        // failure is reported anew: two messages after round two.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            Lib->ResetCounters();
            ev.SetRegistered(true);
            if (c.HandlerThrows) {
                ASSERT_TRUE(Primed(2));
                // One name from each group, so that both threads run into the failing handler.
                Post(*Peer, {"E00", "E15"});
            }
            ASSERT_TRUE(ProcessUntil([&] { return !ev.Registered(); }));
            EXPECT_EQ(ev.ThreadCount(), 0);
            QStringList expected;
            for (int i = 0; i < round; ++i)
                expected += c.Shown; // settled: the next failure is shown again
            // Gives a second message, which would be wrong, time to arrive before the comparison.
            ProcessFor(20);
            EXPECT_EQ(Shown, expected);
        }
        Lib->SetCountsHook(nullptr);
        Ev.reset();
    }
}

// Qt takes a plain function as message handler, so the lines are kept in globals. The lock is
// there because messages can come from other threads.
std::mutex LogMutex;
QStringList LogLines;
void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(LogMutex);
    LogLines << text;
}

TEST_F(Events, FailureGoesToTheLogWithoutADisplay) {
    // Without a display the failure text has to end up in the log.
    const TEventFailureDisplay installed = SetEventFailureDisplay(nullptr);
    EXPECT_TRUE(installed);
    Lib->SetCountsHook([] { throw EVexaError(QStringLiteral("no display here")); });
    const QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
    TIBEvents& ev = Make({"A"});
    // The result is only stored here and asserted after the handler, the hook and the display are
    // put back; a failed assertion leaves the test at once and would skip that.
    const bool ended = ProcessUntil([&] { return !ev.Registered(); });
    qInstallMessageHandler(previous);
    Lib->SetCountsHook(nullptr);
    SetEventFailureDisplay(installed);
    ASSERT_TRUE(ended);
    std::lock_guard lock(LogMutex);
    EXPECT_TRUE(LogLines.contains("Event alert thread failed: no display here"))
        << LogLines.join('|').toStdString();
    EXPECT_TRUE(Shown.isEmpty());
}

// --- hand-over and callback -----------------------------------------------

TEST_F(Events, AlertHandlerMayUnregisterOrChangeTheNames) {
    TIBEvents& ev = Make({"A"});
    int calls = 0;
    ev.OnEventAlert = [&](TObject*, const QString& name, qint32, bool&) {
        Alerts.push_back({name, 1});
        // Changing the names ends the old group from inside its own alert. Unregistering must
        // therefore not wait for a thread that itself waits for this handler, or both would stand
        // still.
        if (++calls == 1) ev.SetEvents({"B"}); // its own thread is waiting for this handler
    };
    ASSERT_TRUE(Primed(1));
    Post(*Peer, {"A"});
    ASSERT_TRUE(ProcessUntil([&] { return calls == 1 && Lib->Frees == 2; })); // the old group is gone
    EXPECT_TRUE(ev.Registered());
    EXPECT_EQ(ev.ThreadCount(), 1);
    // A queued twice and was then replaced, so the calls of B are the third and the fourth.
    ASSERT_TRUE(ProcessUntil([&] { return Lib->Queues >= 4; })); // B primed and queued again
    // A is posted too, to show that the old name no longer alerts.
    Post(*Peer, {"A", "B"});
    ASSERT_TRUE(ProcessUntil([&] { return calls == 2; }));
    EXPECT_EQ(Alerts, (std::vector<TAlert>{{"A", 1}, {"B", 1}}));

    ev.OnEventAlert = [&](TObject*, const QString&, qint32, bool&) {
        ++calls;
        // Here the handler ends the registration without a new one; the second block is released
        // once the handler has returned to its waiting thread.
        ev.SetRegistered(false);
        EXPECT_FALSE(ev.Registered());
    };
    ASSERT_TRUE(ProcessUntil([&] { return Lib->Queues >= 5; }));
    Post(*Peer, {"B"});
    ASSERT_TRUE(ProcessUntil([&] { return calls == 3 && Lib->Frees == 4; }));
    EXPECT_FALSE(ev.Registered());
}

TEST_F(Events, LateAndEmptyCallbacksDoNothing) {
    TIBEvents& ev = Make({"A"});
    ASSERT_TRUE(Primed(1));
    const ISC_EVENT_CALLBACK callback = Lib->LastCallback;
    void* const arg = Lib->LastArg;
    // Has the length the client expects but no real counts, so if it were taken for a completion,
    // Counts would go up.
    std::vector<ISC_UCHAR> bogus(size_t(Lib->LastLength), 0xFF);
    ASSERT_NE(callback, nullptr);
    callback(arg, ISC_USHORT(bogus.size()), nullptr);
    callback(nullptr, ISC_USHORT(bogus.size()), bogus.data());
    ProcessFor(50);
    EXPECT_EQ(Lib->Counts, 1);
    ev.SetRegistered(false);
    // The engine may still call back for a wait that was let go, so the callback has to cope with
    // an argument whose registration has ended.
    callback(arg, ISC_USHORT(bogus.size()), bogus.data()); // after the block was released
    ProcessFor(20);
    EXPECT_EQ(Lib->Counts, 1);
    EXPECT_TRUE(Alerts.empty());
    // The wait that was let go completes for real with the next post: nothing
    // arrives, and a new registration counts on its own.
    Post(*Peer, {"A"});
    ProcessFor(100);
    EXPECT_EQ(Lib->Counts, 1);
    EXPECT_TRUE(Alerts.empty());
    Lib->ResetCounters();
    ev.SetRegistered(true);
    ASSERT_TRUE(Primed(1));
    Post(*Peer, {"A"});
    ASSERT_TRUE(AlertsIn(1, 3));
    EXPECT_EQ(Alerts, (std::vector<TAlert>{{"A", 1}}));
    EXPECT_EQ(Lib->Cancels, 0);
}

TEST_F(Events, RegisterUnregisterCyclesWhileAPeerPosts) {
    std::atomic<bool> stop{false};
    std::atomic<int> posts{0};
    // Not atomic: it is read only after the poster thread has been joined.
    QString posterFailure;
    std::thread poster([&] {
        try {
            auto own = File->Attach(); // a connection of its own thread
            while (!stop) {
                Post(*own, {"A", "B"});
                ++posts;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (const EVexaError& e) {
            posterFailure = e.Message();
        }
    });
    TIBEvents& ev = Make({"A", "B"}, false);
    for (int i = 0; i < 100; ++i) {
        ev.SetRegistered(true);
        // Serves the hand-overs in every tenth cycle only; the others unregister while the first
        // queue call or completion may still be pending.
        if (i % 10 == 0) QCoreApplication::processEvents();
        ev.SetRegistered(false);
    }
    EXPECT_FALSE(ev.Registered());
    EXPECT_EQ(ev.ThreadCount(), 0);
    // Two names fit in one group, so 100 registrations make 100 blocks and 200 released buffers.
    EXPECT_EQ(Lib->Blocks().size(), 100u);
    EXPECT_EQ(Lib->Frees, 2 * int(Lib->Blocks().size())); // every block freed
    EXPECT_EQ(Lib->Cancels, 0); // waits are let go, never cancelled
    // Still delivers afterwards.
    ev.SetRegistered(true);
    // The poster is still running, so alerts come without a post from here.
    ASSERT_TRUE(ProcessUntil([&] { return !Alerts.empty(); }));
    stop = true;
    poster.join();
    EXPECT_EQ(posterFailure, QString());
    Ev.reset();
    // Destroying the registered component releases the 101st block as well, which brings the total
    // to 202.
    EXPECT_EQ(Lib->Frees, 2 * int(Lib->Blocks().size()));
    EXPECT_GT(posts, 0);
    EXPECT_TRUE(Shown.isEmpty());
}

// --- many connections at once ----------------------------------------------

TEST(EventStress, ManyConnectionsRegisterPostReceiveAndCancel) {
    const double seconds = vexatest::StressSeconds(3);
    constexpr int listeners = 6;
    std::vector<std::unique_ptr<TempDatabase>> files; // 0 shared, n + 1 listener n's own
    for (int i = 0; i <= listeners; ++i)
        files.push_back(std::make_unique<TempDatabase>());
    // Called from several threads at once. That works on the vector because it is filled before
    // the run and only read during it.
    vexatest::TEventStress stress([&](int file) { return files[size_t(file)]->Attach(); }, listeners, 2, seconds);
    stress.Run();
    EXPECT_EQ(stress.Failures(), QStringList());
    // Six cycles are one per listener on average. Closes happen from a listener's third cycle on,
    // so the next check needs one of them to get that far in the given time.
    EXPECT_GE(stress.Cycles, listeners);
    EXPECT_GT(stress.Closes, 0);
    std::printf("event stress, embedded: %.0f s, %d cycles, %d closes, %d posts, %d alerts\n", seconds,
                stress.Cycles.load(), stress.Closes.load(), stress.Posts.load(), stress.Alerts.load());
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// The leak scan trips over the dynamic thread-local blocks of the embedded
// engine's threads, so thread-local roots are left out; what only they keep
// (the engine's and glib's per-thread converters, the test framework's
// per-thread traces) is not reported.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}
extern "C" const char* __lsan_default_suppressions() {
    // Each entry is matched against the module, file and function names in the stack of a leak's
    // allocation, and one match is enough to leave it out.
    return "leak:libfbclient.so\n"
           "leak:libEngine12.so\n"
           "leak:libglib-2.0.so\n"
           "leak:__gconv_lookup_cache\n"
           "leak:_dl_map_object_deps\n"
           "leak:testing::internal::ThreadLocal\n";
}

namespace {
// The test main leaves through _Exit, which skips the sanitizer's own leak
// check at exit; run it here once every test is done.
class TLeakCheck : public ::testing::Environment {
public:
    // The check returns nonzero when it finds leaks, which fails the run, and does not end the
    // process. Environments are torn down after the last suite, so the shared database is gone by
    // then.
    void TearDown() override { EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0); }
};
// Runs during static initialisation, before the tests start. googletest takes ownership of the
// object, so it is not deleted here.
const auto* const LeakCheck = ::testing::AddGlobalTestEnvironment(new TLeakCheck);
} // namespace
#endif
