#include "modules/calendarviews/DisplayItems.h"

#include "core/platform/VexaError.h"
#include "core/utils/BoundedSort.h"
#include "core/utils/TagsList.h"
#include "modules/calendarviews/PlanItem.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr double DisplayItemsMS = 1.0 / 86400000.0;
constexpr double DisplayItemsMinute = 1.0 / 1440.0;

qint64 DisplayItemsToMS(double Days) {
    return qint64(std::llrint(Days * TDateTime::MSecsPerDay));
}

// A cell index from a real cell position; positions far beyond any view
// (a year 9999 on a minute grid) stay inside the integer range.
int DisplayItemsCell(double Position) {
    const double f = std::floor(Position);
    if (!(f > -2147483000.0)) return -2147483000;
    if (f > 2147483000.0) return 2147483000;
    return int(f);
}

QCollator& DisplayItemsCollator() {
    static QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

// The lanes' passes ask, again and again, for the first item after a
// position whose start lies at or after the end of the last one placed: a
// maximum tree over the start keys of the items not yet placed answers in
// logarithmic time, so the passes cost n log n and not n × lanes.
class DisplayItemsLaneTree {
public:
    // Tree is the storage, kept by the caller from use to use.
    DisplayItemsLaneTree(const std::vector<double>& Keys, std::vector<double>& Tree) : FTree(Tree) {
        FSize = 1;
        while (FSize < Keys.size()) FSize *= 2;
        FTree.assign(2 * FSize, -std::numeric_limits<double>::infinity());
        for (size_t i = 0; i < Keys.size(); ++i) FTree[FSize + i] = Keys[i];
        for (size_t i = FSize - 1; i >= 1; --i) FTree[i] = std::max(FTree[2 * i], FTree[2 * i + 1]);
    }
    void Take(size_t Index) {
        size_t i = FSize + Index;
        FTree[i] = -std::numeric_limits<double>::infinity();
        for (i /= 2; i >= 1; i /= 2) FTree[i] = std::max(FTree[2 * i], FTree[2 * i + 1]);
    }
    // The first index ≥ From whose key is ≥ Threshold, or −1.
    long First(size_t From, double Threshold) const { return Find(1, 0, FSize, From, Threshold); }

private:
    long Find(size_t Node, size_t L, size_t R, size_t From, double Threshold) const {
        if (R <= From || FTree[Node] < Threshold) return -1;
        if (R - L == 1) return long(L);
        const size_t M = (L + R) / 2;
        const long left = Find(2 * Node, L, M, From, Threshold);
        return left >= 0 ? left : Find(2 * Node + 1, M, R, From, Threshold);
    }
    size_t FSize;
    std::vector<double>& FTree;
};

} // namespace

TSPDisplayItem::TSPDisplayItem(TSPDisplayItems* Owner, TSPPlanItem* Item, double Offset)
    : FOwner(Owner),
      FItemStart(Item ? Item->StartTime().Value() : 0),
      FItemEnd(Item ? Item->EndTime().Value() : 0),
      FForcedOrder(Item ? Item->ForcedOrder : 0),
      FTitleStamp(Item ? Item->TitleStamp() : 0),
      FItem(Item),
      FOffset(Offset) {}

struct TSPDisplayItems::TPackScratch {
    std::vector<TSortKey> Keys;
    std::vector<qint64> A, B;
    std::vector<double> StartKey, EndKey, Tree;
    std::vector<size_t> Order, LaneFirst, LaneItems;
    std::vector<qint64> LaneStarts, LaneReach;
};

TSPDisplayItems::TSPDisplayItems() : FPack(std::make_unique<TPackScratch>()) {}

TSPDisplayItems::~TSPDisplayItems() = default;

TSPDisplayItem* TSPDisplayItems::Add(TSPPlanItem* Item, double Offset) {
    // The views clear and refill their lists after every change: the items
    // of the last fill are used again rather than freed and allocated anew.
    const size_t chunk = FUsed / ItemChunk, slot = FUsed % ItemChunk;
    if (chunk == FChunks.size()) FChunks.emplace_back().reserve(ItemChunk);
    std::vector<TSPDisplayItem>& items = FChunks[chunk];
    TSPDisplayItem* result;
    if (slot < items.size()) {
        result = &items[slot];
        *result = TSPDisplayItem(this, Item, Offset);
    } else {
        // Within the reserved size: the chunk's items never move.
        result = &items.emplace_back(this, Item, Offset);
    }
    ++FUsed;
    FList.push_back(result);
    Rearrange();
    return result;
}

