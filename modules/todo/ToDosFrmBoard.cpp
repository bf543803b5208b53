// What the user does with the board's cards: clicks and double clicks,
// the focused card, and dragging cards within and between the columns,
// which moves or copies the tasks into the column's state, renumbers the
// board's order and ends a sort by a field.
#include "modules/todo/ToDosFrm.h"

#include "core/items/Invitations.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/utils/DesktopServices.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDropServices.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/ShellState.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QTreeView>

namespace {

constexpr TKanbanColumn ToDosBoardColumns[] = {TKanbanColumn::ToDo, TKanbanColumn::InProgress,
                                               TKanbanColumn::Completed};
// A double click this soon after a check or expand click belongs to it.
constexpr quint64 ToDosBoardDblClickGuard = 1000;
// The cards' least height, which the auto-scroll zone counts in.
constexpr int ToDosBoardCardHeight = 50;

int ToDosBoardColumnOf(const TKanbanFrame* Board, const QTreeView* Tree) {
    for (TKanbanColumn c : ToDosBoardColumns)
        if (Board->Tree(c) == Tree) return int(c);
    return -1;
}

TToDo* ToDosBoardTaskOf(const QModelIndex& Node) {
    if (!Node.isValid() || NodeMark(Node.siblingAtColumn(0)) != nmItem) return nullptr;
    return dynamic_cast<TToDo*>(NodeObject(Node.siblingAtColumn(0)).Item);
}

} // namespace

// ---- Clicks and focus ------------------------------------------------------------------------

void TToDosForm::KanbanFrame1ToDoVTClick(QTreeView* /*Sender*/, const QModelIndex& Node) {
    if (!Node.isValid()) KanbanFrame1->ClearSelection();
}

void TToDosForm::KanbanFrame1ToDoVTDblClick(QTreeView* Sender, const QModelIndex& Node, const QPoint& Pos) {
    const quint64 now = ShellTickCount();
    if (now - LastCheckTick < ToDosBoardDblClickGuard) return;
    if (Node.isValid() && KanbanFrame1->PointOnCheckBox(Sender, Pos)) return;
    LastCheckTick = now;
    if (Node.isValid()) EditSBClick();
    else AddSBClick(Sender);
}

bool TToDosForm::KanbanFrame1ToDoVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& NewNode) {
    if (!FLoading && OldNode.siblingAtColumn(0) != NewNode.siblingAtColumn(0)) {
        FreeUserFieldRows();
        NotesMemExit();
    }
    return true;
}

void TToDosForm::KanbanFrame1ToDoVTFocusChanged(QTreeView* Sender, const QModelIndex& Node) {
    if (FLoading || FInDestroy || FUpdatingToDo) return;
    if (TToDo* task = ToDosBoardTaskOf(Node)) {
        ShowToDoTimer->start();
        KanbanFrame1->FocusedID = task->idItem();
        FSelectedID = QStringList{QString::number(task->idItem())};
        return;
    }
    // A column letting its card go while another column holds one keeps that one.
    for (TKanbanColumn c : ToDosBoardColumns)
        if (KanbanFrame1->Tree(c) != Sender && ToDosBoardTaskOf(KanbanFrame1->Tree(c)->currentIndex())) return;
    ShowToDoTimer->start();
    KanbanFrame1->FocusedID = 0;
}

// ---- Dragging cards --------------------------------------------------------------------------

QMimeData* TToDosForm::KanbanFrame1ToDoVTStartDrag(QTreeView* Sender) {
    NotesMemExit();
    QMimeData* data = ToDosDragData(Sender);
    if (data)
        FKanbanDragToDos =
            std::make_unique<QStringList>(KanbanFrame1->GetSelectionID(false).split(u',', Qt::SkipEmptyParts));
    return data;
}

void TToDosForm::KanbanFrame1ToDoVTEndDrag() {
    FKanbanDragToDos.reset();
    ScrollTimer->stop();
    KanbanFrame1->ToDoVTEndDrag();
}

void TToDosForm::KanbanFrame1ToDoVTDragScroll(QTreeView* Sender, const QPoint& Pos, bool Left) {
    if (Left || !Sender) {
        ScrollTimer->stop();
        return;
    }
    const int height = Sender->viewport()->height();
    const int zone = std::min(4 * ScaleByDPI(ToDosBoardCardHeight), height / 3);
    int direction = 0;
    if (Pos.y() > height - zone) direction = 2;
    else if (Pos.y() < zone) direction = 1;
    if (direction == 0) {
        ScrollTimer->stop();
        return;
    }
    SetTag(ScrollTimer, direction);
    if (!ScrollTimer->isActive()) ScrollTimer->start();
}

