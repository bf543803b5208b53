// The three listener kinds over real Unix sockets: the normal one on an
// embedded test database with a provisioned AI user, the locked one and
// the one-shot one; the owner connection's close after the last client,
// and the exit tool through the main-thread job.
#include "ai/server/AIListener.h"
#include "ai/server/AIPipeServer.h"
#include "ai/server/AIProtocol.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/ArgumentException.h"
#include "ai/server/tests/AIPipeTestSupport.h"
#include "ai/server/tests/AIUserFixture.h"
#include "core/db/DB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace aipipetest;

namespace {

using vexatest::AIUserTest;

const QString ListenerPassword = QStringLiteral("Listen-Pass-55");

class TListenerInfo : public IAIDatabaseInfo {
public:
    QString DatabaseFileName() override { return QStringLiteral("test.vexa"); }
    QString VexaVersion() override { return QStringLiteral("1.0.0.0"); }
    QString ConnectorMinimum() override { return QStringLiteral("1.0.0"); }
};

// The host's listener connection over a TDB of its own, counting opens and closes.
class TListenerConnection : public IAIListenerConnection {
public:
    explicit TListenerConnection(QString Path) : FPath(std::move(Path)) {
        FDb.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    }
    TDB* Database() override { return &FDb; }
    void Open() override {
        // Opening an open connection does nothing and is not counted, so Opens gives the real
        // openings. Close counts every call, even on a closed connection, so a needless second
        // close shows up in the tests.
        if (FDb.Connected()) return;
        FDb.Open(FPath);
        ++Opens;
    }
    void Close() override {
        ++Closes;
        if (FDb.Connected()) FDb.Close();
    }
    // Atomic because the tests poll these while the listener is running.
    std::atomic<int> Opens{0}, Closes{0};

private:
    QString FPath;
    TDB FDb;
};

class TUserConnection : public IAIUserConnection {
public:
    // Takes over the database object, which lives exactly as long as this connection.
    explicit TUserConnection(std::unique_ptr<TDB> Db) : FDb(std::move(Db)) {}
    TDB* Database() override { return FDb.get(); }

private:
    std::unique_ptr<TDB> FDb;
};

class TUserConnector : public IAIUserConnector {
public:
    explicit TUserConnector(QString Path) : FPath(std::move(Path)) {}
    std::shared_ptr<IAIUserConnection> Open(const QString& UserName, const QString&) override {
        // Each login gets a TDB of its own under its user name. It is separate from the owner
        // connection, so closing one does not close the other.
        auto Db = std::make_unique<TDB>();
        Db->DBParams().Assign(QStringList{QStringLiteral("user_name=") + UserName});
        Db->Open(FPath);
        return std::make_shared<TUserConnection>(std::move(Db));
    }

private:
    QString FPath;
};

// Ignores failed and successful logins alike, so the many connects of these tests are not slowed
// down by it.
class TNoThrottle : public IAIAuthThrottle {
public:
    void Failed() override {}
    void Succeeded() override {}
};

// The opening message of a client, in protocol version 1; without it no tool call follows in these
// tests.
QByteArray ConnectFrame(const QString& Login, const QString& Password) {
    return EncodeAIFrame({{"type", "connect"}, {"protocol_version", 1}, {"login", Login}, {"password", Password}});
}

QByteArray CallFrame(const QString& Id, const QString& Tool) {
    return EncodeAIFrame({{"type", "tool_call"}, {"id", Id}, {"tool", Tool}, {"params", QJsonObject()}});
}

// Reads one message while the user-interface thread serves queued work.
QJsonObject ReadPumping(TPipeClient& Client, int TimeoutMs = 20000) {
    QElapsedTimer T;
    T.start();
    // Events and reading take turns in short slices. A tool that runs as a job on the main thread
    // can finish only if this thread serves its events; one long blocking read would wait for an
    // answer that this very thread holds up. On timeout the result is an empty object, which
    // CodeOf reports as "no answer".
    while (T.elapsed() < TimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QByteArray Line = Client.ReadLine(20);
        if (!Line.isEmpty()) return QJsonDocument::fromJson(Line).object();
    }
    return {};
}

// Reduces an answer to one word for comparisons: "ok", the error code, or "no answer" if there is
// no code either.
QString CodeOf(const QJsonObject& Answer) {
    if (Answer.value("ok").toBool()) return QStringLiteral("ok");
    return Answer.value("code").toString(QStringLiteral("no answer"));
}

bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs = 10000) {
    QElapsedTimer T;
    T.start();
    // The condition is tested before the time, so one that already holds succeeds at once. Events
    // are served in between, because what is waited for may depend on work queued to this thread.
    while (!Condition()) {
        if (T.elapsed() > TimeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

class AIListenerTest : public AIUserTest {
protected:
    void SetUp() override {
        AIUserTest::SetUp();
        // Connect uses the same password by default, so the logins of these tests match the user
        // provisioned here.
        FId = Users().ProvisionWithPassword(AILogin(), aupAssistant, ListenerPassword).IdUser;
        Owner = std::make_shared<TListenerConnection>(DatabaseFile());
        // The exit request raises a counter instead of ending the program, so a test can call
        // exit_vexa several times.
        AIToolExitAdd(*Catalog, [this] { ExitRequests.fetch_add(1); });
        // A smallest possible read tool, giving a call with a known answer and no database
        // content.
        Catalog->Add(QStringLiteral("ping"), atkRead, atmNone,
                     [](TAIToolContext&, TAIToolResponse& R) { R.Bool(QStringLiteral("pong"), true); });
    }
    void TearDown() override {
        // The listener must end before the base class takes the test database down. Events are
        // served during the wait, as work queued to this thread could otherwise keep it from
        // stopping. Tests that reset the listener themselves skip this.
        if (Listener) EXPECT_TRUE(Listener->Stop(10000, [] { QCoreApplication::processEvents(); }));
        Listener.reset();
        AIUserTest::TearDown();
    }
    void MakeNormal() {
        Listener = TAIListener::Create(AIDefaultPipeName, Owner, std::make_shared<TUserConnector>(DatabaseFile()),
                                       std::make_shared<TListenerInfo>(), std::make_shared<TNoThrottle>(), Catalog,
                                       Log.Proc(), nullptr, nullptr, [this] { ToolOks.fetch_add(1); }, {});
    }
    // Returns the answer's code instead of insisting on success, so a test can expect a refusal
    // such as "connection_limit".
    QString Connect(TPipeClient& Client, const QString& Password = ListenerPassword) {
        EXPECT_TRUE(Client.Connect(Listener->Server().PipePath()));
        Client.Send(ConnectFrame(AILogin(), Password));
        return CodeOf(ReadPumping(Client));
    }

    qint32 FId = 0;
    TRuntimeFolderScope Runtime;
    std::shared_ptr<TListenerConnection> Owner;
    std::shared_ptr<TAIToolCatalog> Catalog = std::make_shared<TAIToolCatalog>();
    std::unique_ptr<TAIListener> Listener;
    std::atomic<int> ExitRequests{0}, ToolOks{0};
    TLogLines Log;
};

} // namespace

TEST_F(AIListenerTest, normalListenerServesToolsAndClosesTheOwnerOnceAfterTheLastClient) {
    MakeNormal();
    EXPECT_FALSE(Listener->Unlocked());
    Listener->Start();
    EXPECT_TRUE(Listener->Unlocked());
    TPipeClient First, Second;
    ASSERT_EQ(Connect(First), "ok");
    // The extra slot's client is answered and let go; the owner stays open
    // while the first one is there.
    EXPECT_EQ(Connect(Second), "connection_limit");
    EXPECT_TRUE(Second.WaitClosed(5000));
    // Gives a wrong close time to happen. Without the pause the check could run before the refused
    // client's end has been dealt with and would pass too early.
    QThread::msleep(200);
    EXPECT_EQ(Owner->Closes.load(), 0);
    First.Send(CallFrame("p1", "ping"));
    const QJsonObject Pong = ReadPumping(First);
    EXPECT_TRUE(Pong.value("result").toObject().value("pong").toBool()) << QJsonDocument(Pong).toJson().toStdString();
    // One successful call so far, the ping; the refused second client added none.
    EXPECT_EQ(ToolOks.load(), 1);
    // exit_vexa twice: each answer is {"closing": true}, each runs the host's request.
    for (const char* Id : {"e1", "e2"}) {
        First.Send(CallFrame(QString::fromLatin1(Id), "exit_vexa"));
        const QJsonObject A = ReadPumping(First);
        EXPECT_EQ(A.value("result").toObject(), QJsonObject({{"closing", true}})) << QJsonDocument(A).toJson().toStdString();
    }
    EXPECT_EQ(ExitRequests.load(), 2);
    EXPECT_EQ(Owner->Closes.load(), 0);
    First.Close();
    // The close comes some time after the client has left, so it is waited for. The pause after it
    // would reveal a second close.
    EXPECT_TRUE(WaitUntil([&] { return Owner->Closes.load() == 1; }));
    QThread::msleep(100);
    EXPECT_EQ(Owner->Closes.load(), 1);
    // Every connect, call and end left its row through the owner connection,
    // opened on demand again.
    EXPECT_GE(Int(QStringLiteral("select count(*) from AIJOURNAL where EVENTTYPE = 4")), 3);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AIJOURNAL where EVENTTYPE = 0")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AIJOURNAL where EVENTTYPE = 1")), 1);

    // A zero limit asks the server once and never pumps; its flag is down
    // from the first slice on.
    int Pumps = 0;
    // The result is not checked, since the server may or may not be finished at once. What counts
    // is that the pump function is not called and that Unlocked is false right away.
    Listener->Stop(0, [&] { ++Pumps; });
    EXPECT_EQ(Pumps, 0);
    EXPECT_FALSE(Listener->Unlocked());
    // Stopping again with a real limit completes what the first call began. TearDown then stops
    // the same listener once more, so Stop has to bear being repeated.
    EXPECT_TRUE(Listener->Stop(5000, [&] { ++Pumps; }));
}

