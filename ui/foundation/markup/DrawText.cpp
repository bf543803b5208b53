#include "ui/foundation/markup/DrawText.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FindExpression.h"
#include "ui/foundation/SystemColors.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QTextLayout>
#include <cmath>
#include <memory>

namespace {

struct TDrawTextCheckBoxes {
    QImage Unchecked;
    QImage Checked;
};

std::unique_ptr<TDrawTextCheckBoxes>& DrawTextCheckBoxes() {
    static std::unique_ptr<TDrawTextCheckBoxes> images;
    return images;
}

constexpr QChar DrawTextUnchecked = QChar(0x2610);
constexpr QChar DrawTextChecked = QChar(0x2611);

bool DrawTextIsCheckBox(QChar c) {
    return DrawTextCheckBoxes() && (c == DrawTextUnchecked || c == DrawTextChecked);
}

int DrawTextRound(double Value) {
    return int(std::nearbyint(Value));
}

QFont DrawTextStyledFont(QFont Font, TTagFontStyles Style, bool UseSemibold) {
    Font.setBold((Style & fsBold) != 0);
    Font.setItalic((Style & fsItalic) != 0);
    Font.setUnderline((Style & fsUnderline) != 0);
    Font.setStrikeOut((Style & fsStrikeOut) != 0);
    // The bold face of the program's UI font reads better a step lighter.
    if (UseSemibold && (Style & fsBold) && Font.family().startsWith(QLatin1String("Segoe UI")))
        Font.setWeight(QFont::DemiBold);
    return Font;
}

TTagFontStyles DrawTextStyleOf(const QFont& Font) {
    TTagFontStyles style = 0;
    if (Font.bold()) style |= fsBold;
    if (Font.italic()) style |= fsItalic;
    if (Font.underline()) style |= fsUnderline;
    if (Font.strikeOut()) style |= fsStrikeOut;
    return style;
}

int DrawTextFontPixels(const QPainter& Canvas) {
    return QFontInfo(Canvas.font()).pixelSize();
}

int DrawTextDefaultURLColor() {
    if (UsesDarkStyle()) return FromQColor(QGuiApplication::palette().color(QPalette::Link));
    return 0xFF0000;
}

// Cumulative x positions (rounded) of Text from 0 to Text.size().
std::vector<int> DrawTextExtents(const QString& Text, const QFont& Font, const QPaintDevice* Device) {
    QTextLayout layout(Text, Font, const_cast<QPaintDevice*>(Device));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e9);
    layout.endLayout();
    std::vector<int> out(size_t(Text.size()) + 1, 0);
    if (!line.isValid()) return out;
    for (qsizetype i = 1; i <= Text.size(); ++i) {
        // The second half of a surrogate pair is no cursor position: the
        // pair's width goes to its second half.
        if (i < Text.size() && Text[i].isLowSurrogate() && Text[i - 1].isHighSurrogate()) {
            out[size_t(i)] = -1;
            continue;
        }
        out[size_t(i)] = DrawTextRound(line.cursorToX(int(i)));
    }
    for (qsizetype i = 1; i <= Text.size(); ++i)
        if (out[size_t(i)] < 0) out[size_t(i)] = out[size_t(i) - 1];
    return out;
}

} // namespace

void SetCheckBoxImages(const QImage& Unchecked, const QImage& Checked) {
    DrawTextCheckBoxes() = std::make_unique<TDrawTextCheckBoxes>(TDrawTextCheckBoxes{Unchecked, Checked});
}

void ClearCheckBoxImages() {
    DrawTextCheckBoxes().reset();
}

bool HaveCheckBoxImages() {
    return bool(DrawTextCheckBoxes());
}

int MeasureTagLine(TTagsList& Tags, const QString& S, QPainter& Canvas, qsizetype LineIndex, int Format) {
    if (LineIndex < 0 || LineIndex >= Tags.Count()) return 0;
    TTagsLine& line = Tags.Get(LineIndex);
    const qsizetype n = qMin(S.size(), line.Count());
    const QFont base = Canvas.font();
    qsizetype runStart = 0;
    while (runStart < n) {
        const TTagFontStyles style = line.Get(runStart).Style;
        qsizetype runEnd = runStart + 1;
        while (runEnd < n && line.Get(runEnd).Style == style) ++runEnd;
        // Measured from the character before the run, so that the pair at
        // the style change keeps its spacing.
        const qsizetype from = runStart > 0 ? runStart - 1 : 0;
        const std::vector<int> ext =
            DrawTextExtents(S.mid(from, runEnd - from), DrawTextStyledFont(base, style, Tags.FUseSemibold), Canvas.device());
        for (qsizetype k = runStart; k < runEnd; ++k)
            line.Get(k).CharSpace = ext[size_t(k - from + 1)] - ext[size_t(k - from)];
        runStart = runEnd;
    }
    int sum = 0;
    for (qsizetype k = 0; k < n; ++k) {
        TTag& tag = line.Get(k);
        const QChar c = S[k];
        if (DrawTextIsCheckBox(c)) {
            tag.CharSpace = DrawTextCheckBoxes()->Unchecked.width() + ScaleByDPI(4);
        } else if (c == u'\t') {
            if (tag.ListItemID != 0)
                tag.CharSpace = 24 - sum % 24;
            else if (Format & DT_EXPANDTABS)
                tag.CharSpace = 48 - sum % 48;
        }
        sum += tag.CharSpace;
    }
    for (qsizetype k = n; k < line.Count(); ++k) sum += line.Get(k).CharSpace;
    return sum;
}

