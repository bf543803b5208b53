// The date grouping of task trees: the ten date ranges by due and by start
// date as tables of edge cases, the day test, and the regrouping of small
// trees with parent chains, the flat table, old headers, the no-date header
// on top, the collapsed headers per host and the day-by-day repetition
// ending when a pass places nothing.
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDoDateGroups_p.h"

#include "core/items/tests/ToDoFixture.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/foundation/TreeNodes.h"

#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Fixture for grouping without a main window: tasks made by Task are placed in Model by Row,
// grouped through Tree, and read back as text by Shape. The clock is passed in by each test, so
// results don't depend on the real date.
class ToDoDateGroupsTest : public ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        OldFirstDay = FirstDay();
        // Day 0 is Monday. The week ranges depend on this global value, so it is fixed here and
        // the old one is put back in TearDown.
        SetFirstDay(0);
        List = std::make_unique<TToDoList>(*DB);
        // The lambda reads Module at each call, so a test can switch the host halfway through by
        // assigning the field.
        DateGroupActiveModule() = [this] { return Module; };
        Model.setColumnCount(2);
        Tree.setModel(&Model);
    }
    void TearDown() override {
        // The lambda from SetUp holds a pointer to this fixture and must be replaced before the
        // fixture is destroyed.
        DateGroupActiveModule() = [] { return -1; };
        SetFirstDay(OldFirstDay);
        for (auto* s : {&Settings::ToDos::DontGroupCompleted, &Settings::ToDos::NoDateOnTop}) s->Reset();
        Settings::ToDos::CollapsedSections.Reset();
        Settings::ToDos::CollapsedDateSections.Reset();
        Settings::Today::ToDosCollapsedSections.Reset();
        Settings::Tasks::ToDosCollapsedDateSections.Reset();
        // The rows carry raw task pointers, so the model is emptied before the list goes, and the
        // list, which was built on the database, goes before the base class is torn down.
        Model.clear();
        List.reset();
        ToDoDBTest::TearDown();
    }
    // Without an hour the value is midnight, which a due date treats as having no time: such a due
    // is stored as the start of the following day, so D(5, 16) means due on 15 May.
    static TDateTime D(int M, int Day, int H = 0, int Min = 0) { return TDateTime::Encode(2024, M, Day, H, Min); }
    static TDateGroupClock At(TDateTime Now) { return {Now, Now.DatePart()}; }
    // A completion of -1 leaves the task open and 100 completes it. Ids count up from 1 in order
    // of creation, and the parent link is set on the task alone; nesting in the model is up to
    // Row.
    TToDo* Task(TDateTime Start, TDateTime Due, int Completion = -1, qint64 Parent = 0) {
        TToDo* t = List->AddNew();
        t->SetidItem(NextID++);
        t->SetStartTime(Start);
        t->SetEndTime(Due);
        t->SetCompletion(Completion);
        t->SetidParent(Parent);
        return t;
    }
    // Tries all ten ranges instead of stopping at the first match, so that an overlap fails the
    // test. Returns -1 when no range takes the task.
    int KindOf(const TToDo& T, bool ByStart, const TDateGroupClock& Clock) {
        int found = -1;
        for (int k = 0; k <= 9; ++k)
            if (ToDoMatchesDateFilter(T, k, ByStart, Clock)) {
                EXPECT_EQ(found, -1) << "the ranges overlap at " << k;
                found = k;
            }
        return found;
    }
    // Adds a two-column row under the given item, or at the root when there is none. The first
    // cell carries the task and the nmItem mark that the grouping reads; the model owns the cells
    // from then on.
    QStandardItem* Row(TToDo* T, QStandardItem* Under = nullptr) {
        auto* item = new QStandardItem(QString::number(T->idItem()));
        item->setData(QVariant::fromValue(TNodeObject{T, nullptr}), NodeObjectRole);
        item->setData(nmItem, NodeMarkRole);
        (Under ? Under : Model.invisibleRootItem())->appendRow({item, new QStandardItem});
        return item;
    }
    // The tree as text: headers as "[mark]" or "[day N]", tasks by id, children in braces.
    QString Shape(QStandardItem* Parent = nullptr) {
        QStandardItem* p = Parent ? Parent : Model.invisibleRootItem();
        QStringList parts;
        for (int r = 0; r < p->rowCount(); ++r) {
            QStandardItem* c = p->child(r);
            const int mark = c->data(NodeMarkRole).toInt();
            // A mark of 200 is a day header with its day number in Qt::UserRole; a range header is
            // marked 100 plus its range, so due today, range 1, prints as [101]. Lower marks are
            // ordinary rows and print their text.
            QString s = mark == 200 ? QStringLiteral("[day %1]").arg(c->data(Qt::UserRole).toInt())
                        : mark >= 100 ? QStringLiteral("[%1]").arg(mark)
                                      : c->text();
            if (c->hasChildren()) s += QStringLiteral("{") + Shape(c) + QStringLiteral("}");
            parts << s;
        }
        return parts.join(u' ');
    }
    QString Id(const TToDo* T) const { return QString::number(T->idItem()); }

    std::unique_ptr<TToDoList> List;
    QStandardItemModel Model;
    // Declared after Model, so the view is destroyed before the model it shows.
    QTreeView Tree;
    int Module = vmTasks;
    int OldFirstDay = 0;
    // The next free id, so NextID - 1 is the id of the task made last.
    qint64 NextID = 1;
};

} // namespace

