/*
 * Raises exceptions inside a running Qt event loop and checks what the user and the disk get from
 * them: a report window, a message box, a log file, a usage event or nothing. A test builds a
 * TModalScript with one step for each window it expects, queues the raise on a zero timer and
 * calls Run(). The raise happens inside Run(), and the script's timer goes on ticking in the loops
 * of the windows that open. Steps copy what they see into locals, which are checked once the
 * windows are closed. The fixture redirects process-wide hooks and settings to itself and puts
 * them back after each test.
 */
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"
#include "ui/foundation/ExceptionDialog.h"
#include "ui/foundation/VexaApplication.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Tests cut a report into parts at lines that equal this one exactly.
const QString Separator(78, u'-');
const QString CRLF = QStringLiteral("\r\n");
// An upper limit for a hang. The waits end as soon as their condition holds, so a large value
// costs nothing when a test passes.
constexpr int TimeoutMs = 30000;

// Returns the raw bytes, line ends included. A file that cannot be opened gives an empty array, so
// tests that must tell a missing file from an empty one also ask QFile::exists().
QByteArray Read(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The memo shows lines; the report and its file end them with CR LF.
QString WithCRLF(QString text) {
    // Expects bare line feeds, as QPlainTextEdit returns them: "a\nb" becomes "a\r\nb". A text
    // that already has CR LF would end up with a doubled CR.
    return text.replace(u'\n', CRLF);
}

// Matches a start such as "09:05:07.123  ", which is 12 characters of time and two blanks. The
// entry itself therefore begins at index 14, which explains the mid(14) calls in the tests.
bool IsTimeColumn(const QString& text) {
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
    return time.match(text).hasMatch();
}

// Handles events until the condition holds, or gives up with false after the time-out. The
// condition is tried before any event is handled, so one that already holds returns at once. The
// short sleep keeps the loop from spinning when no events are waiting.
bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > TimeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Gives the keyboard focus to `control` in its shown window.
bool FocusIn(QWidget* window, QWidget* control) {
    window->show();
    window->activateWindow();
    control->setFocus();
    return WaitFor([&] {
        // A window becomes active through later events, so a single request made before that may
        // not be enough. The focus is asked for again on each pass until the application reports
        // this control as its focus object.
        if (QApplication::focusWidget() != control) control->setFocus();
        return QGuiApplication::focusObject() == control;
    });
}

// Sends a press and a release straight to the widget's centre. sendEvent() returns after the
// handlers have run, so the effects of the click can be checked on the next line. It serves the
// link labels as well as the buttons.
void Click(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // On release the left button is the one that changed, but no button is held any longer, hence
    // NoButton as the state.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// QDialog answers Escape with reject(), so this closes the window with the result Rejected.
void PressEscape(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void CloseMessageBox(QMessageBox* box) {
    // button() returns null when the box has no standard OK button. Such a box is rejected
    // instead, so that its modal loop ends in either case.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
}

// An object whose user event raises, for exceptions in the middle of
// another event's handling.
class TRaisingObject : public QObject {
public:
    QString Message;

protected:
    bool event(QEvent* e) override {
        // The throw leaves through the sendEvent() call that delivered the event, while the code
        // that sent it is still in the middle of its own work.
        if (e->type() == QEvent::User) throw EVexaError(Message);
        return QObject::event(e);
    }
};

// Plays the user at the modal windows that open while a test runs: whenever
// another modal window comes to the top, the next step gets it. A step
// closes its window or starts what opens the next one, and never runs an
// event loop of its own. A window that finds no step left is noted in
// Unexpected and closed.
class TModalScript {
public:
    using TStep = std::function<void(QWidget*)>;
    // Without steps each modal window that opens is unexpected, which is how a test proves that no
    // window appears.
    explicit TModalScript(std::vector<TStep> steps = {}) : FSteps(std::move(steps)) {}

    // Runs the event loop until every step was used, no modal window is
    // left, no report is showing and `finished` (when given) agrees; false
    // after the time-out.
    bool Run(const std::function<bool()>& finished = {}) {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(10);
        bool done = false;
        // A modal window runs a loop of its own on top of the one started below. Timers are served
        // by whichever loop is running, so this handler still gets its turn there and can reach
        // the window.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            // Set before Tick(), so the same pass already starts closing windows. Later passes
            // close those left underneath, because the outer loop can return only when the nested
            // ones have ended.
            if (clock.elapsed() > TimeoutMs) FGivenUp = true;
            Tick();
            // A used-up list of steps is not enough: the last step may just have closed its window
            // while the report is still being wound up, or the exception may still wait in its
            // timer. ReportShowing covers the first case and `finished` the second.
            if (FGivenUp || (FNext == FSteps.size() && !QApplication::activeModalWidget() && !ReportShowing &&
                             (!finished || finished()))) {
                done = true;
                loop.quit();
            }
        });
        poll.start();
        // exec() may return for reasons other than the quit() above, so the flag decides when the
        // run is over.
        while (!done)
            loop.exec();
        return !FGivenUp;
    }

    // Tests compare this with the number of steps they gave, because a step that did not run has
    // checked nothing.
    size_t StepsUsed() const { return FNext; }
    QStringList Unexpected;

private:
    void Tick() {
        QWidget* top = QApplication::activeModalWidget();
        // A window that is modal but not yet visible is left for a later tick. It is not noted in
        // FLast, so it still gets its step once it shows.
        if (!top || !top->isVisible()) return;
        if (FGivenUp) {
            if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->reject();
            return;
        }
        // A window stays on top for many ticks of 10 ms but gets one step for each time it comes
        // to the top. When a box above a report window closes, the report window differs from
        // FLast again and gets the next step.
        if (top == FLast) return;
        FLast = top;
        if (FNext < FSteps.size()) {
            // The index moves on before the step runs, so the step is used up whatever it does. A
            // step that neither closes its window nor opens another leaves the script waiting
            // until the time-out.
            FSteps[FNext++](top);
            return;
        }
        const auto* box = qobject_cast<QMessageBox*>(top);
        // Dereferencing gives the name of the window's real class rather than QWidget. The text is
        // added for message boxes, as it usually tells which exception opened them.
        Unexpected << QString::fromLatin1(typeid(*top).name()) + u' ' + (box ? box->text() : QString());
        if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->reject();
    }

    std::vector<TStep> FSteps;
    size_t FNext = 0;
    // A QPointer turns null when its window is destroyed, so a later window that happens to get
    // the same address is still seen as a new one.
    QPointer<QWidget> FLast;
    bool FGivenUp = false;
};

// Notes a failure and returns null for any other window. It uses EXPECT because ASSERT works only
// in functions that return void, so the step that called it has to check the result and leave.
TExceptionDialog* AsReportWindow(QWidget* widget) {
    auto* dialog = dynamic_cast<TExceptionDialog*>(widget);
    EXPECT_NE(dialog, nullptr) << (widget ? typeid(*widget).name() : "no window");
    return dialog;
}

QMessageBox* AsMessageBox(QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    EXPECT_NE(box, nullptr) << (widget ? typeid(*widget).name() : "no window");
    return box;
}

struct TUsageEvent {
    QString Name, Value, Text;
};

struct TMail {
    QString Subject, Body, Recipient;
    // The defaults differ from what a sent report must have, which is item 0 and a disabled
    // button.
    qint64 ItemID = -1;
    bool ButtonEnabled = true;
};

// What the report window showed.
struct TShown {
    QString Memo;
    QString FileName;
    bool FileExisted = false;
    // Taken while the window is still open, because the list of earlier reports and ReportShowing
    // are expected to change when it closes.
    QString PrevExceptionsMeanwhile;
    bool ReportShowingMeanwhile = false;
};

// Each test has error logs in a folder of its own, a viewer, a mail program
// and a statistics reporter that only take notes, and statistics allowed.
class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests rely on this application's notify() to catch what a slot throws. Under a plain
        // QApplication they would prove nothing, so the test stops here.
        ASSERT_NE(dynamic_cast<TVexaApplication*>(QCoreApplication::instance()), nullptr);
        FSavedLogsDir = LogsDir;
        // Names are joined to LogsDir without adding a separator, so it has to end in a slash.
        LogsDir = FFolder.Path() + u'/';
        Settings::Sync::FullLogs = true;
        ClearPrevExceptions();
        ClearActionLogForTesting();
        ClearLangTexts();
        FSavedOpenLogFile = TExceptionDialog::OpenLogFile;
        // This handler and the ones below hold `this`. TearDown() has to take them out before the
        // fixture is destroyed.
        TExceptionDialog::OpenLogFile = [this](const QString& fileName) { Opened << fileName; };
        SetComposeMailHandler(
            [this](const QString& subject, const QString& body, qint64 itemID, const QString& recipient) {
                // The state of the Send button is noted at the moment the mail is handed over, as
                // the window may be closed by the time a test looks. Without a report window the
                // value is false.
                const TExceptionDialog* dialog = TExceptionDialog::Showing();
                Mails.push_back({subject, body, recipient, itemID, dialog && dialog->SendBtn->isEnabled()});
                return true;
            });
        FSavedStatistics = Settings::Options::StoreStatistics.Get();
        Settings::Options::StoreStatistics.Set(true);
        OfflineMode = false;
        ResetAnaliticsForTesting();
        SetAnaliticsSink([this](const QString& name, const QString& value, const QString& text) {
            // Usage events may arrive on a thread other than the test's, so each access to Events
            // made while events can still come goes through this lock.
            std::lock_guard lock(FEventsLock);
            Events.push_back({name, value, text});
        });
    }

    void TearDown() override {
        // The sink goes first, so that nothing done during the clean-up can still add to Events.
        SetAnaliticsSink({});
        ResetAnaliticsForTesting();
        Settings::Options::StoreStatistics.Set(FSavedStatistics);
        OfflineMode = false;
        SetComposeMailHandler({});
        TExceptionDialog::OpenLogFile = FSavedOpenLogFile;
        SetSQLLogTextHook({});
        SetMainWindowContextHook({});
        ClearLangTexts();
        ClearActionLogForTesting();
        ClearPrevExceptions();
        Settings::Sync::FullLogs = true;
        LogsDir = FSavedLogsDir;
    }

    // Counts the files directly in the test's folder whose names match Error_*.log. Other logs
    // written there do not disturb the checks.
    QStringList ErrorLogs() const {
        return QDir(FFolder.Path()).entryList({QStringLiteral("Error_*.log")}, QDir::Files, QDir::Name);
    }

    // Hands out a copy made under the lock, so a test can look through the events without holding
    // it.
    std::vector<TUsageEvent> TakenEvents() {
        std::lock_guard lock(FEventsLock);
        return Events;
    }
    void ClearEvents() {
        std::lock_guard lock(FEventsLock);
        Events.clear();
    }

    // Runs `raise` in a slot connected to a timer's timeout signal, so that
    // its exception takes the way of every event handler's: out through the
    // application's notify().
    void RaiseFromSlot(std::function<void()> raise) {
        // The raise waits for an event loop, so it happens in the script's Run() and not here.
        // Whatever `raise` captured by reference must live until then. The timer belongs to
        // FContext and goes with the fixture.
        auto* timer = new QTimer(&FContext);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, raise] {
            // Counted before the call, because raise() normally throws and nothing after it would
            // run.
            ++Raised;
            raise();
        });
        timer->start(0);
    }

    // Raises `message` as an EVexaError from a slot.
    void RaiseVexaError(const QString& message) {
        RaiseFromSlot([message] { throw EVexaError(message); });
    }

    // The steps that note what the report window shows, then close it.
    TModalScript::TStep NoteAndClose(TShown& shown) {
        // Fills `shown` by reference, so the caller's variable must outlive the run of the script.
        // The window is read completely before Escape closes it.
        return [this, &shown](QWidget* widget) {
            TExceptionDialog* dialog = AsReportWindow(widget);
            if (!dialog) return;
            shown.Memo = dialog->DetailsMemo->toPlainText();
            shown.FileName = dialog->FFileName;
            shown.FileExisted = QFile::exists(dialog->FFileName);
            shown.PrevExceptionsMeanwhile = PrevExceptions();
            shown.ReportShowingMeanwhile = ReportShowing;
            PressEscape(dialog);
        };
    }

    // Raises `message` from a slot and notes the report window it opens.
    bool ReportOf(const QString& message, TShown& shown) {
        // Raised keeps counting through a whole test, so a second call has to wait for one raise
        // more than there were before it.
        const int raisedBefore = Raised;
        TModalScript script({NoteAndClose(shown)});
        RaiseVexaError(message);
        const bool ran = script.Run([&] { return Raised > raisedBefore; });
        EXPECT_TRUE(script.Unexpected.isEmpty()) << script.Unexpected.join(u'\n').toStdString();
        // True only if the run ended in time and the report window really opened. Otherwise
        // `shown` holds nothing to check.
        return ran && script.StepsUsed() == 1;
    }

    vexatest::TempFolder FFolder;
    QObject FContext;
    int Raised = 0;
    QStringList Opened;
    std::vector<TMail> Mails;
    std::vector<TUsageEvent> Events;