TDrawText::TDrawText() : FURLColor(DrawTextDefaultURLColor()) {}

int TDrawText::DrawText(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, bool UseSemibold,
    const QColor* Background) {
    FFormat = Format;
    FTags.FURLColor = FURLColor;
    FTags.FMissedURLColor = FMissedURLColor;
    FTags.FUseSemibold = UseSemibold;
    FBackground = Background;
    Canvas.save();
    const QFont savedFont = Canvas.font();
    FTags.FLineHeight = DrawTextFontPixels(Canvas) + FLineSpacing;
    const int width = Rect.width();
    const int bottom = Rect.y() + Rect.height();
    PrepareLines(Canvas, Text, width, Rect.height());
    const int lineHeight = FTags.FLineHeight;
    const int lines = int(FText.size());
    int y;
    if (Format & DT_BOTTOM)
        y = bottom - lines * lineHeight;
    else {
        y = Rect.y();
        if (Format & DT_VCENTER) y += DrawTextRound((Rect.height() - QFontMetrics(savedFont).height()) / 2.0);
    }
    FTags.FPosY = y;
    for (qsizetype k = 0; k < FText.size() && k < FTags.Count(); ++k) {
        DrawLine(Canvas, FText[k], Rect.x(), y, width, k, Rect);
        y += lineHeight;
        if ((Format & DT_NOCLIP ? y + lineHeight : y) >= bottom) break;
    }
    Canvas.setFont(savedFont);
    Canvas.restore();
    FBackground = nullptr;
    return lines * lineHeight;
}

