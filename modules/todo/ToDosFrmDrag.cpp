// Dragging tasks inside the task tree: which drops are taken, what a drop
// does in the table, the tree and the date-grouped views (moves, Ctrl
// copies, new dates by group, the manual order), the edge zones and the
// scroll timer that the tree and the board share, and the wiring of both.
#include "modules/todo/ToDosFrm.h"

#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDoDropServices.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"

#include <QCursor>
#include <QDrag>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>

namespace {

constexpr TKanbanColumn ToDosDragColumns[] = {TKanbanColumn::ToDo, TKanbanColumn::InProgress,
                                              TKanbanColumn::Completed};

// The tree's default row height, as its delegate measures rows.
int ToDosDragRowHeight(const QTreeView* Tree) {
    const int row = ProgramRowMetrics().TreeRow;
    return row > 0 ? row : QFontMetrics(Tree->font()).height() + 6;
}

// Node is Ancestor or lies below it.
bool ToDosDragIsWithin(const QModelIndex& Node, const QModelIndex& Ancestor) {
    for (QModelIndex n = Node; n.isValid(); n = n.parent())
        if (n == Ancestor) return true;
    return false;
}

// The top-level row above a row (itself at the top); a date group's header
// in a grouped view.
QStandardItem* ToDosDragTopItem(QStandardItem* Row) {
    while (Row && Row->parent()) Row = Row->parent();
    return Row;
}

TToDo* ToDosDragTaskOf(const QStandardItem* Row) {
    if (!Row || Row->data(NodeMarkRole).toInt() != nmItem) return nullptr;
    return dynamic_cast<TToDo*>(Row->data(NodeObjectRole).value<TNodeObject>().Item);
}

} // namespace

// ---- Wiring and sources ----------------------------------------------------------------------

void TToDosForm::InstallDragAndDrop() {
    ToDosVT->OnStartDrag = [this] {
        // The open description goes first, so that the drop works on stored tasks.
        NotesMemExit();
        return ToDosDragData(ToDosVT);
    };
    ToDosVT->OnEndDrag = [this] {
        ScrollTimer->stop();
        ToDosVTEndDrag();
    };
    ToDosVT->OnDragPosition = [this](const QPoint& Pos, bool Left) { ToDosVTDragScroll(Pos, Left); };
    ToDosVT->OnDragOver = [this](const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy) {
        return ToDosVTDragOver(Data, Target, Mode, Copy);
    };
    ToDosVT->OnDragDrop = [this](const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy) {
        ToDosVTDragDrop(Data, Target, Mode, Copy);
    };
    for (TKanbanColumn column : ToDosDragColumns) {
        auto* tree = dynamic_cast<TToDosTreeView*>(KanbanFrame1->Tree(column));
        if (!tree) continue;
        tree->OnStartDrag = [this, tree] { return KanbanFrame1ToDoVTStartDrag(tree); };
        tree->OnEndDrag = [this] { KanbanFrame1ToDoVTEndDrag(); };
        tree->OnDragPosition = [this, tree](const QPoint& Pos, bool Left) {
            KanbanFrame1ToDoVTDragScroll(tree, Pos, Left);
        };
        tree->OnDragOver = [this, tree](const QMimeData* Data, const QModelIndex&, int, bool Copy) {
            return KanbanFrame1ToDoVTDragOver(tree, Data, Copy);
        };
        tree->OnDragDrop = [this, tree](const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy) {
            KanbanFrame1ToDoVTDragDrop(tree, Data, Target, Mode, Copy);
        };
        tree->OnClick = [this, tree](const QModelIndex& Node, const QPoint&) { KanbanFrame1ToDoVTClick(tree, Node); };
        tree->OnDoubleClick = [this, tree](const QModelIndex& Node, const QPoint& Pos) {
            KanbanFrame1ToDoVTDblClick(tree, Node, Pos);
        };
        tree->OnFocusChanging = [this](const QModelIndex& OldNode, const QModelIndex& NewNode) {
            return KanbanFrame1ToDoVTFocusChanging(OldNode, NewNode);
        };
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, tree](const QModelIndex& Current) { KanbanFrame1ToDoVTFocusChanged(tree, Current); });
    }
}

