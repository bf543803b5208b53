/*
 * Repairs, thins out and merges the style lists and block tree of a TRVContent, in place.
 * RVNormalizeContent puts the style lists in order first and then walks the body, where bodies and
 * tables call each other for nested content. The other two functions share a pattern: build an
 * old-to-new number table per style list, then rewrite the numbers in paragraphs and items through
 * it. Both rely on next-style links that are in range; RVAdoptStyles normalizes for itself,
 * RVDeleteUnusedStyles expects it done.
 */
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVDocument.h"

#include <algorithm>
#include <set>

namespace {
struct TRVNormalizer {
    const TRVStyle& Style;
    bool Changed = false;

    void Fix(int& V, int Good) { if (V != Good) { V = Good; Changed = true; } }
    void Range(int& V, int Lo, int Hi) { Fix(V, std::clamp(V, Lo, Hi)); }

    void Picture(TRVPictureInfo& P) {
        Range(P.Width, 0, RVMaxPixels); Range(P.Height, 0, RVMaxPixels);
        Range(P.SpacingH, 0, 200); Range(P.SpacingV, 0, 200); Range(P.BorderWidth, 0, 100);
        Range(P.VAlign, 0, rvvaAbsMiddle);
    }

    // Characters that would upset the document's structure: QTextCursor::insertText starts a new
    // block at line ends, U+2029 and Qt's frame marks U+FDD0 and U+FDD1, and U+FFFC stands for an
    // inline object. U+2028 is not among them and stays as a line break.
    static bool Removed(char16_t C) {
        return C == u'\n' || C == u'\r' || C == 0x2029 || C == 0xFFFC || C == 0 || C == 0xFDD0 || C == 0xFDD1;
    }

    void Text(QString& S) {
        // Most texts hold none of these: looked for without touching the string.
        const QChar* D = S.constData();
        qsizetype First = 0;
        while (First < S.size() && !Removed(D[First].unicode())) ++First;
        for (qsizetype i = First; i < S.size(); ++i) {
            const char16_t C = S[i].unicode();
            if (C == u'\n' || C == u'\r' || C == 0x2029 || C == 0xFFFC || C == 0 || C == 0xFDD0 || C == 0xFDD1) {
                // Stepping back re-examines the character that slid into the gap: of "a", two line
                // feeds and "b", both feeds go and "ab" is left.
                S.remove(i--, 1);
                Changed = true;
            }
        }
    }

    void Para(TRVParaData& P) {
        Fix(P.ParaNo, Style.ValidParaNo(P.ParaNo));
        // A list without levels counts as no list, which keeps the upper bound of the level clamp
        // below at 0 or more. With 3 levels, level 5 becomes 2.
        if (P.ListNo != -1 && (!Style.IsValidListNo(P.ListNo) || Style.ListStyles[size_t(P.ListNo)].Levels.empty()))
            Fix(P.ListNo, -1);
        if (P.ListNo == -1) {
            Fix(P.ListLevel, 0);
            Fix(P.ListStart, -1);
        } else {
            Fix(P.ListLevel, std::clamp(P.ListLevel, 0, int(Style.ListStyles[size_t(P.ListNo)].Levels.size()) - 1));
        }
        if (P.IsLine && !P.Items.empty()) { P.Items.clear(); Changed = true; }
        for (size_t i = 0; i < P.Items.size(); ++i) {
            TRVItemData& It = P.Items[i];
            Fix(It.StyleNo, Style.ValidTextNo(It.StyleNo));
            if (It.Kind == rvikPicture || It.Kind == rvikHotspot) Picture(It.Picture);
            if (It.Kind == rvikText) {
                Text(It.Text);
                // At index 0 the unsigned i wraps around and the loop's ++i brings it back to 0,
                // so the item that moved up is still checked.
                if (It.Text.isEmpty()) { P.Items.erase(P.Items.begin() + qsizetype(i--)); Changed = true; }
            }
        }
    }

    // Depth is the number of tables around this body. With the limit of 32, tables at depths 0 to
    // 31 stay and one at depth 32 is dissolved. A block marked as a table but holding none
    // disappears.
    void Body(TRVBody& B, int Depth) {
        for (size_t i = 0; i < B.size(); ++i) {
            if (!B[i].IsTable) { Para(B[i].Para); continue; }
            if (!B[i].Table || Depth >= RVMaxTableNesting) {
                // Too deep: the cells' paragraphs take the table's place.
                TRVBody Flat;
                if (B[i].Table)
                    for (TRVCellData& C : B[i].Table->Cells)
                        for (TRVBlockData& X : C.Body) Flat.push_back(std::move(X));
                B.erase(B.begin() + qsizetype(i));
                B.insert(B.begin() + qsizetype(i), Flat.begin(), Flat.end());
                Changed = true;
                // The same index is visited again, because the blocks moved up may be tables
                // themselves and are then dissolved at this same depth.
                --i;
                continue;
            }
            Table(*B[i].Table, Depth + 1);
        }
        if (B.empty()) { B.emplace_back(); Changed = true; }
    }

