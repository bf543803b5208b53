#pragma once
// Each area of the connection benchmarks registers its pairs and checks its
// ratios. An area makes what its benchmarks share on first use (a run
// filtered to other benchmarks does not pay for it) and frees it in its
// Check function, which runs after all benchmarks.
#include "bench/BenchSupport.h"

// The connection object: one-value reads and batches (db_connection.cpp).
void RegisterConnectionBenchmarks();
void CheckConnectionRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
// The message thread rebuild (db_connection_rebuild.cpp).
void RegisterRebuildBenchmarks();
void CheckRebuildRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