TEST_F(ToDoDateGroupsTest, dueAndStartDatesFallIntoTheTenRanges) {
    // Wednesday 15 May 2024, 14:00; the week starts on Monday 13 May.
    const TDateGroupClock wed = At(D(5, 15, 14));
    // With W as Monday 13 May, a bare due up to W + 7 = 20 May is this week and one up to W + 14 =
    // 27 May is next week. The due 1 June means 31 May and is the last in range 5. Start dates are
    // taken as they stand, so a start on 20 May at 00:00 already belongs to next week.
    struct TCase {
        TDateTime Start, Due;
        int Completion;
        int ByDue, ByStart;
        const char* What;
    } cases[] = {
        {0, D(5, 16), -1, 1, 8, "due today without time"},
        {0, D(5, 15, 9), -1, 0, 8, "due today at a time already past"},
        {0, D(5, 15, 18), -1, 1, 8, "due today later"},
        {0, D(5, 17), -1, 2, 8, "due tomorrow"},
        {0, D(5, 20), -1, 3, 8, "due on the coming Sunday (W + 7)"},
        {0, D(5, 21), -1, 4, 8, "due on the next Monday"},
        {0, D(6, 1), -1, 5, 8, "due on the last day of the month"},
        {0, D(6, 2), -1, 6, 8, "due on the first day of next month"},
        {0, D(7, 2), -1, 7, 8, "due after next month"},
        {0, 0, -1, 8, 8, "no date"},
        {D(5, 14, 10), D(5, 16), 100, 9, 9, "completed"},
        {D(5, 20), 0, -1, 8, 4, "start on the next Monday 00:00"},
        {D(5, 15, 10), 0, -1, 8, 1, "start today"},
        {D(5, 14, 23), 0, -1, 8, 0, "start yesterday"},
        {D(5, 16, 8), 0, -1, 8, 2, "start tomorrow"},
    };
    for (const TCase& c : cases) {
        TToDo* t = Task(c.Start, c.Due, c.Completion);
        EXPECT_EQ(KindOf(*t, false, wed), c.ByDue) << c.What;
        EXPECT_EQ(KindOf(*t, true, wed), c.ByStart) << c.What;
    }
    // Numbers outside 0 to 9 match nothing, even for a task that has a valid date.
    EXPECT_FALSE(ToDoMatchesDateFilter(*Task(0, D(5, 16)), 10, false, wed));
    EXPECT_FALSE(ToDoMatchesDateFilter(*Task(0, D(5, 16)), -1, false, wed));
}

