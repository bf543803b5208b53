/*
 * Lays out a month as rows of weeks, with one column for each shown day and one display list for
 * each week row. UpdateGrid chooses the first day of the grid, fits columns and lists to it, and
 * then has FillItems clear the lists and hand each plan item to PlaceItem, which adds it to every
 * week it meets. The lists sort the items and give them lanes; GetItemRect turns a lane into a
 * height and BarExtent turns day cells into a horizontal range. Drawing positions, hit tests and
 * edit rectangles all rest on that one calculation. Nothing is built until FCreated is set.
 */
#include "modules/calendarviews/MonthPlanner.h"

#include "core/utils/DesktopServices.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>

namespace {

constexpr int MonthWeekDays = 7;
constexpr qint64 MonthMsPerDay = 86400000;

// Right and Bottom are the first coordinates outside, as in the layout.
QRect MonthRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
// QRect::right() and bottom() give the last pixel inside, one less than the outer edge used here,
// so MonthRight and MonthBottom must be used with MonthRect.
int MonthRight(const QRect& R) {
    return R.x() + R.width();
}
int MonthBottom(const QRect& R) {
    return R.y() + R.height();
}
// Rounding to whole milliseconds keeps floating-point error in a day serial from moving a midnight
// into the day before.
qint64 MonthMsOf(double Days) {
    return std::llrint(Days * TDateTime::MSecsPerDay);
}
// The day a millisecond count falls on (rounding down for dates before the epoch).
qint64 MonthDayOfMs(qint64 Ms) {
    // Plain division rounds toward zero and would put -1 ms on day 0; this form gives day -1, and
    // -86400000 ms gives day -1 too.
    return Ms >= 0 ? Ms / MonthMsPerDay : -((-Ms + MonthMsPerDay - 1) / MonthMsPerDay);
}
// Whether an item spans more than its first day: all-day, or its start and
// its last millisecond on different days.
bool MonthIsBar(const TSPPlanItem* Item, double Offset = 0) {
    if (Item->AllDayEvent()) return true;
    const qint64 s = MonthMsOf(Item->StartTime().Value() + Offset);
    // Taking off one millisecond makes the end inclusive: an item from 22:00 to midnight stays on
    // one day and is no bar, while one ending at 00:01 is.
    const qint64 e = MonthMsOf(Item->EndTime().Value() + Offset) - 1;
    return MonthDayOfMs(s) != MonthDayOfMs(e);
}

} // namespace

TSPMonthPlanner::TSPMonthPlanner(QWidget* Parent) : TSPBasePlanner(Parent) {
    // The base constructor rebuilds only its own columns; the grid below is
    // made once the lists and settings of this view exist.
    SetCtl3D(true);
    resize(160, 120);
    SetHeaderRows(1);
    SetSubHeaderRows(0);
    SetFooterRows(0);
    SetBarCols(0);
    SetRowCount(FWeeksCount);
    SetAutoSizeRows(true);
    SetSelectionFlow(sfHorizontal);
    // Until this point UpdateGrid and FillItems return at once, so the setters above cannot build
    // a half-configured grid. SetDate then makes the first one, as FStartDate is still zero.
    FCreated = true;
    SetDate(TDateTime::Today());
}

TSPMonthPlanner::~TSPMonthPlanner() {
    // Nothing may point into the lists while they go.
    DisplayItemsRebuilt();
    FItemLists.clear();
}

// --- Properties ------------------------------------------------------------

void TSPMonthPlanner::SetDate(TDateTime Value) {
    const TDateTime day = std::floor(Value.Value());
    if (FCreated && day.Value() == FDate.Value() && FStartDate.Value() != 0) return;
    FDate = day;
    UpdateGrid();
    // Must follow UpdateGrid, which may have moved FStartDate and with it the range to ask for.
    RequestSourceItems(FStartDate, GridEnd());
}

void TSPMonthPlanner::SetWeeksCount(int Value) {
    // The grid divides by the count; a huge one would only exhaust memory.
    if (Value < 1) return;
    Value = std::min(Value, MaxWeeksCount);
    if (Value == FWeeksCount) return;
    FWeeksCount = Value;
    // The row count has to be current before UpdateGrid, which measures the visible span by it.
    SetRowCount(Value);
    UpdateGrid();
    update();
}

void TSPMonthPlanner::SetShowWeekNums(bool Value) {
    if (FShowWeekNums == Value) return;
    FShowWeekNums = Value;
    UpdateGrid();
    update();
}

void TSPMonthPlanner::SetNewLook(bool Value) {
    TSPBasePlanner::SetNewLook(Value);
    UpdateGrid();
}

