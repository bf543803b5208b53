// The frame's View toggles on offscreen widgets: the side-bar pane digits,
// private items, the navigation panel's presentations and the language
// switch reaching every top-level window.
#include "ui/shell/MainForm.h"

#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QToolButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Drives the main form's view toggles directly, calling their handlers and reading the results
// from the shared settings, the module flags and the widgets. No database is opened; where a
// handler needs a module on screen, a fake one is set as the active form and counts its saves and
// reloads. The settings and flags are global, so the fixture sets a known start before it builds
// the form and resets them after the form is gone. Tests that set the active form or the view mode
// by hand undo that themselves.
class ViewTogglesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        for (auto& enabled : ModuleEnabled) enabled = true;
        for (auto& hide : HidePrivateInModule) hide = false;
        Settings::Layout::PinLeftPan = false;
        Settings::Layout::PinnedLeftPanWidth = 0;
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
    }
    void TearDown() override {
        // The form goes first, so that whatever its destruction still writes to the settings is
        // undone by the resets below.
        Form.reset();
        for (auto& hide : HidePrivateInModule) hide = false;
        Settings::Layout::PinLeftPan.Reset();
        Settings::Layout::PinnedLeftPanWidth.Reset();
        Settings::Layout::SubFormsOrder.Reset();
        Settings::Layout::SubFormSwitchable.Reset();
        ClearLangTexts();
        ResetShellStateForTesting();
    }
    // Changes one module's entry by reading the whole list, padding it with zeros to ViewCount and
    // assigning it back. An empty list therefore becomes ViewCount entries, all zero but the one
    // set; a full list keeps its other entries.
    static void SetModuleValue(TIntListSetting& Setting, int Module, int Value) {
        QList<int> values = Setting;
        while (values.size() < ViewCount) values << 0;
        values[Module] = Value;
        Setting = values;
    }
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ViewTogglesTest, theNotesPaneDigitGoesAndComesBackAndFreesTheSwitchChoice) {
    Form->FViewMode = vmCalendar;
    // Each decimal digit stands for one pane, so 213 holds panes 2, 1 and 3. Taking out the notes
    // pane, 3, leaves 21, and putting it back appends the digit: 21 * 10 + 3 = 213.
    SetModuleValue(Settings::Layout::SubFormsOrder, vmCalendar, 213);
    // The switch choice points at the notes pane here, so removing that pane must also drop the
    // choice to -1.
    SetModuleValue(Settings::Layout::SubFormSwitchable, vmCalendar, 3);
    Form->ViewNotesExecute();
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmCalendar), 21);
    EXPECT_EQ(Settings::Layout::SubFormSwitchable.Get().value(vmCalendar), -1);
    EXPECT_FALSE(Form->SideBarHasPane(3));
    Form->ViewNotesExecute();
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmCalendar), 213);
    EXPECT_TRUE(Form->SideBarHasPane(3));
    // The to-do pane alone: removing it leaves no pane, adding it gives 2.
    SetModuleValue(Settings::Layout::SubFormsOrder, vmCalendar, 2);
    // Read before the toggles, to show later that only the calendar's entry changed.
    const int tasks = Settings::Layout::SubFormsOrder.Get().value(vmTasks);
    Form->ViewSubFormExecute();
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmCalendar), 0);
    Form->ViewSubFormExecute();
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmCalendar), 2);
    // Other modules keep theirs.
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmTasks), tasks);

    QAction action;
    action.setCheckable(true);
    // A new QAction is visible, so finding it hidden below proves that the update looked at the
    // module flag.
    ModuleEnabled[miNotes] = false;
    Form->ViewNotesUpdate(&action);
    EXPECT_FALSE(action.isVisible());
    Form->FViewMode = -1;
}

TEST_F(ViewTogglesTest, hidingPrivateItemsNeverAsksShowingThemAsksWithAPassword) {
    FakeModule module(nullptr);
    Form->FActiveForm = &module;
    // Starts from a mixed state, one module hidden and the others shown. The first call must set
    // all flags, not flip each one, and the second must clear them all.
    HidePrivateInModule[vmNotes] = true;
    Form->HidePrivateExecute();
    for (int i = 0; i < ViewCount; ++i) EXPECT_TRUE(HidePrivateInModule[size_t(i)]) << i;
    // One toggle reloads the active module once, however many module flags it changed.
    EXPECT_EQ(module.Reloads, 1);
    // Without a data password the question has nothing to ask: shown again.
    Form->HidePrivateExecute();
    for (int i = 0; i < ViewCount; ++i) EXPECT_FALSE(HidePrivateInModule[size_t(i)]) << i;
    EXPECT_EQ(module.Reloads, 2);
    // The fake module lives on the stack and dies before TearDown destroys the form, so the form
    // must not keep pointing to it.
    Form->FActiveForm = nullptr;
}

