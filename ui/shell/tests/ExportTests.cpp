// The Export submenu without a database: which entries show (the modules
// switched on, the interfaces registered), the leaves disabled,
// the file filters in Qt's form and the Outlook export without Outlook.
#include "ui/shell/MainForm.h"

#include "core/settings/Modules.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Localize.h"
#include "testing/ExchangeDialogsShellFake.h"
#include "testing/ExportShellFake.h"
#include "testing/SyncAccountsShellFake.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QMenu>
#include <QUrl>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Builds a fresh main form for each test, with no database opened. The file dialog and the desktop
// hand-off are replaced by recorders, so a test can tell what the form asked for without any
// window or browser. These hooks and the module switches outlive the form, hence the restoring in
// TearDown.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        for (auto& enabled : ModuleEnabled) enabled = true;
        SetLangTexts({{83, QStringLiteral("Information")}, {1713, QStringLiteral("Outlook cannot be reached.")}});
        SavedFileDialog = TMainForm::FExportFileDialog;
        // Returning false stands for a cancelled dialog; the counter still shows that the form got
        // this far.
        TMainForm::FExportFileDialog = [this](QWidget*, TMainForm::TExportFileRequest&) {
            ++FileDialogs;
            return false;
        };
        // The first callback records each address the form wants opened, and the second accepts
        // its call and ignores it.
        SetDesktopHandOff({[this](const QUrl& Url) {
                               Opened << Url.toString();
                               return true;
                           },
                           [](const QString&, const QStringList&) { return true; }});
        // The form comes after the texts, switches and hooks, so its constructor already meets the
        // test's state.
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
    }
    void TearDown() override {
        // The form goes first, while the hooks it may call still exist. The hooks go next because
        // their lambdas hold this fixture, which dies after the test.
        Form.reset();
        TMainForm::FExportFileDialog = SavedFileDialog;
        SetDesktopHandOff({});
        for (auto& enabled : ModuleEnabled) enabled = true;
        ClearLangTexts();
    }
    // Gives the action that stands for a submenu in its parent menu, since that action carries the
    // visibility. A name without a submenu gives null.
    QAction* Entry(const char* Name) const {
        auto* menu = Form->FileExpMI->findChild<QMenu*>(QString::fromLatin1(Name));
        return menu ? menu->menuAction() : nullptr;
    }
    // The search is recursive, so a leaf deep inside a nested submenu is found from the top.
    QAction* Leaf(const char* Name) const {
        return Form->FileExpMI->findChild<QAction*>(QString::fromLatin1(Name));
    }

    std::unique_ptr<TMainForm> Form;
    int FileDialogs = 0;
    QStringList Opened;
    std::function<bool(QWidget*, TMainForm::TExportFileRequest&)> SavedFileDialog;
};

TEST_F(ExportTest, theSubmenuShowsTheEntriesOfTheModulesSwitchedOn) {
    ASSERT_NE(Form->FileExpMI, nullptr);
    ModuleEnabled[miCalendar] = false;
    // The form already exists when the switch changes, so the popup handler has to run again to
    // bring the entries up to date. The same holds for the second call below.
    Form->FileImpExpMIPopup(Form->FileExpMI);
    ASSERT_NE(Entry("FileExpTasksMI"), nullptr);
    EXPECT_FALSE(Entry("FileExpTasksMI")->isVisible()) << "no events entry with the calendar off";
    EXPECT_TRUE(Entry("FileExpContMI")->isVisible());
    EXPECT_TRUE(Entry("FileExpPassMI")->isVisible());
    ModuleEnabled[miCalendar] = true;
    Form->FileImpExpMIPopup(Form->FileExpMI);
    EXPECT_TRUE(Entry("FileExpTasksMI")->isVisible());
}

