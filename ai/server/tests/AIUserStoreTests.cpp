// Creating, re-keying, re-scoping and removing the AI user on real embedded
// databases, the removal of every right a login holds, and the check of a
// connector's login and password.
#include "ai/server/AIUsers.h"

#include "ai/server/tests/AIUserFixture.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBTransaction.h"

#include <gtest/gtest.h>

namespace {

using vexatest::AIUserTest;
using vexatest::TMemoryFirebirdLogin;
using vexatest::TRecordingChanges;
using vexatest::S;

// Thirteen printable characters without a blank, so it meets the rule of 8 to 64 and a refusal in
// a test has another cause.
const QString StorePassword = QStringLiteral("Known-Pass-42");

// The message of the exception of the given class that work raises; fails
// the test when work raises nothing or another class.
template <class E> QString StoreErrorOf(const std::function<void()>& work) {
    // The handler for E comes first and also takes classes derived from it, so a test that names a
    // base class such as EAIUserError relies on the text to tell errors apart. A failure is
    // recorded without stopping the test, and the empty string returned then fails the caller's
    // comparison too.
    try {
        work();
    } catch (const E& e) {
        return e.Message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another exception: " << e.what();
        return QString();
    }
    ADD_FAILURE() << "no exception";
    return QString();
}

class AIUserStoreTest : public AIUserTest {
protected:
    // A calendar row with the given access masks; answers its id.
    qint32 AddCalendar(qint64 read, qint64 write) {
        // Ids run 9001, 9002 and so on. The counter belongs to the test object and FreshDatabase
        // doesn't reset it, so an id isn't used twice in one test.
        const qint32 id = 9000 + ++FCalendars;
        Exec(QStringLiteral("insert into CALENDARS (IDCALENDAR,IDACCOUNT,READACCESS,WRITEACCESS,NAME) values "
                            "(%1,0,%2,%3,'c') /*$NoCr*/")
                 .arg(id)
                 .arg(read)
                 .arg(write));
        return id;
    }
    qint64 CalendarAccess(qint32 id, const char* column) {
        // The column goes into the statement as text because a name can't be a parameter; callers
        // pass literals.
        return Int(QStringLiteral("select %1 from CALENDARS where IDCALENDAR=%2 /*$NoCr*/")
                       .arg(QLatin1String(column))
                       .arg(id));
    }
    // Everything that tells the database's users and rights apart.
    QString UsersState() {
        // Taken before and after a refused call and compared as one string, so a change to a user
        // row, to the number of AI users or to CLAUDE's rights shows up. The coalesce calls
        // matter: in SQL one null makes the whole joined line null, and -9 keeps such a column
        // visible.
        QStringList lines;
        TSQL* sql = DB->PrepareReadSQL(QStringLiteral(
            "select IDUSER||' '||NAME||' '||coalesce(USERMASK,-9)||' '||coalesce(READACCESSMASK,-9)||' '||"
            "coalesce(WRITEACCESSMASK,-9)||' '||coalesce(FULLACCESS,-9)||' '||coalesce(USERACTIVE,-9) from USERS "
            "order by IDUSER /*$NoCr*/"));
        sql->ExecQuery();
        while (!sql->Eof()) {
            lines << sql->Fields(0).AsString();
            sql->Next();
        }
        sql->Close();
        // Some tests drop AIUSERS, and counting its rows would then raise, so the catalogue is
        // asked first.
        if (Int(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='AIUSERS'")) > 0)
            lines << QString::number(AIUserRows());
        lines << QString::number(PrivilegeRows());
        return lines.join(u'\n');
    }
    void RunInTransaction(const std::function<void(TIBTransaction&)>& work) {
        // Commit is reached only when work returns; an exception leaves with the transaction
        // uncommitted.
        const std::unique_ptr<TIBTransaction> tr = StartOwnTransaction(*DB->DB(), AIWriteParams());
        work(*tr);
        tr->Commit();
    }

private:
    int FCalendars = 0;
};

TEST_F(AIUserStoreTest, provisionMakesTheRowsTheRightsAndAPasswordThatChecks) {
    QString password;
    const TAIUserInfo info = Users().Provision(AILogin(), aupAssistant, password);
    EXPECT_EQ(password.size(), 16);
    EXPECT_TRUE(IsValidAIPassword(password));
    EXPECT_EQ(info.Name, AILogin());
    // User 1 holds bit 0: the lowest free bit is 1.
    EXPECT_EQ(info.UserMask, 2);
    EXPECT_EQ(info.ReadAccessMask, 2);
    EXPECT_EQ(info.WriteAccessMask, 2);
    EXPECT_EQ(info.Access, auaAssistant);
    EXPECT_TRUE(info.Active);
    // Only a lower bound, enough to show that a creation time was filled in and not left at 0.
    EXPECT_GT(info.Created, 40000.0);
    EXPECT_EQ(UsersNamed(AILogin()), 1);
    // Two lengths joined as text and read as one number: a salt of 32 characters and a hash of 64
    // give "32" and "64", so 3264.
    EXPECT_EQ(Int(QStringLiteral("select char_length(trim(PASSWORDSALT))||char_length(trim(PASSWORDHASH)) from "
                                 "AIUSERS /*$NoCr*/")),
              3264);
    // Equal sets, so a right too many fails the test just as a missing one does. TopUpGrants then
    // finds nothing to add.
    EXPECT_EQ(HeldKeys(), ListKeys(true));
    EXPECT_EQ(Users().TopUpGrants(), 0);

    TAIUserInfo checked;
    EXPECT_EQ(Users().CheckPassword(AILogin(), password, checked), apcAccepted);
    EXPECT_EQ(checked.IdUser, info.IdUser);
    // The login works through its rights alone.
    auto ai = Connect(AILogin());
    EXPECT_GE(Int(*ai, QStringLiteral("select count(*) from CATEGORIES")), 0);
    // Deleting from USERS isn't among the granted rights, so the server itself has to refuse it.
    EXPECT_TRUE(Refused(*ai, QStringLiteral("delete from USERS")));
}

TEST_F(AIUserStoreTest, provisionTakesOverOnlyAPlainRestrictedUserOfTheName) {
    // One table for both outcomes: a taken name has to raise and change nothing, an accepted one
    // has to end with ExpectedBit as its mask.
    struct TCase {
        const char* Name;
        std::function<void()> Prepare;
        bool Taken;         // refused as a taken name
        qint64 ExpectedBit; // when accepted
    };
    // Masks are sums of bits: 16 is a single bit, 48 is 16+32. User 1 holds 1, so when a mask
    // can't be kept the lowest free bit is 2. The row for the shared bit gives 16 to ANNA as well,
    // and the one for 48 fails because it is two bits.
    const std::vector<TCase> cases = {
        {"a restricted user keeps its own bit", [this] { InsertUser(AILogin(), 16); }, false, 16},
        {"a bit another user shares is given up",
         [this] {
             InsertUser(AILogin(), 16);
             InsertUser(QStringLiteral("ANNA"), 16);
         },
         false, 2},
        {"a mask of two bits is given up", [this] { InsertUser(AILogin(), 48); }, false, 2},
        {"a user with full access", [this] { InsertUser(AILogin(), 16, 1); }, true, 0},
        {"two rows that differ in case",
         [this] {
             InsertUser(AILogin(), 16);
             InsertUser(QStringLiteral("Claude"), 32);
         },
         true, 0},
        {"one row in another case", [this] { InsertUser(QStringLiteral("claude"), 16); }, true, 0},
        {"the owner, user 1",
         [this] { Exec(QStringLiteral("update USERS set NAME='CLAUDE' where IDUSER=1")); }, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a new copy, since the rows of the one before would make the name
        // taken or use up bits.
        FreshDatabase();
        c.Prepare();
        if (c.Taken) {
            // Taken after Prepare, so the comparison covers the store's work and not the rows the
            // case put there.
            const QString before = UsersState();
            EXPECT_EQ(StoreErrorOf<EAIUserNameTaken>([&] { Users().ProvisionWithPassword(AILogin(), aupReadOnly, StorePassword); }),
                      QStringLiteral("A user named \"CLAUDE\" already exists"));
            EXPECT_EQ(UsersState(), before);
            continue;
        }
        // Read before the call: a takeover has to keep the row and its id, so that whatever refers
        // to the user still does.
        const qint32 existing =
            DB->ReadFieldAsInteger(QStringLiteral("select IDUSER from USERS where NAME='CLAUDE' /*$NoCr*/"));
        const TAIUserInfo info = Users().ProvisionWithPassword(AILogin(), aupReadOnly, StorePassword);
        EXPECT_EQ(info.IdUser, existing);
        EXPECT_EQ(info.UserMask, c.ExpectedBit);
        EXPECT_EQ(info.Access, auaReadOnly);
        EXPECT_EQ(UsersNamed(AILogin()), 1);
    }
}

// A bit that is free among the users may still stand in item rows, and a new user given that bit
// would gain access to them. The first user made here gets bit value 2. READACCESS 2|4 = 6 becomes
// 4 and WRITEACCESS 2 becomes 0.
TEST_F(AIUserStoreTest, aNewBitIsClearedFromItemRowsAndAKeptBitIsNot) {
    const qint32 mixed = AddCalendar(2 | 4, 2);
    const qint32 everyone = AddCalendar(-1, -1);
    const qint32 other = AddCalendar(4, 4);
    Users().ProvisionWithPassword(AILogin(), aupAssistant, StorePassword);
    EXPECT_EQ(CalendarAccess(mixed, "READACCESS"), 4);
    EXPECT_EQ(CalendarAccess(mixed, "WRITEACCESS"), 0);
    // A mask of -1 has to stay whole: clearing the bit in it would give -3.
    EXPECT_EQ(CalendarAccess(everyone, "READACCESS"), -1);
    EXPECT_EQ(CalendarAccess(everyone, "WRITEACCESS"), -1);
    EXPECT_EQ(CalendarAccess(other, "READACCESS"), 4);

    // A taken-over user keeps its bit and the rows it already reads.
    FreshDatabase();
    InsertUser(AILogin(), 16);
    const qint32 own = AddCalendar(16, 16);
    Users().ProvisionWithPassword(AILogin(), aupAssistant, StorePassword);
    // Here the bit is the user's own from before, so clearing it would take away access it already
    // had.
    EXPECT_EQ(CalendarAccess(own, "READACCESS"), 16);
    EXPECT_EQ(CalendarAccess(own, "WRITEACCESS"), 16);
}

TEST_F(AIUserStoreTest, withEveryBitTakenNoAIUserIsMade) {
    // Bits 1..30 (user 1 has bit 0); bit 31 stays free and is never used.
    InsertUser(QStringLiteral("ANNA"), 0x7FFFFFFE);
    const QString before = UsersState();
    // Bit 31 is the only one left and isn't handed out, so the store has to give up instead of
    // sharing a bit or using the sign bit.
    EXPECT_EQ(StoreErrorOf<EAIUserNoFreeMaskBit>([&] { Users().ProvisionWithPassword(AILogin(), aupAssistant, StorePassword); }),
              QStringLiteral("No free user mask bit for the AI user (bits 0..30 are all taken)"));
    EXPECT_EQ(UsersState(), before);
}

TEST_F(AIUserStoreTest, provisionRefusesBadInputAndMissingSchema) {
    // Prepare may be empty, for cases whose input alone is wrong. The tests of the schema drop a
    // table or a procedure, which the next FreshDatabase brings back.
    struct TCase {
        const char* Name;
        std::function<void()> Prepare;
        QString UserName;
        QString Password;
        QString Text;
    };
    // Shared by two cases that each break one part of the rule: "1234567" is one short of 8, while
    // "1234 5678" has 9 characters and fails only for its blank.
    const QString rules =
        QStringLiteral("The password does not meet the rules: 8 to 64 printable ASCII characters other than the space");
    const std::vector<TCase> cases = {
        {"a lowercase name", {}, QStringLiteral("claude"), StorePassword,
         QStringLiteral("Invalid AI user name \"claude\": 1..30 characters A-Z, 0-9 or _, starting with a letter, "
                        "not PUBLIC or SYSDBA")},
        {"a short password", {}, AILogin(), QStringLiteral("1234567"), rules},
        {"a password with a blank", {}, AILogin(), QStringLiteral("1234 5678"), rules},
        {"an AI user exists", [this] { AddAIUser(QStringLiteral("OTHER")); }, AILogin(),
         StorePassword, QStringLiteral("An AI user already exists in this database")},
        {"no AIUSERS table", [this] { AlterSchema(QStringLiteral("DROP TABLE AIUSERS")); },
         AILogin(), StorePassword,
         QStringLiteral("This database has no AIUSERS table (it was created before AI users existed)")},
        {"no journal procedure",
         [this] { AlterSchema(QStringLiteral("DROP PROCEDURE AIJOURNAL_ADD")); }, AILogin(),
         StorePassword,
         QStringLiteral("This database has no AIJOURNAL_ADD procedure (it was created before the AI journal "
                        "procedure existed)")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshDatabase();
        // Calling an empty std::function raises, so it's tested first.
        if (c.Prepare) c.Prepare();
        const QString before = UsersState();
        // The cases are caught by their base class; the exact text tells which check refused.
        EXPECT_EQ(StoreErrorOf<EAIUserError>([&] { Users().ProvisionWithPassword(c.UserName, aupAssistant, c.Password); }),
                  c.Text);
        EXPECT_EQ(UsersState(), before);
    }
}

// A taken-over name may already hold rights, and these would add to the ones the store grants.
// Three kinds are planted: a role, a right on a whole table and a right on one column.
TEST_F(AIUserStoreTest, provisionStripsTheOldRightsOfTheName) {
    InsertUser(AILogin(), 16);
    AlterSchema(QStringLiteral("CREATE ROLE OLD_ROLE"));
    Exec(QStringLiteral("GRANT OLD_ROLE TO CLAUDE"));
    Exec(QStringLiteral("GRANT DELETE ON USERS TO CLAUDE"));
    Exec(QStringLiteral("GRANT UPDATE (NAME) ON USERS TO CLAUDE"));
    Users().ProvisionWithPassword(AILogin(), aupAssistant, StorePassword);
    EXPECT_EQ(HeldKeys(), ListKeys(true));
    // HeldKeys skips rows that name a column, so a leftover UPDATE (NAME) wouldn't show there.
    // Counting all rows catches it, and a right listed twice as well.
    EXPECT_EQ(PrivilegeRows(), ListKeys(true).size());
}

TEST_F(AIUserStoreTest, revokeAllPrivilegesTakesEveryKindOnceWithQuotedNames) {
    AlterSchema(QStringLiteral("CREATE ROLE HELPERS"));
    // The table is named T"Q and a column C"1. A quote inside a quoted name has to be doubled, so
    // a REVOKE that copied the name as it stands would be malformed.
    AlterSchema(QStringLiteral("CREATE TABLE \"T\"\"Q\" (\"C\"\"1\" INTEGER, B INTEGER)"));
    Exec(QStringLiteral("GRANT HELPERS TO CLAUDE"));
    Exec(QStringLiteral("GRANT UPDATE (TEXT) ON TODOEDITVIEW TO CLAUDE"));
    Exec(QStringLiteral("GRANT SELECT, REFERENCES ON \"T\"\"Q\" TO CLAUDE"));
    Exec(QStringLiteral("GRANT UPDATE (\"C\"\"1\") ON \"T\"\"Q\" TO CLAUDE"));
    Exec(QStringLiteral("GRANT EXECUTE ON PROCEDURE EDITCHECK TO CLAUDE"));
    // The same right from two grantors: the server lists it twice.
    Exec(QStringLiteral("GRANT SELECT ON CATEGORIES TO ANNA WITH GRANT OPTION"));
    Exec(QStringLiteral("GRANT SELECT ON CATEGORIES TO CLAUDE"));
    {
        // A right belongs to its grantor, so ANNA has to make the second grant on a connection of
        // her own. The grant option given to her above is what lets her.
        auto anna = Connect(QStringLiteral("ANNA"));
        Exec(*anna, QStringLiteral("GRANT SELECT ON CATEGORIES TO CLAUDE"));
    }
    // Checks the setup before the real work: without the two rows, the GRANTED BY statement
    // expected below wouldn't be tested.
    ASSERT_EQ(CountFor(QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER=:P0 and "
                                      "RDB$RELATION_NAME='CATEGORIES'"),
                       AILogin()),
              2);
    QStringList revokes;
    // The statements are read from the catalogue, so the list is taken before the revoking;
    // afterwards there would be nothing left to list.
    RunInTransaction([&](TIBTransaction& tr) {
        revokes = AIRevokeAllStatements(tr, QStringLiteral("CLAUDE"));
        RevokeAllPrivileges(tr, QStringLiteral("CLAUDE"));
    });
    EXPECT_EQ(PrivilegeRows(), 0);
    // Each text has to occur exactly once. CATEGORIES needs two statements, because a REVOKE by
    // the owner doesn't take back what ANNA granted.
    for (const char* expected : {"REVOKE \"HELPERS\" FROM \"CLAUDE\"",
                                 "REVOKE UPDATE (\"TEXT\") ON \"TODOEDITVIEW\" FROM \"CLAUDE\"",
                                 "REVOKE SELECT ON \"T\"\"Q\" FROM \"CLAUDE\"",
                                 "REVOKE UPDATE (\"C\"\"1\") ON \"T\"\"Q\" FROM \"CLAUDE\"",
                                 "REVOKE REFERENCES ON \"T\"\"Q\" FROM \"CLAUDE\"",
                                 "REVOKE EXECUTE ON PROCEDURE \"EDITCHECK\" FROM \"CLAUDE\"",
                                 "REVOKE SELECT ON \"CATEGORIES\" FROM \"CLAUDE\"",
                                 "REVOKE SELECT ON \"CATEGORIES\" FROM \"CLAUDE\" GRANTED BY \"ANNA\""})
        EXPECT_EQ(revokes.count(QLatin1String(expected)), 1) << expected << '\n' << revokes.join(u'\n').toStdString();
    // Eight found above and eight in all, so no further statement is made.
    EXPECT_EQ(revokes.size(), 8);
    // Others keep theirs.
    EXPECT_GT(PrivilegeRows(QStringLiteral("ANNA")), 0);
}

TEST_F(AIUserStoreTest, passwordPresetAndRemovalChangeTheUserAndSendTheirNotices) {
    // The first creation runs without this observer, so its lines begin with the change of
    // password.
    auto changes = std::make_shared<TRecordingChanges>();
    const qint32 id = Users().ProvisionWithPassword(AILogin(), aupAssistant, StorePassword).IdUser;
    const QString n = QString::number(id);
    TAIUserInfo info;

    QString reissued;
    // Each call works on a new TAIUsers, so what one does reaches the next only through the
    // database.
    Users(nullptr, changes).ReissuePassword(reissued);
    EXPECT_EQ(reissued.size(), 16);
    EXPECT_EQ(Users().CheckPassword(AILogin(), StorePassword, info), apcRejected);
    EXPECT_EQ(Users().CheckPassword(AILogin(), reissued, info), apcAccepted);

    Users(nullptr, changes).SetPassword(StorePassword);
    EXPECT_EQ(Users().CheckPassword(AILogin(), StorePassword, info), apcAccepted);
    // A refused password must send nothing. The list below has two "reissued" lines, for the two
    // changes that were accepted.
    EXPECT_EQ(StoreErrorOf<EAIUserInvalidPassword>([&] { Users(nullptr, changes).SetPassword(QStringLiteral("short")); }),
              QStringLiteral("The password does not meet the rules: 8 to 64 printable ASCII characters other than the "
                             "space"));

    const TAIUserInfo readOnly = Users(nullptr, changes).SetPreset(aupReadOnly);
    // Read-only is kept in the write mask too, not only in the rights on the server.
    EXPECT_EQ(readOnly.WriteAccessMask, 0);
    EXPECT_EQ(readOnly.Access, auaReadOnly);
    EXPECT_EQ(Users(nullptr, changes).SetPreset(aupAssistant).Access, auaAssistant);

    // The user's bit value is 2, so on removal the masks 3 and 2 have to become 1 and 0. A bit
    // left behind would pass to the next user given it.
    const qint32 calendar = AddCalendar(2 | 1, 2);
    Users(nullptr, changes).Remove();
    EXPECT_EQ(UsersNamed(AILogin()), 0);
    EXPECT_EQ(AIUserRows(), 0);
    EXPECT_EQ(PrivilegeRows(), 0);
    EXPECT_EQ(CalendarAccess(calendar, "READACCESS"), 1);
    EXPECT_EQ(CalendarAccess(calendar, "WRITEACCESS"), 0);
    EXPECT_FALSE(Users().Find(info));

    // The order counts as well: the two passwords, the two presets, then the removal.
    EXPECT_EQ(changes->Lines(), (QStringList{n + " reissued", n + " reissued", n + " rights", n + " rights",
                                             n + " removed"}));

    // Without an AI user every change is refused, and nothing is told.
    const QString none = QStringLiteral("There is no AI user in this database");
    EXPECT_EQ(StoreErrorOf<EAIUserNotFound>([&] { Users(nullptr, changes).ReissuePassword(reissued); }), none);
    EXPECT_EQ(StoreErrorOf<EAIUserNotFound>([&] { Users(nullptr, changes).SetPreset(aupReadOnly); }), none);
    EXPECT_EQ(StoreErrorOf<EAIUserNotFound>([&] { Users(nullptr, changes).Remove(); }), none);
    // Still five lines: the three refused calls told the observer nothing.
    EXPECT_EQ(changes->Lines().size(), 5);
}

TEST_F(AIUserStoreTest, removingAUserWithoutABitLeavesItemRowsAlone) {
    // With the list's rights, and without any (a row another program left).
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        FreshDatabase();
        // A mask of 0 means there is no bit to clear. The masks -2 (every bit but the lowest) and
        // 5 (1+4) have to come through the removal unchanged.
        AddAIUser(AILogin(), 0, 0);
        // Without the grants there is nothing to revoke, and the removal has to work all the same.
        if (granted) GrantList();
        const qint32 calendar = AddCalendar(-2, 5);
        Users().Remove();
        EXPECT_EQ(UsersNamed(AILogin()), 0);
        EXPECT_EQ(AIUserRows(), 0);
        EXPECT_EQ(PrivilegeRows(), 0);
        EXPECT_EQ(CalendarAccess(calendar, "READACCESS"), -2);
        EXPECT_EQ(CalendarAccess(calendar, "WRITEACCESS"), 5);
    }
}

TEST_F(AIUserStoreTest, aStoredNameAgainstTheRuleStopsEveryChange) {
    // Written straight into the tables, because the store itself would refuse a lower-case name.
    AddAIUser(QStringLiteral("claude"), 16);
    auto changes = std::make_shared<TRecordingChanges>();
    QString password;
    const std::function<void()> calls[] = {
        [&] { Users(nullptr, changes).ReissuePassword(password); },
        [&] { Users(nullptr, changes).SetPreset(aupReadOnly); },
        [&] { Users(nullptr, changes).Remove(); },
    };
    // All three changes stop at the name, before it gets into a statement; the row is still there
    // afterwards, so Remove stopped too.
    for (const auto& call : calls)
        EXPECT_EQ(StoreErrorOf<EAIUserInvalidName>(call), QStringLiteral("The AI user row has an invalid name"));
    EXPECT_EQ(UsersNamed(QStringLiteral("claude")), 1);
    EXPECT_TRUE(changes->Lines().isEmpty());
}

TEST_F(AIUserStoreTest, aPresetNeedsABitOfTheUsersOwn) {
    // No bit, two bits (16+32) and all bits: none of these is a single bit of the user's own,
    // which a preset needs to give write access to this user alone.
    for (const qint64 mask : {qint64(0), qint64(48), qint64(-1)}) {
        SCOPED_TRACE(mask);
        FreshDatabase();
        AddAIUser(AILogin(), mask, 0);
        auto changes = std::make_shared<TRecordingChanges>();
        EXPECT_EQ(StoreErrorOf<EAIUserError>([&] { Users(nullptr, changes).SetPreset(aupAssistant); }),
                  QStringLiteral("The AI user has no mask bit of its own"));
        EXPECT_TRUE(changes->Lines().isEmpty());
    }
}

// Tells a refusal from damaged data. A wrong login or password, an inactive user or a missing hash
// is an ordinary rejection, while a salt or hash that is present but malformed raises an error.
TEST_F(AIUserStoreTest, checkPasswordRejectsAndRaisesByTheStoredRow) {
    struct TCase {
        const char* Name;
        const char* Statement; // run after provisioning
        QString Login;
        QString Password;
        int Result; // a TAIPasswordCheck, or -1: the malformed-hash error
    };
    // The damaged values each break one thing: the salt has 31 digits in place of 32, the hash 62
    // in place of 64, and the one starting with "g" keeps its length but isn't hexadecimal. The
    // login is compared exactly, so another case or a trailing blank is rejected.
    const std::vector<TCase> cases = {
        {"the right login and password", nullptr, AILogin(), StorePassword, apcAccepted},
        {"the login in another case", nullptr, QStringLiteral("Claude"), StorePassword, apcRejected},
        {"the login with a blank", nullptr, AILogin() + u' ', StorePassword, apcRejected},
        {"a wrong password", nullptr, AILogin(), StorePassword + u'x', apcRejected},
        {"an empty password", nullptr, AILogin(), QString(), apcRejected},
        {"an inactive user", "update USERS set USERACTIVE=0 where NAME='CLAUDE'", AILogin(), StorePassword,
         apcRejected},
        {"no stored hash", "update AIUSERS set PASSWORDSALT=null,PASSWORDHASH=null", AILogin(), StorePassword,
         apcRejected},
        {"a salt of 31 digits", "update AIUSERS set PASSWORDSALT=substring(PASSWORDSALT from 1 for 31)", AILogin(),
         StorePassword, -1},
        {"a hash with a letter outside hexadecimal",
         "update AIUSERS set PASSWORDHASH='g'||substring(PASSWORDHASH from 2)", AILogin(), StorePassword, -1},
        {"a short hash", "update AIUSERS set PASSWORDHASH=substring(PASSWORDHASH from 1 for 62)", AILogin(),
         StorePassword, -1},
        {"no AI user", "delete from AIUSERS", AILogin(), StorePassword, apcNoAIUser},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshDatabase();
        const qint32 id = Users().ProvisionWithPassword(AILogin(), aupAssistant, StorePassword).IdUser;
        if (c.Statement) Exec(QString::fromLatin1(c.Statement) + QStringLiteral(" /*$NoCr*/"));
        TAIUserInfo info;
        // A value no answer should leave behind: the call has to put 0 there unless it accepts, so
        // a caller can't go on with an old id.
        info.IdUser = 77;
        if (c.Result < 0) {
            EXPECT_EQ(StoreErrorOf<EAIUserError>([&] { Users().CheckPassword(c.Login, c.Password, info); }),
                      QStringLiteral("The stored AI user password hash is malformed"));
            continue;
        }
        EXPECT_EQ(Users().CheckPassword(c.Login, c.Password, info), c.Result);
        EXPECT_EQ(info.IdUser, c.Result == apcAccepted ? id : 0);
    }

    // Two AI users, and no table at all.
    FreshDatabase();
    // The login asked for is neither of the two names; the second row alone is an error, whatever
    // login is given.
    AddAIUser(QStringLiteral("FIRST"), 16);
    AddAIUser(QStringLiteral("SECOND"), 32);
    TAIUserInfo info;
    EXPECT_EQ(StoreErrorOf<EAIUserError>([&] { Users().CheckPassword(AILogin(), StorePassword, info); }),
              QStringLiteral("The database has more than one AI user"));
    AlterSchema(QStringLiteral("DROP TABLE AIUSERS"));
    // A database without the table answers like one without an AI user, not with an error.
    EXPECT_EQ(Users().CheckPassword(AILogin(), StorePassword, info), apcNoAIUser);
}

TEST_F(AIUserStoreTest, onAServerTheLoginFollowsTheUser) {
    auto server = std::make_shared<TMemoryFirebirdLogin>();
    auto changes = std::make_shared<TRecordingChanges>();
    const qint32 id = Users(server, changes).ProvisionWithPassword(AILogin(), aupAssistant, StorePassword).IdUser;
    // The lookup comes first, so a login that was there before is found before the store tries to
    // create one.
    EXPECT_EQ(server->Calls, (QStringList{"exists CLAUDE", "create CLAUDE"}));
    EXPECT_EQ(server->Passwords.value(AILogin()), StorePassword);

    // The server proves the password by a connect; the store says so.
    TAIUserInfo info;
    info.IdUser = 5;
    // The stored hash matched, but that isn't acceptance yet: the id stays 0 until a connect
    // proves the password. A password that fails the hash is rejected at once, without a connect.
    EXPECT_EQ(Users(server, nullptr).CheckPassword(AILogin(), StorePassword, info), apcVerifyByConnect);
    EXPECT_EQ(info.IdUser, 0);
    EXPECT_EQ(Users(server, nullptr).CheckPassword(AILogin(), QStringLiteral("wrong-pass"), info), apcRejected);

    QString password;
    Users(server, changes).ReissuePassword(password);
    EXPECT_EQ(server->Passwords.value(AILogin()), password);

    // A failing change on the server keeps the old password in the database
    // but tells the listeners all the same: the server may have taken it.
    server->Fail = QStringList{"change"};
    // The message gives the class of the exception and leaves out its text, "the server went
    // away".
    EXPECT_EQ(StoreErrorOf<EAIUserLoginError>([&] { Users(server, changes).SetPassword(StorePassword); }),
              QStringLiteral("Password change of the Firebird login \"CLAUDE\" failed (std::runtime_error)"));
    // Asked without a server login, so the stored hash alone decides: the new hash was not kept.
    EXPECT_EQ(Users().CheckPassword(AILogin(), password, info), apcAccepted);

    server->Fail = QStringList{"drop"};
    EXPECT_EQ(StoreErrorOf<EAIUserLoginError>([&] { Users(server, changes).Remove(); }),
              QStringLiteral("Removal of the Firebird login \"CLAUDE\" failed (std::runtime_error)"));
    // The failed drop keeps the user's row, so the removal can be tried again once the server
    // answers.
    EXPECT_EQ(UsersNamed(AILogin()), 1);
    server->Fail.clear();
    Users(server, changes).Remove();
    EXPECT_TRUE(server->Logins.isEmpty());
    const QString n = QString::number(id);
    // The second line of each pair includes a failure: "reissued" came from the call that
    // succeeded and the one that failed, and so did "removed". The creation had the observer too
    // and sent nothing.
    EXPECT_EQ(changes->Lines(), (QStringList{n + " reissued", n + " reissued", n + " removed", n + " removed"}));
}

TEST_F(AIUserStoreTest, onAServerAFailedCreationLeavesNothing) {
    struct TCase {
        const char* Name;
        std::function<void(TMemoryFirebirdLogin&)> Prepare;
        QString Text;
    };
    // The three cases stop at different points: the lookup finds the name, the lookup raises, or
    // the creation raises. In the last one the memory login raises before it stores the name, so
    // nothing was created.
    const std::vector<TCase> cases = {
        {"the login exists", [](TMemoryFirebirdLogin& s) { s.Logins.insert(QStringLiteral("CLAUDE")); },
         QStringLiteral("A Firebird login named \"CLAUDE\" already exists on the server")},
        {"the lookup fails", [](TMemoryFirebirdLogin& s) { s.Fail = QStringList{"exists"}; },
         QStringLiteral("Lookup of the Firebird login \"CLAUDE\" failed (std::runtime_error)")},
        {"the creation fails", [](TMemoryFirebirdLogin& s) { s.Fail = QStringList{"create"}; },
         QStringLiteral("Creation of the Firebird login \"CLAUDE\" failed (std::runtime_error)")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshDatabase();
        // The new user would get bit value 2, which this row holds. Clearing it belongs to the
        // creation, so after the failure the mask has to read 2 again.
        const qint32 calendar = AddCalendar(2, 2);
        auto server = std::make_shared<TMemoryFirebirdLogin>();
        c.Prepare(*server);
        const QString before = UsersState();
        EXPECT_EQ(StoreErrorOf<EAIUserError>([&] { Users(server, nullptr).ProvisionWithPassword(AILogin(), aupAssistant, StorePassword); }),
                  c.Text);
        EXPECT_EQ(UsersState(), before);
        EXPECT_EQ(CalendarAccess(calendar, "READACCESS"), 2);
        // The store may drop only a login it created itself. In the first case a drop would take
        // away somebody else's.
        EXPECT_FALSE(server->Calls.contains(QStringLiteral("drop CLAUDE")));
    }
}

TEST_F(AIUserStoreTest, aLoginCreatedForAnAIUserThatIsNotSavedGoesAgain) {
    struct TCase {
        const char* Name;
        bool DropFails;
        QString Text; // the error's message starts with it
    };
    const std::vector<TCase> cases = {
        {"the login is dropped again", false, QStringLiteral("commit refused")},
        {"the login cannot be dropped", true,
         QStringLiteral("The AI user was not saved, and the Firebird login \"CLAUDE\" created for it is still on the "
                        "server: Removal of the Firebird login \"CLAUDE\" failed (std::runtime_error)")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshDatabase();
        // The commit, the one step after the login's creation, fails.
        AlterSchema(QStringLiteral("CREATE EXCEPTION E_COMMIT_REFUSED 'commit refused'"));
        // The trigger raises only while AIUSERS has a row, so the commits of the setup go through
        // and the one that saves the AI user doesn't.
        AlterSchema(QStringLiteral("CREATE TRIGGER AI_COMMIT_REFUSED ACTIVE ON TRANSACTION COMMIT AS BEGIN "
                                   "IF (EXISTS(SELECT 1 FROM AIUSERS)) THEN EXCEPTION E_COMMIT_REFUSED; END"));
        auto server = std::make_shared<TMemoryFirebirdLogin>();
        if (c.DropFails) server->Fail = QStringList{"drop"};
        const QString before = UsersState();
        QString message;
        try {
            Users(server, nullptr).ProvisionWithPassword(AILogin(), aupAssistant, StorePassword);
            ADD_FAILURE() << "saved";
        } catch (const EVexaError& e) {
            message = e.Message();
            // The class tells the caller what is left: with the login dropped again the database's
            // own error comes through, and with a failed drop it is an EAIUserLoginError that says
            // the login is still there.
            EXPECT_EQ(dynamic_cast<const EAIUserLoginError*>(&e) != nullptr, c.DropFails);
        }
        EXPECT_TRUE(message.contains(c.Text)) << S(message);
        EXPECT_FALSE(message.contains(StorePassword));
        EXPECT_EQ(UsersState(), before);
        // The drop is tried in both cases and comes last, after the failed commit.
        EXPECT_EQ(server->Calls, (QStringList{"exists CLAUDE", "create CLAUDE", "drop CLAUDE"}));
        // With the failing drop the login stays on the server, just as the message says.
        EXPECT_EQ(server->Logins.isEmpty(), !c.DropFails);
    }
}

} // namespace
