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
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SynchrThread.h"
#include "sync/toodledo/Toodledo.h"
#include "sync/toodledo/ToodledoItems.h"

#include <QHash>
#include <cmath>
#include <memory>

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

// The pairs of one kind, looked up by the converters (a folder's list, a
// task's parent).
class TTldSyncInfoList : public TSyncInfoList {
public:
    // Empty until its pass loads it.
    explicit TTldSyncInfoList(TDB& DB) : TSyncInfoList(DB, stToodledo) {}
    // The row of a remote identifier (by its hash) or of a local item; null when none.
    TSyncInfo* ByRemote(qint64 idRecord) const { return Row(IndexOfSyncInfo(idRecord, false)); }
    TSyncInfo* ByLocal(qint64 idLocal) const { return Row(IndexOfSyncInfo(idLocal, true)); }
    // Whether a row pairs the two, in either order.
    bool Pairs(qint64 A, qint64 B) const { return FindIDs(A, B); }

private:
    TSyncInfo* Row(qsizetype Index) const { return Index < 0 ? nullptr : Get(Index); }
};

// A folder, task or note of the account as the reconcile passes see it: the
// hash of its ID and the client's object (the client owns it).
struct TTldEntry {
    qint64 ID = 0;
    TTldFolder* Folder = nullptr;
    TTldTask* Task = nullptr;
    TTldNote* Note = nullptr;
    // The service's ID as the log lines show it.
    QString Name() const { return Folder ? Folder->ID : Task ? Task->ID : Note ? Note->ID : QString(); }
};

using TTldKind = Reconcile::TPassKind<TTldEntry, TldSync::TSyncItems>;
using TTldRun = Reconcile::TReconcileRun<TTldEntry, TldSync::TSyncItems>;

