/*
 * Turns a report design of pages, bands and views into prepared pages, then prints them or writes
 * a PDF. PrepareReport runs one TPreparer per design page: RunData steps through the data sets,
 * ShowBand places a band and breaks pages, and Layout fills a copy of the band, measures it and
 * emits positioned items. Calc and ExpandText supply values on the way. A band's items count from
 * its own top and are moved to their place on the page when appended. The preparer's fields carry
 * the position from call to call, so the order of calls matters.
 */
#include "exchange/reports/Report.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/utils/DateTime.h"
#include "core/utils/FormatSettings.h"
#include "exchange/reports/ReportScript.h"
#include "exchange/reports/UserDataSet.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace {

// Texts are measured on a device of 96 dots per inch, as they are drawn.
QPaintDevice* ReportMeasureDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

// Decides the PageNumber flag of a run; without it the marks would be drawn as they are, since
// PreparedRunText skips unflagged items.
bool ReportHasPageMark(const QString& Text) {
    return Text.contains(QChar(PreparedPageNumberMark)) || Text.contains(QChar(PreparedTotalPagesMark));
}

// Text runs of a laid-out document, one per format run and line.
void DocumentRuns(QTextDocument& Doc, double X, double Y, const QColor& DefaultColor,
                  std::vector<TPreparedItem>& Items) {
    QAbstractTextDocumentLayout* layout = Doc.documentLayout();
    for (QTextBlock block = Doc.begin(); block.isValid(); block = block.next()) {
        QTextLayout* lines = block.layout();
        if (!lines) continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // Line positions count from the block's start and fragment positions from the
            // document's, so fragments are shifted into the block before comparing. A line over 10
            // to 30 and a fragment over 25 to 40 give a run over 25 to 30.
            const int lineStart = line.textStart(), lineEnd = line.textStart() + line.textLength();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid()) continue;
                const int fragStart = fragment.position() - block.position();
                const int start = std::max(fragStart, lineStart);
                const int end = std::min(fragStart + fragment.length(), lineEnd);
                if (start >= end) continue;
                QString text = fragment.text().mid(start - fragStart, end - start);
                text.replace(QChar::LineSeparator, QLatin1Char(' '));
                text.replace(QChar::ObjectReplacementCharacter, QString());
                if (text.trimmed().isEmpty()) continue;
                const QTextCharFormat format = fragment.charFormat();
                TPreparedItem run;
                run.Kind = TPreparedItem::pkText;
                const double x1 = line.cursorToX(start), x2 = line.cursorToX(end);
                run.Rect = QRectF(X + origin.x() + x1, Y + origin.y() + line.y(), x2 - x1, line.height());
                run.Ascent = line.ascent();
                run.Text = text;
                run.Font = format.font();
                const QBrush brush = format.foreground();
                run.Color = brush.style() == Qt::NoBrush ? DefaultColor : brush.color();
                run.PageNumber = ReportHasPageMark(text);
                Items.push_back(std::move(run));
            }
        }
    }
}

// The laid-out content of one view of a band.
struct TViewLayout {
    double ContentHeight = 0;
    std::vector<TPreparedItem> Runs; // relative to the content's top-left
    std::unique_ptr<TRVDocument> Rich;
};

void LayoutPlainText(const TfrxMemoView& Memo, TViewLayout& Out) {
    QString text = Memo.Text;
    // The pair goes first; otherwise a Windows line end would become two breaks.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    // Turned text runs along the height, so that is its line length. At least 1 remains even when
    // the gaps use up the view.
    const double available = std::max(1.0, (Memo.Rotation == 90 ? Memo.Height : Memo.Width) - 2 * Memo.GapX);
    QTextLayout layout(text, Memo.Font, ReportMeasureDevice());
    QTextOption option;
    // Words are not cut: a narrow cell ("100%") keeps its word on one line;
    // a clipped cell breaks a word wider than itself (a long e-mail address)
    // rather than run over the next cell.
    QTextOption::WrapMode wrap = QTextOption::NoWrap;
    if (Memo.WordWrap && Memo.Rotation == 0)
        wrap = Memo.Clipped ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(available);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    Out.ContentHeight = y;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Trailing blanks and the separator are cut from the drawn text. An empty line yields no
        // run but has already added its height to y, so blank lines keep their space.
        QString part = text.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator)) part.chop(1);
        if (part.isEmpty()) continue;
        const double width = line.naturalTextWidth();
        double x = 0;
        // Alignment is worked out here, as a run is drawn from a fixed left edge: with 200
        // available and a width of 50, right gives 150 and centre 75.
        if (Memo.HAlign & Qt::AlignRight) x = available - width;
        else if (Memo.HAlign & Qt::AlignHCenter) x = (available - width) / 2;
        TPreparedItem run;
        run.Rect = QRectF(x, line.y(), width, line.height());
        run.Ascent = line.ascent();
        run.Text = part;
        run.Font = Memo.Font;
        run.Color = Memo.FontColor;
        run.Rotation = Memo.Rotation;
        run.PageNumber = ReportHasPageMark(part);
        Out.Runs.push_back(std::move(run));
    }
}

