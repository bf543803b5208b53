#pragma once
// What the printout benchmarks share: a program database on a temporary
// file (the views' rows live in memory; the views read their columns' names
// here), the report font and the report engine's temporary folder.

#include "bench/BenchDatabase.h"
#include "core/db/schema/Database.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vexabench {

struct TReportBench {
    QTemporaryDir Dir;
    std::unique_ptr<TBenchDatabase> File;
    TDatabase DB;
    QString Family; // of the report font
    int BadRuns = 0;
};

// Makes the database, loads DejaVu Sans as the report font (the family
// asked for by that name when its file is missing) and points the report
// engine's temporary files at Dir.
void OpenReportBench(TReportBench& Bench);

} // namespace vexabench