TEST_F(ViewTogglesTest, theNavigationPanelGoesCompactOverlayPinned) {
    // The button's tooltip tells which of the three presentations is on, so these texts let the
    // test read the state.
    SetLangTexts({{13260, QStringLiteral("compact")}, {13261, QStringLiteral("overlay")}, {13262, QStringLiteral("pinned")}});
    Form->resize(1000, 700);
    Form->show();
    Form->LeftPan->show();
    QApplication::processEvents();
    Form->ArrangeNavPanel(false);
    // A null sender applies the current presentation without stepping on; passing the button
    // itself moves to the next one, from compact to overlay to pinned and back to compact.
    Form->NavPanResizeBtnClick(nullptr);
    EXPECT_EQ(Form->LeftPan->width(), TMainForm::NavCollapsedWidth());
    EXPECT_EQ(Form->NavPanResizeBtn->toolTip(), QStringLiteral("compact"));
    const int compact = Form->LeftPan->width();

    Form->NavPanResizeBtnClick(Form->NavPanResizeBtn);
    EXPECT_TRUE(Form->FNavOverlay);
    EXPECT_EQ(Form->LeftPan->width(), ScaleByDPI(175));
    // The overlay lies over the content: the margin stays as wide as the compact panel, so the
    // content does not shift when the panel widens.
    EXPECT_EQ(Form->FormPan->contentsMargins().left(), compact);
    EXPECT_TRUE(Form->LeftPanSpl->isHidden());
    EXPECT_EQ(Form->NavPanResizeBtn->toolTip(), QStringLiteral("overlay"));

    // A resize of the window (and a module chosen) closes the overlay.
    Form->resize(1010, 700);
    QApplication::processEvents();
    EXPECT_FALSE(Form->FNavOverlay);
    EXPECT_EQ(Form->LeftPan->width(), compact);
    EXPECT_EQ(Form->FormPan->contentsMargins().left(), 0);
    Form->NavPanResizeBtnClick(Form->NavPanResizeBtn);
    EXPECT_TRUE(Form->FNavOverlay);
    // The press alone closes the overlay; no release is sent.
    QTest::mousePress(Form->NavGroups[vmToday], Qt::LeftButton);
    EXPECT_FALSE(Form->FNavOverlay);
    // Opened once more, because the step to pinned starts from the overlay.
    Form->NavPanResizeBtnClick(Form->NavPanResizeBtn);
    ASSERT_TRUE(Form->FNavOverlay);

    Form->NavPanResizeBtnClick(Form->NavPanResizeBtn);
    EXPECT_TRUE(Settings::Layout::PinLeftPan);
    EXPECT_FALSE(Form->FNavOverlay);
    EXPECT_FALSE(Form->LeftPanSpl->isHidden());
    // The 175 units cover panel and splitter together, so the panel alone is narrower by the
    // splitter's width.
    EXPECT_EQ(Form->LeftPan->width() + Form->LeftPanSpl->width(), ScaleByDPI(175));
    EXPECT_EQ(Form->FormPan->contentsMargins().left(), 0);
    EXPECT_EQ(Form->NavPanResizeBtn->toolTip(), QStringLiteral("pinned"));
    // The stored width counts the splitter too, so pinning again gives the same panel.
    EXPECT_EQ(Settings::Layout::PinnedLeftPanWidth, ScaleByDPI(175));

    // Unpinned again: compact, the stored width forgotten.
    Form->NavPanResizeBtnClick(Form->NavPanResizeBtn);
    EXPECT_FALSE(Settings::Layout::PinLeftPan);
    EXPECT_EQ(Form->LeftPan->width(), TMainForm::NavCollapsedWidth());
    EXPECT_EQ(Settings::Layout::PinnedLeftPanWidth, 0);

    // Pinned with a stored width takes it.
    Settings::Layout::PinnedLeftPanWidth = ScaleByDPI(250);
    Settings::Layout::PinLeftPan = true;
    Form->NavPanResizeBtnClick(nullptr);
    EXPECT_EQ(Form->LeftPan->width() + Form->LeftPanSpl->width(), ScaleByDPI(250));
    // A plain arrangement of a pinned panel keeps that width.
    Form->ArrangeNavPanel(false);
    EXPECT_EQ(Form->LeftPan->width() + Form->LeftPanSpl->width(), ScaleByDPI(250));
    // Storing after a splitter move must give 250 again. If the panel's width alone were stored,
    // each round would lose the splitter's width.
    Form->LeftPanSplMoved();
    EXPECT_EQ(Settings::Layout::PinnedLeftPanWidth, ScaleByDPI(250));
}

