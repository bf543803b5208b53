// The day view's painting: the time bar, the day captions, the all-day
// strip with its items, and the time grid with the timed items, which is
// painted into the view's own buffer and copied in one operation.
#include "modules/calendarviews/DayPlanner.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/TagsList.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/markup/DrawText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace {

// R and B lie one past the last pixel, so (10, 0, 30, 5) is 20 wide and 5 high. Swapped or equal
// edges give a width or height of zero or less, which the drawing code tests for.
QRect DayPaintRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
// The edge one past the last pixel, which is QRect::right() + 1: 30 for a rect at x 10 of width
// 20. setRight() takes the last pixel itself, so code that passes an edge from here to it
// subtracts 1 first.
int DayPaintRight(const QRect& R) {
    return R.x() + R.width();
}
int DayPaintBottom(const QRect& R) {
    return R.y() + R.height();
}
// A one-pixel line from (X1, Y1) up to, not including, (X2, Y2); horizontal or vertical.
void DayPaintLine(QPainter& C, int X1, int Y1, int X2, int Y2, const QColor& Color) {
    // The order of the end points does not matter, because the line starts at the smaller one; the
    // right-to-left calls rely on that. Points that are equal in both axes draw nothing.
    if (Y1 == Y2)
        C.fillRect(QRect(std::min(X1, X2), Y1, std::abs(X2 - X1), 1), Color);
    else
        C.fillRect(QRect(X1, std::min(Y1, Y2), 1, std::abs(Y2 - Y1)), Color);
}
// The frame lies wholly inside R, so a caller that wants a second ring shrinks R by one. It uses
// neither the painter's pen nor its brush.
void DayPaintFrame(QPainter& C, const QRect& R, const QColor& Color) {
    // A rect of width 0 but positive height would otherwise still get its two vertical sides, each
    // of them a pixel wide.
    if (R.width() <= 0 || R.height() <= 0) return;
    C.fillRect(QRect(R.x(), R.y(), R.width(), 1), Color);
    C.fillRect(QRect(R.x(), DayPaintBottom(R) - 1, R.width(), 1), Color);
    C.fillRect(QRect(R.x(), R.y(), 1, R.height()), Color);
    C.fillRect(QRect(DayPaintRight(R) - 1, R.y(), 1, R.height()), Color);
}
// The dotted pen of the time bar and the grid: round dots 3 pixels apart.
QPen DayPaintDotPen(const QColor& Color) {
    QPen pen(Color, 1, Qt::CustomDashLine, Qt::RoundCap);
    // A dash of length 0 is visible only through the round cap, which turns it into a dot. The gap
    // counts in pen widths, so it equals 3 pixels only while the pen is 1 wide.
    pen.setDashPattern({0.0, 3.0});
    return pen;
}
void DayPaintDottedLine(QPainter& C, int X1, int X2, int Y, const QColor& Color) {
    C.save();
    C.setPen(DayPaintDotPen(Color));
    // The half pixel puts the dots on pixel centres, so that they fill one row instead of
    // straddling two.
    C.drawLine(QPointF(X1 + 0.5, Y + 0.5), QPointF(X2 + 0.5, Y + 0.5));
    C.restore();
}
QFont DayPaintPixelFont(const QFont& Base, int Pixels) {
    QFont f = Base;
    // QFont refuses a pixel size below 1 and would keep the base size instead, so the size is held
    // at 1 or more.
    f.setPixelSize(std::max(1, Pixels));
    return f;
}
// Ascent plus descent, without the leading between lines. The loops that fit a font to a row
// compare this value with the free height.
int DayPaintTextHeight(const QFont& Font) {
    return QFontMetrics(Font).height();
}
// Remove every "</b>" so that a title cannot end the bold run early.
QString DayPaintBoldTitle(const QString& Title) {
    QString t = Title;
    t.remove(QStringLiteral("</b>"));
    return QStringLiteral("<b>") + t + QStringLiteral("</b>");
}
// The time part in the short time format.
QString DayPaintTime(TDateTime Value) {
    return FormatDateTime(FormatSettings()->ShortTimeFormat, Value);
}
// Notes are cut on a character boundary: never inside a surrogate pair.
QString DayPaintNotesHead(const QString& Notes, int Limit) {
    if (Notes.size() <= Limit) return Notes;
    int n = Limit;
    // With a limit of 2000, a high surrogate at index 1999 has its other half at index 2000, just
    // past the cut. Then 1999 units are kept, so the result may be one shorter than the limit.
    if (n > 0 && Notes.at(n - 1).isHighSurrogate()) --n;
    return Notes.left(n);
}

// Times are fractions of a day in floating point, so two values meant as the same moment can
// differ in their last bits. Both are rounded to whole milliseconds before they are compared.
bool DayPlannerSameMS(TDateTime A, TDateTime B) {
    return std::llrint(A.Value() * TDateTime::MSecsPerDay) == std::llrint(B.Value() * TDateTime::MSecsPerDay);
}

} // namespace

QString FormatHourLabel(int Hour) {
    const QString format = FormatSettings()->ShortTimeFormat;
    // The hour is converted before it is padded, so under "hh:nn AMPM" 13 becomes 1 and then "01",
    // while 0 becomes "12". Hour 12 passes both tests unchanged.
    if (format.contains(QStringLiteral("am"), Qt::CaseInsensitive)) {
        if (Hour == 0)
            Hour = 12;
        else if (Hour > 12)
            Hour -= 12;
    }
    QString text = QString::number(Hour);
    if (Hour < 10 && format.toLower().contains(QStringLiteral("hh"))) text.prepend(QLatin1Char('0'));
    return text;
}

// --- Shared helpers ------------------------------------------------------------

TColor TSPDayPlanner::GridColor() const {
    return DarkStyleActive() ? StyleColor(scGrid) : TColor(0xC8C8C8);
}

// Tests the span of real days from FDate up to the day before the one that would follow the last
// column. Hidden days between shown ones count as inside; TodayColumn() is the one that answers
// with a column. The const_cast is needed because VisibleToReal() is not const.
bool TSPDayPlanner::TodayShown() const {
    const double today = std::floor(TDateTime::Today().Value());
    const double first = std::floor(FDate.Value());
    auto* self = const_cast<TSPDayPlanner*>(this);
    return first <= today && today <= first + self->VisibleToReal(FDayCount) - 1;
}

// Turns the distance from FDate to today into a real day index and then into a visible column.
// Today outside the shown span, or a column past the existing ones, gives -1, which equals no
// column index in the paint loops.
int TSPDayPlanner::TodayColumn() {
    const double today = std::floor(TDateTime::Today().Value());
    const int real = int(today - std::floor(FDate.Value()));
    if (real < 0 || real >= VisibleToReal(FDayCount)) return -1;
    const int col = RealToVisible(real);
    return col < Columns().Count() ? col : -1;
}

