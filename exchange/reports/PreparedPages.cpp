/*
 * Draws pages of positioned items through QPainter, for PDF files, printers and other paged
 * devices. SaveToPdf and Print hand their device to Render, which picks the page range, gives the
 * device its page size and calls PaintDevicePage for each page in it; that scales the painter to
 * the device's dots and leaves the drawing to PaintPage. Page numbers are put into the text at
 * drawing time, when the number of pages is known. Overlay changes the stored pages instead, so it
 * has to run before they are drawn.
 */
#include "exchange/reports/PreparedPages.h"

#include "exchange/reports/ReportComponents.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>

namespace {

// PageIndex counts from 0 while the printed number starts at 1, and the total is that of the whole
// set even when a range is printed.
QString PreparedRunText(const TPreparedItem& Item, int PageIndex, int PageCount) {
    if (!Item.PageNumber) return Item.Text;
    QString text = Item.Text;
    text.replace(QChar(PreparedPageNumberMark), QString::number(PageIndex + 1));
    text.replace(QChar(PreparedTotalPagesMark), QString::number(PageCount));
    return text;
}

QPageLayout PreparedLayout(const TPreparedPage& Page) {
    // QPageSize takes the portrait size and the orientation turns it: paper of 297 x 210 becomes
    // 210 x 297 with Landscape. Square paper counts as portrait.
    const bool landscape = Page.PaperWidth > Page.PaperHeight;
    const QSizeF portrait = landscape ? QSizeF(Page.PaperHeight, Page.PaperWidth)
                                      : QSizeF(Page.PaperWidth, Page.PaperHeight);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// A font in points is sized by the device's resolution; under a painter
// already scaled from report units to the device's dots its points shrink
// by the same factor, so the text keeps its size on paper.
QFont ScaledFont(const QFont& Font, double FontScale) {
    if (FontScale == 1 || Font.pointSizeF() <= 0) return Font;
    QFont font = Font;
    font.setPointSizeF(Font.pointSizeF() * FontScale);
    return font;
}

} // namespace

void TPreparedPages::PaintPage(QPainter& Painter, int Index, double FontScale) const {
    const TPreparedPage& page = Page(Index);
    for (const TPreparedItem& item : page.Items) {
        switch (item.Kind) {
        case TPreparedItem::pkRect:
            if (item.FillColor.isValid()) Painter.fillRect(item.Rect, item.FillColor);
            break;
        case TPreparedItem::pkEllipse:
            Painter.setPen(item.Color.isValid() ? QPen(item.Color, item.LineWidth) : QPen(Qt::NoPen));
            Painter.setBrush(item.FillColor.isValid() ? QBrush(item.FillColor) : QBrush(Qt::NoBrush));
            Painter.drawEllipse(item.Rect);
            Painter.setBrush(Qt::NoBrush);
            break;
        case TPreparedItem::pkLine: {
            QPen pen(item.Color, item.LineWidth);
            // Qt's default square cap would lengthen the line by half its width at both ends.
            pen.setCapStyle(Qt::FlatCap);
            if (item.Dashed) pen.setStyle(Qt::DashLine);
            Painter.setPen(pen);
            Painter.drawLine(item.Rect.topLeft(), item.Rect.bottomRight());
            break;
        }
        case TPreparedItem::pkImage:
            if (!item.Image.isNull()) Painter.drawImage(item.Rect, item.Image);
            break;
        case TPreparedItem::pkText: {
            Painter.setFont(ScaledFont(item.Font, FontScale));
            Painter.setPen(item.Color);
            const QString text = PreparedRunText(item, Index, Count());
            if (item.Rotation == 90) {
                Painter.save();
                // The origin moves to the box's bottom-left corner and x turns upwards: with left
                // 100, bottom 200 and Ascent 12 the baseline stands at x 112 and runs up from y
                // 200.
                Painter.translate(item.Rect.left(), item.Rect.bottom());
                Painter.rotate(-90);
                Painter.drawText(QPointF(0, item.Ascent), text);
                Painter.restore();
            } else {
                Painter.drawText(QPointF(item.Rect.left(), item.Rect.top() + item.Ascent), text);
            }
            break;
        }
        }
    }
}

bool TPreparedPages::SaveToPdf(const QString& FileName, const QString& Title) const {
    if (FPages.empty()) return false;
    QPdfWriter writer(FileName);
    writer.setCreator(QStringLiteral("Vexa Pro"));
    if (!Title.isEmpty()) writer.setTitle(Title);
    return Render(writer, 0, 0);
}

void TPreparedPages::Print(QPrinter& Printer, int FromPage, int ToPage) const {
    Printer.setFullPage(true);
    Render(Printer, FromPage, ToPage);
}

bool TPreparedPages::Render(QPagedPaintDevice& Device, int FromPage, int ToPage) const {
    if (FPages.empty()) return false;
    // Requests out of range are clamped: of 10 pages, 3 to 5 gives indexes 2 to 4, and 5 to 2
    // gives page 5 alone.
    const int first = std::clamp(FromPage > 0 ? FromPage - 1 : 0, 0, Count() - 1);
    const int last = ToPage > 0 ? std::clamp(ToPage, first + 1, Count()) - 1 : Count() - 1;
    // Set before the painter begins, since the first page takes its size at that point.
    Device.setPageLayout(PreparedLayout(Page(first)));
    QPainter painter;
    if (!painter.begin(&Device)) return false;
    // A device that takes no new page size while it prints (the preview's)
    // keeps the first page's size; asking it would only give a warning.
    const bool pageSizes = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            const QPageLayout layout = PreparedLayout(Page(i));
            // A new layout counts from the next newPage on, so it is set first.
            if (pageSizes && !Device.pageLayout().isEquivalentTo(layout)) Device.setPageLayout(layout);
            if (!Device.newPage()) return false;
        }
        PaintDevicePage(painter, Device, i);
    }
    return painter.end();
}

void TPreparedPages::PaintDevicePage(QPainter& Painter, const QPaintDevice& Device, int Index) const {
    // Report units are 1/96 inch; the device says how many dots an inch has.
    const double scaleX = Device.logicalDpiX() / ReportUnitsPerInch;
    const double scaleY = Device.logicalDpiY() / ReportUnitsPerInch;
    Painter.save();
    Painter.scale(scaleX, scaleY);
    // At 600 dots per inch the scale is 6.25 and the font factor 0.16, so 10 point text is set as
    // 1.6 points and comes out at its size on paper.
    PaintPage(Painter, Index, ReportUnitsPerInch / Device.logicalDpiY());
    Painter.restore();
}

void TPreparedPages::Overlay(int Base, int Start) {
    int merged = 0;
    // With Base 0, Start 2 and 5 pages, pages 2 and 3 go onto 0 and 1 and are erased, and page 4
    // becomes page 2.
    for (int k = 0; Start + k < Count() && Base + k < Start; ++k, ++merged) {
        std::vector<TPreparedItem>& target = FPages[size_t(Base + k)].Items;
        std::vector<TPreparedItem>& source = FPages[size_t(Start + k)].Items;
        target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
    }
    FPages.erase(FPages.begin() + Start, FPages.begin() + Start + merged);
}
