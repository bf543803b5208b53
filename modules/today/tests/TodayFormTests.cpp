// The Today window over the program database with its real panes on
// offscreen widgets: where the contact dates go for the panes shown, the
// new-item button, the stored widths, the customised-view bar and its
// links, the commands handed to the focused pane, the printout's items and
// the program-wide undo stack and window handle.
#include "modules/today/TodayFrm.h"

#include "core/db/DBEvents.h"
#include "core/items/Calendar.h"
#include "core/items/Contact.h"
#include "core/items/Task.h"
#include "core/items/ItemHelpers.h"
#include "modules/today/ContSubForm.h"
#include "modules/today/TasksSubFrm.h"
#include "modules/today/tests/ToDosSubFixture.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/TagText.h"
#include "testing/ReportShellFake.h"
#include "ui/shell/ShellServices.h"
#include "testing/MailAccountsShellFake.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QToolButton>

namespace {

using vexatest::ToDosSubTest;

// Builds on the tasks pane's fixture, which supplies the database, the fixed day and the to-do
// helpers, and adds the Today window with contacts and events to show in it. Settings, module
// switches and hooks are shared by the whole process, so what SetUp changes TearDown has to put
// back.
class TodayFormTest : public ToDosSubTest {
protected:
    // The mail accounts as the module asks them.
    vexatest::TMailAccountsShellFake MailAccountsShell;
    void SetUp() override {
        // The base comes first because the database and the shared state it prepares are needed by
        // what follows.
        ToDosSubTest::SetUp();
        // Captions are looked up by number, and the tests compare them literally. In the entry
        // with bars the position counts from zero: Today is 1, Later is 7 and No date is 8.
        SetLangTexts({{20, QStringLiteral("Edit")},
                      {121, QStringLiteral("Calendar")},
                      {212, QStringLiteral("New contact")},
                      {1962, QStringLiteral("Overdue|Today|Tomorrow|This week|Next week|Later this month|"
                                            "Next month|Later|No date|Completed|Not started|Started")},
                      {2004, QStringLiteral("The view is customized")},
                      {2006, QStringLiteral("private items hidden")},
                      {2008, QStringLiteral("completed events hidden")},
                      {2009, QStringLiteral("completed tasks hidden")},
                      {2028, QStringLiteral("event category filter")},
                      {2029, QStringLiteral("task category filter")},
                      {2030, QStringLiteral("event tag filter")},
                      {2031, QStringLiteral("task tag filter")},
                      {2032, QStringLiteral("calendar filter")},
                      {2220, QStringLiteral("New event")},
                      {2221, QStringLiteral("New to-do")},
                      {2222, QStringLiteral("New note")},
                      {6200, QStringLiteral("New message")},
                      {16830, QStringLiteral("New password entry")}});
        for (auto& enabled : ModuleEnabled) enabled = true;
        for (TBoolSetting* s : {&Settings::Today::Task, &Settings::Today::ToDo, &Settings::Today::Mail,
                                &Settings::Today::Anniversaries})
            s->Set(true);
        Settings::Today::TasksHideCompl = false;
        Settings::Options::HideCustomViewBar = 0;
        Settings::Layout::TodayMessagesWidth = 250;
        Settings::Layout::TodayToDosWidth = 300;
        // The hook captures the fixture itself. It has to be cleared in TearDown, or a later call
        // would write into a destroyed object.
        TTodayForm::NewItemHook = [this](int ItemType) { NewItems << ItemType; };
        // Marks the contact dates as out of date, so the next update reads them afresh and does
        // not show what an earlier test had loaded.
        ContactDatesChanged = true;
    }
    void TearDown() override {
        // The window goes first, while the database and the settings its panes use are still
        // there. The base class takes those down last.
        Form.reset();
        TTodayForm::NewItemHook = nullptr;
        TTasksSubForm::TodayPaneActiveHook = nullptr;
        for (auto& enabled : ModuleEnabled) enabled = true;
        for (TBoolSetting* s : {&Settings::Today::Task, &Settings::Today::ToDo, &Settings::Today::Mail,
                                &Settings::Today::Anniversaries, &Settings::Today::TasksHideCompl})
            s->Reset();
        for (TIntSetting* s : {&Settings::Layout::TodayMessagesWidth, &Settings::Layout::TodayToDosWidth}) s->Reset();
        Settings::Options::HideCustomViewBar.Reset();
        ContactDatesChanged = true;
        ToDosSubTest::TearDown();
    }

