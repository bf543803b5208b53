// Copying tasks and filing them at a drop position, and dragging tasks in
// the task tree and cards on the board, on the embedded database and
// offscreen widgets. Drags are driven by the drag events Qt sends a view
// (enter, move, drop), with the data the window's own drag start makes.
// The fixture's window uses the task tree and the main database.
#include "modules/todo/tests/ToDosWindowFixture.h"

#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/utils/DesktopServices.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDoDropServices.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/NodeTreeModel.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

namespace {

using vexatest::Day;
using vexatest::ToDoDBTest;
using vexatest::ToDosWindowTest;

// Where on a row a drag is held.
enum class TAt { Above, On, Below };

// The upper and lower points lie one pixel inside the row, so they still hit this row and not its
// neighbour. For a row from y 40 to 59, Above gives 41, On gives 49 and Below gives 58. The row
// has to be visible: one under a collapsed parent has no rectangle to aim at.
QPoint PointOn(const QTreeView* Tree, const QModelIndex& Node, TAt At) {
    const QRect rect = Tree->visualRect(Node);
    const int y = At == TAt::Above ? rect.top() + 1 : At == TAt::Below ? rect.bottom() - 1 : rect.center().y();
    return {rect.center().x(), y};
}

// A drag held over the view's viewport at Pos (Ctrl: a copy); with Drop the
// data is dropped there. True when the view took the drag (and the drop).
bool DragTo(QAbstractItemView* Tree, const QMimeData* Data, const QPoint& Pos, bool Ctrl, bool Drop = true) {
    // An item view gets its drag events through its viewport, so they are sent there and Pos is in
    // viewport coordinates.
    QWidget* viewport = Tree->viewport();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers keys = Ctrl ? Qt::ControlModifier : Qt::NoModifier;
    // The enter comes before the move, as in a real drag. sendEvent returns once the handler has
    // run, so each event's accepted state can be read right after it.
    QDragEnterEvent enter(Pos, actions, Data, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(Pos, actions, Data, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &move);
    // Accepting the move is not enough: a view may accept the event and still set no action, and
    // that counts as refused here.
    const bool taken = move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
    // The leave ends the held drag, so the next drag in the same test does not start on a view
    // that still believes one is over it.
    if (!Drop) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
        return taken;
    }
    // The drop is sent even when the move was refused. A test that expects a refusal and then
    // checks unchanged data therefore covers the drop handler too, while the result is true only
    // if both move and drop were accepted.
    QDropEvent drop(QPointF(Pos), actions, Data, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &drop);
    return taken && drop.isAccepted();
}

// A drag entering the view's viewport and held at Pos, not dropped; the
// action the view chose (the drag's cursor), none when it refused.
Qt::DropAction HoldAt(QAbstractItemView* Tree, const QMimeData* Data, const QPoint& Pos, bool Ctrl = false) {
    // No leave follows, so whatever the view started for the drag, such as edge scrolling, is
    // still in force when this returns. The caller ends the drag, and may call again at another
    // point to move it on.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers keys = Ctrl ? Qt::ControlModifier : Qt::NoModifier;
    QDragEnterEvent enter(Pos, actions, Data, Qt::LeftButton, keys);
    QApplication::sendEvent(Tree->viewport(), &enter);
    QDragMoveEvent move(Pos, actions, Data, Qt::LeftButton, keys);
    QApplication::sendEvent(Tree->viewport(), &move);
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
}

// ---- The copy and drop services on a plain tree -------------------------------------------

class ToDoDropServicesTest : public ToDoDBTest {
protected:
    // The view gets the model while it is still empty; a test puts rows in with Fill once it has
    // loaded its list.
    void SetUp() override {
        ToDoDBTest::SetUp();
        Tree.setModel(&Model);
    }
    // One row per top-level task of the list, in list order (the list's own order of a load).
    void Fill(TToDoList& List) {
        // Adds a row for each entry of the list, all at the top level: a list of a, its sub-task
        // a1 and b gives three rows side by side. Clearing deletes the old items, so every Tag of
        // the list is set anew here.
        Model.clear();
        for (qsizetype i = 0; i < List.Count(); ++i) {
            TToDo* task = List.Get(i);
            auto* row = new QStandardItem(task->Subject());
            row->setData(QVariant::fromValue(TNodeObject{task, nullptr}), NodeObjectRole);
            row->setData(nmItem, NodeMarkRole);
            Model.appendRow(row);
            // The task points back to its row through Tag. The model owns the item, so the pointer
            // holds until that row is removed.
            task->Tag = qintptr(row);
        }
    }
    // Finds the row by the task's address, so sorting the list or moving rows does not matter.
    // Children of rows are not searched; a task found nowhere gives an invalid index.
    QModelIndex Row(const TToDo* Task) const {
        for (int r = 0; r < Model.rowCount(); ++r)
            if (NodeObject(Model.index(r, 0)).Item == Task) return Model.index(r, 0);
        return {};
    }
    // Reads the top level only; a task dropped on another one is not listed as its child.
    QStringList Titles() const {
        QStringList out;
        for (int r = 0; r < Model.rowCount(); ++r) out << Model.index(r, 0).data(Qt::DisplayRole).toString();
        return out;
    }
    // Joins the ids with commas, 4 and 7 to "4,7", the form in which Loaded takes them.
    QString Ids(std::initializer_list<qint64> ids) {
        QStringList out;
        for (qint64 id : ids) out << QString::number(id);
        return out.join(u',');
    }

    // Declared before the view, so the view is destroyed first and does not outlive its model.
    QStandardItemModel Model;
    QTreeView Tree;
};

TEST_F(ToDoDropServicesTest, duplicatingAParentWithItsChildHangsTheNewChildUnderTheNewParentWithTheFiles) {
    const qint64 parent = InsertToDo(QStringLiteral("parent"));
    const qint64 child = InsertToDo(QStringLiteral("child"), parent);
    {
        // The file is stored through a list of its own that ends with this block. The list loaded
        // next starts from the database, so the copied file must come from what was stored.
        auto list = Loaded(Ids({parent}));
        TAttachmentList& files = list->Get(0)->GetAttachments();
        TAttachment* file = files.AddNew();
        file->SetFileName(QStringLiteral("plan.txt"));
        file->SetAsString(QStringLiteral("twelve bytes"));
        files.Store(false);
    }
    auto list = Loaded(Ids({parent, child}));
    // The list of ids goes both ways: it names the tasks to copy and comes back holding the ids of
    // the copies, in the same order.
    QStringList ids{QString::number(parent), QString::number(child)};
    // With ids given, no tree is needed to find the tasks. The copies are appended, so two loaded
    // tasks make the copies entries 2 and 3.
    DuplicateToDos(ids, nullptr, *list);
    ASSERT_EQ(ids.size(), 2);
    ASSERT_EQ(list->Count(), 4);
    TToDo* newParent = list->Get(2);
    TToDo* newChild = list->Get(3);
    // The copies already have ids of their own before anything is stored, which is what lets the
    // new child name its new parent.
    EXPECT_EQ(ids, QStringList({QString::number(newParent->idItem()), QString::number(newChild->idItem())}));
    EXPECT_NE(newParent->idItem(), parent);
    // A top-level task keeps 0 as its parent, while the child's parent id is changed from the old
    // parent to the new one, because both were copied together.
    EXPECT_EQ(newParent->idParent(), 0);
    EXPECT_EQ(newChild->idParent(), newParent->idItem());
    EXPECT_EQ(newChild->Title(), QStringLiteral("child"));
    // Nothing is stored until the caller stores the list.
    EXPECT_EQ(Column(QStringLiteral("count(*)"), newParent->idItem()), 0);
    list->Store(false);
    EXPECT_EQ(Column(QStringLiteral("idParent"), newChild->idItem()), newParent->idItem());
    // Exactly one file hangs on the new parent, so the attachment was copied along and not
    // doubled.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from AttachmentFullView where idParent=:P0"),
                                   newParent->idItem()),
              1);

    // The child alone: its copy stays under the old parent.
    QStringList alone{QString::number(child)};
    // With the parent not among the copied ids there is no new parent to point to, so the old
    // parent id stays.
    DuplicateToDos(alone, nullptr, *list);
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(list->Get(list->Count() - 1)->idParent(), parent);
}

