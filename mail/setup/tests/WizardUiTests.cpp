// The account wizard offscreen on the embedded database: the fields the
// presets and the detection fill, the login completion, the warning on a
// domain that does not exist, the status window's Cancel and a late report,
// a whole run against the loopback IMAP and SMTP servers that stores the
// account in one transaction, the OAuth exchange against the loopback
// provider, the hand-off of a redirect and the sign-in again of the editor.
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/web/HTTPClient.h"
#include "mail/model/MailOAuthService.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/setup/AccountWizardDlg.h"
#include "mail/setup/MailDetect.h"
#include "mail/setup/MailPresets.h"
#include "mail/setup/MailProbe.h"
#include "mail/setup/MailSetup.h"
#include "mail/setup/tests/DNSStub.h"
#include "mail/transfer/IMAP4.h"
#include "testing/TestSupport.h"
#include "mail/window/MessageWindowHooks.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "testing/mail/IMAPServer.h"
#include "testing/mail/MailOAuthServer.h"
#include "testing/mail/SMTPServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStackedWidget>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

// Makes GoogleTest print a QString as quoted text when a comparison fails. It has to stand in the
// global namespace, where QString lives, because GoogleTest finds it by argument-dependent
// look-up.
void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// Asks first and runs events afterwards, so a condition that already holds returns at once. The
// loop delivers queued reports from the worker threads to the dialog, without which the wizard
// would not move on.
bool WaitFor(const std::function<bool()>& Condition, int Ms = 15000) {
    QDeadlineTimer deadline(Ms);
    while (!Condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The codes are the item data of the protocol box in the order shown, so a comparison checks both
// which protocols are offered and how they are sorted.
QList<int> Codes(const TAccountWizardDialog& D) {
    QList<int> codes;
    for (int i = 0; i < D.ProtocolCB->count(); ++i) codes << D.ProtocolCB->itemData(i).toInt();
    return codes;
}

// Holds one open dialog on a new account that is not stored yet. Network and desktop are cut off:
// there are no system DNS servers, and addresses for the browser land in FOpened. Log lines are
// gathered in FLog, which worker threads write too, so it is read through Log().
class WizardUi : public vexatest::MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        TAccountWizardDialog::RedirectPort = 0; // any free port
        const QStringList none;
        SetSystemDNSServersForTesting(&none);
        Settings::MailSetup::PublicDNS1.Set(QString());
        Settings::MailSetup::PublicDNS2.Set(QString());
        Settings::MailSetup::ISPDatabaseURL.Set(QString());
        Settings::MailSetup::AutodiscoverURL.Set(QString());
        SetMailWizardLogSinkForTesting([this](const QString& l) {
            // The detection writes its log lines from its own thread while the test reads them, so
            // both sides take the lock.
            std::lock_guard<std::mutex> g(FLock);
            FLog << l;
        });
        // Returning true tells the caller that the address was opened, so the wizard goes on as if
        // a browser had come up.
        SetDesktopHandOff({[this](const QUrl& u) {
                               FOpened << u.toString();
                               return true;
                           },
                           [](const QString&, const QStringList&) { return true; }});
        // The list owns the account and the dialog borrows it through FAccount. TearDown therefore
        // destroys the dialog first and the list second.
        FList = std::make_unique<TMailAccountList>(*DB);
        FAccount = FList->AddNew();
        FDialog = std::make_unique<TAccountWizardDialog>();
        FDialog->FAccount = FAccount;
        FDialog->show();
    }
    void TearDown() override {
        // With the dialog gone, the hooks that capture this fixture can be cleared. They are
        // process-wide, and a later test would otherwise call into a destroyed object.
        FDialog.reset();
        FList.reset();
        SetMailWizardLogSinkForTesting({});
        SetSystemDNSServersForTesting(nullptr);
        for (TTextSetting* s : {&Settings::MailSetup::PublicDNS1, &Settings::MailSetup::PublicDNS2,
                                &Settings::MailSetup::DNSPort, &Settings::MailSetup::ISPDatabaseURL,
                                &Settings::MailSetup::AutodiscoverURL})
            s->Reset();
        SetDesktopHandOff({});
        TIMAP4::SetConnectAddressForTesting({});
        SetProbePortMapForTesting({});
        SetPGPWizardHook({});
        MailModelDBTest::TearDown();
    }
    // The address typed and the detection's report given.
    void Detected(const QString& Address, TCheckResultType Result) {
        // Skips the look-up and hands the result straight to the dialog. The address is set first,
        // so that the report names the domain now in the field.
        FDialog->EmailEd->setText(Address);
        FDialog->DetectionDone(Result, ExtractMailDomain(Address));
    }
    void ChooseCode(int Code) {
        // Protocols are chosen by code and not by position, because their position depends on the
        // provider: code 1 comes first for firm.example and second for yandex.ru. A code that is
        // not offered leaves the selection as it was.
        for (int i = 0; i < FDialog->ProtocolCB->count(); ++i)
            if (FDialog->ProtocolCB->itemData(i).toInt() == Code) FDialog->ProtocolCB->setCurrentIndex(i);
        FDialog->UpdateMailParams(true);
    }
    QStringList Log() {
        std::lock_guard<std::mutex> g(FLock);
        return FLog;
    }

    std::mutex FLock;
    QStringList FLog;
    QStringList FOpened;
    std::unique_ptr<TMailAccountList> FList;
    TMailAccount* FAccount = nullptr;
    std::unique_ptr<TAccountWizardDialog> FDialog;
};

