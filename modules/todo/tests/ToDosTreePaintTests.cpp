// The task tree's painting and interaction on the embedded database and
// offscreen widgets: the texts and colours the cells hand to the text
// helpers, grabbed pixels, header labels, empty-view messages, the check
// boxes that complete tasks, clicks within the guard, the follow-up flag,
// the sort by a header click, and keys.
#include "modules/todo/ToDosFrm.h"
#include "modules/calendar/tests/ErrorBoxes.h"

#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeDelegate.h"
#include "modules/todo/ToDosTreeView.h"
#include "testing/TestSupport.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTextEdit>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QSignalBlocker>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

using vexatest::Day;
using vexatest::ToDoDBTest;

// Shared stage for the tree tests. A test inserts its tasks first, then calls Open, which loads
// them into a real form; later changes go straight to the loaded task objects. Paint draws the
// tree and returns what the cells reported through CellPaintHook. Settings, hooks and the main
// database are shared by the whole process, so SetUp assigns them and TearDown releases them.
class ToDosTreePaintTest : public ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        // Some texts hold several entries separated by bars, and a setting picks one by its
        // zero-based position: FilterType 1 takes "No important tasks" out of text 3259. The %s in
        // text 8840 is replaced by the search words.
        SetLangTexts({{1900, QStringLiteral("Click here to add a new task")},
                      {1962, QStringLiteral("Earlier|Today|Tomorrow|Next 7 days|Next 14 days|Later this month|Next "
                                            "month|Later|Later|Completed|Without date|Overdue")},
                      {2204, QStringLiteral("Yesterday")}, {8840, QStringLiteral("Nothing found for \"%s\"")},
                      {3259, QStringLiteral("No tasks|No important tasks|No follow-up tasks|No completed tasks")},
                      {1996, QStringLiteral("Apply the view options to all lists?")},
                      {14220, QStringLiteral("Should a parent task's completion follow its sub-tasks?")},
                      {27, QStringLiteral("Yes|No")}, {1901, QStringLiteral("Due")}, {1902, QStringLiteral("Title")}});
        // A second connection to the fixture's own file. The form works on it, while the fixture's
        // Column and Int read back what the form has written.
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        Settings::ToDos::FilterType = -1;
        Settings::ToDos::FindField = 0;
        Settings::ToDos::QuickAdd = true;
        Settings::ToDos::DateMode = 0;
        // With seven days a task stays in the list after it is checked; the test of immediate
        // removal sets zero.
        Settings::ToDos::DeleteCompletedDaysAfter = 7;
        // A settled value, so that checking a box asks no question. The test of that question puts
        // -1 here before it opens the form.
        Settings::ToDos::CalcParentCompletion = 1;
        Settings::ToDos::ShowSubCount = true;
        HidePrivateInModule[miToDo] = false;
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
        // The hook appends to a member of this fixture, so it must be taken away again before the
        // fixture is destroyed.
        TToDosTreeDelegate::CellPaintHook = [this](const TToDoCellPaint& P) { Painted.push_back(P); };
        // The clock starts far from zero because Open sets LastCheckTick to 0. At 100000 a first
        // click lies well outside the 500 ms guard after a check.
        Ticks = 100000;
        SetShellTickSource([this] { return Ticks; });
    }
    void TearDown() override {
        // The form goes first, while the database, the settings and the hooks it may use still
        // exist. The refresh threads are stopped next, ahead of closing the database.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        TToDosForm::OpenLinkHook = nullptr;
        // The undo stack is static and outlives the form, so it is emptied by hand while the
        // database is still open.
        TToDosForm::ToDosUndoStack.reset();
        TToDosTreeDelegate::CellPaintHook = nullptr;
        // The tick source captured this fixture; an empty one keeps later calls from reaching a
        // destroyed object.
        SetShellTickSource({});
        // These settings would otherwise carry a test's choice over into the next one.
        for (auto* s : {&Settings::ToDos::FilterType, &Settings::ToDos::FindField, &Settings::ToDos::DateMode})
            s->Reset();
        Settings::ToDos::QuickAdd.Reset();
        Settings::ToDos::ShowSubCount.Reset();
        Settings::ToDos::OverdueColor.Reset();
        Settings::ToDos::DisplCat.Reset();
        Settings::Options::Theme.Reset();
        Settings::Trash::Enabled.Reset();
        UIValues::ToDos::DontStrike = false;
        // The global pointer is cleared before the object behind it is destroyed.
        SetMainDatabase(nullptr);
        Program.reset();
        // Message texts gathered in Errors fail the test here, after the form is gone, so that
        // messages raised while it closes count as well.
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        ToDoDBTest::TearDown();
    }

    // Tasks must be in the database before this call, since UpdateData loads them. It returns void
    // because a failing ASSERT leaves the function with a plain return.
    void Open() {
        Form = std::make_unique<TToDosForm>();
        // Both values are static and would survive from the form of an earlier test.
        TToDosForm::ToDosChanged = false;
        TToDosForm::LastCheckTick = 0;
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    // Finds the loaded task object, not the database row. The result is null when the list does
    // not hold the id, for example after the task was removed.
    TToDo* Task(qint64 id) const {
        const qsizetype at = Form->FView->ToDos().IndexOfItem(id);
        return at >= 0 ? Form->FView->ToDos().Get(at) : nullptr;
    }
    // Finds the task's node and moves along its row to the column of the field, 306 being the
    // title. An unknown id or a field without a column gives an invalid index.
    QModelIndex Row(qint64 id, qint32 field = 306) const {
        const QModelIndex node = FindNodeByID(Form->ToDosVT, id);
        return node.siblingAtColumn(ColumnOf(field));
    }
    // The position in the view's field list is the column number in the tree. Tests that replace
    // the field at position 1 rely on this to turn column 1 into another kind of cell. Without a
    // match the answer is -1.
    int ColumnOf(qint32 field) const {
        for (qsizetype c = 0; c < Form->FView->Fields().Count(); ++c)
            if (Form->FView->Fields().Get(c)->idField() == field) return int(c);
        return -1;
    }
    // Paints the task tree and answers what the cells handed over.
    std::vector<TToDoCellPaint> Paint() {
        // Nothing highlighted: the cells show their own colours.
        Form->ToDosVT->selectionModel()->clear();
        // The hook only appends, so the records of earlier paints, such as the one from showing
        // the window, are dropped first.
        Painted.clear();
        // Grabbing draws at once, without waiting for the event loop, so Painted is complete when
        // the call returns. The image is kept for checks on single pixels.
        LastGrab = Form->ToDosVT->viewport()->grab().toImage();
        return Painted;
    }
    // Picks the records of one drawing helper, in painting order: "tag" for titles, "badge" for
    // sub-task counts, "header" for group labels, "empty" for the message of an empty list. An
    // empty Text accepts every text.
    std::vector<TToDoCellPaint> Of(const std::vector<TToDoCellPaint>& All, const QString& Helper,
                                   const QString& Text = QString()) const {
        std::vector<TToDoCellPaint> out;
        for (const TToDoCellPaint& p : All)
            if (p.Helper == Helper && (Text.isEmpty() || p.Text == Text)) out.push_back(p);
        return out;
    }
    // A left click with a real press and release at the viewport point.
    void Click(QWidget* Viewport, const QPoint& Pos) {
        QTest::mousePress(Viewport, Qt::LeftButton, Qt::NoModifier, Pos);
        QTest::mouseRelease(Viewport, Qt::LeftButton, Qt::NoModifier, Pos);
        // Confirms that the release was taken in; a button still counted as held would spoil the
        // clicks that follow.
        EXPECT_EQ(QApplication::mouseButtons(), Qt::NoButton);
    }
    // Asks the style where it puts the check box in this cell instead of assuming a fixed offset,
    // since that place depends on the style and the row height. The node must be visible, or its
    // rectangle is empty.
    QPoint CheckBoxCenter(const QModelIndex& Node) {
        QStyleOptionViewItem option;
        option.initFrom(Form->ToDosVT);
        option.rect = Form->ToDosVT->visualRect(Node);
        // Without this feature the style reserves no space for a box and gives back no usable
        // rectangle.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = Qt::Unchecked;
        option.font = Form->ToDosVT->font();
        option.widget = Form->ToDosVT;
        option.state |= QStyle::State_Enabled;
        return Form->ToDosVT->style()
            ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, Form->ToDosVT)
            .center();
    }

    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TToDosForm> Form;
    // Declared before Boxes, which is built on it: members are destroyed in reverse order, so the
    // list outlives the object that fills it. Program and Form stand in the same relation.
    QStringList Errors;
    std::unique_ptr<TErrorBoxes> Boxes;
    // The questions asked, in order.
    QStringList Asked() const {
        QStringList texts;
        // The flags also carry the buttons of the box, so the icon bits are masked out before
        // comparing. Error messages are left out this way.
        for (const TErrorBoxes::TCall& call : Boxes->Calls)
            if ((call.Flags & MB_ICONMASK) == MB_ICONQUESTION) texts << call.Text;
        return texts;
    }
    std::vector<TToDoCellPaint> Painted;
    QImage LastGrab;
    // Milliseconds, moved forward only by the tests, so that time limits are checked without
    // waiting.
    quint64 Ticks = 0;
};

