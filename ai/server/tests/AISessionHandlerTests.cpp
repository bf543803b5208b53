// Sessions over the real pipe: the handshake, tool calls, time-outs and
// revoked identities, with a fake authenticator, observer and tools.
#include "ai/server/AIErrors.h"
#include "ai/server/AIPipeServer.h"
#include "ai/server/AIProtocol.h"
#include "ai/server/AISessionHandler.h"
#include "ai/server/ArgumentException.h"
#include "ai/server/tests/AIPipeTestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace aipipetest;

namespace {

// The handler uses this object while the test thread changes and reads it. The flags are therefore
// atomic, and the connector check, which is more than one word, is guarded by FLock. FName is set
// once and needs no lock.
class TFakeIdentity : public IAIUserIdentity {
public:
    explicit TFakeIdentity(QString Name) : FName(std::move(Name)) {}
    QString UserName() override { return FName; }
    bool Revoked() override {
        // Comes before the revoked flag, so a raising check wins whatever IsRevoked says.
        if (RaiseOnCheck) throw std::runtime_error("check failed");
        return IsRevoked.load();
    }
    // The same 7 that the authenticator below reports, and the user id in the expected observer
    // lines.
    qint32 IdUser() override { return 7; }
    // No tool in these tests asks for a connection, so there is nothing to hand out.
    std::shared_ptr<IAIUserConnection> Connection() override { return nullptr; }
    TAIConnectorCheck Connector() override {
        std::lock_guard Lock(FLock);
        return FCheck;
    }
    void SetConnector(const TAIConnectorCheck& Check) override {
        std::lock_guard Lock(FLock);
        FCheck = Check;
        // Counted so that a test can tell one call from several that store the same value.
        ++ConnectorSets;
    }
    std::atomic<bool> IsRevoked{false};
    std::atomic<bool> RaiseOnCheck{false};
    std::atomic<int> ConnectorSets{0};

private:
    QString FName;
    std::mutex FLock;
    TAIConnectorCheck FCheck;
};

// Accepts "AI"/"secret"; otherwise refuses with Refusal (or raises).
class TFakeAuthenticator : public IAIAuthenticator {
public:
    // The right pair gives a new identity for every login. A wrong password for "AI" is refused
    // with user id 7, any other login with id 0, so the observer events show whether the user was
    // known.
    TAIAuthResult Authenticate(const QString& Login, const QString& Password) override {
        // Counted before anything can fail, so raising and refused attempts are included. Tests
        // use the number to show that a connect did not get this far.
        ++Calls;
        std::lock_guard Lock(FLock);
        if (Raise) throw std::runtime_error("store broken");
        if (Login == "AI" && Password == "secret") {
            Identity = std::make_shared<TFakeIdentity>(Login);
            return TAIAuthResult::Accepted(Identity, 7);
        }
        return TAIAuthResult::Refused(Refusal, Login == "AI" ? 7 : 0);
    }
    // Gives the identity of the latest accepted login, or null before the first. The shared
    // pointer lets a test go on reading it after the session has ended.
    std::shared_ptr<TFakeIdentity> LastIdentity() {
        std::lock_guard Lock(FLock);
        return Identity;
    }
    // Raising falls back to false, so a plain call also switches an earlier raise off.
    void SetRefusal(const QString& Code, bool Raising = false) {
        std::lock_guard Lock(FLock);
        Refusal = Code;
        Raise = Raising;
    }
    std::atomic<int> Calls{0};

private:
    std::mutex FLock;
    QString Refusal = QStringLiteral("auth_failed");
    bool Raise = false;
    std::shared_ptr<TFakeIdentity> Identity;
};

class TFakeInfo : public IAIDatabaseInfo {
public:
    // A path with folders, so that the tests can see that the client is told just "Test.vexa".
    QString DatabaseFileName() override { return QStringLiteral("/data/folder/Test.vexa"); }
    QString VexaVersion() override { return QStringLiteral("9.1.0"); }
    QString ConnectorMinimum() override { return QStringLiteral("1.2.3"); }
};

// "ConnectOk 1 AI 7", "ConnectFail 1  7 auth_failed", ...
class TRecordingObserver : public IAISessionObserver {
public:
    // Turns an event into one line of text, which the tests compare as a whole. The kind is used
    // as an index, so the names must stay in the order of the enum.
    void SessionEvent(const TAISessionEvent& E) override {
        static const char* Kinds[] = {"ConnectOk", "ConnectFail", "Disconnect", "ConnectionLost"};
        // simplified() folds the double blank left by an empty field and trims the end: a failed
        // connect without a user name becomes "ConnectFail 1 7 internal".
        const QString Line = QStringLiteral("%1 %2 %3 %4 %5")
                                 .arg(QLatin1String(Kinds[E.Kind]))
                                 .arg(E.ConnectionId)
                                 .arg(E.UserName)
                                 .arg(E.UserId)
                                 .arg(E.Code)
                                 .simplified();
        {
            std::lock_guard Lock(FLock);
            FEvents << Line;
        }
        FChanged.notify_all();
        // Thrown after the event has been stored and the lock released, so a vetoed ConnectOk is
        // still in the list.
        if (E.Kind == sekConnectOk && Veto) throw std::runtime_error("journal full");
    }
    // The condition is tested before waiting, so an event that came earlier returns at once. It
    // needs the complete line, not a part of it. False means that the time ran out.
    bool WaitFor(const QString& Event, int TimeoutMs = 5000) {
        std::unique_lock Lock(FLock);
        return FChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMs), [&] { return FEvents.contains(Event); });
    }
    // Returns a copy made under the lock, since later events may still be added while the test
    // reads.
    QStringList Events() {
        std::lock_guard Lock(FLock);
        return FEvents;
    }
    std::atomic<bool> Veto{false};

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    QStringList FEvents;
};

