// The POP3 client against the loopback POP3 server (login, TLS rules, the
// listings, RETR's dot-stuffing, the line cap, XOAUTH2), and the receive
// job of a POP3 account's worker on a real database: the task text, the
// rules and the spam test, the leave-on-server days, and the server faults
// a run has to survive without losing or doubling a message.
#include "core/db/ColumnCrypto.h"
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/ItemID.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailRule.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/tests/MailNetFixture.h"
#include "mail/transfer/MailArrivalHooks.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/POP3.h"
#include "mail/transfer/XOAuth2.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/TestSupport.h"
#include "testing/mail/POP3Server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

// Texts in the failure messages.
void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

using Fault = vexatest::MailServerBase::Fault;
using FaultKind = vexatest::MailServerBase::FaultKind;

// The fixtures register this pair with the loopback server and put it into the client or account,
// so a login succeeds unless a test changes one side.
const QString PopUser = QStringLiteral("paula@example.test");
const QString PopPassword = QStringLiteral("pop-secret");

// A message of exactly Size bytes (its header alone when that is longer).
QByteArray MakeMessage(const QByteArray& id, const QByteArray& from, const QByteArray& subject, qsizetype size = 300) {
    // The header ends with the blank line, so whatever follows it is body text.
    const QByteArray header = "From: " + from + "\r\nTo: paula@example.test\r\nSubject: " + subject +
                              "\r\nDate: Mon, 02 Jan 2023 10:00:00 +0000\r\nMessage-ID: <" + id +
                              ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    return header + QByteArray(std::max<qsizetype>(0, size - header.size() - 2), 'x') + "\r\n";
}

// --- The client ------------------------------------------------------------------

class POP3ClientNet : public ::testing::Test {
protected:
    void SetUp() override {
        // The identity comes first: its CA file is needed for the client's trust below, and the
        // server is built from the same identity.
        FIdentity = vexatest::TlsIdentity::Make(FFolder.Path());
        // The client gets its trusted CAs from Qt's default configuration, which belongs to the
        // whole process. It has to hold the test CA before a client opens its connection, or the
        // TLS modes would refuse the loopback server.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(FIdentity.CAFile));
        QSslConfiguration::setDefaultConfiguration(config);
        FServer = std::make_unique<vexatest::POP3Server>(FIdentity);
        FServer->AddUser(PopUser, PopPassword);
    }
    // 0 plain, 1 STLS on the plain port, 2 the TLS port.
    std::unique_ptr<TPOP3> Client(int tls = 2) {
        auto pop = std::make_unique<TPOP3>();
        pop->Host = QStringLiteral("127.0.0.1");
        // Modes 0 and 1 both dial the plain port; they differ in whether STLS must follow. Mode 2
        // speaks TLS from the first byte and so needs the other port.
        pop->Port = tls == 2 ? FServer->TlsPort() : FServer->Port();
        pop->UseTLS = tls;
        pop->Username = PopUser;
        pop->Password = PopPassword;
        pop->ConnectTimeout = 5000;
        pop->ReadTimeout = 5000;
        // The lambda writes into the fixture, which outlives the clients. The lines of all clients
        // of one test collect in the same list, so a later search covers the earlier sessions too.
        pop->OnLog = [this](const QString& l) { Log << l; };
        return pop;
    }

    // Declared before the identity and the server, so the folder with the identity's files is
    // destroyed after both.
    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity FIdentity;
    std::unique_ptr<vexatest::POP3Server> FServer;
    QStringList Log;
};

// One session walks through the client's calls in protocol order: the count, both listings, RETR,
// DELE, QUIT. The mailbox is looked at before and after the QUIT to show when the deletion takes
// effect.
TEST_F(POP3ClientNet, aSessionListsRetrievesUnstuffedAndDeletesAtQuit) {
    // Lines that begin with a dot, a lone dot and a dot pair survive the stuffing.
    const QByteArray dotted = "Subject: dots\r\n\r\n.leading\r\n.\r\n..\r\nend\r\n";
    FServer->AddMessage(PopUser, dotted, "u-1");
    FServer->AddMessage(PopUser, MakeMessage("b@x", "B <b@example.test>", "Second", 500), "u-2");
    auto pop = Client(2);
    pop->Connect();
    EXPECT_TRUE(pop->HasCapability(QStringLiteral("UIDL")));
    EXPECT_EQ(pop->CheckMessages(), 2);
    QList<QByteArray> uidl, list;
    ASSERT_TRUE(pop->UIDL(uidl));
    // The lines come back as number, blank and id, without the +OK line and without the closing
    // dot.
    EXPECT_EQ(uidl, (QList<QByteArray>{"1 u-1", "2 u-2"}));
    ASSERT_TRUE(pop->List(list));
    // LIST has to give the size before dot-stuffing: 39 bytes for the dotted message, although
    // three more dots travel on the wire.
    EXPECT_EQ(list, (QList<QByteArray>{"1 " + QByteArray::number(dotted.size()), "2 500"}));
    QByteArray message;
    std::vector<qint64> work;
    // Progress starts with a call for 0 and ends with the unstuffed size, 39. Counting wire bytes
    // would end higher than the size LIST gave.
    pop->OnWork = [&](qint64 n) { work.push_back(n); };
    ASSERT_TRUE(pop->Retrieve(1, message));
    EXPECT_EQ(message, dotted);
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(work.front(), 0);
    EXPECT_EQ(work.back(), dotted.size());
    // A refused RETR returns false and leaves the server's line in LastReply; it does not raise,
    // so the session goes on and the DELE below still works.
    EXPECT_FALSE(pop->Retrieve(7, message));
    EXPECT_TRUE(pop->LastReply().startsWith(QLatin1String("-ERR")));
    EXPECT_TRUE(pop->Delete(2));
    // Deleted only once the server confirmed the QUIT.
    EXPECT_EQ(FServer->Messages(PopUser).size(), 2u);
    // True means the server answered the QUIT, which is the moment its deletions count.
    EXPECT_TRUE(pop->Disconnect());
    // The server ends its session on its own side, so the mailbox is compared after that end;
    // otherwise the check could run ahead of the deletion.
    ASSERT_TRUE(FServer->WaitUntilSessionsEnd());
    ASSERT_EQ(FServer->Messages(PopUser).size(), 1u);
    EXPECT_EQ(FServer->Messages(PopUser)[0].UID, QByteArray("u-1"));
    // A login is recorded as user and method; "USER" stands for the USER and PASS pair.
    EXPECT_EQ(FServer->Logins().back(), std::make_pair(PopUser, QByteArray("USER")));
    // The password never reaches the log.
    EXPECT_TRUE(Log.join(u'\n').contains(QLatin1String("PASS ***")));
    EXPECT_FALSE(Log.join(u'\n').contains(PopPassword));
}

