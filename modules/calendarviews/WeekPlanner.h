#pragma once
// The week view: the seven days of a week as day boxes, each a caption line
// and one line per item below it. Two-column (days 1–3 on the left, 4–7 on
// the right, the last two sharing one box's height) or, in the new look,
// left to right (two days a line). No header, time bar, all-day strip or
// scrolling: the boxes fill the control. The view owns its seven day lists.

#include "modules/calendarviews/BasePlanner.h"

#include <memory>
#include <vector>

class TSPDisplayItems;

class TSPWeekPlanner : public TSPBasePlanner {
public:
    explicit TSPWeekPlanner(QWidget* Parent = nullptr);
    ~TSPWeekPlanner() override;

    using TSPBasePlanner::GetCellAtPos;
    using TSPBasePlanner::RealToVisible;
    using TSPBasePlanner::VisibleToReal;

    TDateTime Date() const { return FDate; }
    // The day part only; the shown week follows NavigateType once.
    void SetDate(TDateTime Value);
    // The first shown day.
    TDateTime StartDate() const { return FStartDate; }
    bool LToROrientation() const { return FLToROrientation; }
    void SetLToROrientation(bool Value);
    // Left to right only in the new look.
    bool IsLToROrientation() const;

    TDateTime SelectionStart() override;
    TDateTime SelectionEnd() override;
    // The week shows its seven days whatever VisibleDays says.
    int RealToVisibleCount(int Count) override { return Count; }
    int RealToVisible(int Index) override { return Index; }
    int VisibleToReal(int Index) override { return Index; }

    // The list of day I of the week (0 … 6).
    TSPDisplayItems* GetDayItems(int I) const { return FItemLists[size_t(I)].get(); }
    void UpdateWeek();
    void FillItems();
    // Box I (a row) in client coordinates.
    QRect BoxRect(int I) const;
    // Whether box I lies in the left half.
    bool InLeftHalf(int I) const;

    void UpdateRowHeights() override;
    void UpdateScrollBar() override;
    void PaintContent(const QRect& Rect) override;
    void GetCellAtPos(int X, int Y, int& ACol, int& ARow, QRect& CellRect) override;
    void GetItemRect(TSPDisplayItem* DisplayItem, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                     bool& ExtendsAfter) override;
    TSPItemHit GetItemHit(TSPPlanItem* Item, QPoint Pt) override;
    void GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) override;
    QRect GetEditRect(TSPPlanItem* Item, int ACol, int ARow) override;
    void RebuildColumns() override;
    TSPPlannerResource* GetResourceAt(int ACol, int ARow) override;
    TSPPlanItem* FindItemAtPos(int X, int Y) override;
    TSPDisplayItem* FindDisplayItem(TSPPlanItem* Item, int ACol, int ARow) override;
    void SourceChanged() override;
    void WeekStartChanged() override;
    void DoInsertItem(TSPPlanItem* Item) override;
    void DoMouseWheelDown(int Lines) override;
    void DoMouseWheelUp(int Lines) override;
    void SetNewLook(bool Value) override;

private:
    void PlaceItem(TSPPlanItem* Item, double Offset);
    // The x where the right half begins.
    int HalfMiddle() const;
    void PaintDayBox(int I);
    void PaintItem(int I, TSPDisplayItem* D);

    TDateTime FDate;
    TDateTime FStartDate;
    std::vector<std::unique_ptr<TSPDisplayItems>> FItemLists;
    bool FLToROrientation = false;
    bool FCreated = false;
};
