#pragma once
// The item source of the calendar views: the list of plan items the host
// fills on request, the links through which the views learn of changes, and
// the host's events for saving, deleting and changing items. The source owns
// its items; it does not own its links.

#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlanTypes.h"
#include "ui/foundation/ImageList.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class TSPCustomSource;

// A view's registration with a source; freeing it unregisters it.
class TSPPlannerLink {
public:
    TSPPlannerLink() = default;
    ~TSPPlannerLink();
    TSPPlannerLink(const TSPPlannerLink&) = delete;
    TSPPlannerLink& operator=(const TSPPlannerLink&) = delete;

    // The source it is registered with, or nil.
    TSPCustomSource* Sender() const { return FSender; }
    TNotifyEvent OnChange;

private:
    friend class TSPCustomSource;
    void Change();
    TSPCustomSource* FSender = nullptr;
};

class TSPCustomSource : public QObject {
public:
    explicit TSPCustomSource(QObject* Owner = nullptr);
    ~TSPCustomSource() override;

    TSPPlanItem* Add();
    TSPPlanItem* AddItem(const QString& Resource, const QString& Title, const QString& Location,
                         const QString& Notes, TDateTime StartTime, TDateTime EndTime, bool AllDayEvent,
                         bool IsPrivate, TColor Color, TSPBusyStatus BusyStatus, int Completion,
                         const QString& Participants);
    // Free the item without OnItemDelete.
    void Delete(int Index);
    void Remove(TSPPlanItem* Item);
    // OnItemDelete, then the item is freed.
    void DeleteItem(TSPPlanItem* Item);
    void DeleteItem(int Index);
    void Clear();
    void Exchange(int Index1, int Index2);
    int IndexOf(const TSPPlanItem* Item) const;
    int Count() const { return int(FItems.size()); }
    // Outside 0 … Count − 1 raises EListError.
    TSPPlanItem* Items(int Index) const;
    // Whether the list holds the item (a hash look-up).
    bool Contains(const TSPPlanItem* Item) const { return FItemSet.count(Item) != 0; }
    // How many items were freed so far. A freed item's address may come back
    // for a new one, so a caller holding an item across a host's handler
    // compares this count before trusting Contains.
    quint64 FreedCount() const { return FFreedCount; }
    // Orders the list by Compare (<0, 0, >0); an inconsistent comparison
    // gives some order but stays within the list.
    void SortItems(const std::function<int(TSPPlanItem* A, TSPPlanItem* B)>& Compare);

    void RequestItems(TDateTime StartTime, TDateTime EndTime);
    virtual void RequestAllItems() {}
    void Save();
    void Revert();
    void AcceptChanges();
    void BeginUpdate() { ++FUpdateCount; }
    // Notifies at once when a change was recorded, even inside an outer update.
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    // A change: notifies now, or at the next EndUpdate while updating.
    void RecordChange();

    virtual bool CanModify() const { return !FReadOnly; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }

    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);
    TImageList* InvertImages() const { return FInvertImages; }
    void SetInvertImages(TImageList* Value) { FInvertImages = Value; }

    const TSPPlanItemClass& PlanItemClass() const { return FPlanItemClass; }
    // An empty factory restores the plain TSPPlanItem.
    void SetPlanItemClass(TSPPlanItemClass Value);

    void AddLink(TSPPlannerLink* Link);
    void RemoveLink(TSPPlannerLink* Link);
    bool HasLink(const TSPPlannerLink* Link) const;

    TNotifyEvent OnChange;
    TSPPlanItemEvent OnItemDelete;
    TSPPlanItemEvent OnItemChange;
    TSPPlanItemEvent OnItemSave;
    TSPRequestEvent OnRequestItems;

    // Clears the flag, tells every link in registration order, then OnChange.
    virtual void Changed();
    virtual void DoItemChange(TSPPlanItem* Item);
    virtual void DoItemDelete(TSPPlanItem* Item);
    virtual void DoItemSave(TSPPlanItem* Item);
    virtual void DoRequestItems(TDateTime StartTime, TDateTime EndTime);

private:
    void FreeAt(int Index);
    void CheckIndex(int Index) const;

    std::vector<TSPPlannerLink*> FClients;
    std::vector<std::unique_ptr<TSPPlanItem>> FItems;
    std::unordered_set<const TSPPlanItem*> FItemSet;
    bool FChanged = false;
    int FUpdateCount = 0;
    QMetaObject::Connection FImagesChange;
    QMetaObject::Connection FImagesGone;
    QPointer<TImageList> FImages;
    QPointer<TImageList> FInvertImages;
    bool FReadOnly = false;
    TSPPlanItemClass FPlanItemClass;
    quint64 FFreedCount = 0;
};

// The source component the host places: no behaviour of its own.
class TSPPlannerSource : public TSPCustomSource {
public:
    using TSPCustomSource::TSPCustomSource;
};