TEST_F(ToDoDropServicesTest, duplicatingWithoutIdsTakesTheTreesSelectionWithItsSubTasks) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 a1 = InsertToDo(QStringLiteral("a1"), a);
    const qint64 b = InsertToDo(QStringLiteral("b"));
    auto list = Loaded(Ids({a, a1, b}));
    Fill(*list);
    // Only a is selected. Its sub-task a1 has to be found through the list, since in this flat
    // model it is no child row of a.
    Tree.selectionModel()->select(Row(list->Get(0)), QItemSelectionModel::Select);
    QStringList ids;
    DuplicateToDos(ids, &Tree, *list);
    // The empty id list comes back with both copies: three loaded tasks plus two make five, and b,
    // which was not selected, adds none.
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->Get(3)->Title(), QStringLiteral("a"));
    EXPECT_EQ(list->Get(4)->idParent(), list->Get(3)->idItem());
    Q_UNUSED(b);
}

TEST_F(ToDoDropServicesTest, twoTasksDroppedBelowARowFollowItInReverseOrderAndTheNextRowStaysAfterThem) {
    const qint64 t = InsertToDo(QStringLiteral("target"));
    const qint64 next = InsertToDo(QStringLiteral("next"));
    const qint64 x = InsertToDo(QStringLiteral("x"));
    const qint64 y = InsertToDo(QStringLiteral("y"));
    const qint32 other = InsertList(QStringLiteral("Other"));
    auto list = Loaded(Ids({t, next, x, y}));
    // Storing sorts the list by level and position: the tasks are held by pointer.
    auto* pt = static_cast<TToDo*>(list->FindItem(t));
    // Looked up once by id, as the positions in the list change with each store while the objects
    // stay.
    auto* pnext = static_cast<TToDo*>(list->FindItem(next));
    auto* px = static_cast<TToDo*>(list->FindItem(x));
    auto* py = static_cast<TToDo*>(list->FindItem(y));
    ASSERT_TRUE(pt && pnext && px && py);
    // Manual positions with gaps, as the add commands leave them.
    pt->SetIndex(4);
    // Between 4 and 7 lie just two free positions, 5 and 6. The checks below compare order, not
    // exact numbers, so the service may renumber.
    pnext->SetIndex(7);
    Fill(*list);
    // Only the target and its neighbour are shown.
    Model.removeRows(Row(px).row(), 1);
    // The row is looked up again after the first removal, because y has moved up from row 3 to row
    // 2 by then.
    Model.removeRows(Row(py).row(), 1);
    // Each task goes directly below the target, so a later one pushes the earlier ones down: x
    // gives target, x, next, and y then gives target, y, x, next.
    MoveToDosToDropTarget(&Tree, Row(pt), ToDoDropBelow, *list, {QString::number(x), QString::number(y)}, other);
    EXPECT_EQ(Titles(), QStringList({"target", "y", "x", "next"}));
    // The level's order is the rows' order: nothing ties with the neighbour.
    EXPECT_LT(pt->Index(), py->Index());
    // The strict comparisons matter: two tasks with equal positions could change places on the
    // next load although the rows look right now.
    EXPECT_LT(py->Index(), px->Index());
    EXPECT_LT(px->Index(), pnext->Index());
    // The position belongs to the user's data of the task, so it is read through that view and
    // must equal the one held in memory.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select ToDoIndex from ToDoUserDataView where idToDo=:P0"), x),
              px->Index());
    // Filed in the list given, stored.
    EXPECT_EQ(Column(QStringLiteral("idList"), x), other);
    EXPECT_EQ(Column(QStringLiteral("idList"), y), other);
    // Tag must follow the move: x now stands in row 2 of target, y, x, next, and its Tag has to
    // name that very item.
    EXPECT_EQ(reinterpret_cast<QStandardItem*>(px->Tag), Model.item(2));
    // Above the target each row goes directly before it, in the list's order (y, x by now).
    Model.clear();
    Fill(*list);
    // The rows were filled from the list alone, so this also shows that storing left the list
    // itself in the dropped order.
    ASSERT_EQ(Titles(), QStringList({"target", "y", "x", "next"}));
    // Takes out y and x, leaving the target directly above its neighbour.
    Model.removeRows(1, 2);
    // The ids are passed as x, y, yet the list's order decides: y goes before the target, then x
    // goes between y and the target.
    MoveToDosToDropTarget(&Tree, Row(pt), ToDoDropAbove, *list, {QString::number(x), QString::number(y)}, ListID);
    EXPECT_EQ(Titles(), QStringList({"y", "x", "target", "next"}));
    // On a row: its last children, the row opened.
    MoveToDosToDropTarget(&Tree, Row(pnext), ToDoDropOn, *list, {QString::number(x), QString::number(y)}, ListID);
    EXPECT_EQ(Column(QStringLiteral("idParent"), x), next);
    EXPECT_EQ(Column(QStringLiteral("idParent"), y), next);
    EXPECT_EQ(Model.itemFromIndex(Row(pnext))->rowCount(), 2);
    EXPECT_TRUE(Tree.isExpanded(Row(pnext)));
    // Any other place does nothing.
    const QStringList before = Titles();
    // The value 7 is none of the three places used above. The target list differs from the task's
    // own, so a move carried out by mistake would show in idList.
    MoveToDosToDropTarget(&Tree, Row(pt), 7, *list, {QString::number(t)}, other);
    EXPECT_EQ(Titles(), before);
    EXPECT_EQ(Column(QStringLiteral("idList"), t), ListID);
}