TEST_F(POP3ClientNet, theTLSRulesHoldBeforeAnyPasswordIsSent) {
    // STLS offered: the login runs inside TLS.
    {
        auto pop = Client(1);
        pop->Connect();
        EXPECT_TRUE(pop->Disconnect());
        // Each recorded command carries whether it came in over TLS. The flag starts as false, so
        // a session without any USER command fails the check as well.
        const auto commands = FServer->Commands();
        bool userSecure = false;
        for (const auto& c : commands)
            if (c.Line.startsWith("USER")) userSecure = c.Secure;
        EXPECT_TRUE(userSecure);
    }
    // Not offered: refused without USER or PASS on the wire.
    FServer->DropCapability("STLS");
    // The verbs of all sessions pile up in one list. Without this mark the USER of the successful
    // login above would be found again below.
    const qsizetype before = FServer->Verbs().size();
    auto pop = Client(1);
    // Mode 1 insists on TLS: with STLS missing from the capabilities it raises and does not fall
    // back to a plain login.
    EXPECT_THROW(pop->Connect(), EMailTLSError);
    // Disconnect must also be callable after a Connect that raised.
    pop->Disconnect();
    const QList<QByteArray> verbs = FServer->Verbs().mid(before);
    EXPECT_FALSE(verbs.contains("USER"));
    EXPECT_FALSE(verbs.contains("PASS"));
    // A certificate of a CA nobody trusts is refused.
    vexatest::TempFolder other;
    // This server has an identity made in a folder of its own, so its CA is not the one SetUp
    // added to the default configuration.
    vexatest::POP3Server stranger(vexatest::TlsIdentity::Make(other.Path()));
    stranger.AddUser(PopUser, PopPassword);
    TPOP3 untrusted;
    untrusted.Host = QStringLiteral("127.0.0.1");
    untrusted.Port = stranger.TlsPort();
    untrusted.UseTLS = 2;
    untrusted.Username = PopUser;
    untrusted.Password = PopPassword;
    untrusted.ConnectTimeout = untrusted.ReadTimeout = 5000;
    EXPECT_THROW(untrusted.Connect(), EMailTLSError);
    // The refusal comes during the handshake, before a login could reach the server.
    EXPECT_TRUE(stranger.Logins().empty());
    // A wrong password raises with the server's reason.
    auto wrong = Client(2);
    wrong->Password = QStringLiteral("nope");
    // Caught by hand because the text matters too: the server's own words have to get through to
    // the user. A refused login is an EPOP3Error, while the TLS failures above are EMailTLSError.
    try {
        wrong->Connect();
        ADD_FAILURE() << "the login went through";
    } catch (const EPOP3Error& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("Invalid login"))) << e.Message().toStdString();
    }
}

TEST_F(POP3ClientNet, aLineIsCappedAtOneMebibyte) {
    FServer->AddMessage(PopUser, "Subject: a\r\n\r\nbody\r\n", "u-1");
    struct Case {
        qsizetype Length;
        bool Accepted;
    };
    // The reply puts "1 " in front of the id, so the first case makes a line of exactly MaxLine
    // bytes, which still passes. The second is MaxLine + 12 bytes long and has to raise.
    for (const Case c : {Case{TPOP3::MaxLine - 2, true}, Case{TPOP3::MaxLine + 10, false}}) {
        SCOPED_TRACE(c.Length);
        // The fault replaces one UIDL answer and is then used up, so each round adds its own.
        FServer->AddFault(Fault{"UIDL", FaultKind::Replace, "+OK\r\n1 " + QByteArray(c.Length, 'u') + "\r\n.\r\n"});
        auto pop = Client(2);
        pop->Connect();
        QList<QByteArray> lines;
        if (c.Accepted) {
            ASSERT_TRUE(pop->UIDL(lines));
            ASSERT_EQ(lines.size(), 1);
            // The whole line is returned uncut: the id's length plus 2 for "1 ".
            EXPECT_EQ(lines[0].size(), c.Length + 2);
        } else {
            EXPECT_THROW(pop->UIDL(lines), EPOP3Error);
        }
        pop->Disconnect();
        // The old session has to be over before the next round sets its fault and connects.
        ASSERT_TRUE(FServer->WaitUntilSessionsEnd());
    }
    // A line that never ends is cut off the same way.
    FServer->AddFault(Fault{"RETR", FaultKind::Replace, "+OK\r\n" + QByteArray(TPOP3::MaxLine + 4096, 'z')});
    auto pop = Client(2);
    pop->Connect();
    QByteArray message;
    EXPECT_THROW(pop->Retrieve(1, message), EPOP3Error);
}

TEST_F(POP3ClientNet, xoauth2SendsTheInitialResponseAndEndsARefusedExchange) {
    const QString token = QStringLiteral("ya29.pop-access-token-0123456789");
    FServer->SetTokenChecker([&](const QString& user, const QString& t) { return user == PopUser && t == token; });
    const QByteArray initial = TMyOAuth2SASL(PopUser, token).StartAuthenticate();
    // The literal is split before "auth" because a hex escape takes in all hex digits that follow:
    // "\x01auth" would read the 'a' as part of the character's number.
    EXPECT_EQ(initial, "user=" + PopUser.toUtf8() + "\x01" + "auth=Bearer " + token.toUtf8() + "\x01\x01");
    {
        auto pop = Client(2);
        // The mechanism makes Connect log in with AUTH, although Client has also set a password.
        // The response is handed over as raw bytes; the client does the base64 encoding for the
        // wire, and the server reports it decoded again.
        pop->SASLMechanism = TMyOAuth2SASL::ServiceName();
        pop->SASLInitialResponse = initial;
        pop->Connect();
        EXPECT_EQ(pop->CheckMessages(), 0);
        EXPECT_TRUE(pop->Disconnect());
    }
    ASSERT_EQ(FServer->SASLResponses().size(), 1u);
    EXPECT_EQ(FServer->SASLResponses()[0], initial);
    EXPECT_EQ(FServer->Logins().back(), std::make_pair(PopUser, QByteArray("XOAUTH2")));
    // A dead token: the challenge with the error is answered empty, then
    // the refusal raises.
    auto pop = Client(2);
    pop->SASLMechanism = TMyOAuth2SASL::ServiceName();
    // The checker refuses this token, but the response is well formed, so the failure comes from
    // the server's answer and not from the client.
    pop->SASLInitialResponse = TMyOAuth2SASL(PopUser, QStringLiteral("dead")).StartAuthenticate();
    EXPECT_THROW(pop->Connect(), EPOP3Error);
    pop->Disconnect();
    // Still the one login from the block above: refused exchanges are not counted as logins.
    EXPECT_EQ(FServer->Logins().size(), 1u);
    const QString log = Log.join(u'\n');
    EXPECT_TRUE(log.contains(QLatin1String("AUTH XOAUTH2 ***")));
    EXPECT_FALSE(log.contains(token));
    // The encoded form would give the token away just as well. 24 base64 characters cover the
    // first 18 bytes, "user=paula@example", which both exchanges share, so this one search covers
    // the good and the dead token.
    EXPECT_FALSE(log.contains(QString::fromLatin1(initial.toBase64().left(24))));
}

TEST_F(POP3ClientNet, bothListingsComeWithOrWithoutPipelining) {
    FServer->AddMessage(PopUser, "Subject: a\r\n\r\none\r\n", "u-1");
    FServer->AddMessage(PopUser, "Subject: b\r\n\r\ntwo\r\n", "u-2");
    // The pipelining round has to come first, because the dropped capability is not put back.
    for (bool pipelining : {true, false}) {
        SCOPED_TRACE(pipelining);
        if (!pipelining) FServer->DropCapability("PIPELINING");
        auto pop = Client(2);
        pop->Connect();
        EXPECT_EQ(pop->HasCapability(QStringLiteral("PIPELINING")), pipelining);
        QList<QByteArray> uidl, sizes;
        int meanwhile = 0;
        // ListAll sends UIDL and LIST, calls the given function, and fills both lists. The caller
        // can use the time the server needs for other work; the function has to run exactly once
        // in both modes.
        ASSERT_TRUE(pop->ListAll(uidl, sizes, [&] { ++meanwhile; }));
        EXPECT_EQ(meanwhile, 1);
        EXPECT_EQ(uidl, (QList<QByteArray>{"1 u-1", "2 u-2"}));
        EXPECT_EQ(sizes.size(), 2);
        // A failing step between the commands and the answers leaves the
        // session in step: the next command gets its own answer.
        EXPECT_THROW(pop->ListAll(uidl, sizes, [] { throw EVexaError(QStringLiteral("meanwhile")); }), EVexaError);
        EXPECT_EQ(pop->CheckMessages(), 2);
        // A refused UIDL answers false; LIST's answer is read all the same.
        FServer->AddFault(Fault{"UIDL", FaultKind::Refuse, "-ERR no ids"});
        // An empty function is allowed and means there is nothing to do in between.
        EXPECT_FALSE(pop->ListAll(uidl, sizes, {}));
        // LastReply keeps the refusal of UIDL, not the +OK of the LIST that was read after it, so
        // the caller can report the real reason.
        EXPECT_EQ(pop->LastReply(), QStringLiteral("-ERR no ids"));
        // A right count shows that no line of the LIST answer was left behind.
        EXPECT_EQ(pop->CheckMessages(), 2);
        EXPECT_TRUE(pop->Disconnect());
    }
}

