/*
 * Checks how a display list sorts plan items, maps their times to cells and shares a cell's width
 * between items that overlap. The fixture fills the list inside one update, so sorting and packing
 * are done when the update ends, and the tests then read cells and lanes back from the list. Small
 * lists are compared with hand-written lanes and with a slow reference packing that works on the
 * cells and markers the list itself computed. The reference therefore checks the lanes and not the
 * cell arithmetic, which has a test of its own.
 */
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlanItem.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double DisplayTestMinute = 1.0 / 1440.0;
const TDateTime DisplayTestMonday = TDateTime::EncodeDate(2026, 3, 2);

// Hours and minutes may run past their usual ranges: Mon(48) is Wednesday 0:00, Mon(0, 390) is
// Monday 6:30, and a negative hour lies before Monday.
TDateTime Mon(int Hour, int Minute = 0, int Second = 0) {
    return DisplayTestMonday.Value() + (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
}

// Plan items owned by the test, put into one display list.
struct DisplayFixture {
    // Declared before List, so the list, which is given raw pointers to these items, is destroyed
    // first.
    std::vector<std::unique_ptr<TSPPlanItem>> Items;
    TSPDisplayItems List;

    // Creates the item without listing it; it reaches the list in Build. The returned pointer
    // stays valid while more items are added, because a growing vector moves the unique_ptrs and
    // not the items.
    TSPPlanItem* Item(const QString& Title, double Start, double End, int Forced = 0) {
        auto item = std::make_unique<TSPPlanItem>();
        item->SetTitle(Title);
        item->SetStartTime(Start);
        item->SetEndTime(End);
        item->ForcedOrder = Forced;
        Items.push_back(std::move(item));
        return Items.back().get();
    }
    void Grid(double CellMinutes) {
        List.SetCellStart(DisplayTestMonday);
        List.SetCellDuration(CellMinutes * DisplayTestMinute);
    }
    // Offsets of the items being dragged, by position; the rest lie still.
    std::vector<double> Offsets;
    void Build() {
        List.BeginUpdate();
        for (size_t i = 0; i < Items.size(); ++i)
            List.Add(Items[i].get(), i < Offsets.size() ? Offsets[i] : 0.0);
        List.EndUpdate();
    }
    QString Order() const {
        QString out;
        for (int i = 0; i < List.Count(); ++i)
            out += (i ? "," : "") + List.Items(i)->Item()->Title();
        return out;
    }
    const TSPDisplayItem* Of(const QString& Title) const {
        for (int i = 0; i < List.Count(); ++i)
            if (List.Items(i)->Item()->Title() == Title) return List.Items(i);
        return nullptr;
    }
};

// The share of a cell's width an item gets: from Start / Range to End / Range, End exclusive. {1,
// 2, 2} is the right half and {0, 1, 1} the full width.
struct Lanes {
    int Start, Range, End;
    bool operator==(const Lanes&) const = default;
};

// The packing exactly as it is defined: an occupancy array of occupancy, one
// list of items per slot. Only for spans a test can afford.
std::vector<Lanes> LiteralPacking(const TSPDisplayItems& L) {
    const int n = L.Count();
    std::vector<Lanes> out(size_t(n), Lanes{-1, 0, 0});
    if (n == 0) return out;
    const bool grid = L.IsTimeGrid();
    int sub = grid ? int(std::nearbyint(L.CellDuration().Value() / DisplayTestMinute)) : 1;
    // On a time grid the end cell lies just past an item that ends on a boundary, so 9:00-10:00 in
    // half-hour cells is 18 to 20 and fills 18 and 19. With day cells the end cell is itself
    // occupied, so nothing is taken off.
    const int e1 = grid ? 1 : 0;
    int minStart = INT_MAX, maxEnd = 0;
    bool fine = false;
    for (int i = 0; i < n; ++i) {
        const TSPDisplayItem& d = *L.Items(i);
        minStart = std::min(minStart, d.StartCell());
        maxEnd = std::max(maxEnd, d.EndCell());
        // One item that starts or ends inside a cell switches the whole list to minute slots. At
        // 9:10 in half-hour cells the marker is 1/3, which times 30 rounds to 10, not 0.
        if (grid && !fine)
            fine = std::nearbyint(d.StartTimeMarker() * sub) != 0 ||
                   (d.EndTimeMarker() != 1 && std::nearbyint(d.EndTimeMarker() * sub) != 0);
    }
    if (grid && !fine) sub = 1;
    std::vector<std::vector<int>> occupancy(size_t(sub) * size_t(maxEnd - minStart + 1));
    // Both ends are inclusive and count from the earliest start cell. In minute slots, 9:00-10:00
    // with the earliest cell 18 gives 0 to 59.
    auto slotRange = [&](int i, int& from, int& to) {
        const TSPDisplayItem& d = *L.Items(i);
        if (fine) {
            from = int(std::nearbyint((d.StartCell() - minStart + d.StartTimeMarker()) * sub));
            to = int(std::nearbyint((d.EndCell() - minStart + d.EndTimeMarker()) * sub)) - 1;
        } else {
            from = d.StartCell() - minStart;
            to = d.EndCell() - minStart - e1;
        }
    };
    auto overlaps = [&](int i, int last) {
        const TSPDisplayItem& d = *L.Items(i);
        const TSPDisplayItem& l = *L.Items(last);
        if (fine) return (d.StartCell() + d.StartTimeMarker()) < (l.EndCell() + l.EndTimeMarker());
        return d.StartCell() <= l.EndCell() - e1;
    };
    // Each pass fills one lane in sorted order with the unplaced items that clear the last one put
    // there. For A 9:00-10:00, C 9:30-10:30, B 10:00-11:00, lane 0 takes A and B and lane 1 takes
    // C. The first unplaced item is accepted unconditionally, so the passes come to an end.
    for (int lane = 0;; ++lane) {
        int last = -1;
        bool placed = false;
        for (int i = 0; i < n; ++i) {
            if (out[size_t(i)].Start >= 0) continue;
            if (last >= 0 && overlaps(i, last)) continue;
            out[size_t(i)].Start = lane;
            int from, to;
            slotRange(i, from, to);
            for (int s = from; s <= to; ++s) {
                EXPECT_TRUE(s >= 0 && size_t(s) < occupancy.size());
                occupancy[size_t(s)].push_back(i);
            }
            last = i;
            placed = true;
        }
        if (!placed) break;
    }
    // Ranges spread through neighbours until a pass changes nothing. In the same example A sees C
    // in lane 1 and gets range 2, and B gets 2 from C as well. Ranges only grow and cannot exceed
    // the number of lanes, so the loop ends.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int q = 0; q < n; ++q) {
            int pos = INT_MAX;
            int from, to;
            slotRange(q, from, to);
            Lanes& Q = out[size_t(q)];
            for (int s = from; s <= to; ++s)
                for (int o : occupancy[size_t(s)]) {
                    const Lanes& O = out[size_t(o)];
                    const int r = std::max({Q.Range, O.Start + 1, O.Range});
                    if (r > Q.Range) {
                        Q.Range = r;
                        changed = true;
                    }
                    // The nearest lane to the right that shares a slot limits how far the item may
                    // widen; with no such lane it widens to its full range.
                    if (O.Start > Q.Start) pos = std::min(pos, O.Start);
                }
            Q.End = pos == INT_MAX ? Q.Range : pos;
        }
    }
    return out;
}

