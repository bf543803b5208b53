#pragma once
// The import benchmarks, one part per file format, in one program: each part
// registers its cases and checks its ratios.

#include "bench/BenchSupport.h"

#include <QString>
#include <memory>


namespace vexabench {

class TBenchDatabase;

// One file of a size: the database each run copies, the file, and the
// count of runs and of runs that gave a wrong result.
struct TImportBenchSet {
    std::unique_ptr<TBenchDatabase> Template;
    QString FileName;
    int Runs = 0;
    int BadRuns = 0;
    ~TImportBenchSet();
};

// vCard files: the import of a file against parsing the same file alone.
void RegisterVCardImportBenchmarks();
void CheckVCardImportRatios(TVerdict& Verdict, const TRecordingReporter& Reporter);
// CSV files of contacts: the import of a parsed file against reading and
// parsing it alone.
void RegisterCSVImportBenchmarks();
void CheckCSVImportRatios(TVerdict& Verdict, const TRecordingReporter& Reporter);

} // namespace vexabench
