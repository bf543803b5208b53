#include "bench/schema_views_bench.h"

using namespace vexabench;

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_schema_views", [](int& count, char** args) {
        RegisterViewReadBenchmarks();
        RegisterViewInsertBenchmarks();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckViewReadRatios(v, *reporter);
        CheckViewInsertRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
