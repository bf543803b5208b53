#include "sync/davsync/TasksSyncThread.h"

#include "core/db/DB.h"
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
#include <QSet>
#include <unordered_map>
#include <vector>

using namespace CloudSync;

namespace {

constexpr int DefaultRangeDays = 9125;

using TCloudEventEntry = TCollectionEntry<TCDEvent>;

// The program's events as the pass sees them: private ones take part too,
// the mapping sends them as busy times only.
struct TCloudEventSide : Reconcile::TVexaSide {
    static bool CanExport(const TItem&) { return true; }
};

using TCloudEventPass = Reconcile::TPassKind<TCloudEventEntry, ::TSyncItems, TCloudEventSide>;

int EvRangeParam(const TThreadParam& P, QLatin1StringView Key) {
    bool ok = false;
    const int v = P.Params().Values(QString(Key)).trimmed().toInt(&ok);
    return ok && v >= 0 ? v : DefaultRangeDays;
}

TTask& AsEvent(TVexaItem& Item) {
    return static_cast<TTask&>(Item);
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
    THelperWorkers FreeAll{{&Translator, &LinkWriter, &Attachments, &Loader}};

    std::unique_ptr<TTaskList> L;
    TDateTime From, To;
    qint32 idAccount = 1;
    // Server events deleted as unpaired before the link table was there.
    QStringList DeletedUnpaired;
    std::unique_ptr<TEventMapping> Mapping;
    std::unique_ptr<TVexaItemInfoList> Live;

    explicit TRun(TTasksSyncThread& Worker) : TCollectionItemsRun(Worker, CloudLayout::ckTaskLinks), W(Worker) {}

    TCDEvent* EventOf(TCloudEventEntry& E, bool Content) { return ItemOf(E, Content, &TCDCalendar::NewEvent); }
    bool IsLive(qint64 id);
    void LoadLocal(TTaskList& Local);
    void ListRemote(TCloudEventPass::TRemoteList& Remote);
    void DropUnpairedToProgram();
    void ToRemote(TTask& Local, TCloudEventEntry& E);
    void MatchNew(TTask& Local, TCloudEventEntry& E, TSyncDirection Dir);
    std::unique_ptr<TCloudEventEntry> CreateRemote(TTask& Local);
    QString ActionText(Reconcile::TAction Action, qint64 LocalID, const TCloudEventEntry* E) const;
    TCloudEventPass Kind();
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
    Reconcile::TReconcileRun<TCloudEventEntry, ::TSyncItems, TCloudEventSide> engine(run.P);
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
void TTasksSyncThread::TRun::ListRemote(TCloudEventPass::TRemoteList& Remote) {
    if (Stopped) return;
    auto inRange = [&](TDateTime Start, TDateTime End) {
        return (End > From || (WithinHalfSecond(End, From) && WithinHalfSecond(End, Start))) && Start < To;
    };
    for (const auto& client : Cal->CDCalendars()) {
        LogText(QStringLiteral("EventCount=%1").arg(client->EventCount()));
        for (int i = 0; i < client->EventCount(); ++i) {
            TCDEvent* e = client->GetEvent(i);
            if (!inRange(e->StartTimeInLocalTZ(), e->EndTimeInLocalTZ())) continue;
            auto r = std::make_unique<TCloudEventEntry>();
            r->Item = e;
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
    // A pairing whose local event is gone gets none when the event lives on
    // outside the loaded range.
    AddPlaceholders(Remote, Cal->CalNoChange(), "SkipEvent ", [this](const TSyncInfo& Row) {
        return L->FindItem(Row.idLocalRecord()) != nullptr || !IsLive(Row.idLocalRecord());
    });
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

// The row follows an event written into another collection: a later
// run finds it there by its id text and calendar.
void TTasksSyncThread::TRun::ToRemote(TTask& Local, TCloudEventEntry& E) {
    TCDEvent* before = EventOf(E, false);
    Mapping->CopyEventToRemote(Local, E.Item);
    if (E.Item == before) return;
    const qsizetype at = S->IndexOfSyncInfo(E.ID, false);
    if (at >= 0) NoteMove(*S->Get(at), *before, *E.Item);
    E.ID = TextHash64(E.Item->ID());
}

// A new server event equal to an unpaired local one: the newer of the two
// wins (from the program: always the local one).
void TTasksSyncThread::TRun::MatchNew(TTask& Local, TCloudEventEntry& E, TSyncDirection Dir) {
    E.Up = Dir == sdFromVexa || (Dir == sd2Way && EventLastModified(*E.Item) < Local.LastChanged());
    if (E.Up) {
        Mapping->CopyEventToRemote(Local, E.Item);
        E.ID = TextHash64(E.Item->ID());
    } else {
        Mapping->CopyEventToLocal(*E.Item, Local);
    }
}

std::unique_ptr<TCloudEventEntry> TTasksSyncThread::TRun::CreateRemote(TTask& Local) {
    if (Cal->CDCalendars().empty()) return nullptr;
    TCDEvent* e =
        NewRemoteItem(Cal->CalSyncInfo(), Local.idCalendar(), &TCDCalendar::NewEvent, "CopyTask6 %1  ", Local.idItem());
    if (!Mapping->CopyEventToRemote(Local, e)) return nullptr;
    auto r = std::make_unique<TCloudEventEntry>();
    r->Item = e;
    r->ID = TextHash64(e->ID());
    return r;
}

QString TTasksSyncThread::TRun::ActionText(Reconcile::TAction Action, qint64 LocalID, const TCloudEventEntry* E) const {
    using Reconcile::TAction;
    const QString lid = QString::number(LocalID);
    const QString rid = E && E->Item ? E->Item->ID() : E ? E->IDStr : QString();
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

TCloudEventPass TTasksSyncThread::TRun::Kind() {
    TCloudEventPass k;
    CommonKind(k, QStringLiteral("SyncTasks"), QStringLiteral("TasksCount="), QStringLiteral("EventEditedMeanwhile"),
               CloudLayout::SubKeyEvents, QStringLiteral("TaskLastSync"), [this] { DropUnpairedToProgram(); });
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TCloudEventEntry* E, qint64) {
        return ActionText(A, LocalID, E);
    };
    k.LoadLocal = [this](TVexaItemList& Local) { LoadLocal(static_cast<TTaskList&>(Local)); };
    k.BuildRemote = [this](TCloudEventPass::TRemoteList& Remote) { ListRemote(Remote); };
    k.LocalGone = [this](const TSyncInfo& Pair, TCloudEventEntry&) {
        // Moved out of the loaded range here: the server copy stays as it is.
        return IsLive(Pair.idLocalRecord()) ? Reconcile::TLocalGone::DropPair : Reconcile::TLocalGone::Default;
    };
    k.TakesPart = [](TVexaItem& Local) { return !IsOccurrence(AsEvent(Local)); };
    k.Matches = [this](TVexaItem& Local, TCloudEventEntry& E) {
        return E.Item && EventMatches(*E.Item, AsEvent(Local), Cal->CalSyncInfo());
    };
    k.LocalMatchKey = [](TVexaItem& Local) {
        const TTask& t = AsEvent(Local);
        return TimesMatchKey(t.StartTime(), t.EndTime(), t.Title());
    };
    k.RemoteMatchKey = [](const TCloudEventEntry& E) {
        return E.Item ? TimesMatchKey(E.Item->StartTimeInLocalTZ(), E.Item->EndTimeInLocalTZ(), E.Item->Title())
                      : QString();
    };
    k.OnMatch = [this](TVexaItem& Local, TCloudEventEntry& E, TSyncDirection Dir) { MatchNew(AsEvent(Local), E, Dir); };
    k.MatchSent = [](TVexaItem&, TCloudEventEntry& E) { return E.Up; };
    // A placeholder stands for an event the server reports unchanged.
    k.RemoteModified = [](const TCloudEventEntry& E) { return E.Item ? EventLastModified(*E.Item) : TDateTime(); };
    k.RemoteChangedTest = [](const TCloudEventEntry& E, const TSyncInfo& Pair) {
        return RemoteChangedSince(E.Item ? EventLastModified(*E.Item) : TDateTime(), Pair);
    };
    k.Changed = [this](TVexaItem& Local, TCloudEventEntry& E, const TSyncInfo&, bool RemoteChanged, bool) {
        E.RemoteChanged = RemoteChanged;
        return NewerWins(RemoteChanged, E.Item && EventLastModified(*E.Item) < Local.LastChanged());
    };
    k.ToLocal = [this](TCloudEventEntry& E, TVexaItem& Local, bool) {
        Mapping->CopyEventToLocal(*EventOf(E, true), AsEvent(Local));
    };
    k.ToRemote = [this](TVexaItem& Local, TCloudEventEntry& E) { ToRemote(AsEvent(Local), E); };
    k.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TTaskList&>(Local).AddNew(); };
    k.CreateRemoteEntry = [this](TVexaItem& Local) { return CreateRemote(AsEvent(Local)); };
    k.DeleteRemote = [this](TCloudEventEntry& E) {
        TCDEvent* e = EventOf(E, false);
        Links->DeleteLinks(e->ID());
        e->Delete(true);
    };
    k.DeleteLocal = [this](TVexaItem& Local) { L->DeleteItems(QString::number(Local.idItem()), true, true); };
    k.PairEntry = [](TSyncInfo& Pair, TVexaItem& Local, TCloudEventEntry& E) {
        if (E.Item) NamePair(Pair, E.Item->ID(), AsEvent(Local).idCalendar());
    };
    k.StoreLocal = [this](TVexaItemList& Local) {
        static_cast<TTaskList&>(Local).Store(true, false);
        Mapping->StoreCategories(true);
    };
    k.BeforeWalk = [this](TCloudEventPass::TRemoteList& Remote) {
        if (Stopped) return;
        FetchNeeded(
            Remote, [](const TCDEvent& E) { return EventLastModified(E); },
            [this](qint64 ID) { return L->FindItem(ID); }, &TCDCalendar::NewEvent, QStringLiteral("Events"),
            &TCDCalendar::MultiGetEvents);
    };
    k.SendBatch = [this] {
        return SendBatch(QStringLiteral("Events"), false, W.FItemsStoredEvent, nullptr, FailureHook());
    };
    return k;
}

void RegisterTasksWorker() {
    TCloudWorkers::Register(cwTasks, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TTasksSyncThread>(Manager, Stored));
    });
}