void TSPDisplayItems::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    FList.erase(FList.begin() + Index);
    if (FList.empty()) FUsed = 0;
    Rearrange();
}

void TSPDisplayItems::Remove(TSPDisplayItem* DisplayItem) {
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i] == DisplayItem) {
            Delete(int(i));
            return;
        }
}

void TSPDisplayItems::Clear() {
    if (FList.empty()) return;
    BeginUpdate();
    FList.clear();
    FUsed = 0;
    EndUpdate();
}

TSPDisplayItem* TSPDisplayItems::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FList[size_t(Index)];
}

void TSPDisplayItems::EndUpdate() {
    if (FUpdateCount <= 0) return;
    if (--FUpdateCount == 0) Rearrange();
}

void TSPDisplayItems::SetCellStart(TDateTime Value) {
    if (FCellStart.Value() == Value.Value()) return;
    FCellStart = Value;
    Rearrange();
}

void TSPDisplayItems::SetCellDuration(TDateTime Value) {
    if (!(Value.Value() > 0) || FCellDuration.Value() == Value.Value()) return;
    FCellDuration = Value;
    FTimeGrid = DisplayItemsToMS(FCellDuration) < MSPerDay;
    Rearrange();
}

void TSPDisplayItems::SetVisibleDays(int Value) {
    if (FVisibleDays == Value) return;
    FVisibleDays = Value;
    Rearrange();
}

bool TSPDisplayItems::IsTimeGrid() const {
    return FTimeGrid;
}

void TSPDisplayItems::SetCells(TSPDisplayItem& D, int StartCell, double StartTimeMarker, int EndCell,
                               double EndTimeMarker) {
    D.FStartCell = StartCell;
    D.FStartTimeMarker = StartTimeMarker;
    D.FEndCell = EndCell;
    D.FEndTimeMarker = EndTimeMarker;
}

void TSPDisplayItems::CalcCells(TSPDisplayItem& D) {
    const double cs = FCellStart.Value();
    const double cd = FCellDuration.Value();
    const double s = D.FItemStart + D.FOffset;
    const double e = D.FItemEnd + D.FOffset;
    int startCell = DisplayItemsCell((s + DisplayItemsMS - cs) / cd);
    double startMarker = (s - cs) / cd - startCell;
    if (startMarker < 0) startMarker = 0;
    int endCell = DisplayItemsCell((e + DisplayItemsMS - cs) / cd);
    double endMarker = (e - cs) / cd - endCell;
    // An end less than a minute into a cell counts as the cell boundary.
    if (endMarker < DisplayItemsMinute / cd) endMarker = 0;
    endCell = std::max(endCell, startCell);
    const qint64 cellMS = DisplayItemsToMS(cd);
    const qint64 durationMS = DisplayItemsToMS(D.FItemEnd) - DisplayItemsToMS(D.FItemStart);
    if (cellMS < MSPerDay) {
        // Shorter than a cell: laid out one full cell tall from its start.
        if (cellMS > durationMS) {
            endCell = startCell + 1;
            endMarker = startMarker - 0.00001;
        }
    } else if (cellMS == MSPerDay && endMarker == 0 && endCell > startCell) {
        // Ending at midnight does not occupy the next day.
        --endCell;
    }
    SetCells(D, startCell, startMarker, endCell, endMarker);
}

void TSPDisplayItems::PrepareSortKeys() {
    // Keys of items long gone are let go now and then.
    if (FTitleKeys.size() > 4 * FList.size() + 256) FTitleKeys.clear();
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < FList.size(); ++i) {
        if (i + ahead < FList.size()) PrefetchDisplayItem(FList[i + ahead]);
        TSPDisplayItem* d = FList[i];
        const qint64 start = DisplayItemsToMS(d->FItemStart);
        const qint64 end = DisplayItemsToMS(d->FItemEnd);
        const qint64 offset = DisplayItemsToMS(d->FOffset);
        d->FKeyStart = start + offset;
        d->FKeyEnd = end + offset;
        // Whole days toward zero, as the date part of a day serial.
        d->FKeyDay = start / MSPerDay;
        d->FKeySpan = (end - 60000) / MSPerDay - d->FKeyDay;
        d->FTitleKey = nullptr;
    }
}

