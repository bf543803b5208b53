// The account wizard against the real servers: an address at this machine
// (localhost, an address literal) is taken, detected through the provider
// database without a guessed "mail." host, its logins are checked against
// Dovecot and the SMTP sink, and the account's first sync makes no Outbox
// mailbox on the server.
#include "core/settings/Languages.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/setup/AccountWizardDlg.h"
#include "mail/setup/MailDetect.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailThread.h"
#include "testing/LoopbackPeers.h"
#include "testing/PeerServers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStackedWidget>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

// The engine's IMAP manager (its header's provider enumeration is the
// wizard's own under the same name).
void InstallIMAPThreadManager();

namespace {

using namespace vexatest;

// Runs the event loop while it waits, so reports posted from worker threads and timers can arrive.
// Done is asked about every 20 ms and once more after the deadline, so a condition met in the last
// pause still counts.
bool SetupWaitFor(const std::function<bool()>& Done, int Seconds = 60) {
    QDeadlineTimer deadline(qint64(Seconds) * 1000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        if (Done()) return true;
        QThread::msleep(20);
    }
    return Done();
}

// Ties the wizard to the running peer servers. FLogin is a fresh Dovecot user, FSinkUser and
// FSinkPassword are the SMTP sink's own login, and FDatabase answers the detection's provider
// look-ups with the ports of these servers.
class SetupPeer : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        QString why;
        // A failed assertion here ends SetUp and GoogleTest skips the test body, but TearDown
        // still runs. It therefore has to cope with an FDatabase that was not created.
        ASSERT_TRUE(PeerServersAvailable(FPeers, why)) << why.toStdString();
        FSinkUser = FPeers.User;
        FSinkPassword = FPeers.Password;
        FLogin = NewMailUser(FPeers);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Sockets that use Qt's default configuration then accept the certificates of the peer
        // servers. This has to happen before the first connection is made.
        config.addCaCertificates(QSslCertificate::fromPath(FPeers.CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        ClearLanguages();
        const QString source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
        ASSERT_TRUE(SetLanguage(AddLanguageFile(source + QStringLiteral("/core/resources/Languages/English.lng"))));
        // No DNS and no provider's site: what is known of the local servers
        // comes from the provider database, served here.
        static const QStringList none;
        // An empty list means no system DNS servers at all, while the null pointer given in
        // TearDown ends the override.
        SetSystemDNSServersForTesting(&none);
        Settings::MailSetup::PublicDNS1.Set(QString());
        Settings::MailSetup::PublicDNS2.Set(QString());
        Settings::MailSetup::AutodiscoverURL.Set(QString());
        // The server has to exist before its address can go into the setting below, as its port is
        // part of that address. The handler captures the fixture, so TearDown destroys the server
        // while the fixture is still whole.
        FDatabase = std::make_unique<HttpServer>([this](const HttpRequest& R) { return Document(R); });
        Settings::MailSetup::ISPDatabaseURL.Set(FDatabase->URL(QString()));
        FSavedCount = Settings::Mail::IMAPThreadCount.Get();
        Settings::Mail::IMAPThreadCount.Set(3);
        InstallIMAPThreadManager();
        InstallIMAPSync();
        TAccountWizardDialog::RedirectPort = 0;
    }
    void TearDown() override {
        // The mail threads go first: they work on accounts in the database that the base class
        // closes at the end.
        StopMailThreads();
        FDatabase.reset();
        SetSystemDNSServersForTesting(nullptr);
        for (TTextSetting* s : {&Settings::MailSetup::PublicDNS1, &Settings::MailSetup::PublicDNS2,
                                &Settings::MailSetup::ISPDatabaseURL, &Settings::MailSetup::AutodiscoverURL})
            s->Reset();
        Settings::Mail::IMAPThreadCount.Set(FSavedCount);
        ClearLanguages();
        MailModelDBTest::TearDown();
    }
    // The provider database's page of a local host: Dovecot's IMAPS and
    // POP3S ports, the sink with STARTTLS.
    HttpResponse Document(const HttpRequest& R) {
        // The host asked for is the last part of the request path, so a path ending in
        // "/localhost" gives "localhost".
        const QByteArray host = R.Target.mid(R.Target.lastIndexOf('/') + 1);
        if (host != "127.0.0.1" && host != "localhost") return {404, {}, "unknown"};
        // The ports are those of the running servers, so the page differs from run to run. The
        // socket types come back in the dialog's combo boxes: SSL as index 2, STARTTLS as index 1.
        const QByteArray body = "<clientConfig><emailProvider id=\"local\">"
                                "<incomingServer type=\"imap\"><hostname>" + host + "</hostname><port>" +
                                QByteArray::number(FPeers.IMAPSPort) +
                                "</port><socketType>SSL</socketType></incomingServer>"
                                "<incomingServer type=\"pop3\"><hostname>" + host + "</hostname><port>" +
                                QByteArray::number(FPeers.POP3SPort) +
                                "</port><socketType>SSL</socketType></incomingServer>"
                                "<outgoingServer type=\"smtp\"><hostname>" + host + "</hostname><port>" +
                                QByteArray::number(FPeers.SMTPPort) +
                                "</port><socketType>STARTTLS</socketType></outgoingServer>"
                                "</emailProvider></clientConfig>";
        return HttpResponse::Text(body, "text/xml");
    }

    TPeerServers FPeers;
    TPeerLogin FLogin;
    QString FSinkUser, FSinkPassword;
    std::unique_ptr<HttpServer> FDatabase;
    int FSavedCount = 0;
};

TEST_F(SetupPeer, anAddressAtThisMachineIsDetectedCheckedAndSetUpWithoutAnOutboxOnTheServer) {
    const struct {
        const char* Domain;
        const char* Host;
    } cases[] = {{"[127.0.0.1]", "127.0.0.1"}, {"localhost", "localhost"}};
    // Both rounds use the same mail user on the same server, each with its own account and dialog.
    // The second round therefore starts with the folders the first one left on the server.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Domain);
        const QString address = FLogin.User + u'@' + QString::fromLatin1(c.Domain);
        const QString host = QString::fromLatin1(c.Host);
        TMailAccountList list(*DB);
        // The list is declared before the dialog, which just holds a pointer to the account. The
        // dialog is destroyed further down while the list still lives.
        TMailAccount* account = list.AddNew();
        TPromptAnswerer answers;
        auto dialog = std::make_unique<TAccountWizardDialog>();
        dialog->FAccount = account;
        dialog->show();
        dialog->NameEd->setText(QStringLiteral("Peer Tester"));
        dialog->EmailEd->setText(address);
        dialog->UpdateButtons();
        ASSERT_TRUE(dialog->NextBtn->isEnabled()) << "the address is not taken";
        dialog->NextClick();
        // Next starts the detection and returns. The server page appears when the report has come
        // in, so it has to be waited for.
        ASSERT_TRUE(SetupWaitFor([&] { return dialog->Pages->currentWidget() == dialog->Page2; }));
        // What the database listed, the host itself, never "mail.[...]".
        EXPECT_EQ(dialog->InServEd->text(), host);
        EXPECT_EQ(dialog->InPortEd->text(), QString::number(FPeers.IMAPSPort));
        EXPECT_EQ(dialog->InSSLCB->currentIndex(), 2);
        EXPECT_EQ(dialog->OutServCB->currentText(), host);
        EXPECT_EQ(dialog->OutPortEd->text(), QString::number(FPeers.SMTPPort));
        EXPECT_EQ(dialog->OutSSLCB->currentIndex(), 1);
        // The logins: Dovecot knows the user by name, the sink its own.
        dialog->InLoginEd->setText(FLogin.User);
        dialog->InPassEd->setText(FLogin.Password);
        dialog->OutLoginEd->setText(FSinkUser);
        dialog->OutPassEd->setText(FSinkPassword);
        dialog->NextClick();
        ASSERT_TRUE(SetupWaitFor([&] { return dialog->Pages->currentWidget() == dialog->Page4; }))
            << "the logins were not both taken: page " << dialog->Pages->currentIndex() << " "
            << (answers.Calls().isEmpty() ? std::string() : answers.Calls().last().Text.toStdString());
        // Both follow-ups of Finish are switched off: the first sync is started below, where it
        // can be watched, and no OpenPGP wizard opens.
        dialog->CheckMailNowCB->setChecked(false);
        dialog->PGPCB->setChecked(false);
        dialog->NextClick();
        ASSERT_EQ(dialog->result(), QDialog::Accepted);
        const qint64 id = account->GetidAccount();
        dialog.reset();

        // Read into a new list, so the values compared come from the database and not from the
        // object the dialog filled.
        TMailAccountList stored(*DB);
        stored.Load(id, true);
        ASSERT_EQ(stored.Count(), 1);
        TMailAccount& a = *stored.Get(0);
        EXPECT_EQ(a.GetInServer(), host);
        EXPECT_EQ(a.GetDefIdentity()->GetEmail(), address);
        // The first sync: the server's folders become the account's, and the
        // account's Outbox stays its own.
        TMailThread* manager = GetIMAPManager(a, false);
        // The manager is fetched before the check starts, so there is something to watch from the
        // beginning.
        ASSERT_NE(manager, nullptr);
        CheckMail(a, false);
        // A single idle moment is not the end, as the manager may not have started yet or may be
        // between two jobs. Three idle polls in a row are needed: idle, idle, running sets the
        // count back to 0.
        int quiet = 0;
        ASSERT_TRUE(SetupWaitFor([&] {
            quiet = manager->IsRun() ? 0 : quiet + 1;
            return quiet >= 3;
        }, 120));
        EXPECT_FALSE(manager->HasError()) << manager->Error().toStdString();
        TMailAccountList after(*DB);
        after.Load(id, true);
        TMailAccount& synced = *after.Get(0);
        synced.LoadFolders();
        EXPECT_NE(synced.GetSpecialFolders(mftSentItems), 0);
        EXPECT_NE(synced.GetSpecialFolders(mftOutbox), 0);
        // Asks the server itself for its mailboxes. The local folder list cannot answer this,
        // because it must contain an Outbox while the server must not.
        const TPeerScriptResult boxes = RunIMAPScript(FPeers, QStringLiteral(R"PY(
typ, boxes = imap.list()
print(json.dumps(sorted(b.decode() for b in boxes)))
)PY"));
        ASSERT_TRUE(boxes.Ok) << boxes.Error.toStdString();
        EXPECT_TRUE(boxes.Out.contains("Sent")) << boxes.Out.constData();
        EXPECT_FALSE(boxes.Out.contains("Outbox")) << boxes.Out.constData();
        // The threads are stopped before this round's account lists go out of scope and before the
        // next round starts its own sync.
        StopMailThreads();
    }
}

} // namespace

