// The tasks window's trees: the view that forwards drags, drops and clicks,
// the task tree's cells, and the delegate of the lists tree.
#include "modules/todo/ToDosTreeView.h"

#include "core/items/Calendar.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/Startup.h"
#include "core/utils/Colors.h"
#include "modules/todo/ToDosFrm.h"
#include "ui/foundation/RowsTreeView.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Colours for task lists, a tree view that turns raw mouse, key, paint and drag events into
// callbacks, a model and cells that look up their text on demand, and a delegate for the lists
// tree. Input and paint events reach the view first, which calls the callbacks that are set and,
// for many of them, then runs Qt's own handling. Cell text takes the other way: the model or the
// cell asks the form's view for the task's field, so field texts are not stored in the tree.
// Sorting, list captions, row heights and edited names also go through the form, which therefore
// has to outlive these objects.
const int ToDoListColors[17] = {0xE6C09A, 0x75D2F3, 0xA0D28A, 0xA6A6F4, 0xD3A6D6, 0xDFD099, 0x7FB8F1, 0xD1A8F2, 0xE1B29F,
                                0xDFAFB4, 0x98B2D4, 0x82DAC1, 0x8BD5AB, 0xC2D488, 0xB5B5F1, 0xCFC9C3, int(clNone)};

// ---- The view ----------------------------------------------------------------------------

TToDosTreeView::TToDosTreeView(QWidget* Parent) : QTreeView(Parent) {
    // Row heights come from each row's size hint; uniform heights would apply the first row's
    // height to the rest.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No user gesture opens an editor by itself; editing starts when code calls edit().
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    // DropPlace depends on this: with the indicator off it falls back to DropModeAt.
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoScroll(false);
    // Without tracking, mouseMoveEvent would run only while a button is held.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
}

// Qt's change handling takes the area to repaint from here, so an empty rectangle during
// dataChanged leaves the viewport alone. Outside that call the flag is false and hit tests get
// real rectangles.
QRect TToDosTreeView::visualRect(const QModelIndex& Index) const {
    return FChangeOffScreen ? QRect() : QTreeView::visualRect(Index);
}

void TToDosTreeView::dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight, const QList<int>& Roles) {
    // Evaluated while the flag is still false, so the test itself can use real row rectangles. The
    // flag must be cleared right after the base call, or later layout queries would get empty
    // rectangles.
    FChangeOffScreen = RowChangeOffScreen(this, TopLeft, BottomRight);
    QTreeView::dataChanged(TopLeft, BottomRight, Roles);
    FChangeOffScreen = false;
}

// The top and bottom quarters of a row mean above and below, the middle half means on. A row 24
// high with its top at 0 has its bottom at 23 and an edge of 6: y 0 to 5 gives 1, 6 to 17 gives 2,
// 18 to 23 gives 3. The minimum edge of 2 keeps both zones reachable on very low rows.
int TToDosTreeView::DropModeAt(const QPoint& Pos) const {
    const QModelIndex node = indexAt(Pos);
    if (!node.isValid()) return 0;
    const QRect rect = visualRect(node);
    const int edge = std::max(rect.height() / 4, 2);
    if (Pos.y() < rect.top() + edge) return 1;
    if (Pos.y() > rect.bottom() - edge) return 3;
    return 2;
}

// The indicator position is the one Qt worked out in its last drag move, so the base dragMoveEvent
// has to run before this is asked.
int TToDosTreeView::DropPlace(const QDropEvent* Event) const {
    const QPoint pos = Event->position().toPoint();
    if (!showDropIndicator() || !model() ||
        !model()->canDropMimeData(Event->mimeData(), Qt::CopyAction, -1, -1, QModelIndex()))
        return DropModeAt(pos);
    // Below the last row there is no target, whatever the indicator says.
    if (!indexAt(pos).isValid()) return 0;
    switch (dropIndicatorPosition()) {
    case QAbstractItemView::AboveItem: return 1;
    case QAbstractItemView::OnItem: return 2;
    case QAbstractItemView::BelowItem: return 3;
    default: return 0;
    }
}

void TToDosTreeView::dragEnterEvent(QDragEnterEvent* Event) {
    // The view's own drag state draws where a drop would go.
    QTreeView::dragEnterEvent(Event);
    // Any data is accepted on entry, because Qt sends no move events after a refused enter. The
    // real decision is made for each position in dragMoveEvent.
    Event->acceptProposedAction();
}

