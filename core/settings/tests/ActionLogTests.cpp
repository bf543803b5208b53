/*
 * Checks how log lines are collapsed, how exceptions are turned into text, and whether a line
 * lands in the shared ring or in a thread's own file. The fixture replaces the process-wide log
 * folder and clock, so expected times can be computed from the number of clock readings.
 * FormatLogRing is tested directly with hand-made lines, without the fixture. Worker tests read
 * the log file inside the worker and compare after the join.
 */
#include "core/settings/ActionLog.h"
#include "core/settings/Diagnostics.h"

#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/utils/FormatSettings.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

const QDateTime ClockStart(QDate(2024, 3, 5), QTime(10, 0, 0, 0));
// Atomic because worker threads that log may read the clock too.
std::atomic<int> Ticks{0};

// A clear ring, logs in a folder of their own and a clock that moves on by
// one millisecond each time it is read.
class ActionLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedLogsDir = LogsDir;
        LogsDir = FFolder.Path() + u'/';
        Ticks = 0;
        // The old value of Ticks is used, so the first reading is ClockStart itself, which is
        // T(0).
        SetLogClockForTesting([] { return ClockStart.addMSecs(Ticks++); });
        ClearActionLogForTesting();
    }
    // The folder, clock and stack hook are process-wide, so whatever a test leaves set would carry
    // over into the next one.
    void TearDown() override {
        ClearActionLogForTesting();
        SetExceptionStackTextHook({});
        SetLogClockForTesting({});
        LogsDir = FSavedLogsDir;
    }
    // The time column of the k-th reading of the clock.
    static QString T(int k) {
        const QTime t = ClockStart.addMSecs(k).time();
        // The separator comes from the format settings, so the expected text follows them; with
        // ":" T(4) is "10:00:00.004".
        const QChar sep = FormatSettings()->TimeSeparator;
        return QString::asprintf("%02d", t.hour()) + sep + QString::asprintf("%02d", t.minute()) + sep +
               QString::asprintf("%02d.%03d", t.second(), t.msec());
    }
    static QByteArray Read(const QString& fileName) {
        QFile f(fileName);
        // A file that cannot be opened reads as empty, so the content checks of the caller fail
        // instead of the test crashing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    vexatest::TempFolder FFolder;
    QString FSavedLogsDir;
};

// Summary and note lines have no time of their own; these blanks keep their text aligned with the
// other lines.
const QString Blanks = QString(LogTimeColumnWidth, u' ');
const QString CrLf = QStringLiteral("\r\n");
const QString NoStack = QStringLiteral("Stack trace is not available.");

TEST_F(ActionLogTest, equalTextsCollapseIntoOneCountedLine) {
    for (int i = 0; i < 5; ++i)
        AddLog(QStringLiteral("Saving item"));
    // Five additions use readings 0 to 4, and the collapsed line shows the newest, T(4).
    EXPECT_EQ(ActionLogText(), T(4) + QStringLiteral("  Saving item x5"));
}

TEST_F(ActionLogTest, alternatingPairPrintsTheNewestPairAndItsSummary) {
    // A takes readings 0, 2, 4, 6 and B takes 1, 3, 5, 7. The newest pair is therefore B at 7 and
    // A at 6, printed newest first, and the summary starts from the oldest reading, 0.
    for (int i = 0; i < 4; ++i) {
        AddLog(QStringLiteral("A"));
        AddLog(QStringLiteral("B"));
    }
    EXPECT_EQ(ActionLogText(), T(7) + QStringLiteral("  B") + CrLf + T(6) + QStringLiteral("  A") + CrLf +
                                   Blanks + QStringLiteral("^ 2 lines x 4 from ") + T(0));
}

TEST_F(ActionLogTest, ringKeepsTheNewest30) {
    // Every text differs, so nothing collapses: of steps 0 to 34 the ring drops 0 to 4.
    for (int i = 0; i < 35; ++i)
        AddLog(QStringLiteral("step %1").arg(i));
    const QStringList lines = ActionLogText().split(CrLf);
    // An assertion that ends the test, since first() and last() need a list that is not empty.
    ASSERT_EQ(lines.size(), RecentActionCount);
    EXPECT_EQ(lines.first(), T(34) + QStringLiteral("  step 34"));
    EXPECT_EQ(lines.last(), T(5) + QStringLiteral("  step 5"));
}

TEST_F(ActionLogTest, emptyWhenNothingWasAddedAndAfterProgramEnd) {
    EXPECT_EQ(ActionLogText(), QString());
    // Later tests in the same process log again, so ClearActionLogForTesting has to undo this end
    // state.
    FinalizeActionLog();
    AddLog(QStringLiteral("too late"));
    EXPECT_EQ(ActionLogText(), QString());
}