TEST_F(ToDoDropServicesTest, aReadOnlyTaskAndTheParentOfOneStayWhereTheyWere) {
    const qint64 t = InsertToDo(QStringLiteral("target"));
    const qint64 locked = InsertToDo(QStringLiteral("locked"));
    const qint64 parent = InsertToDo(QStringLiteral("parent"));
    const qint64 lockedChild = InsertToDo(QStringLiteral("locked child"), parent);
    const qint64 free = InsertToDo(QStringLiteral("free"));
    // The rights are changed in the database before the load, so the loaded tasks already carry
    // them.
    Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO in (%1,%2)").arg(locked).arg(lockedChild));
    const qint32 other = InsertList(QStringLiteral("Other"));
    auto list = Loaded(Ids({t, locked, parent, lockedChild, free}));
    Fill(*list);
    // Compared as text before and after: an unchanged stamp shows that the read-only task was not
    // written at all, not even with its old values.
    const QString stamp = DB->ReadFieldAsString(
        QStringLiteral("select cast(LastChanged as varchar(30)) from ToDos where idToDo=:P0"), locked);
    // One call with three cases: a read-only task, a writable one with a read-only child, and a
    // plain one. The first two are left out without holding back the third.
    MoveToDosToDropTarget(&Tree, Row(list->Get(0)), ToDoDropOn, *list,
                          {QString::number(locked), QString::number(parent), QString::number(free)}, other);
    EXPECT_EQ(Column(QStringLiteral("idList"), locked), ListID);
    EXPECT_EQ(Column(QStringLiteral("idParent"), locked), 0);
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select cast(LastChanged as varchar(30)) from ToDos where idToDo=:P0"),
                                    locked),
              stamp);
    // The parent is writable itself; its read-only child is what keeps it at the top level.
    EXPECT_EQ(Column(QStringLiteral("idParent"), parent), 0);
    EXPECT_EQ(Column(QStringLiteral("idList"), parent), ListID);
    EXPECT_EQ(Column(QStringLiteral("idParent"), free), t);
    // A sub-task lives in its parent's list, whatever list the drop names.
    EXPECT_EQ(Column(QStringLiteral("idList"), free), ListID);
}

// ---- Dragging in the task tree --------------------------------------------------------------

class ToDosDragDropTest : public ToDosWindowTest {
protected:
    // The selected rows dragged to a row (or, with no id, below the last row).
    bool Drag(std::initializer_list<qint64> Selected, qint64 Target, TAt At, bool Ctrl = false, bool Drop = true) {
        // Runs a whole drag: select, take the window's own drag data, hold, then drop or leave.
        // False means that no drag was started or that the view refused it.
        Select(Selected);
        // No QDrag takes this data over, so the test owns it and keeps it alive until the drag has
        // ended.
        std::unique_ptr<QMimeData> data(Form->ToDosDragData(Form->ToDosVT));
        if (!data) return false;
        const QPoint pos = PointOn(Form->ToDosVT, Node(Target), At);
        const bool taken = DragTo(Form->ToDosVT, data.get(), pos, Ctrl, Drop);
        // Ends the drag on the window's side as well, whether it was taken or refused, so the next
        // drag in the test starts afresh.
        Form->ToDosVTEndDrag();
        return taken;
    }
    // The stored parent, 0 for a top-level task.
    qint64 Parent(qint64 id) { return Column(QStringLiteral("idParent"), id); }
    // The window grouped by date (1 ranges by due, 2 days by due, 3 ranges
    // by start, 4 days by start), every group open.
    void OpenGrouped(int Mode) {
        // The mode is set in the settings before the window opens and again on the open view; the
        // reload then builds the groups for it.
        Settings::ToDos::DateMode = Mode;
        Open();
        Form->FView->SetDateMode(Mode);
        Reload();
        // A failed ASSERT leaves this helper only, and the calling test goes on.
        ASSERT_EQ(Form->DateMode(), Mode);
        // Rows in a closed group have no place on the screen, so a drag could not be aimed at
        // them.
        Form->ToDosVT->expandAll();
    }
    // Takes any query that yields one number. The tests also use it to look up the id of a copy,
    // where 0 stands for no match.
    qint64 Count(const QString& sql) { return DB->ReadFieldAsInt64(sql); }
};

TEST_F(ToDosDragDropTest, aParentDroppedOnItsChildIsRefusedAndWithCtrlCopiedThere) {
    const qint64 parent = InsertToDo(QStringLiteral("parent"));
    const qint64 child = InsertToDo(QStringLiteral("child"), parent);
    Open();
    Form->ToDosVT->expandAll();
    // Moving the parent here would make it a descendant of its own child. The refused drop is
    // still sent, so the next check shows that nothing was stored.
    EXPECT_FALSE(Drag({parent}, child, TAt::On));
    EXPECT_EQ(Parent(parent), 0);
    Form->ToDosVT->expandAll();
    // A copy closes no circle: the new parent has its own id and hangs below the old child, giving
    // parent, child, parent copy, child copy.
    ASSERT_TRUE(Drag({parent}, child, TAt::On, true));
    // The copies of both went below the child, the copied child under the copied parent.
    const qint64 copy = Count(QStringLiteral("select idToDo from ToDos where idParent=%1").arg(child));
    ASSERT_NE(copy, 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos where idParent=%1 and Title='child'").arg(copy)), 1);
    // Two originals and two copies; the copied child was not added a second time by way of its
    // parent.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos")), 4);
    // The copies are the selection after the reload.
    EXPECT_EQ(FocusedID(), copy);
}

TEST_F(ToDosDragDropTest, aReadOnlyTaskMovesOnlyWithItsParentOrAmongItsSiblings) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 locked = InsertToDo(QStringLiteral("locked"), a);
    const qint64 sibling = InsertToDo(QStringLiteral("sibling"), a);
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(locked));
    Open();
    Form->ToDosVT->expandAll();
    // Away from its parent: refused; among its siblings: taken.
    EXPECT_FALSE(Drag({locked}, b, TAt::Below, false, false));
    // On a sibling, the read-only task would become its sub-task and so change parents, which is a
    // change to the task itself.
    EXPECT_FALSE(Drag({locked}, sibling, TAt::On, false, false));
    // Beside the sibling the parent stays a, so only the position changes and the drag is taken.
    EXPECT_TRUE(Drag({locked}, sibling, TAt::Below, false, false));
    // Ctrl makes the drag a copy (its cursor), else it is a move.
    std::unique_ptr<QMimeData> data(Form->ToDosDragData(Form->ToDosVT));
    // The locked task is still selected from the drag before, so the data made above carries it.
    const QPoint below = PointOn(Form->ToDosVT, Node(sibling), TAt::Below);
    EXPECT_EQ(HoldAt(Form->ToDosVT, data.get(), below), Qt::MoveAction);
    EXPECT_EQ(HoldAt(Form->ToDosVT, data.get(), below, true), Qt::CopyAction);
    // Neither hold above sent a leave, so the drag is ended here before a new one begins.
    QDragLeaveEvent leave;
    QApplication::sendEvent(Form->ToDosVT->viewport(), &leave);
    // With its parent it goes along.
    ASSERT_TRUE(Drag({a, locked}, b, TAt::On));
    // Both rows were selected, but the child is not dropped on its own: a goes under b and the
    // locked task stays under a.
    EXPECT_EQ(Parent(a), b);
    EXPECT_EQ(Parent(locked), a);
}

TEST_F(ToDosDragDropTest, aTaskOfASubscribedCategoryTakesDropsBesideItOnly) {
    const qint64 feed = InsertToDo(QStringLiteral("feed"));
    const qint64 mine = InsertToDo(QStringLiteral("mine"));
    Open();
    // Set on the loaded object alone. The drags that follow do not drop, so no reload comes
    // between to undo it.
    Task(feed)->Category().SetCategoryType(ctSubscriptionCat);
    // On the row, the task would become a sub-task of the subscribed one; above or below, it stays
    // on the same level and leaves that task as it is.
    EXPECT_FALSE(Drag({mine}, feed, TAt::On, false, false));
    EXPECT_TRUE(Drag({mine}, feed, TAt::Above, false, false));
    EXPECT_TRUE(Drag({mine}, feed, TAt::Below, false, false));
}

