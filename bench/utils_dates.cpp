// Placeholder until the Date benchmarks exist.
#include "bench/utils_bench.h"

void RegisterDateBenchmarks() {}
void CheckDateRatios(vexabench::TVerdict&, const vexabench::TRecordingReporter&) {}