// A running server with its handler, tools and fakes. The handler's callback writes to members
// declared after Server, which are destroyed before it. This is in order because the destructor's
// body stops the server before any member goes.
struct TSessionFixture {
    TRuntimeFolderScope Runtime;
    std::shared_ptr<TFakeAuthenticator> Auth = std::make_shared<TFakeAuthenticator>();
    std::shared_ptr<TAIToolRegistry> Tools = std::make_shared<TAIToolRegistry>();
    std::shared_ptr<TRecordingObserver> Observer = std::make_shared<TRecordingObserver>();
    std::shared_ptr<TAISessionHandler> Handler;
    TLogLines Log;
    std::unique_ptr<TAIPipeServer> Server;
    std::mutex ConnectorLock;
    QStringList ConnectorEvents;

    // The defaults, a tick each second, 10 seconds to connect and 30 minutes idle, are meant to
    // stay out of a test's way. Tests of the time-outs pass short values.
    explicit TSessionFixture(quint32 TickMs = 1000, quint32 ConnectTimeoutMs = 10000, quint32 IdleTimeoutMs = 1800000) {
        Tools->Add("echo", [](const auto&, const QJsonObject& Params) { return TAIToolOutcome::FromResult(Params); });
        Tools->Add("missing", [](const auto&, const QJsonObject&) {
            return TAIToolOutcome::FromError("not_found", "No such record.");
        });
        // Returns a connect refusal code where a tool code is needed, to see what the session
        // makes of it.
        Tools->Add("wrong_code", [](const auto&, const QJsonObject&) {
            return TAIToolOutcome::FromError("auth_failed", "x");
        });
        Tools->Add("raising", [](const auto&, const QJsonObject&) -> TAIToolOutcome { throw std::runtime_error("bad"); });
        // A line feed in the tool's name reaches the log when the tool raises, which the log test
        // below depends on.
        Tools->Add("line\nfeed", [](const auto&, const QJsonObject&) -> TAIToolOutcome { throw std::runtime_error("bad"); });
        // 1100000 characters of text are over the 1048576 byte limit before the message around
        // them is added.
        Tools->Add("huge", [](const auto&, const QJsonObject&) {
            return TAIToolOutcome::FromResult({{"text", QString(1100000, u'x')}});
        });
        Tools->Add("who", [](const std::shared_ptr<IAIAuthIdentity>& Identity, const QJsonObject&) {
            return TAIToolOutcome::FromResult({{"user", Identity->UserName()}});
        });
        Handler = std::make_shared<TAISessionHandler>(Auth, Tools, std::make_shared<TFakeInfo>(), Observer);
        Handler->SetOnLog(Log.Proc());
        Handler->SetConnectTimeoutMs(ConnectTimeoutMs);
        Handler->SetIdleTimeoutMs(IdleTimeoutMs);
        // Notes connection id, state as a number, place, and 1 for the opening or 0 for the end of
        // the session. The lock is needed because the test thread reads the list.
        Handler->SetOnConnector([this](qint32 Id, const TAIConnectorCheck& Check, bool Opening) {
            std::lock_guard Lock(ConnectorLock);
            ConnectorEvents << QStringLiteral("%1 %2 %3 %4").arg(Id).arg(int(Check.State)).arg(Check.Place).arg(Opening);
        });
        Server = std::make_unique<TAIPipeServer>(AIDefaultPipeName, Handler);
        Server->SetOnLog(Log.Proc());
        Server->SetTickIntervalMs(TickMs);
        // Started last, so the first connection already meets the test's tick, time-outs and log.
        Server->Start();
    }
    // A server that cannot stop within 10 seconds fails the test that used it.
    ~TSessionFixture() { EXPECT_TRUE(Server->Stop(10000)); }

