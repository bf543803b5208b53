/*
 * Runs the built connector as a child process, writes JSON-RPC lines to its standard input and
 * checks what comes back, often byte for byte. A test adjusts Env first and then calls Start,
 * which builds the client from it and normally opens the session, so later changes to Env do not
 * reach that process. Two executables are used: the connector itself, and one with a test channel
 * that echoes each call it serves and logs it on standard error. Counting those log lines is how
 * the tests prove that a call ran once or not at all. Raw comparisons rely on a fixed member
 * order: results put "result" first, errors put "jsonrpc" first.
 */
#include "McpTestClient.h"
#include "McpTestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

namespace {

// The real connector, for what needs no answer from Vexa: the protocol, the catalogue, line
// limits, signals and configuration texts.
const char* const Program = VEXA_MCP_PROGRAM;
// The same front with the test channel behind it. It answers a call with the tool, its checked
// parameters and two fixed members; a search_notes query of "refuse" or "throw" makes it refuse
// the login or throw.
const char* const ChannelChild = VEXA_MCP_CHANNEL_CHILD;

// The "arguments" member is present even when empty, so tests of a missing or wrongly typed one
// build their parameters themselves.
QJsonObject CallParams(const char* Tool, const QJsonObject& Arguments) {
    return QJsonObject{{QStringLiteral("name"), QString::fromLatin1(Tool)},
                       {QStringLiteral("arguments"), Arguments}};
}

// Expects a tool result with at least one content entry. Validation failures fit as well, since
// they come as results with a text and not as JSON-RPC errors.
std::string ToolText(const QJsonObject& Answer) {
    return Answer.value("result")
        .toObject()["content"]
        .toArray()[0]
        .toObject()["text"]
        .toString()
        .toStdString();
}

// Nothing but JSON objects on standard output, every diagnostic line ours.
void ExpectCleanStreams(TMcpTestClient& Client) {
    for (const auto& line : Client.StdOutLines()) {
        QJsonParseError error;
        // Parsing alone is not enough: an array would parse too, so the check also asks for an
        // object.
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_TRUE(error.error == QJsonParseError::NoError && doc.isObject()) << line;
    }
    // rfind with position 0 can match at the start of the line only, so this is a test for the
    // prefix.
    for (const auto& line : Client.StdErrLines())
        EXPECT_EQ(line.rfind("vexa-mcp: ", 0), 0u) << line;
}

// Gives each test a fresh environment and one client at a time. The client is made in Start, not
// in a SetUp, so that a test can change Env first.
class McpServerProcess : public ::testing::Test {
protected:
    TMcpTestEnvironment Env;
    // Empty until Start. A second Start replaces the client, which the signal test uses to run
    // three processes in turn.
    std::unique_ptr<TMcpTestClient> Client;
    // Opens the session as a client does, unless the test is about what
    // comes before that.
    void Start(const char* Path = Program, bool Open = true) {
        Client = std::make_unique<TMcpTestClient>(Path, Env.List());
        // A failing ASSERT returns from Start, not from the test that called it.
        ASSERT_TRUE(Client->Start());
        if (Open) ASSERT_TRUE(Client->Initialize().contains("result"));
    }
};

// Compares the whole tool list with the expected file, then checks its structure, so an edit to
// both that breaks a rule for tools is still caught.
TEST_F(McpServerProcess, listsTheCatalogueByteForByte) {
    Start();
    QFile expected(QStringLiteral(VEXA_MCP_TESTS_DIR "/ToolsList.expected.json"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    // Trimmed because the list is placed inside a one-line answer, where the file's final newline
    // would not match.
    const std::string tools = expected.readAll().trimmed().toStdString();
    Client->Request(1, "tools/list");
    EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":" + tools + ",\"jsonrpc\":\"2.0\",\"id\":1}");
    // A cursor that is a string is accepted and the full list comes back again; the number 5
    // further down is refused.
    Client->Request(2, "tools/list", QJsonObject{{"cursor", "next"}});
    QJsonObject answer = Client->AnswerFor(2);
    // The checks an MCP client makes of every tool.
    QJsonArray list = answer["result"].toObject()["tools"].toArray();
    // An ASSERT, because entries 1 and 14 are read by index below.
    ASSERT_EQ(list.size(), 15);
    std::set<QString> names;
    for (const auto& t : list) {
        QJsonObject tool = t.toObject();
        EXPECT_FALSE(tool["name"].toString().isEmpty());
        names.insert(tool["name"].toString());
        QJsonObject schema = tool["inputSchema"].toObject();
        EXPECT_EQ(schema["type"].toString(), "object");
        QJsonObject properties = schema["properties"].toObject();
        // A required name that is missing from the properties would ask for an argument the schema
        // does not describe.
        for (const auto& r : schema["required"].toArray())
            EXPECT_TRUE(properties.contains(r.toString())) << r.toString().toStdString();
        QJsonObject annotations = tool["annotations"].toObject();
        // Hints must be true booleans; the title is the one annotation that holds text.
        for (auto it = annotations.begin(); it != annotations.end(); ++it)
            if (it.key() != "title") {
                EXPECT_TRUE(it.value().isBool()) << it.key().toStdString();
            }
    }
    // The set drops duplicates, so 15 names for 15 tools means each name is used once.
    EXPECT_EQ(names.size(), 15u);
    // The two entries are picked by position, so a change in the order of the catalogue has to be
    // followed here.
    EXPECT_FALSE(list[1].toObject()["inputSchema"].toObject().contains("required"));        // search_contacts
    EXPECT_FALSE(list[14].toObject()["annotations"].toObject().contains("idempotentHint")); // exit_vexa
    Client->Request(3, "tools/list", QJsonObject{{"cursor", 5}});
    EXPECT_EQ(
        Client->RawAnswerFor(3),
        "{\"jsonrpc\":\"2.0\",\"id\":3,\"error\":{\"code\":-32602,\"message\":\"Invalid tools/list request "
        "parameters\"}}");
    ExpectCleanStreams(*Client);
}

// Four versions are agreed to as asked. An unknown one, older or newer, is answered with
// 2025-11-25: asking for 2023-01-01 and for 2099-12-31 gives the same reply.
TEST_F(McpServerProcess, answersInitializeWithTheAgreedVersion) {
    // Opened without an initialize, as the test sends its own.
    Start(Program, false);
    struct Case {
        const char* asked;
        const char* answered;
    } cases[] = {{"2024-11-05", "2024-11-05"}, {"2025-11-25", "2025-11-25"}, {"2024-10-07", "2024-10-07"},
                 {"2025-06-18", "2025-06-18"}, {"2023-01-01", "2025-11-25"}, {"2099-12-31", "2025-11-25"}};
    int id = 10;
    // Six initialize requests go over one connection with ids 10 to 15, so a repeated initialize
    // must be answered like the first.
    for (const auto& c : cases) {
        QJsonObject params{{"protocolVersion", c.asked},
                           {"capabilities", QJsonObject()},
                           {"clientInfo", QJsonObject{{"name", "c"}, {"version", "1"}}}};
        Client->Request(id, "initialize", params);
        EXPECT_EQ(Client->RawAnswerFor(id),
                  std::string("{\"result\":{\"protocolVersion\":\"") + c.answered +
                      "\",\"capabilities\":{\"tools\":{}},\"serverInfo\":{"
                      "\"name\":\"vexa-mcp\",\"version\":\"1.0.0\"}},\"jsonrpc\":\"2.0\",\"id\":" +
                      std::to_string(id) + "}");
        ++id;
    }
    // Leaves out "clientInfo", which makes the parameters invalid although the version is known.
    Client->Send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":"
                 "\"2025-06-18\",\"capabilities\":{}}}");
    EXPECT_EQ(Client->RawAnswerFor(1), "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32602,\"message\":"
                                       "\"Invalid initialize request parameters\"}}");
}

// Sends a table of faulty and unanswerable lines over one connection, which must go on serving
// after each of them.
TEST_F(McpServerProcess, answersMalformedRequestsWithTheirJsonRpcErrors) {
    Start(ChannelChild);
    // Unreadable lines and malformed envelopes are answered with a null id, even where an id could
    // be read, as in the line with id 2 and an extra member.
    const std::string parse = "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}";
    const std::string invalid =
        "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid Request\"}}";
    // For requests whose envelope is sound but whose method or parameters are not: these get their
    // own id back.
    auto error = [](const std::string& Id, int Code, const std::string& Text) {
        return "{\"jsonrpc\":\"2.0\",\"id\":" + Id + ",\"error\":{\"code\":" + std::to_string(Code) +
               ",\"message\":\"" + Text + "\"}}";
    };
    // Neighbouring cases mark the borders. The id 9007199254740992 is 2^53, one above the largest
    // integer a double keeps apart from its neighbours, and is refused like 1.5. As "params", 7
    // breaks the envelope and gives -32600 with a null id, while [] gives -32602 with the
    // request's id.
    struct Case {
        std::string line, answer; // an empty answer: none is due
    } cases[] = {
        {"{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"ping\"", parse},
        {"\xff\xfe garbage", parse},
        {"[{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}]", invalid},
        {"[]", invalid},
        {"42", invalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}", invalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":1.5,\"method\":\"ping\"}", invalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":9007199254740992,\"method\":\"ping\"}", invalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"ping\"}", invalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\",\"extra\":1}", invalid},
        {"{\"jsonrpc\":\"1.0\",\"id\":3,\"method\":\"ping\"}", invalid},
        {"{\"id\":3,\"method\":\"ping\"}", invalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":5}", invalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":3}", invalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"ping\",\"params\":7}", invalid},
        {"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\",\"id2\":1}", invalid},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"ping\",\"params\":[]}", error("5", -32602, "Invalid params")},
        {"{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"ping\",\"params\":{\"_meta\":{\"progressToken\":1.5}}}",
         error("6", -32602, "Invalid params")},
        {"{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"ping\",\"params\":{\"_meta\":3}}",
         error("6", -32602, "Invalid params")},
        {"{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"tools/call\",\"params\":{\"arguments\":{}}}",
         error("10", -32602, "Invalid tools/call request parameters")},
        {"{\"jsonrpc\":\"2.0\",\"id\":11,\"method\":\"tools/call\",\"params\":{\"name\":\"get_note\",\"arguments\":[]}}",
         error("11", -32602, "Invalid tools/call request parameters")},
        {"{\"jsonrpc\":\"2.0\",\"id\":12,\"method\":\"tools/call\",\"params\":{\"name\":\"delete_everything\"}}",
         error("12", -32602, "Unknown tool: delete_everything")},
        {"{\"jsonrpc\":\"2.0\",\"id\":13,\"method\":\"tools/list\",\"params\":{\"cursor\":false}}",
         error("13", -32602, "Invalid tools/list request parameters")},
        {"{\"jsonrpc\":\"2.0\",\"id\":14,\"method\":\"resources/list\"}", error("14", -32601, "Method not found")},
        // Responses and notifications are never answered, whatever they say.
        {"{\"jsonrpc\":\"2.0\",\"id\":4,\"result\":{}}", ""},
        {"{\"jsonrpc\":\"2.0\",\"id\":4,\"error\":{\"code\":1,\"message\":\"x\"}}", ""},
        {"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/unknown\"}", ""},
        {"", ""},
    };
    // One case at a time, each followed by a ping: what comes before the
    // ping's answer is exactly the case's answer.
    int ping = 1000;
    for (const auto& c : cases) {
        Client->Send(c.line);
        // The first ping has id 1001, well away from the ids in the table, so its answer cannot be
        // mistaken for a case's.
        Client->Request(++ping, "ping");
        std::string line;
        // With no answer due, the next line read must already be the ping's; a stray answer would
        // fail the comparison there.
        if (!c.answer.empty()) {
            ASSERT_TRUE(Client->ReadLine(line)) << c.line;
            EXPECT_EQ(line, c.answer) << c.line;
        }
        ASSERT_TRUE(Client->ReadLine(line)) << c.line;
        EXPECT_EQ(line, "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(ping) + "}") << c.line;
    }
    // A tool call without "arguments" is served: the member is optional.
    Client->Send("{\"jsonrpc\":\"2.0\",\"id\":20,\"method\":\"tools/call\",\"params\":{\"name\":\"whoami_and_permissions\"}}");
    // The missing "arguments" reach the channel as an empty object.
    EXPECT_EQ(ToolText(Client->AnswerFor(20)),
              "{\"tool\":\"whoami_and_permissions\",\"params\":{},\"activate\":true,\"n\":1e+21}");
    // The same omission for a tool that requires an id. The envelope is valid, so the failure is a
    // tool result with a text, not a JSON-RPC error.
    Client->Send("{\"jsonrpc\":\"2.0\",\"id\":21,\"method\":\"tools/call\",\"params\":{\"name\":\"get_note\"}}");
    EXPECT_EQ(ToolText(Client->AnswerFor(21)),
              "MCP error -32602: Input validation error: Invalid arguments for tool get_note: Invalid input: "
              "expected string, received undefined at id");
    Client->CloseStdIn();
    EXPECT_EQ(Client->WaitExit(), 0);
    ExpectCleanStreams(*Client);
}

