/*
 * Talks raw POP3 to the loopback server through MailTestClient, compares the reply lines and then
 * asks the server by Messages, Logins and Commands what it recorded. Users are added before a
 * login, and messages too when the session is to see them, because a session works on the messages
 * present at its login. It also holds the maildrop until it ends, so one client has to finish
 * before the next logs in as the same user. Ask reads only the first line of an answer; after a
 * multi-line one Block must take the rest, or the next Ask would read it.
 */
#include "testing/mail/POP3Server.h"

#include "testing/LoopbackPeers.h"
#include "testing/TcpProxy.h"
#include "testing/TestSupport.h"
#include "testing/mail/MailOAuthServer.h"
#include "testing/mail/tests/MailTestClient.h"
#include "testing/WaitBounds.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using mailtests::MailTestClient;
using vexatest::POP3Server;

// A message of exactly Size octets on the wire (CRLF line ends).
QByteArray POP3TestMessage(qsizetype Size, const QByteArray& Subject = "Test") {
    QByteArray m = "Subject: " + Subject + "\r\n\r\n";
    // For Size 120 and Subject "first" the head is 18 octets. A line of 60 "x" with its CRLF makes
    // 80, then min gives 120 - 80 - 2 = 38 "x", which with CRLF end at 120.
    while (m.size() + 2 < Size)
        m += QByteArray(std::min<qsizetype>(60, Size - m.size() - 2), 'x') + "\r\n";
    return m;
}

// What the client makes of a RETR or TOP block: dot-stuffing undone.
QByteArray POP3Unstuffed(const QList<QByteArray>& Lines) {
    QByteArray out;
    // Only one dot comes off: "..hidden" becomes ".hidden" and ".." becomes ".". Block took the
    // line ends away, so each line gets its CRLF back, the last one too.
    for (const QByteArray& l : Lines)
        out += (l.startsWith('.') ? l.mid(1) : l) + "\r\n";
    return out;
}

// The APOP digest is the MD5 of the greeting's timestamp followed by the password, in hex. The
// stamp runs from "<" to the end of the greeting and includes both brackets, so the greeting must
// end with ">" and have lost its CRLF, as Open returns it.
QByteArray POP3Apop(const QByteArray& Greeting, const QByteArray& Secret) {
    const QByteArray stamp = Greeting.mid(Greeting.indexOf('<'));
    return QCryptographicHash::hash(stamp + Secret, QCryptographicHash::Md5).toHex();
}

class POP3ServerTest : public ::testing::Test {
protected:
    // Folder, Identity and Server depend on each other in this order. The server starts without
    // users; with its certificate it offers STLS and a TLS port.
    vexatest::TempFolder Folder;
    vexatest::TlsIdentity Identity = vexatest::TlsIdentity::Make(Folder.Path());
    POP3Server Server{Identity};

    // A client logged in as user by USER and PASS.
    void LogIn(MailTestClient& Client, const QByteArray& User = "mrose",
               const QByteArray& Password = "tanstaaf") {
        // A failed ASSERT returns from LogIn only, and the test goes on. The client must not be
        // connected yet, since Open does that.
        ASSERT_TRUE(Client.Open(Server.Port()).startsWith("+OK"));
        ASSERT_TRUE(Client.Ask("USER " + User).startsWith("+OK"));
        ASSERT_TRUE(Client.Ask("PASS " + Password).startsWith("+OK"));
    }
};