TEST(POP3Task, theSizeShowsInWholeKilobytesAtLeastOne) {
    // FormatRetrieveTask takes its wording from the language texts, so text 6029 is set here and
    // removed at the end for the tests that follow.
    SetLangTexts({{6029, QStringLiteral("Receiving mail")}});
    struct Case {
        int Count;
        qint64 Bytes;
        const char* Text;
    };
    // Sizes round to the nearest kilobyte, with 1 as the least: 1110 / 1024 = 1.08 shows 1, 1536 /
    // 1024 = 1.5 shows 2, and 100 bytes show 1, not 0. Without messages the bracket is left out.
    // Large sizes stay in KB, without a thousands separator.
    const Case cases[] = {{0, 0, "Receiving mail: 0"},
                          {3, 1110, "Receiving mail: 3 (1 KB)"},
                          {1, 100, "Receiving mail: 1 (1 KB)"},
                          {2, 1536, "Receiving mail: 2 (2 KB)"},
                          {4, 10 * 1024 * 1024, "Receiving mail: 4 (10240 KB)"}};
    for (const Case& c : cases) EXPECT_EQ(FormatRetrieveTask(c.Count, c.Bytes), QString::fromLatin1(c.Text));
    ClearLangTexts();
}

// --- The receive job ---------------------------------------------------------------

class POP3ReceiveNet : public vexatest::MailNetTest {
protected:
    void SetUp() override {
        // The base class comes first: the server below needs its identity, and MakeAccount needs
        // its database.
        MailNetTest::SetUp();
        TLangTexts texts = vexatest::MailModelTestTexts();
        texts.insert(6029, QStringLiteral("Receiving mail"));
        SetLangTexts(texts);
        FServer = std::make_unique<vexatest::POP3Server>(FIdentity);
        FServer->AddUser(PopUser, PopPassword);
        // Registers the receive job for mtmRetrieve; TearDown takes it out again with a null job.
        InstallPOP3Receive();
        SetMailWindowHandle(&MailWindow);
        // The hook is called from the receive job while the test's own thread may be reading,
        // hence the lock around the list. It notes the subject and whether the message asked for
        // no notification.
        MailArrivalHooks().OnNewMessage = [this](TMessage& m) {
            std::lock_guard l(Lock);
            NewMail.append({m.GetSubject(), m.DoNotNotify});
        };
    }
    void TearDown() override {
        // The workers stop first, since a running one still uses the job, the hooks, the server
        // and the accounts that are taken away below. The account list goes before the base class,
        // as it was built on that class's database.
        StopMailThreads();
        SetMailJob(mtmRetrieve, nullptr);
        MailArrivalHooks() = TMailArrivalHooks();
        SetMailWindowHandle(nullptr);
        FServer.reset();
        Accounts.reset();
        MailNetTest::TearDown();
    }

