// The tasks window follows changes made elsewhere: the refresh thread's
// result is merged into the window's list (reloaded tasks copied into the
// window's objects, new ones appended, deleted ones removed from the board,
// the tree and the list), attachments and lists changed elsewhere, and the
// short timers and tree handlers around loading.
#include "modules/todo/ToDosFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsOther.h"
#include "modules/frames/SyncThr.h"
#include "modules/todo/KanbanFrame.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>

namespace {

// The row item of a task in the task tree; the fill keeps it in the task's Tag.
QStandardItem* ToDosRowOf(const TToDo* Task) {
    return Task ? reinterpret_cast<QStandardItem*>(Task->Tag) : nullptr;
}

// More tasks than this in one result are merged by a full load.
constexpr qsizetype ToDosInPlaceLimit = 500;

} // namespace

// ---- Message 1224 ---------------------------------------------------------------------

void TToDosForm::WMSyncFinished() {
    TDatabase* db = MainDatabase();
    // While a load runs or without a database nothing changes, the flags and
    // the task just made included: the next merge or load takes them.
    if (!db || !db->Connected() || FLoading) return;
    if (!FDataShown) {
        TakeToDosReadAhead();
        return;
    }
    // A merge replaces changed tasks by what the database holds.
    StoreExpandedStates();
    const qint64 pending = FJustCreatedID;
    FJustCreatedID = 0;
    LoadLog(QStringLiteral("WMSyncFinished"));
    ClearCaches();
    TToDoList& tasks = FView->ToDos();
    // New or changed field definitions: everything is read again.
    if (ToDoFieldsChanged) {
        if (!IsKanban()) SaveColumnsToView(ToDosVT->header(), *FView);
        FSelectedID = GetSelection(false).split(u',', Qt::SkipEmptyParts);
        FPreviewLoaded = false;
        // The rows and cards point into the list: they go before it is read again.
        KanbanFrame1->Clear();
        ClearTaskTree();
        FSortRank.clear();
        tasks.Fields().LoadAll();
        StoreExpandedStates();
        tasks.Clear();
        tasks.LoadAll();
        FAddNewList->Fields().LoadAll();
        ToDosChanged = false;
        LoadToDos(true, QString());
    }
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (ModuleRefresh::GetRefreshResult(tasks, result, deleted)) {
        try {
            MergeRefreshResult(result, deleted);
        } catch (const std::exception& e) {
            ModuleRefresh::CancelRefreshThreads(&tasks);
            AddLog(QStringLiteral("WMSyncFinished: ") + QString::fromUtf8(e.what()));
        }
    }
    // The lists' counts are worked out again.
    FItemCounts.clear();
    ListsVT->viewport()->update();
    // A task made elsewhere is selected once it is here; until then the
    // notice of a refresh that a newer one replaced keeps it for the merge
    // that brings it.
    if (pending != 0) {
        if (tasks.FindItem(pending)) SelectRecord(pending, QString());
        else FJustCreatedID = pending;
    }
    LoadLog(QStringLiteral("WMSyncFinished end"));
}

void TToDosForm::TakeToDosReadAhead() {
    TToDoList& tasks = FView->ToDos();
    TVexaItemList* result = nullptr;
    QStringList* deleted = nullptr;
    if (!ModuleRefresh::GetRefreshResult(tasks, result, deleted)) return;
    auto* fresh = static_cast<TToDoList*>(result);
    // Only a whole reading in the list's own layout is kept; anything else
    // is left to the first data update, which reads the tasks itself.
    if (tasks.IsEmpty() && fresh && fresh->Count() > 0 && fresh->Fields().SameLayout(tasks.Fields())) {
        TListenerList::TSuspend quiet(tasks.OnBeforeChange);
        tasks.TakeItems(*fresh);
        ToDosChanged = false;
    }
    ModuleRefresh::CancelRefreshThreads(&tasks);
}

