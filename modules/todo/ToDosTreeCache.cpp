// The per-paint sub-task counts and the per-stamp name texts of the task trees.
#include "modules/todo/ToDosTreeCache.h"

#include "core/items/ItemOperations.h"
#include "core/items/ToDo.h"

#include <vector>

// Dropping the shape matters as much as dropping the counts: the check in BuildCounts compares ids
// and parents only, so read-only marks are read again just when the arrays are rebuilt.
void TToDosTreeCache::Clear() {
    FCountsValid = false;
    FShapeValid = false;
    FCounts.clear();
    FTexts.clear();
}

void TToDosTreeCache::BuildCounts() {
    // One pass over the list with parallel arrays; the branch counts hold
    // each task itself, which SubCounts takes away again.
    const qsizetype n = FList.Count();
    // A list that changed its tasks or their parents since takes a new shape.
    if (FShapeValid && qsizetype(FIDs.size()) == n)
        for (qsizetype i = 0; i < n && FShapeValid; ++i) {
            const TToDo* task = FList.Get(i);
            const int parent = FParents[size_t(i)];
            FShapeValid = FIDs[size_t(i)] == task->idItem() &&
                          (parent < 0 || FIDs[size_t(parent)] == task->idParent());
        }
    // The size is tested again because the loop above is skipped when the lengths differ, which
    // leaves FShapeValid true.
    if (!FShapeValid || qsizetype(FIDs.size()) != n) {
        FIDs.assign(static_cast<size_t>(n), 0);
        FParents.assign(static_cast<size_t>(n), -1);
        // Plain bool arrays, since a std::vector<bool> packs its bits and can't be viewed as a
        // span of bool.
        FCounted.reset(new bool[static_cast<size_t>(n) + 1]);
        FChecked.reset(new bool[static_cast<size_t>(n) + 1]);
        FReadOnly.reset(new bool[static_cast<size_t>(n) + 1]);
        // Two passes, as a child may stand before its parent in the list. Ids 5 and 7 with parents
        // 7 and 0 give FParents 1 and -1.
        QHash<qint64, int> at;
        at.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            TToDo* task = FList.Get(i);
            FIDs[size_t(i)] = task->idItem();
            at.insert(task->idItem(), int(i));
            FReadOnly[size_t(i)] = task->GetReadOnly();
        }
        for (qsizetype i = 0; i < n; ++i) {
            const qint64 parent = FList.Get(i)->idParent();
            // A parent outside the list counts like no parent, so its child becomes a root of the
            // counts.
            FParents[size_t(i)] = parent != 0 ? at.value(parent, -1) : -1;
        }
        FShapeValid = true;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const TToDo* task = FList.Get(i);
        FCounted[size_t(i)] = task->Tag != 0;
        FChecked[size_t(i)] = task->Completion() >= 100;
    }
    const auto span = [n](const std::unique_ptr<bool[]>& A) { return std::span<const bool>(A.get(), size_t(n)); };
    BuildBranchCounts(FIDs, FParents, span(FCounted), span(FChecked), span(FReadOnly), FCounts);
    FCountsValid = true;
    ++FCountBuilds;
}

// The branch counts include the task itself. A shown, completed task with All 4 and Checked 2
// therefore returns 3 and 1; a task that isn't shown was not counted, so nothing is taken off. An
// id without counts returns zeros.
TToDoSubCounts TToDosTreeCache::SubCounts(const TToDo& Task) {
    if (!FCountsValid) BuildCounts();
    const auto it = FCounts.constFind(Task.idItem());
    if (it == FCounts.constEnd()) return {};
    TToDoSubCounts out;
    const bool self = Task.Tag != 0;
    out.All = it->All - (self ? 1 : 0);
    out.Done = it->Checked - (self && Task.Completion() >= 100 ? 1 : 0);
    out.ReadOnlyBelow = it->ReadOnlyBelow;
    return out;
}

// The key is the id followed by the letter, such as "12c", so each text of a task has its own
// entry. A changed stamp leads to a new read that replaces the old entry, and empty texts are kept
// too.
QString TToDosTreeCache::CachedCellText(TToDo& Task, char Kind) {
    const QString key = QString::number(Task.idItem()) + QLatin1Char(Kind);
    const auto it = FTexts.constFind(key);
    if (it != FTexts.constEnd() && it->Stamp == Task.LastChanged()) return it->Text;
    ++FTextReads;
    QString text;
    switch (Kind) {
    case 'c': text = GetItemCreatorName(Task.DB(), Task.idItem()); break;
    case 'e': text = GetItemEditorName(Task.DB(), Task.idItem()); break;
    case 'u': text = GetItemReadersText(Task); break;
    default: break;
    }
    FTexts.insert(key, {Task.LastChanged(), text});
    return text;
}