    // Also reads the connect reply, so that the next message a test reads answers its own request.
    // A failed ASSERT leaves this helper, not the calling test.
    void Open(TPipeClient& Client) {
        ASSERT_TRUE(Client.Connect(Server->PipePath()));
        Client.Send(ConnectLine());
        ASSERT_TRUE(Client.ReadMessage().value("ok").toBool());
    }
    // Extra goes in last and replaces a field of the same name, so it can override the standard
    // ones as well as add to them.
    static QByteArray ConnectLine(const QString& Password = "secret", const QString& Login = "AI", int Version = 1,
                                  const QJsonObject& Extra = {}) {
        QJsonObject M{{"type", "connect"}, {"protocol_version", Version}, {"login", Login}, {"password", Password}};
        for (auto It = Extra.begin(); It != Extra.end(); ++It) M.insert(It.key(), It.value());
        return EncodeAIFrame(M);
    }
    // Writes "params" even when empty. A test that wants the field missing has to send its own
    // line.
    static QByteArray Call(const QString& Tool, const QString& Id = "c1", const QJsonObject& Params = {}) {
        return EncodeAIFrame({{"type", "tool_call"}, {"id", Id}, {"tool", Tool}, {"params", Params}});
    }
};

// Gives an empty object when the answer has no "error", so a successful result compares unequal to
// any expected error.
QJsonObject ToolErrorOf(const QJsonObject& Answer) { return Answer.value("error").toObject(); }

} // namespace

TEST(AISessionHandler, needsAllItsParts) {
    try {
        TAISessionHandler Handler(nullptr, std::make_shared<TAIToolRegistry>(), std::make_shared<TFakeInfo>(),
                                  std::make_shared<TRecordingObserver>());
        FAIL() << "no exception";
    } catch (const EArgumentException& E) {
        EXPECT_EQ(E.Message(),
                  "TAISessionHandler needs an authenticator, a tool registry, a database info source and an observer.");
    }
}

