// The side bar on offscreen widgets with fake panes: which panes show for
// a module's layout code, the switchable form, the stacked heights and a
// pane that fails during the rebuild.
#include "ui/shell/MainForm.h"

#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/Colors.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "testing/TestSupport.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/CalendarShellFake.h"
#include "testing/TodayShellFake.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <map>

#include <gtest/gtest.h>
#include <stdexcept>

namespace vexashelltest {
namespace {

// A layout code is a decimal number whose digits name panes from top to bottom: 1 is the calendar,
// 2 the to-dos, 3 the notes, so 213 stacks to-dos, calendar and notes. The second setting picks
// the form: 0 stacks the panes, and a digit shows that one pane alone with a row of buttons. The
// fixture works on global settings and registrations, so whatever SetUp changes has to be put back
// by TearDown.
class SideBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        ResetAnaliticsForTesting();
        for (auto& enabled : ModuleEnabled) enabled = true;
        Settings::Options::StoreStatistics = true;
        OfflineMode = false;
        // The sink gets every usage report; only the SideBar ones are kept, so Usage can be
        // compared as a whole. Like the pane callbacks below, it captures this and must not
        // outlive the fixture.
        SetAnaliticsSink([this](const QString& Name, const QString& Value, const QString&) {
            if (Name == u"SideBar") Usage << Value;
        });
        // Each digit gets two callbacks: one makes the pane, the other receives the undo stack for
        // it. The digit is captured by value because the callbacks run long after the loop has
        // ended.
        for (int digit = 1; digit <= 3; ++digit)
            RegisterSideBarPane(digit, [this, digit](QWidget* Parent) -> QWidget* {
                // Thrown before the widget exists, so a failing pane leaves nothing behind to
                // delete. The default FailingDigit of 0 matches none of the digits 1 to 3.
                if (digit == FailingDigit) throw std::runtime_error("pane failed");
                auto* pane = new FakeModule(Parent);
                pane->setObjectName(QStringLiteral("Pane%1").arg(digit));
                return pane;
            }, [this](QWidget* Pane, TUndoStack* Stack) { UndoStacks[Pane] = Stack; });
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
        Form->resize(1000, 800);
        Form->show();
        QApplication::processEvents();
        // Assigned directly instead of through ChangeViewMode, so no module switch runs here. From
        // now on the form reads the vmCalendar entry of each layout setting, the one that Set
        // writes.
        Form->FViewMode = vmCalendar;
    }
    void TearDown() override {
        // The form goes first, while the registrations, the sink and the members they write to
        // still exist.
        Form.reset();
        // The registered callbacks hold a pointer to this fixture, so they have to be gone before
        // the next test makes its own.
        for (int digit = 1; digit <= 3; ++digit) RegisterSideBarPane(digit, nullptr);
        for (auto& enabled : ModuleEnabled) enabled = true;
        SetAnaliticsSink({});
        ResetAnaliticsForTesting();
        Settings::Options::StoreStatistics.Reset();
        for (TIntListSetting* s : {&Settings::Layout::SubFormsOrder, &Settings::Layout::SubFormSwitchable,
                                   &Settings::Layout::SubCalHeight, &Settings::Layout::SubToDosHeight,
                                   &Settings::Layout::SubNotesHeight})
            s->Reset();
        ResetShellStateForTesting();
    }
    // Changes the calendar module's entry and keeps those of the other modules. A list shorter
    // than ViewCount is filled up with zeros first, so that the index is valid; the setting takes
    // the list as a whole.
    static void Set(TIntListSetting& Setting, int Value) {
        QList<int> values = Setting;
        while (values.size() < ViewCount) values << 0;
        values[vmCalendar] = Value;
        Setting = values;
    }
    // Each host carries in its Tag property the digit of the pane it holds, so the result reads
    // like the layout code: hosts for code 21 give {2, 1}.
    QList<int> HostTags() const {
        QList<int> tags;
        for (QWidget* host : Form->FSubPanels) tags << host->property("Tag").toInt();
        return tags;
    }
    std::unique_ptr<TMainForm> Form;
    // The undo stack each pane was given last.
    std::map<QWidget*, TUndoStack*> UndoStacks;
    QStringList Usage;
    // The digit whose pane throws while being made; 0 lets them all succeed.
    int FailingDigit = 0;
};

