/*
 * Draws a run of months as rows over one shared grid of weekdays and answers which day or item
 * lies at a point. A day is found through its position, counted from the first weekday of the
 * week; a month's first day stands at position 0 to 6, and hidden weekdays have a position but no
 * column. A change of period or week start runs RebuildColumns, which renews the month tables, and
 * then FillItems, which sorts the items into one list per row by those tables. Painting and hit
 * testing both take bar rectangles from MakeBar, and hit testing also reads the "more" marks
 * gathered while painting. Year 0 stands for "no period yet", and the date code returns early on
 * it.
 */
#include "modules/calendarviews/YearPlanner.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/markup/DrawText.h"

#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// Right and Bottom are the first coordinates outside, as in the layout.
QRect YearRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
// QRect::right() is the last coordinate inside, one less than this: a rectangle at x 10 with width
// 5 gives 15 here and 14 there. Mixing the two shifts grid lines and edge tests by a pixel.
int YearRight(const QRect& R) {
    return R.x() + R.width();
}
int YearBottom(const QRect& R) {
    return R.y() + R.height();
}
// Halves go to the even neighbour in the default rounding mode: 33.5 becomes 34 and 32.5 becomes
// 32.
int YearRound(double Value) {
    return int(std::nearbyint(Value));
}
// The first day of the month Months after January of Year.
TDateTime YearMonthStart(int Year, int Months) {
    // Months may pass the end of the year: Year 2023 with Months 13 gives 2023 + 1 and month 13 %
    // 12 + 1 = 2, so 1 February 2024. Months must not be negative, as the remainder would then
    // give no valid month.
    return TDateTime::EncodeDate(Year + Months / 12, Months % 12 + 1, 1);
}

QColor YearGridColor() {
    return ToQColor(DarkStyleActive() ? StyleColor(scGrid) : TColor(0xC8C8C8));
}
// A font of the given character height in pixels.
QFont YearPixelFont(QFont Font, int Pixels) {
    // Qt refuses a pixel size of zero or less, so the smallest size asked for is 1.
    Font.setPixelSize(std::max(1, Pixels));
    return Font;
}

} // namespace

// The day numbers of the captions, shaped once per caption font: a year
// paints some four hundred of them.
struct TSPYearPlanner::TDayNumbers {
    // The font that the three arrays below were measured with; DrawDayNumber refills them when
    // another one comes in. Day d stands at index d - 1.
    QFont Font;
    std::array<QStaticText, 31> Texts;
    // Fractional sizes, used to tell whether a number fits its caption and may be drawn without
    // clipping.
    std::array<QSizeF, 31> Sizes;
    // Whole-pixel widths, handed back to the caller, which places the alternative date beside the
    // number.
    std::array<int, 31> Advances{};
};

TSPYearPlanner::TSPYearPlanner(QWidget* Parent) : TSPBasePlanner(Parent) {
    // The base constructor ran with Year 0, so no month table was made yet.
    for (int i = 0; i < MaxMonths; ++i)
        FItemLists.push_back(std::make_unique<TSPDisplayItems>());
    SetCtl3D(true);
    resize(160, 120);
    setFocusPolicy(Qt::StrongFocus);
    int y, m, d;
    TDateTime::Today().DecodeDate(y, m, d);
    // The year must be set before RebuildColumns below, because UpdateMonthTables does nothing
    // while it is 0. The month lists must exist by then too, since that method writes each row's
    // start into them.
    FYear = y;
    // FillItems returns at once until this is set, so calls that arrive during construction do not
    // touch the lists.
    FCreated = true;
    RebuildColumns();
    SetSelectionFlow(sfHorizontal);
    SetRowCount(FMonthsCount);
    SetAutoSizeRows(true);
    SetHeaderRows(1);
    SetSubHeaderRows(0);
    SetFooterRows(0);
    SetGroupBy(grNone);
    SetFilter(flAllDay | flPrivate);
    MoveFocus(6, false);
    // Nothing is requested here: the host sets the period or the source reports a change.
}

TSPYearPlanner::~TSPYearPlanner() {
    // Nothing may point into the lists while they go.
    DisplayItemsRebuilt();
    FItemLists.clear();
}

// --- Properties ------------------------------------------------------------

void TSPYearPlanner::SetYear(int Value) {
    // Zero cannot be set from outside, as it marks the state without a period. Values out of range
    // are ignored, not clamped, and an unchanged year causes no new request.
    if (Value < 1 || Value > 9995 || Value == FYear) return;
    FYear = Value;
    PeriodChanged();
}

void TSPYearPlanner::SetStartMonth(int Value) {
    if (Value < 1 || Value > 255) return;
    // Months above 12 wrap round without moving the year: 14 becomes (14 - 1) % 12 + 1 = 2,
    // February of the same FYear.
    const int month = (Value - 1) % 12 + 1;
    if (month == FStartMonth) return;
    FStartMonth = month;
    PeriodChanged();
}

void TSPYearPlanner::SetMonthsCount(int Value) {
    // The upper limit is the number of lists made in the constructor; a larger count would index
    // past them.
    Value = std::clamp(Value, 1, MaxMonths);
    if (Value == FMonthsCount) return;
    FMonthsCount = Value;
    // The row count has to follow before PeriodChanged, because the row heights computed there are
    // shared out among RowCount() rows.
    SetRowCount(Value);
    PeriodChanged();
}

void TSPYearPlanner::PeriodChanged() {
    // The order matters: RebuildColumns writes the month starts and lengths that PlaceItem
    // compares the items with. The request comes last, so the view already shows what the source
    // holds for the new period.
    RebuildColumns();
    FillItems();
    RequestYear();
}

void TSPYearPlanner::RequestYear() {
    if (FYear == 0) return;
    // The end is the first day after the last row, so the requested range is half open. With 12
    // rows from January 2024 it runs from 1 January 2024 to 1 January 2025.
    RequestSourceItems(MonthStart(0), MonthStart(FMonthsCount));
}

TDateTime TSPYearPlanner::MonthStart(int Row) const {
    if (FYear == 0) return TDateTime();
    // Row may equal FMonthsCount, which gives the end of the period. With start month 11, row 3 is
    // 10 + 3 = 13 months after January, so February of the next year.
    return YearMonthStart(FYear, FStartMonth - 1 + Row);
}

// --- Positions and cells ---------------------------------------------------------

bool TSPYearPlanner::PositionShown(int Position) const {
    // Turns a position into a weekday number with Monday as 1, whose bit in VisibleDays is one
    // lower. With a week starting on Sunday (6), position 0 gives (0 + 6) % 7 + 1 = 7, bit 6, and
    // position 1 gives 1, bit 0.
    const int iso = ((Position % 7) + int(WeekStart())) % 7 + 1;
    return (VisibleDays() >> (iso - 1)) & 1;
}

int TSPYearPlanner::RealToVisibleCount(int Count) {
    int n = 0;
    for (int p = 0; p < Count; ++p)
        n += PositionShown(p);
    return n;
}

