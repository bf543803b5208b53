/*
 * Turns a filled QTextDocument into a TRVContent by walking its frames in document order. Content
 * sends blocks to Block and tables to Table, which calls Content again for each cell with the
 * nesting depth limited. Formats become style numbers through TRVStyleIndex, which adds a style
 * only when no equal one is known. List paragraphs are stored first and numbered later, when their
 * run ends, because a list style needs all the levels the run used. The result is built in a local
 * and moved to the caller at the end.
 */
#include "core/platform/richtext/RVQtImport_p.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>

QVariant TRVOfflineTextDocument::loadResource(int, const QUrl&) { return {}; }

// Gives a null image for empty, unreadable or oversized data, so callers need only one test.
QImage RVDecodePicture(const QByteArray& Data) {
    if (Data.isEmpty()) return {};
    QBuffer Buf;
    Buf.setData(Data);
    Buf.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buf);
    // A picture claiming a huge size is refused before it is decoded.
    const QSize Size = Reader.size();
    // The product is taken in 64 bits: 50000 by 50000 would already overflow an int.
    if (Size.isValid() && qint64(Size.width()) * Size.height() > qint64(RVMaxPixels) * 2000) return {};
    QImage Img;
    if (!Reader.read(&Img)) return {};
    return Img;
}

// PNG and JPEG data is returned byte for byte, and whatever else Qt can read is rewritten as PNG.
// Decoding comes first, so a right signature on data that does not decode still gives an empty
// result.
QByteArray RVNormalizePictureData(const QByteArray& Data) {
    const QImage Img = RVDecodePicture(Data);
    if (Img.isNull()) return {};
    if (Data.startsWith("\x89PNG") || Data.startsWith("\xFF\xD8")) return Data;
    QByteArray Png;
    QBuffer Out(&Png);
    Out.open(QIODevice::WriteOnly);
    Img.save(&Out, "PNG");
    return Png;
}

// Reads just the header for the size and does not decode the pixels. Item is left untouched when
// false is returned; on success only its kind, data and size are set.
bool RVPictureItem(const QByteArray& Data, TRVItemData& Item) {
    if (Data.isEmpty()) return false;
    QBuffer Header;
    Header.setData(Data);
    Header.open(QIODevice::ReadOnly);
    const QSize Own = QImageReader(&Header).size();
    if (!Own.isValid()) return false;
    Item.Kind = rvikPicture;
    Item.Picture.Data = Data;
    Item.Picture.Width = Own.width();
    Item.Picture.Height = Own.height();
    return true;
}

namespace {

// Packs the compared fields into bytes for hashing. The zero byte ends the name so that it cannot
// run into the numbers. Each colour has a validity flag beside it, because an unset colour and a
// fully transparent black both pack as 0. NextStyleNo, the style name and Standard are not in the
// key, so fonts that differ only there share a number.
QByteArray RVFontKey(const TFontInfo& F) {
    QByteArray K = F.FontName.toUtf8();
    K += '\0';
    for (int V : {F.SizeHalfPoints, int(F.Style), F.UnderlineType, int(F.UnderlineColor.isValid() ? F.UnderlineColor.rgba() : 0),
                  F.UnderlineColor.isValid() ? 1 : 0, int(F.Color.isValid() ? F.Color.rgba() : 0), F.Color.isValid() ? 1 : 0,
                  int(F.BackColor.isValid() ? F.BackColor.rgba() : 0), F.BackColor.isValid() ? 1 : 0, F.VShift, F.CharScale,
                  F.CharSpacing, F.Jump ? 1 : 0, F.Protection, F.Charset, F.StyleTemplateId})
        K.append(reinterpret_cast<const char*>(&V), sizeof V);
    return K;
}

// A field missing from this list would make paragraphs that differ only in it share one style, so
// a new TParaInfo field that shows has to be added here.
QByteArray RVParaKey(const TParaInfo& P) {
    QByteArray K;
    for (int V : {P.Alignment, P.FirstIndent, P.LeftIndent, P.RightIndent, P.SpaceBefore, P.SpaceAfter, P.LineSpacing,
                  P.LineSpacingType, int(P.Background.isValid() ? P.Background.rgba() : 0), P.Background.isValid() ? 1 : 0,
                  P.Border.Style, P.Border.Width, int(P.Border.Color.rgba()), P.Border.Color.isValid() ? 1 : 0,
                  P.Border.VisibleSides, P.Border.Padding, P.BiDiMode, P.Options, P.Protection, P.StyleTemplateId})
        K.append(reinterpret_cast<const char*>(&V), sizeof V);
    return K;
}

} // namespace

