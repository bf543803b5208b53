/*
 * Lays out a calendar of day columns: timed items go into a grid of time rows, while all-day and
 * long items go into a strip above it. Setters change the date, view mode or scale and mostly lead
 * to UpdateDays, which works out rows and days, asks the source for that range and calls
 * RebuildColumns; this ends in FillItems, which hands items to PlaceItem. Drawing geometry and hit
 * tests then read the resulting lists, one for each column plus those of the strip. Real indexes
 * count calendar days from FDate, visible indexes count columns, and cells count from midnight
 * while rows count from FirstCell. FCreated holds all this back until the constructor has set its
 * defaults.
 */
#include "modules/calendarviews/DayPlanner.h"

#include "core/utils/DesktopServices.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"

#include <QMouseEvent>
#include <bit>
#include <cmath>
#include <utility>

namespace {

// One millisecond as a fraction of a day. Subtracted from an exclusive end, it makes an end at
// exactly 17:00 belong to hour 16, and an end at midnight to the day before.
constexpr double DayPlannerMS = 1.0 / 86400000.0;

// Rectangles follow the layout's arithmetic: Right and Bottom are the first
// coordinates outside.
QRect DayRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
int DayRight(const QRect& R) {
    return R.x() + R.width();
}
int DayBottom(const QRect& R) {
    return R.y() + R.height();
}
// Half-open on both axes, so a point on the edge shared by two neighbouring rectangles belongs to
// just one of them.
bool DayContains(const QRect& R, QPoint P) {
    return R.x() <= P.x() && P.x() < DayRight(R) && R.y() <= P.y() && P.y() < DayBottom(R);
}

// Rounds to the nearest millisecond instead of truncating, because times such as 8/24 have no
// exact binary form and could otherwise come out one millisecond short.
qint64 DayPlannerToMS(double Days) {
    return qint64(std::llrint(Days * TDateTime::MSecsPerDay));
}
// Whole days of a serial, as the date part of a TDateTime.
double DayTrunc(double Value) {
    return std::floor(Value);
}
// The time of day in whole milliseconds.
qint64 DayPlannerTimeMS(TDateTime Value) {
    const qint64 ms = DayPlannerToMS(Value.Value());
    // The second modulo keeps the result within 0 to MSPerDay - 1 for negative input too: -1 ms
    // becomes 86399999, the last millisecond of a day. UpdateDays needs this when the active day
    // ends at midnight.
    return ((ms % MSPerDay) + MSPerDay) % MSPerDay;
}
int DayPlannerHourOf(TDateTime Value) {
    return int(DayPlannerTimeMS(Value) / 3600000);
}
bool DayPlannerOnMidnight(double Value) {
    return DayPlannerToMS(Value) % MSPerDay == 0;
}
// Six decimals of a day are steps of 86.4 ms, coarse enough to hide floating-point noise when
// PlaceItem compares times with the active hours.
double DayPlannerRound6(double Value) {
    return std::nearbyint(Value * 1e6) / 1e6;
}

// Swaps a host event out for the call's duration (a click the view drops).
struct DayPlannerEventMute {
    DayPlannerEventMute(TNotifyEvent& Event, bool Mute) : FEvent(Event), FMute(Mute) {
        if (FMute) std::swap(FEvent, FSaved);
    }
    // The same swap puts the handler back on every way out of the scope, so no caller has to
    // restore it.
    ~DayPlannerEventMute() {
        if (FMute) std::swap(FEvent, FSaved);
    }
    // Held by reference: the event must outlive this object.
    TNotifyEvent& FEvent;
    TNotifyEvent FSaved;
    bool FMute;
};

} // namespace

// Indexed by the enum's order, with values outside it clamped to the nearest end. Each entry times
// its partner in TimeScaleMinutesPerRow gives 60, so the two tables must change together.
int TimeScaleRowsPerHour(TSPTimeScale Scale) {
    static const int rows[] = {12, 6, 4, 3, 2, 1};
    return rows[std::clamp(int(Scale), 0, 5)];
}

int TimeScaleMinutesPerRow(TSPTimeScale Scale) {
    static const int minutes[] = {5, 10, 15, 20, 30, 60};
    return minutes[std::clamp(int(Scale), 0, 5)];
}

TSPDayPlanner::TSPDayPlanner(QWidget* Parent) : TSPBasePlanner(Parent) {
    SetCtl3D(true);
    resize(160, 120);
    setFocusPolicy(Qt::StrongFocus);
    SetHeaderRows(1);
    SetSubHeaderRows(0);
    SetFooterRows(0);
    SetAutoSizeRows(false);
    FMinCols = 1;
    FActiveDayStart = 8.0 / 24;
    FActiveDayEnd = 17.0 / 24;
    FViewMode = vmOneDay;
    FTimeScale = ts30Minutes;
    // Keeps the time of day as well; code that needs the day itself goes through DayTrunc.
    FDate = TDateTime::Now();
    // Must precede UpdateDays, which returns at once while this is false. Scrolling comes last
    // because it needs the row count UpdateDays sets.
    FCreated = true;
    UpdateDays();
    ScrollToActiveStart();
}

