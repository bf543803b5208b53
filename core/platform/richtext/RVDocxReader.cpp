/*
 * Reads a DOCX package into a TRVContent tree of paragraphs, tables and styles. TRVDocxArchive
 * hands out entries within the size limits, and DocxReadProps flattens a property element into a
 * list of paths that the DocxApply functions lay over a font or paragraph, so the later layer
 * wins. TRVDocxReader keeps the state shared by the steps: relationships, styles and numbering
 * have to be loaded before ReadDocument, which looks them up while it walks the body. Finished
 * paragraphs and tables go to the body on top of a stack, and RVLoadDocx replaces the caller's
 * content only after everything has succeeded.
 */
#include "core/platform/richtext/RVDocx.h"

#include "core/platform/richtext/RVDocx_p.h"
#include "core/platform/richtext/RVQtImport_p.h"

#include <QDebug>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

// Inside the shared namespace, so its names need no prefix.
namespace rvdocx {
namespace {

// The entries of a package, read only when asked and only within the limits.
class TRVDocxArchive {
public:
    // The archive is opened straight over the bytes of FData. The 0 tells libzip not to free that
    // buffer, so FData has to stay unchanged for as long as FZip is open.
    explicit TRVDocxArchive(const QByteArray& Data) : FData(Data) {
        zip_error_t Err;
        zip_error_init(&Err);
        zip_source_t* Src = zip_source_buffer_create(FData.constData(), zip_uint64_t(FData.size()), 0, &Err);
        if (!Src) return;
        FZip = zip_open_from_source(Src, ZIP_RDONLY, &Err);
        // An opened archive owns its source, but after a failed open the source still belongs to
        // the caller and has to be freed here.
        if (!FZip) zip_source_free(Src);
    }
    // Discarding closes the archive without writing anything. It runs before the members are
    // destroyed, so the buffer in FData is still there.
    ~TRVDocxArchive() { if (FZip) zip_discard(FZip); }
    bool IsOpen() const { return FZip; }
    bool Has(const QString& Name) const { return FZip && zip_name_locate(FZip, Name.toUtf8().constData(), 0) >= 0; }
    // False when the entry is missing, damaged or over the limits.
    bool Read(const QString& Name, QByteArray& Out) {
        // Out is emptied first and again on a read error, so a false result leaves no partial data
        // behind. A missing entry is an ordinary false, which the callers for optional parts
        // ignore.
        Out.clear();
        if (!FZip) return false;
        const zip_int64_t Index = zip_name_locate(FZip, Name.toUtf8().constData(), 0);
        if (Index < 0) return false;
        zip_stat_t St;
        zip_stat_init(&St);
        // An entry whose uncompressed size is not stated is refused, because both the limit check
        // and the read loop below depend on that size.
        if (zip_stat_index(FZip, zip_uint64_t(Index), 0, &St) < 0 || !(St.valid & ZIP_STAT_SIZE)) return false;
        // Both limits are checked before anything is unpacked. With 900 MiB already read, an entry
        // of 200 MiB is below the 256 MiB for one entry but is still refused, as the sum passes 1
        // GiB.
        if (St.size > zip_uint64_t(RVDocxMaxEntry) || FTotal + qint64(St.size) > RVDocxMaxTotal) {
            qWarning() << "docx: entry too large:" << Name;
            TooLarge = true;
            return false;
        }
        zip_file_t* F = zip_fopen_index(FZip, zip_uint64_t(Index), 0);
        if (!F) return false;
        Out.reserve(qsizetype(St.size));
        char Buf[65536];
        zip_int64_t N;
        // The stated size is not trusted: reading stops at the limit.
        while ((N = zip_fread(F, Buf, sizeof Buf)) > 0) {
            // Setting N to -1 sends an overrun down the same path as a read error from libzip. An
            // entry that unpacks to more than its stated size fails; one that unpacks to less is
            // accepted.
            if (Out.size() + N > qint64(St.size) || FTotal + Out.size() + N > RVDocxMaxTotal) { N = -1; break; }
            Out.append(Buf, qsizetype(N));
        }
        zip_fclose(F);
        // The bytes count towards the total even when the read then fails, because this comes
        // before Out is cleared. Reading the same picture twice also counts twice.
        FTotal += Out.size();
        if (N < 0) { Out.clear(); return false; }
        return true;
    }
    // Stays true once set. It lets RVLoadDocx tell an oversized entry, which fails the whole load,
    // from a missing optional one, which does not.
    bool TooLarge = false;

private:
    QByteArray FData;
    zip_t* FZip = nullptr;
    qint64 FTotal = 0;
};

// One property element (with its parent for nested ones: "pBdr/top").
struct TRVDocxProp {
    // Local names without their namespace prefix, joined by slashes and relative to the element
    // whose children were read.
    QString Path;
    QXmlStreamAttributes Attrs;
};
using TRVDocxProps = std::vector<TRVDocxProp>;

// The children (and grandchildren) of the current element, up to its end.
TRVDocxProps DocxReadProps(QXmlStreamReader& X) {
    // The reader must stand on the start tag of the parent element. The loop consumes everything
    // up to and including the parent's end tag, so the caller goes on with the next sibling and
    // never sees that end tag. On damaged XML it returns what it has so far.
    TRVDocxProps Out;
    QStringList Path;
    int Depth = 0;
    while (!X.atEnd()) {
        X.readNext();
        if (X.isStartElement()) {
            ++Depth;
            // Elements below the third level are still counted in Depth, so that their end tags
            // pair up, but they are not recorded. Three levels are what paths such as
            // "lvl/pPr/ind" in the numbering need.
            if (Depth <= 3) {
                while (Path.size() >= Depth) Path.removeLast();
                // Names left over from an earlier sibling have been dropped by now. After
                // "pBdr/top", a "left" at depth 2 shortens the path to "pBdr" and gives
                // "pBdr/left".
                Path << X.name().toString();
                Out.push_back({Path.join(u'/'), X.attributes()});
            }
        } else if (X.isEndElement()) {
            // An end tag at depth 0 belongs to the parent element itself.
            if (Depth == 0) break;
            --Depth;
        }
    }
    return Out;
}

// Matches the local name and ignores the prefix, so "w:val" and "val" are the same. An absent
// attribute and an empty one both give an empty string, which callers treat as not stated.
QString DocxAttr(const QXmlStreamAttributes& A, const char* Name) {
    for (const QXmlStreamAttribute& At : A)
        if (At.name() == QLatin1String(Name)) return At.value().toString();
    return {};
}

// An on/off property counts as on when it has no value, so a bare "b" element means bold. Just the
// four words below switch it off.
bool DocxOn(const QXmlStreamAttributes& A) {
    const QString V = DocxAttr(A, "val");
    return !(V == QLatin1String("0") || V == QLatin1String("false") || V == QLatin1String("off") || V == QLatin1String("none"));
}

// Parsing as a double accepts values such as "12.5", which becomes 12. Infinite and unreadable
// values give Default, and the clamp keeps the conversion to int in range.
int DocxInt(const QString& S, int Default = 0) {
    bool Ok = false;
    const double D = QStringView(S).trimmed().toDouble(&Ok);
    if (!Ok || !std::isfinite(D)) return Default;
    return int(std::clamp(D, -1e9, 1e9));
}

// An invalid QColor stands for "auto", for a missing value and for anything but six hex digits.
// The caller decides what that means: text and borders turn black, while a fill becomes no fill.
QColor DocxColor(const QString& V) {
    if (V.isEmpty() || V == QLatin1String("auto")) return {};
    static const QRegularExpression Hex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    return Hex.match(V).hasMatch() ? QColor(QLatin1Char('#') + V) : QColor();
}

// Rounds to the nearest pixel and keeps the sign, since indents may be negative. Callers that
// cannot take a negative length clamp the result again.
int DocxPx(int Twips) { return std::clamp(int(std::lround(Twips / double(TwipsPerPx))), -RVMaxPixels, RVMaxPixels); }

QColor DocxHighlight(const QString& V) {
    static const QHash<QString, QColor> Names = {
        {QStringLiteral("yellow"), QColor(255, 255, 0)}, {QStringLiteral("green"), QColor(0, 255, 0)},
        {QStringLiteral("cyan"), QColor(0, 255, 255)}, {QStringLiteral("magenta"), QColor(255, 0, 255)},
        {QStringLiteral("blue"), QColor(0, 0, 255)}, {QStringLiteral("red"), QColor(255, 0, 0)},
        {QStringLiteral("darkBlue"), QColor(0, 0, 128)}, {QStringLiteral("darkCyan"), QColor(0, 128, 128)},
        {QStringLiteral("darkGreen"), QColor(0, 128, 0)}, {QStringLiteral("darkMagenta"), QColor(128, 0, 128)},
        {QStringLiteral("darkRed"), QColor(128, 0, 0)}, {QStringLiteral("darkYellow"), QColor(128, 128, 0)},
        {QStringLiteral("darkGray"), QColor(128, 128, 128)}, {QStringLiteral("lightGray"), QColor(192, 192, 192)},
        {QStringLiteral("black"), QColor(0, 0, 0)}, {QStringLiteral("white"), QColor(255, 255, 255)}};
    // An unknown name, "none" included, gives an invalid colour, which removes a background set by
    // an earlier layer.
    return Names.value(V);
}

// The raised or lowered position is kept beside the font because it becomes a percentage of the
// font size, and the size may still change in a later layer. RunFont converts it once all layers
// are in.
struct TRVDocxRunState {
    TFontInfo F;
    int Position = 0;
    bool HasPosition = false;
};

// Changes only what Props mentions, so callers build a font by applying layers from the most
// general to the most specific. Paths are compared whole: a "b" nested as "rPrChange/rPr/b" does
// not match and leaves the font alone.
void DocxApplyRun(TRVDocxRunState& S, const TRVDocxProps& Props) {
    TFontInfo& F = S.F;
    for (const TRVDocxProp& P : Props) {
        const QString& N = P.Path;
        if (N == QLatin1String("rFonts")) {
            // A font element with neither name, for example one that refers only to a theme font,
            // leaves the inherited font in place.
            QString Name = DocxAttr(P.Attrs, "ascii");
            if (Name.isEmpty()) Name = DocxAttr(P.Attrs, "hAnsi");
            if (!Name.isEmpty()) { F.FontName = Name.left(64); F.Charset = RVIsSymbolFont(Name) ? 2 : 1; }
        } else if (N == QLatin1String("b")) {
            // The off case clears the bit explicitly, because a run may switch off the bold that
            // its style has set.
            F.Style = DocxOn(P.Attrs) ? (F.Style | rvfsBold) : (F.Style & ~rvfsBold);
        } else if (N == QLatin1String("i")) {
            F.Style = DocxOn(P.Attrs) ? (F.Style | rvfsItalic) : (F.Style & ~rvfsItalic);
        } else if (N == QLatin1String("strike") || N == QLatin1String("dstrike")) {
            F.Style = DocxOn(P.Attrs) ? (F.Style | rvfsStrikeOut) : (F.Style & ~rvfsStrikeOut);
        } else if (N == QLatin1String("color")) {
            const QColor Col = DocxColor(DocxAttr(P.Attrs, "val"));
            F.Color = Col.isValid() ? Col : QColor(0, 0, 0);
        } else if (N == QLatin1String("spacing")) {
            F.CharSpacing = std::clamp(DocxInt(DocxAttr(P.Attrs, "val")), -2000, 2000);
        } else if (N == QLatin1String("w")) {
            F.CharScale = std::clamp(DocxInt(DocxAttr(P.Attrs, "val"), 100), 1, 600);
        } else if (N == QLatin1String("position")) {
            S.Position = DocxInt(DocxAttr(P.Attrs, "val"));
            // Recorded even for 0, so that a later layer can cancel the position of an earlier
            // one. RunFont turns a position into a shift only when it is not 0.
            S.HasPosition = true;
        } else if (N == QLatin1String("sz")) {
            // Sizes are in half-points: the fallback of 20 is 10 points and the upper limit of
            // 3276 is 1638 points.
            F.SizeHalfPoints = std::clamp(DocxInt(DocxAttr(P.Attrs, "val"), 20), 1, 3276);
        } else if (N == QLatin1String("u")) {
            const QString V = DocxAttr(P.Attrs, "val");
            if (V == QLatin1String("none") || V == QLatin1String("0")) {
                F.Style &= ~rvfsUnderline;
            } else {
                F.Style |= rvfsUnderline;
                // The plain type is set first, so an underline name that is not in the table still
                // gives an ordinary underline.
                F.UnderlineType = rvutNormal;
                for (int k = 0; k <= rvutThickDashDotDotted; ++k)
                    if (V == QLatin1String(UnderlineNames[k])) F.UnderlineType = k;
                F.UnderlineColor = DocxColor(DocxAttr(P.Attrs, "color"));
            }
        } else if (N == QLatin1String("shd")) {
            F.BackColor = DocxColor(DocxAttr(P.Attrs, "fill"));
        } else if (N == QLatin1String("highlight")) {
            // Highlight and shading share one background colour, so whichever comes later in the
            // properties wins.
            F.BackColor = DocxHighlight(DocxAttr(P.Attrs, "val"));
        } else if (N == QLatin1String("vertAlign")) {
            const QString V = DocxAttr(P.Attrs, "val");
            // The shift is in percent of the font size, the same unit RunFont computes from a
            // position. Any other value, such as "baseline", puts the text back on the line.
            F.VShift = V == QLatin1String("superscript") ? 33 : V == QLatin1String("subscript") ? -33 : 0;
            // Drops a position read earlier, which would otherwise overwrite this shift in
            // RunFont. A position that comes after this property takes over again.
            S.HasPosition = false;
        }
    }
}

struct TRVDocxParaState {
    TParaInfo P;
    bool HasBottomOnly = false;
    int LineWidth = 1;
    QColor LineColor;
};

// Puts one side of a border into B, with Bit naming the side: 1 left, 2 top, 4 right, 8 bottom. B
// has a single style, width, colour and padding for its sides, so the last visible side read sets
// them. A side that is switched off clears its bit and leaves the rest alone.
void DocxBorder(const QXmlStreamAttributes& A, TRVBorder& B, int Bit) {
    const QString V = DocxAttr(A, "val");
    if (V.isEmpty() || V == QLatin1String("nil") || V == QLatin1String("none")) { B.VisibleSides &= ~Bit; return; }
    B.Style = V == QLatin1String("double") ? 2 : 1;
    // The width comes in eighths of a point. The division rounds down, and the lower limit of 1
    // keeps a thin but visible line from vanishing.
    B.Width = std::clamp(DocxInt(DocxAttr(A, "sz"), 6) / EighthsPerPx, 1, 100);
    B.Color = DocxColor(DocxAttr(A, "color"));
    if (!B.Color.isValid()) B.Color = QColor(0, 0, 0);
    // The padding comes in points and is turned into pixels at 96 per inch: 3 points become 4
    // pixels.
    B.Padding = std::clamp(DocxInt(DocxAttr(A, "space")) * 4 / 3, 0, 100);
    B.VisibleSides |= Bit;
}

// Works in layers like DocxApplyRun: properties that are not mentioned keep the value of the layer
// before. Numbering and the style name are left to EndPara and ReadDocument.
void DocxApplyPara(TParaInfo& P, const TRVDocxProps& Props) {
    bool BorderSeen = false;
    for (const TRVDocxProp& Pr : Props) {
        const QString& N = Pr.Path;
        if (N == QLatin1String("jc")) {
            const QString V = DocxAttr(Pr.Attrs, "val");
            P.Alignment = V == QLatin1String("right") || V == QLatin1String("end") ? rvaRight
                          : V == QLatin1String("center")                            ? rvaCenter
                          : V == QLatin1String("both") || V == QLatin1String("distribute") ? rvaJustify
                                                                                   : rvaLeft;
        } else if (N == QLatin1String("ind")) {
            // Indents come under either of two names, "left" or "start" and "right" or "end". The
            // first is preferred and a side that is not stated stays inherited.
            QString L = DocxAttr(Pr.Attrs, "left");
            if (L.isEmpty()) L = DocxAttr(Pr.Attrs, "start");
            QString R0 = DocxAttr(Pr.Attrs, "right");
            if (R0.isEmpty()) R0 = DocxAttr(Pr.Attrs, "end");
            if (!L.isEmpty()) P.LeftIndent = DocxPx(DocxInt(L));
            if (!R0.isEmpty()) P.RightIndent = DocxPx(DocxInt(R0));
            const QString First = DocxAttr(Pr.Attrs, "firstLine"), Hanging = DocxAttr(Pr.Attrs, "hanging");
            // A hanging indent wins over a first-line indent and is stored as a negative first
            // indent, relative to the left indent.
            if (!Hanging.isEmpty()) P.FirstIndent = -DocxPx(DocxInt(Hanging));
            else if (!First.isEmpty()) P.FirstIndent = DocxPx(DocxInt(First));
        } else if (N == QLatin1String("spacing")) {
            const QString B = DocxAttr(Pr.Attrs, "before"), A = DocxAttr(Pr.Attrs, "after"), Line = DocxAttr(Pr.Attrs, "line");
            if (!B.isEmpty()) P.SpaceBefore = std::clamp(DocxPx(DocxInt(B)), 0, 2000);
            if (!A.isEmpty()) P.SpaceAfter = std::clamp(DocxPx(DocxInt(A)), 0, 2000);
            if (!Line.isEmpty()) {
                const QString Rule = DocxAttr(Pr.Attrs, "lineRule");
                const int V = DocxInt(Line);
                // With a rule of "exact" or "atLeast" the value is a height in twips. Otherwise it
                // is in 240ths of a line and becomes a percentage: 240 gives 100 and 360 gives
                // 150.
                if (Rule == QLatin1String("exact")) { P.LineSpacingType = rvlsLineHeightExact; P.LineSpacing = std::clamp(DocxPx(V), 0, 2000); }
                else if (Rule == QLatin1String("atLeast")) { P.LineSpacingType = rvlsLineHeightAtLeast; P.LineSpacing = std::clamp(DocxPx(V), 0, 2000); }
                else { P.LineSpacingType = rvlsPercent; P.LineSpacing = std::clamp(V * 100 / 240, 0, 2000); }
            }
        } else if (N == QLatin1String("shd")) {
            P.Background = DocxColor(DocxAttr(Pr.Attrs, "fill"));
        } else if (N == QLatin1String("bidi")) {
            P.BiDiMode = DocxOn(Pr.Attrs) ? rvbdRightToLeft : rvbdLeftToRight;
        } else if (N.startsWith(QLatin1String("pBdr/"))) {
            // The first side found discards the inherited border, so a paragraph that states its
            // borders replaces those of its style as a whole and does not mix with them.
            if (!BorderSeen) { BorderSeen = true; P.Border = TRVBorder(); P.Border.VisibleSides = 0; }
            const QStringView Side = QStringView(N).mid(5);
            const int Bit = Side == QLatin1String("left") || Side == QLatin1String("start") ? 1
                            : Side == QLatin1String("top")                                  ? 2
                            : Side == QLatin1String("right") || Side == QLatin1String("end") ? 4
                            : Side == QLatin1String("bottom")                               ? 8
                                                                                            : 0;
            // Sides the border cannot hold, such as "between" and "bar", have no bit and are
            // passed over.
            if (Bit) DocxBorder(Pr.Attrs, P.Border, Bit);
        }
    }
    // If the stated sides were all switched off, the border goes back to its default, so no
    // half-filled one takes part in the style lookup.
    if (BorderSeen && P.Border.VisibleSides == 0) P.Border = TRVBorder();
}

struct TRVDocxStyle {
    QString Type, Name, BasedOn, Next;
    TRVDocxProps RPr, PPr;
    // Stays -1 for styles that become no template: the default paragraph style and styles that are
    // neither paragraph nor character styles.
    int TemplateId = -1;
};

struct TRVDocxNum {
    int Abstract = -1;
    // Level number to the start value that this numbering uses in place of the one in its abstract
    // list.
    QHash<int, int> StartOverride;
};

struct TRVDocxCell {
    int GridSpan = 1;
    int VMerge = 0;                 // 1 restart, 2 continue
    TRVDocxProps Props;
    TRVBody Body;
};

struct TRVDocxTable {
    TRVDocxProps TblPr;
    std::vector<int> Grid;
    // The cells are on the heap because ReadDocument keeps pointers to their bodies while these
    // vectors grow and move their elements.
    std::vector<std::vector<std::unique_ptr<TRVDocxCell>>> Rows;
    std::vector<char> HeaderRow;
    // The body that was current when the table began. BuildTable appends the finished table there.
    TRVBody* Parent = nullptr;
};

// Created with just the archive and the hooks, which have to outlive it. Chain returns pointers
// into Styles, so that table must not change once ReadDocument has started.
struct TRVDocxReader {
    TRVDocxArchive& Zip;
    const TRVIOHooks& Hooks;
    TRVContent C;
    TRVDocxProps DefaultRun, DefaultPara;
    QHash<QString, TRVDocxStyle> Styles;
    QString DefaultParaStyle;
    QHash<int, TRVListInfo> Abstracts;
    QHash<int, TRVDocxNum> Nums;
    QHash<int, int> ListOfAbstract;
    QSet<int> NumsSeen;
    QHash<QString, std::pair<QString, bool>> Rels; // id -> target, external
    QHash<QString, int> StyleCache;

