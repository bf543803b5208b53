// The tasks module window on the embedded database and offscreen widgets:
// the alert flags, the selection operations, the status line, the loads
// with their filters, the search box, and the lists tree's counts,
// commands and drops.
#include "modules/todo/ToDosFrm.h"
#include "modules/frames/CalendarDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "modules/calendar/tests/ErrorBoxes.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/ModuleViews.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/UIValues.h"
#include "modules/frames/SyncThr.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDosTreeView.h"
#include "modules/todo/tests/ToDosTreeRows.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

using vexatest::ToDoDBTest;

// Fixture for the window tests. The window takes its database, settings, clock and language texts
// from process-wide places, so SetUp() puts known values there and TearDown() undoes them in a set
// order. A test typically inserts its rows first and then calls Open(), which builds the window
// and loads it; rows inserted later need a further load to show up.
class ToDosFormTest : public ToDoDBTest {
protected:
    void SetUp() override {
        // The base fixture has to run first, because the database file opened below and the ListID
        // the tests use come from it.
        ToDoDBTest::SetUp();
        // The assertions depend on these texts: 244 and 1747 build the status line, 209 and 208
        // the grey "Search in All fields", and 215 is the message expected when a read-only list
        // is to be deleted.
        SetLangTexts({{179, QStringLiteral("Me")}, {208, QStringLiteral("All fields")},
                      {209, QStringLiteral("Search in")}, {244, QStringLiteral("Items: %d")},
                      {1747, QStringLiteral("Found")}, {1725, QStringLiteral("Selected")},
                      {1901, QStringLiteral("Due")}, {1902, QStringLiteral("Title")}, {1918, QStringLiteral("Start")},
                      {226, QStringLiteral("Notes")}, {899, QStringLiteral("(none)")},
                      {3955, QStringLiteral("New list")}, {3956, QStringLiteral("Delete?")},
                      {215, QStringLiteral("Read-only")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        // The window is constructed without a database argument and works on the main database, so
        // this must be set before Open(). A plain pointer is handed over; Program stays the owner.
        SetMainDatabase(Program.get());
        // With -1 the row focused in the lists tree decides which tasks are loaded. Values from 0
        // up replace that choice with a filter, as the load tests show.
        Settings::ToDos::FilterType = -1;
        Settings::ToDos::FindField = 0;
        Settings::ToDos::FindWithParents = true;
        Settings::ToDos::QuickAdd = true;
        Settings::ToDos::ShowCount = true;
        // Seven days keep tasks completed at Now visible. At 0 a load leaves completed tasks out,
        // which two load tests use on purpose.
        Settings::ToDos::DeleteCompletedDaysAfter = 7;
        Settings::ToDos::DateMode = 0;
        Settings::Statusbar::ItemsInViewShow = true;
        HidePrivateInModule[miToDo] = false;
        UIValues::SearchHistory::ToDoFind = QStringList();
        // Messages from error boxes are collected in Errors. A test that provokes one has to check
        // and clear the list, because TearDown() fails on whatever is left in it.
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
        Ticks = 100000;
        // The shell reads its time from Ticks, so a test moves the clock by adding to it and needs
        // no real waiting. The lambda holds this fixture, which is why TearDown() removes it
        // again.
        SetShellTickSource([this] { return Ticks; });
    }
    void TearDown() override {
        // The window goes first, while the database, the hooks and the clock it may still use are
        // in place. The refresh threads are stopped next, also ahead of the database.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        ListDialogs.reset();
        TToDosForm::ModifiersHook = nullptr;
        TToDosForm::LoadLogHook = nullptr;
        // The undo stack is a static member and outlives the window, so without this reset one
        // test's undo steps would reach the next.
        TToDosForm::ToDosUndoStack.reset();
        SetShellTickSource({});
        // The loop works because these three settings share one type; a braced list cannot mix
        // pointer types, so the settings of another type are reset one by one below.
        for (auto* s : {&Settings::ToDos::FilterType, &Settings::ToDos::FindField, &Settings::ToDos::DateMode})
            s->Reset();
        Settings::ToDos::FindWithParents.Reset();
        Settings::ToDos::QuickAdd.Reset();
        Settings::ToDos::ShowCount.Reset();
        Settings::Statusbar::ItemsInViewShow.Reset();
        UIValues::SearchHistory::ToDoFind = QStringList();
        // The global pointer is cleared before the object behind it is destroyed, so it never
        // dangles.
        SetMainDatabase(nullptr);
        Program.reset();
        // Checked once the window and its threads are gone, so an error raised while they shut
        // down fails the test as well.
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        ToDoDBTest::TearDown();
    }

    // Every list dialog is answered as the user would: the name typed and
    // OK, or Cancel without a name.
    void AnswerListDialogs(const QString& Name) {
        // Counting restarts with each call, and the new timer replaces the old one together with
        // the name it would have typed. A test can therefore cancel one dialog and confirm the
        // next, expecting 1 both times.
        ListDialogsShown = 0;
        ListDialogs = std::make_unique<QTimer>();
        // The command that opens the dialog does not return until the dialog is closed, so the
        // answer has to come from a timer that fires inside the dialog's own event loop.
        QObject::connect(ListDialogs.get(), &QTimer::timeout, [this, Name] {
            TCalendarDialog* d = vexauitest::VisibleTopLevel<TCalendarDialog>();
            // The timer keeps firing every 10 ms and may find the same dialog again before it has
            // gone. The property marks it as answered, so it is clicked and counted once.
            if (!d || d->property("Answered").toBool()) return;
            d->setProperty("Answered", true);
            ++ListDialogsShown;
            if (Name.isEmpty()) {
                d->CancelBtn->click();
                return;
            }
            d->NameEd->setText(Name);
            d->OKBtn->click();
        });
        ListDialogs->start(10);
    }
    void Open() {
        Form = std::make_unique<TToDosForm>();
        // The flag is static, so a change noted during an earlier test would otherwise carry over
        // into this window.
        TToDosForm::ToDosChanged = false;
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
    }
    // The task rows as "  " per level + title ("#k" a header, "+" the quick-add row).
    QStringList Rows() const { return ToDosTreeRows(*Form); }
    // Strips the indentation, drops the quick-add row and the headers, and sorts. It therefore
    // tells which tasks are shown but not where; tests about order or nesting use Rows(). The sort
    // is case-sensitive, and expected lists have to be in the same order.
    QStringList Titles() const {
        QStringList out;
        for (const QString& row : Rows())
            if (const QString t = row.trimmed(); t != u"+" && !t.startsWith(u'#')) out << t;
        out.sort();
        return out;
    }
    // Top-level rows come out unindented and their children with two leading spaces, so a list
    // must be looked up as "  Work" and an account as "Cloud". The add row at the end of the tree
    // is included.
    QStringList ListRows() const {
        QStringList out;
        for (int r = 0; r < Form->FListsModel->rowCount(); ++r) {
            const QModelIndex top = Form->FListsModel->index(r, 0);
            out << top.data().toString();
            for (int c = 0; c < Form->FListsModel->rowCount(top); ++c)
                out << QStringLiteral("  ") + Form->FListsModel->index(c, 0, top).data().toString();
        }
        return out;
    }
    // Looked up anew on each call, since a model index should not be kept across a reload of the
    // lists.
    QModelIndex ListRow(qint64 id) const { return FindNodeByID(Form->ListsVT, id); }
    QModelIndex AccountRow(qint32 id) const {
        for (int r = 0; r < Form->FListsModel->rowCount(); ++r) {
            const QModelIndex top = Form->FListsModel->index(r, 0);
            // The null check passes over top-level rows that carry no account. When the account
            // has no row, the result is an invalid index, which FocusList() reports as a failure.
            if (TAccount* a = NodeObject(top).Account; a && a->idAccount() == id) return top;
        }
        return {};
    }
    void FocusList(const QModelIndex& node) {
        // A failed assertion leaves just this helper, not the calling test, which then runs on
        // with the old focus.
        ASSERT_TRUE(node.isValid());
        Form->ListsVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
        // Calls the timer's handler directly, so the tasks of the new row are loaded on return and
        // the test need not sit out the 200 ms delay.
        Form->ShowToDosTimerTimer();
    }
    void SelectTasks(const QList<qint64>& IDs) {
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        SelectNodesByIDList(Form->ToDosVT, ids);
    }
    qint64 Count(const QString& sql) { return Int(sql); }
    // Account 1 is already in the fixture database, so tests add their second account under
    // another id, 7 throughout.
    qint32 InsertAccount(qint32 id, const QString& name) {
        Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (%1, '%2', current_timestamp)")
                 .arg(id)
                 .arg(name));
        return id;
    }
    void SetFind(const QString& text) {
        // Changing the text normally starts the delayed search, and clearing it loads at once.
        // With the signals blocked the text changes and nothing else happens, so the test must
        // start the load itself through LoadLists() or ApplySearch().
        Form->FindCB->blockSignals(true);
        Form->FindCB->setText(text);
        Form->FindCB->blockSignals(false);
    }
    // A drop of the selected rows of the lists tree (Mode 1 above, 2 on, 3 below).
    void DropLists(const QModelIndex& Target, int Mode, bool Copy) {
        // The drag data is made from the current selection, so the row to be dragged has to be
        // focused before this call. The helper owns the data and frees it after the drop.
        std::unique_ptr<QMimeData> data(Form->ListsDragData());
        ASSERT_TRUE(data);
        Form->ListsVTDragDrop(data.get(), Target, Mode, Copy);
    }

    // The view belongs to the form, so this may be called only after Open().
    TToDoView* FView() const { return Form->FView.get(); }

    // Declared ahead of Form: members are destroyed in reverse order, so the window would go
    // before its database even without the explicit resets.
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TToDosForm> Form;
    // Stands before Boxes, which is given this list in SetUp(), and is therefore destroyed after
    // it.
    QStringList Errors;
    std::unique_ptr<QTimer> ListDialogs;
    int ListDialogsShown = 0;
    std::unique_ptr<TErrorBoxes> Boxes;
    quint64 Ticks = 0;
};

// Counts the posted window messages of one type.
class TMessageCounter : public QObject {
public:
    // The filter sees a posted message when it is delivered, not when it is posted. Tests must
    // flush the queue with sendPostedEvents() before they read Count.
    TMessageCounter(QObject* Target, int Type) : FType(Type) { Target->installEventFilter(this); }
    int Count = 0;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (int(Event->type()) == FType) ++Count;
        // The base class returns false, so the message still reaches the window and is handled as
        // usual while it is counted.
        return QObject::eventFilter(Watched, Event);
    }

private:
    int FType;
};

// ---- The window ------------------------------------------------------------------------

TEST_F(ToDosFormTest, theWindowHasItsPartsAndTimersNamed) {
    Open();
    // The search goes by widget type and object name, so renaming a part fails here with the
    // missing name in the message.
    for (const char* name : {"TBXToolbar1", "TopPan", "TopTB", "Top2TB", "ListsPan", "ToDosPan", "PreviewPnl", "ListsVT",
                             "ToDosVT", "ToDosAddNewVT", "KanbanFrame1", "FindCB", "FindLbl", "PageControl1",
                             "NotesTS", "UserFieldsTS", "AttachmTS", "ReferencesTS", "AssigneeFrame2"})
        EXPECT_NE(Form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"ToDoPM", "FieldsPM", "ListPM", "FindFieldsPM", "AddPM", "CustomizedPM", "CustToolbarPM",
                             "FiltersPM", "AddNewListPM"})
        EXPECT_NE(Form->findChild<QMenu*>(QString::fromLatin1(name)), nullptr) << name;
    // Besides the delays, this checks that no timer is running after Open(), which means that
    // opening the window leaves no delayed load behind.
    const std::pair<const char*, int> timers[] = {{"ShowToDoTimer", 200}, {"ShowToDosTimer", 200}, {"EditAddNewTimer", 100},
                                                  {"FindTimer", 300},     {"ScrollTimer", 25}};
    for (const auto& [name, ms] : timers) {
        auto* timer = Form->findChild<QTimer*>(QString::fromLatin1(name));
        ASSERT_NE(timer, nullptr) << name;
        EXPECT_EQ(timer->interval(), ms) << name;
        EXPECT_FALSE(timer->isActive()) << name;
    }
    EXPECT_NE(Form->GetUndoStack(), nullptr);
}

