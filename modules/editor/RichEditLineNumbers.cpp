// The line-number gutter of the note editor: it numbers the lines the user
// wrote (paragraphs and forced line breaks), not those of word wrap. The
// number of the top line comes from a cache, corrected by the distance from
// the last cached paragraph, so scrolling never counts from the start.
#include "modules/editor/RichEditFrame.h"

#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <optional>
#include <vector>

namespace {

constexpr char16_t RichEditLineNumbersBreak = 0x2028;

// The numbered lines a paragraph holds: its first and one after each forced break.
int RichEditLineNumbersOfBlock(const QTextBlock& B) {
    return 1 + int(B.text().count(QChar(RichEditLineNumbersBreak)));
}

// The numbered lines of a paragraph before its position Offset (its own first line counted).
int RichEditLineNumbersUpTo(const QTextBlock& B, int Offset) {
    return 1 + int(B.text().left(std::max(0, Offset)).count(QChar(RichEditLineNumbersBreak)));
}

// The pixel size that fits a number of so many digits into the gutter's
// width and a line's height, remembered per font, width, digits and height:
// fitting measures the font at every size it tries.
int RichEditLineNumbersFit(const QFont& Base, int Width, int Digits, int Height) {
    struct TFit {
        QString Font;
        int Width, Digits, Height, Px;
    };
    static std::vector<TFit> Fits;
    const QString Key = Base.key();
    for (const TFit& F : Fits)
        if (F.Width == Width && F.Digits == Digits && F.Height == Height && F.Font == Key) return F.Px;
    QFont F = Base;
    int Px = QFontMetrics(F).height();
    F.setPixelSize(Px);
    const QString Widest(Digits, u'0');
    while (Px > 2 && QFontMetrics(F).horizontalAdvance(Widest) > Width - 10) F.setPixelSize(--Px);
    while (Px > 2 && QFontMetrics(F).height() > Height + 1) F.setPixelSize(--Px);
    if (Fits.size() > 64) Fits.clear();
    Fits.push_back({Key, Width, Digits, Height, Px});
    return Px;
}

// Presses, moves and releases in the gutter drive the paragraph drag.
class TRichEditLineNumbersFilter : public QObject {
public:
    explicit TRichEditLineNumbersFilter(TRichEditFrame* Frame) : QObject(Frame), FFrame(Frame) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        switch (E->type()) {
        case QEvent::MouseButtonPress: {
            auto* M = static_cast<QMouseEvent*>(E);
            if (M->button() != Qt::LeftButton) break;
            FDragging = true;
            FFrame->RVLinesPBStartDrag(M->position().toPoint().y());
            return true;
        }
        case QEvent::MouseMove:
            if (!FDragging) break;
            FFrame->RVLinesPBDragOver(static_cast<QMouseEvent*>(E)->position().toPoint().y());
            return true;
        case QEvent::MouseButtonRelease:
            if (!FDragging || static_cast<QMouseEvent*>(E)->button() != Qt::LeftButton) break;
            FDragging = false;
            FFrame->RVLinesPBEndDrag();
            return true;
        default: break;
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
    bool FDragging = false;
};

} // namespace

void TRichEditFrame::SetupLineNumbers() {
    RVLinesPB->setMouseTracking(false);
    RVLinesPB->installEventFilter(new TRichEditLineNumbersFilter(this));
}

QTextBlock TRichEditFrame::LinesPaneRowBlock(int Y) const {
    // The gutter's rows are the viewport's; a row below the last line
    // stands for the last paragraph with a line in or above it.
    const int VY = Y + RVLinesPB->y() - RichViewEdit->viewport()->mapTo(RVPanel, QPoint(0, 0)).y();
    return RichViewEdit->cursorForPosition(QPoint(0, VY)).block();
}

void TRichEditFrame::SelectParagraphRange(int Start, int End, bool Backwards) {
    QScrollBar* V = RichViewEdit->verticalScrollBar();
    QScrollBar* H = RichViewEdit->horizontalScrollBar();
    const int VS = V->value(), HS = H->value();
    QTextCursor C(RichViewEdit->document());
    C.setPosition(Backwards ? End : Start);
    C.setPosition(Backwards ? Start : End, QTextCursor::KeepAnchor);
    RichViewEdit->setTextCursor(C);
    // The gutter decides the scrolling, not the caret.
    V->setValue(VS);
    H->setValue(HS);
}

void TRichEditFrame::RVLinesPBStartDrag(int Y) {
    RichViewEdit->setFocus(Qt::OtherFocusReason);
    const QTextBlock B = LinesPaneRowBlock(Y);
    FParaStart = FParaEnd = -1;
    if (!B.isValid()) return;
    FParaStart = B.position();
    FParaEnd = B.position() + B.length() - 1;
    SelectParagraphRange(FParaStart, FParaEnd, false);
    NumScrollTimer->start();
}

void TRichEditFrame::RVLinesPBDragOver(int Y) {
    const QTextBlock B = LinesPaneRowBlock(Y);
    if (!B.isValid()) return;
    if (FParaStart < 0) {
        // No drag began in the gutter: the selection's anchor paragraph is the start.
        const QTextBlock A = RichViewEdit->document()->findBlock(RichViewEdit->textCursor().anchor());
        if (!A.isValid()) return;
        FParaStart = A.position();
        FParaEnd = A.position() + A.length() - 1;
    }
    QTextDocument* Doc = RichViewEdit->document();
    const int K = B.position();
    const QTextBlock SB = Doc->findBlock(std::min(K, FParaStart));
    const QTextBlock EB = Doc->findBlock(std::max(B.position() + B.length() - 1, FParaEnd));
    SelectParagraphRange(SB.position(), EB.position() + EB.length() - 1, K < FParaStart);
}

void TRichEditFrame::RVLinesPBEndDrag() {
    NumScrollTimer->stop();
    FParaStart = FParaEnd = -1;
}

int TRichEditFrame::ParagraphNumberOf(int Position) {
    QTextDocument* Doc = RichViewEdit->document();
    const QTextBlock B = Doc->findBlock(Position);
    if (!B.isValid()) return 0;
    const int BlockNo = B.blockNumber();
    const int Count = Doc->blockCount();
    int First = 0;   // the number of the first line of B
    if (FLinesValid && FLinesItemCount == Count && FLinesItemNo >= 0 && FLinesItemNo < Count) {
        First = FLinesNum;
        QTextBlock C = Doc->findBlockByNumber(FLinesItemNo);
        if (BlockNo > FLinesItemNo) {
            for (; C.isValid() && C.blockNumber() < BlockNo; C = C.next()) First += RichEditLineNumbersOfBlock(C);
        } else {
            for (C = C.previous(); C.isValid() && C.blockNumber() >= BlockNo; C = C.previous())
                First -= RichEditLineNumbersOfBlock(C);
        }
    } else {
        First = 1;
        for (QTextBlock C = Doc->begin(); C.isValid() && C.blockNumber() < BlockNo; C = C.next())
            First += RichEditLineNumbersOfBlock(C);
        ++FLinesFullCounts;
    }
    FLinesValid = true;
    FLinesItemCount = Count;
    FLinesItemNo = BlockNo;
    FLinesNum = First;
    return First + RichEditLineNumbersUpTo(B, Position - B.position()) - 1;
}

void TRichEditFrame::RVLinesPBPaint() {
    FLinesDrawn.clear();
    if (!RVLinesPB->isVisible()) return;
    const QSize Size = RVLinesPB->size();
    if (Size.isEmpty()) return;
    QPixmap Bmp(Size);
    Bmp.fill(RVLinesPB->palette().color(QPalette::Button));
    QTextDocument* Doc = RichViewEdit->document();
    if (!Doc->isEmpty()) {
        QPainter P(&Bmp);
        const QColor Grey(0x80, 0x80, 0x80);
        P.setPen(Grey);
        QAbstractTextDocumentLayout* L = Doc->documentLayout();
        const int ScrollY = RichViewEdit->verticalScrollBar()->value();
        // Document y to gutter y: the viewport's place in the gutter's parent.
        const int Offset = RichViewEdit->viewport()->mapTo(RVLinesPB->parentWidget(), QPoint(0, 0)).y() -
                           RVLinesPB->y() - ScrollY;
        const int TopPos = L->hitTest(QPointF(0, ScrollY), Qt::FuzzyHit);
        QTextBlock B = Doc->findBlock(std::max(0, TopPos));
        if (!B.isValid()) B = Doc->begin();
        int N = std::max(1, ParagraphNumberOf(B.position()));
        const QFont Base = RVLinesPB->font();
        QFont F = Base;
        int LastDigits = -1, LastHeight = -1;
        bool FirstLine = true;
        std::optional<QFontMetrics> Metrics;
        for (; B.isValid(); B = B.next()) {
            const QRectF BR = L->blockBoundingRect(B);
            if (BR.top() + Offset > Size.height()) break;
            const QTextLayout* TL = B.layout();
            if (!TL) continue;
            const QString Text = B.text();
            for (int i = 0; i < TL->lineCount(); ++i) {
                const QTextLine Line = TL->lineAt(i);
                const int Start = Line.textStart();
                const bool Numbered = i == 0 || (Start > 0 && Text.at(Start - 1) == QChar(RichEditLineNumbersBreak));
                if (!Numbered) continue;
                const int Top = int(BR.top() + Line.y()) + Offset;
                if (Top > Size.height()) break;
                if (!FirstLine) ++N;
                FirstLine = false;
                const int Height = std::max(1, int(Line.height()));
                const QString Num = QString::number(N);
                if (Num.size() != LastDigits || Height != LastHeight) {
                    // Fitted again only when the digits or the line height change.
                    F = Base;
                    F.setPixelSize(RichEditLineNumbersFit(Base, Size.width(), int(Num.size()), Height));
                    LastDigits = int(Num.size());
                    LastHeight = Height;
                    P.setFont(F);
                    Metrics.emplace(F);
                }
                const QRect R(3, Top, std::max(0, Size.width() - 6 - 3), Height - 1);
                // Right-aligned and centred on the line, drawn without a text layout.
                const int X = R.right() + 1 - Metrics->horizontalAdvance(Num);
                const int Y = R.top() + (R.height() - Metrics->height()) / 2 + Metrics->ascent();
                P.drawText(QPoint(X, Y), Num);
                FLinesDrawn.push_back({N, R, F.pixelSize()});
            }
        }
    }
    // One copy: the gutter does not flicker.
    QPainter(RVLinesPB).drawPixmap(0, 0, Bmp);
}