// ---- Drawing ---------------------------------------------------------------------------

TEST_F(ToDosTreePaintTest, aCompletedTitleIsGreyAndStruckUnlessDontStrikeAndItsPastDueDateDoesNotColourIt) {
    // After the title come the parent's id, with 0 for none, and the completion in percent; 100
    // makes this a finished task.
    const qint64 done = InsertToDo(QStringLiteral("Done one"), 0, 100, Day(5, 9));
    const qint64 open = InsertToDo(QStringLiteral("Open one"));
    Open();
    // Both tasks get the same past due date, so completion is the only reason for their different
    // colours. No reload is needed, as the cells read the task while they paint.
    Task(done)->SetEndTime(Day(5, 1));
    Task(open)->SetEndTime(Day(5, 1));
    for (bool dontStrike : {false, true}) {
        UIValues::ToDos::DontStrike = dontStrike;
        // Painted anew in each round, because DontStrike is read while the title is drawn.
        const auto titles = Paint();
        const auto d = Of(titles, QStringLiteral("tag"), Task(done)->TitleHTML());
        ASSERT_FALSE(d.empty());
        EXPECT_EQ(d.front().Color, QColor(128, 128, 128));
        EXPECT_EQ(d.front().StrikeOut, !dontStrike);
        const auto o = Of(titles, QStringLiteral("tag"), Task(open)->TitleHTML());
        ASSERT_FALSE(o.empty());
        EXPECT_EQ(o.front().Color, QColor(255, 0, 0)) << "overdue";
        EXPECT_FALSE(o.front().StrikeOut);
    }
}