TEST_F(WizardUi, presetsAndDetectionFillTheServerFields) {
    const struct {
        const char* Address;
        TCheckResultType Result;
        int Code; // -1: as preselected
        QList<int> Codes;
        const char *InHost, *InLogin;
        int InPort, InSSL;
        const char* OutHost;
        int OutPort, OutSSL;
    } cases[] = {
        {"ann@gmail.com", crtGoogle, -1, {3, 2}, "imap.gmail.com", "ann@gmail.com", 993, 2, "smtp.gmail.com", 465, 2},
        {"ann@firm.example", crtGoogle, 2, {3, 2}, "pop.gmail.com", "ann@firm.example", 995, 2, "smtp.gmail.com", 465, 2},
        {"ann@terra.com.br", crtNone, 0, {1, 0}, "pop.terra.com.br", "ann@terra.com.br", 110, 2, "smtp.terra.com.br", 465, 2},
        {"ann@yandex.ru", crtYandex, 1, {3, 1, 0}, "imap.yandex.ru", "ann", 993, 2, "smtp.yandex.ru", 465, 2},
        {"ann@icloud.com", crtNone, -1, {1, 0}, "imap.mail.me.com", "ann@icloud.com", 993, 2, "smtp.mail.me.com", 587, 1},
        {"ann@outlook.com", crtOutlookCom, -1, {3, 2, 5}, "imap-mail.outlook.com", "ann@outlook.com", 993, 2,
         "smtp-mail.outlook.com", 587, 1},
        {"ann@firm.example", crtOffice365Associated, -1, {1, 0, 3, 2, 5}, "mail.firm.example", "ann@firm.example", 993,
         2, "mail.firm.example", 465, 2},
        {"ann@firm.example", crtOffice365Associated, 3, {1, 0, 3, 2, 5}, "outlook.office365.com", "ann@firm.example",
         993, 2, "smtp.office365.com", 465, 2},
        {"ann@firm.example", crtNone, -1, {1, 0}, "mail.firm.example", "ann@firm.example", 993, 2, "mail.firm.example",
         465, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Address) + " " + std::to_string(c.Result));
        // One dialog serves all rows. A detected server takes precedence over a preset, so one
        // left in the list would spoil the rows after it.
        FDialog->FMailServers.clear();
        Detected(QString::fromLatin1(c.Address), c.Result);
        EXPECT_EQ(Codes(*FDialog), c.Codes);
        // Without a code the row checks the protocol the wizard preselects itself.
        if (c.Code >= 0) ChooseCode(c.Code);
        EXPECT_EQ(FDialog->InServEd->text(), QString::fromLatin1(c.InHost));
        EXPECT_EQ(FDialog->InLoginEd->text(), QString::fromLatin1(c.InLogin));
        EXPECT_EQ(FDialog->InPortEd->text(), QString::number(c.InPort));
        EXPECT_EQ(FDialog->InSSLCB->currentIndex(), c.InSSL);
        EXPECT_EQ(FDialog->OutServCB->currentText(), QString::fromLatin1(c.OutHost));
        EXPECT_EQ(FDialog->OutPortEd->text(), QString::number(c.OutPort));
        EXPECT_EQ(FDialog->OutSSLCB->currentIndex(), c.OutSSL);
        EXPECT_EQ(FDialog->Pages->currentWidget(), FDialog->Page2);
    }
    // Microsoft 365 preselects the web API.
    Detected(QStringLiteral("ann@firm.example"), crtOffice365);
    EXPECT_EQ(FDialog->ChosenCode(), 5);
    // Fixes the size of the preset table. Adding or removing a preset has to change this number
    // too.
    EXPECT_EQ(MailPresetKeys().size(), 22);
}

TEST_F(WizardUi, outgoingHostFollowsTheIncomingOneUntilDetected) {
    // A first label of pop, pop3 or imap, in upper or lower case, becomes smtp. Any other name is
    // kept, as with mail.firm.example. The label has to match as a whole, so popular.example does
    // not turn into an smtp name.
    const struct {
        const char* In;
        const char* Out;
    } rule[] = {{"pop.firm.example", "smtp.firm.example"}, {"POP3.firm.example", "smtp.firm.example"},
                {"imap.firm.example", "smtp.firm.example"}, {"mail.firm.example", "mail.firm.example"},
                {"popular.example", "popular.example"}};
    for (const auto& r : rule) EXPECT_EQ(OutgoingHostOf(QString::fromLatin1(r.In)), QString::fromLatin1(r.Out)) << r.In;

    Detected(QStringLiteral("ann@firm.example"), crtNone);
    // Just the text is set, with no update call after it: the change of the field itself has to
    // carry the outgoing host along.
    FDialog->InServEd->setText(QStringLiteral("imap.firm.example"));
    EXPECT_EQ(FDialog->OutServCB->currentText(), QStringLiteral("smtp.firm.example"));
    // A detected outgoing server stays.
    FDialog->FMailServers = {{mstSMTP, QStringLiteral("out.hoster.example"), 2465, 2, false}};
    FDialog->UpdateMailParams(true);
    EXPECT_EQ(FDialog->OutServCB->currentText(), QStringLiteral("out.hoster.example"));
    EXPECT_EQ(FDialog->OutPortEd->text(), QStringLiteral("2465"));
    // This would give smtp.firm.example or the like if the outgoing host still followed. It stays
    // because it came from the detection.
    FDialog->InServEd->setText(QStringLiteral("imap2.firm.example"));
    EXPECT_EQ(FDialog->OutServCB->currentText(), QStringLiteral("out.hoster.example"));
}

