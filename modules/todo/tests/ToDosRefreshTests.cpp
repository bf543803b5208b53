// The tasks window following changes made on a second connection (the
// refresh merge, messages 1224 to 1226), the quick-add row's handlers, the
// row heights and the task tree's caches, on the embedded database and
// offscreen widgets.
#include "modules/todo/ToDosFrm.h"
#include "modules/calendar/tests/ErrorBoxes.h"

#include "core/db/SQLLog.h"
#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/ToDoDlg.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeView.h"
#include "modules/todo/tests/ToDosTreeRows.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"

#include <atomic>
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using vexatest::ToDoDBTest;

// Each case works with two connections to one database file. The base fixture's helpers write
// through one, and Program, opened here, serves the window as the main database. A write is
// therefore a change made elsewhere, and the window learns of it only by reading again.
class ToDosRefreshTest : public ToDoDBTest {
protected:
    // The base comes first because it makes the file that DatabaseFile() names. The settings are
    // then pinned, since expected row lists depend on them: QuickAdd, for example, puts the "+" in
    // front.
    void SetUp() override {
        ToDoDBTest::SetUp();
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        // The window is made later, in the case itself, so it finds this connection as the main
        // one from its constructor on.
        SetMainDatabase(Program.get());
        Settings::ToDos::FilterType = -1;
        Settings::ToDos::QuickAdd = true;
        Settings::ToDos::DeleteCompletedDaysAfter = 7;
        Settings::ToDos::DateMode = 0;
        HidePrivateInModule[miToDo] = false;
        // Errors is handed over here and must still be empty at the end of TearDown, so a message
        // that lands in it fails the case even when its own checks pass.
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
    }
    // The order matters: hooks first, then the window, then the threads, and the connection last,
    // so that nothing is taken away while something above it may still use it.
    void TearDown() override {
        // A failed ASSERT leaves a case at once, before its own line that removes the hook. The
        // hook captures locals of that case by reference, so it has to go before another statement
        // runs.
        SetSQLStepHookForTesting({});
        // The window goes while its database is still open and still the main one.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        // Cases hook the load log with their own locals.
        TToDosForm::LoadLogHook = nullptr;
        // The undo stack is static and outlives the window, so without this the next case would
        // start with the steps of this one.
        TToDosForm::ToDosUndoStack.reset();
        Settings::ToDos::FilterType.Reset();
        Settings::ToDos::DateMode.Reset();
        Settings::ToDos::QuickAdd.Reset();
        // The main database pointer is cleared before the object it points to is destroyed.
        SetMainDatabase(nullptr);
        Program.reset();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        ToDoDBTest::TearDown();
    }

    // A new window marks the tasks as changed. Clearing the mark before the showing leaves no
    // change to fetch, and UpdateData does the loading directly. Cases about the first showing
    // make the form by hand instead.
    void Open() {
        Form = std::make_unique<TToDosForm>();
        TToDosForm::ToDosChanged = false;
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
    }
    // The list belongs to the window's view, so the reference is good only while Form lives.
    TToDoList& Tasks() const { return Form->FView->ToDos(); }
    // Gives the window's own object, or null for an id its list does not hold. Cases use both:
    // comparing the pointer shows that an object was kept, and null shows that a task is gone.
    TToDo* Task(qint64 ID) const { return static_cast<TToDo*>(Tasks().FindItem(ID)); }
    // The task rows as "  " per level + title ("#k" a header, "+" the quick-add row).
    QStringList Rows() const { return ToDosTreeRows(*Form); }
    // A change elsewhere, stamped a day later than the row had it.
    void ChangeElsewhere(qint64 ID, const QString& Assignments) {
        // Adding 1 to a timestamp adds one day in Firebird. The assignments are pasted into the
        // statement as they are, so text values need their own quotes.
        Exec(QStringLiteral("update ToDoEditView set %1, LastChanged=LastChanged+1 where idToDo=%2")
                 .arg(Assignments)
                 .arg(ID));
    }
    // The window's refresh, as the alert starts it, until its merge ran.
    void Refresh() {
        // Merges rises only through the hook that CountMerges installs. A case that calls Refresh
        // without it waits the full 15 seconds and fails. The count also runs on through the turns
        // of a loop, hence the comparison with its value before.
        const int before = Merges;
        // An ASSERT in a helper returns from the helper alone, so after a failure here the case
        // goes on with its checks.
        ASSERT_TRUE(ModuleRefresh::StartRefreshThread(Tasks(), Form.get()));
        // The posted message merges and lets the thread go. A notice of an
        // earlier refresh (an alert's, which this start replaced) ends a
        // merge too, but leaves this thread running.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Merges > before && ModuleRefresh::TSyncThread::LiveCount() == 0; }, 15000));
    }
    // Counts ended merges by the line the window logs last. There is a single hook, so a case that
    // sets one of its own gives up this count, and with it Refresh.
    void CountMerges() {
        TToDosForm::LoadLogHook = [this](const QString& Line) {
            if (Line == u"WMSyncFinished end") ++Merges;
        };
    }

    // Members are destroyed in reverse order, so even without TearDown the window would go before
    // the connection it reads from.
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TToDosForm> Form;
    QStringList Errors;
    // Declared after Errors, which it is given, so that it is destroyed first.
    std::unique_ptr<TErrorBoxes> Boxes;
    int Merges = 0;
};

// ---- The merge --------------------------------------------------------------------------

// Refresh threads made so far, running or gone.
int RefreshThreadsStarted() {
    // A thread that ends moves from the live count to the destroyed one, so the sum changes only
    // when a new one is made. It runs on from case to case, so cases compare it with a value taken
    // earlier.
    return ModuleRefresh::TSyncThread::DestroyedCount() + ModuleRefresh::TSyncThread::LiveCount();
}

TEST_F(ToDosRefreshTest, theFirstShowingReadsTheTasksOnceAndALaterOneRefreshesOnlyAfterAChange) {
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    const qint64 b = InsertToDo(QStringLiteral("beta"));
    // Taken before the window exists, so that a thread started by the constructor or by the
    // showing would be noticed as well.
    const int before = RefreshThreadsStarted();
    // A new window counts everything as changed, as at the program's start.
    Form = std::make_unique<TToDosForm>();
    ASSERT_TRUE(TToDosForm::ToDosChanged);
    Form->resize(1000, 700);
    Form->show();
    Form->UpdateData();
    // The data update read the tasks; no thread read them a second time.
    EXPECT_EQ(RefreshThreadsStarted(), before);
    // UpdateData took the mark back, which is why the showing further down has nothing to fetch.
    EXPECT_FALSE(TToDosForm::ToDosChanged);
    EXPECT_NE(Task(a), nullptr);
    EXPECT_NE(Task(b), nullptr);
    // Shown again with nothing changed: no refresh.
    Form->hide();
    Form->show();
    EXPECT_EQ(RefreshThreadsStarted(), before);
    // A change made elsewhere while hidden is fetched on the next showing.
    Form->hide();
    TToDosForm::ToDosChanged = true;
    Form->show();
    // The start alone is checked. The thread may still be running when the case ends, and TearDown
    // stops it.
    EXPECT_EQ(RefreshThreadsStarted(), before + 1);
}