    // Makes the window on the first call and only updates it on later ones, which is how the tests
    // apply a changed setting. Width and Height count just when the window is made; a test that
    // needs another size has to reset Form first.
    TTodayForm& Shown(int Width = 1000, int Height = 700) {
        if (!Form) {
            Form = std::make_unique<TTodayForm>();
            Form->resize(Width, Height);
            Form->show();
        }
        Form->UpdateData();
        return *Form;
    }
    // A contact with a birthday today, so that the contact-dates pane has a row.
    qint64 AddBirthdayToday(const QString& Name = QStringLiteral("Ann")) {
        TContactList list(*Program);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, Name);
        // The fixture's day is a 10 May, so a birthday on 10 May 1990 falls on today whatever its
        // year.
        c->SetFieldByID(15, ContactDateToStr(TDateTime::EncodeDate(1990, 5, 10)));
        c->Store(false);
        ContactDatesChanged = true;
        return c->idItem();
    }
    // An event of today in a calendar of its own, stored by another user.
    qint64 AddEventToday(const QString& Title, int Priority = 0) {
        // The calendar is made with the first event and shared by the later ones of the same test.
        // It is selected, so that its events are among those displayed.
        if (!FCalendar) {
            TCalendarList calendars(*DB);
            TCalendar* c = calendars.AddNew();
            c->SetName(QStringLiteral("Work"));
            c->SetSelected(true);
            c->Store(false);
            FCalendar = qint32(c->idItem());
        }
        TTaskList list(*DB);
        TTask* e = list.AddNew();
        e->SetidCalendar(FCalendar);
        e->SetTitle(Title);
        // Times are fractions of a day: 14.0 / 24 is two o'clock in the afternoon, and the event
        // lasts an hour. Written as 14 / 24 the division would be one of integers and give
        // midnight.
        e->SetStartTime(Today + 14.0 / 24);
        e->SetEndTime(Today + 15.0 / 24);
        if (Priority != 0) e->SetPriority(Priority);
        e->Store(false);
        return e->idItem();
    }
    // Returns object names in the menu's order, so a comparison checks the order too. An action's
    // visibility is a flag of its own, and the menu need not be open for it.
    static QStringList VisibleItems(QMenu* Menu) {
        QStringList out;
        for (QAction* a : Menu->actions())
            if (a->isVisible()) out << a->objectName();
        return out;
    }

    std::unique_ptr<TTodayForm> Form;
    QList<int> NewItems;
    qint32 FCalendar = 0;
};

// ---- Placement of the contact dates ------------------------------------------------------

TEST_F(TodayFormTest, contactDatesGoUnderTheMailColumnTheTasksTheEventsOrFillThePage) {
    AddBirthdayToday();
    const struct {
        bool Task, ToDo, Mail;
        const char* Host;
        int Height; // -1: fills its host
    } cases[] = {{true, true, true, "EdgePan", -1},
                 {true, true, false, "ToDosPan", 150},
                 {false, true, false, "ToDosPan", 150},
                 {true, false, false, "TasksPan", 157},
                 {false, false, false, "Panel2", -1}};
    for (const auto& c : cases) {
        // The same window serves all the rounds, so the pane has to move from one parent to the
        // next and not just start out in the right place.
        Settings::Today::Task = c.Task;
        Settings::Today::ToDo = c.ToDo;
        Settings::Today::Mail = c.Mail;
        TTodayForm& w = Shown();
        QApplication::processEvents();
        SCOPED_TRACE(c.Host);
        ASSERT_TRUE(w.ContPan->isVisible());
        EXPECT_EQ(w.ContPan->parentWidget()->objectName(), QLatin1String(c.Host));
        const QWidget* host = w.ContPan->parentWidget();
        if (c.Height >= 0) {
            EXPECT_EQ(w.ContPan->height(), c.Height);
            // A widget's geometry is given in its parent's coordinates, so it can be compared
            // directly with the host's own rectangle.
            EXPECT_EQ(w.ContPan->geometry().bottom(), host->rect().bottom());
        } else {
            // Without a mail pane the contact dates take the whole mail column.
            EXPECT_EQ(w.ContPan->geometry(), host->rect());
        }
        EXPECT_EQ(w.TasksPan->isVisible(), c.Task);
        EXPECT_EQ(w.ToDosPan->isVisible(), c.ToDo);
        EXPECT_EQ(w.EdgePan->isVisible(), c.Mail);
    }
}

