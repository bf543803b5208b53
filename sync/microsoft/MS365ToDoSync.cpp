// The list part of the to-do step: the account's To Do lists against the
// to-do lists of the item account, with the changed tasks of every list
// loaded through its delta query for the to-do pass.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "mail/transfer/graph/OCItems.h"
#include "modules/frames/TagMarkup.h"
#include "sync/microsoft/MS365Convert.h"
#include "sync/microsoft/MS365Steps.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "sync/framework/LoadedStamps.h"
#include "sync/framework/ReconcilePass.h"
#include "core/items/SyncProfile.h"

#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace MS365Sync {

namespace {

void ListLog(const QString& Text) {
    AddLog(Text);
}

// True for the directions that write to the service; deletions and overwrites there depend on it.
bool ListOutward(TSyncDirection D) {
    return D == sd2Way || D == sdFromVexa;
}

// Neither the default list nor the flagged-e-mail list is ever removed.
bool Removable(const TOCTaskFolder& F) {
    return !F.IsDefaultFolder() && !F.IsFlaggedEmailsFolder();
}

} // namespace

void RemoteListToLocal(const TOCTaskFolder& List, TTreeInfo& LocalList) {
    LocalList.SetName(List.Name());
}

void LocalListToRemote(const TTreeInfo& LocalList, TOCTaskFolder& List) {
    const QString name = LocalList.GetName();
    // The early return saves a request when the names agree and leaves the default list's name
    // alone, whatever it is called here.
    if (name == List.Name() || List.IsDefaultFolder()) return;
    try {
        List.Owner().RenameTaskFolder(List, name);
    } catch (const std::exception& e) {
        // The list name is added because the service's error text alone would not tell which list
        // failed.
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nList: ") + name);
    }
}

namespace {

// A To Do list of the account as the reconcile pass sees it.
struct TListEntry {
    qint64 ID = 0; // TextHash64 of the Graph id
    TOCTaskFolder* Folder = nullptr;
};
using TListKind = Reconcile::TPassKind<TListEntry>;
using TListRun = Reconcile::TReconcileRun<TListEntry, ::TSyncItems>;

} // namespace