TSPDayPlanner::~TSPDayPlanner() {
    // Nothing may point into the lists while they go.
    DisplayItemsRebuilt();
    FItemLists.clear();
    FDayItemLists.clear();
    FContentBitmap = QImage();
}

// --- Properties ----------------------------------------------------------

void TSPDayPlanner::SetDate(TDateTime Value) {
    if (FDate.Value() == Value.Value()) return;
    FDate = Value;
    UpdateDays();
}

void TSPDayPlanner::SetDayCount(int Value) {
    // The count comes from a setting nobody checks: nonsense is ignored, and
    // a huge one must not allocate a list per column for billions of columns.
    if (Value < 1) return;
    Value = std::min(Value, MaxDayCount);
    // An equal count is still a change in another mode: 5 during vmWorkWeek switches to vmDays,
    // which then keeps FDate where it is.
    if (FDayCount == Value && FViewMode == vmDays) return;
    FDayCount = Value;
    FViewMode = vmDays;
    UpdateDays();
}

// Switching to vmDays keeps the day count of the mode before it, as UpdateDays sets a count for
// the other modes only.
void TSPDayPlanner::SetViewMode(TSPDayViewMode Value) {
    if (FViewMode == Value) return;
    FViewMode = Value;
    UpdateDays();
}

void TSPDayPlanner::SetTimeScale(TSPTimeScale Value) {
    if (FTimeScale == Value) return;
    FTimeScale = Value;
    UpdateDays();
    // The top row is a row number, so after a change of scale it would stand for another time; the
    // view goes back to the active start.
    ScrollToActiveStart();
}

void TSPDayPlanner::SetShowActiveTimeOnly(bool Value) {
    if (FShowActiveTimeOnly == Value) return;
    FShowActiveTimeOnly = Value;
    UpdateDays();
}

void TSPDayPlanner::SetActiveDayStart(TDateTime Value) {
    // Drops the date and keeps the time of day in whole milliseconds, so that the comparisons
    // below see only times.
    Value = double(DayPlannerTimeMS(Value)) / TDateTime::MSecsPerDay;
    if (FActiveDayStart.Value() == Value.Value()) return;
    FActiveDayStart = Value;
    // Keeps start <= end by moving the end along: with 8:00 to 17:00, a start of 18:00 makes both
    // 18:00.
    if (DayPlannerTimeMS(FActiveDayStart) > DayPlannerTimeMS(FActiveDayEnd)) FActiveDayEnd = Value;
    ScrollToActiveStart();
    update();
}

void TSPDayPlanner::SetActiveDayEnd(TDateTime Value) {
    Value = double(DayPlannerTimeMS(Value)) / TDateTime::MSecsPerDay;
    if (FActiveDayEnd.Value() == Value.Value()) return;
    FActiveDayEnd = Value;
    // The end is stored before this call, so the nested setter finds start equal to end and leaves
    // the end alone.
    if (DayPlannerTimeMS(FActiveDayEnd) < DayPlannerTimeMS(FActiveDayStart)) SetActiveDayStart(Value);
    update();
}

// The offset between cells, counted from midnight, and rows, counted from the first one shown.
// Only the hour counts: a start of 8:30 with two rows per hour gives 8 * 2 = 16, so the grid
// begins at 8:00.
int TSPDayPlanner::FirstCell() const {
    return FShowActiveTimeOnly ? DayPlannerHourOf(FActiveDayStart) * RowsPerHour() : 0;
}

// --- Days and columns --------------------------------------------------------

int TSPDayPlanner::RealToVisibleCount(int Count) {
    const double start = DayTrunc(FDate.Value());
    const int weeks = Count / 7;
    int n = weeks * std::popcount(unsigned(VisibleDays() & 127));
    for (int d = weeks * 7; d < Count; ++d)
        n += IsDateVisible(start + d);
    return n;
}

int TSPDayPlanner::RealToVisible(int Index) {
    return TSPBasePlanner::RealToVisible(FDate, Index);
}

int TSPDayPlanner::VisibleToReal(int Index) {
    return TSPBasePlanner::VisibleToReal(FDate, Index);
}

void TSPDayPlanner::UpdateDays() {
    if (!FCreated) return;
    const int rph = RowsPerHour();
    if (FShowActiveTimeOnly) {
        // Counts every hour the active time touches. 8:00 to 17:00 gives last hour 16 and 9 hours,
        // 17:30 gives 10. An end at midnight wraps to hour 23. Equal start and end at 18:00 would
        // give 17 - 18 + 1 = 0, hence the minimum of one hour.
        const int lastHour = DayPlannerHourOf(FActiveDayEnd.Value() - DayPlannerMS);
        SetRowCount(rph * std::max(1, lastHour - DayPlannerHourOf(FActiveDayStart) + 1));
    } else {
        SetRowCount(rph * 24);
    }
    if (FViewMode != vmDays) {
        if (FViewMode == vmOneDay) FDayCount = 1;
        if (FViewMode == vmWorkWeek) FDayCount = 5;
        if (FViewMode == vmLongWorkWeek) FDayCount = 6;
        if (FViewMode != vmOneDay)
            FDate = FDate.Value() - TDateTime(FDate.Value() - int(WeekStart()) + 6).DayOfWeek() + 1;
    }
    const double first = DayTrunc(FDate.Value());
    // VisibleToReal of the column after the last gives the exclusive end of the range, with hidden
    // days in between counted. The request goes out before the rebuild because the rebuild ends in
    // FillItems, which reads what the source holds by then.
    RequestSourceItems(first, first + VisibleToReal(FDayCount));
    RebuildColumns();
}

