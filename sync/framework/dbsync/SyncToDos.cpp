/*
 * Brings to-dos and what they depend on from one database to the other. The to-do lists and field
 * definitions are settled first, because matching and copying a to-do map its list and custom
 * values through their pairs. TToDoPass holds the pairs and the knowledge of stored repeat
 * patterns that the copy needs, and gathers patterns to be deleted until the write. TItemKindSync
 * then pairs, reconciles and writes; view layout and attachments follow from the finished to-do
 * pairs.
 */
#include "sync/framework/dbsync/SyncToDos.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/User.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/ItemKindSync.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"
#include "sync/framework/dbsync/SyncFieldDefs.h"
#include "sync/framework/dbsync/SyncNotes.h"
#include "sync/framework/dbsync/SyncViewLayout.h"

#include <unordered_set>
#include <vector>

namespace {

constexpr int ToDosText = 1033;
constexpr int ToDosSteps = 16;
constexpr qint32 ToDosView = 3;

// Collects the ids of the to-dos that have a stored pattern with one query per database, so the
// copy need not ask the database about each to-do. Several rows for one to-do count once.
std::unordered_set<qint64> WithPatterns(TDB& DB) {
    std::unordered_set<qint64> out;
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idTask from RepeatInfo"));
    q.ExecQuery();
    for (; !q.Eof(); q.Next()) out.insert(q.Fields(0).AsInt64());
    q.Close();
    return out;
}

// State shared by the copies of one run. It holds references to the run and its pair lists and
// pointers to to-dos in the loaded lists, so it must not outlive them.
struct TToDoPass {
    TDBSyncRun& Run;
    TSyncInfoList& ListPairs;
    TSyncInfoList& ToDoPairs;
    TSyncInfoList& FieldPairs;
    TSyncInfoList& CategoryPairs;
    const TSyncInfoList* ContactPairs;
    const TSyncInfoList* MessagePairs;
    std::unordered_set<qint64> Patterns[2]; // 0 first, 1 second
    std::vector<TToDo*> DropPattern[2];     // by target side

    bool Copy(TToDo& Source, TToDo& Target, bool ToSecond) {
        if (Target.GetReadOnly()) return false;
        // A copy to the second database reads ids of the first, so the one flag gives the
        // direction for every lookup below.
        const bool fromFirst = ToSecond;
        // Remembered before Assign overwrites it. A source list 4 paired to 9 puts the to-do in
        // list 9; without a partner the target stays in the list it had.
        const qint32 ownList = Target.idList();
        Target.Assign(Source, false);
        const qint64 list = MapPairedID(Source.idList(), &ListPairs, fromFirst);
        Target.SetidList(list != 0 ? qint32(list) : ownList);
        // A to-do whose parent has no partner gets 0, the same as one without a parent.
        Target.SetidParent(Source.idParent() == 0 ? 0 : MapPairedID(Source.idParent(), &ToDoPairs, fromFirst));
        TUserList& from = fromFirst ? *Run.FirstUsers : *Run.SecondUsers;
        TUserList& to = fromFirst ? *Run.SecondUsers : *Run.FirstUsers;
        Target.SetAccess(quint64(MapUserMask(qint64(Source.Access()), from, to)));
        Target.SetStatusReadOnly(Source.GetStatusReadOnly());
        Target.Category().SetidCategory(qint32(MapPairedID(Source.Category().idCategory(), &CategoryPairs, fromFirst)));
        // Assignees are contacts. One without a partner is dropped, and when no contact pairs are
        // open the target ends up with no assignees.
        QStringList assignees;
        for (const QString& id : Source.GetAssignees()) {
            const qint64 partner = ContactPairs ? MapPairedID(id.toLongLong(), ContactPairs, fromFirst) : 0;
            if (partner != 0) assignees << QString::number(partner);
        }
        Target.SetAssignees(assignees);
        // Custom values through the field pairs; unpaired fields stay.
        const TTaskFieldList& fields = static_cast<TBaseTaskList&>(Source.List()).Fields();
        const qsizetype enabled = qMin<qsizetype>(fields.EnabledCount(), fields.Count());
        for (qsizetype i = 0; i < enabled; ++i) {
            const qint32 id = fields.Get(i)->idField();
            const qint64 partner = MapPairedID(id, &FieldPairs, fromFirst);
            if (partner != 0) Target.SetFieldByIDHTML(qint32(partner), Source.GetFieldByIDHTML(id));
        }
        // The pattern: read only for to-dos that have one.
        const int s = fromFirst ? 0 : 1, t = fromFirst ? 1 : 0;
        TToDoRepeatInfo& pattern = Source.GetRepeatInfo();
        if (Patterns[s].count(Source.idItem())) pattern.Load();
        if (pattern.StartDate().Value() < ToDoPatternFirstDay) {
            Target.DropRepeatInfo();
            if (Patterns[t].count(Target.idItem())) DropPattern[t].push_back(&Target);
        } else {
            Target.GetRepeatInfo().Assign(pattern);
        }
        // The follow-up names a message, so it survives only if message pairs are open and the
        // message has a partner; otherwise it becomes 0.
        const qint64 followUp = Source.FollowUpID() != 0 && MessagePairs
                                    ? MapPairedID(Source.FollowUpID(), MessagePairs, fromFirst)
                                    : 0;
        Target.SetFollowUpID(followUp);
        Target.SetCreated(Source.Created());
        Target.Category().SetLastChanged(Source.Category().LastChanged());
        Target.SetLastChanged(Source.LastChanged());
        return true;
    }
    // Called through rules.Extras with the side being written. Copy queues by target side, so
    // index 0 holds to-dos of the first database. Clearing the queue keeps a second call from
    // deleting again.
    void DropPatterns(bool FirstSide) {
        for (TToDo* t : DropPattern[FirstSide ? 0 : 1]) {
            t->GetRepeatInfo().Delete(true);
            t->DropRepeatInfo();
        }
        DropPattern[FirstSide ? 0 : 1].clear();
    }
};

} // namespace