    void ReadRels() {
        QByteArray B;
        if (!Zip.Read(QStringLiteral("word/_rels/document.xml.rels"), B)) return;
        QXmlStreamReader X(B);
        while (!X.atEnd() && !X.hasError()) {
            X.readNext();
            if (X.isStartElement() && X.name() == QLatin1String("Relationship")) {
                const QXmlStreamAttributes A = X.attributes();
                // The target is stored as written. PictureOf checks it before it is used as a
                // path, while hyperlinks take it over as their address.
                Rels.insert(DocxAttr(A, "Id"), {DocxAttr(A, "Target"), DocxAttr(A, "TargetMode") == QLatin1String("External")});
            }
        }
    }

    void ReadStyles() {
        QByteArray B;
        if (!Zip.Read(QStringLiteral("word/styles.xml"), B)) return;
        QXmlStreamReader X(B);
        int NextTemplate = 1;
        QString Current;
        while (!X.atEnd() && !X.hasError()) {
            X.readNext();
            if (!X.isStartElement()) continue;
            const QStringView N = X.name();
            if (N == QLatin1String("rPrDefault") || N == QLatin1String("pPrDefault")) {
                // Decided before DocxReadProps moves the reader on, because N is a view of the
                // reader's current element name.
                const bool Run = N == QLatin1String("rPrDefault");
                TRVDocxProps P = DocxReadProps(X);
                TRVDocxProps Inner;
                for (TRVDocxProp& E : P) {
                    const qsizetype Slash = E.Path.indexOf(u'/');
                    // The defaults are wrapped in one more element, so "rPr/sz" is cut to "sz",
                    // the form DocxApplyRun and DocxApplyPara compare with. The wrapper itself has
                    // no slash and is dropped.
                    if (Slash > 0) { E.Path = E.Path.mid(Slash + 1); Inner.push_back(E); }
                }
                (Run ? DefaultRun : DefaultPara) = Inner;
            } else if (N == QLatin1String("style")) {
                // The attributes are copied here because DocxReadProps below moves the reader past
                // the whole style element.
                const QXmlStreamAttributes A = X.attributes();
                TRVDocxStyle S;
                S.Type = DocxAttr(A, "type");
                const QString Id = DocxAttr(A, "styleId");
                const bool IsDefault = DocxAttr(A, "default") == QLatin1String("1");
                TRVDocxProps P = DocxReadProps(X);
                for (TRVDocxProp& E : P) {
                    if (E.Path == QLatin1String("name")) S.Name = DocxAttr(E.Attrs, "val");
                    else if (E.Path == QLatin1String("basedOn")) S.BasedOn = DocxAttr(E.Attrs, "val");
                    else if (E.Path == QLatin1String("next")) S.Next = DocxAttr(E.Attrs, "val");
                    else if (E.Path.startsWith(QLatin1String("rPr/"))) { E.Path = E.Path.mid(4); S.RPr.push_back(E); }
                    else if (E.Path.startsWith(QLatin1String("pPr/"))) { E.Path = E.Path.mid(4); S.PPr.push_back(E); }
                }
                if (IsDefault && S.Type == QLatin1String("paragraph")) { DefaultParaStyle = Id; S.TemplateId = -1; }
                else if (S.Type == QLatin1String("paragraph") || S.Type == QLatin1String("character")) {
                    static const QRegularExpression Ours(QStringLiteral("^VexaStyle(\\d{1,6})$"));
                    const auto M = Ours.match(Id);
                    // An id that matches the pattern keeps its own number. The other styles are
                    // numbered from 100001 in the order of the file.
                    S.TemplateId = M.hasMatch() ? M.captured(1).toInt() : 100000 + NextTemplate++;
                }
                // Styles past the limit are dropped, and a reference to one of them then behaves
                // like a reference to a missing style.
                if (Styles.size() < 10000) Styles.insert(Id, S);
            }
        }
        // Templates of the named styles, parents by their ids.
        for (auto It = Styles.cbegin(); It != Styles.cend(); ++It) {
            const TRVDocxStyle& S = It.value();
            if (S.TemplateId < 0) continue;
            TRVStyleTemplate T;
            T.Id = S.TemplateId;
            T.Name = S.Name.isEmpty() ? It.key() : S.Name;
            T.Kind = S.Type == QLatin1String("character") ? 2 : 0;
            const auto Parent = Styles.constFind(S.BasedOn);
            // The parent is linked only when it is a template itself and not the same style. A
            // style based on the default paragraph style therefore gets no parent, because that
            // one has no template number.
            if (Parent != Styles.cend() && Parent->TemplateId >= 0 && Parent->TemplateId != T.Id) T.ParentId = Parent->TemplateId;
            const auto Next = Styles.constFind(S.Next);
            if (Next != Styles.cend() && Next->TemplateId >= 0 && Next->TemplateId != T.Id) T.NextId = Next->TemplateId;
            TRVDocxRunState R;
            R.F = BaseFont();
            // The template's font is the document default plus the style's own properties. Those
            // of its parents are not mixed in and are reachable through ParentId.
            DocxApplyRun(R, S.RPr);
            T.TextStyle = R.F;
            C.Style.StyleTemplates.push_back(T);
        }
        // The hash gives its entries in no fixed order, so sorting by number makes the same file
        // give the same list of templates.
        std::sort(C.Style.StyleTemplates.begin(), C.Style.StyleTemplates.end(),
                  [](const TRVStyleTemplate& A, const TRVStyleTemplate& B) { return A.Id < B.Id; });
    }

