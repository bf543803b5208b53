/*
 * Turns exceptions into error logs, a report window or a plain message, and watches the
 * user-interface thread for freezes. ExceptionHandler and AppExceptionHandler decide what an
 * exception gets, and BuildErrorReport gathers the text, writes the log and sends the event. The
 * watchdog feeds a freeze into the same path as an exception of type etFrozen. Callbacks and
 * remembered facts sit in one structure under one lock and are copied out before use. The
 * user-interface thread should register itself early, through InstallErrorReport for example,
 * because thread IDs decide the route.
 */
#include "core/settings/ErrorReport.h"

#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/CrashHandler.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/LogScrubber.h"
#include "core/settings/RuntimeFolder.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FormatSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#ifndef VEXA_CRASH_REPORT_ADDRESS
#define VEXA_CRASH_REPORT_ADDRESS "crash-reports@vexaplanner.example"
#endif
#ifndef VEXA_FREEZE_TIMEOUT_SECONDS
#define VEXA_FREEZE_TIMEOUT_SECONDS 60
#endif

// While this is set, an exception gets at most the plain message: no automatic log is written, no
// event sent and no further report window opened.
std::atomic<bool> ReportShowing{false};
// Set by ReportFrozen and cleared through the application's event queue, so that one freeze gives
// one report however long it lasts.
std::atomic<bool> FrozenReportPending{false};

bool FullLogsEnabled() {
    return Settings::Sync::FullLogs.Get();
}

QString CrashReportAddress() {
    return QStringLiteral(VEXA_CRASH_REPORT_ADDRESS);
}

int DefaultFreezeTimeoutMs() {
    return VEXA_FREEZE_TIMEOUT_SECONDS * 1000;
}

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString Separator(78, u'-');
const QString NoStackText = QStringLiteral("Stack trace is not available.");

// Lock guards the other members. Callbacks are copied out and called with the lock released,
// because they may come back into functions that take it.
struct THooks {
    std::mutex Lock;
    TErrorReportWindow Window;
    std::function<QString()> SQLLogText;
    std::function<QString()> DiagInfo;
    TMainWindowContextHook MainWindow;
    QString PrevExceptions;
    // The screen and style as last seen on the user-interface thread, for
    // reports built while that thread does not answer.
    QString DisplayLine;
    int BitsPerPixel = 0;
    QString StyleName;
};
THooks& Hooks() {
    static THooks hooks;
    return hooks;
}

// The kernel's thread ID, 0 until the user-interface thread has been through
// RememberUserInterfaceThread.
std::atomic<quint32> UIThreadID{0};
// Set while a report is being built, so that an exception raised by that work does not start
// another report.
std::atomic<bool> BuildingReport{false};

// `value` has to be a member of Hooks(): it arrives as a reference and is read after the lock is
// taken. The mutex is not recursive, so a caller must not hold it already.
template <class T> T Copy(const T& value) {
    std::lock_guard lock(Hooks().Lock);
    return value;
}

quint32 KernelThreadID() {
    return quint32(::gettid());
}

// Does nothing on another thread, so a call from the wrong place cannot store a wrong ID.
void RememberUserInterfaceThread() {
    if (IsUserInterfaceThread()) UIThreadID.store(KernelThreadID());
}

// The Qt object name comes first, then the name the system knows; the result is empty when neither
// can be had.
QString CurrentThreadName() {
    if (QThread* thread = QThread::currentThread(); thread && !thread->objectName().isEmpty())
        return thread->objectName();
    char name[32] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) == 0) return QString::fromLocal8Bit(name);
    return {};
}

QString SystemDescription() {
    QString kernel = QSysInfo::kernelType();
    // Indexing an empty string is not allowed, hence the test; "linux" becomes "Linux".
    if (!kernel.isEmpty()) kernel[0] = kernel[0].toUpper();
    return kernel + u' ' + QSysInfo::kernelVersion() + QStringLiteral(", ") + QSysInfo::prettyProductName();
}

