// Drag and drop in the calendar window: events switching between all-day
// and timed inside the day planner, the copy a Ctrl drag leaves behind, the
// manual order of all-day events, drops on a day of a month frame and on a
// calendar, files from the desktop over the schedule and the preview, the
// side panes' rows dropped on a planner and the list's edge scrolling.
#include "modules/calendar/tests/TasksFormFixture.h"
#include "modules/frames/SyncThr.h"
#include "modules/calendar/tests/TasksDragDropProbe.h"

#include "core/items/Attachment.h"
#include "core/items/Reminder.h"
#include "modules/calendar/CalendarsList.h"
#include "modules/calendar/TasksDragDrop.h"
#include "modules/calendar/TasksList.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "testing/ImportShellFake.h"
#include "ui/foundation/forms/RBDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cmath>

namespace {

using namespace calendarwindowtest;

// Date values count days, so a minute is 1/1440 of 1.0 and an hour is 60 of them, 1/24.
constexpr double Minute = 1.0 / 1440;

// Adds readers of the stored Tasks rows to the window fixture, so that a case can compare what a
// drag shows in the planner with what a drop wrote, and helpers that build file drags and hand
// them to the window.
class TasksDragDropTest : public TasksFormTest {
protected:
    void TearDown() override {
        // The pane entries and the hook outlive a test body, and the pane lambdas capture its
        // locals by reference. They are emptied here so that a later test cannot call into a dead
        // stack frame.
        TasksDropPanes() = {};
        AttachmFilesHooks().CopiesOrLinks = {};
        // A drag in the all-day area can switch this setting off, which would change the starting
        // order for the next test.
        Settings::Tasks::AllDaySort.Reset();
        TasksFormTest::TearDown();
    }
    TDateTime EndOf(qint64 ID) {
        return Main().ReadFieldAsDateTime(QStringLiteral("select EndTime from Tasks where idTask=:P0"), ID);
    }
    int AllDayOf(qint64 ID) {
        // A row whose AllDay is NULL reads as 0, the same as a timed event.
        return Main().ReadFieldAsInteger(QStringLiteral("select coalesce(AllDay,0) from Tasks where idTask=:P0"), ID);
    }
    qint32 CalendarOf(qint64 ID) {
        return Main().ReadFieldAsInteger(QStringLiteral("select Calendar from Tasks where idTask=:P0"), ID);
    }
    int CountTitled(const QString& Title) {
        return Main().ReadFieldAsString(QStringLiteral("select count(*) from Tasks where Title=:P0"), Title).toInt();
    }
    // The event of that title other than Not (0 when none).
    qint64 OtherTitled(const QString& Title, qint64 Not) {
        // Reads the events anew from the database, so a copy is found even if the window does not
        // show it. With several matches the first in list order is returned, which is why callers
        // check the count of the title first.
        TTaskList list(Main());
        list.LoadAll();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == Title && list.Get(i)->idItem() != Not) return list.Get(i)->idItem();
        return 0;
    }
    // A timed row of the day planner that is on screen.
    int VisibleRow(int Below = 2) { return calendarprobe::TopRow(*Window()) + Below; }
    // A file drop's data: local file URLs.
    static std::unique_ptr<QMimeData> Files(const QStringList& Names) {
        // The caller keeps the ownership. Qt's drag events hold only a pointer to the data, so it
        // has to live until the last event built on it is done.
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& n : Names) urls << QUrl::fromLocalFile(n);
        data->setUrls(urls);
        return data;
    }
    // Each file gets the same empty calendar as its content, whatever its extension, so the cases
    // differ by name alone. The file is closed, and its content flushed, when f goes out of scope.
    static QString MakeFile(const QTemporaryDir& Dir, const QString& Name) {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        return path;
    }
    // The effect a file drag over ScreenPt gets from the window.
    static bool Welcomed(TTasksForm& W, const QMimeData& Data, const QPoint& ScreenPt) {
        QDragMoveEvent move(W.mapFromGlobal(ScreenPt), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        // Starts from the refused state, so an acceptance seen below can only come from the
        // window's handler.
        move.ignore();
        W.DragOver(&move, ScreenPt);
        return move.isAccepted() && move.dropAction() == Qt::CopyAction;
    }
    static void DropAt(TTasksForm& W, const QMimeData& Data, const QPoint& ScreenPt) {
        QDropEvent drop(W.mapFromGlobal(ScreenPt), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        W.Drop(&drop, ScreenPt);
        // The event is expected to come back accepted even when the files are ones the window
        // refuses. Whether something was imported must be checked by its effect, not by this flag.
        EXPECT_TRUE(drop.isAccepted());
    }
};

TEST_F(TasksDragDropTest, aTimedEventOfUpToADayTurnsAllDayOverTheAllDayAreaAndGetsItsLengthBackOverTheGrid) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // Call lasts 1.5 hours, under the one-day limit. Trip runs from 8:00 to 18:00 two days later,
    // 2 days and 10 hours, so it is over the limit and must keep its times.
    const qint64 call = AddEvent(work, QStringLiteral("Call"), At(TestToday, 9), At(TestToday, 10, 30));
    const qint64 trip = AddEvent(work, QStringLiteral("Trip"), At(TestToday, 8), At(TestToday + 2, 18));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Call"), QStringLiteral("Trip")}));
    const QPoint allDay = dragprobe::DayCellPoint(*w, 0, -1);
    ASSERT_NE(allDay.x(), -1);
    const int row = VisibleRow();
    const QPoint grid = dragprobe::DayCellPoint(*w, 0, row);
    ASSERT_NE(grid.x(), -1);

    dragprobe::StartDrag(*w, call);
    // 9:00 to 10:30 is 1.5 / 24 = 0.0625 of a day. The form keeps this length from the start of
    // the drag, as the item's own times are overwritten while it hovers over the all-day area.
    EXPECT_NEAR(w->FDragItemInitialDuration, 1.5 / 24, 1e-9);
    EXPECT_FALSE(w->FDragItemInitialAllDay);
    EXPECT_TRUE(dragprobe::DragOver(*w, allDay, Qt::NoModifier));
    double s = 0, e = 0;
    bool ad = false;
    int order = 0;
    ASSERT_TRUE(dragprobe::PlanItem(*w, call, s, e, ad, order));
    EXPECT_TRUE(ad);
    EXPECT_DOUBLE_EQ(s, TestToday.Value());
    // The end of an all-day event is exclusive: one day runs from midnight to the next midnight,
    // hence start plus 1.
    EXPECT_DOUBLE_EQ(e, TestToday.Value() + 1);
    // Back over the grid: timed again with its former length.
    EXPECT_TRUE(dragprobe::DragOver(*w, grid, Qt::NoModifier));
    ASSERT_TRUE(dragprobe::PlanItem(*w, call, s, e, ad, order));
    EXPECT_FALSE(ad);
    EXPECT_NEAR(e - s, 1.5 / 24, 1e-9);
    dragprobe::Drop(*w, grid);
    // The expected start is read from the cell and not written as a constant, because the row
    // depends on how far the view is scrolled.
    const double rowStart = dragprobe::DayCellStart(*w, grid);
    // Rules out the midnight row, where a drop that lost the time of day would still give the
    // right start.
    EXPECT_GT(rowStart, TestToday.Value());
    // Stored times are compared to 1e-7 of a day, about 9 milliseconds, while times read from the
    // plan item above are held to 1e-9.
    EXPECT_NEAR(StartOf(call).Value(), rowStart, 1e-7);
    EXPECT_NEAR(EndOf(call).Value() - StartOf(call).Value(), 1.5 / 24, 1e-7);
    EXPECT_EQ(AllDayOf(call), 0);

    // Dropped on the all-day area, it is stored as an all-day event of that date.
    dragprobe::StartDrag(*w, call);
    // This drag starts from the timed event the last drop stored, so it also shows that a finished
    // drag leaves nothing that disturbs the next one.
    dragprobe::DragOver(*w, allDay, Qt::NoModifier);
    dragprobe::Drop(*w, allDay);
    EXPECT_EQ(AllDayOf(call), 1);
    EXPECT_NEAR(StartOf(call).Value(), TestToday.Value(), 1e-7);

    // Longer than a day: the times stay over the all-day area.
    dragprobe::StartDrag(*w, trip);
    dragprobe::DragOver(*w, allDay, Qt::NoModifier);
    ASSERT_TRUE(dragprobe::PlanItem(*w, trip, s, e, ad, order));
    // The flag stays off and the length stays 2 + 10/24 days, about 2.417, although the pointer is
    // over the all-day area.
    EXPECT_FALSE(ad);
    EXPECT_NEAR(e - s, 2 + 10.0 / 24, 1e-9);
    dragprobe::EndDrag(*w);
}