    // The styles a style id stands on, root first; loops and long chains are cut.
    std::vector<const TRVDocxStyle*> Chain(const QString& Id) const {
        std::vector<const TRVDocxStyle*> Out;
        QString Cur = Id;
        QSet<QString> Seen;
        // Stops at an id already seen, at a missing style or after 32 steps. A chain that is cut
        // keeps the styles nearest to Id and loses the most distant ones.
        while (!Cur.isEmpty() && !Seen.contains(Cur) && Out.size() < 32) {
            Seen.insert(Cur);
            const auto It = Styles.constFind(Cur);
            if (It == Styles.cend()) break;
            Out.push_back(&It.value());
            Cur = It->BasedOn;
        }
        // The walk goes from the style to its root, while applying needs the root first. If C is
        // based on B and B on A, the result is A, B, C, and C has the last word.
        std::reverse(Out.begin(), Out.end());
        return Out;
    }

    // The font of text without any style or direct formatting. It depends on DefaultRun, so
    // ReadStyles has to run first.
    TFontInfo BaseFont() const {
        TRVDocxRunState R;
        R.F = TFontInfo();
        TRVDocxProps Def = DefaultRun;
        DocxApplyRun(R, Def);
        return R.F;
    }

    void ReadNumbering() {
        QByteArray B;
        if (!Zip.Read(QStringLiteral("word/numbering.xml"), B)) return;
        QXmlStreamReader X(B);
        while (!X.atEnd() && !X.hasError()) {
            X.readNext();
            if (!X.isStartElement()) continue;
            if (X.name() == QLatin1String("abstractNum")) {
                const int Id = DocxInt(DocxAttr(X.attributes(), "abstractNumId"), -1);
                TRVListInfo L;
                // Points into L.Levels, which may move when it is resized. It is therefore set
                // again after the resize for each "lvl" entry, before the entries below that level
                // are read.
                TRVListLevel* Lv = nullptr;
                for (const TRVDocxProp& P : DocxReadProps(X)) {
                    if (P.Path == QLatin1String("name")) L.StyleName = DocxAttr(P.Attrs, "val");
                    else if (P.Path == QLatin1String("lvl")) {
                        const int Level = DocxInt(DocxAttr(P.Attrs, "ilvl"), -1);
                        // Cleared first, so that the child properties of a level outside the range
                        // are ignored and do not end up in the level before it.
                        Lv = nullptr;
                        if (Level < 0 || Level >= TRVListInfo::MaxLevels) continue;
                        // Levels may come in any order or with gaps; those skipped are filled with
                        // default levels.
                        if (L.Levels.size() <= size_t(Level)) L.Levels.resize(size_t(Level) + 1);
                        Lv = &L.Levels[size_t(Level)];
                        // A starting value in case the level states no indent: 24 pixels for level
                        // 0, 72 for level 2.
                        Lv->LeftIndent = 24 * (Level + 1);
                    } else if (Lv) {
                        const QString V = DocxAttr(P.Attrs, "val");
                        if (P.Path == QLatin1String("lvl/start")) Lv->StartFrom = DocxInt(V, 1);
                        else if (P.Path == QLatin1String("lvl/numFmt")) {
                            static const QHash<QString, int> Kinds = {
                                {QStringLiteral("decimal"), rvlstDecimal}, {QStringLiteral("lowerLetter"), rvlstLowerAlpha},
                                {QStringLiteral("upperLetter"), rvlstUpperAlpha}, {QStringLiteral("lowerRoman"), rvlstLowerRoman},
                                {QStringLiteral("upperRoman"), rvlstUpperRoman}};
                            // Number formats that are not in the table are shown as bullets.
                            Lv->ListType = Kinds.value(V, rvlstBullet);
                        } else if (P.Path == QLatin1String("lvl/lvlText")) {
                            static const QRegularExpression Counter(QStringLiteral("%(\\d)"));
                            QString Out;
                            qsizetype Last = 0;
                            // A percent sign of the text is doubled, as in every level format.
                            const auto Literal = [&V](qsizetype From, qsizetype Count) {
                                return V.mid(From, Count).replace(u'%', QStringLiteral("%%"));
                            };
                            for (auto It = Counter.globalMatch(V); It.hasNext();) {
                                const auto M = It.next();
                                Out += Literal(Last, M.capturedStart() - Last);
                                // Counters are numbered from 1 in the file and from 0 in the
                                // format string, and arg() fills in just the number. "%1.%2"
                                // becomes "%0:s.%1:s", and a "%0" in the file is also taken as
                                // counter 0.
                                Out += QStringLiteral("%%1:s").arg(std::max(0, M.captured(1).toInt() - 1));
                                Last = M.capturedEnd();
                            }
                            // The rest after the last counter. When there is no counter this is
                            // the whole text, as with a bullet character.
                            Out += Literal(Last, -1);
                            Lv->FormatString = Out.left(64);
                        } else if (P.Path == QLatin1String("lvl/lvlJc")) {
                            Lv->MarkerAlignment = V == QLatin1String("right") || V == QLatin1String("end") ? 1 : V == QLatin1String("center") ? 2 : 0;
                        } else if (P.Path == QLatin1String("lvl/pPr/ind")) {
                            const QString Left = DocxAttr(P.Attrs, "left"), Hanging = DocxAttr(P.Attrs, "hanging"), First = DocxAttr(P.Attrs, "firstLine");
                            if (!Left.isEmpty()) Lv->LeftIndent = DocxPx(DocxInt(Left));
                            const int Hang = !Hanging.isEmpty() ? DocxPx(DocxInt(Hanging)) : !First.isEmpty() ? -DocxPx(DocxInt(First)) : 0;
                            // In a list level the first indent is measured from the margin,
                            // whereas a paragraph's is relative to its left indent. Left 48 with
                            // hanging 24 gives 24; a first-line indent makes Hang negative and
                            // moves the first line to the right of the left indent.
                            Lv->FirstIndent = Lv->LeftIndent - Hang;
                            Lv->MarkerIndent = 0;
                        } else if (P.Path == QLatin1String("lvl/rPr/rFonts")) {
                            const QString F = DocxAttr(P.Attrs, "ascii");
                            if (!F.isEmpty()) { Lv->FontName = F.left(64); Lv->FontCharset = RVIsSymbolFont(F) ? 2 : 1; }
                        } else if (P.Path == QLatin1String("lvl/rPr/sz")) {
                            Lv->FontSizeHalfPoints = std::clamp(DocxInt(V, 20), 1, 3276);
                        } else if (P.Path == QLatin1String("lvl/rPr/color")) {
                            Lv->FontColor = DocxColor(V);
                        } else if (P.Path == QLatin1String("lvl/rPr/b")) {
                            if (DocxOn(P.Attrs)) Lv->FontStyle |= rvfsBold;
                        } else if (P.Path == QLatin1String("lvl/rPr/i")) {
                            if (DocxOn(P.Attrs)) Lv->FontStyle |= rvfsItalic;
                        }
                    }
                }
                // A list keeps at least one level, because EndPara takes the last existing level
                // when a paragraph asks for one that is missing.
                if (L.Levels.empty()) L.Levels.emplace_back();
                if (Id >= 0 && Abstracts.size() < 10000) Abstracts.insert(Id, L);
            } else if (X.name() == QLatin1String("num")) {
                const int Id = DocxInt(DocxAttr(X.attributes(), "numId"), -1);
                TRVDocxNum N;
                int Level = -1;
                for (const TRVDocxProp& P : DocxReadProps(X)) {
                    if (P.Path == QLatin1String("abstractNumId")) N.Abstract = DocxInt(DocxAttr(P.Attrs, "val"), -1);
                    else if (P.Path == QLatin1String("lvlOverride")) Level = DocxInt(DocxAttr(P.Attrs, "ilvl"), -1);
                    else if (P.Path == QLatin1String("lvlOverride/startOverride") && Level >= 0)
                        N.StartOverride.insert(Level, DocxInt(DocxAttr(P.Attrs, "val"), 1));
                }
                if (Id >= 0 && Nums.size() < 10000) Nums.insert(Id, N);
            }
        }
    }

