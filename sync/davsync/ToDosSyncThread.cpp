#include "sync/davsync/ToDosSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/platform/SyncEvent.h"
#include "core/utils/Hashes.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/davsync/AttachmentsSyncThread.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/CollectionItemsRun.h"
#include "sync/davsync/FieldsSyncThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/ToDoMapping.h"
#include "sync/davsync/WDLinks.h"
#include "sync/davsync/WorkerSteps.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

using namespace CloudSync;

namespace {

struct TRemoteToDo {
    qint64 ID = 0;
    TItemState State = isNoChange;
    qint64 idLocal = 0; // the paired local to-do
    // Null for a to-do present and unchanged on the server while nothing
    // needs it: made in Client (under the row's IDStr) on first use.
    TCDTask* Task = nullptr;
    TCDCalendar* Client = nullptr;
    QString IDStr;
    bool Gone = false;
};

// The remote id of the parent a server to-do names.
qint64 TdRemoteParent(const TCDTask& Task) {
    QString text = Task.ParentID();
    if (text.isEmpty()) text = Task.CustomField(QStringLiteral("X-VEXA-IDPARENT"));
    return text.isEmpty() ? 0 : TextHash64(text);
}

} // namespace

bool ToDoMatches(const TCDTask& Remote, TToDo& Local, const TToDoMapping& Context) {
    if (!WithinHalfSecond(Remote.StartTimeInLocalTZ(), Local.StartTime()) ||
        !WithinHalfSecond(Remote.DueTimeInLocalTZ(), Local.GetDueDate()) || Remote.Title() != Local.Title())
        return false;
    if (Context.CollectionPairs)
        return Remote.Calendar() &&
               Context.CollectionPairs->FindIDs(Local.idList(), CollectionID(Remote.Calendar()->BaseURL()));
    if (!Context.ListPairs || !Context.ToDoPairs) return false;
    return Context.ListPairs->FindIDs(Context.RemoteListID(Remote), Local.idList()) &&
           Context.ToDoPairs->FindIDs(
               [&] {
                   const QString text = Remote.CustomField(QStringLiteral("X-VEXA-IDPARENT"));
                   return text.isEmpty() ? qint64(0) : TextHash64(text);
               }(),
               Local.idParent());
}

// --- The to-do lists ---

TToDoListsSyncThread::TToDoListsSyncThread(TOwnCloudSyncThread& ThreadManager) : TBaseOwnCloudThread(ThreadManager) {}

TToDoListsSyncThread::~TToDoListsSyncThread() {
    Finish();
}

void TToDoListsSyncThread::ExecuteSync() {
    TThreadParam& p = ThreadParam();
    FDB = CreateDB();
    const TDateTime loadTime = TDateTime::Now();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, p.SyncType()));
    TSyncInfoList& S = *SyncInfo();
    S.Load(idDevice(), CloudLayout::Table(CloudLayout::ckToDoLists).SubKey);
    const bool perCollection = p.Params().Values(QString(SyncParamKey::SyncCalendars)).trimmed() == QLatin1String("1");
    const qint32 account = perCollection ? p.idThreadParam() : 1;
    // Outside a transaction: the list must exist before the pass pairs it.
    const qint32 defaultList = GetDefaultToDoList(*FDB, perCollection ? account : 0, false, true);
    TToDoListInfoList lists(*FDB);
    lists.LoadAccount(account);
    SyncTreeInfos(lists, S, CloudLayout::FileName(CloudLayout::ckToDoLists), loadTime);
    qint64 cloudID = 0;
    if (S.FindID(defaultList, cloudID, true)) FDefaultCDidList = qint32(cloudID);
}

// --- The to-dos ---

std::function<void(int Step)>& TToDosSyncThread::FailureHook() {
    static std::function<void(int)> hook;
    return hook;
}

TToDosSyncThread::TToDosSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent)
    : TBaseOwnCloudThread(ThreadManager), FItemsStoredEvent(ItemsStoredEvent) {}

TToDosSyncThread::~TToDosSyncThread() {
    Finish();
}

// One run of the worker, along the steps of its reconciliation.
struct TToDosSyncThread::TRun : TCollectionItemsRun {
    TToDosSyncThread& W;

    // The helper workers; each is freed (and so joined) on every path,
    // the lists and field definitions workers last.
    std::unique_ptr<TSyncEvent> FieldsStored = std::make_unique<TSyncEvent>(true);
    std::unique_ptr<TBaseOwnCloudThread> Lists, Fields;
    THelperWorkers FreeAll{{&Translator, &LinkWriter, &Attachments, &Loader, &Fields, &Lists}};

