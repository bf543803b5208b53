// The main window's database close with the mail engine's close-time work
// as its interface gives it: with SendAllOnExit the Outbox goes out over the
// loopback SMTP server and the close waits on MailBusy until the send ended;
// the Deleted Items of the accounts that ask for it are emptied. The send
// menu's one account sends through the transfer interface.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/db/DB.h"
#include "core/items/MailSeam.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/tests/MailShellScopes.h"
#include "mail/transfer/SMTP.h"
#include "testing/TestSupport.h"
#include "testing/mail/SMTPServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Runs the window's close and the send menu against a real send engine and a loopback SMTP server.
// SetUp replaces process-wide state (secret store, send job, local address, SendAllOnExit) and
// TearDown puts it back, so a new test must not change more of it without restoring it. Each test
// calls Open() itself before it queues mail.
class MailCloseUITest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        TSecretStore::ResetForTests(FSecrets.Path());
        InstallMailModel();
        InstallMailSend();
        SetLocalHostAddressForTesting([] { return QStringLiteral("127.0.0.1"); });
        FSaved = Settings::Mail::SendAllOnExit.Get();
        FServer.AddUser(QStringLiteral("anna-login"), QStringLiteral("anna-pass"));
    }
    void TearDown() override {
        // The mail threads stop first, because a send still running would go on using the job, the
        // address hook and the database that are taken away below.
        StopMailThreads();
        SetMailJob(mtmSend, {});
        SetLocalHostAddressForTesting({});
        Settings::Mail::SendAllOnExit.Set(FSaved);
        ShellDBTest::TearDown();
        TSecretStore::ResetForTests();
    }
    // An account whose Outbox holds one message for the loopback server.
    qint64 QueueOne() {
        // Needs an open database: Form->FDB is dereferenced at once, so Open() has to come before
        // this call.
        TDB& db = *Form->FDB;
        TMailSMTPServerList servers(db);
        TMailSMTPServer* s = servers.AddNew();
        s->SetServer(QStringLiteral("127.0.0.1"));
        s->SetPort(FServer.Port());
        s->SetLogin(QStringLiteral("anna-login"));
        s->SetPass(QStringLiteral("anna-pass"));
        // The SMTP server is stored before the account that refers to it by id.
        servers.Store(false);
        TMailAccountList accounts(db);
        TMailAccount* a = accounts.AddNew();
        a->SetName(QStringLiteral("Close"));
        a->SetidOutServer(s->GetidServer());
        a->SetTimeout(10);
        a->Store(false);
        a->CreateDefaultFolders();
        a->StoreFolders(false);
        a->GetDefIdentity()->SetEmail(QStringLiteral("anna@example.test"));
        a->GetIdentities().Store(false);
        a->Store(false);
        TMessageList list(db);
        TMessage* m = list.AddNew();
        m->SetSourceText("From: Anna <anna@example.test>\r\nTo: bob@example.test\r\nSubject: bye\r\n\r\nLast one.\r\n");
        // Lying in the account's Outbox is what queues the message. The folder id comes from the
        // default folders stored above, so this cannot move ahead of them.
        m->SetidFolder(a->GetSpecialFolders(mftOutbox));
        m->SetidAccount(a->GetidAccount());
        m->Store(false, true, true);
        return a->GetidAccount();
    }

    vexatest::TempFolder FSecrets;
    vexatest::SMTPServer FServer;
    bool FSaved = false;
};

} // namespace

TEST_F(MailCloseUITest, closingWithSendAllOnExitSendsTheOutboxAndWaitsForTheSend) {
    using Kind = vexatest::MailServerBase::FaultKind;
    ASSERT_TRUE(Open());
    QueueOne();
    vexamailtest::TCloseMailManagers managers(1);
    // The server holds its answer to the message a while: the close must wait.
    FServer.AddFault({vexatest::SMTPServer::EndOfData, Kind::Stall, {}, 600});
    int busyAnswers = 0, idleAnswers = 0;
    managers.OnBusy = [&](bool b) { ++(b ? busyAnswers : idleAnswers); };
    Settings::Mail::SendAllOnExit.Set(true);
    Form->DBClose(true);
    // How often the close asks while the answer is held depends on timing, so the busy count has a
    // lower bound only.
    EXPECT_GT(busyAnswers, 0);
    EXPECT_EQ(idleAnswers, 1); // the wait ended at the first "not busy"
    // The send had ended when the close went on.
    ASSERT_EQ(FServer.Messages().size(), 1u);
    EXPECT_TRUE(FServer.Messages().at(0).Data.contains("Subject: bye"));
    EXPECT_FALSE(IsSendingMail(0));
}

