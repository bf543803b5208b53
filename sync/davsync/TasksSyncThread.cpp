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
#include "sync/davsync/EventMapping.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WDLinks.h"

#include <QHash>
#include <QUrl>
#include <QSet>
#include <cmath>
#include <tuple>
#include <unordered_map>

using namespace CloudSync;

namespace {

constexpr int EvMaxThreads = 4;
constexpr int EvItemsInThread = 50;
constexpr int DefaultRangeDays = 9125;
constexpr double HalfSecond = 0.5 / 86400.0;

bool EvSameTime(TDateTime A, TDateTime B) {
    return std::fabs(A.Value() - B.Value()) < HalfSecond;
}

// Whole seconds, so that times equal within the tolerance share a key.
QString EvMatchKey(TDateTime Start, TDateTime End, const QString& Title) {
    return QString::number(std::llround(Start.Value() * 86400.0)) + u'|' +
           QString::number(std::llround(End.Value() * 86400.0)) + u'|' + Title;
}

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
    if (!EvSameTime(Remote.StartTimeInLocalTZ(), Local.StartTime()) ||
        !EvSameTime(Remote.EndTimeInLocalTZ(), Local.EndTime()) || Remote.Title() != Local.Title())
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

void TTasksSyncThread::ExecuteSync() {
    TOwnCloudSyncThread& m = ThreadManager();
    TThreadParam& p = ThreadParam();
    const TSyncDirection direction = p.Direction();
    const bool deleteItems = p.DeleteItems();
    auto fail = [](int Step) {
        if (FailureHook()) FailureHook()(Step);
    };
    LogText(QStringLiteral("SyncTasks"));
    if (Cancelled()) return;

    // 2. The link table loads meanwhile; every helper worker is freed on every path.
    std::unique_ptr<TDB> db;
    auto links = std::make_unique<TWDLinkList>(m.RunDB() ? m.RunDB()->DatabaseName() : QString());
    QStringList syncIDs;
    std::unique_ptr<TBaseOwnCloudThread> loader, attachments, linkWriter, translator;
    struct TFreeAll {
        std::unique_ptr<TBaseOwnCloudThread>*Items[4];
        ~TFreeAll() {
            for (auto* w : Items) TBaseOwnCloudThread::Free(*w);
        }
    } freeAll{{&translator, &linkWriter, &attachments, &loader}};
    const QString linksFile = CloudLayout::FileName(CloudLayout::ckTaskLinks);
    loader = std::make_unique<TWDLinksLoadThread>(m, *links, linksFile, false);
    loader->Start();

    // 3.-5.
    TCalendarSyncThread* cal = CalendarWorker(m);
    if (!cal) return;
    // The connection opens while the collections are being listed; with
    // the one shared collection (the calendar worker's mode) nothing there
    // touches the events' pairings, so they load meanwhile too.
    db = CreateDB();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*db, p.SyncType()));
    TSyncInfoList& S = *SyncInfo();
    const bool loadEarly = p.Params().Values(QString(SyncParamKey::SyncCalendars)) != QLatin1String("1");
    if (loadEarly) S.Load(idDevice(), CloudLayout::SubKeyEvents);
    if (!WaitEvent(cal->SyncDoneEvent())) return;
    if (!loadEarly) S.Load(idDevice(), CloudLayout::SubKeyEvents);
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S.Count()));
    if (!m.FTasksNeedSync) {
        if (FItemsStoredEvent) FItemsStoredEvent->Set();
        return;
    }
    if (Cancelled()) return;
    // 6.-7.
    attachments = std::make_unique<TAttachmentsSyncThread>(
        m, itTask, &S, CloudLayout::FileName(CloudLayout::ckTaskAttachments),
        QString::fromLatin1(CloudLayout::Table(CloudLayout::ckTaskAttachments).Folder), *FItemsStoredEvent);
    attachments->Start();

    // 8. The remote records. The link table goes on loading meanwhile (and
    // while the local events load): the links of the server events deleted
    // here go once it is there.
    QStringList deletedUnpaired;
    const double today = TDateTime::Now().DatePart();
    const TDateTime from(today - EvRangeParam(p, SyncParamKey::DateRangeFrom));
    const TDateTime to(today + EvRangeParam(p, SyncParamKey::DateRangeTo));
    auto inRange = [&](TDateTime Start, TDateTime End) {
        return (End > from || (EvSameTime(End, from) && EvSameTime(End, Start))) && Start < to;
    };
    std::vector<std::unique_ptr<TRemoteEvent>> remote;
    std::unordered_map<qint64, TRemoteEvent*> remoteByID;
    for (const auto& client : cal->CDCalendars()) {
        LogText(QStringLiteral("EventCount=%1").arg(client->EventCount()));
        for (int i = 0; i < client->EventCount(); ++i) {
            TCDEvent* e = client->GetEvent(i);
            if (!inRange(e->StartTimeInLocalTZ(), e->EndTimeInLocalTZ())) continue;
            auto r = std::make_unique<TRemoteEvent>();
            r->Event = e;
            r->ID = TextHash64(e->ID());
            if (S.IndexOfSyncInfo(r->ID, false) < 0) {
                if (direction == sdFromVexa) {
                    if (deleteItems) {
                        LogText(QStringLiteral("DeleteEvent1 ") + e->ID());
                        deletedUnpaired << e->ID();
                        e->Delete(true);
                    }
                    continue;
                }
                r->State = isNew;
                if (e->ETagOnly) e->GetOnNextMultiget = true;
            }
            remoteByID[r->ID] = r.get();
            remote.push_back(std::move(r));
        }
        if (Cancelled()) return;
    }
    // 9.-10.
    if ((p.ItemTypes() & ItemTypeBit(itContact)) && !WaitEvent(m.ContStoredEvent())) return;
    const qint32 idAccount = cal->PerCollection() ? p.idThreadParam() : 1;
    const TDateTime loadTime = TDateTime::Now();
    TTaskList L(*db);
    L.LoadAccount(idAccount, from, to);
    // After the list: the events it may take out live until the run's end.
    TLoadedStamps stamps;
    stamps.Keep(L);
    std::vector<TTask*> local;
    std::unordered_map<qint64, TTask*> localByID;
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TTask* t = L.Get(i);
        if (t->idContact() != 0) continue; // anniversaries of contacts never travel
        local.push_back(t);
        localByID[t->idItem()] = t;
    }
    LogText(QStringLiteral("TasksCount=%1").arg(local.size()));
    if (Cancelled()) return;
    if (!WaitEvent(loader->SyncDoneEvent())) return;
    for (const QString& id : std::as_const(deletedUnpaired)) links->DeleteLinks(id);
    QSet<const TTask*> leftLocal, paired;
    auto isOccurrence = [](TTask* t) { return t->GetidParent() != 0 && t->GetidParent() != t->idItem(); };

    TEventMapping mapping(*this, *db, *links, syncIDs);
    mapping.CalSyncInfo = cal->CalSyncInfo();
    mapping.ClientOfCalendar = [&m](qint64 idCalendar) { return GetCDCalendar(m, idCalendar); };
    mapping.NewIDs = &cal->NewItemIDs();

    // The local events change in one transaction.
    TWriteTransaction transaction(*db);

    // 12. The pairing pass.
    std::unique_ptr<TVexaItemInfoList> live;
    auto isLive = [&](qint64 id) {
        if (!live) {
            live = std::make_unique<TVexaItemInfoList>();
            live->Load(*db, itTask,
                       QStringLiteral("Status=0 and (idParent=0 or idParent=idTask) and Calendar in(select "
                                      "idCalendar from CalendarEditView where idAccount=%1)")
                           .arg(idAccount),
                       false);
        }
        return live->IndexOfItem(id) >= 0;
    };
    // The collection client of a calendar and the path its hrefs start with, looked up once.
    std::unordered_map<qint64, TCDCalendar*> clientOf;
    auto clientOfCalendar = [&](qint64 idCalendar) {
        auto it = clientOf.find(idCalendar);
        if (it == clientOf.end()) it = clientOf.emplace(idCalendar, GetCDCalendar(m, idCalendar)).first;
        return it->second;
    };
    std::unordered_map<const TCDCalendar*, QString> hrefPath;
    // The event of a remote record, made for a placeholder when first
    // needed; Content: its text is wanted, so the multiget reads it.
    auto eventOf = [&](TRemoteEvent& r, bool Content) -> TCDEvent* {
        if (!r.Event) {
            TCDCalendar* client = r.Client;
            auto path = hrefPath.find(client);
            if (path == hrefPath.end())
                path = hrefPath.emplace(client, QUrl(client->BaseURL()).path(QUrl::FullyEncoded)).first;
            TCDEvent* e = client->NewEvent();
            // The href as the server writes it, so that a multiget fills this event.
            e->SetHRef(path->second + r.IDStr + client->UsedExtension());
            e->Stored = true;
            if (Content) e->GetOnNextMultiget = true;
            r.Event = e;
        }
        return r.Event;
    };
    const QStringList& noChange = cal->CalNoChange();
    const bool sharedUnchanged = noChange.join(u',').trimmed() == QLatin1String("0");
    QSet<const TSyncInfo*> dropped;
    std::unordered_map<qint64, TSyncInfo*> rowOfLocal;
    std::vector<std::pair<TSyncInfo*, TTask*>> written; // rows whose local event this run writes
    TBatchPairings batch(S);
    for (qsizetype i = S.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S.Get(i);
        auto li = localByID.find(row->idLocalRecord());
        TTask* l = li == localByID.end() ? nullptr : li->second;
        auto ri = remoteByID.find(row->idRecord());
        TRemoteEvent* r = ri == remoteByID.end() || ri->second->Gone ? nullptr : ri->second;
        if (!r) {
            TCDCalendar* client = clientOfCalendar(row->Hash());
            bool present = sharedUnchanged || noChange.contains(QString::number(row->Hash())) ||
                           (client && client->ChangesOnly() && !client->IsReported(row->IDStr()));
            if (present && !l && isLive(row->idLocalRecord())) present = false;
            if (present) {
                if (!client) {
                    // Nowhere to hold the event this run: nothing is deleted on a guess.
                    LogText(QStringLiteral("SkipEvent ") + row->IDStr());
                    dropped.insert(row);
                    if (l) leftLocal.insert(l);
                    continue;
                }
                auto rec = std::make_unique<TRemoteEvent>();
                rec->ID = row->idRecord();
                rec->Client = client;
                rec->IDStr = row->IDStr();
                r = rec.get();
                remoteByID[rec->ID] = r;
                remote.push_back(std::move(rec));
            }
        }
        if (r && !l) {
            if (isLive(row->idLocalRecord())) {
                S.Delete(i, true);
            } else if (direction != sdToVexa) {
                if (deleteItems) {
                    eventOf(*r, false);
                    LogText(QStringLiteral("DeleteEvent2 ") + r->Event->ID());
                    links->DeleteLinks(r->Event->ID());
                    r->Event->Delete(true);
                    batch.Deleted(*r->Event, *row);
                    S.Delete(i, true);
                } else {
                    dropped.insert(row);
                }
                r->Gone = true;
            } else {
                S.Delete(i, true);
                r->State = isNew;
                eventOf(*r, true);
                if (r->Event->ETagOnly) r->Event->GetOnNextMultiget = true;
            }
        } else if (r && l) {
            r->Local = l;
            rowOfLocal[l->idItem()] = row;
            row->PLocalRecord = l;
            row->PRecord = r;
            paired.insert(l);
        } else if (!r && !l) {
            S.Delete(i, true);
        } else {
            if (direction != sdFromVexa) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteTask1 %1").arg(l->idItem()));
                    L.DeleteItems(QString::number(l->idItem()), true, true);
                    S.Delete(i, true);
                } else {
                    dropped.insert(row);
                }
                leftLocal.insert(l);
            } else {
                S.Delete(i, true);
            }
        }
        if (Checkpoint(12)) return;
    }
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S.Count()));

    // 14. The local pass. A server copy only listed, not read, is read
    // before it is written over, so that what other clients keep in it
    // (alarms beyond the program's five, their own properties) stays.
    std::vector<std::tuple<TTask*, TRemoteEvent*, TSyncInfo*>> deferred;
    // The row follows an event written into another collection: a later
    // run finds it there by its id text and calendar.
    auto toRemote = [&](TTask* l, TRemoteEvent* r, TSyncInfo* row) {
        TCDEvent* before = r->Event;
        mapping.CopyEventToRemote(*l, r->Event);
        if (r->Event != before) batch.Moving(*row, *before);
        row->SetidRecord(TextHash64(r->Event->ID()));
        if (row->IDStr() != r->Event->ID()) row->SetIDStr(r->Event->ID());
        if (row->Hash() != l->idCalendar()) row->SetHash(l->idCalendar());
    };
    auto upload = [&](TTask* l, TRemoteEvent* r, TSyncInfo* row) {
        leftLocal.insert(l);
        eventOf(*r, false);
        if (!r->Event->Loaded) {
            r->Event->GetOnNextMultiget = true;
            deferred.emplace_back(l, r, row);
            return;
        }
        toRemote(l, r, row);
    };
    for (auto it = local.rbegin(); it != local.rend(); ++it) {
        TTask* l = *it;
        if (leftLocal.contains(l) || isOccurrence(l)) continue;
        auto pi = rowOfLocal.find(l->idItem());
        if (pi != rowOfLocal.end()) {
            TSyncInfo* row = pi->second;
            auto* r = static_cast<TRemoteEvent*>(row->PRecord);
            // A placeholder stands for an event the server reports unchanged.
            const TDateTime mod = r->Event ? EventLastModified(*r->Event) : TDateTime();
            const double tolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
            if (mod.Value() - row->LastChanged.Value() > tolerance) {
                if (direction == sdFromVexa || (direction == sd2Way && mod < l->LastChanged())) {
                    LogText(QStringLiteral("CopyTask1 %1  ").arg(l->idItem()) + eventOf(*r, false)->ID());
                    upload(l, r, row);
                } else {
                    r->State = isChanged;
                    eventOf(*r, true);
                    if (r->Event->ETagOnly) r->Event->GetOnNextMultiget = true;
                }
                row->Changed = true;
            } else if (row->LastChanged < l->LastChanged()) {
                if (direction != sdToVexa) {
                    LogText(QStringLiteral("CopyTask3 %1  ").arg(l->idItem()) + eventOf(*r, false)->ID());
                    upload(l, r, row);
                } else {
                    r->State = isChanged;
                    eventOf(*r, true);
                    if (r->Event->ETagOnly) r->Event->GetOnNextMultiget = true;
                }
                row->Changed = true;
            } else {
                leftLocal.insert(l);
                r->Gone = true;
            }
        } else if (direction == sdToVexa && !paired.contains(l)) {
            if (deleteItems) {
                LogText(QStringLiteral("DeleteTask2 %1").arg(l->idItem()));
                L.DeleteItems(QString::number(l->idItem()), true, true);
            }
            leftLocal.insert(l);
        }
        if (Checkpoint(14)) return;
    }

    // The changed and placeholder events fetched in one go.
    LogText(QStringLiteral("Calendar.MultiGetEvents"));
    for (const auto& client : cal->CDCalendars()) client->MultiGetEvents(EvMaxThreads, EvItemsInThread);
    LogText(QStringLiteral("Calendar.MultiGetEvents OK"));
    if (Cancelled()) return;
    for (auto& [l, r, row] : deferred) toRemote(l, r, row);

    // 16. The remote pass; new server events match unpaired local ones first.
    QHash<QString, QList<TTask*>> byKey;
    for (TTask* l : local)
        if (!leftLocal.contains(l) && !isOccurrence(l) && !paired.contains(l))
            byKey[EvMatchKey(l->StartTime(), l->EndTime(), l->Title())] << l;
    auto addRow = [&](qint64 RemoteID, TTask* l, const QString& IDStr) {
        const qsizetype at = S.Add(RemoteID, l->idItem(), l->idCalendar(), IDStr, QString());
        return S.Get(at);
    };
    for (const auto& rp : remote) {
        TRemoteEvent& r = *rp;
        if (r.Gone) continue;
        if (r.State == isNew) {
            TCDEvent& e = *r.Event;
            TTask* found = nullptr;
            auto k = byKey.find(EvMatchKey(e.StartTimeInLocalTZ(), e.EndTimeInLocalTZ(), e.Title()));
            if (k != byKey.end())
                for (qsizetype i = k->size() - 1; i >= 0; --i) {
                    TTask* c = k->at(i);
                    if (paired.contains(c) || !EventMatches(e, *c, cal->CalSyncInfo())) continue;
                    found = c;
                    break;
                }
            if (!found) {
                if (direction == sdFromVexa) continue;
                TTask* l = L.AddNew();
                LogText(QStringLiteral("CopyTask4 ") + e.ID() + QStringLiteral("  %1").arg(l->idItem()));
                mapping.CopyEventToLocal(e, *l);
                written.push_back({addRow(r.ID, l, e.ID()), l});
                paired.insert(l);
                local.push_back(l);
                leftLocal.insert(l);
            } else {
                if (direction == sdFromVexa || (direction == sd2Way && EventLastModified(e) < found->LastChanged())) {
                    LogText(QStringLiteral("CopyTask01 %1  ").arg(found->idItem()) + e.ID());
                    mapping.CopyEventToRemote(*found, r.Event);
                    addRow(TextHash64(r.Event->ID()), found, r.Event->ID());
                } else {
                    LogText(QStringLiteral("CopyTask02 ") + e.ID() + QStringLiteral("  %1").arg(found->idItem()));
                    mapping.CopyEventToLocal(e, *found);
                    written.push_back({addRow(r.ID, found, e.ID()), found});
                }
                paired.insert(found);
            }
        } else if (r.State == isChanged && r.Local) {
            LogText(QStringLiteral("CopyTask5 ") + r.Event->ID() + QStringLiteral("  %1").arg(r.Local->idItem()));
            mapping.CopyEventToLocal(*r.Event, *r.Local);
            if (TSyncInfo* row = rowOfLocal[r.Local->idItem()]) written.push_back({row, r.Local});
        }
        if (Checkpoint(16)) return;
    }

    // 17. The upload pass.
    const auto& clients = cal->CDCalendars();
    for (TTask* l : local) {
        if (leftLocal.contains(l) || paired.contains(l) || isOccurrence(l) || clients.empty()) continue;
        TCDCalendar* client = clients.back().get();
        if (clients.size() > 1) {
            client = clients.front().get();
            qint64 collection = 0;
            if (cal->CalSyncInfo() && cal->CalSyncInfo()->FindID(l->idCalendar(), collection, true))
                for (size_t i = clients.size() - 1; i >= 1; --i)
                    if (CollectionID(clients[i]->BaseURL()) == collection) {
                        client = clients[i].get();
                        break;
                    }
        }
        TCDEvent* e = client->NewEvent();
        cal->NewItemIDs().Claim(*e);
        LogText(QStringLiteral("CopyTask6 %1  ").arg(l->idItem()) + e->ID());
        if (!mapping.CopyEventToRemote(*l, e)) continue;
        addRow(TextHash64(e->ID()), l, e->ID());
        if (Checkpoint(17)) return;
    }

    // 18. The local side first: a break after it is mended by the matching of the next run.
    // An event edited in the program since it was read keeps the edit; its
    // pairing stays as it was, so the next run sees both sides changed.
    const QSet<qint64> edited = stamps.LeaveOutEdited(L, true);
    stamps.KeepPairsOfEdited(S, written, [this](qint64 ID) {
        LogText(QStringLiteral("EventEditedMeanwhile %1").arg(ID));
    });
    L.Store(true, false);
    if (Cancelled()) return;
    mapping.StoreCategories(true);
    // The pairings of what came from the server go in with the events, so a
    // run broken off after the commit leaves none of them unpaired.
    for (const auto& [row, l] : written) {
        row->SetStoreStamp(std::max(l->LastChanged(), loadTime));
        row->Store();
    }
    written.clear();
    transaction.Commit();
    // An event edited meanwhile is newer than the load, not than the commit:
    // the next run must not take the events for unchanged.
    const QString lastSync = CloudSync::FormatICalDateTime(edited.isEmpty() ? TDateTime::Now() : loadTime);
    if (FItemsStoredEvent) FItemsStoredEvent->Set();
    fail(18);
    if (Cancelled()) return;
    // 19.-20.
    linkWriter = std::make_unique<TWDLinksSyncThread>(m, *links, links->DatabaseName(), linksFile, false);
    linkWriter->Start();
    LogText(QStringLiteral("BatchStoreEvents"));
    const std::exception_ptr refused = batch.Store(clients, false, EvMaxThreads);
    if (!refused) LogText(QStringLiteral("BatchStoreEvents OK"));
    fail(20);
    // The pairings stamped with the later of their item and the load time;
    // only what the server confirmed stays paired, also when the batch was
    // refused in part or cancelled, before its error is raised.
    for (const auto& [row, l] : written) row->SetStoreStamp(std::max(l->LastChanged(), loadTime));
    fail(21);
    batch.Mend();
    S.Store(true, false, loadTime);
    if (refused) std::rethrow_exception(refused);
    if (Cancelled()) return;
    p.Params().SetValue(QStringLiteral("TaskLastSync"), lastSync);
    translator = std::make_unique<TLinksSyncThread>(m, syncIDs);
    translator->Start();
    LogText(QStringLiteral("SyncTasks OK"));
}

void RegisterTasksWorker() {
    TCloudWorkers::Register(cwTasks, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TTasksSyncThread>(Manager, Stored));
    });
}
