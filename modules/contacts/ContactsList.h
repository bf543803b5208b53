#pragma once
// The contact list of the contacts window: a flat model of nodes (a contact
// and a mark: 0 a contact, 1 and 2 the quick-add node idle and edited), one
// column per view field in the table layout and one in the people layout.
// Rows go in as batches (one insert per batch), never one at a time; the
// id index makes finding a contact's row constant time. The model points
// into the window's lists and owns nothing. Also the tree view both contact
// trees use, whose keys, focus changes and painting go to its owner.

#include "ui/foundation/RowsTreeView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/widgets/VTEditors.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <functional>
#include <vector>

// The drag format of list and tree nodes inside the program: the source
// view's object name, a line break, then the ids.
inline constexpr const char* ContactNodesMimeType = "application/x-vexa-contact-nodes";

class QDragMoveEvent;
class QDropEvent;
class TContact;

class TContactsModel : public QAbstractTableModel, public TFlatRowIndexes {
public:
    struct TNode {
        TContact* Contact = nullptr;
        int Mark = 0;
    };
    explicit TContactsModel(QObject* Parent = nullptr);

    // The columns' field ids (empty: the one column of the people layout).
    void SetFields(const std::vector<qint32>& Fields, const QStringList& Captions);
    const std::vector<qint32>& Fields() const { return FFields; }
    qint32 FieldOf(int Column) const;
    // The column of a field; -1 when none.
    int ColumnOfField(qint32 Field) const;

    void Clear();
    // Appends the contacts as one insert.
    void AppendBatch(const std::vector<TContact*>& Contacts);
    // The quick-add node goes first.
    void InsertQuickAdd(TContact* Contact, int Mark);
    // The quick-add node leaves (the contact rows stay).
    void RemoveQuickAdd();
    // One node leaves (its contact stays with its list).
    void RemoveNode(int Row);
    // One contact row put at Row; the rows from there move down by one.
    void InsertNode(int Row, TContact* Contact);
    // The node at From goes to To (its row once moved), as one move.
    void MoveNode(int From, int To);
    // Puts the contact rows into Less's order (the quick-add node stays
    // first); one layout change.
    void SortNodes(const std::function<bool(TContact* A, TContact* B)>& Less);

    int NodeCount() const { return int(FNodes.size()); }
    QModelIndex RowIndex(int Row) const override { return createIndex(Row, 0); }
    bool RowIndexesHoldOnlyTheRow() const override { return true; }
    const TNode& Node(int Row) const { return FNodes[size_t(Row)]; }
    TContact* ContactAt(int Row) const { return size_t(unsigned(Row)) < FNodes.size() ? FNodes[size_t(Row)].Contact : nullptr; }
    int MarkAt(int Row) const { return size_t(unsigned(Row)) < FNodes.size() ? FNodes[size_t(Row)].Mark : 0; }
    void SetMark(int Row, int Mark);
    // The row of a contact id among the ordinary nodes; -1 when none.
    int RowOfID(qint64 ID) const;
    void RowChanged(int Row);
    // True while InsertNode or RemoveNode tells the views of their row:
    // the selection model's notice then sent, with nothing chosen or let
    // go, changes nothing the window shows of the rows chosen.
    bool OneRowMoving() const { return FOneRowMoving; }
    // The contact rows in the order of Contacts (the quick-add node stays
    // first); one layout change.
    void Reorder(const std::vector<TContact*>& Contacts);

    // The drags name this view (the source's object name).
    QString SourceName;
    // The columns' hints (the header's tool tips).
    QStringList HeaderHints;

    // The text of a cell; the window gives it (its cell-text cache).
    std::function<QString(TContact& Contact, qint32 idField)> CellText;

    // A flat table: the tree asks for every row's index at each layout.
    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    bool moveRows(const QModelIndex& SourceParent, int SourceRow, int Count, const QModelIndex& DestinationParent,
                  int DestinationChild) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }

private:
    void Reindex();
    // A row inserted or removed: the map's rows after it are off by one.
    void Shifted();
    static constexpr int MaxShifts = 32;
    std::vector<qint32> FFields;
    QStringList FCaptions;
    std::vector<TNode> FNodes;
    // Contact id to row; each row at most FShifts away from the true one.
    QHash<qint64, int> FRows;
    int FShifts = 0;
    bool FOneRowMoving = false;
};

