// The calendar window's own services through the main window: the calendars
// tree in the side panel choosing where new events go, the holiday days the
// planners ask for, the paper clip of message 1225, undo in the find box
// and in the planner, a failed store followed by a working refill, the
// preview splitter's snap, the quick-add switch, the toolbar's default
// layout and the add-account chooser for calendars.
#include "modules/calendar/tests/TasksFormFixture.h"

#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "modules/calendar/CalendarWindowServices.h"
#include "modules/calendar/CalendarsList.h"
#include "modules/calendar/TasksFormServices.h"
#include "ui/foundation/ToolbarLayout.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "testing/SyncAccountsShellFake.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

using namespace calendarwindowtest;

// Follows one focused calendar through the tree, the window and the shell interface, then checks
// the filter and the guard against nested reloads.
TEST_F(TasksFormTest, theCalendarsTreeChoosesTheCalendarOfNewEventsAndItsChecksFilterTheViews) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint32 home = AddCalendar(QStringLiteral("Home"), 0x00FF00);
    AddEvent(work, QStringLiteral("Stand-up"), At(TestToday, 9), At(TestToday, 10));
    AddEvent(home, QStringLiteral("Dentist"), At(TestToday, 15), At(TestToday, 16));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w && w->Services);
    auto* tree = dynamic_cast<TCalendarsTree*>(w->CalendarsVT);
    ASSERT_TRUE(tree) << "the side panel holds the calendars tree";
    EXPECT_EQ(tree, w->Services->CalendarsTree);
    // Loaded while the main window held its updates: the tree paints again after.
    EXPECT_TRUE(tree->updatesEnabled());
    ASSERT_TRUE(tree->FindCalendarNode(home).isValid());
    ASSERT_TRUE(WaitShown({QStringLiteral("Stand-up"), QStringLiteral("Dentist")}));

    // The focused calendar is where new events go, and the account is its own.
    w->LoadCalendars(QString::number(home));
    EXPECT_EQ(w->FocusedCalendarID(), home);
    // AddCalendar sets no account, so the account expected here is 1.
    EXPECT_EQ(w->FocusedAccountID(), 1);
    EXPECT_EQ(w->GetDefaultidCalendar(), home);
    // The main window asks the same through the module's interface.
    ICalendarShell* shellCalendar = ShellInterface<ICalendarShell>();
    ASSERT_TRUE(shellCalendar);
    ICalendarShell& shell = *shellCalendar;
    EXPECT_EQ(shell.CalendarDefaultCalendar(w), home);
    EXPECT_EQ(shell.CalendarViewMode(w), w->TasksViewMode());
    // Unticking a calendar hides its events in the planner at once.
    tree->CalendarsVTChecked(tree->FindCalendarNode(home), false);
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("Stand-up")});
    w->SaveData();
    w->LoadCalendars(QString::number(work));
    EXPECT_EQ(w->FocusedCalendarID(), work);
    // The date crosses the interface as a plain number of days: TestToday plus 1 is 18 June, and
    // the same number must come back.
    shell.SetCalendarDate((TestToday.Value() + 1));
    EXPECT_DOUBLE_EQ(shell.CalendarCurrentDate(w), (TestToday.Value() + 1));
    // Message 1226 reloads the view, but not while a reload runs.
    const int before = w->RefillCount();
    w->FLoading = true;
    w->Services->Message1226();
    EXPECT_EQ(w->RefillCount(), before);
    w->FLoading = false;
    w->Services->Message1226();
    EXPECT_EQ(w->RefillCount(), before + 1);
    // Convert to event belongs to the side bar's to-do pane: hidden while it lacks the focus.
    w->Services->SaveAsTaskUpdate();
    EXPECT_FALSE(w->SaveAsTaskAct->isVisible());
}