// Tries listing, calling, an unknown method and a ping before the session is open, then shows that
// a proper initialize still opens it.
TEST_F(McpServerProcess, servesOnlyPingsUntilTheSessionIsInitialized) {
    Start(Program, false);
    Client->Request(1, "tools/list");
    EXPECT_EQ(Client->RawAnswerFor(1), "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32002,\"message\":"
                                       "\"Server not initialized: send initialize first\"}}");
    Client->Request(2, "tools/call", CallParams("search_notes", QJsonObject{{"query", "x"}}));
    EXPECT_EQ(Client->AnswerFor(2)["error"].toObject()["code"].toInt(), -32002);
    // This method does not exist, yet the answer is -32002 and not -32601: the session state is
    // checked before the method is looked up.
    Client->Request(3, "resources/list");
    EXPECT_EQ(Client->AnswerFor(3)["error"].toObject()["code"].toInt(), -32002);
    Client->Request(4, "ping");
    EXPECT_EQ(Client->RawAnswerFor(4), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":4}");
    // A refused initialize opens nothing either.
    Client->Request(5, "initialize", QJsonObject{{"protocolVersion", "2025-06-18"}});
    EXPECT_EQ(Client->AnswerFor(5)["error"].toObject()["code"].toInt(), -32602);
    Client->Request(6, "tools/list");
    EXPECT_EQ(Client->AnswerFor(6)["error"].toObject()["code"].toInt(), -32002);
    // The refused attempt must not spoil the connection for a correct one.
    ASSERT_TRUE(Client->Initialize().contains("result"));
    Client->Request(7, "tools/list");
    EXPECT_EQ(Client->AnswerFor(7)["result"].toObject()["tools"].toArray().size(), 15);
}