TEST_F(ToDosTreePaintTest, overdueColoursFollowTheThemeTheCategoryAndTheSetting) {
    const qint64 id = InsertToDo(QStringLiteral("Late"));
    Open();
    Form->ToDosVT->clearSelection();
    Form->ToDosVT->setCurrentIndex(QModelIndex());
    TToDo* task = Task(id);
    // One day before the current time, so the task is overdue whatever the clock says.
    task->SetEndTime(TDateTime(Now.Value() - 1));
    // In Setting, clDefault leaves the overdue colour to the theme and clNone switches it off. In
    // Category, clNone means a plain background. The first case has neither a category nor a
    // setting of its own, so theme 0 gives pure red; the last has no overdue colour at all and
    // falls back to the window text.
    struct Case {
        int Theme;
        TColor Category;
        TColor Setting;
        QColor Expected;
    } cases[] = {
        {0, clNone, clDefault, QColor(255, 0, 0)},
        // The dark theme's colour, kept against a dark category.
        {1, TColor(0x202020), clDefault, QColor(255, 142, 142)},
        // Both dark: white.
        {0, TColor(0x202020), TColor(0x000080), QColor(255, 255, 255)},
        // No overdue colour: the normal colour on a dark category is white.
        {0, TColor(0x202020), clNone, QColor(255, 255, 255)},
        {0, clNone, clNone, ToQColor(ColorToRGB(clWindowText))},
    };
    for (const Case& c : cases) {
        Settings::Options::Theme = c.Theme;
        Settings::ToDos::OverdueColor = c.Setting;
        Settings::ToDos::DisplCat = 0;
        // Id and colour are set together: 0 stands for no category, while 77 is just an id other
        // than zero. It needs no row in the database, as the colour is given directly.
        task->Category().SetidCategory(c.Category == clNone ? 0 : 77);
        task->Category().SetColor(c.Category == clNone ? qint32(clNone) : qint32(c.Category));
        const auto t = Of(Paint(), QStringLiteral("tag"), task->TitleHTML());
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.front().Color, c.Expected) << c.Theme << " " << c.Category << " " << c.Setting;
    }
    // The dark category fills the row: its colour is in the grabbed pixels.
    Settings::Options::Theme = 0;
    // The last case of the table left the task without a category, so the dark one is set again.
    task->Category().SetidCategory(77);
    task->Category().SetColor(0x202020);
    Paint();
    const QRect row = Form->ToDosVT->visualRect(Row(id, 306));
    // Two pixels in from the right edge lies beyond the short title, where only the background is
    // drawn. The row's rectangle and the grabbed image both start at the viewport's corner, so the
    // coordinates fit as long as one widget pixel is one image pixel.
    const QRgb pixel = LastGrab.pixel(row.right() - 2, row.center().y());
    EXPECT_EQ(QColor(pixel), QColor(0x20, 0x20, 0x20));
}

TEST_F(ToDosTreePaintTest, subTaskBadgesShowDoneAndAllInGreenAndOnlyAllWithHideCompleted) {
    // Two parents with opposite branches: this one has three finished sub-tasks, so done and total
    // are both 3, and the other has three open ones.
    const qint64 parent = InsertToDo(QStringLiteral("Parent"));
    for (int i = 0; i < 3; ++i) InsertToDo(QStringLiteral("Sub %1").arg(i), parent, 100, Day(5, 9));
    const qint64 open = InsertToDo(QStringLiteral("Open parent"));
    for (int i = 0; i < 3; ++i) InsertToDo(QStringLiteral("Open %1").arg(i), open);
    Open();
    Form->FView->SetViewMode(1);
    Form->LoadToDos(false, QString());
    // The badges drawn on the row of a task.
    const auto badgesOf = [this](const std::vector<TToDoCellPaint>& Painted, qint64 ID) {
        // A badge record does not say which task it belongs to, so badges are matched to the row
        // whose height range holds their middle.
        const QRect row = Form->ToDosVT->visualRect(Row(ID, 306));
        std::vector<TToDoCellPaint> out;
        for (const TToDoCellPaint& p : Of(Painted, QStringLiteral("badge")))
            if (p.Rect.center().y() >= row.top() && p.Rect.center().y() <= row.bottom()) out.push_back(p);
        return out;
    };
    auto badges = badgesOf(Paint(), parent);
    // The done badge is reported first and the total second. Both read 3 here, so only colour and
    // position tell them apart.
    ASSERT_EQ(badges.size(), 2u);
    EXPECT_EQ(badges[0].Text, u"3");
    EXPECT_EQ(badges[1].Text, u"3");
    EXPECT_EQ(badges[0].Color, QColor(0x35, 0x8F, 0x4B));
    // Done badge right of the total.
    EXPECT_GT(badges[0].Rect.left(), badges[1].Rect.right());
    // Counts are built at most once for the whole paint, and not again
    // while the list stays as it was.
    Paint();
    EXPECT_GT(Form->Caches().BranchBuilds(), 0);
    // The counter keeps running, so it is compared with its earlier value and not with a fixed
    // number.
    const int before = Form->Caches().BranchBuilds();
    Paint();
    EXPECT_EQ(Form->Caches().BranchBuilds(), before);
    // Hide-completed: hidden completed sub-tasks count for nothing, and the
    // open ones show as a single total.
    Form->FView->SetHideCompleted(true);
    Form->LoadToDos(false, QString());
    const auto painted = Paint();
    EXPECT_TRUE(badgesOf(painted, parent).empty());
    badges = badgesOf(painted, open);
    ASSERT_EQ(badges.size(), 1u);
    EXPECT_EQ(badges[0].Text, u"3");
}

