// The AI pipe. A tool call's round trip through the program's own end (the
// listener thread, frame reader, parser, session handler, a registry tool
// answering a small object, frame writer) against a bare echo server on the
// same kind of socket that sends each line straight back: at most 2x. A
// 900 KiB frame pushed through the frame reader in 64 KiB chunks against a
// memchr scan plus the JSON reader on the same bytes: at most 3x, and its
// time linear in the size (against the baseline's growth from 90 KiB).
// Both sides of a pair run in alternating rounds of the same run.

#include "ai/server/AINdjsonDecoder.h"
#include "ai/server/AIPipeServer.h"
#include "ai/server/AIProtocol.h"
#include "ai/server/AISessionHandler.h"
#include "bench/BenchSupport.h"
#include "core/settings/RuntimeFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace vexabench;

namespace {

constexpr int PipeBenchCalls = 2000;

sockaddr_un PipeBenchAddress(const QString& Path) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const QByteArray P = QFile::encodeName(Path);
    std::memcpy(Address.sun_path, P.constData(), size_t(P.size()));
    return Address;
}

// A blocking client that sends a line and reads the answer line.
class TPipeBenchClient {
public:
    explicit TPipeBenchClient(const QString& Path) {
        FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un Address = PipeBenchAddress(Path);
        FOk = ::connect(FFd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
    }
    ~TPipeBenchClient() { ::close(FFd); }
    bool Ok() const { return FOk; }
    QByteArray RoundTrip(const QByteArray& Line) {
        if (::send(FFd, Line.constData(), size_t(Line.size()), MSG_NOSIGNAL) != Line.size()) return {};
        for (;;) {
            const qsizetype Lf = FIn.indexOf('\n');
            if (Lf >= 0) {
                QByteArray Answer = FIn.left(Lf);
                FIn.remove(0, Lf + 1);
                return Answer;
            }
            char Buffer[65536];
            const ssize_t N = ::recv(FFd, Buffer, sizeof(Buffer), 0);
            if (N <= 0) return {};
            FIn.append(Buffer, N);
        }
    }

private:
    int FFd = -1;
    bool FOk = false;
    QByteArray FIn;
};

// The baseline: one client at a time, each line written back as it came.
class TEchoServer {
public:
    explicit TEchoServer(const QString& Path) : FPath(QFile::encodeName(Path)) {
        ::unlink(FPath.constData());
        FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un Address = PipeBenchAddress(Path);
        ::bind(FListen, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address));
        ::listen(FListen, 4);
        FThread = std::thread([this] { Serve(); });
    }
    ~TEchoServer() {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        FThread.join();
        ::close(FListen);
        ::unlink(FPath.constData());
    }

private:
    void Serve() {
        while (!FStop) {
            const int Fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (Fd < 0) return;
            QByteArray In;
            char Buffer[65536];
            for (;;) {
                const ssize_t N = ::recv(Fd, Buffer, sizeof(Buffer), 0);
                if (N <= 0) break;
                In.append(Buffer, N);
                const qsizetype Lf = In.lastIndexOf('\n');
                if (Lf < 0) continue;
                ::send(Fd, In.constData(), size_t(Lf + 1), MSG_NOSIGNAL);
                In.remove(0, Lf + 1);
            }
            ::close(Fd);
        }
    }
    QByteArray FPath;
    int FListen = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

class TBenchIdentity : public IAIAuthIdentity {
public:
    QString UserName() override { return QStringLiteral("AI"); }
    bool Revoked() override { return false; }
};
class TBenchAuthenticator : public IAIAuthenticator {
public:
    TAIAuthResult Authenticate(const QString&, const QString&) override {
        return TAIAuthResult::Accepted(std::make_shared<TBenchIdentity>(), 1);
    }
};
class TBenchInfo : public IAIDatabaseInfo {
public:
    QString DatabaseFileName() override { return QStringLiteral("bench.vexa"); }
    QString VexaVersion() override { return QStringLiteral("1.0"); }
    QString ConnectorMinimum() override { return QStringLiteral("1.0.0"); }
};
class TBenchObserver : public IAISessionObserver {
public:
    void SessionEvent(const TAISessionEvent&) override {}
};

const QByteArray& ToolCallLine() {
    static const QByteArray Line =
        EncodeAIFrame({{"type", "tool_call"}, {"id", "42"}, {"tool", "ping"}, {"params", QJsonObject{{"n", 1}}}});
    return Line;
}

void BenchToolCall(benchmark::State& State) {
    const auto Tools = std::make_shared<TAIToolRegistry>();
    Tools->Add("ping", [](const auto&, const QJsonObject&) {
        return TAIToolOutcome::FromResult({{"ok", true}, {"text", "pong"}});
    });
    const auto Handler = std::make_shared<TAISessionHandler>(std::make_shared<TBenchAuthenticator>(), Tools,
                                                             std::make_shared<TBenchInfo>(),
                                                             std::make_shared<TBenchObserver>());
    TAIPipeServer Server(QStringLiteral("bench-pipe"), Handler);
    Server.Start();
    {
        TPipeBenchClient Client(Server.PipePath());
        const QByteArray Opened = Client.RoundTrip(
            EncodeAIFrame({{"type", "connect"}, {"protocol_version", 1}, {"login", "AI"}, {"password", "pw"}}));
        if (!Client.Ok() || !Opened.contains("\"ok\":true")) {
            State.SkipWithError("no session");
            return;
        }
        for (auto _ : State)
            for (int i = 0; i < PipeBenchCalls; ++i) {
                const QByteArray Answer = Client.RoundTrip(ToolCallLine());
                if (!Answer.contains("pong")) {
                    State.SkipWithError("wrong answer");
                    break;
                }
            }
    }
    Server.Stop(TAIPipeServer::InfiniteTimeout);
}

void BenchEcho(benchmark::State& State) {
    TEchoServer Server(RuntimeFolder() + QStringLiteral("bench-echo"));
    TPipeBenchClient Client(RuntimeFolder() + QStringLiteral("bench-echo"));
    if (!Client.Ok()) {
        State.SkipWithError("no connection");
        return;
    }
    for (auto _ : State)
        for (int i = 0; i < PipeBenchCalls; ++i) {
            const QByteArray Answer = Client.RoundTrip(ToolCallLine());
            if (Answer.isEmpty()) {
                State.SkipWithError("no answer");
                break;
            }
        }
}

QByteArray BigFrame(qsizetype Size) {
    const QByteArray Head = "{\"type\":\"tool_call\",\"id\":\"1\",\"tool\":\"x\",\"params\":{\"text\":\"";
    const QByteArray Tail = "\"}}";
    const QByteArray Unit = "lorem ipsum \xC3\xA9 dolor, ";
    const qsizetype Room = Size - Head.size() - Tail.size();
    QByteArray Body;
    Body.reserve(Room);
    while (Body.size() + Unit.size() <= Room) Body += Unit;
    Body += QByteArray(Room - Body.size(), 'x');
    return Head + Body + Tail + "\n";
}

void BenchDecoder(benchmark::State& State, int KiB) {
    const QByteArray Frame = BigFrame(KiB * 1024);
    // One decoder for all frames, as a connection keeps its own.
    TAINdjsonDecoder Decoder;
    for (auto _ : State) {
        size_t Frames = 0;
        for (qsizetype At = 0; At < Frame.size(); At += 65536)
            Frames += Decoder.Push(Frame.constData() + At, std::min<qsizetype>(65536, Frame.size() - At)).size();
        if (Frames != 1) State.SkipWithError("no frame");
    }
}

void BenchScanAndParse(benchmark::State& State, int KiB) {
    const QByteArray Frame = BigFrame(KiB * 1024);
    for (auto _ : State) {
        const void* Lf = std::memchr(Frame.constData(), '\n', size_t(Frame.size()));
        const qsizetype Size = static_cast<const char*>(Lf) - Frame.constData();
        const QJsonDocument Document = QJsonDocument::fromJson(QByteArray::fromRawData(Frame.constData(), Size));
        if (!Document.isObject()) State.SkipWithError("no object");
    }
}

void RegisterPipeBenchmarks() {
    RegisterPair("tool_call_round_trips", "pipe_server", "echo", [](const std::string& Name, bool Subject) {
        return benchmark::RegisterBenchmark(Name.c_str(), Subject ? BenchToolCall : BenchEcho)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    });
    for (const int KiB : {900, 90})
        RegisterPair("frame_" + std::to_string(KiB) + "KiB", "decoder", "memchr_fromJson",
                     [KiB](const std::string& Name, bool Subject) {
                         return benchmark::RegisterBenchmark(Name.c_str(), Subject ? BenchDecoder : BenchScanAndParse, KiB)
                             ->Iterations(20)
                             ->UseRealTime()
                             ->Unit(benchmark::kMillisecond);
                     });
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_ai_pipe", [](int& Count, char** Args) {
        QTemporaryDir Runtime;
        qputenv("VEXA_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
        RegisterPipeBenchmarks();
        TRecordingReporter* Reporter = nullptr;
        RunBenchmarks(Count, Args, Reporter);
        TVerdict V;
        V.Ratio(*Reporter, "tool_call round trip pipe server/echo", "tool_call_round_trips/pipe_server",
                "tool_call_round_trips/echo", 0, 2.0, "2");
        V.Ratio(*Reporter, "900 KiB frame decoder/memchr+fromJson", "frame_900KiB/decoder",
                "frame_900KiB/memchr_fromJson", 0, 3.0, "3");
        V.Scaling(*Reporter, "frame decoder 90 KiB to 900 KiB", "frame_900KiB/decoder", "frame_90KiB/decoder",
                  "frame_900KiB/memchr_fromJson", "frame_90KiB/memchr_fromJson");
        return V.AllOk ? 0 : 1;
    });
}
