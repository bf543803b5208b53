#pragma once
// The day and multi-day view: one column per shown day over a grid of
// 5- to 60-minute rows, the all-day strip above it, the time bar beside it
// and the day captions on top. It distributes its source's items into one
// display list per day (timed items) and one all-day list, places and
// hit-tests them and paints the grid into a buffer of its own. The view
// owns its lists and the buffer, never the plan items.

#include "modules/calendarviews/BasePlanner.h"

#include <QImage>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <vector>

class TImageList;
class TSPDisplayItems;

enum TSPDayViewMode { vmDays, vmOneDay, vmWorkWeek, vmLongWorkWeek, vmWeek };
enum TSPTimeScale { ts5Minutes, ts10Minutes, ts15Minutes, ts20Minutes, ts30Minutes, ts1Hour };

// Rows per hour and minutes per row of each scale.
int TimeScaleRowsPerHour(TSPTimeScale Scale);
int TimeScaleMinutesPerRow(TSPTimeScale Scale);

// The time bar's label of an hour (0 … 23) under the short time format:
// 12-hour with "AM" in it, a leading zero with "hh".
QString FormatHourLabel(int Hour);

class TSPDayPlanner : public TSPBasePlanner {
public:
    using TSPBasePlanner::GetCellAtPos;
    using TSPBasePlanner::RealToVisible;
    using TSPBasePlanner::VisibleToReal;

    // A setting read from outside (the week view's day count) is clamped to this.
    static constexpr int MaxDayCount = 1000;

    explicit TSPDayPlanner(QWidget* Parent = nullptr);
    ~TSPDayPlanner() override;

    // --- Properties -------------------------------------------------------
    TDateTime Date() const { return FDate; }
    void SetDate(TDateTime Value);
    int DayCount() const { return FDayCount; }
    // Below 1 is ignored, above MaxDayCount clamped; switches to vmDays.
    void SetDayCount(int Value);
    TSPDayViewMode ViewMode() const { return FViewMode; }
    void SetViewMode(TSPDayViewMode Value);
    TSPTimeScale TimeScale() const { return FTimeScale; }
    void SetTimeScale(TSPTimeScale Value);
    bool ShowActiveTimeOnly() const { return FShowActiveTimeOnly; }
    void SetShowActiveTimeOnly(bool Value);
    // Only the time of day counts.
    TDateTime ActiveDayStart() const { return FActiveDayStart; }
    void SetActiveDayStart(TDateTime Value);
    TDateTime ActiveDayEnd() const { return FActiveDayEnd; }
    void SetActiveDayEnd(TDateTime Value);
    int MinCols() const { return FMinCols; }
    void SetMinCols(int Value) { FMinCols = std::max(1, Value); }
    int MaxAllDayAreaPercent() const { return FMaxAllDayAreaPercent; }
    void SetMaxAllDayAreaPercent(int Value) { FMaxAllDayAreaPercent = std::clamp(Value, 0, 100); }
    TImageList* IndicatorImageList() const { return FIndicatorImageList; }
    void SetIndicatorImageList(TImageList* Value) { FIndicatorImageList = Value; }
    int IndicatorImageIndex() const { return FIndicatorImageIndex; }
    void SetIndicatorImageIndex(int Value) { FIndicatorImageIndex = Value; }
    int IndicatorImageOffset() const { return FIndicatorImageOffset; }
    void SetIndicatorImageOffset(int Value) { FIndicatorImageOffset = Value; }

    int RowsPerHour() const { return TimeScaleRowsPerHour(FTimeScale); }
    int MinutesPerRow() const { return TimeScaleMinutesPerRow(FTimeScale); }
    int FirstCell() const;
    // Valid from the last fill of the lists.
    int MinEndCell() const { return FMinEndCell; }
    int MaxStartCell() const { return FMaxStartCell; }
    int SubHeaderRowsTotal() const { return FSubHeaderRowsTotal; }
    // The smallest row height as the last paint of the time bar measured it.
    int MeasuredRowHeight() const { return FRowHeight; }

    // --- Operations -------------------------------------------------------
    // Scrolls down (never up) so that the row of Time's time of day is the top row.
    void BringTimeToView(TDateTime Time);
    int RealToVisibleCount(int Count) override;
    int RealToVisible(int Index) override;
    int VisibleToReal(int Index) override;
    TDateTime SelectionStart() override;
    TDateTime SelectionEnd() override;
    TSPDisplayItem* FindDisplayItem(TSPPlanItem* Item, int ACol, int ARow) override;

