// The events worker on the reconcile pass: a run killed at either store
// point of the pass (after the local commit, after the server batch) leaves
// nothing the next run copies twice, and to the program an unpaired local
// event leaves before a server event could be matched with it.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CategoriesSyncThread.h"
#include "sync/davsync/TasksSyncThread.h"
#include "sync/framework/ReconcilePass.h"

#include <QRegularExpression>
#include <QThread>

using namespace vexatest;

namespace {

TDateTime PassEventAt(double Hours) {
    return TDateTime(TDateTime::Now().DatePart() + 3 + Hours / 24.0);
}

class EventsPassTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        Server->EnableCalDAV();
        SetLangTexts({{1032, QStringLiteral("Events")}});
        RegisterCalendarWorker();
        RegisterTasksWorker();
        RegisterCategoriesWorker();
        RegisterFakes({cwTemplates});
    }
    void TearDown() override {
        Reconcile::SetStorePointHookForTesting(nullptr);
        CloudSyncTest::TearDown();
    }
    qint32 Profile(TDB& Db, TSyncDirection Direction = sd2Way) {
        return AddProfile(Db, stOwnCloud, Server->Address() + QStringLiteral("/remote.php/dav/"),
                          ItemTypeBit(itTask), QStringLiteral("pw"), Direction, true);
    }
    QString Sync(TDB& Db, qint32 id) { return Run(Db, id, stOwnCloud)->Error(); }
    static qint64 Add(TDB& Db, const QString& Title, double Hour) {
        TTaskList list(Db);
        TTask* t = list.AddNew();
        t->SetTitle(Title);
        t->SetStartTime(PassEventAt(Hour));
        t->SetEndTime(PassEventAt(Hour + 1));
        list.Store(false, false);
        return t->idItem();
    }
    // Title to local id of the live events of account 1.
    static QMap<QString, qint64> Local(TDB& Db) {
        TTaskList list(Db);
        list.LoadAccount(1, TDateTime(TDateTime::Now().DatePart() - 100), TDateTime(TDateTime::Now().DatePart() + 100));
        QMap<QString, qint64> out;
        for (qsizetype i = 0; i < list.Count(); ++i) out.insert(list.Get(i)->Title(), list.Get(i)->idItem());
        return out;
    }
    static int Pairings(TDB& Db, qint32 Profile) {
        TSyncInfoList list(Db, stOwnCloud);
        list.Load(Profile, CloudLayout::SubKeyEvents);
        return int(list.Count());
    }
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
};

class EventsStorePointTest : public EventsPassTest, public ::testing::WithParamInterface<int> {};

TEST_P(EventsStorePointTest, aRunKilledAtAStorePointLeavesNothingToCopyTwice) {
    const int point = GetParam();
    const qint32 a = Profile(*DB);
    const qint32 b = Profile(Second());
    Add(*DB, QStringLiteral("Up"), 9);
    ASSERT_EQ(Sync(*DB, a), QString());
    // B takes "Up" from the server and sends "Down" in the run killed at the point.
    Add(Second(), QStringLiteral("Down"), 14);
    Reconcile::SetStorePointHookForTesting([point](int At) {
        if (At == point && dynamic_cast<TTasksSyncThread*>(QThread::currentThread()))
            throw EVexaError(QStringLiteral("killed"));
    });
    EXPECT_NE(Sync(Second(), b), QString());
    Reconcile::SetStorePointHookForTesting(nullptr);
    // The event taken from the server is paired in the commit that stored it.
    EXPECT_EQ(Pairings(Second(), b), 1);
    EXPECT_EQ(ServerTitles().size(), point == 1 ? 1 : 2);
    const QMap<QString, qint64> before = Local(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    ASSERT_EQ(Sync(*DB, a), QString());
    // A further pair of runs changes nothing: nothing twice on either side.
    ASSERT_EQ(Sync(Second(), b), QString());
    ASSERT_EQ(Sync(*DB, a), QString());
    const QStringList both{QStringLiteral("Down"), QStringLiteral("Up")};
    EXPECT_EQ(ServerTitles(), both);
    EXPECT_EQ(Local(Second()).keys(), both);
    EXPECT_EQ(Local(*DB).keys(), both);
    // B's own events kept their identity.
    EXPECT_EQ(Local(Second()), before);
    EXPECT_EQ(Pairings(Second(), b), 2);
    EXPECT_EQ(Pairings(*DB, a), 2);
}

INSTANTIATE_TEST_SUITE_P(AtPoint, EventsStorePointTest, ::testing::Values(1, 2));

// To the program with deletions on, an unpaired local event goes to the
// trash first; the server's equal event comes in as a new one.
TEST_F(EventsPassTest, toTheProgramAnUnpairedLocalEventLeavesBeforeTheServersAreMatched) {
    const qint32 a = Profile(*DB);
    Add(*DB, QStringLiteral("Plan"), 9);
    ASSERT_EQ(Sync(*DB, a), QString());
    const qint32 b = Profile(Second(), sdToVexa);
    const qint64 mine = Add(Second(), QStringLiteral("Plan"), 9);
    Add(Second(), QStringLiteral("Mine only"), 11);
    ASSERT_EQ(Sync(Second(), b), QString());
    const QMap<QString, qint64> got = Local(Second());
    ASSERT_EQ(got.keys(), QStringList{QStringLiteral("Plan")});
    EXPECT_NE(got.value(QStringLiteral("Plan")), mine);
    EXPECT_EQ(ServerTitles(), QStringList{QStringLiteral("Plan")});
    EXPECT_EQ(Pairings(Second(), b), 1);
}

} // namespace
