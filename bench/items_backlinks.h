#pragma once
// The back-link benchmarks of the items program.
#include "bench/BenchSupport.h"

void RegisterBackLinkBenchmarks();
void CheckBackLinkRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
