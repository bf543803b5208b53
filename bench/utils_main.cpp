// Utility benchmarks: zone conversion, the XML document model and the
// byte-string list, each against a plain baseline in the same run.
#include "bench/BenchSupport.h"
#include "bench/utils_bench.h"

#include <QCoreApplication>
#include <cstdio>

using namespace vexabench;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rc = 0;
    try {
        RegisterDateBenchmarks();
        RegisterXMLBenchmarks();
        RegisterStringListBenchmarks();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        CheckDateRatios(v, *reporter);
        CheckXMLRatios(v, *reporter);
        CheckStringListRatios(v, *reporter);
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_utils: %s\n", e.what());
        rc = 2;
    }
    Leave(rc);
}
