#include "modules/calendarviews/YearPlanner.h"

#include "core/utils/FormatSettings.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlannerSource.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Right and Bottom are the first coordinates outside, as in the layout.
QRect YearRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
int YearRight(const QRect& R) {
    return R.x() + R.width();
}
int YearBottom(const QRect& R) {
    return R.y() + R.height();
}
int YearRound(double Value) {
    return int(std::nearbyint(Value));
}
bool YearExactlyOneDay(const TSPPlanItem* Item) {
    return std::llrint((Item->EndTime().Value() - Item->StartTime().Value()) * TDateTime::MSecsPerDay) ==
           86400000;
}
// The first day of the month Months after January of Year.
TDateTime YearMonthStart(int Year, int Months) {
    return TDateTime::EncodeDate(Year + Months / 12, Months % 12 + 1, 1);
}

} // namespace

TSPYearPlanner::TSPYearPlanner(QWidget* Parent) : TSPBasePlanner(Parent) {
    // The base constructor ran with Year 0, so no month table was made yet.
    for (int i = 0; i < MaxMonths; ++i)
        FItemLists.push_back(std::make_unique<TSPDisplayItems>());
    SetCtl3D(true);
    resize(160, 120);
    setFocusPolicy(Qt::StrongFocus);
    int y, m, d;
    TDateTime::Today().DecodeDate(y, m, d);
    FYear = y;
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
    if (Value < 1 || Value > 9995 || Value == FYear) return;
    FYear = Value;
    PeriodChanged();
}

void TSPYearPlanner::SetStartMonth(int Value) {
    if (Value < 1 || Value > 255) return;
    const int month = (Value - 1) % 12 + 1;
    if (month == FStartMonth) return;
    FStartMonth = month;
    PeriodChanged();
}

void TSPYearPlanner::SetMonthsCount(int Value) {
    Value = std::clamp(Value, 1, MaxMonths);
    if (Value == FMonthsCount) return;
    FMonthsCount = Value;
    SetRowCount(Value);
    PeriodChanged();
}

void TSPYearPlanner::PeriodChanged() {
    RebuildColumns();
    FillItems();
    RequestYear();
}

void TSPYearPlanner::RequestYear() {
    if (FYear == 0) return;
    RequestSourceItems(MonthStart(0), MonthStart(FMonthsCount));
}

TDateTime TSPYearPlanner::MonthStart(int Row) const {
    if (FYear == 0) return TDateTime();
    return YearMonthStart(FYear, FStartMonth - 1 + Row);
}

// --- Positions and cells ---------------------------------------------------------

bool TSPYearPlanner::PositionShown(int Position) const {
    const int iso = ((Position % 7) + int(WeekStart())) % 7 + 1;
    return (VisibleDays() >> (iso - 1)) & 1;
}

int TSPYearPlanner::RealToVisibleCount(int Count) {
    int n = 0;
    for (int p = 0; p < Count; ++p)
        n += PositionShown(p);
    return n;
}

int TSPYearPlanner::PositionColumn(int Position) const {
    if (Position < 0 || !PositionShown(Position)) return -1;
    int n = 0;
    for (int p = 0; p <= Position; ++p)
        n += PositionShown(p);
    return n - 1;
}

int TSPYearPlanner::ColumnPosition(int Column) const {
    if (Column < 0 || (VisibleDays() & 127) == 0) return -1;
    int k = -1;
    for (int p = 0;; ++p)
        if (PositionShown(p) && ++k == Column) return p;
}

bool TSPYearPlanner::IsDayCell(int ACol, int ARow) const {
    if (FYear == 0 || ARow < 0 || ARow >= FMonthsCount || ACol < 0) return false;
    const int p = ColumnPosition(ACol);
    const int first = FFirstDays[size_t(ARow)];
    return p >= first && p < first + FMonthLengths[size_t(ARow)];
}

TDateTime TSPYearPlanner::CellDate(int ACol, int ARow) const {
    return MonthStart(ARow).Value() + ColumnPosition(ACol) - FFirstDays[size_t(ARow)];
}

bool TSPYearPlanner::IsValidCell(int ACol, int ARow) const {
    return TSPBasePlanner::IsValidCell(ACol, ARow) && IsDayCell(ACol, ARow);
}

void TSPYearPlanner::GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) {
    if (!IsValidCell(ACol, ARow)) {
        TSPBasePlanner::GetCellTimes(ACol, ARow, StartTime, EndTime);
        return;
    }
    StartTime = CellDate(ACol, ARow);
    EndTime = StartTime.Value() + 1;
}