void TToDosForm::MergeRefreshResult(TVexaItemList* Result, QStringList* Deleted) {
    TToDoList& tasks = FView->ToDos();
    {
        // Merged changes are not the user's edits: the undo stack sees none.
        TListenerList::TSuspend quiet(tasks.OnBeforeChange);
        qint64 focusedID = 0;
        if (IsKanban()) focusedID = KanbanFrame1->FocusedID;
        else if (TToDo* focused = GetFocusedToDo()) focusedID = focused->idItem();
        // Copies into the window's objects, so rows, cards and selections stay.
        const bool hadTasks = tasks.Count() > 0;
        std::vector<TToDo*> changed;
        // Whether a copied task had or has a start: the summed duration may change.
        bool durations = false;
        for (qsizetype i = 0; Result && i < Result->Count(); ++i) {
            auto* fresh = dynamic_cast<TToDo*>(Result->Get(i));
            if (!fresh) continue;
            auto* mine = hadTasks ? static_cast<TToDo*>(tasks.FindItem(fresh->idItem())) : nullptr;
            if (mine) {
                const qintptr row = mine->Tag;
                durations = durations || mine->StartTime().Value() != 0;
                mine->Assign(*fresh, true);
                mine->Tag = row;
            } else {
                // A task this window never had: appended without asking the
                // database anything.
                mine = static_cast<TToDo*>(tasks.Add(std::make_unique<TToDo>(tasks, TVexaItem::TForLoading{})));
                mine->Assign(*fresh, true);
                mine->Tag = 0;
            }
            FSortRank.remove(mine);
            durations = durations || mine->StartTime().Value() != 0;
            changed.push_back(mine);
        }
        // Deleted ids: off the board, out of the tree, out of the list. Ids
        // the list does not hold are ignored.
        bool orphans = false;
        if (Deleted && !Deleted->isEmpty()) {
            std::vector<TToDo*> gone;
            QSet<const QStandardItem*> goneRows;
            for (const QString& text : *Deleted) {
                auto* task = static_cast<TToDo*>(tasks.FindItem(text.toLongLong()));
                if (!task) continue;
                gone.push_back(task);
                if (!IsKanban() && ToDosRowOf(task)) goneRows.insert(ToDosRowOf(task));
            }
            if (IsKanban()) KanbanFrame1->DeleteIDs(*Deleted);
            for (TToDo* task : gone) {
                QStandardItem* row = IsKanban() ? nullptr : ToDosRowOf(task);
                if (!row) continue;
                // A row inside a removed branch goes with it.
                bool inside = false;
                for (QStandardItem* up = row->parent(); up && !inside; up = up->parent()) inside = goneRows.contains(up);
                if (inside) continue;
                // Rows below it that stay need a place of their own: a rebuild.
                for (int r = 0; r < row->rowCount() && !orphans; ++r)
                    orphans = !goneRows.contains(row->child(r, 0));
                QStandardItem* parent = row->parent() ? row->parent() : FToDosModel->invisibleRootItem();
                parent->removeRow(row->row());
            }
            for (TToDo* task : gone) {
                task->Tag = 0;
                FSortRank.remove(task);
                const qsizetype at = tasks.IndexOf(task);
                if (at >= 0) tasks.Delete(at);
            }
            // Tasks whose rows went with a removed branch point nowhere now.
            if (orphans)
                for (qsizetype i = 0; i < tasks.Count(); ++i) tasks.Get(i)->Tag = 0;
        }
        const bool filtered = FFilters && !FFilters->isEmpty();
        if (!changed.empty() || DateMode() > 0 || filtered || orphans) {
            ++FMergeRebuilds;
            if (orphans || !UpdateRowsInPlace(changed, durations)) {
                if (!IsKanban()) SaveColumnsToView(ToDosVT->header(), *FView);
                const QString keep = GetSelection(false);
                LoadToDos(false, focusedID != 0 ? QString::number(focusedID) + (keep.isEmpty() ? QString() : u',' + keep)
                                                : keep);
            }
        } else {
            // The deleted rows are gone already: only the counts change.
            UpdateStatusBar();
        }
    }
    ModuleRefresh::CancelRefreshThreads(&tasks);
    // The preview follows a change of the task it shows; a load already
    // brought it up to date.
    if (FPreviewLoaded)
        if (TToDo* focused = GetFocusedToDo(); focused && focused->idItem() == PreviewedToDoID && PreviewIsStale()) {
            FPreviewLoaded = false;
            PostPreviewLoad();
        }
    ToDosChanged = false;
    ContactsChanged = false;
    CategoriesChanged = false;
}