TEST_F(TodayFormTest, contactDatesWithNothingToShowAreHidden) {
    // No contact exists yet, so the pane stays hidden although its setting is on. Later the
    // setting alone hides it although there is a birthday to show.
    TTodayForm& w = Shown();
    EXPECT_FALSE(w.ContPan->isVisible());
    AddBirthdayToday();
    Shown();
    EXPECT_TRUE(w.ContPan->isVisible());
    Settings::Today::Anniversaries = false;
    Shown();
    EXPECT_FALSE(w.ContPan->isVisible());
}

// ---- The new-item button -------------------------------------------------------------------

TEST_F(TodayFormTest, newItemButtonCreatesTheFirstKindSwitchedOnAndOffersTheOthers) {
    // The button takes the first kind whose module is on, and the menu lists the remaining ones.
    // With the calendar off the button itself makes to-dos, so both the menu's to-do item and the
    // second to-do button disappear. With just passwords left the menu is empty.
    const struct {
        const char* Disabled; // modules switched off
        const char* Caption;
        int ItemType;
        QStringList DropDown;
        bool SecondToDoButton;
    } cases[] = {
        {"", "New event", itTask,
         {"NewToDoTBI", "NewNoteTBI", "NewContTBI", "NewMessageTBI", "NewPassTBI"}, true},
        {"Calendar", "New to-do", itToDo, {"NewNoteTBI", "NewContTBI", "NewMessageTBI", "NewPassTBI"}, false},
        {"Calendar,ToDo,Notes,Contacts,Mail", "New password entry", itPassEntry, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        DecodeDisabledModules(QString::fromLatin1(c.Disabled));
        TTodayForm& w = Shown();
        EXPECT_EQ(w.NewItemBtn->text(), QLatin1String(c.Caption));
        EXPECT_EQ(VisibleItems(w.NewItemsPM), c.DropDown);
        EXPECT_EQ(w.NewToDo2TBI->isVisible(), c.SecondToDoButton);
        // Emptied in each round, so the list compared below holds the result of this one click.
        NewItems.clear();
        w.NewItemBtn->click();
        EXPECT_EQ(NewItems, QList<int>{c.ItemType});
    }
    // An empty list of disabled modules switches them all on again.
    DecodeDisabledModules(QString());
}

TEST_F(TodayFormTest, newMessageItemIsListedButDisabledWithoutADefaultAccount) {
    qint64 account = 0;
    // The fake answers with the variable, captured by reference. Setting it to 7 later is enough
    // to make an account appear at the next update.
    MailAccountsShell.DefaultAccount = [&account](TDB&) { return account; };
    TTodayForm& w = Shown();
    EXPECT_TRUE(w.NewMessageTBI->isVisible());
    EXPECT_FALSE(w.NewMessageTBI->isEnabled());
    account = 7;
    Shown();
    EXPECT_TRUE(w.NewMessageTBI->isEnabled());
}

// ---- Widths ---------------------------------------------------------------------------------

TEST_F(TodayFormTest, saveDataStoresOnlyTheWidthsOfColumnsBesideAnother) {
    // With the events off, the tasks pane fills the room that is left. Its width then depends on
    // the window and is not one the user chose, so the stored 310 must survive SaveData while the
    // mail column's 260 becomes 280.
    Settings::Today::Task = false;
    Settings::Layout::TodayMessagesWidth = 260;
    Settings::Layout::TodayToDosWidth = 310;
    TTodayForm& w = Shown();
    // Sets the width a dragged splitter would leave behind. ArrangePanel2 has to run before
    // SaveData, so that the panels are laid out with it.
    w.FEdgeWidth = 280;
    w.ArrangePanel2();
    w.SaveData();
    EXPECT_EQ(Settings::Layout::TodayMessagesWidth.Get(), 280);
    EXPECT_EQ(Settings::Layout::TodayToDosWidth.Get(), 310);
    // All three shown: both widths are kept.
    Settings::Today::Task = true;
    Shown();
    // The 310 that was left alone while the events were hidden is now the width the pane gets.
    EXPECT_EQ(w.ToDosPan->width(), 310);
    EXPECT_EQ(w.EdgePan->width(), 280);
    w.FToDosWidth = 330;
    w.ArrangePanel2();
    w.SaveData();
    EXPECT_EQ(Settings::Layout::TodayToDosWidth.Get(), 330);
}

TEST_F(TodayFormTest, splittersKeepRoomForTheEventsAndRefuseTooWideAMailColumn) {
    TTodayForm& w = Shown(1000, 700);
    // Tasks pane: with the mail column small sizes pass, large ones leave
    // 228 pixels and the mail column.
    EXPECT_EQ(w.Splitter2CanResize(100), 100);
    // With a mail column of 250, for example, the limit is 1000 - 228 - 250 = 522, and a request
    // for 900 is cut down to that.
    EXPECT_EQ(w.Splitter2CanResize(900), 1000 - 228 - w.EdgePan->width());
    // Mail column beside both panes: too wide is refused, not limited.
    EXPECT_EQ(w.Splitter1CanResize(200), 200);
    // One pixel beyond the limit. With a tasks pane of 300 the limit is 472, so 473 is answered
    // with -1, which refuses the move.
    EXPECT_EQ(w.Splitter1CanResize(1000 - 228 - w.ToDosPan->width() + 1), -1);
    Settings::Today::ToDo = false;
    Shown();
    // With the tasks pane off the rule is another one: the request for 900 is not refused but
    // reduced to 775.
    EXPECT_EQ(w.Splitter1CanResize(900), 1000 - 225);
}

// ---- The customised-view bar ------------------------------------------------------------------

TEST_F(TodayFormTest, barWithOneFilterReadsTheTitleAndOneLink) {
    TTodayForm& w = Shown();
    EXPECT_FALSE(w.CustomizedPnl->isVisible());
    Settings::Today::HideCompl = true;
    Shown();
    ASSERT_TRUE(w.CustomizedPnl->isVisible());
    // The text in href is the name that the click handler is later given, so it has to match one
    // of the names CustomizedLblURLClick knows.
    EXPECT_EQ(w.CustomizedLbl->Caption(),
              QStringLiteral("The view is customized:  <a href=\"completed_todos\">completed tasks hidden</a>"));
    // The bar's panels lose their top line while it shows.
    EXPECT_EQ(w.ToDosPan->layout()->contentsMargins().top(), 0);
    // Its close button switches it off for Today.
    w.CustHideBtn->click();
    EXPECT_FALSE(w.CustomizedPnl->isVisible());
    // The setting is a set of bits and the lowest one stands for Today, hence the test of a single
    // bit and not of the whole value.
    EXPECT_TRUE(Settings::Options::HideCustomViewBar.Get() & 1u);
    // With the bar gone the panel gets its one-pixel top line back.
    EXPECT_EQ(w.ToDosPan->layout()->contentsMargins().top(), 1);
}


TEST_F(TodayFormTest, barLinksOpenTheirMenuItemAndClearTheirFilter) {
    TTodayForm& w = Shown();
    TTasksSubForm& events = *w.FTasksSubForm;
    TToDosSubForm& todos = *w.FToDosSubForm;
    const struct {
        const char* Link;
        std::function<void()> Set;
        QAction* Item;
        std::function<bool()> Cleared;
    } cases[] = {
        {"completed_tasks", [] { Settings::Today::TasksHideCompl = true; }, w.CustomizedShowComplTasksMI,
         [] { return !Settings::Today::TasksHideCompl.Get(); }},
        {"completed_todos", [] { Settings::Today::HideCompl = true; }, w.CustomizedShowComplToDosMI,
         [] { return !Settings::Today::HideCompl.Get(); }},
        {"tags_tasks", [&] { events.TagsFiltered() = QStringList{QStringLiteral("home")}; },
         w.CustomizedClearTasksMI, [&] { return events.TagsFiltered().isEmpty(); }},
        {"categories_tasks", [&] { events.View().SetShowCategories({QStringLiteral("7")}); },
         w.CustomizedClearTasksMI, [&] { return events.View().ShowCategories().isEmpty(); }},
        {"tags_todos", [&] { todos.TagsFiltered() = QStringList{QStringLiteral("home")}; },
         w.CustomizedClearToDosMI, [&] { return todos.TagsFiltered().isEmpty(); }},
        {"categories_todos", [&] { todos.View().SetShowCategories({QStringLiteral("7")}); },
         w.CustomizedClearToDosMI, [&] { return todos.View().ShowCategories().isEmpty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link);
        c.Set();
        // The filters are set directly in the panes' data, which does not rebuild the bar, so the
        // test asks for it.
        w.UpdateCustomizedPnl();
        ASSERT_TRUE(w.CustomizedPnl->isVisible());
        EXPECT_TRUE(w.CustomizedLbl->Caption().contains(QStringLiteral("href=\"%1\"").arg(QLatin1String(c.Link))));
        w.CustomizedLblURLClick(QString::fromLatin1(c.Link));
        // The menu is shared by the links. A click must leave visible just the item that belongs
        // to its link and hide those of the earlier rounds.
        EXPECT_EQ(VisibleItems(w.CustomizedPM), QStringList{c.Item->objectName()});
        // The click has opened the menu as a popup. It is closed before the action is triggered
        // directly.
        w.CustomizedPM->hide();
        c.Item->trigger();
        EXPECT_TRUE(c.Cleared());
        // The bar disappears only when no filter remains. This also shows that a round leaves
        // nothing behind for the next one.
        EXPECT_FALSE(w.CustomizedPnl->isVisible());
    }
}

// ---- Commands ----------------------------------------------------------------------------------

TEST_F(TodayFormTest, commandsGoToThePaneWhoseListHasTheFocus) {
    const qint64 first = InsertToDo(QStringLiteral("Call Bob"));
    const qint64 second = InsertToDo(QStringLiteral("Write report"));
    const qint64 event = AddEventToday(QStringLiteral("Stand-up"));
    TTodayForm& w = Shown();
    // The panes fill in the background, so the test lets events run until both lists have their
    // rows, for 20 seconds at the longest.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return w.FToDosSubForm->ToDosVT->model()->rowCount() >= 2 &&
                   w.FTasksSubForm->GetDisplayed().contains(QString::number(event));
        },
        20000));
    // Qt gives keyboard focus only within the active window. Without this the checks of the
    // focused pane would fail.
    QApplication::setActiveWindow(&w);

    // Neither list focused: no pane answers.
    w.FTasksSubForm->TasksVT->clearFocus();
    EXPECT_EQ(w.GetSelection(false), QString());

    // The tasks pane's list.
    w.FToDosSubForm->ToDosVT->setFocus();
    ASSERT_TRUE(w.ToDosFocused());
    EXPECT_FALSE(w.EventsFocused());
    w.SelectAllAction->trigger();
    const QStringList selected = w.GetSelection(false).split(u',');
    // Compared as sets, because the order in which the selected ids are returned does not matter
    // here.
    EXPECT_EQ(QSet<QString>(selected.begin(), selected.end()),
              (QSet<QString>{QString::number(first), QString::number(second)}));
    w.UpdateCommands();
    EXPECT_TRUE(w.CopyAction->isEnabled());
    w.CompletedAction->trigger();
    EXPECT_EQ(Column(QStringLiteral("Completion"), first), 100);
    EXPECT_EQ(Column(QStringLiteral("Completion"), second), 100);

    // The events pane's list: its event is completed, the to-dos are left alone.
    w.FTasksSubForm->TasksVT->setFocus();
    ASSERT_TRUE(w.EventsFocused());
    EXPECT_FALSE(w.ToDosFocused());
    // Makes the first event below today's header the current row but leaves the selection alone,
    // which is what NoUpdate does. The selected event then comes from the command and not from
    // this preparation.
    w.FTasksSubForm->TasksVT->selectionModel()->setCurrentIndex(w.FTasksSubForm->DayHeaderNode(0).model()->index(
                                                                    0, 0, w.FTasksSubForm->DayHeaderNode(0)),
                                                                QItemSelectionModel::NoUpdate);
    w.SelectAllAction->trigger();
    EXPECT_EQ(w.GetSelection(false), QString::number(event));
    w.CompletedAction->trigger();
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select Completion from Tasks where idTask=:P0"), event), 100);
    EXPECT_EQ(Column(QStringLiteral("Completion"), first), 100);
}

