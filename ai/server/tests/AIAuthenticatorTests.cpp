// The authenticator behind the real pipe server and session handler, on an
// embedded test database with a provisioned AI user: the failed-login
// delay, refusals that neither count nor wait, the AI user's own
// connection, and sessions that end when the AI user changes.
#include "ai/server/AIAuthenticator.h"
#include "ai/server/AIPipeServer.h"
#include "ai/server/AIProtocol.h"
#include "ai/server/AISessionHandler.h"
#include "ai/server/tests/AIPipeTestSupport.h"
#include "ai/server/tests/AIUserFixture.h"
#include "core/db/SQLLog.h"
#include "testing/WaitBounds.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace aipipetest;

namespace {

using vexatest::AIUserTest;
using vexatest::S;

// SetUp stores this password for the AI user, so the tests know the right one without generating
// it.
const QString AuthPassword = QStringLiteral("Right-Pass-77");

// Records each pause; sleeps for real (through the system clock) once
// Real is set, and notes when that pause began and ended.
class TSwitchClock : public IAIAuthClock {
public:
    // The pause is noted before the sleep, and the lock is released in between. A test can
    // therefore read the list while a long pause is still running; holding the lock would block
    // Pauses until its end.
    void Pause(quint32 Ms) override {
        {
            std::lock_guard lock(FLock);
            FPauses.push_back(Ms);
        }
        if (Real) {
            BegunAt = Watch.elapsed();
            TAIAuthSystemClock().Pause(Ms);
            EndedAt = Watch.elapsed();
        }
    }
    std::vector<quint32> Pauses() {
        std::lock_guard lock(FLock);
        return FPauses;
    }
    // The pause runs on a thread of the server while the test sets Real and polls BegunAt, hence
    // the atomics. -1 in the two times means that no real pause has begun or ended yet.
    std::atomic<bool> Real{false};
    std::atomic<qint64> BegunAt{-1};
    std::atomic<qint64> EndedAt{-1};
    // Both times are read from this watch, so it has to be started before Real is set; SetUp does
    // that.
    QElapsedTimer Watch;

private:
    std::mutex FLock;
    std::vector<quint32> FPauses;
};

class TAuthState : public IAIDatabaseState {
public:
    bool Unlocked() override { return IsUnlocked.load(); }
    std::atomic<bool> IsUnlocked{true};
};

class TAuthConnection : public IAIUserConnection {
public:
    // Takes over the opened database, which then lives as long as the last holder of the shared
    // connection.
    explicit TAuthConnection(std::unique_ptr<TDB> Db) : FDb(std::move(Db)) {}
    TDB* Database() override { return FDb.get(); }

private:
    std::unique_ptr<TDB> FDb;
};

// Opens the test database as the named login (the embedded engine takes
// it without a password and enforces its rights).
class TAuthConnector : public IAIUserConnector {
public:
    explicit TAuthConnector(QString Path) : FPath(std::move(Path)) {}
    std::shared_ptr<IAIUserConnection> Open(const QString& UserName, const QString& Password) override {
        // Counted before anything can go wrong, so a count of 0 proves that a refused login never
        // got as far as its own connection.
        ++Opens;
        EXPECT_TRUE(Password.isEmpty()) << "a local file needs no password";
        // Runs before the database is opened, which is the point where a test can change the AI
        // user in the middle of a login.
        if (OnOpen) OnOpen();
        auto db = std::make_unique<TDB>();
        db->DBParams().Assign(QStringList{QStringLiteral("user_name=") + UserName});
        db->Open(FPath);
        return std::make_shared<TAuthConnection>(std::move(db));
    }
    std::atomic<int> Opens{0};
    // No lock guards this, so a test may assign it only while no login is running.
    std::function<void()> OnOpen;

private:
    QString FPath;
};

class TAuthInfo : public IAIDatabaseInfo {
public:
    QString DatabaseFileName() override { return QStringLiteral("/data/Test.vexa"); }
    QString VexaVersion() override { return QStringLiteral("9.1.0"); }
    QString ConnectorMinimum() override { return QStringLiteral("1.0.0"); }
};

class TAuthObserver : public IAISessionObserver {
public:
    void SessionEvent(const TAISessionEvent& E) override {
        {
            std::lock_guard lock(FLock);
            // The line is kind, user id and code, as in "1 5 auth_failed". An accepted connect has
            // an empty code, and trimmed removes the space left behind, giving "0 5".
            FEvents << QStringLiteral("%1 %2 %3").arg(int(E.Kind)).arg(E.UserId).arg(E.Code).trimmed();
        }
        FChanged.notify_all();
    }
    bool WaitFor(const QString& event) {
        std::unique_lock lock(FLock);
        // The predicate is checked before the first wait, so an event that came earlier is found
        // too. Events are never removed, which means that a second, identical event cannot be told
        // from the first.
        return FChanged.wait_for(lock, std::chrono::seconds(5), [&] { return FEvents.contains(event); });
    }
    QStringList Events() {
        std::lock_guard lock(FLock);
        return FEvents;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    QStringList FEvents;
};

// Builds the whole path from pipe client through server and session handler to the authenticator
// and the database. The clock, throttle, state, connector and observer are shared with the tests,
// which steer a login through them and read what it did.
class AIAuthenticatorTest : public AIUserTest {
protected:
    void SetUp() override {
        // The base comes first: provisioning the user and reaching its database file rely on what
        // it sets up.
        AIUserTest::SetUp();
        FId = Users().ProvisionWithPassword(AILogin(), aupAssistant, AuthPassword).IdUser;
        Clock->Watch.start();
        Connector = std::make_shared<TAuthConnector>(DatabaseFile());
        Authenticator = std::make_shared<TAIAuthenticator>(DB->DB(), State, Connector, Throttle);
        auto tools = std::make_shared<TAIToolRegistry>();
        // Answers the login the session's own connection works under.
        tools->Add(QStringLiteral("whoami"), [](const std::shared_ptr<IAIAuthIdentity>& identity, const QJsonObject&) {
            const auto user = std::dynamic_pointer_cast<IAIUserIdentity>(identity);
            // The tool works on the connection the identity carries and asks the engine who is
            // logged in, so its answer shows the real login and not just the name the client sent.
            TDB* db = user->Connection()->Database();
            return TAIToolOutcome::FromResult(
                {{"login", db->ReadFieldAsString(QStringLiteral("select CURRENT_USER from RDB$DATABASE")).trimmed()},
                 {"id", user->IdUser()}});
        });
        Handler = std::make_shared<TAISessionHandler>(Authenticator, tools, std::make_shared<TAuthInfo>(), Observer);
        Handler->SetOnLog(Log.Proc());
        Server = std::make_unique<TAIPipeServer>(AIDefaultPipeName, Handler);
        // The log and the tick interval are set before Start, while no client can be connected
        // yet.
        Server->SetOnLog(Log.Proc());
        Server->SetTickIntervalMs(100);
        Server->Start();
    }
    void TearDown() override {
        // Some tests stop and reset the server themselves, so it may already be gone here.
        if (Server) {
            EXPECT_TRUE(Server->Stop(10000));
        }
        // Taken down from the outside in: the server holds the handler, the handler holds the
        // authenticator, and the authenticator works on the base's database, which goes last.
        Server.reset();
        Handler.reset();
        Authenticator.reset();
        AIUserTest::TearDown();
    }