// Selection rows are weeks and its columns are shown days, so the column is mapped back to a real
// day offset first. With all days shown, rows 0 to 1 and columns 2 to 4 run from day 2 up to, but
// not including, day 12.
TDateTime TSPMonthPlanner::SelectionStart() {
    return FStartDate.Value() + 7.0 * Selection().top() + VisibleToReal(Selection().left());
}

TDateTime TSPMonthPlanner::SelectionEnd() {
    return FStartDate.Value() + 7.0 * Selection().bottom() + VisibleToReal(Selection().right()) + 1;
}

// Counts the shown days among the first Count days of the grid. Full weeks each contribute the
// number of set bits in the day mask; only the remaining days are tested one by one.
int TSPMonthPlanner::RealToVisibleCount(int Count) {
    const double start = FStartDate.Value();
    const int weeks = Count / MonthWeekDays;
    int n = weeks * std::popcount(unsigned(VisibleDays() & 127));
    for (int d = weeks * MonthWeekDays; d < Count; ++d)
        n += IsDateVisible(start + d);
    return n;
}

int TSPMonthPlanner::RealToVisible(int Index) {
    return TSPBasePlanner::RealToVisible(FStartDate, Index);
}

int TSPMonthPlanner::VisibleToReal(int Index) {
    return TSPBasePlanner::VisibleToReal(FStartDate, Index);
}

// --- The grid and its lists ---------------------------------------------------

void TSPMonthPlanner::UpdateGrid() {
    if (!FCreated) return;
    // Both header height and the week number bar depend on settings, which is why SetNewLook and
    // SetShowWeekNums come back through here.
    SetHeaderRows(NewLook() ? -26 : 1);
    SetBarCols(FShowWeekNums ? -30 : 0);
    const double date = FDate.Value();
    const double start = FStartDate.Value();
    // Before the first grid is known only the plain rule places one.
    if (NavigateType == sntNone || start == 0) {
        const int weekStart = int(WeekStart());
        // Steps back 0 to 6 days, so the current date always falls in the first row.
        FStartDate = date - (TDateTime(date - weekStart + 5).DayOfWeek() % MonthWeekDays);
    } else {
        // When navigating, the grid moves by whole weeks and only as far as needed; a date already
        // in view leaves it in place. With start 100 and four rows, date 130 gives 9 / 7 = 1 week,
        // so the grid starts at 107 and its last row holds the date. Going back, date 99 gives 7 /
        // 7 = 1 week and a start of 93.
        const double span = 7.0 * RowCount();
        if (date >= start + span)
            FStartDate = start + MonthWeekDays * (qint64(std::trunc(date - start - span + 7)) / MonthWeekDays);
        else if (date <= start - 1)
            FStartDate = start - MonthWeekDays * (qint64(std::trunc(start - date + 6)) / MonthWeekDays);
    }
    // The navigation type serves a single rebuild; the next one uses the plain rule unless it is
    // set again.
    NavigateType = sntNone;
    TSPPlannerColumns& cols = Columns();
    cols.BeginUpdate();
    const int shown = RealToVisibleCount(MonthWeekDays);
    while (cols.Count() > shown)
        cols.Delete(cols.Count() - 1);
    while (cols.Count() < shown)
        cols.Add();
    DisplayItemsRebuilt();
    // Lists are added but not removed when the week count shrinks. The surplus ones are emptied by
    // FillItems and get no items, since PlaceItem stops at FWeeksCount.
    while (int(FItemLists.size()) < FWeeksCount)
        FItemLists.push_back(std::make_unique<TSPDisplayItems>());
    for (int r = 0; r < FWeeksCount; ++r)
        FItemLists[size_t(r)]->SetCellStart(FStartDate.Value() + 7.0 * r);
    cols.EndUpdate();
    FillItems();
}

void TSPMonthPlanner::FillItems() {
    if (!FCreated) return;
    // Clearing lets a list reuse its display items for other plan items, so pointers to them have
    // to be dropped first.
    DisplayItemsRebuilt();
    for (auto& list : FItemLists) {
        // Without the update bracket each Add would sort and pack the whole list again; with it,
        // each list does so once, at EndUpdate.
        list->BeginUpdate();
        list->Clear();
        list->SetVisibleDays(VisibleDays());
    }
    const double gridStart = FStartDate.Value(), gridEnd = GridEnd();
    PlaceSourceAndDraggedItems(gridStart, gridEnd, [this](TSPPlanItem* Item, double Offset) { PlaceItem(Item, Offset); });
    for (auto& list : FItemLists)
        list->EndUpdate();
    InvalidateContent();
}

