/*
 * Lays out and paints one week as seven day boxes in two halves of a single planner column, with a
 * list of display items for each day. A row index is a day offset from FStartDate. UpdateWeek
 * derives that date from FDate, dates the lists and has FillItems sort the planner items into
 * them. UpdateRowHeights then gives heights and tops, from which BoxRect, GetCellAtPos and
 * GetItemRect work out their places. Painting and hit testing share these, so a change to the
 * geometry must suit both.
 */
#include "modules/calendarviews/WeekPlanner.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/TagsList.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"

#include <QFont>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

constexpr int WeekDays = 7;

// Right and Bottom are the first coordinates outside, as in the layout.
QRect WeekRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
// QRect::right() is the last pixel inside, one less than this. A rectangle at x 10 with width 5
// gives 15 here and 14 there, so the two must not be mixed.
int WeekRight(const QRect& R) {
    return R.x() + R.width();
}
int WeekBottom(const QRect& R) {
    return R.y() + R.height();
}
int WeekRound(double Value) {
    return int(std::nearbyint(Value));
}
// The program's form font (the one new forms start from), where the new
// look's captions take the semibold weight.
bool WeekIsFormFont(const QFont& Font) {
    // Only the family is compared, so a form font of another size or weight still counts.
    return Font.family() == DefaultFormFont().family();
}

} // namespace

TSPWeekPlanner::TSPWeekPlanner(QWidget* Parent) : TSPBasePlanner(Parent) {
    // The lists come first because UpdateWeek indexes all seven, and the SetDate call at the end
    // runs it.
    for (int i = 0; i < WeekDays; ++i)
        FItemLists.push_back(std::make_unique<TSPDisplayItems>());
    resize(160, 120);
    SetHeaderRows(0);
    SetSubHeaderRows(0);
    SetFooterRows(0);
    SetBarCols(0);
    SetRowCount(WeekDays);
    SetAutoSizeRows(true);
    SetSelectionFlow(sfVertical);
    // FillItems and RebuildColumns do no week work until this is set. It must stand before
    // SetDate, or the first week would be left without items.
    FCreated = true;
    SetDate(TDateTime::Today());
}

TSPWeekPlanner::~TSPWeekPlanner() {
    // Nothing may point into the lists while they go.
    DisplayItemsRebuilt();
    FItemLists.clear();
}

// --- Properties ------------------------------------------------------------

void TSPWeekPlanner::SetDate(TDateTime Value) {
    // The time of day is dropped, so another time on the current date returns early without a
    // refill. The source is asked last, since the range depends on the FStartDate that UpdateWeek
    // sets.
    const TDateTime day = std::floor(Value.Value());
    if (day.Value() == FDate.Value()) return;
    FDate = day;
    UpdateWeek();
    RequestSourceItems(FStartDate, FStartDate.Value() + WeekDays);
}

// The flag is stored in either look but takes effect only in the new one, see IsLToROrientation.
// Row heights and tops depend on the order of the boxes, so they are worked out again before the
// repaint.
void TSPWeekPlanner::SetLToROrientation(bool Value) {
    if (FLToROrientation == Value) return;
    FLToROrientation = Value;
    SourceChanged();
    UpdateRowHeights();
    repaint();
}

bool TSPWeekPlanner::IsLToROrientation() const {
    return FLToROrientation && NewLook();
}

TDateTime TSPWeekPlanner::SelectionStart() {
    return FStartDate.Value() + Selection().top();
}

// The end is exclusive, the midnight after the last selected day: rows 2 to 4 give FStartDate + 2
// up to FStartDate + 5.
TDateTime TSPWeekPlanner::SelectionEnd() {
    return FStartDate.Value() + Selection().bottom() + 1;
}

// --- The week and its lists ---------------------------------------------------

