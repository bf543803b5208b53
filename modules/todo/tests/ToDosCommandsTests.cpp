// The tasks window's commands and cell editing on the embedded database and
// offscreen widgets: where the add commands put a new task, the delete
// questions and what they leave in the rows, indent and outdent, moves up and
// down and between the board's columns, the quick-add row's commit and
// cancel, undo and redo, and the values the cell editors write.
#include "modules/todo/ToDosFrm.h"

#include "core/db/SQLLog.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/Participant.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/SyncThr.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeDelegate.h"
#include "modules/todo/ToDosTreeView.h"
#include "modules/calendar/tests/ErrorBoxes.h"
#include "testing/TestSupport.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/DateTimeFrame.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vexatest::Day;
using vexatest::ToDoDBTest;

// What the new-task editor was asked to open.
struct TNewEditorCall {
    // Zero stands for no parent; the tests expect it for a task added at the top level and for one
    // added from a board column.
    qint64 idParent = 0;
    qint32 idList = 0;
    // Zero or more is a place among the siblings, and -1 leaves the place open. The board buttons
    // send -(3 * cards + code) with the codes 2, 3 and 4, so even an empty column gives -2 or less
    // and cannot be mistaken for -1.
    qint32 Position = 0;
    // Records just whether a stack came along; the pointer itself is not kept.
    bool WithUndo = false;
};

