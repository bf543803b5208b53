// The SMTP client against the loopback SMTP server: both TLS modes, the
// login mechanisms, dot-stuffing, the extensions a message needs, refused
// recipients, the server's odd answers and faults.
#include "core/db/DB.h"
#include "core/items/MailSeam.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "core/platform/SecretStore.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailRule.h"
#include "mail/model/MailSMTPServer.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailSend.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/SMTP.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/TestSupport.h"
#include "testing/mail/SMTPServer.h"
#include "testing/WaitBounds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Both sides share this login: SetUp registers it with the server and Client() gives it to the
// TSMTP, so a login succeeds unless a test changes one side.
const QString SMTPUser = QStringLiteral("anna@example.test");
const QString SMTPPassword = QStringLiteral("s3cret pass");

// defaultConfiguration returns a copy, so the added certificate counts only once it is set back.
// The default is process-wide and is picked up by sockets made afterwards, so this must run before
// a client connects.
void SMTPTrustCA(const QString& file) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(file));
    QSslConfiguration::setDefaultConfiguration(config);
}

// The text is already in wire form, with CRLF line ends and the blank line after the headers, so a
// test can compare what the server received byte for byte. A body passed in needs its own CRLFs
// for that.
QByteArray SMTPTestMessage(const QByteArray& body = "Hello there.\r\n") {
    return "From: Anna <anna@example.test>\r\nTo: Bob <bob@example.test>\r\nSubject: Test\r\n\r\n" + body;
}

// Fixture for TSMTP on its own, without database or worker: a test takes a prepared client, drives
// Connect, Authenticate, Send and Disconnect itself, and then reads what the server recorded.
class SMTPWire : public ::testing::Test {
protected:
    // The order matters: the identity is made first, because the trust setting needs its CA file
    // and the server is built from it.
    void SetUp() override {
        FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
        SMTPTrustCA(FIdentity.CAFile);
        FServer = std::make_unique<vexatest::SMTPServer>(FIdentity);
        FServer->AddUser(SMTPUser, SMTPPassword);
    }

    // Mode 0 stays in the clear, 1 upgrades with STARTTLS on the plain port and 2 speaks TLS from
    // the start on a port of its own. The client comes back unconnected, so a test can still
    // change its fields before Connect.
    std::unique_ptr<TSMTP> Client(int tlsMode = 1) {
        auto smtp = std::make_unique<TSMTP>();
        smtp->Host = QStringLiteral("127.0.0.1");
        smtp->Port = tlsMode == 2 ? FServer->TlsPort() : FServer->Port();
        smtp->UseTLS = tlsMode;
        smtp->ReadTimeout = 10000;
        smtp->HeloName = QStringLiteral("[127.0.0.1]");
        smtp->Username = SMTPUser;
        smtp->Password = SMTPPassword;
        return smtp;
    }
    // The command lines as the server read them, across all sessions of the test.
    QList<QByteArray> Lines() const {
        QList<QByteArray> out;
        for (const auto& c : FServer->Commands()) out.append(c.Line);
        return out;
    }

    // Members are destroyed in reverse order, so the server goes before the folder that holds its
    // certificate files.
    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FIdentity;
    std::unique_ptr<vexatest::SMTPServer> FServer;
};

TEST_F(SMTPWire, sendsWithLoginInBothTlsModesAndKeepsDotLinesIntact) {
    // Dot-stuffing doubles a leading dot on the wire: ".hidden line" travels as "..hidden line"
    // and the lone "." as "..". Unstuffed, that lone dot would end the message early and "last"
    // would be read as a command.
    const QByteArray body = ".hidden line\r\n..two dots\r\n.\r\nlast\r\n";
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        auto smtp = Client(mode);
        smtp->Connect();
        EXPECT_TRUE(smtp->TLSActive());
        // After STARTTLS the server's list no longer offers it.
        EXPECT_FALSE(smtp->HasCapability(QStringLiteral("STARTTLS")));
        smtp->Authenticate();
        smtp->Send("anna@example.test", {"bob@example.test", "carl@example.test"}, SMTPTestMessage(body));
        smtp->Disconnect();
    }
    // One message for each of the two modes. The wait comes before the records are read, so the
    // checks see both complete.
    ASSERT_TRUE(FServer->WaitForMessages(2));
    for (const auto& m : FServer->Messages()) {
        EXPECT_TRUE(m.Secure);
        EXPECT_EQ(m.AuthUser, SMTPUser.toUtf8());
        EXPECT_EQ(m.From, "anna@example.test");
        EXPECT_EQ(m.Recipients, (QList<QByteArray>{"bob@example.test", "carl@example.test"}));
        EXPECT_EQ(m.Data, SMTPTestMessage(body));
        EXPECT_EQ(m.Helo, "[127.0.0.1]");
    }
    // The password never appears in the clear on the wire log of the server.
    for (const QByteArray& line : Lines()) EXPECT_FALSE(line.contains(SMTPPassword.toUtf8()));
    // The second half of a login record is the mechanism. PLAIN is taken here, while the next test
    // shows LOGIN being used once PLAIN is withdrawn.
    EXPECT_EQ(FServer->Logins().at(0).second, "PLAIN");
}

TEST_F(SMTPWire, loginMechanismFallsBackToLoginAndBareLineEndsBecomeCRLF) {
    FServer->DropCapability("PLAIN");
    auto smtp = Client();
    smtp->Connect();
    smtp->Authenticate();
    // Two repairs are asked for at once: each bare LF must become CRLF, and the last line, which
    // has no line end, must get one. Without it the closing dot would be glued to "line two".
    smtp->Send("anna@example.test", {"bob@example.test"}, "Subject: x\n\nline one\nline two");
    smtp->Disconnect();
    ASSERT_TRUE(FServer->WaitForMessages(1));
    EXPECT_EQ(FServer->Messages().at(0).Data, "Subject: x\r\n\r\nline one\r\nline two\r\n");
    EXPECT_EQ(FServer->Logins().at(0).second, "LOGIN");
}

