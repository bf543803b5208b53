#include "sync/davsync/ToDosSyncThread.h"

#include "core/db/DB.h"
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
#include "sync/framework/ReconcilePass.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <unordered_map>

using namespace CloudSync;

namespace {

using TCloudToDoEntry = TCollectionEntry<TCDTask>;

// The program's to-dos as the pass sees them: private ones take part too,
// the mapping decides what of them goes up.
struct TCloudToDoSide : Reconcile::TVexaSide {
    static bool CanExport(const TItem&) { return true; }
};

using TCloudToDoPass = Reconcile::TPassKind<TCloudToDoEntry, ::TSyncItems, TCloudToDoSide>;

// The remote id of the parent a server to-do names.
qint64 TdRemoteParent(const TCDTask& Task) {
    QString text = Task.ParentID();
    if (text.isEmpty()) text = Task.CustomField(QStringLiteral("X-VEXA-IDPARENT"));
    return text.isEmpty() ? 0 : TextHash64(text);
}

TToDo& AsToDo(TVexaItem& Item) {
    return static_cast<TToDo&>(Item);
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

// One run of the worker: the collections' listing, the to-dos and their
// mapping for the reconcile pass, which pairs, copies and stores; the
// server side goes up in parallel batches after the local commit.
struct TToDosSyncThread::TRun : TCollectionItemsRun {
    TToDosSyncThread& W;

    // The helper workers; each is freed (and so joined) on every path, the
    // lists and field definitions workers last. An error cancels the run
    // first: the attachments worker waits for the stored event, which a
    // run left early never sets.
    std::unique_ptr<TSyncEvent> FieldsStored = std::make_unique<TSyncEvent>(true);
    std::unique_ptr<TBaseOwnCloudThread> Lists, Fields;
    THelperWorkers FreeAll{{&Translator, &LinkWriter, &Attachments, &Loader, &Fields, &Lists}};

    std::unique_ptr<TToDoList> L;
    std::unique_ptr<TToDoMapping> Mapping;

    explicit TRun(TToDosSyncThread& Worker) : TCollectionItemsRun(Worker, CloudLayout::ckToDoLinks), W(Worker) {}

    TCDTask* TaskOf(TCloudToDoEntry& E, bool Content) { return ItemOf(E, Content, &TCDCalendar::NewTask); }
    void StartHelpers();
    void LoadLocal(TToDoList& Local);
    void ListRemote(TCloudToDoPass::TRemoteList& Remote);
    void DropUnpairedToProgram();
    static void SortRemoteParentsFirst(TCloudToDoPass::TRemoteList& Remote);
    void ToRemote(TToDo& Local, TCloudToDoEntry& E);
    void MatchNew(TToDo& Local, TCloudToDoEntry& E, TSyncDirection Dir);
    std::unique_ptr<TCloudToDoEntry> CreateRemote(TToDo& Local);
    void HoldBackRefusedSubtasks();
    QString ActionText(Reconcile::TAction Action, qint64 LocalID, const TCloudToDoEntry* E) const;
    TCloudToDoPass Kind();
    void AddMappingTo(TCloudToDoPass& K);
};

void TToDosSyncThread::ExecuteSync() {
    LogText(QStringLiteral("SyncToDos"));
    if (Cancelled()) return;
    TRun run(*this);
    run.StartHelpers();
    if (!run.BeginItems(CloudLayout::SubKeyToDos, ThreadManager().FToDosNeedSync, FItemsStoredEvent, itToDo,
                        CloudLayout::ckToDoAttachments))
        return;
    // The list reads the field definitions when it is made: after their worker stored them.
    if (!WaitEvent(run.Loader->SyncDoneEvent()) || !WaitEvent(run.Lists->SyncDoneEvent()) ||
        !WaitEvent(*run.FieldsStored))
        return;
    run.L = std::make_unique<TToDoList>(*run.DB);
    Reconcile::TReconcileRun<TCloudToDoEntry, ::TSyncItems, TCloudToDoSide> engine(run.P);
    if (!engine.Pass(run.Kind(), *run.L, *run.S).Run() || run.Stopped) return;
    TBaseOwnCloudThread::Free(run.Fields);
    TBaseOwnCloudThread::Free(run.Lists);
}

void TToDosSyncThread::TRun::StartHelpers() {
    StartLinkLoader();
    Lists = std::make_unique<TToDoListsSyncThread>(M);
    Lists->Start();
    Fields = std::make_unique<TFieldsSyncThread>(M, itToDo, CloudLayout::Table(CloudLayout::ckTaskFields).SubKey,
                                                 CloudLayout::FileName(CloudLayout::ckTaskFields), FieldsStored.get());
    Fields->Start();
}

// 10. The local to-dos, parents first.
void TToDosSyncThread::TRun::LoadLocal(TToDoList& Local) {
    const qint32 idAccount = Cal->PerCollection() ? P.idThreadParam() : 1;
    LoadTime = TDateTime::Now();
    Local.LoadAccount(idAccount);
    Local.SortByLevel(false);

    Mapping = std::make_unique<TToDoMapping>(W, *DB, *Links, SyncIDs);
    Mapping->ToDoPairs = S;
    Mapping->ListPairs = Lists->SyncInfo();
    Mapping->DefaultCDidList = static_cast<TToDoListsSyncThread&>(*Lists).FDefaultCDidList;
    Mapping->FieldPairs = Fields->SyncInfo();
    Mapping->CollectionPairs = Cal->ListSyncInfo();
    Mapping->SyncContacts = (P.ItemTypes() & ItemTypeBit(itContact)) != 0;
    Mapping->ClientOfList = [this](qint64 idList) { return GetCDCalendar(M, idList); };
    Mapping->NewIDs = &Cal->NewItemIDs();
}

// The server to-dos, then the placeholders of the pairings whose to-do the
// server reports unchanged.
void TToDosSyncThread::TRun::ListRemote(TCloudToDoPass::TRemoteList& Remote) {
    if (Stopped) return;
    for (const auto& client : Cal->CDCalendars()) {
        LogText(QStringLiteral("TaskCount=%1").arg(client->TaskCount()));
        for (int i = 0; i < client->TaskCount(); ++i) {
            TCDTask* t = client->GetTask(i);
            auto r = std::make_unique<TCloudToDoEntry>();
            r->Item = t;
            r->Client = client.get();
            if (!TakeRemote(*r, t, "DeleteTask1 ", [&](const QString& ID) { Links->DeleteLinks(ID); })) continue;
            Remote.push_back(std::move(r));
        }
        if (Cancelled()) {
            Stopped = true;
            return;
        }
    }
    AddPlaceholders(Remote, Cal->ListNoChange(), "SkipToDo ", nullptr);
}

// To the program, an unpaired local to-do goes before any server to-do is
// matched with it (to the trash with deletions on, with its subtasks); in
// both cases it leaves the run, a read-only one that stayed too.
void TToDosSyncThread::TRun::DropUnpairedToProgram() {
    std::vector<qint64> ids;
    for (qsizetype i = L->Count() - 1; i >= 0; --i)
        if (S->IndexOfSyncInfo(L->Get(i)->idItem(), true) < 0) ids.push_back(L->Get(i)->idItem());
    for (qint64 id : ids) {
        TVexaItem* t = L->FindItem(id);
        if (!t) continue; // gone with its parent
        if (DeleteItems) {
            LogText(QStringLiteral("DeleteToDo2 %1").arg(id));
            L->DeleteItem(t, true, true);
        }
        if (const qsizetype at = L->IndexOfItem(id); at >= 0) L->Delete(at);
    }
}

void TToDosSyncThread::TRun::SortRemoteParentsFirst(TCloudToDoPass::TRemoteList& Remote) {
    std::unordered_map<qint64, qint64> parentOf;
    for (const auto& r : Remote) parentOf[r->ID] = r->Item ? TdRemoteParent(*r->Item) : 0;
    std::unordered_map<const TCloudToDoEntry*, int> depth;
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

// The row follows a to-do written into another collection: the old
// resource is marked for deletion there.
void TToDosSyncThread::TRun::ToRemote(TToDo& Local, TCloudToDoEntry& E) {
    TCDTask* before = TaskOf(E, false);
    const bool copied = Mapping->CopyToDoToRemote(Local, E.Item);
    if (E.Item != before) {
        const qsizetype at = S->IndexOfSyncInfo(E.ID, false);
        if (at >= 0) NoteMove(*S->Get(at), *before, *E.Item);
    }
    if (copied) E.ID = TextHash64(E.Item->ID());
}

// A new server to-do equal to an unpaired local one: the newer of the two
// wins (from the program: always the local one).
void TToDosSyncThread::TRun::MatchNew(TToDo& Local, TCloudToDoEntry& E, TSyncDirection Dir) {
    E.Up = Dir == sdFromVexa || (Dir == sd2Way && E.Item->LastModifiedInLocalTZ() < Local.LastChanged());
    if (E.Up) {
        if (Mapping->CopyToDoToRemote(Local, E.Item)) E.ID = TextHash64(E.Item->ID());
    } else {
        Mapping->CopyToDoToLocal(*E.Item, Local);
    }
}

std::unique_ptr<TCloudToDoEntry> TToDosSyncThread::TRun::CreateRemote(TToDo& Local) {
    if (Cal->CDCalendars().empty()) return nullptr;
    TCDTask* t = NewRemoteItem(Cal->ListSyncInfo(), Local.idList(), &TCDCalendar::NewTask, "CopyToDo6 %1  ",
                               Local.idItem());
    if (!Mapping->CopyToDoToRemote(Local, t)) return nullptr;
    auto r = std::make_unique<TCloudToDoEntry>();
    r->Item = t;
    r->ID = TextHash64(t->ID());
    return r;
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
        auto* l = static_cast<TToDo*>(L->FindItem(row->idLocalRecord()));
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

QString TToDosSyncThread::TRun::ActionText(Reconcile::TAction Action, qint64 LocalID, const TCloudToDoEntry* E) const {
    using Reconcile::TAction;
    const QString lid = QString::number(LocalID);
    const QString rid = E && E->Item ? E->Item->ID() : E ? E->IDStr : QString();
    const QString sep = QStringLiteral("  ");
    switch (Action) {
    case TAction::LocalDeleted: return QStringLiteral("DeleteToDo1 ") + lid;
    case TAction::RemoteDeleted: return QStringLiteral("DeleteTask2 ") + rid;
    case TAction::NewLocal: return QStringLiteral("CopyToDo4 ") + rid + sep + lid;
    case TAction::Matched:
        return E && E->Up ? QStringLiteral("CopyToDo01 ") + lid + sep + rid : QStringLiteral("CopyToDo02 ") + rid + sep + lid;
    case TAction::RemoteChangedToServer:
    case TAction::LocalChangedToServer:
        return QString::fromLatin1(E && E->RemoteChanged ? "CopyToDo1 " : "CopyToDo3 ") + lid + sep + rid;
    case TAction::RemoteChangedToLocal:
    case TAction::LocalChangedToLocal: return QStringLiteral("CopyToDo5 ") + rid + sep + lid;
    default: return QString();
    }
}

// The mapping's side of the pass: the matching rule, the change tests and
// the two converters.
void TToDosSyncThread::TRun::AddMappingTo(TCloudToDoPass& k) {
    k.Matches = [this](TVexaItem& Local, TCloudToDoEntry& E) { return E.Item && ToDoMatches(*E.Item, AsToDo(Local), *Mapping); };
    k.LocalMatchKey = [](TVexaItem& Local) {
        const TToDo& t = AsToDo(Local);
        return TimesMatchKey(t.StartTime(), t.GetDueDate(), t.Title());
    };
    k.RemoteMatchKey = [](const TCloudToDoEntry& E) {
        return E.Item ? TimesMatchKey(E.Item->StartTimeInLocalTZ(), E.Item->DueTimeInLocalTZ(), E.Item->Title())
                      : QString();
    };
    k.OnMatch = [this](TVexaItem& Local, TCloudToDoEntry& E, TSyncDirection Dir) { MatchNew(AsToDo(Local), E, Dir); };
    k.MatchSent = [](TVexaItem&, TCloudToDoEntry& E) { return E.Up; };
    k.RemoteModified = [](const TCloudToDoEntry& E) { return E.Item ? E.Item->LastModifiedInLocalTZ() : TDateTime(); };
    // A placeholder stands for a to-do the server reports unchanged.
    k.RemoteChangedTest = [](const TCloudToDoEntry& E, const TSyncInfo& Pair) {
        return RemoteChangedSince(E.Item ? E.Item->LastModifiedInLocalTZ() : TDateTime(), Pair);
    };
    k.Changed = [this](TVexaItem& Local, TCloudToDoEntry& E, const TSyncInfo&, bool RemoteChanged, bool) {
        E.RemoteChanged = RemoteChanged;
        return NewerWins(RemoteChanged, E.Item && E.Item->LastModifiedInLocalTZ() < Local.LastChanged());
    };
    k.ToLocal = [this](TCloudToDoEntry& E, TVexaItem& Local, bool) {
        Mapping->CopyToDoToLocal(*TaskOf(E, true), AsToDo(Local));
    };
    k.ToRemote = [this](TVexaItem& Local, TCloudToDoEntry& E) { ToRemote(AsToDo(Local), E); };
    k.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TToDoList&>(Local).AddNew(); };
    k.CreateRemoteEntry = [this](TVexaItem& Local) { return CreateRemote(AsToDo(Local)); };
    // The mapping learns each pairing at once, so that a subtask written
    // after its parent finds it.
    k.PairEntry = [this](TSyncInfo& Pair, TVexaItem& Local, TCloudToDoEntry& E) {
        if (!E.Item) return;
        NamePair(Pair, E.Item->ID(), AsToDo(Local).idList());
        Mapping->NotePairing(Local.idItem(), E.Item->ID());
    };
}

TCloudToDoPass TToDosSyncThread::TRun::Kind() {
    TCloudToDoPass k;
    CommonKind(k, QStringLiteral("SyncToDos"), QStringLiteral("ToDosCount="), QStringLiteral("ToDoEditedMeanwhile"),
               CloudLayout::SubKeyToDos, QStringLiteral("ToDoLastSync"), [this] { DropUnpairedToProgram(); });
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TCloudToDoEntry* E, qint64) {
        return ActionText(A, LocalID, E);
    };
    k.LoadLocal = [this](TVexaItemList& Local) { LoadLocal(static_cast<TToDoList&>(Local)); };
    k.BuildRemote = [this](TCloudToDoPass::TRemoteList& Remote) { ListRemote(Remote); };
    AddMappingTo(k);
    k.DeleteRemote = [this](TCloudToDoEntry& E) {
        TCDTask* t = TaskOf(E, false);
        Links->DeleteLinks(t->ID());
        t->Delete(true);
    };
    k.DeleteLocal = [this](TVexaItem& Local) { L->DeleteItem(&Local, true, true); };
    k.StoreLocal = [this](TVexaItemList& Local) {
        static_cast<TToDoList&>(Local).Store(true);
        Mapping->StoreCategories(true);
    };
    // Then parents before their subtasks.
    k.BeforeWalk = [this](TCloudToDoPass::TRemoteList& Remote) {
        if (Stopped) return;
        FetchNeeded(
            Remote, [](const TCDTask& T) { return T.LastModifiedInLocalTZ(); },
            [this](qint64 ID) { return L->FindItem(ID); }, &TCDCalendar::NewTask, QStringLiteral("Tasks"),
            &TCDCalendar::MultiGetTasks);
        if (!Stopped) SortRemoteParentsFirst(Remote);
    };
    k.SendBatch = [this] {
        return SendBatch(QStringLiteral("Tasks"), true, W.FItemsStoredEvent, [this] { HoldBackRefusedSubtasks(); },
                         FailureHook());
    };
    return k;
}

void RegisterToDosWorker() {
    TCloudWorkers::Register(cwToDos, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TToDosSyncThread>(Manager, Stored));
    });
}