void TSPDayPlanner::RebuildColumns() {
    if (!FCreated) {
        TSPBasePlanner::RebuildColumns();
        return;
    }
    TSPPlannerColumns& cols = Columns();
    cols.BeginUpdate();
    // Columns are added and removed at the end only, so the ones that remain are kept.
    while (cols.Count() < FDayCount)
        cols.Add();
    while (cols.Count() > FDayCount)
        cols.Delete(cols.Count() - 1);
    // Must run before the resize, which destroys surplus lists that something may still point
    // into.
    DisplayItemsRebuilt();
    FItemLists.resize(size_t(FDayCount));
    for (auto& list : FItemLists)
        if (!list) list = std::make_unique<TSPDisplayItems>();
    const int dayLists = (GroupBy() != grNone && Resources().Count() >= 2) ? Resources().Count() : 1;
    FDayItemLists.resize(size_t(dayLists));
    const double first = DayTrunc(FDate.Value());
    for (auto& list : FDayItemLists) {
        if (!list) list = std::make_unique<TSPDisplayItems>();
        // Cells of the day strip are one day long and start at the first day, so StartCell and
        // EndCell are real day indexes here, whereas in the column lists they are time cells of a
        // single day.
        list->SetCellStart(first);
        list->SetCellDuration(1.0);
        list->SetVisibleDays(VisibleDays());
    }
    const int realDays = VisibleToReal(FDayCount);
    for (int k = 0; k < realDays; ++k) {
        const int c = RealToVisible(k);
        if (c < 0 || c >= FDayCount) continue;
        TSPPlannerColumn* col = cols.Items(c);
        col->SetBackColor(GroupBy() == grResource && Resources().Count() > 0 ? Resources().Items(0)->Color()
                                                                              : clNone);
        col->SetHeader(QString());
        TSPDisplayItems* list = FItemLists[size_t(c)].get();
        // Uses the real index k, not the column c, so that a column after a hidden day still
        // starts at its own date.
        list->SetCellStart(first + k);
        list->SetCellDuration(MinutesPerRow() / 1440.0);
    }
    cols.EndUpdate();
    // Refills the lists through FillItems, so it has to come after they have been sized and given
    // their cell start and duration.
    UpdateAreas();
    TSPBasePlanner::RebuildColumns();
}

void TSPDayPlanner::UpdateAreas() {
    if (NewLook()) {
        SetHeaderRows(-26);
        SetBarCols(-50);
    } else {
        SetHeaderRows(1);
        SetBarCols(FTimeScale == ts1Hour ? 8 : 10);
    }
    // RebuildColumns and SetNewLook rely on this call and do not fill the lists themselves.
    FillItems();
}

void TSPDayPlanner::SetNewLook(bool Value) {
    // Compared before the base call, which replaces the old value.
    const bool changed = Value != NewLook();
    TSPBasePlanner::SetNewLook(Value);
    if (changed && FCreated) UpdateAreas();
}

void TSPDayPlanner::SetVisibleDays(int Value) {
    const int old = VisibleDays();
    TSPBasePlanner::SetVisibleDays(Value);
    if (old == VisibleDays() || !FCreated) return;
    const double first = DayTrunc(FDate.Value());
    // The same number of columns spans more or fewer calendar days once other weekdays are hidden,
    // so the source needs the new range.
    RequestSourceItems(first, first + VisibleToReal(FDayCount));
}

void TSPDayPlanner::WeekStartChanged() {
    UpdateDays();
    TSPBasePlanner::WeekStartChanged();
}

void TSPDayPlanner::DoInsertItem(TSPPlanItem* Item) {
    TSPBasePlanner::DoInsertItem(Item);
}

void TSPDayPlanner::SourceChanged() {
    TSPBasePlanner::SourceChanged();
    // Before creation is complete there are no lists to fill and no settled date range to request.
    if (!FCreated) return;
    FillItems();
    const double first = DayTrunc(FDate.Value());
    RequestSourceItems(first, first + VisibleToReal(FDayCount));
}

TSPPlannerResource* TSPDayPlanner::GetResourceAt(int, int) {
    return nullptr;
}

// --- Distribution ------------------------------------------------------------

