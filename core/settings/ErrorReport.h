#pragma once
// Error reports. An exception that escapes on the user-interface thread ends
// in the error log "Error_<stamp>.log" in LogsDir and the report window; one
// on a worker thread goes into that thread's own log; a user-interface
// thread that stops responding leaves a report file and nothing on screen.
// Core has no widgets: the window and the message box are reached through a
// seam that ui/foundation installs (until then both go to standard error).

#include <QString>
#include <atomic>
#include <exception>
#include <functional>

class QObject;

enum TExceptType { etNormal, etFrozen, etHidden };

// The crash kit's view of one exception it caught (or of a frozen thread).
struct TCrashException {
    TExceptType ExceptType = etNormal;
    quint32 CrashedThreadID = 0; // kernel thread id
    std::exception_ptr ExceptObject;
    QString ExceptClass;
    QString ExceptMessage;
    quintptr ExceptAddress = 0;
    QString ThreadName; // empty when the thread has none
    QString OperatingSystem;
    QString StackText; // of the exception, or of the frozen thread
};

// What an exception object of any type tells a report: class (demangled
// type), message (the class for objects that are not std::exception),
// EVexaError's stack, and its first frame as the address (else 0).
struct TExceptionFacts {
    QString ClassName;
    QString Message;
    QString StackText;
    quintptr Address = 0;
};
TExceptionFacts DescribeException(const std::exception_ptr& e);
// A kit exception for an exception caught on the calling thread.
TCrashException CrashExceptionFor(const std::exception_ptr& e);

// True while a report window is open; no error log or usage event is
// written meanwhile.
extern std::atomic<bool> ReportShowing;
// True from a frozen-thread report until the user-interface thread runs again.
extern std::atomic<bool> FrozenReportPending;
// One line per report shown in this run: "hh:nn:ss.zzz", two blanks and the
// report's first line; CR LF between lines.
QString PrevExceptions();
void AddPrevException(const QString& firstLine);
void ClearPrevExceptions();

// [Sync] FullLogs: whether error logs are written at all.
// Read from signal handlers too: no locks behind it.
bool FullLogsEnabled();

// The widget layer's part. ShowException shows the report window modally
// (and keeps ReportShowing and PrevExceptions up to date); ShowErrorMessage
// is the application's standard error message box; StyleName answers the
// active widget style's name. Empty members keep the standard-error fallback.
struct TErrorReportWindow {
    std::function<void(const QString& report, const QString& fileName)> ShowException;
    std::function<void(const QString& message)> ShowErrorMessage;
    std::function<QString()> StyleName;
};
void SetErrorReportWindow(TErrorReportWindow window);

// What later layers add to a report. A hook that raises leaves its "?" in
// the context line. SQL log: the recent database operations (none: the part
// is left out). Diagnostic line of the main window's database ("db=…";
// empty or unset: "db=-").
void SetSQLLogTextHook(std::function<QString()> hook);
void SetDatabaseDiagInfoHook(std::function<QString()> hook);
// The main window's part of the context line; unset while no main window
// exists. MailAccountText is asked only while the mail module (5) is current
// and answers "-" when its window is not the active one.
struct TMainWindowContextHook {
    std::function<int()> CurrentModule;
    std::function<QString()> MailAccountText;
};
void SetMainWindowContextHook(TMainWindowContextHook hook);

// Connects the exception texts of the log layer to EVexaError's stack and
// remembers the calling thread as the user-interface thread.
void InstallErrorReport();
// Kernel id of the user-interface thread.
quint32 UserInterfaceThreadID();

// For each exception the crash kit catches; always sets handled.
void ExceptionHandler(const TCrashException* exception, bool& handled);
// For exceptions out of an event handler of the user-interface thread.
void AppExceptionHandler(QObject* sender, const std::exception_ptr& e);
// Builds and stores the report of a frozen user-interface thread, once per freeze.
void ReportFrozen(const TCrashException& exception);
// For the top-level catch of every thread: the exception's message and
// stack go into the thread's own log; on the user-interface thread it is
// reported as by ExceptionHandler.
void ReportThreadException(const std::exception_ptr& e = std::current_exception());

// Expected failures of the environment, which get the plain message box.
bool IsEnvironmentError(const std::exception_ptr& e, const QString& message);

// Writes the error log (short version first) and sends the usage event, as
// allowed; returns the report and its log file name.
QString BuildErrorReport(const std::exception_ptr& e, const TCrashException* exception, QString& logFileName);
QString ErrorContextLine();
int ScreenBitsPerPixel();

// The application's standard error message box (or standard error), with
// the message scrubbed.
void ShowErrorMessage(const QString& message);
// LogsDir + "Error_" + the local time as "yyyy_mm_dd_hh_nn_ss" + ".log".
QString ErrorLogFileName();
// The short error log: message, "Exception: " class, "Stack trace:", stack.
// Obeys FullLogs and ReportShowing; failures are ignored.
void WriteShortErrorLog(const QString& fileName, const QString& message, const QString& className,
                        const QString& stack);
// Writes a report as the error log (UTF-8, CR LF), creating LogsDir when
// needed; false when it cannot be written.
bool SaveErrorLog(const QString& fileName, const QString& text);
// The maker's address for crash reports (a build setting).
QString CrashReportAddress();

// The freeze watchdog: a thread that queues a heartbeat to the
// user-interface thread and, when none is answered within the time-out,
// reports the frozen thread with its stack. Start and stop on the
// user-interface thread.
int DefaultFreezeTimeoutMs();
void StartFreezeWatchdog(int timeoutMs = DefaultFreezeTimeoutMs());
void StopFreezeWatchdog();
