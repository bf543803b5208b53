/*
 * Keeps icon numbers in a vector whose size is the capacity, while FCount tells how many leading
 * entries are valid. Indexed calls pass CheckIndex before they touch anything, and changes call
 * Notify once the data is settled, so a handler sees the new state. Setting an equal value or
 * clearing an empty list stays silent.
 */
#include "modules/calendarviews/PlanIcons.h"

#include "core/platform/VexaError.h"

TSPPlanIcons::TSPPlanIcons() : FArray(8, 0) {}

void TSPPlanIcons::CheckIndex(int Index) const {
    if (Index < 0 || Index >= FCount)
        throw EListError(QStringLiteral("Icon index out of bounds (%1)").arg(Index));
}

void TSPPlanIcons::Notify() {
    if (OnChange) OnChange();
}

int TSPPlanIcons::Items(int Index) const {
    CheckIndex(Index);
    return FArray[size_t(Index)];
}

void TSPPlanIcons::SetItems(int Index, int Value) {
    CheckIndex(Index);
    if (FArray[size_t(Index)] == Value) return;
    FArray[size_t(Index)] = Value;
    Notify();
}

int TSPPlanIcons::Add(int Value) {
    if (FCount >= int(FArray.size())) FArray.resize(FArray.size() + 8, 0);
    FArray[size_t(FCount)] = Value;
    ++FCount;
    Notify();
    return FCount - 1;
}

void TSPPlanIcons::Delete(int Index) {
    CheckIndex(Index);
    FArray.erase(FArray.begin() + Index);
    // Makes up for the erased slot, so only the next test changes the capacity: with 16 slots,
    // going from 9 icons to 8 leaves 8 spare and shrinks to 8.
    FArray.push_back(0);
    --FCount;
    if (int(FArray.size()) > 8 && int(FArray.size()) - FCount >= 8) FArray.resize(FArray.size() - 8);
    Notify();
}

void TSPPlanIcons::Clear() {
    if (FCount == 0) return;
    FCount = 0;
    Notify();
}

bool TSPPlanIcons::HasIcon(int Value) const {
    for (int i = 0; i < FCount; ++i)
        if (FArray[size_t(i)] == Value) return true;
    return false;
}

void TSPPlanIcons::Assign(const TSPPlanIcons& Source) {
    if (&Source == this) return;
    FCount = Source.FCount;
    FArray = Source.FArray;
    Notify();
}
