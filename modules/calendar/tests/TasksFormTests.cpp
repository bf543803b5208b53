// The calendar module window through the main window: the first load of
// today's events, the reload on database events for the active window only,
// the merge of the refresh result, stores of planner changes (the series
// question, both busy messages, the drawn item's calendar), the stored view
// state across windows, the birthdays strip and the preview stamp.
#include "modules/calendar/tests/TasksFormFixture.h"
#include "core/items/MailSeam.h"
#include "core/items/Invitations.h"
#include <QLabel>
#include "ui/foundation/widgets/SearchEdit.h"
#include "core/utils/DateUtils.h"

#include "core/items/Participant.h"

#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/settings/Modules.h"
#include "ui/foundation/undo/UndoStack.h"
#include "modules/frames/SyncThr.h"
#include "core/db/SQLLog.h"
#include "modules/calendar/ChineseLunarDates.h"
#include "modules/calendar/tests/TasksPlannerProbe.h"

#include <QCoreApplication>
#include <QThread>
#include <QPointer>
#include <atomic>
#include <QSplitter>
#include <QListWidget>

// What the window read ahead of its first showing.
class TTasksFormTestAccess {
public:
    // Hands out the bare pointer that the window still owns. It is null when nothing is held, and
    // it dangles as soon as the window lets the list go, so ask again after each step that may
    // release it instead of keeping an earlier result.
    static const TTaskList* EventsAhead(const TTasksForm& Form) { return Form.FEventsAhead.get(); }
};

namespace {

using namespace calendarwindowtest;

// Three events are stored and one may appear: "Tomorrow" lies outside the one-day period, and
// "Private errand" belongs to a calendar added with false as its last argument, which keeps it out
// although its time is today.
TEST_F(TasksFormTest, theWindowOpenedThroughTheShellShowsTodaysEventsOfTheSelectedCalendars) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint32 hidden = AddCalendar(QStringLiteral("Hidden"), 0x00FF00, false);
    AddEvent(work, QStringLiteral("Stand-up"), At(TestToday, 9), At(TestToday, 10));
    AddEvent(work, QStringLiteral("Tomorrow"), At(TestToday + 1, 9), At(TestToday + 1, 10));
    AddEvent(hidden, QStringLiteral("Private errand"), At(TestToday, 11), At(TestToday, 12));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->TasksViewMode(), 0);
    // Date values count days, so the period of view mode 0 is exactly one unit long: it starts at
    // today's midnight and ends at tomorrow's.
    EXPECT_DOUBLE_EQ(TasksModule::PeriodStart.Value(), TestToday.Value());
    EXPECT_DOUBLE_EQ(TasksModule::PeriodEnd.Value(), TestToday.Value() + 1);
    ASSERT_TRUE(WaitShown({QStringLiteral("Stand-up")})) << vexatest::S(Shown().join(u','));
    // An empty text also splits into one part, so this count says something only because the title
    // was already confirmed by the wait above.
    EXPECT_EQ(w->GetDisplayed().split(u',').size(), 1);
    // Edit and Actions of module 1 stand in the menu bar; its view and go
    // entries join the main window's View and Go menus.
    QMenuBar* bar = vexashelltest::MainMenuBar(*Form);
    for (int group : {513, 516}) EXPECT_TRUE(vexashelltest::TopItemOfGroup(bar, group)) << group;
    for (int group : {514, 515}) EXPECT_FALSE(vexashelltest::TopItemOfGroup(bar, group)) << group;
    const std::pair<int, const char*> joined[] = {{2, "DayView"}, {3, "TodayAct"}, {3, "GoToDateAct"}};
    for (const auto& [group, name] : joined) {
        QAction* top = vexashelltest::TopItemOfGroup(bar, group);
        ASSERT_TRUE(top && top->menu()) << group;
        QStringList names;
        // The entries are looked up by object name and not by their visible text, which keeps the
        // check independent of the language texts in use.
        for (QAction* a : top->menu()->actions()) names << a->objectName();
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    }
}

// Builds the expected titles with a direct interval load, then lets the window read ahead and be
// shown. The two ways must agree, or the first showing would differ from a later reload of the
// same day.
TEST_F(TasksFormTest, theEventsReadAheadGiveTheFirstPeriodWhatItsStatementWouldRead) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("Stand-up"), At(TestToday, 9), At(TestToday, 10));
    AddEvent(work, QStringLiteral("Tomorrow"), At(TestToday + 1, 9), At(TestToday + 1, 10));
    // Ends where the day begins: not the day's; a mark without length at
    // the day's start: the day's.
    AddEvent(work, QStringLiteral("Late yesterday"), At(TestToday - 1, 23), TestToday);
    AddEvent(work, QStringLiteral("Midnight mark"), TestToday, TestToday);
    AddEvent(work, QStringLiteral("Far ahead"), At(TestToday + 200, 9), At(TestToday + 200, 10));
    // Sorting makes the comparison independent of the order in which a list holds its items. The
    // cast relies on the lists used here holding only events.
    const auto titles = [](const TTaskList& List) {
        QStringList names;
        for (qsizetype i = 0; i < List.Count(); ++i) names << static_cast<TBaseTask*>(List.Get(i))->Title();
        names.sort();
        return names;
    };
    // The reference result, read before the window exists. The interval is half open: "Late
    // yesterday" ends exactly at its start and is out, while "Midnight mark" starts and ends on
    // that same instant and is in.
    TTaskList period(Main());
    period.LoadTimeInterval(TestToday, TestToday + 1, ItemTypeSetOf(itTask));
    const QStringList expected = titles(period);
    ASSERT_EQ(expected, (QStringList{QStringLiteral("Midnight mark"), QStringLiteral("Stand-up")}));

    // The shell starts on another module, so that the calendar window can be fetched while it is
    // still invisible. Opening the calendar directly would do the first read at once and leave
    // nothing to read ahead.
    ASSERT_TRUE(Open(vmToday));
    Form->resize(1200, 900);
    Form->show();
    auto* w = dynamic_cast<TTasksForm*>(Form->GetViewForm(vmCalendar));
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->isVisible());
    w->ReadAhead();
    const TTaskList* ahead = TTasksFormTestAccess::EventsAhead(*w);
    ASSERT_TRUE(ahead);
    // What is read ahead is wider than the day: the neighbours on both sides are in it, the event
    // 200 days on is not. The window therefore has to filter these four titles down to the
    // expected two when it is shown.
    EXPECT_EQ(titles(*ahead), (QStringList{QStringLiteral("Late yesterday"), QStringLiteral("Midnight mark"),
                                           QStringLiteral("Stand-up"), QStringLiteral("Tomorrow")}))
        << "the days around the current date";
    // Atomic because the hook can be reached from threads other than this one. It counts lines
    // that contain a fragment of the condition of the period's event statement.
    std::atomic<int> eventReads{0};
    SetSQLStepHookForTesting([&](const QString& Line) {
        if (Line.contains(QStringLiteral("EndTime=StartTime) and StartTime<:P2"))) ++eventReads;
    });
    Form->SetViewMode(vmCalendar);
    // The hook goes before the checks, since it refers to a local counter and must not outlive it.
    SetSQLStepHookForTesting({});
    EXPECT_EQ(eventReads.load(), 0) << "the period's events come from those read ahead";
    EXPECT_EQ(titles(w->Tasks()), expected);
    // The pointer taken earlier is stale by now, so the window is asked anew.
    EXPECT_FALSE(TTasksFormTestAccess::EventsAhead(*w)) << "let go at the first read";
}