    // Gives the style number of an abstract list and adds the list on first use, so lists that no
    // paragraph refers to do not reach the document. Different numberings of the same abstract
    // list share one style.
    int ListNoOf(int Abstract) {
        auto It = ListOfAbstract.constFind(Abstract);
        if (It != ListOfAbstract.cend()) return *It;
        const int No = C.Style.FindOrAddListStyle(Abstracts.value(Abstract));
        ListOfAbstract.insert(Abstract, No);
        return No;
    }

    // Built at the first lookup, which happens in ReadDocument. By then RVLoadDocx has replaced
    // styles 0, so the index starts from the final defaults.
    std::unique_ptr<TRVStyleIndex> Index;
    int TextStyleOf(const TFontInfo& F) {
        if (!Index) Index = std::make_unique<TRVStyleIndex>(C.Style);
        return Index->Text(F);
    }
    int ParaStyleOf(const TParaInfo& P) {
        if (!Index) Index = std::make_unique<TRVStyleIndex>(C.Style);
        return Index->Para(P);
    }

    // A path inside the archive, or empty when it would leave it.
    static QString InsidePath(const QString& Target) {
        QString T = Target;
        // Web addresses and network paths are not entries of the archive.
        if (T.contains(QLatin1String("://")) || T.startsWith(QLatin1String("\\\\"))) return {};
        QStringList Parts;
        const bool Absolute = T.startsWith(u'/');
        // Relative targets start from the folder of the document: "media/a.png" becomes
        // "word/media/a.png". A leading slash starts from the root of the archive instead.
        if (!Absolute) Parts << QStringLiteral("word");
        for (const QString& P : T.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
            if (P == QLatin1String(".")) continue;
            if (P == QLatin1String("..")) {
                // Going up is allowed as far as the root. "../media/a.png" gives "media/a.png",
                // while "../../a.png" finds nothing left to remove and is refused.
                if (Parts.isEmpty()) return {};
                Parts.removeLast();
                continue;
            }
            Parts << P;
        }
        return Parts.join(u'/');
    }