TEST_F(WizardUi, typingAtAfterTheLocalPartCompletesTheAddress) {
    Detected(QStringLiteral("ann@firm.example"), crtNone);
    FDialog->InLoginEd->setText(QStringLiteral("ann"));
    // The cursor stands behind "ann", where a user would type the sign. The domain is added behind
    // the sign and the cursor ends at 4, between the two, so typing goes on where the user expects
    // it.
    FDialog->InLoginEd->setCursorPosition(3);
    QTest::keyClick(FDialog->InLoginEd, '@');
    EXPECT_EQ(FDialog->InLoginEd->text(), QStringLiteral("ann@firm.example"));
    EXPECT_EQ(FDialog->InLoginEd->cursorPosition(), 4);
    FDialog->OutLoginEd->setText(QStringLiteral("bob"));
    QTest::keyClick(FDialog->OutLoginEd, '@');
    EXPECT_EQ(FDialog->OutLoginEd->text(), QStringLiteral("bob@"));
}

TEST_F(WizardUi, onlyTheExactDomainPassesTheQuickTestAndAMissingDomainWarns) {
    // The local DNS server answers each query with code 3, which in DNS says that the name does
    // not exist. Both the server setting and the port setting have to point at it.
    setuptest::DNSStub nx("127.0.0.1", 0, [](const QByteArray& q) { return setuptest::MXReply(q, {}, 3); });
    Settings::MailSetup::PublicDNS1.Set(QStringLiteral("127.0.0.1"));
    Settings::MailSetup::DNSPort.Set(QString::number(nx.Port()));
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    // The domain contains "gmail.com" but does not end there. A quick test that looked for the
    // name anywhere would take it for Google without asking DNS.
    FDialog->EmailEd->setText(QStringLiteral("x@gmail.com.example.org"));
    FDialog->NextClick();
    // No quick answer: the look-up runs and the domain does not exist. The
    // question's No goes back to the address.
    ASSERT_TRUE(WaitFor([&] { return !answers.Calls().isEmpty(); }));
    EXPECT_GE(nx.Queries(), 1);
    EXPECT_EQ(FDialog->FCheckResult, crtNoDomain);
    // The low four bits of the message box flags hold the set of buttons. The mask leaves icon and
    // default button out of the comparison.
    EXPECT_EQ(answers.Calls().first().Flags & 0xF, MB_YESNO);
    EXPECT_EQ(FDialog->Pages->currentWidget(), FDialog->Page1);
    EXPECT_TRUE(FDialog->isEnabled());
    // Yes sets the account up all the same.
    answers.AnswerButton(IDYES);
    FDialog->NextClick();
    // Calls keeps the first question as well, so 2 means that it was asked a second time.
    ASSERT_TRUE(WaitFor([&] { return answers.Calls().size() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return FDialog->Pages->currentWidget() == FDialog->Page2; }));
    FDialog->PrevClick();
    // The exact domain needs no look-up.
    FDialog->EmailEd->setText(QStringLiteral("x@gmail.com"));
    // The number of queries so far is the baseline. The page is checked right after NextClick
    // without waiting, as a known domain is settled inside the call.
    const int asked = nx.Queries();
    FDialog->NextClick();
    EXPECT_EQ(FDialog->Pages->currentWidget(), FDialog->Page2);
    EXPECT_EQ(FDialog->FCheckResult, crtGoogle);
    EXPECT_EQ(nx.Queries(), asked);
}

TEST_F(WizardUi, cancelInTheStatusWindowGoesOnAndTheLateReportChangesNothing) {
    // Holds the DNS answer back until the test lets go, so the detection is certain to be running
    // when Cancel comes. It is declared before the server whose handler reads it and so outlives
    // that server.
    std::atomic<bool> release{false};
    setuptest::DNSStub slow("127.0.0.1", 0, [&](const QByteArray& q) {
        while (!release) QThread::msleep(1);
        return setuptest::MXReply(q, {{10, "aspmx.l.google.com"}});
    });
    Settings::MailSetup::PublicDNS1.Set(QStringLiteral("127.0.0.1"));
    Settings::MailSetup::DNSPort.Set(QString::number(slow.Port()));
    FDialog->EmailEd->setText(QStringLiteral("ann@firm.example"));
    FDialog->NextClick();
    // A query has arrived, so the thread is now in the middle of its look-up. Cancelling earlier
    // could hit a detection that has not begun.
    ASSERT_TRUE(WaitFor([&] { return slow.Queries() > 0; }));
    // The detection's state lives on until its thread and its report are gone.
    const std::weak_ptr<TDetectionShared> detection = FDialog->FCheckThread;
    ASSERT_FALSE(detection.expired());
    const TStatusPtr status = FindStatus(StatusThreadID());
    ASSERT_TRUE(status);
    // Sets the flag that the waiting dialog watches. The dialog goes on with crtNone and the
    // guessed mail.firm.example while the thread still hangs on its answer.
    status->Cancel = true;
    ASSERT_TRUE(WaitFor([&] { return FDialog->Pages->currentWidget() == FDialog->Page2; }));
    EXPECT_EQ(FDialog->FCheckResult, crtNone);
    EXPECT_EQ(FDialog->InServEd->text(), QStringLiteral("mail.firm.example"));
    release = true;
    // The thread ends and its report (Google) is dropped.
    ASSERT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("MXDomain: aspmx.l.google.com")); }));
    // The log line shows that the thread has received the Google answer, and the expired pointer
    // shows that nothing holds the detection any more. After both, no report can come that would
    // still change the dialog.
    ASSERT_TRUE(WaitFor([&] { return detection.expired(); }));
    EXPECT_EQ(FDialog->FCheckResult, crtNone);
    EXPECT_EQ(Codes(*FDialog), (QList<int>{1, 0}));
}

