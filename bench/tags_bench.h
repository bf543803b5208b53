#pragma once
// The tag benchmarks beside the item model's: each file registers its cases
// and checks their ratios after the run.

#include "bench/BenchSupport.h"

// The tag explorer's item load.
void RegisterTagsExplorerBenchmarks();
void CheckTagsExplorerRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);

// The link picker's fill and the links panel's list.
void RegisterTagsLinksBenchmarks();
void CheckTagsLinksRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);