TEST_F(SMTPWire, heloFallbackAndEmptyAddressLiteral) {
    // With EHLO withdrawn the client has to greet a second time with HELO, which the first two
    // verbs below confirm.
    FServer->DropCapability("EHLO");
    auto smtp = Client(0);
    smtp->HeloName = QStringLiteral("[]");
    // A HELO session announces no extensions, AUTH among them, so this client is set to send
    // without a login.
    smtp->AuthType = TSMTP::satNone;
    smtp->Connect();
    smtp->Send("anna@example.test", {"bob@example.test"}, SMTPTestMessage());
    smtp->Disconnect();
    ASSERT_TRUE(FServer->WaitForMessages(1));
    EXPECT_EQ(FServer->Messages().at(0).Helo, "[127.0.0.1]");
    EXPECT_EQ(FServer->Verbs().mid(0, 2), (QList<QByteArray>{"EHLO", "HELO"}));
}

TEST_F(SMTPWire, refusesToGoOnInTheClearOrWithoutAMechanism) {
    // The error text is compared word for word below, so it is set here instead of depending on a
    // loaded language.
    SetLangTexts({{17215, QStringLiteral("No login mechanism (%s).")}});
    {
        FServer->DropCapability("STARTTLS");
        auto smtp = Client(1);
        // Mode 1 means TLS is required, not merely preferred: without the STARTTLS offer Connect
        // throws, and no login or sender has gone out in the clear.
        EXPECT_THROW(smtp->Connect(), EMailTLSError);
        smtp->Disconnect();
    }
    EXPECT_FALSE(FServer->Verbs().contains("AUTH"));
    EXPECT_FALSE(FServer->Verbs().contains("MAIL"));
    // TLS from the start, but the server offers no AUTH: a clear error,
    // nothing sent without the login.
    FServer->DropCapability("AUTH");
    // The same server serves both halves of the test, so the verb checks at the end cover this
    // session and the one before.
    auto smtp = Client(2);
    smtp->Connect();
    try {
        smtp->Authenticate();
        ADD_FAILURE() << "no error";
    } catch (const EVexaError& e) {
        // The placeholder takes the list of offered mechanisms; as the server offers none, a dash
        // stands in its place.
        EXPECT_EQ(e.Message(), QStringLiteral("No login mechanism (-)."));
    }
    smtp->Disconnect();
    EXPECT_FALSE(FServer->Verbs().contains("AUTH"));
    EXPECT_FALSE(FServer->Verbs().contains("MAIL"));
    ClearLangTexts();
}

TEST_F(SMTPWire, refusedRecipientIsReportedAndTheSessionGoesOn) {
    // A reply of two lines: "550-" says another line follows and "550 " ends it. The client drops
    // the codes and joins the texts with a space, which gives the message expected below.
    FServer->SetRecipientReply("nobody@example.test", "550-5.1.1 No such user\r\n550 5.1.1 Try another");
    auto smtp = Client();
    QStringList failed;
    // The callback reports which address was refused and why, in addition to the exception that
    // ends Send. Both must carry the same code and text.
    smtp->OnFailedRecipient = [&](const QString& address, int code, const QString& reply) {
        failed << QStringLiteral("%1 %2 %3").arg(address).arg(code).arg(reply);
    };
    smtp->Connect();
    smtp->Authenticate();
    try {
        // The refused address stands between two good ones, so the test also shows what becomes of
        // the recipients before and after it.
        smtp->Send("anna@example.test", {"bob@example.test", "nobody@example.test", "carl@example.test"},
                   SMTPTestMessage());
        ADD_FAILURE() << "no error";
    } catch (const ESMTPRecipientRefused& e) {
        EXPECT_EQ(e.Code(), 550);
        EXPECT_EQ(e.Message(), QStringLiteral("5.1.1 No such user 5.1.1 Try another"));
    }
    EXPECT_EQ(failed, QStringList{QStringLiteral("nobody@example.test 550 5.1.1 No such user 5.1.1 Try another")});
    // The refused transaction was reset; the next message goes out.
    smtp->Send("anna@example.test", {"bob@example.test"}, SMTPTestMessage());
    smtp->Disconnect();
    ASSERT_TRUE(FServer->WaitForMessages(1));
    // The recipient accepted before the refusal got nothing: the one message here is from the
    // second Send.
    EXPECT_EQ(FServer->Messages().size(), 1u);
    // Two from the first transaction, bob and nobody, and one from the second make 3. Sending
    // stops at the first refusal, so carl is not asked; had he been, the count would be 4.
    EXPECT_EQ(FServer->Verbs().count("RCPT"), 3);
    EXPECT_TRUE(FServer->Verbs().contains("RSET"));
}

