#pragma once
// Colour values in the form the tab controls keep them: an RGB value
// (0x00BBGGRR) or a system colour (0xFF000000 | index) that is resolved from
// the application's palette when it is drawn, so that a theme change recolours
// every control that keeps the system colour. Also the colour arithmetic the
// owner-drawn controls share.

#include <QColor>
#include <cstdint>

using TColor = std::int32_t;

constexpr TColor SystemColor(int Index) {
    return TColor(0xFF000000u | std::uint32_t(Index));
}
constexpr TColor RGBColor(int R, int G, int B) {
    return TColor(std::uint32_t(R & 0xFF) | (std::uint32_t(G & 0xFF) << 8) | (std::uint32_t(B & 0xFF) << 16));
}

constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clWhite = RGBColor(255, 255, 255);
constexpr TColor clGray = RGBColor(128, 128, 128);
constexpr TColor clYellow = RGBColor(255, 255, 0);

inline bool IsSystemColor(TColor Color) {
    return (std::uint32_t(Color) & 0xFF000000u) == 0xFF000000u;
}
// The RGB value of a colour; system colours come from the application palette.
TColor ColorToRGB(TColor Color);
QColor ToQColor(TColor Color);
TColor FromQColor(const QColor& Color);
inline int RedOf(TColor C) {
    return int(std::uint32_t(C) & 0xFF);
}
inline int GreenOf(TColor C) {
    return int((std::uint32_t(C) >> 8) & 0xFF);
}
inline int BlueOf(TColor C) {
    return int((std::uint32_t(C) >> 16) & 0xFF);
}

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