TEST_F(McpServerProcess, echoesIdsWithTheirTypeAcrossLineEndings) {
    Start();
    // One block with CR LF endings, empty lines and plain LF endings, so the program has to split
    // the lines itself.
    Client->SendRaw("{\"jsonrpc\":\"2.0\",\"id\":\"7\",\"method\":\"ping\"}\r\n\n\r\n"
                    "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\n"
                    "{\"jsonrpc\":\"2.0\",\"id\":-3,\"method\":\"resources/list\"}\n"
                    "{\"jsonrpc\":\"2.0\",\"id\":\"\xc3\xa9\",\"method\":\"ping\"}\n");
    // The string "7" and the number 7 are two requests, and each answer must carry the id in the
    // type it came with.
    EXPECT_EQ(Client->RawAnswerFor(QJsonValue("7")), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":\"7\"}");
    EXPECT_EQ(Client->RawAnswerFor(7), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":7}");
    EXPECT_EQ(Client->RawAnswerFor(-3),
              "{\"jsonrpc\":\"2.0\",\"id\":-3,\"error\":{\"code\":-32601,\"message\":\"Method not found\"}}");
    EXPECT_EQ(Client->RawAnswerFor(QJsonValue(QString::fromUtf8("\xc3\xa9"))),
              "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":\"\xc3\xa9\"}");
}