void TSPWeekPlanner::UpdateWeek() {
    const double date = FDate.Value();
    const double start = FStartDate.Value();
    // Before the first week is known only the plain rule places one.
    const TSPNavigateType how = start == 0 ? sntNone : NavigateType;
    // Horizontal steps move by whole weeks and keep the weekday the view begins on. With a start
    // of 100, date 115 gives 100 + 7 * (15 / 7) = 114, and date 99 gives 100 - 7 * (7 / 7) = 93. A
    // date inside the shown week leaves the start alone.
    if (how == sntHoriz) {
        if (date >= start + WeekDays)
            FStartDate = start + WeekDays * (int(std::trunc(date - start)) / WeekDays);
        else if (date <= start - 1)
            FStartDate = start - WeekDays * (int(std::trunc(start - date + 6)) / WeekDays);
    } else if (how == sntVert) {
        if (date >= start + WeekDays)
            FStartDate = date - 6;
        else if (date <= start - 1)
            FStartDate = date;
    } else {
        const int weekStart = int(WeekStart());
        // The remainder lies between 0 and 6, so the week begins on the date itself or up to six
        // days before it.
        FStartDate = date - (TDateTime(date - weekStart + 5).DayOfWeek() % 7);
    }
    // The navigation type holds for one change only; the next one falls back to the plain rule
    // unless it is set again.
    NavigateType = sntNone;
    Columns().BeginUpdate();
    // All days share column 0, whose halves are told apart by HalfMiddle, so surplus columns go
    // and a missing one is added.
    while (Columns().Count() > 1)
        Columns().Delete(Columns().Count() - 1);
    if (Columns().Count() == 0) Columns().Add();
    Columns().EndUpdate();
    // The lists need their dates before FillItems, because PlaceItem tests each item against
    // CellStart.
    for (int i = 0; i < WeekDays; ++i)
        FItemLists[size_t(i)]->SetCellStart(FStartDate.Value() + i);
    FillItems();
}

void TSPWeekPlanner::FillItems() {
    if (!FCreated) return;
    // References to the old display items must be dropped before the lists are cleared below.
    DisplayItemsRebuilt();
    // All lists are opened before any item is placed, since one item can go into several of them.
    for (auto& list : FItemLists) {
        list->BeginUpdate();
        list->Clear();
    }
    const double weekStart = FStartDate.Value(), weekEnd = weekStart + WeekDays;
    PlaceSourceAndDraggedItems(weekStart, weekEnd, [this](TSPPlanItem* Item, double Offset) { PlaceItem(Item, Offset); });
    for (auto& list : FItemLists)
        list->EndUpdate();
    InvalidateContent();
}

// Adds the item to the list of each day it touches, so an item over several days gets a display
// item per box. Offset is in days and shifts both times.
void TSPWeekPlanner::PlaceItem(TSPPlanItem* Item, double Offset) {
    if (!IsItemVisible(Item)) return;
    const double start = Item->StartTime().Value() + Offset, end = Item->EndTime().Value() + Offset;
    for (int i = 0; i < WeekDays; ++i) {
        TSPDisplayItems* list = FItemLists[size_t(i)].get();
        list->SetVisibleDays(VisibleDays());
        const double day = list->CellStart().Value();
        // Both comparisons are strict: an item from 22:00 to 02:00 goes into two days, while one
        // that ends exactly at midnight stays out of the day that begins then.
        if (day < end && day + 1 > start) list->Add(Item, Offset);
    }
}

// --- Rows and boxes ------------------------------------------------------------

