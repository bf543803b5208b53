#pragma once
// What every benchmark program shares: a reporter that keeps each run's time,
// subject and baseline registered in alternating rounds, and the printed
// ratio of their medians against a limit.

#include <QtGlobal>

#include <benchmark/benchmark.h>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QCoreApplication;

class QString;

namespace vexabench {

// Keeps every single run's real time per benchmark (rounds folded into one
// name) while the console goes on printing as usual.
class TRecordingReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& reports) override;
    bool ReportContext(const Context& context) override;
    std::map<std::string, std::vector<double>> Times; // seconds per iteration
    std::set<std::string> Failed;                     // ran, but reported an error

private:
    bool FContextShown = false;
};

double Median(std::vector<double> v);
// Whether more runs would hardly move the median of `runs`: the median of
// all of them is within `tolerance` of that of the first `before` (when at
// least three of those ran), or the middle half of the runs lies within
// `tolerance` either side of it.
bool MedianSettled(const std::vector<double>& runs, size_t before, double tolerance);
inline constexpr double SettledTolerance = 0.04;
// How many passes RunBenchmarks makes at most (VEXA_BENCH_PASSES, 3 unless set).
int BenchPasses();
double Min(const std::vector<double>& v);
// The median time of a benchmark by name; 0 when it did not run.
double MedianOf(const TRecordingReporter& rep, const std::string& name);

// Registers family/subject and family/baseline in `rounds` rounds, the order
// alternating so that drift (file growth, cache warming) is shared by both.
using TRegister = std::function<benchmark::internal::Benchmark*(const std::string& name, bool subject)>;
void RegisterPair(const std::string& family, const std::string& subject, const std::string& baseline,
                  const TRegister& reg, int rounds = 9);
// The common case: two plain functions in real time, `iterations` runs per
// round, in `unit`.
using TBenchFunction = void (*)(benchmark::State&);
void RegisterFunctionPair(const std::string& family, const std::string& subject, const std::string& baseline,
                          TBenchFunction ours, TBenchFunction raw, int rounds, int iterations = 1,
                          benchmark::TimeUnit unit = benchmark::kMillisecond);
// A sync run measured once per round at each size: "unchanged_<size>/sync"
// against "unchanged_<size>/<baseline>", in manual time and milliseconds;
// `run` takes the size and whether it measures the subject.
using TSizedBenchFunction = void (*)(benchmark::State&, int size, bool subject);
void RegisterUnchangedSyncPairs(std::initializer_list<int> sizes, const std::string& baseline,
                                TSizedBenchFunction run, int rounds = 5);

// Prints "ratio WHAT = R (limit L) ok|OVER LIMIT" for the medians of two
// benchmarks; remembers whether every checked ratio was inside its range.
// Where the medians miss the limit while the runs stay spread after every
// pass (the machine's load), the ratio of the fastest runs decides, and the
// line says so.
// A ratio whose benchmarks the run's filter left out is skipped with a line;
// one whose benchmark ran and failed counts as over its limit.
struct TVerdict {
    bool AllOk = true;
    void Ratio(const TRecordingReporter& rep, const std::string& what, const std::string& subject,
               const std::string& baseline, double low, double high, const char* limitText);
    // Linear growth, measured against the baseline's growth in the same run:
    // (oursLarge/oursSmall) / (rawLarge/rawSmall) at most `limit`. Growing
    // slower than the baseline never fails; the machine's own departure from
    // linear (caches, the engine) is shared by both sides. Runs that stay
    // spread are judged on their fastest, as Ratio does.
    void Scaling(const TRecordingReporter& rep, const std::string& what, const std::string& oursLarge,
                 const std::string& oursSmall, const std::string& rawLarge, const std::string& rawSmall,
                 double limit = 1.25);

    // Cost per unit stays flat: (last/lastUnits) / (first/firstUnits) at most
    // `limit`, from two medians (0 counts as not measured, a failure).
    void Flat(const char* what, double first, double firstUnits, double last, double lastUnits, double limit);

    // The same from two benchmarks by name, their medians, or their
    // fastest runs when the runs stay spread (as Ratio does).
    void FlatOf(const TRecordingReporter& rep, const char* what, const std::string& first, double firstUnits,
                const std::string& last, double lastUnits, double limit);

    // Runs whose results were wrong fail the program; their count is printed.
    void WrongRuns(int count);

private:
    // False (with the line printed) when a benchmark is missing.
    bool Measured(const TRecordingReporter& rep, const std::string& what,
                  const std::vector<std::string>& names);
};

// Runs the registered benchmarks with a recording reporter; the families
// whose medians have not settled run again, up to BenchPasses() passes.
void RunBenchmarks(int& argc, char** argv, TRecordingReporter*& reporter);

// A lock folder of the program's own for the embedded engine (set before the
// client library loads), removed by Leave; Leave ends the process without
// static destructors, which would race the engine's threads. The program's
// data, settings and cache folders go below it too, so that no benchmark
// writes the user's own (the secret store among them).
void UseOwnEngineLockFolder();

// Writes Bytes of fixed pseudo-random content (seed 42, so every run uploads
// the same file) to Path in 1 MiB blocks; false when the file cannot be made.
bool WriteRandomFile(const QString& Path, qint64 Bytes);
[[noreturn]] void Leave(int rc);

// The main() of a benchmark program: its own engine lock folder, a Qt core
// application, `run` with any error reported under the program's name (exit
// code 2), then Leave with run's exit code.
[[noreturn]] void BenchMain(int argc, char** argv, const char* name,
                            const std::function<int(int&, char**)>& run);
// The same with the application object that `app` makes (a widget
// application, for one: BenchWidgets.h).
using TAppMaker = std::unique_ptr<QCoreApplication> (*)(int& argc, char** argv);
[[noreturn]] void BenchMain(int argc, char** argv, const char* name,
                            const std::function<int(int&, char**)>& run, TAppMaker app);

} // namespace vexabench
