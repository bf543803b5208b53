#pragma once
// Sorting the rows of a note table by the contents of one column: as text
// with or without case, or as numbers, ascending or descending, heading rows
// kept in place. The sorted table is built as a copy and put in place of the
// old one as one undo step; rows joined by vertically merged cells are not
// sorted.

#include <QString>

#include <memory>
#include <vector>

class QTextCursor;
class QTextTable;
class TRichViewEdit;
struct TRVTableData;

// One row to sort: its index in the table and the plain text of its cell in
// the sort column (empty when a merged cell covers that position).
struct TCellSortInfo {
    int Row = 0;
    QString Text;
};

enum TTableSortDataType { tsdText = 0, tsdNumber = 1 };

// The rows that take part: the selected rows when cells of more than one row
// are selected, else the whole table. SkipFirst moves the first row down by
// one; unless AllowHeadingRows, the range never starts inside the heading rows.
void GetSortRowRange(QTextTable* Table, const QTextCursor& Cursor, bool SkipFirst, bool AllowHeadingRows,
                     int& FirstRow, int& LastRow);
// False when a cell of the rows spans more than one row, or when the first
// row is partly covered by a cell from above. LastRow -1: the table's last.
bool CanSortTableRows(QTextTable* Table, int FirstRow, int LastRow);
// Orders the entries by one of the six comparisons (any other data type
// leaves them as they are). Not stable: equal keys may change places.
void SortCellInfos(std::vector<TCellSortInfo>& Rows, bool Ascending, bool IgnoreCase, int DataType);
// The sorted copy of the table, or none when the column is outside the
// table, the range holds fewer than two rows, or any cell spans rows.
std::unique_ptr<TRVTableData> SortTableRows(TRichViewEdit* Editor, QTextTable* Table, int Column, bool Ascending,
                                            bool IgnoreCase, int DataType, int FirstRow, int LastRow);
// Sorts the rows of the range at the editor's selection and puts the sorted
// table in place of the old one (one undo step); true when it was replaced.
bool SortTable(TRichViewEdit* Editor, QTextTable* Table, int Column, bool Ascending, bool IgnoreCase, bool Heading,
               int DataType);
// Copies the cells of one row (their spans, properties and contents).
void CopyTableRow(const TRVTableData& Source, TRVTableData& Target, int SourceRow, int TargetRow);
// Replaces a table of the editor's document by a tree as one undo step of
// kind modify-item, keeping the scroll position; the new table, or nullptr.
QTextTable* ReplaceTable(TRichViewEdit* Editor, QTextTable* Table, const TRVTableData& Data);
// The plain text of the cell that begins at Row, Col ('' when none does).
QString TableCellText(QTextTable* Table, int Row, int Col);