void TToDosTreeView::dragMoveEvent(QDragMoveEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    const bool copy = Event->modifiers() & Qt::ControlModifier;
    if (OnDragPosition) OnDragPosition(pos, false);
    // The view finds the place above, on or below the row under the mouse.
    // As a copy: a move over the dragged rows themselves would leave the
    // place unset, and whether such a drop is taken is the window's choice.
    Event->setDropAction(Qt::CopyAction);
    QTreeView::dragMoveEvent(Event);
    // This runs after the base call because DropPlace needs the fresh indicator, and because the
    // answer here must override whatever the base accepted or refused.
    if (OnDragOver && OnDragOver(Event->mimeData(), indexAt(pos), DropPlace(Event), copy)) {
        Event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        Event->accept();
    } else {
        Event->setDropAction(Qt::IgnoreAction);
        Event->ignore();
    }
}

void TToDosTreeView::dragLeaveEvent(QDragLeaveEvent* Event) {
    QTreeView::dragLeaveEvent(Event);
    if (OnDragPosition) OnDragPosition(QPoint(), true);
}

void TToDosTreeView::dropEvent(QDropEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    const bool copy = Event->modifiers() & Qt::ControlModifier;
    // Target and mode are taken before the drag state is reset and before callbacks run. The base
    // dropEvent is not called, so ending the drag state is up to this method.
    const QModelIndex target = indexAt(pos);
    const int mode = DropPlace(Event);
    // The drag ends here for the view: no indicator is left behind.
    setState(NoState);
    viewport()->update();
    if (OnDragPosition) OnDragPosition(pos, true);
    // The window is asked again, since the place or the Ctrl key may have changed since the last
    // move.
    if (!OnDragOver || !OnDragOver(Event->mimeData(), target, mode, copy)) {
        Event->ignore();
        return;
    }
    // The window rebuilds the tree itself: the view moves nothing.
    Event->setDropAction(Qt::IgnoreAction);
    Event->accept();
    if (OnDragDrop) OnDragDrop(Event->mimeData(), target, mode, copy);
}

void TToDosTreeView::startDrag(Qt::DropActions Actions) {
    if (!OnStartDrag) return;
    QMimeData* data = OnStartDrag();
    // A null result cancels the start, for example when nothing can be dragged.
    if (!data) return;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the data.
    drag->setMimeData(data);
    // The program's own move and copy cursors, where they loaded.
    for (const auto& [number, action] : {std::pair{2, Qt::MoveAction}, std::pair{3, Qt::CopyAction}}) {
        const QPixmap cursor = VexaCursor(number).pixmap();
        if (!cursor.isNull()) drag->setDragCursor(cursor, action);
    }
    // Ctrl chooses a copy, whatever the model offers.
    drag->exec(Actions | Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // exec() returns once the drag is dropped or cancelled, so this runs in both cases, and after
    // dropEvent when the drop landed in this program. Its result is not used: the view removes no
    // source rows.
    if (OnEndDrag) OnEndDrag();
}

void TToDosTreeView::mousePressEvent(QMouseEvent* Event) {
    // Called before the base handler, so the callback still sees the selection and current row
    // from before the press.
    if (OnMouseDown) OnMouseDown(indexAt(Event->position().toPoint()), Event->position().toPoint());
    // A persistent index follows its row when others are inserted or removed and turns invalid if
    // the row goes. Other buttons clear it, so a right press cannot pair with a later left
    // release.
    FPressed = Event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(Event->position().toPoint()))
                                                 : QPersistentModelIndex();
    QTreeView::mousePressEvent(Event);
}

void TToDosTreeView::mouseReleaseEvent(QMouseEvent* Event) {
    const QModelIndex node = indexAt(Event->position().toPoint());
    // The whole index is compared, column included: pressing in column 0 and releasing in column 2
    // is no click. A press and release both on empty space do match, so OnClick can receive an
    // invalid index.
    const bool click = Event->button() == Qt::LeftButton && QModelIndex(FPressed) == node;
    // Clearing it here also keeps the second release of a double click on a row from counting as
    // another click when OnDoubleClick is set.
    FPressed = QPersistentModelIndex();
    QTreeView::mouseReleaseEvent(Event);
    // Runs after the base handler, when Qt has finished its own release handling.
    if (click && OnClick) OnClick(node, Event->globalPosition().toPoint());
}

void TToDosTreeView::mouseMoveEvent(QMouseEvent* Event) {
    if (OnMouseMove) OnMouseMove(Event->position().toPoint());
    QTreeView::mouseMoveEvent(Event);
}

