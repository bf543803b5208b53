// The list options of the View menu, private items per module, the row
// metrics and the theme switch on offscreen widgets.
#include "ui/shell/MainForm.h"

#include "ui/foundation/Localize.h"

#include "core/settings/Modules.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DesktopServices.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsMail.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/TodayShellFake.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextBrowser>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Calls the View menu commands of a TMainForm directly, then reads back the settings, actions and
// fake modules they touched. SetUp builds a fresh form for each test, while the settings,
// HidePrivateInModule and ModuleEnabled are globals that outlive it. A test that writes a global
// not restored by TearDown therefore restores it itself. Tests that need a current module put a
// local FakeModule into FActiveForm and count its reloads.
class ViewOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals are cleared before the form is built, so its constructor never sees what an
        // earlier test left behind.
        ResetShellStateForTesting();
        for (auto& hide : HidePrivateInModule) hide = false;
        Form = std::make_unique<TMainForm>();
        // Has to follow the construction, so that the flag is false whatever the constructor did
        // with it.
        FirstIdlePending = false;
    }
    void TearDown() override {
        // The form goes first, so that the resets below run with no form alive.
        Form.reset();
        for (auto& hide : HidePrivateInModule) hide = false;
        Settings::Options::ShowGridLines.Reset();
        Settings::Mail::CardView.Reset();
        Settings::Contacts::VerticalSplit2.Reset();
        Settings::Passwords::VertEntryMode.Reset();
        ResetShellStateForTesting();
    }
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ViewOptionsTest, gridCommandsFollowTheModuleTable) {
    // These three settings bear on the disabled rows of the table: mail in card view, contacts
    // with split value 3, passwords in vertical entry mode.
    Settings::Mail::CardView = true;
    Settings::Contacts::VerticalSplit2 = 3;
    Settings::Passwords::VertEntryMode = true;
    using S = TMainForm;
    struct TCase {
        // Option, ViewMode and Flag are the inputs; the remaining three are the expected state.
        // Flag alone doesn't decide the check mark: loGridLines in mail is checked with Flag
        // false, loVGridLines in mail is unchecked with Flag true, and both are disabled.
        S::TListOption Option;
        int ViewMode;
        bool Flag;
        bool Visible, Checked, Enabled;
    };
    const TCase cases[] = {
        {S::loGridLines, vmToday, true, false, true, true},
        {S::loGridLines, vmNotes, false, false, false, true},
        {S::loAlternateLines, vmNotes, false, false, false, true},
        {S::loGridLines, vmMail, false, true, true, false},
        {S::loGridLines, vmTasks, false, true, false, true},
        {S::loVGridLines, vmMail, true, true, false, false},
        {S::loVGridLines, vmContacts, true, true, false, false},
        {S::loVGridLines, vmPasswords, true, true, true, false},
        {S::loVGridLines, vmCalendar, true, true, true, true},
        {S::loAlternateLines, vmMail, true, true, true, true},
    };
    for (const TCase& c : cases) {
        const S::TActionState state = S::ListOptionState(c.Option, c.ViewMode, c.Flag);
        // The message carries option and view mode, because all rows fail at the same source line.
        EXPECT_EQ(state.Visible, c.Visible) << c.Option << "/" << c.ViewMode;
        EXPECT_EQ(state.Checked, c.Checked) << c.Option << "/" << c.ViewMode;
        EXPECT_EQ(state.Enabled, c.Enabled) << c.Option << "/" << c.ViewMode;
    }
}

TEST_F(ViewOptionsTest, aListOptionFlipsTheShownModulesFlagAndReloads) {
    FakeModule module(nullptr);
    Form->FActiveForm = &module;
    Form->FViewMode = vmTasks;
    // Starts from an empty mask, so the expectation below also proves that no other module's bit
    // is set.
    Settings::Options::ShowGridLines = 0;
    Form->ListOptionExecute(TMainForm::loGridLines);
    // The setting is a bit mask indexed by view mode, and the command flips just the bit of the
    // shown module.
    EXPECT_EQ(Settings::Options::ShowGridLines.Get(), 1u << vmTasks);
    EXPECT_EQ(module.Reloads, 1);
    QAction action;
    Form->ListOptionUpdate(TMainForm::loGridLines, &action);
    EXPECT_TRUE(action.isChecked());
    // The module is a local and dies before TearDown destroys the form, so the form must not keep
    // a pointer to it.
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
}

