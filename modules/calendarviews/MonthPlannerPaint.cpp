// The month view's painting: the weekday header, the corners, the bar of
// ISO week numbers and the day cells with their captions, today's and the
// selection's marks, the item bars and the more marks.
#include "modules/calendarviews/MonthPlanner.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/markup/DrawText.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// R and B are exclusive: (10, 0, 30, 20) gives a rectangle 20 pixels wide covering the pixel
// columns 10 to 29.
QRect MonthPaintRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
// QRect::right() is x + width − 1, so the exclusive edge is computed here; edges from this and
// MonthPaintBottom can go straight back into MonthPaintRect.
int MonthPaintRight(const QRect& R) {
    return R.x() + R.width();
}
int MonthPaintBottom(const QRect& R) {
    return R.y() + R.height();
}
// A one-pixel line from (X1, Y1) up to, not including, (X2, Y2); horizontal or vertical.
void MonthPaintLine(QPainter& C, int X1, int Y1, int X2, int Y2, const QColor& Color) {
    // The ends may come in either order, and a line of length 0 fills nothing. Filling instead of
    // drawing leaves the painter's pen as it was, which PaintDayCell relies on.
    if (Y1 == Y2)
        C.fillRect(QRect(std::min(X1, X2), Y1, std::abs(X2 - X1), 1), Color);
    else
        C.fillRect(QRect(X1, std::min(Y1, Y2), 1, std::abs(Y2 - Y1)), Color);
}
QFont MonthPaintPixelFont(const QFont& Base, int Pixels) {
    QFont f = Base;
    // Qt accepts only pixel sizes above 0.
    f.setPixelSize(std::max(1, Pixels));
    return f;
}

} // namespace

TColor TSPMonthPlanner::GridColor() const {
    return DarkStyleActive() ? StyleColor(scGrid) : TColor(0xC8C8C8);
}

int TSPMonthPlanner::WeekNumberOfRow(int Row) const {
    // The last term is the distance from the row's first day to its Tuesday: a week start of 0
    // (Monday) gives 8 % 7 = 1, and 6 (Sunday) gives 2. A row from Sunday to Saturday thus shows
    // the ISO week its Monday to Saturday belong to.
    const double tuesday = FStartDate.Value() + 7.0 * Row + ((8 - int(WeekStart())) % 7);
    return TDateTime(tuesday).ToQDate().weekNumber();
}

int TSPMonthPlanner::TodayRow() const {
    const double today = TDateTime::Today().Value();
    // This test must come before the division: the cast truncates towards zero, so a day three
    // days before the grid would otherwise give row 0. GridEnd() itself is already outside.
    if (today < FStartDate.Value() || today >= GridEnd()) return -1;
    return int((today - FStartDate.Value()) / 7);
}

QString TSPMonthPlanner::DayCaption(int Col, int Row) {
    const TDateTime day = FStartDate.Value() + 7.0 * Row + VisibleToReal(Col);
    int y, m, d;
    day.DecodeDate(y, m, d);
    // The month's first shown day.
    double first = TDateTime::EncodeDate(y, m, 1).Value();
    // With Saturday and Sunday hidden, a month that begins on a Saturday gets its name on Monday
    // the 3rd. The loop ends only if some date from the 1st on is visible, so at least one weekday
    // has to be shown.
    while (!IsDateVisible(first))
        ++first;
    // The doubles are compared exactly, which works as long as FStartDate carries no time of day.
    if (day.Value() == first || (Row == 0 && Col == 0)) {
        if (NewLook()) return CapitalizeWords(FormatDateTime(QStringLiteral("mmmm, d"), day));
        return FormatDateTime(QStringLiteral("d mmmm"), day);
    }
    return QString::number(d);
}

// --- Header, corners and the week bar -----------------------------------------

QString TSPMonthPlanner::HeaderDayName(int Col, int Width) {
    const int count = std::max(1, Columns().Count());
    // The room is measured in characters per column: 700 pixels, 7 columns and a character width
    // of 7 give 700 / 49 = 14, which means short names in the new look (up to 16) but full names
    // in the old one (up to 10). The inner max() calls keep the divisor above 0.
    const int perColumn = Width / std::max(1, count * std::max(1, CharWidth()));
    const bool shortNames = perColumn <= (NewLook() ? 16 : 10);
    const TDateTime day = FStartDate.Value() + VisibleToReal(Col) % 7;
    const auto& fs = *FormatSettings();
    return (shortNames ? fs.ShortDayNames : fs.LongDayNames).value(day.DayOfWeek() - 1);  // Sunday = 0
}

