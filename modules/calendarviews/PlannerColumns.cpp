/*
 * Keeps the ordered lists of planner columns and resources and reports their changes through
 * OnUpdate. Setters of an entry go through its FCollection to ItemChanged, which calls OnUpdate at
 * once or, while an update count is open, only marks the change as pending for the last EndUpdate.
 */
#include "modules/calendarviews/PlannerColumns.h"

void TSPPlannerCollection::EndUpdate() {
    // An unmatched call is ignored, so the count cannot go negative.
    if (FUpdateCount <= 0) return;
    if (--FUpdateCount == 0 && FPending) {
        // Cleared before the callback, so changes made inside it are tracked afresh.
        FPending = false;
        if (OnUpdate) OnUpdate();
    }
}

void TSPPlannerCollection::ItemChanged() {
    if (FUpdateCount > 0) {
        FPending = true;
        return;
    }
    if (OnUpdate) OnUpdate();
}

void TSPPlannerColumn::SetHeader(const QString& Value) {
    if (FHeader == Value) return;
    FHeader = Value;
    FCollection->ItemChanged();
}

void TSPPlannerColumn::SetImageIndex(int Value) {
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    FCollection->ItemChanged();
}

void TSPPlannerColumn::SetBackColor(TColor Value) {
    if (FBackColor == Value) return;
    FBackColor = Value;
    FCollection->ItemChanged();
}

TSPPlannerColumn* TSPPlannerColumns::Add() {
    FItems.push_back(std::make_unique<TSPPlannerColumn>(this));
    ItemChanged();
    // The entry is held by pointer, so this address survives growth of the list and ends with
    // Delete or Clear.
    return FItems.back().get();
}

void TSPPlannerColumns::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
    ItemChanged();
}

void TSPPlannerColumns::Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    ItemChanged();
}

void TSPPlannerResource::SetColor(TColor Value) {
    if (Value == clNone) Value = clWindow;
    if (FColor == Value) return;
    FColor = Value;
    FCollection->ItemChanged();
}

void TSPPlannerResource::SetName(const QString& Value) {
    if (FName == Value) return;
    FName = Value;
    FCollection->ItemChanged();
}

void TSPPlannerResource::SetImageIndex(int Value) {
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    FCollection->ItemChanged();
}

QString TSPPlannerResource::DisplayName() const {
    return FName.isEmpty() ? QStringLiteral("TSPPlannerResource") : FName;
}

TSPPlannerResource* TSPPlannerResources::Add() {
    // Count() is read before the push, so it equals the new entry's position.
    FItems.push_back(std::make_unique<TSPPlannerResource>(this, Count()));
    ItemChanged();
    return FItems.back().get();
}

void TSPPlannerResources::Renumber() {
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->FIndex = int(i);
}

void TSPPlannerResources::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    FItems.erase(FItems.begin() + Index);
    // Deleting index 1 of three turns the old 2 into 1 before listeners hear of it.
    Renumber();
    ItemChanged();
}

void TSPPlannerResources::Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    ItemChanged();
}

// Exact, case-sensitive match on the stored name, not on DisplayName's fallback; of duplicates the
// first wins.
TSPPlannerResource* TSPPlannerResources::FindByName(const QString& Name) const {
    for (const auto& r : FItems)
        if (r->FName == Name) return r.get();
    return nullptr;
}

void TSPPlannerResources::Assign(const TSPPlannerResources& Source) {
    // Without this check, clearing the list would also empty the source.
    if (&Source == this) return;
    BeginUpdate();
    FItems.clear();
    for (const auto& r : Source.FItems) {
        auto copy = std::make_unique<TSPPlannerResource>(this, Count());
        copy->FColor = r->FColor;
        copy->FName = r->FName;
        copy->FImageIndex = r->FImageIndex;
        FItems.push_back(std::move(copy));
    }
    // The copies are filled without setters, so the change is reported here, once for the whole
    // list.
    ItemChanged();
    EndUpdate();
}