// Must run before the to-do pass: it fills ListRows, through which to-dos find their list on the
// other side, and leaves the changed tasks loaded in the client. Tokens is updated in place, so a
// caller that may need the old tokens has to copy them first.
void SyncToDoLists(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                   TSyncInfoList& ListRows, bool DeleteItems, TDeltaTokens& Tokens) {
    ListLog(QStringLiteral("SyncToDoLists"));
    Client.LoadTaskFolders();
    EndIfCancelled(Client);
    ListLog(QStringLiteral("OutlookCom.TaskFoldersCount %1").arg(Client.TaskFoldersCount()));
    TToDoListInfoList lists(DB);
    const auto profile = StepProfile(Direction, DeleteItems);
    TListRun run(*profile);

    TListKind kind;
    kind.Name = QStringLiteral("SyncToDoListsPass");
    kind.CountText = QStringLiteral("Lists.Count ");
    kind.RemoteCountText = QStringLiteral("ItemInfo.Count ");
    kind.StoreText = QStringLiteral("ListsStore");
    kind.KindKey = dbToDoLists;
    kind.PairDevice = idDevice;
    // The list pass leaves the progress display to the to-do step around it.
    kind.ReportProgress = false;
    // Inside the to-do step's write transaction.
    kind.OneTransaction = true;
    // A list renamed here wins over the service's rename.
    kind.LocalWins = true;
    kind.LoadLocal = [idAccount, Direction](TVexaItemList& Local) {
        auto& l = static_cast<TToDoListInfoList&>(Local);
        l.SetDefaultidAccount(idAccount);
        l.LoadAccount(idAccount);
        // Sending from an empty account still needs a list to pair, so one is made and stored
        // before the pass starts.
        if (l.Count() == 0 && Direction == sdFromVexa) {
            l.AddNew()->SetidAccount(idAccount);
            l.Store(true);
        }
    };
    // Each list's changed tasks come with it, through the list's delta query.
    kind.BuildRemote = [&](TListKind::TRemoteList& Remote) {
        // Without list pairs the stored tokens belong to no known state. Clearing them makes the
        // delta queries start from the beginning, so existing tasks are listed and not just recent
        // changes.
        if (ListRows.Count() == 0) Tokens.Clear();
        for (qsizetype i = 0; i < Client.TaskFoldersCount(); ++i) {
            TOCTaskFolder* folder = Client.GetTaskFolder(i);
            Remote.push_back(std::make_unique<TListEntry>(TListEntry{TextHash64(folder->FID), folder}));
            const QString token = Tokens.Value(folder->FID);
            QString next;
            try {
                next = Client.LoadTasksSync(folder->FID, token);
            } catch (const std::exception& e) {
                // A failure with a stored token may be due to the token, so the list is read once
                // more from the start. Without a token there is nothing left to fall back on and
                // the error ends the step.
                if (token.isEmpty()) throw;
                ListLog(QStringLiteral("LoadTasksSync ") + QString::fromUtf8(e.what()));
                next = Client.LoadTasksSync(folder->FID, QString());
            }
            EndIfCancelled(Client);
            // The token is replaced after its listing has loaded; an empty one removes the line,
            // which makes the next run read that list in full.
            Tokens.SetValue(folder->FID, next);
        }
    };
    // Neither the default list, the flagged-e-mail list nor the last one is
    // removed; without the removal the pair stays for a later run.
    kind.LocalGone = [&Client, Direction, DeleteItems](const TSyncInfo&, TListEntry& Remote) {
        // A run that does not write to the service leaves the choice to the engine's default,
        // since the tests below concern removal on the service.
        if (!ListOutward(Direction)) return Reconcile::TLocalGone::Default;
        return DeleteItems && Client.TaskFoldersCount() > 1 && Removable(*Remote.Folder)
                   ? Reconcile::TLocalGone::Default
                   : Reconcile::TLocalGone::ForgetPair;
    };
    // The match keys already compare the names, and a list has nothing further to compare.
    kind.Matches = [](TVexaItem&, TListEntry&) { return true; };
    kind.LocalMatchKey = [](TVexaItem& Local) { return static_cast<TTreeInfo&>(Local).GetName(); };
    kind.RemoteMatchKey = [](const TListEntry& Remote) { return Remote.Folder->Name(); };
    // A list is in step while both sides have one name: a name that differs
    // counts as the service's change, a list changed here under the same
    // name needs nothing.
    kind.RemoteChangedTest = [&lists](const TListEntry& Remote, const TSyncInfo& Pair) {
        // The local list is looked up through the pair; when it is missing there is no name to
        // compare, and the test reports no change.
        const auto* l = static_cast<const TTreeInfo*>(lists.FindItem(Pair.idLocalRecord()));
        return l && l->GetName() != Remote.Folder->Name();
    };
    kind.Changed = [](TVexaItem& Local, TListEntry& Remote, const TSyncInfo&, bool, bool) {
        // Equal names end the matter even if the time stamps say that a side changed. With
        // different names the engine decides, and LocalWins settles the case where both were
        // renamed.
        return static_cast<TTreeInfo&>(Local).GetName() == Remote.Folder->Name() ? Reconcile::TChange::None
                                                                                  : Reconcile::TChange::Default;
    };
    kind.ToLocal = [](TListEntry& Remote, TVexaItem& Local, bool) {
        RemoteListToLocal(*Remote.Folder, static_cast<TTreeInfo&>(Local));
    };
    kind.WriteRemote = [](TVexaItem& Local, TListEntry& Remote) {
        LocalListToRemote(static_cast<TTreeInfo&>(Local), *Remote.Folder);
        return true;
    };
    kind.NewLocal = [idAccount](TVexaItemList& Local) -> TVexaItem* {
        TTreeInfo* l = static_cast<TToDoListInfoList&>(Local).AddNew();
        l->SetidAccount(idAccount);
        return l;
    };
    kind.CreateRemoteEntry = [&Client](TVexaItem& Local) {
        const QString name = static_cast<TTreeInfo&>(Local).GetName();
        TOCTaskFolder* r = nullptr;
        try {
            r = Client.CreateTaskFolder(name);
        } catch (const std::exception& e) {
            throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nList: ") + name);
        }
        // A null result is treated like a failed request, because the entry below needs the new
        // folder's id at once.
        if (!r) throw EVexaError(QStringLiteral("List: ") + name);
        return std::make_unique<TListEntry>(TListEntry{TextHash64(r->FID), r});
    };
    kind.DeleteRemote = [&Client](TListEntry& Remote) {
        // Checked here as well as in LocalGone, so that a deletion the engine reaches by another
        // way also spares the default and flagged-e-mail lists.
        if (Removable(*Remote.Folder)) Client.DeleteTaskFolder(Remote.Folder);
    };
    kind.DeleteLocal = [&lists](TVexaItem& Local) { lists.DeleteItem(&Local, true, true); };
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TToDoListInfoList&>(Local).Store(true); };
    run.Pass(std::move(kind), lists, ListRows).Run();
    ListLog(QStringLiteral("SyncToDoLists OK"));
}