void TSPYearPlanner::UpdateColumnTables() const {
    // Every bar and cell asks: the tables are kept until the shown days or the week start change.
    const int key = (VisibleDays() & 127) | (int(WeekStart()) << 8);
    if (key == FColumnKey) return;
    int n = 0;
    // Entries past the last shown column stay -1, which tells ColumnPosition that the table has no
    // answer. With Saturday and Sunday hidden and a Monday start, positions 0 to 4 get columns 0
    // to 4, positions 5 and 6 get -1, and position 7 gets column 5.
    FPositionOf.fill(-1);
    for (int p = 0; p < DayPositions; ++p) {
        const bool shown = PositionShown(p);
        FColumnOf[size_t(p)] = shown ? n : -1;
        if (shown) FPositionOf[size_t(n)] = p;
        n += shown;
    }
    // The key is stored only after both tables are filled, so it describes their content.
    FColumnKey = key;
}

// Gives -1 for a hidden weekday as well as for a negative position. BarColumns relies on this to
// step over hidden days.
int TSPYearPlanner::PositionColumn(int Position) const {
    if (Position < 0 || !PositionShown(Position)) return -1;
    if (Position < DayPositions) {
        UpdateColumnTables();
        return FColumnOf[size_t(Position)];
    }
    // Positions beyond the table are counted from the start. The position itself is shown here, so
    // it is included in n and its column is n - 1.
    int n = 0;
    for (int p = 0; p <= Position; ++p)
        n += PositionShown(p);
    return n - 1;
}

// The reverse of PositionColumn. A mask without any shown day gives -1, and that test also keeps
// the search at the end from running forever.
int TSPYearPlanner::ColumnPosition(int Column) const {
    if (Column < 0 || (VisibleDays() & 127) == 0) return -1;
    if (Column < DayPositions) {
        UpdateColumnTables();
        if (FPositionOf[size_t(Column)] >= 0) return FPositionOf[size_t(Column)];
    }
    // Reached for columns the table does not hold. The weekdays repeat every seven positions and
    // at least one is shown, so the loop finds the column in the end.
    int k = -1;
    for (int p = 0;; ++p)
        if (PositionShown(p) && ++k == Column) return p;
}

bool TSPYearPlanner::IsDayCell(int ACol, int ARow) const {
    if (FYear == 0 || ARow < 0 || ARow >= FMonthsCount || ACol < 0) return false;
    // A position of -1 fails the test below by itself, because a month's first position is never
    // negative.
    const int p = ColumnPosition(ACol);
    const int first = FFirstDays[size_t(ARow)];
    return p >= first && p < first + FMonthLengths[size_t(ARow)];
}

TDateTime TSPYearPlanner::CellDate(int ACol, int ARow) const {
    // Holds for cells outside the month too, where it runs on into the neighbouring month. For a
    // month starting at position 2, position 10 is 10 - 2 = 8 days after the first, the 9th.
    return MonthStart(ARow).Value() + ColumnPosition(ACol) - FFirstDays[size_t(ARow)];
}

bool TSPYearPlanner::IsValidCell(int ACol, int ARow) const {
    // Cells before the first and after the last day of a month are painted but count as no cells,
    // so they give no day in GetCellTimes and no item in FindItemAtPos.
    return TSPBasePlanner::IsValidCell(ACol, ARow) && IsDayCell(ACol, ARow);
}

void TSPYearPlanner::GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) {
    if (!IsValidCell(ACol, ARow)) {
        TSPBasePlanner::GetCellTimes(ACol, ARow, StartTime, EndTime);
        return;
    }
    StartTime = CellDate(ACol, ARow);
    // The end is the next midnight, so the times of neighbouring days meet without overlapping.
    EndTime = StartTime.Value() + 1;
}

TDateTime TSPYearPlanner::SelectionStart() {
    TDateTime s, e;
    // The range runs from the day in the top left cell of the selection to the end of the day in
    // the bottom right one. Over several rows it therefore also takes in days between them that
    // lie outside the selected columns.
    GetCellTimes(Selection().left(), Selection().top(), s, e);
    return s;
}

TDateTime TSPYearPlanner::SelectionEnd() {
    TDateTime s, e;
    GetCellTimes(Selection().right(), Selection().bottom(), s, e);
    return e;
}

// --- Columns, month tables and rows ------------------------------------------------

void TSPYearPlanner::RebuildColumns() {
    // One column for each shown weekday position. Only the difference is added or deleted at the
    // end, so the other column objects stay.
    const int want = RealToVisibleCount(DayPositions);
    Columns().BeginUpdate();
    while (Columns().Count() > want)
        Columns().Delete(Columns().Count() - 1);
    while (Columns().Count() < want)
        Columns().Add();
    Columns().EndUpdate();
    SetGroupBy(grNone);
    TSPBasePlanner::RebuildColumns();
    // The headers are written per column, so this must follow once the column count is final.
    UpdateMonthTables();
}

void TSPYearPlanner::UpdateMonthTables() {
    if (FYear == 0) return;
    const int weekStart = int(WeekStart());
    for (int r = 0; r < FMonthsCount; ++r) {
        const TDateTime first = MonthStart(r);
        const QDate q = first.ToQDate();
        // Lengths come from the calendar date, so February has 29 days in a leap year.
        FMonthLengths[size_t(r)] = q.daysInMonth();
        const int w = first.DayOfWeek();
        int pos;
        if (WeekStart() == wsSunday) {
            pos = w - 1;
        } else {
            // DayOfWeek counts Sunday as 1, while the week start counts Monday as 0. A Sunday in a
            // week from Monday gives 1 - 0 - 2 = -1, and adding 7 makes it position 6; a Monday
            // gives 2 - 0 - 2 = 0.
            pos = w - weekStart - 2;
            if (pos < 0) pos += 7;
        }
        FFirstDays[size_t(r)] = pos;
        // PlaceItem reads this start back to choose the rows of an item. A cell lasts one day, so
        // the cells of the display items count days from the first of the month.
        FItemLists[size_t(r)]->SetCellStart(first);
        FItemLists[size_t(r)]->SetCellDuration(1.0);
    }
    const auto fs = FormatSettings();
    auto dayName = [&](int I) { return I >= 1 && I <= fs->ShortDayNames.size() ? fs->ShortDayNames[I - 1] : QString(); };
    // Locales whose abbreviations share a long prefix (Sunday and Monday agreeing
    // in four characters) tell the days apart only by what follows it.
    const QString sun = dayName(1), mon = dayName(2);
    // With day names such as "DAY-Su" and "DAY-Mo" the first letter would be "D" for both; the
    // test makes the headers "Su" and "Mo" instead. Names of four characters or fewer still give
    // their first letter.
    const bool commonPrefix = sun.size() >= 4 && mon.size() >= 4 && sun.left(4) == mon.left(4);
    Columns().BeginUpdate();
    for (int k = 0; k < Columns().Count(); ++k) {
        const int p = ColumnPosition(k);
        int i;
        if (WeekStart() == wsSunday) {
            i = p % 7 + 1;
        } else {
            // Leads back to the numbering with Sunday as 1. In a week from Monday, position 5
            // gives j = 5 and name 7, Saturday; position 6 gives j = 6 and name 1, Sunday.
            const int j = p % 7 + weekStart;
            i = j < 6 ? j + 2 : j - 5;
        }
        const QString name = dayName(i);
        Columns().Items(k)->SetHeader(name.size() > 4 && commonPrefix ? name.mid(4, 2) : name.left(1));
    }
    Columns().EndUpdate();
    // The old look sizes the bar by the longest month name shown, taken as at least 8 characters,
    // plus 2. A longest name of nine letters gives 11.
    int a = 8;
    for (int r = 0; r < FMonthsCount; ++r) {
        int y, m, d;
        MonthStart(r).DecodeDate(y, m, d);
        if (m - 1 < fs->LongMonthNames.size()) a = std::max(a, int(fs->LongMonthNames[m - 1].size()));
    }
    SetBarCols(NewLook() ? -40 : a + 2);
    UpdateRowHeights();
    // Tested last, because IsValidCell reads the tables filled above: a cell that was a day before
    // may now lie outside its month.
    if (!IsValidCell(FocusCol(), FocusRow())) MoveFocus(6, false);
}