TEST_F(SMTPWire, serverFaultsEndTheCommandWithTheirText) {
    using Kind = vexatest::MailServerBase::FaultKind;
    // Code 0 stands for an answer that is not a valid reply and so has no code of its own. An
    // empty Text means the message is not compared.
    struct Case {
        const char* Name;
        vexatest::MailServerBase::Fault Fault;
        int Code;
        QString Text;
    };
    // The first three rows are proper refusals at different stages: the sender command, the end of
    // the data and the greeting. The last three break the reply format: two codes in one reply, a
    // line without a code, and 1024 * 1024 + 10 = 1048586 bytes without a line end, where the
    // client has to give up instead of reading on.
    const Case cases[] = {
        {"421 at MAIL", {"MAIL", Kind::Replace, "421 4.3.2 Service shutting down\r\n"}, 421,
         QStringLiteral("4.3.2 Service shutting down")},
        {"multi-line refusal after the data", {vexatest::SMTPServer::EndOfData, Kind::Replace,
                                               "554-5.7.1 Rejected\r\n554 5.7.1 as spam\r\n"},
         554, QStringLiteral("5.7.1 Rejected 5.7.1 as spam")},
        {"refused greeting", {vexatest::MailServerBase::Greeting, Kind::Replace, "554 No service\r\n"}, 554,
         QStringLiteral("No service")},
        {"reply of another code inside a reply", {"MAIL", Kind::Replace, "250-ok\r\n550 no\r\n"}, 0, {}},
        {"not a reply", {"MAIL", Kind::Replace, "hello\r\n"}, 0, {}},
        {"endless line", {"MAIL", Kind::Replace, QByteArray(1024 * 1024 + 10, 'a')}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The fault is set before the client connects, since the greeting row already strikes
        // inside Connect.
        FServer->AddFault(c.Fault);
        // Each case takes a new client, because a fault may leave the old connection unusable or
        // out of step with its replies.
        auto smtp = Client(2);
        try {
            smtp->Connect();
            smtp->Authenticate();
            smtp->Send("anna@example.test", {"bob@example.test"}, SMTPTestMessage());
            ADD_FAILURE() << "no error";
        } catch (const ESMTPReplyError& e) {
            EXPECT_EQ(e.Code(), c.Code);
            if (!c.Text.isEmpty()) EXPECT_EQ(e.Message(), c.Text);
        }
        smtp->Disconnect();
    }
    // Checked after all the cases: a message refused after its data must not count as delivered
    // either.
    EXPECT_TRUE(FServer->Messages().empty());
}

TEST_F(SMTPWire, multiLineSuccessAndExtensionsByNeed) {
    using Kind = vexatest::MailServerBase::FaultKind;
    // NOOP changes nothing in the session, so its answer can be replaced to test the parsing of a
    // reply with several lines while the connection stays good for the sends below.
    FServer->AddFault({"NOOP", Kind::Replace, "250-first\r\n250-second\r\n250 third\r\n"});
    auto smtp = Client();
    smtp->Connect();
    smtp->Authenticate();
    const TSMTPReply noop = smtp->SendCmd("NOOP");
    EXPECT_EQ(noop.Code, 250);
    EXPECT_EQ(noop.Lines, (QStringList{"first", "second", "third"}));
    // A 7-bit message names no extension beyond SIZE; 8-bit text and a
    // non-ASCII address take BODY=8BITMIME and SMTPUTF8.
    const QByteArray plain = SMTPTestMessage();
    // The ü and ß take two bytes each in UTF-8, which makes the body 8-bit.
    const QByteArray eightBit = SMTPTestMessage(QStringLiteral("Grüße\r\n").toUtf8());
    smtp->Send("anna@example.test", {"bob@example.test"}, plain);
    smtp->Send("anna@example.test", {QStringLiteral("jörg@example.test").toUtf8()}, eightBit);
    smtp->Disconnect();
    // Without the extensions the parameters stay away.
    FServer->DropCapability("8BITMIME");
    // The list of extensions is read at Connect, so the change needs the new client below to show.
    FServer->DropCapability("SMTPUTF8");
    auto other = Client();
    other->Connect();
    other->Authenticate();
    // The same 8-bit text is still sent when the server lacks 8BITMIME; just the parameter is left
    // out.
    other->Send("anna@example.test", {"bob@example.test"}, eightBit);
    other->Disconnect();
    ASSERT_TRUE(FServer->WaitForMessages(3));
    const auto messages = FServer->Messages();
    // SIZE is the length in bytes, not characters. The headers with their blank line take 77
    // bytes, so the plain message gives 77 + 14 = 91 and the 8-bit one 77 + 9 = 86, where the 9
    // are "Grüße" in 7 bytes and its CRLF.
    EXPECT_EQ(messages[0].FromParameters, QList<QByteArray>{"SIZE=" + QByteArray::number(plain.size())});
    EXPECT_EQ(messages[1].FromParameters,
              (QList<QByteArray>{"SIZE=" + QByteArray::number(eightBit.size()), "BODY=8BITMIME", "SMTPUTF8"}));
    EXPECT_EQ(messages[1].Recipients, QList<QByteArray>{QStringLiteral("jörg@example.test").toUtf8()});
    EXPECT_EQ(messages[2].FromParameters, QList<QByteArray>{"SIZE=" + QByteArray::number(eightBit.size())});
}

TEST_F(SMTPWire, xoauth2LoginAndItsRefusal) {
    // The server accepts a token when both the user and the token match, so the second round fails
    // on the token alone.
    FServer->SetTokenChecker(
        [](const QString& user, const QString& token) { return user == SMTPUser && token == "live-token"; });
    for (const QByteArray token : {QByteArray("live-token"), QByteArray("dead-token")}) {
        SCOPED_TRACE(token.constData());
        auto smtp = Client(2);
        smtp->AuthType = TSMTP::satSASL;
        smtp->SASLMechanism = "XOAUTH2";
        // The fields are separated by the byte 0x01 and two of them end the string. The literal is
        // split after the first one because a hex escape takes in all hex digits that follow, and
        // the "a" of "auth" is one.
        smtp->SASLInitialResponse = "user=" + SMTPUser.toUtf8() + "\x01" "auth=Bearer " + token + "\x01\x01";
        smtp->Connect();
        if (token == "live-token") {
            smtp->Authenticate();
            smtp->Send("anna@example.test", {"bob@example.test"}, SMTPTestMessage());
        } else {
            try {
                smtp->Authenticate();
                ADD_FAILURE() << "no error";
            } catch (const ESMTPReplyError& e) {
                // The refusal has to surface as the final 535, whatever exchange the mechanism
                // needs before it.
                EXPECT_EQ(e.Code(), 535);
            }
        }
        smtp->Disconnect();
    }
    ASSERT_TRUE(FServer->WaitForMessages(1));
    EXPECT_EQ(FServer->Messages().size(), 1u);
    // Two attempts but one record: the list holds the logins that succeeded.
    EXPECT_EQ(FServer->Logins().size(), 1u);
    EXPECT_EQ(FServer->Logins().at(0).second, "XOAUTH2");
}

} // namespace

// --- The send job against the loopback servers --------------------------------

namespace {

using vexatest::MailModelDBTest;

// MakeAccount gives this address to the default identity and Mail() writes it as the sender. The
// two have to agree, because a message is sent only when an identity of the account wrote it.
const QString SendFrom = QStringLiteral("anna@example.test");

// The folder pairs of the 1034 messages the mail window was sent.
class TEventRecorder : public QObject {
public:
    QList<QPair<qint64, qint64>> Folders;
    // The cast relies on the type check before it. The event is passed on to QObject afterwards,
    // so recording does not swallow it.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Type(MailFoldersReloadEventType)) {
            const auto* m = static_cast<TMailWindowEvent*>(e);
            Folders.append(qMakePair(m->WParam, m->LParam));
        }
        return QObject::event(e);
    }
};