TEST_F(ToDosFormTest, alertsSetTheFlagsAndOnlyListAndCategoryChangesPostTheListsReload) {
    Open();
    TMessageCounter reloads(Form.get(), WM_TODOS_RELOAD);
    TMessageCounter merges(Form.get(), WM_TODOS_SYNCFINISHED);
    // These flags are static as well. They are cleared after Open() so that a true value below can
    // come only from the alerts.
    TToDosForm::ContactsChanged = TToDosForm::CategoriesChanged = TToDosForm::ToDoFieldsChanged = false;
    TToDosForm::ToDosEventAlert(QStringLiteral("CONTACT"));
    EXPECT_TRUE(TToDosForm::ContactsChanged);
    TToDosForm::ToDosEventAlert(QStringLiteral("CATEGORY"));
    EXPECT_TRUE(TToDosForm::CategoriesChanged);
    TToDosForm::ToDosEventAlert(QStringLiteral("TODOLIST"));
    TToDosForm::ToDosEventAlert(QStringLiteral("TASKFIELD"));
    EXPECT_TRUE(TToDosForm::ToDoFieldsChanged);
    TToDosForm::ToDosEventAlert(QStringLiteral("SOMETHING"));
    // The alerts post their messages, so both counters stand at 0 until this flush. The five
    // alerts then amount to two list reloads and one WM_TODOS_SYNCFINISHED.
    QCoreApplication::sendPostedEvents(Form.get());
    EXPECT_EQ(reloads.Count, 2);
    EXPECT_EQ(merges.Count, 1);
    // A hidden window only notes the change.
    Form->hide();
    TToDosForm::ToDosChanged = false;
    TToDosForm::ToDosEventAlert(QStringLiteral("TODO"));
    TToDosForm::ToDosEventAlert(QStringLiteral("TODOLIST"));
    QCoreApplication::sendPostedEvents(Form.get());
    EXPECT_TRUE(TToDosForm::ToDosChanged);
    EXPECT_EQ(reloads.Count, 2);
}

