// The calendar's table view and its commands on the window opened through
// the main window: the groups, the collapsed state across windows, the
// quick-add row, in-place edits, the double-click guard, cut, the group
// delete, the Delete caption; and the batch operations on stored rows:
// the series questions with both mends, ending a series, priority over a
// series with its undo group, the custom status through the users dialog
// over a series, copy and paste through the clipboard.
#include "modules/calendar/tests/TasksFormFixture.h"

#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "core/utils/DesktopServices.h"
#include "core/items/Reminder.h"
#include "core/items/Category.h"
#include "core/items/Participant.h"
#include "core/items/ToDo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Startup.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/Clipboard.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/CalendarWindowServices.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/TasksBatch.h"
#include "modules/calendar/TasksData.h"
#include "modules/calendar/TasksList.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QClipboard>
#include <QMimeData>
#include <QTreeView>
#include <QDateTime>
#include <QHeaderView>
#include <cmath>
#include <QStyleOptionViewItem>
#include <QImage>
#include <QTextCursor>
#include <QTextEdit>
#include <QSplitter>
#include <QMenu>
#include <QKeyEvent>

namespace {

using namespace calendarwindowtest;

// Fixture for the table view tests. On top of the calendar window fixture it sets fixed texts,
// scripts the series question through Answers, and gives short helpers that read the result back
// from the model or from the database. A test queues its answers before it runs a command and then
// compares Asked, Layout, Live or Rows.
class TasksListTest : public TasksFormTest {
protected:
    void SetUp() override {
        TasksFormTest::SetUp();
        // Text 1962 holds the group captions in one string, split at the bars and counted from 0.
        // Group 3 takes item 3, Week, and group 9 item 9, Completed, while group 0 is captioned
        // with item 11, Overdue, instead of item 0. The order of the items therefore matters to
        // the caption checks.
        SetLangTexts({{1962, QStringLiteral("Earlier|Today|Tomorrow|Week|Two weeks|Month|Next month|Later|Later|"
                                            "Completed|None|Overdue")},
                      {1830, QStringLiteral("Click to add")},
                      {358, QStringLiteral("Delete the group?")},
                      {835, QStringLiteral("Delete the items?")},
                      {840, QStringLiteral("All read-only")},
                      {245, QStringLiteral("Some read-only")},
                      {954, QStringLiteral("Delete %s?")},
                      {802, QStringLiteral("Delete")},
                      {949, QStringLiteral("Cancel meeting")},
                      {6195, QStringLiteral("Delete cancelled meeting")}});
        // Both settings outlive a window, so they are put to a known state here. A collapsed bit
        // left set would open that group folded in a test that did not ask for it.
        Settings::Tasks::FilterType.Set(0);
        Settings::Tasks::CollapsedSections.Set(0);
        // Stands in for the series question. The prompt and the state of the apply-to-all box are
        // noted before an answer is looked for, so a cancelled question is counted too. An empty
        // queue cancels, and so does a queued negative number, which is used up on the way.
        BatchPrompts().AskChoice = [this](const QString&, const QString& Prompt, const QStringList&, int& Choice,
                                          bool ApplyToAll) {
            Asked << Prompt;
            ApplyToAllShown << ApplyToAll;
            if (Answers.isEmpty()) return false;
            Choice = Answers.takeFirst();
            return Choice >= 0;
        };
        // The state of the real keyboard must not reach the batch commands, so Shift is reported
        // as not held.
        BatchPrompts().ShiftHeld = [] { return false; };
    }
    void TearDown() override {
        // The prompt lambdas capture the fixture, and some tests put in lambdas that capture their
        // own locals, which are gone by now. They are dropped first, before the destruction of a
        // dialog or window could call them.
        BatchPrompts() = {};
        // The editors left open, each gone before the next is looked at.
        QList<QPointer<QWidget>> editors;
        // The dialogs are collected first and deleted in a second pass. Deleting one may take
        // another with it; its QPointer is then null and the delete does nothing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TTaskDialog*>(w)) editors << w;
        for (const QPointer<QWidget>& w : editors) delete w.data();
        Settings::Tasks::CollapsedSections.Reset();
        Settings::Tasks::InGroups.Reset();
        Settings::Tasks::QuickAdd.Reset();
        TasksFormTest::TearDown();
    }
    // The window in table view with Rows item rows shown.
    TTasksForm* OpenTable(int Rows) {
        // View mode 4 is the table. The item rows appear only after events have been processed, so
        // the helper waits up to 20 seconds for exactly Rows of them; headers and the quick-add
        // row are not counted. A null result means no window or a count that was not reached, and
        // the tests assert on it before they use the pointer.
        TTasksForm* w = OpenCalendar();
        if (!w) return nullptr;
        w->TasksViewModeClick(4);
        if (!vexatest::ProcessUntil([&] { return w->EventList->Model().ItemRowCount() == Rows; }, 20000))
            return nullptr;
        return w;
    }
    // The titles under each top-level row: "Title" for an item, "#j:Title,..." for group j.
    QStringList Layout(TTasksForm* W) {
        TEventListModel& m = W->EventList->Model();
        const int title = EventListColumnOfField(m.Fields(), 206);
        QStringList out;
        // Walks the top level and, below a group header, one level of children, in model order.
        // The result thus checks the sorting as well as the grouping. A row that is neither item,
        // group header nor quick-add row leaves no entry.
        for (int r = 0; r < m.rowCount(); ++r) {
            const QModelIndex i = m.index(r, 0);
            const int mark = NodeMark(i);
            if (mark == nmItem) out << m.RowOf(i)->Item->Title();
            else if (mark >= nmGroupHeaderFirst && mark <= nmGroupHeaderLast) {
                // The group number is the distance of the header's mark from nmGroupHeaderFirst,
                // the same number EventListGroup returns. Two events in group 3 give
                // "#3:Friday,Saturday".
                QStringList titles;
                for (int c = 0; c < m.rowCount(i); ++c) titles << m.RowOf(m.index(c, 0, i))->Item->Title();
                out << QStringLiteral("#%1:%2").arg(mark - nmGroupHeaderFirst).arg(titles.join(u','));
            } else if (IsAddNewNode(i)) {
                // The quick-add row is written as a plus sign, so that tests can check its place
                // or strip it.
                out << QStringLiteral("+");
            }
            Q_UNUSED(title);
        }
        return out;
    }
    int Count(const QString& SQL) { return Main().ReadFieldAsInteger(SQL); }
    // The row of ID focused and alone selected.
    void SelectOnly(TTasksForm* W, qint64 ID) {
        const QModelIndex row = W->EventList->Model().IndexOfID(ID);
        // Moving the current index may or may not change the selection, depending on the selection
        // mode of the view. The explicit ClearAndSelect over whole rows makes the outcome the same
        // in either case.
        W->TasksVT->setCurrentIndex(row);
        W->TasksVT->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Gives 1 for a stored row with Status 0 and 0 both for a row in the trash, which has Status
    // 1, and for a row that is gone. Sums such as Live(a) + Live(b) therefore count the survivors;
    // a test that must tell trash from removal reads the table itself.
    int Live(qint64 ID) {
        return Main().ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where idTask=:P0 and Status=0"),
                                         ID);
    }
    // The ids of the series that are still live, so the size of the list is the number of
    // occurrences left. A fresh series made with a count of 4 gives four ids.
    QList<qint64> Rows(qint64 Master) {
        QList<qint64> out;
        for (const QString& id : GetSerieChildIDs(Main(), QString::number(Master), true).split(u',', Qt::SkipEmptyParts))
            if (Live(id.toLongLong())) out << id.toLongLong();
        return out;
    }
    // Finds the live occurrence of a series by its calendar day, with Day counted from TestToday
    // and not from the start of the series. The start time is cast to a date, so the time of day
    // plays no part. For the daily series here Day 1 is the second occurrence.
    qint64 Occurrence(qint64 Master, int Day) {
        return Main().ReadFieldAsInt64(
            QStringLiteral("select idTask from Tasks where idParent=%1 and Status=0 and cast(StartTime as date)='%2'")
                .arg(Master)
                .arg(QString::fromLatin1(TDateTime(TestToday.Value() + Day).ToQDate().toString(Qt::ISODate).toLatin1())));
    }
    // Counts visible dialogs only, since a closed editor can stay among the top-level widgets
    // until it is deleted.
    int OpenEditors() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TTaskDialog*>(w) && w->isVisible()) ++n;
        return n;
    }

    // The prompts in the order they were asked. ApplyToAllShown runs parallel to it, so index 0 of
    // both belongs to the first question.
    QStringList Asked;
    QList<bool> ApplyToAllShown;
    // Queue of scripted answers, taken from the front. 0 stands for the selected occurrences
    // alone, 1 for this and the following ones, 2 for the whole series; 100 added means that the
    // apply-to-all box is ticked, so 102 is the whole series for the later questions as well. A
    // negative number cancels.
    QList<int> Answers;
};