// Returns the number of a style equal to F, adding F when there is none. The loop first catches up
// with styles put in the sheet by others since the last call. The sheet may only grow while an
// index is in use: removing or changing a style already seen would leave stale numbers in the
// hash. Among equal styles met by the loop the last wins, so if 0 and 3 are equal, 3 is returned.
int TRVStyleIndex::Text(const TFontInfo& F) {
    // Styles already in the sheet, as they would look without their names.
    for (; FTextSeen < FStyle.TextStyles.size(); ++FTextSeen) {
        TFontInfo T = FStyle.TextStyles[FTextSeen];
        T.StyleName.clear();
        T.Standard = false;
        FText.insert(RVFontKey(T), int(FTextSeen));
    }
    TFontInfo Plain = F;
    Plain.StyleName.clear();
    Plain.Standard = false;
    const QByteArray Key = RVFontKey(Plain);
    const auto It = FText.constFind(Key);
    if (It != FText.constEnd()) return *It;
    // F goes in with its own name and Standard flag; only the key ignores them. The seen count
    // then moves past it, so that the next call does not index it again.
    FStyle.TextStyles.push_back(F);
    FTextSeen = FStyle.TextStyles.size();
    FText.insert(Key, int(FTextSeen) - 1);
    return int(FTextSeen) - 1;
}

// Works as Text does, with the same rule that the sheet only grows.
int TRVStyleIndex::Para(const TParaInfo& P) {
    for (; FParaSeen < FStyle.ParaStyles.size(); ++FParaSeen) {
        TParaInfo T = FStyle.ParaStyles[FParaSeen];
        T.StyleName.clear();
        T.Standard = false;
        FPara.insert(RVParaKey(T), int(FParaSeen));
    }
    TParaInfo Plain = P;
    Plain.StyleName.clear();
    Plain.Standard = false;
    const QByteArray Key = RVParaKey(Plain);
    const auto It = FPara.constFind(Key);
    if (It != FPara.constEnd()) return *It;
    FStyle.ParaStyles.push_back(P);
    FParaSeen = FStyle.ParaStyles.size();
    FPara.insert(Key, int(FParaSeen) - 1);
    return int(FParaSeen) - 1;
}

namespace {

// Clamps before rounding, since a huge length from a document would not fit the int.
int RVQtPx(double V) { return int(std::lround(std::clamp(V, -double(RVMaxPixels), double(RVMaxPixels)))); }

// A brush without a style still reports black as its colour; without this test an unset background
// would turn black.
QColor RVQtBrushColor(const QBrush& B) { return B.style() == Qt::NoBrush ? QColor() : B.color(); }

// The state of one import. Index is bound to C.Style, so C has to be declared before it and
// outlive the importer. The creator fills the first five members and the rest start from their own
// initialisers.
struct TRVQtImporter {
    const QTextDocument& Doc;
    TRVContent& C;
    const TRVIOHooks& Hooks;
    const TRVLoadPicture& LoadPicture;
    TRVQtImportOptions Options;
    TRVStyleIndex Index{C.Style};
    // Style numbers by Qt's format index: fragments repeat a few formats.
    QHash<qint64, int> StyleOfFormat;
    QColor CellBack;                // background of the cell being read

    int FragmentStyle(const QTextFragment& Frag, const QTextCharFormat& CF, bool Link, bool NoBold) {
        // The two flags are part of the key because they change the style made from the same
        // format. Format 7 as a link in a header row gives 7 * 4 + 2 + 1 = 31.
        const qint64 Key = qint64(Frag.charFormatIndex()) * 4 + (Link ? 2 : 0) + (NoBold ? 1 : 0);
        auto Found = StyleOfFormat.constFind(Key);
        if (Found != StyleOfFormat.constEnd()) return *Found;
        const int No = TextStyle(CF, Link, NoBold);
        StyleOfFormat.insert(Key, No);
        return No;
    }

    // A list still being read: one top-level list together with the lists nested in it, which end
    // up as the levels of a single list style.
    struct TListRun {
        const QTextList* Top = nullptr;
        std::vector<int> Kinds;     // Qt list style per level, 0 where none seen
        std::vector<int> Starts;    // start numbers per level
        // Paragraphs are held as body and index, not by pointer, because the body's vector may
        // move its elements as it grows. The bodies themselves must stay in place until FinishRun.
        std::vector<std::pair<TRVBody*, size_t>> Members;
        std::vector<int> MemberLevels;
    };