namespace {

[[noreturn]] void ListSyncError() {
    throw EVexaError(QStringLiteral("List sync error."));
}

// Finds the local list by the hash of the Graph folder id; the flag false searches the service's
// side of the pairs, true the local side. An unpaired folder throws, because a to-do without a
// list cannot be placed.
qint32 LocalListOf(const TSyncInfoList& ListRows, const QString& FolderID) {
    const qsizetype i = ListRows.IndexOfSyncInfo(TextHash64(FolderID), false);
    if (i < 0) ListSyncError();
    return qint32(ListRows.Get(i)->idLocalRecord());
}

// Makes a pair row name this task. A task not yet stored has no id, so the row gets record 0 for
// the moment and LocalToDoToRemote points it again after Store.
void PointRow(TSyncInfo& Row, const TOCTask& K) {
    Row.SetidRecord(K.FID.isEmpty() ? 0 : TextHash64(K.FID));
    Row.SetIDStr(K.FID);
    Row.SetID2Str(K.FParentFolderID);
    Row.Changed = true;
}

} // namespace

// Overwrites the to-do with the service's version without storing the to-do itself. Its list must
// already be paired in ListRows, otherwise this throws.
void RemoteToDoToLocal(TOCTask& K, TToDo& T, TCategoryList& Categories, const TSyncInfoList& ListRows) {
    T.SetidList(LocalListOf(ListRows, K.FParentFolderID));
    T.SetTitle(K.FSubject);
    const double due = T.GetDueDate().Value();
    // Keeps a time of day that exists here alone: with 45000.75 here and 45000.0 from the service
    // the result stays 45000.75. With 45001.0 from the service the days differ and its value is
    // taken as it is.
    if (due != 0 && std::floor(due) == K.FDueDateTime.Value())
        T.SetDueDate(TDateTime(std::floor(K.FDueDateTime.Value()) + (due - std::floor(due))));
    else
        T.SetDueDate(K.FDueDateTime);
    if (K.FBodyContentType == obctHTML) {
        QString html = K.FBodyContent;
        // Line breaks in HTML source are not breaks in the text, so they are removed before the
        // conversion.
        html.remove(QStringLiteral("\r\n"));
        T.SetTextHTML(HTMLToTagTextMSHTML(html));
    } else {
        T.SetText(K.FBodyContent);
    }
    // A to-do holds one category, so the first of the task's categories is used and an empty list
    // clears it with 0.
    T.Category().SetidCategory(
        K.Categories().isEmpty() ? 0 : Categories.FindCategory(K.Categories().first(), true));
    T.Reminder().SetTime(K.FIsReminderOn ? K.FReminderDateTime : TDateTime(0.0));
    // An open task resets a completed to-do to 0, while partial progress such as 40 is kept, as
    // the task's status says nothing about it.
    if (K.Status() == otsCompleted) {
        T.SetCompletion(100);
        T.SetCompleted(K.CompletedDateTime());
    } else if (T.Completion() == 100) {
        T.SetCompletion(0);
    }
    T.SetPriority(RemoteImportanceToPriority(K.FImportance, T.Priority()));
    // Completion was set above and is tested here, so a completed to-do does not take over a rule
    // and loses the one it had. A rule is stored at once just for a to-do that is already stored;
    // SyncToDos collects the new ones in newRules and stores them later.
    if (K.Recurrence().FPatternType != orptNoRecurrence && T.Completion() != 100) {
        if (RemoteRecurrenceToLocal(K.Recurrence(), T.GetRepeatInfo()) && T.GetIsStored())
            T.GetRepeatInfo().StoreInfo();
    } else if (T.HasRepeatInfo() && T.GetRepeatInfo().StartDate().Value() != 0) {
        // The stored rule is deleted while the object still exists; dropping it first would leave
        // nothing to delete it through.
        if (T.GetIsStored()) T.GetRepeatInfo().Delete(true);
        T.DropRepeatInfo();
    }
}