void TSPMonthPlanner::PaintHeader(const QRect& Rect) {
    TSPBasePlanner::PaintHeader(Rect);
    QPainter& c = Canvas();
    const bool newLook = NewLook(), dark = DarkStyleActive();
    const QColor grid = ToQColor(GridColor());
    QFont f = font();
    if (newLook) {
        f = MonthPaintPixelFont(f, ScaleByDPI(13));
        MonthPaintLine(c, Rect.x(), Rect.y(), MonthPaintRight(Rect), Rect.y(), grid);
    }
    const int count = Columns().Count();
    if (count == 0) return;
    const double today = TDateTime::Today().Value();
    // A column stands for its weekday in all the weeks, so today's weekday is made bold only while
    // today lies inside the grid.
    const bool todayShown = today >= FStartDate.Value() && today < GridEnd();
    for (int k = 0; k < count; ++k) {
        const TSPPlannerColumn* col = Columns().Items(k);
        const TDateTime day = FStartDate.Value() + VisibleToReal(k) % 7;
        QString name = HeaderDayName(k, Rect.width());
        QRect text;
        QFont cf = f;
        if (newLook) {
            MonthPaintLine(c, col->Left() - 1, Rect.y(), col->Left() - 1, MonthPaintBottom(Rect), grid);
            name = CapitalizeWords(name);
            text = MonthPaintRect(col->Left(), Rect.y() + ScaleByDPI(2), col->Right(), MonthPaintBottom(Rect) + ScaleByDPI(2));
            // Bit 0 of WorkDays() is Monday, as ISODayOfWeek() counts from 1 for Monday; Saturday
            // is bit 5.
            const bool working = (WorkDays() >> (day.ISODayOfWeek() - 1)) & 1;
            TColor color = working ? (dark ? clWindowText : TColor(0x333333))
                                   : (dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x3F3FFF));
            c.setPen(ToQColor(color));
            if (todayShown && TDateTime(today).DayOfWeek() == day.DayOfWeek()) cf.setBold(true);
        } else {
            // In the old look the names stand in a band at the bottom of the header, one line plus
            // 6 pixels high; the adjustment below takes 2 pixels off its top and bottom again.
            text = MonthPaintRect(col->Left(), MonthPaintBottom(Rect) - (LineHeight() + 6), col->Right(),
                                  MonthPaintBottom(Rect));
            c.setPen(ToQColor(clWindowText));
        }
        text.adjust(0, 2, 0, -2);
        c.setFont(cf);
        c.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, name);
    }
    // The names were drawn with a changed font, so the view's own is put back on the shared
    // canvas.
    c.setFont(font());
}

void TSPMonthPlanner::PaintLeftCorner(const QRect& Rect) {
    TSPBasePlanner::PaintLeftCorner(Rect);
    if (!NewLook()) return;
    QPainter& c = Canvas();
    const QColor grid = ToQColor(GridColor());
    MonthPaintLine(c, Rect.x(), Rect.y(), MonthPaintRight(Rect), Rect.y(), grid);
    // The vertical line takes the last pixel column here, the side facing the day columns;
    // PaintRightCorner uses its first one for the same reason.
    MonthPaintLine(c, MonthPaintRight(Rect) - 1, Rect.y(), MonthPaintRight(Rect) - 1, MonthPaintBottom(Rect), grid);
}

void TSPMonthPlanner::PaintRightCorner(const QRect& Rect) {
    TSPBasePlanner::PaintRightCorner(Rect);
    if (!NewLook()) return;
    QPainter& c = Canvas();
    const QColor grid = ToQColor(GridColor());
    MonthPaintLine(c, Rect.x(), Rect.y(), MonthPaintRight(Rect), Rect.y(), grid);
    MonthPaintLine(c, Rect.x(), Rect.y(), Rect.x(), MonthPaintBottom(Rect) - 1, grid);
}