void TDrawText::PrepareLines(QPainter& Canvas, const QString& Text, int Width, int Height) {
    QString text = Text;
    if (text.contains(QLatin1String("<li>"), Qt::CaseInsensitive)) {
        QString out;
        out.reserve(text.size() + 16);
        int counter = 0, listID = 0, itemBase = 0;
        QString bullet;
        bool afterItem = false;
        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n) {
            const qsizetype lt = text.indexOf(u'<', i);
            if (lt < 0) break;
            const qsizetype gt = text.indexOf(u'>', lt + 1);
            if (gt < 0) break;
            if (lt > i) afterItem = false;
            out += QStringView(text).mid(i, lt - i);
            const QString content = text.mid(lt + 1, gt - lt - 1);
            const bool closing = content.startsWith(u'/');
            const qsizetype blank = content.indexOf(u' ');
            QString name = (blank < 0 ? content : content.left(blank));
            name = name.remove(u'/').toLower();
            if (name == u"ul" || name == u"ol") {
                if (closing)
                    listID = itemBase = 0;
                else {
                    ++counter;
                    listID = name == u"ol" ? counter : -counter;
                    itemBase = listID * 65536;
                }
            }
            if (name == u"li" && closing) out += QLatin1String("\r\n");
            out += QStringView(text).mid(lt, gt - lt + 1);
            if (name == u"li" && !closing) {
                if (listID > 0) {
                    ++itemBase;
                    bullet = QString::number(itemBase & 0xFFFF) + QLatin1String(".\t");
                } else {
                    --itemBase;
                    bullet = QStringLiteral("\u25CF\t");
                }
                out += bullet;
                afterItem = true;
            } else if (afterItem && !closing) {
                out += bullet;
            } else {
                afterItem = false;
            }
            i = gt + 1;
        }
        out += QStringView(text).mid(i);
        text = out;
    }

    FText.clear();
    FTags.SetDefaults(FromQColor(Canvas.pen().color()), DrawTextStyleOf(Canvas.font()));
    const QFont base = Canvas.font();
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || text[i] == u'\r' || text[i] == u'\n') {
            WrapLine(Canvas, text.mid(start, i - start), Width, Height);
            if (i < n && text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }

    const qsizetype before = FText.size();
    const bool endEllipsis = FFormat & DT_END_ELLIPSIS;
    const bool wordEllipsis = FFormat & DT_WORD_ELLIPSIS;
    if (FMaxLines == 0 && endEllipsis) {
        FText = FText.mid(0, 1);
        FTags.DeleteLinesFrom(1);
    } else if (FMaxLines > 0 && FMaxLines < FText.size()) {
        FText = FText.mid(0, FMaxLines);
        FTags.DeleteLinesFrom(FMaxLines);
    } else {
        Canvas.setFont(base);
        return;
    }
    if (!(endEllipsis || wordEllipsis) || FText.isEmpty() || FTags.Count() < FText.size()) {
        Canvas.setFont(base);
        return;
    }
    const qsizetype last = FText.size() - 1;
    TTagsLine& tagLine = FTags.Get(last);
    auto lineWidth = [&](const QString& s) {
        int w = 0;
        for (qsizetype k = 0; k < s.size() && k < tagLine.Count(); ++k) w += tagLine.Get(k).CharSpace;
        return w;
    };
    QString line = FText[last];
    if (before < 2 && lineWidth(line) <= Width) {
        Canvas.setFont(base);
        return;
    }
    const QFont defFont = DrawTextStyledFont(base, FTags.FDefStyle, false);
    Canvas.setFont(defFont);
    const QFontMetrics fm(defFont, Canvas.device());
    const int dots = fm.horizontalAdvance(QStringLiteral("..."));
    const int dot = fm.horizontalAdvance(QStringLiteral("."));
    bool firstRound = true;
    while (!line.isEmpty()) {
        if (!firstRound && dots + lineWidth(line) <= Width) break;
        firstRound = false;
        if (wordEllipsis && !endEllipsis && line.contains(u' ')) {
            line.truncate(line.lastIndexOf(u' '));
        } else {
            while (!line.isEmpty() && dots + lineWidth(line) > Width) {
                line.chop(1);
                if (!line.isEmpty() && line.back().isHighSurrogate()) line.chop(1);
            }
        }
    }
    tagLine.Truncate(line.size());
    FText[last] = line + QLatin1String("...");
    for (int k = 0; k < 3; ++k) {
        TTag& tag = tagLine.Add();
        tag.CharSpace = dot;
        tag.Color = FTags.FDefColor;
        tag.Style = 0;
        tag.BgColor = TagsClNone;
    }
    Canvas.setFont(base);
}

void TDrawText::WrapLine(QPainter& Canvas, const QString& Line, int Width, int Height) {
    FTags.NewLine();
    FTags.SetTagText(Line);
    const QString S = FTags.Text();
    const qsizetype n = S.size();
    const qsizetype lineIndex = FTags.Count() - 1;
    const int lineHeight = FTags.FLineHeight;
    const int total = MeasureTagLine(FTags, S, Canvas, lineIndex, FFormat);
    if (!(n >= 2 && (FFormat & DT_WORDBREAK) && total >= Width)) {
        FText += S;
        return;
    }
    // The line is measured once; the tags keep their widths when the line is
    // split, so every break is found from prefix sums of those widths.
    const TTagsLine& measured = FTags.Get(lineIndex);
    std::vector<qint64> sums(size_t(n) + 1, 0);
    for (qsizetype k = 0; k < n; ++k) sums[size_t(k) + 1] = sums[size_t(k)] + measured.Get(k).CharSpace;
    std::vector<qsizetype> starts;
    QStringList pieces;
    // Positions from 1, as the rule is written.
    qsizetype start = 1, brk = 1, i = 1;
    while (i <= n) {
        if (S[i - 1] == u' ') {
            if (i == n) break;
            brk = i;
        }
        if ((FFormat & DT_EXTERNALLEADING) && (FText.size() + qsizetype(pieces.size()) + 2) * lineHeight > Height) break;
        if (Width >= sums[size_t(i)] - sums[size_t(start) - 1]) {
            ++i;
            continue;
        }
        if (start != brk) {
            pieces << S.mid(start - 1, brk - start);
        } else if (start == i) {
            // A lone character wider than the width; a surrogate pair stays whole.
            const qsizetype len = i < n && S[i - 1].isHighSurrogate() && S[i].isLowSurrogate() ? 2 : 1;
            pieces << S.mid(i - 1, len);
            brk = i + len - 1;
        } else {
            qsizetype end = i - 1;
            if (end > start && S[end - 1].isHighSurrogate()) --end;
            pieces << S.mid(start - 1, end - start + 1);
            brk = end;
        }
        start = brk + 1;
        starts.push_back(start - 1);
        if (start > n) break;
        i = start;
        brk = start;
    }
    if (start <= n) pieces << S.mid(start - 1);
    FTags.SplitLineAt(starts);
    FText += pieces;
    // Tabs that reach a multiple of the line's width so far get their widths
    // on their own line.
    for (qsizetype k = lineIndex; k < FTags.Count(); ++k) {
        TTagsLine& line = FTags.Get(k);
        const QString& text = FText[k];
        if (!text.contains(u'\t')) continue;
        int sum = 0;
        for (qsizetype c = 0; c < line.Count() && c < text.size(); ++c) {
            TTag& tag = line.Get(c);
            if (text[c] == u'\t') {
                if (tag.ListItemID != 0)
                    tag.CharSpace = 24 - sum % 24;
                else if (FFormat & DT_EXPANDTABS)
                    tag.CharSpace = 48 - sum % 48;
            }
            sum += tag.CharSpace;
        }
    }
}

