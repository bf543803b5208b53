#pragma once
// A view's per-column list of the plan items that fall into it: each item's
// times as cell positions, the items in display order, and the lanes that
// put overlapping items side by side (lane SpanStart to SpanEnd of
// SpanRange). The list owns its display items, never the plan items.

#include "core/utils/DateTime.h"

#include <QCollatorSortKey>
#include <QRect>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

class TSPDisplayItems;
class TSPPlanItem;

// Asks for the cache lines holding the first Bytes of an object to be
// fetched from memory ahead of their use (the views walk thousands of items
// that lie apart).
inline void PrefetchObject(const void* Object, size_t Bytes) {
    const char* p = static_cast<const char*>(Object);
    // The compiler drops a prefetch of an address it loaded only for that,
    // unless the address is taken as used.
    asm volatile("" : "+r"(p));
    const char* first = p - (reinterpret_cast<quintptr>(p) & 63);
    for (const char* at = first; at < p + Bytes; at += 64)
        __builtin_prefetch(at);
}

class TSPDisplayItem {
public:
    TSPDisplayItem(TSPDisplayItems* Owner, TSPPlanItem* Item, double Offset);

    TSPDisplayItems* Owner() const { return FOwner; }
    // The first lane to the right held by an overlapping item, or SpanRange.
    int SpanEnd() const { return FSpanEnd; }
    // The lane count of the item's overlap group.
    int SpanRange() const { return FSpanRange; }
    int EndCell() const { return FEndCell; }
    int StartCell() const { return FStartCell; }
    // The item's lane; −1 before packing.
    int SpanStart() const { return FSpanStart; }
    TSPPlanItem* Item() const { return FItem; }
    // Positions inside the end and start cells, as fractions of a cell.
    double EndTimeMarker() const { return FEndTimeMarker; }
    double StartTimeMarker() const { return FStartTimeMarker; }
    // Days added to the item's times for layout (a drag in progress).
    double Offset() const { return FOffset; }

    // Where a view last drew the tag icon and the item.
    QRect TagsIconRect;
    QRect DisplayRect;

private:
    friend class TSPDisplayItems;
    friend class TSPBasePlanner;
    // The paint whose more-rects hold the item, and the mark it joined last
    // (the planner's bookkeeping: an O(1) "is it hidden" per item).
    quint64 FMorePaint = 0;
    const void* FLastMoreRect = nullptr;
    TSPDisplayItems* FOwner;
    // The item's times and forced order as they were when it was added: a
    // re-arrangement reads only its own display items, so its cost does not
    // grow with the memory the source's items take (every change of an item
    // refills the views' lists).
    double FItemStart = 0;
    double FItemEnd = 0;
    int FForcedOrder = 0;
    quint64 FTitleStamp = 0;
    int FSpanEnd = 0;
    int FSpanRange = 0;
    int FEndCell = 0;
    int FStartCell = 0;
    int FSpanStart = -1;
    TSPPlanItem* FItem;
    double FEndTimeMarker = 0;
    double FStartTimeMarker = 0;
    double FOffset;
    // Sort keys of one re-arrangement: times in whole milliseconds (with the
    // offset), days crossed, and the title's collation key when a tie needs it.
    qint64 FKeyStart = 0;
    qint64 FKeyEnd = 0;
    qint64 FKeyDay = 0;
    qint64 FKeySpan = 0;
    // Into the list's table of keys, valid during a re-arrangement.
    const QCollatorSortKey* FTitleKey = nullptr;
};

class TSPDisplayItems {
public:
    TSPDisplayItems();
    virtual ~TSPDisplayItems();
    TSPDisplayItems(const TSPDisplayItems&) = delete;
    TSPDisplayItems& operator=(const TSPDisplayItems&) = delete;

    TSPDisplayItem* Add(TSPPlanItem* Item, double Offset = 0);
    void Delete(int Index);
    void Remove(TSPDisplayItem* DisplayItem);
    void Clear();
    int Count() const { return int(FList.size()); }
    TSPDisplayItem* Items(int Index) const;
    // Asks for display item Index to be fetched from memory ahead of its
    // use (nothing past the end). The items lie wherever they were made, so
    // a walk in display order would otherwise wait for memory at each one.
    void Prefetch(int Index) const {
        if (Index >= 0 && Index < Count()) PrefetchDisplayItem(FList[size_t(Index)]);
    }
    static void PrefetchDisplayItem(const TSPDisplayItem* D) { PrefetchObject(D, sizeof(TSPDisplayItem)); }

    // Nested; the outermost EndUpdate re-arranges.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    TDateTime CellStart() const { return FCellStart; }
    void SetCellStart(TDateTime Value);
    TDateTime CellDuration() const { return FCellDuration; }
    // A length of 0 or less is ignored.
    void SetCellDuration(TDateTime Value);
    int VisibleDays() const { return FVisibleDays; }
    void SetVisibleDays(int Value);
    // Cells shorter than a day.
    bool IsTimeGrid() const;

    // The item's cells and markers from its times.
    virtual void CalcCells(TSPDisplayItem& DisplayItem);
    // Sorts and packs into lanes (outside an update).
    virtual void Rearrange();

    // The display order: <0 when A comes first, >0 when B does, 0 for a tie.
    // Valid for items of this list during and after a re-arrangement.
    int Compare(TSPDisplayItem* A, TSPDisplayItem* B) const;

protected:
    static void SetCells(TSPDisplayItem& D, int StartCell, double StartTimeMarker, int EndCell,
                         double EndTimeMarker);

private:
    // An item's sort keys, copied out for the sort: it compares and moves
    // these small records, not the items they stand for.
    struct TSortKey {
        qint64 Start, End, Day, Span;
        int Forced;
        TSPDisplayItem* Item;
    };
    static TSortKey SortKeyOf(TSPDisplayItem* D);
    int CompareKeys(const TSortKey& A, const TSortKey& B) const;
    void PrepareSortKeys();
    const QCollatorSortKey& TitleKey(TSPDisplayItem& D) const;
    void Pack();

    // The display items live in chunks of ItemChunk, taken in order: a fill
    // writes its items one after another in memory, and after a Clear the
    // items of the last fill are made new again. A deleted item's place
    // stays taken until the list is empty.
    static constexpr size_t ItemChunk = 128;
    std::vector<TSPDisplayItem*> FList;
    std::vector<std::vector<TSPDisplayItem>> FChunks;
    size_t FUsed = 0;
    int FUpdateCount = 0;
    int FVisibleDays = 127;
    TDateTime FCellStart;
    TDateTime FCellDuration = 1.0;
    bool FTimeGrid = false;
    // The titles' collation keys by title stamp, kept from fill to fill.
    mutable std::unordered_map<quint64, QCollatorSortKey> FTitleKeys;
    // The packing's working arrays, kept from one re-arrangement to the next.
    struct TPackScratch;
    std::unique_ptr<TPackScratch> FPack;
};
