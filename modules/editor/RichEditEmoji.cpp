// The toolbar's emoji palette: 5 columns by 8 rows of the emoji set's
// pictures; a click inserts the emoji at the caret as a small picture of a
// fixed size.

#include "modules/editor/RichEditFrame.h"

#include "core/platform/richtext/RVContent.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/foundation/EmojiDialog.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include <cmath>

namespace {

// The palette's grid; the frame draws the cells and answers the clicks.
class TRichEditEmojiPalette : public QWidget {
public:
    // The widget takes its fixed size from the frame's cell size, so the menu around it fits the
    // grid: at 96 dpi a cell is 30 pixels wide and the palette 150 by 240. It keeps a plain
    // pointer, so the frame must outlive it.
    TRichEditEmojiPalette(TRichEditFrame* Frame, QWidget* Parent) : QWidget(Parent), FFrame(Frame) {
        const QSize C = FFrame->EmojiTPCalcImageSize();
        setFixedSize(C.width() * TRichEditFrame::EmojiTPColumns, C.height() * TRichEditFrame::EmojiTPRows);
        setObjectName(QStringLiteral("EmojiTP"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        const QSize C = FFrame->EmojiTPCalcImageSize();
        for (int Row = 0; Row < TRichEditFrame::EmojiTPRows; ++Row)
            for (int Col = 0; Col < TRichEditFrame::EmojiTPColumns; ++Col)
                FFrame->EmojiTPDrawCellImage(P, QRect(QPoint(Col * C.width(), Row * C.height()), C), Col, Row);
    }
    void mouseReleaseEvent(QMouseEvent* E) override {
        if (E->button() != Qt::LeftButton) return;
        // The same cell size as in painting turns the point into a cell: with 30 pixel cells a
        // release at (65, 31) gives column 2, row 1. The lower bound of 1 keeps the division from
        // failing on a zero size.
        const QSize C = FFrame->EmojiTPCalcImageSize();
        const QPoint At = E->position().toPoint();
        const int Col = At.x() / std::max(1, C.width()), Row = At.y() / std::max(1, C.height());
        // A press inside the palette followed by a drag can end past the last column or row.
        if (Col < 0 || Row < 0 || Col >= TRichEditFrame::EmojiTPColumns || Row >= TRichEditFrame::EmojiTPRows) return;
        // A widget inside a menu does not close it by itself, so the menu is closed here, before
        // the click handler gives the focus to the editor.
        if (FFrame->EmojiSMI) FFrame->EmojiSMI->close();
        FFrame->EmojiTPCellClick(Col, Row);
    }

private:
    TRichEditFrame* FFrame;
};

} // namespace

void TRichEditFrame::SetupEmoji() {
    EmojiSMI = new QMenu(this);
    EmojiSMI->menuAction()->setObjectName(QStringLiteral("EmojiSMI"));
    EmojiSMI->menuAction()->setText(QStringLiteral("\U0001F600"));
    auto* Host = new QWidgetAction(EmojiSMI);
    EmojiTP = new TRichEditEmojiPalette(this, EmojiSMI);
    // The action takes ownership of the palette and shows it as the menu's content.
    Host->setDefaultWidget(EmojiTP);
    EmojiSMI->addAction(Host);
    // With the insert commands of the toolbar's last overflow menu.
    LastMoreSMI->addAction(EmojiSMI->menuAction());
}

QSize TRichEditFrame::EmojiTPCalcImageSize() const {
    // Scales with the screen: 120 dpi gives 37.5, rounded to 38.
    const int S = int(std::lround(30 * logicalDpiX() / 96.0));
    return QSize(S, S);
}

void TRichEditFrame::EmojiTPDrawCellImage(QPainter& Canvas, const QRect& Cell, int Column, int Row) const {
    // Cells count row by row, so column 3 of row 2 is index 13. Cells past the end of the set stay
    // blank.
    const int Index = Row * EmojiTPColumns + Column;
    if (Index >= TEmojiDialog::Count()) return;
    const int S = int(std::lround(20 * logicalDpiX() / 96.0));
    const QRect Square(Cell.center().x() - S / 2, Cell.center().y() - S / 2, S, S);
    TEmojiDialog::DrawEmoji(Canvas, Square, Index);
}

void TRichEditFrame::EmojiTPCellClick(int Column, int Row) {
    InsertEmoji(Row * EmojiTPColumns + Column);
    if (RichViewEdit->isVisible() && RichViewEdit->isEnabled()) RichViewEdit->setFocus();
}

void TRichEditFrame::InsertEmoji(int Index) {
    // A click on a blank palette cell arrives here too, with an index at or past the count, and
    // inserts nothing.
    if (Index < 0 || Index >= TEmojiDialog::Count() || RichViewEdit->isReadOnly()) return;
    // Drawn at twice the shown size, so it stays sharp on dense screens.
    QImage Img(42, 42, QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined pixels; PNG then keeps this transparency.
    Img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter P(&Img);
        TEmojiDialog::DrawEmoji(P, Img.rect(), Index);
    }
    QByteArray Png;
    QBuffer Buf(&Png);
    Buf.open(QIODevice::WriteOnly);
    Img.save(&Buf, "PNG");
    TRVItemData I;
    I.Kind = rvikPicture;
    I.StyleNo = RichViewEdit->CurTextStyleNo();
    I.Picture.Data = Png;
    I.Picture.Width = 21;
    I.Picture.Height = 21;
    I.Tag = QString::number(NewRandomID());
    // Listed as resized by the user, so fitting never changes it.
    FResizedPictures.insert(I.Tag);
    TRVContent C;
    C.Style = RichViewEdit->Style();
    TRVBlockData B;
    B.Para.ParaNo = RichViewEdit->CurParaStyleNo();
    B.Para.Items.push_back(I);
    C.Body.push_back(B);
    // The old value is put back afterwards instead of false, so a caller that already held the
    // flag keeps it.
    const bool Held = FDontCheckPictures;
    FDontCheckPictures = true;
    RichViewEdit->setUpdatesEnabled(false);
    RichViewEdit->InsertContent(std::move(C));
    RichViewEdit->setUpdatesEnabled(true);
    FDontCheckPictures = Held;
    RichViewEdit->viewport()->update();
}

void TRichEditFrame::EmojiListLoaded() {
    if (EmojiTP) EmojiTP->update();
    if (EmojiSMI) EmojiSMI->menuAction()->setEnabled(TEmojiDialog::Count() > 0);
}
