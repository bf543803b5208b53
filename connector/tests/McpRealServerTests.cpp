// vexa-mcp against the program's own pipe server and session handler: the
// built connector through the MCP test client, a stub authenticator and a
// one-tool registry on the server's side; and the connector's runtime
// folder rule against the program's.
#include "McpTestClient.h"
#include "McpTestEnvironment.h"

#include "ai/server/AIListener.h"
#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIPipeServer.h"
#include "ai/server/AISessionHandler.h"
#include "ai/server/AIToolRegistry.h"
#include "connector/McpRuntimeFolder.h"
#include "core/settings/RuntimeFolder.h"
#include "testing/TestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

// The identity handed to the session after a good login. It reports itself as not revoked at each
// check, so a session in these tests cannot end on that ground.
class TStubIdentity : public IAIAuthIdentity {
public:
    QString UserName() override { return QStringLiteral("assistant"); }
    bool Revoked() override { return false; }
};

// Knows one login and password pair and compares both exactly, case included. Changing the
// password in a client's environment is therefore enough to reach the refused branch.
class TStubAuthenticator : public IAIAuthenticator {
public:
    TAIAuthResult Authenticate(const QString& Login, const QString& Password) override {
        if (Login == "assistant" && Password == "secret")
            return TAIAuthResult::Accepted(std::make_shared<TStubIdentity>(), 7);
        return TAIAuthResult::Refused(QStringLiteral("auth_failed"), 0);
    }
};

// Fixed answers about the database and versions, so the session handler and the locked listener
// need no open database.
class TStubInfo : public IAIDatabaseInfo {
public:
    QString DatabaseFileName() override { return QStringLiteral("/data/Test.vexa"); }
    QString VexaVersion() override { return QStringLiteral("9.1.0"); }
    QString ConnectorMinimum() override { return QStringLiteral("1.0.0"); }
};

// Drops the session events; the tests judge by the connector's streams and by the server's own
// results instead.
class TStubObserver : public IAISessionObserver {
public:
    void SessionEvent(const TAISessionEvent&) override {}
};

