#pragma once
// Undo and redo of item edits. The stack records, before a change reaches
// the database, a full copy of each item as it was, grouped into one undo
// group per committed transaction of the recording connection. The group
// being recorded becomes an undo step only when that connection commits (or
// a caller closes it for changes made by SQL); after a rollback it is only
// kept for a store that is tried again, and any other way of closing it
// drops it and gives the stack back its steps as they were. Undo writes
// the copies back, removes what was created and brings back what was
// deleted, with the task assignees and the item links that belong to them;
// redo re-applies the state undo replaced. Each module owns one stack for
// the program run. User-interface thread only.

#include "core/utils/ItemID.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class TDB;
class TVexaItem;
class TVexaItemList;
class TUndoStack;

enum class TItemAction { iaAdd, iaModify, iaDelete };

using TItemActions = std::set<TItemAction>;

// What one undo or redo step holds: the recorded items in recording order
// with their actions, full copies of their rows, and the assignee and link
// rows that go with them.
class TItemsGroup {
public:
    explicit TItemsGroup(TUndoStack& Stack);
    virtual ~TItemsGroup();
    TItemsGroup(const TItemsGroup&) = delete;
    TItemsGroup& operator=(const TItemsGroup&) = delete;

    bool HasItem(const TVexaItem& Item) const;
    bool HasItem(qint64 ID) const;
    // Comma-separated identifiers, in recording order, of the entries of
    // kind ItemType whose action is one of Actions.
    QString GetItems(TItemType ItemType, const TItemActions& Actions) const;

    qsizetype Count() const { return FLiveCount; }
    bool IsEmpty() const { return FLiveCount == 0; }
    // The action of the newest entry; the group must not be empty.
    TItemAction LastAction() const { return FItems.back().Action; }
    // Whether any entry has Action.
    bool HasAction(TItemAction Action) const { return FActionCount[size_t(Action)] > 0; }
    // The identifiers of the entries, in recording order.
    std::vector<qint64> ItemIDs() const;
    // The action of the item's entry; false when it has none.
    bool ActionOf(qint64 ID, TItemAction& Action) const;

    // "idTask=idContact" and "idLink,idItem,NonText<TAB>Link", sorted.
    const std::set<QString>& Assignees() const { return FAssignees; }
    const std::set<QString>& Links() const { return FLinks; }

    // The copies by kind, in the order they are written back.
    enum TSnapshotKind {
        skContacts, skGroups, skTasks, skToDoLists, skToDos, skNoteTrees, skNotes, skPasswords, skPassGroups,
        skCount
    };
    // The copy list of a kind; null before the first copy.
    TVexaItemList* Snapshots(TSnapshotKind Kind) const;

    // One copy list of a kind (opaque outside the stack).
    struct TBucket;

protected:
    TBucket& Bucket(TSnapshotKind Kind);
    // The assignee and link rows of identifier ID as they are now.
    void ReadAssigneesAndLinks(qint64 ID);
    // Inside transaction 1 of the stack's connection.
    void WriteAssigneesAndLinks();
    // Puts every copy back inside transaction 1 (ForUndo: series masters
    // whose rule has no start are left alone).
    void StoreSnapshots(bool ForUndo);
    // Steps 1 to 7 of an undo or redo; a failure rolls transaction 1 back
    // at once and propagates.
    void Apply(bool ForUndo);
    void AddEntry(qint64 ID, TItemAction Action);
    // Set when a transaction that the group's changes were written in was
    // rolled back. Only a commit after one of its items was stored or
    // deleted again keeps the group; other commits of the connection leave
    // it waiting.
    bool FRolledBack = false;
    bool FTriedAgain = false;
    // Removes every entry of the identifier, and its copy, without walking
    // the other entries: a group of thousands of stored items removes one
    // entry per store.
    void RemoveEntry(qint64 ID);

    // One recorded entry. A removed one stays behind as a gap (Live false)
    // until the gaps outnumber the entries, so that a removal moves nothing;
    // the newest element is always live.
    struct TEntry {
        qint64 ID;
        TItemAction Action;
        bool Live;
        // The position of the identifier's next entry; NoEntry when none.
        size_t Next;
    };
    static constexpr size_t NoEntry = size_t(-1);
    // The first and last entry of an identifier.
    struct TChain {
        size_t First;
        size_t Last;
    };
    // Drops the gaps, the chains made again from the entries.
    void Compact();

