/*
 * Holds the rows of the contact list in a flat table model and shows them in a tree view that
 * hands painting, keys, mouse and drops to callbacks of its owner. Beside the row vector the model
 * keeps a map from contact id to row; a single inserted or removed row leaves the map slightly
 * stale, and lookups search around the stored row until the next reindex. The view starts drags
 * and reports drops, but moving the rows is the owner's task. Delegate and header draw through
 * callbacks too and fall back to their base classes without them.
 */
#include "modules/contacts/ContactsList.h"

#include "core/items/Contact.h"
#include "ui/foundation/TreeNodes.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QStyleOptionHeader>
#include <algorithm>

TContactsModel::TContactsModel(QObject* Parent) : QAbstractTableModel(Parent) {}

// Changed fields need a full reset, which makes the views drop selection and focus; the rows
// themselves stay in FNodes.
void TContactsModel::SetFields(const std::vector<qint32>& Fields, const QStringList& Captions) {
    // New captions of the same columns keep the rows (and the views' hidden rows).
    if (Fields == FFields && !FFields.empty()) {
        FCaptions = Captions;
        emit headerDataChanged(Qt::Horizontal, 0, int(FFields.size()) - 1);
        return;
    }
    beginResetModel();
    FFields = Fields;
    FCaptions = Captions;
    endResetModel();
}

// Answers 0 for a column outside the list, so callers need no range check of their own.
qint32 TContactsModel::FieldOf(int Column) const {
    return Column >= 0 && size_t(Column) < FFields.size() ? FFields[size_t(Column)] : 0;
}

int TContactsModel::ColumnOfField(qint32 Field) const {
    const auto it = std::find(FFields.begin(), FFields.end(), Field);
    return it == FFields.end() ? -1 : int(it - FFields.begin());
}

// Forgets the rows but deletes no contact: the nodes merely point to them. An empty model sends no
// reset.
void TContactsModel::Clear() {
    if (FNodes.empty()) return;
    beginResetModel();
    FNodes.clear();
    FRows.clear();
    FShifts = 0;
    endResetModel();
}

// Adds contacts at the end, so no existing row moves and no shift has to be counted. Null pointers
// are not allowed, since each contact is asked for its id.
void TContactsModel::AppendBatch(const std::vector<TContact*>& Contacts) {
    if (Contacts.empty()) return;
    const int first = NodeCount();
    // The last row is inclusive: 3 contacts added to 10 rows announce rows 10 to 12. An empty
    // batch would give a last row before the first, hence the early return.
    beginInsertRows(QModelIndex(), first, first + int(Contacts.size()) - 1);
    FNodes.reserve(FNodes.size() + Contacts.size());
    FRows.reserve(FRows.size() + qsizetype(Contacts.size()));
    for (TContact* c : Contacts) {
        // Read before the push, the size is the row the contact is about to get.
        FRows.insert(c->idItem(), int(FNodes.size()));
        FNodes.push_back(TNode{c, 0});
    }
    endInsertRows();
}

// Puts one row on top, possibly without a contact when it is marked. Raising each stored row by
// one keeps a stale entry exactly as far off as it was, so FShifts need not grow.
void TContactsModel::InsertQuickAdd(TContact* Contact, int Mark) {
    beginInsertRows(QModelIndex(), 0, 0);
    FNodes.insert(FNodes.begin(), TNode{Contact, Mark});
    // Every row moves down by one: the map follows without reading each
    // contact of a long list again.
    for (int& row : FRows) ++row;
    // Only unmarked rows are found by id; a marked one stays out of the map.
    if (Mark == 0 && Contact) FRows.insert(Contact->idItem(), 0);
    endInsertRows();
}

void TContactsModel::RemoveQuickAdd() {
    // An unmarked first row is an ordinary contact and stays.
    if (FNodes.empty() || FNodes[0].Mark == 0) return;
    beginRemoveRows(QModelIndex(), 0, 0);
    FNodes.erase(FNodes.begin());
    endRemoveRows();
    Reindex();
}