// The counterpart of the test before: a list read ahead is valid only as long as no event changes.
// If it survived the change, "Lunch" would be missing from the first showing.
TEST_F(TasksFormTest, aChangeAfterTheReadingAheadLetsItGoAndTheFirstPeriodIsRead) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("Stand-up"), At(TestToday, 9), At(TestToday, 10));
    ASSERT_TRUE(Open(vmToday));
    Form->resize(1200, 900);
    Form->show();
    auto* w = dynamic_cast<TTasksForm*>(Form->GetViewForm(vmCalendar));
    ASSERT_TRUE(w);
    w->ReadAhead();
    ASSERT_TRUE(TTasksFormTestAccess::EventsAhead(*w));
    AddEvent(work, QStringLiteral("Lunch"), At(TestToday, 12), At(TestToday, 13));
    // The notice is handed to the window directly instead of waiting for the database to deliver
    // it, so the next line can check the effect at once.
    w->EventAlert(QStringLiteral("TASK"));
    EXPECT_FALSE(TTasksFormTestAccess::EventsAhead(*w));
    Form->SetViewMode(vmCalendar);
    EXPECT_TRUE(WaitShown({QStringLiteral("Stand-up"), QStringLiteral("Lunch")})) << vexatest::S(Shown().join(u','));
}

// The setting is changed four times on one open window, each time followed by a refresh. Besides
// the drawn texts, the shared table is checked, because it has to be released whenever the dates
// are switched off.
TEST_F(TasksFormTest, theLunarDatesFollowTheSettingAtEachRefreshAndSwitchedOffFreeTheTable) {
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    // 2000-02-05 is the first day of the first lunar month.
    const double lunarNewYear = TDateTime::EncodeDate(2000, 2, 5).Value();
    // The probe returns four texts for a date, and all four have to agree: the name of the first
    // lunar month when the dates are on, a dash when they are off.
    const QStringList shown(4, QStringLiteral("正月")), none(4, QStringLiteral("-"));
    struct TStep {
        int Setting;
        bool Shown;
    } steps[] = {{1, true}, {0, false}, {1, true}, {2, false}};
    for (const TStep& step : steps) {
        Settings::Tasks::AlternativeCalendar.Set(step.Setting);
        w->UpdateData();
        EXPECT_EQ(calendarprobe::AlternativeDateTexts(*w, lunarNewYear), step.Shown ? shown : none) << step.Setting;
        // Off, the table is let go; on again, it is read on the next date drawn.
        if (!step.Shown) EXPECT_FALSE(SharedChineseLunarDates()) << step.Setting;
    }
    // The setting outlives the window, so it is put back for the tests that follow.
    Settings::Tasks::AlternativeCalendar.Reset();
}

TEST_F(TasksFormTest, theMonthFramesTakeTheWidthOfTheirPane) {
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->MonthFrames().empty());
    QCoreApplication::processEvents();
    // Zero leaves the splitter as it opened. Then the pane is set to 260 and narrowed to 180, so
    // the frames have to follow in both directions and not only grow.
    for (int left : {0, 260, 180}) {
        if (left) w->Splitter2->setSizes({left, w->width() - left});
        // Lets pending resize and layout events run; without it the widths could still be those
        // from before the splitter moved.
        QCoreApplication::processEvents();
        ASSERT_GT(w->CalendarPan->width(), 0);
        for (TCalendarFrameBase* f : w->MonthFrames())
            EXPECT_EQ(f->width(), w->CalendarPan->width()) << left;
    }
}