// The 3 in 213 drops out with its module, which leaves 2 and 1. Two panes take the second and
// third host, so Sub1Pan is the one that stays hidden.
TEST_F(SideBarTest, withNotesOffTheToDosShowOverTheCalendar) {
    ModuleEnabled[miNotes] = false;
    Set(Settings::Layout::SubFormsOrder, 213);
    Set(Settings::Layout::SubFormSwitchable, 0);
    Form->UpdateSideBar();
    EXPECT_FALSE(Form->SubFormPan->isHidden());
    EXPECT_EQ(Form->FSubPanels, QList<QWidget*>({Form->Sub2Pan, Form->Sub3Pan}));
    EXPECT_EQ(HostTags(), QList<int>({2, 1}));
    EXPECT_TRUE(Form->Sub1Pan->isHidden());
    // The report names the module, then after a space the panes really shown, in their order and
    // without the one switched off.
    EXPECT_EQ(Usage, QStringList({QStringLiteral("Calendar ToDo,Calendar")}));
    ASSERT_TRUE(Form->FSideBarPanes[2]);
    EXPECT_EQ(Form->FSideBarPanes[2]->parentWidget(), Form->Sub2Pan);
    // FSubForm points to the top pane, here the to-dos.
    EXPECT_EQ(Form->FSubForm, Form->FSideBarPanes[2].data());
    EXPECT_EQ(Form->FSideBarDepth, 0);
}

TEST_F(SideBarTest, theSharedCallOfModulesAndDialogsRebuildsTheSideBar) {
    // Starting from a hidden side bar makes sure that its showing up later is the work of the
    // shared call alone, which gets no form passed.
    Set(Settings::Layout::SubFormsOrder, 0);
    Form->UpdateSideBar();
    ASSERT_TRUE(Form->SubFormPan->isHidden());
    // What the to-do filters and the options' Apply call after a change.
    Set(Settings::Layout::SubFormsOrder, 21);
    Set(Settings::Layout::SubFormSwitchable, 0);
    ::UpdateSideBar();
    EXPECT_FALSE(Form->SubFormPan->isHidden());
    EXPECT_EQ(HostTags(), QList<int>({2, 1}));
}

TEST_F(SideBarTest, codeZeroHidesTheSideBar) {
    Set(Settings::Layout::SubFormsOrder, 0);
    Form->UpdateSideBar();
    EXPECT_TRUE(Form->SubFormPan->isHidden());
    EXPECT_TRUE(Form->FSubPanels.isEmpty());
}

// Registering nullptr takes the window away from digit 1. As it is the only digit in the code,
// nothing is left to show and the whole side bar hides, as with code 0.
TEST_F(SideBarTest, aPaneWithoutAWindowCountsAsSwitchedOff) {
    RegisterSideBarPane(1, nullptr);
    Set(Settings::Layout::SubFormsOrder, 1);
    Form->UpdateSideBar();
    EXPECT_TRUE(Form->SubFormPan->isHidden());
}

// Choice 3 does not occur in code 21, so the rebuild falls back to the first digit, 2, and writes
// it back to the setting. Both hosts stay in FSubPanels with their tags; the switch form only
// hides the one not chosen.
TEST_F(SideBarTest, aSwitchChoiceNotInTheCodeBecomesTheTopPane) {
    Set(Settings::Layout::SubFormsOrder, 21);
    Set(Settings::Layout::SubFormSwitchable, 3);
    Form->UpdateSideBar();
    EXPECT_FALSE(Form->SubSwitchPan->isHidden());
    EXPECT_EQ(Settings::Layout::SubFormSwitchable.Get().value(vmCalendar), 2);
    EXPECT_FALSE(Form->Sub2Pan->isHidden());
    EXPECT_TRUE(Form->Sub3Pan->isHidden());
    EXPECT_EQ(HostTags(), QList<int>({2, 1}));
}

TEST_F(SideBarTest, repeatedDigitsCountOnceSoNoHostStaysEmpty) {
    struct TCase {
        int Order;
        QList<int> Tags;
    };
    // The first occurrence of a digit counts, and digits without a pane are passed over. 2213
    // gives 2, 1, 3; 2213 - 3 is 2210, whose 0 names no pane; in 2912 the 9 is skipped and the
    // last 2 is a repeat, which leaves 2 and 1.
    const TCase cases[] = {{2213, {2, 1, 3}}, {11, {1}}, {2213 - 3, {2, 1}}, {2912, {2, 1}}};
    for (const TCase& c : cases) {
        Set(Settings::Layout::SubFormsOrder, c.Order);
        Form->UpdateSideBar();
        EXPECT_EQ(HostTags(), c.Tags) << c.Order;
    }
}

