#pragma once
// The measures of bench_shell_export, one source file each; main() registers
// and checks them all.

#include "bench/BenchSupport.h"

// The to-do export's identifier list (to-dos, assignees, categories).
void RegisterToDoIdentifierBenchmarks();
void CheckToDoIdentifierRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);
// The note export's file names (UniqueExportName).
void RegisterUniqueExportNameBenchmarks();
void CheckUniqueExportNameRatios(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter);
