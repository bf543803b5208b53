#include "sync/davsync/TasksSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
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
#include "sync/davsync/EventMapping.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WDLinks.h"
#include "sync/davsync/WorkerSteps.h"

#include <QHash>
#include <QUrl>
#include <QSet>
#include <cmath>
#include <tuple>
#include <unordered_map>

using namespace CloudSync;

namespace {

constexpr int DefaultRangeDays = 9125;
struct TRemoteEvent {
    qint64 ID = 0;
    TItemState State = isNoChange;
    TTask* Local = nullptr;
    // Null for an event present and unchanged on the server while nothing
    // needs it: made in Client (under the row's IDStr) on first use.
    TCDEvent* Event = nullptr;
    TCDCalendar* Client = nullptr;
    QString IDStr;
    bool Gone = false;
};

int EvRangeParam(const TThreadParam& P, QLatin1StringView Key) {
    bool ok = false;
    const int v = P.Params().Values(QString(Key)).trimmed().toInt(&ok);
    return ok && v >= 0 ? v : DefaultRangeDays;
}

} // namespace

bool EventMatches(const TCDEvent& Remote, TTask& Local, const TSyncInfoList* CalSyncInfo) {
    if (!WithinHalfSecond(Remote.StartTimeInLocalTZ(), Local.StartTime()) ||
        !WithinHalfSecond(Remote.EndTimeInLocalTZ(), Local.EndTime()) || Remote.Title() != Local.Title())
        return false;
    if (!CalSyncInfo || !Remote.Calendar()) return true;
    return CalSyncInfo->FindIDs(Local.idCalendar(), CollectionID(Remote.Calendar()->BaseURL()));
}

TDateTime EventLastModified(const TCDEvent& Remote) {
    TDateTime latest = Remote.LastModifiedInLocalTZ();
    for (int i = 0; i < Remote.ExceptionsCount(); ++i)
        if (const TCDEvent* instance = Remote.GetExceptionInstance(i))
            latest = std::max(latest, instance->LastModifiedInLocalTZ());
    return latest;
}

std::function<void(int Step)>& TTasksSyncThread::FailureHook() {
    static std::function<void(int)> hook;
    return hook;
}

TTasksSyncThread::TTasksSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent)
    : TBaseOwnCloudThread(ThreadManager), FItemsStoredEvent(ItemsStoredEvent) {}

TTasksSyncThread::~TTasksSyncThread() {
    Finish();
}

// One run of the worker, along the steps of its reconciliation.
struct TTasksSyncThread::TRun : TCollectionItemsRun {
    TTasksSyncThread& W;

    // The link table loads meanwhile; every helper worker is freed on every path.
    THelperWorkers FreeAll{{&Translator, &LinkWriter, &Attachments, &Loader}};

    // The remote records within the date range.
    QStringList DeletedUnpaired;
    TDateTime From, To;
    std::vector<std::unique_ptr<TRemoteEvent>> Remote;
    std::unordered_map<qint64, TRemoteEvent*> RemoteByID;

    // 9.-10. The local events.
    qint32 idAccount = 1;
    std::unique_ptr<TTaskList> L;
    // After the list: the events it may take out live until the run's end.
    TLoadedStamps Stamps;
    std::vector<TTask*> Local;
    std::unordered_map<qint64, TTask*> LocalByID;
    QSet<const TTask*> LeftLocal, Paired;
    std::unique_ptr<TEventMapping> Mapping;

    std::unique_ptr<TVexaItemInfoList> Live;
    QSet<const TSyncInfo*> Dropped;
    std::unordered_map<qint64, TSyncInfo*> RowOfLocal;
    std::vector<std::pair<TSyncInfo*, TTask*>> Written; // rows whose local event this run writes
    std::vector<std::tuple<TTask*, TRemoteEvent*, TSyncInfo*>> Deferred;

    explicit TRun(TTasksSyncThread& Worker) : TCollectionItemsRun(Worker, CloudLayout::ckTaskLinks), W(Worker) {}

