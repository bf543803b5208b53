// The restore gate over a database with a data password: locked modules
// ask for it before the window comes back, and a whole-program lock
// reopens the database on restore.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/db/ColumnCrypto.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include <QTest>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Each test starts with a shown window on the notes module, over an open database whose data
// password is "secret". The settings and lock flags that the tests change are shared by the whole
// process, so TearDown puts them back after the base fixture is taken down.
class DesktopDBTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        UseFakeTray();
        // With the tray off, a minimise leaves the window on the taskbar, so the tests can check
        // isMinimized(); the tray test switches it on for itself.
        Settings::Options::MinimizeToTray = false;
        LockedModules = 0;
        Modules.Fake(vmToday);
        Modules.Fake(vmNotes);
        ASSERT_TRUE(Open(vmNotes));
        Form->FDB->ChangePassword(QStringLiteral("secret"), craRijndael_128);
        ASSERT_TRUE(Form->HasDataPassword());
        Form->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        ShellDBTest::TearDown();
        TMainForm::FTrayIconFactory = nullptr;
        TMainForm::FSystemTrayAvailable = [] { return false; };
        Settings::Options::MinimizeToTray.Reset();
        Settings::Lock::MinModules.Reset();
        LockedModules = 0;
        ProgramLocked = false;
        Settings::Files::SetLastOpenFile(QString());
    }
    // A fixture member, so the fake modules stay registered through the test body and TearDown.
    ModuleRegistration Modules;
};

TEST_F(DesktopDBTest, aLockedShownModuleAsksBeforeTheRestoreAndAWrongPasswordKeepsTheWindowDown) {
    ASSERT_EQ(Form->FViewMode, vmNotes);
    // The setting is a bit mask with one bit per module. A minimise carries the bit into
    // LockedModules, which has to hold just the notes bit below.
    Settings::Lock::MinModules = 1 << vmNotes;
    Form->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->FMinimized);
    EXPECT_EQ(LockedModules.load(), quint32(1) << vmNotes);
    EXPECT_TRUE(Form->FormPan->isHidden()) << "nothing of the locked module shows in the minimised window";

    {
        TPromptAnswerer answers;
        // A wrong password and then a button press are lined up. Only the first prompt is checked
        // to be the password one, which leaves open how many prompts follow.
        answers.AnswerPassword(QStringLiteral("wrong"));
        answers.AnswerButton(1);
        Form->TrayRestoreMIClick();
        ASSERT_FALSE(answers.Calls().isEmpty());
        EXPECT_EQ(answers.Calls().at(0).Kind, TPromptAnswerer::pkPassword);
    }
    EXPECT_TRUE(Form->FMinimized);
    EXPECT_TRUE(Form->isMinimized());
    EXPECT_TRUE(Form->FormPan->isHidden());
    // A refused restore has to undo itself fully: the running flag is down again and the notes bit
    // is still locked, so the next attempt asks anew.
    EXPECT_FALSE(Form->FRestoring);
    EXPECT_EQ(LockedModules.load(), quint32(1) << vmNotes);

    // The window manager brings it back without asking: the gate asks now
    // and a cancelled password sends the window down again.
    {
        TPromptAnswerer answers;
        answers.AnswerCancel();
        Form->setWindowState(Qt::WindowNoState);
        // The prompt comes inside the state change itself, so it can be counted at once. The way
        // back down may need the event loop, hence the wait.
        EXPECT_EQ(answers.Calls().size(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Form->isMinimized(); }, 5000));
    }
    EXPECT_TRUE(Form->FMinimized);
    EXPECT_TRUE(Form->FormPan->isHidden());

    {
        TPromptAnswerer answers;
        answers.AnswerPassword(QStringLiteral("secret"));
        Form->TrayRestoreMIClick();
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_FALSE(Form->FMinimized);
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_FALSE(Form->FormPan->isHidden());
    EXPECT_EQ(LockedModules.load(), 0u) << "the password unlocks as at a module switch";
}

TEST_F(DesktopDBTest, anUnlockedModuleRestoresWithoutAPassword) {
    Settings::Lock::MinModules = 1 << vmCalendar;
    Form->showMinimized();
    QCoreApplication::processEvents();
    TPromptAnswerer answers;
    // Starts as true so that the check below proves the call wrote false; the next test starts it
    // as false for the same reason.
    bool asked = true;
    EXPECT_TRUE(Form->RestoreFromTray(vmToday, asked));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_FALSE(Form->FormPan->isHidden());
}

TEST_F(DesktopDBTest, restoringToALockedModuleAsksOnceAndSaysSo) {
    // The lock is on the module the restore goes to, not on the notes shown before the minimise:
    // the target decides whether a password is asked.
    Settings::Lock::MinModules = 1 << vmToday;
    Form->showMinimized();
    QCoreApplication::processEvents();
    TPromptAnswerer answers;
    answers.AnswerPassword(QStringLiteral("secret"));
    bool asked = false;
    EXPECT_TRUE(Form->RestoreFromTray(vmToday, asked));
    EXPECT_TRUE(asked);
    EXPECT_EQ(answers.Calls().size(), 1);
}

TEST_F(DesktopDBTest, restoringUnderTheProgramLockReopensTheDatabaseWithItsPassword) {
    Settings::Files::SetLastOpenFile(TMainForm::ShortenDatabasePath(DatabaseFile()));
    Form->showMinimized();
    QCoreApplication::processEvents();
    // The lock flag is raised and the database closed by hand. The assertion that nothing is
    // connected matters, since otherwise the later Connected() check would not prove a reopening.
    ProgramLocked = true;
    Form->DBClose(false);
    ASSERT_FALSE(Form->Connected());
    TPromptAnswerer answers;
    answers.AnswerPassword(QStringLiteral("secret"));
    Form->TrayRestoreMIClick();
    EXPECT_FALSE(ProgramLocked);
    EXPECT_TRUE(Form->Connected());
    ASSERT_FALSE(answers.Calls().isEmpty());
    EXPECT_EQ(answers.Calls().at(0).Kind, TPromptAnswerer::pkPassword);
    EXPECT_FALSE(Form->FMinimized);
}

TEST_F(DesktopDBTest, theTrayReleasesTheModuleWindowsAndTheRestoreBuildsThemAgainHidingPrivateItems) {
    Settings::Options::MinimizeToTray = true;
    Settings::Lock::MinPrivate = true;
    // Cleared first, so that AllModulesHidePrivate() can hold at the end only if the minimise or
    // the restore set the flags.
    for (auto& hide : HidePrivateInModule) hide = false;
    ASSERT_NE(Form->FForms[vmNotes], nullptr);
    Form->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->FForms[vmNotes], nullptr) << "the module windows are freed in the tray";
    EXPECT_EQ(Form->FTrayIconData.Size, TMainForm::TrayIconDataSize);
    Form->TrayRestoreMIClick();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->FViewMode, vmNotes);
    EXPECT_NE(Form->FForms[vmNotes], nullptr);
    EXPECT_EQ(Form->FTrayIconData.Size, 0u);
    EXPECT_TRUE(AllModulesHidePrivate());
    // TearDown touches neither these flags nor the two settings below, so the test puts them back
    // itself.
    for (auto& hide : HidePrivateInModule) hide = false;
    Settings::Lock::MinPrivate.Reset();
    Settings::Options::ExportPrivate.Reset();
}

} // namespace
} // namespace vexashelltest