// Two stores from a second connection show both paths of a database event. The visible window
// reloads by itself; the hidden one only gets its outdated flag set and reads when it is shown
// again.
TEST_F(TasksFormTest, aDatabaseEventReloadsTheActiveWindowAndTheHiddenOneOnItsNextShow) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("First"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("First")}));

    // Another connection stores an event: its database event reloads the shown window.
    auto other = Connect(QStringLiteral("SYSDBA"));
    {
        TTaskList list(*other);
        TTask* e = list.AddNew();
        e->SetidCalendar(work);
        e->SetTitle(QStringLiteral("Second"));
        e->SetStartTime(At(TestToday, 14));
        e->SetEndTime(At(TestToday, 15));
        e->Store(false);
    }
    ASSERT_TRUE(WaitShown({QStringLiteral("First"), QStringLiteral("Second")}, 20000));

    // Hidden behind another module: the event only marks the data outdated.
    Form->SetViewMode(vmNotes);
    ASSERT_FALSE(w->isVisible());
    // Taken after the window was hidden, so refills caused by the earlier steps are not counted.
    const int refills = w->RefillCount();
    {
        TTaskList list(*other);
        TTask* e = list.AddNew();
        e->SetidCalendar(work);
        e->SetTitle(QStringLiteral("Third"));
        e->SetStartTime(At(TestToday, 16));
        e->SetEndTime(At(TestToday, 17));
        e->Store(false);
    }
    // The flag proves that the event has arrived. Only then does an unchanged refill count mean
    // anything; the extra 300 milliseconds give a wrongly started reload time to show up.
    ASSERT_TRUE(vexatest::ProcessUntil([] { return TasksModule::DataOutdated; }, 20000));
    vexatest::ProcessFor(300);
    EXPECT_EQ(w->RefillCount(), refills) << "no reload while hidden";
    Form->SetViewMode(vmCalendar);
    EXPECT_TRUE(WaitShown({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}, 20000));
}

TEST_F(TasksFormTest, theFirstOpenShowsThePeriodsEventsAtOnceAndLaterChangesStillComeByRefresh) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("Stand-up"), At(TestToday, 9), At(TestToday, 10));
    AddEvent(work, QStringLiteral("Tomorrow"), At(TestToday + 1, 9), At(TestToday + 1, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    // Read while the module was put up: shown before any turn of the event
    // loop, with nothing outdated and no load running.
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("Stand-up")});
    EXPECT_FALSE(TasksModule::DataOutdated);
    EXPECT_FALSE(w->FLoading);
    // Shown again after a change elsewhere: the refresh brings it.
    Form->SetViewMode(vmNotes);
    AddEvent(work, QStringLiteral("Later"), At(TestToday, 15), At(TestToday, 16));
    // Set by hand, so the next showing finds its data outdated whether or not the notice of the
    // store has arrived yet.
    TasksModule::DataOutdated = true;
    Form->SetViewMode(vmCalendar);
    EXPECT_TRUE(WaitShown({QStringLiteral("Stand-up"), QStringLiteral("Later")}, 20000))
        << vexatest::S(Shown().join(u','));
}

// The period's events are copied into the window with their participants:
// read for all of them in one statement, each event with its own.
TEST_F(TasksFormTest, theFirstOpenReadsTheParticipantsOfThePeriodsEventsInOneStatement) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 meeting = AddEvent(work, QStringLiteral("Meeting"), At(TestToday, 9), At(TestToday, 10));
    AddEvent(work, QStringLiteral("Lunch"), At(TestToday, 12), At(TestToday, 13));
    AddEvent(work, QStringLiteral("Review"), At(TestToday, 15), At(TestToday, 16));
    // The two rows are written with plain statements and belong to "Meeting" alone. The other two
    // events have none, which shows that the shared read does not hand participants to the wrong
    // event.
    for (const char* name : {"Ann", "Bob"})
        Main().ExecWriteSQL(1, QStringLiteral("insert into ParticipantView (idParticipant,idItem,Name,EMail,idContact,"
                                              "status,optional,asked,sent) values (%1,%2,'%3','%3@example.org',0,1,0,"
                                              "0,0)")
                                   .arg(NewItemID(itTask))
                                   .arg(meeting)
                                   .arg(QString::fromLatin1(name)), false);
    int participantReads = 0;
    SetSQLStepHookForTesting([&participantReads](const QString& Line) {
        // Only preparations count, so running or fetching from the same statement adds nothing.
        // The thread check leaves out reads by background threads, which are not part of the first
        // showing.
        if (QThread::currentThread() == qApp->thread() && Line.contains(QLatin1String("Prep ")) &&
            Line.contains(QLatin1String("from ParticipantView")))
            ++participantReads;
    });
    // Removes the hook on every way out, also when a failed assertion leaves the test early. It is
    // declared after the counter and so is destroyed before it, which keeps the hook from writing
    // to a dead variable.
    struct TUnhook {
        ~TUnhook() { SetSQLStepHookForTesting({}); }
    } unhook;
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_EQ(participantReads, 1);
    TTaskList& tasks = w->Tasks();
    for (qsizetype i = 0; i < tasks.Count(); ++i) {
        TBaseTask* task = tasks.Get(i);
        EXPECT_EQ(task->Participants().AsTextList(true),
                  task->idItem() == meeting ? QStringLiteral("Ann\r\nBob") : QString())
            << vexatest::S(task->Title());
    }
    EXPECT_EQ(participantReads, 1);
}

