#pragma once
// The note picker's fill, a case of the pickers program.
#include "bench/BenchSupport.h"

void RegisterPickerNoteBenchmarks();
void CheckPickerNoteRatios(vexabench::TVerdict& verdict, const vexabench::TRecordingReporter& reporter);