    // Gets the data of an embedded picture. An unknown or external relationship, an unreadable
    // entry, a refusal by the hook or data that normalises to nothing all give false, and
    // ReadDrawing then leaves the picture out.
    bool PictureOf(const QString& RelId, QByteArray& Data) {
        const auto It = Rels.constFind(RelId);
        if (It == Rels.cend() || It->second) return false;
        const QString Path = InsidePath(It->first);
        if (Path.isEmpty() || !Zip.Read(Path, Data)) return false;
        if (Hooks.ImportPicture && !Hooks.ImportPicture(Data)) return false;
        Data = RVNormalizePictureData(Data);
        return !Data.isEmpty();
    }

    // The document body, read in one pass with explicit stacks: no
    // recursion per nesting level.
    void ReadDocument(const QByteArray& Xml) {
        QXmlStreamReader X(Xml);
        // The last entry is the body that receives finished paragraphs. The document's own body
        // stays at the bottom and is never popped, and each open cell adds one on top.
        std::vector<TRVBody*> Bodies{&C.Body};
        std::vector<std::unique_ptr<TRVDocxTable>> Tables;
        int FlatTables = 0;                 // tables nested too deep: read as their paragraphs
        bool InPara = false;
        TRVParaData Para;
        TRVDocxProps PPr;
        QString PStyle;
        int NumId = -1, ILvl = 0;
        bool HasNumPr = false;
        QString Link;
        const TFontInfo Base = BaseFont();
        // Lets ReadDrawing add a picture to the open paragraph. It refers to the local Para, so it
        // may be called only while ReadDocument is running.
        PushItem = [&Para](const TRVItemData& It) { Para.Items.push_back(It); };

        // Builds the font of a run in order of precedence: document default, paragraph style,
        // character style, direct properties. The character style is looked up and applied first,
        // wherever it stands among the properties, so direct formatting always wins over it.
        auto RunFont = [&](const TRVDocxProps& RPr) {
            TRVDocxRunState R;
            R.F = Base;
            for (const TRVDocxStyle* S : Chain(PStyle)) DocxApplyRun(R, S->RPr);
            for (const TRVDocxProp& P : RPr)
                if (P.Path == QLatin1String("rStyle"))
                    for (const TRVDocxStyle* S : Chain(DocxAttr(P.Attrs, "val"))) {
                        DocxApplyRun(R, S->RPr);
                        if (S->TemplateId >= 0 && S->Type == QLatin1String("character")) R.F.StyleTemplateId = S->TemplateId;
                    }
            DocxApplyRun(R, RPr);
            // Position and size are both in half-points, so this is the shift in percent of the
            // font size: a position of 6 at size 24 gives 25.
            if (R.HasPosition && R.Position != 0) R.F.VShift = std::clamp(R.Position * 100 / std::max(1, R.F.SizeHalfPoints), -100, 100);
            return R.F;
        };
        auto AddText = [&](const QString& Text, const TRVDocxProps& RPr) {
            if (Text.isEmpty()) return;
            TFontInfo F = RunFont(RPr);
            QString Tag;
            if (!Link.isEmpty()) {
                F.Jump = true;
                Tag = Link;
                // The hook runs before Tag is compared below, so items are joined by the tag that
                // is really stored.
                if (Hooks.ReadHyperlink) Hooks.ReadHyperlink(Tag);
            }
            const int Style = TextStyleOf(F);
            // Joins neighbouring runs that end up with the same style and tag. Files often split a
            // sentence into several runs, which would otherwise become as many items.
            if (!Para.Items.empty() && Para.Items.back().Kind == rvikText && Para.Items.back().StyleNo == Style && Para.Items.back().Tag == Tag) {
                Para.Items.back().Text += Text;
                return;
            }
            TRVItemData It;
            It.Text = Text;
            It.StyleNo = Style;
            It.Tag = Tag;
            Para.Items.push_back(std::move(It));
        };
        auto EndPara = [&]() {
            // Does nothing when no paragraph is open. The main loop can therefore call it wherever
            // a paragraph has to be finished, even if its end tag is still to come or is missing.
            if (!InPara) return;
            InPara = false;
            TParaInfo P;
            DocxApplyPara(P, DefaultPara);
            int StyleTemplate = -1;
            const QString StyleId = PStyle.isEmpty() ? DefaultParaStyle : PStyle;
            int StyleNum = -1, StyleLvl = 0;
            for (const TRVDocxStyle* S : Chain(StyleId)) {
                DocxApplyPara(P, S->PPr);
                // The chain runs from the root to the style itself, so the number that remains is
                // that of the nearest style with a template.
                if (S->TemplateId >= 0) StyleTemplate = S->TemplateId;
                for (const TRVDocxProp& E : S->PPr) {
                    if (E.Path == QLatin1String("numPr/numId")) StyleNum = DocxInt(DocxAttr(E.Attrs, "val"), -1);
                    if (E.Path == QLatin1String("numPr/ilvl")) StyleLvl = DocxInt(DocxAttr(E.Attrs, "val"));
                }
            }
            DocxApplyPara(P, PPr);
            P.StyleTemplateId = StyleTemplate;
            // A line: an empty paragraph with only a bottom border.
            if (Para.Items.empty() && P.Border.Style > 0 && P.Border.VisibleSides == 8) {
                Para.IsLine = true;
                Para.LineWidth = P.Border.Width;
                Para.LineColor = P.Border.Color;
                P.Border = TRVBorder();
            }
            Para.ParaNo = ParaStyleOf(P);
            // The style's list is used only if the paragraph names none. A paragraph with number 0
            // has named one, so it stays out of its style's list, and the test for a number above
            // 0 below leaves it without a list.
            if (!HasNumPr && StyleNum >= 0) { NumId = StyleNum; ILvl = StyleLvl; }
            const auto Num = Nums.constFind(NumId);
            if (NumId > 0 && Num != Nums.cend() && Abstracts.contains(Num->Abstract)) {
                Para.ListNo = ListNoOf(Num->Abstract);
                Para.ListLevel = std::clamp(ILvl, 0, TRVListInfo::MaxLevels - 1);
                const TRVListInfo& L = C.Style.ListStyles[size_t(Para.ListNo)];
                // The list may define fewer levels than the paragraph asks for, in which case its
                // deepest level is used.
                if (size_t(Para.ListLevel) >= L.Levels.size()) Para.ListLevel = int(L.Levels.size()) - 1;
                // Only the first paragraph of a numbering can take the start override. Repeating
                // it on later paragraphs would restart the count each time.
                if (!NumsSeen.contains(NumId)) {
                    NumsSeen.insert(NumId);
                    if (Num->StartOverride.contains(Para.ListLevel)) Para.ListStart = Num->StartOverride.value(Para.ListLevel);
                }
            }
            TRVBlockData B;
            B.Para = std::move(Para);
            Bodies.back()->push_back(std::move(B));
            Para = TRVParaData();
        };
        auto EndTable = [&]() {
            std::unique_ptr<TRVDocxTable> T = std::move(Tables.back());
            Tables.pop_back();
            // The table has already been taken off the stack, and BuildTable appends it to the
            // body it began in, after the paragraphs that came before it.
            BuildTable(*T);
        };

        while (!X.atEnd()) {
            X.readNext();
            if (X.hasError()) break;
            if (X.isStartElement()) {
                const QStringView N = X.name();
                if (N == QLatin1String("p")) {
                    // Finishes a paragraph that is still open before the state below is reset for
                    // the new one.
                    EndPara();
                    InPara = true;
                    PPr.clear();
                    PStyle.clear();
                    NumId = -1;
                    ILvl = 0;
                    HasNumPr = false;
                    Link.clear();
                } else if (N == QLatin1String("pPr") && InPara) {
                    // Consumes the whole element, so the section properties and paragraph mark
                    // formatting inside it do not reach the main loop.
                    PPr = DocxReadProps(X);
                    for (const TRVDocxProp& E : PPr) {
                        if (E.Path == QLatin1String("pStyle")) PStyle = DocxAttr(E.Attrs, "val");
                        else if (E.Path == QLatin1String("numPr/numId")) { NumId = DocxInt(DocxAttr(E.Attrs, "val"), -1); HasNumPr = true; }
                        else if (E.Path == QLatin1String("numPr/ilvl")) ILvl = DocxInt(DocxAttr(E.Attrs, "val"));
                    }
                } else if (N == QLatin1String("r") && InPara) {
                    ReadRun(X, AddText);
                } else if (N == QLatin1String("hyperlink") && InPara) {
                    const QString Id = DocxAttr(X.attributes(), "id");
                    const QString Anchor = DocxAttr(X.attributes(), "anchor");
                    const auto It = Rels.constFind(Id);
                    // A relationship wins over an anchor. An anchor alone becomes a link inside
                    // the document, so "top" gives "#top".
                    if (It != Rels.cend()) Link = It->first;
                    else if (!Anchor.isEmpty()) Link = u'#' + Anchor;
                    else Link.clear();
                } else if (N == QLatin1String("bookmarkStart") && InPara) {
                    const QString Name = DocxAttr(X.attributes(), "name");
                    // Names that start with an underscore are bookmarks that Word makes for
                    // itself, such as those behind a table of contents, and are not taken over.
                    if (!Name.isEmpty() && !Name.startsWith(u'_')) {
                        TRVItemData K;
                        K.Kind = rvikCheckpoint;
                        K.Name = Name.left(255);
                        Para.Items.push_back(std::move(K));
                    }
                } else if (N == QLatin1String("tbl")) {
                    EndPara();
                    // Counts the tables open beyond the nesting limit, including those inside
                    // them, so that the end tags pair up. While the count is above 0 their rows
                    // and cells are ignored and their paragraphs go to the enclosing cell.
                    if (Tables.size() >= size_t(RVMaxTableNesting) || FlatTables > 0) { ++FlatTables; continue; }
                    auto T = std::make_unique<TRVDocxTable>();
                    T->Parent = Bodies.back();
                    Tables.push_back(std::move(T));
                } else if (FlatTables == 0 && !Tables.empty() && N == QLatin1String("tblPr")) {
                    Tables.back()->TblPr = DocxReadProps(X);
                } else if (FlatTables == 0 && !Tables.empty() && N == QLatin1String("gridCol")) {
                    if (Tables.back()->Grid.size() < 1000) Tables.back()->Grid.push_back(DocxInt(DocxAttr(X.attributes(), "w")));
                } else if (FlatTables == 0 && !Tables.empty() && N == QLatin1String("tr")) {
                    // Once the limit is reached no row is added, and further cells are put in the
                    // last row.
                    if (Tables.back()->Rows.size() < 100000) {
                        Tables.back()->Rows.emplace_back();
                        Tables.back()->HeaderRow.push_back(0);
                    }
                } else if (FlatTables == 0 && !Tables.empty() && N == QLatin1String("tblHeader") && !Tables.back()->HeaderRow.empty()) {
                    Tables.back()->HeaderRow.back() = DocxOn(X.attributes()) ? 1 : 0;
                } else if (FlatTables == 0 && !Tables.empty() && N == QLatin1String("tc")) {
                    EndPara();
                    TRVDocxTable& T = *Tables.back();
                    // A cell that comes before any row still gets a row to belong to.
                    if (T.Rows.empty()) { T.Rows.emplace_back(); T.HeaderRow.push_back(0); }
                    auto Cell = std::make_unique<TRVDocxCell>();
                    // The pointer stays valid when Cell is moved into the row below, because only
                    // the owning pointer moves and not the cell.
                    Bodies.push_back(&Cell->Body);
                    if (T.Rows.back().size() < 1000) T.Rows.back().push_back(std::move(Cell));
                    else { Bodies.pop_back(); Bodies.push_back(&Overflow); }
                } else if (FlatTables == 0 && !Tables.empty() && N == QLatin1String("tcPr") && !Tables.back()->Rows.empty() &&
                           !Tables.back()->Rows.back().empty()) {
                    TRVDocxCell& Cell = *Tables.back()->Rows.back().back();
                    Cell.Props = DocxReadProps(X);
                    for (const TRVDocxProp& E : Cell.Props) {
                        if (E.Path == QLatin1String("gridSpan")) Cell.GridSpan = std::clamp(DocxInt(DocxAttr(E.Attrs, "val"), 1), 1, 1000);
                        else if (E.Path == QLatin1String("vMerge"))
                            Cell.VMerge = DocxAttr(E.Attrs, "val") == QLatin1String("restart") ? 1 : 2;
                    }
                } else if (N == QLatin1String("sectPr") || N == QLatin1String("Fallback") || N == QLatin1String("pict") ||
                           N == QLatin1String("instrText") || N == QLatin1String("delText")) {
                    // Skips the element together with its end tag. A Fallback repeats content that
                    // its alternative already gives, and instrText and delText hold field codes
                    // and deleted text, so reading them would add text that is not shown.
                    X.skipCurrentElement();
                }
            } else if (X.isEndElement()) {
                const QStringView N = X.name();
                if (N == QLatin1String("p")) EndPara();
                else if (N == QLatin1String("hyperlink")) Link.clear();
                else if (N == QLatin1String("tc") && FlatTables == 0 && !Tables.empty()) {
                    EndPara();
                    if (Bodies.size() > 1) Bodies.pop_back();
                } else if (N == QLatin1String("tbl")) {
                    EndPara();
                    // The innermost open table ends first, and tables beyond the limit are always
                    // the innermost, so their count goes down before a real table is closed.
                    if (FlatTables > 0) --FlatTables;
                    else if (!Tables.empty()) {
                        while (Bodies.size() > 1 && Bodies.back() != Tables.back()->Parent) Bodies.pop_back();
                        EndTable();
                    }
                }
            }
        }
        if (X.hasError()) qWarning() << "docx: damaged document.xml, kept what was read:" << X.errorString();
        // Whatever was open when the input ended.
        EndPara();
        // Closes from the inside out. BuildTable copies the bodies of the cells, so a nested table
        // has to be in its cell before the outer table is built.
        while (!Tables.empty()) {
            while (Bodies.size() > 1 && Bodies.back() != Tables.back()->Parent) Bodies.pop_back();
            EndTable();
        }
    }
    // Collects the content of cells beyond the row limit and is not read again.
    TRVBody Overflow;