    // leaveMsg 0 keeps the messages on the server, a positive number deletes them after that many
    // days, and -1 deletes them right after the receipt. The returned reference holds until the
    // next call, which replaces the account list.
    TMailAccount& MakeAccount(qint32 leaveMsg = 0, bool spamFilter = false) {
        Accounts = std::make_unique<TMailAccountList>(*DB);
        TMailAccount* account = Accounts->AddNew();
        account->SetName(QStringLiteral("Pop"));
        account->SetInProtocol(0);
        account->SetInServer(QStringLiteral("127.0.0.1"));
        account->SetInPort(FServer->TlsPort());
        // The same numbering as the client's TLS modes: 2 goes with the server's TLS port set
        // above.
        account->SetInSSL(2);
        account->SetInLogin(PopUser);
        account->SetInPass(PopPassword);
        account->SetTimeout(5);
        account->SetLeaveMsg(leaveMsg);
        account->SetSpamFilter(spamFilter);
        // The account is stored before its folders are made and once more afterwards, so that the
        // row also has what creating the folders changed in the account.
        account->Store(false);
        account->CreateDefaultFolders();
        account->StoreFolders(false);
        account->Store(false);
        idAccount = account->GetidAccount();
        Inbox = account->GetSpecialFolders(mftInbox);
        return *account;
    }
    // The change is stored at once, so the next run works with the new number of days.
    void SetLeaveMsg(qint32 value) {
        TMailAccount* a = Accounts->FindAccount(idAccount);
        a->SetLeaveMsg(value);
        a->Store(false);
    }
    // One run of the account's worker to its end; its error text (empty when none).
    QString Receive() {
        TMailAccount* account = Accounts->FindAccount(idAccount);
        EXPECT_TRUE(StartMailThread(*account, mtmRetrieve, false));
        TMailThread* thread = nullptr;
        // The worker is looked up by account and mode. A finished worker stays in the list, so its
        // task and error can still be read after the loop.
        ForEachMailThread([&](TMailThread& t) {
            if (t.idAccount() == idAccount && t.Mode() == mtmRetrieve) thread = &t;
        });
        EXPECT_NE(thread, nullptr);
        if (!thread) return QStringLiteral("no worker");
        QElapsedTimer clock;
        clock.start();
        // Events are processed while waiting, so that whatever the worker sends to this thread is
        // delivered. After 30 seconds the loop gives up, and a hanging run shows as a failed test
        // instead of a test that does not end.
        while (!thread->Finished() && clock.elapsed() < 30000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_TRUE(thread->Finished());
        // Picks up what the worker posted between the last round of the loop and its end.
        QCoreApplication::processEvents();
        Task = thread->Task();
        // The tests read the server's commands and mailbox right after this call, so its sessions
        // have to be over as well.
        EXPECT_TRUE(FServer->WaitUntilSessionsEnd());
        return thread->Error();
    }
    qint64 MessageCount(qint64 idFolder) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), idFolder);
    }
    qint64 AccountMessages() {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idAccount=:P0"), idAccount);
    }
    QStringList Rows() {
        QStringList ids;
        // The order is that of the stored values. Under a data password these are enciphered, so
        // the tests that set one sort the list themselves.
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select idMessage from ReceivedMessageView where idAccount=:P0 order by idMessage"));
        q.Params()[0].SetAsInt64(idAccount);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) ids << q.Fields(0).AsString();
        q.Close();
        return ids;
    }
    void AgeRow(const QString& uid, int days) {
        TWriteTransaction tr(*DB);
        TSQL& q = *DB->PrepareWriteSQL(
            1, QStringLiteral("update ReceivedMessageView set RecDate=:P0 where idAccount=:P1 and idMessage=:P2"));
        // TDateTime counts in days, so subtracting 4 dates the row exactly four days back.
        q.Params()[0].SetAsDateTime(TDateTime(double(TDateTime::Now()) - days));
        q.Params()[1].SetAsInt64(idAccount);
        q.Params()[2].SetAsString(uid);
        q.ExecQuery();
        // The worker reads through a connection of its own and sees the new date once it is
        // committed.
        tr.Commit();
    }
    QList<QByteArray> ServerUIDs() {
        QList<QByteArray> uids;
        for (const auto& m : FServer->Messages(PopUser)) uids << m.UID;
        return uids;
    }
    QStringList Subjects(qint64 idFolder) {
        TMessageList list(*DB);
        list.LoadFromFolder(idFolder);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) out << list.Get(i)->GetSubject();
        // Sorted, so that the expected lists do not depend on the order in which the folder loads.
        out.sort();
        return out;
    }
    void Add(const QByteArray& uid, const QByteArray& subject, qsizetype size = 300,
             const QByteArray& from = "Sam <sam@example.test>") {
        // The uid also goes into the Message-ID, as "a@x" for "a", so messages with different uids
        // differ in both.
        FServer->AddMessage(PopUser, MakeMessage(uid + "@x", from, subject, size), uid);
    }
    void AddRule(const QString& subject, qint32 action) {
        TMailRuleList rules(*DB);
        TMailRule* r = rules.AddNew();
        r->SetName(QStringLiteral("Rule ") + subject);
        // The rule acts on the subject alone, whatever the spam score is.
        r->SetApplySpamFilter(false);
        TMailRuleCondition* c = r->AddNewCondition();
        c->Field = rfSubject;
        c->Check = rcContains;
        c->Text = subject;
        TMailRuleAction* a = r->AddNewAction();
        a->Action = action;
        // The conditions and actions are stored by a call of their own, after the rules they
        // belong to.
        rules.Store(false);
        rules.StoreCondActions(false);
    }

    // How many checks found the account's rows unchanged since the last
    // check and took them from memory.
    qsizetype UnchangedRowChecks() {
        QFile log(MailLogFileName());
        // No log file yet counts as no such check. The log keeps growing during a test, so callers
        // compare the count before and after a run and do not rely on its value.
        if (!log.open(QIODevice::ReadOnly)) return 0;
        return log.readAll().count("Rows unchanged");
    }
    // Between checks the rows are written by another connection, as another
    // copy of the program or the database synchronisation would: added,
    // deleted, dated, and a write rolled back; each check sees them as
    // they are. Rows nobody wrote since the last check are taken from
    // memory; any committed write makes the next check read them again.
    void OtherWritersBetweenChecksAreSeen() {
        MakeAccount(0);
        Add("a", "First");
        Add("b", "Second");
        EXPECT_EQ(Receive(), QString());
        EXPECT_EQ(Task, QStringLiteral("Receiving mail: 2 (1 KB)"));
        const qsizetype before = UnchangedRowChecks();
        // The first check after the receipt reads the rows it wrote, the next one has them.
        EXPECT_EQ(Receive(), QString());
        // The first run wrote two rows after reading them, so what it had in memory was out of
        // date; the second run has to read, and the third may use memory.
        EXPECT_EQ(UnchangedRowChecks(), before);
        EXPECT_EQ(Receive(), QString());
        EXPECT_EQ(Task, QStringLiteral("Receiving mail: 0"));
        EXPECT_EQ(UnchangedRowChecks(), before + 1);
        // Writes through the test's connection, not the worker's. Both statements use the first
        // parameter for the account and the second for the message id, so one function serves them
        // all.
        auto write = [&](const QString& sql, const QString& uid, bool commit) {
            TWriteTransaction tr(*DB);
            TSQL& q = *DB->PrepareWriteSQL(1, sql);
            q.Params()[0].SetAsInt64(idAccount);
            q.Params()[1].SetAsString(uid);
            // A DELETE compares with the stored, possibly enciphered, id.
            if (sql.startsWith(QLatin1String("delete"))) DB->EncodeParam(q.Params()[1]);
            q.ExecQuery();
            if (commit) tr.Commit();
            else tr.Rollback();
        };
        const QString remove = QStringLiteral("delete from ReceivedMessageView where idAccount=:P0 and idMessage=:P1");
        const QString insert =
            QStringLiteral("insert into ReceivedMessageView (idAccount,idMessage,RecDate) values(:P0,:P1,'now')");
        struct TCase {
            const char* What;
            std::function<void()> Between;
            const char* Task;
            qsizetype Retrieved; // RETR commands so far
            bool FromMemory;
        };
        // The cases are a sequence, not independent: each starts from the rows and messages the
        // one before has left. Retrieved counts from the start of the test, where "a" and "b"
        // already took 2 RETRs; each step that removes a row adds one.
        const TCase cases[] = {
            {"a row deleted", [&] { write(remove, QStringLiteral("a"), true); }, "Receiving mail: 1 (1 KB)", 3, false},
            // The check that received "a" wrote its row: the rows are read again.
            {"nothing after a receipt", [] {}, "Receiving mail: 0", 3, false},
            {"nothing", [] {}, "Receiving mail: 0", 3, true},
            {"a row added for a new message",
             [&] {
                 // The message is on the server and its row is there too, so the check has to
                 // believe the row and not fetch "c".
                 Add("c", "Third");
                 write(insert, QStringLiteral("c"), true);
             },
             "Receiving mail: 0", 3, false},
            {"a deletion rolled back", [&] { write(remove, QStringLiteral("b"), false); }, "Receiving mail: 0", 3,
             true},
            {"a row dated", [&] { AgeRow(QStringLiteral("b"), 1); }, "Receiving mail: 0", 3, false},
            // As many rows as before: told by the record versions.
            {"a row deleted and written again",
             [&] {
                 // Delete and insert leave the number of rows the same, so a check that only
                 // counted them would wrongly use its memory.
                 write(remove, QStringLiteral("b"), true);
                 write(insert, QStringLiteral("b"), true);
             },
             "Receiving mail: 0", 3, false},
            {"a row deleted once more", [&] { write(remove, QStringLiteral("b"), true); }, "Receiving mail: 1 (1 KB)", 4,
             false},
            {"a row deleted again", [&] { write(remove, QStringLiteral("c"), true); }, "Receiving mail: 1 (1 KB)", 5,
             false},
        };
        for (const TCase& c : cases) {
            c.Between();
            // Taken after the foreign write and right before the run, so the difference belongs to
            // this run alone.
            const qsizetype unchanged = UnchangedRowChecks();
            EXPECT_EQ(Receive(), QString()) << c.What;
            EXPECT_EQ(Task, QLatin1String(c.Task)) << c.What;
            EXPECT_EQ(FServer->Verbs().count("RETR"), c.Retrieved) << c.What;
            EXPECT_EQ(UnchangedRowChecks() > unchanged, c.FromMemory) << c.What;
        }
        QStringList rows = Rows();
        rows.sort();
        EXPECT_EQ(rows, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // One stored message for each of the 5 RETRs: "a" and "b" arrived twice because their rows
        // were removed, "c" once.
        EXPECT_EQ(MessageCount(Inbox), 5);

        // Kept on the server for 3 days: the rows are read with their
        // dates, and a row another writer dated back is found old.
        SetLeaveMsg(3);
        EXPECT_EQ(Receive(), QString());
        EXPECT_EQ(Receive(), QString());
        EXPECT_FALSE(FServer->Verbs().contains("DELE"));
        AgeRow(QStringLiteral("b"), 4);
        EXPECT_EQ(Receive(), QString());
        EXPECT_EQ(FServer->Verbs().count("DELE"), 1);
        rows = Rows();
        rows.sort();
        EXPECT_EQ(rows, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
        EXPECT_EQ(ServerUIDs(), (QList<QByteArray>{"a", "c"}));
    }

    std::unique_ptr<vexatest::POP3Server> FServer;
    std::unique_ptr<TMailAccountList> Accounts;
    // Takes the place of the mail window and records the types of the events sent to it.
    vexatest::TEventRecorder MailWindow;
    // Guards NewMail, which the worker fills through the arrival hook.
    std::mutex Lock;
    QList<std::pair<QString, bool>> NewMail;
    qint64 idAccount = 0;
    qint64 Inbox = 0;
    // The worker's task text from the last Receive.
    QString Task;
};

TEST_F(POP3ReceiveNet, anEmptyMailboxEndsWithTheTaskAndAQuit) {
    MakeAccount();
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Task, QStringLiteral("Receiving mail: 0"));
    const QList<QByteArray> verbs = FServer->Verbs();
    EXPECT_TRUE(verbs.contains("STAT"));
    // A STAT of 0 ends the work: there is nothing to list, but the session is still closed
    // properly with a QUIT.
    EXPECT_FALSE(verbs.contains("UIDL"));
    EXPECT_EQ(verbs.back(), QByteArray("QUIT"));
}