TEST_F(ToDosFormTest, theDefaultListOfAReadOnlySelectionIsTheAccountsDefaultCreatedWhenMissing) {
    InsertAccount(7, QStringLiteral("Cloud"));
    // The 0 in third place makes the list read-only, which the assertion on
    // IsSelectedListReadOnly() confirms before the real check.
    const qint32 locked = InsertList(QStringLiteral("Locked"), -1, 0, 7);
    const qint32 home = ListID;
    Open();
    FocusList(ListRow(home));
    EXPECT_EQ(Form->GetDefaultidList(), home);
    FocusList(ListRow(locked));
    ASSERT_TRUE(Form->IsSelectedListReadOnly());
    const qint64 before = Count(QStringLiteral("select count(*) from TODOLISTS where IDACCOUNT=7"));
    // This getter can write to the database. Account 7 was given just the locked list, so the call
    // has to insert a writable one there: the count rises by one and the returned id belongs to
    // account 7, not to the home account.
    const qint32 made = Form->GetDefaultidList();
    EXPECT_NE(made, locked);
    EXPECT_GT(made, 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOLISTS where IDACCOUNT=7")), before + 1);
    EXPECT_EQ(Count(QStringLiteral("select IDACCOUNT from TODOLISTS where IDTODOLIST=%1").arg(made)), 7);
}

TEST_F(ToDosFormTest, anEmptyListsTreeAnswersAccountOneAndTheSelectionFallsBackToTheRememberedTask) {
    Open();
    // With no rows there is neither a selection nor an account to read, so the account id falls
    // back to 1 and the list to null.
    Form->FListsModel->Clear();
    EXPECT_EQ(Form->GetSelectedAccountID(), 1);
    EXPECT_EQ(Form->GetSelectedList(), nullptr);
    // The remembered task of the selected list, only when not for edit.
    Form->LoadLists(QString());
    const qint64 task = InsertToDo(QStringLiteral("Remembered"));
    Exec(QStringLiteral("update TODOLISTUSERDATA set SELECTEDTODO=%1 where IDTODOLIST=%2").arg(task).arg(ListID));
    FocusList(ListRow(ListID));
    // Both the selection and the current row are emptied, so the id can come only from
    // SELECTEDTODO. Asked for an edit (true), GetSelection() must return nothing, or a command
    // could change a task the user has not selected.
    Form->ToDosVT->selectionModel()->clear();
    Form->ToDosVT->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    EXPECT_EQ(Form->GetSelection(false), QString::number(task));
    EXPECT_EQ(Form->GetSelection(true), QString());
}

TEST_F(ToDosFormTest, theStatusLineCountsSearchParentsApart) {
    const qint64 top = InsertToDo(QStringLiteral("Project"));
    const qint64 mid = InsertToDo(QStringLiteral("Phase"), top);
    InsertToDo(QStringLiteral("alpha one"), mid);
    InsertToDo(QStringLiteral("alpha two"), mid);
    InsertToDo(QStringLiteral("alpha three"));
    InsertToDo(QStringLiteral("Other"));
    Open();
    FView()->SetViewMode(1);
    SetFind(QStringLiteral("alpha"));
    Form->LoadLists(QString());
    // "alpha" matches three of the six tasks. Project and Phase are loaded just as ancestors of
    // two matches and are noted in FQFParents, while Other stays out. The tree thus holds 3 + 2 =
    // 5 tasks, and the status line gives 5 items but 3 found.
    EXPECT_EQ(Form->FQFParents.size(), 2);
    EXPECT_EQ(Form->CountToDos(false), 5);
    EXPECT_EQ(Form->property("StatusText").toString(), QStringLiteral("Items: 5      Found: 3"));
}

TEST_F(ToDosFormTest, aFindFieldTheViewNoLongerShowsFallsBackToAllFields) {
    Open();
    // No field has this id, so LanguageChanged() writes 0 back to the setting and rebuilds the
    // grey text to match.
    Settings::ToDos::FindField = 4711;
    Form->LanguageChanged();
    EXPECT_EQ(int(Settings::ToDos::FindField), 0);
    EXPECT_EQ(Form->FindCB->GrayText(), QStringLiteral("Search in All fields"));
    // A menu position that holds no field item falls back too.
    Settings::ToDos::FindField = -40;
    Form->LanguageChanged();
    EXPECT_EQ(int(Settings::ToDos::FindField), 0);
    // Negative values are positions in the field menu. This one exists and must survive, which
    // shows that the fallback above was due to the missing item and not to the sign.
    Settings::ToDos::FindField = -1;
    Form->LanguageChanged();
    EXPECT_EQ(int(Settings::ToDos::FindField), -1);
    EXPECT_EQ(Form->FindCB->GrayText(), QStringLiteral("Search in Start"));
}

// ---- Loading ----------------------------------------------------------------------------

class ToDosLoadTest : public ToDosFormTest {
protected:
    // One fixture database: two lists in account 1, one in account 7.
    void Build() {
        // Must run before Open(). It leaves eight tasks: six in Home, "Follow up" in Work and "Far
        // away" in Remote.
        Home = ListID;
        Work = InsertList(QStringLiteral("Work"));
        InsertAccount(7, QStringLiteral("Cloud"));
        Remote = InsertList(QStringLiteral("Remote"), -1, -1, 7);
        const qint64 plan = InsertToDo(QStringLiteral("Plan"), 0, -1, 0, Home);
        InsertToDo(QStringLiteral("Plan step"), plan, -1, 0, Home);
        // 100 together with Now makes a completed task; -1 together with 0 makes an open one.
        InsertToDo(QStringLiteral("Done at home"), 0, 100, Now, Home);
        const qint64 urgent = InsertToDo(QStringLiteral("Urgent"), 0, -1, 0, Home);
        Exec(QStringLiteral("update TODOS set PRIORITY=3 where IDTODO=%1").arg(urgent));
        const qint64 follow = InsertToDo(QStringLiteral("Follow up"), 0, -1, 0, Work);
        // The task that carries FOLLOWUPID is the one filter 2 shows. Plan, to which it points,
        // stays out.
        Exec(QStringLiteral("update TODOS set FOLLOWUPID=%1 where IDTODO=%2").arg(plan).arg(follow));
        // Subtasks live in their parent's list: a completed parent, which the
        // filters can hide while its open subtask stays.
        const qint64 hidden = InsertToDo(QStringLiteral("Hidden parent"), 0, 100, Now, Home);
        InsertToDo(QStringLiteral("Orphan step"), hidden, -1, 0, Home);
        InsertToDo(QStringLiteral("Far away"), 0, -1, 0, Remote);
    }
    qint32 Home = 0, Work = 0, Remote = 0;
};

TEST_F(ToDosLoadTest, theFiltersDecideWhichTasksAreShown) {
    Build();
    Open();
    FView()->SetViewMode(1);
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
        QStringList Shown;
    };
    // The cases share one window and run in this order, each building on the settings left by the
    // one before. Moving or removing a case can change the result of those after it.
    const Case cases[] = {
        {"the selected list",
         [&] { FocusList(ListRow(Home)); },
         {"Hidden parent", "Orphan step", "Plan", "Plan step", "Urgent", "Done at home"}},
        {"an account node shows all its lists",
         [&] { FocusList(AccountRow(1)); },
         {"Done at home", "Follow up", "Hidden parent", "Orphan step", "Plan", "Plan step", "Urgent"}},
        {"filter 0: every list",
         [&] {
             // The focus is still on account 1, yet "Far away" from account 7 appears: this filter
             // overrides the selected row.
             Settings::ToDos::FilterType = 0;
             Form->LoadLists(QString());
         },
         {"Done at home", "Far away", "Follow up", "Hidden parent", "Orphan step", "Plan", "Plan step", "Urgent"}},
        {"filter 1: important", [&] {
             Settings::ToDos::FilterType = 1;
             Form->LoadToDos(false, QString());
         }, {"Urgent"}},
        {"filter 2: follow-up", [&] {
             Settings::ToDos::FilterType = 2;
             Form->LoadToDos(false, QString());
         }, {"Follow up"}},
        {"filter 3 with hide-completed: only completed", [&] {
             Settings::ToDos::FilterType = 3;
             // Hiding is switched on to show that filter 3 wins over it; otherwise this case would
             // come out empty.
             FView()->SetHideCompleted(true);
             Form->LoadToDos(false, QString());
         }, {"Done at home", "Hidden parent"}},
        {"no completed tasks without a delay", [&] {
             Settings::ToDos::FilterType = 0;
             // Hiding is switched off again, so the delay of 0 alone accounts for the two
             // completed tasks that are missing: 8 - 2 = 6.
             FView()->SetHideCompleted(false);
             Settings::ToDos::DeleteCompletedDaysAfter = 0;
             Form->LoadToDos(false, QString());
         }, {"Far away", "Follow up", "Orphan step", "Plan", "Plan step", "Urgent"}},
    };
    for (const Case& c : cases) {
        c.Arrange();
        QStringList shown = c.Shown;
        // Titles() returns sorted text, so the expected titles, written in any order, are sorted
        // the same way.
        shown.sort();
        EXPECT_EQ(Titles(), shown) << c.Name << ": " << Rows().join(u'|').toStdString();
    }
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(ToDosLoadTest, aSubtaskWhoseParentIsFilteredOutSitsAtTheRoot) {
    Build();
    Open();
    FView()->SetViewMode(1);
    FocusList(ListRow(Home));
    // Without a delay completed tasks never show (the parent here).
    Settings::ToDos::DeleteCompletedDaysAfter = 0;
    Form->LoadToDos(false, QString());
    const QStringList rows = Rows();
    // The match is on the whole row, indentation included. "Orphan step" without spaces is at the
    // root because its parent is hidden, while "  Plan step" is still one level below Plan.
    EXPECT_TRUE(rows.contains(QStringLiteral("Orphan step"))) << rows.join(u'|').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("  Plan step"))) << rows.join(u'|').toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral("Hidden parent")));
    EXPECT_EQ(rows.first(), QStringLiteral("+"));
}

