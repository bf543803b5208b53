/*
 * Keeps the items of one kind in order, owns them, and carries their events to listeners. FItems
 * is the authoritative list; FIDs is an index over it that FindItem builds when first needed, so
 * code that adds or removes entries either reports to it through Notify or drops it. Loading
 * empties the list, then reads rows from a select put together from the kind's table and fields.
 * Deleting changes the database before the item leaves memory. The listener half rests on one
 * shared state that lists, handles and running calls hold separately, so that any of them may go
 * first.
 */
#include "core/items/VexaItemList.h"
#include "core/utils/ItemID.h"
#include "core/items/ItemIDList.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/ItemTables.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/VexaItem.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsItems.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

// False also when no application object exists. DeleteItem asks this so that only deletions on the
// main thread are written to the action log.
bool VexaItemListOnMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// --- Listener lists ------------------------------------------------------------------

namespace {

// Held by shared pointer from both the entry and a running emit: erasing the entry clears Live but
// leaves the function object alive until the call that uses it has returned.
struct TListenerSlot {
    std::function<void(void*)> Call;
    bool Live = true;
};

} // namespace

struct TListenerState {
    struct TEntry {
        quint64 ID;
        // Null for listeners connected through a handle; Detach skips those, so they end only by
        // their handle or with the list.
        const void* Owner;
        std::shared_ptr<TListenerSlot> Slot;
    };
    std::vector<TEntry> Entries;
    // Starts at 1 because a handle uses 0 for "not connected".
    quint64 NextID = 1;
    // A count rather than a flag, so suspensions can nest: with two alive, events resume only
    // after both have ended.
    int Suspended = 0;

    quint64 Add(const void* Owner, std::function<void(void*)> Call) {
        const quint64 id = NextID++;
        Entries.push_back({id, Owner, std::make_shared<TListenerSlot>(TListenerSlot{std::move(Call), true})});
        return id;
    }
    template <class TPred>
    void RemoveIf(TPred Pred) {
        // Live is cleared before the entries are erased because an emit under way walks its own
        // copy of the slots and would not notice the erasure.
        for (TEntry& entry : Entries)
            if (Pred(entry)) entry.Slot->Live = false;
        Entries.erase(std::remove_if(Entries.begin(), Entries.end(), [](const TEntry& e) { return !e.Slot->Live; }),
                      Entries.end());
    }
};

namespace {

void EmitListeners(const std::shared_ptr<TListenerState>& State, void* Argument) {
    if (State->Suspended > 0 || State->Entries.empty()) return;
    // The common case of one listener avoids building the vector. Nothing reads State after the
    // call, so the listener may even destroy the list.
    if (State->Entries.size() == 1) {
        // The slot is held: the listener may disconnect itself while it runs.
        const std::shared_ptr<TListenerSlot> one = State->Entries.front().Slot;
        one->Call(Argument);
        return;
    }
    // Listeners connected while these run wait for the next event; those
    // disconnected meanwhile are passed over.
    std::vector<std::shared_ptr<TListenerSlot>> held;
    held.reserve(State->Entries.size());
    for (const TListenerState::TEntry& entry : State->Entries) held.push_back(entry.Slot);
    // State may refer to the member of a list that a listener destroys, so the loop needs its own
    // hold to go on reading Suspended. For example, with A, B and C connected, if A disconnects C
    // and connects D, this event still reaches B but neither C nor D.
    const std::shared_ptr<TListenerState> keep = State;
    for (const std::shared_ptr<TListenerSlot>& one : held)
        if (one->Live && keep->Suspended == 0) one->Call(Argument);
}

} // namespace

TListenerHandle::TListenerHandle(const std::shared_ptr<TListenerState>& State, quint64 ID) : FState(State), FID(ID) {}

// Leaves Other with FID 0, which makes its Disconnect do nothing: a connection has one handle at a
// time.
TListenerHandle::TListenerHandle(TListenerHandle&& Other) noexcept
    : FState(std::move(Other.FState)), FID(std::exchange(Other.FID, 0)) {}