void TSPYearPlanner::UpdateRowHeights() {
    UpdateFontMetrics();
    // The rows share the content height whether or not rows size themselves.
    std::vector<int>& heights = MutableRowHeights();
    std::vector<int>& tops = MutableRowTops();
    const int count = RowCount();
    int rest = std::max(0, ContentRect().height());
    int top = 0;
    for (int i = 0; i < count; ++i) {
        // Each row takes its share of what is left, so rounding errors do not add up and the rows
        // fill the height exactly. A height of 100 with three rows gives 33, then 67 / 2 rounded
        // to 34, then the remaining 33.
        const int h = YearRound(double(rest) / double(count - i));
        heights[size_t(i)] = h;
        tops[size_t(i)] = top;
        top += h;
        rest -= h;
    }
    SetTopRow(0);
}

void TSPYearPlanner::SetVisibleDays(int Value) {
    TSPBasePlanner::SetVisibleDays(Value);
    // The lists keep their own copy of the shown days, set in FillItems, so they have to be filled
    // again.
    FillItems();
}

void TSPYearPlanner::SetNewLook(bool Value) {
    TSPBasePlanner::SetNewLook(Value);
    if (Value) {
        SetHeaderRows(-25);
        SetBarCols(-40);
    } else {
        // The bar keeps one character until the next month-table update widens it.
        SetHeaderRows(1);
        SetBarCols(1);
    }
    UpdateRowHeights();
}

void TSPYearPlanner::WeekStartChanged() {
    // The positions of all days move with the week start, so the tables are renewed before the
    // items are placed and before the base class reacts.
    RebuildColumns();
    FillItems();
    TSPBasePlanner::WeekStartChanged();
}

// --- The month lists ---------------------------------------------------------------

void TSPYearPlanner::FillItems() {
    if (!FCreated) return;
    // Comes before the lists are cleared, since pointers to their display items would otherwise
    // outlive them.
    DisplayItemsRebuilt();
    // Goes through all lists, not just the shown months, so rows dropped by a smaller month count
    // keep no old items.
    for (auto& list : FItemLists) {
        list->BeginUpdate();
        list->Clear();
        list->SetVisibleDays(VisibleDays());
    }
    if (FYear != 0)
        PlaceSourceAndDraggedItems(MonthStart(0).Value(), MonthStart(FMonthsCount).Value(),
                                   [this](TSPPlanItem* Item, double Offset) {
                                       if (IsItemVisible(Item)) PlaceItem(Item, Offset);
                                   });
    for (auto& list : FItemLists)
        list->EndUpdate();
    update();
}

// Adds the item to the list of each month it overlaps, so one item can have a bar in several rows.
// Times are in days, as is Offset, which shifts both ends.
void TSPYearPlanner::PlaceItem(TSPPlanItem* Item, double Offset) {
    const double start = Item->StartTime().Value() + Offset, end = Item->EndTime().Value() + Offset;
    for (int r = 0; r < FMonthsCount; ++r) {
        const double first = FItemLists[size_t(r)]->CellStart().Value();
        // Rows ascend in time, so no later month can match either. An item from 30 January to 2
        // February enters both lists; one ending at midnight on 1 February stops here and stays in
        // January's alone.
        if (first >= end) break;
        if (first + FMonthLengths[size_t(r)] > start) FItemLists[size_t(r)]->Add(Item, Offset);
    }
}

void TSPYearPlanner::SourceChanged() {
    TSPBasePlanner::SourceChanged();
    FillItems();
    RequestYear();
}

// The column does not matter, because a display item is one bar across its row. If the item is
// listed more than once with different offsets, the first entry is returned.
TSPDisplayItem* TSPYearPlanner::FindDisplayItem(TSPPlanItem* Item, int, int ARow) {
    if (ARow < 0 || ARow >= FMonthsCount) return nullptr;
    TSPDisplayItems* list = GetMonthItems(ARow);
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->Item() == Item) return list->Items(i);
    return nullptr;
}

void TSPYearPlanner::DoInsertItem(TSPPlanItem* Item) {
    // A typed item in the year view is a day's item, and that is not a change of the user's.
    Item->SetAllDayEvent(true);
    Item->AcceptChanges();
    TSPBasePlanner::DoInsertItem(Item);
}

// The rows always share the whole content height, so there is nothing to scroll by lines; the
// host's handler decides what a wheel step does.
void TSPYearPlanner::DoMouseWheelDown(int) {
    if (OnScrollDown) OnScrollDown(this);
}

void TSPYearPlanner::DoMouseWheelUp(int) {
    if (OnScrollUp) OnScrollUp(this);
}

// --- Item rectangles and hit testing -----------------------------------------------

bool TSPYearPlanner::BarColumns(const TSPDisplayItem* DisplayItem, int Row, int& First, int& Last, bool& Before,
                                bool& After) const {
    First = Last = -1;
    // Cells are days from the first of the month, the end cell included. An item from day 30 of
    // January to day 2 of February has cells 29 to 32 in January, cut to 29 to 30 with After set,
    // and cells -2 to 1 in February, cut to 0 to 1 with Before set.
    const int length = FMonthLengths[size_t(Row)], first = FFirstDays[size_t(Row)];
    int s = DisplayItem->StartCell(), e = DisplayItem->EndCell();
    if (s < 0) {
        Before = true;
        s = 0;
    }
    if (e >= length) {
        After = true;
        e = length - 1;
    }
    // The first shown day from the start on and the last from the end back:
    // a week holds a shown day, so each search ends within seven positions.
    for (int p = first + s; p <= first + e && First < 0; ++p)
        First = PositionColumn(p);
    // If the bar covers only hidden weekdays, both searches leave -1. With the weekend hidden and
    // a Monday start, a bar on positions 5 and 6 ends that way.
    for (int p = first + e; p >= first + s && Last < 0; --p)
        Last = PositionColumn(p);
    // Every day of the item is a hidden weekday: no bar.
    return First >= 0 && Last < Columns().Count();
}

void TSPYearPlanner::GetItemRect(TSPDisplayItem* DisplayItem, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                                 bool& ExtendsAfter) {
    TSPBasePlanner::GetItemRect(DisplayItem, ACol, ARow, Rect, ExtendsBefore, ExtendsAfter);
    if (!DisplayItem || ARow < 0 || ARow >= FMonthsCount || FYear == 0) return;
    TYearBar bar;
    // Without a bar in this row the flags are still passed on, while the rectangle stays as the
    // base class left it.
    if (!MakeBar(DisplayItem, ARow, bar)) {
        ExtendsBefore = bar.Before;
        ExtendsAfter = bar.After;
        return;
    }
    Rect = bar.Rect;
    ExtendsBefore = bar.Before;
    ExtendsAfter = bar.After;
}

