#include "sync/toodledo/ToodledoSync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/FormatText.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateUtils.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/formats/RepeatRuleText.h"
#include "mail/transfer/auth/WebViewForm.h"
#include "sync/framework/LoadedStamps.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SynchrThread.h"
#include "sync/toodledo/Toodledo.h"
#include "sync/toodledo/ToodledoItems.h"

#include <QHash>
#include <cmath>
#include <unordered_set>

namespace {

constexpr qint32 dbTasks = -1;
constexpr qint32 dbNotes = -2;
constexpr qint32 dbNoteFolders = -3;
constexpr qint32 dbToDoFolders = -4;

void Log(const QString& Text) {
    AddLog(Text);
}

qint32 TitleHash(const QString& Title) {
    return qint32(quint64(TextHash64(Title)) & 0xFFFFFFFFu);
}

// The pairs of one kind. Rows left alone this run (one side gone, deletion
// not allowed) are dropped from the run but stay stored.
class TTldSyncInfoList : public TSyncInfoList {
public:
    TTldSyncInfoList(TDB& DB, qint32 Device, qint32 Database) : TSyncInfoList(DB, stToodledo) {
        Load(Device, Database);
    }
    void Drop(qsizetype Index) { FDropped.insert(Get(Index)); }
    bool Dropped(const TSyncInfo* Row) const { return FDropped.count(Row) > 0; }
    // The live row of a remote identifier (by its hash) or of a local item; null when none.
    TSyncInfo* ByRemote(qint64 idRecord) const { return Live(IndexOfSyncInfo(idRecord, false)); }
    TSyncInfo* ByLocal(qint64 idLocal) const { return Live(IndexOfSyncInfo(idLocal, true)); }
    // Whether a live row pairs the two, in either order.
    bool Pairs(qint64 A, qint64 B) const { return FindIDs(A, B); }

private:
    TSyncInfo* Live(qsizetype Index) const {
        if (Index < 0) return nullptr;
        TSyncInfo* r = Get(Index);
        return Dropped(r) ? nullptr : r;
    }
    std::unordered_set<const TSyncInfo*> FDropped;
};

// The new and changed rows of the items Stamps left out keep their stored
// state (a new one is kept as never in step).
void KeepRowsOfEdited(const TLoadedStamps& Stamps, TTldSyncInfoList& Rows, const std::function<void(qint64)>& Log) {
    for (qsizetype r = Rows.Count() - 1; r >= 0; --r) {
        TSyncInfo* row = Rows.Get(r);
        if (!Stamps.LeftOut(row->idLocalRecord()) || Rows.Dropped(row) || (!row->IsNew && !row->Changed)) continue;
        Log(row->idLocalRecord());
        TLoadedStamps::KeepPairOfEdited(Rows, *row);
    }
}

// The remote records of a pass, found by the hash of their ID (the last of
// a hash, as a search from the end finds it).
class TRemoteRecords {
public:
    void Add(const TTldRemoteRecord& R) {
        FByID.insert(R.idRecord, qsizetype(FItems.size()));
        FItems.push_back(R);
    }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TTldRemoteRecord& operator[](qsizetype I) { return FItems[size_t(I)]; }
    // -1 when none (or dropped).
    qsizetype IndexOf(qint64 idRecord) const {
        const qsizetype i = FByID.value(idRecord, -1);
        return i >= 0 && !FItems[size_t(i)].Dropped ? i : -1;
    }

private:
    std::vector<TTldRemoteRecord> FItems;
    QHash<qint64, qsizetype> FByID;
};

// The items of a pass that have no pair yet, searched by their title: a
// search from the last item that passes over other titles finds what a
// search over all of them would, without walking them all.
template <class T>
class TFreshItems {
public:
    void Add(const QString& Key, T* Item) {
        FByKey[Key].push_back(FItems.size());
        FItems.push_back(Item);
    }
    // From the last: the first item of Key that Accept takes, taken off.
    template <class F>
    T* Take(const QString& Key, F Accept) {
        const auto it = FByKey.find(Key);
        if (it == FByKey.end()) return nullptr;
        std::vector<size_t>& v = it.value();
        for (size_t i = v.size(); i-- > 0;) {
            T* item = FItems[v[i]];
            if (!Accept(item)) continue;
            FItems[v[i]] = nullptr;
            v.erase(v.begin() + qsizetype(i));
            return item;
        }
        return nullptr;
    }
    // The items left, in their order.
    std::vector<T*> Left() const {
        std::vector<T*> r;
        for (T* i : FItems)
            if (i) r.push_back(i);
        return r;
    }

private:
    std::vector<T*> FItems;
    QHash<QString, std::vector<size_t>> FByKey;
};

// What every pass of a run shares.
struct TRun {
    TDB& DB;
    qint32 Device;
    qint32 Account;
    TSyncDirection Dir;
    bool DeleteItems;
    TToodledo& Client;
    std::vector<TldSync::TSyncItems>& Conflicts;
    bool ExportPrivate = false;
    bool ToTrash = false;
    // The client's folders and tasks by the hash of their ID (the last one),
    // rebuilt when the client's lists changed size.
    QHash<qint64, TTldFolder*> Folders;
    int FoldersSeen = -1;
    QHash<qint64, TTldTask*> Tasks;