TDateTime TSPYearPlanner::SelectionStart() {
    TDateTime s, e;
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
    const int want = RealToVisibleCount(DayPositions);
    Columns().BeginUpdate();
    while (Columns().Count() > want)
        Columns().Delete(Columns().Count() - 1);
    while (Columns().Count() < want)
        Columns().Add();
    Columns().EndUpdate();
    SetGroupBy(grNone);
    TSPBasePlanner::RebuildColumns();
    UpdateMonthTables();
}

void TSPYearPlanner::UpdateMonthTables() {
    if (FYear == 0) return;
    const int weekStart = int(WeekStart());
    for (int r = 0; r < FMonthsCount; ++r) {
        const TDateTime first = MonthStart(r);
        const QDate q = first.ToQDate();
        FMonthLengths[size_t(r)] = q.daysInMonth();
        const int w = first.DayOfWeek();
        int pos;
        if (WeekStart() == wsSunday) {
            pos = w - 1;
        } else {
            pos = w - weekStart - 2;
            if (pos < 0) pos += 7;
        }
        FFirstDays[size_t(r)] = pos;
        FItemLists[size_t(r)]->SetCellStart(first);
        FItemLists[size_t(r)]->SetCellDuration(1.0);
    }
    const auto fs = FormatSettings();
    auto dayName = [&](int I) { return I >= 1 && I <= fs->ShortDayNames.size() ? fs->ShortDayNames[I - 1] : QString(); };
    // Locales whose abbreviations share a long prefix (Sunday and Monday agreeing
    // in four characters) tell the days apart only by what follows it.
    const QString sun = dayName(1), mon = dayName(2);
    const bool commonPrefix = sun.size() >= 4 && mon.size() >= 4 && sun.left(4) == mon.left(4);
    Columns().BeginUpdate();
    for (int k = 0; k < Columns().Count(); ++k) {
        const int p = ColumnPosition(k);
        int i;
        if (WeekStart() == wsSunday) {
            i = p % 7 + 1;
        } else {
            const int j = p % 7 + weekStart;
            i = j < 6 ? j + 2 : j - 5;
        }
        const QString name = dayName(i);
        Columns().Items(k)->SetHeader(name.size() > 4 && commonPrefix ? name.mid(4, 2) : name.left(1));
    }
    Columns().EndUpdate();
    int a = 8;
    for (int r = 0; r < FMonthsCount; ++r) {
        int y, m, d;
        MonthStart(r).DecodeDate(y, m, d);
        if (m - 1 < fs->LongMonthNames.size()) a = std::max(a, int(fs->LongMonthNames[m - 1].size()));
    }
    SetBarCols(NewLook() ? -40 : a + 2);
    UpdateRowHeights();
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
    RebuildColumns();
    FillItems();
    TSPBasePlanner::WeekStartChanged();
}

// --- The month lists ---------------------------------------------------------------

void TSPYearPlanner::FillItems() {
    if (!FCreated) return;
    DisplayItemsRebuilt();
    for (auto& list : FItemLists) {
        list->BeginUpdate();
        list->Clear();
        list->SetVisibleDays(VisibleDays());
    }
    TSPCustomSource* source = Source();
    if (FYear != 0) {
        const double rangeStart = MonthStart(0).Value(), rangeEnd = MonthStart(FMonthsCount).Value();
        TSPBasePlanner* drag = DragPlanner();
        const double offset = DragOffset;
        auto meetsShifted = [&](const TSPPlanItem* Item) {
            return Item->StartTime().Value() + offset < rangeEnd && Item->EndTime().Value() + offset > rangeStart;
        };
        // A single dragged all-day item of one day moves as a whole day.
        TSPPlanItem* single = drag && drag->SelectedCount() == 1 && drag->GetSelectedItems(0)->AllDayEvent() &&
                                      YearExactlyOneDay(drag->GetSelectedItems(0))
                                  ? drag->GetSelectedItems(0)
                                  : nullptr;
        if (source)
            for (int i = 0; i < source->Count(); ++i) {
                TSPPlanItem* item = source->Items(i);
                if (!(item->StartTime().Value() < rangeEnd && item->EndTime().Value() > rangeStart)) continue;
                const bool dragged = drag && drag->Source() == source && drag->IsItemSelected(item);
                if (!dragged) {
                    if (IsItemVisible(item)) PlaceItem(item, 0);
                } else if (item == single && meetsShifted(item) && IsItemVisible(item)) {
                    PlaceItem(item, offset);
                }
            }
        if (drag && !single)
            for (int i = 0; i < drag->SelectedCount(); ++i) {
                TSPPlanItem* item = drag->GetSelectedItems(i);
                if (meetsShifted(item) && IsItemVisible(item)) PlaceItem(item, offset);
            }
    }
    for (auto& list : FItemLists)
        list->EndUpdate();
    update();
}