// The adapter's log lines of the single actions.
QString TldActionLine(Reconcile::TAction Action, qint64 Local, const TTldEntry* Remote) {
    using A = Reconcile::TAction;
    const QString remote = Remote ? Remote->Name() : QString();
    switch (Action) {
    case A::LocalDeleted:
        return QStringLiteral("Delete1 %1").arg(Local);
    case A::RemoteDeleted:
    case A::UnpairedDeleted:
        return QStringLiteral("Delete2 ") + remote;
    case A::Matched:
        return QStringLiteral("Add1 %1 %2").arg(Local).arg(remote);
    case A::NewLocal:
        return QStringLiteral("Add3 %1 %2").arg(Local).arg(remote);
    case A::NewRemote:
        return QStringLiteral("Add2 %1 %2").arg(Local).arg(remote);
    case A::LocalChangedToServer:
    case A::LocalWins:
        return QStringLiteral("Copy0 %1").arg(Local);
    case A::RemoteChangedToLocal:
        return QStringLiteral("Copy1 %1").arg(remote);
    case A::LocalChangedToLocal:
        return QStringLiteral("Copy2 %1").arg(remote);
    case A::RemoteChangedToServer:
        return QStringLiteral("Copy3 %1").arg(Local);
    case A::Conflict:
        return QStringLiteral("Copy4 %1 %2").arg(Local).arg(remote);
    case A::ReplaceToLocal:
        return QStringLiteral("Copy5 %1").arg(remote);
    case A::ReplaceToServer:
        return QStringLiteral("Copy6 %1").arg(Local);
    default:
        return QString();
    }
}
// What every pass of a run shares.
struct TRun {
    TDB& DB;
    qint32 Device;
    qint32 Account;
    TSyncDirection Dir;
    bool DeleteItems;
    TToodledo& Client;
    TThreadParam& Profile;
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

// The folders pair with the lists (or trees) of the account by name; a
// side changed since the pairing is told by the title's hash on the service
// and by the list's stamp here, and a list changed here wins. A folder goes
// only when no task or note lies in it.
void TldSyncFolders(TRun& Run, TTreeInfoList& Lists, TTldSyncInfoList& Rows, qint32 KindKey) {
    TTldRun run(Run.Profile);
    TTldKind kind;
    kind.Name = QStringLiteral("SyncFolders");
    kind.CountText.clear();
    kind.PairCountText.clear();
    kind.RemoteCountText.clear();
    kind.NewCountText.clear();
    kind.KindKey = KindKey;
    kind.PairDevice = Run.Device;
    kind.ReportProgress = false;
    kind.LocalWins = true;
    kind.FormatAction = [](Reconcile::TAction Action, qint64 Local, const TTldEntry* Remote, qint64) {
        // A copy either way is told by its direction only.
        using A = Reconcile::TAction;
        if (Action == A::RemoteChangedToServer || Action == A::LocalChangedToServer || Action == A::LocalWins)
            return QStringLiteral("Copy0 %1").arg(Local);
        if (Action == A::RemoteChangedToLocal || Action == A::LocalChangedToLocal)
            return QStringLiteral("Copy1 ") + (Remote ? Remote->Name() : QString());
        return TldActionLine(Action, Local, Remote);
    };
    kind.LoadLocal = [&Run](TVexaItemList& Local) {
        auto& lists = static_cast<TTreeInfoList&>(Local);
        lists.LoadAccount(Run.Account);
        if (lists.Count() == 0 && Run.Dir == sdFromVexa) {
            lists.AddNew();
            lists.Store(false);
        }
    };
    kind.BuildRemote = [&Run](TTldKind::TRemoteList& Remote) {
        for (int i = 0; i < Run.Client.FoldersCount(); ++i) {
            TTldFolder* f = Run.Client.GetFolder(i);
            Remote.push_back(std::make_unique<TTldEntry>(TTldEntry{TextHash64(f->ID), f, nullptr, nullptr}));
        }
    };
    // A list deleted here takes its folder along only when deletions are
    // allowed, the folder may be exported and nothing lies in it; else the
    // pair stays for a later run.
    kind.LocalGone = [&Run](const TSyncInfo&, TTldEntry& Remote) {
        if (Run.Dir == sdToVexa) return Reconcile::TLocalGone::Default;
        const bool exportable = Run.ExportPrivate || !Remote.Folder->Private;
        return Run.DeleteItems && exportable && TldFolderUnused(Run.Client, *Remote.Folder)
                   ? Reconcile::TLocalGone::Default
                   : Reconcile::TLocalGone::ForgetPair;
    };
    kind.Matches = [](TVexaItem&, TTldEntry&) { return true; };
    kind.LocalMatchKey = [](TVexaItem& Local) { return static_cast<TTreeInfo&>(Local).GetName(); };
    kind.RemoteMatchKey = [](const TTldEntry& Remote) { return Remote.Folder->Title; };
    kind.RemoteChangedTest = [](const TTldEntry& Remote, const TSyncInfo& Pair) {
        return TitleHash(Remote.Folder->Title) != Pair.Hash();
    };
    kind.ToLocal = [](TTldEntry& Remote, TVexaItem& Local, bool) {
        TldFolderToTree(*Remote.Folder, static_cast<TTreeInfo&>(Local));
    };
    kind.WriteRemote = [&Run](TVexaItem& Local, TTldEntry& Remote) {
        TldTreeToFolder(static_cast<TTreeInfo&>(Local), *Remote.Folder);
        Run.FoldersSeen = -1;
        return true;
    };
    kind.NewLocal = [&Run](TVexaItemList& Local) -> TVexaItem* {
        TTreeInfo* l = static_cast<TTreeInfoList&>(Local).AddNew();
        l->SetidAccount(Run.Account);
        return l;
    };
    kind.CreateRemoteEntry = [&Run](TVexaItem& Local) {
        TTldFolder* f = Run.Client.NewFolder();
        Run.FoldersSeen = -1;
        TldTreeToFolder(static_cast<TTreeInfo&>(Local), *f);
        return std::make_unique<TTldEntry>(TTldEntry{TextHash64(f->ID), f, nullptr, nullptr});
    };
    kind.DeleteRemote = [&Run](TTldEntry& Remote) {
        if (!TldFolderUnused(Run.Client, *Remote.Folder)) return;
        Run.Client.DeleteFolder(Remote.Folder);
        Run.FoldersSeen = -1;
    };
    kind.DeleteLocal = [&Run, &Lists](TVexaItem& Local) { Lists.DeleteItem(&Local, Run.ToTrash, false); };
    // The pair keeps the hash of the title both sides now have.
    kind.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TTldEntry& Remote) {
        Pair.SetHash(TitleHash(Remote.Folder->Title));
    };
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TTreeInfoList&>(Local).Store(false); };
    run.Pass(std::move(kind), Lists, Rows).Run();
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

