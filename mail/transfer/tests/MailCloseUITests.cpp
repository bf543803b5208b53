// The main window's database close with the mail engine's close-time
// entries: with SendAllOnExit the Outbox goes out over the loopback SMTP
// server and the close waits on MailBusy until the send ended.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/db/DB.h"
#include "core/items/MailSeam.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/SMTP.h"
#include "testing/TestSupport.h"
#include "testing/mail/SMTPServer.h"

#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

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
        StopMailThreads();
        SetMailJob(mtmSend, {});
        SetLocalHostAddressForTesting({});
        Settings::Mail::SendAllOnExit.Set(FSaved);
        ShellDBTest::TearDown();
        TSecretStore::ResetForTests();
    }
    // An account whose Outbox holds one message for the loopback server.
    qint64 QueueOne() {
        TDB& db = *Form->FDB;
        TMailSMTPServerList servers(db);
        TMailSMTPServer* s = servers.AddNew();
        s->SetServer(QStringLiteral("127.0.0.1"));
        s->SetPort(FServer.Port());
        s->SetLogin(QStringLiteral("anna-login"));
        s->SetPass(QStringLiteral("anna-pass"));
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
    InstallMailCloseEntries(ShellServicesTable());
    ShellServicesTable().MailAccountCount = [] { return 1; };
    // The server holds its answer to the message a while: the close must wait.
    FServer.AddFault({vexatest::SMTPServer::EndOfData, Kind::Stall, {}, 600});
    const auto busy = ShellServicesTable().MailBusy;
    int busyAnswers = 0, idleAnswers = 0;
    ShellServicesTable().MailBusy = [&] {
        const bool b = busy();
        ++(b ? busyAnswers : idleAnswers);
        return b;
    };
    Settings::Mail::SendAllOnExit.Set(true);
    Form->DBClose(true);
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
    InstallMailCloseEntries(ShellServicesTable());
    ShellServicesTable().MailAccountCount = [] { return 1; };
    Settings::Mail::SendAllOnExit.Set(false);
    Form->DBClose(true);
    EXPECT_FALSE(MailThreadListExists() && IsSendingMail(0));
    EXPECT_TRUE(FServer.Messages().empty());
    EXPECT_EQ(FServer.ConnectionCount(), 0);
}

} // namespace vexashelltest