// Runs the same first read twice, with the only to-do outside the schedule and then in it. Without
// a scheduled to-do the statement for to-dos must not be prepared at all; with one it is prepared
// exactly once.
TEST_F(TasksFormTest, theFirstReadOfThePeriodAsksForToDosOnlyWhileOneIsInTheSchedule) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("Stand-up"), At(TestToday, 9), At(TestToday, 10));
    const qint64 toDoList = NewItemID(itToDoList);
    Main().ExecWriteSQL(1, QStringLiteral("insert into ToDoListEditView (idToDoList,idAccount,ReadAccess,WriteAccess,"
                                          "Name) values (%1,1,-1,-1,'Home')").arg(toDoList), false);
    const qint64 toDo = NewItemID(itToDo);
    // The times are written out in the statement, so they have to lie on the day that TestToday
    // stands for; otherwise "Call back" would not appear in the second round. ShowInSch starts at
    // 0 for the first round.
    Main().ExecWriteSQL(1, QStringLiteral("insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,"
                                          "Title,StartTime,EndTime,Status,ShowInSch,Created,LastChanged) values "
                                          "(%1,0,%2,-1,-1,'Call back','2026-06-17 11:00','2026-06-17 12:00',0,0,"
                                          "current_timestamp,current_timestamp)").arg(toDo).arg(toDoList), false);
    // The statements that read the period's to-dos as items, prepared on
    // the user-interface thread (the month frames' day marks read only times).
    QStringList toDoReads;
    SetSQLStepHookForTesting([&toDoReads](const QString& Line) {
        if (QThread::currentThread() == qApp->thread() && Line.contains(QLatin1String("Prep ")) &&
            Line.contains(QLatin1String("from ToDoFullView")) && Line.contains(QLatin1String("StartTime<:P2")))
            toDoReads << Line;
    });
    struct TUnhook {
        ~TUnhook() { SetSQLStepHookForTesting({}); }
    } unhook;
    // In the schedule or not; each case a new window and its first read.
    for (const bool scheduled : {false, true}) {
        // The second round needs a window that has not read yet. The main window goes first, then
        // the module's shared state is reset, and only then is a new main window made, so nothing
        // of the first round is carried over.
        if (scheduled) {
            Form.reset();
            TasksModule::ResetForTesting();
            Form = std::make_unique<TMainForm>();
            FirstIdlePending = false;
            Main().ExecWriteSQL(1, QStringLiteral("update ToDos set ShowInSch=1 where idToDo=%1").arg(toDo), false);
        }
        // Drops whatever was recorded while this round was prepared, so only the statements of the
        // opening count.
        toDoReads.clear();
        TTasksForm* w = OpenCalendar();
        ASSERT_TRUE(w) << scheduled;
        QStringList want{QStringLiteral("Stand-up")};
        if (scheduled) want << QStringLiteral("Call back");
        QStringList shown = Shown();
        shown.sort();
        want.sort();
        EXPECT_EQ(shown, want) << scheduled;
        EXPECT_EQ(toDoReads.size(), scheduled ? 1 : 0) << scheduled << vexatest::S(toDoReads.join(u'\n'));
    }
}

// One event stays, one is changed, one is deleted and one is added behind the window's back. The
// refresh has to bring all of this into the existing list without replacing the objects that did
// not change.
TEST_F(TasksFormTest, theRefreshResultMergesAddedChangedAndDeletedItems) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 keep = AddEvent(work, QStringLiteral("Keep"), At(TestToday, 8), At(TestToday, 9));
    const qint64 change = AddEvent(work, QStringLiteral("Change"), At(TestToday, 9), At(TestToday, 10));
    const qint64 gone = AddEvent(work, QStringLiteral("Gone"), At(TestToday, 10), At(TestToday, 11));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Keep"), QStringLiteral("Change"), QStringLiteral("Gone")}));
    // The address is kept to compare it after the merge. A merge that rebuilt the list would still
    // show the right titles, but other parts holding this object would be left with a dead
    // pointer.
    TVexaItem* keptObject = w->Tasks().FindItem(keep);

    // Plain statements leave the loaded list untouched. The change time is set one day ahead, so
    // it surely differs from the loaded one even when the event was stored only moments ago.
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Title='Changed', LastChanged=current_timestamp + 1 "
                                          "where idTask=%1").arg(change), false);
    Main().ExecWriteSQL(1, QStringLiteral("delete from Tasks where idTask=%1").arg(gone), false);
    AddEvent(work, QStringLiteral("Added"), At(TestToday, 12), At(TestToday, 13));
    // Started by hand with the list and the current period. The result is taken in while the event
    // loop runs, which is why the check waits for it.
    ModuleRefresh::StartRefreshThread(w->Tasks(), w, TasksModule::PeriodStart, TasksModule::PeriodEnd);
    ASSERT_TRUE(WaitShown({QStringLiteral("Keep"), QStringLiteral("Changed"), QStringLiteral("Added")}, 20000))
        << vexatest::S(Shown().join(u','));
    EXPECT_EQ(w->Tasks().FindItem(keep), keptObject) << "an unchanged object stays";
    EXPECT_EQ(w->Tasks().Count(), 3);
    EXPECT_FALSE(w->Tasks().FindItem(gone));
    // The change notices of the writes above may come after this merge and
    // run one more refresh, whose merge clears the flag as well.
    EXPECT_TRUE(vexatest::ProcessUntil([] { return !TasksModule::DataOutdated; }, 20000));
}

// Removes an event's object through the probe while the plan still has an item for it. Selection
// and displayed list must then come out empty instead of following the missing object.
TEST_F(TasksFormTest, aPlanItemOfADeletedObjectFindsNothing) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Soon gone"), At(TestToday, 8), At(TestToday, 9));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Soon gone")}));
    ASSERT_TRUE(calendarprobe::PlanItemFindsNothingAfterRemoval(*w, id));
    EXPECT_EQ(w->GetSelection(false), QString());
    EXPECT_EQ(w->GetDisplayed(), QString());
}

TEST_F(TasksFormTest, aTimedEventAtMidnightIsShiftedAndTheBandFollowsDisplCat) {
    const qint32 blue = AddCalendar(QStringLiteral("Blue"), 0xFF0000);
    const qint64 timed = AddEvent(blue, QStringLiteral("Midnight"), TestToday, At(TestToday, 1));
    const qint64 allDay = AddEvent(blue, QStringLiteral("Holiday"), TestToday, TestToday + 1, false, true);
    Settings::Tasks::DisplCat.Set(0);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Midnight"), QStringLiteral("Holiday")}));
    // The added part of a day is 0.25 milliseconds (2.8935e-9 times 86400 seconds). It moves the
    // timed event just off midnight, while the all-day event stays exactly on it, so the two can
    // be told apart by their start.
    EXPECT_DOUBLE_EQ(calendarprobe::PlanStart(*w, timed), TestToday.Value() + 2.8935185185185185e-9);
    EXPECT_DOUBLE_EQ(calendarprobe::PlanStart(*w, allDay), TestToday.Value());
    // DisplCat 0: the calendar's colour is the band.
    ASSERT_EQ(calendarprobe::PlanBands(*w, timed), 1);
    EXPECT_EQ(calendarprobe::PlanBandName(*w, timed, 0), QStringLiteral("Blue"));
    Settings::Tasks::DisplCat.Reset();
    // The items are loaded again after the setting was changed back, so the bands are built under
    // the new value. These events have no category, and the calendar's colour no longer counts.
    w->LoadItems(false, false, QString(), false);
    EXPECT_EQ(calendarprobe::PlanBands(*w, timed), 0) << "no category: no band";
}