TEST_F(SideBarTest, threeTallPanesShrinkInProportionAndNoneGoesNegative) {
    Set(Settings::Layout::SubFormsOrder, 123);
    Set(Settings::Layout::SubFormSwitchable, 0);
    for (int windowHeight : {1400, 500, 320}) {
        Form->resize(1000, windowHeight);
        Form->UpdateSideBar();
        QApplication::processEvents();
        // The hosts' resizes store heights of their own: 300 each again.
        for (TIntListSetting* s :
             {&Settings::Layout::SubCalHeight, &Settings::Layout::SubToDosHeight, &Settings::Layout::SubNotesHeight})
            Set(*s, 300);
        // Read after the layout has settled and before the next rebuild, so that the expected
        // height rests on the same room the rebuild has to share out.
        const int client = Form->SubFormPan->contentsRect().height();
        Form->UpdateSideBar();
        // The stored heights and the two splitters between the panes.
        ASSERT_FALSE(Form->Splitter1->isHidden());
        ASSERT_FALSE(Form->Splitter3->isHidden());
        const int sum = 900 + Form->Splitter1->height() + Form->Splitter3->height();
        // Integer division, rounding down as the form does. With splitters of 4 pixels each the
        // sum is 908: a client height of 908 or more leaves 300 per pane, while 454 gives 454 *
        // 300 / 908 = 150.
        const int expected = client >= sum ? 300 : client * 300 / sum;
        // The rebuild sets the limit at once, so it can be compared before any event is handled.
        // The real height follows with the layout and is compared only after processEvents.
        EXPECT_EQ(Form->Sub1Pan->maximumHeight(), expected) << windowHeight;
        EXPECT_EQ(Form->Sub2Pan->maximumHeight(), expected) << windowHeight;
        QApplication::processEvents();
        EXPECT_EQ(Form->height(), windowHeight) << "the panes never hold the window taller";
        for (QWidget* host : Form->FSubPanels) EXPECT_GE(host->height(), 0) << windowHeight;
        EXPECT_EQ(Form->Sub1Pan->height(), expected) << windowHeight;
    }
}

// Squeezing may change only what is on screen. The stored width of 200 and height of 300 have to
// survive the small window, since they are what the side bar returns to when the window grows.
TEST_F(SideBarTest, aSmallWindowSqueezesTheSideBarAndGrowingGivesItsRoomBack) {
    Set(Settings::Layout::SubFormsOrder, 21);
    Set(Settings::Layout::SubFormSwitchable, 0);
    Set(Settings::Layout::SubToDosHeight, 300);
    QList<int> widths = Settings::Layout::ShowSubWidth;
    while (widths.size() < ViewCount) widths << 0;
    widths[vmCalendar] = 200;
    Settings::Layout::ShowSubWidth = widths;
    Form->UpdateSideBar();
    QApplication::processEvents();
    ASSERT_EQ(Form->SubFormPan->width(), 200);
    ASSERT_EQ(Form->Sub2Pan->height(), 300);
    const struct {
        QSize Window;
        bool Small;
    } steps[] = {{{500, 300}, true}, {{1000, 800}, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Small ? "small" : "grown again");
        Form->resize(step.Window);
        // A window system may apply a resize later than the call, so the measuring waits until the
        // window really has the new height.
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->height() == step.Window.height(); }, 5000));
        QApplication::processEvents();
        QApplication::processEvents();
        // The three widgets lie side by side, so the sum does not depend on how the width is
        // shared among them. For an area of 480 the side bar may take at most 161, and the module
        // keeps at least 319 less the splitter's width.
        const int area = Form->FormPan->width() + Form->Splitter2->width() + Form->SubFormPan->width();
        if (step.Small) {
            // The module keeps two thirds of what there is.
            EXPECT_LE(Form->SubFormPan->width(), area / 3 + 1);
            EXPECT_GE(Form->FormPan->width(), area * 2 / 3 - Form->Splitter2->width() - 1);
            EXPECT_LT(Form->Sub2Pan->height(), 300);
        } else {
            EXPECT_EQ(Form->SubFormPan->width(), 200);
            EXPECT_EQ(Form->Sub2Pan->height(), 300) << "the to-do pane is as tall as before";
        }
    }
    EXPECT_EQ(Settings::Layout::SubToDosHeight.Get().value(vmCalendar), 300);
    // TearDown does not cover the width setting, so the test resets it itself.
    Settings::Layout::ShowSubWidth.Reset();
}