TEST(AISessionHandler, opensASessionAndRunsToolCalls) {
    TSessionFixture F;
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    Client.Send(F.ConnectLine());
    const QJsonObject Ok = Client.ReadMessage();
    // The whole object is compared, so a field added to the reply fails here too. The database is
    // named without its folder.
    EXPECT_EQ(Ok, QJsonObject({{"type", "connect_result"}, {"ok", true}, {"protocol_version", 1},
                               {"min_protocol_version", 1}, {"database", "Test.vexa"}, {"vexa_version", "9.1.0"},
                               {"cancel", true}}));
    EXPECT_TRUE(F.Observer->WaitFor("ConnectOk 1 AI 7"));
    EXPECT_TRUE(F.Log.Has("connection 1: session opened"));
    Client.Send(F.Call("who", "w1"));
    EXPECT_EQ(Client.ReadMessage(), QJsonObject({{"type", "tool_result"}, {"id", "w1"}, {"result", QJsonObject{{"user", "AI"}}}}));
    // Without "params" the tool gets an empty object.
    Client.Send("{\"type\":\"tool_call\",\"id\":\"e1\",\"tool\":\"echo\"}\n");
    EXPECT_EQ(Client.ReadMessage().value("result").toObject(), QJsonObject());
    Client.Send("{\"type\":\"disconnect\"}\n");
    // The client asked to leave and the server closes the pipe. The code client_disconnect below
    // sets this apart from a pipe that broke.
    EXPECT_TRUE(Client.WaitClosed());
    EXPECT_TRUE(F.Observer->WaitFor("Disconnect 1 AI 7 client_disconnect"));
    EXPECT_TRUE(F.Log.Has("connection 1: session closed"));
}

TEST(AISessionHandler, refusesConnectsWithTheTableCodes) {
    // Refusal is what the authenticator says, Sent is what the client and the observer get. Five
    // codes pass through. The rest become "internal": a version refusal, which is not the
    // authenticator's to give, a code of the tool kind, an empty code, and an exception.
    const struct {
        const char* Refusal;
        bool Raise;
        const char* Sent;
    } Cases[] = {
        {"auth_failed", false, "auth_failed"},
        {"no_ai_user", false, "no_ai_user"},
        {"db_locked", false, "db_locked"},
        {"ai_access_disabled", false, "ai_access_disabled"},
        {"internal", false, "internal"},
        {"unsupported_protocol_version", false, "internal"},
        {"not_found", false, "internal"},
        {"", false, "internal"},
        {"auth_failed", true, "internal"},
    };
    TSessionFixture F;
    // One server takes all the cases, so the connections are numbered 1 to 9 in table order. The
    // log checks after the loop rely on this: 8 is the empty code, 9 the exception.
    int Id = 0;
    for (const auto& C : Cases) {
        F.Auth->SetRefusal(C.Refusal, C.Raise);
        TPipeClient Client;
        ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
        ++Id;
        // A wrong password is enough to make the fake use the refusal set above.
        Client.Send(F.ConnectLine("wrong"));
        const QJsonObject Answer = Client.ReadMessage();
        EXPECT_EQ(Answer, QJsonObject({{"type", "connect_result"}, {"ok", false}, {"code", C.Sent},
                                       {"message", AIErrorInfoOfKind(C.Sent, ekConnectRefusal).Message}}))
            << C.Refusal;
        EXPECT_TRUE(Client.WaitClosed()) << C.Refusal;
        // A raising authenticator reports no user id.
        EXPECT_TRUE(F.Observer->WaitFor(QStringLiteral("ConnectFail %1 %2 %3").arg(Id).arg(C.Raise ? 0 : 7).arg(C.Sent)))
            << C.Refusal;
    }
    EXPECT_TRUE(F.Log.Has("connection 9: connect failed, the authenticator raised std::runtime_error"));
    EXPECT_TRUE(F.Log.Has("connection 8: connect failed, the authenticator returned no identity and no valid refusal code"));
    EXPECT_TRUE(F.Log.Has("connection 1: connect refused (auth_failed)"));
    // Refused connects open no session: no end events.
    EXPECT_TRUE(F.Observer->Events().filter("Disconnect").isEmpty());
}

