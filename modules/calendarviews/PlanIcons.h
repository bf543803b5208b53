#pragma once
// The image indexes a plan item shows, into its source's image list. The
// capacity moves in steps of 8; every change raises OnChange (the item's
// change notification).

#include <functional>
#include <vector>

class TSPPlanIcons {
public:
    TSPPlanIcons();

    int Count() const { return FCount; }
    int ArraySize() const { return int(FArray.size()); }
    // Outside 0 … Count − 1 raises EListError.
    int Items(int Index) const;
    void SetItems(int Index, int Value);
    int Add(int Value);
    void Delete(int Index);
    void Clear();
    bool HasIcon(int Value) const;
    void Assign(const TSPPlanIcons& Source);

    std::function<void()> OnChange;

private:
    void CheckIndex(int Index) const;
    void Notify();

    int FCount = 0;
    std::vector<int> FArray;
};
