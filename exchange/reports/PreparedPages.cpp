#include "exchange/reports/PreparedPages.h"

#include "exchange/reports/ReportComponents.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace {

QString PreparedRunText(const TPreparedItem& Item, int PageIndex, int PageCount) {
    if (!Item.PageNumber) return Item.Text;
    QString text = Item.Text;
    text.replace(QChar(PreparedPageNumberMark), QString::number(PageIndex + 1));
    text.replace(QChar(PreparedTotalPagesMark), QString::number(PageCount));
    return text;
}

QPageLayout PreparedLayout(const TPreparedPage& Page) {
    const bool landscape = Page.PaperWidth > Page.PaperHeight;
    const QSizeF portrait = landscape ? QSizeF(Page.PaperHeight, Page.PaperWidth)
                                      : QSizeF(Page.PaperWidth, Page.PaperHeight);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

} // namespace

void TPreparedPages::PaintPage(QPainter& Painter, int Index) const {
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
            Painter.setFont(item.Font);
            Painter.setPen(item.Color);
            const QString text = PreparedRunText(item, Index, Count());
            if (item.Rotation == 90) {
                Painter.save();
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
    QPdfWriter writer(FileName);
    writer.setResolution(96);
    writer.setCreator(QStringLiteral("Vexa Pro"));
    if (!Title.isEmpty()) writer.setTitle(Title);
    if (FPages.empty()) return false;
    writer.setPageLayout(PreparedLayout(FPages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) {
            writer.setPageLayout(PreparedLayout(Page(i)));
            writer.newPage();
        }
        PaintPage(painter, i);
    }
    return painter.end();
}

void TPreparedPages::Print(QPrinter& Printer, int FromPage, int ToPage) const {
    if (FPages.empty()) return;
    const int first = FromPage > 0 ? FromPage - 1 : 0;
    const int last = ToPage > 0 ? std::min(ToPage, Count()) - 1 : Count() - 1;
    Printer.setFullPage(true);
    Printer.setPageLayout(PreparedLayout(Page(first)));
    QPainter painter;
    if (!painter.begin(&Printer)) return;
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            Printer.setPageLayout(PreparedLayout(Page(i)));
            Printer.newPage();
        }
        painter.save();
        const double scale = Printer.resolution() / 96.0;
        painter.scale(scale, scale);
        PaintPage(painter, i);
        painter.restore();
    }
    painter.end();
}

void TPreparedPages::Overlay(int Base, int Start) {
    int merged = 0;
    for (int k = 0; Start + k < Count() && Base + k < Start; ++k, ++merged) {
        std::vector<TPreparedItem>& target = FPages[size_t(Base + k)].Items;
        std::vector<TPreparedItem>& source = FPages[size_t(Start + k)].Items;
        target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
    }
    FPages.erase(FPages.begin() + Start, FPages.begin() + Start + merged);
}