// Shows the order of the checks by sending good and bad calls while the login is missing: tool
// name and arguments are judged first, the configuration after them.
TEST_F(McpServerProcess, checksArgumentsBeforeTheMissingConfiguration) {
    // Has to come before Start, which takes the environment for the new process.
    Env.Vars.erase("VEXA_AI_LOGIN");
    Start();
    Client->Request(1, "tools/call", CallParams("get_note", QJsonObject{{"id", "5"}}));
    QJsonObject answer = Client->AnswerFor(1);
    // The arguments are valid, so this call gets as far as the missing login.
    EXPECT_EQ(ToolText(answer),
              "The AI login and password are not set in the connector settings. Vexa shows them "
              "when you create the AI assistant user.");
    EXPECT_TRUE(answer["result"].toObject()["isError"].toBool());
    // The id is a number where a string is required. The login is still missing, but the answer
    // names the argument, so the validation ran first.
    Client->Request(2, "tools/call", CallParams("get_note", QJsonObject{{"id", 5}}));
    EXPECT_EQ(ToolText(Client->AnswerFor(2)),
              "MCP error -32602: Input validation error: Invalid arguments for tool "
              "get_note: Invalid input: expected string, received number at id");
    // Differs from a real tool in case only: names are matched exactly.
    Client->Request(3, "tools/call", QJsonObject{{"name", "Get_Note"}});
    EXPECT_EQ(Client->RawAnswerFor(3), "{\"jsonrpc\":\"2.0\",\"id\":3,\"error\":{\"code\":-32602,\"message\":"
                                       "\"Unknown tool: Get_Note\"}}");
    // Arguments that are not an object fail as a protocol error, unlike the wrongly typed id
    // above, which gives a tool result.
    Client->Request(4, "tools/call", QJsonObject{{"name", "get_note"}, {"arguments", "x"}});
    EXPECT_EQ(Client->RawAnswerFor(4), "{\"jsonrpc\":\"2.0\",\"id\":4,\"error\":{\"code\":-32602,\"message\":"
                                       "\"Invalid tools/call request parameters\"}}");
}

