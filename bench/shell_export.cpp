// bench_shell_export: the shell's export commands. Each measure lives in a
// source file of its own (shell_export_bench.h lists them).
#include "bench/shell_export_bench.h"

#include <cstdio>

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_shell_export", [](int& count, char** args) {
        RegisterToDoIdentifierBenchmarks();
        RegisterUniqueExportNameBenchmarks();
        vexabench::TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        vexabench::TVerdict verdict;
        CheckToDoIdentifierRatios(verdict, *reporter);
        CheckUniqueExportNameRatios(verdict, *reporter);
        return verdict.AllOk ? 0 : 1;
    });
}
