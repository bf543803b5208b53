// POP3 receiving against Dovecot's POP3S as the receive worker runs it:
// messages left on the server are received once, and a refused password is
// asked once and then leaves the server alone.
#include "mail/transfer/POP3.h"
#include "mail/transfer/tests/MailPeerFixture.h"

#include <atomic>

namespace {

using namespace vexatest;

// Runs whole POP3 fetches through the real worker and compares two sides: the messages stored
// locally for the account and the messages still in the server's INBOX. SetUp installs the receive
// job over the shared peer fixture, and the tests then start runs through RunReceive.
class POP3Peer : public MailPeerTest {
protected:
    void SetUp() override {
        MailPeerTest::SetUp();
        InstallPOP3Receive();
    }
    // Undoes SetUp in reverse: the workers stop first, then the job is emptied, and the base
    // fixture goes last, so no worker outlives what it runs on.
    void TearDown() override {
        StopMailThreads();
        SetMailJob(mtmRetrieve, {});
        MailPeerTest::TearDown();
    }
    // Returns the worker after its run has ended, so that the caller can read Error() from it, or
    // null when no worker of this account and mode is listed.
    TMailThread* RunReceive(TMailAccount& A) {
        EXPECT_TRUE(StartMailThread(A, mtmRetrieve, false));
        TMailThread* found = nullptr;
        ForEachMailThread([&](TMailThread& t) {
            if (t.idAccount() == A.GetidAccount() && t.Mode() == mtmRetrieve) found = &t;
        });
        EXPECT_NE(found, nullptr);
        if (found) EXPECT_TRUE(WaitFor([&] { return !found->IsRun(); }));
        return found;
    }
    qint64 MessagesOfAccount() {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idAccount=:P0"), idAccount);
    }
    // Asks over IMAP, which does not disturb the POP3 state under test. The select answer carries
    // the message count as its first item, so three kept messages print as "3".
    int ServerInboxCount() {
        const TPeerScriptResult r = RunIMAPScript(FPeers, QStringLiteral(R"PY(
typ, data = imap.select("INBOX")
print(int(data[0]))
)PY"));
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        return r.Out.trimmed().toInt();
    }
};

TEST_F(POP3Peer, leftOnTheServerMessagesComeOnceAndASecondFetchAddsNothing) {
    const TPeerScriptResult put = RunIMAPScript(FPeers, QStringLiteral(R"PY(
for i in range(3):
    msg = ("From: Ann <ann@example.test>\r\nTo: peer@example.test\r\nSubject: Kept %d\r\n"
           "Date: Mon, 04 Jan 2027 10:0%d:00 +0000\r\nMessage-ID: <kept-%d@example.test>\r\n\r\nBody %d\r\n") % (i, i, i, i)
    typ, _ = imap.append("INBOX", None, None, msg.encode())
    assert typ == "OK"
)PY"));
    ASSERT_TRUE(put.Ok) << put.Error.toStdString();
    TMailAccount& account = MakeAccount(0, QStringLiteral("peer@example.test"));
    account.SetLeaveMsg(0); // leave them on the server for ever
    account.Store(false);
    TMailThread* first = RunReceive(account);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Error(), QString());
    EXPECT_EQ(MessagesOfAccount(), 3);
    // The second run must recognise the three messages from what the first one left behind;
    // fetching them again would make the count 6.
    TMailThread* second = RunReceive(Reload());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Error(), QString());
    EXPECT_EQ(MessagesOfAccount(), 3);
    EXPECT_EQ(ServerInboxCount(), 3);
}

TEST_F(POP3Peer, aRefusedPasswordIsAskedOnceAndTheServerIsLeftAlone) {
    // The log position is taken before the login, so that earlier tests' lines are not counted.
    const qint64 start = LogSize(FPeers.DovecotLog);
    TMailAccount& account = MakeAccount(0, QStringLiteral("peer@example.test"), QStringLiteral("not-the-password"));
    std::atomic<int> prompts{0};
    // Returning true with another wrong password makes the worker try once more. If that refusal
    // led to a second question, prompts would reach 2.
    MailEngineHooks().InputLogin = [&](const QString&, QString&, QString& Password, bool&) {
        ++prompts;
        Password = QStringLiteral("still-wrong");
        return true;
    };
    TMailThread* worker = RunReceive(account);
    ASSERT_TRUE(worker);
    EXPECT_EQ(prompts.load(), 1);
    EXPECT_TRUE(worker->Error().contains(QStringLiteral("refused the login"))) << worker->Error().toStdString();
    int checks = 0;
    // The bracket and the comma frame the user name, so a longer name that merely begins or ends
    // the same way does not match.
    for (const QString& line : LogLinesSince(FPeers.DovecotLog, start))
        if (line.contains(QStringLiteral("(") + FMailLogin.User + u',')) ++checks;
    // The stored password and the one typed, nothing more.
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(IsLoginRefused(Reload()));
}

} // namespace