TEST_F(ToDosTreePaintTest, theDayHeaderOfYesterdayInAnotherYearAndACollapsedHeaderCount) {
    // On the first of January yesterday falls into the previous year. The clock is set before the
    // form opens, because grouping depends on the current day.
    TDateTime::SetClockForTesting(TDateTime::Encode(2025, 1, 1, 9, 0));
    const qint64 id = InsertToDo(QStringLiteral("Old"));
    for (int i = 0; i < 4; ++i) InsertToDo(QStringLiteral("Later %1").arg(i));
    Settings::ToDos::DateMode = 2;
    Open();
    Task(id)->SetEndTime(TDateTime::EncodeDate(2024, 12, 31));
    // An end at midnight belongs to the day before it: 5 March at 0:00 puts these four tasks under
    // the header of 4 March, which the last check expects.
    for (qsizetype i = 0; i < Form->FView->ToDos().Count(); ++i)
        if (Form->FView->ToDos().Get(i)->idItem() != id)
            Form->FView->ToDos().Get(i)->SetEndTime(TDateTime::EncodeDate(2025, 3, 5));
    Form->LoadToDos(false, QString());
    // A day header whose day is yesterday, in the year before.
    QStandardItem* march = nullptr;
    for (int r = 0; r < Form->FToDosModel->rowCount(); ++r)
        if (NodeMark(Form->FToDosModel->index(r, 0)) == 200) march = Form->FToDosModel->item(r, 0);
    ASSERT_NE(march, nullptr);
    const int marchDay = march->data(Qt::UserRole).toInt();
    // The header keeps its day as a whole number, and the label is worked out from that number.
    // Replacing it asks for the label of 31 December without needing a task there.
    march->setData(int(TDateTime::EncodeDate(2024, 12, 31).Value()), Qt::UserRole);
    EXPECT_EQ(Form->FToDosDelegate->HeaderLabel(march->index()).toUpper(),
              QStringLiteral("YESTERDAY, TUESDAY, DECEMBER 31, 2024"));
    // The real day is put back, as the painted label checked further down comes from the same
    // node.
    march->setData(marchDay, Qt::UserRole);
    QStringList labels;
    // Collapse the March header: it counts its rows.
    for (int r = 0; r < Form->FToDosModel->rowCount(); ++r) {
        const QModelIndex h = Form->FToDosModel->index(r, 0);
        if (IsGroupHeaderNode(h) && Form->FToDosModel->rowCount(h) == 4) Form->ToDosVT->collapse(h);
    }
    labels.clear();
    for (const TToDoCellPaint& p : Of(Paint(), QStringLiteral("header"))) labels << p.Text;
    EXPECT_TRUE(labels.contains(QStringLiteral("TUESDAY, MARCH 4 (4)"))) << labels.join(u';').toStdString();
}

TEST_F(ToDosTreePaintTest, theIdleQuickAddRowShowsOnlyItsPlaceholder) {
    InsertToDo(QStringLiteral("Any"));
    Open();
    ASSERT_TRUE(Form->ToDosAddNewVT->isVisible());
    Painted.clear();
    // Only the quick-add row is grabbed, not the task tree that Paint would draw. A single record
    // then proves that the idle row draws no check box and no other field.
    Form->ToDosAddNewVT->viewport()->grab();
    std::vector<TToDoCellPaint> quick = Painted;
    ASSERT_EQ(quick.size(), 1u);
    EXPECT_EQ(quick[0].Text, u"Click here to add a new task");
    EXPECT_EQ(quick[0].Color, QColor(0x99, 0x99, 0x99));
}

