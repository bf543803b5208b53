// The shared task services: the clipboard in both directions, the check
// boxes of task trees, the categories of a selection and the batches of
// one-statement changes.
#include "modules/todo/ToDoServices.h"
#include "modules/todo/ToDoDateGroups.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseTask.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/MemoryStream.h"
#include "core/items/RepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTreeView>
#include <cmath>
#include <set>

namespace {

// Subscribed lists' categories belong to the feed, not to the user.
void DropSubscriptionCategories(TToDoList& ToDos, TToDoListInfoList& Lists) {
    for (qsizetype i = 0; i < ToDos.Count(); ++i) {
        TToDo* todo = ToDos.Get(i);
        auto* list = static_cast<TTreeInfo*>(Lists.FindItem(todo->idList()));
        if (list && list->Subs() && todo->Category().idCategory() != 0) todo->Category().SetidCategory(0);
    }
}

double ToDoTimeOfDay(double Value) {
    return Value - std::floor(Value);
}

// The new dates of a to-do pasted onto a day header.
void MoveToDoToDay(TToDo& ToDo, double Day, bool ByStart) {
    const double start = ToDo.StartTime().Value();
    const double end = ToDo.EndTime().Value();
    const bool withDuration = start != 0 && end != 0;
    const double duration = end - start;
    if (ByStart) {
        const double newStart = Day + ToDoTimeOfDay(start);
        ToDo.SetStartTime(TDateTime(newStart));
        if (withDuration) ToDo.SetEndTime(TDateTime(newStart + duration));
        return;
    }
    // A due day without a time of day is stored as the following midnight.
    const double newEnd = end != 0 && ToDoTimeOfDay(end) != 0 ? Day + ToDoTimeOfDay(end) : Day + 1;
    // The start first: the end never lies before it.
    if (withDuration) ToDo.SetStartTime(TDateTime(newEnd - duration));
    ToDo.SetEndTime(TDateTime(newEnd));
}

} // namespace

bool CopyToDosToClipboard(TDB& DB, const QString& TextIDs, const QString& DataIDs) {
    TToDoList todos(DB);
    TToDoListInfoList lists(DB);
    lists.Load();
    // The text of the selection, for other programs.
    todos.Load(TextIDs);
    todos.LoadAssignees();
    DropSubscriptionCategories(todos, lists);
    SetClipboardText(todos.GetFullText(), true);
    // The data: the selection with every sub-task, parents first.
    todos.Clear();
    todos.Load(DataIDs);
    todos.SortByLevel(false);
    todos.LoadAttachments(true);
    todos.LoadAssignees();
    todos.LoadNonTextLinks();
    for (qsizetype i = 0; i < todos.Count(); ++i) {
        TToDo* todo = todos.Get(i);
        if (todo->IsRepeating()) todo->GetRepeatInfo().Load();
    }
    DropSubscriptionCategories(todos, lists);
    TMemoryStream stream;
    todos.StoreToStream(stream);
    return PutClipboardData(stream.Data(), CF_VexaToDo, false);
}

bool ClipboardOffersToDos() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasFormat(CF_VexaToDo);
}

QString PasteToDosFromClipboard(TDB& DB, qint32 idList, qint64 idParent, TDateTime Day, bool ByStart,
                                TCategoryList* Categories, TUndoStack* UndoStack) {
    const QByteArray bytes = GetClipboardData(CF_VexaToDo);
    if (bytes.isEmpty()) return {};
    return PasteToDosFromStream(DB, bytes, idList, idParent, Day, ByStart, Categories, UndoStack);
}

QString PasteToDosFromStream(TDB& DB, const QByteArray& Bytes, qint32 idList, qint64 idParent, TDateTime Day,
                             bool ByStart, TCategoryList* Categories, TUndoStack* UndoStack) {
    if (Bytes.isEmpty()) return {};
    TToDoList pasted(DB);
    TMemoryStream stream(Bytes);
    try {
        // The reader takes the whole stream before the list holds anything.
        pasted.LoadFromStream(stream);
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("Tasks: the clipboard's to-dos were refused at byte %1 of %2: %3")
                   .arg(stream.Position())
                   .arg(stream.Size())
                   .arg(QString::fromUtf8(e.what())));
        throw;
    }
    QStringList ids;
    for (qsizetype i = 0; i < pasted.Count(); ++i) ids << QString::number(pasted.Get(i)->idItem());
    // Only ordinary categories are ever added here.
    TCategoryList own(DB);
    TCategoryList& categories = Categories ? *Categories : own;
    categories.Load(CategoryTypeBit(ctCategory));
    pasted.SortByLevel(false);
    for (qsizetype i = 0; i < pasted.Count(); ++i) {
        TToDo* todo = pasted.Get(i);
        todo->SetidList(idList);
        if (todo->idParent() == 0 && idParent != 0) todo->SetidParent(idParent);
        const TCategory& category = todo->Category();
        if (category.idCategory() != 0 && !DB.CategoryReadOnly() && !categories.FindCategory(category.idCategory()))
            categories.AddCategory(category);
        if (!Day.IsEmpty()) MoveToDoToDay(*todo, Day.Value(), ByStart);
    }
    TWriteTransaction tr(DB);
    categories.Store(true);
    pasted.Store(true);
    tr.Commit();
    const QString result = ids.join(u',');
    if (UndoStack) UndoStack->AddItems(result, pasted, TItemAction::iaAdd);
    return result;
}

