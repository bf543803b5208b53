#include "sync/google/GoogleTaskSync.h"

#include "core/items/SyncInfo.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/google/GTasks.h"

#include <QRegularExpression>
#include <memory>

using GoogleTasks::TGList;
using GoogleTasks::TGTask;

namespace GoogleSync {

namespace {

const QString ListSyncError = QStringLiteral("List sync error.");

// The remote key paired with a local identifier; 0 when it has no pair.
qint64 GTSRemoteKeyOf(const TSyncInfoList& Pairs, qint64 idLocal) {
    if (idLocal == 0) return 0;
    const qsizetype at = Pairs.IndexOfSyncInfo(idLocal, true);
    return at < 0 ? 0 : Pairs.Get(at)->idRecord();
}

// The local identifier paired with a remote key; 0 when it has no pair.
qint64 GTSLocalOf(const TSyncInfoList& Pairs, qint64 Key) {
    if (Key == 0) return 0;
    const qsizetype at = Pairs.IndexOfSyncInfo(Key, false);
    return at < 0 ? 0 : Pairs.Get(at)->idLocalRecord();
}

qint64 GTSKey(const QString& ID) {
    return ID.isEmpty() ? 0 : TextHash64(ID);
}

// The key of the task's parent as the to-do side sees it: none for a
// parent that is missing or part of a cycle.
qint64 GTSParentKey(const TGTask& Task) {
    if (Task.ParentID().isEmpty() || Task.Level() == 0) return 0;
    return GTSKey(Task.ParentID());
}

} // namespace

QString ToDoTitle(TToDo& ToDo) {
    if (!ToDo.Subject().isEmpty()) return ToDo.Subject();
    const QString& text = ToDo.Text();
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

bool TaskMatchesToDo(TGTask& Task, TToDo& ToDo, const TSyncInfoList& ListPairs, const TSyncInfoList& ToDoPairs) {
    if (double(Task.DueDate) != double(ToDo.GetDueDate())) return false;
    if (Task.Title != ToDoTitle(ToDo)) return false;
    if (GTSRemoteKeyOf(ListPairs, ToDo.idList()) != GTSKey(Task.List()->ID())) return false;
    return GTSRemoteKeyOf(ToDoPairs, ToDo.idParent()) == GTSParentKey(Task);
}

void GoogleTaskToToDo(TGTask& Task, TToDo& ToDo, const TSyncInfoList& ListPairs, const TSyncInfoList& ToDoPairs) {
    const qint64 idList = GTSLocalOf(ListPairs, GTSKey(Task.List()->ID()));
    if (idList == 0) throw EVexaError(ListSyncError);
    ToDo.SetidList(qint32(idList));
    qint64 parent = GTSLocalOf(ToDoPairs, GTSParentKey(Task));
    if (parent == ToDo.idItem()) parent = 0;
    ToDo.SetidParent(parent);
    ToDo.SetTitle(Task.Title);
    ToDo.SetText(Task.Notes);
    if (Task.Completed)
        ToDo.SetCompletion(100);
    else if (ToDo.Completion() > 0)
        ToDo.SetCompletion(0);
    ToDo.SetDueDate(Task.DueDate.DatePart());
}

void ToDoToGoogleTask(TToDo& ToDo, TGTask*& Task, TGTasks& GTasks, const TSyncInfoList& ListPairs,
                      const TSyncInfoList& ToDoPairs, TTaskKeyIndex* Index) {
    const qint64 listKey = GTSRemoteKeyOf(ListPairs, ToDo.idList());
    if (listKey == 0) throw EVexaError(ListSyncError);
    if (GTSKey(Task->List()->ID()) != listKey) {
        // Moved to another list: re-created there (when that list is loaded).
        for (int i = GTasks.ListCount() - 1; i >= 0; --i) {
            TGList* target = GTasks.GetList(i);
            if (GTSKey(target->ID()) != listKey) continue;
            if (Index && !Task->ID().isEmpty()) Index->remove(GTSKey(Task->ID()));
            if (Task->List()->IndexOfTask(Task) >= 0) Task->Delete();
            Task = target->NewTask();
            break;
        }
    }
    const qint64 parentKey = GTSRemoteKeyOf(ToDoPairs, ToDo.idParent());
    if (parentKey == 0) {
        Task->SetParentID(QString());
    } else {
        TGTask* parent = nullptr;
        if (Index) {
            parent = Index->value(parentKey);
            if (parent && parent->List() != Task->List()) parent = nullptr;
        } else {
            for (int i = Task->List()->TaskCount() - 1; i >= 0 && !parent; --i)
                if (GTSKey(Task->List()->GetTask(i)->ID()) == parentKey) parent = Task->List()->GetTask(i);
        }
        if (parent && parent != Task) Task->SetParentID(parent->ID());
    }
    Task->Title = ToDoTitle(ToDo);
    Task->Notes = ToDo.Text();
    Task->Completed = ToDo.Completion() == 100;
    Task->DueDate = ToDo.GetDueDate();
    try {
        Task->Store();
    } catch (const std::exception& e) {
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nToDo: ") + ToDo.GetShortText());
    }
    if (Index && !Task->ID().isEmpty()) Index->insert(GTSKey(Task->ID()), Task);
}

void ToDoListToGoogleList(TTreeInfo& List, TGList& GList) {
    GList.Title = List.GetName();
    try {
        GList.Store();
    } catch (const std::exception& e) {
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nList: ") + List.GetName());
    }
}

void GoogleListToToDoList(TGList& GList, TTreeInfo& List) {
    List.SetName(GList.Title);
}

// --- The list pass --------------------------------------------------------------

bool SyncGoogleToDoLists(TGoogleRun& Run, TDB& DB, qint32 idAccount, TGTasks& GTasks, TSyncInfoList& ListPairs) {
    const TSyncDirection dir = Run.Profile().Direction();
    // The local lists live as long as the pass (the run stores them again
    // after the conflict step).
    auto lists = std::make_shared<TToDoListInfoList>(DB);
    auto first = std::make_shared<TGList*>(nullptr);
    Reconcile::TPassKind<TItemInfo, TSyncItems> kind;
    kind.Name = QStringLiteral("SyncToDoLists");
    kind.CountText = QStringLiteral("Lists.Count ");
    kind.StoreText = QStringLiteral("ListsStore");
    kind.KindKey = ToDoListsKindKey;
    kind.ReportProgress = false;
    kind.LoadLocal = [&GTasks, idAccount, dir, lists](TVexaItemList&) {
        GTasks.LoadLists();
        AddLog(QStringLiteral("GTasks.ListCount ") + QString::number(GTasks.ListCount()));
        lists->LoadAccount(idAccount);
        if (lists->Count() == 0 && dir == sdFromVexa) {
            TTreeInfo* fresh = lists->AddNew();
            if (idAccount != 0) fresh->SetidAccount(idAccount);
            fresh->Store(false);
        }
    };
    kind.BuildRemote = [&GTasks, first](std::vector<std::unique_ptr<TItemInfo>>& Remote) {
        *first = GTasks.ListCount() > 0 ? GTasks.GetList(0) : nullptr;
        for (int i = 0; i < GTasks.ListCount(); ++i) {
            TGList* l = GTasks.GetList(i);
            if (l->ID().isEmpty()) continue;
            auto entry = std::make_unique<TItemInfo>();
            entry->ID = GTSKey(l->ID());
            entry->GList = l;
            Remote.push_back(std::move(entry));
        }
    };
    // The account's first list is never deleted: deleted locally, its pair
    // is only dropped from the run.
    kind.LocalGone = [first, dir](const TSyncInfo&, TItemInfo& Remote) {
        return Remote.GList == *first && dir != sdToVexa ? Reconcile::TLocalGone::ForgetPair
                                                         : Reconcile::TLocalGone::Default;
    };
    kind.Matches = [](TVexaItem& Local, TItemInfo& Remote) {
        return Remote.GList && static_cast<TTreeInfo&>(Local).GetName() == Remote.GList->Title;
    };
    kind.RemoteModified = [](const TItemInfo& Remote) { return Remote.GList ? Remote.GList->Updated() : TDateTime(); };
    // No conflicts: the local name wins in direction 1 and, two-way, when it
    // changed; else the Google title.
    kind.Changed = [dir](TVexaItem&, TItemInfo&, const TSyncInfo&, bool, bool LocalChanged) {
        return dir == sdFromVexa || (dir == sd2Way && LocalChanged) ? Reconcile::TChange::ToServer
                                                                    : Reconcile::TChange::ToLocal;
    };
    kind.ToLocal = [](TItemInfo& Remote, TVexaItem& Local, bool) {
        GoogleListToToDoList(*Remote.GList, static_cast<TTreeInfo&>(Local));
    };
    kind.ToRemote = [](TVexaItem& Local, TItemInfo& Remote) {
        ToDoListToGoogleList(static_cast<TTreeInfo&>(Local), *Remote.GList);
    };
    kind.NewLocal = [idAccount](TVexaItemList& Local) -> TVexaItem* {
        TTreeInfo* created = static_cast<TToDoListInfoList&>(Local).AddNew();
        if (idAccount != 0) created->SetidAccount(idAccount);
        return created;
    };
    kind.CreateRemote = [&GTasks](TVexaItem& Local) -> qint64 {
        TGList* created = GTasks.NewList();
        ToDoListToGoogleList(static_cast<TTreeInfo&>(Local), *created);
        return GTSKey(created->ID());
    };
    // One request at once; never the first list.
    kind.DeleteRemote = [&GTasks, first](TItemInfo& Remote) {
        if (!Remote.GList || Remote.GList == *first) return;
        const int at = GTasks.IndexOfList(Remote.GList);
        Remote.GList = nullptr;
        if (at >= 0) GTasks.DeleteList(at);
    };
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TToDoListInfoList&>(Local).Store(false); };
    return Run.Pass(std::move(kind), *lists, ListPairs).Run();
}

// --- The to-do pass -------------------------------------------------------------

bool SyncGoogleTasks(TGoogleRun& Run, TDB& DB, qint32 idAccount, TGTasks& GTasks, TToDoList& ToDos,
                     TSyncInfoList& ListPairs, TSyncInfoList& ToDoPairs) {
    if (!SyncGoogleToDoLists(Run, DB, idAccount, GTasks, ListPairs)) return false;
    NextStatusStep();

    // Shared by the callbacks for the pass's life (the run keeps the pass).
    auto index = std::make_shared<TTaskKeyIndex>();
    Reconcile::TPassKind<TItemInfo, TSyncItems> kind;
    kind.Name = QStringLiteral("SyncToDos");
    kind.CountText = QStringLiteral("ToDos.Count ");
    kind.StoreText = QStringLiteral("ToDosStore");
    kind.KindKey = ToDosKindKey;
    kind.Labels.LocalDeleted = QStringLiteral("ToDosDelete");
    kind.Labels.RemoteDeleted = QStringLiteral("GTaskDelete");
    kind.Labels.Matched = QStringLiteral("Add1");
    kind.Labels.NewLocal = QStringLiteral("Add2");
    kind.Labels.ToServer = QStringLiteral("Copy1");
    kind.Labels.ToLocal = QStringLiteral("Copy2");
    kind.Labels.Conflict = QStringLiteral("Copy0");
    kind.Labels.NewRemote = QStringLiteral("Add3");

    kind.LoadLocal = [&ListPairs, idAccount](TVexaItemList& Local) {
        auto& todos = static_cast<TToDoList&>(Local);
        todos.Clear();
        todos.SetDefaultidAccount(idAccount);
        todos.LoadAccount(idAccount);
        // Only to-dos of paired lists take part.
        for (qsizetype i = todos.Count() - 1; i >= 0; --i)
            if (GTSRemoteKeyOf(ListPairs, todos[i]->idList()) == 0) todos.Delete(i);
        todos.SortByLevel(false);
    };
    kind.BuildRemote = [&GTasks, &ListPairs, index](std::vector<std::unique_ptr<TItemInfo>>& Remote) {
        for (int i = 0; i < GTasks.ListCount(); ++i) {
            TGList* l = GTasks.GetList(i);
            if (l->ID().isEmpty() || ListPairs.IndexOfSyncInfo(GTSKey(l->ID()), false) < 0) continue;
            l->LoadTasks();
            for (int t = 0; t < l->TaskCount(); ++t) {
                TGTask* task = l->GetTask(t);
                index->insert(GTSKey(task->ID()), task);
                // A task with neither title nor notes takes no part.
                if (task->Title.isEmpty() && task->Notes.isEmpty()) continue;
                auto entry = std::make_unique<TItemInfo>();
                entry->ID = GTSKey(task->ID());
                entry->GTask = task;
                Remote.push_back(std::move(entry));
            }
        }
        NextStatusStep();
    };
    kind.Matches = [&ListPairs, &ToDoPairs](TVexaItem& Local, TItemInfo& Remote) {
        return TaskMatchesToDo(*Remote.GTask, static_cast<TToDo&>(Local), ListPairs, ToDoPairs);
    };
    kind.RemoteModified = [](const TItemInfo& Remote) { return Remote.GTask->Updated(); };
    kind.ToLocal = [&ListPairs, &ToDoPairs](TItemInfo& Remote, TVexaItem& Local, bool) {
        GoogleTaskToToDo(*Remote.GTask, static_cast<TToDo&>(Local), ListPairs, ToDoPairs);
    };
    kind.ToRemote = [&GTasks, &ListPairs, &ToDoPairs, index](TVexaItem& Local, TItemInfo& Remote) {
        auto& todo = static_cast<TToDo&>(Local);
        TGTask* before = Remote.GTask;
        ToDoToGoogleTask(todo, Remote.GTask, GTasks, ListPairs, ToDoPairs, index.get());
        if (Remote.GTask != before) {
            // Re-created in another list: the pair follows the new task.
            const qint64 key = GTSKey(Remote.GTask->ID());
            const qsizetype at = ToDoPairs.IndexOfSyncInfo(todo.idItem(), true);
            if (at >= 0) ToDoPairs.Get(at)->SetidRecord(key);
            Remote.ID = key;
        }
    };
    kind.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TToDoList&>(Local).AddNew(); };
    kind.CreateRemote = [&GTasks, &ListPairs, &ToDoPairs, index](TVexaItem& Local) -> qint64 {
        auto& todo = static_cast<TToDo&>(Local);
        const qint64 listKey = GTSRemoteKeyOf(ListPairs, todo.idList());
        TGList* target = nullptr;
        for (int i = GTasks.ListCount() - 1; i >= 0 && !target; --i)
            if (listKey != 0 && GTSKey(GTasks.GetList(i)->ID()) == listKey) target = GTasks.GetList(i);
        if (!target) throw EVexaError(ListSyncError);
        TGTask* task = target->NewTask();
        ToDoToGoogleTask(todo, task, GTasks, ListPairs, ToDoPairs, index.get());
        return GTSKey(task->ID());
    };
    kind.DeleteRemote = [index](TItemInfo& Remote) {
        if (!Remote.GTask) return;
        index->remove(Remote.ID);
        Remote.GTask->Delete();
        Remote.GTask = nullptr;
    };
    kind.SetRecordRemote = [](TSyncItems& Record, TItemInfo& Remote) { Record.Task = Remote.GTask; };
    // From the pruning to the store in one write transaction: a failure or a
    // cancel leaves no to-do trashed and no pair row gone for what Google
    // did not settle.
    kind.OneTransaction = true;
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TToDoList&>(Local).Store(true); };
    // Every change went to Google as it was made.
    kind.SendBatch = [] { return Reconcile::TBatchResult(); };
    return Run.Pass(std::move(kind), ToDos, ToDoPairs).Run();
}

bool ApplyGoogleTaskConflicts(TGoogleRun& Run, const Reconcile::TAskConflicts& Ask) {
    if (Run.Conflicts().empty()) return false;
    SetStatusText(GetLangStr(1033));
    return Run.ApplyConflicts(Ask);
}

} // namespace GoogleSync