TEST_F(TasksDragDropTest, aOneDayAllDayEventOverTheGridLastsOneSlotOfTheTimeScale) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // The last two arguments are the busy and the all-day flag, so this event is free and lasts
    // the whole day.
    const qint64 day = AddEvent(work, QStringLiteral("Holiday"), TestToday, TestToday + 1, false, true);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Holiday")}));
    // Pairs each time scale index with its slot length. Index 4, for example, is 30 minutes, so
    // the item must last 30/1440, about 0.0208 of a day.
    const struct {
        int Scale;
        int Minutes;
    } cases[] = {{0, 5}, {1, 10}, {2, 15}, {3, 20}, {4, 30}, {5, 60}};
    for (const auto& c : cases) {
        dragprobe::SetDayTimeScale(*w, c.Scale);
        // Both points are searched again in each round, since another scale puts other rows under
        // the same pixels.
        const QPoint grid = dragprobe::DayCellPoint(*w, 0, VisibleRow(1));
        const QPoint allDay = dragprobe::DayCellPoint(*w, 0, -1);
        ASSERT_NE(grid.x(), -1) << c.Scale;
        dragprobe::StartDrag(*w, day);
        // Holds in every round because each one ends without a drop, so the stored event is still
        // all-day when the next drag starts.
        EXPECT_TRUE(w->FDragItemInitialAllDay);
        dragprobe::DragOver(*w, grid, Qt::NoModifier);
        double s = 0, e = 0;
        bool ad = false;
        int order = 0;
        ASSERT_TRUE(dragprobe::PlanItem(*w, day, s, e, ad, order));
        EXPECT_NEAR(e - s, c.Minutes * Minute, 1e-9) << c.Scale;
        // The helper function has to agree with the length the drag produced, or code using it
        // would give events another length than the planner does.
        EXPECT_NEAR(TimeScaleSlotLength(c.Scale), c.Minutes * Minute, 1e-12) << c.Scale;
        // Back over the all-day area it is one day long again.
        dragprobe::DragOver(*w, allDay, Qt::NoModifier);
        ASSERT_TRUE(dragprobe::PlanItem(*w, day, s, e, ad, order));
        EXPECT_NEAR(e - s, 1, 1e-9) << c.Scale;
        dragprobe::EndDrag(*w);
    }
    // Dropped on the grid, it is stored as a timed event of one slot (60 minutes now).
    const int row = VisibleRow(1);
    const QPoint grid = dragprobe::DayCellPoint(*w, 0, row);
    dragprobe::StartDrag(*w, day);
    dragprobe::DragOver(*w, grid, Qt::NoModifier);
    dragprobe::Drop(*w, grid);
    EXPECT_EQ(AllDayOf(day), 0);
    EXPECT_NEAR(StartOf(day).Value(), dragprobe::DayCellStart(*w, grid), 1e-7);
    // The loop ended at index 5, and no later call changes the scale, so one slot is 1/24 of a
    // day.
    EXPECT_NEAR(EndOf(day).Value() - StartOf(day).Value(), 1.0 / 24, 1e-7);
}

