#include "modules/todo/ToDoDropServices.h"

#include "core/items/Attachment.h"
#include "core/items/ToDo.h"
#include "modules/todo/ToDoDateGroups.h"
#include "ui/foundation/TreeNodes.h"

#include <QHash>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <vector>

namespace {

QSet<qint64> ToDoDropIDSet(const QStringList& IDs) {
    QSet<qint64> ids;
    for (const QString& text : IDs) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (ok && id != 0) ids.insert(id);
    }
    return ids;
}

TToDo* ToDoDropTaskOfItem(const QStandardItem* Item) {
    if (!Item || Item->data(NodeMarkRole).toInt() != nmItem) return nullptr;
    return dynamic_cast<TToDo*>(Item->data(NodeObjectRole).value<TNodeObject>().Item);
}

QList<QStandardItem*> ToDoDropPlainRow(TToDo& Task) {
    auto* item = new QStandardItem(Task.Subject());
    item->setData(QVariant::fromValue(TNodeObject{&Task, nullptr}), NodeObjectRole);
    item->setData(nmItem, NodeMarkRole);
    return {item};
}

// Node is Ancestor or lies below it.
bool ToDoDropIsWithin(const QModelIndex& Node, const QModelIndex& Ancestor) {
    for (QModelIndex n = Node; n.isValid(); n = n.parent())
        if (n == Ancestor) return true;
    return false;
}

QStandardItem* ToDoDropParentItem(QStandardItem* Row, QStandardItemModel* Model) {
    return Row->parent() ? Row->parent() : Model->invisibleRootItem();
}

// The rows' expanded states follow their tasks again after a move took them out.
void ToDoDropRestoreExpanded(QTreeView* Tree, QStandardItem* Row) {
    for (int r = 0; r < Row->rowCount(); ++r) ToDoDropRestoreExpanded(Tree, Row->child(r, 0));
    if (TToDo* task = ToDoDropTaskOfItem(Row); task && Row->hasChildren())
        Tree->setExpanded(Row->index(), task->Expanded());
}

} // namespace

void DuplicateToDos(QStringList& IDs, const QTreeView* Tree, TToDoList& List) {
    if (IDs.isEmpty() && Tree) IDs = GetSelectedIDList(Tree, &List, 0);
    const QSet<qint64> wanted = ToDoDropIDSet(IDs);
    // The sources first: the copies join the same list below.
    std::vector<TToDo*> sources;
    for (qsizetype i = 0; i < List.Count(); ++i)
        if (wanted.contains(List.Get(i)->idItem())) sources.push_back(List.Get(i));
    std::vector<TToDo*> copies;
    QHash<qint64, TToDo*> copyOf;
    copies.reserve(sources.size());
    for (TToDo* source : sources) {
        TToDo* copy = List.AddNew();
        // The files go with the copy; a task never stored has none stored.
        if (source->GetIsStored()) source->GetAttachments().Load(true);
        copy->Assign(*source, false);
        copy->SetidParent(source->idParent());
        // Copied sub-tasks keep the order they had under their parent.
        copy->SetIndex(source->Index());
        copies.push_back(copy);
        copyOf.insert(source->idItem(), copy);
    }
    for (size_t k = 0; k < copies.size(); ++k)
        if (TToDo* parent = copyOf.value(sources[k]->idParent(), nullptr)) copies[k]->SetidParent(parent->idItem());
    IDs.clear();
    for (TToDo* copy : copies) IDs << QString::number(copy->idItem());
}

void MoveToDosToDropTarget(QTreeView* Tree, const QModelIndex& Target, int Mode, TToDoList& List,
                           const QStringList& IDs, qint32 idList, const TToDoRowFactory& NewRow) {
    if (Mode < ToDoDropNowhere || Mode > ToDoDropBelow) return;
    auto* model = Tree ? qobject_cast<QStandardItemModel*>(Tree->model()) : nullptr;
    QStandardItem* target = model && Target.isValid() ? model->itemFromIndex(Target.siblingAtColumn(0)) : nullptr;
    if (Mode == ToDoDropNowhere) target = nullptr;
    // The new parent: the target row for a drop on it, else the target's parent row.
    qint64 newParent = 0;
    if (target) newParent = GetNodeItemID(Tree, Mode == ToDoDropOn ? target->index() : target->index().parent(), false);
    QStandardItem* root = model ? model->invisibleRootItem() : nullptr;
    QStandardItem* level = !target ? root : Mode == ToDoDropOn ? target : (target->parent() ? target->parent() : root);

    const QSet<qint64> wanted = ToDoDropIDSet(IDs);
    QHash<qint64, QStandardItem*> rowOf;
    bool placed = false;
    const auto makeRow = [&](TToDo& Task) {
        QList<QStandardItem*> row = NewRow ? NewRow(Task) : ToDoDropPlainRow(Task);
        Task.Tag = qintptr(row.value(0));
        rowOf.insert(Task.idItem(), row.value(0));
        return row;
    };
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TToDo* task = List.Get(i);
        if (!wanted.contains(task->idItem()) || task->GetReadOnly() || task->HasReadOnlyChild()) continue;
        task->SetidList(idList);
        const bool withParent = task->idParent() != 0 && wanted.contains(task->idParent());
        if (!withParent) task->SetidParent(newParent);
        if (!model) continue;
        // A sub-task filed with its parent goes under its parent's new row,
        // in the order it had there.
        if (QStandardItem* parentRow = withParent ? rowOf.value(task->idParent(), nullptr) : nullptr) {
            parentRow->appendRow(makeRow(*task));
            continue;
        }
        // Every other row goes to the target itself: above it, below it
        // (so that later rows come first), or as the last child.
        const QList<QStandardItem*> row = makeRow(*task);
        if (!target) root->appendRow(row);
        else if (Mode == ToDoDropOn) target->appendRow(row);
        else level->insertRow(Mode == ToDoDropAbove ? target->row() : target->row() + 1, row);
        placed = true;
    }
    // The manual order of the level the rows joined is its rows' order:
    // numbering only the new rows would tie them with their neighbours.
    if (placed)
        for (int r = 0; r < level->rowCount(); ++r)
            if (TToDo* task = ToDoDropTaskOfItem(level->child(r, 0))) task->SetIndex(r);
    if (target && Mode == ToDoDropOn) Tree->expand(target->index());
    List.Store(false);
}