TListenerHandle& TListenerHandle::operator=(TListenerHandle&& Other) noexcept {
    if (this != &Other) {
        // The connection held so far ends first; otherwise its listener would stay connected with
        // no handle left to remove it.
        Disconnect();
        FState = std::move(Other.FState);
        FID = std::exchange(Other.FID, 0);
    }
    return *this;
}

// May be called repeatedly, and after the list is gone: the weak pointer then gives nothing and
// only the handle's own fields are reset.
void TListenerHandle::Disconnect() {
    if (FID == 0) return;
    if (const std::shared_ptr<TListenerState> state = FState.lock()) {
        const quint64 id = FID;
        state->RemoveIf([id](const TListenerState::TEntry& e) { return e.ID == id; });
    }
    FState.reset();
    FID = 0;
}

// Looks the entry up instead of relying on FID, since the list can drop its entries without the
// handle being told.
bool TListenerHandle::Connected() const {
    const std::shared_ptr<TListenerState> state = FState.lock();
    if (!state || FID == 0) return false;
    for (const TListenerState::TEntry& entry : state->Entries)
        if (entry.ID == FID) return true;
    return false;
}

TListenerList::TListenerList() : FState(std::make_shared<TListenerState>()) {}

TListenerList::~TListenerList() {
    // A call under way keeps its own hold of the state; nothing more runs.
    FState->RemoveIf([](const TListenerState::TEntry&) { return true; });
}

// Tells whether an event would reach anyone now, so it is false during a suspension even though
// Count still reports the listeners.
TListenerList::operator bool() const {
    return FState->Suspended == 0 && !FState->Entries.empty();
}

qsizetype TListenerList::Count() const {
    return qsizetype(FState->Entries.size());
}

void TListenerList::Detach(const void* Owner) {
    FState->RemoveIf([Owner](const TListenerState::TEntry& e) { return e.Owner && e.Owner == Owner; });
}

// Shares the state rather than pointing to the list, so the count can still be lowered if the list
// is destroyed first. Events raised meanwhile are dropped, not kept for later.
TListenerList::TSuspend::TSuspend(TListenerList& List) : FState(List.FState) {
    ++FState->Suspended;
}

TListenerList::TSuspend::~TSuspend() {
    --FState->Suspended;
}

TListenerHandle TListenerList::ConnectRaw(TRawListener Listener) {
    if (!Listener) return {};
    return TListenerHandle(FState, FState->Add(nullptr, std::move(Listener)));
}

// Keeps one listener per non-null Owner: a new one replaces the old and goes to the end of the
// calling order, and an empty one only detaches.
void TListenerList::AttachRaw(const void* Owner, TRawListener Listener) {
    Detach(Owner);
    if (Listener) FState->Add(Owner, std::move(Listener));
}

// Forwarding to itself would recurse without end, so it yields an unconnected handle. The callers
// must avoid longer rings. Target is held weakly and may be destroyed first; its own suspension
// also stops what is forwarded to it.
TListenerHandle TListenerList::ForwardRaw(TListenerList& Target) {
    if (&Target == this) return {};
    return ConnectRaw([target = std::weak_ptr<TListenerState>(Target.FState)](void* Argument) {
        if (const std::shared_ptr<TListenerState> state = target.lock()) EmitListeners(state, Argument);
    });
}

void TListenerList::Emit(void* Argument) const {
    EmitListeners(FState, Argument);
}

TListenerHandle TItemListeners::Connect(TVexaItemEvent Listener) {
    // Tested before wrapping, because the lambda below is never empty and ConnectRaw could not
    // tell that there is nothing to call. The cast back from void* requires that the event was
    // emitted with a TVexaItem pointer.
    if (!Listener) return {};
    return ConnectRaw([f = std::move(Listener)](void* Item) { f(*static_cast<TVexaItem*>(Item)); });
}

void TItemListeners::Attach(const void* Owner, TVexaItemEvent Listener) {
    if (!Listener) {
        Detach(Owner);
        return;
    }
    AttachRaw(Owner, [f = std::move(Listener)](void* Item) { f(*static_cast<TVexaItem*>(Item)); });
}