TEST_F(TodayFormTest, selectionsAreMirroredBetweenThePanesOnlyWhileTodayIsShown) {
    QStringList elsewhere;
    // Has to be set before the module is installed. The module puts its own hook in front and
    // passes a selection on to this one while Today is hidden, which the end of the test relies
    // on.
    TToDosSubForm::SelectRecordsHook = [&elsewhere](const QString& IDs) { elsewhere << IDs; };
    InstallTodayModule();
    const qint64 todo = InsertToDo(QStringLiteral("Call Bob"));
    const qint64 event = AddEventToday(QStringLiteral("Stand-up"));
    TTodayForm& w = Shown();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return FindNodeByID(w.FToDosSubForm->ToDosVT, todo).isValid() &&
                   w.FTasksSubForm->GetDisplayed().contains(QString::number(event));
        },
        20000));
    // The tasks pane's selection reaches the events pane, and back.
    TToDosSubForm::SelectRecordsHook(QString::number(event));
    EXPECT_EQ(w.FTasksSubForm->GetSelection(false), QString::number(event));
    ASSERT_TRUE(w.FTasksSubForm->MirrorSelection);
    w.FTasksSubForm->MirrorSelection(QString::number(todo));
    EXPECT_EQ(w.FToDosSubForm->GetSelection(false), QString::number(todo));
    // As long as Today is shown the selection stays between its two panes, and the earlier hook
    // hears nothing.
    EXPECT_TRUE(elsewhere.isEmpty());
    // Hidden, the Today window lets the selection go where it went before.
    w.hide();
    TToDosSubForm::SelectRecordsHook(QString::number(todo));
    EXPECT_EQ(elsewhere, QStringList{QString::number(todo)});
}

