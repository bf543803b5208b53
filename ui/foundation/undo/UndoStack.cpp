/*
 * Keeps a history of item changes and plays it back in either direction. List listeners hand each
 * add, change or delete to Record, which opens a group on the first one and collects entries plus
 * copies of the earlier state. A commit on the hooked connection closes the group, while a
 * rollback leaves it waiting for its items to be stored again. Undo first builds a redo group from
 * the current database state, then writes the copies back in one transaction on the stack's own
 * cloned connection; redo runs the same Apply step the other way. The two list indexes name the
 * next group to undo and the next to redo, with -1 for none.
 */
#include "ui/foundation/undo/UndoStack.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemOperations.h"
#include "core/items/ItemWrites.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"
#include "core/utils/LinkPaths.h"
#include "core/utils/Picture.h"

#include <algorithm>
#include <type_traits>

namespace {

// Attachments larger than this stay out of the copies.
constexpr qint32 UndoMaxAttachmentSize = 10485760;
// Copies written back are stamped a little after now, so that they count as
// the newest version everywhere (half a second in days).
constexpr double UndoStampDelay = 5.787037037037037e-6;

// An event that is the master of a recurring series.
bool UndoIsSeriesMaster(const TVexaItem& Item) {
    const auto* task = dynamic_cast<const TTask*>(&Item);
    // A master is recognised by naming itself as its parent; an occurrence names another item
    // there.
    return task && task->Repeating() == 1 && task->GetidParent() == task->idItem();
}

// The item a change of a stored note page stands for: its note.
TVexaItem& UndoConsidered(TVexaItem& Item) {
    if (auto* tab = dynamic_cast<TNoteTab*>(&Item))
        if (tab->GetIsStored() && tab->Note()) return *tab->Note();
    // A page that is not stored yet, or has no note, stands for itself, as does an item of another
    // kind.
    return Item;
}

// Gives "3,7" for the IDs 3 and 7, and an empty string for none, which TRedoGroup tests to skip a
// kind.
QString UndoJoinIDs(const std::vector<qint64>& IDs) {
    QStringList parts;
    for (const qint64 id : IDs)
        parts << QString::number(id);
    return parts.join(u',');
}

} // namespace

// --- Copy lists ---------------------------------------------------------------------

struct TItemsGroup::TBucket {
    // Buckets are destroyed through pointers to this base, so the destructor has to be virtual.
    virtual ~TBucket() = default;
    virtual TVexaItemList& List() = 0;
    // Adds a blank item to the bucket's list and returns it for the caller to fill; From is there
    // for buckets that need something from the original before the item is made.
    virtual TVexaItem* NewCopy(const TVexaItem& From) = 0;
    virtual void Store() = 0;
};

