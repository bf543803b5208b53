#pragma once
// Each area of the diagnostics benchmarks registers its pairs and checks its ratios.
#include "bench/BenchSupport.h"

void RegisterScrubberBenchmarks();
void CheckScrubberRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
void RegisterLogBenchmarks();
void CheckLogRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
