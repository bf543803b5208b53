// Drag and drop on the events pane: its own items moved or copied onto
// another day (keeping their times of day), to-dos of the Today tasks pane
// scheduled on a day, the list's scrolling near its edges while something
// is dragged over it, and the focused item moved where a calendar planner
// took it.
#include "core/db/WriteTransaction.h"
#include "modules/today/TasksSubFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Startup.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TasksDragDrop.h"
#include "modules/calendar/TasksForm.h"
#include "modules/today/ToDosSubFrm.h"
#include "modules/todo/ToDoDragData.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <cmath>
#include <unordered_set>

namespace {

// A day end node counts for its day this close to its top.
constexpr int TasksSubDayEndReach = 14;

// Takes the wanted action only when the drag source allows it, so the drop never reports an action
// the source did not offer. Otherwise the event's own proposal stands.
Qt::DropAction TasksSubOffered(const QDropEvent* Event, Qt::DropAction Wanted) {
    return Event->possibleActions() & Wanted ? Wanted : Event->proposedAction();
}

// The fraction of a day: 45000.75 gives 0.75, which is 18:00. Adding it to a whole day number puts
// the same time of day on another date.
double TasksSubTimeOfDay(TDateTime Time) {
    return Time.Value() - std::floor(Time.Value());
}

// The tasks pane whose list a drag left.
TToDosSubForm* TasksSubToDosPane(QObject* Source) {
    auto* tree = dynamic_cast<TToDosSubTree*>(TasksDropPaneOf(Source, QStringLiteral("ToDosVT")));
    return tree ? &tree->Form() : nullptr;
}

} // namespace

// ---- The tree's side of a drag ----------------------------------------------------------

void TTasksSubTree::dragEnterEvent(QDragEnterEvent* Event) {
    // Refusing here also keeps the move events of this drag away from the tree, since Qt sends
    // them only after an accepted enter.
    if (FForm->DragSource(Event->source(), Event->mimeData()) == TTasksSubForm::dsNone) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
}