    TTldFolder* FolderOfHash(qint64 Hash) {
        if (FoldersSeen != Client.FoldersCount()) {
            Folders.clear();
            for (int i = 0; i < Client.FoldersCount(); ++i)
                Folders.insert(TextHash64(Client.GetFolder(i)->ID), Client.GetFolder(i));
            FoldersSeen = Client.FoldersCount();
        }
        return Folders.value(Hash, nullptr);
    }
    void IndexTasks() {
        Tasks.clear();
        for (int i = 0; i < Client.TasksCount(); ++i) Tasks.insert(TextHash64(Client.GetTask(i)->ID), Client.GetTask(i));
    }
};

// No loaded task and no loaded note lies in the folder.
bool TldFolderUnused(const TToodledo& Client, const TTldFolder& F) {
    for (int i = 0; i < Client.TasksCount(); ++i)
        if (Client.GetTask(i)->FolderID == F.ID) return false;
    for (int i = 0; i < Client.NotesCount(); ++i)
        if (Client.GetNote(i)->FolderID == F.ID) return false;
    return true;
}

// The record of a remote identifier's hash; -1 when none.
qsizetype TldIndexOfRemote(const TRemoteRecords& Records, qint64 idRecord) {
    return Records.IndexOf(idRecord);
}

bool Cancelled() {
    return StatusCancelled();
}

// Rethrows the running exception with the item named after a line break.
[[noreturn]] void RaiseFor(const QString& What, const QString& Name) {
    try {
        throw;
    } catch (const std::exception& e) {
        const auto* v = dynamic_cast<const EVexaError*>(&e);
        const QString text = v ? v->Message() : QString::fromLocal8Bit(e.what());
        throw EVexaError(text + QStringLiteral("\r\n") + What + Name);
    }
}

// ---- folders ---------------------------------------------------------------------------

// The folder on Toodledo of a local list or tree, "0" (no folder) when the
// list has no pairing or its folder is gone there (deleted on the service):
// the item then goes without a folder, with a log line, instead of failing
// every run until the folder is made again.
QString TldFolderIDOf(TRun& Run, const TTldSyncInfoList& FolderRows, qint64 idList, const QString& Current,
                      const QString& What) {
    const TSyncInfo* f = FolderRows.ByLocal(idList);
    if (f && TextHash64(Current) == f->idRecord()) return Current;
    if (TTldFolder* folder = f ? Run.FolderOfHash(f->idRecord()) : nullptr) return folder->ID;
    if (Current != QLatin1String("0")) Log(QStringLiteral("NoFolder ") + What);
    return QStringLiteral("0");
}

void TldFolderToTree(TTldFolder& Folder, TTreeInfo& List) {
    List.SetName(Folder.Title);
    if (Folder.Private) List.SetStatus(isPrivate);
}

void TldTreeToFolder(TTreeInfo& List, TTldFolder& Folder) {
    Folder.Title = List.GetName();
    try {
        Folder.Store();
    } catch (...) {
        RaiseFor(QStringLiteral("Folder: "), Folder.Title);
    }
}

void TldSyncFolders(TRun& Run, TTreeInfoList& Lists, TTldSyncInfoList& Rows) {
    Lists.LoadAccount(Run.Account);
    if (Lists.Count() == 0 && Run.Dir == sdFromVexa) {
        Lists.AddNew();
        Lists.Store(false);
    }
    TRemoteRecords records;
    for (int i = 0; i < Run.Client.FoldersCount(); ++i) {
        TTldFolder* f = Run.Client.GetFolder(i);
        records.Add({TextHash64(f->ID), Run.ExportPrivate || !f->Private, TitleHash(f->Title), f});
    }
    auto deleteFolder = [&](TTldFolder* F) {
        Log(QStringLiteral("Delete2 ") + F->ID);
        Run.Client.DeleteFolder(F);
        Run.FoldersSeen = -1;
    };
    for (qsizetype r = Rows.Count() - 1; r >= 0; --r) {
        TSyncInfo* row = Rows.Get(r);
        if (Rows.Dropped(row)) continue;
        const qsizetype ri = TldIndexOfRemote(records, row->idRecord());
        TVexaItem* list = Lists.FindItem(row->idLocalRecord());
        if (ri < 0) {
            if (!list || Run.Dir == sdFromVexa)
                Rows.Delete(r, false);
            else if (Run.DeleteItems && list->CanExport()) {
                Log(QStringLiteral("Delete1 %1").arg(list->idItem()));
                Lists.DeleteItem(list, Run.ToTrash, false);
                Rows.Delete(r, false);
            } else {
                Lists.Delete(Lists.IndexOfItem(list->idItem()));
                Rows.Drop(r);
            }
        } else if (!list) {
            TTldRemoteRecord& rec = records[ri];
            if (Run.Dir != sdToVexa) {
                auto* f = static_cast<TTldFolder*>(rec.Item);
                rec.Dropped = true;
                if (Run.DeleteItems && rec.Exportable && TldFolderUnused(Run.Client, *f)) {
                    deleteFolder(f);
                    Rows.Delete(r, false);
                } else
                    Rows.Drop(r);
            } else
                Rows.Delete(r, false);
        }
    }
    TFreshItems<TTreeInfo> fresh;
    for (qsizetype i = 0; i < Lists.Count(); ++i) {
        TTreeInfo* l = Lists.Get(i);
        if (l->CanExport() && !Rows.ByLocal(l->idItem())) fresh.Add(l->GetName(), l);
    }
    for (qsizetype i = 0; i < records.Count(); ++i) {
        TTldRemoteRecord& rec = records[i];
        if (rec.Dropped) continue;
        auto* f = static_cast<TTldFolder*>(rec.Item);
        TSyncInfo* row = Rows.ByRemote(rec.idRecord);
        if (!row) {
            if (TTreeInfo* same = fresh.Take(f->Title, [](TTreeInfo*) { return true; })) {
                Log(QStringLiteral("Add1 %1 %2").arg(same->idItem()).arg(f->ID));
                Rows.Add(rec.idRecord, same->idItem(), rec.Hash, QString(), QString());
            } else if (Run.Dir == sdFromVexa) {
                if (Run.DeleteItems && TldFolderUnused(Run.Client, *f)) {
                    rec.Dropped = true;
                    deleteFolder(f);
                }
            } else {
                TTreeInfo* l = Lists.AddNew();
                l->SetidAccount(Run.Account);
                TldFolderToTree(*f, *l);
                Log(QStringLiteral("Add3 %1 %2").arg(l->idItem()).arg(f->ID));
                Rows.Add(rec.idRecord, l->idItem(), rec.Hash, QString(), QString());
            }
            continue;
        }
        auto* l = static_cast<TTreeInfo*>(Lists.FindItem(row->idLocalRecord()));
        if (!l || !l->CanExport()) continue;
        const bool localChanged = l->LastChanged().Value() > row->LastChanged.Value();
        if (rec.Hash == row->Hash() && !localChanged) continue;
        if (Run.Dir == sdFromVexa || (Run.Dir == sd2Way && localChanged)) {
            Log(QStringLiteral("Copy0 %1").arg(l->idItem()));
            TldTreeToFolder(*l, *f);
        } else {
            Log(QStringLiteral("Copy1 %1").arg(f->ID));
            TldFolderToTree(*f, *l);
        }
        row->SetHash(rec.Hash);
        row->Changed = true;
    }
    for (TTreeInfo* l : fresh.Left()) {
        if (Run.Dir == sdToVexa) {
            if (Run.DeleteItems) Lists.DeleteItem(l, Run.ToTrash, false);
            continue;
        }
        TTldFolder* f = Run.Client.NewFolder();
        Run.FoldersSeen = -1;
        TldTreeToFolder(*l, *f);
        Log(QStringLiteral("Add2 %1 %2").arg(l->idItem()).arg(f->ID));
        Rows.Add(TextHash64(f->ID), l->idItem(), TitleHash(f->Title), QString(), QString());
    }
    Lists.Store(false);
    Rows.Store(true, false);
}

// ---- to-dos ----------------------------------------------------------------------------

struct TToDoPass {
    TRun& Run;
    TToDoList& ToDos;
    TTldSyncInfoList& FolderRows;
    TTldSyncInfoList* Rows = nullptr;
};

// Temporary: a to-do that only shows the task's version in the conflict
// list; nothing of it is stored.
void TldTaskToToDo(TToDoPass& P, TTldTask& Task, TToDo& ToDo, bool Temporary = false) {
    if (TSyncInfo* f = P.FolderRows.ByRemote(TextHash64(Task.FolderID))) ToDo.SetidList(qint32(f->idLocalRecord()));
    if (ToDo.idList() == 0) ToDo.SetidList(P.ToDos.GetDefaultidList());
    if (P.Run.Client.ProAccount()) {
        qint64 parent = 0;
        if (Task.Parent())
            if (TSyncInfo* r = P.Rows->ByRemote(TextHash64(Task.Parent()->ID))) parent = r->idLocalRecord();
        ToDo.SetidParent(parent);
    }
    ToDo.SetStartTime(Task.StartTime);
    ToDo.SetDueDate(Task.DueTime);
    ToDo.SetTitle(Task.Title);
    ToDo.SetText(Task.Note);
    if (Task.Completed)
        ToDo.SetCompletion(100);
    else if (ToDo.Completion() == 100)
        ToDo.SetCompletion(0);
    ToDo.SetCompleted(Task.CompletedTime);
    ToDo.SetPriority(Task.Priority - 1);
    ToDo.SetTags(Task.Tag);
    if (Task.Reminder != 0) {
        const TDateTime base = !Task.StartTime.IsEmpty() ? Task.StartTime : Task.DueTime;
        if (!base.IsEmpty()) ToDo.Reminder().SetTime(TDateTime(base.Value() - Task.Reminder / 1440.0));
    }
    if (Temporary) return;
    if (!Task.Repeating.isEmpty()) {
        TToDoRepeatInfo& info = ToDo.GetRepeatInfo();
        const TDateTime before = info.StartDate();
        try {
            info.SetStartDate(!Task.StartTime.IsEmpty() ? Task.StartTime : Task.DueTime);
            StrToRepeatInfo(Task.Repeating, info);
            info.Store(true);
        } catch (const std::exception&) {
            // The to-do keeps its rule; the text is logged for the user.
            info.SetStartDate(before);
            Log(QStringLiteral("Repeat rule not read: ") + Task.Repeating);
            LogCurrentException();
        }
    } else if (ToDo.IsRepeating())
        ToDo.GetRepeatInfo().Delete(true);
}

void TldToDoToTask(TToDoPass& P, TToDo& ToDo, TTldTask& Task) {
    Task.FolderID = TldFolderIDOf(P.Run, P.FolderRows, ToDo.idList(), Task.FolderID,
                                  QStringLiteral("Task: ") + ToDo.GetShortText());
    if (ToDo.idParent() != 0 && ToDo.GetLevel() < 2) {
        if (TSyncInfo* r = P.Rows->ByLocal(ToDo.idParent())) {
            if (TTldTask* parent = P.Run.Tasks.value(r->idRecord(), nullptr)) Task.SetParent(parent);
        } else
            Task.SetParent(nullptr);
    } else
        Task.SetParent(nullptr);
    Task.StartTime = ToDo.StartTime();
    Task.DueTime = ToDo.GetDueDate();
    Task.Title = ToDo.Title();
    Task.Note = ToDo.Text();
    Task.Completed = ToDo.Completion() == 100;
    Task.Priority = qint8(ToDo.Priority() + 1);
    Task.Tag = ToDo.GetTags();
    const TDateTime remind = ToDo.Reminder().Time();
    if (!remind.IsEmpty()) {
        const TDateTime base = !ToDo.StartTime().IsEmpty() ? ToDo.StartTime() : ToDo.EndTime();
        if (!base.IsEmpty()) Task.Reminder = int(std::nearbyint((base.Value() - remind.Value()) * 1440.0));
    }
    if (ToDo.IsRepeating()) {
        TToDoRepeatInfo& info = ToDo.GetRepeatInfo();
        info.Load();
        Task.Repeating = RepeatInfoToStr(info, 0);
    } else
        Task.Repeating.clear();
    try {
        Task.Store();
    } catch (...) {
        RaiseFor(QStringLiteral("Task: "), ToDo.GetShortText());
    }
    P.Run.Tasks.insert(TextHash64(Task.ID), &Task);
}

bool TldSameTask(TToDoPass& P, TTldTask& Task, TToDo& ToDo) {
    if (Task.StartTime != ToDo.StartTime() || Task.DueTime != ToDo.GetDueDate() || Task.Title != ToDo.Title())
        return false;
    if (Task.FolderID != QLatin1String("0") && !P.FolderRows.Pairs(ToDo.idList(), TextHash64(Task.FolderID)))
        return false;
    if ((ToDo.idParent() != 0 || Task.ParentID != QLatin1String("0")) &&
        !P.Rows->Pairs(ToDo.idParent(), TextHash64(Task.ParentID)))
        return false;
    return true;
}

// False when cancelled (the transaction is rolled back, nothing stored).
bool TldSyncToDos(TRun& Run, TToDoList& ToDos, TTldSyncInfoList& FolderRows) {
    SetStatusText(GetLangStr(1033));
    SetStatusSteps(7);
    {
        TToDoListInfoList lists(Run.DB);
        TldSyncFolders(Run, lists, FolderRows);
    }
    NextStatusStep();
    TTldSyncInfoList rows(Run.DB, Run.Device, dbTasks);
    ToDos.SetDefaultidAccount(Run.Account);
    ToDos.LoadAccount(Run.Account);
    ToDos.SortByLevel(false);
    ToDos.BlockRepeat = true;
    // A to-do edited in the program while the pass holds Toodledo's change
    // keeps the edit; the next run sees both sides changed.
    TLoadedStamps stamps;
    stamps.Keep(ToDos);
    TToDoPass P{Run, ToDos, FolderRows, &rows};
    TRemoteRecords records;
    for (int i = 0; i < Run.Client.TasksCount(); ++i) {
        TTldTask* t = Run.Client.GetTask(i);
        records.Add({TextHash64(t->ID), false, 0, t});
    }
    Run.IndexTasks();
    NextStatusStep();
    TWriteTransaction tr(Run.DB);
    auto deleteTask = [&](TTldRemoteRecord& Rec) {
        auto* t = static_cast<TTldTask*>(Rec.Item);
        Rec.Dropped = true;
        Run.Tasks.remove(Rec.idRecord);
        Log(QStringLiteral("Delete2 ") + t->ID);
        t->Delete();
    };

    const qsizetype rowCount = rows.Count();
    for (qsizetype r = rows.Count() - 1; r >= 0; --r) {
        TSyncInfo* row = rows.Get(r);
        const qsizetype ri = TldIndexOfRemote(records, row->idRecord());
        TVexaItem* todo = ToDos.FindItem(row->idLocalRecord());
        if (ri < 0) {
            if (!todo)
                rows.Delete(r, true);
            else if (Run.Dir != sdFromVexa) {
                if (Run.DeleteItems && todo->CanExport()) {
                    Log(QStringLiteral("Delete1 %1").arg(todo->idItem()));
                    ToDos.DeleteItem(todo, Run.ToTrash, true);
                    rows.Delete(r, true);
                } else {
                    ToDos.Delete(ToDos.IndexOfItem(todo->idItem()));
                    rows.Drop(r);
                }
            } else
                rows.Delete(r, true);
        } else if (!todo) {
            if (Run.Dir != sdToVexa) {
                if (Run.DeleteItems) {
                    deleteTask(records[ri]);
                    rows.Delete(r, true);
                } else {
                    records[ri].Dropped = true;
                    rows.Drop(r);
                }
            } else
                rows.Delete(r, true);
        }
        SetStatusPos(int(rowCount - r), int(rowCount));
        if (Cancelled()) return false;
    }
    TFreshItems<TToDo> candidates;
    for (qsizetype i = 0; i < ToDos.Count(); ++i) {
        TToDo* t = ToDos.Get(i);
        if (t->CanExport() && !rows.ByLocal(t->idItem())) candidates.Add(t->Title(), t);
    }
    NextStatusStep();

    for (qsizetype i = 0; i < records.Count(); ++i) {
        TTldRemoteRecord& rec = records[i];
        if (rec.Dropped) continue;
        auto* task = static_cast<TTldTask*>(rec.Item);
        if (TSyncInfo* row = rows.ByRemote(rec.idRecord)) {
            auto* todo = static_cast<TToDo*>(ToDos.FindItem(row->idLocalRecord()));
            if (todo && todo->CanExport()) {
                const double R = UTCToLocal(task->Modified).Value();
                const double S = row->LastChanged.Value();
                const double L = todo->LastChanged().Value();
                if (R - S <= TldChangeMargin) {
                    if (L > S) {
                        if (Run.Dir != sdToVexa) {
                            Log(QStringLiteral("Copy0 %1").arg(todo->idItem()));
                            TldToDoToTask(P, *todo, *task);
                        } else {
                            Log(QStringLiteral("Copy2 %1").arg(task->ID));
                            TldTaskToToDo(P, *task, *todo);
                        }
                        row->Changed = true;
                    }
                } else if (L <= S || Run.Dir != sd2Way) {
                    if (Run.Dir == sdFromVexa) {
                        Log(QStringLiteral("Copy3 %1").arg(todo->idItem()));
                        TldToDoToTask(P, *todo, *task);
                    } else {
                        Log(QStringLiteral("Copy1 %1").arg(task->ID));
                        TldTaskToToDo(P, *task, *todo);
                    }
                    row->Changed = true;
                } else if (!Settings::Sync::ConflictReplace.Get()) {
                    Log(QStringLiteral("Copy4 %1 %2").arg(todo->idItem()).arg(task->ID));
                    TldSync::TSyncItems c;
                    c.Item1 = todo;
                    TToDo* temp = ToDos.AddNew();
                    TldTaskToToDo(P, *task, *temp, true);
                    c.Title2 = temp->GetShortText();
                    c.Text2 = temp->GetFullText();
                    ToDos.Delete(ToDos.IndexOfItem(temp->idItem()));
                    c.LastChanged2 = TDateTime(R);
                    c.Task = task;
                    Run.Conflicts.push_back(c);
                } else {
                    if (L <= R) {
                        Log(QStringLiteral("Copy5 %1").arg(task->ID));
                        TldTaskToToDo(P, *task, *todo);
                    } else {
                        Log(QStringLiteral("Copy6 %1").arg(todo->idItem()));
                        TldToDoToTask(P, *todo, *task);
                    }
                    row->Changed = true;
                }
            }
        } else {
            if (TToDo* same = candidates.Take(task->Title, [&](TToDo* T) { return TldSameTask(P, *task, *T); })) {
                Log(QStringLiteral("Add1 %1 %2").arg(same->idItem()).arg(task->ID));
                rows.Add(rec.idRecord, same->idItem(), 0, QString(), QString());
            } else if (Run.Dir == sdFromVexa) {
                if (Run.DeleteItems) deleteTask(rec);
            } else {
                TToDo* todo = ToDos.AddNew();
                TldTaskToToDo(P, *task, *todo);
                Log(QStringLiteral("Add3 %1 %2").arg(todo->idItem()).arg(task->ID));
                rows.Add(rec.idRecord, todo->idItem(), 0, QString(), QString());
            }
        }
        SetStatusPos(int(i + 1), int(records.Count()));
        if (Cancelled()) return false;
    }
    NextStatusStep();

    const std::vector<TToDo*> fresh = candidates.Left();
    for (size_t i = 0; i < fresh.size(); ++i) {
        TToDo* todo = fresh[i];
        if (Run.Dir == sdToVexa) {
            if (Run.DeleteItems) ToDos.DeleteItem(todo, Run.ToTrash, true);
        } else {
            TTldTask* task = Run.Client.NewTask();
            TldToDoToTask(P, *todo, *task);
            Log(QStringLiteral("Add2 %1 %2").arg(todo->idItem()).arg(task->ID));
            rows.Add(TextHash64(task->ID), todo->idItem(), 0, QString(), QString());
        }
        SetStatusPos(int(i + 1), int(fresh.size()));
        if (Cancelled()) return false;
    }
    NextStatusStep();
    stamps.LeaveOutEdited(ToDos);
    KeepRowsOfEdited(stamps, rows, [](qint64 ID) { Log(QStringLiteral("EditedMeanwhile %1").arg(ID)); });
    ToDos.Store(true);
    tr.Commit();
    rows.Store(true, false);
    NextStatusStep();
    return true;
}

// ---- notes -----------------------------------------------------------------------------

struct TNotePass {
    TRun& Run;
    TNoteList& Notes;
    TTldSyncInfoList& FolderRows;
};

void TldRemoteNoteToNote(TNotePass& P, TTldNote& Remote, TNote& Note) {
    if (TSyncInfo* f = P.FolderRows.ByRemote(TextHash64(Remote.FolderID))) Note.SetidTree(qint32(f->idLocalRecord()));
    if (Note.idTree() == 0) Note.SetidTree(P.Notes.GetDefaultidTree());
    Note.SetTitle(Remote.Title);
    if (Note.Tabs().Count() == 0) Note.Tabs().AddNew();
    if (Remote.Private) Note.SetStatus(isPrivate);
    Note.Tabs().Get(0)->SetText(Remote.Text);
}

void TldNoteToRemoteNote(TNotePass& P, TNote& Note, TTldNote& Remote) {
    Remote.FolderID = TldFolderIDOf(P.Run, P.FolderRows, Note.idTree(), Remote.FolderID,
                                    QStringLiteral("Note: ") + Note.Title());
    Remote.Title = Note.Title();
    Remote.Text = Note.Tabs().Count() > 0 ? QString(Note.Tabs().Get(0)->Text()).replace(u'\t', QStringLiteral("    "))
                                          : QString();
    Remote.Private = Note.GetStatus() == isPrivate;
    try {
        Remote.Store();
    } catch (...) {
        RaiseFor(QStringLiteral("Note: "), Note.Title());
    }
}

bool TldSameNote(TNotePass& P, TTldNote& Remote, TNote& Note) {
    return Note.Title() == Remote.Title && P.FolderRows.Pairs(Note.idTree(), TextHash64(Remote.FolderID));
}

// False when cancelled (what was done stays).
bool TldSyncNotes(TRun& Run, TNoteList& Notes, TTldSyncInfoList& FolderRows) {
    SetStatusText(GetLangStr(1031));
    SetStatusSteps(7);
    {
        TNoteTreeInfoList trees(Run.DB);
        TldSyncFolders(Run, trees, FolderRows);
    }
    NextStatusStep();
    TTldSyncInfoList rows(Run.DB, Run.Device, dbNotes);
    Notes.SetDefaultidAccount(Run.Account);
    Notes.LoadAccount(Run.Account);
    Notes.LoadTabs(false, 0);
    Notes.SortByLevel(false);
    // A note or its page edited in the program while the pass holds
    // Toodledo's change keeps the edit.
    TLoadedStamps noteStamps, pageStamps;
    noteStamps.Keep(Notes);
    for (qsizetype i = 0; i < Notes.Count(); ++i) pageStamps.Keep(Notes.Get(i)->Tabs());
    TNotePass P{Run, Notes, FolderRows};
    TRemoteRecords records;
    for (int i = 0; i < Run.Client.NotesCount(); ++i) {
        TTldNote* n = Run.Client.GetNote(i);
        records.Add({TextHash64(n->ID), Run.ExportPrivate || !n->Private, 0, n});
    }
    NextStatusStep();
    auto deleteRemote = [&](TTldRemoteRecord& Rec) {
        auto* n = static_cast<TTldNote*>(Rec.Item);
        Rec.Dropped = true;
        Log(QStringLiteral("Delete2 ") + n->ID);
        n->Delete();
    };
    const qsizetype rowCount = rows.Count();
    for (qsizetype r = rows.Count() - 1; r >= 0; --r) {
        TSyncInfo* row = rows.Get(r);
        const qsizetype ri = TldIndexOfRemote(records, row->idRecord());
        TVexaItem* note = Notes.FindItem(row->idLocalRecord());
        if (ri < 0) {
            if (!note)
                rows.Delete(r, false);
            else if (Run.Dir != sdFromVexa) {
                if (Run.DeleteItems && note->CanExport()) {
                    Log(QStringLiteral("Delete1 %1").arg(note->idItem()));
                    Notes.DeleteItem(note, Run.ToTrash, false);
                    rows.Delete(r, false);
                } else {
                    Notes.Delete(Notes.IndexOfItem(note->idItem()));
                    rows.Drop(r);
                }
            } else
                rows.Delete(r, false);
        } else if (!note) {
            if (Run.Dir != sdToVexa) {
                if (Run.DeleteItems && records[ri].Exportable) {
                    deleteRemote(records[ri]);
                    rows.Delete(r, false);
                } else {
                    records[ri].Dropped = true;
                    rows.Drop(r);
                }
            } else
                rows.Delete(r, false);
        }
        SetStatusPos(int(rowCount - r), int(rowCount));
        if (Cancelled()) return false;
    }
    TFreshItems<TNote> candidates;
    for (qsizetype i = 0; i < Notes.Count(); ++i) {
        TNote* n = Notes.Get(i);
        if (n->CanExport() && !rows.ByLocal(n->idItem())) candidates.Add(n->Title(), n);
    }
    NextStatusStep();
    for (qsizetype i = 0; i < records.Count(); ++i) {
        TTldRemoteRecord& rec = records[i];
        if (rec.Dropped || !rec.Exportable) continue;
        auto* remote = static_cast<TTldNote*>(rec.Item);
        if (TSyncInfo* row = rows.ByRemote(rec.idRecord)) {
            auto* note = static_cast<TNote*>(Notes.FindItem(row->idLocalRecord()));
            if (note && note->CanExport()) {
                const double R = UTCToLocal(remote->Modified).Value();
                const double S = row->LastChanged.Value();
                const double L = note->LastChanged().Value();
                if (R - S <= TldChangeMargin) {
                    if (L > S) {
                        if (Run.Dir != sdToVexa) {
                            Log(QStringLiteral("Copy0 %1").arg(note->idItem()));
                            TldNoteToRemoteNote(P, *note, *remote);
                        } else {
                            Log(QStringLiteral("Copy2 %1").arg(remote->ID));
                            TldRemoteNoteToNote(P, *remote, *note);
                        }
                        row->Changed = true;
                    }
                } else if (L <= S || Run.Dir != sd2Way) {
                    if (Run.Dir == sdFromVexa) {
                        Log(QStringLiteral("Copy3 %1").arg(note->idItem()));
                        TldNoteToRemoteNote(P, *note, *remote);
                    } else {
                        Log(QStringLiteral("Copy1 %1").arg(remote->ID));
                        TldRemoteNoteToNote(P, *remote, *note);
                    }
                    row->Changed = true;
                } else if (!Settings::Sync::ConflictReplace.Get()) {
                    Log(QStringLiteral("Copy4 %1 %2").arg(note->idItem()).arg(remote->ID));
                    TldSync::TSyncItems c;
                    c.Item1 = note;
                    c.Title2 = remote->Title;
                    c.Text2 = remote->Title + QStringLiteral("\r\n") + remote->Text;
                    c.LastChanged2 = TDateTime(R);
                    c.Note = remote;
                    Run.Conflicts.push_back(c);
                } else {
                    if (L <= R) {
                        Log(QStringLiteral("Copy5 %1").arg(remote->ID));
                        TldRemoteNoteToNote(P, *remote, *note);
                    } else {
                        Log(QStringLiteral("Copy6 %1").arg(note->idItem()));
                        TldNoteToRemoteNote(P, *note, *remote);
                    }
                    row->Changed = true;
                }
            }
        } else {
            if (TNote* same = candidates.Take(remote->Title, [&](TNote* N) { return TldSameNote(P, *remote, *N); })) {
                Log(QStringLiteral("Add1 %1 %2").arg(same->idItem()).arg(remote->ID));
                rows.Add(rec.idRecord, same->idItem(), 0, QString(), QString());
            } else if (Run.Dir == sdFromVexa) {
                if (Run.DeleteItems) deleteRemote(rec);
            } else {
                TNote* note = Notes.AddNew();
                TldRemoteNoteToNote(P, *remote, *note);
                Log(QStringLiteral("Add3 %1 %2").arg(note->idItem()).arg(remote->ID));
                rows.Add(rec.idRecord, note->idItem(), 0, QString(), QString());
            }
        }
        SetStatusPos(int(i + 1), int(records.Count()));
        if (Cancelled()) return false;
    }
    NextStatusStep();
    const std::vector<TNote*> fresh = candidates.Left();
    for (size_t i = 0; i < fresh.size(); ++i) {
        TNote* note = fresh[i];
        if (Run.Dir == sdToVexa) {
            if (Run.DeleteItems) Notes.DeleteItem(note, Run.ToTrash, false);
        } else {
            TTldNote* remote = Run.Client.NewNote();
            TldNoteToRemoteNote(P, *note, *remote);
            Log(QStringLiteral("Add2 %1 %2").arg(note->idItem()).arg(remote->ID));
            rows.Add(TextHash64(remote->ID), note->idItem(), 0, QString(), QString());
        }
        SetStatusPos(int(i + 1), int(fresh.size()));
        if (Cancelled()) return false;
    }
    NextStatusStep();
    TWriteTransaction tr(Run.DB);
    noteStamps.LeaveOutEdited(Notes);
    for (qsizetype i = Notes.Count() - 1; i >= 0; --i) {
        TNote* note = Notes.Get(i);
        // The text is the page's: a note whose page was edited goes with it.
        if (!pageStamps.LeaveOutEdited(note->Tabs()).isEmpty()) noteStamps.LeaveOut(Notes, note->idItem());
    }
    KeepRowsOfEdited(noteStamps, rows, [](qint64 ID) { Log(QStringLiteral("EditedMeanwhile %1").arg(ID)); });
    Notes.Store(true);
    tr.Commit();
    rows.Store(true, false);
    NextStatusStep();
    return true;
}

// ---- conflicts ---------------------------------------------------------------------------

void TldResolveToDoConflicts(TRun& Run, TToDoList& ToDos, TTldSyncInfoList& FolderRows) {
    std::unique_ptr<TTldSyncInfoList> rows;
    TToDoPass P{Run, ToDos, FolderRows};
    for (TldSync::TSyncItems& c : Run.Conflicts) {
        if (!c.Task || c.Direction == 2) continue;
        if (!rows) {
            SetStatusText(GetLangStr(1033));
            rows = std::make_unique<TTldSyncInfoList>(Run.DB, Run.Device, dbTasks);
            P.Rows = rows.get();
            Run.IndexTasks();
        }
        TSyncInfo* row = rows->ByRemote(TextHash64(c.Task->ID));
        if (!row) continue;
        auto* todo = static_cast<TToDo*>(std::get<TVexaItem*>(c.Item1));
        if (c.Direction == 0)
            TldToDoToTask(P, *todo, *c.Task);
        else
            TldTaskToToDo(P, *c.Task, *todo);
        row->Changed = true;
    }
    if (rows) rows->Store(true, false);
}

void TldResolveNoteConflicts(TRun& Run, TNoteList& Notes, TTldSyncInfoList& FolderRows) {
    std::unique_ptr<TTldSyncInfoList> rows;
    TNotePass P{Run, Notes, FolderRows};
    for (TldSync::TSyncItems& c : Run.Conflicts) {
        if (!c.Note || c.Direction == 2) continue;
        if (!rows) {
            SetStatusText(GetLangStr(1031));
            rows = std::make_unique<TTldSyncInfoList>(Run.DB, Run.Device, dbNotes);
        }
        TSyncInfo* row = rows->ByRemote(TextHash64(c.Note->ID));
        if (!row) continue;
        auto* note = static_cast<TNote*>(std::get<TVexaItem*>(c.Item1));
        if (c.Direction == 0)
            TldNoteToRemoteNote(P, *note, *c.Note);
        else
            TldRemoteNoteToNote(P, *c.Note, *note);
        row->Changed = true;
    }
    if (rows) rows->Store(true, false);
}

} // namespace