// Drop places of the views: 1 above a row, 2 on it, 3 below it, 0 on
// empty space.
inline constexpr int dpNone = 0;
inline constexpr int dpAbove = 1;
inline constexpr int dpOnNode = 2;
inline constexpr int dpBelow = 3;

// The view of the contact list, the quick-add strip and the groups tree:
// its keys, mouse, drags, focus changes and painting go to its owner's
// handlers (each optional). A press the owner takes (OnMouseDown true)
// neither selects nor moves the focused row; a click is reported on the
// release of a press that started no drag.
class TContactsTreeView : public TRowsTreeView {
public:
    explicit TContactsTreeView(QWidget* Parent = nullptr);

    std::function<bool(QKeyEvent* Event)> OnKeyDown;
    std::function<bool(QKeyEvent* Event)> OnKeyPress;
    std::function<void(const QModelIndex& Current)> OnFocusChanged;
    // False refuses the new focused row.
    std::function<bool(const QModelIndex& Current, const QModelIndex& Previous)> OnFocusChanging;
    std::function<void(QPainter& Canvas)> OnBeforePaint;
    std::function<void(QPainter& Canvas)> OnAfterPaint;
    std::function<void(QPainter& Canvas, const QRect& Row, const QModelIndex& Node)> OnAfterItemPaint;
    std::function<void()> OnResize;
    std::function<void()> OnEnter;
    std::function<bool(QMouseEvent* Event)> OnMouseDown;
    std::function<void(QMouseEvent* Event)> OnMouseUp;
    std::function<void(QMouseEvent* Event)> OnMouseMove;
    std::function<void(QMouseEvent* Event)> OnClick;
    std::function<void(QMouseEvent* Event)> OnDblClick;
    // Place -1: the drag left the view. True accepts the drop there.
    std::function<bool(QDragMoveEvent* Event, const QModelIndex& Target, int Place)> OnDragOver;
    std::function<void(QDropEvent* Event, const QModelIndex& Target, int Place)> OnDragDrop;

    // Where a point of the viewport lands among the rows.
    int DropPlaceAt(const QPoint& Pos, QModelIndex& Target) const;
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    bool IsDragging() const { return FDragging; }
    // The insertion line of a drop above or below a row.
    bool ShowDropMark = true;
    // The drop target being hovered and its place (none outside a drag).
    QPersistentModelIndex DropTarget;
    int DropPlace = dpNone;
    // The row under the mouse (the hot row); invalid when none.
    QPersistentModelIndex HotNode;
    void EndDrag() { FDragging = false; }
    // The first and last shown columns in display order, worked out once
    // for a paint: every cell's drawing asks for them. False outside one.
    bool PaintColumns(int& First, int& Last) const {
        if (!FPaintColumnsKnown) return false;
        First = FPaintFirstColumn;
        Last = FPaintLastColumn;
        return true;
    }

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    // The shown columns for PaintColumns.
    void FindPaintColumns();
    void resizeEvent(QResizeEvent* Event) override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

public:
    // The cells' widths are measured only here (a column fitted to its
    // contents): the row heights the tree asks for after every change of
    // the rows need none, and measuring a text shapes it.
    int sizeHintForColumn(int Column) const override;
    bool MeasuringWidths() const { return FMeasuringWidths; }

private:
    bool FPaintColumnsKnown = false;
    int FPaintFirstColumn = -1;
    int FPaintLastColumn = -1;

    void SetDropState(const QModelIndex& Target, int Place);
    mutable bool FMeasuringWidths = false;
    bool FPressTaken = false;
    bool FPressed = false;
    bool FDragging = false;
    QPoint FPressPos;
};

// The one delegate of the contact trees: painting and row heights come
// from the owner's handlers, editing goes through the list editors.
class TContactsDelegate : public TVTEditDelegate {
public:
    TContactsDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor);
    std::function<void(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index)> OnDrawNode;
    std::function<int(const QStyleOptionViewItem& Option, const QModelIndex& Index)> OnMeasureItem;
    std::function<int(const QStyleOptionViewItem& Option, const QModelIndex& Index)> OnGetNodeWidth;
    void paint(QPainter* Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

// The list's header: with the owner's elements asked for (the column
// filters shown) the owner draws its mark first and narrows the section,
// then the secondary sort marks and the caption follow.
class TContactsHeader : public TViewHeader {
public:
    explicit TContactsHeader(QWidget* Parent = nullptr);
    std::function<bool(int Column)> OnQueryElements;
    std::function<void(QPainter& Canvas, QRect& PaintRect, int Column)> OnAdvancedDraw;

protected:
    void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
};