void TContactsModel::RemoveNode(int Row) {
    if (Row < 0 || Row >= NodeCount()) return;
    // A copy, because the erase below would leave a reference pointing at the next row.
    const TNode gone = FNodes[size_t(Row)];
    // Worked out while the row still exists. If two rows share an id, the map knows just one of
    // them, and removing the other must not delete that entry.
    const bool mapped = gone.Mark == 0 && gone.Contact && RowOfID(gone.Contact->idItem()) == Row;
    // Stays true until the method returns, so whoever handles the signals sent from here sees that
    // a single row is on its way.
    const QScopedValueRollback moving(FOneRowMoving, true);
    beginRemoveRows(QModelIndex(), Row, Row);
    FNodes.erase(FNodes.begin() + Row);
    // The rows after it move up by one; the map learns it on its next look.
    if (mapped) FRows.remove(gone.Contact->idItem());
    // Counted before endRemoveRows, whose signal may make a listener call RowOfID; by then the
    // lookup must already know that the map is off by one.
    Shifted();
    endRemoveRows();
}

// To is the row the node has afterwards. Qt counts the destination before the removal, so a move
// down from 2 to 5 is announced as 6. Equal rows are refused because Qt accepts no such move.
void TContactsModel::MoveNode(int From, int To) {
    if (From < 0 || From >= NodeCount() || To < 0 || To >= NodeCount() || From == To) return;
    // The views take it as a move: the selection and the focus go along.
    beginMoveRows(QModelIndex(), From, From, QModelIndex(), To > From ? To + 1 : To);
    const TNode moved = FNodes[size_t(From)];
    // Erasing first makes To fit without correction: A B C D with From 0 and To 2 becomes B C D,
    // then B C A D.
    FNodes.erase(FNodes.begin() + From);
    FNodes.insert(FNodes.begin() + To, moved);
    // Only rows between the two ends changed places, so just their entries are written; the others
    // keep the staleness that FShifts already covers.
    for (int r = std::min(From, To); r <= std::max(From, To); ++r)
        if (FNodes[size_t(r)].Mark == 0 && FNodes[size_t(r)].Contact) FRows.insert(FNodes[size_t(r)].Contact->idItem(), r);
    endMoveRows();
}

// A row out of range is pulled to the nearest end instead of being refused. The contact must not
// be null, as its id goes into the map.
void TContactsModel::InsertNode(int Row, TContact* Contact) {
    Row = std::clamp(Row, 0, NodeCount());
    const QScopedValueRollback moving(FOneRowMoving, true);
    beginInsertRows(QModelIndex(), Row, Row);
    FNodes.insert(FNodes.begin() + Row, TNode{Contact, 0});
    // The new entry is exact, while those of later rows are now one too low; Shifted records that.
    FRows.insert(Contact->idItem(), Row);
    Shifted();
    endInsertRows();
}

// Sorts in place and keeps selection and focus by remapping the persistent indexes, which a reset
// would lose. They are remembered as contacts, since row numbers mean nothing after the sort.
void TContactsModel::SortNodes(const std::function<bool(TContact*, TContact*)>& Less) {
    if (FNodes.size() < 2) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<TContact*> keep;
    keep.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) keep.push_back(ContactAt(i.row()));
    // Marked rows at the top stay there; sorting starts at the first unmarked one, and from there
    // on Less gets the contacts of the rows.
    const auto first = std::find_if(FNodes.begin(), FNodes.end(), [](const TNode& n) { return n.Mark == 0; });
    // Stable, so contacts that compare equal keep their former order.
    std::stable_sort(first, FNodes.end(), [&Less](const TNode& A, const TNode& B) { return Less(A.Contact, B.Contact); });
    Reindex();
    // Keyed by contact rather than by id, and including marked rows, which the id map leaves out.
    QHash<const TContact*, int> rowOf;
    rowOf.reserve(qsizetype(FNodes.size()));
    for (size_t r = 0; r < FNodes.size(); ++r) rowOf.insert(FNodes[r].Contact, int(r));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
        const int row = keep[size_t(k)] ? rowOf.value(keep[size_t(k)], -1) : -1;
        after << (row >= 0 ? index(row, before[k].column()) : QModelIndex());
    }
    // Both lists must have the same length and order, which is why a row not found still adds an
    // invalid index.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Puts the rows into the order of the given contacts without adding or losing any. Rows A B C D
