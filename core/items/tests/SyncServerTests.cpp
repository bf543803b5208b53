// Sync rows, profiles and users on the test server with two logins.
#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/User.h"
#include "core/items/VexaItem.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/platform/SecretStore.h"
#include "core/utils/LangText.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

// Works on a server database with two connections, Owner and Anna, and keeps the secrets of the
// stored profiles in a temporary folder. Rows written there are not tied to one test object, so
// the first test removes its own at the end.
class SyncServerTest : public ItemServerTest {
protected:
    void SetUp() override {
        ItemServerTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
    }
    void TearDown() override {
        TSecretStore::ResetForTests();
        ItemServerTest::TearDown();
    }
    TempFolder Secrets;
};

TEST_F(SyncServerTest, eachLoginSeesOnlyItsOwnProfilesAndPairs) {
    // Without an owner connection the test ends here and counts as passed.
    if (!Owner) return;
    TThreadParamList ownerProfiles(*Owner);
    TThreadParam& mine = *ownerProfiles.AddNew();
    mine.SetSyncType(stCalDav);
    mine.SetName(QStringLiteral("owner's"));
    mine.Store(false);
    TThreadParamList annaProfiles(*Anna);
    TThreadParam& hers = *annaProfiles.AddNew();
    hers.SetSyncType(stCalDav);
    hers.SetName(QStringLiteral("anna's"));
    hers.Store(false);

    // Both logins store a pair under the same sync type, profile id and local id 11. Only the
    // remote ids and the texts "o" and "a" differ, so a row seen by the wrong login is recognised
    // at once.
    TSyncInfoList ownerRows(*Owner, stCalDav);
    ownerRows.Load(mine.idThreadParam(), 0);
    ownerRows.Add(1, 11, QStringLiteral("o"), QString());
    ownerRows.Store(false, false);
    TSyncInfoList annaRows(*Anna, stCalDav);
    annaRows.Load(mine.idThreadParam(), 0); // the same keys: still her own rows
    annaRows.Add(2, 11, QStringLiteral("a"), QString());
    annaRows.Store(false, false);

    // Reads everything back through new lists, so the answers come from the database and not from
    // the objects that stored them.
    for (auto [db, name, text] :
         {std::tuple{Owner.get(), "owner's", "o"}, std::tuple{Anna.get(), "anna's", "a"}}) {
        TThreadParamList profiles(*db);
        profiles.LoadAll();
        QStringList names;
        for (qsizetype i = 0; i < profiles.Count(); ++i)
            names << profiles[i]->Name();
        EXPECT_TRUE(names.contains(QString::fromUtf8(name)));
        // Looks for the names instead of counting profiles, which leaves room for others in the
        // same database.
        EXPECT_FALSE(
            names.contains(QString::fromUtf8(std::string_view(name) == "owner's" ? "anna's" : "owner's")));
        TSyncInfoList rows(*db, stCalDav);
        rows.Load(mine.idThreadParam(), 0);
        ASSERT_EQ(rows.Count(), 1);
        EXPECT_EQ(rows[0]->IDStr(), QString::fromUtf8(text));
    }
    // The pairs are removed by calls of their own. Both logins use the same key, and each deletes
    // the rows it stored.
    ownerProfiles.DeleteParam(mine.idThreadParam());
    annaProfiles.DeleteParam(hers.idThreadParam());
    ownerRows.Delete(mine.idThreadParam(), 0);
    annaRows.Delete(mine.idThreadParam(), 0);
}

TEST_F(SyncServerTest, readersTextNamesTheReadersOrEveryone) {
    if (!Owner) return;
    SetLangTexts({{3404, QStringLiteral("All users")}});
    // The readers' text shows the full name, so the second login needs one that differs from its
    // login name.
    Owner->ExecWriteSQL(1,
                        QStringLiteral("update Users set FullName='Anna Andersson' where Name='%1' /*$NoCr*/")
                            .arg(*SecondLogin),
                        false);
    // The mask holds bit 1 and the second login's bit, yet the expected text names only the
    // second: the owner who asks is left out.
    const qint64 shared = InsertNote(*Owner, QStringLiteral("shared"), 1 | SecondMask, 1 | SecondMask);
    // In a signed mask -1 has all bits set, which is shown as one general text instead of a list
    // of names.
    const qint64 everyone = InsertNote(*Owner, QStringLiteral("everyone"), -1, -1);
    auto notes = Loaded(*Owner);
    TVexaItem* sharedNote = notes->FindItem(shared);
    TVexaItem* everyoneNote = notes->FindItem(everyone);
    ASSERT_TRUE(sharedNote && everyoneNote);
    EXPECT_EQ(GetItemReadersText(*sharedNote), QStringLiteral("Anna Andersson"));
    EXPECT_EQ(GetItemReadersText(*everyoneNote), QStringLiteral("All users"));
}

// Deleting a user has to clear the user's bit in the items as well, because a later user who is
// given the same bit would otherwise inherit the access.
TEST_F(SyncServerTest, deleteUserClearsTheUsersBitFromTheItems) {
    if (!Owner) return;
    // A user row of its own (no server login), so the suite's logins stay.
    Owner->ExecWriteSQL(
        1,
        QStringLiteral("insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, "
                       "WRITEACCESSMASK, FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, "
                       "USERACTIVE) values (GEN_ID(GEN_USERS_ID, 1), current_timestamp, 'VEXA_GONE', "
                       "4, 4, 4, 0, 0, 0, 0, 1) /*$NoCr*/"),
        false);
    // The masks start as 1 | 4 = 5; taking away bit 4 must leave 1, so the owner keeps access.
    const qint64 note = InsertNote(*Owner, QStringLiteral("for three"), 1 | 4, 1 | 4);
    // The user list needs a TDatabase, so a second connection is opened with the owner's
    // parameters.
    TDatabase admin;
    admin.DBParams().Assign(Owner->DBParams().Lines());
    static_cast<TDB&>(admin).Open(*DatabaseName);
    TUserList users(admin);
    users.Load();
    // Found by name because the server's generator chose the id when the row was inserted.
    TUser* gone = users.FindUser(QStringLiteral("VEXA_GONE"));
    ASSERT_NE(gone, nullptr);
    users.DeleteUser(gone->idUser());
    // Read through the owner's connection, so the change must have reached the database and not
    // just the one that made it.
    EXPECT_EQ(Owner->ReadFieldAsInt64(QStringLiteral("select ReadAccess from NOTES where idNote=:P0"), note),
              1);
    EXPECT_EQ(Owner->ReadFieldAsInt64(QStringLiteral("select WriteAccess from NOTES where idNote=:P0"), note),
              1);
    admin.Close();
}

} // namespace
} // namespace vexatest