TEST_F(TasksDragDropTest, ctrlDuringADragLeavesACopyBehindAndReleasingItTakesTheCopyAway) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 meeting = AddEvent(work, QStringLiteral("Meeting"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Meeting")}));
    const int row = VisibleRow(3);
    const QPoint grid = dragprobe::DayCellPoint(*w, 0, row);
    ASSERT_NE(grid.x(), -1);

    dragprobe::StartDrag(*w, meeting);
    EXPECT_FALSE(w->DragStateForCopy());
    dragprobe::DragOver(*w, grid, Qt::ControlModifier);
    EXPECT_TRUE(w->DragStateForCopy());
    // The copy left behind carries the same ID as the dragged item until a drop, so counting by ID
    // gives 2 while Ctrl is held and 1 once it is released.
    EXPECT_EQ(dragprobe::PlanItemCount(*w, meeting), 2);
    dragprobe::DragOver(*w, grid, Qt::NoModifier);
    EXPECT_FALSE(w->DragStateForCopy());
    EXPECT_EQ(dragprobe::PlanItemCount(*w, meeting), 1);
    // A drag that ends without a drop leaves no copy and no copy state behind.
    dragprobe::DragOver(*w, grid, Qt::ControlModifier);
    dragprobe::EndDrag(*w);
    EXPECT_FALSE(w->DragStateForCopy());
    EXPECT_EQ(dragprobe::PlanItemCount(*w, meeting), 1);
    // Counts all the items of the source, so a leftover copy would show here even under another
    // ID.
    EXPECT_EQ(calendarprobe::SourceCount(*w), 1);

    // Dropped in copy state: the dragged event stays, a new one is at the drop place.
    dragprobe::StartDrag(*w, meeting);
    dragprobe::DragOver(*w, grid, Qt::ControlModifier);
    // The drop itself is given no keys. It copies because the move before it stored Ctrl in the
    // form, so a drop without that move would not test the copy.
    dragprobe::Drop(*w, grid);
    EXPECT_FALSE(w->DragStateForCopy());
    // The original must still start at 9:00 in the database: the drag moved its plan item, but
    // only the copy may be stored at the new place.
    EXPECT_NEAR(StartOf(meeting).Value(), At(TestToday, 9).Value(), 1e-7);
    EXPECT_EQ(CountTitled(QStringLiteral("Meeting")), 2);
    const qint64 copy = OtherTitled(QStringLiteral("Meeting"), meeting);
    ASSERT_NE(copy, 0);
    EXPECT_NEAR(StartOf(copy).Value(), dragprobe::DayCellStart(*w, grid), 1e-7);
    // The copy takes over the one-hour length, not the slot length that an all-day event would get
    // on the grid.
    EXPECT_NEAR(EndOf(copy).Value() - StartOf(copy).Value(), 1.0 / 24, 1e-7);
    EXPECT_EQ(calendarprobe::SourceCount(*w), 2);
    EXPECT_TRUE(calendarprobe::HasPlanItem(*w, copy));
    // After the drop the copy has an ID of its own, so the source holds two items but only one for
    // the original.
    EXPECT_EQ(dragprobe::PlanItemCount(*w, meeting), 1);
}

TEST_F(TasksDragDropTest, theManualAllDayOrderSurvivesAReopenAndTheAutomaticSortIgnoresItWithoutLosingIt) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // Both events have the same date and flags, so their times give no order between them and a
    // change of order can come only from the drag.
    const qint64 alpha = AddEvent(work, QStringLiteral("Alpha"), TestToday, TestToday + 1, false, true);
    const qint64 beta = AddEvent(work, QStringLiteral("Beta"), TestToday, TestToday + 1, false, true);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // The case depends on starting with the automatic sort on, because the drag below is expected
    // to switch it off.
    EXPECT_TRUE(Settings::Tasks::AllDaySort.Get());
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));

    dragprobe::StartDrag(*w, beta);
    const QPoint onAlpha = dragprobe::ItemPoint(*w, alpha);
    ASSERT_NE(onAlpha.x(), -1);
    dragprobe::DragOver(*w, onAlpha, Qt::NoModifier);
    // Hovering over another all-day event is enough to change to the manual order, before any
    // drop.
    EXPECT_FALSE(Settings::Tasks::AllDaySort.Get());
    double s = 0, e = 0;
    bool ad = false;
    int betaOrder = 0, alphaOrder = 0;
    ASSERT_TRUE(dragprobe::PlanItem(*w, beta, s, e, ad, betaOrder));
    ASSERT_TRUE(dragprobe::PlanItem(*w, alpha, s, e, ad, alphaOrder));
    // Beta takes Alpha's place and Alpha moves down by one. Manual positions start at 1, as 0
    // stands for no forced order.
    EXPECT_EQ(betaOrder, 1);
    EXPECT_EQ(alphaOrder, 2);
    dragprobe::Drop(*w, onAlpha);
    EXPECT_FALSE(w->FTasksChanged);

    // A new window reads the stored order.
    Form->DBClose(true);
    w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // The reversed order comes from the database here, since the drag took place in the window
    // closed before.
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Alpha")}));

    // The automatic sort ignores the order; switched off again, the order is back.
    w->AllDaySortMIClick();
    EXPECT_TRUE(Settings::Tasks::AllDaySort.Get());
    ASSERT_TRUE(dragprobe::PlanItem(*w, beta, s, e, ad, betaOrder));
    // With the automatic sort on, the items carry 0 although the stored positions are kept.
    EXPECT_EQ(betaOrder, 0);
    // The shown order is checked only after a reload, which sorts the items again.
    w->LoadItems(false, false, QString(), true);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    w->AllDaySortMIClick();
    ASSERT_TRUE(dragprobe::PlanItem(*w, beta, s, e, ad, betaOrder));
    ASSERT_TRUE(dragprobe::PlanItem(*w, alpha, s, e, ad, alphaOrder));
    // Only the relation is checked after the way back: both positions are above 0 and Beta's is
    // the lower one. The exact numbers are not part of the rule.
    EXPECT_LT(betaOrder, alphaOrder);
    EXPECT_GT(betaOrder, 0);
}