// with the order C X A C become C A B D: X is unknown, the second C is already used, B and D
// follow in their old order.
void TContactsModel::Reorder(const std::vector<TContact*>& Contacts) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<TContact*> keep;
    keep.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) keep.push_back(ContactAt(i.row()));
    QSet<const TContact*> present;
    // Becomes 1 when the first row is marked, so that row stays on top and takes no part in the
    // ordering.
    const size_t first = FNodes.empty() || FNodes[0].Mark == 0 ? 0 : 1;
    for (size_t i = first; i < FNodes.size(); ++i) present.insert(FNodes[i].Contact);
    std::vector<TNode> nodes;
    nodes.reserve(FNodes.size());
    if (first == 1) nodes.push_back(FNodes[0]);
    // remove() succeeds once for each contact, which filters out strangers and repetitions alike.
    // What remains in the set afterwards is what the order lacks.
    for (TContact* c : Contacts)
        if (present.remove(c)) nodes.push_back(TNode{c, 0});
    // Rows the order lacks keep their place at the end.
    for (size_t i = first; i < FNodes.size(); ++i)
        if (present.contains(FNodes[i].Contact)) nodes.push_back(FNodes[i]);
    FNodes.swap(nodes);
    Reindex();
    QHash<const TContact*, int> rowOf;
    for (size_t r = 0; r < FNodes.size(); ++r) rowOf.insert(FNodes[r].Contact, int(r));
    QModelIndexList after;
    for (qsizetype k = 0; k < before.size(); ++k) {
        const int row = keep[size_t(k)] ? rowOf.value(keep[size_t(k)], -1) : -1;
        after << (row >= 0 ? index(row, before[k].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Qt's interface for moving a block of rows, with DestinationChild counted before the block is
// taken out. Unlike MoveNode it rebuilds the whole map.
bool TContactsModel::moveRows(const QModelIndex& SourceParent, int SourceRow, int Count,
                              const QModelIndex& DestinationParent, int DestinationChild) {
    if (SourceParent.isValid() || DestinationParent.isValid() || Count <= 0 || SourceRow < 0 ||
        SourceRow + Count > NodeCount() || DestinationChild < 0 || DestinationChild > NodeCount())
        return false;
    // A destination within the block or at its edges changes nothing: for rows 2 and 3 these are
    // 2, 3 and 4. Qt refuses such a move as well.
    if (DestinationChild >= SourceRow && DestinationChild <= SourceRow + Count) return false;
    if (!beginMoveRows({}, SourceRow, SourceRow + Count - 1, {}, DestinationChild)) return false;
    std::vector<TNode> moved(FNodes.begin() + SourceRow, FNodes.begin() + SourceRow + Count);
    FNodes.erase(FNodes.begin() + SourceRow, FNodes.begin() + SourceRow + Count);
    // Corrects the destination for the rows removed before it. Moving B and C of A B C D E F
    // before F gives 5 - 2 = 3 and the result A D E B C F.
    const int at = DestinationChild > SourceRow ? DestinationChild - Count : DestinationChild;
    FNodes.insert(FNodes.begin() + at, moved.begin(), moved.end());
    Reindex();
    endMoveRows();
    return true;
}

QStringList TContactsModel::mimeTypes() const {
    return {QString::fromLatin1(ContactNodesMimeType)};
}

// Writes the source name, a line break and the contact ids joined by commas, such as "12,15", as
// UTF-8. Marked rows are left out. The caller takes over the new object.
QMimeData* TContactsModel::mimeData(const QModelIndexList& Indexes) const {
    QStringList ids;
    QSet<int> rows;
    for (const QModelIndex& i : Indexes) {
        // A selection lists an index for each cell, so a row can come up once per column.
        if (rows.contains(i.row())) continue;
        rows.insert(i.row());
        if (MarkAt(i.row()) == 0)
            if (TContact* c = ContactAt(i.row())) ids << QString::number(c->idItem());
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(ContactNodesMimeType), (SourceName + u'\n' + ids.join(u',')).toUtf8());
    return data;
}

// Must run once for each single row inserted or removed without correcting the later entries,
// because RowOfID takes its search distance from FShifts.
void TContactsModel::Shifted() {
    // Renumbering every row after an inserted or removed one costs a pass
    // over the whole map; a few shifts are searched for instead.
    if (++FShifts > MaxShifts) Reindex();
}

// Makes the map exact again. Marked rows and rows without a contact get no entry; if an id occurs
// twice, the later row wins.
void TContactsModel::Reindex() {
    FShifts = 0;
    FRows.clear();
    FRows.reserve(qsizetype(FNodes.size()));
    for (size_t r = 0; r < FNodes.size(); ++r)
        if (FNodes[r].Mark == 0 && FNodes[r].Contact) FRows.insert(FNodes[r].Contact->idItem(), int(r));
}


void TContactsModel::SetMark(int Row, int Mark) {
    if (Row < 0 || Row >= NodeCount()) return;
    FNodes[size_t(Row)].Mark = Mark;
    RowChanged(Row);
}

// An id missing from the map is answered with -1 at once, without a search, so each unmarked row
// that is added must be entered there.
int TContactsModel::RowOfID(qint64 ID) const {
    const auto it = FRows.constFind(ID);
    if (it == FRows.cend()) return -1;
    const int stored = *it;
    if (FShifts == 0) return stored;
    // Each shift since the map was exact moved a row by one at most.
    const auto holds = [this, ID](int Row) {
        const TContact* c = ContactAt(Row);
        return c && c->idItem() == ID;
    };
    // Searches outward from the stored row. After two removals above a contact stored at 10, rows
    // 10, 9, 11 and 8 are tried, and 8 holds it.
    for (int d = 0; d <= FShifts; ++d) {
        if (holds(stored - d)) return stored - d;
        if (d > 0 && holds(stored + d)) return stored + d;
    }
    // The last resort is a pass over the whole list.
    for (int r = 0; r < NodeCount(); ++r)
        if (holds(r)) return r;
    return -1;
}

// Reports the whole row, from the first column to the last, so all its cells are repainted.
void TContactsModel::RowChanged(int Row) {
    if (Row < 0 || Row >= NodeCount()) return;
    emit dataChanged(index(Row, 0), index(Row, std::max(0, columnCount() - 1)));
}

// Without fields there is still one column, as in columnCount, where data() puts the full name.
// The list is flat, so a valid parent has no children.
QModelIndex TContactsModel::index(int Row, int Column, const QModelIndex& Parent) const {
    if (Parent.isValid() || Row < 0 || Column < 0 || Row >= NodeCount() || Column >= std::max(1, int(FFields.size())))
        return {};
    return createIndex(Row, Column);
}

int TContactsModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : NodeCount();
}

int TContactsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : std::max(1, int(FFields.size()));
}

// The object and mark roles work for each row, but text needs both a contact and the CellText
// callback. Without fields the callback is bypassed in favour of the full name, yet it must still
// be set.
QVariant TContactsModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= NodeCount()) return {};
    const TNode& node = FNodes[size_t(Index.row())];
    switch (Role) {
    case NodeObjectRole: return QVariant::fromValue(TNodeObject{node.Contact, nullptr});
    case NodeMarkRole: return node.Mark;
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (!node.Contact || !CellText) return {};
        if (FFields.empty()) return node.Contact->FullName();
        return CellText(*node.Contact, FieldOf(Index.column()));
    default: return {};
    }
}