void TSPDayPlanner::FillItems() {
    // Start values that any item in view replaces. With 18 rows from cell 16 and no items, they
    // end up as 19 and -17 after FirstCell is taken off below.
    FMinEndCell = FirstCell() + RowCount() + 1;
    FMaxStartCell = -1;
    DisplayItemsRebuilt();
    for (auto& list : FItemLists) {
        list->BeginUpdate();
        list->Clear();
    }
    for (auto& list : FDayItemLists) {
        list->BeginUpdate();
        list->Clear();
    }
    const double firstDay = DayTrunc(FDate.Value());
    const int realDays = VisibleToReal(FDayCount);
    const double endDay = firstDay + realDays;
    // Column of each real day, or -1 for a hidden one, worked out once here so that PlaceItem need
    // not map days for each item. It must be filled before the first PlaceItem call.
    FDayColumns.resize(size_t(std::max(0, realDays)));
    for (int d = 0; d < realDays; ++d)
        FDayColumns[size_t(d)] = IsDateVisible(firstDay + d) ? RealToVisible(d) : -1;
    TSPCustomSource* source = Source();
    TSPBasePlanner* drag = DragPlanner();
    if (source && !drag) {
        for (int i = 0; i < source->Count(); ++i) {
            TSPPlanItem* item = source->Items(i);
            if (item->StartTime().Value() < endDay && item->EndTime().Value() > firstDay) PlaceItem(item, 0);
        }
    } else if (drag) {
        // In a drag within one source the selected items are left out at their old place, as they
        // are added again with the offset. A drag from another source hides nothing here.
        const bool otherSource = drag->Source() != source;
        if (source)
            for (int i = 0; i < source->Count(); ++i) {
                TSPPlanItem* item = source->Items(i);
                // There is no test against endDay: PlaceItem finds no day for an item that starts
                // after the range.
                if (item->EndTime().Value() > firstDay && (otherSource || !drag->IsItemSelected(item)))
                    PlaceItem(item, 0);
            }
        // The dragged items where the drop would put them.
        const double offset = DragOffset;
        auto overlaps = [&](TSPPlanItem* Item) {
            return Item->StartTime().Value() + offset < endDay && Item->EndTime().Value() + offset > firstDay;
        };
        for (int i = 0; i < drag->SelectedCount(); ++i) {
            TSPPlanItem* item = drag->GetSelectedItems(i);
            if (overlaps(item)) PlaceItem(item, offset);
        }
    }
    for (auto& list : FItemLists)
        list->EndUpdate();
    for (auto& list : FDayItemLists)
        list->EndUpdate();
    const int first = FirstCell(), rows = RowCount();
    for (auto& list : FItemLists)
        for (int i = 0; i < list->Count(); ++i) {
            const TSPDisplayItem* d = list->Items(i);
            // With only active hours shown, items wholly above or below the shown rows do not
            // count towards the two limits.
            if (FShowActiveTimeOnly && !(d->EndCell() >= first && d->StartCell() < first + rows)) continue;
            FMaxStartCell = std::max(FMaxStartCell, d->StartCell());
            FMinEndCell = std::min(FMinEndCell, d->EndCell());
        }
    // From cells to rows, so that both limits count from the first row shown.
    FMaxStartCell -= first;
    FMinEndCell -= first;
    // Starts at one, so the strip keeps a line even without items.
    int lanes = 1;
    for (auto& list : FDayItemLists)
        for (int i = 0; i < list->Count(); ++i)
            lanes = std::max(lanes, list->Items(i)->SpanRange());
    // The full need is stored separately because UpdateLayout may show fewer rows, and has to
    // start from this number again when the space changes.
    FSubHeaderRowsTotal = lanes;
    SetSubHeaderRows(FSubHeaderRowsTotal);
    update();
}