TEST_F(ToDosRefreshTest, aReadingAheadFillsTheTasksAndTheFirstShowingShowsThemWithoutReadingAgain) {
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    const qint64 b = InsertToDo(QStringLiteral("beta"));
    Form = std::make_unique<TToDosForm>();
    Form->resize(1000, 700);
    Form->ReadAhead();
    // Both conditions are needed: the tasks must be in the list, and the thread must be gone, so
    // that the count of started threads taken below stands still.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Tasks().Count() == 2 && ModuleRefresh::TSyncThread::LiveCount() == 0; }, 15000));
    EXPECT_FALSE(TToDosForm::ToDosChanged);
    // The data update shows what was read ahead: no statement reads the tasks again.
    std::atomic<int> reads{0};
    // The hook sees every statement step. Only a preparation that contains the list's own load-all
    // text counts, so other statements of the showing do no harm. The counter is atomic so that a
    // step on another thread would be counted correctly too.
    SetSQLStepHookForTesting([&](const QString& Line) {
        if (Line.startsWith(QStringLiteral("Prep ")) && Line.contains(Tasks().LoadAllSQL())) ++reads;
    });
    const int before = RefreshThreadsStarted();
    Form->show();
    Form->UpdateData();
    // Removed before the checks, because it captures the local counter.
    SetSQLStepHookForTesting({});
    EXPECT_EQ(reads.load(), 0);
    EXPECT_EQ(RefreshThreadsStarted(), before);
    EXPECT_NE(Task(a), nullptr);
    EXPECT_NE(Task(b), nullptr);
    EXPECT_TRUE(Rows().contains(QStringLiteral("alpha"))) << Rows().join(u'|').toStdString();
    EXPECT_TRUE(Rows().contains(QStringLiteral("beta"))) << Rows().join(u'|').toStdString();
}

// The second task is stored and announced after the reading began, so its result may lack that
// task. The case expects the whole result to be dropped, and not two of two tasks by luck.
TEST_F(ToDosRefreshTest, aChangeWhileReadingAheadLetsTheReadingGoAndTheDataUpdateReadsTheTasks) {
    InsertToDo(QStringLiteral("alpha"));
    Form = std::make_unique<TToDosForm>();
    Form->resize(1000, 700);
    Form->ReadAhead();
    InsertToDo(QStringLiteral("beta"));
    TToDosForm::ToDosEventAlert(QStringLiteral("TODO"));
    ASSERT_TRUE(QTest::qWaitFor([] { return ModuleRefresh::TSyncThread::LiveCount() == 0; }, 15000));
    // The thread's end does not mean that its posted notice has been handled. Handling the events
    // here makes the check for an empty list cover that notice too.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Tasks().IsEmpty()) << "the result read before the change is not taken";
    Form->show();
    Form->UpdateData();
    EXPECT_EQ(Tasks().Count(), 2);
}

// Completions of 60, 10 and none give an unchecked box, and 100 a checked one. The parent at 40 is
// partially checked because of its done child, which is known only once the child's row has joined
// it.
TEST_F(ToDosRefreshTest, aLoadGivesEachRowItsFinalCheckStateWhenMadeSoThatTheSynchronisationChangesNoCell) {
    const qint64 parent = InsertToDo(QStringLiteral("parent"), 0, 40);
    InsertToDo(QStringLiteral("done child"), parent, 100, TDateTime::Now());
    const qint64 started = InsertToDo(QStringLiteral("started"), 0, 60);
    InsertToDo(QStringLiteral("begun"), 0, 10);
    const qint64 fresh = InsertToDo(QStringLiteral("fresh"));
    Open();
    Form->FView->SetViewMode(1);
    Form->FView->SetHideCompleted(false);
    int changed = 0;
    // Connected after Open, so that the rows of the first load are not counted, only those of the
    // load below.
    QObject::connect(Form->FToDosModel, &QStandardItemModel::itemChanged, [&changed] { ++changed; });
    Form->LoadToDos(false, QString());
    // Only the parent over a done child changes after its row was made.
    EXPECT_EQ(changed, 1);
    const auto state = [this](qint64 ID) {
        return FindNodeByID(Form->ToDosVT, ID).data(Qt::CheckStateRole).toInt();
    };
    EXPECT_EQ(state(parent), int(Qt::PartiallyChecked));
    EXPECT_EQ(state(started), int(Qt::Unchecked));
    EXPECT_EQ(state(fresh), int(Qt::Unchecked));
    // The cells stay editable, as the editor factory expects.
    const QModelIndex title = FindNodeByID(Form->ToDosVT, started);
    for (int c = 0; c < Form->FToDosModel->columnCount(); ++c)
        EXPECT_TRUE(title.siblingAtColumn(c).flags() & Qt::ItemIsEditable) << c;
}