TEST_F(ToDosDragDropTest, foreignDataAndDragsOfOtherViewsOrProcessesAreRefused) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Open();
    Select({a});
    const QPoint pos = PointOn(Form->ToDosVT, Node(b), TAt::On);
    QMimeData text;
    text.setText(QString::number(a));
    // The text is the right id, but plain text does not have the format of dragged tasks.
    EXPECT_FALSE(DragTo(Form->ToDosVT, &text, pos, false));
    // The same ids from another copy of the program (another process id).
    QMimeData other;
    // Written by hand: the view's name, the process id, the view's address in hex, then the task
    // id on the next line. The address is the real one and the process id is one too high, so the
    // process is what has to be told apart.
    other.setData(QString::fromLatin1(ToDoNodesMimeType),
                  QStringLiteral("ToDosVT:%1:%2\n%3")
                      .arg(QCoreApplication::applicationPid() + 1)
                      .arg(quintptr(Form->ToDosVT), 0, 16)
                      .arg(a)
                      .toUtf8());
    EXPECT_FALSE(DragTo(Form->ToDosVT, &other, pos, false));
    // The lists tree's rows are no tasks.
    std::unique_ptr<QMimeData> lists(Form->ListsDragData());
    // There may be no drag data for the lists, and then there is nothing to refuse.
    if (lists) {
        EXPECT_FALSE(DragTo(Form->ToDosVT, lists.get(), pos, false));
    }
    // The drags so far were dropped as well as held, so the unchanged parent covers their drop
    // handling.
    EXPECT_EQ(Parent(a), 0);
    // A read-only list takes nothing.
    std::unique_ptr<QMimeData> data(Form->ToDosDragData(Form->ToDosVT));
    // The same drag is taken while the list is writable, which ties the refusal below to the
    // list's rights. It is held only, so the tasks stay in place.
    EXPECT_TRUE(DragTo(Form->ToDosVT, data.get(), pos, false, false));
    Exec(QStringLiteral("update TODOLISTS set WRITEACCESS=0 where IDTODOLIST=%1").arg(ListID));
    // The rights were changed behind the window's back; it has to fetch again to know them.
    Refetch();
    Select({a});
    std::unique_ptr<QMimeData> again(Form->ToDosDragData(Form->ToDosVT));
    EXPECT_FALSE(DragTo(Form->ToDosVT, again.get(), PointOn(Form->ToDosVT, Node(b), TAt::On), false, false));
}

TEST_F(ToDosDragDropTest, theDueDateGroupDropTakesTheTargetsDueTimeAndKeepsTheDuration) {
    const qint64 target = InsertToDo(QStringLiteral("meeting"));
    // Without a column name SetTime writes the due date, which the checks read back as ENDTIME.
    SetTime(target, Day(5, 11, 9));
    const qint64 span = InsertToDo(QStringLiteral("span"));
    SetTime(span, Day(5, 10, 10), QStringLiteral("STARTTIME"));
    SetTime(span, Day(5, 10, 12));
    const qint64 open = InsertToDo(QStringLiteral("open"));
    SetTime(open, Day(5, 10, 17));
    OpenGrouped(1);
    // The task runs from (5, 10, 10) to (5, 10, 12). It takes the target's due time (5, 11, 9),
    // and its start moves by the same amount to (5, 11, 7).
    ASSERT_TRUE(Drag({span}, target, TAt::Below));
    EXPECT_EQ(Stored(span, QStringLiteral("ENDTIME")).Value(), Day(5, 11, 9).Value());
    // The due time is taken over as it is and compared exactly, while the start is calculated and
    // may differ by rounding.
    EXPECT_NEAR(Stored(span, QStringLiteral("STARTTIME")).Value(), Day(5, 11, 7).Value(), 1e-6);
    // The drop changed the groups, so they are opened again before the next row is aimed at.
    Form->ToDosVT->expandAll();
    ASSERT_TRUE(Drag({open}, target, TAt::Above));
    EXPECT_EQ(Stored(open, QStringLiteral("ENDTIME")).Value(), Day(5, 11, 9).Value());
    // A task without a start has no duration to keep, and the drop does not give it a start.
    EXPECT_TRUE(Stored(open, QStringLiteral("STARTTIME")).IsEmpty());
    // The emptied group's header is gone.
    for (int r = 0; r < Form->FToDosModel->rowCount(); ++r)
        EXPECT_TRUE(Form->FToDosModel->hasChildren(Form->FToDosModel->index(r, 0))) << r;
}

TEST_F(ToDosDragDropTest, startAndDayGroupsDateTheTaskByTheTargetAndADropInsideItsGroupKeepsItsDates) {
    // Mode; the target's start and due; the task's start and due; what the task has after the drop.
    const struct {
        // An empty date stands for a column left unset before the drag, and for one expected to be
        // empty after it.
        int Mode;
        TDateTime TargetStart, TargetDue, Start, Due, NewStart, NewDue;
    } cases[] = {
        // By start: the target's start, the duration kept.
        {3, Day(5, 11, 9), {}, Day(5, 10, 10), Day(5, 10, 12), Day(5, 11, 9), Day(5, 11, 11)},
        {3, Day(5, 11, 9), {}, Day(5, 10, 17), {}, Day(5, 11, 9), {}},
        // Already in the target's group: nothing changes.
        {3, Day(5, 11, 9), {}, Day(5, 11, 15), {}, Day(5, 11, 15), {}},
        // Day headers by due date.
        {2, {}, Day(5, 12, 9), {}, Day(5, 10, 17), {}, Day(5, 12, 9)},
        {2, {}, Day(5, 12, 9), {}, Day(5, 12, 18), {}, Day(5, 12, 18)},
    };
    int n = 0;
    // In the first case a task from (5, 10, 10) to (5, 10, 12) meets a start of (5, 11, 9) and
    // ends at (5, 11, 11). In the second there is no due date, so only the start changes.
    for (const auto& c : cases) {
        // Puts the number of the case into a failure's message, as all cases share the checks
        // below.
        SCOPED_TRACE(n++);
        // The window is closed before its tasks are deleted, so each case opens a new one on just
        // two tasks.
        Form.reset();
        Exec(QStringLiteral("delete from TODOS"));
        const qint64 target = InsertToDo(QStringLiteral("target"));
        const qint64 task = InsertToDo(QStringLiteral("task"));
        for (const auto& [id, start, due] : {std::tuple{target, c.TargetStart, c.TargetDue}, std::tuple{task, c.Start, c.Due}}) {
            // Empty dates are skipped, which leaves the column as the insert made it.
            if (!start.IsEmpty()) SetTime(id, start, QStringLiteral("STARTTIME"));
            if (!due.IsEmpty()) SetTime(id, due);
        }
        OpenGrouped(c.Mode);
        ASSERT_TRUE(Drag({task}, target, TAt::Above));
        EXPECT_NEAR(Stored(task, QStringLiteral("STARTTIME")).Value(), c.NewStart.Value(), 1e-6);
        EXPECT_NEAR(Stored(task, QStringLiteral("ENDTIME")).Value(), c.NewDue.Value(), 1e-6);
        // The target lends its date and must keep its own.
        EXPECT_EQ(Stored(target, QStringLiteral("STARTTIME")).Value(), c.TargetStart.Value());
    }
}