// Puts an item either into the day strip, once, or into the list of each day column it overlaps.
// Offset shifts both times in days and is nonzero only for a dragged item.
void TSPDayPlanner::PlaceItem(TSPPlanItem* Item, double Offset) {
    if (!IsItemVisible(Item)) return;
    const double s = Item->StartTime().Value() + Offset, e = Item->EndTime().Value() + Offset;
    const qint64 lengthMS = DayPlannerToMS(Item->EndTime().Value()) - DayPlannerToMS(Item->StartTime().Value());
    bool wholeDay;
    // A shifted item counts as whole-day only if both ends land on midnight, whatever its flag
    // says. Unshifted, the flag decides, but during a drag a nonzero midnight-to-midnight length
    // is enough too.
    if (Offset != 0)
        wholeDay = DayPlannerOnMidnight(s) && DayPlannerOnMidnight(e);
    else
        wholeDay = Item->AllDayEvent() || (DragPlanner() && DayPlannerOnMidnight(s) &&
                                           DayPlannerOnMidnight(e) && lengthMS != 0);
    // Needs two dates and at least 24 hours. 22:00 to 6:00 touches two dates but lasts 8 hours, so
    // it stays in the grid; Monday noon to Wednesday noon goes to the strip. Monday 0:00 to
    // Tuesday 0:00 touches one date, since the end is exclusive.
    const bool multiDay = !Item->AllDayEvent() && lengthMS != 0 &&
                          DayTrunc(s) != DayTrunc(e - DayPlannerMS) && lengthMS >= MSPerDay;
    const double first = DayTrunc(FDate.Value());
    const int realDays = int(FDayColumns.size());
    if (wholeDay || multiDay) {
        if (FDayItemLists.empty()) return;
        TSPDisplayItems* list = FDayItemLists.front().get();
        list->SetVisibleDays(VisibleDays());
        // One visible covered day is enough: the item is added once and GetItemRect stretches it
        // over its columns. An item that covers hidden days only is not added.
        for (int b = realDays - 1; b >= 0; --b) {
            const double day = first + b;
            const bool covers = (multiDay && DayTrunc(s) <= day && day <= DayTrunc(e - DayPlannerMS)) ||
                                (DayPlannerToMS(s) <= DayPlannerToMS(day) &&
                                 DayPlannerToMS(e) >= DayPlannerToMS(day + 1));
            if (covers && FDayColumns[size_t(b)] >= 0) {
                list->Add(Item, Offset);
                return;
            }
        }
        return;
    }
    // An item that began before the first day starts at index 0; one that begins 2.4 days after it
    // starts at index 2.
    const int firstIndex = std::max(0, int(std::trunc(s - first)));
    if (firstIndex > realDays - 1 || FItemLists.empty()) return;
    const int last = int(FItemLists.size()) - 1;
    const bool byDate = GroupBy() == grDate && Resources().Count() > 0;
    for (int d = firstIndex; d < realDays; ++d) {
        const double cellStart = first + d;
        // Later days start later still: nothing more to overlap.
        if (s >= cellStart + 1) break;
        int col = byDate ? d * Resources().Count() : FDayColumns[size_t(d)];
        if (col < 0) continue;
        col = std::min(col, last);
        bool overlap;
        // Rounded so that noise cannot make touching times overlap: an item that ends at 8:00
        // stays out when active time starts at 8:00, one that ends at 8:05 is in.
        if (FShowActiveTimeOnly)
            overlap = DayPlannerRound6(e) > DayPlannerRound6(cellStart + FActiveDayStart.Value()) &&
                      DayPlannerRound6(s) < DayPlannerRound6(cellStart + FActiveDayEnd.Value());
        else
            overlap = e > cellStart && s < cellStart + 1;
        // No break after adding: an item from 22:00 to 6:00 gets an entry in both days' lists.
        if (overlap) FItemLists[size_t(col)]->Add(Item, Offset);
    }
}

// --- Placement ---------------------------------------------------------------

int TSPDayPlanner::GetRowOffset(int A) const {
    if (A < 0) return 0;
    const int rows = RowCount();
    auto before = [&](int Row) {
        if (Row <= 0) return 0;
        if (Row >= rows) return GetRowTop(rows - 1) + GetRowHeight(rows - 1);
        return GetRowTop(Row);
    };
    return before(A) - before(TopRow());
}

// Divides the column into equal lanes for overlapping items. A column from 100 to 302 leaves 200
// pixels, or 100 per lane with two lanes; an item in lane 1 runs from 200 to 297. From right to
// left, lanes count from the right edge.
void TSPDayPlanner::GetTimedItemBounds(TSPDisplayItem* D, int ACol, int& Left, int& Right) {
    const TSPPlannerColumn* col = Columns().Items(ACol);
    int W = col->Right() - col->Left() - 2;
    // The condition also keeps the divisor above zero; FMinCols sets the least number of lanes.
    if (D->SpanRange() > 0 || FMinCols > 1) W /= std::max(FMinCols, D->SpanRange());
    const int span = D->SpanEnd() > D->SpanStart() ? W * (D->SpanEnd() - D->SpanStart()) : W;
    if (isRightToLeft()) {
        Right = col->Right() - W * D->SpanStart();
        Left = Right - span + 3;
    } else {
        Left = col->Left() + W * D->SpanStart();
        Right = Left + span - 3;
    }
}

