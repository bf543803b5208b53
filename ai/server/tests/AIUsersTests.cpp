// The AI user store and the rights of its login on real embedded
// databases: the fixed list, granting and revoking it, the top-up of what
// a login lacks, reading the AI user, and the name rule.
#include "ai/server/AIUsers.h"

#include "ai/server/tests/AIUserFixture.h"
#include "core/db/client/IBError.h"

#include <gtest/gtest.h>

namespace {

using vexatest::AIUserTest;

// Checks the privilege list, the name rule and the access levels as plain data, then the store
// against the rights a database records for a login. HeldKeys gives the keys a login holds and
// ListKeys those it should hold, so a missing right and a surplus one both show. The database
// tests first build a state with AddAIUser, GrantList or AlterSchema and then call TAIUsers. Those
// that loop over cases start each one with FreshDatabase, because rights left from one case would
// change the count of the next.
TEST(AIPrivilegeList, splitsEveryEntryIntoSingleRightsWithTheServersKeys) {
    const std::vector<TAIUserPrivilege>& list = AIPrivilegeList();
    // The sizes are asserted rather than expected, because the loop below indexes up to 60 and
    // would read past the end of a shorter list.
    ASSERT_EQ(AIPrivilegeEntries().size(), 38);
    // 60 single rights from the entries, then the journal procedure.
    ASSERT_EQ(list.size(), 61u);
    // The indexes pin the order as well: REPEATINFO takes 12 to 15 as select, insert, update,
    // delete, and the journal procedure comes last at 60.
    const struct {
        size_t Index;
        const char* Grant;
        const char* Key;
    } cases[] = {
        {0, "SELECT ON CONTACTEDITVIEW", "S CONTACTEDITVIEW"},
        {6, "SELECT ON TASKEDITVIEW", "S TASKEDITVIEW"},
        {7, "INSERT ON TASKEDITVIEW", "I TASKEDITVIEW"},
        {12, "SELECT ON REPEATINFO", "S REPEATINFO"},
        {13, "INSERT ON REPEATINFO", "I REPEATINFO"},
        {14, "UPDATE ON REPEATINFO", "U REPEATINFO"},
        {15, "DELETE ON REPEATINFO", "D REPEATINFO"},
        {29, "UPDATE ON ATTACHMENTEDITVIEW", "U ATTACHMENTEDITVIEW"},
        {54, "EXECUTE ON PROCEDURE EDITCHECK", "X EDITCHECK"},
        {58, "EXECUTE ON PROCEDURE SELECTSUBTODOS", "X SELECTSUBTODOS"},
        {59, "SELECT ON ATTACHMENTNAMEVIEW", "S ATTACHMENTNAMEVIEW"},
        {60, "EXECUTE ON PROCEDURE AIJOURNAL_ADD", "X AIJOURNAL_ADD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(list[c.Index].Grant, QLatin1String(c.Grant));
        EXPECT_EQ(list[c.Index].Key, QLatin1String(c.Key));
    }
    QSet<QString> keys;
    for (const TAIUserPrivilege& p : list)
        keys.insert(p.Key);
    EXPECT_EQ(keys.size(), 61); // no key twice
}

TEST(AIUserName, followsTheLoginRule) {
    // A name starts with A-Z, goes on with A-Z, digits or underscores and has at most 30
    // characters. PUBLIC and SYSDBA are refused as whole words only, which is why PUBLIC2 passes.
    const struct {
        const char* Name;
        bool Valid;
    } cases[] = {
        {"A", true},
        {"CLAUDE_2", true},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", true},   // 30
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", false}, // 31
        {"", false},
        {"claude", false},
        {"Claude", false},
        {"2CLAUDE", false},
        {"_CLAUDE", false},
        {"_A", false},
        {"A_1", true},
        {"CLAUDE-2", false},
        {"CLAUDE 2", false},
        {"A\"B", false},
        {"PUBLIC", false},
        {"SYSDBA", false},
        {"PUBLIC2", true},
        {"\xc3\x84RGER", false}, // a capital outside A-Z
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsValidAIUserName(QString::fromUtf8(c.Name)), c.Valid);
    }
}

TEST(AIUserAccess, isDerivedFromTheMasksAndExtras) {
    // Read-only needs a read mask equal to the user mask and a write mask of 0; the assistant
    // needs all three equal. Anything else is custom: a write mask of 12 goes beyond user mask 8,
    // equal masks of 0 do not count, and one extra right turns 8, 8, 8 into custom.
    const struct {
        qint64 User, Read, Write;
        bool Extra;
        TAIUserAccess Access;
    } cases[] = {
        {8, 8, 0, false, auaReadOnly}, {8, 8, 8, false, auaAssistant}, {8, 8, 12, false, auaCustom},
        {8, 12, 8, false, auaCustom},  {0, 0, 0, false, auaCustom},    {8, 8, 8, true, auaCustom},
        {8, 8, -1, false, auaCustom},
    };
    for (const auto& c : cases) {
        TAIUserInfo info;
        info.UserMask = c.User;
        info.ReadAccessMask = c.Read;
        info.WriteAccessMask = c.Write;
        info.EditContField = c.Extra;
        EXPECT_EQ(AIUserAccessOf(info), c.Access)
            << c.User << ' ' << c.Read << ' ' << c.Write << ' ' << c.Extra;
    }
}

TEST(AIUsersCreate, needsADatabaseAndAGrantsObject) {
    TIBDatabase database;
    try {
        // ADD_FAILURE is reached only if the constructor does not throw. In the second half an
        // unconnected database object is enough, as the missing grants object is refused in the
        // constructor.
        TAIUsers users(nullptr, std::make_shared<TAIUserGrants>());
        ADD_FAILURE() << "no database accepted";
    } catch (const EAIUserError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TAIUsers: Database is required"));
    }
    try {
        TAIUsers users(&database, nullptr);
        ADD_FAILURE() << "no grants accepted";
    } catch (const EAIUserError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TAIUsers: Grants is required"));
    }
}

TEST_F(AIUserTest, grantUserGivesEveryListRightAndRevokeUserTakesThemBack) {
    const QString login = QStringLiteral("NEWAI");
    GrantList(login);
    // Every object of the list exists in a new database; the journal
    // procedure's right is not part of the list.
    EXPECT_EQ(HeldKeys(login), ListKeys(false));

    // RevokeUser works in the caller's transaction, so the revokes last only through the commit
    // below.
    const std::unique_ptr<TIBTransaction> tr = StartOwnTransaction(*DB->DB(), AIWriteParams());
    TAIUserGrants().RevokeUser(*tr, login);
    tr->Commit();
    EXPECT_EQ(PrivilegeRows(login), 0);
}

TEST_F(AIUserTest, aQuoteInTheLoginStaysInsideTheIdentifier) {
    // This name breaks the login rule, so the test goes to the grants directly. If the quote ended
    // the identifier early, the rights could land on a login A, which the last check rules out.
    const QString login = QStringLiteral("A\"B");
    GrantList(login);
    EXPECT_EQ(HeldKeys(login), ListKeys(false));
    EXPECT_EQ(PrivilegeRows(QStringLiteral("A")), 0);
}

TEST_F(AIUserTest, topUpGrantsWhatIsMissingOnce) {
    // Prepare runs on a fresh database that already has the AI user. Granted is what the first
    // top-up returns, and Journal tells ListKeys whether to include the journal key.
    struct TCase {
        const char* Name;
        std::function<void()> Prepare;
        int Granted;
        bool Journal; // the journal procedure exists
    };
    // The counts follow from the 61 rights of the list: GrantList gives 60 and leaves 1, and
    // without the procedure 60 can be granted. UPDATE on the TEXT column alone does not count as
    // UPDATE on the view, so that right is granted again.
    const std::vector<TCase> cases = {
        {"a login without any right", [] {}, 61, true},
        {"a login of the list before the journal right", [this] { GrantList(); }, 1, true},
        {"two rights taken away",
         [this] {
             GrantList();
             Exec(QStringLiteral("GRANT EXECUTE ON PROCEDURE AIJOURNAL_ADD TO CLAUDE"));
             Exec(QStringLiteral("REVOKE DELETE ON REPEATINFO FROM CLAUDE"));
             Exec(QStringLiteral("REVOKE EXECUTE ON PROCEDURE SELECTSUBTODOS FROM CLAUDE"));
         },
         2, true},
        {"a right held on one column only",
         [this] {
             GrantList();
             Exec(QStringLiteral("GRANT EXECUTE ON PROCEDURE AIJOURNAL_ADD TO CLAUDE"));
             Exec(QStringLiteral("REVOKE UPDATE ON TODOEDITVIEW FROM CLAUDE"));
             Exec(QStringLiteral("GRANT UPDATE (TEXT) ON TODOEDITVIEW TO CLAUDE"));
         },
         1, true},
        {"a database without the journal procedure",
         [this] { AlterSchema(QStringLiteral("DROP PROCEDURE AIJOURNAL_ADD")); }, 60, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshDatabase();
        AddAIUser();
        c.Prepare();
        EXPECT_EQ(Users().TopUpGrants(), c.Granted);
        EXPECT_EQ(HeldKeys(), ListKeys(c.Journal));
        // A second run finds nothing missing, which shows that the result counts new grants and
        // not the length of the list.
        EXPECT_EQ(Users().TopUpGrants(), 0);
    }
}

TEST_F(AIUserTest, topUpWithoutAnAIUserGrantsNothing) {
    const struct {
        const char* Name;
        const char* Statement;
    } cases[] = {
        {"no AI user", nullptr},
        {"a user without AIUSERS row", "delete from AIUSERS"},
        {"no AIUSERS table", "DROP TABLE AIUSERS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshDatabase();
        // A null statement stands for a database where no AI user was ever added. The other cases
        // add one first, so that just its AIUSERS row or the table is gone.
        if (c.Statement) {
            AddAIUser();
            AlterSchema(QString::fromLatin1(c.Statement));
        }
        EXPECT_EQ(Users().TopUpGrants(), 0);
        EXPECT_EQ(PrivilegeRows(), 0);
    }
}

TEST_F(AIUserTest, aStoredNameAgainstTheRuleIsRefusedBeforeAnyGrant) {
    // Both spellings are checked below, because an unquoted identifier is folded to upper case and
    // a grant to claude would then reach CLAUDE.
    AddAIUser(QStringLiteral("claude"));
    EXPECT_THROW(Users().TopUpGrants(), EAIUserInvalidName);
    EXPECT_EQ(PrivilegeRows(QStringLiteral("claude")), 0);
    EXPECT_EQ(PrivilegeRows(QStringLiteral("CLAUDE")), 0);
}

TEST_F(AIUserTest, aFailingGrantLeavesNoRightBehind) {
    AddAIUser();
    // An object late in the list is missing: the grants before it roll back.
    AlterSchema(QStringLiteral("DROP VIEW REMINDERFULLVIEW"));
    // A missing view is an error, unlike the missing journal procedure, which the top-up passes
    // over.
    EXPECT_THROW(Users().TopUpGrants(), EIBError);
    EXPECT_EQ(PrivilegeRows(), 0);
}

TEST_F(AIUserTest, anArmedDataPasswordLeavesTheStoresStatementsAlone) {
    AddAIUser();
    GrantList();
    auto armed = Connect(QStringLiteral("SYSDBA"));
    // The password is set on a connection of its own, and Users(*armed) runs the store over that
    // one.
    armed->SetPassword(QByteArrayLiteral("secret"), craRijndael_128);
    TAIUserInfo info;
    ASSERT_TRUE(Users(*armed).Find(info));
    EXPECT_EQ(info.Name, AILogin());
    // Only the journal right is missing: the held rights were read as stored.
    EXPECT_EQ(Users(*armed).TopUpGrants(), 1);
    EXPECT_EQ(HeldKeys(), ListKeys());
}

TEST_F(AIUserTest, findReadsTheOneAIUser) {
    TAIUserInfo info;
    // Preset to a value no test user has, so that the 0 below proves that Find clears the record
    // even when it finds nothing.
    info.IdUser = 99;
    EXPECT_FALSE(Users().Find(info));
    EXPECT_EQ(info.IdUser, 0);

    const qint32 id = AddAIUser(AILogin(), 16, 0);
    ASSERT_TRUE(Users().Find(info));
    EXPECT_EQ(info.IdUser, id);
    EXPECT_EQ(info.Name, AILogin());
    EXPECT_EQ(info.UserMask, 16);
    EXPECT_EQ(info.ReadAccessMask, 16);
    EXPECT_EQ(info.WriteAccessMask, 0);
    EXPECT_TRUE(info.Active);
    EXPECT_FALSE(info.FullAccess);
    // Follows from the masks given to AddAIUser: read 16 equals user 16 and write is 0.
    EXPECT_EQ(info.Access, auaReadOnly);
    EXPECT_GT(info.Created, 40000.0);
    EXPECT_EQ(info.Created, info.PasswordChanged);

    AddAIUser(QStringLiteral("SECOND"), 32);
    // Two AI users are an error, not a choice of the first. The record still held the first user's
    // id, so the 0 below shows that it is cleared before the throw.
    EXPECT_THROW(Users().Find(info), EAIUserError);
    EXPECT_EQ(info.IdUser, 0);

    // Without the table Find reports no AI user instead of raising, although both users were added
    // before.
    AlterSchema(QStringLiteral("DROP TABLE AIUSERS"));
    EXPECT_FALSE(Users().Find(info));
}

} // namespace