TEST_F(ToDosDragDropTest, aCtrlCopyIntoAnotherGroupDatesTheCopyAndLeavesTheOriginal) {
    const qint64 target = InsertToDo(QStringLiteral("meeting"));
    SetTime(target, Day(5, 11, 9));
    const qint64 task = InsertToDo(QStringLiteral("task"));
    SetTime(task, Day(5, 10, 17));
    OpenGrouped(1);
    ASSERT_TRUE(Drag({task}, target, TAt::Below, true));
    // The original keeps its due date: with Ctrl the new date goes to the copy alone.
    EXPECT_EQ(Stored(task, QStringLiteral("ENDTIME")).Value(), Day(5, 10, 17).Value());
    // The copy has the same title, so the original is left out by its id.
    const qint64 copy = Count(QStringLiteral("select idToDo from ToDos where Title='task' and idToDo<>%1").arg(task));
    ASSERT_NE(copy, 0);
    EXPECT_EQ(Stored(copy, QStringLiteral("ENDTIME")).Value(), Day(5, 11, 9).Value());
}

TEST_F(ToDosDragDropTest, leavingTheCompletedGroupReopensATaskAndEnteringItCompletesOne) {
    const qint64 done = InsertToDo(QStringLiteral("done"), 0, 100, Day(5, 9, 8));
    // A second completed task keeps the completed group in being after the first has left it, and
    // gives the later drag a row to aim at.
    const qint64 other = InsertToDo(QStringLiteral("other done"), 0, 100, Day(5, 9, 8));
    const qint64 target = InsertToDo(QStringLiteral("target"));
    SetTime(target, Day(5, 11, 9));
    const qint64 open = InsertToDo(QStringLiteral("open"));
    SetTime(open, Day(5, 11, 15));
    OpenGrouped(1);
    ASSERT_TRUE(Drag({done}, target, TAt::Below));
    // A completion of -1 is that of a task not started, the value a plain inserted task has in
    // these tests. Reopening goes back to it rather than to 0.
    EXPECT_EQ(Column(QStringLiteral("Completion"), done), -1);
    // Leaving the completed group for a dated one does both things at once: it reopens the task
    // and gives it the target's due date.
    EXPECT_EQ(Stored(done, QStringLiteral("ENDTIME")).Value(), Day(5, 11, 9).Value());
    Reload();
    Form->ToDosVT->expandAll();
    ASSERT_TRUE(Drag({open}, other, TAt::Below));
    EXPECT_EQ(Column(QStringLiteral("Completion"), open), 100);
    EXPECT_EQ(Column(QStringLiteral("Completion"), other), 100);
}

TEST_F(ToDosDragDropTest, aDropInATableSortedByTitleSwitchesToManualOrderAndKeepsTheNewOrder) {
    const qint64 c = InsertToDo(QStringLiteral("c"));
    const qint64 a = InsertToDo(QStringLiteral("a"));
    InsertToDo(QStringLiteral("b"));
    // Open is given the view mode: 0 is the table and 3 the board.
    Open(0);
    Form->FView->SetSortField(306);
    Reload();
    ASSERT_EQ(Titles(), QStringList({"a", "b", "c"}));
    ASSERT_TRUE(Drag({c}, a, TAt::Above));
    // Field 0 means manual order. A view left sorted by title would put c last again on the next
    // load.
    EXPECT_EQ(Form->FView->SortField(), 0);
    EXPECT_EQ(Titles(), QStringList({"c", "a", "b"}));
    // The second look comes after a fresh load, so the order must have been stored and not just
    // shown.
    Reload();
    EXPECT_EQ(Titles(), QStringList({"c", "a", "b"}));
    // A drop beside a row works in a flat table, so the view stays one; it takes a drop on a row
    // to turn it into a tree.
    EXPECT_EQ(Form->FView->ViewMode(), 0);
}

TEST_F(ToDosDragDropTest, aDropOnARowOfTheTableMakesATreeWithTheTaskAsSubTask) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Open(0);
    ASSERT_TRUE(Drag({b}, a, TAt::On));
    EXPECT_EQ(Parent(b), a);
    EXPECT_EQ(Form->FView->ViewMode(), 1);
    EXPECT_EQ(Titles(), QStringList({"a"}));
    // Children hang on the first column of a row, so the index is moved there before they are
    // read.
    EXPECT_EQ(Titles(Node(a).siblingAtColumn(0)), QStringList({"b"}));
    EXPECT_EQ(FocusedID(), b);
}

TEST_F(ToDosDragDropTest, theEdgeZonesScrollTheTreeAndTheMiddleStops) {
    QList<qint64> ids;
    // Enough rows to overflow the view, or there would be nothing to scroll.
    for (int i = 0; i < 80; ++i) ids << InsertToDo(QStringLiteral("task %1").arg(i, 2, 10, QLatin1Char('0')));
    Open();
    TToDosTreeView* tree = Form->ToDosVT;
    Select({ids.first()});
    std::unique_ptr<QMimeData> data(Form->ToDosDragData(tree));
    const int height = tree->viewport()->height();
    // A row of the middle: the first row is taller where the quick-add row covers it.
    const int row = tree->visualRect(Node(ids[3])).height();
    // The points tested below need room. Above six rows, the middle lies more than three rows from
    // either edge, clear of both zones.
    ASSERT_GT(height, 6 * row);
    // Qt's own scrolling would move the tree outside these zones.
    EXPECT_FALSE(tree->hasAutoScroll());
    const int x = tree->viewport()->width() / 2;
    // Within one row of the bottom it scrolls down, within two of the top up.
    const struct {
        // With rows of 20 in a view of 400, the points are 390, 381, 200, 360, 30 and 60. Tag is
        // the direction: 2 is down and 1 is up.
        int Y;
        bool Active;
        int Tag;
    } cases[] = {{height - row / 2, true, 2}, {height - row + 1, true, 2}, {height / 2, false, 0},
                 {height - 2 * row, false, 0}, {row + row / 2, true, 1},   {3 * row, false, 0}};
    // One drag runs through all points without a leave, so their order matters: going from a zone
    // to the middle must stop a timer that is already running.
    for (const auto& c : cases) {
        HoldAt(tree, data.get(), QPoint(x, c.Y));
        EXPECT_EQ(Form->ScrollTimer->isActive(), c.Active) << c.Y;
        // The direction has no meaning while the timer stands still, so it is not checked then.
        if (c.Active) {
            EXPECT_EQ(TagOf(Form->ScrollTimer), c.Tag) << c.Y;
        }
    }
    EXPECT_EQ(Form->ScrollTimer->interval(), 25);
    // Each tick brings the row past the one under the mouse into view.
    HoldAt(tree, data.get(), QPoint(x, height - row / 2));
    // The tick goes by the real mouse position, and the events sent here do not move the mouse, so
    // it is placed by hand.
    QCursor::setPos(tree->viewport()->mapToGlobal(QPoint(x, height - row / 2)));
    const int before = tree->verticalScrollBar()->value();
    // The timer's handler is called directly, so the test neither waits nor depends on the
    // interval.
    Form->ScrollTimerTimer();
    Form->ScrollTimerTimer();
    EXPECT_GT(tree->verticalScrollBar()->value(), before);
    // Holding in the upper zone turns the direction round; the mouse is then moved there too, as
    // the two are set separately.
    HoldAt(tree, data.get(), QPoint(x, row / 2));
    QCursor::setPos(tree->viewport()->mapToGlobal(QPoint(x, row / 2)));
    const int scrolled = tree->verticalScrollBar()->value();
    Form->ScrollTimerTimer();
    Form->ScrollTimerTimer();
    EXPECT_LT(tree->verticalScrollBar()->value(), scrolled);
    // Leaving the tree stops it.
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree->viewport(), &leave);
    EXPECT_FALSE(Form->ScrollTimer->isActive());
}