TEST_F(POP3ServerTest, answersTheExampleSessionOfTheStandardAndDeletesAtQuit) {
    Server.AddUser("mrose", "tanstaaf");
    const QByteArray first = POP3TestMessage(120, "first"), second = POP3TestMessage(200, "second");
    Server.AddMessage("mrose", first);
    Server.AddMessage("mrose", second);
    MailTestClient c;
    const QByteArray greeting = c.Open(Server.Port());
    ASSERT_TRUE(greeting.startsWith("+OK ")) << greeting.constData();
    ASSERT_TRUE(greeting.endsWith('>'));
    EXPECT_EQ(c.Ask("APOP mrose " + POP3Apop(greeting, "tanstaaf")),
              "+OK mrose's maildrop has 2 messages (320 octets)");
    EXPECT_EQ(c.Ask("STAT"), "+OK 2 320");
    EXPECT_EQ(c.Ask("LIST"), "+OK 2 messages (320 octets)");
    EXPECT_EQ(c.Block(), (QList<QByteArray>{"1 120", "2 200"}));
    EXPECT_EQ(c.Ask("RETR 1"), "+OK 120 octets");
    EXPECT_EQ(POP3Unstuffed(c.Block()), first);
    EXPECT_EQ(c.Ask("DELE 1"), "+OK Message 1 deleted");
    EXPECT_EQ(c.Ask("RETR 2"), "+OK 200 octets");
    EXPECT_EQ(POP3Unstuffed(c.Block()), second);
    EXPECT_EQ(c.Ask("DELE 2"), "+OK Message 2 deleted");
    EXPECT_EQ(Server.Messages("mrose").size(), 2u) << "nothing goes before QUIT";
    EXPECT_EQ(c.Ask("QUIT"), "+OK POP3 server signing off (maildrop empty)");
    EXPECT_TRUE(c.ClosedByServer());
    EXPECT_TRUE(Server.Messages("mrose").empty());
    ASSERT_EQ(Server.Logins().size(), 1u);
    EXPECT_EQ(Server.Logins()[0].second, "APOP");
}

TEST_F(POP3ServerTest, marksAreUndoneByResetAndLostWhenTheConnectionBreaks) {
    Server.AddUser("mrose", "tanstaaf");
    Server.SetAPOP(false);
    for (int i = 1; i <= 3; ++i)
        Server.AddMessage("mrose", POP3TestMessage(100), "uid-" + QByteArray::number(i));
    // The session runs through a proxy so that the test can break the connection from outside,
    // without a QUIT and while a deletion mark is set.
    vexatest::TcpProxy proxy("127.0.0.1", Server.Port());
    {
        MailTestClient c;
        const QByteArray greeting = c.Open(proxy.Port());
        EXPECT_EQ(greeting, "+OK POP3 server ready") << "no timestamp without APOP";
        EXPECT_TRUE(c.Ask("APOP mrose 0123456789abcdef0123456789abcdef").startsWith("-ERR"));
        ASSERT_TRUE(c.Ask("USER mrose").startsWith("+OK"));
        ASSERT_TRUE(c.Ask("PASS tanstaaf").startsWith("+OK"));
        EXPECT_EQ(c.Ask("UIDL"), "+OK");
        EXPECT_EQ(c.Block(), (QList<QByteArray>{"1 uid-1", "2 uid-2", "3 uid-3"}));
        EXPECT_EQ(c.Ask("DELE 1"), "+OK Message 1 deleted");
        EXPECT_EQ(c.Ask("DELE 1"), "-ERR Message 1 already deleted");
        EXPECT_EQ(c.Ask("LIST 1"), "-ERR No such message");
        EXPECT_EQ(c.Ask("RSET"), "+OK maildrop has 3 messages (300 octets)");
        EXPECT_EQ(c.Ask("UIDL 1"), "+OK 1 uid-1");
        EXPECT_EQ(c.Ask("DELE 2"), "+OK Message 2 deleted");
        EXPECT_EQ(c.Ask("STAT"), "+OK 2 200");
        proxy.CutAll();
        EXPECT_TRUE(c.ClosedByServer());
    }
    // The old session must have ended first: until then its lock on the maildrop would refuse the
    // next login with [IN-USE].
    ASSERT_TRUE(Server.WaitUntilSessionsEnd());
    EXPECT_EQ(Server.Messages("mrose").size(), 3u) << "no update state without QUIT";
    MailTestClient again;
    LogIn(again);
    EXPECT_EQ(again.Ask("DELE 2"), "+OK Message 2 deleted");
    EXPECT_EQ(again.Ask("QUIT"), "+OK POP3 server signing off (2 messages left)");
    const auto left = Server.Messages("mrose");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].UID, "uid-1");
    EXPECT_EQ(left[1].UID, "uid-3");
}

