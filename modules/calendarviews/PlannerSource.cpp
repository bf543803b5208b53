/*
 * Keeps an owned, ordered list of plan items and tells registered links and the host when that
 * list changes. FItems owns the items and gives their order, while FItemSet answers membership by
 * address, so code that adds or frees an item has to update both. AddItem, the removals and
 * SortItems end in RecordChange, which notifies at once or leaves FChanged for the next EndUpdate.
 * Saving, deleting and requesting items pass through virtual Do methods that by default call the
 * host's handlers.
 */
#include "modules/calendarviews/PlannerSource.h"

#include "core/platform/VexaError.h"
#include "core/utils/BoundedSort.h"
#include "ui/foundation/ImageList.h"

#include <algorithm>

TSPPlannerLink::~TSPPlannerLink() {
    // The source holds a bare pointer to this link, so the link takes itself out of FClients
    // before its memory goes.
    if (FSender) FSender->RemoveLink(this);
}

void TSPPlannerLink::Change() {
    if (OnChange) OnChange(FSender);
}

TSPCustomSource::TSPCustomSource(QObject* Owner) : QObject(Owner) {}

TSPCustomSource::~TSPCustomSource() {
    // Links may outlive the source; with FSender cleared, their destructors don't call RemoveLink
    // on a dead object.
    for (TSPPlannerLink* link : FClients)
        link->FSender = nullptr;
    FClients.clear();
    // Drops both signal connections while the members their lambdas use still exist.
    SetImages(nullptr);
    // The items die without calling back into a source that is going.
    for (auto& item : FItems)
        item->FSource = nullptr;
    FItemSet.clear();
    FItems.clear();
}

void TSPCustomSource::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

// Appends an unfilled item and records no change; a caller that fills it reports that itself, as
// AddItem does.
TSPPlanItem* TSPCustomSource::Add() {
    std::unique_ptr<TSPPlanItem> item = FPlanItemClass ? FPlanItemClass() : std::make_unique<TSPPlanItem>();
    // A factory that returns null falls back to the plain item, so the list never holds a null
    // entry.
    if (!item) item = std::make_unique<TSPPlanItem>();
    item->FSource = this;
    TSPPlanItem* result = item.get();
    FItems.push_back(std::move(item));
    FItemSet.insert(result);
    return result;
}

TSPPlanItem* TSPCustomSource::AddItem(const QString& Resource, const QString& Title, const QString& Location,
                                      const QString& Notes, TDateTime StartTime, TDateTime EndTime,
                                      bool AllDayEvent, bool IsPrivate, TColor Color, TSPBusyStatus BusyStatus,
                                      int Completion, const QString& Participants) {
    TSPPlanItem* item = Add();
    item->FResource = Resource;
    item->FTitle = Title;
    item->TitleChanged();
    item->FLocation = Location;
    item->FNotes = Notes;
    // With start 10.5 and end 10.25, the item is stored as 10.5 to 10.5.
    item->FStartTime = StartTime;
    // Outside data may end before it starts: the end never lies before the start.
    item->FEndTime = EndTime.Value() < StartTime.Value() ? StartTime : EndTime;
    item->FAllDayEvent = AllDayEvent;
    item->FIsPrivate = IsPrivate;
    item->FColor = Color == clNone ? clWindow : Color;
    item->FBusyStatus = BusyStatus;
    item->FCompletion = Completion;
    item->FParticipants = Participants;
    item->AcceptChanges();
    // Comes after the last field, because links may be told right here and should find the item
    // filled.
    RecordChange();
    return item;
}

// Index must be valid already; the callers check it. The item leaves both containers before it is
// destroyed, and the count goes up before RecordChange, so handlers see a list and a FreedCount
// that agree.
void TSPCustomSource::FreeAt(int Index) {
    std::unique_ptr<TSPPlanItem> item = std::move(FItems[size_t(Index)]);
    FItems.erase(FItems.begin() + Index);
    FItemSet.erase(item.get());
    item->FSource = nullptr;
    item.reset();
    ++FFreedCount;
    RecordChange();
}

void TSPCustomSource::Delete(int Index) {
    CheckIndex(Index);
    FreeAt(Index);
}

// An item that isn't in the list, or null, is ignored without notice.
void TSPCustomSource::Remove(TSPPlanItem* Item) {
    const int i = IndexOf(Item);
    if (i >= 0) FreeAt(i);
}

void TSPCustomSource::DeleteItem(TSPPlanItem* Item) {
    if (!Contains(Item)) return;
    // Runs while the item is still listed and alive, so the handler can read it.
    DoItemDelete(Item);
    // The handler may have removed it already.
    Remove(Item);
}

void TSPCustomSource::DeleteItem(int Index) {
    DeleteItem(Items(Index));
}

void TSPCustomSource::Clear() {
    // Clearing an empty list notifies nobody.
    if (FItems.empty()) return;
    BeginUpdate();
    // All at once: freeing item 0 one by one would move the rest each time.
    std::vector<std::unique_ptr<TSPPlanItem>> items;
    items.swap(FItems);
    FItemSet.clear();
    for (auto& item : items)
        item->FSource = nullptr;
    FFreedCount += items.size();
    items.clear();
    RecordChange();
    EndUpdate();
}