    int DayItemsCount() const { return int(FDayItemLists.size()); }
    TSPDisplayItems* GetDayItems(int Index) const { return FDayItemLists[size_t(Index)].get(); }
    int ColumnItemsCount() const { return int(FItemLists.size()); }
    TSPDisplayItems* GetColumnItems(int Index) const { return FItemLists[size_t(Index)].get(); }
    // The y of row A's top relative to the content top (0 for A < 0).
    int GetRowOffset(int A) const;
    // Left and right of a timed item in its column (lanes, the 3-pixel gap).
    void GetTimedItemBounds(TSPDisplayItem* DisplayItem, int ACol, int& Left, int& Right);
    void ScrollToActiveStart();

    // The grid buffer of the last paint.
    const QImage& ContentBitmap() const { return FContentBitmap; }
    int ContentBitmapAllocations() const { return FContentBitmapAllocations; }

    // --- Overrides ----------------------------------------------------------
    void GetItemRect(TSPDisplayItem* DisplayItem, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                     bool& ExtendsAfter) override;
    TSPItemHit GetItemHit(TSPPlanItem* Item, QPoint Pt) override;
    void GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) override;
    QRect GetEditRect(TSPPlanItem* Item, int ACol, int ARow) override;
    void RebuildColumns() override;
    TSPPlannerResource* GetResourceAt(int ACol, int ARow) override;
    TSPPlanItem* FindItemAtPos(int X, int Y) override;
    void SourceChanged() override;
    void WeekStartChanged() override;
    void DoInsertItem(TSPPlanItem* Item) override;
    void LayoutChanged() override;
    void UpdateLayout() override;
    void SetNewLook(bool Value) override;
    void SetVisibleDays(int Value) override;

    void PaintHeader(const QRect& Rect) override;
    void PaintSubHeader(const QRect& Rect) override;
    void PaintLeftCorner(const QRect& Rect) override;
    void PaintLeftBar(const QRect& Rect) override;
    void PaintContent(const QRect& Rect) override;

    // The caption a timed item's default drawing builds (into its DrawText)
    // for a text area of height TextHeight; exposed for the host's previews.
    QString TimedItemCaption(TSPDisplayItem* DisplayItem, int TextHeight, bool& WordBreak);
    // The all-day strip's caption of an item.
    QString AllDayItemCaption(TSPPlanItem* Item) const;
    // The header's date picture for the current column width.
    QString HeaderCaptionFormat() const;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    void UpdateDays();
    void UpdateAreas();
    void FillItems();
    void PlaceItem(TSPPlanItem* Item, double Offset);
    // Row and y (relative to Top) of the current time, false when not shown.
    bool CurrentTimeY(int Top, int& Y) const;
    bool TodayShown() const;
    int TodayColumn();
    TColor GridColor() const;
    // The clicks of rows outside -1 … RowCount − 1 are dropped.
    bool ClickRowAllowed(QPoint Pt);
    void PaintAllDayItems(const QRect& Strip);
    void PaintTimedItem(QPainter& C, TSPDisplayItem* D, int ACol, const QRect& Content, int EndY);
    // The first x (from the right) where the text drawn in S ends, scanning
    // three lines of the painter's device; S.Left moves 7 px right of it.
    void ScanRestSpace(const QImage& Image, QPoint Origin, QRect& S, int StartInset) const;
    // Answers the left edge of the last mark drawn, or -1.
    int DrawCategoryMarks(QPainter& C, TSPPlanItem* Item, bool DarkItem, int X, int Top, int Bottom,
                           int MinTop, QRect& S, bool AllDay);
    QFont EmphasisFont(const QFont& Base) const;

    TDateTime FDate;
    int FDayCount = 1;
    TSPDayViewMode FViewMode = vmOneDay;
    TSPTimeScale FTimeScale = ts30Minutes;
    TDateTime FActiveDayStart;
    TDateTime FActiveDayEnd;
    std::vector<std::unique_ptr<TSPDisplayItems>> FDayItemLists;
    std::vector<std::unique_ptr<TSPDisplayItems>> FItemLists;
    QImage FContentBitmap;
    int FContentBitmapAllocations = 0;
    int FMinEndCell = 0;
    int FMaxStartCell = -1;
    bool FShowActiveTimeOnly = false;
    QPointer<TImageList> FIndicatorImageList;
    int FIndicatorImageOffset = 0;
    int FIndicatorImageIndex = 0;
    int FRowHeight = 0;
    int FMinCols = 1;
    int FMaxAllDayAreaPercent = 0;
    int FSubHeaderRowsTotal = 1;
    // The column of each real day of the last fill (-1: hidden), so that the
    // distribution asks the calendar once per day and not once per item.
    std::vector<int> FDayColumns;
    bool FCreated = false;
    bool FInLayout = false;
};
