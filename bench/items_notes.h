#pragma once
// The note tree and page link coder benchmarks of the items program.
#include "bench/BenchSupport.h"

void RegisterNoteBenchmarks();
void CheckNoteRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