TEST_F(ToDosLoadTest, searchShowsNonMatchingAncestorsOnlyWithParentsAndHidesListsWithoutAMatch) {
    Build();
    Open();
    FocusList(AccountRow(1));
    FView()->SetViewMode(1);
    SetFind(QStringLiteral("step"));
    Form->LoadLists(QString());
    // "step" occurs in two tasks of Home and in none of Work or Remote. Work disappears, and so
    // does the whole account Cloud, whose one list has no match.
    EXPECT_FALSE(ListRows().contains(QStringLiteral("  Work"))) << ListRows().join(u'|').toStdString();
    EXPECT_FALSE(ListRows().contains(QStringLiteral("Cloud")));
    // Plan and Hidden parent only as parents.
    EXPECT_EQ(Titles(), (QStringList{"Hidden parent", "Orphan step", "Plan", "Plan step"}));
    EXPECT_EQ(Form->FQFParents.size(), 2);
    // The ancestors noted by the previous load must be dropped too, not merely left out of the
    // tree, so FQFParents is checked along with the titles.
    Settings::ToDos::FindWithParents = false;
    Form->LoadToDos(false, QString());
    EXPECT_EQ(Titles(), (QStringList{"Orphan step", "Plan step"}));
    EXPECT_TRUE(Form->FQFParents.isEmpty());
}