namespace {

TEST_F(SetupPeer, aWrongPasswordIsReportedAndTheWizardStaysOnTheServerPage) {
    TPromptAnswerer answers;
    // Queued before the login check runs, so the box about the refusal is closed as soon as it
    // appears.
    answers.AnswerButton(IDOK);
    TMailAccountList list(*DB);
    TMailAccount* account = list.AddNew();
    TAccountWizardDialog dialog;
    dialog.FAccount = account;
    dialog.show();
    dialog.NameEd->setText(QStringLiteral("Peer Tester"));
    dialog.EmailEd->setText(FLogin.User + QStringLiteral("@[127.0.0.1]"));
    dialog.NextClick();
    ASSERT_TRUE(SetupWaitFor([&] { return dialog.Pages->currentWidget() == dialog.Page2; }));
    dialog.InLoginEd->setText(FLogin.User);
    dialog.InPassEd->setText(QStringLiteral("not-the-password"));
    dialog.OutLoginEd->setText(FSinkUser);
    dialog.OutPassEd->setText(FSinkPassword);
    // The end of the log is noted before the click, so lines from earlier tests or other logins
    // are not counted.
    const qint64 start = LogSize(FPeers.DovecotLog);
    dialog.NextClick();
    // The wait is for the box and not for a page, since the page is not supposed to change.
    ASSERT_TRUE(SetupWaitFor([&] { return !answers.Calls().isEmpty(); }, 120)) << "no word about the refusal";
    EXPECT_TRUE(answers.Calls().first().Text.contains(QStringLiteral("refused the login"), Qt::CaseInsensitive))
        << answers.Calls().first().Text.toStdString();
    EXPECT_EQ(dialog.Pages->currentWidget(), dialog.Page2);
    EXPECT_TRUE(dialog.isEnabled());
    // One matching line means the wrong password was sent once. Retries with the same password
    // would add lines and could lead a server to block the user. The comma after the name keeps a
    // longer name with the same beginning from matching.
    int checks = 0;
    for (const QString& line : LogLinesSince(FPeers.DovecotLog, start))
        if (line.contains(QStringLiteral("(") + FLogin.User + u',')) ++checks;
    EXPECT_EQ(checks, 1);
}

} // namespace