// A ring line with a 14-character time column.
QString L(int k, const QString& text) {
    // The milliseconds are padded to three digits: L(5, "C") is "10:00:00.005  C".
    return QStringLiteral("10:00:00.%1  ").arg(k, 3, 10, QChar(u'0')) + text;
}

TEST(FormatLogRing, collapsesRepeatedRuns) {
    QStringList plain;
    QStringList plainNotes;
    QStringList plainExpected;
    for (int k = 0; k < 14; ++k) {
        plain << L(k, QStringLiteral("noted %1").arg(k));
        plainNotes << QStringLiteral("note %1").arg(k);
        plainExpected << plain.last() << Blanks + plainNotes.last();
    }
    plain << L(14, "A") << L(15, "B") << L(16, "A") << L(17, "B");
    plainExpected << L(14, "A") << L(15, "B");

    struct {
        const char* Case;
        QStringList Lines;
        // One count per line, by index. Counts 3 and 1 on two equal lines add up to x4, while {0}
        // on two lines gives x2, because a zero and a missing count each stand for one. In a
        // longer run a line shows its own count, as "B x5" does.
        QList<int> Counts;
        // One note per line, by index; an empty or missing one prints nothing. The note on the
        // second of three equal lines keeps all three apart.
        QStringList Notes;
        // The limit covers notes and summaries as well as log lines.
        int Maximum;
        QStringList Expected;
    } const rows[] = {
        {"counts of a one-line run add up",
         {L(0, "A"), L(1, "A"), L(2, "B")},
         {3, 1, 1},
         {},
         30,
         {L(0, "A") + " x4", L(2, "B")}},
        {"counts missing or below 2 count once", {L(0, "A"), L(1, "A")}, {0}, {}, 30, {L(0, "A") + " x2"}},
        {"equal coverage prefers the shorter period",
         {L(0, "A"), L(1, "A"), L(2, "A"), L(3, "A")},
         {},
         {},
         30,
         {L(0, "A") + " x4"}},
        {"a three-line run keeps its own counts",
         {L(0, "A"), L(1, "B"), L(2, "C"), L(3, "A"), L(4, "B"), L(5, "C")},
         {1, 5},
         {},
         30,
         {L(0, "A"), L(1, "B") + " x5", L(2, "C"), Blanks + "^ 3 lines x 2 from 10:00:00.005"}},
        {"a note prints under its line and breaks a run",
         {L(0, "A"), L(1, "A"), L(2, "A")},
         {},
         {"", "why"},
         30,
         {L(0, "A"), L(1, "A"), Blanks + "why", L(2, "A")}},
        {"a note that no longer fits is dropped", {L(0, "A"), L(1, "B")}, {}, {"why"}, 1, {L(0, "A")}},
        {"a run with no room for its summary is printed plainly", plain, {}, plainNotes, 30, plainExpected},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        EXPECT_EQ(FormatLogRing(row.Lines, row.Counts, row.Notes, row.Maximum), row.Expected.join(CrLf));
    }
}

// Not a std::exception, so there is no message to read and the type name has to serve as the text.
struct TNotStd {};

