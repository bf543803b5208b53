// placeholder
#include "bench/schema_views_bench.h"
void RegisterViewInsertBenchmarks() {}
void CheckViewInsertRatios(vexabench::TVerdict&, const vexabench::TRecordingReporter&) {}
