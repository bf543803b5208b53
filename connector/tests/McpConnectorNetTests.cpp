// The whole vexa-mcp program driven through the MCP test client, reaching
// the fake VexaPro over its socket in the test's runtime folder.
#include "McpFakeVexa.h"
#include "McpTestClient.h"
#include "McpTestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Builds the params object of a tools/call request. Tool is read as Latin-1, which is enough for
// plain ASCII tool names.
QJsonObject CallParams(const char* Tool, const QJsonObject& Arguments) {
    return QJsonObject{{"name", QString::fromLatin1(Tool)}, {"arguments", Arguments}};
}

class McpConnectorNet : public ::testing::Test {
protected:
    // The order of these members matters: Peer takes its socket path from Env while it is being
    // constructed. Destruction runs the other way, so the client goes first, then the peer, then
    // the environment.
    TMcpTestEnvironment Env;
    TMcpFakeVexa Peer{Env.PipePath()};
    std::unique_ptr<TMcpTestClient> Client;

    // Starts the connector and completes the MCP handshake. Tests set Env.Vars before this call,
    // because Env.List() is read here, and set Peer.Script before Peer.Start(), because the peer's
    // thread reads it without a lock.
    void Start() {
        Client = std::make_unique<TMcpTestClient>(VEXA_MCP_PROGRAM, Env.List());
        ASSERT_TRUE(Client->Start());
        ASSERT_TRUE(Client->Initialize().contains("result"));
    }
    // The peer's answer to a call, with the call's id put in.
    static TMcpFakeVexa::TAction Answer(const QJsonObject& Call, const std::string& Rest) {
        // Rest is pasted in as raw text, so number spellings such as 1e21 or -0 reach the
        // connector exactly as the test wrote them. Building the answer with Qt's JSON classes
        // would rewrite them first.
        return {"{\"type\":\"tool_result\",\"id\":\"" + Call.value("id").toString().toStdString() + "\"," + Rest +
                "}\n"};
    }
};

TEST_F(McpConnectorNet, aRefusedLoginAnswersEveryQueuedCallAndEnds) {
    // Refuse also closes the connection, so the peer reads nothing after the login.
    Peer.Script = [](const QJsonObject&, const std::string&, int) { return TMcpFakeVexa::Refuse("auth_failed"); };
    ASSERT_TRUE(Peer.Start());
    Start();
    // Queued together: input read after the stop is no longer handled.
    std::string lines;
    for (int id = 1; id <= 3; ++id)
        lines += RequestLine(id, "tools/call", CallParams("search_notes", QJsonObject{{"query", "x"}}), true) + "\n";
    ASSERT_TRUE(Client->SendRaw(lines));
    // The answers are compared as raw text, so the order of the members counts too: result, then
    // jsonrpc, then id.
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(Client->RawAnswerFor(id), "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"Check the AI "
                                            "login and password in the connector settings\"}],\"isError\":true},"
                                            "\"jsonrpc\":\"2.0\",\"id\":" +
                                                std::to_string(id) + "}");
    EXPECT_EQ(Client->WaitExit(), 0);
    // One line for three calls shows that no tool_call was sent after the refusal and that no
    // second login was tried.
    ASSERT_EQ(Peer.Lines().size(), 1u);
    EXPECT_EQ(Peer.Messages()[0].value("type").toString(), "connect");
}

TEST_F(McpConnectorNet, writesTheResultAsOneTextItemAndSaysFarewellAtTheEndOfInput) {
    Peer.Script = [](const QJsonObject& m, const std::string&, int) {
        // The farewell gets no reply, just a close. A message that is neither connect nor
        // disconnect is taken as a tool call.
        if (m.value("type") == "connect") return TMcpFakeVexa::Accept();
        if (m.value("type") == "disconnect") return TMcpFakeVexa::TAction{"", 0, true};
        // The odd number spellings show that the connector parses the result and writes it anew:
        // 1e21 becomes 1e+21, 0.10 becomes 0.1, -0 becomes 0 and 100E-2 becomes 1.
        return Answer(m, "\"result\":{\"contacts\":[{\"name\":\"Ann\",\"id\":\"C1\",\"score\":1e21,\"w\":0.10,"
                         "\"n\":-0,\"big\":100E-2}],\"total\":1}");
    };
    ASSERT_TRUE(Peer.Start());
    Start();
    Client->Request(1, "tools/call", CallParams("search_contacts", QJsonObject{{"query", "Ann"}}));
    EXPECT_EQ(Client->RawAnswerFor(1),
              "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"{\\\"contacts\\\":[{\\\"name\\\":\\\"Ann\\\","
              "\\\"id\\\":\\\"C1\\\",\\\"score\\\":1e+21,\\\"w\\\":0.1,\\\"n\\\":0,\\\"big\\\":1}],\\\"total\\\":1}\"}]"
              "},\"jsonrpc\":\"2.0\",\"id\":1}");
    ASSERT_TRUE(Peer.WaitForLines(2));
    // The id t0 is the connector's own. The client's id 1 appears only in the answer to the
    // client.
    EXPECT_EQ(Peer.Lines()[1], "{\"type\":\"tool_call\",\"id\":\"t0\",\"tool\":\"search_contacts\",\"params\":{"
                               "\"query\":\"Ann\"}}");
    Client->CloseStdIn();
    EXPECT_EQ(Client->WaitExit(), 0);
    ASSERT_TRUE(Peer.WaitForLines(3));
    EXPECT_EQ(Peer.Lines()[2], "{\"type\":\"disconnect\"}");
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: connected to Vexa", 0));
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: disconnected", 0));
}

TEST_F(McpConnectorNet, exitVexaEndsTheConnectionAfterItsAnswer) {
    Peer.Script = [](const QJsonObject& m, const std::string&, int) {
        if (m.value("type") == "connect") return TMcpFakeVexa::Accept();
        return Answer(m, "\"result\":{\"closing\":true}");
    };
    ASSERT_TRUE(Peer.Start());
    Start();
    Client->Request(1, "tools/call", CallParams("exit_vexa", QJsonObject{}));
    EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"{\\\"closing\\\":"
                                       "true}\"}]},\"jsonrpc\":\"2.0\",\"id\":1}");
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: connection ended after exit_vexa"));
    // WaitForClosed counts connections the other side ended. Standard input is still open here, so
    // the close comes from exit_vexa and not from the end of input.
    EXPECT_TRUE(Peer.WaitForClosed(1));
    Client->CloseStdIn();
    EXPECT_EQ(Client->WaitExit(), 0);
    // Closed already: no farewell on a connection that is gone.
    for (const auto& m : Peer.Messages())
        EXPECT_NE(m.value("type").toString(), "disconnect");
}