void LayoutDocument(QTextDocument& Doc, double Width, const QFont& Font, const QColor& Color, TViewLayout& Out) {
    Doc.documentLayout()->setPaintDevice(ReportMeasureDevice());
    // QTextDocument has a margin of its own by default, which would add to the view's gaps.
    Doc.setDocumentMargin(0);
    Doc.setTextWidth(std::max(1.0, Width));
    Q_UNUSED(Font);
    Out.ContentHeight = Doc.documentLayout()->documentSize().height();
    DocumentRuns(Doc, 0, 0, Color, Out.Runs);
}

// Measures the content without placing it: runs stay relative to the content's top-left corner.
// Kinds other than memo and rich text leave Out empty with height 0.
void LayoutView(TfrxView& View, TViewLayout& Out) {
    if (View.Kind() == TfrxComponentKind::Memo) {
        auto& memo = static_cast<TfrxMemoView&>(View);
        // Text without tags or entities lays out as plain text, much cheaper.
        const bool markup = memo.Text.contains(QLatin1Char('<')) || memo.Text.contains(QLatin1Char('&'));
        if (memo.AllowHTMLTags && markup && memo.Rotation == 0) {
            QTextDocument doc;
            doc.setDefaultFont(memo.Font);
            QTextOption option = doc.defaultTextOption();
            option.setAlignment(memo.HAlign);
            if (!memo.WordWrap) option.setWrapMode(QTextOption::NoWrap);
            doc.setDefaultTextOption(option);
            doc.documentLayout()->setPaintDevice(ReportMeasureDevice());
            QString html = memo.Text;
            // HTML treats a line feed as plain white space, so line ends are turned into breaks.
            html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
            html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
            doc.setHtml(html);
            LayoutDocument(doc, memo.Width - 2 * memo.GapX, memo.Font, memo.FontColor, Out);
        } else {
            LayoutPlainText(memo, Out);
        }
        // Both gaps count into the height, so that it can be compared with, or given to, the
        // view's Height directly.
        Out.ContentHeight += 2 * memo.GapY;
    } else if (View.Kind() == TfrxComponentKind::Rich) {
        auto& rich = static_cast<TfrxRichView&>(View);
        Out.Rich = std::make_unique<TRVDocument>();
        TRVContent content;
        const QByteArray& data = rich.RichText;
        if (data.startsWith("{\\rtf") && RVLoadRtf(data, content)) {
            Out.Rich->FromContent(std::move(content));
        } else {
            // Not readable as RTF: its plain text is printed.
            Out.Rich->Document()->setPlainText(QString::fromUtf8(data));
        }
        LayoutDocument(*Out.Rich->Document(), rich.Width - 2 * rich.GapX, QFont(), Qt::black, Out);
        Out.ContentHeight += 2 * rich.GapY;
    }
}

void AddLine(std::vector<TPreparedItem>& Items, QPointF A, QPointF B, const TfrxFrame& Frame) {
    if (!Frame.Color.isValid() || Frame.Width <= 0) return;
    TPreparedItem line;
    line.Kind = TPreparedItem::pkLine;
    line.Rect = QRectF(A, B);
    line.Color = Frame.Color;
    line.LineWidth = Frame.Width;
    line.Dashed = Frame.Dashed;
    Items.push_back(std::move(line));
}

// Text of a clipped object stays inside it: a run reaching past the right
// edge of the object's text area is cut short with an ellipsis, one that
// starts beyond it is left out.
void FitRunsInto(std::vector<TPreparedItem>& Runs, double Right) {
    std::vector<TPreparedItem> kept;
    kept.reserve(Runs.size());
    for (TPreparedItem& run : Runs) {
        // The half unit of tolerance keeps rounding from shortening text that fits. Turned runs
        // pass unchanged, as Right limits only the horizontal direction.
        if (run.Kind != TPreparedItem::pkText || run.Rotation != 0 || run.Rect.right() <= Right + 0.5) {
            kept.push_back(std::move(run));
            continue;
        }
        const double room = Right - run.Rect.left();
        if (room < 1) continue;
        const QFontMetricsF metrics(run.Font, ReportMeasureDevice());
        const QString text = metrics.elidedText(run.Text, Qt::ElideRight, room);
        if (text.isEmpty()) continue;
        run.Text = text;
        run.Rect.setWidth(std::min(room, metrics.horizontalAdvance(text)));
        kept.push_back(std::move(run));
    }
    Runs = std::move(kept);
}