void TSPYearPlanner::PlaceItem(TSPPlanItem* Item, double Offset) {
    const double start = Item->StartTime().Value() + Offset, end = Item->EndTime().Value() + Offset;
    for (int r = 0; r < FMonthsCount; ++r) {
        const double first = FItemLists[size_t(r)]->CellStart().Value();
        if (first >= end) break;
        if (first + FMonthLengths[size_t(r)] > start) FItemLists[size_t(r)]->Add(Item, Offset);
    }
}

void TSPYearPlanner::SourceChanged() {
    TSPBasePlanner::SourceChanged();
    FillItems();
    RequestYear();
}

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

void TSPYearPlanner::DoMouseWheelDown(int) {
    if (OnScrollDown) OnScrollDown(this);
}

void TSPYearPlanner::DoMouseWheelUp(int) {
    if (OnScrollUp) OnScrollUp(this);
}

// --- Item rectangles and hit testing -----------------------------------------------

void TSPYearPlanner::GetItemRect(TSPDisplayItem* DisplayItem, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                                 bool& ExtendsAfter) {
    TSPBasePlanner::GetItemRect(DisplayItem, ACol, ARow, Rect, ExtendsBefore, ExtendsAfter);
    if (!DisplayItem || ARow < 0 || ARow >= FMonthsCount || FYear == 0) return;
    const int length = FMonthLengths[size_t(ARow)], first = FFirstDays[size_t(ARow)];
    int s = DisplayItem->StartCell(), e = DisplayItem->EndCell();
    if (s < 0) {
        ExtendsBefore = true;
        s = 0;
    }
    if (e >= length) {
        ExtendsAfter = true;
        e = length - 1;
    }
    int firstCol = -1, lastCol = -1;
    for (int p = first + s; p <= first + e; ++p) {
        const int c = PositionColumn(p);
        if (c < 0) continue;
        if (firstCol < 0) firstCol = c;
        lastCol = c;
    }
    // Every day of the item is a hidden weekday: no bar.
    if (firstCol < 0 || lastCol >= Columns().Count()) return;
    const TSPPlannerColumn* a = Columns().Items(firstCol);
    const TSPPlannerColumn* b = Columns().Items(lastCol);
    int left, right;
    if (isRightToLeft()) {
        right = a->Right();
        left = b->Left() + 1;
    } else {
        left = a->Left();
        right = b->Right() - 1;
    }
    const int top = ContentRect().y() + GetRowTop(ARow) + LineHeight() +
                    (LineHeight() + 5) * std::max(0, DisplayItem->SpanStart());
    Rect = YearRect(left, top, right, top + LineHeight() + 4);
    DisplayItem->DisplayRect = Rect;
}

QRect TSPYearPlanner::GetEditRect(TSPPlanItem* Item, int ACol, int ARow) {
    QRect r;
    bool before, after;
    GetItemRectAt(Item, ACol, ARow, r, before, after);
    if (r.width() <= 0 || r.height() <= 0) return r;
    return r.adjusted(2, 2, -2, -2);
}

TSPPlanItem* TSPYearPlanner::FindItemAtPos(int X, int Y) {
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
        if (r.width() <= 0 || !r.contains(X, Y) || YearBottom(r) >= YearBottom(cell)) continue;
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
    if (Pt.x() < r.x() + 3 && !leftContinues) return ihLeft;
    if (Pt.x() >= YearRight(r) - 3 && !rightContinues) return ihRight;
    return ihContent;
}

// --- Painting (the base's for now) ---------------------------------------------------

void TSPYearPlanner::PaintHeader(const QRect& Rect) {
    TSPBasePlanner::PaintHeader(Rect);
}
void TSPYearPlanner::PaintLeftCorner(const QRect& Rect) {
    TSPBasePlanner::PaintLeftCorner(Rect);
}
void TSPYearPlanner::PaintRightCorner(const QRect& Rect) {
    TSPBasePlanner::PaintRightCorner(Rect);
}
void TSPYearPlanner::PaintLeftBar(const QRect& Rect) {
    TSPBasePlanner::PaintLeftBar(Rect);
}
void TSPYearPlanner::PaintRightBar(const QRect& Rect) {
    TSPBasePlanner::PaintRightBar(Rect);
}
void TSPYearPlanner::PaintContent(const QRect& Rect) {
    TSPBasePlanner::PaintContent(Rect);
}