TEST_F(ToDosTreePaintTest, searchWordsAreMarkedInEveryFieldOrOnlyInTheSearchedOne) {
    const qint64 id = InsertToDo(QStringLiteral("abc task"));
    Open();
    // With its signals blocked, the box takes the text without starting a search. The cells read
    // the words while they paint, so no reload is needed to mark them.
    Form->FindCB->blockSignals(true);
    Form->FindCB->setText(QStringLiteral("abc"));
    Form->FindCB->blockSignals(false);
    // Zero searches every field, and 306 the title alone.
    for (int findField : {0, 306}) {
        Settings::ToDos::FindField = findField;
        int marked = 0, unmarked = 0;
        // Group headers, badges, images and the placeholder carry no searchable text and are left
        // out of the count.
        for (const TToDoCellPaint& p : Paint())
            if (p.Column >= 0 && p.Helper != u"badge" && p.Helper != u"image" && p.Text != GetLangStr(1900)) {
                (p.Words == u"abc" ? marked : unmarked) += 1;
                if (findField == 0 && p.Words != u"abc") ADD_FAILURE() << p.Field << " " << p.Helper.toStdString();
            }
        EXPECT_GT(marked, 0);
        if (findField == 0) EXPECT_EQ(unmarked, 0);
        // Reads the member and not a fresh paint: it still holds the records of the Paint call in
        // the loop above. With the title searched, cells of other fields must carry no words.
        for (const TToDoCellPaint& p : Painted)
            if (p.Field != 306 && p.Column >= 0 && findField == 306) EXPECT_TRUE(p.Words.isEmpty()) << p.Field;
    }
    (void)id;
}

TEST_F(ToDosTreePaintTest, theEmptyViewTellsNothingWasFoundOrThatTheQuickFilterLeftNothing) {
    // No task was inserted, so the list is empty from the start and only the reason given for it
    // changes.
    Open();
    Form->FindCB->blockSignals(true);
    Form->FindCB->setText(QStringLiteral("zzz"));
    Form->FindCB->blockSignals(false);
    Form->LoadToDos(false, QString());
    auto empty = Of(Paint(), QStringLiteral("empty"));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].Text, u"Nothing found for \"zzz\"");
    Form->FindCB->blockSignals(true);
    Form->FindCB->clear();
    Form->FindCB->blockSignals(false);
    // The search box was cleared just before, which leaves the quick filter as the only reason for
    // the empty list. Value 1 picks the second of the four messages.
    Settings::ToDos::FilterType = 1;
    Form->LoadToDos(false, QString());
    empty = Of(Paint(), QStringLiteral("empty"));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].Text, u"No important tasks");
}

TEST_F(ToDosTreePaintTest, imageFieldsAndHeadersReportFixedNodeWidths) {
    const qint64 id = InsertToDo(QStringLiteral("Wide title text"));
    Open();
    const QModelIndex row = Row(id, 306);
    // A text cell is as wide as its text in the tree's font plus 6 pixels.
    EXPECT_EQ(Form->ToDosVTNodeWidth(row, ColumnOf(306)),
              QFontMetrics(Form->ToDosVT->font()).horizontalAdvance(QStringLiteral("Wide title text")) + 6);
    // Not every view has these columns, so a missing one is skipped. Those present answer 20,
    // whatever the task holds.
    for (qint32 f : {302, 309, 316})
        if (ColumnOf(f) >= 0) EXPECT_EQ(Form->ToDosVTNodeWidth(row, ColumnOf(f)), 20) << f;
    EXPECT_EQ(Form->ToDosVTNodeWidth(QModelIndex(), 0), 20);
}

TEST_F(ToDosTreePaintTest, aNarrowReminderColumnShowsTheBellAndAWideOneTheTimes) {
    const qint64 id = InsertToDo(QStringLiteral("Remind me"));
    Open();
    // Changing the field at position 1 is enough to make column 1 a reminder column; the cell
    // looks up its field when it paints.
    Form->FView->Fields().Get(1)->SetidField(316);
    Task(id)->Reminders().AddNew()->SetTime(Day(5, 12, 8, 0));
    const QString times = Form->FView->GetFieldText(*Task(id), 316, false);
    ASSERT_FALSE(times.isEmpty());
    // A hidden column paints nothing, so there would be no record to look at.
    Form->ToDosVT->setColumnHidden(1, false);
    const auto reminderCells = [&] {
        std::vector<TToDoCellPaint> out;
        // The column is compared too, because the view may already show field 316 elsewhere.
        for (const TToDoCellPaint& p : Paint())
            if (p.Field == 316 && p.Column == 1) out.push_back(p);
        return out;
    };
    // The narrowest column the header allows follows from its font (the widest
    // glyph and the margins); the bell shows below 32 pixels.
    const int narrow = std::max(ScaleByDPI(20), Form->ToDosVT->header()->minimumSectionSize());
    ASSERT_LT(narrow, ScaleByDPI(32)) << "the header's font leaves no column narrow enough for the bell";
    Form->ToDosVT->setColumnWidth(1, narrow);
    ASSERT_EQ(Form->ToDosVT->columnWidth(1), narrow);
    auto cells = reminderCells();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].Helper, u"image");
    EXPECT_EQ(cells[0].Text, u"36");
    // Wide enough for the whole text with 8 pixels to spare, and never below the limit at which
    // the bell gives way to the times.
    const int wide = std::max(ScaleByDPI(32), QFontMetrics(Form->ToDosVT->font()).horizontalAdvance(times) + 8);
    Form->ToDosVT->setColumnWidth(1, wide);
    cells = reminderCells();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].Helper, u"plain");
    EXPECT_EQ(cells[0].Text, times);
}