// The exception reaches the caller, but what the rebuild changes for its duration has to be undone
// on the way out: the depth counter, the detached handlers and the painting of FormPan, which
// would otherwise stay frozen. The second call shows that a later rebuild still places all three
// panes.
TEST_F(SideBarTest, aFailingPaneLeavesTheWindowUsable) {
    Set(Settings::Layout::SubFormsOrder, 213);
    FailingDigit = 1;
    EXPECT_THROW(Form->UpdateSideBar(), std::runtime_error);
    EXPECT_EQ(Form->FSideBarDepth, 0);
    EXPECT_TRUE(Form->FSideBarHandlersAttached);
    EXPECT_TRUE(Form->FormPan->updatesEnabled());
    FailingDigit = 0;
    Form->UpdateSideBar();
    EXPECT_EQ(HostTags(), QList<int>({2, 1, 3}));
}

TEST_F(SideBarTest, aResizedHostStoresItsPanesHeightForTheModule) {
    Set(Settings::Layout::SubFormsOrder, 21);
    Set(Settings::Layout::SubFormSwitchable, 0);
    Form->UpdateSideBar();
    // The handler is called by hand after each change of size, so nothing here waits for the
    // layout. It serves every host, and the pane inside decides which setting is written: 222 goes
    // to the to-dos in Sub2Pan, 111 to the calendar in Sub3Pan.
    Form->Sub2Pan->setFixedHeight(222);
    Form->Sub3PanResize(Form->Sub2Pan);
    Form->Sub3Pan->resize(Form->Sub3Pan->width(), 111);
    Form->Sub3PanResize(Form->Sub3Pan);
    EXPECT_EQ(Settings::Layout::SubToDosHeight.Get().value(vmCalendar), 222);
    EXPECT_EQ(Settings::Layout::SubCalHeight.Get().value(vmCalendar), 111);
    EXPECT_EQ(Settings::Layout::SubNotesHeight.Get().value(vmCalendar), Settings::Layout::SubNotesHeight.Default().value(vmCalendar));
    // In switch mode nothing is stored.
    Form->SubSwitchableExecute();
    // Turning the switch form on starts with the top pane, so 0 becomes 2 for code 21.
    // SubSwitchableUpdate answers true for the stacked form and false for the switch form.
    EXPECT_EQ(Settings::Layout::SubFormSwitchable.Get().value(vmCalendar), 2);
    EXPECT_FALSE(Form->SubSwitchableUpdate());
    Form->Sub2Pan->setFixedHeight(50);
    Form->Sub3PanResize(Form->Sub2Pan);
    // The 50 is not taken over: in the switch form a host's height says nothing about the stacked
    // one, and storing it would spoil the 222 needed on the way back.
    EXPECT_EQ(Settings::Layout::SubToDosHeight.Get().value(vmCalendar), 222);
    Form->SubSwTasksMouseDown(1);
    EXPECT_EQ(Settings::Layout::SubFormSwitchable.Get().value(vmCalendar), 1);
    EXPECT_FALSE(Form->Sub3Pan->isHidden());
    EXPECT_TRUE(Form->Sub2Pan->isHidden());
    Form->SubSwitchableExecute();
    EXPECT_TRUE(Form->SubSwitchableUpdate());
}

TEST_F(SideBarTest, theFocusInAPaneCountsAsTheSideBars) {
    Set(Settings::Layout::SubFormsOrder, 21);
    Set(Settings::Layout::SubFormSwitchable, 0);
    Form->UpdateSideBar();
    QApplication::processEvents();
    Form->activateWindow();
    auto* inPane = new QPushButton(Form->FSideBarPanes[2]);
    inPane->show();
    inPane->setFocus();
    QApplication::processEvents();
    // Some platforms, such as offscreen ones, may not give the focus to a window; then there is
    // nothing to judge and the test is skipped.
    if (QApplication::focusWidget() != inPane) GTEST_SKIP() << "no keyboard focus on this platform";
    EXPECT_TRUE(Form->SidebarFocused());
    Form->NavGroups[0]->setFocusPolicy(Qt::StrongFocus);
    Form->NavGroups[0]->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(Form->SidebarFocused());
}

// Taking the calendar out turns 21 into 2. The choice that named it becomes -1 and not 0, because
// 0 would mean the stacked form. The second toggle adds the 1 at the end again, which gives 21.
TEST_F(SideBarTest, theCalendarPaneToggleFreesItsSwitchChoice) {
    Set(Settings::Layout::SubFormsOrder, 21);
    Set(Settings::Layout::SubFormSwitchable, 1);
    Form->ViewCalendarsExecute();
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmCalendar), 2);
    EXPECT_EQ(Settings::Layout::SubFormSwitchable.Get().value(vmCalendar), -1);
    Form->ViewCalendarsExecute();
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmCalendar), 21);
}