void TSPWeekPlanner::UpdateRowHeights() {
    UpdateFontMetrics();
    const int count = RowCount();
    std::vector<int>& heights = MutableRowHeights();
    std::vector<int>& tops = MutableRowTops();
    const bool ltr = IsLToROrientation();
    const int pairs = count / 2;
    // With seven rows the pairs are 0-1, 2-3, 4-5 from left to right, and 0-3, 1-4, 2-5 when the
    // days run down each half.
    auto pair = [&](int K, int& A, int& B) {
        A = ltr ? 2 * K : K;
        B = ltr ? 2 * K + 1 : K + pairs;
    };
    int rest = std::max(ContentRect().height(), pairs * (LineHeight() + 4) * 2);
    for (int k = 0; k < pairs; ++k) {
        int h;
        if (AutoSizeRows()) {
            // Dividing what is left by the pairs still to come spreads the rounding, so no pixel
            // is lost: 400 pixels for three pairs give 133, 134 and 133. The minimum height can
            // push the total beyond the content area.
            h = std::max(LineHeight() * 2 + 8, WeekRound(double(rest) / double(pairs - k)));
            rest -= h;
        } else {
            h = LineHeight() * 2 + 12;
        }
        int a, b;
        pair(k, a, b);
        heights[size_t(a)] = heights[size_t(b)] = h;
    }
    // The odd day has no partner, so it takes half the height of the day before it. A shared
    // height of 133 becomes 67 for row 5 and 66 for row 6, which keeps both halves equally tall.
    // The height is read from the left box of the last pair, which keeps its full size.
    if (count % 2 == 1 && count >= 3) {
        const int shared = ltr ? count - 3 : count - 2;
        const int h = heights[size_t(shared)];
        heights[size_t(count - 1)] = h / 2;
        heights[size_t(count - 2)] = h - h / 2;
    }
    for (int i = 0; i < count; ++i) {
        // From left to right a box stands below the one two rows earlier, except the odd last day,
        // which stands below its direct predecessor. In the other order each half starts again at
        // 0.
        if (ltr) {
            if (i < 2)
                tops[size_t(i)] = 0;
            else if (count % 2 == 1 && i == count - 1)
                tops[size_t(i)] = tops[size_t(i - 1)] + heights[size_t(i - 1)];
            else
                tops[size_t(i)] = tops[size_t(i - 2)] + heights[size_t(i - 2)];
        } else if (i == 0 || i == count / 2) {
            tops[size_t(i)] = 0;
        } else {
            tops[size_t(i)] = tops[size_t(i - 1)] + heights[size_t(i - 1)];
        }
    }
    SetTopRow(0);
}

void TSPWeekPlanner::UpdateScrollBar() {
    QScrollBar* bar = ScrollBar();
    if (!bar) return;
    // The bar has an empty range because the week does not scroll by rows; the blocker keeps these
    // resets from sending signals.
    const QSignalBlocker block(bar);
    bar->setRange(0, 0);
    bar->setValue(0);
    bar->setEnabled(false);
}

int TSPWeekPlanner::HalfMiddle() const {
    if (Columns().Count() == 0) return ContentRect().x() + ContentRect().width() / 2;
    const TSPPlannerColumn* col = Columns().Items(0);
    return col->Left() + (col->Right() - col->Left()) / 2;
}

bool TSPWeekPlanner::InLeftHalf(int I) const {
    // Even rows are on the left, except the last of an odd count: row 6 stands under row 5 on the
    // right.
    if (IsLToROrientation()) return I % 2 == 0 && I != RowCount() - 1;
    return I < RowCount() / 2;
}

QRect TSPWeekPlanner::BoxRect(int I) const {
    const int top = ContentRect().y() + GetRowTop(I);
    const int bottom = top + GetRowHeight(I);
    const int m = HalfMiddle();
    const int left = Columns().Count() ? Columns().Items(0)->Left() : ContentRect().x();
    const int right = Columns().Count() ? Columns().Items(0)->Right() : WeekRight(ContentRect());
    return InLeftHalf(I) ? WeekRect(left, top, m, bottom) : WeekRect(m, top, right, bottom);
}

// A miss leaves column -1 and row -2, and CellRect as the caller passed it. Callers test the
// result with IsValidCell before they use the row.
void TSPWeekPlanner::GetCellAtPos(int X, int Y, int& ACol, int& ARow, QRect& CellRect) {
    ACol = -1;
    ARow = -2;
    if (!ContentRect().contains(X, Y) || Columns().Count() == 0) return;
    const TSPPlannerColumn* col = Columns().Items(0);
    const int m = HalfMiddle();
    const bool left = X < m;
    const bool ltr = IsLToROrientation();
    const int count = RowCount();
    // Collects the rows of the half under the pointer from top to bottom. From left to right the
    // right half is 1, 3, 5 and then 6, which the step of two would not reach.
    std::vector<int> walk;
    if (left) {
        for (int i = 0; i < count; ++i)
            if (InLeftHalf(i)) walk.push_back(i);
    } else if (ltr) {
        for (int i = 1; i < count; i += 2)
            walk.push_back(i);
        if (count % 2 == 1) walk.push_back(count - 1);
    } else {
        for (int i = count / 2; i < count; ++i)
            walk.push_back(i);
    }
    for (int row : walk) {
        const int top = ContentRect().y() + GetRowTop(row);
        const int bottom = top + GetRowHeight(row);
        if (bottom > Y && top <= Y) {
            ACol = 0;
            ARow = row;
            CellRect = left ? WeekRect(col->Left(), top, m, bottom) : WeekRect(m + 1, top, col->Right(), bottom);
            return;
        }
    }
    // Below the last box of the half: no day.
}