// ---- Stores of planner changes ------------------------------------------------------------

TEST_F(TasksFormTest, aSeriesDragAsksTheThreeChoicesAndMovesTheRowsAsChosen) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // Six daily occurrences from two days ago: rows[0] is today minus 2, rows[1] yesterday,
    // rows[2] today, and rows[5] today plus 3, each at 9:00.
    const qint64 master = AddSerie(work, QStringLiteral("Daily"), At(TestToday - 2, 9), 6);
    std::vector<qint64> rows;
    {
        TSQL& q = *Main().ExecReadSQL(
            QStringLiteral("select idTask from TaskEditView where idParent=%1 order by StartTime").arg(master));
        while (!q.Eof()) {
            rows.push_back(q.Fields(0).AsInt64());
            q.Next();
        }
        q.Close();
    }
    ASSERT_EQ(rows.size(), 6u);
    // The fourth occurrence was changed by hand: it never moves with the series.
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Repeating=2 where idTask=%1").arg(rows[3]), false);
    const TDateTime before1 = StartOf(rows[1]);
    const TDateTime before4 = StartOf(rows[4]);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Daily")}));
    const qint64 today = rows[2];
    ASSERT_TRUE(calendarprobe::HasPlanItem(*w, today));

    // Cancel: nothing stored, the item goes back.
    NextChoice = -1;
    calendarprobe::MoveAndSave(*w, today, 1.0 / 24);
    EXPECT_EQ(ChoiceTexts, (QStringList{QStringLiteral("This occurrence"), QStringLiteral("This and following"),
                                        QStringLiteral("All")}));
    EXPECT_DOUBLE_EQ(StartOf(today).Value(), At(TestToday, 9).Value());
    EXPECT_DOUBLE_EQ(calendarprobe::PlanStart(*w, today), At(TestToday, 9).Value());

    // This and the following ones: later unchanged rows move, earlier and changed ones stay.
    NextChoice = 1;
    calendarprobe::MoveAndSave(*w, today, 1.0 / 24);
    // One hour later from today on: rows[2], rows[4] and rows[5] go from 9:00 to 10:00. Row 3 lies
    // in the moved range but was changed by hand, and row 1 lies before it, so both keep 9:00.
    EXPECT_DOUBLE_EQ(StartOf(today).Value(), At(TestToday, 10).Value());
    EXPECT_DOUBLE_EQ(StartOf(rows[5]).Value(), At(TestToday + 3, 10).Value());
    EXPECT_DOUBLE_EQ(StartOf(rows[4]).Value(), before4.Value() + 1.0 / 24);
    EXPECT_DOUBLE_EQ(StartOf(rows[3]).Value(), At(TestToday + 1, 9).Value()) << "changed occurrence";
    EXPECT_DOUBLE_EQ(StartOf(rows[1]).Value(), before1.Value());
    // Read after the second drag, so that the later comparison shows only what the choice of all
    // does to the rule.
    const TDateTime ruleStart =
        Main().ReadFieldAsDateTime(QStringLiteral("select StartDate from RepeatInfo where idTask=:P0"), master);

    // All, from an occurrence: every unchanged row and the rule's start move.
    ASSERT_TRUE(vexatest::ProcessUntil(
        [&] { return !w->FLoading && calendarprobe::PlanStart(*w, today) == At(TestToday, 10).Value(); }, 20000));
    NextChoice = 2;
    calendarprobe::MoveAndSave(*w, today, 1.0);
    // Moving all by one day takes along the rows before the dragged one: rows[1] goes from
    // yesterday 9:00 to today 9:00, and the dragged row from today 10:00 to tomorrow 10:00. The
    // hour gained earlier is kept.
    EXPECT_DOUBLE_EQ(StartOf(rows[1]).Value(), before1.Value() + 1.0);
    EXPECT_DOUBLE_EQ(StartOf(rows[3]).Value(), At(TestToday + 1, 9).Value());
    // The tolerance of a millionth of a day is a little under a tenth of a second and absorbs
    // rounding between the stored time and the computed one.
    EXPECT_NEAR(StartOf(today).Value(), At(TestToday + 1, 10).Value(), 1e-6);
    const TDateTime ruleAfter =
        Main().ReadFieldAsDateTime(QStringLiteral("select StartDate from RepeatInfo where idTask=:P0"), master);
    EXPECT_DOUBLE_EQ(ruleAfter.Value(), ruleStart.Value() + 1.0);
    // One undo group per series move.
    ASSERT_TRUE(w->GetUndoStack());
    // Three drags so far, but the cancelled one leaves no group, so two remain.
    EXPECT_EQ(w->GetUndoStack()->UndoCount(), 2);

    // This occurrence alone (the second row, now on today): only its row moves,
    // and it becomes a changed occurrence.
    ASSERT_TRUE(vexatest::ProcessUntil(
        [&] { return !w->FLoading && calendarprobe::HasPlanItem(*w, rows[1]); }, 20000));
    NextChoice = 0;
    const TDateTime second = StartOf(rows[1]);
    const TDateTime fifth = StartOf(rows[4]);
    calendarprobe::MoveAndSave(*w, rows[1], 2.0 / 24);
    EXPECT_NEAR(StartOf(rows[1]).Value(), second.Value() + 2.0 / 24, 1e-6);
    EXPECT_DOUBLE_EQ(StartOf(rows[4]).Value(), fifth.Value());
    // The value 2 is the same mark that was set on the fourth row at the start; from now on this
    // row stays behind when the series moves.
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Repeating from Tasks where idTask=:P0"), rows[1]), 2);
}