// Fixture for the whole send job: a test stores servers, an account and queued messages in the
// database, lets a worker run to its end, and then compares the folders with what the loopback
// server received.
class SMTPSendNet : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        // LogsDir is global. It points into a temporary folder during the test, and TearDown puts
        // the old value back.
        FSavedLogsDir = LogsDir;
        LogsDir = FLogs.Path() + u'/';
        // Several tests compare the worker's error, task or status word for word, so these texts
        // are fixed here on top of those the model tests use.
        TLangTexts texts = vexatest::MailModelTestTexts();
        texts.insert(1914, QStringLiteral("Done"));
        texts.insert(4274, QStringLiteral("The sign-in was refused."));
        texts.insert(6307, QStringLiteral("Cancelled"));
        texts.insert(6037, QStringLiteral("Sending %d messages (%d KB)"));
        texts.insert(6038, QStringLiteral("Sending message %d"));
        texts.insert(6308, QStringLiteral("Several messages were refused."));
        texts.insert(8667, QStringLiteral("Connecting to %s"));
        texts.insert(8668, QStringLiteral("Disconnected"));
        SetLangTexts(texts);
        // Built without a TLS identity, which is why AddServer stores its entries with SSL off.
        FServer = std::make_unique<vexatest::SMTPServer>();
        FServer->AddUser(QStringLiteral("anna-login"), QStringLiteral("anna-pass"));
        FServer->AddUser(QStringLiteral("bob-login"), QStringLiteral("bob-pass"));
        // Without this the server would take mail from a session that never logged in, and a
        // skipped login would go unnoticed.
        FServer->SetRequireAuth(true);
        InstallMailSend();
        SetLocalHostAddressForTesting([] { return QStringLiteral("127.0.0.1"); });
        // Named hosts (the providers') reach the loopback server.
        TSMTP::SetConnectAddressForTesting([](const QString&) { return QStringLiteral("127.0.0.1"); });
    }
    // The workers stop first, since they use everything released after them. The account list goes
    // before the base fixture because it was built on that fixture's database, and the log is
    // closed while LogsDir still names the test's folder.
    void TearDown() override {
        StopMailThreads();
        SetMailJob(mtmSend, {});
        SetMailManagerFactory({});
        SetLocalHostAddressForTesting({});
        TSMTP::SetConnectAddressForTesting({});
        FServer.reset();
        Accounts.reset();
        CloseMailLog();
        LogsDir = FSavedLogsDir;
        MailModelDBTest::TearDown();
    }

    // Stores an outgoing server and returns its id; the list used for it is local, so later code
    // works from the stored row. The port is the loopback server's even for a provider's host
    // name, as connections are redirected there.
    qint64 AddServer(const QString& Login, const QString& Pass, const QString& Host = QStringLiteral("127.0.0.1")) {
        TMailSMTPServerList servers(*DB);
        TMailSMTPServer* s = servers.AddNew();
        s->SetServer(Host);
        s->SetPort(FServer->Port());
        s->SetSSL(0);
        s->SetLogin(Login);
        s->SetPass(Pass);
        servers.Store(false);
        return s->GetidServer();
    }
    // Each call replaces Accounts, so a reference returned by an earlier call is no longer valid.
    // The account is stored before its folders and identities are filled in, and again at the end
    // to save the rest.
    TMailAccount& MakeAccount(qint32 Protocol, qint64 idServer, const QString& Email = SendFrom) {
        Accounts = std::make_unique<TMailAccountList>(*DB);
        TMailAccount* a = Accounts->AddNew();
        a->SetName(QStringLiteral("Send"));
        a->SetInProtocol(Protocol);
        a->SetInServer(QStringLiteral("127.0.0.1"));
        // No mail server is expected on this port: sending must work without reaching the incoming
        // side.
        a->SetInPort(1);
        a->SetTimeout(10);
        a->SetidOutServer(idServer);
        a->Store(false);
        a->CreateDefaultFolders();
        a->StoreFolders(false);
        a->GetDefIdentity()->SetEmail(Email);
        a->GetDefIdentity()->SetUserName(QStringLiteral("Anna"));
        a->GetIdentities().Store(false);
        a->Store(false);
        return *a;
    }
    // Mail written from this address goes out through the given server instead of the account's
    // own. The account must already be stored.
    void AddIdentity(TMailAccount& A, const QString& Email, qint64 idServer) {
        TMailIdentity* i = A.GetIdentities().AddNew();
        i->SetEmail(Email);
        i->SetidServer(idServer);
        A.GetIdentities().Store(false);
    }
    // Puts the raw text into the Outbox and returns the message's id. The list ends with the call,
    // so tests follow the message by that id through the database.
    qint64 Queue(TMailAccount& A, const QByteArray& Raw) {
        TMessageList list(*DB);
        TMessage* m = list.AddNew();
        m->SetSourceText(Raw);
        m->SetidFolder(A.GetSpecialFolders(mftOutbox));
        m->SetidAccount(A.GetidAccount());
        m->Store(false, true, true);
        return m->idItem();
    }
    // The hex of the subject makes the Message-ID, so "one" gives 6f6e65 and a subject with spaces
    // still yields a valid id. Different subjects are needed for different ids. Extra goes in
    // between the headers and has to end with CRLF.
    static QByteArray Mail(const QByteArray& Subject, const QByteArray& From = "Anna <anna@example.test>",
                           const QByteArray& To = "Bob <bob@example.test>", const QByteArray& Extra = {}) {
        return "From: " + From + "\r\nTo: " + To + "\r\n" + Extra + "Subject: " + Subject +
               "\r\nMessage-ID: <" + Subject.toHex() + "@example.test>\r\n\r\nHello there.\r\n";
    }
    // Starts the account's send worker and waits for its end.
    TMailThread* RunSend(TMailAccount& A) {
        // The thread is started through the same call the program uses and then looked up by
        // account and mode, as the start call returns just success or failure.
        EXPECT_TRUE(StartMailThread(A, mtmSend, false));
        TMailThread* found = nullptr;
        ForEachMailThread([&](TMailThread& t) {
            if (t.idAccount() == A.GetidAccount() && t.Mode() == mtmSend) found = &t;
        });
        EXPECT_NE(found, nullptr);
        if (!found) return nullptr;
        // The wait is limited to 20 seconds in steps of 50 ms. A worker that hangs fails the check
        // below but is still returned, so the caller's own checks run too.
        QElapsedTimer clock;
        clock.start();
        while (found->IsRun() && clock.elapsed() < 20000) found->wait(50);
        EXPECT_FALSE(found->IsRun());
        return found;
    }
    qint64 InFolder(qint64 idFolder) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), idFolder);
    }
    qint64 FolderOf(qint64 idMessage) {
        return DB->ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), idMessage);
    }

    vexatest::TempFolder FLogs;
    QString FSavedLogsDir;
    std::unique_ptr<vexatest::SMTPServer> FServer;
    // Owns the account that MakeAccount hands out by reference.
    std::unique_ptr<TMailAccountList> Accounts;
};

