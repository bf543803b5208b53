// The hooks into the message windows and account set-up while nothing is
// installed, and the registry of attachment lists for inline content.
#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/items/Attachment.h"
#include "core/settings/ActionLog.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/AttachmentRegistry.h"
#include "mail/window/MessageWindowHooks.h"
#include "mail/window/tests/MailWindowFixture.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

using MessageWindowHooksTest = vexatest::MailWindowBaseTest;

// Each wrapper has to survive an empty hook: it returns its neutral answer and writes a log line
// with its own name. The assertion comes first because an installed hook would make every
// expectation below meaningless.
TEST_F(MessageWindowHooksTest, everyEmptyHookAnswersNothingDoneAndLogsItsName) {
    ASSERT_FALSE(MessageWindowHooks().ShowMessageWindow);
    TDB& db = *DB;
    TMailAccountList accounts(db);
    TMailAccount& account = *accounts.AddNew();
    TMessageList messages(db);
    TMessage& message = *messages.AddNew();
    std::unique_ptr<TMessageList> decrypted;
    // Starts as true so that DecryptPGPText must write false itself; a wrapper that left the flag
    // alone would fail its case.
    bool done = true;
    const QString armoured = QStringLiteral("-----BEGIN PGP MESSAGE-----");
    struct Case {
        const char* Name;
        std::function<bool()> Call; // true when the answer is "nothing done"
    };
    // The neutral answer differs by return type: false for the windows and dialogs, an empty
    // string for the key lookups, and the unchanged input for DecryptPGPText, so that a caller
    // still has the armoured text to show.
    const Case cases[] = {
        {"ShowMessageWindow", [&] { return !MessageWindows::ShowMessageWindow(100, 5); }},
        {"ShowMessageSource", [&] { return !MessageWindows::ShowMessageSource(nullptr, QStringLiteral("x")); }},
        {"DecryptPGPMessage",
         [&] { return !MessageWindows::DecryptPGPMessage(message, nullptr, {}, decrypted) && !decrypted; }},
        {"DecryptPGPText",
         [&] { return MessageWindows::DecryptPGPText(db, nullptr, armoured, done) == armoured && !done; }},
        {"FindPGPPublicKey",
         [&] { return MessageWindows::FindPGPPublicKey(db, QStringLiteral("a@example.org")).isEmpty(); }},
        {"FindPGPSigningKey",
         [&] { return MessageWindows::FindPGPSigningKey(db, QStringLiteral("a@example.org")).isEmpty(); }},
        {"GetPGPKeyName", [&] { return MessageWindows::GetPGPKeyName(db, QStringLiteral("ABCD")).isEmpty(); }},
        {"RunAccountWizard", [&] { return !MessageWindows::RunAccountWizard(account); }},
        {"ShowEditDialog", [&] { return !MessageWindows::ShowEditDialog(account); }},
        {"ShowPGPKeysForm", [&] { return !MessageWindows::ShowPGPKeysForm(); }},
    };
    for (const Case& c : cases) {
        // Emptied before each call, so that the expected line must come from this case and not
        // from an earlier one.
        ClearActionLogForTesting();
        EXPECT_TRUE(c.Call()) << c.Name;
        EXPECT_TRUE(ActionLogText().contains(QStringLiteral("MessageWindowHooks: %1 is not installed").arg(c.Name)))
            << c.Name << ": " << ActionLogText().toStdString();
    }
    // None of the calls above may raise the failure flag: a hook that is not installed is no
    // failed sending.
    EXPECT_FALSE(MessageWindows::QuickSendFailed);
}

// The account is weighted by 1000 so that it stays visible in the sum: 7 * 1000 + 5 + 1 = 7006.
// The wrapper must also pass on the hook's own true.
TEST(MessageWindowHooks, anInstalledHookIsCalledWithTheArguments) {
    qint64 seen = 0;
    MessageWindowHooks().ShowMessageWindow = [&](qint64 idAccount, qint64 idMessage, qint64 context) {
        seen = idAccount * 1000 + idMessage + context;
        return true;
    };
    EXPECT_TRUE(MessageWindows::ShowMessageWindow(7, 5, 1));
    // The hook outlives this test while its lambda refers to the local variable seen, so it is
    // taken out before the test ends. The test for empty hooks also relies on finding none
    // installed.
    MessageWindowHooks().ShowMessageWindow = nullptr;
    EXPECT_EQ(seen, 7006);
}