    // The remote records.
    std::vector<std::unique_ptr<TRemoteToDo>> Remote;
    std::unordered_map<qint64, TRemoteToDo*> RemoteByID;

    // 9.-10. The local to-dos.
    std::unique_ptr<TToDoList> L;
    // After the list: the to-dos it may take out live until the run's end.
    TLoadedStamps Stamps;
    std::unordered_map<qint64, TToDo*> LocalByID;
    QSet<qint64> LeftLocal, Paired;
    std::unique_ptr<TToDoMapping> Mapping;

    std::unordered_map<qint64, TSyncInfo*> RowOfLocal;
    std::vector<std::pair<TSyncInfo*, qint64>> Written; // rows whose local to-do this run writes
    std::vector<std::tuple<TToDo*, TRemoteToDo*, TSyncInfo*>> Deferred;

    explicit TRun(TToDosSyncThread& Worker) : TCollectionItemsRun(Worker, CloudLayout::ckToDoLinks), W(Worker) {}

    void StartHelpers();
    bool ReadRemote();
    bool LoadLocal();
    void IndexLocal() {
        LocalByID.clear();
        for (qsizetype i = 0; i < L->Count(); ++i) LocalByID[L->Get(i)->idItem()] = L->Get(i);
    }
    TToDo* LocalOf(qint64 id) const {
        auto it = LocalByID.find(id);
        return it == LocalByID.end() ? nullptr : it->second;
    }
    TCDTask* TaskOf(TRemoteToDo& r, bool Content) {
        return PlaceholderItem(r.Task, r.Client, r.IDStr, Content, &TCDCalendar::NewTask);
    }
    void AfterUpload(TToDo* l, TRemoteToDo* r, TSyncInfo* row);
    void ToRemote(TToDo* l, TRemoteToDo* r, TSyncInfo* row);
    void Upload(TToDo* l, TRemoteToDo* r, TSyncInfo* row);
    TSyncInfo* AddRow(qint64 RemoteID, TToDo* l, const QString& IDStr);
    void WantContent(TRemoteToDo& r) {
        r.State = isChanged;
        TaskOf(r, true);
        if (r.Task->ETagOnly) r.Task->GetOnNextMultiget = true;
    }
    bool PairingPass();
    bool LocalPass();
    bool FetchChanged();
    void SortRemoteParentsFirst();
    bool RemotePass();
    void RemoteNew(TRemoteToDo& r, const QHash<QString, QList<qint64>>& ByKey);
    bool UploadPass();
    void HoldBackRefusedSubtasks();
};

void TToDosSyncThread::ExecuteSync() {
    auto fail = [](int Step) {
        if (FailureHook()) FailureHook()(Step);
    };
    LogText(QStringLiteral("SyncToDos"));
    if (Cancelled()) return;
    TRun run(*this);
    run.StartHelpers();
    if (!run.BeginItems(CloudLayout::SubKeyToDos, ThreadManager().FToDosNeedSync, FItemsStoredEvent, itToDo,
                        CloudLayout::ckToDoAttachments))
        return;
    if (!WaitEvent(run.Loader->SyncDoneEvent())) return;
    if (!run.ReadRemote() || !run.LoadLocal()) return;

    // The local to-dos change in one transaction.
    TWriteTransaction transaction(*run.DB);
    if (!run.PairingPass() || !run.LocalPass() || !run.FetchChanged()) return;
    run.SortRemoteParentsFirst();
    if (!run.RemotePass() || !run.UploadPass()) return;

    // The local side first: a break after it is mended by the matching of the next run.
    if (Cancelled()) return;
    TSyncInfoList& S = *run.S;
    // A to-do edited in the program since it was read keeps the edit; its
    // pairing stays as it was, so the next run sees both sides changed.
    const QSet<qint64> edited =
        KeepEditsMadeMeanwhile(*this, run.Stamps, *run.L, S, run.Written, QStringLiteral("ToDoEditedMeanwhile"));
    run.L->Store(true);
    run.Mapping->StoreCategories(true);
    // The pairings of what came from the server go in with the to-dos, so a
    // run broken off after the commit leaves none of them unpaired.
    for (const auto& [row, id] : run.Written)
        if (TToDo* l = run.LocalOf(id)) {
            row->SetStoreStamp(std::max(l->LastChanged(), run.LoadTime));
            row->Store();
        }
    run.Written.clear();
    transaction.Commit();
    // A to-do edited meanwhile is newer than the load, not than the commit.
    const QString lastSync = CloudSync::FormatICalDateTime(edited.isEmpty() ? TDateTime::Now() : run.LoadTime);
    if (FItemsStoredEvent) FItemsStoredEvent->Set();
    fail(18);
    if (Cancelled()) return;
    const bool stored = run.StoreRemoteSide(
        QStringLiteral("Tasks"), true, [&] { run.HoldBackRefusedSubtasks(); },
        [&] {
            for (const auto& [row, id] : run.Written)
                if (TToDo* l = run.LocalOf(id)) row->SetStoreStamp(std::max(l->LastChanged(), run.LoadTime));
        },
        FailureHook(), QStringLiteral("ToDoLastSync"), lastSync);
    if (!stored) return;
    TBaseOwnCloudThread::Free(run.Fields);
    TBaseOwnCloudThread::Free(run.Lists);
    LogText(QStringLiteral("SyncToDos OK"));
}