// One event for each of five places: a completed one, one in the past, one tomorrow, one without
// dates and one in the next month. Groups without events must not show a header.
TEST_F(TasksListTest, rowsGoIntoTheirGroupsWithTheUndatedOnesOnTop) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 done = AddEvent(work, QStringLiteral("Done today"), At(TestToday, 8), At(TestToday, 9));
    // Completion is written straight to the table. The event starts today, which would be group 1,
    // but a completion of 100 outweighs the date and puts it into group 9.
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Completion=100 where idTask=:P0"), done, false);
    AddEvent(work, QStringLiteral("Yesterday"), At(TestToday - 1, 8), At(TestToday - 1, 9));
    AddEvent(work, QStringLiteral("Tomorrow"), At(TestToday + 1, 8), At(TestToday + 1, 9));
    AddEvent(work, QStringLiteral("Undated"), TDateTime(), TDateTime());
    AddEvent(work, QStringLiteral("In a month"), At(TestToday + 20, 8), At(TestToday + 20, 9));
    TTasksForm* w = OpenTable(5);
    ASSERT_TRUE(w);
    // 17 June + 20 days is 7 July: next month.
    EXPECT_EQ(Layout(w), (QStringList{QStringLiteral("+"), QStringLiteral("Undated"), QStringLiteral("#0:Yesterday"),
                                      QStringLiteral("#2:Tomorrow"), QStringLiteral("#6:In a month"),
                                      QStringLiteral("#9:Done today")}));
    // The completed row is checked and struck out.
    TEventListModel& m = w->EventList->Model();
    const QModelIndex doneRow = m.IndexOfID(done);
    const int title = EventListColumnOfField(m.Fields(), 206);
    // The column lookup gives a negative number when the field is not among the columns, which
    // would make the sibling indexes below invalid.
    ASSERT_GE(title, 0);
    EXPECT_EQ(m.data(doneRow.siblingAtColumn(title), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(m.data(doneRow.siblingAtColumn(title), Qt::FontRole).value<QFont>().strikeOut());
    // Group 0 is captioned with item 11.
    EXPECT_EQ(m.data(m.index(2, 0)).toString(), QStringLiteral("OVERDUE"));
}

// Every item row of the list view names an item its window's list holds.
bool RowsHoldOnlyListedItems(TTasksForm* W) {
    TEventListModel& m = W->EventList->Model();
    // The walk goes down through the group headers, and a std::function is used so that the lambda
    // can call itself. Headers have no item to check, and the quick-add row is passed over because
    // an entry not yet stored need not be in the window's list.
    std::function<bool(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < m.rowCount(parent); ++r) {
            const QModelIndex i = m.index(r, 0, parent);
            const TEventListModel::TRow* row = m.RowOf(i);
            if (row->Item && !IsAddNewNode(i) && W->Tasks().IndexOf(row->Item) < 0) return false;
            if (!walk(i)) return false;
        }
        return true;
    };
    return walk(QModelIndex());
}

// One run of the style change test. Name becomes the suffix of the test name, so it has to be made
// of letters and digits.
struct TStyleChangeCase {
    const char* Name;
    int ViewAfterList; // the view shown when the refresh removes the item
};

class EventListStyleChangeTest : public TasksListTest, public ::testing::WithParamInterface<TStyleChangeCase> {};

// A style change makes the views ask for row sizes again, and measuring reads the items behind the
// rows. A row that still pointed to the removed event would then read freed memory, so the rows
// must be brought up to date with the list before the style is set, also while the table is hidden
// behind a planner.
TEST_P(EventListStyleChangeTest, aStyleChangeAfterARefreshRemovedAnEventMeasuresNoFreedItem) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("Kept"), At(TestToday, 8), At(TestToday, 9));
    const qint64 gone = AddEvent(work, QStringLiteral("Gone"), At(TestToday, 10), At(TestToday, 11));
    TTasksForm* w = OpenTable(2);
    ASSERT_TRUE(w);
    // The table is opened first in each case so that its rows exist. In the day and month cases it
    // is then hidden with those rows still in its model.
    if (GetParam().ViewAfterList != 4) w->TasksViewModeClick(GetParam().ViewAfterList);
    // Another copy deleted the event: the refresh takes it out of the window's list.
    const QStringList deleted{QString::number(gone)};
    // The deleted id is handed over directly and no refresh thread runs, so the event has left the
    // list when the call returns and the next line can look for it.
    MergeRefreshResult(w->Tasks(), nullptr, &deleted);
    ASSERT_EQ(w->Tasks().FindItem(gone), nullptr);
    // The dark theme sets a new style: every view measures its rows again.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::processEvents();
    EXPECT_TRUE(RowsHoldOnlyListedItems(w));
    EXPECT_FALSE(w->EventList->Model().IndexOfID(gone).isValid());
    // One of two events was removed, so the item at position 0 is the one that was kept.
    const QModelIndex kept = w->EventList->Model().IndexOfID(w->Tasks().Get(0)->idItem());
    EXPECT_TRUE(kept.isValid());
}

// Mode 4 leaves the table in view; 0 and 2 are the day and month planners, which cover it while
// the refresh does its work.
INSTANTIATE_TEST_SUITE_P(Views, EventListStyleChangeTest,
                         ::testing::Values(TStyleChangeCase{"listViewShown", 4}, TStyleChangeCase{"dayViewShown", 0},
                                           TStyleChangeCase{"monthViewShown", 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A refresh has to update the row in place. A model reset would drop the current index and the
// selection, so the user would lose their place each time somebody else edits an event.
TEST_F(TasksListTest, anEventChangedElsewhereChangesItsRowWithoutAResetAndKeepsTheSelection) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("First"), At(TestToday, 8), At(TestToday, 9));
    const qint64 change = AddEvent(work, QStringLiteral("Second"), At(TestToday, 9), At(TestToday, 10));
    AddEvent(work, QStringLiteral("Third"), At(TestToday, 10), At(TestToday, 11));
    // Without groups the rows lie flat on the top level, and the comparison of plain row numbers
    // further down is enough to identify the event.
    Settings::Tasks::InGroups.Set(false);
    TTasksForm* w = OpenTable(3);
    ASSERT_TRUE(w);
    SelectOnly(w, change);
    TEventListModel& m = w->EventList->Model();
    int resets = 0;
    // Connected only after the table has been filled, so the resets of the first load do not
    // count. The lambda refers to a local counter and is disconnected once the wait is over.
    const QMetaObject::Connection counting = QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Imitates a write by another copy of the program: the row is changed behind the window's back
    // and its LastChanged is moved forward, while the item in the window still has the old
    // location.
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Location='Room 2', LastChanged=current_timestamp + 1 "
                                          "where idTask=%1").arg(change), false);
    // Read before the thread starts, so a refill that finishes quickly is still seen as a new one.
    // The wait below asks for both the higher count and the new location, because the merged item
    // can carry the location before the table has been filled again.
    const int refills = w->RefillCount();
    ModuleRefresh::StartRefreshThread(w->Tasks(), w, TasksModule::PeriodStart, TasksModule::PeriodEnd);
    // The list is filled again from the merged items.
    ASSERT_TRUE(vexatest::ProcessUntil([&] {
        const QModelIndex i = m.IndexOfID(change);
        return w->RefillCount() > refills && i.isValid() && m.RowOf(i)->Item &&
               m.RowOf(i)->Item->Location() == QStringLiteral("Room 2");
    }, 20000));
    QObject::disconnect(counting);
    EXPECT_EQ(resets, 0);
    const QModelIndex row = m.IndexOfID(change);
    EXPECT_EQ(w->TasksVT->currentIndex().row(), row.row());
    EXPECT_TRUE(w->TasksVT->selectionModel()->isRowSelected(row.row(), row.parent()));
    // The quick-add row is taken out, so that the check is about the order of the events and not
    // about where that row stands.
    QStringList shown = Layout(w);
    shown.removeAll(QStringLiteral("+"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}));
}

// Checks the grouping rule alone, without a window. Offsets are days from 17 June 2026. An offset
// of 13.95 is late on 30 June and still group 4; 14 is 1 July and thus group 6; 44 is 31 July, the
// last day of that group; 45 is 1 August and falls into group 7.
TEST(EventListGroups, eachStartFallsIntoTheLastGroupWhoseTestItMeets) {
    const TDateTime today = TDateTime::EncodeDate(2026, 6, 17);
    // Offset is in days with the time of day as the fraction, and Completion is in percent. The
    // pairs with 100 show that a finished event goes to group 9 whether it lies in the past or
    // today.
    struct TCase {
        double Offset;
        int Completion;
        int Group;
    } cases[] = {{-1, -1, 0},   {-1, 50, 0},  {-1, 100, 9}, {0.4, -1, 1}, {0.4, 100, 9}, {1.5, 0, 2},
                 {2, 0, 3},     {6.9, 0, 3},  {7, 0, 4},    {13.9, 0, 4}, {13.95, 0, 4}, {14, -1, 6},
                 {44, 0, 6},    {45, 0, 7}};
    for (const TCase& c : cases)
        EXPECT_EQ(EventListGroup(TDateTime(today.Value() + c.Offset), c.Completion, today), c.Group)
            << c.Offset << " " << c.Completion;
    // No start gives -1, meaning no group, and such rows stand above the headers. Completion is
    // looked at first, so a finished event without dates still goes to group 9.
    EXPECT_EQ(EventListGroup(TDateTime(), 0, today), -1);
    EXPECT_EQ(EventListGroup(TDateTime(), 100, today), 9);
    // Early in a month the rest of it is group 5: 2 June + 14 is 16 June.
    const TDateTime early = TDateTime::EncodeDate(2026, 6, 2);
    // 22 June lies past the two weeks but still in the same month, which is what group 5 is for.
    // From 17 June that group stays empty, as the two weeks already reach the end of the month.
    EXPECT_EQ(EventListGroup(TDateTime(early.Value() + 20), 0, early), 5);
    EXPECT_EQ(EventListGroup(TDateTime::EncodeDate(2026, 7, 3), 0, early), 6);
    // 1 August is the first day after the next month as seen from June, so the last dated group
    // begins here.
    EXPECT_EQ(EventListGroup(TDateTime::EncodeDate(2026, 8, 1), 0, early), 7);
}

