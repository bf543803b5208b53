#include "modules/todo/ToDoDropServices.h"

#include "core/items/Attachment.h"
#include "core/items/ToDo.h"
#include "ui/foundation/TreeNodes.h"

#include <QHash>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeView>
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
