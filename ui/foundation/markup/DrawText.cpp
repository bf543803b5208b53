#include "ui/foundation/markup/DrawText.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/FindExpression.h"
#include "ui/foundation/SystemColors.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QTextLayout>
#include <QThread>
#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <memory>
#include <optional>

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

// The fonts of one layout: the painter's font and its styled variants,
// each made once (a font made afresh looks its face up again).
struct TDrawTextFonts {
    QFont Base;
    bool Semibold = false;
    std::array<std::optional<QFont>, 16> Styled;

    void Reset(const QFont& BaseFont, bool UseSemibold) {
        Base = BaseFont;
        Semibold = UseSemibold;
        for (auto& f : Styled) f.reset();
    }
    const QFont& Of(TTagFontStyles Style) {
        std::optional<QFont>& font = Styled[Style & 15u];
        if (!font) font = DrawTextStyledFont(Base, Style, Semibold);
        return *font;
    }
};

// The fonts for a painter's font: on the user-interface thread they are
// kept from call to call, since list views draw cell after cell in one font
// (never freed: no font may outlive the application object); elsewhere Own
// serves the one call.
TDrawTextFonts& DrawTextFontsFor(const QFont& Base, bool UseSemibold, TDrawTextFonts& Own) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        Own.Reset(Base, UseSemibold);
        return Own;
    }
    static TDrawTextFonts* const shared = new TDrawTextFonts;
    if (!(shared->Semibold == UseSemibold && shared->Base == Base)) shared->Reset(Base, UseSemibold);
    return *shared;
}

// One measured style run of a source line: its layout, kept so that the
// glyphs shaped for measuring are the ones drawn.
struct TDrawTextShapedRun {
    std::unique_ptr<QTextLayout> Layout;
    // Index in the source line of the layout's first character, and the
    // characters Start..End-1 whose widths it gave.
    qsizetype From = 0, Start = 0, End = 0;
    // Only left-to-right text is drawn from the kept glyphs.
    bool LeftToRight = false;
    // One glyph per character, in order (Glyphs holds a single run).
    bool OneToOne = false;
    bool HaveGlyphs = false;
    QList<QGlyphRun> Glyphs;
};

bool DrawTextLeftToRight(const QString& Text) {
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c.unicode() < 0x0590) continue;
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && Text[i + 1].isLowSurrogate()) code = QChar::surrogateToUcs4(c, Text[++i]);
        switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Printable Latin-1 only: no combining marks, surrogates, tabs or controls,
// so a glyph count equal to the character count means one glyph each.
bool DrawTextPlainLatin(const QString& Text) {
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u > 0xFF) return false;
    }
    return true;
}

// Cumulative x positions (rounded) of Text from 0 to Text.size(), from the
// run's layout, which is laid out here with its glyphs kept for drawing.
// Where every character has one glyph, a glyph's position is the cursor
// position before its character, read from the glyphs at once; otherwise
// each position is asked of the line.
std::vector<int> DrawTextExtents(TDrawTextShapedRun& Run, const QString& Text) {
    QTextLayout& layout = *Run.Layout;
    layout.setCacheEnabled(true);
    Run.LeftToRight = DrawTextLeftToRight(Text);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // What the automatic direction finds for such a text, without scanning
    // it at every position.
    if (Run.LeftToRight) option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e9);
    layout.endLayout();
    const qsizetype n = Text.size();
    std::vector<int> out(size_t(n) + 1, 0);
    if (!line.isValid()) return out;
    if (Run.LeftToRight && DrawTextPlainLatin(Text)) {
        Run.Glyphs = line.glyphRuns();
        Run.HaveGlyphs = true;
        if (Run.Glyphs.size() == 1 && Run.Glyphs[0].glyphIndexes().size() == n &&
            Run.Glyphs[0].positions().size() == n) {
            const QList<QPointF> positions = Run.Glyphs[0].positions();
            bool ordered = true;
            for (qsizetype i = 1; i < n && ordered; ++i) ordered = positions[i].x() >= positions[i - 1].x();
            if (ordered) {
                Run.OneToOne = true;
                for (qsizetype i = 1; i < n; ++i) out[size_t(i)] = DrawTextRound(positions[i].x());
                out[size_t(n)] = DrawTextRound(line.cursorToX(int(n)));
                return out;
            }
        }
    }
    for (qsizetype i = 1; i <= n; ++i) {
        // The second half of a surrogate pair is no cursor position: the
        // pair's width goes to its second half.
        if (i < n && Text[i].isLowSurrogate() && Text[i - 1].isHighSurrogate()) {
            out[size_t(i)] = -1;
            continue;
        }
        out[size_t(i)] = DrawTextRound(line.cursorToX(int(i)));
    }
    for (qsizetype i = 1; i <= n; ++i)
        if (out[size_t(i)] < 0) out[size_t(i)] = out[size_t(i) - 1];
    return out;
}