TEST_F(WizardUi, cancelStoresNothing) {
    // The account exists in memory from SetUp on, so the count is compared with its value before
    // the cancel and not with a fixed number.
    const qint64 before = Count(QStringLiteral("select count(*) from MailAccountView"));
    Detected(QStringLiteral("ann@gmail.com"), crtGoogle);
    FDialog->CancelBtn->click();
    EXPECT_EQ(FDialog->result(), QDialog::Rejected);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailAccountView")), before);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailSMTPServerView")), 0);
}

// --- A whole run ----------------------------------------------------------------------

class WizardRunUi : public WizardUi {
protected:
    // Adds an IMAP and an SMTP server on loopback, each with a certificate for a name under
    // firm.example. The dialog works with those names throughout, and two hooks turn them into the
    // loopback address and the servers' ports.
    void SetUp() override {
        WizardUi::SetUp();
        // Each identity gets its own folder, so the files of the second do not overwrite those of
        // the first.
        QDir().mkpath(FFolder.File("i"));
        QDir().mkpath(FFolder.File("s"));
        FImapId = vexatest::MakeTlsIdentityForName(FFolder.File("i"), "imap.firm.example");
        FSmtpId = vexatest::MakeTlsIdentityForName(FFolder.File("s"), "smtp.firm.example");
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        for (const auto* id : {&FImapId, &FSmtpId}) config.addCaCertificates(QSslCertificate::fromPath(id->CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        FImap = std::make_unique<vexatest::IMAPServer>(FImapId);
        FImap->AddUser("ann@firm.example", "imap-pw");
        FSmtp = std::make_unique<vexatest::SMTPServer>(FSmtpId);
        FSmtp->AddUser(QStringLiteral("ann@firm.example"), QStringLiteral("smtp-pw"));
        // The outgoing check has to log in. A server that took mail without a login could not tell
        // a right password from a wrong one.
        FSmtp->SetRequireAuth(true);
        TIMAP4::SetConnectAddressForTesting([](const QString&) { return QStringLiteral("127.0.0.1"); });
        // The ports are copied as plain numbers, so the function below holds no reference to the
        // servers. It sends imap.firm.example to the IMAP server and any other host to the SMTP
        // one.
        const int imap = FImap->TlsPort(), smtp = FSmtp->TlsPort();
        SetProbePortMapForTesting([imap, smtp](const QString& Host, int) {
            return Host == QLatin1String("imap.firm.example") ? imap : smtp;
        });
    }
    void Fill(const QString& InPass, const QString& OutPass) {
        FDialog->NameEd->setText(QStringLiteral("Ann Example"));
        // The report comes first because it fills the server fields and would overwrite what is
        // typed. Setting the incoming host to imap.firm.example afterwards moves the outgoing one
        // to smtp.firm.example, the name in the second certificate.
        Detected(QStringLiteral("ann@firm.example"), crtNone);
        FDialog->InServEd->setText(QStringLiteral("imap.firm.example"));
        FDialog->InPassEd->setText(InPass);
        FDialog->OutPassEd->setText(OutPass);
    }

    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FImapId, FSmtpId;
    std::unique_ptr<vexatest::IMAPServer> FImap;
    std::unique_ptr<vexatest::SMTPServer> FSmtp;
};

TEST_F(WizardRunUi, bothLoginsGoodSkipsTheOutgoingPageAndFinishStoresEverythingOnce) {
    // The outgoing password is left empty, so the incoming login succeeds and the outgoing one
    // cannot.
    Fill(QStringLiteral("imap-pw"), QString());
    int pgp = 0;
    SetPGPWizardHook([&](TMailAccount&) { ++pgp; });
    // The outgoing login is copied from the incoming one while the switch is on;
    // with no outgoing password the check goes to the outgoing page.
    FDialog->NextClick();
    ASSERT_TRUE(WaitFor([&] { return FDialog->Pages->currentWidget() == FDialog->Page3; }))
        << FImap->ConnectionCount() << " " << FSmtp->Logins().size();
    EXPECT_EQ(FDialog->OutPortEd->text(), QStringLiteral("465"));
    // Just the missing password is added. Host, port and login are those the wizard carried over
    // to this page.
    FDialog->OutPassEd->setText(QStringLiteral("smtp-pw"));
    FDialog->NextClick();
    ASSERT_TRUE(WaitFor([&] { return FDialog->Pages->currentWidget() == FDialog->Page4; }));
    FDialog->PGPCB->setChecked(true);
    // Otherwise Finish would start a mail check, which this test does not need.
    FDialog->CheckMailNowCB->setChecked(false);
    FDialog->NextClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(pgp, 1);
    const qint64 id = FAccount->GetidAccount();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailAccountView where idAccount=%1").arg(id)), 1);
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select InServer from MailAccountView where idAccount=%1").arg(id)),
              QStringLiteral("imap.firm.example"));
    // The stored login column may hold more than the name, so the test asks for the beginning.
    // What matters is that the password is not in it in plain text.
    const QString login =
        DB->ReadFieldAsUTF8String(QStringLiteral("select InLogin from MailAccountView where idAccount=%1").arg(id));
    EXPECT_TRUE(login.startsWith(QStringLiteral("ann@firm.example")));
    EXPECT_FALSE(login.contains(QStringLiteral("imap-pw")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailIdentityView where idAccount=%1").arg(id)), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailSMTPServerView where Server='smtp.firm.example'")), 1);
    // Read back: the secret store holds the password, the identity its signature.
    TMailAccountList again(*DB);
    again.Load(id, true);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Get(0)->GetInPass(), QStringLiteral("imap-pw"));
    EXPECT_TRUE(again.Get(0)->GetDefIdentity()->GetSignature());
    EXPECT_EQ(again.Get(0)->GetDefIdentity()->GetUserName(), QStringLiteral("Ann Example"));
    EXPECT_EQ(again.Get(0)->GetOutServer()->GetPass(), QStringLiteral("smtp-pw"));
    // The log is meant to be shown to others when a set-up fails, so neither password may appear
    // in a line of it, after failed and successful checks alike.
    for (const QString& line : Log()) {
        EXPECT_FALSE(line.contains(QStringLiteral("imap-pw"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("smtp-pw"))) << line.toStdString();
    }
}

