#pragma once
// The month view: one row per week, one column per shown weekday. Each day
// cell has a caption line at its top and the day's items below it as
// one-line bars; an item over several days of a week is one bar across
// them. The view owns one display list per week row (the lists grow to the
// largest week count used and never shrink).

#include "modules/calendarviews/BasePlanner.h"

#include <memory>
#include <vector>

class TSPDisplayItems;

class TSPMonthPlanner : public TSPBasePlanner {
public:
    explicit TSPMonthPlanner(QWidget* Parent = nullptr);
    ~TSPMonthPlanner() override;

    using TSPBasePlanner::GetCellAtPos;
    using TSPBasePlanner::RealToVisible;
    using TSPBasePlanner::VisibleToReal;

    // The most rows a grid gets (the setting is not limited by its host).
    static constexpr int MaxWeeksCount = 1000;

    TDateTime Date() const { return FDate; }
    // The day part only; the grid follows NavigateType once.
    void SetDate(TDateTime Value);
    // The first day of the first week row.
    TDateTime StartDate() const { return FStartDate; }
    int WeeksCount() const { return FWeeksCount; }
    // Below 1 is ignored, above MaxWeeksCount clamped.
    void SetWeeksCount(int Value);
    bool ShowWeekNums() const { return FShowWeekNums; }
    void SetShowWeekNums(bool Value);

    // The list of week row Row; WeekListCount() may exceed WeeksCount().
    TSPDisplayItems* GetWeekItems(int Row) const { return FItemLists[size_t(Row)].get(); }
    int WeekListCount() const { return int(FItemLists.size()); }
    // The first day after the grid.
    double GridEnd() const { return FStartDate.Value() + 7.0 * FWeeksCount; }
    void UpdateGrid();
    void FillItems();

    TDateTime SelectionStart() override;
    TDateTime SelectionEnd() override;
    int RealToVisibleCount(int Count) override;
    int RealToVisible(int Index) override;
    int VisibleToReal(int Index) override;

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
    // The header's height depends on the look.
    void SetNewLook(bool Value) override;

    // Painting.
    void PaintHeader(const QRect& Rect) override;
    void PaintLeftCorner(const QRect& Rect) override;
    void PaintRightCorner(const QRect& Rect) override;
    void PaintLeftBar(const QRect& Rect) override;
    void PaintRightBar(const QRect& Rect) override;
    void PaintContent(const QRect& Rect) override;
    // The caption of the cell in column Col of row Row: the month name on the
    // grid's first cell and on each month's first shown day, else the day.
    QString DayCaption(int Col, int Row);
    // The weekday name of column Col in a header Width pixels wide: the
    // abbreviated names where a column has little room, else the full ones.
    QString HeaderDayName(int Col, int Width);
    // The ISO week number shown for row Row (the week of its Tuesday).
    int WeekNumberOfRow(int Row) const;
    // The row whose number is bold: the one containing today, or -1.
    int TodayRow() const;

private:
    // The horizontal part of a bar's rectangle from its cells in the week.
    struct TBarExtent {
        int Left = -1;
        int Right = -1;
        bool Before = false;
        bool After = false;
    };
    TBarExtent BarExtent(int StartCell, int EndCell);
    // The top of a bar in line Line of row Row.
    int BarTop(int Row, int Line);
    void PlaceItem(TSPPlanItem* Item, double Offset);
    TColor GridColor() const;
    void PaintWeekBar(const QRect& Rect);
    void PaintDayCell(int Col, int Row, const QRect& Cell);
    void PaintItem(int Row, TSPDisplayItem* D, const QRect& R, bool Before, bool After);

    TDateTime FDate;
    TDateTime FStartDate;
    int FWeeksCount = 6;
    bool FShowWeekNums = false;
    std::vector<std::unique_ptr<TSPDisplayItems>> FItemLists;
    bool FCreated = false;
    // Today while the content paints (the clock is read once per paint).
    double FPaintToday = 0;
};