// The primitives of a view at its final size, X and Y its band's origin.
void EmitView(const TfrxView& View, TViewLayout& Layout, double X, double Y, std::vector<TPreparedItem>& Items) {
    // Fill, content and frame are emitted in this order, and PaintPage draws in the order of the
    // list, so the frame ends on top. The runs are moved out of Layout, so a layout can be emitted
    // once.
    const QRectF box(X + View.Left, Y + View.Top, View.Width, View.Height);
    if (View.Kind() == TfrxComponentKind::Line) {
        // A line of no length draws nothing (not a dot).
        if (View.Width == 0 && View.Height == 0) return;
        AddLine(Items, box.topLeft(), box.topLeft() + QPointF(View.Width, View.Height), View.Frame);
        return;
    }
    if (View.Kind() == TfrxComponentKind::Shape &&
        static_cast<const TfrxShapeView&>(View).Shape == TfrxShapeView::skEllipse) {
        TPreparedItem ellipse;
        ellipse.Kind = TPreparedItem::pkEllipse;
        ellipse.Rect = box;
        ellipse.FillColor = View.FillColor;
        ellipse.Color = View.Frame.Color;
        ellipse.LineWidth = View.Frame.Width;
        Items.push_back(std::move(ellipse));
        return;
    }
    if (View.FillColor.isValid() && View.FillColor.alpha() > 0) {
        TPreparedItem fill;
        fill.Kind = TPreparedItem::pkRect;
        fill.Rect = box;
        fill.FillColor = View.FillColor;
        Items.push_back(std::move(fill));
    }
    if (View.Kind() == TfrxComponentKind::Memo || View.Kind() == TfrxComponentKind::Rich) {
        double gapX = 0, gapY = 0, offsetY = 0;
        if (View.Kind() == TfrxComponentKind::Memo) {
            const auto& memo = static_cast<const TfrxMemoView&>(View);
            gapX = memo.GapX;
            gapY = memo.GapY;
            // For turned text the lines stack across the width, so that is where the free space
            // lies. Text larger than the view gives a negative value, which max brings to 0, so it
            // starts at the near edge.
            const double free = (memo.Rotation == 90 ? View.Width : View.Height) - Layout.ContentHeight;
            if (memo.VAlign & Qt::AlignVCenter) offsetY = std::max(0.0, free / 2);
            else if (memo.VAlign & Qt::AlignBottom) offsetY = std::max(0.0, free);
            if (memo.Rotation == 90) {
                // Runs upwards from the bottom-left corner; lines stack to the right.
                for (TPreparedItem& run : Layout.Runs) {
                    const QRectF r = run.Rect;
                    // A run at 5, 0 of 40 x 15 in a box with left 100 and bottom 300, gaps of 2
                    // and no offset, lands at 102, 253 with 15 x 40: it starts 7 above the bottom
                    // edge and reads upwards.
                    run.Rect = QRectF(box.left() + gapY + offsetY + r.top(), box.bottom() - gapX - r.left() - r.width(),
                                      r.height(), r.width());
                    Items.push_back(std::move(run));
                }
                Layout.Runs.clear();
            }
        } else {
            const auto& rich = static_cast<const TfrxRichView&>(View);
            gapX = rich.GapX;
            gapY = rich.GapY;
            if (rich.ClipLines) {
                // The first line always shows; the others only when they fit.
                const double limit = View.Height - gapY + 0.5;
                // Run positions still count from below the upper gap, so the limit takes that one
                // gap off the height; the lower gap may be used by text.
                std::vector<TPreparedItem> kept;
                for (TPreparedItem& run : Layout.Runs)
                    if (run.Rect.top() <= 0.5 || run.Rect.bottom() <= limit) kept.push_back(std::move(run));
                Layout.Runs = std::move(kept);
            }
        }
        const bool clipped = View.Kind() == TfrxComponentKind::Memo ? static_cast<const TfrxMemoView&>(View).Clipped
                                                                     : static_cast<const TfrxRichView&>(View).ClipLines;
        // Done before the runs are moved, while their x still counts from the content's left edge.
        if (clipped) FitRunsInto(Layout.Runs, std::max(0.0, View.Width - 2 * gapX));
        for (TPreparedItem& run : Layout.Runs) {
            run.Rect.translate(box.left() + gapX, box.top() + gapY + offsetY);
            Items.push_back(std::move(run));
        }
        Layout.Runs.clear();
    } else if (View.Kind() == TfrxComponentKind::Picture) {
        const auto& picture = static_cast<const TfrxPictureView&>(View);
        if (!picture.Picture.isNull()) {
            TPreparedItem image;
            image.Kind = TPreparedItem::pkImage;
            image.Image = picture.Picture;
            if (picture.Stretched) {
                image.Rect = box;
            } else {
                // An image pixel counts as one report unit. An image too large for the box is
                // scaled down and a smaller one keeps its size: 400 x 200 in 100 x 100 becomes 100
                // x 50, and Center then moves it 25 down.
                QSizeF size = picture.Picture.size();
                if (size.width() > box.width() || size.height() > box.height())
                    size.scale(box.size(), Qt::KeepAspectRatio);
                QPointF at = box.topLeft();
                if (picture.Center)
                    at += QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
                image.Rect = QRectF(at, size);
            }
            Items.push_back(std::move(image));
        }
    }
    const TfrxFrame& frame = View.Frame;
    if (frame.Top) AddLine(Items, box.topLeft(), box.topRight(), frame);
    if (frame.Bottom) AddLine(Items, box.bottomLeft(), box.bottomRight(), frame);
    if (frame.Left) AddLine(Items, box.topLeft(), box.bottomLeft(), frame);
    if (frame.Right) AddLine(Items, box.topRight(), box.bottomRight(), frame);
}