TEST_F(SideBarTest, theMiniCalendarMovesTheCalendarKeepingItsTimeOfDay) {
    Set(Settings::Layout::SubFormsOrder, 1);
    Form->UpdateSideBar();
    ASSERT_TRUE(Form->FSideBarPanes[1]);
    vexatest::TCalendarShellFake calendarModule;
    vexatest::TCalendarPaneShellFake calendarPane;
    // A date is a count of days with the time of day as its fraction, so .75 is 18:00. Picking the
    // day 46010.0 must keep that fraction, which gives 46010.75.
    calendarPane.DateTime = 46000.75;
    Form->CalendarDateChanged(46010.0);
    ASSERT_EQ(calendarModule.Dates.size(), 1);
    EXPECT_DOUBLE_EQ(calendarModule.Dates[0], 46010.75);

    ModuleRegistration modules;
    for (int i = 0; i < ViewCount; ++i) modules.Fake(i);
    EnsureShellControls(*Form);
    // The double click has to lead back to the calendar, so another module must be shown first.
    // The fakes registered for every view let the switch run.
    Form->ChangeViewMode(vmTasks, false);
    Form->CalendarDateDblClick();
    EXPECT_EQ(Form->FViewMode, vmCalendar);
}

// A module switch shows the module first: panes the session has not made
// yet come with the next turn of the event loop, into hosts that already
// took their room; made panes are placed at once, and a queued rebuild
// whose module is no longer shown makes nothing.
TEST_F(SideBarTest, aSwitchMakesNewPanesAfterTheModuleAndPlacesMadeOnesAtOnce) {
    ModuleRegistration modules;
    for (int i = 0; i < ViewCount; ++i) modules.Fake(i);
    EnsureShellControls(*Form);
    // Like Set, but for the module passed in, since each module has its own code in the list.
    const auto order = [](int Module, int Code) {
        QList<int> values = Settings::Layout::SubFormsOrder;
        while (values.size() < ViewCount) values << 0;
        values[Module] = Code;
        Settings::Layout::SubFormsOrder = values;
    };
    order(vmTasks, 23);
    order(vmNotes, 0);
    order(vmContacts, 23);

    // Left before the queued rebuild runs: nothing is made for it.
    Form->ChangeViewMode(vmTasks, false);
    EXPECT_FALSE(Form->FSideBarPanes[2]);
    EXPECT_FALSE(Form->FSideBarPanes[3]);
    EXPECT_FALSE(Form->Sub2Pan->isHidden()) << "the host takes its room before its pane comes";
    EXPECT_FALSE(Form->Sub3Pan->isHidden());
    Form->ChangeViewMode(vmNotes, false);
    QApplication::processEvents();
    EXPECT_FALSE(Form->FSideBarPanes[2]);
    EXPECT_FALSE(Form->FSideBarPanes[3]);
    EXPECT_TRUE(Form->SubFormPan->isHidden());

    // Staying: the panes come with the next turn of the event loop.
    Form->ChangeViewMode(vmTasks, false);
    // Still empty before the event loop turns; the same check after processEvents finds the panes
    // made.
    EXPECT_FALSE(Form->FSideBarPanes[2]);
    QApplication::processEvents();
    ASSERT_TRUE(Form->FSideBarPanes[2]);
    ASSERT_TRUE(Form->FSideBarPanes[3]);
    EXPECT_EQ(Form->FSideBarPanes[2]->parentWidget(), Form->Sub2Pan);
    EXPECT_EQ(Form->FSideBarPanes[3]->parentWidget(), Form->Sub3Pan);
    EXPECT_EQ(Form->FSubForm, Form->FSideBarPanes[2].data());
    EXPECT_TRUE(Form->FSideBarPanes[2]->isVisible());
    // The cast holds because the fixture registers no other kind of pane than FakeModule.
    const auto* made = static_cast<FakeModule*>(Form->FSideBarPanes[2].data());
    EXPECT_EQ(made->Reloads, 1) << "the late rebuild loads the new pane once";

    // Made panes go to the next module's hosts within the switch.
    Form->ChangeViewMode(vmContacts, false);
    EXPECT_EQ(Form->FSideBarPanes[2].data(), made);
    EXPECT_TRUE(Form->FSideBarPanes[2]->isVisible());
    EXPECT_TRUE(Form->FSideBarPanes[3]->isVisible());
    // Checked before any event is handled: the second load happened inside the switch. The same
    // number after processEvents shows that no further rebuild was queued.
    EXPECT_EQ(made->Reloads, 2);
    QApplication::processEvents();
    EXPECT_EQ(made->Reloads, 2) << "no late rebuild when every pane was there";
    EXPECT_EQ(Form->FSideBarDepth, 0);
}

