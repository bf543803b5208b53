#pragma once
// The import benchmarks, one part per file format, in one program: each part
// registers its cases and checks its ratios.

#include "bench/BenchSupport.h"

namespace vexabench {

// vCard files: the import of a file against parsing the same file alone.
void RegisterVCardImportBenchmarks();
void CheckVCardImportRatios(TVerdict& Verdict, const TRecordingReporter& Reporter);
// CSV files of contacts: the import of a parsed file against reading and
// parsing it alone.
void RegisterCSVImportBenchmarks();
void CheckCSVImportRatios(TVerdict& Verdict, const TRecordingReporter& Reporter);

} // namespace vexabench
