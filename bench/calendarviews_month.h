#pragma once
// The month view's cases of the calendar views' benchmark program.
#include "bench/BenchSupport.h"

void RegisterMonthViewBenchmarks();
void PrintMonthViewCounts();
void CheckMonthViewBenchmarks(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict);