namespace {

// Wraps one typed item list behind the common bucket interface, so that Apply and StoreSnapshots
// can treat the kinds alike. The bucket owns the list and, with it, the copies.
template <class L> struct TUndoBucketOf : TItemsGroup::TBucket {
    std::unique_ptr<L> Items;
    explicit TUndoBucketOf(std::unique_ptr<L> List) : Items(std::move(List)) {}
    TVexaItemList& List() override { return *Items; }
    TVexaItem* NewCopy(const TVexaItem&) override { return Items->AddNew(); }
    void Store() override {
        // Decided at compile time, so the call with two arguments is compiled just for TTaskList
        // and the other list types need no such overload.
        if constexpr (std::is_same_v<L, TTaskList>)
            Items->Store(true, false);
        else
            Items->Store(true);
    }
};

struct TUndoNoteBucket : TUndoBucketOf<TNoteList> {
    using TUndoBucketOf::TUndoBucketOf;
    TVexaItem* NewCopy(const TVexaItem& From) override {
        // The copy keeps the original's tree; the list's default tree would
        // be looked up (or made) otherwise.
        if (const auto* note = dynamic_cast<const TNote*>(&From)) Items->SetDefaultidTree(note->idTree());
        return Items->AddNew();
    }
};

// Makes an empty list on the given connection. skGroups and skContacts share the class
// TContactList and differ in the second constructor argument. skCount is an array bound rather
// than a kind, so it ends in the exception below, as would a value outside the enumeration.
std::unique_ptr<TItemsGroup::TBucket> UndoNewBucket(TItemsGroup::TSnapshotKind Kind, TDB& DB) {
    switch (Kind) {
    case TItemsGroup::skContacts:
        return std::make_unique<TUndoBucketOf<TContactList>>(std::make_unique<TContactList>(DB));
    case TItemsGroup::skGroups:
        return std::make_unique<TUndoBucketOf<TContactList>>(std::make_unique<TContactList>(DB, true));
    case TItemsGroup::skTasks:
        return std::make_unique<TUndoBucketOf<TTaskList>>(std::make_unique<TTaskList>(DB));
    case TItemsGroup::skToDoLists:
        return std::make_unique<TUndoBucketOf<TToDoListInfoList>>(std::make_unique<TToDoListInfoList>(DB));
    case TItemsGroup::skToDos:
        return std::make_unique<TUndoBucketOf<TToDoList>>(std::make_unique<TToDoList>(DB));
    case TItemsGroup::skNoteTrees:
        return std::make_unique<TUndoBucketOf<TNoteTreeInfoList>>(std::make_unique<TNoteTreeInfoList>(DB));
    case TItemsGroup::skNotes:
        return std::make_unique<TUndoNoteBucket>(std::make_unique<TNoteList>(DB));
    case TItemsGroup::skPasswords:
        return std::make_unique<TUndoBucketOf<TPassEntryList>>(std::make_unique<TPassEntryList>(DB));
    case TItemsGroup::skPassGroups:
        return std::make_unique<TUndoBucketOf<TPassGroupList>>(std::make_unique<TPassGroupList>(DB));
    case TItemsGroup::skCount:
        break;
    }
    throw EVexaError(QStringLiteral("Undo: no copy list for this kind"));
}

// The copy list of an item, tested in the order of the most specific kind;
// false for kinds without copies.
bool UndoSnapshotKindOf(const TVexaItem& Item, TItemsGroup::TSnapshotKind& Kind) {
    // Kind is written only when a case matches, so callers must not read it after false. To-do
    // lists and note trees are told apart by the item type of their list instead of by class.
    if (dynamic_cast<const TContactGroup*>(&Item))
        Kind = TItemsGroup::skGroups;
    else if (dynamic_cast<const TContact*>(&Item))
        Kind = TItemsGroup::skContacts;
    else if (dynamic_cast<const TTask*>(&Item))
        Kind = TItemsGroup::skTasks;
    else if (dynamic_cast<const TToDo*>(&Item))
        Kind = TItemsGroup::skToDos;
    else if (dynamic_cast<const TNote*>(&Item))
        Kind = TItemsGroup::skNotes;
    else if (dynamic_cast<const TPassEntry*>(&Item))
        Kind = TItemsGroup::skPasswords;
    else if (dynamic_cast<const TPassGroup*>(&Item))
        Kind = TItemsGroup::skPassGroups;
    else if (Item.List().ItemType() == itToDoList)
        Kind = TItemsGroup::skToDoLists;
    else if (Item.List().ItemType() == itNoteTree)
        Kind = TItemsGroup::skNoteTrees;
    else
        return false;
    return true;
}

} // namespace

// --- TItemsGroup ----------------------------------------------------------------------

TItemsGroup::TItemsGroup(TUndoStack& Stack) : FStack(&Stack) {}

// Defined here because destroying the owned buckets needs the complete TBucket type, which this
// source defines.
TItemsGroup::~TItemsGroup() = default;

bool TItemsGroup::HasItem(const TVexaItem& Item) const {
    return HasItem(Item.idItem());
}

// FEntriesOf has a chain only for IDs with live entries, since RemoveEntry erases the chain
// together with them.
bool TItemsGroup::HasItem(qint64 ID) const {
    return FEntriesOf.count(ID) != 0;
}

// If an ID was recorded more than once, this answers with its first entry, not its latest. Action
// stays untouched when the ID is unknown, so check the result before using it.
bool TItemsGroup::ActionOf(qint64 ID, TItemAction& Action) const {
    const auto at = FEntriesOf.find(ID);
    if (at == FEntriesOf.end()) return false;
    Action = FItems[at->second.First].Action;
    return true;
}

// Lists IDs in the order they were recorded. The item type is derived from the ID itself, so no
// item has to be loaded for this.
QString TItemsGroup::GetItems(TItemType ItemType, const TItemActions& Actions) const {
    std::vector<qint64> ids;
    for (const TEntry& e : FItems)
        if (e.Live && Actions.count(e.Action) && ItemTypeOfID(e.ID) == ItemType) ids.push_back(e.ID);
    return UndoJoinIDs(ids);
}

std::vector<qint64> TItemsGroup::ItemIDs() const {
    std::vector<qint64> ids;
    ids.reserve(size_t(FLiveCount));
    for (const TEntry& e : FItems)
        if (e.Live) ids.push_back(e.ID);
    return ids;
}

// Appends an entry and links it to earlier ones of the same ID by index. If ID 7 is added at
// positions 0 and 3, its chain has First 0 and Last 3, and entry 0 has Next 3. The live count and
// the count per action must move together with the Live flags, here and in RemoveEntry.
void TItemsGroup::AddEntry(qint64 ID, TItemAction Action) {
    const size_t at = FItems.size();
    FItems.push_back(TEntry{ID, Action, true, NoEntry});
    const auto [chain, made] = FEntriesOf.try_emplace(ID, TChain{at, at});
    if (!made) {
        FItems[chain->second.Last].Next = at;
        chain->second.Last = at;
    }
    ++FLiveCount;
    ++FActionCount[size_t(Action)];
}