void TDrawText::DrawLine(QPainter& Canvas, const QString& S, int X, int Y, int Width, qsizetype LineIndex,
    const QRect& ClipRect) {
    FRunOpaque = false;
    FLastWidth = 0;
    if (S.isEmpty() || LineIndex >= FTags.Count()) return;
    TTagsLine& line = FTags.Get(LineIndex);
    const qsizetype n = qMin(S.size(), line.Count());
    if (n == 0) return;
    const int w = line.Width(0, n - 1);
    if (FFormat & DT_RIGHT) {
        X += Width - w;
        if (FTags.FDefStyle & (fsBold | fsItalic)) X -= 1;
    } else if (FFormat & DT_CENTER) {
        X += DrawTextRound((Width - w) / 2.0);
    }
    line.FPosX = X;
    const bool draw = !(FFormat & DT_CALCRECT);
    const QFont base = Canvas.font();
    line.Get(0).Default = true;
    const TTag* format = &line.Get(0);
    // One clip for the line's runs.
    bool clipped = false;
    qsizetype runStart = 0;
    while (runStart < n) {
        ApplyRunFormat(Canvas, *format, X, Y, ClipRect);
        qsizetype runEnd = runStart;
        bool checkBox = false;
        if (DrawTextIsCheckBox(S[runStart])) {
            checkBox = true;
            runEnd = runStart + 1;
        } else {
            while (runEnd < n) {
                TTag& tag = line.Get(runEnd);
                if (runEnd > runStart && !tag.Default) {
                    tag.Default = true;
                    break;
                }
                if (runEnd > runStart && DrawTextIsCheckBox(S[runEnd])) break;
                ++runEnd;
                if (S[runEnd - 1] == u'\t') break;
            }
        }
        const int runWidth = line.Width(runStart, runEnd - 1);
        if (draw) {
            const TTagFontStyles style = format->Style;
            const QFont font = DrawTextStyledFont(base, style, FTags.FUseSemibold);
            Canvas.setFont(font);
            if (checkBox) {
                const QImage& image =
                    S[runStart] == DrawTextChecked ? DrawTextCheckBoxes()->Checked : DrawTextCheckBoxes()->Unchecked;
                const int bottom = ClipRect.y() + ClipRect.height();
                const int h = qMin(image.height(), qMax(0, bottom - Y - ScaleByDPI(3)));
                const int dx = (FFormat & DT_SINGLELINE) ? ScaleByDPI(5) : ScaleByDPI(2);
                if (h > 0) Canvas.drawImage(QPoint(X + dx, Y + ScaleByDPI(3)), image, QRect(0, 0, image.width(), h));
            } else {
                QString run = S.mid(runStart, runEnd - runStart);
                run.replace(u'\t', u' ');
                const QFontMetrics fm(font, Canvas.device());
                if (!clipped && !(FFormat & DT_NOCLIP)) {
                    Canvas.save();
                    Canvas.setClipRect(ClipRect, Qt::IntersectClip);
                    clipped = true;
                }
                if (FRunOpaque) Canvas.fillRect(QRect(X, Y, runWidth, fm.height()), ToQColor(FRunBgColor));
                Canvas.drawText(QPoint(X, Y + fm.ascent()), run);
            }
            Canvas.setFont(base);
        }
        FLastWidth += runWidth;
        X += runWidth;
        if (runEnd < n) format = &line.Get(runEnd);
        runStart = runEnd;
    }
    if (clipped) Canvas.restore();
    Canvas.setFont(base);
}

