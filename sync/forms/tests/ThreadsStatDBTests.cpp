// The status window over real runs: the sweep, the reported errors, the
// hide that holds until the next start, the phone run that waits, the
// database-close wait, the saved column widths and the state texts.

#include "sync/framework/tests/SyncFrameworkFixture.h"

#include "core/settings/SettingsLayout.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

using vexauitest::SpinUntil;

class ThreadsStatTest : public SyncFrameworkTest {
protected:
    void SetUp() override {
        SyncFrameworkTest::SetUp();
        // The order matters: the log entry comes before the block, so a test can tell that a held
        // run has got this far. A name with both words, such as "bad slow", is logged, held and
        // then fails.
        TSyncAdapters::Register(stGoogle, [this](TDB&, TThreadParam& Profile, TSynchrThread& Thread) {
            ShowStatus(Profile.Name(), QStringLiteral("Working"), 2, true);
            Log.Add(Profile.Name());
            if (Profile.Name().contains(QStringLiteral("slow"))) Block(Thread);
            if (Profile.Name().contains(QStringLiteral("bad")))
                throw EVexaError(QStringLiteral("see https://help.test/sync"));
        });
    }
    void TearDown() override {
        // One test stores column widths; left in place, they would carry over into later tests.
        Settings::Layout::StatThreadsColumns.Reset();
        SyncFrameworkTest::TearDown();
    }
};

TEST_F(ThreadsStatTest, sweepRemovesACleanRunAndKeepsAFailedOneWithItsTextReported) {
    const qint32 good = AddProfile(stGoogle, QStringLiteral("good"));
    const qint32 bad = AddProfile(stGoogle, QStringLiteral("bad"));
    StartSyncThread(good);
    StartSyncThread(bad);
    TThreadsStatForm* form = ThreadsStatForm();
    ASSERT_TRUE(Ended(good) && Ended(bad));
    QElapsedTimer clock;
    clock.start();
    // The run is looked up by id on every pass, because the sweep drops the entry of a clean run.
    ASSERT_TRUE(SpinUntil([&] { return RunOf(good) == nullptr; }));
    ASSERT_TRUE(SpinUntil([&] { return form->ThreadsVT->topLevelItemCount() == 1; }));
    QTreeWidgetItem* row = form->ThreadsVT->topLevelItem(0);
    EXPECT_EQ(form->RunOf(row), RunOf(bad));
    // The row can be there before its text is, so the test waits for the text before comparing it.
    ASSERT_TRUE(SpinUntil([&] { return !row->text(1).isEmpty(); }));
    EXPECT_EQ(row->text(0), QStringLiteral("bad"));
    EXPECT_EQ(row->text(1), QStringLiteral("see https://help.test/sync"));
    // The notice names the profile by its negated id: for id 12 the search is for "-12".
    EXPECT_TRUE(AccountErrors.Get().contains(QString::number(-bad)));
    // Once the failed run is replaced by a clean one the notices clear.
    Log.Calls.clear();
    DeleteRow(bad);
    StartSyncThread(bad);
    ASSERT_TRUE(Ended(bad));
    // Emptied after the run has ended, so that what is found next was not left over from the
    // failed run.
    AccountErrors.Calls.clear();
    ASSERT_TRUE(SpinUntil([&] { return AccountErrors.Get().contains(QStringLiteral("-3")); }));
}

TEST_F(ThreadsStatTest, windowShownForAnErrorStaysHiddenAfterTheUserHidItUntilTheNextStart) {
    StatusBarShown = false;
    const qint32 bad = AddProfile(stGoogle, QStringLiteral("bad"));
    StartSyncThread(bad);
    TThreadsStatForm* form = ThreadsStatForm();
    ASSERT_TRUE(SpinUntil([&] { return form->isVisible(); }));
    EXPECT_TRUE(form->FErrorShow);
    form->HideBtn->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->FIgnoreError);
    // The failed run is still listed, so each pass meets its error again; FIgnoreError has to hold
    // for more than one.
    for (int i = 0; i < 3; ++i) form->Sweep();
    EXPECT_FALSE(form->isVisible());
    // The next start re-arms it: the failed entry goes, the new run fails again.
    Release = false;
    SetColumn(bad, QStringLiteral("RUNEVERY"), 0);
    TThreadParamList list(*DB);
    list.Load(bad);
    list[0]->SetName(QStringLiteral("bad slow"));
    list[0]->SetModified(true);
    list[0]->Store(false);
    StartSyncThread(bad);
    EXPECT_FALSE(form->FIgnoreError);
    // The first entry is from the failed run; the second shows that the new one has reached the
    // adapter, where it is held.
    ASSERT_TRUE(SpinUntil([&] { return Log.Get().size() == 2; }));
    form->Sweep();
    // While the new run is held there is no error to show, so the pass clears the flag. Releasing
    // the run brings the error, and the window, back.
    EXPECT_FALSE(form->FErrorShow);
    Release = true;
    ASSERT_TRUE(SpinUntil([&] { return form->isVisible(); }));
}