// ---- Dragging cards on the board ------------------------------------------------------------

class ToDosBoardDragTest : public ToDosDragDropTest {
protected:
    QTreeView* ColumnTree(TKanbanColumn C) const { return Form->KanbanFrame1->Tree(C); }
    // Invalid when that column does not hold the card, which is how DragCards finds the column of
    // an id.
    QModelIndex Card(TKanbanColumn C, qint64 id) const { return FindNodeByID(ColumnTree(C), id); }
    // Titles from top to bottom; a row without a task behind it is passed over.
    QStringList Cards(TKanbanColumn C) const {
        QStringList out;
        const QAbstractItemModel* model = ColumnTree(C)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (auto* task = dynamic_cast<TToDo*>(NodeObject(model->index(r, 0)).Item)) out << task->Title();
        return out;
    }
    // The cards of these ids selected (in their columns) and dragged to a
    // card of the target column, or to its empty space.
    bool DragCards(std::initializer_list<qint64> IDs, TKanbanColumn To, qint64 Target, TAt At, bool Ctrl = false) {
        // Whatever an earlier drag left selected would otherwise be dragged along.
        Form->KanbanFrame1->ClearSelection();
        // Ends up as the column of the last card found, and the drag is started from there. With
        // no card found there is no drag and the result is false.
        QTreeView* from = nullptr;
        for (qint64 id : IDs)
            for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed})
                if (const QModelIndex card = Card(c, id); card.isValid()) {
                    ColumnTree(c)->selectionModel()->select(card, QItemSelectionModel::Select);
                    from = ColumnTree(c);
                }
        if (!from) return false;
        std::unique_ptr<QMimeData> data(Form->KanbanFrame1ToDoVTStartDrag(from));
        if (!data) return false;
        QTreeView* tree = ColumnTree(To);
        // The default point lies five pixels above the bottom edge, meant for the empty space
        // below the cards. With a target of 0 it stands, and At has no effect.
        QPoint pos(tree->viewport()->width() / 2, tree->viewport()->height() - 5);
        if (Target) pos = PointOn(tree, Card(To, Target), At);
        const bool taken = DragTo(tree, data.get(), pos, Ctrl);
        // Lets the window forget the dragged tasks, whether or not the drop was taken.
        Form->KanbanFrame1ToDoVTEndDrag();
        return taken;
    }
    // The stored position (the window's user; the test's connection is
    // another); a task without a user row loads as position 0.
    qint64 Index(qint64 id) {
        // The max makes the query give a row even when no record matches, and coalesce turns its
        // null into 0.
        return DB->ReadFieldAsInt64(
            QStringLiteral("select coalesce(max(ToDoIndex), 0) from ToDoUserData where idToDo=:P0"), id);
    }
    // The titles of these tasks in the order of the window's task list.
    QStringList ListOrder(std::initializer_list<qint64> IDs) const {
        // Expected orders are taken from the window's list, so the tests need not assume how tasks
        // with equal positions are sorted.
        QStringList out;
        const TToDoList& tasks = Form->FView->ToDos();
        for (qsizetype i = 0; i < tasks.Count(); ++i)
            if (std::find(IDs.begin(), IDs.end(), tasks.Get(i)->idItem()) != IDs.end()) out << tasks.Get(i)->Title();
        return out;
    }
    // The stored positions run 0, 1, 2 ... from the top of the to-do column
    // to the bottom of the completed one.
    void ExpectBoardNumbered() {
        // The count runs on across the columns: with two cards to do and one completed, they must
        // have 0, 1 and 2. Rows without a task use up no number.
        qint64 n = 0;
        for (TKanbanColumn c : {TKanbanColumn::ToDo, TKanbanColumn::InProgress, TKanbanColumn::Completed}) {
            const QAbstractItemModel* model = ColumnTree(c)->model();
            for (int r = 0; r < model->rowCount(); ++r)
                if (auto* task = dynamic_cast<TToDo*>(NodeObject(model->index(r, 0)).Item))
                    EXPECT_EQ(Index(task->idItem()), n++) << task->Title().toStdString();
        }
    }
};

TEST_F(ToDosBoardDragTest, aDoneTaskBackInToDoLosesItsPastDatesAndKeepsFutureOnes) {
    // The two due dates, (5, 9, 18) and (5, 11, 18), fall on either side of the time these tests
    // run at.
    const qint64 past = InsertToDo(QStringLiteral("past"), 0, 100, Day(5, 9, 8));
    SetTime(past, Day(5, 9, 8), QStringLiteral("STARTTIME"));
    SetTime(past, Day(5, 9, 18));
    const qint64 future = InsertToDo(QStringLiteral("future"), 0, 100, Day(5, 9, 8));
    SetTime(future, Day(5, 11, 18));
    Open(3);
    ASSERT_TRUE(Form->IsKanban());
    ASSERT_EQ(Cards(TKanbanColumn::Completed).size(), 2);
    // No target card is given, as the to-do column is still empty.
    ASSERT_TRUE(DragCards({past, future}, TKanbanColumn::ToDo, 0, TAt::Below));
    for (qint64 id : {past, future}) {
        EXPECT_EQ(Column(QStringLiteral("Completion"), id), -1) << id;
        EXPECT_TRUE(Stored(id, QStringLiteral("COMPLETED")).IsEmpty()) << id;
    }
    // Both dates of the past task are cleared, while the future due date survives the same drop.
    EXPECT_TRUE(Stored(past, QStringLiteral("STARTTIME")).IsEmpty());
    EXPECT_TRUE(Stored(past, QStringLiteral("ENDTIME")).IsEmpty());
    EXPECT_EQ(Stored(future, QStringLiteral("ENDTIME")).Value(), Day(5, 11, 18).Value());
    EXPECT_EQ(Cards(TKanbanColumn::ToDo), ListOrder({past, future}));
    EXPECT_TRUE(Cards(TKanbanColumn::Completed).isEmpty());
    ExpectBoardNumbered();
}

TEST_F(ToDosBoardDragTest, inProgressKeepsAStartedCompletionAndStartsANotStartedTask) {
    const qint64 started = InsertToDo(QStringLiteral("started"), 0, 40);
    const qint64 fresh = InsertToDo(QStringLiteral("fresh"));
    const qint64 done = InsertToDo(QStringLiteral("done"), 0, 100, Day(5, 9, 8));
    Open(3);
    ASSERT_TRUE(DragCards({done}, TKanbanColumn::InProgress, started, TAt::Below));
    // In progress begins at 0: the completed task falls from 100 to it and the fresh one rises
    // from -1. The started one already fits the column and keeps its 40.
    EXPECT_EQ(Column(QStringLiteral("Completion"), done), 0);
    ASSERT_TRUE(DragCards({fresh}, TKanbanColumn::InProgress, started, TAt::Above));
    EXPECT_EQ(Column(QStringLiteral("Completion"), fresh), 0);
    EXPECT_EQ(Column(QStringLiteral("Completion"), started), 40);
    EXPECT_EQ(Cards(TKanbanColumn::InProgress), QStringList({"fresh", "started", "done"}));
    ExpectBoardNumbered();
    // With the other columns empty, the numbers start in this one: fresh 0, started 1, done 2.
    EXPECT_EQ(Index(fresh), 0);
    EXPECT_EQ(Index(done), 2);
}