TEST_F(ToDoDateGroupsTest, theRangesFollowTheWeekStartTheMonthEndAndTheLastDayOfTheWeek) {
    struct TCase {
        int FirstDay;
        TDateTime Now, Due;
        int Kind;
        const char* What;
    } cases[] = {
        // The week starting on Wednesday 15 May: W + 7 is Wednesday 22 May.
        {2, D(5, 15, 14), D(5, 20), 3, "Wednesday week: Sunday"},
        {2, D(5, 15, 14), D(5, 22), 3, "Wednesday week: Tuesday"},
        {2, D(5, 15, 14), D(5, 23), 4, "Wednesday week: the next Wednesday"},
        // Late in the month W + 14 (10 June) lies beyond M(1): next month's first days are in 3 or 4.
        {0, D(5, 28, 9), D(6, 1), 3, "late month: the last day"},
        {0, D(5, 28, 9), D(6, 3), 3, "late month: Sunday 2 June"},
        {0, D(5, 28, 9), D(6, 6), 4, "late month: 5 June"},
        {0, D(5, 28, 9), D(6, 12), 6, "late month: 11 June"},
        // On Sunday, the last day of the week, tomorrow is in kind 2.
        {0, D(5, 19, 9), D(5, 21), 2, "Sunday: tomorrow"},
        {0, D(5, 19, 9), D(5, 22), 4, "Sunday: the day after tomorrow"},
    };
    for (const TCase& c : cases) {
        // Set per row because the expected range depends on it; for Wednesday 15 May and first day
        // 2 the week itself begins on the 15th.
        SetFirstDay(c.FirstDay);
        EXPECT_EQ(KindOf(*Task(0, c.Due), false, At(c.Now)), c.Kind) << c.What;
    }
    // Late in the month and on a Sunday no task can be in kinds 5 and 3.
    for (int day = 1; day <= 80; ++day) {
        SetFirstDay(0);
        // Bare dues from 29 May to 16 August. On 28 May the week starts on the 27th, so next week
        // reaches 10 June, past the end of the month, and nothing is left for range 5.
        const TDateTime due(D(5, 28).Value() + day);
        EXPECT_FALSE(ToDoMatchesDateFilter(*Task(0, due), 5, false, At(D(5, 28, 9))));
        EXPECT_FALSE(ToDoMatchesDateFilter(*Task(0, due), 3, false, At(D(5, 19, 9))));
    }
}

TEST_F(ToDoDateGroupsTest, withDontGroupCompletedCompletedTasksGroupByTheirDates) {
    Settings::ToDos::DontGroupCompleted.Set(true);
    const TDateGroupClock wed = At(D(5, 15, 14));
    TToDo* undated = Task(0, 0, 100);
    TToDo* dated = Task(0, D(5, 17), 100);
    // Completion no longer decides the range: the undated task goes to 8, and the one with the
    // bare due of 17 May, meaning the 16th, counts as tomorrow.
    EXPECT_EQ(KindOf(*undated, false, wed), 8);
    EXPECT_EQ(KindOf(*dated, false, wed), 2);
    EXPECT_TRUE(ToDoOnDate(*dated, qint32(D(5, 16).Value()), false, wed));
    Settings::ToDos::DontGroupCompleted.Set(false);
    // With the setting off again, the same completed task is refused by its day, since it belongs
    // to the completed range.
    EXPECT_FALSE(ToDoOnDate(*dated, qint32(D(5, 16).Value()), false, wed));
}

TEST_F(ToDoDateGroupsTest, theDayTestTakesABareDueAsTheDayBeforeAndATimedOneOnlyWhileAhead) {
    const TDateGroupClock wed = At(D(5, 15, 14));
    const qint32 today = qint32(D(5, 15).Value());
    // The bare due of 16 May matches the 15th and not the 16th. Of the two timed dues on the 15th,
    // 16:00 is still ahead of the clock's 14:00 and matches, while 09:00 is overdue and does not.
    EXPECT_TRUE(ToDoOnDate(*Task(0, D(5, 16)), today, false, wed));
    EXPECT_FALSE(ToDoOnDate(*Task(0, D(5, 16)), today + 1, false, wed));
    EXPECT_TRUE(ToDoOnDate(*Task(0, D(5, 15, 16)), today, false, wed));
    EXPECT_FALSE(ToDoOnDate(*Task(0, D(5, 15, 9)), today, false, wed));
    // By start date the time of day does not matter: 09:00 has passed, yet the task is still on
    // today. A task without dates is on no day.
    EXPECT_TRUE(ToDoOnDate(*Task(D(5, 15, 9), 0), today, true, wed));
    EXPECT_FALSE(ToDoOnDate(*Task(0, 0), today, true, wed));
}

