// The note editor's toolbar layout, which runs on every width change while
// the window is resized. Checked, in the same run: laying the toolbar out
// from full width to the narrowest one (all 19 folding steps) at most 20
// times one measuring pass of the toolbar with every item shown (each
// shown item's size asked and placed): the layout only shows and hides
// items, it never re-creates them, and it places them once.

#include "bench/BenchSupport.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/RichEditToolbarLayout.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr int EditorBenchFull = 4000;
std::unique_ptr<TRichEditFrame> EditorBenchFrame;
int EditorBenchNarrow = 0;

TRichEditFrame& EditorBenchSetUp() {
    if (!EditorBenchFrame) {
        EditorBenchFrame = std::make_unique<TRichEditFrame>();
        EditorBenchFrame->resize(EditorBenchFull, 500);
        EditorBenchFrame->show();
        QApplication::processEvents();
        EditorBenchNarrow = std::max(EditorBenchFrame->minimumSizeHint().width(), 1);
    }
    return *EditorBenchFrame;
}

// The frame at full width with its toolbar laid out for it.
void EditorBenchFullWidth(TRichEditFrame& F) {
    F.resize(EditorBenchFull, 500);
    if (F.FToolbarWidth != EditorBenchFull) F.LayoutToolbar();
}

void EditorBenchLayout(benchmark::State& State) {
    TRichEditFrame& F = EditorBenchSetUp();
    for (auto _ : State) {
        EditorBenchFullWidth(F);
        // Narrowed without the frame's own relayout, which is timed below.
        F.FToolbarWidth = EditorBenchNarrow;
        F.resize(EditorBenchNarrow, 500);
        const auto T0 = std::chrono::steady_clock::now();
        F.LayoutToolbar();
        const auto T1 = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
    }
    if (F.TBXToolbar1->ItemVisible(F.BoldBtn)) State.SkipWithError("the narrowest layout left bold on the toolbar");
}

void EditorBenchMeasure(benchmark::State& State) {
    TRichEditFrame& F = EditorBenchSetUp();
    EditorBenchFullWidth(F);
    for (auto _ : State) {
        const auto T0 = std::chrono::steady_clock::now();
        F.TBXToolbar1->PlaceItems();
        const auto T1 = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vexabench::RegisterPair("toolbar_19_steps", "LayoutToolbar", "measuring_pass",
                            [](const std::string& name, bool subject) {
                                return benchmark::RegisterBenchmark(name.c_str(), subject ? EditorBenchLayout
                                                                                          : EditorBenchMeasure)
                                    ->UseManualTime()
                                    ->Iterations(300)
                                    ->Unit(benchmark::kMicrosecond);
                            });
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "toolbar layout 19 steps/measuring pass", "toolbar_19_steps/LayoutToolbar",
            "toolbar_19_steps/measuring_pass", 0, 20, "20");
    EditorBenchFrame.reset();
    vexabench::Leave(v.AllOk ? 0 : 1);
}
