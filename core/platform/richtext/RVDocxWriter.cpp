/*
 * Turns one TRVContent into the bytes of a DOCX package, built wholly in memory. Run writes the
 * document body first, because that pass also collects the pictures, the link targets and the
 * restarted numberings that the numbering, relationship and media parts are made from. Body, Para,
 * Item and Table walk the content and write through the shared writer pointer X, which Styles
 * borrows for a while to reuse the same property methods. Markup that depends on a style number
 * alone is captured once and then copied. The finished parts go to RVDocxZip, which packs them in
 * order.
 */
#include "core/platform/richtext/RVDocx.h"

#include "core/platform/richtext/RVDocx_p.h"
#include "core/platform/richtext/RVDocxXml_p.h"
#include "core/platform/richtext/RVQtImport_p.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>

// Inside the shared namespace, so its names need no prefix.
namespace rvdocx {
namespace {

// name() gives "#rrggbb", mid(1) drops the hash: (255, 128, 0) becomes "FF8000". Alpha is lost
// here, and an invalid colour would come out as black, so callers test isValid() first and blend
// with DocxOpaque where opacity counts.
QString DocxHex(const QColor& C) { return C.name(QColor::HexRgb).mid(1).toUpper(); }

// A colour with opacity as DOCX shows it: over white.
QColor DocxOpaque(const QColor& C) {
    // An invalid colour passes through unchanged, so that a caller can still tell "no colour" from
    // white.
    if (!C.isValid() || C.alpha() == 255) return C;
    const int A = C.alpha();
    // Adding 127 before the division rounds to the nearest value. Black at alpha 128 gives (0 +
    // 255 * 127 + 127) / 255 = 127, a mid grey; a channel of 255 stays 255 at any alpha.
    auto Mix = [A](int V) { return (V * A + 255 * (255 - A) + 127) / 255; };
    return QColor(Mix(C.red()), Mix(C.green()), Mix(C.blue()));
}

// The XML declaration each part starts with.
QByteArray DocxPartStart() { return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"); }

// One entry of the package: its path inside the ZIP and its bytes. RVDocxZip hands the bytes to
// the archive without a copy, so a part has to live until the archive is closed.
struct TRVDocxPart {
    QString Name;
    QByteArray Data;
};

// State of one save. Content and hooks are held by reference and must outlive the writer; the
// lists and counters only grow, so one object serves one call of Run. RVSaveDocx initialises it as
// an aggregate in field order, so a field added or moved here needs the same change there.
struct TRVDocxWriter {
    const TRVContent& C;
    const TRVIOHooks& Hooks;
    // Buffer behind the writer of the main part; Document fills it and returns it.
    QByteArray DocBytes;
    // Val, Border, RunProps and the other helpers write to this pointer, so it must be set before
    // they are called. Document and Styles set it; the remaining parts use a writer of their own.
    TDocxXml* X = nullptr;   // the part being written
    // Filled while the body is written and turned into relationships by Run. Two texts with the
    // same target get two entries.
    std::vector<std::pair<QString, QString>> Links;   // relationship id, target
    std::vector<std::pair<QString, QByteArray>> Media; // file name, bytes
    // Relationship ids of the pictures, parallel to Media: entry i belongs to file i, so both must
    // be appended together.
    std::vector<QString> MediaRel;
    // A list style, the level to restart and the number to restart at. Numbering writes each as a
    // num element with a startOverride.
    struct TNum { int List; int Level; int Start; };
    // With three list styles the plain numberings take ids 1 to 3, and the first restart gets 4.
    // Para computes the id and Numbering computes it again from the index, so the two formulas
    // must stay in step.
    std::vector<TNum> ExtraNums;      // restarted numbering: numId = lists + 1 + index
    // Stays empty until the first list paragraph, when Para sets entry i to i + 1. A restart
    // replaces the entry, so later paragraphs of that list continue the restarted count.
    std::vector<int> CurrentNum;      // per list style: the numId in use
    // Next bookmark id, counted from 0; the start and end elements of one bookmark share it.
    int BookmarkId = 0;
    // Raised before use, so the first drawing has id 1.
    int DrawingId = 0;
    int LinkNo = 0;                  // link texts written so far
    // The properties of each paragraph style and the run properties of each
    // text style as the document has them, written once and then copied:
    // most of the markup of a page.
    std::vector<std::optional<QByteArray>> ParaPropsMarkup;
    // Indexed by the style number after WrittenStyle. The optional tells "not written yet" from
    // "written and empty", which is a valid result for properties equal to their base.
    std::vector<std::optional<QByteArray>> RunPropsMarkup;
    // By text style: the markup of a run before and after its text.
    std::vector<std::optional<std::pair<QByteArray, QByteArray>>> RunMarkup;

    // What Fill writes, written once per style number No and then copied.
    template <typename TFill> void Cached(std::vector<std::optional<QByteArray>>& Store, size_t No, TFill&& Fill) {
        // A hit copies the stored bytes without calling Fill, so what Fill writes may depend on
        // nothing but No. The copy also carries namespace prefixes as plain text and fits only
        // where the same prefixes are declared.
        if (No < Store.size() && Store[No]) {
            X->writeRaw(*Store[No]);
            return;
        }
        // The parent's start tag may still be open for attributes. It is finished before the
        // position is taken, or its ">" would land in the stored markup and be repeated with each
        // copy.
        X->closeStartTag();
        const qsizetype From = X->written();
        Fill();
        // The last thing Fill wrote can be an empty element whose tag is still open; without this
        // the stored slice would lack its end.
        X->closeStartTag();
        // Style numbers arrive in any order. Growing to No + 1 leaves the skipped ones as empty
        // optionals, to be filled when first met.
        if (Store.size() <= No) Store.resize(No + 1);
        Store[No] = X->writtenFrom(From);
    }

    // Maps an item's style number to the one that is written. Item writing and Alike both go
    // through it, so they judge the same style.
    int WrittenStyle(int No) const { return C.Style.WrittenTextNo(No); }

    // Writes an empty element with a single val attribute, the shape of most WordprocessingML
    // properties.
    void Val(const QString& Name, const QString& V) {
        X->writeEmptyElement(W, Name);
        X->writeAttribute(W, QStringLiteral("val"), V);
    }
    void Val(const QString& Name, qint64 V) {
        X->writeEmptyElement(W, Name);
        X->writeAttribute(W, QStringLiteral("val"), V);
    }
    // Equal to the base means nothing is written and the value is inherited. A bare element
    // switches on; switching off needs an explicit 0, since leaving the element out would let a
    // bold base show through in a non-bold run.
    void OnOff(const QString& Name, bool On, bool Base) {
        if (On == Base) return;
        X->writeEmptyElement(W, Name);
        if (!On) X->writeAttribute(W, QStringLiteral("val"), QStringLiteral("0"));
    }

    // Run properties of F that differ from Base (all when Base is null).
    void RunProps(const TFontInfo& F, const TFontInfo* Base) {
        // Def only gives B something to refer to. When Base is null the tests use All with fixed
        // values (false, 0, 100), so the contents of Def never decide what is written. The
        // elements below follow the schema's order for rPr, from rFonts to vertAlign; a new
        // property must go in at its schema place.
        static const TFontInfo Def;
        const TFontInfo& B = Base ? *Base : Def;
        const bool All = !Base;
        if (All || F.FontName != B.FontName) {
            X->writeEmptyElement(W, QStringLiteral("rFonts"));
            // WordprocessingML picks a font by script, so the one font name is given for all four
            // slots.
            for (const char* A : {"ascii", "hAnsi", "cs", "eastAsia"}) X->writeAttribute(W, QLatin1String(A), F.FontName);
        }
        OnOff(QStringLiteral("b"), F.Bold(), All ? false : B.Bold());
        OnOff(QStringLiteral("i"), F.Italic(), All ? false : B.Italic());
        OnOff(QStringLiteral("strike"), F.StrikeOut(), All ? false : B.StrikeOut());
        // "auto" stands for an invalid colour; it is written out so that it can also cancel a
        // coloured base.
        if (All || F.Color != B.Color) Val(QStringLiteral("color"), F.Color.isValid() ? DocxHex(F.Color) : QStringLiteral("auto"));
        if (F.CharSpacing != (All ? 0 : B.CharSpacing)) Val(QStringLiteral("spacing"), qint64(F.CharSpacing));
        // 100 per cent is the unscaled width, hence the default of 100 here where the others have
        // 0 or false.
        if (F.CharScale != (All ? 100 : B.CharScale)) Val(QStringLiteral("w"), qint64(F.CharScale));
        // A shift of exactly 33 or -33 is written as superscript or subscript through vertAlign;
        // other shifts become a raise or drop through position.
        const bool Canonical = F.VShift == 33 || F.VShift == -33;
        // position counts half points. Text of 12 pt has 24 half points, so a shift of 50 gives 24
        // * 50 / 100 = 12, a raise of 6 pt. A shift back to 0 is written here as 0 and again as
        // "baseline" below, because the base may have used either form.
        if (F.VShift != (All ? 0 : B.VShift) && !Canonical)
            Val(QStringLiteral("position"), qint64(F.SizeHalfPoints * F.VShift / 100));
        if (All || F.SizeHalfPoints != B.SizeHalfPoints) {
            // Both sizes are half points, 24 for 12 pt; szCs is the size for complex scripts such
            // as Arabic.
            Val(QStringLiteral("sz"), qint64(F.SizeHalfPoints));
            Val(QStringLiteral("szCs"), qint64(F.SizeHalfPoints));
        }
        const bool U = F.Underline(), BU = All ? false : B.Underline();
        // Type and colour count only while the text is underlined, so two styles without underline
        // that differ in underline type write nothing.
        if (U != BU || (U && (F.UnderlineType != B.UnderlineType || F.UnderlineColor != B.UnderlineColor))) {
            X->writeEmptyElement(W, QStringLiteral("u"));
            // The clamp keeps an out-of-range type inside the table of names; "none" is what
            // cancels an underlined base.
            X->writeAttribute(W, QStringLiteral("val"),
                             U ? QLatin1String(UnderlineNames[std::clamp(F.UnderlineType, 0, int(rvutThickDashDotDotted))])
                               : QLatin1String("none"));
            if (U && F.UnderlineColor.isValid()) X->writeAttribute(W, QStringLiteral("color"), DocxHex(F.UnderlineColor));
        }
        // The "clear" pattern shows just the fill colour. A fill of "auto" removes the background
        // that the base would otherwise pass on.
        if (All || F.BackColor != B.BackColor) {
            X->writeEmptyElement(W, QStringLiteral("shd"));
            X->writeAttribute(W, QStringLiteral("val"), QStringLiteral("clear"));
            X->writeAttribute(W, QStringLiteral("color"), QStringLiteral("auto"));
            X->writeAttribute(W, QStringLiteral("fill"), F.BackColor.isValid() ? DocxHex(DocxOpaque(F.BackColor)) : QStringLiteral("auto"));
        }
        // Zero is let in beside the two canonical shifts so that a return to the normal line
        // writes "baseline".
        if ((F.VShift != (All ? 0 : B.VShift)) && (Canonical || F.VShift == 0))
            Val(QStringLiteral("vertAlign"), F.VShift > 0 ? QStringLiteral("superscript") : F.VShift < 0 ? QStringLiteral("subscript") : QStringLiteral("baseline"));
    }

    // Writes one side of a paragraph, table or cell border. Style 0 or less, or a width of 0 or
    // less, gives an explicit "nil", which hides a side that an outer level would draw; style 2 is
    // double and any other positive style single.
    void Border(const QString& Side, int Style, int WidthPx, const QColor& Color, int SpacePx) {
        X->writeEmptyElement(W, Side);
        X->writeAttribute(W, QStringLiteral("val"), Style <= 0 || WidthPx <= 0 ? QStringLiteral("nil") : Style == 2 ? QStringLiteral("double") : QStringLiteral("single"));
        if (Style > 0 && WidthPx > 0) {
            // sz is measured in eighths of a point.
            X->writeAttribute(W, QStringLiteral("sz"), QString::number(WidthPx * EighthsPerPx));
            // space is in whole points: at 96 pixels to the inch 8 px are 6 pt. The division
            // truncates, so 5 px give 3.
            X->writeAttribute(W, QStringLiteral("space"), QString::number(SpacePx * 3 / 4));
            X->writeAttribute(W, QStringLiteral("color"), Color.isValid() ? DocxHex(Color) : QStringLiteral("auto"));
        }
    }

    // Paragraph properties after pStyle/numPr, in the schema's order.
    void ParaProps(const TParaInfo& P, const TRVParaData* Para) {
        // Para is null when Styles writes the defaults, so it is tested before use. A line
        // paragraph has no element of its own in DOCX and is drawn as the bottom border of an
        // empty paragraph.
        const bool Line = Para && Para->IsLine;
        if (Line || P.Border.Style > 0) {
            X->writeStartElement(W, QStringLiteral("pBdr"));
            // Side names in the schema's order with the matching bits of VisibleSides: left 1, top
            // 2, right 4, bottom 8. A value of 3 therefore draws top and left.
            static const char* const Sides[] = {"top", "left", "bottom", "right"};
            static const int Bits[] = {2, 1, 8, 4};
            for (int s = 0; s < 4; ++s) {
                if (Line) {
                    // The style's own border is left aside for a line. The width is at least 1,
                    // since 0 would make Border write "nil" and the line would vanish.
                    if (s == 2) Border(QStringLiteral("bottom"), 1, std::max(1, Para->LineWidth), Para->LineColor, 0);
                } else if (P.Border.VisibleSides & Bits[s]) {
                    Border(QLatin1String(Sides[s]), P.Border.Style, P.Border.Width, P.Border.Color, P.Border.Padding);
                }
            }
            X->writeEndElement();
        }
        if (P.Background.isValid()) {
            X->writeEmptyElement(W, QStringLiteral("shd"));
            X->writeAttribute(W, QStringLiteral("val"), QStringLiteral("clear"));
            X->writeAttribute(W, QStringLiteral("color"), QStringLiteral("auto"));
            X->writeAttribute(W, QStringLiteral("fill"), DocxHex(DocxOpaque(P.Background)));
        }
        // Right-to-left and left-to-right are both stated, the latter as an explicit 0; any other
        // mode writes nothing and inherits.
        if (P.BiDiMode == rvbdRightToLeft) X->writeEmptyElement(W, QStringLiteral("bidi"));
        else if (P.BiDiMode == rvbdLeftToRight) Val(QStringLiteral("bidi"), QStringLiteral("0"));
        // spacing, ind and jc are written in full without comparison to a base, so even zeros
        // override the document defaults.
        X->writeEmptyElement(W, QStringLiteral("spacing"));
        X->writeAttribute(W, QStringLiteral("before"), qint64(P.SpaceBefore * TwipsPerPx));
        X->writeAttribute(W, QStringLiteral("after"), qint64(P.SpaceAfter * TwipsPerPx));
        switch (P.LineSpacingType) {
        case rvlsPercent:
            // With the "auto" rule the line value counts 240ths of a single line: 100 per cent
            // gives 240 and 150 per cent gives 360.
            X->writeAttribute(W, QStringLiteral("line"), qint64(240 * P.LineSpacing / 100));
            X->writeAttribute(W, QStringLiteral("lineRule"), QStringLiteral("auto"));
            break;
        // Both types become a minimum height, with the pixel value converted to twips.
        case rvlsLineHeightAtLeast: case rvlsSpaceBetween:
            X->writeAttribute(W, QStringLiteral("line"), qint64(P.LineSpacing * TwipsPerPx));
            X->writeAttribute(W, QStringLiteral("lineRule"), QStringLiteral("atLeast"));
            break;
        case rvlsLineHeightExact:
            X->writeAttribute(W, QStringLiteral("line"), qint64(P.LineSpacing * TwipsPerPx));
            X->writeAttribute(W, QStringLiteral("lineRule"), QStringLiteral("exact"));
            break;
        }
        X->writeEmptyElement(W, QStringLiteral("ind"));
        X->writeAttribute(W, QStringLiteral("left"), qint64(P.LeftIndent * TwipsPerPx));
        X->writeAttribute(W, QStringLiteral("right"), qint64(P.RightIndent * TwipsPerPx));
        // DOCX has no negative first-line indent. A FirstIndent of -20 is written as a hanging
        // indent of 20 px, converted to twips.
        if (P.FirstIndent >= 0) X->writeAttribute(W, QStringLiteral("firstLine"), qint64(P.FirstIndent * TwipsPerPx));
        else X->writeAttribute(W, QStringLiteral("hanging"), qint64(-P.FirstIndent * TwipsPerPx));
        // Indexed by Alignment, clamped to 0..3; "both" is DOCX's word for justified text.
        static const char* const Jc[] = {"left", "right", "center", "both"};
        Val(QStringLiteral("jc"), QLatin1String(Jc[std::clamp(P.Alignment, 0, 3)]));
    }

    // The one place that forms a template's style id. The definition in Styles and the references
    // from pStyle, rStyle, basedOn and next match only because they all call this.
    QString TemplateStyleId(int Id) const { return QStringLiteral("VexaStyle%1").arg(Id); }

    // A character written as it is: no tab, line break or control character.
    static bool DocxPlainChar(QChar Ch) {
        // U+2028 is the line break inside a text item. U+FFFE and U+FFFF are not allowed in XML at
        // all, nor are most characters below U+0020. The loop in Text sorts out the same
        // characters, so a change here needs one there.
        const char16_t U = Ch.unicode();
        return U >= 0x20 && U != 0x2028 && U != 0xFFFE && U != 0xFFFF;
    }

    // Writes the inside of a run that the caller has opened and will close. "A", tab, "B" becomes
    // a t element, a tab element and a second t element.
    void Text(const QString& S) {
        const auto Plain = DocxPlainChar;
        QString Run;
        auto Flush = [&]() {
            // Keeps empty t elements out when a text starts with a tab or has two breaks in a row.
            if (Run.isEmpty()) return;
            X->writeStartElement(W, QStringLiteral("t"));
            // Without "preserve" a reader may drop spaces at the start and end of the text, and
            // words in neighbouring runs would stick together.
            X->writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            X->writeCharacters(Run);
            X->writeEndElement();
            Run.clear();
        };
        // Most texts hold no tab, line break or control character: one run
        // of the text itself, without copying it character by character.
        if (std::all_of(S.cbegin(), S.cend(), Plain)) {
            Run = S;
            Flush();
            return;
        }
        for (QChar Ch : S) {
            const char16_t U = Ch.unicode();
            // The text gathered so far goes out first, so that it stays before the tab or break.
            // Other control characters, line feed included, are dropped without a trace and do not
            // split the run.
            if (U == u'\t') { Flush(); X->writeEmptyElement(W, QStringLiteral("tab")); }
            else if (U == 0x2028) { Flush(); X->writeEmptyElement(W, QStringLiteral("br")); }
            else if ((U < 0x20) || U == 0xFFFE || U == 0xFFFF) continue;
            else Run += Ch;
        }
        Flush();
    }

    // Stores the picture as a media file and writes a run with an inline drawing that refers to it
    // by relationship id. Each picture item gets its own file, even when the bytes repeat.
    void Picture(const TRVItemData& It) {
        const QByteArray Data = RVNormalizePictureData(It.Picture.Data);
        // Leaves before anything is registered, so an item without data produces neither markup
        // nor a media entry.
        if (Data.isEmpty()) return;
        // Decoded only for its size, used where the item gives no positive width or height. Each
        // dimension falls back by itself, and if decoding fails the fallback is 0.
        QImage Img;
        Img.loadFromData(Data);
        const int Wpx = It.Picture.Width > 0 ? It.Picture.Width : Img.width();
        const int Hpx = It.Picture.Height > 0 ? It.Picture.Height : Img.height();
        // FF D8 opens every JPEG file; any other data is named png. The extension chooses the
        // content type that Run declares, so a new format needs a Default entry there.
        const bool Jpeg = Data.startsWith("\xFF\xD8");
        // Both names take the size of Media before this picture is added: the first becomes image1
        // with rIdImage1. They have to be formed ahead of the emplace_back below.
        const QString File = QStringLiteral("image%1.%2").arg(Media.size() + 1).arg(Jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"));
        const QString Rel = QStringLiteral("rIdImage%1").arg(Media.size() + 1);
        Media.emplace_back(File, Data);
        MediaRel.push_back(Rel);
        // The widening to 64 bits comes before the multiplication, because EMU counts are large.
        // The same strings serve the inline extent and the shape's own size, which keeps the two
        // equal.
        const QString Cx = QString::number(qint64(Wpx) * EmuPerPx), Cy = QString::number(qint64(Hpx) * EmuPerPx);
        // One number serves both docPr and cNvPr of this drawing.
        const QString Id = QString::number(++DrawingId);
        X->writeStartElement(W, QStringLiteral("r"));
        X->writeStartElement(W, QStringLiteral("drawing"));
        X->writeStartElement(WP, QStringLiteral("inline"));
        // Negative spacing is raised to 0, as these distances are unsigned in the schema.
        const QString DistV = QString::number(qint64(std::max(0, It.Picture.SpacingV)) * EmuPerPx);
        const QString DistH = QString::number(qint64(std::max(0, It.Picture.SpacingH)) * EmuPerPx);
        X->writeAttribute(QStringLiteral("distT"), DistV);
        X->writeAttribute(QStringLiteral("distB"), DistV);
        X->writeAttribute(QStringLiteral("distL"), DistH);
        X->writeAttribute(QStringLiteral("distR"), DistH);
        X->writeEmptyElement(WP, QStringLiteral("extent"));
        X->writeAttribute(QStringLiteral("cx"), Cx);
        X->writeAttribute(QStringLiteral("cy"), Cy);
        X->writeEmptyElement(WP, QStringLiteral("docPr"));
        X->writeAttribute(QStringLiteral("id"), Id);
        X->writeAttribute(QStringLiteral("name"), QStringLiteral("Picture ") + Id);
        // descr is the alternative text, written only when the picture has a name.
        if (!It.Picture.Name.isEmpty()) X->writeAttribute(QStringLiteral("descr"), It.Picture.Name);
        X->writeStartElement(A, QStringLiteral("graphic"));
        X->writeStartElement(A, QStringLiteral("graphicData"));
        // The uri tells the reader what kind of graphic follows; for a picture it is the picture
        // namespace itself.
        X->writeAttribute(QStringLiteral("uri"), PIC);
        X->writeStartElement(PIC, QStringLiteral("pic"));
        X->writeStartElement(PIC, QStringLiteral("nvPicPr"));
        X->writeEmptyElement(PIC, QStringLiteral("cNvPr"));
        X->writeAttribute(QStringLiteral("id"), Id);
        X->writeAttribute(QStringLiteral("name"), File);
        X->writeEmptyElement(PIC, QStringLiteral("cNvPicPr"));
        X->writeEndElement();
        X->writeStartElement(PIC, QStringLiteral("blipFill"));
        X->writeEmptyElement(A, QStringLiteral("blip"));
        // Ties the drawing to the image: Run writes a relationship with this id that points to the
        // media file.
        X->writeAttribute(R, QStringLiteral("embed"), Rel);
        // Stretches the image over the whole shape, so the size comes from the extent and not from
        // the pixels of the file.
        X->writeStartElement(A, QStringLiteral("stretch"));
        X->writeEmptyElement(A, QStringLiteral("fillRect"));
        X->writeEndElement();
        X->writeEndElement();
        X->writeStartElement(PIC, QStringLiteral("spPr"));
        X->writeStartElement(A, QStringLiteral("xfrm"));
        X->writeEmptyElement(A, QStringLiteral("off"));
        X->writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
        X->writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
        X->writeEmptyElement(A, QStringLiteral("ext"));
        X->writeAttribute(QStringLiteral("cx"), Cx);
        X->writeAttribute(QStringLiteral("cy"), Cy);
        X->writeEndElement();
        X->writeStartElement(A, QStringLiteral("prstGeom"));
        X->writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
        X->writeEmptyElement(A, QStringLiteral("avLst"));
        X->writeEndElement();
        // The outline is written only for a positive width, measured in EMU as the sizes are; an
        // invalid border colour falls back to black.
        if (It.Picture.BorderWidth > 0) {
            X->writeStartElement(A, QStringLiteral("ln"));
            X->writeAttribute(QStringLiteral("w"), QString::number(qint64(It.Picture.BorderWidth) * EmuPerPx));
            X->writeStartElement(A, QStringLiteral("solidFill"));
            X->writeEmptyElement(A, QStringLiteral("srgbClr"));
            X->writeAttribute(QStringLiteral("val"), It.Picture.BorderColor.isValid() ? DocxHex(It.Picture.BorderColor) : QStringLiteral("000000"));
            X->writeEndElement();
            X->writeEndElement();
        }
        X->writeEndElement(); // spPr
        X->writeEndElement(); // pic
        X->writeEndElement(); // graphicData
        X->writeEndElement(); // graphic
        X->writeEndElement(); // inline
        X->writeEndElement(); // drawing
        X->writeEndElement(); // r
    }

    // Gives the SaveItem hook a chance to replace or change an item before it is written. Without
    // a hook the source is used directly and no copy is made.
    void Item(const TRVItemData& Source) {
        if (!Hooks.SaveItem) {
            ItemAsIs(Source);
            return;
        }
        // The hook may change its copy of the item.
        TRVItemData It = Source;
        QString Out;
        bool DoDefault = true;
        Hooks.SaveItem(It, rvsfDocX, Out, DoDefault);
        // An empty text together with DoDefault false leaves the item out. Otherwise the text goes
        // out in a run without properties, so it looks like text style 0.
        if (!DoDefault) {
            // The hook's text as a plain run.
            if (!Out.isEmpty()) { X->writeStartElement(W, QStringLiteral("r")); Text(Out); X->writeEndElement(); }
            return;
        }
        ItemAsIs(It);
    }

    // Writes the item without asking the SaveItem hook.
    void ItemAsIs(const TRVItemData& It) {
        switch (It.Kind) {
        case rvikText: {
            // Empty text returns before a link is looked up, so it leaves no relationship behind.
            if (It.Text.isEmpty()) return;
            const int Style = WrittenStyle(It.StyleNo);
            const TFontInfo& F = C.Style.TextStyles[size_t(Style)];
            QString Target, Extras;
            // Text is a link only if its style has Jump set and RVHyperlinkTarget finds a target;
            // otherwise it is written as ordinary text.
            const bool Link = F.Jump && RVHyperlinkTarget(Hooks, LinkNo, It, rvsfDocX, Target, Extras);
            if (Link) {
                // The id takes the list size before the entry is added, so it runs rIdLink1,
                // rIdLink2 and so on. The hyperlink element is opened ahead of the run and stays
                // outside the captured run markup, which linked and unlinked texts of a style
                // share.
                const QString Id = QStringLiteral("rIdLink%1").arg(Links.size() + 1);
                Links.emplace_back(Id, Target);
                X->writeStartElement(W, QStringLiteral("hyperlink"));
                X->writeAttribute(R, QStringLiteral("id"), Id);
            }
            // A run of one text without tabs or breaks: its markup before and
            // after the text is the style's, written once and then copied.
            const bool Plain = std::all_of(It.Text.cbegin(), It.Text.cend(), DocxPlainChar);
            const size_t No = size_t(Style);
            // Fast path for later texts of the same style: stored opening, escaped text, stored
            // closing.
            if (Plain && No < RunMarkup.size() && RunMarkup[No]) {
                X->writeRaw(RunMarkup[No]->first);
                X->writeCharacters(It.Text);
                X->writeRaw(RunMarkup[No]->second);
                if (Link) X->writeEndElement();
                break;
            }
            // Finishes the start tag of the paragraph or hyperlink, so that the slice taken from
            // here begins exactly at the run element.
            X->closeStartTag();
            const qsizetype Before = X->written();
            X->writeStartElement(W, QStringLiteral("r"));
            // Style 0 without a template needs no properties at all, because Styles writes it as
            // the document default.
            if (Style != 0 || F.StyleTemplateId >= 0)
                Cached(RunPropsMarkup, No, [&] {
                    // rStyle has to be the first child of rPr. It is used just for templates of
                    // Kind 2, the ones Styles writes as character styles.
                    X->writeStartElement(W, QStringLiteral("rPr"));
                    if (F.StyleTemplateId >= 0 && C.Style.FindTemplate(F.StyleTemplateId) && C.Style.FindTemplate(F.StyleTemplateId)->Kind == 2)
                        Val(QStringLiteral("rStyle"), TemplateStyleId(F.StyleTemplateId));
                    // Only differences from style 0 are needed, as the document defaults already
                    // carry style 0.
                    RunProps(F, &C.Style.TextStyles[0]);
                    X->writeEndElement();
                });
            if (Plain) {
                // Text() is not used here, since the position between the opening and closing
                // markup is needed for the capture.
                X->writeStartElement(W, QStringLiteral("t"));
                X->writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                // Forces out the ">" of the t element, so that it belongs to the stored opening
                // and not to the text.
                X->closeStartTag();
                const QByteArray Start = X->writtenFrom(Before);
                X->writeCharacters(It.Text);
                const qsizetype After = X->written();
                X->writeEndElement();
                X->writeEndElement();
                if (RunMarkup.size() <= No) RunMarkup.resize(No + 1);
                // From now on a plain text of this style needs no property comparison. The first
                // part runs from the opening of the run to the end of the t start tag, the second
                // holds the two end tags.
                RunMarkup[No].emplace(Start, X->writtenFrom(After));
            } else {
                // A run with tabs or breaks has a shape set by its text, so nothing is stored; the
                // next plain text of the style fills the entry.
                Text(It.Text);
                X->writeEndElement();
            }
            if (Link) X->writeEndElement();
            break;
        }
        case rvikPicture:
        // A hotspot is written as its picture alone.
        case rvikHotspot:
            Picture(It);
            break;
        // A checkpoint is a bookmark of zero length: start and end stand side by side and are
        // paired by the id.
        case rvikCheckpoint: {
            const QString Id = QString::number(BookmarkId++);
            X->writeEmptyElement(W, QStringLiteral("bookmarkStart"));
            X->writeAttribute(W, QStringLiteral("id"), Id);
            X->writeAttribute(W, QStringLiteral("name"), It.Name);
            X->writeEmptyElement(W, QStringLiteral("bookmarkEnd"));
            X->writeAttribute(W, QStringLiteral("id"), Id);
            break;
        }
        }
    }

    // Tells whether B can be appended to A's run without changing how either is shown or linked. A
    // must be a text item; Para checks that before calling. Every property RunProps writes has to
    // be compared here too, or joined text would take on the look of the first item.
    bool Alike(const TRVItemData& A, const TRVItemData& B) const {
        if (B.Kind != rvikText) return false;
        const TFontInfo& F = C.Style.TextStyles[size_t(WrittenStyle(A.StyleNo))];
        const TFontInfo& G = C.Style.TextStyles[size_t(WrittenStyle(B.StyleNo))];
        // Counts a text as a link only when it has a tag as well. Two links join only with equal
        // tags, so neighbouring links to different places stay apart.
        const bool LA = F.Jump && !A.Tag.isEmpty(), LB = G.Jump && !B.Tag.isEmpty();
        if (LA != LB || (LA && A.Tag != B.Tag)) return false;
        auto Template = [this](const TFontInfo& X0) {
            // Gives the template's id only where ItemAsIs would write an rStyle, and -1 otherwise,
            // so a missing template or one of another kind does not keep texts apart.
            const TRVStyleTemplate* T = X0.StyleTemplateId >= 0 ? C.Style.FindTemplate(X0.StyleTemplateId) : nullptr;
            return T && T->Kind == 2 ? T->Id : -1;
        };
        // Underline type and colour matter only if the text is underlined. Backgrounds are
        // compared after blending over white, because two colours of different opacity can end up
        // as the same fill.
        return F.FontName == G.FontName && F.SizeHalfPoints == G.SizeHalfPoints && F.Style == G.Style &&
               (!F.Underline() || (F.UnderlineType == G.UnderlineType && F.UnderlineColor == G.UnderlineColor)) &&
               F.Color == G.Color && DocxOpaque(F.BackColor) == DocxOpaque(G.BackColor) && F.VShift == G.VShift &&
               F.CharScale == G.CharScale && F.CharSpacing == G.CharSpacing && Template(F) == Template(G) &&
               ((WrittenStyle(A.StyleNo) == 0) == (WrittenStyle(B.StyleNo) == 0) || Template(F) < 0);
    }

    // Writes the paragraph's properties, then its items as runs.
    void Para(const TRVParaData& P) {
        const int No = C.Style.ValidParaNo(P.ParaNo);
        const TParaInfo& Info = C.Style.ParaStyles[size_t(No)];
        X->writeStartElement(W, QStringLiteral("p"));
        X->writeStartElement(W, QStringLiteral("pPr"));
        // pStyle and numPr come first in the schema and stay outside the cached markup: list
        // numbering differs from one paragraph to the next, while the properties after it depend
        // on the style alone. Character templates cannot serve as a paragraph style and are left
        // out.
        if (Info.StyleTemplateId >= 0 && C.Style.FindTemplate(Info.StyleTemplateId) && C.Style.FindTemplate(Info.StyleTemplateId)->Kind != 2)
            Val(QStringLiteral("pStyle"), TemplateStyleId(Info.StyleTemplateId));
        if (P.ListNo >= 0 && C.Style.IsValidListNo(P.ListNo)) {
            if (CurrentNum.empty()) {
                CurrentNum.resize(C.Style.ListStyles.size());
                // Ids start at 1 because numId 0 means "no numbering" in WordprocessingML.
                for (size_t i = 0; i < CurrentNum.size(); ++i) CurrentNum[i] = int(i) + 1;
            }
            // A ListStart of 0 or more begins a new count. The entry is added first and its id
            // taken from the new size: with three list styles the second restart gets 3 + 2 = 5,
            // and the list's following paragraphs use 5 as well.
            if (P.ListStart >= 0) {
                ExtraNums.push_back({P.ListNo, std::clamp(P.ListLevel, 0, 8), P.ListStart});
                CurrentNum[size_t(P.ListNo)] = int(C.Style.ListStyles.size() + ExtraNums.size());
            }
            X->writeStartElement(W, QStringLiteral("numPr"));
            // WordprocessingML has nine list levels, 0 to 8; levels outside are pulled to the
            // nearest one.
            Val(QStringLiteral("ilvl"), QString::number(std::clamp(P.ListLevel, 0, 8)));
            Val(QStringLiteral("numId"), qint64(CurrentNum[size_t(P.ListNo)]));
            X->writeEndElement();
        }
        // A line's properties are its own; any other paragraph's its style's.
        if (P.IsLine) ParaProps(Info, &P);
        else Cached(ParaPropsMarkup, size_t(No), [&] { ParaProps(Info, &P); });
        X->writeEndElement(); // pPr
        // A line paragraph ends after its properties; its items are not written.
        if (!P.IsLine)
            for (size_t i = 0; i < P.Items.size(); ++i) {
                // Neighbours written alike become one run, as a reader joins them.
                if (Hooks.SaveItem || P.Items[i].Kind != rvikText || i + 1 == P.Items.size() ||
                    !Alike(P.Items[i], P.Items[i + 1])) {
                    // An item goes out alone if it is not text, is the last one or differs from
                    // its neighbour. With a SaveItem hook no items are joined, so that the hook
                    // sees each of them separately.
                    Item(P.Items[i]);
                    continue;
                }
                // Joined keeps the style and tag of the first item and only its text grows. The
                // inner loop moves i past each item it takes: two alike items followed by a
                // different one give two runs, and none is written twice.
                TRVItemData Joined = P.Items[i];
                while (i + 1 < P.Items.size() && Alike(Joined, P.Items[i + 1])) Joined.Text += P.Items[++i].Text;
                Item(Joined);
            }
        X->writeEndElement();
    }

    // Calls Table, which calls back here for the body of each cell, so nested tables are handled
    // by recursion.
    void Body(const TRVBody& B, int Depth) {
        for (const TRVBlockData& Blk : B) {
            if (Blk.IsTable) Table(*Blk.Table, Depth + 1);
            else Para(Blk.Para);
        }
    }

    // The outer frame follows the table's border settings, with a hidden side written as "nil".
    // The inner lines use the cell border width and colour.
    void TableBorders(const QString& Element, const TRVTableInfo& I) {
        X->writeStartElement(W, Element);
        static const char* const Sides[] = {"top", "left", "bottom", "right"};
        static const int Bits[] = {2, 1, 8, 4};
        for (int s = 0; s < 4; ++s)
            Border(QLatin1String(Sides[s]), (I.VisibleSides & Bits[s]) ? 1 : 0, I.BorderWidth, I.BorderColor, 0);
        Border(QStringLiteral("insideH"), 1, I.CellBorderWidth, I.CellBorderColor, 0);
        Border(QStringLiteral("insideV"), 1, I.CellBorderWidth, I.CellBorderColor, 0);
        X->writeEndElement();
    }

    // The sign of the width selects the unit. Above 0 it is pixels, written as twips; below 0 it
    // is a percentage, which DOCX counts in fiftieths, so -50 becomes 2500; 0 leaves the width to
    // the reader as "auto".
    void Width(const QString& Element, int W0) {
        X->writeEmptyElement(W, Element);
        if (W0 > 0) { X->writeAttribute(W, QStringLiteral("w"), QString::number(W0 * TwipsPerPx)); X->writeAttribute(W, QStringLiteral("type"), QStringLiteral("dxa")); }
        else if (W0 < 0) { X->writeAttribute(W, QStringLiteral("w"), QString::number(-W0 * 50)); X->writeAttribute(W, QStringLiteral("type"), QStringLiteral("pct")); }
        else { X->writeAttribute(W, QStringLiteral("w"), QStringLiteral("0")); X->writeAttribute(W, QStringLiteral("type"), QStringLiteral("auto")); }
    }

    void Table(const TRVTableData& T, int Depth) {
        const TRVTableInfo& I = T.Info;
        // One slot for each row and column, pointing to the cell that covers it, so a merged cell
        // can be found from any row it spans.
        std::vector<const TRVCellData*> Grid(size_t(T.Rows) * size_t(T.Cols), nullptr);
        // Cells must lie within Rows and Cols and between them cover the whole grid: the slots are
        // indexed directly here and used without a null test in the row loop.
        for (const TRVCellData& Cell : T.Cells)
            for (int r = Cell.Row; r < Cell.Row + Cell.RowSpan; ++r)
                for (int c = Cell.Col; c < Cell.Col + Cell.ColSpan; ++c) Grid[size_t(r) * T.Cols + c] = &Cell;
        X->writeStartElement(W, QStringLiteral("tbl"));
        X->writeStartElement(W, QStringLiteral("tblPr"));
        Width(QStringLiteral("tblW"), I.Width);
        if (I.Alignment == 1) Val(QStringLiteral("jc"), QStringLiteral("center"));
        else if (I.Alignment == 2) Val(QStringLiteral("jc"), QStringLiteral("right"));
        // A negative spacing means none and writes no element; 0 is written as a value.
        if (I.CellSpacing >= 0) {
            X->writeEmptyElement(W, QStringLiteral("tblCellSpacing"));
            X->writeAttribute(W, QStringLiteral("w"), QString::number(I.CellSpacing * TwipsPerPx));
            X->writeAttribute(W, QStringLiteral("type"), QStringLiteral("dxa"));
        }
        TableBorders(QStringLiteral("tblBorders"), I);
        if (I.Color.isValid()) {
            X->writeEmptyElement(W, QStringLiteral("shd"));
            X->writeAttribute(W, QStringLiteral("val"), QStringLiteral("clear"));
            X->writeAttribute(W, QStringLiteral("color"), QStringLiteral("auto"));
            X->writeAttribute(W, QStringLiteral("fill"), DocxHex(DocxOpaque(I.Color)));
        }
        X->writeStartElement(W, QStringLiteral("tblCellMar"));
        // One padding value serves all four sides.
        for (const char* Side : {"top", "left", "bottom", "right"}) {
            X->writeEmptyElement(W, QLatin1String(Side));
            X->writeAttribute(W, QStringLiteral("w"), QString::number(I.CellPadding * TwipsPerPx));
            X->writeAttribute(W, QStringLiteral("type"), QStringLiteral("dxa"));
        }
        X->writeEndElement();
        X->writeEndElement(); // tblPr
        X->writeStartElement(W, QStringLiteral("tblGrid"));
        for (int c = 0; c < T.Cols; ++c) {
            // A column takes the width of the topmost cell that spans just this column and has a
            // positive pixel width. Percentages and spanning cells are passed over, since they do
            // not tell the width of one column; if none fits, 100 px is used.
            int Wc = 0;
            for (int r = 0; r < T.Rows && !Wc; ++r) {
                const TRVCellData* Cell = Grid[size_t(r) * T.Cols + c];
                if (Cell && Cell->ColSpan == 1 && Cell->Info.Width > 0) Wc = Cell->Info.Width;
            }
            X->writeEmptyElement(W, QStringLiteral("gridCol"));
            X->writeAttribute(W, QStringLiteral("w"), QString::number((Wc > 0 ? Wc : 100) * TwipsPerPx));
        }
        X->writeEndElement();
        for (int r = 0; r < T.Rows; ++r) {
            X->writeStartElement(W, QStringLiteral("tr"));
            // The first HeadingRows rows are marked to be repeated at the top of each page.
            if (r < I.HeadingRows) {
                X->writeStartElement(W, QStringLiteral("trPr"));
                X->writeEmptyElement(W, QStringLiteral("tblHeader"));
                X->writeEndElement();
            }
            // The step is the cell's ColSpan, so a cell over several columns gives one tc element
            // in each row.
            for (int c = 0; c < T.Cols;) {
                const TRVCellData* Cell = Grid[size_t(r) * T.Cols + c];
                // True in the cell's first row. A 2 by 2 cell at the top left writes gridSpan 2
                // with vMerge "restart" in row 0, and gridSpan 2 with a bare vMerge and an empty
                // paragraph in row 1.
                const bool Origin = Cell->Row == r;
                X->writeStartElement(W, QStringLiteral("tc"));
                X->writeStartElement(W, QStringLiteral("tcPr"));
                Width(QStringLiteral("tcW"), Cell->Info.Width);
                if (Cell->ColSpan > 1) Val(QStringLiteral("gridSpan"), qint64(Cell->ColSpan));
                if (Cell->RowSpan > 1) {
                    if (Origin) Val(QStringLiteral("vMerge"), QStringLiteral("restart"));
                    else X->writeEmptyElement(W, QStringLiteral("vMerge"));
                }
                // 15 is all four side bits. A cell with every side visible and no colour of its
                // own needs no borders here, as the table's inner lines already apply.
                if (Cell->Info.VisibleSides != 15 || Cell->Info.BorderColor.isValid()) {
                    X->writeStartElement(W, QStringLiteral("tcBorders"));
                    static const char* const Sides[] = {"top", "left", "bottom", "right"};
                    static const int Bits[] = {2, 1, 8, 4};
                    // A cell that only hides sides keeps the table's cell border colour on the
                    // visible ones.
                    const QColor BC = Cell->Info.BorderColor.isValid() ? Cell->Info.BorderColor : I.CellBorderColor;
                    for (int s = 0; s < 4; ++s)
                        Border(QLatin1String(Sides[s]), (Cell->Info.VisibleSides & Bits[s]) ? 1 : 0, I.CellBorderWidth, BC, 0);
                    X->writeEndElement();
                }
                if (Cell->Info.Color.isValid()) {
                    X->writeEmptyElement(W, QStringLiteral("shd"));
                    X->writeAttribute(W, QStringLiteral("val"), QStringLiteral("clear"));
                    X->writeAttribute(W, QStringLiteral("color"), QStringLiteral("auto"));
                    X->writeAttribute(W, QStringLiteral("fill"), DocxHex(DocxOpaque(Cell->Info.Color)));
                }
                // Text rotated by 90° reads top to bottom, by 270° bottom to top;
                // DOCX has no upside-down cell text.
                if (Cell->Info.Rotation == 1) Val(QStringLiteral("textDirection"), QStringLiteral("tbRl"));
                else if (Cell->Info.Rotation == 3) Val(QStringLiteral("textDirection"), QStringLiteral("btLr"));
                // A VAlign of 3 defers to the row's setting. Only centre and bottom are written,
                // because top is the default in DOCX.
                const int VAlign = Cell->Info.VAlign == 3 ? Cell->Info.RowVAlign : Cell->Info.VAlign;
                if (VAlign == 1) Val(QStringLiteral("vAlign"), QStringLiteral("center"));
                else if (VAlign == 2) Val(QStringLiteral("vAlign"), QStringLiteral("bottom"));
                X->writeEndElement(); // tcPr
                // The content goes into the first row of a merged cell; continuation rows get only
                // the empty paragraph that each tc needs.
                if (Origin) Body(Cell->Body, Depth);
                // A cell ends with a paragraph.
                if (!Origin || Cell->Body.empty() || Cell->Body.back().IsTable) {
                    X->writeStartElement(W, QStringLiteral("p"));
                    X->writeEndElement();
                }
                X->writeEndElement(); // tc
                c += Cell->ColSpan;
            }
            X->writeEndElement(); // tr
        }
        X->writeEndElement(); // tbl
    }

    // Builds a small part with its own writer, leaving X alone. The document is ended before the
    // buffer is returned, so elements still open are closed in the result.
    QByteArray Part(const std::function<void(TDocxXml&)>& Fill) {
        QByteArray B = DocxPartStart();
        TDocxXml P(&B);
        Fill(P);
        P.writeEndDocument();
        return B;
    }

    QByteArray Document() {
        DocBytes = DocxPartStart();
        TDocxXml Writer(&DocBytes);
        X = &Writer;
        // All prefixes are declared ahead of the root element, so the markup copied by Cached and
        // RunMarkup is valid anywhere in the part.
        X->writeNamespace(W, QStringLiteral("w"));
        X->writeNamespace(R, QStringLiteral("r"));
        X->writeNamespace(WP, QStringLiteral("wp"));
        X->writeNamespace(A, QStringLiteral("a"));
        X->writeNamespace(PIC, QStringLiteral("pic"));
        X->writeStartElement(W, QStringLiteral("document"));
        X->writeStartElement(W, QStringLiteral("body"));
        // Fills Links, Media and ExtraNums along the way, which is why this method has to run
        // before the parts that list them.
        Body(C.Body, 0);
        // Word wants a paragraph before the section properties.
        if (C.Body.empty() || C.Body.back().IsTable) { X->writeStartElement(W, QStringLiteral("p")); X->writeEndElement(); }
        X->writeStartElement(W, QStringLiteral("sectPr"));
        X->writeEmptyElement(W, QStringLiteral("pgSz"));
        // Page size in twentieths of a point: 11906 by 16838 is 210 by 297 mm.
        X->writeAttribute(W, QStringLiteral("w"), QStringLiteral("11906"));
        X->writeAttribute(W, QStringLiteral("h"), QStringLiteral("16838"));
        X->writeEndElement();
        X->writeEndElement();
        X->writeEndElement();
        X->writeEndDocument();
        // Writer is local to this method, so the pointer is cleared before it could dangle.
        X = nullptr;
        return DocBytes;
    }

    // Writes text and paragraph style 0 as document defaults, an otherwise empty default paragraph
    // style, and one style for each template.
    QByteArray Styles() {
        QByteArray B = DocxPartStart();
        TDocxXml S(&B);
        S.writeNamespace(W, QStringLiteral("w"));
        S.writeStartElement(W, QStringLiteral("styles"));
        // Style 0 is the default of every run and paragraph.
        TDocxXml* Doc = X;
        // RunProps and ParaProps write through X, so it is pointed at this part for the time being
        // and put back at the end.
        X = &S;
        S.writeStartElement(W, QStringLiteral("docDefaults"));
        S.writeStartElement(W, QStringLiteral("rPrDefault"));
        S.writeStartElement(W, QStringLiteral("rPr"));
        // The null base makes RunProps write the full set that runs in the body leave out. The two
        // calls belong together: a run states only where it departs from text style 0.
        RunProps(C.Style.TextStyles[0], nullptr);
        S.writeEndElement();
        S.writeEndElement();
        S.writeStartElement(W, QStringLiteral("pPrDefault"));
        S.writeStartElement(W, QStringLiteral("pPr"));
        ParaProps(C.Style.ParaStyles[0], nullptr);
        S.writeEndElement();
        S.writeEndElement();
        S.writeEndElement();
        // Holds a name and nothing else, so a paragraph without pStyle shows the defaults above.
        S.writeStartElement(W, QStringLiteral("style"));
        S.writeAttribute(W, QStringLiteral("type"), QStringLiteral("paragraph"));
        S.writeAttribute(W, QStringLiteral("default"), QStringLiteral("1"));
        S.writeAttribute(W, QStringLiteral("styleId"), QStringLiteral("Normal"));
        S.writeEmptyElement(W, QStringLiteral("name"));
        S.writeAttribute(W, QStringLiteral("val"), QStringLiteral("Normal"));
        S.writeEndElement();
        for (const TRVStyleTemplate& T : C.Style.StyleTemplates) {
            S.writeStartElement(W, QStringLiteral("style"));
            S.writeAttribute(W, QStringLiteral("type"), T.Kind == 2 ? QStringLiteral("character") : QStringLiteral("paragraph"));
            S.writeAttribute(W, QStringLiteral("customStyle"), QStringLiteral("1"));
            S.writeAttribute(W, QStringLiteral("styleId"), TemplateStyleId(T.Id));
            S.writeEmptyElement(W, QStringLiteral("name"));
            S.writeAttribute(W, QStringLiteral("val"), T.Name);
            // A parent or next style is named only if its template exists, so no reference points
            // to a style that is not in the part.
            if (T.ParentId >= 0 && C.Style.FindTemplate(T.ParentId)) {
                S.writeEmptyElement(W, QStringLiteral("basedOn"));
                S.writeAttribute(W, QStringLiteral("val"), TemplateStyleId(T.ParentId));
            }
            if (T.NextId >= 0 && C.Style.FindTemplate(T.NextId)) {
                S.writeEmptyElement(W, QStringLiteral("next"));
                S.writeAttribute(W, QStringLiteral("val"), TemplateStyleId(T.NextId));
            }
            S.writeEmptyElement(W, QStringLiteral("qFormat"));
            S.writeStartElement(W, QStringLiteral("rPr"));
            // Compared with text style 0 and not with the parent template, so a property equal to
            // the default is not repeated here.
            RunProps(T.TextStyle, &C.Style.TextStyles[0]);
            S.writeEndElement();
            S.writeEndElement();
        }
        S.writeEndElement();
        S.writeEndDocument();
        X = Doc;
        return B;
    }

    // Writes one abstractNum for each list style and then the num elements that paragraphs refer
    // to; the schema wants all of the former before the first of the latter. It reads ExtraNums,
    // so the body must have been written by then.
    QByteArray Numbering() {
        QByteArray B = DocxPartStart();
        TDocxXml S(&B);
        S.writeNamespace(W, QStringLiteral("w"));
        S.writeStartElement(W, QStringLiteral("numbering"));
        for (size_t i = 0; i < C.Style.ListStyles.size(); ++i) {
            const TRVListInfo& L = C.Style.ListStyles[i];
            S.writeStartElement(W, QStringLiteral("abstractNum"));
            // Abstract ids count from 0, while the num ids further down count from 1.
            S.writeAttribute(W, QStringLiteral("abstractNumId"), QString::number(i));
            S.writeEmptyElement(W, QStringLiteral("multiLevelType"));
            S.writeAttribute(W, QStringLiteral("val"), L.Levels.size() <= 1 ? QStringLiteral("singleLevel") : QStringLiteral("multilevel"));
            if (!L.StyleName.isEmpty()) {
                S.writeEmptyElement(W, QStringLiteral("name"));
                S.writeAttribute(W, QStringLiteral("val"), L.StyleName);
            }
            for (size_t v = 0; v < L.Levels.size(); ++v) {
                const TRVListLevel& V = L.Levels[v];
                S.writeStartElement(W, QStringLiteral("lvl"));
                S.writeAttribute(W, QStringLiteral("ilvl"), QString::number(v));
                S.writeEmptyElement(W, QStringLiteral("start"));
                S.writeAttribute(W, QStringLiteral("val"), QString::number(V.StartFrom));
                // Indexed by ListType and clamped to the table; several list types share "bullet"
                // or "decimal".
                static const char* const Fmt[] = {"bullet", "bullet", "bullet", "decimal", "lowerLetter", "upperLetter",
                                                  "lowerRoman", "upperRoman", "decimal", "bullet"};
                S.writeEmptyElement(W, QStringLiteral("numFmt"));
                S.writeAttribute(W, QStringLiteral("val"), QLatin1String(Fmt[std::clamp(V.ListType, 0, int(rvlstUnicodeBullet))]));
                QString Text = V.FormatString;
                // Finds "%%" or a level reference such as "%0:s". References count levels from 0
                // and DOCX from 1, so "%0:s.%1:s)" becomes "%1.%2)", and "%%" becomes a single
                // percent sign.
                static const QRegularExpression Counter(QStringLiteral("%(?:(%)|(\\d+):s)"));
                QString Out;
                qsizetype Last = 0;
                for (auto It = Counter.globalMatch(Text); It.hasNext();) {
                    const auto M = It.next();
                    // Copies the text between the previous match and this one; Last marks how far
                    // the format string has been used.
                    Out += QStringView(Text).mid(Last, M.capturedStart() - Last);
                    // "%%" is a percent sign of the text.
                    Out += M.hasCaptured(1) ? QStringLiteral("%") : u'%' + QString::number(M.captured(2).toInt() + 1);
                    Last = M.capturedEnd();
                }
                // Adds what follows the last match, or the whole string if nothing matched.
                Out += QStringView(Text).mid(Last);
                S.writeEmptyElement(W, QStringLiteral("lvlText"));
                S.writeAttribute(W, QStringLiteral("val"), Out);
                static const char* const Jc[] = {"left", "right", "center"};
                S.writeEmptyElement(W, QStringLiteral("lvlJc"));
                S.writeAttribute(W, QStringLiteral("val"), QLatin1String(Jc[std::clamp(V.MarkerAlignment, 0, 2)]));
                S.writeStartElement(W, QStringLiteral("pPr"));
                S.writeEmptyElement(W, QStringLiteral("ind"));
                S.writeAttribute(W, QStringLiteral("left"), QString::number(V.LeftIndent * TwipsPerPx));
                // Distance from the marker back to the text indent. LeftIndent 48, MarkerIndent 24
                // and FirstIndent 0 hang the marker by 24 px; if the marker starts right of the
                // text indent, the result is negative and is written as a positive firstLine.
                const int Hanging = V.LeftIndent - V.MarkerIndent - V.FirstIndent;
                if (Hanging >= 0) S.writeAttribute(W, QStringLiteral("hanging"), QString::number(Hanging * TwipsPerPx));
                else S.writeAttribute(W, QStringLiteral("firstLine"), QString::number(-Hanging * TwipsPerPx));
                S.writeEndElement();
                S.writeStartElement(W, QStringLiteral("rPr"));
                S.writeEmptyElement(W, QStringLiteral("rFonts"));
                for (const char* A : {"ascii", "hAnsi", "cs"}) S.writeAttribute(W, QLatin1String(A), V.FontName);
                if (V.FontStyle & rvfsBold) S.writeEmptyElement(W, QStringLiteral("b"));
                if (V.FontStyle & rvfsItalic) S.writeEmptyElement(W, QStringLiteral("i"));
                if (V.FontColor.isValid()) { S.writeEmptyElement(W, QStringLiteral("color")); S.writeAttribute(W, QStringLiteral("val"), DocxHex(V.FontColor)); }
                S.writeEmptyElement(W, QStringLiteral("sz"));
                S.writeAttribute(W, QStringLiteral("val"), QString::number(V.FontSizeHalfPoints));
                S.writeEndElement();
                S.writeEndElement(); // lvl
            }
            S.writeEndElement();
        }
        // A Level of -1 gives a plain reference to the abstract list; 0 or more adds a restart of
        // that level at Start.
        auto Num = [&](int NumId, int Abstract, int Level, int Start) {
            S.writeStartElement(W, QStringLiteral("num"));
            S.writeAttribute(W, QStringLiteral("numId"), QString::number(NumId));
            S.writeEmptyElement(W, QStringLiteral("abstractNumId"));
            S.writeAttribute(W, QStringLiteral("val"), QString::number(Abstract));
            if (Level >= 0) {
                S.writeStartElement(W, QStringLiteral("lvlOverride"));
                S.writeAttribute(W, QStringLiteral("ilvl"), QString::number(Level));
                S.writeEmptyElement(W, QStringLiteral("startOverride"));
                S.writeAttribute(W, QStringLiteral("val"), QString::number(Start));
                S.writeEndElement();
            }
            S.writeEndElement();
        };
        // Ids 1 to n for the n list styles, the values that CurrentNum starts with.
        for (size_t i = 0; i < C.Style.ListStyles.size(); ++i) Num(int(i) + 1, int(i), -1, 0);
        // Continues directly after the list styles, in the order in which Para recorded the
        // restarts, so each id is the one already written into the paragraphs.
        for (size_t i = 0; i < ExtraNums.size(); ++i)
            Num(int(C.Style.ListStyles.size() + i + 1), ExtraNums[i].List, ExtraNums[i].Level, ExtraNums[i].Start);
        S.writeEndElement();
        S.writeEndDocument();
        return B;
    }

    // Produces all parts in the order they take in the ZIP.
    std::vector<TRVDocxPart> Run() {
        // Must come first: Numbering needs the restarts found in the body, and the relationship
        // and media parts below need its links and pictures.
        const QByteArray Doc = Document();
        const QByteArray Sty = Styles();
        const QByteArray Numb = Numbering();
        std::vector<TRVDocxPart> Parts;
        Parts.push_back({QStringLiteral("[Content_Types].xml"), Part([&](TDocxXml& S) {
            S.writeDefaultNamespace(CT);
            S.writeStartElement(CT, QStringLiteral("Types"));
            auto Default = [&](const char* Ext, const char* Type) {
                S.writeEmptyElement(CT, QStringLiteral("Default"));
                S.writeAttribute(QStringLiteral("Extension"), QLatin1String(Ext));
                S.writeAttribute(QStringLiteral("ContentType"), QLatin1String(Type));
            };
            // Default types go by file extension and cover the pictures and the relationship
            // parts; the XML parts with a meaning of their own are named one by one below.
            Default("rels", "application/vnd.openxmlformats-package.relationships+xml");
            Default("xml", "application/xml");
            Default("png", "image/png");
            Default("jpeg", "image/jpeg");
            auto Override = [&](const char* Name, const char* Type) {
                S.writeEmptyElement(CT, QStringLiteral("Override"));
                S.writeAttribute(QStringLiteral("PartName"), QLatin1String(Name));
                S.writeAttribute(QStringLiteral("ContentType"), QLatin1String(Type));
            };
            Override("/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
            Override("/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
            Override("/word/numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
            Override("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
            Override("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
            S.writeEndElement();
        })});
        // Makes a relationship part from tuples of id, type, target and whether the target lies
        // outside the package.
        auto Rels = [&](const std::vector<std::tuple<QString, QString, QString, bool>>& List) {
            return Part([&](TDocxXml& S) {
                S.writeDefaultNamespace(PR);
                S.writeStartElement(PR, QStringLiteral("Relationships"));
                for (const auto& [Id, Type, Target, External] : List) {
                    S.writeEmptyElement(PR, QStringLiteral("Relationship"));
                    S.writeAttribute(QStringLiteral("Id"), Id);
                    S.writeAttribute(QStringLiteral("Type"), Type);
                    S.writeAttribute(QStringLiteral("Target"), Target);
                    if (External) S.writeAttribute(QStringLiteral("TargetMode"), QStringLiteral("External"));
                }
                S.writeEndElement();
            });
        };
        Parts.push_back({QStringLiteral("_rels/.rels"), Rels({
            {QStringLiteral("rId1"), RelBase + QStringLiteral("officeDocument"), QStringLiteral("word/document.xml"), false},
            {QStringLiteral("rId2"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"), QStringLiteral("docProps/core.xml"), false},
            {QStringLiteral("rId3"), RelBase + QStringLiteral("extended-properties"), QStringLiteral("docProps/app.xml"), false}})});
        Parts.push_back({QStringLiteral("word/document.xml"), Doc});
        Parts.push_back({QStringLiteral("word/styles.xml"), Sty});
        Parts.push_back({QStringLiteral("word/numbering.xml"), Numb});
        // Targets here are relative to the word folder, whereas those of the package's own
        // relationships are relative to its root.
        std::vector<std::tuple<QString, QString, QString, bool>> DocRels = {
            {QStringLiteral("rIdStyles"), RelBase + QStringLiteral("styles"), QStringLiteral("styles.xml"), false},
            {QStringLiteral("rIdNumbering"), RelBase + QStringLiteral("numbering"), QStringLiteral("numbering.xml"), false}};
        // MediaRel[i] is the id the drawing embeds and Media[i] the file it means. The media parts
        // added below use the same file names, so each target exists in the package.
        for (size_t i = 0; i < Media.size(); ++i)
            DocRels.emplace_back(MediaRel[i], RelBase + QStringLiteral("image"), QStringLiteral("media/") + Media[i].first, false);
        // Marked external, so that a reader takes the target as an address and not as the path of
        // a part.
        for (const auto& [Id, Target] : Links) DocRels.emplace_back(Id, RelBase + QStringLiteral("hyperlink"), Target, true);
        Parts.push_back({QStringLiteral("word/_rels/document.xml.rels"), Rels(DocRels)});
        for (const auto& [Name, Data] : Media) Parts.push_back({QStringLiteral("word/media/") + Name, Data});
        // The core properties are left empty, with no time of saving, so saving the same content
        // again gives the same bytes.
        Parts.push_back({QStringLiteral("docProps/core.xml"), Part([&](TDocxXml& S) {
            const QString CP = QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
            S.writeNamespace(CP, QStringLiteral("cp"));
            S.writeStartElement(CP, QStringLiteral("coreProperties"));
            S.writeEndElement();
        })});
        Parts.push_back({QStringLiteral("docProps/app.xml"), Part([&](TDocxXml& S) {
            const QString EP = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
            S.writeDefaultNamespace(EP);
            S.writeStartElement(EP, QStringLiteral("Properties"));
            S.writeTextElement(EP, QStringLiteral("Application"), QStringLiteral("VexaPlanner"));
            S.writeEndElement();
        })});
        return Parts;
    }
};

// The package as ZIP bytes: entries in the given order, all with the same
// fixed time, so equal parts give equal bytes.
QByteArray RVDocxZip(const std::vector<TRVDocxPart>& Parts) {
    zip_error_t Err;
    zip_error_init(&Err);
    // An empty memory buffer that libzip enlarges as it writes the archive.
    zip_source_t* Src = zip_source_buffer_create(nullptr, 0, 0, &Err);
    if (!Src) return {};
    // ZIP_TRUNCATE starts a new archive and disregards what the source holds. Once opened, the
    // archive owns the source; on failure it still belongs to this function and is freed here.
    zip_t* Z = zip_open_from_source(Src, ZIP_TRUNCATE, &Err);
    if (!Z) { zip_source_free(Src); return {}; }
    // Takes a second reference, because zip_close gives up the archive's own. Without it the
    // buffer would be gone before it is read back below.
    zip_source_keep(Src);
    // 1 January 2000, 00:00 UTC.
    const time_t Fixed = 946684800;
    for (const TRVDocxPart& P : Parts) {
        // The last argument 0 means libzip neither copies nor frees the bytes. It reads them in
        // zip_close, so Parts must stay unchanged until then.
        zip_source_t* Data = zip_source_buffer(Z, P.Data.constData(), zip_uint64_t(P.Data.size()), 0);
        if (!Data) continue;
        const zip_int64_t Index = zip_file_add(Z, P.Name.toUtf8().constData(), Data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // zip_file_add takes over the source only when it succeeds, so after a failure it is freed
        // here.
        if (Index < 0) { zip_source_free(Data); continue; }
        zip_file_set_mtime(Z, zip_uint64_t(Index), Fixed, 0);
        // Pictures are compressed already; the XML at the fastest level.
        if (P.Name.startsWith(QLatin1String("word/media/"))) zip_set_file_compression(Z, zip_uint64_t(Index), ZIP_CM_STORE, 0);
        else zip_set_file_compression(Z, zip_uint64_t(Index), ZIP_CM_DEFLATE, 1);
    }
    QByteArray Out;
    // The entries are compressed and written in this call. If it fails the archive is still open
    // and must be discarded, and the kept reference is released separately.
    if (zip_close(Z) < 0) {
        zip_discard(Z);
        zip_source_free(Src);
        return {};
    }
    // Reads the finished archive back from the buffer in blocks. If the source cannot be opened,
    // the result is an empty array.
    if (zip_source_open(Src) == 0) {
        char Buf[65536];
        zip_int64_t N;
        while ((N = zip_source_read(Src, Buf, sizeof Buf)) > 0) Out.append(Buf, qsizetype(N));
        zip_source_close(Src);
    }
    zip_source_free(Src);
    return Out;
}

} // namespace
} // namespace rvdocx

// Saves the content as DOCX bytes; the result is empty if the archive could not be built. The
// initialiser lists every field of the writer in order, with X null until Document sets it and the
// counters at 0.
QByteArray RVSaveDocx(const TRVContent& Content, const TRVIOHooks& Hooks) {
    rvdocx::TRVDocxWriter W{Content, Hooks, {}, nullptr, {}, {}, {}, {}, {}, 0, 0, 0, {}, {}, {}};
    return rvdocx::RVDocxZip(W.Run());
}
