#pragma once
// The group-name benchmark of the items program.
#include "bench/BenchSupport.h"

void RegisterGroupBenchmarks();
void CheckGroupRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
