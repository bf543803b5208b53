#pragma once
// The columns and resources a calendar view owns. A change of a shown field
// runs the collection's update: the columns lay the view out again, the
// resources rebuild its columns. BeginUpdate/EndUpdate gather changes.

#include "core/utils/Colors.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TSPBasePlanner;
class TSPPlannerColumns;
class TSPPlannerResources;

// Gathers the change notifications of a collection's items into one update.
class TSPPlannerCollection {
public:
    explicit TSPPlannerCollection(TSPBasePlanner* Planner) : FPlanner(Planner) {}
    TSPBasePlanner* Planner() const { return FPlanner; }
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    // An item changed: the update now, or at the outermost EndUpdate.
    void ItemChanged();
    // Runs on every update (the view sets it).
    std::function<void()> OnUpdate;

protected:
    ~TSPPlannerCollection() = default;

private:
    TSPBasePlanner* FPlanner;
    int FUpdateCount = 0;
    bool FPending = false;
};

class TSPPlannerColumn {
public:
    explicit TSPPlannerColumn(TSPPlannerColumns* Collection) : FCollection(Collection) {}
    const QString& Header() const { return FHeader; }
    void SetHeader(const QString& Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    // clNone: the view's own colour.
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value);
    // Pixel bounds the view computes at layout.
    int Left() const { return FLeft; }
    int Right() const { return FRight; }
    void SetBounds(int Left, int Right) {
        FLeft = Left;
        FRight = Right;
    }

private:
    TSPPlannerColumns* FCollection;
    QString FHeader;
    int FImageIndex = 0;
    TColor FBackColor = clNone;
    int FLeft = 0;
    int FRight = 0;
};

class TSPPlannerColumns : public TSPPlannerCollection {
public:
    using TSPPlannerCollection::TSPPlannerCollection;
    int Count() const { return int(FItems.size()); }
    TSPPlannerColumn* Items(int Index) const { return FItems[size_t(Index)].get(); }
    TSPPlannerColumn* Add();
    void Delete(int Index);
    void Clear();

private:
    std::vector<std::unique_ptr<TSPPlannerColumn>> FItems;
};

class TSPPlannerResource {
public:
    TSPPlannerResource(TSPPlannerResources* Collection, int Index) : FCollection(Collection), FIndex(Index) {}
    TColor Color() const { return FColor; }
    // clNone is kept as clWindow.
    void SetColor(TColor Value);
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    // Name, or the collection item's default name while it is empty.
    QString DisplayName() const;
    void SetDisplayName(const QString& Value) { SetName(Value); }
    int Index() const { return FIndex; }

private:
    friend class TSPPlannerResources;
    TSPPlannerResources* FCollection;
    int FIndex;
    TColor FColor = clNone;
    QString FName;
    int FImageIndex = -1;
};

class TSPPlannerResources : public TSPPlannerCollection {
public:
    using TSPPlannerCollection::TSPPlannerCollection;
    int Count() const { return int(FItems.size()); }
    TSPPlannerResource* Items(int Index) const { return FItems[size_t(Index)].get(); }
    TSPPlannerResource* Add();
    void Delete(int Index);
    void Clear();
    // nil when no resource has the name.
    TSPPlannerResource* FindByName(const QString& Name) const;
    void Assign(const TSPPlannerResources& Source);

private:
    void Renumber();
    std::vector<std::unique_ptr<TSPPlannerResource>> FItems;
};