    bool ReadRemote();
    bool LoadLocal();
    static bool IsOccurrence(const TTask* t) { return t->GetidParent() != 0 && t->GetidParent() != t->idItem(); }
    bool IsLive(qint64 id);
    TCDEvent* EventOf(TRemoteEvent& r, bool Content) {
        return PlaceholderItem(r.Event, r.Client, r.IDStr, Content, &TCDCalendar::NewEvent);
    }
    void WantContent(TRemoteEvent& r) {
        r.State = isChanged;
        EventOf(r, true);
        if (r.Event->ETagOnly) r.Event->GetOnNextMultiget = true;
    }
    void ToRemote(TTask* l, TRemoteEvent* r, TSyncInfo* row);
    void Upload(TTask* l, TRemoteEvent* r, TSyncInfo* row);
    TSyncInfo* AddRow(qint64 RemoteID, TTask* l, const QString& IDStr) {
        const qsizetype at = S->Add(RemoteID, l->idItem(), l->idCalendar(), IDStr, QString());
        return S->Get(at);
    }
    bool PairingPass();
    bool LocalPass();
    bool FetchChanged();
    bool RemotePass();
    void RemoteNew(TRemoteEvent& r, const QHash<QString, QList<TTask*>>& ByKey);
    bool UploadPass();
};

void TTasksSyncThread::ExecuteSync() {
    auto fail = [](int Step) {
        if (FailureHook()) FailureHook()(Step);
    };
    LogText(QStringLiteral("SyncTasks"));
    if (Cancelled()) return;
    TRun run(*this);
    run.StartLinkLoader();
    if (!run.BeginItems(CloudLayout::SubKeyEvents, ThreadManager().FTasksNeedSync, FItemsStoredEvent, itTask,
                        CloudLayout::ckTaskAttachments))
        return;
    if (!run.ReadRemote() || !run.LoadLocal()) return;

    // The local events change in one transaction.
    TWriteTransaction transaction(*run.DB);
    if (!run.PairingPass() || !run.LocalPass() || !run.FetchChanged() || !run.RemotePass() || !run.UploadPass())
        return;

    // The local side first: a break after it is mended by the matching of the next run.
    // An event edited in the program since it was read keeps the edit; its
    // pairing stays as it was, so the next run sees both sides changed.
    TSyncInfoList& S = *run.S;
    const QSet<qint64> edited = run.Stamps.LeaveOutEdited(*run.L, true);
    run.Stamps.KeepPairsOfEdited(S, run.Written, [this](qint64 ID) {
        LogText(QStringLiteral("EventEditedMeanwhile %1").arg(ID));
    });
    run.L->Store(true, false);
    if (Cancelled()) return;
    run.Mapping->StoreCategories(true);
    // The pairings of what came from the server go in with the events, so a
    // run broken off after the commit leaves none of them unpaired.
    StorePairingsWithItems(run.Written, run.LoadTime, false);
    run.Written.clear();
    transaction.Commit();
    // An event edited meanwhile is newer than the load, not than the commit:
    // the next run must not take the events for unchanged.
    const QString lastSync = CloudSync::FormatICalDateTime(edited.isEmpty() ? TDateTime::Now() : run.LoadTime);
    if (FItemsStoredEvent) FItemsStoredEvent->Set();
    fail(18);
    if (Cancelled()) return;
    if (!run.StoreRemoteSide(
            QStringLiteral("Events"), false, nullptr, [&] { StampPairings(run.Written, run.LoadTime, false); },
            FailureHook(), QStringLiteral("TaskLastSync"), lastSync))
        return;
    LogText(QStringLiteral("SyncTasks OK"));
}

// The remote records. The link table goes on loading meanwhile (and
// while the local events load): the links of the server events deleted
// here go once it is there.
bool TTasksSyncThread::TRun::ReadRemote() {
    const double today = TDateTime::Now().DatePart();
    From = TDateTime(today - EvRangeParam(P, SyncParamKey::DateRangeFrom));
    To = TDateTime(today + EvRangeParam(P, SyncParamKey::DateRangeTo));
    auto inRange = [&](TDateTime Start, TDateTime End) {
        return (End > From || (WithinHalfSecond(End, From) && WithinHalfSecond(End, Start))) && Start < To;
    };
    for (const auto& client : Cal->CDCalendars()) {
        LogText(QStringLiteral("EventCount=%1").arg(client->EventCount()));
        for (int i = 0; i < client->EventCount(); ++i) {
            TCDEvent* e = client->GetEvent(i);
            if (!inRange(e->StartTimeInLocalTZ(), e->EndTimeInLocalTZ())) continue;
            auto r = std::make_unique<TRemoteEvent>();
            r->Event = e;
            if (!TakeRemote(*r, e, "DeleteEvent1 ", [&](const QString& ID) { DeletedUnpaired << ID; })) continue;
            RemoteByID[r->ID] = r.get();
            Remote.push_back(std::move(r));
        }
        if (Cancelled()) return false;
    }
    return true;
}