// Writes the to-do into K and sends it. K is a reference because it can be null on entry or be
// replaced on the way, so callers must use the pointer and id it holds afterwards.
void LocalToDoToRemote(TToDo& T, TOCTask*& K, TOutlookCom& Client, TSyncInfoList& Rows,
                       const TSyncInfoList& ListRows) {
    const qsizetype li = ListRows.IndexOfSyncInfo(qint64(T.idList()), true);
    if (li < 0) ListSyncError();
    const qint64 paired = ListRows.Get(li)->idRecord();
    const qsizetype ri = Rows.IndexOfSyncInfo(T.idItem(), true);
    // True for a new task and for one whose to-do now lies in another list. The target folder is
    // found by comparing id hashes with the list pair.
    if (!K || TextHash64(K->FParentFolderID) != paired) {
        TOCTaskFolder* folder = nullptr;
        for (qsizetype i = 0; i < Client.TaskFoldersCount() && !folder; ++i)
            if (TextHash64(Client.GetTaskFolder(i)->FID) == paired) folder = Client.GetTaskFolder(i);
        if (!folder) ListSyncError();
        // A task the service already holds is moved by deleting it and making a new one in the
        // target folder. One without an id is not there yet, so changing its parent is enough.
        if (!K || !K->FID.isEmpty()) {
            if (K) Client.DeleteTask(K);
            K = Client.NewTask(folder->FID);
        } else {
            K->FParentFolderID = folder->FID;
        }
        // The row is redirected before the upload, so it no longer names the deleted task; its
        // final id follows after Store.
        if (ri >= 0) PointRow(*Rows.Get(ri), *K);
    }
    try {
        K->FSubject = T.Title();
        K->FDueDateTime = T.GetDueDate();
        const QString rich = T.TextHTML();
        // Text with a "<" goes out as HTML, and its line breaks become <br> because HTML would not
        // show them. Anything else is sent as plain text.
        if (rich.contains(u'<')) {
            K->FBodyContentType = obctHTML;
            K->FBodyContent = QString(rich).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        } else {
            K->FBodyContentType = obctText;
            K->FBodyContent = T.Text();
        }
        K->Categories().clear();
        if (T.Category().idCategory() != 0) K->Categories() << T.Category().GetName();
        const TDateTime reminder = T.Reminder().Time();
        K->FIsReminderOn = reminder.Value() != 0;
        if (K->FIsReminderOn) K->FReminderDateTime = reminder;
        // Only a change of the completed state touches the status: 100 completes the task, less
        // than 100 reopens a completed one as in progress, and an open task keeps the status it
        // has.
        if (T.Completion() == 100) {
            K->SetStatus(otsCompleted);
            K->SetCompletedDateTime(T.Completed());
        } else if (K->Status() == otsCompleted) {
            K->SetStatus(otsInProgress);
        }
        K->FImportance = PriorityToImportance(T.Priority());
        TRepeatInfo& rule = T.GetRepeatInfo();
        // For a stored to-do the rule is read from the database first, so that the test below sees
        // its real start date.
        if (T.GetIsStored()) rule.Load();
        // A start date below 10000, zero included, counts as no rule and clears the task's
        // recurrence.
        if (rule.StartDate().Value() < 10000) {
            K->Recurrence().Clear();
        } else {
            // A repeating task is given a due date before its recurrence is built; without one
            // here, the rule's end date fills in.
            if (K->FDueDateTime.Value() == 0) K->FDueDateTime = rule.EndDate();
            LocalRecurrenceToRemote(rule, K->Recurrence(), true);
        }
        K->Store();
    } catch (const std::exception& e) {
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nToDo: ") + T.GetShortText());
    }
    // The row follows the task the service now holds (a new one has its id only now).
    if (ri >= 0 && Rows.Get(ri)->IDStr() != K->FID) PointRow(*Rows.Get(ri), *K);
}

// Treats two unpaired items as the same when start, due date and title agree and their lists are
// paired with each other. Equal titles in unrelated lists do not match.
bool SameToDo(const TOCTask& K, TToDo& T, const TSyncInfoList& ListRows) {
    return K.FStartDateTime == T.StartTime() && K.FDueDateTime == T.GetDueDate() && K.FSubject == T.Title() &&
           ListRows.FindIDs(qint64(T.idList()), TextHash64(K.FParentFolderID));
}