// Also stores the rectangle in the display item, so DisplayRect follows the latest call from
// painting or hit testing. On false, Bar.Rect is not set, but the continuation flags are.
bool TSPYearPlanner::MakeBar(TSPDisplayItem* DisplayItem, int Row, TYearBar& Bar) {
    Bar.Item = DisplayItem;
    if (!BarColumns(DisplayItem, Row, Bar.First, Bar.Last, Bar.Before, Bar.After)) return false;
    const TSPPlannerColumn* a = Columns().Items(Bar.First);
    const TSPPlannerColumn* b = Columns().Items(Bar.Last);
    int left, right;
    // Columns run from the right in right-to-left layout, so the first column gives the right
    // edge. In both directions one pixel stays free at the bar's later end, next to the column
    // line.
    if (isRightToLeft()) {
        right = a->Right();
        left = b->Left() + 1;
    } else {
        left = a->Left();
        right = b->Right() - 1;
    }
    const int top = BarTop(Row, DisplayItem->SpanStart());
    Bar.Rect = YearRect(left, top, right, top + LineHeight() + 4);
    DisplayItem->DisplayRect = Bar.Rect;
    return true;
}

int TSPYearPlanner::BarTop(int Row, int Line) const {
    return ContentRect().y() + GetRowTop(Row) + LineHeight() + (LineHeight() + 5) * std::max(0, Line);
}

QRect TSPYearPlanner::GetEditRect(TSPPlanItem* Item, int ACol, int ARow) {
    QRect r;
    bool before, after;
    GetItemRectAt(Item, ACol, ARow, r, before, after);
    // An empty rectangle is returned as it is; taking 2 pixels off each side would make its size
    // negative.
    if (r.width() <= 0 || r.height() <= 0) return r;
    return r.adjusted(2, 2, -2, -2);
}

TSPPlanItem* TSPYearPlanner::FindItemAtPos(int X, int Y) {
    // Cleared first, so every early return below leaves no display item under the mouse.
    SetDisplayItemUnderMouse(nullptr);
    int col, row;
    QRect cell;
    GetCellAtPos(X, Y, col, row, cell);
    if (col < 0 || row < 0 || !IsValidCell(col, row)) return nullptr;
    TSPDisplayItems* list = GetMonthItems(row);
    for (int i = 0; i < list->Count(); ++i) {
        TSPDisplayItem* d = list->Items(i);
        QRect r;
        bool before, after;
        GetItemRect(d, col, row, r, before, after);
        // A bar that reaches the bottom of the cell is passed over, even if the point is inside
        // its rectangle.
        if (r.width() <= 0 || !r.contains(X, Y) || YearBottom(r) >= YearBottom(cell)) continue;
        // Items gathered under a "more" mark are not drawn as bars. The marks are those of the
        // last paint, since PaintContent clears and refills them.
        if (OnDrawMoreRect && IsInMoreRect(d)) continue;
        SetDisplayItemUnderMouse(d);
        return d->Item();
    }
    return nullptr;
}

TSPItemHit TSPYearPlanner::GetItemHit(TSPPlanItem* Item, QPoint Pt) {
    if (!Item) return ihNone;
    int col, row;
    GetCellAtPos(Pt.x(), Pt.y(), col, row);
    if (col < 0 || col >= Columns().Count()) return ihNone;
    QRect r;
    bool before, after;
    GetItemRectAt(Item, col, row, r, before, after);
    if (r.width() <= 0 || !r.contains(Pt)) return ihNone;
    // The reading side's start is on the left in left-to-right layout.
    const bool leftContinues = isRightToLeft() ? after : before;
    const bool rightContinues = isRightToLeft() ? before : after;
    // Only a real end of the item can be grabbed; an end that continues in another row counts as
    // content. For a bar at x 100 with width 50, x 100 to 102 is the left edge and 147 to 149 the
    // right one. On a very narrow bar the left edge is tried first.
    if (Pt.x() < r.x() + 3 && !leftContinues) return ihLeft;
    if (Pt.x() >= YearRight(r) - 3 && !rightContinues) return ihRight;
    return ihContent;
}

// --- Painting ------------------------------------------------------------------------

int TSPYearPlanner::TodayColumn() const {
    // Finds the weekday column in which today's date stands in its own month's row. The result is
    // -1 when today lies outside the shown months or on a hidden weekday, and so matches no column
    // in PaintHeader.
    const double today = TDateTime::Today().Value();
    for (int r = 0; r < FMonthsCount && FYear != 0; ++r) {
        const double first = MonthStart(r).Value();
        if (today >= first && today < first + FMonthLengths[size_t(r)])
            return PositionColumn(FFirstDays[size_t(r)] + int(today - first));
    }
    return -1;
}

void TSPYearPlanner::PaintHeader(const QRect& Rect) {
    TSPBasePlanner::PaintHeader(Rect);
    if (!NewLook()) return;
    QPainter& c = Canvas();
    const bool dark = DarkStyleActive(), rtl = isRightToLeft();
    const int todayCol = TodayColumn();
    const QColor grid = YearGridColor();
    const int count = Columns().Count();
    const QFont plain = YearPixelFont(font(), ScaleByDPI(10));
    QFont bold = plain;
    bold.setBold(true);
    for (int k = 0; k < count; ++k) {
        const TSPPlannerColumn* col = Columns().Items(k);
        // The same weekday number as in PositionShown; WorkDays is read with the same bit order.
        const int iso = ((ColumnPosition(k) % 7) + int(WeekStart())) % 7 + 1;
        const bool working = (WorkDays() >> (iso - 1)) & 1;
        const bool today = k == todayCol;
        TColor color;
        if (today)
            color = working ? (dark ? clWindowText : clBlack) : (dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x0000FF));
        else
            color = working ? (dark ? clWindowText : TColor(0x333333))
                            : (dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x3F3FFF));
        int left = col->Left(), right = col->Right();
        const bool last = k == count - 1;
        c.fillRect(YearRect(left, Rect.y(), last ? right : right - 1, Rect.y() + 1), grid);
        if (!last) {
            c.fillRect(YearRect(right - 1, Rect.y(), right, YearBottom(Rect)), grid);
            if (rtl)
                ++left;
            else
                --right;
        }
        c.setFont(today ? bold : plain);
        c.setPen(ToQColor(color));
        c.drawText(YearRect(left, Rect.y() + 1, right, YearBottom(Rect) - 2), Qt::AlignCenter | Qt::TextSingleLine,
                   col->Header());
    }
    c.setFont(font());
}

void TSPYearPlanner::PaintLeftCorner(const QRect& Rect) {
    TSPBasePlanner::PaintLeftCorner(Rect);
    QPainter& c = Canvas();
    if (NewLook()) {
        const QColor grid = YearGridColor();
        c.fillRect(QRect(Rect.x(), Rect.y(), Rect.width(), 1), grid);
        c.fillRect(QRect(YearRight(Rect) - 1, Rect.y(), 1, Rect.height()), grid);
    } else if (FYear != 0) {
        c.setFont(font());
        c.setPen(ToQColor(clWindowText));
        // The old look names the year in this corner; in the new look MonthBarText adds it to the
        // month names where the rows cross into another year.
        c.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, QString::number(FYear));
    }
}

