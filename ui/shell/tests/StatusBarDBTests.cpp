// The status bar over an open database: the progress texts of mail and sync
// threads, going offline and online, and the lost main connection.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/settings/FileServices.h"
#include "core/utils/ShellServices.h"
#include "testing/TestSupport.h"
#include "testing/SyncShellFake.h"
#include "testing/MailTransferShellFake.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vexashelltest {
namespace {

// Runs the main form's progress panel, offline switch and reconnect over a real test database,
// with the sync module, the clock and the process exit replaced by hooks. Texts enter through
// StatusbarText, from worker threads or the test itself, wait in a shared table keyed by thread,
// and reach panel 3 when StatusTextTimerTimer runs, which the tests call by hand. The table,
// OfflineMode and the static hooks of TMainForm outlive a form, so the fixture resets them. The
// database must be open first, and the form shown too where the panel is to fill.
class StatusBarDBTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        ClearStatusbarTexts();
        OfflineMode = false;
        SetLangTexts({{80, QStringLiteral("Error")},
                      {81, QStringLiteral("Warning")},
                      {3305, QStringLiteral("Connection lost for good")},
                      {3306, QStringLiteral("Lost")},
                      {8666, QStringLiteral("Click for progress")},
                      {8667, QStringLiteral("Connecting to %s")}});
        // The source reads Now at the moment it is asked, so a test picks the animation step by
        // assigning Now instead of waiting.
        SetShellTickSource([this] { return Now; });
        Sync.Running = [this] { return SyncRunning; };
    }
    void TearDown() override {
        TMainForm::FStatusRandom = {};
        TMainForm::FEndProcess = {};
        TMainForm::FReconnectDelayMs = 3000;
        // The lambda set in SetUp holds this fixture, so it must be dropped before the object
        // goes.
        SetShellTickSource({});
        ClearStatusbarTexts();
        OfflineMode = false;
        ShellDBTest::TearDown();
    }
    void OpenShown() {
        ASSERT_TRUE(Open());
        Form->show();
        ASSERT_TRUE(Form->FActiveForm);
    }
    QString Panel3() const { return Form->StatusPanel(3)->text(); }
    quint64 Now = 0;
    bool SyncRunning = true;
    vexatest::TSyncShellFake Sync;
};

// One tick shows one waiting text, chosen through FStatusRandom. The dots a text brings along are
// replaced by the animated ones: "Syncing contacts..." appears without dots at tick 0 and with two
// at tick 2.
TEST_F(StatusBarDBTest, twoSyncThreadsTakeTurnsWithAnimatedDots) {
    OpenShown();
    std::thread first([] { StatusbarText(QStringLiteral("Syncing contacts..."), 11); });
    std::thread second([] { StatusbarText(QStringLiteral("Syncing calendar"), 12); });
    first.join();
    second.join();
    // The threads' calls start the timer on the user-interface thread.
    QApplication::processEvents();
    EXPECT_TRUE(Form->StatusTextTimer->isActive());

    std::vector<int> picks{0, 1, 0, 1};
    size_t next = 0;
    TMainForm::FStatusRandom = [&](int Bound) {
        EXPECT_EQ(Bound, 2);
        return picks[next++ % picks.size()];
    };
    const QString expected[] = {QStringLiteral("     Syncing contacts"), QStringLiteral("     Syncing calendar")};
    for (int tick = 0; tick < 4; ++tick) {
        // The 500 ms keep Now away from the edge of a second: 500, 1500, 2500 and 3500 give 0, 1,
        // 2 and 3 dots.
        Now = quint64(tick) * 1000 + 500;
        Form->StatusTextTimerTimer();
        EXPECT_EQ(Panel3(), expected[tick % 2] + QString(tick % 4, u'.')) << tick;
        // The tag tells which kind of text is shown: -3 for a sync thread, -2 for a mail thread, 0
        // once the panel is empty.
        EXPECT_EQ(Form->StatusPanel(3)->property("Tag").toInt(), -3);
        EXPECT_EQ(Form->StatusPanel(3)->property("Hint").toString(), QStringLiteral("Click for progress"));
    }
}

TEST_F(StatusBarDBTest, aMailTextIsOneLineAndTaggedAsMail) {
    OpenShown();
    StatusbarText(QStringLiteral("  Receiving\r\nmessage 3  "), 7, true);
    Form->StatusTextTimerTimer();
    EXPECT_EQ(Panel3(), QStringLiteral("     Receiving message 3"));
    EXPECT_EQ(Form->StatusPanel(3)->property("Tag").toInt(), -2);
    // An empty text clears the thread's entry; with none left the panel empties.
    StatusbarText(QString(), 7, true);
    // The key is the kind's letter followed by the thread's number, so the mail text of thread 7
    // is M7.
    RemoveStatusbarText(QStringLiteral("M7"));
    Form->StatusTextTimerTimer();
    EXPECT_TRUE(Panel3().isEmpty());
    EXPECT_EQ(Form->StatusPanel(3)->property("Tag").toInt(), 0);
    EXPECT_FALSE(Form->StatusTextTimer->isActive());
}

TEST_F(StatusBarDBTest, aConnectingTextShowsOnceUntilTheTextsAreCleared) {
    OpenShown();
    const QString text = QStringLiteral("Work: Connecting to mail.example");
    StatusbarText(text, 5, true);
    ASSERT_EQ(StatusbarTexts().size(), 1);
    // With the entry removed by hand, an empty table after the next call can only mean that the
    // repeated text was refused. ClearStatusTexts makes the form forget that it was shown, and the
    // same text is taken again.
    RemoveStatusbarText(QStringLiteral("M5"));
    StatusbarText(text, 5, true);
    EXPECT_TRUE(StatusbarTexts().isEmpty());
    Form->ClearStatusTexts();
    StatusbarText(text, 5, true);
    EXPECT_EQ(StatusbarTexts().size(), 1);
}

