// The task tree's drawing and hint caches: the sub-task counts over the
// shared branch-count routine, the user-name texts of the server columns,
// the hint of the task under the mouse and the last link's item text.
#include "modules/todo/ToDosCaches.h"

#include "core/db/DB.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "modules/todo/ToDosFrm.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QModelIndex>
#include <QSet>

namespace {

constexpr quint8 BranchCompleted = 1;
constexpr quint8 BranchReadOnly = 2;

quint8 BranchFlagsOf(TToDo& Task) {
    return quint8((Task.Completion() == 100 ? BranchCompleted : 0) | (Task.GetReadOnly() ? BranchReadOnly : 0));
}

} // namespace

TToDosCaches::TToDosCaches(TToDosForm& Form) : FForm(Form) {}

TToDosCaches& TToDosForm::Caches() {
    if (!FCaches) FCaches = std::make_unique<TToDosCaches>(*this);
    return *FCaches;
}

void TToDosForm::ClearCaches() {
    Caches().Clear();
}

void TToDosCaches::Clear() {
    FCellTexts.clear();
    FHintStamp = TItemStamp{};
    FHintText.clear();
    FHintURL.clear();
    FHintURLText.clear();
    FBranchReadOnlyKnown = false;
}

void TToDosCaches::EnsureBranchCounts() {
    if (FBranchCountsValid) return;
    FBranchCountsValid = true;
    TToDoList& tasks = FForm.FView->ToDos();
    const bool hide = FForm.FView->HideCompleted();
    const size_t n = size_t(tasks.Count());
    // The counts stay while the list holds the same tasks under the same
    // parents as at the last build; the tasks changed since (another stamp or
    // completion, or every task after the caches were cleared) are collected.
    bool same = n == FBranchItems.size() && n == FBranchParentAt.size() && hide == FBranchHide;
    const bool readOnlyKnown = FBranchReadOnlyKnown;
    FBranchReadOnlyKnown = true;
    std::vector<size_t> touched;
    for (size_t i = 0; same && i < n; ++i) {
        TToDo* task = tasks.Get(qsizetype(i));
        same = FBranchItems[i] == task && FBranchIDs[i] == task->idItem() && FBranchParents[i] == task->idParent();
        if (same && (!readOnlyKnown || FBranchStamps[i] != task->LastChanged().Value() ||
                     (FBranchFlags[i] & BranchCompleted) != (task->Completion() == 100 ? BranchCompleted : 0)))
            touched.push_back(i);
    }
    if (same && UpdateBranchCounts(tasks, touched)) return;
    FBranchItems.resize(n);
    FBranchIDs.resize(n);
    FBranchParents.resize(n);
    FBranchFlags.resize(n);
    FBranchStamps.resize(n);
    FBranchParentAt.assign(n, -1);
    FBranchHide = hide;
    QHash<qint64, int> at;
    at.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) {
        TToDo* task = tasks.Get(qsizetype(i));
        FBranchItems[i] = task;
        FBranchIDs[i] = task->idItem();
        FBranchParents[i] = task->idParent();
        FBranchFlags[i] = BranchFlagsOf(*task);
        FBranchStamps[i] = task->LastChanged().Value();
        at.insert(task->idItem(), int(i));
    }
    // The shared routine counts a task with its whole branch. Each task is
    // given twice: once under its own id counting nothing (so that every task
    // has an entry), and once without an id, hung below the task's parent,
    // carrying its flags, so that only the tasks above it count it.
    std::vector<qint64> ids(2 * n, 0);
    std::vector<int> parents(2 * n, -1);
    auto counted = std::make_unique<bool[]>(2 * n);
    auto checked = std::make_unique<bool[]>(2 * n);
    auto readOnly = std::make_unique<bool[]>(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const int parent = FBranchParents[i] != 0 && FBranchParents[i] != FBranchIDs[i]
                               ? at.value(FBranchParents[i], -1)
                               : -1;
        FBranchParentAt[i] = parent;
        ids[i] = FBranchIDs[i];
        parents[i] = parent;
        counted[i] = checked[i] = readOnly[i] = false;
        const bool completed = FBranchFlags[i] & BranchCompleted;
        parents[n + i] = parent;
        counted[n + i] = !hide || !completed;
        checked[n + i] = completed;
        readOnly[n + i] = FBranchFlags[i] & BranchReadOnly;
    }
    ++FBranchBuilds;
    BuildBranchCounts(ids, parents, std::span<const bool>(counted.get(), 2 * n),
                      std::span<const bool>(checked.get(), 2 * n), std::span<const bool>(readOnly.get(), 2 * n),
                      FBranchCounts);
}