    // Rebuilds the cell list so that every grid position is covered exactly once. Where two cells
    // claim a position, the one earlier in Cells keeps it; a later cell that starts there is
    // dropped with its content.
    void Table(TRVTableData& T, int Depth) {
        if (T.Rows < 1) { T.Rows = 1; Changed = true; }
        if (T.Cols < 1) { T.Cols = 1; Changed = true; }
        Fix(T.Info.HeadingRows, std::clamp(T.Info.HeadingRows, 0, T.Rows));
        TRVTableInfo& I = T.Info;
        Range(I.BorderWidth, 0, 100); Range(I.CellBorderWidth, 0, 100); Range(I.CellSpacing, -1, 100);
        Range(I.CellPadding, 0, 200); Range(I.Width, -100, RVMaxPixels); Range(I.Alignment, 0, 2);
        Range(I.VisibleSides, 0, 15);
        Range(I.BorderStyle, 0, 4); Range(I.CellBorderStyle, 0, 4); Range(I.BorderHSpacing, -100, 100);
        Range(I.BorderVSpacing, -100, 100); Range(I.Opacity, 0, 100000); Range(I.RowBandSize, 1, 1000);
        Range(I.ColBandSize, 1, 1000);
        // The marker value lies outside the range, so it is tested first; clamping would turn it
        // into -1 and lose its meaning.
        if (I.CellVSpacing != RVSameAsHorizontal) Range(I.CellVSpacing, -1, 100);
        if (I.CellVPadding != RVSameAsHorizontal) Range(I.CellVPadding, 0, 200);
        std::vector<char> Used(size_t(T.Rows) * size_t(T.Cols), 0);
        std::vector<TRVCellData> Kept;
        for (TRVCellData& C : T.Cells) {
            if (C.Row < 0 || C.Row >= T.Rows || C.Col < 0 || C.Col >= T.Cols || Used[size_t(C.Row) * T.Cols + C.Col]) {
                Changed = true;
                continue;
            }
            // In a 4-row table a cell at row 2 with RowSpan 5 gets 2. Row and Col were checked
            // above, so the upper bounds are at least 1.
            Fix(C.RowSpan, std::clamp(C.RowSpan, 1, T.Rows - C.Row));
            Fix(C.ColSpan, std::clamp(C.ColSpan, 1, T.Cols - C.Col));
            // A span over a taken position shrinks to one cell.
            bool Free = true;
            for (int r = C.Row; r < C.Row + C.RowSpan && Free; ++r)
                for (int c = C.Col; c < C.Col + C.ColSpan; ++c)
                    if (Used[size_t(r) * T.Cols + c]) { Free = false; break; }
            // Both spans drop to 1 even if one direction alone collides. The cell's own position
            // was found free above, so a single cell fits.
            if (!Free) { Fix(C.RowSpan, 1); Fix(C.ColSpan, 1); }
            for (int r = C.Row; r < C.Row + C.RowSpan; ++r)
                for (int c = C.Col; c < C.Col + C.ColSpan; ++c) Used[size_t(r) * T.Cols + c] = 1;
            Kept.push_back(std::move(C));
        }
        for (int r = 0; r < T.Rows; ++r)
            for (int c = 0; c < T.Cols; ++c)
                if (!Used[size_t(r) * T.Cols + c]) {
                    // The new cell's body is still empty; the Body call in the last loop gives it
                    // its paragraph.
                    TRVCellData C;
                    C.Row = r;
                    C.Col = c;
                    Kept.push_back(std::move(C));
                    Changed = true;
                }
        auto Before = [](const TRVCellData& A, const TRVCellData& B) {
            return A.Row != B.Row ? A.Row < B.Row : A.Col < B.Col;
        };
        if (!std::is_sorted(Kept.begin(), Kept.end(), Before)) {
            std::sort(Kept.begin(), Kept.end(), Before);
            Changed = true;
        }
        T.Cells = std::move(Kept);
        for (TRVCellData& C : T.Cells) {
            Range(C.Info.VAlign, 0, 3); Range(C.Info.Width, -100, RVMaxPixels); Range(C.Info.VisibleSides, 0, 15);
            Range(C.Info.BestHeight, 0, RVMaxPixels); Range(C.Info.Opacity, 0, 100000); Range(C.Info.Rotation, 0, 3);
            Range(C.Info.RowVAlign, 0, 2);
            Body(C.Body, Depth);
        }
    }
};

// Calls Fn for the paragraphs in tree order, at whatever nesting depth. Tables are held by
// shared_ptr, so changes made by Fn also show in copies of the tree that share them.
template <class F>
void RVContentEachPara(TRVBody& B, F&& Fn) {
    for (TRVBlockData& X : B) {
        if (!X.IsTable) Fn(X.Para);
        else if (X.Table)
            for (TRVCellData& C : X.Table->Cells) RVContentEachPara(C.Body, Fn);
    }
}
} // namespace

