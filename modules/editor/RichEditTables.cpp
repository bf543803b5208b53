// The note editor's table commands: inserting a table from the grid
// palette or the insert-table dialog, inserting and deleting rows and
// columns, vertical cell alignment, splitting and merging cells, sorting
// rows; and the table operations they stand on.

#include "modules/editor/RichEditTables.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/RichEditToolbarLayout.h"
#include "modules/editor/TableSort.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVTableSortFrm.h"
#include "modules/editor/dialogs/TableParamDlg.h"
#include "modules/editor/dialogs/TableSplitDlg.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

// ---- table operations ---------------------------------------------------------------

namespace {
// Walks outward through the enclosing frames and returns the nearest one that is a table, or null
// when T lies in no other table. CursorTable climbs nested tables with it, and RichEditTablesDepth
// counts them.
QTextTable* RichEditTablesParent(QTextTable* T) {
    for (QTextFrame* F = T->parentFrame(); F; F = F->parentFrame())
        if (auto* P = qobject_cast<QTextTable*>(F)) return P;
    return nullptr;
}

// Zero outside any table, 1 in a table at the top level, 2 in a table inside one of its cells.
// InsertNewTable passes it to InsertBody as the nesting level.
int RichEditTablesDepth(const QTextCursor& C) {
    int Depth = 0;
    for (QTextTable* T = C.currentTable(); T; T = RichEditTablesParent(T)) ++Depth;
    return Depth;
}

// Row by row, then by column within a row. RVTableMergeCells joins cell texts in the order of
// Cells, so an operation that adds or turns cells sorts them again before it ends.
void RichEditTablesSortCells(TRVTableData& T) {
    std::sort(T.Cells.begin(), T.Cells.end(), [](const TRVCellData& A, const TRVCellData& B) {
        return A.Row != B.Row ? A.Row < B.Row : A.Col < B.Col;
    });
}

// Rows become columns: the column operations are the row operations on
// the transposed table.
void RichEditTablesTranspose(TRVTableData& T) {
    // HeadingRows is not touched here, though while the table is turned Rows holds the number of
    // columns. Code that clamps the heading in that state has to put it back afterwards.
    std::swap(T.Rows, T.Cols);
    for (TRVCellData& C : T.Cells) {
        std::swap(C.Row, C.Col);
        std::swap(C.RowSpan, C.ColSpan);
    }
    // After the swap the cells are still in the order of the old rows, which is column order for
    // the turned table.
    RichEditTablesSortCells(T);
}

// The owner (index into Cells) of every position, -1 where none.
std::vector<int> RichEditTablesGrid(const TRVTableData& T) {
    // Position r, c is at r * Cols + c. The indices hold as long as Cells is neither sorted nor
    // rebuilt, so the grid must be made again after such a change.
    std::vector<int> G(size_t(T.Rows) * size_t(T.Cols), -1);
    for (size_t i = 0; i < T.Cells.size(); ++i) {
        const TRVCellData& C = T.Cells[i];
        // A span that runs past the last row or column is cut at the edge, so it cannot write
        // outside the grid.
        for (int r = C.Row; r < std::min(T.Rows, C.Row + C.RowSpan); ++r)
            for (int c = C.Col; c < std::min(T.Cols, C.Col + C.ColSpan); ++c) G[size_t(r) * T.Cols + c] = int(i);
    }
    return G;
}

// No blocks at all, or one paragraph without items. A single nested table counts as content, and
// so do two blank paragraphs. The merge uses this to keep blank cells from adding blank lines.
bool RichEditTablesEmptyBody(const TRVBody& B) {
    return B.empty() || (B.size() == 1 && !B[0].IsTable && B[0].Para.Items.empty());
}

void RichEditTablesClampHeading(TRVTableData& T) {
    T.Info.HeadingRows = std::clamp(T.Info.HeadingRows, 0, T.Rows);
}
} // namespace

// Inserts Count rows before row Pos, with Pos equal to Rows appending them. Like is a row in the
// old numbering, whose cells are the pattern for the new ones. The table needs at least one row,
// or there is no row for Like to name.
void RVTableInsertRows(TRVTableData& T, int Pos, int Count, int Like) {
    if (Count < 1) return;
    Pos = std::clamp(Pos, 0, T.Rows);
    Like = std::clamp(Like, 0, T.Rows - 1);
    // Taken before the rows move, because Like counts in the old numbering. Its indices stay good
    // through the loops below, which change cells in place and collect the new ones in Added.
    const std::vector<int> Old = RichEditTablesGrid(T);
    const int OldCols = T.Cols;
    for (TRVCellData& C : T.Cells) {
        // With Pos 2 and Count 1, a cell at row 2 moves to row 3. One at row 1 with a span of 2
        // crosses the place and grows to 3. One at row 1 with a span of 1 ends just above the
        // place and stays as it is.
        if (C.Row >= Pos)
            C.Row += Count;
        else if (C.Row + C.RowSpan > Pos)
            C.RowSpan += Count; // spans the place
    }
    T.Rows += Count;
    // The second grid is in the new numbering and shows which positions of the new rows are
    // already covered by the cells that grew. New cells are made just for the gaps.
    const std::vector<int> Grid = RichEditTablesGrid(T);
    std::vector<TRVCellData> Added;
    for (int r = Pos; r < Pos + Count; ++r)
        for (int c = 0; c < OldCols;) {
            if (Grid[size_t(r) * T.Cols + c] >= 0) {
                ++c;
                continue;
            }
            // The new cell takes the properties and the width of Like's cell.
            const int Src = Old.empty() ? -1 : Old[size_t(Like) * OldCols + c];
            TRVCellData N;
            N.Row = r;
            N.Col = c;
            // One default block, so the cell has a paragraph for the cursor to stand in.
            N.Body.emplace_back();
            if (Src >= 0) {
                const TRVCellData& S = T.Cells[size_t(Src)];
                N.Info = S.Info;
                // The width of the pattern is taken over where its cell begins in this very
                // column. If a grown cell covers its left part, the rest is filled with cells one
                // column wide.
                int Span = S.Col == c ? S.ColSpan : 1;
                // Cuts the span at the first position already taken or past the edge. A pattern 3
                // wide at column 0 with column 2 taken gives Span 2, which also ends the loop.
                for (int k = 1; k < Span; ++k)
                    if (c + k >= OldCols || Grid[size_t(r) * T.Cols + c + k] >= 0) Span = k;
                N.ColSpan = Span;
            }
            c += N.ColSpan;
            Added.push_back(std::move(N));
        }
    for (TRVCellData& N : Added) T.Cells.push_back(std::move(N));
    RichEditTablesSortCells(T);
}

