// Placeholder until the StringList benchmarks exist.
#include "bench/utils_bench.h"

void RegisterStringListBenchmarks() {}
void CheckStringListRatios(vexabench::TVerdict&, const vexabench::TRecordingReporter&) {}
