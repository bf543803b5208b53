#pragma once
// The schema's views and triggers against the same work on the tables: each
// area registers its pairs and checks its ratios after all benchmarks ran.
#include "bench/BenchSupport.h"

// Reading a month of events through the full view as a second login
// (schema_views_read.cpp).
void RegisterViewReadBenchmarks();
void CheckViewReadRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
// Inserting to-dos through the edit view against the same inserts with the
// item triggers inactive (schema_views_insert.cpp).
void RegisterViewInsertBenchmarks();
void CheckViewInsertRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
