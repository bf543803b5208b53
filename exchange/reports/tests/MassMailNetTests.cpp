// A mass mail sent at once: the account's send worker takes the Outbox to
// a loopback SMTP server, and each received message holds its recipient's
// values.

#include "exchange/reports/massmail/MassMail.h"

#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsMail.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/SMTP.h"
#include "testing/TestSupport.h"
#include "testing/mail/SMTPServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

class MassMailNet : public vexatest::MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        SavedLogsDir = LogsDir;
        LogsDir = Logs.Path() + u'/';
        TLangTexts Texts = vexatest::MailModelTestTexts();
        Texts.insert(251, QStringLiteral("First name"));
        Texts.insert(252, QStringLiteral("Last name"));
        SetLangTexts(Texts);
        Server = std::make_unique<vexatest::SMTPServer>();
        InstallMailSend();
        SetLocalHostAddressForTesting([] { return QStringLiteral("127.0.0.1"); });
        TSMTP::SetConnectAddressForTesting([](const QString&) { return QStringLiteral("127.0.0.1"); });
        Settings::Mail::SendImmediately = true;
    }
    void TearDown() override {
        StopMailThreads();
        SetMailJob(mtmSend, {});
        SetLocalHostAddressForTesting({});
        TSMTP::SetConnectAddressForTesting({});
        Settings::Mail::SendImmediately.Reset();
        Settings::Mail::MassMailName.Reset();
        Server.reset();
        Contacts.reset();
        Accounts.reset();
        CloseMailLog();
        LogsDir = SavedLogsDir;
        MailModelDBTest::TearDown();
    }

    vexatest::TempFolder Logs;
    QString SavedLogsDir;
    std::unique_ptr<vexatest::SMTPServer> Server;
    std::unique_ptr<TMailAccountList> Accounts;
    std::unique_ptr<TContactList> Contacts;
};

TEST_F(MassMailNet, sendImmediatelyDeliversEveryRecipientsOwnMessage) {
    TMailSMTPServerList Servers(*DB);
    TMailSMTPServer* S = Servers.AddNew();
    S->SetServer(QStringLiteral("127.0.0.1"));
    S->SetPort(Server->Port());
    S->SetSSL(0);
    Servers.Store(false);
    Accounts = std::make_unique<TMailAccountList>(*DB);
    TMailAccount* A = Accounts->AddNew();
    A->SetName(QStringLiteral("Send"));
    A->SetInProtocol(1);
    A->SetInServer(QStringLiteral("127.0.0.1"));
    A->SetInPort(1);
    A->SetTimeout(10);
    A->SetidOutServer(S->GetidServer());
    A->Store(false);
    A->CreateDefaultFolders();
    A->StoreFolders(false);
    A->GetDefIdentity()->SetEmail(QStringLiteral("news@example.test"));
    A->GetDefIdentity()->SetUserName(QStringLiteral("News"));
    A->GetIdentities().Store(false);
    A->Store(false);
    Contacts = std::make_unique<TContactList>(*DB);
    std::vector<TContact*> Recipients;
    for (int I = 0; I < 8; ++I) {
        TContact* C = Contacts->AddNew();
        C->SetFieldByID(1, QStringLiteral("Name%1").arg(I));
        C->SetFieldByID(2, QStringLiteral("Family%1").arg(I));
        C->SetFieldByID(21, QStringLiteral("person%1@example.test").arg(I));
        Recipients.push_back(C);
    }
    TMassMailJob Job;
    Job.NameFormat = QStringLiteral("<First name> <Last name>");
    Job.Subject = QStringLiteral("For <First name>");
    Job.BodyHTML = QStringLiteral("<html><body><p>Dear &lt;First name&gt; &lt;Last name&gt;</p></body></html>");
    Job.idAddressField = 21;
    const TMassMailResult R = SendMassMail(*DB, *Accounts, Recipients, Job);
    ASSERT_EQ(R.Stored, 8);
    ASSERT_TRUE(Server->WaitForMessages(8, 20000));
    const auto Received = Server->Messages();
    ASSERT_EQ(Received.size(), 8u);
    QStringList Seen;
    for (const auto& Mail : Received) {
        ASSERT_EQ(Mail.Recipients.size(), 1);
        const TMimeMessage Mime = TMimeMessage::Parse(Mail.Data);
        QString Html;
        for (const TMimePart& P : Mime.Parts())
            if (P.MediaType == QLatin1String("text/html")) Html = P.Text();
        const QString To = QString::fromLatin1(Mail.Recipients[0]);
        const QString N = To.mid(6, To.indexOf(u'@') - 6); // "person<n>"
        EXPECT_TRUE(Html.contains(QStringLiteral("Dear Name%1 Family%1").arg(N))) << Html.toStdString();
        EXPECT_EQ(QString::fromUtf8(Mime.Root().RawHeader("Subject")), QStringLiteral("For Name%1").arg(N));
        Seen << To;
    }
    Seen.sort();
    EXPECT_EQ(Seen.size(), 8);
    EXPECT_EQ(Seen.removeDuplicates(), 0);
}

} // namespace
