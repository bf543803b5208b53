#pragma once
// The link and attachment benchmarks of the items program.
#include "bench/BenchSupport.h"

void RegisterLinkBenchmarks();
void CheckLinkRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