TEST_F(AIListenerTest, startOnATakenNameLeavesTheFlagDown) {
    MakeNormal();
    Listener->Start();
    auto Other = TAIListener::Create(AIDefaultPipeName, Owner, std::make_shared<TUserConnector>(DatabaseFile()),
                                     std::make_shared<TListenerInfo>(), std::make_shared<TNoThrottle>(), Catalog,
                                     Log.Proc(), nullptr, nullptr, {}, {});
    // The first listener still holds the name, so the start fails with an exception. Unlocked must
    // not stay set after that, as nothing is being served.
    EXPECT_THROW(Other->Start(), EAIPipeNameInUse);
    EXPECT_FALSE(Other->Unlocked());
    // Missing parts are refused when the listener is created and not when the first client needs
    // them.
    EXPECT_THROW(TAIListener::Create(AIDefaultPipeName, nullptr, nullptr, nullptr, nullptr, Catalog, {}, nullptr,
                                     nullptr, {}, {}),
                 EArgumentNilException);
}

TEST_F(AIListenerTest, lockedAndOneShotListenersRefuse) {
    const struct {
        const char* Kind;
        const char* Code;
    } Cases[] = {{"locked", "db_locked"}, {"one-shot", "no_ai_user"}, {"one-shot", "ai_access_disabled"}};
    for (const auto& C : Cases) {
        const bool OneShot = QLatin1String(C.Kind) == QLatin1String("one-shot");
        // Neither factory is given a database connection. A one-shot listener takes the code to
        // refuse with, while a locked one answers "db_locked".
        Listener = OneShot ? TAIListener::CreateOneShot(AIDefaultPipeName, std::make_shared<TListenerInfo>(),
                                                        QString::fromLatin1(C.Code), Log.Proc())
                           : TAIListener::CreateLocked(AIDefaultPipeName, std::make_shared<TListenerInfo>(), Log.Proc());
        Listener->Start();
        EXPECT_EQ(Listener->OneShot(), OneShot);
        TPipeClient First, Second;
        ASSERT_TRUE(First.Connect(Listener->Server().PipePath()));
        if (OneShot) {
            // The second client of a one-shot listener is closed unheard.
            QThread::msleep(100);
            ASSERT_TRUE(Second.Connect(Listener->Server().PipePath()));
            EXPECT_TRUE(Second.WaitClosed(5000)) << C.Code;
        }
        First.Send(ConnectFrame(AILogin(), ListenerPassword));
        EXPECT_EQ(CodeOf(ReadPumping(First)), QLatin1String(C.Code)) << C.Kind;
        if (OneShot) {
            // After its single answer the one-shot listener closes the client and reports Done,
            // which tells the host that it can be dropped. A locked listener goes on serving and
            // is not done.
            EXPECT_TRUE(First.WaitClosed(5000));
            EXPECT_TRUE(WaitUntil([&] { return Listener->Done(); })) << C.Code;
        } else {
            EXPECT_FALSE(Listener->Done());
        }
        // An empty pump function is allowed here.
        EXPECT_TRUE(Listener->Stop(5000, {}));
        // Frees the pipe name, which the listener of the next case uses again.
        Listener.reset();
    }
    // These listeners have no way to the database, so their refusals leave no journal rows.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from AIJOURNAL")), 0);
    // "db_locked" belongs to the locked listener and is not accepted as a one-shot reason.
    EXPECT_THROW(TAIListener::CreateOneShot(AIDefaultPipeName, std::make_shared<TListenerInfo>(), "db_locked", {}),
                 EArgumentException);
}

// The host tells why no database can be used; the refusal carries it.
TEST_F(AIListenerTest, aLockedListenerRefusesWithTheCauseItWasGiven) {
    const QString Cause = QStringLiteral("Vexa is checking the database because Vexa was not closed properly last "
                                         "time. Try again when the check is done and the database is open.");
    // The second round gives no cause, and the refusal must then carry the standard sentence. The
    // code is "db_locked" both times, so a client can rely on it whatever the message says.
    for (const QString& Given : {Cause, QString()}) {
        Listener = TAIListener::CreateLocked(AIDefaultPipeName, std::make_shared<TListenerInfo>(), Log.Proc(), Given);
        Listener->Start();
        TPipeClient Client;
        ASSERT_TRUE(Client.Connect(Listener->Server().PipePath()));
        Client.Send(ConnectFrame(AILogin(), ListenerPassword));
        const QJsonObject Answer = ReadPumping(Client);
        EXPECT_EQ(CodeOf(Answer), QLatin1String("db_locked"));
        EXPECT_EQ(Answer.value("message").toString(), Given.isEmpty() ? QStringLiteral("The Vexa database is locked.")
                                                                       : Cause);
        EXPECT_TRUE(Listener->Stop(5000, {}));
        Listener.reset();
    }
}