// Runs the real tasks form against a database file and replaces its ways out: the editors, the
// modifier keys, the message boxes and the tick count. A test inserts its rows, calls Open, drives
// the form through actions or handlers, and then compares the stored rows with the rows on show.
class ToDosCommandsTest : public ToDoDBTest {
protected:
    // Texts, database, settings and hooks are all in place before a test creates the form in Open.
    // A test that needs another setting changes it between the inserts and Open, or reloads the
    // form afterwards.
    void SetUp() override {
        ToDoDBTest::SetUp();
        // The tests compare the questions and captions with GetLangStr of the same numbers, so
        // most expectations follow this table. Number 1962 packs the date group names into one
        // text split by bars, and 8807 takes the limit through %d, giving "At most 500
        // characters." in the quick-add failure test.
        SetLangTexts({{81, QStringLiteral("Warning")},
                      {82, QStringLiteral("Confirm")},
                      {215, QStringLiteral("The selected items are read-only.")},
                      {245, QStringLiteral("Some of the selected items are read-only. Delete the others?")},
                      {358, QStringLiteral("Delete every task of the group?")},
                      {1900, QStringLiteral("Click here to add a new task")},
                      {1901, QStringLiteral("Due")},
                      {1902, QStringLiteral("Title")},
                      {1908, QStringLiteral("Delete")},
                      {1911, QStringLiteral("Delete the selected tasks?")},
                      {1922, QStringLiteral("Move right")},
                      {1923, QStringLiteral("Move left")},
                      {1930, QStringLiteral("The selected tasks have sub-tasks. Delete them?")},
                      {1962, QStringLiteral("Earlier|Today|Tomorrow|Next 7 days|Next 14 days|Later this month|Next "
                                            "month|Later|Later|Completed|Without date|Overdue")},
                      {1968, QStringLiteral("Back")},
                      {1969, QStringLiteral("Forward")},
                      {27, QStringLiteral("Yes|No")},
                      {8807, QStringLiteral("At most %d characters.")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        Settings::ToDos::FilterType = -1;
        Settings::ToDos::FindField = 0;
        Settings::ToDos::QuickAdd = true;
        Settings::ToDos::DateMode = 0;
        Settings::ToDos::DeleteCompletedDaysAfter = 0;
        Settings::ToDos::CalcParentCompletion = 0;
        // With the trash on, a plain delete keeps the row and sets its Status to 1. The tests for
        // permanent removal hold Shift instead of changing this setting.
        Settings::Trash::Enabled = true;
        HidePrivateInModule[miToDo] = false;
        TTagEditFrame::InstallFactory();
        Boxes = std::make_unique<TErrorBoxes>(Errors, 81);
        // The hooks are static members and this lambda captures the fixture, so TearDown has to
        // clear it before the fixture goes. It notes the arguments and opens no editor, which lets
        // a test run several add commands in a row.
        TToDosForm::ShowNewToDoEditorHook = [this](qint64 idParent, qint32 idList, TUndoStack* Undo, qint32 Position) {
            NewEditors.push_back({idParent, idList, Position, Undo != nullptr});
        };
        // The ids arrive as one comma-separated text, so a command for several tasks adds a single
        // entry to Edited.
        TToDosForm::EditItemsHook = [this](const QString& IDs, int ItemType, TUndoStack* Undo) {
            Edited << IDs;
            EditedType = ItemType;
            EditedWithUndo = Undo != nullptr;
        };
        // The member is read when the form asks, so a test sets Modifiers before it triggers the
        // action. The value stays for the rest of the test.
        TToDosForm::ModifiersHook = [this] { return Modifiers; };
        // Ticks is not advanced by the tests here, so whatever the form measures with the shell
        // tick count sees no time pass.
        SetShellTickSource([this] { return Ticks; });
    }
    // The form goes first, while its database, hooks and settings still exist. Moving its reset
    // further down would let its destruction run against cleared hooks or a deleted database.
    void TearDown() override {
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        TToDosForm::ShowNewToDoEditorHook = nullptr;
        TToDosForm::EditItemsHook = nullptr;
        TToDosForm::ModifiersHook = nullptr;
        // The stack is static and would outlive the form, carrying undo steps for this test's rows
        // into the next test.
        TToDosForm::ToDosUndoStack.reset();
        SetShellTickSource({});
        for (auto* s : {&Settings::ToDos::FilterType, &Settings::ToDos::FindField, &Settings::ToDos::DateMode})
            s->Reset();
        Settings::ToDos::QuickAdd.Reset();
        Settings::Trash::Enabled.Reset();
        Settings::ToDos::NoneTimeOnCheck.Reset();
        // The main database was registered as a plain pointer to Program's object, so it is
        // withdrawn before that object is deleted.
        SetMainDatabase(nullptr);
        Program.reset();
        // An error box that no test expected fails the test here. A test that provokes one has to
        // check Errors and then clear it, as the refused delete and the overlong title do.
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
        ToDoDBTest::TearDown();
    }

    // The mode is 1 for the tree, 0 for the table and 3 for the board. The ASSERT inside leaves
    // this helper and not the calling test, so after a failed exposure the test still runs on.
    void Open(int ViewMode = 1) {
        Form = std::make_unique<TToDosForm>();
        // This flag and the check tick are static, so they are put back to their start values for
        // each new form instead of keeping those of the previous test.
        TToDosForm::ToDosChanged = false;
        TToDosForm::LastCheckTick = 0;
        Form->resize(1000, 700);
        Form->show();
        Form->UpdateData();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        QApplication::setActiveWindow(Form.get());
        // The mode is a matter of the view, which exists only once the form does. Switching it
        // does not replace a load, hence the LoadToDos right after it; the same pair appears
        // wherever a test changes the mode later.
        if (Form->FView->ViewMode() != ViewMode) {
            Form->FView->SetViewMode(ViewMode);
            Form->LoadToDos(true, QString());
        }
    }
    void Reload(const QString& Select = QString()) { Form->LoadToDos(true, Select); }
    // The tasks read again from the database.
    void Refetch() { Form->LoadLists(QString()); }
    // Searches the view's current list on each call and gives null for a task that is not in it.
    // The tests ask again after a reload or a command instead of keeping the pointer.
    TToDo* Task(qint64 id) const {
        const qsizetype at = Form->FView->ToDos().IndexOfItem(id);
        return at >= 0 ? Form->FView->ToDos().Get(at) : nullptr;
    }
    // The position in the view's field list serves as the model column and as the header's logical
    // index. It is -1 when the view does not show the field, so tests that need the column check
    // for that first.
    int ColumnOf(qint32 field) const {
        for (qsizetype c = 0; c < Form->FView->Fields().Count(); ++c)
            if (Form->FView->Fields().Get(c)->idField() == field) return int(c);
        return -1;
    }
    // A field without a column falls back to column 0, so the index still names the right row but
    // perhaps another cell. An unknown id gives an invalid index, since siblingAtColumn of an
    // invalid index is invalid too.
    QModelIndex Node(qint64 id, qint32 field = 306) const {
        return FindNodeByID(Form->ToDosVT, id).siblingAtColumn(std::max(ColumnOf(field), 0));
    }
    // The task tree focused, with these tasks selected and the first focused.
    void Select(std::initializer_list<qint64> ids, qint32 field = 306) {
        Form->ToDosVT->setFocus();
        QItemSelectionModel* selection = Form->ToDosVT->selectionModel();
        // Clearing drops the current index along with the selection, so nothing from an earlier
        // Select call counts in the next one.
        selection->clear();
        bool first = true;
        for (qint64 id : ids) {
            const QModelIndex node = Node(id, field);
            ASSERT_TRUE(node.isValid()) << id;
            // NoUpdate moves the focus without touching the selection. Select({b, a}) therefore
            // focuses b and selects both rows, which the edit test relies on for the order of the
            // ids.
            if (first) selection->setCurrentIndex(node, QItemSelectionModel::NoUpdate);
            selection->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            first = false;
        }
        // The enabled states and captions are brought up to date here, so a test can read them
        // directly after Select.
        Form->UpdateCommands();
    }
    // The titles of the task rows below a parent node, in screen order.
    QStringList Titles(const QModelIndex& Parent = QModelIndex()) const {
        QStringList out;
        // Rows that carry no task, such as the quick-add row and the group headers, yield null and
        // are left out. The result can thus be shorter than the row count.
        for (int r = 0; r < Form->FToDosModel->rowCount(Parent); ++r)
            if (TToDo* task = Form->ToDoOfNode(Form->FToDosModel->index(r, 0, Parent))) out << task->Title();
        return out;
    }
    // Counts the row whatever its Status, so a task in the trash still gives 1 and only a
    // permanent delete gives 0.
    qint64 Rows(qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where idToDo=:P0"), id);
    }
    // Gives 0 when no task has the focus, a value that matches no inserted task.
    qint64 FocusedID() const {
        TToDo* task = Form->GetFocusedToDo();
        return task ? task->idItem() : 0;
    }
    // Boxes answered in order; the texts asked are recorded.
    void Answer(std::initializer_list<int> Buttons) { Boxes->Answer(Buttons); }
    QStringList Asked() const { return Boxes->Asked(); }
    // Writes the column directly in the table, so the form sees the date only after the next load.
    // The third argument turns the same helper to STARTTIME.
    void SetEnd(qint64 id, TDateTime end, const QString& column = QStringLiteral("ENDTIME")) {
        Exec(QStringLiteral("update TODOS set %1='%2' where IDTODO=%3")
                 .arg(column, end.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(id));
    }
    // Reads the database and not the task in memory, so a change that was made but not stored does
    // not pass. The column name is pasted into the statement because a parameter can carry only a
    // value.
    TDateTime Stored(qint64 id, const QString& column) {
        return DB->ReadFieldAsDateTime(QStringLiteral("select %1 from ToDos where idToDo=:P0").arg(column), id);
    }

    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TToDosForm> Form;
    std::vector<TNewEditorCall> NewEditors;
    QStringList Edited;
    int EditedType = -1;
    bool EditedWithUndo = false;
    QStringList Errors;
    // Declared after Errors, the list it was given, so it is destroyed before that list. Keep this
    // order when adding members.
    std::unique_ptr<TErrorBoxes> Boxes;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
    quint64 Ticks = 100000;
};

// ---- Adding and opening ---------------------------------------------------------------------

TEST_F(ToDosCommandsTest, aTopLevelTaskGoesAfterTheLastTopLevelOneInTheTreeAndTheTable) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    InsertToDo(QStringLiteral("b1"), b);
    Open();
    // The indexes leave gaps on purpose. With 4 and 7 the next position is 7 + 1 = 8, which
    // neither the number of top-level tasks, 2, nor a row number would give.
    Task(a)->SetIndex(4);
    Task(b)->SetIndex(7);
    // The indexes were changed in memory only; they must be stored before the reload, which would
    // otherwise bring back the old ones.
    Form->FView->ToDos().Store(false);
    Reload();
    Form->AddToRootAction->trigger();
    ASSERT_EQ(NewEditors.size(), 1u);
    EXPECT_EQ(NewEditors[0].idParent, 0);
    EXPECT_EQ(NewEditors[0].idList, ListID);
    EXPECT_EQ(NewEditors[0].Position, 8);
    EXPECT_TRUE(NewEditors[0].WithUndo);
    // The table numbers the same way.
    Form->FView->SetViewMode(0);
    Reload();
    // The handler is called with the action as its sender, since it tells by the sender what kind
    // of place is wanted. The board test passes a column tree the same way.
    Form->AddSBClick(Form->AddToRootAction);
    ASSERT_EQ(NewEditors.size(), 2u);
    EXPECT_EQ(NewEditors[1].Position, 8);
}

TEST_F(ToDosCommandsTest, aTopLevelTaskOfTheGroupedViewHasNoPosition) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    SetEnd(a, Day(5, 11));
    Settings::ToDos::DateMode = 1;
    Open();
    // The setting alone is not relied on: the mode is set on the view as well and the list is
    // loaded again. The assertion on DateMode below makes sure the test does not pass on an
    // ungrouped list.
    Form->FView->SetDateMode(1);
    Reload();
    ASSERT_GT(Form->DateMode(), 0);
    Form->AddSBClick(Form->AddToRootAction);
    ASSERT_EQ(NewEditors.size(), 1u);
    EXPECT_EQ(NewEditors[0].Position, -1);
    EXPECT_EQ(NewEditors[0].idParent, 0);
}

TEST_F(ToDosCommandsTest, eachBoardColumnEncodesItselfAndItsCardCount) {
    InsertToDo(QStringLiteral("waiting one"));
    InsertToDo(QStringLiteral("waiting two"));
    // The third argument is the completion. A value between 0 and 100 puts the card into the
    // in-progress column, so the columns start with 2, 1 and 0 cards.
    InsertToDo(QStringLiteral("busy"), 0, 40);
    Open(3);
    ASSERT_TRUE(Form->IsKanban());
    const TKanbanColumn columns[] = {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed};
    for (TKanbanColumn c : columns) {
        ASSERT_NE(Form->KanbanFrame1->AddButton(c), nullptr);
        Form->KanbanFrame1->AddButton(c)->click();
    }
    // The column tree itself counts as its column too.
    Form->AddSBClick(Form->KanbanFrame1->Tree(TKanbanColumn::InProgress));
    ASSERT_EQ(NewEditors.size(), 4u);
    // Two cards and the code 2 give -(6 + 2) = -8. The next column gives -(3 + 3) = -6 and the
    // empty one -(0 + 4) = -4. Because the codes differ modulo 3, the column and the count can
    // both be read back from the one number.
    EXPECT_EQ(NewEditors[0].Position, -(3 * 2 + 2));
    EXPECT_EQ(NewEditors[1].Position, -(3 * 1 + 3));
    EXPECT_EQ(NewEditors[2].Position, -(3 * 0 + 4));
    EXPECT_EQ(NewEditors[3].Position, -(3 * 1 + 3));
    for (const TNewEditorCall& call : NewEditors) EXPECT_EQ(call.idParent, 0);
    // The board's own add command is not a column.
    Form->AddSBClick(Form->AddToRootAction);
    EXPECT_EQ(NewEditors.back().Position, -1);
}

TEST_F(ToDosCommandsTest, aChildGoesBelowTheFocusedTaskAndASiblingRightAfterIt) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 a1 = InsertToDo(QStringLiteral("a1"), a);
    const qint64 a2 = InsertToDo(QStringLiteral("a2"), a);
    InsertToDo(QStringLiteral("b"));
    Open();
    Form->ToDosVT->expandAll();
    Select({a2});
    EXPECT_TRUE(Form->AddAsChildAction->isEnabled());
    EXPECT_TRUE(Form->AddAsSiblingAction->isEnabled());
    Form->AddAsChildAction->trigger();
    ASSERT_EQ(NewEditors.size(), 1u);
    EXPECT_EQ(NewEditors[0].idParent, a2);
    // A child names the focused task as its parent and asks for no particular place, unlike the
    // sibling below.
    EXPECT_EQ(NewEditors[0].Position, -1);
    // The sibling starts from the order on screen, stored.
    Form->AddAsSiblingAction->trigger();
    ASSERT_EQ(NewEditors.size(), 2u);
    EXPECT_EQ(NewEditors[1].idParent, a);
    // The focused a2 is the second child, index 1, so the sibling is placed at 1 + 1 = 2 under the
    // same parent a. The two index checks show that the children were numbered 0 and 1 for this to
    // hold.
    EXPECT_EQ(NewEditors[1].Position, 2);
    EXPECT_EQ(Task(a1)->Index(), 0);
    EXPECT_EQ(Task(a2)->Index(), 1);
    // Two selected rows: neither command.
    Select({a1, a2});
    EXPECT_FALSE(Form->AddAsChildAction->isEnabled());
    EXPECT_FALSE(Form->AddAsSiblingAction->isEnabled());
}

TEST_F(ToDosCommandsTest, editOpensTheSelectionFocusedFirstWithTheModulesUndoStack) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    // Fourteen more tasks beside a and b make sixteen. The number is padded to two digits, t00 to
    // t13, so the titles sort in the order of insertion.
    for (int i = 0; i < 14; ++i) InsertToDo(QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')));
    Open();
    Select({b, a});
    EXPECT_TRUE(Form->EditAction->isEnabled());
    Form->EditAction->trigger();
    ASSERT_EQ(Edited.size(), 1);
    EXPECT_EQ(Edited[0], QStringLiteral("%1,%2").arg(b).arg(a));
    EXPECT_EQ(EditedType, int(itToDo));
    EXPECT_TRUE(EditedWithUndo);
    // Sixteen selected tasks are too many.
    Form->ToDosVT->selectAll();
    // Gives the focus to a task again without changing the selection, so that the number of tasks
    // is what disables the command and not a missing focus.
    Form->ToDosVT->selectionModel()->setCurrentIndex(Node(a), QItemSelectionModel::NoUpdate);
    Form->UpdateCommands();
    // The quick-add row is in the tree too but is not counted: 2 + 14 tasks give exactly 16.
    EXPECT_EQ(Form->SelectedToDoCount(), 16);
    EXPECT_FALSE(Form->EditAction->isEnabled());
    // Nothing focused: nothing to open.
    Form->ToDosVT->selectionModel()->clear();
    Form->UpdateCommands();
    EXPECT_FALSE(Form->EditAction->isEnabled());
}

TEST_F(ToDosCommandsTest, aCommandFirstStoresTheDescriptionTypedInThePreview) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    Open();
    Select({a});
    QTextDocument* document = Form->NotesMem->RichViewEdit()->document();
    int updates = 0;
    // Counts the statements that update a task while the commands run. The comparison ignores
    // case, so the count does not depend on how the statement is written.
    SetSQLStepHookForTesting([&](const QString& Line) {
        updates += Line.contains(QLatin1String("update ToDoEditView set"), Qt::CaseInsensitive);
    });
    // Unchanged: nothing is written.
    document->setModified(false);
    // The document's modified flag decides whether the text is stored. With the flag off the
    // command goes straight on to the editor, which is the first of the two calls expected at the
    // end.
    Form->AddChildSBClick();
    EXPECT_EQ(updates, 0);
    Form->NotesMem->SetText(QStringLiteral("Call the plumber"));
    document->setModified(true);
    Form->AddToRootAction->trigger();
    // The hook refers to a local variable of this test, so it is taken off before the test ends
    // and before the checks run statements of their own.
    SetSQLStepHookForTesting({});
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(DB->ReadFieldAsString(QStringLiteral("select Text from ToDos where idToDo=:P0"), a)
                    .contains(QStringLiteral("plumber")));
    // The flag is cleared after storing; otherwise the next command would write the same text
    // again.
    EXPECT_FALSE(document->isModified());
    EXPECT_EQ(NewEditors.size(), 2u);
}