// Hints and captions are separate lists that may be shorter than the columns; a section beyond
// their end gets an empty answer.
QVariant TContactsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::ToolTipRole)
        return Section >= 0 && Section < HeaderHints.size() ? QVariant(HeaderHints[Section]) : QVariant();
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
    return Section >= 0 && Section < FCaptions.size() ? QVariant(FCaptions[Section]) : QVariant();
}

Qt::ItemFlags TContactsModel::flags(const QModelIndex& Index) const {
    // The empty area has no index, and this answer lets it take drops.
    if (!Index.isValid()) return Qt::ItemIsDropEnabled;
    // Editable only means that an editor can be opened by code: the view has its own edit triggers
    // switched off.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsEditable;
    // startDrag reads this flag to leave marked rows out of a drag.
    if (MarkAt(Index.row()) == 0) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

TContactsTreeView::TContactsTreeView(QWidget* Parent) : TRowsTreeView(Parent) {
    setRootIsDecorated(false);
    // The delegate measures each row through OnMeasureItem, so heights may differ from row to row.
    setUniformRowHeights(false);
    // The owner scrolls while dragging (its scroll timer).
    setAutoScroll(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // paintEvent draws its own insertion line in place of Qt's indicator.
    setDropIndicatorShown(false);
    // Without tracking, moves with no button held would not arrive and HotNode could not follow
    // the mouse.
    setMouseTracking(true);
}

// OnKeyDown sees each key first, OnKeyPress just those that yield text, so an arrow key skips it.
// A true answer from either keeps the key from the tree.
void TContactsTreeView::keyPressEvent(QKeyEvent* Event) {
    if (OnKeyDown && OnKeyDown(Event)) return;
    if (OnKeyPress && !Event->text().isEmpty() && OnKeyPress(Event)) return;
    QTreeView::keyPressEvent(Event);
}

// Goes through the columns in the order seen on screen and stores the logical numbers of the first
// and last visible one. Both stay -1 if all are hidden.
void TContactsTreeView::FindPaintColumns() {
    FPaintFirstColumn = FPaintLastColumn = -1;
    const QHeaderView* columns = header();
    for (int v = 0; v < columns->count(); ++v) {
        const int logical = columns->logicalIndex(v);
        if (columns->isSectionHidden(logical)) continue;
        if (FPaintFirstColumn < 0) FPaintFirstColumn = logical;
        FPaintLastColumn = logical;
    }
}

void TContactsTreeView::paintEvent(QPaintEvent* Event) {
    FindPaintColumns();
    FPaintColumnsKnown = true;
    // Known only while this paint runs, however it ends.
    const auto done = qScopeGuard([this] { FPaintColumnsKnown = false; });
    // This painter lives in its own block because it has to end before the tree opens another one
    // on the same viewport.
    if (OnBeforePaint) {
        QPainter canvas(viewport());
        OnBeforePaint(canvas);
    }
    QTreeView::paintEvent(Event);
    // Opened after the tree has painted, so the drop line and OnAfterPaint lie on top of the rows.
    QPainter canvas(viewport());
    // The insertion line of a drop between rows.
    if (ShowDropMark && DropTarget.isValid() && (DropPlace == dpAbove || DropPlace == dpBelow)) {
        const QRect row = visualRect(DropTarget);
        const int y = DropPlace == dpAbove ? row.top() : row.bottom();
        // Two pixels high and placed on the row's edge: for a top at 100 it covers 99 and 100. It
        // runs to the right end of the viewport.
        canvas.fillRect(QRect(row.left(), y - 1, viewport()->width() - row.left(), 2), palette().color(QPalette::Highlight));
    }
    if (OnAfterPaint) OnAfterPaint(canvas);
}

void TContactsTreeView::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QTreeView::drawRow(Painter, Option, Index);
    if (OnAfterItemPaint) OnAfterItemPaint(*Painter, Option.rect, Index);
}

void TContactsTreeView::mousePressEvent(QMouseEvent* Event) {
    FPressed = Event->button() == Qt::LeftButton;
    FPressPos = Event->position().toPoint();
    FDragging = false;
    // A press taken by the handler is hidden from the tree, and so are the moves and the release
    // that follow; otherwise the tree would see half a gesture.
    FPressTaken = OnMouseDown && OnMouseDown(Event);
    if (FPressTaken) return;
    QTreeView::mousePressEvent(Event);
}

void TContactsTreeView::mouseReleaseEvent(QMouseEvent* Event) {
    // Read before the fields are reset. A click needs a left press that neither became a drag nor
    // a double click, which clears FPressed.
    const bool pressed = FPressed && !FDragging && Event->button() == Qt::LeftButton;
    FPressed = false;
    if (!FPressTaken) QTreeView::mouseReleaseEvent(Event);
    FPressTaken = false;
    if (OnMouseUp) OnMouseUp(Event);
    // Comes after OnMouseUp, and also when the press was taken, since FPressTaken only concerns
    // the tree.
    if (pressed && OnClick) OnClick(Event);
}

void TContactsTreeView::mouseMoveEvent(QMouseEvent* Event) {
    // Reduced to column 0 so that moving between cells of one row does not count as a change.
    const QModelIndex hot = indexAt(Event->position().toPoint()).siblingAtColumn(0);
    if (hot != HotNode) {
        // The rectangle covers just the first cell; the wide margins stretch the repaint over the
        // whole row.
        if (HotNode.isValid()) viewport()->update(visualRect(HotNode).adjusted(-10000, 0, 10000, 0));
        HotNode = hot;
        if (hot.isValid()) viewport()->update(visualRect(hot).adjusted(-10000, 0, 10000, 0));
    }
    if (OnMouseMove) OnMouseMove(Event);
    // A selection by dragging starts only with the left button held.
    if (FPressTaken || (state() == DragSelectingState && !(Event->buttons() & Qt::LeftButton))) return;
    QTreeView::mouseMoveEvent(Event);
}

void TContactsTreeView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (OnDblClick && Event->button() == Qt::LeftButton) {
        // Cleared so that the release ending the double click does not bring another OnClick.
        FPressed = false;
        OnDblClick(Event);
        return;
    }
    QTreeView::mouseDoubleClickEvent(Event);
}

