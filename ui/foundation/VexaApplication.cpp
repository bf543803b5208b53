#include "ui/foundation/VexaApplication.h"

#include "core/platform/VexaError.h"
#include "core/settings/CrashHandler.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/LogFiles.h"
#include "ui/foundation/ExceptionDialog.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/MessageBoxes.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/WindowUtils.h"

#include <cstdio>

TVexaApplication::TVexaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InitScreenScaling();
    InstallIconTheme();
    TExceptionDialog::Install();
    InstallUserPrompts();
    InstallErrorReport();
    InstallCrashHandler();
    StartFreezeWatchdog();
}

TVexaApplication::~TVexaApplication() {
    StopFreezeWatchdog();
}

bool TVexaApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverGuarded(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

bool TVexaApplication::DeliverGuarded(QObject* receiver, QEvent* /*event*/,
                                      const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const EAbort&) {
        // The silent abort ends the operation and shows nothing.
        return false;
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        // A modal loop of our own keeps the exception and rethrows it once
        // it has cleaned up.
        if (IsUserInterfaceThread() && TModalLoopExceptionTrap::Keep(e)) return false;
        try {
            // Event loops of worker threads pass through here too; their
            // exceptions belong in the thread's log, never in a window.
            if (IsUserInterfaceThread())
                AppExceptionHandler(receiver, e);
            else
                ReportThreadException(e);
        } catch (...) {
            // The report itself failed; the process goes on.
            std::fprintf(stderr, "%s\n",
                         qUtf8Printable(DescribeException(e).ClassName +
                                        QStringLiteral(": the error could not be reported")));
        }
        return false;
    }
}