void RVTableInsertCols(TRVTableData& T, int Pos, int Count, int Like) {
    // The heading needs no saving here, unlike in RVTableRemoveCols, because RVTableInsertRows
    // neither reads nor clamps HeadingRows.
    RichEditTablesTranspose(T);
    RVTableInsertRows(T, Pos, Count, Like);
    RichEditTablesTranspose(T);
}

// Removes the rows from Pos up to but not including Pos + Count, cut to the table. A cell wholly
// inside goes with its content, and one that reaches outside keeps its content and loses the rows
// removed.
void RVTableRemoveRows(TRVTableData& T, int Pos, int Count) {
    Pos = std::clamp(Pos, 0, T.Rows);
    Count = std::clamp(Count, 0, T.Rows - Pos);
    if (Count == 0) return;
    const int End = Pos + Count;
    std::vector<TRVCellData> Kept;
    for (TRVCellData& C : T.Cells) {
        const int Top = C.Row, Bottom = C.Row + C.RowSpan;
        // The number of the cell's rows that fall in the removed range, 0 when it lies entirely
        // above or below.
        const int Overlap = std::max(0, std::min(Bottom, End) - std::max(Top, Pos));
        if (Overlap == C.RowSpan) continue;
        C.RowSpan -= Overlap;
        // A cell above the range stays, one below moves up, and one that began inside now begins
        // at Pos. Removing rows 1 and 2 turns a cell at row 2 with a span of 3 into one at row 1
        // with a span of 2.
        C.Row = Top < Pos ? Top : Top >= End ? Top - Count : Pos;
        Kept.push_back(std::move(C));
    }
    T.Cells = std::move(Kept);
    T.Rows -= Count;
    RichEditTablesClampHeading(T);
    RichEditTablesSortCells(T);
}

void RVTableRemoveCols(TRVTableData& T, int Pos, int Count) {
    // RVTableRemoveRows clamps the heading to Rows, which is the column count while the table is
    // turned. With 5 rows, 3 of them heading, and 3 columns, removing a column would leave 2
    // heading rows, so the old number is kept and restored.
    const int Heading = T.Info.HeadingRows;
    RichEditTablesTranspose(T);
    RVTableRemoveRows(T, Pos, Count);
    RichEditTablesTranspose(T);
    T.Info.HeadingRows = std::clamp(Heading, 0, T.Rows);
}

// Joins the cells of the rectangle into the one that begins at Row, Col, and does nothing if no
// cell begins there. A cell belongs to the rectangle by its first position alone, so the rectangle
// must not cut through a merged cell. CanMergeTableCells and NormalizeTableRect see to that for
// the callers.
void RVTableMergeCells(TRVTableData& T, int Row, int Col, int Rows, int Cols) {
    TRVCellData* Target = nullptr;
    for (TRVCellData& C : T.Cells)
        if (C.Row == Row && C.Col == Col) Target = &C;
    if (!Target) return;
    // Target stays usable through both loops because Cells is not resized until Kept replaces it
    // at the end.
    TRVBody Body = std::move(Target->Body);
    std::vector<TRVCellData> Kept;
    for (TRVCellData& C : T.Cells) {
        const bool Inside = C.Row >= Row && C.Row < Row + Rows && C.Col >= Col && C.Col < Col + Cols;
        if (&C == Target || !Inside) continue;
        if (RichEditTablesEmptyBody(C.Body)) continue;
        // Content replaces a blank body instead of following it, so no blank line is left in
        // front. Cells with "A", nothing and "B" give the two paragraphs A and B.
        if (RichEditTablesEmptyBody(Body))
            Body = std::move(C.Body);
        else
            for (TRVBlockData& B : C.Body) Body.push_back(std::move(B));
    }
    // The merged cell keeps the properties of the top left cell, and those of the others are
    // dropped.
    TRVCellData Merged = std::move(*Target);
    Merged.Body = std::move(Body);
    Merged.RowSpan = Rows;
    Merged.ColSpan = Cols;
    for (TRVCellData& C : T.Cells) {
        // The target's numbers can still be read after the move, since moving an int copies it.
        // Putting the merged cell in at this point keeps the order of Cells.
        if (C.Row == Row && C.Col == Col) {
            Kept.push_back(std::move(Merged));
            continue;
        }
        const bool Inside = C.Row >= Row && C.Row < Row + Rows && C.Col >= Col && C.Col < Col + Cols;
        if (!Inside) Kept.push_back(std::move(C));
    }
    T.Cells = std::move(Kept);
}

namespace {
// Splits the cell at R, C into N cells side by side, each as high as it.
// Returns the pieces' columns and widths.
std::vector<std::pair<int, int>> RichEditTablesSplitCols(TRVTableData& T, int R, int C, int N) {
    std::vector<std::pair<int, int>> Pieces;
    // Cells are looked up by position each time, because push_back below may move the whole vector
    // and leave an earlier pointer hanging.
    auto Find = [&T](int Row, int Col) -> TRVCellData* {
        for (TRVCellData& X : T.Cells)
            if (X.Row == Row && X.Col == Col) return &X;
        return nullptr;
    };
    TRVCellData* X = Find(R, C);
    if (!X) return Pieces;
    int CS = X->ColSpan;
    if (N > CS) {
        // Too narrow: new columns at its right edge, which every cell
        // reaching that edge grows over.
        const int K = N - CS, B = C + CS;
        // Splitting a cell at column 1, one wide, into 3 gives K 2 and B 2. The cells from column
        // 2 on move to column 4 on, and a cell above that ends at column 2 becomes 3 wide.
        for (TRVCellData& Y : T.Cells) {
            if (Y.Col >= B)
                Y.Col += K;
            else if (Y.Col + Y.ColSpan >= B)
                Y.ColSpan += K;
        }
        T.Cols += K;
        CS = N;
        X = Find(R, C);
    }
    // Copied out of the cell while X is good, as the first push_back may invalidate it.
    const int RS = X->RowSpan;
    const TRVCellInfo Info = X->Info;
    // The leftover columns go to the first pieces, one each: 5 columns in 3 pieces gives 2, 2 and
    // 1. After the widening above CS is at least N, so no piece comes out with zero width.
    const int Base = CS / N, Extra = CS % N;
    int Off = C;
    for (int g = 0; g < N; ++g) {
        const int W = Base + (g < Extra ? 1 : 0);
        if (g == 0) {
            // The first piece is the old cell made narrower, so it keeps the content. The others
            // get its height and properties and a blank body.
            Find(R, C)->ColSpan = W;
        } else {
            TRVCellData P;
            P.Row = R;
            P.Col = Off;
            P.RowSpan = RS;
            P.ColSpan = W;
            P.Info = Info;
            P.Body.emplace_back();
            T.Cells.push_back(std::move(P));
        }
        Pieces.emplace_back(Off, W);
        Off += W;
    }
    RichEditTablesSortCells(T);
    return Pieces;
}
} // namespace

