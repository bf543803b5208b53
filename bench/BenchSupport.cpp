/*
 * Registers benchmark pairs in alternating rounds, runs them in blocks that repeat until their
 * medians settle, and turns the recorded times into printed verdicts. RunBenchmarks holds the one
 * reporter, whose ReportRuns files times and failures under names without the round; the TVerdict
 * methods look benchmarks up by those names, so they come after it. A verdict can clear AllOk but
 * never sets it again. BenchMain encloses a program: folders and environment first, then the
 * application object and the run, and last Leave, which cleans up and ends the process.
 */
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Set by --benchmark_list_tests; the library's header does not declare it.
namespace benchmark {
extern bool FLAGS_benchmark_list_tests;
}

namespace vexabench {

void TRecordingReporter::ReportRuns(const std::vector<Run>& reports) {
    for (const Run& r : reports) {
        // Aggregates such as a mean over repetitions are passed over, so Times holds single runs
        // only.
        if (r.run_type != Run::RT_Iteration) continue;
        std::string name = r.run_name.function_name;
        // "items/2500/read_write/round:3" is filed as "items/2500/read_write", which gathers all
        // rounds and passes of a benchmark under one key.
        const auto round = name.find("/round:");
        if (round != std::string::npos) name.erase(round);
        // One failed round is enough: the name stays in Failed even when other rounds succeed and
        // add times.
        if (r.error_occurred) {
            Failed.insert(name);
            continue;
        }
        // The accumulated time covers all iterations of the run: 3 s over 2 iterations is kept as
        // 1.5 s.
        Times[name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
    }
    ConsoleReporter::ReportRuns(reports);
}

double MedianOf(const TRecordingReporter& rep, const std::string& name) {
    const auto it = rep.Times.find(name);
    // The 0 suits Flat, which takes it as not measured. Median itself needs at least one value.
    return it == rep.Times.end() || it->second.empty() ? 0 : Median(it->second);
}

void TVerdict::WrongRuns(int count) {
    if (count <= 0) return;
    std::printf("%d runs gave wrong results\n", count);
    AllOk = false;
}

void TVerdict::Flat(const char* what, double first, double firstUnits, double last, double lastUnits,
                    double limit) {
    // Also keeps a zero out of the divisor of growth below.
    if (first <= 0 || last <= 0) {
        std::printf("%s: not measured\n", what);
        AllOk = false;
        return;
    }
    // With 2 s for 1,000 units and 10 s for 4,000, the costs are 0.002 s and 0.0025 s each, a
    // growth of 1.25.
    const double perFirst = first / firstUnits;
    const double perLast = last / lastUnits;
    const double growth = perLast / perFirst;
    const bool ok = growth <= limit;
    AllOk = AllOk && ok;
    std::printf("%s: %.3g s each at %g, %.3g s each at %g, growth %.3f (limit %.1f) %s\n", what, perFirst,
                firstUnits, perLast, lastUnits, growth, limit, ok ? "ok" : "OVER LIMIT");
}

void TVerdict::FlatOf(const TRecordingReporter& rep, const char* what, const std::string& first, double firstUnits,
                      const std::string& last, double lastUnits, double limit) {
    // Once this returns true both names have an entry in Times, which the at() calls rely on.
    if (!Measured(rep, what, {first, last})) return;
    const std::vector<double>& a = rep.Times.at(first);
    const std::vector<double>& b = rep.Times.at(last);
    const double growth = (Median(b) / lastUnits) / (Median(a) / firstUnits);
    const double fastest = (Min(b) / lastUnits) / (Min(a) / firstUnits);
    // The 0 passed as `before` switches off the comparison with earlier runs, so only the spread
    // of the runs decides whether they are noisy.
    bool ok = growth <= limit;
    // As in Ratio: runs still spread after every pass are judged on their fastest.
    const bool noisy = !MedianSettled(a, 0, SettledTolerance) || !MedianSettled(b, 0, SettledTolerance);
    // The minima can only rescue a verdict, never spoil one. With limit 1.2, growth 1.3 and a
    // fastest growth of 1.1, spread runs pass and steady runs fail.
    const bool byMinima = !ok && noisy && fastest <= limit;
    ok = ok || byMinima;
    AllOk = AllOk && ok;
    std::printf("%s: %.3g s each at %g, %.3g s each at %g, growth %.3f (limit %.2f) %s   [of the fastest runs %.3f]\n",
                what, Median(a) / firstUnits, firstUnits, Median(b) / lastUnits, lastUnits, growth, limit,
                byMinima ? "ok by the minima (runs spread)" : ok ? "ok" : "OVER LIMIT", fastest);
}

// Takes a copy to sort, because MedianSettled needs the caller's runs kept in recording order. The
// list must not be empty; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The list must not be empty, since the end iterator would be dereferenced.
double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void RegisterPair(const std::string& family, const std::string& subject, const std::string& baseline,
                  const TRegister& reg, int rounds) {
    for (int round = 1; round <= rounds; ++round) {
        // ReportRuns and RecordedName search for this same "/round:" text, so a change here must
        // be made in both.
        const std::string suffix = "/round:" + std::to_string(round);
        // Odd rounds start with the baseline and even ones with the subject: B S, S B, B S and so
        // on.
        const bool subjectFirst = round % 2 == 0;
        if (subjectFirst) reg(family + "/" + subject + suffix, true);
        reg(family + "/" + baseline + suffix, false);
        if (!subjectFirst) reg(family + "/" + subject + suffix, true);
    }
}

void RegisterFunctionPair(const std::string& family, const std::string& subject, const std::string& baseline,
                          TBenchFunction ours, TBenchFunction raw, int rounds, int iterations,
                          benchmark::TimeUnit unit) {
    // With the iterations fixed, the library does not pick a count of its own, and each round adds
    // one averaged time per pass.
    RegisterPair(family, subject, baseline, [=](const std::string& name, bool isSubject) {
        return benchmark::RegisterBenchmark(name.c_str(), isSubject ? ours : raw)
            ->UseRealTime()
            ->Iterations(iterations)
            ->Unit(unit);
    }, rounds);
}

void RegisterUnchangedSyncPairs(std::initializer_list<int> sizes, const std::string& baseline,
                                TSizedBenchFunction run, int rounds) {
    for (int size : sizes)
        RegisterPair(
            "unchanged_" + std::to_string(size), "sync", baseline,
            [size, run](const std::string& name, bool subject) {
                // Manual time counts only what `run` reports through SetIterationTime, so
                // preparation inside the iteration can stay out of the measurement.
                return benchmark::RegisterBenchmark(name.c_str(), run, size, subject)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            },
            rounds);
}

void TVerdict::Ratio(const TRecordingReporter& rep, const std::string& what, const std::string& subject,
                     const std::string& baseline, double low, double high, const char* limitText) {
    if (!Measured(rep, what, {subject, baseline})) return;
    const auto s = rep.Times.find(subject);
    const auto b = rep.Times.find(baseline);
    const double ratio = Median(s->second) / Median(b->second);
    const double minRatio = Min(s->second) / Min(b->second);
    // The range has two ends: a ratio below `low` fails as well, with the same OVER LIMIT text.
    // limitText is only printed, so it has to agree with low and high.
    bool ok = ratio >= low && ratio <= high;
    // Runs still spread after every pass: the load of the machine, not the
    // code, moved the medians, and the least disturbed runs judge.
    const bool noisy = !MedianSettled(s->second, 0, SettledTolerance) || !MedianSettled(b->second, 0, SettledTolerance);
    const bool byMinima = !ok && noisy && minRatio >= low && minRatio <= high;
    ok = ok || byMinima;
    AllOk = AllOk && ok;
    std::printf("ratio %s = %.3f (limit %s) %s   [medians %.3g s / %.3g s; ratio of minima %.3f]\n",
                what.c_str(), ratio, limitText, byMinima ? "ok by the minima (runs spread)" : ok ? "ok" : "OVER LIMIT",
                Median(s->second), Median(b->second), minRatio);
}

bool TVerdict::Measured(const TRecordingReporter& rep, const std::string& what,
                        const std::vector<std::string>& names) {
    bool failed = false, missing = false;
    for (const std::string& n : names) {
        // Failed is asked first because a benchmark with one bad round among good ones is in both
        // collections.
        if (rep.Failed.count(n))
            failed = true;
        else if (!rep.Times.count(n))
            missing = true;
    }
    if (failed) {
        std::printf("ratio %s = not measured (a benchmark failed) OVER LIMIT\n", what.c_str());
        AllOk = false;
        return false;
    }
    // Unlike a failure, this leaves AllOk alone, so a filtered run can still succeed.
    if (missing) {
        std::printf("ratio %s = skipped (filtered out)\n", what.c_str());
        return false;
    }
    return true;
}

void TVerdict::Scaling(const TRecordingReporter& rep, const std::string& what, const std::string& oursLarge,
                       const std::string& oursSmall, const std::string& rawLarge, const std::string& rawSmall,
                       double limit) {
    if (!Measured(rep, what, {oursLarge, oursSmall, rawLarge, rawSmall})) return;
    const auto median = [&rep](const std::string& n) { return Median(rep.Times.at(n)); };
    // If ours goes from 0.2 s to 1.0 s and raw from 0.1 s to 0.4 s, the growths are 5 and 4 and
    // the ratio is 1.25.
    const double ours = median(oursLarge) / median(oursSmall);
    const double raw = median(rawLarge) / median(rawSmall);
    const double ratio = ours / raw;
    bool ok = ratio <= limit;
    const auto fastest = [&rep](const std::string& n) { return Min(rep.Times.at(n)); };
    const double minRatio = (fastest(oursLarge) / fastest(oursSmall)) / (fastest(rawLarge) / fastest(rawSmall));
    // One spread series among the four is enough to let the minima decide.
    bool noisy = false;
    for (const std::string* n : {&oursLarge, &oursSmall, &rawLarge, &rawSmall})
        noisy = noisy || !MedianSettled(rep.Times.at(*n), 0, SettledTolerance);
    const bool byMinima = !ok && noisy && minRatio <= limit;
    ok = ok || byMinima;
    AllOk = AllOk && ok;
    std::printf("ratio %s, ours/raw growth = %.3f (limit %.2f) %s   [growth ours %.3f, raw %.3f; of the minima %.3f]\n",
                what.c_str(), ratio, limit, byMinima ? "ok by the minima (runs spread)" : ok ? "ok" : "OVER LIMIT", ours,
                raw, minRatio);
}

namespace {

// The family of a benchmark: its name up to the last '/' (a pair's subject
// and baseline share it), or the whole name.
std::string FamilyOf(const std::string& name) {
    // Cutting at the last '/' keeps "items/10000" and "items/2500" apart as two families.
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(0, slash);
}

// Names go into a filter that the library reads as a regular expression; "a.b" becomes "a\.b" and
// matches only itself.
std::string RegexQuoted(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
        out += c;
    }
    return out;
}

} // namespace

bool MedianSettled(const std::vector<double>& runs, size_t before, double tolerance) {
    // Too few runs to judge count as settled, so they neither cause another pass nor open the way
    // to the minima.
    if (runs.size() < 3) return true;
    const double median = Median(runs);
    if (median <= 0) return true;
    // The runs are in recording order, so the first `before` are those from earlier passes. A
    // median of 1.00 that is now 1.03 has settled at tolerance 0.04, since 0.03 is below 0.0412.
    if (before >= 3 && before < runs.size()) {
        const double earlier = Median(std::vector<double>(runs.begin(), runs.begin() + qsizetype(before)));
        if (std::abs(median - earlier) <= tolerance * median) return true;
    }
    // The middle half of the runs close around the median: one more pass
    // would not move it by more than the tolerance.
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    // Leaves out n / 4 runs at each end: places 2 to 6 of nine, 2 to 5 of eight. The correction
    // for multiples of four keeps the two ends equal.
    const double low = sorted[n / 4];
    const double high = sorted[(3 * n) / 4 - (n % 4 == 0 ? 1 : 0)];
    return (high - low) <= 2 * tolerance * median;
}

int BenchPasses() {
    // An unset or unreadable variable reads as 0 and so gives 3, as negative values do; 1 turns
    // repeats off.
    const int passes = qEnvironmentVariableIntValue("VEXA_BENCH_PASSES");
    return passes > 0 ? passes : 3;
}

namespace {

// The benchmark instances the filter selects, by full name, in the order
// they run.
std::vector<std::string> ListedInstances(const std::string& filter) {
    std::ostringstream names;
    benchmark::ConsoleReporter lister;
    lister.SetOutputStream(&names);
    lister.SetErrorStream(&names);
    // With this flag the library prints the selected names, one a line, and runs nothing. It must
    // be cleared again, or the blocks run later would only be listed.
    benchmark::FLAGS_benchmark_list_tests = true;
    benchmark::RunSpecifiedBenchmarks(&lister, filter);
    benchmark::FLAGS_benchmark_list_tests = false;
    std::vector<std::string> out;
    std::istringstream lines(names.str());
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The reporter's name of an instance: its function name without the round.
std::string RecordedName(const std::string& instance, bool* inRound) {
    // Full names carry more after the round, as in "/round:3/iterations:1/real_time"; cutting from
    // the round on gives the key ReportRuns uses.
    const auto round = instance.find("/round:");
    *inRound = round != std::string::npos;
    return *inRound ? instance.substr(0, round) : instance;
}

} // namespace

bool TRecordingReporter::ReportContext(const Context& context) {
    // One context for the whole program, however many blocks it runs in.
    if (FContextShown) return true;
    // The result matters to the library too: on false it would not run the benchmarks.
    FContextShown = true;
    return ConsoleReporter::ReportContext(context);
}

void RunBenchmarks(int& argc, char** argv, TRecordingReporter*& reporter) {
    benchmark::Initialize(&argc, argv);
    const auto options = ::isatty(::fileno(stdout)) ? benchmark::ConsoleReporter::OO_Defaults
                                                    : benchmark::ConsoleReporter::OO_Tabular;
    // Static, so the pointer handed out stays valid for the verdicts after this function returns.
    static TRecordingReporter rep(options);
    reporter = &rep;
    // Must come before ListedInstances, which leaves the flag cleared. The reporter stays empty
    // here.
    if (benchmark::FLAGS_benchmark_list_tests) {
        benchmark::RunSpecifiedBenchmarks(&rep);
        benchmark::Shutdown();
        return;
    }
    // The program runs in blocks, in the order its benchmarks were
    // registered: one block holds a family's rounds (and the families whose
    // rounds interleave with them). A block whose medians have not settled
    // runs again at once, up to BenchPasses() times, as more rounds would:
    // what comes after it (benchmarks that add rows or move messages) has
    // not run yet, so a repeat reads what its first pass read.
    const std::vector<std::string> instances = ListedInstances(benchmark::GetBenchmarkFilter());
    std::map<std::string, std::pair<size_t, size_t>> span; // family: first and last place
    std::vector<std::string> unitOf(instances.size());
    for (size_t i = 0; i < instances.size(); ++i) {
        bool inRound = false;
        const std::string name = RecordedName(instances[i], &inRound);
        // A benchmark without rounds is a unit of its own. The line break in front cannot occur in
        // a name read line by line, so it never collides with a family.
        unitOf[i] = inRound ? FamilyOf(name) : "\n" + instances[i];
        auto [at, fresh] = span.try_emplace(unitOf[i], i, i);
        if (!fresh) at->second.second = i;
    }
    for (size_t from = 0; from < instances.size();) {
        size_t to = span[unitOf[from]].second;
        // `to` may grow while the loop runs. With family A at places 0 to 5 and B at 3 to 8, the
        // block starts with end 5 and reaches 8 when it meets B.
        for (size_t i = from; i <= to; ++i) to = std::max(to, span[unitOf[i]].second);
        std::string filter;
        std::set<std::string> recorded, families;
        for (size_t i = from; i <= to; ++i) {
            filter += (filter.empty() ? "^(" : "|") + RegexQuoted(instances[i]);
            bool inRound = false;
            const std::string name = RecordedName(instances[i], &inRound);
            // A block without rounds leaves both sets empty and runs once; a single benchmark
            // caught between a family's rounds repeats with them.
            if (inRound) {
                recorded.insert(name);
                families.insert(FamilyOf(name));
            }
        }
        // The anchors keep a name that is part of a longer one from selecting both.
        filter += ")$";
        std::map<std::string, size_t> before;
        for (int pass = 1; pass <= BenchPasses(); ++pass) {
            if (pass > 1) {
                bool settled = true;
                for (const std::string& name : recorded) {
                    const auto it = rep.Times.find(name);
                    // A benchmark that has only failed has no times and does not hold the block
                    // back.
                    if (it != rep.Times.end() && !MedianSettled(it->second, before[name], SettledTolerance))
                        settled = false;
                }
                if (settled) break;
                std::string names;
                for (const std::string& f : families) names += (names.empty() ? "" : ", ") + f;
                std::printf("pass %d of at most %d, medians not settled in: %s\n", pass, BenchPasses(), names.c_str());
                std::fflush(stdout);
            }
            // Counted before the pass, so the next check can compare all runs with those up to
            // here. With nine rounds the counts are 0, 9 and 18; after the first pass only the
            // spread can tell.
            for (const std::string& name : recorded)
                before[name] = rep.Times.count(name) ? rep.Times[name].size() : 0;
            benchmark::RunSpecifiedBenchmarks(&rep, filter);
        }
        from = to + 1;
    }
    benchmark::Shutdown();
    std::printf("\n");
}

namespace {
QString& LockFolder() {
    static QString folder;
    return folder;
}
} // namespace

void UseOwnEngineLockFolder() {
    // The process id keeps programs running side by side out of each other's folder.
    LockFolder() = QDir::tempPath() + QStringLiteral("/vexa-bench-lock-%1").arg(::getpid());
    QDir().mkpath(LockFolder());
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(LockFolder()).constData(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = LockFolder() + u'/' + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        ::setenv(name, QFile::encodeName(folder).constData(), 1);
    }
}

void Leave(int rc) {
    // The test matters: QDir takes an empty path as the current folder, which would then be
    // removed.
    if (!LockFolder().isEmpty()) QDir(LockFolder()).removeRecursively();
    // The databases of this run that static objects kept to its end: no
    // destructor runs after this.
    const QDir temp(QDir::tempPath());
    for (const QString& name : temp.entryList({QStringLiteral("vexa-bench-%1-*").arg(::getpid())},
                                              QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(temp.filePath(name)).removeRecursively();
    // _Exit does not flush the C streams, and verdicts still buffered for a pipe or file would be
    // lost.
    std::fflush(nullptr);
    std::_Exit(rc);
}

void BenchMain(int argc, char** argv, const char* name, const std::function<int(int&, char**)>& run) {
    // The application object keeps a reference to the count, which here is BenchMain's own argc
    // and lives until Leave.
    BenchMain(argc, argv, name, run,
              [](int& count, char** args) { return std::make_unique<QCoreApplication>(count, args); });
}

void BenchMain(int argc, char** argv, const char* name, const std::function<int(int&, char**)>& run,
               TAppMaker makeApp) {
    UseOwnEngineLockFolder();
    // Never destroyed: Leave ends the process.
    const std::unique_ptr<QCoreApplication> app = makeApp(argc, argv);
    int rc = 0;
    // Catching here lets the folders be removed after an error too.
    try {
        rc = run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        rc = 2;
    }
    Leave(rc);
}

bool WriteRandomFile(const QString& Path, qint64 Bytes) {
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    std::mt19937_64 random(42);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // Whole blocks are written, so the size rounds up: 1,500,000 bytes asked for give 2,097,152.
    // Zero or less leaves an empty file.
    for (qint64 done = 0; done < Bytes; done += block.size()) {
        auto* words = reinterpret_cast<quint64*>(block.data());
        for (qsizetype i = 0; i < block.size() / 8; ++i)
            words[i] = random();
        // A short write, such as on a full disk, ends with false and leaves the partial file in
        // place.
        if (f.write(block) != block.size()) return false;
    }
    return true;
}

} // namespace vexabench
