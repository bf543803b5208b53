#pragma once
// VexaPro put together: every seam, service and module registration that
// makes the layers one program, in the one place that main() and the
// end-to-end tests both call, so that the tests run what a user runs.
//
// The order of a start:
//   InstallProgramSeams()     before the settings load (the language loader
//                             and the hooks the load already reaches)
//   ParamsInitialization()    (core/settings/Startup.h, the caller's)
//   InstallProgram()          after the settings load, before the
//                             application object; once per process
//   TProgramSession           with the application object: the services
//                             that need a window, the main window itself;
//                             destroyed before the application object
//   FinishProgram()           after the last session, before the settings
//                             are written back (ParamsFinalization)
// A test may make several sessions one after the other (a restart on the
// same files); the installs run once however often they are called.

#include <memory>

class IProgramWindow;
class TDesktopNotifier;
class QObject;

void InstallProgramSeams();
void InstallProgram();

class TProgramSession {
public:
    // Finishes the start of the user interface (fonts, cursors, theme) and
    // makes the main window, not yet shown.
    TProgramSession();
    // Closes the main window (and with it the database and the threads)
    // and takes back every service that reaches the window or the notifier.
    ~TProgramSession();
    TProgramSession(const TProgramSession&) = delete;
    TProgramSession& operator=(const TProgramSession&) = delete;

    IProgramWindow& MainWindow() const { return *FWindow; }
    // Shows the main window as the settings left it (minimised or not).
    void Show();

private:
    std::unique_ptr<TDesktopNotifier> FNotifier;
    std::unique_ptr<QObject> FLocaleWatcher;
    std::unique_ptr<IProgramWindow> FWindow;
};

// Releases what the installs hold for the whole process: temporary
// attachment copies, the spell checker's words, the client library, the
// logs. Once, at the end of the process.
void FinishProgram();