// The part of Item above Cut (in band coordinates); Rest keeps what lies
// below it, moved up by Cut. Returns whether anything goes above.
bool SplitItem(const TPreparedItem& Item, double Cut, std::vector<TPreparedItem>& Above,
               std::vector<TPreparedItem>& Rest) {
    // A line's Rect may run upwards, so the comparisons use the normalized one.
    const QRectF r = Item.Rect.normalized();
    if (r.bottom() <= Cut || Item.Kind == TPreparedItem::pkText || Item.Kind == TPreparedItem::pkImage) {
        // Text and images are not cut: one that starts above Cut goes there whole. An item that
        // begins exactly at Cut belongs to the rest, so a horizontal line there opens the next
        // page.
        if (r.top() < Cut) {
            Above.push_back(Item);
            return true;
        }
        TPreparedItem moved = Item;
        moved.Rect.translate(0, -Cut);
        Rest.push_back(std::move(moved));
        return false;
    }
    if (r.top() >= Cut) {
        TPreparedItem moved = Item;
        moved.Rect.translate(0, -Cut);
        Rest.push_back(std::move(moved));
        return false;
    }
    TPreparedItem top = Item, bottom = Item;
    // A rectangle from 10 to 50 cut at 30 gives 10 to 30 above and 0 to 20 in the rest.
    top.Rect = QRectF(QPointF(Item.Rect.left(), r.top()), QPointF(Item.Rect.right(), Cut));
    bottom.Rect = QRectF(QPointF(Item.Rect.left(), 0), QPointF(Item.Rect.right(), r.bottom() - Cut));
    Above.push_back(std::move(top));
    Rest.push_back(std::move(bottom));
    return true;
}

} // namespace

// Lays the view out just to measure it, gaps included, and keeps nothing. PlainText may be null; a
// memo gives its text as it stands, tags included, and kinds without text leave the string
// untouched.
double ReportContentHeight(TfrxView& View, QString* PlainText) {
    TViewLayout layout;
    LayoutView(View, layout);
    if (PlainText) {
        if (layout.Rich) *PlainText = layout.Rich->Document()->toPlainText();
        else if (View.Kind() == TfrxComponentKind::Memo) *PlainText = static_cast<TfrxMemoView&>(View).Text;
    }
    return layout.ContentHeight;
}

// Lays the bands of the design pages out onto prepared pages.
class TfrxReport::TPreparer {
public:
    // Thrown by NewPage when OnProgress returns false, to leave the nested band calls at once;
    // PrepareReport catches it.
    struct TStopped {};
    explicit TPreparer(TfrxReport& Report) : R(Report) {}

    // Header and footer bands are gathered before the first NewPage, which prints the former and
    // reserves room for the latter. The lists are not cleared, so a preparer serves one page.
    void Run(TfrxReportPage& Page) {
        P = &Page;
        R.FPrintableWidth = Page.PrintableWidth();
        R.FPrintableHeight = Page.PrintableHeight();
        OriginX = Page.LeftMargin * ReportUnitsPerMM;
        for (const auto& band : Page.Bands) {
            switch (band->BandKind) {
            case TfrxBandKind::PageHeader: PageHeaders.push_back(band.get()); break;
            case TfrxBandKind::PageFooter: PageFooters.push_back(band.get()); break;
            case TfrxBandKind::ColumnFooter: ColumnFooters.push_back(band.get()); break;
            default: break;
            }
        }
        NewPage();
        for (const auto& band : Page.Bands)
            if (band->BandKind == TfrxBandKind::ReportTitle) ShowBand(*band);
        std::vector<TfrxBand*> masters;
        for (const auto& band : Page.Bands)
            if (band->BandKind == TfrxBandKind::MasterData) masters.push_back(band.get());
        // Masters print in order of their Top on the design, not of their creation; the stable
        // sort leaves equal ones as they were.
        std::stable_sort(masters.begin(), masters.end(), [](TfrxBand* A, TfrxBand* B) { return A->Top < B->Top; });
        for (TfrxBand* master : masters) RunData(*master);
        for (const auto& band : Page.Bands)
            if (band->BandKind == TfrxBandKind::ReportSummary) ShowBand(*band);
        EndPage();
    }

private:
    TfrxBand* HeaderOf(const TfrxBand& Data) const {
        for (const auto& band : P->Bands)
            if (band->BandKind == TfrxBandKind::Header && band->Master == &Data) return band.get();
        return nullptr;
    }

    // Calls itself for detail bands, so data levels can nest. Each record prints its band and then
    // its details; the header comes before the records and the footers after them, even when there
    // are none.
    void RunData(TfrxBand& Data) {
        TfrxUserDataSet* ds = R.FindDataSet(Data.DataSet);
        TfrxBand* header = HeaderOf(Data);
        if (header) {
            ShowBand(*header);
            // Registered after it was shown, so a page break during its own output does not print
            // it twice; from here on NewPage repeats it above the rows.
            if (header->ReprintOnNewPage) ActiveHeaders.push_back(header);
        }
        std::vector<TfrxBand*> details;
        for (const auto& band : P->Bands)
            if (band->BandKind == TfrxBandKind::DetailData && band->Master == &Data) details.push_back(band.get());
        if (!ds) {
            // A data band without a dataset prints one record.
            ShowBand(Data);
            for (TfrxBand* detail : details) RunData(*detail);
        } else {
            for (ds->First(); !ds->Eof(); ds->Next()) {
                ShowBand(Data);
                for (TfrxBand* detail : details) RunData(*detail);
            }
        }
        // Removed before the footers, so a footer moved to a new page does not get this header
        // above it. The nested calls have removed theirs by now, so the last entry is this one.
        if (header && header->ReprintOnNewPage) ActiveHeaders.pop_back();
        for (const auto& band : P->Bands)
            if (band->BandKind == TfrxBandKind::Footer && band->Master == &Data) ShowBand(*band);
    }