// A tick while the form is hidden must neither show nor lose the entry. Once the form is visible
// but no sync thread runs, the tick drops the entry instead of showing it.
TEST_F(StatusBarDBTest, textsWaitWhileHiddenAndGoWhenNoThreadRuns) {
    ASSERT_TRUE(Open());
    StatusbarText(QStringLiteral("Syncing"), 3);
    Form->StatusTextTimerTimer();
    EXPECT_TRUE(Panel3().isEmpty());
    EXPECT_EQ(StatusbarTexts().size(), 1);
    Form->show();
    SyncRunning = false;
    Form->StatusTextTimerTimer();
    EXPECT_TRUE(StatusbarTexts().isEmpty());
    EXPECT_TRUE(Panel3().isEmpty());
}

TEST_F(StatusBarDBTest, manyThreadsLeaveOneFinalTextEach) {
    OpenShown();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            // Odd threads write as mail, even ones as sync. Thread 3 uses number 103 and ends up
            // under M103, from which the check below gets back 103 - 100 = 3.
            for (int n = 0; n < 1000; ++n) StatusbarText(QStringLiteral("thread %1 step %2").arg(t).arg(n), 100 + t, t % 2);
        });
    for (std::thread& t : threads) t.join();
    const auto texts = StatusbarTexts();
    ASSERT_EQ(texts.size(), 8);
    for (const auto& [key, value] : texts) {
        const int t = key.mid(1).toInt() - 100;
        EXPECT_EQ(key.at(0), t % 2 ? u'M' : u'S');
        EXPECT_EQ(value, QStringLiteral("thread %1 step 999").arg(t));
    }
    QApplication::processEvents();
    Form->StatusTextTimerTimer();
    EXPECT_FALSE(Panel3().isEmpty());
}

TEST_F(StatusBarDBTest, goingOfflineStopsTheNetworkAndOnlineRestartsTheManagers) {
    OpenShown();
    QStringList& calls = Sync.Calls;
    // Drops what opening the form has recorded, so that the lists below hold the effects of the
    // clicks alone.
    calls.clear();
    vexatest::TMailManagersShellFake mail;
    // Both fakes write into one list, which makes the order between mail and sync calls visible:
    // the managers stop before the threads.
    mail.Record = &calls;
    StatusbarText(QStringLiteral("Syncing"), 3);
    Form->StatusTextTimerTimer();
    ASSERT_FALSE(Panel3().isEmpty());

    Form->OfflineMIClick(nullptr);
    EXPECT_TRUE(OfflineMode);
    EXPECT_EQ(calls, QStringList({QStringLiteral("StopMailManagers"), QStringLiteral("StopMailThreads"),
                                  QStringLiteral("StopAllSyncThreads")}));
    EXPECT_TRUE(StatusbarTexts().isEmpty());
    EXPECT_TRUE(Panel3().isEmpty());
    calls.clear();
    Form->OfflineMIClick(nullptr);
    EXPECT_FALSE(OfflineMode);
    EXPECT_EQ(calls, QStringList({QStringLiteral("StartMailManagers 0")}));
}

TEST_F(StatusBarDBTest, aLostConnectionIsMadeAgainAfterThePause) {
    ASSERT_TRUE(Open());
    // Even with no pause the reconnect runs from the event loop, which is why the connection is
    // still down right after MainConnectionLost.
    TMainForm::FReconnectDelayMs = 0;
    int ended = -1;
    TMainForm::FEndProcess = [&](int Code) { ended = Code; };
    Form->FDB->DB()->Close();
    Form->MainConnectionLost();
    EXPECT_FALSE(Form->FDB->DB()->Connected());
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->FDB->DB()->Connected(); }));
    // The hook would have stored an exit code, so -1 means the program was not told to end.
    EXPECT_EQ(ended, -1);
    EXPECT_EQ(Form->FDB->ReadFieldAsInt64(QStringLiteral("select 7 from rdb$database")), 7);
}

TEST_F(StatusBarDBTest, aFailedReconnectTellsTheUserAndEndsWithAFailure) {
    ASSERT_TRUE(Open());
    int ended = -1;
    TMainForm::FEndProcess = [&](int Code) { ended = Code; };
    Form->FDB->DB()->Close();
    const QString file = DatabaseFile();
    // Without its file the database cannot be reached again, which forces the failing path.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".gone")));
    TPromptAnswerer answers;
    Form->ReconnectMainConnection();
    // The hook let the call return, so the file can be put back before the checks and TearDown.
    QFile::rename(file + QStringLiteral(".gone"), file);
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Connection lost for good"));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Lost"));
}

TEST_F(StatusBarDBTest, theProgramEndsWithExitCodeOneWhenTheReconnectFails) {
    // In this style the child starts the test program anew and runs this test up to EXPECT_EXIT,
    // instead of forking a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(Open());
    Form->FDB->DB()->Close();
    const QString file = DatabaseFile();
    // FEndProcess is not replaced here, so the real exit is seen. If the reconnect returned,
    // _Exit(0) would give code 0 and fail the check.
    EXPECT_EXIT(
        {
            // This child process ends at once, with no clean-up: its files
            // go now, the database with them.
            vexatest::RemoveOwnTempFolders();
            TPromptAnswerer answers;
            Form->ReconnectMainConnection();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
} // namespace vexashelltest