TEST_F(TasksFormTest, aDayCoveredByAHolidayEventIsAHolidayInEveryPlannerComputedOncePerRefill) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // The holiday flag belongs to the category, and the event becomes a holiday only by carrying
    // that category; its title plays no part.
    TCategoryList categories(Main());
    TCategory* holiday = categories.AddNew();
    holiday->SetName(QStringLiteral("Public holiday"));
    holiday->SetIsHoliday(true);
    categories.Store(false);
    qint64 hid = 0;
    {
        // The inner scope ends this list before OpenCalendar destroys the connection it was built
        // on.
        TTaskList list(Main());
        TTask* e = list.AddNew();
        e->SetidCalendar(work);
        e->SetTitle(QStringLiteral("Midsummer"));
        e->SetStartTime(TestToday + 2);
        // The end is exclusive: from TestToday + 2 to TestToday + 3 covers 19 June alone, so 20
        // June must not count as a holiday below.
        e->SetEndTime(TestToday + 3);
        e->SetAllDay(true);
        e->Category().SetidCategory(holiday->idCategory());
        e->Store(false);
        hid = e->idItem();
    }
    // An event without the category on 17 June serves as the counterexample: its day must stay an
    // ordinary one.
    AddEvent(work, QStringLiteral("Ordinary"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w && w->Services);
    for (int mode : {2, 1, 10, 3, 0}) {
        // Only mode 0 moves the date, to 19 June, and it comes last in the list so that the other
        // modes run with the date unmoved.
        if (mode == 0) TTasksForm::SetCalendarDate(TestToday + 2);
        w->SetTasksViewMode(mode);
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return calendarprobe::HasPlanItem(*w, hid); }, 10000)) << mode;
        // Taken once the item is shown, so the difference below covers just the four questions
        // that follow; computing per question could raise it by four.
        const int refills = w->Services->HolidayRefills();
        EXPECT_TRUE(calendarprobe::PlannerHoliday(*w, (TestToday.Value() + 2))) << mode;
        // Adding 0.5 asks about noon on 19 June, so the answer must depend on the day and not on
        // an exact match with midnight.
        EXPECT_TRUE(calendarprobe::PlannerHoliday(*w, (TestToday.Value() + 2) + 0.5)) << mode;
        EXPECT_FALSE(calendarprobe::PlannerHoliday(*w, (TestToday.Value() + 3))) << mode;
        EXPECT_FALSE(calendarprobe::PlannerHoliday(*w, TestToday.Value())) << mode;
        // Every asked day of one refill comes from one computation.
        EXPECT_LE(w->Services->HolidayRefills() - refills, 1) << mode;
    }
}

TEST_F(TasksFormTest, anAttachmentAddedElsewhereGivesThePlanItemItsPaperClipAndRemovingItTakesItAway) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Review"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Review")}));
    EXPECT_FALSE(calendarprobe::PlanHasIcon(*w, id, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("minutes.txt"));
    {
        // The scope closes the file, which flushes its text to disk before StoreFromFile reads it
        // by path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("minutes");
    }
    {
        // Stored straight through the database and not through the window, so the mark is expected
        // only after the message below.
        TAttachmentList attachments(Main(), id);
        attachments.AddNew()->StoreFromFile(path);
    }
    const int refills = w->RefillCount();
    QEvent added(QEvent::Type(1225));
    // sendEvent delivers the event before it returns, so the icon can be checked on the next line
    // without waiting.
    QApplication::sendEvent(w, &added);
    EXPECT_TRUE(calendarprobe::PlanHasIcon(*w, id, 0));
    EXPECT_EQ(w->RefillCount(), refills) << "the mark comes without a reload";
    // Deletes the row directly and then sends the same message again: the handler has to look the
    // state up anew, as merely adding a mark would leave the clip in place.
    Main().ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idParent=:P0"), id, false);
    QEvent gone(QEvent::Type(1225));
    QApplication::sendEvent(w, &gone);
    EXPECT_FALSE(calendarprobe::PlanHasIcon(*w, id, 0));
}

TEST_F(TasksFormTest, undoGoesToTheFindBoxFirstAndElseToTheModulesStack) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint32 home = AddCalendar(QStringLiteral("Home"));
    const qint64 id = AddEvent(work, QStringLiteral("Review"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w && w->Services && w->GetUndoStack());
    ASSERT_TRUE(WaitShown({QStringLiteral("Review")}));
    // The move is recorded on the window's own undo stack, the one UndoExecute must fall back to
    // when no edit box has the focus.
    MoveEventsToCalendar(QString::number(id), w->Tasks(), home, w->GetUndoStack());
    // Reads the calendar from the database, so each undo and redo is judged by what was stored.
    const auto calendarOf = [&] {
        return Main().ReadFieldAsInteger(QStringLiteral("select Calendar from Tasks where idTask=:P0"), id);
    };
    ASSERT_EQ(calendarOf(), home);
    // A widget becomes the application's focus widget only in an active window, so activation has
    // to come before the focus checks.
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    // Typing in an edit box: Ctrl+Z undoes the typing, not the move.
    auto* find = new QLineEdit(w->SearchBar);
    find->show();
    find->setFocus();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return QApplication::focusWidget() == find; }, 5000));
    QTest::keyClicks(find, QStringLiteral("abc"));
    w->Services->UndoExecute();
    EXPECT_EQ(find->text(), QString());
    EXPECT_EQ(calendarOf(), home);
    // In the planner the module's stack undoes the move.
    w->ActivePlannerWidget()->setFocus();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return QApplication::focusWidget() == w->ActivePlannerWidget(); }, 5000));
    EXPECT_TRUE(w->Services->UndoUpdate());
    w->Services->UndoExecute();
    EXPECT_EQ(calendarOf(), work);
    EXPECT_TRUE(w->Services->RedoUpdate());
    w->Services->RedoExecute();
    EXPECT_EQ(calendarOf(), home);
    // Deleting a child takes it off its parent, so SearchBar will not delete it again when the
    // window closes.
    delete find;
}