// Row and Col may name any position the cell covers. Cols and Rows are the numbers of pieces
// across and down, and 1 leaves that direction alone. A position outside the table, or one no cell
// owns, changes nothing.
void RVTableSplitCell(TRVTableData& T, int Row, int Col, int Cols, int Rows) {
    const std::vector<int> Grid = RichEditTablesGrid(T);
    if (Row < 0 || Row >= T.Rows || Col < 0 || Col >= T.Cols) return;
    const int Owner = Grid[size_t(Row) * T.Cols + Col];
    if (Owner < 0) return;
    // Kept as numbers, because the split appends and sorts, after which Owner may point to another
    // cell.
    const int R = T.Cells[size_t(Owner)].Row, C = T.Cells[size_t(Owner)].Col;
    std::vector<std::pair<int, int>> Pieces;
    if (Cols > 1)
        Pieces = RichEditTablesSplitCols(T, R, C, Cols);
    else
        Pieces.emplace_back(C, T.Cells[size_t(Owner)].ColSpan);
    if (Rows <= 1) return;
    // Each piece into rows: the same on the transposed table.
    RichEditTablesTranspose(T);
    // On the turned table a piece's column is its row, and R is its column. In splitting one plain
    // cell into 2 columns and 3 rows, the first piece adds the two missing rows and the second
    // grows over them, so its own split adds none.
    for (const auto& P : Pieces) RichEditTablesSplitCols(T, P.first, R, Rows);
    RichEditTablesTranspose(T);
}

// Takes out rows and columns in which no cell begins, such as those left behind when all cells of
// two rows are merged. They hold nothing of their own, so just the spans across them shrink. The
// first pass does the rows, the second the columns on the turned table.
void RVTableDeleteEmptyRowsAndCols(TRVTableData& T) {
    for (int Pass = 0; Pass < 2; ++Pass) {
        // From the bottom up, so that a removal does not renumber rows still to be looked at. Row
        // 0 is kept in any case.
        for (int r = T.Rows - 1; r > 0; --r) {
            bool Starts = false;
            for (const TRVCellData& C : T.Cells) Starts = Starts || C.Row == r;
            if (Starts) continue;
            for (TRVCellData& C : T.Cells) {
                // No cell begins at r here, so one that reaches it began above it and has a span
                // of at least 2, which stays at least 1.
                if (C.Row > r)
                    --C.Row;
                else if (C.Row + C.RowSpan > r)
                    --C.RowSpan;
            }
            --T.Rows;
        }
        const int Heading = T.Info.HeadingRows;
        RichEditTablesTranspose(T);
        T.Info.HeadingRows = Heading;
    }
    // Clamped after the second turn, when Rows is again the number of rows.
    RichEditTablesClampHeading(T);
}

void RemoveTable(QTextTable* Table) {
    QTextDocument* D = Table->document();
    // One before the first cell's text is the position in front of the table itself. Together with
    // the position after its last one, this selects the table with its frame and not merely the
    // text in its cells.
    const int Pos = Table->firstPosition() - 1;
    // The removal joins the paragraphs before and after the table; the one
    // after gets its own block back with its formats.
    const QTextBlock After = D->findBlock(Table->lastPosition() + 1);
    // The formats are read before the removal, as the block they belong to is gone after it.
    const QTextBlockFormat BF = After.blockFormat();
    const QTextCharFormat CF = After.charFormat();
    QTextCursor C(D);
    C.setPosition(Pos);
    C.setPosition(Table->lastPosition() + 1, QTextCursor::KeepAnchor);
    C.removeSelectedText();
    C.insertBlock(BF, CF);
}

// Returns the innermost table that holds both ends of the selection, or null, in which case Sel is
// not written. Sel may be null when just the table is wanted. Without a selection the rectangle is
// the cursor's cell with its spans.
QTextTable* CursorTable(const QTextCursor& C, TTableSelection* Sel) {
    // This table is found from the cursor's position alone. The anchor may be outside it, for
    // example in the outer table when the cursor is in a nested one, and the loop below climbs
    // until the anchor is inside too.
    QTextTable* T = C.currentTable();
    const int A = C.anchor(), P = C.position();
    // The table whose cells hold both ends of the selection.
    while (T && !T->cellAt(A).isValid()) T = RichEditTablesParent(T);
    if (!T) return nullptr;
    if (!Sel) return T;
    const QTextTableCell CA = T->cellAt(A), CP = T->cellAt(P);
    TTableSelection S;
    S.Cells = CA != CP;
    // The anchor can be below or to the right of the cursor, so both ends are compared. An anchor
    // at row 2, column 0 and a cursor at row 0, column 1 give top 0, left 0, 3 rows and 2 columns.
    S.TopRow = std::min(CA.row(), CP.row());
    S.LeftCol = std::min(CA.column(), CP.column());
    S.RowCount = std::max(CA.row() + CA.rowSpan(), CP.row() + CP.rowSpan()) - S.TopRow;
    S.ColCount = std::max(CA.column() + CA.columnSpan(), CP.column() + CP.columnSpan()) - S.LeftCol;
    // A single cell's rectangle is already exact. Two corners may cut through merged cells between
    // them.
    if (S.Cells) NormalizeTableRect(T, S);
    *Sel = S;
    return T;
}

