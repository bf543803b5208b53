/*
 * Walks a document block by block and writes its paragraphs, tables and cells as lines, which Dump
 * joins with newlines. Body, Table and Para hand the same Keep mask down, and Table goes back into
 * Body for each cell, one depth further in. Text and paragraph style numbers are never written,
 * only the properties behind them, so documents whose sheets number the same styles differently
 * still dump alike. Colours also depend on one shared variable that Dump sets before the walk.
 */
#pragma once
// A document as text of just the properties a format keeps, so that round
// trips through formats with less than the native one compare what they
// promise: equal dumps are the same document in that format's terms.

#include "core/platform/richtext/RVContent.h"

#include <QBuffer>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace rvdump {

// Bits to be combined with |; kText is zero because run text is written under every mask.
// kCellText, kBreaksSplit and kOpaque add no property but change how the document is walked or
// printed, and kCellText makes Table return before it reads kTableProps.
enum TKeep : unsigned {
    kText = 0,
    kMarks = 1,          // bold, italic, strike
    kFont = 2,           // name, size, underline, colours, shift, spacing
    kPara = 4,           // alignment, indents, spacing, background, direction
    kListKind = 8,       // numbered or not, and level
    kTableProps = 16,    // spans, widths, colours, borders, alignment
    kPictureSize = 32,
    kCheckpoints = 64,
    kEmptyParas = 128,
    kListDetail = 256,   // level types and start numbers
    kCellText = 512,     // tables only as their cells' text
    kBreaksSplit = 1024, // a line break ends a paragraph
    kOpaque = 2048,      // colours as shown over white
    kFontDetail = 4096,  // underline kind and colour, scale, exact shift; paragraph borders
    kPictureDetail = 8192, // spacing, border, name
};

inline bool OpaqueColours = false;

// An invalid colour prints as a dash, so unset stays distinct from black. Under OpaqueColours,
// (255, 255, 0) at alpha 128 becomes #ffffff7f: blue is (0 + 255 * 127 + 127) / 255 = 127.
inline QString Color(const QColor& C0) {
    QColor C = C0;
    if (OpaqueColours && C.isValid() && C.alpha() != 255) {
        const int A = C.alpha();
        auto Mix = [A](int V) { return (V * A + 255 * (255 - A) + 127) / 255; };
        C = QColor(Mix(C.red()), Mix(C.green()), Mix(C.blue()));
    }
    return C.isValid() ? C.name(QColor::HexArgb) : QStringLiteral("-");
}

// Para also uses the result as its key for joining neighbouring runs, so a property that Keep
// leaves out cannot split one.
inline QString Font(const TRVStyle& S, int No, unsigned Keep) {
    const TFontInfo& F = S.TextStyles[size_t(S.ValidTextNo(No))];
    QString R;
    if (Keep & kMarks) R += QStringLiteral("%1%2%3").arg(F.Bold() ? "b" : "").arg(F.Italic() ? "i" : "").arg(F.StrikeOut() ? "s" : "");
    // Only the sign of the shift counts here: -33 prints as v-1, and the exact number needs
    // kFontDetail.
    if (Keep & kFont)
        R += QStringLiteral("|%1 %2 u%3 %4 %5 v%6 cs%7").arg(F.FontName).arg(F.SizeHalfPoints).arg(F.Underline() ? 1 : 0)
                 .arg(Color(F.Color), Color(F.BackColor)).arg(F.VShift > 0 ? 1 : F.VShift < 0 ? -1 : 0).arg(F.CharSpacing);
    if (Keep & kFontDetail)
        R += QStringLiteral("|ut%1 %2 sc%3 vs%4").arg(F.Underline() ? F.UnderlineType : -1).arg(Color(F.UnderlineColor))
                 .arg(F.CharScale).arg(F.VShift);
    return R;
}

inline QString Picture(const QByteArray& Data) {
    QImage I;
    I.loadFromData(Data);
    // One fixed format of four bytes a pixel, with no padding at row ends, makes the hash depend
    // on the pixels and not on how the file was encoded. Data that fails to decode prints as 0x0.
    I = I.convertToFormat(QImage::Format_ARGB32);
    QByteArray Px(reinterpret_cast<const char*>(I.constBits()), qsizetype(I.sizeInBytes()));
    return QStringLiteral("%1x%2:%3").arg(I.width()).arg(I.height()).arg(qHash(Px));
}