// The status steps of a kind's pass: the folders, then the engine's load,
// prune, remote walk, new items and store.
void TldStatusStep(int Step) {
    if (Step == 2 || Step == 3 || Step == 5 || Step == 6 || Step == 7) NextStatusStep();
}

// The to-do pass in one write transaction: a cancel stores nothing. False
// when cancelled.
bool TldSyncToDos(TRun& Run, TTldRun& Reconcile, TToDoList& ToDos, TTldSyncInfoList& FolderRows,
                  TTldSyncInfoList& Rows) {
    SetStatusText(GetLangStr(1033));
    SetStatusSteps(7);
    {
        TToDoListInfoList lists(Run.DB);
        TldSyncFolders(Run, lists, FolderRows, dbToDoFolders);
    }
    NextStatusStep();
    // The converters find a task's parent through the pass's own pairs.
    auto P = std::make_shared<TToDoPass>(TToDoPass{Run, ToDos, FolderRows, &Rows});
    TTldKind kind;
    kind.Name = QStringLiteral("SyncToDos");
    kind.CountText.clear();
    kind.PairCountText.clear();
    kind.RemoteCountText.clear();
    kind.NewCountText.clear();
    kind.KindKey = dbTasks;
    kind.PairDevice = Run.Device;
    kind.OneTransaction = true;
    kind.FormatAction = [](Reconcile::TAction Action, qint64 Local, const TTldEntry* Remote, qint64) {
        return TldActionLine(Action, Local, Remote);
    };
    kind.LoadLocal = [&Run](TVexaItemList& Local) {
        auto& todos = static_cast<TToDoList&>(Local);
        todos.SetDefaultidAccount(Run.Account);
        todos.LoadAccount(Run.Account);
        todos.SortByLevel(false);
        todos.BlockRepeat = true;
    };
    kind.BuildRemote = [&Run](TTldKind::TRemoteList& Remote) {
        for (int i = 0; i < Run.Client.TasksCount(); ++i) {
            TTldTask* t = Run.Client.GetTask(i);
            Remote.push_back(std::make_unique<TTldEntry>(TTldEntry{TextHash64(t->ID), nullptr, t, nullptr}));
        }
        Run.IndexTasks();
    };
    kind.Matches = [P](TVexaItem& Local, TTldEntry& Remote) {
        return TldSameTask(*P, *Remote.Task, static_cast<TToDo&>(Local));
    };
    kind.LocalMatchKey = [](TVexaItem& Local) { return static_cast<TToDo&>(Local).Title(); };
    kind.RemoteMatchKey = [](const TTldEntry& Remote) { return Remote.Task->Title; };
    kind.RemoteModified = [](const TTldEntry& Remote) { return UTCToLocal(Remote.Task->Modified); };
    kind.RemoteChangedTest = [](const TTldEntry& Remote, const TSyncInfo& Pair) {
        return UTCToLocal(Remote.Task->Modified).Value() - Pair.LastChanged.Value() > TldChangeMargin;
    };
    kind.ToLocal = [P](TTldEntry& Remote, TVexaItem& Local, bool Scratch) {
        TldTaskToToDo(*P, *Remote.Task, static_cast<TToDo&>(Local), Scratch);
    };
    kind.WriteRemote = [P](TVexaItem& Local, TTldEntry& Remote) {
        TldToDoToTask(*P, static_cast<TToDo&>(Local), *Remote.Task);
        return true;
    };
    kind.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TToDoList&>(Local).AddNew(); };
    kind.CreateRemoteEntry = [P, &Run](TVexaItem& Local) {
        TTldTask* t = Run.Client.NewTask();
        TldToDoToTask(*P, static_cast<TToDo&>(Local), *t);
        return std::make_unique<TTldEntry>(TTldEntry{TextHash64(t->ID), nullptr, t, nullptr});
    };
    kind.DeleteRemote = [&Run](TTldEntry& Remote) {
        Run.Tasks.remove(Remote.ID);
        Remote.Task->Delete();
    };
    kind.DeleteLocal = [&Run, &ToDos](TVexaItem& Local) { ToDos.DeleteItem(&Local, Run.ToTrash, true); };
    kind.SetRecordRemote = [](TldSync::TSyncItems& Record, TTldEntry& Remote) { Record.Task = Remote.Task; };
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TToDoList&>(Local).Store(true); };
    kind.AfterStep = TldStatusStep;
    return Reconcile.Pass(std::move(kind), ToDos, Rows).Run();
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