// Gives an item its bar below the caption and also stores it in DisplayRect. The bar is not
// clipped to the box, so callers compare its bottom with that of the box to find items that do not
// fit.
void TSPWeekPlanner::GetItemRect(TSPDisplayItem* DisplayItem, int ACol, int ARow, QRect& Rect, bool& ExtendsBefore,
                                 bool& ExtendsAfter) {
    if (!DisplayItem || !IsValidCell(ACol, ARow)) {
        TSPBasePlanner::GetItemRect(DisplayItem, ACol, ARow, Rect, ExtendsBefore, ExtendsAfter);
        return;
    }
    const TSPPlannerColumn* col = Columns().Items(0);
    const int m = HalfMiddle();
    const int boxTop = ContentRect().y() + GetRowTop(ARow);
    const int top = boxTop + (NewLook() ? ScaleByDPI(23) : LineHeight()) +
                    (LineHeight() + 6) * std::max(0, DisplayItem->SpanStart()) + 2;
    const int bottom = top + LineHeight() + 4;
    ExtendsBefore = DisplayItem->StartCell() < 0;
    ExtendsAfter = DisplayItem->EndCell() > 0;
    if (InLeftHalf(ARow))
        Rect = WeekRect(col->Left() + 4, top, m - 4, bottom);
    else
        Rect = WeekRect(m + 3, top, col->Right() - 4, bottom);
    DisplayItem->DisplayRect = Rect;
}

TSPPlanItem* TSPWeekPlanner::FindItemAtPos(int X, int Y) {
    SetDisplayItemUnderMouse(nullptr);
    int col, row;
    GetCellAtPos(X, Y, col, row);
    if (!IsValidCell(col, row)) return nullptr;
    const int boxBottom = WeekBottom(BoxRect(row));
    TSPDisplayItems* list = GetDayItems(row);
    for (int i = 0; i < list->Count(); ++i) {
        TSPDisplayItem* d = list->Items(i);
        QRect r;
        bool before, after;
        GetItemRect(d, col, row, r, before, after);
        // The same limit as in PaintDayBox: a bar that reaches the bottom of the box is not drawn,
        // so it must not be hit either.
        if (!r.contains(X, Y) || WeekBottom(r) >= boxBottom) continue;
        if (OnDrawMoreRect && IsInMoreRect(d)) continue;
        SetDisplayItemUnderMouse(d);
        return d->Item();
    }
    return nullptr;
}

TSPDisplayItem* TSPWeekPlanner::FindDisplayItem(TSPPlanItem* Item, int ACol, int ARow) {
    if (!IsValidCell(ACol, ARow)) return nullptr;
    TSPDisplayItems* list = GetDayItems(ARow);
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->Item() == Item) return list->Items(i);
    return nullptr;
}

TSPItemHit TSPWeekPlanner::GetItemHit(TSPPlanItem* Item, QPoint Pt) {
    if (!Item) return TSPBasePlanner::GetItemHit(Item, Pt);
    int col, row;
    GetCellAtPos(Pt.x(), Pt.y(), col, row);
    if (!IsValidCell(col, row)) return TSPBasePlanner::GetItemHit(Item, Pt);
    QRect r;
    bool before, after;
    GetItemRectAt(Item, col, row, r, before, after);
    const QRect box = BoxRect(row);
    // Only a bar that lies fully inside its box has edges to grab; otherwise the base class
    // decides.
    if (r.width() <= 0 || r.y() < box.y() || WeekBottom(r) > WeekBottom(box) || !r.contains(Pt))
        return TSPBasePlanner::GetItemHit(Item, Pt);
    // Fixed pixels, the same in both reading directions.
    if (Pt.x() < r.x() + 3) return before ? ihContent : ihTop;
    if (Pt.x() >= WeekRight(r) - 3) return after ? ihContent : ihBottom;
    return ihContent;
}