TEST_F(ToDosRefreshTest, aTaskRowMakesItemsOnlyForItsNodeAndCheckBoxAndEveryCellShowsTheViewsTextOfItsField) {
    const qint64 parent = InsertToDo(QStringLiteral("alpha"), 0, 40);
    const qint64 child = InsertToDo(QStringLiteral("alpha child"), parent, 100, TDateTime::Now());
    for (const char* title : {"beta", "delta", "gamma"}) InsertToDo(QString::fromLatin1(title));
    Open();
    Form->FView->SetViewMode(1);
    Form->FView->SetSortFields({QStringLiteral("306")});
    Form->FView->SetHideCompleted(false);
    // The rows go into the tree by runs: the quick-add row, the row with a
    // row below (which joined it before), then the three others at once.
    ASSERT_EQ(Form->CheckColumn(), 0);
    // One signal stands for a whole run of rows, so this counts runs and not rows. Here that is
    // the "+", then alpha with its child already attached, then beta, delta and gamma together.
    int insertions = 0;
    QObject::connect(Form->FToDosModel, &QAbstractItemModel::rowsInserted, [&insertions] { ++insertions; });
    Form->LoadToDos(false, QString());
    EXPECT_EQ(insertions, 3);
    EXPECT_EQ(Rows(), (QStringList{"+", "alpha", "  alpha child", "beta", "delta", "gamma"}));
    const TFieldList& fields = Form->FView->Fields();
    ASSERT_GT(fields.Count(), 2);
    // Mirrors the rule for a view without fields: the model still has one column, and that one
    // shows field 306.
    const auto fieldOf = [&](int Column) { return Column < fields.Count() ? fields.Get(Column)->idField() : 306; };
    int checkColumn = 0;
    for (int c = 0; c < fields.Count(); ++c)
        if (fields.Get(c)->idField() == 306) checkColumn = c;
    for (const qint64 id : {parent, child}) {
        SCOPED_TRACE(id);
        const QModelIndex node = FindNodeByID(Form->ToDosVT, id);
        ASSERT_TRUE(node.isValid());
        // A top-level node has an invalid parent index, for which itemFromIndex gives null, so the
        // model's invisible root stands in as the owner of alpha's row. The owner of the child's
        // row is alpha's item.
        QStandardItem* owner = node.parent().isValid() ? Form->FToDosModel->itemFromIndex(node.parent())
                                                       : Form->FToDosModel->invisibleRootItem();
        // The location is changed after the rows were made and without a load. A cell that shows
        // it must be asking the task itself, not a copy taken earlier. The id in the text also
        // lets the end of the case find the column again.
        TToDo& task = *Task(id);
        task.SetLocation(QStringLiteral("Room %1").arg(id));
        ASSERT_EQ(Form->FToDosModel->columnCount(node.parent()), std::max<int>(fields.Count(), 1));
        for (int c = 0; c < Form->FToDosModel->columnCount(node.parent()); ++c) {
            SCOPED_TRACE(c);
            // Items only where a cell keeps data of its own.
            EXPECT_EQ(owner->child(node.row(), c) != nullptr, c == 0 || c == checkColumn);
            // Every cell shows the view's text of the task's field, also a
            // cell whose item is made only when asked for.
            const QModelIndex cell = node.siblingAtColumn(c);
            const QString text = Form->FView->GetFieldText(task, fieldOf(c), false);
            EXPECT_EQ(cell.data().toString(), text);
            // itemFromIndex makes an item for a cell that has none, so it has to come after the
            // look through child(), which makes nothing. The text and the flags are then checked
            // again on the made item.
            QStandardItem* made = Form->FToDosModel->itemFromIndex(cell);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(cell.data().toString(), text);
            EXPECT_TRUE(cell.flags() & Qt::ItemIsEditable);
        }
        EXPECT_EQ(node.siblingAtColumn(checkColumn).data(Qt::CheckStateRole).toInt(),
                  int(id == parent ? Qt::PartiallyChecked : Qt::Checked));
        // The row's item knows its place in the model.
        EXPECT_EQ(owner->child(node.row(), 0)->index(), node);
    }
    // A row whose task went answers nothing of it.
    const QModelIndex gone = FindNodeByID(Form->ToDosVT, child);
    // The column is found by its text, because the order of the view's fields is not fixed here.
    // The search starts at 1 since column 0 carries the row's own item, and the check below fails
    // if no cell showed the room.
    int locationColumn = -1;
    for (int c = 1; c < fields.Count(); ++c)
        if (gone.siblingAtColumn(c).data().toString() == QStringLiteral("Room %1").arg(child)) locationColumn = c;
    ASSERT_GT(locationColumn, 0);
    QStandardItem* owner = Form->FToDosModel->itemFromIndex(gone.parent());
    // Cuts the tie between row and task without deleting either. The location cell then has
    // nothing to ask and must be empty, even though an item was made for it above.
    static_cast<TToDoCellItem*>(owner->child(gone.row(), 0))->ForgetTask();
    EXPECT_TRUE(gone.siblingAtColumn(locationColumn).data().toString().isEmpty());
}