// A drag of a splitter by the mouse, Delta pixels along its axis.
void DragSplitter(QWidget* Splitter, QPoint Delta) {
    const QPoint from = Splitter->rect().center();
    const QPoint to = from + Delta;
    const auto send = [Splitter](QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
        QMouseEvent event(Type, QPointF(At), QPointF(Splitter->mapToGlobal(At)), Button, Buttons, Qt::NoModifier);
        QApplication::sendEvent(Splitter, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // In Qt a move names no button as its cause and lists the held ones separately; the release is
    // the other way round, with its button as the cause and none held any more.
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
}

TEST_F(SideBarTest, thePanesTakeTheShownModulesUndoStackAndTheCalendarPaneItsModule) {
    struct UndoModule : FakeModule {
        using FakeModule::FakeModule;
        // Only an address to compare with. It points to no real undo stack and must not be
        // followed; the fixture's callback merely stores it.
        TUndoStack* Stack = reinterpret_cast<TUndoStack*>(this);
        TUndoStack* GetUndoStack() override { return Stack; }
    } module(nullptr);
    std::map<QWidget*, TUndoStack*>& stacks = UndoStacks;
    vexatest::TCalendarPaneShellFake calendarPane;
    const std::vector<int>& owners = calendarPane.Owners;
    // Drops what earlier rebuilds may have recorded, so that the size of 2 below counts just the
    // panes of this one.
    stacks.clear();
    Set(Settings::Layout::SubFormsOrder, 21);
    Form->FActiveForm = &module;
    Form->UpdateSideBar();
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(stacks[Form->FSideBarPanes[1]], module.Stack);
    EXPECT_EQ(stacks[Form->FSideBarPanes[2]], module.Stack);
    EXPECT_EQ(owners, std::vector<int>({vmCalendar})) << "told when made";
    // This also takes the local module out of the form, which lives on until TearDown. The lookup
    // below finds the entry recorded before, so the null comes from the rebuild handing it over
    // and not from a missing key.
    Form->FActiveForm = nullptr;
    Form->UpdateSideBar();
    EXPECT_EQ(stacks[Form->FSideBarPanes[2]], nullptr);
    EXPECT_EQ(owners, std::vector<int>({vmCalendar, vmCalendar})) << "and at every rebuild";
}

TEST_F(SideBarTest, theSplittersShowWithTheirPanesAndKeepEveryPaneAtItsMinimum) {
    Set(Settings::Layout::SubFormSwitchable, 0);
    struct TCase {
        int Order;
        bool Splitter1, Splitter3, Splitter2;
    };
    // Splitter1 lies between the first and second host, Splitter3 between the second and third,
    // and Splitter2 between the module area and the side bar. Two panes therefore need only
    // Splitter3, a single one needs neither of the inner two, and code 0 hides them all.
    const TCase cases[] = {{123, true, true, true}, {21, false, true, true}, {3, false, false, true}, {0, false, false, false}};
    for (const TCase& c : cases) {
        Set(Settings::Layout::SubFormsOrder, c.Order);
        Form->UpdateSideBar();
        EXPECT_EQ(!Form->Splitter1->isHidden(), c.Splitter1) << c.Order;
        EXPECT_EQ(!Form->Splitter3->isHidden(), c.Splitter3) << c.Order;
        EXPECT_EQ(!Form->Splitter2->isHidden(), c.Splitter2) << c.Order;
    }
    Set(Settings::Layout::SubFormsOrder, 123);
    Form->UpdateSideBar();
    QApplication::processEvents();
    const int s100 = ScaleByDPI(100);
    // The top pane: never below 100, never so tall that the others get less than 100.
    DragSplitter(Form->Splitter1, QPoint(0, -1000));
    EXPECT_EQ(Form->Sub1Pan->height(), s100);
    EXPECT_EQ(Settings::Layout::SubCalHeight.Get().value(vmCalendar), s100) << "the drag stores the pane's height";
    DragSplitter(Form->Splitter1, QPoint(0, 2000));
    // The top pane grows at the cost of the last one, which stops at its minimum, while the middle
    // one keeps its height. With a client height of 700, splitters of 4 and a middle pane of 100,
    // the top one ends at 700 - 4 - 100 - 4 - 100 = 492.
    const int client = Form->SubFormPan->contentsRect().height();
    EXPECT_EQ(Form->Sub1Pan->height(),
              client - Form->Splitter1->height() - Form->Sub2Pan->height() - Form->Splitter3->height() - s100);
    // The middle pane.
    DragSplitter(Form->Splitter1, QPoint(0, -1000));
    DragSplitter(Form->Splitter3, QPoint(0, -1000));
    EXPECT_EQ(Form->Sub2Pan->height(), s100);
    EXPECT_EQ(Settings::Layout::SubToDosHeight.Get().value(vmCalendar), s100);
    // The width: dragging left widens the side bar, at least 123 wide, and
    // the module area keeps its minimum.
    Form->FormPan2->setMinimumWidth(300);
    const int width = Form->SubFormPan->width();
    DragSplitter(Form->Splitter2, QPoint(-40, 0));
    EXPECT_EQ(Form->SubFormPan->width(), width + 40);
    EXPECT_EQ(Settings::Layout::ShowSubWidth.Get().value(vmCalendar), width + 40);
    DragSplitter(Form->Splitter2, QPoint(1000, 0));
    EXPECT_EQ(Form->SubFormPan->width(), ScaleByDPI(123));
    // The sum stays the same during a drag. With an area of 900, a splitter of 4 and the minimum
    // of 300 set above, the side bar stops at 596.
    const int area = Form->FormPan->width() + Form->Splitter2->width() + Form->SubFormPan->width();
    DragSplitter(Form->Splitter2, QPoint(-5000, 0));
    EXPECT_EQ(Form->SubFormPan->width(), area - Form->Splitter2->width() - 300);
    Form->FormPan2->setMinimumWidth(0);
    Settings::Layout::ShowSubWidth.Reset();
}

TEST_F(SideBarTest, thePanesCloseButtonsSitInTheirTopRightCornersAndClose) {
    Set(Settings::Layout::SubFormsOrder, 213);
    Set(Settings::Layout::SubFormSwitchable, 0);
    Form->UpdateSideBar();
    QApplication::processEvents();
    for (int digit : {2, 3}) {
        QToolButton* button = digit == 2 ? Form->SubCloseBtn : Form->SubNotesCloseBtn;
        QWidget* pane = Form->FSideBarPanes[size_t(digit)];
        ASSERT_TRUE(pane);
        ASSERT_FALSE(button->isHidden()) << digit;
        const QPoint corner = pane->mapTo(Form->SubFormPan, QPoint(pane->width(), 0));
        // QRect::topRight gives the last column inside the rectangle, one less than left plus
        // width, hence the added pixel.
        EXPECT_EQ(button->geometry().topRight() + QPoint(1, 0), corner) << digit;
        // childAt returns the topmost child at a point, so getting the button proves that the pane
        // does not cover it.
        EXPECT_EQ(Form->SubFormPan->childAt(button->geometry().center()), button) << "in front of the pane";
    }
    // A taller to-do pane moves the notes pane and its button with it.
    DragSplitter(Form->Splitter3, QPoint(0, 30));
    QWidget* notes = Form->FSideBarPanes[3];
    EXPECT_EQ(Form->SubNotesCloseBtn->y(), notes->mapTo(Form->SubFormPan, QPoint(0, 0)).y());
    // The to-do pane's button closes the to-do pane.
    Form->SubCloseBtn->click();
    // Closing takes the pane's digit out of the code and leaves the others in order: 213 becomes
    // 13, and closing the notes then leaves 1.
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmCalendar), 13);
    QApplication::processEvents();
    EXPECT_TRUE(Form->SubCloseBtn->isHidden());
    Form->SubNotesCloseBtn->click();
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmCalendar), 1);
    EXPECT_TRUE(Form->SubNotesCloseBtn->isHidden());
}