void TToDosSyncThread::TRun::StartHelpers() {
    StartLinkLoader();
    Lists = std::make_unique<TToDoListsSyncThread>(M);
    Lists->Start();
    Fields = std::make_unique<TFieldsSyncThread>(M, itToDo, CloudLayout::Table(CloudLayout::ckTaskFields).SubKey,
                                                 CloudLayout::FileName(CloudLayout::ckTaskFields), FieldsStored.get());
    Fields->Start();
}

// The remote records.
bool TToDosSyncThread::TRun::ReadRemote() {
    for (const auto& client : Cal->CDCalendars()) {
        LogText(QStringLiteral("TaskCount=%1").arg(client->TaskCount()));
        for (int i = 0; i < client->TaskCount(); ++i) {
            TCDTask* t = client->GetTask(i);
            auto r = std::make_unique<TRemoteToDo>();
            r->Task = t;
            if (!TakeRemote(*r, t, "DeleteTask1 ", [&](const QString& ID) { Links->DeleteLinks(ID); })) continue;
            RemoteByID[r->ID] = r.get();
            Remote.push_back(std::move(r));
        }
        if (Cancelled()) return false;
    }
    return true;
}

// 9.-10. The lists and the field definitions first, then the local to-dos, parents first.
bool TToDosSyncThread::TRun::LoadLocal() {
    if (!WaitEvent(Lists->SyncDoneEvent())) return false;
    if (!WaitEvent(*FieldsStored)) return false;
    const qint32 idAccount = Cal->PerCollection() ? P.idThreadParam() : 1;
    LoadTime = TDateTime::Now();
    L = std::make_unique<TToDoList>(*DB);
    L->LoadAccount(idAccount);
    L->SortByLevel(false);
    Stamps.Keep(*L);
    LogText(QStringLiteral("ToDosCount=%1").arg(L->Count()));
    if (Cancelled()) return false;
    IndexLocal();

    Mapping = std::make_unique<TToDoMapping>(W, *DB, *Links, SyncIDs);
    Mapping->ToDoPairs = S;
    Mapping->ListPairs = Lists->SyncInfo();
    Mapping->DefaultCDidList = static_cast<TToDoListsSyncThread&>(*Lists).FDefaultCDidList;
    Mapping->FieldPairs = Fields->SyncInfo();
    Mapping->CollectionPairs = Cal->ListSyncInfo();
    Mapping->SyncContacts = (P.ItemTypes() & ItemTypeBit(itContact)) != 0;
    Mapping->ClientOfList = [this](qint64 idList) { return GetCDCalendar(M, idList); };
    Mapping->NewIDs = &Cal->NewItemIDs();
    return true;
}

void TToDosSyncThread::TRun::AfterUpload(TToDo* l, TRemoteToDo* r, TSyncInfo* row) {
    row->SetidRecord(TextHash64(r->Task->ID()));
    if (row->IDStr() != r->Task->ID()) row->SetIDStr(r->Task->ID());
    row->SetHash(l->idList());
    Mapping->NotePairing(l->idItem(), r->Task->ID());
}

void TToDosSyncThread::TRun::ToRemote(TToDo* l, TRemoteToDo* r, TSyncInfo* row) {
    TCDTask* before = r->Task;
    const bool copied = Mapping->CopyToDoToRemote(*l, r->Task);
    if (r->Task != before) Batch->Moving(*row, *before);
    if (copied) AfterUpload(l, r, row);
}