// ---- Deleting -------------------------------------------------------------------------------

TEST_F(ToDosCommandsTest, aTaskWithSubTasksAsksItsOwnQuestionAndGoesWithThemToTheTrash) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 a1 = InsertToDo(QStringLiteral("a1"), a);
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Open();
    Select({a});
    EXPECT_TRUE(Form->DeleteAction->isEnabled());
    Answer({IDYES});
    Form->DeleteAction->trigger();
    // One question covers the branch: the text about sub-tasks replaces the general one, 1911, and
    // does not come in addition to it.
    EXPECT_EQ(Asked(), QStringList{GetLangStr(1930)});
    for (qint64 id : {a, a1}) {
        // Both rows still exist with Status 1, the sub-task included though it was not selected.
        // That is the difference between the trash and a permanent delete.
        EXPECT_EQ(Rows(id), 1) << id;
        EXPECT_EQ(Column(QStringLiteral("Status"), id), 1) << id;
    }
    EXPECT_EQ(Column(QStringLiteral("Status"), b), 0);
    EXPECT_EQ(Titles(), QStringList{"b"});
    EXPECT_EQ(FocusedID(), b);
}

TEST_F(ToDosCommandsTest, shiftDeleteRemovesTheRowsForGoodAndNoLeavesThemAll) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 a1 = InsertToDo(QStringLiteral("a1"), a);
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Open();
    Select({b});
    Answer({IDNO});
    Form->DeleteAction->trigger();
    EXPECT_EQ(Asked(), QStringList{GetLangStr(1911)});
    EXPECT_EQ(Column(QStringLiteral("Status"), b), 0);
    EXPECT_EQ(Titles(), (QStringList{"a", "b"}));
    // The key is held only from here on. The refused delete above ran without it, so the rows that
    // vanish below do so because of Shift.
    Modifiers = Qt::ShiftModifier;
    Select({a});
    Answer({IDYES});
    Form->DeleteAction->trigger();
    EXPECT_EQ(Asked(), QStringList{GetLangStr(1930)});
    EXPECT_EQ(Rows(a), 0);
    EXPECT_EQ(Rows(a1), 0);
    EXPECT_EQ(Rows(b), 1);
}