    // The band laid out: events run on a copy, which is what prints.
    double Layout(const TfrxBand& Design, std::vector<TPreparedItem>& Items, bool& Shown) {
        // Scripts and data change text, size and visibility, so each record needs a fresh copy of
        // the design.
        std::unique_ptr<TfrxBand> band = Design.Clone();
        TReportScript* script = R.Script();
        if (script) script->Run(band->OnBeforePrint, *band);
        // Read after the band's own event, which may hide the band; nothing is then loaded or laid
        // out for it.
        Shown = band->Visible;
        if (!Shown) return 0;
        for (const auto& view : band->Objects) GetData(*view, *band);
        if (script) {
            // Two loops, so that every view has passed its OnAfterData before the first
            // OnBeforePrint of a view runs.
            for (const auto& view : band->Objects) script->Run(view->OnAfterData, *view);
            for (const auto& view : band->Objects) script->Run(view->OnBeforePrint, *view);
        }
        std::vector<TViewLayout> layouts(band->Objects.size());
        double height = band->Height;
        for (size_t i = 0; i < band->Objects.size(); ++i) {
            TfrxView& view = *band->Objects[i];
            if (!view.Visible) continue;
            LayoutView(view, layouts[i]);
            // With a band height of 40, a view at Top 5 with content of 80 makes the band 85 high.
            if (view.StretchMode != TfrxStretchMode::DontStretch && band->Stretched)
                height = std::max(height, view.Top + layouts[i].ContentHeight);
        }
        // A second pass, as MaxHeight needs the final height of the band, known once the views are
        // measured. ActualHeight can also make a view smaller than designed.
        for (size_t i = 0; i < band->Objects.size(); ++i) {
            TfrxView& view = *band->Objects[i];
            if (view.StretchMode == TfrxStretchMode::MaxHeight && band->Stretched)
                view.Height = std::max(view.Height, height - view.Top);
            else if (view.StretchMode == TfrxStretchMode::ActualHeight)
                view.Height = layouts[i].ContentHeight;
        }
        band->Height = height;
        // The event sees the calculated height and may still change it, since it runs before
        // anything is emitted and the height is returned afterwards.
        if (script) script->Run(band->OnAfterCalcHeight, *band);
        // Emitted at Y 0: the place on the page is still open, and the caller may have to split
        // the items first.
        for (size_t i = 0; i < band->Objects.size(); ++i)
            if (band->Objects[i]->Visible) EmitView(*band->Objects[i], layouts[i], OriginX, 0, Items);
        return band->Height;
    }

    void GetData(TfrxView& View, const TfrxBand& Band) {
        const QString dataSet = View.DataSet.isEmpty() ? Band.DataSet : View.DataSet;
        switch (View.Kind()) {
        case TfrxComponentKind::Memo: {
            auto& memo = static_cast<TfrxMemoView&>(View);
            if (!View.DataField.isEmpty()) memo.Text = ReportValueText(R.FieldValue(dataSet, View.DataField));
            else if (memo.Expressions) memo.Text = R.ExpandText(memo.Text);
            break;
        }
        case TfrxComponentKind::Rich: {
            if (View.DataField.isEmpty()) break;
            const QVariant value = R.FieldValue(dataSet, View.DataField);
            // A byte array goes through unchanged, as it may hold RTF; any other value becomes
            // UTF-8 text, which LayoutView prints as plain text if it is not RTF.
            static_cast<TfrxRichView&>(View).RichText =
                value.typeId() == QMetaType::QByteArray ? value.toByteArray() : ReportValueText(value).toUtf8();
            break;
        }
        case TfrxComponentKind::Picture: {
            auto& picture = static_cast<TfrxPictureView&>(View);
            QString path = picture.FileLink;
            // A link in brackets is an expression and wins over the data field; the field in turn
            // wins over a plain path.
            if (path.startsWith(QLatin1Char('['))) path = ReportValueText(R.Calc(path));
            else if (!View.DataField.isEmpty()) path = ReportValueText(R.FieldValue(dataSet, View.DataField));
            // Read now: a later row may write another picture under the same name.
            if (!path.isEmpty()) picture.Picture = QImage(path);
            break;
        }
        default: break;
        }
    }

    static void Shift(std::vector<TPreparedItem>& Items, double Dy) {
        for (TPreparedItem& item : Items) item.Rect.translate(0, Dy);
    }