TEST_F(TasksListTest, aCollapsedGroupStaysCollapsedInTheNextWindowWithItsCount) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("Friday"), At(TestToday + 3, 8), At(TestToday + 3, 9));
    AddEvent(work, QStringLiteral("Saturday"), At(TestToday + 4, 8), At(TestToday + 4, 9));
    TTasksForm* w = OpenTable(2);
    ASSERT_TRUE(w);
    TEventListModel& m = w->EventList->Model();
    ASSERT_EQ(Layout(w), (QStringList{QStringLiteral("+"), QStringLiteral("#3:Friday,Saturday")}));
    // Row 0 is the quick-add row, so the only group header stands at row 1.
    w->TasksVT->collapse(m.index(1, 0));
    // The setting is a bit mask with one bit for each group number: group 3 gives 1 << 3, which is
    // 8. The count in brackets is added to the caption while the group is collapsed.
    EXPECT_EQ(Settings::Tasks::CollapsedSections.Get(), 1 << 3);
    EXPECT_EQ(m.data(m.index(1, 0)).toString(), QStringLiteral("WEEK (2)"));

    // A new main window and calendar window: the group opens collapsed.
    Form.reset();
    // The old main window was destroyed before this one is made. What the new calendar window
    // knows about the collapsed group can therefore come only from the stored setting.
    Form = std::make_unique<TMainForm>();
    FirstIdlePending = false;
    TTasksForm* again = OpenTable(2);
    ASSERT_TRUE(again);
    TEventListModel& m2 = again->EventList->Model();
    EXPECT_FALSE(again->TasksVT->isExpanded(m2.index(1, 0)));
    EXPECT_EQ(m2.data(m2.index(1, 0)).toString(), QStringLiteral("WEEK (2)"));
    // Expanding clears the bit again, and with no other group folded the mask is back to 0.
    again->TasksVT->expand(m2.index(1, 0));
    EXPECT_EQ(Settings::Tasks::CollapsedSections.Get(), 0);
}

TEST_F(TasksListTest, anUntouchedQuickAddRowStoresNothingAndATypedTitleStoresAnHourFromTheNextTenMinutes) {
    // The clock is held at 10:03, so the next full ten minutes are 10:10 and the new event has to
    // run from 10:10 to 11:10.
    TDateTime::SetClockForTesting(At(TestToday, 10, 3));
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("Existing"), At(TestToday, 14), At(TestToday, 15));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    TEventList& list = *w->EventList;
    const int before = Count(QStringLiteral("select count(*) from Tasks"));
    const int title = EventListColumnOfField(list.Model().Fields(), 206);
    Q_UNUSED(title);
    // -1 names no particular column to start in. The row changes its mark from nmNewEntry to
    // nmNewEntryEditing, and a commit with nothing entered changes it back without a write to the
    // table.
    list.StartAddNewRow(-1);
    EXPECT_EQ(NodeMark(list.Model().QuickAddIndex()), nmNewEntryEditing);
    list.CommitAddNewRow(false);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks")), before);
    EXPECT_EQ(NodeMark(list.Model().QuickAddIndex()), nmNewEntry);

    // A typed title, then a click on another row.
    list.StartAddNewRow(-1);
    // The title is put into the entry in the way an editor would hand it over, without sending
    // keys. Field 206 is the title.
    list.ApplyFieldValue(list.Model().QuickAddIndex(), 206, QStringLiteral("Typed"));
    const QModelIndex other = list.Model().IndexOfID(
        Main().ReadFieldAsInt64(QStringLiteral("select idTask from Tasks where Title='Existing'")));
    ASSERT_TRUE(other.isValid());
    // The quick-add row is made current first, so that the next call is a real move away from it.
    // Leaving the row is what commits the entry; the write is waited for because it need not be
    // done when setCurrentIndex returns.
    w->TasksVT->setCurrentIndex(list.Model().QuickAddIndex());
    w->TasksVT->setCurrentIndex(other);
    ASSERT_TRUE(vexatest::ProcessUntil(
        [&] { return Count(QStringLiteral("select count(*) from Tasks where Title='Typed'")) == 1; }));
    const qint64 id = Main().ReadFieldAsInt64(QStringLiteral("select idTask from Tasks where Title='Typed'"));
    // Date values count in days, so the tolerance of 1e-6 is about a tenth of a second.
    EXPECT_NEAR(StartOf(id).Value(), At(TestToday, 10, 10).Value(), 1e-6);
    const TDateTime end =
        Main().ReadFieldAsDateTime(QStringLiteral("select EndTime from Tasks where idTask=:P0"), id);
    EXPECT_NEAR(end.Value() - StartOf(id).Value(), 1.0 / 24, 1e-6);
    // The reload selects the committed event.
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return w->GetSelection(false) == QString::number(id); }));
}

// An all-day event is stored with an exclusive end, the midnight after its last day, but the
// column shows and takes the last day itself. The edit must add the missing day for such events
// and leave timed ones alone.
TEST_F(TasksListTest, theEndOfAnAllDayEventIsEditedAsItsLastDay) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // Start today and end at today + 3 means that the event covers three days, and its last day is
    // today + 2.
    const qint64 id = AddEvent(work, QStringLiteral("Trip"), TestToday, TestToday + 3, false, true);
    const qint64 timed = AddEvent(work, QStringLiteral("Meeting"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(2);
    ASSERT_TRUE(w);
    TEventList& list = *w->EventList;
    // The chosen last day (a date without time) is stored as the next midnight.
    list.ApplyFieldValue(list.Model().IndexOfID(id), 205, (TestToday.Value() + 4));
    const TDateTime end =
        Main().ReadFieldAsDateTime(QStringLiteral("select EndTime from Tasks where idTask=:P0"), id);
    // The chosen last day is today + 4, so the stored end is the midnight of today + 5. Whole days
    // are exact in a double, which is why no tolerance is needed.
    EXPECT_DOUBLE_EQ(end.Value(), (TestToday.Value() + 5));
    // On a timed event a value with a time of day is stored as it is.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return list.Model().IndexOfID(timed).isValid(); }));
    // The index is looked up again and not kept from before the first edit, since that edit may
    // have moved or rebuilt the rows.
    list.ApplyFieldValue(list.Model().IndexOfID(timed), 205, At(TestToday, 11, 30).Value());
    EXPECT_NEAR(
        Main().ReadFieldAsDateTime(QStringLiteral("select EndTime from Tasks where idTask=:P0"), timed).Value(),
        At(TestToday, 11, 30).Value(), 1e-6);
}

// Fast clicks on the check box can reach the view as a double click, which would open the editor
// on top of the change. A tick taken at the check holds back double clicks for a short time.
TEST_F(TasksListTest, aDoubleClickRightAfterACheckBoxClickOpensNoEditor) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 id = AddEvent(work, QStringLiteral("Check me"), At(TestToday, 14), At(TestToday, 15));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    TEventList& list = *w->EventList;
    const QModelIndex row = list.Model().IndexOfID(id);
    const int title = EventListColumnOfField(list.Model().Fields(), 206);
    // The model hands the click to the list, which stores the completion itself.
    list.Model().setData(row.siblingAtColumn(title), int(Qt::Checked), Qt::CheckStateRole);
    // Read without any event processing in between, so the completion has to be in the database by
    // the time setData returns.
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Completion from Tasks where idTask=:P0"), id), 100);
    // The completed event has moved to another group, so its row is looked up anew before the
    // double click is sent.
    w->TasksVT->setCurrentIndex(list.Model().IndexOfID(id));
    emit w->TasksVT->doubleClicked(list.Model().IndexOfID(id));
    // Gives an editor that was opened through the event queue time to appear; a check straight
    // after the signal could pass too early.
    vexatest::ProcessFor(50);
    EXPECT_EQ(OpenEditors(), 0);
    // Once the guard is over, the double click edits the focused event.
    TEventList::LastGuardTick() = 0;
    emit w->TasksVT->doubleClicked(list.Model().IndexOfID(id));
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return OpenEditors() == 1; }));
}

// Covers two ways to remove events. Cut leaves the copy on the clipboard and no row behind, while
// deleting from a group header asks about the group before it asks about the items.
TEST_F(TasksListTest, cutNeverUsesTheTrashAndTheGroupDeleteAsksFirst) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 cut = AddEvent(work, QStringLiteral("Cut me"), At(TestToday, 14), At(TestToday, 15));
    const qint64 a = AddEvent(work, QStringLiteral("Fri"), At(TestToday + 3, 8), At(TestToday + 3, 9));
    const qint64 b = AddEvent(work, QStringLiteral("Sat"), At(TestToday + 4, 8), At(TestToday + 4, 9));
    TTasksForm* w = OpenTable(3);
    ASSERT_TRUE(w);
    w->TasksVT->setCurrentIndex(w->EventList->Model().IndexOfID(cut));
    ASSERT_EQ(w->GetSelection(false), QString::number(cut));
    w->CutMIClick();
    // The query has no condition on Status, so a row that had merely been moved to the trash would
    // be counted here and fail the test.
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where idTask=:P0"), cut), 0)
        << "no trash row";
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(CF_VexaTask));

    // The context menu on the group header of Friday and Saturday.
    TPromptAnswerer answers;
    // The argument of DeleteMIClick is the group number. The two events three and four days ahead
    // are in group 3, and a No to the first question has to leave both of them untouched.
    answers.AnswerButton(IDNO);
    w->DeleteMIClick(3);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("Delete the group?"));
    EXPECT_EQ(Live(a) + Live(b), 2);
    // Two answers are queued because two questions follow each other: the one about the group and
    // then the usual confirmation for its items.
    answers.AnswerButton(IDYES);
    answers.AnswerButton(IDYES);
    w->DeleteMIClick(3);
    EXPECT_EQ(Live(a) + Live(b), 0);
    EXPECT_EQ(answers.Calls().last().Text, QStringLiteral("Delete the items?"));
}