void TSPMonthPlanner::PaintLeftBar(const QRect& Rect) {
    TSPBasePlanner::PaintLeftBar(Rect);
    PaintWeekBar(Rect);
}

void TSPMonthPlanner::PaintRightBar(const QRect& Rect) {
    TSPBasePlanner::PaintRightBar(Rect);
    PaintWeekBar(Rect);
}

void TSPMonthPlanner::PaintWeekBar(const QRect& Rect) {
    if (Rect.width() <= 0) return;
    QPainter& c = Canvas();
    const bool newLook = NewLook();
    // TodayRow() gives −1 when today is outside the grid, which matches no row, so no number is
    // bold then.
    const int bold = TodayRow();
    for (int r = 0; r < RowCount(); ++r) {
        // The rows are placed from ContentRect() and not from Rect, so that the numbers line up
        // with the cells PaintContent paints.
        const QRect row(Rect.x(), ContentRect().y() + GetRowTop(r), Rect.width(), GetRowHeight(r));
        const QString number = QString::number(WeekNumberOfRow(r));
        if (newLook) {
            // Each row starts again from the full size, so a low row does not shrink the numbers
            // of the rows after it. The loop ends at 1 pixel at the latest, even if the text is
            // still too high.
            QFont f = MonthPaintPixelFont(font(), ScaleByDPI(12));
            f.setBold(r == bold);
            // Smaller until the wrapped text fits the row.
            while (f.pixelSize() >= 2 &&
                   QFontMetrics(f).boundingRect(row, Qt::AlignCenter | Qt::TextWordWrap, number).height() >
                       row.height())
                f.setPixelSize(f.pixelSize() - 1);
            c.setFont(f);
            c.setPen(ToQColor(DarkStyleActive() ? TColor(0xBBBBBB) : TColor(0x444444)));
            c.drawText(row, Qt::AlignCenter | Qt::TextWordWrap, number);
            MonthPaintLine(c, row.x(), row.y() - 1, MonthPaintRight(row), row.y() - 1, ToQColor(GridColor()));
        } else {
            c.setFont(font());
            c.setPen(ToQColor(clWindowText));
            c.drawText(row, Qt::AlignCenter | Qt::TextSingleLine, number);
            if (r < RowCount() - 1) DrawEdge(c, row.adjusted(1, -1, -1, 1), ekEtched, esBottom);
        }
    }
    c.setFont(font());
}

// --- Content ---------------------------------------------------------------------

