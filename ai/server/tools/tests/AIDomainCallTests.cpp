// The call guard, the created-id list and the account names on an embedded
// database, over a connection opened under the AI user's login.
#include "ai/server/tests/AIUserFixture.h"
#include "ai/server/tools/AIDomainCall.h"

#include "ai/server/AIToolResponse.h"
#include "core/db/DB.h"

#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Each test has an AI user with the id FId and an open connection AIDb under that user's login.
class AIDomainCallTest : public AIUserTest {
protected:
    // The user and the grants have to exist before Connect, because the connection logs in as that
    // user.
    void SetUp() override {
        AIUserTest::SetUp();
        FId = AddAIUser(AILogin(), 8, 8);
        GrantList();
        AIDb = Connect(AILogin());
        // A local file is not shared; the AI user's connection is in the
        // access-control mode as on a server.
        AIDb->SetNetworkDB(true);
    }
    void TearDown() override {
        // The connection is closed before the base class takes down what it set up.
        AIDb.reset();
        AIUserTest::TearDown();
    }
    // Answers the message of the refusal, or "(open)" when the call could begin. In that case the
    // call is ended again, so no call is left active either way. With a null Db the begin must
    // throw, since the line that ends the call dereferences the pointer.
    QString BeginError(TDB* Db, qint32 Id) {
        try {
            AIBeginDomainCall(Db, Id);
        } catch (const EVexaError& E) {
            return E.Message();
        }
        AIEndDomainCall(*Db);
        return QStringLiteral("(open)");
    }

    qint32 FId = 0;
    std::unique_ptr<TDB> AIDb;
};

} // namespace

TEST_F(AIDomainCallTest, guardRefusals) {
    const struct {
        const char* Name;
        std::function<void()> Prepare;
        // 0 stands for FId and -1 for the id 0; other values are passed on as they are.
        qint32 Id;
        const char* Message;
    } Cases[] = {
        {"the AI user's own", {}, 0, "(open)"},
        {"another user's id", {}, 1, "The connection is not the AI user's."},
        {"no id", {}, -1, "The connection is not the AI user's."},
        {"private new items", [this] { AIDb->SetNewItemAccess(8, 8); }, 0, "The AI user's new records would not be public."},
        {"readable, not writable by all", [this] { AIDb->SetNewItemAccess(~quint64(0), 8); }, 0,
         "The AI user's new records would not be public."},
        {"not in the ACL mode", [this] { AIDb->SetNetworkDB(false); }, 0, "The AI user's connection is not in the ACL mode."},
    };
    for (const auto& C : Cases) {
        // Prepare changes the connection itself, so each case gets a new one. The network mode is
        // set before Prepare, which lets the last case switch it off again.
        AIDb.reset();
        AIDb = Connect(AILogin());
        AIDb->SetNetworkDB(true);
        // Calling an empty std::function would throw, and the first three cases have none.
        if (C.Prepare) C.Prepare();
        EXPECT_EQ(BeginError(AIDb.get(), C.Id == 0 ? FId : C.Id == -1 ? 0 : C.Id), QString::fromUtf8(C.Message)) << C.Name;
        EXPECT_FALSE(AIDb->AICallActive()) << C.Name;
    }
    EXPECT_EQ(BeginError(nullptr, FId), "No product connection.");
}

TEST_F(AIDomainCallTest, secondBeginFailsAndTheFirstCallStaysOpen) {
    AIBeginDomainCall(AIDb.get(), FId);
    // The refused second begin must not end or roll back the first call, which the next line finds
    // still active.
    EXPECT_THROW(AIBeginDomainCall(AIDb.get(), FId), EAICallTransaction);
    EXPECT_TRUE(AIDb->AICallActive());
    AIEndDomainCall(*AIDb);
    EXPECT_FALSE(AIDb->AICallActive());
}

TEST_F(AIDomainCallTest, remindersAreLeftOutOfTheCreatedIds) {
    Exec(QStringLiteral("insert into CALENDARS (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) values "
                        "(800, 1, -1, -1, 'Work')"));
    Exec(QStringLiteral(
        "insert into TASKS (IDTASK, CALENDAR, READACCESS, WRITEACCESS, STATUS) values (900, 800, -1, -1, 0)"));
    Exec(QStringLiteral("insert into REMINDERS (IDREMINDER, IDTASK, ITEMTYPE) values (901, 900, 3)"));
    AIBeginDomainCall(AIDb.get(), FId);
    // Both ids are reported as created while the call is open. Only 900 comes back, because 901 is
    // found to be a reminder; the list is read before the call ends.
    AIDb->AIAddCreated(900);
    AIDb->AIAddCreated(901);
    EXPECT_EQ(AICreatedItemIds(*AIDb), std::vector<qint64>{900});
    AIEndDomainCall(*AIDb);
}