TEST_F(ToDosCommandsTest, readOnlyTasksStayAskingOnceForTheOthersAndWarningWhenNoneIsLeft) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 locked = InsertToDo(QStringLiteral("locked"));
    const qint64 holder = InsertToDo(QStringLiteral("holder"));
    const qint64 lockedChild = InsertToDo(QStringLiteral("locked child"), holder);
    // The access is set in the table before the form opens, so the tasks are loaded as read-only.
    for (qint64 id : {locked, lockedChild}) Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(id));
    Open();
    // Only read-only ones: the warning, nothing deleted.
    Select({locked});
    Answer({IDOK});
    Form->DeleteAction->trigger();
    // A fatal check, because the next line takes the first recorded call and needs one to exist.
    ASSERT_EQ(Asked(), QStringList{GetLangStr(215)});
    EXPECT_EQ(Boxes->Calls.first().Caption, GetLangStr(81));
    EXPECT_EQ(Column(QStringLiteral("Status"), locked), 0);
    // A task with a read-only sub-task counts as read-only too.
    Select({a, locked, holder});
    Answer({IDYES});
    Form->DeleteAction->trigger();
    // One question stands for the whole selection. Of the three selected tasks just a is deleted:
    // locked is read-only itself, and holder stays because its sub-task is and would lose its
    // parent.
    EXPECT_EQ(Asked(), QStringList{GetLangStr(245)});
    EXPECT_EQ(Column(QStringLiteral("Status"), a), 1);
    for (qint64 id : {locked, holder, lockedChild}) EXPECT_EQ(Column(QStringLiteral("Status"), id), 0) << id;
}

TEST_F(ToDosCommandsTest, theGroupHeadersMenuAsksOnceAndDeletesTheWholeGroupFocusingTheNextOne) {
    const qint64 t1 = InsertToDo(QStringLiteral("today one"));
    const qint64 t2 = InsertToDo(QStringLiteral("today two"));
    const qint64 later = InsertToDo(QStringLiteral("tomorrow"));
    SetEnd(t1, Day(5, 11));
    SetEnd(t2, Day(5, 11));
    SetEnd(later, Day(5, 12));
    Settings::ToDos::DateMode = 1;
    Open();
    Form->FView->SetDateMode(1);
    Reload();
    const QModelIndex header = FindNodeByID(Form->ToDosVT, t1).parent();
    ASSERT_TRUE(IsGroupHeaderNode(header));
    Form->ToDosVT->setFocus();
    // The header node is handed to the form directly instead of opening its menu. The delete
    // command takes the group from this field and not from the selected tasks.
    Form->FSectionDeleteNode = header;
    Form->UpdateCommands();
    EXPECT_TRUE(Form->DeleteMI->isEnabled());
    // Two answers are ready although one question is expected. A second question would be answered
    // and then show up in Asked, so the comparison below catches it.
    Answer({IDYES, IDYES});
    Form->DeleteMI->trigger();
    EXPECT_EQ(Asked(), QStringList{GetLangStr(358)});
    EXPECT_EQ(Column(QStringLiteral("Status"), t1), 1);
    EXPECT_EQ(Column(QStringLiteral("Status"), t2), 1);
    EXPECT_EQ(Column(QStringLiteral("Status"), later), 0);
    EXPECT_EQ(FocusedID(), later);
}

TEST_F(ToDosCommandsTest, theNextUnselectedTaskBelowGetsTheFocusAndAfterAGroupsLastTheNextGroupsFirst) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 c = InsertToDo(QStringLiteral("c"));
    const qint64 d = InsertToDo(QStringLiteral("d"));
    SetEnd(a, Day(5, 11));
    SetEnd(b, Day(5, 11));
    SetEnd(c, Day(5, 11));
    SetEnd(d, Day(5, 12));
    Settings::ToDos::DateMode = 1;
    Open();
    Form->FView->SetDateMode(1);
    // Sorting by title fixes the order within the group as a, b, c, so the expected next task does
    // not depend on how the rows were numbered.
    Form->FView->SetSortFields({QStringLiteral("306")});
    Reload();
    Select({a});
    Answer({IDYES});
    Form->DeleteAction->trigger();
    EXPECT_EQ(FocusedID(), b);
    Select({b, c});
    Answer({IDYES});
    Form->DeleteAction->trigger();
    // With b and c gone the first group has no task left, so the focus moves on to d, the first
    // task of the following day.
    EXPECT_EQ(FocusedID(), d);
}

TEST_F(ToDosCommandsTest, aDeleteTheDatabaseRefusesDeletesNothingAndReachesTheUser) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Exec(QStringLiteral("create exception TD_KEEP 'kept'"));
    // The trigger refuses only b. Task a could be deleted on its own, so finding its row
    // afterwards shows that the whole selection is deleted in one transaction and rolled back
    // together.
    Exec(QStringLiteral("create trigger TD_KEEP_B for TODOS before delete as begin if (old.IDTODO = %1) then "
                        "exception TD_KEEP; end")
             .arg(b));
    Open();
    // Shift is needed here because the trigger fires on a real delete, while a move to the trash
    // would just change the Status.
    Modifiers = Qt::ShiftModifier;
    Select({a, b});
    Answer({IDYES});
    Form->DeleteAction->trigger();
    ASSERT_EQ(Errors.size(), 1);
    Errors.clear();
    EXPECT_EQ(Rows(a), 1);
    EXPECT_EQ(Rows(b), 1);
    // A failed delete must not leave its write transaction open, or later writes of the form would
    // run inside it.
    EXPECT_FALSE(Program->InTransaction(1));
    EXPECT_EQ(Titles(), (QStringList{"a", "b"}));
    ASSERT_NE(Task(a), nullptr);
}

TEST_F(ToDosCommandsTest, theDeleteCaptionSpeaksOfAMeetingOrACancelledOneForOneTask) {
    const qint64 plain = InsertToDo(QStringLiteral("plain"));
    const qint64 meeting = InsertToDo(QStringLiteral("meeting"));
    const qint64 cancelled = InsertToDo(QStringLiteral("cancelled"));
    // Writes a participant straight into the view, in a transaction of its own, before the form
    // loads the tasks. The last argument is the status, which decides between the captions below.
    auto participant = [&](qint64 item, const QString& name, int status) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into ParticipantView (idParticipant,idItem,Name,EMail,idContact,status,"
                              "optional,asked,sent) values (:P0,:P1,:P2,:P3,0,:P4,0,1,1)"));
        sql.Params()[0].SetAsInt64(NewRandomID());
        sql.Params()[1].SetAsInt64(item);
        sql.Params()[2].SetAsUTF8String(name);
        sql.Params()[3].SetAsUTF8String(name + QStringLiteral("@example.org"));
        sql.Params()[4].SetAsInteger(status);
        sql.ExecQuery();
        tr.Commit();
    };
    participant(meeting, QStringLiteral("ann"), 1);
    participant(cancelled, QStringLiteral("ann"), 1);
    // The two tasks share ann with status 1; the second participant with status 5 is what sets
    // this one apart and gives it the other caption.
    participant(cancelled, QStringLiteral("olga"), 5);
    SetLangTexts({{949, QStringLiteral("Cancel the meeting")}, {6195, QStringLiteral("Remove the cancelled one")},
                  {1908, QStringLiteral("Delete")}});
    Open();
    Select({plain});
    EXPECT_EQ(Form->DeleteAction->text(), QStringLiteral("Delete"));
    EXPECT_EQ(Form->DeleteTBAction->text(), QStringLiteral("Delete"));
    Select({meeting});
    EXPECT_EQ(Form->DeleteAction->text(), QStringLiteral("Cancel the meeting"));
    EXPECT_EQ(Form->DeleteMI->text(), QStringLiteral("Cancel the meeting"));
    Select({cancelled});
    EXPECT_EQ(Form->DeleteTBAction->text(), QStringLiteral("Remove the cancelled one"));
    // More than one task: the plain caption.
    Select({meeting, cancelled});
    EXPECT_EQ(Form->DeleteAction->text(), QStringLiteral("Delete"));
    // The board without focus: no delete from the toolbar.
    Form->FView->SetViewMode(3);
    Reload();
    Form->ToDosVT->setFocus();
    Form->UpdateCommands();
    EXPECT_FALSE(Form->DeleteTBAction->isEnabled());
}