// ---- the run -------------------------------------------------------------------------------

void TldSetupClient(TToodledo& Client) {
    Client.AppID = Settings::CloudApps::ToodledoAppID.Get();
    Client.AppSecret = Settings::CloudApps::ToodledoAppSecret.Get();
    namespace Px = UIValues::Proxy;
    const int port = Px::Port.Get();
    Client.SetProxyServer(Px::Host.Get());
    Client.SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
    Client.SetProxyUsername(Px::Username.Get());
    Client.SetProxyPassword(Px::Password.Get());
    // -1 (none chosen) is no proxy type: taken as none, never cast.
    const int proxyType = Px::Type.Get();
    Client.SetProxyType(proxyType >= ptHTTP && proxyType <= ptSocks5 ? TProxyType(proxyType) : ptNone);
}

void ToodledoSyncRun(TDB& DB, TThreadParam& Param, const TTldConflictHandler& ConflictHandler,
                     const TTldCodeHandler& CodeRequest) {
    Log(QStringLiteral("Start Sync %1  %2").arg(Param.Name()).arg(Param.idThreadParam()));
    ShowStatus(Param.Name(), 0, true);
    SetStatusText(GetLangStr(1034));
    // The run's log, closed with the run when it is this run's own.
    std::unique_ptr<TThreadLog> ownLog;
    TThreadLog* log = nullptr;
    if (Settings::Sync::FullLogs.Get()) {
        log = CurrentThreadLog();
        if (!log) ownLog.reset(log = GetThreadLog(QStringLiteral("ToodledoSync")));
    }
    struct THide {
        ~THide() { HideStatus(); }
    } hide;

    TToodledo client;
    if (log) client.OnLog = [log](const QString& Text) { log->Add(Text); };
    TldSetupClient(client);
    if (CodeRequest) client.OnAuthorizationCodeRequest = CodeRequest;
    const QString storedAccess = Param.Params().Values(QStringLiteral("AccessToken"));
    const QString storedRefresh = Param.Params().Values(QStringLiteral("RefreshToken"));
    client.AccessToken = storedAccess;
    client.SetRefreshToken(storedRefresh);
    // The service may have rotated the refresh token even when the run then
    // fails: the pair in hand goes back whenever it is not the stored one.
    auto writeTokens = [&] {
        if (client.AccessToken == storedAccess && client.RefreshToken() == storedRefresh) return;
        Param.Params().SetValue(QStringLiteral("AccessToken"), client.AccessToken);
        Param.Params().SetValue(QStringLiteral("RefreshToken"), client.RefreshToken());
        Param.SetModified(true);
        Param.Store(false);
    };
    try {
        client.Connect();
    } catch (const std::exception&) {
        LogCurrentException();
        try {
            writeTokens();
        } catch (const std::exception&) {
            LogCurrentException();
        }
        throw;
    }

    std::vector<TldSync::TSyncItems> conflicts;
    try {
        const TItemTypes types = Param.ItemTypes();
        const bool notes = types & ItemTypeBit(itNote);
        const bool todos = types & ItemTypeBit(itToDo);
        if (notes || todos) {
            client.LoadFolders();
            client.LoadTasks();
            client.LoadNotes();
        }
        const qint32 account = Param.Params().Values(QStringLiteral("SyncCalendars")) == QLatin1String("1")
                                   ? EnsureAccount(DB, Param.idThreadParam(), Param.Name())
                                   : 1;
        TRun run{DB, Param.idThreadParam(), account, Param.Direction(), Param.DeleteItems(), client, conflicts};
        run.ExportPrivate = Settings::Options::ExportPrivate.Get();
        run.ToTrash = Settings::Trash::Enabled.Get();

        TNoteList noteList(DB);
        TToDoList todoList(DB);
        std::unique_ptr<TTldSyncInfoList> noteFolders, todoFolders;
        bool cancelled = false;
        if (notes) {
            noteFolders = std::make_unique<TTldSyncInfoList>(DB, run.Device, dbNoteFolders);
            cancelled = !TldSyncNotes(run, noteList, *noteFolders);
        }
        if (!cancelled && !Cancelled() && todos) {
            todoFolders = std::make_unique<TTldSyncInfoList>(DB, run.Device, dbToDoFolders);
            cancelled = !TldSyncToDos(run, todoList, *todoFolders);
        }
        if (!cancelled && !Cancelled() && !conflicts.empty()) {
            std::vector<::TSyncItems> shown(conflicts.begin(), conflicts.end());
            const bool confirmed = ConflictHandler && ConflictHandler(shown);
            for (size_t i = 0; i < conflicts.size(); ++i) conflicts[i].Direction = shown[i].Direction;
            if (confirmed) {
                if (notes) {
                    TldResolveNoteConflicts(run, noteList, *noteFolders);
                    noteList.Store(false);
                }
                if (todos) {
                    TWriteTransaction tr(DB);
                    TldResolveToDoConflicts(run, todoList, *todoFolders);
                    todoList.Store(true);
                    tr.Commit();
                }
            }
        }
        Log(QStringLiteral("Sync OK"));
    } catch (const std::exception&) {
        LogCurrentException();
        if (DB.InTransaction(1)) DB.RollbackTransaction(1);
        try {
            writeTokens();
        } catch (const std::exception&) {
            LogCurrentException();
        }
        throw;
    }
    writeTokens();
}