TEST_F(ToDosLoadTest, theQuickAddRowFollowsTheFilterAndTheLastDefaultTemplateFillsIt) {
    Build();
    TTemplateList templates(*DB);
    for (const char* title : {"From first", "From second"}) {
        TTemplate* t = templates.AddNew();
        t->SetTemplateType(ttToDo);
        t->SetName(QString::fromLatin1(title));
        // A template's text holds Name=Value lines; this one gives the quick-add row its title.
        t->SetText({QStringLiteral("Title=%1").arg(QString::fromLatin1(title))});
        t->SetDefault(false);
        t->Store(false);
    }
    // Both marked default: the later one in the template order wins.
    Exec(QStringLiteral("update TEMPLATES set TEMPLATEDEFAULT=1 where TEMPLATETYPE=0"));
    Open();
    FocusList(ListRow(Home));
    // FAddNewList holds the draft task behind the "+" row. The filter shapes it further down:
    // filter 1 sets its priority to 2, and filter 2 removes the row altogether.
    ASSERT_EQ(Form->FAddNewList->Count(), 1);
    EXPECT_TRUE(Form->FAddNewIsFromTemplate);
    EXPECT_EQ(Form->FAddNewList->Get(0)->Title(), QStringLiteral("From second"));
    EXPECT_EQ(Rows().first(), QStringLiteral("+"));
    Settings::ToDos::FilterType = 1;
    Form->LoadToDos(false, QString());
    EXPECT_EQ(Form->FAddNewList->Get(0)->Priority(), 2);
    Settings::ToDos::FilterType = 2;
    Form->LoadToDos(false, QString());
    EXPECT_FALSE(Rows().contains(QStringLiteral("+")));
}

TEST_F(ToDosLoadTest, afterALoadTheSelectionIsRestoredAndTheRememberedIdsAreCleared) {
    Build();
    Open();
    FView()->SetViewMode(1);
    FocusList(ListRow(Home));
    TToDo* pick = nullptr;
    for (qsizetype i = 0; i < FView()->ToDos().Count(); ++i)
        if (FView()->ToDos().Get(i)->Title() == u"Urgent") pick = FView()->ToDos().Get(i);
    ASSERT_TRUE(pick);
    Form->LoadToDos(false, QString::number(pick->idItem()));
    // The id is used up by the load. If it stayed, a later load would jump back to this task.
    EXPECT_TRUE(Form->FSelectedID.isEmpty());
    // Compared by address: a load with false keeps the task objects in the view, so the pointer
    // taken before it is still valid.
    EXPECT_EQ(Form->GetFocusedToDo(), pick);
    // Without a selection the first task row is focused, never the quick-add row.
    Form->LoadToDos(false, QString());
    ASSERT_TRUE(Form->ToDosVT->currentIndex().isValid());
    // The quick-add row is the first row of the tree, so taking simply the first one would be
    // wrong. The mark is read from column 0, whichever column is current.
    EXPECT_FALSE(IsAddNewNode(Form->ToDosVT->currentIndex().siblingAtColumn(0)));
}

TEST_F(ToDosLoadTest, theLoadEndsItsUpdatesAndLogLinesWhenTheSortFails) {
    Build();
    QStringList log;
    TToDosForm::LoadLogHook = [&](const QString& Line) { log << Line; };
    Open();
    // The sort fields are numbers written as text. This one cannot be converted, so the load
    // throws halfway through.
    FView()->SetSortFields({QStringLiteral("not a number")});
    // Open() has already logged its own loads, so the log starts afresh for the failing one.
    log.clear();
    EXPECT_ANY_THROW(Form->LoadToDos(false, QString()));
    // All of this has to be undone although an exception leaves the load. Otherwise the window
    // would count as loading for good, and a tree with its updates disabled would no longer
    // repaint.
    EXPECT_FALSE(Form->FLoading);
    EXPECT_EQ(Form->FTreeUpdates, 0);
    EXPECT_EQ(log, (QStringList{"Loading", "Loading end"}));
    EXPECT_TRUE(Form->ToDosVT->updatesEnabled());
}