// ---- Program-wide state ------------------------------------------------------------------------

TEST_F(TodayFormTest, oneUndoStackForBothPanesResetWhenTheThreadsStop) {
    TTodayForm& w = Shown();
    TUndoStack* stack = TTodayForm::TodayUndoStack();
    ASSERT_TRUE(stack);
    // The same object is reached through the window and both panes, so a change made in either can
    // be undone from one place.
    EXPECT_EQ(w.GetUndoStack(), stack);
    EXPECT_EQ(w.FTasksSubForm->UndoStack(), stack);
    EXPECT_EQ(w.FToDosSubForm->GetUndoStack(), stack);
    const qint64 id = InsertToDo(QStringLiteral("Call Bob"));
    TToDoList list(*Program);
    list.Load(QString::number(id));
    stack->AddItems(QString::number(id), list, TItemAction::iaModify);
    EXPECT_TRUE(stack->CanUndo());
    // Undo entries must not outlive the stop of the threads. The event empties the stack but
    // leaves the object itself in place, as the pointer comparison at the end shows.
    TDBEvents::DoEvent(dbeStopThreads);
    EXPECT_FALSE(stack->CanUndo());
    // A new window and a reload make no second stack.
    Form.reset();
    Shown();
    EXPECT_EQ(TTodayForm::TodayUndoStack(), stack);
    EXPECT_EQ(Form->FToDosSubForm->GetUndoStack(), stack);
}

