#pragma once
// The year view: one row per month (12 by default, up to 48), one column
// per day position. A row shows its month's days under weekday columns,
// shifted to where the month's first day falls, so the grid has 37
// positions (31 days and up to 6 leading ones) before hidden weekdays are
// left out. Items are thin bars over the days they cover, laid out by one
// display list per month row; the view owns its 48 lists.

#include "modules/calendarviews/BasePlanner.h"

#include <QStaticText>

#include <array>
#include <memory>
#include <vector>

class TSPDisplayItems;

class TSPYearPlanner : public TSPBasePlanner {
public:
    // Day positions of a month row before hidden weekdays are left out.
    static constexpr int DayPositions = 37;
    static constexpr int MaxMonths = 48;

    explicit TSPYearPlanner(QWidget* Parent = nullptr);
    ~TSPYearPlanner() override;

    using TSPBasePlanner::GetCellAtPos;
    using TSPBasePlanner::RealToVisible;
    using TSPBasePlanner::VisibleToReal;

    int Year() const { return FYear; }
    // 1 … 9995 (the last row, 48 months on, must still be a date); other
    // values are refused and nothing changes.
    void SetYear(int Value);
    int StartMonth() const { return FStartMonth; }
    // 1 … 255 are taken modulo 12; 0 is refused.
    void SetStartMonth(int Value);
    int MonthsCount() const { return FMonthsCount; }
    // Limited to 1 … 48.
    void SetMonthsCount(int Value);

    // Row R's month: its first day, its length, and the day position of its first day.
    TDateTime MonthStart(int Row) const;
    int MonthLength(int Row) const { return FMonthLengths[size_t(Row)]; }
    int FirstDayPosition(int Row) const { return FFirstDays[size_t(Row)]; }
    // The display list of row R (0 … 47).
    TSPDisplayItems* GetMonthItems(int Row) const { return FItemLists[size_t(Row)].get(); }
    // Whether the cell shows a day of its row's month.
    bool IsDayCell(int ACol, int ARow) const;
    // The date of a day cell.
    TDateTime CellDate(int ACol, int ARow) const;
    // The month bar's text of row R in the current look.
    QString MonthBarText(int Row) const;
    // Rebuilds the month lists from the source (and a drag in progress).
    void FillItems();

    int RealToVisibleCount(int Count) override;
    int RealToVisible(int Index) override { return PositionColumn(Index); }
    int VisibleToReal(int Index) override { return ColumnPosition(Index); }
    TDateTime SelectionStart() override;
    TDateTime SelectionEnd() override;

    void UpdateRowHeights() override;
    void SetVisibleDays(int Value) override;
    void PaintHeader(const QRect& Rect) override;
    void PaintLeftCorner(const QRect& Rect) override;
    void PaintRightCorner(const QRect& Rect) override;
    void PaintLeftBar(const QRect& Rect) override;
    void PaintRightBar(const QRect& Rect) override;
    void PaintContent(const QRect& Rect) override;
    bool IsValidCell(int ACol, int ARow) const override;
    void GetItemRect(TSPDisplayItem* DisplayItem, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                     bool& ExtendsAfter) override;
    TSPItemHit GetItemHit(TSPPlanItem* Item, QPoint Pt) override;
    void GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) override;
    QRect GetEditRect(TSPPlanItem* Item, int ACol, int ARow) override;
    void RebuildColumns() override;
    void SetNewLook(bool Value) override;
    TSPPlanItem* FindItemAtPos(int X, int Y) override;
    void SourceChanged() override;
    TSPDisplayItem* FindDisplayItem(TSPPlanItem* Item, int ACol, int ARow) override;
    void DoInsertItem(TSPPlanItem* Item) override;
    void WeekStartChanged() override;
    void DoMouseWheelDown(int Lines) override;
    void DoMouseWheelUp(int Lines) override;

private:
    bool PositionShown(int Position) const;
    int PositionColumn(int Position) const;
    int ColumnPosition(int Column) const;
    // The columns of the 37 positions and the positions of the columns.
    void UpdateColumnTables() const;
    // Year, start month or count changed: columns, tables, lists, request.
    void PeriodChanged();
    void UpdateMonthTables();
    void RequestYear();
    void PlaceItem(TSPPlanItem* Item, double Offset);
    // The first and last column of a bar in row Row; false when all its days are hidden.
    bool BarColumns(const TSPDisplayItem* DisplayItem, int Row, int& First, int& Last, bool& Before,
                    bool& After) const;
    // The top of a bar on line Line of row Row.
    int BarTop(int Row, int Line) const;
    // A bar of a row: its display item, columns, continuation and rectangle.
    struct TYearBar {
        TSPDisplayItem* Item = nullptr;
        int First = -1, Last = -1;
        bool Before = false, After = false;
        QRect Rect{-1, -1, 0, 0};
    };
    // The bar of a display item in row Row (also kept as its DisplayRect); false when it has no columns.
    bool MakeBar(TSPDisplayItem* DisplayItem, int Row, TYearBar& Bar);
    // With the host's marks: the bars of row Row that do not fit join the marks.
    void HideForMoreMarks(int Row, int CellBottom, const std::vector<TYearBar>& Bars);
    // The column where today's day lies in one of the rows, or −1.
    int TodayColumn() const;
    void PaintMonthName(int Row, const QRect& Bar, TDateTime Today);
    void PaintRow(int Row, double Today);
    void PaintItem(TSPDisplayItem* D, QRect R, bool Before, bool After);
    // Draws day number Day (1 … 31) at the top left of Caption in the
    // painter's font, which is Font; answers its advance.
    int DrawDayNumber(QPainter& Canvas, const QRect& Caption, const QFont& Font, int Day);
    // Draws a day's alternative date right-aligned (left-aligned right to
    // left) in Caption when it fits beside the day number of width DayWidth.
    void DrawAlternativeDate(QPainter& Canvas, const QRect& Caption, const QFont& Font, const QString& Text,
                             int DayWidth, bool RightToLeft);
    // The pixel size of the bar captions' font in bars of height Height (new look).
    int FittedBarPixels(int Height);

    struct TDayNumbers;
    std::unique_ptr<TDayNumbers> FDayNumbers;
    QFont FFittedFor;
    std::vector<int> FFittedPixels;
    std::vector<TYearBar> FRowBars;
    std::vector<std::vector<int>> FColumnCandidates;
    std::vector<char> FWorkingCells;
    struct TAltText {
        QStaticText Static;
        int Advance = 0;
        qreal Width = 0, Height = 0;
    };
    QFont FAltFont;
    QHash<QString, TAltText> FAltTexts;
    QFont FMonthNameFont;
    QHash<QString, int> FMonthNamePixels;

    int FYear = 0;
    int FStartMonth = 1;
    int FMonthsCount = 12;
    std::array<int, MaxMonths> FMonthLengths{};
    std::array<int, MaxMonths> FFirstDays{};
    std::vector<std::unique_ptr<TSPDisplayItems>> FItemLists;
    bool FCreated = false;
    mutable std::array<int, DayPositions> FColumnOf{};
    mutable std::array<int, DayPositions> FPositionOf{};
    mutable int FColumnKey = -1;
};