private:
    QString FSavedLogsDir;
    std::function<void(const QString&)> FSavedOpenLogFile;
    bool FSavedStatistics = true;
    std::mutex FEventsLock;
};

} // namespace

// Follows one exception through the whole chain: slot, file, window, list of earlier reports and
// usage event. It then reads the report from top to bottom, so a part that is missing, added or
// moved fails at its own line.
TEST_F(CrashReportTest, slotExceptionShowsTheReportInItemOrderWithTheTextOfItsFile) {
    // A form F with a panel P holding an unnamed edit box that has the focus.
    QWidget form;
    form.setObjectName(QStringLiteral("F"));
    auto* panel = new QWidget(&form);
    panel->setObjectName(QStringLiteral("P"));
    auto* edit = new QLineEdit(panel);
    (new QVBoxLayout(panel))->addWidget(edit);
    form.resize(400, 300);
    // The report names the control that has the focus when the exception is raised, so the focus
    // must have arrived before that.
    ASSERT_TRUE(FocusIn(&form, edit));
    AddLog(QStringLiteral("Week view opened"));
    SetMainWindowContextHook({[] { return 2; }, {}});
    SetSQLLogTextHook([] { return QStringLiteral("select 1 from RDB$DATABASE"); });

    quintptr address = 0;
    QString fileAtShow;
    TShown shown;
    TModalScript script({[&](QWidget* widget) {
        fileAtShow = QString::fromUtf8(Read(AsReportWindow(widget)->FFileName));
        NoteAndClose(shown)(widget);
    }});
    RaiseFromSlot([&] {
        // The exception is built before it is thrown so that its first stack frame can be noted.
        // The report has to print that frame as the exception's address.
        EConvertError error(QStringLiteral("'31.02.2026' is not a valid date"));
        address = quintptr(error.StackFrames().front());
        throw error;
    });
    ASSERT_TRUE(script.Run([&] { return Raised == 1; }));
    ASSERT_EQ(script.StepsUsed(), 1u);
    EXPECT_TRUE(script.Unexpected.isEmpty()) << script.Unexpected.join(u'\n').toStdString();

    // The file was written before the window opened, and holds what it showed.
    const QString report = WithCRLF(shown.Memo);
    // The memo gives back bare line feeds while the file has CR LF, hence the conversion before
    // the two are compared.
    EXPECT_EQ(fileAtShow, report);
    EXPECT_EQ(QString::fromUtf8(Read(shown.FileName)), report);
    EXPECT_EQ(ErrorLogs().size(), 1);
    static const QRegularExpression fileName(QStringLiteral("^Error_\\d{4}(_\\d\\d){5}\\.log$"));
    EXPECT_TRUE(shown.FileName.startsWith(LogsDir));
    EXPECT_TRUE(fileName.match(shown.FileName.mid(LogsDir.size())).hasMatch())
        << shown.FileName.toStdString();

    const QStringList lines = report.split(CRLF);
    qsizetype i = 0;
    // Past the end it returns a text that no line of a report equals, so a report that is too
    // short fails a comparison instead of reading out of range.
    const auto next = [&]() -> QString { return i < lines.size() ? lines[i++] : QStringLiteral("<end>"); };
    // The lines up to the next separator, which is passed.
    const auto section = [&] {
        // Used for parts whose number of lines is not fixed. If the closing separator is missing,
        // the loop stops at the end of the text and the check on the separator fails.
        QStringList part;
        while (i < lines.size() && lines[i] != Separator)
            part << lines[i++];
        EXPECT_EQ(next(), Separator) << "line " << i;
        return part;
    };
    const QString message = QStringLiteral("'31.02.2026' is not a valid date");
    EXPECT_EQ(next(), message);
    EXPECT_EQ(next(), Separator);
    const QString generated = next();
    EXPECT_TRUE(
        generated.startsWith(QStringLiteral("Exception log with detailed tech info. Generated on ")) &&
        generated.endsWith(u'.'))
        << generated.toStdString();
    EXPECT_EQ(next(), QStringLiteral(" Application title: ") + QGuiApplication::applicationDisplayName());
    EXPECT_EQ(next(), QStringLiteral(" Application file: ") + QCoreApplication::applicationFilePath());
    EXPECT_EQ(next(), QStringLiteral(" Application: ") + ProgramTitle + u' ' + ProgramVersion +
                          QStringLiteral("  ") + DateToStr(ExeFileDate));
    EXPECT_EQ(next(), Separator);
    EXPECT_EQ(next(), QStringLiteral("Exception class: EConvertError"));
    // The address is 16 upper-case hexadecimal digits filled up with zeros: 0x55D0C0DE would read
    // 0000000055D0C0DE.
    EXPECT_EQ(next(), QStringLiteral("Exception address: ") +
                          QString::number(address, 16).toUpper().rightJustified(16, u'0'));
    EXPECT_EQ(next(), Separator);
    // On Linux the main thread's ID equals the process ID, and the slot ran on the main thread, so
    // both lines show the same number.
    EXPECT_EQ(next(), QStringLiteral("Main thread ID = %1").arg(::getpid()));
    EXPECT_EQ(next(), QStringLiteral("Exception thread ID = %1").arg(::getpid()));
    EXPECT_EQ(next(), Separator);
    // The context line names the widget style through the window seam.
    EXPECT_EQ(section(), QStringList{ErrorContextLine()});
    EXPECT_TRUE(ErrorContextLine().endsWith(QStringLiteral(" style=") + QApplication::style()->name()))
        << ErrorContextLine().toStdString();
    EXPECT_EQ(next(), QStringLiteral("Object Logs:"));
    const QStringList actions = section();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_TRUE(IsTimeColumn(actions[0]) && actions[0].endsWith(QStringLiteral("  Week view opened")));
    EXPECT_EQ(next(), QStringLiteral("Active Controls:"));
    const QStringList controls = section();
    // The edit box has no object name, so its class name stands at the end of the path, after the
    // names of the form and the panel.
    ASSERT_EQ(controls.size(), 1);
    EXPECT_TRUE(IsTimeColumn(controls[0]) && controls[0].endsWith(QStringLiteral("  F P QLineEdit")))
        << controls[0].toStdString();
    EXPECT_EQ(next(), QStringLiteral("Exception stack:"));
    const QStringList stack = section();
    // Only a lower limit, because the number of frames depends on how the program was built.
    EXPECT_GE(stack.size(), 3);
    EXPECT_FALSE(stack.contains(QStringLiteral("Stack trace is not available.")));
    EXPECT_EQ(next(), QStringLiteral("SQL Log:"));
    EXPECT_EQ(section(), QStringList{QStringLiteral("select 1 from RDB$DATABASE")});
    const QString system = next();
    EXPECT_TRUE(system.startsWith(QStringLiteral("System: ")) && system.contains(QSysInfo::kernelVersion()))
        << system.toStdString();
    static const QRegularExpression display(
        QStringLiteral("^Display: \\d+x\\d+ pixels, \\d+ bpp, \\d+ PPI$"));
    const QString displayLine = next();
    EXPECT_TRUE(display.match(displayLine).hasMatch()) << displayLine.toStdString();
    EXPECT_EQ(next(), Separator);
    // No earlier report: no PrevExceptions part; the text ends with CR LF.
    EXPECT_EQ(next(), QString());
    // The split leaves one empty item behind the last CR LF. After reading it the cursor must
    // stand at the end, so nothing follows the last separator.
    EXPECT_EQ(i, lines.size());

    // While the window was open it was the report in progress; the run's
    // list of reports gained its line only when it closed.
    EXPECT_TRUE(shown.ReportShowingMeanwhile);
    EXPECT_TRUE(shown.PrevExceptionsMeanwhile.isEmpty());
    EXPECT_FALSE(ReportShowing);
    EXPECT_EQ(TExceptionDialog::Showing(), nullptr);
    // The list of earlier reports keeps a time and the message, not the whole report.
    EXPECT_TRUE(IsTimeColumn(PrevExceptions()) && PrevExceptions().mid(14) == message)
        << PrevExceptions().toStdString();
    const std::vector<TUsageEvent> events = TakenEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Name, QStringLiteral("Error"));
    EXPECT_EQ(events[0].Value, message);
    EXPECT_EQ(events[0].Text, report);
}

