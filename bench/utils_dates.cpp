// UTCToLocalTime against Qt's own conversion of the same instants, and its
// cost per call over many distinct instants against few repeated ones.

#include "bench/utils_bench.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/LocalZone.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

using namespace vexabench;

namespace {

constexpr size_t Instants = 1000000;
constexpr size_t FewInstants = 10000;

struct TDateBench {
    std::vector<qint64> MSecs;   // UTC instants for Qt
    std::vector<double> Serials; // the same instants as day serials
    std::vector<double> Few;     // the first FewInstants serials
};

TDateBench& Data() {
    static TDateBench data = [] {
        TDateBench d;
        const qint64 from = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 to = QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        std::mt19937_64 random(42);
        std::uniform_int_distribution<qint64> pick(from, to - 1);
        d.MSecs.reserve(Instants);
        d.Serials.reserve(Instants);
        for (size_t i = 0; i < Instants; ++i) {
            const qint64 ms = pick(random);
            d.MSecs.push_back(ms);
            d.Serials.push_back(TDateTime::FromEpochMSecs(ms).Value());
        }
        d.Few.assign(d.Serials.begin(), d.Serials.begin() + FewInstants);
        return d;
    }();
    return data;
}

void BenchUTCToLocalTime(benchmark::State& state) {
    const std::vector<double>& serials = Data().Serials;
    for (auto _ : state)
        for (const double s : serials)
            benchmark::DoNotOptimize(UTCToLocalTime(s).Value());
    state.SetItemsProcessed(state.iterations() * qint64(serials.size()));
}

void BenchQtToLocalTime(benchmark::State& state) {
    const std::vector<qint64>& msecs = Data().MSecs;
    for (auto _ : state)
        for (const qint64 ms : msecs) {
            QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
            benchmark::DoNotOptimize(local);
        }
    state.SetItemsProcessed(state.iterations() * qint64(msecs.size()));
}

// As many calls as over the million instants, over ten thousand of them.
void BenchUTCToLocalTimeFew(benchmark::State& state) {
    const std::vector<double>& few = Data().Few;
    for (auto _ : state)
        for (size_t round = 0; round < Instants / FewInstants; ++round)
            for (const double s : few)
                benchmark::DoNotOptimize(UTCToLocalTime(s).Value());
    state.SetItemsProcessed(state.iterations() * qint64(Instants));
}

} // namespace

void RegisterDateBenchmarks() {
    // A zone with daylight saving, so both sides cross transitions; the
    // caller's TZ wins when it set one.
    ::setenv("TZ", "Europe/Berlin", 0);
    ::tzset();
    RefreshLocalZone();
    std::printf("dates: zone %s, %zu instants of 2000-2030\n", QTimeZone::systemTimeZoneId().constData(),
                Data().Serials.size());
    RegisterPair("dates_utc_to_local", "UTCToLocalTime", "QDateTime_toLocalTime",
                 [](const std::string& name, bool subject) {
                     return benchmark::RegisterBenchmark(name.c_str(),
                                                         subject ? BenchUTCToLocalTime : BenchQtToLocalTime)
                         ->Iterations(subject ? 10 : 2)
                         ->Unit(benchmark::kMillisecond);
                 });
    RegisterPair("dates_per_call", "1M_distinct", "10k_repeated", [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(),
                                            subject ? BenchUTCToLocalTime : BenchUTCToLocalTimeFew)
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
    });
}

void CheckDateRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "UTCToLocalTime/QDateTime toLocalTime", "dates_utc_to_local/UTCToLocalTime",
                  "dates_utc_to_local/QDateTime_toLocalTime", 0, 0.2, "0.2");
    // Flat per call: a million distinct instants cost what ten thousand repeated do.
    verdict.Ratio(reporter, "UTCToLocalTime 1M distinct/10k repeated", "dates_per_call/1M_distinct",
                  "dates_per_call/10k_repeated", 0, 1.5, "1.5");
}