// Finds the row that holds the current minute and adds the share of that row already gone by. At
// 10:45 with 30-minute rows of 20 pixels and the whole day shown, the row is floor(645 / 30) = 21,
// and 15 of its 30 minutes add 10 pixels. Y may have been written even when the answer is false.
bool TSPDayPlanner::CurrentTimeY(int Top, int& Y) const {
    if (!TodayShown()) return false;
    int h, m, s, ms;
    TDateTime::Now().DecodeTime(h, m, s, ms);
    // Rounding to whole milliseconds comes first, since 8/24 of a day may come out a hair below 8
    // hours and then truncate to 7. A start of 08:30 also gives 8, as the shown rows begin on a
    // full hour.
    const int firstHour = FShowActiveTimeOnly ? int(std::llrint(FActiveDayStart.Value() * 86400000.0) / 3600000) : 0;
    const int mpr = MinutesPerRow();
    // Floor, not integer division, keeps times before the first row out. At 07:45 with rows from 8
    // o'clock, -15 / 30 must give -1, which the next line rejects; truncation would give row 0.
    const int row = int(std::floor(((h - (FShowActiveTimeOnly ? firstHour : 0)) * 60 + m) / double(mpr)));
    if (row < 0 || row >= RowCount()) return false;
    Y = Top + GetRowOffset(row) + int(std::nearbyint(double(m % mpr) / mpr * GetRowHeight(row))) - 1;
    // Rejects a time that is scrolled above the top or that lies at or below the end of the last
    // row.
    return Top <= Y && Y < Top + GetRowOffset(RowCount());
}

QFont TSPDayPlanner::EmphasisFont(const QFont& Base) const {
    // The form font has a semibold cut; any other font is made bold.
    QFont f = Base;
    f.setWeight(Base.family() == QApplication::font().family() ? QFont::DemiBold : QFont::Bold);
    return f;
}

// --- Time bar --------------------------------------------------------------------