    // Starts from text style 0 and overrides what the format states, so a property the format
    // leaves out mostly keeps the default's value. Background, shift, spacing, scale and
    // protection are reset instead.
    int TextStyle(const QTextCharFormat& F, bool Link, bool NoBold) {
        TFontInfo I = C.Style.TextStyles[0];
        I.StyleName.clear();
        I.Standard = false;
        I.NextStyleNo = -1;
        I.StyleTemplateId = -1;
        const QStringList Families = F.fontFamilies().toStringList();
        if (!Families.isEmpty() && !Families.front().isEmpty()) I.FontName = Families.front();
        // Points win over pixels. 10.5 points give 21 half-points; 16 pixels give 16 * 3 / 2 = 24,
        // which is 12 points at 96 dpi.
        if (F.hasProperty(QTextFormat::FontPointSize) && F.fontPointSize() > 0)
            I.SizeHalfPoints = std::clamp(int(std::lround(F.fontPointSize() * 2)), 1, 3276);
        else if (F.hasProperty(QTextFormat::FontPixelSize) && F.intProperty(QTextFormat::FontPixelSize) > 0)
            I.SizeHalfPoints = std::clamp(F.intProperty(QTextFormat::FontPixelSize) * 3 / 2, 1, 3276);
        quint8 S = 0;
        if (F.hasProperty(QTextFormat::FontWeight) ? F.fontWeight() >= QFont::DemiBold : I.Bold()) S |= rvfsBold;
        // Comes after the weight test, so it also removes a bold the format states itself.
        if (NoBold) S &= quint8(~rvfsBold);
        if (F.hasProperty(QTextFormat::FontItalic) ? F.fontItalic() : I.Italic()) S |= rvfsItalic;
        // A link is underlined by default, but a format that says anything about underlining
        // decides for itself.
        const bool Under = F.hasProperty(QTextFormat::TextUnderlineStyle) || F.hasProperty(QTextFormat::FontUnderline)
                               ? F.fontUnderline()
                               : (Link || I.Underline());
        if (Under) S |= rvfsUnderline;
        if (F.hasProperty(QTextFormat::FontStrikeOut) ? F.fontStrikeOut() : I.StrikeOut()) S |= rvfsStrikeOut;
        I.Style = S;
        // Reset even without an underline; otherwise leftovers from style 0 would make fonts that
        // look alike count as different.
        I.UnderlineType = rvutNormal;
        I.UnderlineColor = QColor();
        if (Under) {
            switch (F.underlineStyle()) {
            case QTextCharFormat::DashUnderline: I.UnderlineType = rvutDashed; break;
            case QTextCharFormat::DotLine: I.UnderlineType = rvutDotted; break;
            case QTextCharFormat::DashDotLine: I.UnderlineType = rvutDashDotted; break;
            case QTextCharFormat::DashDotDotLine: I.UnderlineType = rvutDashDotDotted; break;
            default: break;
            }
        }
        // A colour in the format beats the link blue. A foreground brush without a style leaves
        // the default colour, also for links.
        if (F.hasProperty(QTextFormat::ForegroundBrush)) {
            const QColor Fg = RVQtBrushColor(F.foreground());
            if (Fg.isValid()) I.Color = Fg;
        } else if (Link) {
            I.Color = QColor(0, 0, 255);
        }
        I.BackColor = F.hasProperty(QTextFormat::BackgroundBrush) ? RVQtBrushColor(F.background()) : QColor();
        switch (F.verticalAlignment()) {
        case QTextCharFormat::AlignSuperScript: I.VShift = 33; break;
        case QTextCharFormat::AlignSubScript: I.VShift = -33; break;
        default: I.VShift = 0; break;
        }
        I.CharSpacing = 0;
        // Only absolute spacing is taken, at 15 units per pixel: 2 pixels give 30. Percentage
        // spacing leaves 0.
        if (F.hasProperty(QTextFormat::FontLetterSpacing) && F.fontLetterSpacingType() == QFont::AbsoluteSpacing)
            I.CharSpacing = std::clamp(int(std::lround(F.fontLetterSpacing() * 15)), -2000, 2000);
        I.CharScale = 100;
        // Qt uses stretch 0 for no preference, so that keeps the normal 100.
        if (F.hasProperty(QTextFormat::FontStretch) && F.fontStretch() > 0) I.CharScale = std::clamp(F.fontStretch(), 1, 600);
        I.Jump = Link;
        I.Protection = 0;
        return Index.Text(I);
    }

