/*
 * Draws a measuring strip for a page and turns mouse drags on it into new margin and indent
 * values. Lengths are kept in pixels at 100 % and converted for the screen at the current zoom. A
 * press picks a mark and remembers its value, moves rewrite that value, and the release calls the
 * owner's callback if it changed. A second small widget steps through the kinds of tab stop.
 */
#include "modules/editor/RVRuler.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TRVRuler::TUnits SystemRulerUnits() {
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ||
                   QLocale::system().measurementSystem() == QLocale::ImperialUKSystem
               ? TRVRuler::ruInches
               : TRVRuler::ruCentimeters;
}

TRVRuler::TRVRuler(TOrientation Orientation, QWidget* Parent) : QWidget(Parent), FOrientation(Orientation) {
    FIndentColor = palette().color(QPalette::Button);
}

void TRVRuler::SetUnits(TUnits Value) {
    FUnits = Value;
    update();
}
// The lower limit keeps FZoom above zero: FromWidget divides by it, and the tick loop in
// paintEvent needs a positive step to reach its end. A call with 0 stores 10.
void TRVRuler::SetZoom(int Percent) {
    FZoom = std::clamp(Percent, 10, 500);
    update();
}
void TRVRuler::SetMargins(int Start, int End) {
    FMarginStart = std::max(0, Start);
    FMarginEnd = std::max(0, End);
    update();
}
void TRVRuler::SetLeftOffset(int Pixels) {
    FLeftOffset = Pixels;
    update();
}
void TRVRuler::SetIndents(int First, int Left, int Right) {
    FFirstIndent = First;
    FLeftIndent = Left;
    FRightIndent = Right;
    update();
}

// At zoom 150 and offset 10, a length of 100 lands at 10 + 150 = 160, and FromWidget(160) gives
// 100 back.
int TRVRuler::ToWidget(int Pixels) const {
    return FLeftOffset + int(std::nearbyint(Pixels * FZoom / 100.0));
}
int TRVRuler::FromWidget(int Pos) const {
    return int(std::nearbyint((Pos - FLeftOffset) * 100.0 / FZoom));
}
int TRVRuler::Length() const {
    return FOrientation == roHorizontal ? width() : height();
}

QSize TRVRuler::sizeHint() const {
    return FOrientation == roHorizontal ? QSize(200, 22) : QSize(22, 200);
}

void TRVRuler::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::Base));
    const bool H = FOrientation == roHorizontal;
    const int Len = Length();
    const int Depth = H ? height() : width();
    // The margins in the indent colour.
    const int A = ToWidget(FMarginStart);
    // The end margin counts back from the far edge and leaves FLeftOffset out. The two mouse
    // handlers reckon the same way, so change all three together.
    const int B = Len - int(std::nearbyint(FMarginEnd * FZoom / 100.0));
    auto Band = [&](int From, int To) {
        if (To <= From) return;
        P.fillRect(H ? QRect(From, 0, To - From, Depth) : QRect(0, From, Depth, To - From), FIndentColor);
    };
    Band(0, A);
    Band(B, Len);
    // A tick every unit step: 1/8 inch or 1/4 cm, a number at every whole unit.
    const double UnitPx = (FUnits == ruInches ? 96.0 : 96.0 / 2.54) * FZoom / 100.0;
    const int Steps = FUnits == ruInches ? 8 : 4;
    P.setPen(palette().color(QPalette::WindowText));
    for (int k = 0;; ++k) {
        // Worked out from k instead of adding up steps, so rounding does not build up along the
        // strip. In inches at 100 % a step is 96 / 8 = 12 pixels.
        const double Pos = A + k * UnitPx / Steps;
        if (Pos > Len) break;
        const int X = int(Pos);
        const int Tick = k % Steps == 0 ? Depth / 2 : Depth / 5;
        if (H)
            P.drawLine(X, Depth - Tick, X, Depth - 1);
        else
            P.drawLine(Depth - Tick, X, Depth - 1, X);
    }
    if (H) {
        P.setPen(palette().color(QPalette::Highlight));
        for (const TTab& T : FTabs) P.drawLine(ToWidget(FMarginStart + T.Position), 2, ToWidget(FMarginStart + T.Position), Depth - 2);
        const int L = ToWidget(FMarginStart + FLeftIndent);
        P.drawLine(L - 3, Depth - 1, L + 3, Depth - 1);
    }
}