namespace {

// The check state of one task row on each of its checkable cells; a
// read-only task's boxes are marked so that they refuse changes.
void ApplyRowCheckState(const TToDo& Task, Qt::CheckState State, QStandardItem* const* Cells, int Count) {
    // Reading the read-only state changes nothing of the task.
    const bool readOnly = const_cast<TToDo&>(Task).GetReadOnly();
    for (int c = 0; c < Count; ++c) {
        QStandardItem* cell = Cells[c];
        if (!cell || !(cell->flags() & Qt::ItemIsUserCheckable)) continue;
        // The mark is lifted first: a marked cell refuses check changes.
        if (cell->data(CheckDisabledRole).isValid()) cell->setData(QVariant(), CheckDisabledRole);
        if (cell->data(Qt::CheckStateRole).toInt() != int(State)) cell->setData(int(State), Qt::CheckStateRole);
        if (readOnly) cell->setData(true, CheckDisabledRole);
    }
}

// Checked when done, mixed when a row below is done or mixed.
Qt::CheckState RowCheckState(const TToDo& Task, bool Below) {
    return Task.Completion() == 100 ? Qt::Checked : Below ? Qt::PartiallyChecked : Qt::Unchecked;
}

// The row Row of Parent and the rows below it; answers whether the row ends
// checked or mixed.
bool SyncRowCheckStates(QStandardItem* Parent, int Row) {
    QStandardItem* item = Parent->child(Row, 0);
    if (!item) return false;
    bool below = false;
    for (int r = 0; r < item->rowCount(); ++r)
        if (SyncRowCheckStates(item, r)) below = true;
    auto* todo = dynamic_cast<TToDo*>(item->data(NodeObjectRole).value<TNodeObject>().Item);
    if (!todo || item->data(NodeMarkRole).toInt() != nmItem) return false;
    const Qt::CheckState state = RowCheckState(*todo, below);
    std::vector<QStandardItem*> cells(size_t(Parent->columnCount()));
    for (int c = 0; c < Parent->columnCount(); ++c) cells[size_t(c)] = Parent->child(Row, c);
    ApplyRowCheckState(*todo, state, cells.data(), int(cells.size()));
    return state != Qt::Unchecked;
}

} // namespace

void SyncItemCheckStates(QStandardItem* Root) {
    if (!Root) return;
    for (int r = 0; r < Root->rowCount(); ++r) SyncRowCheckStates(Root, r);
}

void SyncRowListCheckStates(const std::vector<TDateGroupRow>& Rows) {
    // From the end: every row's rows below come after it in the list.
    std::vector<char> below(Rows.size(), 0);
    for (size_t i = Rows.size(); i-- > 0;) {
        const TDateGroupRow& row = Rows[i];
        if (!row.Task || row.Mark != nmItem) continue;
        const Qt::CheckState state = RowCheckState(*row.Task, below[i] != 0);
        ApplyRowCheckState(*row.Task, state, row.Row.constData(), int(row.Row.size()));
        if (state != Qt::Unchecked && row.Parent >= 0 && size_t(row.Parent) < i) below[size_t(row.Parent)] = 1;
    }
}

void SyncCheckStates(QTreeView* Tree, const QModelIndex& Node) {
    auto* model = Tree ? qobject_cast<QStandardItemModel*>(Tree->model()) : nullptr;
    if (!model) return;
    if (!Node.isValid()) {
        SyncItemCheckStates(model->invisibleRootItem());
        return;
    }
    const QModelIndex first = Node.siblingAtColumn(0);
    QStandardItem* parent =
        first.parent().isValid() ? model->itemFromIndex(first.parent()) : model->invisibleRootItem();
    SyncRowCheckStates(parent, first.row());
}

QString GetSelectedCategoryIDs(const QTreeView* Tree) {
    if (!Tree || !Tree->selectionModel()) return {};
    std::set<qint32> ids;
    for (const QModelIndex& row : Tree->selectionModel()->selectedRows()) {
        if (NodeMark(row) != nmItem) continue;
        auto* task = dynamic_cast<TBaseTask*>(NodeObject(row).Item);
        if (task && task->Category().idCategory() != 0) ids.insert(task->Category().idCategory());
    }
    QStringList out;
    for (const qint32 id : ids) out << QString::number(id);
    return out.join(u',');
}

// ---- Invitations of batch changes --------------------------------------------------------------

int AskToDosChangeInvitations(TToDoList& ToDos, const QString& IDs, const std::function<int(TToDo&)>& Ask) {
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype at = ToDos.IndexOfItem(id.trimmed().toLongLong());
        TToDo* todo = at >= 0 ? ToDos.Get(at) : nullptr;
        if (!todo || todo->GetReadOnly()) continue;
        const int answer = Ask ? Ask(*todo) : AskSendInvitations(todo, true);
        if (answer == 2 || answer == 6 || answer == 7) return answer;
    }
    return -1;
}

void SendToDoChangeInvitation(TToDo& ToDo, const std::function<void(TToDo&)>& Send) {
    if (ToDo.GetReadOnly()) return;
    if (Send) {
        Send(ToDo);
        return;
    }
    if (!HasInvitedParticipants(&ToDo, true)) return;
    const QString addresses = GetParticipantAddresses(&ToDo, false);
    ToDo.Store(false);
    if (!addresses.isEmpty()) MailICalendarUpdate(&ToDo, addresses, false);
}

void SendToDosChangeInvitations(TDB& DB, const QString& IDs, const std::function<void(TToDo&)>& Send) {
    TToDoList fresh(DB);
    fresh.Load(IDs);
    for (qsizetype i = 0; i < fresh.Count(); ++i) SendToDoChangeInvitation(*fresh.Get(i), Send);
}