// The same change runs with completed tasks shown and hidden. In the first turn the row stays and
// gets its check mark, in the second it leaves the tree.
TEST_F(ToDosRefreshTest, aTaskCompletedElsewhereIsCopiedIntoTheWindowsObjectAndTheTreeFollows) {
    struct TCase {
        const char* What;
        bool HideCompleted;
        QStringList Rows;
    };
    for (const TCase& c : {TCase{"shown completed", false, {"+", "alpha", "beta"}},
                           TCase{"hidden when completed", true, {"+", "beta"}}}) {
        SCOPED_TRACE(c.What);
        const qint64 a = InsertToDo(QStringLiteral("alpha"));
        const qint64 b = InsertToDo(QStringLiteral("beta"));
        Open();
        CountMerges();
        Form->FView->SetHideCompleted(c.HideCompleted);
        Form->LoadToDos(false, QString());
        // The address is kept to prove that the merge copies the new values into the object the
        // window already has. A replaced object would leave rows and other holders with a dead
        // pointer.
        TToDo* object = Task(a);
        ASSERT_NE(object, nullptr);
        // FFillCount goes up with a full load, while FMergeRebuilds counts the merges that had to
        // change the tree's structure. The case expects one of the latter and none of the former.
        const int fills = Form->FFillCount;
        ChangeElsewhere(a, QStringLiteral("Completion=100, Completed=current_timestamp"));
        Refresh();
        EXPECT_EQ(Task(a), object);
        EXPECT_EQ(object->Completion(), 100);
        EXPECT_EQ(Rows(), c.Rows);
        EXPECT_EQ(Form->FMergeRebuilds, 1);
        // Put right in place: the rows a load would give, without one.
        EXPECT_EQ(Form->FFillCount, fills);
        if (!c.HideCompleted) {
            const QModelIndex row = FindNodeByID(Form->ToDosVT, a);
            EXPECT_EQ(row.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        }
        const QStringList merged = Rows();
        // A real load serves as the yardstick: the tree put right in place must not differ from
        // it.
        Form->LoadToDos(false, QString());
        EXPECT_EQ(Rows(), merged);
        // Each turn makes its own window and tasks. The window goes before its rows are deleted,
        // so the counters start at nothing in the next turn.
        Form.reset();
        Exec(QStringLiteral("delete from ToDoEditView where idToDo in (%1, %2)").arg(a).arg(b));
    }
}

TEST_F(ToDosRefreshTest, mergedChangesGiveTheTreeAFullLoadWouldGive) {
    // Renames that move rows, a task shown again, a new subtask and a new
    // top-level task, all in one refresh.
    const qint64 a = InsertToDo(QStringLiteral("anna"));
    const qint64 b = InsertToDo(QStringLiteral("bert"));
    // Completed, so it is missing from the tree at first because completed tasks are hidden. The
    // change below sets it to 0 and has to bring its row back.
    const qint64 c = InsertToDo(QStringLiteral("carl"), 0, 100, Now);
    InsertToDo(QStringLiteral("dora"));
    const qint64 a1 = InsertToDo(QStringLiteral("anna one"), a);
    InsertToDo(QStringLiteral("anna two"), a);
    Open();
    CountMerges();
    Form->FView->SetViewMode(1);
    Form->FView->SetSortFields({QStringLiteral("306")});
    Form->FView->SetHideCompleted(true);
    Form->LoadToDos(false, QString());
    ASSERT_EQ(Rows(), (QStringList{"+", "anna", "  anna one", "  anna two", "bert", "dora"}));
    // The stored changes reach the tree together. "bert" becomes "zeno" and moves to the end,
    // "anna one" becomes "anna zz" and passes "anna two", and the two new tasks go in at their
    // sorted places on both levels.
    ChangeElsewhere(b, QStringLiteral("Title='zeno'"));
    ChangeElsewhere(a1, QStringLiteral("Title='anna zz'"));
    ChangeElsewhere(c, QStringLiteral("Completion=0"));
    InsertToDo(QStringLiteral("anna ab"), a);
    InsertToDo(QStringLiteral("berta"));
    Refresh();
    const QStringList expected{"+", "anna", "  anna ab", "  anna two", "  anna zz", "berta", "carl", "dora", "zeno"};
    EXPECT_EQ(Rows(), expected);
    Form->LoadToDos(false, QString());
    EXPECT_EQ(Rows(), expected);
}

// In a plain list the row can simply be taken out. With date groups the headers depend on the
// tasks below them, so the merge is expected to fill the tree again, which shows in both counters.
TEST_F(ToDosRefreshTest, aTaskDeletedElsewhereLeavesTheTreeWithoutARebuildUnlessGroupedOrFiltered) {
    struct TCase {
        const char* What;
        int DateMode;
        bool Rebuilds;
    };
    for (const TCase& c : {TCase{"plain", 0, false}, TCase{"grouped by date", 1, true}}) {
        SCOPED_TRACE(c.What);
        // Set before the window is made, and given to its view again below, so that setting and
        // view agree.
        Settings::ToDos::DateMode = c.DateMode;
        const qint64 a = InsertToDo(QStringLiteral("alpha"));
        const qint64 b = InsertToDo(QStringLiteral("beta"));
        Open();
        CountMerges();
        Form->FView->SetDateMode(c.DateMode);
        Form->LoadToDos(false, QString());
        const int fills = Form->FFillCount;
        Exec(QStringLiteral("delete from ToDoEditView where idToDo=%1").arg(b));
        Refresh();
        EXPECT_EQ(Task(b), nullptr);
        EXPECT_FALSE(FindNodeByID(Form->ToDosVT, b).isValid());
        EXPECT_TRUE(FindNodeByID(Form->ToDosVT, a).isValid());
        // Compares whether there was a load at all, not how many, with what the turn expects.
        EXPECT_EQ(Form->FFillCount != fills, c.Rebuilds);
        EXPECT_EQ(Form->FMergeRebuilds, c.Rebuilds ? 1 : 0);
        Form.reset();
        Exec(QStringLiteral("delete from ToDoEditView where idToDo=%1").arg(a));
    }
}

// The editor stores through a list of its own; the window hears of it by
// its refresh and changes that task's row alone.
TEST_F(ToDosRefreshTest, anEditInTheEditorChangesItsRowAndThePreviewWithoutAResetKeepingSelectionAndScroll) {
    // Eighty rows make the tree taller than its viewport, so there is a scroll position to lose.
    // The two-digit numbers keep the order of titles equal to the order of numbers.
    std::vector<qint64> ids;
    for (int i = 0; i < 80; ++i) ids.push_back(InsertToDo(QStringLiteral("task %1").arg(i, 2, 10, QChar(u'0'))));
    // Stamped before the editor's clock, so that its store is the later change.
    Exec(QStringLiteral("update ToDoEditView set LastChanged=timestamp '2024-05-09 09:00:00'"));
    const qint64 edited = ids[40];
    Open();
    CountMerges();
    ASSERT_TRUE(Form->FToDosModel);
    QModelIndex node = FindNodeByID(Form->ToDosVT, edited);
    ASSERT_TRUE(node.isValid());
    Form->ToDosVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    // Puts the row at the top so that the scroll value is above 0, which is checked below. At 0 a
    // lost position would go unnoticed.
    Form->ToDosVT->scrollTo(node, QAbstractItemView::PositionAtTop);
    Form->LoadPreview(false);
    const int scrolled = Form->ToDosVT->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    const int row = node.row();

    // One twenty-fourth of a day is an hour, so the editor stores with a stamp later than both Now
    // and the fixed one given above.
    TDateTime::SetClockForTesting(Now + TDateTime(1.0 / 24));
    QStringList messages;
    // Stands in for the editor's message box, which would otherwise wait for a user. A text shown
    // is answered with Yes and kept, and the list must stay empty.
    ToDoDialogServices().Message = [&](QWidget*, const QString& Text, const QString&, int) {
        messages << Text;
        return IDYES;
    };
    {
        TToDoDialog editor(nullptr);
        // The editor lives on the stack, so it must not delete itself when it closes.
        editor.setAttribute(Qt::WA_DeleteOnClose, false);
        editor.FidToDo = edited;
        editor.FormShow();
        editor.TitleEd->SetText(QStringLiteral("task 40 renamed"));
        // Setting a text from code is not typing, so the document is marked as changed by hand, as
        // a user's input would do. The same goes for the description below.
        editor.TitleEd->RichViewEdit()->document()->setModified(true);
        editor.TextMem->SetText(QStringLiteral("the new description"));
        editor.TextMem->RichViewEdit()->document()->setModified(true);
        editor.FModalResult = mrOk;
        editor.OKBtnClick(editor.OKBtn);
    }
    // Puts the standard services back, because the replacement refers to the local list of
    // messages.
    ToDoDialogServices() = TToDoDialogServices();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    // The spies are attached only now, so what they hold comes from the refresh and not from the
    // first load or the editor.
    QSignalSpy resets(Form->FToDosModel, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy removed(Form->FToDosModel, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy changed(Form->FToDosModel, &QAbstractItemModel::dataChanged);
    const int fills = Form->FFillCount;
    Refresh();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(Form->FFillCount, fills);
    node = FindNodeByID(Form->ToDosVT, edited);
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(node.row(), row);
    EXPECT_EQ(node.data().toString(), QStringLiteral("task 40 renamed"));
    bool told = false;
    // A dataChanged signal names a range of rows under one parent. It is enough that one range
    // covers the edited row, since the model may tell of several cells at once or one by one.
    for (const QList<QVariant>& signal : changed) {
        const auto first = signal.at(0).value<QModelIndex>();
        const auto last = signal.at(1).value<QModelIndex>();
        told = told || (first.parent() == node.parent() && first.row() <= row && last.row() >= row);
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(Form->ToDosVT->currentIndex().row(), row);
    EXPECT_TRUE(Form->ToDosVT->selectionModel()->isRowSelected(row, node.parent()));
    EXPECT_EQ(Form->ToDosVT->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(Form->ToDosVT->verticalScrollBar()->value(), scrolled);
    // The preview shows what the editor stored.
    QCoreApplication::sendPostedEvents(Form.get(), WM_TODOS_LOADPREVIEW);
    // The preview is loaded by a posted message, so the line above delivers that one kind of
    // message first. Reading at once could still show the old description.
    EXPECT_EQ(TToDosForm::PreviewedToDoID, edited);
    EXPECT_TRUE(Form->NotesMem->RichViewEdit()->toPlainText().contains(QStringLiteral("the new description")))
        << Form->NotesMem->RichViewEdit()->toPlainText().toStdString();
}

// Calls the merge directly, without a thread. Either argument may be null, which means nothing new
// or nothing deleted. The text "junk" is no number and must be passed over like an id the list
// does not know.
TEST_F(ToDosRefreshTest, aMergeOfUnknownAndMissingIdsAppendsTheNewAndIgnoresTheRest) {
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    // A deleted id the list never held changes nothing.
    QStringList deleted{QStringLiteral("987654321"), QStringLiteral("junk")};
    const int fills = Form->FFillCount;
    Form->MergeRefreshResult(nullptr, &deleted);
    EXPECT_EQ(Form->FFillCount, fills);
    EXPECT_EQ(Form->FMergeRebuilds, 0);
    EXPECT_EQ(Rows(), (QStringList{"+", "alpha"}));
    // A task never seen is appended and shown in its place.
    TToDoList fresh(*DB);
    TToDo* other = fresh.AddNew();
    other->SetTitle(QStringLiteral("aardvark"));
    other->SetidList(ListID);
    Form->MergeRefreshResult(&fresh, nullptr);
    EXPECT_NE(Task(other->idItem()), nullptr);
    EXPECT_EQ(Rows(), (QStringList{"+", "aardvark", "alpha"}));
    EXPECT_NE(Task(a), nullptr);
}

TEST_F(ToDosRefreshTest, aNewFieldDefinedElsewhereReadsEveryTaskAndTheColumnsAgain) {
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    CountMerges();
    // A change the database does not hold shows whether the task was read again.
    Task(a)->SetTitle(QStringLiteral("not stored"));
    const qsizetype fields = Tasks().Fields().Count();
    {
        // The definition is stored through the fixture's connection, and its list is gone before
        // the window is told.
        TTaskFieldList definitions(*DB, itToDo);
        TBaseField* field = definitions.AddNew();
        field->SetName(QStringLiteral("Budget"));
        definitions.Store(false);
    }
    const int fills = Form->FFillCount;
    // The notice for field definitions starts the refresh itself, so the case waits for the merge
    // and does not call Refresh, which would start a second one.
    TToDosForm::ToDosEventAlert(QStringLiteral("TASKFIELD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Merges > 0; }, 10000));
    EXPECT_EQ(Tasks().Fields().Count(), fields + 1);
    EXPECT_FALSE(TToDosForm::ToDoFieldsChanged);
    // One load covers both the new column and the tasks read again.
    EXPECT_EQ(Form->FFillCount, fills + 1);
    ASSERT_NE(Task(a), nullptr);
    // The stored row and its stamp did not change, so a merge of changed tasks alone would have
    // kept "not stored". Getting "alpha" back shows that the whole list was read.
    EXPECT_EQ(Task(a)->Title(), QStringLiteral("alpha"));
    EXPECT_EQ(Rows(), (QStringList{"+", "alpha"}));
}

TEST_F(ToDosRefreshTest, aTaskMadeElsewhereIsSelectedWhenItsRefreshArrives) {
    InsertToDo(QStringLiteral("alpha"));
    Open();
    CountMerges();
    const qint64 made = InsertToDo(QStringLiteral("beta"));
    // The notice of a refresh a newer one replaced keeps the task for it.
    Form->FJustCreatedID = made;
    // Sent by hand with no finished thread behind it, as a late notice would arrive. sendEvent
    // returns after the window has handled it, so the id can be checked at once.
    QEvent notice{QEvent::Type(WM_TODOS_SYNCFINISHED)};
    QCoreApplication::sendEvent(Form.get(), &notice);
    EXPECT_EQ(Form->FJustCreatedID, made);
    Refresh();
    // The id is used up by the refresh that brings the task. Left standing, it would move the
    // selection again at a later one.
    EXPECT_EQ(Form->FJustCreatedID, 0);
    TToDo* focused = Form->GetFocusedToDo();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->idItem(), made);
}

TEST_F(ToDosRefreshTest, aNoticeWhileLoadingOrWithoutTheDatabaseChangesNothingAndKeepsTheFlags) {
    InsertToDo(QStringLiteral("alpha"));
    Open();
    CountMerges();
    // Each turn makes one of the two conditions true under which the window must leave a notice
    // alone, and calls the handler directly.
    for (const char* what : {"loading", "no database"}) {
        SCOPED_TRACE(what);
        // The marks are set by hand so that their loss would show. A notice that is passed over
        // must leave them for the next refresh, or the changes they stand for would never be
        // fetched.
        TToDosForm::ToDoFieldsChanged = true;
        TToDosForm::ToDosChanged = true;
        TToDosForm::ContactsChanged = true;
        Form->FJustCreatedID = 77;
        const int fills = Form->FFillCount;
        const bool loadingCase = QByteArray(what) == "loading";
        if (loadingCase) Form->FLoading = true;
        else SetMainDatabase(nullptr);
        Form->WMSyncFinished();
        // Both conditions are undone whichever one the turn set, so the next turn starts with the
        // window ready and the database back.
        Form->FLoading = false;
        SetMainDatabase(Program.get());
        EXPECT_TRUE(TToDosForm::ToDoFieldsChanged);
        EXPECT_TRUE(TToDosForm::ToDosChanged);
        EXPECT_TRUE(TToDosForm::ContactsChanged);
        EXPECT_EQ(Form->FJustCreatedID, 77);
        EXPECT_EQ(Form->FFillCount, fills);
        // The handler left before its closing log line, so not even an empty merge was counted.
        EXPECT_EQ(Merges, 0);
    }
    // This mark is static and would otherwise reach later cases.
    TToDosForm::ContactsChanged = false;
    Form->FJustCreatedID = 0;
}

TEST_F(ToDosRefreshTest, aMergeRecordsNothingOnTheUndoStackAndGivesTheHookBack) {
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    CountMerges();
    // Checked first because the rest depends on it: through this hook a change to a task is
    // recorded for undo. A merge that copies values with the hook in place would make another
    // program's change undoable here.
    ASSERT_TRUE(bool(Tasks().OnBeforeChange));
    const qsizetype undo = TToDosForm::ToDosUndoStack->UndoCount();
    ChangeElsewhere(a, QStringLiteral("Title='alpha two', Completion=40"));
    Refresh();
    EXPECT_EQ(Task(a)->Title(), QStringLiteral("alpha two"));
    EXPECT_EQ(TToDosForm::ToDosUndoStack->UndoCount(), undo);
    // Without the hook given back, the user's own later changes would no longer be recorded.
    EXPECT_TRUE(bool(Tasks().OnBeforeChange));
}

TEST_F(ToDosRefreshTest, changedAttachmentsAndListsAreReadAgainOnlyWhileTheDatabaseIsOpen) {
    InsertToDo(QStringLiteral("alpha"));
    Open();
    int lists = 0;
    // Takes the single log hook for counting loads of the lists, so this case sends its messages
    // by hand and does not use Refresh.
    TToDosForm::LoadLogHook = [&](const QString& Line) {
        if (Line == u"ListsLoading") ++lists;
    };
    QEvent reload{QEvent::Type(WM_TODOS_RELOAD)};
    QCoreApplication::sendEvent(Form.get(), &reload);
    EXPECT_EQ(lists, 1);
    // The same message during a load must do nothing, so the count stays at the 1 of the first
    // sending.
    Form->FLoading = true;
    QCoreApplication::sendEvent(Form.get(), &reload);
    Form->FLoading = false;
    EXPECT_EQ(lists, 1);
    // Attachment names once read are read again after 1225.
    int statements = 0;
    SetSQLStepHookForTesting([&](const QString& Line) {
        if (Line.contains(QStringLiteral("AttachmentNameView"))) ++statements;
    });
    // The first call may run one statement and the second must take the names it kept. Names read
    // earlier by the window make it none, which is why the check below allows 0 or 1.
    Tasks().Get(0)->GetAttachmentNames();
    Tasks().Get(0)->GetAttachmentNames();
    const int before = statements;
    QEvent changed{QEvent::Type(WM_TODOS_ATTACHMCHANGED)};
    QCoreApplication::sendEvent(Form.get(), &changed);
    Tasks().Get(0)->GetAttachmentNames();
    SetSQLStepHookForTesting({});
    EXPECT_LE(before, 1);
    // Exactly one more statement shows both that the message dropped the kept names and that they
    // are read only when asked for.
    EXPECT_EQ(statements, before + 1);
    EXPECT_EQ(Rows(), (QStringList{"+", "alpha"}));
}

// ---- The quick-add row and the row heights ----------------------------------------------

TEST_F(ToDosRefreshTest, headersAreTallerAtTheTopAndTheQuickAddRowTallerStill) {
    // Without the quick-add row the first row is a group header, which the first measurement
    // needs.
    Settings::ToDos::QuickAdd = false;
    Settings::ToDos::DateMode = 1;
    InsertToDo(QStringLiteral("alpha"));
    // Completed, so that grouping by date gives it a header apart from that of the open task.
    const qint64 b = InsertToDo(QStringLiteral("beta"), 0, 100, Now);
    Open();
    Form->FView->SetDateMode(1);
    Form->LoadToDos(false, QString());
    ASSERT_GE(Form->FToDosModel->rowCount(), 2);
    const QModelIndex first = Form->FToDosModel->index(0, 0);
    const QModelIndex second = Form->FToDosModel->index(1, 0);
    ASSERT_TRUE(IsGroupHeaderNode(first));
    ASSERT_TRUE(IsGroupHeaderNode(second));
    // The last argument is the height a plain row has. From 20 the header at the top gets 24 and a
    // later one 22, while a task row keeps its 20.
    EXPECT_EQ(Form->ToDosVTMeasureItem(Form->ToDosVT, first, 20), 24);
    EXPECT_EQ(Form->ToDosVTMeasureItem(Form->ToDosVT, second, 20), 22);
    EXPECT_EQ(Form->ToDosVTMeasureItem(Form->ToDosVT, FindNodeByID(Form->ToDosVT, b), 20), 20);
    Settings::ToDos::QuickAdd = true;
    Form->LoadToDos(false, QString());
    const QModelIndex add = Form->FToDosModel->index(0, 0);
    ASSERT_TRUE(IsAddNewNode(add));
    // Where ScaleByDPI leaves 4 as it is, this comes to 22 + 4 + 1 = 27.
    EXPECT_EQ(Form->ToDosVTMeasureItem(Form->ToDosVT, add, 20), 22 + ScaleByDPI(4) + 1);
    // The same header measured 24 while it was the first row. With the quick-add row above it, it
    // counts as a later one and gets 22.
    EXPECT_EQ(Form->ToDosVTMeasureItem(Form->ToDosVT, Form->FToDosModel->index(1, 0), 20), 22);
}

TEST_F(ToDosRefreshTest, theQuickAddCheckBoxCompletesAndUnchecksOnlyAFullCompletion) {
    Open();
    TToDo* task = Form->FAddNewList->Get(0);
    // The box is looked for in every column, because its place follows the order of the view's
    // fields.
    QStandardItem* check = nullptr;
    for (int c = 0; c < Form->FAddNewModel->columnCount(); ++c)
        if (QStandardItem* cell = Form->FAddNewModel->item(0, c); cell && cell->isCheckable()) check = cell;
    ASSERT_NE(check, nullptr);
    // At 50 the box is unchecked already, so unchecking must not throw the 50 away. Checking sets
    // 100, and only from there does unchecking go back to -1, which means no completion.
    task->SetCompletion(50);
    check->setCheckState(Qt::Unchecked);
    EXPECT_EQ(task->Completion(), 50);
    check->setCheckState(Qt::Checked);
    EXPECT_EQ(task->Completion(), 100);
    check->setCheckState(Qt::Unchecked);
    EXPECT_EQ(task->Completion(), -1);
}

TEST_F(ToDosRefreshTest, theQuickAddCommandFlipsTheRowAndDownMovesIntoTheTree) {
    InsertToDo(QStringLiteral("alpha"));
    InsertToDo(QStringLiteral("beta"));
    Open();
    ASSERT_NE(Form->QuickAddBarAction, nullptr);
    Form->QuickAddBarUpdate();
    EXPECT_TRUE(Form->QuickAddBarAction->isChecked());
    // The command changes the setting, the separate tree for the new task and the "+" row of the
    // task tree together, so all three are checked after it.
    Form->QuickAddBarAction->trigger();
    EXPECT_FALSE(Settings::ToDos::QuickAdd.Get());
    EXPECT_FALSE(Form->ToDosAddNewVT->isVisible());
    EXPECT_EQ(Rows(), (QStringList{"alpha", "beta"}));
    Form->QuickAddBarAction->trigger();
    EXPECT_TRUE(Form->ToDosAddNewVT->isVisible());
    // Down in the quick-add row: the first task below it, alone selected.
    Form->ToDosAddNewVT->setCurrentIndex(Form->FAddNewModel->index(0, 0));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The handler is called directly. True means that it used the key, so the tree does not move
    // its own selection as well.
    EXPECT_TRUE(Form->ToDosAddNewVTKeyDown(&down));
    TToDo* focused = Form->GetFocusedToDo();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Title(), QStringLiteral("alpha"));
    EXPECT_EQ(Form->ToDosVT->selectionModel()->selectedRows().size(), 1);
    // The task tree taking the focus leaves the quick-add tree unselected.
    Form->ToDosAddNewVT->selectionModel()->select(Form->FAddNewModel->index(0, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Two trees look like one list to the user, so a selection may stand in only one of them at a
    // time.
    Form->ToDosVTEnter();
    EXPECT_FALSE(Form->ToDosAddNewVT->selectionModel()->hasSelection());
    // An edit that ends leaves no column edited.
    Form->FAddNewEditColumn = 2;
    Form->ToDosAddNewVTEdited();
    EXPECT_EQ(Form->FAddNewEditColumn, -1);
}

// ---- Caches ---------------------------------------------------------------------------------

TEST_F(ToDosRefreshTest, subTaskCountsAreBuiltOncePerChangeAndAgainWhenHideCompletedTurns) {
    // The tree behind the numbers: "one" and "two" are done, "three" is open and has the open
    // "three a" below it. That makes 4 tasks at any depth under the parent, 2 of them completed.
    const qint64 p = InsertToDo(QStringLiteral("parent"));
    const qint64 c1 = InsertToDo(QStringLiteral("one"), p, 100, Now);
    InsertToDo(QStringLiteral("two"), p, 100, Now);
    const qint64 c3 = InsertToDo(QStringLiteral("three"), p);
    InsertToDo(QStringLiteral("three a"), c3, 0, 0);
    Open();
    TToDosCaches& caches = Form->Caches();
    // Drops what painting during Open may have built, so the counts below come from a build the
    // case has caused itself.
    caches.InvalidateBranchCounts();
    EXPECT_EQ(caches.SubTaskCount(Task(p), false), 4);
    // With true as the second argument only completed tasks are counted.
    EXPECT_EQ(caches.SubTaskCount(Task(p), true), 2);
    EXPECT_EQ(caches.SubTaskCount(Task(c3), false), 1);
    EXPECT_EQ(caches.SubTaskCount(Task(c1), false), 0);
    EXPECT_EQ(caches.SubTaskCount(nullptr, false), 0);
    EXPECT_FALSE(caches.HasReadOnlyBelow(*Task(p)));
    const int builds = caches.BranchBuilds();
    // A new paint with nothing changed keeps them.
    Form->ToDosVTBeforePaint();
    EXPECT_EQ(caches.SubTaskCount(Task(p), false), 4);
    EXPECT_EQ(caches.BranchBuilds(), builds);
    // Hide-completed alone builds them again: the completed ones no longer count.
    Form->FView->SetHideCompleted(true);
    // The caches look for changes before a paint and not at every question, so this call stands
    // for the next paint.
    Form->ToDosVTBeforePaint();
    // Of the 4 tasks below the parent the 2 completed ones drop out.
    EXPECT_EQ(caches.SubTaskCount(Task(p), false), 2);
    EXPECT_EQ(caches.BranchBuilds(), builds + 1);
    // So does a completion.
    Form->FView->SetHideCompleted(false);
    Task(c3)->SetCompletion(100);
    Form->ToDosVTBeforePaint();
    // (its own subtask follows it)
    EXPECT_EQ(caches.SubTaskCount(Task(p), true), 4);
    // Showing completed tasks again and the completion both fall before one paint, so they cost
    // one build together. With the one for hiding that makes two.
    EXPECT_EQ(caches.BranchBuilds(), builds + 2);
}

// Changed completions move the counts of the branches above the task; they
// match the counts built from nothing after each step, with completed tasks
// counted and hidden alike.
TEST_F(ToDosRefreshTest, subTaskCountsFollowChangedCompletionsAsAFullCountWould) {
    // Two levels under the parent and a second root without children. A change to a grandchild has
    // to reach both branches above it, and one to the other root none.
    const qint64 p = InsertToDo(QStringLiteral("parent"));
    const qint64 c1 = InsertToDo(QStringLiteral("child one"), p);
    const qint64 g1 = InsertToDo(QStringLiteral("grandchild one"), c1);
    const qint64 g2 = InsertToDo(QStringLiteral("grandchild two"), c1, 100, Now);
    const qint64 c2 = InsertToDo(QStringLiteral("child two"), p);
    const qint64 r = InsertToDo(QStringLiteral("other root"));
    Open();
    TToDosCaches& caches = Form->Caches();
    const std::vector<qint64> all = {p, c1, g1, g2, c2, r};
    // Collects all three answers for each task, so that one comparison covers the whole tree.
    const auto counts = [&](TToDosCaches& C) {
        std::vector<std::tuple<int, int, bool>> out;
        for (qint64 id : all)
            out.emplace_back(C.SubTaskCount(Task(id), false), C.SubTaskCount(Task(id), true), C.HasReadOnlyBelow(*Task(id)));
        return out;
    };
    // The steps complete and reopen tasks with and without children, and one sets a partial value.
    // The turn with completed tasks hidden starts from the completions the first turn left behind.
    const std::vector<std::pair<qint64, int>> steps = {{g1, 100}, {g2, 0}, {c1, 40}, {g1, 0}, {c2, 100}, {r, 100}};
    for (const bool hide : {false, true}) {
        Form->FView->SetHideCompleted(hide);
        for (const auto& [id, completion] : steps) {
            Form->ToDosVTBeforePaint();
            // Makes the caches build their counts before the change. With nothing built, the
            // counts after it would come from a new build and show nothing about following a
            // change.
            counts(caches);
            const int builds = caches.BranchBuilds();
            Task(id)->SetCompletion(completion);
            Form->ToDosVTBeforePaint();
            // Starts with nothing kept, so its answers are a full count of the tasks as they are
            // now.
            TToDosCaches fresh(*Form);
            EXPECT_EQ(counts(caches), counts(fresh)) << "hide " << hide << ", task " << id << " at " << completion;
            // A step may move the counts in place or build them once more, but not more often.
            EXPECT_LE(caches.BranchBuilds(), builds + 1);
        }
        // A new stamp alone leaves the counts as they are.
        Form->ToDosVTBeforePaint();
        counts(caches);
        const int builds = caches.BranchBuilds();
        Task(c1)->SetTitle(QStringLiteral("child one renamed"));
        Form->ToDosVTBeforePaint();
        TToDosCaches fresh(*Form);
        EXPECT_EQ(counts(caches), counts(fresh));
        // A new title gives the task a later stamp but changes no count, so not one build is
        // allowed.
        EXPECT_EQ(caches.BranchBuilds(), builds);
    }
}

TEST_F(ToDosRefreshTest, hintAndLinkTextsAreBuiltAgainOnlyForAnotherStampOrLink) {
    const qint64 a = InsertToDo(QStringLiteral("alpha"));
    Open();
    TToDosCaches& caches = Form->Caches();
    TToDo& task = *Task(a);
    const QString first = caches.HintText(task);
    EXPECT_TRUE(first.contains(QStringLiteral("alpha")));
    // A new title gives the task a new stamp, by which the kept hint is seen to be out of date.
    task.SetTitle(QStringLiteral("alpha renamed"));
    EXPECT_TRUE(caches.HintText(task).contains(QStringLiteral("renamed")));
    // A link of another database names nothing here.
    EXPECT_EQ(caches.LinkText(QStringLiteral("vexa://other.vexa/todo/1")), QString());
    // The link is remembered although its text is empty, so the pair of link and text always
    // belongs together.
    EXPECT_EQ(caches.FHintURL, QStringLiteral("vexa://other.vexa/todo/1"));
    Form->ClearCaches();
    EXPECT_TRUE(caches.FHintURL.isEmpty());
    EXPECT_TRUE(caches.FHintText.isEmpty());
    EXPECT_TRUE(caches.FCellTexts.isEmpty());
}

TEST_F(ToDosRefreshTest, scrollingAPaintedViewOfTenThousandTasksOnALocalFileRunsNoStatement) {
    Open();
    // Ten thousand tasks in the window's list, a tenth of them subtasks.
    TToDoList& list = Tasks();
    // The list is filled in memory and nothing is stored, so a statement during scrolling could
    // not even find these tasks. The case is about statements being run at all.
    list.Clear();
    for (int i = 0; i < 10000; ++i) {
        auto* task = static_cast<TToDo*>(list.Add(std::make_unique<TToDo>(list, TVexaItem::TForLoading{})));
        task->SetidItem(NewItemID(itToDo));
        task->SetidList(ListID);
        task->SetTitle(QStringLiteral("task %1").arg(i, 5, 10, QChar(u'0')));
        // Task 9 goes under task 8, task 19 under task 18 and so on, which gives 1000 subtasks.
        // This relies on Add putting each task at the end, so that i - 1 is the one made just
        // before.
        if (i % 10 == 9) task->SetidParent(list.Get(i - 1)->idItem());
        // Tasks 0, 3, 6 and so on are completed and the others have no completion, so the counts
        // have both kinds to deal with.
        task->SetCompletion(i % 3 == 0 ? 100 : -1);
    }
    Settings::ToDos::FilterType = 0;
    Form->FView->SetViewMode(1);
    Form->LoadToDos(false, QString());
    Form->ToDosVT->expandAll();
    int statements = 0;
    // Set after the load and the expanding, whose statements are not the subject. The first three
    // offenders are printed, and further ones are only counted so that the output stays readable.
    SetSQLStepHookForTesting([&](const QString& Line) {
        if (Line.contains(QStringLiteral("Prep "))) {
            if (statements < 3) ADD_FAILURE() << Line.toStdString();
            ++statements;
        }
    });
    QScrollBar* bar = Form->ToDosVT->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (int step = 0; step <= 10; ++step) {
        // Eleven positions from the top to the very end. Multiplying before dividing keeps the
        // steps even: at a maximum of 1005, step 5 gives 502.
        bar->setValue(bar->maximum() * step / 10);
        // repaint draws at once, while update would leave the painting to the event loop, which
        // does not run in this loop.
        Form->ToDosVT->viewport()->repaint();
        // What the delegate asks of every shown row.
        for (int y = 0; y < Form->ToDosVT->viewport()->height(); y += 10) {
            const QModelIndex node = Form->ToDosVT->indexAt(QPoint(5, y));
            if (TToDo* task = Form->ToDoOfNode(node)) {
                Form->Caches().SubTaskCount(node, false);
                for (char kind : {'c', 'e', 'u'}) Form->Caches().CellText(kind, *task);
            }
        }
    }
    SetSQLStepHookForTesting({});
    EXPECT_EQ(statements, 0);
    // The rows go before the tasks they refer to, so that no row is left to ask a deleted task.
    Form->FToDosModel->removeRows(0, Form->FToDosModel->rowCount());
    list.Clear();
}

} // namespace

namespace {

TEST_F(ToDosRefreshTest, theDescriptionTakesTagsAndSpellingAndTheWindowPaintsTheListsSplitter) {
    const int spelling = Settings::Options::SpellCheckModules.Get();
    // Bit 4 alone is set here and the description must check its spelling. Further down 0x7FFF
    // without that bit, 0x7FEF, sets the other fourteen, which shows that the window looks at this
    // one bit.
    Settings::Options::SpellCheckModules = 1 << 4;
    Open();
    EXPECT_TRUE(Form->NotesMem->LiveSpelling());
    EXPECT_TRUE(Form->NotesMem->Capitalizeable());
    EXPECT_TRUE(bool(Form->NotesMem->OnInputTag));
    Settings::Options::SpellCheckModules = 0x7FFF & ~(1 << 4);
    // The setting is read again by the data update, so changing it alone does not reach the field.
    Form->UpdateData();
    EXPECT_FALSE(Form->NotesMem->LiveSpelling());
    // The setting had a value before this case, so that one is put back by hand.
    Settings::Options::SpellCheckModules = spelling;
    // The handle between the lists and the tasks is the window's drawing:
    // the lists' background with a line at its left.
    QWidget* handle = Form->Splitter2->handle(1);
    ASSERT_NE(handle, nullptr);
    const QImage image = handle->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The line is at the left edge, so the pixel is taken at the far right, halfway down. The size
    // comes from the image because a grab may have more pixels than the widget has units.
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() / 2),
              Form->ListsVT->palette().color(QPalette::Base));
}

} // namespace