    // One connect on a new pipe connection; answers the refusal code, or
    // "ok" with the client left open in Client.
    QString Connect(TPipeClient& client, const QString& login, const QString& password, qint64* ms = nullptr) {
        EXPECT_TRUE(client.Connect(Server->PipePath()));
        QElapsedTimer watch;
        watch.start();
        client.Send(EncodeAIFrame(
            {{"type", "connect"}, {"protocol_version", 1}, {"login", login}, {"password", password}}));
        // The wait is longer than the thirty seconds a refusal can be held back, so a slow refusal
        // is not mistaken for a missing one.
        const QJsonObject answer = client.ReadMessage(40000);
        if (ms) *ms = watch.elapsed();
        if (answer.value("ok").toBool()) return QStringLiteral("ok");
        // The fallback text keeps an answer without a code apart from a real refusal code.
        return answer.value("code").toString(QStringLiteral("no answer"));
    }
    // For calls where only the code matters; the client lives no longer than this call, so no
    // session can be used afterwards.
    QString Connect(const QString& login, const QString& password) {
        TPipeClient client;
        return Connect(client, login, password);
    }

    qint32 FId = 0;
    TRuntimeFolderScope Runtime;
    std::shared_ptr<TSwitchClock> Clock = std::make_shared<TSwitchClock>();
    // Members are initialised in the order of declaration, so Clock has to stay above Throttle,
    // which takes it here.
    std::shared_ptr<TAIAuthThrottle> Throttle = std::make_shared<TAIAuthThrottle>(Clock);
    std::shared_ptr<TAuthState> State = std::make_shared<TAuthState>();
    std::shared_ptr<TAuthConnector> Connector;
    std::shared_ptr<TAIAuthenticator> Authenticator;
    std::shared_ptr<TAuthObserver> Observer = std::make_shared<TAuthObserver>();
    std::shared_ptr<TAISessionHandler> Handler;
    std::unique_ptr<TAIPipeServer> Server;
    TLogLines Log;
};

// The rows build on each other and must stay in order: Pauses is the full record so far, not the
// pause of one row. The accepted login in the fourth row adds none and resets the count, so the
// fifth starts at 1000 again. That row also shows that the login name is compared with its case.
TEST_F(AIAuthenticatorTest, wrongPasswordsWaitLongerEachTimeAndTheRightOneResets) {
    const struct {
        QString Login;
        QString Password;
        const char* Code;
        qint32 UserId; // as the session reports it
        std::vector<quint32> Pauses;
    } cases[] = {
        {AILogin(), QStringLiteral("wrong-1"), "auth_failed", FId, {1000}},
        {AILogin(), QStringLiteral("wrong-2"), "auth_failed", FId, {1000, 2000}},
        // Not the AI user's name: a failure all the same, without the id.
        {QStringLiteral("SOMEONE"), AuthPassword, "auth_failed", 0, {1000, 2000, 3000}},
        {AILogin(), AuthPassword, "ok", FId, {1000, 2000, 3000}},
        {QStringLiteral("claude"), AuthPassword, "auth_failed", 0, {1000, 2000, 3000, 1000}},
    };
    int connection = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Login.toStdString() + ' ' + c.Password.toStdString());
        TPipeClient client;
        ++connection;
        EXPECT_EQ(Connect(client, c.Login, c.Password), QLatin1String(c.Code));
        EXPECT_EQ(Clock->Pauses(), c.Pauses);
        const QString event = c.Code == QLatin1String("ok") ? QStringLiteral("0 %1").arg(c.UserId)
                                                             : QStringLiteral("1 %1 auth_failed").arg(c.UserId);
        EXPECT_TRUE(Observer->WaitFor(event)) << S(Observer->Events().join(u'|'));
    }
    EXPECT_EQ(Throttle->Failures(), 1);
    // Five attempts opened one connection: the password is checked first, and only the accepted
    // login reaches the connector.
    EXPECT_EQ(Connector->Opens.load(), 1);
}