    // Starts from a fresh TParaInfo, not from a style of the sheet, so what the block does not
    // state gets the type's defaults.
    int ParaStyle(const QTextBlockFormat& F) {
        TParaInfo P;
        const Qt::Alignment A = F.alignment() & Qt::AlignHorizontal_Mask;
        if (A & Qt::AlignJustify) P.Alignment = rvaJustify;
        else if (A & Qt::AlignHCenter) P.Alignment = rvaCenter;
        else if (A & Qt::AlignRight) P.Alignment = rvaRight;
        // Indents may be negative, as a hanging first line needs; the spacing below is held to 0
        // to 2000.
        P.LeftIndent = RVQtPx(F.leftMargin());
        P.RightIndent = RVQtPx(F.rightMargin());
        P.FirstIndent = RVQtPx(F.textIndent());
        P.SpaceBefore = std::clamp(RVQtPx(F.topMargin()), 0, 2000);
        P.SpaceAfter = std::clamp(RVQtPx(F.bottomMargin()), 0, 2000);
        if (F.hasProperty(QTextFormat::LineHeight)) {
            const int H = std::clamp(RVQtPx(F.lineHeight()), 0, 2000);
            // The meaning of the number depends on the type: a proportional 150 is a percentage,
            // while the other three are lengths. A proportional 0 becomes 100, so lines do not
            // collapse.
            switch (F.lineHeightType()) {
            case QTextBlockFormat::ProportionalHeight: P.LineSpacing = H > 0 ? H : 100; break;
            case QTextBlockFormat::MinimumHeight: P.LineSpacingType = rvlsLineHeightAtLeast; P.LineSpacing = H; break;
            case QTextBlockFormat::FixedHeight: P.LineSpacingType = rvlsLineHeightExact; P.LineSpacing = H; break;
            case QTextBlockFormat::LineDistanceHeight: P.LineSpacingType = rvlsSpaceBetween; P.LineSpacing = H; break;
            default: break;
            }
        }
        if (F.hasProperty(QTextFormat::BackgroundBrush)) P.Background = RVQtBrushColor(F.background());
        // Qt gives a cell's background to its paragraphs too.
        if (P.Background.isValid() && P.Background == CellBack) P.Background = QColor();
        if (F.layoutDirection() == Qt::RightToLeft) P.BiDiMode = rvbdRightToLeft;
        return Index.Para(P);
    }

    // Tries the sources in order and stops at the first that delivers: data URI, LoadPicture, then
    // ImportPictureFrom, which also gets the asked size with 0 for a side not given. ImportPicture
    // can then still refuse the bytes. True means that Data is not empty and has been decoded
    // once; after false its contents must not be used.
    bool PictureBytes(const QString& Src, int Width, int Height, QByteArray& Data) {
        Data.clear();
        if (!(Options.DataUris && RVDecodeDataUri(Src, Data)) && !(LoadPicture && LoadPicture(Src, Data)) &&
            !(Hooks.ImportPictureFrom && Hooks.ImportPictureFrom(Src, Width, Height, Data)))
            return false;
        if (Hooks.ImportPicture && !Hooks.ImportPicture(Data)) return false;
        Data = RVNormalizePictureData(Data);
        return !Data.isEmpty();
    }

    void AddText(TRVParaData& P, const QString& Text, int Style, const QString& Tag) {
        // Says which characters pass unchanged. U+2029 fails the test although it is not dropped:
        // the loop below turns it into the line separator U+2028, so that it cannot end a
        // paragraph inside an item.
        auto Kept = [](char16_t U) { return U >= 0x20 ? U != 0xFFFC && U != 0xFEFF && U != 0x2029 : U == u'\t'; };
        // Most fragments keep every character: their text is shared, not copied.
        qsizetype First = 0;
        while (First < Text.size() && Kept(Text[First].unicode())) ++First;
        QString Clean;
        if (First == Text.size()) {
            Clean = Text;
        } else {
            Clean.reserve(Text.size());
            // The part already checked is copied in one piece and the rest goes character by
            // character. For "ab", U+2029, "c" First is 2, and the result is "ab", U+2028, "c".
            Clean += QStringView(Text).first(First);
            for (qsizetype i = First; i < Text.size(); ++i) {
                const char16_t U = Text[i].unicode();
                if (U == 0xFFFC || U == 0xFEFF || (U < 0x20 && U != u'\t')) continue;
                Clean += U == 0x2029 ? QChar(0x2028) : QChar(U);
            }
        }
        if (Clean.isEmpty()) return;
        // Joins text to the item before it when style and tag agree, so Qt fragments that differ
        // only in something not kept become one item. A checkpoint or picture in between prevents
        // this.
        if (!P.Items.empty()) {
            TRVItemData& Last = P.Items.back();
            if (Last.Kind == rvikText && Last.StyleNo == Style && Last.Tag == Tag) { Last.Text += Clean; return; }
        }
        TRVItemData It;
        It.Text = Clean;
        It.StyleNo = Style;
        It.Tag = Tag;
        P.Items.push_back(std::move(It));
    }