void ToodledoSync(TDB& DB, TThreadParam& ThreadParam, TSynchrThread& Thread) {
    ToodledoSyncRun(
        DB, ThreadParam,
        [&](std::vector<::TSyncItems>& Items) {
            return Thread.SynchrItems(Items, Format(GetLangStr(1208), {ThreadParam.Name()}), GetLangStr(1201));
        },
        [&](const QString& URL, QString& Code) {
            // The sign-in window on the user-interface thread; a stop of the
            // run or a window closed without a code is a failed sign-in, and
            // no second window follows.
            Thread.CallInUserInterface([&] {
                TWebViewForm form(wvToodledo, URL);
                if (form.exec() == QDialog::Accepted) Code = form.FCode;
            });
            if (Code.isEmpty()) throw EVexaError(QStringLiteral("Authorization failed"));
        });
}

void ToodledoSignIn(QString& AccessToken, QString& RefreshToken) {
    TToodledo client;
    TldSetupClient(client);
    client.AccessToken = AccessToken;
    client.SetRefreshToken(RefreshToken);
    client.GetTokens(QString());
    AccessToken = client.AccessToken;
    RefreshToken = client.RefreshToken();
}

void InstallToodledo() {
    TSyncAdapters::Register(stToodledo, [](TDB& DB, TThreadParam& Profile, TSynchrThread& Thread) {
        ToodledoSync(DB, Profile, Thread);
    });
}
