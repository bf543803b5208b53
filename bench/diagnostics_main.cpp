// Diagnostics benchmarks: the log scrubber and log writing, each against a
// plain baseline in the same run.
#include "bench/BenchSupport.h"
#include "bench/diagnostics_bench.h"

using namespace vexabench;

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_diagnostics", [](int& count, char** args) {
        RegisterScrubberBenchmarks();
        RegisterLogBenchmarks();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckScrubberRatios(v, *reporter);
        CheckLogRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