// Grows the rectangle until no cell crosses its edge. It must lie within the table on entry, since
// each position is read as a real cell. It ends because the rectangle just grows and cells do not
// reach past the table.
void NormalizeTableRect(QTextTable* Table, TTableSelection& Sel) {
    bool Grown = true;
    // One round may not be enough: a cell taken in at one edge can bring in another that sticks
    // out further, and growth upwards or to the left adds positions the loops have already passed.
    while (Grown) {
        Grown = false;
        for (int r = Sel.TopRow; r < Sel.TopRow + Sel.RowCount; ++r)
            for (int c = Sel.LeftCol; c < Sel.LeftCol + Sel.ColCount; ++c) {
                const QTextTableCell X = Table->cellAt(r, c);
                const int Top = std::min(Sel.TopRow, X.row()), Left = std::min(Sel.LeftCol, X.column());
                const int Bottom = std::max(Sel.TopRow + Sel.RowCount, X.row() + X.rowSpan());
                const int Right = std::max(Sel.LeftCol + Sel.ColCount, X.column() + X.columnSpan());
                if (Top != Sel.TopRow || Left != Sel.LeftCol || Bottom != Sel.TopRow + Sel.RowCount ||
                    Right != Sel.LeftCol + Sel.ColCount) {
                    Sel.TopRow = Top;
                    Sel.LeftCol = Left;
                    Sel.RowCount = Bottom - Top;
                    Sel.ColCount = Right - Left;
                    Grown = true;
                }
            }
    }
}

int TableCellsInRect(QTextTable* Table, const TTableSelection& Sel) {
    int N = 0;
    for (int r = Sel.TopRow; r < Sel.TopRow + Sel.RowCount; ++r)
        for (int c = Sel.LeftCol; c < Sel.LeftCol + Sel.ColCount; ++c) {
            const QTextTableCell X = Table->cellAt(r, c);
            // A merged cell answers for all the positions it covers, so it is counted at its first
            // one. A 2 by 2 rectangle whose upper row is merged counts as 3.
            if (X.isValid() && X.row() == r && X.column() == c) ++N;
        }
    return N;
}

// True when growing a copy of the rectangle changes nothing, so that it cuts no merged cell, and
// it holds more than one cell. A lone merged cell is therefore refused.
bool CanMergeTableCells(QTextTable* Table, const TTableSelection& Sel) {
    if (Sel.RowCount < 1 || Sel.ColCount < 1) return false;
    TTableSelection N = Sel;
    NormalizeTableRect(Table, N);
    return N.TopRow == Sel.TopRow && N.LeftCol == Sel.LeftCol && N.RowCount == Sel.RowCount &&
           N.ColCount == Sel.ColCount && TableCellsInRect(Table, Sel) > 1;
}

// Replaces the selection, if there is one, with a new table and puts the cursor in its first cell.
// Null means bad arguments or that no table was found at the place. Width is applied both to the
// table and to each cell.
QTextTable* InsertNewTable(TRichViewEdit* Editor, int Rows, int Cols, const TNewTableWidth& Width) {
    if (!Editor || Rows < 1 || Cols < 1) return nullptr;
    auto D = std::make_shared<TRVTableData>();
    D->Rows = Rows;
    D->Cols = Cols;
    D->Info.BorderWidth = 0;
    D->Info.CellBorderWidth = 1;
    D->Info.CellSpacing = -1;
    D->Info.CellVSpacing = -1;
    D->Info.BorderHSpacing = 0;
    D->Info.BorderVSpacing = 0;
    D->Info.CellBorderStyle = rvtbColor;
    D->Info.Width = Width.TableWidth;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            TRVCellData Cell;
            Cell.Row = r;
            Cell.Col = c;
            Cell.Info.Width = Width.CellWidth;
            Cell.Body.emplace_back();
            D->Cells.push_back(std::move(Cell));
        }
    TRVBody Body(1);
    Body[0].IsTable = true;
    Body[0].Table = D;
    Editor->BeginUndoGroup(rvutInsert);
    QTextCursor C = Editor->textCursor();
    if (C.hasSelection()) C.removeSelectedText();
    // Read after the selection is gone, because removing it may move the cursor. The table is
    // looked up from this position below.
    const int Pos = C.position();
    Editor->RVData().InsertBody(C, Body, RichEditTablesDepth(C));
    Editor->EndUndoGroup();
    QTextCursor At(Editor->document());
    // The position in front of a table is not inside it, so the first cell is looked for one
    // further on.
    At.setPosition(Pos + 1);
    QTextTable* T = At.currentTable();
    if (T) Editor->setTextCursor(T->cellAt(0, 0).firstCursorPosition());
    Editor->SetModified(true);
    return T;
}

// ---- the grid palette -----------------------------------------------------------------

TTablePalette::TTablePalette(QWidget* Parent) : QWidget(Parent) {
    // Without tracking, Qt sends mouse moves just while a button is down, and the size under the
    // pointer would not follow it.
    setMouseTracking(true);
    // Sized for the default resolution. Whoever sets PixelsPerInch has to fix the size again, as
    // SetupTables does.
    setFixedSize(sizeHint());
}

int TTablePalette::CellSize(int PixelsPerInch) {
    // 24 pixels at 96 per inch, rounded: 30 at 120 and 36 at 144.
    return int(std::lrint(24.0 * PixelsPerInch / 96.0));
}

QSize TTablePalette::TableTPCalcImageSize(int PixelsPerInch) {
    const int S = CellSize(PixelsPerInch);
    // The 2 extra pixels belong to the last row, which CellRect makes that much taller. The two
    // have to change together.
    return QSize(Cols * S, Rows * S + 2);
}

QSize TTablePalette::sizeHint() const { return TableTPCalcImageSize(PixelsPerInch); }

QRect TTablePalette::CellRect(int Row, int Col) const {
    const int S = CellSize(PixelsPerInch);
    return QRect(Col * S, Row * S, S, Row == Rows - 1 ? S + 2 : S);
}

QString TTablePalette::LabelText() const {
    // On the label row or the button row there is no size to show, so a fixed text takes its
    // place.
    if (HotRow >= GridRows) return GetLangStr(11);
    const bool Hot = HotRow >= 0 && HotCol >= 0;
    // Columns come first, then rows: the cell at row 2, column 3 reads "4 x 3". With nothing under
    // the pointer it is "0 x 0".
    return QStringLiteral("%1 x %2").arg(Hot ? HotCol + 1 : 0).arg(Hot ? HotRow + 1 : 0);
}

void TTablePalette::SetHot(int Row, int Col) {
    // Mouse moves within one cell end here and cause no repaint.
    if (Row == HotRow && Col == HotCol) return;
    HotRow = Row;
    HotCol = Col;
    update();
}