TEST_F(ToDosTreePaintTest, brokenMarkupAndMissingCategoriesPaintWithoutFailing) {
    // Neither the bold tag nor the link is ever closed, and the title must still reach the text
    // helper.
    const qint64 id = InsertToDo(QStringLiteral("<b>open <a href=\"file:///gone/x\">link"));
    Open();
    Task(id)->Category().SetidCategory(0);
    const auto t = Paint();
    EXPECT_FALSE(Of(t, QStringLiteral("tag")).empty());
    for (const TToDoCellPaint& p : t) EXPECT_NE(p.Field, 303) << "a missing category draws no name";
}

// ---- Check boxes ------------------------------------------------------------------------

TEST_F(ToDosTreePaintTest, checkingCompletesAsksOnceWithItsOwnTextAndUncheckingLeavesNotStarted) {
    // -1 stands for a question not yet answered, so the first check asks it. The answer is stored
    // as 1, and later checks stay silent.
    Settings::ToDos::CalcParentCompletion = -1;
    const qint64 id = InsertToDo(QStringLiteral("Task"));
    Open();
    const QModelIndex check = Row(id, 306);
    Click(Form->ToDosVT->viewport(), CheckBoxCenter(check));
    EXPECT_EQ(Task(id)->Completion(), 100);
    // Read from the database, to show that the click was saved and not just set on the loaded
    // object.
    EXPECT_EQ(Column(QStringLiteral("Completion"), id), 100);
    ASSERT_EQ(Asked().size(), 1);
    EXPECT_EQ(Asked()[0], GetLangStr(14220));
    EXPECT_NE(Asked()[0], GetLangStr(1996));
    EXPECT_EQ(Settings::ToDos::CalcParentCompletion.Get(), 1);
    // Moves past the 500 ms guard, within which a click following a check is ignored.
    Ticks += 1000;
    Click(Form->ToDosVT->viewport(), CheckBoxCenter(Row(id, 306)));
    // Unchecking gives -1, which is not started, and not 0 percent.
    EXPECT_EQ(Task(id)->Completion(), -1);
    EXPECT_EQ(Column(QStringLiteral("Completion"), id), -1);
    EXPECT_EQ(Asked().size(), 1) << "asked once";
}

