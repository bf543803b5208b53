#pragma once
// TContGrid: the string grid of the contact editor's all-fields page, of the
// nested address grids inside it, and of the field grids of the module
// window and the group editor. A headerless table whose rows carry their
// field id in the name item (FieldIDRole) and their editor object in the
// value item (GridObjectRole): the editor objects are widgets of the grid's
// parent that the owner places over the cells after every paint
// (FOnAfterPaint). The in-place editor starts EditorLeft pixels into its
// cell and ends at EditorWidthLimit when that is set. The owner draws the
// cells (FOnDrawCell) and supplies the in-place editor (FOnCreateEditor).

#include "modules/contacts/ContactDialling.h"

#include <QPointer>
#include <QTableWidget>
#include <functional>

class QStyleOptionViewItem;
class QToolButton;

class TContGrid : public QTableWidget {
public:
    explicit TContGrid(int Columns, QWidget* Parent = nullptr);

    std::function<void(TContGrid& Sender)> FOnAfterPaint;
    // Draws one cell; false leaves it to the default drawing.
    std::function<bool(QPainter& Painter, const QStyleOptionViewItem& Option, int Col, int Row)> FOnDrawCell;
    // The in-place editor of a cell; null makes the default line edit.
    std::function<QWidget*(QWidget* Parent, int Col, int Row)> FOnCreateEditor;
    // Every change typed into the in-place editor (Delphi's set-edit-text).
    std::function<void(TContGrid& Sender, int Col, int Row, const QString& Value)> FOnSetEditText;

    int EditorLeft = 10;
    // Where the in-place editor ends, from the cell's left; -1 no limit.
    int EditorWidthLimit = -1;
    bool EditorReadOnly = false;
    // A nested address grid's map button (owned by the editor window).
    QPointer<QToolButton> MapBtn;

    // ---- the row model
    QString Cell(int Col, int Row) const;
    void SetCell(int Col, int Row, const QString& Value);
    int FieldID(int Row) const;
    void SetFieldID(int Row, int ID);
    QWidget* Object(int Row) const;
    void SetObject(int Row, QWidget* Object);
    // Exchanges two rows with their texts and objects.
    void ExchangeRows(int A, int B);
    // Copies row From over row To (texts and objects); From keeps its own.
    void CopyRow(int From, int To);
    // Removes Row; the rows below move up.
    void DeleteRow(int Row);

    // The row lies in the client area (the top row, or a row whose cell
    // rectangle starts below the top).
    bool IsRowOnScreen(int Row) const;
    // Cell rectangle of (Col, Row) in the coordinates of the grid's parent.
    QRect CellRectInParent(int Col, int Row) const;
    int DefaultRowHeight() const;
    // The active in-place editor, null when none.
    QWidget* InplaceEditor() const;
    // Closes the in-place editor and opens it again on the current cell.
    void ReopenEditor();
    void CloseEditor();

protected:
    void paintEvent(QPaintEvent* Event) override;
};
