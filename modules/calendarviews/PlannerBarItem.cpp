// The one-line item bar of the week and month views: box, icons, times,
// continuation marks and dates, the caption in the mini-markup, category
// marks and the host's rest space.
#include "modules/calendarviews/BasePlanner.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlannerDrawing.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/markup/DrawText.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr double BarItemMs = 1.0 / 86400000.0;

QRect BarItemRect(int L, int T, int R, int B) {
    return QRect(L, T, R - L, B - T);
}
int BarItemRight(const QRect& R) {
    return R.x() + R.width();
}
int BarItemBottom(const QRect& R) {
    return R.y() + R.height();
}

// Whether the mini-markup lays Text out as one run of plain characters, one
// glyph each from left to right: printable Latin-1 only, with no tag,
// entity, line break, tab or check box.
bool BarItemPlainCaption(const QString& Text) {
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u > 0xFF || u == u'<' || u == u'&') return false;
    }
    return !Text.isEmpty();
}

// The most captions and texts kept before the caches start afresh.
constexpr qsizetype BarItemCacheLimit = 4096;

} // namespace

QString BarItemCaptionPrefix(const QString& Caption, qsizetype N) {
    if (Caption.size() <= N) return Caption;
    if (N > 0 && Caption[N - 1].isHighSurrogate()) --N;
    if (N <= 0) return QString();
    // A tag or an entity cut in two would show as text: the cut goes before
    // it. An "&" counts as an entity's start when a ";" follows within ten
    // characters ("&lt;", "&amp;", "&#8364;"); a lone "&" is text.
    const qsizetype open = Caption.lastIndexOf(u'<', N - 1);
    if (open >= 0 && Caption.indexOf(u'>', open) >= N) N = open;
    const qsizetype amp = Caption.lastIndexOf(u'&', N - 1);
    if (amp >= 0) {
        const qsizetype semi = Caption.indexOf(u';', amp);
        if (semi >= N && semi - amp <= 10) N = amp;
    }
    return Caption.left(N);
}

struct TSPBasePlanner::TSPBarCaption {
    QFont Font;
    // False where the layout does not give one glyph per character in order:
    // the caption is then drawn by the markup routines.
    bool Plain = false;
    // Placed from the origin on the baseline.
    QGlyphRun Glyphs;
    // The width the markup layout rounds the caption to, and the ascent it
    // places the baseline by.
    int Width = 0;
    int Ascent = 0;
};

void TSPBasePlanner::KeepBarCaches() {
    const qreal ratio = FBuffer.devicePixelRatio();
    const bool dark = DarkStyleActive(), boxes = HaveCheckBoxImages();
    if (FBarCacheFont != font() || FBarCacheRatio != ratio || FBarCacheDark != dark || FBarCacheBoxes != boxes ||
        FBarCaptionWidths.size() > BarItemCacheLimit || FBarSideTexts.size() > BarItemCacheLimit ||
        FBarCaptions.size() > BarItemCacheLimit) {
        FBarCaptionWidths.clear();
        FBarSideTexts.clear();
        FBarCaptions.clear();
        FBarCacheFont = font();
        FBarCacheRatio = ratio;
        FBarCacheDark = dark;
        FBarCacheBoxes = boxes;
    }
}

