/*
 * Turns a document held in memory into RTF bytes, through a writer object that is used once per
 * save. The writer walks the body recursively: paragraphs write their items, tables write rows
 * whose cells are bodies again, one depth further in. Fonts and colours get their index at the
 * moment a piece of text, a style, a list level or a cell border names them, so the header holding
 * those tables is built last and put in front. Next to the standard RTF, private groups marked \*
 * carry exact values for the project's own reader, while other readers skip them. The two link
 * functions at the end stand outside the writer: one settles the target of a link, the other
 * escapes it for a field instruction.
 */
#include "core/platform/richtext/RVRtf.h"

#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVSerialize_p.h"
#include "core/utils/RtfText.h"

#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <QMap>
#include <QRegularExpression>

#include <map>

namespace {

// Pixels at 96 dpi to twips.
int RVRtfTw(int Px) { return Px * 15; }

// Builds a control word with its numeric parameter, so "\\fs" and 24 give \fs24. No delimiter
// follows, so whoever appends plain text next must put a blank first.
QByteArray RVRtfNum(const char* Word, int N) { return QByteArray(Word) + QByteArray::number(N); }

// Collects ordinary characters in Run and encodes them in one go whenever a tab, a line separator
// or the end is reached. For "a", tab, "b" the result is " a\tab b": one blank parts "b" from
// \tab, the leading one parts "a" from whatever control word the caller wrote before.
QByteArray RVRtfText(const QString& S) {
    QByteArray Out;
    QString Run;
    auto Flush = [&]() {
        if (Run.isEmpty()) return;
        QByteArray E = RtfEncodeText(Run);
        // A text starting with a letter or digit after a control word would join it.
        if (!Out.isEmpty() && Out.back() != ' ' && Out.back() != '}' && Out.back() != '{') Out += ' ';
        Out += E;
        Run.clear();
    };
    for (QChar C : S) {
        if (C == u'\t') { Flush(); Out += "\\tab"; }
        else if (C == QChar(0x2028)) { Flush(); Out += "\\line"; }
        else Run += C;
    }
    Flush();
    // The leading blank is only needed where the text begins with a plain character; a backslash
    // or brace already ends the control word before it.
    if (!Out.isEmpty() && Out.front() != '\\' && Out.front() != '{') Out.prepend(' ');
    else if (Out.isEmpty()) return {};
    return Out;
}

// RVRtfText(S) appended to Out, without a buffer of its own: the same bytes.
void RVRtfAppendText(QByteArray& Out, const QString& S) {
    if (S.isEmpty()) return;
    // Tab, backslash, braces and U+2028 come out starting with a backslash, so they need no blank.
    // The tests on First must match the front check in RVRtfText, or the two would no longer give
    // the same bytes.
    const char16_t First = S.front().unicode();
    // The text would join a control word before it: a blank keeps them apart.
    if (First < 0x80 && First != u'\\' && First != u'{' && First != u'}' && First != u'\t') Out += ' ';
    bool AfterWord = false;
    const qsizetype N = S.size();
    for (qsizetype i = 0; i < N;) {
        const char16_t C = S[i].unicode();
        if (C == u'\t' || C == 0x2028) {
            Out += C == u'\t' ? "\\tab" : "\\line";
            AfterWord = true;
            ++i;
            continue;
        }
        // Set only after \tab or \line, so a run that follows one of them is kept apart from it,
        // while two tabs in a row stay joined as \tab\tab.
        if (AfterWord) Out += ' ';
        AfterWord = false;
        qsizetype E = i;
        while (E < N && S[E].unicode() != u'\t' && S[E].unicode() != 0x2028) ++E;
        // A run of pure 7-bit characters is copied here with just its backslashes and braces
        // escaped. A single character outside that range sends the whole run through RtfEncodeText
        // instead.
        bool Plain = true;
        for (qsizetype k = i; k < E && Plain; ++k) Plain = S[k].unicode() < 0x80;
        if (Plain) {
            qsizetype Escapes = 0;
            for (qsizetype k = i; k < E; ++k) {
                const char16_t Ch = S[k].unicode();
                Escapes += Ch == u'\\' || Ch == u'{' || Ch == u'}';
            }
            const qsizetype At = Out.size();
            // Grows Out once by the exact length, which the loop below then fills completely:
            // "a{b" has 3 characters and 1 escape, so 4 bytes are added for a\{b. The counting
            // loop and the writing loop must therefore agree on which characters are escaped.
            Out.resize(At + (E - i) + Escapes);
            char* D = Out.data() + At;
            for (qsizetype k = i; k < E; ++k) {
                const char Ch = char(S[k].unicode());
                if (Ch == '\\' || Ch == '{' || Ch == '}') *D++ = '\\';
                *D++ = Ch;
            }
        } else {
            Out += RtfEncodeText(S.mid(i, E - i));
        }
        i = E;
    }
}

// Field switches given by a link hook (\l "Name"): backslashes and quotes
// stay, group braces and anything outside 7-bit are escaped.
QByteArray RVRtfSwitches(const QString& Extras) {
    QByteArray Out;
    for (QChar Ch : Extras) {
        const char16_t C = Ch.unicode();
        if (C == u'{' || C == u'}') { Out += '\\'; Out += char(C); }
        else if (C >= 0x80 || C < 0x20) Out += "\\u" + QByteArray::number(int(C)) + " ?";
        else Out += char(C);
    }
    return Out;
}

// Holds references to the content and the hooks, so both must outlive it. Making properties is not
// a pure step: asking for a font or colour may add to the tables, so all such calls must come
// before Run writes the header.
struct TRVRtfWriter {
    const TRVContent& C;
    const TRVIOHooks& Hooks;
    QByteArray Out;
    // Fonts answers lookups, while FontOrder keeps the order of first use; a font's index is its
    // position there, so the two must grow together.
    QMap<QPair<QString, int>, int> Fonts; // name and charset -> index
    QList<QPair<QString, int>> FontOrder;
    // Works like the font pair, except that the stored index is one higher than the position in
    // ColorOrder.
    QHash<QRgb, int> Colors;
    QList<QRgb> ColorOrder;
    int LinkNo = 0;
    // List counters by list and level, counted in document order as the
    // editor numbers its paragraphs.
    std::map<std::pair<int, int>, int> ListCounters{};
    // The properties a text or paragraph style is written with, made once
    // per style: the same bytes every time, the tables filled at the first.
    std::vector<QByteArray> TextProps{};
    std::vector<QByteArray> ParaPropsOf{};