// The sign of ARow picks the layout: time grid for zero and up, day strip below zero. On the early
// returns the rectangle stays as the base class left it and DisplayRect is not updated.
void TSPDayPlanner::GetItemRect(TSPDisplayItem* D, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                                bool& ExtendsAfter) {
    TSPBasePlanner::GetItemRect(D, ACol, ARow, Rect, ExtendsBefore, ExtendsAfter);
    const int colCount = Columns().Count();
    if (!D || colCount == 0) return;
    const bool rtl = isRightToLeft();
    int L, T, R, B;
    if (ARow >= 0) {
        if (ACol < 0 || ACol >= colCount) return;
        GetTimedItemBounds(D, ACol, L, R);
        const int firstCell = FirstCell(), rows = RowCount();
        // Clipped to the rows that exist; the two Extends flags record whether that cut off a part
        // of the item.
        const int first = std::max(0, D->StartCell() - firstCell);
        const int last = std::min(rows, D->EndCell() - firstCell);
        auto height = [&](int Row) { return GetRowHeight(std::clamp(Row, 0, rows - 1)); };
        const int top = ContentRect().y();
        T = top + GetRowOffset(first);
        // EndCell is the last cell the item occupies, so its bottom is the top of the row after
        // it.
        B = top + GetRowOffset(last + 1) - 1;
        ExtendsBefore = D->StartCell() - firstCell < first;
        ExtendsAfter = last < D->EndCell() - firstCell;
        // Moves the top to the real start inside the row: a marker of 0.5 in a 20-pixel row shifts
        // it by 10. Skipped for a clipped item, whose start is not in this row. The end marker
        // works the same way from below: 0.25 takes off 15.
        if (!ExtendsBefore) T += int(std::trunc(D->StartTimeMarker() * height(first)));
        if (last == rows)
            B = top + GetRowOffset(rows) - 1;
        else if (!ExtendsAfter)
            B -= int(std::trunc((1 - D->EndTimeMarker()) * height(last)));
        const int h = height(first);
        const int contentBottom = DayBottom(ContentRect());
        // Gives an item at least about one row's height, so that a very short one can still be
        // seen and hit.
        if (B - T < h - 1) {
            B = T + h - 1;
            // A short item at the bottom of the grid stays inside it.
            if (B > contentBottom - 1 && T < contentBottom - 1) {
                T = contentBottom - h;
                B = T + h - 1;
            }
        }
    } else {
        const int firstShown = VisibleToReal(0), lastShown = VisibleToReal(colCount - 1);
        if (!(D->EndCell() >= firstShown && lastShown >= D->StartCell())) return;
        const double firstDay = DayTrunc(FDate.Value());
        // The column of a real day, when the day has one (before Date: negative).
        auto columnOf = [&](int Day, int& Col) {
            if (!IsDateVisible(firstDay + Day)) return false;
            Col = RealToVisible(Day);
            return true;
        };
        int firstCol = 0, lastCol = 0;
        bool found = false;
        // Searches inwards from both ends for days that have a column. With weekends hidden, an
        // item from Saturday to Tuesday starts at Monday's column, and ExtendsBefore is set
        // further down because Saturday has none.
        for (int day = D->StartCell(); day <= D->EndCell() && !found; ++day)
            found = columnOf(day, firstCol);
        if (!found) return;
        found = false;
        for (int day = D->EndCell(); day >= D->StartCell() && !found; --day)
            found = columnOf(day, lastCol);
        if (!found || lastCol < firstCol) return;
        int dummy;
        if (firstCol < 0) {
            ExtendsBefore = true;
            firstCol = 0;
        }
        if (!columnOf(D->StartCell(), dummy)) ExtendsBefore = true;
        // The item ends before the first column, so there is nothing to draw or to mark as
        // continued.
        if (lastCol < 0) {
            ExtendsBefore = ExtendsAfter = false;
            return;
        }
        firstCol = std::min(firstCol, colCount - 1);
        if (lastCol > colCount - 1) {
            lastCol = colCount - 1;
            ExtendsAfter = true;
        }
        if (!columnOf(D->EndCell(), dummy)) ExtendsAfter = true;
        // Each lane takes LineHeight + 6 pixels, of which the bar fills LineHeight + 4. With a
        // line height of 14, lane 2 starts 42 pixels below the strip's top and is 18 high.
        // FindItemAtPos repeats this arithmetic, so the two must stay in step.
        T = SubHeaderRect().y() + 2 + (LineHeight() + 6) * D->SpanStart();
        B = T + LineHeight() + 4;
        const TSPPlannerColumn* fc = Columns().Items(firstCol);
        const TSPPlannerColumn* lc = Columns().Items(lastCol);
        if (rtl) {
            R = fc->Right() - 2;
            L = lc->Left() + 3;
        } else {
            L = fc->Left() + 2;
            R = lc->Right() - 3;
        }
    }
    // The spaces are given for 96 pixels per inch: 4 becomes 6 at 144.
    R -= int(std::nearbyint(ItemRightSpace() * PixelsPerInch() / 96.0));
    B -= int(std::nearbyint(ItemBottomSpace() * PixelsPerInch() / 96.0));
    Rect = DayRect(L, T, R, B);
    D->DisplayRect = Rect;
}

