#pragma once
// The program's application object: every exception that escapes an event
// handler on the user-interface thread ends in AppExceptionHandler (the
// report window or the message box) instead of ending the process. It also
// starts the rest of the crash kit: the report window seam, the fatal-signal
// and terminate handlers and the freeze watchdog.

#include <QApplication>
#include <functional>

class TVexaApplication : public QApplication {
public:
    TVexaApplication(int& argc, char** argv);
    ~TVexaApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs `deliver` (the delivery of `event` to `receiver`) and hands any
    // exception out of it to AppExceptionHandler, or on a worker thread's
    // event loop to ReportThreadException; EAbort passes silently. False
    // then, as for an event nobody handled.
    static bool DeliverGuarded(QObject* receiver, QEvent* event, const std::function<bool()>& deliver);
};