TEST_F(POP3ServerTest, dotStuffsRetrAndTopAndKeepsMessageNumbersFixedInASession) {
    Server.AddUser("mrose", "tanstaaf");
    // Lines that begin with "." and a last line without its line end.
    const QByteArray content = "Subject: dots\n\n.hidden\n..\n.\nplain\nlast";
    Server.AddMessage("mrose", content);
    MailTestClient c;
    LogIn(c);
    Server.AddMessage("mrose", "Subject: later\r\n\r\nbody\r\n");
    EXPECT_EQ(c.Ask("STAT").left(6), "+OK 1 ") << "a message added during the session waits for the next";
    EXPECT_TRUE(c.Ask("RETR 1").startsWith("+OK "));
    const QList<QByteArray> lines = c.Block();
    // A line that begins with a dot travels with one more. The lone "." must arrive as "..", or
    // Block would take it for the end and leave "plain" and "last" unread.
    EXPECT_EQ(lines, (QList<QByteArray>{"Subject: dots", "", "..hidden", "...", "..", "plain", "last"}));
    EXPECT_EQ(POP3Unstuffed(lines), Server.Messages("mrose")[0].Content);
    EXPECT_EQ(c.Ask("TOP 1 2"), "+OK");
    EXPECT_EQ(c.Block(), (QList<QByteArray>{"Subject: dots", "", "..hidden", "..."}));
    EXPECT_EQ(c.Ask("TOP 1 0"), "+OK");
    EXPECT_EQ(c.Block(), (QList<QByteArray>{"Subject: dots", ""}));
    EXPECT_EQ(c.Ask("QUIT").left(3), "+OK");
    EXPECT_EQ(Server.Messages("mrose").size(), 2u);
}

