#pragma once
// TPicImpDialog: asks for the square part of a picture that a contact's
// round avatar shows. The picture is scaled so that its short side fills a
// square panel and can be dragged along its long side; the whole short side
// is always kept. The caller owns the picture.

#include "ui/foundation/Forms.h"

#include <QImage>
#include <QPoint>
#include <QRect>

class QPushButton;
class TPicture;

class TPicImpDialog : public TParentModalForm {
public:
    explicit TPicImpDialog(QWidget* Owner = nullptr);

    const TPicture* FPicture = nullptr;
    QImage FIcon;
    double FScale = 1;
    int WH = 0;
    QPoint FSPos;
    QPoint FPixOffset;
    bool FDragging = false;
    QPoint FInitPos;
    QPoint FInitPixOffset;

    QWidget* PicPB = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // The scaled picture for a panel of Rect's size (made once) and the
    // square's place after the drags so far.
    void PrepareCrop(const QRect& Rect);
    // The panel's picture: the square half faded, the round area whole.
    void PaintPreview(QPainter& Painter, const QRect& Rect);
    // The chosen square in picture pixels.
    QRect CropResult() const;
    // Dragging with the mouse at the global position Pos.
    void DragStart(const QPoint& Pos);
    void DragMove(const QPoint& Pos);
    void DragEnd() { FDragging = false; }
};

// The square a contact's avatar shows of Picture, in picture pixels: the
// whole picture when it is square, else the user's choice; empty when
// cancelled or without a graphic.
QRect ExecutePicImpDialog(const TPicture& Picture);
