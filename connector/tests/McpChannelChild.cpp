// A vexa-mcp for the tests: the real server with a channel that takes a
// moment per call and answers with what it was given, so that queueing,
// cancellation and the refused login can be watched from outside. Started
// with "--extension-dir" and VEXA_TEST_CHILD_MODE=argv, it reports its
// arguments and place instead and ends with VEXA_TEST_EXIT_CODE.
#include "connector/McpChannel.h"
#include "connector/McpServer.h"
#include "connector/McpStartup.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

class TSlowChannel : public IMcpToolChannel {
public:
    TMcpJsonPtr CallTool(const std::u16string& Tool, const TMcpJson& Params, bool MayActivate,
                         TMcpOutcome& Outcome) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        LogLine(u"test channel call " + Tool);
        Outcome = TMcpOutcome();
        const TMcpJson* query = Params.Find(u"query");
        if (query && query->Kind() == jkString && query->AsString() == u"refuse") {
            Outcome.Failure = mfRefused;
            Outcome.Code = u"auth_failed";
            return nullptr;
        }
        if (query && query->Kind() == jkString && query->AsString() == u"throw")
            throw std::runtime_error("test");
        auto answer = TMcpJson::NewObject();
        answer->Add(u"tool", TMcpJson::NewString(Tool));
        answer->Add(u"params", Params.Clone());
        answer->Add(u"activate", TMcpJson::NewBoolean(MayActivate));
        answer->Add(u"n", TMcpJson::NewNumber(1e21));
        return answer;
    }
    void Disconnect() override { LogLine(u"test channel disconnected"); }
};

} // namespace

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    const char* mode = std::getenv("VEXA_TEST_CHILD_MODE");
    if (mode && std::strcmp(mode, "argv") == 0) {
        auto args = TMcpJson::NewArray();
        for (int i = 0; i < argc; ++i)
            args->Add(TMcpJson::NewString(Utf8Decode(argv[i], 0, std::strlen(argv[i]))));
        auto report = TMcpJson::NewObject();
        report->Add(u"argv", std::move(args));
        report->Add(u"place", TMcpJson::NewString(ConnectorPlace()));
        WriteAll(1, Utf8Encode(JsonToText(*report) + u"\n"));
        const char* code = std::getenv("VEXA_TEST_EXIT_CODE");
        return code ? std::atoi(code) : 0;
    }
    TMcpConfig config;
    ReadConfig(config);
    TMcpServer server(config, std::make_unique<TSlowChannel>());
    if (const char* progress = std::getenv("VEXA_TEST_PROGRESS_MS"))
        server.SetProgressInterval(std::chrono::milliseconds(std::atoi(progress)));
    server.Serve();
    return 0;
}