TEST_F(AIAuthenticatorTest, theDelayGrowsBySecondsUpToThirty) {
    for (int i = 0; i < 32; ++i) {
        // Called directly, without the pipe, so each round is one login and the clock only records
        // its pause.
        const TAIAuthResult result = Authenticator->Authenticate(AILogin(), QStringLiteral("wrong-pass"));
        EXPECT_EQ(result.RefusalCode, QStringLiteral("auth_failed"));
        EXPECT_EQ(result.UserId, FId);
        EXPECT_EQ(result.Identity, nullptr);
    }
    const std::vector<quint32> pauses = Clock->Pauses();
    ASSERT_EQ(pauses.size(), 32u);
    // Failure n is at index n - 1: the thirtieth at index 29 is the first to reach the limit, and
    // the two after it stay there.
    for (const auto& [failure, ms] : {std::pair{1, 1000u}, {2, 2000u}, {3, 3000u}, {29, 29000u}, {30, 30000u},
                                      {31, 30000u}, {32, 30000u}})
        EXPECT_EQ(pauses[size_t(failure - 1)], ms) << failure;
    // An empty refusal code means that the login was accepted.
    EXPECT_EQ(Authenticator->Authenticate(AILogin(), AuthPassword).RefusalCode, QString());
    EXPECT_EQ(Throttle->Failures(), 0);
}

