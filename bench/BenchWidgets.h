#pragma once
// The main() of a benchmark program on widgets.

#include <functional>

namespace vexabench {

// BenchMain with a widget application, on the offscreen platform unless
// the environment names one.
[[noreturn]] void WidgetsBenchMain(int argc, char** argv, const char* name,
                                   const std::function<int(int&, char**)>& run);

} // namespace vexabench