// Entries are marked dead instead of erased from the middle, because the chains hold positions in
// FItems and erasing would shift them. An unknown ID is ignored.
void TItemsGroup::RemoveEntry(qint64 ID) {
    const auto chain = FEntriesOf.find(ID);
    if (chain == FEntriesOf.end()) return;
    for (size_t i = chain->second.First; i != NoEntry; i = FItems[i].Next) {
        FItems[i].Live = false;
        --FLiveCount;
        --FActionCount[size_t(FItems[i].Action)];
    }
    FEntriesOf.erase(chain);
    // The newest element stays a live one (LastAction).
    while (!FItems.empty() && !FItems.back().Live) FItems.pop_back();
    // Compacting is put off until dead entries outnumber live ones in a list of more than 64,
    // which keeps repeated removals cheap. With 100 entries, 49 live ones trigger it and 50 do
    // not.
    if (FItems.size() > 64 && qsizetype(FItems.size()) > 2 * FLiveCount) Compact();
    // Its copy goes too: a fresh one replaces it. Only the few items with a
    // copy are looked for in the copy lists.
    if (FCopied.erase(ID) == 0) return;
    for (auto& bucket : FBuckets) {
        if (!bucket) continue;
        TVexaItemList& list = bucket->List();
        const qsizetype i = list.IndexOfItem(ID);
        if (i >= 0) list.Delete(i);
    }
}

// Rebuilds the list from its live entries in their old order. Positions change, so the chains are
// made anew as well; an index into FItems held across this call is no longer valid.
void TItemsGroup::Compact() {
    std::vector<TEntry> live;
    live.reserve(size_t(FLiveCount));
    for (const TEntry& e : FItems)
        if (e.Live) live.push_back(e);
    FItems.clear();
    FEntriesOf.clear();
    FLiveCount = 0;
    // The counters start at zero because AddEntry counts every re-added entry again.
    for (qsizetype& n : FActionCount) n = 0;
    for (const TEntry& e : live) AddEntry(e.ID, e.Action);
}

// Returns null when no copy list of this kind was ever needed; unlike Bucket, it does not create
// one.
TVexaItemList* TItemsGroup::Snapshots(TSnapshotKind Kind) const {
    return FBuckets[Kind] ? &FBuckets[Kind]->List() : nullptr;
}

// Creates the copy list on first use, on the stack's connection and not on that of the recorded
// item.
TItemsGroup::TBucket& TItemsGroup::Bucket(TSnapshotKind Kind) {
    if (!FBuckets[Kind]) FBuckets[Kind] = UndoNewBucket(Kind, FStack->DB());
    return *FBuckets[Kind];
}

// Collects the assignment and link rows that refer to an item, as text, so that
// WriteAssigneesAndLinks can put them back once the item exists again. It has to run while the
// rows are still in the database. For a task only links are read here, not assignments.
void TItemsGroup::ReadAssigneesAndLinks(qint64 ID) {
    TDB& db = FStack->DB();
    const TItemType kind = ItemTypeOfID(ID);
    if (kind == itContact || kind == itContGroup || kind == itToDo || kind == itPassEntry || kind == itPassGroup) {
        TSQL& q = *db.PrepareReadSQL(QStringLiteral("select idTask,idContact from Assignees where idTask=:P0 or idContact=:P1"));
        q.Params()[0].SetAsInt64(ID);
        q.Params()[1].SetAsInt64(ID);
        q.ExecQuery();
        while (!q.Eof()) {
            // Task 12 assigned to contact 34 becomes "12=34".
            FAssignees.insert(QString::number(q.Fields(0).AsInt64()) + u'=' + QString::number(q.Fields(1).AsInt64()));
            q.Next();
        }
        q.Close();
    }
    if (kind == itContact || kind == itContGroup || kind == itNote || kind == itTask || kind == itToDo ||
        kind == itPassEntry) {
        const QString path = QStringLiteral("/%1/%2").arg(ItemLinkModuleWord(kind)).arg(ID);
        // Runs one query that must return the link ID, item ID, NonText and link text in this
        // order. A row becomes "7,12,0", a tab and the link text. The text goes last, behind the
        // tab, because it may itself contain commas.
        const auto read = [&](const QString& SQL, const std::function<void(TSQL&)>& Bind) {
            TSQL& q = *db.PrepareReadSQL(SQL);
            Bind(q);
            q.ExecQuery();
            while (!q.Eof()) {
                FLinks.insert(QString::number(q.Fields(0).AsInt64()) + u',' + QString::number(q.Fields(1).AsInt64()) +
                              u',' + QString::number(q.Fields(2).AsInteger()) + u'\t' + q.Fields(3).AsUTF8String());
                q.Next();
            }
            q.Close();
        };
        // The first query finds links held by the item, the second finds links elsewhere that
        // point to it.
        read(QStringLiteral("select idLink,idItem,NonText,Link from Links where idItem=:P0"),
             [&](TSQL& q) { q.Params()[0].SetAsInt64(ID); });
        read(QStringLiteral("select idLink,idItem,NonText,Link from Links where Link=:P0"),
             [&](TSQL& q) { q.Params()[0].SetAsUTF8String(path); });
        if (kind == itNote) {
            // Finds links to something below the note's path. The closing slash matters: without
            // it, the path of note 12 would also match that of note 123.
            read(QStringLiteral("select idLink,idItem,NonText,Link from Links where Link starting with :P0"),
                 [&](TSQL& q) { q.Params()[0].SetAsUTF8String(path + u'/'); });
            // Links can also sit in the note's pages, which have item IDs of their own, so they
            // are found through the page view.
            read(QStringLiteral("select L.idLink,L.idItem,L.NonText,L.Link from NoteTabEditView T join Links L on "
                                "L.idItem=T.idNoteTab where T.idNote=:P0"),
                 [&](TSQL& q) { q.Params()[0].SetAsInt64(ID); });
        }
    }
}