// 9.-10.
bool TTasksSyncThread::TRun::LoadLocal() {
    if ((P.ItemTypes() & ItemTypeBit(itContact)) && !WaitEvent(M.ContStoredEvent())) return false;
    idAccount = Cal->PerCollection() ? P.idThreadParam() : 1;
    LoadTime = TDateTime::Now();
    L = std::make_unique<TTaskList>(*DB);
    L->LoadAccount(idAccount, From, To);
    Stamps.Keep(*L);
    for (qsizetype i = 0; i < L->Count(); ++i) {
        TTask* t = L->Get(i);
        if (t->idContact() != 0) continue; // anniversaries of contacts never travel
        Local.push_back(t);
        LocalByID[t->idItem()] = t;
    }
    LogText(QStringLiteral("TasksCount=%1").arg(Local.size()));
    if (Cancelled()) return false;
    if (!WaitEvent(Loader->SyncDoneEvent())) return false;
    for (const QString& id : std::as_const(DeletedUnpaired)) Links->DeleteLinks(id);

    Mapping = std::make_unique<TEventMapping>(W, *DB, *Links, SyncIDs);
    Mapping->CalSyncInfo = Cal->CalSyncInfo();
    Mapping->ClientOfCalendar = [this](qint64 idCalendar) { return GetCDCalendar(M, idCalendar); };
    Mapping->NewIDs = &Cal->NewItemIDs();
    return true;
}

// A local event that is still there (outside the loaded range), read once when first asked.
bool TTasksSyncThread::TRun::IsLive(qint64 id) {
    if (!Live) {
        Live = std::make_unique<TVexaItemInfoList>();
        Live->Load(*DB, itTask,
                   QStringLiteral("Status=0 and (idParent=0 or idParent=idTask) and Calendar in(select "
                                  "idCalendar from CalendarEditView where idAccount=%1)")
                       .arg(idAccount),
                   false);
    }
    return Live->IndexOfItem(id) >= 0;
}

// The row follows an event written into another collection: a later
// run finds it there by its id text and calendar.
void TTasksSyncThread::TRun::ToRemote(TTask* l, TRemoteEvent* r, TSyncInfo* row) {
    TCDEvent* before = r->Event;
    Mapping->CopyEventToRemote(*l, r->Event);
    if (r->Event != before) Batch->Moving(*row, *before);
    row->SetidRecord(TextHash64(r->Event->ID()));
    if (row->IDStr() != r->Event->ID()) row->SetIDStr(r->Event->ID());
    if (row->Hash() != l->idCalendar()) row->SetHash(l->idCalendar());
}

// A server copy only listed, not read, is read before it is written over,
// so that what other clients keep in it (alarms beyond the program's
// five, their own properties) stays.
void TTasksSyncThread::TRun::Upload(TTask* l, TRemoteEvent* r, TSyncInfo* row) {
    LeftLocal.insert(l);
    EventOf(*r, false);
    if (!r->Event->Loaded) {
        r->Event->GetOnNextMultiget = true;
        Deferred.emplace_back(l, r, row);
        return;
    }
    ToRemote(l, r, row);
}

