#pragma once
// The trash and all-items list benchmarks of the items program.
#include "bench/BenchSupport.h"

void RegisterTrashBenchmarks();
void CheckTrashRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
