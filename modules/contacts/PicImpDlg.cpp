/*
 * Lets the user pick the square part of a picture by dragging it inside a fixed panel. The panel
 * turns paint and mouse events into calls on the dialog, which holds the scaled picture, the drag
 * offset and the square's corner. PrepareCrop derives the corner from the offset again at each
 * paint and drag step. CropResult multiplies corner and side by FScale to get back to picture
 * pixels, so PrepareCrop has to run before it.
 */
#include "modules/contacts/PicImpDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The crop panel: paints the dialog's preview and drags the picture.
class TPicPanel : public QWidget {
public:
    TPicPanel(TPicImpDialog& Dialog, QWidget* Parent) : QWidget(Parent), FDialog(Dialog) {
        setCursor(Qt::SizeAllCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FDialog.PaintPreview(p, rect());
    }
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton) FDialog.DragStart(Event->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (FDialog.FDragging) {
            FDialog.DragMove(Event->globalPosition().toPoint());
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { FDialog.DragEnd(); }

private:
    TPicImpDialog& FDialog;
};

} // namespace

TPicImpDialog::TPicImpDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("PicImpDialog"));
    setWindowTitle(GetLangStr(647));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PicPB = new TPicPanel(*this, this);
    PicPB->setObjectName(QStringLiteral("PicPB"));
    PicPB->setFixedSize(ScaleByDPI(300), ScaleByDPI(300));
    outer->addWidget(PicPB);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 6, 6, 6);
    row->addStretch(1);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    outer->addLayout(row);
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// FScale counts picture pixels per panel pixel along the short side. A 600x900 picture in a
// 300x300 panel gives FScale 2, a 300x450 FIcon and WH 300; the square starts centred at y = 75,
// and a drag of 50 down moves it to y = 25.
void TPicImpDialog::PrepareCrop(const QRect& Rect) {
    if (FIcon.isNull() && FPicture && FPicture->HasGraphic() && !Rect.isEmpty()) {
        const QImage& image = FPicture->Image();
        FScale = image.width() < image.height() ? double(image.width()) / Rect.width()
                                                : double(image.height()) / Rect.height();
        FIcon = image.scaled(int(std::floor(image.width() / FScale)), int(std::floor(image.height() / FScale)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (FIcon.isNull()) return;
    WH = std::min(FIcon.width(), FIcon.height());
    if (FIcon.width() > FIcon.height()) {
        const int x = (FIcon.width() - FIcon.height()) / 2 - int(std::lround(FPixOffset.x() * double(WH) / Rect.height()));
        // The clamp keeps the square within the scaled picture however far the drag went, so
        // PaintPreview copies no area beyond its edge.
        FSPos = QPoint(std::clamp(x, 0, FIcon.width() - WH), 0);
    } else {
        const int y = (FIcon.height() - FIcon.width()) / 2 - int(std::lround(FPixOffset.y() * double(WH) / Rect.width()));
        FSPos = QPoint(0, std::clamp(y, 0, FIcon.height() - WH));
    }
}

void TPicImpDialog::PaintPreview(QPainter& Painter, const QRect& Rect) {
    PrepareCrop(Rect);
    Painter.fillRect(Rect, palette().color(QPalette::Base));
    if (FIcon.isNull()) return;
    const QImage square = FIcon.copy(QRect(FSPos, QSize(WH, WH)))
                              .scaled(Rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    Painter.setOpacity(127.0 / 255.0);
    Painter.drawImage(Rect.topLeft(), square);
    Painter.setOpacity(1.0);
    const int inset = ScaleByDPI(7);
    QPainterPath circle;
    circle.addEllipse(QRectF(Rect.adjusted(inset, inset, -inset, -inset)));
    // An image brush is laid from the painter's origin, so the round part lines up with the faded
    // one when Rect starts at 0,0, as the panel's rect() does.
    Painter.fillPath(circle, QBrush(square));
}

// With FSPos (0,25), WH 300 and FScale 2 the result is the square at (0,50) with side 600.
QRect TPicImpDialog::CropResult() const {
    const int side = int(std::floor(WH * FScale));
    return QRect(int(std::floor(FSPos.x() * FScale)), int(std::floor(FSPos.y() * FScale)), side, side);
}

void TPicImpDialog::DragStart(const QPoint& Pos) {
    FDragging = true;
    FInitPos = Pos;
    FInitPixOffset = FPixOffset;
}

void TPicImpDialog::DragMove(const QPoint& Pos) {
    if (!FDragging) return;
    // Measured from the start of the drag, not from the last move, so skipped mouse moves lose
    // nothing; FInitPixOffset carries what earlier drags left.
    FPixOffset = FInitPixOffset + (Pos - FInitPos);
    PrepareCrop(PicPB->rect());
}

QRect ExecutePicImpDialog(const TPicture& Picture) {
    if (!Picture.HasGraphic()) return QRect();
    const QImage& image = Picture.Image();
    if (image.width() == image.height()) return QRect(0, 0, image.width(), image.height());
    TPicImpDialog dialog(nullptr);
    dialog.FPicture = &Picture;
    // Done before the dialog shows, so that CropResult has a square to work from even when OK
    // comes before a paint.
    dialog.PrepareCrop(dialog.PicPB->rect());
    if (dialog.ShowParentModal() != mrOk) return QRect();
    return dialog.CropResult();
}