TEST_F(ToDosTreePaintTest, aReadOnlyListsTaskKeepsItsBox) {
    const qint64 id = InsertToDo(QStringLiteral("Locked task"));
    // The read-only list gave its task no write access.
    Exec(QStringLiteral("update ToDoEditView set WriteAccess=0 where idToDo=%1").arg(id));
    Open();
    ASSERT_TRUE(Task(id));
    ASSERT_TRUE(Task(id)->GetReadOnly());
    Click(Form->ToDosVT->viewport(), CheckBoxCenter(Row(id, 306)));
    EXPECT_EQ(Task(id)->Completion(), -1);
    // The box in the model is checked as well as the task, so the display cannot drift away from
    // the data.
    EXPECT_EQ(Row(id, 306).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

TEST_F(ToDosTreePaintTest, withDeleteCompletedDaysAfterZeroTheCheckedRowGoesAndTheTaskIsInTheTrash) {
    // Zero days removes a task from the list as soon as it is completed.
    Settings::ToDos::DeleteCompletedDaysAfter = 0;
    Settings::Trash::Enabled = true;
    const qint64 id = InsertToDo(QStringLiteral("Finish"));
    const qint64 other = InsertToDo(QStringLiteral("Stay"));
    Open();
    Click(Form->ToDosVT->viewport(), CheckBoxCenter(Row(id, 306)));
    EXPECT_FALSE(FindNodeByID(Form->ToDosVT, id).isValid());
    EXPECT_TRUE(FindNodeByID(Form->ToDosVT, other).isValid());
    // The row stays in the database with Status 1, the mark of a task in the trash.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from ToDoEditView where idToDo=%1 and Status=1").arg(id)), 1);
    // A last paint shows that the tree can still draw after losing a row.
    Paint();
}

// ---- Clicks ------------------------------------------------------------------------------

TEST_F(ToDosTreePaintTest, aClickWithin500msOfACheckTogglesNoFlagAndOneLaterDoes) {
    const qint64 id = InsertToDo(QStringLiteral("Flags"));
    Open();
    // Column 1 shows the schedule flag.
    Form->FView->Fields().Get(1)->SetidField(318);
    Task(id)->SetEndTime(Day(5, 20));
    const QModelIndex cell = FindNodeByID(Form->ToDosVT, id).siblingAtColumn(1);
    const QPoint at = Form->ToDosVT->visualRect(cell).center();
    const bool before = Task(id)->ShowInSchedule();
    // Stands in for a check made just now. The first click comes 300 ms after it and is ignored;
    // the second comes after 600 ms, beyond the 500 ms guard, and switches the flag.
    Form->LastCheckTick = Ticks;
    Ticks += 300;
    // The handler is called directly, so the cell and the point are exactly those given.
    Form->ToDosVTClick(Form->ToDosVT, cell, at);
    EXPECT_EQ(Task(id)->ShowInSchedule(), before);
    Ticks += 300;
    Form->ToDosVTClick(Form->ToDosVT, cell, at);
    EXPECT_NE(Task(id)->ShowInSchedule(), before);
    EXPECT_EQ(Column(QStringLiteral("ShowInSch"), id) != 0, !before);
}

TEST_F(ToDosTreePaintTest, theFilterGlyphOpensTheDropDownExceptRightAfterItClosed) {
    InsertToDo(QStringLiteral("Any"));
    Open();
    QList<int> opened;
    // Takes the place of the drop-down and notes the column instead. It refers to a local list, so
    // it is removed at the end of the test.
    TToDosForm::ColumnFilterMenuHook = [&](TToDosForm&, int Column) { opened << Column; };
    Form->FFilters = std::make_unique<QStringList>(QStringList{QStringLiteral("306=x")});
    QHeaderView* header = Form->ToDosVT->header();
    const int column = ColumnOf(306);
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    // The glyph sits at the right end of the section; 5 pixels in from the edge hits it.
    const QPoint glyph(right - 5, 5);
    // The click that closed the field's drop-down does not open it again.
    Form->FFilterClosedField = 306;
    // The drop-down counts as closed at this tick. A click 200 ms later is taken as the one that
    // closed it, while the click 600 ms later opens it.
    Form->FFilterClosedTick = Ticks;
    Ticks += 200;
    Form->ToDosVTHeaderClick(column, glyph, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(opened.isEmpty());
    Ticks += 400;
    Form->ToDosVTHeaderClick(column, glyph, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(opened, QList<int>{column});
    // Left of the glyph the click sorts; the right button does nothing.
    Form->ToDosVTHeaderClick(column, glyph, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(opened.size(), 1);
    TToDosForm::ColumnFilterMenuHook = nullptr;
}

TEST_F(ToDosTreePaintTest, theFollowUpFlagDeletesTheTaskWithoutTheTrash) {
    Settings::Trash::Enabled = true;
    const qint64 source = InsertToDo(QStringLiteral("Source"));
    const qint64 id = InsertToDo(QStringLiteral("Follow"));
    Open();
    // This link to another task makes the task a follow-up.
    Task(id)->SetFollowUpID(source);
    // The flag's column: the view's 397 field, or the title column standing in.
    int column = ColumnOf(397);
    // If the view has no column for the flag, column 1 is turned into one, so the test does not
    // depend on the default fields.
    if (column < 0) {
        Form->FView->Fields().Get(1)->SetidField(397);
        column = 1;
    }
    const QModelIndex cell = FindNodeByID(Form->ToDosVT, id).siblingAtColumn(column);
    Form->ToDosVTClick(Form->ToDosVT, cell, QPoint(Form->ToDosVT->visualRect(cell).left() + 2, Form->ToDosVT->visualRect(cell).center().y()));
    EXPECT_FALSE(FindNodeByID(Form->ToDosVT, id).isValid());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from ToDoEditView where idToDo=%1").arg(id)), 0);
    // The table itself is asked too: although the trash is enabled, no row may remain, unlike a
    // completed task, which is kept there with Status 1.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from ToDos where idToDo=%1").arg(id)), 0);
}

TEST_F(ToDosTreePaintTest, aLinkThatFailsToOpenStaysSilentButLeavesALogLine) {
    const qint64 id = InsertToDo(QStringLiteral("x"));
    Open();
    Task(id)->SetTitleHTML(QStringLiteral("<a href=\"file:///nowhere/at/all\">Open me</a>"));
    int opened = 0;
    // Counts the call and then fails with an exception. Its text must turn up in the log, and no
    // message box may appear.
    TToDosForm::OpenLinkHook = [&](const QString&) {
        ++opened;
        throw EVexaError(QStringLiteral("no program for it"));
        return false;
    };
    const QModelIndex cell = Row(id, 306);
    Paint();
    // The delegate's own layout tells where the title text lies, after the space for the other
    // parts of the cell is taken off. The click then hits the link wherever the style places it.
    const QRect text = Form->FToDosDelegate->TitleLayout(cell, Form->FToDosDelegate->ContentRect(cell, Form->ToDosVT->visualRect(cell)), false).Text;
    // Keeps the click clear of the guard after a check.
    Ticks += 1000;
    Form->ToDosVTClick(Form->ToDosVT, cell, QPoint(text.left() + 5, text.center().y() + 4));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("no program for it")));
    EXPECT_TRUE(Errors.isEmpty());
}

// ---- Sorting, keys --------------------------------------------------------------------------

TEST_F(ToDosTreePaintTest, sortingByDueDateKeepsSubtasksUnderTheirParentsAlsoInGroups) {
    // By due date alone the order would be A1 on the 18th, B on the 19th and A on the 20th. As a
    // sub-task, A1 must stay under A even though it is due first, so only B moves ahead of A.
    const qint64 a = InsertToDo(QStringLiteral("A"));
    const qint64 b = InsertToDo(QStringLiteral("B"));
    const qint64 a1 = InsertToDo(QStringLiteral("A1"), a);
    Open();
    Form->FView->SetViewMode(1);
    // One date group for all three.
    Task(a)->SetEndTime(Day(5, 20));
    Task(b)->SetEndTime(Day(5, 19));
    Task(a1)->SetEndTime(Day(5, 18));
    for (int mode : {0, 1}) {
        Settings::ToDos::DateMode = mode;
        Form->LoadToDos(false, QString());
        Form->ToDosVT->expandAll();
        // A view may show the due date as field 305 or only as 304; whichever has a column is
        // used.
        const int due = ColumnOf(305) >= 0 ? ColumnOf(305) : ColumnOf(304);
        ASSERT_GE(due, 0);
        // The header is clicked only when this field does not lead the sorting yet, so the second
        // round keeps the order reached in the first.
        if (Form->FView->SortFields().value(0) != QString::number(Form->FView->Fields().Get(due)->idField()))
            Form->ToDosVTHeaderClick(due, QPoint(Form->ToDosVT->header()->sectionViewportPosition(due) + 5, 5), Qt::LeftButton, Qt::NoModifier);
        const QModelIndex na = FindNodeByID(Form->ToDosVT, a), nb = FindNodeByID(Form->ToDosVT, b),
                          na1 = FindNodeByID(Form->ToDosVT, a1);
        ASSERT_TRUE(na.isValid() && nb.isValid() && na1.isValid());
        // Parents in the model are nodes of column 0, while the lookup may return a node of
        // another column, so A is moved to column 0 before comparing.
        EXPECT_EQ(na1.parent(), na.siblingAtColumn(0)) << mode;
        // Row numbers can only be compared below the same parent, which two different groups would
        // not share.
        if (na.parent() == nb.parent()) EXPECT_LT(nb.row(), na.row()) << mode;
    }
}

TEST_F(ToDosTreePaintTest, typingALetterStartsTheEditWithItAndKeypadPlusExpands) {
    const qint64 parent = InsertToDo(QStringLiteral("Parent"));
    InsertToDo(QStringLiteral("Child"), parent);
    Open();
    Form->FView->SetViewMode(1);
    Form->LoadToDos(false, QString());
    const QModelIndex node = FindNodeByID(Form->ToDosVT, parent);
    // Collapsed first, so that the key has something to expand.
    Form->ToDosVT->collapse(node);
    Form->ToDosVT->setFocus();
    Form->ToDosVT->setCurrentIndex(node);
    QTest::keyClick(Form->ToDosVT, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(Form->ToDosVT->isExpanded(node));
    // The title's editor opens with the letter typed.
    TTagEditFrame::InstallFactory();
    // The editor factory has to be in place before this key, because the key itself opens the
    // editor.
    QTest::keyClick(Form->ToDosVT, Qt::Key_A, Qt::NoModifier, 'a');
    ASSERT_TRUE(Form->ToDosVT->Editing());
    // The editor is found through the keyboard focus, which it must have taken over from the tree
    // for further typing to reach it.
    auto* text = qobject_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText().toLower(), u"a");
}

// Rows as tall as their lines; the rows measured and painted are noted.
class ToDosRowsCountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Mutable because both overrides are const. As sets they tell which rows were touched, not how
    // often.
    mutable std::set<int> Measured, Painted;
    // Gives 20 pixels per line of text: a text with two line breaks has three lines and is 60
    // pixels high.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        Measured.insert(Index.row());
        return {60, 20 * int(1 + Index.data().toString().count(u'\n'))};
    }
    // Draws nothing; noting the row is all the test needs.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        Painted.insert(Index.row());
    }
};

