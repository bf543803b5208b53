// VexaPro: the start-up sequence decides whether this process runs at all;
// an allowed start shows the main window until it is closed or the process
// is asked to end (SIGTERM, SIGINT), and always writes the settings back.
#include "app/QuitOnSignals.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/settings/HandOff.h"
#include "core/settings/Startup.h"

#include <QApplication>
#include <QMainWindow>

namespace {
// The AI host looks at its own activation arguments before anything else;
// true when it took the start over. Filled in when the AI host exists.
bool AIHostHandlesActivation(const QStringList& /*arguments*/) {
    return false;
}
} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (AIHostHandlesActivation(arguments)) return 0;

    if (!ParamsInitialization(arguments)) {
        ParamsFinalization();
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramTitle);
    QApplication::setApplicationVersion(ProgramVersion);
    ParamsInitializationGui();
    QuitOnSignals({SIGTERM, SIGINT});

    THandOffListener handOff;
    try {
        handOff.Start();
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("Startup"),
                          QStringLiteral("Other copies cannot reach this one: %1").arg(QString::fromUtf8(e.what())));
    }

    // Until the main window of the shell exists, an empty window stands in
    // for it; the hand-off answers 0 like a window without a database.
    QMainWindow window;
    window.setWindowTitle(ProgramTitle);
    window.resize(800, 600);
    window.show();

    const int rc = app.exec();
    ParamsFinalization();
    return rc;
}