void TContactsTreeView::leaveEvent(QEvent* Event) {
    if (HotNode.isValid()) viewport()->update();
    HotNode = QPersistentModelIndex();
    QTreeView::leaveEvent(Event);
}

void TContactsTreeView::focusInEvent(QFocusEvent* Event) {
    QTreeView::focusInEvent(Event);
    if (OnEnter) OnEnter();
}

// Offers the selected rows that may be dragged and does nothing if none qualifies.
void TContactsTreeView::startDrag(Qt::DropActions Actions) {
    QModelIndexList rows;
    for (const QModelIndex& row : selectionModel()->selectedRows())
        if (model()->flags(row) & Qt::ItemIsDragEnabled) rows << row;
    if (rows.isEmpty()) return;
    // The drop's owner moves what moves: a drag never removes rows itself.
    auto* drag = new QDrag(this);
    drag->setMimeData(model()->mimeData(rows));
    FDragging = true;
    // Blocks until the drop or cancellation while events go on running; FDragging tells the
    // handlers about it in the meantime.
    drag->exec(Actions, defaultDropAction());
    FDragging = false;
    SetDropState({}, dpNone);
}

// Splits a row into an upper, middle and lower zone. In a row 20 high the quarter is 5: offsets 0
// to 4 mean above, 5 to 13 on the node, 14 to 19 below. Outside the rows the answer is dpNone with
// an invalid target.
int TContactsTreeView::DropPlaceAt(const QPoint& Pos, QModelIndex& Target) const {
    Target = indexAt(Pos).siblingAtColumn(0);
    if (!Target.isValid()) return dpNone;
    const QRect r = visualRect(Target);
    const int quarter = std::max(2, r.height() / 4);
    if (Pos.y() < r.top() + quarter) return dpAbove;
    if (Pos.y() >= r.bottom() - quarter) return dpBelow;
    return dpOnNode;
}