TListenerHandle TListListeners::Connect(TListNotifyEvent Listener) {
    if (!Listener) return {};
    return ConnectRaw([f = std::move(Listener)](void* List) { f(*static_cast<TVexaItemList*>(List)); });
}

void TListListeners::Attach(const void* Owner, TListNotifyEvent Listener) {
    if (!Listener) {
        Detach(Owner);
        return;
    }
    AttachRaw(Owner, [f = std::move(Listener)](void* List) { f(*static_cast<TVexaItemList*>(List)); });
}

// --- TVexaItemList ---------------------------------------------------------------------

void TVexaItemList::ForwardEditEventsTo(TVexaItemList& Target) {
    // Handles are added, never replaced, so a second call with the same Target connects it again.
    // OnClear is not forwarded.
    FForwards.push_back(OnBeforeChange.ForwardTo(Target.OnBeforeChange));
    FForwards.push_back(OnStore.ForwardTo(Target.OnStore));
    FForwards.push_back(OnDelete.ForwardTo(Target.OnDelete));
}

TVexaItemList::TVexaItemList(TDB& DB, TItemType ItemType) : FItemType(ItemType), FDB(&DB) {
    FLoadTable = ItemLoadTable(ItemType);
    FLoadFields = ItemLoadFields(ItemType);
}

// Frees the items in the body, while the other members still exist for item destructors that may
// reach back to the list. The index goes first since it holds plain pointers to them. OnClear is
// not called here.
TVexaItemList::~TVexaItemList() {
    FIDs.reset();
    FItems.clear();
    FAssumeNotStored = false;
}

TVexaItem* TVexaItemList::Add(std::unique_ptr<TVexaItem> Item) {
    TVexaItem* item = Item.get();
    // A new item of a kind with 24 random identifier bits (the short ones,
    // below 2^32) can draw the identifier of another new item of the list,
    // likely among thousands: it draws again while the list holds it.
    if (item->FFreshID != 0 && item->FFreshID == item->FidItem && item->FidItem < (qint64(1) << 32)) {
        // The kind is taken from the identifier, not from FItemType, because an item's constructor
        // may have drawn it for another kind than the list's. FFreshID follows every draw so that
        // the item still counts as never stored.
        const TItemType kind = ItemTypeOfID(item->FidItem);
        while (IndexOfItem(item->FidItem) >= 0) {
            item->FidItem = NewItemID(kind);
            item->FFreshID = item->FidItem;
        }
    }
    FItems.push_back(std::move(Item));
    Notify(item, TListAction::laAdded);
    return item;
}

// Hands ownership to the caller, or returns null when Item is not in the list. Other items' cached
// parent pointers are cleared first, as the caller may destroy the item at any time.
std::unique_ptr<TVexaItem> TVexaItemList::Extract(TVexaItem* Item) {
    const qsizetype at = IndexOf(Item);
    if (at < 0) return nullptr;
    ForgetParent(Item);
    std::unique_ptr<TVexaItem> result = std::move(FItems[size_t(at)]);
    FItems.erase(FItems.begin() + at);
    Notify(result.get(), TListAction::laRemoved);
    return result;
}

void TVexaItemList::TakeItems(TVexaItemList& From) {
    if (&From == this || From.FItems.empty()) return;
    // Checked before anything is touched, so a refusal leaves both lists as they were.
    if (From.FItemType != FItemType) throw EVexaError(QStringLiteral("Items of another kind cannot be taken over"));
    From.FIDs.reset();
    FItems.reserve(FItems.size() + From.FItems.size());
    for (auto& item : From.FItems) {
        item->FList = this;
        // An attachment list made under the former list is let go; GetAttachments creates another
        // when asked.
        item->FAttachments.reset();
        item->ListChanged();
        TVexaItem* taken = item.get();
        FItems.push_back(std::move(item));
        Notify(taken, TListAction::laAdded);
    }
    From.FItems.clear();
}