void TSPMonthPlanner::PaintContent(const QRect&) {
    QPainter& c = Canvas();
    // The marks and weather icons are collected anew by each paint: they are cleared before the
    // rows add theirs, and PaintMoreRects() comes last.
    ClearMoreRects();
    c.setPen(QPen(ToQColor(clGray), 0));
    c.setFont(font());
    ClearWeatherIcons();
    // Must be set before the first PaintDayCell call, which compares its day with this value
    // instead of reading the clock.
    FPaintToday = TDateTime::Today().Value();
    const int count = Columns().Count();
    const int itemHeight = LineHeight() + 4;
    // A bar's columns depend only on its first and last cell in the week
    // (before and after the week counting as one each): 8 × 8 extents,
    // each found once per paint.
    std::array<TBarExtent, 64> extents;
    std::array<bool, 64> extentKnown{};
    auto extentOf = [&](const TSPDisplayItem* D) -> TBarExtent {
        const int s = D->StartCell(), e = D->EndCell();
        // Bars entirely outside the week bypass the cache, because their keys would leave the
        // array: a start of 7 gives at least 64, and an end of −1 with a start before the week
        // gives −1.
        if (s > 6 || e < 0) return BarExtent(s, e);
        // The start is clamped to −1 … 6 and the end to 0 … 7. A bar over cells 1 to 3 gets 2 × 8
        // + 3 = 19, one from −4 to 9 gets 0 × 8 + 7 = 7, and the largest key is 7 × 8 + 7 = 63.
        const int key = (std::max(s, -1) + 1) * 8 + std::min(e, 7);
        if (!extentKnown[size_t(key)]) {
            extents[size_t(key)] = BarExtent(s, e);
            extentKnown[size_t(key)] = true;
        }
        return extents[size_t(key)];
    };
    // Per row, each bar is looked at once for its rectangle and whether it
    // is hidden (where the hidden ones join their marks); the second pass
    // paints, touching only what it draws. Bars of crowded weeks are mostly
    // hidden: their cost is constant per bar and per column they cover.
    enum TBarState : char { BarNoExtent, BarShown, BarHidden, BarHiddenWithArrow };
    // These live outside the row loop so that a row can reuse the memory of the rows before it;
    // each row must therefore reset what it reads.
    std::vector<QRect> rects;
    std::vector<char> before, after, state;
    std::vector<std::vector<int>> candidates(size_t(std::max(0, count)));
    std::vector<char> overflowing, reachesBottom;
    std::vector<int> hiddenOver;
    // The marks of hidden bars without the host's handler, by left edge,
    // with the area their arrow is drawn in.
    struct TArrowMark {
        int Left;
        TSPMoreRect* Mark;
        QRect Area;
    };
    std::vector<TArrowMark> arrows;
    for (int row = 0; row < RowCount(); ++row) {
        const int top = ContentRect().y() + GetRowTop(row);
        const int bottom = top + GetRowHeight(row);
        c.setPen(QPen(ToQColor(clGray), 0));
        c.setBrush(Qt::NoBrush);
        for (int k = 0; k < count; ++k) {
            const TSPPlannerColumn* col = Columns().Items(k);
            PaintDayCell(k, row, MonthPaintRect(col->Left(), top, col->Right(), bottom));
        }
        TSPDisplayItems* list = GetWeekItems(row);
        const size_t n = size_t(list->Count());
        // The step is 2 pixels more than itemHeight, the gap between bars. With a line height of
        // 14 a bar is 18 high, and one with SpanStart() 2 begins 40 below lineTop.
        const int lineTop = BarTop(row, 0), lineStep = LineHeight() + 6;
        // This chooses between two ways of hiding: with the host's handler the first pass hides
        // nothing and the column logic below decides, otherwise bars are hidden here one by one
        // and get arrows.
        const bool hostMarks = OnDrawMoreRect && count > 0;
        rects.resize(n);
        before.resize(n);
        after.resize(n);
        state.assign(n, BarNoExtent);
        arrows.clear();
        for (size_t i = 0; i < n; ++i) {
            list->Prefetch(int(i) + 8);
            TSPDisplayItem* d = list->Items(int(i));
            const TBarExtent x = count ? extentOf(d) : TBarExtent();
            const int t = lineTop + lineStep * std::max(0, d->SpanStart());
            const QRect r = MonthPaintRect(x.Left, t, x.Right, t + itemHeight);
            rects[i] = r;
            before[i] = x.Before;
            after[i] = x.After;
            // Stored for each item of the row, hidden ones too, before any bar of the row is
            // painted.
            d->DisplayRect = r;
            // Without columns the default extent of −1 to −1 gives width 0, so the item stays
            // BarNoExtent: neither painted nor joined to a mark.
            if (r.width() <= 0) continue;
            state[i] = BarShown;
            // A bar has to end above the cell bottom: if that is 120, a bar whose exclusive bottom
            // is 119 is shown and one at 120 is hidden.
            if (hostMarks || MonthPaintBottom(r) < bottom) continue;
            // Hidden bars that begin at the same place share one mark, drawn once.
            auto known =
                std::find_if(arrows.begin(), arrows.end(), [&](const TArrowMark& A) { return A.Left == r.x(); });
            state[i] = BarHidden;
            if (known == arrows.end()) {
                const QRect area = MonthPaintRect(r.x(), top, MonthPaintRight(r), bottom);
                int col, cellRow;
                // The point one pixel inside the bar's left edge and the row's top finds the cell
                // whose day the mark gets.
                GetCellAtPos(r.x() + 1, top + 1, col, cellRow);
                TDateTime day, dayEnd;
                GetCellTimes(col, cellRow, day, dayEnd);
                // insert() returns an iterator to the new entry, so known stays usable below even
                // when the vector had to move its storage.
                known = arrows.insert(arrows.end(), {r.x(), MoreRectAt(area, day), area});
                state[i] = BarHiddenWithArrow;
            }
            AddToMoreRect(known->Mark, d);
        }
        auto overlaps = [&](const QRect& r, int k) {
            const TSPPlannerColumn* col = Columns().Items(k);
            // Both ranges exclude their right edge: a bar ending at 100 does not overlap a column
            // starting at 100.
            return r.x() < col->Right() && MonthPaintRight(r) > col->Left();
        };
        // The host's more marks: once one item of a day does not fit, the day
        // gives one item height to the mark, and an item hidden on one day of
        // its bar is hidden on all of them. A column overflows when a bar
        // over it reaches the cell bottom or is hidden elsewhere; it then
        // hides every bar over it that reaches the shortened bottom, and the
        // columns are gone through again until none overflows anew.
        if (hostMarks) {
            overflowing.assign(size_t(count), 0);
            reachesBottom.assign(size_t(count), 0);
            hiddenOver.assign(size_t(count), 0);
            for (auto& over : candidates)
                over.clear();
            for (size_t i = 0; i < n; ++i) {
                const QRect& r = rects[i];
                // Only bars that reach into the space a mark would need are candidates. With a
                // cell bottom of 120 and an item height of 18, that is a bottom of 102 or more;
                // from 120 on the bar also makes its columns overflow.
                if (state[i] == BarNoExtent || MonthPaintBottom(r) < bottom - itemHeight) continue;
                const bool full = MonthPaintBottom(r) >= bottom;
                for (int k = 0; k < count; ++k)
                    if (overlaps(r, k)) {
                        candidates[size_t(k)].push_back(int(i));
                        if (full) reachesBottom[size_t(k)] = 1;
                    }
            }
            // Hiding a bar because of a later column can make an earlier one overflow, which only
            // the next pass sees: a bar over columns 0 to 2 hidden by column 2 brings columns 0
            // and 1 in afterwards. A column overflows at most once, so the loop ends after at most
            // count + 1 passes.
            for (bool added = true; added;) {
                added = false;
                for (int k = 0; k < count; ++k) {
                    if (overflowing[size_t(k)] || !(reachesBottom[size_t(k)] || hiddenOver[size_t(k)] > 0)) continue;
                    overflowing[size_t(k)] = 1;
                    added = true;
                    const TSPPlannerColumn* col = Columns().Items(k);
                    TDateTime day, dayEnd;
                    GetCellTimes(k, row, day, dayEnd);
                    TSPMoreRect* mark = MoreRectAt(
                        MonthPaintRect(col->Left() + 3, bottom - 1 - itemHeight, col->Right() - 4, bottom - 1), day);
                    for (int i : candidates[size_t(k)]) {
                        // This comes before the test for hidden bars, so that a bar hidden by one
                        // column is also listed in the marks of the other overflowing columns it
                        // covers.
                        AddToMoreRect(mark, list->Items(i));
                        if (state[size_t(i)] == BarHidden) continue;
                        state[size_t(i)] = BarHidden;
                        // Counted once per bar, when it becomes hidden, for each column under it;
                        // a count above 0 is what makes those columns overflow.
                        for (int other = 0; other < count; ++other)
                            if (overlaps(rects[size_t(i)], other)) ++hiddenOver[size_t(other)];
                    }
                }
            }
        }
        // Arrows were added in item order, one for each BarHiddenWithArrow, so a running counter
        // finds the right entry.
        size_t arrow = 0;
        for (size_t i = 0; i < n; ++i) {
            if (state[i] == BarShown)
                PaintItem(row, list->Items(int(i)), rects[i], before[i], after[i]);
            else if (state[i] == BarHiddenWithArrow)
                DrawMoreArrow(arrows[arrow++].Area);
        }
    }
    PaintMoreRects();
}