// The pairing pass.
bool TTasksSyncThread::TRun::PairingPass() {
    const QStringList& noChange = Cal->CalNoChange();
    const bool sharedUnchanged = noChange.join(u',').trimmed() == QLatin1String("0");
    Batch = std::make_unique<TBatchPairings>(*S);
    for (qsizetype i = S->Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S->Get(i);
        auto li = LocalByID.find(row->idLocalRecord());
        TTask* l = li == LocalByID.end() ? nullptr : li->second;
        auto ri = RemoteByID.find(row->idRecord());
        TRemoteEvent* r = ri == RemoteByID.end() || ri->second->Gone ? nullptr : ri->second;
        if (!r) {
            TCDCalendar* client = ClientOfContainer(row->Hash());
            bool present = sharedUnchanged || noChange.contains(QString::number(row->Hash())) ||
                           (client && client->ChangesOnly() && !client->IsReported(row->IDStr()));
            if (present && !l && IsLive(row->idLocalRecord())) present = false;
            if (present) {
                if (!client) {
                    // Nowhere to hold the event this run: nothing is deleted on a guess.
                    LogText(QStringLiteral("SkipEvent ") + row->IDStr());
                    Dropped.insert(row);
                    if (l) LeftLocal.insert(l);
                    continue;
                }
                auto rec = std::make_unique<TRemoteEvent>();
                rec->ID = row->idRecord();
                rec->Client = client;
                rec->IDStr = row->IDStr();
                r = rec.get();
                RemoteByID[rec->ID] = r;
                Remote.push_back(std::move(rec));
            }
        }
        if (r && !l) {
            if (IsLive(row->idLocalRecord())) {
                S->Delete(i, true);
            } else if (Direction != sdToVexa) {
                if (DeleteItems) {
                    EventOf(*r, false);
                    LogText(QStringLiteral("DeleteEvent2 ") + r->Event->ID());
                    Links->DeleteLinks(r->Event->ID());
                    r->Event->Delete(true);
                    Batch->Deleted(*r->Event, *row);
                    S->Delete(i, true);
                } else {
                    Dropped.insert(row);
                }
                r->Gone = true;
            } else {
                S->Delete(i, true);
                r->State = isNew;
                EventOf(*r, true);
                if (r->Event->ETagOnly) r->Event->GetOnNextMultiget = true;
            }
        } else if (r && l) {
            r->Local = l;
            RowOfLocal[l->idItem()] = row;
            row->PLocalRecord = l;
            row->PRecord = r;
            Paired.insert(l);
        } else if (!r && !l) {
            S->Delete(i, true);
        } else {
            if (Direction != sdFromVexa) {
                if (DeleteItems) {
                    LogText(QStringLiteral("DeleteTask1 %1").arg(l->idItem()));
                    L->DeleteItems(QString::number(l->idItem()), true, true);
                    S->Delete(i, true);
                } else {
                    Dropped.insert(row);
                }
                LeftLocal.insert(l);
            } else {
                S->Delete(i, true);
            }
        }
        if (Checkpoint(12)) return false;
    }
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S->Count()));
    return true;
}

// The local pass.
bool TTasksSyncThread::TRun::LocalPass() {
    for (auto it = Local.rbegin(); it != Local.rend(); ++it) {
        TTask* l = *it;
        if (LeftLocal.contains(l) || IsOccurrence(l)) continue;
        auto pi = RowOfLocal.find(l->idItem());
        if (pi != RowOfLocal.end()) {
            TSyncInfo* row = pi->second;
            auto* r = static_cast<TRemoteEvent*>(row->PRecord);
            // A placeholder stands for an event the server reports unchanged.
            const TDateTime mod = r->Event ? EventLastModified(*r->Event) : TDateTime();
            const double tolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
            const bool changed = CopyChangedPair(
                Direction, *row, mod.Value() - row->LastChanged.Value() > tolerance, mod < l->LastChanged(),
                l->LastChanged(),
                [&](bool RemoteChanged) {
                    LogText(QString::fromLatin1(RemoteChanged ? "CopyTask1 %1  " : "CopyTask3 %1  ").arg(l->idItem()) +
                            EventOf(*r, false)->ID());
                    Upload(l, r, row);
                },
                [&](bool) { WantContent(*r); });
            if (!changed) {
                LeftLocal.insert(l);
                r->Gone = true;
            }
        } else if (Direction == sdToVexa && !Paired.contains(l)) {
            if (DeleteItems) {
                LogText(QStringLiteral("DeleteTask2 %1").arg(l->idItem()));
                L->DeleteItems(QString::number(l->idItem()), true, true);
            }
            LeftLocal.insert(l);
        }
        if (Checkpoint(14)) return false;
    }
    return true;
}

