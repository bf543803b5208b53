/*
 * Drives an SMTP server over real loopback connections and compares its replies, byte for byte or
 * by their beginning, with what a mail client should see. A MailTestClient sends command lines or
 * raw bytes and reads the answers, then the test looks at what the server recorded: messages,
 * logins and commands. Replies depend on session state, so most tests are ordered scripts in which
 * a line sets up what the next one expects. Server-wide settings such as users, size limit,
 * scripted replies and faults are made on the server object itself and act on the sessions that
 * follow.
 */
#include "testing/mail/SMTPServer.h"

#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "testing/mail/MailOAuthServer.h"
#include "testing/mail/tests/MailTestClient.h"
#include "testing/WaitBounds.h"

#include <gtest/gtest.h>

namespace {

using mailtests::MailTestClient;
using vexatest::SMTPServer;

// Gives each test its own server, so users, faults and recorded messages never leak from one test
// to the next. The members depend on their order: Identity is made in Folder and Server is built
// from Identity, so they must be declared in that sequence, and destruction then runs the other
// way round.
class SMTPServerTest : public ::testing::Test {
protected:
    vexatest::TempFolder Folder;
    vexatest::TlsIdentity Identity = vexatest::TlsIdentity::Make(Folder.Path());
    SMTPServer Server{Identity};