TEST_F(ToDosCommandsTest, undoBringsADeletedTaskBackAndRedoDeletesItAgain) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Open();
    Select({a});
    Answer({IDYES});
    Form->DeleteAction->trigger();
    ASSERT_EQ(Titles(), QStringList{"b"});
    // The commands depend on the focus, so it goes back to the tree and the states are updated
    // before the undo is checked. The same is done before the redo.
    Form->ToDosVT->setFocus();
    Form->UpdateCommands();
    ASSERT_TRUE(Form->UndoAction->isEnabled());
    Form->UndoAction->trigger();
    EXPECT_EQ(Titles(), (QStringList{"a", "b"}));
    EXPECT_EQ(Column(QStringLiteral("Status"), a), 0);
    Form->ToDosVT->setFocus();
    Form->UpdateCommands();
    ASSERT_TRUE(Form->RedoAction->isEnabled());
    Form->RedoAction->trigger();
    EXPECT_EQ(Titles(), QStringList{"b"});
    // Counts only rows outside the trash, so the check is about the task being deleted again and
    // not about how its row is kept.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where idToDo=:P0 and Status=0"), a), 0);
    (void)b;
}

// ---- Indent, outdent, up and down ------------------------------------------------------------

TEST_F(ToDosCommandsTest, indentMakesTheLastChildOfThePreviousSiblingAndOutdentPutsItRightAfterTheParent) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 a1 = InsertToDo(QStringLiteral("a1"), a);
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 c = InsertToDo(QStringLiteral("c"));
    Open();
    // All branches are closed first, so finding a expanded after the indent shows that the command
    // opened the new parent to keep the moved task in sight.
    Form->ToDosVT->collapseAll();
    Select({b});
    EXPECT_EQ(Form->RightAction->text(), GetLangStr(1922));
    ASSERT_TRUE(Form->RightAction->isEnabled());
    EXPECT_FALSE(Form->LeftAction->isEnabled());
    Form->RightAction->trigger();
    EXPECT_EQ(Column(QStringLiteral("idParent"), b), a);
    // Child rows hang on column 0 of their parent, while Node returns the title's cell; hence the
    // step to column 0 before asking for children or the expanded state.
    EXPECT_EQ(Titles(Node(a).siblingAtColumn(0)), (QStringList{"a1", "b"}));
    EXPECT_TRUE(Form->ToDosVT->isExpanded(Node(a).siblingAtColumn(0)));
    EXPECT_EQ(FocusedID(), b);
    // Out again: between its former parent and the next task.
    ASSERT_TRUE(Form->LeftAction->isEnabled());
    Form->LeftAction->trigger();
    EXPECT_EQ(Column(QStringLiteral("idParent"), b), 0);
    EXPECT_EQ(Titles(), (QStringList{"a", "b", "c"}));
    // The index follows the row in the tree, where the quick-add row takes row 0. Task a is in row
    // 1 and b in row 2, so top-level numbering need not start at 0.
    EXPECT_EQ(Task(b)->Index(), Node(b).row());
    EXPECT_LT(Task(a)->Index(), Task(b)->Index());
    EXPECT_EQ(FocusedID(), b);
    // The first task has no sibling before it; the table has neither command.
    Select({a});
    EXPECT_FALSE(Form->RightAction->isEnabled());
    Form->FView->SetViewMode(0);
    Reload();
    Select({c});
    EXPECT_FALSE(Form->RightAction->isEnabled());
    (void)a1;
}

TEST_F(ToDosCommandsTest, aReadOnlyTaskIsNeitherIndentedNorMoved) {
    InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(b));
    Open();
    Select({b});
    EXPECT_FALSE(Form->RightAction->isEnabled());
    // The handlers are called directly, past the disabled actions, to show that they refuse a
    // read-only task themselves. Task b has a sibling above it, so nothing else stands in the way
    // of either move.
    Form->RightSBClick();
    Form->UpSBClick();
    EXPECT_EQ(Column(QStringLiteral("idParent"), b), 0);
    EXPECT_EQ(Titles(), (QStringList{"a", "b"}));
}

TEST_F(ToDosCommandsTest, movingUpEndsAColumnSortKeepingTheOrderOnScreen) {
    const qint64 c = InsertToDo(QStringLiteral("c"));
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Open();
    // The stored order is c, a, b and the title sort shows a, b, c. Moving c up gives a, c, b only
    // if the order on screen is taken over; in the stored order c would already be first.
    Task(c)->SetIndex(0);
    Task(a)->SetIndex(1);
    Task(b)->SetIndex(2);
    Form->FView->ToDos().Store(false);
    Form->FView->SetSortFields({QStringLiteral("306")});
    Reload();
    ASSERT_EQ(Titles(), (QStringList{"a", "b", "c"}));
    Select({c});
    ASSERT_TRUE(Form->UpAction->isEnabled());
    EXPECT_FALSE(Form->DownAction->isEnabled());
    Form->UpAction->trigger();
    // Zero means that no sort column is left. If the sort stayed on, the reload would put c last
    // again and hide the move.
    EXPECT_EQ(Form->FView->SortField(), 0);
    EXPECT_EQ(Titles(), (QStringList{"a", "c", "b"}));
    EXPECT_LT(Task(a)->Index(), Task(c)->Index());
    EXPECT_LT(Task(c)->Index(), Task(b)->Index());
    EXPECT_EQ(FocusedID(), c);
    // The order holds through a reload from the database.
    Reload();
    EXPECT_EQ(Titles(), (QStringList{"a", "c", "b"}));
    Select({a});
    ASSERT_TRUE(Form->DownAction->isEnabled());
    Form->DownAction->trigger();
    EXPECT_EQ(Titles(), (QStringList{"c", "a", "b"}));
}

TEST_F(ToDosCommandsTest, upMovesOnlyPastAPrecedingSiblingNeverAboveTheQuickAddRow) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 b1 = InsertToDo(QStringLiteral("b1"), b);
    Open();
    Form->ToDosVT->expandAll();
    ASSERT_TRUE(IsAddNewNode(Form->FToDosModel->index(0, 0)));
    Select({a});
    EXPECT_FALSE(Form->UpAction->isEnabled());
    Select({b1});
    // The first child has no sibling before it; the parent row directly above it does not count as
    // one.
    EXPECT_FALSE(Form->UpAction->isEnabled());
    Select({b});
    EXPECT_TRUE(Form->UpAction->isEnabled());
    // Without the quick-add row the second task still moves past the first.
    Settings::ToDos::QuickAdd = false;
    Reload();
    Select({b});
    EXPECT_TRUE(Form->UpAction->isEnabled());
    Select({a});
    EXPECT_FALSE(Form->UpAction->isEnabled());
}

// ---- The board -------------------------------------------------------------------------------