TEST_F(WizardRunUi, aFailedStoreRollsBackAndStaysOnTheLastPage) {
    // With both passwords right, one Next checks both logins and jumps from the server page to the
    // last page.
    Fill(QStringLiteral("imap-pw"), QStringLiteral("smtp-pw"));
    FDialog->NextClick();
    ASSERT_TRUE(WaitFor([&] { return FDialog->Pages->currentWidget() == FDialog->Page4; }));
    // No OpenPGP part installed: ticking it only leaves a log line.
    FDialog->PGPCB->setChecked(true);
    // A name longer than its column makes the account row fail.
    FDialog->AccNameEd->setText(QString(5000, u'n'));
    // Counted just before the failing Finish, so the comparison below shows whether it left rows
    // behind.
    const qint64 accounts = Count(QStringLiteral("select count(*) from MailAccountView"));
    const qint64 identities = Count(QStringLiteral("select count(*) from MailIdentityView"));
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    FDialog->NextClick();
    EXPECT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(FDialog->Pages->currentWidget(), FDialog->Page4);
    EXPECT_NE(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailAccountView")), accounts);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailIdentityView")), identities);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailSMTPServerView")), 0);
    // A transaction still open here would take in the retry below, whose rows would then not be
    // committed on their own.
    EXPECT_FALSE(DB->InTransaction(1));
    // A shorter name goes through.
    FDialog->AccNameEd->setText(QStringLiteral("Ann at work"));
    // The same dialog and account object are used again. Exactly one outgoing server afterwards
    // means the first try left none behind and the object could be stored after its failure.
    FDialog->NextClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MailSMTPServerView")), 1);
    // The fixture sets no OpenPGP hook, so the ticked box leads to this line and Finish still
    // succeeds.
    EXPECT_TRUE(Log().contains(QStringLiteral("The OpenPGP set-up wizard is not available")));
}

TEST_F(WizardUi, startUpFillsTheShellAndMailWindowHooks) {
    // An earlier test in the same process may have registered the service. It is removed, and the
    // hook cleared, so that the checks below can just pass through InstallMailSetup.
    if (IMailAccountsShell* registered = ShellInterface<IMailAccountsShell>())
        UnregisterShellInterface<IMailAccountsShell>(registered);
    MessageWindowHooks().RunAccountWizard = nullptr;
    InstallMailSetup();
    EXPECT_NE(ShellInterface<IMailAccountsShell>(), nullptr);
    EXPECT_TRUE(bool(MessageWindowHooks().RunAccountWizard));
    // Without a program database the command makes no account.
    EXPECT_FALSE(AddMailAccount());
}

TEST_F(WizardRunUi, credentialCheckResultsDecideThePage) {
    // Starts from the fixture's own texts and adds the three boxes under test, so other texts stay
    // in place and each box can be recognised by its wording.
    TLangTexts texts = vexatest::MailModelTestTexts();
    texts.insert(6645, QStringLiteral("no internet"));
    texts.insert(6647, QStringLiteral("not a mail server"));
    texts.insert(6649, QStringLiteral("login refused"));
    SetLangTexts(texts);
    // Lets the system choose a free port, notes its number and closes the listener when the
    // function returns. A connection to that port is then refused, which serves as the bad server.
    const int closed = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return int(probe.serverPort());
    }();
    const int imap = FImap->TlsPort(), smtp = FSmtp->TlsPort();
    // Each row combines the two passwords with a network state and tells which box and page
    // follow. A failed incoming login keeps page 2 even if the outgoing one is right, while a
    // failed outgoing login shows no box and opens page 3. Without a network the user decides: Yes
    // goes on to page 3, No stays.
    const struct {
        const char* Name;
        const char* InPass;
        const char* OutPass;
        bool BadIncoming;
        bool NoNetwork;
        int Answer; // the button given to a box, 0 for none
        const char* Box;
        int Page;   // 2, 3 or 4
    } cases[] = {
        {"both logins good", "imap-pw", "smtp-pw", false, false, 0, "", 4},
        {"incoming only", "imap-pw", "wrong", false, false, 0, "", 3},
        {"wrong password", "wrong", "smtp-pw", false, false, IDOK, "login refused", 2},
        {"bad server", "imap-pw", "smtp-pw", true, false, IDOK, "not a mail server", 2},
        {"no network, go on", "imap-pw", "smtp-pw", false, true, IDYES, "no internet", 3},
        {"no network, stay", "imap-pw", "smtp-pw", false, true, IDNO, "no internet", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FDialog->reject();
        // Each row gets a new dialog, so page, fields and earlier results start afresh. The
        // account is the same one, as no row stores it.
        FDialog = std::make_unique<TAccountWizardDialog>();
        FDialog->FAccount = FAccount;
        FDialog->show();
        SetProbePortMapForTesting([&](const QString& Host, int) {
            if (Host == QLatin1String("imap.firm.example")) return c.BadIncoming ? closed : imap;
            return smtp;
        });
        TIMAP4::SetConnectAddressForTesting([&](const QString&) {
            // The empty label between the two dots makes this an invalid host name. Resolving it
            // fails, which the wizard sees as a missing network, without touching the machine's
            // connection.
            return c.NoNetwork ? QStringLiteral("bad..name") : QStringLiteral("127.0.0.1");
        });
        Fill(QString::fromLatin1(c.InPass), QString::fromLatin1(c.OutPass));
        TPromptAnswerer answers;
        if (c.Answer) answers.AnswerButton(c.Answer);
        FDialog->NextClick();
        QWidget* page = c.Page == 4 ? FDialog->Page4 : c.Page == 3 ? FDialog->Page3 : FDialog->Page2;
        // The dialog is disabled during a check, so it has to be enabled again in both cases. With
        // a box expected, the used-up answer marks the end. The page cannot serve for that, since
        // in some rows it does not change.
        ASSERT_TRUE(WaitFor([&] { return FDialog->isEnabled() && (c.Answer ? answers.Pending() == 0 : page == FDialog->Pages->currentWidget()); }));
        EXPECT_EQ(FDialog->Pages->currentWidget(), page);
        if (c.Answer) {
            ASSERT_EQ(answers.Calls().size(), 1);
            EXPECT_EQ(answers.Calls()[0].Text, QString::fromLatin1(c.Box));
        } else {
            EXPECT_TRUE(answers.Calls().isEmpty());
        }
    }
}

