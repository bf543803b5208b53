// The users of a fresh program database: new users' bits, the read-only
// write mask, storing again after a rollback, deleting and the pickers' list.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/items/User.h"
#include "core/items/VexaItem.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

class UserDBTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        Admin = std::make_unique<TDatabase>();
        Admin->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Admin).Open(DatabaseFile());
    }
    void TearDown() override {
        Admin.reset();
        ItemDBTest::TearDown();
    }
    qint64 Column(const QString& column, const QString& name) {
        return DB->ReadFieldAsInt64(
            QStringLiteral("select %1 from Users where Name='%2' /*$NoCr*/").arg(column, name));
    }
    std::unique_ptr<TDatabase> Admin;
};

TEST_F(UserDBTest, newUsersTakeTheFreeBitsAndReadOnlyUsersWriteNothing) {
    InsertUser(QStringLiteral("BEN"), 2);
    InsertUser(QStringLiteral("CARL"), 8);
    TUserList users(*Admin);
    users.Load();
    ASSERT_EQ(users.Count(), 3);
    EXPECT_EQ(users.UsedMask(), 1u | 2u | 8u);

    TUser& dora = *users.AddNew();
    dora.SetName(QStringLiteral("DORA"));
    dora.SetActive(1);
    dora.SetReadOnly(true);
    TUser& emil = *users.AddNew();
    emil.SetName(QStringLiteral("EMIL"));
    emil.SetActive(1);
    users.Store();
    EXPECT_EQ(Column(QStringLiteral("UserMask"), QStringLiteral("DORA")), 4);
    EXPECT_EQ(Column(QStringLiteral("ReadAccessMask"), QStringLiteral("DORA")), 4);
    EXPECT_EQ(Column(QStringLiteral("WriteAccessMask"), QStringLiteral("DORA")), 0);
    EXPECT_EQ(Column(QStringLiteral("UserMask"), QStringLiteral("EMIL")), 16);
    EXPECT_EQ(Column(QStringLiteral("WriteAccessMask"), QStringLiteral("EMIL")), 16);

    users.Load();
    TUser& loaded = *users.FindUser(QStringLiteral("DORA"));
    EXPECT_TRUE(loaded.ReadOnly());
    loaded.SetReadOnly(false);
    loaded.Store(false);
    EXPECT_EQ(Column(QStringLiteral("WriteAccessMask"), QStringLiteral("DORA")), 4);
    TUser& ben = *users.FindUserByMask(2);
    ben.SetReadAccessMask(7);
    ben.Store(false);
    EXPECT_EQ(Column(QStringLiteral("WriteAccessMask"), QStringLiteral("BEN")), 7);
}

TEST_F(UserDBTest, storingUnchangedValuesWritesNothing) {
    InsertUser(QStringLiteral("BEN"), 2);
    const QString stamp = QStringLiteral("select LastChanged from Users where Name='BEN' /*$NoCr*/");
    const TDateTime before = DB->ReadFieldAsDateTime(stamp);
    TUserList users(*Admin);
    users.Load();
    TUser& ben = *users.FindUser(QStringLiteral("BEN"));
    ben.SetName(QStringLiteral("BEN"));
    ben.SetReadAccessMask(2);
    ben.SetActive(1);
    EXPECT_FALSE(ben.Modified());
    ben.Store(false);
    EXPECT_EQ(DB->ReadFieldAsDateTime(stamp).Value(), before.Value());
}

TEST_F(UserDBTest, usersStoredInARolledBackTransactionAreStoredAgainOnceWithTheirStatePutBack) {
    InsertUser(QStringLiteral("BEN"), 2);
    TUserList users(*Admin);
    users.Load();
    TUser& ben = *users.FindUser(QStringLiteral("BEN"));
    ben.SetFullName(QStringLiteral("Ben Brown"));
    TUser& dora = *users.AddNew();
    dora.SetName(QStringLiteral("DORA"));
    dora.SetActive(1);

    const TUserListState before = users.SaveState();
    TWriteTransaction tr(*Admin);
    ben.Store(true);
    dora.Store(true);
    ASSERT_FALSE(ben.Modified());
    ASSERT_EQ(dora.Mask(), 4);
    tr.Rollback();
    users.RestoreState(before);
    EXPECT_TRUE(ben.Modified());
    EXPECT_EQ(dora.Mask(), 0);
    EXPECT_EQ(users.UsedMask(), 1u | 2u);

    users.Store();
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select FullName from Users where Name='BEN' /*$NoCr*/")),
              QStringLiteral("Ben Brown"));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Users where Name='DORA' /*$NoCr*/")), 1);
    EXPECT_EQ(Column(QStringLiteral("UserMask"), QStringLiteral("DORA")), 4);
    EXPECT_EQ(users.UsedMask(), 1u | 2u | 4u);
}

TEST_F(UserDBTest, aSixtyFifthUserRaisesAndIsNotStored) {
    TUserList users(*Admin);
    users.Load();
    for (int bit = 1; bit < 64; ++bit)
        users.AddUsedMask(quint64(1) << bit);
    TUser& extra = *users.AddNew();
    extra.SetName(QStringLiteral("EXTRA"));
    try {
        extra.Store(false);
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_STREQ(e.what(), "No free user bit");
    }
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Users /*$NoCr*/")), 1);
}

TEST_F(UserDBTest, deleteUserClearsTheBitAndNeverTakesUserOne) {
    const qint32 ben = InsertUser(QStringLiteral("BEN"), 2);
    const qint64 note = InsertNote(QStringLiteral("shared"), 0, 3, 3);
    TUserList users(*Admin);
    users.Load();
    users.DeleteUser(1);
    users.DeleteUser(999);
    EXPECT_EQ(users.Count(), 2);
    users.DeleteUser(ben);
    EXPECT_EQ(users.Count(), 1);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Users /*$NoCr*/")), 1);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select ReadAccess from NOTES where idNote=:P0"), note), 1);
}

TEST_F(UserDBTest, userInfoListSkipsTheOwnerAndInactiveUsers) {
    InsertUser(QStringLiteral("BEN"), 2);
    InsertUser(QStringLiteral("CARL"), 4);
    InsertUser(QStringLiteral("DORA"), 8);
    Exec(QStringLiteral("update Users set FullName='Carl Carlsson' where Name='CARL' /*$NoCr*/"));
    Exec(QStringLiteral("update Users set UserActive=0 where Name='DORA' /*$NoCr*/"));
    TUserInfoList infos;
    infos.Load(*DB);
    ASSERT_EQ(infos.Count(), 2);
    QStringList names;
    for (qsizetype i = 0; i < infos.Count(); ++i)
        names << infos[i]->Name + u'=' + infos[i]->FullName;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("BEN=BEN"), QStringLiteral("CARL=Carl Carlsson")}));
}

TEST_F(UserDBTest, readersTextIsEmptyOnALocalDatabase) {
    InsertUser(QStringLiteral("BEN"), 2);
    const qint64 id = InsertNote(QStringLiteral("shared"), 0, 3, 3);
    auto notes = Notes();
    notes->LoadAll();
    ASSERT_NE(notes->FindItem(id), nullptr);
    EXPECT_TRUE(GetItemReadersText(*notes->FindItem(id)).isEmpty());
}

} // namespace
} // namespace vexatest