// MeasureTagLine with the fonts of the call; with Keep, each style run's
// layout is handed over for drawing.
int DrawTextMeasureLine(TTagsList& Tags, const QString& S, QPainter& Canvas, qsizetype LineIndex, int Format,
    TDrawTextFonts& Fonts, std::vector<TDrawTextShapedRun>* Keep) {
    if (LineIndex < 0 || LineIndex >= Tags.Count()) return 0;
    TTagsLine& line = Tags.Get(LineIndex);
    const qsizetype n = qMin(S.size(), line.Count());
    QPaintDevice* const device = Canvas.device();
    qsizetype runStart = 0;
    while (runStart < n) {
        const TTagFontStyles style = line.Get(runStart).Style;
        qsizetype runEnd = runStart + 1;
        while (runEnd < n && line.Get(runEnd).Style == style) ++runEnd;
        // Measured from the character before the run, so that the pair at
        // the style change keeps its spacing.
        const qsizetype from = runStart > 0 ? runStart - 1 : 0;
        const QString text = S.mid(from, runEnd - from);
        TDrawTextShapedRun own;
        TDrawTextShapedRun& run = Keep ? Keep->emplace_back() : own;
        run.Layout = std::make_unique<QTextLayout>(text, Fonts.Of(style), device);
        run.From = from;
        run.Start = runStart;
        run.End = runEnd;
        const std::vector<int> ext = DrawTextExtents(run, text);
        for (qsizetype k = runStart; k < runEnd; ++k)
            line.Get(k).SetCharSpace(ext[size_t(k - from + 1)] - ext[size_t(k - from)]);
        runStart = runEnd;
    }
    int sum = 0;
    for (qsizetype k = 0; k < n; ++k) {
        TTag& tag = line.Get(k);
        const QChar c = S[k];
        if (DrawTextIsCheckBox(c)) {
            tag.SetCharSpace(DrawTextCheckBoxes()->Unchecked.width() + ScaleByDPI(4));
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
    TDrawTextFonts own;
    TDrawTextFonts& fonts = DrawTextFontsFor(Canvas.font(), Tags.FUseSemibold, own);
    return DrawTextMeasureLine(Tags, S, Canvas, LineIndex, Format, fonts, nullptr);
}

struct TDrawText::TShaped {
    // Where a tag line comes from: its source line, the index there of its
    // first character and how many of its characters are the source's (an
    // ellipsis is not).
    struct TOrigin {
        qsizetype Source = 0;
        qsizetype Offset = 0;
        qsizetype Covered = 0;
    };
    std::vector<std::vector<TDrawTextShapedRun>> Sources;
    std::vector<TOrigin> Lines;
    TDrawTextFonts OwnFonts;
    TDrawTextFonts* Fonts = &OwnFonts;
    // Layouts are kept only when something is drawn.
    bool Keep = false;
    // Ascent and height of each style's font (-1: not yet asked).
    std::array<int, 16> Ascent;
    std::array<int, 16> Height;

    void Reset(const QFont& Base, bool UseSemibold, bool KeepLayouts) {
        Sources.clear();
        Lines.clear();
        Fonts = &DrawTextFontsFor(Base, UseSemibold, OwnFonts);
        Keep = KeepLayouts;
        Ascent.fill(-1);
        Height.fill(-1);
    }
    void Metrics(TTagFontStyles Style, const QPaintDevice* Device, int& AscentOut, int& HeightOut) {
        const unsigned k = Style & 15u;
        if (Ascent[k] < 0) {
            const QFontMetrics fm(Fonts->Of(Style), Device);
            Ascent[k] = fm.ascent();
            Height[k] = fm.height();
        }
        AscentOut = Ascent[k];
        HeightOut = Height[k];
    }
};

TDrawText::TDrawText() : FURLColor(DrawTextDefaultURLColor()), FShaped(std::make_unique<TShaped>()) {}

TDrawText::~TDrawText() = default;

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
    FWordCut = false;
    FTags.SetDefaults(FromQColor(Canvas.pen().color()), DrawTextStyleOf(Canvas.font()));
    const QFont base = Canvas.font();
    FShaped->Reset(base, FTags.FUseSemibold, !(FFormat & DT_CALCRECT));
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
    if (FWordCut && !(endEllipsis || wordEllipsis) && !FText.isEmpty() && FTags.Count() >= 1) {
        // A box one line high shows the start of the word and "…", not a
        // piece of it that reads as a whole word.
        FText = FText.mid(0, 1);
        FTags.DeleteLinesFrom(1);
        if (FShaped->Lines.size() > 1) FShaped->Lines.resize(1);
        TTagsLine& first = FTags.Get(0);
        QString line = FText[0];
        const QString mark(QChar(0x2026));
        const QFont defFont = DrawTextStyledFont(base, FTags.FDefStyle, false);
        const int markWidth = QFontMetrics(defFont, Canvas.device()).horizontalAdvance(mark);
        auto lineWidth = [&](const QString& s) {
            int w = 0;
            for (qsizetype k = 0; k < s.size() && k < first.Count(); ++k) w += first.Get(k).CharSpace;
            return w;
        };
        while (!line.isEmpty() && lineWidth(line) + markWidth > Width) {
            line.chop(1);
            if (!line.isEmpty() && line.back().isHighSurrogate()) line.chop(1);
        }
        first.Truncate(line.size());
        if (!FShaped->Lines.empty()) FShaped->Lines[0].Covered = qMin(FShaped->Lines[0].Covered, line.size());
        FText[0] = line + mark;
        TTag& tag = first.Add();
        tag.SetCharSpace(markWidth);
        tag.Color = FTags.FDefColor;
        tag.Style = 0;
        tag.BgColor = TagsClNone;
        Canvas.setFont(base);
        return;
    }
    if (FMaxLines == 0 && endEllipsis) {
        FText = FText.mid(0, 1);
        FTags.DeleteLinesFrom(1);
        if (FShaped->Lines.size() > 1) FShaped->Lines.resize(1);
    } else if (FMaxLines > 0 && FMaxLines < FText.size()) {
        FText = FText.mid(0, FMaxLines);
        FTags.DeleteLinesFrom(FMaxLines);
        if (FShaped->Lines.size() > size_t(FMaxLines)) FShaped->Lines.resize(size_t(FMaxLines));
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
    if (size_t(last) < FShaped->Lines.size())
        FShaped->Lines[size_t(last)].Covered = qMin(FShaped->Lines[size_t(last)].Covered, line.size());
    FText[last] = line + QLatin1String("...");
    for (int k = 0; k < 3; ++k) {
        TTag& tag = tagLine.Add();
        tag.SetCharSpace(dot);
        tag.Color = FTags.FDefColor;
        tag.Style = 0;
        tag.BgColor = TagsClNone;
    }
    Canvas.setFont(base);
}

void TDrawText::WrapLine(QPainter& Canvas, const QString& Line, int Width, int Height) {
    const int lineHeight = FTags.FLineHeight;
    // Wrapping to the height shows a few lines of the width at most: what
    // lies beyond them (a long note under a calendar item) is neither parsed,
    // measured nor shaped. A line holds no more characters than the width
    // over the narrowest of them (one pixel for marks and pairs); tags take
    // no room. Centred and right-aligned lines keep their whole text, as
    // their position depends on it.
    QString line = Line;
    if ((FFormat & DT_EXTERNALLEADING) && (FFormat & DT_WORDBREAK) && !(FFormat & (DT_CENTER | DT_RIGHT)) &&
        lineHeight > 0 && Width > 0 && Line.size() > Width) {
        const qsizetype shown = qMax<qsizetype>(1, Height / lineHeight - FText.size());
        const QFontMetrics fm(Canvas.font());
        // Each character's advance is asked once: plain letters from a table.
        int ascii[128];
        std::fill(std::begin(ascii), std::end(ascii), -1);
        QHash<char16_t, int> advances;
        int narrowest = Width;
        const qsizetype n = Line.size();
        qsizetype k = 0, plain = 0;
        while (k < n && plain < shown * (Width / narrowest + 2) + 1) {
            const QChar c = Line[k];
            if (c == u'<') {
                const qsizetype gt = Line.indexOf(u'>', k + 1);
                k = gt < 0 ? n : gt + 1;
                continue;
            }
            qsizetype next = k + 1;
            if (c == u'&') {
                const qsizetype semicolon = Line.indexOf(u';', k + 1);
                if (semicolon > 0 && semicolon - k <= 8) next = semicolon + 1;
            }
            const char16_t u = c.unicode();
            int advance = 1;
            if (u < 128) {
                if (ascii[u] < 0) ascii[u] = fm.horizontalAdvance(c);
                advance = ascii[u];
            } else if (!c.isSurrogate() && c.category() != QChar::Mark_NonSpacing) {
                auto it = advances.find(u);
                if (it == advances.end()) it = advances.insert(u, fm.horizontalAdvance(c));
                advance = *it;
            }
            narrowest = qMax(1, qMin(narrowest, advance));
            ++plain;
            k = next;
        }
        if (k < n) {
            if (k > 0 && Line[k - 1].isHighSurrogate()) ++k;
            line = Line.left(k);
        }
    }
    FTags.NewLine();
    FTags.SetTagText(line);
    const QString S = FTags.Text();
    const qsizetype lineIndex = FTags.Count() - 1;
    const qsizetype n = S.size();
    const qsizetype source = qsizetype(FShaped->Sources.size());
    FShaped->Sources.emplace_back();
    const int total = DrawTextMeasureLine(
        FTags, S, Canvas, lineIndex, FFormat, *FShaped->Fonts, FShaped->Keep ? &FShaped->Sources.back() : nullptr);
    const qsizetype measuredCount = FTags.Get(lineIndex).Count();
    if (!(n >= 2 && (FFormat & DT_WORDBREAK) && total >= Width)) {
        FText += S;
        FShaped->Lines.push_back({source, 0, measuredCount});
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
            // A word wider than a box one line high: its first piece is
            // drawn elided (PrepareLines), the others are out of sight.
            if (FText.isEmpty() && pieces.isEmpty() && Height > 0 && Height < 2 * lineHeight) FWordCut = true;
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
    // Where each new tag line starts in the source line, as SplitLineAt cut it.
    qsizetype cut = 0;
    for (const qsizetype at : starts)
        if (at > cut && at < measuredCount) {
            FShaped->Lines.push_back({source, cut, at - cut});
            cut = at;
        }
    FShaped->Lines.push_back({source, cut, measuredCount - cut});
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
    // The fonts and glyphs of measuring serve while the painter's font is
    // still the one measured with.
    const bool measuredFont = draw && FShaped->Fonts->Base == base;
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
            if (checkBox) {
                const QImage& image =
                    S[runStart] == DrawTextChecked ? DrawTextCheckBoxes()->Checked : DrawTextCheckBoxes()->Unchecked;
                const int bottom = ClipRect.y() + ClipRect.height();
                const int h = qMin(image.height(), qMax(0, bottom - Y - ScaleByDPI(3)));
                const int dx = (FFormat & DT_SINGLELINE) ? ScaleByDPI(5) : ScaleByDPI(2);
                if (h > 0) Canvas.drawImage(QPoint(X + dx, Y + ScaleByDPI(3)), image, QRect(0, 0, image.width(), h));
            } else {
                if (!clipped && !(FFormat & DT_NOCLIP)) {
                    Canvas.save();
                    Canvas.setClipRect(ClipRect, Qt::IntersectClip);
                    clipped = true;
                }
                int ascent, height;
                std::optional<QFont> ownFont;
                if (measuredFont) {
                    FShaped->Metrics(style, Canvas.device(), ascent, height);
                } else {
                    ownFont = DrawTextStyledFont(base, style, FTags.FUseSemibold);
                    const QFontMetrics fm(*ownFont, Canvas.device());
                    ascent = fm.ascent();
                    height = fm.height();
                }
                if (FRunOpaque) Canvas.fillRect(QRect(X, Y, runWidth, height), ToQColor(FRunBgColor));
                // A tab is drawn as a blank, not as the layout's tab stop;
                // underline and strikeout are drawn with the run's text.
                const bool asText = S[runEnd - 1] == u'\t' || (style & (fsUnderline | fsStrikeOut));
                if (!(measuredFont && !asText &&
                        DrawMeasuredGlyphs(Canvas, LineIndex, runStart, runEnd, X, Y + ascent))) {
                    QString run = S.mid(runStart, runEnd - runStart);
                    run.replace(u'\t', u' ');
                    Canvas.setFont(ownFont ? *ownFont : FShaped->Fonts->Of(style));
                    Canvas.drawText(QPoint(X, Y + ascent), run);
                    Canvas.setFont(base);
                }
            }
        }
        FLastWidth += runWidth;
        X += runWidth;
        if (runEnd < n) format = &line.Get(runEnd);
        runStart = runEnd;
    }
    if (clipped) Canvas.restore();
}

bool TDrawText::DrawMeasuredGlyphs(
    QPainter& Canvas, qsizetype LineIndex, qsizetype From, qsizetype To, int X, int Baseline) {
    if (LineIndex < 0 || size_t(LineIndex) >= FShaped->Lines.size()) return false;
    const TShaped::TOrigin& origin = FShaped->Lines[size_t(LineIndex)];
    if (To > origin.Covered || size_t(origin.Source) >= FShaped->Sources.size()) return false;
    std::vector<TDrawTextShapedRun>& runs = FShaped->Sources[size_t(origin.Source)];
    const qsizetype a = origin.Offset + From, b = origin.Offset + To;
    auto it = std::upper_bound(
        runs.begin(), runs.end(), a, [](qsizetype Value, const TDrawTextShapedRun& Run) { return Value < Run.Start; });
    if (it == runs.begin()) return false;
    TDrawTextShapedRun& run = *(it - 1);
    if (!run.Layout || !run.LeftToRight || b > run.End) return false;
    const QTextLine line = run.Layout->lineAt(0);
    if (!line.isValid()) return false;
    const qsizetype first = a - run.From, count = b - a;
    if (run.OneToOne) {
        // Glyph k is character k: the range's glyphs, moved so that the
        // first lands at (X, Baseline).
        const QGlyphRun& glyphs = run.Glyphs.front();
        const QList<QPointF> positions = glyphs.positions();
        const QPointF shift(positions[first].x(), line.ascent());
        QList<QPointF> partPositions(count);
        for (qsizetype k = 0; k < count; ++k) partPositions[k] = positions[first + k] - shift;
        QGlyphRun part(glyphs);
        part.setGlyphIndexes(glyphs.glyphIndexes().mid(first, count));
        part.setPositions(partPositions);
        part.setBoundingRect(QRectF());
        Canvas.drawGlyphRun(QPointF(X, Baseline), part);
        return true;
    }
    // The range must start and end between graphemes of the layout.
    const int start = int(first), end = int(first + count), length = int(run.Layout->text().size());
    if (!run.Layout->isValidCursorPosition(start) || (end < length && !run.Layout->isValidCursorPosition(end)))
        return false;
    if (!run.HaveGlyphs) {
        run.Glyphs = line.glyphRuns();
        run.HaveGlyphs = true;
    }
    const qreal x0 = line.cursorToX(start), x1 = line.cursorToX(end);
    // Positions from the range's first character on its baseline, drawn at
    // (X, Baseline).
    const QPointF shift(x0, line.ascent());
    // A glyph belongs to the characters its position starts in. A glyph
    // must start at each end of the range, else one glyph stands for
    // characters on both sides (a ligature with the character before) and
    // the range is drawn on its own.
    constexpr qreal slack = 1.0 / 128;
    bool startFound = false, endFound = end >= length;
    std::vector<QGlyphRun> parts;
    for (const QGlyphRun& glyphs : std::as_const(run.Glyphs)) {
        const QList<QPointF> positions = glyphs.positions();
        const QList<quint32> indexes = glyphs.glyphIndexes();
        const qsizetype glyphCount = qMin(positions.size(), indexes.size());
        QList<quint32> partIndexes;
        QList<QPointF> partPositions;
        for (qsizetype g = 0; g < glyphCount; ++g) {
            const qreal x = positions[g].x();
            if (std::abs(x - x0) <= slack) startFound = true;
            if (std::abs(x - x1) <= slack) endFound = true;
            if (x >= x0 - slack && x < x1 - slack) {
                partIndexes.append(indexes[g]);
                partPositions.append(positions[g] - shift);
            }
        }
        if (partIndexes.isEmpty()) continue;
        QGlyphRun& part = parts.emplace_back(glyphs);
        part.setGlyphIndexes(partIndexes);
        part.setPositions(partPositions);
        part.setBoundingRect(QRectF());
    }
    if (!(startFound || x1 <= x0) || !endFound) return false;
    for (const QGlyphRun& part : parts) Canvas.drawGlyphRun(QPointF(X, Baseline), part);
    return true;
}

void TDrawText::ApplyRunFormat(QPainter& Canvas, const TTag& Tag, int X, int Y, const QRect& ClipRect) {
    // The run's style is drawn with its own font by DrawLine; here only the
    // colours are chosen.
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
    return tag ? drawer.FTags.TagURL(*tag) : QString();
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