void TSPYearPlanner::PaintRightCorner(const QRect& Rect) {
    TSPBasePlanner::PaintRightCorner(Rect);
    if (!NewLook()) return;
    QPainter& c = Canvas();
    const QColor grid = YearGridColor();
    c.fillRect(QRect(Rect.x(), Rect.y(), Rect.width(), 1), grid);
    c.fillRect(QRect(Rect.x(), Rect.y(), 1, Rect.height()), grid);
    c.fillRect(QRect(Rect.x(), YearBottom(Rect) - 1, Rect.width(), 1), grid);
}

void TSPYearPlanner::PaintLeftBar(const QRect& Rect) {
    TSPBasePlanner::PaintLeftBar(Rect);
    const TDateTime today = TDateTime::Today();
    for (int r = 0; r < RowCount() && FYear != 0; ++r)
        PaintMonthName(r, QRect(Rect.x(), ContentRect().y() + GetRowTop(r), Rect.width(), GetRowHeight(r)), today);
}

void TSPYearPlanner::PaintRightBar(const QRect& Rect) {
    TSPBasePlanner::PaintRightBar(Rect);
    const TDateTime today = TDateTime::Today();
    for (int r = 0; r < RowCount() && FYear != 0; ++r)
        PaintMonthName(r, QRect(Rect.x(), ContentRect().y() + GetRowTop(r), Rect.width(), GetRowHeight(r)), today);
}

// The year is added when the rows leave the first calendar year. Start month 1 with 12 rows sums
// to 13 and adds none; start month 7 with 12 rows sums to 19, so the year stands under July in row
// 0 and under January in row 6.
QString TSPYearPlanner::MonthBarText(int Row) const {
    const auto fs = FormatSettings();
    int y, m, d;
    MonthStart(Row).DecodeDate(y, m, d);
    if (!NewLook()) return m - 1 < fs->LongMonthNames.size() ? fs->LongMonthNames[m - 1] : QString();
    QString text = m - 1 < fs->ShortMonthNames.size() ? CapitalizeWords(fs->ShortMonthNames[m - 1]) : QString();
    // Rows of two calendar years name the year under the first row and under January.
    if (FStartMonth + FMonthsCount > 13 && (Row == 0 || m == 1))
        text += QLatin1Char('\n') + QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
    return text;
}

void TSPYearPlanner::PaintMonthName(int Row, const QRect& Bar, TDateTime Today) {
    QPainter& c = Canvas();
    const bool dark = DarkStyleActive();
    const QString text = MonthBarText(Row);
    if (!NewLook()) {
        c.setFont(font());
        c.setPen(ToQColor(clWindowText));
        c.drawText(Bar, Qt::AlignCenter | Qt::TextSingleLine, text);
        if (Row < RowCount() - 1) DrawEdge(c, Bar, ekEtched, esBottom);
        return;
    }
    int y, m, d, ty, tm, td;
    MonthStart(Row).DecodeDate(y, m, d);
    Today.DecodeDate(ty, tm, td);
    const bool current = y == ty && m == tm;
    QFont f = YearPixelFont(font(), ScaleByDPI(10));
    f.setBold(current);
    // One step smaller until the wrapped text fits the bar; each name's size
    // is found once for its bar.
    if (FMonthNameFont != font()) {
        FMonthNameFont = font();
        FMonthNamePixels.clear();
    }
    // Holds everything that decides the fitted size apart from the font, which empties the table
    // when it changes: text, bold or not, bar size and starting size.
    const QString key = text + QChar(current ? u'b' : u'n') + QString::number(Bar.width()) + QLatin1Char('x') +
                        QString::number(Bar.height()) + QLatin1Char('@') + QString::number(f.pixelSize());
    const auto known = FMonthNamePixels.constFind(key);
    if (known != FMonthNamePixels.constEnd()) {
        f.setPixelSize(*known);
    } else {
        // Stops at 1 pixel even if the text still does not fit, so a very small bar cannot keep
        // the loop going.
        for (;;) {
            const QRect need = QFontMetrics(f).boundingRect(Bar, Qt::AlignCenter | Qt::TextWordWrap, text);
            if ((need.width() <= Bar.width() && need.height() <= Bar.height()) || f.pixelSize() < 2) break;
            f.setPixelSize(f.pixelSize() - 1);
        }
        // Each new bar size while resizing adds new keys, so the table is emptied once it has
        // grown past 512 entries.
        if (FMonthNamePixels.size() > 512) FMonthNamePixels.clear();
        FMonthNamePixels.insert(key, f.pixelSize());
    }
    c.setFont(f);
    c.setPen(ToQColor(current ? (dark ? clWindowText : clBlack) : (dark ? clWindowText : TColor(0x333333))));
    c.drawText(Bar, Qt::AlignCenter | Qt::TextWordWrap, text);
    // Lies one pixel above the bar, level with the top line PaintRow draws over the row's cells.
    c.fillRect(QRect(Bar.x(), Bar.y() - 1, Bar.width(), 1), YearGridColor());
    c.setFont(font());
}

void TSPYearPlanner::PaintContent(const QRect&) {
    QPainter& c = Canvas();
    // The rows register their marks and icons anew while they are painted, so the old ones must go
    // first.
    ClearMoreRects();
    ClearWeatherIcons();
    // Asked once: the clock's date goes through the time zone.
    const double today = TDateTime::Today().Value();
    if (FYear != 0)
        for (int r = 0; r < FMonthsCount && r < RowCount(); ++r)
            PaintRow(r, today);
    // Follows after all rows, so the marks lie over the bars and backgrounds.
    PaintMoreRects();
    c.setFont(font());
}

