/*
 * Computes the shared colours from the active style and paints fills, shadows, marks, icons and
 * edges with them straight onto the caller's painter. The style is asked again on every call, so a
 * style change shows at the next repaint without any reset. The two background fills either lay a
 * checkerboard with the raw colour or fill plainly with the colour their matching colour function
 * returns. Shadow tiles, checkerboard, glow and more-mark come from one lazily built image set
 * that is not changed after its construction.
 */
#include "modules/calendarviews/PlannerDrawing.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/TagsList.h"
#include "modules/calendarviews/PlanIcons.h"
#include "modules/calendarviews/PlanTypes.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"

#include <QBitmap>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <array>
#include <cmath>

namespace {

// The shared images, made on first use and kept for the program's life.
struct PlannerDrawingImages {
    std::array<QImage, 5> Shadow;  // top-right, right, bottom-right, bottom, bottom-left
    QBitmap Checkerboard;
    QImage Glow;
    QImage More;

    PlannerDrawingImages() {
        // Indexed as tile, row, column. The values fade away from the rectangle: the right edge
        // runs 90, 68, 34, 11 outwards, and the corner tiles rise to 80 where they meet an edge
        // tile, so the joins do not show.
        static const int alpha[5][4][4] = {
            {{10, 7, 4, 1}, {30, 22, 11, 4}, {60, 45, 22, 7}, {80, 60, 30, 10}},
            {{90, 68, 34, 11}, {90, 68, 34, 11}, {90, 68, 34, 11}, {90, 68, 34, 11}},
            {{80, 60, 30, 10}, {60, 45, 22, 7}, {30, 22, 11, 4}, {10, 7, 4, 1}},
            {{90, 90, 90, 90}, {68, 68, 68, 68}, {34, 34, 34, 34}, {11, 11, 11, 11}},
            {{10, 30, 60, 80}, {7, 22, 45, 60}, {4, 11, 22, 30}, {1, 4, 7, 10}},
        };
        for (int k = 0; k < 5; ++k) {
            QImage tile(4, 4, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    tile.setPixel(x, y, qRgba(0, 0, 0, alpha[k][y][x]));
            Shadow[size_t(k)] = tile;
        }
        // Set bits take the brush (font) colour: where x and y differ in parity.
        QImage bits(8, 8, QImage::Format_Mono);
        bits.setColor(0, qRgb(255, 255, 255));
        bits.setColor(1, qRgb(0, 0, 0));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                bits.setPixel(x, y, (x + y) % 2);
        Checkerboard = QBitmap::fromImage(bits);
        // A resource that cannot be loaded leaves a null image here, which DrawGlow and
        // DrawMoreArrow test for before they draw.
        Glow = QImage(QStringLiteral(":/calendarviews/SPGLOW")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        More = QImage(QStringLiteral(":/calendarviews/SPMORELTR")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

// The set holds a QBitmap, so the first call must come after the GUI application object exists. A
// static object at namespace scope would be built too early.
PlannerDrawingImages& PlannerImages() {
    static PlannerDrawingImages images;
    return images;
}

void PlannerDrawingFill(QPainter& Canvas, const QRect& Rect, TColor Color) {
    Canvas.fillRect(Rect, ToQColor(Color));
}

} // namespace

bool IsDarkStyle() {
    return DarkStyleActive() && ColorLuminance(clWindow) < 0.5;
}

TColor BlendColors(TColor C1, TColor C2) {
    if (C1 == C2) return C1;
    return AverageColor(C1, C2);
}

TColor SelectionColor() {
    return IsDarkStyle() ? TColor(0x9D5B26) : TColor(0xF9ECE0);
}

TColor AccentColor() {
    return IsDarkStyle() ? TColor(0xE4AF78) : TColor(0xD37935);
}

TColor BarTextColor() {
    return IsDarkStyle() ? TColor(0xF4F4F4) : TColor(0x5C5E60);
}

// Works one UTF-16 unit at a time, so the length never changes. For example "o'neil (new)" becomes
// "O'Neil (New)". A tab or a closing bracket is no separator, so a letter right after one is
// lowered.
QString CapitalizeWords(const QString& Text) {
    static const QString separators = QStringLiteral(" \"'(,-./<[\\{|");
    QString out = Text;
    bool start = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        out[i] = start ? c.toUpper() : c.toLower();
        start = separators.contains(c);
    }
    return out;
}

void FillGradient(QPainter& Canvas, const QRect& Rect, TColor Color1, TColor Color2, bool Horizontal) {
    if (Rect.isEmpty()) return;
    const QPointF from(Rect.left(), Rect.top());
    // The end point lies one past the last pixel, because QRect::right() is left + width - 1.
    const QPointF to = Horizontal ? QPointF(Rect.left() + Rect.width(), Rect.top())
                                  : QPointF(Rect.left(), Rect.top() + Rect.height());
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, ToQColor(Color1));
    gradient.setColorAt(1, ToQColor(Color2));
    Canvas.fillRect(Rect, gradient);
}

void DrawShadow(QPainter& Canvas, const QRect& Rect) {
    const auto& tiles = PlannerImages().Shadow;
    // R and B are the first column and row outside Rect, so the shadow covers nothing of it. A 100
    // by 50 rectangle at (10, 20) gives R = 110 and B = 70: corners at (110, 20), (110, 70) and
    // (10, 70), a right edge 46 high from y = 24 and a bottom edge 96 wide from x = 14.
    const int L = Rect.left(), T = Rect.top(), R = Rect.left() + Rect.width(), B = Rect.top() + Rect.height();
    Canvas.drawImage(QPoint(R, T), tiles[0]);
    // The stretched edges need room beside the corners.
    if (B - T - 4 > 0) Canvas.drawImage(QRect(R, T + 4, 4, B - T - 4), tiles[1]);
    Canvas.drawImage(QPoint(R, B), tiles[2]);
    if (R - L - 4 > 0) Canvas.drawImage(QRect(L + 4, B, R - L - 4, 4), tiles[3]);
    Canvas.drawImage(QPoint(L, B), tiles[4]);
}

void DrawGlow(QPainter& Canvas, const QRect& Rect) {
    const QImage& glow = PlannerImages().Glow;
    // The glow is stretched in width only and keeps its own height along the bottom, so a lower
    // rectangle gets none.
    if (glow.isNull() || Rect.height() < glow.height()) return;
    Canvas.drawImage(QRect(Rect.left(), Rect.top() + Rect.height() - glow.height(), Rect.width(), glow.height()),
                     glow);
}

void DrawMoreArrow(QPainter& Canvas, const QRect& Rect, bool RightToLeft) {
    const QImage& more = PlannerImages().More;
    if (more.isNull()) return;
    const int w = ScaleByDPI(more.width()), h = ScaleByDPI(more.height());
    const int bottom = Rect.top() + Rect.height();
    const int x = RightToLeft ? Rect.left() + Rect.width() - w : Rect.left();
    // The size follows the DPI scale, while the gap of 2 below the mark stays in plain pixels.
    Canvas.drawImage(QRect(x, bottom - h - 2, w, h), more);
}

void DrawBarArrows(QPainter& Canvas, const QRect& Rect, bool Up, bool Down, bool RightBar) {
    const int x = RightBar ? Rect.left() : Rect.left() + Rect.width() - 21;
    // Read from the resources at every draw, as the images are small.
    if (Up)
        Canvas.drawImage(QPoint(x, Rect.top()),
                         QImage(RightBar ? QStringLiteral(":/calendarviews/SPBARUPRIGHT")
                                         : QStringLiteral(":/calendarviews/SPBARUPLEFT")));
    if (Down)
        Canvas.drawImage(QPoint(x, Rect.top() + Rect.height() - 8),
                         QImage(RightBar ? QStringLiteral(":/calendarviews/SPBARDOWNRIGHT")
                                         : QStringLiteral(":/calendarviews/SPBARDOWNLEFT")));
}

// Color counts only for statuses other than free and out of office; a status unknown here is
// painted like a busy one.
void DrawBusyBar(QPainter& Canvas, const QRect& Rect, int BusyStatus, TColor Color) {
    TColor fill;
    if (BusyStatus == bsFree)
        fill = 0xFFFFFF;
    else if (BusyStatus == bsOutOfOffice)
        fill = 0x0000FF;
    else
        fill = Color == clNone ? TColor(0x008000) : ScaleColor(Color, 80);
    PlannerDrawingFill(Canvas, Rect, fill);
}

void FillCheckerboard(QPainter& Canvas, const QRect& Rect, TColor FontColor, TColor Background) {
    Canvas.save();
    // In opaque mode the clear bits of the bitmap brush are painted with the background colour;
    // otherwise they would leave the old pixels showing. The save and restore keep this mode and
    // the brush origin from the caller's later drawing.
    Canvas.setBackgroundMode(Qt::OpaqueMode);
    Canvas.setBackground(ToQColor(Background));
    // Aligned to the client origin, so neighbouring cells continue the pattern.
    Canvas.setBrushOrigin(0, 0);
    Canvas.fillRect(Rect, QBrush(ToQColor(FontColor), PlannerImages().Checkerboard));
    Canvas.restore();
}

TColor CellBackgroundColor(TColor Color, bool Active) {
    if (IsDarkStyle()) {
        // Black blended with black stays black, so it takes system colours that still tell active
        // from inactive.
        if (Color == 0) return Active ? clWindow : clBtnFace;
        TColor c = BlendColors(BlendColors(Color, clBlack), clBlack);
        if (!Active) c = BlendColors(c, clBlack);
        return c;
    }
    // White needs its own pair for the same reason: blending it with white would make both states
    // equal. ColorToRGB lets a system colour that resolves to white count too.
    if (ColorToRGB(Color) == clWhite) return Active ? clWhite : TColor(0xF1F1F1);
    // Two blends leave a quarter of Color, and the third for an active cell leaves an eighth. The
    // dark branch goes the other way, with the inactive cell getting the extra blend.
    TColor c = BlendColors(BlendColors(Color, clWhite), clWhite);
    if (Active) c = BlendColors(c, clWhite);
    return c;
}

void FillCellBackground(QPainter& Canvas, const QRect& Rect, TColor Color, bool Active, bool Hatched) {
    if (Hatched)
        FillCheckerboard(Canvas, Rect, Active ? clWhite : clBtnShadow, Color);
    else
        PlannerDrawingFill(Canvas, Rect, CellBackgroundColor(Color, Active));
}

TColor TintedBackgroundColor(TColor Color, bool Selected) {
    if (!DarkStyleActive()) {
        // A channel of 0 ends near 191 unselected and near 144 selected, since the selected blend
        // brings Color back before the grey is mixed in. Selected has no effect in the two custom
        // style branches below.
        TColor d = BlendColors(BlendColors(Color, clWhite), clWhite);
        if (Selected) d = BlendColors(d, Color);
        return BlendColors(d, 0xC0C0C0);
    }
    if (IsDarkStyle()) {
        if (Color == 0) return StyleColor(scGrid);
        return BlendColors(BlendColors(Color, StyleColor(scGrid)), clBlack);
    }
    return BlendColors(Color, StyleColor(scGrid));
}

void FillTintedBackground(QPainter& Canvas, const QRect& Rect, TColor Color, bool Selected, bool Hatched) {
    if (Hatched)
        FillCheckerboard(Canvas, Rect, Selected ? clBlack : clGray, Color);
    else
        PlannerDrawingFill(Canvas, Rect, TintedBackgroundColor(Color, Selected));
}

void DrawItemIcons(QPainter& Canvas, QRect& R, TImageList* Images, const TSPPlanIcons* Icons, bool AtEnd,
                   const TSPIconDrawEvent& OnDrawIcon, QObject* Sender) {
    if (!Images || !Icons || Images->Count() == 0) return;
    const int w = Images->Width(), h = Images->Height();
    const int left = R.left(), top = R.top(), right = R.left() + R.width(), bottom = R.top() + R.height();
    // With room for two icon heights the icons stack in columns; otherwise they form one
    // vertically centred row. With 16-pixel icons at unscaled size, a 40-pixel height at top 0
    // puts icons at 2 and 20, and the third would end at 54, so it starts the next column at 2.
    const bool tall = bottom - top >= 2 * h;
    const int centred = (top + bottom - h + 1) / 2;
    int edge = AtEnd ? right : left;
    int cellLeft = AtEnd ? right - w : left;
    int previousBottom = top;
    bool first = true;
    for (int k = 0; k < Icons->Count(); ++k) {
        const int index = Icons->Items(k);
        // Invalid indexes are dropped before they take a slot, so they leave no gap.
        if (index < 0 || index >= Images->Count()) continue;
        int iconTop = (first && !tall) ? centred : previousBottom + ScaleByDPI(6) - 4;
        if (!first && iconTop + h >= bottom) {
            iconTop = tall ? top + ScaleByDPI(6) - 4 : centred;
            cellLeft += AtEnd ? -w : w;
        }
        first = false;
        previousBottom = iconTop + h;
        // An icon that does not fit is passed over without moving edge, so R gives up only the
        // space of drawn icons.
        if (cellLeft + w > right - ScaleByDPI(12) || cellLeft < left) continue;
        edge = AtEnd ? cellLeft : cellLeft + w;
        // The source rectangle is cut to the same height, so an icon reaching past the bottom is
        // cropped, not squeezed.
        const int drawnHeight = std::min(h, bottom - iconTop);
        if (OnDrawIcon)
            OnDrawIcon(Sender, Images, index, Canvas, cellLeft, iconTop, w, drawnHeight);
        else
            Canvas.drawImage(QRect(cellLeft, iconTop, w, drawnHeight), Images->Image(index),
                             QRect(0, 0, w, drawnHeight));
    }
    // The gap is taken even when every index was skipped, while the early return leaves R
    // untouched. The limits let R shrink to zero width but not below, and the final - 1 is there
    // because setRight takes the last pixel inside.
    if (AtEnd)
        R.setRight(std::max(edge - ScaleByDPI(1), left) - 1);
    else
        R.setLeft(std::min(edge + ScaleByDPI(2), right));
}

void DrawEdge(QPainter& Canvas, const QRect& Rect, TEdgeKind Kind, int Sides) {
    if (Rect.isEmpty()) return;
    const QColor light = ToQColor(clBtnHighlight), dark = ToQColor(clBtnShadow);
    // Right and bottom are drawn last, so where they share a corner pixel with the left or top
    // line, their colour wins.
    auto line = [&](const QRect& R, const QColor& TopLeft, const QColor& BottomRight) {
        const int l = R.left(), t = R.top(), r = R.right(), b = R.bottom();
        if (Sides & esLeft) Canvas.fillRect(QRect(l, t, 1, R.height()), TopLeft);
        if (Sides & esTop) Canvas.fillRect(QRect(l, t, R.width(), 1), TopLeft);
        if (Sides & esRight) Canvas.fillRect(QRect(r, t, 1, R.height()), BottomRight);
        if (Sides & esBottom) Canvas.fillRect(QRect(l, b, R.width(), 1), BottomRight);
    };
    switch (Kind) {
    case ekRaisedInner:
        line(Rect, light, dark);
        break;
    case ekSunkenOuter:
        line(Rect, dark, light);
        break;
    case ekEtched: {
        line(Rect, dark, light);
        // Only the drawn sides move in, so the second line lies directly beside the first and the
        // lines still reach the full length on open sides. With esBottom alone on rows 0 to 19,
        // row 19 is light and row 18 dark.
        const QRect inner = Rect.adjusted((Sides & esLeft) ? 1 : 0, (Sides & esTop) ? 1 : 0,
                                          (Sides & esRight) ? -1 : 0, (Sides & esBottom) ? -1 : 0);
        line(inner, light, dark);
        break;
    }
    }
}
