// The SMTP client against the loopback SMTP server: both TLS modes, the
// login mechanisms, dot-stuffing, the extensions a message needs, refused
// recipients, the server's odd answers and faults.
#include "core/utils/LangText.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/SMTP.h"
#include "testing/TestSupport.h"
#include "testing/mail/SMTPServer.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString SMTPUser = QStringLiteral("anna@example.test");
const QString SMTPPassword = QStringLiteral("s3cret pass");

void SMTPTrustCA(const QString& file) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(file));
    QSslConfiguration::setDefaultConfiguration(config);
}

QByteArray SMTPTestMessage(const QByteArray& body = "Hello there.\r\n") {
    return "From: Anna <anna@example.test>\r\nTo: Bob <bob@example.test>\r\nSubject: Test\r\n\r\n" + body;
}

class SMTPWire : public ::testing::Test {
protected:
    void SetUp() override {
        FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
        SMTPTrustCA(FIdentity.CAFile);
        FServer = std::make_unique<vexatest::SMTPServer>(FIdentity);
        FServer->AddUser(SMTPUser, SMTPPassword);
    }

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
    QList<QByteArray> Lines() const {
        QList<QByteArray> out;
        for (const auto& c : FServer->Commands()) out.append(c.Line);
        return out;
    }

    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FIdentity;
    std::unique_ptr<vexatest::SMTPServer> FServer;
};

TEST_F(SMTPWire, sendsWithLoginInBothTlsModesAndKeepsDotLinesIntact) {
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
    EXPECT_EQ(FServer->Logins().at(0).second, "PLAIN");
}

TEST_F(SMTPWire, loginMechanismFallsBackToLoginAndBareLineEndsBecomeCRLF) {
    FServer->DropCapability("PLAIN");
    auto smtp = Client();
    smtp->Connect();
    smtp->Authenticate();
    smtp->Send("anna@example.test", {"bob@example.test"}, "Subject: x\n\nline one\nline two");
    smtp->Disconnect();
    ASSERT_TRUE(FServer->WaitForMessages(1));
    EXPECT_EQ(FServer->Messages().at(0).Data, "Subject: x\r\n\r\nline one\r\nline two\r\n");
    EXPECT_EQ(FServer->Logins().at(0).second, "LOGIN");
}

TEST_F(SMTPWire, heloFallbackAndEmptyAddressLiteral) {
    FServer->DropCapability("EHLO");
    auto smtp = Client(0);
    smtp->HeloName = QStringLiteral("[]");
    smtp->AuthType = TSMTP::satNone;
    smtp->Connect();
    smtp->Send("anna@example.test", {"bob@example.test"}, SMTPTestMessage());
    smtp->Disconnect();
    ASSERT_TRUE(FServer->WaitForMessages(1));
    EXPECT_EQ(FServer->Messages().at(0).Helo, "[127.0.0.1]");
    EXPECT_EQ(FServer->Verbs().mid(0, 2), (QList<QByteArray>{"EHLO", "HELO"}));
}

TEST_F(SMTPWire, refusesToGoOnInTheClearOrWithoutAMechanism) {
    SetLangTexts({{17215, QStringLiteral("No login mechanism (%s).")}});
    {
        FServer->DropCapability("STARTTLS");
        auto smtp = Client(1);
        EXPECT_THROW(smtp->Connect(), EMailTLSError);
        smtp->Disconnect();
    }
    EXPECT_FALSE(FServer->Verbs().contains("AUTH"));
    EXPECT_FALSE(FServer->Verbs().contains("MAIL"));
    // TLS from the start, but the server offers no AUTH: a clear error,
    // nothing sent without the login.
    FServer->DropCapability("AUTH");
    auto smtp = Client(2);
    smtp->Connect();
    try {
        smtp->Authenticate();
        ADD_FAILURE() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No login mechanism (-)."));
    }
    smtp->Disconnect();
    EXPECT_FALSE(FServer->Verbs().contains("AUTH"));
    EXPECT_FALSE(FServer->Verbs().contains("MAIL"));
    ClearLangTexts();
}

TEST_F(SMTPWire, refusedRecipientIsReportedAndTheSessionGoesOn) {
    FServer->SetRecipientReply("nobody@example.test", "550-5.1.1 No such user\r\n550 5.1.1 Try another");
    auto smtp = Client();
    QStringList failed;
    smtp->OnFailedRecipient = [&](const QString& address, int code, const QString& reply) {
        failed << QStringLiteral("%1 %2 %3").arg(address).arg(code).arg(reply);
    };
    smtp->Connect();
    smtp->Authenticate();
    try {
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
    EXPECT_EQ(FServer->Messages().size(), 1u);
    EXPECT_EQ(FServer->Verbs().count("RCPT"), 3);
    EXPECT_TRUE(FServer->Verbs().contains("RSET"));
}

TEST_F(SMTPWire, serverFaultsEndTheCommandWithTheirText) {
    using Kind = vexatest::MailServerBase::FaultKind;
    struct Case {
        const char* Name;
        vexatest::MailServerBase::Fault Fault;
        int Code;
        QString Text;
    };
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
        FServer->AddFault(c.Fault);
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
    EXPECT_TRUE(FServer->Messages().empty());
}

TEST_F(SMTPWire, multiLineSuccessAndExtensionsByNeed) {
    using Kind = vexatest::MailServerBase::FaultKind;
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
    const QByteArray eightBit = SMTPTestMessage(QStringLiteral("Grüße\r\n").toUtf8());
    smtp->Send("anna@example.test", {"bob@example.test"}, plain);
    smtp->Send("anna@example.test", {QStringLiteral("jörg@example.test").toUtf8()}, eightBit);
    smtp->Disconnect();
    // Without the extensions the parameters stay away.
    FServer->DropCapability("8BITMIME");
    FServer->DropCapability("SMTPUTF8");
    auto other = Client();
    other->Connect();
    other->Authenticate();
    other->Send("anna@example.test", {"bob@example.test"}, eightBit);
    other->Disconnect();
    ASSERT_TRUE(FServer->WaitForMessages(3));
    const auto messages = FServer->Messages();
    EXPECT_EQ(messages[0].FromParameters, QList<QByteArray>{"SIZE=" + QByteArray::number(plain.size())});
    EXPECT_EQ(messages[1].FromParameters,
              (QList<QByteArray>{"SIZE=" + QByteArray::number(eightBit.size()), "BODY=8BITMIME", "SMTPUTF8"}));
    EXPECT_EQ(messages[1].Recipients, QList<QByteArray>{QStringLiteral("jörg@example.test").toUtf8()});
    EXPECT_EQ(messages[2].FromParameters, QList<QByteArray>{"SIZE=" + QByteArray::number(eightBit.size())});
}

TEST_F(SMTPWire, xoauth2LoginAndItsRefusal) {
    FServer->SetTokenChecker(
        [](const QString& user, const QString& token) { return user == SMTPUser && token == "live-token"; });
    for (const QByteArray token : {QByteArray("live-token"), QByteArray("dead-token")}) {
        SCOPED_TRACE(token.constData());
        auto smtp = Client(2);
        smtp->AuthType = TSMTP::satSASL;
        smtp->SASLMechanism = "XOAUTH2";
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
                EXPECT_EQ(e.Code(), 535);
            }
        }
        smtp->Disconnect();
    }
    ASSERT_TRUE(FServer->WaitForMessages(1));
    EXPECT_EQ(FServer->Messages().size(), 1u);
    EXPECT_EQ(FServer->Logins().size(), 1u);
    EXPECT_EQ(FServer->Logins().at(0).second, "XOAUTH2");
}

} // namespace