class AttachmentRegistryTest : public ::testing::Test {
protected:
    // The registry is shared by the whole program and keeps the addresses of the lists. Both are
    // taken out before the members are destroyed, whatever the test registered; removing a list
    // that is not registered does no harm.
    void TearDown() override {
        UnregisterAttachmentList(&First);
        UnregisterAttachmentList(&Second);
    }
    static void AddCID(TAttachmentList& List, const QString& FileName, const QString& CID) {
        TAttachment* a = List.AddNew();
        a->SetFileName(FileName);
        a->CID = CID;
    }
    // The outputs start with wrong values, a non-null list and index 99, so a failed search must
    // overwrite both. A hit has to give true, a list and an index of at least 0; a miss gives
    // false, null and a negative index.
    TAttachmentList* Found(const QString& Text, qsizetype* Index = nullptr) {
        TAttachmentList* list = &First;
        qsizetype at = 99;
        const bool found = FindRegisteredAttachment(Text, list, at);
        EXPECT_EQ(found, list != nullptr);
        EXPECT_EQ(found, at >= 0);
        if (Index) *Index = at;
        return list;
    }
    // Declared before the lists, which are built on it, and therefore destroyed after them.
    TDB DB;
    TAttachmentList First{DB, 1};
    TAttachmentList Second{DB, 2};
};

TEST_F(AttachmentRegistryTest, registrationOrderDecidesBetweenListsHoldingTheSameAddress) {
    AddCID(First, QStringLiteral("a.png"), QStringLiteral("cid:logo"));
    AddCID(Second, QStringLiteral("b.png"), QStringLiteral("cid:other"));
    AddCID(Second, QStringLiteral("c.png"), QStringLiteral("cid:logo"));
    // Second goes in first and so wins the shared address, although First holds it too. The index
    // counts within the list found: c.png is the second attachment of Second, hence 1.
    RegisterAttachmentList(&Second);
    RegisterAttachmentList(&First);
    qsizetype index = -1;
    EXPECT_EQ(Found(QStringLiteral("cid:logo"), &index), &Second);
    EXPECT_EQ(index, 1);
    // The same search also matches file names, here one that only First holds.
    EXPECT_EQ(Found(QStringLiteral("a.png"), &index), &First);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Found(QStringLiteral("cid:none")), nullptr);
    // A second registration does not move the list behind the first one.
    RegisterAttachmentList(&Second);
    // Second has been registered twice by now. If the registry kept two entries, one removal would
    // leave the other and the search would still answer Second.
    UnregisterAttachmentList(&Second);
    EXPECT_EQ(Found(QStringLiteral("cid:logo")), &First);
    // Held once: one unregistration removes it.
    RegisterAttachmentList(&First);
    UnregisterAttachmentList(&First);
    EXPECT_EQ(Found(QStringLiteral("a.png")), nullptr);
}

TEST_F(AttachmentRegistryTest, nullAndUnknownListsChangeNothing) {
    AddCID(First, QStringLiteral("a.png"), QStringLiteral("cid:logo"));
    RegisterAttachmentList(nullptr);
    RegisterAttachmentList(&First);
    // Second was not registered here, so its removal must leave the entry of First in place.
    UnregisterAttachmentList(&Second);
    UnregisterAttachmentList(nullptr);
    EXPECT_EQ(Found(QStringLiteral("cid:logo")), &First);
}

TEST_F(AttachmentRegistryTest, theRegistryIsEmptyAfterTheDatabaseCloses) {
    AddCID(First, QStringLiteral("a.png"), QStringLiteral("cid:logo"));
    RegisterAttachmentList(&First);
    // First itself still exists and still holds the attachment, so the miss below can only mean
    // that the event emptied the registry.
    TDBEvents::DoEvent(dbeAfterClose);
    EXPECT_EQ(Found(QStringLiteral("cid:logo")), nullptr);
    // Registering again after the close works as before.
    RegisterAttachmentList(&First);
    EXPECT_EQ(Found(QStringLiteral("cid:logo")), &First);
}

} // namespace