// Does nothing while no index exists, since FindItem will build it from FItems. Entries are filed
// under the current FidItem, so an identifier must not change behind the index: MoveIndexEntry
// handles that case.
void TVexaItemList::Notify(TVexaItem* Item, TListAction Action) {
    if (!FIDs) return;
    if (Action == TListAction::laAdded) {
        FIDs->insert(Item->FidItem, Item);
    } else {
        FIDs->remove(Item->FidItem, Item);
    }
}

// An item not yet added to the list gets no entry, which keeps FindItem from returning something
// the list does not own.
void TVexaItemList::MoveIndexEntry(TVexaItem* Item, qint64 OldID, qint64 NewID) {
    if (!FIDs) return;
    // An item indexed under its old id is one of the list's: only others
    // need the search through the list.
    const bool listed = FIDs->remove(OldID, Item) > 0;
    if (listed || IndexOf(Item) >= 0) FIDs->insert(NewID, Item);
}

// Searches from the end so that the last of several items with one identifier is found, the same
// one FindItem gives. It neither needs nor builds the index.
qsizetype TVexaItemList::IndexOfItem(qint64 ID) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->FidItem == ID) return i;
    return -1;
}

qsizetype TVexaItemList::IndexOfItem(const QString& Subject) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->FSubject == Subject) return i;
    return -1;
}

// Compares addresses without looking into Item, so it can also tell whether an item is still
// listed after listeners have run.
qsizetype TVexaItemList::IndexOf(const TVexaItem* Item) const {
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)].get() == Item) return i;
    return -1;
}

TVexaItem* TVexaItemList::FindItem(qint64 ID) {
    // 0 and -1 are never looked up, even if an item carries one of them.
    if (ID == 0 || ID == -1 || FItems.empty()) return nullptr;
    if (!FIDs) {
        FIDs = std::make_unique<QMultiHash<qint64, TVexaItem*>>();
        FIDs->reserve(qsizetype(FItems.size()));
        // Later entries win, as the search from the end finds them (the
        // value most recently inserted under an id is the one returned).
        for (const auto& item : FItems)
            FIDs->insert(item->FidItem, item.get());
    }
    return FIDs->value(ID, nullptr);
}

TVexaItem* TVexaItemList::FindItem(const QString& Subject) {
    const qsizetype at = IndexOfItem(Subject);
    return at < 0 ? nullptr : Get(at);
}

QString TVexaItemList::GetID() const {
    QStringList ids;
    ids.reserve(Count());
    for (const auto& item : FItems)
        ids << QString::number(item->FidItem);
    return ids.join(u',');
}

// Parent pointers are cleared only for hierarchical kinds and tasks; other kinds skip the walk
// over the list.
void TVexaItemList::ForgetParent(TVexaItem* Item) {
    if (!IsHierarchicalKind(FItemType) && FItemType != itTask) return;
    for (const auto& other : FItems)
        if (other->FParent == Item) other->FParent = nullptr;
}

// Index must lie between 0 and Count() - 1, as it is not checked here. The item is kept alive in a
// local until Notify has read its identifier.
void TVexaItemList::Delete(qsizetype Index) {
    TVexaItem* item = Get(Index);
    ForgetParent(item);
    std::unique_ptr<TVexaItem> owned = std::move(FItems[size_t(Index)]);
    FItems.erase(FItems.begin() + Index);
    Notify(owned.get(), TListAction::laRemoved);
}

qsizetype TVexaItemList::Delete(const QSet<const TVexaItem*>& Items) {
    if (Items.isEmpty() || FItems.empty()) return 0;
    std::vector<std::unique_ptr<TVexaItem>> gone;
    // Closes the gaps in a single pass: removing B and D from A, B, C, D moves C to the second
    // place and cuts the tail. The removed items stay alive in gone until parent pointers and
    // index no longer refer to them.
    auto kept = FItems.begin();
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (Items.contains(it->get())) {
            gone.push_back(std::move(*it));
        } else {
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
    }
    if (gone.empty()) return 0;
    FItems.erase(kept, FItems.end());
    if (IsHierarchicalKind(FItemType) || FItemType == itTask)
        for (const auto& item : FItems)
            if (item->FParent && Items.contains(item->FParent)) item->FParent = nullptr;
    for (const auto& item : gone) Notify(item.get(), TListAction::laRemoved);
    return qsizetype(gone.size());
}

