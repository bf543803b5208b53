#pragma once
// A shape control: a rectangle, square, rounded box or ellipse drawn with a
// pen over a solid background, then again with its brush. The label wizard
// outlines a label with it, hatching the margin that is not written on.

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QWidget>

class TMyShape : public QWidget {
public:
    enum TMyShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
    explicit TMyShape(QWidget* Parent) : QWidget(Parent) { resize(65, 65); }
    QPen Pen{Qt::black};
    QBrush Brush{Qt::black, Qt::DiagCrossPattern};
    QColor BrushBackColor = Qt::white;
    TMyShapeType Shape = stRoundRect;
    int Rad = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int pw = Pen.width();
        int x = pw / 2, y = pw / 2, w = width() - pw + 1, h = height() - pw + 1;
        if (pw == 0) {
            --w;
            --h;
        }
        const int s = std::min(w, h);
        if (Shape == stSquare || Shape == stRoundSquare || Shape == stCircle) {
            x += (w - s) / 2;
            y += (h - s) / 2;
            w = h = s;
        }
        p.setPen(Pen);
        for (const QBrush& brush : {QBrush(BrushBackColor), Brush}) {
            p.setBrush(brush);
            const QRect r(x, y, w - 1, h - 1);
            if (Shape == stRoundRect || Shape == stRoundSquare) p.drawRoundedRect(r, Rad, Rad);
            else if (Shape == stEllipse || Shape == stCircle) p.drawEllipse(r);
            else p.drawRect(r);
        }
    }
};
