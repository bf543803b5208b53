#pragma once
// The measures of the shell's export commands, one program: each source
// file of the program adds its measure here at start-up (registration and
// verdict), and main runs them all.

#include "bench/BenchSupport.h"

#include <functional>

namespace vexabench {

struct TShellExportMeasure {
    const char* Name;
    std::function<void()> Register;
    std::function<void(TVerdict& Verdict, const TRecordingReporter& Reporter)> Check;
};
// Called from a static initialiser of the measure's file; answers true.
bool AddShellExportMeasure(TShellExportMeasure Measure);

} // namespace vexabench
