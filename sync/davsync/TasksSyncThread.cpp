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
#include "sync/framework/ReconcilePass.h"

#include <QHash>
#include <QUrl>
#include <QSet>
#include <cmath>
#include <unordered_map>
#include <vector>

using namespace CloudSync;

namespace {

constexpr int DefaultRangeDays = 9125;

// One server event taking part in the pass. Event is null for a
// placeholder: an event present and unchanged on the server while nothing
// needs it, made in Client (under IDStr) on first use.
struct TEventEntry {
    qint64 ID = 0;
    TCDEvent* Event = nullptr;
    TCDCalendar* Client = nullptr;
    QString IDStr;
    // The change test found the server copy changed (for the log line).
    bool RemoteChanged = false;
    // The match went up to the server (the local event was the newer).
    bool Up = false;
    // Set by the listing: unpaired (new) or paired.
    TItemState State = isNoChange;
};

// The program's events as the pass sees them: private ones take part too,
// the mapping sends them as busy times only.
struct TEventSide : Reconcile::TVexaSide {
    static bool CanExport(const TItem&) { return true; }
};

using TEventKind = Reconcile::TPassKind<TEventEntry, ::TSyncItems, TEventSide>;

int EvRangeParam(const TThreadParam& P, QLatin1StringView Key) {
    bool ok = false;
    const int v = P.Params().Values(QString(Key)).trimmed().toInt(&ok);
    return ok && v >= 0 ? v : DefaultRangeDays;
}

bool IsOccurrence(const TTask& T) {
    return T.GetidParent() != 0 && T.GetidParent() != T.idItem();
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

// One run of the worker: the collections' listing, the events and their
// mapping for the reconcile pass, which pairs, copies and stores; the
// server side goes up in parallel batches after the local commit.
struct TTasksSyncThread::TRun : TCollectionItemsRun {
    TTasksSyncThread& W;

    // The link table loads meanwhile; every helper worker is freed on every path.
    // An error cancels the run first: the attachments worker waits for the
    // stored event, which a run left early never sets.
    THelperWorkers FreeAll{{&Translator, &LinkWriter, &Attachments, &Loader}, &M};

    std::unique_ptr<TTaskList> L;
    TDateTime From, To;
    qint32 idAccount = 1;
    // Server events deleted as unpaired before the link table was there.
    QStringList DeletedUnpaired;
    // Pairings kept as they are this run: no collection to hold their event.
    QSet<qint64> Skipped;
    std::unique_ptr<TEventMapping> Mapping;
    std::unique_ptr<TVexaItemInfoList> Live;
    // The run ended before the pass could (a wait cancelled, the fetch cancelled).
    bool Stopped = false;
    bool EditedMeanwhile = false;

    explicit TRun(TTasksSyncThread& Worker) : TCollectionItemsRun(Worker, CloudLayout::ckTaskLinks), W(Worker) {}

    TCDEvent* EventOf(TEventEntry& E, bool Content) {
        return PlaceholderItem(E.Event, E.Client, E.IDStr, Content, &TCDCalendar::NewEvent);
    }
    bool IsLive(qint64 id);
    void LoadLocal(TTaskList& Local);
    void ListRemote(TEventKind::TRemoteList& Remote);
    void AddPlaceholders(TEventKind::TRemoteList& Remote);
    void FetchNeeded(const TEventKind::TRemoteList& Remote);
    void DropUnpairedToProgram();
    void ToRemote(TTask& Local, TEventEntry& E);
    void MatchNew(TTask& Local, TEventEntry& E, TSyncDirection Dir);
    std::unique_ptr<TEventEntry> CreateRemote(TTask& Local);
    void PairFields(TSyncInfo& Pair, TTask& Local, const TEventEntry& E);
    QString ActionText(Reconcile::TAction Action, qint64 LocalID, const TEventEntry* E) const;
    TEventKind Kind();
};

void TTasksSyncThread::ExecuteSync() {
    LogText(QStringLiteral("SyncTasks"));
    if (Cancelled()) return;
    TRun run(*this);
    run.StartLinkLoader();
    if (!run.BeginItems(CloudLayout::SubKeyEvents, ThreadManager().FTasksNeedSync, FItemsStoredEvent, itTask,
                        CloudLayout::ckTaskAttachments))
        return;
    if ((run.P.ItemTypes() & ItemTypeBit(itContact)) && !WaitEvent(ThreadManager().ContStoredEvent())) return;
    run.L = std::make_unique<TTaskList>(*run.DB);
    Reconcile::TReconcileRun<TEventEntry, ::TSyncItems, TEventSide> engine(run.P);
    engine.Pass(run.Kind(), *run.L, *run.S).Run();
}

// 10. The local events of the account within the date range; the
// anniversaries of contacts never travel.
void TTasksSyncThread::TRun::LoadLocal(TTaskList& Local) {
    const double today = TDateTime::Now().DatePart();
    From = TDateTime(today - EvRangeParam(P, SyncParamKey::DateRangeFrom));
    To = TDateTime(today + EvRangeParam(P, SyncParamKey::DateRangeTo));
    idAccount = Cal->PerCollection() ? P.idThreadParam() : 1;
    LoadTime = TDateTime::Now();
    Local.LoadAccount(idAccount, From, To);
    for (qsizetype i = Local.Count() - 1; i >= 0; --i)
        if (Local.Get(i)->idContact() != 0) Local.Delete(i);
    Mapping = std::make_unique<TEventMapping>(W, *DB, *Links, SyncIDs);
    Mapping->CalSyncInfo = Cal->CalSyncInfo();
    Mapping->ClientOfCalendar = [this](qint64 idCalendar) { return GetCDCalendar(M, idCalendar); };
    Mapping->NewIDs = &Cal->NewItemIDs();
}

// The server events within the date range, then the placeholders of the
// pairings whose event the server reports unchanged. The link table goes
// on loading meanwhile: the links of the server events deleted here go
// once it is there.
void TTasksSyncThread::TRun::ListRemote(TEventKind::TRemoteList& Remote) {
    if (Stopped) return;
    auto inRange = [&](TDateTime Start, TDateTime End) {
        return (End > From || (WithinHalfSecond(End, From) && WithinHalfSecond(End, Start))) && Start < To;
    };
    for (const auto& client : Cal->CDCalendars()) {
        LogText(QStringLiteral("EventCount=%1").arg(client->EventCount()));
        for (int i = 0; i < client->EventCount(); ++i) {
            TCDEvent* e = client->GetEvent(i);
            if (!inRange(e->StartTimeInLocalTZ(), e->EndTimeInLocalTZ())) continue;
            auto r = std::make_unique<TEventEntry>();
            r->Event = e;
            r->Client = client.get();
            if (!TakeRemote(*r, e, "DeleteEvent1 ", [&](const QString& ID) { DeletedUnpaired << ID; })) continue;
            Remote.push_back(std::move(r));
        }
        if (Cancelled()) {
            Stopped = true;
            return;
        }
    }
    if (!WaitEvent(Loader->SyncDoneEvent())) {
        Stopped = true;
        return;
    }
    for (const QString& id : std::as_const(DeletedUnpaired)) Links->DeleteLinks(id);
    AddPlaceholders(Remote);
}

void TTasksSyncThread::TRun::AddPlaceholders(TEventKind::TRemoteList& Remote) {
    QSet<qint64> listed;
    for (const auto& r : Remote) listed.insert(r->ID);
    const QStringList& noChange = Cal->CalNoChange();
    const bool sharedUnchanged = noChange.join(u',').trimmed() == QLatin1String("0");
    for (qsizetype i = 0; i < S->Count(); ++i) {
        const TSyncInfo* row = S->Get(i);
        if (listed.contains(row->idRecord())) continue;
        TCDCalendar* client = ClientOfContainer(row->Hash());
        const bool present = sharedUnchanged || noChange.contains(QString::number(row->Hash())) ||
                             (client && client->ChangesOnly() && !client->IsReported(row->IDStr()));
        if (!present) continue;
        const bool local = L->FindItem(row->idLocalRecord()) != nullptr;
        if (!local && IsLive(row->idLocalRecord())) continue;
        if (!client) {
            // Nowhere to hold the event this run: nothing is deleted on a guess.
            LogText(QStringLiteral("SkipEvent ") + row->IDStr());
            Skipped.insert(row->idRecord());
            continue;
        }
        auto rec = std::make_unique<TEventEntry>();
        rec->ID = row->idRecord();
        rec->Client = client;
        rec->IDStr = row->IDStr();
        listed.insert(rec->ID);
        Remote.push_back(std::move(rec));
    }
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

// To the program, an unpaired local event goes before any server event is
// matched with it (to the trash with deletions on); in both cases it leaves the run.
void TTasksSyncThread::TRun::DropUnpairedToProgram() {
    if (Direction != sdToVexa) return;
    QStringList ids;
    for (qsizetype i = L->Count() - 1; i >= 0; --i) {
        const TTask* t = L->Get(i);
        if (IsOccurrence(*t) || S->IndexOfSyncInfo(t->idItem(), true) >= 0) continue;
        if (DeleteItems) LogText(QStringLiteral("DeleteTask2 %1").arg(t->idItem()));
        ids << QString::number(t->idItem());
    }
    for (const QString& id : std::as_const(ids)) {
        if (DeleteItems) {
            L->DeleteItems(id, true, true);
        } else if (const qsizetype at = L->IndexOfItem(id.toLongLong()); at >= 0) {
            L->Delete(at);
        }
    }
}

// Before the walk: what it will copy either way is read in one multiget.
// A server copy that goes down needs its text; one that is written over
// is read first too, so that what other clients keep in it (alarms beyond
// the program's five, their own properties) stays.
void TTasksSyncThread::TRun::FetchNeeded(const TEventKind::TRemoteList& Remote) {
    if (Stopped) return;
    for (const auto& rp : Remote) {
        TEventEntry& r = *rp;
        const qsizetype at = S->IndexOfSyncInfo(r.ID, false);
        bool wanted = at < 0;
        if (!wanted) {
            const TSyncInfo& row = *S->Get(at);
            const TTask* l = static_cast<const TTask*>(L->FindItem(row.idLocalRecord()));
            const TDateTime mod = r.Event ? EventLastModified(*r.Event) : TDateTime();
            wanted = l && (mod.Value() - row.LastChanged.Value() > CloudLayout::RemoteChangeTolerance / 86400.0 ||
                           Reconcile::LocalChanged(l->LastChanged(), row.LastChanged));
        }
        if (wanted) {
            TCDEvent* e = EventOf(r, true);
            if (e->ETagOnly || !e->Loaded) e->GetOnNextMultiget = true;
        }
        if (Checkpoint(14)) {
            Stopped = true;
            return;
        }
    }
    if (!MultiGet(QStringLiteral("Events"), &TCDCalendar::MultiGetEvents)) Stopped = true;
}

// The row follows an event written into another collection: a later
// run finds it there by its id text and calendar.
void TTasksSyncThread::TRun::ToRemote(TTask& Local, TEventEntry& E) {
    TCDEvent* before = EventOf(E, false);
    Mapping->CopyEventToRemote(Local, E.Event);
    if (E.Event == before) return;
    const qsizetype at = S->IndexOfSyncInfo(E.ID, false);
    if (at >= 0) NoteMove(*S->Get(at), *before, *E.Event);
    E.ID = TextHash64(E.Event->ID());
}

// A new server event equal to an unpaired local one: the newer of the two
// wins (from the program: always the local one).
void TTasksSyncThread::TRun::MatchNew(TTask& Local, TEventEntry& E, TSyncDirection Dir) {
    E.Up = Dir == sdFromVexa || (Dir == sd2Way && EventLastModified(*E.Event) < Local.LastChanged());
    if (E.Up) {
        Mapping->CopyEventToRemote(Local, E.Event);
        E.ID = TextHash64(E.Event->ID());
    } else {
        Mapping->CopyEventToLocal(*E.Event, Local);
    }
}

std::unique_ptr<TEventEntry> TTasksSyncThread::TRun::CreateRemote(TTask& Local) {
    if (Cal->CDCalendars().empty()) return nullptr;
    TCDEvent* e =
        NewRemoteItem(Cal->CalSyncInfo(), Local.idCalendar(), &TCDCalendar::NewEvent, "CopyTask6 %1  ", Local.idItem());
    if (!Mapping->CopyEventToRemote(Local, e)) return nullptr;
    auto r = std::make_unique<TEventEntry>();
    r->Event = e;
    r->ID = TextHash64(e->ID());
    return r;
}

// The row names the event by its id text and the local event's calendar.
void TTasksSyncThread::TRun::PairFields(TSyncInfo& Pair, TTask& Local, const TEventEntry& E) {
    if (!E.Event) return;
    const QString id = E.Event->ID();
    bool changed = false;
    if (Pair.idRecord() != TextHash64(id)) {
        Pair.SetidRecord(TextHash64(id));
        changed = true;
    }
    if (Pair.IDStr() != id) {
        Pair.SetIDStr(id);
        changed = true;
    }
    if (Pair.Hash() != Local.idCalendar()) {
        Pair.SetHash(Local.idCalendar());
        changed = true;
    }
    if (changed) Pair.Changed = true;
}

QString TTasksSyncThread::TRun::ActionText(Reconcile::TAction Action, qint64 LocalID, const TEventEntry* E) const {
    using Reconcile::TAction;
    const QString lid = QString::number(LocalID);
    const QString rid = E && E->Event ? E->Event->ID() : E ? E->IDStr : QString();
    const QString sep = QStringLiteral("  ");
    switch (Action) {
    case TAction::LocalDeleted: return QStringLiteral("DeleteTask1 ") + lid;
    case TAction::NewDeleted: return QStringLiteral("DeleteTask2 ") + lid;
    case TAction::RemoteDeleted: return QStringLiteral("DeleteEvent2 ") + rid;
    case TAction::NewLocal: return QStringLiteral("CopyTask4 ") + rid + sep + lid;
    case TAction::Matched:
        return E && E->Up ? QStringLiteral("CopyTask01 ") + lid + sep + rid : QStringLiteral("CopyTask02 ") + rid + sep + lid;
    case TAction::RemoteChangedToServer:
    case TAction::LocalChangedToServer:
        return QString::fromLatin1(E && E->RemoteChanged ? "CopyTask1 " : "CopyTask3 ") + lid + sep + rid;
    case TAction::RemoteChangedToLocal:
    case TAction::LocalChangedToLocal: return QStringLiteral("CopyTask5 ") + rid + sep + lid;
    default: return QString();
    }
}

TEventKind TTasksSyncThread::TRun::Kind() {
    TEventKind k;
    k.Name = QStringLiteral("SyncTasks");
    k.StartText = QString(); // the worker wrote it before the pairings were loaded
    k.CountText = QStringLiteral("TasksCount=");
    k.PairCountText = QString();
    k.RemoteCountText = QString();
    k.NewCountText = QString();
    k.EditedText = QStringLiteral("EventEditedMeanwhile");
    k.KindKey = CloudLayout::SubKeyEvents;
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.LogLine = [this](const QString& Line) { LogText(Line); };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TEventEntry* E, qint64) {
        return ActionText(A, LocalID, E);
    };
    k.LoadLocal = [this](TVexaItemList& Local) { LoadLocal(static_cast<TTaskList&>(Local)); };
    k.BuildRemote = [this](TEventKind::TRemoteList& Remote) { ListRemote(Remote); };
    k.Unreported = [this](const TSyncInfo& Pair) { return Skipped.contains(Pair.idRecord()); };
    k.LocalGone = [this](const TSyncInfo& Pair, TEventEntry&) {
        // Moved out of the loaded range here: the server copy stays as it is.
        return IsLive(Pair.idLocalRecord()) ? Reconcile::TLocalGone::DropPair : Reconcile::TLocalGone::Default;
    };
    k.TakesPart = [](TVexaItem& Local) { return !IsOccurrence(static_cast<TTask&>(Local)); };
    k.Matches = [this](TVexaItem& Local, TEventEntry& E) {
        return E.Event && EventMatches(*E.Event, static_cast<TTask&>(Local), Cal->CalSyncInfo());
    };
    k.LocalMatchKey = [](TVexaItem& Local) {
        const auto& t = static_cast<TTask&>(Local);
        return TimesMatchKey(t.StartTime(), t.EndTime(), t.Title());
    };
    k.RemoteMatchKey = [](const TEventEntry& E) {
        return E.Event ? TimesMatchKey(E.Event->StartTimeInLocalTZ(), E.Event->EndTimeInLocalTZ(), E.Event->Title())
                       : QString();
    };
    k.OnMatch = [this](TVexaItem& Local, TEventEntry& E, TSyncDirection Dir) {
        MatchNew(static_cast<TTask&>(Local), E, Dir);
    };
    k.MatchSent = [](TVexaItem&, TEventEntry& E) { return E.Up; };
    k.RemoteModified = [](const TEventEntry& E) { return E.Event ? EventLastModified(*E.Event) : TDateTime(); };
    // A placeholder stands for an event the server reports unchanged.
    k.RemoteChangedTest = [](const TEventEntry& E, const TSyncInfo& Pair) {
        const TDateTime mod = E.Event ? EventLastModified(*E.Event) : TDateTime();
        return mod.Value() - Pair.LastChanged.Value() > CloudLayout::RemoteChangeTolerance / 86400.0;
    };
    // Both changed: the newer one wins.
    k.Changed = [this](TVexaItem& Local, TEventEntry& E, const TSyncInfo&, bool RemoteChanged, bool) {
        E.RemoteChanged = RemoteChanged;
        const bool remoteOlder = E.Event && EventLastModified(*E.Event) < Local.LastChanged();
        const bool up = RemoteChanged ? Direction == sdFromVexa || (Direction == sd2Way && remoteOlder)
                                      : Direction != sdToVexa;
        return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
    };
    k.ToLocal = [this](TEventEntry& E, TVexaItem& Local, bool) {
        Mapping->CopyEventToLocal(*EventOf(E, true), static_cast<TTask&>(Local));
    };
    k.ToRemote = [this](TVexaItem& Local, TEventEntry& E) { ToRemote(static_cast<TTask&>(Local), E); };
    k.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TTaskList&>(Local).AddNew(); };
    k.CreateRemoteEntry = [this](TVexaItem& Local) { return CreateRemote(static_cast<TTask&>(Local)); };
    k.DeleteRemote = [this](TEventEntry& E) {
        TCDEvent* e = EventOf(E, false);
        Links->DeleteLinks(e->ID());
        e->Delete(true);
    };
    k.DeleteLocal = [this](TVexaItem& Local) { L->DeleteItems(QString::number(Local.idItem()), true, true); };
    k.PairEntry = [this](TSyncInfo& Pair, TVexaItem& Local, TEventEntry& E) {
        PairFields(Pair, static_cast<TTask&>(Local), E);
    };
    k.StoreLocal = [this](TVexaItemList& Local) {
        static_cast<TTaskList&>(Local).Store(true, false);
        Mapping->StoreCategories(true);
    };
    k.EditedMeanwhile = [this](const QSet<qint64>&) { EditedMeanwhile = true; };
    k.BeforeWalk = [this](TEventKind::TRemoteList& Remote) { FetchNeeded(Remote); };
    k.SendBatch = [this] {
        return SendBatch(QStringLiteral("Events"), false, W.FItemsStoredEvent, nullptr, FailureHook());
    };
    k.Stop = [this](int Step) {
        switch (Step) {
        case 3: return Checkpoint(12);
        case 5: return Stopped || Checkpoint(16);
        case 6: return Checkpoint(17);
        default: return Stopped || Cancelled();
        }
    };
    k.AfterStep = [this](int Step) {
        if (Step == 3) {
            LogText(QStringLiteral("SyncInfoCount=%1").arg(S->Count()));
            DropUnpairedToProgram();
        }
        if (Step == 7) Finish(QStringLiteral("TaskLastSync"), EditedMeanwhile);
    };
    return k;
}

void RegisterTasksWorker() {
    TCloudWorkers::Register(cwTasks, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TTasksSyncThread>(Manager, Stored));
    });
}
