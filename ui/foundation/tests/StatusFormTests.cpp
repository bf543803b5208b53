// The status window of the user-interface thread's progress (offscreen):
// bar kinds and sizes, positions over steps, a renewed status, Cancel, the
// reactivation of the window it covered; and background statuses, which
// show nothing themselves but reach the status bar and their watchers.

#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "core/utils/Status.h"
#include "ui/foundation/StatusForm.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using vexauitest::SpinUntil;

namespace {

// The status records, the window and the status bar texts are shared by the whole process. A
// failed ASSERT leaves a test early, perhaps with the window open, so the clean-up is done here
// and not at the end of each test.
class StatusFormTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (StatusWindowVisible()) HideStatus();
        // Looked up after HideStatus, which already removes the record of the thread that owns the
        // window; own is then null.
        TStatusPtr own = FindStatus(StatusThreadID());
        FreeStatus(own);
        ClearStatusbarTexts();
    }
    static TStatusForm* Form() { return TStatusForm::Instance(); }
};

QString StatusbarTextOf(quint32 ThreadID) {
    for (const auto& entry : StatusbarTexts())
        if (entry.first == QStringLiteral("S%1").arg(ThreadID)) return entry.second;
    return QStringLiteral("<none>");
}

} // namespace

TEST_F(StatusFormTest, textEndingInDotsGivesAMarqueeWhateverTheSteps) {
    struct Case {
        const char* Text;
        int Steps;
        bool Marquee;
    } cases[] = {
        {"Loading...", 5, true}, {"Loading...", -1, true},
        {"Loading...", 0, true}, {"a... and b...", 5, false}, // the first "..." does not end the text
        {"Counting", 5, false},
    };
    // Each round must close its window: a second ShowStatus would keep the open one with its old
    // text and bar.
    for (const Case& c : cases) {
        ShowStatus(QStringLiteral("T"), QString::fromUtf8(c.Text), c.Steps, false);
        ASSERT_NE(Form(), nullptr);
        QProgressBar* bar = Form()->ProgressBar1;
        EXPECT_TRUE(bar->isVisible()) << c.Text;
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
        // position.
        EXPECT_EQ(bar->minimum() == 0 && bar->maximum() == 0, c.Marquee) << c.Text << " " << c.Steps;
        if (!c.Marquee) {
            // A step is 100 units wide, so that positions inside a step can be shown: 5 steps give
            // a maximum of 500.
            EXPECT_EQ(bar->maximum(), c.Steps * 100);
        }
        HideStatus();
        EXPECT_EQ(Form(), nullptr);
    }
}

TEST_F(StatusFormTest, noBarMakesTheWindowCompactZeroStepsKeepsItsHeight) {
    // The bool is the choice of Cancel, not a number of steps.
    ShowStatus(QStringLiteral("T"), QStringLiteral("Copying"), false); // Steps -1
    ASSERT_NE(Form(), nullptr);
    EXPECT_FALSE(Form()->ProgressBar1->isVisible());
    // Sizes are compared through ScaleByDPI, so the test holds at other screen scalings too.
    EXPECT_EQ(Form()->height(), ScaleByDPI(76));
    EXPECT_EQ(Form()->width(), ScaleByDPI(257));
    EXPECT_FALSE(Form()->CancelBtn->isVisible());
    HideStatus();

    ShowStatus(QStringLiteral("T"), QStringLiteral("Copying"), 0, true);
    ASSERT_NE(Form(), nullptr);
    EXPECT_FALSE(Form()->ProgressBar1->isVisible());
    EXPECT_EQ(Form()->height(), ScaleByDPI(100));
    EXPECT_TRUE(Form()->CancelBtn->isVisible());
    // The button has to fit into the window even though no bar is shown.
    EXPECT_LE(Form()->CancelBtn->geometry().bottom(), Form()->height());
    HideStatus();
}

TEST_F(StatusFormTest, barSitsUnderTheLabelsTextAndFollowsStepsAndPositions) {
    const QString text = QStringLiteral("Storing the items of the calendar, the tasks and the notes");
    ShowStatus(QStringLiteral("Saving"), text, 3, true);
    ASSERT_NE(Form(), nullptr);
    QProgressBar* bar = Form()->ProgressBar1;
    QLabel* label = Form()->StatusLab;
    // Repeats the form's own measurement: word wrap at the label's width, with 10000 as a height
    // that does not limit it. The added space counts as text and can cause one more line, so it
    // has to be the same on both sides.
    const int measured = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, text + u' ')
                             .height();
    EXPECT_EQ(bar->y(), measured + label->y() + ScaleByDPI(8));
    EXPECT_EQ(bar->maximum(), 300);

    SetStatusText(QStringLiteral("Calendar"));
    EXPECT_EQ(label->text(), QStringLiteral("Calendar"));
    // Moves to the start of the second step: 1 * 100.
    NextStatusStep();
    EXPECT_EQ(bar->value(), 100);
    // Half of the current step: 100 + 100 * 5 / 10 = 150. Of 300 units in all that is a progress
    // of 0.5.
    SetStatusPos(5, 10);
    EXPECT_EQ(bar->value(), 150);
    EXPECT_EQ(bar->maximum(), 300);
    EXPECT_DOUBLE_EQ(FindStatus(StatusThreadID())->Progress(), 0.5);

    // A new number of steps starts the count again; the 150 reached before is not carried over or
    // rescaled.
    SetStatusSteps(4);
    EXPECT_EQ(bar->maximum(), 400);
    EXPECT_EQ(bar->value(), 0);
    HideStatus();
}

