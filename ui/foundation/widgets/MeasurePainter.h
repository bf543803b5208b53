#pragma once
// A painter for measuring text in a widget's font at the widget's density,
// without painting anywhere: the rows of the side panes measure their
// mini-markup with it.

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>

class TMeasurePainter {
public:
    explicit TMeasurePainter(const QWidget* Widget) : FImage(1, 1, QImage::Format_ARGB32_Premultiplied) {
        const int dpm = int(std::lround(Widget->logicalDpiX() / 0.0254));
        FImage.setDotsPerMeterX(dpm);
        FImage.setDotsPerMeterY(dpm);
        FPainter.begin(&FImage);
        FPainter.setFont(Widget->font());
    }
    TMeasurePainter(const TMeasurePainter&) = delete;
    TMeasurePainter& operator=(const TMeasurePainter&) = delete;
    QPainter& Canvas() { return FPainter; }

private:
    QImage FImage;
    QPainter FPainter;
};