TEST_F(POP3ServerTest, answersBadInputWithErrorsAndKeepsTheSessionUsable) {
    Server.AddUser("mrose", "tanstaaf");
    Server.AddMessage("mrose", POP3TestMessage(50));
    MailTestClient c;
    ASSERT_TRUE(c.Open(Server.Port()).startsWith("+OK"));
    struct Case {
        QByteArray Sent;
        QByteArray Answer; // its beginning
    };
    // The order counts: "PASS tanstaaf" comes before a USER was accepted, and "PASS wrong" needs
    // the USER line just above it. The entries carry their own line ends, since one of them ends
    // in a bare LF. The one that starts with a NUL gives its length, 3 + 8 + 2 = 13, because the
    // constructor would otherwise stop at the NUL.
    const Case beforeLogin[] = {
        {"STAT\r\n", "-ERR Not logged in"},
        {"PASS tanstaaf\r\n", "-ERR USER first"},
        {"NOOP\n", "-ERR Command line must end with CRLF"},
        {"USER " + QByteArray(300, 'u') + "\r\n", "-ERR Command line too long"},
        {"XYZZY\r\n", "-ERR Unknown command"},
        {QByteArray("\0\x01\xff garbage\r\n", 13), "-ERR Unknown command"},
        {"AUTH CRAM-MD5\r\n", "-ERR Unrecognized authentication type"},
        {"AUTH PLAIN !!!notbase64\r\n", "-ERR Invalid base64"},
        {"USER mrose\r\n", "+OK"},
        {"PASS wrong\r\n", "-ERR [AUTH]"},
    };
    for (const Case& k : beforeLogin) {
        c.SendRaw(k.Sent);
        EXPECT_TRUE(c.Line().startsWith(k.Answer)) << k.Sent.constData();
    }
    // A line of a megabyte without an end is dropped as it comes.
    c.SendRaw(QByteArray(1 << 20, 'A') + "\r\n");
    EXPECT_EQ(c.Line(), "-ERR Command line too long");
    ASSERT_TRUE(c.Ask("USER mrose").startsWith("+OK"));
    ASSERT_TRUE(c.Ask("PASS tanstaaf").startsWith("+OK"));
    // 99999999999 does not fit 32 bits; it is refused like the other numbers out of range, 0 and
    // 2, and not wrapped to a message that exists.
    const Case loggedIn[] = {
        {"RETR 0", "-ERR No such message"},
        {"RETR 2", "-ERR No such message"},
        {"RETR x", "-ERR No such message"},
        {"RETR 1 2", "-ERR Wrong number"},
        {"RETR -1", "-ERR No such message"},
        {"RETR 99999999999", "-ERR No such message"},
        {"TOP 1 -1", "-ERR Invalid line count"},
        {"LIST 1 2", "-ERR Too many"},
        {"USER mrose", "-ERR Already logged in"},
        {"STLS", "-ERR Already logged in"},
        {"NOOP", "+OK"},
    };
    for (const Case& k : loggedIn)
        EXPECT_TRUE(c.Ask(k.Sent).startsWith(k.Answer)) << k.Sent.constData();
    // A second session cannot take the locked maildrop.
    MailTestClient other;
    ASSERT_TRUE(other.Open(Server.Port()).startsWith("+OK"));
    other.Ask("USER mrose");
    EXPECT_EQ(other.Ask("PASS tanstaaf"), "-ERR [IN-USE] Maildrop already locked");
    // A client that sends half a line and leaves does no harm.
    {
        MailTestClient leaving;
        ASSERT_TRUE(leaving.Open(Server.Port()).startsWith("+OK"));
        // No line end follows, and leaving the block closes the socket. The session of c goes on
        // undisturbed.
        leaving.SendRaw(QByteArray(5000, 'Z'));
    }
    EXPECT_EQ(c.Ask("STAT"), "+OK 1 50");
}

TEST_F(POP3ServerTest, upgradesByStlsAndSpeaksTlsOnItsSecondPort) {
    Server.AddUser("mrose", "tanstaaf");
    MailTestClient c(&Identity);
    ASSERT_TRUE(c.Open(Server.Port()).startsWith("+OK"));
    EXPECT_EQ(c.Ask("CAPA"), "+OK Capability list follows");
    QList<QByteArray> capabilities = c.Block();
    EXPECT_TRUE(capabilities.contains("STLS"));
    EXPECT_TRUE(capabilities.contains("SASL PLAIN")) << "no XOAUTH2 without a token checker";
    // A command sent ahead of the handshake must not count as said under TLS.
    c.SendRaw("STLS\r\nUSER injected\r\n");
    EXPECT_EQ(c.Line(), "+OK Begin TLS negotiation");
    ASSERT_TRUE(c.StartTls()) << c.Socket().errorString().toStdString();
    // Had the server kept the USER line sent in plain text, PASS would be judged against that user
    // instead of being told to send USER.
    EXPECT_EQ(c.Ask("PASS tanstaaf"), "-ERR USER first");
    EXPECT_EQ(c.Ask("CAPA"), "+OK Capability list follows");
    capabilities = c.Block();
    EXPECT_FALSE(capabilities.contains("STLS"));
    EXPECT_TRUE(c.Ask("STLS").startsWith("-ERR"));
    EXPECT_TRUE(c.Ask("USER mrose").startsWith("+OK"));
    EXPECT_TRUE(c.Ask("PASS tanstaaf").startsWith("+OK"));
    // The log tells for each command whether it came under TLS: no password may have gone in plain
    // text, and the injected line must not appear at all.
    for (const auto& command : Server.Commands()) {
        if (command.Line.startsWith("PASS")) {
            EXPECT_TRUE(command.Secure);
        }
        EXPECT_NE(command.Line, "USER injected");
    }

    MailTestClient implicit(&Identity);
    EXPECT_TRUE(implicit.Open(Server.TlsPort(), true).startsWith("+OK"));
    EXPECT_TRUE(implicit.Secure());
    EXPECT_EQ(implicit.Ask("CAPA"), "+OK Capability list follows");
    EXPECT_FALSE(implicit.Block().contains("STLS"));
    // Plain text on the TLS port ends that connection only.
    MailTestClient confused;
    // Open is not used, since it would wait for a greeting; this client speaks plain text where
    // the server expects a handshake.
    confused.Socket().connectToHost(QStringLiteral("127.0.0.1"), quint16(Server.TlsPort()));
    ASSERT_TRUE(confused.Socket().waitForConnected(5000));
    confused.SendRaw("USER mrose\r\n");
    EXPECT_TRUE(confused.ClosedByServer());
    EXPECT_EQ(implicit.Ask("NOOP"), "-ERR Not logged in");
}

