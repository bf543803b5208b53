#pragma once
// The table operations of the note editor on Qt's tables: the rectangle of
// selected cells, merging, splitting into a number of columns and rows,
// removing the rows and columns a merge left empty, and the grid palette
// that inserts a new table. The frame's table commands are built on these.

#include <QWidget>

#include <functional>

class QPainter;
class QTextCursor;
class QTextDocument;
class QTextTable;
class TRichViewEdit;
struct TRVTableData;

// The selection of a table: the rectangle of selected cells, or the cell
// being edited when no cells are selected (then Cells is false).
struct TTableSelection {
    int TopRow = 0, LeftCol = 0, ColCount = 0, RowCount = 0;
    bool Cells = false;
};

// The innermost table at the caret of C and its selection; nullptr when the
// caret is not in a table or the selection reaches outside it.
QTextTable* CursorTable(const QTextCursor& C, TTableSelection* Sel = nullptr);
// Grows a rectangle of cell positions until no cell sticks out of it.
void NormalizeTableRect(QTextTable* Table, TTableSelection& Sel);
// The number of cells that begin inside the rectangle.
int TableCellsInRect(QTextTable* Table, const TTableSelection& Sel);
// Whether the rectangle holds more than one cell and none sticks out.
bool CanMergeTableCells(QTextTable* Table, const TTableSelection& Sel);
// Changes of a table's structure, made on its tree (cells kept row by row)
// and put back in place of the table: Qt's own row and column operations
// lose merged cells. Inserted rows and columns copy the cells of the row or
// column Like (its properties, not its text); cells that span the place
// grow over the new ones.
void RVTableInsertRows(TRVTableData& T, int Pos, int Count, int Like);
void RVTableInsertCols(TRVTableData& T, int Pos, int Count, int Like);
// Cells wholly inside the removed rows go; cells reaching over them shrink.
void RVTableRemoveRows(TRVTableData& T, int Pos, int Count);
void RVTableRemoveCols(TRVTableData& T, int Pos, int Count);
// The cells of the rectangle become its top-left cell, their contents
// appended to its own.
void RVTableMergeCells(TRVTableData& T, int Row, int Col, int Rows, int Cols);
// Splits the cell at Row, Col into Cols cells side by side and then each
// of those into Rows cells; columns and rows are added to the table where
// the cell is too narrow or too low, the cells beside it widened over them.
// Numbers of 1 leave that direction alone.
void RVTableSplitCell(TRVTableData& T, int Row, int Col, int Cols, int Rows);
// Rows in which no cell begins, and columns likewise, are removed (the cells
// that covered them shrink).
void RVTableDeleteEmptyRowsAndCols(TRVTableData& T);
// Removes a table from its document; the paragraphs around it stay apart.
void RemoveTable(QTextTable* Table);

// The properties every new note table starts with (cell borders of 1 that
// cells share, no table border) and its width: Mode 0 automatic; otherwise a
// negative Value is the table's width in percent and a positive one every
// cell's width in pixels, which TableWidthForMode works out.
struct TNewTableWidth {
    int TableWidth = 0;  // > 0 pixels, < 0 percent, 0 automatic
    int CellWidth = 0;   // every cell's width in pixels, 0 none
};
// Inserts a table of Rows x Cols at the caret of Editor as one undo step and
// puts the caret into its first cell.
QTextTable* InsertNewTable(TRichViewEdit* Editor, int Rows, int Cols, const TNewTableWidth& Width);

// The grid palette of the table button: 8 columns by 9 rows of square cells;
// rows 0 to 6 choose a table of up to 8 x 7, row 7 is the label row, row 8
// the button that opens the insert-table dialog.
class TTablePalette : public QWidget {
public:
    static constexpr int Cols = 8, Rows = 9, GridRows = 7;
    explicit TTablePalette(QWidget* Parent = nullptr);

    // The cell size at a screen resolution: 24 pixels at 96 dots per inch.
    static int CellSize(int PixelsPerInch);
    // The palette's size: the button row is 2 pixels taller.
    static QSize TableTPCalcImageSize(int PixelsPerInch);
    // The cell under the mouse (-1: none).
    int HotRow = -1, HotCol = -1;
    int PixelsPerInch = 96;
    // The label row's text for the cell under the mouse: "%d x %d" with
    // columns and rows, or language text 11 over the two last rows.
    QString LabelText() const;
    // A click on a cell (the owner decides what it inserts).
    std::function<void(int Row, int Col)> OnCellClick;
    void DrawTablePaletteCell(QPainter& P, int Row, int Col) const;
    QRect CellRect(int Row, int Col) const;
    void SetHot(int Row, int Col);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void leaveEvent(QEvent* E) override;
};