    // Turns one Qt block into one paragraph at the end of Out and either adds it to the open list
    // run or ends that run.
    void Block(const QTextBlock& B, TRVBody& Out, TListRun& Run, bool HeaderRow) {
        const QTextBlockFormat BF = B.blockFormat();
        TRVBlockData X;
        TRVParaData& P = X.Para;
        // Handled before ParaStyle, so a ruler adds no paragraph style to the sheet. It also ends
        // the open list.
        if (BF.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            FinishRun(Run);
            P.IsLine = true;
            Out.push_back(std::move(X));
            return;
        }
        P.ParaNo = ParaStyle(BF);
        // Qt keeps a task's state as a block property, not as text. The marker takes the style of
        // the first fragment, so it joins with the text after it, but it never becomes part of a
        // link. An empty item uses the block's own character format.
        if (Options.Markdown && B.textList() && BF.marker() != QTextBlockFormat::MarkerType::NoMarker) {
            const QTextCharFormat First = B.begin().atEnd() ? B.charFormat() : B.begin().fragment().charFormat();
            AddText(P, BF.marker() == QTextBlockFormat::MarkerType::Checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] "),
                    TextStyle(First, false, HeaderRow), QString());
        }
        for (QTextBlock::iterator It = B.begin(); !It.atEnd(); ++It) {
            const QTextFragment Frag = It.fragment();
            const QTextCharFormat CF = Frag.charFormat();
            // Checkpoints go in before the fragment's own text or picture, so a jump lands in
            // front of it. They stay even when the picture cannot be had.
            for (const QString& Name : CF.anchorNames()) {
                if (Name.isEmpty()) continue;
                TRVItemData K;
                K.Kind = rvikCheckpoint;
                K.Name = Name.left(255);
                P.Items.push_back(std::move(K));
            }
            if (CF.isImageFormat()) {
                const QTextImageFormat IF = CF.toImageFormat();
                TRVItemData Pic;
                Pic.Kind = rvikPicture;
                // 0 tells the hook that no size was asked for. A size that was given is at least
                // 1, so 0.3 pixels do not turn into "not given".
                const int AskedW = IF.width() > 0 ? std::clamp(RVQtPx(IF.width()), 1, RVMaxPixels) : 0;
                const int AskedH = IF.height() > 0 ? std::clamp(RVQtPx(IF.height()), 1, RVMaxPixels) : 0;
                if (!PictureBytes(IF.name(), AskedW, AskedH, Pic.Picture.Data)) continue;
                if (IF.width() > 0) Pic.Picture.Width = std::clamp(RVQtPx(IF.width()), 1, RVMaxPixels);
                if (IF.height() > 0) Pic.Picture.Height = std::clamp(RVQtPx(IF.height()), 1, RVMaxPixels);
                Pic.StyleNo = TextStyle(CF, false, HeaderRow);
                // One object character per picture.
                for (qsizetype n = 0; n < Frag.text().count(QChar(0xFFFC)); ++n) P.Items.push_back(Pic);
                continue;
            }
            QString Tag;
            // An anchor with just a name is no link; it has already become a checkpoint above.
            const bool Link = CF.isAnchor() && !CF.anchorHref().isEmpty();
            if (Link) {
                Tag = CF.anchorHref();
                // Runs before the tag is stored, so joining of neighbouring items compares the tag
                // as the hook left it.
                if (Hooks.ReadHyperlink) Hooks.ReadHyperlink(Tag);
            }
            AddText(P, Frag.text(), FragmentStyle(Frag, CF, Link, HeaderRow), Tag);
        }
        QTextList* L = B.textList();
        if (!L) {
            FinishRun(Run);
            Out.push_back(std::move(X));
            return;
        }
        // Qt counts list indents from 1 and levels here count from 0: indent 2 is level 1. The
        // clamp also catches an indent of 0.
        const int Level = std::clamp(L->format().indent() - 1, 0, TRVListInfo::MaxLevels - 1);
        // A different list ends the run only at level 0. Items of list A, of a list B nested in it
        // and of A again form one run; a following top-level list C starts a new one.
        if (!Run.Top || (Level == 0 && L != Run.Top)) {
            FinishRun(Run);
            Run.Top = L;
        }
        // Levels that were skipped are filled with kind 0 and start 1. Qt's list styles are
        // negative numbers, so 0 is free to mean that none was seen.
        if (Run.Kinds.size() <= size_t(Level)) {
            Run.Kinds.resize(size_t(Level) + 1, 0);
            Run.Starts.resize(size_t(Level) + 1, 1);
        }
        // Asked for each list item, whether the number is used or not, because the first request
        // for a list takes the next entry of ListStarts.
        const int Start = ListStartOf(L);
        // The first list seen at a level sets style and start for the whole run. A later list at
        // that level can only restart the count: if the level starts at 1 and a second nested list
        // starts at 5, its first item gets ListStart 5.
        if (Run.Kinds[size_t(Level)] == 0) {
            Run.Kinds[size_t(Level)] = int(L->format().style());
            if (Start >= 0) Run.Starts[size_t(Level)] = Start;
        } else if (Start >= 0 && Start != Run.Starts[size_t(Level)] && L->itemNumber(B) == 0) {
            P.ListStart = Start;
        }
        // Stored before it is recorded, since the member is the index of the last element.
        Out.push_back(std::move(X));
        Run.Members.emplace_back(&Out, Out.size() - 1);
        Run.MemberLevels.push_back(Level);
    }