// Paints one month in layers: backgrounds, then captions and grid lines, then today's frame, and
// the item bars last. A later layer may cover an earlier one, so the order must stay.
void TSPYearPlanner::PaintRow(int Row, double Today) {
    QPainter& c = Canvas();
    const bool newLook = NewLook(), dark = DarkStyleActive(), rtl = isRightToLeft();
    const int cellTop = ContentRect().y() + GetRowTop(Row), cellBottom = cellTop + GetRowHeight(Row);
    const int count = Columns().Count();
    const bool lastRow = Row == RowCount() - 1;
    const double today = Today;
    const QFont content = YearPixelFont(font(), ScaleByDPI(9));
    auto strips = [&](const QRect& Cell, bool LastCol) {
        if (!lastRow) FillTintedBackground(c, QRect(Cell.x(), YearBottom(Cell) - 1, Cell.width(), 1), clGray, true, false);
        if (!LastCol)
            FillTintedBackground(c, QRect(rtl ? Cell.x() : YearRight(Cell) - 1, Cell.y(), 1, Cell.height()), clGray,
                                 true, false);
    };
    const double monthFirst = MonthStart(Row).Value();
    const int firstDay = FFirstDays[size_t(Row)], monthLength = FMonthLengths[size_t(Row)];
    const QColor grid = YearGridColor();
    QRect topLine;
    // The cells' backgrounds first, neighbours of one colour in one piece:
    // what the loop below draws into a cell stays inside it.
    std::vector<char>& workingDays = FWorkingCells;
    // Kept for the second loop, so the holiday question is asked once per cell. The vector is a
    // member only to reuse its memory from row to row.
    workingDays.assign(size_t(count), 0);
    QRect run;
    TColor runColor = clNone;
    for (int k = 0; k < count; ++k) {
        const TSPPlannerColumn* col = Columns().Items(k);
        const QRect cell = YearRect(col->Left(), cellTop, col->Right(), cellBottom);
        const int position = ColumnPosition(k);
        const bool dayCell = position >= firstDay && position < firstDay + monthLength;
        // Cells outside the month ask for the real date they would have in the neighbouring month,
        // so weekends and holidays keep their shade there.
        const bool working = !IsHolidayDate(monthFirst + position - firstDay);
        workingDays[size_t(k)] = working;
        TColor fill;
        if (dayCell)
            fill = CellBackgroundColor(BackgroundColor(), working);
        else if (dark)
            fill = BlendColors(clBlack, clWindowFrame);
        else if (working)
            fill = newLook ? TColor(0xF0F0F0) : Color();
        else
            fill = CellBackgroundColor(cl3DDkShadow, false);
        // Both sides are compared because the columns run leftwards in right-to-left layout. A
        // cell of another colour, or one that does not touch the run, closes it and begins a new
        // one.
        if (!run.isEmpty() && fill == runColor && (YearRight(run) == cell.x() || YearRight(cell) == run.x())) {
            run = run.united(cell);
            continue;
        }
        if (!run.isEmpty()) c.fillRect(run, ToQColor(runColor));
        run = cell;
        runColor = fill;
    }
    if (!run.isEmpty()) c.fillRect(run, ToQColor(runColor));
    // Only today's caption changes the font; the host's caption handler may too.
    c.setFont(content);
    for (int k = 0; k < count; ++k) {
        const TSPPlannerColumn* col = Columns().Items(k);
        const QRect cell = YearRect(col->Left(), cellTop, col->Right(), cellBottom);
        const bool lastCol = k == count - 1;
        const int position = ColumnPosition(k);
        const TDateTime date = monthFirst + position - firstDay;
        const bool dayCell = position >= firstDay && position < firstDay + monthLength;
        const bool working = workingDays[size_t(k)];
        // Can be true outside the month as well: if today is 31 January, the cell just before 1
        // February in February's row carries the same date. The caption branch and the frame below
        // therefore also test that the cell belongs to the month.
        const bool isToday = date.Value() == today;
        if (dayCell) {
            c.setBrush(Qt::NoBrush);
            TColor text = clWindowText;
            if (isToday) {
                if (newLook) {
                    c.fillRect(QRect(cell.x(), cell.y(), cell.width(), 3), ToQColor(AccentColor()));
                } else {
                    FillGradient(c, QRect(cell.x(), cell.y(), cell.width(), 11), TColor(0xD5FFFF), TColor(0x61CFFC), false);
                    c.fillRect(QRect(cell.x(), cell.y() + 11, cell.width(), 1), ToQColor(TColor(0x1193EE)));
                }
            }
            // The cell selection is shown only while SelectedCount() is 0. In the new look it
            // starts 3 pixels lower on today's cell, to leave the accent stripe visible.
            if (IsCellSelected(k, Row) && SelectedCount() == 0) {
                const QRect sel = isToday && newLook ? cell.adjusted(0, 3, 0, 0) : cell;
                c.fillRect(sel, ToQColor(SelectionColor()));
                text = clHighlightText;
            }
            if (!newLook) strips(cell, lastCol);
            if (!working)
                text = !newLook ? clRed : (dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x3F3FFF));
            else if (newLook)
                text = dark ? clWindowText : TColor(0x333333);
            QRect cap = cell.translated(0, 3);
            // The host draws its caption additions in the caption's colour.
            c.setPen(ToQColor(text));
            // The handler may report an icon rectangle; only one with a width is registered,
            // together with its date.
            if (OnDrawDayCaption) {
                QRect icon;
                OnDrawDayCaption(this, date, c, cap, icon);
                if (icon.width() > 0) AddWeatherIcon(icon, date);
            }
            QFont f = content;
            if (isToday) {
                text = AccentColor();
                f.setBold(newLook);
                cap.adjust(1, -1, -3, 0);
            }
            // The host's caption handler may have changed the font; mostly it has not.
            const bool ownFont = isToday || (OnDrawDayCaption && !(c.font() == f));
            if (ownFont) c.setFont(f);
            c.setPen(ToQColor(text));
            const int day = position - firstDay + 1;
            int dayWidth;
            if (isToday && newLook) {
                // Today's bold number is the one caption not shaped ahead.
                const QString number = QString::number(day);
                c.drawText(cap, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, number);
                dayWidth = QFontMetrics(f).horizontalAdvance(number);
            } else {
                // Draws with the prepared numbers of the content font. Today's bold one is kept
                // out above, since passing a second font would make DrawDayNumber rebuild all 31
                // texts and then do so again for the next day.
                dayWidth = DrawDayNumber(c, cap, content, day);
            }
            if (ownFont) c.setFont(content);
            if (OnGetAlternativeCalendarDate()) {
                QString alt;
                OnGetAlternativeCalendarDate()(this, date, alt);
                if (!alt.trimmed().isEmpty()) DrawAlternativeDate(c, cap, content, alt, dayWidth, rtl);
            }
        } else {
            strips(cell, lastCol);
        }
        if (newLook) {
            // The row's top line is drawn in one piece after its cells
            // (nothing of a cell reaches above its top).
            const QRect top = YearRect(cell.x(), cellTop - 1, lastCol ? YearRight(cell) : YearRight(cell) - 1, cellTop);
            if (topLine.isEmpty())
                topLine = top;
            else if (YearRight(topLine) == top.x() || YearRight(top) == topLine.x())
                topLine = topLine.united(top);
            else {
                c.fillRect(topLine, grid);
                topLine = top;
            }
            if (!lastCol) c.fillRect(YearRect(YearRight(cell) - 1, cellTop - 1, YearRight(cell), cellBottom), grid);
        }
        if (isToday && IsValidCell(k, Row)) {
            const QRect frame = cell.adjusted(0, 0, lastCol ? 0 : -1, lastRow ? 0 : -1);
            c.setBrush(Qt::NoBrush);
            c.setPen(QPen(ToQColor(AccentColor()), 0));
            // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
            // height, so both are reduced by one to keep the frame inside the cell.
            c.drawRect(frame.adjusted(0, 0, -1, -1));
        }
    }
    if (!topLine.isEmpty()) c.fillRect(topLine, grid);
    TSPDisplayItems* list = GetMonthItems(Row);
    // Each bar of the row is looked at once for its rectangle; crowded days
    // hide most of them, whose cost then stays constant per bar.
    std::vector<TYearBar>& bars = FRowBars;
    bars.clear();
    bars.reserve(size_t(list->Count()));
    for (int i = 0; i < list->Count(); ++i) {
        list->Prefetch(i + 8);
        TYearBar bar;
        // Items whose days are all hidden weekdays have no bar and drop out here.
        if (MakeBar(list->Items(i), Row, bar)) bars.push_back(bar);
    }
    // With a host handler the hidden bars must be known before the first one is painted, because
    // hiding a bar in one column can hide others next to it.
    if (OnDrawMoreRect && count > 0) HideForMoreMarks(Row, cellBottom, bars);
    // Hidden items of the same span share one mark: it is drawn once.
    std::unordered_set<qint64> marked;
    QRect lastMore;
    TSPMoreRect* lastMark = nullptr;
    for (const TYearBar& bar : bars) {
        TSPDisplayItem* d = bar.Item;
        QRect r = bar.Rect;
        if (r.width() <= 0) continue;
        r.translate(0, 2);
        const bool firstLine = d->SpanStart() <= 0;
        bool hidden;
        // With a host handler the marks set by HideForMoreMarks decide. Otherwise a bar is hidden
        // when it comes within 3 pixels of the cell's bottom, except on the first line if more
        // than 3 pixels of it remain: with the bottom at 100, a first-line bar at 80 leaves 17 and
        // is shown cut.
        if (OnDrawMoreRect)
            hidden = IsInMoreRect(d);
        else
            hidden = YearBottom(r) >= cellBottom - 3 && !(firstLine && cellBottom - 3 - r.y() > 3);
        if (hidden) {
            if (!OnDrawMoreRect) {
                // Crowded days hide runs of bars of one span: the mark found last is tried first.
                const QRect more = YearRect(r.x(), cellTop, YearRight(r), cellBottom);
                if (more != lastMore) {
                    // Left edge and width are packed into one number, so a span gets its arrow
                    // once however many bars it hides.
                    if (marked.insert((qint64(more.x()) << 32) | quint32(more.width())).second) DrawMoreArrow(more);
                    // A run of hidden bars with the same left edge keeps the mark already found;
                    // only a new left edge looks one up.
                    if (!lastMark || more.x() != lastMore.x())
                        lastMark = MoreRectAt(more, std::floor(d->Item()->StartTime().Value() + d->Offset()));
                    lastMore = more;
                }
                AddToMoreRect(lastMark, d);
            }
            continue;
        }
        // setBottom takes the last coordinate inside, hence 4 and not 3: with the cell's bottom at
        // 100 the bar's last pixel row is 96 and YearBottom gives 97.
        if (firstLine && YearBottom(r) > cellBottom - 3) r.setBottom(cellBottom - 4);
        PaintItem(d, r, bar.Before, bar.After);
    }
}

