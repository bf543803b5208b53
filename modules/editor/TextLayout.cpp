#include "modules/editor/TextLayout.h"

#include <algorithm>
#include <cmath>

int RoundEven(double Value) {
    return int(std::nearbyint(Value));
}

TTextLayout ComputeMargins(const TTextLayoutInput& In) {
    TTextLayout L;
    const int Z = std::clamp(In.Zoom, 10, 500);
    const int P = In.PixelsPerInch > 0 ? In.PixelsPerInch : 96;
    L.Top = RoundEven(In.MarginTop * 96.0 / P);
    L.Left = RoundEven((In.MarginLeft + 15) * 96.0 / P);
    int M = In.RulerShown ? In.MarginRight : 0;
    if (In.WordWrap || !In.RulerShown)
        L.Right = RoundEven((M + 15) * 100.0 / Z);
    else
        L.Right = 15;
    const int B = RoundEven(In.ClientWidth * 100.0 / (Z * P / 96.0));
    if (In.WordWrap) {
        L.TextWidth = B - In.MarginLeft - 30;
    } else if (!In.RulerShown || M == 0) {
        L.TextWidth = std::max(B - L.Left - L.Right, In.DocMinWidth);
        if (In.RulerShown) M = L.TextWidth + L.Left + L.Right;
    } else {
        L.TextWidth = std::max(B - L.Left - L.Right, M - L.Left + 15);
        L.Right = std::max(B - L.Left - M - 15, 15);
    }
    L.MarginRight = M;
    return L;
}