void TSPWeekPlanner::GetCellTimes(int ACol, int ARow, TDateTime& StartTime, TDateTime& EndTime) {
    if (!IsValidCell(ACol, ARow)) {
        TSPBasePlanner::GetCellTimes(ACol, ARow, StartTime, EndTime);
        return;
    }
    StartTime = FStartDate.Value() + ARow;
    EndTime = StartTime.Value() + 1;
}

QRect TSPWeekPlanner::GetEditRect(TSPPlanItem* Item, int ACol, int ARow) {
    QRect r;
    bool before, after;
    GetItemRectAt(Item, ACol, ARow, r, before, after);
    const QRect visible = r.intersected(ContentRect());
    if (r.width() <= 0 || visible.isEmpty()) return TSPBasePlanner::GetEditRect(Item, ACol, ARow);
    return visible.adjusted(1, 1, -1, -1);
}

void TSPWeekPlanner::RebuildColumns() {
    // Restores the single column and the week before the base class goes on; during construction
    // there is no week yet.
    if (FCreated) UpdateWeek();
    TSPBasePlanner::RebuildColumns();
}

TSPPlannerResource* TSPWeekPlanner::GetResourceAt(int, int) {
    return nullptr;
}

void TSPWeekPlanner::SourceChanged() {
    TSPBasePlanner::SourceChanged();
    // The lists are filled at once from what the source has now, and then the source is asked for
    // the shown week.
    FillItems();
    RequestSourceItems(FStartDate, FStartDate.Value() + WeekDays);
}

void TSPWeekPlanner::WeekStartChanged() {
    UpdateWeek();
    TSPBasePlanner::WeekStartChanged();
}

void TSPWeekPlanner::DoInsertItem(TSPPlanItem* Item) {
    // The flag is set before the base class inserts the item, so it goes in as an all-day item.
    if (Filter() & flAllDay) Item->SetAllDayEvent(true);
    TSPBasePlanner::DoInsertItem(Item);
}

void TSPWeekPlanner::SetNewLook(bool Value) {
    TSPBasePlanner::SetNewLook(Value);
    // The orientation depends on the look.
    UpdateRowHeights();
}

// The wheel does not move the week itself; the host's handler decides what a step means, and
// without one nothing happens.
void TSPWeekPlanner::DoMouseWheelDown(int) {
    if (OnScrollDown) OnScrollDown(this);
}

void TSPWeekPlanner::DoMouseWheelUp(int) {
    if (OnScrollUp) OnScrollUp(this);
}

// --- Painting ------------------------------------------------------------------

void TSPWeekPlanner::PaintContent(const QRect&) {
    QPainter& c = Canvas();
    // PaintDayBox adds to both collections, so they are emptied before the first box; otherwise
    // marks and icons of the previous painting would stay.
    ClearMoreRects();
    ClearWeatherIcons();
    c.setPen(QPen(ToQColor(clGray), 0));
    c.setFont(font());
    for (int i = 0; i < RowCount(); ++i)
        PaintDayBox(i);
    // Today's frame waits until all boxes are painted, because the neighbours' backgrounds and
    // grid lines would cut into it.
    if (NewLook()) {
        const double today = TDateTime::Today().Value();
        for (int i = 0; i < RowCount(); ++i)
            if (FStartDate.Value() + i == today) {
                c.setPen(QPen(ToQColor(AccentColor()), 0));
                c.setBrush(Qt::NoBrush);
                const QRect box = BoxRect(i);
                c.drawRect(box.adjusted(0, 0, -1, -1));
            }
    }
    PaintMoreRects();
}