TEST_F(ToDoDateGroupsTest, parentChainsStayInsideAGroupAndOtherChildrenGoToTheirOwn) {
    const TDateGroupClock wed = At(D(5, 15, 14));
    TToDo* parent = Task(0, D(5, 16));
    TToDo* sameDay = Task(0, D(5, 15, 18), -1, parent->idItem());
    TToDo* grandchild = Task(0, D(5, 15, 20), -1, sameDay->idItem());
    TToDo* tomorrow = Task(0, D(5, 17), -1, parent->idItem());
    TToDo* undated = Task(0, 0);
    QStandardItem* p = Row(parent);
    QStandardItem* c = Row(sameDay, p);
    Row(grandchild, c);
    Row(tomorrow, p);
    Row(undated);
    // Mode 1 groups by the due ranges. The parent, its child and the grandchild are all due today
    // and keep their nesting under [101]; the other child is due tomorrow, so it leaves its parent
    // for [102].
    GroupTreeByDate(&Tree, true, 1, wed);
    EXPECT_EQ(Shape(), QStringLiteral("[101]{%1{%2{%3}}} [102]{%4} [108]{%5}")
                           .arg(Id(parent), Id(sameDay), Id(grandchild), Id(tomorrow), Id(undated)));
    EXPECT_FALSE(Tree.rootIsDecorated());
    EXPECT_TRUE(Tree.isExpanded(Model.index(0, 0)));
}

TEST_F(ToDoDateGroupsTest, theFlatTablePutsEveryTaskUnderItsHeaderAndOldHeadersGoFirst) {
    const TDateGroupClock wed = At(D(5, 15, 14));
    TToDo* a = Task(0, D(5, 16));
    TToDo* b = Task(0, D(5, 16), -1, a->idItem());
    TToDo* overdue = Task(0, D(5, 10));
    // The quick-add row stays where it is.
    auto* add = new QStandardItem(QStringLiteral("add"));
    add->setData(nmNewEntry, NodeMarkRole);
    // This row's task is due today, so it would move under [101] if the grouping went by the date
    // and not by the nmNewEntry mark.
    add->setData(QVariant::fromValue(TNodeObject{Task(0, D(5, 16)), nullptr}), NodeObjectRole);
    Model.appendRow(add);
    Row(a);
    Row(b);
    Row(overdue);
    GroupTreeByDate(&Tree, false, 1, wed);
    // In the table, b is listed beside a although a is its parent, and the overdue header comes
    // first whatever the order of the rows.
    EXPECT_EQ(Shape(), QStringLiteral("add [100]{%1} [101]{%2 %3}").arg(Id(overdue), Id(a), Id(b)));
    // A stale header with its rows is removed; fresh rows are grouped again.
    Row(Task(0, 0));
    // Mode 0 removes the old headers with the rows below them and adds no new ones, which leaves
    // the quick-add row and the task added just before.
    GroupTreeByDate(&Tree, false, 0, wed);
    EXPECT_EQ(Shape(), QStringLiteral("add ") + QString::number(NextID - 1));
    EXPECT_FALSE(Tree.rootIsDecorated());
    GroupTreeByDate(&Tree, true, 0, wed);
    // Root decoration is on here, for a tree without grouping; the table above and the grouped
    // tree in the earlier test have it off.
    EXPECT_TRUE(Tree.rootIsDecorated());
}

TEST_F(ToDoDateGroupsTest, noDateOnTopPutsTheNoDateHeaderFirst) {
    const TDateGroupClock wed = At(D(5, 15, 14));
    TToDo* undated = Task(0, 0);
    TToDo* today = Task(0, D(5, 16));
    TToDo* done = Task(0, D(5, 16), 100);
    Row(today);
    Row(undated);
    Row(done);
    Settings::ToDos::NoDateOnTop.Set(true);
    GroupTreeByDate(&Tree, true, 1, wed);
    // Only the no-date header moves: [108] goes ahead of [101], while the completed header [109]
    // stays last.
    EXPECT_EQ(Shape(), QStringLiteral("[108]{%1} [101]{%2} [109]{%3}").arg(Id(undated), Id(today), Id(done)));
    // Day by day with the no-date header first too, over a fresh fill.
    Model.removeRows(0, Model.rowCount());
    for (TToDo* t : {today, undated, done}) Row(t);
    // Mode 2 gives each due day its own header, but undated and completed tasks still go under the
    // range headers 108 and 109.
    GroupTreeByDate(&Tree, true, 2, wed);
    EXPECT_EQ(Shape(), QStringLiteral("[108]{%1} [day %2]{%3} [109]{%4}")
                           .arg(Id(undated))
                           .arg(qint32(D(5, 15).Value()))
                           .arg(Id(today), Id(done)));
}