// A server copy only listed, not read, is read before it is written over,
// so that what other clients keep in it stays.
void TToDosSyncThread::TRun::Upload(TToDo* l, TRemoteToDo* r, TSyncInfo* row) {
    TaskOf(*r, false);
    if (!r->Task->Loaded) {
        r->Task->GetOnNextMultiget = true;
        Deferred.emplace_back(l, r, row);
        return;
    }
    ToRemote(l, r, row);
}

TSyncInfo* TToDosSyncThread::TRun::AddRow(qint64 RemoteID, TToDo* l, const QString& IDStr) {
    const qsizetype at = S->Add(RemoteID, l->idItem(), l->idList(), IDStr, QString());
    Mapping->NotePairing(l->idItem(), IDStr);
    return S->Get(at);
}

// The pairing pass.
bool TToDosSyncThread::TRun::PairingPass() {
    const QStringList& noChange = Cal->ListNoChange();
    const bool sharedUnchanged = noChange.join(u',').trimmed() == QLatin1String("0");
    Batch = std::make_unique<TBatchPairings>(*S);
    for (qsizetype i = S->Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S->Get(i);
        TToDo* l = LocalOf(row->idLocalRecord());
        auto ri = RemoteByID.find(row->idRecord());
        TRemoteToDo* r = ri == RemoteByID.end() || ri->second->Gone ? nullptr : ri->second;
        TCDCalendar* client = r ? nullptr : ClientOfContainer(row->Hash());
        if (!r && (sharedUnchanged || noChange.contains(QString::number(row->Hash())) ||
                   (client && client->ChangesOnly() && !client->IsReported(row->IDStr())))) {
            if (!client) {
                // Nowhere to hold the to-do this run: nothing is deleted on a guess.
                LogText(QStringLiteral("SkipToDo ") + row->IDStr());
                if (l) LeftLocal.insert(l->idItem());
                continue;
            }
            auto rec = std::make_unique<TRemoteToDo>();
            rec->ID = row->idRecord();
            rec->Client = client;
            rec->IDStr = row->IDStr();
            r = rec.get();
            RemoteByID[rec->ID] = r;
            Remote.push_back(std::move(rec));
        }
        if (r && !l) {
            if (Direction != sdToVexa) {
                if (DeleteItems) {
                    TaskOf(*r, false);
                    LogText(QStringLiteral("DeleteTask2 ") + r->Task->ID());
                    Links->DeleteLinks(r->Task->ID());
                    r->Task->Delete(true);
                    Batch->Deleted(*r->Task, *row);
                    S->Delete(i, true);
                }
                r->Gone = true;
            } else {
                S->Delete(i, true);
                r->State = isNew;
                TaskOf(*r, true);
                if (r->Task->ETagOnly) r->Task->GetOnNextMultiget = true;
            }
        } else if (r && l) {
            r->idLocal = l->idItem();
            RowOfLocal[l->idItem()] = row;
            row->PRecord = r;
            Paired.insert(l->idItem());
        } else if (!r && !l) {
            S->Delete(i, true);
        } else if (Direction != sdFromVexa) {
            if (DeleteItems) {
                const qint64 id = l->idItem();
                LogText(QStringLiteral("DeleteToDo1 %1").arg(id));
                L->DeleteItem(id, true, true);
                IndexLocal();
                S->Delete(i, true);
                // A read-only to-do stays and, without its pairing, goes up again as new.
            } else {
                LeftLocal.insert(l->idItem());
            }
        } else {
            S->Delete(i, true);
        }
        if (Checkpoint(12)) return false;
    }
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S->Count()));
    return true;
}