// The layers go on in a fixed order: background, today's mark, selection, grid lines of the new
// look, caption, then items. Moving the selection fill further down would cover the grid lines and
// the caption.
void TSPWeekPlanner::PaintDayBox(int I) {
    QPainter& c = Canvas();
    const QRect box = BoxRect(I);
    const TDateTime day = FStartDate.Value() + I;
    const bool newLook = NewLook();
    const bool dark = DarkStyleActive();
    const bool left = InLeftHalf(I);
    const bool today = day.Value() == TDateTime::Today().Value();
    const bool holiday = IsHolidayDate(day);
    const bool ltr = IsLToROrientation();
    // With seven rows this is row 4 from left to right and row 2 otherwise, the box at the bottom
    // of the left half.
    const int lastLeft = ltr ? RowCount() - 3 : RowCount() / 2 - 1;
    const bool firstOfHalf = I == 0 || (ltr ? I == 1 : I == RowCount() / 2);
    const QColor grid = ToQColor(dark ? StyleColor(scGrid) : TColor(0xC8C8C8));
    FillCellBackground(c, box, BackgroundColor(), !holiday, DitherBackground());

    // The box width in characters chooses the longest date format for it: 300 pixels at 7 per
    // character give 42 and the full names, 120 give 17 and the short weekday. An unknown
    // character width gives 0, the day number alone.
    const int w = CharWidth() > 0 ? box.width() / CharWidth() : 0;
    const QString format = w >= 37   ? QStringLiteral("dddd, mmmm d")
                           : w >= 25 ? QStringLiteral("ddd, mmmm d")
                           : w >= 8  ? QStringLiteral("ddd, d")
                                     : QStringLiteral("d");
    QString caption = FormatDateTime(format, day);
    if (newLook) caption = CapitalizeWords(caption);
    QRect cap = box.adjusted(1, 1, -1, -1);
    cap.setHeight(newLook ? ScaleByDPI(25) : LineHeight());

    if (!newLook) {
        c.setPen(QPen(ToQColor(clGray), 0));
        if (I != lastLeft) c.drawLine(box.left(), WeekBottom(box) - 1, WeekRight(box) - 1, WeekBottom(box) - 1);
        if (left) c.drawLine(WeekRight(box) - 1, box.top(), WeekRight(box) - 1, WeekBottom(box) - 1);
    }
    if (today) {
        if (newLook) {
            c.fillRect(QRect(cap.x() - 1, cap.y(), cap.width() + 2, 4), ToQColor(AccentColor()));
        } else {
            const QRect g = WeekRect(cap.x() - 1, cap.y() - 1, WeekRight(cap), WeekBottom(cap) - 2);
            FillGradient(c, g, 0xD5FFFF, 0x61CFFC, false);
            c.fillRect(QRect(g.x(), WeekBottom(g) - 1, g.width(), 1), ToQColor(0x1193EE));
        }
    }
    QFont f = font();
    if (newLook) f.setPixelSize(ScaleByDPI(13));
    // The cell selection shows only while no item is selected. The fill is inset so that the lines
    // already drawn stay visible.
    if (SelectedCount() == 0 && IsCellSelected(0, I)) {
        QRect s = box;
        const bool lastRight = !ltr && I == RowCount() - 1;
        // The bottom line stays visible, except under the last box of a half
        // (and in the new look, which has no bottom lines).
        if (I != lastLeft && !lastRight && !newLook) s.setBottom(s.bottom() - 1);
        if (left) s.setRight(s.right() - 1);
        if (today) {
            if (firstOfHalf) s.setTop(s.top() + 1);
            if (left) s.setLeft(s.left() + 1);
            // Leaves today's accent strip free, which covers pixel rows 1 to 4 of the box.
            if (newLook) s.setTop(s.top() + 5);
        }
        c.fillRect(s, ToQColor(SelectionColor()));
    }
    if (today && newLook && WeekIsFormFont(font())) f.setWeight(QFont::DemiBold);
    c.setFont(f);
    TColor text = clWindowText;
    if (newLook) {
        text = dark ? clWindowText : TColor(0x333333);
        c.fillRect(QRect(box.x(), box.y(), box.width(), 1), grid);
        if (left) c.fillRect(QRect(WeekRight(box) - 1, box.y(), 1, box.height()), grid);
    }
    if (holiday) text = newLook ? (dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x3F3FFF)) : clRed;
    // The handler may narrow cap, for instance for a weather symbol, so it runs before the margins
    // are applied and the date is drawn. An icon rectangle without width is not registered.
    if (OnDrawDayCaption) {
        QRect icon(0, 0, 0, 0);
        OnDrawDayCaption(this, day, c, cap, icon);
        if (icon.width() > 0) AddWeatherIcon(icon, day);
    }
    if (newLook)
        cap = WeekRect(cap.x() + 12, cap.y() + 3, WeekRight(cap) - 11, WeekBottom(cap));
    else
        cap = WeekRect(cap.x() + 2, cap.y() - 1, WeekRight(cap) - 3, WeekBottom(cap));
    // Comes after the holiday colour, so in the new look today's accent wins on a holiday.
    if (today && newLook) text = AccentColor();
    c.setPen(ToQColor(text));
    c.drawText(cap, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    if (OnGetAlternativeCalendarDate()) {
        QString alternative;
        OnGetAlternativeCalendarDate()(this, day, alternative);
        if (!alternative.trimmed().isEmpty())
            c.drawText(cap, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, alternative);
    }
    if (today && !newLook) {
        c.setPen(QPen(ToQColor(0x1193EE), 0));
        c.setBrush(Qt::NoBrush);
        // The frame reaches one pixel into the box above and, in the right half, into the left
        // one, so that it covers their border lines. At the top of a half there is no box above.
        const int top = firstOfHalf ? box.top() : box.top() - 1;
        const int l = left ? box.left() : box.left() - 1;
        c.drawRect(WeekRect(l, top, WeekRight(box), WeekBottom(box)).adjusted(0, 0, -1, -1));
        c.setPen(QPen(ToQColor(clBtnShadow), 0));
    }

    TSPDisplayItems* list = GetDayItems(I);
    c.setFont(font());
    // With the host's more-rects, one line gives way to the mark when items do not fit.
    int areaBottom = WeekBottom(box);
    if (OnDrawMoreRect) {
        bool shrunk = false;
        for (int k = 0; k < list->Count(); ++k) {
            TSPDisplayItem* d = list->Items(k);
            QRect r;
            bool before, after;
            GetItemRect(d, 0, I, r, before, after);
            if (WeekRight(r) <= box.x() || r.x() >= WeekRight(box)) continue;
            const bool hidden = IsInMoreRect(d) || WeekBottom(r) >= areaBottom;
            if (!hidden) continue;
            // The first item that does not fit gives up one line for the mark and starts the check
            // again, once only, as items that fitted before may now be in the way. In the old look
            // with line height 16 and a box of 100, bars end at 38, 60, 82 and 104. The last one
            // shrinks the area to 80, so the third is hidden too.
            if (!shrunk) {
                shrunk = true;
                areaBottom -= LineHeight() + 4;
                k = -1;
                continue;
            }
            const QRect mark = WeekRect(box.x() + 3, WeekBottom(box) - (LineHeight() + 4) - 1, WeekRight(box) - 4,
                                        WeekBottom(box) - 1);
            AddToMoreRect(mark, day, d);
        }
    }
    for (int k = 0; k < list->Count(); ++k) {
        TSPDisplayItem* d = list->Items(k);
        if (OnDrawMoreRect && IsInMoreRect(d)) continue;
        QRect r;
        bool before, after;
        GetItemRect(d, 0, I, r, before, after);
        // Without the handler there is no reserved line: each item that does not fit draws an
        // arrow and registers the full box height at its own width.
        if (!OnDrawMoreRect && WeekBottom(r) >= WeekBottom(box)) {
            const QRect area = WeekRect(r.x(), box.y(), WeekRight(r), WeekBottom(box));
            DrawMoreArrow(area);
            AddToMoreRect(area, day, d);
            continue;
        }
        PaintItem(I, d);
    }
}

void TSPWeekPlanner::PaintItem(int I, TSPDisplayItem* D) {
    QRect r;
    bool before, after;
    GetItemRect(D, 0, I, r, before, after);
    TSPBarItemStyle style;
    // Days run downwards: the item comes from an earlier box or goes on in a later one.
    style.BeforeMark = QStringLiteral("↑");
    style.AfterMark = QStringLiteral("↓");
    style.Highlighted = D->Item() == ItemUnderMouse();
    // The first and last box are the ends of the shown week, whatever weekday they fall on.
    style.StartDate = I == 0;
    style.EndDate = I == RowCount() - 1;
    PaintBarItem(D, r, before, after, style);
}
