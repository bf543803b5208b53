// Drag and drop on the tasks pane: its own to-dos moved or copied (into
// another date section they take that section's dates), calendar events and
// mail messages dropped as to-dos that link back to them, the tree's
// scrolling near its edges while something is dragged over it, and the
// focused to-do scheduled where a calendar view took it.
#include "modules/today/ToDosSubFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Startup.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TasksDragDrop.h"
#include "modules/calendar/TasksForm.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/today/ToDosSubFrmPlanner_p.h"
#include "modules/todo/ToDoDlg.h"
#include "modules/todo/ToDoDragData.h"
#include "modules/todo/ToDoDropServices.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/ItemLinkMarkup.h"
#include "ui/shell/MainWindow.h"

#include <QScopedValueRollback>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <iterator>

std::function<void(qint64)> TToDosSubForm::OpenDroppedToDoHook;

namespace {

// The planners' steps by time-scale index, in minutes; 60 beyond the table.
constexpr int ToDosSubScaleMinutes[] = {5, 10, 15, 20, 30};

QString ToDosSubMime(const char* Type) {
    return QString::fromLatin1(Type);
}

// The top-level row above a row (itself at the top): the date section's
// header in a grouped tree.
QModelIndex ToDosSubTopRow(QModelIndex Node) {
    while (Node.isValid() && Node.parent().isValid())
        Node = Node.parent();
    return Node;
}

bool ToDosSubIsWithin(const QModelIndex& Node, const QModelIndex& Ancestor) {
    for (QModelIndex n = Node; n.isValid(); n = n.parent())
        if (n == Ancestor) return true;
    return false;
}

// The event list a drag comes from: a tree named "TasksVT" (or its viewport).
const QTreeView* ToDosSubEventList(const QObject* Source) {
    auto* tree = qobject_cast<const QTreeView*>(Source);
    if (!tree && Source) tree = qobject_cast<const QTreeView*>(Source->parent());
    return tree && tree->objectName() == u"TasksVT" ? tree : nullptr;
}

// An action the drag offers: Wanted, or else what the drag proposes.
Qt::DropAction ToDosSubOffered(const QDropEvent* Event, Qt::DropAction Wanted) {
    return Event->possibleActions() & Wanted ? Wanted : Event->proposedAction();
}

} // namespace

// ---- The tree's side of a drag ----------------------------------------------------------------

void TToDosSubTree::dragEnterEvent(QDragEnterEvent* Event) {
    // Taken whenever the pane takes this kind of drag at all: the moves that
    // follow decide for each point.
    if (FAddNewTree || FForm->DragKind(Event->source(), Event->mimeData()) == TToDosSubForm::dkNone) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
}

void TToDosSubTree::dragMoveEvent(QDragMoveEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    Qt::DropAction effect = Qt::MoveAction;
    if (!FAddNewTree &&
        FForm->ToDosVTDragOver(Event->source(), Event->mimeData(), Event->modifiers(), false, pos, effect)) {
        const bool on = FForm->DropModeAt(pos) == ToDoDropOn;
        SetTreeDropTarget(this, on ? indexAt(pos) : QModelIndex(), on);
        Event->setDropAction(ToDosSubOffered(Event, effect));
        Event->accept();
    } else {
        SetTreeDropTarget(this, QModelIndex(), false);
        Event->ignore();
    }
    viewport()->update();
}

void TToDosSubTree::dragLeaveEvent(QDragLeaveEvent* Event) {
    Qt::DropAction effect = Qt::IgnoreAction;
    FForm->ToDosVTDragOver(nullptr, nullptr, Qt::NoModifier, true, QPoint(), effect);
    SetTreeDropTarget(this, QModelIndex(), false);
    viewport()->update();
    Event->accept();
}