// Times are compared as exact values, with no tolerance. List and parent are compared through
// their pairs, since equal ids in two databases need not mean the same thing.
bool SameToDo(TToDo& Second, TToDo& First, const TSyncInfoList& ListPairs, const TSyncInfoList& ToDoPairs) {
    return Second.StartTime().Value() == First.StartTime().Value() &&
           Second.EndTime().Value() == First.EndTime().Value() && Second.Title() == First.Title() &&
           ListPairs.FindIDs(Second.idList(), First.idList()) && ToDoPairs.FindIDs(Second.idParent(), First.idParent());
}

void SyncToDos(TDBSyncRun& Run) {
    StartKindProgress(ToDosText, ToDosSteps);
    const bool full = Run.IDs.isEmpty();
    TSyncInfoList& listPairs = Run.Pairs(DBSyncKind::ToDoLists);
    TSyncInfoList& fieldPairs = Run.Pairs(DBSyncKind::ToDoFields);
    TSyncInfoList& toDoPairs = Run.Pairs(DBSyncKind::ToDos);
    TToDoList first(Run.First), second(Run.Second);
    const TDateTime stamp = TDateTime::Now();
    QString listIDs;
    // The to-dos are loaded ahead of their lists because a limited run finds the lists taking part
    // from them. To-dos in lists 4, 4 and 7 give "4,7". With no to-dos it passes "0", since the
    // empty text is what a full run passes.
    if (full) {
        first.LoadAll();
    } else {
        first.Load(Run.IDs);
        QStringList lists;
        for (qsizetype i = 0; i < first.Count(); ++i) {
            const QString id = QString::number(first.Get(i)->idList());
            if (!lists.contains(id)) lists << id;
        }
        listIDs = lists.isEmpty() ? QStringLiteral("0") : lists.join(u',');
    }
    {
        TToDoListInfoList firstLists(Run.First), secondLists(Run.Second);
        if (!SyncTreeInfos(Run, listPairs, firstLists, secondLists, listIDs)) return;
    }
    NextStatusStep();
    SyncFieldDefs(Run.First, Run.Second, first.Fields(), second.Fields(), fieldPairs, Run.Direction, Run.DeleteItems);
    if (StatusCancelled()) return;
    first.SortByLevel(false);
    second.LoadAll();
    second.SortByLevel(false);
    // Assignees are read here for both sides, before any copy asks a to-do for them.
    first.ReadAssignees();
    second.ReadAssignees();
    NextStatusStep();

    // The values are matched to the members by position, so their order must follow the
    // declaration in TToDoPass. The two empty braces start the pattern sets and the deletion
    // queues.
    TToDoPass pass{Run,
                   listPairs,
                   toDoPairs,
                   fieldPairs,
                   Run.Pairs(DBSyncKind::Categories),
                   Run.OpenedPairs(DBSyncKind::Contacts),
                   Run.OpenedPairs(DBSyncKind::Messages),
                   {},
                   {}};
    // Read before anything is copied, so the sets describe the patterns stored before this run
    // writes its to-dos.
    pass.Patterns[0] = WithPatterns(Run.First);
    pass.Patterns[1] = WithPatterns(Run.Second);
    TItemKindRules rules;
    TSyncInfoList* lists = &listPairs;
    // The first side's list id is turned into the second's so that both keys agree: with list 4
    // paired to 9, both begin with 9. Seventeen digits tell any two different double values apart.
    // The title is appended after the arg calls, so a "%1" inside it is left alone. The parent is
    // not part of the key; rules.Same checks it.
    rules.MatchKey = [lists](TVexaItem& item, bool firstSide) {
        auto& t = static_cast<TToDo&>(item);
        const qint64 list = firstSide ? MapPairedID(t.idList(), lists, true) : t.idList();
        return QStringLiteral("%1\x1f%2\x1f%3\x1f")
                   .arg(list)
                   .arg(t.StartTime().Value(), 0, 'g', 17)
                   .arg(t.EndTime().Value(), 0, 'g', 17) +
               t.Title();
    };
    rules.Same = [lists, &toDoPairs](TVexaItem& s, TVexaItem& f) {
        return SameToDo(static_cast<TToDo&>(s), static_cast<TToDo&>(f), *lists, toDoPairs);
    };
    rules.Copy = [&pass](TVexaItem& source, TVexaItem& target, bool toSecond) {
        return pass.Copy(static_cast<TToDo&>(source), static_cast<TToDo&>(target), toSecond);
    };
    rules.Create = [](TVexaItemList& target, TVexaItem&) -> TVexaItem* {
        return static_cast<TToDoList&>(target).AddNew();
    };
    rules.Store = [](TVexaItemList& list, bool) { static_cast<TToDoList&>(list).Store(true); };
    // Hands the queued pattern deletions to the write, one side at a time, instead of deleting
    // while copies are still being made.
    rules.Extras = [&pass](TDB&, bool firstSide) { pass.DropPatterns(firstSide); };
    rules.CountedType = int(itToDo);
    TItemKindSync sync(Run, toDoPairs, first, second, std::move(rules));
    if (!sync.PairLists()) return;
    NextStatusStep();
    if (!sync.Reconcile()) return;
    sync.Write(stamp);
    SyncViewLayout(Run.First, Run.Second, ToDosView, nullptr, &listPairs, &toDoPairs, Run.Direction);
    SyncAttachments(Run.First, Run.Second, itToDo, toDoPairs, Run.Direction, Run.DeleteItems, Run.SyncType,
                    nullptr);
}
