// The tasks window's cut, copy and paste of tasks, the copy of their item
// links and select-all. Each command first offers itself to a focused text
// control; the tasks travel in the "Vexa ToDo" format with their sub-tasks,
// beside the selected tasks' text for other programs.
#include "modules/todo/ToDosFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDoServices.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/EditCommands.h"

#include <QAction>
#include <QStandardItemModel>

namespace {

bool ToDoClipTreeFocused(const TToDosForm& Form) {
    return Form.IsKanban() ? Form.KanbanFrame1->Focused() : Form.ToDosVT->hasFocus();
}

} // namespace

bool TToDosForm::CopyUpdate(const QAction* Action) const {
    if (IsKanban() ? KanbanFrame1->Focused() && KanbanFrame1->SelectedCount() > 0
                   : ToDosVT->hasFocus() && SelectedToDoCount() > 0)
        return true;
    // Only the copy command falls back to the text control.
    return Action && Action == CopyAction && !ToDoClipTreeFocused(*this) && EditCanCopy();
}

bool TToDosForm::PasteUpdate() const {
    if (ToDoClipTreeFocused(*this)) return ClipboardOffersToDos() && !IsSelectedListReadOnly();
    return EditCanPaste();
}

bool TToDosForm::SelectAllUpdate() const {
    return ToDoClipTreeFocused(*this) || EditCanSelectAll();
}

void TToDosForm::CopyMIClick() {
    if (!ToDoClipTreeFocused(*this) && EditCopy()) return;
    TDatabase* db = MainDatabase();
    if (!db) return;
    NotesMemExit();
    const QString selected = GetSelection(false);
    if (selected.isEmpty()) return;
    const QString withSubTasks = IsKanban() ? KanbanFrame1->GetSelectionChildID(&FView->ToDos(), 0)
                                            : GetSelectedIDList(ToDosVT, &FView->ToDos(), 0).join(u',');
    try {
        CopyToDosToClipboard(*db, selected, withSubTasks.isEmpty() ? selected : withSubTasks);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TToDosForm::CutMIClick() {
    if (!ToDoClipTreeFocused(*this) && EditCut()) return;
    TDatabase* db = MainDatabase();
    if (!db || !DeleteTBUpdate()) return;
    NotesMemExit();
    const QString selected = GetSelection(false);
    TToDoList& tasks = FView->ToDos();
    const QString withSubTasks = IsKanban() ? KanbanFrame1->GetSelectionChildID(&tasks, 0)
                                            : GetSelectedIDList(ToDosVT, &tasks, 0).join(u',');
    // Read-only tasks, and tasks with read-only ones below, stay where they are.
    const QString writable = IsKanban() ? KanbanFrame1->GetSelectionChildID(&tasks, 2)
                                        : GetSelectedIDList(ToDosVT, &tasks, 2).join(u',');
    try {
        if (selected.isEmpty() ||
            !CopyToDosToClipboard(*db, selected, withSubTasks.isEmpty() ? selected : withSubTasks))
            return;
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
        return;
    }
    if (writable.isEmpty()) return;
    const qint64 next = IsKanban() ? 0 : GetFocusedItem(ToDosVT);
    // Gone for good, not to the trash: a paste brings them back under their
    // own ids. The rows let go of the tasks before the list frees them.
    ClearTaskTree();
    KanbanFrame1->Clear();
    try {
        tasks.DeleteItems(writable, false, false);
    } catch (const std::exception& E) {
        StoreExpandedStates();
        tasks.Clear();
        tasks.LoadAll();
        ShowError(QString::fromUtf8(E.what()));
    }
    LoadToDos(false, next != 0 ? QString::number(next) : QString());
}

QStringList TToDosForm::PasteMIClick() {
    // A text control takes the paste itself; otherwise only a writable list takes to-dos.
    if (!ToDoClipTreeFocused(*this) && EditPaste()) return {};
    TDatabase* db = MainDatabase();
    if (!db || db->InTransaction(1) || !ClipboardOffersToDos() || IsSelectedListReadOnly()) return {};
    NotesMemExit();
    // Under the focused task; onto a day header's day.
    qint64 idParent = 0;
    TDateTime day;
    if (!IsKanban()) {
        const QModelIndex focused = ToDosVT->currentIndex().siblingAtColumn(0);
        if (focused.isValid()) {
            if (TToDo* task = ToDoOfNode(focused)) idParent = task->idItem();
            QModelIndex top = focused;
            while (top.parent().isValid()) top = top.parent();
            if (NodeMark(top) == DayGroupHeaderMark) day = TDateTime(top.data(Qt::UserRole).toInt());
        }
    }
    // A day header under the pointer dates the pasted tasks by due or by start.
    const int mode = DateMode();
    const bool byStart = mode == 3 || mode == 4;
    // The paste itself, in one write transaction.
    QString ids;
    try {
        ids = PasteToDosFromClipboard(*db, GetDefaultidList(), idParent, day, byStart, FCategories.get(),
                                      ToDosUndoStack.get());
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
        return {};
    }
    // The refresh that the database's alert brings shows them, selected.
    FSelectedID = ids.split(u',', Qt::SkipEmptyParts);
    FJustCreatedID = FSelectedID.isEmpty() ? 0 : FSelectedID.first().toLongLong();
    return FSelectedID;
}

void TToDosForm::CopyLinkExecute() {
    if (!CopyUpdate(CopyLinkAction)) return;
    if (IsKanban()) KanbanFrame1->CopySelectedLinkToClipboard();
    else CopySelectedLinks(ToDosVT, true);
}

void TToDosForm::SelectAllExecute() {
    if (!ToDoClipTreeFocused(*this) && EditSelectAll()) return;
    if (IsKanban()) KanbanFrame1->SelectAll();
    else ToDosVT->selectAll();
}