// The note pass: what a cancel finds done stays. False when cancelled.
bool TldSyncNotes(TRun& Run, TTldRun& Reconcile, TNoteList& Notes, TTldSyncInfoList& FolderRows,
                  TTldSyncInfoList& Rows, TLoadedStamps& PageStamps) {
    SetStatusText(GetLangStr(1031));
    SetStatusSteps(7);
    {
        TNoteTreeInfoList trees(Run.DB);
        TldSyncFolders(Run, trees, FolderRows, dbNoteFolders);
    }
    NextStatusStep();
    auto P = std::make_shared<TNotePass>(TNotePass{Run, Notes, FolderRows});
    TTldKind kind;
    kind.Name = QStringLiteral("SyncNotes");
    kind.CountText.clear();
    kind.PairCountText.clear();
    kind.RemoteCountText.clear();
    kind.NewCountText.clear();
    kind.KindKey = dbNotes;
    kind.PairDevice = Run.Device;
    kind.FormatAction = [](Reconcile::TAction Action, qint64 Local, const TTldEntry* Remote, qint64) {
        return TldActionLine(Action, Local, Remote);
    };
    kind.LoadLocal = [&Run, &PageStamps](TVexaItemList& Local) {
        auto& notes = static_cast<TNoteList&>(Local);
        notes.SetDefaultidAccount(Run.Account);
        notes.LoadAccount(Run.Account);
        notes.LoadTabs(false, 0);
        notes.SortByLevel(false);
        // The text is the first page's: a page edited while the pass holds
        // the service's change keeps the edit.
        for (qsizetype i = 0; i < notes.Count(); ++i) PageStamps.Keep(notes.Get(i)->Tabs());
    };
    kind.BuildRemote = [&Run](TTldKind::TRemoteList& Remote) {
        for (int i = 0; i < Run.Client.NotesCount(); ++i) {
            TTldNote* n = Run.Client.GetNote(i);
            Remote.push_back(std::make_unique<TTldEntry>(TTldEntry{TextHash64(n->ID), nullptr, nullptr, n}));
        }
    };
    kind.RemoteCanExport = [&Run](const TTldEntry& Remote) { return Run.ExportPrivate || !Remote.Note->Private; };
    kind.Matches = [P](TVexaItem& Local, TTldEntry& Remote) {
        return TldSameNote(*P, *Remote.Note, static_cast<TNote&>(Local));
    };
    kind.LocalMatchKey = [](TVexaItem& Local) { return static_cast<TNote&>(Local).Title(); };
    kind.RemoteMatchKey = [](const TTldEntry& Remote) { return Remote.Note->Title; };
    kind.RemoteModified = [](const TTldEntry& Remote) { return UTCToLocal(Remote.Note->Modified); };
    kind.RemoteChangedTest = [](const TTldEntry& Remote, const TSyncInfo& Pair) {
        return UTCToLocal(Remote.Note->Modified).Value() - Pair.LastChanged.Value() > TldChangeMargin;
    };
    // The conflict list shows the service's title and text as they are
    // (SetRecordRemote): a scratch note gets nothing.
    kind.ToLocal = [P](TTldEntry& Remote, TVexaItem& Local, bool Scratch) {
        if (!Scratch) TldRemoteNoteToNote(*P, *Remote.Note, static_cast<TNote&>(Local));
    };
    kind.WriteRemote = [P](TVexaItem& Local, TTldEntry& Remote) {
        TldNoteToRemoteNote(*P, static_cast<TNote&>(Local), *Remote.Note);
        return true;
    };
    kind.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TNoteList&>(Local).AddNew(); };
    kind.CreateRemoteEntry = [P, &Run](TVexaItem& Local) {
        TTldNote* n = Run.Client.NewNote();
        TldNoteToRemoteNote(*P, static_cast<TNote&>(Local), *n);
        return std::make_unique<TTldEntry>(TTldEntry{TextHash64(n->ID), nullptr, nullptr, n});
    };
    kind.DeleteRemote = [](TTldEntry& Remote) { Remote.Note->Delete(); };
    kind.DeleteLocal = [&Run, &Notes](TVexaItem& Local) { Notes.DeleteItem(&Local, Run.ToTrash, false); };
    kind.SetRecordRemote = [](TldSync::TSyncItems& Record, TTldEntry& Remote) {
        Record.Note = Remote.Note;
        Record.Title2 = Remote.Note->Title;
        Record.Text2 = Remote.Note->Title + QStringLiteral("\r\n") + Remote.Note->Text;
    };
    // Inside the pass's store transaction, after the notes edited meanwhile
    // left the list: a note whose page was edited goes with it, and its pair
    // keeps its stored state.
    kind.StoreLocal = [&Rows, &PageStamps](TVexaItemList& Local) {
        auto& notes = static_cast<TNoteList&>(Local);
        for (qsizetype i = notes.Count() - 1; i >= 0; --i) {
            TNote* note = notes.Get(i);
            if (PageStamps.LeaveOutEdited(note->Tabs()).isEmpty()) continue;
            const qint64 id = note->idItem();
            if (TSyncInfo* pair = Rows.ByLocal(id); pair && (pair->IsNew || pair->Changed)) {
                Log(QStringLiteral("EditedMeanwhile %1").arg(id));
                TLoadedStamps::KeepPairOfEdited(Rows, *pair);
            }
            PageStamps.LeaveOut(notes, id);
        }
        notes.Store(true);
    };
    kind.AfterStep = TldStatusStep;
    return Reconcile.Pass(std::move(kind), Notes, Rows).Run();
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

    try {
        // A pass that raises leaves nothing open: what it wrote is rolled
        // back before the tokens are stored on the same connection.
        TRollbackOnExit leftOpen(DB);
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
        TRun run{DB, Param.idThreadParam(), account, Param.Direction(), Param.DeleteItems(), client, Param};
        run.ExportPrivate = Settings::Options::ExportPrivate.Get();
        run.ToTrash = Settings::Trash::Enabled.Get();

        // The lists, the pairs and the notes left out for an edited page
        // live as long as the conflicts that point into them.
        TNoteList noteList(DB);
        TToDoList todoList(DB);
        TTldSyncInfoList noteFolders(DB), todoFolders(DB), noteRows(DB), todoRows(DB);
        TLoadedStamps pageStamps;
        TTldRun reconcile(Param);
        bool cancelled = false;
        if (notes) cancelled = !TldSyncNotes(run, reconcile, noteList, noteFolders, noteRows, pageStamps);
        if (!cancelled && !Cancelled() && todos)
            cancelled = !TldSyncToDos(run, reconcile, todoList, todoFolders, todoRows);
        if (!cancelled && !Cancelled() && !reconcile.Conflicts().empty()) {
            if (notes) SetStatusText(GetLangStr(1031));
            reconcile.ApplyConflicts(ConflictHandler ? Reconcile::TAskConflicts(ConflictHandler)
                                                     : Reconcile::TAskConflicts());
        }
        Log(QStringLiteral("Sync OK"));
        leftOpen.Release();
    } catch (const std::exception&) {
        LogCurrentException();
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
