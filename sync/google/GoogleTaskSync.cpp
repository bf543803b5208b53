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
#include <QSet>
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

void SyncGoogleToDoLists(TDB& DB, TThreadParam& Profile, qint32 idAccount, TGTasks& GTasks, TSyncInfoList& ListPairs) {
    const TSyncDirection dir = Profile.Direction();
    const bool deleteItems = Profile.DeleteItems();
    AddLog(QStringLiteral("SyncToDoLists"));
    GTasks.LoadLists();
    AddLog(QStringLiteral("GTasks.ListCount ") + QString::number(GTasks.ListCount()));

    TToDoListInfoList lists(DB);
    lists.LoadAccount(idAccount);
    if (lists.Count() == 0 && dir == sdFromVexa) {
        TTreeInfo* fresh = lists.AddNew();
        if (idAccount != 0) fresh->SetidAccount(idAccount);
        fresh->Store(false);
    }
    AddLog(QStringLiteral("Lists.Count ") + QString::number(lists.Count()));
    ListPairs.Load(Profile.idThreadParam(), ToDoListsKindKey);
    AddLog(QStringLiteral("SyncInfo.Count ") + QString::number(ListPairs.Count()));

    // The remote entries: every Google list by key, the last one winning.
    TGList* const first = GTasks.ListCount() > 0 ? GTasks.GetList(0) : nullptr;
    std::vector<TGList*> remote;
    QHash<qint64, TGList*> byKey;
    for (int i = 0; i < GTasks.ListCount(); ++i) {
        TGList* l = GTasks.GetList(i);
        if (l->ID().isEmpty()) continue;
        remote.push_back(l);
        byKey.insert(GTSKey(l->ID()), l);
    }
    AddLog(QStringLiteral("ItemInfo.Count ") + QString::number(qsizetype(remote.size())));
    QSet<TGList*> outOfRun;
    const auto deleteRemote = [&](TGList* l) {
        const int at = GTasks.IndexOfList(l);
        outOfRun.insert(l);
        byKey.remove(GTSKey(l->ID()));
        if (at >= 0) GTasks.DeleteList(at);
    };

    // 3. Prune.
    for (qsizetype i = ListPairs.Count() - 1; i >= 0; --i) {
        TSyncInfo* pair = ListPairs.Get(i);
        TGList* entry = byKey.value(pair->idRecord());
        TVexaItem* item = lists.FindItem(pair->idLocalRecord());
        if (!entry && !item) {
            ListPairs.Delete(i, false);
        } else if (!entry) {
            if (dir == sdFromVexa) {
                ListPairs.Delete(i, false);
            } else if (item->CanExport() && deleteItems) {
                lists.DeleteItem(item, true, false);
                ListPairs.Delete(i, false);
            } else {
                lists.Delete(lists.IndexOf(item));
                ListPairs.Forget(i);
            }
        } else if (!item) {
            if (dir == sdToVexa) {
                ListPairs.Delete(i, false);
            } else if (deleteItems && entry != first) {
                deleteRemote(entry);
                ListPairs.Delete(i, false);
            } else {
                // The account's first list is never deleted: only left out.
                ListPairs.Forget(i);
                outOfRun.insert(entry);
                byKey.remove(pair->idRecord());
            }
        }
    }

    // 4. New local lists.
    std::vector<TTreeInfo*> fresh;
    for (qsizetype i = 0; i < lists.Count(); ++i) {
        TTreeInfo* l = lists.Get(i);
        if (l->CanExport() && ListPairs.IndexOfSyncInfo(l->idItem(), true) < 0) fresh.push_back(l);
    }
    AddLog(QStringLiteral("NewItems.Count ") + QString::number(qsizetype(fresh.size())));

    // 5. The Google lists in their loaded order.
    for (TGList* l : remote) {
        if (outOfRun.contains(l)) continue;
        const qint64 key = GTSKey(l->ID());
        const qsizetype at = ListPairs.IndexOfSyncInfo(key, false);
        if (at < 0) {
            auto match = fresh.rend();
            for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
                if ((*it)->GetName() == l->Title) {
                    match = it;
                    break;
                }
            if (match != fresh.rend()) {
                ListPairs.Add(key, (*match)->idItem(), 0, QString(), QString());
                fresh.erase(std::next(match).base());
            } else if (dir == sd2Way || dir == sdToVexa) {
                TTreeInfo* created = lists.AddNew();
                if (idAccount != 0) created->SetidAccount(idAccount);
                GoogleListToToDoList(*l, *created);
                ListPairs.Add(key, created->idItem(), 0, QString(), QString());
            } else if (deleteItems && l != first) {
                deleteRemote(l);
            }
            continue;
        }
        TSyncInfo& pair = *ListPairs.Get(at);
        auto* local = static_cast<TTreeInfo*>(lists.FindItem(pair.idLocalRecord()));
        if (!local || !local->CanExport()) continue;
        const bool remoteChanged = Reconcile::RemoteChanged(l->Updated(), pair.LastChanged);
        const bool localChanged = Reconcile::LocalChanged(local->LastChanged(), pair.LastChanged);
        if (!remoteChanged && !localChanged) continue;
        if (dir == sdFromVexa || (dir == sd2Way && localChanged))
            ToDoListToGoogleList(*local, *l);
        else
            GoogleListToToDoList(*l, *local);
        pair.Changed = true;
    }

    // 6. Push.
    AddLog(QStringLiteral("NewItems.Count ") + QString::number(qsizetype(fresh.size())));
    for (TTreeInfo* l : fresh) {
        if (dir == sd2Way || dir == sdFromVexa) {
            TGList* created = GTasks.NewList();
            ToDoListToGoogleList(*l, *created);
            ListPairs.Add(GTSKey(created->ID()), l->idItem(), 0, QString(), QString());
        } else if (deleteItems) {
            lists.DeleteItem(l, true, false);
        }
    }

    // 7. Store.
    AddLog(QStringLiteral("ListsStore"));
    lists.Store(false);
    ListPairs.Store(false, false);
    AddLog(QStringLiteral("SyncToDoLists OK"));
}

// --- The to-do pass -------------------------------------------------------------

bool SyncGoogleTasks(TGoogleRun& Run, TDB& DB, qint32 idAccount, TGTasks& GTasks, TToDoList& ToDos,
                     TSyncInfoList& ListPairs, TSyncInfoList& ToDoPairs) {
    SyncGoogleToDoLists(DB, Run.Profile(), idAccount, GTasks, ListPairs);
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
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TToDoList&>(Local).Store(false); };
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
