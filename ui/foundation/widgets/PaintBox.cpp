#include "ui/foundation/widgets/PaintBox.h"

#include <QMouseEvent>
#include <QPainter>

TPaintBox::TPaintBox(QWidget* Parent, const char* Name, std::function<void(QPainter&)> OnPaint,
                     std::function<void()> OnClick)
    : QWidget(Parent), FOnPaint(std::move(OnPaint)), FOnClick(std::move(OnClick)) {
    setObjectName(QString::fromLatin1(Name));
    setCursor(Qt::PointingHandCursor);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    if (FOnPaint) FOnPaint(canvas);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* Event) {
    // A release outside the box (the press dragged away) is no click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && FOnClick) FOnClick();
}