// The local pass.
bool TToDosSyncThread::TRun::LocalPass() {
    for (qsizetype i = L->Count() - 1; i >= 0; --i) {
        TToDo* l = L->Get(i);
        if (LeftLocal.contains(l->idItem())) continue;
        auto pi = RowOfLocal.find(l->idItem());
        if (pi != RowOfLocal.end()) {
            TSyncInfo* row = pi->second;
            auto* r = static_cast<TRemoteToDo*>(row->PRecord);
            // A placeholder stands for a to-do the server reports unchanged.
            const TDateTime mod = r->Task ? r->Task->LastModifiedInLocalTZ() : TDateTime();
            const double tolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
            CopyChangedPair(
                Direction, *row, mod.Value() - row->LastChanged.Value() > tolerance, mod < l->LastChanged(),
                l->LastChanged(),
                [&](bool RemoteChanged) {
                    LogText(QString::fromLatin1(RemoteChanged ? "CopyToDo1 %1  " : "CopyToDo3 %1  ").arg(l->idItem()) +
                            TaskOf(*r, false)->ID());
                    Upload(l, r, row);
                },
                [&](bool) { WantContent(*r); });
        } else if (Direction == sdToVexa && !Paired.contains(l->idItem())) {
            const qint64 id = l->idItem();
            if (DeleteItems) {
                LogText(QStringLiteral("DeleteToDo2 %1").arg(id));
                L->DeleteItem(l, true, true);
                IndexLocal();
                if (i > L->Count()) i = L->Count();
            }
            // Also a read-only one that stayed: nothing goes up in this direction.
            LeftLocal.insert(id);
        }
        if (Checkpoint(14)) return false;
    }
    return true;
}

// The changed and placeholder to-dos fetched in one go.
bool TToDosSyncThread::TRun::FetchChanged() {
    if (Cancelled()) return false;
    if (!MultiGet(QStringLiteral("Tasks"), &TCDCalendar::MultiGetTasks)) return false;
    for (auto& [l, r, row] : Deferred) ToRemote(l, r, row);
    return true;
}

// Parents before their subtasks.
void TToDosSyncThread::TRun::SortRemoteParentsFirst() {
    std::unordered_map<qint64, qint64> parentOf;
    for (const auto& r : Remote) parentOf[r->ID] = r->Task ? TdRemoteParent(*r->Task) : 0;
    std::unordered_map<const TRemoteToDo*, int> depth;
    for (const auto& r : Remote)
        depth[r.get()] = ParentChainDepth(parentOf[r->ID], [&](qint64 ID, qint64& Parent) {
            auto it = parentOf.find(ID);
            if (it == parentOf.end()) return false;
            Parent = it->second;
            return true;
        });
    std::stable_sort(Remote.begin(), Remote.end(),
                     [&](const auto& a, const auto& b) { return depth[a.get()] < depth[b.get()]; });
}

// A new server to-do matches an unpaired local one first.
void TToDosSyncThread::TRun::RemoteNew(TRemoteToDo& r, const QHash<QString, QList<qint64>>& ByKey) {
    TCDTask& t = *r.Task;
    TToDo* found = nullptr;
    auto k = ByKey.find(TimesMatchKey(t.StartTimeInLocalTZ(), t.DueTimeInLocalTZ(), t.Title()));
    if (k != ByKey.end())
        for (qsizetype i = k->size() - 1; i >= 0; --i) {
            TToDo* c = LocalOf(k->at(i));
            if (!c || Paired.contains(c->idItem()) || !ToDoMatches(t, *c, *Mapping)) continue;
            found = c;
            break;
        }
    if (!found) {
        if (Direction == sdFromVexa) return;
        TToDo* l = L->AddNew();
        LocalByID[l->idItem()] = l;
        LogText(QStringLiteral("CopyToDo4 ") + t.ID() + QStringLiteral("  %1").arg(l->idItem()));
        Mapping->CopyToDoToLocal(t, *l);
        TSyncInfo* row = AddRow(r.ID, l, t.ID());
        row->SetHash(l->idList());
        Written.push_back({row, l->idItem()});
        Paired.insert(l->idItem());
        return;
    }
    if (Direction == sdFromVexa || (Direction == sd2Way && t.LastModifiedInLocalTZ() < found->LastChanged())) {
        LogText(QStringLiteral("CopyToDo01 %1  ").arg(found->idItem()) + t.ID());
        if (Mapping->CopyToDoToRemote(*found, r.Task)) AddRow(TextHash64(r.Task->ID()), found, r.Task->ID());
    } else {
        LogText(QStringLiteral("CopyToDo02 ") + t.ID() + QStringLiteral("  %1").arg(found->idItem()));
        Mapping->CopyToDoToLocal(t, *found);
        TSyncInfo* row = AddRow(r.ID, found, t.ID());
        row->SetHash(found->idList());
        Written.push_back({row, found->idItem()});
    }
    Paired.insert(found->idItem());
}