bool RVNormalizeContent(TRVContent& C) {
    bool StyleChanged = false;
    if (C.Style.TextStyles.empty()) { C.Style.TextStyles.emplace_back(); StyleChanged = true; }
    if (C.Style.ParaStyles.empty()) { C.Style.ParaStyles.emplace_back(); StyleChanged = true; }
    auto Range = [&StyleChanged](int& V, int Lo, int Hi) {
        const int G = std::clamp(V, Lo, Hi);
        if (G != V) { V = G; StyleChanged = true; }
    };
    for (TFontInfo& F : C.Style.TextStyles) {
        if (F.NextStyleNo < -1 || F.NextStyleNo >= int(C.Style.TextStyles.size())) { F.NextStyleNo = -1; StyleChanged = true; }
        Range(F.SizeHalfPoints, 1, 3276); Range(F.VShift, -100, 100); Range(F.CharScale, 1, 600);
        Range(F.CharSpacing, -2000, 2000); Range(F.UnderlineType, 0, rvutThickDashDotDotted);
    }
    for (TParaInfo& P : C.Style.ParaStyles) {
        Range(P.Alignment, 0, rvaJustify); Range(P.FirstIndent, -RVMaxPixels, RVMaxPixels);
        Range(P.LeftIndent, -RVMaxPixels, RVMaxPixels); Range(P.RightIndent, -RVMaxPixels, RVMaxPixels);
        Range(P.SpaceBefore, 0, 2000); Range(P.SpaceAfter, 0, 2000); Range(P.LineSpacing, 0, 2000);
        Range(P.LineSpacingType, 0, rvlsLineHeightExact); Range(P.BiDiMode, 0, rvbdRightToLeft);
        Range(P.Border.Width, 0, 100);
    }
    for (TRVListInfo& L : C.Style.ListStyles)
        for (TRVListLevel& V : L.Levels) {
            Range(V.LeftIndent, -RVMaxPixels, RVMaxPixels); Range(V.FirstIndent, -RVMaxPixels, RVMaxPixels);
            Range(V.MarkerIndent, -RVMaxPixels, RVMaxPixels); Range(V.FontSizeHalfPoints, 1, 3276);
        }
    for (TParaInfo& P : C.Style.ParaStyles)
        if (P.NextParaNo < -1 || P.NextParaNo >= int(C.Style.ParaStyles.size())) { P.NextParaNo = -1; StyleChanged = true; }
    // Must come before N.Body, which clamps list levels to the number of levels left here.
    for (TRVListInfo& L : C.Style.ListStyles)
        if (L.Levels.size() > size_t(TRVListInfo::MaxLevels)) { L.Levels.resize(TRVListInfo::MaxLevels); StyleChanged = true; }
    TRVNormalizer N{C.Style};
    N.Body(C.Body, 0);
    return !(N.Changed || StyleChanged);
}