// Refreshes the screen and style facts; user-interface thread only.
void RefreshDisplayFacts() {
    // These zeros stay when the application has no graphical interface or no primary screen.
    QString line = QStringLiteral("Display: 0x0 pixels, 0 bpp, 0 PPI");
    int bits = 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Qt gives the size in device-independent pixels: 1280x720 at a ratio of 1.5 is
            // reported as 1920x1080.
            const QSize size = screen->size() * screen->devicePixelRatio();
            bits = screen->depth();
            line = QStringLiteral("Display: %1x%2 pixels, %3 bpp, %4 PPI")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(bits)
                       .arg(qRound(screen->logicalDotsPerInch()));
        }
    }
    std::function<QString()> styleName = Copy(Hooks().Window.StyleName);
    QString style = QStringLiteral("?");
    if (styleName) {
        try {
            style = styleName();
        } catch (...) {
            style = QStringLiteral("?");
        }
        if (style.isEmpty()) style = QStringLiteral("?");
    }
    // Everything is gathered before the lock is taken, as the style callback must not run under
    // it, and then stored together.
    std::lock_guard lock(Hooks().Lock);
    Hooks().DisplayLine = line;
    Hooks().BitsPerPixel = bits;
    Hooks().StyleName = style;
}

// Brings the facts up to date on the user-interface thread. Another thread must not ask Qt for
// them, so it makes do with the last ones stored, or with placeholders when there are none yet.
void EnsureDisplayFacts() {
    if (IsUserInterfaceThread()) {
        RefreshDisplayFacts();
        return;
    }
    bool known;
    {
        std::lock_guard lock(Hooks().Lock);
        known = !Hooks().DisplayLine.isEmpty();
    }
    if (!known) {
        std::lock_guard lock(Hooks().Lock);
        Hooks().DisplayLine = QStringLiteral("Display: 0x0 pixels, 0 bpp, 0 PPI");
        Hooks().StyleName = QStringLiteral("?");
    }
}

