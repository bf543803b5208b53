#pragma once
// The composer's toolbar layout and contact group benchmarks of the message
// windows' benchmark program.
#include "bench/BenchSupport.h"

void RegisterComposerViewBench();
void ComposerViewVerdicts(const vexabench::TRecordingReporter& Reporter, vexabench::TVerdict& V);