TEST_F(TasksDragDropTest, dropToDateKeepsTimesAndLengthsMovesRemindersAndLeavesABusyRefusalAlone) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const TDateTime target = TestToday + 3;
    qint64 early = 0;
    {
        // Early is built by hand because it needs a reminder, set 15 minutes before its start. The
        // ID is taken after Store, once the event is saved.
        TTaskList list(Main());
        TTask* e = list.AddNew();
        e->SetidCalendar(work);
        e->SetTitle(QStringLiteral("Early"));
        e->SetStartTime(At(TestToday, 20));
        e->SetEndTime(At(TestToday, 21));
        e->Reminders().AddNew()->SetTime(At(TestToday, 19, 45));
        e->Store(false);
        early = e->idItem();
    }
    const qint64 late = AddEvent(work, QStringLiteral("Late"), At(TestToday, 22), At(TestToday, 23, 30));
    const qint64 busy = AddEvent(work, QStringLiteral("Busy"), At(TestToday, 11), At(TestToday, 12), true);
    // Occupies 11:00 to 12:00 on the target day, exactly where Busy would land. Both are marked
    // busy, which is what makes the move a conflict.
    AddEvent(work, QStringLiteral("Blocker"), At(target, 11), At(target, 12), true);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Early"), QStringLiteral("Late"), QStringLiteral("Busy")}));
    calendarprobe::SelectPlanItem(*w, early);
    // StartDrag clears the selection and takes Early alone, so the other two must be added after
    // it. In the opposite order only Early would be left.
    dragprobe::StartDrag(*w, early);
    calendarprobe::SelectPlanItem(*w, late);
    calendarprobe::SelectPlanItem(*w, busy);
    ASSERT_EQ(w->GetSelection(true).split(u',').size(), 3) << vexatest::S(w->GetSelection(true));
    dragprobe::EndDrag(*w);
    // Starts from the top so that the scrolling checked below must come from DropToDate.
    calendarprobe::SetTopRow(*w, 0);

    w->DropToDate(target);
    // Each event moves by whole days and keeps its time of day: 20:00 today becomes 20:00 three
    // days later.
    EXPECT_NEAR(StartOf(early).Value(), At(target, 20).Value(), 1e-7);
    EXPECT_NEAR(EndOf(early).Value(), At(target, 21).Value(), 1e-7);
    EXPECT_NEAR(StartOf(late).Value(), At(target, 22).Value(), 1e-7);
    EXPECT_NEAR(EndOf(late).Value(), At(target, 23, 30).Value(), 1e-7);
    // The busy event would overlap another busy one there: it stays, with the message.
    EXPECT_NEAR(StartOf(busy).Value(), At(TestToday, 11).Value(), 1e-7);
    // One message for one refused event; the two that could move cause none.
    EXPECT_EQ(Errors.size(), 1);
    {
        TTaskList list(Main());
        list.Load(QString::number(early));
        ASSERT_EQ(list.Count(), 1);
        ASSERT_EQ(list.Get(0)->Reminders().Count(), 1);
        // The reminder has to move by the same three days, from 19:45 to 19:45. Left behind, it
        // would be due days before the event.
        EXPECT_NEAR(list.Get(0)->Reminders().Get(0)->Time().Value(), At(target, 19, 45).Value(), 1e-7);
    }
    // The module went to the day, and the day view scrolled down to the earliest moved time.
    EXPECT_DOUBLE_EQ(TTasksForm::GetCalendarDate().Value(), target.Value());
    const int top = calendarprobe::TopRow(*w);
    const int visible = dragprobe::DayVisibleRows(*w);
    ASSERT_GT(visible, 0);
    // Row 40 is 20:00 at 30 minutes a row, the start of Early and the earliest time that moved.
    // Busy at 11:00 stayed behind, so it must not decide the position.
    EXPECT_LE(top, 40);
    EXPECT_GT(top + visible, 40) << top << " " << visible;
    // A view that shows more than 40 rows has row 40 on screen without scrolling, so a top row
    // above 0 is demanded only from a smaller one.
    if (visible <= 40) EXPECT_GT(top, 0);

    // Nothing selected: nothing changes.
    calendarprobe::SetTopRow(*w, 0);
    const TDateTime before = StartOf(late);
    // No item has the ID -1, so this only clears the selection and leaves the drop with nothing to
    // move.
    dragprobe::StartDrag(*w, -1);
    dragprobe::EndDrag(*w);
    w->DropToDate(target + 5);
    EXPECT_DOUBLE_EQ(StartOf(late).Value(), before.Value());
}