TEST_F(ToDosCommandsTest, boardMovesStampAndClearTheCompletionAndRenumberTheCards) {
    const qint64 waiting = InsertToDo(QStringLiteral("waiting"));
    const qint64 busy = InsertToDo(QStringLiteral("busy"), 0, 30);
    InsertToDo(QStringLiteral("busy too"), 0, 60);
    Open(3);
    TKanbanFrame* board = Form->KanbanFrame1;
    // Makes one card the target of the commands: its column gets the focus and is noted as the
    // last focused one, older selections in all columns are dropped, and the card is selected by
    // its id.
    auto focusCard = [&](qint64 id) {
        for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed})
            if (FindNodeByID(board->Tree(c), id).isValid()) {
                board->Tree(c)->setFocus();
                board->FLastFocusedVT = board->Tree(c);
            }
        // As a click would: the card alone selected (no current row left
        // from the focus, which would count as the selection already).
        board->ClearSelection();
        for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed})
            board->Tree(c)->selectionModel()->clearCurrentIndex();
        board->SelectNodes({QString::number(id)});
        Form->UpdateCommands();
    };
    // Finds the column by looking for the card in the three trees, so it checks what is on show
    // and not the completion. It gives -1 when no column has the card.
    auto columnOf = [&](qint64 id) {
        for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed})
            if (FindNodeByID(board->Tree(c), id).isValid()) return int(c);
        return -1;
    };
    focusCard(waiting);
    EXPECT_EQ(Form->RightAction->text(), GetLangStr(1969));
    EXPECT_EQ(Form->LeftAction->text(), GetLangStr(1968));
    EXPECT_FALSE(Form->LeftAction->isEnabled());
    ASSERT_TRUE(Form->RightAction->isEnabled());
    Form->RightAction->trigger();
    EXPECT_EQ(columnOf(waiting), int(TKanbanColumn::InProgress));
    // Completion 0 already counts as in progress. A card in the first column has -1, as the next
    // test checks after moving one back.
    EXPECT_EQ(Column(QStringLiteral("Completion"), waiting), 0);
    EXPECT_EQ(FocusedID(), waiting);
    // On to the completed column: the time it was done.
    focusCard(busy);
    Form->RightAction->trigger();
    EXPECT_EQ(columnOf(busy), int(TKanbanColumn::Completed));
    EXPECT_EQ(Column(QStringLiteral("Completion"), busy), 100);
    // An exact comparison works only because the test clock stands at Now while the command runs.
    EXPECT_EQ(Stored(busy, QStringLiteral("Completed")).Value(), Now.Value());
    // Back again: no longer done, first of the in-progress column.
    focusCard(busy);
    EXPECT_FALSE(Form->RightAction->isEnabled());
    Form->LeftAction->trigger();
    EXPECT_EQ(columnOf(busy), int(TKanbanColumn::InProgress));
    // The former 30 percent is not brought back: a card returning from the completed column starts
    // at 0 and loses its completion time.
    EXPECT_EQ(Column(QStringLiteral("Completion"), busy), 0);
    EXPECT_TRUE(Stored(busy, QStringLiteral("Completed")).IsEmpty());
    EXPECT_EQ(FindNodeByID(board->Tree(TKanbanColumn::InProgress), busy).row(), 0);
    // Every card numbered over the columns in order.
    QList<int> indexes;
    for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed}) {
        const QAbstractItemModel* model = board->Tree(c)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (TToDo* task = Form->ToDoOfNode(model->index(r, 0))) indexes << task->Index();
    }
    // By now all three cards are in the in-progress column and the other two columns are empty, so
    // the walk over the columns yields 0, 1, 2 without gaps or duplicates.
    EXPECT_EQ(indexes, (QList<int>{0, 1, 2}));
}

TEST_F(ToDosCommandsTest, aCardBackInTheToDoColumnDropsDatesAlreadyPastAndKeepsLaterOnes) {
    const qint64 past = InsertToDo(QStringLiteral("past"), 0, 20);
    const qint64 future = InsertToDo(QStringLiteral("future"), 0, 20);
    // The dates lie on both sides of the test's present. The first task ended on the 10th at 9 and
    // loses both dates; the second starts on the 11th at 8 and ends on the 12th, and keeps both.
    SetEnd(past, Day(5, 9, 8), QStringLiteral("STARTTIME"));
    SetEnd(past, Day(5, 10, 9));
    SetEnd(future, Day(5, 11, 8), QStringLiteral("STARTTIME"));
    SetEnd(future, Day(5, 12, 9));
    Open(3);
    TKanbanFrame* board = Form->KanbanFrame1;
    for (qint64 id : {past, future}) {
        QTreeView* busy = board->Tree(TKanbanColumn::InProgress);
        ASSERT_TRUE(FindNodeByID(busy, id).isValid()) << id;
        busy->setFocus();
        board->FLastFocusedVT = busy;
        board->ClearSelection();
        busy->selectionModel()->clearCurrentIndex();
        board->SelectNodes({QString::number(id)});
        Form->UpdateCommands();
        ASSERT_TRUE(Form->LeftAction->isEnabled()) << id;
        Form->LeftAction->trigger();
        // Each card arrives at the top, so the second one lands above the first, and both find
        // themselves in row 0 right after their own move.
        EXPECT_EQ(FindNodeByID(board->Tree(TKanbanColumn::ToDo), id).row(), 0) << id;
        EXPECT_EQ(Column(QStringLiteral("Completion"), id), -1) << id;
    }
    EXPECT_TRUE(Stored(past, QStringLiteral("StartTime")).IsEmpty());
    EXPECT_TRUE(Stored(past, QStringLiteral("EndTime")).IsEmpty());
    EXPECT_EQ(Stored(future, QStringLiteral("StartTime")).Value(), Day(5, 11, 8).Value());
    EXPECT_EQ(Stored(future, QStringLiteral("EndTime")).Value(), Day(5, 12, 9).Value());
}

// ---- The quick-add row -----------------------------------------------------------------------

TEST_F(ToDosCommandsTest, escapeInTheQuickAddRowDropsTheTypedTaskAndFocusesTheTree) {
    InsertToDo(QStringLiteral("a"));
    Open();
    const int title = ColumnOf(306);
    ASSERT_GE(title, 0);
    Form->ToDosAddNewVT->setFocus();
    const QModelIndex cell = Form->FAddNewModel->index(0, title);
    Form->ToDosAddNewVT->setCurrentIndex(cell);
    Form->ToDosAddNewVT->edit(cell);
    // FAddNewEditColumn holds the column whose editor is open and -1 when none is. The check makes
    // sure the keys below go to the title editor.
    ASSERT_EQ(Form->FAddNewEditColumn, title);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Dropped"));
    // Tab takes the title into the task and moves on; Escape there drops the task.
    Form->MoveAddNewEdit(false);
    ASSERT_NE(Form->FAddNewEditColumn, -1);
    ASSERT_TRUE(Form->FAddNewList->Get(0)->Modified());
    EXPECT_EQ(Form->FAddNewList->Get(0)->Title(), QStringLiteral("Dropped"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(Form->FAddNewEditColumn, -1);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where Title='Dropped'")), 0);
    EXPECT_TRUE(Form->ToDosVT->hasFocus());
    // The reload brings the idle row back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->FAddNewList && Form->FAddNewList->Count() == 1; }, 2000));
    EXPECT_EQ(Titles(), QStringList{"a"});
}

TEST_F(ToDosCommandsTest, anUntouchedQuickAddRowStaysAsItIs) {
    Open();
    ASSERT_EQ(Form->FAddNewList->Count(), 1);
    TToDo* placeholder = Form->FAddNewList->Get(0);
    // Marks the row as being edited by hand, without typing anything. The commit has to turn the
    // mark back to the idle one although there is no task to store.
    Form->FAddNewModel->item(0, 0)->setData(nmNewEntryEditing, NodeMarkRole);
    Form->CommitQuickAdd(false);
    EXPECT_EQ(Form->FAddNewList->Count(), 1);
    // The same object, not just the same count: an empty commit must not rebuild the row.
    EXPECT_EQ(Form->FAddNewList->Get(0), placeholder);
    EXPECT_EQ(Form->FAddNewModel->item(0, 0)->data(NodeMarkRole).toInt(), nmNewEntry);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos")), 0);
}

TEST_F(ToDosCommandsTest, aClickIntoTheTreeCommitsTheQuickAddTitle) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    Open();
    const int title = ColumnOf(306);
    Form->ToDosAddNewVT->setFocus();
    const QModelIndex cell = Form->FAddNewModel->index(0, title);
    Form->ToDosAddNewVT->setCurrentIndex(cell);
    Form->ToDosAddNewVT->edit(cell);
    ASSERT_EQ(Form->FAddNewEditColumn, title);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Kept"));
    const QRect row = Form->ToDosVT->visualRect(Node(a));
    // The click goes to the viewport because visualRect is measured there and item views take
    // their mouse events there. No key is pressed; leaving the quick-add row is what commits the
    // title.
    QTest::mouseClick(Form->ToDosVT->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where Title='Kept'")) == 1; },
        2000));
    // The form remembers the id of the new task, which has to match the row just stored.
    EXPECT_EQ(Form->FJustCommitedID,
              DB->ReadFieldAsInt64(QStringLiteral("select idToDo from ToDos where Title='Kept'")));
    // A second wait, because the row is stored first and appears in the tree only with a later
    // reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Titles().contains(QStringLiteral("Kept")); }, 2000));
    // The new task is on the undo stack.
    ASSERT_TRUE(TToDosForm::ToDosUndoStack);
    EXPECT_TRUE(TToDosForm::ToDosUndoStack->CanUndo());
}