    template <class F>
    void ReadRun(QXmlStreamReader& X, F&& AddText) {
        TRVDocxProps RPr;
        // Counts the open elements below the run. Branches that consume an element with its end
        // tag take their step back at once; without it the end of the run would be missed.
        int Depth = 0;
        QString Pending;
        // Text is collected and handed over in one piece. It has to go out before the formatting
        // changes and before a picture, or it would get the wrong font or land behind the picture.
        // AddText ignores an empty string.
        auto Flush = [&]() { AddText(Pending, RPr); Pending.clear(); };
        while (!X.atEnd()) {
            X.readNext();
            if (X.hasError()) break;
            if (X.isStartElement()) {
                ++Depth;
                const QStringView N = X.name();
                if (N == QLatin1String("rPr") && Depth == 1) { Flush(); RPr = DocxReadProps(X); --Depth; }
                else if (N == QLatin1String("t")) { Pending += X.readElementText(QXmlStreamReader::SkipChildElements); --Depth; }
                else if (N == QLatin1String("tab")) Pending += u'\t';
                else if (N == QLatin1String("br") || N == QLatin1String("cr")) Pending += QChar(0x2028);
                else if (N == QLatin1String("noBreakHyphen")) Pending += u'-';
                else if (N == QLatin1String("drawing")) { Flush(); ReadDrawing(X, RPr); --Depth; }
                else if (N == QLatin1String("instrText") || N == QLatin1String("delText") || N == QLatin1String("Fallback")) { X.skipCurrentElement(); --Depth; }
            } else if (X.isEndElement()) {
                if (Depth == 0) break;
                --Depth;
            }
        }
        Flush();
    }
    std::function<void(const TRVItemData&)> PushItem;

