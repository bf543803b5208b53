// Log writing: TLog.Add of 100,000 typical mail and sync lines (time column,
// scrubber, lock, one write per line) against write(2) of the same finished
// lines, prepared beforehand, to a file of the same folder.

#include "bench/diagnostics_bench.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/LogScrubber.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace vexabench;

namespace {

constexpr int LineCount = 100000;

struct TLogBenchData {
    QTemporaryDir Dir;
    QStringList Texts;
    std::vector<QByteArray> Finished; // what the log writes for each text
};

TLogBenchData* Made = nullptr;

// Protocol lines, headers, JSON and addresses; one line in a hundred holds a
// secret for the scrubber to mask. The finished lines are scrubbed as the
// log does it, each text joined to the unfinished end of the one before.
// Made on first use, so that a run filtered to other benchmarks does not pay
// for it; the logs go to its temporary folder.
const TLogBenchData& Data() {
    static TLogBenchData d;
    static const bool made = [] {
        Made = &d;
        LogsDir = d.Dir.path() + u'/';
        static const char* const typical[] = {
            "C: A0012 UID FETCH 4711:* (UID FLAGS RFC822.SIZE)",
            "S: * 12 FETCH (UID 4711 FLAGS (\\Seen) RFC822.SIZE 18342)",
            "PROPFIND https://dav.example.org/remote.php/dav/calendars/ann/personal/ HTTP/1.1",
            "Content-Type: application/json; charset=utf-8",
            "{\"id\":\"AAMkAGI2TG93AAA=\",\"subject\":\"Quarterly "
            "report\",\"start\":\"2024-03-05T09:00:00\"}",
            "Sync: 37 items changed, 2 deleted, 0 conflicts in 'Tasks'",
            "HTTP/1.1 207 Multi-Status (1532 bytes, 84 ms)",
            "S: +OK 2 messages (3204 octets)",
            "GET /v1.0/me/events?$top=50&$skip=100 HTTP/1.1",
        };
        static const char* const secret[] = {
            "Authorization: Bearer eyJhbGciOiJSUzI1NiIsImtpZCI6IjFlOWdkazcifQ.eyJpc3MiOiJodHRwczov",
            "POST /token grant_type=refresh_token&refresh_token=1//0gLx7Qw&client_id=vexa",
        };
        const QByteArray time = LogTimeText().toUtf8() + "  ";
        QByteArray tail;
        for (int i = 0; i < LineCount; ++i) {
            const QString text = QString::fromUtf8(i % 100 == 57 ? secret[i / 100 % 2] : typical[i % 9]) +
                                 QStringLiteral(" #%1").arg(i);
            d.Texts << text;
            d.Finished.push_back(time + ScanText(tail, text.toUtf8(), tail) + "\r\n");
        }
        return true;
    }();
    Q_UNUSED(made);
    return d;
}

void BenchTLogAdd(benchmark::State& state) {
    const TLogBenchData& d = Data();
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_unique<TLog>(QStringLiteral("Bench"));
        state.ResumeTiming();
        for (const QString& text : d.Texts)
            log->Add(text);
        // Packing is not part of writing lines.
        state.PauseTiming();
        log.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
}

void BenchWrite(benchmark::State& state) {
    const TLogBenchData& d = Data();
    const QByteArray fileName = QFile::encodeName(d.Dir.filePath(QStringLiteral("baseline.log")));
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(fileName.constData());
        const int fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            state.SkipWithError("cannot create the baseline file");
            break;
        }
        state.ResumeTiming();
        for (const QByteArray& line : d.Finished)
            if (::write(fd, line.constData(), size_t(line.size())) != line.size()) {
                state.SkipWithError("write failed");
                break;
            }
        state.PauseTiming();
        ::close(fd);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
}

} // namespace

void RegisterLogBenchmarks() {
    RegisterPair("log_100k_lines", "TLog.Add", "write", [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchTLogAdd : BenchWrite)
            ->Iterations(3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    });
}

void CheckLogRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "TLog.Add of 100,000 lines/write of the finished lines",
                  "log_100k_lines/TLog.Add", "log_100k_lines/write", 0, 2.0, "2");
    // The program leaves without static destructors, which would remove it.
    if (Made) Made->Dir.remove();
}