// Nested operations may each call ShowStatus. The thread's record takes the new title, text and
// steps, while the open window keeps what it shows until the next SetStatusText.
TEST_F(StatusFormTest, secondShowStatusRenewsTheRecordButNotTheWindow) {
    ShowStatus(QStringLiteral("First"), QStringLiteral("first text"), 2, false);
    TStatusForm* form = Form();
    ASSERT_NE(form, nullptr);
    ShowStatus(QStringLiteral("Second"), QStringLiteral("second text"), 5, true);
    EXPECT_EQ(Form(), form);
    EXPECT_EQ(form->StatusLab->text(), QStringLiteral("first text"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("First"));
    const TStatusPtr status = FindStatus(StatusThreadID());
    EXPECT_EQ(status->Title(), QStringLiteral("Second"));
    EXPECT_EQ(status->Text(), QStringLiteral("second text"));
    EXPECT_EQ(status->ProgressCount.load(), 5);
    SetStatusText(QStringLiteral("third"));
    EXPECT_EQ(form->StatusLab->text(), QStringLiteral("third"));
    HideStatus();
}

TEST_F(StatusFormTest, cancelSetsTheFlagAndTheWindowStaysUntilTheOperationEnds) {
    // Without a title the window takes the program's display name.
    ShowStatus(QString(), QStringLiteral("Working"), 1, true);
    ASSERT_NE(Form(), nullptr);
    EXPECT_EQ(Form()->windowTitle(), QGuiApplication::applicationDisplayName());
    EXPECT_FALSE(StatusCancelled());
    // Cancel only sets a flag. The running operation has to ask StatusCancelled and call
    // HideStatus itself.
    Form()->CancelBtn->click();
    EXPECT_TRUE(StatusCancelled());
    Form()->close(); // the close button asks again; it does not end the window
    EXPECT_TRUE(StatusWindowVisible());
    HideStatus();
    EXPECT_FALSE(StatusWindowVisible());
}

TEST_F(StatusFormTest, windowBlocksTheProgramStaysOnTopAndGivesTheFocusBack) {
    QWidget main;
    main.setGeometry(100, 100, 640, 480);
    main.show();
    main.activateWindow();
    // Activation arrives through the event loop, so it is awaited. The window must be active
    // before ShowStatus, which takes the active window as the one to cover and to return to.
    ASSERT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == &main; }));

    ShowStatus(QStringLiteral("Backup"), QStringLiteral("Copying"), 2, true);
    TStatusForm* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), form);
    EXPECT_EQ(form->parentWidget(), &main); // transient for the covered window
    EXPECT_EQ(form->PreviouslyActive(), &main);
    EXPECT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == form; }));
    // Centres are whole pixels, so an odd size may shift them; up to 2 pixels in x and y together
    // are accepted.
    const QPoint centre = form->frameGeometry().center();
    EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 2);

    HideStatus();
    EXPECT_EQ(Form(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == &main; }));
    EXPECT_EQ(FindStatus(StatusThreadID()), nullptr);
}

TEST_F(StatusFormTest, backgroundStatusReachesStatusBarAndWatchersAndEndsFinished) {
    // The two threads go in step over these flags: the worker publishes id, the test cancels, the
    // worker sets hidden, the test checks the finished record and sets mayFree, and only then does
    // the worker free it.
    std::atomic<quint32> id{0};
    std::atomic<bool> sawCancel{false}, hidden{false}, mayFree{false}, freed{false};
    std::thread worker([&] {
        ShowStatus(QStringLiteral("Sync"), QStringLiteral("Connecting"), 2, true);
        SetStatusText(QStringLiteral("Reading folders"));
        SetStatusPos(1, 4);
        // Published last: once the test sees an ID other than 0, the text and the position are
        // already set.
        id = StatusThreadID();
        // The limit ends the loop even if the cancel never arrives; sawCancel then stays false and
        // the test fails.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!StatusCancelled() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sawCancel = StatusCancelled();
        HideStatus();
        hidden = true;
        // After HideStatus a background record stays findable as finished until its thread frees
        // it, so the worker waits here while the test looks at it.
        while (!mayFree)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        TStatusPtr own = FindStatus(StatusThreadID());
        FreeStatus(own);
        freed = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return id.load() != 0; }));
    EXPECT_EQ(Form(), nullptr) << "a background status shows no window";
    EXPECT_EQ(StatusbarTextOf(id), QStringLiteral("Sync: Reading folders"));
    const TStatusPtr watched = FindStatus(id);
    ASSERT_NE(watched, nullptr);
    // A quarter of the first of two steps: 1 / 4 / 2 = 0.125.
    EXPECT_DOUBLE_EQ(watched->Progress(), 0.125);
    watched->Cancel = true; // as the threads window's cancel does
    ASSERT_TRUE(SpinUntil([&] { return hidden.load(); }));
    EXPECT_TRUE(sawCancel);
    // Still the same record, not a new one, so watchers can read its end state.
    ASSERT_EQ(FindStatus(id), watched);
    EXPECT_TRUE(watched->Finished);
    EXPECT_DOUBLE_EQ(watched->Progress(), 1.0);
    mayFree = true;
    ASSERT_TRUE(SpinUntil([&] { return freed.load(); }));
    worker.join();
    EXPECT_EQ(FindStatus(id), nullptr);
}

TEST_F(StatusFormTest, backgroundTextsWaitWhileTheStatusWindowIsOpen) {
    ShowStatus(QStringLiteral("Busy"), QStringLiteral("on the UI thread"), 1, false);
    std::atomic<quint32> id{0};
    std::thread worker([&] {
        SetStatusText(QStringLiteral("hidden behind the window"));
        id = StatusThreadID();
    });
    // The test is about a text that must not appear, so the worker has to be done with its attempt
    // before the status bar is read.
    worker.join();
    EXPECT_EQ(StatusbarTextOf(id), QStringLiteral("<none>"));
    HideStatus();
}