TEST_F(McpServerProcess, standInChannelAnswersValidCalls) {
    Start();
    // Arguments are in order and the login is set, so the call gets as far as looking for Vexa,
    // which is not there and must not be started.
    Client->Request(1, "tools/call", CallParams("search_notes", QJsonObject{{"query", "x"}}));
    EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"Vexa does "
                                       "not appear to be running, and this "
                                       "connector is set not to start it automatically. Start Vexa manually, "
                                       "then try again.\"}],\"isError\":"
                                       "true},\"jsonrpc\":\"2.0\",\"id\":1}");
    // With nothing running, a request to exit counts as done: the answer is a plain result without
    // "isError", unlike the search above.
    Client->Request(2, "tools/call", CallParams("exit_vexa", QJsonObject{{"force", true}}));
    EXPECT_EQ(Client->RawAnswerFor(2),
              "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"{\\\"closing\\\":true}"
              "\"}]},\"jsonrpc\":\"2.0\",\"id\":2}");
}

// Closing standard input must not drop accepted work: the program answers what it has read and
// then ends with code 0.
TEST_F(McpServerProcess, answersEveryQueuedCallAfterTheEndOfInput) {
    Start(ChannelChild);
    // The extra argument "x" is not in the expected answers below, so arguments the tool does not
    // know are removed before the channel sees them.
    for (int id = 1; id <= 3; ++id)
        Client->Request(id, "tools/call",
                        CallParams("get_note", QJsonObject{{"id", QString::number(id)}, {"x", 1}}));
    Client->Request(4, "ping");
    Client->CloseStdIn();
    // The ping overtakes the queued calls; those come in request order.
    std::string first;
    // Lines are read in the order they were written, because the order itself is being tested; a
    // lookup by id would hide it.
    ASSERT_TRUE(Client->ReadLine(first));
    EXPECT_EQ(first, "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":4}");
    for (int id = 1; id <= 3; ++id) {
        std::string line;
        ASSERT_TRUE(Client->ReadLine(line));
        // The text is itself JSON inside a JSON string, so its quotes arrive with a backslash, and
        // each of those needs escaping again in the C++ literal.
        EXPECT_EQ(line,
                  "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"{\\\"tool\\\":\\\"get_note\\\","
                  "\\\"params\\\":{\\\"id\\\":\\\"" +
                      std::to_string(id) +
                      "\\\"},\\\"activate\\\":true,\\\"n\\\":1e+21}\"}]},\"jsonrpc\":\"2.0\",\"id\":" +
                      std::to_string(id) + "}");
    }
    EXPECT_EQ(Client->WaitExit(), 0);
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: test channel disconnected", 1000));
    ExpectCleanStreams(*Client);
}

// Five calls are sent and four cancellations follow, of which just the one for id 7 is valid and
// names a waiting call. The others must change nothing.
TEST_F(McpServerProcess, cancellationWithholdsExactlyTheNamedAnswer) {
    Start(ChannelChild);
    // The first call keeps the worker busy while the others wait.
    auto call = [&](const QJsonValue& id) {
        Client->Request(id, "tools/call", CallParams("get_note", QJsonObject{{"id", "1"}}));
    };
    // The ids are chosen for the cancellations below: a string that looks like a number, a plain
    // number, zero, and one whose cancellation is malformed.
    call(1);
    call(QJsonValue("5"));
    call(7);
    call(0);
    call(8);
    auto cancel = [&](const QJsonValue& id) {
        Client->Notify("notifications/cancelled", QJsonObject{{"requestId", id}, {"reason", "user"}});
    };
    cancel(5); // a number against the string "5"
    cancel(7);
    cancel(0); // id 0 cannot be cancelled
    Client->Notify("notifications/cancelled", QJsonObject{{"requestId", 8}, {"reason", 3}}); // bad reason
    // Adds the one line besides initialize and the calls that the final count expects.
    Client->Request(9, "ping");
    EXPECT_FALSE(Client->AnswerFor(QJsonValue("5")).isEmpty());
    EXPECT_FALSE(Client->AnswerFor(0).isEmpty());
    EXPECT_FALSE(Client->AnswerFor(8).isEmpty());
    EXPECT_FALSE(Client->AnswerFor(1).isEmpty());
    Client->CloseStdIn();
    EXPECT_EQ(Client->WaitExit(), 0);
    // Asked after the process has ended, so an answer that was merely late would have been seen.
    EXPECT_TRUE(Client->AnswerFor(7, 0).isEmpty());
    // The call cancelled while it waited never reached the channel.
    int calls = 0;
    // Each comparison adds 1 or 0, which counts the matching log lines.
    for (const auto& line : Client->StdErrLines())
        calls += line == "vexa-mcp: test channel call get_note";
    // Five calls less the cancelled one. Withholding the answer alone would leave the count at 5.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(Client->StdOutLines().size(), 6u); // initialize, ping and four calls
}

// A client sending a request again (a retry after its own time-out) gets the
// first answer: the call reaches Vexa once, whatever the second one asks.
TEST_F(McpServerProcess, aRepeatedRequestIdIsAnsweredWithoutRunningTheCallAgain) {
    Start(ChannelChild);
    Client->Request(1, "tools/call", CallParams("create_note", QJsonObject{{"title", "Plan"}}));
    // Sent again while the first is still running, and again once answered.
    Client->Request(1, "tools/call", CallParams("create_note", QJsonObject{{"title", "Other"}}));
    Client->Request(QJsonValue("1"), "tools/call", CallParams("create_note", QJsonObject{{"title", "String id"}}));
    std::vector<std::string> answers;
    // Read in order and not by id, since two of the three answers carry the same id.
    for (int i = 0; i < 3; ++i) {
        std::string line;
        ASSERT_TRUE(Client->ReadLine(line));
        answers.push_back(line);
    }
    const std::string first =
        "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"{\\\"tool\\\":\\\"create_note\\\",\\\"params\\\":{"
        "\\\"title\\\":\\\"Plan\\\"},\\\"activate\\\":true,\\\"n\\\":1e+21}\"}]},\"jsonrpc\":\"2.0\",\"id\":1}";
    EXPECT_EQ(answers[0], first);
    // Still "Plan" and not "Other": the repeat is recognised by its id, and its own arguments are
    // not looked at.
    EXPECT_EQ(answers[1], first);
    // A string id is another request (JSON-RPC keeps the types apart).
    EXPECT_NE(answers[2].find("String id"), std::string::npos) << answers[2];
    // By now the first call has long been answered, so the answer must have been kept beyond its
    // sending.
    Client->Request(1, "tools/call", CallParams("create_note", QJsonObject{{"title", "Third"}}));
    EXPECT_EQ(Client->RawAnswerFor(1), first);
    Client->CloseStdIn();
    EXPECT_EQ(Client->WaitExit(), 0);
    int calls = 0;
    for (const auto& line : Client->StdErrLines())
        calls += line == "vexa-mcp: test channel call create_note";
    // Four requests, two calls: one for the number 1 and one for the string "1".
    EXPECT_EQ(calls, 2);
}

// A call that asks for progress hears at once, and then now and again, that
// it still waits for Vexa; every notice comes before its answer.
TEST_F(McpServerProcess, aCallAskingForProgressIsToldItStillRunsUntilItsAnswer) {
    // Shortens the interval to 50 ms before the process starts, so that notices come without a
    // long wait.
    Env.Vars["VEXA_TEST_PROGRESS_MS"] = "50";
    Start(ChannelChild);
    QJsonObject params = CallParams("search_notes", QJsonObject{{"query", "x"}});
    // The token is what asks for notices; the second request goes without one.
    params["_meta"] = QJsonObject{{"progressToken", "p-1"}};
    Client->Request(1, "tools/call", params);
    Client->Request(2, "tools/call", CallParams("search_notes", QJsonObject{{"query", "y"}}));
    std::vector<QJsonObject> progress;
    bool answered = false;
    // Until the answer to id 1 arrives, each line must be one of its notices. The second call
    // cannot answer earlier, as calls are served in order.
    while (!answered) {
        std::string line;
        ASSERT_TRUE(Client->ReadLine(line));
        const QJsonObject message = ParseObject(line);
        if (message.value("id") == QJsonValue(1)) {
            answered = true;
            EXPECT_FALSE(message.value("result").toObject().contains("isError")) << line;
        } else {
            EXPECT_EQ(message.value("method").toString(), "notifications/progress") << line;
            EXPECT_FALSE(message.contains("id")) << line;
            progress.push_back(message.value("params").toObject());
        }
    }
    // At least one notice is certain, because the first is sent at once; how many follow depends
    // on timing, so no exact count is asked for.
    ASSERT_FALSE(progress.empty());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].value("progressToken").toString(), "p-1");
        EXPECT_EQ(progress[i].value("progress").toDouble(), double(i)) << "rising by one from 0";
        EXPECT_FALSE(progress[i].value("message").toString().isEmpty());
    }
    // The call without a token gets its answer and no notice at all.
    EXPECT_FALSE(Client->AnswerFor(2).isEmpty());
    Client->CloseStdIn();
    EXPECT_EQ(Client->WaitExit(), 0);
    // Goes through the whole output after the end, so a notice sent for the second call would be
    // found by its different or missing token.
    for (const auto& line : Client->StdOutLines()) {
        const QJsonObject message = ParseObject(line);
        if (message.value("method") == "notifications/progress")
            EXPECT_EQ(message.value("params").toObject().value("progressToken").toString(), "p-1");
    }
}