// Participants turn a plain event into a meeting, and the caption has to tell the user that
// deleting it means calling it off. The same action must go back to its ordinary text when an
// event without participants gets the focus.
TEST_F(TasksListTest, deleteIsCaptionedCancelMeetingForOneEventWithParticipants) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 plain = AddEvent(work, QStringLiteral("Plain"), At(TestToday, 14), At(TestToday, 15));
    const qint64 meeting = AddEvent(work, QStringLiteral("Meeting"), At(TestToday, 16), At(TestToday, 17));
    {
        // The participant is stored through a list of its own, which is gone before the window
        // opens. The window thus has to learn about it from the database.
        TTaskList list(Main());
        list.Load(QString::number(meeting));
        TParticipant* p = list.Get(0)->Participants().AddNew();
        p->SetEmail(QStringLiteral("ann@example.invalid"));
        p->SetName(QStringLiteral("Ann"));
        list.Get(0)->Store(false);
    }
    TTasksForm* w = OpenTable(2);
    ASSERT_TRUE(w);
    w->TasksVT->setCurrentIndex(w->EventList->Model().IndexOfID(meeting));
    // The caption is worked out when the commands are updated, so this is called after each change
    // of the focused row.
    w->UpdateCommands();
    EXPECT_EQ(w->DeleteAct->text(), QStringLiteral("Cancel meeting"));
    w->TasksVT->setCurrentIndex(w->EventList->Model().IndexOfID(plain));
    w->UpdateCommands();
    EXPECT_EQ(w->DeleteAct->text(), QStringLiteral("Delete"));
}

// ---- Batch operations on stored rows ----------------------------------------------------

TEST_F(TasksListTest, cancellingTheThirdSeriesQuestionKeepsEveryRowAndClosesTheTransaction) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 s1 = AddSerie(work, QStringLiteral("One"), At(TestToday, 8), 3);
    const qint64 s2 = AddSerie(work, QStringLiteral("Two"), At(TestToday, 10), 3);
    const qint64 s3 = AddSerie(work, QStringLiteral("Three"), At(TestToday, 12), 3);
    TTaskList list(Main());
    // One occurrence out of each of three series, so three separate questions are needed before
    // the command knows what to delete.
    const QString ids = QStringList{QString::number(Occurrence(s1, 1)), QString::number(Occurrence(s2, 1)),
                                    QString::number(Occurrence(s3, 1))}
                            .join(u',');
    // The first two series are given up as a whole and the third question is cancelled. The cancel
    // has to undo the earlier answers too, so all three times three rows must remain.
    Answers = {2, 2, -1};
    // The second argument holds the ids that may be changed and the third the whole selection.
    // Passing the same ids twice means that nothing in the selection is read-only.
    EXPECT_FALSE(DeleteCalendarItems(list, ids, ids));
    EXPECT_EQ(Asked.size(), 3);
    EXPECT_TRUE(ApplyToAllShown.value(0));
    EXPECT_EQ(Rows(s1).size() + Rows(s2).size() + Rows(s3).size(), 9);
    // Cancelling has to end the write transaction as well. Left open, it would take in whatever is
    // written next.
    EXPECT_FALSE(Main().InTransaction(1));
    EXPECT_EQ(list.Count(), 0) << "the loaded events are released";
}

TEST_F(TasksListTest, aTickedApplyToAllAnswersEveryLaterSeriesAcrossAPlainEvent) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 s1 = AddSerie(work, QStringLiteral("One"), At(TestToday, 8), 3);
    const qint64 plain = AddEvent(work, QStringLiteral("Plain"), At(TestToday, 9), At(TestToday, 10));
    const qint64 s2 = AddSerie(work, QStringLiteral("Two"), At(TestToday, 10), 3);
    TTaskList list(Main());
    // The order is what is tested: a series, a plain event, then two occurrences of another
    // series. The ticked answer has to be remembered across the plain event in between.
    const QString ids = QStringList{QString::number(Occurrence(s1, 1)), QString::number(plain),
                                    QString::number(Occurrence(s2, 1)), QString::number(Occurrence(s2, 2))}
                            .join(u',');
    TPromptAnswerer answers;
    // This Yes is for the ordinary confirmation that the plain event needs. The series question
    // does not use this queue but takes its answer from Answers.
    answers.AnswerButton(IDYES);
    Answers = {102};
    EXPECT_TRUE(DeleteCalendarItems(list, ids, ids));
    EXPECT_EQ(Asked.size(), 1) << "the second series is answered by the tick";
    EXPECT_EQ(Asked.value(0), QStringLiteral("Delete One?"));
    EXPECT_TRUE(Rows(s1).isEmpty());
    EXPECT_TRUE(Rows(s2).isEmpty());
    EXPECT_EQ(Live(plain), 0);
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Status from Tasks where idTask=:P0"), plain), 1)
        << "to the trash";
}

TEST_F(TasksListTest, anEventWithAMeetLinkLosesItsConferenceBeforeItIsDeleted) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 meet = AddEvent(work, QStringLiteral("Call"), At(TestToday, 9), At(TestToday, 10));
    {
        TTaskList own(Main());
        own.Load(QString::number(meet));
        ASSERT_EQ(own.Count(), 1);
        own.Get(0)->SetGoogleMeeting(QStringLiteral("https://meet.test/abc"));
        own.Store(false, false);
    }
    std::vector<std::pair<qint64, qint32>> removed;
    int updated = 0;
    // The hooks replace the calls to the meeting service. This one checks, at the moment it is
    // called, that the event is still live, because the removal has to come before the delete.
    TasksFormParts().RemoveGoogleMeetLink = [&](TDB&, qint64 ID, qint32 idCalendar) {
        // Asked while the event is still there.
        EXPECT_EQ(Live(ID), 1);
        removed.emplace_back(ID, idCalendar);
    };
    TasksFormParts().AddGoogleMeetLink = [&](qint64) { ++updated; };
    TTaskList list(Main());
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    EXPECT_TRUE(DeleteCalendarItems(list, QString::number(meet), QString::number(meet)));
    // Both hooks capture locals of this test, so they are cleared by hand, and before the first
    // ASSERT that could leave the function early.
    TasksFormParts().RemoveGoogleMeetLink = {};
    TasksFormParts().AddGoogleMeetLink = {};
    ASSERT_EQ(removed.size(), size_t(1));
    EXPECT_EQ(removed[0], std::make_pair(meet, work));
    EXPECT_EQ(updated, 0);
    EXPECT_EQ(Live(meet), 0);
}

TEST_F(TasksListTest, threeOccurrencesOfOneSeriesAskOnceWithoutTheApplyToAllBox) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 s = AddSerie(work, QStringLiteral("Daily"), At(TestToday, 8), 5);
    TTaskList list(Main());
    const QString ids = QStringList{QString::number(Occurrence(s, 1)), QString::number(Occurrence(s, 2)),
                                    QString::number(Occurrence(s, 3))}
                            .join(u',');
    // 0 deletes just the selected occurrences: three of five go and two stay. One answer is
    // enough, since the question is put once for a series, and with a single series there is
    // nothing the apply-to-all box could cover.
    Answers = {0};
    EXPECT_TRUE(DeleteCalendarItems(list, ids, ids));
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_FALSE(ApplyToAllShown.value(0));
    EXPECT_EQ(Rows(s).size(), 2);
}

TEST_F(TasksListTest, thisAndTheFollowingEndsTheSeriesTheDayBeforeAndOnTheMasterDeletesItAll) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 s = AddSerie(work, QStringLiteral("Daily"), At(TestToday, 8), 5);
    TTaskList list(Main());
    const QString third = QString::number(Occurrence(s, 2));
    // The third occurrence is on today + 2. Ending the series there leaves today and today + 1, so
    // two rows remain and the stored end date is today + 1.
    Answers = {1};
    ASSERT_TRUE(DeleteCalendarItems(list, third, third));
    EXPECT_EQ(Rows(s).size(), 2);
    TTaskList check(Main());
    check.Load(QString::number(s));
    ASSERT_EQ(check.Count(), 1);
    // The repeat data is loaded by a call of its own after the event, and from a fresh list, so
    // the values checked are the stored ones.
    check.Get(0)->RepeatInfo().Load();
    EXPECT_EQ(check.Get(0)->RepeatInfo().RepeatEndType(), retDate);
    EXPECT_DOUBLE_EQ(check.Get(0)->RepeatInfo().EndDate().Value(), (TestToday.Value() + 1));

    const qint64 s2 = AddSerie(work, QStringLiteral("Other"), At(TestToday, 12), 4);
    // On the first event of a series nothing comes before the cut, so the same answer removes the
    // whole series and no end date is written.
    Answers = {1};
    ASSERT_TRUE(DeleteCalendarItems(list, QString::number(s2), QString::number(s2)));
    EXPECT_TRUE(Rows(s2).isEmpty());
}