bool TSPBasePlanner::DrawPlainBarCaption(QPainter& Canvas, const QString& Text, const QRect& R, int Format) {
    const QFont& base = Canvas.font();
    if (!FindText().isEmpty() || (Format & ~DT_CENTER) || base.underline() || base.strikeOut() ||
        !BarItemPlainCaption(Text))
        return false;
    std::shared_ptr<TSPBarCaption>& known = FBarCaptions[Text];
    if (!known || known->Font != base) {
        known = std::make_shared<TSPBarCaption>();
        known->Font = base;
        // The layout the markup routines make of a run in the painter's style.
        QFont f = base;
        f.setBold(base.bold());
        f.setItalic(base.italic());
        f.setUnderline(false);
        f.setStrikeOut(false);
        QTextLayout layout(Text, f, Canvas.device());
        layout.setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) line.setLineWidth(1e9);
        layout.endLayout();
        const qsizetype n = Text.size();
        const QList<QGlyphRun> runs = line.isValid() ? line.glyphRuns() : QList<QGlyphRun>();
        if (runs.size() == 1 && runs[0].glyphIndexes().size() == n && runs[0].positions().size() == n) {
            const QList<QPointF> positions = runs[0].positions();
            bool ordered = true;
            for (qsizetype i = 1; i < n && ordered; ++i)
                ordered = positions[i].x() >= positions[i - 1].x();
            if (ordered) {
                const QPointF shift(positions[0].x(), line.ascent());
                QList<QPointF> moved(n);
                for (qsizetype k = 0; k < n; ++k)
                    moved[k] = positions[k] - shift;
                known->Glyphs = runs[0];
                known->Glyphs.setPositions(moved);
                known->Glyphs.setBoundingRect(QRectF());
                known->Width = int(std::nearbyint(line.cursorToX(int(n))));
                known->Ascent = QFontMetrics(f, Canvas.device()).ascent();
                known->Plain = true;
            }
        }
    }
    if (!known->Plain) return false;
    int x = R.x();
    if (Format & DT_CENTER) x += int(std::nearbyint((R.width() - known->Width) / 2.0));
    // The colour as the markup chooses it: the pen's, unless the text would
    // sit on the find highlight's colour.
    int background = ColorToRGB(clWindow);
    const QPaintDevice* device = Canvas.device();
    const QImage* image = device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
    const int px = std::max(R.x(), x) + 2, py = R.y() + 6;
    if (image && image->rect().contains(px, py)) background = FromQColor(image->pixelColor(px, py));
    static const TTagsList markupDefaults;
    int color = FromQColor(Canvas.pen().color());
    if (ColorsNear(background, markupDefaults.FHighlightBgColor))
        color = markupDefaults.FHighlightTextColor;
    else if (color == clWindowText)
        color = ColorLuminance(background) < 0.5 ? 0xFFFFFF : 0;
    Canvas.save();
    Canvas.setPen(ToQColor(color));
    Canvas.setClipRect(R, Qt::IntersectClip);
    Canvas.drawGlyphRun(QPointF(x, R.y() + known->Ascent), known->Glyphs);
    Canvas.restore();
    return true;
}

struct TSPBasePlanner::TSPBarSideText {
    QFont Font;
    QStaticText Static;
    int Advance = 0;
    qreal Width = 0, Height = 0;
};