TEST_F(ToDosLoadTest, rowsFollowTheViewsOrderUnderTheirParentsAndTheQuickAddRowStaysFirst) {
    Build();
    // Inserted as c, a, b, so the order of insertion cannot pass for a sorted one.
    for (const char* title : {"c third", "a first", "b second"}) InsertToDo(QString::fromLatin1(title), 0, -1, 0, Home);
    Open();
    FView()->SetViewMode(1);
    FView()->SetSortFields({QStringLiteral("306")});
    FocusList(ListRow(Home));
    QStringList top;
    for (const QString& row : Rows())
        if (!row.startsWith(u' ')) top << row;
    // The order ignores case: "c third" comes before "Done at home", whereas a case-sensitive sort
    // would put the capitals first. Subtasks are left out above because they follow their parents,
    // not the overall order.
    EXPECT_EQ(top, (QStringList{"+", "a first", "b second", "c third", "Done at home", "Hidden parent", "Plan",
                                "Urgent"}))
        << Rows().join(u'|').toStdString();
}

TEST_F(ToDosLoadTest, groupedByDayTheHeadersKeepTheirOrderAndRowsSortInsideThem) {
    Build();
    const qint64 b = InsertToDo(QStringLiteral("b tomorrow"), 0, -1, 0, Home);
    const qint64 a = InsertToDo(QStringLiteral("a tomorrow"), 0, -1, 0, Home);
    const qint64 z = InsertToDo(QStringLiteral("z today"), 0, -1, 0, Home);
    // b and a end two days after Today, z one day after, so they fall under different day headers.
    // By title alone z would come last; grouped by day it must come first.
    for (auto [id, days] : {std::pair{b, 2}, std::pair{a, 2}, std::pair{z, 1}})
        Exec(QStringLiteral("update TODOS set ENDTIME='%1' where IDTODO=%2")
                 .arg(TDateTime(Today.Value() + days).ToQDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(id));
    Settings::ToDos::DateMode = 2;
    Open();
    FView()->SetViewMode(1);
    FView()->SetSortFields({QStringLiteral("306")});
    FocusList(ListRow(Home));
    const QStringList rows = Rows();
    const qsizetype today = rows.indexOf(QStringLiteral("  z today"));
    const qsizetype first = rows.indexOf(QStringLiteral("  a tomorrow"));
    const qsizetype second = rows.indexOf(QStringLiteral("  b tomorrow"));
    ASSERT_GE(today, 0) << rows.join(u'|').toStdString();
    EXPECT_LT(today, first);
    // Inside their group the title decides: a stands directly above b although b was inserted
    // first.
    EXPECT_EQ(first + 1, second) << rows.join(u'|').toStdString();
}

// ---- Find box ------------------------------------------------------------------------------

TEST_F(ToDosFormTest, threeQuickKeysRunOneSearchAfterTheDelayAndEnterRunsItAtOnce) {
    InsertToDo(QStringLiteral("apple"));
    InsertToDo(QStringLiteral("banana"));
    Open();
    int loads = 0;
    // Set after Open(), so the first load is not counted. The comparison is exact, so "Loading
    // end" adds nothing.
    TToDosForm::LoadLogHook = [&](const QString& Line) { loads += Line == u"Loading"; };
    // Each change restarts the 300 ms delay, so the three texts lead to a single search, for
    // "app".
    for (const char* text : {"a", "ap", "app"}) Form->FindCB->setText(QString::fromLatin1(text));
    EXPECT_TRUE(Form->FindTimer->isActive());
    EXPECT_EQ(loads, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->FindTimer->isActive(); }, 2000));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(Titles(), QStringList{"apple"});
    Form->FindCB->setText(QStringLiteral("ban"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter does not wait for the delay that "ban" has just started; the second load is done when
    // the call returns.
    EXPECT_TRUE(Form->FindCBKeyDown(&enter));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(Titles(), QStringList{"banana"});
    // An emptied box shows everything at once.
    Form->FindCB->setText(QString());
    EXPECT_EQ(loads, 3);
    // A timer still running here would bring a fourth load after the box was emptied.
    EXPECT_FALSE(Form->FindTimer->isActive());
    EXPECT_EQ(Titles(), (QStringList{"apple", "banana"}));
}

TEST_F(ToDosFormTest, aLeadingNotShowsTheTasksWhoseFieldLacksTheTextInAnyCase) {
    InsertToDo(QStringLiteral("Buy Milk"));
    InsertToDo(QStringLiteral("Call Bob"));
    Open();
    Settings::ToDos::FindField = -6; // the title item
    // The leading ^^ turns the search round. "milk" is found in "Buy Milk" in spite of the
    // capital, so that task is left out and the other one stays.
    SetFind(QStringLiteral("^^milk"));
    Form->ApplySearch();
    EXPECT_EQ(Titles(), QStringList{"Call Bob"});
}

TEST_F(ToDosFormTest, theRecentMenuShowsAtMostFifteenEntries) {
    QStringList recent;
    for (int i = 0; i < 20; ++i) recent << QStringLiteral("s%1").arg(i);
    UIValues::SearchHistory::ToDoFind = recent;
    Open();
    Form->RecentSMIPopup();
    EXPECT_EQ(Form->RecentSMI->actions().size(), 15);
    UIValues::SearchHistory::ToDoFind = QStringList();
    // The menu is rebuilt on each popup: the fifteen old entries are gone, and an empty history
    // leaves one disabled entry in their place.
    Form->RecentSMIPopup();
    ASSERT_EQ(Form->RecentSMI->actions().size(), 1);
    EXPECT_FALSE(Form->RecentSMI->actions().first()->isEnabled());
    // Leaving the box puts its text on top.
    UIValues::SearchHistory::ToDoFind = QStringList{"old", "new"};
    SetFind(QStringLiteral("new"));
    Form->FindCBExit();
    // "new" was already in the history and is moved to the top, not entered twice.
    EXPECT_EQ(UIValues::SearchHistory::ToDoFind.Get(), (QStringList{"new", "old"}));
}

TEST_F(ToDosFormTest, theBoardTakesTheFindTextOnlyForAllFieldsOrTheTitle) {
    InsertToDo(QStringLiteral("card"));
    Open();
    FView()->SetViewMode(3);
    Form->LoadToDos(true, QString());
    SetFind(QStringLiteral("car"));
    Settings::ToDos::FindField = 0;
    Form->ApplySearch();
    EXPECT_EQ(Form->KanbanFrame1->FindText, QStringLiteral("car"));
    Settings::ToDos::FindField = -7; // notes
    Form->ApplySearch();
    // The board must drop the "car" it got from the previous search; keeping it would filter the
    // cards by a field that is not being searched.
    EXPECT_EQ(Form->KanbanFrame1->FindText, QString());
}

// ---- Lists tree ------------------------------------------------------------------------------

TEST_F(ToDosFormTest, countsShowLiveTasksAndNothingForZeroOrWhenSwitchedOff) {
    const qint32 empty = InsertList(QStringLiteral("Empty"));
    InsertToDo(QStringLiteral("one"));
    InsertToDo(QStringLiteral("two"));
    Open();
    EXPECT_EQ(Form->ListsVTCountText(ListRow(ListID)), QStringLiteral("2"));
    EXPECT_EQ(Form->ListsVTCountText(ListRow(empty)), QString());
    // An account shows the sum over its lists, here 2 + 0. The empty list itself shows nothing
    // instead of "0".
    EXPECT_EQ(Form->ListsVTCountText(AccountRow(1)), QStringLiteral("2"));
    // The setting is read whenever the text is asked for, so the change takes effect without a
    // reload.
    Settings::ToDos::ShowCount = false;
    EXPECT_EQ(Form->ListsVTCountText(ListRow(ListID)), QString());
    // The add row ends the tree.
    EXPECT_EQ(NodeMark(Form->FListsModel->index(Form->FListsModel->rowCount() - 1, 0)), nkListAdd);
}

TEST_F(ToDosFormTest, deleteNeedsTwoWritableListsAndARenameOfAccountOneIsRefused) {
    const qint32 locked = InsertList(QStringLiteral("Locked"), -1, 0);
    Open();
    FocusList(ListRow(ListID));
    // There are two lists, but Locked is read-only. Deleting Home would leave no writable list, so
    // the command is disabled.
    EXPECT_FALSE(Form->ListDeleteUpdate());
    const qint32 second = InsertList(QStringLiteral("Second"));
    // The list was inserted behind the window's back, so the tree has to be reloaded; the argument
    // names the list to select afterwards.
    Form->LoadLists(QString::number(second));
    FocusList(ListRow(second));
    EXPECT_TRUE(Form->ListDeleteUpdate());
    FocusList(ListRow(locked));
    EXPECT_FALSE(Form->ListDeleteUpdate());
    // Even when called despite being disabled, the command refuses with an error box. The message
    // is then cleared, because TearDown() expects none.
    Form->ListDeleteMIClick(false);
    EXPECT_EQ(Errors, QStringList{"Read-only"});
    Errors.clear();
    // Renames: never account 1; a blank name keeps the old one.
    EXPECT_FALSE(Form->ListsVTEditing(AccountRow(1)));
    InsertAccount(7, QStringLiteral("Cloud"));
    InsertList(QStringLiteral("Remote"), -1, -1, 7);
    Form->LoadLists(QString());
    ASSERT_TRUE(AccountRow(7).isValid());
    EXPECT_TRUE(Form->ListsVTEditing(AccountRow(7)));
    Form->ListsVTNewText(AccountRow(7), QStringLiteral("   "));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ACCOUNTS where IDACCOUNT=7 and NAME='Cloud'")), 1);
    Form->ListsVTNewText(AccountRow(7), QStringLiteral("Sky"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ACCOUNTS where IDACCOUNT=7 and NAME='Sky'")), 1);
    Form->ListsVTNewText(ListRow(second), QStringLiteral("Renamed"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOLISTS where IDTODOLIST=%1 and NAME='Renamed'").arg(second)),
              1);
}

TEST_F(ToDosFormTest, aCtrlDropOfAListMakesAnEmptyCopyInTheTargetAccount) {
    InsertToDo(QStringLiteral("kept"));
    InsertAccount(7, QStringLiteral("Cloud"));
    InsertList(QStringLiteral("Remote"), -1, -1, 7);
    // The colour shows that the copy takes over more than the name of the list.
    Exec(QStringLiteral("update TODOLISTS set COLOR=%1 where IDTODOLIST=%2").arg(0xA0D28A).arg(ListID));
    Open();
    FocusList(ListRow(ListID));
    DropLists(AccountRow(7), 2, true);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOLISTS where IDACCOUNT=7 and NAME='Home' and COLOR=%1")
                        .arg(0xA0D28A)),
              1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOLISTS where IDTODOLIST=%1 and IDACCOUNT=1").arg(ListID)), 1);
    // The task "kept" is there for this check: a copied list starts without the tasks of its
    // source.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOS t join TODOLISTS l on l.IDTODOLIST=t.IDLIST "
                                   "where l.IDACCOUNT=7")),
              0);
}