TEST_F(TasksListTest, readOnlySelectionsWarnOrAskBeforeDeleting) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 a = AddEvent(work, QStringLiteral("A"), At(TestToday, 8), At(TestToday, 9));
    const qint64 b = AddEvent(work, QStringLiteral("B"), At(TestToday, 10), At(TestToday, 11));
    TTaskList list(Main());
    TPromptAnswerer answers;
    // An empty list of editable ids beside a selection that is not empty means that all of it is
    // read-only. The command reports this and returns false without deleting.
    EXPECT_FALSE(DeleteCalendarItems(list, QString(), QString::number(a)));
    EXPECT_EQ(answers.Calls().value(0).Text, QStringLiteral("All read-only"));
    answers.AnswerButton(IDNO);
    // Here A may be changed and B may not. The user is asked whether to go on with the rest; No
    // leaves both events alone.
    EXPECT_FALSE(DeleteCalendarItems(list, QString::number(a), QStringLiteral("%1,%2").arg(a).arg(b)));
    EXPECT_EQ(answers.Calls().value(1).Text, QStringLiteral("Some read-only"));
    EXPECT_EQ(Live(a) + Live(b), 2);
    // Yes deletes only A, the editable one. The question counts as the confirmation, which is why
    // three prompts in all are expected and not four.
    answers.AnswerButton(IDYES);
    EXPECT_TRUE(DeleteCalendarItems(list, QString::number(a), QStringLiteral("%1,%2").arg(a).arg(b)));
    EXPECT_EQ(answers.Calls().size(), 3) << "no second confirmation after the read-only question";
    EXPECT_EQ(Live(a), 0);
    EXPECT_EQ(Live(b), 1);
}

TEST_F(TasksListTest, priorityOnOneOccurrenceReachesTheUnchangedOnesAndOneUndoRestoresThem) {
    // The batch operations work on the open program database.
    ASSERT_TRUE(OpenCalendar());
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 s = AddSerie(work, QStringLiteral("Daily"), At(TestToday, 8), 4);
    const qint64 changed = Occurrence(s, 3);
    // Repeating = 2 marks an occurrence that was changed on its own. Commands for the whole series
    // pass over such rows, so of four occurrences three take the new value.
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Repeating=2 where idTask=:P0"), changed, false);
    TTaskList list(Main());
    list.Load(QString::number(Occurrence(s, 1)));
    std::unique_ptr<TUndoStack> undo(TasksCreateUndoStack());
    // The stack has to know the list before the command runs, since it is the changes in
    // registered lists that it can take back.
    undo->RegisterList(list);
    SetItemsPriority(QString::number(Occurrence(s, 1)), list, 2, undo.get());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idParent=%1 and Priority=2").arg(s)), 3);
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Priority from Tasks where idTask=:P0"), changed), 0);
    // The command loads the other occurrences into the list to change them and has to take them
    // out again, leaving just the one the caller had loaded.
    EXPECT_EQ(list.Count(), 1) << "the loaded occurrences are released";
    ASSERT_TRUE(undo->CanUndo());
    // The change touched three rows but has to form one undo step, so a single Undo brings all of
    // them back.
    undo->Undo();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idParent=%1 and Priority=2").arg(s)), 0);
    // Out of range is held to +-3.
    SetItemsPriority(QString::number(Occurrence(s, 1)), list, 9, nullptr);
    // 9 is cut down to 3. The value is read from the row of the series itself, although the
    // command was given an occurrence.
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Priority from Tasks where idTask=:P0"), s), 3);
}

// The list may hold all of the series, a part of it, or a part mixed with other events. In each
// case the four stored rows must change, the events held in the list must follow, and the list
// must keep its size.
TEST_F(TasksListTest, priorityReachesTheHeldEventsOfTheSeriesWhateverPartOfItTheListHolds) {
    ASSERT_TRUE(OpenCalendar());
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 s = AddSerie(work, QStringLiteral("Daily"), At(TestToday, 8), 4);
    const QList<qint64> rows = Rows(s);
    ASSERT_EQ(rows.size(), 4);
    const qint64 plain = AddEvent(work, QStringLiteral("Plain"), At(TestToday, 14), At(TestToday, 15));
    struct TCase {
        const char* Name;
        // The order of the positions matters as well: the last case puts the plain event first and
        // the third position before the first.
        QList<int> Held; // positions in the series' rows; -1 for the plain event
        int Given;       // the position the command is given
    };
    const TCase cases[] = {
        {"the whole series", {0, 1, 2, 3}, 2},
        {"one occurrence", {1}, 1},
        {"two occurrences and a plain event", {-1, 3, 1}, 3},
    };
    int value = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTaskList list(Main());
        QStringList held;
        for (int k : c.Held) held << QString::number(k < 0 ? plain : rows[k]);
        list.Load(held.join(u','));
        ASSERT_EQ(list.Count(), c.Held.size());
        // The second command runs on what the first left in the list: the
        // occurrences it loaded are gone again.
        for (int round = 0; round < 2; ++round) {
            // Steps through 1, 2, -1, 0, 1, 2 over the three cases with two rounds each. The value
            // differs from the one before it every time, so a command that wrote nothing could not
            // pass on an old value.
            value = value == 2 ? -1 : value + 1;
            SetItemsPriority(QString::number(rows[c.Given]), list, value, nullptr);
            EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idParent=%1 and Priority=%2")
                                .arg(s)
                                .arg(value)),
                      4);
            ASSERT_EQ(list.Count(), c.Held.size()) << "the loaded occurrences are released";
            // The copies in memory must agree with the stored rows and must not be marked as
            // modified, otherwise a later store of the list would write them again. The plain
            // event keeps 0.
            for (qsizetype i = 0; i < list.Count(); ++i) {
                const TBaseTask* item = list.Get(i);
                EXPECT_EQ(item->Priority(), item->idItem() == plain ? 0 : value) << item->idItem();
                EXPECT_FALSE(item->Modified()) << item->idItem();
            }
        }
        EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Priority from Tasks where idTask=:P0"), plain), 0);
    }
}

TEST_F(TasksListTest, theCustomStatusChosenThroughTheUsersDialogReachesTheWholeSeries) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 s = AddSerie(work, QStringLiteral("Daily"), At(TestToday, 8), 4);
    const qint64 changed = Occurrence(s, 3);
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Repeating=2 where idTask=:P0"), changed, false);
    TTasksForm* w = OpenTable(4);
    ASSERT_TRUE(w);
    const qint64 picked = Occurrence(s, 1);
    w->TasksVT->setCurrentIndex(w->EventList->Model().IndexOfID(picked));
    ASSERT_EQ(w->GetSelection(false), QString::number(picked));
    // Counts the occurrences of the series whose read and write access both equal the mask; %2
    // stands twice in the text and one arg call fills both places.
    const auto custom = [&](qint64 Mask) {
        return Count(QStringLiteral("select count(*) from Tasks where idParent=%1 and ReadAccess=%2 and "
                                    "WriteAccess=%2")
                         .arg(s)
                         .arg(Mask));
    };
    // The mask belongs to the whole program and not to the window, so it is saved here and put
    // back at the end for the tests that follow.
    const quint64 savedMask = CustomAccessMask;
    // Cancel changes nothing, the mask of the program included.
    QList<qint64> offered;
    // Notes the mask the dialog is offered and returns false, which is Cancel. The comma operator
    // does both in one expression.
    BatchPrompts().SelectUsers = [&](QWidget*, qint64& Mask) { return offered << Mask, false; };
    w->StatusMIClick(2, true);
    EXPECT_EQ(offered, QList<qint64>{-1}) << "the dialog starts from the focused event's read mask";
    EXPECT_EQ(CustomAccessMask.load(), savedMask);
    EXPECT_EQ(custom(5), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idParent=%1 and ReadAccess=-1").arg(s)), 4);

    // OK: the chosen mask on the picked occurrence and every unchanged one,
    // the occurrence changed on its own keeps its access.
    BatchPrompts().SelectUsers = [](QWidget*, qint64& Mask) { return Mask = 5, true; };
    w->StatusMIClick(0, true);
    EXPECT_EQ(CustomAccessMask.load(), quint64(5));
    EXPECT_EQ(custom(5), 3);
    // The occurrence changed on its own still has -1, the mask it was created with, while the
    // other three have 5 in both access fields.
    EXPECT_EQ(Main().ReadFieldAsInt64(QStringLiteral("select ReadAccess from Tasks where idTask=:P0"), changed), -1);
    CustomAccessMask = savedMask;
}

