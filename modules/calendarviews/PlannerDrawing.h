#pragma once
// The colour rules and drawing routines the calendar views share, so that
// they look alike in the light and the dark style. Colours are the program's
// TColor values; images (glow, arrows, shadow tiles, the checkerboard) are
// made once per program.

#include "core/utils/Colors.h"

#include <QRect>
#include <QString>
#include <functional>

class QObject;
class QPainter;
class TImageList;
class TSPPlanIcons;

// Lets the host draw an icon (item icon, corner button, the space after a caption).
using TSPIconDrawEvent = std::function<void(QObject* Sender, TImageList* AImages, int AIndex, QPainter& ACanvas,
                                            int ALeft, int ATop, int AWidth, int AHeight)>;

// A custom (non-system) style is active and the window is dark.
bool IsDarkStyle();
// C1 when equal (a system colour stays unconverted), else the channel average.
TColor BlendColors(TColor C1, TColor C2);
TColor SelectionColor();
TColor AccentColor();
TColor BarTextColor();
inline int SignOf(int N) {
    return N < 0 ? -1 : 1;
}
// Upper case after a separator and at the start, lower case elsewhere.
QString CapitalizeWords(const QString& Text);
// The first N characters of a bar's caption markup, fewer where N would
// split a surrogate pair, a tag or an entity.
QString BarItemCaptionPrefix(const QString& Caption, qsizetype N);

void FillGradient(QPainter& Canvas, const QRect& Rect, TColor Color1, TColor Color2, bool Horizontal);
// A 4-pixel soft shadow right of and below Rect.
void DrawShadow(QPainter& Canvas, const QRect& Rect);
void DrawGlow(QPainter& Canvas, const QRect& Rect);
// The default more-items mark at the cell's bottom-left (bottom-right when right to left).
void DrawMoreArrow(QPainter& Canvas, const QRect& Rect, bool RightToLeft);
void DrawBarArrows(QPainter& Canvas, const QRect& Rect, bool Up, bool Down, bool RightBar);
void DrawBusyBar(QPainter& Canvas, const QRect& Rect, int BusyStatus, TColor Color);
void FillCellBackground(QPainter& Canvas, const QRect& Rect, TColor Color, bool Active, bool Hatched);
void FillTintedBackground(QPainter& Canvas, const QRect& Rect, TColor Color, bool Selected, bool Hatched);
// Lays the item's icons out at the start (or end) of R and shrinks R by
// the space used; OnDrawIcon, when set, draws each icon instead.
void DrawItemIcons(QPainter& Canvas, QRect& R, TImageList* Images, const TSPPlanIcons* Icons, bool AtEnd,
                   const TSPIconDrawEvent& OnDrawIcon, QObject* Sender);

// The colours a fill leaves, for callers that paint with them.
TColor CellBackgroundColor(TColor Color, bool Active);
TColor TintedBackgroundColor(TColor Color, bool Selected);
// Fills Rect with the checkerboard: FontColor on its black pixels, Background on its white ones.
void FillCheckerboard(QPainter& Canvas, const QRect& Rect, TColor FontColor, TColor Background);

// Raised, sunken and etched edges of owner-drawn areas, in the button
// face's light and shadow colours.
enum TEdgeKind { ekRaisedInner, ekSunkenOuter, ekEtched };
enum TEdgeSides { esLeft = 1, esTop = 2, esRight = 4, esBottom = 8 };
void DrawEdge(QPainter& Canvas, const QRect& Rect, TEdgeKind Kind, int Sides);