void TSPMonthPlanner::PaintDayCell(int Col, int Row, const QRect& Cell) {
    QPainter& c = Canvas();
    const bool newLook = NewLook(), dark = DarkStyleActive();
    const int lastCol = Columns().Count() - 1;
    const TDateTime day = FStartDate.Value() + 7.0 * Row + VisibleToReal(Col);
    // The cell asks about its own date, while the header's colour comes from the weekday bits in
    // WorkDays().
    const bool working = !IsHolidayDate(day);
    const bool today = day.Value() == FPaintToday;
    int sy, sm, sd, y, m, d;
    SelectionStart().DecodeDate(sy, sm, sd);
    day.DecodeDate(y, m, d);
    // The month of the selection's start decides which cells get the normal background; the other
    // months' cells are muted in the branches below.
    if (m == sm)
        FillCellBackground(c, Cell, BackgroundColor(), working, false);
    else if (!dark) {
        if (working)
            c.fillRect(Cell, ToQColor(newLook ? TColor(0xF0F0F0) : Color()));
        else
            FillCellBackground(c, Cell, cl3DDkShadow, false, false);
    } else {
        c.fillRect(Cell, ToQColor(working ? TColor(0x2B2B2B) : TColor(0x121212)));
    }
    const QString caption = DayCaption(Col, Row);
    QRect cap = Cell.adjusted(1, 1, -1, -1);
    cap.setHeight(newLook ? ScaleByDPI(20) : LineHeight());
    const QColor grid = ToQColor(GridColor());
    if (newLook) {
        MonthPaintLine(c, Cell.x() - 1, Cell.y(), Cell.x() - 1, MonthPaintBottom(Cell), grid);
        // This line lies in the pixel row above the cell. The rows are painted from the top down,
        // so the row above cannot cover it any more.
        MonthPaintLine(c, Cell.x(), Cell.y() - 1, MonthPaintRight(Cell), Cell.y() - 1, grid);
    }
    if (today) {
        if (newLook) {
            c.fillRect(QRect(Cell.x(), Cell.y(), Cell.width(), 4), ToQColor(AccentColor()));
            // The two adjustments together drop only the last pixel column and row of the cell;
            // the last column and the last row of the grid get theirs back.
            QRect frame = Cell.adjusted(1, 1, -1, -1).adjusted(-1, -1, 0, 0);
            if (Col == lastCol) frame.setRight(frame.right() + 1);
            if (Row == RowCount() - 1) frame.setBottom(frame.bottom() + 1);
            c.setPen(QPen(ToQColor(AccentColor()), 0));
            c.setBrush(Qt::NoBrush);
            // A one-pixel outline covers one pixel more than the rectangle's size: a frame 100
            // wide is drawn as 99 to stay within its bounds.
            c.drawRect(frame.adjusted(0, 0, -1, -1));
        } else {
            const QRect g = MonthPaintRect(cap.x() - 1, cap.y() - 1, MonthPaintRight(cap), MonthPaintBottom(cap) - 2);
            FillGradient(c, g, 0xD5FFFF, 0x61CFFC, false);
            MonthPaintLine(c, g.x(), MonthPaintBottom(g) - 1, MonthPaintRight(g), MonthPaintBottom(g) - 1,
                           ToQColor(0x1193EE));
            const QRect frame = MonthPaintRect(Col == 0 ? Cell.x() : Cell.x() - 1, Cell.y() - 1, MonthPaintRight(Cell),
                                               MonthPaintBottom(Cell));
            c.setPen(QPen(ToQColor(0x1193EE), 0));
            c.setBrush(Qt::NoBrush);
            c.drawRect(frame.adjusted(0, 0, -1, -1));
        }
        // In the old look this pen also gives the colour of the cell's separator lines, through
        // linePen below.
        c.setPen(QPen(ToQColor(clBtnShadow), 0));
    }
    TColor text = clWindowText;
    // The cell is marked as selected only while no items are selected. The marking leaves the last
    // pixel row and column to the separators.
    if (SelectedCount() == 0 && IsCellSelected(Col, Row)) {
        QRect s = Cell;
        if (Row != RowCount() - 1) s.setBottom(s.bottom() - 1);
        if (Col != lastCol) s.setRight(s.right() - 1);
        if (today) {
            // Keeps today's frame visible around the selection. In the new look 1 + 3 = 4 pixels
            // stay free at the top, the height of the accent strip.
            s.adjust(1, 1, -1, -1);
            if (newLook) s.setTop(s.top() + 3);
        }
        c.fillRect(s, ToQColor(SelectionColor()));
    }
    if (!working)
        text = newLook ? (dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x3F3FFF)) : clRed;
    else if (newLook)
        text = dark ? clWindowText : TColor(0x333333);
    if (newLook) cap.translate(0, 2);
    // The host draws before the caption, so the caption comes out on top. The icon rectangle
    // starts empty and is recorded only if it has a width afterwards.
    if (OnDrawDayCaption) {
        QRect icon(0, 0, 0, 0);
        OnDrawDayCaption(this, day, c, cap, icon);
        if (icon.width() > 0) AddWeatherIcon(icon, day);
    }
    QFont f = font();
    if (newLook) {
        f = MonthPaintPixelFont(f, ScaleByDPI(12));
        cap = MonthPaintRect(cap.x() + 1, cap.y() + 1, MonthPaintRight(cap) - 3, MonthPaintBottom(cap));
        if (today) f.setBold(true);
    }
    cap = MonthPaintRect(cap.x() + 2, cap.y() - 1, MonthPaintRight(cap) - 3, MonthPaintBottom(cap));
    // Set after the holiday colours, so on today's cell the accent colour wins even on a day off.
    if (today) text = AccentColor();
    // Taken before the caption sets its own pen: normally the grey left by PaintContent or the
    // cell before, or the shadow colour set for today above.
    const QPen linePen = c.pen();
    c.setFont(f);
    c.setPen(ToQColor(text));
    // Day numbers and alternative dates repeat from paint to paint: each is
    // laid out once.
    DrawBarSideText(c, cap, caption, true);
    if (OnGetAlternativeCalendarDate()) {
        QString alternative;
        OnGetAlternativeCalendarDate()(this, day, alternative);
        // An answer of nothing but spaces counts as no alternative date.
        if (!alternative.trimmed().isEmpty()) DrawBarSideText(c, cap, alternative, false);
    }
    c.setFont(font());
    if (!newLook) {
        // Grey up to today's cell, the shadow colour from it on (its frame's colour).
        const bool todayRow = FPaintToday >= FStartDate.Value() + 7.0 * Row && FPaintToday < FStartDate.Value() + 7.0 * (Row + 1);
        const bool afterToday = todayRow && day.Value() >= FPaintToday;
        const QColor pen = afterToday ? ToQColor(clBtnShadow) : linePen.color();
        if (Col != lastCol) {
            // The separator belongs on the side of the next column, which is the left one in a
            // right-to-left layout.
            const int x = isRightToLeft() ? Cell.x() : MonthPaintRight(Cell) - 1;
            MonthPaintLine(c, x, Cell.y(), x, MonthPaintBottom(Cell), pen);
        }
        if (Row != RowCount() - 1)
            MonthPaintLine(c, Cell.x(), MonthPaintBottom(Cell) - 1, MonthPaintRight(Cell), MonthPaintBottom(Cell) - 1,
                           pen);
    }
    // The next cell picks its separator colour up from the painter's pen, so the grey has to be
    // restored here.
    c.setPen(QPen(ToQColor(clGray), 0));
}