TEST_F(AIAuthenticatorTest, theRightPasswordOpensASessionOnTheAIUsersOwnLogin) {
    // Two earlier failures give the login something to reset; their two pauses are the ones still
    // counted below.
    Throttle->Failed();
    Throttle->Failed();
    TPipeClient client;
    qint64 ms = -1;
    ASSERT_EQ(Connect(client, AILogin(), AuthPassword, &ms), QStringLiteral("ok"));
    EXPECT_EQ(Clock->Pauses().size(), 2u); // no pause for the right one
    EXPECT_EQ(Throttle->Failures(), 0);
    client.Send(EncodeAIFrame({{"type", "tool_call"}, {"id", "w"}, {"tool", "whoami"}, {"params", QJsonObject()}}));
    const QJsonObject answer = client.ReadMessage();
    // The login comes from the engine, so this fails if the session works on the owner's
    // connection instead of the AI user's.
    EXPECT_EQ(answer.value("result").toObject(), QJsonObject({{"login", AILogin()}, {"id", FId}}));
}

TEST_F(AIAuthenticatorTest, refusalsForOtherReasonsNeitherWaitNorCount) {
    // Starting from two failures shows both mistakes: a refusal that counts would give 3, one that
    // resets would give 0.
    Throttle->Failed();
    Throttle->Failed();
    const size_t pausesBefore = Clock->Pauses().size();

    State->IsUnlocked = false;
    EXPECT_EQ(Connect(AILogin(), AuthPassword), QStringLiteral("db_locked"));
    State->IsUnlocked = true;

    Exec(QStringLiteral("delete from AIUSERS"));
    EXPECT_EQ(Connect(AILogin(), AuthPassword), QStringLiteral("no_ai_user"));
    // With no AI user left there is no id to report, so the result carries 0.
    EXPECT_EQ(Authenticator->Authenticate(AILogin(), AuthPassword).UserId, 0);

    EXPECT_EQ(Throttle->Failures(), 2);
    EXPECT_EQ(Clock->Pauses().size(), pausesBefore);
    EXPECT_EQ(Connector->Opens.load(), 0);
}

TEST_F(AIAuthenticatorTest, aDeactivatedUserIsRefusedWithTheRightPassword) {
    Exec(QStringLiteral("update USERS set USERACTIVE=0 where NAME='CLAUDE'"));
    EXPECT_EQ(Connect(AILogin(), AuthPassword), QStringLiteral("auth_failed"));
    // A switched-off user gets the same code as a wrong password and is counted the same way, so
    // the client cannot tell the two apart.
    EXPECT_EQ(Throttle->Failures(), 1);
    EXPECT_EQ(Connector->Opens.load(), 0);
}

TEST_F(AIAuthenticatorTest, aMalformedStoredHashIsAnInternalFailureThatDoesNotCount) {
    // Replaces the first two characters with zz. The salt keeps its length but is no longer hex,
    // so only the decoding can notice it.
    Exec(QStringLiteral("update AIUSERS set PASSWORDSALT='zz'||substring(PASSWORDSALT from 3) /*$NoCr*/"));
    EXPECT_EQ(Connect(AILogin(), AuthPassword), QStringLiteral("internal"));
    EXPECT_EQ(Throttle->Failures(), 0);
    EXPECT_TRUE(Clock->Pauses().empty());
}

TEST_F(AIAuthenticatorTest, stoppingTheListenerCutsAThirtySecondPause) {
    // Real is still false, so these 29 failures are counted without sleeping. The wrong login sent
    // below is the thirtieth and the first to sleep for real.
    for (int i = 0; i < 29; ++i)
        Throttle->Failed();
    Clock->Real = true;
    TPipeClient client;
    ASSERT_TRUE(client.Connect(Server->PipePath()));
    client.Send(EncodeAIFrame(
        {{"type", "connect"}, {"protocol_version", 1}, {"login", AILogin()}, {"password", "wrong-pass"}}));
    // Wait until the thirtieth failure's pause runs.
    QElapsedTimer wait;
    wait.start();
    while (Clock->BegunAt.load() < 0 && wait.elapsed() < vexatest::HangBoundMs)
        QThread::msleep(5);
    ASSERT_GE(Clock->BegunAt.load(), 0);
    // TSwitchClock notes the pause before it sets BegunAt, so the thirtieth entry is certain to be
    // in the list by now.
    ASSERT_EQ(Clock->Pauses().size(), 30u);
    EXPECT_EQ(Clock->Pauses().back(), 30000u);
    // Called while the session is inside its pause, so Stop can succeed in time only if the
    // request reaches the sleeping thread.
    EXPECT_TRUE(Server->Stop(vexatest::HangBoundMs));
    ASSERT_GE(Clock->EndedAt.load(), 0);
    // The pause ended before its thirty seconds ran out: the stop cut it.
    // Only a pause that waits out its slices regardless reaches this bound.
    EXPECT_LT(Clock->EndedAt.load() - Clock->BegunAt.load(), 30000 / 2);
    // Leaves no server behind, so TearDown does not stop it a second time.
    Server.reset();
}