    // An empty entry means "not made yet", which is sound because the finished bytes are never
    // empty. The returned reference points into TextProps and stays good because the vector is
    // sized for every style at once. Style must be a valid index.
    const QByteArray& TextStyleProps(int Style) {
        if (TextProps.size() < C.Style.TextStyles.size()) TextProps.resize(C.Style.TextStyles.size());
        QByteArray& P = TextProps[size_t(Style)];
        // The offset of 10 must match the \cs numbers of the style sheet in Run: text style 3 is
        // \cs13 in both places.
        if (P.isEmpty()) P = "\\plain" + RVRtfNum("\\cs", Style + 10) + CharProps(C.Style.TextStyles[size_t(Style)]);
        return P;
    }
    const QByteArray& ParaStyleProps(int No) {
        if (ParaPropsOf.size() < C.Style.ParaStyles.size()) ParaPropsOf.resize(C.Style.ParaStyles.size());
        QByteArray& P = ParaPropsOf[size_t(No)];
        if (P.isEmpty()) P = RVRtfNum("\\s", No) + ParaProps(C.Style.ParaStyles[size_t(No)]);
        return P;
    }

    // The same name with another charset is a font of its own and gets a second entry.
    int Font(const QString& Name, int Charset) {
        const auto K = qMakePair(Name, Charset);
        auto It = Fonts.find(K);
        if (It != Fonts.end()) return *It;
        const int N = int(FontOrder.size());
        Fonts.insert(K, N);
        FontOrder << K;
        return N;
    }
    int Color(const QColor& Col) {
        // Index 0 is the empty first entry of the colour table, which stands for the reader's
        // automatic colour. Real colours therefore count from 1.
        if (!Col.isValid()) return 0;
        // Alpha is dropped here, so colours that differ only in transparency share an entry.
        const QRgb V = Col.rgb();
        auto It = Colors.find(V);
        if (It != Colors.end()) return *It;
        ColorOrder << V;
        const int N = int(ColorOrder.size());
        Colors.insert(V, N);
        return N;
    }

    // The style an item is written with: search marks fall back to their base.
    int WrittenStyle(int No) const { return C.Style.WrittenTextNo(No); }