// After a refused login the connector does not try again for the calls still waiting: they get the
// same text, and the process ends.
TEST_F(McpServerProcess, refusedLoginAnswersQueuedCallsAndEnds) {
    Start(ChannelChild);
    Client->Request(1, "tools/call", CallParams("search_notes", QJsonObject{{"query", "refuse"}}));
    // An ordinary query that the channel would have served; it gets the refusal because of the
    // call before it.
    Client->Request(2, "tools/call", CallParams("search_notes", QJsonObject{{"query", "other"}}));
    const std::string refused =
        "{\"content\":[{\"type\":\"text\",\"text\":\"Check the AI login and password in the "
        "connector settings\"}],\"isError\":true}";
    EXPECT_EQ(Client->RawAnswerFor(1), "{\"result\":" + refused + ",\"jsonrpc\":\"2.0\",\"id\":1}");
    EXPECT_EQ(Client->RawAnswerFor(2), "{\"result\":" + refused + ",\"jsonrpc\":\"2.0\",\"id\":2}");
    // No CloseStdIn before this: the program must end although its input is still open.
    EXPECT_EQ(Client->WaitExit(), 0);
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: Vexa refused the login, ending", 0));
    int calls = 0;
    for (const auto& line : Client->StdErrLines())
        calls += line.rfind("vexa-mcp: test channel call", 0) == 0;
    // One call reached the channel, so the second was answered without another login attempt.
    EXPECT_EQ(calls, 1);
}

