// The events and to-dos workers on the reconcile pass, each case run for
// both kinds: a run killed at either store point of the pass (after the
// local commit, after the server batch) or by an error before the store
// leaves nothing the next run copies twice, and to the program an unpaired
// local item leaves before a server item could be matched with it.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CategoriesSyncThread.h"
#include "sync/davsync/TasksSyncThread.h"
#include "sync/davsync/ToDosSyncThread.h"
#include "sync/davsync/CloudTables.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/tests/InterleavingTable.h"

#include <QMap>
#include <QRegularExpression>
#include <QThread>

using namespace vexatest;

namespace {

// TDateTime counts in days, so the hours go in as a fraction: PassItemAt(9) adds 3 + 0.375 to
// today's date, which is 09:00 three days ahead. That lies well inside the 100 days on either side
// of today that Local() loads.
TDateTime PassItemAt(double Hours) {
    return TDateTime(TDateTime::Now().DatePart() + 3 + Hours / 24.0);
}

enum class TPassItems { Events, ToDos };

// The text becomes part of the parameterized test names, where googletest accepts letters, digits
// and underscores, so it must stay one plain word.
QString PassItemsName(TPassItems Kind) {
    return Kind == TPassItems::Events ? QStringLiteral("Events") : QStringLiteral("ToDos");
}

// Base of the suites below. It works with two databases, *DB (called A here) and Second() (B),
// that sync with one fake CalDAV server. Tests add items with Add(), run a profile with Sync(),
// and then look at three places: the local items, the resources on the server and the stored
// pairings between them. An item copied by mistake shows up in at least one of these, which is why
// the checks usually read them together.
class CollectionItemsPassTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        Server->EnableCalDAV();
        SetLangTexts({{1032, QStringLiteral("Events")}, {1033, QStringLiteral("To-dos")}});
        RegisterCalendarWorker();
        RegisterTasksWorker();
        RegisterToDosWorker();
        RegisterCategoriesWorker();
        // Templates get a fake worker, while the four kinds registered above run their real ones.
        // The categories worker matters to the hooks, because it goes through the same store
        // points as the worker under test.
        RegisterFakes({cwTemplates});
    }
    void TearDown() override {
        // Both hooks live outside the fixture. A test that leaves early on a failed ASSERT would
        // otherwise hand its throwing hook to the next test, so they are cleared here, before the
        // base class takes its part down.
        Reconcile::SetStorePointHookForTesting(nullptr);
        TBaseOwnCloudThread::CheckpointHook() = nullptr;
        CloudSyncTest::TearDown();
    }
    // Tells whether a thread object is the worker of the kind under test. Hooks fire for other
    // workers of the run too, so they ask this before they throw. A null pointer gives false,
    // since dynamic_cast passes null through.
    static bool IsWorker(TPassItems Kind, QObject* Thread) {
        return Kind == TPassItems::Events ? dynamic_cast<TTasksSyncThread*>(Thread) != nullptr
                                          : dynamic_cast<TToDosSyncThread*>(Thread) != nullptr;
    }
    // Makes a profile with just one item type, so a run of it syncs either events or to-dos.
    // Two-way is the default direction, and the last argument switches deletions on, which the
    // to-the-program test needs for its unpaired items to leave.
    qint32 Profile(TPassItems Kind, TDB& Db, TSyncDirection Direction = sd2Way) {
        return AddProfile(Db, stOwnCloud, Server->Address() + QStringLiteral("/remote.php/dav/"),
                          ItemTypeBit(Kind == TPassItems::Events ? itTask : itToDo), QStringLiteral("pw"), Direction,
                          true);
    }
    // Runs the profile once and gives its error text. Empty means success, so tests compare with
    // QString() for a good run and expect a difference for a broken one.
    QString Sync(TDB& Db, qint32 id) { return Run(Db, id, stOwnCloud)->Error(); }
    // Stores one item and returns its local id. An event lasts from Hour to Hour + 1 on the day of
    // PassItemAt; a to-do gets no time at all, so Hour has no effect on it.
    static qint64 Add(TPassItems Kind, TDB& Db, const QString& Title, double Hour) {
        if (Kind == TPassItems::Events) {
            TTaskList list(Db);
            TTask* t = list.AddNew();
            t->SetTitle(Title);
            t->SetStartTime(PassItemAt(Hour));
            t->SetEndTime(PassItemAt(Hour + 1));
            list.Store(false, false);
            return t->idItem();
        }
        TToDoList list(Db);
        TToDo* t = list.AddNew();
        t->SetTitle(Title);
        list.Store(false);
        return t->idItem();
    }
    // Title to local id of the live items of account 1.
    static QMap<QString, qint64> Local(TPassItems Kind, TDB& Db) {
        // Keyed by title, so two items of one title leave a single entry with the id of the later
        // one. keys() therefore shows which titles exist, not how many items there are; callers
        // compare ids or Pairings() for that. The keys come out sorted, ready to compare with a
        // sorted list.
        QMap<QString, qint64> out;
        if (Kind == TPassItems::Events) {
            TTaskList list(Db);
            list.LoadAccount(1, TDateTime(TDateTime::Now().DatePart() - 100),
                             TDateTime(TDateTime::Now().DatePart() + 100));
            for (qsizetype i = 0; i < list.Count(); ++i) out.insert(list.Get(i)->Title(), list.Get(i)->idItem());
        } else {
            TToDoList list(Db);
            list.LoadAccount(1);
            for (qsizetype i = 0; i < list.Count(); ++i) out.insert(list.Get(i)->Title(), list.Get(i)->idItem());
        }
        return out;
    }
    // Counts the stored links between local and server items for one profile. The events and
    // to-dos keep theirs under separate sub-keys, so the count covers the kind under test alone.
    static int Pairings(TPassItems Kind, TDB& Db, qint32 Profile) {
        TSyncInfoList list(Db, stOwnCloud);
        list.Load(Profile, Kind == TPassItems::Events ? CloudLayout::SubKeyEvents : CloudLayout::SubKeyToDos);
        return int(list.Count());
    }
    // The titles of every resource of every collection, sorted.
    QStringList ServerTitles() const {
        // The leading line break ties the match to the start of a line, and the capture stops at
        // the next break, so it is the whole title. A resource without such a line adds nothing to
        // the list.
        static const QRegularExpression summary(QStringLiteral("\r\nSUMMARY:([^\r\n]*)"));
        QStringList out;
        const QString home = Server->CalendarHomePath();
        for (const QString& child : Server->Children(home))
            for (const QString& item : Server->Children(home + u'/' + child)) {
                const auto m = summary.match(QString::fromUtf8(Server->Content(home + u'/' + child + u'/' + item)));
                if (m.hasMatch()) out << m.captured(1);
            }
        // The order in which the server lists its children does not matter after this. Repeated
        // titles stay in the list, so an item uploaded twice makes it longer than expected.
        out.sort();
        return out;
    }
    // After the broken run: two more pairs of runs find "Up" and "Down"
    // once on each side and on the server, B's own items unchanged.
    void ExpectMendedWithoutDuplicates(TPassItems Kind, qint32 a, qint32 b) {
        // Taken before the mending runs so that ids can be compared afterwards. An item deleted
        // and created again would keep its title but come back with another id.
        const QMap<QString, qint64> before = Local(Kind, Second());
        // B goes first because its run was the broken one; A then takes what B has sent. The
        // second round shows that the mended state is stable and that a further pair of runs adds
        // no copies.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(Sync(Second(), b), QString()) << round;
            ASSERT_EQ(Sync(*DB, a), QString()) << round;
        }
        // Written in alphabetical order, because both ServerTitles() and keys() return sorted
        // titles.
        const QStringList both{QStringLiteral("Down"), QStringLiteral("Up")};
        EXPECT_EQ(ServerTitles(), both);
        EXPECT_EQ(Local(Kind, Second()).keys(), both);
        EXPECT_EQ(Local(Kind, *DB).keys(), both);
        EXPECT_EQ(Local(Kind, Second()), before);
        // Two titles must mean two links on each side. A third would betray a duplicate that the
        // title map in Local() cannot show.
        EXPECT_EQ(Pairings(Kind, Second(), b), 2);
        EXPECT_EQ(Pairings(Kind, *DB, a), 2);
    }
};

