#pragma once
// The palette half of the program's colour values (core/utils/Colors.h):
// system colours resolved from the application's palette when drawn, the
// conversions to and from QColor, and the colour arithmetic the owner-drawn
// controls share.

#include "core/utils/Colors.h"

#include <QColor>

// The RGB value of a colour; system colours come from the application palette.
TColor ColorToRGB(TColor Color);
QColor ToQColor(TColor Color);
TColor FromQColor(const QColor& Color);

// Each channel + N, clamped to 0..255.
TColor ShiftColor(TColor Color, int N);
inline TColor Lighter(TColor Color, int N) {
    return ShiftColor(Color, N);
}
inline TColor Darker(TColor Color, int N) {
    return ShiftColor(Color, -N);
}
// (0.299 R + 0.587 G + 0.114 B) / 255.
double Luminance(TColor Color);
// Equal colours give the colour; otherwise each channel is c1 div 2 + c2 div 2.
TColor AverageColor(TColor C1, TColor C2);
TColor ScaleColor(TColor Color, int Percent);
// C1 over C2 with weight W out of 255.
TColor BlendColor(TColor C1, TColor C2, int W);
// Hues closer than 0.08 and lightnesses closer than 0.23.
bool SimilarColors(TColor C1, TColor C2);
// The opposite hue at full saturation and lightness 140/255.
TColor ComplementColor(TColor Color);
// The palette in use is a dark one (window colour of luminance below 0.5).
bool UsesDarkStyle();

// Colours of the active style that have no system colour: the grid lines of
// owner-drawn views, the end of the category buttons' gradient, and group
// captions and links in the category panel.
enum TStyleColor { scGrid, scCategoryButtonsGradientEnd, scCategoryPanelGroup };
TColor StyleColor(TStyleColor Color);