TEST(AISessionHandler, refusesOtherProtocolVersionsAndASecondClient) {
    TSessionFixture F;
    // One below and one above the supported version 1. This refusal also tells the client which
    // versions would do.
    for (int Version : {0, 2}) {
        TPipeClient Client;
        ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
        Client.Send(F.ConnectLine("secret", "AI", Version));
        EXPECT_EQ(Client.ReadMessage(),
                  QJsonObject({{"type", "connect_result"}, {"ok", false}, {"code", "unsupported_protocol_version"},
                               {"message", "Unsupported protocol version."}, {"protocol_version", 1},
                               {"min_protocol_version", 1}}));
        EXPECT_TRUE(Client.WaitClosed());
    }
    TPipeClient First, Second;
    F.Open(First);
    ASSERT_TRUE(Second.Connect(F.Server->PipePath()));
    Second.Send(F.ConnectLine());
    EXPECT_EQ(Second.ReadMessage().value("code").toString(), "connection_limit");
    EXPECT_TRUE(Second.WaitClosed());
    // The single call is First's. Neither the two wrong versions nor the surplus client got as far
    // as the authenticator.
    EXPECT_EQ(F.Auth->Calls, 1);
    // Refusing the second client must leave the open session as it was.
    First.Send(F.Call("who"));
    EXPECT_EQ(First.ReadMessage().value("result").toObject().value("user").toString(), "AI");
}

TEST(AISessionHandler, answersARepeatedConnectWithTheSameBytesOrEndsTheSession) {
    TSessionFixture F;
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    Client.Send(F.ConnectLine());
    // Read as raw bytes, because the repeated connect has to get an identical line and not just an
    // equal object.
    const QByteArray First = Client.ReadLine();
    Client.Send(F.ConnectLine());
    EXPECT_EQ(Client.ReadLine(), First);
    EXPECT_EQ(F.Auth->Calls, 1);
    // Differs from the right password in the case of one letter. On an open session this ends the
    // session and is not merely refused.
    Client.Send(F.ConnectLine("secreT"));
    EXPECT_EQ(Client.ReadMessage().value("code").toString(), "auth_failed");
    EXPECT_TRUE(Client.WaitClosed());
    // The session's end is waited for, which also lets the next client in: while a session is
    // open, another connect gets connection_limit.
    EXPECT_TRUE(F.Observer->WaitFor("Disconnect 1 AI 7 auth_failed"));
    EXPECT_TRUE(F.Observer->Events().contains("ConnectFail 1 AI 7 auth_failed"));
    // Still one call: the session judged both repeats itself, without asking the authenticator
    // again.
    EXPECT_EQ(F.Auth->Calls, 1);
    // Same password, other login.
    TPipeClient Other;
    ASSERT_TRUE(Other.Connect(F.Server->PipePath()));
    Other.Send(F.ConnectLine());
    Other.ReadLine();
    // The login is compared with its case as well, so "ai" does not count as the same user.
    Other.Send(F.ConnectLine("secret", "ai"));
    EXPECT_EQ(Other.ReadMessage().value("code").toString(), "auth_failed");
}

TEST(AISessionHandler, answersToolOutcomesAndFailures) {
    TSessionFixture F;
    TPipeClient Client;
    F.Open(Client);
    // "missing" shows a tool's own error passed on. "wrong_code" and "raising" both end in the
    // general internal text, so what the tool said or threw does not reach the client. "huge" is
    // answered with a small error in place of the result.
    const struct {
        const char* Tool;
        const char* Code;
        const char* Message;
    } Cases[] = {
        {"nope", "unknown_tool", "Unknown tool: nope"},
        {"missing", "not_found", "No such record."},
        {"wrong_code", "internal", "Internal error in Vexa."},
        {"raising", "internal", "Internal error in Vexa."},
        {"huge", "internal", "Response exceeds the 1048576 byte frame limit."},
    };
    for (const auto& C : Cases) {
        // The id is different for each tool, which shows that error answers carry the id of the
        // call they belong to.
        Client.Send(F.Call(C.Tool, QStringLiteral("id-%1").arg(C.Tool)));
        const QJsonObject Answer = Client.ReadMessage();
        EXPECT_EQ(Answer.value("id").toString(), QStringLiteral("id-%1").arg(C.Tool));
        EXPECT_EQ(ToolErrorOf(Answer), QJsonObject({{"code", C.Code}, {"message", C.Message}})) << C.Tool;
    }
    EXPECT_TRUE(F.Log.Has("connection 1: tool raising raised std::runtime_error"));
    // A pattern is used because the byte count depends on the message around the text. The count
    // of 1 makes sure the overrun is logged once.
    EXPECT_TRUE(F.Log.Lines().filter(QRegularExpression("^connection 1: tool_result over the frame limit \\(\\d+ bytes\\)$")).size() == 1);
    // The session goes on.
    Client.Send(F.Call("echo", "last", {{"a", 1}}));
    EXPECT_EQ(Client.ReadMessage().value("result").toObject(), QJsonObject({{"a", 1}}));
}