TEST_F(TasksDragDropTest, aMonthFrameDropOfPlannerItemsMovesThemToTheFramesDay) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 call = AddEvent(work, QStringLiteral("Call"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Call")}));
    ASSERT_FALSE(w->MonthFrames().empty());
    TCalendarFrameBase* frame = w->MonthFrames().front();
    // The frame reports a drop through this callback, so it must be set before the test can call
    // it in the frame's place.
    ASSERT_TRUE(frame->OnDropToDate);
    dragprobe::StartDrag(*w, call);
    // The end handler runs before the frame's callback, the same order as in the DropToDate case
    // above.
    dragprobe::EndDrag(*w);
    frame->OnDropToDate(frame, TestToday + 1, QString::number(call));
    // The event keeps 9:00 and changes only its date, by one day.
    EXPECT_NEAR(StartOf(call).Value(), At(TestToday + 1, 9).Value(), 1e-7);
}

TEST_F(TasksDragDropTest, aSingleICalendarFileOverTheScheduleIsImportedAndOtherDropsAreRefused) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The upper-case extension is deliberate: the match must not depend on case.
    const QString party = MakeFile(dir, QStringLiteral("Party.ICS"));
    const QString other = MakeFile(dir, QStringLiteral("other.ics"));
    const QString text = MakeFile(dir, QStringLiteral("notes.txt"));
    // A folder whose name ends in .ics shows that the extension alone is not enough.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ics")));
    const QString folder = dir.filePath(QStringLiteral("folder.ics"));
    // Points are in screen coordinates, because the window's drag methods take those and work out
    // which of its parts lies below.
    const QPoint view = w->ActivePlannerWidget()->mapToGlobal(w->ActivePlannerWidget()->rect().center());
    const QPoint outside = w->CalendarsVT->mapToGlobal(w->CalendarsVT->rect().center());

    // Without an importer the file gets no effect (and nothing breaks).
    EXPECT_FALSE(Welcomed(*w, *Files({party}), view));

    struct TCall {
        QString File;
        bool Events;
        qint64 Target;
    };
    // Declared before the fake so that it is destroyed after it, as the fake's callback writes to
    // it.
    std::vector<TCall> calls;
    vexatest::TImportShellFake imports;
    imports.OnImportICalendar = [&](TDB&, const QString& Source, bool Events, qint64 idTarget) {
        calls.push_back({Source, Events, idTarget});
        return true;
    };
    EXPECT_TRUE(w->IsOverView(view));
    EXPECT_FALSE(w->IsOverView(outside));
    // Only one existing iCalendar file with a full path is accepted. Two files at once, another
    // extension, a folder, a missing file and a relative name are each refused.
    const struct {
        QStringList Names;
        bool Accepted;
    } cases[] = {{{party}, true},          {{party, other}, false}, {{text}, false},
                 {{folder}, false},        {{dir.filePath(QStringLiteral("gone.ics"))}, false},
                 {{QStringLiteral("relative.ical")}, false}};
    for (const auto& c : cases) {
        auto data = Files(c.Names);
        EXPECT_EQ(Welcomed(*w, *data, view), c.Accepted) << vexatest::S(c.Names.join(u','));
        // Refused files are dropped as well, so the single recorded call below proves that the
        // drop checks the files itself and does not rely on the move before it.
        DropAt(*w, *data, view);
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].File, party);
    EXPECT_TRUE(calls[0].Events);
    EXPECT_EQ(calls[0].Target, w->GetDefaultidCalendar());
    // The import goes to the default calendar, which here is Work, the one calendar this test
    // adds.
    EXPECT_EQ(calls[0].Target, work);
    // Beside the views nothing is welcome.
    EXPECT_FALSE(Welcomed(*w, *Files({party}), outside));

    // Through the planner's own drag events: the window's handlers answer.
    auto data = Files({other});
    const QPoint local = w->ActivePlannerWidget()->rect().center();
    // Sent to the planner widget itself, so the position is in its own coordinates. This covers
    // the path from the widget to the window's handlers, which the direct calls above skip.
    QDragEnterEvent enter(local, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->ActivePlannerWidget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The enter event stores the file name for the rest of the drag. The drop must empty it again,
    // or the next drag would begin with an old file.
    EXPECT_EQ(w->FDragCalendarFileName, other);
    QDropEvent drop(local, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->ActivePlannerWidget(), &drop);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].File, other);
    EXPECT_TRUE(w->FDragCalendarFileName.isEmpty());
    EXPECT_FALSE(w->FDataObj);
}