// The changed and placeholder events fetched in one go.
bool TTasksSyncThread::TRun::FetchChanged() {
    if (!MultiGet(QStringLiteral("Events"), &TCDCalendar::MultiGetEvents)) return false;
    for (auto& [l, r, row] : Deferred) ToRemote(l, r, row);
    return true;
}

// A new server event matches an unpaired local one first.
void TTasksSyncThread::TRun::RemoteNew(TRemoteEvent& r, const QHash<QString, QList<TTask*>>& ByKey) {
    TCDEvent& e = *r.Event;
    TTask* found = nullptr;
    auto k = ByKey.find(TimesMatchKey(e.StartTimeInLocalTZ(), e.EndTimeInLocalTZ(), e.Title()));
    if (k != ByKey.end())
        for (qsizetype i = k->size() - 1; i >= 0; --i) {
            TTask* c = k->at(i);
            if (Paired.contains(c) || !EventMatches(e, *c, Cal->CalSyncInfo())) continue;
            found = c;
            break;
        }
    if (!found) {
        if (Direction == sdFromVexa) return;
        TTask* l = L->AddNew();
        LogText(QStringLiteral("CopyTask4 ") + e.ID() + QStringLiteral("  %1").arg(l->idItem()));
        Mapping->CopyEventToLocal(e, *l);
        Written.push_back({AddRow(r.ID, l, e.ID()), l});
        Paired.insert(l);
        Local.push_back(l);
        LeftLocal.insert(l);
        return;
    }
    if (Direction == sdFromVexa || (Direction == sd2Way && EventLastModified(e) < found->LastChanged())) {
        LogText(QStringLiteral("CopyTask01 %1  ").arg(found->idItem()) + e.ID());
        Mapping->CopyEventToRemote(*found, r.Event);
        AddRow(TextHash64(r.Event->ID()), found, r.Event->ID());
    } else {
        LogText(QStringLiteral("CopyTask02 ") + e.ID() + QStringLiteral("  %1").arg(found->idItem()));
        Mapping->CopyEventToLocal(e, *found);
        Written.push_back({AddRow(r.ID, found, e.ID()), found});
    }
    Paired.insert(found);
}

// The remote pass.
bool TTasksSyncThread::TRun::RemotePass() {
    QHash<QString, QList<TTask*>> byKey;
    for (TTask* l : Local)
        if (!LeftLocal.contains(l) && !IsOccurrence(l) && !Paired.contains(l))
            byKey[TimesMatchKey(l->StartTime(), l->EndTime(), l->Title())] << l;
    for (const auto& rp : Remote) {
        TRemoteEvent& r = *rp;
        if (r.Gone) continue;
        if (r.State == isNew) {
            RemoteNew(r, byKey);
        } else if (r.State == isChanged && r.Local) {
            LogText(QStringLiteral("CopyTask5 ") + r.Event->ID() + QStringLiteral("  %1").arg(r.Local->idItem()));
            Mapping->CopyEventToLocal(*r.Event, *r.Local);
            if (TSyncInfo* row = RowOfLocal[r.Local->idItem()]) Written.push_back({row, r.Local});
        }
        if (Checkpoint(16)) return false;
    }
    return true;
}

// The upload pass.
bool TTasksSyncThread::TRun::UploadPass() {
    const auto& clients = Cal->CDCalendars();
    for (TTask* l : Local) {
        if (LeftLocal.contains(l) || Paired.contains(l) || IsOccurrence(l) || clients.empty()) continue;
        TCDEvent* e =
            NewRemoteItem(Cal->CalSyncInfo(), l->idCalendar(), &TCDCalendar::NewEvent, "CopyTask6 %1  ", l->idItem());
        if (!Mapping->CopyEventToRemote(*l, e)) continue;
        AddRow(TextHash64(e->ID()), l, e->ID());
        if (Checkpoint(17)) return false;
    }
    return true;
}

void RegisterTasksWorker() {
    TCloudWorkers::Register(cwTasks, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TTasksSyncThread>(Manager, Stored));
    });
}