TEST_F(SMTPSendNet, twoIdentitiesOnTwoServersMakeTwoSessionsInFirstMetOrder) {
    // Both entries lead to the same loopback server, so the login name is what tells the two
    // sessions apart.
    const qint64 a = AddServer(QStringLiteral("anna-login"), QStringLiteral("anna-pass"));
    const qint64 b = AddServer(QStringLiteral("bob-login"), QStringLiteral("bob-pass"));
    TMailAccount& account = MakeAccount(0, a);
    AddIdentity(account, QStringLiteral("bob@example.test"), b);
    const qint64 first = Queue(account, Mail("first"));
    const qint64 second = Queue(account, Mail("second", "Anna <anna@example.test>"));
    // The last message is met first going backwards: its server goes first.
    const qint64 third = Queue(account, Mail("third", "Bob <bob@example.test>", "Carl <carl@example.test>"));
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QString());
    ASSERT_TRUE(FServer->WaitForMessages(3));
    const auto logins = FServer->Logins();
    // Three messages but two logins: first and second share Anna's server and therefore one
    // session, and third has Bob's to itself.
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0].first, QStringLiteral("bob-login"));
    EXPECT_EQ(logins[1].first, QStringLiteral("anna-login"));
    const auto messages = FServer->Messages();
    EXPECT_EQ(messages[0].From, "bob@example.test");
    EXPECT_EQ(messages[0].Recipients, QList<QByteArray>{"carl@example.test"});
    // Anna's two messages follow each other in one session, while Bob's message came in another
    // before them.
    EXPECT_EQ(messages[1].Session, messages[2].Session);
    EXPECT_NE(messages[0].Session, messages[1].Session);
    EXPECT_EQ(messages[1].Helo, "[127.0.0.1]");
    // Every message is in Sent Items, read, its receipt request answered.
    const qint64 sent = account.GetSpecialFolders(mftSentItems);
    EXPECT_EQ(InFolder(account.GetSpecialFolders(mftOutbox)), 0);
    TMessageList stored(*DB);
    stored.LoadFromFolder(sent);
    ASSERT_EQ(stored.Count(), 3);
    for (qint64 id : {first, second, third}) {
        TMessage* m = stored.FindMessage(id);
        ASSERT_NE(m, nullptr) << id;
        EXPECT_FALSE(m->Unread());
        EXPECT_TRUE(m->MDNSent());
        EXPECT_EQ(m->MessageStatus(), msNew);
    }
    // The wire copy names the mail agent.
    EXPECT_TRUE(messages[1].Data.contains("X-Mailer: Vexa Pro  v. "));
    // The servers' passwords came from the secret store: the rows hold none.
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Login from MailSMTPServerView where idServer=:P0"), a),
              QStringLiteral("anna-login|"));
    // The key is made of the database's id, the entry's id and the field name, so equal ids in two
    // databases do not collide.
    EXPECT_EQ(TSecretStore::Instance().Read(QStringLiteral("database %1").arg(DB->idDB()),
                                            QStringLiteral("Mail server %1 SYSDBA").arg(a), QStringLiteral("Pass")),
              std::optional<QString>(QStringLiteral("anna-pass")));
}

TEST_F(SMTPSendNet, aMessageDueLaterStaysAndIsNotCounted) {
    TMailAccount& account = MakeAccount(0, AddServer(QStringLiteral("anna-login"), QStringLiteral("anna-pass")));
    // An hour ahead of the current time, so the message is due later whenever the test runs.
    const QByteArray later = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::RFC2822Date).toLatin1();
    Queue(account, Mail("now"));
    // No identity of the account wrote it: never tried, never counted.
    const qint64 stranger = Queue(account, Mail("stranger", "Zed <zed@elsewhere.test>"));
    const qint64 planned = Queue(account, Mail("later", "Anna <anna@example.test>", "Bob <bob@example.test>",
                                               "Date: " + later + "\r\n"));
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QString());
    // Three messages lie in the Outbox, but the count is 1: the planned one and the stranger's are
    // left out before the total is formed. The one message is far below a kilobyte and is shown as
    // 1 KB, not 0.
    EXPECT_EQ(worker->Task(), QStringLiteral("Sending 1 messages (1 KB)"));
    ASSERT_TRUE(FServer->WaitForMessages(1));
    EXPECT_EQ(FServer->Messages().size(), 1u);
    EXPECT_EQ(FolderOf(planned), account.GetSpecialFolders(mftOutbox));
    EXPECT_EQ(FolderOf(stranger), account.GetSpecialFolders(mftOutbox));
}

TEST_F(SMTPSendNet, anIDNRecipientGoesOnTheEnvelopeInACEFormAndBccOnlyThere) {
    TMailAccount& account = MakeAccount(0, AddServer(QStringLiteral("anna-login"), QStringLiteral("anna-pass")));
    const QByteArray to = QStringLiteral("Info <info@bücher.example>").toUtf8();
    // The Bcc header is folded: its second address stands on a continuation line that begins with
    // a space. Removing just the line with the header's name would leave that address in the sent
    // text.
    const QByteArray copies = "Cc: carl@example.test\r\nBcc: Secret <secret@example.test>,\r\n dora@example.test\r\n";
    const qint64 id = Queue(account, Mail("idn", "Anna <anna@example.test>", to, copies));
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QString());
    ASSERT_TRUE(FServer->WaitForMessages(1));
    const auto m = FServer->Messages().at(0);
    // The recipients come in header order: To, Cc, then Bcc. The domain's ü is encoded, so bücher
    // becomes xn--bcher-kva, and display names are dropped.
    EXPECT_EQ(m.Recipients, (QList<QByteArray>{"info@xn--bcher-kva.example", "carl@example.test",
                                               "secret@example.test", "dora@example.test"}));
    // The ACE form is for the envelope; the header goes out as the user wrote it.
    EXPECT_TRUE(m.Data.contains("To: " + to + "\r\n"));
    EXPECT_FALSE(m.Data.toLower().contains("bcc:"));
    // This address stood on the continuation line, so it proves that the folded part went too.
    EXPECT_FALSE(m.Data.contains("dora@example.test"));
    // The stored Sent copy keeps the user's record of Bcc recipients.
    TMessageList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Get(0)->idFolder(), account.GetSpecialFolders(mftSentItems));
    EXPECT_TRUE(stored.Get(0)->GetBCC().contains(QStringLiteral("secret@example.test")));
    EXPECT_TRUE(stored.Get(0)->GetBCC().contains(QStringLiteral("dora@example.test")));
}