void TToDosSubTree::dropEvent(QDropEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    SetTreeDropTarget(this, QModelIndex(), false);
    Qt::DropAction effect = Qt::MoveAction;
    if (FAddNewTree ||
        !FForm->ToDosVTDragOver(Event->source(), Event->mimeData(), Event->modifiers(), false, pos, effect)) {
        FForm->ScrollTimer->stop();
        Event->ignore();
        return;
    }
    FForm->ScrollTimer->stop();
    Event->setDropAction(ToDosSubOffered(Event, effect));
    Event->accept();
    try {
        FForm->ToDosVTDragDrop(Event->source(), Event->mimeData(), Event->modifiers(), pos,
                               FForm->DropModeAt(pos));
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        AddLog(QStringLiteral("ToDosSubForm drop: ") + text);
        ShowMessageBoxOwned(FForm, text, GetLangStr(81), MB_OK | MB_ICONERROR);
    }
}

void TToDosSubTree::startDrag(Qt::DropActions) {
    if (FAddNewTree) return;
    QMimeData* data = FForm->ToDosVTStartDrag();
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    for (const auto& [number, action] : {std::pair{2, Qt::MoveAction}, std::pair{3, Qt::CopyAction}}) {
        const QPixmap cursor = VexaCursor(number).pixmap();
        if (!cursor.isNull()) drag->setDragCursor(cursor, action);
    }
    // The pane's own drop moves the rows itself: nothing is removed here
    // whatever the drop answers.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

// ---- What a drag brings ---------------------------------------------------------------------------

TToDosSubForm::TDragKind TToDosSubForm::DragKind(const QObject* Source, const QMimeData* Data) const {
    if (!Data) return dkNone;
    // The tree's own drags name it on their first line, so that neither
    // another pane's nor another process's drag passes for one.
    if (ToDosDragLines(Data, ToDosSubItemsMimeType).value(0) == ToDosDragIdentity(ToDosVT)) return dkToDos;
    // Drags of other programs have no source in this one.
    if (!Source) return dkNone;
    if (ToDosSubIsPlannerSource(Source))
        return Data->hasFormat(ToDosSubPlanItemsFormat()) ? dkEvents : dkNone;
    if (ToDosSubEventList(Source)) return dkEvents;
    if (Data->hasFormat(ToDosSubMime(MailMessageIdsMimeType)) && MailMessageLoader()) return dkMessages;
    return dkNone;
}

QMimeData* TToDosSubForm::ToDosVTStartDrag() {
    if (GetSelectedIDList(ToDosVT, &FView->ToDos(), 0).isEmpty()) return nullptr;
    const QString ids = GetSelectedIDs(ToDosVT, false, true);
    if (ids.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setData(ToDosSubMime(ToDosSubItemsMimeType), (ToDosDragIdentity(ToDosVT) + u'\n' + ids).toUtf8());
    return data;
}

int TToDosSubForm::DropModeAt(const QPoint& Pos) const {
    const QModelIndex node = ToDosVT->indexAt(Pos);
    if (!node.isValid()) return ToDoDropNowhere;
    const QRect rect = ToDosVT->visualRect(node);
    const int edge = std::max(rect.height() / 4, 2);
    if (Pos.y() < rect.top() + edge) return ToDoDropAbove;
    if (Pos.y() > rect.bottom() - edge) return ToDoDropBelow;
    return ToDoDropOn;
}

bool TToDosSubForm::ToDosVTDragOver(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift,
                                    bool Leaving, const QPoint& Pt, Qt::DropAction& Effect) {
    // Near the top or the bottom edge the tree scrolls by itself.
    if (Leaving) {
        ScrollTimer->stop();
        return false;
    }
    const int height = ToDosVT->viewport()->height();
    const int zone = std::min(FDefaultNodeHeight, height / 3);
    const int direction = Pt.y() >= height - zone ? 2 : (Pt.y() <= zone ? 1 : 0);
    if (direction == 0) {
        ScrollTimer->stop();
    } else {
        SetTag(ScrollTimer, direction);
        if (!ScrollTimer->isActive()) ScrollTimer->start();
    }
    const TDragKind kind = DragKind(Source, Data);
    if (kind == dkNone) return false;
    const QModelIndex target = ToDosVT->indexAt(Pt).siblingAtColumn(0);
    if (IsGroupHeaderNode(target) || IsAddNewNode(target)) return false;
    // A grouped tree places a drop by the row it lands on.
    if (!target.isValid() && FView->DateMode() != 0) return false;
    // A to-do of a subscribed or shared category takes drops beside it only.
    if (TToDo* todo = ToDoOfNode(target);
        todo && todo->Category().GetReadOnly() && DropModeAt(Pt) == ToDoDropOn)
        return false;
    const bool ctrl = Shift & Qt::ControlModifier;
    // Events and messages become new to-dos: their sources keep them.
    if (kind != dkToDos) {
        Effect = Qt::CopyAction;
        return true;
    }
    Effect = ctrl ? Qt::CopyAction : Qt::MoveAction;
    if (GetSelectedIDList(ToDosVT, &FView->ToDos(), 0).isEmpty()) {
        QDrag::cancel();
        return false;
    }
    // A move into the dragged rows themselves has nowhere to go.
    if (!ctrl && target.isValid())
        for (const QModelIndex& row : ToDosVT->selectionModel()->selectedRows())
            if (ToDosSubIsWithin(target, row.siblingAtColumn(0))) return false;
    return true;
}

void TToDosSubForm::ScrollTimerTimer() {
    const QModelIndex node = GetNodeAtCursor(ToDosVT);
    if (!node.isValid()) return;
    const QModelIndex next = TagOf(ScrollTimer) == 1 ? ToDosVT->indexAbove(node) : ToDosVT->indexBelow(node);
    if (next.isValid()) ToDosVT->scrollTo(next, QAbstractItemView::EnsureVisible);
}

// ---- The drop ----------------------------------------------------------------------------------

void TToDosSubForm::ToDosVTDragDrop(QObject* Source, const QMimeData* Data, Qt::KeyboardModifiers Shift,
                                    const QPoint& Pt, int Mode) {
    TDatabase* db = MainDatabase();
    const TDragKind kind = DragKind(Source, Data);
    ScrollTimer->stop();
    if (!db || kind == dkNone) return;
    const int dateMode = FView->DateMode();
    QPersistentModelIndex target;
    if (Mode != ToDoDropNowhere) target = ToDosVT->indexAt(Pt).siblingAtColumn(0);
    if (!target.isValid()) Mode = ToDoDropNowhere;
    if (dateMode != 0 && !target.isValid()) return;
    TToDoList& todos = FView->ToDos();
    // The created to-dos are known only while this drop is handled, however it ends.
    struct TDropListEnd {
        std::unique_ptr<QStringList>& List;
        ~TDropListEnd() { List.reset(); }
    } dropListEnd{FDragToDos};
    const bool ctrl = Shift & Qt::ControlModifier;
    const qint32 listID = GetTargetListID();
    // A new to-do whose title links back to the item it is made from.
    const auto addToDoFrom = [&](TVexaItem& Item, const QString& Subject) -> TToDo& {
        TToDo* todo = todos.AddNew();
        FDragToDos->append(QString::number(todo->idItem()));
        todo->SetidList(listID);
        todo->SetTitleHTML(ItemLinkMarkup(Item.GetLink(), Subject));
        Item.GetAttachments().Load(true);
        todo->GetAttachments().Assign(Item.GetAttachments(), false);
        return *todo;
    };
    // Mail messages.
    if (kind == dkMessages) {
        const QString ids = QString::fromUtf8(Data->data(ToDosSubMime(MailMessageIdsMimeType)));
        std::unique_ptr<TVexaItemList> messages = MailMessageLoader()->NewMessageList(*db);
        if (!ids.trimmed().isEmpty()) messages->Load(ids);
        FDragToDos = std::make_unique<QStringList>();
        for (const QString& id : ids.split(u',', Qt::SkipEmptyParts)) {
            TVexaItem* message = messages->FindItem(id.trimmed().toLongLong());
            if (!message) continue;
            TToDo& todo = addToDoFrom(*message, MessageSubject(*message));
            todo.SetText(MessageBodyText(*message));
            todo.SetTags(MessageTags(*message));
        }
        // Calendar events.
    } else if (kind == dkEvents) {
        QString ids;
        if (const QTreeView* list = ToDosSubEventList(Source)) {
            ids = GetSelectedIDs(list, false, false);
        } else if (auto* main = ShellMainWindow(); main && main->ActiveForm()) {
            ids = main->ActiveForm()->GetSelection(false);
        }
        TTaskList events(*db);
        if (!ids.isEmpty()) events.Load(ids);
        FDragToDos = std::make_unique<QStringList>();
        for (const QString& id : ids.split(u',', Qt::SkipEmptyParts)) {
            auto* event = dynamic_cast<TTask*>(events.FindItem(id.trimmed().toLongLong()));
            if (!event) continue;
            TToDo& todo = addToDoFrom(*event, event->Subject());
            todo.SetStartTime(event->StartTime());
            todo.SetEndTime(event->EndTime());
            todo.SetLocation(event->Location());
            todo.SetTextHTML(event->TextHTML());
            todo.SetTags(event->GetTags());
        }
        // Ctrl: copies of the dragged to-dos with their descendants.
    } else if (ctrl) {
        FDragToDos = std::make_unique<QStringList>();
        DuplicateToDos(*FDragToDos, ToDosVT, todos);
    }
    // Whether the dragged to-dos leave their date sections.
    const QPersistentModelIndex targetTop = ToDosSubTopRow(target);
    bool crossing = false;
    if (dateMode != 0 && !FDragToDos)
        for (const QModelIndex& row : ToDosVT->selectionModel()->selectedRows())
            if (ToDoOfNode(row) && ToDosSubTopRow(row.siblingAtColumn(0)) != QModelIndex(targetTop))
                crossing = true;
    TToDo* targetToDo = ToDoOfNode(target);
    const bool droppedOn = Mode == ToDoDropOn;
    // The created to-dos go to the drop, the dragged rows move there; the rows
    // change quietly: no handler reads the half-moved tree.
    std::vector<TToDo*> dropped;
    {
        const QScopedValueRollback<bool> quiet(FLoading, true);
        if (FDragToDos) {
            MoveToDosToDropTarget(ToDosVT, target, Mode, todos, *FDragToDos, listID);
            for (const QString& id : *FDragToDos)
                if (const qsizetype at = todos.IndexOfItem(id.toLongLong()); at >= 0)
                    dropped.push_back(todos.Get(at));
        } else {
            // Beside a row of the flat list or of a date section the to-do
            // keeps its parent; elsewhere it takes the parent of its place.
            const bool besideParent = ToDoOfNode(target.parent()) != nullptr;
            const bool reparent = droppedOn || besideParent || (dateMode == 0 && ViewMode() != 0);
            dropped = MoveSelectedToDoRows(ToDosVT, target, Mode, reparent);
        }
    }
    // Grouped: empty headers go; a to-do in another section takes its dates.
    if (dateMode != 0) {
        for (int r = FToDosModel->rowCount() - 1; r >= 0; --r) {
            const QModelIndex top = FToDosModel->index(r, 0);
            if (top != QModelIndex(targetTop) && IsGroupHeaderNode(top) && !FToDosModel->hasChildren(top))
                FToDosModel->removeRow(r);
        }
        const bool byStart = dateMode == 3 || dateMode == 4;
        for (TToDo* todo : dropped)
            if (todo) MoveToDoToDateGroup(*todo, targetTop, targetToDo, byStart);
        ToDosVT->viewport()->update();
    }
    // A drop beside a row in an arranged tree makes the order on screen the manual one.
    if (!droppedOn && (FView->SortField() != 0 || ArrangeBy() != 0) && !crossing) {
        SetArrangeBy(0);
        StoreNodeIndexes(ToDosVT);
    }
    if (targetToDo && droppedOn) targetToDo->SetExpanded(true);
    RemeasureRows();
    todos.Store(false);
    QStringList select;
    for (TToDo* todo : dropped)
        if (todo) select << QString::number(todo->idItem());
    // The to-do became a child: the flat list turns into the tree.
    if (droppedOn && ViewMode() == 0) {
        SetViewMode(1);
        FView->Store();
    }
    LoadItems(select.join(u','));
    // A few to-dos made of messages are opened at once.
    if (kind == dkMessages && FDragToDos && FDragToDos->size() <= 4)
        for (const QString& id : *FDragToDos) {
            if (OpenDroppedToDoHook)
                OpenDroppedToDoHook(id.toLongLong());
            else
                ShowToDoDialog(id.toLongLong(), FUndoStack, false);
        }
}

// ---- Scheduling on a calendar ----------------------------------------------------------------

void TToDosSubForm::DropToTime(bool /*AllDay*/, TDateTime Time, int TimeScaleIndex) {
    TToDo* todo = GetFocusedToDo();
    if (!todo) return;
    const bool hadStart = !todo->StartTime().IsEmpty();
    const bool hadDue = !todo->EndTime().IsEmpty();
    const double oldStart = todo->StartTime().Value();
    const double duration = hadStart && hadDue ? todo->EndTime().Value() - oldStart : 0;
    if (!Time.IsEmpty()) {
        if (hadStart) todo->Reminders().ChangeTime(Time.Value() - oldStart);
        todo->SetStartTime(Time);
    } else if (!hadStart) {
        todo->SetStartTime(TDateTime::Today());
    }
    const double start = todo->StartTime().Value();
    if (hadDue) {
        if (duration != 0) todo->SetEndTime(TDateTime(start + duration));
    } else if (!Time.IsEmpty()) {
        // A whole day dropped on gives a to-do due by the end of that day; a
        // time, one step of the planner's scale later.
        if (todo->GetAllDay()) {
            todo->SetEndTime(TDateTime(Time.Value() + 1));
        } else {
            const int minutes = TimeScaleIndex >= 0 && TimeScaleIndex < int(std::size(ToDosSubScaleMinutes))
                                    ? ToDosSubScaleMinutes[TimeScaleIndex]
                                    : 60;
            todo->SetEndTime(TDateTime(start + minutes / 1440.0));
        }
    } else {
        // No time: due by the end of the start's day.
        todo->SetEndTime(TDateTime(std::floor(start) + 1));
    }
    todo->SetShowInSchedule(true);
    todo->Store(false);
    ToDosVT->viewport()->update();
}

namespace {
// The main window's side pane when it is this tasks pane and shown.
TToDosSubForm* ShownSideBarToDosPane() {
    IMainWindow* main = ShellMainWindow();
    auto* pane = main ? dynamic_cast<TToDosSubForm*>(main->SubForm()) : nullptr;
    return pane && pane->isVisible() ? pane : nullptr;
}
} // namespace

void TToDosSubForm::InstallCalendarDrops() {
    // The calendar views name the pane by its tree.
    TasksDropPanes().ToDosDropToTime = [](QWidget* Pane, bool AllDay, TDateTime Time, int TimeScale) {
        if (auto* tree = dynamic_cast<TToDosSubTree*>(Pane); tree && !tree->IsAddNewTree())
            tree->Form().DropToTime(AllDay, Time, TimeScale);
    };
    // And the pane's selection is shown in the calendar while it is the
    // module; elsewhere whoever was there before takes it.
    SelectRecordsHook = [previous = SelectRecordsHook](const QString& IDs) {
        IMainWindow* main = ShellMainWindow();
        if (main && main->ViewMode() == vmCalendar)
            if (auto* calendar = dynamic_cast<TTasksForm*>(main->ActiveForm())) {
                calendar->SelectRecords(IDs);
                return;
            }
        if (previous) previous(IDs);
    };
    TTasksFormParts& parts = TasksFormParts();
    // The calendar's selection is shown in the side pane too.
    parts.SideBarSelect = [](TTasksForm&, const QString& IDs) {
        if (TToDosSubForm* pane = ShownSideBarToDosPane(); pane && !IDs.isEmpty()) pane->SelectRecords(IDs);
    };
    // A to-do of the side pane dropped on the event list has no time to take:
    // it is put into the schedule from today, due by the next midnight (the
    // list takes only drags of that pane's rows).
    parts.SideBarDrop = [](TTasksForm&, QDropEvent* Event) {
        TToDosSubForm* pane = ShownSideBarToDosPane();
        if (!pane) return;
        if (QObject* source = Event->source()) {
            auto* tree = dynamic_cast<TToDosSubTree*>(TasksDropPaneOf(source, QStringLiteral("ToDosVT")));
            if (!tree || tree->IsAddNewTree() || &tree->Form() != pane) return;
        }
        if (!pane->GetFocusedToDo()) return;
        pane->DropToTime(true, TDateTime(), -1);
        Event->acceptProposedAction();
    };
}

