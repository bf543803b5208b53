#pragma once
// The custom fields grid of the tasks window's preview: two columns (the
// field's name, the task's value) over a small model of its own whose rows
// carry the field definition and the row's value control. The value
// controls are children of the grid's viewport, placed by the window; the
// grid only keeps them with their rows. Cell texts follow typing at once,
// as the in-place editor changes them. The window owns the grid (Qt parent)
// and answers its events through the hooks; the grid holds no task.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <vector>

class TBaseField;

class TToDoFieldsModel : public QAbstractTableModel {
public:
    explicit TToDoFieldsModel(QObject* Parent);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    // Count rows without texts, fields or controls (controls are not freed).
    void Reset(int Count);
    QString Cell(int Column, int Row) const;
    void SetCell(int Column, int Row, const QString& Text);
    TBaseField* Field(int Row) const;
    void SetField(int Row, TBaseField* Field);
    QWidget* Control(int Row) const;
    void SetControl(int Row, QWidget* Control);
    // The row whose control it is; -1 for none.
    int RowOfControl(const QObject* Control) const;

private:
    struct TRow {
        QString Cells[2];
        TBaseField* Field = nullptr;
        QPointer<QWidget> Control;
    };
    bool Valid(int Column, int Row) const;
    std::vector<TRow> FRows;
};

class TToDoFieldsGrid : public QTableView {
public:
    explicit TToDoFieldsGrid(QWidget* Parent);

    TToDoFieldsModel& Fields() const { return *FModel; }
    int RowCount() const { return FModel->rowCount(); }
    int CurrentRow() const;
    int CurrentColumn() const;
    // Makes the cell current (the select-cell hooks run).
    void SetCurrentCell(int Column, int Row);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int Height);
    int RowHeight(int Row) const;
    void SetRowHeight(int Row, int Height);
    // The first and the last row that are wholly or partly on screen; -1 without rows.
    int TopRow() const;
    int LastVisibleRow() const;
    // The cell in viewport coordinates (empty when the cell does not exist).
    QRect CellRect(int Column, int Row) const;
    // In-place editing of the current cell by keys, clicks and selection.
    void SetEditing(bool On);
    bool EditingOn() const { return FEditingOn; }
    // The open in-place editor, or none.
    QWidget* InplaceEditor() const;
    void CloseInplaceEditor();
    void ShowInplaceEditor();
    // Lays the scroll bars out for the rows as they are now.
    void UpdateScrollBars() { updateGeometries(); }
    // The in-place editor is made read-only; where it sits in its cell.
    bool FEditorReadOnly = false;
    int FEditorLeft = 0;
    int FEditorTop = 0;

    // Before Qt's handling of a new current cell (PreviousRow: the row being
    // left, -1 for none), and after it.
    std::function<void(int Column, int Row, int PreviousRow)> OnSelectCell;
    std::function<void(int Column, int Row, int PreviousRow)> OnCellSelected;
    std::function<void()> OnClick;
    std::function<void()> OnTopLeftChanged;
    std::function<void()> OnResize;
    // The keyboard focus left the grid and everything in it.
    std::function<void()> OnExit;
    // Viewport coordinates.
    std::function<void(const QPoint& Pos)> OnDblClick;
    std::function<void(const QPoint& Pos)> OnMouseMove;
    std::function<void(const QPoint& Pos, Qt::MouseButton Button)> OnMouseUp;
    // Paints a whole cell (Rect in viewport coordinates).
    std::function<void(QPainter& Canvas, const QRect& Rect, int Column, int Row)> OnDrawCell;
    // The date edit mask of a cell's editor; empty for a plain one.
    std::function<QString(int Column, int Row)> OnGetEditMask;
    // Keys of the grid and Esc, Enter and End of its in-place editor; true when used.
    std::function<bool(QKeyEvent* Event)> OnKeyDown;
    std::function<void(QKeyEvent* Event)> OnKeyUp;
    // Every change typed into the in-place editor, after the cell took it.
    std::function<void(int Column, int Row, const QString& Text)> OnSetEditText;

protected:
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int DX, int DY) override;

private:
    friend class TToDoFieldsDelegate;
    TToDoFieldsModel* FModel;
    bool FEditingOn = false;
    QPointer<QWidget> FEditor;
};

// Paints the cells through the grid's hook and makes its in-place editors.
class TToDoFieldsDelegate : public QStyledItemDelegate {
public:
    explicit TToDoFieldsDelegate(TToDoFieldsGrid* Grid);

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TToDoFieldsGrid* FGrid;
};