// Point is the store point at which the run dies: 1 follows the local commit, with nothing sent
// yet, and 2 follows the server batch, with the upload done but its pairing not yet stored.
struct TStorePointCase {
    TPassItems Kind;
    int Point;
};

class CollectionItemsStorePointTest : public CollectionItemsPassTest,
                                      public ::testing::WithParamInterface<TStorePointCase> {};

// A uploads "Up"; B then has one item to take and one to send in the same run, so the kill falls
// between the two halves of the store. What is left behind differs by point, but the runs after it
// must end in the same state.
TEST_P(CollectionItemsStorePointTest, aRunKilledAtAStorePointLeavesNothingToCopyTwice) {
    const auto [kind, point] = GetParam();
    const qint32 a = Profile(kind, *DB);
    const qint32 b = Profile(kind, Second());
    Add(kind, *DB, QStringLiteral("Up"), 9);
    ASSERT_EQ(Sync(*DB, a), QString());
    // B takes "Up" from the server and sends "Down" in the run killed at the point.
    Add(kind, Second(), QStringLiteral("Down"), 14);
    // The worker check keeps the categories worker of the same run alive. The exception is thrown
    // on the worker's own thread and must come out as the error of the run.
    Reconcile::SetStorePointHookForTesting([kind, point](int At) {
        if (At == point && IsWorker(kind, QThread::currentThread())) throw EVexaError(QStringLiteral("killed"));
    });
    EXPECT_NE(Sync(Second(), b), QString());
    // Cleared before the mending runs, which pass the same store points and would be killed there
    // as well.
    Reconcile::SetStorePointHookForTesting(nullptr);
    // The item taken from the server is paired in the commit that stored it.
    EXPECT_EQ(Pairings(kind, Second(), b), 1);
    // Killed at point 1, "Down" has not left B and the server holds just "Up". Killed at point 2
    // it holds both, yet B still has one pairing, so B's next run has to recognize its own "Down"
    // there instead of sending or taking it again.
    EXPECT_EQ(ServerTitles().size(), point == 1 ? 1 : 2);
    ExpectMendedWithoutDuplicates(kind, a, b);
}