// --- OAuth ---------------------------------------------------------------------------

TEST(WizardHandOff, theCodeIsTheDecodedTextBetweenCodeAndTheFirstAmpersand) {
    // Just the first 10000 characters are searched. In the fourth row "code=" ends at 9995, so
    // five characters, "abcde", remain; in the fifth it starts behind the limit and is not found.
    // The other rows cover upper case, decoding of %2F to a slash, and an answer without a code,
    // which gives empty text.
    const struct {
        QString Text;
        const char* Code;
    } cases[] = {
        {QStringLiteral("vexa:/auth?CODE=x&y=1"), "x"},
        {QStringLiteral("com.example:/auth?state=s&code=4%2F0AbC-d&scope=a"), "4/0AbC-d"},
        {QStringLiteral("com.example:/auth?error=access_denied"), ""},
        {QString(9990, u'a') + QStringLiteral("code=abcdefgh"), "abcde"},
        {QString(10001, u'a') + QStringLiteral("code=late"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAccountWizardDialog::HandOffCode(c.Text), QString::fromLatin1(c.Code)) << c.Text.left(60).toStdString();
}

TEST(ReOAuth, theTokenReachesMatchingOutgoingServersOrANewOne) {
    const QString token = QStringLiteral("new-refresh");
    // The first server belongs to the same login, written in other case, and the second to someone
    // else. The new token has to replace "old" in the first and leave "pw" alone.
    TReOAuthFields fields;
    fields.Address = QStringLiteral("ann@outlook.com");
    fields.OutServers = {{QStringLiteral("smtp-mail.outlook.com"), 587, 1, QStringLiteral("XOAUTH2"),
                          QStringLiteral("ANN@outlook.com"), QStringLiteral("old"), false},
                         {QStringLiteral("smtp.other.example"), 465, 2, QStringLiteral("bob"), QString(),
                          QStringLiteral("pw"), false}};
    ApplyReOAuth(mosOutlook, token, fields.Address, fields);
    // A matching server was found, so none may be added.
    ASSERT_EQ(fields.OutServers.size(), 2u);
    EXPECT_EQ(fields.OutServers[0].Password, token);
    EXPECT_EQ(fields.OutServers[1].Password, QStringLiteral("pw"));
    EXPECT_EQ(fields.InLogin, QStringLiteral("XOAUTH2"));
    EXPECT_EQ(fields.InPassword, token);
    EXPECT_EQ(fields.InHost, QStringLiteral("imap-mail.outlook.com"));
    EXPECT_EQ(fields.InPort, 993);
    EXPECT_EQ(fields.InSSL, 2);

    // Here the list of outgoing servers is empty, so one is added for the provider. The two Google
    // rows differ just in the IMAP flag: it changes the incoming side from imap.gmail.com, 993 to
    // pop.gmail.com, 995 and leaves the outgoing server alone.
    const struct {
        int Provider;
        bool IMAP;
        const char *SMTP, *InHost;
        int Port, SSL, InPort;
    } added[] = {
        {mosGoogle, true, "smtp.gmail.com", "imap.gmail.com", 465, 2, 993},
        {mosGoogle, false, "smtp.gmail.com", "pop.gmail.com", 465, 2, 995},
        {mosYandex, true, "smtp.yandex.com", "imap.yandex.com", 587, 1, 993},
        {mosYahoo, true, "smtp.mail.yahoo.com", "imap.mail.yahoo.com", 587, 1, 993},
        {mosOffice365, true, "smtp.office365.com", "outlook.office365.com", 587, 1, 993},
    };
    for (const auto& a : added) {
        SCOPED_TRACE(a.Provider);
        TReOAuthFields f;
        f.Address = QStringLiteral("ann@firm.example");
        f.IMAP = a.IMAP;
        ApplyReOAuth(a.Provider, token, f.Address, f);
        ASSERT_EQ(f.OutServers.size(), 1u);
        EXPECT_TRUE(f.OutServers[0].Added);
        EXPECT_EQ(f.OutServers[0].Host, QString::fromLatin1(a.SMTP));
        EXPECT_EQ(f.OutServers[0].Port, a.Port);
        EXPECT_EQ(f.OutServers[0].SSL, a.SSL);
        EXPECT_EQ(f.OutServers[0].DisplayLogin, f.Address);
        EXPECT_EQ(f.InHost, QString::fromLatin1(a.InHost));
        EXPECT_EQ(f.InPort, a.InPort);
    }
}

// Points the Google addresses at a local provider that knows two users, ann and bob. The tests
// play the browser: they take the address from FOpened, register a code with the provider and hand
// it back to the dialog.
class WizardOAuthUi : public WizardUi {
protected:
    void SetUp() override {
        WizardUi::SetUp();
        FId = vexatest::TlsIdentity::Make(FFolder.Path());
        // The exchange runs over THTTPClient, which does not share the Qt sockets' settings here
        // and is told separately which certificate authority to accept.
        THTTPClient::SetDefaultCAFile(FId.CAFile);
        FServer = std::make_unique<vexatest::MailOAuthServer>(FId, QStringLiteral("ann@gmail.com"),
                                                              QStringLiteral("refresh-ann"));
        FServer->AddUser(QStringLiteral("bob@gmail.com"), QStringLiteral("refresh-bob"));
        // The refresh token stays the same across exchanges, so the one in the dialog can be
        // compared with the one the provider holds.
        FServer->SetRotateRefreshTokens(false);
        Settings::CloudApps::GoogleAuthURL.Set(FServer->URL());
        Settings::CloudApps::GoogleDriveURL.Set(FServer->URL());
        Settings::CloudApps::GoogleClientID.Set(QStringLiteral("client-1.apps.example"));
    }
    void TearDown() override {
        THTTPClient::SetDefaultCAFile(QString());
        Settings::CloudApps::GoogleAuthURL.Reset();
        Settings::CloudApps::GoogleDriveURL.Reset();
        Settings::CloudApps::GoogleClientID.Reset();
        WizardUi::TearDown();
    }
    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FId;
    std::unique_ptr<vexatest::MailOAuthServer> FServer;
};

TEST_F(WizardOAuthUi, aCodeIsExchangedOnceAndTheTokenBecomesTheLogin) {
    Detected(QStringLiteral("ann@gmail.com"), crtGoogle);
    // The sign-in panel has to be showing, since it decides that Next goes to the provider and not
    // to a password check.
    ASSERT_TRUE(FDialog->OAuthPanelShown());
    // Next opens the browser at the provider and waits for the redirect.
    FDialog->NextClick();
    ASSERT_EQ(FOpened.size(), 1);
    EXPECT_TRUE(FOpened[0].startsWith(FServer->URL() + QStringLiteral("/o/oauth2/auth?client_id=client-1.apps.example")));
    EXPECT_TRUE(FOpened[0].contains(QStringLiteral("login_hint=ann%40gmail.com")));
    EXPECT_TRUE(FOpened[0].contains(QStringLiteral("code_challenge_method=S256")));
    // Google's answer comes back through the redirect, so there is nothing to paste and the code
    // field is off.
    EXPECT_FALSE(FDialog->GoogleCodeEd->isEnabled());
    // The provider accepts a code just after it is registered for a user, which takes the place of
    // signing in and agreeing on its page.
    FServer->AddAuthorizationCode(QStringLiteral("code-1"), QStringLiteral("ann@gmail.com"));
    const QUrl opened(FOpened[0]);
    // State and return address are read from the opened URL, as a browser would carry them. The
    // return address is encoded inside the query and has to be decoded before its port can be
    // used. The port is the free one the listener was given.
    const QString state = QUrlQuery(opened).queryItemValue(QStringLiteral("state"));
    const QUrl redirect(QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    ASSERT_GT(redirect.port(), 0);
    // The browser comes back to the loopback listener: a redirect with another
    // state is refused, the right one answered with the page.
    auto get = [&](const QByteArray& Target) {
        // Sends one request and collects the answer until the other side closes the connection. It
        // waits with WaitFor because this socket, and a listener in the same thread, need the
        // event loop; a blocking wait would starve them. If no connection is made, the answer is
        // empty.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        if (!WaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000)) return QByteArray();
        socket.write("GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        WaitFor([&] {
            answer += socket.readAll();
            return socket.state() != QAbstractSocket::ConnectedState;
        }, 5000);
        return answer + socket.readAll();
    };
    // The state ties a redirect to the sign-in that this dialog started. With another one the code
    // must not be taken over, which the empty FResult shows.
    EXPECT_FALSE(get("/?code=code-x&state=forged").startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(FDialog->FResult.isEmpty());
    EXPECT_TRUE(get("/?code=code-1&state=" + QUrl::toPercentEncoding(state)).startsWith("HTTP/1.1 200"));
    // The same redirect once more (through the URL scheme): one exchange.
    FDialog->RedirectReceived(QStringLiteral("code-1"));
    // The code has now arrived twice, by the listener and by the direct call. The wizard goes
    // straight to the last page, as the token serves both directions and there is no outgoing
    // password to ask for.
    ASSERT_TRUE(WaitFor([&] { return FDialog->Pages->currentWidget() == FDialog->Page4; }));
    // The login field holds the word XOAUTH2 as a mark for this kind of sign-in, and the password
    // field holds the refresh token.
    EXPECT_EQ(FDialog->InLoginEd->text(), QStringLiteral("XOAUTH2"));
    EXPECT_EQ(FDialog->InPassEd->text(), FServer->RefreshTokenOf(QStringLiteral("ann@gmail.com")));
    EXPECT_EQ(FDialog->OutLoginEd->text(), QStringLiteral("XOAUTH2"));
    EXPECT_EQ(FDialog->FUsedCode, QStringLiteral("code-1"));
    const std::vector<vexatest::HttpRequest> requests = FServer->Requests();
    // The grant is the POST among the requests. A second one would fail at a provider, since an
    // authorization code can be used once.
    const int grants = int(std::count_if(requests.begin(), requests.end(),
                                         [](const vexatest::HttpRequest& r) { return r.Method == "POST"; }));
    EXPECT_EQ(grants, 1);
    // A third arrival, now as a whole link. The code equals FUsedCode, so the page stays where it
    // is.
    FDialog->CopyData(QStringLiteral("x:/auth?code=code-1"));
    EXPECT_EQ(FDialog->Pages->currentWidget(), FDialog->Page4);
    for (const QString& line : Log()) EXPECT_FALSE(line.contains(FDialog->InPassEd->text())) << line.toStdString();
    // Back skips the outgoing page.
    FDialog->PrevClick();
    EXPECT_EQ(FDialog->Pages->currentWidget(), FDialog->Page2);
}

TEST_F(WizardOAuthUi, yahooShowsTheCodeFieldAndTheUserPastesTheCode) {
    // A second local provider with the same certificate, which the HTTP client accepts already.
    // The Google addresses of the fixture stay untouched.
    vexatest::MailOAuthServer yahoo(FId, QStringLiteral("ann@yahoo.com"), QStringLiteral("refresh-y"));
    Settings::CloudApps::YahooAuthURL.Set(yahoo.URL());
    Settings::CloudApps::YahooClientID.Set(QStringLiteral("yahoo-client"));
    Detected(QStringLiteral("ann@yahoo.com"), crtYahoo);
    EXPECT_EQ(Codes(*FDialog), (QList<int>{3, 1, 0}));
    FDialog->NextClick();
    ASSERT_EQ(FOpened.size(), 1);
    EXPECT_TRUE(FOpened[0].contains(QStringLiteral("code_challenge_method=S256")));
    // No redirect is awaited here. The user copies the code by hand, so the field is visible and
    // Next stays off until there is text in it.
    EXPECT_FALSE(FDialog->GoogleCodeEd->isHidden());
    EXPECT_FALSE(FDialog->NextBtn->isEnabled());
    yahoo.AddAuthorizationCode(QStringLiteral("yahoo-code"), QStringLiteral("ann@yahoo.com"));
    FDialog->GoogleCodeEd->setText(QStringLiteral("yahoo-code"));
    EXPECT_TRUE(FDialog->NextBtn->isEnabled());
    FDialog->NextClick();
    // The page is checked without waiting, so the exchange of a pasted code is over when NextClick
    // returns.
    EXPECT_EQ(FDialog->Pages->currentWidget(), FDialog->Page4);
    EXPECT_EQ(FDialog->InLoginEd->text(), QStringLiteral("XOAUTH2"));
    EXPECT_EQ(FDialog->InPassEd->text(), yahoo.RefreshTokenOf(QStringLiteral("ann@yahoo.com")));
    // The verifier of the address went with the grant.
    bool verifier = false;
    // The opened address carried just the S256 hash of the verifier. The grant has to send the
    // verifier itself, and the one this dialog kept, or a provider could not match the two.
    for (const vexatest::HttpRequest& r : yahoo.Requests())
        if (r.Method == "POST" && r.Body.contains("code_verifier=" + FDialog->FCodeVerifier.toLatin1())) verifier = true;
    EXPECT_TRUE(verifier);
    // The fixture's TearDown resets the Google settings and not these, so they are reset here.
    Settings::CloudApps::YahooAuthURL.Reset();
    Settings::CloudApps::YahooClientID.Reset();
}

TEST_F(WizardOAuthUi, anotherAccountOrAMissingMailScopeIsRefused) {
    TLangTexts texts = vexatest::MailModelTestTexts();
    // The first %s takes the account that signed in and the second the one typed, an order the
    // expected text below depends on.
    texts.insert(4290, QStringLiteral("signed in as %s, not %s"));
    texts.insert(4320, QStringLiteral("no mail access"));
    SetLangTexts(texts);
    {
        // The user unticked the mail access on the consent page.
        FServer->SetGrantedScope(QStringLiteral("https://www.googleapis.com/auth/userinfo.email openid"));
        Detected(QStringLiteral("ann@gmail.com"), crtGoogle);
        FDialog->NextClick();
        FServer->AddAuthorizationCode(QStringLiteral("code-scope"), QStringLiteral("ann@gmail.com"));
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        FDialog->RedirectReceived(QStringLiteral("code-scope"));
        // The used-up answer shows that the box has come and was closed. The page would not do as
        // a sign, because it must not change.
        ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }));
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("no mail access"));
        EXPECT_EQ(FDialog->Pages->currentWidget(), FDialog->Page2);
        // Mail access is granted again, so the second half can just fail because of the account.
        FServer->SetGrantedScope(QStringLiteral("https://mail.google.com/ https://www.googleapis.com/auth/userinfo.email"));
    }
    // The same dialog starts over after the refusal, which also shows that a refused sign-in does
    // not block a new one.
    Detected(QStringLiteral("ann@gmail.com"), crtGoogle);
    FDialog->NextClick();
    // The code belongs to bob, though the address in the dialog is ann's. The token would work,
    // but for the wrong mailbox, so it must be turned down.
    FServer->AddAuthorizationCode(QStringLiteral("code-bob"), QStringLiteral("bob@gmail.com"));
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    FDialog->RedirectReceived(QStringLiteral("code-bob"));
    ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("signed in as bob@gmail.com, not ann@gmail.com"));
    EXPECT_EQ(FDialog->Pages->currentWidget(), FDialog->Page2);
    // The refused code is cleared from the field, so the next try starts empty.
    EXPECT_TRUE(FDialog->GoogleCodeEd->text().isEmpty());
}

} // namespace