// Takes the collected rows apart again and writes them through the stack's connection. Apply calls
// it after the items are stored, inside the same transaction.
void TItemsGroup::WriteAssigneesAndLinks() {
    TDB& db = FStack->DB();
    for (const QString& row : FAssignees) {
        const qsizetype eq = row.indexOf(u'=');
        const qint64 task = row.left(eq).toLongLong();
        const qint64 contact = row.mid(eq + 1).toLongLong();
        PutAssigneeRow(db, task, contact);
    }
    for (const QString& row : FLinks) {
        // Cuts at the first tab, so a later tab in the link text stays part of the text.
        const qsizetype tab = row.indexOf(u'\t');
        const QStringList head = row.left(tab).split(u',');
        const qint64 link = head.value(0).toLongLong();
        const qint64 item = head.value(1).toLongLong();
        PutLinkRow(db, link, item, head.value(2).toInt(), row.mid(tab + 1));
    }
}

// Prepares the copies as if they had just been edited, then stores them list by list. All of them
// share one time stamp.
void TItemsGroup::StoreSnapshots(bool ForUndo) {
    const TDateTime stamp(TDateTime::Now().Value() + UndoStampDelay);
    for (int kind = 0; kind < skCount; ++kind) {
        if (!FBuckets[kind]) continue;
        TVexaItemList& list = FBuckets[kind]->List();
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TVexaItem* item = list.Get(i);
            // When undoing, a series master whose copy has no start date is marked unmodified and
            // gets none of the preparation below. When redoing, masters are treated like other
            // items here.
            if (ForUndo && UndoIsSeriesMaster(*item) &&
                static_cast<TTask*>(item)->RepeatInfo().StartDate().IsEmpty()) {
                item->SetModified(false);
                continue;
            }
            item->SetLastChanged(stamp);
            item->SetModified(true);
            // Unknown: the store updates a row that is there and inserts one
            // that is gone (another user may have removed it meanwhile).
            item->SetIsStored(false);
            if (auto* task = dynamic_cast<TBaseTask*>(item)) {
                TReminderList& reminders = task->Reminders();
                // The reminder list is flagged as modified whether or not it holds anything, so a
                // copy without reminders is stored as such too. AddNew followed by Clear leaves
                // the list empty again.
                if (reminders.Count() == 0) {
                    reminders.AddNew();
                    reminders.Clear();
                } else {
                    for (qsizetype r = 0; r < reminders.Count(); ++r)
                        reminders.Get(r)->SetModified(true);
                }
                reminders.SetModified(true);
            }
            if (auto* note = dynamic_cast<TNote*>(item)) {
                // Pages carry their own change time, so they get the same stamp as their note.
                TNoteTabList& tabs = note->Tabs();
                for (qsizetype t = 0; t < tabs.Count(); ++t)
                    tabs.Get(t)->SetLastChanged(stamp);
            }
            if (item->HasAttachments()) {
                TAttachmentList& attachments = item->GetAttachments();
                for (qsizetype a = 0; a < attachments.Count(); ++a)
                    attachments.Get(a)->Modified = true;
            }
        }
        FBuckets[kind]->Store();
    }
}

