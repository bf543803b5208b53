// placeholder
#include "bench/schema_views_bench.h"
void RegisterViewReadBenchmarks() {}
void CheckViewReadRatios(vexabench::TVerdict&, const vexabench::TRecordingReporter&) {}