    void ReadDrawing(QXmlStreamReader& X, const TRVDocxProps&) {
        int Depth = 0;
        qint64 Cx = 0, Cy = 0;
        QString Embed;
        TRVItemData Pic;
        Pic.Kind = rvikPicture;
        bool InLine = false;
        while (!X.atEnd()) {
            X.readNext();
            if (X.hasError()) break;
            if (X.isStartElement()) {
                ++Depth;
                const QStringView N = X.name();
                const QXmlStreamAttributes At = X.attributes();
                // Turns a length into whole pixels between 0 and 1000; a missing attribute reads
                // as 0.
                auto Emu = [&At](const char* Name) { return int(std::clamp<qint64>(DocxAttr(At, Name).toLongLong() / EmuPerPx, 0, 1000)); };
                if ((N == QLatin1String("inline") || N == QLatin1String("anchor")) && Depth == 1) {
                    Pic.Picture.SpacingV = Emu("distT");
                    Pic.Picture.SpacingH = Emu("distL");
                } else if (N == QLatin1String("docPr")) {
                    Pic.Picture.Name = DocxAttr(At, "descr").left(255);
                } else if (N == QLatin1String("ln")) {
                    InLine = true;
                    // A line thinner than one pixel would round down to 0, so any positive width
                    // gives at least 1.
                    Pic.Picture.BorderWidth = std::max(Emu("w"), DocxAttr(At, "w").toLongLong() > 0 ? 1 : 0);
                } else if (N == QLatin1String("srgbClr") && InLine) {
                    Pic.Picture.BorderColor = DocxColor(DocxAttr(At, "val"));
                }
                // The first size that is not 0 and the first picture reference are kept; later
                // ones in the same drawing are ignored.
                if (N == QLatin1String("extent") && Cx == 0) {
                    Cx = DocxAttr(X.attributes(), "cx").toLongLong();
                    Cy = DocxAttr(X.attributes(), "cy").toLongLong();
                } else if (N == QLatin1String("blip") && Embed.isEmpty()) {
                    Embed = DocxAttr(X.attributes(), "embed");
                } else if (N == QLatin1String("Fallback")) {
                    X.skipCurrentElement();
                    --Depth;
                }
            } else if (X.isEndElement()) {
                if (Depth == 0) break;
                if (X.name() == QLatin1String("ln")) InLine = false;
                --Depth;
            }
        }
        if (Embed.isEmpty() || !PictureOf(Embed, Pic.Picture.Data)) return;
        QImage Img;
        // Decoded only to compare sizes. If decoding fails the image has size 0 by 0, and the size
        // stated in the drawing is stored.
        Img.loadFromData(Pic.Picture.Data);
        const int W = int(std::clamp<qint64>(Cx / EmuPerPx, 0, RVMaxPixels));
        const int H = int(std::clamp<qint64>(Cy / EmuPerPx, 0, RVMaxPixels));
        // The picture's own size is kept as "no size".
        if (!(W == Img.width() && H == Img.height())) { Pic.Picture.Width = W; Pic.Picture.Height = H; }
        if (PushItem) PushItem(Pic);
    }