QObject* TToDosForm::DragSource(const QMimeData* Data) const {
    QString first = ToDosDragLines(Data, ToDoNodesMimeType).value(0);
    if (first.isEmpty()) first = ToDosDragLines(Data, ToDoListsMimeType).value(0);
    if (first.isEmpty()) return nullptr;
    std::vector<QObject*> views{ToDosVT, ListsVT, KanbanFrame1};
    for (TKanbanColumn column : ToDosDragColumns) views.push_back(KanbanFrame1->Tree(column));
    for (QObject* view : views)
        if (view && ToDosDragIdentity(view) == first) return view;
    return nullptr;
}

bool TToDosForm::IsToDosDragSource(const QObject* Source) const {
    if (!Source) return false;
    if (Source == ToDosVT || Source == KanbanFrame1) return true;
    for (TKanbanColumn column : ToDosDragColumns)
        if (Source == KanbanFrame1->Tree(column)) return true;
    return false;
}

// ---- The task tree ---------------------------------------------------------------------------

void TToDosForm::ToDosVTDragScroll(const QPoint& Pos, bool Left) {
    if (Left) {
        ScrollTimer->stop();
        return;
    }
    const int height = ToDosVT->viewport()->height();
    const int row = ToDosDragRowHeight(ToDosVT);
    int direction = 0;
    if (Pos.y() >= height - std::min(row, height / 3)) direction = 2;
    else if (Pos.y() <= std::min(2 * row, height / 3)) direction = 1;
    if (direction == 0) {
        ScrollTimer->stop();
        return;
    }
    SetTag(ScrollTimer, direction);
    if (!ScrollTimer->isActive()) ScrollTimer->start();
}

bool TToDosForm::ToDosVTDragOver(const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy) {
    // Only drags of this tree's own rows, never from another window or process.
    if (DragSource(Data) != ToDosVT) return false;
    const QModelIndex target = Target.siblingAtColumn(0);
    if (IsGroupHeaderNode(target) || IsAddNewNode(target) || IsSelectedListReadOnly()) return false;
    // A grouped view places a drop by its target row.
    if (!target.isValid() && DateMode() > 0) return false;
    // A task of a subscribed or shared category takes tasks beside it, not below it.
    if (TToDo* task = ToDoOfNode(target); task && task->Category().GetReadOnly() && Mode == ToDoDropOn) return false;
    if (FDragToDos) return true;
    if (GetSelectedIDList(ToDosVT, &FView->ToDos(), 0).isEmpty()) {
        QDrag::cancel();
        return false;
    }
    QItemSelectionModel* selection = ToDosVT->selectionModel();
    const bool beside = target.isValid() && (Mode == ToDoDropAbove || Mode == ToDoDropBelow);
    for (const QModelIndex& row : selection->selectedRows()) {
        TToDo* task = ToDoOfNode(row);
        if (!task) continue;
        // A move into the dragged rows themselves has nowhere to go.
        if (!Copy && target.isValid() && ToDosDragIsWithin(target, row)) return false;
        // A read-only task moves only with its parent or among its siblings.
        const bool withParent = row.parent().isValid() && selection->isSelected(row.parent().siblingAtColumn(0));
        if (task->GetReadOnly() && !withParent && !(beside && target.parent() == row.parent())) return false;
    }
    return true;
}