// Sets new times on plan items and looks at the collected error texts. A refused change has to
// leave exactly one message and put the item back at its old start; an accepted one leaves no
// message and keeps the new time.
TEST_F(TasksFormTest, bothBusyMessagesRefuseTheMoveAndOtherCalendarsNeverConflict) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint32 home = AddCalendar(QStringLiteral("Home"));
    const qint64 busy = AddEvent(work, QStringLiteral("Busy"), At(TestToday, 9), At(TestToday, 10), true);
    const qint64 free = AddEvent(work, QStringLiteral("Free"), At(TestToday, 12), At(TestToday, 13));
    const qint64 busy2 = AddEvent(work, QStringLiteral("Busy two"), At(TestToday, 15), At(TestToday, 16), true);
    const qint64 elsewhere = AddEvent(home, QStringLiteral("Elsewhere"), At(TestToday, 17), At(TestToday, 18), true);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Busy"), QStringLiteral("Free"), QStringLiteral("Busy two"),
                           QStringLiteral("Elsewhere")}));
    // Any event onto a busy one: text 890.
    calendarprobe::SetTimesAndChange(*w, free, At(TestToday, 9, 30), At(TestToday, 10, 30));
    EXPECT_EQ(Errors, QStringList{QStringLiteral("busy there")});
    EXPECT_DOUBLE_EQ(calendarprobe::PlanStart(*w, free), At(TestToday, 12).Value());
    // A busy event onto another of its kind (not busy): text 891.
    Errors.clear();
    // The reverse case: the moved event is the busy one, and "Free" at 12:00 to 13:00 is not. The
    // overlap from 12:30 to 13:00 is refused with the other text.
    calendarprobe::SetTimesAndChange(*w, busy2, At(TestToday, 12, 30), At(TestToday, 13, 30));
    EXPECT_EQ(Errors, QStringList{QStringLiteral("overlaps another")});
    EXPECT_DOUBLE_EQ(calendarprobe::PlanStart(*w, busy2), At(TestToday, 15).Value());
    // Events of another calendar never conflict.
    Errors.clear();
    // Takes exactly the hour of "Busy", the strongest overlap possible, and both events are busy.
    // Only the different calendar lets it pass.
    calendarprobe::SetTimesAndChange(*w, elsewhere, At(TestToday, 9), At(TestToday, 10));
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_DOUBLE_EQ(calendarprobe::PlanStart(*w, elsewhere), At(TestToday, 9).Value());
    Q_UNUSED(busy);
}

// A newly drawn item has no stored calendar yet, so the check has to use the one that new events
// go to. One drawing hits a busy event there, the other a busy event in a different calendar.
TEST_F(TasksFormTest, aDrawnItemIsCheckedAgainstTheCalendarForNewEvents) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    const qint32 target = w->GetDefaultidCalendar();
    ASSERT_NE(target, 1);
    // The default need not be the calendar added above. If it is, another one is made, so that
    // target and second are different in either case.
    const qint32 second = target == work ? AddCalendar(QStringLiteral("Other")) : work;
    AddEvent(target, QStringLiteral("Blocked"), At(TestToday, 9), At(TestToday, 10), true);
    AddEvent(second, QStringLiteral("Other calendar busy"), At(TestToday, 14), At(TestToday, 15), true);
    // Both events were stored after the window had opened, so they are loaded now to have
    // something to check against.
    w->LoadItems(false, false, QString(), false);
    // Drawn over the busy event of the calendar it will go to: refused and freed.
    const int before = calendarprobe::SourceCount(*w);
    // 9:15 to 9:45 lies within "Blocked". An empty result means that nothing was stored, and the
    // unchanged source count below shows that the refused item is gone as well.
    EXPECT_EQ(calendarprobe::DrawItem(*w, QStringLiteral("new"), At(TestToday, 9, 15), At(TestToday, 9, 45), false),
              QString());
    EXPECT_EQ(Errors, QStringList{QStringLiteral("busy there")});
    EXPECT_EQ(calendarprobe::SourceCount(*w), before);
    // Drawn over a busy event of a calendar it does not go to: accepted and stored there.
    Errors.clear();
    const QString resource =
        calendarprobe::DrawItem(*w, QStringLiteral("meeting"), At(TestToday, 14), At(TestToday, 14, 30), true);
    EXPECT_TRUE(Errors.isEmpty());
    const qint64 id = resource.toLongLong();
    // A stored item returns its id as text. Text that is not a number converts to 0, so this also
    // catches an item that still has a temporary name.
    ASSERT_GT(id, 0) << vexatest::S(resource);
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Calendar from Tasks where idTask=:P0"), id), target);
    EXPECT_FALSE(w->FLoading);
}

TEST_F(TasksFormTest, timesOutsideTheStorableRangeSnapBack) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Anchored"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Anchored")}));
    // One start lies below zero and one far above the usual dates; 0.1 day makes each event 2
    // hours 24 minutes long. Both the plan item and the stored row are checked, as resetting only
    // the display would leave a wrong row behind.
    for (double to : {-3.0, 401770.0}) {
        calendarprobe::SetTimesAndSave(*w, id, to, to + 0.1);
        EXPECT_DOUBLE_EQ(calendarprobe::PlanStart(*w, id), At(TestToday, 9).Value()) << to;
        EXPECT_DOUBLE_EQ(StartOf(id).Value(), At(TestToday, 9).Value()) << to;
    }
}