void TVexaItemList::RemoveChildren(qint64 idParent) {
    RemoveChildrenBounded(idParent, 0);
}

void TVexaItemList::RemoveChildrenBounded(qint64 idParent, int Depth) {
    // Deeper than any real tree: looped parent data.
    if (Depth >= 1000) return;
    // Works on memory only, descendants before their parent. The recursion can shrink the list, so
    // the position is looked up again: if X stands at 5 with descendants at 1 and 3, it is found
    // at 3 afterwards, and the scan goes on at 2. With looped parents X may already be gone, which
    // gives -1. An item that is its own parent is passed over.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) i = Count() - 1;
        if (i < 0) break;
        TVexaItem* item = Get(i);
        if (item->FidParent != idParent || item->FidItem == idParent) continue;
        RemoveChildrenBounded(item->FidItem, Depth + 1);
        const qsizetype at = IndexOf(item);
        if (at >= 0) {
            Delete(at);
            i = qMin(i, at);
        }
    }
}

void TVexaItemList::Clear() {
    // Listeners are told while the items still exist, and not at all when the list is already
    // empty.
    if (!FItems.empty() && OnClear) OnClear(*this);
    FIDs.reset();
    FItems.clear();
}

QString TVexaItemList::GetFullText() {
    QStringList texts;
    for (const auto& item : FItems)
        texts << item->GetFullText();
    return texts.join(QStringLiteral("\r\n\r\n") + QString(25, u'-') + QStringLiteral("\r\n\r\n"));
}

void TVexaItemList::Load(const QString& /*IDs*/) {
    throw EAbstractError();
}

// With the filter "Status=0" and the order "Name" the tail becomes " where Status=0 order by
// Name"; an empty part leaves out its keyword. The three texts go into a single arg call, so a
// percent sign inside one is not taken for a place marker.
QString TVexaItemList::LoadAllSQL() const {
    QString tail;
    if (!FSelectStr.isEmpty()) tail += QStringLiteral(" where ") + FSelectStr;
    if (!FOrderBy.isEmpty()) tail += QStringLiteral(" order by ") + FOrderBy;
    return QStringLiteral("select %1 from %2%3").arg(FLoadFields, FLoadTable, tail);
}

void TVexaItemList::LoadAll() {
    Clear();
    TSQL& query = *FDB->ExecReadSQL(LoadAllSQL());
    LoadFromSQL(query);
}

void TVexaItemList::LoadHistory(qint32 idHistory) {
    Clear();
    const QString table = ItemHistoryTable(FItemType);
    // The list has been cleared by now, so a kind without a history table ends up empty rather
    // than keeping its former items.
    if (table.isEmpty()) return;
    TSQL& query = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where idHistory=:P0").arg(ItemHistoryFields(FItemType), table));
    query.Params()[0].SetAsInteger(idHistory);
    query.ExecQuery();
    LoadFromSQL(query);
    if (!FItems.empty()) FItems.front()->FHistory = true;
}

// Gives the path kept with a trashed row. Notes and to-dos take the name of their tree or list
// from the database; other kinds build it from the item itself.
QString TVexaItemList::TrashPath(TVexaItem& Item) {
    switch (FItemType) {
    case itNote:
        return FDB->ReadFieldAsUTF8String(
            QStringLiteral("select Name from NoteTreeEditView where (select idNoteTree from NoteEditView where "
                           "idNote=:P0)=idNoteTree"),
            Item.FidItem);
    case itToDo:
        return FDB->ReadFieldAsUTF8String(
            QStringLiteral("select Name from ToDoListEditView where (select idList from ToDoEditView where "
                           "idToDo=:P0)=idToDoList"),
            Item.FidItem);
    default:
        return Item.GetPath();
    }
}