    // Moves the items out, so Items is not to be read again before it is refilled. Y is the
    // parameter here and hides the field of that name.
    void Append(std::vector<TPreparedItem>& Items, double Y) {
        Shift(Items, Y);
        auto& target = Cur->Items;
        target.insert(target.end(), std::make_move_iterator(Items.begin()), std::make_move_iterator(Items.end()));
    }

    // A data band of several columns: each record takes the next column of
    // the current row; the row moves down the page as a whole.
    void ShowColumnBand(const TfrxBand& Design) {
        std::vector<TPreparedItem> items;
        bool shown = false;
        // Coming from another band, or after one was printed in between, a new row starts at the
        // current Y.
        if (ColumnBand != &Design) {
            ColumnBand = &Design;
            Column = 0;
            RowTop = Y;
            RowHeight = 0;
        }
        R.FPrintTop = RowTop;
        R.FFreeHeight = Bottom - RowTop;
        const double height = Layout(Design, items, shown);
        if (!shown) return;
        // A record that opens a fresh page is placed even when too tall, since another page would
        // give it no more room. Otherwise it moves to the first column of a new page without being
        // laid out again.
        if (RowTop + height > Bottom + 0.01 && !(Fresh && Column == 0)) {
            EndPage();
            NewPage();
            // Set again because a header repeated by NewPage goes through ShowBand, which clears
            // it.
            ColumnBand = &Design;
            Column = 0;
            RowTop = Y;
            RowHeight = 0;
        }
        const double dx = Column * (Design.ColumnWidth + Design.ColumnGap);
        for (TPreparedItem& item : items) item.Rect.translate(dx, 0);
        Append(items, RowTop);
        RowHeight = std::max(RowHeight, height);
        // Y stays below the tallest record of the row, so a band that follows does not overlap a
        // row left half full.
        Y = RowTop + RowHeight;
        Fresh = false;
        if (++Column >= Design.Columns) {
            Column = 0;
            RowTop = Y;
            RowHeight = 0;
        }
    }

    void ShowBand(const TfrxBand& Design) {
        if (Design.Columns > 1 &&
            (Design.BandKind == TfrxBandKind::MasterData || Design.BandKind == TfrxBandKind::DetailData)) {
            ShowColumnBand(Design);
            return;
        }
        ColumnBand = nullptr;
        // Only records after the first break the page, and a fresh page is not left empty; a band
        // without a data set ignores the setting.
        if (Design.StartNewPage && !Fresh)
            if (TfrxUserDataSet* ds = R.FindDataSet(Design.DataSet); ds && ds->RecNo() > 0) {
                EndPage();
                NewPage();
            }
        std::vector<TPreparedItem> items;
        bool shown = false;
        R.FPrintTop = Y;
        R.FFreeHeight = Bottom - Y;
        double height = Layout(Design, items, shown);
        if (!shown) return;
        // A band that may split starts where it stands when some of its
        // text fits there; any other goes to a new page first.
        if (Y + height > Bottom + 0.01 && !Fresh && !(Design.AllowSplit && TextFitsAbove(items, Bottom - Y))) {
            EndPage();
            NewPage();
        }
        // Taller than what is left of the page: split across pages.
        while (Y + height > Bottom + 0.01 && (Fresh || Design.AllowSplit) && Bottom - Y > 1) {
            // The cut moves up to the top of a text line that would be cut through: with 100 left
            // and a line from 92 to 108 it becomes 92, and that line opens the next page. Text at
            // the very top is not considered, as a cut of 0 would move nothing forward.
            double cut = Bottom - Y;
            for (const TPreparedItem& item : items)
                if (item.Kind == TPreparedItem::pkText && item.Rect.top() < cut && item.Rect.bottom() > cut &&
                    item.Rect.top() > 0)
                    cut = std::min(cut, item.Rect.top());
            std::vector<TPreparedItem> above, rest;
            for (const TPreparedItem& item : items) SplitItem(item, cut, above, rest);
            Append(above, Y);
            items = std::move(rest);
            height -= cut;
            // The page counts as full although the cut may lie higher, so EndPage puts the column
            // footers at the bottom.
            Y = Bottom;
            EndPage();
            NewPage();
        }
        Append(items, Y);
        Y += height;
        // A column header alone does not fill a page: what follows may split there.
        if (Design.BandKind != TfrxBandKind::Header) Fresh = false;
    }

    // Only text counts: fills and frame lines alone are no reason to start a band at the foot of a
    // page.
    static bool TextFitsAbove(const std::vector<TPreparedItem>& Items, double Cut) {
        for (const TPreparedItem& item : Items)
            if (item.Kind == TPreparedItem::pkText && item.Rect.bottom() <= Cut) return true;
        return false;
    }

    // Skips the checks for room, since EndPage calls it: a page break here would call EndPage
    // again.
    void ShowFixed(const TfrxBand& Design, double At) {
        std::vector<TPreparedItem> items;
        bool shown = false;
        Layout(Design, items, shown);
        if (shown) Append(items, At);
    }