TEST_F(ToDosBoardDragTest, ctrlDraggingTwoCardsToCompletedAddsTwoCompletedCopies) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    Open(3);
    ASSERT_TRUE(DragCards({a, b}, TKanbanColumn::Completed, 0, TAt::Below, true));
    // The originals stay where they were. The copies have the same titles, so the same expected
    // list serves for both columns.
    EXPECT_EQ(Cards(TKanbanColumn::ToDo), ListOrder({a, b}));
    EXPECT_EQ(Cards(TKanbanColumn::Completed), ListOrder({a, b}));
    // Four cards by now: the originals have 0 and 1, the copies 2 and 3.
    ExpectBoardNumbered();
    EXPECT_EQ(Column(QStringLiteral("Completion"), a), -1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos where Completion=100")), 2);
    // Completing a copy must also set its completion date, not just the percentage.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos where Completion=100 and Completed is not null")), 2);
    // Checked copies in the completed column.
    const QModelIndex first = ColumnTree(TKanbanColumn::Completed)->model()->index(0, 0);
    EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST_F(ToDosBoardDragTest, droppedIntoAnEmptyColumnTheCardsComeFirstInListOrder) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 c = InsertToDo(QStringLiteral("c"), 0, 100, Day(5, 9, 8));
    Open(3);
    ASSERT_TRUE(Cards(TKanbanColumn::InProgress).isEmpty());
    ASSERT_TRUE(DragCards({b, a}, TKanbanColumn::InProgress, 0, TAt::Below));
    // Whatever order they were picked in.
    EXPECT_EQ(Cards(TKanbanColumn::InProgress), ListOrder({a, b}));
    EXPECT_TRUE(Cards(TKanbanColumn::ToDo).isEmpty());
    ExpectBoardNumbered();
    // The completed card was not dragged, yet its number follows the two cards in the column
    // before it.
    EXPECT_EQ(Index(c), 2);
}

TEST_F(ToDosBoardDragTest, aDropSwitchesASortedViewToManualOrderAndReadOnlyCardsStay) {
    const qint64 b = InsertToDo(QStringLiteral("b"));
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 locked = InsertToDo(QStringLiteral("locked"));
    Exec(QStringLiteral("update TODOS set WRITEACCESS=0 where IDTODO=%1").arg(locked));
    Open(3);
    Form->FView->SetSortField(306);
    Reload();
    ASSERT_NE(Form->FView->SortField(), 0);
    // A mixed selection is not refused as a whole: the drop is taken for the writable card and the
    // read-only one stays behind.
    ASSERT_TRUE(DragCards({a, locked}, TKanbanColumn::Completed, 0, TAt::Below));
    EXPECT_EQ(Form->FView->SortField(), 0);
    EXPECT_EQ(Column(QStringLiteral("Completion"), a), 100);
    EXPECT_EQ(Column(QStringLiteral("Completion"), locked), -1);
    EXPECT_EQ(Cards(TKanbanColumn::ToDo), QStringList({"b", "locked"}));
    EXPECT_EQ(Cards(TKanbanColumn::Completed), QStringList({"a"}));
    Q_UNUSED(b);
}

TEST_F(ToDosBoardDragTest, cardDragsFromElsewhereAndOnAReadOnlyListAreRefused) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    Open(3);
    QTreeView* tree = ColumnTree(TKanbanColumn::Completed);
    const QPoint pos(tree->viewport()->width() / 2, 10);
    QMimeData text;
    text.setText(QString::number(a));
    EXPECT_FALSE(DragTo(tree, &text, pos, false, false));
    Exec(QStringLiteral("update TODOLISTS set WRITEACCESS=0 where IDTODOLIST=%1").arg(ListID));
    Refetch();
    // False covers both ways of refusing here: no drag data made at the start, or the column not
    // taking the drag.
    EXPECT_FALSE(DragCards({a}, TKanbanColumn::Completed, 0, TAt::Below));
    EXPECT_EQ(Column(QStringLiteral("Completion"), a), -1);
}

TEST_F(ToDosBoardDragTest, clicksOnEmptySpaceClearTheBoardAndDoubleClicksThereAddToTheColumn) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    InsertToDo(QStringLiteral("b"), 0, 100, Day(5, 9, 8));
    Open(3);
    QTreeView* todo = ColumnTree(TKanbanColumn::ToDo);
    todo->selectionModel()->setCurrentIndex(Card(TKanbanColumn::ToDo, a), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(Form->KanbanFrame1->FocusedID, a);
    EXPECT_EQ(Form->FSelectedID, QStringList({QString::number(a)}));
    // An invalid index is a click beside all cards.
    Form->KanbanFrame1ToDoVTClick(todo, QModelIndex());
    EXPECT_EQ(Form->KanbanFrame1->SelectedCount(), 0);
    EXPECT_EQ(Form->KanbanFrame1->FocusedID, 0);
    // A double click on empty space asks for a new task in that column, not right after a check.
    quint64 ticks = 100000;
    // The test supplies the clock, so the time since the last check is exact and nothing has to
    // wait.
    SetShellTickSource([&] { return ticks; });
    QList<qint32> positions;
    // Stands in for the editor: no dialog opens, and just the position asked for is noted.
    TToDosForm::ShowNewToDoEditorHook = [&](qint64, qint32, TUndoStack*, qint32 Position) { positions << Position; };
    QTreeView* done = ColumnTree(TKanbanColumn::Completed);
    // The last check is 10 ticks old, so the double click counts as part of it and is ignored.
    // After 5000 more ticks the same double click asks for a task.
    TToDosForm::LastCheckTick = ticks - 10;
    Form->KanbanFrame1ToDoVTDblClick(done, QModelIndex(), QPoint(5, 200));
    EXPECT_TRUE(positions.isEmpty());
    ticks += 5000;
    // The position is one negative number that carries the column and the number of cards: column
    // 2 with one card gives -(3 * 1 + 2 + 2), which is -7.
    Form->KanbanFrame1ToDoVTDblClick(done, QModelIndex(), QPoint(5, 200));
    // The completed column (2) with one card.
    EXPECT_EQ(positions, QList<qint32>({-(3 * 1 + 2 + 2)}));
    // The hook and the clock refer to local variables of this test, so both are taken out before
    // it ends.
    TToDosForm::ShowNewToDoEditorHook = nullptr;
    SetShellTickSource({});
}