TEST_F(AIAuthenticatorTest, aChangeOfTheAIUserEndsOpenSessionsAndLoginsInFlight) {
    TPipeClient client;
    ASSERT_EQ(Connect(client, AILogin(), AuthPassword), QStringLiteral("ok"));
    // The store tells the authenticator, as the AI host's forwarder does.
    TAIUsers(DB->DB(), std::make_shared<TAIUserGrants>(), nullptr, Authenticator).SetPassword(QStringLiteral("New-Pass-88"));
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_TRUE(Observer->WaitFor(QStringLiteral("2 %1 credentials_changed").arg(FId)))
        << S(Observer->Events().join(u'|'));
    // The old password is now a plain wrong one and counts as the first failure.
    EXPECT_EQ(Connect(AILogin(), AuthPassword), QStringLiteral("auth_failed"));
    EXPECT_EQ(Throttle->Failures(), 1);

    // A change while the connection is being opened refuses that login.
    Connector->OnOpen = [this] { Authenticator->AIUserChanged(FId, aucRightsChanged); };
    // The password is right and passes its check; the change arrives during Open and revokes the
    // login before it is answered. It counts as a failure, so the total becomes 2.
    EXPECT_EQ(Connect(AILogin(), QStringLiteral("New-Pass-88")), QStringLiteral("auth_failed"));
    EXPECT_EQ(Throttle->Failures(), 2);
    // Without this the next login would be refused as well, since the hook runs on each Open.
    Connector->OnOpen = {};
    EXPECT_EQ(Connect(AILogin(), QStringLiteral("New-Pass-88")), QStringLiteral("ok"));
    EXPECT_EQ(Throttle->Failures(), 0);
}

TEST_F(AIAuthenticatorTest, thePasswordReachesNoLogLine) {
    // Empties the SQL log first, so lines of earlier tests cannot take part in the search below.
    ResetSQLLogForTesting();
    QStringList steps;
    // Statements run on the test's thread and on those of the server, so the hook can be called
    // from several threads.
    std::mutex stepsLock;
    SetSQLStepHookForTesting([&](const QString& line) {
        std::lock_guard lock(stepsLock);
        steps << line;
    });
    QString password;
    // The fixture's user has a fixed password; removing it lets Provision generate a new one,
    // which is then searched for.
    Users().Remove();
    FId = Users().Provision(AILogin(), aupAssistant, password).IdUser;
    QString reissued;
    Users().ReissuePassword(reissued);
    // Sets the first generated password again, so it is the valid one for the logins below, while
    // the reissued one was valid in between and is searched for too.
    Users().SetPassword(password);
    // The wrong attempt contains the right password, so the one search also finds a log line that
    // quotes a refused login.
    for (const QString& tried : {password + u'x', password}) {
        TPipeClient client;
        Connect(client, AILogin(), tried);
    }
    TPipeClient client;
    ASSERT_EQ(Connect(client, AILogin(), password), QStringLiteral("ok"));
    client.Send(EncodeAIFrame({{"type", "tool_call"}, {"id", "w"}, {"tool", "whoami"}, {"params", QJsonObject()}}));
    EXPECT_FALSE(client.ReadMessage().isEmpty());
    client.Close();
    // The server stops before the hook is removed and the lists are read: its threads no longer
    // write, so steps can be read without its lock.
    ASSERT_TRUE(Server->Stop(10000));
    // The hook refers to locals of this test and must be gone before they are.
    SetSQLStepHookForTesting({});
    Server.reset();
    QStringList ring;
    for (const TSQLLogRingLine& line : SQLLogRingForTesting())
        ring << line.Line;
    // The logs ran: the AI user's connection was opened and used.
    EXPECT_FALSE(steps.isEmpty());
    EXPECT_FALSE(Log.Lines().isEmpty());
    for (const QString& lines : {steps.join(u'\n'), ring.join(u'\n'), SQLLogText(), Log.Lines().join(u'\n')})
        for (const QString& secret : {password, reissued})
            EXPECT_FALSE(lines.contains(secret)) << S(lines);
}

} // namespace