void TContactsTreeView::SetDropState(const QModelIndex& Target, int Place) {
    // Moves arrive in quick succession, and repainting is needed only when the mark really
    // changes.
    if (DropTarget == Target && DropPlace == Place) return;
    DropTarget = Target;
    DropPlace = Place;
    viewport()->update();
}

void TContactsTreeView::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->hasFormat(QString::fromLatin1(ContactNodesMimeType)) || Event->source() == this)
        Event->acceptProposedAction();
    else Event->ignore();
}

void TContactsTreeView::dragMoveEvent(QDragMoveEvent* Event) {
    QModelIndex target;
    const int place = DropPlaceAt(Event->position().toPoint(), target);
    // Without an OnDragOver handler each drag is refused.
    const bool accepted = OnDragOver && OnDragOver(Event, target, place);
    SetDropState(accepted ? target : QModelIndex(), accepted ? place : dpNone);
    if (accepted) {
        // Ctrl turns the move into a copy, whatever action was proposed.
        Event->setDropAction(Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TContactsTreeView::dragLeaveEvent(QDragLeaveEvent* Event) {
    // A null event with place -1 tells the owner that the drag is over, so its handler must expect
    // null. dropEvent sends the same signal.
    if (OnDragOver) OnDragOver(nullptr, {}, -1);
    SetDropState({}, dpNone);
    QTreeView::dragLeaveEvent(Event);
}

void TContactsTreeView::dropEvent(QDropEvent* Event) {
    QModelIndex target;
    const int place = DropPlaceAt(Event->position().toPoint(), target);
    // The mark is removed and the owner told of the end before OnDragDrop runs, as that call may
    // move the rows.
    SetDropState({}, dpNone);
    if (OnDragOver) OnDragOver(nullptr, {}, -1);
    // The owner moves the rows itself; the source removes nothing.
    Event->setDropAction(Qt::IgnoreAction);
    Event->accept();
    if (OnDragDrop) OnDragDrop(Event, target, place);
}

TContactsDelegate::TContactsDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor)
    : TVTEditDelegate(Tree, std::move(OnCreateEditor)) {}

void TContactsDelegate::paint(QPainter* Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    if (!OnDrawNode) {
        TVTEditDelegate::paint(Canvas, Option, Index);
        return;
    }
    // Saved and restored so that a pen, font or clip set by the callback does not carry over to
    // the next cell.
    Canvas->save();
    OnDrawNode(*Canvas, Option, Index);
    Canvas->restore();
}

QSize TContactsDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    if (!OnMeasureItem) return TVTEditDelegate::sizeHint(Option, Index);
    const auto* tree = dynamic_cast<const TContactsTreeView*>(Option.widget);
    // The width is measured only when a column is being fitted, during sizeHintForColumn.
    // Questions about row heights come far more often and get the rectangle's width instead.
    const bool measure = OnGetNodeWidth && (!tree || tree->MeasuringWidths());
    const int width = measure ? OnGetNodeWidth(Option, Index) : Option.rect.width();
    return QSize(width, OnMeasureItem(Option, Index));
}

int TContactsTreeView::sizeHintForColumn(int Column) const {
    // The former value is put back rather than false, so a nested call does not end the outer
    // measurement early.
    const bool was = FMeasuringWidths;
    FMeasuringWidths = true;
    const int width = QTreeView::sizeHintForColumn(Column);
    FMeasuringWidths = was;
    return width;
}

void TContactsTreeView::resizeEvent(QResizeEvent* Event) {
    QTreeView::resizeEvent(Event);
    if (OnResize) OnResize();
}

// Qt calls this when the current row has already changed, so a refusal has to set the old one
// back.
void TContactsTreeView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    if (OnFocusChanging && Current.isValid() && !OnFocusChanging(Current, Previous)) {
        // Refused: the old row is focused again once this change is done.
        if (selectionModel() && Previous.isValid())
            QMetaObject::invokeMethod(
                this,
                [this, p = QPersistentModelIndex(Previous)] {
                    // Queued because the selection model is still in the middle of its change. The
                    // persistent index follows the row if it moves and turns invalid if it goes;
                    // NoUpdate leaves the selection as it is.
                    if (p.isValid()) selectionModel()->setCurrentIndex(p, QItemSelectionModel::NoUpdate);
                },
                Qt::QueuedConnection);
        return;
    }
    QTreeView::currentChanged(Current, Previous);
    if (OnFocusChanged) OnFocusChanged(Current);
}