TEST_F(POP3ServerTest, logsInBySaslPlainAndXOAuth2AndRefusesBadCredentials) {
    vexatest::MailOAuthServer oauth(Identity, QStringLiteral("anna@mail.test"));
    Server.AddUser("mrose", "tanstaaf");
    Server.SetTokenChecker(oauth.Checker());
    const QString dead = oauth.IssueAccessToken(QStringLiteral("anna@mail.test"));
    oauth.ExpireAccessTokensOf(QStringLiteral("anna@mail.test"));
    // Issued after the expiry, which ends the tokens that exist when it is called. This order
    // gives one dead and one live token for the same user.
    const QString fresh = oauth.IssueAccessToken(QStringLiteral("anna@mail.test"));
    auto xoauth2 = [](const QString& user, const QString& token) {
        return ("user=" + user.toUtf8() + "\x01" + "auth=Bearer " + token.toUtf8() + "\x01\x01").toBase64();
    };
    // PLAIN joins an identity, the user and the password with NULs. The identity is empty here, so
    // the string starts with a NUL and needs its length: 1 + 5 + 1 + 8 = 15.
    const QByteArray plain = QByteArray("\0mrose\0tanstaaf", 15).toBase64();
    struct Case {
        const char* Name;
        QByteArray Command;          // the AUTH line
        QByteArray Response;         // sent after "+ ", when not empty
        QByteArray Answer;           // the beginning of the final answer
        bool ErrorChallenge = false; // a JSON error comes before the refusal
    };
    const Case cases[] = {
        {"plain, initial response", "AUTH PLAIN " + plain, {}, "+OK mrose's maildrop"},
        {"plain after a challenge", "AUTH PLAIN", plain, "+OK mrose's maildrop"},
        {"plain, wrong password",
         "AUTH PLAIN " + QByteArray("\0mrose\0nope", 11).toBase64(),
         {},
         "-ERR [AUTH]"},
        {"plain, someone else's identity",
         "AUTH PLAIN " + QByteArray("root\0mrose\0tanstaaf", 19).toBase64(),
         {},
         "-ERR [AUTH]"},
        {"cancelled", "AUTH PLAIN", "*", "-ERR Authentication cancelled"},
        {"xoauth2, live token", "AUTH XOAUTH2", xoauth2(QStringLiteral("anna@mail.test"), fresh),
         "+OK anna@mail.test"},
        {"xoauth2, expired token",
         "AUTH XOAUTH2 " + xoauth2(QStringLiteral("anna@mail.test"), dead),
         {},
         "-ERR [AUTH]",
         true},
        {"xoauth2, another user's token",
         "AUTH XOAUTH2 " + xoauth2(QStringLiteral("bob@mail.test"), fresh),
         {},
         "-ERR [AUTH]",
         true},
        {"xoauth2, malformed", "AUTH XOAUTH2 " + QByteArray("user=anna").toBase64(), {}, "-ERR [AUTH]", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        MailTestClient c;
        ASSERT_TRUE(c.Open(Server.Port()).startsWith("+OK"));
        QByteArray answer = c.Ask(k.Command);
        if (!k.Response.isEmpty()) {
            EXPECT_EQ(answer, "+ ");
            answer = c.Ask(k.Response);
        }
        if (k.ErrorChallenge) {
            ASSERT_TRUE(answer.startsWith("+ "));
            const QByteArray error = QByteArray::fromBase64(answer.mid(2));
            EXPECT_TRUE(error.contains("\"status\":\"401\"")) << error.constData();
            // After the error challenge the client owes an empty line; only then does the refusal
            // itself come.
            answer = c.Ask("");
        }
        EXPECT_TRUE(answer.startsWith(k.Answer)) << answer.constData();
        // Ends the session, so that the next case can lock mrose's maildrop again.
        c.Ask("QUIT");
    }
    // The three questions are for the live token, the expired one and the one used for another
    // user; the last two are refused.
    EXPECT_EQ(oauth.TokenQuestions(), 3) << "a malformed response is refused before the question";
    EXPECT_EQ(oauth.RefusedTokenQuestions(), 2);
    ASSERT_EQ(Server.Logins().size(), 3u);
    EXPECT_EQ(Server.Logins()[2], std::make_pair(QStringLiteral("anna@mail.test"), QByteArray("XOAUTH2")));
}

TEST_F(POP3ServerTest, followsTheFaultsATestScripts) {
    Server.AddUser("mrose", "tanstaaf");
    Server.AddMessage("mrose", POP3TestMessage(400));
    // The command matches although it is in lower case. Skip = 1 lets the first RETR pass, the
    // second gets the Answer and the third is normal again.
    Server.AddFault({.Command = "retr", .Answer = "-ERR [SYS/TEMP] try later", .Skip = 1});
    Server.AddFault({.Command = "NOOP", .Kind = POP3Server::FaultKind::Stall, .StallMs = 300});
    Server.DropCapability("TOP");
    Server.DropCapability("STLS");
    MailTestClient c;
    LogIn(c);
    EXPECT_TRUE(c.Ask("RETR 1").startsWith("+OK")) << "the first RETR is let through";
    c.Block();
    EXPECT_EQ(c.Ask("RETR 1"), "-ERR [SYS/TEMP] try later");
    EXPECT_TRUE(c.Ask("RETR 1").startsWith("+OK")) << "the fault served once";
    c.Block();
    EXPECT_EQ(c.Ask("TOP 1 0"), "-ERR Unknown command");
    EXPECT_EQ(c.Ask("CAPA"), "+OK Capability list follows");
    const QList<QByteArray> capabilities = c.Block();
    EXPECT_FALSE(capabilities.contains("TOP"));
    EXPECT_FALSE(capabilities.contains("STLS"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(c.Ask("NOOP"), "+OK");
    EXPECT_GE(timer.elapsed(), 250);
    // An answer no good server gives, for the client's own checks.
    Server.AddFault(
        {.Command = "UIDL", .Kind = POP3Server::FaultKind::Replace, .Answer = "+OK\r\n1\r\n2 -5\r\n.\r\n"});
    // The replacement brings its own line ends and closing ".", so Ask and Block split it like a
    // real answer.
    EXPECT_EQ(c.Ask("UIDL"), "+OK");
    EXPECT_EQ(c.Block(), (QList<QByteArray>{"1", "2 -5"}));
    EXPECT_EQ(c.Ask("UIDL"), "+OK");
    EXPECT_EQ(c.Block(), (QList<QByteArray>{"1 uid-1"}));
    c.Ask("QUIT");

    Server.AddFault({.Command = "RETR", .Kind = POP3Server::FaultKind::Truncate});
    MailTestClient cut;
    LogIn(cut);
    // Send and Rest stand in for Ask and Block because the answer breaks off. The status line
    // still promises 400 octets, while fewer than 300 bytes arrive, that line included.
    cut.Send("RETR 1");
    const QByteArray rest = cut.Rest();
    EXPECT_TRUE(rest.startsWith("+OK 400 octets\r\n"));
    EXPECT_LT(rest.size(), 300);
    EXPECT_TRUE(cut.ClosedByServer());

    Server.AddFault({.Command = "STAT", .Kind = POP3Server::FaultKind::Close});
    MailTestClient closed;
    LogIn(closed);
    EXPECT_EQ(closed.Ask("STAT"), "<closed>");

    Server.AddFault({.Command = POP3Server::Greeting});
    MailTestClient busy;
    EXPECT_EQ(busy.Open(Server.Port()), "-ERR [SYS/TEMP] Service not available");
    EXPECT_TRUE(busy.ClosedByServer());
}

TEST_F(POP3ServerTest, survivesMutatedSessionsAndStillServes) {
    Server.AddUser("mrose", "tanstaaf");
    Server.SetTokenChecker([](const QString&, const QString& token) { return token == u"good"; });
    // The seeds cover the different ways to log in, the message commands and STLS. The XOAUTH2
    // literal is split after \x01 because the "a" of "auth" is a hex digit and would join the
    // escape.
    const std::vector<QByteArray> seeds = {
        "USER mrose\r\nPASS tanstaaf\r\nSTAT\r\nLIST\r\nUIDL 1\r\nRETR 1\r\nTOP 1 3\r\nDELE "
        "1\r\nRSET\r\nQUIT\r\n",
        "CAPA\r\nAUTH PLAIN\r\n" + QByteArray("\0mrose\0tanstaaf", 15).toBase64() + "\r\nNOOP\r\n",
        "AUTH XOAUTH2 " +
            QByteArray("user=mrose\x01"
                       "auth=Bearer good\x01\x01")
                .toBase64() +
            "\r\nLIST 1\r\n",
        "APOP mrose 00112233445566778899aabbccddeeff\r\nSTLS\r\nUSER x\r\n",
    };
    const std::vector<const char*> tokens = {
        "\r\n",           "\n", "\r", " ", ".", "=", "*", "\x01", "STLS\r\n", "AUTH ", "RETR ", "TOP 1 ",
        "99999999999999", "-1", "\0"};
    // A message is added before each session because the inputs can delete messages and QUIT; its
    // ".line" also needs dot-stuffing.
    mailtests::ExpectMutatedSessionsEnd(Server, seeds, tokens,
                                        [&] { Server.AddMessage("mrose", "Subject: m\r\n\r\n.line\r\n"); });
    MailTestClient c;
    LogIn(c);
    EXPECT_TRUE(c.Ask("STAT").startsWith("+OK "));
}

TEST(POP3ServerStop, endsStalledAndIdleSessionsPromptly) {
    auto server = std::make_unique<POP3Server>();
    server->AddUser("mrose", "tanstaaf");
    MailTestClient stalled, idle;
    EXPECT_TRUE(idle.Open(server->Port()).startsWith("+OK"));
    idle.SendRaw("USER mr"); // half a command
    // Set after idle has its greeting, so that the next connection is the one that stalls.
    server->AddFault(
        {.Command = POP3Server::Greeting, .Kind = POP3Server::FaultKind::Stall, .StallMs = 60000});
    stalled.Socket().connectToHost(QStringLiteral("127.0.0.1"), quint16(server->Port()));
    ASSERT_TRUE(stalled.Socket().waitForConnected(5000));
    // The silence shows that the greeting is being held back when the server goes.
    EXPECT_EQ(stalled.Line(300), "<silent>");
    QElapsedTimer timer;
    timer.start();
    // The destructor has to end one session in a stall of 60 seconds and another that waits for
    // the rest of a line.
    server.reset();
    EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs);
    EXPECT_TRUE(stalled.ClosedByServer(2000));
    EXPECT_TRUE(idle.ClosedByServer(2000));
}

} // namespace
