// The loopback IMAP server on the wire, byte for byte, in the manner of the
// example exchange of the IMAP standard (lower-case commands, literals
// announced and sent after the continuation), and its size: a mailbox of
// ten thousand messages listed whole.
#include "mail/transfer/IMAP4.h"
#include "testing/TestSupport.h"
#include "testing/mail/IMAPServer.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A plain client socket that reads whole lines.
class TWireClient {
public:
    // Connects to the plain port on the loopback address. A failure is not thrown but kept for
    // Connected(), which a test can assert.
    explicit TWireClient(int port) {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected = ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~TWireClient() { ::close(FFd); }
    bool Connected() const { return FConnected; }
    // MSG_NOSIGNAL keeps a send to a closed connection from killing the test process with SIGPIPE.
    // The result is dropped; a lost connection shows in the next Line as "(closed)".
    void Send(const QByteArray& bytes) { (void)!::send(FFd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }
    // Returns one line without its CRLF and keeps the rest for the next call: "a\r\nb" gives "a"
    // and leaves "b" pending. The texts in parentheses stand for no data within five seconds and
    // for a closed or failed connection.
    QByteArray Line() {
        for (;;) {
            const qsizetype lf = FPending.indexOf("\r\n");
            if (lf >= 0) {
                const QByteArray line = FPending.left(lf);
                FPending.remove(0, lf + 2);
                return line;
            }
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return "(silence)";
            char buffer[4096];
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            if (n <= 0) return "(closed)";
            // The search runs over all pending bytes again, so a CRLF split between two reads is
            // still found.
            FPending.append(buffer, n);
        }
    }
    // The lines up to and with the tagged one.
    QList<QByteArray> Until(const QByteArray& tag) {
        QList<QByteArray> lines;
        for (;;) {
            const QByteArray line = Line();
            lines.append(line);
            // The space after the tag keeps "a001" from matching a longer tag. The parenthesis
            // catches both marker texts of Line, without which a silent or closed connection would
            // make this loop endless.
            if (line.startsWith(tag + ' ') || line.startsWith('(')) return lines;
        }
    }

private:
    int FFd = -1;
    bool FConnected = false;
    QByteArray FPending;
};

// Gives each test a server with one user and two messages in INBOX. The identity's files lie in
// Folder, which is declared first and so outlives the server that uses them.
class IMAPServerWire : public ::testing::Test {
protected:
    void SetUp() override {
        Identity = vexatest::TlsIdentity::Make(Folder.Path());
        Server = std::make_unique<vexatest::IMAPServer>(Identity);
        Server->AddUser("mrc", "secret");
        // This text is 23 bytes long: 12 for the subject line, 4 for two line breaks, 5 for
        // "first" and 2 for its break. The session test relies on the number.
        Server->AddMessage("mrc", "INBOX", "Subject: one\r\n\r\nfirst\r\n", {"\\Seen"}, "17-Jul-1996 02:44:25 -0700");
        Server->AddMessage("mrc", "INBOX", "Subject: two\r\n\r\nsecond\r\n");
    }
    vexatest::TempFolder Folder;
    vexatest::TlsIdentity Identity;
    std::unique_ptr<vexatest::IMAPServer> Server;
};

TEST_F(IMAPServerWire, answersTheStandardsExampleSession) {
    TWireClient c(Server->Port());
    ASSERT_TRUE(c.Connected());
    // The greeting comes unasked. It must be read first, or it would be taken as part of the
    // answer to the login.
    const QByteArray greeting = c.Line();
    EXPECT_TRUE(greeting.startsWith("* OK [CAPABILITY IMAP4rev1 STARTTLS ")) << greeting.toStdString();
    EXPECT_FALSE(greeting.contains("STARTTLS LOGINDISABLED"));
    c.Send("a001 login mrc secret\r\n");
    EXPECT_EQ(c.Until("a001").last(), "a001 OK LOGIN completed");
    c.Send("a002 select inbox\r\n");
    const QList<QByteArray> select = c.Until("a002");
    EXPECT_TRUE(select.contains("* 2 EXISTS"));
    EXPECT_TRUE(std::any_of(select.begin(), select.end(), [](const QByteArray& l) { return l.startsWith("* OK [UIDVALIDITY "); }));
    // The two messages took the UIDs 1 and 2, hence 3.
    EXPECT_TRUE(select.contains("* OK [UIDNEXT 3] Predicted next UID"));
    EXPECT_EQ(select.last(), "a002 OK [READ-WRITE] SELECT completed");
    c.Send("a003 uid fetch 1 (flags internaldate rfc822.size)\r\n");
    const QList<QByteArray> fetch = c.Until("a003");
    ASSERT_EQ(fetch.size(), 2);
    EXPECT_EQ(fetch[0], "* 1 FETCH (UID 1 FLAGS (\\Seen) INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" RFC822.SIZE 23)");
    c.Send("a004 uid fetch 1 (body.peek[header])\r\n");
    EXPECT_EQ(c.Line(), "* 1 FETCH (UID 1 BODY[HEADER] {16}");
    EXPECT_EQ(c.Line(), "Subject: one");
    EXPECT_EQ(c.Line(), "");
    EXPECT_EQ(c.Line(), ")");
    EXPECT_EQ(c.Line(), "a004 OK UID FETCH completed");
    // "+flags" adds to the set, so the answer still shows \Seen.
    c.Send("a005 uid store 1 +flags (\\Deleted)\r\n");
    EXPECT_EQ(c.Until("a005"), QList<QByteArray>({"* 1 FETCH (UID 1 FLAGS (\\Seen \\Deleted))", "a005 OK UID STORE completed"}));
    c.Send("a006 expunge\r\n");
    EXPECT_EQ(c.Until("a006"), QList<QByteArray>({"* 1 EXPUNGE", "a006 OK EXPUNGE completed"}));
    c.Send("a007 logout\r\n");
    EXPECT_EQ(c.Until("a007"), QList<QByteArray>({"* BYE logging out", "a007 OK LOGOUT completed"}));
    // The server closes after the tagged answer, not before it, so the client sees both lines of
    // the logout.
    EXPECT_EQ(c.Line(), "(closed)");
    EXPECT_EQ(Server->Messages("mrc", "INBOX").size(), 1u);
}

TEST_F(IMAPServerWire, literalsWaitForTheContinuationAndCommandsNeedALogin) {
    TWireClient c(Server->Port());
    c.Line();
    c.Send("b1 select INBOX\r\n");
    EXPECT_EQ(c.Line(), "b1 BAD Log in first");
    c.Send("b2 LOGIN {3}\r\n");
    EXPECT_EQ(c.Line(), "+ Ready for literal data");
    // The first literal is complete after "mrc"; the rest of the command goes on with a second one
    // of six bytes, which needs its own continuation.
    c.Send("mrc {6}\r\n");
    EXPECT_EQ(c.Line(), "+ Ready for literal data");
    c.Send("secret\r\n");
    EXPECT_EQ(c.Line(), "b2 OK LOGIN completed");
    // A non-synchronising literal gets no continuation.
    c.Send("b3 CREATE {5+}\r\nNotes\r\n");
    // Were a continuation sent for "{5+}", it would be read here in place of the tagged answer.
    EXPECT_EQ(c.Line(), "b3 OK CREATE completed");
    EXPECT_TRUE(Server->HasMailbox("mrc", "Notes"));
    c.Send("b4 FROB\r\n");
    EXPECT_EQ(c.Line(), "b4 BAD Unknown command");
}

TEST_F(IMAPServerWire, tenThousandMessagesAreListedWhole) {
    // The flags follow the index: messages whose number divides by 3 are unread, the others have
    // \Seen. The last two checks rest on this, with number 3 unread and number 4 read.
    for (int i = 0; i < 10000; ++i)
        Server->AddMessage("mrc", "Big", "Subject: message " + QByteArray::number(i) + "\r\nX: y\r\n\r\nbody\r\n",
                           i % 3 ? QList<QByteArray>{"\\Seen"} : QList<QByteArray>{});
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The server's certificate comes from the test's own authority, which the client must trust
    // before it connects. The change goes into the default configuration of the process.
    config.addCaCertificates(QSslCertificate::fromPath(Identity.CAFile));
    QSslConfiguration::setDefaultConfiguration(config);
    TIMAP4 imap;
    imap.Host = QStringLiteral("127.0.0.1");
    imap.Port = Server->TlsPort();
    imap.UseTLS = 2;
    imap.Username = QStringLiteral("mrc");
    imap.Password = QStringLiteral("secret");
    imap.Connect();
    ASSERT_TRUE(imap.Login());
    ASSERT_TRUE(imap.SelectMailBox(QStringLiteral("Big")));
    TMessageInfoList flags, headers;
    ASSERT_TRUE(imap.RetrieveAllMsgInfo(flags));
    ASSERT_EQ(flags.size(), 10000u);
    // UIDs run from 1 without gaps in the new mailbox, so the last one equals the number of
    // messages.
    EXPECT_EQ(flags.back()->UID, 10000);
    ASSERT_TRUE(imap.UIDRetrieveMsgsInfo(QStringLiteral("1:*"), headers, true, false));
    ASSERT_EQ(headers.size(), 10000u);
    // Entry 9999 belongs to UID 10000. The headers come without the break that ends the last line
    // and without the blank line.
    EXPECT_EQ(headers[9999]->Headers, QByteArray("Subject: message 9999\r\nX: y"));
    EXPECT_EQ(headers[3]->FlagsStr, QString());
    EXPECT_EQ(headers[4]->FlagsStr, QStringLiteral("\\Seen"));
}

} // namespace