INSTANTIATE_TEST_SUITE_P(Points, CollectionItemsStorePointTest,
                         ::testing::Values(TStorePointCase{TPassItems::Events, 1}, TStorePointCase{TPassItems::Events, 2},
                                           TStorePointCase{TPassItems::ToDos, 1}, TStorePointCase{TPassItems::ToDos, 2}),
                         [](const auto& Info) {
                             return (PassItemsName(Info.param.Kind) + QString::number(Info.param.Point)).toStdString();
                         });

class CollectionItemsKindTest : public CollectionItemsPassTest, public ::testing::WithParamInterface<TPassItems> {};

// An error in the pairing step, before anything is stored: the run ends
// with it (its attachments worker, waiting for the items, does not hold
// the run), and the next run does what the broken one did not.
TEST_P(CollectionItemsKindTest, anErrorBeforeTheStoreEndsTheRunAndTheNextOneMendsIt) {
    // Here B has already paired "Up" in a clean run, so the broken run has a single thing to do,
    // sending "Down". That makes it easy to see below that nothing of it was done.
    const TPassItems kind = GetParam();
    const qint32 a = Profile(kind, *DB);
    const qint32 b = Profile(kind, Second());
    Add(kind, *DB, QStringLiteral("Up"), 9);
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_EQ(Sync(Second(), b), QString());
    Add(kind, Second(), QStringLiteral("Down"), 14);
    // This hook is handed the worker itself, so no lookup of the current thread is needed. It is
    // static state like the store point hook and is cleared again before the mending runs.
    TBaseOwnCloudThread::CheckpointHook() = [kind](TBaseOwnCloudThread& W, int Step) {
        if (Step == 12 && IsWorker(kind, &W)) throw EVexaError(QStringLiteral("broken"));
    };
    EXPECT_NE(Sync(Second(), b), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    // The broken run sent nothing and paired nothing: "Down" is missing from the server and B
    // keeps its one link for "Up".
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Up")});
    EXPECT_EQ(Pairings(kind, Second(), b), 1);
    ExpectMendedWithoutDuplicates(kind, a, b);
}

// To the program with deletions on, an unpaired local item goes to the
// trash first; the server's equal item comes in as a new one.
TEST_P(CollectionItemsKindTest, toTheProgramAnUnpairedLocalItemLeavesBeforeTheServersAreMatched) {
    // A works two-way to put "Plan" on the server, while B takes changes from the server only. B's
    // own "Plan" has the same title and the same hours, so it would be a natural partner if
    // matching came before the removal.
    const TPassItems kind = GetParam();
    const qint32 a = Profile(kind, *DB);
    Add(kind, *DB, QStringLiteral("Plan"), 9);
    ASSERT_EQ(Sync(*DB, a), QString());
    const qint32 b = Profile(kind, Second(), sdToVexa);
    const qint64 mine = Add(kind, Second(), QStringLiteral("Plan"), 9);
    Add(kind, Second(), QStringLiteral("Mine only"), 11);
    ASSERT_EQ(Sync(Second(), b), QString());
    const QMap<QString, qint64> got = Local(kind, Second());
    ASSERT_EQ(got.keys(), QStringList{QStringLiteral("Plan")});
    // The title alone would not tell the two orders apart. A different id proves that B's own
    // "Plan" was not paired with the server's item but replaced by it.
    EXPECT_NE(got.value(QStringLiteral("Plan")), mine);
    // "Mine only" has gone from B and has not reached the server either, as this direction sends
    // nothing up.
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Plan")});
    EXPECT_EQ(Pairings(kind, Second(), b), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CollectionItemsKindTest, ::testing::Values(TPassItems::Events, TPassItems::ToDos),
                         [](const auto& Info) { return PassItemsName(Info.param).toStdString(); });

// The interleavings table over the events and the to-dos workers and the
// collection they share, by the items' titles; the newer side wins there.
class CollectionItemsInterleavingTest
    : public CollectionItemsPassTest,
      public ::testing::WithParamInterface<std::tuple<TPassItems, interleavings::TCase>> {
protected:
    // Translates the steps of the interleavings table into one database and the server. The local
    // side is *DB; the other side is played by writing calendar objects straight to the server, as
    // a foreign client would. Items are addressed by title on both sides, so the titles within a
    // case must be distinct for a step to hit the right one.
    class TCollectionDriver : public interleavings::TDriver {
    public:
        TCollectionDriver(CollectionItemsInterleavingTest& Test, TPassItems Kind) : F(Test), FKind(Kind) {
            FProfile = F.Profile(Kind, *F.DB);
        }
        // Hour 9 is also what AddRemote() writes, so an event added on both sides under one name
        // has equal times as well as an equal title.
        void AddLocal(const QString& Name) override { Add(FKind, *F.DB, Name, 9); }
        void RenameLocal(const QString& From, const QString& To) override {
            // A title that is not there gives id 0 from the map, which the next line turns into a
            // test failure instead of editing some other item.
            const qint64 id = CollectionItemsPassTest::Local(FKind, *F.DB).value(From);
            ASSERT_NE(id, 0);
            if (FKind == TPassItems::Events) {
                TTaskList list(*F.DB);
                list.Load(QString::number(id));
                // The list was loaded by a single id, so the item sits at position 0.
                list.Get(0)->SetTitle(To);
                list.Store(false, false);
            } else {
                TToDoList list(*F.DB);
                list.Load(QString::number(id));
                list.Get(0)->SetTitle(To);
                list.Store(false);
            }
        }
        void DeleteLocal(const QString& Name) override {
            const qint64 id = CollectionItemsPassTest::Local(FKind, *F.DB).value(Name);
            ASSERT_NE(id, 0);
            if (FKind == TPassItems::Events) {
                TTaskList list(*F.DB);
                list.Load(QString::number(id));
                list.DeleteTasks(QString::number(id), true);
            } else {
                TToDoList list(*F.DB);
                list.Load(QString::number(id));
                list.DeleteItem(id, true, false);
            }
        }
        // As another client writes it, stamped now.
        void AddRemote(const QString& Name) override {
            const QString component = FKind == TPassItems::Events ? QStringLiteral("VEVENT") : QStringLiteral("VTODO");
            QString body = QStringLiteral("UID:%1\r\nDTSTAMP:%2\r\nLAST-MODIFIED:%2\r\nSUMMARY:%1\r\n")
                               .arg(Name, CloudSync::FormatICalDateTime(TDateTime::Now()));
            // An event gets the same 9 to 10 slot as a local one. The to-do body has no times,
            // matching the to-dos that Add() makes.
            if (FKind == TPassItems::Events)
                body += QStringLiteral("DTSTART:%1\r\nDTEND:%2\r\n")
                            .arg(CloudSync::FormatICalDateTime(PassItemAt(9)), CloudSync::FormatICalDateTime(PassItemAt(10)));
            F.Server->PutCalendarObject(
                Collection() + u'/' + Name + QStringLiteral(".ics"),
                (QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:") + component +
                 QStringLiteral("\r\n") + body + QStringLiteral("END:") + component + QStringLiteral("\r\nEND:VCALENDAR\r\n"))
                    .toUtf8());
        }
        void RenameRemote(const QString& From, const QString& To) override {
            const QString path = PathOf(From);
            ASSERT_FALSE(path.isEmpty());
            // The object is edited in place: path and UID stay the same and the title changes, so
            // the worker meets a changed resource and not a new one. The search text includes the
            // line breaks on both sides, so renaming "Plan" leaves a summary such as "Plan B"
            // alone.
            QString text = QString::fromUtf8(F.Server->Content(path));
            text.replace(QStringLiteral("\r\nSUMMARY:") + From + QStringLiteral("\r\n"),
                         QStringLiteral("\r\nSUMMARY:") + To + QStringLiteral("\r\n"));
            // Both stamps move to the present, keeping their property names through the captured
            // group. The newer side wins here, so a rename with its old stamps could lose to an
            // older local change.
            text.replace(QRegularExpression(QStringLiteral("\r\n(DTSTAMP|LAST-MODIFIED):[^\r\n]*")),
                         QStringLiteral("\r\n\\1:") + CloudSync::FormatICalDateTime(TDateTime::Now()));
            F.Server->PutCalendarObject(path, text.toUtf8());
        }
        void DeleteRemote(const QString& Name) override {
            const QString path = PathOf(Name);
            ASSERT_FALSE(path.isEmpty());
            F.Server->DeleteCalendarObject(path);
        }
        // Only the worker of the kind stops at the table's store points:
        // the categories worker of the same run passes them too.
        QString Sync(int&) override {
            // Keeps the table's own hook, so that the filter can call it and it can be put back
            // after the run. It is empty when no hook is set, and then the run goes ahead without
            // a filter.
            const auto table = Reconcile::StorePointHookForTesting();
            if (table)
                Reconcile::SetStorePointHookForTesting([table, kind = FKind](int Point) {
                    if (IsWorker(kind, QThread::currentThread())) table(Point);
                });
            const QString error = F.Sync(*F.DB, FProfile);
            // Puts the bare hook back, so the next Sync() wraps that one and does not add a filter
            // around a filter.
            if (table) Reconcile::SetStorePointHookForTesting(table);
            return error;
        }
        QStringList Local() override { return CollectionItemsPassTest::Local(FKind, *F.DB).keys(); }
        // Unlike Local(), this keeps repeated titles, so an item doubled on the server is seen as
        // two entries.
        QStringList Remote() override {
            QStringList out;
            for (const auto& [title, path] : Resources()) out << title;
            out.sort();
            return out;
        }
        // Moves the program's clock on by a minute, 60 of the 86400 seconds in a day. Changes made
        // before and after a tick then differ clearly in their stamps, which decides who is newer.
        void Tick() override { TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 60.0 / 86400.0)); }
        bool ListsConflicts() const override { return false; }

    private:
        QString Collection() const {
            // Finds the collection by its display name, since the test does not fix its path. The
            // result is empty as long as no collection of that name exists.
            const QString home = F.Server->CalendarHomePath();
            for (const QString& child : F.Server->Children(home))
                if (F.Server->DisplayName(home + u'/' + child) == QLatin1String("VexaPlanner")) return home + u'/' + child;
            return QString();
        }
        // The title and path of every resource of the kind.
        std::vector<std::pair<QString, QString>> Resources() const {
            static const QRegularExpression summary(QStringLiteral("\r\nSUMMARY:([^\r\n]*)"));
            const QString component = FKind == TPassItems::Events ? QStringLiteral("BEGIN:VEVENT") : QStringLiteral("BEGIN:VTODO");
            std::vector<std::pair<QString, QString>> out;
            const QString shared = Collection();
            // No collection yet means no items, so Remote() can be asked at that stage and gives
            // an empty list.
            if (shared.isEmpty()) return out;
            for (const QString& child : F.Server->Children(shared)) {
                const QString path = shared + u'/' + child;
                const QString text = QString::fromUtf8(F.Server->Content(path));
                const auto m = summary.match(text);
                // Events and to-dos lie in the same collection, so the component in the text
                // decides which ones belong to the kind under test.
                if (text.contains(component) && m.hasMatch()) out.emplace_back(m.captured(1), path);
            }
            return out;
        }
        // Gives the first resource with that title, or an empty path if there is none; the callers
        // assert on the empty path before they touch the server.
        QString PathOf(const QString& Title) const {
            for (const auto& [title, path] : Resources())
                if (title == Title) return path;
            return QString();
        }
        CollectionItemsInterleavingTest& F;
        TPassItems FKind;
        qint32 FProfile = 0;
    };
};

TEST_P(CollectionItemsInterleavingTest, nothingIsLostOrDoubled) {
    // The server stamps its objects by the program's (moved) clock.
    Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
    // Building the driver already adds the profile to the database, so each case starts with a
    // profile that has not been run.
    TCollectionDriver driver(*this, std::get<0>(GetParam()));
    interleavings::RunCase(driver, std::get<1>(GetParam()));
}

// Crosses both kinds with every case of the table. The case name is the kind followed by the
// table's own name for the case.
INSTANTIATE_TEST_SUITE_P(Table, CollectionItemsInterleavingTest,
                         ::testing::Combine(::testing::Values(TPassItems::Events, TPassItems::ToDos),
                                            ::testing::ValuesIn(interleavings::Cases())),
                         [](const auto& Info) {
                             return (PassItemsName(std::get<0>(Info.param)) +
                                     QString::fromUtf8(std::get<1>(Info.param).Name))
                                 .toStdString();
                         });

} // namespace
