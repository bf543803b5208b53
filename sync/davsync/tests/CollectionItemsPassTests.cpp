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
#include "sync/framework/ReconcilePass.h"

#include <QMap>
#include <QRegularExpression>
#include <QThread>

using namespace vexatest;

namespace {

TDateTime PassItemAt(double Hours) {
    return TDateTime(TDateTime::Now().DatePart() + 3 + Hours / 24.0);
}

enum class TPassItems { Events, ToDos };

QString PassItemsName(TPassItems Kind) {
    return Kind == TPassItems::Events ? QStringLiteral("Events") : QStringLiteral("ToDos");
}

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
        RegisterFakes({cwTemplates});
    }
    void TearDown() override {
        Reconcile::SetStorePointHookForTesting(nullptr);
        TBaseOwnCloudThread::CheckpointHook() = nullptr;
        CloudSyncTest::TearDown();
    }
    static bool IsWorker(TPassItems Kind, QObject* Thread) {
        return Kind == TPassItems::Events ? dynamic_cast<TTasksSyncThread*>(Thread) != nullptr
                                          : dynamic_cast<TToDosSyncThread*>(Thread) != nullptr;
    }
    qint32 Profile(TPassItems Kind, TDB& Db, TSyncDirection Direction = sd2Way) {
        return AddProfile(Db, stOwnCloud, Server->Address() + QStringLiteral("/remote.php/dav/"),
                          ItemTypeBit(Kind == TPassItems::Events ? itTask : itToDo), QStringLiteral("pw"), Direction,
                          true);
    }
    QString Sync(TDB& Db, qint32 id) { return Run(Db, id, stOwnCloud)->Error(); }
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
    static int Pairings(TPassItems Kind, TDB& Db, qint32 Profile) {
        TSyncInfoList list(Db, stOwnCloud);
        list.Load(Profile, Kind == TPassItems::Events ? CloudLayout::SubKeyEvents : CloudLayout::SubKeyToDos);
        return int(list.Count());
    }
    // The titles of every resource of every collection, sorted.
    QStringList ServerTitles() const {
        static const QRegularExpression summary(QStringLiteral("\r\nSUMMARY:([^\r\n]*)"));
        QStringList out;
        const QString home = Server->CalendarHomePath();
        for (const QString& child : Server->Children(home))
            for (const QString& item : Server->Children(home + u'/' + child)) {
                const auto m = summary.match(QString::fromUtf8(Server->Content(home + u'/' + child + u'/' + item)));
                if (m.hasMatch()) out << m.captured(1);
            }
        out.sort();
        return out;
    }
    // After the broken run: two more pairs of runs find "Up" and "Down"
    // once on each side and on the server, B's own items unchanged.
    void ExpectMendedWithoutDuplicates(TPassItems Kind, qint32 a, qint32 b) {
        const QMap<QString, qint64> before = Local(Kind, Second());
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(Sync(Second(), b), QString()) << round;
            ASSERT_EQ(Sync(*DB, a), QString()) << round;
        }
        const QStringList both{QStringLiteral("Down"), QStringLiteral("Up")};
        EXPECT_EQ(ServerTitles(), both);
        EXPECT_EQ(Local(Kind, Second()).keys(), both);
        EXPECT_EQ(Local(Kind, *DB).keys(), both);
        EXPECT_EQ(Local(Kind, Second()), before);
        EXPECT_EQ(Pairings(Kind, Second(), b), 2);
        EXPECT_EQ(Pairings(Kind, *DB, a), 2);
    }
};

struct TStorePointCase {
    TPassItems Kind;
    int Point;
};

class CollectionItemsStorePointTest : public CollectionItemsPassTest,
                                      public ::testing::WithParamInterface<TStorePointCase> {};

TEST_P(CollectionItemsStorePointTest, aRunKilledAtAStorePointLeavesNothingToCopyTwice) {
    const auto [kind, point] = GetParam();
    const qint32 a = Profile(kind, *DB);
    const qint32 b = Profile(kind, Second());
    Add(kind, *DB, QStringLiteral("Up"), 9);
    ASSERT_EQ(Sync(*DB, a), QString());
    // B takes "Up" from the server and sends "Down" in the run killed at the point.
    Add(kind, Second(), QStringLiteral("Down"), 14);
    Reconcile::SetStorePointHookForTesting([kind, point](int At) {
        if (At == point && IsWorker(kind, QThread::currentThread())) throw EVexaError(QStringLiteral("killed"));
    });
    EXPECT_NE(Sync(Second(), b), QString());
    Reconcile::SetStorePointHookForTesting(nullptr);
    // The item taken from the server is paired in the commit that stored it.
    EXPECT_EQ(Pairings(kind, Second(), b), 1);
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
    const TPassItems kind = GetParam();
    const qint32 a = Profile(kind, *DB);
    const qint32 b = Profile(kind, Second());
    Add(kind, *DB, QStringLiteral("Up"), 9);
    ASSERT_EQ(Sync(*DB, a), QString());
    ASSERT_EQ(Sync(Second(), b), QString());
    Add(kind, Second(), QStringLiteral("Down"), 14);
    TBaseOwnCloudThread::CheckpointHook() = [kind](TBaseOwnCloudThread& W, int Step) {
        if (Step == 12 && IsWorker(kind, &W)) throw EVexaError(QStringLiteral("broken"));
    };
    EXPECT_NE(Sync(Second(), b), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Up")});
    EXPECT_EQ(Pairings(kind, Second(), b), 1);
    ExpectMendedWithoutDuplicates(kind, a, b);
}

// To the program with deletions on, an unpaired local item goes to the
// trash first; the server's equal item comes in as a new one.
TEST_P(CollectionItemsKindTest, toTheProgramAnUnpairedLocalItemLeavesBeforeTheServersAreMatched) {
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
    EXPECT_NE(got.value(QStringLiteral("Plan")), mine);
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Plan")});
    EXPECT_EQ(Pairings(kind, Second(), b), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CollectionItemsKindTest, ::testing::Values(TPassItems::Events, TPassItems::ToDos),
                         [](const auto& Info) { return PassItemsName(Info.param).toStdString(); });

} // namespace