TEST(AISessionHandler, keepsOutsideTextFromForgingLogLines) {
    TSessionFixture F;
    TPipeClient Client;
    F.Open(Client);
    Client.Send(F.Call("line\nfeed"));
    EXPECT_EQ(ToolErrorOf(Client.ReadMessage()).value("code").toString(), "internal");
    // The JSON holds the escapes \r\n, so the frame is one valid line and the break appears when
    // the type is decoded. Written raw, the second half would look like a genuine log entry.
    Client.Send("{\"type\":\"x\\r\\nconnection 1: session opened\",\"id\":1}\n");
    EXPECT_EQ(Client.ReadMessage().value("code").toString(), "unknown_type");
    Client.Send("{\"type\":\"connect\",\"protocol_version\":\"1\\n2\"}\n");
    EXPECT_EQ(Client.ReadMessage().value("code").toString(), "parse_error");
    EXPECT_TRUE(F.Log.Has("connection 1: tool line\\u000afeed raised std::runtime_error"));
    for (const QString& Line : F.Log.Lines()) EXPECT_FALSE(Line.contains(u'\n') || Line.contains(u'\r')) << Line.toStdString();
}

TEST(AISessionHandler, answersProtocolErrorsAndKeepsTheConnection) {
    TSessionFixture F;
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    // These lines go one after another over a single connection, and one answer is read for each,
    // so a surplus answer would upset the next case. The blank lines before "Connect" therefore
    // prove that they get no reply. Blanks beyond the limit are an error all the same, since the
    // size counts before the content.
    const struct {
        QByteArray Line;
        const char* Code;
        const char* Message;
    } Cases[] = {
        {TSessionFixture::Call("who"), "not_connected", "No open session: send connect first."},
        {"{\"a\":1,}\n", "parse_error", "Message is not valid JSON."},
        {"\xFF\n", "parse_error", "Message is not valid JSON."},
        {"\n \r\n{\"type\":\"Connect\"}\n", "unknown_type", "Unknown message type."},
        {"{\"type\":1}\n", "parse_error", "Message could not be parsed."},
        {"{\"type\":\"tool_call\",\"id\":\"1\",\"tool\":\"who\",\"params\":null}\n", "parse_error",
         "Message could not be parsed."},
        {QByteArray(AIFrameLimit + 10, ' ') + "\n", "message_too_large", "Message exceeds the 1048576 byte frame limit."},
    };
    for (const auto& C : Cases) {
        Client.Send(C.Line);
        EXPECT_EQ(Client.ReadMessage(), QJsonObject({{"type", "error"}, {"code", C.Code}, {"message", C.Message}}))
            << C.Line.left(60).toStdString();
    }
    // The client is told no more than that parsing failed. The exact reason is in the log.
    EXPECT_TRUE(F.Log.Has("connection 1: parse_error: message has no non-empty \"type\" field"));
    // Still usable for a connect.
    Client.Send(F.ConnectLine());
    EXPECT_TRUE(Client.ReadMessage().value("ok").toBool());
}

TEST(AISessionHandler, closesAConnectionThatOpensNoSessionInTime) {
    // The time-out is looked at on a tick, so the tick of 20 ms has to be well below the 200 ms
    // under test.
    TSessionFixture F(20, 200);
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    QElapsedTimer T;
    T.start();
    EXPECT_TRUE(Client.WaitClosed(5000));
    // The timer starts after the connection is made and may miss part of the 200 ms. The bound of
    // 150 allows for that and still catches an immediate close.
    EXPECT_GE(T.elapsed(), 150);
    EXPECT_TRUE(F.Log.Has("connection 1: no session within 200 ms; closing"));
    EXPECT_TRUE(F.Observer->Events().isEmpty());
}