TEST_F(SMTPSendNet, refusedRecipientsKeepTheirMessagesInTheOutbox) {
    FServer->SetRecipientReply("nobody@example.test", "550 5.1.1 No such user");
    // A temporary refusal, unlike the 550 above. Both are handled alike here: the message stays in
    // the Outbox for a later run.
    FServer->SetRecipientReply("gone@example.test", "450 4.2.1 Mailbox busy");
    TMailAccount& account = MakeAccount(0, AddServer(QStringLiteral("anna-login"), QStringLiteral("anna-pass")));
    const qint64 outbox = account.GetSpecialFolders(mftOutbox);
    const qint64 refused =
        Queue(account, Mail("refused", "Anna <anna@example.test>", "bob@example.test, nobody@example.test"));
    const qint64 fine = Queue(account, Mail("fine"));
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    // With one refusal the error names the address and the server's text without the code.
    EXPECT_EQ(worker->Error(), QStringLiteral("nobody@example.test: 5.1.1 No such user"));
    EXPECT_EQ(FolderOf(refused), outbox);
    EXPECT_EQ(FolderOf(fine), account.GetSpecialFolders(mftSentItems));
    // Not retried within the run.
    int attempts = 0;
    // Counts the command lines that name the address. One RCPT is expected; a second would mean
    // the message was tried again in the same run.
    for (const auto& c : FServer->Commands()) attempts += c.Line.contains("nobody@example.test") ? 1 : 0;
    EXPECT_EQ(attempts, 1);
    // Two refused messages: the common text.
    Queue(account, Mail("busy", "Anna <anna@example.test>", "gone@example.test"));
    worker = RunSend(account);
    ASSERT_TRUE(worker);
    // The first message is still in the Outbox and is refused again together with the new one, so
    // this run has two refusals.
    EXPECT_EQ(worker->Error(), QStringLiteral("Several messages were refused."));
    EXPECT_EQ(InFolder(outbox), 2);
}

TEST_F(SMTPSendNet, aMidSessionShutdownEndsTheRunWithItsText) {
    using Kind = vexatest::MailServerBase::FaultKind;
    TMailAccount& account = MakeAccount(0, AddServer(QStringLiteral("anna-login"), QStringLiteral("anna-pass")));
    Queue(account, Mail("one"));
    Queue(account, Mail("two"));
    // One message gets through before the shutdown reply arrives at a MAIL command. The server is
    // closing, so the run has to end there instead of treating it as a refusal of that single
    // message.
    FServer->AddFault({"MAIL", Kind::Replace, "421 4.3.2 Going down\r\n", 60000, 1, 1});
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QStringLiteral("4.3.2 Going down"));
    EXPECT_EQ(InFolder(account.GetSpecialFolders(mftSentItems)), 1);
    // The message that was not sent stays queued, so nothing is lost or sent twice.
    EXPECT_EQ(InFolder(account.GetSpecialFolders(mftOutbox)), 1);
}

TEST_F(SMTPSendNet, providersThatFileTheSentCopyThemselvesLeaveNoneForIMAPAccounts) {
    // The same provider with both kinds of account: 1 is IMAP and 0 is POP3. An IMAP account will
    // see the copy the provider files, so a local one would be a duplicate; a POP3 account would
    // have no copy without its own.
    for (qint32 protocol : {1, 0}) {
        SCOPED_TRACE(protocol);
        TMailAccount& account =
            MakeAccount(protocol, AddServer(QStringLiteral("anna-login"), QStringLiteral("anna-pass"),
                                            QStringLiteral("smtp.mail.yahoo.com")));
        const qint64 id = Queue(account, Mail("provider"));
        TMailThread* worker = RunSend(account);
        ASSERT_TRUE(worker);
        EXPECT_EQ(worker->Error(), QString());
        EXPECT_EQ(InFolder(account.GetSpecialFolders(mftOutbox)), 0);
        EXPECT_EQ(InFolder(account.GetSpecialFolders(mftSentItems)), protocol == 1 ? 0 : 1);
        // Looks for the id in all folders, so for IMAP the row must be gone and not merely moved
        // elsewhere.
        EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), id),
                  protocol == 1 ? 0 : 1);
    }
}

} // namespace