// The order matters: pairs become single line feeds first, then lone carriage returns, and last
// each line feed becomes a pair. Otherwise an existing pair would be doubled. Text that is already
// normalised comes out unchanged.
QString NormalisedLineEnds(QString text) {
    text.replace(CRLF, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', CRLF);
    return text;
}

// Writes the whole file at once, so that a crash leaves the old version or
// the new one.
bool WriteErrorLog(const QString& fileName, const QString& text) {
    MakePrivateFolder(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Private from the first byte: the mode is set on the temporary file,
    // before anything is written and before the rename.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = NormalisedLineEnds(text).toUtf8();
    // A short write counts as a failure; cancelling drops the temporary file and leaves an earlier
    // log under this name as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString LocalTimeText(const QDateTime& time) {
    return time.toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Pads with zeros to `width` and cuts nothing: 0x1a2b with width 8 gives "00001A2B".
QString HexDigits(quint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Finds the type by throwing the exception again and catching it. A null pointer gives "Unknown"
// instead, since std::rethrow_exception must not be called with one.
TExceptionFacts DescribeException(const std::exception_ptr& e) {
    TExceptionFacts facts;
    if (!e) {
        facts.ClassName = QStringLiteral("Unknown");
        facts.Message = QStringLiteral("Unknown error");
        return facts;
    }
    try {
        std::rethrow_exception(e);
    } catch (const EVexaError& x) {
        facts.ClassName = DemangledTypeName(typeid(x));
        facts.Message = x.Message();
        facts.StackText = x.StackText();
        if (!x.StackFrames().empty()) facts.Address = quintptr(x.StackFrames().front());
    } catch (const std::exception& x) {
        facts.ClassName = DemangledTypeName(typeid(x));
        facts.Message = QString::fromUtf8(x.what());
    } catch (...) {
        // A thrown value that is no std::exception, such as an int, has no text; the name of its
        // type serves as class name and message.
        const std::type_info* type = abi::__cxa_current_exception_type();
        facts.ClassName = type ? DemangledTypeName(*type) : QStringLiteral("Unknown");
        facts.Message = facts.ClassName;
    }
    return facts;
}

// Has to run on the thread that failed: the ID and the name are taken from the calling thread, and
// ExceptionHandler picks its route by that ID.
TCrashException CrashExceptionFor(const std::exception_ptr& e) {
    const TExceptionFacts facts = DescribeException(e);
    TCrashException x;
    x.ExceptType = etNormal;
    x.CrashedThreadID = KernelThreadID();
    x.ExceptObject = e;
    x.ExceptClass = facts.ClassName;
    x.ExceptMessage = facts.Message;
    x.ExceptAddress = facts.Address;
    x.ThreadName = CurrentThreadName();
    x.OperatingSystem = SystemDescription();
    x.StackText = facts.StackText;
    return x;
}

QString PrevExceptions() {
    return Copy(Hooks().PrevExceptions);
}

// Adds one line with the local time in front. Entries are parted by a line end, with none after
// the last, so the text can go into a report as it is.
void AddPrevException(const QString& firstLine) {
    const QString line = LocalTimeText(QDateTime::currentDateTime()) + QStringLiteral("  ") + firstLine;
    std::lock_guard lock(Hooks().Lock);
    QString& text = Hooks().PrevExceptions;
    if (!text.isEmpty()) text += CRLF;
    text += line;
}

void ClearPrevExceptions() {
    std::lock_guard lock(Hooks().Lock);
    Hooks().PrevExceptions.clear();
}

void SetErrorReportWindow(TErrorReportWindow window) {
    RememberUserInterfaceThread();
    std::lock_guard lock(Hooks().Lock);
    Hooks().Window = std::move(window);
}

void SetSQLLogTextHook(std::function<QString()> hook) {
    std::lock_guard lock(Hooks().Lock);
    Hooks().SQLLogText = std::move(hook);
}

void SetDatabaseDiagInfoHook(std::function<QString()> hook) {
    std::lock_guard lock(Hooks().Lock);
    Hooks().DiagInfo = std::move(hook);
}

void SetMainWindowContextHook(TMainWindowContextHook hook) {
    std::lock_guard lock(Hooks().Lock);
    Hooks().MainWindow = std::move(hook);
}

// The hook hands out the stack an EVexaError recorded and an empty text for other exceptions.
void InstallErrorReport() {
    RememberUserInterfaceThread();
    SetExceptionStackTextHook([](const std::exception* e) -> QString {
        if (const auto* vexa = dynamic_cast<const EVexaError*>(e)) return vexa->StackText();
        return {};
    });
}

// On Linux the first thread's kernel ID equals the process ID, so that stands in until the
// user-interface thread has been remembered.
quint32 UserInterfaceThreadID() {
    const quint32 id = UIThreadID.load();
    return id != 0 ? id : quint32(::getpid());
}

void ShowErrorMessage(const QString& rawMessage) {
    // Exception messages may quote a request; the screen gets no more of a
    // secret than the log does.
    const QString message = ScrubLogText(rawMessage);
    std::function<void(const QString&)> show = Copy(Hooks().Window.ShowErrorMessage);
    if (show) {
        show(message);
        return;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

namespace {
void ShowReportWindow(const QString& report, const QString& fileName) {
    std::function<void(const QString&, const QString&)> show = Copy(Hooks().Window.ShowException);
    if (show) {
        show(report, fileName);
        return;
    }
    // No window yet: the report goes to standard error and counts as shown.
    std::fprintf(stderr, "%s\n", qUtf8Printable(report));
    // Report lines end in a carriage return and a line feed, so cutting at the line feed leaves a
    // carriage return to remove.
    AddPrevException(report.section(u'\n', 0, 0).remove(u'\r'));
}

// A window that cannot be shown leaves the plain message box.
void ShowReportOrMessage(const QString& report, const QString& fileName, const QString& message) {
    try {
        ShowReportWindow(report, fileName);
        return;
    } catch (...) {
    }
    ShowErrorMessage(message);
}
} // namespace

QString ErrorLogFileName() {
    // Without a logs folder (a library used alone, a test) no log is written.
    if (LogsDir.isEmpty()) return QString();
    // LogsDir is joined without a separator, so it has to end in one.
    return LogsDir + QStringLiteral("Error_") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) +
           QStringLiteral(".log");
}

// Leaves a first, brief log with the message, class and stack. An empty name, switched-off full
// logs or a showing report window each make it do nothing.
void WriteShortErrorLog(const QString& fileName, const QString& message, const QString& className,
                        const QString& stack) {
    if (fileName.isEmpty() || !FullLogsEnabled() || ReportShowing.load()) return;
    // Old logs are pruned before the new one exists, and a failure there does not keep the new one
    // from being written.
    try {
        PruneLogFiles(QStringLiteral("Error_*.log"));
    } catch (...) {
    }
    WriteErrorLog(fileName, message + CRLF + QStringLiteral("Exception: ") + className + CRLF +
                                QStringLiteral("Stack trace:") + CRLF + stack + CRLF);
}

// Unlike the automatic logs this one does not look at the full-logs setting or at ReportShowing,
// so it works while the report window is open.
bool SaveErrorLog(const QString& fileName, const QString& text) {
    return WriteErrorLog(fileName, text);
}

int ScreenBitsPerPixel() {
    EnsureDisplayFacts();
    return Copy(Hooks().BitsPerPixel);
}

// Builds one line of key=value parts. "-" means that a value does not apply or is empty, "?" that
// it could not be had. Each callback is guarded on its own, so one that throws costs its own value
// and not the line.
QString ErrorContextLine() {
    QString line = QStringLiteral("Context:");
    const TMainWindowContextHook mainWindow = Copy(Hooks().MainWindow);
    if (!mainWindow.CurrentModule) return line;

    int module = -1;
    bool moduleKnown = false;
    try {
        module = mainWindow.CurrentModule();
        moduleKnown = true;
    } catch (...) {
    }
    line += QStringLiteral(" module=") + (moduleKnown ? QString::number(module) : QStringLiteral("?"));
    line += QStringLiteral(" mailview=") + QString::number(Settings::Mail::Threads.Get());

    QString account = QStringLiteral("-");
    // The account is asked for in this one module and when the module is known; elsewhere it stays
    // "-".
    if (moduleKnown && module == 5 && mainWindow.MailAccountText) {
        try {
            account = mainWindow.MailAccountText();
        } catch (...) {
            account = QStringLiteral("?");
        }
        if (account.isEmpty()) account = QStringLiteral("-");
    }
    line += QStringLiteral(" acc=") + account;

    QString db = QStringLiteral("db=-");
    if (const std::function<QString()> diagInfo = Copy(Hooks().DiagInfo)) {
        try {
            // The callback's text replaces the whole part, "db=" included.
            const QString info = diagInfo();
            if (!info.isEmpty()) db = info;
        } catch (...) {
            db = QStringLiteral("db=?");
        }
    }
    line += u' ' + db;
    // Written as upper-case hexadecimal without a prefix: 26 appears as 1A.
    line += QStringLiteral(" spell=") +
            QString::number(quint32(Settings::Options::SpellCheckModules.Get()), 16).toUpper();
    // Linux has no counters of GDI and user objects.
    line += QStringLiteral(" gdi=? uobj=?");
    EnsureDisplayFacts();
    QString style = Copy(Hooks().StyleName);
    // Blanks become underscores so that the line still splits at blanks: "Dark Blue" appears as
    // Dark_Blue.
    line += QStringLiteral(" style=") + (style.isEmpty() ? QStringLiteral("?") : style.replace(u' ', u'_'));
    return line;
}

// Tells failures of files, network or surroundings from errors of the program; the former get a
// plain message instead of a report. The type is tried first, then the start of the message, which
// also works when `e` is null.
bool IsEnvironmentError(const std::exception_ptr& e, const QString& message) {
    if (e) {
        try {
            std::rethrow_exception(e);
        } catch (const EFCreateError&) {
            return true;
        } catch (const EFOpenError&) {
            return true;
        } catch (const EIdReadTimeout&) {
            return true;
        } catch (const EIdSocketError&) {
            return true;
        } catch (const EIdConnectTimeout&) {
            return true;
        } catch (const ESocketError&) {
            return true;
        } catch (const EElPGPWriterException&) {
            return true;
        } catch (...) {
        }
    }
    // Compared with case and at the start of the message, so the same words further inside do not
    // count.
    static const QStringList prefixes = {
        QStringLiteral("I/O error"), QStringLiteral("Unable to complete network request to host"),
        QStringLiteral("expected backup description record"), QStringLiteral("Authorization failed"),
        QStringLiteral("DNS resolve error")};
    for (const QString& prefix : prefixes)
        if (message.startsWith(prefix)) return true;
    return false;
}

// Takes its facts from `exception` when there is one and from `e` otherwise. Besides returning the
// text it sets `logFileName`, which stays empty when there is no logs folder.
QString BuildErrorReport(const std::exception_ptr& e, const TCrashException* exception,
                         QString& logFileName) {
    QString className, message, stack;
    quint32 threadID;
    quintptr address = 0;
    bool frozen = false;
    const quint32 uiThreadID = UserInterfaceThreadID();
    if (exception) {
        className = exception->ExceptClass;
        message = exception->ExceptMessage;
        frozen = exception->ExceptType == etFrozen;
        // A freeze is reported by the watchdog, but the thread at fault is the user-interface
        // thread.
        threadID = frozen ? uiThreadID : exception->CrashedThreadID;
        stack = exception->StackText;
        address = exception->ExceptAddress;
    } else {
        // The stack EVexaError recorded stands in for the kit's.
        const TExceptionFacts facts = DescribeException(e);
        className = facts.ClassName;
        message = facts.Message;
        stack = facts.StackText;
        address = facts.Address;
        threadID = uiThreadID;
    }
    // Scrubbed before its first use, because the short log and the event take the message on its
    // own.
    message = ScrubLogText(message);
    if (stack.isEmpty()) stack = NoStackText;

    // One moment serves the file name and the "Generated on" line.
    const QDateTime now = QDateTime::currentDateTime();
    logFileName = LogsDir.isEmpty() ? QString()
                                    : LogsDir + QStringLiteral("Error_") +
                                          now.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) + QStringLiteral(".log");
    // Written before the rest is gathered: should that fail, this log remains. On success the full
    // report replaces it under the same name.
    WriteShortErrorLog(logFileName, message, className, stack);

    QStringList lines;
    lines << message << Separator;
    const QString title = frozen ? ProgramTitle : QGuiApplication::applicationDisplayName();
    lines << QStringLiteral("Exception log with detailed tech info. Generated on %1.\r\n"
                            " Application title: %2\r\n"
                            " Application file: %3")
                 .arg(DateTimeToStr(TDateTime::FromQDateTime(now)), title,
                      QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    lines << QStringLiteral(" Application: ") + ProgramTitle + u' ' + ProgramVersion + QStringLiteral("  ") +
                 DateToStr(ExeFileDate);
    lines << Separator;
    lines << QStringLiteral("Exception class: %1").arg(className);
    if (!frozen) {
        if (threadID == uiThreadID) {
            // Two digits for each byte of a pointer, so 16 digits on a 64-bit system. For another
            // thread its ID and name are given instead.
            lines << QStringLiteral("Exception address: %1").arg(HexDigits(address, int(2 * sizeof(void*))));
        } else {
            QString thread = QStringLiteral("Thread: %1").arg(threadID);
            if (exception && !exception->ThreadName.isEmpty())
                thread += QStringLiteral(" \"%1\"").arg(exception->ThreadName);
            lines << thread;
        }
    }
    lines << Separator;
    lines << QStringLiteral("Main thread ID = %1").arg(uiThreadID)
          << QStringLiteral("Exception thread ID = %1").arg(threadID);
    lines << Separator;
    lines << ErrorContextLine();
    lines << Separator;
    // An empty part is left out together with its heading and its separator line; the parts below
    // are treated the same way.
    if (const QString actions = ActionLogText(); !actions.isEmpty())
        lines << QStringLiteral("Object Logs:") << actions << Separator;
    // The argument is true when the report is built on the user-interface thread itself and that
    // thread is not the frozen one.
    if (const QString controls = ActiveControlLogText(!frozen && IsUserInterfaceThread());
        !controls.isEmpty())
        lines << QStringLiteral("Active Controls:") << controls << Separator;
    lines << QStringLiteral("Exception stack:") << stack << Separator;
    if (const std::function<QString()> sqlLog = Copy(Hooks().SQLLogText)) {
        QString sql;
        // A failing callback costs the SQL part and not the report.
        try {
            sql = sqlLog();
        } catch (...) {
        }
        if (!sql.isEmpty()) lines << QStringLiteral("SQL Log:") << sql << Separator;
    }
    lines << QStringLiteral("System: ") + (exception && !frozen && !exception->OperatingSystem.isEmpty()
                                               ? exception->OperatingSystem
                                               : SystemDescription());
    EnsureDisplayFacts();
    lines << Copy(Hooks().DisplayLine);
    lines << Separator;
    if (const QString previous = PrevExceptions(); !previous.isEmpty())
        lines << QStringLiteral("PrevExceptions:") << previous << Separator;

    // Done after joining, since the stack, the action log and the SQL text may bring line ends of
    // their own.
    QString report = NormalisedLineEnds(lines.join(CRLF) + CRLF);
    // The message was scrubbed above; this pass covers the parts added since, such as the action
    // log and the SQL text.
    report = ScrubLogText(report);

    if (!logFileName.isEmpty() && FullLogsEnabled() && !ReportShowing.load()) WriteErrorLog(logFileName, report);
    if (!ReportShowing.load()) SendAnaliticsEvent(QStringLiteral("Error"), message, report);
    return report;
}

// Leaves the log and the event but opens no window, as the thread that would show it does not
// answer. The report text itself is dropped.
void ReportFrozen(const TCrashException& exception) {
    if (FrozenReportPending.load() || ReportShowing.load()) return;
    // Set before the slow work starts, so that a further call finds it.
    FrozenReportPending.store(true);
    try {
        QString fileName;
        BuildErrorReport(nullptr, &exception, fileName);
    } catch (...) {
    }
    // The queued call runs when the user-interface thread handles events again, so the flag stays
    // set for the length of the freeze. Without an application there is no queue, and it is
    // cleared at once.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { FrozenReportPending.store(false); }, Qt::QueuedConnection);
    else
        FrozenReportPending.store(false);
}

// Sends a freeze to ReportFrozen, writes other exceptions to the log of their thread, and goes on
// to a report window or message for the user-interface thread. `handled` becomes true in each
// case, even for a null `exception`.
void ExceptionHandler(const TCrashException* exception, bool& handled) {
    handled = true;
    if (!exception) return;
    if (exception->ExceptType == etFrozen) {
        ReportFrozen(*exception);
        return;
    }
    const bool onUIThread = exception->CrashedThreadID == UserInterfaceThreadID();
    // The user-interface thread's log is looked up under 0, the other logs under their kernel
    // thread ID.
    const quint32 logID = onUIThread ? 0 : exception->CrashedThreadID;
    if (TThreadLog* log = FindThreadLog(logID)) {
        try {
            log->Add(logID, exception->ExceptMessage);
            log->Add(logID, exception->StackText.isEmpty() ? NoStackText : exception->StackText);
        } catch (...) {
            // The log's file failed; the report below is all that is left.
        }
    }
    // For another thread the entry in its log is the whole report; no window is opened from there.
    if (!onUIThread) return;

    // Notes whether the object is a std::exception, because the plain message at the end is shown
    // for those alone.
    bool isException = false;
    if (exception->ExceptObject) {
        try {
            std::rethrow_exception(exception->ExceptObject);
        } catch (const std::exception&) {
            isException = true;
        } catch (...) {
        }
    }
    if (!ReportShowing.load() && !BuildingReport.load() &&
        !IsEnvironmentError(exception->ExceptObject, exception->ExceptMessage)) {
        BuildingReport.store(true);
        QString report, fileName;
        try {
            report = BuildErrorReport(exception->ExceptObject, exception, fileName);
        } catch (...) {
        }
        // Cleared before the window opens, so the flag covers the building and not the time the
        // window is up.
        BuildingReport.store(false);
        // An empty report means that building it failed; control then falls through to the plain
        // message.
        if (!report.isEmpty()) {
            ShowReportOrMessage(report, fileName, exception->ExceptMessage);
            return;
        }
    }
    if (isException) ShowErrorMessage(exception->ExceptMessage);
}

// Handles an exception caught by the application's event handling. In contrast to ExceptionHandler
// it writes to no thread log, and its plain message is shown for a thrown value of whatever type.
void AppExceptionHandler(QObject* /*sender*/, const std::exception_ptr& e) {
    if (!e) return;
    const TExceptionFacts facts = DescribeException(e);
    if (ReportShowing.load() || BuildingReport.load() || IsEnvironmentError(e, facts.Message)) {
        ShowErrorMessage(facts.Message);
        return;
    }
    BuildingReport.store(true);
    QString report, fileName;
    try {
        report = BuildErrorReport(e, nullptr, fileName);
    } catch (...) {
    }
    BuildingReport.store(false);
    if (report.isEmpty()) {
        // Building the report failed: the plain message is still shown.
        ShowErrorMessage(facts.Message);
        return;
    }
    ShowReportOrMessage(report, fileName, facts.Message);
}

// Meant for the thread that caught the exception, whose ID and name go into the report. Nothing
// escapes from here, as an exception leaving a thread function would end the process.
void ReportThreadException(const std::exception_ptr& e) {
    try {
        const TCrashException exception = CrashExceptionFor(e);
        bool handled = false;
        ExceptionHandler(&exception, handled);
    } catch (...) {
        std::fprintf(stderr, "An exception could not be reported\n");
    }
}

// The freeze watchdog.
namespace {

// Shared by the watchdog and the beat it has queued. The queue may run the beat after the watchdog
// is gone, so the beat holds its own reference.
struct TWatchdogState {
    std::atomic<qint64> LastBeat{0};
    std::atomic<bool> BeatQueued{false};
};

// The steady clock does not jump when the system time is set, so a clock change cannot look like a
// freeze.
qint64 SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A thread that regularly queues a beat to the user-interface thread and reports a freeze when the
// last beat is too old. It has to be created on the thread it watches, whose handle the
// constructor takes.
class TFreezeWatchdog {
public:
    TFreezeWatchdog(int timeoutMs) : FTimeoutMs(std::max(timeoutMs, 1)), FUIThread(::pthread_self()) {
        // The start counts as the first beat; with the initial 0 the first check could report a
        // freeze at once. The thread starts after this.
        FState->LastBeat.store(SteadyMs());
        FThread = std::thread([this] { Run(); });
    }
    ~TFreezeWatchdog() {
        {
            // The flag changes under the lock, so the thread cannot miss the wake-up between
            // testing it and going to sleep. The join then waits for a check that is still
            // running.
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

private:
    void Run() {
        ::pthread_setname_np(::pthread_self(), "VexaWatchdog");
        // A quarter of the time-out, held between 10 ms and 1 s: 60000 gives 1000, 200 gives 50
        // and 20 gives 10.
        const auto interval = std::chrono::milliseconds(std::clamp(FTimeoutMs / 4, 10, 1000));
        std::unique_lock lock(FLock);
        while (!FWake.wait_for(lock, interval, [this] { return FStop; })) {
            // The check runs without the lock, since it may take long while it samples a stack and
            // writes a log.
            lock.unlock();
            Check();
            lock.lock();
        }
    }

    void Check() {
        const std::shared_ptr<TWatchdogState> state = FState;
        // At most one beat waits in the queue; otherwise a long freeze would pile up one for each
        // check.
        if (!state->BeatQueued.exchange(true)) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) {
                // Taken back, so that a later check can queue a beat once there is an application.
                state->BeatQueued.store(false);
                return;
            }
            QMetaObject::invokeMethod(
                app,
                [state] {
                    state->LastBeat.store(SteadyMs());
                    state->BeatQueued.store(false);
                    // Keeps the screen and style facts fresh for a report built while this thread
                    // no longer answers.
                    RefreshDisplayFacts();
                },
                Qt::QueuedConnection);
        }
        // With a time-out of 60000, a last beat at 100000 leads to a report from 160000 on.
        if (SteadyMs() - state->LastBeat.load() < FTimeoutMs) return;
        // ReportFrozen tests the same flags, but testing here spares the interrupted thread a
        // stack sample at each check.
        if (FrozenReportPending.load() || ReportShowing.load()) return;

        TCrashException exception;
        exception.ExceptType = etFrozen;
        exception.CrashedThreadID = UserInterfaceThreadID();
        exception.ExceptClass = QStringLiteral("EFrozen");
        // Dividing by 1000.0 keeps fractions: 1500 ms reads as 1.5 seconds.
        exception.ExceptMessage =
            QStringLiteral("The user interface thread has not responded for %1 seconds.")
                .arg(FTimeoutMs / 1000.0);
        exception.OperatingSystem = SystemDescription();
        std::vector<void*> frames;
        // Without an answer to the sampling signal the stack stays empty, and the report says that
        // no trace is available.
        if (SampleThreadStack(FUIThread, frames)) exception.StackText = StackFramesText(frames);
        bool handled = false;
        ExceptionHandler(&exception, handled);
    }

    const int FTimeoutMs;
    const pthread_t FUIThread;
    std::shared_ptr<TWatchdogState> FState = std::make_shared<TWatchdogState>();
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

std::unique_ptr<TFreezeWatchdog> Watchdog;

} // namespace

// Has to be called on the user-interface thread: its ID is remembered here and its handle is taken
// by the constructor.
void StartFreezeWatchdog(int timeoutMs) {
    RememberUserInterfaceThread();
    // Stores a first set of facts, in case the thread freezes before it has run a beat.
    RefreshDisplayFacts();
    // Comes before the watchdog starts, because a real-time signal without a handler ends the
    // process.
    InstallStackSampler();
    // Ends and joins a running watchdog first; the assignment alone would let two run side by side
    // for a moment.
    Watchdog.reset();
    Watchdog = std::make_unique<TFreezeWatchdog>(timeoutMs);
}

// Returns after the thread has ended; without a running watchdog it does nothing.
void StopFreezeWatchdog() {
    Watchdog.reset();
}