    QByteArray CharProps(const TFontInfo& F) {
        QByteArray B = RVRtfNum("\\f", Font(F.FontName, F.Charset)) + RVRtfNum("\\fs", F.SizeHalfPoints);
        if (F.Bold()) B += "\\b";
        if (F.Italic()) B += "\\i";
        if (F.StrikeOut()) B += "\\strike";
        if (F.Underline()) {
            static const char* const Kinds[] = {"\\ul", "\\ulth", "\\uldb", "\\uld", "\\ulthd", "\\uldash",
                                                "\\ulthdash", "\\ulldash", "\\ulthldash", "\\uldashd",
                                                "\\ulthdashd", "\\uldashdd", "\\ulthdashdd"};
            B += Kinds[F.UnderlineType >= 0 && F.UnderlineType <= rvutThickDashDotDotted ? F.UnderlineType : 0];
            if (F.UnderlineColor.isValid()) B += RVRtfNum("\\ulc", Color(F.UnderlineColor));
        }
        if (F.Color.isValid()) B += RVRtfNum("\\cf", Color(F.Color));
        if (F.BackColor.isValid()) B += RVRtfNum("\\chcbpat", Color(F.BackColor));
        if (F.VShift > 0) B += RVRtfNum("\\up", F.SizeHalfPoints * F.VShift / 100);
        if (F.VShift < 0) B += RVRtfNum("\\dn", -F.SizeHalfPoints * F.VShift / 100);
        if (F.CharScale != 100) B += RVRtfNum("\\charscalex", F.CharScale);
        if (F.CharSpacing != 0) B += RVRtfNum("\\expndtw", F.CharSpacing);
        if (F.Protection) B += "\\protect";
        return B;
    }