// The rows of the reloaded tasks put right where they are, with the tree a
// full load would build; false (the tree as it was, or with some rows
// already placed) when only a load can do it: the board, date groups, column
// filters, a search that shows parents, reloaded assignees or categories, a
// task whose row changes parent or has rows below it that would move, or
// more tasks than a load costs.
bool TToDosForm::UpdateRowsInPlace(const std::vector<TToDo*>& Changed, bool DurationsChanged) {
    const QString search = FindCB->text();
    const bool tree = FView->ViewMode() != 0;
    if (IsKanban() || DateMode() > 0 || (FFilters && !FFilters->isEmpty()) || ContactsChanged || CategoriesChanged ||
        (tree && !search.isEmpty() && Settings::ToDos::FindWithParents) || qsizetype(Changed.size()) > ToDosInPlaceLimit)
        return false;
    TToDoList& tasks = FView->ToDos();
    QStandardItem* root = FToDosModel->invisibleRootItem();
    const QSet<const TToDo*> batch(Changed.begin(), Changed.end());
    // The rows change as a load changes them: check boxes set from the tasks
    // are no user's checks, and focus moves are no user's.
    struct TLoadingScope {
        bool& Flag;
        bool Was;
        ~TLoadingScope() { Flag = Was; }
    } loading{FLoading, FLoading};
    FLoading = true;
    // The children of each task, asked only when a hidden task shows again.
    std::unique_ptr<QMultiHash<qint64, TToDo*>> children;
    const auto parentRowOf = [&](TToDo* Task) -> QStandardItem* {
        if (!tree || Task->idParent() == 0) return root;
        auto* parent = static_cast<TToDo*>(tasks.FindItem(Task->idParent()));
        QStandardItem* row = parent && parent != Task ? ToDosRowOf(parent) : nullptr;
        return row ? row : root;
    };
    // Where a row of Task goes among the rows of Parent: after the quick-add
    // row and every row the view orders before it.
    const auto placeOf = [&](QStandardItem* Parent, TToDo* Task, const QStandardItem* Skip) {
        int low = 0, high = Parent->rowCount();
        while (low < high) {
            const int mid = (low + high) / 2;
            QStandardItem* item = Parent->child(mid, 0);
            bool before = true;
            if (item != Skip && NodeMark(item->index()) == nmItem) {
                auto* other = dynamic_cast<TToDo*>(NodeObject(item->index()).Item);
                before = !other || CompareToDos(other, Task) <= 0;
            }
            if (before) low = mid + 1;
            else high = mid;
        }
        return low;
    };
    const auto inOrder = [&](QStandardItem* Parent, int Row, TToDo* Task) {
        for (int r : {Row - 1, Row + 1}) {
            if (r < 0 || r >= Parent->rowCount()) continue;
            QStandardItem* item = Parent->child(r, 0);
            if (NodeMark(item->index()) != nmItem) continue;
            auto* other = dynamic_cast<TToDo*>(NodeObject(item->index()).Item);
            if (!other) continue;
            const int order = CompareToDos(other, Task);
            if ((r < Row && order > 0) || (r > Row && order < 0)) return false;
        }
        return true;
    };
    // Rows came, went or moved: the counts of the status line change.
    bool moved = false;
    const TToDoFilterPass filters = PrepareFilterPass(search, 0);
    for (TToDo* task : Changed) {
        QStandardItem* row = ToDosRowOf(task);
        const bool shown = ToDoPassesFilterPass(*task, filters);
        QStandardItem* parent = shown ? parentRowOf(task) : nullptr;
        if (row) {
            QStandardItem* now = row->parent() ? row->parent() : root;
            if (!shown) {
                // Its rows below would go to the top level.
                if (row->hasChildren()) return false;
                task->Tag = 0;
                now->removeRow(row->row());
                moved = true;
                continue;
            }
            if (now != parent) return false;
            {
                // The check box's several roles change quietly; the view
                // hears of the row once, below.
                const QSignalBlocker quiet(FToDosModel);
                SetTaskRowState(row, *task);
            }
            // The cells answer from the task: one notice for the whole row
            // lets the view, its selection and scroll position stay.
            const QModelIndex first = row->index();
            const int columns = FToDosModel->columnCount(first.parent());
            emit FToDosModel->dataChanged(first, first.siblingAtColumn(std::max(columns - 1, 0)));
            if (inOrder(now, row->row(), task)) continue;
            moved = true;
            // Moved among its siblings: taken out and put back in its place,
            // its focus, selection and expanded state with it.
            const QModelIndex was = row->index();
            const bool current = ToDosVT->currentIndex().siblingAtColumn(0) == was;
            const bool selected = ToDosVT->selectionModel()->isRowSelected(was.row(), was.parent());
            const bool expanded = ToDosVT->isExpanded(was);
            QList<QStandardItem*> items = now->takeRow(row->row());
            now->insertRow(placeOf(now, task, nullptr), items);
            const QModelIndex at = items.first()->index();
            if (expanded) ToDosVT->setExpanded(at, true);
            const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
            if (current) ToDosVT->selectionModel()->setCurrentIndex(at, selected ? flags : QItemSelectionModel::NoUpdate);
            else if (selected) ToDosVT->selectionModel()->select(at, flags);
            continue;
        }
        if (!shown) continue;
        // A task that shows now: its children must not be shown elsewhere,
        // and a parent of the same result must have its row first.
        if (tree) {
            if (!children) {
                children = std::make_unique<QMultiHash<qint64, TToDo*>>();
                children->reserve(tasks.Count());
                for (qsizetype i = 0; i < tasks.Count(); ++i)
                    if (TToDo* t = tasks.Get(i); t->idParent() != 0) children->insert(t->idParent(), t);
            }
            for (auto it = children->constFind(task->idItem()); it != children->constEnd() && it.key() == task->idItem();
                 ++it)
                if (ToDosRowOf(it.value()) || batch.contains(it.value())) return false;
            auto* up = static_cast<TToDo*>(tasks.FindItem(task->idParent()));
            if (up && batch.contains(up) && !ToDosRowOf(up)) return false;
        }
        QList<QStandardItem*> items = NewTaskRow(task);
        parent->insertRow(placeOf(parent, task, nullptr), items);
        moved = true;
        task->Tag = qintptr(items.first());
        if (parent != root)
            if (auto* owner = dynamic_cast<TToDo*>(NodeObject(parent->index()).Item))
                ToDosVT->setExpanded(parent->index(), owner->Expanded());
    }
    FLoading = loading.Was;
    ToDosVT->viewport()->update();
    // Same rows, same selection: the status line changes only with the durations.
    if (moved || (DurationsChanged && Settings::Statusbar::DurationShow)) UpdateStatusBar();
    return true;
}