void TSPMonthPlanner::PlaceItem(TSPPlanItem* Item, double Offset) {
    if (!IsItemVisible(Item)) return;
    const double gridStart = FStartDate.Value();
    const double start = Item->StartTime().Value() + Offset, end = Item->EndTime().Value() + Offset;
    const bool bar = MonthIsBar(Item, Offset);
    // Only the rows the item can meet are visited, so an item that never
    // ends costs no more than any other.
    const int first = int(std::max(0.0, std::floor((start - gridStart) / 7.0) - 1));
    // The range is one row wider on each side than computed, and the test in the loop decides. An
    // item from day 9.5 to day 15 of the grid visits rows 0 to 3 and is added to rows 1 and 2, as
    // a separate display item in each. Clamping is done before the conversion to int, so a far-off
    // end cannot overflow.
    const int last = int(std::min(double(FWeeksCount - 1), std::floor((end - gridStart) / 7.0) + 1));
    for (int r = first; r <= last; ++r) {
        TSPDisplayItems* list = FItemLists[size_t(r)].get();
        const double rowStart = gridStart + 7.0 * r;
        if (!(end > rowStart && rowStart + 7 > start)) continue;
        if (bar) {
            // A bar that touches only hidden days of this week is left out, so it takes no lane.
            // Visibility is asked for the first week's dates, since the day mask repeats weekly.
            bool shown = false;
            for (int f = MonthWeekDays - 1; f >= 0 && !shown; --f)
                shown = end > rowStart + f && rowStart + f + 1 > start && IsDateVisible(gridStart + f);
            if (!shown) continue;
        }
        list->Add(Item, Offset);
    }
}

// --- Cells, rectangles and hits ---------------------------------------------------

int TSPMonthPlanner::BarTop(int Row, int Line) {
    return ContentRect().y() + GetRowTop(Row) + (NewLook() ? ScaleByDPI(22) : LineHeight()) +
           (LineHeight() + 6) * std::max(0, Line);
}

// Cells count days from the start of the row, so a bar begun last week has a negative StartCell
// and one running on has an EndCell above 6. Before and After are set when the bar continues past
// the week or its outermost day here is hidden; that end is then drawn flush with the column
// instead of inset.
TSPMonthPlanner::TBarExtent TSPMonthPlanner::BarExtent(int StartCell, int EndCell) {
    TBarExtent x;
    if (Columns().Count() == 0) return x;
    const double gridStart = FStartDate.Value();
    int s = StartCell, e = EndCell;
    if (s < 0) {
        x.Before = true;
        s = 0;
    }
    if (e > 6) {
        x.After = true;
        e = 6;
    }
    if (!IsDateVisible(gridStart + s)) x.Before = true;
    if (!IsDateVisible(gridStart + e)) x.After = true;
    int firstCol = -1, lastCol = -1;
    for (int d = s; d <= e; ++d)
        if (IsDateVisible(gridStart + d)) {
            firstCol = RealToVisible(d);
            break;
        }
    for (int d = e; d >= s; --d)
        if (IsDateVisible(gridStart + d)) {
            lastCol = RealToVisible(d);
            break;
        }
    // No shown day: no horizontal extent, nothing drawn or hit.
    if (firstCol < 0 || lastCol < 0 || lastCol < firstCol) return x;
    const int maxCol = Columns().Count() - 1;
    const TSPPlannerColumn* fc = Columns().Items(std::min(firstCol, maxCol));
    const TSPPlannerColumn* lc = Columns().Items(std::min(lastCol, maxCol));
    // In right-to-left layout the first day lies on the right, so the start of the bar sets Right
    // and its end sets Left.
    if (isRightToLeft()) {
        x.Right = fc->Right() - (x.Before ? 0 : 3);
        x.Left = lc->Left() + (x.After ? 0 : 1 + 3);
    } else {
        x.Left = fc->Left() + (x.Before ? 0 : 3);
        x.Right = lc->Right() - (x.After ? 0 : 1 + 3);
    }
    return x;
}

void TSPMonthPlanner::GetItemRect(TSPDisplayItem* DisplayItem, int ACol, int ARow, QRect& Rect,
                                  bool& ExtendsBefore, bool& ExtendsAfter) {
    TSPBasePlanner::GetItemRect(DisplayItem, ACol, ARow, Rect, ExtendsBefore, ExtendsAfter);
    if (!DisplayItem || !IsValidCell(ACol, ARow) || Columns().Count() == 0) return;
    const int top = BarTop(ARow, DisplayItem->SpanStart());
    const TBarExtent x = BarExtent(DisplayItem->StartCell(), DisplayItem->EndCell());
    ExtendsBefore = x.Before;
    ExtendsAfter = x.After;
    Rect = MonthRect(x.Left, top, x.Right, top + LineHeight() + 4);
    // Every call stores the rectangle, hit tests included, not only drawing.
    DisplayItem->DisplayRect = Rect;
}