void TDrawText::ApplyRunFormat(QPainter& Canvas, const TTag& Tag, int X, int Y, const QRect& ClipRect) {
    QFont font = Canvas.font();
    font.setBold((Tag.Style & fsBold) != 0);
    font.setItalic((Tag.Style & fsItalic) != 0);
    font.setUnderline((Tag.Style & fsUnderline) != 0);
    font.setStrikeOut((Tag.Style & fsStrikeOut) != 0);
    Canvas.setFont(font);

    int background = Tag.BgColor;
    if (background == TagsClNone) {
        background = ColorToRGB(clWindow);
        if (FBackground) {
            background = FromQColor(*FBackground);
        } else {
            const QPaintDevice* device = Canvas.device();
            const QImage* image = device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
            // A pixmap being painted cannot be read back: the window colour stays.
            const int px = qMax(ClipRect.x(), X) + 2, py = Y + 6;
            if (image && image->rect().contains(px, py)) background = FromQColor(image->pixelColor(px, py));
        }
    }
    int color;
    if (ColorsNear(background, FTags.FHighlightBgColor)) {
        color = FTags.FHighlightTextColor;
    } else {
        if (!Tag.URL.isEmpty() && std::abs(ColorLuminance(FURLColor) - ColorLuminance(background)) < 0.1 &&
            Tag.Color != FMissedURLColor)
            color = FTags.FDefColor;
        else
            color = Tag.Color;
        if (color == clWindowText) color = ColorLuminance(background) < 0.5 ? 0xFFFFFF : 0;
    }
    Canvas.setPen(ToQColor(color));
    FRunOpaque = Tag.BgColor != TagsClNone;
    FRunBgColor = Tag.BgColor;
}

TTag* TDrawText::TagAt(int X, int Y) {
    const int lineHeight = FTags.FLineHeight;
    if (lineHeight == 0 || Y < FTags.FPosY - 2) return nullptr;
    const int line = (Y - FTags.FPosY - 2) / lineHeight;
    if (line < 0 || line >= FTags.Count()) return nullptr;
    TTagsLine& tags = FTags.Get(line);
    if (X < tags.FPosX) return nullptr;
    int sum = tags.FPosX;
    for (qsizetype k = 0; k < tags.Count(); ++k) {
        sum += tags.Get(k).CharSpace;
        if (sum >= X) return &tags.Get(k);
    }
    return nullptr;
}

int DrawTagTextEx(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, bool UseSemibold, int MaxLines,
    int LineSpacing, const QColor* Background) {
    if (Text.isEmpty()) return 2 + DrawTextFontPixels(Canvas);
    TDrawText drawer;
    drawer.FMaxLines = MaxLines;
    drawer.FLineSpacing = LineSpacing;
    return drawer.DrawText(Canvas, Text, Rect, Format, UseSemibold, Background);
}

int DrawTagTextColored(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, int URLColor,
    int LineSpacing, const QColor* Background) {
    if (Text.isEmpty()) return LineSpacing + DrawTextFontPixels(Canvas);
    TDrawText drawer;
    drawer.FURLColor = URLColor;
    drawer.FLineSpacing = LineSpacing;
    return drawer.DrawText(Canvas, Text, Rect, Format, false, Background);
}

int DrawTagText(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, const QColor* Background) {
    if (Text.isEmpty()) return 0;
    TDrawText drawer;
    drawer.DrawText(Canvas, Text, Rect, Format, false, Background);
    return drawer.FLastWidth;
}

int CalcTagTextHeight(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, int LineSpacing) {
    TDrawText drawer;
    drawer.FLineSpacing = LineSpacing;
    return drawer.DrawText(Canvas, Text, Rect, Format | DT_CALCRECT, false);
}

QString TagTextURLAt(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, int X, int Y,
    int LineSpacing) {
    if (Text.isEmpty()) return {};
    TDrawText drawer;
    drawer.FLineSpacing = LineSpacing;
    drawer.DrawText(Canvas, Text, Rect, Format | DT_CALCRECT, false);
    const TTag* tag = drawer.TagAt(X, Y);
    return tag ? tag->URL : QString();
}

int DrawHighlightedTagText(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, const QString& Words,
    bool UseSemibold, int MaxLines, int LineSpacing, const QColor* Background) {
    return DrawTagTextEx(Canvas, MarkFoundWords(Text, Words), Rect, Format, UseSemibold, MaxLines, LineSpacing, Background);
}

int DrawEscapedHighlightText(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, const QString& Words,
    const QColor* Background) {
    QString escaped = Text;
    escaped.replace(u'<', QLatin1String("&lt;"));
    escaped.replace(u'>', QLatin1String("&gt;"));
    return DrawHighlightedTagText(Canvas, escaped, Rect, Format, Words, false, 0, 2, Background);
}