TEST_F(ToDoDateGroupsTest, dayByDayGroupsEachDayAndEndsWhenAPassPlacesNothing) {
    const TDateGroupClock wed = At(D(5, 15, 14));
    const qint32 today = qint32(D(5, 15).Value());
    TToDo* late = Task(0, D(5, 10));
    TToDo* bareToday = Task(0, D(5, 16));
    // Has a time, so it belongs to 16 May itself, whereas the bare due of the same date above
    // belongs to the 15th.
    TToDo* timedTomorrow = Task(0, D(5, 16, 9));
    TToDo* undated = Task(0, 0);
    // Due exactly now: neither overdue nor ahead, so its own day rejects it.
    TToDo* dueNow = Task(0, D(5, 15, 14));
    for (TToDo* t : {late, bareToday, timedTomorrow, undated, dueNow}) Row(t);
    GroupTreeByDate(&Tree, true, 2, wed);
    // The rejected row stays at the root above the first header; the later
    // days are grouped all the same.
    EXPECT_EQ(Shape(), QStringLiteral("%1 [100]{%2} [day %3]{%4} [day %5]{%6} [108]{%7}")
                           .arg(Id(dueNow), Id(late))
                           .arg(today)
                           .arg(Id(bareToday))
                           .arg(today + 1)
                           .arg(Id(timedTomorrow), Id(undated)));
}

TEST_F(ToDoDateGroupsTest, aCompletedTaskWithoutAnOpenTaskOnItsDayStaysAtTheRootInDayModes) {
    Settings::ToDos::DontGroupCompleted.Set(true);
    const TDateGroupClock wed = At(D(5, 15, 14));
    TToDo* done = Task(D(5, 20, 9), 0, 100);
    TToDo* open = Task(D(5, 16, 9), 0);
    Row(done);
    Row(open);
    // Mode 4 groups by start day. The open task makes a header for 16 May; no open task starts on
    // the 20th, so that day gets no header and the completed task has nowhere to go.
    GroupTreeByDate(&Tree, true, 4, wed);
    EXPECT_EQ(Shape(), QStringLiteral("%1 [day %2]{%3}").arg(Id(done)).arg(qint32(D(5, 16).Value())).arg(Id(open)));
}

TEST_F(ToDoDateGroupsTest, collapsedHeadersAreKeptPerHost) {
    const qint32 day = qint32(D(5, 16).Value());
    Module = vmTasks;
    ToggleGroupCollapsed(1);
    // Collapsed ranges are bits of one number: range 1 gives 1 << 1 = 2, and range 3 below gives 1
    // << 3 = 8.
    EXPECT_EQ(Settings::ToDos::CollapsedSections.Get(), 2);
    EXPECT_TRUE(IsGroupCollapsed(1));
    SetDayCollapsed(day, true);
    // Collapsing the same day twice must leave one entry, which is stored as the day number in
    // text form.
    SetDayCollapsed(day, true);
    EXPECT_EQ(Settings::ToDos::CollapsedDateSections.Get(), QStringList{QString::number(day)});
    EXPECT_TRUE(IsDayCollapsed(day));
    // The Today view and the calendar's pane keep their own.
    Module = vmToday;
    EXPECT_FALSE(IsGroupCollapsed(1));
    ToggleGroupCollapsed(3);
    EXPECT_EQ(Settings::Today::ToDosCollapsedSections.Get(), 8);
    Module = vmCalendar;
    EXPECT_FALSE(IsDayCollapsed(day));
    // An entry that is not a number is passed over and the day after it in the list is still
    // found.
    Settings::Tasks::ToDosCollapsedDateSections.Set({QStringLiteral("junk"), QString::number(day)});
    EXPECT_TRUE(IsDayCollapsed(day));
    // Range 31 would be the top bit of a 32-bit number and must read as not collapsed when nothing
    // is set.
    EXPECT_FALSE(IsGroupCollapsed(31));
    // A collapsed header is not expanded by the grouping.
    Module = vmTasks;
    Row(Task(0, D(5, 16)));
    GroupTreeByDate(&Tree, true, 1, At(D(5, 15, 14)));
    // Bit 1 is still set for this host from the first toggle, so the new [101] header starts
    // closed.
    EXPECT_FALSE(Tree.isExpanded(Model.index(0, 0)));
    ToggleGroupCollapsed(1);
    EXPECT_EQ(Settings::ToDos::CollapsedSections.Get(), 0);
    SetDayCollapsed(day, false);
    EXPECT_TRUE(Settings::ToDos::CollapsedDateSections.Get().isEmpty());
}