void TRVRuler::mousePressEvent(QMouseEvent* E) {
    const int Pos = FOrientation == roHorizontal ? int(E->position().x()) : int(E->position().y());
    const int A = ToWidget(FMarginStart);
    const int B = Length() - int(std::nearbyint(FMarginEnd * FZoom / 100.0));
    FDragging = 0;
    // The order decides when marks lie within 3 pixels of each other: the start margin wins over
    // the end margin, and both win over the left indent.
    if (std::abs(Pos - A) <= 3) {
        FDragging = 1;
        FDragStartValue = FMarginStart;
    } else if (std::abs(Pos - B) <= 3) {
        FDragging = 2;
        FDragStartValue = FMarginEnd;
    } else if (FOrientation == roHorizontal && std::abs(Pos - ToWidget(FMarginStart + FLeftIndent)) <= 3) {
        FDragging = 3;
        FDragStartValue = FLeftIndent;
    }
}

void TRVRuler::mouseMoveEvent(QMouseEvent* E) {
    if (!FDragging) return;
    const int Pos = FOrientation == roHorizontal ? int(E->position().x()) : int(E->position().y());
    // With offset 0, zoom 100 and a start margin of 50, a pointer at 80 makes the left indent 30;
    // a pointer left of the margin makes it 0.
    if (FDragging == 1)
        FMarginStart = std::max(0, FromWidget(Pos));
    else if (FDragging == 2)
        FMarginEnd = std::max(0, int(std::nearbyint((Length() - Pos) * 100.0 / FZoom)));
    else
        FLeftIndent = std::max(0, FromWidget(Pos) - FMarginStart);
    update();
}

void TRVRuler::mouseReleaseEvent(QMouseEvent*) {
    // FDragging is cleared before a callback runs, so the callback finds the drag already over.
    const int Was = FDragging;
    FDragging = 0;
    if (Was == 1 && FMarginStart != FDragStartValue && OnMarginChanged) OnMarginChanged();
    if (Was == 2 && FMarginEnd != FDragStartValue && OnMarginChanged) OnMarginChanged();
    if (Was == 3 && FLeftIndent != FDragStartValue && OnIndentChanged) OnIndentChanged();
}

TRVRulerItemSelector::TRVRulerItemSelector(QWidget* Parent) : QWidget(Parent) {}

void TRVRulerItemSelector::SetActiveItem(int Kind) {
    FActive = std::clamp(Kind, int(TRVRuler::rtkLeft), int(TRVRuler::rtkDecimal));
    update();
}

void TRVRulerItemSelector::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.fillRect(rect(), palette().color(QPalette::Base));
    P.setPen(palette().color(QPalette::WindowText));
    const int C = width() / 2, M = height() / 2;
    P.drawLine(C, 3, C, M + 3);
    switch (FActive) {
    case TRVRuler::rtkLeft: P.drawLine(C, M + 3, C + 5, M + 3); break;
    case TRVRuler::rtkRight: P.drawLine(C - 5, M + 3, C, M + 3); break;
    case TRVRuler::rtkCenter: P.drawLine(C - 4, M + 3, C + 4, M + 3); break;
    default: P.drawLine(C - 4, M + 3, C + 4, M + 3); P.drawPoint(C + 3, M); break;
    }
}

void TRVRulerItemSelector::mousePressEvent(QMouseEvent*) {
    // The 4 is the number of tab kinds; a new kind also needs the clamp in SetActiveItem widened.
    SetActiveItem((FActive + 1) % 4);
    if (OnMouseDown) OnMouseDown();
}