TEST_F(TodayFormTest, windowHandleOnlyWhileShownAndPanesPostTheBarRebuild) {
    TTodayForm& w = Shown();
    EXPECT_EQ(TTodayForm::TodayWindow().data(), &w);
    EXPECT_EQ(TTasksSubForm::TodayWindow.data(), &w);
    Settings::Today::HideCompl = true;
    // A changed setting alone does not rebuild the bar, so the later check proves that the event
    // did it.
    ASSERT_FALSE(w.CustomizedPnl->isVisible());
    // The event is made with new because postEvent takes ownership and the queue deletes it after
    // delivery. An event on the stack must not be posted.
    QCoreApplication::postEvent(TTodayForm::TodayWindow(), new QEvent(QEvent::Type(WM_TODAY_PANELOADED)));
    // Delivers the events waiting for this window at once, so the test need not run the whole
    // event loop.
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_TRUE(w.CustomizedPnl->isVisible());
    w.hide();
    // Hiding is enough to clear both handles. The window object still exists at this point, so
    // they tell whether Today is shown and not whether it was made.
    EXPECT_TRUE(TTodayForm::TodayWindow().isNull());
    EXPECT_TRUE(TTasksSubForm::TodayWindow.isNull());
}

// ---- Printing --------------------------------------------------------------------------------