TContactsHeader::TContactsHeader(QWidget* Parent) : TViewHeader(Parent) {
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
}

// Custom drawing needs both callbacks and a yes from OnQueryElements for this section; otherwise
// the base class paints it.
void TContactsHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
    if (!OnQueryElements || !OnAdvancedDraw || !OnQueryElements(LogicalIndex)) {
        TViewHeader::paintSection(Painter, Rect, LogicalIndex);
        return;
    }
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = Rect;
    option.section = LogicalIndex;
    option.state |= QStyle::State_Enabled;
    option.text = model() ? model()->headerData(LogicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    option.textAlignment = defaultAlignment();
    // Keeps the style from adding its own sort arrow to the label.
    option.sortIndicator = QStyleOptionHeader::None;
    Painter->save();
    // Drawn in layers: the section's background first, then the owner's part, then the label on
    // top.
    style()->drawControl(QStyle::CE_HeaderSection, &option, Painter, this);
    QRect caption = Rect;
    OnAdvancedDraw(*Painter, caption, LogicalIndex);
    if (View()) HeaderAdvancedDraw(this, *Painter, caption, LogicalIndex, *View(), true);
    // The label takes the caption rectangle as it stands after the calls above, not the full
    // section.
    option.rect = caption;
    style()->drawControl(QStyle::CE_HeaderLabel, &option, Painter, this);
    Painter->restore();
}
