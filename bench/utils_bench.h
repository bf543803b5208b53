#pragma once
// Each area of the utility benchmarks registers its pairs and checks its ratios.
#include "bench/BenchSupport.h"

void RegisterDateBenchmarks();
void CheckDateRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
void RegisterXMLBenchmarks();
void CheckXMLRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
void RegisterStringListBenchmarks();
void CheckStringListRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