// The remote pass.
bool TToDosSyncThread::TRun::RemotePass() {
    QHash<QString, QList<qint64>> byKey;
    for (qsizetype i = 0; i < L->Count(); ++i) {
        TToDo* l = L->Get(i);
        if (!LeftLocal.contains(l->idItem()) && !Paired.contains(l->idItem()))
            byKey[TimesMatchKey(l->StartTime(), l->GetDueDate(), l->Title())] << l->idItem();
    }
    for (const auto& rp : Remote) {
        TRemoteToDo& r = *rp;
        if (r.Gone) continue;
        if (r.State == isNew) {
            RemoteNew(r, byKey);
        } else if (r.State == isChanged && r.idLocal) {
            if (TToDo* l = LocalOf(r.idLocal)) {
                LogText(QStringLiteral("CopyToDo5 ") + r.Task->ID() + QStringLiteral("  %1").arg(r.idLocal));
                Mapping->CopyToDoToLocal(*r.Task, *l);
                if (TSyncInfo* row = RowOfLocal[r.idLocal]) {
                    row->SetHash(l->idList());
                    Written.push_back({row, r.idLocal});
                }
            }
        }
        if (Checkpoint(16)) return false;
    }
    return true;
}

// The upload pass, parents first (the list is ordered by level).
bool TToDosSyncThread::TRun::UploadPass() {
    const auto& clients = Cal->CDCalendars();
    for (qsizetype i = 0; i < L->Count(); ++i) {
        TToDo* l = L->Get(i);
        if (LeftLocal.contains(l->idItem()) || Paired.contains(l->idItem()) || clients.empty()) continue;
        TCDTask* t =
            NewRemoteItem(Cal->ListSyncInfo(), l->idList(), &TCDCalendar::NewTask, "CopyToDo6 %1  ", l->idItem());
        if (!Mapping->CopyToDoToRemote(*l, t)) continue;
        AddRow(TextHash64(t->ID()), l, t->ID());
        Paired.insert(l->idItem());
        if (Checkpoint(17)) return false;
    }
    return true;
}

// A new to-do the server refused is not there: its subtasks sent beside it
// would link to nothing. A new subtask is held back (its resource goes
// again and its pairing is not kept: the next run sends it under its
// parent); one that was there already goes back to the top level. Each
// with a log line.
void TToDosSyncThread::TRun::HoldBackRefusedSubtasks() {
    const auto& clients = Cal->CDCalendars();
    QHash<QString, TCDTask*> taskByID;
    for (const auto& client : clients)
        for (int i = 0; i < client->TaskCount(); ++i) taskByID.insert(client->GetTask(i)->ID(), client->GetTask(i));
    QHash<qint64, QString> refusedParents;
    for (qsizetype i = 0; i < S->Count(); ++i) {
        const TSyncInfo* row = S->Get(i);
        const TCDTask* t = taskByID.value(row->IDStr(), nullptr);
        if (row->IsNew && t && Batch->Failed(*t)) refusedParents.insert(row->idLocalRecord(), row->IDStr());
    }
    std::vector<const TSyncInfo*> heldBack;
    bool resend = false;
    for (qsizetype i = 0; i < S->Count() && !refusedParents.isEmpty(); ++i) {
        TSyncInfo* row = S->Get(i);
        if (!row->IsNew && !row->Changed) continue;
        TToDo* l = LocalOf(row->idLocalRecord());
        if (!l || !refusedParents.contains(l->idParent())) continue;
        TCDTask* t = taskByID.value(row->IDStr(), nullptr);
        if (!t || Batch->Failed(*t) || t->ParentID() != refusedParents.value(l->idParent())) continue;
        if (row->IsNew) {
            LogText(QStringLiteral("ParentRefused HeldBack %1  ").arg(l->idItem()) + t->ID());
            t->Delete(true);
            heldBack.push_back(row);
        } else {
            LogText(QStringLiteral("ParentRefused TopLevel %1  ").arg(l->idItem()) + t->ID());
            t->SetParentID(QString());
            t->SetCustomField(QStringLiteral("X-VEXA-IDPARENT"), QString());
            t->Store(true);
        }
        resend = true;
    }
    if (resend) Batch->Store(clients, true, MaxThreads);
    for (const TSyncInfo* row : heldBack)
        for (qsizetype i = S->Count() - 1; i >= 0; --i)
            if (S->Get(i) == row) {
                S->Forget(i);
                break;
            }
}

void RegisterToDosWorker() {
    TCloudWorkers::Register(cwToDos, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TToDosSyncThread>(Manager, Stored));
    });
}
