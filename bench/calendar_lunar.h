#pragma once
// The Chinese lunar dates of the calendar views (bench_calendar).

namespace vexabench {
class TRecordingReporter;
struct TVerdict;
} // namespace vexabench

void RegisterLunarBenchmarks();
void CheckLunarRatios(vexabench::TVerdict& v, const vexabench::TRecordingReporter& rep);
