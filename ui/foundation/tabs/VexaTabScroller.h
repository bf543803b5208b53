#pragma once
// The pair of scroll buttons of a single-row tab strip that does not fit:
// side by side for top and bottom tabs, stacked for left and right tabs.
// Owned and placed by its tab control. A quick click scrolls once, on
// release; holding repeats after 400 ms, then every 100 ms.

#include "ui/foundation/tabs/VexaTabData.h"

#include <QWidget>

class QTimer;
class TVexaCustomTabControl;

class TVexaTabScroller : public QWidget {
    Q_OBJECT
public:
    explicit TVexaTabScroller(TVexaCustomTabControl* TabControl);

    TColor FrameColor() const { return FFrameColor; }
    virtual void SetFrameColor(TColor Value);
    TOrientation Orientation() const { return FOrientation; }
    virtual void SetOrientation(TOrientation Value);
    TNotifyEvent OnUpRightClick, OnDownLeftClick;
    // The half under a point of the control.
    TVexaTabScrollerBtn HalfAt(QPoint P) const;
    QRect HalfRect(TVexaTabScrollerBtn Half) const;
    bool HalfEnabled(TVexaTabScrollerBtn Half) const;

protected:
    void DownLeftClick();
    void UpRightClick();
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    void Click(TVexaTabScrollerBtn Half);
    void RepeatTick();
    void PaintHalf(QPainter& P, TVexaTabScrollerBtn Half);

    TColor FFrameColor = clBtnShadow;
    TOrientation FOrientation = orHorizontal;
    TVexaCustomTabControl* FTabControl;
    bool FPressed = false;
    bool FDown = false;
    bool FMouseOverButton = false;
    TVexaTabScrollerBtn FOver = sbDownLeft;
    TVexaTabScrollerBtn FCurrent = sbDownLeft;
    QTimer* FRepeatTimer = nullptr;
    int FInitialDelay = 400;
    int FDelay = 100;
};