TEST_F(TasksFormTest, aFailedStoreRevertsThePlanItemAndTheNextRefillStillRuns) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Locked"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Locked")}));
    // The exception must exist before the trigger that names it can be created.
    vexatest::ExecuteImmediate(*Main().DB(), QStringLiteral("create exception TASKS_TEST_REFUSED 'refused by the test'"));
    vexatest::ExecuteImmediate(
        *Main().DB(),
        QStringLiteral("create trigger TASKS_TEST_REFUSE for TASKS before update as begin "
                       "if (old.IDTASK = %1) then exception TASKS_TEST_REFUSED; end")
            .arg(id));
    // The error has to reach the caller, yet the window must have cleaned up on the way: flag
    // cleared, plan item back at 9:00, and the stored start untouched.
    EXPECT_ANY_THROW(calendarprobe::SetTimesAndSave(*w, id, At(TestToday, 11), At(TestToday, 12)));
    // A flag left set would block later reloads, as message 1226 is ignored while FLoading is
    // true.
    EXPECT_FALSE(w->FLoading) << "the loading flag is cleared";
    EXPECT_DOUBLE_EQ(calendarprobe::PlanStart(*w, id), At(TestToday, 9).Value()) << "the plan item went back";
    EXPECT_DOUBLE_EQ(StartOf(id).Value(), At(TestToday, 9).Value());
    // The next refill runs and shows a new event.
    const int refills = w->RefillCount();
    AddEvent(work, QStringLiteral("After"), At(TestToday, 14), At(TestToday, 15));
    w->EventAlert(QStringLiteral("TASK"));
    ASSERT_TRUE(WaitShown({QStringLiteral("Locked"), QStringLiteral("After")}));
    // Only growth is checked, because one alert may lead to more than one refill.
    EXPECT_GT(w->RefillCount(), refills);
}

TEST_F(TasksFormTest, thePreviewSplitterCollapsesThePaneBelowSixtyPixelsAndHidesItsTabs) {
    // Set before the window opens, with the pane's size then kept in TasksHeight.
    Settings::Tasks::Vertical.Set(false);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w && w->Services);
    w->SetTasksViewMode(4);
    QApplication::processEvents();
    const QList<int> sizes = w->Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // The test later gives the pane 150 and 30 pixels, so the total must leave room for the other
    // side as well.
    ASSERT_GT(total, 200);
    // The method returns the size to use: 59 is under the limit and becomes 1, while 120 passes
    // unchanged.
    EXPECT_EQ(w->Services->Splitter1CanResize(59), 1);
    EXPECT_EQ(w->Services->Splitter1CanResize(120), 120);
    w->Splitter1->setSizes({total - 150, 150});
    w->Services->Splitter1Moved();
    // Compared with the size the splitter reports and not with 150, since QSplitter may adjust the
    // sizes it is asked for.
    EXPECT_EQ(Settings::Layout::TasksHeight.Get(), w->Splitter1->sizes().value(1));
    EXPECT_TRUE(w->PrevTabBtnsPnl->isVisibleTo(w->PreviewPnl));
    w->Splitter1->setSizes({total - 30, 30});
    // At 30 pixels the end of a drag must collapse the pane, leaving at most 1 pixel.
    w->Services->Splitter1Dragged();
    EXPECT_LE(w->Splitter1->sizes().value(1), 1);
    // isVisibleTo asks whether the tabs would show if PreviewPnl did, so the answer does not
    // depend on whether the panel itself is on screen.
    EXPECT_FALSE(w->PrevTabBtnsPnl->isVisibleTo(w->PreviewPnl));
    EXPECT_FALSE(w->PageControl1->isVisibleTo(w->PreviewPnl));
    Settings::Layout::TasksHeight.Reset();
    Settings::Tasks::Vertical.Reset();
}