TEST_F(MailCloseUITest, closingWithoutSendAllOnExitSendsNothing) {
    ASSERT_TRUE(Open());
    QueueOne();
    vexamailtest::TCloseMailManagers managers(1);
    Settings::Mail::SendAllOnExit.Set(false);
    Form->DBClose(true);
    // Without a send the thread list may not exist, so its existence is asked first and the &&
    // keeps IsSendingMail from being called in that case.
    EXPECT_FALSE(MailThreadListExists() && IsSendingMail(0));
    EXPECT_TRUE(FServer.Messages().empty());
    // Stronger than the empty message list: a session opened and dropped before the data would
    // leave that list empty too.
    EXPECT_EQ(FServer.ConnectionCount(), 0);
}

TEST_F(MailCloseUITest, theSendMenuSendsTheChosenAccountsOutboxThroughTheTransferEntries) {
    ASSERT_TRUE(Open());
    const qint64 id = QueueOne();
    vexamailtest::TProgramMailTransfer transfer;
    const auto accounts = transfer->TransferAccounts();
    EXPECT_TRUE(std::none_of(accounts.begin(), accounts.end(), [](const auto& a) { return a.ID == 1; }));
    const auto ours = std::find_if(accounts.begin(), accounts.end(), [id](const auto& a) { return a.ID == id; });
    // Ends the test when the account is not listed, since the next line dereferences the iterator.
    ASSERT_NE(ours, accounts.end());
    EXPECT_EQ(ours->Name, QStringLiteral("Close"));
    Form->TransferMail(1, id);
    // TransferMail may return before the message has arrived, so the event loop is turned until
    // the server holds it. After 30 seconds the loop gives up and the size check below reports the
    // failure.
    QDeadlineTimer deadline(30000);
    while (FServer.Messages().empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(FServer.Messages().size(), 1u);
    EXPECT_TRUE(FServer.Messages().at(0).Data.contains("Subject: bye"));
}

TEST_F(MailCloseUITest, closingEmptiesTheDeletedItemsOfTheAccountsThatAskForIt) {
    ASSERT_TRUE(Open());
    TDB& db = *Form->FDB;
    qint64 folders[2] = {0, 0};
    {
        // The account list lives in this block alone and is gone before DBClose runs. Just the two
        // folder ids are carried out, for the counts after the reopening.
        TMailAccountList accounts(db);
        for (int i = 0; i < 2; ++i) {
            TMailAccount* a = accounts.AddNew();
            a->SetName(i == 0 ? QStringLiteral("Emptied") : QStringLiteral("Kept"));
            // Account 0 asks for the emptying and account 1 does not. Both get the same message in
            // Deleted Items, so a difference in the counts comes from this flag.
            a->SetEmptyTrashOnExit(i == 0);
            a->Store(false);
            a->CreateDefaultFolders();
            a->StoreFolders(false);
            a->Store(false);
            folders[i] = a->GetSpecialFolders(mftDeletedItems);
            ASSERT_NE(folders[i], 0);
            TMessageList list(db);
            TMessage* m = list.AddNew();
            m->SetSourceText("From: a@example.test\r\nSubject: gone?\r\n\r\nText.\r\n");
            m->SetidFolder(folders[i]);
            m->SetidAccount(a->GetidAccount());
            m->Store(false, true, true);
        }
    }
    vexamailtest::TCloseMailManagers managers(2);
    vexamailtest::TProgramMailTransfer transfer;
    Settings::Mail::SendAllOnExit.Set(false);
    Form->DBClose(true);
    // The database is opened again so that the counts come from what was stored, not from objects
    // loaded before the close.
    ASSERT_TRUE(Open());
    auto count = [&](qint64 idFolder) {
        // Goes through Form->FDB and not through db, which was bound before the close and need not
        // name the reopened database.
        TSQL& q = *Form->FDB->PrepareReadSQL(QStringLiteral("select count(*) from MessageView where idFolder=:P0"));
        q.Params()[0].SetAsInt64(idFolder);
        q.ExecQuery();
        const qint64 n = q.Fields(0).AsInt64();
        // The value is copied out before the query is closed, and the query is closed so that the
        // second call finds it finished.
        q.Close();
        return n;
    };
    EXPECT_EQ(count(folders[0]), 0);
    EXPECT_EQ(count(folders[1]), 1);
}

} // namespace vexashelltest