TEST_F(TasksDragDropTest, filesOnThePreviewInTableModeBecomeAttachmentsOfThePreviewedEvent) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 call = AddEvent(work, QStringLiteral("Call"), At(TestToday, 9), At(TestToday, 10));
    Settings::Tasks::ShowPreview.Set(true);
    Settings::Tasks::Vertical.Set(false);
    Settings::Layout::TasksHeight.Set(250);
    // A destructor does the reset because a failing ASSERT returns from the test at once and would
    // skip any code at its end.
    struct TReset {
        ~TReset() {
            Settings::Tasks::ShowPreview.Reset();
            Settings::Tasks::Vertical.Reset();
            Settings::Layout::TasksHeight.Reset();
        }
    } reset;
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Call")}));
    w->TasksViewModeClick(4);
    // The layout settings are written a second time after the change of view mode, then applied by
    // UpdateLayout, so the preview is shown below the list whatever the mode change did to them.
    Settings::Tasks::ShowPreview.Set(true);
    Settings::Tasks::Vertical.Set(false);
    Settings::Layout::TasksHeight.Set(250);
    w->UpdateLayout();
    // The list fills in the background. Selecting the event before its row exists would set an
    // invalid index and leave the preview without an event.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->EventList->Model().IndexOfID(call).isValid(); }, 20000));
    w->TasksVT->setCurrentIndex(w->EventList->Model().IndexOfID(call));
    w->LoadPreview(true);
    ASSERT_TRUE(w->PreviewPnl->isVisible());
    // Files are added as copies without the question.
    AttachmFilesHooks().CopiesOrLinks = [](QWidget*) { return 0; };
    // Were the attach-files choice asked, its dialog answers copies.
    const auto asked = vexauitest::Once<TRBDialog>([](TRBDialog* Dialog) {
        Dialog->SetItemIndex(0);
        Dialog->OKBtn->click();
    }, 20000);
    QTemporaryDir dir;
    const QString file = MakeFile(dir, QStringLiteral("agenda.txt"));
    // Half the width across and 2 pixels below the top edge of the preview, so the whole panel and
    // not only its middle has to take files.
    const QPoint preview = w->PreviewPnl->mapToGlobal(QPoint(w->PreviewPnl->width() / 2, 2));
    ASSERT_TRUE(w->IsOverPreview(preview));
    EXPECT_FALSE(w->IsOverView(preview));
    TAttachmentsFrame* frame = AttachmentsDropTarget(w->PreviewPnl);
    // The panel must already contain an attachments frame, as that is what receives the files.
    ASSERT_TRUE(frame);
    auto data = Files({file});
    QDragEnterEvent enter(w->mapFromGlobal(preview), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    w->DragEnter(&enter, preview);
    EXPECT_TRUE(enter.isAccepted());
    DropAt(*w, *data, preview);
    // The attachment row must point to the previewed event as its parent, not merely exist.
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select count(*) from Attachments where idParent=:P0"), call),
              1);
    EXPECT_TRUE(*asked);
}