TEST_F(ToDoDateGroupsTest, bucketingTheDaysGivesTheTreeWalksResult) {
    // Random trees of to-dos with subtasks, timed and bare dues over a month,
    // completed ones and ones due exactly now; both day modes, tree and table.
    const TDateGroupClock wed = At(D(5, 15, 14));
    // A fixed seed gives the same draws on every run, so a failure can be repeated.
    QRandomGenerator random(20240515);
    struct TNode {
        TToDo* Task;
        int Parent;
    };
    std::vector<TNode> nodes;
    for (int i = 0; i < 400; ++i) {
        // About one task in four gets a parent, picked from the earlier ones, so a parent's row
        // exists by the time fill reaches its child.
        const int parent = i > 0 && random.bounded(4) == 0 ? int(random.bounded(i)) : -1;
        const int kind = int(random.bounded(10));
        const double day = D(5, 10).Value() + random.bounded(30);
        // Kinds 0 to 3 are bare dues, 4 to 7 get a whole hour, which can be 0 and so make them
        // bare too, and 8 has no due. Kind 9 is replaced below by the clock's own time, the case
        // that its own day rejects.
        TDateTime due = kind < 4 ? TDateTime(day) : kind < 8 ? TDateTime(day + random.bounded(24) / 24.0) : TDateTime();
        if (kind == 9) due = wed.Now;
        const TDateTime start = random.bounded(2) ? TDateTime(day - random.bounded(3) + random.bounded(3) / 24.0) : TDateTime();
        TToDo* t = Task(start, due, random.bounded(6) == 0 ? 100 : -1,
                        parent >= 0 ? nodes[size_t(parent)].Task->idItem() : 0);
        nodes.push_back({t, parent});
    }
    // Grouping moves rows and adds headers, so both runs need a fresh model. The items vector runs
    // parallel to nodes, which lets a parent index find its row.
    auto fill = [&] {
        Model.removeRows(0, Model.rowCount());
        std::vector<QStandardItem*> items;
        for (const TNode& n : nodes) items.push_back(Row(n.Task, n.Parent >= 0 ? items[size_t(n.Parent)] : nullptr));
    };
    for (const bool dontGroup : {false, true})
        for (const int mode : {2, 4})
            for (const bool hierarchical : {true, false}) {
                Settings::ToDos::DontGroupCompleted.Set(dontGroup);
                fill();
                // Turns on the day-by-day walk, whose result is the reference; the same rows are
                // then grouped with it off and must give the same text.
                ToDoDateGroupsInternal::WalkDays = true;
                GroupTreeByDate(&Tree, hierarchical, mode, wed);
                const QString walked = Shape();
                fill();
                ToDoDateGroupsInternal::WalkDays = false;
                GroupTreeByDate(&Tree, hierarchical, mode, wed);
                EXPECT_EQ(Shape(), walked) << "mode " << mode << (hierarchical ? " tree" : " table")
                                           << (dontGroup ? " not grouping completed" : "");
                // Two equal results without a single day header would prove nothing, so at least
                // one is required.
                EXPECT_TRUE(walked.contains(QStringLiteral("[day "))) << walked.toStdString();
            }
}