// The participant is stored before the window opens, so it is loaded along with the event. The
// planner move then has to store the new time and hand over exactly one mail.
TEST_F(TasksFormTest, movingAnEventWithInvitedParticipantsInAPlannerMailsThemTheUpdate) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Planning"), At(TestToday, 9), At(TestToday, 10));
    {
        TTaskList list(Main());
        list.Load(QString::number(id));
        ASSERT_EQ(list.Count(), 1);
        TParticipant* p = list.Get(0)->Participants().AddNew();
        p->SetName(QStringLiteral("ann"));
        p->SetEmail(QStringLiteral("ann@example.org"));
        p->SetStatus(tpsAccepted);
        list.Get(0)->Store(false);
    }
    QStringList mailed;
    // Puts a recorder in the place of the mailer and reports an account as present, so nothing is
    // really sent. The destructor undoes this even after a failed assertion, and the list it
    // refers to is declared earlier and so lives longer.
    struct TMailScope {
        TMailScope(QStringList& Mailed) {
            SetMailAccountCheck([](TDB&, bool) { return true; });
            SetICalendarMailer([&Mailed](TDB&, const QString& IDs, const QString& To, bool Cancel, TParticipantList&,
                                         bool) { Mailed << IDs + u':' + To + (Cancel ? QStringLiteral(":cancel") : QString()); });
            Settings::Tasks::DontAskForPartItems = 1;
        }
        ~TMailScope() {
            SetICalendarMailer({});
            SetMailAccountCheck({});
            Settings::Tasks::DontAskForPartItems.Reset();
        }
    } scope(mailed);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Planning")}));
    calendarprobe::SetTimesAndSave(*w, id, At(TestToday, 11).Value(), At(TestToday, 12).Value());
    EXPECT_DOUBLE_EQ(StartOf(id).Value(), At(TestToday, 11).Value());
    // One entry for one move, made of the event's id and the recipient. A cancellation would end
    // in ":cancel", so its absence shows that this is an update.
    EXPECT_EQ(mailed, QStringList{QString::number(id) + QStringLiteral(":ann <ann@example.org>")});
}

// ---- View state, birthdays, preview ---------------------------------------------------------

TEST_F(TasksFormTest, savedDataOpensTheNextWindowOnTheSameDateTopRowAndMode) {
    AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(2);
    TTasksForm::SetCalendarDate(TDateTime::EncodeDate(2026, 9, 10));
    w->SetTasksViewMode(0);
    calendarprobe::SetTopRow(*w, 12);
    // Read back instead of assuming 12, since the planner decides which row really ends up on top.
    const int top = calendarprobe::TopRow(*w);
    // The database closes (the main window saves the module, the window goes) and opens again.
    // The new window may get the old one's address, so the old one is watched, not compared.
    QPointer<TTasksForm> old(w);
    Form->DBClose(true);
    ASSERT_FALSE(Window());
    EXPECT_TRUE(old.isNull());
    TTasksForm* again = OpenCalendar();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->TasksViewMode(), 0);
    EXPECT_DOUBLE_EQ(TTasksForm::GetCalendarDate().Value(), TDateTime::EncodeDate(2026, 9, 10).Value());
    EXPECT_EQ(calendarprobe::TopRow(*again), top);
}

// Stores values that no view can use before the window opens. Mode 7 becomes 0, missing time
// scales become 4, and too large counts are cut to their upper limits: 40 days to 14 and 99 months
// to 48.
TEST_F(TasksFormTest, storedViewRowsOutOfRangeFallBack) {
    AddCalendar(QStringLiteral("Work"));
    Main().ExecWriteSQL(1, QStringLiteral("update ParamView set TasksViewMode=7,TasksTimeScale=null,"
                                          "TasksWVTimeScale=null"), false);
    Settings::Tasks::WeekViewDays.Set(40);
    Settings::Tasks::YearViewMonths.Set(99);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->TasksViewMode(), 0);
    EXPECT_EQ(w->DayViewTimeScale(), 4);
    EXPECT_EQ(w->WeekViewTimeScale(), 4);
    // The settings themselves are read here, so the limit is applied to what is kept and not just
    // to what is drawn.
    EXPECT_EQ(Settings::Tasks::WeekViewDays.Get(), 14);
    EXPECT_EQ(Settings::Tasks::YearViewMonths.Get(), 48);
}

TEST_F(TasksFormTest, theBirthdaysStripHidesPrivateContactsWhilePrivateItemsAreHidden) {
    AddCalendar(QStringLiteral("Work"));
    // Field 1 takes the name and field 15 the birthday as text. Access 0 makes a contact private,
    // and the flag at the end marks the contact dates as changed so that they are read again.
    auto addContact = [&](const QString& Name, bool Private, TDateTime Birthday) {
        TContactList list(Main());
        TContact* c = list.AddNew();
        c->SetFieldByID(1, Name);
        c->SetFieldByID(15, ContactDateToStr(Birthday));
        if (Private) c->SetAccess(0);
        c->Store(false);
        ContactDatesChanged = true;
        return c->idItem();
    };
    addContact(QStringLiteral("Ann"), false, TDateTime::EncodeDate(1990, 6, 18));
    addContact(QStringLiteral("Bob"), true, TDateTime::EncodeDate(1985, 6, 17));
    addContact(QStringLiteral("Old"), false, TDateTime::EncodeDate(1900, 6, 19));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->UpdateBirthdays();
    const QListWidget* strip = w->BirthdayLB;
    EXPECT_EQ(strip->count(), 3);
    EXPECT_TRUE(strip->isVisibleTo(w));
    // The strip is no higher than its three rows: three text heights, 2 pixels more for each row
    // and 4 for the border. With a text height of 15 that is 45 + 6 + 4 = 55.
    EXPECT_LE(strip->height(), strip->fontMetrics().height() * 3 + 3 * 2 + 4);
    DecodeHidePrivate(QStringLiteral("4"));
    // The strip changes only when it is updated, so the hiding shows after this call: "Bob" drops
    // out and two entries remain.
    w->UpdateBirthdays();
    EXPECT_EQ(strip->count(), 2);
    DecodeHidePrivate(QString());
    // An age would stand in parentheses behind the name, so an opening parenthesis in the entry of
    // "Old" is what the loop looks for. The strip was not updated again, so it runs over the two
    // public contacts.
    bool oldHasAge = false;
    for (int i = 0; i < strip->count(); ++i)
        if (strip->item(i)->text().contains(QStringLiteral("Old")) && strip->item(i)->text().contains(u'('))
            oldHasAge = true;
    EXPECT_FALSE(oldHasAge) << "no age for a year of 1900";
}