    void BuildTable(const TRVDocxTable& T) {
        int Cols = int(T.Grid.size());
        // The grid may list fewer columns than a row has cells, so the widest row counts as well.
        // A table without columns or rows is dropped.
        for (const auto& Row : T.Rows) Cols = std::max(Cols, std::min<int>(int(Row.size()), 1000));
        if (Cols == 0 || T.Rows.empty()) return;
        TRVBlockData B;
        B.IsTable = true;
        B.Table = std::make_shared<TRVTableData>();
        TRVTableData& D = *B.Table;
        D.Rows = int(T.Rows.size());
        D.Cols = Cols;
        TRVTableInfo& I = D.Info;
        I.CellSpacing = -1;
        bool CellBorderSeen = false;
        // Starts with no sides, so that only borders the table really states are added below.
        I.VisibleSides = 0;
        for (const TRVDocxProp& P : T.TblPr) {
            const QString& N = P.Path;
            if (N == QLatin1String("tblW")) I.Width = DocxWidth(P.Attrs);
            else if (N == QLatin1String("jc")) {
                const QString V = DocxAttr(P.Attrs, "val");
                I.Alignment = V == QLatin1String("center") ? 1 : V == QLatin1String("right") || V == QLatin1String("end") ? 2 : 0;
            } else if (N == QLatin1String("tblCellSpacing")) I.CellSpacing = std::clamp(DocxPx(DocxInt(DocxAttr(P.Attrs, "w"))), 0, 1000);
            else if (N == QLatin1String("shd")) I.Color = DocxColor(DocxAttr(P.Attrs, "fill"));
            else if (N == QLatin1String("tblCellMar/left") || N == QLatin1String("tblCellMar/start"))
                I.CellPadding = std::clamp(DocxPx(DocxInt(DocxAttr(P.Attrs, "w"))), 0, 1000);
            else if (N.startsWith(QLatin1String("tblBorders/"))) {
                const QStringView Side = QStringView(N).mid(11);
                TRVBorder Bd;
                Bd.VisibleSides = 0;
                if (Side == QLatin1String("insideH") || Side == QLatin1String("insideV")) {
                    // Bd is a scratch border here: any bit will do to learn whether the inner line
                    // is visible. The first inner border read, horizontal or vertical, decides for
                    // the cells of the table.
                    DocxBorder(P.Attrs, Bd, 1);
                    if (!CellBorderSeen) {
                        CellBorderSeen = true;
                        I.CellBorderWidth = Bd.VisibleSides ? Bd.Width : 0;
                        if (Bd.VisibleSides) I.CellBorderColor = Bd.Color;
                    }
                    continue;
                }
                const int Bit = Side == QLatin1String("left") || Side == QLatin1String("start") ? 1 : Side == QLatin1String("top") ? 2
                                : Side == QLatin1String("right") || Side == QLatin1String("end") ? 4 : Side == QLatin1String("bottom") ? 8 : 0;
                // A side that is not known has bit 0, so Bd stays without a visible side and the
                // table is not changed. The visible side read last sets the width and colour.
                DocxBorder(P.Attrs, Bd, Bit);
                if (Bd.VisibleSides) { I.VisibleSides |= Bit; I.BorderWidth = Bd.Width; I.BorderColor = Bd.Color; }
            }
        }
        // A table without a visible outer border is stored as having all four sides with a width
        // of 0.
        if (I.VisibleSides == 0) { I.VisibleSides = 15; I.BorderWidth = 0; }
        // Applies when the inner borders are not mentioned at all. When they are stated as
        // switched off, the width is already 0 and stays so.
        if (!CellBorderSeen) I.CellBorderWidth = 1;
        // Counts header rows from the top and stops at the first ordinary row: header, header,
        // normal, header gives 2.
        for (size_t r = 0; r < T.HeaderRow.size() && T.HeaderRow[r]; ++r) I.HeadingRows = int(r) + 1;
        // Cells on the grid: spans cut to the grid, a continued merge
        // without a start becomes a cell of its own.
        std::vector<int> Owner(size_t(D.Rows) * size_t(Cols), -1);
        // Owner holds, row by row, the index in D.Cells of the cell that covers each grid
        // position, or -1 where there is none. Slot c of row r is at r * Cols + c.
        for (int r = 0; r < D.Rows; ++r) {
            int c = 0;
            for (const auto& CellPtr : T.Rows[size_t(r)]) {
                if (c >= Cols) break;
                const TRVDocxCell& Src = *CellPtr;
                // With 3 columns, two cells of span 2 become spans 2 and 1, and a third cell in
                // that row is dropped by the check above.
                const int Span = std::clamp(Src.GridSpan, 1, Cols - c);
                if (Src.VMerge == 2 && r > 0) {
                    const int Above = Owner[size_t(r - 1) * Cols + c];
                    // The merge goes on only if the cell above starts in the same column, has the
                    // same span and ends just above this row. A cell that starts in row 1 and
                    // covers 2 rows ends at 3, so row 3 extends it. The content of the continuing
                    // cell is not taken over.
                    if (Above >= 0 && D.Cells[size_t(Above)].Col == c && D.Cells[size_t(Above)].ColSpan == Span &&
                        D.Cells[size_t(Above)].Row + D.Cells[size_t(Above)].RowSpan == r) {
                        ++D.Cells[size_t(Above)].RowSpan;
                        for (int k = 0; k < Span; ++k) Owner[size_t(r) * Cols + c + k] = Above;
                        c += Span;
                        continue;
                    }
                }
                TRVCellData Cell;
                Cell.Row = r;
                Cell.Col = c;
                Cell.ColSpan = Span;
                // Copied and not moved, as the table is passed in as const.
                Cell.Body = Src.Body;
                bool SidesSeen = false;
                for (const TRVDocxProp& P : Src.Props) {
                    const QString& N = P.Path;
                    if (N == QLatin1String("tcW")) Cell.Info.Width = DocxWidth(P.Attrs);
                    else if (N == QLatin1String("shd")) Cell.Info.Color = DocxColor(DocxAttr(P.Attrs, "fill"));
                    else if (N == QLatin1String("vAlign")) {
                        const QString V = DocxAttr(P.Attrs, "val");
                        Cell.Info.VAlign = V == QLatin1String("center") ? 1 : V == QLatin1String("bottom") ? 2 : 0;
                    } else if (N == QLatin1String("textDirection")) {
                        const QString V = DocxAttr(P.Attrs, "val");
                        Cell.Info.Rotation = V == QLatin1String("tbRl") || V == QLatin1String("tbRlV") ? 1
                                             : V == QLatin1String("btLr") ? 3 : 0;
                    } else if (N.startsWith(QLatin1String("tcBorders/"))) {
                        // The first border of the cell clears the default sides, so a cell that
                        // states its borders shows just those it names as visible.
                        if (!SidesSeen) { SidesSeen = true; Cell.Info.VisibleSides = 0; }
                        const QStringView Side = QStringView(N).mid(10);
                        const int Bit = Side == QLatin1String("left") || Side == QLatin1String("start") ? 1 : Side == QLatin1String("top") ? 2
                                        : Side == QLatin1String("right") || Side == QLatin1String("end") ? 4 : Side == QLatin1String("bottom") ? 8 : 0;
                        TRVBorder Bd;
                        Bd.VisibleSides = 0;
                        DocxBorder(P.Attrs, Bd, Bit);
                        if (Bd.VisibleSides) {
                            Cell.Info.VisibleSides |= Bit;
                            // Stored only when it differs from the table's cell border colour,
                            // which the cell otherwise follows. Width and style are not kept for a
                            // single cell.
                            if (Bd.Color != I.CellBorderColor) Cell.Info.BorderColor = Bd.Color;
                        }
                    }
                }
                const int Index = int(D.Cells.size());
                D.Cells.push_back(std::move(Cell));
                // Marks the columns this cell covers, so the next row can find it when it
                // continues a merge.
                for (int k = 0; k < Span; ++k) Owner[size_t(r) * Cols + c + k] = Index;
                c += Span;
            }
        }
        Bodies_Push(T.Parent, std::move(B));
    }
    static void Bodies_Push(TRVBody* Parent, TRVBlockData&& B) { Parent->push_back(std::move(B)); }

    // Gives pixels as a positive number, a percentage as a negative one and 0 for no fixed width,
    // which includes the type "auto". A missing type is read as twips.
    static int DocxWidth(const QXmlStreamAttributes& A) {
        const QString Type = DocxAttr(A, "type");
        QString V = DocxAttr(A, "w");
        if (Type == QLatin1String("pct")) {
            if (V.endsWith(u'%')) return -std::clamp(DocxInt(V.chopped(1)), 1, 100);
            // Percentages come in fiftieths: 5000 gives -100 and 2500 gives -50. The form with a
            // percent sign above is taken directly.
            return -std::clamp(DocxInt(V) / 50, 1, 100);
        }
        if (Type == QLatin1String("dxa") || Type.isEmpty()) {
            const int Px = DocxPx(DocxInt(V));
            return Px > 0 ? std::min(Px, RVMaxPixels) : 0;
        }
        return 0;
    }
};

} // namespace
} // namespace rvdocx

bool RVLoadDocx(const QByteArray& Docx, TRVContent& Content, const TRVIOHooks& Hooks) {
    // Declared before the reader, which keeps a reference to it and therefore has to be destroyed
    // first.
    rvdocx::TRVDocxArchive Zip(Docx);
    if (!Zip.IsOpen()) {
        qWarning() << "docx: not a ZIP archive";
        return false;
    }
    QByteArray Doc;
    if (!Zip.Read(QStringLiteral("word/document.xml"), Doc)) {
        qWarning() << (Zip.TooLarge ? "docx: word/document.xml too large" : "docx: no word/document.xml");
        return false;
    }
    rvdocx::TRVDocxReader R{Zip, Hooks};
    R.ReadRels();
    R.ReadStyles();
    R.ReadNumbering();
    // A missing styles or numbering part is tolerated, but one that is too large fails the load,
    // so the text is not taken over with its formatting silently lost.
    if (Zip.TooLarge) return false;
    // Style 0 of texts and paragraphs takes the defaults of the file. This needs ReadStyles to be
    // done and has to come before ReadDocument, which starts looking up styles.
    R.C.Style.TextStyles[0] = [&] { TFontInfo F = R.BaseFont(); F.Standard = true; return F; }();
    {
        TParaInfo P;
        rvdocx::DocxApplyPara(P, R.DefaultPara);
        P.Standard = true;
        R.C.Style.ParaStyles[0] = P;
    }
    R.ReadDocument(Doc);
    // Checked again because pictures are read along with the body, and one of them may have passed
    // a limit.
    if (Zip.TooLarge) return false;
    RVNormalizeContent(R.C);
    // The caller's content is touched only here, so each earlier return leaves it as it was.
    Content = std::move(R.C);
    return true;
}