bool TToDosForm::KanbanFrame1ToDoVTDragOver(QTreeView* /*Sender*/, const QMimeData* Data, bool /*Copy*/) {
    // Cards of this board's columns only.
    const auto* source = qobject_cast<const QTreeView*>(DragSource(Data));
    return source && HasParentNamed(QStringLiteral("KanbanPnl"), source) && !IsSelectedListReadOnly();
}

void TToDosForm::KanbanFrame1ToDoVTDragDrop(QTreeView* Sender, const QMimeData* /*Data*/, const QModelIndex& Target,
                                            int Mode, bool Copy) {
    if (!FKanbanDragToDos) return;
    const int column = ToDosBoardColumnOf(KanbanFrame1, Sender);
    auto* model = dynamic_cast<TNodeTreeModel*>(Sender ? Sender->model() : nullptr);
    if (column < 0 || !model) return;
    ScrollTimer->stop();
    TToDoList& tasks = FView->ToDos();
    // The card the dropped ones follow: the one under the drop, the one
    // before it for a drop above it, else the column's last card.
    QPersistentModelIndex target;
    if (Target.isValid()) {
        const QModelIndex card = Target.siblingAtColumn(0);
        if (Mode != ToDoDropAbove) target = card;
        else if (card.row() > 0) target = model->index(card.row() - 1, 0);
    } else if (model->rowCount() > 0) {
        target = model->index(model->rowCount() - 1, 0);
    }
    const bool updating = FUpdatingToDo;
    try {
        // Copies: same list and parent, attachments taken along.
        if (Copy) DuplicateToDos(*FKanbanDragToDos, nullptr, tasks);
        const QSet<QString> dragged(FKanbanDragToDos->begin(), FKanbanDragToDos->end());
        // One question for the whole move: the first dragged task that asks answers it.
        int invite = -1;
        if (!Copy)
            for (qsizetype i = 0; i < tasks.Count() && invite == -1; ++i)
                if (dragged.contains(QString::number(tasks.Get(i)->idItem())))
                    invite = AskSendInvitations(tasks.Get(i), false);
        // New cards after the target, in list order; the tasks take the column's state.
        KanbanFrame1->BeginUpdate();
        FUpdatingToDo = true;
        const TDateTime now = TDateTime::Now();
        QList<QPersistentModelIndex> made;
        QList<qint64> moved;
        for (qsizetype i = 0; i < tasks.Count(); ++i) {
            TToDo* task = tasks.Get(i);
            if (!dragged.contains(QString::number(task->idItem())) || task->GetReadOnly()) continue;
            QModelIndex node = model->AddNode(QModelIndex(), TNodeObject{task, nullptr}, nmItem, {task->Subject()});
            const int at = target.isValid() ? target.row() + 1 : 0;
            if (node.row() != at) {
                model->moveRows(QModelIndex(), node.row(), 1, QModelIndex(), at);
                node = model->index(at, 0);
            }
            model->setData(node, int(column == int(TKanbanColumn::Completed) ? Qt::Checked : Qt::Unchecked),
                           Qt::CheckStateRole);
            task->Tag = qintptr(node.internalPointer());
            target = node;
            made << QPersistentModelIndex(node);
            moved << task->idItem();
            SetKanbanColumn(*task, TKanbanColumn(column), now);
            if (invite == 6) {
                const QString addresses = GetParticipantAddresses(task, false);
                if (!addresses.isEmpty()) {
                    task->Store(false);
                    MailICalendarUpdate(task, addresses, false);
                }
            }
        }
        // A move takes the old cards away.
        if (!Copy)
            for (const qint64 id : moved) KanbanFrame1->DeleteID(id, &made);
        FUpdatingToDo = updating;
        // The board is renumbered in its new order and stored.
        KanbanFrame1->EndUpdate();
        RenumberBoardIndexes();
        tasks.Store(false);
        // The order on the board is the manual one now.
        if (FView->SortField() != 0) {
            FView->SetSortFields(QStringList());
            SetHeaderSort(ToDosVT->header(), *FView);
            // The board just numbered every task; the hidden task tree holds no rows then.
            if (!IsKanban()) StoreNodeIndexes(ToDosVT);
            FView->Store();
            PrepareSortRanks();
        }
        KanbanFrame1->RefreshCards();
    } catch (const std::exception& E) {
        FUpdatingToDo = updating;
        KanbanFrame1->EndUpdate();
        ShowError(QString::fromUtf8(E.what()));
        LoadToDos(false, QString());
    }
}