void TToDosTreeView::paintEvent(QPaintEvent* Event) {
    if (OnBeforePaint) OnBeforePaint();
    if (OnPaintBackground) {
        // The painter lives in its own block because it must be gone before the base class opens
        // its painter on the same viewport. The same holds for the one after the rows.
        QPainter canvas(viewport());
        OnPaintBackground(canvas, viewport()->rect());
    }
    QTreeView::paintEvent(Event);
    if (OnAfterPaint) {
        QPainter canvas(viewport());
        OnAfterPaint(canvas, viewport()->rect());
    }
}

void TToDosTreeView::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    // A row the handler drew skips the base drawing and OnAfterDrawRow as well.
    if (OnDrawRow && OnDrawRow(*Painter, Option, Index)) return;
    QTreeView::drawRow(Painter, Option, Index);
    if (OnAfterDrawRow) OnAfterDrawRow(*Painter, Option, Index);
}

void TToDosTreeView::keyPressEvent(QKeyEvent* Event) {
    if (OnKeyDown && OnKeyDown(Event)) {
        Event->accept();
        return;
    }
    QTreeView::keyPressEvent(Event);
}

void TToDosTreeView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (!OnDoubleClick) {
        QTreeView::mouseDoubleClickEvent(Event);
        return;
    }
    // The window decides what a double click does; the view's own expand on
    // double click would toggle headers twice.
    OnDoubleClick(indexAt(Event->position().toPoint()), Event->position().toPoint());
    Event->accept();
}

bool TToDosTreeView::viewportEvent(QEvent* Event) {
    // These callbacks only observe; the event still goes on to the base class.
    if (Event->type() == QEvent::Leave && OnMouseLeave) OnMouseLeave();
    if (Event->type() == QEvent::HoverMove && OnHoverMove)
        OnHoverMove(static_cast<QHoverEvent*>(Event)->position().toPoint());
    return QTreeView::viewportEvent(Event);
}

QItemSelectionModel::SelectionFlags TToDosTreeView::selectionCommand(const QModelIndex& Index,
                                                                     const QEvent* Event) const {
    // A refusal becomes NoUpdate, which leaves the selection as it was. Qt may ask for a command
    // on press, move and release, so one gesture can call the handler more than once.
    if (OnFocusChanging && Index.isValid() && Index != currentIndex() && !OnFocusChanging(currentIndex(), Index))
        return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(Index, Event);
}

// ---- The task tree's model -------------------------------------------------------------------

QVariant TToDoTreeModel::data(const QModelIndex& Index, int Role) const {
    // Column 0 is left to the base class, as its item holds the row's task and is what the other
    // columns fall back on.
    if (Index.column() > 0 && (Role == Qt::DisplayRole || Role == ToDoSortRole) && FForm && FForm->FView) {
        QStandardItem* parent = Index.parent().isValid() ? itemFromIndex(Index.parent()) : invisibleRootItem();
        // child() only looks. Asking itemFromIndex for this cell would create the missing item and
        // fill the tree with items just by painting it.
        QStandardItem* item = parent ? parent->child(Index.row(), Index.column()) : nullptr;
        const auto* cell = dynamic_cast<const TToDoCellItem*>(item);
        if (!cell || !cell->Task()) {
            // A cell without an item of its own answers for the row's task.
            const auto* first = dynamic_cast<const TToDoCellItem*>(parent ? parent->child(Index.row(), 0) : nullptr);
            // Rows whose first cell has no task, such as headers, drop through to the base class.
            if (first && first->Task()) {
                if (Role == ToDoSortRole) return 0;
                const TFieldList& fields = FForm->FView->Fields();
                const int column = Index.column();
                // Columns map to fields by position, with 306 for a column past the end: with 5
                // fields, columns 0 to 4 use their own and column 5 uses 306.
                return FForm->FView->GetFieldText(*first->Task(),
                                                  column < fields.Count() ? fields.Get(column)->idField() : 306, false);
            }
        }
    }
    return QStandardItemModel::data(Index, Role);
}

QStringList TToDoTreeModel::mimeTypes() const {
    return {QString::fromLatin1(ToDoNodesMimeType)};
}

// Only the format counts; action and position are ignored, which is why DropPlace can ask with -1
// and an invalid parent.
bool TToDoTreeModel::canDropMimeData(const QMimeData* Data, Qt::DropAction, int, int, const QModelIndex&) const {
    return Data && Data->hasFormat(QString::fromLatin1(ToDoNodesMimeType));
}