void TTablePalette::DrawTablePaletteCell(QPainter& P, int Row, int Col) const {
    const QPalette& Pal = palette();
    const QRect R = CellRect(Row, Col);
    P.fillRect(R.adjusted(-3, -3, 3, 3).intersected(rect()), Pal.color(QPalette::Base));
    P.setPen(QColor(192, 192, 192));
    if (Row < GridRows) {
        // Lights the whole block from the top left cell to the one under the pointer. With the
        // pointer on the label or button row, no grid cell is lit.
        const bool Lit = HotRow >= 0 && HotRow < GridRows && Col <= HotCol && Row <= HotRow;
        const QRect In = R.adjusted(1, 1, -2, -2);
        P.fillRect(In, Lit ? Pal.color(QPalette::Highlight) : Pal.color(QPalette::Base));
        P.drawRect(In);
        return;
    }
    // The label and button rows are drawn once across, from their last cell.
    if (Col != Cols - 1) return;
    // By the last column the background fills of the row's other cells are done, and they can no
    // longer wipe out the text.
    const QRect Whole(0, R.top(), Cols * R.width(), R.height());
    bool Lit = false;
    QString Text;
    if (Row == GridRows) {
        Lit = HotRow == GridRows;
        Text = LabelText();
    } else {
        Lit = HotRow == Rows - 1;
        Text = GetLangStr(145);
    }
    P.fillRect(Whole, Lit ? Pal.color(QPalette::Highlight) : Pal.color(QPalette::Base));
    if (Row == Rows - 1) P.drawLine(Whole.topLeft(), Whole.topRight());
    P.setPen(Lit ? Pal.color(QPalette::HighlightedText) : Pal.color(QPalette::Text));
    // The leading colons pick the free function. The plain name would find this class's own
    // LabelText, which takes no text.
    P.drawText(Whole, Qt::AlignCenter, ::LabelText(Text));
}

void TTablePalette::paintEvent(QPaintEvent*) {
    QPainter P(this);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) DrawTablePaletteCell(P, r, c);
}

void TTablePalette::mouseMoveEvent(QMouseEvent* E) {
    const int S = CellSize(PixelsPerInch);
    const QPoint P = E->position().toPoint();
    // While a button is held, moves arrive from outside the widget too, and they clear the choice.
    if (!rect().contains(P)) {
        SetHot(-1, -1);
        return;
    }
    // The last row is 2 pixels taller than the others, so at its lower edge the division gives
    // Rows, one too many.
    SetHot(std::min(P.y() / S, Rows - 1), std::min(P.x() / S, Cols - 1));
}

void TTablePalette::mouseReleaseEvent(QMouseEvent* E) {
    // The place of the release counts, not that of the press. Releasing outside the palette clears
    // the cell, and no click is reported.
    mouseMoveEvent(E);
    if (E->button() == Qt::LeftButton && HotRow >= 0 && OnCellClick) OnCellClick(HotRow, HotCol);
}

void TTablePalette::leaveEvent(QEvent*) { SetHot(-1, -1); }

// ---- the frame's commands ---------------------------------------------------------------

namespace {

// The sort dialog, filled from the choice and read back into it on OK.
bool RunTableSortDialog(QWidget* Owner, TRichEditFrame::TTableSortChoice& Ch) {
    TRVAControlPanel& Panel = MainRVAControlPanel();
    Panel.DialogCenterForm = Owner ? Owner->window() : nullptr;
    TfrmRVTableSort D(Owner ? Owner->window() : nullptr, &Panel, DarkStyleActive());
    D.cmbCol->addItems(Ch.Columns);
    // The clamp needs at least one column in the list, which TableSortExecute fills with one entry
    // for each column of the table.
    D.cmbCol->setCurrentIndex(std::clamp(Ch.Column, 0, int(Ch.Columns.size()) - 1));
    D.FirstRow = Ch.FirstRow;
    D.LastRow = Ch.LastRow;
    if (Ch.Heading) D.cbHeading->setChecked(true);
    D.cbHeading->setEnabled(!Ch.HeadingLocked);
    D.UpdateRowsLabel();
    // On cancel the choice is left as it was.
    if (D.ShowModal() != mrOk) return false;
    Ch.Column = D.cmbCol->currentIndex();
    Ch.Heading = D.cbHeading->isChecked();
    Ch.CaseSensitive = D.cbCaseSensitive->isChecked();
    Ch.Order = D.rgOrder->ItemIndex();
    Ch.DataType = D.rgDataType->ItemIndex();
    return true;
}

} // namespace

