// The phone's task lists and tasks against the program's to-do lists and
// to-dos, with list membership and the parent hierarchy. New tasks go to
// the phone one by one, parents first, so a child can name its parent.
#include "core/db/DB.h"
#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/utils/Status.h"
#include "sync/iphone/iPSTask.h"
#include "sync/iphone/iPhonePass_p.h"
#include "sync/iphone/iPhoneReconcile_p.h"

namespace iPhoneSync {

int PriorityToPhone(int Priority) {
    if (Priority == -2 || Priority == -1) return -1;
    if (Priority == 2 || Priority == 3) return 1;
    return 0;
}

// Only the sign counts: values beyond the protocol's -1…1 included.
int PriorityFromPhone(int Priority) { return Priority < 0 ? -1 : Priority == 0 ? 0 : 2; }

bool SameToDo(const TiPSTask& Phone, TToDo& ToDo, const TSyncInfoList& ListRows, const TSyncInfoList& ToDoRows) {
    if (Phone.StartDate().Value() != ToDo.StartTime().Value() || Phone.DueDate().Value() != ToDo.GetDueDate().Value()) return false;
    if (Phone.Title() != ToDo.Title()) return false;
    if (!Phone.List() || !ListRows.FindIDs(ToDo.idList(), PhoneKey(Phone.List()->ID()))) return false;
    const bool phoneParent = Phone.Parent() != nullptr, parent = ToDo.idParent() != 0;
    if (phoneParent != parent) return false;
    return !parent || ToDoRows.FindIDs(ToDo.idParent(), PhoneKey(Phone.Parent()->ID()));
}

void ToDoFromPhone(const TiPSTask& Phone, TToDo& ToDo, const TSyncInfoList& ListRows, const TSyncInfoList& ToDoRows) {
    if (Phone.List()) {
        const qsizetype i = ListRows.IndexOfSyncInfo(PhoneKey(Phone.List()->ID()), false);
        if (i >= 0) ToDo.SetidList(qint32(ListRows[i]->idLocalRecord()));
    }
    qint64 parent = 0;
    if (Phone.Parent() && !Phone.Parent()->ID().isEmpty()) {
        const qsizetype i = ToDoRows.IndexOfSyncInfo(PhoneKey(Phone.Parent()->ID()), false);
        if (i >= 0) parent = ToDoRows[i]->idLocalRecord();
    }
    if (ToDo.idParent() != parent) ToDo.SetidParent(parent);
    ToDo.SetStartTime(Phone.StartDate());
    ToDo.SetDueDate(Phone.DueDate());
    ToDo.SetTitle(Phone.Title());
    const int completion = std::min<int>(Phone.Completion(), 100);
    // A to-do not yet started keeps -1 when the phone says 0.
    if (completion != 0 || ToDo.Completion() > 0) ToDo.SetCompletion(completion);
    ToDo.SetPriority(PriorityFromPhone(Phone.Priority()));
    ToDo.Reminder().SetTime(Phone.AlertTime());
    ToDo.SetText(Phone.Notes());
    ToDo.SetExpanded(Phone.Expanded());
}

void ToDoToPhone(TToDo& ToDo, TiPSTask& Phone, TiPhoneServerExt& Server, const TSyncInfoList& ListRows, const TSyncInfoList& ToDoRows) {
    qint64 key = 0;
    if (ListRows.FindID(ToDo.idList(), key, true) && !(Phone.List() && PhoneKey(Phone.List()->ID()) == key))
        for (qsizetype i = 0; i < Server.TaskListsCount(); ++i)
            if (PhoneKey(Server.GetTaskList(i)->ID()) == key) {
                Phone.SetList(Server.GetTaskList(i));
                break;
            }
    if (ToDo.idParent() != 0 && ToDoRows.FindID(ToDo.idParent(), key, true)) {
        if (!(Phone.Parent() && PhoneKey(Phone.Parent()->ID()) == key))
            for (qsizetype i = 0; i < Server.TasksCount(); ++i)
                if (PhoneKey(Server.GetTask(i)->ID()) == key) {
                    Phone.SetParent(Server.GetTask(i));
                    break;
                }
    } else {
        Phone.SetParent(nullptr);
    }
    Phone.SetStartDate(ToDo.StartTime());
    Phone.SetDueDate(ToDo.GetDueDate());
    Phone.SetTitle(ToDo.Title());
    Phone.SetCompletion(quint8(std::clamp<int>(ToDo.Completion(), 0, 100)));
    Phone.SetPriority(PriorityToPhone(ToDo.Priority()));
    Phone.SetAlertTime(ToDo.Reminder().Time());
    Phone.SetNotes(ToDo.Text());
    Phone.SetExpanded(ToDo.Expanded());
    Phone.Store(false);
}

} // namespace iPhoneSync