void TTasksSubTree::dragMoveEvent(QDragMoveEvent* Event) {
    Qt::DropAction effect = Qt::MoveAction;
    // The same routine serves moving, leaving and dropping. It answers whether a day lies under
    // the pointer and sets the effect, and it also records the target day in the form.
    if (FForm->TasksVTDragOver(Event->source(), Event->mimeData(), Event->modifiers(), false,
                               Event->position().toPoint(), effect)) {
        Event->setDropAction(TasksSubOffered(Event, effect));
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TTasksSubTree::dragLeaveEvent(QDragLeaveEvent* Event) {
    Qt::DropAction effect = Qt::IgnoreAction;
    // With the leaving flag set, the source and data are not looked at, so null is allowed for
    // both.
    FForm->TasksVTDragOver(nullptr, nullptr, Qt::NoModifier, true, QPoint(), effect);
    Event->accept();
}

void TTasksSubTree::dropEvent(QDropEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    Qt::DropAction effect = Qt::MoveAction;
    FForm->ScrollTimer->stop();
    // Works out the target again for the drop position, because TasksVTDragDrop takes its day from
    // FDragDate, which this call sets.
    if (!FForm->TasksVTDragOver(Event->source(), Event->mimeData(), Event->modifiers(), false, pos, effect)) {
        Event->ignore();
        return;
    }
    Event->setDropAction(TasksSubOffered(Event, effect));
    Event->accept();
    // An exception must not travel through Qt's event handling, so the error that DropOwnItems
    // throws again after undoing its work ends here as a log entry and a message.
    try {
        FForm->TasksVTDragDrop(Event->source(), Event->mimeData(), Event->modifiers(), pos);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        AddLog(QStringLiteral("TasksSubForm drop: ") + text);
        ShowMessageBoxOwned(FForm, text, GetLangStr(81), MB_OK | MB_ICONERROR);
    }
}

void TTasksSubTree::startDrag(Qt::DropActions) {
    QMimeData* data = FForm->TasksVTStartDrag();
    // Null means that the selection holds no item node, so no drag begins.
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    for (const auto& [number, action] : {std::pair{2, Qt::MoveAction}, std::pair{3, Qt::CopyAction}}) {
        const QPixmap cursor = VexaCursor(number).pixmap();
        // Without a usable pixmap Qt keeps its standard cursor for that action.
        if (!cursor.isNull()) drag->setDragCursor(cursor, action);
    }
    // The drop moves or copies the items itself: nothing is removed here.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

// ---- What a drag brings -----------------------------------------------------------------

TTasksSubForm::TDragSource TTasksSubForm::DragSource(const QObject* Source, const QMimeData* Data) const {
    // Drags of other programs have no source in this one.
    if (!Source || !Data) return dsNone;
    // Qt may name either the tree or its viewport as the source. The first line of the data must
    // also match this tree's identity before the drag counts as its own.
    if (Source == TasksVT || Source == TasksVT->viewport()) {
        const QStringList lines = ToDosDragLines(Data, TasksSubItemsMimeType);
        return lines.value(0) == ToDosDragIdentity(TasksVT) ? dsOwnList : dsNone;
    }
    if (TasksDropPaneOf(const_cast<QObject*>(Source), QStringLiteral("ToDosVT")) &&
        Data->hasFormat(QString::fromLatin1(ToDosSubItemsMimeType)))
        return dsToDosPane;
    return dsNone;
}

// The data holds the identity of the tree on its first line and the ids after it. Within this pane
// only the identity is checked: DropOwnItems takes the items from the selection, which therefore
// has to last until the drop.
QMimeData* TTasksSubForm::TasksVTStartDrag() {
    // Only item nodes are dragged.
    const QString ids = GetSelectedIDs(TasksVT, false, true);
    if (ids.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(TasksSubItemsMimeType), (ToDosDragIdentity(TasksVT) + u'\n' + ids).toUtf8());
    return data;
}

// Maps a point to the top-level row that stands for a day. An item under a day yields its parent,
// a day end node yields the row above it, and an invalid index means that nothing can be dropped
// there.
QModelIndex TTasksSubForm::DropTargetAt(const QPoint& Pt) const {
    if (Pt.x() < 0 || Pt.x() >= TasksVT->viewport()->width()) return QModelIndex();
    QModelIndex node = TasksVT->indexAt(Pt).siblingAtColumn(0);
    if (!node.isValid()) return QModelIndex();
    if (node.parent().isValid()) return node.parent();
    if (NodeKind(node) == TasksNodeDayEnd) {
        const QRect rect = TasksVT->visualRect(node);
        // With the node's top at 200, y = 214 still counts and 215 does not. Row 0 has no row
        // above it to stand for.
        if (Pt.y() - rect.top() > TasksSubDayEndReach || node.row() == 0) return QModelIndex();
        return node.siblingAtRow(node.row() - 1);
    }
    return node;
}

bool TTasksSubForm::TasksVTDragOver(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift,
                                    bool Leaving, const QPoint& Pt, Qt::DropAction& Effect) {
    // Near the top or the bottom edge the list scrolls by itself.
    if (Leaving) {
        ScrollTimer->stop();
        mDropTargetNode = QPersistentModelIndex();
        FShowTargetFrame = false;
        FDragDate = 0;
        TasksVT->viewport()->update();
        return false;
    }
    const int height = TasksVT->viewport()->height();
    // The third of the height leaves a calm middle in a low pane. With nodes of 20 and a height of
    // 45 the margin is 15, so y below 15 scrolls up and y above 30 scrolls down.
    const int m = std::min(FDefaultNodeHeight, height / 3);
    if (Pt.y() < m || Pt.y() > height - m) {
        ScrollTimer->setProperty("Down", Pt.y() > height - m);
        ScrollTimer->setProperty("Pos", Pt);
        // Starting a running timer would begin its interval anew, and steady mouse movement could
        // then hold off the scrolling. The properties above are renewed in any case.
        if (!ScrollTimer->isActive()) ScrollTimer->start();
    } else {
        ScrollTimer->stop();
    }
    const TDragSource source = DragSource(Source, Data);
    if (source == dsNone) return false;
    // Ctrl asks for a copy only among the pane's own items; a to-do from the other pane is always
    // offered as a move.
    Effect = source == dsOwnList && (Shift & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
    const QModelIndex target = DropTargetAt(Pt);
    mDropTargetNode = target;
    FShowTargetFrame = target.isValid();
    // Kept for the drop that may follow; zero stands for no day.
    FDragDate = target.isValid() ? NodeDate(target) : TDateTime(0);
    TasksVT->viewport()->update();
    return target.isValid();
}

// A timer tick carries no mouse event, so the position and direction come from the properties that
// TasksVTDragOver left on the timer.
void TTasksSubForm::ScrollTimerTimer() {
    const QPoint pos = ScrollTimer->property("Pos").toPoint();
    const bool down = ScrollTimer->property("Down").toBool();
    const QModelIndex node = TasksVT->indexAt(pos);
    const QModelIndex next = node.isValid() ? (down ? TasksVT->indexBelow(node) : TasksVT->indexAbove(node))
                                            : QModelIndex();
    // Goes on by one node where there is a neighbour. Over blank space or at the end of the nodes
    // the scroll bar moves by one node height instead, and it limits the value to its range
    // itself.
    if (next.isValid()) TasksVT->scrollTo(next);
    else TasksVT->verticalScrollBar()->setValue(TasksVT->verticalScrollBar()->value() +
                                                (down ? FDefaultNodeHeight : -FDefaultNodeHeight));
}

void TTasksSubForm::TasksVTDragDrop(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift,
                                    const QPoint& Pt) {
    Q_UNUSED(Pt);
    switch (DragSource(Source, Data)) {
    case dsToDosPane:
        // The to-do pane does the scheduling itself, as an all-day drop on the day found by the
        // last TasksVTDragOver.
        if (TToDosSubForm* pane = TasksSubToDosPane(Source)) pane->DropToTime(true, FDragDate, -1);
        break;
    case dsOwnList: DropOwnItems(Shift & Qt::ControlModifier); break;
    case dsNone: break;
    }
}

void TTasksSubForm::DropOwnItems(bool CopyItems) {
    TDatabase* db = MainDatabase();
    if (!db || FDragDate.Value() == 0) return;
    TTaskList& tasks = FView->Tasks();
    // Each selected item once, in the order of the tree.
    std::vector<TBaseTask*> items;
    std::unordered_set<qint64> seen;
    // The set refuses an id it already holds, so an item selected through several nodes is moved
    // or copied just once.
    for (const QModelIndex& node : TasksVT->selectionModel()->selectedRows(0))
        if (TBaseTask* item = ItemOfNode(node); item && seen.insert(item->idItem()).second) items.push_back(item);
    if (items.empty()) return;
    const TDateTime day(std::floor(FDragDate.Value()));
    std::vector<TBaseTask*> copies;
    QStringList touched;
    // Puts the list back as the database holds it: the copies go, the moved
    // items are read again.
    auto undoInMemory = [&] {
        // The nodes go first, so the tree no longer shows items that are deleted from the list
        // below.
        TasksVT->selectionModel()->clear();
        FTasksModel->removeRows(0, FTasksModel->rowCount());
        for (TBaseTask* copy : copies)
            if (const qsizetype at = tasks.IndexOf(copy); at >= 0) tasks.Delete(at);
        for (const QString& id : touched)
            if (const qsizetype at = tasks.IndexOfItem(id.toLongLong()); at >= 0) tasks.Delete(at);
        if (!touched.isEmpty()) tasks.Load(touched.join(u','), ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo));
    };
    auto finish = [this] {
        mDropTargetNode = QPersistentModelIndex();
        FShowTargetFrame = false;
        UpdateData();
        FDragDate = 0;
    };
    // One transaction spans all items, so a cancel or an error at the third item also takes back
    // the first two.
    TWriteTransaction tr(*db);
    try {
        for (TBaseTask* item : items) {
            TBaseTask* target = item;
            if (CopyItems) {
                target = tasks.AddNew(item->OwnKind() == itToDo ? itToDo : itTask);
                target->Assign(*item, false);
                copies.push_back(target);
            } else {
                touched << QString::number(item->idItem());
            }
            // Read before anything changes the item; the length and the tests for a missing date
            // below depend on the old values. Zero means that the date is not set.
            const double oldStart = target->StartTime().Value();
            const double oldEnd = target->EndTime().Value();
            const TDateTime newStart(day.Value() + TasksSubTimeOfDay(target->StartTime()));
            const TDateTime newEnd(day.Value() + TasksSubTimeOfDay(target->EndTime()));
            // A negative result is a cancel, a positive one means that the times need no further
            // work here, and zero leaves the plain shift to the lines below. The hook, when set,
            // takes the place of ChangeItemTime.
            const int moved = MoveEventTimesHook ? MoveEventTimesHook(*target, newStart, newEnd, FUndoStack)
                                                 : ChangeItemTime(target, newStart, newEnd, FUndoStack, true);
            if (moved < 0) {
                // The series question was cancelled: nothing of the drop stays.
                tr.Rollback();
                undoInMemory();
                finish();
                return;
            }
            if (moved > 0) continue;
            // An item without a start does not gain one by being dropped on a day.
            if (oldStart != 0) target->SetStartTime(newStart);
            // With a start, the length is kept, so an item past midnight stays whole: 100.75 to
            // 101.25 dropped on day 200 becomes 200.75 to 201.25, where newEnd alone would give
            // 200.25, before the start. With only an end, newEnd is right.
            if (oldEnd != 0) target->SetEndTime(oldStart != 0 ? TDateTime(newStart.Value() + oldEnd - oldStart) : newEnd);
            target->Store(true);
        }
        tr.Commit();
    } catch (...) {
        // The rollback has to come before undoInMemory, which reads the moved items from the
        // database again and must find their old state.
        tr.Rollback();
        undoInMemory();
        finish();
        throw;
    }
    finish();
}

// ---- Drops on the calendar planners -----------------------------------------------------

void TTasksSubForm::DropToTime(bool AllDay, TDateTime Time, int TimeScaleIndex) {
    Q_UNUSED(AllDay);
    Q_UNUSED(TimeScaleIndex);
    TBaseTask* item = FocusedItem();
    if (!item || Time.Value() == 0) return;
    // Both differences are taken before the setters overwrite the old times. From 100.5 to 100.75,
    // dropped at 102.75, the shift is 2.25, the length 0.25 and the new end 103.
    const double shift = Time.Value() - item->StartTime().Value();
    const double length = item->EndTime().Value() - item->StartTime().Value();
    item->SetStartTime(Time);
    item->SetEndTime(TDateTime(Time.Value() + length));
    // Reminders move by the same distance as the start, which keeps their lead time.
    if (shift != 0 && item->HasReminders()) item->Reminders().ChangeTime(shift);
    item->Store(false);
}

void TTasksSubForm::InstallCalendarDrops() {
    // The callback captures no form; it acts on the pane handed to it and ignores panes of another
    // class.
    TasksDropPanes().EventsDropToTime = [](QWidget* Pane, bool AllDay, TDateTime Time) {
        if (auto* pane = dynamic_cast<TTasksSubForm*>(Pane)) pane->DropToTime(AllDay, Time, -1);
    };
}