    // The start number of a list element, from the reader's pre-pass.
    QHash<const QTextList*, int> ListStartSeen;
    // Counts the lists met so far. Entries are matched to lists by the order of their first block,
    // so blocks have to be visited in document order. With starts of -1 and 5 the first list met
    // has no start and the second begins at 5.
    size_t ListsSeen = 0;
    int ListStartOf(const QTextList* L) {
        auto It = ListStartSeen.constFind(L);
        if (It != ListStartSeen.constEnd()) return *It;
        const int S = ListsSeen < Options.ListStarts.size() ? Options.ListStarts[ListsSeen] : -1;
        ++ListsSeen;
        ListStartSeen.insert(L, S);
        return S;
    }

    // Builds one level from Qt's list style. A style not named here, kind 0 included, keeps the
    // defaults of TRVListLevel apart from the indent.
    static TRVListLevel ListLevel(int QtStyle, int Level) {
        TRVListLevel V;
        // Each level goes 24 further in: 24, 48, 72.
        V.LeftIndent = 24 * (Level + 1);
        // arg replaces just the "%1", so the first percent sign stays: level 0 gives "%0:s." and
        // level 2 gives "%2:s.".
        const QString Counter = QStringLiteral("%%1:s.").arg(Level);
        switch (QtStyle) {
        case QTextListFormat::ListCircle: V.FormatString = QString(QChar(0x25CB)); break;
        case QTextListFormat::ListSquare: V.FormatString = QString(QChar(0x25AA)); break;
        case QTextListFormat::ListDecimal: V.ListType = rvlstDecimal; V.FormatString = Counter; break;
        case QTextListFormat::ListLowerAlpha: V.ListType = rvlstLowerAlpha; V.FormatString = Counter; break;
        case QTextListFormat::ListUpperAlpha: V.ListType = rvlstUpperAlpha; V.FormatString = Counter; break;
        case QTextListFormat::ListLowerRoman: V.ListType = rvlstLowerRoman; V.FormatString = Counter; break;
        case QTextListFormat::ListUpperRoman: V.ListType = rvlstUpperRoman; V.FormatString = Counter; break;
        default: break;
        }
        return V;
    }

    // Gives the collected paragraphs their list style and level. Does nothing when no run is open,
    // so callers need not check first.
    void FinishRun(TListRun& Run) {
        if (!Run.Top) return;
        TRVListInfo Info;
        for (size_t i = 0; i < Run.Kinds.size(); ++i) {
            Info.Levels.push_back(ListLevel(Run.Kinds[i], int(i)));
            // Start numbers go only into numbered levels, so bullet lists do not get different
            // styles because of a start that never shows.
            if (Info.Levels.back().IsNumbered()) Info.Levels.back().StartFrom = Run.Starts[i];
        }
        const int No = C.Style.FindOrAddListStyle(Info);
        for (size_t i = 0; i < Run.Members.size(); ++i) {
            TRVParaData& P = (*Run.Members[i].first)[Run.Members[i].second].Para;
            P.ListNo = No;
            P.ListLevel = Run.MemberLevels[i];
        }
        // Clears Top as well, so that a second call cannot number the same paragraphs again.
        Run = TListRun();
    }