void TSPYearPlanner::HideForMoreMarks(int Row, int CellBottom, const std::vector<TYearBar>& Bars) {
    // A day cell overflows once a bar over it is hidden elsewhere or reaches
    // 3 pixels above its bottom; it then gives a bar's height less 3 pixels
    // to the host's mark, and every bar over it that reaches the shortened
    // bottom joins the mark (and so is hidden on all its days). The columns
    // are gone through again until none overflows anew. Each bar costs
    // constant work per column it covers.
    const int count = Columns().Count();
    const int itemHeight = LineHeight() + 4;
    const size_t n = Bars.size();
    std::vector<char> hidden(n, 0), overflowing(size_t(count), 0), reaches(size_t(count), 0);
    std::vector<int> hiddenOver(size_t(count), 0);
    // Kept from row to row: crowded rows list thousands of bars per column.
    std::vector<std::vector<int>>& candidates = FColumnCandidates;
    candidates.resize(size_t(count));
    for (auto& c : candidates)
        c.clear();
    for (size_t i = 0; i < n; ++i) {
        const TYearBar& bar = Bars[i];
        const int bottom = YearBottom(bar.Rect);
        // Bars ending above the space kept for a mark are never affected. With a line height of 15
        // a bar is 19 high, so at a cell bottom of 100 those ending at 81 or lower on the screen
        // are candidates, and one ending at 97 or beyond makes the column overflow.
        if (bottom < CellBottom - itemHeight) continue;
        for (int k = std::min(bar.First, bar.Last); k <= std::max(bar.First, bar.Last); ++k) {
            candidates[size_t(k)].push_back(int(i));
            if (bottom >= CellBottom - 3) reaches[size_t(k)] = 1;
        }
    }
    // Hiding a bar can make a column to the left overflow, which this pass has already gone by, so
    // another pass is needed. Each column overflows at most once, so the passes come to an end.
    for (bool added = true; added;) {
        added = false;
        for (int k = 0; k < count; ++k) {
            if (overflowing[size_t(k)] || !(reaches[size_t(k)] || hiddenOver[size_t(k)] > 0) || !IsDayCell(k, Row))
                continue;
            overflowing[size_t(k)] = 1;
            added = true;
            const TSPPlannerColumn* col = Columns().Items(k);
            TSPMoreRect* mark = MoreRectAt(
                YearRect(col->Left() + 2, CellBottom - itemHeight + 2, col->Right() - 3, CellBottom).translated(0, -1),
                CellDate(k, Row));
            for (int i : candidates[size_t(k)]) {
                const TYearBar& bar = Bars[size_t(i)];
                // Done before the hidden test, so a bar over several overflowing days is listed in
                // the mark of each of them.
                AddToMoreRect(mark, bar.Item);
                if (hidden[size_t(i)]) continue;
                hidden[size_t(i)] = 1;
                // Raises the count in all columns of the bar. A bar over columns 3 to 5 hidden by
                // column 3 thus makes 4 and 5 overflow too, and their own low bars join marks
                // there.
                for (int other = std::min(bar.First, bar.Last); other <= std::max(bar.First, bar.Last); ++other)
                    ++hiddenOver[size_t(other)];
            }
        }
    }
}

// Expects the painter to carry Font already, since both drawing calls use the painter's font and a
// different one would make Qt lay the prepared text out again. Returns the width of the number in
// whole pixels.
int TSPYearPlanner::DrawDayNumber(QPainter& Canvas, const QRect& Caption, const QFont& Font, int Day) {
    if (!FDayNumbers || FDayNumbers->Font != Font) {
        if (!FDayNumbers) FDayNumbers = std::make_unique<TDayNumbers>();
        TDayNumbers& n = *FDayNumbers;
        n.Font = Font;
        const QFontMetrics fm(Font);
        const QFontMetricsF fmf(Font);
        for (int d = 1; d <= 31; ++d) {
            const QString text = QString::number(d);
            QStaticText& st = n.Texts[size_t(d - 1)];
            st.setText(text);
            st.setTextFormat(Qt::PlainText);
            st.prepare(QTransform(), Font);
            n.Sizes[size_t(d - 1)] = QSizeF(fmf.horizontalAdvance(text), fmf.height());
            n.Advances[size_t(d - 1)] = fm.horizontalAdvance(text);
        }
    }
    const TDayNumbers& n = *FDayNumbers;
    const size_t i = size_t(std::clamp(Day, 1, 31) - 1);
    // A number the caption cannot hold is cut to it as drawn text is.
    if (n.Sizes[i].width() > Caption.width() || n.Sizes[i].height() > Caption.height())
        Canvas.drawText(Caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, n.Texts[i].text());
    else
        Canvas.drawStaticText(Caption.topLeft(), n.Texts[i]);
    return n.Advances[i];
}