TEST_F(TasksDragDropTest, eventsDroppedOnACalendarMoveOrCopyAndReadOnlyOrSubscribedCalendarsRefuse) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint32 home = AddCalendar(QStringLiteral("Home"), 0x00FF00);
    qint32 locked = 0, feed = 0;
    {
        // The two refusing calendars are built by hand to keep their reasons apart: Locked is
        // read-only, while Feed is refused for its subscription type with no read-only flag set
        // here.
        TCalendarList list(Main());
        TCalendar* c = list.AddNew();
        c->SetName(QStringLiteral("Locked"));
        c->SetSelected(true);
        c->SetReadOnly(true);
        c->Store(false);
        locked = qint32(c->idItem());
        TCalendar* f = list.AddNew();
        f->SetName(QStringLiteral("Feed"));
        f->SetSelected(true);
        f->SetCalendarType(ctSubscription);
        f->Store(false);
        feed = qint32(f->idItem());
    }
    const qint64 call = AddEvent(work, QStringLiteral("Call"), At(TestToday, 9), At(TestToday, 10));
    // Lies in the read-only calendar from the start, for the last step, where it is dragged
    // together with an event that may move.
    const qint64 fixed = AddEvent(locked, QStringLiteral("Fixed"), At(TestToday, 13), At(TestToday, 14));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_TRUE(WaitShown({QStringLiteral("Call"), QStringLiteral("Fixed")}));
    auto* tree = dynamic_cast<TCalendarsTree*>(w->CalendarsVT);
    ASSERT_TRUE(tree);
    // Qt gives an empty rectangle for a row under a collapsed parent, so the points below need the
    // whole tree open.
    tree->expandAll();
    // The middle of a row means a drop into that calendar. The top edge, taken by the next helper,
    // means a place between rows and is refused.
    auto centre = [&](qint32 id) { return tree->visualRect(tree->FindCalendarNode(id)).center(); };
    auto edge = [&](qint32 id) { return tree->visualRect(tree->FindCalendarNode(id)).topLeft() + QPoint(2, 0); };
    calendarprobe::SelectPlanItem(*w, call);
    QObject* planner = w->ActivePlannerWidget();

    EXPECT_TRUE(w->CalendarsVTDragOver(planner, centre(home), Qt::NoModifier));
    EXPECT_FALSE(w->CalendarsVTDragOver(planner, edge(home), Qt::NoModifier));
    EXPECT_FALSE(w->CalendarsVTDragOver(planner, centre(locked), Qt::NoModifier));
    // Ctrl is held here to show that copying into a subscribed calendar is refused just as moving
    // is.
    EXPECT_FALSE(w->CalendarsVTDragOver(planner, centre(feed), Qt::ControlModifier));
    // The list's own drags are its reordering, not this.
    EXPECT_FALSE(w->CalendarsVTDragOver(tree->viewport(), centre(home), Qt::NoModifier));

    // The drop is called without the move that would have refused it, so CalendarsVTDragDrop has
    // to check the calendar on its own.
    w->CalendarsVTDragDrop(planner, centre(locked), Qt::NoModifier);
    w->CalendarsVTDragDrop(planner, centre(feed), Qt::NoModifier);
    EXPECT_EQ(CalendarOf(call), work);

    // Ctrl copies into the calendar, reminders and all; the dragged event stays.
    calendarprobe::SelectPlanItem(*w, call);
    // The selection is made again before the drop, so this step does not depend on what the
    // refused drops left.
    w->CalendarsVTDragDrop(planner, centre(home), Qt::ControlModifier);
    EXPECT_EQ(CalendarOf(call), work);
    ASSERT_EQ(CountTitled(QStringLiteral("Call")), 2);
    const qint64 copy = OtherTitled(QStringLiteral("Call"), call);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(CalendarOf(copy), home);
    EXPECT_NEAR(StartOf(copy).Value(), At(TestToday, 9).Value(), 1e-7);

    // A plain drop moves it; an event of a read-only calendar in the same drop stays.
    calendarprobe::SelectPlanItem(*w, call);
    calendarprobe::SelectPlanItem(*w, fixed);
    w->CalendarsVTDragDrop(planner, centre(home), Qt::NoModifier);
    EXPECT_EQ(CalendarOf(call), home);
    // Each event is judged by its own calendar: one that may not move neither moves nor stops the
    // others.
    EXPECT_EQ(CalendarOf(fixed), locked);
}