TEST_F(ToDosFormTest, dropsAboveAnAccountOrOfAnAccountAboveAListAreRefused) {
    InsertAccount(7, QStringLiteral("Cloud"));
    const qint32 remote = InsertList(QStringLiteral("Remote"), -1, -1, 7);
    Open();
    FocusList(ListRow(ListID));
    std::unique_ptr<QMimeData> list(Form->ListsDragData());
    // A list cannot stand among the accounts, so above an account is refused, while on an account
    // or below one of its lists is accepted.
    EXPECT_FALSE(Form->ListsVTDragOver(list.get(), AccountRow(7), 1, false));
    EXPECT_TRUE(Form->ListsVTDragOver(list.get(), AccountRow(7), 2, false));
    EXPECT_TRUE(Form->ListsVTDragOver(list.get(), ListRow(remote), 3, false));
    // Changes the selection without loading any tasks, which is enough here because the drag data
    // depends on the selection alone.
    Form->ListsVT->selectionModel()->setCurrentIndex(AccountRow(7), QItemSelectionModel::ClearAndSelect);
    std::unique_ptr<QMimeData> account(Form->ListsDragData());
    EXPECT_FALSE(Form->ListsVTDragOver(account.get(), ListRow(remote), 1, false));
    EXPECT_TRUE(Form->ListsVTDragOver(account.get(), AccountRow(1), 1, false));
    // Foreign data and the add row are refused.
    QMimeData foreign;
    foreign.setText(QStringLiteral("x"));
    EXPECT_FALSE(Form->ListsVTDragOver(&foreign, ListRow(remote), 2, false));
    QMimeData forged;
    // The type is right but the content is not what ListsDragData() writes, so the drop must be
    // judged by the content as well.
    forged.setData(QString::fromLatin1(ToDoListsMimeType), "other:1\nl1");
    EXPECT_FALSE(Form->ListsVTDragOver(&forged, AccountRow(1), 1, false));
    EXPECT_FALSE(Form->ListsVTDragOver(account.get(), Form->FListsModel->index(Form->FListsModel->rowCount() - 1, 0),
                                       1, false));
    // Moving the account above account 1 stores the new order.
    Form->ListsVTDragDrop(account.get(), AccountRow(1), 1, false);
    // The order of the accounts is kept in IndexView, counted from 0: account 7 now has 0 and
    // account 1 has 1. The tree shows it without a reload by the test.
    EXPECT_EQ(Count(QStringLiteral("select ItemIndex from IndexView where idItem=7")), 0);
    EXPECT_EQ(Count(QStringLiteral("select ItemIndex from IndexView where idItem=1")), 1);
    EXPECT_EQ(ListRows().first(), QStringLiteral("Cloud"));
}

