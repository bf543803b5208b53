// Imports from files into the program database, each against reading the
// same file alone in the same run. Parts:
// - vCard (import_bench_vcard.cpp);
// - CSV contacts (import_bench_csv.cpp).

#include "bench/import_bench.h"
#include "bench/BenchDatabase.h"

#include "core/items/ItemModelServices.h"

vexabench::TImportBenchSet::~TImportBenchSet() = default;

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_import_bench", [](int& count, char** args) {
        InstallItemModelServices();
        vexabench::RegisterVCardImportBenchmarks();
        vexabench::RegisterCSVImportBenchmarks();
        vexabench::TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        vexabench::TVerdict v;
        vexabench::CheckVCardImportRatios(v, *reporter);
        vexabench::CheckCSVImportRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