TEST_F(POP3ReceiveNet, newMessagesArriveOnceWithRowsAndTheFirstReceiptIsQuiet) {
    MakeAccount(0);
    Add("a", "First", 500);
    Add("b", "Second", 600);
    // This message has no Subject header, so it is stored with an empty subject, which sorts first
    // below. The three sizes add up to 500 + 600 + 10 = 1110 bytes, shown as 1 KB.
    FServer->AddMessage(PopUser, "X:1\r\n\r\nT\r\n", "c"); // 10 bytes
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Task, QStringLiteral("Receiving mail: 3 (1 KB)"));
    EXPECT_EQ(Subjects(Inbox), (QStringList{QString(), QStringLiteral("First"), QStringLiteral("Second")}));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(ServerUIDs().size(), 3);
    {
        std::lock_guard l(Lock);
        ASSERT_EQ(NewMail.size(), 3);
        // On an account's first receipt each message carries DoNotNotify, so filling a new account
        // does not set off a notification for each old mail.
        for (const auto& n : NewMail) EXPECT_TRUE(n.second) << n.first.toStdString();
        NewMail.clear();
    }
    // Checked again: one new message, announced this time; LIST once.
    Add("d", "Fourth", 100);
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Task, QStringLiteral("Receiving mail: 1 (1 KB)"));
    EXPECT_EQ(MessageCount(Inbox), 4);
    EXPECT_EQ(Rows().size(), 4);
    // One LIST for each of the two runs, and four RETRs for four messages: the second run fetched
    // "d" alone.
    EXPECT_EQ(FServer->Verbs().count("LIST"), 2);
    EXPECT_EQ(FServer->Verbs().count("RETR"), 4);
    std::lock_guard l(Lock);
    EXPECT_EQ(NewMail, (QList<std::pair<QString, bool>>{{QStringLiteral("Fourth"), false}}));
}

TEST_F(POP3ReceiveNet, underADataPasswordTheRowsStillTellWhatWasReceived) {
    // Row ids are enciphered one by one: the check must read them as values.
    DB->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128);
    MakeAccount(0);
    Add("a", "First");
    Add("b", "Second");
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Task, QStringLiteral("Receiving mail: 2 (1 KB)"));
    QStringList rows = Rows(); // in the order of the stored bytes
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    Add("c", "Third");
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Task, QStringLiteral("Receiving mail: 1 (1 KB)"));
    EXPECT_EQ(MessageCount(Inbox), 3);
    // Two from the first run and one from the second. Comparing the ids with their enciphered form
    // would have fetched "a" and "b" again.
    EXPECT_EQ(FServer->Verbs().count("RETR"), 3);
}