TEST_F(TasksListTest, copyingAnEventAndAToDoPlacesBothStreamsAndTheSeparatedText) {
    // The batch operations work on the open program database.
    ASSERT_TRUE(OpenCalendar());
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 e = AddEvent(work, QStringLiteral("Event one"), At(TestToday, 8), At(TestToday, 9));
    TToDoList todos(Main());
    TToDo* t = todos.AddNew();
    t->SetTitle(QStringLiteral("Task one"));
    // The to-do gets its id when it is stored, so this has to come before the id is put into the
    // copy command.
    todos.Store(false);
    ASSERT_TRUE(CopyItemsToClipboard(QStringLiteral("%1,%2").arg(e).arg(t->idItem())));
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // One mixed selection gives two separate formats, one for each kind of item, so a target can
    // take the kind it understands. The plain text holds both, events before to-dos, with a dashed
    // line between them.
    EXPECT_TRUE(mime->hasFormat(CF_VexaTask));
    EXPECT_TRUE(mime->hasFormat(CF_VexaToDo));
    const QString text = mime->text();
    EXPECT_TRUE(text.contains(QStringLiteral("Event one")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n-------------------------\n")));
    EXPECT_LT(text.indexOf(QStringLiteral("Event one")), text.indexOf(QStringLiteral("Task one")));
}

TEST_F(TasksListTest, pastingMovesEventsToTheTargetTimeOrByWholeDays) {
    // The batch operations work on the open program database.
    ASSERT_TRUE(OpenCalendar());
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 e = AddEvent(work, QStringLiteral("Copied"), At(TestToday, 9), At(TestToday, 10));
    ASSERT_TRUE(CopyItemsToClipboard(QString::number(e)));
    TTaskList list(Main());
    QString ids;
    // The ids of the new events come back in the first argument. The event ran from 9:00 to 10:00;
    // pasted at 14:30 it keeps its length of one hour and ends at 15:30.
    PasteItems(ids, false, At(TestToday + 3, 14, 30), nullptr, list, work, nullptr);
    ASSERT_EQ(ids.split(u',').size(), 1);
    EXPECT_NE(ids.toLongLong(), e);
    EXPECT_NEAR(StartOf(ids.toLongLong()).Value(), At(TestToday + 3, 14, 30).Value(), 1e-6);
    EXPECT_NEAR(Main().ReadFieldAsDateTime(QStringLiteral("select EndTime from Tasks where idTask=:P0"),
                                           ids.toLongLong()).Value(),
                At(TestToday + 3, 15, 30).Value(), 1e-6);
    // Into the all-day area: by whole days, the time of day kept.
    PasteItems(ids, true, TestToday + 5, nullptr, list, work, nullptr);
    // The second paste reads the same clipboard again. With the all-day flag set the target gives
    // only the day, so 9:00 today becomes 9:00 on today + 5.
    EXPECT_NEAR(StartOf(ids.toLongLong()).Value(), At(TestToday + 5, 9).Value(), 1e-6);
}

TEST_F(TasksListTest, aDamagedEventStreamPastesNothing) {
    // The batch operations work on the open program database.
    ASSERT_TRUE(OpenCalendar());
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 e = AddEvent(work, QStringLiteral("Copied"), At(TestToday, 9), At(TestToday, 10));
    ASSERT_TRUE(CopyItemsToClipboard(QString::number(e)));
    const QByteArray data = GetClipboardData(CF_VexaTask);
    // Makes sure that half of the stream is still a piece of real data and not an empty one, so
    // that the failure comes from a stream that breaks off in the middle.
    ASSERT_GT(data.size(), 20);
    PutClipboardData(data.left(data.size() / 2), CF_VexaTask, true);
    const int before = Count(QStringLiteral("select count(*) from Tasks"));
    TTaskList list(Main());
    QString ids;
    // A stream that ends too early has to raise the program's own error before anything is
    // written, and the count of rows stays as it was.
    EXPECT_THROW(PasteItems(ids, false, TDateTime(), nullptr, list, work, nullptr), EVexaError);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks")), before);
}

TEST_F(TasksListTest, pastedEventsTakeTheirRemindersAlongAndBringBackTheirCategory) {
    ASSERT_TRUE(OpenCalendar());
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    TCategoryList categories(Main());
    TCategory* c = categories.AddNew();
    c->SetName(QStringLiteral("Travel"));
    categories.Store(false);
    const qint32 travel = c->idCategory();
    qint64 e = 0;
    {
        TTaskList list(Main());
        TTask* t = list.AddNew();
        t->SetidCalendar(work);
        t->SetTitle(QStringLiteral("Flight"));
        t->SetStartTime(At(TestToday, 9));
        t->SetEndTime(At(TestToday, 10));
        t->Category().SetidCategory(travel);
        // 15 minutes before the start at 9:00. This distance, not the clock time, is what the
        // paste has to keep: a start of 14:30 gives a reminder at 14:15.
        t->Reminders().AddNew()->SetTime(At(TestToday, 8, 45));
        t->Store(false);
        e = t->idItem();
    }
    ASSERT_EQ(Count(QStringLiteral("select count(*) from Reminders where idTask=%1").arg(e)), 1);
    ASSERT_TRUE(CopyItemsToClipboard(QString::number(e)));
    // The category is gone from this database when the copy comes back.
    Main().ExecWriteSQL(1, QStringLiteral("delete from Categories where idCategory=:P0"), travel, false);
    TTaskList list(Main());
    // An empty category list for the paste to work with. The category can come back only from the
    // copied data, as its row has been deleted from the database.
    TCategoryList module(Main());
    QString ids;
    PasteItems(ids, false, At(TestToday + 3, 14, 30), &module, list, work, nullptr);
    ASSERT_EQ(ids.split(u',').size(), 1);
    const qint64 pasted = ids.toLongLong();
    EXPECT_NEAR(Main().ReadFieldAsDateTime(QStringLiteral("select ShowTime from Reminders where idTask=:P0"), pasted)
                    .Value(),
                At(TestToday + 3, 14, 15).Value(), 1e-6)
        << "the reminder keeps its 15 minutes before the moved start";
    // The category comes back under its old id, so the pasted event refers to the same number as
    // the original did.
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Category from Tasks where idTask=:P0"), pasted), travel);
    EXPECT_EQ(Main().ReadFieldAsString(QStringLiteral("select Name from Categories where idCategory=:P0"), travel),
              QStringLiteral("Travel"));
}

TEST_F(TasksListTest, aPasteIntoTheDayPlannersAllDayAreaMovesByWholeDays) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 e = AddEvent(work, QStringLiteral("Copied"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    w->TasksViewModeClick(0);
    ASSERT_TRUE(CopyItemsToClipboard(QString::number(e)));
    // The planner is moved two days on, so that the target day differs from the day of the copied
    // event and the shift can be seen.
    TTasksForm::SetCalendarDate(TDateTime(TestToday.Value() + 2));
    // The all-day strip of the shown day.
    calendarprobe::SetDaySelection(*w, 0, -1);
    ASSERT_TRUE(w->SelectionInAllDayArea());
    // The shown day is read back from the planner, and the expected start is built from it: its
    // midnight plus 9/24 of a day, which is 9:00.
    const TDateTime day(calendarprobe::DayPlannerDate(*w));
    ASSERT_NEAR(day.Value(), TestToday.Value() + 2, 1e-9);
    const QString before = QStringLiteral("select count(*) from Tasks where Title='Copied'");
    w->PasteMIClick();
    ASSERT_EQ(Count(before), 2);
    const qint64 pasted = Main().ReadFieldAsInt64(
        QStringLiteral("select max(idTask) from Tasks where Title='Copied' and idTask<>%1").arg(e));
    EXPECT_NEAR(StartOf(pasted).Value(), std::floor(day.Value()) + 9.0 / 24, 1e-6)
        << "the day changes, the time of day stays";
    // A timed cell is no all-day area.
    calendarprobe::SetDaySelection(*w, 0, 4);
    EXPECT_FALSE(w->SelectionInAllDayArea());
}

TEST_F(TasksListTest, theCategoryFilterMenuTogglesTheShownListAndAFullListShowsAll) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    TCategoryList categories(Main());
    TCategory* a = categories.AddNew();
    a->SetName(QStringLiteral("Alpha"));
    TCategory* b = categories.AddNew();
    b->SetName(QStringLiteral("Beta"));
    categories.Store(false);
    const qint64 ea = AddEvent(work, QStringLiteral("In alpha"), At(TestToday, 9), At(TestToday, 10));
    AddEvent(work, QStringLiteral("In beta"), At(TestToday, 11), At(TestToday, 12));
    // Only the first event gets a category. The other one is stored without, so it stays in the
    // table through the entry "0", which stands for events with no category.
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Category=%1 where idTask=:P0").arg(a->idCategory()), ea,
                        false);
    TTasksForm* w = OpenTable(2);
    ASSERT_TRUE(w);
    // An empty list means that there is no filter. Unticking one entry therefore first needs the
    // full list of entries, from which that one is then left out.
    ASSERT_TRUE(w->View().ShowCategories().isEmpty());
    // Unticking Alpha while everything shows keeps every other entry.
    w->ShowCatMIClick(a->idCategory(), true);
    QStringList shown = w->View().ShowCategories();
    EXPECT_FALSE(shown.contains(QString::number(a->idCategory())));
    EXPECT_TRUE(shown.contains(QString::number(b->idCategory())));
    EXPECT_TRUE(shown.contains(QStringLiteral("0")));
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return w->EventList->Model().ItemRowCount() == 1; }));
    EXPECT_EQ(w->CurCustTemplateID(), -1);
    // Ticking it again completes the list: the filter is off.
    w->ShowCatMIClick(a->idCategory(), false);
    // The flag in ShowCatMIClick is the state before the click, so false ticks the entry. Once the
    // list is complete again it is stored as empty and not as a list of all ids, which would shut
    // out categories added later.
    EXPECT_TRUE(w->View().ShowCategories().isEmpty());
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return w->EventList->Model().ItemRowCount() == 2; }));
    // The menu shows the entries checked from the view's list.
    w->ShowCatMIClick(b->idCategory(), true);
    ASSERT_TRUE(w->CategoriesSMI);
    w->CategoriesTBSMIPopup(w->CategoriesSMI);
    // -1 remains if the menu has no such entry, so a missing entry can be told from an unchecked
    // one. Beta was just taken out of the filter, and Alpha must still be checked.
    int checkedAlpha = -1;
    for (QAction* act : w->CategoriesSMI->actions())
        if (act->text().startsWith(QStringLiteral("Alpha"))) checkedAlpha = act->isChecked();
    EXPECT_EQ(checkedAlpha, 1);
}

