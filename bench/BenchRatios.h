#pragma once
// Verdicts that the load of a shared machine sways less than the ratio of
// medians, for benchmarks whose sides alternate round by round:
// - on the fastest run of each side, where one side gains from a quiet
//   moment far more than the other (two workers against one loop): another
//   process only ever adds time to a run, and may do so for several rounds
//   in a row; the fastest run is the one least disturbed;
// - on the median of the rounds' own ratios: the two runs of a round
//   follow each other at once and share that moment's load, which may
//   change from round to round, so one unusually quick or slow run (a
//   quiet moment that only one side had) sways neither side's verdict.
// The plain ratio of medians is printed beside either.

#include "bench/BenchSupport.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace vexabench {

// The fastest run of a benchmark; 0 when it did not run (filtered out), -1
// when it ran and failed.
inline double FastestOf(const TRecordingReporter& rep, const std::string& name) {
    if (rep.Failed.count(name)) return -1;
    const auto it = rep.Times.find(name);
    return it == rep.Times.end() || it->second.empty() ? 0 : Min(it->second);
}

// The fastest run of each of `names` into `out`, true when every one ran;
// otherwise prints why not, and a failed benchmark counts as over the limit.
inline bool FastestOfEach(TVerdict& verdict, const TRecordingReporter& rep, const std::string& what,
                       std::initializer_list<const std::string*> names, double* out) {
    bool failed = false, missing = false;
    for (const std::string* n : names) {
        *out = FastestOf(rep, *n);
        failed = failed || *out < 0;
        missing = missing || *out == 0;
        ++out;
    }
    if (failed) {
        std::printf("ratio %s = not measured (a benchmark failed) OVER LIMIT\n", what.c_str());
        verdict.AllOk = false;
    } else if (missing) {
        std::printf("ratio %s = skipped (filtered out)\n", what.c_str());
    }
    return !failed && !missing;
}

// Prints "ratio WHAT = R (limit L) ok|OVER LIMIT" for the fastest runs of
// subject and baseline; false when it was not measured.
inline bool FastestRatio(TVerdict& verdict, const TRecordingReporter& rep, const std::string& what,
                         const std::string& subject, const std::string& baseline, double limit,
                         const char* limitText) {
    double t[2] = {};
    if (!FastestOfEach(verdict, rep, what, {&subject, &baseline}, t)) return false;
    const double s = t[0], b = t[1];
    const double ratio = s / b;
    const bool ok = ratio <= limit;
    verdict.AllOk = verdict.AllOk && ok;
    std::printf("ratio %s, fastest runs = %.3f (limit %s) %s   [fastest %.3g s / %.3g s; ratio of medians "
                "%.3f]\n",
                what.c_str(), ratio, limitText, ok ? "ok" : "OVER LIMIT", s, b,
                MedianOf(rep, subject) / MedianOf(rep, baseline));
    return true;
}

// Linear growth on the fastest runs: (oursLarge/oursSmall) /
// (rawLarge/rawSmall) at most `limit`, as TVerdict::Scaling does on medians.
inline bool FastestScaling(TVerdict& verdict, const TRecordingReporter& rep, const std::string& what,
                           const std::string& oursLarge, const std::string& oursSmall, const std::string& rawLarge,
                           const std::string& rawSmall, double limit = 1.25) {
    double t[4] = {};
    if (!FastestOfEach(verdict, rep, what, {&oursLarge, &oursSmall, &rawLarge, &rawSmall}, t)) return false;
    const double ours = t[0] / t[1], raw = t[2] / t[3];
    const double ratio = ours / raw;
    const bool ok = ratio <= limit;
    verdict.AllOk = verdict.AllOk && ok;
    std::printf("ratio %s, ours/raw growth of the fastest runs = %.3f (limit %.2f) %s   [growth ours %.3f, raw %.3f]\n",
                what.c_str(), ratio, limit, ok ? "ok" : "OVER LIMIT", ours, raw);
    return true;
}

// The median over the rounds of subject/baseline, each round's two runs
// taken together (the reporter keeps every benchmark's runs in the order of
// the rounds); 0 when the sides ran a different number of times.
inline double PairedMedianRatio(const std::vector<double>& subject, const std::vector<double>& baseline) {
    if (subject.empty() || subject.size() != baseline.size()) return 0;
    std::vector<double> ratios;
    for (size_t i = 0; i < subject.size(); ++i)
        ratios.push_back(subject[i] / baseline[i]);
    return Median(ratios);
}

// The median over the rounds of subject minus baseline, in seconds.
inline double PairedMedianExtra(const std::vector<double>& subject, const std::vector<double>& baseline) {
    if (subject.empty() || subject.size() != baseline.size()) return 0;
    std::vector<double> extras;
    for (size_t i = 0; i < subject.size(); ++i)
        extras.push_back(subject[i] - baseline[i]);
    return Median(extras);
}

// Prints "ratio WHAT, paired rounds = R (limit L) ok|OVER LIMIT" for the
// median of the rounds' ratios; false when it was not measured.
inline bool PairedRatio(TVerdict& verdict, const TRecordingReporter& rep, const std::string& what,
                        const std::string& subject, const std::string& baseline, double limit,
                        const char* limitText) {
    double t[2] = {};
    if (!FastestOfEach(verdict, rep, what, {&subject, &baseline}, t)) return false;
    const double ratio = PairedMedianRatio(rep.Times.at(subject), rep.Times.at(baseline));
    const bool ok = ratio > 0 && ratio <= limit;
    verdict.AllOk = verdict.AllOk && ok;
    std::printf("ratio %s, paired rounds = %.3f (limit %s) %s   [ratio of medians %.3f; of fastest runs %.3f]\n",
                what.c_str(), ratio, limitText, ok ? "ok" : "OVER LIMIT",
                MedianOf(rep, subject) / MedianOf(rep, baseline), t[0] / t[1]);
    return true;
}

// Prints "ratio WHAT, ours/raw growth of paired rounds = R (limit L)
// ok|OVER LIMIT": (oursLarge/rawLarge) / (oursSmall/rawSmall), each
// quotient the median of its rounds' own quotients, so that neither size's
// verdict rests on runs that met different loads; false when it was not
// measured.
inline bool PairedScaling(TVerdict& verdict, const TRecordingReporter& rep, const std::string& what,
                          const std::string& oursLarge, const std::string& rawLarge, const std::string& oursSmall,
                          const std::string& rawSmall, double limit) {
    double t[4] = {};
    if (!FastestOfEach(verdict, rep, what, {&oursLarge, &rawLarge, &oursSmall, &rawSmall}, t)) return false;
    const double large = PairedMedianRatio(rep.Times.at(oursLarge), rep.Times.at(rawLarge));
    const double small = PairedMedianRatio(rep.Times.at(oursSmall), rep.Times.at(rawSmall));
    const double ratio = large > 0 && small > 0 ? large / small : 0;
    const bool ok = ratio > 0 && ratio <= limit;
    verdict.AllOk = verdict.AllOk && ok;
    std::printf("ratio %s, ours/raw growth of paired rounds = %.3f (limit %.2f) %s   [ours/raw %.3f large, %.3f "
                "small; growth of medians ours %.3f, raw %.3f]\n",
                what.c_str(), ratio, limit, ok ? "ok" : "OVER LIMIT", large, small,
                MedianOf(rep, oursLarge) / MedianOf(rep, oursSmall), MedianOf(rep, rawLarge) / MedianOf(rep, rawSmall));
    return true;
}

} // namespace vexabench