// ---- Messages 1225 and 1226 -----------------------------------------------------------

void TToDosForm::WMAttachmentsChanged() {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected() || FLoading) return;
    // The paper-clip marks are worked out again when shown.
    FView->ToDos().ClearAttNamesLoaded();
    RepaintToDos();
}

void TToDosForm::WMListsChanged() {
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected() || FLoading) return;
    if (!IsKanban()) SaveColumnsToView(ToDosVT->header(), *FView);
    RememberFocusedToDo();
    FLists->Store(false);
    LoadLists(GetSelectedListIDs());
}

// ---- Timers and tree handlers ---------------------------------------------------------

void TToDosForm::ShowToDoTimerTimer() {
    ShowToDoTimer->stop();
    LoadPreview(false);
}

void TToDosForm::EditAddNewTimerTimer() {
    EditAddNewTimer->stop();
    QModelIndex node = ToDosAddNewVT->currentIndex();
    if (!node.isValid()) node = FAddNewModel->index(0, ToDosVT->treePosition());
    if (!node.isValid()) return;
    FAddNewEditColumn = node.column();
    ToDosAddNewVT->edit(node);
}

void TToDosForm::ToDosVTEnter() {
    // Only one of the two trees shows a selection and a focused row.
    ToDosAddNewVT->selectionModel()->clear();
    ToDosAddNewVT->selectionModel()->clearCurrentIndex();
}