// Carries out the group in one direction. Items are removed or restored by ID first, then series
// and pictures are handled, then the copies are written over the rows, and last come the
// assignments and links that refer to those items.
void TItemsGroup::Apply(bool ForUndo) {
    TDB& db = FStack->DB();
    // A failed step rolls back at once as it leaves: the rows it locked must
    // not block other edits.
    TWriteTransaction tr(db);
    for (int k = itContact; k <= itCalendar; ++k) {
        const TItemType kind = TItemType(k);
        // Undo deletes what the group added; redo deletes what it had deleted. Adding item 5 and
        // deleting item 6 thus means deleting 5 on undo and 6 on redo.
        DeleteItemsByIDs(db, GetItems(kind, {ForUndo ? TItemAction::iaAdd : TItemAction::iaDelete}), kind,
                         true);
        // Only undo brings rows back by ID; on redo, added items return from the copies that
        // TRedoGroup loaded. Note trees and to-do lists are left out here and come back through
        // their stored copies.
        if (ForUndo && kind != itNoteTree && kind != itToDoList)
            RestoreItemsByIDs(db, GetItems(kind, {TItemAction::iaDelete}), kind, true);
    }
    if (TVexaItemList* tasks = Snapshots(skTasks))
        for (qsizetype i = tasks->Count() - 1; i >= 0; --i) {
            auto* task = static_cast<TTask*>(tasks->Get(i));
            TItemAction action;
            if (!UndoIsSeriesMaster(*task) || !ActionOf(task->idItem(), action)) continue;
            // The same recorded action means opposite work in the two directions: a series
            // recorded as added is deleted on undo and stored again on redo. A series that was
            // merely modified keeps its place and only has its info written.
            const TItemAction removes = ForUndo ? TItemAction::iaAdd : TItemAction::iaDelete;
            const TItemAction recreates = ForUndo ? TItemAction::iaDelete : TItemAction::iaAdd;
            if (action == removes)
                task->RepeatInfo().Delete(true);
            else if (action == recreates)
                task->RepeatInfo().Store(true);
            else
                task->RepeatInfo().StoreInfo();
        }
    if (TVexaItemList* contacts = Snapshots(skContacts))
        for (qsizetype i = 0; i < contacts->Count(); ++i) {
            auto* contact = static_cast<TContact*>(contacts->Get(i));
            TItemAction action;
            if (!ActionOf(contact->idItem(), action)) continue;
            // Pictures are set again just for contacts that come back into being: deleted ones on
            // undo, added ones on redo.
            if (action != (ForUndo ? TItemAction::iaDelete : TItemAction::iaAdd)) continue;
            if (TPicture* picture = contact->HasPicture() ? contact->GetPicture() : nullptr) {
                // Copied to a local first, so that SetPicture is not handed a pointer to the very
                // picture it replaces.
                const TPicture copy = *picture;
                contact->SetPicture(&copy);
            }
        }
    StoreSnapshots(ForUndo);
    WriteAssigneesAndLinks();
    tr.Commit();
}

// --- TUndoGroup -------------------------------------------------------------------------

void TUndoGroup::AddItem(TVexaItem& Item, TItemAction Action) {
    // Listens on the connection of the item's own list, because its commit or rollback decides the
    // fate of the group. The first recorded item settles which connection that is.
    if (!FStack->FCommitDB) FStack->HookCommit(Item.List().DB());
    AddEntry(Item.idItem(), Action);
    if (Action == TItemAction::iaDelete) ReadAssigneesAndLinks(Item.idItem());
    // An added item needs no copy, since undo just deletes it by ID. A series master is the
    // exception: Apply needs its copy to delete the whole series.
    const bool copy =
        Action != TItemAction::iaAdd || (Action == TItemAction::iaAdd && UndoIsSeriesMaster(Item));
    TSnapshotKind kind;
    if (!copy || !UndoSnapshotKindOf(Item, kind)) return;
    // An empty start date is taken as series info not loaded yet. It is loaded before the copy is
    // taken, as the original may change or vanish afterwards.
    if (auto* task = dynamic_cast<TTask*>(&Item); task && UndoIsSeriesMaster(*task)) {
        if (task->RepeatInfo().StartDate().IsEmpty()) task->RepeatInfo().Load();
    } else if (auto* todo = dynamic_cast<TToDo*>(&Item); todo && todo->IsRepeating()) {
        if (todo->GetRepeatInfo().StartDate().IsEmpty()) todo->GetRepeatInfo().Load();
    }
    TBucket& bucket = Bucket(kind);
    TVexaItem* snapshot = bucket.NewCopy(Item);
    // Tells RemoveEntry that the copy lists have to be searched for this ID.
    FCopied.insert(Item.idItem());
    snapshot->Assign(Item, true);
    // A deleted contact's picture is handed over separately, since Apply sets it again when the
    // contact returns.
    if (Action == TItemAction::iaDelete && kind == skContacts) {
        auto& contact = static_cast<TContact&>(Item);
        if (contact.HasPicture()) static_cast<TContact*>(snapshot)->SetPicture(contact.GetPicture());
    }
    // Attachments are read from the database, so only for items that are already stored there.
    if (Item.GetIsStored()) snapshot->GetAttachments().Load(UndoMaxAttachmentSize, true);
}

void TUndoGroup::Undo() {
    Apply(true);
}

// --- TRedoGroup -------------------------------------------------------------------------