TEST_F(ThreadsStatTest, phoneRunWaitingForItsPhoneDoesNotKeepTheWindowOpen) {
    TSyncAdapters::RegisterThreadFactory(stAndroid, [](qint32 id, TDB& DB) -> std::unique_ptr<TBaseSynchrThread> {
        return std::make_unique<TLoopRun>(id, DB, stAndroid);
    });
    TSyncAdapters::Register(stAndroid, [](TDB&, TThreadParam& Profile, TSynchrThread& Thread) {
        ShowStatus(Profile.Name(), QStringLiteral("Waiting for the phone"), 1, true);
        // Ends the status before the run starts to wait, which is why it counts as finished while
        // the run is still alive.
        HideStatus();
        Thread.ExecuteMessages();
    });
    const qint32 phone = AddProfile(stAndroid, QStringLiteral("Phone"));
    StartSyncThread(phone);
    ASSERT_TRUE(SpinUntil([&] { return RunOf(phone)->Wait(); }));
    // Its status is finished while it waits (a manual start is refused on that).
    EXPECT_TRUE(GetSyncStatusFinished(phone));
    // An id without a run is not reported as finished.
    EXPECT_FALSE(GetSyncStatusFinished(phone + 1));
    TThreadsStatForm* form = ThreadsStatForm();
    struct TCase {
        bool HideIfWait;
        bool StaysOpen;
    } cases[] = {{false, true}, {true, false}};
    // The window is shown anew for each case, and a single pass then decides whether it stays
    // open.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.HideIfWait);
        form->HideIfWait = c.HideIfWait;
        form->Show();
        form->Sweep();
        EXPECT_EQ(form->isVisible(), c.StaysOpen);
    }
    // Shown, the waiting phone's row is hidden (its status is finished).
    form->HideIfWait = false;
    form->Show();
    form->Sweep();
    // The row still exists and is merely hidden; the pointer is checked before it is used.
    ASSERT_TRUE(form->RowOf(RunOf(phone)));
    EXPECT_TRUE(form->RowOf(RunOf(phone))->isHidden());
    form->HideIfWait = true;
}

TEST_F(ThreadsStatTest, databaseCloseWaitRefusesTheCloseUntilStopAll) {
    const qint32 slow = AddProfile(stGoogle, QStringLiteral("slow"));
    StartSyncThread(slow);
    ASSERT_TRUE(SpinUntil([&] { return Log.Get().size() == 1; }));
    TThreadsStatForm* form = ThreadsStatForm();
    // Both start at the opposite of what is expected, so the test fails if the timer's code never
    // ran.
    bool visibleAfterClose = false;
    bool hideEnabled = true;
    // WaitForSyncThreads does not return while the run is held, so the clicks are queued
    // beforehand and happen during the wait.
    QTimer::singleShot(300, form, [&] {
        form->close();
        visibleAfterClose = form->isVisible();
        hideEnabled = form->HideBtn->isEnabled();
        // This is what ends the wait: the held run is stopped, not released.
        form->StopAllBtn->click();
    });
    WaitForSyncThreads();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(hideEnabled);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(IsSyncRunning());
    EXPECT_TRUE(form->HideBtn->isEnabled());
    // The entry may already be swept; if it is still there, a stopped run must not carry an error.
    ASSERT_TRUE(RunOf(slow) == nullptr || RunOf(slow)->Error().isEmpty());
}