TEST(AISessionHandler, closesAnIdleSession) {
    // The connect time-out stays at 10 seconds, so the 300 ms of idling are what ends this
    // session.
    TSessionFixture F(20, 10000, 300);
    TPipeClient Client;
    F.Open(Client);
    EXPECT_TRUE(Client.WaitClosed(5000));
    EXPECT_TRUE(F.Observer->WaitFor("Disconnect 1 AI 7 idle_timeout"));
    EXPECT_TRUE(F.Log.Has("connection 1: closing the session (idle_timeout)"));
}

TEST(AISessionHandler, closesARevokedSessionAtItsNextFrameOrTick) {
    {
        // No tick during the test: the frame finds the change.
        TSessionFixture F(600000);
        TPipeClient Client;
        F.Open(Client);
        F.Auth->LastIdentity()->IsRevoked = true;
        Client.Send(F.Call("who"));
        EXPECT_TRUE(Client.WaitClosed());
        EXPECT_TRUE(F.Observer->WaitFor("Disconnect 1 AI 7 credentials_changed"));
    }
    {
        // The other way round: no frame is sent after the connect, so the tick must notice. The
        // check raises here, and a check that cannot be made ends the session just like a revoked
        // user.
        TSessionFixture F(20);
        TPipeClient Client;
        F.Open(Client);
        F.Auth->LastIdentity()->RaiseOnCheck = true;
        EXPECT_TRUE(Client.WaitClosed());
        EXPECT_TRUE(F.Observer->WaitFor("Disconnect 1 AI 7 credentials_changed"));
        EXPECT_TRUE(F.Log.Has("connection 1: identity check raised std::runtime_error"));
    }
}

TEST(AISessionHandler, letsTheObserverVetoASession) {
    TSessionFixture F;
    F.Observer->Veto = true;
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    Client.Send(F.ConnectLine());
    // The observer is asked before the success reply goes out, so the client gets a refusal and
    // not an "ok" followed by a close.
    EXPECT_EQ(Client.ReadMessage().value("code").toString(), "internal");
    EXPECT_TRUE(Client.WaitClosed());
    EXPECT_TRUE(F.Observer->WaitFor("ConnectFail 1 7 internal"));
    EXPECT_TRUE(F.Log.Has("connection 1: session observer raised std::runtime_error"));
    EXPECT_TRUE(F.Log.Has("connection 1: connect failed, the session observer refused connect_ok"));
    // The vetoed session did not open, so it may not be logged as closed either.
    EXPECT_FALSE(F.Log.Has("connection 1: session closed"));
}

TEST(AISessionHandler, reportsAnOutOfDateConnector) {
    TSessionFixture F;
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    // The leading zero is dropped when the version is read: 01.0.0 is kept as 1.0.0, which is
    // below the minimum of 1.2.3.
    Client.Send(F.ConnectLine("secret", "AI", 1, {{"connector_version", "01.0.0"}, {"connector_place", "claude_extension"}}));
    EXPECT_TRUE(Client.ReadMessage().value("ok").toBool());
    const auto Identity = F.Auth->LastIdentity();
    EXPECT_EQ(Identity->ConnectorSets, 1);
    EXPECT_EQ(Identity->Connector().State, acsExtensionOld);
    EXPECT_EQ(Identity->Connector().Version, "1.0.0");
    // The application is found from the machine the test runs on, so the pattern accepts any of
    // three answers.
    EXPECT_TRUE(F.Log.Lines().filter(QRegularExpression(
                    "^AI connector: 1\\.0\\.0 \\(claude_extension, (app unknown|Claude|ChatGPT)\\), Vexa needs 1\\.2\\.3 or later: out of date$"))
                    .size() == 1);
    // Closed without a disconnect message, so the end is reported as ConnectionLost and not as
    // Disconnect.
    Client.Close();
    ASSERT_TRUE(F.Observer->WaitFor("ConnectionLost 1 AI 7 pipe_broken"));
    std::lock_guard Lock(F.ConnectorLock);
    // 3 is the number of acsExtensionOld. The list is read as soon as ConnectionLost is seen, so
    // the connector callback for the end has to run before that event.
    EXPECT_EQ(F.ConnectorEvents, QStringList({"1 3 claude_extension 1", "1 3 claude_extension 0"}));
}