TRedoGroup::TRedoGroup(TUndoStack& Stack, const TUndoGroup& Group) : TItemsGroup(Stack) {
    // Copies the live entries, then captures the present state of the items. It must be
    // constructed before the undo group is applied, because that overwrites or deletes what is
    // read here.
    for (const TEntry& e : Group.FItems)
        if (e.Live) AddEntry(e.ID, e.Action);
    // Undo will delete the added items, so their assignments and links are saved now for redo to
    // write back.
    for (const TEntry& e : FItems)
        if (e.Action == TItemAction::iaAdd) ReadAssigneesAndLinks(e.ID);
    struct TLoad {
        TSnapshotKind Kind;
        TItemType Type;
    };
    const TLoad loads[] = {{skContacts, itContact}, {skGroups, itContGroup},   {skTasks, itTask},
                           {skToDos, itToDo},       {skToDoLists, itToDoList}, {skNotes, itNote},
                           {skNoteTrees, itNoteTree}, {skPasswords, itPassEntry}, {skPassGroups, itPassGroup}};
    for (const TLoad& load : loads) {
        // Redo needs the contents of added and modified items, while deleted ones are simply
        // deleted again by ID. With 5 added, 6 modified and 7 deleted, all tasks, the list loaded
        // is "5,6".
        const QString ids = GetItems(load.Type, {TItemAction::iaAdd, TItemAction::iaModify});
        if (ids.isEmpty()) continue;
        TVexaItemList& list = Bucket(load.Kind).List();
        list.Load(ids);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TVexaItem* item = list.Get(i);
            if (auto* task = dynamic_cast<TTask*>(item); task && UndoIsSeriesMaster(*task))
                task->RepeatInfo().Load();
            else if (auto* todo = dynamic_cast<TToDo*>(item); todo && todo->IsRepeating())
                todo->GetRepeatInfo().Load();
        }
        if (load.Kind == skNotes) static_cast<TNoteList&>(list).LoadTabs(true);
        list.LoadAttachments(true);
    }
}

void TRedoGroup::Redo() {
    Apply(false);
}

// --- TUndoStack -------------------------------------------------------------------------

TUndoStack::TUndoStack(TDB& DB) : FFromDB(&DB) {
    // With no database name there is nothing to clone yet; DB() then makes the clone on first use.
    if (!DB.DatabaseName().isEmpty()) FDB = CloneDB(DB);
}

TUndoStack::~TUndoStack() {
    // Also clears the transaction handlers, which hold a pointer to this stack.
    EndUndoGroup();
}

void TUndoStack::Reset() {
    // Must come before the lists are cleared, because the current group is a plain pointer into
    // FUndoList.
    EndUndoGroup();
    FUndoList.clear();
    FRedoList.clear();
    FUndoGroupIndex = -1;
    FRedoGroupIndex = -1;
    FCurUndoGroup = nullptr;
    FDB.reset();
}

// Returns the stack's own connection, cloning the source again after Reset has dropped it. Throws
// when the source has no database name.
TDB& TUndoStack::DB() {
    if (!FDB) {
        if (FFromDB->DatabaseName().isEmpty()) throw EVexaError(QStringLiteral("Undo: the database is closed"));
        FDB = CloneDB(*FFromDB);
    }
    return *FDB;
}

namespace {

// The owner the undo stacks attach their listeners under: a list records
// into the last stack that registered it.
const char UndoListenerOwner = 0;

} // namespace

// Connects the list's three events to the recording hooks. The lambdas capture this stack, so the
// list must be unregistered before the stack goes away.
void TUndoStack::RegisterList(TVexaItemList& List) {
    List.OnBeforeChange.Attach(&UndoListenerOwner, [this](TVexaItem& Item) { BeforeChangeHook(Item); });
    List.OnStore.Attach(&UndoListenerOwner, [this](TVexaItem& Item) { StoreHook(Item); });
    List.OnDelete.Attach(&UndoListenerOwner, [this](TVexaItem& Item) { DeleteHook(Item); });
}

void TUndoStack::UnregisterList(TVexaItemList& List) {
    List.OnBeforeChange.Detach(&UndoListenerOwner);
    List.OnStore.Detach(&UndoListenerOwner);
    List.OnDelete.Detach(&UndoListenerOwner);
}

// Sets the single commit and rollback handlers of the connection and remembers it, so that
// EndUndoGroup can clear them again.
void TUndoStack::HookCommit(TDB& DB) {
    FCommitDB = &DB;
    DB.OnCommitTransaction = [this](TObject*) {
        if (FCurUndoGroup && FCurUndoGroup->FRolledBack) {
            // A commit without a new attempt at the group's items belongs to other work, so the
            // group keeps waiting. After a new attempt the changes did reach the database, and
            // clearing the flag makes EndUndoGroup keep the group.
            if (!FCurUndoGroup->FTriedAgain) return;
            FCurUndoGroup->FRolledBack = false;
        }
        EndUndoGroup();
    };
    DB.OnRollbackTransaction = [this](TObject*) {
        if (!FCurUndoGroup) return;
        FCurUndoGroup->FRolledBack = true;
        // Each rollback asks for a fresh attempt; one made before it no longer counts.
        FCurUndoGroup->FTriedAgain = false;
    };
}