TEST_F(ToDosCommandsTest, aQuickAddedTaskThatFailsToStoreLeavesWithItsRowAndTheErrorIsShown) {
    InsertToDo(QStringLiteral("a"));
    Open();
    ASSERT_EQ(Form->FAddNewList->Count(), 1);
    // Far over the title's limit of 500 characters. The title is set on the task directly, past
    // any limit an editor might impose, so it is the storing that fails.
    Form->FAddNewList->Get(0)->SetTitle(QString(100000, u'x'));
    Form->CommitQuickAdd(false);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("At most 500 characters.")});
    Errors.clear();
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos")), 1);
    // Nothing of it stays on show: the reload brings an idle row and the stored tasks only.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The unmodified flag tells the fresh idle row from the failed one, which still held
            // the long title and would satisfy the count alone.
            return Form->FAddNewList && Form->FAddNewList->Count() == 1 && !Form->FAddNewList->Get(0)->Modified();
        },
        2000));
    EXPECT_TRUE(Form->FAddNewList->Get(0)->Title().isEmpty());
    EXPECT_EQ(Titles(), QStringList{"a"});
}

TEST_F(ToDosCommandsTest, aQuickAddedTaskIsCreatedWhenItIsCommittedNotWhenItsRowWasMade) {
    Open();
    ASSERT_EQ(Form->FAddNewList->Count(), 1);
    const TDateTime later(Now.Value() + 3.0 / 24);
    // The row was made at Now and the clock is then put three hours ahead, 3/24 of a day. A
    // creation time taken from the row's making would be off by those three hours.
    TDateTime::SetClockForTesting(later);
    Form->FAddNewList->Get(0)->SetTitle(QStringLiteral("Later"));
    Form->CommitQuickAdd(false);
    const qint64 id = DB->ReadFieldAsInt64(QStringLiteral("select idToDo from ToDos where Title='Later'"));
    ASSERT_NE(id, 0);
    TToDoList stored(*DB);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    // Dates are counted in days, so 1/86400 allows a difference of one second, enough for rounding
    // in the database but far below the three hours.
    EXPECT_NEAR(stored.Get(0)->Created().Value(), later.Value(), 1.0 / 86400);
    EXPECT_NEAR(stored.Get(0)->LastChanged().Value(), later.Value(), 1.0 / 86400);
}

TEST_F(ToDosCommandsTest, tabWalksTheQuickAddRowsEditableColumnsRoundAndBack) {
    Open();
    const QHeaderView* header = Form->ToDosVT->header();
    QList<int> visible;
    // Walks the header in visual order and collects logical indexes, because Tab follows what the
    // user sees while the model knows the columns by their logical number.
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v))) visible << header->logicalIndex(v);
    QList<int> editable;
    for (int c : visible)
        if (Form->ToDosVTEditing(Form->ToDosAddNewVT, Form->FAddNewModel->index(0, c), c) &&
            Form->FView->Fields().Get(c)->idField() != 310 && Form->FView->Fields().Get(c)->idField() != 318 &&
            Form->FView->Fields().Get(c)->idField() != 320)
            editable << c;
    ASSERT_GE(editable.size(), 2);
    Form->ToDosAddNewVT->setFocus();
    auto start = [&](int Column) {
        const QModelIndex cell = Form->FAddNewModel->index(0, Column);
        Form->ToDosAddNewVT->setCurrentIndex(cell);
        Form->ToDosAddNewVT->edit(cell);
        ASSERT_EQ(Form->FAddNewEditColumn, Column);
    };
    // The columns after the last editable one have no editor: Tab passes
    // over them to the first column, Shift+Tab from there back to it.
    ASSERT_NE(editable.last(), visible.last());
    ASSERT_EQ(editable.first(), visible.first());
    start(editable.last());
    Form->MoveAddNewEdit(false);
    EXPECT_EQ(Form->FAddNewEditColumn, editable.first());
    Form->MoveAddNewEdit(true);
    EXPECT_EQ(Form->FAddNewEditColumn, editable.last());
    // Every step lands on an editable column.
    start(editable.first());
    QList<int> seen{Form->FAddNewEditColumn};
    // The bound of four rounds ends the loop even if Tab keeps going between a few columns; the
    // comparison afterwards then fails instead of the test hanging.
    for (int i = 0; i < 4 * visible.size() && seen.size() < editable.size(); ++i) {
        Form->MoveAddNewEdit(false);
        ASSERT_TRUE(editable.contains(Form->FAddNewEditColumn)) << Form->FAddNewEditColumn;
        if (!seen.contains(Form->FAddNewEditColumn)) seen << Form->FAddNewEditColumn;
    }
    // Equal lists mean equal order too, so the columns were first reached from left to right and
    // none was skipped.
    EXPECT_EQ(seen, editable);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(Form->FAddNewEditColumn, -1);
}

// ---- Cell values -----------------------------------------------------------------------------

TEST_F(ToDosCommandsTest, aDueDayShowsTheDayBeforeMidnightAndIsStoredAsTheFollowingMidnight) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    SetEnd(a, TDateTime::Encode(2024, 3, 10, 0, 0));
    Open();
    const int due = ColumnOf(305);
    ASSERT_GE(due, 0);
    Select({a}, 305);
    std::unique_ptr<TVTCustomEditor> editor = Form->ToDosVTCreateEditor(Form->ToDosVT, Node(a, 305), due);
    auto* dates = dynamic_cast<TVTDateTimeEdit*>(editor.get());
    ASSERT_NE(dates, nullptr);
    ASSERT_TRUE(dates->PrepareEdit(Form->ToDosVT, Node(a, 305), due));
    // The stored end is midnight at the start of the 10th, which as a due day means the whole of
    // the 9th. The editor therefore shows one day less than the database holds.
    EXPECT_EQ(dates->Frame()->DateTime().DatePart().Value(), TDateTime::EncodeDate(2024, 3, 9).Value());
    Form->ToDosVTNewData(Form->ToDosVT, QVariant(TDateTime::EncodeDate(2024, 3, 12).Value()));
    // The way back adds the day again: the 12th is chosen and the 13th at 0:00 is stored. Dropping
    // the shift on one side only would move the due day with each edit.
    EXPECT_EQ(Stored(a, QStringLiteral("EndTime")).Value(), TDateTime::Encode(2024, 3, 13, 0, 0).Value());
}