TEST_F(TasksListTest, theTagsMenuAndTheTagStripChangeTheStoredTags) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 e = AddEvent(work, QStringLiteral("Tagged"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    SelectOnly(w, e);
    const QString tags = QStringLiteral("select Tags from Tasks where idTask=%1").arg(e);
    w->TagMenuItemClick(QStringLiteral("home"), true);
    EXPECT_TRUE(Main().ReadFieldAsString(tags).contains(QStringLiteral("home")));
    // The stored change leads to a reload. The tag strip works on the selection, so the test waits
    // until the event has the focus again before it removes the tag.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->FocusedEvent() && w->FocusedEvent()->idItem() == e; }));
    w->RemoveTagFromSelected(QStringLiteral("home"));
    EXPECT_FALSE(Main().ReadFieldAsString(tags).contains(QStringLiteral("home")));
}

TEST_F(TasksListTest, theCategoryDialogEntryGivesTheEditableSelectionTheChosenCategory) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    TCategoryList categories(Main());
    TCategory* c = categories.AddNew();
    c->SetName(QStringLiteral("Chosen"));
    categories.Store(false);
    const qint64 e = AddEvent(work, QStringLiteral("One"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    w->TasksVT->setCurrentIndex(w->EventList->Model().IndexOfID(e));
    // A value that neither stands for no category nor is a likely id, so a dialog that was not
    // opened cannot be mistaken for one that was offered 0.
    int offered = -2;
    BatchPrompts().ExecuteCategoryDialog = [&](QWidget*, int& Id) {
        offered = Id;
        Id = c->idCategory();
        return true;
    };
    w->EditCategorTBXMIClick();
    EXPECT_EQ(offered, 0) << "the focused event had no category";
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Category from Tasks where idTask=:P0"), e),
              c->idCategory());
    // Cancel changes nothing.
    BatchPrompts().ExecuteCategoryDialog = [](QWidget*, int& Id) {
        // The id is changed and the dialog cancelled all the same. The command has to go by the
        // returned value and ignore the id, so the category chosen before stays.
        Id = 0;
        return false;
    };
    w->EditCategorTBXMIClick();
    EXPECT_EQ(Main().ReadFieldAsInteger(QStringLiteral("select Category from Tasks where idTask=:P0"), e),
              c->idCategory());
}

TEST_F(TasksListTest, thePreviewPlacementActionsMoveAndHideThePane) {
    // Both settings are fixed before the window is made, because it takes its first layout from
    // them.
    Settings::Tasks::ShowPreview.Set(true);
    Settings::Tasks::Vertical.Set(false);
    TTasksForm* w = OpenTable(0);
    ASSERT_TRUE(w);
    w->PrevUpdate();
    EXPECT_TRUE(w->PrevBottomAct->isChecked());
    EXPECT_FALSE(w->PrevRightAct->isChecked());
    // Vertical means that the pane stands beside the list, and a splitter that puts its parts side
    // by side has the Qt orientation Horizontal. The two words therefore look opposite to each
    // other.
    w->PrevRightExecute();
    EXPECT_TRUE(Settings::Tasks::Vertical.Get());
    EXPECT_EQ(w->Splitter1->orientation(), Qt::Horizontal);
    EXPECT_TRUE(w->PrevRightAct->isChecked());
    // The checked placement hides the pane.
    w->PrevRightExecute();
    EXPECT_FALSE(Settings::Tasks::ShowPreview.Get());
    EXPECT_FALSE(w->PreviewPnl->isVisible());
    // Choosing the other placement while the pane is hidden does two things: it shows the pane
    // again and moves it to the bottom.
    w->PrevBottomExecute();
    EXPECT_TRUE(Settings::Tasks::ShowPreview.Get());
    EXPECT_FALSE(Settings::Tasks::Vertical.Get());
    EXPECT_EQ(w->Splitter1->orientation(), Qt::Vertical);
    w->PrevHideExecute();
    EXPECT_FALSE(Settings::Tasks::ShowPreview.Get());
    Settings::Tasks::ShowPreview.Reset();
    Settings::Tasks::Vertical.Reset();
}

TEST_F(TasksListTest, theContextMenuOffersPropertiesGoToAndTheTimeScaleWhereTheyApply) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 e = AddEvent(work, QStringLiteral("One"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    SelectOnly(w, e);
    // The popup sets which entries are visible for the place it was opened at. The menu is hidden
    // at once, as only the state of the actions is checked.
    w->TaskPMPopup(w->TasksVT->viewport()->mapToGlobal(QPoint(5, 200)));
    w->TaskPM->hide();
    EXPECT_TRUE(w->PropertiesAct->isVisible());
    EXPECT_TRUE(w->GoToItemAct->isVisible());
    EXPECT_TRUE(w->GoToItemAct->isEnabled());
    EXPECT_TRUE(w->TagsSMI->menuAction()->isVisible());
    EXPECT_TRUE(w->CalendarSMI->menuAction()->isVisible());
    EXPECT_FALSE(w->TimeScaleTBXMI->menuAction()->isVisible());
    // Month view: no go-to, no time scale.
    w->TasksViewModeClick(2);
    w->TaskPMPopup(w->ActivePlannerWidget()->mapToGlobal(QPoint(50, 50)));
    w->TaskPM->hide();
    EXPECT_FALSE(w->GoToItemAct->isVisible());
    EXPECT_FALSE(w->TimeScaleTBXMI->menuAction()->isVisible());
    // Over the day planner's time bar the scale is offered.
    w->TasksViewModeClick(0);
    // The time bar has no place on the screen until the planner has been laid out, so its position
    // is waited for before the menu is opened there.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !calendarprobe::DayBarCentreOnScreen(*w).isNull(); }));
    w->TaskPMPopup(calendarprobe::DayBarCentreOnScreen(*w));
    w->TaskPM->hide();
    EXPECT_TRUE(w->TimeScaleTBXMI->menuAction()->isVisible());
}

TEST_F(TasksListTest, tabMovesTheQuickAddEditorAndDownLeavesForTheFirstItemRow) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    // Ten days ahead puts the event into a group of its own, so a header lies between the
    // quick-add row and the item, which the Down key has to step over.
    const qint64 e = AddEvent(work, QStringLiteral("Existing"), At(TestToday + 10, 14), At(TestToday + 10, 15));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    TEventList& list = *w->EventList;
    const int titleColumn = EventListColumnOfField(list.Model().Fields(), 206);
    ASSERT_GE(titleColumn, 0);
    const int before = Count(QStringLiteral("select count(*) from Tasks"));
    list.StartAddNewRow(titleColumn);
    ASSERT_EQ(list.AddNewEditColumn(), titleColumn);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor);
    // The key is sent straight to the editor that has the focus, so the test does not depend on
    // the window being active on the desktop.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(editor, &tab);
    EXPECT_GE(list.AddNewEditColumn(), 0);
    EXPECT_NE(list.AddNewEditColumn(), titleColumn) << "another cell of the row is edited";
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks")), before) << "a Tab stores nothing";
    // Shift+Tab goes to whatever has the focus now and not to the editor from before, since Tab
    // moved the editing to another cell.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &back);
    EXPECT_EQ(list.AddNewEditColumn(), titleColumn);
    list.CancelAddNewRow();
    // Down from the idle quick-add row: the first item row below the group header.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return list.Model().QuickAddIndex().isValid(); }));
    w->TasksVT->setFocus();
    // NoUpdate makes the quick-add row current without selecting it, so the Down key starts from
    // an idle row and not from an open editor.
    w->TasksVT->selectionModel()->setCurrentIndex(list.Model().QuickAddIndex(), QItemSelectionModel::NoUpdate);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(w->TasksVT, &down);
    EXPECT_EQ(list.Model().IndexOfID(e), w->TasksVT->currentIndex().siblingAtColumn(0));
}

TEST_F(TasksListTest, notesTypedInThePreviewAreStoredWhenTheFieldIsLeft) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 e = AddEvent(work, QStringLiteral("Noted"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    w->TasksVT->setCurrentIndex(w->EventList->Model().IndexOfID(e));
    w->LoadPreview(true);
    // The preview has to belong to this event before anything is typed, since the notes are stored
    // to the item it was loaded for.
    ASSERT_EQ(TasksModule::PreviewItemID, e);
    QTextEdit* edit = w->NotesMem->RichViewEdit();
    ASSERT_FALSE(edit->isReadOnly());
    // Typed, as the user would.
    edit->textCursor().insertText(QStringLiteral("Bring the tickets"));
    ASSERT_TRUE(edit->document()->isModified());
    // Called directly in place of a real loss of focus. The text must then be in the database,
    // where a fresh list reads it, and the document must no longer be marked as modified.
    w->NotesMemExit();
    TTaskList stored(Main());
    stored.Load(QString::number(e));
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_TRUE(stored.Get(0)->Text().contains(QStringLiteral("Bring the tickets")));
    EXPECT_FALSE(edit->document()->isModified());
}

TEST_F(TasksListTest, thePreviewPaneIsFilledOnlyOnceTheListViewShowsAnItem) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 e = AddEvent(work, QStringLiteral("Noted"), At(TestToday, 9), At(TestToday, 10));
    Main().ExecWriteSQL(1, QStringLiteral("update Tasks set Text='Agenda' where idTask=%1").arg(e), false);
    TTasksForm* w = OpenCalendar();
    ASSERT_TRUE(w);
    ASSERT_NE(w->TasksViewMode(), 4);
    // A planner shows no preview: its editor, attachment frames and
    // references are not made.
    for (int mode : {0, 2, 3}) {
        // Modes 0, 2 and 3 are tried in one window, one after the other, and none of them may
        // create the parts of the preview. The last check looks at the notes page itself, for a
        // widget made without one of the members being set.
        w->TasksViewModeClick(mode);
        EXPECT_FALSE(w->NotesMem) << mode;
        EXPECT_FALSE(w->AttachmFrame1) << mode;
        EXPECT_FALSE(w->AttachmFrame2) << mode;
        EXPECT_FALSE(w->LinksFrame1) << mode;
        EXPECT_TRUE(w->NotesTS->findChildren<QWidget*>().isEmpty()) << mode;
    }
    w->TasksViewModeClick(4);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return w->EventList->Model().ItemRowCount() == 1; }, 20000));
    w->TasksVT->setCurrentIndex(w->EventList->Model().IndexOfID(e));
    w->LoadPreview(true);
    ASSERT_TRUE(w->NotesMem);
    EXPECT_TRUE(w->AttachmFrame1 && w->AttachmFrame2);
    EXPECT_TRUE(w->NotesTS->isAncestorOf(w->NotesMem));
    EXPECT_TRUE(w->AttachmTS->isAncestorOf(w->AttachmFrame1));
    EXPECT_TRUE(w->NotesMem->RichViewEdit()->toPlainText().contains(QStringLiteral("Agenda")));
    // Made once: a planner and the list again keep the same parts.
    TTagEditFrame* editor = w->NotesMem;
    // The pointer is compared after a round trip through a planner, so a second editor made on the
    // way back would be noticed.
    w->TasksViewModeClick(0);
    w->TasksViewModeClick(4);
    EXPECT_EQ(w->NotesMem, editor);
}