TEST_F(ExportTest, commandsWhoseWriterIsMissingAreHiddenAndLeavesAreDisabledWithoutADatabase) {
    Form->FileImpExpMIPopup(Form->FileExpMI);
    EXPECT_FALSE(Leaf("FileExpTasksiCalMI")->isVisible());
    EXPECT_FALSE(Entry("FileExpTasksVexa")->isVisible()) << "no program-database export without the sync pass";
    EXPECT_FALSE(Form->CommandAction(QStringLiteral("FileImpVexaMI"))->isVisible());
    // Creating these two fakes is all that happens between the two popups, so the entries that
    // appear are owed to them. They must live until the last check.
    vexatest::TExportShellFake exports;
    vexatest::TDatabaseSyncShellFake databaseSync;
    Form->FileImpExpMIPopup(Form->FileExpMI);
    EXPECT_TRUE(Leaf("FileExpTasksiCalMI")->isVisible());
    EXPECT_TRUE(Entry("FileExpTasksVexa")->isVisible());
    EXPECT_TRUE(Form->CommandAction(QStringLiteral("FileImpVexaMI"))->isVisible());
    // Shown and enabled are separate states: the entries are visible by now but stay disabled, as
    // no database is open.
    for (const char* name : {"FileExpTasksiCalMI", "FileExpTasksVexaNewMI", "FileExpTasksVexaExistMI",
                             "FileExpOutlMI"})
        EXPECT_FALSE(Leaf(name)->isEnabled()) << name;
    EXPECT_FALSE(Form->CommandAction(QStringLiteral("FileImpVexaMI"))->isEnabled());
}

TEST_F(ExportTest, theSubmenuSitsInTheFileMenuBeforeExitWithTheNewAndExistingFileItems) {
    ASSERT_NE(Form->FileMI, nullptr);
    const QList<QAction*> items = Form->FileMI->actions();
    const qsizetype exportAt = items.indexOf(Form->FileExpMI->menuAction());
    // indexOf gives -1 for a missing action, which would pass the comparison with the exit item,
    // so it is ruled out first.
    ASSERT_GE(exportAt, 0);
    EXPECT_LT(exportAt, items.indexOf(Form->FileExitMI));
    EXPECT_EQ(TagOf(Leaf("FileExpNotesVexaNewMI")), -3235);
    EXPECT_EQ(TagOf(Leaf("FileExpNotesVexaExistMI")), -3236);
    // Events, to-dos, notes, contacts, mail, passwords: the mail submenu is the fifth.
    QStringList subs;
    // Items without a submenu are passed over; the rest keep their menu order.
    for (QAction* a : Form->FileExpMI->actions())
        if (a->menu()) subs << a->menu()->objectName();
    EXPECT_EQ(subs, (QStringList{QStringLiteral("FileExpTasksMI"), QStringLiteral("FileExpToDosMI"),
                                 QStringLiteral("FileExpNotesMI"), QStringLiteral("FileExpContMI"),
                                 QStringLiteral("FileExpMailMI"), QStringLiteral("FileExpPassMI")}));
}

TEST_F(ExportTest, fileFiltersBecomeQtsFormWithBothCases) {
    // The input alternates description and patterns, parted by bars. The description is kept as it
    // is, and each pattern is followed by its upper-case twin.
    EXPECT_EQ(TMainForm::QtFileFilters(QStringLiteral("*.htm;*.html|*.htm;*.html")),
              QStringList{QStringLiteral("*.htm;*.html (*.htm *.HTM *.html *.HTML)")});
    EXPECT_EQ(TMainForm::QtFileFilters(QStringLiteral("*.ics|*.ics")),
              QStringList{QStringLiteral("*.ics (*.ics *.ICS)")});
    // Four parts make two pairs and so two filters.
    EXPECT_EQ(TMainForm::QtFileFilters(QStringLiteral("Text|*.txt|Rich text|*.rtf")),
              (QStringList{QStringLiteral("Text (*.txt *.TXT)"), QStringLiteral("Rich text (*.rtf *.RTF)")}));
}

TEST_F(ExportTest, theOutlookExportWithoutOutlookOffersThePageAndNeverAFile) {
    bool optionsShown = false;
    vexatest::TExchangeDialogsShellFake dialogs;
    // Sets a flag if the export ever gets as far as its options.
    dialogs.OnShowOutlookOptions = [&optionsShown](bool, int&, double&, double&, qint64&) {
        optionsShown = true;
        return true;
    };
    // Each round has its own answerer and so one prompt, but Opened runs on over both rounds. One
    // address in the end means that Cancel opened none.
    for (const int answer : {IDCANCEL, IDOK}) {
        TPromptAnswerer answers;
        answers.AnswerButton(answer);
        Form->FileExpOutlMIClick();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Outlook cannot be reached."));
    }
    EXPECT_EQ(Opened.size(), 1) << "OK opens the web page";
    EXPECT_EQ(FileDialogs, 0);
    EXPECT_FALSE(optionsShown);
}

} // namespace
} // namespace vexashelltest