// Opens the same window under three states of the language texts and checks its words, size, place
// and controls each time. Everything is read inside the step, because the window is closed when
// the checks run.
TEST_F(CrashReportTest, windowLayoutAndTextsWithAndWithoutALanguage) {
    QMainWindow mainWindow;
    mainWindow.setGeometry(120, 90, 900, 700);
    mainWindow.show();
    // The report window is expected to centre on the main window, whose frame is known only once
    // it is on screen.
    ASSERT_TRUE(WaitFor([&] { return mainWindow.isVisible(); }));

    // The IDs are the ones the window looks up. "%s" stands for the program's title, and the
    // expected list shows the title set before "Fehler" as well, although that text has no
    // placeholder.
    const TLangTexts german = {
        {2250, QStringLiteral("Fehler")},
        {2251, QStringLiteral("%s hat einen unerwarteten Fehler festgestellt.")},
        {2252, QStringLiteral("%s hat einen Bericht geschrieben.")},
        {2253, QStringLiteral("Fehlerbericht:")},
        {2254, QStringLiteral("Bericht senden")},
        {2255, QStringLiteral("Fehlerprotokoll ansehen")},
        {2256, QStringLiteral("In die Zwischenablage")},
        {41, QStringLiteral("Schließen")},
    };
    // The same IDs with empty texts: a language that is loaded but lacks these entries must fall
    // back to English, just as if none were loaded.
    TLangTexts empty;
    for (const auto& [id, text] : german.asKeyValueRange())
        empty.insert(id, QString());
    struct {
        const char* Case;
        // No value means that ClearLangTexts() is called, which is a different state from a loaded
        // language with empty entries.
        std::optional<TLangTexts> Texts;
        bool English;
    } const rows[] = {
        {"no language loaded", std::nullopt, true},
        {"language loaded", german, false},
        {"language without these texts", empty, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        if (row.Texts)
            SetLangTexts(*row.Texts);
        else
            ClearLangTexts();
        QStringList texts;
        QSize size, minimum;
        Qt::WindowFlags flags;
        QPoint centreOffset;
        // Each flag starts as the opposite of what is expected, so a step that did not get this
        // far cannot pass.
        bool modal = false, memoReadOnly = false, memoWraps = true, memoFixed = false, scrollBars = false;
        bool linksUnderlined = false, linkCursors = false, iconDrawn = false;
        int linkGap = -1;
        TModalScript script({[&](QWidget* widget) {
            TExceptionDialog* d = AsReportWindow(widget);
            if (!d) return;
            texts = {d->windowTitle(),   d->Label1->text(),  d->Label2->text(),  d->MemoLab->text(),
                     d->SendBtn->text(), d->ViewLab->text(), d->CopyLab->text(), d->CloseBtn->text()};
            size = d->size();
            minimum = d->minimumSize();
            flags = d->windowFlags();
            // Compares the centres of the outer frames. The check below allows two pixels, as
            // centres of odd and even sizes are rounded to whole pixels.
            centreOffset = d->frameGeometry().center() - mainWindow.frameGeometry().center();
            modal = d->isModal() && QApplication::activeModalWidget() == d;
            memoReadOnly = d->DetailsMemo->isReadOnly();
            memoWraps = d->DetailsMemo->lineWrapMode() != QPlainTextEdit::NoWrap;
            // The font the window asks for, not what the machine's font
            // files make of it (fontconfig may answer "monospace" with a
            // face whose metrics are not reported as fixed).
            const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            memoFixed = d->DetailsMemo->font().family() == fixed.family() &&
                        d->DetailsMemo->font().styleHint() == fixed.styleHint();
            scrollBars = d->DetailsMemo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn &&
                         d->DetailsMemo->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
            linksUnderlined = d->ViewLab->font().underline() && d->CopyLab->font().underline();
            linkCursors = d->ViewLab->cursor().shape() == Qt::PointingHandCursor &&
                          d->CopyLab->cursor().shape() == Qt::PointingHandCursor;
            // The free space from the right edge of the first link to the left edge of the second,
            // so it holds whatever length the translated texts have.
            linkGap = d->CopyLab->x() - (d->ViewLab->x() + d->ViewLab->width());
            // The error icon at 16, 20: its pixels differ from the window's.
            const QImage image = d->grab().toImage();
            const QColor background = d->palette().color(QPalette::Window);
            int differing = 0;
            const int s = ScaleByDPI(32);
            for (int y = ScaleByDPI(20); y < ScaleByDPI(20) + s; ++y)
                for (int x = ScaleByDPI(16); x < ScaleByDPI(16) + s; ++x)
                    if (image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio()) !=
                        background)
                        ++differing;
            // An icon need not fill its square, so one eighth of the pixels is enough to show that
            // it was painted: with s = 32 that is more than 128 of 1024.
            iconDrawn =
                !d->ImageIL.isEmpty() && d->ImageIL.front().size() == QSize(s, s) && differing > s * s / 8;
            d->CloseBtn->click();
        }});
        RaiseFromSlot([] {
            // Calls the window directly with a made-up report and no file name. It still goes
            // through a slot, so that the window's loop runs inside the script.
            TExceptionDialog::ShowException(QStringLiteral("Layout check\r\n") + Separator + CRLF, QString());
        });
        ASSERT_TRUE(script.Run([&] { return !ReportShowing && script.StepsUsed() == 1; }));
        const QStringList expected =
            row.English
                ? QStringList{ProgramTitle + QStringLiteral(" - Error"),
                              ProgramTitle + QStringLiteral(" has met an unexpected error."),
                              ProgramTitle + QStringLiteral(" has written a report about it. You can view "
                                                            "or copy the report, or send it to us to help "
                                                            "us find and correct the fault."),
                              QStringLiteral("Error report:"),
                              QStringLiteral("Send report"),
                              QStringLiteral("View error log"),
                              QStringLiteral("Copy to clipboard"),
                              QStringLiteral("Close")}
                : QStringList{ProgramTitle + QStringLiteral(" - Fehler"),
                              ProgramTitle + QStringLiteral(" hat einen unerwarteten Fehler festgestellt."),
                              ProgramTitle + QStringLiteral(" hat einen Bericht geschrieben."),
                              QStringLiteral("Fehlerbericht:"),
                              QStringLiteral("Bericht senden"),
                              QStringLiteral("Fehlerprotokoll ansehen"),
                              QStringLiteral("In die Zwischenablage"),
                              QStringLiteral("Schließen")};
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(size, QSize(ScaleByDPI(584), ScaleByDPI(321)));
        // The smallest width equals the width at the start, so the window can be made wider but
        // not narrower. Its height can shrink from 321 to 281 units.
        EXPECT_EQ(minimum, QSize(ScaleByDPI(584), ScaleByDPI(281)));
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowContextHelpButtonHint));
        EXPECT_LE(centreOffset.manhattanLength(), 2) << centreOffset.x() << "," << centreOffset.y();
        EXPECT_TRUE(modal);
        EXPECT_TRUE(memoReadOnly);
        EXPECT_FALSE(memoWraps);
        EXPECT_TRUE(memoFixed);
        EXPECT_TRUE(scrollBars);
        EXPECT_TRUE(linksUnderlined);
        EXPECT_TRUE(linkCursors);
        EXPECT_EQ(linkGap, ScaleByDPI(16));
        EXPECT_TRUE(iconDrawn);
        // A report shown counts as shown, also without a file.
        EXPECT_TRUE(PrevExceptions().endsWith(QStringLiteral("  Layout check")));
        // Without this the next row would find this row's "Layout check" line and pass even if it
        // had added none itself.
        ClearPrevExceptions();
    }
}