namespace {

using namespace iPhoneSync;

using TListEntry = TPhoneEntry<TiPSTaskList>;
using TListKind = Reconcile::TPassKind<TListEntry>;

TTreeInfo& AsList(TVexaItem& Item) { return static_cast<TTreeInfo&>(Item); }

qint64 ListKey(const TiPSTaskList& List) { return List.ID().isEmpty() ? 0 : PhoneKey(List.ID()); }

void ListToPhone(TTreeInfo& List, TiPSTaskList& Phone) {
    Phone.SetTitle(List.GetName());
    Phone.Store(true);
}

// The lists pair by name; a list changed on both sides takes the
// database's name (lists have no conflicts).
void SetListRules(TListKind& K, TiPhoneSync& Run, TPhoneBatch<TiPSTaskList>& Batch) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    K.LoadLocal = [](TVexaItemList& List) { static_cast<TToDoListInfoList&>(List).LoadAccount(1); };
    K.BuildRemote = [&server](TListKind::TRemoteList& Remote) {
        ListPhoneRecords<TiPSTaskList>(
            Remote, [&] { return server.TaskListsCount(); }, [&](qsizetype i) { return server.GetTaskList(i); }, &ListKey);
    };
    K.Matches = [](TVexaItem& Local, TListEntry& Remote) { return AsList(Local).GetName() == Remote.Record->Title(); };
    K.RemoteModified = [](const TListEntry& Remote) { return Remote.Record->UpdatedTime(); };
    K.RemoteChangedTest = [](const TListEntry& Remote, const TSyncInfo& Pair) {
        return PhoneChanged(Remote.Record->UpdatedTime(), Pair.LastChanged);
    };
    K.Changed = [&Run](TVexaItem&, TListEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        const bool up = Run.FDirection == sdFromVexa || (Run.FDirection == sd2Way && LocalChanged);
        return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
    };
    K.ToLocal = [](TListEntry& Remote, TVexaItem& Local, bool) { AsList(Local).SetName(Remote.Record->Title()); };
    K.ToRemote = [](TVexaItem& Local, TListEntry& Remote) { ListToPhone(AsList(Local), *Remote.Record); };
    K.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TToDoListInfoList&>(List).AddNew(); };
    K.CreatePending = [&server](TVexaItem& Local) -> void* {
        TiPSTaskList* r = server.NewTaskList();
        ListToPhone(AsList(Local), *r);
        return r;
    };
    K.PendingKey = [&Batch](void* Handle) { return Batch.KeyOf(Handle); };
    K.DeleteRemote = [](TListEntry& Remote) { Remote.Record->Delete(true); };
    K.StoreLocal = [](TVexaItemList& List) { static_cast<TToDoListInfoList&>(List).Store(true); };
    Batch.Count = [&server] { return server.TaskListsCount(); };
    Batch.Get = [&server](qsizetype i) { return server.GetTaskList(i); };
    Batch.Key = &ListKey;
    Batch.Send = [&server] { server.BatchStoreTasks(true); };
    Batch.Connected = [&server] { return server.ClientConnected(); };
    K.SendBatch = [&Batch] { return Batch(); };
}

// The to-do lists of the home account against the phone's task lists.
bool RunToDoLists(TiPhoneSync& Run, TSyncInfoList& ListSyncInfo) {
    TToDoListInfoList lists(*Run.FDB);
    TPhoneBatch<TiPSTaskList> batch;
    TListKind k;
    k.Name = QStringLiteral("Sync ToDoLists");
    k.CountText = QStringLiteral("ToDoListsCount=");
    k.PairCountText = QStringLiteral("SyncInfoCount=");
    k.RemoteCountText = QStringLiteral("TaskListsCount=");
    k.NewCountText = QString();
    k.StoreText = QStringLiteral("ToDoListStore");
    k.BatchText = QStringLiteral("TasksStore");
    k.KindKey = ikToDoLists;
    k.PairDevice = Run.FidDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [&Run](int) { return Run.Cancelled(); };
    SetPhoneLines<TiPSTaskList>(k, Run, TPhoneLines(), [](const TiPSTaskList& l) { return l.ID(); });
    SetListRules(k, Run, batch);
    Reconcile::TReconcileRun<TListEntry, ::TSyncItems> run(*Run.FThreadParam);
    if (run.Pass(std::move(k), lists, ListSyncInfo).Run()) return true;
    ListSyncInfo.Clear();
    return false;
}

using TToDoEntry = TPhoneEntry<TiPSTask>;
using TToDoKind = Reconcile::TPassKind<TToDoEntry>;

TToDo& AsToDo(TVexaItem& Item) { return static_cast<TToDo&>(Item); }

// The key of a task the phone named; 0 while it has no identifier.
qint64 TaskKey(const TiPSTask& Task) { return Task.ID().isEmpty() ? 0 : PhoneKey(Task.ID()); }