    QByteArray ParaProps(const TParaInfo& P) {
        static const char* const Al[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
        // An alignment outside 0 to 3 falls back to left.
        QByteArray B = Al[P.Alignment >= 0 && P.Alignment <= 3 ? P.Alignment : 0];
        if (P.FirstIndent) B += RVRtfNum("\\fi", RVRtfTw(P.FirstIndent));
        if (P.LeftIndent) B += RVRtfNum("\\li", RVRtfTw(P.LeftIndent));
        if (P.RightIndent) B += RVRtfNum("\\ri", RVRtfTw(P.RightIndent));
        if (P.SpaceBefore) B += RVRtfNum("\\sb", RVRtfTw(P.SpaceBefore));
        if (P.SpaceAfter) B += RVRtfNum("\\sa", RVRtfTw(P.SpaceAfter));
        // With \slmult1 the value counts in 240ths of a single line, so 150 percent gives \sl360.
        // With \slmult0 it is in twips, where the sign decides: positive means at least, negative
        // means exactly, so an exact 20 pixels becomes \sl-300.
        if (P.LineSpacingType == rvlsPercent && P.LineSpacing != 100) B += RVRtfNum("\\sl", 240 * P.LineSpacing / 100) + "\\slmult1";
        else if (P.LineSpacingType == rvlsLineHeightAtLeast) B += RVRtfNum("\\sl", RVRtfTw(P.LineSpacing)) + "\\slmult0";
        else if (P.LineSpacingType == rvlsLineHeightExact) B += RVRtfNum("\\sl", -RVRtfTw(P.LineSpacing)) + "\\slmult0";
        if (P.Background.isValid()) B += RVRtfNum("\\cbpat", Color(P.Background));
        if (P.BiDiMode == rvbdRightToLeft) B += "\\rtlpar";
        else if (P.BiDiMode == rvbdLeftToRight) B += "\\ltrpar";
        if (P.Border.Style > 0) {
            // The order follows the bits of VisibleSides: bit 0 is left, then top, right and
            // bottom. RowDefs uses the same order for cells.
            static const char* const Sides[] = {"\\brdrl", "\\brdrt", "\\brdrr", "\\brdrb"};
            for (int s = 0; s < 4; ++s)
                if (P.Border.VisibleSides & (1 << s))
                    B += QByteArray(Sides[s]) + (P.Border.Style == 2 ? "\\brdrdb" : "\\brdrs") +
                         RVRtfNum("\\brdrw", RVRtfTw(P.Border.Width)) + RVRtfNum("\\brdrcf", Color(P.Border.Color));
        }
        return B;
    }

    void Picture(const TRVItemData& It) {
        QByteArray Data = It.Picture.Data;
        QByteArray Kind = "\\pngblip";
        QSize Own;
        if (Data.startsWith("\xFF\xD8") || Data.startsWith("\x89PNG")) {
            if (Data.startsWith("\xFF\xD8")) Kind = "\\jpegblip";
            // PNG and JPEG go out as they are: only their header is read, a
            // large picture would otherwise be decoded at every save.
            QBuffer Buf(&Data);
            Buf.open(QIODevice::ReadOnly);
            Own = QImageReader(&Buf).size();
        } else {
            // Other kinds (which the editor makes PNG when they come in) are
            // written as PNG.
            QImage Img;
            // Data that cannot be decoded leaves no trace in the output, not even the private
            // group.
            if (!Img.loadFromData(Data)) return;
            QBuffer Buf(&Data);
            // The image is already decoded, so Data can be emptied and take the PNG bytes; the
            // \bin part below then works the same for both branches.
            Data.clear();
            Buf.open(QIODevice::WriteOnly);
            Img.save(&Buf, "PNG");
            Own = Img.size();
        }
        // An unreadable header gives an invalid size of -1 by -1; zero is written instead of a
        // negative \picw.
        if (!Own.isValid()) Own = QSize(0, 0);
        // A width or height set on the item wins over the picture's own, each on its own. A 400
        // pixel wide image shown at 200 is written as \picw400 with \picwgoal3000.
        const int W = It.Picture.Width > 0 ? It.Picture.Width : Own.width();
        const int H = It.Picture.Height > 0 ? It.Picture.Height : Own.height();
        // The picture's settings go out on a copy with its data cleared, since the image bytes
        // follow in \pict and would otherwise be stored twice.
        Out += "{\\*\\vexapict " + RVPictureBlob([&] { TRVPictureInfo P = It.Picture; P.Data.clear(); return P; }())
                                     .toHex() + "}";
        // \bin is followed by one blank and then exactly that many raw bytes, unescaped. The count
        // must match Data to the byte, or the reader loses its place in everything after it.
        Out += "{\\pict" + Kind + RVRtfNum("\\picw", Own.width()) + RVRtfNum("\\pich", Own.height()) +
               RVRtfNum("\\picwgoal", RVRtfTw(W)) + RVRtfNum("\\pichgoal", RVRtfTw(H)) +
               RVRtfNum("\\bin", int(Data.size())) + ' ' + Data + "}";
    }

    void Item(const TRVItemData& Source, int& CurrentStyle) {
        // The hook works on a copy, as Source is part of the constant content. Whatever it changes
        // in the copy is what gets written below when it leaves DoDefault set.
        TRVItemData It = Source;
        if (Hooks.SaveItem) {
            QString Text;
            bool DoDefault = true;
            Hooks.SaveItem(It, rvsfRTF, Text, DoDefault);
            if (!DoDefault) {
                // The hook's text goes out as it is, without escaping, so it has to be RTF already
                // and keep to Latin-1. Such an item also takes no link number, because
                // RVHyperlinkTarget is not reached.
                Out += Text.toLatin1();
                return;
            }
        }
        const int Style = WrittenStyle(It.StyleNo);
        const TFontInfo& F = C.Style.TextStyles[size_t(Style)];
        switch (It.Kind) {
        case rvikText: {
            const QByteArray& Props = TextStyleProps(Style);
            QString Target, Extras;
            // Jump is tested first, so only text in a link style calls the hook and advances
            // LinkNo. A link whose target ends up empty is written as ordinary text by the other
            // branch.
            if (F.Jump && RVHyperlinkTarget(Hooks, LinkNo, It, rvsfRTF, Target, Extras)) {
                QByteArray Instruction = "HYPERLINK \"" + RVRtfLinkTarget(Target) + "\"";
                if (!Extras.isEmpty()) Instruction += " " + RVRtfSwitches(Extras);
                // The inner braces around the result keep its character properties from reaching
                // the text behind the field.
                Out += "{\\field{\\*\\fldinst " + Instruction + "}{\\fldrslt{" + Props + RVRtfText(It.Text) + "}}}";
            } else {
                // The tag goes in front of the text group it belongs to. Text written as a link
                // does not get this group; its target stands in the field instruction.
                if (!It.Tag.isEmpty()) Out += "{\\*\\vexatag " + RtfEncodeText(It.Tag) + "}";
                Out += '{';
                Out += Props;
                RVRtfAppendText(Out, It.Text);
                Out += '}';
            }
            CurrentStyle = Style;
            break;
        }
        case rvikPicture: Picture(It); break;
        case rvikHotspot:
            // The hex digits contain no blank, so the first one marks where the tag begins. Unlike
            // for a picture item, the blob is made from the whole picture, data included.
            Out += "{\\*\\vexahotspot " + RVPictureBlob(It.Picture).toHex() + " " + RtfEncodeText(It.Tag) + "}";
            break;
        case rvikCheckpoint: {
            const QByteArray Name = RtfEncodeText(It.Name);
            // Start and end stand together, so the bookmark marks a point and covers no text.
            Out += "{\\*\\bkmkstart " + Name + "}{\\*\\bkmkend " + Name + "}";
            break;
        }
        }
    }

    // Depth is 0 outside tables and 1 in a top-level table. The reset by \pard\plain must come
    // first, since it would wipe out any property written before it.
    void Para(const TRVParaData& P, int Depth) {
        const int No = C.Style.ValidParaNo(P.ParaNo);
        Out += "\\pard\\plain";
        if (Depth > 0) Out += "\\intbl" + (Depth > 1 ? RVRtfNum("\\itap", Depth) : QByteArray());
        Out += ParaStyleProps(No);
        if (P.ListNo >= 0) {
            // \ls counts from 1 and must match the override table in Run, where list 0 is \ls1.
            Out += RVRtfNum("\\ls", P.ListNo + 1) + RVRtfNum("\\ilvl", P.ListLevel);
            if (P.ListStart >= 0) Out += "{\\*\\vexalistat " + QByteArray::number(P.ListStart) + "}";
            ListText(P);
        }
        if (P.IsLine) {
            Out += "\\brdrb\\brdrs" + RVRtfNum("\\brdrw", RVRtfTw(P.LineWidth)) +
                   (P.LineColor.isValid() ? RVRtfNum("\\brdrcf", Color(P.LineColor)) : QByteArray());
            // The colour passes through qint64 because an opaque one, such as 4278190080 for
            // black, would turn negative as a 32-bit int. That leaves -1 free to mean "no colour".
            Out += "{\\*\\vexaline " + QByteArray::number(P.LineWidth) + " " +
                   QByteArray::number(P.LineColor.isValid() ? qint64(P.LineColor.rgba()) : -1) + "}";
        }
        int Style = -1;
        for (const TRVItemData& It : P.Items) Item(It, Style);
        // An empty paragraph keeps its typing style.
        if (P.Items.empty()) Out += RVRtfNum("\\cs", 10) + CharProps(C.Style.TextStyles[0]);
    }

    // The paragraph's marker as text, for readers without list tables; ours
    // skips it.
    void ListText(const TRVParaData& P) {
        if (!C.Style.IsValidListNo(P.ListNo)) return;
        const TRVListInfo& L = C.Style.ListStyles[size_t(P.ListNo)];
        if (L.Levels.empty()) return;
        const int Lv = std::clamp(P.ListLevel, 0, int(L.Levels.size()) - 1);
        const TRVListLevel& V = L.Levels[size_t(Lv)];
        int& N = ListCounters[{P.ListNo, Lv}];
        // A start given by the paragraph wins. Otherwise a counter of 0, which is what the map
        // creates for a new key, begins at StartFrom, and any other goes up by one.
        N = P.ListStart >= 0 ? P.ListStart : (N == 0 ? V.StartFrom : N + 1);
        // An item ends the numbering of all deeper levels in its list. With every level starting
        // at 1, items at levels 0, 1, 1, 0, 1 get 1, 1, 2, 2, 1. Erasing other entries of a
        // std::map leaves the reference N valid.
        for (auto It = ListCounters.begin(); It != ListCounters.end();)
            It = It->first.first == P.ListNo && It->first.second > Lv ? ListCounters.erase(It) : std::next(It);
        QString Marker;
        if (V.IsNumbered()) {
            std::vector<int> Counters(size_t(Lv) + 1, 0);
            for (int k = 0; k < Lv; ++k) {
                const auto It = ListCounters.find({P.ListNo, k});
                // A higher level that has had no item yet counts as standing at its first number,
                // so a list that begins at level 1 still gets a full marker.
                Counters[size_t(k)] = It != ListCounters.end() ? It->second : L.Levels[size_t(k)].StartFrom;
            }
            Counters[size_t(Lv)] = N;
            Marker = RVListMarkerText(L, Lv, Counters);
        } else {
            // A bullet keeps its character code in its own font (Symbol's too).
            Marker = V.FormatString;
        }
        // The marker goes through RVRtfText for its leading blank: "1." directly behind \cf2 would
        // be read as \cf21.
        Out += "{\\listtext" + RVRtfNum("\\f", Font(V.FontName, V.FontCharset)) + RVRtfNum("\\fs", V.FontSizeHalfPoints) +
               (V.FontColor.isValid() ? RVRtfNum("\\cf", Color(V.FontColor)) : QByteArray()) + RVRtfText(Marker) +
               "\\tab}";
    }

    // \par only separates: the last paragraph is closed by the cell mark of its table or by the
    // end of the document. A table needs none, since its rows end themselves.
    void Body(const TRVBody& B, int Depth) {
        for (size_t i = 0; i < B.size(); ++i) {
            if (B[i].IsTable) { Table(*B[i].Table, Depth + 1); continue; }
            Para(B[i].Para, Depth);
            const bool Last = i + 1 == B.size();
            if (!Last) Out += "\\par\n";
        }
    }

    // Describes every column of the row, also those covered by a span, so that the number of
    // \cellx matches the number of cell marks Table writes.
    QByteArray RowDefs(const TRVTableData& T, int Row, const std::vector<const TRVCellData*>& Grid) {
        QByteArray D = "\\trowd" + RVRtfNum("\\trgaph", RVRtfTw(T.Info.CellPadding));
        if (T.Info.Alignment == 1) D += "\\trqc";
        else if (T.Info.Alignment == 2) D += "\\trqr";
        if (Row < T.Info.HeadingRows) D += "\\trhdr";
        if (T.Info.CellSpacing > 0) D += RVRtfNum("\\trspdl", RVRtfTw(T.Info.CellSpacing)) + "\\trspdfl3";
        // A negative table width is a percentage, which \trftsWidth2 wants in fiftieths: -50
        // becomes 2500. A positive one is in pixels and goes out as twips.
        if (T.Info.Width > 0) D += RVRtfNum("\\trwWidth", RVRtfTw(T.Info.Width)) + "\\trftsWidth3";
        else if (T.Info.Width < 0) D += RVRtfNum("\\trwWidth", -T.Info.Width * 50) + "\\trftsWidth2";
        D += "{\\*\\vexatable " + RVTableInfoBlob(T.Info).toHex() + "}";
        int X = 0;
        for (int c = 0; c < T.Cols; ++c) {
            const TRVCellData* Cell = Grid[size_t(Row) * T.Cols + c];
            const bool Origin = Cell->Row == Row && Cell->Col == c;
            // The two directions are marked independently. In a cell spanning 2 by 2, the top
            // right slot gets \clvmgf\clmrg and the bottom left one \clvmrg\clmgf.
            if (Cell->RowSpan > 1) D += Cell->Row == Row ? "\\clvmgf" : "\\clvmrg";
            if (Cell->ColSpan > 1) D += Cell->Col == c ? "\\clmgf" : "\\clmrg";
            // Looks and private data are written once, at the cell's top left slot; the other
            // slots carry only merge marks and their edge.
            if (Origin) {
                if (Cell->Info.VAlign == 1) D += "\\clvertalc";
                else if (Cell->Info.VAlign == 2) D += "\\clvertalb";
                if (Cell->Info.Color.isValid()) D += RVRtfNum("\\clcbpat", Color(Cell->Info.Color));
                if (T.Info.CellBorderWidth > 0) {
                    static const char* const Sides[] = {"\\clbrdrl", "\\clbrdrt", "\\clbrdrr", "\\clbrdrb"};
                    const QColor BC = Cell->Info.BorderColor.isValid() ? Cell->Info.BorderColor : T.Info.CellBorderColor;
                    for (int s = 0; s < 4; ++s)
                        if (Cell->Info.VisibleSides & (1 << s))
                            D += QByteArray(Sides[s]) + "\\brdrs" + RVRtfNum("\\brdrw", RVRtfTw(T.Info.CellBorderWidth)) +
                                 RVRtfNum("\\brdrcf", Color(BC));
                }
                D += "{\\*\\vexacell " + RVCellInfoBlob(Cell->Info).toHex() + "}";
            }
            // A spanning cell shares its width evenly among its columns, and one without a width
            // counts 100 pixels per column.
            const int W = Cell->Info.Width > 0 ? Cell->Info.Width / std::max(1, Cell->ColSpan) : 100;
            // \cellx is the right edge measured from the start of the row, not a width, hence the
            // running sum: columns of 100 and 50 pixels give \cellx1500 and \cellx2250.
            X += RVRtfTw(W);
            D += RVRtfNum("\\cellx", X);
        }
        return D;
    }

    void Table(const TRVTableData& T, int Depth) {
        // Maps each slot to the cell covering it, by pointers into T.Cells. Cells must cover the
        // whole grid with their spans inside it, because the pointers are followed without a check
        // here and in RowDefs.
        std::vector<const TRVCellData*> Grid(size_t(T.Rows) * size_t(T.Cols), nullptr);
        for (const TRVCellData& Cell : T.Cells)
            for (int r = Cell.Row; r < Cell.Row + Cell.RowSpan; ++r)
                for (int c = Cell.Col; c < Cell.Col + Cell.ColSpan; ++c) Grid[size_t(r) * T.Cols + c] = &Cell;
        for (int r = 0; r < T.Rows; ++r) {
            const QByteArray Defs = RowDefs(T, r, Grid);
            // A top-level row is defined before its cells. RTF wants the definition of a nested
            // row after them, in \nesttableprops, so there Defs waits until the cells are out.
            if (Depth == 1) Out += Defs + "\n";
            for (int c = 0; c < T.Cols; ++c) {
                const TRVCellData* Cell = Grid[size_t(r) * T.Cols + c];
                if (Cell->Row == r && Cell->Col == c) {
                    Body(Cell->Body, Depth);
                } else {
                    // A covered slot still gets an empty paragraph and its own cell mark; leaving
                    // it out would shift the later cells of the row to the left.
                    Out += "\\pard\\plain\\intbl" + (Depth > 1 ? RVRtfNum("\\itap", Depth) : QByteArray());
                }
                Out += Depth > 1 ? "\\nestcell\n" : "\\cell\n";
            }
            // The \nonesttables group is for readers that do not know nested tables: they get a
            // paragraph break where the nested row ends.
            if (Depth > 1) Out += "{\\*\\nesttableprops " + Defs + "\\nestrow}{\\nonesttables\\par}\n";
            else Out += "\\row\n";
        }
    }

    // Builds the style sheet, lists and body before the header. It empties Out on the way and
    // leaves the tables and counters filled, so it is meant to run once per writer.
    QByteArray Run() {
        // The body first: it fills the font and colour tables.
        Font(C.Style.TextStyles[0].FontName, C.Style.TextStyles[0].Charset);
        QByteArray Sheet = "{\\stylesheet";
        for (size_t i = 0; i < C.Style.ParaStyles.size(); ++i) {
            const TParaInfo& P = C.Style.ParaStyles[i];
            Sheet += "{" + RVRtfNum("\\s", int(i)) + ParaProps(P) + " " +
                     RtfEncodeText(P.StyleName.isEmpty() ? QStringLiteral("Paragraph %1").arg(i) : P.StyleName) + ";}";
        }
        for (size_t i = 0; i < C.Style.TextStyles.size(); ++i) {
            const TFontInfo& F = C.Style.TextStyles[i];
            // Styles with this prefix stay out of the visible sheet, but the others keep their
            // numbers, since \cs comes from the index and not from a running count.
            if (F.StyleName.startsWith(QLatin1String("MS_"))) continue;
            Sheet += "{\\*" + RVRtfNum("\\cs", int(i) + 10) + "\\additive" + CharProps(F) + " " +
                     RtfEncodeText(F.StyleName.isEmpty() ? QStringLiteral("Text %1").arg(i) : F.StyleName) + ";}";
        }
        Sheet += "}\n";
        QByteArray Lists;
        if (!C.Style.ListStyles.empty()) {
            Lists = "{\\*\\listtable";
            for (size_t i = 0; i < C.Style.ListStyles.size(); ++i) {
                const TRVListInfo& L = C.Style.ListStyles[i];
                Lists += "{\\list" + RVRtfNum("\\listtemplateid", int(i) + 1) + (L.Levels.size() <= 1 ? "\\listsimple" : "");
                for (const TRVListLevel& V : L.Levels) {
                    // Indexed by ListType and giving the RTF number format, where 23 is a bullet.
                    // A type outside the checked range is written as a bullet too.
                    static const int Nfc[] = {23, 23, 23, 0, 4, 3, 2, 1, 0, 23};
                    const int N = V.ListType >= 0 && V.ListType <= rvlstUnicodeBullet ? Nfc[V.ListType] : 23;
                    const QString Marker = RVListFormatMarker(V.FormatString, QString(QChar(1)));
                    QByteArray Text = RtfEncodeText(Marker);
                    // Put in after encoding, as the backslash of \'00 would otherwise be escaped
                    // itself.
                    Text.replace("\x01", "\\'00");
                    // The level text starts with its length as two hex digits, counted in
                    // characters of Marker before escaping: a number followed by a full stop has
                    // length 2 and begins with \'02. RTF measures \fi from \li, so LeftIndent is
                    // taken off: 24 pixels with no other indent give \fi-360 and \li360.
                    Lists += "{\\listlevel" + RVRtfNum("\\levelnfc", N) + RVRtfNum("\\leveljc", V.MarkerAlignment) +
                             RVRtfNum("\\levelstartat", V.StartFrom) + "{\\leveltext" +
                             QByteArray("\\'") + QByteArray::number(Marker.size(), 16).rightJustified(2, '0') + Text +
                             ";}{\\levelnumbers;}" + RVRtfNum("\\f", Font(V.FontName, V.FontCharset)) +
                             RVRtfNum("\\fs", V.FontSizeHalfPoints) +
                             (V.FontColor.isValid() ? RVRtfNum("\\cf", Color(V.FontColor)) : QByteArray()) +
                             RVRtfNum("\\fi", RVRtfTw(V.FirstIndent - V.LeftIndent + V.MarkerIndent)) +
                             RVRtfNum("\\li", RVRtfTw(V.LeftIndent)) + "}";
                }
                Lists += "{\\listname " + RtfEncodeText(L.StyleName) + ";}" + RVRtfNum("\\listid", int(i) + 1) + "}";
            }
            // Each list gets one override that changes nothing; paragraphs refer to lists through
            // its \ls number and not through \listid.
            Lists += "}\n{\\*\\listoverridetable";
            for (size_t i = 0; i < C.Style.ListStyles.size(); ++i)
                Lists += "{\\listoverride" + RVRtfNum("\\listid", int(i) + 1) + "\\listoverridecount0" +
                         RVRtfNum("\\ls", int(i) + 1) + "}";
            Lists += "}\n";
        }
        // The exact style sheet for our own reader.
        TRVContent SheetOnly;
        SheetOnly.Style = C.Style;
        // One default entry stands in for the body, so only the styles are stored here and no
        // document text is repeated.
        SheetOnly.Body.emplace_back();
        const QByteArray Exact = "{\\*\\vexastylesheet " + RVSaveNative(SheetOnly).toHex() + "}\n";

        Body(C.Body, 0);
        const QByteArray Content = std::move(Out);

        // \deff0 names font 0, which is the font of text style 0 because Run registers it before
        // anything else.
        QByteArray Head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < FontOrder.size(); ++i)
            Head += "{" + RVRtfNum("\\f", i) + RVRtfNum("\\fcharset", FontOrder[i].second == 1 ? 0 : FontOrder[i].second) +
                    " " + RtfEncodeText(FontOrder[i].first) + ";}";
        // The lone semicolon is the automatic colour at index 0. The entries after it must keep
        // the order of ColorOrder, as the body already refers to them by number.
        Head += "}\n{\\colortbl;";
        for (QRgb V : ColorOrder)
            Head += RVRtfNum("\\red", qRed(V)) + RVRtfNum("\\green", qGreen(V)) + RVRtfNum("\\blue", qBlue(V)) + ";";
        Head += "}\n";
        // Joined once: the body, by far the largest part, is copied once.
        QByteArray All;
        All.reserve(Head.size() + Sheet.size() + Lists.size() + Exact.size() + Content.size() + 1);
        All += Head;
        All += Sheet;
        All += Lists;
        All += Exact;
        All += Content;
        All += '}';
        return All;
    }
};

} // namespace