TEST_F(ToDosBoardDragTest, aMoveAsksOnceAboutInvitationsAndMailsEachTaskWithParticipants) {
    const qint64 ann = InsertToDo(QStringLiteral("ann's"));
    const qint64 bob = InsertToDo(QStringLiteral("bob's"));
    const qint64 alone = InsertToDo(QStringLiteral("alone"));
    {
        // The participants are stored through a separate list before the window opens, so the
        // window loads them with the tasks.
        auto list = Loaded(QStringLiteral("%1,%2").arg(ann).arg(bob));
        for (qsizetype i = 0; i < list->Count(); ++i) {
            TToDo* task = list->Get(i);
            const QString name = task->idItem() == ann ? QStringLiteral("ann") : QStringLiteral("bob");
            TParticipant* p = task->Participants().AddNew();
            p->SetName(name);
            p->SetEmail(name + QStringLiteral("@example.org"));
            p->SetStatus(tpsNeedsAction);
            task->Store(false);
        }
    }
    QStringList mailed;
    // Reports a mail account as present, and the mailer below records ids and recipients instead
    // of sending.
    SetMailAccountCheck([](TDB&, bool) { return true; });
    SetICalendarMailer([&](TDB&, const QString& IDs, const QString& Recipients, bool, TParticipantList&, bool) {
        mailed << IDs + u':' + Recipients;
    });
    Open(3);
    // One answer is supplied for the whole drop, although two of the three tasks have
    // participants.
    Answer({IDOK});
    ASSERT_TRUE(DragCards({ann, bob, alone}, TKanbanColumn::Completed, 0, TAt::Below));
    EXPECT_EQ(Asked().size(), 1) << Asked().join(u'|').toStdString();
    QStringList expected{QString::number(ann) + QStringLiteral(":ann <ann@example.org>"),
                         QString::number(bob) + QStringLiteral(":bob <bob@example.org>")};
    // The order of the mails does not matter, so both lists are sorted before they are compared.
    mailed.sort();
    expected.sort();
    EXPECT_EQ(mailed, expected);
    for (qint64 id : {ann, bob, alone}) EXPECT_EQ(Column(QStringLiteral("Completion"), id), 100) << id;
    // Ctrl copies ask nothing and mail nothing.
    Answer({});
    mailed.clear();
    // The first drop moved this card to the completed column, so it is copied back from there.
    ASSERT_TRUE(DragCards({ann}, TKanbanColumn::ToDo, 0, TAt::Below, true));
    EXPECT_TRUE(Asked().isEmpty());
    EXPECT_TRUE(mailed.isEmpty());
    // The mailer writes to a local list, so it is removed before that list goes away.
    SetICalendarMailer({});
    SetMailAccountCheck({});
    // The setting outlives this window, so it is put back for the tests that follow.
    Settings::ToDos::DontAskForPartItems.Reset();
}

TEST_F(ToDosBoardDragTest, theColumnsEdgeZonesRunTheScrollTimerOverTheColumnUnderTheMouse) {
    QList<qint64> ids;
    for (int i = 0; i < 60; ++i) ids << InsertToDo(QStringLiteral("card %1").arg(i, 2, 10, QLatin1Char('0')));
    Open(3);
    QTreeView* tree = ColumnTree(TKanbanColumn::ToDo);
    tree->selectionModel()->select(Card(TKanbanColumn::ToDo, ids.first()), QItemSelectionModel::Select);
    std::unique_ptr<QMimeData> data(Form->KanbanFrame1ToDoVTStartDrag(tree));
    ASSERT_TRUE(data);
    const int height = tree->viewport()->height();
    // The limit of a third keeps the middle third free in a short column. If ScaleByDPI(50) is 50,
    // a height of 480 gives min(200, 160) = 160, and the points below are 478, 322, 240, 158, 2
    // and 162.
    const int zone = std::min(4 * ScaleByDPI(50), height / 3);
    EXPECT_FALSE(tree->hasAutoScroll());
    const int x = tree->viewport()->width() / 2;
    const struct {
        int Y;
        bool Active;
        int Tag;
    } cases[] = {{height - 2, true, 2}, {height - zone + 2, true, 2}, {height / 2, false, 0},
                 {zone - 2, true, 1},   {2, true, 1},                 {zone + 2, false, 0}};
    // The drag is held throughout, so the points in the middle must stop a timer that the zone
    // before them started.
    for (const auto& c : cases) {
        HoldAt(tree, data.get(), QPoint(x, c.Y));
        EXPECT_EQ(Form->ScrollTimer->isActive(), c.Active) << c.Y;
        if (c.Active) {
            EXPECT_EQ(TagOf(Form->ScrollTimer), c.Tag) << c.Y;
        }
    }
    // The tick scrolls the column the mouse is over.
    HoldAt(tree, data.get(), QPoint(x, height - 2));
    // The column to scroll is found from the mouse position, so the mouse has to be there and not
    // just the drag event.
    QCursor::setPos(tree->viewport()->mapToGlobal(QPoint(x, height - 2)));
    const int before = tree->verticalScrollBar()->value();
    for (int i = 0; i < 3; ++i) Form->ScrollTimerTimer();
    EXPECT_GT(tree->verticalScrollBar()->value(), before);
    // Over no column nothing scrolls.
    QCursor::setPos(Form->mapToGlobal(QPoint(-50, -50)));
    // The drag is still on and its timer is not stopped; with the mouse outside the window, a tick
    // finds no column to move.
    const int held = tree->verticalScrollBar()->value();
    Form->ScrollTimerTimer();
    EXPECT_EQ(tree->verticalScrollBar()->value(), held);
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree->viewport(), &leave);
    EXPECT_FALSE(Form->ScrollTimer->isActive());
    Form->KanbanFrame1ToDoVTEndDrag();
    // The tasks remembered for the drag are released with its end.
    EXPECT_FALSE(Form->FKanbanDragToDos);
}

TEST_F(ToDosBoardDragTest, aCardWhoseTaskWentDuringTheDragIsPassedOver) {
    const qint64 kept = InsertToDo(QStringLiteral("kept"));
    const qint64 gone = InsertToDo(QStringLiteral("gone"));
    Open(3);
    QTreeView* todo = ColumnTree(TKanbanColumn::ToDo);
    // Adds to the selection each time, so both cards are in the drag.
    for (qint64 id : {kept, gone}) todo->selectionModel()->select(Card(TKanbanColumn::ToDo, id), QItemSelectionModel::Select);
    std::unique_ptr<QMimeData> data(Form->KanbanFrame1ToDoVTStartDrag(todo));
    ASSERT_TRUE(data);
    // The window holds the dragged tasks itself from the start of the drag, so a refresh in
    // between has to reach this list too.
    ASSERT_EQ(Form->FKanbanDragToDos->size(), 2);
    // Another user deletes one; the window's refresh takes it away meanwhile.
    Exec(QStringLiteral("delete from TODOS where IDTODO=%1").arg(gone));
    QStringList deleted{QString::number(gone)};
    // No changed tasks, just one deleted id: the task leaves the window while the drag data made
    // earlier still stands for both.
    Form->MergeRefreshResult(nullptr, &deleted);
    QTreeView* done = ColumnTree(TKanbanColumn::Completed);
    ASSERT_TRUE(DragTo(done, data.get(), QPoint(done->viewport()->width() / 2, 10), false));
    Form->KanbanFrame1ToDoVTEndDrag();
    EXPECT_EQ(Cards(TKanbanColumn::Completed), QStringList({"kept"}));
    EXPECT_EQ(Column(QStringLiteral("Completion"), kept), 100);
    // One task is left, so the drop did not store the deleted one again.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos")), 1);
}

} // namespace