// Peer is never started in this test, so nothing listens on the socket.
TEST_F(McpConnectorNet, exitVexaWithNothingListeningIsClosingWithoutAWakeUp) {
    // With this setting a search_notes call does run xdg-open, as the opener test below shows.
    // Here it makes the missing marker meaningful: exit_vexa must not start the program just to
    // close it.
    Env.Vars["VEXA_ACTIVATE"] = "true";
    const std::string marker = Env.Root() + "/opener-ran";
    Env.WriteProgram("xdg-open", "touch '" + marker + "'\nexit 0\n");
    Start();
    Client->Request(1, "tools/call", CallParams("exit_vexa", QJsonObject{}));
    EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"{\\\"closing\\\":"
                                       "true}\"}]},\"jsonrpc\":\"2.0\",\"id\":1}");
    Client->CloseStdIn();
    EXPECT_EQ(Client->WaitExit(), 0);
    struct stat st{};
    EXPECT_NE(::stat(marker.c_str(), &st), 0);
}

} // namespace

namespace {

// The connector blocks its stop signals for its own signal thread; the
// opener (and VexaPro after it) must not inherit that, nor the credentials.
TEST_F(McpConnectorNet, theOpenerStartsWithDefaultSignalsAndWithoutTheCredentials) {
    // Nothing listens here either, so the call has to go through the opener. The script records
    // its signal state and its environment, then fails on purpose with exit code 1.
    Env.Vars["VEXA_ACTIVATE"] = "true";
    const std::string status = Env.Root() + "/opener-status";
    const std::string environment = Env.Root() + "/opener-env";
    // Read with builtins only: the shell blocks every signal around a fork.
    Env.WriteProgram("xdg-open", "while read -r line; do case $line in Sig*) echo \"$line\";; esac; done < /proc/$$/status > '" +
                                     status + "'\nenv > '" + environment + "'\nexit 1\n");
    Start();
    Client->Request(1, "tools/call", CallParams("search_notes", QJsonObject{{"query", "x"}}));
    EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"Vexa could not be "
                                       "started: the desktop could not open the vexaai:// link (xdg-open ended with "
                                       "exit code 1). Start Vexa manually, then try again; starting it once also "
                                       "registers the link again.\"}],\"isError\":true},\"jsonrpc\":\"2.0\",\"id\":1}");
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: waking Vexa failed: xdg-open ended with exit code 1", 0));
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: " + Env.PipePath() + " is not listening yet, waking Vexa", 0));
    QFile file(QString::fromStdString(status));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    // The mask is printed as 16 hexadecimal digits, and all zeros means that no signal is blocked.
    EXPECT_TRUE(text.contains(QRegularExpression("SigBlk:\\s+0000000000000000"))) << text.toStdString();
    // SIGPIPE (bit 13) is not ignored.
    const QString ignored = text.section("SigIgn:", 1).trimmed().left(16);
    // Signal n has bit n - 1 in the mask, so SIGPIPE, number 13, is 1 << 12. A mask of
    // 0000000000001000 would fail here.
    EXPECT_EQ(ignored.toULongLong(nullptr, 16) & (1ull << 12), 0u) << text.toStdString();
    QFile env(QString::fromStdString(environment));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    const QByteArray variables = env.readAll();
    // Finding this variable proves that the environment was really written. Without it the two
    // checks for missing credentials would also pass on an empty file.
    EXPECT_TRUE(variables.contains("VEXA_PIPE_NAME="));
    EXPECT_FALSE(variables.contains("VEXA_AI_LOGIN"));
    EXPECT_FALSE(variables.contains("VEXA_AI_PASSWORD"));
    Client->CloseStdIn();
    EXPECT_EQ(Client->WaitExit(), 0);
}

} // namespace