void TSPDayPlanner::PaintLeftBar(const QRect& Rect) {
    TSPBasePlanner::PaintLeftBar(Rect);
    QPainter& c = Canvas();
    const auto& heights = RowHeights();
    // PaintTimedItem() uses this height as its margin above the content, and the arrow test below
    // divides by it, so it must not drop under 1.
    FRowHeight = std::max(1, heights.empty() ? 1 : *std::min_element(heights.begin(), heights.end()));
    const bool custom = DarkStyleActive();
    const TColor grid = GridColor();
    const int L = Rect.x(), T = Rect.y(), R = DayPaintRight(Rect);
    const bool rtl = isRightToLeft();
    if (NewLook()) {
        const TColor brush = FromQColor(c.brush().color());
        // The shading under the top edge appears once the grid is scrolled, as a sign that there
        // are rows above. PaintContent() draws the same 8-pixel band over the day columns.
        if (TopRow() > 0)
            FillGradient(c, DayPaintRect(L, T + 1, R - 1, T + 9), custom ? ScaleColor(brush, 80) : TColor(0xF1F1F1),
                         brush, false);
        DayPaintLine(c, L, T, R, T, ToQColor(custom ? grid : TopRow() > 0 ? TColor(0xCFCFCF) : TColor(0xC8C8C8)));
    }
    const int firstHour = FShowActiveTimeOnly ? int(std::llrint(FActiveDayStart.Value() * 86400000.0) / 3600000) : 0;
    // The end is exclusive, hence the millisecond taken off: 18:00 gives 17 as the last hour and
    // 18:30 gives 18. An end of 0 means midnight; adding a day before the modulo turns it into 23
    // and not into a negative hour.
    const int lastHour =
        FShowActiveTimeOnly ? int((std::llrint(FActiveDayEnd.Value() * 86400000.0) - 1 + 86400000) % 86400000 / 3600000)
                            : 23;
    const QColor lineColor = ToQColor(custom ? grid : clBtnShadow);
    c.setBrush(Qt::NoBrush);
    c.setFont(font());
    // Stays -1 when the current time is not shown, so no label is emphasised.
    int currentHour = -1;
    int y = 0;
    if (CurrentTimeY(T, y)) {
        int h, m, s, ms;
        TDateTime::Now().DecodeTime(h, m, s, ms);
        currentHour = h;
        if (NewLook()) {
            // The list is held by a QPointer and turns null when its owner deletes it. The index
            // is a free setting, so it is checked on both sides before the image is fetched.
            if (FIndicatorImageList && FIndicatorImageIndex >= 0 && FIndicatorImageIndex < FIndicatorImageList->Count())
                c.drawImage(QPoint(L, y - FIndicatorImageOffset), FIndicatorImageList->Image(FIndicatorImageIndex));
        } else {
            const QRect band = rtl ? DayPaintRect(L, std::max(y - 10, T), R - CharWidth() - 1, y)
                                   : DayPaintRect(L + CharWidth(), std::max(y - 10, T), R - 1, y);
            const QColor there = c.device() ? QColor(ToQColor(Color())) : QColor();
            FillGradient(c, band, FromQColor(there), 0x61CFFC, false);
            DayPaintLine(c, band.x(), y, DayPaintRight(band), y, ToQColor(0x0355BB));
        }
    }
    const int mpr = MinutesPerRow();
    const int labelWidth = 8 * CharWidth();
    // The label area of a row: 8 characters wide on the side next to the grid, with 3 pixels taken
    // off at top and bottom. At higher densities it moves up by the growth of ScaleByDPI(3), so by
    // 3 pixels when that value is 6.
    auto labelRect = [&](int Row) {
        const int top = T + GetRowOffset(Row);
        QRect r = rtl ? DayPaintRect(L, top, L + labelWidth, top + GetRowHeight(Row))
                      : DayPaintRect(R - labelWidth, top, R, top + GetRowHeight(Row));
        r.adjust(0, 3, 0, -3);
        r.translate(0, 3 - ScaleByDPI(3));
        return r;
    };
    const bool amPm = FormatSettings()->ShortTimeFormat.contains(QStringLiteral("am"), Qt::CaseInsensitive);
    // The label font is fitted once per paint, to the height of one row.
    QFont labelFont = font();
    // QFontInfo gives the size in use. QFont::pixelSize() answers -1 for a font that was set in
    // points.
    int pixels = QFontInfo(font()).pixelSize();
    if (NewLook()) {
        pixels = ScaleByDPI(13);
        // The top row stands for the rest when the font is fitted. The index is clamped so that a
        // scroll position past the end still names an existing row.
        const int rowH = labelRect(std::min(std::max(0, TopRow()), RowCount() - 1)).height();
        while (pixels > 1 && rowH < DayPaintTextHeight(DayPaintPixelFont(font(), pixels)))
            --pixels;
        labelFont = DayPaintPixelFont(font(), pixels);
        c.setPen(ToQColor(BarTextColor()));
    } else {
        c.setPen(ToQColor(clWindowText));
    }
    const QColor textColor = c.pen().color();
    // Below one-hour rows, exactly one of these two flags is true. If the font had to shrink from
    // 13 to 12, the labels in the rows go and the large numbers come. One-hour rows have no large
    // numbers; they keep the row label down to 3 pixels and then show none.
    const bool smallLabels = FTimeScale != ts1Hour && pixels < ScaleByDPI(13);
    const bool drawRowLabels = (FTimeScale != ts1Hour && pixels >= ScaleByDPI(13)) || (FTimeScale == ts1Hour && pixels > 2);
    for (int i = TopRow(); i < RowCount(); ++i) {
        int minute = mpr * i;
        // Row numbers count from the first shown hour. With 20-minute rows from 8 o'clock, row 3
        // is minute 60, so hour 9 and minute 0, and gets a label; row 4 is 09:20 and gets none.
        const int hour = minute / 60 + firstHour;
        minute %= 60;
        QRect r = labelRect(i);
        if (minute == 0 && drawRowLabels) {
            const QString text = FormatHourLabel(hour) +
                                 (amPm ? QStringLiteral(" ") + FormatDateTime(QStringLiteral("AMPM"), hour / 24.0)
                                       : QStringLiteral(":00"));
            c.setFont(hour == currentHour ? EmphasisFont(labelFont) : labelFont);
            c.setPen(textColor);
            QRect t = r;
            if (rtl)
                t.setLeft(t.left() + ScaleByDPI(4));
            else
                t.setRight(t.right() - ScaleByDPI(4));
            c.drawText(t, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        const int rowBottom = T + GetRowOffset(i + 1) - 1;
        // The label has been drawn by now, so a row cut off at the bottom still shows its hour,
        // but its line would fall outside the bar and the loop ends.
        if (rowBottom >= DayPaintBottom(Rect)) break;
        if (NewLook()) {
            // The last row of an hour closes with a solid line and the others with a short dotted
            // one. With 15-minute rows these are minute 45 and minutes 0, 15 and 30.
            if (minute == 60 - mpr || mpr == 60)
                DayPaintLine(c, rtl ? L + ScaleByDPI(9) : R - 2, rowBottom, rtl ? R - 2 : L + ScaleByDPI(9), rowBottom,
                          ToQColor(grid));
            else if (rtl)
                DayPaintDottedLine(c, L + 2, L + ScaleByDPI(16), rowBottom, ToQColor(grid));
            else
                DayPaintDottedLine(c, R - ScaleByDPI(16), R - 2, rowBottom, ToQColor(grid));
        } else {
            DayPaintLine(c, rtl ? L : R - labelWidth, rowBottom, rtl ? L + labelWidth : R, rowBottom, lineColor);
        }
    }
    if (smallLabels) {
        // Rows too low for a label: one large number per hour.
        QFont big = font();
        if (NewLook()) {
            int px = ScaleByDPI(13);
            // The number has the height of a whole hour to itself, so the fit is against the rows
            // of one hour together, not against a single row.
            while (px > 1 && FRowHeight * RowsPerHour() < DayPaintTextHeight(DayPaintPixelFont(font(), px)))
                --px;
            big = DayPaintPixelFont(font(), px);
            c.setPen(ToQColor(custom ? clWindowText : TColor(0x333333)));
        } else {
            // A QFont knows its size either in points or in pixels, and the unused one reads as
            // -1. Doubling must therefore start from the one that is set.
            if (big.pointSizeF() > 0)
                big.setPointSizeF(big.pointSizeF() * 2);
            else
                big.setPixelSize(big.pixelSize() * 2);
            c.setPen(ToQColor(clWindowText));
        }
        int left, right;
        if (NewLook()) {
            left = L;
            right = R - ScaleByDPI(14) - 5;
        } else {
            const int w = QFontMetrics(big).horizontalAdvance(QStringLiteral("00"));
            right = rtl ? L + 5 * CharWidth() + w : R - 5 * CharWidth();
            left = right - w;
        }
        const int shift = NewLook() ? ScaleByDPI(4) - 1 - ScaleByDPI(3) : 0;
        const QColor bigColor = c.pen().color();
        for (int hour = firstHour; hour <= lastHour; ++hour) {
            // The row where the hour begins. With the first hour 8 and two rows per hour, 10
            // o'clock starts at row 4.
            const int top = T + GetRowOffset((hour - firstHour) * RowsPerHour()) + shift;
            const QRect hr = DayPaintRect(left, top, right, top + FRowHeight * RowsPerHour());
            QRect cut = hr.intersected(Rect);
            if (cut.isEmpty()) continue;
            // An hour of which less than a row is visible gets its area extended upwards to one
            // row, so that the number is pushed out of view gradually instead of being squeezed.
            if (cut.height() < FRowHeight) cut.setTop(DayPaintBottom(cut) - FRowHeight);
            c.setFont(hour == currentHour ? EmphasisFont(big) : big);
            c.setPen(bigColor);
            // An hour that starts above the visible part keeps its number at the bottom, near the
            // rows still in view; otherwise the number is centred.
            const Qt::Alignment v = hr.top() < cut.top() ? Qt::AlignBottom : Qt::AlignVCenter;
            c.drawText(cut, Qt::AlignRight | v | Qt::TextSingleLine, FormatHourLabel(hour));
        }
    }
    int visible = std::max(0, ContentRect().height()) / FRowHeight;
    if (FShowActiveTimeOnly) visible = std::min(visible, RowCount());
    // One arrow stands for items that end above the top row, the other for items that start below
    // the visible rows. With top row 16 and 20 visible rows, the second needs a start beyond row
    // 36. Both limits come from the last fill of the lists.
    DrawBarArrows(c, Rect, FMinEndCell < TopRow(), visible + TopRow() < FMaxStartCell, rtl);
}

// --- Header, corner and all-day strip ----------------------------------------------

QString TSPDayPlanner::HeaderCaptionFormat() const {
    const int cols = std::max(1, Columns().Count());
    const int W = CharWidth() > 0 ? (HeaderRect().width() / cols) / CharWidth() : 0;
    if (NewLook() && Columns().Count() == 1) return QStringLiteral("dd dddd");
    if (W >= 37) return QStringLiteral("dddd dd mmmm");
    if (W >= 25) return QStringLiteral("ddd dd mmmm");
    if (W < 8) return QStringLiteral("d");
    return QStringLiteral("ddd d");
}

// Draws one caption per visible column; the column index goes through VisibleToReal() to get its
// date, since hidden days leave gaps. The icon areas are cleared first because the caption handler
// reports them anew during each paint.
void TSPDayPlanner::PaintHeader(const QRect& Rect) {
    ClearWeatherIcons();
    TSPBasePlanner::PaintHeader(Rect);
    QPainter& c = Canvas();
    const TColor grid = GridColor();
    if (NewLook()) DayPaintFrame(c, DayPaintRect(Rect.x() - 1, Rect.y(), DayPaintRight(Rect) + 1, DayPaintBottom(Rect)), ToQColor(grid));
    const QString format = HeaderCaptionFormat();
    const int today = TodayColumn();
    const int count = Columns().Count();
    const bool dark = IsDarkStyle();
    for (int i = 0; i < count; ++i) {
        const TSPPlannerColumn* col = Columns().Items(i);
        const TDateTime day = std::floor(FDate.Value()) + VisibleToReal(i);
        QRect caption = DayPaintRect(col->Left() - 1, Rect.y(), col->Right(), DayPaintBottom(Rect));
        QFont f = font();
        if (NewLook()) f = DayPaintPixelFont(f, ScaleByDPI(13));
        // Columns other than the last give up their final pixel, where the grid below draws the
        // line between days in left-to-right layout.
        const int barRight = i == count - 1 ? col->Right() : col->Right() - 1;
        if (i == today) {
            if (NewLook()) {
                c.fillRect(DayPaintRect(col->Left(), Rect.y(), barRight, Rect.y() + 4), ToQColor(AccentColor()));
                // The accent frame reaches 2 pixels below the header, to meet the accent lines
                // that PaintSubHeader() and PaintContent() continue downwards. A single day needs
                // no such frame to stand out.
                if (count > 1)
                    DayPaintFrame(c, DayPaintRect(col->Left(), Rect.y(), barRight, DayPaintBottom(Rect) + 2),
                               ToQColor(AccentColor()));
            } else {
                FillGradient(c, caption.adjusted(1, 1, -1, -1), 0xD5FFFF, 0x61CFFC, false);
            }
        }
        QColor fontColor;
        // Today is tested first, so a holiday that is today shows the accent colour and not the
        // holiday colour.
        if (i == today) {
            fontColor = ToQColor(AccentColor());
            f = EmphasisFont(f);
        } else if (const_cast<TSPDayPlanner*>(this)->IsHolidayDate(day)) {
            fontColor = NewLook() ? ToQColor(dark ? StyleColor(scCategoryButtonsGradientEnd) : TColor(0x3F3FFF))
                                  : ToQColor(clRed);
        } else {
            fontColor = NewLook() ? ToQColor(dark ? clWindowText : TColor(0x333333)) : ToQColor(clWindowText);
        }
        c.setFont(f);
        c.setPen(fontColor);
        // The handler gets the painter with the caption's font and colour already set. Both are
        // set again afterwards, because the handler may have changed them and the text is still to
        // be drawn. An icon area of no width means that there is no icon to record.
        if (OnDrawDayCaption) {
            QRect icon(0, 0, 0, 0);
            OnDrawDayCaption(this, day, c, caption, icon);
            if (icon.width() > 0) AddWeatherIcon(icon, day);
            c.setFont(f);
            c.setPen(fontColor);
        }
        QString alternative;
        if (OnGetAlternativeCalendarDate()) {
            OnGetAlternativeCalendarDate()(this, day, alternative);
            // Three blanks part the second date from the first. An answer made of white space
            // counts as none, so the centred text is not shifted by it.
            alternative = alternative.trimmed().isEmpty() ? QString() : QStringLiteral("   ") + alternative;
        }
        QString text = FormatDateTime(format, day) + alternative;
        if (NewLook()) text = CapitalizeWords(text);
        c.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, text);
        if (i == today && !NewLook()) DayPaintFrame(c, caption, ToQColor(0x1193EE));
        if (NewLook()) DayPaintLine(c, caption.x(), caption.y(), caption.x(), DayPaintBottom(caption), ToQColor(grid));
    }
}

void TSPDayPlanner::PaintLeftCorner(const QRect& Rect) {
    TSPBasePlanner::PaintLeftCorner(Rect);
    if (NewLook())
        DayPaintLine(Canvas(), DayPaintRight(Rect) - 1, Rect.y(), DayPaintRight(Rect) - 1, DayPaintBottom(Rect),
                  ToQColor(GridColor()));
}

// Draws the column lines, then the marks of today over them and the all-day items last, so that an
// item spanning several days covers the lines between them.
void TSPDayPlanner::PaintSubHeader(const QRect& Rect) {
    TSPBasePlanner::PaintSubHeader(Rect);
    QPainter& c = Canvas();
    const QColor grid = ToQColor(GridColor());
    const int count = Columns().Count();
    const int today = TodayColumn();
    for (int i = 0; i < count; ++i) {
        const TSPPlannerColumn* col = Columns().Items(i);
        if (NewLook()) {
            DayPaintLine(c, col->Left() - 1, Rect.y() - 1, col->Right(), Rect.y() - 1, grid);
            DayPaintLine(c, col->Left(), Rect.y(), col->Left(), DayPaintBottom(Rect), grid);
        }
        if (i != today) continue;
        if (!NewLook()) {
            DayPaintFrame(c, DayPaintRect(col->Left(), Rect.y(), col->Right(), DayPaintBottom(Rect)), ToQColor(0x1193EE));
        } else if (count > 1) {
            const QColor accent = ToQColor(AccentColor());
            // The last column draws on its final pixel and the others one further in, beside the
            // line between days: for a right edge of 200 that is x 199 or 198. PaintContent() uses
            // the same positions, so the lines join.
            const int right = i == count - 1 ? col->Right() - 1 : col->Right() - 2;
            DayPaintLine(c, col->Left(), Rect.y() - 1, col->Left(), DayPaintBottom(Rect) + 2, accent);
            DayPaintLine(c, right, Rect.y() - 1, right, DayPaintBottom(Rect) + 2, accent);
        }
    }
    PaintAllDayItems(Rect);
}

// Notes appear only in items without a title. "Review" in "Room 2" gives the bold title and then
// "; (Room 2)". Without the title the text is the location in brackets, a semicolon and the notes,
// with blanks trimmed at both ends.
QString TSPDayPlanner::AllDayItemCaption(TSPPlanItem* Item) const {
    const QString link = DarkStyleActive() ? QStringLiteral(" <font color=\"#FFFFFF\">⧉</font>")
                                           : QStringLiteral(" <font color=\"#000000\">⧉</font>");
    QString caption;
    if (!Item->Title().isEmpty()) {
        caption = DayPaintBoldTitle(Item->Title());
        if (Item->HasLinks) caption += link;
        if (!Item->Location().isEmpty()) caption += QStringLiteral("; (") + Item->Location() + QStringLiteral(")");
    } else {
        if (Item->HasLinks) caption = link;
        QString notes = QStringLiteral(" ") + DayPaintNotesHead(Item->Notes(), 2000);
        if (!Item->Location().isEmpty()) notes.prepend(QStringLiteral("(") + Item->Location() + QStringLiteral("); "));
        caption = (caption + notes).trimmed();
    }
    return caption;
}

// Walks from the right towards the left on each line until two neighbouring pixels differ, and
// keeps the rightmost such place. This relies on an even background and on the caption being drawn
// already, with no marks or buttons yet. Origin is the view position of the image's first pixel.
void TSPDayPlanner::ScanRestSpace(const QImage& Image, QPoint Origin, QRect& S, int StartInset) const {
    if (S.width() <= 0 || S.height() <= 0 || Image.isNull()) return;
    const qreal dpr = Image.devicePixelRatio();
    // StartInset keeps the scan away from the item's frame, whose edge would otherwise pass for
    // the end of the text.
    const int left = S.x(), right = DayPaintRight(S) - 1 - StartInset;
    int found = left;
    for (int y : {S.y(), S.y() + S.height() / 2, DayPaintBottom(S)}) {
        const int iy = int((y - Origin.y()) * dpr);
        if (iy < 0 || iy >= Image.height()) continue;
        for (int x = right; x > left; --x) {
            const int ix = int((x - Origin.x()) * dpr), ixr = int((x + 1 - Origin.x()) * dpr);
            if (ix < 0 || ixr >= Image.width()) continue;
            if (Image.pixel(ix, iy) != Image.pixel(ixr, iy)) {
                // A difference at x 60 moves the left edge to 67 at normal density. Text that runs
                // up to the right edge leaves a width of zero or less, which callers treat as no
                // space. With no difference at all, S stays as it was.
                found = std::max(found, x + ScaleByDPI(7));
                break;
            }
        }
    }
    S.setLeft(std::max(S.x(), found));
}

// Draws from the last category to the first, from X leftwards in steps of 6 pixels at normal
// density. All-day marks are 5 wide and stand apart. Timed marks are 15 wide and overlap, so each
// later one covers part of the one before and leaves 6 pixels of it in view.
int TSPDayPlanner::DrawCategoryMarks(QPainter& C, TSPPlanItem* Item, bool DarkItem, int X, int Top, int Bottom,
                                     int MinTop, QRect& S, bool AllDay) {
    int markLeft = -1;
    const int step = ScaleByDPI(6);
    for (int k = Item->CategoriesCount() - 1, n = 0; k >= 0; --k, ++n) {
        QRect m;
        if (AllDay)
            m = DayPaintRect(X - ScaleByDPI(8) - n * step, Top, X - ScaleByDPI(3) - n * step, Bottom);
        else
            m = DayPaintRect(X - ScaleByDPI(18) - n * step, std::max(MinTop, Top), X - ScaleByDPI(3) - n * step, Bottom);
        // The next mark would run into the text: the remaining categories are dropped, and the
        // empty S tells the caller that no space is left for its handler.
        if (m.x() < S.x()) {
            S = QRect();
            break;
        }
        // The limit MinTop can squeeze a timed mark in a low item to almost nothing; such a mark
        // is left out.
        if (m.height() > 2 || AllDay) {
            const TColor color = Item->GetCategoryColor(k);
            C.fillRect(m, ToQColor(color));
            DayPaintFrame(C, m, ToQColor(BlendColors(color, BlendColors(color, DarkItem ? clWhite : clBlack))));
            // Timed items shrink S here. For all-day items S stays, and the caller uses the
            // returned left edge instead.
            if (!AllDay) S.setRight(std::min(DayPaintRight(S), m.x()) - 1);
            markLeft = m.x();
        }
    }
    return markLeft;
}

// The all-day items share the first list of FDayItemLists, and GetItemRect() with row -1 places
// them in the strip. An item drawn here also gets its DrawRect and DrawText renewed; one that
// DoDrawItem() takes over or that the strip cuts off does not.
void TSPDayPlanner::PaintAllDayItems(const QRect& Strip) {
    // Each paint makes its own marks.
    ClearMoreRects();
    if (FDayItemLists.empty()) return;
    QPainter& c = Canvas();
    TSPDisplayItems* list = FDayItemLists.front().get();
    const int lastDay = VisibleToReal(FDayCount - 1);
    const bool rtl = isRightToLeft();
    TSPCustomSource* source = Source();
    for (int i = 0; i < list->Count(); ++i) {
        TSPDisplayItem* d = list->Items(i);
        if (d->EndCell() < 0 || d->StartCell() > lastDay) continue;
        QRect R;
        bool before, after;
        GetItemRect(d, 0, -1, R, before, after);
        if (R.width() <= 0 && R.height() <= 0) continue;
        TSPPlanItem* item = d->Item();
        if (DayPaintBottom(R) > DayPaintBottom(Strip)) {
            // A lane cut off by the strip limit: a mark for the day instead.
            const QRect M = DayPaintRect(R.x(), Strip.y(), DayPaintRight(R), DayPaintBottom(Strip));
            DrawMoreArrow(M);
            // The mark carries the date and the item it stands for. An item that began before the
            // first shown day is dated to that day by the max().
            AddToMoreRect(M, std::floor(FDate.Value()) + VisibleToReal(std::max(0, d->StartCell())), d);
            continue;
        }
        const bool selected = IsItemSelected(item), highlighted = DisplayItemUnderMouse() == d;
        c.save();
        // True means that the item has been drawn by other code, and the default drawing is
        // skipped. The painter was saved before the call, so whatever that code sets is undone on
        // this exit as well.
        if (DoDrawItem(item, c, R, before, after, selected, highlighted, Strip)) {
            c.restore();
            continue;
        }
        const TColor color = item->Color() == clNone ? clWhite : item->Color();
        c.fillRect(R, ToQColor(color));
        const bool darkItem = ColorLuminance(color) < 0.5;
        const QColor fontColor = darkItem ? Qt::white : Qt::black;
        if (selected) {
            DayPaintFrame(c, R, ToQColor(clHighlight));
            DayPaintFrame(c, R.adjusted(1, 1, -1, -1), ToQColor(clHighlight));
        } else {
            DayPaintFrame(c, R, ToQColor(clGray));
        }
        if (highlighted) DrawGlow(c, selected ? R.adjusted(2, 2, -2, -2) : R.adjusted(1, 1, -1, -1));
        QRect T = R.adjusted(2, 1, -2, -1);
        TImageList* images = source ? source->Images() : nullptr;
        // The inverted images are for an item whose background is on the other side of middle
        // brightness from the window colour, such as a dark item in a light window.
        if (source && source->InvertImages() && ((ColorLuminance(clWindow) > 0.5) != (ColorLuminance(color) > 0.5)))
            images = source->InvertImages();
        DrawItemIcons(T, images, &item->Icons(), false);
        c.setFont(font());
        c.setPen(fontColor);
        bool centred = false;
        const double s = item->StartTime().Value() + d->Offset(), e = item->EndTime().Value() + d->Offset();
        // True for items that last at least a day and touch two dates, with half a millisecond of
        // tolerance. Monday 10:00 to Tuesday 10:00 counts. 22:00 to 06:00 is too short, and Monday
        // 00:00 to Tuesday 00:00 stays within Monday once a millisecond is taken off its end.
        const bool multiDay = !item->AllDayEvent() && item->StartTime().Value() != item->EndTime().Value() &&
                              std::floor(s) != std::floor(e - 1.0 / 86400000) &&
                              item->EndTime().Value() - item->StartTime().Value() >= 1 - 0.5 / 86400000;
        if (multiDay) {
            const QString dateFormat = FormatSettings()->ShortDateFormat.startsWith(QLatin1Char('d'), Qt::CaseInsensitive)
                                           ? QStringLiteral("d mmm")
                                           : QStringLiteral("mmm d");
            const bool none = ShowTimesMode() == stmNone;
            // In a view of several days, an item no wider than one column drops the dates at its
            // cut ends, to leave room for the caption.
            const bool narrow = FDayCount > 1 && Columns().Count() > 0 &&
                                T.width() <= Columns().Items(0)->Right() - Columns().Items(0)->Left();
            const QFontMetrics fm(c.font());
            T.setLeft(T.left() + 2);
            QString startText = none ? QString() : DayPaintTime(item->StartTime());
            // An end that lies outside the shown days gets an arrow and a date, since a time alone
            // would not say which day it means. Each text drawn narrows T, so the caption gets
            // what is left between the two ends.
            if (before) {
                const QString arrow = rtl ? QStringLiteral("→") : QStringLiteral("←");
                c.drawText(T, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, arrow);
                T.setLeft(T.left() + fm.horizontalAdvance(arrow) + 5);
                startText = (none || narrow) ? QString() : FormatDateTime(dateFormat, item->StartTime());
            }
            if (!startText.isEmpty()) {
                c.drawText(T, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, startText);
                T.setLeft(T.left() + fm.horizontalAdvance(startText) + 5);
            }
            T.setRight(T.right() - 4);
            QString endText = none ? QString() : DayPaintTime(item->EndTime());
            if (after) {
                const QString arrow = rtl ? QStringLiteral("←") : QStringLiteral("→");
                c.drawText(T, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, arrow);
                T.setRight(T.right() - fm.horizontalAdvance(arrow) - 5);
                // The end is exclusive: an item up to midnight at the start of the 12th shows the
                // 11th as its last day.
                endText = (none || narrow) ? QString()
                                           : FormatDateTime(dateFormat, item->EndTime().Value() - 1.0 / 86400000);
            }
            if (!endText.isEmpty()) {
                c.drawText(T, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, endText);
                T.setRight(T.right() - fm.horizontalAdvance(endText) - 5);
            }
            centred = true;
        }
        QString caption = AllDayItemCaption(item);
        item->DrawRect = T;
        if (centred) {
            QFont bi = c.font();
            bi.setBold(true);
            bi.setItalic(true);
            // The plain text is measured in bold italic. A caption that fills the space or exceeds
            // it is not centred.
            if (QFontMetrics(bi).horizontalAdvance(TagTextToPlain(caption)) >= T.width()) centred = false;
        }
        T.setTop(T.top() + 1);
        if (item->Completion() == 100) {
            // Icon 22 tells the two kinds of item apart, and each kind has its own setting for the
            // strike. The grey text is used either way.
            const bool isEvent = !item->Icons().HasIcon(22);
            const bool noStrike = isEvent ? DontStrikeCompleted() : DontStrikeCompletedNonEvents();
            caption = noStrike ? QStringLiteral("<font color=\"#808080\">") + caption + QStringLiteral("</font>")
                               : QStringLiteral("<s><font color=\"#808080\">") + caption + QStringLiteral("</font></s>");
        }
        item->DrawText = caption;
        int flags = DT_EXPANDTABS | (centred ? DT_CENTER : 0) | (rtl ? DT_RIGHT : 0);
        const QColor background = ToQColor(color);
        if (T.width() > 0 && T.height() > 0)
            DrawHighlightedTagText(c, caption, T, flags, FindText(), NewLook(), 0, 2, &background);
        QRect S = DayPaintRect(T.x(), DayPaintBottom(T) - ScaleByDPI(17), DayPaintRight(T), DayPaintBottom(T) - ScaleByDPI(2));
        // Must stay between the caption and the marks: before the caption there is no text to
        // find, and after the marks their edges would be taken for it. The strip is painted in
        // view coordinates, hence the origin of 0, 0.
        ScanRestSpace(BackBuffer(), QPoint(0, 0), S, 0);
        const int markLeft = DrawCategoryMarks(c, item, darkItem, DayPaintRight(T), T.y() + ScaleByDPI(4) - 1,
                                               DayPaintBottom(T) - ScaleByDPI(3), 0, S, true);
        if (OnDrawRestSpace && S.width() > 0 && S.height() > 0) {
            if (markLeft >= 0) S.setRight(markLeft - ScaleByDPI(3) - 1);
            S.setRight(S.right() - ScaleByDPI(3));
            if (S.width() > 0) {
                // Sender is the view; the display item is named while the handler runs.
                DrawingRestSpaceItem = d;
                OnDrawRestSpace(this, nullptr, -1, c, S.x(), S.y(), S.width(), S.height());
                DrawingRestSpaceItem = nullptr;
            }
        }
        c.restore();
    }
}

// --- Time grid -----------------------------------------------------------------------

QString TSPDayPlanner::TimedItemCaption(TSPDisplayItem* D, int TextHeight, bool& WordBreak) {
    TSPPlanItem* item = D->Item();
    const int zero = DayPaintTextHeight(font());
    // With a line height of 16 the limit is 32 pixels. Below it the location follows the title on
    // the same line after a semicolon and the participants are left out.
    const bool twoLines = TextHeight >= 2 * zero;
    QString text = item->Title().isEmpty() ? QString() : DayPaintBoldTitle(item->Title());
    if (item->HasLinks)
        text += DarkStyleActive() ? QStringLiteral(" <font color=\"#FFFFFF\">⧉</font> ")
                                  : QStringLiteral(" <font color=\"#000000\">⧉</font> ");
    // Without a title the text starts with the blank in front of the link sign, which would show
    // as an indent.
    while (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    WordBreak = false;
    if (!twoLines && !item->Location().isEmpty() && !item->Title().isEmpty()) {
        text += QStringLiteral("; ");
    } else if (!item->Title().isEmpty()) {
        text += QStringLiteral("\r\n");
        // Wrapping is turned on where the title ends its own line. An item without a title, or one
        // with title and location on a single line, is drawn without it.
        WordBreak = true;
    }
    if (!item->Location().isEmpty()) text += QStringLiteral("(") + item->Location() + QStringLiteral(")\r\n");
    if (twoLines && !item->Participants().isEmpty()) text += item->Participants() + QStringLiteral("\r\n");
    if (ShowTimesMode() != stmNone) {
        // While an item is dragged, the caption shows the times it would get; the item itself
        // keeps its own. An offset of 0.0625 days is 90 minutes, so 09:00 reads as 10:30.
        const bool dragged = DragPlanner() && DragPlanner()->IsItemSelected(item) && D->Offset() != 0;
        const double offset = dragged ? D->Offset() : 0;
        const QString start = DayPaintTime(item->StartTime().Value() + offset);
        const QString end = DayPaintTime(item->EndTime().Value() + offset);
        // A to-do whose start and end are the same millisecond shows one time, even in the modes
        // for the end or for both.
        const bool point = item->IsToDo && DayPlannerSameMS(item->StartTime(), item->EndTime());
        if (ShowTimesMode() == stmStart || point)
            text.prepend(start + QStringLiteral(" "));
        else if (ShowTimesMode() == stmEnd)
            text.prepend(QStringLiteral("–") + end + QStringLiteral(" "));
        else if (ShowTimesMode() == stmStartEnd)
            text.prepend(start + QStringLiteral("–") + end + QStringLiteral(" "));
    }
    text += DayPaintNotesHead(item->Notes(), 2000);
    return text;
}

// Draws one timed item into the grid buffer in view coordinates. The steps build on each other:
// the text goes first, the scan finds where it ends, and the corner button, category marks and
// handler share what remains to its right.
void TSPDayPlanner::PaintTimedItem(QPainter& C, TSPDisplayItem* D, int ACol, const QRect& Content, int EndY) {
    QRect R;
    bool before, after;
    GetItemRect(D, ACol, 0, R, before, after);
    // Items outside the content are skipped, with one row of margin above. When only the active
    // hours are shown, an item that starts at or below their end is skipped too.
    if (!((!FShowActiveTimeOnly || R.y() < EndY) && DayPaintBottom(R) >= Content.y() - FRowHeight &&
          R.y() <= DayPaintBottom(Content)))
        return;
    TSPPlanItem* item = D->Item();
    const bool selected = IsItemSelected(item), highlighted = DisplayItemUnderMouse() == D;
    C.save();
    if (DoDrawItem(item, C, R, before, after, selected, highlighted, Content)) {
        C.restore();
        return;
    }
    const bool rtl = isRightToLeft();
    // Fixed pixels: the status strip keeps its width at every density.
    const QRect strip = rtl ? DayPaintRect(DayPaintRight(R) - 6, R.y(), DayPaintRight(R), DayPaintBottom(R))
                            : DayPaintRect(R.x(), R.y(), R.x() + 6, DayPaintBottom(R));
    QRect T = rtl ? DayPaintRect(R.x(), R.y(), strip.x(), DayPaintBottom(R)) : DayPaintRect(DayPaintRight(strip), R.y(), DayPaintRight(R), DayPaintBottom(R));
    DrawBusyBar(C, strip, item->BusyStatus(), item->Color());
    DayPaintFrame(C, strip, ToQColor(clGray));
    const TColor color = item->Color() == clNone ? clWhite : item->Color();
    C.fillRect(T, ToQColor(color));
    const bool darkItem = ColorLuminance(color) < 0.5;
    if (selected) {
        DayPaintFrame(C, R, ToQColor(clHighlight));
        DayPaintFrame(C, R.adjusted(1, 1, -1, -1), ToQColor(clHighlight));
    } else {
        // The frame goes around the status strip and the body together, so it has to follow the
        // filling of both.
        DayPaintFrame(C, R, ToQColor(clGray));
    }
    if (highlighted) DrawGlow(C, selected ? R.adjusted(2, 2, -2, -2) : R.adjusted(1, 1, -1, -1));
    T.adjust(2, 1, -2, -1);
    TSPCustomSource* source = Source();
    TImageList* images = source ? source->Images() : nullptr;
    if (source && source->InvertImages() && ((ColorLuminance(clWindow) > 0.5) != (ColorLuminance(color) > 0.5)))
        images = source->InvertImages();
    DrawItemIcons(T, images, &item->Icons(), false);
    T.adjust(0, 1, 0, -1);
    bool wordBreak = false;
    QString caption = TimedItemCaption(D, T.height(), wordBreak);
    item->DrawRect = T;
    QFont f = font();
    if (NewLook()) {
        int px = QFontInfo(f).pixelSize();
        // In the new look the font shrinks until one line fits the item, but not below 3 pixels.
        // The loop starts from the size in use, so the text does not grow.
        while (px > 3 && T.height() < DayPaintTextHeight(DayPaintPixelFont(font(), px)))
            --px;
        f = DayPaintPixelFont(font(), px);
    }
    C.setFont(f);
    C.setPen(darkItem ? Qt::white : Qt::black);
    if (item->Completion() == 100) {
        const bool isEvent = !item->Icons().HasIcon(22);
        const bool noStrike = isEvent ? DontStrikeCompleted() : DontStrikeCompletedNonEvents();
        caption = noStrike ? QStringLiteral("<font color=\"#808080\">") + caption + QStringLiteral("</font>")
                           : QStringLiteral("<s><font color=\"#808080\">") + caption + QStringLiteral("</font></s>");
    }
    item->DrawText = caption;
    const int flags = DT_EXPANDTABS | DT_EXTERNALLEADING | (wordBreak ? DT_WORDBREAK : 0) | (rtl ? DT_RIGHT : 0);
    const QColor background = ToQColor(color);
    // A lane too narrow for any text (a crowded day) shows none: laying the
    // caption out there would only cost.
    if (T.width() > 0 && T.height() > 0)
        DrawHighlightedTagText(C, caption, T, flags, FindText(), NewLook(), 0, 2, &background);
    QRect U = R.adjusted(0, 1, 0, -1);
    // The band for marks and free space near the bottom of the item. At normal density an item
    // ending at y 100 gets the band from 79 to 95.
    U.setTop(DayPaintBottom(U) - ScaleByDPI(16));
    U.translate(0, -ScaleByDPI(4));
    U.setRight(U.right() - 2);
    const QPoint origin = ContentRect().topLeft();
    // The buffer's first pixel is the top left corner of the content, so the scan needs that
    // corner as its origin. The inset of 2 skips the right side.
    ScanRestSpace(FContentBitmap, origin, U, 2);
    TImageList* buttons = CornerButtonImages();
    int markX = DayPaintRight(item->DrawRect);
    if (buttons && item->CornerButtonImageIndex() != -1 && T.height() >= buttons->Height()) {
        QRect B = DayPaintRect(DayPaintRight(item->DrawRect) - buttons->Width(), DayPaintBottom(item->DrawRect) - buttons->Height(),
                            DayPaintRight(item->DrawRect), DayPaintBottom(item->DrawRect));
        B.translate(-ScaleByDPI(3), -ScaleByDPI(3));
        if (B.x() < U.x()) {
            // The button would cover the text and is not drawn. Clearing its rect removes the one
            // from an earlier paint, and the empty U keeps the free-space handler from being
            // called.
            item->CornerButtonRect = QRect();
            U = QRect();
        } else {
            item->CornerButtonRect = B;
            if (OnDrawCornerButton)
                OnDrawCornerButton(this, buttons, item->CornerButtonImageIndex(), C, B.x(), B.y(), B.width(),
                                   B.height());
            else
                C.drawImage(B.topLeft(), buttons->Image(item->CornerButtonImageIndex()));
            U.setRight(std::min(U.right(), B.x()));
            // With a button, the category marks start at its left edge instead of at the edge of
            // the text area.
            markX = B.x();
        }
    } else {
        item->CornerButtonRect = QRect();
    }
    DrawCategoryMarks(C, item, darkItem, markX, DayPaintBottom(item->DrawRect) - ScaleByDPI(18) - 1,
                          DayPaintBottom(item->DrawRect) - ScaleByDPI(3) - 1, item->DrawRect.y() + ScaleByDPI(2), U, false);
    if (OnDrawRestSpace && U.width() > 0 && U.height() > 0) {
        U.setRight(U.right() - ScaleByDPI(3));
        if (U.width() > 0) {
            DrawingRestSpaceItem = D;
            OnDrawRestSpace(this, nullptr, -1, C, U.x(), U.y(), U.width(), U.height());
            DrawingRestSpaceItem = nullptr;
        }
    }
    DrawShadow(C, R);
    C.restore();
}

// Paints each column from back to front in the buffer: background, selection, row lines,
// separators, items. The result is copied to the screen in one step, and the marks of today and of
// the current time go on top of the copy.
void TSPDayPlanner::PaintContent(const QRect& Rect) {
    QPainter& screen = Canvas();
    const QRect client = ClientRect();
    const qreal dpr = devicePixelRatioF();
    // The extra 32 pixels spare a new buffer for small growth. At a pixel ratio of 1, one made for
    // a client width of 800 is 832 wide and serves widths from 800 to 832.
    const QSize want(client.width() + 32, client.height() + 32);
    const QSize have = FContentBitmap.isNull() ? QSize(0, 0) : (QSizeF(FContentBitmap.size()) / dpr).toSize();
    // Reused until the client outgrows it or shrinks by more than the margin.
    if (have.width() < client.width() || have.height() < client.height() || have.width() > want.width() ||
        have.height() > want.height()) {
        FContentBitmap = QImage((QSizeF(want) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        FContentBitmap.setDevicePixelRatio(dpr);
        ++FContentBitmapAllocations;
    }
    const bool custom = DarkStyleActive();
    const TColor grid = GridColor();
    const bool rtl = isRightToLeft();
    const int count = Columns().Count();
    const int top = Rect.y(), bottom = DayPaintBottom(Rect);
    const int today = TodayColumn();
    {
        // The block ends this painter before the buffer is copied to the screen.
        QPainter c(&FContentBitmap);
        // The shift lets columns, rows and items be painted with the same coordinates as on the
        // screen, although the buffer starts at the content's corner.
        c.translate(-Rect.x(), -Rect.y());
        c.setClipRect(Rect);
        c.setPen(QPen(ToQColor(clGray), 0));
        c.setFont(font());
        if (custom)
            c.fillRect(Rect, ToQColor(Color()));
        else
            FillGradient(c, Rect, clWhite, BlendColors(BlendColors(BackgroundColor(), clWhite), clWhite), true);
        const int firstHour = FirstCell() / RowsPerHour();
        const int mpr = MinutesPerRow();
        // Turns a minute of the day into a row counted from the first shown hour. With 30-minute
        // rows from 8 o'clock, 08:45 is 45 minutes in and gives row 1, or row 2 when rounded up.
        // The active start is rounded down and the end up, so a row that is partly active counts
        // as working time.
        auto rowOfMinute = [&](int Minutes, bool Up) {
            const int m = Minutes - firstHour * 60;
            return Up ? (m + mpr - 1) / mpr : m / mpr;
        };
        const int startMin = int(std::llrint(FActiveDayStart.Value() * 1440.0));
        const int endMin = int(std::llrint(FActiveDayEnd.Value() * 1440.0));
        const int startY = top + GetRowOffset(rowOfMinute(startMin, false));
        const int endY = top + GetRowOffset(rowOfMinute(endMin, true));
        const int dayEndY = top + GetRowOffset(rowOfMinute(1440, false));
        const int limitY = FShowActiveTimeOnly ? endY : dayEndY;
        const QRect sel = Selection();
        for (int i = 0; i < count; ++i) {
            const TSPPlannerColumn* col = Columns().Items(i);
            const TColor back = col->BackColor() != clNone ? col->BackColor() : BackgroundColor();
            const int L = col->Left(), R = col->Right();
            const TDateTime day = std::floor(FDate.Value()) + VisibleToReal(i);
            // The spans come from row positions that can lie outside the content after scrolling,
            // so they are cut to it, and a span with nothing left is dropped.
            auto fill = [&](int Y1, int Y2, bool Working) {
                const QRect r = DayPaintRect(L, std::max(Y1, top), R, std::min(Y2, bottom));
                if (r.height() > 0) FillCellBackground(c, r, back, Working, DitherBackground());
            };
            // A holiday has no working hours, so the whole column gets the other background.
            if (IsHolidayDate(day)) {
                fill(top, limitY, false);
            } else {
                fill(top, startY, false);
                fill(startY, endY, true);
                if (!FShowActiveTimeOnly) fill(endY, dayEndY, false);
            }
            if (NewLook() && TopRow() > 0) {
                const QRect g = DayPaintRect(L, top + 1, R, top + 9);
                // Reads back the background just painted, so the shading fades into the colour
                // really there, dithered or not. It must therefore follow the fills. Buffer pixels
                // count from the content's corner and in device pixels, hence the subtraction and
                // the factor.
                const TColor there = FromQColor(QColor(FContentBitmap.pixel(
                    int((std::min(L + 1, R - 1) - Rect.x()) * dpr), int(std::min(1, Rect.height() - 1) * dpr))));
                FillGradient(c, g, ScaleColor(there, custom ? 80 : 95), there, false);
            }
            // The rect is a run of cells, not a block: from column 1, row 10 to column 3, row 4 it
            // covers column 1 from row 10 down, all of column 2 and column 3 through row 4. The
            // cells are not marked while items are selected, and a top of -1 is not a row of the
            // grid.
            if (SelectedCount() == 0 && sel.top() >= 0 && i >= sel.left() && i <= sel.right()) {
                const int y1 = i == sel.left() ? top + GetRowOffset(sel.top()) : top;
                const int y2 = i == sel.right() ? top + GetRowOffset(sel.bottom() + 1) : top + GetRowOffset(RowCount());
                const QRect r = DayPaintRect(L, std::max(y1, top), R, std::min(y2, bottom));
                if (r.height() > 0) c.fillRect(r, ToQColor(SelectionColor()));
            }
            int lineL = L, lineR = R;
            if (!NewLook()) {
                const QRect white = rtl ? DayPaintRect(R - 5, top, R, bottom) : DayPaintRect(L, top, L + 5, bottom);
                c.fillRect(white, Qt::white);
                DayPaintLine(c, rtl ? R - 6 : L + 5, top, rtl ? R - 6 : L + 5, bottom, ToQColor(clGray));
                if (rtl) {
                    lineR = R - 6;
                    if (i < count - 1) lineL = L + 1;
                } else {
                    lineL = L + 6;
                    if (i < count - 1) lineR = R - 1;
                }
            }
            for (int r = TopRow(); r < RowCount(); ++r) {
                const int y = top + GetRowOffset(r + 1) - 1;
                if (y > limitY || y >= bottom) break;
                // Tests the minute at which the row ends. With rows of 30 minutes from 8 o'clock,
                // row 1 ends at 540, a full hour, and row 0 at 510, which is not.
                const bool hour = (firstHour * 60 + (r + 1) * mpr) % 60 == 0;
                if (NewLook() && !hour) {
                    TColor dot;
                    if (!custom)
                        dot = BlendColors(BlendColors(BlendColors(back, clWhite), clWhite), 0xC0C0C0);
                    else if (!IsDarkStyle())
                        dot = BlendColors(back, grid);
                    else
                        dot = back == clBlack ? grid : BlendColors(BlendColors(back, grid), clBlack);
                    DayPaintDottedLine(c, lineL, lineR - 1, y, ToQColor(dot));
                } else {
                    FillTintedBackground(c, DayPaintRect(lineL, y, lineR, y + 1), back, hour, DitherBackground());
                }
            }
            if (i < count - 1) {
                const int x = rtl ? L : R - 1;
                DayPaintLine(c, x, top, x, bottom, ToQColor(NewLook() ? grid : clGray));
            }
            if (NewLook() && count > 1 && i == today) {
                const QColor accent = ToQColor(AccentColor());
                DayPaintLine(c, L, top, L, bottom, accent);
                const int x = i == count - 1 ? R - 1 : R - 2;
                DayPaintLine(c, x, top, x, bottom, accent);
            }
            // The lists are filled apart from the columns, so a column without a list of its own
            // is left empty.
            if (i < int(FItemLists.size())) {
                TSPDisplayItems* list = FItemLists[size_t(i)].get();
                for (int k = 0; k < list->Count(); ++k)
                    PaintTimedItem(c, list->Items(k), i, Rect, endY);
            }
        }
    }
    // The source rect counts in the image's own pixels, hence the pixel ratio. The buffer is
    // larger than the content, and only the part painted above is copied.
    screen.drawImage(Rect.topLeft(), FContentBitmap, QRectF(0, 0, Rect.width() * dpr, Rect.height() * dpr));
    if (NewLook()) DayPaintLine(screen, Rect.x(), top, DayPaintRight(Rect), top, ToQColor(grid));
    if (today >= 0 && today < count) {
        const TSPPlannerColumn* col = Columns().Items(today);
        if (!NewLook()) {
            DayPaintLine(screen, col->Left(), top, col->Left(), bottom, ToQColor(0x1193EE));
            DayPaintLine(screen, col->Right() - 1, top, col->Right() - 1, bottom, ToQColor(0x1193EE));
        } else {
            int y = 0;
            // The time line is drawn on the screen and not into the buffer, so it lies over the
            // items. A dotted line runs from the first column up to today, and a solid bar of
            // twice the thickness crosses today's column.
            if (CurrentTimeY(top, y)) {
                const QColor accent = ToQColor(AccentColor());
                const int first = Columns().Items(0)->Left() - 1;
                const int thick = ScaleByDPI(1);
                screen.save();
                screen.setClipRect(Rect);
                for (int k = 0; k < thick; ++k) {
                    QPen pen(accent, 1, Qt::DotLine);
                    screen.setPen(pen);
                    if (col->Left() > first) screen.drawLine(first, y + k, col->Left() - 1, y + k);
                }
                const int right = today == count - 1 ? col->Right() : col->Right() - 1;
                screen.fillRect(DayPaintRect(col->Left(), y, right, y + ScaleByDPI(2)), accent);
                screen.restore();
            }
        }
    }
    // Drawn last, so that the marks collected for items that did not fit lie over the finished
    // grid. PaintAllDayItems() empties and refills that collection, so the strip has to be painted
    // before the content for its marks to be current.
    PaintMoreRects();
}
