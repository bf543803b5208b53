// The rules of a to-do in memory, as tables with the clock set: dates and
// their clamps, calendar times, the time texts, completion down and up the
// tree, and templates. Items need a connection for their masks and editor,
// so they run on the test database; nothing here is stored.
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"

#include <gtest/gtest.h>

namespace {

using vexatest::Day;

class ToDoRuleTest : public vexatest::ToDoDBTest {};

TEST_F(ToDoRuleTest, dueDaysDueTimesAndStartsClampEachOther) {
    struct TCase {
        const char* Name;
        TDateTime Due;      // through SetDueDate, first
        TDateTime Start;    // then SetStartTime
        TDateTime End;      // then SetEndTime (0: not called)
        double WantEnd;
        double WantDue;
        bool WantAllDay;
    };
    const TCase cases[] = {
        {"due day", Day(3, 15), 0, 0, Day(3, 16), Day(3, 15), true},
        {"start after the due day moves the day", Day(3, 15), Day(3, 20, 9), 0, Day(3, 21), Day(3, 20), false},
        {"start before the due day keeps it", Day(3, 15), Day(3, 10, 9), 0, Day(3, 16), Day(3, 15), false},
        {"due time before the start is raised", 0, Day(3, 20, 9), Day(3, 20, 8), Day(3, 20, 9), Day(3, 20, 9),
         false},
        {"due day before the start day is raised", 0, Day(3, 20, 9), Day(3, 18), Day(3, 21), Day(3, 20), false},
        {"due time", Day(3, 15, 14), 0, 0, Day(3, 15, 14), Day(3, 15, 14), false},
    };
    for (const TCase& c : cases) {
        TToDoList list(*DB);
        TToDo* todo = list.AddNew();
        if (!c.Due.IsEmpty()) todo->SetDueDate(c.Due);
        if (!c.Start.IsEmpty()) todo->SetStartTime(c.Start);
        if (!c.End.IsEmpty()) todo->SetEndTime(c.End);
        EXPECT_DOUBLE_EQ(todo->EndTime().Value(), c.WantEnd) << c.Name;
        EXPECT_DOUBLE_EQ(todo->GetDueDate().Value(), c.WantDue) << c.Name;
        EXPECT_EQ(todo->GetAllDay(), c.WantAllDay) << c.Name;
    }
}

TEST_F(ToDoRuleTest, clearingDatesSwitchesFloatingAndTheCalendarOff) {
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    todo->SetShowInSchedule(true);
    EXPECT_FALSE(todo->ShowInSchedule()) << "no dates: refused";
    todo->SetFloating(true);
    EXPECT_FALSE(todo->Floating()) << "no due date: refused";
    todo->SetStartTime(Day(5, 10, 8));
    todo->SetDueDate(Day(5, 12));
    todo->SetShowInSchedule(true);
    todo->SetFloating(true);
    ASSERT_TRUE(todo->ShowInSchedule());
    ASSERT_TRUE(todo->Floating());
    todo->SetDueDate(0);
    EXPECT_FALSE(todo->Floating());
    EXPECT_TRUE(todo->ShowInSchedule());
    todo->SetStartTime(0);
    EXPECT_FALSE(todo->ShowInSchedule());
}

TEST_F(ToDoRuleTest, calendarTimesFollowTheDates) {
    struct TCase {
        TDateTime Start, End;
        double WantStart, WantEnd;
    };
    const TCase cases[] = {
        {Day(3, 15, 9), Day(3, 15, 10), Day(3, 15, 9), Day(3, 15, 10)},
        {0, Day(3, 16), Day(3, 15), Day(3, 16)},
        {0, Day(3, 15, 14), Day(3, 15, 14), Day(3, 15, 14)},
        {Day(3, 15, 9), 0, Day(3, 15, 9), Day(3, 15, 9)},
        {Day(3, 15), 0, Day(3, 15), Day(3, 16)},
    };
    for (const TCase& c : cases) {
        TToDoList list(*DB);
        TToDo* todo = list.AddNew();
        todo->SetStartTime(c.Start);
        todo->SetEndTime(c.End);
        EXPECT_EQ(todo->CalendarStartTime().Value(), 0.0) << "not shown in the calendar";
        todo->SetShowInSchedule(true);
        EXPECT_DOUBLE_EQ(todo->CalendarStartTime().Value(), c.WantStart);
        EXPECT_DOUBLE_EQ(todo->CalendarEndTime().Value(), c.WantEnd);
    }
}

TEST_F(ToDoRuleTest, timeTextsNameTheDaysAroundToday) {
    struct TCase {
        TDateTime Start, End;
        const char* Want;
    };
    const TCase cases[] = {
        {0, 0, ""},
        {Day(3, 15, 9), 0, "Start: 15.03.2024 09:00"},
        {0, Day(3, 16), "Due: 15.03.2024 00:00"},
        {0, Day(3, 15, 14), "Due: 15.03.2024 14:00"},
        {Day(5, 10, 9), Day(5, 10, 11), "Today at 09:00 - 11:00"},
        {Day(5, 11, 9), Day(5, 11, 9), "Tomorrow at 09:00"},
        {Day(5, 9, 9), Day(5, 10), "Yesterday at 09:00 - 00:00"},
        {Day(3, 15, 9), Day(3, 15, 10), "15.03.2024 at 09:00 - 10:00"},
        {Day(3, 15, 9), Day(3, 17, 10), "15.03.2024 09:00 - 17.03.2024 10:00"},
        {Day(5, 10), Day(5, 11), "Today"},
        {Day(3, 15), Day(3, 18), "15.03.2024 - 17.03.2024"},
    };
    for (const TCase& c : cases) {
        TToDoList list(*DB);
        TToDo* todo = list.AddNew();
        todo->SetStartTime(c.Start);
        todo->SetEndTime(c.End);
        EXPECT_EQ(todo->GetTimeStr(), QString::fromUtf8(c.Want)) << c.Want;
    }
}

// A parent with three sub-to-dos and a grandchild under the first.
struct ToDoTree {
    explicit ToDoTree(TDB& db) : List(db) {
        Parent = List.AddNew();
        for (int i = 0; i < 3; ++i) {
            Subs[i] = List.AddNew();
            Subs[i]->SetidParent(Parent->idItem());
        }
        Grandchild = List.AddNew();
        Grandchild->SetidParent(Subs[0]->idItem());
    }
    TToDoList List;
    TToDo* Parent;
    TToDo* Subs[3];
    TToDo* Grandchild;
};

TEST_F(ToDoRuleTest, completingAParentCompletesTheTreeAndReopeningAChildResetsTheAncestors) {
    ToDoTree tree(*DB);
    tree.Parent->SetCompletion(100);
    for (TToDo* sub : tree.Subs) EXPECT_EQ(sub->Completion(), 100);
    EXPECT_EQ(tree.Grandchild->Completion(), 100);
    EXPECT_TRUE(tree.Grandchild->CompletedSinceStore());
    EXPECT_DOUBLE_EQ(tree.Parent->Completed().Value(), Now.Value());

    tree.Grandchild->SetCompletion(0);
    EXPECT_EQ(tree.Subs[0]->Completion(), -1);
    EXPECT_EQ(tree.Parent->Completion(), -1);
    EXPECT_EQ(tree.Subs[1]->Completion(), 100) << "siblings keep theirs";
    EXPECT_EQ(tree.Parent->GetItemCount(), 3);
    EXPECT_EQ(tree.Parent->Get(1), tree.Subs[1]);
    EXPECT_EQ(tree.Parent->Get(3), nullptr);
}

TEST_F(ToDoRuleTest, withCalculatedParentsTheParentIsTheAverage) {
    Settings::ToDos::CalcParentCompletion = 1;
    struct TCase {
        int Values[3];
        int Before;
        int Want;
    };
    const TCase cases[] = {
        {{100, 50, -1}, -1, 50},
        {{-1, -1, -1}, 30, 30},
        {{100, 100, 100}, -1, 100},
        {{0, 0, 20}, 80, 6},
    };
    for (const TCase& c : cases) {
        TToDoList list(*DB);
        TToDo* parent = list.AddNew();
        parent->SetCompletion(c.Before);
        TToDo* subs[3];
        for (int i = 0; i < 3; ++i) {
            subs[i] = list.AddNew();
            subs[i]->SetidParent(parent->idItem());
        }
        parent->SetCompletion(c.Before);
        for (int i = 0; i < 3; ++i) subs[i]->SetCompletion(c.Values[i]);
        parent->RecalcCompletion();
        EXPECT_EQ(parent->Completion(), c.Want) << c.Values[0] << "," << c.Values[1] << "," << c.Values[2];
    }
}

TEST_F(ToDoRuleTest, movingAnOpenToDoUnderADoneParentReopensIt) {
    TToDoList list(*DB);
    TToDo* parent = list.AddNew();
    parent->SetCompletion(100);
    TToDo* open = list.AddNew();
    open->SetidParent(parent->idItem());
    EXPECT_EQ(parent->Completion(), 0);
}

TEST_F(ToDoRuleTest, completionWalksOnLoopedParentsVisitEachToDoOnce) {
    // Parents pointing at each other, as damaged data can have them.
    for (int calc : {-1, 1}) {
        Settings::ToDos::CalcParentCompletion = calc;
        const qint64 a = InsertToDo(QStringLiteral("A"));
        const qint64 b = InsertToDo(QStringLiteral("B"), a);
        // The triggers refuse loops: they are switched off for the damage.
        Exec(QStringLiteral("alter trigger TODOS_BU0 inactive"));
        Exec(QStringLiteral("update ToDos set idParent=%1 where idToDo=%2").arg(b).arg(a));
        Exec(QStringLiteral("alter trigger TODOS_BU0 active"));
        auto list = Loaded(QStringLiteral("%1,%2").arg(a).arg(b));
        ASSERT_EQ(list->Count(), 2);
        TToDo* first = list->Get(0);
        first->SetCompletion(100);
        EXPECT_EQ(list->Get(1)->Completion(), 100);
        first->SetCompletion(0);
        list->Get(1)->RecalcCompletion();
        SUCCEED() << "the walks ended";
    }
}

TEST_F(ToDoRuleTest, templatesSetTimesKeysAndDefaults) {
    const qint32 category = 4711;
    Exec(QStringLiteral("insert into Categories (idCategory, Name, Color, LastChanged) values (%1, 'Errands', 255, "
                        "current_timestamp)")
             .arg(category));
    struct TCase {
        QStringList Lines;
        double WantStart, WantEnd;
        int WantPriority, WantCompletion;
        bool WantPrivate;
    };
    const TCase cases[] = {
        {{"Title=Call", "StartTime=600", "Duration=90", "Status=2"}, Day(5, 10, 10), Day(5, 10, 11, 30), 0, -1,
         false},
        {{"Title=Late", "StartTime=1320", "Duration=120"}, Day(5, 10, 22), Day(5, 11), 0, -1, false},
        {{"EndTime=840", "Priority=x", "Completion=50", "Status=1"}, 0, Day(5, 10, 14), 0, 50, true},
        {{"Priority=2", "Completion=abc", "Status=0"}, 0, 0, 2, -1, false},
    };
    for (const TCase& c : cases) {
        TToDoList list(*DB);
        TToDo* todo = list.AddNew();
        todo->Assign(c.Lines);
        EXPECT_DOUBLE_EQ(todo->StartTime().Value(), c.WantStart) << c.Lines.join(u' ').toStdString();
        EXPECT_DOUBLE_EQ(todo->EndTime().Value(), c.WantEnd) << c.Lines.join(u' ').toStdString();
        EXPECT_EQ(todo->Priority(), c.WantPriority);
        EXPECT_EQ(todo->Completion(), c.WantCompletion);
        EXPECT_EQ(todo->GetStatus() == isPrivate, c.WantPrivate);
    }
    TToDoList list(*DB);
    TToDo* todo = list.AddNew();
    todo->Assign(QStringList{QStringLiteral("Category=%1").arg(category), QStringLiteral("Title=<b>Bold</b>"),
                             QStringLiteral("Text=one<br>two"), QStringLiteral("StartTime=600"),
                             QStringLiteral("Reminder=30"), QStringLiteral("Reminder.MessageText=Go"),
                             QStringLiteral("Reminder1=10"), QStringLiteral("ShowInCalendar=1"),
                             QStringLiteral("Floating=0"), QStringLiteral("Tags=a,b"),
                             QStringLiteral("RepeatInfo.RepeatType=0"), QStringLiteral("RepeatInfo.StartDate=%1")
                                                                            .arg(qint64(Today.Value())),
                             QStringLiteral("RepeatInfo.OccurCount=3"), QStringLiteral("RepeatInfo.Number=1")});
    EXPECT_EQ(todo->Category().idCategory(), category);
    EXPECT_EQ(todo->Category().GetName(), QStringLiteral("Errands"));
    EXPECT_EQ(todo->Subject(), QStringLiteral("Bold"));
    EXPECT_EQ(todo->Text(), QStringLiteral("one\r\ntwo"));
    EXPECT_TRUE(todo->ShowInSchedule());
    ASSERT_EQ(todo->Reminders().Count(), 2);
    EXPECT_DOUBLE_EQ(todo->Reminders().Get(0)->Time().Value(), Day(5, 10, 9, 30).Value());
    EXPECT_EQ(todo->Reminders().Get(0)->MessageText(), QStringLiteral("Go"));
    EXPECT_EQ(todo->GetRepeatInfo().OccurCount(), 3);
    EXPECT_EQ(todo->GetRepeatInfo().DateCount(), 3);
    EXPECT_TRUE(todo->HasTag(QStringLiteral("a")));

    // An unknown category keeps the one the to-do has.
    todo->Assign(QStringList{QStringLiteral("Category=99")});
    EXPECT_EQ(todo->Category().idCategory(), category);
}

TEST_F(ToDoRuleTest, floatingToDosMoveToTodayUnlessDone) {
    struct TCase {
        TDateTime Start, End;
        int Completion;
        double WantStart, WantEnd;
    };
    const TCase cases[] = {
        {Day(5, 7, 9), Day(5, 8), -1, Day(5, 10, 9), Day(5, 11)},
        {0, Day(5, 7, 14), 20, 0, Day(5, 10, 14)},
        {0, Day(5, 7, 14), 100, 0, Day(5, 7, 14)},
        {0, Day(5, 12), -1, 0, Day(5, 12)},
    };
    for (const TCase& c : cases) {
        TToDoList list(*DB);
        TToDo* todo = list.AddNew();
        todo->SetEndTime(c.End);
        todo->SetStartTime(c.Start);
        todo->SetCompletion(c.Completion);
        todo->SetFloating(true);
        EXPECT_DOUBLE_EQ(todo->StartTime().Value(), c.WantStart);
        EXPECT_DOUBLE_EQ(todo->EndTime().Value(), c.WantEnd);
    }
}

} // namespace