TEST_F(ViewOptionsTest, showingPrivateItemsAsksOnlyWhenTheyAreHidden) {
    FakeModule module(nullptr);
    Form->FActiveForm = &module;
    Form->FViewMode = vmNotes;
    // The command toggles. SetUp left every flag false, meaning shown, so this first call hides
    // the items, and only for the current view mode.
    Form->ShowPrivateExecute();
    EXPECT_TRUE(HidePrivateInModule[vmNotes]);
    EXPECT_FALSE(HidePrivateInModule[vmTasks]);
    // Without a data password there is nothing to ask: shown again.
    Form->ShowPrivateExecute();
    EXPECT_FALSE(HidePrivateInModule[vmNotes]);
    // Hiding and showing each reload the list once.
    EXPECT_EQ(module.Reloads, 2);
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
}

TEST_F(ViewOptionsTest, rowHeightsGrowForLargerFontsAndScreens) {
    struct TCase {
        int FontSize;
        double Dpi;
        int List, Tree, Grid;
    };
    // With a text height of 13, size 9 at 96 dpi adds 5, 3 and 6 pixels for list, tree and grid.
    // Either a larger font (10 at 96) or a denser screen (9 at 120) raises that to 7, 6 and 8.
    // Size 8 at 144 dpi stays with the smaller set, so density alone doesn't decide.
    const TCase cases[] = {{9, 96, 18, 16, 19}, {9, 120, 20, 19, 21}, {10, 96, 20, 19, 21}, {8, 144, 18, 16, 19}};
    for (const TCase& c : cases) {
        const TMainForm::TRowMetrics m = TMainForm::RowMetrics(13, c.FontSize, c.Dpi);
        EXPECT_EQ(m.TextHeight, 13);
        EXPECT_EQ(m.ListRow, c.List) << c.FontSize << "@" << c.Dpi;
        EXPECT_EQ(m.TreeRow, c.Tree) << c.FontSize << "@" << c.Dpi;
        EXPECT_EQ(m.GridRow, c.Grid) << c.FontSize << "@" << c.Dpi;
    }
    // An unusable size is replaced, not clamped to the nearest limit: 40 becomes 10 at 96 dpi
    // although 12 is accepted there.
    EXPECT_EQ(TMainForm::ValidFontSize(40, 96), 10);
    EXPECT_EQ(TMainForm::ValidFontSize(0, 120), 9);
    EXPECT_EQ(TMainForm::ValidFontSize(12, 96), 12);
    EXPECT_GT(TMainForm::FRowMetrics.ListRow, TMainForm::FRowMetrics.TextHeight);
    // Every list of the program reads the same values, and a larger font
    // gives taller rows.
    Settings::Layout::FontSize = 9;
    // Recomputes the shared metrics from the setting just written. Size 9 gives the baseline that
    // size 20 is compared with.
    Form->FontSizeChanged();
    EXPECT_EQ(ProgramRowMetrics().ListRow, TMainForm::FRowMetrics.ListRow);
    const int small = ProgramRowMetrics().ListRow;
    Settings::Layout::FontSize = 20;
    Form->FontSizeChanged();
    EXPECT_GT(ProgramRowMetrics().ListRow, small);
    EXPECT_EQ(ProgramRowMetrics().TreeRow, TMainForm::FRowMetrics.TreeRow);
    // TearDown doesn't cover the font size, and a leftover 20 would change the rows in later
    // tests.
    Settings::Layout::FontSize.Reset();
}

TEST_F(ViewOptionsTest, theThemeSwitchReleasesAMailWindowThatIsNotShown) {
    ModuleRegistration modules;
    // Every view gets a fake, so that ChangeViewMode can create windows without the real modules.
    for (int i = 0; i < ViewCount; ++i) modules.Fake(i);
    EnsureShellControls(*Form);
    Form->ChangeViewMode(vmMail, false);
    // Moving on to tasks leaves the mail window alive but not shown, which is the state the theme
    // switch has to deal with.
    Form->ChangeViewMode(vmTasks, false);
    ASSERT_TRUE(Form->FForms[vmMail]);
    // Posted rather than called, so the form's own event handling is covered too. The queue takes
    // ownership of the event and delivers it in processEvents.
    QCoreApplication::postEvent(Form.get(), new QEvent(QEvent::Type(TMainForm::ThemeChangedMessage)));
    QApplication::processEvents();
    EXPECT_EQ(Form->FForms[vmMail], nullptr);
    EXPECT_TRUE(Form->FForms[vmTasks]);
    // Shown, it stays.
    Form->ChangeViewMode(vmMail, false);
    // Called directly this time: with mail as the current view, the same switch must keep its
    // window.
    Form->ThemeChanged();
    EXPECT_TRUE(Form->FForms[vmMail]);
}

} // namespace
} // namespace vexashelltest