// Swaps two positions without recording a change.
void TSPCustomSource::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
}

int TSPCustomSource::IndexOf(const TSPPlanItem* Item) const {
    // The hash look-up spares a full scan for unknown items; a hit still costs a linear walk.
    if (!Contains(Item)) return -1;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item) return int(i);
    return -1;
}

TSPPlanItem* TSPCustomSource::Items(int Index) const {
    CheckIndex(Index);
    return FItems[size_t(Index)].get();
}

void TSPCustomSource::SortItems(const std::function<int(TSPPlanItem* A, TSPPlanItem* B)>& Compare) {
    if (FItems.size() < 2) return;
    BoundedQuickSort(
        qsizetype(0), qsizetype(FItems.size()) - 1,
        [&](qsizetype i, qsizetype p) { return Compare(FItems[size_t(i)].get(), FItems[size_t(p)].get()); },
        [&](qsizetype i, qsizetype j) { std::swap(FItems[size_t(i)], FItems[size_t(j)]); });
    RecordChange();
}

void TSPCustomSource::RequestItems(TDateTime StartTime, TDateTime EndTime) {
    DoRequestItems(StartTime, EndTime);
}

// Items that a handler adds during the walk are not saved in this pass.
void TSPCustomSource::Save() {
    // A handler may change the list: walk a copy of it, skipping items gone since.
    std::vector<TSPPlanItem*> items;
    items.reserve(FItems.size());
    for (auto& item : FItems)
        items.push_back(item.get());
    for (TSPPlanItem* item : items)
        if (Contains(item)) item->Save();
}

void TSPCustomSource::Revert() {
    BeginUpdate();
    // Goes by index and reads the size anew each time, so a list that changes inside Revert leaves
    // no stale iterator.
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->Revert();
    EndUpdate();
}

void TSPCustomSource::AcceptChanges() {
    for (auto& item : FItems)
        item->AcceptChanges();
}

void TSPCustomSource::EndUpdate() {
    // An unmatched call does nothing, which keeps the count from going negative. At depth 2 with a
    // change recorded, the first EndUpdate lowers the count to 1 and notifies; the second finds
    // the flag clear and stays quiet.
    if (FUpdateCount <= 0) return;
    --FUpdateCount;
    if (FChanged) Changed();
}

void TSPCustomSource::RecordChange() {
    if (FUpdateCount > 0)
        FChanged = true;
    else
        Changed();
}

void TSPCustomSource::Changed() {
    // Cleared before the handlers run, so a change they record within an update isn't wiped out
    // afterwards.
    FChanged = false;
    // A link's handler may register or remove links: tell the ones
    // registered now that are still registered when their turn comes.
    const std::vector<TSPPlannerLink*> clients = FClients;
    for (TSPPlannerLink* link : clients)
        if (HasLink(link)) link->Change();
    if (OnChange) OnChange(this);
}

void TSPCustomSource::DoItemChange(TSPPlanItem* Item) {
    if (OnItemChange) OnItemChange(this, Item);
}

void TSPCustomSource::DoItemDelete(TSPPlanItem* Item) {
    if (OnItemDelete) OnItemDelete(this, Item);
}

void TSPCustomSource::DoItemSave(TSPPlanItem* Item) {
    if (OnItemSave) OnItemSave(this, Item);
}

void TSPCustomSource::DoRequestItems(TDateTime StartTime, TDateTime EndTime) {
    if (OnRequestItems) OnRequestItems(this, StartTime, EndTime);
}

void TSPCustomSource::SetImages(TImageList* Value) {
    if (FImages == Value) return;
    // The old list is disconnected first, or its changes would go on notifying this source.
    QObject::disconnect(FImagesChange);
    QObject::disconnect(FImagesGone);
    FImages = Value;
    if (Value) {
        FImagesChange = QObject::connect(Value, &TImageList::Changed, this, [this] { Changed(); });
        FImagesGone = QObject::connect(Value, &QObject::destroyed, this, [this] { FImages = nullptr; });
    }
}

void TSPCustomSource::SetPlanItemClass(TSPPlanItemClass Value) {
    // Takes effect from the next Add; items already listed keep their type.
    FPlanItemClass = std::move(Value);
}

// A link belongs to one source at a time, so registering it here takes it from its former source.
// A repeated call is ignored, which keeps a link from being told twice per change.
void TSPCustomSource::AddLink(TSPPlannerLink* Link) {
    if (!Link || HasLink(Link)) return;
    if (Link->FSender && Link->FSender != this) Link->FSender->RemoveLink(Link);
    Link->FSender = this;
    FClients.push_back(Link);
}

void TSPCustomSource::RemoveLink(TSPPlannerLink* Link) {
    auto it = std::find(FClients.begin(), FClients.end(), Link);
    // A link registered elsewhere keeps its FSender.
    if (it == FClients.end()) return;
    Link->FSender = nullptr;
    FClients.erase(it);
}

bool TSPCustomSource::HasLink(const TSPPlannerLink* Link) const {
    return std::find(FClients.begin(), FClients.end(), Link) != FClients.end();
}