bool TToDoTreeModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) {
    // Refusing here keeps Qt from inserting rows; drops are carried out through the view's
    // OnDragDrop.
    return false;
}

// ---- Task cells ------------------------------------------------------------------------

TToDoCellItem::TToDoCellItem(TToDosForm* Form, TToDo* Task, qint32 FieldID)
    : FForm(Form), FTask(Task), FFieldID(FieldID) {
    // Whether a cell is edited is the window's decision (its editor factory):
    // a new item's own flags already allow it. Setting them would store a
    // value in every one of the tree's many cells.
}

QVariant TToDoCellItem::data(int Role) const {
    // After ForgetTask the pointer is null and the cell falls back to its stored data instead of
    // reading a freed task.
    if (Role == Qt::DisplayRole && FTask && FForm && FForm->FView)
        return FForm->FView->GetFieldText(*FTask, FFieldID, false);
    if (Role == ToDoSortRole) return 0;
    return QStandardItem::data(Role);
}

// The lock applies to the check state alone, and not while FLoading is set, so the form can still
// fill in the box of a locked task.
void TToDoCellItem::setData(const QVariant& Value, int Role) {
    // A read-only task keeps its check box.
    if (Role == Qt::CheckStateRole && QStandardItem::data(CheckDisabledRole).toBool() && FForm && !FForm->FLoading)
        return;
    QStandardItem::setData(Value, Role);
}

// A negative comparison means this row comes first. Without a form the answer is false both ways,
// so rows count as equal.
bool TToDoCellItem::operator<(const QStandardItem& Other) const {
    return FForm && FForm->CompareRowItems(this, &Other) < 0;
}

// Qt calls this to make items from a prototype. Form, task and field are carried over; stored
// roles such as the check state are not.
QStandardItem* TToDoCellItem::clone() const {
    return new TToDoCellItem(FForm, FTask, FFieldID);
}

// ---- The lists tree's rows -------------------------------------------------------------

TToDoListsDelegate::TToDoListsDelegate(TToDosForm* Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(Form) {}

void TToDoListsDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QStyleOptionViewItem option(Option);
    initStyleOption(&option, Index);
    const bool selected = option.state & QStyle::State_Selected;
    // The add row is never drawn selected.
    if (NodeMark(Index) == nkListAdd) option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QFont font = option.font;
    QColor color = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The font and colour from this call are used for the caption further down.
    FForm->ListsVTPaintText(Index, font, color, selected && NodeMark(Index) != nkListAdd);
    // With the text cleared, the style draws just the background, selection and decoration;
    // otherwise the caption would appear twice.
    option.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, Painter, widget);
    // Drawn over the background but under the caption.
    FForm->ListsVTBeforeCellPaint(Index, *Painter, option.rect);
    Painter->save();
    Painter->setFont(font);
    Painter->setPen(color);
    QRect text = option.rect.adjusted(4, 0, -4, 0);
    // The add row starts 3 pixels further left: in a cell at x 0 its text begins at 1, other
    // captions at 4. The right edge stays.
    if (NodeMark(Index) == nkListAdd) text.adjust(-3, 0, 0, 0);
    Painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, FForm->ListsVTGetText(Index, 0));
    // Still inside the saved painter state, so it starts with the caption's font and pen, and
    // restore() hides any change from the next row.
    FForm->ListsVTDrawText(Index, *Painter, option.rect);
    Painter->restore();
}

QSize TToDoListsDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    // The width stays Qt's; only the height is the form's.
    size.setHeight(FForm->ListsVTMeasureItem(Index));
    return size;
}

QWidget* TToDoListsDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                          const QModelIndex& Index) const {
    // A null editor tells the view not to start editing.
    if (!FForm->ListsVTEditing(Index)) return nullptr;
    return QStyledItemDelegate::createEditor(Parent, Option, Index);
}

void TToDoListsDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
    if (auto* line = qobject_cast<QLineEdit*>(Editor)) line->setText(FForm->ListsVTGetText(Index, 0));
}

// The new text goes to the form, not into the model. ListsVTEdited follows it and is called for
// any kind of editor; a cancelled edit does not get here, so neither call is made then.
void TToDoListsDelegate::setModelData(QWidget* Editor, QAbstractItemModel* /*Model*/, const QModelIndex& Index) const {
    if (auto* line = qobject_cast<QLineEdit*>(Editor)) FForm->ListsVTNewText(Index, line->text());
    FForm->ListsVTEdited(Index);
}