TEST_F(ActionLogTest, currentExceptionTextNamesMessageOrType) {
    struct {
        const char* Case;
        std::function<void()> Raise;
        QString Text, ClassName;
    } const rows[] = {
        {"program error", [] { throw EVexaError(QStringLiteral("Disk full")); }, "Error: Disk full",
         "EVexaError"},
        {"derived program error", [] { throw EFOpenError(QStringLiteral("Cannot open")); },
         "Error: Cannot open", "EFOpenError"},
        {"standard exception", [] { throw std::runtime_error("bad state"); }, "Error: bad state",
         "std::runtime_error"},
        {"object of another kind", [] { throw TNotStd(); }, "Error: (anonymous namespace)::TNotStd",
         "(anonymous namespace)::TNotStd"},
        {"number", [] { throw 42; }, "Error: int", "int"},
        {"secret in the message", [] { throw EVexaError(QStringLiteral("GET /?access_token=abc HTTP/1.1")); },
         "Error: GET /?access_token=*** HTTP/1.1", "EVexaError"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        try {
            row.Raise();
        } catch (...) {
            // Both functions look at the exception being handled, so they are called inside the
            // handler. No hook is set here, hence the fixed stack line.
            EXPECT_EQ(CurrentExceptionText(), row.Text + CrLf + NoStack);
            EXPECT_EQ(CurrentExceptionClassName(), row.ClassName);
        }
    }
    // With no exception in flight the prefix stands alone, without a stack line.
    EXPECT_EQ(CurrentExceptionText(), QStringLiteral("Error: "));
    EXPECT_EQ(CurrentExceptionClassName(), QString());
}

TEST_F(ActionLogTest, stackHookGetsTheExceptionObject) {
    SetExceptionStackTextHook([](const std::exception* e) {
        return e ? QStringLiteral("frames of ") + QString::fromUtf8(e->what()) : QString();
    });
    try {
        throw std::logic_error("slip");
    } catch (...) {
        EXPECT_EQ(CurrentExceptionText(), QStringLiteral("Error: slip\r\nframes of slip"));
    }
    try {
        // A double is no std::exception: the hook gets null and returns an empty text, which the
        // standard "not available" line replaces.
        throw 1.5;
    } catch (...) {
        EXPECT_EQ(CurrentExceptionText(), QStringLiteral("Error: double\r\n") + NoStack);
    }
}

TEST_F(ActionLogTest, workerExceptionAddsMessageAndStackToItsThreadLog) {
    struct {
        const char* Case;
        TExceptionStackTextHook Hook;
        QString Stack;
    } const rows[] = {
        {"no crash kit", {}, NoStack},
        {"crash kit", [](const std::exception*) { return QStringLiteral("#0 Work()\r\n#1 Run()"); },
         "#0 Work()\r\n#1 Run()"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        SetExceptionStackTextHook(row.Hook);
        QByteArray content;
        quint32 id = 0;
        // The lambda writes to locals by reference; the join in the same statement ends those
        // writes before they are checked.
        std::thread([&] {
            TThreadLog* log = GetThreadLog(QStringLiteral("Worker"));
            id = log->ThreadID();
            try {
                throw EVexaError(QStringLiteral("Disk full"));
            } catch (...) {
                // CurrentThreadLog finds the log that GetThreadLog set up on this same thread.
                TLog::LogException(CurrentThreadLog());
            }
            // Read while the log object still exists, so the lines must already have reached the
            // file.
            content = Read(log->FileName());
            delete log;
        }).join();
        // The match starts after the time column: thread id, message, then the stack on lines of
        // its own.
        EXPECT_TRUE(content.contains("  " + QByteArray::number(id) + "  Error: Disk full\r\n" +
                                     row.Stack.toUtf8() + "\r\n"))
            << content.constData();
    }
}

TEST_F(ActionLogTest, aThreadWithALogNeverReachesTheRing) {
    QByteArray content;
    std::thread([&] {
        // Destroyed at the end of the lambda, so the log goes away on the thread it belongs to.
        std::unique_ptr<TThreadLog> log(GetThreadLog(QStringLiteral("Worker")));
        AddLog(QStringLiteral("worker step"));
        try {
            throw std::runtime_error("worker failure");
        } catch (...) {
            LogCurrentException();
        }
        content = Read(log->FileName());
    }).join();
    AddLog(QStringLiteral("interface step"));
    EXPECT_TRUE(content.contains("  worker step\r\n"));
    EXPECT_TRUE(content.contains("  Error: worker failure\r\n"));
    const QString ring = ActionLogText();
    // Only the ending is compared, since the worker's lines may have advanced the clock by an
    // amount this test does not fix.
    EXPECT_TRUE(ring.endsWith(QStringLiteral("  interface step"))) << ring.toStdString();
    EXPECT_FALSE(ring.contains(QStringLiteral("worker")));
}

TEST_F(ActionLogTest, diagnosticLinesReachTheRingScrubbed) {
    RouteDiagnosticLinesToLogs();
    LogDiagnosticLine(QStringLiteral("Startup"), QStringLiteral("Authorization: Bearer abc.def"));
    // TearDown does not reset the sink, so it is removed here.
    SetDiagnosticSink({});
    EXPECT_EQ(ActionLogText(), T(0) + QStringLiteral("  Startup: Authorization: Bearer ***"));
}

TEST_F(ActionLogTest, activeControlPathRunsFromTheOutermostParent) {
    QObject form;
    // The form owns the panel and the timer through their parents, so both are deleted with it.
    // The timer has no object name and appears under its class name.
    form.setObjectName(QStringLiteral("F"));
    QObject* panel = new QObject(&form);
    panel->setObjectName(QStringLiteral("P"));
    QTimer* unnamed = new QTimer(panel);
    EXPECT_EQ(ActiveControlPath(unnamed), QStringLiteral("F P QTimer"));
    EXPECT_EQ(ActiveControlPath(nullptr), QString());
    // No GUI application here: nothing has the focus, nothing is recorded.
    EXPECT_EQ(ActiveControlPath(), QString());
    EXPECT_EQ(ActiveControlLogText(true), QString());
}

} // namespace
