#pragma once
// The year view's cases of the calendar views' benchmark program.
#include "bench/BenchSupport.h"

void RegisterYearViewBenchmarks();
void PrintYearViewCounts();
void CheckYearViewBenchmarks(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict);