TEST_F(ToDosCommandsTest, aMovedStartKeepsTheDurationAndATaskWithoutEndGetsNone) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 open = InsertToDo(QStringLiteral("open"));
    SetEnd(a, TDateTime::Encode(2024, 3, 10, 9, 0), QStringLiteral("STARTTIME"));
    SetEnd(a, TDateTime::Encode(2024, 3, 12, 11, 0));
    SetEnd(open, TDateTime::Encode(2024, 3, 10, 9, 0), QStringLiteral("STARTTIME"));
    Open();
    const int start = ColumnOf(304);
    ASSERT_GE(start, 0);
    for (qint64 id : {a, open}) {
        Select({id}, 304);
        ASSERT_NE(Form->ToDosVTCreateEditor(Form->ToDosVT, Node(id, 304), start), nullptr);
        Form->ToDosVTNewData(Form->ToDosVT, QVariant(TDateTime::Encode(2024, 3, 11, 9, 0).Value()));
    }
    EXPECT_EQ(Stored(a, QStringLiteral("StartTime")).Value(), TDateTime::Encode(2024, 3, 11, 9, 0).Value());
    // The task lasted 2 days and 2 hours, from the 10th at 9 to the 12th at 11. Moving the start
    // to the 11th at 9 moves the end to the 13th at 11.
    EXPECT_EQ(Stored(a, QStringLiteral("EndTime")).Value(), TDateTime::Encode(2024, 3, 13, 11, 0).Value());
    // Without an end there is no duration to keep, so the end has to stay empty and must not be
    // worked out from an empty date.
    EXPECT_TRUE(Stored(open, QStringLiteral("EndTime")).IsEmpty());
}

TEST_F(ToDosCommandsTest, anotherListTakesTheWholeBranchAndMakesTheTaskTopLevel) {
    const qint32 work = InsertList(QStringLiteral("Work"));
    const qint64 top = InsertToDo(QStringLiteral("top"));
    const qint64 mid = InsertToDo(QStringLiteral("mid"), top);
    const qint64 leaf = InsertToDo(QStringLiteral("leaf"), mid);
    const qint64 other = InsertToDo(QStringLiteral("other"), top);
    Open();
    // All lists of the account: the list column is shown.
    Form->ListsVT->selectionModel()->setCurrentIndex(FindNodeByID(Form->ListsVT, ListID).parent(),
                                                     QItemSelectionModel::ClearAndSelect);
    // The tasks are loaded by a timer after the selection changes. Calling its handler directly
    // saves the wait and makes the new columns available at once.
    Form->ShowToDosTimerTimer();
    Form->ToDosVT->expandAll();
    const int list = ColumnOf(319);
    ASSERT_GE(list, 0) << "the list column";
    Select({mid}, 319);
    ASSERT_NE(Form->ToDosVTCreateEditor(Form->ToDosVT, Node(mid, 319), list), nullptr);
    int workIndex = -1;
    // The editor reports the position in the form's lists and not the list's id, so the position
    // is looked up first.
    for (qsizetype i = 0; i < Form->FLists->Count(); ++i)
        if (Form->FLists->Get(i)->idItem() == work) workIndex = int(i);
    ASSERT_GE(workIndex, 0);
    Form->ToDosVTNewData(Form->ToDosVT, QVariant(workIndex));
    EXPECT_EQ(Column(QStringLiteral("idList"), mid), work);
    EXPECT_EQ(Column(QStringLiteral("idList"), leaf), work);
    // Its parent stays in the old list, so mid becomes a top-level task. The leaf keeps mid as its
    // parent and changes the list along with it, while top and the other child are untouched.
    EXPECT_EQ(Column(QStringLiteral("idParent"), mid), 0);
    EXPECT_EQ(Column(QStringLiteral("idParent"), leaf), mid);
    EXPECT_EQ(Column(QStringLiteral("idList"), top), ListID);
    EXPECT_EQ(Column(QStringLiteral("idList"), other), ListID);
}

TEST_F(ToDosCommandsTest, aSecondReportForTheFieldBeingAppliedWritesNothingAndTheGuardGoesAfterAFailure) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    // The database refuses one title (made before any statement is prepared).
    Exec(QStringLiteral("create exception TD_NO_TITLE 'no'"));
    Exec(QStringLiteral("create trigger TD_NO_TITLE_T for TODOS before update as begin if (new.TITLE = 'bad') then "
                        "exception TD_NO_TITLE; end"));
    Open();
    const int title = ColumnOf(306);
    Select({a}, 306);
    int updates = 0;
    bool again = true;
    // Reports a second value from inside the update of the first, as an editor closing during the
    // write might. The flag is cleared before the inner call, so the hook does this just once and
    // cannot recurse.
    SetSQLStepHookForTesting([&](const QString& Line) {
        if (!Line.contains(QLatin1String("update ToDoEditView set"), Qt::CaseInsensitive)) return;
        ++updates;
        if (again) {
            again = false;
            Form->ToDosVTNewData(Form->ToDosVT, QVariant(QStringLiteral("second")));
        }
    });
    Form->ToDosVTNewData(Form->ToDosVT, QVariant(QStringLiteral("first")));
    SetSQLStepHookForTesting({});
    // Shows that the inner report really took place; without this check a hook that was not
    // reached would look like a guard that works.
    EXPECT_FALSE(again);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Title from ToDos where idToDo=:P0"), a),
              QStringLiteral("first"));
    // While a value is applied the field holds the number of that field, and -1 means none is
    // under way. A number left behind would make the form ignore the next edit.
    EXPECT_EQ(Form->FLastNewDataField, -1);
    // The refused title: the error, and the next value is written.
    Form->ToDosVTNewData(Form->ToDosVT, QVariant(QStringLiteral("bad")));
    EXPECT_EQ(Errors.size(), 1);
    Errors.clear();
    EXPECT_EQ(Form->FLastNewDataField, -1);
    EXPECT_FALSE(Program->InTransaction(1));
    // Puts the task in memory back to the stored title and marks it unchanged, so the next value
    // starts from what the database holds and not from the refused one.
    Task(a)->SetTitleHTML(QStringLiteral("first"));
    Task(a)->SetModified(false);
    Form->ToDosVTNewData(Form->ToDosVT, QVariant(QStringLiteral("third")));
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Title from ToDos where idToDo=:P0"), a),
              QStringLiteral("third"));
    (void)title;
}

TEST_F(ToDosCommandsTest, theQuickAddTreeStaysOverTheFirstRowWhenTheTreeScrolls) {
    Open();
    ASSERT_TRUE(Form->ToDosAddNewVT->isVisible());
    Form->resize(400, 700);
    QCoreApplication::processEvents();
    // The handler is called directly, so the geometry is checked after a definite update and does
    // not hang on when the resize event arrives.
    Form->ToDosVTResize();
    EXPECT_EQ(Form->ToDosAddNewVT->geometry().top(), Form->ToDosVT->header()->height());
    EXPECT_EQ(Form->ToDosAddNewVT->geometry().left(), 0);
    EXPECT_EQ(Form->ToDosAddNewVT->width(), Form->ToDosVT->viewport()->width());
    QScrollBar* bar = Form->ToDosVT->horizontalScrollBar();
    // Whether there is anything to scroll depends on the column widths, so this part runs only
    // when the columns are wider than the view.
    if (bar->maximum() > 0) {
        bar->setValue(std::min(bar->maximum(), 40));
        EXPECT_EQ(Form->ToDosAddNewVT->geometry().left(), -bar->value());
        // The tree moves left by the scrolled distance and grows by the same amount. At 40 its
        // left edge is at -40 and its width is the viewport's plus 40, so the right edge still
        // meets that of the viewport.
        EXPECT_EQ(Form->ToDosAddNewVT->width(), Form->ToDosVT->viewport()->width() + bar->value());
    }
}

} // namespace