std::vector<Lanes> Packed(const TSPDisplayItems& L) {
    std::vector<Lanes> out;
    for (int i = 0; i < L.Count(); ++i)
        out.push_back({L.Items(i)->SpanStart(), L.Items(i)->SpanRange(), L.Items(i)->SpanEnd()});
    return out;
}

} // namespace

TEST(DisplayItems, edgeCasesOfCellsOrderAndLanes) {
    struct Case {
        const char* Name;
        double CellMinutes;  // 1440: day cells
        struct In {
            const char* Title;
            double Start, End;
            int Forced;
        };
        std::vector<In> Items;
        const char* Order;
        std::vector<Lanes> Expected;  // in sorted order; empty: not checked
    };
    const std::vector<Case> cases = {
        {"half-hour A, C, B", 30, {{"A", Mon(9), Mon(10), 0}, {"B", Mon(10), Mon(11), 0}, {"C", Mon(9, 30), Mon(10, 30), 0}},
         "A,C,B", {{0, 2, 1}, {1, 2, 2}, {0, 2, 1}}},
        {"one item", 30, {{"A", Mon(9), Mon(10), 0}}, "A", {{0, 1, 1}}},
        {"9:00-9:10 and 9:10-9:20 each take a full cell", 30,
         {{"A", Mon(9), Mon(9, 10), 0}, {"B", Mon(9, 10), Mon(9, 20), 0}}, "A,B", {{0, 2, 1}, {1, 2, 2}}},
        {"Monday 10:00 to Wednesday 0:00 sorts first on its Monday", 1440,
         {{"Day", Mon(8), Mon(9), 0}, {"Long", Mon(10), Mon(48), 0}}, "Long,Day", {}},
        {"plain titles, markup ignored", 30, {{"<u>Zed</u>", Mon(9), Mon(10), 0}, {"Amber", Mon(9), Mon(10), 0}},
         "Amber,<u>Zed</u>", {{0, 2, 1}, {1, 2, 2}}},
        {"forced order 2 and 1", 30, {{"Amber", Mon(9), Mon(10), 2}, {"Zed", Mon(9), Mon(10), 1}}, "Zed,Amber", {}},
        {"broken markup in a title", 30, {{"<b>unclosed <i", Mon(9), Mon(10), 0}, {"x", Mon(9), Mon(10), 0}}, nullptr, {}},
    };
    for (const Case& c : cases) {
        DisplayFixture f;
        f.Grid(c.CellMinutes);
        for (const auto& in : c.Items)
            f.Item(in.Title, in.Start, in.End, in.Forced);
        f.Build();
        if (c.Order) {
            EXPECT_EQ(f.Order(), c.Order) << c.Name;
        }
        if (!c.Expected.empty()) {
            EXPECT_EQ(Packed(f.List), c.Expected) << c.Name;
        }
        EXPECT_EQ(Packed(f.List), LiteralPacking(f.List)) << c.Name;
    }
}

