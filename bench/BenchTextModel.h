#pragma once
// Benchmarks of a text item model (a calendar resource, a card): reading
// and writing 10,000 item texts through the model against splitting the
// same texts into lines and joining them again, and the same at a quarter
// of the size for linearity. A benchmark gives the maker of one item's
// text, the model's read-and-write of a list of texts and its limit.

#include "bench/BenchSupport.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace vexabench {

struct TTextModelBench {
    const char* Program;   // "bench_vcard"
    const char* Items;     // "cards", in the banner and the verdicts
    const char* Operation; // "SetvCard and GetvCard"
    QString (*MakeItem)(int Index);
    void (*ReadAndWrite)(benchmark::State& State, const std::vector<QString>* Texts);
    double Limit;
    const char* LimitText;
};

inline constexpr int TextModelLargeItems = 10000;
inline constexpr int TextModelSmallItems = TextModelLargeItems / 4;

inline void SplitAndJoinLines(benchmark::State& State, const std::vector<QString>* Texts) {
    for (auto _ : State) {
        qsizetype size = 0;
        for (const QString& t : *Texts) {
            const QStringList lines = t.split(QStringLiteral("\r\n"));
            size += lines.join(QStringLiteral("\r\n")).size();
        }
        benchmark::DoNotOptimize(size);
    }
}

[[noreturn]] inline void RunTextModelBench(int argc, char** argv, const TTextModelBench& Bench) {
    const TTextModelBench* bench = &Bench;
    BenchMain(argc, argv, Bench.Program, [bench](int& count, char** args) {
        std::printf("%s: %d and %d %s\n", bench->Program, TextModelSmallItems, TextModelLargeItems, bench->Items);
        // Made once; they live until the program ends, as the benchmarks do.
        auto* large = new std::vector<QString>;
        for (int i = 0; i < TextModelLargeItems; ++i) large->push_back(bench->MakeItem(i));
        auto* small = new std::vector<QString>(large->begin(), large->begin() + TextModelSmallItems);
        for (const bool big : {false, true}) {
            const std::vector<QString>* texts = big ? large : small;
            RegisterPair(
                big ? "items/10000" : "items/2500", "read_write", "split_join",
                [=](const std::string& name, bool subject) {
                    return benchmark::RegisterBenchmark(name.c_str(),
                                                        subject ? bench->ReadAndWrite : SplitAndJoinLines, texts)
                        ->UseRealTime()
                        ->Iterations(1)
                        ->Unit(benchmark::kMillisecond);
                },
                7);
        }
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        const std::string items = bench->Items;
        v.Ratio(*reporter, "10,000 " + items + ": " + bench->Operation + "/split and join lines",
                "items/10000/read_write", "items/10000/split_join", 0, bench->Limit, bench->LimitText);
        v.Scaling(*reporter, "read and write 2,500 -> 10,000 " + items, "items/10000/read_write",
                  "items/2500/read_write", "items/10000/split_join", "items/2500/split_join");
        return v.AllOk ? 0 : 1;
    });
}

} // namespace vexabench