namespace {

TEST_F(SMTPSendNet, anOutgoingMoveRuleFilesTheMessageAndQueuesTheServerMove) {
    // Makes managers available for IMAP accounts, which is where the server-side moves are queued.
    // TearDown clears the factory again.
    InstallIMAPThreadManager();
    // The IMAP server is unreachable: the queued actions stay queued.
    TMailAccount& account = MakeAccount(1, AddServer(QStringLiteral("anna-login"), QStringLiteral("anna-pass")));
    const qint64 outbox = account.GetSpecialFolders(mftOutbox);
    TMailFolder* target = account.Folders().AddNew();
    target->SetName(QStringLiteral("Projects"));
    target->SetSyncType(1);
    // The source of the move gets the same sync type as the target, and StoreFolders then writes
    // both.
    account.FindFolder(outbox)->SetSyncType(1);
    account.StoreFolders(false);
    // Read after the folders are stored, because the rule's action and the checks below need the
    // stored id.
    const qint64 projects = target->idItem();
    TMailRuleList rules(*DB);
    TMailRule* rule = rules.AddNew();
    rule->SetName(QStringLiteral("Projects"));
    // The rule has to be marked for outgoing mail to apply to messages being sent.
    rule->SetApplyToOutMessages(true);
    TMailRuleCondition* c = rule->AddNewCondition();
    c->Field = rfSubject;
    c->Check = rcContains;
    // "project plan" contains this text, while "lunch" fits neither rule and takes the usual way
    // to Sent Items.
    c->Text = QStringLiteral("project");
    TMailRuleAction* a = rule->AddNewAction();
    a->Action = raMove;
    a->idFolder = qint32(projects);
    TMailRule* junk = rules.AddNew();
    junk->SetName(QStringLiteral("Junk"));
    junk->SetApplyToOutMessages(true);
    TMailRuleCondition* jc = junk->AddNewCondition();
    jc->Field = rfSubject;
    jc->Check = rcContains;
    jc->Text = QStringLiteral("junk");
    junk->AddNewAction()->Action = raDelete;
    rules.Store(false);
    // Conditions and actions are saved by a call of their own, after the rules they belong to.
    rules.StoreCondActions(false);
    TEventRecorder window;
    // The recorder stands in for the mail window and must be set before the run, or the messages
    // about the folders have no receiver.
    SetMailWindowHandle(&window);
    const qint64 moved = Queue(account, Mail("project plan"));
    const qint64 plain = Queue(account, Mail("lunch"));
    const qint64 deleted = Queue(account, Mail("junk mail"));
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QString());
    EXPECT_EQ(FolderOf(moved), projects);
    EXPECT_EQ(FolderOf(plain), account.GetSpecialFolders(mftSentItems));
    // A delete rule files the sent message in Deleted Items, read.
    const qint64 trash = account.GetSpecialFolders(mftDeletedItems);
    EXPECT_EQ(FolderOf(deleted), trash);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idMessage=:P0 and Unread=0"),
                                   deleted),
              1);
    // The worker's events wait in the queue until this thread handles them, so they are delivered
    // before the checks. The handle is then cleared, as the recorder is a local object.
    QCoreApplication::processEvents();
    SetMailWindowHandle(nullptr);
    EXPECT_TRUE(window.Folders.contains(qMakePair(outbox, projects)));
    EXPECT_TRUE(window.Folders.contains(qMakePair(outbox, trash)));
    auto* manager = dynamic_cast<TIMAPThreadManager*>(FindIMAPManager(account.GetidAccount()));
    ASSERT_NE(manager, nullptr);
    bool move = false, expunge = false;
    for (const TIMAPActionData& d : manager->QueuedActions()) {
        // A local move alone would leave the server unchanged. The queued action must name the
        // source folder, the message's id and, in Data1, the target folder; the expunge then
        // clears the moved message out of the source.
        move = move || (d.Action == acSeenAndMoveMessages && d.idFolder == outbox && d.ID == QString::number(moved) &&
                        d.Data1 == QString::number(projects));
        expunge = expunge || (d.Action == acExpunge && d.idFolder == outbox);
    }
    EXPECT_TRUE(move);
    EXPECT_TRUE(expunge);
}

TEST_F(SMTPSendNet, anOAuthLoginWritesTheRotatedTokenBackToTheSecretStore) {
    // Plays the token issuer here, and its checker lets the SMTP server accept exactly the tokens
    // it gave out.
    vexatest::MicrosoftGraphServer graph;
    const QString user = QStringLiteral("dana@vexa.test");
    graph.SetUser(user, QStringLiteral("Dana Li"));
    graph.SetClientID(QStringLiteral("vexa-ms-client"));
    // These settings are shared by the whole process, so the old values are kept and put back at
    // the end.
    const QString savedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
    const QString savedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
    const QString savedClient = Settings::CloudApps::MicrosoftClientID.Get();
    Settings::CloudApps::MicrosoftAuthURL.Set(graph.URL());
    Settings::CloudApps::MicrosoftGraphURL.Set(graph.URL());
    Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
    FServer->SetTokenChecker(graph.MailTokenChecker());
    // Kept for the comparison after the run, which is expected to replace it.
    const QString first = graph.CurrentRefreshToken();
    // The entry has no password of its own; the refresh token is stored with the account's
    // incoming login below, and the send job has to take it from there.
    const qint64 server = AddServer(QStringLiteral("XOA2_XOAUTH2"), QString(), QStringLiteral("smtp.office365.com"));
    TMailAccount& account = MakeAccount(0, server, user);
    account.SetInServer(QStringLiteral("outlook.office365.com"));
    account.SetInLogin(QStringLiteral("XOAUTH2"));
    account.SetInPass(first);
    account.Store(false);
    Queue(account, Mail("oauth", "Dana <dana@vexa.test>"));
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QString());
    ASSERT_TRUE(FServer->WaitForMessages(1));
    // The server saw the account's address as the user, not the marker stored as the login.
    EXPECT_EQ(FServer->Messages().at(0).AuthUser, user.toUtf8());
    EXPECT_EQ(FServer->Logins().at(0).second, "XOAUTH2");
    // The provider rotated the token; the store holds the live one, the row none.
    const QString live = graph.CurrentRefreshToken();
    EXPECT_NE(live, first);
    const std::optional<QString> stored = TSecretStore::Instance().Read(
        QStringLiteral("database %1").arg(DB->idDB()),
        QStringLiteral("Mail account %1 SYSDBA").arg(account.GetidAccount()), QStringLiteral("InPass"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, live);
    // As with the server entries, the part after the bar is empty because the token lives in the
    // secret store.
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select InLogin from MailAccountView where idAccount=:P0"),
                                    account.GetidAccount()),
              QStringLiteral("XOAUTH2|"));
    // The server's shown login became the account's address.
    TMailSMTPServerList servers(*DB);
    servers.Load(server);
    ASSERT_EQ(servers.Count(), 1);
    EXPECT_EQ(servers.Get(0)->GetDisplayLogin(), user);
    Settings::CloudApps::MicrosoftAuthURL.Set(savedAuth);
    Settings::CloudApps::MicrosoftGraphURL.Set(savedGraph);
    Settings::CloudApps::MicrosoftClientID.Set(savedClient);
}