TEST_F(POP3ReceiveNet, theNextCheckTakesOverAnOpenConnectionAndReadsWhatChangedMeanwhile) {
    MakeAccount(0);
    Add("a", "First");
    auto worker = [this] {
        TMailThread* found = nullptr;
        ForEachMailThread([&](TMailThread& t) {
            if (t.idAccount() == idAccount && t.Mode() == mtmRetrieve) found = &t;
        });
        return found;
    };
    EXPECT_EQ(Receive(), QString());
    ASSERT_NE(worker(), nullptr);
    // The address is kept to tell later whether the next worker uses this same connection object.
    TDB* first = &worker()->DB();
    ASSERT_TRUE(first->Connected());
    // Another writer forgets the row of "a" between the checks; "b" arrives.
    DB->ExecWriteSQL(1, QStringLiteral("delete from ReceivedMessageView where idAccount=:P0"), idAccount, false);
    Add("b", "Second");
    EXPECT_EQ(Receive(), QString());
    // The same object again, so the connection was handed on. It must still see the deletion made
    // in the meantime, hence 2 messages: "a" for the second time and "b".
    EXPECT_EQ(&worker()->DB(), first);
    EXPECT_EQ(Task, QStringLiteral("Receiving mail: 2 (1 KB)"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(MessageCount(Inbox), 3);
    // A connection that was closed is not handed over: the next worker
    // opens its own and finds nothing new.
    first->Close();
    EXPECT_EQ(Receive(), QString());
    EXPECT_NE(&worker()->DB(), first);
    EXPECT_TRUE(worker()->DB().Connected());
    EXPECT_EQ(Task, QStringLiteral("Receiving mail: 0"));
    EXPECT_EQ(MessageCount(Inbox), 3);
}

TEST_F(POP3ReceiveNet, rowsOtherWritersChangeBetweenChecksAreSeen) {
    OtherWritersBetweenChecksAreSeen();
}

TEST_F(POP3ReceiveNet, underADataPasswordRowsOtherWritersChangeBetweenChecksAreSeen) {
    DB->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128);
    // The same sequence with enciphered ids: the checks must recognise the rows by their values
    // and still notice each committed change.
    OtherWritersBetweenChecksAreSeen();
}

TEST_F(POP3ReceiveNet, aForwardRuleHandsTheArrivedMessageToTheComposerAsASilentForward) {
    TMailAccount& account = MakeAccount(0);
    // The identity's id turns up again in the parameters handed to the composer.
    const qint64 identity = account.GetidIdentity();
    {
        TMailRuleList rules(*DB);
        TMailRule* r = rules.AddNew();
        r->SetName(QStringLiteral("Rule forward"));
        r->SetApplySpamFilter(false);
        TMailRuleCondition* c = r->AddNewCondition();
        c->Field = rfSubject;
        c->Check = rcContains;
        c->Text = QStringLiteral("Report");
        TMailRuleAction* a = r->AddNewAction();
        a->Action = raForward;
        a->Text = QStringLiteral("boss@example.test");
        rules.Store(false);
        rules.StoreCondActions(false);
    }
    struct TCall {
        qint64 idAccount, idMessage;
        TReplyType Type;
        QString Params;
    };
    QList<TCall> calls;
    // Stands in for the composer and records what the rule hands over. Returning true tells the
    // caller that the message was taken.
    SetOpenMessageEditorHook([&](qint64 idAccount, qint64, qint64 idMessage, qint64, TReplyType Type,
                                 const QString& Params) {
        calls.append({idAccount, idMessage, Type, Params});
        return true;
    });
    // A failing ASSERT leaves the test at once. The destructor removes the hook in that case too,
    // before the list it writes to is gone.
    struct TUnhook {
        ~TUnhook() { SetOpenMessageEditorHook({}); }
    } unhook;
    // With no OpenForward hook set, the forward has to find its way through the composer's hook
    // above.
    ASSERT_FALSE(MailEngineHooks().OpenForward);
    Add("f", "Weekly Report");
    Add("o", "Other news");
    EXPECT_EQ(Receive(), QString());
    // Two messages arrive, but only the one whose subject contains "Report" fits the condition.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].idAccount, idAccount);
    EXPECT_EQ(calls[0].Type, rtForwardSilent);
    // The parameters carry the account's identity as Ident and the address from the rule as Text.
    EXPECT_EQ(calls[0].Params,
              QStringLiteral("$$$qr$$$=\"Ident=%1\",\"Text=boss@example.test\"").arg(identity));
    TMessageList forwarded(*DB);
    // The id passed on is that of a stored message, so the composer can load it by that id.
    forwarded.Load(QString::number(calls[0].idMessage));
    ASSERT_EQ(forwarded.Count(), 1);
    EXPECT_EQ(forwarded.Get(0)->GetSubject(), QStringLiteral("Weekly Report"));
}

TEST_F(POP3ReceiveNet, aDeleteRuleSpamAtTheThresholdAndContactsFindTheirFolders) {
    TMailAccount& account = MakeAccount(0, true);
    const qint64 deleted = account.GetSpecialFolders(mftDeletedItems);
    // The account starts without a spam folder; the run has to create one when the first spam
    // arrives.
    ASSERT_EQ(account.GetSpecialFolders(mftSpam), 0);
    AddRule(QStringLiteral("Offer"), raDelete);
    {
        TContactList contacts(*DB);
        TContact* known = contacts.AddNew();
        // The address stored here equals the sender of message "k", whose score alone would make
        // it spam.
        known->SetFullName(QStringLiteral("Known"));
        known->SetFieldByID(5, QStringLiteral("known@example.test"));
        known->Store(false);
    }
    // The score by subject; learning is recorded.
    MailArrivalHooks().TestMessage = [](TMessage& m) {
        const QString s = m.GetSubject();
        // The limit is 0.98 and belongs to spam: "exact" with 0.98 is moved, "below" with 0.9799
        // stays. The other two score 0.99 and still do not land in spam, one because of the delete
        // rule and one because its sender is a contact.
        return s.contains(QLatin1String("exact")) ? 0.98 : s.contains(QLatin1String("below")) ? 0.9799 : 0.99;
    };
    std::mutex lock;
    QList<std::pair<QString, bool>> learnt;
    MailArrivalHooks().AddMessage = [&](TMessage& m, TMailAccount&, bool spam) {
        std::lock_guard l(lock);
        learnt.append({m.GetSubject(), spam});
    };
    Add("r", "Offer inside");
    Add("e", "Score exact");
    Add("w", "Score below");
    Add("k", "From a contact", 300, "Known <known@example.test>");
    EXPECT_EQ(Receive(), QString());
    // Loaded anew, because the worker created the spam folder and the test's own list does not
    // have it.
    TMailAccountList fresh(*DB);
    fresh.Load(idAccount, true);
    const qint64 spam = fresh.FindAccount(idAccount)->GetSpecialFolders(mftSpam);
    ASSERT_NE(spam, 0);
    EXPECT_EQ(Subjects(deleted), QStringList{QStringLiteral("Offer inside")});
    EXPECT_EQ(Subjects(spam), QStringList{QStringLiteral("Score exact")});
    EXPECT_EQ(Subjects(Inbox), (QStringList{QStringLiteral("From a contact"), QStringLiteral("Score below")}));
    // The deleted and the spam message have rows as well; without them the next check would fetch
    // both again.
    EXPECT_EQ(Rows().size(), 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(MailWindow.Types.contains(MailFolderTreeChangedEventType));
    std::lock_guard l(lock);
    EXPECT_TRUE(learnt.contains({QStringLiteral("Score exact"), true}));
    EXPECT_TRUE(learnt.contains({QStringLiteral("From a contact"), false}));
    // All four messages are learnt once each, the one the rule deleted included. The contact's
    // message is learnt as not spam in spite of its score.
    EXPECT_EQ(learnt.size(), 4);
}

TEST_F(POP3ReceiveNet, leaveOnServerDaysDeleteOnlyOldMessagesAndTheirRows) {
    MakeAccount(0);
    Add("two", "Two days");
    Add("four", "Four days");
    EXPECT_EQ(Receive(), QString());
    AgeRow(QStringLiteral("two"), 2);
    AgeRow(QStringLiteral("four"), 4);
    // With a limit of 3 days the row aged 4 days is due and the one aged 2 is not. The new message
    // gets today's date and stays as well.
    SetLeaveMsg(3);
    Add("new", "Today");
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(ServerUIDs(), (QList<QByteArray>{"two", "new"}));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("new"), QStringLiteral("two")}));
    // The deletion concerns the server and the row; the three local copies remain.
    EXPECT_EQ(MessageCount(Inbox), 3);
}

TEST_F(POP3ReceiveNet, deletingRightAwayAfterKeepingEmptiesServerAndRows) {
    MakeAccount(0);
    Add("a", "Kept one");
    Add("b", "Kept two");
    EXPECT_EQ(Receive(), QString());
    ASSERT_EQ(Rows().size(), 2);
    // The change from keeping to deleting also covers what earlier runs left on the server: "a"
    // and "b" are deleted without being fetched again.
    SetLeaveMsg(-1);
    Add("c", "Fresh");
    EXPECT_EQ(Receive(), QString());
    EXPECT_TRUE(ServerUIDs().isEmpty());
    // Once a message is off the server its id cannot come up again, so its row is of no more use.
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(Subjects(Inbox),
              (QStringList{QStringLiteral("Fresh"), QStringLiteral("Kept one"), QStringLiteral("Kept two")}));
}

// The ids received before are read in one go; ids that hold the reader's own
// separator, digits first, characters outside ASCII and outside the basic
// plane, or the longest kept length are all known again on the next check.
TEST_F(POP3ReceiveNet, everyKindOfIDReceivedBeforeIsKnownOnTheNextCheck) {
    MakeAccount(0);
    // Several ids are prefixes of others, such as "1" and "10" or the 254 and 255 times 'z', so a
    // comparison that stops early would take one for the other.
    const QList<QByteArray> uids = {"12:34", "a:b:c", "10", "1", ":", QString::fromUtf8("\xC3\xBC-\xC3\xA9").toUtf8(),
                                    QString::fromUtf8("\xF0\x9D\x84\x9Ex").toUtf8(), QByteArray(255, 'z'),
                                    QByteArray(254, 'z')};
    for (int i = 0; i < uids.size(); ++i) Add(uids[i], "Message " + QByteArray::number(i));
    EXPECT_EQ(Receive(), QString());
    const qsizetype first = FServer->Verbs().count("RETR");
    EXPECT_EQ(first, uids.size());
    EXPECT_EQ(Rows().size(), uids.size());
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Task, QStringLiteral("Receiving mail: 0"));
    EXPECT_EQ(FServer->Verbs().count("RETR"), first) << "nothing is received twice";
    EXPECT_EQ(MessageCount(Inbox), uids.size());
    // One new id beside them is the only one received.
    Add("12:3", "New");
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Task, QStringLiteral("Receiving mail: 1 (1 KB)"));
    EXPECT_EQ(FServer->Verbs().count("RETR"), first + 1);
}

TEST_F(POP3ReceiveNet, aUIDLLineWithoutABlankIsItsOwnID) {
    MakeAccount(0);
    Add("a", "One");
    Add("b", "Two");
    // The second line has no blank between a number and an id. The run must neither fail nor skip
    // it: two messages are stored, and the full line becomes the id in the row.
    FServer->AddFault(Fault{"UIDL", FaultKind::Replace, "+OK\r\n1 a\r\nwhole-line-id\r\n.\r\n"});
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("a"), QStringLiteral("whole-line-id")}));
    EXPECT_EQ(MessageCount(Inbox), 2);
}

