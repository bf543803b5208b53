/*
 * Draws two scroll buttons in one widget and turns mouse input into calls of OnDownLeftClick and
 * OnUpRightClick. A press fixes the half in FCurrent and starts the timer, moves set FDown while
 * the pointer is over that half, and a timer tick or the release clicks if FDown is set. What a
 * half can still scroll to is read from the tab control at each painting.
 */
#include "ui/foundation/tabs/VexaTabScroller.h"

#include "ui/foundation/tabs/VexaCustomTabControl.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

TVexaTabScroller::TVexaTabScroller(TVexaCustomTabControl* TabControl)
    : QWidget(TabControl), FTabControl(TabControl) {
    // Qt does not erase the background with this attribute, so paintEvent has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and the highlight could not
    // follow the pointer between the halves.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void TVexaTabScroller::SetFrameColor(TColor Value) {
    if (FFrameColor == Value) return;
    FFrameColor = Value;
    update();
}

void TVexaTabScroller::SetOrientation(TOrientation Value) {
    if (FOrientation == Value) return;
    FOrientation = Value;
    update();
}

TVexaTabScrollerBtn TVexaTabScroller::HalfAt(QPoint P) const {
    if (FOrientation == orHorizontal) return P.x() < width() / 2 ? sbDownLeft : sbUpRight;
    // The middle row counts as the upper half: at height 40, y = 20 gives sbUpRight, while at
    // width 40, x = 20 is already the right half.
    return P.y() <= height() / 2 ? sbUpRight : sbDownLeft;
}

QRect TVexaTabScroller::HalfRect(TVexaTabScrollerBtn Half) const {
    const int Grow = FTabControl->NewLook() ? 1 : 0;
    if (FOrientation == orHorizontal) {
        const int H = width() / 2;
        // The halves overlap in the middle: at width 40 the right one starts at 20, and the left
        // one is 21 wide, or 22 with NewLook.
        return Half == sbDownLeft ? QRect(0, 0, H + 1 + Grow, height()) : QRect(H, 0, width() - H, height());
    }
    const int H = height() / 2;
    return Half == sbUpRight ? QRect(0, 0, width(), H + 1 + Grow) : QRect(0, H, width(), height() - H);
}

bool TVexaTabScroller::HalfEnabled(TVexaTabScrollerBtn Half) const {
    TVexaCustomTabControl& C = *FTabControl;
    int First = -1, Last = -1;
    for (int I = 0; I < C.FTabDataList.Count(); ++I)
        if (C.FTabDataList[I]->Visible) {
            if (First < 0) First = I;
            Last = I;
        }
    // Hidden leading tabs do not count: if tabs 0 and 1 are hidden and FFirstInView is 2, there is
    // nothing to go back to.
    const bool CanBack = C.FFirstInView > std::max(0, First);
    const bool CanForward = Last >= 0 && !C.TabInView(Last, true);
    // With tsStandard, sbUpRight leads to later tabs, except for toRight, where sbDownLeft does;
    // tsReverse swaps both.
    const bool UpRightForward = (C.TabOrientation() != toRight && C.TabSequence() == tsStandard) ||
                                (C.TabOrientation() == toRight && C.TabSequence() == tsReverse);
    const bool DownLeftForward = !UpRightForward;
    const bool Forward = Half == sbUpRight ? UpRightForward : DownLeftForward;
    return Forward ? CanForward : CanBack;
}

void TVexaTabScroller::DownLeftClick() {
    if (OnDownLeftClick) OnDownLeftClick(this);
}

void TVexaTabScroller::UpRightClick() {
    if (OnUpRightClick) OnUpRightClick(this);
}

void TVexaTabScroller::Click(TVexaTabScrollerBtn Half) {
    if (Half == sbDownLeft)
        DownLeftClick();
    else
        UpRightClick();
}

void TVexaTabScroller::mousePressEvent(QMouseEvent* Event) {
    FCurrent = HalfAt(Event->position().toPoint());
    FPressed = FDown = true;
    update();
    if (!FRepeatTimer) {
        FRepeatTimer = new QTimer(this);
        connect(FRepeatTimer, &QTimer::timeout, this, [this] { RepeatTick(); });
    }
    FRepeatTimer->start(FInitialDelay);
}

void TVexaTabScroller::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    if (FPressed) {
        // Dragging off the half lifts the button but keeps the press, so coming back resumes the
        // repeats.
        const bool Down = rect().contains(P) && HalfAt(P) == FCurrent;
        if (Down != FDown) {
            FDown = Down;
            update();
        }
    } else if (rect().contains(P)) {
        const TVexaTabScrollerBtn Over = HalfAt(P);
        if (Over != FOver || !FMouseOverButton) {
            FOver = Over;
            FMouseOverButton = true;
            update();
        }
    }
}