void TRichEditFrame::SetupTables() {
    auto Make = [this](QAction*& A, const char* Name, int Text) {
        A = new QAction(GetLangStr(Text), this);
        A->setObjectName(QString::fromLatin1(Name));
        // The tag is the negated text number, and TableVAlignExecute and TableModifyExecute read
        // their command back from it. Giving one of those actions another text number means
        // changing the codes there too.
        SetTag(A, -Text);
        addAction(A);
        return A;
    };
    Make(TableInsert, "TableInsert", 145);
    for (QAction* A : {Make(TableAlignTop, "TableAlignTop", 146), Make(TableAlignCenter, "TableAlignCenter", 147),
                       Make(TableAlignBottom, "TableAlignBottom", 148)}) {
        A->setCheckable(true);
        QObject::connect(A, &QAction::triggered, this, [this, A] { TableVAlignExecute(A); });
    }
    for (QAction* A : {Make(TableInsRow, "TableInsRow", 561), Make(TableInsRowBelow, "TableInsRowBelow", 562),
                       Make(TableInsCol, "TableInsCol", 563), Make(TableInsColRight, "TableInsColRight", 564),
                       Make(TableDelRow, "DelRowMI", 151), Make(TableDelCol, "DelColMI", 152)})
        QObject::connect(A, &QAction::triggered, this, [this, A] { TableModifyExecute(A); });
    Make(TableSplitCells, "SplitCellsMI", 153);
    Make(TableMergeCells, "MergeCellsMI", 154);
    Make(TableSort, "TableSortMI", 3776);
    QObject::connect(TableInsert, &QAction::triggered, this, [this] { TableInsertExecute(); });
    QObject::connect(TableSplitCells, &QAction::triggered, this, [this] { TableSplitCellsExecute(); });
    QObject::connect(TableMergeCells, &QAction::triggered, this, [this] { TableMergeCellsExecute(); });
    QObject::connect(TableSort, &QAction::triggered, this, [this] { TableSortExecute(); });

    // The context menu's table entries become the commands themselves.
    const std::pair<const char*, QAction*> Entries[] = {
        {"TableInsRow", TableInsRow}, {"TableInsRowBelow", TableInsRowBelow}, {"TableInsCol", TableInsCol},
        {"TableInsColRight", TableInsColRight}, {"DelRowMI", TableDelRow}, {"DelColMI", TableDelCol},
        {"SplitCellsMI", TableSplitCells}, {"MergeCellsMI", TableMergeCells}, {"TableSortMI", TableSort}};
    for (const auto& [Name, A] : Entries) {
        // The loop runs over a copy of the action list, so changing the menu inside it does no
        // harm. The command goes in before the old entry to take its place. A name the menu does
        // not have is passed over.
        for (QAction* Old : EditPM->actions()) {
            if (Old->objectName() != QLatin1String(Name) || Old == A) continue;
            EditPM->insertAction(Old, A);
            EditPM->removeAction(Old);
            delete Old;
            break;
        }
    }
    for (QAction* A : EditPM->actions())
        if (A->objectName() == QLatin1String("TablePropertMI")) TablePropertMI = A;
    // The cursor may have moved since the last update, so what is shown is worked out each time
    // the menu opens.
    QObject::connect(EditPM, &QMenu::aboutToShow, this, [this] { UpdateTableActions(); });

    // The table button of the toolbar and its copy in the overflow menu.
    auto Palette = [this](QMenu*& Menu, TTablePalette*& P) {
        Menu = new QMenu(GetLangStr(468), this);
        P = new TTablePalette(Menu);
        // Set before the size is fixed, because sizeHint is computed from it.
        P->PixelsPerInch = ScreenPixelsPerInch();
        P->setFixedSize(P->sizeHint());
        auto* W = new QWidgetAction(Menu);
        W->setDefaultWidget(P);
        Menu->addAction(W);
        QMenu* Owner = Menu;
        P->OnCellClick = [this, Owner](int Row, int Col) {
            // The menu goes first, as a click on the last row opens the insert dialog.
            Owner->close();
            TableTPCellClick(Row, Col);
        };
        QObject::connect(Menu, &QMenu::aboutToShow, this, [this, P] {
            TableInsertUpdate();
            P->setEnabled(TableInsert->isEnabled());
            // Clears the size left over from the last time the menu was open.
            P->SetHot(-1, -1);
        });
    };
    Palette(TableSMI, TableTP);
    Palette(TableSSMI, TableSTP);
    TableSMIItem = TableSMI->menuAction();
    TableSMIItem->setObjectName(QStringLiteral("TableSMI"));
    SetTag(TableSMIItem, -468);
    TBXToolbar1->addAction(TableSMIItem);
    TableSTPItem = TableSSMI->menuAction();
    TableSTPItem->setObjectName(QStringLiteral("TableSTP"));
    LastMoreSMI->addAction(TableSTPItem);
    UpdateTableActions();
}

// Each of these reads the cursor anew, so their order does not matter. The sort command has no
// update of its own: TableModifyUpdate shows or hides it with the insert commands.
void TRichEditFrame::UpdateTableActions() {
    TableInsertUpdate();
    TableVAlignUpdate();
    TableModifyUpdate();
    TableDelRowUpdate();
    TableDelColUpdate();
    TableSplitCellsUpdate();
    TableMergeCellsUpdate();
}

void TRichEditFrame::TableInsertUpdate() {
    TableInsert->setEnabled(!RichViewEdit->isReadOnly() && EditorFocused());
}

void TRichEditFrame::TableInsertExecute() {
    if (RichViewEdit->isReadOnly()) return;
    // The settings are just the starting values for the dialog, which may change all four.
    int Rows = Settings::Notes::TableDefRows.Get(), Cols = Settings::Notes::TableDefCols.Get();
    int Mode = Settings::Notes::TableDefSizeMode.Get(), Value = Settings::Notes::TableDefSizeValue.Get();
    if (!ExecuteTableLayoutDialog(this, GetLangStr(550), GetLangStr(551), Rows, Cols, Mode, Value)) return;
    if (Rows < 1 || Cols < 1) return;
    TNewTableWidth W;
    if (Mode == 1)
        W.TableWidth = -100;
    else if (Mode != 0) {
        // A negative value goes to the table as a whole and is held at -100 or above. Otherwise
        // the value is shared among the columns in whole units: 600 over 4 columns gives each cell
        // 150. Mode 0 leaves both widths at their defaults.
        if (Value < 0)
            W.TableWidth = std::max(Value, -100);
        else
            W.CellWidth = Value / Cols;
    }
    InsertNewTable(RichViewEdit, Rows, Cols, W);
}

// Row and Col count from 0 as the palette reports them, so the table gets one more of each. The
// last row opens the dialog, and the label row above it does nothing.
void TRichEditFrame::TableTPCellClick(int Row, int Col) {
    if (Row == TTablePalette::Rows - 1) {
        TableInsertExecute();
        return;
    }
    if (Row < 0 || Row >= TTablePalette::GridRows || Col < 0 || RichViewEdit->isReadOnly()) return;
    TNewTableWidth W;
    switch (Settings::Notes::TableDefSizeMode.Get()) {
    case 1: W.TableWidth = -100; break;
    case 2: W.TableWidth = std::max(Settings::Notes::TableDefSizeValue.Get(), -100); break;
    default: {
        const int TextWidth = FEdWidth > 0 ? FEdWidth : RichViewEdit->viewport()->width();
        // An equal share of the text width less 20, but at least 1: a width of 800 in 4 columns
        // gives 180, while 100 in 5 columns would give 0 and becomes 1.
        W.CellWidth = std::max(1, TextWidth / (Col + 1) - 20);
        break;
    }
    }
    InsertNewTable(RichViewEdit, Row + 1, Col + 1, W);
}