    // A frame's blocks one after another, without its structure: frames
    // other than tables, and tables nested too deep.
    void Flat(const QTextFrame* F, TRVBody& Out, TListRun& Run) {
        // Goes by document position, not by frame iterator, so blocks of frames nested inside are
        // included, each as a plain paragraph. The run belongs to the caller and may still be open
        // afterwards.
        for (QTextBlock B = Doc.findBlock(F->firstPosition()); B.isValid() && B.position() <= F->lastPosition(); B = B.next())
            Block(B, Out, Run, false);
    }

    // Reads the blocks and child frames of one container, the root frame or a table cell, into
    // Out. Depth is the number of tables around it.
    void Content(QTextFrame::iterator It, TRVBody& Out, int Depth, bool HeaderRow) {
        TListRun Run;
        // Qt puts an empty block before a table that starts a frame.
        if (!It.atEnd() && !It.currentFrame()) {
            QTextFrame::iterator Next = It;
            ++Next;
            const QTextBlock First = It.currentBlock();
            // A block's length counts its separator, so 1 means no text. List items and rulers are
            // kept even when empty, because they show something.
            if (!Next.atEnd() && qobject_cast<QTextTable*>(Next.currentFrame()) && First.length() <= 1 && !First.textList() &&
                !First.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
                It = Next;
        }
        for (; !It.atEnd(); ++It) {
            if (QTextFrame* Child = It.currentFrame()) {
                // A table or frame ends the list before it, so list items on either side of it
                // belong to separate runs.
                FinishRun(Run);
                auto* T = qobject_cast<QTextTable*>(Child);
                // The root has depth 0. With a limit of 2, a table in the text and one in its cell
                // are kept, and a third inside that one is flattened.
                if (T && Depth < RVMaxTableNesting) Table(*T, Out, Depth + 1);
                else Flat(Child, Out, Run);
                // Qt follows a table with an empty block of its own, before
                // the paragraph that really comes next.
                QTextFrame::iterator Next = It;
                ++Next;
                if (!Next.atEnd() && !Next.currentFrame()) {
                    QTextFrame::iterator After = Next;
                    ++After;
                    const QTextBlock Own = Next.currentBlock();
                    // The block is skipped only if something follows it; as the last of its
                    // container it stays as an empty paragraph. Moving It here lets the loop's own
                    // step pass over it.
                    if (!After.atEnd() && Own.length() <= 1 && !Own.textList() &&
                        !Own.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
                        It = Next;
                }
            } else if (It.currentBlock().isValid()) {
                Block(It.currentBlock(), Out, Run, HeaderRow);
            }
        }
        // Run is local and its members point into Out, so the last list has to be numbered before
        // returning.
        FinishRun(Run);
    }

    // Appends one table block to Out. Depth counts this table too and is passed on unchanged to
    // its cells.
    void Table(const QTextTable& T, TRVBody& Out, int Depth) {
        if (T.rows() <= 0 || T.columns() <= 0) return;
        TRVBlockData X;
        X.IsTable = true;
        X.Table = std::make_shared<TRVTableData>();
        TRVTableData& D = *X.Table;
        D.Rows = T.rows();
        D.Cols = T.columns();
        const QTextTableFormat TF = T.format();
        D.Info.BorderWidth = std::clamp(RVQtPx(TF.border()), 0, 100);
        if (RVQtBrushColor(TF.borderBrush()).isValid()) D.Info.BorderColor = TF.borderBrush().color();
        // -1 stands for collapsed borders, which is why real spacing is held at 0 or more.
        D.Info.CellSpacing = TF.borderCollapse() ? -1 : std::clamp(RVQtPx(TF.cellSpacing()), 0, 1000);
        D.Info.CellPadding = std::clamp(RVQtPx(TF.cellPadding()), 0, 1000);
        // Percentages are stored as negative numbers: 50% becomes -50 and a fixed 300 stays 300.
        // Other kinds keep the default.
        if (TF.width().type() == QTextLength::PercentageLength) D.Info.Width = -std::clamp(RVQtPx(TF.width().rawValue()), 1, 100);
        else if (TF.width().type() == QTextLength::FixedLength) D.Info.Width = std::clamp(RVQtPx(TF.width().rawValue()), 1, RVMaxPixels);
        D.Info.Color = TF.hasProperty(QTextFormat::BackgroundBrush) ? RVQtBrushColor(TF.background()) : QColor();
        const Qt::Alignment A = TF.alignment() & Qt::AlignHorizontal_Mask;
        D.Info.Alignment = A & Qt::AlignHCenter ? 1 : A & Qt::AlignRight ? 2 : 0;
        D.Info.HeadingRows = std::clamp(TF.headerRowCount(), 0, D.Rows);
        const QList<QTextLength> Widths = TF.columnWidthConstraints();
        bool BorderSeen = false;
        std::vector<char> WidthGiven(size_t(D.Cols), 0);
        for (int r = 0; r < D.Rows; ++r)
            for (int c = 0; c < D.Cols; ++c) {
                const QTextTableCell Cell = T.cellAt(r, c);
                // Qt returns the same merged cell for each position it covers. A 2 by 2 cell at
                // row 0, column 0 also comes back for the other three, and only the top left one
                // passes.
                if (!Cell.isValid() || Cell.row() != r || Cell.column() != c) continue;
                TRVCellData CD;
                CD.Row = r;
                CD.Col = c;
                CD.RowSpan = std::max(1, Cell.rowSpan());
                CD.ColSpan = std::max(1, Cell.columnSpan());
                const QTextTableCellFormat CF = Cell.format().toTableCellFormat();
                CD.Info.Color = CF.hasProperty(QTextFormat::BackgroundBrush) ? RVQtBrushColor(CF.background()) : QColor();
                if (CF.verticalAlignment() == QTextCharFormat::AlignMiddle) CD.Info.VAlign = 1;
                else if (CF.verticalAlignment() == QTextCharFormat::AlignBottom) CD.Info.VAlign = 2;
                // A column's width goes to its first cell that spans just that column; a wider
                // cell cannot tell how its width is shared.
                if (CD.ColSpan == 1 && c < Widths.size() && !WidthGiven[size_t(c)]) {
                    WidthGiven[size_t(c)] = 1;
                    if (Widths[c].type() == QTextLength::FixedLength) CD.Info.Width = std::clamp(RVQtPx(Widths[c].rawValue()), 1, RVMaxPixels);
                    else if (Widths[c].type() == QTextLength::PercentageLength) CD.Info.Width = -std::clamp(RVQtPx(Widths[c].rawValue()), 1, 100);
                }
                // The left border stands for all four sides. The first cell that has one sets
                // width and colour for the whole table, and later cells record only a colour that
                // differs. After a first cell with a black border, a red one stores red as its own
                // colour.
                if (CF.hasProperty(QTextFormat::TableCellLeftBorder)) {
                    const int W = std::clamp(RVQtPx(CF.leftBorder()), 0, 100);
                    const QColor BC = RVQtBrushColor(CF.leftBorderBrush());
                    if (!BorderSeen) {
                        BorderSeen = true;
                        D.Info.CellBorderWidth = W;
                        if (BC.isValid()) D.Info.CellBorderColor = BC;
                    } else if (BC.isValid() && BC != D.Info.CellBorderColor) {
                        CD.Info.BorderColor = BC;
                    }
                }
                // Saved and put back because a table nested in this cell sets CellBack for its own
                // cells, and the paragraphs after it must again be compared with this cell's
                // background.
                const QColor OuterBack = CellBack;
                CellBack = CD.Info.Color;
                Content(Cell.begin(), CD.Body, Depth, Options.Markdown && r == 0);
                CellBack = OuterBack;
                D.Cells.push_back(std::move(CD));
            }
        // With no cell border stated, a table border of 3 gives cell borders 1 wide, and a border
        // of 0 gives none.
        if (!BorderSeen) D.Info.CellBorderWidth = D.Info.BorderWidth > 0 ? 1 : 0;
        Out.push_back(std::move(X));
    }
};

} // namespace

// The earlier value of Content is replaced as a whole, and only after the import and normalising
// are done.
void RVImportQtDocument(const QTextDocument& Doc, TRVContent& Content, const TRVIOHooks& Hooks,
                        const TRVLoadPicture& LoadPicture, const TRVQtImportOptions& Options) {
    TRVContent C;
    // Has to happen before the import, since each text style starts from style 0. Jump is cleared
    // because plain text is looked up without it; left set, unformatted text would not match style
    // 0 and would add a second style.
    if (Options.DefaultFont) {
        C.Style.TextStyles[0] = *Options.DefaultFont;
        C.Style.TextStyles[0].Jump = false;
    }
    TRVQtImporter Imp{Doc, C, Hooks, LoadPicture, Options};
    Imp.Content(Doc.rootFrame()->begin(), C.Body, 0, false);
    // Comes after the importer has ended its runs, so it works on paragraphs that already have
    // their list numbers.
    RVNormalizeContent(C);
    Content = std::move(C);
}
