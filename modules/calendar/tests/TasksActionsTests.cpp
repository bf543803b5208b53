// The calendar window's event actions through the main window over an
// embedded database: events into to-dos (through a recording to-do editor
// hook) and notes (through a recording note window), the convert entries
// following their modules, a new to-do for a whole-day selection, the
// selection of given ids from outside and a to-do's schedule flag.
#include "modules/calendar/tests/TasksFormFixture.h"

#include "core/items/RepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/settings/Modules.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/ToDoHooks.h"
#include "testing/NotesShellFake.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QMenu>
#include <optional>

namespace {

using namespace calendarwindowtest;

struct TMadeItem {
    QString Subject;
    QString Body;
    // 0 stands for an item made without a source.
    qint64 idFrom = 0;
    bool Silent = false;
};

class TasksActionsTest : public TasksFormTest {
protected:
    void SetUp() override {
        TasksFormTest::SetUp();
        // 1053 holds the singular and the plural in one text, split by the bar: a count of 3 gives
        // "3 items".
        SetLangTexts({{83, QStringLiteral("Information")},
                      {1972, QStringLiteral("The items were created.")},
                      {1973, QStringLiteral("Items created:")},
                      {1053, QStringLiteral("item|items")}});
        // The switches outlive the test, so their values are kept for TearDown before both modules
        // are turned on.
        SavedToDo = ModuleEnabled[miToDo].load();
        SavedNotes = ModuleEnabled[miNotes].load();
        ModuleEnabled[miToDo] = true;
        ModuleEnabled[miNotes] = true;
        // Records the call and returns true, so the command goes on as if the to-do had been made.
        // The attachments are ignored, and a null source is recorded as id 0.
        ToDoHooks().CreateToDoFrom = [this](const QString& Subject, const QString& Body, TAttachmentList*,
                                            TVexaItem* From, bool Silent) {
            ToDos.push_back({Subject, Body, From ? From->idItem() : 0, Silent});
            return true;
        };
        // Held in an optional so that the fake starts here and ends at a chosen point in TearDown,
        // not with the fixture object.
        NoteWindows.emplace([this](const QString& Title, const QString& Body, TAttachmentList*, bool,
                                   const QString&, TVexaItem* Source, bool Silent) {
            Notes.push_back({Title, Body, Source ? Source->idItem() : 0, Silent});
        });
        ToDoHooks().ShowToDoDialog = [this](qint64 ID, TUndoStack*, bool, TDateTime Start, TDateTime End) {
            Opened.push_back({ID, Start.Value(), End.Value()});
        };
    }
    void TearDown() override {
        // The recorders capture this fixture, so they are removed before it dies; a later call
        // would otherwise write into freed memory.
        ToDoHooks().CreateToDoFrom = {};
        ToDoHooks().ShowToDoDialog = {};
        NoteWindows.reset();
        // A static member of the form: cleared so that nothing set during one test carries over to
        // the next.
        TTasksForm::FSidePaneFocused = {};
        ModuleEnabled[miToDo] = SavedToDo;
        ModuleEnabled[miNotes] = SavedNotes;
        TasksFormTest::TearDown();
    }
    // Stores a to-do that shows in the schedule and returns its id, read after the store. An empty
    // Start is allowed and gives a to-do that only has a due time.
    qint64 AddScheduledToDo(const QString& Title, TDateTime Start, TDateTime End) {
        TToDoList todos(Main());
        TToDo* t = todos.AddNew();
        t->SetTitle(Title);
        t->SetStartTime(Start);
        t->SetEndTime(End);
        t->SetShowInSchedule(true);
        t->Store(false);
        return t->idItem();
    }
    // Times are kept as day numbers, so one hour is 1.0 / 24 and three whole days are 3.
    struct TOpened {
        qint64 ID;
        double Start, End;
    };
    std::vector<TMadeItem> ToDos, Notes;
    std::vector<TOpened> Opened;
    std::optional<vexatest::TNoteWindowsShellFake> NoteWindows;
    bool SavedToDo = true, SavedNotes = true;
};

TEST_F(TasksActionsTest, oneEventBecomesAToDoInItsEditorAndThreeAreStoredSilentlyWithTheCountReported) {
    const qint32 cal = AddCalendar(QStringLiteral("Work"));
    // The ampersand is there to test escaping: the title has to appear as Q&amp;A inside the link.
    const qint64 a = AddEvent(cal, QStringLiteral("Q&A"), At(TestToday, 9), At(TestToday, 10));
    const qint64 b = AddEvent(cal, QStringLiteral("Review"), At(TestToday, 11), At(TestToday, 12));
    const qint64 c = AddEvent(cal, QStringLiteral("Retro"), At(TestToday, 14), At(TestToday, 15));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(0);
    ASSERT_TRUE(WaitShown({QStringLiteral("Q&A"), QStringLiteral("Review"), QStringLiteral("Retro")}));

    calendarprobe::SelectPlanItem(*w, a);
    // The update handler is called by hand to bring the action's state in line with the new
    // selection before it is checked.
    w->SaveToDoUpdate();
    ASSERT_TRUE(w->SaveToDoAct->isVisible() && w->SaveToDoAct->isEnabled());
    // Created before the first trigger, so its call list covers every prompt of the test and keeps
    // growing: none after the single to-do, one after the three, two after the notes.
    TPromptAnswerer answers;
    w->SaveToDoAct->trigger();
    ASSERT_EQ(ToDos.size(), 1u);
    EXPECT_FALSE(ToDos[0].Silent) << "one event opens the editor for the user to finish";
    EXPECT_EQ(ToDos[0].idFrom, a);
    // The subject links back to the event under its title.
    TTaskList list(Main());
    list.Load(QString::number(a));
    ASSERT_EQ(list.Count(), 1);
    // The link is escaped as well, since it stands inside a quoted attribute.
    EXPECT_EQ(ToDos[0].Subject, QStringLiteral("<a href=\"") + list.Get(0)->GetLink().toHtmlEscaped() +
                                    QStringLiteral("\">Q&amp;A</a>"));
    EXPECT_TRUE(answers.Calls().isEmpty()) << "no count for a single to-do";

    // Emptied so that the size below counts the second trigger alone.
    ToDos.clear();
    calendarprobe::SelectPlanItem(*w, b);
    // Selecting adds to the selection: the first event is still in it, so two more make three.
    calendarprobe::SelectPlanItem(*w, c);
    ASSERT_EQ(w->SelectedCount(), 3);
    w->SaveToDoAct->trigger();
    ASSERT_EQ(ToDos.size(), 3u);
    QList<qint64> from;
    for (const TMadeItem& t : ToDos) {
        EXPECT_TRUE(t.Silent);
        from << t.idFrom;
    }
    QList<qint64> want{a, b, c};
    // Both lists are sorted because the test fixes which events are converted, not their order.
    std::sort(from.begin(), from.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(from, want);
    ASSERT_EQ(answers.Calls().size(), 1);
    // Text 1972, a line break, then text 1973 with the count and the plural form from 1053.
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("The items were created.\r\nItems created: 3 items"));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Information"));

    // Notes: the same subjects through the notes module's entry, silent for several.
    w->SaveNoteUpdate();
    ASSERT_TRUE(w->SaveNoteAct->isVisible() && w->SaveNoteAct->isEnabled());
    w->SaveNoteAct->trigger();
    ASSERT_EQ(Notes.size(), 3u);
    for (const TMadeItem& n : Notes) {
        EXPECT_TRUE(n.Silent);
        EXPECT_TRUE(n.Subject.startsWith(QStringLiteral("<a href=\""))) << n.Subject.toStdString();
    }
    // One message for the three to-dos and one for the three notes.
    EXPECT_EQ(answers.Calls().size(), 2);
}

TEST_F(TasksActionsTest, theConvertEntriesFollowTheirModulesAndTheirEntriesInTheTables) {
    const qint32 cal = AddCalendar(QStringLiteral("Work"));
    const qint64 a = AddEvent(cal, QStringLiteral("Plan"), At(TestToday, 9), At(TestToday, 10));
    const qint64 todo = AddScheduledToDo(QStringLiteral("Pay"), At(TestToday, 12), At(TestToday, 13));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(0);
    ASSERT_TRUE(WaitShown({QStringLiteral("Plan"), QStringLiteral("Pay")}));
    calendarprobe::SelectPlanItem(*w, a);
    QMenu* convert = w->ActionsSMI->findChild<QMenu*>(QStringLiteral("ConvertToASMI"));
    ASSERT_TRUE(convert);

    // The first three fields are set up for each case, the last three are what the menu must then
    // show.
    struct TCase {
        bool ToDoModule, NotesModule, NoteEntry;
        bool ToDoShown, NoteShown, SubmenuShown;
    };
    const TCase cases[] = {
        {true, true, true, true, true, true},
        {false, true, true, false, true, true},
        {true, false, true, true, false, true},
        // Without the notes module's entry the note command stays hidden.
        {true, true, false, true, false, true},
        {false, false, true, false, false, false},
    };
    for (const TCase& c : cases) {
        ModuleEnabled[miToDo] = c.ToDoModule;
        ModuleEnabled[miNotes] = c.NotesModule;
        // Declared inside the loop so that the null entry lasts for one case and the fake is back
        // for the next.
        std::optional<TShellInterfaceScope<INoteWindowsShell>> noNoteWindows;
        if (!c.NoteEntry) noNoteWindows.emplace(nullptr);
        // Visibility is worked out when the menu opens, so the switches and the entry have to be
        // set before this call.
        w->ActionsSMIPopup();
        EXPECT_EQ(w->SaveToDoAct->isVisible(), c.ToDoShown) << c.ToDoModule << c.NotesModule << c.NoteEntry;
        EXPECT_EQ(w->SaveNoteAct->isVisible(), c.NoteShown) << c.ToDoModule << c.NotesModule << c.NoteEntry;
        // The submenu stays while at least one of its two commands is shown and goes only in the
        // last case, where both are hidden. A submenu is hidden through its menu action.
        EXPECT_EQ(convert->menuAction()->isVisible(), c.SubmenuShown) << c.ToDoModule << c.NotesModule;
    }

    // A to-do focused: no to-do is made of it, and the schedule entries show.
    ModuleEnabled[miToDo] = true;
    w->SelectRecords(QString::number(todo));
    w->ActionsSMIPopup();
    // The to-do module is on again at this point, so the command is disabled because of the
    // focused to-do, not because of the last table row.
    EXPECT_FALSE(w->SaveToDoAct->isEnabled());
    EXPECT_TRUE(w->ShowInSchAct->isVisible() && w->JumpToDoAct->isVisible());
    EXPECT_TRUE(w->ShowInSchAct->isChecked());
    w->SelectRecords(QString::number(a));
    w->ActionsSMIPopup();
    // The negated "or" demands that both entries are hidden for an event.
    EXPECT_FALSE(w->ShowInSchAct->isVisible() || w->JumpToDoAct->isVisible());
}

TEST_F(TasksActionsTest, aThreeDayWholeDaySelectionGivesAToDoFromTheFirstToTheLastDay) {
    AddCalendar(QStringLiteral("Work"));
    // Five days on view, so that the selected days 0 to 2 all exist.
    Settings::Tasks::WeekViewDays.Set(5);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(1);
    // Read from the planner, as its first day need not be today.
    const double first = calendarprobe::DayPlannerDate(*w);
    calendarprobe::SetDaySelectionRange(*w, 0, 2, -1);
    w->AddToDoAct->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    // Id 0 asks the editor for a new to-do.
    EXPECT_EQ(Opened[0].ID, 0);
    // The editor takes the span end-exclusive: midnight after the third day
    // is a due date on the third day.
    EXPECT_DOUBLE_EQ(Opened[0].Start, first);
    EXPECT_DOUBLE_EQ(Opened[0].End, first + 3);

    // In the list: now to an hour later.
    Opened.clear();
    w->SetTasksViewMode(4);
    w->AddToDoMIClick();
    ASSERT_EQ(Opened.size(), 1u);
    // The tolerance of 1e-6 days is just under a tenth of a second.
    EXPECT_NEAR(Opened[0].Start, TestNow.Value(), 1e-6);
    EXPECT_NEAR(Opened[0].End - Opened[0].Start, 1.0 / 24, 1e-6);
}

TEST_F(TasksActionsTest, selectRecordsWithIdsNotOnViewChangesNothingAndSelectsThoseOnView) {
    const qint32 cal = AddCalendar(QStringLiteral("Work"));
    const qint64 a = AddEvent(cal, QStringLiteral("Plan"), At(TestToday, 9), At(TestToday, 10));
    const qint64 b = AddEvent(cal, QStringLiteral("Review"), At(TestToday, 11), At(TestToday, 12));
    // Sixty days ahead the event exists in the database but lies outside the period shown, a
    // different case from the id 999999, which belongs to none of the events added here.
    const qint64 far = AddEvent(cal, QStringLiteral("Later"), At(TestToday + 60, 9), At(TestToday + 60, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    for (int mode : {0, 4}) {
        w->SetTasksViewMode(mode);
        // Two of the three stored events: the far one must not be counted.
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->ShownItemCount(false) == 2; }, 10000)) << mode;
        if (mode == 0) calendarprobe::SelectPlanItem(*w, a);
        else w->SelectRecords(QString::number(a));
        ASSERT_EQ(w->GetSelection(false), QString::number(a)) << mode;
        const double day = calendarprobe::DayPlannerDate(*w);

        // Neither id is on view, so the call must leave the selection alone and must not jump to
        // the far event's date.
        w->SelectRecords(QStringLiteral("%1,999999").arg(far));
        EXPECT_EQ(w->GetSelection(false), QString::number(a)) << "ids not on view change nothing, mode " << mode;
        EXPECT_DOUBLE_EQ(calendarprobe::DayPlannerDate(*w), day) << "the period stays";

        // The unknown id is skipped and the other two are selected. They are passed in reverse
        // order, and the comparison sorts both sides, so order does not matter.
        w->SelectRecords(QStringLiteral("999999,%1,%2").arg(b).arg(a));
        QStringList selected = w->GetSelection(false).split(u',');
        selected.sort();
        QStringList want{QString::number(a), QString::number(b)};
        want.sort();
        EXPECT_EQ(selected, want) << mode;
    }
}