// A merge tells the tree of a whole row; one far below what is shown must
// not make it measure the thousands of rows before it, yet gets its new
// height, and a shown row is painted again.
TEST(ToDosTreeViewTest, aRowChangedOutsideTheShownRowsIsMeasuredAloneAndAShownOneIsPaintedAgain) {
    QStandardItemModel model(3000, 3);
    for (int r = 0; r < model.rowCount(); ++r) model.setItem(r, 0, new QStandardItem(QStringLiteral("row %1").arg(r)));
    TToDosTreeView view;
    // The view does not take ownership of a delegate set on it, so the delegate is given the view
    // as its parent and is destroyed with it.
    auto* delegate = new ToDosRowsCountingDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    // Lets the first layout and paint finish, so that their measuring is not counted later.
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.indexAt(QPoint(1, 1)).isValid());
    const auto changeRow = [&](int Row, const QString& Text) {
        {
            // Changing the text would make the model announce this one cell. That signal is held
            // back, and the whole row is announced by hand, from the first column to the last.
            const QSignalBlocker quiet(&model);
            model.item(Row, 0)->setText(Text);
        }
        emit model.dataChanged(model.index(Row, 0), model.index(Row, model.columnCount() - 1));
    };
    delegate->Measured.clear();
    changeRow(2500, QStringLiteral("three\nlines\nhigh"));
    // At 20 pixels a row, about ten rows fit into the 200 pixel view. The limit of 40 leaves room
    // for measuring the shown rows again, but not for the 2500 above the changed one.
    EXPECT_LT(delegate->Measured.size(), 40u);
    EXPECT_EQ(delegate->Measured.count(2500), 1u);
    // A shown row keeps its height and is painted again.
    QCoreApplication::processEvents();
    // Repaints still waiting from the first change were handled just before, so what is noted from
    // here on comes from the change to row 1.
    delegate->Painted.clear();
    changeRow(1, QStringLiteral("row one"));
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->Painted.count(1), 1u);
    // The far row shows with its new height once scrolled to.
    view.scrollTo(model.index(2500, 0));
    // Three lines of 20 pixels each: the height from the change far below was kept until the row
    // came into view.
    EXPECT_EQ(view.visualRect(model.index(2500, 0)).height(), 60);
}

} // namespace