void TVexaItemList::DeleteItem(qint64 idItem, bool ToTrash, bool InTransaction, TSQL* ASQL) {
    DeleteItem(FindItem(idItem), ToTrash, InTransaction, ASQL);
}

void TVexaItemList::DeleteItem(TVexaItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL) {
    const bool toTrash = ToTrash && Settings::Trash::Enabled.Get() && FItemType != itPassGroup;
    // An identifier the list does not hold arrives here as null, so its row in the database is
    // left alone.
    if (!Item || Item->GetReadOnly()) return;
    // DoDelete and the recursion below can lead back here for an item already being deleted; the
    // repeated call returns at once. Nested calls end in reverse order, which is why the guard can
    // simply pop the last entry.
    if (std::find(FDeleting.begin(), FDeleting.end(), Item) != FDeleting.end()) return;
    if (FDeferredRemovals && FDeferredRemovals->contains(Item)) return;
    FDeleting.push_back(Item);
    struct TDeletingGuard {
        std::vector<TVexaItem*>& List;
        ~TDeletingGuard() { List.pop_back(); }
    } guard{FDeleting};
    if (VexaItemListOnMainThread())
        AddLog(QStringLiteral("Delete %1 %2").arg(int(FItemType)).arg(toTrash ? 1 : 0));
    Item->DoDelete();
    // Rolled back when a statement fails: the item stays in the list.
    std::optional<TWriteTransaction> tr;
    if (!InTransaction) tr.emplace(*FDB, 1);
    const QString view = ItemTypeEditView(FItemType);
    const QString column = ItemTypeIDColumn(FItemType);
    // The trash is used only when the list's filter mentions Status. With an empty filter the row
    // is deleted outright, whatever ToTrash says.
    if (toTrash && FSelectStr.contains(QLatin1String("Status"))) {
        if (!ASQL)
            ASQL = FDB->PrepareWriteSQL(
                1, QStringLiteral("update %1 set Status=1,Deleted=current_timestamp,Path=:P0 where %2=:P1")
                       .arg(view, column));
        if (IsHierarchicalKind(FItemType)) {
            const qint64 id = Item->FidItem;
            // Children go first because they share ASQL: binding the parent's values before the
            // loop would let a child overwrite them. A recursive call may remove several items, so
            // an index now past the end just counts down until it is valid again.
            for (qsizetype i = Count() - 1; i >= 0; --i) {
                if (i >= Count()) continue;
                TVexaItem* child = Get(i);
                if (child != Item && child->FidParent == id) DeleteItem(child, true, true, ASQL);
            }
        }
        ASQL->Params()[0].SetAsUTF8String(TrashPath(*Item));
        ASQL->Params()[1].SetAsInt64(Item->FidItem);
    } else {
        // Under a data password the delete triggers cannot match the
        // enciphered link texts: the rows that point here go with the item.
        if (!FDB->Password().isEmpty()) DeleteLinksToItem(*FDB, Item->FidItem, true);
        if (!ASQL)
            ASQL = FDB->PrepareWriteSQL(1, QStringLiteral("delete from %1 where %2=:P0").arg(view, column));
        ASQL->Params()[0].SetAsInt64(Item->FidItem);
    }
    ASQL->ExecQuery();
    if (tr) tr->Commit();
    // Within DeleteItems the item is only noted, to leave the list after the commit. Otherwise it
    // goes now, if a listener has not already removed it.
    if (FDeferredRemovals)
        FDeferredRemovals->insert(Item);
    else if (const qsizetype at = IndexOf(Item); at >= 0)
        Delete(at);
}