    void NewPage() {
        // OnProgress is given the number of pages made before this one; false stops the whole run.
        if (R.OnProgress && !R.OnProgress(R.FPrepared.Count())) throw TStopped();
        // Add may move the stored pages in memory, so this pointer holds until the next page is
        // added and is taken anew each time.
        Cur = &R.FPrepared.Add();
        Cur->PaperWidth = P->PaperWidth;
        Cur->PaperHeight = P->PaperHeight;
        Cur->Orientation = P->Orientation();
        Y = P->TopMargin * ReportUnitsPerMM;
        Bottom = (P->PaperHeight - P->BottomMargin) * ReportUnitsPerMM;
        // Footers reserve their design height here, as they are laid out only when the page ends.
        for (TfrxBand* band : PageFooters) Bottom -= band->Height;
        for (TfrxBand* band : ColumnFooters) Bottom -= band->Height;
        for (TfrxBand* band : PageHeaders) {
            std::vector<TPreparedItem> items;
            bool shown = false;
            const double height = Layout(*band, items, shown);
            if (!shown) continue;
            Append(items, Y);
            Y += height;
        }
        R.FPageFreeHeight = Bottom - Y;
        Fresh = true;
        for (TfrxBand* header : ActiveHeaders) ShowBand(*header);
        Fresh = true;
    }

    // Column footers follow the content directly, at Y; page footers stand on the bottom margin,
    // so two of 20 and 30 start 50 above it. The position is not reset here; NewPage does that.
    void EndPage() {
        for (TfrxBand* band : ColumnFooters) {
            ShowFixed(*band, Y);
            Y += band->Height;
        }
        double y = (P->PaperHeight - P->BottomMargin) * ReportUnitsPerMM;
        for (TfrxBand* band : PageFooters) y -= band->Height;
        for (TfrxBand* band : PageFooters) {
            ShowFixed(*band, y);
            y += band->Height;
        }
    }

    TfrxReport& R;
    TfrxReportPage* P = nullptr;
    TPreparedPage* Cur = nullptr;
    // All in report units. Y is where the next band goes, and Bottom the limit for data, with the
    // footers' room taken off.
    double OriginX = 0, Y = 0, Bottom = 0;
    const TfrxBand* ColumnBand = nullptr;
    int Column = 0;
    double RowTop = 0, RowHeight = 0;
    // True while the page holds nothing but page and column headers. A band too tall is then split
    // here instead of being moved, as a further page would offer no more room.
    bool Fresh = true;
    std::vector<TfrxBand*> PageHeaders, PageFooters, ColumnFooters, ActiveHeaders;
};

TfrxReport::TfrxReport() = default;
TfrxReport::~TfrxReport() = default;

TfrxReportPage* TfrxReport::AddPage() {
    auto page = std::make_unique<TfrxReportPage>();
    page->Report = this;
    FPages.push_back(std::move(page));
    return FPages.back().get();
}

TfrxComponent* TfrxReport::FindObject(const QString& Name) const {
    for (const auto& page : FPages) {
        if (page->Name == Name) return page.get();
        for (const auto& band : page->Bands) {
            if (band->Name == Name) return band.get();
            if (TfrxView* view = band->FindObject(Name)) return view;
        }
    }
    return nullptr;
}

// Counts on per base name and skips names already in use: with Page1 taken, the first call for
// Page gives Page2.
QString TfrxReport::UniqueName(const QString& Base) {
    int& n = FNameCounters[Base];
    QString name;
    do {
        name = Base + QString::number(++n);
    } while (FindObject(name));
    return name;
}

void TfrxReport::SetScript(std::unique_ptr<TReportScript> Script) {
    FScript = std::move(Script);
    if (FScript) FScript->SetReport(this);
}

// Keeps the pointer without owning it, so the data set has to outlive its use by the report. Null
// and repeated entries are ignored.
void TfrxReport::AddDataSet(TfrxUserDataSet* DataSet) {
    if (DataSet && std::find(FDataSets.begin(), FDataSets.end(), DataSet) == FDataSets.end())
        FDataSets.push_back(DataSet);
}

TfrxUserDataSet* TfrxReport::FindDataSet(const QString& UserName) const {
    for (TfrxUserDataSet* ds : FDataSets)
        if (ds->UserName == UserName) return ds;
    return nullptr;
}

QVariant TfrxReport::FieldValue(const QString& DataSet, const QString& Field) {
    TfrxUserDataSet* ds = FindDataSet(DataSet);
    return ds ? ds->Value(Field) : QVariant();
}

