// Utility benchmarks: zone conversion, the XML document model and the
// byte-string list, each against a plain baseline in the same run.
#include "bench/BenchSupport.h"
#include "bench/utils_bench.h"

using namespace vexabench;

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_utils", [](int& count, char** args) {
        RegisterDateBenchmarks();
        RegisterXMLBenchmarks();
        RegisterStringListBenchmarks();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckDateRatios(v, *reporter);
        CheckXMLRatios(v, *reporter);
        CheckStringListRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
