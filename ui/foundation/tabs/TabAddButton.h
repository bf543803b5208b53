#pragma once
// The program-wide look of the tab strips' add button: the main window
// installs one painter for every strip whose own handler leaves the button
// unpainted, and reads what it needs of the strip here, without the strip's
// own header.

#include <QColor>
#include <functional>

class QObject;
class QPainter;
class QRect;

// Sender the strip; TabIndex 0 when the button stands at the first tab place.
using TTabAddButtonPainter =
    std::function<void(QObject* Strip, QPainter& Canvas, int TabIndex, const QRect& Rect, bool& Handled)>;
void SetDefaultAddButtonPainter(TTabAddButtonPainter Painter);

// What the painter uses of a strip: its background and edge-line colours
// and whether the mouse is over the add button. Valid is false for an
// object that is no tab strip.
struct TTabAddButtonLook {
    bool Valid = false;
    QColor Background;
    QColor EdgeLine;
    bool Hot = false;
};
TTabAddButtonLook TabAddButtonLook(QObject* Strip);