namespace vexashelltest {
namespace {

// A frame that counts the dictionary messages it gets.
class DictionaryFrame : public TLanguageForm {
public:
    using TLanguageForm::TLanguageForm;
    int Changes = 0;

protected:
    // Counts before handing the event on, so the base class still handles it as usual.
    bool event(QEvent* Event) override {
        if (int(Event->type()) == TMainForm::DictionaryChangedMessage) ++Changes;
        return TLanguageForm::event(Event);
    }
};

TEST_F(ViewOptionsTest, theDictionaryChangeReachesTheOwnerOfANestedEditor) {
    DictionaryFrame window;
    auto* outer = new DictionaryFrame(&window);
    auto* inner = new DictionaryFrame(outer);
    // A plain widget between the editors and the frame: the search for the owner has to walk past
    // it to the nearest TLanguageForm.
    auto* holder = new QWidget(inner);
    new QTextEdit(holder);
    new QTextBrowser(holder);
    window.show();
    QCoreApplication::postEvent(Form.get(), new QEvent(QEvent::Type(TMainForm::DictionaryChangedMessage)));
    QApplication::processEvents();
    // The second pass picks up messages posted while the first one ran.
    QApplication::processEvents();
    // One message, although two editors sit below this frame, and QTextBrowser is itself a
    // QTextEdit. The frames further out get none.
    EXPECT_EQ(inner->Changes, 1);
    EXPECT_EQ(outer->Changes, 0);
    EXPECT_EQ(window.Changes, 0);
}

TEST_F(ViewOptionsTest, theTodayDayMenusFillOnceAndStoreANewChoice) {
    FakeModule module(nullptr);
    Form->FActiveForm = &module;
    Settings::Today::TasksPreviewPrior = 2;
    QMenu menu;
    Form->TodayPreviewMenuPopup(&menu, 0, 14, Settings::Today::TasksPreviewPrior);
    // Repeats the popup on the filled menu: 0 to 14 makes 15 entries, and a second fill would make
    // 30.
    Form->TodayPreviewMenuPopup(&menu, 0, 14, Settings::Today::TasksPreviewPrior);
    ASSERT_EQ(menu.actions().size(), 15);
    // The range starts at 0, so here the index of an entry equals its day count.
    EXPECT_TRUE(menu.actions()[2]->isChecked());
    menu.actions()[2]->trigger();
    EXPECT_EQ(module.Reloads, 0) << "the checked item changes nothing";
    menu.actions()[7]->trigger();
    EXPECT_EQ(Settings::Today::TasksPreviewPrior.Get(), 7);
    EXPECT_EQ(module.Reloads, 1);
    // Popping up again only moves the check mark to the stored value, from 2 to 7.
    Form->TodayPreviewMenuPopup(&menu, 0, 14, Settings::Today::TasksPreviewPrior);
    EXPECT_TRUE(menu.actions()[7]->isChecked());
    EXPECT_FALSE(menu.actions()[2]->isChecked());
    // Flips whatever the setting holds. The test doesn't write it first, so it relies on Mail
    // being on by default.
    Form->TodayMoreToggle(Settings::Today::Mail);
    EXPECT_FALSE(Settings::Today::Mail);
    EXPECT_EQ(module.Reloads, 2);
    Settings::Today::Mail.Reset();
    Settings::Today::TasksPreviewPrior.Reset();
    Form->FActiveForm = nullptr;
}

TEST_F(ViewOptionsTest, theSideBarSplittersKeepEveryPartAtItsMinimum) {
    const int s100 = ScaleByDPI(100);
    EXPECT_EQ(TMainForm::Splitter1CanResize(50, 1000, 3, 300, 3), s100);
    // The upper limit leaves room for the other parts: 306 is 3 + 300 + 3, and one more minimum is
    // kept free. If scaling leaves 100 unchanged, 900 is cut to 594.
    EXPECT_EQ(TMainForm::Splitter1CanResize(900, 1000, 3, 300, 3), 1000 - 306 - s100);
    EXPECT_EQ(TMainForm::Splitter3CanResize(900, 1000, 200, 3), 1000 - 203 - s100);
    // This splitter has its own minimum of 123 before scaling. Its upper limit is 1000 - 3 - 400 =
    // 597 with no further minimum taken off, and 300 lies between the two and passes unchanged.
    EXPECT_EQ(TMainForm::Splitter2CanResize(10, 1000, 3, 400), ScaleByDPI(123));
    EXPECT_EQ(TMainForm::Splitter2CanResize(900, 1000, 3, 400), 597);
    EXPECT_EQ(TMainForm::Splitter2CanResize(300, 1000, 3, 400), 300);
}

TEST_F(ViewOptionsTest, theSearchBoxShortcutFocusesAndSelects) {
    FakeModule module(nullptr);
    auto* find = new QLineEdit(QStringLiteral("last search"), &module);
    // Only the object name ties the box to the command, so renaming it breaks the shortcut.
    find->setObjectName(QStringLiteral("FindCB"));
    module.show();
    Form->FActiveForm = &module;
    Form->FocusSearchBoxExecute();
    EXPECT_EQ(find->selectedText(), QStringLiteral("last search"));
    Form->FActiveForm = nullptr;
}

TEST_F(ViewOptionsTest, hidingTheCustomViewBarIsRememberedPerModule) {
    FakeModule module(nullptr);
    auto* bar = new QWidget(&module);
    bar->setObjectName(QStringLiteral("CustomizedPnl"));
    module.show();
    Form->FActiveForm = &module;
    Form->FViewMode = vmContacts;
    // The bar starts out forced for contacts, so hiding it has to clear this bit as well as set
    // the one in HideCustomViewBar.
    Settings::Options::CustomViewBarForced = 1u << vmContacts;
    ASSERT_TRUE(module.CustomBarVisible());
    Form->ViewCustomViewBarExecute();
    EXPECT_FALSE(module.CustomBarVisible());
    EXPECT_TRUE(Settings::Options::HideCustomViewBar.Get() & (1u << vmContacts));
    EXPECT_FALSE(Settings::Options::CustomViewBarForced.Get() & (1u << vmContacts));
    // The same command brings the bar back and clears the hide bit.
    Form->ViewCustomViewBarExecute();
    EXPECT_TRUE(module.CustomBarVisible());
    EXPECT_FALSE(Settings::Options::HideCustomViewBar.Get() & (1u << vmContacts));
    QAction action;
    Form->ViewCustomViewBarUpdate(&action);
    EXPECT_TRUE(action.isVisible());
    EXPECT_TRUE(action.isChecked());
    Settings::Options::HideCustomViewBar.Reset();
    Settings::Options::CustomViewBarForced.Reset();
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
}

TEST_F(ViewOptionsTest, anEditBoxThatTakesTheFocusLosesItsCompletion) {
    Form->show();
    auto* edit = new QLineEdit(Form.get());
    edit->setCompleter(new QCompleter(QStringList{QStringLiteral("alpha")}, edit));
    edit->show();
    Form->activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    // Without real focus there is nothing to observe, so the test is skipped instead of failing.
    if (QApplication::focusWidget() != edit) GTEST_SKIP() << "no keyboard focus on this platform";
    EXPECT_EQ(edit->completer(), nullptr);
}

// The Today module's more menu as it names its entries.
struct TodayMoreMenu {
    QMenu Menu;
    // Borrowed pointers: the entries belong to the object tree under Menu and go with it.
    QMenu* Calendar = nullptr;
    QMenu* EventsAhead = nullptr;
    QMenu* EventsBefore = nullptr;
    QMenu* ToDos = nullptr;
    QMenu* ToDosAhead = nullptr;
    QMenu* Mail = nullptr;
    QAction* CalendarShow = nullptr;
    QAction* ToDosShow = nullptr;
    QAction* ToDosWithout = nullptr;
    QAction* MailShow = nullptr;
    TodayMoreMenu() {
        // Adding a submenu or action to a QMenu doesn't transfer ownership, hence the separate
        // Owner. The object names matter because the form is handed only the top menu.
        const auto sub = [](QMenu* Parent, QMenu* Owner, const char* Name) {
            auto* menu = new QMenu(Owner);
            menu->setObjectName(QString::fromLatin1(Name));
            Parent->addMenu(menu);
            return menu;
        };
        const auto item = [](QMenu* Parent, QMenu* Owner, const char* Name) {
            // The name doubles as the first caption, so a test can tell whether the form replaced
            // it.
            auto* action = new QAction(QString::fromLatin1(Name), Owner);
            action->setObjectName(QString::fromLatin1(Name));
            Parent->addAction(action);
            return action;
        };
        Calendar = sub(&Menu, &Menu, "CalendarMSMI");
        CalendarShow = item(Calendar, Calendar, "CalendarShowMMI");
        EventsAhead = sub(Calendar, Calendar, "EventsInAdvanceMMI");
        EventsBefore = sub(Calendar, Calendar, "EventsPriorMMI");
        ToDos = sub(&Menu, &Menu, "ToDosMSMI");
        ToDosShow = item(ToDos, ToDos, "ToDosShowMMI");
        ToDosAhead = sub(ToDos, ToDos, "ToDosInAdvanceMMI");
        ToDosWithout = item(ToDos, ToDos, "ToDosWithoutMMI");
        Mail = sub(&Menu, &Menu, "MailMSMI");
        MailShow = item(Mail, Mail, "MailShowMMI");
    }
};

TEST_F(ViewOptionsTest, theTodayMoreMenuShowsTheViewsSettingsAndFlipsThem) {
    // Must come before the install, which applies the captions.
    SetLangTexts({{2140, QStringLiteral("Events ahead")}, {1423, QStringLiteral("Without due date")}});
    FakeModule today(nullptr);
    Form->FActiveForm = &today;
    vexatest::TTodayShellFake todayModule;
    // A reference, so later reads see the current count.
    const int& todoPaneChanges = todayModule.ToDosChanges;
    TodayMoreMenu more;
    Form->InstallTodayMoreMenu(&more.Menu);
    EXPECT_EQ(more.EventsAhead->menuAction()->text(), QStringLiteral("Events ahead"));
    EXPECT_EQ(more.ToDosWithout->text(), QStringLiteral("Without due date"));

    // Events: the ranges only while the view shows events.
    Settings::Today::Task = false;
    // The menu is never opened, so the signal that refreshes its entries is emitted by hand.
    emit more.Calendar->aboutToShow();
    EXPECT_FALSE(more.CalendarShow->isChecked());
    EXPECT_FALSE(more.EventsAhead->menuAction()->isEnabled());
    EXPECT_FALSE(more.EventsBefore->menuAction()->isEnabled());
    more.CalendarShow->trigger();
    EXPECT_TRUE(Settings::Today::Task);
    EXPECT_EQ(today.Saves, 0) << "showing the events has nothing to save";
    EXPECT_EQ(today.Reloads, 1);
    emit more.Calendar->aboutToShow();
    EXPECT_TRUE(more.CalendarShow->isChecked());
    EXPECT_TRUE(more.EventsAhead->menuAction()->isEnabled());
    more.CalendarShow->trigger();
    EXPECT_FALSE(Settings::Today::Task);
    // Only turning the events off saves the module.
    EXPECT_EQ(today.Saves, 1);

    // The day counts: 1-14 ahead, 0-14 before, the stored one checked.
    Settings::Today::TasksPreview = 3;
    emit more.EventsAhead->aboutToShow();
    emit more.EventsBefore->aboutToShow();
    ASSERT_EQ(more.EventsAhead->actions().size(), 14);
    EXPECT_EQ(more.EventsBefore->actions().size(), 15);
    // This range starts at 1, so index 2 stands for 3 days, and index 9 below stores 10.
    EXPECT_TRUE(more.EventsAhead->actions()[2]->isChecked());
    more.EventsAhead->actions()[9]->trigger();
    EXPECT_EQ(Settings::Today::TasksPreview.Get(), 10);

    // To-dos: the range and the due-date switch only while they show.
    Settings::Today::ToDo = false;
    Settings::Today::DueDate = true;
    emit more.ToDos->aboutToShow();
    EXPECT_FALSE(more.ToDosShow->isChecked());
    EXPECT_FALSE(more.ToDosAhead->menuAction()->isEnabled());
    EXPECT_FALSE(more.ToDosWithout->isEnabled());
    // The check mark follows DueDate even while the entry is disabled.
    EXPECT_TRUE(more.ToDosWithout->isChecked());
    // Later counts are relative to this value, as the event steps above have already caused
    // reloads.
    const int reloads = today.Reloads;
    more.ToDosShow->trigger();
    EXPECT_TRUE(Settings::Today::ToDo);
    EXPECT_EQ(todoPaneChanges, 1);
    EXPECT_EQ(today.Reloads, reloads + 1);
    emit more.ToDos->aboutToShow();
    EXPECT_TRUE(more.ToDosWithout->isEnabled());
    more.ToDosWithout->trigger();
    EXPECT_FALSE(Settings::Today::DueDate);

    // Mail.
    Settings::Today::Mail = true;
    emit more.Mail->aboutToShow();
    EXPECT_TRUE(more.MailShow->isChecked());
    more.MailShow->trigger();
    EXPECT_FALSE(Settings::Today::Mail);
    // Three triggers since the snapshot, one reload each: show to-dos, without due date, show
    // mail.
    EXPECT_EQ(today.Reloads, reloads + 3);

    for (TBoolSetting* b : {&Settings::Today::Task, &Settings::Today::ToDo, &Settings::Today::DueDate, &Settings::Today::Mail})
        b->Reset();
    Settings::Today::TasksPreview.Reset();
    ClearLangTexts();
    Form->FActiveForm = nullptr;
}

TEST_F(ViewOptionsTest, theFrameTogglesAreCheckedByTheirSettings) {
    QAction action;
    // False comes second, so each update must also clear a mark. It leaves the settings off too,
    // which is why the toolbar command below turns its setting on.
    for (bool on : {true, false}) {
        Settings::Layout::ToolBar = on;
        Form->ViewToolBarUpdate(&action);
        EXPECT_EQ(action.isChecked(), on);
        Settings::Layout::StatusBar = on;
        Form->ViewStatusBarUpdate(&action);
        EXPECT_EQ(action.isChecked(), on);
        Settings::Layout::LeftPan = on;
        Form->ViewNavPanelUpdate(&action);
        EXPECT_EQ(action.isChecked(), on);
    }
    Form->ViewToolBarExecute();
    EXPECT_TRUE(Settings::Layout::ToolBar);
    // The form is never shown here, so isVisible would be false either way; isHidden tells whether
    // the toolbar itself was hidden.
    EXPECT_FALSE(Form->TBXToolbar2->isHidden());
    Settings::Layout::ToolBar.Reset();
    Settings::Layout::StatusBar.Reset();
    Settings::Layout::LeftPan.Reset();

    // Private items: shown by the action's module, checked while shown.
    Form->FViewMode = vmNotes;
    QAction privateItems;
    // The action names its module by a bit counted from bit 8, and it must match the current view
    // mode.
    privateItems.setProperty("GroupIndex", 1 << (8 + vmNotes));
    Form->ShowPrivateUpdate(&privateItems);
    EXPECT_TRUE(privateItems.isVisible());
    EXPECT_TRUE(privateItems.isChecked());
    HidePrivateInModule[vmNotes] = true;
    Form->ShowPrivateUpdate(&privateItems);
    EXPECT_FALSE(privateItems.isChecked());
    // ModuleEnabled is indexed by the mi values, not by the vm values used for the view mode and
    // HidePrivateInModule.
    ModuleEnabled[miNotes] = false;
    Form->ShowPrivateUpdate(&privateItems);
    EXPECT_FALSE(privateItems.isVisible());
    ModuleEnabled[miNotes] = true;

    // The reminder window: offered while one of its modules is on, and the
    // reminders panel with it.
    QAction reminders;
    for (int m : {miCalendar, miToDo, miContacts}) ModuleEnabled[size_t(m)] = false;
    Form->ViewRemWindowUpdate(&reminders);
    EXPECT_FALSE(reminders.isVisible());
    EXPECT_FALSE(Form->StatusPanel(2)->isEnabled());
    // One of the three modules is enough to offer the window again.
    ModuleEnabled[miContacts] = true;
    Form->ViewRemWindowUpdate(&reminders);
    EXPECT_TRUE(reminders.isVisible());
    EXPECT_TRUE(Form->StatusPanel(2)->isEnabled());
    // ModuleEnabled is global and TearDown doesn't restore it, so every module is switched back on
    // here.
    for (auto& enabled : ModuleEnabled) enabled = true;
    Form->FViewMode = -1;
}

} // namespace
} // namespace vexashelltest