TEST_F(TasksActionsTest, aToDoWithoutDatesIsNotShownInTheScheduleAndADatedOneLeavesIt) {
    AddCalendar(QStringLiteral("Work"));
    const qint64 pay = AddScheduledToDo(QStringLiteral("Pay"), At(TestToday, 12), At(TestToday, 13));
    const qint64 call = AddScheduledToDo(QStringLiteral("Call"), At(TestToday, 15), At(TestToday, 16));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(0);
    ASSERT_TRUE(WaitShown({QStringLiteral("Pay"), QStringLiteral("Call")}));
    // Reads the column straight from the database, past the objects the window holds in memory.
    const auto stored = [&](qint64 ID) {
        return Main().ReadFieldAsInteger(QStringLiteral("select ShowInSch from ToDos where idToDo=:P0"), ID);
    };

    // A to-do without dates, off the schedule: the flag is refused and nothing is stored.
    calendarprobe::SelectPlanItem(*w, call);
    // The cast holds only for a to-do; the next line confirms the kind before the pointer is used.
    auto* shown = static_cast<TToDo*>(w->FocusedEvent());
    ASSERT_TRUE(shown && shown->OwnKind() == itToDo);
    // These changes stay in memory while the row still holds 1. If the command stored the item in
    // spite of the missing dates, the row would no longer match, so the 1 below shows that nothing
    // was written.
    shown->SetShowInSchedule(false);
    shown->SetStartTime(TDateTime());
    shown->SetEndTime(TDateTime());
    w->ShowInSchExecute();
    EXPECT_FALSE(shown->ShowInSchedule());
    EXPECT_EQ(stored(call), 1) << "nothing was stored";

    // A dated one leaves the schedule.
    w->SelectRecords(QString::number(pay));
    w->ShowInSchAct->trigger();
    EXPECT_EQ(stored(pay), 0);
    EXPECT_TRUE(w->ShowInSchAct->isChecked()) << "the check mark never changes";
    // The window takes the to-do off the view some time after the store, hence the wait.
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return !Shown().contains(QStringLiteral("Pay")); }, 10000));
}

