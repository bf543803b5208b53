#pragma once
// The program's colour values, as settings and caption markup keep them: an
// RGB value 0x00BBGGRR, a system colour 0xFF000000 | index that the user
// interface resolves from its palette when drawing (so a theme change
// recolours it), clNone and clDefault. No Qt: any layer may use them; the
// palette half lives in ui/foundation/SystemColors.h.

#include <cstdint>

using TColor = std::int32_t;

constexpr TColor SystemColor(int Index) {
    return TColor(0xFF000000u | std::uint32_t(Index));
}
constexpr TColor RGBColor(int R, int G, int B) {
    return TColor(std::uint32_t(R & 0xFF) | (std::uint32_t(G & 0xFF) << 8) | (std::uint32_t(B & 0xFF) << 16));
}

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);

constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clMaroon = RGBColor(128, 0, 0);
constexpr TColor clGreen = RGBColor(0, 128, 0);
constexpr TColor clOlive = RGBColor(128, 128, 0);
constexpr TColor clNavy = RGBColor(0, 0, 128);
constexpr TColor clPurple = RGBColor(128, 0, 128);
constexpr TColor clTeal = RGBColor(0, 128, 128);
constexpr TColor clGray = RGBColor(128, 128, 128);
constexpr TColor clSilver = RGBColor(192, 192, 192);
constexpr TColor clRed = RGBColor(255, 0, 0);
constexpr TColor clLime = RGBColor(0, 255, 0);
constexpr TColor clYellow = RGBColor(255, 255, 0);
constexpr TColor clBlue = RGBColor(0, 0, 255);
constexpr TColor clFuchsia = RGBColor(255, 0, 255);
constexpr TColor clAqua = RGBColor(0, 255, 255);
constexpr TColor clWhite = RGBColor(255, 255, 255);
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = RGBColor(192, 220, 192);
constexpr TColor clSkyBlue = RGBColor(166, 202, 240);
constexpr TColor clCream = RGBColor(255, 251, 240);
constexpr TColor clMedGray = RGBColor(160, 160, 164);

constexpr bool IsSystemColor(TColor Color) {
    return (std::uint32_t(Color) & 0xFF000000u) == 0xFF000000u;
}
constexpr int RedOf(TColor C) {
    return int(std::uint32_t(C) & 0xFF);
}
constexpr int GreenOf(TColor C) {
    return int((std::uint32_t(C) >> 8) & 0xFF);
}
constexpr int BlueOf(TColor C) {
    return int((std::uint32_t(C) >> 16) & 0xFF);
}

// How a system colour becomes an RGB value below the user interface: the
// user interface installs its palette lookup at start-up; without one the
// window is white and the other system colours black.
using TSystemColorResolver = TColor (*)(TColor Color);
void SetSystemColorResolver(TSystemColorResolver Resolver);
// The RGB value of any colour; clNone reads as clWindow.
TColor ResolveColor(TColor Color);