// An exception in a call must not end the process or leave the request unanswered. The client gets
// a general text, and the exception's type goes to standard error.
TEST_F(McpServerProcess, aThrowingCallIsAnInternalError) {
    Start(ChannelChild);
    Client->Request(1, "tools/call", CallParams("search_notes", QJsonObject{{"query", "throw"}}));
    EXPECT_EQ(Client->RawAnswerFor(1),
              "{\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"Something went wrong "
              "talking to Vexa. Please try again.\"}],\"isError\":true},\"jsonrpc\":\"2.0\","
              "\"id\":1}");
    EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: unexpected tool failure: std::runtime_error"));
}

// Each of the three signals must lead to an orderly end with code 0; a process killed by the
// signal would not report that.
TEST_F(McpServerProcess, endsWithExitCodeZeroOnTerminationSignals) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        Start();
        Client->Request(1, "ping");
        // The answered ping proves that the process is up and serving, so the signal does not hit
        // it while it is still starting.
        ASSERT_FALSE(Client->AnswerFor(1).isEmpty());
        Client->Signal(signal);
        EXPECT_EQ(Client->WaitExit(), 0) << signal;
        EXPECT_TRUE(Client->WaitForStdErr("vexa-mcp: shutting down", 0));
    }
}

TEST_F(McpServerProcess, aClosedStandardOutputEndsTheProgramInOrder) {
    Start();
    Client->CloseStdOut();
    // Gives the program something to write. A write to a pipe without a reader raises SIGPIPE,
    // which by default kills the process, so code 0 shows that this is dealt with.
    Client->Request(1, "ping");
    EXPECT_EQ(Client->WaitExit(), 0);
}

