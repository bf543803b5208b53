// The phone's task lists and tasks against the program's to-do lists and
// to-dos, with list membership and the parent hierarchy. New tasks go to
// the phone one by one, parents first, so a child can name its parent.
#include "core/db/DB.h"
#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/utils/Status.h"
#include "sync/iphone/iPSTask.h"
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

void AutoSyncToDos(TiPhoneSync& Run, TSyncInfoList& ToDoSyncInfo, TSyncInfoList& ListSyncInfo, TiPhoneNotSynced& NotSynced) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    Run.FToDos = std::make_unique<TToDoList>(*Run.FDB);
    TToDoList& toDos = static_cast<TToDoList&>(*Run.FToDos);
    Run.FNotSyncedRecords.clear();
    TKindHooks<TToDo, TiPSTask> h;
    TKindStep<TToDo, TiPSTask> step(Run, ToDoSyncInfo, h);
    h.idDatabase = ikToDos;
    h.StampItemType = itToDo;
    h.SendAtOnce = true;
    h.StartLine = QStringLiteral("ToDosSync");
    h.ItemsCountLabel = QStringLiteral("ToDosCount=");
    h.RowsCountLabel = QStringLiteral("SyncInfoCount=");
    h.PhoneCountLabel = QStringLiteral("TasksCount=");
    h.NewItemsLabel = QStringLiteral("NewItemsCount=");
    h.StoreLine = QStringLiteral("ToDosStore");
    h.EndLine = QStringLiteral("ToDosSync OK");
    h.Delete1Label = QStringLiteral("Delete1 ");
    h.Delete2Label = QStringLiteral("Delete2 ");
    h.Add1Label = QStringLiteral("Add1 ");
    h.Add2Label = QStringLiteral("Add2 ");
    h.PhoneDelete2Label = QStringLiteral("GTaskDelete2 ");
    h.Add3Label = QStringLiteral("Add3 ");
    h.Delete3Label = QStringLiteral("ToDoDelete2 ");
    h.CopyLines = true;
    h.CancelInThirdPass = true;
    h.NotSynced = &NotSynced;
    h.NotSyncedRecords = &Run.FNotSyncedRecords;
    TaskRecordHooks(h);
    // Parents before their children, in every pass that walks the list.
    h.Load = [&] {
        toDos.LoadAccount(1);
        toDos.SortByLevel(false);
    };
    h.AfterFirstPass = [] { NextStatusStep(); };
    h.ItemCount = [&] { return toDos.Count(); };
    h.Item = [&](qsizetype i) { return static_cast<TToDo*>(toDos.Get(i)); };
    h.RecordCount = [&] { return server.TasksCount(); };
    h.Record = [&](qsizetype i) { return server.GetTask(i); };
    h.Match = [&](const TiPSTask& r, TToDo& t) { return SameToDo(r, t, ListSyncInfo, ToDoSyncInfo); };
    h.ToPhone = [&](TToDo& t, TiPSTask& r) {
        ToDoToPhone(t, r, server, ListSyncInfo, ToDoSyncInfo);
        return true;
    };
    h.FromPhone = [&](TiPSTask& r, TToDo& t) { ToDoFromPhone(r, t, ListSyncInfo, ToDoSyncInfo); };
    h.AddItem = [&] { return toDos.AddNew(); };
    h.NewRecord = [&] { return server.NewTask(); };
    h.DeleteItem = [&](TToDo& t) { toDos.DeleteItem(&t, true, true); };
    h.Listed = [&](qint64, const TToDo* t) { return toDos.IndexOf(t) >= 0; };
    h.Store = [&] { toDos.Store(true); };
    h.List = [&]() -> TVexaItemList* { return &toDos; };
    h.ConflictTexts = [&](TiPSTask& r, ::TSyncItems& Conflict) {
        TToDoList scratch(*Run.FDB);
        TToDo* t = scratch.AddNew();
        ToDoFromPhone(r, *t, ListSyncInfo, ToDoSyncInfo);
        Conflict.Title2 = t->Title();
        Conflict.Text2 = t->GetFullText();
    };
    if (!step.Execute()) {
        ToDoSyncInfo.Clear();
        NotSynced.clear();
        Run.FNotSyncedRecords.clear();
    }
}

void SyncToDos(TiPhoneSync& Run, TSyncInfoList& ToDoSyncInfo, TSyncInfoList& ListSyncInfo, TiPhoneNotSynced& NotSynced) {
    if (!Run.FToDos) return;
    TToDoList& toDos = static_cast<TToDoList&>(*Run.FToDos);
    for (size_t i = 0; i < NotSynced.size() && i < Run.FNotSyncedRecords.size(); ++i) {
        if (NotSynced[i].Direction == 2) continue;
        auto* r = static_cast<TiPSTask*>(Run.FNotSyncedRecords[i]);
        const qsizetype row = ToDoSyncInfo.IndexOfSyncInfo(PhoneKey(r->ID()), false);
        if (row < 0) continue;
        auto* t = static_cast<TToDo*>(toDos.FindItem(ToDoSyncInfo[row]->idLocalRecord()));
        if (!t) continue;
        if (NotSynced[i].Direction != 0) {
            ToDoFromPhone(*r, *t, ListSyncInfo, ToDoSyncInfo);
        } else {
            ToDoToPhone(*t, *r, *Run.FiPhoneServer, ListSyncInfo, ToDoSyncInfo);
            ToDoSyncInfo[row]->PRecord = r;
        }
        ToDoSyncInfo[row]->Changed = true;
    }
    toDos.Store(false);
}

} // namespace

void InstallIPhoneToDoReconciliation() {
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.AutoSyncToDoList = &AutoSyncToDoList;
    r.AutoSyncToDos = &AutoSyncToDos;
    r.SyncToDos = &SyncToDos;
}