TSPPlanItem* TSPMonthPlanner::FindItemAtPos(int X, int Y) {
    SetDisplayItemUnderMouse(nullptr);
    int col, row;
    QRect cell;
    GetCellAtPos(X, Y, col, row, cell);
    if (!IsValidCell(col, row)) return nullptr;
    TSPDisplayItems* list = GetWeekItems(row % FWeeksCount);
    for (int i = 0; i < list->Count(); ++i) {
        TSPDisplayItem* d = list->Items(i);
        QRect r;
        bool before, after;
        GetItemRect(d, col, row, r, before, after);
        // Skips bars without extent and those reaching the cell's bottom edge, which do not fit in
        // the row.
        if (r.width() <= 0 || !r.contains(X, Y) || MonthBottom(r) >= MonthBottom(cell)) continue;
        if (OnDrawMoreRect && IsInMoreRect(d)) continue;
        SetDisplayItemUnderMouse(d);
        return d->Item();
    }
    return nullptr;
}

// An item that crosses weeks has one display item per row, so the row decides which is returned.
TSPDisplayItem* TSPMonthPlanner::FindDisplayItem(TSPPlanItem* Item, int ACol, int ARow) {
    if (!IsValidCell(ACol, ARow)) return nullptr;
    TSPDisplayItems* list = GetWeekItems(ARow % FWeeksCount);
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->Item() == Item) return list->Items(i);
    return nullptr;
}

TSPItemHit TSPMonthPlanner::GetItemHit(TSPPlanItem* Item, QPoint Pt) {
    if (!Item) return ihNone;
    int col, row;
    QRect cell;
    GetCellAtPos(Pt.x(), Pt.y(), col, row, cell);
    if (!IsValidCell(col, row)) return ihNone;
    QRect r;
    bool before, after;
    GetItemRectAt(Item, col, row, r, before, after);
    if (r.width() <= 0 || r.y() < cell.y() || MonthBottom(r) > MonthBottom(cell) || !r.contains(Pt)) return ihNone;
    // Only bars can be resized, and only at an end inside this week.
    if (!MonthIsBar(Item)) return ihContent;
    const bool rtl = isRightToLeft();
    // The left edge is the item's end in right-to-left layout, so the two flags change sides.
    const bool leftContinues = rtl ? after : before;
    const bool rightContinues = rtl ? before : after;
    if (Pt.x() < r.x() + 3 && !leftContinues) return ihLeft;
    // For a bar at x 10 and 50 wide, pixels 57 to 59 grab the right end and 10 to 12 the left.
    if (Pt.x() >= MonthRight(r) - 3 && !rightContinues) return ihRight;
    return ihContent;
}

void TSPMonthPlanner::GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) {
    if (!IsValidCell(ACol, ARow)) {
        TSPBasePlanner::GetCellTimes(ACol, ARow, StartTime, EndTime);
        return;
    }
    StartTime = FStartDate.Value() + 7.0 * (ARow % FWeeksCount) + (VisibleToReal(ACol) % MonthWeekDays);
    EndTime = StartTime.Value() + 1;
}

QRect TSPMonthPlanner::GetEditRect(TSPPlanItem* Item, int ACol, int ARow) {
    QRect r;
    bool before, after;
    GetItemRectAt(Item, ACol, ARow, r, before, after);
    // Only the part inside the content area can hold the editor; if none is left, the base class
    // chooses the place.
    const QRect visible = r.intersected(ContentRect());
    if (r.width() <= 0 || visible.isEmpty()) return TSPBasePlanner::GetEditRect(Item, ACol, ARow);
    return visible.adjusted(1, 1, -1, -1);
}

void TSPMonthPlanner::RebuildColumns() {
    UpdateGrid();
    TSPBasePlanner::RebuildColumns();
}

TSPPlannerResource* TSPMonthPlanner::GetResourceAt(int, int) {
    return nullptr;
}

void TSPMonthPlanner::SourceChanged() {
    TSPBasePlanner::SourceChanged();
    FillItems();
    if (FCreated) RequestSourceItems(FStartDate, GridEnd());
}

void TSPMonthPlanner::WeekStartChanged() {
    UpdateGrid();
    TSPBasePlanner::WeekStartChanged();
}

void TSPMonthPlanner::DoInsertItem(TSPPlanItem* Item) {
    // Set before the base class takes the item, so that it already handles it as all-day.
    if (Filter() & flAllDay) Item->SetAllDayEvent(true);
    TSPBasePlanner::DoInsertItem(Item);
}

// The wheel does not move the grid itself; it only notifies the handler, if one is set.
void TSPMonthPlanner::DoMouseWheelDown(int) {
    if (OnScrollDown) OnScrollDown(this);
}

void TSPMonthPlanner::DoMouseWheelUp(int) {
    if (OnScrollUp) OnScrollUp(this);
}