int TSPBasePlanner::DrawBarSideText(QPainter& Canvas, const QRect& R, const QString& Text, bool AtRight) {
    const int flags = (AtRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
    std::shared_ptr<TSPBarSideText>& known = FBarSideTexts[Text];
    if (!known || known->Font != Canvas.font()) {
        // Every bar's end shows one of a few texts: each is shaped once.
        known = std::make_shared<TSPBarSideText>();
        const QFont& f = Canvas.font();
        known->Font = f;
        known->Static.setText(Text);
        known->Static.setTextFormat(Qt::PlainText);
        known->Static.prepare(QTransform(), f);
        known->Advance = QFontMetrics(f).horizontalAdvance(Text);
        const QFontMetricsF fm(f);
        known->Width = fm.horizontalAdvance(Text);
        known->Height = fm.height();
    }
    // Where the text would be cut to the rectangle's width it is drawn as
    // always; one only higher than the rectangle is cut to it by the clip.
    if (known->Width > R.width()) {
        Canvas.drawText(R, flags, Text);
        return known->Advance;
    }
    const bool cut = known->Height > R.height();
    if (cut) {
        Canvas.save();
        Canvas.setClipRect(R, Qt::IntersectClip);
    }
    Canvas.drawStaticText(
        QPointF(AtRight ? R.x() + R.width() - known->Width : R.x(), R.y() + (R.height() - known->Height) / 2),
        known->Static);
    if (cut) Canvas.restore();
    return known->Advance;
}

void TSPBasePlanner::PaintBarItem(TSPDisplayItem* D, const QRect& ItemRect, bool Before, bool After,
                                  const TSPBarItemStyle& Style) {
    QPainter& c = Canvas();
    TSPPlanItem* item = D->Item();
    QRect r = ItemRect;
    const bool selected = IsItemSelected(item);
    const bool highlighted = Style.Highlighted;
    c.save();
    c.setClipRect(ContentRect());
    const bool drawn = DoDrawItem(item, c, r, Before, After, selected, highlighted, ContentRect());
    if (drawn && !Style.RestSpaceWhenHostDrew) {
        c.restore();
        return;
    }
    const TColor color = item->Color() == clNone ? clWhite : item->Color();
    const bool darkItem = ColorLuminance(color) < 0.5;
    int markLeft = -1;
    if (!drawn) {
        c.setFont(font());
        c.fillRect(r, ToQColor(color));
        c.setBrush(Qt::NoBrush);
        c.setPen(QPen(ToQColor(selected ? clHighlight : clGray), 0));
        c.drawRect(r.adjusted(0, 0, -1, -1));
        if (selected) c.drawRect(r.adjusted(1, 1, -2, -2));
        // One pixel inside the last outline.
        if (highlighted) DrawGlow(c, selected ? r.adjusted(2, 2, -2, -2) : r.adjusted(1, 1, -1, -1));
        const TColor fontColor = darkItem ? clWhite : clBlack;
        c.setPen(ToQColor(fontColor));

        r.adjust(2, 1, -2, -1);
        TSPCustomSource* source = Source();
        TImageList* images = source ? source->Images() : nullptr;
        if (source && source->InvertImages() &&
            ((ColorLuminance(clWindow) > 0.5) != (ColorLuminance(color) > 0.5)))
            images = source->InvertImages();
        DrawItemIcons(r, images, &item->Icons(), Style.IconsAtEnd);
        r.adjust(0, 1, 0, -1);

        const double offset = D->Offset();
        const double s = item->StartTime().Value() + offset, e = item->EndTime().Value() + offset;
        const bool allDay = item->AllDayEvent();
        const bool multiDay = !allDay && std::llrint(s * TDateTime::MSecsPerDay) !=
                                             std::llrint(e * TDateTime::MSecsPerDay) &&
                              std::floor(s) != std::floor(e - BarItemMs);
        const bool spanning = multiDay || allDay || D->StartCell() != D->EndCell();

        // The caption markup knows "#" colours only.
        const QString link = item->HasLinks
                                 ? (DarkStyleActive() ? QStringLiteral("<font color=\"#FFFFFF\">⧉</font>")
                                                      : QStringLiteral("<font color=\"#000000\">⧉</font>"))
                                 : QString();
        QString captionText;
        if (!item->Title().isEmpty()) {
            captionText = item->Title();
            if (!link.isEmpty()) captionText += QLatin1Char(' ') + link;
            if (!item->Location().isEmpty()) captionText += QStringLiteral("; (") + item->Location() + QLatin1Char(')');
        } else {
            if (!item->Location().isEmpty()) captionText = QLatin1Char('(') + item->Location() + QStringLiteral("); ");
            if (!link.isEmpty()) captionText += link + QLatin1Char(' ');
            captionText += item->Notes();
        }
        const TSPShowTimesMode times = ShowTimesMode();
        const auto& fs = *FormatSettings();
        if (!allDay && !multiDay && times != stmNone && r.width() > 9 * CharWidth()) {
            const QString tag = darkItem ? QStringLiteral("<font color=\"#CCCCCC\">")
                                         : QStringLiteral("<font color=\"#333333\">");
            QString t = FormatDateTime(fs.ShortTimeFormat, s);
            if (times == stmEnd || times == stmStartEnd)
                t += QStringLiteral("–") + FormatDateTime(fs.ShortTimeFormat, e);
            captionText = tag + t + QStringLiteral("</font> ") + captionText;
        }
        if (multiDay || allDay) {
            const QString dateFormat =
                fs.ShortDateFormat.startsWith(QLatin1Char('d'), Qt::CaseInsensitive) ? QStringLiteral("d mmm")
                                                                                      : QStringLiteral("mmm d");
            r.setLeft(r.left() + 2);
            const bool wide = Style.DateMinWidth < 0 || r.width() > Style.DateMinWidth;
            const QColor sideColor = ToQColor(darkItem ? clWhite : (NewLook() ? TColor(0x333333) : fontColor));
            QString startText = (!allDay && times != stmNone) ? FormatDateTime(fs.ShortTimeFormat, s) : QString();
            if (Before) {
                c.setPen(sideColor);
                r.setLeft(r.left() + DrawBarSideText(c, r, Style.BeforeMark, false) + 5);
                startText = (times != stmNone && wide && Style.StartDate) ? FormatDateTime(dateFormat, s) : QString();
            }
            if (!startText.isEmpty()) {
                c.setPen(sideColor);
                r.setLeft(r.left() + DrawBarSideText(c, r, startText, false) + 5);
            }
            r.setRight(r.right() - 4);
            QString endText = (!allDay && times != stmNone) ? FormatDateTime(fs.ShortTimeFormat, e) : QString();
            if (After) {
                c.setPen(sideColor);
                r.setRight(r.right() - DrawBarSideText(c, r, Style.AfterMark, true) - 5);
                endText = (times != stmNone && wide && Style.EndDate) ? FormatDateTime(dateFormat, e - BarItemMs)
                                                                       : QString();
            }
            if (!endText.isEmpty()) {
                c.setPen(sideColor);
                r.setRight(r.right() - DrawBarSideText(c, r, endText, true) - 5);
            }
            c.setPen(ToQColor(clWindowText));
        }
        item->DrawRect = r;
        // Completed items are grey, and struck unless the settings for their
        // kind (to-dos carry image 22) say otherwise.
        QString completedOpen, completedClose;
        if (item->Completion() == 100) {
            const bool nonEvent = item->Icons().HasIcon(22);
            const bool struck = !((nonEvent && DontStrikeCompletedNonEvents()) || (!nonEvent && DontStrikeCompleted()));
            completedOpen = struck ? QStringLiteral("<s><font color=\"#808080\">") : QStringLiteral("<font color=\"#808080\">");
            completedClose = struck ? QStringLiteral("</font></s>") : QStringLiteral("</font>");
        }
        item->DrawText = completedOpen + captionText + completedClose;
        // A bar shows one line of its caption: of a long one (notes of
        // thousands of characters) only as much is laid out as fills the
        // line, found by doubling from twice what the average character
        // width lets fit. The width, in bold italic, only decides whether a
        // spanning bar's caption is centred; a short caption of any other
        // item is not measured. The grey and the strike do not change it.
        qsizetype take = std::max<qsizetype>(32, 2 * (r.width() / std::max(1, CharWidth())) + 16);
        int width = 0;
        if (spanning || captionText.size() > take) {
            const std::pair<int, QString> key(r.width(), captionText);
            const auto known =
                captionText.size() <= take ? FBarCaptionWidths.constFind(key) : FBarCaptionWidths.constEnd();
            if (known != FBarCaptionWidths.constEnd()) {
                width = *known;
            } else {
                QFont measureFont = c.font();
                measureFont.setBold(true);
                measureFont.setItalic(true);
                const QFont plain = c.font();
                c.setFont(measureFont);
                for (;;) {
                    const QString part = BarItemCaptionPrefix(captionText, take);
                    width = DrawTagText(c, part, r, DT_CALCRECT);
                    if (part.size() == captionText.size() || width >= r.width()) {
                        if (part.size() == captionText.size())
                            FBarCaptionWidths.insert(key, width);
                        captionText = part;
                        break;
                    }
                    take *= 2;
                }
                c.setFont(plain);
            }
        }
        r.setTop(r.top() - 1);
        int format = 0;
        if (spanning && width <= r.width()) format |= DT_CENTER;
        const QString shown = completedOpen + captionText + completedClose;
        if (!DrawPlainBarCaption(c, shown, r, format))
            DrawHighlightedTagText(c, shown, r, format, FindText(), false, 0, 2);

        const int marks = item->CategoriesCount();
        for (int k = marks - 1, n = 0; k >= 0; --k, ++n) {
            const QRect mark =
                BarItemRect(BarItemRight(r) - ScaleByDPI(15) * (n + 1), r.top() + ScaleByDPI(3),
                            BarItemRight(r) - ScaleByDPI(2) - ScaleByDPI(15) * n, BarItemBottom(r) - ScaleByDPI(1));
            const TColor mc = item->GetCategoryColor(k);
            c.fillRect(mark, ToQColor(mc));
            c.setPen(QPen(ToQColor(BlendColors(mc, BlendColors(mc, darkItem ? clWhite : clBlack))), 0));
            c.setBrush(Qt::NoBrush);
            c.drawRect(mark.adjusted(0, 0, -1, -1));
            markLeft = mark.x();
        }
    }
    if (OnDrawRestSpace && r.width() > 0) {
        QRect sp = r;
        if (markLeft >= 0) sp.setRight(markLeft - ScaleByDPI(3) - 1);
        sp.setRight(sp.right() - ScaleByDPI(3));
        sp.setTop(BarItemBottom(sp) - ScaleByDPI(15));
        const QImage& buffer = BackBuffer();
        const qreal dpr = buffer.devicePixelRatio();
        int restLeft = sp.left();
        for (int y : {sp.top(), sp.top() + sp.height() / 2, BarItemBottom(sp) - 1}) {
            const int py = int(y * dpr);
            if (py < 0 || py >= buffer.height()) continue;
            const int from = std::min(int(BarItemRight(sp) * dpr) - 1, buffer.width() - 1);
            if (from < 0) continue;
            // Straight from the scan line (32-bit pixels): this runs for every painted bar.
            const QRgb* line = reinterpret_cast<const QRgb*>(buffer.constScanLine(py));
            const QRgb first = line[from];
            for (int px = from - 1; px >= std::max(0, int(sp.left() * dpr)); --px)
                if (line[px] != first) {
                    restLeft = std::max(restLeft, int(px / dpr) + ScaleByDPI(7));
                    break;
                }
        }
        sp.setLeft(restLeft);
        DrawingRestSpaceItem = D;
        OnDrawRestSpace(this, nullptr, -1, c, sp.left(), sp.top(), sp.width(), sp.height());
        DrawingRestSpaceItem = nullptr;
    }
    c.restore();
}
