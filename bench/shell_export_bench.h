#pragma once
// The measures of bench_shell_export, one source file each; main() registers
// and checks them all.

#include "bench/BenchSupport.h"

// The note export's file names (UniqueExportName).
void RegisterUniqueExportNameBenchmarks();
void CheckUniqueExportNameRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);
