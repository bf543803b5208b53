#pragma once
// The contact e-mail picker's search keystroke, a case of the pickers program.
#include "bench/BenchSupport.h"

void RegisterPickerContactBenchmarks();
void CheckPickerContactRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