// A stamp taken from the item decides whether the preview is loaded again. The test counts loads:
// none for the same item without force, one with force, and a new change time must give a
// different stamp.
TEST_F(TasksFormTest, thePreviewReloadsOnlyOnANewStamp) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Read me"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Read me")}));
    calendarprobe::SelectPlanItem(*w, id);
    TBaseTask* item = w->FocusedEvent();
    ASSERT_TRUE(item);
    EXPECT_TRUE(w->PreviewNeedsReload());
    w->SetTasksViewMode(4);
    // The list view's focused row is the list's: with none the pane is emptied once.
    const int loads = w->PreviewLoads();
    w->LoadPreview(false);
    EXPECT_EQ(w->PreviewLoads(), loads) << "same item, no force";
    const TItemStamp first = w->MakePreviewStamp(item);
    // One minute is 1/1440 of a day. The object stays the same, so the difference has to come from
    // its change time.
    item->SetLastChanged(item->LastChanged() + 1.0 / 1440);
    EXPECT_FALSE(SameItemStamp(first, w->MakePreviewStamp(item)));
    w->LoadPreview(true);
    EXPECT_EQ(w->PreviewLoads(), loads + 1);
}

TEST_F(TasksFormTest, theStatusTextCountsItemsAndLeavesOutEmptyParts) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // Starts and ends at 9:00, so the sum of lengths is zero and the duration part has to be left
    // out of the text.
    AddEvent(work, QStringLiteral("Point"), At(TestToday, 9), At(TestToday, 9));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Point")}));
    w->UpdateStatusText();
    EXPECT_EQ(w->StatusText(), QStringLiteral("Items: 1")) << "no duration part without length";
}

// The sum has to be the same in a planner view and in the list view, although each fills its own
// display. After that a find narrows the items to none and then to one, and the label and text
// colour follow.
TEST_F(TasksFormTest, theStatusTextSumsTheShownLengthsInEveryViewAndAFindWithoutMatchesIsMarked) {
    // The texts are set here because the expected strings depend on them, including the
    // placeholders for the counts.
    SetLangTexts({{244, QStringLiteral("Items: %d")}, {838, QStringLiteral("Duration")},
                  {904, QStringLiteral("minutes|hours|days|months|years")}, {8841, QStringLiteral("Nothing found")},
                  {8842, QStringLiteral("Found: %d")}});
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("Review"), At(TestToday, 9), At(TestToday, 10));
    AddEvent(work, QStringLiteral("Call"), At(TestToday, 11), At(TestToday, 11, 30));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Review"), QStringLiteral("Call")}));
    // One hour and half an hour make 1.5/24 of a day. The expected text goes through the same
    // conversion as the window's, so this checks the sum and not the wording.
    const QString both = QStringLiteral("Items: 2      Duration: ") + DurationToText(1.5 / 24, false);
    for (const int mode : {0, 4}) {
        SCOPED_TRACE(mode);
        w->SetTasksViewMode(mode);
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->ShownItemCount(false) == 2; }, 10000));
        w->UpdateStatusText();
        EXPECT_EQ(w->StatusText(), both);
    }
    // A find text that leaves nothing: the label says so and the text turns red.
    w->FindCB->setText(QStringLiteral("zzzz"));
    w->RunFind();
    // The find takes effect as the event loop runs. Updating the status text before the count has
    // dropped would still describe the two earlier items.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->ShownItemCount(false) == 0; }, 10000));
    w->UpdateStatusText();
    ASSERT_TRUE(w->FindLbl);
    EXPECT_FALSE(w->FindLbl->isHidden());
    EXPECT_EQ(w->FindLbl->text(), QStringLiteral("Nothing found"));
    EXPECT_EQ(w->FindCB->palette().color(QPalette::Text), QColor(Qt::red));
    w->FindCB->setText(QStringLiteral("Call"));
    w->RunFind();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->ShownItemCount(false) == 1; }, 10000));
    w->UpdateStatusText();
    EXPECT_EQ(w->FindLbl->text(), QStringLiteral("Found: 1"));
    // The red must go once there is a match again, otherwise a good search would stay marked as
    // failed.
    EXPECT_NE(w->FindCB->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(TasksFormTest, shiftDeleteWithTheDeleteActionDisabledDoesNothing) {
    AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    int deletes = 0;
    // A permanent delete adds 10 and a plain one 1, so a single number tells both how often and in
    // which way the handler was called.
    w->OnDelete = [&](bool Permanently) { deletes += Permanently ? 10 : 1; };
    // The key counts as handled even while the action is disabled, so it is not passed on to be
    // treated as something else.
    EXPECT_TRUE(w->HandleKey(Qt::Key_Delete, Qt::ShiftModifier));
    EXPECT_EQ(deletes, 0);
    w->DeleteAct->setEnabled(true);
    w->HandleKey(Qt::Key_Delete, Qt::ShiftModifier);
    // Exactly 10 means one call, and a permanent one; the first key press has added nothing.
    EXPECT_EQ(deletes, 10);
}

} // namespace