namespace {

// A task of the lists' delta listings as the reconcile pass sees it.
struct TToDoEntry {
    qint64 ID = 0; // TextHash64 of the Graph id
    TOCTask* Task = nullptr;
};
using TToDoKind = Reconcile::TPassKind<TToDoEntry, TSyncItems>;
using TToDoRun = Reconcile::TReconcileRun<TToDoEntry, TSyncItems>;


// Covers the same three values as SameToDo, so candidates can be found by key and then checked for
// their list. Seventeen digits keep different doubles apart; start 45000.5, due 45001 and title
// "Milk" give "45000.5|45001|Milk".
QString SameToDoKey(TDateTime Start, TDateTime Due, const QString& Subject) {
    return QString::number(Start.Value(), 'g', 17) + u'|' + QString::number(Due.Value(), 'g', 17) + u'|' + Subject;
}

} // namespace

// Runs the list step and the to-do pass in one transaction. It returns false without committing or
// handing over conflicts when the pass does not finish. Conflicts are left for ApplyToDoConflicts,
// which works on the task pointers the client still owns.
bool SyncToDos(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
               TToDoList& ToDos, TSyncInfoList& Rows, TSyncInfoList& ListRows, TCategoryList& Categories,
               bool DeleteItems, std::vector<TSyncItems>& Conflicts, TDeltaTokens& Tokens) {
    const bool outward = ListOutward(Direction);
    // The list step writes in the same transaction as the to-dos.
    TWriteTransaction tr(DB);
    // Copied before the list step moves the tokens on, so that EditedMeanwhile can put them back.
    const TDeltaTokens startTokens = Tokens;
    SyncToDoLists(DB, idDevice, idAccount, Direction, Client, ListRows, DeleteItems, Tokens);
    const auto profile = StepProfile(Direction, DeleteItems);
    TToDoRun run(*profile);
    // The Graph ids the delta listings report deleted.
    QSet<qint64> deleted;
    // Filled by EditedMeanwhile and read after the pass to leave these to-dos out of the
    // conflicts.
    QSet<qint64> edited;
    // Pairs whose task is gone on the service although no listing said so.
    QSet<const TSyncInfo*> vanished;
    // New to-dos with a rule from the service: the rule is stored after the to-do.
    std::vector<TToDo*> newRules;

    TToDoKind kind;
    kind.Name = QStringLiteral("SyncToDosPass");
    kind.CountText = QStringLiteral("ToDos.Count ");
    kind.RemoteCountText = QStringLiteral("Tasks.Count ");
    kind.StoreText = QStringLiteral("ToDosStore");
    kind.KindKey = dbToDos;
    kind.PairDevice = idDevice;
    kind.OneTransaction = true;
    kind.FormatAction = [](Reconcile::TAction Action, qint64 Local, const TToDoEntry* Remote, qint64) {
        static const TDeltaLabels labels{QStringLiteral("DeleteToDo1"), QStringLiteral("DeleteToDo2"),
                                         QStringLiteral("Task.Delete1"), QStringLiteral("Task.Delete3")};
        return DeltaActionLine(Action, Local, Remote ? Remote->Task->FID : QString(), labels);
    };
    kind.LoadLocal = [idAccount](TVexaItemList& Local) {
        auto& todos = static_cast<TToDoList&>(Local);
        todos.LoadAccount(idAccount);
        todos.SortByLevel(false);
    };
    kind.BuildRemote = [&](TToDoKind::TRemoteList& Remote) {
        // The latest copy of each id, in the order the ids came first.
        QHash<QString, TOCTask*> latest;
        std::vector<QString> order;
        // Several listings can name one task. If it first appears as changed and later as deleted,
        // the later copy wins: its id goes into the deleted set and no entry is made.
        for (qsizetype i = 0; i < Client.TasksCount(); ++i) {
            TOCTask* k = Client.GetTask(i);
            if (!latest.contains(k->FID)) order.push_back(k->FID);
            latest.insert(k->FID, k);
        }
        for (const QString& id : order) {
            TOCTask* k = latest.value(id);
            if (k->Status() == otsDeleted) {
                deleted.insert(TextHash64(id));
                continue;
            }
            Remote.push_back(std::make_unique<TToDoEntry>(TToDoEntry{TextHash64(id), k}));
        }
    };
    // Listings of changes: a paired task they do not name is unchanged
    // there, unless a listing says it was deleted or ours is gone.
    kind.Unreported = [&](const TSyncInfo& Pair) {
        // The deleted set is filled by BuildRemote, so this answer holds only once the remote side
        // has been built.
        return !deleted.contains(Pair.idRecord()) && ToDos.FindItem(Pair.idLocalRecord()) != nullptr;
    };
    kind.BothGone = [&](const TSyncInfo& Pair) {
        // Nothing is left to delete if the service reported the deletion itself. A failed request
        // is just logged, so one task cannot stop the whole run.
        if (deleted.contains(Pair.idRecord()) || !DeleteItems || !outward) return;
        ListLog(QStringLiteral("Task.Delete2 ") + Pair.IDStr());
        try {
            Client.DeleteTaskByID(Pair.ID2Str(), Pair.IDStr());
        } catch (const std::exception& e) {
            ListLog(QStringLiteral("Task.Delete2 ") + QString::fromUtf8(e.what()));
        }
    };
    kind.LocalGone = [&](const TSyncInfo&, TToDoEntry&) {
        // Without permission to delete on the service the pair is dropped and the task stays
        // there.
        return DeleteItems && outward ? Reconcile::TLocalGone::Default : Reconcile::TLocalGone::DropPair;
    };
    kind.Matches = [&ListRows](TVexaItem& Local, TToDoEntry& Remote) {
        return SameToDo(*Remote.Task, static_cast<TToDo&>(Local), ListRows);
    };
    kind.LocalMatchKey = [](TVexaItem& Local) {
        auto& t = static_cast<TToDo&>(Local);
        return SameToDoKey(t.StartTime(), t.GetDueDate(), t.Title());
    };
    kind.RemoteMatchKey = [](const TToDoEntry& Remote) {
        return SameToDoKey(Remote.Task->FStartDateTime, Remote.Task->FDueDateTime, Remote.Task->FSubject);
    };
    kind.RemoteModified = [](const TToDoEntry& Remote) { return Remote.Task->FLastModifiedDateTime; };
    kind.RemoteChangedTest = [](const TToDoEntry& Remote, const TSyncInfo& Pair) {
        // The margin keeps small stamp differences from looking like edits: with a pair stamp of
        // 12:00:00, a task modified at 12:00:04 is unchanged and one at 12:00:06 is changed.
        return Remote.Task->FLastModifiedDateTime.Value() > Pair.LastChanged.Value() + ChangeMargin;
    };
    kind.ToLocal = [&](TToDoEntry& Remote, TVexaItem& Local, bool Scratch) {
        auto& t = static_cast<TToDo&>(Local);
        RemoteToDoToLocal(*Remote.Task, t, Categories, ListRows);
        // A stored to-do had its rule stored during the conversion, and a scratch copy must leave
        // no rule behind, so both are left out here.
        if (!Scratch && !t.GetIsStored() && t.HasRepeatInfo() && t.GetRepeatInfo().StartDate().Value() != 0)
            newRules.push_back(&t);
    };
    kind.WriteRemote = [&](TVexaItem& Local, TToDoEntry& Remote) {
        // The entry's own pointer is passed, so the entry follows when a move to another list
        // replaces the task.
        LocalToDoToRemote(static_cast<TToDo&>(Local), Remote.Task, Client, Rows, ListRows);
        return true;
    };
    // A to-do changed here whose task no listing reported: the service's
    // current version is loaded and overwritten.
    kind.PairedUnlisted = [&](TVexaItem& Local, TSyncInfo& Pair) {
        // False means nothing was written. Unchanged to-dos stop here, which saves loading their
        // tasks one by one.
        if (!outward || !Reconcile::LocalChanged(Local.LastChanged(), Pair.LastChanged)) return false;
        ListLog(QStringLiteral("Copy3 %1 ").arg(Local.idItem()) + Pair.IDStr());
        TOCTask* k = nullptr;
        try {
            k = Client.LoadTask(Pair.ID2Str(), Pair.IDStr());
        } catch (const std::exception& e) {
            if (!IsItemNotFound(e)) throw;
            // The row is only noted here and deleted after step 5, so the reference the pass is
            // using stays valid. Errors other than a missing item end the run.
            vanished.insert(&Pair);
            return false;
        }
        if (!k) {
            // With no task returned, an empty one takes the pair's id, so the write below
            // addresses the known task and does not count it as new.
            k = Client.NewTask(Pair.ID2Str());
            k->FID = Pair.IDStr();
        }
        LocalToDoToRemote(static_cast<TToDo&>(Local), k, Client, Rows, ListRows);
        return true;
    };
    kind.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TToDoList&>(Local).AddNew(); };
    kind.CreateRemoteEntry = [&](TVexaItem& Local) {
        TOCTask* k = nullptr;
        LocalToDoToRemote(static_cast<TToDo&>(Local), k, Client, Rows, ListRows);
        // The id is read after the write, because the service assigns it during Store.
        return std::make_unique<TToDoEntry>(TToDoEntry{TextHash64(k->FID), k});
    };
    kind.DeleteRemote = [&Client](TToDoEntry& Remote) { Client.DeleteTask(Remote.Task); };
    kind.DeleteLocal = [&ToDos](TVexaItem& Local) { ToDos.DeleteItem(&Local, true, true); };
    // The pair names the task and its list by their Graph ids.
    kind.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TToDoEntry& Remote) {
        if (Pair.IDStr() != Remote.Task->FID) Pair.SetIDStr(Remote.Task->FID);
        if (Pair.ID2Str() != Remote.Task->FParentFolderID) Pair.SetID2Str(Remote.Task->FParentFolderID);
    };
    kind.SetRecordRemote = [](TSyncItems& Record, TToDoEntry& Remote) { Record.Task = Remote.Task; };
    kind.StoreLocal = [&](TVexaItemList& Local) {
        // The conversion may have added categories that the to-dos refer to, so these are stored
        // first. The rules come last, when their to-dos are stored, and a to-do no longer in the
        // list is skipped before its pointer is used.
        Categories.Store(true);
        static_cast<TToDoList&>(Local).Store(true);
        for (TToDo* t : newRules)
            if (Local.IndexOf(t) >= 0) t->GetRepeatInfo().StoreInfo();
        newRules.clear();
    };
    // A to-do edited here meanwhile: the listings start again next run, so
    // that the service's side of it is seen again.
    kind.EditedMeanwhile = [&](const QSet<qint64>& Edited) {
        edited.unite(Edited);
        Tokens = startTokens;
    };
    kind.AfterStep = [&](int Step) {
        // By now the pass no longer needs the noted rows, so they can go before the transaction is
        // committed.
        if (Step == 5) {
            DeleteVanishedPairs(Rows, vanished);
            NextStatusStep();
        }
    };
    if (!run.Pass(std::move(kind), ToDos, Rows).Run()) return false;
    tr.Commit();
    // Handed over after the commit, so the window does not get conflicts from a run whose changes
    // were not kept.
    TakeConflicts(run.Conflicts(), edited, Conflicts);
    ListLog(QStringLiteral("SyncToDos OK"));
    return true;
}