void TRichEditFrame::TableVAlignExecute(QObject* Sender) {
    TTableSelection Sel;
    QTextTable* T = CursorTable(RichViewEdit->textCursor(), &Sel);
    if (!T || RichViewEdit->isReadOnly()) return;
    // The tags -146, -147 and -148 become 0, 1 and 2 for top, center and bottom, the same numbers
    // that index All in TableVAlignUpdate.
    const int Align = std::clamp(-TagOf(Sender) - 146, 0, 2);
    RichViewEdit->BeginUndoGroup(rvutModifyItem);
    for (int r = Sel.TopRow; r < Sel.TopRow + Sel.RowCount; ++r)
        for (int c = Sel.LeftCol; c < Sel.LeftCol + Sel.ColCount; ++c) {
            QTextTableCell Cell = T->cellAt(r, c);
            // A merged cell comes up at each position it covers and is changed at its first one
            // only.
            if (Cell.row() != r || Cell.column() != c) continue;
            // Read, changed and written back whole, so the cell's other properties survive.
            TRVCellInfo Info = TRVDocument::CellInfo(Cell);
            Info.VAlign = Align;
            TRVDocument::SetCellInfo(Cell, Info);
        }
    RichViewEdit->EndUndoGroup();
    RichViewEdit->SetModified(true);
    // A click toggles a checkable action by itself, so choosing the alignment already set would
    // uncheck it. This sets the marks from the cells again.
    TableVAlignUpdate();
}

void TRichEditFrame::TableVAlignUpdate() {
    TTableSelection Sel;
    QTextTable* T = CursorTable(RichViewEdit->textCursor(), &Sel);
    QAction* const All[] = {TableAlignTop, TableAlignCenter, TableAlignBottom};
    for (QAction* A : All) {
        A->setEnabled(T != nullptr);
        A->setChecked(false);
    }
    if (!T) return;
    // -1 means no cell seen yet and -2 means the cells differ. The break leaves just the inner
    // loop, so the outer one tests for -2 as well.
    int Common = -1;
    for (int r = Sel.TopRow; r < Sel.TopRow + Sel.RowCount && Common != -2; ++r)
        for (int c = Sel.LeftCol; c < Sel.LeftCol + Sel.ColCount; ++c) {
            const QTextTableCell Cell = T->cellAt(r, c);
            if (Cell.row() != r || Cell.column() != c) continue;
            const int V = TRVDocument::CellInfo(Cell).VAlign;
            if (Common == -1)
                Common = V;
            else if (Common != V) {
                Common = -2;
                break;
            }
        }
    // The range test keeps both marker values, and any alignment without a button, from being used
    // as an index. setChecked does not emit triggered, so no command runs from here.
    if (Common >= 0 && Common <= 2) All[Common]->setChecked(true);
}

void TRichEditFrame::TableModifyExecute(QObject* Sender) {
    TTableSelection Sel;
    QTextTable* T = CursorTable(RichViewEdit->textCursor(), &Sel);
    if (!T || RichViewEdit->isReadOnly()) return;
    const int Code = -TagOf(Sender);
    if ((Code == 151 && Sel.TopRow == 0 && Sel.RowCount >= T->rows()) ||
        (Code == 152 && Sel.LeftCol == 0 && Sel.ColCount >= T->columns())) {
        // Every row or every column: the table goes as a whole.
        RichViewEdit->BeginUndoGroup(rvutModifyItem);
        RemoveTable(T);
        RichViewEdit->EndUndoGroup();
    } else {
        // The change is made on a data copy of the table, and ReplaceTable then puts that in the
        // document. From there on the code uses New and not T.
        TRVTableData D = RichViewEdit->RVData().TableData(T);
        const int Bottom = Sel.TopRow + Sel.RowCount, Right = Sel.LeftCol + Sel.ColCount;
        switch (Code) {
        case 151: RVTableRemoveRows(D, Sel.TopRow, Sel.RowCount); break;
        case 152: RVTableRemoveCols(D, Sel.LeftCol, Sel.ColCount); break;
        // One row or column is added whatever the size of the selection, patterned on the nearest
        // selected one: the first when inserting before it, the last when inserting after it.
        case 561: RVTableInsertRows(D, Sel.TopRow, 1, Sel.TopRow); break;
        case 562: RVTableInsertRows(D, Bottom, 1, Bottom - 1); break;
        case 563: RVTableInsertCols(D, Sel.LeftCol, 1, Sel.LeftCol); break;
        case 564: RVTableInsertCols(D, Right, 1, Right - 1); break;
        default: break;
        }
        if (QTextTable* New = ReplaceTable(RichViewEdit, T, D)) {
            // A row inserted above pushes the selected cell down by one, so the cursor follows it.
            // After a deletion at the end the row is held within the table: deleting row 4 of 5
            // leaves 4 rows and puts the cursor in row 3.
            const int Row = std::min(Code == 561 ? Sel.TopRow + 1 : Sel.TopRow, New->rows() - 1);
            const int Col = std::min(Code == 563 ? Sel.LeftCol + 1 : Sel.LeftCol, New->columns() - 1);
            RichViewEdit->setTextCursor(New->cellAt(Row, Col).firstCursorPosition());
        }
    }
    RichViewEdit->SetModified(true);
}

void TRichEditFrame::TableModifyUpdate() {
    const QTextCursor C = RichViewEdit->textCursor();
    QTextTable* T = CursorTable(C);
    for (QAction* A : {TableInsRow, TableInsRowBelow, TableInsCol, TableInsColRight, TableSort}) A->setVisible(T);
    // Stays null when the menu has no entry of that name.
    if (!TablePropertMI) return;
    bool WholeTable = false;
    if (!T && C.hasSelection()) {
        QTextCursor In(C.document());
        // A selection around a table begins in front of it, outside any cell, so the table is
        // looked for one position further in. It counts as whole when both ends match the table's
        // borders, the same two positions RemoveTable uses.
        In.setPosition(C.selectionStart() + 1);
        if (QTextTable* S = In.currentTable())
            WholeTable = S->firstPosition() - 1 == C.selectionStart() && S->lastPosition() + 1 == C.selectionEnd();
    }
    TablePropertMI->setVisible(T || WholeTable);
}

void TRichEditFrame::TableDelRowUpdate() {
    TTableSelection Sel;
    QTextTable* T = CursorTable(RichViewEdit->textCursor(), &Sel);
    // Shown when the selection reaches across all columns. In a table with one column, the cursor
    // alone is enough. Sel is filled only if there is a table, so T is tested first.
    TableDelRow->setVisible(T && Sel.LeftCol == 0 && Sel.ColCount == T->columns());
}

void TRichEditFrame::TableDelColUpdate() {
    TTableSelection Sel;
    QTextTable* T = CursorTable(RichViewEdit->textCursor(), &Sel);
    TableDelCol->setVisible(T && Sel.TopRow == 0 && Sel.RowCount == T->rows());
}

