/*
 * Gives BenchMain a maker that builds a widget application instead of the core one.
 */
#include "bench/BenchWidgets.h"

#include "bench/BenchSupport.h"

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace vexabench {

void WidgetsBenchMain(int argc, char** argv, const char* name, const std::function<int(int&, char**)>& run) {
    BenchMain(argc, argv, name, run, [](int& count, char** args) -> std::unique_ptr<QCoreApplication> {
        // QApplication picks its platform while being constructed, so this has to come first.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<QApplication>(count, args);
    });
}

} // namespace vexabench