TEST(DisplayItems, cellArithmeticAtBoundaries) {
    DisplayFixture f;
    f.Grid(30);
    // 10:00 is 20 half-hours after midnight, and the 30 extra seconds, a sixtieth of a cell, must
    // not count as time in cell 20.
    f.Item("late end", Mon(9), Mon(10, 0, 30));
    f.Item("short", Mon(9, 10), Mon(9, 20));
    f.Build();
    const TSPDisplayItem* late = f.Of("late end");
    EXPECT_EQ(late->EndCell(), 20) << "30 seconds past a boundary end at it";
    EXPECT_EQ(late->EndTimeMarker(), 0);
    const TSPDisplayItem* shortOne = f.Of("short");
    EXPECT_EQ(shortOne->StartCell(), 18);
    EXPECT_EQ(shortOne->EndCell(), 19) << "shorter than a cell: one full cell from its start";
    // 9:10 is a third into cell 18, and one cell later, 9:40, is a third into cell 19. The end
    // stays 0.00001 of a cell short of that.
    EXPECT_NEAR(shortOne->EndTimeMarker(), shortOne->StartTimeMarker() - 0.00001, 1e-12);

    // No cell duration is set here, so the cells are whole days and the end cell is the last
    // occupied one, Tuesday.
    DisplayFixture m;
    m.List.SetCellStart(DisplayTestMonday);
    m.Item("Long", Mon(10), Mon(48));
    m.Build();
    EXPECT_EQ(m.List.Items(0)->StartCell(), 0);
    EXPECT_EQ(m.List.Items(0)->EndCell(), 1) << "ending at midnight does not occupy Wednesday";
}

TEST(DisplayItems, updatesNestAndCellParametersRepack) {
    DisplayFixture f;
    f.Grid(30);
    TSPPlanItem* a = f.Item("A", Mon(9), Mon(10));
    TSPPlanItem* b = f.Item("B", Mon(9), Mon(10));
    f.List.BeginUpdate();
    f.List.BeginUpdate();
    f.List.Add(a);
    f.List.Add(b);
    f.List.EndUpdate();
    EXPECT_EQ(f.List.Items(0)->SpanStart(), -1) << "only the outermost end re-arranges";
    f.List.EndUpdate();
    EXPECT_EQ(f.List.Items(1)->SpanStart(), 1);
    f.List.SetCellDuration(0);
    f.List.SetCellDuration(-1);
    EXPECT_NEAR(f.List.CellDuration().Value(), 30 * DisplayTestMinute, 1e-15) << "a length ≤ 0 is ignored";
    // From Monday noon, 9:00 is three hours or six half-hour cells earlier, hence -6. No update is
    // open, so the list re-arranges at once.
    f.List.SetCellStart(DisplayTestMonday.Value() + 0.5);
    EXPECT_EQ(f.List.Items(0)->StartCell(), -6) << "the cells follow the new start";
    f.List.Remove(f.List.Items(0));
    EXPECT_EQ(f.List.Count(), 1);
    EXPECT_EQ(f.List.Items(0)->SpanRange(), 1);
    f.List.Clear();
    EXPECT_EQ(f.List.Count(), 0);
}

