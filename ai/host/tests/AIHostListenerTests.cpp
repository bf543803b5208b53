// The AI host with the program's real listeners on a real socket and an
// embedded database: the normal listener lets the AI user in, the auto-lock
// answers "db_locked" on the same socket until the database is back, a
// one-shot listener answers once, and the "AI" log keeps no secret.
#include "ai/host/AIHost.h"

#include "ai/host/AIHostLog.h"
#include "ai/server/AIProtocol.h"
#include "ai/server/tests/AIPipeTestSupport.h"
#include "ai/server/tests/AIUserFixture.h"
#include "core/db/ColumnCrypto.h"
#include "core/settings/Folders.h"
#include "core/settings/RuntimeFolder.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using aipipetest::TPipeClient;

// The log test searches for this same text written out again, so the two have to be changed
// together.
const QString AIPassword = QStringLiteral("Listen-Pass-55-secret");

// Sends a connect frame and sums up the reply in one word: "ok", the error code, "no code" for a
// refusal without one, or "no answer" after 20 seconds.
QString Answer(TPipeClient& Client, const QString& Password) {
    Client.Send(EncodeAIFrame(
        {{"type", "connect"}, {"protocol_version", 1}, {"login", "CLAUDE"}, {"password", Password}}));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        // Host and client share this thread, so events are handled between the short reads. A
        // plain blocking wait would hold up anything queued for the thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QByteArray line = Client.ReadLine(20);
        // Nothing arrived within 20 ms; this is not yet a failure, so the loop goes on until the
        // time limit.
        if (line.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        return o.value("ok").toBool() ? QStringLiteral("ok") : o.value("code").toString("no code");
    }
    return QStringLiteral("no answer");
}

// Fixture that runs a TAIHost with its real listeners against a private ini file, log folder and
// runtime folder. FLocked and FExits are the test's side of the host's callbacks: one steers the
// lock, the other counts requests to exit.
class AIHostListenerTest : public vexatest::AIUserTest {
protected:
    void SetUp() override {
        AIUserTest::SetUp();
        ResetSettingsForTesting();
        // Both paths are global; TearDown puts them back so that later tests do not use this
        // fixture's temporary folder.
        FSavedIni = IniFileName;
        FSavedLogs = LogsDir;
        IniFileName = FDir.File(QStringLiteral("Vexa.ini"));
        LogsDir = FDir.File(QStringLiteral("logs/"));
        Settings::Sync::FullLogs.Set(true);
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // PipeName must match the name that Path() appends to the runtime folder. The file is
        // written out when f is destroyed at the end of SetUp, before a test creates its host.
        f.write("[AI]\nEnabled=1\nPipeName=host-test\n");
    }
    void TearDown() override {
        // The host goes first because its callbacks capture this and hand out DB.
        FHost.reset();
        CloseAIHostLog();
        Settings::Sync::FullLogs.Reset();
        ResetSettingsForTesting();
        IniFileName = FSavedIni;
        LogsDir = FSavedLogs;
        AIUserTest::TearDown();
    }
    // Starts from the real program's callbacks and replaces those that would depend on a running
    // main window. A second call in one test would destroy the previous host.
    TAIHost& Host() {
        TAIHostProgram p = AIHostRealProgram();
        p.Database = [this]() -> TDB* { return DB.get(); };
        // Read through this at each call, so a test can change FLocked while the host is running.
        p.Locked = [this] { return FLocked; };
        p.UserAsked = [] { return false; };
        p.Ending = [] { return false; };
        p.SettingsLoaded = [] { return true; };
        p.Loading = [] { return false; };
        // Only counts the request and reports success; the test process itself keeps running.
        p.FileExit = [this] {
            ++FExits;
            return true;
        };
        p.ExitFlag = [] { return false; };
        p.SetExitFlag = [](bool) {};
        p.ProtocolStore = []() -> std::unique_ptr<IAIProtocolStore> { return nullptr; };
        FHost = std::make_unique<TAIHost>(nullptr, false, p, AIHostRealListeners());
        return *FHost;
    }
    QString Path() const { return RuntimeFolder() + QStringLiteral("host-test"); }
    // Each call uses a new client that is gone on return, so it tests one complete login. "no
    // socket" means that nothing could be reached at the path.
    QString Connect(const QString& Password = AIPassword) {
        TPipeClient c;
        if (!c.Connect(Path())) return QStringLiteral("no socket");
        return Answer(c, Password);
    }

    aipipetest::TRuntimeFolderScope FRuntime;
    vexatest::TempFolder FDir;
    QString FSavedIni, FSavedLogs;
    bool FLocked = false;
    int FExits = 0;
    std::unique_ptr<TAIHost> FHost;
};