inline void Body(const TRVStyle& S, const TRVBody& B, unsigned Keep, QStringList& Out, int Depth);

// Empty parts are left out before the join, so empty paragraphs and cells add no spaces. Two
// paragraphs a and b, and one paragraph of a, U+2028, b, both give "a b".
inline QString CellText(const TRVBody& B) {
    QStringList Parts;
    for (const TRVBlockData& X : B) {
        if (X.IsTable) {
            for (const TRVCellData& C : X.Table->Cells) {
                const QString T = CellText(C.Body);
                if (!T.isEmpty()) Parts << T;
            }
            continue;
        }
        QString T;
        for (const TRVItemData& It : X.Para.Items)
            if (It.Kind == rvikText) T += It.Text;
        if (!T.isEmpty()) Parts << T;
    }
    return Parts.join(u' ').replace(QChar(0x2028), u' ');
}

inline void Para(const TRVStyle& S, const TRVParaData& P, unsigned Keep, QStringList& Out, int Depth) {
    if (Keep & kBreaksSplit) {
        TRVParaData Part = P;
        Part.Items.clear();
        for (const TRVItemData& It : P.Items) {
            if (It.Kind != rvikText || !It.Text.contains(QChar(0x2028))) { Part.Items.push_back(It); continue; }
            const QStringList Lines = It.Text.split(QChar(0x2028));
            for (qsizetype i = 0; i < Lines.size(); ++i) {
                if (i > 0) {
                    // The bit must go: this branch always ends in another call of Para, so with it
                    // kept the recursion would not stop. For x, U+2028, y the part holding x is
                    // written here and y goes into the emptied one.
                    Para(S, Part, Keep & ~kBreaksSplit, Out, Depth);
                    Part.Items.clear();
                }
                TRVItemData Chunk = It;
                Chunk.Text = Lines[i];
                if (!Chunk.Text.isEmpty()) Part.Items.push_back(Chunk);
            }
        }
        Para(S, Part, Keep & ~kBreaksSplit, Out, Depth);
        return;
    }
    QString L = QString(Depth * 2, u' ');
    if (P.IsLine) { Out << L + QStringLiteral("---"); return; }
    QString Items;
    QString Run, RunFont, RunTag;
    // One arg call fills all three places in a single pass, so a %2 inside the document's text is
    // not taken for a placeholder. RunFont stays set, so text after a picture opens a new run in
    // the same font.
    auto Flush = [&] { if (!Run.isEmpty()) Items += QStringLiteral("[%1{%2}%3]").arg(Run, RunFont, RunTag.isEmpty() ? QString() : QStringLiteral("link ") + RunTag); Run.clear(); };
    for (const TRVItemData& It : P.Items) {
        if (It.Kind == rvikText) {
            const QString F = Font(S, It.StyleNo, Keep);
            // Without Jump in its style a tag is ignored, so it neither prints nor splits a run.
            const QString Tag = S.TextStyles[size_t(S.ValidTextNo(It.StyleNo))].Jump ? It.Tag : QString();
            if (F != RunFont || Tag != RunTag) { Flush(); RunFont = F; RunTag = Tag; }
            Run += It.Text;
        } else if (It.Kind == rvikPicture) {
            Flush();
            Items += QStringLiteral("[pic %1").arg(Picture(It.Picture.Data));
            if (Keep & kPictureSize) Items += QStringLiteral(" %1x%2").arg(It.Picture.Width).arg(It.Picture.Height);
            if (Keep & kPictureDetail)
                Items += QStringLiteral(" sp%1,%2 b%3 %4 '%5'").arg(It.Picture.SpacingH).arg(It.Picture.SpacingV)
                             .arg(It.Picture.BorderWidth).arg(Color(It.Picture.BorderColor)).arg(It.Picture.Name);
            Items += u']';
        } else if (It.Kind == rvikCheckpoint && (Keep & kCheckpoints)) {
            // When checkpoints are not kept nothing is flushed, and text on both sides of one
            // joins into a single run if font and tag match.
            Flush();
            Items += QStringLiteral("[#%1]").arg(It.Name);
        }
    }
    Flush();
    // An empty list item is written even without kEmptyParas.
    if (Items.isEmpty() && P.ListNo < 0 && !(Keep & kEmptyParas)) return;
    if (Keep & kPara) {
        const TParaInfo& I = S.ParaStyles[size_t(S.ValidParaNo(P.ParaNo))];
        L += QStringLiteral("<a%1 i%2,%3,%4 s%5,%6 l%7/%8 %9 d%10> ").arg(I.Alignment).arg(I.FirstIndent).arg(I.LeftIndent)
                 .arg(I.RightIndent).arg(I.SpaceBefore).arg(I.SpaceAfter).arg(I.LineSpacing).arg(I.LineSpacingType)
                 .arg(Color(I.Background)).arg(I.BiDiMode == rvbdRightToLeft ? 1 : 0);
        if (Keep & kFontDetail)
            L += QStringLiteral("[bd%1 %2 %3 %4] ").arg(I.Border.Style).arg(I.Border.Width).arg(I.Border.VisibleSides).arg(Color(I.Border.Color));
    }
    if (P.ListNo >= 0 && (Keep & kListKind)) {
        const TRVListInfo& List = S.ListStyles[size_t(P.ListNo)];
        // A level past the end of the style's list gets a default level instead of a read out of
        // bounds; ListNo itself must name an existing style.
        const TRVListLevel V = size_t(P.ListLevel) < List.Levels.size() ? List.Levels[size_t(P.ListLevel)] : TRVListLevel();
        L += QStringLiteral("(list %1 %2").arg(V.IsNumbered() ? "num" : "bullet").arg(P.ListLevel);
        if (Keep & kListDetail) L += QStringLiteral(" t%1 s%2").arg(V.ListType).arg(V.IsNumbered() ? P.ListStart : -1);
        L += QStringLiteral(") ");
    }
    Out << L + Items;
}