void TRichEditFrame::TableSplitCellsUpdate() {
    TTableSelection Sel;
    QTextTable* T = CursorTable(RichViewEdit->textCursor(), &Sel);
    // Cleared first, so that no table from an earlier cursor position stays behind when there is
    // no single cell now.
    FCellToSplit = TCellRef();
    const int Cells = T ? TableCellsInRect(T, Sel) : 0;
    if (Cells == 1) FCellToSplit = {T, Sel.TopRow, Sel.LeftCol};
    TableSplitCells->setVisible(Cells == 1);
    // Several cells can be split too if they form a clean rectangle, since TableSplitCellsExecute
    // merges them before it splits.
    TableSplitCells->setEnabled(T && (Cells == 1 || CanMergeTableCells(T, Sel)));
}

void TRichEditFrame::TableSplitCellsExecute() {
    // Brings FCellToSplit and the enabled state up to the present cursor, as both are used right
    // below.
    TableSplitCellsUpdate();
    if (!TableSplitCells->isEnabled() || RichViewEdit->isReadOnly()) return;
    TTableSelection Sel;
    QTextTable* T = CursorTable(RichViewEdit->textCursor(), &Sel);
    if (!T) return;
    const QTextTableCell Cell = FCellToSplit.Table ? T->cellAt(FCellToSplit.Row, FCellToSplit.Col)
                                                   : T->cellAt(Sel.TopRow, Sel.LeftCol);
    int Cols = 2, Rows = 2;
    if (!ExecuteTableSplitDialog(this, Cell.rowSpan(), Cell.columnSpan(), Cols, Rows)) return;
    TRVTableData D = RichViewEdit->RVData().TableData(T);
    // For a single cell the rectangle is its own span, and the merge leaves it as it is.
    RVTableMergeCells(D, Sel.TopRow, Sel.LeftCol, Sel.RowCount, Sel.ColCount);
    RVTableSplitCell(D, Sel.TopRow, Sel.LeftCol, std::clamp(Cols, 1, 100), std::clamp(Rows, 1, 1000));
    // Merging and splitting differently can leave columns or rows where nothing begins. Merging a
    // whole 2 by 2 table and splitting it into 1 column and 2 rows leaves such a column.
    RVTableDeleteEmptyRowsAndCols(D);
    if (QTextTable* New = ReplaceTable(RichViewEdit, T, D))
        RichViewEdit->setTextCursor(New->cellAt(Sel.TopRow, Sel.LeftCol).firstCursorPosition());
    RichViewEdit->SetModified(true);
}

void TRichEditFrame::TableMergeCellsUpdate() {
    TTableSelection Sel;
    QTextTable* T = CursorTable(RichViewEdit->textCursor(), &Sel);
    // The size test is a quick way out for a single plain cell. A single merged cell passes it and
    // is refused by CanMergeTableCells.
    TableMergeCells->setVisible(T && (Sel.RowCount > 1 || Sel.ColCount > 1) && CanMergeTableCells(T, Sel));
}

void TRichEditFrame::TableMergeCellsExecute() {
    TTableSelection Sel;
    QTextTable* T = CursorTable(RichViewEdit->textCursor(), &Sel);
    if (!T || RichViewEdit->isReadOnly() || !CanMergeTableCells(T, Sel)) return;
    TRVTableData D = RichViewEdit->RVData().TableData(T);
    RVTableMergeCells(D, Sel.TopRow, Sel.LeftCol, Sel.RowCount, Sel.ColCount);
    // Merging all cells of two rows leaves the second with no cell of its own, so it goes and the
    // span falls back to 1.
    RVTableDeleteEmptyRowsAndCols(D);
    // The merged cell is selected.
    if (QTextTable* New = ReplaceTable(RichViewEdit, T, D))
        RichViewEdit->setTextCursor(New->cellAt(Sel.TopRow, Sel.LeftCol).firstCursorPosition());
    RichViewEdit->SetModified(true);
}

void TRichEditFrame::TableSortExecute() {
    const QTextCursor C = RichViewEdit->textCursor();
    TTableSelection Sel;
    QTextTable* T = CursorTable(C, &Sel);
    if (!T || RichViewEdit->isReadOnly()) return;
    int First = 0, Last = 0;
    GetSortRowRange(T, C, false, true, First, Last);
    // Rows joined by a cell merged over rows cannot be sorted, wherever that
    // cell is: the user is told so instead of nothing happening.
    if (!CanSortTableRows(T, First, Last) || !CanSortTableRows(T, 0, -1)) {
        ShowMessageBoxOwned(this, GetLangStr(3777), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    TTableSortChoice Choice;
    for (int c = 0; c < T->columns(); ++c) {
        // The columns are named after the first line of their cell in row 0: "Price" and a second
        // line in column 1 gives "2: Price...". A blank cell gives the number alone.
        QString Text = TableCellText(T, 0, c);
        const qsizetype Break = Text.indexOf(u'\n');
        if (Break >= 0) Text = Text.left(Break) + QStringLiteral("...");
        // The cell's text is filled in last, so a percent sign with a digit in it is not taken for
        // a place to fill.
        Choice.Columns << (Text.isEmpty() ? QString::number(c + 1) : QStringLiteral("%1: %2").arg(c + 1).arg(Text));
    }
    // With several cells selected the first column is offered, otherwise the one the cursor is in.
    Choice.Column = Sel.Cells ? 0 : Sel.LeftCol;
    const int Heading = T->format().headerRowCount();
    // When the range begins within the table's heading rows, the heading choice is forced on and
    // the dialog cannot change it. With 2 heading rows FirstRow becomes 1, the last of them.
    if (First < Heading) {
        Choice.Heading = true;
        Choice.HeadingLocked = true;
        Choice.FirstRow = Heading - 1;
    } else {
        Choice.FirstRow = First;
    }
    Choice.LastRow = Last;
    if (!RunTableSortDialog(this, Choice)) return;
    // FirstRow and LastRow serve the dialog alone and are not passed on. The first item of the
    // order group gives true, and the case choice is turned round because the argument is the
    // opposite of CaseSensitive.
    SortTable(RichViewEdit, T, Choice.Column, Choice.Order == 0, !Choice.CaseSensitive, Choice.Heading,
              Choice.DataType);
}