TEST(AISessionHandler, worksTheConnectorPlaceOutWhenNotGiven) {
    TSessionFixture F;
    TPipeClient Client;
    ASSERT_TRUE(Client.Connect(F.Server->PipePath()));
    // Exactly the minimum version, which counts as current. The callback is not used for a
    // connector that is up to date, so the list stays empty.
    Client.Send(F.ConnectLine("secret", "AI", 1, {{"connector_version", "1.2.3"}}));
    EXPECT_TRUE(Client.ReadMessage().value("ok").toBool());
    // The client is this test program, outside any AI application's folder.
    EXPECT_EQ(F.Auth->LastIdentity()->Connector().State, acsCurrent);
    EXPECT_FALSE(F.Auth->LastIdentity()->Connector().Place.isEmpty());
    std::lock_guard Lock(F.ConnectorLock);
    EXPECT_TRUE(F.ConnectorEvents.isEmpty());
}

TEST(AISessionHandler, reportsTheEndOfASessionByThePipesReason) {
    TSessionFixture F;
    TPipeClient Client;
    F.Open(Client);
    // Stopping the server under an open session is reported as a Disconnect with its own code, not
    // as a lost connection.
    ASSERT_TRUE(F.Server->Stop(5000));
    EXPECT_TRUE(F.Observer->WaitFor("Disconnect 1 AI 7 server_stopped"));
    // Started again so that the fixture's destructor has a running server to stop.
    F.Server->Start();
}

namespace {
// A sender whose every call fails, for the handler's own error texts.
class TFailingSender : public IAIPipeSender {
public:
    // Send and Close both throw, so whichever one the handler needs fails. The image queries just
    // return an empty path.
    bool Send(qint32, const QByteArray&) override { throw EAIPipeError("gone"); }
    void Close(qint32) override { throw EAIPipeError("gone"); }
    QString ClientImage(qint32) override { return {}; }
    QString ClientParentImage(qint32) override { return {}; }
};
} // namespace

TEST(AISessionHandler, raisesItsOwnErrorsForFailedFramesAndTicks) {
    TAISessionHandler Handler(std::make_shared<TFakeAuthenticator>(), std::make_shared<TAIToolRegistry>(),
                              std::make_shared<TFakeInfo>(), std::make_shared<TRecordingObserver>());
    // With no time allowed, a connection without a session is overdue at the first tick, and the
    // handler then has to close it.
    Handler.SetConnectTimeoutMs(0);
    const TAIPipeSenderPtr Sender = std::make_shared<TFailingSender>();
    TAIDecodedFrame Frame;
    Frame.Value = QJsonObject{{"type", "disconnect"}};
    // The order matters. The second case registers connection 1, and the third needs it still
    // there: the tick tries to close it and meets the failing sender again.
    const struct {
        std::function<void()> Call;
        const char* Text;
    } Cases[] = {
        {[&] { Handler.PipeFrame(Sender, 5, Frame); }, "frame for an unknown connection"},
        {[&] {
             Handler.PipeConnected(Sender, 1, false);
             Handler.PipeFrame(Sender, 1, Frame);
         },
         "session failed on connection 1: EAIPipeError"},
        {[&] { Handler.PipeTick(Sender); }, "session tick failed: EAIPipeError"},
    };
    for (const auto& C : Cases) {
        try {
            C.Call();
            ADD_FAILURE() << "no exception: " << C.Text;
        } catch (const EAISessionError& E) {
            // The handler's text names the class of the exception it caught but leaves out that
            // exception's own message, "gone".
            EXPECT_EQ(E.Message(), C.Text);
        }
    }
    Handler.PipeDisconnected(1, pdrConnectionLost);
    // A second report for a connection already removed must pass quietly. An exception from either
    // call would fail the test.
    Handler.PipeDisconnected(1, pdrConnectionLost);
}