// Sets (or, with no value, unsets) a variable of this process while it lives.
class TScopedEnv {
public:
    // Name is kept as a pointer and read again in the destructor, so it must outlive the object;
    // the callers pass string literals.
    TScopedEnv(const char* Name, std::optional<std::string> Value) : FName(Name) {
        // The old value is copied before anything is set, because the pointer from getenv may no
        // longer hold it after setenv or unsetenv.
        if (const char* old = std::getenv(Name)) FOld = old;
        if (Value)
            ::setenv(Name, Value->c_str(), 1);
        else
            ::unsetenv(Name);
    }
    // Puts back what the constructor found. Several guards in one scope are destroyed in reverse
    // order, so even two guards on the same variable would unwind correctly.
    ~TScopedEnv() {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    const char* FName;
    // Empty means the variable did not exist, which is not the same as existing with an empty
    // value: the first is unset again, the second set to "".
    std::optional<std::string> FOld;
};

// Takes the text of the first content entry of a tool result. The answer must be a result with
// such an entry; a JSON-RPC error has none, so those answers are compared through their error
// member or raw line.
std::string ToolText(const QJsonObject& Answer) {
    return Answer.value("result").toObject()["content"].toArray()[0].toObject()["text"].toString().toStdString();
}

// Writes the "arguments" member even when the object is empty. A test that needs a call without it
// has to spell out the line itself.
QJsonObject CallParams(const char* Tool, const QJsonObject& Arguments) {
    return QJsonObject{{"name", QString::fromLatin1(Tool)}, {"arguments", Arguments}};
}

// One server serves two connector processes in turn: the first has the right password and gets its
// tool result, the second a wrong one and gets the refusal as a tool error.
TEST(McpRealServer, logsInCallsAToolAndIsRefusedAWrongPassword) {
    TMcpTestEnvironment env;
    // The server runs in this process while the connector gets its variables from env.List(). Both
    // must see the same runtime folder, or they would look for the pipe in different places.
    TScopedEnv runtime("VEXA_RUNTIME_DIR", env.Vars["VEXA_RUNTIME_DIR"]);
    auto tools = std::make_shared<TAIToolRegistry>();
    // Echoes the query, so the expected answer proves that the arguments came through the
    // connector, the pipe and the session handler.
    tools->Add("search_notes", [](const auto&, const QJsonObject& Params) {
        return TAIToolOutcome::FromResult({{"notes", QJsonArray{}}, {"query", Params.value("query")}});
    });
    auto handler = std::make_shared<TAISessionHandler>(std::make_shared<TStubAuthenticator>(), tools,
                                                       std::make_shared<TStubInfo>(), std::make_shared<TStubObserver>());
    TAIPipeServer server(QString::fromStdString(env.Vars["VEXA_PIPE_NAME"]), handler);
    server.Start();
    // Checked before a connector starts: if the two sides disagreed on the path, the later
    // failures would not show the cause.
    ASSERT_EQ(server.PipePath().toStdString(), env.PipePath());

    TMcpTestClient client(VEXA_MCP_PROGRAM, env.List());
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(client.Initialize().contains("result"));
    client.Request(1, "tools/call", CallParams("search_notes", QJsonObject{{"query", "Ann"}}));
    const QJsonObject answer = client.AnswerFor(1);
    // A good result leaves "isError" out altogether; it is not sent as false.
    EXPECT_FALSE(answer.value("result").toObject().contains("isError"));
    // QJsonObject keeps its keys sorted, which is why "notes" comes before "query" whatever order
    // the tool used.
    EXPECT_EQ(ToolText(answer), "{\"notes\":[],\"query\":\"Ann\"}");
    EXPECT_TRUE(client.WaitForStdErr("vexa-mcp: connected to Vexa", 0));
    client.CloseStdIn();
    EXPECT_EQ(client.WaitExit(), 0);
    EXPECT_TRUE(client.WaitForStdErr("vexa-mcp: disconnected", 0));

    // Reaches the second client alone: the list is built anew for its constructor, and the first
    // process has already ended.
    env.Vars["VEXA_AI_PASSWORD"] = "wrong";
    TMcpTestClient refused(VEXA_MCP_PROGRAM, env.List());
    ASSERT_TRUE(refused.Start());
    // Initialize still succeeds with the wrong password; the refusal shows at the first tool call.
    ASSERT_TRUE(refused.Initialize().contains("result"));
    refused.Request(1, "tools/call", CallParams("search_notes", QJsonObject{{"query", "Ann"}}));
    const QJsonObject refusal = refused.AnswerFor(1);
    EXPECT_TRUE(refusal.value("result").toObject().value("isError").toBool());
    EXPECT_EQ(ToolText(refusal), "Check the AI login and password in the connector settings");
    // Standard input is still open here, so the connector must end by itself after a refused
    // login.
    EXPECT_EQ(refused.WaitExit(), 0);
    EXPECT_TRUE(server.Stop(10000));
}

// Both real sides: a call without "arguments" reaches Vexa, an unknown tool
// and a malformed line are JSON-RPC errors, and a locked listener's cause
// (the database checked after an unclean close) is what the client reads.
TEST(McpRealServer, speaksJsonRpcToTheClientAndPassesOnWhyTheDatabaseCannotBeUsed) {
    TMcpTestEnvironment env;
    TScopedEnv runtime("VEXA_RUNTIME_DIR", env.Vars["VEXA_RUNTIME_DIR"]);
    {
        // The enclosing block stops and destroys this server before the locked listener below
        // takes the same pipe name.
        auto tools = std::make_shared<TAIToolRegistry>();
        // Reports how many parameters arrived. For a call without "arguments" the count is 0, so
        // the tool got an empty object.
        tools->Add("whoami_and_permissions", [](const auto&, const QJsonObject& Params) {
            return TAIToolOutcome::FromResult({{"preset", "assistant"}, {"given", QJsonValue(Params.size())}});
        });
        auto handler = std::make_shared<TAISessionHandler>(std::make_shared<TStubAuthenticator>(), tools,
                                                           std::make_shared<TStubInfo>(),
                                                           std::make_shared<TStubObserver>());
        TAIPipeServer server(QString::fromStdString(env.Vars["VEXA_PIPE_NAME"]), handler);
        server.Start();
        TMcpTestClient client(VEXA_MCP_PROGRAM, env.List());
        ASSERT_TRUE(client.Start());
        // Sent before initialize on purpose: the connector must answer -32002 and still accept the
        // initialize that follows.
        client.Request(1, "tools/list");
        EXPECT_EQ(client.AnswerFor(1)["error"].toObject()["code"].toInt(), -32002);
        ASSERT_TRUE(client.Initialize().contains("result"));
        // Written by hand because CallParams would add an "arguments" member.
        client.Send("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":"
                    "\"whoami_and_permissions\"}}");
        EXPECT_EQ(ToolText(client.AnswerFor(2)), "{\"given\":0,\"preset\":\"assistant\"}");
        client.Request(3, "tools/call", CallParams("delete_all_notes", QJsonObject{}));
        EXPECT_EQ(client.RawAnswerFor(3), "{\"jsonrpc\":\"2.0\",\"id\":3,\"error\":{\"code\":-32602,"
                                          "\"message\":\"Unknown tool: delete_all_notes\"}}");
        // Cut off in the middle, so its id 4 cannot be taken from it and the answer carries a null
        // id. It is read as the next line, since there is no id to look it up by.
        client.Send("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":");
        std::string line;
        ASSERT_TRUE(client.ReadLine(line));
        EXPECT_EQ(line, "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}");
        client.CloseStdIn();
        EXPECT_EQ(client.WaitExit(), 0);
        EXPECT_TRUE(server.Stop(10000));
    }
    const QString checking = QStringLiteral("Vexa is checking the database because Vexa was not closed properly "
                                            "last time. Try again when the check is done and the database is open.");
    // Listens on the same pipe name but gets no tool registry or authenticator, just the cause to
    // pass on.
    auto locked = TAIListener::CreateLocked(QString::fromStdString(env.Vars["VEXA_PIPE_NAME"]),
                                            std::make_shared<TStubInfo>(), {}, checking);
    locked->Start();
    TMcpTestClient client(VEXA_MCP_PROGRAM, env.List());
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(client.Initialize().contains("result"));
    client.Request(1, "tools/call", CallParams("search_notes", QJsonObject{{"query", "Ann"}}));
    const QJsonObject answer = client.AnswerFor(1);
    // The cause arrives as a tool result marked as an error, not as a JSON-RPC error, and its text
    // must match word for word.
    EXPECT_TRUE(answer.value("result").toObject().value("isError").toBool());
    EXPECT_EQ(ToolText(answer), checking.toStdString());
    client.CloseStdIn();
    EXPECT_EQ(client.WaitExit(), 0);
    EXPECT_TRUE(locked->Stop(10000, {}));
}

// A call the client cancels: one that has not committed is given up (nothing
// written, no answer to the cancelled request), one that has committed keeps
// its write and its answer (a repeat of its id gets it without a second
// write), and the connection serves the next call either way.
TEST(McpRealServer, aCancelledCallIsGivenUpBeforeItsCommitAndKeptAfterIt) {
    TMcpTestEnvironment env;
    TScopedEnv runtime("VEXA_RUNTIME_DIR", env.Vars["VEXA_RUNTIME_DIR"]);
    // Atomic because the tool changes or reads them on a server thread while the test thread polls
    // them. They are declared before the server, so they outlive the calls that hold references to
    // them.
    std::atomic<int> started{0}, commits{0};
    std::atomic<bool> release{false};
    auto tools = std::make_shared<TAIToolRegistry>();
    // Waits, like a call waiting for the window, with the pipeline's stop test.
    const auto waitUntil = [](const std::function<bool()>& Done) {
        // The limit turns a hang into a failed expectation.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Done() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Asks once more, so the result says whether the condition holds now, not whether the loop
        // ran out of time.
        return Done();
    };
    tools->Add("create_note", [&](const auto&, const QJsonObject& Params) {
        ++started;
        // Ends the wait on release or on a stop, then goes on only if released. With release
        // false, a cancelled call returns here before the commit; with release already true, the
        // wait ends at once.
        if (!waitUntil([&] { return release.load() || AICurrentThreadStopping(); }) || !release.load())
            return TAIToolOutcome::FromError("internal", "stopped before the commit");
        // Stands for the write. The number goes into the answer, so a second run would show as
        // "written":2.
        const int written = ++commits;
        // Holds its answer until the client's cancellation has reached it.
        if (Params.value("title").toString() == "hold") waitUntil([] { return AICurrentThreadStopping(); });
        return TAIToolOutcome::FromResult({{"written", written}});
    });
    tools->Add("get_note", [](const auto&, const QJsonObject&) { return TAIToolOutcome::FromResult({{"id", 1}}); });
    auto handler = std::make_shared<TAISessionHandler>(std::make_shared<TStubAuthenticator>(), tools,
                                                       std::make_shared<TStubInfo>(), std::make_shared<TStubObserver>());
    TAIPipeServer server(QString::fromStdString(env.Vars["VEXA_PIPE_NAME"]), handler);
    server.Start();
    TMcpTestClient client(VEXA_MCP_PROGRAM, env.List());
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(client.Initialize().contains("result"));
    const auto cancel = [&](int Id) {
        client.Notify("notifications/cancelled", QJsonObject{{"requestId", Id}, {"reason", "user"}});
    };

    client.Request(1, "tools/call", CallParams("create_note", QJsonObject{{"title", "Plan"}}));
    // Makes sure the call is inside the tool before it is cancelled; otherwise it might still be
    // waiting its turn, which is another case.
    ASSERT_TRUE(waitUntil([&] { return started.load() == 1; }));
    cancel(1);
    EXPECT_TRUE(client.WaitForStdErr("vexa-mcp: asked Vexa to cancel the running call"));
    // One worker, in order: when the next call is answered the first has ended.
    client.Request(2, "tools/call", CallParams("get_note", QJsonObject{{"id", "1"}}));
    EXPECT_EQ(ToolText(client.AnswerFor(2)), "{\"id\":1}");
    // A wait of 0 is enough, as the answer to the later call has already come.
    EXPECT_TRUE(client.AnswerFor(1, 0).isEmpty());
    EXPECT_EQ(commits.load(), 0);

    // Set before the third request, so that call passes its wait and commits without a pause.
    release = true;
    client.Request(3, "tools/call", CallParams("create_note", QJsonObject{{"title", "hold"}}));
    // The cancellation must come after the commit, so the test waits for the count to reach 1
    // first.
    ASSERT_TRUE(waitUntil([&] { return commits.load() == 1; }));
    cancel(3);
    // The same id again after its cancellation: this is what asks for the kept answer.
    client.Request(3, "tools/call", CallParams("create_note", QJsonObject{{"title", "hold"}}));
    EXPECT_EQ(ToolText(client.AnswerFor(3)), "{\"written\":1}");
    EXPECT_EQ(commits.load(), 1);
    // Two starts for three create_note requests: one for id 1, one for id 3, none for the repeat.
    EXPECT_EQ(started.load(), 2);
    client.CloseStdIn();
    EXPECT_EQ(client.WaitExit(), 0);
    EXPECT_TRUE(server.Stop(10000));
}

// Asks both implementations for the folder under the same variables and compares the results as
// strings, so a difference as small as a trailing slash fails.
TEST(McpRealServer, findsTheRuntimeFolderTheProgramUses) {
    vexatest::TempFolder temp;
    const std::string base = temp.Path().toStdString();
    ::mkdir((base + "/xdg").c_str(), 0700);
    ::mkdir((base + "/tmp").c_str(), 0700);
    // Keeps the case with neither variable set inside the test's own folder if a side falls back
    // on the temporary directory.
    TScopedEnv tmp("TMPDIR", base + "/tmp");
    // The doubled and single trailing slashes check that both sides tidy a path alike. In the
    // first case both variables are set, to different folders, so the order of preference is
    // compared too.
    const struct {
        const char* Name;
        std::optional<std::string> Vexa, Xdg;
    } cases[] = {
        {"VEXA_RUNTIME_DIR set", base + "/own//", base + "/xdg"},
        {"XDG_RUNTIME_DIR only", std::nullopt, base + "/xdg/"},
        {"neither", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both guards live for one pass, so each case starts from the variables as the test found
        // them. An empty optional unsets the variable.
        TScopedEnv vexa("VEXA_RUNTIME_DIR", c.Vexa);
        TScopedEnv xdg("XDG_RUNTIME_DIR", c.Xdg);
        const std::string program = RuntimeFolder().toStdString();
        EXPECT_EQ(McpRuntimeFolder(), program);
        EXPECT_EQ(RuntimeFolderState(program), fsPrivate);
    }
}

} // namespace