TEST_F(AIHostListenerTest, theAutoLockAnswersDbLockedOnTheSameSocket) {
    Users().ProvisionWithPassword(AILogin(), aupAssistant, AIPassword);
    // A main database with a login password and a data password of its own.
    DB->Close();
    // The password goes into the parameters and the database is opened again, so that the main
    // connection really holds the secrets the log is searched for at the end.
    DB->DBParams().SetValue(QStringLiteral("Password"), QStringLiteral("Owner-Secret-77"));
    DB->Open(DatabaseFile());
    DB->SetPassword(DataPasswordBytes(QStringLiteral("Data-Secret-99")), craRijndael_128);
    TAIHost& h = Host();
    h.StartThreads();
    ASSERT_TRUE(h.Listening());
    EXPECT_EQ(Connect(), "ok");
    // The lock is in force before BeforeClose is called, as the host asks for it through its
    // callback.
    FLocked = true;
    h.BeforeClose();
    // While locked a listener exists but Listening() is false: that one speaks only of the normal
    // listener. Clients still connect and are told why they are refused.
    ASSERT_TRUE(h.FListener);
    EXPECT_FALSE(h.Listening());
    EXPECT_EQ(Connect(), "db_locked");
    FLocked = false;
    // Goes from the locked answer back to normal service without StopThreads in between.
    h.StartThreads();
    EXPECT_TRUE(h.Listening());
    EXPECT_EQ(Connect(), "ok");
    h.StopThreads();
    EXPECT_FALSE(h.FListener);
    EXPECT_EQ(Connect(), "no socket");
    ASSERT_TRUE(h.FinishAll());

    // Nothing secret reached the log of the whole session.
    const QString name = AIHostLogFileName();
    // Without a log the search for secrets would find nothing and prove nothing. The two texts
    // looked for first show that both listeners did write to it.
    ASSERT_FALSE(name.isEmpty());
    QFile log(name);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("AI listener: listening on")) << text.toStdString();
    EXPECT_TRUE(text.contains("answering db_locked on")) << text.toStdString();
    for (const char* secret : {"Owner-Secret-77", "Data-Secret-99", "Listen-Pass-55-secret"})
        EXPECT_FALSE(text.contains(secret)) << secret;
}

TEST_F(AIHostListenerTest, aOneShotListenerAnswersOnceThenStops) {
    // WriteOnly truncates, so this replaces the ini from SetUp. It is closed by hand because f
    // lives on while the host reads the file.
    QFile f(IniFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[AI]\nEnabled=0\nPipeName=host-test\n");
    f.close();
    TAIHost& h = Host();
    h.FDatabaseReady = true;
    // Gives a listener although the ini says Enabled=0, and marks it as one-shot.
    h.Activate(true, QString());
    ASSERT_TRUE(h.FListener);
    EXPECT_TRUE(h.FListener->OneShot());
    // No user was provisioned in this test. The refusal counts as the one answer, after which the
    // listener stops.
    EXPECT_EQ(Connect(), "no_ai_user");
    QElapsedTimer t;
    t.start();
    // The listener is taken down in the course of polling, not at once. The limit of 10 seconds
    // turns a hang into a failed check.
    while (h.FListener && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        h.Poll();
        QThread::msleep(10);
    }
    EXPECT_FALSE(h.FListener);
    EXPECT_EQ(Connect(), "no socket");
}

TEST_F(AIHostListenerTest, exitVexaAnswersThenClosesTheProgramAsFileExitDoes) {
    Users().ProvisionWithPassword(AILogin(), aupAssistant, AIPassword);
    TAIHost& h = Host();
    h.StartThreads();
    ASSERT_TRUE(h.Listening());
    // A client kept by the test instead of the Connect() helper, because the tool call has to
    // follow on the connection that logged in.
    TPipeClient c;
    ASSERT_TRUE(c.Connect(Path()));
    ASSERT_EQ(Answer(c, AIPassword), "ok");
    c.Send(EncodeAIFrame(
        {{"type", "tool_call"}, {"id", "1"}, {"tool", "exit_vexa"}, {"params", QJsonObject()}}));
    QJsonObject reply;
    QElapsedTimer t;
    t.start();
    while (reply.isEmpty() && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QByteArray line = c.ReadLine(20);
        if (!line.isEmpty()) reply = QJsonDocument::fromJson(line).object();
    }
    // The client gets its answer before the program closes, so the caller learns that the request
    // was accepted.
    EXPECT_TRUE(reply.value("result").toObject().value("closing").toBool())
        << QJsonDocument(reply).toJson().toStdString();
    EXPECT_NE(h.FExit.FPhase, aepNone);
    c.Close();
    t.restart();
    // Polling drives the exit on. The loop ends with the first FileExit, or after 20 seconds
    // without one.
    while (FExits == 0 && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        h.Poll();
        QThread::msleep(10);
    }
    EXPECT_EQ(FExits, 1);
    EXPECT_FALSE(h.FListener);
    EXPECT_EQ(h.FExit.FPhase, aepClosing);
    // A listener does not start again while the program closes.
    h.Start();
    EXPECT_FALSE(h.FListener);
}

} // namespace
