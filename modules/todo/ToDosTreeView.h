#pragma once
// The trees of the tasks window: a view that hands drags, drops and the
// first press to the window, the rows of the task tree (each row's cells
// show the view's texts of its task, and the row sorts through the
// window's compare event), and the delegate of the lists tree, which asks
// the window for its captions, counts, colours and heights. The window owns
// all of them; they hold a plain pointer back to it.

#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>

class QDropEvent;
class QMimeData;
class TToDo;
class TToDosForm;

class TToDosTreeView : public QTreeView {
public:
    explicit TToDosTreeView(QWidget* Parent = nullptr);
    // Mode: 1 above, 2 on, 3 below the target; Copy: Ctrl held.
    std::function<bool(const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy)> OnDragOver;
    std::function<void(const QMimeData* Data, const QModelIndex& Target, int Mode, bool Copy)> OnDragDrop;
    // The data of a drag started on the selection; null for none.
    std::function<QMimeData*()> OnStartDrag;
    std::function<void()> OnEndDrag;
    // A drag of any data moves at Pos of the viewport; Left once it left
    // the view or dropped.
    std::function<void(const QPoint& Pos, bool Left)> OnDragPosition;
    // A left click (press and release on the same row); the global position.
    std::function<void(const QModelIndex& Node, const QPoint& GlobalPos)> OnClick;
    std::function<void(const QPoint& Pos)> OnMouseMove;
    // Asked before the current row changes; false refuses the change.
    std::function<bool(const QModelIndex& OldNode, const QModelIndex& NewNode)> OnFocusChanging;
    std::function<void(QPainter& Canvas, const QRect& Rect)> OnPaintBackground;
    // A paint cycle begins (before any row) and has ended (after the rows).
    std::function<void()> OnBeforePaint;
    std::function<void(QPainter& Canvas, const QRect& Rect)> OnAfterPaint;
    // A whole row is painted: true when the handler drew it (header rows);
    // after a row the view drew, OnAfterDrawRow adds to it (row lines).
    std::function<bool(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node)> OnDrawRow;
    std::function<void(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node)> OnAfterDrawRow;
    // Keys before the view handles them: true consumes the key.
    std::function<bool(QKeyEvent* Event)> OnKeyDown;
    std::function<void(const QModelIndex& Node, const QPoint& Pos)> OnDoubleClick;
    std::function<void(const QModelIndex& Node, const QPoint& Pos)> OnMouseDown;
    // The mouse moved over the viewport (hover, with or without a button).
    std::function<void(const QPoint& Pos)> OnHoverMove;
    // The mouse left the viewport.
    std::function<void()> OnMouseLeave;
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Where a drag over Pos would drop (1 above, 2 on, 3 below; 0 nowhere).
    int DropModeAt(const QPoint& Pos) const;
    // Where the drag of the event drops: the view's own drop indicator
    // place when its model takes the data, else DropModeAt.
    int DropPlace(const QDropEvent* Event) const;
    // A row changed outside the viewport repaints nothing (see dataChanged).
    QRect visualRect(const QModelIndex& Index) const override;
    void dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                     const QList<int>& Roles = QList<int>()) override;

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& Index,
                                                         const QEvent* Event = nullptr) const override;

private:
    QPersistentModelIndex FPressed;
    // While a change of rows that are not shown is taken in.
    bool FChangeOffScreen = false;
};

// The model of the task tree: rows of task cells, taking drags of tasks
// (the window decides what a drop does; the model never moves rows itself).
// A task row holds items only where a cell keeps data of its own (column 0
// with the node, the check box's column); every other cell is made when
// something asks for its item, and its text is the view's text of the row's
// task for the column's field, as the item would give it.
class TToDoTreeModel : public QStandardItemModel {
public:
    TToDoTreeModel(TToDosForm* Form, QObject* Parent) : QStandardItemModel(Parent), FForm(Form) {}
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    bool canDropMimeData(const QMimeData* Data, Qt::DropAction Action, int Row, int Column,
                         const QModelIndex& Parent) const override;
    bool dropMimeData(const QMimeData* Data, Qt::DropAction Action, int Row, int Column,
                      const QModelIndex& Parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    TToDosForm* FForm;
};

// The role no item answers: headers made by the date grouping sort as
// equal to every row through it.
inline constexpr int ToDoSortRole = Qt::UserRole + 120;
// The check box of a read-only task cannot change (the delegate draws it
// disabled, the model refuses the toggle).
inline constexpr int CheckDisabledRole = Qt::UserRole + 121;

// One cell of a task row (or of the quick-add row): the text is the view's
// text of its task's field, asked when shown. Column 0 carries the node
// object and mark; the row sorts through the window's compare event.
class TToDoCellItem : public QStandardItem {
public:
    TToDoCellItem(TToDosForm* Form, TToDo* Task, qint32 FieldID);
    QVariant data(int Role = Qt::UserRole + 1) const override;
    void setData(const QVariant& Value, int Role = Qt::UserRole + 1) override;
    bool operator<(const QStandardItem& Other) const override;
    QStandardItem* clone() const override;
    TToDo* Task() const { return FTask; }
    // The task was freed; the row is about to go.
    void ForgetTask() { FTask = nullptr; }

private:
    TToDosForm* FForm;
    TToDo* FTask;
    qint32 FFieldID;
};

// The lists tree's rows: caption, count at the right, colour swatch, bold
// accounts, the add row in the link colour; heights from the window.
class TToDoListsDelegate : public QStyledItemDelegate {
public:
    TToDoListsDelegate(TToDosForm* Form, QObject* Parent);
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;

private:
    TToDosForm* FForm;
};

// The colour table of task lists: 16 colours in BGR order, then no colour.
extern const int ToDoListColors[17];