// Clicking the link must hand the report's file name to the opener, and must first try to write
// the file if it is not there yet. The three rows have the file written early, written by the
// click, and not written at all.
TEST_F(CrashReportTest, viewLinkWritesAMissingLogFileThenOpensIt) {
    // A regular file where the logs folder should be made: nothing can be
    // written below it, not even by root.
    QFile blocker(FFolder.File(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct {
        const char* Case;
        bool FullLogs;
        bool Writable;
        // These two tell when the file must exist. With full logs off it appears only through the
        // click, and below a regular file it cannot appear at all.
        bool FileBeforeClick;
        bool FileAfterClick;
    } const rows[] = {
        {"full logs on", true, true, true, true},
        {"full logs off", false, true, false, true},
        {"logs folder cannot be made", true, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Settings::Sync::FullLogs = row.FullLogs;
        // The last row's path leads through the file `blocker` as if it were a folder, so making
        // the folder fails.
        LogsDir = row.Writable ? FFolder.Path() + u'/' : blocker.fileName() + QStringLiteral("/logs/");
        // The rows share one fixture, so what an earlier row noted has to go first.
        Opened.clear();
        QString memo, fileName;
        bool existedBefore = false, existedAfter = false;
        QByteArray contentAfter;
        QStringList openedMeanwhile;
        TModalScript script({[&](QWidget* widget) {
            TExceptionDialog* d = AsReportWindow(widget);
            if (!d) return;
            memo = d->DetailsMemo->toPlainText();
            fileName = d->FFileName;
            existedBefore = QFile::exists(fileName);
            Click(d->ViewLab);
            // Click() has run the link's handler by now, so the file and the opener's notes can be
            // read while the window is still open.
            openedMeanwhile = Opened;
            existedAfter = QFile::exists(fileName);
            contentAfter = Read(fileName);
            d->CloseBtn->click();
        }});
        RaiseVexaError(QStringLiteral("List index out of bounds (7)"));
        ASSERT_TRUE(script.Run());
        ASSERT_EQ(script.StepsUsed(), 1u);
        EXPECT_TRUE(memo.startsWith(QStringLiteral("List index out of bounds (7)\n")));
        EXPECT_TRUE(fileName.startsWith(LogsDir + QStringLiteral("Error_")));
        EXPECT_EQ(existedBefore, row.FileBeforeClick);
        EXPECT_EQ(existedAfter, row.FileAfterClick);
        if (row.FileAfterClick) {
            EXPECT_EQ(QString::fromUtf8(contentAfter), WithCRLF(memo));
        }
        // The opener gets the name even when the file could not be written. What to open instead
        // is decided there, as the last test shows.
        EXPECT_EQ(openedMeanwhile, QStringList{fileName});
        EXPECT_EQ(ErrorLogs().size(), row.Writable && row.FileAfterClick ? 1 : 0);
        // The next row counts the files from zero again.
        for (const QString& name : ErrorLogs())
            QFile::remove(FFolder.File(name));
    }
}

// Each row ends the window in a different way and checks its result code, and that nothing happens
// besides what the control promises.
TEST_F(CrashReportTest, copyLinkSendButtonAndCloseDoWhatTheySay) {
    const QString report = QStringLiteral("Access violation\r\n") + Separator + CRLF;
    struct {
        // The text matters here: the clipboard check further down picks the copy row by the word
        // "copy" at its start.
        const char* Case;
        std::function<void(TExceptionDialog*)> Act;
        int Result;
    } const rows[] = {
        {"copy link, then Esc",
         [](TExceptionDialog* d) {
             // Something else is put on the clipboard first, so the check can tell that the link
             // replaced it.
             QGuiApplication::clipboard()->setText(QStringLiteral("before"));
             Click(d->CopyLab);
             PressEscape(d);
         },
         QDialog::Rejected},
        {"send button", [](TExceptionDialog* d) { Click(d->SendBtn); }, QDialog::Accepted},
        {"close button", [](TExceptionDialog* d) { Click(d->CloseBtn); }, QDialog::Rejected},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Mails.clear();
        QGuiApplication::clipboard()->clear();
        // Neither dialog result has this value (Rejected is 0 and Accepted is 1), so the run can
        // wait for the finished signal by testing for it.
        int result = -1;
        QString memo;
        TModalScript script({[&](QWidget* widget) {
            TExceptionDialog* d = AsReportWindow(widget);
            if (!d) return;
            memo = d->DetailsMemo->toPlainText();
            // Connected before the row acts, because the action closes the window and the signal
            // would be missed afterwards.
            QObject::connect(d, &QDialog::finished, [&](int r) { result = r; });
            row.Act(d);
        }});
        // ShowException() gets a file name here but must not write that file. The last check of
        // the row makes sure of it.
        RaiseFromSlot(
            [&] { TExceptionDialog::ShowException(report, FFolder.File(QStringLiteral("none.log"))); });
        ASSERT_TRUE(script.Run([&] { return result != -1; }));
        EXPECT_EQ(result, row.Result);
        EXPECT_EQ(WithCRLF(memo), report);
        if (row.Result == QDialog::Accepted) {
            ASSERT_EQ(Mails.size(), 1u);
            EXPECT_EQ(Mails[0].Subject, QStringLiteral("Error log"));
            EXPECT_EQ(Mails[0].Body, memo);
            EXPECT_EQ(Mails[0].Recipient, CrashReportAddress());
            EXPECT_EQ(Mails[0].ItemID, 0);
            // The handler noted this while the mail was being handed over: the button must already
            // be disabled by then, so a second click cannot send the report again.
            EXPECT_FALSE(Mails[0].ButtonEnabled);
        } else {
            EXPECT_TRUE(Mails.empty());
        }
        const bool copied = std::string(row.Case).starts_with("copy");
        // The clipboard was emptied at the start of the row, so any text found in the other two
        // rows would have come from the window.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), copied ? memo : QString());
        // Nothing was written or opened on the way.
        EXPECT_TRUE(Opened.isEmpty());
        EXPECT_FALSE(QFile::exists(FFolder.File(QStringLiteral("none.log"))));
    }
}

// Errors that come from the user's surroundings get a box with the message alone. They must leave
// no log file, no entry among the earlier reports and no usage event.
TEST_F(CrashReportTest, environmentErrorsGetTheMessageBoxAndNoReport) {
    struct {
        const char* Case;
        std::function<void()> Raise;
        QString Box; // empty: nothing is shown at all
    } const rows[] = {
        {"file open error",
         [] { throw EFOpenError(QStringLiteral("Cannot open file \"/tmp/absent.vexa\"")); },
         QStringLiteral("Cannot open file \"/tmp/absent.vexa\"")},
        {"file create error", [] { throw EFCreateError(QStringLiteral("Cannot create file \"/proc/x\"")); },
         QStringLiteral("Cannot create file \"/proc/x\"")},
        {"I/O message", [] { throw std::runtime_error("I/O error during \"read\""); },
         QStringLiteral("I/O error during \"read\"")},
        {"secret in the message",
         [] { throw std::runtime_error("Authorization failed\r\nAuthorization: Bearer abc.def\r\n"); },
         QStringLiteral("Authorization failed\r\nAuthorization: Bearer ***\r\n")},
        {"silent abort", [] { throw EAbort(); }, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        const int raisedBefore = Raised;
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The silent row gets no step at all, so any window it opened would end up in Unexpected.
        std::vector<TModalScript::TStep> steps;
        if (!row.Box.isEmpty())
            steps.push_back([&](QWidget* widget) {
                QMessageBox* box = AsMessageBox(widget);
                if (!box) return;
                text = box->text();
                title = box->windowTitle();
                icon = box->icon();
                CloseMessageBox(box);
            });
        TModalScript script(std::move(steps));
        RaiseFromSlot(row.Raise);
        // The silent row's script has nothing to wait for, and without this condition it could end
        // before the slot has raised anything.
        ASSERT_TRUE(script.Run([&] { return Raised > raisedBefore; }));
        EXPECT_TRUE(script.Unexpected.isEmpty()) << script.Unexpected.join(u'\n').toStdString();
        // The box masks secrets as the report does: "Bearer abc.def" comes out as "Bearer ***",
        // and the line ends around it stay.
        EXPECT_EQ(text, row.Box);
        if (!row.Box.isEmpty()) {
            EXPECT_EQ(title, ProgramTitle);
            EXPECT_EQ(icon, QMessageBox::Critical);
        }
        EXPECT_TRUE(ErrorLogs().isEmpty());
        EXPECT_TRUE(PrevExceptions().isEmpty());
        EXPECT_TRUE(TakenEvents().empty());
    }
}

// The first report closes before the second is raised, so the second must carry the first one's
// line at its end, and the first must have no such part.
TEST_F(CrashReportTest, secondReportListsTheFirstUnderPrevExceptions) {
    TShown first, second;
    const QTime before = QTime::currentTime();
    ASSERT_TRUE(ReportOf(QStringLiteral("first failure"), first));
    const QTime after = QTime::currentTime();
    const QString firstLine = PrevExceptions();
    ASSERT_TRUE(IsTimeColumn(firstLine)) << firstLine.toStdString();
    EXPECT_EQ(firstLine.mid(14), QStringLiteral("first failure"));
    // The first 12 characters are the time. It has to lie between the two clock readings taken
    // around the report.
    const QTime at = QTime::fromString(firstLine.left(12), QStringLiteral("hh:mm:ss.zzz"));
    // The line is stamped when the window closes (allowing for midnight).
    EXPECT_TRUE((at >= before && at <= after) || after < before) << firstLine.toStdString();
    EXPECT_FALSE(first.Memo.contains(QStringLiteral("PrevExceptions:")));

    ASSERT_TRUE(ReportOf(QStringLiteral("second failure"), second));
    EXPECT_TRUE(second.Memo.startsWith(QStringLiteral("second failure\n")));
    // The part comes last, between two separators, so checking the end of the memo covers its
    // place as well as its text.
    EXPECT_TRUE(second.Memo.endsWith(QStringLiteral("\n") + Separator +
                                     QStringLiteral("\nPrevExceptions:\n") + firstLine + u'\n' + Separator +
                                     u'\n'))
        << second.Memo.toStdString();
    EXPECT_EQ(QString::fromUtf8(Read(second.FileName)), WithCRLF(second.Memo));
    const QStringList prev = PrevExceptions().split(CRLF);
    ASSERT_EQ(prev.size(), 2);
    // Earlier reports are listed oldest first, unlike the controls, whose log starts with the
    // newest.
    EXPECT_EQ(prev[0], firstLine);
    EXPECT_EQ(prev[1].mid(14), QStringLiteral("second failure"));
}

TEST_F(CrashReportTest, bearerTokenIsMaskedInWindowFileAndUsageEvent) {
    // The token stands in the middle of the message, so masking has to stop at the end of its line
    // and leave "Host: api" alone.
    const QString message = QStringLiteral("Request failed\r\nAuthorization: Bearer abc.def\r\nHost: api");
    struct {
        const char* Case;
        bool Statistics;
        bool Offline;
        // An event is expected only when statistics are allowed and the program is online. Window
        // and file are the same in each row.
        bool Event;
    } const rows[] = {
        {"statistics allowed, online", true, false, true},
        {"statistics not allowed", false, false, false},
        {"offline", true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Settings::Options::StoreStatistics.Set(row.Statistics);
        OfflineMode = row.Offline;
        ResetAnaliticsForTesting();
        ClearEvents();
        TShown shown;
        ASSERT_TRUE(ReportOf(message, shown));
        const QString report = WithCRLF(shown.Memo);
        EXPECT_TRUE(
            report.startsWith(QStringLiteral("Request failed\r\nAuthorization: Bearer ***\r\nHost: api\r\n")))
            << report.toStdString();
        // Looks through the whole report, as the message could also turn up outside its first
        // lines.
        EXPECT_FALSE(report.contains(QStringLiteral("abc.def")));
        const QByteArray file = Read(shown.FileName);
        EXPECT_EQ(QString::fromUtf8(file), report);
        EXPECT_FALSE(file.contains("abc.def"));
        EXPECT_FALSE(PrevExceptions().contains(QStringLiteral("abc.def")));
        const std::vector<TUsageEvent> events = TakenEvents();
        ASSERT_EQ(events.size(), row.Event ? 1u : 0u);
        if (row.Event) {
            EXPECT_EQ(events[0].Name, QStringLiteral("Error"));
            EXPECT_EQ(events[0].Value,
                      QStringLiteral("Request failed\r\nAuthorization: Bearer ***\r\nHost: api"));
            EXPECT_EQ(events[0].Text, report);
        }
        // Both are cleared so that the next row starts without this row's file and gets no
        // PrevExceptions part from it.
        QFile::remove(shown.FileName);
        ClearPrevExceptions();
    }
}

// Checks how the path to the focused control is built and when it gets a new entry in the log of
// active controls. A control without an object name appears under its class name.
TEST_F(CrashReportTest, activeControlPathRunsFromTheFormToTheFocusedControl) {
    QWidget form;
    form.setObjectName(QStringLiteral("F"));
    auto* panel = new QWidget(&form);
    panel->setObjectName(QStringLiteral("P"));
    auto* unnamed = new QLineEdit(panel);
    auto* subject = new QLineEdit(panel);
    subject->setObjectName(QStringLiteral("Subject"));
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(unnamed);
    layout->addWidget(subject);
    form.resize(400, 300);

    EXPECT_EQ(ActiveControlPath(nullptr), QString());
    ASSERT_TRUE(FocusIn(&form, unnamed));
    EXPECT_EQ(ActiveControlPath(), QStringLiteral("F P QLineEdit"));
    RecordActiveControl();
    // The second call finds the same path and must not add another line.
    RecordActiveControl();
    QStringList ring = ActiveControlLogText(true).split(CRLF);
    ASSERT_EQ(ring.size(), 1) << ring.join(u'|').toStdString();
    EXPECT_TRUE(IsTimeColumn(ring[0]) && ring[0].mid(14) == QStringLiteral("F P QLineEdit"));

    ASSERT_TRUE(FocusIn(&form, subject));
    // RecordActiveControl() is not called after the change of focus. The new path must still be in
    // the log when it is asked for here, in front of the old one.
    ring = ActiveControlLogText(true).split(CRLF);
    ASSERT_EQ(ring.size(), 2);
    EXPECT_EQ(ring[0].mid(14), QStringLiteral("F P Subject"));
    EXPECT_EQ(ring[1].mid(14), QStringLiteral("F P QLineEdit"));
}

// Three steps for two windows: the report window, the box that opens above it, and the report
// window again once the box is gone. The second exception must leave no trace besides its box.
TEST_F(CrashReportTest, exceptionWhileTheWindowIsOpenGetsOnlyTheMessageBox) {
    QString firstFile, fileMeanwhile, boxText, prevMeanwhile;
    TModalScript script({
        [&](QWidget* widget) {
            TExceptionDialog* d = AsReportWindow(widget);
            if (!d) return;
            firstFile = d->FFileName;
            // This only starts a timer. The step returns first, and the exception is then raised
            // in the report window's own loop.
            RaiseVexaError(QStringLiteral("second failure"));
        },
        [&](QWidget* widget) {
            QMessageBox* box = AsMessageBox(widget);
            if (!box) return;
            boxText = box->text();
            // Read while the box is open and compared with the file at the end, so a change by the
            // second exception would show in one of the two checks.
            fileMeanwhile = QString::fromUtf8(Read(firstFile));
            prevMeanwhile = PrevExceptions();
            CloseMessageBox(box);
        },
        [&](QWidget* widget) {
            if (TExceptionDialog* d = AsReportWindow(widget)) d->CloseBtn->click();
        },
    });
    RaiseVexaError(QStringLiteral("first failure"));
    // Both raises have to happen before the run may end, the second one from inside the first
    // one's window.
    ASSERT_TRUE(script.Run([&] { return Raised == 2; }));
    EXPECT_EQ(script.StepsUsed(), 3u);
    EXPECT_TRUE(script.Unexpected.isEmpty()) << script.Unexpected.join(u'\n').toStdString();
    EXPECT_EQ(boxText, QStringLiteral("second failure"));
    EXPECT_TRUE(prevMeanwhile.isEmpty());
    // One file, still the first report's.
    EXPECT_EQ(ErrorLogs().size(), 1);
    const QString content = QString::fromUtf8(Read(firstFile));
    EXPECT_TRUE(content.startsWith(QStringLiteral("first failure\r\n")));
    EXPECT_EQ(content, fileMeanwhile);
    EXPECT_FALSE(content.contains(QStringLiteral("second failure")));
    EXPECT_EQ(PrevExceptions().split(CRLF).size(), 1);
    // The one event belongs to the first report, as the box sends none.
    EXPECT_EQ(TakenEvents().size(), 1u);
}

// Here the second exception comes while the first report is still being put together. It must get
// a box, and the first report must then be finished as if nothing had happened.
TEST_F(CrashReportTest, exceptionWhileBuildingTheReportGetsOnlyTheMessageBox) {
    TRaisingObject raiser;
    raiser.Message = QStringLiteral("nested failure");
    // The report asks for the database log, and an event handled meanwhile raises.
    SetSQLLogTextHook([&] {
        // sendEvent() delivers at once, so the object raises in the middle of the hook. The
        // exception has to be dealt with below this call for the hook to go on and return its
        // text.
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&raiser, &event);
        return QStringLiteral("select 1 from RDB$DATABASE");
    });
    QString boxText;
    TShown shown;
    // The box comes first, because the report window opens only after its text is complete.
    TModalScript script({
        [&](QWidget* widget) {
            QMessageBox* box = AsMessageBox(widget);
            if (!box) return;
            boxText = box->text();
            CloseMessageBox(box);
        },
        NoteAndClose(shown),
    });
    RaiseVexaError(QStringLiteral("outer failure"));
    // The nested exception does not pass through RaiseFromSlot(), so the counter stays at 1.
    ASSERT_TRUE(script.Run([&] { return Raised == 1; }));
    EXPECT_EQ(script.StepsUsed(), 2u);
    EXPECT_TRUE(script.Unexpected.isEmpty()) << script.Unexpected.join(u'\n').toStdString();
    EXPECT_EQ(boxText, QStringLiteral("nested failure"));
    EXPECT_TRUE(shown.Memo.startsWith(QStringLiteral("outer failure\n")));
    EXPECT_FALSE(shown.Memo.contains(QStringLiteral("nested failure")));
    EXPECT_EQ(ErrorLogs().size(), 1);
    EXPECT_EQ(PrevExceptions().split(CRLF).size(), 1);
    EXPECT_EQ(TakenEvents().size(), 1u);
}

// An exception on a thread with its own log belongs in that log. No window, no error file and no
// entry among the earlier reports may come of it.
TEST_F(CrashReportTest, workerThreadExceptionGoesIntoItsLogAndNeverIntoAWindow) {
    QThread worker;
    worker.start();
    QObject receiver;
    // From here on, calls invoked on this object run on the worker thread.
    receiver.moveToThread(&worker);
    QThread* const testThread = QThread::currentThread();
    TThreadLog* log = nullptr;
    // The log is asked for on the worker, so that it is that thread's log. The blocking call makes
    // sure the pointer is set before it is checked.
    QMetaObject::invokeMethod(
        &receiver, [&] { log = GetThreadLog(QStringLiteral("Worker")); }, Qt::BlockingQueuedConnection);
    ASSERT_NE(log, nullptr);
    // A queued call is an event of the worker's own loop, delivered through
    // the application's notify() on that thread.
    QMetaObject::invokeMethod(
        &receiver, [] { throw std::runtime_error("worker failure"); }, Qt::QueuedConnection);
    QByteArray content;
    // Queued behind the call that throws, so it runs after that exception was handled, and the log
    // can be read with the entry in it.
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
            content = Read(log->FileName());
            // Deleted on the thread it was obtained on, while that thread is still running.
            delete log;
            // An object can only be moved away by the thread it lives in. The receiver is
            // destroyed on the test's thread after the worker has ended, so it has to go back
            // there first.
            receiver.moveToThread(testThread);
        },
        Qt::BlockingQueuedConnection);
    TModalScript script;
    // Lets the main loop run once without steps, so that a window the worker had asked for would
    // open now and be noted.
    ASSERT_TRUE(script.Run());
    worker.quit();
    worker.wait();
    EXPECT_TRUE(content.contains("  worker failure\r\n")) << content.constData();
    // A std::runtime_error brings no stack of its own, and the log says so.
    EXPECT_TRUE(content.contains("  Stack trace is not available.\r\n")) << content.constData();
    EXPECT_TRUE(script.Unexpected.isEmpty()) << script.Unexpected.join(u'\n').toStdString();
    EXPECT_TRUE(ErrorLogs().isEmpty());
    EXPECT_TRUE(PrevExceptions().isEmpty());
}

// Holds up the main thread without handling an event and expects the watchdog to write the report
// from outside. However long the block lasts, there must be one file, one usage event and no
// window.
TEST_F(CrashReportTest, blockedUserInterfaceThreadLeavesOneReportFileAndNoWindow) {
    StartFreezeWatchdog(300);
    // No event is handled for two seconds, and not before the watchdog's
    // report is on disk (however slow the machine).
    QElapsedTimer blocked;
    blocked.start();
    // Goes on for at least two seconds and until a report file exists, but gives up after the
    // general time-out. Sleeping handles no events, which is what makes the thread count as
    // frozen.
    while ((blocked.elapsed() < 2000 || ErrorLogs().isEmpty()) && blocked.elapsed() < TimeoutMs)
        std::this_thread::sleep_for(20ms);
    // Waits for a report still being written.
    StopFreezeWatchdog();
    TModalScript script;
    // Whatever the watchdog left for the main thread gets its turn now. The run ends when no
    // frozen report is pending any more.
    const bool ran = script.Run([] { return !FrozenReportPending; });
    // Started again before the result is checked, so that a failure here does not leave later
    // tests without the watchdog.
    StartFreezeWatchdog();
    ASSERT_TRUE(ran);

    const QStringList files = ErrorLogs();
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    const QString report = QString::fromUtf8(Read(FFolder.File(files[0])));
    EXPECT_TRUE(report.contains(QStringLiteral("\r\nException class: EFrozen\r\n") + Separator))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(" Application title: ") + ProgramTitle + CRLF));
    // No exception was thrown, so there is no address to show.
    EXPECT_FALSE(report.contains(QStringLiteral("Exception address")));
    // The frozen thread's own stack, taken while it was blocked here.
    const qsizetype stackAt = report.indexOf(QStringLiteral("\r\nException stack:\r\n"));
    // The test stops here if the heading is missing, because mid() with -1 would return the whole
    // report and the search below could match elsewhere.
    ASSERT_GE(stackAt, 0);
    const QString stack = report.mid(stackAt).section(Separator, 0, 0);
    // TestBody is the function GoogleTest makes from the code of a test. The thread was asleep
    // inside it, so a stack taken from the right thread must contain it.
    EXPECT_TRUE(stack.contains(QStringLiteral("TestBody"))) << stack.toStdString();
    EXPECT_TRUE(script.Unexpected.isEmpty()) << script.Unexpected.join(u'\n').toStdString();
    EXPECT_EQ(TExceptionDialog::Showing(), nullptr);
    // The list grows when a report window closes, and none was opened.
    EXPECT_TRUE(PrevExceptions().isEmpty());
    const std::vector<TUsageEvent> events = TakenEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Text, report);
}

