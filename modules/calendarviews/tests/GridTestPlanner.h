/*
 * Gives the base planner concrete columns, cell times and item rectangles, so its shared behaviour
 * can be tested without a real view. A column rebuild makes one column per visible day and then
 * the lists; a source change runs the base handling, rebuilds the lists and then calls OnRebuilt.
 * The lists are replaced on each rebuild, so a display item pointer is good only until the next
 * one. Hit testing and layout share GetItemRect, and public counters and a paint log let tests see
 * what the base control called.
 */
#pragma once
// A small grid view for the base control's tests: day columns × time rows,
// one display list per column. Not a product view.

#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class TGridTestPlanner : public TSPBasePlanner {
public:
    using TSPBasePlanner::RealToVisible;
    using TSPBasePlanner::VisibleToReal;

    TGridTestPlanner(int Days, int Rows, double SlotDays, TDateTime Start)
        : FDays(Days), FSlot(SlotDays), FStart(Start) {
        SetBorderStyle(bsNone);
        SetRowCount(Rows);
        // Called once the row count and the members from the initialiser list are set, since it
        // fills the lists from the day count, slot and start date.
        RebuildColumns();
    }

    int Invalidations = 0;
    int Rebuilds = 0;
    // When set, every item reports this part as hit.
    TSPItemHit ForcedHit = ihNone;
    const std::vector<std::unique_ptr<TSPDisplayItems>>& Lists() const { return FLists; }
    TDateTime StartDate() const { return FStart; }

    void InvalidateContent() override {
        ++Invalidations;
        TSPBasePlanner::InvalidateContent();
    }

    void RebuildColumns() override {
        Columns().BeginUpdate();
        Columns().Clear();
        for (int i = 0; i < RealToVisibleCount(FDays); ++i)
            Columns().Add();
        Columns().EndUpdate();
        TSPBasePlanner::RebuildColumns();
        // The lists are made last because there is one per column and RebuildLists counts the
        // columns.
        RebuildLists();
    }

    void SourceChanged() override {
        TSPBasePlanner::SourceChanged();
        RebuildLists();
        if (OnRebuilt) OnRebuilt();
    }
    // Runs after every rebuild from a source change (a view that asks again).
    std::function<void()> OnRebuilt;

    // Columns count visible days, so the column is first turned into a day offset from the start
    // date. With a slot of 1/48, row 18 runs from 9:00 to 9:30.
    void GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) override {
        const double day = FStart.Value() + VisibleToReal(ACol);
        StartTime = day + ARow * FSlot;
        EndTime = StartTime.Value() + FSlot;
    }

    void GetItemRect(TSPDisplayItem* D, int ACol, int, QRect& Rect, bool& ExtendsBefore,
                     bool& ExtendsAfter) override {
        ExtendsBefore = ExtendsAfter = false;
        if (!D || ACol < 0 || ACol >= Columns().Count()) {
            TSPBasePlanner::GetItemRect(D, ACol, 0, Rect, ExtendsBefore, ExtendsAfter);
            return;
        }
        const TSPPlannerColumn* col = Columns().Items(ACol);
        const int w = col->Right() - col->Left();
        // A range of 0 would divide by zero below, so it counts as one lane. For a 200 pixel
        // column and lanes 1 to 2 of 2, the item spans pixels 100 to 200.
        const int range = std::max(1, D->SpanRange());
        const int left = col->Left() + w * D->SpanStart() / range;
        const int right = col->Left() + w * D->SpanEnd() / range;
        // Cells outside the grid are clamped to the first or last row. A cell at or past the row
        // count also gets the row's height added, so an item ending just past the last row reaches
        // that row's bottom.
        auto rowY = [&](int Cell, double Marker) {
            const int c = std::clamp(Cell, 0, RowCount() - 1);
            return ContentRect().y() + GetRowTop(c) - GetRowTop(TopRow()) + int(Marker * GetRowHeight(c)) +
                   (Cell >= RowCount() ? GetRowHeight(c) : 0);
        };
        Rect = QRect(left, rowY(D->StartCell(), D->StartTimeMarker()), right - left,
                     rowY(D->EndCell(), D->EndTimeMarker()) - rowY(D->StartCell(), D->StartTimeMarker()));
    }

    TSPPlanItem* FindItemAtPos(int X, int Y) override {
        int col, row;
        GetCellAtPos(X, Y, col, row);
        // Cleared first, so a miss leaves no stale item from an earlier position.
        SetDisplayItemUnderMouse(nullptr);
        if (col < 0 || col >= int(FLists.size())) return nullptr;
        for (int i = 0; i < FLists[size_t(col)]->Count(); ++i) {
            TSPDisplayItem* d = FLists[size_t(col)]->Items(i);
            QRect r;
            bool before, after;
            GetItemRect(d, col, row, r, before, after);
            if (r.contains(X, Y)) {
                SetDisplayItemUnderMouse(d);
                return d->Item();
            }
        }
        return nullptr;
    }

    // The row is ignored, as a column's list covers all its rows; null means the item is not in
    // that column.
    TSPDisplayItem* FindDisplayItem(TSPPlanItem* Item, int ACol, int) override {
        if (ACol < 0 || ACol >= int(FLists.size())) return nullptr;
        for (int i = 0; i < FLists[size_t(ACol)]->Count(); ++i)
            if (FLists[size_t(ACol)]->Items(i)->Item() == Item) return FLists[size_t(ACol)]->Items(i);
        return nullptr;
    }

    TSPItemHit GetItemHit(TSPPlanItem*, QPoint) override { return ForcedHit; }

    int RealToVisibleCount(int Count) override {
        int n = 0;
        for (int d = 0; d < Count; ++d)
            n += IsDateVisible(FStart.Value() + d);
        return n;
    }
    // The base's two-argument overload does the work; without the using declarations above, this
    // override would hide it.
    int RealToVisible(int Index) override { return RealToVisible(FStart, Index); }
    int VisibleToReal(int Index) override { return VisibleToReal(FStart, Index); }
    TDateTime SelectionStart() override {
        TDateTime s, e;
        GetCellTimes(Selection().left(), Selection().top(), s, e);
        return s;
    }
    // The end is that of the bottom right cell, so it is exclusive like the cell times.
    TDateTime SelectionEnd() override {
        TDateTime s, e;
        GetCellTimes(Selection().right(), Selection().bottom(), s, e);
        return e;
    }

    // Exposes the protected hooks to the tests.
    using TSPBasePlanner::AddWeatherIcon;
    using TSPBasePlanner::ClearWeatherIcons;
    using TSPBasePlanner::DisplayItemsRebuilt;

    // The areas in the order they were painted.
    QStringList PaintLog;
    void PaintHeader(const QRect& R) override {
        PaintLog << "header";
        TSPBasePlanner::PaintHeader(R);
    }
    void PaintSubHeader(const QRect& R) override {
        PaintLog << "subheader";
        TSPBasePlanner::PaintSubHeader(R);
    }
    void PaintLeftCorner(const QRect& R) override {
        PaintLog << "leftcorner";
        TSPBasePlanner::PaintLeftCorner(R);
    }
    void PaintRightCorner(const QRect& R) override {
        PaintLog << "rightcorner";
        TSPBasePlanner::PaintRightCorner(R);
    }
    void PaintLeftBar(const QRect& R) override {
        PaintLog << "leftbar";
        TSPBasePlanner::PaintLeftBar(R);
    }
    void PaintRightBar(const QRect& R) override {
        PaintLog << "rightbar";
        TSPBasePlanner::PaintRightBar(R);
    }
    void PaintContent(const QRect& R) override {
        PaintLog << "content";
        TSPBasePlanner::PaintContent(R);
        PaintMoreRects();
    }
    void PaintFooter(const QRect& R) override {
        PaintLog << "footer";
        TSPBasePlanner::PaintFooter(R);
    }

private:
    void RebuildLists() {
        ++Rebuilds;
        FLists.clear();
        for (int c = 0; c < Columns().Count(); ++c) {
            auto list = std::make_unique<TSPDisplayItems>();
            const double day = FStart.Value() + VisibleToReal(c);
            list->BeginUpdate();
            // Cells count from the column's own day, so an item begun the day before has a
            // negative start cell here.
            list->SetCellStart(day);
            list->SetCellDuration(FSlot);
            if (TSPCustomSource* source = Source())
                for (int i = 0; i < source->Count(); ++i) {
                    TSPPlanItem* item = source->Items(i);
                    // An item that ends exactly at the day's start is still listed, which also
                    // keeps an item of no length at that moment.
                    if (item->StartTime().Value() < day + 1 && item->EndTime().Value() >= day) list->Add(item);
                }
            list->EndUpdate();
            FLists.push_back(std::move(list));
        }
        // Called after the last list is in place, so the base control sees the complete new set.
        DisplayItemsRebuilt();
    }

    int FDays;
    double FSlot;
    TDateTime FStart;
    std::vector<std::unique_ptr<TSPDisplayItems>> FLists;
};
