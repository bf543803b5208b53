// The per-paint sub-task counts and the per-stamp name texts of the task trees.
#include "modules/todo/ToDosTreeCache.h"

#include "core/items/ItemOperations.h"
#include "core/items/ToDo.h"

#include <vector>

void TToDosTreeCache::Clear() {
    FCountsValid = false;
    FCounts.clear();
    FTexts.clear();
}

void TToDosTreeCache::BuildCounts() {
    // One pass over the list with parallel arrays; the branch counts hold
    // each task itself, which SubCounts takes away again.
    const qsizetype n = FList.Count();
    std::vector<qint64> ids(static_cast<size_t>(n));
    std::vector<int> parents(static_cast<size_t>(n), -1);
    std::unique_ptr<bool[]> counted(new bool[size_t(n)]), checked(new bool[size_t(n)]), readOnly(new bool[size_t(n)]);
    QHash<qint64, int> at;
    at.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        TToDo* task = FList.Get(i);
        ids[size_t(i)] = task->idItem();
        at.insert(task->idItem(), int(i));
    }
    for (qsizetype i = 0; i < n; ++i) {
        TToDo* task = FList.Get(i);
        parents[size_t(i)] = task->idParent() != 0 ? at.value(task->idParent(), -1) : -1;
        counted[size_t(i)] = task->Tag != 0;
        checked[size_t(i)] = task->Completion() >= 100;
        readOnly[size_t(i)] = task->GetReadOnly();
    }
    BuildBranchCounts(ids, parents, std::span<const bool>(counted.get(), size_t(n)),
                      std::span<const bool>(checked.get(), size_t(n)), std::span<const bool>(readOnly.get(), size_t(n)),
                      FCounts);
    FCountsValid = true;
    ++FCountBuilds;
}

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