void TVexaItemList::DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction) {
    if (IDs.isEmpty()) return;
    const bool toTrash = ToTrash && Settings::Trash::Enabled.Get() && FItemType != itPassGroup;
    std::optional<TWriteTransaction> tr;
    if (!InTransaction) tr.emplace(*FDB, 1);
    const QString view = ItemTypeEditView(FItemType);
    const QString column = ItemTypeIDColumn(FItemType);
    TSQL* sql = nullptr;
    // This condition must match the one in DeleteItem, which binds the statement: the trash form
    // takes a path and an identifier, the delete form only an identifier.
    if (toTrash && FSelectStr.contains(QLatin1String("Status")))
        sql = FDB->PrepareWriteSQL(
            1, QStringLiteral("update %1 set Status=1,Deleted=current_timestamp,Path=:P0 where %2=:P1")
                   .arg(view, column));
    else
        sql = FDB->PrepareWriteSQL(1, QStringLiteral("delete from %1 where %2=:P0").arg(view, column));
    QSet<const TVexaItem*> removed;
    QSet<const TVexaItem*>* outer = FDeferredRemovals;
    // Only the call that owns the transaction collects removals, because only its commit settles
    // them. If a statement throws, the set is discarded and the collected items stay listed; the
    // guard below resets the member so that it does not point to a dead local.
    if (tr && tr->Owner()) FDeferredRemovals = &removed;
    struct TRestore {
        QSet<const TVexaItem*>*& Slot;
        QSet<const TVexaItem*>* Value;
        ~TRestore() { Slot = Value; }
    } restore{FDeferredRemovals, outer};
    for (const qint64 id : ParseItemIDs(IDs))
        DeleteItem(id, toTrash, true, sql);
    if (tr) tr->Commit();
    FDeferredRemovals = outer;
    if (!removed.isEmpty()) Delete(removed);
}

void TVexaItemList::StoreToStream(TMemoryStream& Stream) {
    Stream.WriteInt32(qint32(Count()));
    for (const auto& item : FItems)
        item->StoreToStream(Stream);
}

void TVexaItemList::SortByLevel(bool Desc) {
    std::vector<std::pair<int, TVexaItem*>> keyed;
    keyed.reserve(FItems.size());
    // Levels are worked out once per item, not in every comparison. Items given as (level, index)
    // (1,0), (0,5), (0,2) come out as (0,2), (0,5), (1,0), or in exactly the reverse order with
    // Desc. Items equal in both have no defined order among themselves.
    for (const auto& item : FItems)
        keyed.emplace_back(item->GetLevel(), item.get());
    std::vector<size_t> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const auto& x = keyed[a];
        const auto& y = keyed[b];
        if (x.first != y.first) return Desc ? x.first > y.first : x.first < y.first;
        return Desc ? x.second->FIndex > y.second->FIndex : x.second->FIndex < y.second->FIndex;
    });
    std::vector<std::unique_ptr<TVexaItem>> sorted;
    sorted.reserve(FItems.size());
    for (const size_t i : order)
        sorted.push_back(std::move(FItems[i]));
    FItems = std::move(sorted);
}

void TVexaItemList::LoadAttachments(bool LoadData) {
    // Creates the attachment list of items that had none, so HasAttachments is true for each item
    // afterwards.
    for (const auto& item : FItems) item->GetAttachments().Load(LoadData);
}

void TVexaItemList::LoadNonTextLinks() {
    for (const auto& item : FItems) item->GetNonTextLinks().Load();
}

void TVexaItemList::LoadAttachmentNames() {
    // The engine takes up to 1,500 values in one IN list.
    if (FItems.empty() || FItems.size() > 1000) return;
    std::vector<TVexaItem*> items;
    items.reserve(FItems.size());
    for (const auto& item : FItems) items.push_back(item.get());
    LoadAttachmentNamesOf(items);
}