TEST_F(TasksFormTest, theQuickAddSwitchActsOnlyInTheListAndTheTabsSwitchThePages) {
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w && w->Services && w->QuickAddBarAct);
    const bool was = Settings::Tasks::QuickAdd.Get();
    // The popup handler brings the action up to date, so it is called again after the view mode
    // changes.
    w->Services->SplitModeMIPopup();
    EXPECT_FALSE(w->QuickAddBarAct->isEnabled());
    w->SetTasksViewMode(4);
    w->Services->SplitModeMIPopup();
    EXPECT_TRUE(w->QuickAddBarAct->isEnabled());
    EXPECT_EQ(w->QuickAddBarAct->isChecked(), was);
    // One trigger must flip both the stored setting and the tick; comparing with the earlier value
    // keeps the test independent of the default.
    w->QuickAddBarAct->trigger();
    EXPECT_EQ(Settings::Tasks::QuickAdd.Get(), !was);
    EXPECT_EQ(w->QuickAddBarAct->isChecked(), !was);
    Settings::Tasks::QuickAdd.Reset();
    // The tab buttons switch the preview pages and show which one is up.
    w->ReferencesTabBtn->click();
    EXPECT_EQ(w->PageControl1->currentWidget(), w->ReferencesTS);
    EXPECT_TRUE(w->ReferencesTabBtn->isChecked());
    EXPECT_FALSE(w->MainTabBtn->isChecked());
    w->AttachmTabBtn->click();
    EXPECT_EQ(w->PageControl1->currentWidget(), w->AttachmTS);
    w->MainTabBtn->click();
    EXPECT_EQ(w->PageControl1->currentWidget(), w->NotesTS);
    EXPECT_TRUE(w->MainTabBtn->isChecked());
}

TEST_F(TasksFormTest, theModuleToolbarStartsInItsDefaultLayoutAndCustomisingBackStoresNothing) {
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w && w->Services);
    EXPECT_EQ(GetToolbarLayout(w->TopTB, false), CalendarDefaultToolbarLayout);
    // The week button and its arrow leave together.
    int relayouts = 0;
    // Counts the layout notices. Two are expected at the end: one for removing the button and one
    // for customising.
    w->Services->Toolbar->Relayout = [&] { ++relayouts; };
    w->TopPan->show();
    // The menu is opened at a point on the toolbar, so the arrow needs a real position; the width
    // gives the buttons room.
    w->TopTB->resize(1400, 40);
    QAction* arrow = w->findChild<QAction*>(QStringLiteral("WeekViewArrow"));
    ASSERT_TRUE(arrow && w->TopTB->widgetForAction(arrow));
    w->Services->TopTBContextMenu(w->TopTB->widgetForAction(arrow)->geometry().center());
    // The click lands on the arrow, but the target is the week action at index 1, and removing
    // that hides both.
    EXPECT_EQ(w->Services->Toolbar->RemoveTarget(), w->ViewActions.value(1));
    w->Services->Toolbar->RemoveTBItemMI->trigger();
    EXPECT_FALSE(w->ViewActions.value(1)->isVisible());
    EXPECT_FALSE(arrow->isVisible());
    EXPECT_FALSE(Settings::Tasks::MainToolbarOrder.Get().isEmpty());
    // The module operation customises; back to the default stores an empty order.
    w->Services->Toolbar->Customize = [](QToolBar* Toolbar, const QString& DefOrder, bool&) {
        SetToolbarLayout(Toolbar, DefOrder, false, false);
        return true;
    };
    w->CustomzToolbar();
    // Back at the default, the stored order is empty and not a copy of the default layout.
    EXPECT_EQ(Settings::Tasks::MainToolbarOrder.Get(), QString());
    EXPECT_EQ(relayouts, 2);
    Settings::Tasks::MainToolbarOrder.Reset();
    Settings::Tasks::MainToolbarHideText.Reset();
}

TEST_F(TasksFormTest, addingAnAccountFromTheCalendarsListAsksForCalendarAccounts) {
    // Created before the window opens, so that it is there to record the request for an account.
    vexatest::TSyncAccountsShellFake accounts;
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w && w->Services);
    // popup() returns at once, unlike exec(), so the entry's visibility can be checked while the
    // menu is open.
    w->Services->CalendarsTree->AddNewCalPM->popup(QPoint());
    EXPECT_TRUE(w->Services->CalendarsTree->AC2->isVisible());
    w->Services->CalendarsTree->AddNewCalPM->hide();
    w->Services->CalendarsTree->AC2Click();
    // The whole list is compared, so a second request would fail the test just as a wrong kind
    // would.
    EXPECT_EQ(accounts.AddAccountsKinds, std::vector<int>{3});
}

} // namespace