bool TToDosCaches::UpdateBranchCounts(TToDoList& Tasks, const std::vector<size_t>& Touched) {
    bool changed = false;
    for (const size_t i : Touched) {
        TToDo* task = Tasks.Get(qsizetype(i));
        const quint8 was = FBranchFlags[i];
        const quint8 now = BranchFlagsOf(*task);
        FBranchStamps[i] = task->LastChanged().Value();
        if (now == was) continue;
        // A read-only task that is no longer one may leave branches without
        // any: only a full count tells.
        if ((was & BranchReadOnly) && !(now & BranchReadOnly)) return false;
        FBranchFlags[i] = now;
        changed = true;
        // The task counts in every branch above it, as the full count has it:
        // each task of the parent chain once, however the chain runs.
        const auto counts = [this](quint8 Flags) {
            const bool completed = Flags & BranchCompleted;
            const bool counted = !FBranchHide || !completed;
            return std::pair<int, int>(counted ? 1 : 0, counted && completed ? 1 : 0);
        };
        const auto [allWas, checkedWas] = counts(was);
        const auto [allNow, checkedNow] = counts(now);
        const bool readOnly = now & BranchReadOnly;
        QSet<int> seen;
        for (int j = FBranchParentAt[i]; j != -1; j = FBranchParentAt[size_t(j)]) {
            if (seen.contains(j)) break;
            seen.insert(j);
            if (FBranchIDs[size_t(j)] == 0) continue;
            TBranchCount& entry = FBranchCounts[FBranchIDs[size_t(j)]];
            entry.All += allNow - allWas;
            entry.Checked += checkedNow - checkedWas;
            if (readOnly) entry.ReadOnlyBelow = true;
        }
    }
    if (changed) ++FBranchBuilds;
    return true;
}

void TToDosCaches::LoadRowFacts(TToDoList& Tasks) {
    if (Tasks.IsEmpty()) return;
    QSet<qint64> owners;
    TSQL& q = *Tasks.DB().PrepareReadSQL(QStringLiteral("select distinct idParent from AttachmentNameView"));
    q.ExecQuery();
    while (!q.Eof()) {
        owners.insert(q.Fields(0).AsInt64());
        q.Next();
    }
    q.Close();
    for (qsizetype i = 0; i < Tasks.Count(); ++i)
        if (TToDo* task = Tasks.Get(i); !owners.contains(task->AttachmentOwnerID())) task->SetNoAttachmentNames();
    Tasks.LoadRepeatFlags();
}

int TToDosCaches::SubTaskCount(const TToDo* Task, bool CompletedOnly) {
    if (!Task) return 0;
    EnsureBranchCounts();
    const auto it = FBranchCounts.constFind(Task->idItem());
    if (it == FBranchCounts.constEnd()) return 0;
    return CompletedOnly ? it->Checked : it->All;
}

int TToDosCaches::SubTaskCount(const QModelIndex& Node, bool CompletedOnly) {
    return SubTaskCount(FForm.ToDoOfNode(Node), CompletedOnly);
}

bool TToDosCaches::HasReadOnlyBelow(TToDo& Task) {
    EnsureBranchCounts();
    const auto it = FBranchCounts.constFind(Task.idItem());
    if (it != FBranchCounts.constEnd() && FForm.FView->ToDos().FindItem(Task.idItem()) == &Task)
        return it->ReadOnlyBelow;
    return Task.HasReadOnlyChild();
}

QString TToDosCaches::CellText(char Kind, TToDo& Task) {
    TDB& db = Task.DB();
    if (!db.NetworkDB()) return {};
    QString key = QChar::fromLatin1(Kind) + QString::number(Task.idItem());
    if (Kind == 'e') key += u':' + QString::number(Task.LastChanged().Value(), 'g', 17);
    else if (Kind == 'u') key += u':' + QString::number(Task.Access());
    if (const auto it = FCellTexts.constFind(key); it != FCellTexts.constEnd()) return *it;
    QString text;
    try {
        if (Kind == 'c') text = GetItemCreatorName(db, Task.idItem());
        else if (Kind == 'e') text = GetItemEditorName(db, Task.idItem());
        else text = GetItemReadersText(Task);
    } catch (const std::exception& e) {
        // A cell without the name rather than a failing paint; the key keeps
        // the empty text so that the paint does not ask again.
        AddLog(QStringLiteral("Tasks: a user name could not be read: ") + QString::fromUtf8(e.what()));
    }
    FCellTexts.insert(key, text);
    return text;
}

QString TToDosCaches::HintText(TToDo& Task) {
    const QString find = FForm.FindCB ? FForm.FindCB->text() : QString();
    const TItemStamp stamp = MakeItemStamp(&Task, Task.idItem(), Task.LastChanged(), Task.GetReadOnly(), find);
    if (SameItemStamp(stamp, FHintStamp)) return FHintText;
    FHintText = Task.GetHintText();
    FHintStamp = stamp;
    return FHintText;
}

QString TToDosCaches::LinkText(const QString& Link) {
    if (Link == FHintURL) return FHintURLText;
    QString text;
    TDB& db = FForm.FView->ToDos().DB();
    try {
        if (IsItemLink(Link) && IsItemLinkOfDatabase(Link, db)) text = GetItemLinkText(db, Link);
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("Tasks: a link's item could not be read: ") + QString::fromUtf8(e.what()));
    }
    FHintURL = Link;
    FHintURLText = text;
    return text;
}
