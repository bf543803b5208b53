// The names of the note export to a folder: UniqueExportName for 10,000 and
// 100,000 notes of which half share one subject, against handing out the
// same names from a prepared per-subject counter that checks nothing. The
// counter keeps the names it gave out in a set, as the export's list does:
// at 100,000 names that set no longer fits the caches, and a baseline that
// dropped its names would leave that cost to the subject's growth alone.
// Checked:
// - the ratio (UniqueExportName / prepared counter) at most 1.5 for 100,000
//   (the limit was 3 while the counter kept no names; with them it measures
//   below 1);
// - linear: its growth from 10,000 to 100,000 notes at most 1.25 times the
//   counter's (a per-base next number, no scan from 1 for every note).

#include "bench/shell_export_bench.h"
#include "ui/shell/FileExportNames.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <string>

namespace {

const int ExportNameSizes[] = {10000, 100000};
const QString ExportNameExtension = QStringLiteral(".rtf");

// Every other note has the shared subject; the others their own.
const QStringList& ExportNameBases(int Notes) {
    static QHash<int, QStringList> Bases;
    QStringList& bases = Bases[Notes];
    if (bases.isEmpty()) {
        bases.reserve(Notes);
        for (int i = 0; i < Notes; ++i)
            bases << (i % 2 == 0 ? QStringLiteral("Meeting notes") : QStringLiteral("Note %1").arg(i));
    }
    return bases;
}

void BenchUniqueExportName(benchmark::State& State) {
    const QStringList& bases = ExportNameBases(int(State.range(0)));
    for (auto _ : State) {
        TExportNameList names(ExportNameExtension);
        names.Reserve(int(bases.size()));
        qsizetype length = 0;
        for (const QString& base : bases) length += names.UniqueExportName(base).size();
        benchmark::DoNotOptimize(length);
    }
}

// The same names from a counter per base, kept without looking at the names
// given out.
void BenchPreparedCounter(benchmark::State& State) {
    const QStringList& bases = ExportNameBases(int(State.range(0)));
    for (auto _ : State) {
        QHash<QString, int> next;
        next.reserve(bases.size());
        QSet<QString> given;
        given.reserve(bases.size());
        qsizetype length = 0;
        for (const QString& base : bases) {
            int& n = next[base];
            QString name = n == 0 ? base + ExportNameExtension : base + u'-' + QString::number(n) + ExportNameExtension;
            ++n;
            length += name.size();
            given.insert(std::move(name));
        }
        benchmark::DoNotOptimize(length + given.size());
    }
}

std::string ExportNameFamily(int Notes) {
    return "UniqueExportName/" + std::to_string(Notes) + "_notes";
}

} // namespace

void RegisterUniqueExportNameBenchmarks() {
    for (const int notes : ExportNameSizes)
        vexabench::RegisterPair(ExportNameFamily(notes), "unique", "counter",
                                [notes](const std::string& Name, bool Subject) {
                                    return benchmark::RegisterBenchmark(Name.c_str(), Subject ? BenchUniqueExportName
                                                                                              : BenchPreparedCounter)
                                        ->Arg(notes)
                                        ->UseRealTime()
                                        // Rounds of comparable length at either size.
                                        ->Iterations(notes < 50000 ? 30 : 5)
                                        ->Unit(benchmark::kMillisecond);
                                });
}

void CheckUniqueExportNameRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter) {
    const std::string large = ExportNameFamily(100000);
    const std::string small = ExportNameFamily(10000);
    Verdict.Ratio(Reporter, "UniqueExportName/prepared counter, 100,000 notes", large + "/unique", large + "/counter", 0,
                  1.5, "1.5");
    Verdict.Scaling(Reporter, "UniqueExportName 10,000 -> 100,000 notes", large + "/unique", small + "/unique",
                    large + "/counter", small + "/counter");
}