TEST_F(TasksActionsTest, privateOrPublicFollowsTheFocusedItemAndStoresTheOther) {
    const qint32 cal = AddCalendar(QStringLiteral("Work"));
    const qint64 a = AddEvent(cal, QStringLiteral("Plan"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(0);
    ASSERT_TRUE(WaitShown({QStringLiteral("Plan")}));
    // Private items are read by nobody else: read mask 0; public ones by all: -1.
    const auto readMask = [&] {
        return Main().ReadFieldAsInt64(QStringLiteral("select ReadAccess from Tasks where idTask=:P0"), a);
    };
    // Run before anything is selected, to check the disabled state first.
    w->AccessToggleUpdate();
    EXPECT_FALSE(w->AccessToggleAct->isEnabled()) << "nothing selected";
    calendarprobe::SelectPlanItem(*w, a);
    w->AccessToggleUpdate();
    ASSERT_TRUE(w->AccessToggleAct->isEnabled());
    EXPECT_FALSE(w->AccessToggleAct->isChecked());
    EXPECT_EQ(readMask(), -1);
    w->AccessToggleAct->trigger();
    EXPECT_EQ(readMask(), 0);
    // The module's reload brings the stored access back into its list.
    ASSERT_TRUE(vexatest::ProcessUntil(
        [&] {
            // Selected again on each pass, because a reload may replace the items and drop the
            // selection. The focused event can be null in between, so it is tested before use.
            w->SelectRecords(QString::number(a));
            return w->FocusedEvent() && w->FocusedEvent()->GetStatus() == isPrivate;
        },
        10000));
    w->AccessToggleUpdate();
    EXPECT_TRUE(w->AccessToggleAct->isChecked());
    // The command stores the opposite of the status in the window's list. Without the wait above
    // it could still see a public item there and store private again.
    w->AccessToggleAct->trigger();
    EXPECT_EQ(readMask(), -1);
}

TEST_F(TasksActionsTest, movingARepeatingToDoToAnotherDayStartsItsRuleOnThatDay) {
    AddCalendar(QStringLiteral("Work"));
    ASSERT_TRUE(OpenCalendar());
    struct TCase {
        const char* Title;
        // False leaves the to-do with just its due time of 10:00, so the rule's new start cannot
        // be taken from an old start time.
        bool WithStart;
    } cases[] = {{"With a start", true}, {"Only due", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        const qint64 id = AddScheduledToDo(QString::fromLatin1(c.Title), c.WithStart ? At(TestToday, 9) : TDateTime(),
                                           At(TestToday, 10));
        {
            // The rule is written through a list of its own that ends with this block. IsRepeating
            // below is then answered by an item loaded from the database.
            TToDoList todos(Main());
            todos.Load(QString::number(id));
            ASSERT_EQ(todos.Count(), 1);
            TToDoRepeatInfo& rule = todos.Get(0)->GetRepeatInfo();
            rule.SetRepeatType(rtDaily);
            // The rule begins today, so after a move by two days its start must read TestToday +
            // 2.
            rule.SetStartDate(TestToday);
            rule.Store(false);
        }
        TToDoList todos(Main());
        todos.Load(QString::number(id));
        ASSERT_EQ(todos.Count(), 1);
        TToDo* todo = todos.Get(0);
        ASSERT_TRUE(todo->IsRepeating());
        // Both cases are moved to 9:00 to 10:00 two days later, so the to-do that had only a due
        // time is given a start as well.
        EXPECT_EQ(ChangeItemTime(todo, At(TestToday + 2, 9), At(TestToday + 2, 10), nullptr, false), 0);
        TToDoList fresh(Main());
        fresh.Load(QString::number(id));
        ASSERT_EQ(fresh.Count(), 1);
        TToDoRepeatInfo& stored = fresh.Get(0)->GetRepeatInfo();
        // The rule is loaded explicitly on a fresh list, so its start date comes from the database
        // and not from the object just changed.
        stored.Load();
        EXPECT_EQ(stored.StartDate().Value(), TestToday.Value() + 2);
    }
}

} // namespace