TEST_F(McpServerProcess, aLineOverTenMebibytesIsRefusedAndServingGoesOn) {
    Start();
    const std::string refused = "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":"
                                "\"Invalid Request: the message is larger than 10 MiB\"}}";
    // Still unfinished when the limit is reached: refused before its end comes.
    std::string line = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{\"x\":\"";
    // 10485760 is 10 * 1024 * 1024. The filler alone reaches the limit, and with the start of the
    // message before it the line is over it, still without a newline.
    line += std::string(10485760, 'a');
    ASSERT_TRUE(Client->SendRaw(line));
    std::string answer;
    // A longer wait than usual, because of the size of the message.
    ASSERT_TRUE(Client->ReadLine(answer, 60000));
    EXPECT_EQ(answer, refused);
    // The rest of that line is thrown away; the next one is served.
    ASSERT_TRUE(Client->SendRaw(std::string(100000, 'b') + "\"}}\n"));
    // Served only if the connector found the end of the oversized line and began afresh after it.
    Client->Request(2, "ping");
    EXPECT_EQ(Client->RawAnswerFor(2, 60000), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":2}");
    // Finished in one go, one byte over: refused as well.
    line = "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\",\"params\":{\"x\":\"";
    line += std::string(10485760 - line.size() - 3, 'a') + "\"}}";
    ASSERT_EQ(line.size() + 1, 10485761u);
    ASSERT_TRUE(Client->Send(line));
    Client->Request(4, "ping");
    // The refusal is due before the ping's answer, so it is read as the next line.
    ASSERT_TRUE(Client->ReadLine(answer, 60000));
    EXPECT_EQ(answer, refused);
    EXPECT_EQ(Client->RawAnswerFor(4, 60000), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":4}");
    // The refusals carry a null id, so the ids 1 and 3 must not turn up in an answer.
    EXPECT_TRUE(Client->AnswerFor(1, 0).isEmpty());
    EXPECT_TRUE(Client->AnswerFor(3, 0).isEmpty());
    Client->CloseStdIn();
    EXPECT_EQ(Client->WaitExit(), 0);
}

// The other side of the limit, which counts the newline: a line of exactly 10485760 bytes with it
// is served, one byte more is refused.
TEST_F(McpServerProcess, aLineJustUnderTheLimitIsStillRead) {
    Start();
    std::string line = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{\"x\":\"";
    line += std::string(10485760 - line.size() - 4, 'a') + "\"}}";
    ASSERT_EQ(line.size() + 1, 10485760u);
    Client->Send(line);
    // The ping is answered as usual, although its parameters hold a member it has no use for.
    EXPECT_EQ(Client->RawAnswerFor(1, 20000), "{\"result\":{},\"jsonrpc\":\"2.0\",\"id\":1}");
}

} // namespace
