#pragma once
// The import benchmarks, one part per file format, in one program: each part
// registers its cases and checks its ratios.

#include "bench/BenchSupport.h"

namespace vexabench {

// vCard files: the import of a file against parsing the same file alone.
void RegisterVCardImportBenchmarks();
void CheckVCardImportRatios(TVerdict& Verdict, const TRecordingReporter& Reporter);

} // namespace vexabench
