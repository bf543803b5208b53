/*
 * Sorts the rows of a table in the editor by the text of one column. The rows are not moved inside
 * the document: the sort keys are read from the cells, each with its original row number, a new
 * table description is put together in sorted order, and that replaces the old table as one undo
 * step. SortTable runs these steps from the caret or selection; the other functions can be used
 * singly. After a replacement the old QTextTable pointer must not be used any more.
 */
#include "modules/editor/TableSort.h"

#include "core/platform/richtext/RVDocument.h"
#include "modules/editor/RichEditTables.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QCollator>
#include <QLocale>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

// For a place covered by a merged cell, Qt returns the covering cell, whose own row and column
// differ. Its text counts only at its top left place; the other places give an empty string.
QString TableCellText(QTextTable* Table, int Row, int Col) {
    const QTextTableCell Cell = Table->cellAt(Row, Col);
    if (!Cell.isValid() || Cell.row() != Row || Cell.column() != Col) return QString();
    QTextCursor C = Cell.firstCursorPosition();
    C.setPosition(Cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    QString Text = C.selectedText();
    Text.replace(QChar::ParagraphSeparator, u'\n');
    Text.replace(QChar::LineSeparator, u'\n');
    Text.remove(QChar::ObjectReplacementCharacter);
    return Text;
}

// A selection of cells over two or more rows limits the sort to those rows, otherwise the whole
// table is taken. The range can come out empty, with FirstRow above LastRow, which SortTableRows
// turns down.
void GetSortRowRange(QTextTable* Table, const QTextCursor& Cursor, bool SkipFirst, bool AllowHeadingRows,
                     int& FirstRow, int& LastRow) {
    TTableSelection Sel;
    if (CursorTable(Cursor, &Sel) == Table && Sel.Cells && Sel.RowCount > 1) {
        FirstRow = Sel.TopRow;
        LastRow = Sel.TopRow + Sel.RowCount - 1;
    } else {
        FirstRow = 0;
        LastRow = Table->rows() - 1;
    }
    // The skipped row and the heading rows are not added up. With two heading rows and SkipFirst
    // the start goes from 0 to 1 and is then raised to 2. A selection of rows 3 to 6 becomes 4 to
    // 6.
    if (SkipFirst) ++FirstRow;
    const int Heading = Table->format().headerRowCount();
    if (!AllowHeadingRows && FirstRow < Heading) FirstRow = Heading;
}

// Cells that span rows tie those rows together, so they cannot be ordered separately. Cells that
// span columns stay within one row and do no harm. A negative LastRow means up to the last row.
bool CanSortTableRows(QTextTable* Table, int FirstRow, int LastRow) {
    if (LastRow < 0) LastRow = Table->rows() - 1;
    for (int r = std::max(0, FirstRow); r <= LastRow && r < Table->rows(); ++r)
        for (int c = 0; c < Table->columns(); ++c) {
            const QTextTableCell Cell = Table->cellAt(r, c);
            if (Cell.row() == r && Cell.column() == c && Cell.rowSpan() > 1) return false;
        }
    // A cell that begins above the range may reach down into it. The loop before skips such a
    // cell, because its own row lies outside the range.
    if (FirstRow > 0 && FirstRow < Table->rows())
        for (int c = 0; c < Table->columns(); ++c)
            if (Table->cellAt(FirstRow, c).row() < FirstRow) return false;
    return true;
}

void SortCellInfos(std::vector<TCellSortInfo>& Rows, bool Ascending, bool IgnoreCase, int DataType) {
    if (DataType == tsdNumber) {
        const QLocale Locale = QLocale::system();
        // Each text is converted once, ahead of the sort, and paired with its place in Rows. Text
        // that is no number in the system's locale counts as 0, so -5, "abc" and 3 sort in that
        // order.
        std::vector<std::pair<double, size_t>> Keys;
        Keys.reserve(Rows.size());
        for (size_t i = 0; i < Rows.size(); ++i) {
            bool Ok = false;
            const double V = Locale.toDouble(Rows[i].Text.trimmed(), &Ok);
            Keys.emplace_back(Ok ? V : 0.0, i);
        }
        std::sort(Keys.begin(), Keys.end(), [Ascending](const auto& A, const auto& B) {
            return Ascending ? A.first < B.first : B.first < A.first;
        });
        std::vector<TCellSortInfo> Out;
        Out.reserve(Rows.size());
        // Each place occurs once in Keys, so moving the entry out of Rows cannot empty one that is
        // needed again.
        for (const auto& K : Keys) Out.push_back(std::move(Rows[K.second]));
        Rows = std::move(Out);
        return;
    }
    // Any other data type leaves the order unchanged.
    if (DataType != tsdText) return;
    if (IgnoreCase) {
        QCollator Collator(QLocale::system());
        Collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(Rows.begin(), Rows.end(), [&Collator, Ascending](const TCellSortInfo& A, const TCellSortInfo& B) {
            const int R = Collator.compare(A.Text, B.Text);
            // Equal texts must give false in both directions. Writing the descending case as "not
            // less" would break the strict ordering that std::sort requires.
            return Ascending ? R < 0 : R > 0;
        });
    } else {
        // Ordinal: UTF-16 code units, the shorter text first on a common start.
        std::sort(Rows.begin(), Rows.end(), [Ascending](const TCellSortInfo& A, const TCellSortInfo& B) {
            const int R = QString::compare(A.Text, B.Text, Qt::CaseSensitive);
            return Ascending ? R < 0 : R > 0;
        });
    }
}

namespace {
// The first cell of a row in a table's cells, which are kept row by row.
std::vector<TRVCellData>::const_iterator TableSortRowStart(const TRVTableData& T, int Row) {
    // The binary search depends on the cells being in ascending row order. A row without cells
    // gives the start of the next one, which is why CopyTableRow checks the row number too.
    return std::lower_bound(T.Cells.begin(), T.Cells.end(), Row,
                            [](const TRVCellData& C, int R) { return C.Row < R; });
}
} // namespace

// Cells are appended at the end of Target, so the caller has to go through the target rows from
// top to bottom to keep the cells in row order.
void CopyTableRow(const TRVTableData& Source, TRVTableData& Target, int SourceRow, int TargetRow) {
    for (auto It = TableSortRowStart(Source, SourceRow); It != Source.Cells.end() && It->Row == SourceRow; ++It) {
        TRVCellData C = *It;
        C.Row = TargetRow;
        Target.Cells.push_back(std::move(C));
    }
}

// Builds the sorted table without touching the document. The result is null if there are fewer
// than two rows to sort, the column does not exist, or a cell anywhere in the table spans rows,
// even outside the range.
std::unique_ptr<TRVTableData> SortTableRows(TRichViewEdit* Editor, QTextTable* Table, int Column, bool Ascending,
                                            bool IgnoreCase, int DataType, int FirstRow, int LastRow) {
    if (!Editor || !Table) return nullptr;
    if (LastRow < 0) LastRow = Table->rows() - 1;
    FirstRow = std::max(0, FirstRow);
    LastRow = std::min(LastRow, Table->rows() - 1);
    if (Column < 0 || Column >= Table->columns() || FirstRow >= LastRow || !CanSortTableRows(Table, 0, -1))
        return nullptr;
    std::vector<TCellSortInfo> Rows;
    Rows.reserve(size_t(LastRow - FirstRow + 1));
    for (int r = FirstRow; r <= LastRow; ++r) Rows.push_back({r, TableCellText(Table, r, Column)});
    SortCellInfos(Rows, Ascending, IgnoreCase, DataType);

    TRVTableData Source = Editor->RVData().TableData(Table);
    auto Target = std::make_unique<TRVTableData>();
    Target->Rows = Source.Rows;
    Target->Cols = Source.Cols;
    Target->Info = Source.Info;
    Target->Cells.reserve(Source.Cells.size());
    for (int r = 0; r < FirstRow; ++r) CopyTableRow(Source, *Target, r, r);
    // Rows now lists the original row numbers in their new order. If rows 1 to 3 hold c, a, b, an
    // ascending sort gives 2, 3, 1, and these are written to rows 1, 2 and 3.
    for (size_t k = 0; k < Rows.size(); ++k) CopyTableRow(Source, *Target, Rows[k].Row, FirstRow + int(k));
    for (int r = LastRow + 1; r < Source.Rows; ++r) CopyTableRow(Source, *Target, r, r);
    return Target;
}

// Puts Data in the place of Table and returns the new table, or null if none is found there
// afterwards.
QTextTable* ReplaceTable(TRichViewEdit* Editor, QTextTable* Table, const TRVTableData& Data) {
    // The nesting depth decides how deep tables inside the cells are shown.
    int Depth = 0;
    for (QTextFrame* F = Table->parentFrame(); F; F = F->parentFrame())
        if (qobject_cast<QTextTable*>(F)) ++Depth;
    const int Scroll = Editor->verticalScrollBar()->value();
    // The frame's first position lies inside the first cell. One before it is the place where the
    // table itself begins, and there the new one is inserted.
    const int Pos = Table->firstPosition() - 1;
    TRVBody Body(1);
    Body[0].IsTable = true;
    Body[0].Table = std::make_shared<TRVTableData>(Data);
    // Taking the table out joins the paragraphs around it, and the new one
    // parts them again: the paragraph after it gets its formats back.
    const QTextBlock After = Editor->document()->findBlock(Table->lastPosition() + 1);
    const QTextBlockFormat BF = After.blockFormat();
    const QTextCharFormat CF = After.charFormat();
    Editor->BeginUndoGroup(rvutModifyItem);
    QTextCursor C(Editor->document());
    C.setPosition(Pos);
    // The selection runs past the last cell to include the end of the frame. That removes the
    // table as a whole, where a selection within it would only empty cells.
    C.setPosition(Table->lastPosition() + 1, QTextCursor::KeepAnchor);
    C.removeSelectedText();
    C.setPosition(Pos);
    Editor->RVData().InsertBody(C, Body, Depth);
    C.setBlockFormat(BF);
    C.setBlockCharFormat(CF);
    Editor->EndUndoGroup();
    // Qt files the new table among the document's frames when the outermost
    // edit block ends: callers hold no undo group of their own around this.
    QTextCursor At(Editor->document());
    // The new table starts at Pos, so one position further lies in its first cell.
    At.setPosition(Pos + 1);
    QTextTable* New = At.currentTable();
    Editor->verticalScrollBar()->setValue(Scroll);
    return New;
}

bool SortTable(TRichViewEdit* Editor, QTextTable* Table, int Column, bool Ascending, bool IgnoreCase, bool Heading,
               int DataType) {
    if (!Editor || !Table) return false;
    int First = 0, Last = 0;
    // The range is read from the editor's cursor before the table is replaced, since the cell
    // selection belongs to the old table. Heading rows are kept out of the sort in any case;
    // Heading additionally skips the first row.
    GetSortRowRange(Table, Editor->textCursor(), Heading, false, First, Last);
    const std::unique_ptr<TRVTableData> Sorted =
        SortTableRows(Editor, Table, Column, Ascending, IgnoreCase, DataType, First, Last);
    if (!Sorted) return false;
    QTextTable* New = ReplaceTable(Editor, Table, *Sorted);
    if (New) {
        // The caret goes back into the sorted rows' first cell of the column.
        Editor->setTextCursor(New->cellAt(std::min(First, New->rows() - 1), Column).firstCursorPosition());
    }
    Editor->SetModified(true);
    return New != nullptr;
}