// The send fixture with Graph in place of SMTP: the settings point to a local Graph server, and
// the outgoing entry carries the token that the job renews on each sign-in.
class GraphSendNet : public SMTPSendNet {
protected:
    void SetUp() override {
        SMTPSendNet::SetUp();
        // Saved before the new values are set, so that TearDown can restore them.
        FSavedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
        FSavedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
        FSavedClient = Settings::CloudApps::MicrosoftClientID.Get();
        FGraph.SetUser(GraphUser, QStringLiteral("Erin Hale"));
        FGraph.SetClientID(QStringLiteral("vexa-ms-client"));
        Settings::CloudApps::MicrosoftAuthURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
    }
    void TearDown() override {
        Settings::CloudApps::MicrosoftAuthURL.Set(FSavedAuth);
        Settings::CloudApps::MicrosoftGraphURL.Set(FSavedGraph);
        Settings::CloudApps::MicrosoftClientID.Set(FSavedClient);
        SMTPSendNet::TearDown();
    }
    // A Graph account: its outgoing server entry keeps the refresh token.
    TMailAccount& GraphAccount(const QString& Email) {
        // The login is a prefix followed by the address, and the password is the current refresh
        // token. The id is kept for ServerPass.
        FGraphServer = AddServer(QStringLiteral("XOA2_") + Email, FGraph.CurrentRefreshToken(),
                                 QStringLiteral("graph.microsoft.com"));
        TMailAccount& account = MakeAccount(2, FGraphServer, Email);
        return account;
    }
    // Loads the entry anew, so it shows what the worker stored and not a value held in memory. It
    // is empty when the entry does not exist.
    QString ServerPass() {
        TMailSMTPServerList servers(*DB);
        servers.Load(FGraphServer);
        return servers.Count() ? servers.Get(0)->GetPass() : QString();
    }

    const QString GraphUser = QStringLiteral("erin@vexa.test");
    vexatest::MicrosoftGraphServer FGraph;
    qint64 FGraphServer = 0;
    QString FSavedAuth, FSavedGraph, FSavedClient;
};

TEST_F(GraphSendNet, importsAndSendsEachMessageAndAFailedOneStays) {
    TMailAccount& account = GraphAccount(GraphUser);
    const QByteArray from = "Erin <erin@vexa.test>";
    const qint64 failing = Queue(account, Mail("first", from, "bob@example.test", "Bcc: secret@example.test\r\n"));
    Queue(account, Mail("second", from));
    // Graph sends what is in the Outbox, even when it is due later.
    const QByteArray later = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::RFC2822Date).toLatin1();
    Queue(account, Mail("third", from, "bob@example.test", "Date: " + later + "\r\n"));
    const QString first = FGraph.CurrentRefreshToken();
    // Hits the next import, which is that of the first queued message; the requests after it work
    // normally.
    FGraph.FailNext("POST", "/v1.0/me/messages", vexatest::MicrosoftGraphServer::Fault::ServerError);
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    // The error of the one message is kept to the end, although the two after it were sent.
    EXPECT_EQ(worker->Error(), QStringLiteral("Service unavailable"));
    const auto messages = FGraph.MailMessages();
    // The second and the third, the latter in spite of its date an hour ahead.
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_TRUE(m.Sent);
        EXPECT_FALSE(m.MIME.contains("Subject: first"));
    }
    // Sent copies are the server's: the local ones are gone, the failed one stays.
    EXPECT_EQ(InFolder(account.GetSpecialFolders(mftOutbox)), 1);
    EXPECT_EQ(FolderOf(failing), account.GetSpecialFolders(mftOutbox));
    EXPECT_EQ(InFolder(account.GetSpecialFolders(mftSentItems)), 0);
    // The rotated refresh token went back to the server entry.
    EXPECT_NE(FGraph.CurrentRefreshToken(), first);
    // If the old token stayed in the entry, the next run would sign in with one that has been
    // replaced.
    EXPECT_EQ(ServerPass(), FGraph.CurrentRefreshToken());

    // Sent again, the whole message goes, its Bcc included.
    worker = RunSend(account);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QString());
    // The list carries on from the first run: two messages before and one now.
    ASSERT_EQ(FGraph.MailMessages().size(), 3u);
    // Graph takes the recipients from the message itself and not from a separate envelope, so the
    // Bcc line must be in what is uploaded, unlike with SMTP.
    EXPECT_TRUE(FGraph.MailMessages().at(2).MIME.contains("Bcc: secret@example.test"));
    EXPECT_EQ(InFolder(account.GetSpecialFolders(mftOutbox)), 0);
}

TEST_F(GraphSendNet, aForeignAccountAddressEndsTheRunWithTheSignInText) {
    // The Graph server knows another user, so the token belongs to an address that is not this
    // account's. The run must stop before it sends in the wrong person's name.
    TMailAccount& account = GraphAccount(QStringLiteral("someone@else.test"));
    Queue(account, Mail("foreign", "Someone <someone@else.test>"));
    TMailThread* worker = RunSend(account);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->Error(), QStringLiteral("The sign-in was refused."));
    EXPECT_TRUE(FGraph.MailMessages().empty());
    // The failed sign-in leaves the message queued.
    EXPECT_EQ(InFolder(account.GetSpecialFolders(mftOutbox)), 1);
}

} // namespace

namespace {

TEST_F(SMTPSendNet, aForcedCancelDropsTheConnectionAndTheMessageStays) {
    using Kind = vexatest::MailServerBase::FaultKind;
    TMailAccount& account = MakeAccount(0, AddServer(QStringLiteral("anna-login"), QStringLiteral("anna-pass")));
    const qint64 id = Queue(account, Mail("stalled"));
    // The server takes the whole text and then keeps silent, so the worker is caught waiting for
    // the final reply.
    FServer->AddFault({vexatest::SMTPServer::EndOfData, Kind::Stall, {}, 120000});
    // Started by hand, since RunSend would wait for an end that comes only with the cancel.
    ASSERT_TRUE(StartMailThread(account, mtmSend, false));
    TMailThread* worker = nullptr;
    ForEachMailThread([&](TMailThread& t) {
        if (t.Mode() == mtmSend) worker = &t;
    });
    ASSERT_NE(worker, nullptr);
    // Wait until the message text is out and the server sits on its answer.
    QElapsedTimer clock;
    clock.start();
    while (!FServer->Verbs().contains("DATA") && clock.elapsed() < 10000) QThread::msleep(10);
    // The DATA command is seen before the text has gone out, so a little more time lets the worker
    // reach the final wait.
    QThread::msleep(100);
    // The clock starts again, so the limit measures the cancel alone.
    clock.restart();
    // The forced form breaks off the blocked read by dropping the connection; otherwise the worker
    // would sit out the server's silence.
    worker->Cancel(true);
    while (worker->IsRun() && clock.elapsed() < vexatest::HangBoundMs) worker->wait(20);
    EXPECT_FALSE(worker->IsRun());
    EXPECT_EQ(worker->GetStatus(), QStringLiteral("Cancelled"));
    // Without the server's final reply the message does not count as sent, so it must still be in
    // the Outbox.
    EXPECT_EQ(FolderOf(id), account.GetSpecialFolders(mftOutbox));
}

} // namespace