TEST_F(TasksDragDropTest, theSidePanesRowsDroppedOnAPlannerAreScheduledByTheirPanes) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    Q_UNUSED(work);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    // Plain widgets stand for the side panes, which the window recognises by object name. The drag
    // source is a child of the first one, so the window must climb from the source to the pane.
    QWidget toDos;
    toDos.setObjectName(QStringLiteral("ToDosVT"));
    auto* row = new QWidget(&toDos);
    QWidget events;
    events.setObjectName(QStringLiteral("TasksSubForm"));
    QWidget stranger;
    const int r = VisibleRow(2);
    const QPoint grid = dragprobe::DayCellPoint(*w, 0, r);
    const QPoint allDay = dragprobe::DayCellPoint(*w, 0, -1);
    ASSERT_NE(grid.x(), -1);

    // Without the panes' entries nothing is welcome.
    EXPECT_FALSE(dragprobe::DragOver(*w, grid, Qt::NoModifier, row));
    struct TCall {
        bool AllDay;
        double Time;
        int Scale;
    };
    std::vector<TCall> toDoCalls, eventCalls;
    // The entry checks that it gets the pane and not the child the drag came from.
    TasksDropPanes().ToDosDropToTime = [&](QWidget* Pane, bool AllDay, TDateTime Time, int Scale) {
        EXPECT_EQ(Pane, &toDos);
        toDoCalls.push_back({AllDay, Time.Value(), Scale});
    };
    TasksDropPanes().EventsDropToTime = [&](QWidget* Pane, bool AllDay, TDateTime Time) {
        EXPECT_EQ(Pane, &events);
        // This entry receives no time scale, so -1 marks the field as unused.
        eventCalls.push_back({AllDay, Time.Value(), -1});
    };
    EXPECT_TRUE(dragprobe::DragOver(*w, grid, Qt::NoModifier, row));
    EXPECT_TRUE(dragprobe::DragOver(*w, grid, Qt::NoModifier, &events));
    EXPECT_FALSE(dragprobe::DragOver(*w, grid, Qt::NoModifier, &stranger));
    dragprobe::Drop(*w, grid, row);
    dragprobe::Drop(*w, allDay, &events);
    // The nameless widget belongs to no pane, so its drop must call neither entry. The sizes of 1
    // below depend on that.
    dragprobe::Drop(*w, grid, &stranger);
    ASSERT_EQ(toDoCalls.size(), 1u);
    EXPECT_FALSE(toDoCalls[0].AllDay);
    EXPECT_NEAR(toDoCalls[0].Time, dragprobe::DayCellStart(*w, grid), 1e-9);
    // Index 4 is the 30-minute scale, passed on so that the pane can work with the slot length of
    // the planner.
    EXPECT_EQ(toDoCalls[0].Scale, 4);
    ASSERT_EQ(eventCalls.size(), 1u);
    EXPECT_TRUE(eventCalls[0].AllDay);
    // Over the all-day area the time is the bare date, midnight, with no row involved.
    EXPECT_DOUBLE_EQ(eventCalls[0].Time, TestToday.Value());
}

TEST_F(TasksDragDropTest, theListScrollsNearItsEdgesWhileADragIsOverIt) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // Sixty events of one minute, end to end from 8:00 to 9:00, give the list more rows than it
    // can show. The number in the title is padded to two digits.
    for (int i = 0; i < 60; ++i)
        AddEvent(work, QStringLiteral("Event %1").arg(i, 2, 10, QLatin1Char('0')), At(TestToday, 8) + i * Minute,
                 At(TestToday, 8) + (i + 1) * Minute);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->SetTasksViewMode(4);
    QTreeView* list = w->TasksVT;
    list->expandAll();
    // Until the list's own refresh ended: a reload starts at the top.
    ASSERT_TRUE(vexatest::ProcessUntil(
        [&] {
            // The tree is expanded again on each poll, as a refresh can rebuild the rows. Waiting
            // for the sync threads to end keeps a late reload from resetting the scroll position
            // that is measured below.
            list->expandAll();
            return list->verticalScrollBar()->maximum() > 3 && ModuleRefresh::TSyncThread::LiveCount() == 0;
        },
        10000));
    const int h = list->viewport()->height();
    // The list must be high enough for its middle to lie outside both edge zones, or the first
    // check would fail for the wrong reason.
    ASSERT_GT(h, 60);
    w->ListDragScroll(h / 2, false);
    EXPECT_FALSE(w->ScrollTimer->isActive());
    w->ListDragScroll(h - 2, false);
    EXPECT_TRUE(w->ScrollTimer->isActive());
    // The timer's Tag holds the direction: 2 near the lower edge scrolls down, 1 near the upper
    // edge scrolls up.
    EXPECT_EQ(w->ScrollTimer->property("Tag").toInt(), 2);
    EXPECT_EQ(w->ScrollTimer->interval(), 25);
    const int before = list->verticalScrollBar()->value();
    // The timer does the scrolling, so events have to be processed until the value changes.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return list->verticalScrollBar()->value() > before; }, 5000));
    w->ListDragScroll(1, false);
    EXPECT_EQ(w->ScrollTimer->property("Tag").toInt(), 1);
    // Taken after the list has moved down, so there is room above for the way back up.
    const int down = list->verticalScrollBar()->value();
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return list->verticalScrollBar()->value() < down; }, 5000));
    // The second argument ends the scrolling although the position is still inside the upper zone.
    w->ListDragScroll(1, true);
    EXPECT_FALSE(w->ScrollTimer->isActive());
}

} // namespace
