/*
 * Exercises error reporting along three routes: a child process that dies, an exception caught on
 * a worker thread, and an exception or freeze handed to the handlers directly. The fixture points
 * the shared LogsDir at a temporary folder and replaces the window callbacks with lists, so a test
 * judges the outcome by the files on disk and by what reached Reports and Messages. The hooks
 * outlive a single test, which is why they are installed in SetUp or in the test body and emptied
 * again in TearDown. Table tests walk their rows in one loop, and SCOPED_TRACE names the row that
 * failed.
 */
#include "core/platform/VexaError.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

const QString CrashNoStack = QStringLiteral("Stack trace is not available.");

// Has no std::exception base, so there is no what() text to report and the type's own name has to
// serve as the message. The enclosing unnamed namespace is part of that name in the expected log
// line.
struct TCrashNotStd {};

// A file that cannot be opened reads as empty, so a missing log shows up as a failed content
// check. The file is opened without the Text flag, which leaves "\r\n" visible to the comparisons.
QByteArray Read(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Error logs in a folder of their own; the report window and the message box
// are counted instead of shown.
class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedLogsDir = LogsDir;
        // The slash is part of the value: file names are appended to LogsDir with nothing in
        // between, as in LogsDir + "Error_saved.log".
        LogsDir = FFolder.Path() + u'/';
        Settings::Sync::FullLogs = true;
        ClearPrevExceptions();
        TErrorReportWindow window;
        // The callbacks capture this, so they must not stay installed once the fixture object is
        // gone; TearDown replaces them with an empty window.
        window.ShowException = [this](const QString& report, const QString&) { Reports << report; };
        window.ShowErrorMessage = [this](const QString& message) { Messages << message; };
        SetErrorReportWindow(window);
        InstallErrorReport();
    }
    // Hooks are emptied before the fixture's members are destroyed, because several of them hold
    // references into the test. LogsDir goes back to its saved value while the temporary folder
    // still exists.
    void TearDown() override {
        SetErrorReportWindow({});
        SetMainWindowContextHook({});
        SetDatabaseDiagInfoHook({});
        SetSQLLogTextHook({});
        ClearPrevExceptions();
        LogsDir = FSavedLogsDir;
    }
    // Reads the folder anew on each call, so a test can compare the count before and after a step.
    QStringList ErrorLogs() const {
        return QDir(FFolder.Path()).entryList({QStringLiteral("Error_*.log")}, QDir::Files, QDir::Name);
    }

    vexatest::TempFolder FFolder;
    QString FSavedLogsDir;
    QStringList Reports;
    QStringList Messages;
};

} // namespace

// The crash has to happen in another process, since the signal would otherwise end the test
// program itself. Each row gets its own log folder, so a file left by the first row cannot satisfy
// the second.
TEST_F(CrashTest, fatalEndsLeaveTheShortErrorLogAndKeepTheExitStatus) {
    struct {
        const char* Mode;
        int Signal;
        const char* Class;
    } const rows[] = {
        {"segv", SIGSEGV, "Exception: SIGSEGV"},
        {"terminate", SIGABRT, "Exception: EFOpenError"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Mode);
        vexatest::TempFolder logs;
        QProcess probe;
        probe.start(vexatest::BuiltFile(VEXA_CRASH_PROBE), {logs.Path(), QString::fromLatin1(row.Mode)});
        ASSERT_TRUE(probe.waitForFinished(30000));
        // The log alone is not enough: the process must still die of the signal. A handler that
        // wrote the file and then exited normally would give NormalExit and fail here. After a
        // crash on Unix, QProcess hands back the signal number as the exit code, so the segv row
        // expects SIGSEGV and the terminate row SIGABRT, which std::terminate raises through
        // abort().
        EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(probe.exitCode(), row.Signal);
        const QStringList files = QDir(logs.Path()).entryList({QStringLiteral("Error_*.log")}, QDir::Files);
        // Exactly one file is allowed. An uncaught exception passes through terminate and then
        // abort, and the two stages together must not leave two reports. On failure the names
        // found are printed.
        ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
        const QByteArray content = Read(logs.File(files.front()));
        EXPECT_TRUE(content.contains(QByteArray(row.Class) + "\r\nStack trace:\r\n")) << content.constData();
        // The frames are there, and named.
        EXPECT_TRUE(content.contains("main")) << content.constData();
    }
}