TEST_F(ToDoDateGroupsTest, groupingRowsOutsideTheModelGivesTheTreesGroupingAndOpenRows) {
    // Random trees as above, in every date mode, tree and table, with the
    // no-date header first or last and some headers and parents closed.
    const TDateGroupClock wed = At(D(5, 15, 14));
    // Dues spread over 75 days, 1 May to 14 July, reach past next month, and about a third of the
    // tasks are set as not expanded so that closed parents occur as well.
    QRandomGenerator random(20240516);
    struct TNode {
        TToDo* Task;
        int Parent;
    };
    std::vector<TNode> nodes;
    for (int i = 0; i < 300; ++i) {
        const int parent = i > 0 && random.bounded(3) == 0 ? int(random.bounded(i)) : -1;
        const int kind = int(random.bounded(10));
        const double day = D(5, 1).Value() + random.bounded(75);
        const TDateTime due = kind < 4   ? TDateTime(day)
                              : kind < 8 ? TDateTime(day + random.bounded(24) / 24.0)
                                         : TDateTime();
        const TDateTime start = random.bounded(2) ? TDateTime(day - random.bounded(3)) : TDateTime();
        TToDo* t = Task(start, due, random.bounded(6) == 0 ? 100 : -1,
                        parent >= 0 ? nodes[size_t(parent)].Task->idItem() : 0);
        t->SetExpanded(random.bounded(3) != 0);
        nodes.push_back({t, parent});
    }
    const auto fill = [&](QStandardItem* Root) {
        std::vector<QStandardItem*> items;
        for (const TNode& n : nodes) {
            auto* item = new QStandardItem(Id(n.Task));
            item->setData(QVariant::fromValue(TNodeObject{n.Task, nullptr}), NodeObjectRole);
            item->setData(nmItem, NodeMarkRole);
            (n.Parent >= 0 ? items[size_t(n.Parent)] : Root)->appendRow({item, new QStandardItem});
            items.push_back(item);
        }
    };
    // The shape with the open rows marked.
    std::function<QString(const QModelIndex&)> opened = [&](const QModelIndex& Parent) {
        QStringList parts;
        for (int r = 0; r < Model.rowCount(Parent); ++r) {
            const QModelIndex c = Model.index(r, 0, Parent);
            // Headers print their mark and day number, so two day headers with the same mark can
            // be told apart; a plus follows an open row.
            QString s = c.data(NodeMarkRole).toInt() >= 100 ? QStringLiteral("[%1|%2]")
                                                                  .arg(c.data(NodeMarkRole).toInt())
                                                                  .arg(c.data(Qt::UserRole).toInt())
                                                            : c.data().toString();
            if (Tree.isExpanded(c)) s += u'+';
            if (Model.hasChildren(c)) s += u'{' + opened(c) + u'}';
            parts << s;
        }
        return parts.join(u' ');
    };
    // Sets 2 + 256 = 258, which closes the headers [101] and [108]. Module is vmTasks here, the
    // host that reads this setting.
    Settings::ToDos::CollapsedSections.Set((1 << 1) | (1 << 8));
    for (const bool noDateOnTop : {false, true})
        for (const int mode : {1, 2, 3, 4})
            for (const bool hierarchical : {true, false}) {
                Settings::ToDos::NoDateOnTop.Set(noDateOnTop);
                Model.removeRows(0, Model.rowCount());
                fill(Model.invisibleRootItem());
                GroupTreeByDate(&Tree, hierarchical, mode, wed);
                const QString inModel = opened(QModelIndex());
                const bool decorated = Tree.rootIsDecorated();

                Model.removeRows(0, Model.rowCount());
                // Flipped on purpose: the second run has to set the decoration itself and can't
                // pass on what the first one left behind.
                Tree.setRootIsDecorated(!decorated);
                QStandardItem rows;
                std::vector<TDateGroupRow> list;
                for (const TNode& n : nodes) {
                    auto* item = new QStandardItem(Id(n.Task));
                    item->setData(QVariant::fromValue(TNodeObject{n.Task, nullptr}), NodeObjectRole);
                    item->setData(nmItem, NodeMarkRole);
                    // These rows are not attached to each other; nesting is described by the
                    // parent's index in the list, or -1 for a root row.
                    list.push_back({{item, new QStandardItem}, n.Task, nmItem, n.Parent});
                }
                std::vector<std::pair<QStandardItem*, bool>> expand;
                // Builds the grouped rows under a loose item and collects the open states in
                // expand, because the view can't open a row that isn't in its model yet.
                GroupRowsByDate(&Tree, list, &rows, 2, hierarchical, mode, wed, expand);
                while (rows.rowCount() > 0) Model.appendRow(rows.takeRow(0));
                // Runs after the rows have moved into the model, since an item has a valid index
                // only there.
                for (const auto& [item, open] : expand) Tree.setExpanded(item->index(), open);
                const QString what = QStringLiteral("mode %1%2%3")
                                         .arg(mode)
                                         .arg(hierarchical ? " tree" : " table")
                                         .arg(noDateOnTop ? ", no date on top" : "");
                EXPECT_EQ(opened(QModelIndex()), inModel) << what.toStdString();
                EXPECT_EQ(Tree.rootIsDecorated(), decorated) << what.toStdString();
                // Guards the comparison: with no open row at all, the expand list would not have
                // been tested.
                EXPECT_TRUE(inModel.contains(u'+')) << what.toStdString();
            }
}