// Only closes the current group. The next one opens when something is recorded, so calling this
// without a later change leaves no empty group behind.
void TUndoStack::BeginUndoGroup() {
    EndUndoGroup();
}

// Puts the history back as it was before the group opened. The rolled-back group must already be
// off the end of FUndoList, or the restored groups would land behind it.
void TUndoStack::RestoreSetAside() {
    for (auto& group : FSetAsideUndo)
        FUndoList.push_back(std::move(group));
    FRedoList = std::move(FSetAsideRedo);
    FUndoGroupIndex = FSetAsideUndoIndex;
    FRedoGroupIndex = FSetAsideRedoIndex;
}

// Closes the current group: a rolled-back one is dropped and the earlier history returns, an empty
// one is dropped, another is kept. May be called with no group open, in which case it still clears
// the set-aside steps and the handlers.
void TUndoStack::EndUndoGroup() {
    if (FCurUndoGroup) {
        if (FCurUndoGroup->FRolledBack) {
            // Its changes never reached the database.
            FUndoList.pop_back();
            RestoreSetAside();
        } else {
            if (FCurUndoGroup->IsEmpty()) FUndoList.pop_back();
            // Also after an empty group went: the index names the last
            // group, never a position past the end.
            FUndoGroupIndex = int(FUndoList.size()) - 1;
        }
        FCurUndoGroup = nullptr;
    }
    // Past this point the undone groups and redo steps that were set aside are gone for good.
    FSetAsideUndo.clear();
    FSetAsideRedo.clear();
    if (FCommitDB) {
        FCommitDB->OnCommitTransaction = nullptr;
        FCommitDB->OnRollbackTransaction = nullptr;
        FCommitDB = nullptr;
    }
}

TUndoGroup& TUndoStack::OpenGroup() {
    if (!FCurUndoGroup) {
        EndUndoGroup();
        // A new group drops the undone groups and the redo steps; they are
        // set aside until the group is kept.
        FSetAsideUndoIndex = FUndoGroupIndex;
        FSetAsideRedoIndex = FRedoGroupIndex;
        // With five groups and index 2, two have been undone: next is 3, groups 3 and 4 are set
        // aside, and the new group takes position 3.
        const size_t next = size_t(FUndoGroupIndex + 1);
        for (size_t i = next; i < FUndoList.size(); ++i)
            FSetAsideUndo.push_back(std::move(FUndoList[i]));
        if (next < FUndoList.size()) FUndoList.resize(next);
        FSetAsideRedo = std::move(FRedoList);
        FRedoList.clear();
        FRedoGroupIndex = -1;
        FUndoList.push_back(std::make_unique<TUndoGroup>(*this));
        FCurUndoGroup = FUndoList.back().get();
        FUndoGroupIndex = int(next);
    }
    return *FCurUndoGroup;
}

void TUndoStack::Record(TVexaItem& Item, TItemAction Action) {
    // A rolled-back group waits only for its own items to be stored again.
    if (FCurUndoGroup && FCurUndoGroup->FRolledBack && !FCurUndoGroup->HasItem(Item)) EndUndoGroup();
    OpenGroup().AddItem(Item, Action);
}

// Records several items as one undo step, separate from what came before and after. IDs is
// separated by commas and may contain spaces; parts that are not numbers and IDs not found in
// Items are skipped, so "4, x, 9" records 4 and 9.
void TUndoStack::AddItems(const QString& IDs, TVexaItemList& Items, TItemAction Action) {
    if (IDs.isEmpty()) return;
    EndUndoGroup();
    try {
        for (const QString& part : IDs.split(u',')) {
            bool ok = false;
            const qint64 id = part.trimmed().toLongLong(&ok);
            if (!ok) continue;
            if (TVexaItem* item = Items.FindItem(id)) Record(*item, Action);
        }
    } catch (...) {
        // Closes the group even on failure, so that later changes do not join a half-filled step.
        EndUndoGroup();
        throw;
    }
    EndUndoGroup();
}

// Makes sure a stored item is in the history, as an added one if nothing recorded it yet, and
// closes the step at once.
void TUndoStack::AddStored(TVexaItem& Item) {
    if (!FCurUndoGroup || !FCurUndoGroup->HasItem(Item)) Record(Item, TItemAction::iaAdd);
    EndUndoGroup();
}

bool TUndoStack::CanUndo() const {
    // A waiting rolled-back group does not count as a step. The answer comes from the set-aside
    // index, which is what applies again once that group is dropped.
    if (FCurUndoGroup && FCurUndoGroup->FRolledBack) return FSetAsideUndoIndex >= 0;
    return FUndoGroupIndex >= 0 || (FCurUndoGroup && !FCurUndoGroup->IsEmpty());
}