void TVexaItemList::LoadAttachmentNamesNear(const TVexaItem& Item) {
    // Rows are mostly shown in the list's order, painted downwards: most of
    // the batch follows Item, some of it comes before (a view scrolled up).
    constexpr int After = 150, Before = 50;
    const qsizetype at = IndexOf(&Item);
    if (at < 0) return;
    std::vector<TVexaItem*> items;
    // Items already loaded take no place in the batch. In an unloaded list of 500 with Item at 10,
    // this takes 10 to 159 and the loop below 9 to 0, 160 in all; the limit of 200 fits the
    // 200-marker statement.
    for (qsizetype i = at; i < Count() && int(items.size()) < After; ++i)
        if (!FItems[size_t(i)]->FAttNamesLoaded) items.push_back(FItems[size_t(i)].get());
    const size_t after = items.size();
    for (qsizetype i = at - 1; i >= 0 && items.size() < after + Before; --i)
        if (!FItems[size_t(i)]->FAttNamesLoaded) items.push_back(FItems[size_t(i)].get());
    LoadAttachmentNamesOf(items);
}

void TVexaItemList::LoadAttachmentNamesOf(const std::vector<TVexaItem*>& Items) {
    if (Items.empty()) return;
    // A few lengths of the IN list, the last id repeated to fill it: the
    // read pool keeps a few statements prepared rather than one per count.
    size_t markerCount = 1000;
    for (const size_t bucket : {size_t(8), size_t(50), size_t(200)})
        if (Items.size() <= bucket) {
            markerCount = bucket;
            break;
        }
    // Matters only beyond 1000 items, where every item still needs its own marker. Nine items use
    // 50 markers, the ninth identifier filling :P8 to :P49; repeats in an IN list return no extra
    // rows.
    markerCount = std::max(markerCount, Items.size());
    QStringList markers;
    for (size_t i = 0; i < markerCount; ++i) markers << QStringLiteral(":P%1").arg(i);
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select idParent, FileName from AttachmentNameView where idParent in (%1)")
                                       .arg(markers.join(u',')));
    for (size_t i = 0; i < markerCount; ++i)
        q.Params()[int(i)].SetAsInt64(Items[std::min(i, Items.size() - 1)]->AttachmentOwnerID());
    q.ExecQuery();
    // The stored names of each owner, in the order read.
    QHash<qint64, QStringList> files;
    while (!q.Eof()) {
        files[q.Fields(0).AsInt64()] << q.Fields(1).AsString();
        q.Next();
    }
    q.Close();
    // Items sharing an attachment owner each get its names. One without rows gets an empty text
    // and is marked loaded too, so it is not asked for again.
    for (TVexaItem* item : Items) {
        QStringList shown;
        for (const QString& file : files.value(item->AttachmentOwnerID())) item->AddAttachmentName(shown, file);
        item->FAttachmentNames = shown.join(QLatin1String(", "));
        item->FAttNamesLoaded = true;
    }
}

void TVexaItemList::ClearAttNamesLoaded() {
    // Only the flag is reset; the names last read stay until they are loaded again.
    for (const auto& item : FItems)
        item->FAttNamesLoaded = false;
}

// An empty Selection means the whole list, while a non-empty one without a matching identifier
// touches nothing. Read-only items are skipped. The copy holds plain pointers, so Step may reorder
// or extend the list but must not destroy items still to come.
void TVexaItemList::ForSelection(const QString& Selection, const std::function<void(TVexaItem&)>& Step) {
    const QList<qint64> ids = ParseItemIDs(Selection);
    // The list may be changed by the callbacks of a step: walk a copy.
    std::vector<TVexaItem*> items;
    for (const auto& item : FItems)
        items.push_back(item.get());
    for (TVexaItem* item : items) {
        if (item->GetReadOnly()) continue;
        if (!Selection.isEmpty() && !ids.contains(item->FidItem)) continue;
        Step(*item);
    }
}

void TVexaItemList::AddTag(const QString& TagName, const QString& Selection) {
    ForSelection(Selection, [&](TVexaItem& item) { item.AddTag(TagName); });
}

void TVexaItemList::RemoveTag(const QString& TagName, const QString& Selection) {
    ForSelection(Selection, [&](TVexaItem& item) { item.RemoveTag(TagName); });
}

void TVexaItemList::SetTags(const QString& ATags, const QString& Selection) {
    ForSelection(Selection, [&](TVexaItem& item) { item.SetTags(ATags); });
}