inline void Table(const TRVStyle& S, const TRVTableData& T, unsigned Keep, QStringList& Out, int Depth) {
    const QString L(Depth * 2, u' ');
    if (Keep & kCellText) {
        // Each cell as one line of its paragraphs' text, nested tables included.
        for (const TRVCellData& C : T.Cells) {
            const QString Text = CellText(C.Body);
            if (!Text.isEmpty()) Out << L + QStringLiteral("cell ") + Text;
        }
        return;
    }
    QString H = L + QStringLiteral("table %1x%2").arg(T.Rows).arg(T.Cols);
    if (Keep & kTableProps)
        H += QStringLiteral(" b%1 %2 cb%3 %4 w%5 %6 al%7 h%8").arg(T.Info.BorderWidth).arg(Color(T.Info.BorderColor))
                 .arg(T.Info.CellBorderWidth).arg(Color(T.Info.CellBorderColor)).arg(T.Info.Width).arg(Color(T.Info.Color))
                 .arg(T.Info.Alignment).arg(T.Info.HeadingRows);
    if (Keep & kTableProps) {
        // Widths belong to columns: each column's first.
        std::vector<int> W(size_t(T.Cols), 0);
        // The first non-zero width of a cell one column wide counts. A column with only spanning
        // or zero-width cells prints 0.
        for (const TRVCellData& C : T.Cells)
            if (C.ColSpan == 1 && C.Col < T.Cols && !W[size_t(C.Col)]) W[size_t(C.Col)] = C.Info.Width;
        H += QStringLiteral(" cols");
        for (int V : W) H += QStringLiteral(" %1").arg(V);
    }
    Out << H;
    for (const TRVCellData& C : T.Cells) {
        // Position and spans are written here even without kTableProps, so a lost span still
        // shows.
        QString CL = L + QStringLiteral(" cell %1,%2 %3x%4").arg(C.Row).arg(C.Col).arg(C.RowSpan).arg(C.ColSpan);
        if (Keep & kTableProps) CL += QStringLiteral(" %1 va%2").arg(Color(C.Info.Color)).arg(C.Info.VAlign);
        Out << CL;
        Body(S, C.Body, Keep, Out, Depth + 1);
    }
}

inline void Body(const TRVStyle& S, const TRVBody& B, unsigned Keep, QStringList& Out, int Depth) {
    for (const TRVBlockData& X : B) {
        if (X.IsTable) Table(S, *X.Table, Keep, Out, Depth);
        else Para(S, X.Para, Keep, Out, Depth);
    }
}

inline QString Dump(const TRVContent& C, unsigned Keep) {
    OpaqueColours = (Keep & kOpaque) != 0;
    QStringList Out;
    Body(C.Style, C.Body, Keep, Out, 0);
    return Out.join(u'\n');
}

} // namespace rvdump
