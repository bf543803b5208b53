/*
 * Prepares one printout benchmark's state; the font name and temporary folder it sets live outside
 * the Bench, so the Bench must outlive the printing.
 */
#include "bench/BenchReports.h"

#include "bench/BenchProgramDatabase.h"
#include "core/settings/Folders.h"
#include "exchange/reports/ReportsDM.h"

#include <QFontDatabase>
#include <QStringList>

namespace vexabench {

void OpenReportBench(TReportBench& Bench) {
    Bench.File = std::make_unique<TBenchDatabase>(64 * 1024 * 1024);
    CreateProgramDatabase(Bench.DB, Bench.File->Path());
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // A failed load gives id -1, for which Qt returns no families.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    Bench.Family = families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.front();
    ReportFontName = Bench.Family;
    TempDir = Bench.Dir.path();
}

} // namespace vexabench