const QCollatorSortKey& TSPDisplayItems::TitleKey(TSPDisplayItem& D) const {
    if (!D.FTitleKey) {
        // A list is filled with mostly the same items again after every
        // change: each title is turned into its key once.
        auto known = FTitleKeys.find(D.FTitleStamp);
        if (known == FTitleKeys.end())
            known = FTitleKeys.emplace(D.FTitleStamp, DisplayItemsCollator().sortKey(TagTextToPlain(D.FItem->Title())))
                        .first;
        D.FTitleKey = &known->second;
    }
    return *D.FTitleKey;
}

TSPDisplayItems::TSortKey TSPDisplayItems::SortKeyOf(TSPDisplayItem* D) {
    return {D->FKeyStart, D->FKeyEnd, D->FKeyDay, D->FKeySpan, D->FForcedOrder, D};
}

int TSPDisplayItems::Compare(TSPDisplayItem* A, TSPDisplayItem* B) const {
    return CompareKeys(SortKeyOf(A), SortKeyOf(B));
}

int TSPDisplayItems::CompareKeys(const TSortKey& A, const TSortKey& B) const {
    if (A.Item == B.Item) return 0;
    if (!IsTimeGrid() && A.Day == B.Day) {
        // The item that crosses more days comes first.
        if (A.Span > B.Span) return -1;
        if (A.Span < B.Span) return 1;
    }
    const qint64 sA = A.Start, eA = A.End, sB = B.Start, eB = B.End;
    if (sB >= eA) return -1;
    if (sA >= eB) return 1;
    if (sA < sB) return -1;
    if (sA > sB) return 1;
    if (eA < eB) return -1;
    if (eA > eB) return 1;
    const int fA = A.Forced, fB = B.Forced;
    if (fA != 0 || fB != 0) return fA < fB ? -1 : (fA > fB ? 1 : 0);
    const int c = TitleKey(*A.Item).compare(TitleKey(*B.Item));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TSPDisplayItems::Rearrange() {
    if (FUpdateCount > 0) return;
    PrepareSortKeys();
    if (FList.size() > 1) {
        std::vector<TSortKey>& keys = FPack->Keys;
        keys.resize(FList.size());
        for (size_t i = 0; i < FList.size(); ++i)
            keys[i] = SortKeyOf(FList[i]);
        BoundedQuickSort(
            qsizetype(0), qsizetype(FList.size()) - 1,
            [&](qsizetype i, qsizetype p) { return CompareKeys(keys[size_t(i)], keys[size_t(p)]); },
            [&](qsizetype i, qsizetype j) {
                std::swap(keys[size_t(i)], keys[size_t(j)]);
                std::swap(FList[size_t(i)], FList[size_t(j)]);
            });
    }
    Pack();
}

// The lanes are those of an occupancy array of minute (or cell) slots, but
// worked out on each item's slot interval: nothing is sized by the time span
// the items cover, which outside data can make years long.
void TSPDisplayItems::Pack() {
    const size_t n = FList.size();
    if (n == 0) return;
    const bool grid = IsTimeGrid();
    qint64 sub = grid ? qint64(std::nearbyint(FCellDuration.Value() / DisplayItemsMinute)) : 1;
    const int e1 = grid ? 1 : 0;
    int minStart = INT_MAX;
    bool fine = false;
    for (auto& d : FList) {
        CalcCells(*d);
        d->FSpanRange = 0;
        d->FSpanStart = -1;
        d->FSpanEnd = 0;
        minStart = std::min(minStart, d->FStartCell);
        if (grid && !fine)
            fine = std::nearbyint(d->FStartTimeMarker * double(sub)) != 0 ||
                   (d->FEndTimeMarker != 1 && std::nearbyint(d->FEndTimeMarker * double(sub)) != 0);
    }
    if (!fine) sub = 1;

    // Each item's slots [a, b) and its start and end keys for the passes.
    TPackScratch& w = *FPack;
    std::vector<qint64>& a = w.A;
    std::vector<qint64>& b = w.B;
    std::vector<double>& startKey = w.StartKey;
    std::vector<double>& endKey = w.EndKey;
    a.resize(n);
    b.resize(n);
    startKey.resize(n);
    endKey.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const TSPDisplayItem& d = *FList[i];
        const double rel0 = double(qint64(d.FStartCell) - minStart);
        const double rel1 = double(qint64(d.FEndCell) - minStart);
        if (fine) {
            a[i] = qint64(std::nearbyint((rel0 + d.FStartTimeMarker) * double(sub)));
            b[i] = qint64(std::nearbyint((rel1 + d.FEndTimeMarker) * double(sub)));
            startKey[i] = double(d.FStartCell) + d.FStartTimeMarker;
            endKey[i] = double(d.FEndCell) + d.FEndTimeMarker;
        } else {
            a[i] = qint64(d.FStartCell) - minStart;
            b[i] = qint64(d.FEndCell) - minStart - e1 + 1;
            startKey[i] = double(d.FStartCell);
            endKey[i] = double(qint64(d.FEndCell) - e1 + 1);
        }
    }

    // Lanes: each pass is a greedy chain in list order of items that start
    // at or after the end of the last one placed in the pass.
    DisplayItemsLaneTree free(startKey, w.Tree);
    int lane = 0;
    for (;;) {
        bool placed = false;
        size_t from = 0;
        double threshold = std::numeric_limits<double>::lowest();
        for (;;) {
            const long j = free.First(from, threshold);
            if (j < 0) break;
            FList[size_t(j)]->FSpanStart = lane;
            free.Take(size_t(j));
            threshold = endKey[size_t(j)];
            from = size_t(j) + 1;
            placed = true;
        }
        if (!placed) break;
        ++lane;
    }

    // Spans: items that share a slot form groups; each group's range is its
    // widest lane + 1, and an item widens up to the next higher lane that
    // holds an item sharing a slot with it.
    std::vector<size_t>& order = w.Order;
    order.clear();
    for (size_t i = 0; i < n; ++i)
        if (a[i] < b[i]) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return a[x] < a[y] || (a[x] == a[y] && x < y); });
    for (size_t g = 0; g < order.size();) {
        size_t h = g;
        qint64 reach = b[order[g]];
        int range = 0;
        while (h < order.size() && (h == g || a[order[h]] < reach)) {
            reach = std::max(reach, b[order[h]]);
            range = std::max(range, FList[order[h]]->FSpanStart + 1);
            ++h;
        }
        for (size_t k = g; k < h; ++k)
            FList[order[k]]->FSpanRange = range;
        g = h;
    }

    // Per lane, the slot intervals by start with the running maximum end:
    // does lane l hold an interval meeting [a, b)? The lanes' intervals lie
    // one after another, lane l from LaneFirst[l] to LaneFirst[l + 1].
    const size_t lanes = size_t(std::max(lane, 1));
    std::vector<size_t>& first = w.LaneFirst;
    first.assign(lanes + 1, 0);
    for (size_t i : order)
        ++first[size_t(FList[i]->FSpanStart) + 1];
    for (size_t l = 0; l < lanes; ++l)
        first[l + 1] += first[l];
    std::vector<size_t>& fill = w.LaneItems;
    fill.assign(first.begin(), first.end() - 1);
    std::vector<qint64>& laneStarts = w.LaneStarts;
    std::vector<qint64>& laneReach = w.LaneReach;
    laneStarts.resize(order.size());
    laneReach.resize(order.size());
    for (size_t i : order) {
        const size_t l = size_t(FList[i]->FSpanStart);
        const size_t k = fill[l]++;
        laneStarts[k] = a[i];
        laneReach[k] = k > first[l] ? std::max(laneReach[k - 1], b[i]) : b[i];
    }
    for (size_t i = 0; i < n; ++i) {
        TSPDisplayItem& q = *FList[i];
        int pos = -1;
        if (a[i] < b[i])
            for (int l = q.FSpanStart + 1; l < q.FSpanRange && pos < 0; ++l) {
                const auto from = laneStarts.begin() + qsizetype(first[size_t(l)]);
                const auto to = laneStarts.begin() + qsizetype(first[size_t(l) + 1]);
                const auto k = std::lower_bound(from, to, b[i]);
                if (k != from && laneReach[size_t(k - laneStarts.begin()) - 1] > a[i]) pos = l;
            }
        q.FSpanEnd = pos >= 0 ? pos : q.FSpanRange;
    }
}
