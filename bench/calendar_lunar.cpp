// Chinese lunar dates. Checked:
// - 1,000,000 lookups through the three-level index against QHash lookups
//   of the same captions by day: at most 3;
// - the lazy first load (resource read, inflation, index) against the
//   resource's inflation alone: at most 3.
// Comparisons run in alternating rounds of the same run.

#include "bench/calendar_lunar.h"

#include "bench/BenchSupport.h"
#include "modules/calendar/ChineseLunarDates.h"

#include <QHash>
#include <QString>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// The benchmark's name and the check's text spell this number out, so they change with it.
constexpr int LunarLookups = 1000000;

// The days looked up: a stride through the whole table, so that neither
// side profits from one year staying in the cache.
const std::vector<TDateTime>& LunarDays() {
    // Made at the first call and kept; the benchmark fetches it before its loop, so the making
    // isn't timed.
    static const std::vector<TDateTime> days = [] {
        std::vector<TDateTime> d;
        // Both ends belong to the table, hence the 1 added: 73,049 days.
        const double first = TDateTime::EncodeDate(1901, 1, 1).Value();
        const double count = TDateTime::EncodeDate(2100, 12, 31).Value() - first + 1;
        d.reserve(LunarLookups);
        // Each step goes 7919 days on, nearly 22 years, and wraps at the end. 7919 is prime and
        // doesn't divide 73,049, so each day comes up once before any repeats. The product reaches
        // 7,918,992,081, too large for 32 bits, hence qint64.
        for (int i = 0; i < LunarLookups; ++i) d.emplace_back(first + double((qint64(i) * 7919) % qint64(count)));
        return d;
    }();
    return days;
}

TChineseLunarDates& LunarIndex() {
    static TChineseLunarDates dates;
    // The table is loaded by the first lookup, so one is made here to keep the load out of the
    // timed lookups.
    if (!dates.IsLoaded()) dates.Lookup(LunarDays().front());
    return dates;
}

// Filled from the index itself, so both sides return the same captions. The key is the day's whole
// number, and the last day is included.
const QHash<int, QString>& LunarHash() {
    static const QHash<int, QString> hash = [] {
        QHash<int, QString> h;
        TChineseLunarDates& index = LunarIndex();
        const int first = int(TDateTime::EncodeDate(1901, 1, 1).Value());
        const int last = int(TDateTime::EncodeDate(2100, 12, 31).Value());
        h.reserve(last - first + 1);
        for (int d = first; d <= last; ++d) h.insert(d, index.Lookup(TDateTime(double(d))));
        return h;
    }();
    return hash;
}

void BenchLunarLookups(benchmark::State& state, bool index) {
    const std::vector<TDateTime>& days = LunarDays();
    // Index and hash are both ready before the loop, whichever side is timed.
    TChineseLunarDates& dates = LunarIndex();
    const QHash<int, QString>& hash = LunarHash();
    for (auto _ : state) {
        // Summing the lengths puts each caption to use, so that no lookup can be optimized away.
        qsizetype total = 0;
        if (index) {
            for (const TDateTime day : days) total += dates.Lookup(day).size();
        } else {
            for (const TDateTime day : days) total += hash.value(int(day.Value())).size();
        }
        benchmark::DoNotOptimize(total);
    }
}

void BenchLunarFirstLoad(benchmark::State& state, bool index) {
    for (auto _ : state) {
        if (index) {
            // A new object for each iteration, because one that has loaded its table would only
            // look the date up.
            auto dates = std::make_unique<TChineseLunarDates>();
            benchmark::DoNotOptimize(dates->Lookup(TDateTime::EncodeDate(2000, 2, 5)));
        } else {
            // Reads and inflates the table without building the index, the part of the load that
            // the other side can't avoid.
            benchmark::DoNotOptimize(TChineseLunarDates::ReadTable());
        }
    }
}

} // namespace

void RegisterLunarBenchmarks() {
    vexabench::RegisterPair(
        "lunar_lookups_1000000", "index", "qhash",
        [](const std::string& name, bool index) {
            // Without manual time the whole loop body is measured, so the preparation has to stand
            // before the loop.
            return benchmark::RegisterBenchmark(name.c_str(), BenchLunarLookups, index)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        },
        9);
    vexabench::RegisterPair(
        "lunar_first_load", "load", "inflate",
        [](const std::string& name, bool index) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchLunarFirstLoad, index)
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
        },
        9);
}

void CheckLunarRatios(vexabench::TVerdict& v, const vexabench::TRecordingReporter& rep) {
    // The names are the family and side given to RegisterPair, joined by a slash.
    v.Ratio(rep, "1,000,000 lunar lookups / QHash lookups of the same captions", "lunar_lookups_1000000/index",
            "lunar_lookups_1000000/qhash", 0, 3.0, "3");
    v.Ratio(rep, "the lunar table's first load / its inflation alone", "lunar_first_load/load",
            "lunar_first_load/inflate", 0, 3.0, "3");
}
