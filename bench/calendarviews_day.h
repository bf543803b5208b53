#pragma once
// The day view's cases of the calendar views' benchmark program.
#include "bench/BenchSupport.h"
#include "core/utils/DateTime.h"

class TSPPlannerSource;

// Fills the source with the occurrences of the calendar mix at Density in
// the Days days from From, as the calendar module hands them over.
void CalendarViewsFill(TSPPlannerSource& Source, int Density, TDateTime From, int Days);

void RegisterDayPlannerBenchmarks();
void PrintDayPlannerCounts();
void CheckDayPlannerBenchmarks(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& Verdict);
