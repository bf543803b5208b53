#pragma once
// The tag benchmarks beside the item model's: each file registers its cases
// and checks their ratios after the run.

#include "bench/BenchSupport.h"

// The tag explorer's item load.
void RegisterTagsExplorerBenchmarks();
void CheckTagsExplorerRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);