// "View error log" with the program's own opener: the log file when the
// desktop opens it, else the folder the logs are written to.
TEST(ExceptionDialogLogLink, opensTheLogFileOrElseTheFolderItIsWrittenTo) {
    vexatest::TempFolder folder;
    const QString written = folder.File(QStringLiteral("Error_written.log"));
    {
        // The inner block closes the file, so it is complete on disk before the opener looks for
        // it.
        QFile f(written);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("report");
    }
    const QString missing = folder.File(QStringLiteral("Error_missing.log"));
    struct TRow {
        QString File;
        // Plays a desktop with or without a program for log files. Folders open in either case.
        bool DesktopOpensFiles;
        QString Expected;
    };
    const TRow rows[] = {
        {written, true, written},
        {written, false, folder.Path()},
        {missing, true, folder.Path()},
    };
    for (const TRow& row : rows) {
        QStringList opened;
        // Returning false tells the caller that the desktop did not open the address, which is the
        // case where the folder must be tried next. Only what was really opened is noted.
        SetDesktopHandOff({[&](const QUrl& Url) {
                               const bool isFile = QFileInfo(Url.toLocalFile()).isFile();
                               if (isFile && !row.DesktopOpensFiles) return false;
                               opened << QFileInfo(Url.toLocalFile()).absoluteFilePath();
                               return true;
                           },
                           {}});
        // This test does without the fixture, which would have put its own note-taker in place of
        // the opener.
        TExceptionDialog::OpenLogFile(row.File);
        // The handler refers to variables of this pass of the loop, so it is taken out before they
        // go.
        SetDesktopHandOff({});
        // Both paths are made absolute in the same way, so a difference in spelling does not
        // count. Comparing whole lists also shows that one thing was opened and not two.
        EXPECT_EQ(opened, QStringList{QFileInfo(row.Expected).absoluteFilePath()}) << row.File.toStdString();
    }
}
