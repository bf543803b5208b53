/*
 * Resolves the program's colour values to RGB and does the channel arithmetic on them. ColorToRGB
 * is the common gate: the functions that compute with a TColor pass it through there first, so a
 * system colour is looked up in the application palette at each call and follows a palette change.
 * The results are plain RGB values and no longer follow the palette. Initialising the file's
 * statics also registers ColorToRGB as the resolver that the core's colour code calls.
 */
#include "ui/foundation/SystemColors.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace {

// An index without a case of its own gets the window colour, so there is an answer for every value
// of the low byte.
QColor PaletteColor(int Index) {
    const QPalette P = QApplication::palette();
    switch (Index) {
    case 0:
        return P.color(QPalette::Mid);
    case 1:
    case 12:
        return P.color(QPalette::Dark);
    case 2:
    case 27:
    case 29:
        return P.color(QPalette::Highlight);
    case 3:
    case 28:
        return P.color(QPalette::Mid);
    case 7:
        return P.color(QPalette::WindowText);
    case 9:
        return P.color(QPalette::HighlightedText);
    case 11:
        return P.color(QPalette::Button);
    case 19:
        return P.color(QPalette::Disabled, QPalette::WindowText);
    case 26:
        return P.color(QPalette::Link);
    case 5:
        return P.color(QPalette::Base);
    case 6:
        return P.color(QPalette::Shadow);
    case 8:
        return P.color(QPalette::Text);
    case 13:
        return P.color(QPalette::Highlight);
    case 14:
        return P.color(QPalette::HighlightedText);
    case 15:
        return P.color(QPalette::Button);
    case 16:
        return P.color(QPalette::Dark);
    case 17:
        return P.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return P.color(QPalette::ButtonText);
    case 20:
        return P.color(QPalette::Light);
    case 21:
        return P.color(QPalette::Shadow);
    case 22:
        return P.color(QPalette::Midlight);
    case 23:
        return P.color(QPalette::ToolTipText);
    case 24:
        return P.color(QPalette::ToolTipBase);
    default:
        return P.color(QPalette::Window);
    }
}

// Colour arithmetic below the user interface resolves system colours here.
[[maybe_unused]] const bool SystemColorsResolverInstalled = (SetSystemColorResolver(&ColorToRGB), true);

} // namespace

// Of a plain colour the low 24 bits are kept; of a system colour the low byte is the index for
// PaletteColor.
TColor ColorToRGB(TColor Color) {
    if (!IsSystemColor(Color)) return Color & 0xFFFFFF;
    return FromQColor(PaletteColor(Color & 0xFF));
}

QColor ToQColor(TColor Color) {
    const TColor C = ColorToRGB(Color);
    return QColor(RedOf(C), GreenOf(C), BlueOf(C));
}

TColor FromQColor(const QColor& Color) {
    return RGBColor(Color.red(), Color.green(), Color.blue());
}

// Clamping loses information: a channel of 230 shifted by 40 stops at 255, and shifting back by 40
// gives 215.
TColor ShiftColor(TColor Color, int N) {
    const TColor C = ColorToRGB(Color);
    auto f = [N](int v) { return std::clamp(v + N, 0, 255); };
    return RGBColor(f(RedOf(C)), f(GreenOf(C)), f(BlueOf(C)));
}

double Luminance(TColor Color) {
    const TColor C = ColorToRGB(Color);
    return (0.299 * RedOf(C) + 0.587 * GreenOf(C) + 0.114 * BlueOf(C)) / 255.0;
}

// Each half is cut before the sum, so two channels of 255 would give 127 + 127 = 254. The early
// return keeps equal colours from darkening by one.
TColor AverageColor(TColor C1, TColor C2) {
    const TColor A = ColorToRGB(C1), B = ColorToRGB(C2);
    if (A == B) return A;
    return RGBColor(RedOf(A) / 2 + RedOf(B) / 2, GreenOf(A) / 2 + GreenOf(B) / 2,
                    BlueOf(A) / 2 + BlueOf(B) / 2);
}

// 100 leaves the colour as it is; 150 takes a channel of 200 to 300, clamped to 255. At 50 percent
// a channel of 5 gives 2.5 and becomes 2, one of 7 gives 3.5 and becomes 4.
TColor ScaleColor(TColor Color, int Percent) {
    const TColor C = ColorToRGB(Color);
    // Halves to even, as all layout and colour arithmetic of the program.
    auto f = [Percent](int v) { return std::clamp(int(std::nearbyint(v * Percent / 100.0)), 0, 255); };
    return RGBColor(f(RedOf(C)), f(GreenOf(C)), f(BlueOf(C)));
}

// W 255 gives C1 and W 0 gives C2. With W 51 the weight is 0.2, so channels 200 and 100 blend to
// 40 + 80 = 120.
TColor BlendColor(TColor C1, TColor C2, int W) {
    const TColor A = ColorToRGB(C1), B = ColorToRGB(C2);
    const double w = W / 255.0;
    auto f = [w](int a, int b) { return std::clamp(int(std::lround(w * a + (1 - w) * b)), 0, 255); };
    return RGBColor(f(RedOf(A), RedOf(B)), f(GreenOf(A), GreenOf(B)), f(BlueOf(A), BlueOf(B)));
}

bool SimilarColors(TColor C1, TColor C2) {
    const QColor A = ToQColor(C1), B = ToQColor(C2);
    // Qt reports hue -1 for greys; raising it to 0 lets a grey take part in the comparison with
    // hue 0.
    const double ha = std::max(0.0, double(A.hslHueF())), hb = std::max(0.0, double(B.hslHueF()));
    return std::abs(ha - hb) < 0.08 && std::abs(A.lightnessF() - B.lightnessF()) < 0.23;
}

TColor ComplementColor(TColor Color) {
    const QColor C = ToQColor(Color);
    // Half a turn round the colour circle, wrapped by fmod: hue 0.7 becomes 1.2 and then 0.2. A
    // grey counts as hue 0 and so gives 0.5.
    const double hue = std::fmod(std::max(0.0, double(C.hslHueF())) + 0.5, 1.0);
    return FromQColor(QColor::fromHslF(float(hue), 1.0f, 140.0f / 255.0f));
}

bool UsesDarkStyle() {
    return Luminance(FromQColor(QApplication::palette().color(QPalette::Window))) < 0.5;
}

TColor StyleColor(TStyleColor Color) {
    const QPalette P = QApplication::palette();
    switch (Color) {
    case scGrid:
        return FromQColor(P.color(QPalette::Mid));
    case scCategoryButtonsGradientEnd:
        return RGBColor(255, 214, 214);
    case scCategoryPanelGroup:
        return FromQColor(P.color(QPalette::Link));
    }
    return FromQColor(P.color(QPalette::Mid));
}
