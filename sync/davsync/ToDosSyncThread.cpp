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
#include "sync/davsync/FieldsSyncThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/ToDoMapping.h"
#include "sync/davsync/WDLinks.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

using namespace CloudSync;

namespace {

constexpr int TdMaxThreads = 4;
constexpr int TdItemsInThread = 50;
constexpr double TdHalfSecond = 0.5 / 86400.0;

bool TdSameTime(TDateTime A, TDateTime B) {
    return std::fabs(A.Value() - B.Value()) < TdHalfSecond;
}

// Whole seconds, so that times equal within the tolerance share a key.
QString TdMatchKey(TDateTime Start, TDateTime Due, const QString& Title) {
    return QString::number(std::llround(Start.Value() * 86400.0)) + u'|' +
           QString::number(std::llround(Due.Value() * 86400.0)) + u'|' + Title;
}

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
    if (!TdSameTime(Remote.StartTimeInLocalTZ(), Local.StartTime()) ||
        !TdSameTime(Remote.DueTimeInLocalTZ(), Local.GetDueDate()) || Remote.Title() != Local.Title())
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
    SyncTreeInfos(*FDB, lists, S, CloudLayout::FileName(CloudLayout::ckToDoLists), loadTime);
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

void TToDosSyncThread::ExecuteSync() {
    TOwnCloudSyncThread& m = ThreadManager();
    TThreadParam& p = ThreadParam();
    const TSyncDirection direction = p.Direction();
    const bool deleteItems = p.DeleteItems();
    auto fail = [](int Step) {
        if (FailureHook()) FailureHook()(Step);
    };
    LogText(QStringLiteral("SyncToDos"));
    if (Cancelled()) return;

    // 2. The helper workers; each is freed (and so joined) on every path,
    // the lists and field definitions workers last.
    std::unique_ptr<TDB> db;
    auto fieldsStored = std::make_unique<TSyncEvent>(true);
    auto links = std::make_unique<TWDLinkList>(m.RunDB() ? m.RunDB()->DatabaseName() : QString());
    QStringList syncIDs;
    std::unique_ptr<TBaseOwnCloudThread> lists, fields, loader, attachments, linkWriter, translator;
    struct TFreeAll {
        std::unique_ptr<TBaseOwnCloudThread>* Items[6];
        ~TFreeAll() {
            for (auto* w : Items) TBaseOwnCloudThread::Free(*w);
        }
    } freeAll{{&translator, &linkWriter, &attachments, &loader, &fields, &lists}};
    const QString linksFile = CloudLayout::FileName(CloudLayout::ckToDoLinks);
    loader = std::make_unique<TWDLinksLoadThread>(m, *links, linksFile, false);
    loader->Start();
    lists = std::make_unique<TToDoListsSyncThread>(m);
    lists->Start();
    fields = std::make_unique<TFieldsSyncThread>(m, itToDo, CloudLayout::Table(CloudLayout::ckTaskFields).SubKey,
                                                 CloudLayout::FileName(CloudLayout::ckTaskFields), fieldsStored.get());
    fields->Start();

    // 3.-5.
    TCalendarSyncThread* cal = CalendarWorker(m);
    if (!cal) return;
    // The connection opens while the collections are being listed; with
    // the one shared collection (the calendar worker's mode) nothing there
    // touches the to-dos' pairings, so they load meanwhile too.
    db = CreateDB();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*db, p.SyncType()));
    TSyncInfoList& S = *SyncInfo();
    const bool loadEarly = p.Params().Values(QString(SyncParamKey::SyncCalendars)) != QLatin1String("1");
    if (loadEarly) S.Load(idDevice(), CloudLayout::SubKeyToDos);
    if (!WaitEvent(cal->SyncDoneEvent())) return;
    if (!loadEarly) S.Load(idDevice(), CloudLayout::SubKeyToDos);
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S.Count()));
    if (!m.FToDosNeedSync) {
        if (FItemsStoredEvent) FItemsStoredEvent->Set();
        return;
    }
    if (Cancelled()) return;
    // 6.-7.
    attachments = std::make_unique<TAttachmentsSyncThread>(
        m, itToDo, &S, CloudLayout::FileName(CloudLayout::ckToDoAttachments),
        QString::fromLatin1(CloudLayout::Table(CloudLayout::ckToDoAttachments).Folder), *FItemsStoredEvent);
    attachments->Start();
    if (!WaitEvent(loader->SyncDoneEvent())) return;

    // 8. The remote records.
    std::vector<std::unique_ptr<TRemoteToDo>> remote;
    std::unordered_map<qint64, TRemoteToDo*> remoteByID;
    for (const auto& client : cal->CDCalendars()) {
        LogText(QStringLiteral("TaskCount=%1").arg(client->TaskCount()));
        for (int i = 0; i < client->TaskCount(); ++i) {
            TCDTask* t = client->GetTask(i);
            auto r = std::make_unique<TRemoteToDo>();
            r->Task = t;
            r->ID = TextHash64(t->ID());
            if (S.IndexOfSyncInfo(r->ID, false) < 0) {
                if (direction == sdFromVexa) {
                    if (deleteItems) {
                        LogText(QStringLiteral("DeleteTask1 ") + t->ID());
                        links->DeleteLinks(t->ID());
                        t->Delete(true);
                    }
                    continue;
                }
                r->State = isNew;
                if (t->ETagOnly) t->GetOnNextMultiget = true;
            }
            remoteByID[r->ID] = r.get();
            remote.push_back(std::move(r));
        }
        if (Cancelled()) return;
    }

    // 9.-10. The lists and the field definitions first, then the local to-dos, parents first.
    if (!WaitEvent(lists->SyncDoneEvent())) return;
    if (!WaitEvent(*fieldsStored)) return;
    const qint32 idAccount = cal->PerCollection() ? p.idThreadParam() : 1;
    const TDateTime loadTime = TDateTime::Now();
    TToDoList L(*db);
    L.LoadAccount(idAccount);
    L.SortByLevel(false);
    // After the list: the to-dos it may take out live until the run's end.
    TLoadedStamps stamps;
    stamps.Keep(L);
    LogText(QStringLiteral("ToDosCount=%1").arg(L.Count()));
    if (Cancelled()) return;
    std::unordered_map<qint64, TToDo*> localByID;
    auto indexLocal = [&] {
        localByID.clear();
        for (qsizetype i = 0; i < L.Count(); ++i) localByID[L.Get(i)->idItem()] = L.Get(i);
    };
    indexLocal();
    auto localOf = [&](qint64 id) -> TToDo* {
        auto it = localByID.find(id);
        return it == localByID.end() ? nullptr : it->second;
    };
    QSet<qint64> leftLocal, paired;

    TToDoMapping mapping(*this, *db, *links, syncIDs);
    mapping.ToDoPairs = &S;
    mapping.ListPairs = lists->SyncInfo();
    mapping.DefaultCDidList = static_cast<TToDoListsSyncThread&>(*lists).FDefaultCDidList;
    mapping.FieldPairs = fields->SyncInfo();
    mapping.CollectionPairs = cal->ListSyncInfo();
    mapping.SyncContacts = (p.ItemTypes() & ItemTypeBit(itContact)) != 0;
    mapping.ClientOfList = [&m](qint64 idList) { return GetCDCalendar(m, idList); };
    mapping.NewIDs = &cal->NewItemIDs();

    // 11. The local to-dos change in one transaction.
    TWriteTransaction transaction(*db);

    // 12. The pairing pass.
    // The collection client of a list and the path its hrefs start with, looked up once.
    std::unordered_map<qint64, TCDCalendar*> clientOf;
    auto clientOfList = [&](qint64 idList) {
        auto it = clientOf.find(idList);
        if (it == clientOf.end()) it = clientOf.emplace(idList, GetCDCalendar(m, idList)).first;
        return it->second;
    };
    std::unordered_map<const TCDCalendar*, QString> hrefPath;
    // The to-do of a remote record, made for a placeholder when first
    // needed; Content: its text is wanted, so the multiget reads it.
    auto taskOf = [&](TRemoteToDo& r, bool Content) -> TCDTask* {
        if (!r.Task) {
            TCDCalendar* client = r.Client;
            auto path = hrefPath.find(client);
            if (path == hrefPath.end())
                path = hrefPath.emplace(client, QUrl(client->BaseURL()).path(QUrl::FullyEncoded)).first;
            TCDTask* t = client->NewTask();
            // The href as the server writes it, so that a multiget fills this to-do.
            t->SetHRef(path->second + r.IDStr + client->UsedExtension());
            t->Stored = true;
            if (Content) t->GetOnNextMultiget = true;
            r.Task = t;
        }
        return r.Task;
    };
    const QStringList& noChange = cal->ListNoChange();
    const bool sharedUnchanged = noChange.join(u',').trimmed() == QLatin1String("0");
    std::unordered_map<qint64, TSyncInfo*> rowOfLocal;
    std::vector<std::pair<TSyncInfo*, qint64>> written; // rows whose local to-do this run writes
    TBatchPairings batch(S);
    for (qsizetype i = S.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S.Get(i);
        TToDo* l = localOf(row->idLocalRecord());
        auto ri = remoteByID.find(row->idRecord());
        TRemoteToDo* r = ri == remoteByID.end() || ri->second->Gone ? nullptr : ri->second;
        TCDCalendar* client = r ? nullptr : clientOfList(row->Hash());
        if (!r && (sharedUnchanged || noChange.contains(QString::number(row->Hash())) ||
                   (client && client->ChangesOnly() && !client->IsReported(row->IDStr())))) {
            if (!client) {
                // Nowhere to hold the to-do this run: nothing is deleted on a guess.
                LogText(QStringLiteral("SkipToDo ") + row->IDStr());
                if (l) leftLocal.insert(l->idItem());
                continue;
            }
            auto rec = std::make_unique<TRemoteToDo>();
            rec->ID = row->idRecord();
            rec->Client = client;
            rec->IDStr = row->IDStr();
            r = rec.get();
            remoteByID[rec->ID] = r;
            remote.push_back(std::move(rec));
        }
        if (r && !l) {
            if (direction != sdToVexa) {
                if (deleteItems) {
                    taskOf(*r, false);
                    LogText(QStringLiteral("DeleteTask2 ") + r->Task->ID());
                    links->DeleteLinks(r->Task->ID());
                    r->Task->Delete(true);
                    batch.Deleted(*r->Task, *row);
                    S.Delete(i, true);
                }
                r->Gone = true;
            } else {
                S.Delete(i, true);
                r->State = isNew;
                taskOf(*r, true);
                if (r->Task->ETagOnly) r->Task->GetOnNextMultiget = true;
            }
        } else if (r && l) {
            r->idLocal = l->idItem();
            rowOfLocal[l->idItem()] = row;
            row->PRecord = r;
            paired.insert(l->idItem());
        } else if (!r && !l) {
            S.Delete(i, true);
        } else if (direction != sdFromVexa) {
            if (deleteItems) {
                const qint64 id = l->idItem();
                LogText(QStringLiteral("DeleteToDo1 %1").arg(id));
                L.DeleteItem(id, true, true);
                indexLocal();
                S.Delete(i, true);
                // A read-only to-do stays and, without its pairing, goes up again as new.
            } else {
                leftLocal.insert(l->idItem());
            }
        } else {
            S.Delete(i, true);
        }
        if (Checkpoint(12)) return;
    }
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S.Count()));

    // 14. The local pass. A server copy only listed, not read, is read
    // before it is written over, so that what other clients keep in it stays.
    std::vector<std::tuple<TToDo*, TRemoteToDo*, TSyncInfo*>> deferred;
    auto afterUpload = [&](TToDo* l, TRemoteToDo* r, TSyncInfo* row) {
        row->SetidRecord(TextHash64(r->Task->ID()));
        if (row->IDStr() != r->Task->ID()) row->SetIDStr(r->Task->ID());
        row->SetHash(l->idList());
        mapping.NotePairing(l->idItem(), r->Task->ID());
    };
    auto toRemote = [&](TToDo* l, TRemoteToDo* r, TSyncInfo* row) {
        TCDTask* before = r->Task;
        const bool copied = mapping.CopyToDoToRemote(*l, r->Task);
        if (r->Task != before) batch.Moving(*row, *before);
        if (copied) afterUpload(l, r, row);
    };
    auto upload = [&](TToDo* l, TRemoteToDo* r, TSyncInfo* row) {
        taskOf(*r, false);
        if (!r->Task->Loaded) {
            r->Task->GetOnNextMultiget = true;
            deferred.emplace_back(l, r, row);
            return;
        }
        toRemote(l, r, row);
    };
    for (qsizetype i = L.Count() - 1; i >= 0; --i) {
        TToDo* l = L.Get(i);
        if (leftLocal.contains(l->idItem())) continue;
        auto pi = rowOfLocal.find(l->idItem());
        if (pi != rowOfLocal.end()) {
            TSyncInfo* row = pi->second;
            auto* r = static_cast<TRemoteToDo*>(row->PRecord);
            // A placeholder stands for a to-do the server reports unchanged.
            const TDateTime mod = r->Task ? r->Task->LastModifiedInLocalTZ() : TDateTime();
            const double tolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
            if (mod.Value() - row->LastChanged.Value() > tolerance) {
                if (direction == sdFromVexa || (direction == sd2Way && mod < l->LastChanged())) {
                    LogText(QStringLiteral("CopyToDo1 %1  ").arg(l->idItem()) + taskOf(*r, false)->ID());
                    upload(l, r, row);
                } else {
                    r->State = isChanged;
                    taskOf(*r, true);
                    if (r->Task->ETagOnly) r->Task->GetOnNextMultiget = true;
                }
                row->Changed = true;
            } else if (row->LastChanged < l->LastChanged()) {
                if (direction != sdToVexa) {
                    LogText(QStringLiteral("CopyToDo3 %1  ").arg(l->idItem()) + taskOf(*r, false)->ID());
                    upload(l, r, row);
                } else {
                    r->State = isChanged;
                    taskOf(*r, true);
                    if (r->Task->ETagOnly) r->Task->GetOnNextMultiget = true;
                }
                row->Changed = true;
            }
        } else if (direction == sdToVexa && !paired.contains(l->idItem())) {
            const qint64 id = l->idItem();
            if (deleteItems) {
                LogText(QStringLiteral("DeleteToDo2 %1").arg(id));
                L.DeleteItem(l, true, true);
                indexLocal();
                if (i > L.Count()) i = L.Count();
            }
            // Also a read-only one that stayed: nothing goes up in this direction.
            leftLocal.insert(id);
        }
        if (Checkpoint(14)) return;
    }

    // 15. The changed and placeholder to-dos fetched in one go.
    if (Cancelled()) return;
    LogText(QStringLiteral("Calendar.MultiGetTasks"));
    for (const auto& client : cal->CDCalendars()) client->MultiGetTasks(TdMaxThreads, TdItemsInThread);
    LogText(QStringLiteral("Calendar.MultiGetTasks OK"));
    if (Cancelled()) return;
    for (auto& [l, r, row] : deferred) toRemote(l, r, row);

    // 16. The remote pass, parents before their subtasks; new server to-dos
    // match unpaired local ones first.
    {
        std::unordered_map<qint64, qint64> parentOf;
        for (const auto& r : remote) parentOf[r->ID] = r->Task ? TdRemoteParent(*r->Task) : 0;
        std::unordered_map<const TRemoteToDo*, int> depth;
        for (const auto& r : remote)
            depth[r.get()] = ParentChainDepth(parentOf[r->ID], [&](qint64 ID, qint64& Parent) {
                auto it = parentOf.find(ID);
                if (it == parentOf.end()) return false;
                Parent = it->second;
                return true;
            });
        std::stable_sort(remote.begin(), remote.end(),
                         [&](const auto& a, const auto& b) { return depth[a.get()] < depth[b.get()]; });
    }
    QHash<QString, QList<qint64>> byKey;
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TToDo* l = L.Get(i);
        if (!leftLocal.contains(l->idItem()) && !paired.contains(l->idItem()))
            byKey[TdMatchKey(l->StartTime(), l->GetDueDate(), l->Title())] << l->idItem();
    }
    auto addRow = [&](qint64 RemoteID, TToDo* l, const QString& IDStr) {
        const qsizetype at = S.Add(RemoteID, l->idItem(), l->idList(), IDStr, QString());
        mapping.NotePairing(l->idItem(), IDStr);
        return S.Get(at);
    };
    for (const auto& rp : remote) {
        TRemoteToDo& r = *rp;
        if (r.Gone) continue;
        if (r.State == isNew) {
            TCDTask& t = *r.Task;
            TToDo* found = nullptr;
            auto k = byKey.find(TdMatchKey(t.StartTimeInLocalTZ(), t.DueTimeInLocalTZ(), t.Title()));
            if (k != byKey.end())
                for (qsizetype i = k->size() - 1; i >= 0; --i) {
                    TToDo* c = localOf(k->at(i));
                    if (!c || paired.contains(c->idItem()) || !ToDoMatches(t, *c, mapping)) continue;
                    found = c;
                    break;
                }
            if (!found) {
                if (direction == sdFromVexa) continue;
                TToDo* l = L.AddNew();
                localByID[l->idItem()] = l;
                LogText(QStringLiteral("CopyToDo4 ") + t.ID() + QStringLiteral("  %1").arg(l->idItem()));
                mapping.CopyToDoToLocal(t, *l);
                TSyncInfo* row = addRow(r.ID, l, t.ID());
                row->SetHash(l->idList());
                written.push_back({row, l->idItem()});
                paired.insert(l->idItem());
            } else {
                if (direction == sdFromVexa ||
                    (direction == sd2Way && t.LastModifiedInLocalTZ() < found->LastChanged())) {
                    LogText(QStringLiteral("CopyToDo01 %1  ").arg(found->idItem()) + t.ID());
                    if (mapping.CopyToDoToRemote(*found, r.Task)) addRow(TextHash64(r.Task->ID()), found, r.Task->ID());
                } else {
                    LogText(QStringLiteral("CopyToDo02 ") + t.ID() + QStringLiteral("  %1").arg(found->idItem()));
                    mapping.CopyToDoToLocal(t, *found);
                    TSyncInfo* row = addRow(r.ID, found, t.ID());
                    row->SetHash(found->idList());
                    written.push_back({row, found->idItem()});
                }
                paired.insert(found->idItem());
            }
        } else if (r.State == isChanged && r.idLocal) {
            if (TToDo* l = localOf(r.idLocal)) {
                LogText(QStringLiteral("CopyToDo5 ") + r.Task->ID() + QStringLiteral("  %1").arg(r.idLocal));
                mapping.CopyToDoToLocal(*r.Task, *l);
                if (TSyncInfo* row = rowOfLocal[r.idLocal]) {
                    row->SetHash(l->idList());
                    written.push_back({row, r.idLocal});
                }
            }
        }
        if (Checkpoint(16)) return;
    }

    // 17. The upload pass, parents first (the list is ordered by level).
    const auto& clients = cal->CDCalendars();
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TToDo* l = L.Get(i);
        if (leftLocal.contains(l->idItem()) || paired.contains(l->idItem()) || clients.empty()) continue;
        TCDCalendar* client = clients.back().get();
        if (clients.size() > 1) {
            client = clients.front().get();
            qint64 collection = 0;
            if (cal->ListSyncInfo() && cal->ListSyncInfo()->FindID(l->idList(), collection, true))
                for (size_t c = clients.size() - 1; c >= 1; --c)
                    if (CollectionID(clients[c]->BaseURL()) == collection) {
                        client = clients[c].get();
                        break;
                    }
        }
        TCDTask* t = client->NewTask();
        cal->NewItemIDs().Claim(*t);
        LogText(QStringLiteral("CopyToDo6 %1  ").arg(l->idItem()) + t->ID());
        if (!mapping.CopyToDoToRemote(*l, t)) continue;
        addRow(TextHash64(t->ID()), l, t->ID());
        paired.insert(l->idItem());
        if (Checkpoint(17)) return;
    }

    // 18. The local side first: a break after it is mended by the matching of the next run.
    if (Cancelled()) return;
    // A to-do edited in the program since it was read keeps the edit; its
    // pairing stays as it was, so the next run sees both sides changed.
    const QSet<qint64> edited = stamps.LeaveOutEdited(L);
    stamps.KeepPairsOfEdited(S, written, [this](qint64 ID) {
        LogText(QStringLiteral("ToDoEditedMeanwhile %1").arg(ID));
    });
    L.Store(true);
    mapping.StoreCategories(true);
    // The pairings of what came from the server go in with the to-dos, so a
    // run broken off after the commit leaves none of them unpaired.
    for (const auto& [row, id] : written)
        if (TToDo* l = localOf(id)) {
            row->SetStoreStamp(std::max(l->LastChanged(), loadTime));
            row->Store();
        }
    written.clear();
    transaction.Commit();
    // A to-do edited meanwhile is newer than the load, not than the commit.
    const QString lastSync = CloudSync::FormatICalDateTime(edited.isEmpty() ? TDateTime::Now() : loadTime);
    if (FItemsStoredEvent) FItemsStoredEvent->Set();
    fail(18);
    if (Cancelled()) return;
    // 19.-20.
    linkWriter = std::make_unique<TWDLinksSyncThread>(m, *links, links->DatabaseName(), linksFile, false);
    linkWriter->Start();
    LogText(QStringLiteral("BatchStoreTasks"));
    std::exception_ptr refused = batch.Store(clients, true, TdMaxThreads);
    if (!refused) LogText(QStringLiteral("BatchStoreTasks OK"));
    if (refused) {
        // A new to-do the server refused is not there: its subtasks sent
        // beside it would link to nothing. A new subtask is held back (its
        // resource goes again and its pairing is not kept: the next run
        // sends it under its parent); one that was there already goes back
        // to the top level. Each with a log line.
        QHash<QString, TCDTask*> taskByID;
        for (const auto& client : clients)
            for (int i = 0; i < client->TaskCount(); ++i) taskByID.insert(client->GetTask(i)->ID(), client->GetTask(i));
        QHash<qint64, QString> refusedParents;
        for (qsizetype i = 0; i < S.Count(); ++i) {
            const TSyncInfo* row = S.Get(i);
            const TCDTask* t = taskByID.value(row->IDStr(), nullptr);
            if (row->IsNew && t && batch.Failed(*t)) refusedParents.insert(row->idLocalRecord(), row->IDStr());
        }
        std::vector<const TSyncInfo*> heldBack;
        bool resend = false;
        for (qsizetype i = 0; i < S.Count() && !refusedParents.isEmpty(); ++i) {
            TSyncInfo* row = S.Get(i);
            if (!row->IsNew && !row->Changed) continue;
            TToDo* l = localOf(row->idLocalRecord());
            if (!l || !refusedParents.contains(l->idParent())) continue;
            TCDTask* t = taskByID.value(row->IDStr(), nullptr);
            if (!t || batch.Failed(*t) || t->ParentID() != refusedParents.value(l->idParent())) continue;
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
        if (resend) batch.Store(clients, true, TdMaxThreads);
        for (const TSyncInfo* row : heldBack)
            for (qsizetype i = S.Count() - 1; i >= 0; --i)
                if (S.Get(i) == row) {
                    S.Forget(i);
                    break;
                }
    }
    fail(20);
    // The pairings stamped with the later of their item and the load time;
    // only what the server confirmed stays paired, also when the batch was
    // refused in part or cancelled, before its error is raised.
    for (const auto& [row, id] : written)
        if (TToDo* l = localOf(id)) row->SetStoreStamp(std::max(l->LastChanged(), loadTime));
    fail(21);
    batch.Mend();
    S.Store(true, false, loadTime);
    if (refused) std::rethrow_exception(refused);
    if (Cancelled()) return;
    p.Params().SetValue(QStringLiteral("ToDoLastSync"), lastSync);
    translator = std::make_unique<TLinksSyncThread>(m, syncIDs);
    translator->Start();
    TBaseOwnCloudThread::Free(fields);
    TBaseOwnCloudThread::Free(lists);
    LogText(QStringLiteral("SyncToDos OK"));
}

void RegisterToDosWorker() {
    TCloudWorkers::Register(cwToDos, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TToDosSyncThread>(Manager, Stored));
    });
}