TEST_F(TodayFormTest, reportLoadsExactlyTheDisplayedItems) {
    const qint64 todo = InsertToDo(QStringLiteral("Call Bob"));
    // Completed 30 days ago and hidden by the setting below. It is in the database but not in the
    // pane, so it must not turn up in the report either.
    InsertToDo(QStringLiteral("Done long ago"), 0, 100, Now - 30);
    const qint64 event = AddEventToday(QStringLiteral("Stand-up"));
    Settings::Today::HideCompl = true;
    TTodayForm& w = Shown();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !w.FToDosSubForm->GetDisplayed().isEmpty() &&
                   w.FTasksSubForm->GetDisplayed().contains(QString::number(event));
        },
        20000));
    QStringList reportedEvents, reportedToDos;
    // Starts at -1, so that the 0 expected at the end can only come from a call of the report.
    int contactDates = -1;
    vexatest::TReportShellFake reports;
    reports.OnTodayReport = [&](QObject*, TTaskView& TaskView, TToDoView& ToDoView, QObject* Folders,
                                           const std::vector<TContactDate>& Dates, bool) {
        EXPECT_EQ(Folders, nullptr);
        for (qsizetype i = 0; i < TaskView.Tasks().Count(); ++i)
            reportedEvents << QString::number(TaskView.Tasks().Get(i)->idItem());
        for (qsizetype i = 0; i < ToDoView.ToDos().Count(); ++i)
            reportedToDos << QString::number(ToDoView.ToDos().Get(i)->idItem());
        contactDates = int(Dates.size());
    };
    // The report gets views of its own and loads them from the ids on display, so the panes' lists
    // are not touched.
    TTaskView taskView(*Program);
    TToDoView toDoView(*Program, 3);
    w.CreateReport(nullptr, taskView, toDoView, false);
    EXPECT_EQ(reportedToDos, QStringList{QString::number(todo)});
    const QStringList displayed = w.FTasksSubForm->GetDisplayed().split(u',', Qt::SkipEmptyParts);
    // The events are compared as sets, as the report may list them in another order than the pane
    // does.
    EXPECT_EQ(QSet<QString>(reportedEvents.begin(), reportedEvents.end()),
              QSet<QString>(displayed.begin(), displayed.end()));
    EXPECT_EQ(contactDates, 0);
}

} // namespace

// ---- Small windows ----------------------------------------------------------------------------

TEST_F(TodayFormTest, smallWindowKeepsAnEventTitleOnOneLineAndLargeWindowKeepsItsWidths) {
    const QString title = QStringLiteral("Morning exercise");
    // A priority adds a glyph beside the title.
    const qint64 event = AddEventToday(title, 1);
    struct TCase {
        int Width, Height;
        bool Small;
    };
    for (const TCase& c : {TCase{800, 600, true}, TCase{1600, 1000, false}}) {
        SCOPED_TRACE(c.Width);
        // Shown applies the size only to a new window, so the old one has to go before the next
        // size is tried.
        Form.reset();
        TTodayForm& w = Shown(c.Width, c.Height);
        TTasksSubForm& events = *w.FTasksSubForm;
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.GetDisplayed().contains(QString::number(event)); }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.TasksPan->width() > 0; }, 20000));
        const QModelIndex header = events.DayHeaderNode(0);
        ASSERT_TRUE(header.isValid());
        const QModelIndex node = header.model()->index(0, 0, header);
        // Scrolls the event into view first, because a tree gives no useful rectangle for a row
        // outside its visible part.
        events.TasksVT->scrollTo(node);
        const QRect rect = events.TitleRect(node);
        const QFontMetrics metrics(events.TasksVT->font(), events.TasksVT);
        if (c.Small) {
            // The two words fit the title's line, so neither is split.
            EXPECT_GE(rect.width(), metrics.horizontalAdvance(title));
            // The columns beside the events may give up width in a small window, but not below
            // their minimum.
            EXPECT_GE(w.ToDosPan->width(), w.ToDosPan->minimumWidth());
            EXPECT_GE(w.EdgePan->width(), w.MessagesPan->minimumWidth());
        } else {
            // Room enough: the columns beside the events keep their widths.
            EXPECT_EQ(w.ToDosPan->width(), ScaleByDPI(300));
            // The 300 and 250 are the widths SetUp stores. They are kept for normal resolution, so
            // the expected pixels are scaled.
            EXPECT_EQ(w.EdgePan->width(), ScaleByDPI(250));
        }
    }
}
