#include "ui/foundation/VexaApplication.h"

#include "core/settings/CrashHandler.h"
#include "core/settings/ErrorReport.h"
#include "ui/foundation/ExceptionDialog.h"

TVexaApplication::TVexaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    TExceptionDialog::Install();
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
    } catch (...) {
        AppExceptionHandler(receiver, std::current_exception());
        return false;
    }
}