// Needs at least one text and one paragraph style and next-style numbers in range, as
// RVNormalizeContent leaves them. A false flag keeps that whole list, so its numbers map to
// themselves.
void RVDeleteUnusedStyles(TRVContent& C, bool TextStyles, bool ParaStyles, bool ListStyles) {
    TRVStyle& S = C.Style;
    std::vector<char> UT(S.TextStyles.size(), 0), UP(S.ParaStyles.size(), 0), UL(S.ListStyles.size(), 0);
    RVContentEachPara(C.Body, [&](TRVParaData& P) {
        // The cast turns a negative number into a huge one, so one comparison rejects both ends.
        if (size_t(P.ParaNo) < UP.size()) UP[size_t(P.ParaNo)] = 1;
        if (P.ListNo >= 0 && size_t(P.ListNo) < UL.size()) UL[size_t(P.ListNo)] = 1;
        for (const TRVItemData& It : P.Items)
            if (size_t(It.StyleNo) < UT.size()) UT[size_t(It.StyleNo)] = 1;
    });
    // Style 0 is the target for numbers that match nothing, and TRVDocument::InsertBody gives text
    // style 0 to empty paragraphs.
    UT[0] = 1;
    UP[0] = 1;
    for (size_t i = 0; i < UT.size(); ++i) if (S.TextStyles[i].Standard || !TextStyles) UT[i] = 1;
    for (size_t i = 0; i < UP.size(); ++i) if (S.ParaStyles[i].Standard || !ParaStyles) UP[i] = 1;
    for (size_t i = 0; i < UL.size(); ++i) if (S.ListStyles[i].Standard || !ListStyles) UL[i] = 1;
    // The style typed after a paragraph end stays with the style that names it.
    for (bool Grew = true; Grew;) {
        // Repeats because links may point backwards: if the used style 1 names 4 and 4 names 2,
        // this pass marks both, and the next one follows what 2 names. A repeat needs a newly
        // marked style, so circular links end too.
        Grew = false;
        for (size_t i = 0; i < UT.size(); ++i) {
            const int N = S.TextStyles[i].NextStyleNo;
            if (UT[i] && N >= 0 && size_t(N) < UT.size() && !UT[size_t(N)]) { UT[size_t(N)] = 1; Grew = true; }
        }
        for (size_t i = 0; i < UP.size(); ++i) {
            const int N = S.ParaStyles[i].NextParaNo;
            if (UP[i] && N >= 0 && size_t(N) < UP.size() && !UP[size_t(N)]) { UP[size_t(N)] = 1; Grew = true; }
        }
    }
    // Used flags 1, 0, 1, 1 give 0, -1, 1, 2: kept styles close up in their old order and -1 marks
    // a removed one.
    auto Map = [](const std::vector<char>& Used) {
        std::vector<int> M(Used.size(), -1);
        int K = 0;
        for (size_t i = 0; i < Used.size(); ++i) if (Used[i]) M[i] = K++;
        return M;
    };
    const std::vector<int> MT = Map(UT), MP = Map(UP), ML = Map(UL);
    auto Compact = [](auto& List, const std::vector<int>& M) {
        std::remove_reference_t<decltype(List)> Out;
        for (size_t i = 0; i < List.size(); ++i) if (M[i] >= 0) Out.push_back(List[i]);
        List = std::move(Out);
    };
    Compact(S.TextStyles, MT);
    Compact(S.ParaStyles, MP);
    Compact(S.ListStyles, ML);
    // The kept styles still hold old numbers here. Their targets were marked above, so these
    // lookups do not give -1.
    for (TFontInfo& F : S.TextStyles) if (F.NextStyleNo >= 0) F.NextStyleNo = MT[size_t(F.NextStyleNo)];
    for (TParaInfo& P : S.ParaStyles) if (P.NextParaNo >= 0) P.NextParaNo = MP[size_t(P.NextParaNo)];
    RVContentEachPara(C.Body, [&](TRVParaData& P) {
        P.ParaNo = size_t(P.ParaNo) < MP.size() ? std::max(0, MP[size_t(P.ParaNo)]) : 0;
        if (P.ListNo >= 0) P.ListNo = size_t(P.ListNo) < ML.size() ? ML[size_t(P.ListNo)] : -1;
        for (TRVItemData& It : P.Items)
            It.StyleNo = size_t(It.StyleNo) < MT.size() ? std::max(0, MT[size_t(It.StyleNo)]) : 0;
    });
}

void RVAdoptStyles(TRVStyle& Into, TRVContent& C) {
    RVNormalizeContent(C);
    std::vector<int> MT, MP, ML;
    for (const TFontInfo& F : C.Style.TextStyles) {
        // The lookup uses a copy without the link and the Standard mark: next-style numbers refer
        // to the tree's own list and mean nothing in Into.
        TFontInfo G = F;
        G.NextStyleNo = -1;
        G.Standard = false;
        MT.push_back(Into.FindOrAddTextStyle(G));
    }
    for (const TParaInfo& P : C.Style.ParaStyles) {
        TParaInfo G = P;
        G.NextParaNo = -1;
        G.Standard = false;
        MP.push_back(Into.FindOrAddParaStyle(G));
    }
    for (const TRVListInfo& L : C.Style.ListStyles) ML.push_back(Into.FindOrAddListStyle(L));
    RVContentEachPara(C.Body, [&](TRVParaData& P) {
        // If the tree's paragraph style 1 was found as 7 in Into, MP[1] is 7. Normalizing put the
        // numbers in range, so they index the tables directly.
        P.ParaNo = MP[size_t(P.ParaNo)];
        if (P.ListNo >= 0) P.ListNo = ML[size_t(P.ListNo)];
        for (TRVItemData& It : P.Items) It.StyleNo = MT[size_t(It.StyleNo)];
    });
    C.Style = Into;
}