// Carries out the user's choices: direction 0 sends our version, 2 leaves both sides alone, and
// any other value takes the service's version. The client of the run must still exist, as it owns
// the tasks.
void ApplyToDoConflicts(TDB& DB, qint32 idDevice, TOutlookCom& Client, TSyncInfoList& Rows,
                        const TSyncInfoList& ListRows, std::vector<TSyncItems>& Conflicts,
                        TCategoryList& Categories) {
    Q_UNUSED(DB);
    Q_UNUSED(idDevice);
    for (TSyncItems& c : Conflicts) {
        if (c.Direction == 2 || !c.Task) continue;
        auto* t = dynamic_cast<TToDo*>(std::get<TVexaItem*>(c.Item1));
        // Looked up before anything is written, since sending a moved to-do can replace the task
        // and its id. Conflicts without a row or a to-do are passed over.
        const qsizetype i = Rows.IndexOfSyncInfo(TextHash64(c.Task->FID), false);
        if (!t || i < 0) continue;
        TSyncInfo* row = Rows.Get(i);
        if (c.Direction == 0) {
            ListLog(QStringLiteral("Copy7 %1 ").arg(t->idItem()) + c.Task->FID);
            LocalToDoToRemote(*t, c.Task, Client, Rows, ListRows);
        } else {
            ListLog(QStringLiteral("Copy8 ") + c.Task->FID + QStringLiteral(" %1").arg(t->idItem()));
            RemoteToDoToLocal(*c.Task, *t, Categories, ListRows);
            // The conversion changes the object in memory, so the to-do has to be stored here; no
            // pass follows that would do it.
            t->Store(true);
        }
        // Marks the pair for both directions, as the taken version is now the state the two sides
        // share.
        row->Changed = true;
    }
}

} // namespace MS365Sync