bool TUndoStack::CanRedo() const {
    if (FCurUndoGroup && FCurUndoGroup->FRolledBack) return FSetAsideRedoIndex >= 0;
    return FRedoGroupIndex >= 0;
}

void TUndoStack::Undo() {
    EndUndoGroup();
    if (FUndoGroupIndex < 0) return;
    const int previousRedo = FRedoGroupIndex;
    bool built = false;
    // A redo step left over from an earlier undo is used again. After two undos the redo index is
    // 1; one redo lowers it to 0 while the list still holds two steps, so the next undo returns to
    // step 1 without building another.
    if (FRedoGroupIndex < int(FRedoList.size()) - 1) {
        FRedoGroupIndex += 1;
    } else {
        // Built before the undo runs, since the constructor reads the state that redo has to bring
        // back.
        FRedoList.push_back(std::make_unique<TRedoGroup>(*this, *FUndoList.at(size_t(FUndoGroupIndex))));
        FRedoGroupIndex = int(FRedoList.size()) - 1;
        built = true;
    }
    try {
        FUndoList.at(size_t(FUndoGroupIndex))->Undo();
    } catch (...) {
        // The group stays the next to undo; the redo step made for it is
        // not one that can be applied.
        FRedoGroupIndex = previousRedo;
        if (built) FRedoList.pop_back();
        throw;
    }
    FUndoGroupIndex -= 1;
    FCurUndoGroup = nullptr;
}

void TUndoStack::Redo() {
    EndUndoGroup();
    if (FRedoGroupIndex < 0) return;
    // The indexes move only after this succeeds; if it throws, the step remains the next one to
    // redo.
    FRedoList.at(size_t(FRedoGroupIndex))->Redo();
    FRedoGroupIndex -= 1;
    FUndoGroupIndex += 1;
}

// --- Recording hooks --------------------------------------------------------------------

void TUndoStack::BeforeChangeHook(TVexaItem& Changed) {
    TVexaItem& item = UndoConsidered(Changed);
    // Only the first change in a group is recorded, because the copy has to show the item as it
    // was before the group began.
    if (FCurUndoGroup && FCurUndoGroup->HasItem(item)) return;
    Record(item, item.GetIsStored() ? TItemAction::iaModify : TItemAction::iaAdd);
}

void TUndoStack::StoreHook(TVexaItem& Stored) {
    const bool page = dynamic_cast<TNoteTab*>(&Stored) != nullptr;
    // A page is let through even when unmodified, since its note is what gets recorded. Other
    // items without changes are ignored.
    if (!page && !Stored.Modified()) return;
    TVexaItem& item = UndoConsidered(Stored);
    // Comes before the group can be closed or changed below, so that the commit handler sees the
    // new attempt.
    NoteTriedAgain(item);
    bool replaced = false;
    if (FCurUndoGroup && FCurUndoGroup->HasItem(item)) {
        // For other kinds the existing entry is enough. A task or to-do recorded as added is taken
        // out and recorded afresh, so that its entry fits its state at this store; a task that has
        // become a series master, for instance, now gets the copy it needs.
        if (!dynamic_cast<TTask*>(&item) && !dynamic_cast<TToDo*>(&item)) return;
        TItemAction action;
        FCurUndoGroup->ActionOf(item.idItem(), action);
        if (action != TItemAction::iaAdd) return;
        FCurUndoGroup->RemoveEntry(item.idItem());
        replaced = true;
    }
    // A store after a deletion begins a new step, so undoing it does not bring the deleted item
    // back as well.
    if (FCurUndoGroup && !FCurUndoGroup->IsEmpty() && FCurUndoGroup->LastAction() == TItemAction::iaDelete)
        EndUndoGroup();
    if (FCurUndoGroup && FCurUndoGroup->HasItem(item)) return;
    // An item already in the database is recorded here only if its entry was just taken out;
    // otherwise recording its change is the task of BeforeChangeHook.
    if (!item.GetIsStored())
        Record(item, TItemAction::iaAdd);
    else if (replaced)
        Record(item, TItemAction::iaModify);
}

// Notes that an item of a rolled-back group is being stored or deleted again. The next commit then
// counts for the group.
void TUndoStack::NoteTriedAgain(TVexaItem& Item) {
    if (FCurUndoGroup && FCurUndoGroup->FRolledBack && FCurUndoGroup->HasItem(Item))
        FCurUndoGroup->FTriedAgain = true;
}

void TUndoStack::DeleteHook(TVexaItem& Item) {
    NoteTriedAgain(Item);
    // Deletions do not join a group that added something; they start their own step. Several
    // deletions in a row, or deletions after modifications, can share one.
    if (FCurUndoGroup && FCurUndoGroup->HasAction(TItemAction::iaAdd)) EndUndoGroup();
    if (FCurUndoGroup && FCurUndoGroup->HasItem(Item)) return;
    Record(Item, TItemAction::iaDelete);
}