TEST_F(AIDomainCallTest, oneFailedAccountListSilencesTheCall) {
    QStringList Lines;
    // The AI user may not read the account table: the first load fails.
    Exec(QStringLiteral("revoke select on ACCOUNTFULLVIEW from CLAUDE"));
    // A new connection is opened after the revoke, so the names are read with the reduced rights.
    AIDb.reset();
    AIDb = Connect(AILogin());
    TAIAccountNames Names(*AIDb, QStringLiteral("search_contacts"), [&](const QString& L) { Lines << L; });
    // The text starts out filled to show that a failed lookup clears it.
    QString Name = QStringLiteral("x");
    EXPECT_FALSE(Names.NameOf(itContact, 1, Name));
    EXPECT_TRUE(Name.isEmpty());
    EXPECT_FALSE(Names.NameOf(itTask, 1, Name));
    // The lookup for the second item type fails as well but adds no line: one failure is logged
    // once for the whole call.
    ASSERT_EQ(Lines.size(), 1);
    EXPECT_TRUE(Lines[0].startsWith("tool search_contacts: the account names were not read ("));
    EXPECT_TRUE(Lines[0].endsWith("); the field account is left out"));
    EXPECT_EQ(TAIAccountNames::OrderOf(&Names, itContact, 1), TAIAccountNames::UnknownOrder);
    EXPECT_EQ(TAIAccountNames::OrderOf(nullptr, itContact, 1), TAIAccountNames::UnknownOrder);
    TAIToolResponse R;
    TAIAccountNames::Write(&Names, R.AddRec("contacts", 5, "id"), itContact, 1);
    // With no name to be had, the criterion falls back to the id, as the message for the empty
    // result shows below.
    AIAccountCriterion(R, &Names, itContact, 3);
    R.Summary("contacts", 1);
    EXPECT_FALSE(R.FinalObject(apsDone).value("contacts").toArray().at(0).toObject().contains("account"));
    TAIToolResponse Empty;
    AIAccountCriterion(Empty, &Names, itContact, 3);
    Empty.Summary("contacts", 0);
    EXPECT_EQ(Empty.FinalObject(apsDone).value("message").toString(),
              "No records found: no contacts match account_id \"3\".");
}

TEST_F(AIDomainCallTest, accountNamesOfAStoredAccount) {
    // Account 1 is named by the language file; a second one by its row.
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (2, 'Work', current_timestamp)"));
    const QString Stored = QStringLiteral("Work");
    TAIAccountNames Names(*AIDb, QStringLiteral("search_contacts"), {});
    QString Name;
    EXPECT_TRUE(Names.NameOf(itContact, 2, Name));
    EXPECT_EQ(Name, Stored);
    EXPECT_FALSE(Names.NameOf(itContact, 999, Name));
    // A known account sorts before UnknownOrder, which places records without a readable account
    // last.
    EXPECT_LT(TAIAccountNames::OrderOf(&Names, itContact, 2), TAIAccountNames::UnknownOrder);
    EXPECT_EQ(TAIAccountNames::OrderOf(&Names, itContact, 999), TAIAccountNames::UnknownOrder);
    TAIToolResponse R;
    TAIToolRecord& Rec = R.AddRec("contacts", 5, "id");
    TAIAccountNames::Write(&Names, Rec, itContact, 2);
    AIAccountCriterion(R, &Names, itContact, 2);
    // This is 2^32, which does not fit a 32-bit account id. It must add nothing to the returned
    // ids rather than be cut to another number.
    AIAccountCriterion(R, &Names, itContact, 4294967296LL);
    R.Summary("contacts", 1);
    EXPECT_EQ(R.FinalObject(apsDone).value("contacts").toArray().at(0).toObject().value("account").toString(), Stored);
    // Account 2 is named by the record and again by the criterion but is listed once, after the
    // record's id 5.
    EXPECT_EQ(R.ReturnedIdsText(), "5,2");
}