    // A client past the greeting and EHLO.
    void Greet(MailTestClient& Client) {
        // A failed ASSERT here returns from Greet only, not from the calling test, which goes on
        // and fails at its next exchange.
        ASSERT_TRUE(Client.Open(Server.Port()).startsWith("220 "));
        Client.Send("EHLO client.test");
        // In a multi-line reply the earlier lines have a dash after the code and the last one a
        // space, so "250 " on the last line shows that the whole EHLO answer was read.
        ASSERT_TRUE(Client.Reply().constLast().startsWith("250 "));
    }
};

TEST_F(SMTPServerTest, answersTheExampleTransactionAndKeepsEnvelopeAndUnstuffedText) {
    // This reply is for one address only; Jones and Brown get the default answer in the same
    // transaction.
    Server.SetRecipientReply("Green@foo.test", "550 5.1.1 No such user here");
    MailTestClient c;
    EXPECT_EQ(c.Open(Server.Port()), "220 localhost ESMTP test server ready");
    c.Send("EHLO bar.test");
    const QList<QByteArray> extensions = c.Reply();
    EXPECT_EQ(extensions.constFirst(), "250-localhost greets bar.test");
    // Either separator is accepted, so the order of these extensions is left open. SIZE 10485760
    // is 10 * 1024 * 1024, the limit offered when SetMaxSize was not called.
    for (const char* e :
         {"SIZE 10485760", "8BITMIME", "SMTPUTF8", "PIPELINING", "ENHANCEDSTATUSCODES", "STARTTLS"})
        EXPECT_TRUE(extensions.contains("250-" + QByteArray(e)) ||
                    extensions.contains("250 " + QByteArray(e)))
            << e;
    EXPECT_TRUE(extensions.constLast().startsWith("250 AUTH PLAIN LOGIN"))
        << "no XOAUTH2 without a token checker";
    EXPECT_EQ(c.Ask("MAIL FROM:<Smith@bar.test>"), "250 2.1.0 Sender OK");
    EXPECT_EQ(c.Ask("RCPT TO:<Jones@foo.test>"), "250 2.1.5 Recipient OK");
    // A refused recipient does not end the transaction: Brown is still accepted after it, and
    // Green must be absent from the stored recipients below.
    EXPECT_EQ(c.Ask("RCPT TO:<Green@foo.test>"), "550 5.1.1 No such user here");
    EXPECT_EQ(c.Ask("RCPT TO:<Brown@foo.test>"), "250 2.1.5 Recipient OK");
    EXPECT_EQ(c.Ask("DATA"), "354 End data with <CR><LF>.<CR><LF>");
    // Dot-stuffed text: a line starting with a dot is sent with one more, and a lone dot ends the
    // message. The server takes one dot off, so "..leading dot" is stored as ".leading dot", ".."
    // as "." and "..." as "..". The dots at the end of "Blah blah blah..." are not at a line start
    // and stay.
    c.SendRaw("Subject: dots\r\n\r\nBlah blah blah...\r\n..leading dot\r\n..\r\n...\r\n.\r\n");
    EXPECT_EQ(c.Line(), "250 2.0.0 OK queued as 1");
    EXPECT_EQ(c.Ask("QUIT"), "221 2.0.0 Bye");
    EXPECT_TRUE(c.ClosedByServer());
    // Fatal, because the next line indexes the first message.
    ASSERT_EQ(Server.Messages().size(), 1u);
    const SMTPServer::Mail m = Server.Messages()[0];
    EXPECT_EQ(m.Helo, "bar.test");
    EXPECT_EQ(m.From, "Smith@bar.test");
    EXPECT_EQ(m.Recipients, (QList<QByteArray>{"Jones@foo.test", "Brown@foo.test"}));
    EXPECT_EQ(m.Data, "Subject: dots\r\n\r\nBlah blah blah...\r\n.leading dot\r\n.\r\n..\r\n");
    EXPECT_FALSE(m.Secure);
}

TEST_F(SMTPServerTest, answersEachRecipientAsScriptedAndNeedsOneForData) {
    const struct {
        QByteArray Address;
        QByteArray Reply;
        bool Kept;
    } recipients[] = {
        {"full@box.test", "452 4.2.2 Mailbox full", false},
        {"gone@box.test", "550 5.1.1 Mailbox unavailable", false},
        {"later@box.test", "251 2.1.5 User not local; will forward", true},
        {"ok@box.test", "250 2.1.5 Recipient OK", true},
    };
    for (const auto& r : recipients)
        if (!r.Reply.startsWith("250 2.1.5 Recipient OK"))
            Server.SetRecipientReply(r.Address.toUpper(), r.Reply);
    MailTestClient c;
    Greet(c);
    // A transaction whose only recipient was refused cannot send.
    EXPECT_EQ(c.Ask("MAIL FROM:<>"), "250 2.1.0 Sender OK");
    EXPECT_EQ(c.Ask("RCPT TO:<gone@box.test>"), "550 5.1.1 Mailbox unavailable");
    EXPECT_EQ(c.Ask("DATA"), "554 5.5.1 No valid recipients");
    // The failed DATA leaves the transaction open; without RSET the next MAIL would be answered as
    // nested.
    EXPECT_EQ(c.Ask("RSET"), "250 2.0.0 OK");
    EXPECT_EQ(c.Ask("MAIL FROM:<sender@box.test> SIZE=100 BODY=8BITMIME"), "250 2.1.0 Sender OK");
    QList<QByteArray> kept;
    for (const auto& r : recipients) {
        EXPECT_EQ(c.Ask("RCPT TO:<" + r.Address + ">"), r.Reply);
        if (r.Kept) kept.append(r.Address);
    }
    EXPECT_EQ(c.Ask("DATA").left(4), "354 ");
    // The body holds the two UTF-8 bytes of one non-ASCII letter, which BODY=8BITMIME in the MAIL
    // command announced.
    c.SendRaw("Subject: x\r\n\r\n\xc3\xa4\r\n.\r\n");
    EXPECT_TRUE(c.Line().startsWith("250 "));
    ASSERT_EQ(Server.Messages().size(), 1u);
    EXPECT_EQ(Server.Messages()[0].Recipients, kept);
    // Parameters are kept as written and in order, apart from the address.
    EXPECT_EQ(Server.Messages()[0].FromParameters, (QList<QByteArray>{"SIZE=100", "BODY=8BITMIME"}));
    EXPECT_EQ(Server.Messages()[0].From, "sender@box.test");
}

TEST_F(SMTPServerTest, answersBadCommandsWithTheStandardsCodesAndStaysUsable) {
    // A small limit lets one byte too many be tested cheaply: SIZE=1001 is refused below, and a
    // text of little more than a kilobyte is too big.
    Server.SetMaxSize(1000);
    MailTestClient c;
    ASSERT_TRUE(c.Open(Server.Port()).startsWith("220 "));
    struct Case {
        QByteArray Sent;
        QByteArray Answer; // its beginning
    };
    // One session runs through these in order, so rows cannot be moved freely. The EHLO with a
    // bare LF must not count, HELO then opens a session without extensions, and the second EHLO
    // brings them. The SMTPUTF8 sender opens the transaction that makes the next MAIL nested, lets
    // the non-ASCII recipient pass and blocks AUTH. RSET closes it again, which the message texts
    // below rely on.
    const Case cases[] = {
        {"MAIL FROM:<a@b.test>\r\n", "503 5.5.1 EHLO or HELO first"},
        {"EHLO\r\n", "501 "},
        {"EHLO me.test\n", "500 5.5.2 Line must end with CRLF"},
        {"HELO me.test\r\n", "250 localhost"},
        {"MAIL FROM:<a@b.test> SIZE=10\r\n", "555 "}, // no parameters after HELO
        {"EHLO me.test\r\n", "250-localhost"},
        {"RCPT TO:<x@y.test>\r\n", "503 5.5.1 MAIL first"},
        {"DATA\r\n", "503 5.5.1 MAIL first"},
        {"MAIL FROM:a@b.test\r\n", "501 5.5.4 Syntax"},
        {"MAIL FROM:<a@b.test> FROBNICATE=1\r\n", "555 5.5.4 Unsupported parameter FROBNICATE"},
        {"MAIL FROM:<a@b.test> SIZE=1001\r\n", "552 5.3.4"},
        {"MAIL FROM:<a@b.test> SIZE=big\r\n", "501 5.5.4 Bad SIZE"},
        {"MAIL FROM:<\xc3\xa4@b.test>\r\n", "553 5.6.7"},
        {"MAIL FROM:<\xc3\xa4@b.test> SMTPUTF8\r\n", "250 "},
        {"MAIL FROM:<a@b.test>\r\n", "503 5.5.1 Nested MAIL"},
        {"RCPT TO:<>\r\n", "501 5.5.4 Syntax"},
        {"RCPT TO:<no spaces@y.test>\r\n", "501 5.5.4 Syntax"},
        {"RCPT TO:<\xc3\xb6@y.test>\r\n", "250 "}, // SMTPUTF8 was declared
        {"RCPT TO:<postmaster>\r\n", "250 "},
        {"RCPT TO:<" + QByteArray(600, 'r') + "@y.test>\r\n", "500 5.5.2 Line too long"},
        {"FROBNICATE\r\n", "500 5.5.2 Command unrecognized"},
        {QByteArray("\0\xff\r\n", 4), "500 5.5.2 Command unrecognized"},
        {"AUTH PLAIN\r\n", "503 5.5.1 AUTH not permitted during a mail transaction"},
        {"STARTTLS now\r\n", "501 "},
        {"RSET\r\n", "250 2.0.0 OK"},
        {"NOOP\r\n", "250 2.0.0 OK"},
        {"VRFY someone\r\n", "252 "},
    };
    // Reply takes in all lines of an answer, so the rest of a multi-line EHLO reply is not
    // mistaken for the answer to the next row.
    for (const Case& k : cases) {
        c.SendRaw(k.Sent);
        const QList<QByteArray> reply = c.Reply();
        EXPECT_TRUE(reply.constFirst().startsWith(k.Answer))
            << k.Sent.constData() << " -> " << reply.constFirst().constData();
    }
    // Message text the server must not take: bare line ends, over-long
    // lines, more than SIZE allows; each ends that transaction only.
    const struct {
        QByteArray Text;
        QByteArray Answer;
    } texts[] = {
        {"Subject: bare\n\nline\r\n.\r\n", "554 5.6.0"},
        {"Subject: bare\r\n\r\nli\rne\r\n.\r\n", "554 5.6.0"},
        {"Subject: long\r\n\r\n" + QByteArray(1200, 'l') + "\r\n.\r\n", "500 5.5.2 Line too long"},
        {"Subject: big\r\n\r\n" + (QByteArray(80, 'b') + "\r\n").repeated(15) + ".\r\n", "552 5.3.4"},
    };
    for (const auto& t : texts) {
        // Starting a new transaction each time also proves that the previous refusal closed its
        // own; otherwise this would be a nested MAIL.
        ASSERT_EQ(c.Ask("MAIL FROM:<a@b.test>"), "250 2.1.0 Sender OK");
        ASSERT_EQ(c.Ask("RCPT TO:<x@y.test>"), "250 2.1.5 Recipient OK");
        ASSERT_EQ(c.Ask("DATA").left(4), "354 ");
        c.SendRaw(t.Text);
        EXPECT_TRUE(c.Line().startsWith(t.Answer)) << t.Text.left(20).constData();
    }
    EXPECT_TRUE(Server.Messages().empty());
    // An endless line is dropped as it comes, and the session goes on.
    c.SendRaw(QByteArray(1 << 20, 'A') + "\r\n");
    EXPECT_EQ(c.Line(), "500 5.5.2 Line too long");
    EXPECT_EQ(c.Ask("NOOP"), "250 2.0.0 OK");
}

TEST_F(SMTPServerTest, upgradesByStartTlsForgettingThePlainSessionAndSpeaksTlsOnItsSecondPort) {
    Server.AddUser("anna", "secret");
    Server.SetAuthNeedsTls(true);
    MailTestClient c(&Identity);
    Greet(c);
    // PLAIN credentials are NUL, user, NUL, password. The length is given because a C string would
    // end at the first NUL: 1 + 4 + 1 + 6 = 12.
    EXPECT_TRUE(c.Ask("AUTH PLAIN " + QByteArray("\0anna\0secret", 12).toBase64()).startsWith("538 5.7.11"));
    // A command sent ahead of the handshake must not count as said under TLS.
    c.SendRaw("STARTTLS\r\nMAIL FROM:<injected@evil.test>\r\n");
    EXPECT_EQ(c.Line(), "220 2.0.0 Ready to start TLS");
    ASSERT_TRUE(c.StartTls()) << c.Socket().errorString().toStdString();
    // The EHLO sent in plain text is forgotten with the upgrade, so the client has to introduce
    // itself again.
    EXPECT_EQ(c.Ask("MAIL FROM:<a@b.test>"), "503 5.5.1 EHLO or HELO first");
    c.Send("EHLO client.test");
    const QList<QByteArray> extensions = c.Reply();
    EXPECT_FALSE(extensions.contains("250-STARTTLS"));
    EXPECT_TRUE(extensions.constLast().startsWith("250 AUTH PLAIN"));
    EXPECT_EQ(c.Ask("STARTTLS"), "503 5.5.1 TLS already active");
    EXPECT_EQ(c.Ask("AUTH PLAIN " + QByteArray("\0anna\0secret", 12).toBase64()),
              "235 2.7.0 Authentication successful");
    // An injected MAIL answered after the handshake would draw the same 503 as above, so the
    // command log is checked as well.
    for (const auto& command : Server.Commands())
        EXPECT_FALSE(command.Line.contains("injected"));

    MailTestClient implicit(&Identity);
    EXPECT_TRUE(implicit.Open(Server.TlsPort(), true).startsWith("220 "));
    implicit.Send("EHLO client.test");
    EXPECT_FALSE(implicit.Reply().contains("250-STARTTLS"));
    EXPECT_EQ(implicit.Ask("MAIL FROM:<a@b.test>"), "250 2.1.0 Sender OK");
    EXPECT_EQ(implicit.Ask("RCPT TO:<x@y.test>"), "250 2.1.5 Recipient OK");
    EXPECT_EQ(implicit.Ask("DATA").left(4), "354 ");
    implicit.SendRaw("Subject: secure\r\n\r\nhello\r\n.\r\n");
    EXPECT_TRUE(implicit.Line().startsWith("250 "));
    ASSERT_TRUE(Server.WaitForMessages(1));
    EXPECT_TRUE(Server.Messages()[0].Secure);
}

TEST_F(SMTPServerTest, logsInByPlainLoginAndXOAuth2AndRefusesBadCredentials) {
    vexatest::MailOAuthServer oauth(Identity, QStringLiteral("anna@mail.test"));
    Server.AddUser("anna@mail.test", "secret");
    Server.SetTokenChecker(oauth.Checker());
    Server.SetRequireAuth(true);
    // The order matters: the first token is issued before the expiry and so is dead, the second
    // one after it and stays valid.
    const QString dead = oauth.IssueAccessToken(QStringLiteral("anna@mail.test"));
    oauth.ExpireAccessTokens();
    const QString live = oauth.IssueAccessToken(QStringLiteral("anna@mail.test"));
    auto b64 = [](const QByteArray& text) { return text.toBase64(); };
    auto xoauth2 = [](const QString& token) {
        // The literal is split after \x01 because the "a" of "auth" is a hex digit and would
        // otherwise become part of the escape.
        return ("user=anna@mail.test\x01"
                "auth=Bearer " +
                token.toUtf8() + "\x01\x01")
            .toBase64();
    };
    const QByteArray plain = QByteArray("\0anna@mail.test\0secret", 22).toBase64();
    struct Case {
        const char* Name;
        QByteArray Command;
        QList<QByteArray> Responses;     // each sent after a 334 challenge
        QByteArray Answer;               // the beginning of the final reply
        const char* Mechanism = nullptr; // logged in by it
    };
    const Case cases[] = {
        {"plain, initial response", "AUTH PLAIN " + plain, {}, "235 2.7.0", "PLAIN"},
        {"plain after a challenge", "AUTH PLAIN", {plain}, "235 2.7.0", "PLAIN"},
        {"plain, wrong password",
         "AUTH PLAIN " + b64(QByteArray("\0anna@mail.test\0nope", 20)),
         {},
         "535 5.7.8"},
        {"login", "AUTH LOGIN", {b64("anna@mail.test"), b64("secret")}, "235 2.7.0", "LOGIN"},
        {"login with the user name at once",
         "AUTH LOGIN " + b64("anna@mail.test"),
         {b64("secret")},
         "235 2.7.0",
         "LOGIN"},
        {"login, wrong password", "AUTH LOGIN", {b64("anna@mail.test"), b64("nope")}, "535 5.7.8"},
        {"cancelled", "AUTH LOGIN", {"*"}, "501 5.0.0 Authentication cancelled"},
        {"not base64", "AUTH PLAIN", {"%%%"}, "501 5.5.2"},
        {"unknown mechanism", "AUTH CRAM-MD5", {}, "504 5.5.4"},
        {"xoauth2, live token", "AUTH XOAUTH2 " + xoauth2(live), {}, "235 2.7.0", "XOAUTH2"},
        {"xoauth2, expired token", "AUTH XOAUTH2 " + xoauth2(dead), {""}, "535 5.7.8"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        MailTestClient c;
        Greet(c);
        // The refused MAIL must not open a transaction, since AUTH is not permitted within one.
        EXPECT_EQ(c.Ask("MAIL FROM:<anna@mail.test>"), "530 5.7.0 Authentication required");
        QByteArray answer = c.Ask(k.Command);
        // With no responses listed, the reply to the command is already the final one. The expired
        // token takes one extra round: the server sends a 334 first and gives its 535 only after
        // the client's empty line.
        for (const QByteArray& response : k.Responses) {
            EXPECT_TRUE(answer.startsWith("334 ")) << answer.constData();
            answer = c.Ask(response);
        }
        EXPECT_TRUE(answer.startsWith(k.Answer)) << answer.constData();
        if (k.Mechanism) {
            // Asked before MAIL, because inside a transaction AUTH is turned down for another
            // reason.
            EXPECT_EQ(c.Ask("AUTH PLAIN " + plain), "503 5.5.1 Already authenticated");
            EXPECT_EQ(c.Ask("MAIL FROM:<anna@mail.test> AUTH=<>"), "250 2.1.0 Sender OK");
        }
        c.Ask("QUIT");
        // The login list is read only once the session is over. It grows across the cases, so this
        // case's login is the last entry.
        ASSERT_TRUE(Server.WaitUntilSessionsEnd());
        const auto logins = Server.Logins();
        if (k.Mechanism) {
            ASSERT_FALSE(logins.empty());
            EXPECT_EQ(logins.back().second, QByteArray(k.Mechanism));
        }
    }
    // Five cases name a mechanism: two PLAIN, two LOGIN and one XOAUTH2. Failed attempts leave no
    // entry, and only the expired token was refused by the token checker.
    EXPECT_EQ(Server.Logins().size(), 5u);
    EXPECT_EQ(oauth.RefusedTokenQuestions(), 1);
}

TEST_F(SMTPServerTest, followsTheFaultsATestScripts) {
    Server.AddFault({.Command = SMTPServer::EndOfData, .Answer = "451 4.3.0 Try again later"});
    // Skip lets two matching commands through, and a RCPT that fails counts too: the first is
    // accepted, the second gets 503, the third closes the connection. The lower-case name matches
    // RCPT as sent.
    Server.AddFault({.Command = "rcpt", .Kind = SMTPServer::FaultKind::Close, .Skip = 2});
    Server.DropCapability("EHLO");
    MailTestClient c;
    ASSERT_TRUE(c.Open(Server.Port()).startsWith("220 "));
    EXPECT_EQ(c.Ask("EHLO client.test"), "502 5.5.1 Command not implemented");
    EXPECT_EQ(c.Ask("HELO client.test"), "250 localhost");
    EXPECT_EQ(c.Ask("MAIL FROM:<a@b.test>"), "250 2.1.0 Sender OK");
    EXPECT_EQ(c.Ask("RCPT TO:<x@y.test>"), "250 2.1.5 Recipient OK");
    EXPECT_EQ(c.Ask("DATA").left(4), "354 ");
    c.SendRaw("Subject: refused\r\n\r\nx\r\n.\r\n");
    EXPECT_EQ(c.Line(), "451 4.3.0 Try again later");
    EXPECT_TRUE(Server.Messages().empty());
    EXPECT_EQ(c.Ask("RCPT TO:<x@y.test>"), "503 5.5.1 MAIL first") << "the refusal ended the transaction";
    EXPECT_EQ(c.Ask("MAIL FROM:<a@b.test>"), "250 2.1.0 Sender OK");
    EXPECT_EQ(c.Ask("RCPT TO:<x@y.test>"), "<closed>");

    Server.AddFault({.Command = "HELO", .Kind = SMTPServer::FaultKind::Truncate});
    // Skip = 1 spares the greeting of the client "cut" and hits that of "refused", so the order in
    // which the two connect matters.
    Server.AddFault({.Command = SMTPServer::Greeting, .Kind = SMTPServer::FaultKind::Refuse, .Skip = 1});
    MailTestClient cut;
    ASSERT_TRUE(cut.Open(Server.Port()).startsWith("220 "));
    cut.Send("HELO client.test");
    // The reply "250 localhost" breaks off after seven bytes and the connection closes, so Rest is
    // used instead of waiting for a full line.
    EXPECT_EQ(cut.Rest(), "250 loc");
    EXPECT_TRUE(cut.ClosedByServer());
    MailTestClient refused;
    EXPECT_EQ(refused.Open(Server.Port()), "554 5.3.0 Command refused");
    // After a refused greeting the connection stays open, but the session accepts nothing useful
    // before QUIT.
    EXPECT_EQ(refused.Ask("EHLO client.test"), "503 5.5.1 Bad sequence of commands");
    EXPECT_EQ(refused.Ask("QUIT"), "221 2.0.0 Bye");

    // A Replace answer carries its own line ends, unlike the 451 text above, which lets it span
    // several lines.
    Server.AddFault({.Command = SMTPServer::Greeting,
                     .Kind = SMTPServer::FaultKind::Replace,
                     .Answer = "220-first line\r\n220 last line\r\n"});
    MailTestClient replaced;
    EXPECT_EQ(replaced.Open(Server.Port()), "220-first line");
    EXPECT_EQ(replaced.Line(), "220 last line");
    // The Truncate fault was used up by the earlier HELO, so this one is answered in full. EHLO is
    // still switched off.
    EXPECT_EQ(replaced.Ask("HELO client.test"), "250 localhost");
}

TEST_F(SMTPServerTest, survivesMutatedSessionsAndStillServes) {
    Server.AddUser("anna", "secret");
    Server.SetTokenChecker([](const QString&, const QString& token) { return token == u"good"; });
    // Valid sessions to be mutated, chosen to reach different states: a full transaction with
    // stuffed dots, a LOGIN exchange, XOAUTH2 followed by STARTTLS, and a DATA whose text is never
    // ended.
    const std::vector<QByteArray> seeds = {
        "EHLO a.test\r\nMAIL FROM:<a@b.test> SIZE=20 BODY=8BITMIME\r\nRCPT TO:<c@d.test>\r\nDATA\r\n"
        "Subject: x\r\n\r\n..dot\r\n.\r\nRSET\r\nQUIT\r\n",
        "EHLO a.test\r\nAUTH LOGIN\r\n" + QByteArray("anna").toBase64() + "\r\n" +
            QByteArray("secret").toBase64() + "\r\nMAIL FROM:<> AUTH=<>\r\n",
        "EHLO a.test\r\nAUTH XOAUTH2 " +
            QByteArray("user=anna\x01"
                       "auth=Bearer good\x01\x01")
                .toBase64() +
            "\r\nSTARTTLS\r\nEHLO b.test\r\n",
        "HELO a.test\r\nMAIL FROM:<\xc3\xa4@b.test> SMTPUTF8\r\nRCPT TO:<postmaster>\r\nDATA\r\nx\r\n",
    };
    const std::vector<const char*> tokens = {"\r\n",     "\n",          "\r",    " ", ".", "\r\n.\r\n",
                                             "=",        "*",           "<",     ">", ":", "STARTTLS\r\n",
                                             "DATA\r\n", "AUTH PLAIN ", "SIZE=", "\0"};
    mailtests::ExpectMutatedSessionsEnd(Server, seeds, tokens);
    // A fresh client shows that the mutated sessions left the server able to greet and take a
    // sender.
    MailTestClient c;
    Greet(c);
    EXPECT_EQ(c.Ask("MAIL FROM:<a@b.test>"), "250 2.1.0 Sender OK");
}

// Owns its server through a pointer instead of the fixture, because the server has to be destroyed
// while the client is still connected.
TEST(SMTPServerStop, endsStalledSessionsPromptly) {
    auto server = std::make_unique<SMTPServer>();
    MailTestClient c;
    ASSERT_TRUE(c.Open(server->Port()).startsWith("220 "));
    server->AddFault({.Command = "EHLO", .Kind = SMTPServer::FaultKind::Stall, .StallMs = 60000});
    c.Send("EHLO client.test");
    // Silence for 300 ms shows that the session is inside its 60000 ms stall when the server goes
    // away.
    EXPECT_EQ(c.Line(300), "<silent>");
    QElapsedTimer timer;
    timer.start();
    // Destruction has to break into the stall, return within HangBoundMs and close the client's
    // connection.
    server.reset();
    EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs);
    EXPECT_TRUE(c.ClosedByServer(2000));
}

} // namespace