void TVexaTabScroller::mouseReleaseEvent(QMouseEvent* Event) {
    Q_UNUSED(Event);
    if (FRepeatTimer) FRepeatTimer->stop();
    FPressed = false;
    // The release clicks even after repeats: held for 550 ms, the ticks at about 400 and 500 ms
    // and the release make three clicks.
    if (FDown) {
        FDown = false;
        Click(FCurrent);
        update();
    }
}

void TVexaTabScroller::RepeatTick() {
    FRepeatTimer->setInterval(FDelay);
    if (!FDown || !FPressed) return;
    try {
        Click(FCurrent);
    } catch (...) {
        // With the timer left running, the next tick could raise the same error again.
        FRepeatTimer->stop();
        throw;
    }
}

void TVexaTabScroller::enterEvent(QEnterEvent* Event) {
    FMouseOverButton = true;
    FOver = HalfAt(Event->position().toPoint());
    update();
}

void TVexaTabScroller::leaveEvent(QEvent* Event) {
    Q_UNUSED(Event);
    FMouseOverButton = false;
    update();
}

void TVexaTabScroller::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    QPainter P(this);
    // Because the halves overlap, the order decides whose frame shows in the middle: the right
    // one, or the upper one when stacked.
    PaintHalf(P, sbDownLeft);
    PaintHalf(P, sbUpRight);
}

void TVexaTabScroller::PaintHalf(QPainter& P, TVexaTabScrollerBtn Half) {
    const QRect R = HalfRect(Half);
    const bool Enabled = HalfEnabled(Half);
    const bool Hot = FMouseOverButton && FOver == Half && !FPressed;
    const bool Pressed = FPressed && FDown && FCurrent == Half;
    if (FTabControl->OnPaintScrollerButton) {
        // A pressed, enabled sbUpRight gives 1 + 2 + 8 = 11. Hot needs FPressed to be false, so 4
        // and 8 do not occur together.
        const int State = (Half == sbUpRight ? 1 : 0) | (Enabled ? 2 : 0) | (Hot ? 4 : 0) | (Pressed ? 8 : 0);
        bool Handled = false;
        FTabControl->OnPaintScrollerButton(FTabControl, P, State, R, Handled);
        if (Handled) return;
    }
    const TColor Button = FTabControl->ButtonColor();
    const int Adjust = Pressed ? -30 : Hot ? 30 : 0;
    TColor Face = Enabled ? ShiftColor(Button, Adjust) : Lighter(clBtnShadow, 30);
    const QRect Inner = R.adjusted(1, 1, -1, -1);
    if (Enabled && FTabControl->UseGradients()) {
        QLinearGradient G(Inner.topLeft(), Inner.bottomLeft());
        G.setColorAt(0, ToQColor(ShiftColor(Darker(Button, 20), Adjust)));
        G.setColorAt(1, ToQColor(ShiftColor(Lighter(Button, 20), Adjust)));
        P.fillRect(Inner, G);
    } else {
        P.fillRect(Inner, ToQColor(Face));
    }
    P.setPen(ToQColor(Lighter(FFrameColor, 30)));
    P.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
    // smaller rectangle.
    P.drawRect(R.adjusted(0, 0, -1, -1));
    // The arrow: four rows 1, 3, 5 and 7 pixels wide.
    const TColor ArrowColor = !Enabled ? clBtnShadow : SimilarColors(Face, clBlack) ? cl3DDkShadow : clBlack;
    P.setPen(ToQColor(ArrowColor));
    int CX = R.left() + R.width() / 2, CY = R.top() + R.height() / 2;
    if (R.height() % 2 == 0) --CY;
    // K = 0 is the tip and K = 3 the base. Side by side, sbDownLeft goes from CX - 4 to CX - 1 and
    // points left, and sbUpRight goes from CX - 1 to CX - 4 and points right.
    for (int K = 0; K < 4; ++K) {
        if (FOrientation == orHorizontal) {
            const int X = Half == sbDownLeft ? CX - 2 + K - 2 : CX + 1 - K - 2;
            P.drawLine(X, CY - K, X, CY + K);
        } else {
            const int Y = Half == sbUpRight ? CY - 1 + K + 1 : CY + 2 - K;
            P.drawLine(CX - K, Y, CX + K, Y);
        }
    }
}