TEST_F(POP3ReceiveNet, aRefusedRetrSkipsOnlyThatMessageUntilTheNextRun) {
    MakeAccount(0);
    Add("a", "One");
    Add("b", "Two");
    Add("c", "Three");
    // The final 1 lets the first RETR pass and the 1 before it limits the fault to one use, so
    // exactly "b" is refused.
    FServer->AddFault(Fault{"RETR", FaultKind::Refuse, "-ERR [SYS/TEMP] try later", 60000, 1, 1});
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Subjects(Inbox), (QStringList{QStringLiteral("One"), QStringLiteral("Three")}));
    // A row is written for a received message only. "b" has none, which is why the next run tries
    // it again.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(Subjects(Inbox), (QStringList{QStringLiteral("One"), QStringLiteral("Three"), QStringLiteral("Two")}));
    EXPECT_EQ(Rows().size(), 3);
}

TEST_F(POP3ReceiveNet, aLineDroppedAfterDeleKeepsTheRowSoNothingArrivesTwice) {
    MakeAccount(0);
    Add("old", "Old one");
    EXPECT_EQ(Receive(), QString());
    AgeRow(QStringLiteral("old"), 5);
    SetLeaveMsg(3);
    Add("new", "New one");
    // The DELE is accepted, then the line drops before QUIT: the server keeps both.
    FServer->AddFault(Fault{"QUIT", FaultKind::Close});
    // The error text is left unchecked; what counts is the state the dropped line leaves behind.
    Receive();
    EXPECT_EQ(ServerUIDs(), (QList<QByteArray>{"old", "new"}));
    // The row of "old" may go only after the QUIT was confirmed. Removed right after the DELE, it
    // would be missing while the server still has the message, and the next run would receive it a
    // second time.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("new"), QStringLiteral("old")}));
    // The next run receives nothing again and completes the deletion.
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(AccountMessages(), 2);
    EXPECT_EQ(ServerUIDs(), QList<QByteArray>{"new"});
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("new")});
}