void TToDosForm::ToDosVTDragDrop(const QMimeData* /*Data*/, const QModelIndex& Target, int Mode, bool Copy) {
    const int dateMode = DateMode();
    QStandardItem* target = Target.isValid() ? FToDosModel->itemFromIndex(Target.siblingAtColumn(0)) : nullptr;
    if (dateMode > 0 && !target) return;
    ScrollTimer->stop();
    TToDoList& tasks = FView->ToDos();
    // The dragged rows in tree order; rows whose tasks went meanwhile are passed over.
    QList<QStandardItem*> rows;
    {
        QModelIndexList selected = ToDosVT->selectionModel()->selectedRows();
        std::sort(selected.begin(), selected.end(), [this](const QModelIndex& A, const QModelIndex& B) {
            return ToDosVT->visualRect(A).top() < ToDosVT->visualRect(B).top();
        });
        for (const QModelIndex& node : selected)
            if (ToDoOfNode(node)) rows << FToDosModel->itemFromIndex(node.siblingAtColumn(0));
    }
    TToDo* targetTask = ToDosDragTaskOf(target);
    QStandardItem* targetTop = dateMode > 0 ? ToDosDragTopItem(target) : nullptr;
    QStringList select;
    try {
        // Ctrl: copies of the selected tasks with their sub-tasks.
        if (Copy) {
            FDragToDos = std::make_unique<QStringList>();
            DuplicateToDos(*FDragToDos, ToDosVT, tasks);
        }
        // Whether the drop leaves the groups of the dragged rows.
        bool crossing = false;
        for (QStandardItem* row : rows)
            if (dateMode > 0 && ToDosDragTopItem(row) != targetTop) crossing = true;
        // The copies are placed at the drop; moved rows go there.
        std::vector<TToDo*> dropped;
        // The rows move quietly: no handler reads the half-moved tree.
        struct TQuiet {
            bool& Flag;
            const bool Was;
            ~TQuiet() { Flag = Was; }
        } quiet{FLoading, FLoading};
        FLoading = true;
        if (FDragToDos) {
            MoveToDosToDropTarget(ToDosVT, target ? target->index() : QModelIndex(), Mode, tasks, *FDragToDos,
                                  GetDefaultidList(), [this](TToDo& Task) { return NewTaskRow(&Task); });
            for (const QString& id : *FDragToDos)
                if (const qsizetype at = tasks.IndexOfItem(id.toLongLong()); at >= 0) dropped.push_back(tasks.Get(at));
        } else {
            dropped = MoveSelectedToDoRows(ToDosVT, target ? target->index() : QModelIndex(), Mode,
                                           dateMode == 0 || Mode == ToDoDropOn);
        }
        FLoading = quiet.Was;
        Caches().InvalidateBranchCounts();
        // Grouped: empty headers go; a task that left its group takes the new group's dates.
        if (dateMode > 0) {
            for (int r = FToDosModel->rowCount() - 1; r >= 0; --r) {
                QStandardItem* top = FToDosModel->item(r, 0);
                if (top && top != targetTop && IsGroupHeaderNode(top->index()) && !top->hasChildren())
                    FToDosModel->removeRow(r);
            }
            const bool byStart = dateMode == 3 || dateMode == 4;
            for (TToDo* task : dropped) MoveToDoToDateGroup(*task, targetTop->index(), targetTask, byStart);
            ToDosVT->viewport()->update();
        }
        // A drop in a sorted view makes the order on screen the manual one.
        if (FView->SortField() != 0 && !crossing) {
            FView->SetSortFields(QStringList());
            SetHeaderSort(ToDosVT->header(), *FView);
            StoreNodeIndexes(ToDosVT);
            PrepareSortRanks();
        }
        // The row dropped on stays open across the next load.
        if (targetTask && Mode == ToDoDropOn) targetTask->SetExpanded(true);
        // The dropped tasks are stored and stay selected.
        tasks.Store(false);
        SaveColumnsToView(ToDosVT->header(), *FView);
        for (TToDo* task : dropped) select << QString::number(task->idItem());
        // A drop on a row of the table makes a tree of it.
        const bool makeTree = target && Mode == ToDoDropOn && FView->ViewMode() == 0;
        if (makeTree) {
            FView->SetViewMode(1);
            FView->Store();
        }
        if (makeTree || FDragToDos) {
            LoadToDos(false, select.join(u','));
        } else {
            // The moved rows stay selected, the first one focused.
            QItemSelectionModel* selection = ToDosVT->selectionModel();
            selection->clearSelection();
            for (QStandardItem* row : rows)
                selection->select(row->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            if (!rows.isEmpty()) selection->setCurrentIndex(rows.first()->index(), QItemSelectionModel::NoUpdate);
        }
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
        LoadToDos(false, select.join(u','));
    }
}

// ---- The scroll timer ------------------------------------------------------------------------

void TToDosForm::ScrollTimerTimer() {
    const QPoint mouse = QCursor::pos();
    QTreeView* tree = nullptr;
    if (IsKanban()) {
        for (TKanbanColumn column : ToDosDragColumns) {
            QWidget* panel = KanbanFrame1->ColumnPanel(column);
            if (panel && panel->isVisible() && panel->rect().contains(panel->mapFromGlobal(mouse)))
                tree = KanbanFrame1->Tree(column);
        }
    } else {
        tree = ToDosVT;
    }
    if (!tree) return;
    QModelIndex node = tree->indexAt(tree->viewport()->mapFromGlobal(mouse));
    if (!node.isValid()) return;
    if (TagOf(ScrollTimer) == 1) {
        node = tree->indexAbove(node);
        // The quick-add row covers the tree's first row.
        if (node.isValid() && tree == ToDosVT && ToDosAddNewVT->isVisible()) node = tree->indexAbove(node);
    } else if (TagOf(ScrollTimer) == 2) {
        node = tree->indexBelow(node);
    }
    if (node.isValid()) tree->scrollTo(node, QAbstractItemView::EnsureVisible);
}