TEST(DisplayItems, packingMatchesTheSlotArrayOnRandomLists) {
    std::mt19937 random(20261216);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int crowded = 0;
    for (int round = 0; round < 3000; ++round) {
        const int kind = round % 4;  // 0 fine grid, 1 coarse grid, 2 day cells, 3 day cells of a week list
        DisplayFixture f;
        const double cell = kind == 0 ? (pick(0, 1) ? 30 : 60) : (kind == 1 ? 30 : 1440);
        if (kind <= 1)
            f.Grid(cell);
        else
            f.List.SetCellStart(DisplayTestMonday);
        const int n = pick(1, 40);
        for (int i = 0; i < n; ++i) {
            double start, end;
            if (kind == 0) {
                start = Mon(0, pick(6 * 60, 20 * 60));
                end = start + pick(0, 240) * DisplayTestMinute;
            } else if (kind == 1) {
                start = Mon(0, 30 * pick(12, 40));
                end = start + 30 * pick(0, 8) * DisplayTestMinute;
            } else {
                start = Mon(24 * pick(0, 6), 15 * pick(0, 95));
                end = pick(0, 9) == 0 ? start + pick(1, 4) : start + pick(0, 240) * DisplayTestMinute;
            }
            f.Item(QString::number(pick(0, 5)), start, end, pick(0, 7) == 0 ? pick(1, 3) : 0);
            // Now and then an item dragged by whole cells or by minutes.
            const int drag = pick(0, 19);
            // Offsets are in days. Whole-cell drags move up to two cells either way, and minute
            // drags up to 90 minutes, which can push an item of the coarse grid off its
            // boundaries.
            f.Offsets.push_back(drag == 0 ? cell * pick(-2, 2) / 1440.0 : (drag == 1 ? pick(-90, 90) / 1440.0 : 0.0));
        }
        f.Build();
        ASSERT_EQ(Packed(f.List), LiteralPacking(f.List)) << "round " << round;
        for (int i = 0; i < f.List.Count(); ++i)
            if (f.List.Items(i)->SpanRange() >= 3) {
                ++crowded;
                break;
            }
    }
    EXPECT_GT(crowded, 1000) << "most lists overlap three deep somewhere";
}

TEST(DisplayItems, outsideDataNeitherCrashesNorAllocatesByTheSpan) {
    DisplayFixture f;
    f.Grid(1);  // minute cells: year 9999 lies billions of cells away
    // The reference packing is not used in this test, as its slot array grows with the time
    // between the first and last cell.
    f.Item("far", Mon(9), TDateTime::Encode(9999, 12, 31, 23, 59).Value());
    f.Item("zero", Mon(9), Mon(9));
    for (int i = 0; i < 3000; ++i)
        f.Item("same", Mon(9, 1), Mon(9, 1));
    f.Item("before", Mon(-24 * 365 * 100), Mon(9));
    f.Build();
    EXPECT_EQ(f.List.Count(), 3003);
    int widest = 0;
    for (int i = 0; i < f.List.Count(); ++i) {
        const TSPDisplayItem* d = f.List.Items(i);
        EXPECT_GE(d->SpanStart(), 0);
        EXPECT_LE(d->SpanEnd(), d->SpanRange());
        EXPECT_GT(d->SpanEnd(), d->SpanStart());
        widest = std::max(widest, d->SpanRange());
    }
    // The 3000 items at 9:01 and the long one running through that minute share it, which makes
    // 3001 lanes.
    EXPECT_GE(widest, 3001) << "the items at one minute each take a lane";
}