// Three kinds of thrown object are raised on a real second thread. Each must leave a message line
// and then a stack line in that thread's log, while the window, the message box and the Error_
// files stay untouched.
TEST_F(CrashTest, workerExceptionGoesIntoItsThreadLogOnly) {
    struct {
        const char* Case;
        std::function<void()> Raise;
        QByteArray Message;
        bool HasStack;
    } const rows[] = {
        {"EVexaError", [] { throw EVexaError(QStringLiteral("Disk full")); }, "Disk full", true},
        {"std::runtime_error", [] { throw std::runtime_error("bad state"); }, "bad state", false},
        {"other object", [] { throw TCrashNotStd(); }, "(anonymous namespace)::TCrashNotStd", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        QByteArray content;
        quint32 id = 0;
        // The thread is joined at once, which makes capturing by reference sound and lets content
        // and id be read afterwards without a lock.
        std::thread([&] {
            // The log is created on the worker thread itself, and the unique_ptr owns it until the
            // lambda ends, so it is still alive when the exception is reported.
            std::unique_ptr<TThreadLog> log(GetThreadLog(QStringLiteral("Worker")));
            id = log->ThreadID();
            try {
                row.Raise();
            } catch (...) {
                // Takes no argument, so it must be called inside the catch block, while the
                // exception is still the current one.
                ReportThreadException();
            }
            content = Read(log->FileName());
        }).join();
        // A log line carries the thread number between double spaces: for thread 42 the message
        // line contains "  42  Disk full".
        const QByteArray prefix = "  " + QByteArray::number(id) + "  ";
        EXPECT_TRUE(content.contains(prefix + row.Message + "\r\n")) << content.constData();
        // Searching from one character past the message's prefix finds the next prefix, which
        // belongs to the stack line. Were the message absent, indexOf would give -1 and the search
        // would start at 0; the check above has then already failed.
        const qsizetype stackAt = content.indexOf(prefix, content.indexOf(prefix + row.Message) + 1);
        ASSERT_GE(stackAt, 0) << content.constData();
        // Cuts the text at the carriage return, leaving one line: a frame beginning with "0x" for
        // an EVexaError, or the fixed sentence for objects that carry no stack.
        const QByteArray stackLine = content.mid(stackAt + prefix.size()).split('\r').front();
        if (row.HasStack)
            EXPECT_TRUE(stackLine.startsWith("0x")) << stackLine.constData();
        else
            EXPECT_EQ(stackLine, CrashNoStack.toUtf8());
    }
    EXPECT_TRUE(Reports.isEmpty());
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(ErrorLogs().isEmpty());
}

// An error counts as environmental either by its class or by the start of its message. Rows with a
// null exception pointer leave the decision to the text alone, and the authorization row shows
// that the message passed in counts even when the exception's own text is just "a".
TEST(ErrorReport, environmentErrorsByClassOrMessage) {
    // A subclass unknown to the tested code, which shows that the class check accepts descendants
    // and does not compare exact type names.
    struct TDerivedOpenError : EFOpenError {
        using EFOpenError::EFOpenError;
    };
    const QString m = QStringLiteral("x");
    struct {
        const char* Case;
        std::exception_ptr E;
        QString Message;
        bool Expected;
    } const rows[] = {
        {"EFCreateError", std::make_exception_ptr(EFCreateError(m)), m, true},
        {"EFOpenError", std::make_exception_ptr(EFOpenError(m)), m, true},
        {"derived", std::make_exception_ptr(TDerivedOpenError(m)), m, true},
        {"EIdReadTimeout", std::make_exception_ptr(EIdReadTimeout(m)), m, true},
        {"EIdConnectTimeout", std::make_exception_ptr(EIdConnectTimeout(m)), m, true},
        {"EIdSocketError", std::make_exception_ptr(EIdSocketError(m, 111)), m, true},
        {"ESocketError", std::make_exception_ptr(ESocketError(m)), m, true},
        {"EElPGPWriterException", std::make_exception_ptr(EElPGPWriterException(m)), m, true},
        {"EStreamError", std::make_exception_ptr(EStreamError(m)), m, false},
        {"EVexaError", std::make_exception_ptr(EVexaError(m)), m, false},
        {"I/O error", nullptr, QStringLiteral("I/O error during \"read\""), true},
        {"network", nullptr, QStringLiteral("Unable to complete network request to host \"db\"."), true},
        {"backup", nullptr, QStringLiteral("expected backup description record"), true},
        {"authorization", std::make_exception_ptr(std::runtime_error("a")),
         QStringLiteral("Authorization failed"), true},
        {"DNS", nullptr, QStringLiteral("DNS resolve error: no host"), true},
        {"case matters", nullptr, QStringLiteral("i/o error"), false},
        {"prefix only", nullptr, QStringLiteral("An I/O error"), false},
        {"none", nullptr, QString(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // The negative rows mark the limits: EStreamError and EVexaError themselves do not
        // qualify, "i/o error" fails on case, "An I/O error" fails because the phrase is not at
        // the start, and an empty message matches nothing.
        EXPECT_EQ(IsEnvironmentError(row.E, row.Message), row.Expected);
    }
}

// The target already exists, is longer than the new report and is readable by group and others, so
// both old content and old permissions could leak into the result.
TEST_F(CrashTest, aSavedReportIsPrivateAndReplacesAReadableFileWhole) {
    const QString fileName = LogsDir + QStringLiteral("Error_saved.log");
    {
        QFile old(fileName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // 5000 bytes against the 13 of the new text: writing over the start without replacing the
        // file would leave a tail of x's.
        old.write(QByteArray(5000, 'x'));
    }
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_TRUE(SaveErrorLog(fileName, QStringLiteral("first\nsecond")));
    // The lone "\n" passed in is stored as "\r\n", so the saved file has one more byte than the
    // text given.
    EXPECT_EQ(Read(fileName), QByteArray("first\r\nsecond"));
    // The mask keeps just the three bits that would open the report to others; the result must be
    // 0 although two of them were set before the save.
    EXPECT_EQ(QFileInfo(fileName).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              0);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(FFolder.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Error_saved.log")});
}

// Covers a library exception, a standard one, a plain int and no exception at all. For the int,
// the type name doubles as the message; for a null pointer both fields get fixed wording, so
// callers need no null check first.
TEST(ErrorReport, describesEveryKindOfThrownObject) {
    // Kept as a named object because the expected address is read from it: make_exception_ptr
    // copies it, and the copy carries the same stack frames.
    const EFOpenError vexa(QStringLiteral("Cannot open"));
    struct {
        const char* Case;
        std::exception_ptr E;
        QString Class;
        QString Message;
        bool HasStack;
    } const rows[] = {
        {"EVexaError", std::make_exception_ptr(vexa), "EFOpenError", "Cannot open", true},
        {"std", std::make_exception_ptr(std::logic_error("wrong")), "std::logic_error", "wrong", false},
        {"int", std::make_exception_ptr(42), "int", "int", false},
        {"none", nullptr, "Unknown", "Unknown error", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        const TExceptionFacts facts = DescribeException(row.E);
        EXPECT_EQ(facts.ClassName, row.Class);
        EXPECT_EQ(facts.Message, row.Message);
        EXPECT_EQ(!facts.StackText.isEmpty(), row.HasStack);
        // front() is evaluated only for the row with a stack; the others must report address 0.
        EXPECT_EQ(facts.Address, row.HasStack ? quintptr(vexa.StackFrames().front()) : 0);
    }
}

// In the expected lines "?" stands for an item that could not be obtained and "-" for one that is
// empty or does not apply. One failing item must not cost the others, so the "everything fails"
// row still yields a complete line.
TEST_F(CrashTest, contextLineHasAFallbackForEveryItem) {
    // Declared to return QString although it always throws, so that it fits the hooks that return
    // text.
    const auto raise = []() -> QString { throw EVexaError(QStringLiteral("gone")); };
    // Built from the current setting, in upper-case hex, so the test does not depend on its value;
    // 26 would give " spell=1A".
    const QString spell =
        QStringLiteral(" spell=") + QString::number(Settings::Options::SpellCheckModules.Get(), 16).toUpper();
    struct {
        const char* Case;
        TMainWindowContextHook MainWindow;
        std::function<QString()> DiagInfo;
        std::function<QString()> Style;
        QString Expected;
    } const rows[] = {
        {"no main window", {}, {}, {}, QStringLiteral("Context:")},
        {"mail module",
         {[] { return 5; }, [] { return QStringLiteral("imap#2"); }},
         [] { return QStringLiteral("db=local enc=0 conn=1 multi=0 user=1"); },
         [] { return QStringLiteral("Fusion Dark"); },
         QStringLiteral("Context: module=5 mailview=0 acc=imap#2 db=local enc=0 conn=1 multi=0 user=1") +
             spell + QStringLiteral(" gdi=? uobj=? style=Fusion_Dark")},
        {"other module, no database",
         {[] { return 2; }, raise},
         [] { return QString(); },
         {},
         QStringLiteral("Context: module=2 mailview=0 acc=- db=-") + spell +
             QStringLiteral(" gdi=? uobj=? style=?")},
        {"everything fails",
         {[]() -> int { throw std::runtime_error("no module"); }, raise},
         raise,
         raise,
         QStringLiteral("Context: module=? mailview=0 acc=- db=?") + spell +
             QStringLiteral(" gdi=? uobj=? style=?")},
        {"account fails",
         {[] { return 5; }, raise},
         {},
         {},
         QStringLiteral("Context: module=5 mailview=0 acc=? db=-") + spell +
             QStringLiteral(" gdi=? uobj=? style=?")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // With no main window hook the line stops after "Context:". The account callback matters
        // for module 5: with module 2 the same throwing callback still gives "acc=-", whereas with
        // module 5 it gives "acc=?".
        SetMainWindowContextHook(row.MainWindow);
        SetDatabaseDiagInfoHook(row.DiagInfo);
        TErrorReportWindow window;
        window.StyleName = row.Style;
        SetErrorReportWindow(window);
        EXPECT_EQ(ErrorContextLine(), row.Expected);
    }
}

// The report's header depends on where the exception came from. A row passes either an exception
// pointer or a TCrashException, the other being null, and the Absent text is the item that must
// not appear for that kind.
TEST_F(CrashTest, reportItemsFollowTheThreadAndKindOfTheException) {
    SetSQLLogTextHook([] { return QStringLiteral("select 1 from RDB$DATABASE"); });
    TCrashException worker = CrashExceptionFor(std::make_exception_ptr(EVexaError(QStringLiteral("worker"))));
    // One more than the user-interface thread's number is enough to make it a different thread; no
    // such thread needs to exist.
    worker.CrashedThreadID = UserInterfaceThreadID() + 1;
    worker.ThreadName = QStringLiteral("Sync");
    // CrashedThreadID is left unset here, yet the report must name the user-interface thread,
    // since that is the one that froze. The 78 dashes directly after the class line show that
    // neither a thread nor an address line comes between.
    TCrashException frozen;
    frozen.ExceptType = etFrozen;
    frozen.ExceptClass = QStringLiteral("EFrozen");
    frozen.ExceptMessage = QStringLiteral("frozen");
    struct {
        const char* Case;
        std::exception_ptr E;
        const TCrashException* Exception;
        QStringList Present;
        QString Absent;
    } const rows[] = {
        {"user-interface thread",
         std::make_exception_ptr(std::runtime_error("ui")),
         nullptr,
         {QStringLiteral(
             "\r\nException class: std::runtime_error\r\nException address: 0000000000000000\r\n")},
         QStringLiteral("Thread: ")},
        {"worker",
         nullptr,
         &worker,
         {QStringLiteral("\r\nException class: EVexaError\r\nThread: %1 \"Sync\"\r\n")
              .arg(worker.CrashedThreadID),
          QStringLiteral("Exception thread ID = %1\r\n").arg(worker.CrashedThreadID)},
         QStringLiteral("Exception address")},
        {"frozen",
         nullptr,
         &frozen,
         {QStringLiteral("Application title: %1\r\n").arg(ProgramTitle),
          QStringLiteral("\r\nException class: EFrozen\r\n") + QString(78, u'-') + QStringLiteral("\r\nMain"),
          QStringLiteral("Exception thread ID = %1\r\n").arg(UserInterfaceThreadID())},
         QStringLiteral("Exception address")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        QString fileName;
        const QString report = BuildErrorReport(row.E, row.Exception, fileName);
        for (const QString& present : row.Present)
            EXPECT_TRUE(report.contains(present)) << present.toStdString();
        EXPECT_FALSE(report.contains(row.Absent)) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("\r\nSQL Log:\r\nselect 1 from RDB$DATABASE\r\n")));
        // BuildErrorReport fills in fileName and has already written the file, whose text must
        // equal the returned report.
        EXPECT_EQ(QString::fromUtf8(Read(fileName)), report);
    }
}

// Turning full logs off suppresses the file alone: the report text is still built and fileName
// still receives the path it would have had.
TEST_F(CrashTest, fullLogsOffWritesNoFile) {
    Settings::Sync::FullLogs = false;
    QString fileName;
    const QString report =
        BuildErrorReport(std::make_exception_ptr(EVexaError(QStringLiteral("x"))), nullptr, fileName);
    Settings::Sync::FullLogs = true;
    EXPECT_TRUE(report.startsWith(QStringLiteral("x\r\n")));
    EXPECT_TRUE(fileName.startsWith(LogsDir + QStringLiteral("Error_")));
    EXPECT_TRUE(ErrorLogs().isEmpty());
}

// While a freeze report is pending, a second call for the same freeze adds no log. The flag falls
// only when the event loop runs again, here through processEvents(), and the report window is not
// opened at all.
TEST_F(CrashTest, oneFreezeGivesOneReport) {
    TCrashException frozen;
    frozen.ExceptType = etFrozen;
    frozen.ExceptClass = QStringLiteral("EFrozen");
    frozen.ExceptMessage = QStringLiteral("frozen");
    bool handled = false;
    ExceptionHandler(&frozen, handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(FrozenReportPending);
    ExceptionHandler(&frozen, handled);
    EXPECT_EQ(ErrorLogs().size(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(FrozenReportPending);
    EXPECT_TRUE(Reports.isEmpty());
}

// Two routes lead to the message box. An environment error goes there directly, leaves no file and
// has its cookie value masked, so "sid=42" becomes "sid=***". Any other exception gets a log
// first, and the box appears because the report window failed.
TEST_F(CrashTest, messageBoxStandsInForTheReportAndShowsNoSecret) {
    struct {
        const char* Case;
        std::exception_ptr E;
        bool WindowFails;
        QStringList Messages;
        int Files;
    } const rows[] = {
        {"environment error with a token",
         std::make_exception_ptr(EIdSocketError(QStringLiteral("Socket error\r\nCookie: sid=42\r\n"), 104)),
         false,
         {QStringLiteral("Socket error\r\nCookie: sid=***\r\n")},
         0},
        {"report window cannot be shown",
         std::make_exception_ptr(std::runtime_error("state lost")),
         true,
         {QStringLiteral("state lost")},
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Messages.clear();
        Reports.clear();
        TErrorReportWindow window;
        window.ShowException = [this, &row](const QString& report, const QString&) {
            // Throws before anything is added to Reports, so the list stays empty in this row as
            // well, and the handler itself must absorb the bad_alloc.
            if (row.WindowFails) throw std::bad_alloc();
            Reports << report;
        };
        window.ShowErrorMessage = [this](const QString& message) { Messages << message; };
        SetErrorReportWindow(window);
        AppExceptionHandler(nullptr, row.E);
        EXPECT_EQ(Messages, row.Messages);
        EXPECT_TRUE(Reports.isEmpty());
        EXPECT_EQ(ErrorLogs().size(), row.Files);
        // Both rows share the fixture's folder, so files are removed to let the next row count
        // from zero.
        for (const QString& name : ErrorLogs())
            QFile::remove(FFolder.File(name));
    }
}
