// Placeholder until the XML benchmarks exist.
#include "bench/utils_bench.h"

void RegisterXMLBenchmarks() {}
void CheckXMLRatios(vexabench::TVerdict&, const vexabench::TRecordingReporter&) {}