TEST_F(SideBarTest, theMiniCalendarsCloseButtonFollowsItsHostAndTheSwitchChoice) {
    vexatest::TCalendarPaneShellFake calendarPane;
    int& calendars = calendarPane.CalendarCount;
    calendars = 2;
    Set(Settings::Layout::SubFormsOrder, 21);
    Set(Settings::Layout::SubFormSwitchable, 0);
    Form->UpdateSideBar();
    QApplication::processEvents();
    QToolButton* button = Form->SubCalCloseBtn;
    ASSERT_FALSE(button->isHidden());
    // The calendar pane lies in the second host: its top right corner.
    EXPECT_EQ(Form->Sub3Pan->property("Tag").toInt(), 1);
    EXPECT_EQ(button->pos(), QPoint(Form->Sub3Pan->x() + Form->Sub3Pan->width() - button->width(), Form->Sub3Pan->y()));
    DragSplitter(Form->Splitter3, QPoint(0, 25));
    EXPECT_EQ(button->y(), Form->Sub3Pan->y());
    // No calendar shown: no button.
    calendars = 0;
    // Changing the fake's count tells the form nothing, so the handler is called to look again.
    // Without a host it still brings the close button up to date.
    Form->Sub3PanResize(nullptr);
    EXPECT_TRUE(button->isHidden());
    // Switch mode: only while the calendar pane is the choice.
    calendars = 2;
    Set(Settings::Layout::SubFormSwitchable, 2);
    Form->UpdateSideBar();
    EXPECT_TRUE(button->isHidden());
    Form->SubSwTasksMouseDown(1);
    QApplication::processEvents();
    EXPECT_FALSE(button->isHidden());
    // The button does the same as the calendar toggle: the 1 leaves the code, and the choice that
    // named it becomes -1.
    button->click();
    EXPECT_EQ(Settings::Layout::SubFormsOrder.Get().value(vmCalendar), 2);
    EXPECT_EQ(Settings::Layout::SubFormSwitchable.Get().value(vmCalendar), -1);
    EXPECT_TRUE(button->isHidden());
}