void TSPMonthPlanner::PaintItem(int Row, TSPDisplayItem* D, const QRect& ItemRect, bool Before, bool After) {
    TSPBarItemStyle style;
    style.BeforeMark = QStringLiteral("←");
    style.AfterMark = QStringLiteral("→");
    // Comparing the items as well highlights the bars of the same item in the other weeks, not
    // just the one under the mouse.
    style.Highlighted = D == DisplayItemUnderMouse() || D->Item() == ItemUnderMouse();
    style.IconsAtEnd = isRightToLeft();
    // A continued bar names its first (last) day where the grid does not
    // show it: in the first (last) row, or when that weekday is hidden.
    const double gridStart = FStartDate.Value();
    const int s = D->StartCell(), e = D->EndCell();
    // The weekday is looked up in the grid's first week, whatever the row. Cells outside 0 … 6 lie
    // in another week and are not tested; for them only the first row (or the last, for the end)
    // asks for the date.
    style.StartDate = Row == 0 || (s >= 0 && s <= 6 && !IsDateVisible(gridStart + s));
    style.EndDate = Row == RowCount() - 1 || (e >= 0 && e <= 6 && !IsDateVisible(gridStart + e));
    style.DateMinWidth = Columns().Count() ? Columns().Items(0)->Right() - Columns().Items(0)->Left() : 0;
    style.RestSpaceWhenHostDrew = true;
    PaintBarItem(D, ItemRect, Before, After, style);
}
