#pragma once
// The two trees of the notes window: the view hands drags and drops to the
// window's handlers, and the delegates paint and measure the rows (the note
// tree: title, status icons, static count, date-group headers; the notebook
// list: accounts, coloured notebooks with counts, the add row). The window
// owns both; they hold a plain pointer back to it.

#include "ui/foundation/RowsTreeView.h"

#include <QStyledItemDelegate>
#include <functional>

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
// view painted again. QTreeView lays every row out after an insert or a
// removal and then repaints all it shows; inside this scope the rows are
// laid out once, when it ends, and only the band from the first row whose
// look the change may alter (its parent's row, for the sub-note count and
// the expand mark, else the row above it, for the branch lines, else the
// row itself) down to the bottom of the view is repainted: nothing when
// that row is below what the view shows. A scroll position that moves
// repaints all. The rows touched are named before a removal and after an
// insert; the view's own updates are held back meanwhile (its updates
// flag is set and cleared directly, so that ending the scope does not
// repaint everything as setUpdatesEnabled(true) would).
class TNotesRowChange {
public:
    explicit TNotesRowChange(TNotesTreeView& View);
    ~TNotesRowChange();
    TNotesRowChange(const TNotesRowChange&) = delete;
    TNotesRowChange& operator=(const TNotesRowChange&) = delete;
    // A row about to be removed: its band is taken from the rows as
    // they are now.
    void Removing(const QModelIndex& Row);
    // A row just added or changed: its band is taken once the rows are
    // laid out.
    void Added(const QModelIndex& Row);

private:
    int BandTop(const QModelIndex& Row) const;
    TNotesTreeView& FView;
    bool FHeld = false;
    int FTop;
    int FScrollX, FScrollY;
    QList<QPersistentModelIndex> FAdded;
};

class TNotesTreeDelegate : public QStyledItemDelegate {
public:
    TNotesTreeDelegate(TNotesForm* Form, QObject* Parent);
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    // In-place title editing: only the focused, writable note.
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;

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
// The font of the sub-note counts: the tree font, plain, two points smaller.
QFont NotesStaticFont(const QWidget* Tree);
// The 17-entry colour table of notebooks (the last: none).
extern const int NoteTreeColors[17];
