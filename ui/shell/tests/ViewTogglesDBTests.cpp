// The frame's toggles over an open database: the quiet auto-save and
// switching the trash module off.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/settings/SettingsItems.h"
#include "testing/TestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Checks two behaviours of the main form over an open database: a save that waits until the last
// activity is more than twenty seconds old, and a trash warning that its tick box silences. The
// fixture replaces the shell's clock with a member the tests move by hand, and afterwards puts
// back the warning setting and the activity tick, which outlive the form.
class ViewTogglesDBTest : public ShellDBTest {
protected:
    void SetUp() override {
        // The source reads Now at each call, so assigning the member moves the clock.
        SetShellTickSource([this] { return Now; });
        ShellDBTest::SetUp();
    }
    void TearDown() override {
        ShellDBTest::TearDown();
        SetShellTickSource({});
        Settings::Trash::InvMessage.Reset();
        LastActivityTick = 0;
    }
    quint64 Now = 1000000;
};

TEST_F(ViewTogglesDBTest, autoSaveWaitsForTwentyQuietSeconds) {
    ASSERT_TRUE(Open());
    LastActivityTick = Now;
    ShellRecord().clear();
    for (quint64 quiet : {0, 5000, 20000}) {
        Now = LastActivityTick + quiet;
        Form->AutoSaveTimerTimer();
        EXPECT_FALSE(ShellRecord().contains(QStringLiteral("DBSave"))) << quiet;
    }
    // 20000 must not save and 20001 must: the limit itself still counts as waiting.
    Now = LastActivityTick + 20001;
    Form->AutoSaveTimerTimer();
    EXPECT_TRUE(ShellRecord().contains(QStringLiteral("DBSave")));
}

TEST_F(ViewTogglesDBTest, switchingTheTrashOffWarnsOnceWithTheBoxTicked) {
    SetLangTexts({{1561, QStringLiteral("The trash is off")}});
    ASSERT_TRUE(Open());
    Settings::Trash::InvMessage = true;
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK, true);
        Form->NavPanelMIClick(vmTrash);
        EXPECT_FALSE(ModuleEnabled[miTrash]);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("The trash is off"));
    }
    EXPECT_FALSE(Settings::Trash::InvMessage);
    EXPECT_TRUE(Form->Connected());
    {
        // A fresh answerer: switching off again must stay silent, because the ticked box cleared
        // InvMessage.
        TPromptAnswerer answers;
        Form->NavPanelMIClick(vmTrash);
        EXPECT_TRUE(ModuleEnabled[miTrash]);
        Form->NavPanelMIClick(vmTrash);
        EXPECT_TRUE(answers.Calls().isEmpty());
    }
}

} // namespace
} // namespace vexashelltest