TEST_F(ToDosFormTest, aCtrlDropOfThreeTasksCopiesThemToTheOtherList) {
    const qint32 other = InsertList(QStringLiteral("Other"));
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 c = InsertToDo(QStringLiteral("c"));
    Open();
    FocusList(ListRow(ListID));
    SelectTasks({a, b, c});
    std::unique_ptr<QMimeData> data(Form->ToDosDragData());
    ASSERT_TRUE(data);
    ASSERT_TRUE(Form->ListsVTDragOver(data.get(), ListRow(other), 2, true));
    Form->ListsVTDragDrop(data.get(), ListRow(other), 2, true);
    // A move would leave 0 tasks here and 3 in the other list. A copy leaves 3 in both.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOS where IDLIST=%1").arg(ListID)), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOS where IDLIST=%1").arg(other)), 3);
    // A read-only list takes no drop.
    const qint32 locked = InsertList(QStringLiteral("Locked"), -1, 0);
    Form->LoadLists(QString::number(ListID));
    EXPECT_FALSE(Form->ListsVTDragOver(data.get(), ListRow(locked), 2, false));
}

TEST_F(ToDosFormTest, aDoubleClickRightAfterAnExpandAddsNothing) {
    // An empty name cancels any dialog that does open, so a failure shows up in the count instead
    // of blocking the test.
    AnswerListDialogs(QString());
    Open();
    const QModelIndex account = AccountRow(1);
    // Collapsing a node notes the time just as expanding does. A double-click 400 ticks later is
    // ignored, while one 1900 ticks later counts.
    Form->ListsVT->collapse(account);
    Ticks += 400;
    Form->ListsVTDblClick(QModelIndex());
    Form->ListsVTDblClick(ListRow(ListID));
    EXPECT_EQ(ListDialogsShown, 0);
    Ticks += 1500;
    // An invalid index stands for the empty area below the rows, where a double-click adds a list.
    Form->ListsVTDblClick(QModelIndex());
    EXPECT_EQ(ListDialogsShown, 1);
}

TEST_F(ToDosFormTest, aNewListCancelledLeavesNoListBehind) {
    AnswerListDialogs(QString());
    Open();
    const qsizetype before = Form->FLists->Count();
    Form->ListAddMIClick();
    EXPECT_EQ(Form->FLists->Count(), before);
    // Checked in memory and in the table, since a cancelled list could be left behind in either.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOLISTS")), before);
    // Confirmed, the new list is selected after the reload.
    AnswerListDialogs(QStringLiteral("Fresh"));
    Form->ListAddMIClick();
    EXPECT_EQ(ListDialogsShown, 1);
    ASSERT_NE(Form->GetSelectedList(), nullptr);
    EXPECT_EQ(Form->GetSelectedList()->GetName(), QStringLiteral("Fresh"));
}

TEST_F(ToDosFormTest, aDatabaseWithoutListsGetsOneSelected) {
    // These rows refer to the lists by id, so they are deleted before them.
    Exec(QStringLiteral("delete from TODOLISTUSERDATA"));
    Exec(QStringLiteral("delete from TODOLISTS"));
    Open();
    // Opening the window creates the missing list and selects it, so commands that need a selected
    // list find one.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from TODOLISTS")), 1);
    EXPECT_NE(Form->GetSelectedList(), nullptr);
}

} // namespace