// A second top-level that counts the language-change messages it gets.
class LanguageCounter : public QWidget {
public:
    int Changes = 0;

protected:
    // Counts the message and still hands it to QWidget, so the window behaves as usual.
    bool event(QEvent* Event) override {
        if (Event->type() == LanguageChangedEvent) ++Changes;
        return QWidget::event(Event);
    }
};

TEST_F(ViewTogglesTest, theLanguageSwitchReCaptionsTheWindowAndReachesOtherWindows) {
    QAction* captioned = new QAction(Form.get());
    // The negative tag leads to text 1840: its magnitude is the number of the caption to look up.
    SetTag(captioned, -1840);
    Form->addAction(captioned);
    LanguageCounter other;
    other.show();
    SetLangTexts({{1840, QStringLiteral("Status bar, translated")}});
    Form->LanguageChanged();
    QApplication::processEvents();
    EXPECT_EQ(captioned->text(), QStringLiteral("Status bar, translated"));
    // At least one message is required, not exactly one, so a repeated delivery does not fail the
    // test.
    EXPECT_GE(other.Changes, 1);
}

TEST_F(ViewTogglesTest, theTagsToggleFollowsEachModulesListAndFlipsOnlyTheShownModule) {
    FakeModule module(nullptr);
    auto* list = new QTreeView(&module);
    auto* todoTree = new QWidget(&module);
    todoTree->setObjectName(QStringLiteral("ToDoTree"));
    auto* tablePan = new QWidget(&module);
    tablePan->setObjectName(QStringLiteral("TablePan"));
    struct TCase {
        int ViewMode;
        bool HeaderShown, TreeShown, TableShown;
        bool Visible, Enabled;
    };
    // Rows of the same module show what decides. For the calendar only TableShown differs, and a
    // shown table disables the action. For tasks the header stays shown, and swapping the tree for
    // the table enables it. Mail is disabled with its header alone and enabled with tree and table
    // instead.
    const TCase cases[] = {
        {vmToday, false, false, false, false, true},
        {vmTrash, false, false, false, false, true},
        {vmMail, true, false, false, true, false},
        {vmMail, false, true, true, true, true},
        {vmContacts, true, false, false, true, false},
        {vmPasswords, false, false, false, true, true},
        {vmTasks, true, true, false, true, false},
        {vmTasks, true, false, true, true, true},
        {vmCalendar, true, true, true, true, false},
        {vmCalendar, true, true, false, true, true},
        {vmNotes, true, true, true, true, true},
    };
    Form->FActiveForm = &module;
    for (const TCase& c : cases) {
        list->header()->setHidden(!c.HeaderShown);
        todoTree->setHidden(!c.TreeShown);
        tablePan->setHidden(!c.TableShown);
        Form->FViewMode = c.ViewMode;
        // A new action for each row, so that a state left by the row before cannot pass for a
        // result.
        QAction action;
        Form->HideTagsActionUpdate(&action);
        EXPECT_EQ(action.isVisible(), c.Visible) << c.ViewMode;
        // A hidden action counts as disabled too.
        EXPECT_EQ(action.isEnabled(), c.Visible && c.Enabled) << c.ViewMode << "/" << c.HeaderShown;
    }
    // Checked while the tags show; the toggle commits, flips the shown
    // module's flag alone and reloads.
    Settings::Options::HideTags = 1u << vmMail;
    // HideTags holds one bit per view mode. Only the mail bit is set, so tags count as shown for
    // contacts and the action must be checked.
    Form->FViewMode = vmContacts;
    QAction action;
    Form->HideTagsActionUpdate(&action);
    EXPECT_TRUE(action.isChecked());
    Form->HideTagsActionExecute();
    EXPECT_EQ(Settings::Options::HideTags.Get(), (1u << vmMail) | (1u << vmContacts));
    EXPECT_EQ(module.Saves, 1);
    EXPECT_EQ(module.Reloads, 1);
    Form->HideTagsActionUpdate(&action);
    EXPECT_FALSE(action.isChecked());
    // The second toggle clears the contacts bit again and leaves the mail bit as it was.
    Form->HideTagsActionExecute();
    EXPECT_EQ(Settings::Options::HideTags.Get(), 1u << vmMail);
    // TearDown does not name this setting, so the test resets it here.
    Settings::Options::HideTags.Reset();
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
}

} // namespace
} // namespace vexashelltest
