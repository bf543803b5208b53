#pragma once
// The sync-row benchmarks of the items program.
#include "bench/BenchSupport.h"

void RegisterSyncBenchmarks();
void CheckSyncRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