TEST_F(SideBarTest, theSwitchButtonsKeepTheHostOrderAndMarkTheChoice) {
    Set(Settings::Layout::SubFormsOrder, 21);
    Set(Settings::Layout::SubFormSwitchable, 2);
    Form->UpdateSideBar();
    QApplication::processEvents();
    // The array is indexed by pane digit, whatever the order on screen. The calendar's button
    // bears the object name SubSwTasks, so go by the index and not by that name.
    QToolButton* calendar = Form->SubSwitchButtons[1];
    QToolButton* todos = Form->SubSwitchButtons[2];
    EXPECT_EQ(calendar->objectName(), QStringLiteral("SubSwTasks"));
    EXPECT_FALSE(todos->isHidden());
    EXPECT_FALSE(calendar->isHidden());
    EXPECT_TRUE(Form->SubSwitchButtons[3]->isHidden());
    EXPECT_LT(todos->x(), calendar->x()) << "to-dos first, as in the code 21";
    // The chosen pane's button carries the accent bar at its foot.
    const auto accentAtFoot = [](QToolButton* Button) {
        const QImage image = Button->grab().toImage();
        // The position comes from the image's own size, which is in device pixels and can differ
        // from the widget's size on a scaled display.
        return image.pixelColor(image.width() / 2, image.height() - 2) == QColor(0x01, 0x76, 0xD1);
    };
    EXPECT_TRUE(accentAtFoot(todos));
    EXPECT_FALSE(accentAtFoot(calendar));
    // A press chooses its pane; the right button does not.
    QTest::mousePress(calendar, Qt::RightButton);
    EXPECT_EQ(Settings::Layout::SubFormSwitchable.Get().value(vmCalendar), 2);
    // Only a press is sent, without a release, so the choice has to be made on the press itself.
    QTest::mousePress(calendar, Qt::LeftButton);
    EXPECT_EQ(Settings::Layout::SubFormSwitchable.Get().value(vmCalendar), 1);
    EXPECT_FALSE(Form->Sub3Pan->isHidden());
    EXPECT_TRUE(Form->Sub2Pan->isHidden());
    EXPECT_TRUE(accentAtFoot(calendar));
    // The width splitter continues the switch row at its foot.
    QImage splitter = Form->Splitter2->grab().toImage();
    const int foot = splitter.height() - 1;
    EXPECT_EQ(splitter.pixelColor(splitter.width() / 2 + 1, foot),
              Form->SubSwitchPan->palette().color(QPalette::Window));
    EXPECT_EQ(splitter.pixelColor(splitter.width() / 2 + 1, splitter.height() / 2), ToQColor(clWindow));
    // The first row above the switch row. With a splitter 700 high and a switch row of 24 the foot
    // is 699, the row covers 676 to 699, and 675 is checked here.
    EXPECT_EQ(splitter.pixelColor(splitter.width() / 2 + 1, foot - Form->SubSwitchPan->height()), ToQColor(clScrollBar));
    // The order 12 puts the calendar's button first.
    Set(Settings::Layout::SubFormsOrder, 12);
    Form->UpdateSideBar();
    QApplication::processEvents();
    EXPECT_LT(calendar->x(), todos->x());
}

} // namespace
} // namespace vexashelltest