    TUndoStack* FStack;
    std::vector<TEntry> FItems;
    // Each recorded identifier's entries: a group of many items is asked
    // about each of them as it is recorded.
    std::unordered_map<qint64, TChain> FEntriesOf;
    qsizetype FLiveCount = 0;
    qsizetype FActionCount[3] = {0, 0, 0};
    // The identifiers whose copy is in a bucket.
    std::unordered_set<qint64> FCopied;
    std::unique_ptr<TBucket> FBuckets[skCount];
    std::set<QString> FAssignees;
    std::set<QString> FLinks;

    friend class TUndoStack;
    friend class TRedoGroup;
};

class TUndoGroup : public TItemsGroup {
public:
    using TItemsGroup::TItemsGroup;
    // Records the item with a copy of its present state where Action needs
    // one; the first recording hooks the commit of the item's connection.
    void AddItem(TVexaItem& Item, TItemAction Action);
    void Undo();
};

class TRedoGroup : public TItemsGroup {
public:
    // Made before Group is undone: the present state of what it created or
    // changed.
    TRedoGroup(TUndoStack& Stack, const TUndoGroup& Group);
    void Redo();
};

class TUndoStack {
public:
    // DB: the connection the stack records for (the main window's); the
    // stack works on a clone of it.
    explicit TUndoStack(TDB& DB);
    ~TUndoStack();
    TUndoStack(const TUndoStack&) = delete;
    TUndoStack& operator=(const TUndoStack&) = delete;

    // Empties both step lists and frees the own connection (cloned again on
    // next use); called before the database is closed or maintained.
    void Reset();
    // Hooks the list's before-change, store and delete events to the stack:
    // one listener of each among the list's others, replacing those any
    // undo stack registered on the list before.
    void RegisterList(TVexaItemList& List);
    // Takes whichever undo stack's listeners off the list.
    static void UnregisterList(TVexaItemList& List);

    // The next recording starts a group of its own.
    void BeginUndoGroup();
    // Closes the group being recorded: kept as the newest undo step, or,
    // when its transaction was rolled back, dropped.
    void EndUndoGroup();
    // Records the listed items (those List holds) with Action in one group
    // of their own: for commands that change many rows by SQL.
    void AddItems(const QString& IDs, TVexaItemList& Items, TItemAction Action);
    // An item created through a list that is not registered.
    void AddStored(TVexaItem& Item);

    bool CanUndo() const;
    bool CanRedo() const;
    // A database error rolls the step's transaction back at once and
    // propagates; the stack stays as it was before the call.
    void Undo();
    void Redo();

    // The stack's own connection; raises "Undo: the database is closed"
    // when there is none and the main connection has no database.
    TDB& DB();

    int UndoGroupIndex() const { return FUndoGroupIndex; }
    int RedoGroupIndex() const { return FRedoGroupIndex; }
    qsizetype UndoCount() const { return qsizetype(FUndoList.size()); }
    qsizetype RedoCount() const { return qsizetype(FRedoList.size()); }
    TUndoGroup* UndoGroup(qsizetype Index) const { return FUndoList.at(size_t(Index)).get(); }
    TRedoGroup* RedoGroup(qsizetype Index) const { return FRedoList.at(size_t(Index)).get(); }
    TUndoGroup* CurrentGroup() const { return FCurUndoGroup; }

private:
    TUndoGroup& OpenGroup();
    void Record(TVexaItem& Item, TItemAction Action);
    void HookCommit(TDB& DB);
    // Puts the steps set aside when the group opened back.
    void RestoreSetAside();
    void BeforeChangeHook(TVexaItem& Item);
    void StoreHook(TVexaItem& Item);
    void DeleteHook(TVexaItem& Item);
    // A store or delete of an item of a rolled-back group.
    void NoteTriedAgain(TVexaItem& Item);

    std::unique_ptr<TDB> FDB;
    TDB* FFromDB;
    TDB* FCommitDB = nullptr;
    std::vector<std::unique_ptr<TUndoGroup>> FUndoList;
    std::vector<std::unique_ptr<TRedoGroup>> FRedoList;
    TUndoGroup* FCurUndoGroup = nullptr;
    int FUndoGroupIndex = -1;
    int FRedoGroupIndex = -1;
    // What opening the current group dropped (the undone groups and the
    // redo steps) and both indexes before it, until the group is kept.
    std::vector<std::unique_ptr<TUndoGroup>> FSetAsideUndo;
    std::vector<std::unique_ptr<TRedoGroup>> FSetAsideRedo;
    int FSetAsideUndoIndex = -1;
    int FSetAsideRedoIndex = -1;

    friend class TUndoGroup;
};
