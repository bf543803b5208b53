#pragma once
// A ratio judged by the fastest run of each side rather than by the medians:
// for measurements whose spread on a shared machine (the disk's flushes,
// other processes' bursts) is wider than the margin the limit allows. The
// fastest run is the one least disturbed, so a real slowdown of the subject
// still moves it, while one unlucky round of either side does not.

#include "bench/BenchSupport.h"

#include <cstdio>
#include <string>

namespace vexabench {

inline void RatioOfMinima(TVerdict& V, const TRecordingReporter& Rep, const std::string& What,
                          const std::string& Subject, const std::string& Baseline, double High,
                          const char* LimitText) {
    if (Rep.Failed.count(Subject) || Rep.Failed.count(Baseline)) {
        std::printf("ratio %s = not measured (a benchmark failed) OVER LIMIT\n", What.c_str());
        V.AllOk = false;
        return;
    }
    const auto S = Rep.Times.find(Subject);
    const auto B = Rep.Times.find(Baseline);
    if (S == Rep.Times.end() || B == Rep.Times.end() || S->second.empty() || B->second.empty()) {
        std::printf("ratio %s = skipped (filtered out)\n", What.c_str());
        return;
    }
    const double Ratio = Min(S->second) / Min(B->second);
    const bool Ok = Ratio <= High;
    V.AllOk = V.AllOk && Ok;
    std::printf("ratio %s, of minima = %.3f (limit %s) %s   [minima %.3g s / %.3g s; ratio of medians %.3f]\n",
                What.c_str(), Ratio, LimitText, Ok ? "ok" : "OVER LIMIT", Min(S->second), Min(B->second),
                Median(S->second) / Median(B->second));
}

} // namespace vexabench
