// The AI host's TOML reader. ReadTomlStatements over a 1 MB settings text
// of many server tables (keys, strings, arrays, comments) against a plain
// memchr line scan of the same bytes: at most 5x; and linear: its time for
// the 1 MB text against the 100 KB one grows at most 1.1 times as much as
// the scan's does (10x the text, at most 11x the time).
// Both sides of a pair run in alternating rounds of the same run.

#include "ai/host/ChatGPTToml.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <cstring>

using namespace vexabench;

namespace {

QString ConfigText(qsizetype Bytes) {
    QString T = QStringLiteral(
        "# settings of the coding agent\r\nmodel = \"o3\"\r\napproval_policy = 'on-request'\r\n\r\n");
    for (int n = 0; T.size() < Bytes; ++n) {
        T += QStringLiteral(
                 "[mcp_servers.server%1]\r\ncommand = '/opt/tools/server%1/bin/run'\r\n"
                 "args = [\"--port\", \"%1\", # the port\r\n  '--quiet']\r\ntool_timeout_sec = 60\r\n\r\n"
                 "[mcp_servers.server%1.env]\r\nTOKEN = \"t\\u00e9%1\"\r\nLEVEL = { name = 'x', n = 1 "
                 "}\r\n\r\n")
                 .arg(n);
    }
    return T;
}

struct TTexts {
    QString Text;
    QByteArray Bytes;
};
const TTexts& Texts(qsizetype Size) {
    static TTexts Small{ConfigText(100 * 1024), {}}, Large{ConfigText(1024 * 1024), {}};
    TTexts& T = Size > 200 * 1024 ? Large : Small;
    if (T.Bytes.isEmpty()) T.Bytes = T.Text.toUtf8();
    return T;
}

void Read(benchmark::State& State, qsizetype Size) {
    const QString& Text = Texts(Size).Text;
    for (auto _ : State) {
        TTomlStatements St = ReadTomlStatements(Text);
        benchmark::DoNotOptimize(St.data());
    }
}
void Scan(benchmark::State& State, qsizetype Size) {
    const QByteArray& B = Texts(Size).Bytes;
    for (auto _ : State) {
        const char* P = B.constData();
        const char* End = P + B.size();
        qsizetype Lines = 0;
        while (P < End) {
            const void* Lf = std::memchr(P, '\n', size_t(End - P));
            if (!Lf) break;
            P = static_cast<const char*>(Lf) + 1;
            ++Lines;
        }
        benchmark::DoNotOptimize(Lines);
    }
}
void ReadLarge(benchmark::State& S) {
    Read(S, 1024 * 1024);
}
void ReadSmall(benchmark::State& S) {
    Read(S, 100 * 1024);
}
void ScanLarge(benchmark::State& S) {
    Scan(S, 1024 * 1024);
}
void ScanSmall(benchmark::State& S) {
    Scan(S, 100 * 1024);
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_ai_host", [](int& Count, char** Args) {
        RegisterFunctionPair("toml_read_1mb", "statements", "memchr_lines", ReadLarge, ScanLarge, 9, 5,
                             benchmark::kMicrosecond);
        RegisterFunctionPair("toml_read_100kb", "statements", "memchr_lines", ReadSmall, ScanSmall, 9, 20,
                             benchmark::kMicrosecond);
        TRecordingReporter* Reporter = nullptr;
        RunBenchmarks(Count, Args, Reporter);
        TVerdict V;
        V.Ratio(*Reporter, "TOML statements of 1 MB/memchr line scan", "toml_read_1mb/statements",
                "toml_read_1mb/memchr_lines", 0, 5, "5");
        V.Scaling(*Reporter, "TOML statements 1 MB/100 KB against the scan", "toml_read_1mb/statements",
                  "toml_read_100kb/statements", "toml_read_1mb/memchr_lines", "toml_read_100kb/memchr_lines",
                  1.1);
        return V.AllOk ? 0 : 1;
    });
}