TSPPlanItem* TSPDayPlanner::FindItemAtPos(int X, int Y) {
    // Cleared first, so that after a miss no earlier item remains as the one under the mouse. A
    // hit sets it together with the returned item.
    SetDisplayItemUnderMouse(nullptr);
    int col, row;
    GetCellAtPos(X, Y, col, row);
    if (!IsValidCell(col, row) || col < 0) return nullptr;
    const QPoint pt(X, Y);
    if (row >= 0) {
        if (col >= int(FItemLists.size())) return nullptr;
        TSPDisplayItems* list = FItemLists[size_t(col)].get();
        for (int i = 0; i < list->Count(); ++i) {
            TSPDisplayItem* d = list->Items(i);
            QRect r;
            bool before, after;
            GetItemRect(d, col, row + FirstCell(), r, before, after);
            if (DayContains(r, pt)) {
                SetDisplayItemUnderMouse(d);
                return d->Item();
            }
        }
        return nullptr;
    }
    if (FDayItemLists.empty()) return nullptr;
    const int day = VisibleToReal(col);
    const TSPPlannerColumn* c = Columns().Items(col);
    const bool rtl = isRightToLeft();
    const int rightSpace = int(std::nearbyint(ItemRightSpace() * PixelsPerInch() / 96.0));
    const int bottomSpace = int(std::nearbyint(ItemBottomSpace() * PixelsPerInch() / 96.0));
    TSPDisplayItems* list = FDayItemLists.front().get();
    for (int i = 0; i < list->Count(); ++i) {
        TSPDisplayItem* d = list->Items(i);
        // Strip items are tested only within the column under the point, by its real day. The side
        // margins apply just where the item starts or ends, so a bar over several days has no gaps
        // between its columns.
        if (!(d->StartCell() <= day && day <= d->EndCell())) continue;
        const int T = SubHeaderRect().y() + 2 + (LineHeight() + 6) * d->SpanStart();
        const int B = T + LineHeight() + 4;
        int L = c->Left(), R = c->Right();
        const bool starts = d->StartCell() == day, ends = d->EndCell() == day;
        if (rtl) {
            if (starts) R -= 2;
            if (ends) L += 3;
        } else {
            if (starts) L += 2;
            if (ends) R -= 3;
        }
        if (DayContains(DayRect(L, T, R - rightSpace, B - bottomSpace), pt)) {
            SetDisplayItemUnderMouse(d);
            return d->Item();
        }
    }
    return nullptr;
}

// An item can have an entry in several column lists, so ACol decides which one is returned. Row -1
// searches the day strip, where any column from 0 up gives the same entry; rows below that find
// nothing.
TSPDisplayItem* TSPDayPlanner::FindDisplayItem(TSPPlanItem* Item, int ACol, int ARow) {
    if (ACol < 0) return nullptr;
    TSPDisplayItems* list = nullptr;
    if (ARow >= 0) {
        if (ACol >= int(FItemLists.size())) return nullptr;
        list = FItemLists[size_t(ACol)].get();
    } else if (ARow == -1) {
        if (FDayItemLists.empty()) return nullptr;
        list = FDayItemLists.front().get();
    } else {
        return nullptr;
    }
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->Item() == Item) return list->Items(i);
    return nullptr;
}

TSPItemHit TSPDayPlanner::GetItemHit(TSPPlanItem* Item, QPoint Pt) {
    const TSPItemHit inherited = TSPBasePlanner::GetItemHit(Item, Pt);
    if (!Item) return inherited;
    int col, row;
    GetCellAtPos(Pt.x(), Pt.y(), col, row);
    if (col < 0 || col >= Columns().Count()) return inherited;
    QRect r;
    bool before, after;
    GetItemRectAt(Item, col, row, r, before, after);
    if (!DayContains(r, Pt)) return inherited;
    const bool rtl = isRightToLeft();
    const int x = Pt.x(), y = Pt.y();
    // Fixed pixels: the handles do not grow with the display density.
    if (row < 0) {
        // Handles exist only where the item really begins or ends, not where it is cut off. From
        // right to left the start is on the right, so the flags swap.
        const bool leftHandle = rtl ? !after : !before;
        const bool rightHandle = rtl ? !before : !after;
        if (leftHandle && x < r.x() + 3) return ihLeft;
        if (rightHandle && x >= DayRight(r) - 3) return ihRight;
        return ihContent;
    }
    // Tested before the select strip, so in the corners resizing wins over selecting.
    if (!before && y < r.y() + 4) return ihTop;
    if (!after && y >= DayBottom(r) - 4) return ihBottom;
    if (rtl ? x >= DayRight(r) - 6 : x < r.x() + 6) return ihSelect;
    return ihContent;
}

QRect TSPDayPlanner::GetEditRect(TSPPlanItem* Item, int ACol, int ARow) {
    const QRect inherited = TSPBasePlanner::GetEditRect(Item, ACol, ARow);
    QRect r;
    bool before, after;
    GetItemRectAt(Item, ACol, ARow, r, before, after);
    const QRect area = ARow < 0 ? SubHeaderRect() : ContentRect();
    if (r.width() <= 0 || r.height() <= 0) return inherited;
    // Keeps the editor inside the visible area when the item is partly scrolled away; with nothing
    // left, the base class's rectangle is used.
    QRect cut = r.intersected(area);
    if (cut.isEmpty()) return inherited;
    cut.adjust(2, 2, -2, -2);
    // Leaves room on the side where GetItemHit has its select strip. An item at x 10 and 100 wide
    // gets an editor at x 17 that is 91 wide.
    if (ARow >= 0) {
        if (isRightToLeft())
            cut.adjust(0, 0, -5, 0);
        else
            cut.adjust(5, 0, 0, 0);
    }
    return cut;
}