TEST_F(ThreadsStatTest, columnWidthsSurviveARestartAndMalformedValuesGiveTheDesignWidths) {
    // The first number holds 16 bits per column, the first column lowest: 220 + 240 * 65536 + 100
    // * 4294967296 = 429512458460. A width of 0 falls back to the design width of its own column,
    // so {0, 150, 0} gives {95, 150, 100}, and text that is no number falls back for all three.
    struct TCase {
        QString Stored;
        QList<int> Widths;
    } cases[] = {
        {QStringLiteral("429512458460"), {220, 240, 100}},
        {Settings::Layout::PackColumnWidths({300, 150, 80}), {300, 150, 80}},
        {QStringLiteral("0"), {95, 220, 100}},
        {QStringLiteral("wide"), {95, 220, 100}},
        {Settings::Layout::PackColumnWidths({0, 150, 0}), {95, 150, 100}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored.toStdString());
        EXPECT_EQ(StatThreadsColumnWidths(c.Stored), c.Widths);
    }
    // Stored before the form is created, since creation applies the widths.
    Settings::Layout::StatThreadsColumns.Set(Settings::Layout::PackColumnWidths({300, 150, 80}));
    CreateThreadsStatForm();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ThreadsStatForm()->ThreadsVT->columnWidth(i), (QList<int>{300, 150, 80})[i]);
    ThreadsStatForm()->ThreadsVT->setColumnWidth(1, 333);
    EXPECT_EQ(ThreadsStatForm()->ThreadsVT->headerItem()->text(1), QStringLiteral("STATE"));
    // Freeing the form writes the widths back, including the 333 set above.
    FreeThreadsStatForm();
    EXPECT_EQ(Settings::Layout::StatThreadsColumns.Get(), Settings::Layout::PackColumnWidths({300, 333, 80}));
}

// A run whose states a test steps through.
class TScriptedRun : public TBaseSynchrThread {
public:
    TScriptedRun() : TBaseSynchrThread(77, nullptr, true) {}
    // Step is set by the test and read by the run, Reached the other way round; both are atomic
    // because two threads share them.
    std::atomic<int> Step{0};
    std::atomic<int> Reached{0};

protected:
    // Step 0 holds the run before it has a status, 1 lets it show one and holds it again, 2 lets
    // it end or throw.
    void DoSync() override {
        Await(1);
        ShowStatus(QStringLiteral("Title"), QStringLiteral("Copying https://x.test/a"), 2, true);
        Await(2);
        if (Fail) throw EVexaError(QStringLiteral("failed"));
    }

public:
    // A plain bool, so it has to be set before Start.
    bool Fail = false;

private:
    void Await(int N) {
        // Set before the wait, so a Reached of 2 means that the status has been shown and the run
        // is held.
        Reached = N;
        // A stop does not end it: the test moves it on.
        while (Step < N) QThread::msleep(1);
    }
};

TEST_F(ThreadsStatTest, stateTextFollowsErrorFinishedCancelAndTheStatusText) {
    struct TCase {
        const char* Name;
        bool Fail;
        bool Stop;
        int Until; // the step the run is let through
        QString Expected;
    } cases[] = {
        {"running without status", false, false, 0, QString()},
        {"running", false, false, 1, QStringLiteral("Copying https://x.test/a")},
        {"stopping", false, true, 1, QStringLiteral("Stopping")},
        {"finished", false, false, 2, QStringLiteral("Done")},
        {"failed", true, false, 2, QStringLiteral("failed")},
        {"cancelled", false, true, 2, QStringLiteral("Cancelled")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedRun run;
        run.Fail = c.Fail;
        run.Start();
        if (c.Until >= 1) {
            run.Step = 1;
            ASSERT_TRUE(SpinUntil([&] { return run.Reached >= 2 && run.GetStatus(); }));
        }
        // The run is held at its second wait here, so "Stopping" can be read while it is still
        // alive. Let through to step 2 as well, the same stop reads "Cancelled".
        if (c.Stop) run.Terminate();
        if (c.Until >= 2) {
            run.Step = 2;
            ASSERT_TRUE(SpinUntil([&] { return run.Finished(); }));
        }
        EXPECT_EQ(TThreadsStatForm::SyncThreadStateText(run), c.Expected);
        // Higher than any step waited for, so a run still held gets to its end. It is a local
        // object and must have ended before it is destroyed.
        run.Step = 99;
        run.wait();
    }
}

} // namespace
} // namespace vexatest