// Target starts out as the item's tag, which the hook may replace. The number goes up even if the
// target turns out empty, so later links keep their numbers either way.
bool RVHyperlinkTarget(const TRVIOHooks& Hooks, int& LinkNo, const TRVItemData& Item, TRVSaveFormat Format,
                       QString& Target, QString& Extras) {
    Target = Item.Tag;
    Extras.clear();
    if (Hooks.WriteHyperlink) Hooks.WriteHyperlink(LinkNo, Item, Format, Target, Extras);
    ++LinkNo;
    return !Target.isEmpty();
}

QByteArray RVRtfLinkTarget(const QString& Target) {
    QByteArray Out;
    char16_t Prev = 0;
    for (QChar Ch : Target) {
        const char16_t C = Ch.unicode();
        const bool AfterBackslash = Prev == u'\\';
        // Prev takes the source character, not what was written for it, so in a longer run every
        // backslash after the first is seen as following another.
        Prev = C;
        // A bare quote would end the quoted argument of HYPERLINK early.
        if (C == u'"') Out += "%22";
        // The coder reads a run of four backslashes as one (text escaped
        // twice): a backslash behind another is escaped, so none comes out.
        else if (C == u'\\') Out += AfterBackslash ? "\\u92 ?" : "\\\\";
        else if (C == u'{' || C == u'}') { Out += '\\'; Out += char(C); }
        // "%" is escaped too: the coder reads %20 and %22 before anything else.
        else if (C == u'%' || C >= 0x80 || C < 0x20) Out += "\\u" + QByteArray::number(int(C)) + " ?";
        else Out += char(C);
    }
    return Out;
}

QByteArray RVSaveRtf(const TRVContent& Content, const TRVIOHooks& Hooks) {
    // The values are assigned by position, from C to ColorOrder; a field added among those shifts
    // the rest. The fields after them use their own defaults, so link numbers and list counters
    // start afresh at each save.
    TRVRtfWriter W{Content, Hooks, {}, {}, {}, {}, {}};
    return W.Run();
}