void TSPYearPlanner::DrawAlternativeDate(QPainter& Canvas, const QRect& Caption, const QFont& Font, const QString& Text,
                                         int DayWidth, bool RightToLeft) {
    // A year shows a few hundred of these texts, most of them again each
    // paint: each is shaped once for the caption font.
    if (FAltFont != Font || FAltTexts.size() > 2048) {
        FAltFont = Font;
        // The cached layouts belong to one font and are dropped with it; the size limit keeps
        // changing texts from piling up.
        FAltTexts.clear();
    }
    auto known = FAltTexts.find(Text);
    if (known == FAltTexts.end()) {
        TAltText t;
        t.Static.setText(Text);
        t.Static.setTextFormat(Qt::PlainText);
        t.Static.prepare(QTransform(), Font);
        t.Advance = QFontMetrics(Font).horizontalAdvance(Text);
        t.Width = QFontMetricsF(Font).horizontalAdvance(Text);
        t.Height = QFontMetricsF(Font).height();
        known = FAltTexts.insert(Text, t);
    }
    // The text is left out rather than drawn over the day number. A caption 40 wide with a number
    // of 12 has room for a text of 20, as 12 + 20 + 2 = 34, but not for one of 28, which needs 42.
    if (Caption.width() < DayWidth + known->Advance + 2) return;
    if (known->Width > Caption.width() || known->Height > Caption.height())
        Canvas.drawText(Caption, (RightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop | Qt::TextSingleLine,
                        Text);
    else
        Canvas.drawStaticText(
            QPointF(RightToLeft ? Caption.x() : Caption.x() + Caption.width() - known->Width, Caption.y()),
            known->Static);
}

// Finds the text size for a bar of this height and remembers it per height. Entry 0 holds the size
// to start from, the font's own height, so height h is kept at h + 1 and a 0 there means not yet
// computed.
int TSPYearPlanner::FittedBarPixels(int Height) {
    if (FFittedPixels.empty() || FFittedFor != font()) {
        FFittedFor = font();
        FFittedPixels.assign(1, QFontMetrics(font()).height());
    }
    const size_t key = size_t(std::max(0, Height)) + 1;
    if (key < FFittedPixels.size() && FFittedPixels[key] > 0) return FFittedPixels[key];
    // One pixel smaller while "Oy" is more than two pixels higher than the bar.
    int pixels = FFittedPixels[0];
    QFont f = font();
    f.setPixelSize(std::max(1, pixels));
    while (QFontMetrics(f).boundingRect(QStringLiteral("Oy")).height() > Height + 2 && pixels > 5)
        f.setPixelSize(--pixels);
    // Larger heights are computed anew each time, so an extreme value cannot blow up the table.
    if (key < 4096) {
        if (FFittedPixels.size() <= key) FFittedPixels.resize(key + 1, 0);
        FFittedPixels[key] = pixels;
    }
    return pixels;
}

// R is a copy and shrinks on the way: first to the frame's inside, then to the text area, which is
// what the host's rest-space handler gets. A true result of DoDrawItem skips the view's own
// drawing but not that handler.
void TSPYearPlanner::PaintItem(TSPDisplayItem* D, QRect R, bool Before, bool After) {
    QPainter& c = Canvas();
    TSPPlanItem* item = D->Item();
    const bool selected = IsItemSelected(item), highlighted = item == ItemUnderMouse();
    const bool rtl = isRightToLeft();
    c.save();
    c.setClipRect(ContentRect());
    if (!DoDrawItem(item, c, R, Before, After, selected, highlighted, ContentRect())) {
        const TColor color = item->Color() == clNone ? clWhite : item->Color();
        FillGradient(c, R, color, color, false);
        const bool darkItem = ColorLuminance(color) < 0.5;
        if (highlighted && selected && ItemResize() == irNone) DrawGlow(c, R.adjusted(0, 2, 0, -2));
        const int t = selected ? 2 : 1;
        const QColor frame = ToQColor(selected ? clHighlight : clGray);
        c.fillRect(QRect(R.x(), R.y(), R.width(), t), frame);
        c.fillRect(QRect(R.x(), YearBottom(R) - t, R.width(), t), frame);
        const bool leftContinues = rtl ? After : Before, rightContinues = rtl ? Before : After;
        // The frame stays open where the item goes on in another row, matching the ends that
        // GetItemHit does not offer for resizing.
        if (!leftContinues) c.fillRect(QRect(R.x(), R.y(), t, R.height()), frame);
        if (!rightContinues) c.fillRect(QRect(YearRight(R) - t, R.y(), t, R.height()), frame);
        if (highlighted && !selected) DrawGlow(c, R);
        QRect r = R.adjusted(2, 1, -2, -1);
        TSPCustomSource* source = Source();
        TImageList* images = source ? source->Images() : nullptr;
        // The second image set is taken when the window colour and the item colour lie on
        // different sides of half luminance, for example a dark item in a light window.
        if (source && source->InvertImages() && ((ColorLuminance(clWindow) > 0.5) != (ColorLuminance(color) > 0.5)))
            images = source->InvertImages();
        DrawItemIcons(r, images, &item->Icons(), false);
        r.adjust(0, 1, 0, -1);
        QString text;
        // A title with a location reads "Title; (Place)". Without a title the location comes first
        // and the notes follow: "(Place); Notes".
        if (!item->Title().isEmpty()) {
            text = item->Title();
            if (!item->Location().isEmpty()) text += QStringLiteral("; (") + item->Location() + QLatin1Char(')');
        } else {
            if (!item->Location().isEmpty()) text = QLatin1Char('(') + item->Location() + QStringLiteral("); ");
            text += item->Notes();
        }
        if (!item->AllDayEvent()) {
            const auto& fs = *FormatSettings();
            const TSPShowTimesMode times = ShowTimesMode();
            // The times are put in front of the text from back to front, the end before the start.
            // With both shown, "Call" becomes "–10:30 Call" and then "9:00–10:30 Call". The offset
            // moves the times along with the bar.
            const double s = item->StartTime().Value() + D->Offset(), e = item->EndTime().Value() + D->Offset();
            if (times == stmEnd || times == stmStartEnd)
                text = QStringLiteral("–") + FormatDateTime(fs.ShortTimeFormat, e) + QLatin1Char(' ') + text;
            else if (times != stmDefault)
                text = QLatin1Char(' ') + text;
            if (times == stmStart || times == stmStartEnd) text = FormatDateTime(fs.ShortTimeFormat, s) + text;
        }
        QFont f = font();
        const int pixels = NewLook() ? FittedBarPixels(r.height()) : ScaleByDPI(9);
        f.setPixelSize(std::max(1, pixels));
        c.setFont(f);
        r.setTop(r.top() - 1);
        // Wrapped only now, so that the times added above are greyed and struck through together
        // with the text.
        if (item->Completion() == 100) {
            const bool event = item->Icons().HasIcon(22);
            if ((event && DontStrikeCompletedNonEvents()) || (!event && DontStrikeCompleted()))
                text = QStringLiteral("<font color=\"#808080\">") + text + QStringLiteral("</font>");
            else
                text = QStringLiteral("<s><font color=\"#808080\">") + text + QStringLiteral("</font></s>");
        }
        c.setPen(ToQColor(darkItem ? clWhite : clBlack));
        // Stored even when the bar is too low for text to be drawn.
        item->DrawText = text;
        // FittedBarPixels stops shrinking at 5, so a size of 5 or less means the text would not
        // fit and is left out.
        if (pixels > 5) DrawHighlightedTagText(c, text, r, 0, FindText(), false, 0, 2);
        item->DrawRect = r;
        R = r;
    }
    if (OnDrawRestSpace && R.width() > 0) {
        QRect area = R;
        // setTop moves the upper edge only, so the area is the lowest ScaleByDPI(15) pixels ending
        // at the bar's bottom. It is offered only if at least as wide as it is high.
        area.setTop(YearBottom(area) - ScaleByDPI(15));
        if (area.width() >= area.height()) {
            // Set just for the length of the call, so the handler can find out which display item
            // it draws for. It points into a month list and must not be kept, as FillItems clears
            // those.
            DrawingRestSpaceItem = D;
            OnDrawRestSpace(this, nullptr, -1, c, area.x(), area.y(), area.width(), area.height());
            DrawingRestSpaceItem = nullptr;
        }
    }
    c.restore();
}
