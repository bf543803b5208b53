#pragma once
// The two trees of the notes window: the view hands drags and drops to the
// window's handlers, and the delegates paint and measure the rows (the note
// tree: title, status icons, static count, date-group headers; the notebook
// list: accounts, coloured notebooks with counts, the add row). The window
// owns both; they hold a plain pointer back to it.

#include "ui/foundation/RowsTreeView.h"
#include "ui/foundation/widgets/VTEditors.h"

#include <QStyledItemDelegate>
#include <functional>

class QFontMetrics;
class QMimeData;
class TNotesForm;

class TNotesTreeView : public TRowsTreeView {
public:
    explicit TNotesTreeView(QWidget* Parent = nullptr);

    // Copy: Ctrl held. DragOver answers whether the drop is accepted.
    std::function<bool(const QMimeData* Data, const QModelIndex& Target, bool Copy)> OnDragOver;
    std::function<void(const QMimeData* Data, const QModelIndex& Target, bool Copy)> OnDragDrop;
    // The data of a drag started on the selection; null for none.
    std::function<QMimeData*()> OnStartDrag;
    // After the drag started there ended, dropped or not.
    std::function<void()> OnEndDrag;
    std::function<void()> OnDragLeave;
    // The pointer's place during a drag over the view (auto-scroll).
    std::function<void(const QPoint& Pos)> OnDragMove;
    std::function<void(QPainter& Canvas)> OnAfterPaint;
    // A left press at the position; true when the handler took it.
    std::function<bool(const QPoint& Pos)> OnClick;
    // Where the last drag-over put the drop: 1 above, 2 on, 3 below the
    // target, 0 nowhere.
    int DropMode() const { return FDropMode; }
    void SetDropMode(int Value) { FDropMode = Value; }
    // An in-place editor is open.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    bool Dragging() const { return state() == QAbstractItemView::DraggingState; }

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    friend class TNotesRowChange;
    int FDropMode = 0;
    void UpdateDropMode(const QPoint& Pos);
};
using TNotesTreesView = TNotesTreeView;

// A change of a few rows of a TNotesTreeView (added, removed, retitled) without the whole
// view painted again. The view itself moves the rows below on screen and
// paints the rows whose branch lines or expand marks change; what it does
// not know is the sub-note count each parent row shows, which this scope
// repaints when it ends. After a layout of all rows or a scroll, the view
// paints all it shows anyway. The rows touched are named before a removal
// and after an insert.
class TNotesRowChange {
public:
    explicit TNotesRowChange(TNotesTreeView& View);
    ~TNotesRowChange();
    TNotesRowChange(const TNotesRowChange&) = delete;
    TNotesRowChange& operator=(const TNotesRowChange&) = delete;
    // A row about to be removed.
    void Removing(const QModelIndex& Row);
    // A row just added.
    void Added(const QModelIndex& Row);

private:
    TNotesTreeView& FView;
    bool FActive = false;
    int FRelaid;
    int FScrollX, FScrollY;
    QList<QPersistentModelIndex> FParents;
};

// Titles are edited in place as rich text (the window makes the editor).
class TNotesTreeDelegate : public TVTEditDelegate {
public:
    TNotesTreeDelegate(TNotesForm* Form, QAbstractItemView* Tree);
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    TNotesForm* FForm;
};

class TNotesTreesDelegate : public QStyledItemDelegate {
public:
    TNotesTreesDelegate(TNotesForm* Form, QObject* Parent);
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    // In-place names: the add row, a writable notebook, an account but 1.
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;

private:
    TNotesForm* FForm;
};

// The caption of date group Group (0..14) on Today, upper-cased, with the
// node count appended when Collapsed.
QString NoteDateGroupCaption(int Group, double Today, bool Collapsed, int Count);
// A notebook row's name as drawn in Width pixels with Count right-aligned
// after it: shortened with an ellipsis where it would run into the count.
QString NotesTreesRowCaption(const QFontMetrics& Metrics, const QString& Caption, const QString& Count, int Width);
// The font of the sub-note counts: the tree font, plain, two points smaller.
QFont NotesStaticFont(const QWidget* Tree);
// The 17-entry colour table of notebooks (the last: none).
extern const int NoteTreeColors[17];