// Tries in turn page marks, data set fields, functions, Variables, OnGetValue and last a plain
// number. What none of them knows comes back invalid and prints as nothing.
QVariant TfrxReport::Calc(const QString& Expression) {
    QString e = Expression.trimmed();
    if (e.startsWith(QLatin1Char('[')) && e.endsWith(QLatin1Char(']'))) e = e.mid(1, e.size() - 2).trimmed();
    // The total is not known until the last page is laid out, so marks are returned and replaced
    // when the page is drawn.
    if (e.compare(QLatin1String("page"), Qt::CaseInsensitive) == 0 || e == QLatin1String("Page#"))
        return QString(QChar(PreparedPageNumberMark));
    if (e == QLatin1String("TotalPages#") || e == QLatin1String("TotalPages"))
        return QString(QChar(PreparedTotalPagesMark));
    const int dot = e.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        QString field = e.mid(dot + 1);
        if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
            field = field.mid(1, field.size() - 2);
        if (FindDataSet(e.left(dot))) return FieldValue(e.left(dot), field);
    }
    const int paren = e.indexOf(QLatin1Char('('));
    if (paren > 0 && e.endsWith(QLatin1Char(')')) && OnUserFunction) {
        QVariantList args;
        const QString inner = e.mid(paren + 1, e.size() - paren - 2);
        if (!inner.trimmed().isEmpty())
            for (const QString& arg : inner.split(QLatin1Char(','))) {
                const QString a = arg.trimmed();
                if (a.startsWith(QLatin1Char('\'')) && a.endsWith(QLatin1Char('\'')) && a.size() >= 2)
                    args.append(a.mid(1, a.size() - 2));
                else
                    args.append(Calc(a));
            }
        return OnUserFunction(e.left(paren).trimmed(), args);
    }
    if (Variables.contains(e)) return Variables.value(e);
    QVariant value;
    if (OnGetValue) OnGetValue(e, value);
    if (!value.isValid()) {
        bool ok = false;
        const double number = e.toDouble(&ok);
        if (ok) return number;
    }
    return value;
}

QString TfrxReport::ExpandText(const QString& Text) {
    if (!Text.contains(QLatin1Char('['))) return Text;
    QString result;
    qsizetype pos = 0;
    while (pos < Text.size()) {
        const qsizetype open = Text.indexOf(QLatin1Char('['), pos);
        if (open < 0) break;
        // The closing bracket of this expression (brackets nest).
        qsizetype depth = 0, close = -1;
        // In [f([x])] the first closing bracket brings depth from 2 to 1 and only the last one to
        // 0, so the whole is one expression.
        for (qsizetype i = open; i < Text.size(); ++i) {
            if (Text[i] == QLatin1Char('[')) ++depth;
            else if (Text[i] == QLatin1Char(']') && --depth == 0) {
                close = i;
                break;
            }
        }
        // Without a closing bracket the rest of the text is copied as it stands.
        if (close < 0) break;
        result += Text.mid(pos, open - pos);
        result += ReportValueText(Calc(Text.mid(open, close - open + 1)));
        pos = close + 1;
    }
    result += Text.mid(pos);
    return result;
}

bool TfrxReport::PrepareReport() {
    FPrepared.Clear();
    FPrepared_ = FTerminated = false;
    if (FPages.empty()) return false;
    // Index of the first prepared page of the last design page that is not an overlay. If that one
    // made 3 pages, an overlay is prepared from index 3 on and then merged onto 0 and up; base
    // stays, so further overlays go onto the same pages.
    int base = 0;
    for (const auto& page : FPages) {
        const int start = FPrepared.Count();
        FRunStart = start;
        FOverlaid = page->Overlay ? start - base : 0;
        TPreparer preparer(*this);
        try {
            preparer.Run(*page);
        } catch (const TPreparer::TStopped&) {
            // FPrepared_ stays false, so a later Print or SaveToPdf prepares the report from the
            // start.
            FTerminated = true;
            return false;
        }
        if (page->Overlay) FPrepared.Overlay(base, start);
        else base = start;
    }
    FPrepared_ = true;
    return true;
}

bool TfrxReport::Print(QPrinter& Printer) {
    if (!FPrepared_ && !PrepareReport()) return false;
    if (!PrintOptions.PrinterName.isEmpty()) Printer.setPrinterName(PrintOptions.PrinterName);
    Printer.setCopyCount(std::max(1, PrintOptions.Copies));
    Printer.setCollateCopies(PrintOptions.Collate);
    if (!PrintOptions.FileName.isEmpty()) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(PrintOptions.FileName);
    }
    if (!ReportName.isEmpty()) Printer.setDocName(ReportName);
    FPrepared.Print(Printer, PrintOptions.FromPage, PrintOptions.ToPage);
    return true;
}

bool TfrxReport::SaveToPdf(const QString& FileName) {
    if (!FPrepared_ && !PrepareReport()) return false;
    return FPrepared.SaveToPdf(FileName, ReportName);
}

QString ReportValueText(const QVariant& Value) {
    if (!Value.isValid() || Value.isNull()) return QString();
    switch (Value.typeId()) {
    case QMetaType::Double: {
        const double d = Value.toDouble();
        // A whole number loses its decimals, so 5.0 prints as 5; the bound keeps the value well
        // inside the range of qint64.
        if (d == std::floor(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d);
    }
    case QMetaType::Bool: return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate: return DateToStr(TDateTime::FromQDate(Value.toDate()));
    case QMetaType::QDateTime: {
        const QDateTime at = Value.toDateTime();
        const TDateTime value = TDateTime::FromQDateTime(at);
        // A time of exactly midnight is taken as a date without a time.
        return at.time() == QTime(0, 0) ? DateToStr(value) : DateTimeToStr(value);
    }
    case QMetaType::QByteArray: return QString::fromUtf8(Value.toByteArray());
    default: return Value.toString();
    }
}