// Each case breaks one answer in a first run, compares what was stored, and then lets an
// undisturbed run complete the mailbox.
TEST_F(POP3ReceiveNet, badServersEndTheRunKeepingWhatWasStored) {
    struct Case {
        const char* Name;
        Fault Injected;
        bool Error;
        QStringList Stored; // after the faulty run
    };
    // The faults on RETR skip the first one or two messages, which stay stored. A STAT of 5 for 3
    // messages and an unreadable LIST do no harm: the UIDL answer decides what is fetched, so
    // these runs end without an error.
    const Case cases[] = {
        {"closed mid-RETR", Fault{"RETR", FaultKind::Truncate, {}, 60000, 1, 1}, true, {QStringLiteral("One")}},
        {"an endless line", Fault{"RETR", FaultKind::Replace, "+OK\r\n" + QByteArray(TPOP3::MaxLine + 100, 'q'), 60000, 1, 2},
         true, {QStringLiteral("One"), QStringLiteral("Two")}},
        {"STAT counts more than UIDL", Fault{"STAT", FaultKind::Replace, "+OK 5 2000\r\n"}, false,
         {QStringLiteral("One"), QStringLiteral("Three"), QStringLiteral("Two")}},
        {"LIST with non-numbers", Fault{"LIST", FaultKind::Replace, "+OK\r\n1 many\r\n2\r\n3 12x\r\n.\r\n"}, false,
         {QStringLiteral("One"), QStringLiteral("Three"), QStringLiteral("Two")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new server has an empty mailbox and its own ports. MakeAccount copies the port into
        // the account, so it has to come after this.
        FServer = std::make_unique<vexatest::POP3Server>(FIdentity);
        FServer->AddUser(PopUser, PopPassword);
        DB->ExecWriteSQL(1, QStringLiteral("delete from ReceivedMessageView"), false);
        MakeAccount(0);
        Add("a", "One");
        Add("b", "Two");
        Add("c", "Three");
        FServer->AddFault(c.Injected);
        const QString error = Receive();
        EXPECT_EQ(!error.isEmpty(), c.Error) << error.toStdString();
        EXPECT_EQ(Subjects(Inbox), c.Stored);
        // One row for each stored message, also when the run broke off: the message cut short must
        // not leave a row, or it would be lost for good.
        EXPECT_EQ(Rows().size(), c.Stored.size());
        // The three messages have 900 bytes together, which rounds to 1 KB; a LIST without usable
        // sizes must not lead to another figure.
        if (QLatin1String(c.Name) == QLatin1String("LIST with non-numbers"))
            EXPECT_EQ(Task, QStringLiteral("Receiving mail: 3 (1 KB)"));
        // The next run brings the rest, nothing twice.
        EXPECT_EQ(Receive(), QString());
        EXPECT_EQ(MessageCount(Inbox), 3);
        EXPECT_EQ(Rows().size(), 3);
        // The workers are gone before the next round takes their server away.
        StopMailThreads();
    }
}

TEST_F(POP3ReceiveNet, thePasswordComesFromTheSecretStore) {
    MakeAccount(0);
    Add("a", "Secret path");
    // The row keeps only the login; the password lives in the store.
    auto raw = Connect(QStringLiteral("SYSDBA"));
    // What follows the '|' would be the password; it is empty in the row.
    EXPECT_EQ(raw->ReadFieldAsString(QStringLiteral("select InLogin from MailAccountView where idAccount=:P0"), idAccount),
              PopUser + u'|');
    // A fresh list, as the worker loads it, has the password.
    Accounts = std::make_unique<TMailAccountList>(*DB);
    Accounts->Load(idAccount, true);
    ASSERT_NE(Accounts->FindAccount(idAccount), nullptr);
    EXPECT_EQ(Receive(), QString());
    EXPECT_EQ(MessageCount(Inbox), 1);
    ASSERT_FALSE(FServer->Logins().empty());
    EXPECT_EQ(FServer->Logins().back(), std::make_pair(PopUser, QByteArray("USER")));
}

TEST_F(POP3ReceiveNet, aCancelStopsAfterTheCurrentMessageAndStillQuits) {
    MakeAccount(0);
    Add("a", "One");
    Add("b", "Two");
    Add("c", "Three");
    // The first RETR passes and the second is held back for a while, so the cancel below falls
    // into the middle of message "b".
    FServer->AddFault(Fault{"RETR", FaultKind::Stall, {}, 700, 1, 1});
    ASSERT_TRUE(StartMailThread(*Accounts->FindAccount(idAccount), mtmRetrieve, false));
    TMailThread* thread = nullptr;
    ForEachMailThread([&](TMailThread& t) { thread = &t; });
    ASSERT_NE(thread, nullptr);
    QElapsedTimer clock;
    clock.start();
    while (FServer->Verbs().count("RETR") < 2 && clock.elapsed() < 10000) QThread::msleep(5);
    // The second RETR has reached the server by now. The run finishes that message with its row
    // and leaves "c" alone, so nothing is left half received.
    thread->Cancel(false);
    while (!thread->Finished() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_TRUE(thread->Finished());
    // A cancel by the user is not reported as an error.
    EXPECT_TRUE(thread->Error().isEmpty());
    EXPECT_TRUE(FServer->WaitUntilSessionsEnd());
    EXPECT_EQ(Subjects(Inbox), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(Rows().size(), 2);
    EXPECT_EQ(FServer->Verbs().count("RETR"), 2);
    EXPECT_EQ(FServer->Verbs().back(), QByteArray("QUIT"));
}

TEST_F(POP3ReceiveNet, anEmptyPasswordAsksForTheLoginAndACancelEndsQuietly) {
    MakeAccount(0);
    Add("a", "Asked for");
    TMailAccount* account = Accounts->FindAccount(idAccount);
    // Emptied in the stored account too, since the worker takes the password from there.
    account->SetInPass(QString());
    account->Store(false);
    struct Case {
        bool Answer;
        bool Received;
    };
    // The cancel comes first, while the message has not been received yet; the second round then
    // fetches it with the login the prompt gave.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.Answer);
        int asked = 0;
        // It fills in a valid login even when it returns false, so the run has to go by the return
        // value and not by the filled fields.
        MailEngineHooks().InputLogin = [&](const QString&, QString& login, QString& password, bool& remember) {
            ++asked;
            login = PopUser;
            password = PopPassword;
            remember = false;
            return c.Answer;
        };
        const qsizetype before = FServer->Verbs().size();
        EXPECT_EQ(Receive(), QString());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(MessageCount(Inbox), c.Received ? 1 : 0);
        // After a cancel not one command reaches the server.
        EXPECT_EQ(FServer->Verbs().size() > before, c.Received);
    }
    MailEngineHooks().InputLogin = nullptr;
    // Nothing in the seam: the program's own login prompt asks.
    {
        TPromptAnswerer prompts;
        prompts.AnswerLogin(PopUser, PopPassword, false);
        const qsizetype before = FServer->Verbs().size();
        // The message is known by now, so what shows the login was used are the further commands
        // on the server.
        EXPECT_EQ(Receive(), QString());
        ASSERT_EQ(prompts.Calls().size(), 1);
        EXPECT_EQ(prompts.Calls().first().Kind, TPromptAnswerer::pkLogin);
        EXPECT_EQ(prompts.Unanswered(), 0);
        EXPECT_GT(FServer->Verbs().size(), before);
    }
    // Not remembered: the stored account still has no password.
    TMailAccountList fresh(*DB);
    fresh.Load(idAccount, true);
    EXPECT_TRUE(fresh.FindAccount(idAccount)->GetInPass().isEmpty());
}

// An OAuth account: the refresh token comes from the secret store, the
// provider rotates it, and the rotated one goes back there through the
// account; the server sees the XOAUTH2 login of the provider's address.
TEST_F(POP3ReceiveNet, anOAuthLoginTakesItsTokenFromTheSecretStoreAndStoresTheRotatedOne) {
    vexatest::MicrosoftGraphServer graph;
    graph.SetUser(QStringLiteral("erik@example.test"));
    // The sign-in server and the program's setting further down have to name the same client id.
    graph.SetClientID(QStringLiteral("vexa-ms-client"));
    // These settings reach beyond this test, so the old values are kept and put back as soon as
    // the run is over.
    const QString savedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
    const QString savedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
    const QString savedClient = Settings::CloudApps::MicrosoftClientID.Get();
    Settings::CloudApps::MicrosoftAuthURL.Set(graph.URL());
    Settings::CloudApps::MicrosoftGraphURL.Set(graph.URL());
    Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
    // The mailbox belongs to the provider's address. The password is a filler, as this login goes
    // by token.
    FServer->AddUser(QStringLiteral("erik@example.test"), QStringLiteral("unused"));
    FServer->SetTokenChecker(graph.MailTokenChecker());
    FServer->AddMessage(QStringLiteral("erik@example.test"), MakeMessage("o@x", "Ola <ola@example.test>", "Via OAuth"),
                        "o-1");
    // The provider's host name, reached on loopback.
    const QString host = QStringLiteral("outlook.office365.com");
    // Redirects this one host name; the empty answer for others leaves them as they are. The
    // account keeps the provider's real name, and the connection still ends up at the test server.
    TPOP3::SetConnectAddressForTesting([&](const QString& h) { return h == host ? QStringLiteral("127.0.0.1") : QString(); });

    TMailAccount& account = MakeAccount(0);
    const QString first = graph.CurrentRefreshToken();
    account.SetInServer(host);
    account.SetInPort(FServer->Port());
    account.SetInSSL(0);
    // The login XOAUTH2 marks the account as an OAuth one, and the password field then holds the
    // refresh token.
    account.SetInLogin(QStringLiteral("XOAUTH2"));
    account.SetInPass(first);
    TMailIdentity* identity = account.GetDefIdentity();
    identity->SetEmail(QStringLiteral("Erik@Example.test"));
    account.GetIdentities().Store(false);
    account.SetidIdentity(identity->GetidIdentity());
    account.Store(false);
    auto raw = Connect(QStringLiteral("SYSDBA"));
    EXPECT_EQ(raw->ReadFieldAsString(QStringLiteral("select InLogin from MailAccountView where idAccount=:P0"), idAccount),
              QStringLiteral("XOAUTH2|"));

    // The result is kept and checked after the settings are restored, so that a failing check
    // cannot leave them pointing at the test server.
    const QString error = Receive();
    TPOP3::SetConnectAddressForTesting({});
    Settings::CloudApps::MicrosoftAuthURL.Set(savedAuth);
    Settings::CloudApps::MicrosoftGraphURL.Set(savedGraph);
    Settings::CloudApps::MicrosoftClientID.Set(savedClient);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(Subjects(Inbox), QStringList{QStringLiteral("Via OAuth")});
    ASSERT_FALSE(FServer->Logins().empty());
    // The user name sent is the address as the provider writes it, not the spelling in the
    // identity.
    EXPECT_EQ(FServer->Logins().back(), std::make_pair(QStringLiteral("erik@example.test"), QByteArray("XOAUTH2")));
    // The rotated token is the account's now, and the store holds it.
    const QString rotated = graph.CurrentRefreshToken();
    // The provider hands out a new refresh token at the sign-in. It has to be saved, as the
    // account would otherwise keep the old one.
    EXPECT_NE(rotated, first);
    TMailAccountList fresh(*DB);
    fresh.Load(idAccount, true);
    EXPECT_EQ(fresh.FindAccount(idAccount)->GetInPass(), rotated);
    // The secret is found by the database's id, the account's id with the database user, and the
    // field name; it has to match what the account returns.
    EXPECT_EQ(TSecretStore::Instance().Read(QStringLiteral("database %1").arg(DB->idDB()),
                                            QStringLiteral("Mail account %1 SYSDBA").arg(idAccount), QStringLiteral("InPass")),
              rotated);
    EXPECT_EQ(raw->ReadFieldAsString(QStringLiteral("select InLogin from MailAccountView where idAccount=:P0"), idAccount),
              QStringLiteral("XOAUTH2|"));

    // A provider address that is not the default identity's ends the run
    // before any connection.
    TLangTexts texts = vexatest::MailModelTestTexts();
    texts.insert(4274, QStringLiteral("The sign-in was refused."));
    SetLangTexts(texts);
    // The provider still reports erik's address, which no longer fits the default identity.
    identity->SetEmail(QStringLiteral("someone.else@example.test"));
    account.GetIdentities().Store(false);
    // The test's own account list gets the rotated token before it is stored, so the refusal below
    // is due to the address and not to an outdated token.
    Accounts->FindAccount(idAccount)->SetInPass(rotated);
    Accounts->FindAccount(idAccount)->Store(false);
    Settings::CloudApps::MicrosoftAuthURL.Set(graph.URL());
    Settings::CloudApps::MicrosoftGraphURL.Set(graph.URL());
    Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
    // Counts the commands received so far. An equal count after the run shows that the mail server
    // was not spoken to; the redirect of the host name is already gone, since this run must not
    // get as far as connecting.
    const int sessions = int(FServer->Commands().size());
    EXPECT_EQ(Receive(), QStringLiteral("The sign-in was refused."));
    EXPECT_EQ(int(FServer->Commands().size()), sessions);
    Settings::CloudApps::MicrosoftAuthURL.Set(savedAuth);
    Settings::CloudApps::MicrosoftGraphURL.Set(savedGraph);
    Settings::CloudApps::MicrosoftClientID.Set(savedClient);
}

} // namespace
