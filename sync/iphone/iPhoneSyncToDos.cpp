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

template <class TItem, class TRecord> void TaskRecordHooks(TKindHooks<TItem, TRecord>& h) {
    h.Key = [](const TRecord& r) { return PhoneKey(r.ID()); };
    h.RecordChanged = [](const TRecord& r) { return r.UpdatedTime(); };
    h.PhoneID = [](const TRecord& r) { return r.ID(); };
    h.Confirmed = [](const TRecord& r) { return r.Error() == 0 && !r.ID().isEmpty() && !r.Updated(); };
    h.DeleteRecord = [](TRecord& r) { r.Delete(true); };
    h.ItemChanged = [](const TItem& i) { return i.LastChanged(); };
    h.MayExport = [](const TItem& i) { return i.CanExport(); };
    h.LocalID = [](const TItem& i) { return i.idItem(); };
}

void AutoSyncToDoList(TiPhoneSync& Run, TSyncInfoList& ListSyncInfo) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    TToDoListInfoList lists(*Run.FDB);
    TKindHooks<TTreeInfo, TiPSTaskList> h;
    TKindStep<TTreeInfo, TiPSTaskList> step(Run, ListSyncInfo, h);
    h.idDatabase = ikToDoLists;
    h.StampItemType = itToDoList;
    h.StartLine = QStringLiteral("Sync ToDoLists");
    h.ItemsCountLabel = QStringLiteral("ToDoListsCount=");
    h.RowsCountLabel = QStringLiteral("SyncInfoCount=");
    h.PhoneCountLabel = QStringLiteral("TaskListsCount=");
    h.StoreLine = QStringLiteral("ToDoListStore");
    h.EndLine = QStringLiteral("Sync ToDoLists OK");
    h.CancelInThirdPass = true;
    TaskRecordHooks(h);
    h.Load = [&] { lists.LoadAccount(1); };
    h.ItemCount = [&] { return lists.Count(); };
    h.Item = [&](qsizetype i) { return static_cast<TTreeInfo*>(lists.Get(i)); };
    h.RecordCount = [&] { return server.TaskListsCount(); };
    h.Record = [&](qsizetype i) { return server.GetTaskList(i); };
    h.Match = [](const TiPSTaskList& r, TTreeInfo& l) { return l.GetName() == r.Title(); };
    h.ToPhone = [](TTreeInfo& l, TiPSTaskList& r) {
        r.SetTitle(l.GetName());
        r.Store(true);
        return true;
    };
    h.FromPhone = [](TiPSTaskList& r, TTreeInfo& l) { l.SetName(r.Title()); };
    h.AddItem = [&] { return lists.AddNew(); };
    h.NewRecord = [&] { return server.NewTaskList(); };
    h.DeleteItem = [&](TTreeInfo& l) { lists.DeleteItem(&l, true, true); };
    h.Listed = [&](qint64, const TTreeInfo* l) { return lists.IndexOf(l) >= 0; };
    h.Store = [&] { lists.Store(true); };
    // No conflicts for lists: a change on both sides goes the database's way.
    h.Paired = [&](TiPSTaskList& r, TSyncInfo& Row, const TiPhoneItemInfo&) {
        auto* l = static_cast<TTreeInfo*>(lists.FindItem(Row.idLocalRecord()));
        if (!l || !l->CanExport()) return true;
        const bool phone = PhoneChanged(r.UpdatedTime(), Row.LastChanged);
        const bool database = DatabaseChanged(l->LastChanged(), Row.LastChanged);
        if (!phone && !database) return true;
        if (Run.FDirection == sdFromVexa || (Run.FDirection == sd2Way && database)) {
            h.ToPhone(*l, r);
            Row.PRecord = &r;
        } else {
            h.FromPhone(r, *l);
        }
        Row.Changed = true;
        return true;
    };
    if (!step.Execute()) ListSyncInfo.Clear();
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
    r.AutoSyncToDoList = &AutoSyncToDoList;
    r.RunToDos = &RunToDos;
}
