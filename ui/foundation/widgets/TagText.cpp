/*
 * Paints a markup caption and resolves the link under the mouse. Painting and hit testing each lay
 * the caption out anew, with the same font, rectangle, wrap flag and line spacing. These arguments
 * must stay equal in both, or the links found drift away from the links drawn.
 */
#include "ui/foundation/widgets/TagText.h"

#include "core/utils/DesktopServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/markup/DrawText.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace {
constexpr int TagTextClDefault = 0x20000000;
} // namespace

TTagText::TTagText(QWidget* Owner) : QWidget(Owner), FURLColor(TagTextClDefault) {
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // on plain hovering.
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ToQColor(clWindowText));
    setPalette(palette);
}

void TTagText::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    update();
}

void TTagText::SetLineSpacing(int Value) {
    if (Value == FLineSpacing) return;
    FLineSpacing = Value;
    repaint();
}

void TTagText::SetURLColor(int Value) {
    if (Value == FURLColor) return;
    FURLColor = Value;
    repaint();
}

int TTagText::EffectiveURLColor() const {
    // A colour set by the owner wins over both fallbacks; the palette is asked at each paint, so a
    // style change needs no call here.
    if (FURLColor != TagTextClDefault) return FURLColor;
    if (UsesDarkStyle()) return FromQColor(QGuiApplication::palette().color(QPalette::Link));
    return 0xFF0000;
}

void TTagText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QColor background = palette().color(backgroundRole());
    DrawTagTextColored(painter, FCaption, rect(), DT_WORDBREAK, EffectiveURLColor(), FLineSpacing, &background);
}

QString TTagText::URLAt(const QPoint& Pos) {
    // Laid out on a small image with the widget's font: a widget may only be
    // painted on from its paint event.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    // One pixel is enough because the layout takes the widget's own rectangle and nothing of the
    // image is shown.
    QPainter painter(&scratch);
    painter.setFont(font());
    return TagTextURLAt(painter, FCaption, rect(), DT_WORDBREAK, Pos.x(), Pos.y(), FLineSpacing);
}

void TTagText::mouseMoveEvent(QMouseEvent* Event) {
    if (URLAt(Event->position().toPoint()).isEmpty())
        unsetCursor();
    else
        setCursor(FJumpCursor);
    QWidget::mouseMoveEvent(Event);
}

void TTagText::mouseReleaseEvent(QMouseEvent* Event) {
    const QString url = URLAt(Event->position().toPoint());
    if (!url.isEmpty()) {
        // A handler replaces the default opening, so a link is never handled twice.
        if (OnURLClick)
            OnURLClick(this, url);
        else
            OpenLink(url);
    }
    QWidget::mouseReleaseEvent(Event);
}