void TSPDayPlanner::GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) {
    TSPBasePlanner::GetCellTimes(ACol, ARow, StartTime, EndTime);
    if (!IsValidCell(ACol, ARow) || ACol >= int(FItemLists.size())) return;
    // Taken from the column's list, which already holds the right date when hidden days lie
    // between columns. With FirstCell 16 and 30-minute rows, row 3 is minute 570, so 9:30 to
    // 10:00.
    const double day = FItemLists[size_t(ACol)]->CellStart().Value();
    if (ARow < 0) {
        StartTime = day;
        EndTime = day + 1;
        return;
    }
    // Whole minutes, so that a cell's times never drift by a fraction of a millisecond.
    const int minutes = (FirstCell() + ARow) * MinutesPerRow();
    StartTime = day + minutes / 1440.0;
    EndTime = day + (minutes + MinutesPerRow()) / 1440.0;
}

TDateTime TSPDayPlanner::SelectionStart() {
    const QRect& s = Selection();
    const double day = DayTrunc(FDate.Value()) + VisibleToReal(s.left());
    // A selection that starts in the strip stands for whole days, from midnight to midnight.
    if (s.top() < 0) return day;
    const int minutes = (FirstCell() + s.top()) * MinutesPerRow();
    return day + minutes / 1440.0;
}

TDateTime TSPDayPlanner::SelectionEnd() {
    const QRect& s = Selection();
    const double day = DayTrunc(FDate.Value()) + VisibleToReal(s.right());
    if (s.top() < 0) return day + 1;
    // The last selected row is included, hence the + 1: rows 2 to 3 of 30 minutes from midnight
    // run from 1:00 to 2:00.
    const int minutes = (FirstCell() + s.bottom() + 1) * MinutesPerRow();
    return day + minutes / 1440.0;
}

// --- Layout and scrolling ------------------------------------------------------

void TSPDayPlanner::UpdateLayout() {
    if (FCreated && !FInLayout) {
        // Stops a nested call from adjusting the strip again, should SetSubHeaderRows lead back
        // here.
        FInLayout = true;
        int rows = FSubHeaderRowsTotal;
        if (FMaxAllDayAreaPercent > 0) {
            const int available = ClientRect().height() - HeaderHeight() - FooterHeight();
            // Lines that fit into the allowed share, less the 2-pixel margin. With 500 pixels
            // available, 20 percent and a line height of 14, that is (100 - 2) / 20 = 4.
            const int limit = (int(std::floor(available * FMaxAllDayAreaPercent / 100.0)) - 2) / (LineHeight() + 6);
            rows = std::min(rows, limit);
        }
        // Only counts of the day strip's own making are adjusted.
        if (SubHeaderRows() != 0 || rows > 0) SetSubHeaderRows(rows);
        FInLayout = false;
    }
    TSPBasePlanner::UpdateLayout();
}

void TSPDayPlanner::LayoutChanged() {
    UpdateScrollBar();
}

void TSPDayPlanner::ScrollToActiveStart() {
    // The extra millisecond keeps a start on a row boundary from falling just below it in the
    // division: 8:00 at 30 minutes must give 16, not 15.
    const double row = (DayPlannerTimeMS(FActiveDayStart) + 1) / TDateTime::MSecsPerDay / (MinutesPerRow() / 1440.0);
    SetTopRow(int(std::trunc(row)));
}

// Scrolls down only, and only if the row lies below the visible ones; a time above the view leaves
// it where it is. 15:20 at 30 minutes is 920 / 30 = row 30.
void TSPDayPlanner::BringTimeToView(TDateTime Time) {
    qint64 t = DayPlannerTimeMS(Time);
    if (FShowActiveTimeOnly) t -= DayPlannerTimeMS(FActiveDayStart);
    if (t <= 0) return;
    const int row = int(t / 60000) / MinutesPerRow();
    // Before the first paint of the time bar the layout's rows tell the height.
    int h = FRowHeight;
    if (h <= 0) {
        const auto& heights = RowHeights();
        h = heights.empty() ? 0 : *std::min_element(heights.begin(), heights.end());
    }
    // While no row height is known, all rows count as visible.
    int visible = h > 0 ? std::max(0, ContentRect().height()) / h : RowCount();
    if (FShowActiveTimeOnly) visible = std::min(visible, RowCount());
    if (row >= visible + TopRow()) SetTopRow(row);
}

// --- Clicks ----------------------------------------------------------------------

bool TSPDayPlanner::ClickRowAllowed(QPoint Pt) {
    int col, row;
    GetCellAtPos(Pt.x(), Pt.y(), col, row);
    return row >= -1 && row <= RowCount() - 1;
}

void TSPDayPlanner::mouseReleaseEvent(QMouseEvent* Event) {
    // Lives until the end of the method, so the handler is out of reach while the base class
    // handles the release. The base handling itself still runs.
    const DayPlannerEventMute mute(OnClick, !ClickRowAllowed(Event->position().toPoint()));
    TSPBasePlanner::mouseReleaseEvent(Event);
}

void TSPDayPlanner::mouseDoubleClickEvent(QMouseEvent* Event) {
    const DayPlannerEventMute mute(OnDblClick, !ClickRowAllowed(Event->position().toPoint()));
    TSPBasePlanner::mouseDoubleClickEvent(Event);
}