// What the to-do kind compares and copies; the list and the parent through
// the pairings. A task copy goes to the phone at once (with whatever else
// waits), so a child sent later can name its parent.
void SetToDoRules(TToDoKind& K, TiPhoneSync& Run, TSyncInfoList& ToDoRows, TSyncInfoList& ListRows, TPhoneBatch<TiPSTask>& Batch) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    // Parents before their children, in every step that walks the list.
    K.LoadLocal = [](TVexaItemList& List) {
        auto& toDos = static_cast<TToDoList&>(List);
        toDos.LoadAccount(1);
        toDos.SortByLevel(false);
    };
    K.BuildRemote = [&server](TToDoKind::TRemoteList& Remote) {
        ListPhoneRecords<TiPSTask>(Remote, [&] { return server.TasksCount(); }, [&](qsizetype i) { return server.GetTask(i); }, &TaskKey);
    };
    K.Matches = [&ListRows, &ToDoRows](TVexaItem& Local, TToDoEntry& Remote) {
        return SameToDo(*Remote.Record, AsToDo(Local), ListRows, ToDoRows);
    };
    K.RemoteModified = [](const TToDoEntry& Remote) { return Remote.Record->UpdatedTime(); };
    K.RemoteChangedTest = [](const TToDoEntry& Remote, const TSyncInfo& Pair) {
        return PhoneChanged(Remote.Record->UpdatedTime(), Pair.LastChanged);
    };
    K.ToLocal = [&ListRows, &ToDoRows](TToDoEntry& Remote, TVexaItem& Local, bool) {
        ToDoFromPhone(*Remote.Record, AsToDo(Local), ListRows, ToDoRows);
    };
    K.ToRemote = [&server, &ListRows, &ToDoRows](TVexaItem& Local, TToDoEntry& Remote) {
        ToDoToPhone(AsToDo(Local), *Remote.Record, server, ListRows, ToDoRows);
    };
    K.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TToDoList&>(List).AddNew(); };
    // Sent at once: paired only when the phone stored it and named it, so a
    // refused one is offered again next run.
    K.CreateRemoteEntry = [&Run, &server, &ListRows, &ToDoRows](TVexaItem& Local) -> std::unique_ptr<TToDoEntry> {
        TiPSTask* r = server.NewTask();
        ToDoToPhone(AsToDo(Local), *r, server, ListRows, ToDoRows);
        if (r->Error() != 0 || r->ID().isEmpty() || r->Updated()) {
            const QString line = QStringLiteral("Not stored on the phone: ") + QString::number(Local.idItem());
            AddLog(line);
            Run.LogOut(line);
            return nullptr;
        }
        auto entry = std::make_unique<TToDoEntry>();
        entry->ID = TaskKey(*r);
        entry->Record = r;
        return entry;
    };
    K.DeleteRemote = [](TToDoEntry& Remote) { Remote.Record->Delete(true); };
    K.StoreLocal = [](TVexaItemList& List) { static_cast<TToDoList&>(List).Store(true); };
    Batch.Count = [&server] { return server.TasksCount(); };
    Batch.Get = [&server](qsizetype i) { return server.GetTask(i); };
    Batch.Key = &TaskKey;
    Batch.Send = [&server] { server.BatchStoreTasks(true); };
    Batch.Connected = [&server] { return server.ClientConnected(); };
    K.SendBatch = [&Batch] { return Batch(); };
}

// The to-dos of the home account against the phone's tasks, on the
// reconcile pass; ListSyncInfo: the pairings of the list step.
bool RunToDos(TiPhoneSync& Run, TSyncInfoList& ToDoSyncInfo, TSyncInfoList& ListSyncInfo) {
    TToDoList toDos(*Run.FDB);
    TPhoneBatch<TiPSTask> batch;
    TToDoKind k;
    k.Name = QStringLiteral("ToDosSync");
    k.CountText = QStringLiteral("ToDosCount=");
    k.PairCountText = QStringLiteral("SyncInfoCount=");
    k.RemoteCountText = QStringLiteral("TasksCount=");
    k.NewCountText = QStringLiteral("NewItemsCount=");
    k.StoreText = QStringLiteral("ToDosStore");
    k.BatchText = QStringLiteral("TasksStore");
    k.KindKey = ikToDos;
    k.PairDevice = Run.FidDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [&Run](int) { return Run.Cancelled(); };
    k.AfterStep = [](int Step) {
        if (Step == 3) NextStatusStep();
    };
    TPhoneLines lines;
    lines.LocalDeleted = QStringLiteral("Delete1 ");
    lines.RemoteDeleted = QStringLiteral("Delete2 ");
    lines.Matched = QStringLiteral("Add1 ");
    lines.NewLocal = QStringLiteral("Add2 ");
    lines.UnpairedDeleted = QStringLiteral("GTaskDelete2 ");
    lines.NewRemote = QStringLiteral("Add3 ");
    lines.NewDeleted = QStringLiteral("ToDoDelete2 ");
    lines.CopyLines = true;
    SetPhoneLines<TiPSTask>(k, Run, lines, [](const TiPSTask& t) { return t.ID(); });
    SetToDoRules(k, Run, ToDoSyncInfo, ListSyncInfo, batch);
    Reconcile::TReconcileRun<TToDoEntry, ::TSyncItems> run(*Run.FThreadParam);
    if (!run.Pass(std::move(k), toDos, ToDoSyncInfo).Run()) {
        ToDoSyncInfo.Clear();
        return false;
    }
    run.ApplyConflicts(PhoneConflicts(Run));
    return true;
}

} // namespace

void InstallIPhoneToDoReconciliation() {
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.RunToDoLists = &RunToDoLists;
    r.RunToDos = &RunToDos;
}
