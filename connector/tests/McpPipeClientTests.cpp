// The pipe client in-process against the fake VexaPro on a real Unix socket,
// with shortened time values; the wake-up through a fake xdg-open.
#include "McpFakeVexa.h"
#include "McpTestEnvironment.h"

#include "connector/McpPipeClient.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Standard error (where LogLine writes) goes to a file while this lives.
class TStdErrCapture {
public:
    // Points descriptor 2 at the file rather than swapping a stream object, so everything this
    // process writes to standard error is caught, whichever way it is written. Path's folder must
    // already exist.
    explicit TStdErrCapture(const std::string& Path) : FPath(Path) {
        std::fflush(stderr);
        // The duplicate keeps the real standard error open while descriptor 2 is replaced; the
        // destructor needs it to put things back.
        FSaved = ::dup(2);
        // O_TRUNC starts with an empty file and O_APPEND puts each write at its end. After dup2
        // the extra descriptor can be closed, because descriptor 2 keeps the file open.
        int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Flushes first, so text still buffered lands in the file and not on the restored standard
    // error.
    ~TStdErrCapture() {
        std::fflush(stderr);
        ::dup2(FSaved, 2);
        ::close(FSaved);
    }
    // Reads the file from the start on each call, so a test sees what has been logged up to that
    // moment and may ask again later.
    std::vector<std::string> Lines() const {
        std::ifstream in(FPath);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // Compares whole lines, prefix included: Has("disconnected") matches "vexa-mcp: disconnected"
    // but not a longer line that contains it.
    bool Has(const std::string& Line) const {
        for (const auto& l : Lines())
            if (l == "vexa-mcp: " + Line) return true;
        return false;
    }
    int Count(const std::string& Line) const {
        int n = 0;
        // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
        for (const auto& l : Lines())
            n += l == "vexa-mcp: " + Line;
        return n;
    }

private:
    std::string FPath;
    int FSaved;
};

// Sets a variable of this process while the object lives.
class TScopedEnv {
public:
    // Keeps the Name pointer, not a copy, so the name must outlive the object; the tests pass
    // string literals. The value is copied by setenv.
    TScopedEnv(const char* Name, const std::string& Value) : FName(Name) {
        const char* old = std::getenv(Name);
        FHad = old != nullptr;
        // Copied before setenv runs, since changing the variable may invalidate the pointer getenv
        // returned.
        if (old) FOld = old;
        ::setenv(Name, Value.c_str(), 1);
    }
    // FHad tells a variable that was set but empty from one that was not set: the first gets its
    // empty value back, the second is removed. Nested objects for the same name unwind correctly
    // because they are destroyed in reverse order.
    ~TScopedEnv() {
        if (FHad)
            ::setenv(FName, FOld.c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    const char* FName;
    std::string FOld;
    bool FHad;
};

// The check is an EXPECT because a function that returns a value cannot use ASSERT. Callers
// dereference the result at once, so Text has to be valid JSON.
TMcpJsonPtr Json(const std::string& Text) {
    TMcpJsonPtr v;
    EXPECT_TRUE(ParseJson(Utf8Decode(Text), v)) << Text;
    return v;
}

// A null result becomes "(none)", so a comparison after a failed call reports a readable mismatch
// instead of dereferencing null.
std::string Text(const TMcpJson* Value) {
    return Value ? Utf8Encode(JsonToText(*Value)) : std::string("(none)");
}

std::string Std(const std::u16string& Text) {
    return Utf8Encode(Text);
}

// A text the test changes while the peer's thread reads it.
class TShared {
public:
    void Set(const std::string& Value) {
        std::lock_guard<std::mutex> lock(FLock);
        FValue = Value;
    }
    // Returns a copy made under the lock, so the peer's thread can go on using it while the test
    // sets the next value.
    std::string Get() {
        std::lock_guard<std::mutex> lock(FLock);
        return FValue;
    }

private:
    std::mutex FLock;
    std::string FValue;
};

// Gives each test its own folder, environment, log file and fake peer. The member order matters:
// the members after Env are built from its paths and variables, and they are destroyed before it,
// the peer first. The peer does not listen until a test starts it, so a test can also begin with
// Vexa absent.
class McpPipeClientNet : public ::testing::Test {
protected:
    TMcpTestEnvironment Env;
    TScopedEnv Runtime{"VEXA_RUNTIME_DIR", Env.Vars["VEXA_RUNTIME_DIR"]};
    TScopedEnv Path{"PATH", Env.Vars["PATH"]};
    // Config hands the client its login and password directly; these two variables are set so that
    // the wake-up tests can prove they are kept from the opener's environment.
    TScopedEnv Login{"VEXA_AI_LOGIN", "assistant"};
    TScopedEnv Password{"VEXA_AI_PASSWORD", "secret"};
    TStdErrCapture Log{Env.Root() + "/stderr.txt"};
    TMcpFakeVexa Peer{Env.PipePath()};

    // The limits the tests measure against: 600 ms for the handshake and for a call, 1500 ms for
    // the socket to appear, looked for every 50 ms. A test that changes one of these should have
    // its time checks adjusted with it.
    static TMcpPipeTiming Fast() {
        TMcpPipeTiming t;
        t.PipeWaitMs = 1500;
        t.PipeWaitIntervalMs = 50;
        t.ConnectMs = 600;
        t.CallMs = 600;
        t.WakeWaitMs = 3000;
        return t;
    }
    // Activate is off by default, so a test that expects a running peer fails plainly instead of
    // trying to start something.
    TMcpConfig Config(bool Activate = false) {
        TMcpConfig c;
        c.Login = u"assistant";
        c.Password = u"secret";
        c.PipeName = Utf8Decode(Env.Vars["VEXA_PIPE_NAME"]);
        c.Activate = Activate;
        return c;
    }
    // Outcome is filled on success as well as on failure, so one variable can serve several calls.
    // The third argument of CallTool is true here; the exit_vexa tests call CallTool themselves
    // with false.
    TMcpJsonPtr Call(TMcpPipeClient& Client, TMcpOutcome& Outcome, const std::string& Params = "{\"query\":\"x\"}",
                     const char16_t* Tool = u"search_notes") {
        return Client.CallTool(Tool, *Json(Params), true, Outcome);
    }
    // The exact bytes expected for the handshake, without spaces and with the members in this
    // order. Version and place are inserted as they are, so they must not contain characters that
    // JSON escapes.
    std::string ConnectLine() const {
        return "{\"type\":\"connect\",\"protocol_version\":1,\"login\":\"assistant\",\"password\":\"secret\","
               "\"connector_version\":\"" +
               Std(ConnectorVersion()) + "\",\"connector_place\":\"" + Std(ConnectorPlace()) + "\"}";
    }
};

// The peer echoes the params as the result, so one call shows both directions: the request line
// keeps the order query, limit, while the echoed object comes back sorted as limit, query.
TEST_F(McpPipeClientNet, logsInWithTheMembersInOrderAndReturnsTheResult) {
    ASSERT_TRUE(Peer.Start());
    TMcpPipeClient client(Config(), Fast());
    TMcpOutcome outcome;
    TMcpJsonPtr result = Call(client, outcome, "{\"query\":\"x\",\"limit\":5}");
    EXPECT_EQ(outcome.Failure, mfNone);
    // (the fake peer writes objects with Qt's sorted members)
    EXPECT_EQ(Text(result.get()), "{\"limit\":5,\"query\":\"x\"}");
    ASSERT_TRUE(Peer.WaitForLines(2));
    EXPECT_EQ(Peer.Lines()[0], ConnectLine());
    EXPECT_EQ(Peer.Lines()[1], "{\"type\":\"tool_call\",\"id\":\"t0\",\"tool\":\"search_notes\",\"params\":{"
                               "\"query\":\"x\",\"limit\":5}}");
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(Log.Has("connected to Vexa"));
    // The password does go over the socket in the connect line checked above, but it must not show
    // up in any log line.
    for (const auto& line : Log.Lines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    client.Disconnect();
    // A disconnect gets no answer, so the test has to wait until the peer's thread has read the
    // line before looking at it.
    ASSERT_TRUE(Peer.WaitForLines(3));
    EXPECT_EQ(Peer.Lines()[2], "{\"type\":\"disconnect\"}");
    EXPECT_TRUE(Log.Has("disconnected"));
    EXPECT_FALSE(client.Connected());
}

// Runs all codes through one client, so a refusal must leave nothing behind that changes the next
// attempt. A code the client does not know, here "nope", counts as a protocol violation and not as
// a refusal.
TEST_F(McpPipeClientNet, turnsEveryRefusalIntoItsText) {
    const struct {
        const char* Code;
        TMcpFailure Failure;
        const char* Text;
    } cases[] = {
        {"auth_failed", mfRefused, "Check the AI login and password in the connector settings"},
        {"no_ai_user", mfRefused, "Create an AI assistant user in Vexa"},
        {"ai_access_disabled", mfRefused, "AI access is turned off \u2014 enable it via the status-bar icon"},
        {"db_locked", mfRefused, "Vexa has no database open for the assistant. Open or unlock it in Vexa, then try "
                                 "again."},
        {"connection_limit", mfRefused, "Another AI session is active"},
        {"unsupported_protocol_version", mfRefused,
         "Vexa and its AI connector are incompatible versions \u2014 update both to the latest version"},
        {"internal", mfRefused, "Vexa could not complete the connection \u2014 try again or restart Vexa"},
        {"nope", mfProtocolViolation,
         "Vexa sent a response this connector does not understand. Try restarting Vexa, and reinstall the "
         "connector if the problem persists."},
    };
    TShared code;
    // Vexa's general message for each code: the connector's own words stand.
    Peer.Script = [&](const QJsonObject&, const std::string&, int) {
        const std::string c = code.Get();
        return TMcpFakeVexa::Refuse(c, c == "db_locked" ? "The Vexa database is locked." : "No.");
    };
    ASSERT_TRUE(Peer.Start());
    TMcpPipeClient client(Config(), Fast());
    int connections = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        code.Set(c.Code);
        TMcpOutcome outcome;
        EXPECT_EQ(Call(client, outcome), nullptr);
        EXPECT_EQ(outcome.Failure, c.Failure);
        // The code is compared for refusals alone; the unknown code is checked by its failure kind
        // and text.
        if (c.Failure == mfRefused) {
            EXPECT_EQ(Std(outcome.Code), c.Code);
        }
        EXPECT_EQ(Std(OutcomeText(outcome)), c.Text);
        EXPECT_FALSE(client.Connected());
        // Every call tries afresh with a new handshake.
        EXPECT_EQ(Peer.Connections(), ++connections);
    }
    // After a refused login no tool call may follow, so the peer must have seen connect messages
    // and nothing else.
    for (const auto& m : Peer.Messages())
        EXPECT_EQ(m.value("type").toString(), "connect");
}

// Vexa says why its database cannot be used; the usual words of the code
// stand in only for an old Vexa's general message.
TEST_F(McpPipeClientNet, aLockedDatabaseRefusalTellsVexasOwnCause) {
    const std::string checking = "Vexa is checking the database because Vexa was not closed properly last time. "
                                 "Try again when the check is done and the database is open.";
    TShared message;
    Peer.Script = [&](const QJsonObject&, const std::string&, int) {
        return TMcpFakeVexa::Refuse("db_locked", message.Get());
    };
    ASSERT_TRUE(Peer.Start());
    TMcpPipeClient client(Config(), Fast());
    // Both cases carry the code db_locked, so the message alone decides the text: a specific cause
    // is passed on word for word, the general sentence is replaced by the connector's own.
    const struct {
        std::string Sent, Told;
    } cases[] = {
        {checking, checking},
        {"The Vexa database is locked.",
         "Vexa has no database open for the assistant. Open or unlock it in Vexa, then try again."},
    };
    for (const auto& c : cases) {
        message.Set(c.Sent);
        TMcpOutcome outcome;
        EXPECT_EQ(Call(client, outcome), nullptr);
        EXPECT_EQ(outcome.Failure, mfRefused);
        EXPECT_EQ(Std(OutcomeText(outcome)), c.Told);
        EXPECT_EQ(Std(OutcomeText(outcome)).find("Unlock your database"), std::string::npos);
    }
}

// The answers to one call after an accepted login.
TEST_F(McpPipeClientNet, checksEveryAnswerStrictly) {
    const std::string violation = "Vexa sent a response this connector does not understand. Try restarting Vexa, "
                                  "and reinstall the connector if the problem persists.";
    // The text "ID" stands for the id of the current call, which the script fills in. The two
    // length cases depend on that id having two characters, as in t0 and t1; with twelve calls the
    // last ids, t10 and t11, are one longer.
    const struct {
        const char* Name;
        std::string Reply;
        TMcpFailure Failure;
        std::string Text;
        bool StaysConnected;
    } cases[] = {
        // First, while the ids are as long as "ID".
        {"line over the frame limit",
         "{\"type\":\"tool_result\",\"id\":\"ID\",\"result\":\"" + std::string(1048576 - 43, 'x') + "\"}\n",
         mfProtocolViolation, violation, false},
        {"line at the frame limit",
         "{\"type\":\"tool_result\",\"id\":\"ID\",\"result\":\"" + std::string(1048576 - 44, 'x') + "\"}\n",
         mfNone, "", true},
        {"result", "{\"type\":\"tool_result\",\"id\":\"ID\",\"result\":[1,2]}\n", mfNone, "", true},
        {"carriage return and blank lines first",
         " \t \r\n\n\r\n{\"type\":\"tool_result\",\"id\":\"ID\",\"result\":null}\r\n", mfNone, "", true},
        {"tool error", "{\"type\":\"tool_result\",\"id\":\"ID\",\"error\":{\"code\":\"not_found\",\"message\":\"No "
                       "such note.\"}}\n",
         mfToolError, "No such note.", true},
        {"other id", "{\"type\":\"tool_result\",\"id\":\"t99\",\"result\":1}\n", mfProtocolViolation, violation,
         false},
        {"both members", "{\"type\":\"tool_result\",\"id\":\"ID\",\"result\":1,\"error\":{\"code\":\"internal\","
                         "\"message\":\"x\"}}\n",
         mfProtocolViolation, violation, false},
        {"neither member", "{\"type\":\"tool_result\",\"id\":\"ID\"}\n", mfProtocolViolation, violation, false},
        {"unknown error code", "{\"type\":\"tool_result\",\"id\":\"ID\",\"error\":{\"code\":\"auth_failed\","
                               "\"message\":\"x\"}}\n",
         mfProtocolViolation, violation, false},
        {"wrong type", "{\"type\":\"connect_result\",\"id\":\"ID\",\"result\":1}\n", mfProtocolViolation, violation,
         false},
        {"not JSON", "tool_result ID\n", mfProtocolViolation, violation, false},
        {"not an object", "[\"tool_result\"]\n", mfProtocolViolation, violation, false},
    };
    // The over-limit line is 1 MiB + 1 bytes without its line feed.
    ASSERT_EQ(cases[0].Reply.size() - 1, 1048577u);
    TShared reply;
    // Accepts each login and answers a call with the prepared text. The id is taken from the
    // request itself, because the test does not know it in advance.
    Peer.Script = [&](const QJsonObject& m, const std::string&, int) {
        if (m.value("type") == "connect") return TMcpFakeVexa::Accept();
        std::string r = reply.Get();
        const std::string id = m.value("id").toString().toStdString();
        // Replaces the four characters "ID" with their quotes, so the bare ID in the "not JSON"
        // case stays. The loop ends because an inserted id such as "t0" does not contain the
        // searched text.
        for (size_t p; (p = r.find("\"ID\"")) != std::string::npos;)
            r.replace(p, 4, "\"" + id + "\"");
        return TMcpFakeVexa::TAction{r};
    };
    ASSERT_TRUE(Peer.Start());
    TMcpPipeClient client(Config(), Fast());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        reply.Set(c.Reply);
        TMcpOutcome outcome;
        TMcpJsonPtr result = Call(client, outcome);
        EXPECT_EQ(outcome.Failure, c.Failure);
        // A result is returned exactly when there is no failure. The JSON null case shows the
        // difference: it gives a pointer to a null value, not a null pointer.
        EXPECT_EQ(result != nullptr, c.Failure == mfNone);
        if (c.Failure != mfNone) {
            EXPECT_EQ(Std(OutcomeText(outcome)), c.Text);
        }
        EXPECT_EQ(client.Connected(), c.StaysConnected);
    }
    // Dropping a connection because of a bad answer is not logged as a lost one; that line is for
    // a connection that ended from the other side.
    EXPECT_EQ(Log.Count("connection to Vexa lost"), 0);
}

TEST_F(McpPipeClientNet, timesOutTheHandshakeAndTheCallAndReconnectsAfterwards) {
    // Atomic because the test's thread sets the flags while the peer's thread reads them. An empty
    // action makes the peer stay silent with the connection open, which is what a timeout needs.
    std::atomic<bool> answerConnect{false}, answerCall{false};
    Peer.Script = [&](const QJsonObject& m, const std::string&, int) {
        if (m.value("type") == "connect") return answerConnect ? TMcpFakeVexa::Accept() : TMcpFakeVexa::TAction{};
        return answerCall ? TMcpFakeVexa::ResultFor(m) : TMcpFakeVexa::TAction{};
    };
    ASSERT_TRUE(Peer.Start());
    TMcpPipeClient client(Config(), Fast());
    TMcpOutcome outcome;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(client, outcome), nullptr);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.Failure, mfConnectTimeout);
    EXPECT_EQ(Std(OutcomeText(outcome)), "Vexa did not respond to the connection request in time. Try again in a moment.");
    // The handshake limit is 600 ms; 550 leaves a little room for timer rounding, and the wide
    // upper bound allows for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(550));
    EXPECT_LT(took, std::chrono::milliseconds(3000));

    answerConnect = true;
    EXPECT_EQ(Call(client, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfCallTimeout);
    // Sent but unanswered: never an invitation to send it again.
    EXPECT_EQ(Std(OutcomeText(outcome)), "Vexa did not answer in time, so it is not known whether this request was "
                                         "carried out. It may have been applied; look in the AI journal in Vexa "
                                         "before repeating it.");
    // The connection is given up after a call timeout, so a late answer cannot be taken for the
    // answer to a later call.
    EXPECT_FALSE(client.Connected());

    answerCall = true;
    TMcpJsonPtr result = Call(client, outcome);
    EXPECT_EQ(outcome.Failure, mfNone);
    EXPECT_NE(result, nullptr);
    // One connection for the handshake that timed out, one for the call that timed out and one for
    // the success: neither timeout leaves a connection that is used again.
    EXPECT_EQ(Peer.Connections(), 3);
    // Ids count on through the process, across connections.
    std::vector<std::string> ids;
    for (const auto& m : Peer.Messages())
        if (m.value("type") == "tool_call") ids.push_back(m.value("id").toString().toStdString());
    // Three calls but two ids: the first call never got past the handshake, so it sent no tool
    // call and t0 went to the second.
    EXPECT_EQ(ids, (std::vector<std::string>{"t0", "t1"}));
}

// The peer reads the call and then closes without answering. The client cannot tell whether the
// request was carried out, so the text warns before repeating, as it does for a call timeout.
TEST_F(McpPipeClientNet, aClosedSocketMidCallIsALostConnection) {
    Peer.Script = [&](const QJsonObject& m, const std::string&, int) {
        if (m.value("type") == "connect") return TMcpFakeVexa::Accept();
        TMcpFakeVexa::TAction close;
        close.Close = true;
        return close;
    };
    ASSERT_TRUE(Peer.Start());
    TMcpPipeClient client(Config(), Fast());
    TMcpOutcome outcome;
    EXPECT_EQ(Call(client, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfConnectionLost);
    EXPECT_EQ(Std(OutcomeText(outcome)),
              "The connection to Vexa was lost while this request was in progress. It may have been applied; look "
              "in the AI journal in Vexa before repeating it.");
    EXPECT_TRUE(Log.Has("connection to Vexa lost"));
    EXPECT_FALSE(client.Connected());
}

// The early line carries t1, the very id the next call will use. A client that just read on would
// accept "early" as a valid answer, so it has to notice the waiting data before sending and start
// a new connection.
TEST_F(McpPipeClientNet, anUnsolicitedLineBetweenCallsRenewsTheConnection) {
    ASSERT_TRUE(Peer.Start());
    TMcpPipeClient client(Config(), Fast());
    TMcpOutcome outcome;
    ASSERT_NE(Call(client, outcome), nullptr);
    // Sent before it returns: the line waits in the socket for the next call.
    Peer.SendToAll("{\"type\":\"tool_result\",\"id\":\"t1\",\"result\":\"early\"}\n");
    TMcpJsonPtr result = Call(client, outcome, "{\"query\":\"second\"}");
    EXPECT_EQ(outcome.Failure, mfNone);
    // The early line was never delivered: the answer is the renewed call's.
    EXPECT_EQ(Text(result.get()), "{\"query\":\"second\"}");
    EXPECT_EQ(Peer.Connections(), 2);
    EXPECT_TRUE(Log.Has("connection to Vexa lost"));
    ASSERT_TRUE(Peer.WaitForLines(4));
    auto messages = Peer.Messages();
    // Messages 0 and 1 are the first login and call t0; 2 and 3 are the renewed login and call t1.
    // The call was thus sent once, on the new connection.
    EXPECT_EQ(messages[2].value("type").toString(), "connect");
    EXPECT_EQ(messages[3].value("id").toString(), "t1");
}

TEST_F(McpPipeClientNet, aRequestOverTheFrameLimitIsNotSentAndTheConnectionStays) {
    ASSERT_TRUE(Peer.Start());
    TMcpPipeClient client(Config(), Fast());
    TMcpOutcome outcome;
    ASSERT_NE(Call(client, outcome), nullptr); // t0
    // {"type":"tool_call","id":"t1","tool":"search_notes","params":{"query":"…"}}
    const size_t overhead = std::string("{\"type\":\"tool_call\",\"id\":\"t1\",\"tool\":\"search_notes\",\"params\":"
                                        "{\"query\":\"\"}}")
                                .size();
    // The empty request takes 74 bytes, so 1048577 - 74 = 1048503 letters make a line one byte
    // over the limit. The line feed is not counted.
    EXPECT_EQ(Call(client, outcome, "{\"query\":\"" + std::string(1048577 - overhead, 'q') + "\"}"), nullptr);
    EXPECT_EQ(outcome.Failure, mfTooLarge);
    EXPECT_EQ(Std(OutcomeText(outcome)), "Outgoing message is 1048577 bytes, over the 1048576 byte frame limit.");
    // Nothing of the oversized request was written, so the stream is still in step and the same
    // connection can carry the next call.
    EXPECT_TRUE(client.Connected());
    // Exactly at the limit it goes out (id t2 is as long as t1).
    TMcpJsonPtr result = Call(client, outcome, "{\"query\":\"" + std::string(1048576 - overhead, 'q') + "\"}");
    EXPECT_EQ(outcome.Failure, mfNone);
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(Peer.Connections(), 1);
    ASSERT_TRUE(Peer.WaitForLines(3));
    EXPECT_EQ(Peer.Lines()[2].size(), 1048576u);
}

// Unlike an ordinary call, a successful exit_vexa ends the connection from the client's side, yet
// its result is still returned to the caller.
TEST_F(McpPipeClientNet, exitToolClosesTheConnectionAfterItsAnswer) {
    ASSERT_TRUE(Peer.Start());
    TMcpPipeClient client(Config(), Fast());
    TMcpOutcome outcome;
    TMcpJsonPtr result = client.CallTool(u"exit_vexa", *Json("{\"force\":true}"), false, outcome);
    EXPECT_EQ(outcome.Failure, mfNone);
    EXPECT_EQ(Text(result.get()), "{\"force\":true}");
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(Log.Has("connection ended after exit_vexa"));
    EXPECT_TRUE(Peer.WaitForClosed(1));
}

// Credentials go only to a listener of this user in a private folder.
TEST_F(McpPipeClientNet, sendsNothingToAPeerOfAnotherUserOrThroughAnOpenFolder) {
    ASSERT_TRUE(Peer.Start());
    TMcpPipeTiming timing = Fast();
    // Replaces the lookup of the peer's user id with one that succeeds but names a different user,
    // so the test needs no second account.
    timing.PeerUid = [](int, uid_t& Uid) {
        Uid = ::geteuid() + 1;
        return true;
    };
    {
        TMcpPipeClient client(Config(true), timing);
        TMcpOutcome outcome;
        EXPECT_EQ(Call(client, outcome), nullptr);
        EXPECT_EQ(outcome.Failure, mfProtocolViolation);
        EXPECT_TRUE(Log.Has("pipe owner is not this user"));
    }
    EXPECT_TRUE(Peer.WaitForClosed(1));
    // The connection was made and closed again without a single line, so not even the login name
    // went out.
    EXPECT_TRUE(Peer.Lines().empty());

    // Mode 0750 lets the group in, which is already too open. The count of connections staying at
    // 1 further down shows that the client did not try the socket, though the peer is still
    // listening.
    ASSERT_EQ(::chmod(Env.RuntimeFolder().c_str(), 0750), 0);
    TMcpPipeClient client(Config(true), Fast());
    TMcpOutcome outcome;
    EXPECT_EQ(Call(client, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfPipeUnavailable);
    EXPECT_TRUE(Log.Has("runtime folder is not private"));
    EXPECT_EQ(Peer.Connections(), 1);
    ::chmod(Env.RuntimeFolder().c_str(), 0700);
    // A socket path past the sun_path limit is one that is not listening.
    TScopedEnv longFolder("VEXA_RUNTIME_DIR", Env.Root() + "/" + std::string(120, 'd'));
    TMcpPipeClient quiet(Config(false), Fast());
    // The long folder does not exist yet, so this call meets a missing folder; both calls must end
    // in the same failure.
    EXPECT_EQ(Call(quiet, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfPipeUnavailable);
    ::mkdir((Env.Root() + "/" + std::string(120, 'd')).c_str(), 0700);
    ::mkdir((Env.Root() + "/" + std::string(120, 'd') + "/VexaPlanner").c_str(), 0700);
    // Now the folders exist and are private, so the length of the path is what stops the call, and
    // the log says so.
    EXPECT_EQ(Call(quiet, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfPipeUnavailable);
    EXPECT_TRUE(Log.Has("pipe path is too long for a Unix socket"));
}

// ---- waking VexaPro ---------------------------------------------------------

class McpPipeClientWake : public McpPipeClientNet {
protected:
    // Marker files lie in the test's own root folder; the shell scripts and the test use them to
    // tell each other what has happened.
    std::string Marker(const char* Name) const { return Env.Root() + "/" + Name; }
    bool Exists(const char* Name) const {
        struct stat st{};
        return ::stat(Marker(Name).c_str(), &st) == 0;
    }
    // The fake opener records its arguments and environment, then runs Tail.
    void Opener(const std::string& Tail) {
        // The paths are put in single quotes for the shell, so they must not contain one
        // themselves. Both records are written before Tail, so they exist even when Tail fails or
        // never returns.
        Env.WriteProgram("xdg-open", "echo \"$@\" > '" + Marker("opener-args") + "'\nenv > '" + Marker("opener-env") +
                                         "'\n" + Tail + "\n");
    }
    std::string OpenerEnvironment() const {
        std::ifstream in(Marker("opener-env"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(McpPipeClientWake, notRunningWithAutomaticStartOffSpawnsNothing) {
    Opener("exit 0");
    TMcpPipeClient client(Config(false), Fast());
    TMcpOutcome outcome;
    EXPECT_EQ(Call(client, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfPipeUnavailable);
    EXPECT_EQ(Std(OutcomeText(outcome)),
              "Vexa does not appear to be running, and this connector is set not to start it automatically. Start "
              "Vexa manually, then try again.");
    // Nor does the exit tool ever wake it.
    TMcpPipeClient activating(Config(true), Fast());
    EXPECT_EQ(activating.CallTool(u"exit_vexa", *Json("{}"), false, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfPipeUnavailable);
    // The opener writes this file before anything else, so its absence proves that neither call
    // ran it.
    EXPECT_FALSE(Exists("opener-args"));
}

TEST_F(McpPipeClientWake, anOpenerThatStartsVexaLetsTheCallThrough) {
    // The opener creates the start file after 0.3 seconds and the peer begins to listen when it
    // sees it. The client therefore finds no socket at first and has to keep looking within its
    // 1500 ms.
    Opener("sleep 0.3\ntouch '" + Marker("start") + "'\nexit 0");
    Peer.StartWhenFileExists(Marker("start"));
    TMcpPipeClient client(Config(true), Fast());
    TMcpOutcome outcome;
    TMcpJsonPtr result = Call(client, outcome);
    EXPECT_EQ(outcome.Failure, mfNone);
    EXPECT_NE(result, nullptr);
    EXPECT_TRUE(Log.Has(Env.PipePath() + " is not listening yet, waking Vexa"));
    std::ifstream args(Marker("opener-args"));
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line, "vexaai://");
    // The AI login and password stay out of whatever the opener starts.
    const std::string environment = OpenerEnvironment();
    // Shows that the environment was recorded and passed on at all; without this the checks for
    // missing names would also hold for an empty file.
    EXPECT_NE(environment.find("VEXA_RUNTIME_DIR="), std::string::npos);
    EXPECT_EQ(environment.find("VEXA_AI_LOGIN"), std::string::npos);
    EXPECT_EQ(environment.find("VEXA_AI_PASSWORD"), std::string::npos);
    // Looks for the value too, in case the password is passed on under another name.
    EXPECT_EQ(environment.find("secret"), std::string::npos);
}

// A starting VexaPro creates its folder and makes it private a moment later.
TEST_F(McpPipeClientWake, aFolderMadePrivateWhileStartingIsWaitedFor) {
    // The peer has not started, so the folder is still empty and rmdir can remove it; the opener
    // then plays the part of creating it.
    ASSERT_EQ(::rmdir(Env.RuntimeFolder().c_str()), 0);
    Opener("mkdir -m 755 '" + Env.RuntimeFolder() + "'\nsleep 0.3\nchmod 700 '" + Env.RuntimeFolder() +
           "'\ntouch '" + Marker("start") + "'\nexit 0");
    Peer.StartWhenFileExists(Marker("start"));
    TMcpPipeClient client(Config(true), Fast());
    TMcpOutcome outcome;
    EXPECT_NE(Call(client, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfNone);
    // The folder stays open for about 0.3 seconds, which is several looks at 50 ms each, yet the
    // complaint may be logged once at most.
    EXPECT_LE(Log.Count("runtime folder is not private"), 1);
    // One that stays open is not used.
    Peer.Stop();
    client.Disconnect();
    ASSERT_EQ(::rmdir(Env.RuntimeFolder().c_str()), 0);
    Opener("mkdir -m 755 '" + Env.RuntimeFolder() + "'\nexit 0");
    EXPECT_EQ(Call(client, outcome), nullptr);
    // The opener succeeded, but the reason told is the unusable folder and not mfPipeWaitTimeout,
    // which stands for a listener that never appeared.
    EXPECT_EQ(outcome.Failure, mfPipeUnavailable);
}

TEST_F(McpPipeClientWake, anOpenerThatNeverStartsVexaEndsInTheWaitTimeOut) {
    // Exit code 0 means the link was handed over, not that Vexa runs, so the client must still
    // wait its full 1500 ms before giving up.
    Opener("exit 0");
    TMcpPipeClient client(Config(true), Fast());
    TMcpOutcome outcome;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(client, outcome), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_EQ(outcome.Failure, mfPipeWaitTimeout);
    EXPECT_EQ(Std(OutcomeText(outcome)), "Vexa was asked to start but did not become ready in time. Wait a moment "
                                         "and try again, or start Vexa manually.");
}

TEST_F(McpPipeClientWake, aFailingOrMissingOpenerIsToldAsSuchNotAsNotInstalled) {
    // A nonzero exit code ends the attempt as mfLaunchFailed, and the number is carried into the
    // text for the user.
    Opener("exit 4");
    TMcpPipeClient client(Config(true), Fast());
    TMcpOutcome outcome;
    EXPECT_EQ(Call(client, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfLaunchFailed);
    EXPECT_EQ(Std(OutcomeText(outcome)),
              "Vexa could not be started: the desktop could not open the vexaai:// link (xdg-open ended with exit "
              "code 4). Start Vexa manually, then try again; starting it once also registers the link again.");
    EXPECT_TRUE(Exists("opener-args"));
    // Points PATH at a folder that does not exist, so xdg-open cannot be found at all, a different
    // path through the client than an opener that runs and fails.
    TScopedEnv noOpener("PATH", Env.Root() + "/nothing-here");
    EXPECT_EQ(Call(client, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfLaunchFailed);
    const std::string text = Std(OutcomeText(outcome));
    // Finding the text at position 0, searching from 0, is a test for how it begins. What follows
    // the colon is the system's reason, which may differ between machines.
    EXPECT_EQ(text.rfind("Vexa could not be started: the desktop could not open the vexaai:// link (xdg-open could "
                         "not be run: ",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("installed"), std::string::npos) << text;
}

// VexaPro running without an AI listener (AI access off) leaves its hand-off
// socket in the runtime folder: that is not "not running".
TEST_F(McpPipeClientWake, aRunningVexaWithoutAIAccessIsNotToldAsNotRunning) {
    // The name ends in a process id. The parent's is used because that process is alive and is not
    // the test itself.
    const std::string handOff = Env.RuntimeFolder() + "/handoff-" + std::to_string(::getppid());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(handOff.size(), sizeof address.sun_path);
    // The terminating zero is not copied; it comes from the zeroed structure, and the length check
    // above leaves room for it.
    std::memcpy(address.sun_path, handOff.data(), handOff.size());
    // Binding creates the socket file. There is no listen call, so the file can be seen but a
    // connection to it would be refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string accessOff =
        "Vexa is running but does not accept AI connections: AI access is turned off, or the open database has no "
        "AI assistant user. Turn AI access on via the status-bar icon in Vexa, then try again.";
    Opener("exit 4");
    // With activate on, the opener's exit code 4 must not surface as mfLaunchFailed: the running
    // Vexa is the better explanation in both rounds.
    for (bool activate : {false, true}) {
        TMcpPipeClient client(Config(activate), Fast());
        TMcpOutcome outcome;
        EXPECT_EQ(Call(client, outcome), nullptr);
        EXPECT_EQ(outcome.Failure, mfNotAccepting) << activate;
        EXPECT_EQ(Std(OutcomeText(outcome)), accessOff);
    }
    // A socket left by a copy that no longer runs counts for nothing.
    ::close(fd);
    ::unlink(handOff.c_str());
    // Linux process ids stay below 4194304, so no running process can have this number.
    const std::string stale = Env.RuntimeFolder() + "/handoff-999999999";
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Copies the terminating zero as well, because the buffer still holds the earlier path. The
    // close further down leaves the socket file in place, which is just what a stale one looks
    // like.
    std::memcpy(address.sun_path, stale.data(), stale.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    TMcpPipeClient client(Config(false), Fast());
    TMcpOutcome outcome;
    EXPECT_EQ(Call(client, outcome), nullptr);
    EXPECT_EQ(outcome.Failure, mfPipeUnavailable);
}

// Some openers run the handler in the foreground: the socket appearing ends
// the wait long before the opener's own time is up.
TEST_F(McpPipeClientWake, anOpenerStayingInTheForegroundStillCountsAsStarted) {
    // The shell records its own process id and exec then keeps it, so the file names the sleep
    // that goes on for 30 seconds.
    Opener("echo $$ > '" + Marker("opener-pid") + "'\ntouch '" + Marker("start") + "'\nexec sleep 30");
    Peer.StartWhenFileExists(Marker("start"));
    TMcpPipeTiming timing = Fast();
    // Raised well above the 5000 ms checked below, so a quick return can come only from the socket
    // appearing and not from this limit running out.
    timing.WakeWaitMs = 15000;
    TMcpPipeClient client(Config(true), timing);
    TMcpOutcome outcome;
    auto started = std::chrono::steady_clock::now();
    TMcpJsonPtr result = Call(client, outcome);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
    EXPECT_EQ(outcome.Failure, mfNone);
    EXPECT_NE(result, nullptr);
    std::ifstream pidFile(Marker("opener-pid"));
    pid_t pid = 0;
    pidFile >> pid;
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just asks whether the process exists. The test then ends the
    // sleep itself, so that it does not outlive the test.
    EXPECT_EQ(::kill(pid, 0), 0); // never killed by the connector
    ::kill(pid, SIGKILL);
}

} // namespace