TEST_F(TasksListTest, theHeaderMenuHidesAColumnAndResetBringsTheDefaultsBack) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("One"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    TEventList& list = *w->EventList;
    const int endColumn = EventListColumnOfField(list.Model().Fields(), 205);
    ASSERT_GE(endColumn, 0);
    ASSERT_FALSE(w->TasksVT->isColumnHidden(endColumn));
    // The menu is filled when it is opened, so its entries can be looked at only after this call.
    // The entry is found by the name the view gives field 205.
    list.FieldsPMPopup(QPoint());
    QAction* endEntry = nullptr;
    for (QAction* a : list.FieldsPM()->actions())
        if (a->isCheckable() && a->isChecked() && a->text() == w->View().Fields().FindField(205)->Name()) endEntry = a;
    ASSERT_TRUE(endEntry);
    // The click is given the field number. It has to reach both the column of the tree and the
    // field kept in the view, as either one alone would leave the two out of step.
    list.FieldsPMClick(205);
    EXPECT_TRUE(w->TasksVT->isColumnHidden(endColumn));
    EXPECT_FALSE(w->View().Fields().FindField(205)->Visible());
    list.FieldsResetMIClick();
    // The reset can rebuild the columns in another order, so the column of the field is looked up
    // afresh on every try and not taken from before.
    ASSERT_TRUE(vexatest::ProcessUntil([&] {
        const int c = EventListColumnOfField(w->EventList->Model().Fields(), 205);
        return c >= 0 && !w->TasksVT->isColumnHidden(c);
    }));
}

TEST_F(TasksListTest, rowsAreMeasuredByTheirKindAndTheEmptyFindNamesTheText) {
    SetLangTexts({{8840, QStringLiteral("Nothing for \"%s\"")}});
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    const qint64 e = AddEvent(work, QStringLiteral("One"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    TEventList& list = *w->EventList;
    const QModelIndex quick = list.Model().QuickAddIndex();
    ASSERT_TRUE(quick.isValid());
    // The quick-add row is an item row of 24 pixels with 4 pixels scaled to the screen and one
    // more added.
    EXPECT_EQ(list.MeasureItem(quick), 24 + ScaleByDPI(4) + 1);
    const QModelIndex item = list.Model().IndexOfID(e);
    // The quick-add row is row 0, so the header above the item is not the first row of the table,
    // and the height of 26 applies to that case.
    const QModelIndex header = item.parent();
    ASSERT_TRUE(header.isValid());
    EXPECT_EQ(list.MeasureItem(header), 26) << "a header that is not the first row";
    EXPECT_EQ(list.MeasureItem(item), 24);
    QStyleOptionViewItem option;
    option.fontMetrics = w->TasksVT->fontMetrics();
    const int priority = EventListColumnOfField(list.Model().Fields(), 202);
    if (priority >= 0) {
        EXPECT_EQ(list.GetNodeWidth(option, item.siblingAtColumn(priority)), 20);
    }
    EXPECT_TRUE(list.EmptyFindText().isEmpty());
    // A search text alone is not enough for the message. It appears only when the table has no
    // item row left, which is why the event is deleted and the window's list cleared before the
    // second check.
    list.SetFindText(QStringLiteral("zzz"));
    EXPECT_TRUE(list.EmptyFindText().isEmpty()) << "a row is shown";
    Main().ExecWriteSQL(1, QStringLiteral("delete from Tasks where idTask=:P0"), e, false);
    w->Tasks().Clear();
    w->LoadItems(false, false, QString(), true);
    EXPECT_EQ(list.EmptyFindText(), QStringLiteral("Nothing for \"zzz\""));
}

TEST_F(TasksListTest, anEventRowIsFilledWithItsCalendarColour) {
    Settings::Tasks::DisplCat.Set(1);
    // A blue calendar (the colour is stored as blue, green, red).
    const qint32 work = AddCalendar(QStringLiteral("Work"), 0xFF0000);
    const qint64 e = AddEvent(work, QStringLiteral("Blue"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    const QModelIndex item = w->EventList->Model().IndexOfID(e);
    const int start = EventListColumnOfField(w->EventList->Model().Fields(), 204);
    ASSERT_GE(start, 0);
    // The highlight of a selected row would cover the calendar colour.
    w->TasksVT->clearSelection();
    const QRect cell = w->TasksVT->visualRect(item.siblingAtColumn(start));
    ASSERT_FALSE(cell.isEmpty());
    QImage image(w->TasksVT->viewport()->size(), QImage::Format_ARGB32);
    // The ground is white, so a cell that was not painted at all cannot pass for a blue one.
    image.fill(Qt::white);
    w->TasksVT->viewport()->render(&image);
    // The pixel lies one line below the top edge of the cell, where the text does not reach.
    // 0xFF0000 has its highest byte as blue, so the expected colour is 0, 0, 255.
    EXPECT_EQ(QColor(image.pixel(cell.center().x(), cell.top() + 1)), QColor(0, 0, 255));
    Settings::Tasks::DisplCat.Reset();
}

TEST_F(TasksListTest, aToDoCompletedByItsBoxGoesAtOnceWhenCompletedToDosAreKeptNoDay) {
    // With 0 days a completed to-do is not kept at all, and with the trash switched off as well no
    // row may remain. Both settings are put back at the end.
    Settings::ToDos::DeleteCompletedDaysAfter.Set(0);
    Settings::Trash::Enabled.Set(false);
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("Event"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    // A to-do of the schedule among the module's items.
    TBaseTask* todo = w->Tasks().AddNew(itToDo);
    todo->SetTitle(QStringLiteral("Scheduled"));
    todo->SetStartTime(At(TestToday, 11));
    todo->SetEndTime(At(TestToday, 12));
    todo->Store(false);
    const qint64 id = todo->idItem();
    // The to-do was added to the window's list by hand, so the table has to be filled again before
    // it has a row for it.
    w->LoadItems(false, false, QString(), true);
    const QModelIndex row = w->EventList->Model().IndexOfID(id);
    ASSERT_TRUE(row.isValid());
    const QString count = QStringLiteral("select count(*) from ToDos where idToDo=%1").arg(id);
    ASSERT_EQ(Count(count), 1);
    w->EventList->CheckRow(row, true);
    // Checked right after the click and without event processing, so the to-do must be deleted
    // within CheckRow and not by a later clean-up.
    EXPECT_EQ(Count(count), 0);
    Settings::ToDos::DeleteCompletedDaysAfter.Reset();
    Settings::Trash::Enabled.Reset();
}

TEST_F(TasksListTest, aHeadersFilterButtonOpensItsFieldsFilterUnlessItJustClosed) {
    const qint32 work = AddCalendar(QStringLiteral("Work"));
    AddEvent(work, QStringLiteral("One"), At(TestToday, 9), At(TestToday, 10));
    TTasksForm* w = OpenTable(1);
    ASSERT_TRUE(w);
    TEventList& list = *w->EventList;
    QList<qint32> opened;
    // Setting this callback is what turns the column filters on. The header takes it over at the
    // next LoadItems, which is why a load follows here and again after the callback has been
    // removed.
    list.ColumnFilterState = [](qint32) { return 0; };
    list.OpenColumnFilter = [&](qint32 Field) { opened << Field; };
    w->LoadItems(false, false, QString(), true);
    QHeaderView* header = w->TasksVT->header();
    EXPECT_FALSE(header->sectionsMovable()) << "no column dragging while the filters are on";
    const int column = EventListColumnOfField(list.Model().Fields(), 206);
    ASSERT_GE(column, 0);
    // The button sits at the right end of the section: 5 pixels from the edge hits it, 40 pixels
    // from the edge is the caption. There the click is reported as not handled, so the header can
    // sort.
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    EXPECT_FALSE(list.HeaderFilterClick(QPoint(right - 40, 5))) << "the caption part sorts";
    EXPECT_TRUE(list.HeaderFilterClick(QPoint(right - 5, 5)));
    EXPECT_EQ(opened, QList<qint32>({206}));
    // Imitates a drop-down that closed a moment ago through this very press. The click still
    // counts as handled, so it does not sort the column, but the filter is not opened a second
    // time.
    list.ColumnFilterClosedTick = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(list.HeaderFilterClick(QPoint(right - 5, 5)));
    EXPECT_EQ(opened.size(), 1) << "the press that closed the drop-down opens nothing";
    list.ColumnFilterState = {};
    w->LoadItems(false, false, QString(), true);
    EXPECT_TRUE(header->sectionsMovable());
}

} // namespace
