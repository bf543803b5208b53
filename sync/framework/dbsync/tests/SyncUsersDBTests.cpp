// Users between two database files: AI users stay out, masks are rebuilt
// bit by bit, rights and write masks follow the rules of the target, and
// nothing half-made is stored where a side may not store users.

#include "core/items/User.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncUsers.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

using namespace vexatest;

namespace {

class SyncUsersTest : public DBSyncTest {
protected:
    void Run(TDatabase& first, TDatabase& second, quint8 direction, bool deleteItems) {
        TUserList firstUsers(first), secondUsers(second);
        auto pairs = OpenPairList(DBSyncKind::Users, first, second, stVexaSync);
        SyncUsers(first, second, *pairs, firstUsers, secondUsers, direction, deleteItems);
    }
    void Run(quint8 direction, bool deleteItems) { Run(*First, *Second, direction, deleteItems); }
};

TEST_F(SyncUsersTest, masksAreRebuiltBitByBitThroughUsersOfTheSameName) {
    InsertUserInto(*First, QStringLiteral("ANN"), 2);
    InsertUserInto(*First, QStringLiteral("BOB"), 4);
    InsertUserInto(*First, QStringLiteral("NOBODY"), 16);
    InsertUserInto(*Second, QStringLiteral("BOB"), 2);
    InsertUserInto(*Second, QStringLiteral("ANN"), 8);
    InsertUserInto(*Second, QStringLiteral("CARL"), 4);
    TUserList from(*First), to(*Second);
    from.Load();
    to.Load();
    const qint64 owner = to.FindUser(1)->Mask();
    struct C {
        qint64 Mask, Expected;
    } cases[] = {
        {0, 0},
        {2, 8},                 // ANN
        {4, 2},                 // BOB
        {16, 0},                // a user without namesake
        {1LL << 40, 0},         // a bit without a user
        {-1, owner | 8 | 2},    // everyone: rebuilt, not kept as -1
        {2 | 4 | 16, 8 | 2},
    };
    for (const C& c : cases) EXPECT_EQ(MapUserMask(c.Mask, from, to), c.Expected) << c.Mask;
}

TEST_F(SyncUsersTest, aiUsersStayOutOnBothSidesAndLoseTheirRows) {
    const qint32 bot = InsertUserInto(*First, QStringLiteral("AIBOT"), 2);
    MarkAIUser(*First, bot);
    InsertUserInto(*First, QStringLiteral("HELPER"), 4);
    const qint32 helper2 = InsertUserInto(*Second, QStringLiteral("HELPER"), 2);
    MarkAIUser(*Second, helper2);
    const qint32 bot2 = InsertUserInto(*Second, QStringLiteral("AIBOT"), 4);
    InsertUserInto(*First, QStringLiteral("ANN"), 8);
    {
        // An older row pairing the AI users.
        TSyncInfoList rows(*Second, stVexaSync);
        rows.Load(First->idDB(), DBSyncKind::Users);
        rows.Add(bot2, bot, QString(), QString());
        rows.Store(false, false);
    }
    Run(3, false);
    const QStringList expectedFirst = UserNames(*First);
    EXPECT_TRUE(expectedFirst.contains(QStringLiteral("ANN")));
    EXPECT_EQ(UserNames(*Second).count(QStringLiteral("ANN")), 1);
    // Neither AI user was created on the other side nor paired.
    EXPECT_EQ(UserNames(*First).count(QStringLiteral("HELPER")), 1);
    EXPECT_EQ(UserNames(*Second).count(QStringLiteral("AIBOT")), 1);
    auto pairs = OpenPairList(DBSyncKind::Users, *First, *Second, stVexaSync);
    EXPECT_EQ(MapPairedID(bot, pairs.get(), true), 0);
    EXPECT_EQ(MapPairedID(helper2, pairs.get(), false), 0);
    TUserList secondUsers(*Second);
    secondUsers.Load();
    const qint32 ann2 = secondUsers.FindUser(QStringLiteral("ANN"))->idUser();
    TUserList firstUsers(*First);
    firstUsers.Load();
    EXPECT_EQ(MapPairedID(firstUsers.FindUser(QStringLiteral("ANN"))->idUser(), pairs.get(), true), ann2);
}

TEST_F(SyncUsersTest, aWriterArrivesWithWriteAccessToItsReadSetAndAReaderStaysReadOnly) {
    InsertUserInto(*First, QStringLiteral("WRITER"), 2, 2);
    InsertUserInto(*First, QStringLiteral("READER"), 4, 0);
    Run(1, false);
    TUserList users(*Second);
    users.Load();
    const TUser* writer = users.FindUser(QStringLiteral("WRITER"));
    const TUser* reader = users.FindUser(QStringLiteral("READER"));
    ASSERT_TRUE(writer && reader);
    EXPECT_NE(writer->Mask(), 0);
    EXPECT_EQ(writer->WriteAccessMask(), writer->ReadAccessMask());
    EXPECT_EQ(reader->WriteAccessMask(), 0);
    EXPECT_NE(writer->Mask(), reader->Mask());
}

TEST_F(SyncUsersTest, userOneIsNeverDeleted) {
    {
        TSyncInfoList rows(*Second, stVexaSync);
        rows.Load(First->idDB(), DBSyncKind::Users);
        rows.Add(7777, 1, QString(), QString());
        rows.Store(false, false);
    }
    Run(3, true);
    TUserList users(*First);
    users.Load();
    EXPECT_NE(users.FindUser(1), nullptr);
}

TEST_F(SyncUsersTest, aSideThatMayNotStoreUsersGetsNoHalfRow) {
    ConnectSecondLogin();
    auto limited = OpenFile(DatabaseFile(), SecondLogin());
    ASSERT_NE(limited->UserID(), 1);
    InsertUserInto(*Second, QStringLiteral("ZED"), 4);
    InsertUserInto(*First, QStringLiteral("YVES"), 8);
    for (int run = 0; run < 2; ++run) Run(*limited, *Second, 3, run == 1);
    // ZED could not be made in the first: no row, so the second run (with
    // deletions) did not take it for gone and delete it.
    EXPECT_TRUE(UserNames(*Second).contains(QStringLiteral("ZED")));
    EXPECT_FALSE(UserNames(*First).contains(QStringLiteral("ZED")));
    EXPECT_EQ(UserNames(*Second).count(QStringLiteral("YVES")), 1);
    auto pairs = OpenPairList(DBSyncKind::Users, *limited, *Second, stVexaSync);
    for (qsizetype i = 0; i < pairs->Count(); ++i) {
        EXPECT_NE(pairs->Get(i)->idRecord(), 0);
        EXPECT_NE(pairs->Get(i)->idLocalRecord(), 0);
        EXPECT_EQ(pairs->Get(i)->Hash(), 0);
    }
}

TEST_F(SyncUsersTest, withoutAnAdministratorNothingIsStored) {
    ConnectSecondLogin();
    auto limited = OpenFile(DatabaseFile(), SecondLogin());
    // The second file gets the same login with the same rights.
    InsertUserInto(*Second, SecondLogin(), SecondMask);
    for (const QString& right : GrantScriptLines())
        try {
            Second->ExecWriteSQL(1, QStringLiteral("GRANT %1 TO \"%2\"").arg(right, SecondLogin()), false);
        } catch (const EIBError&) {
        }
    auto limitedSecond = OpenFile(SecondPath, SecondLogin());
    InsertUserInto(*Second, QStringLiteral("ZED"), 4);
    const QStringList before = UserNames(*First), beforeSecond = UserNames(*Second);
    Run(*limited, *limitedSecond, 3, false);
    EXPECT_EQ(UserNames(*First), before);
    EXPECT_EQ(UserNames(*Second), beforeSecond);
    EXPECT_EQ(AllPairRows(DBSyncKind::Users), 0);
}

TEST_F(SyncUsersTest, aDatabaseWithoutTheAITableTreatsEveryUserAsOrdinary) {
    Exec(*Second, QStringLiteral("drop table AIUSERS"));
    EXPECT_TRUE(ReadAIUserIDs(*Second).isEmpty());
    const qint32 bot = InsertUserInto(*First, QStringLiteral("AIBOT"), 2);
    MarkAIUser(*First, bot);
    EXPECT_EQ(ReadAIUserIDs(*First), QString::number(bot));
    InsertUserInto(*Second, QStringLiteral("ANN"), 2);
    Run(3, false);
    EXPECT_TRUE(UserNames(*First).contains(QStringLiteral("ANN")));
    EXPECT_FALSE(UserNames(*Second).contains(QStringLiteral("AIBOT")));
}

} // namespace