std::vector<TToDo*> MoveSelectedToDoRows(QTreeView* Tree, const QModelIndex& Target, int Mode, bool Reparent) {
    std::vector<TToDo*> dropped;
    auto* model = Tree ? qobject_cast<QStandardItemModel*>(Tree->model()) : nullptr;
    if (!model || Mode < ToDoDropNowhere || Mode > ToDoDropBelow) return dropped;
    QStandardItem* target = Target.isValid() && Mode != ToDoDropNowhere
                                ? model->itemFromIndex(Target.siblingAtColumn(0))
                                : nullptr;
    // The dragged rows in tree order.
    QList<QStandardItem*> rows;
    {
        QModelIndexList selected = Tree->selectionModel()->selectedRows();
        std::sort(selected.begin(), selected.end(), [Tree](const QModelIndex& A, const QModelIndex& B) {
            return Tree->visualRect(A).top() < Tree->visualRect(B).top();
        });
        for (const QModelIndex& node : selected)
            if (QStandardItem* row = model->itemFromIndex(node.siblingAtColumn(0)); ToDoDropTaskOfItem(row))
                rows << row;
    }
    const qint64 newParent =
        !Reparent || !target
            ? 0
            : GetNodeItemID(Tree, Mode == ToDoDropOn ? target->index() : target->index().parent(), false);
    const QSet<QStandardItem*> moving(rows.begin(), rows.end());
    QStandardItem* previous = nullptr;
    for (QStandardItem* row : rows) {
        TToDo* task = ToDoDropTaskOfItem(row);
        dropped.push_back(task);
        // A row does not go into itself; a row of a moved parent goes with it.
        if (target && ToDoDropIsWithin(target->index(), row->index())) continue;
        bool underMoved = false;
        for (QStandardItem* up = row->parent(); up && !underMoved; up = up->parent()) underMoved = moving.contains(up);
        if (underMoved) continue;
        QStandardItem* from = ToDoDropParentItem(row, model);
        const QList<QStandardItem*> cells = from->takeRow(row->row());
        QStandardItem* to = nullptr;
        int at = 0;
        if (!target) {
            to = model->invisibleRootItem();
            at = to->rowCount();
        } else if (Mode == ToDoDropOn) {
            to = target;
            at = target->rowCount();
        } else if (previous) {
            to = ToDoDropParentItem(previous, model);
            at = previous->row() + 1;
        } else {
            to = ToDoDropParentItem(target, model);
            at = Mode == ToDoDropAbove ? target->row() : target->row() + 1;
        }
        to->insertRow(at, cells);
        if (Mode != ToDoDropOn) previous = row;
        if (Reparent) task->SetidParent(newParent);
        // The sibling positions of the new place are the manual order.
        for (int r = 0; r < to->rowCount(); ++r)
            if (TToDo* sibling = ToDoDropTaskOfItem(to->child(r, 0))) sibling->SetIndex(r);
        ToDoDropRestoreExpanded(Tree, row);
    }
    if (target && Mode == ToDoDropOn) Tree->expand(target->index());
    return dropped;
}

bool MoveToDoToDateGroup(TToDo& Task, const QModelIndex& Header, const TToDo* Target, bool ByStart) {
    const int mark = NodeMark(Header);
    if (mark == DayGroupHeaderMark) {
        if (ToDoOnDate(Task, Header.data(Qt::UserRole).toInt(), ByStart)) return false;
    } else if (mark >= DateGroupHeaderMark(0) && mark <= DateGroupHeaderMark(9)) {
        if (ToDoMatchesDateFilter(Task, mark - DateGroupHeaderMark(0), ByStart)) return false;
    } else {
        return false;
    }
    if (mark == DateGroupHeaderMark(9)) {
        Task.SetCompletion(100);
        return true;
    }
    if (Task.Completion() == 100) Task.SetCompletion(-1);
    const bool span = !Task.StartTime().IsEmpty() && !Task.EndTime().IsEmpty();
    const double duration = span ? Task.EndTime().Value() - Task.StartTime().Value() : 0;
    const TDateTime from = Target ? (ByStart ? Target->StartTime() : Target->EndTime()) : TDateTime();
    if (from.IsEmpty()) {
        // Beside a task without that date the task loses it too; a date
        // counted back from none would lie before 1900.
        if (ByStart) Task.SetStartTime(TDateTime());
        else Task.SetEndTime(TDateTime());
    } else if (ByStart) {
        Task.SetStartTime(from);
        if (span) Task.SetEndTime(TDateTime(from.Value() + duration));
    } else if (span) {
        Task.SetStartTime(TDateTime(from.Value() - duration));
        Task.SetEndTime(from);
    } else {
        Task.SetEndTime(from);
    }
    return true;
}
