#include "ui/foundation/RowsTreeView.h"

// The row table is QTreeView's own (its private part, as this Qt version
// has it): one entry per shown row, in the order shown, each with its
// model index, the table row of its parent, its depth and how many rows
// are shown under it.
#include <QtWidgets/private/qtreeview_p.h>

#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

QTreeViewPrivate* TreeOf(QTreeView* View) {
    return static_cast<QTreeViewPrivate*>(QObjectPrivate::get(View));
}

// The table row of Parent: -1 for the root, -2 when its rows are not in
// the table as a laid-out open row's are.
int ParentRowOf(const QTreeViewPrivate* Tree, const QModelIndex& Parent, const QModelIndex& Root) {
    if (Parent == Root) return -1;
    if (Parent.column() != 0) return -2;
    const int at = Tree->viewIndex(Parent);
    if (at < 0 || !Tree->viewItems.at(at).expanded) return -2;
    return at;
}

// The hidden rows among Parent's children, in order. False when rows are
// hidden under another parent or Parent is not the root: those are left
// to QTreeView.
bool HiddenRowsOf(const QTreeViewPrivate* Tree, const QModelIndex& Parent, const QModelIndex& Root,
                  std::vector<int>& Rows) {
    Rows.clear();
    if (Tree->hiddenIndexes.isEmpty()) return true;
    if (Parent != Root) return false;
    for (const QPersistentModelIndex& hidden : Tree->hiddenIndexes) {
        if (!hidden.isValid()) continue;
        if (hidden.parent() != Parent) return false;
        Rows.push_back(hidden.row());
    }
    std::sort(Rows.begin(), Rows.end());
    return true;
}

// The first of Parent's rows from Row on that is shown, or Rows.
int NextShown(const std::vector<int>& Hidden, int Row, int Rows) {
    for (auto h = std::lower_bound(Hidden.begin(), Hidden.end(), Row); Row < Rows && h != Hidden.end() && *h == Row; ++h)
        ++Row;
    return std::min(Row, Rows);
}

// The last of Parent's rows before Row that is shown, or -1.
int PrevShown(const std::vector<int>& Hidden, int Row) {
    --Row;
    for (auto h = std::upper_bound(Hidden.begin(), Hidden.end(), Row); Row >= 0 && h != Hidden.begin() && *(h - 1) == Row;
         --h)
        --Row;
    return Row;
}

// How many of the hidden rows come before Row.
int HiddenBefore(const std::vector<int>& Hidden, int Row) {
    return int(std::lower_bound(Hidden.begin(), Hidden.end(), Row) - Hidden.begin());
}

// True when the table holds the root's shown rows and nothing else, one
// entry each: no row is open. Row R's entry is then R less the hidden rows
// before it, found without walking the rows above it.
bool FlatTable(const QList<QTreeViewItem>& Items, int ParentRow, int ShownRows) {
    return ParentRow < 0 && Items.size() == ShownRows;
}

// Walks the table rows of Parent's children Parent's rows From..To - 1,
// checking each is where the table says; the table row after them, or -1.
// Prev: the table row of child From - 1 (-1 for none), when From > 0.
// Hidden rows have no table row.
int WalkChildren(const QList<QTreeViewItem>& Items, int ParentRow, int To, int* Prev, const std::vector<int>& Hidden) {
    int at = ParentRow + 1;
    if (Prev) *Prev = -1;
    auto hidden = Hidden.begin();
    for (int row = 0; row < To; ++row) {
        if (hidden != Hidden.end() && *hidden == row) {
            ++hidden;
            continue;
        }
        if (at >= Items.size()) return -1;
        const QTreeViewItem& item = Items.at(at);
        if (item.parentItem != ParentRow || item.index.row() != row) return -1;
        if (Prev) *Prev = at;
        at += 1 + int(item.total);
    }
    return at;
}

// A scroll bar that is drawn again on a change of its range only when
// that moves or resizes any of its parts: a row put into or taken out of
// a long list changes the range by a row's height and, mostly, not a pixel
// of the bar. Every other change draws it as QScrollBar does.
class TRowsScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange Change) override {
        if (Change == SliderRangeChange && FPainted && isVisible() && *FPainted == Look()) return;
        QScrollBar::sliderChange(Change);
    }
    void paintEvent(QPaintEvent* Event) override {
        if (Event->rect().contains(rect())) FPainted = Look();
        else FPainted.reset();
        QScrollBar::paintEvent(Event);
    }

private:
    // What the style draws the bar from: its parts' places and the states
    // that change how they look.
    struct TLook {
        QList<QRect> Parts;
        int State = 0, Active = 0;
        bool AtMinimum = false, AtMaximum = false;
        qint64 Palette = 0;
        bool operator==(const TLook&) const = default;
    };
    TLook Look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        TLook look;
        look.Parts.reserve(9);
        for (const QStyle::SubControl part :
             {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddPage,
              QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast,
              QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarGroove})
            look.Parts << style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
        look.Parts << option.rect;
        look.State = int(option.state);
        look.Active = int(option.activeSubControls);
        look.AtMinimum = option.sliderValue == option.minimum;
        look.AtMaximum = option.sliderValue == option.maximum;
        look.Palette = qint64(option.palette.cacheKey());
        return look;
    }
    // The look of the last paint of the whole bar; none after a partial one.
    std::optional<TLook> FPainted;
};

} // namespace

struct TRowsTreeView::TTaking {
    QPersistentModelIndex Parent;
    int Start = 0, End = 0;
    int ParentRow = -1;
    int Pos = 0;
    int Span = 0;
    int Prev = -1;
    int BandTop = 0;
    // Flat rows: the top and the height of the rows going, and the scroll
    // place before.
    int RowsTop = 0, RowsHeight = 0, Scroll = 0;
    QAbstractItemView::State State = QAbstractItemView::NoState;
    QList<QTreeViewItem> Items;
};

namespace {

// Makes a model's row index as the model's own createIndex(Row, 0) does; a
// member pointer taken through a derived class reaches the protected maker.
struct TRowIndexMaker : QAbstractItemModel {
    static QModelIndex Make(const QAbstractItemModel& Model, int Row) {
        constexpr auto create = static_cast<QModelIndex (QAbstractItemModel::*)(int, int, quintptr) const>(
            &TRowIndexMaker::createIndex);
        return (Model.*create)(Row, 0, quintptr(0));
    }
};

} // namespace

TRowsTreeView::TRowsTreeView(QWidget* Parent) : QTreeView(Parent) {
    setVerticalScrollBar(new TRowsScrollBar(Qt::Vertical, this));
}

TRowsTreeView::~TRowsTreeView() {
    delete FTaking;
}

void TRowsTreeView::setModel(QAbstractItemModel* Model) {
    QObject::disconnect(FRemovedLink);
    delete std::exchange(FTaking, nullptr);
    QTreeView::setModel(Model);
    FFlat = dynamic_cast<const TFlatRowIndexes*>(Model);
    // After QTreeView's own handler, which drops the table.
    if (Model)
        FRemovedLink = connect(Model, &QAbstractItemModel::rowsRemoved, this,
                               [this](const QModelIndex& Parent, int Start, int End) { RowsRemoved(Parent, Start, End); });
}

void TRowsTreeView::Renumber(const QModelIndex& Parent, int At, int From, const std::vector<int>& Hidden) {
    QList<QTreeViewItem>& items = TreeOf(this)->viewItems;
    QTreeViewItem* item = items.data();
    const int size = int(items.size());
    const int rows = model()->rowCount(Parent);
    auto hidden = std::lower_bound(Hidden.begin(), Hidden.end(), From);
    const auto shown = [&](int Row) {
        if (hidden == Hidden.end() || *hidden != Row) return true;
        ++hidden;
        return false;
    };
    if (FFlat && !Parent.isValid()) {
        if (FFlat->RowIndexesHoldOnlyTheRow()) {
            // A list of thousands moves each row below a change: no call
            // into the model for each.
            const QAbstractItemModel* m = model();
            if (FlatTable(items, -1, rows - int(Hidden.size()))) {
                // One entry per row: the next entry is known without
                // reading how many rows the last one holds.
                if (hidden == Hidden.end()) {
                    for (int row = From; row < rows && At < size; ++row, ++At)
                        item[At].index = TRowIndexMaker::Make(*m, row);
                    return;
                }
                for (int row = From; row < rows && At < size; ++row)
                    if (shown(row)) item[At++].index = TRowIndexMaker::Make(*m, row);
                return;
            }
            for (int row = From; row < rows && At < size; ++row) {
                if (!shown(row)) continue;
                item[At].index = TRowIndexMaker::Make(*m, row);
                At += 1 + int(item[At].total);
            }
            return;
        }
        for (int row = From; row < rows && At < size; ++row) {
            if (!shown(row)) continue;
            item[At].index = FFlat->RowIndex(row);
            At += 1 + int(item[At].total);
        }
        return;
    }
    const QAbstractItemModel& m = *model();
    for (int row = From; row < rows && At < size; ++row) {
        if (!shown(row)) continue;
        item[At].index = m.index(row, 0, Parent);
        At += 1 + int(item[At].total);
    }
}

int TRowsTreeView::BandTop(int Item) const {
    const QTreeViewPrivate* tree = TreeOf(const_cast<TRowsTreeView*>(this));
    const int height = viewport()->height();
    int offset = 0;
    const int first = tree->firstVisibleItem(&offset);
    if (first < 0 || Item <= first) return 0;
    int y = offset; // the first row's top: 0 or above the view
    for (int at = first; at < Item; ++at) {
        y += tree->itemHeight(at);
        if (y >= height) return height;
    }
    return std::max(y, 0);
}

namespace {

QRect ShownBandOf(const QTreeView* View, const QModelIndex& Index) {
    if (!Index.isValid() || Index.model() != View->model()) return {};
    const QTreeViewPrivate* tree = TreeOf(const_cast<QTreeView*>(View));
    const int item = tree->viewIndex(Index.siblingAtColumn(0));
    int offset = 0;
    const int first = item < 0 ? -1 : tree->firstVisibleItem(&offset);
    if (first < 0 || item < first) return {};
    const int height = View->viewport()->height();
    int y = offset;
    for (int at = first; at < item; ++at) {
        y += tree->itemHeight(at);
        if (y >= height) return {};
    }
    return QRect(0, y, View->viewport()->width(), tree->itemHeight(item));
}

} // namespace

QRect TRowsTreeView::ShownRowRect(const QModelIndex& Index) const {
    return ShownBandOf(this, Index);
}

QRect TRowsTreeView::visualRect(const QModelIndex& Index) const {
    return FChangeOffScreen ? QRect() : QTreeView::visualRect(Index);
}

void TRowsTreeView::dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight, const QList<int>& Roles) {
    FChangeOffScreen = RowChangeOffScreen(this, TopLeft, BottomRight);
    QTreeView::dataChanged(TopLeft, BottomRight, Roles);
    FChangeOffScreen = false;
}

bool RowChangeOffScreen(const QTreeView* View, const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
    return TopLeft.isValid() && TopLeft.parent() == BottomRight.parent() && TopLeft.row() == BottomRight.row() &&
           ShownRowRectIn(View, TopLeft).isEmpty();
}

QRect ShownRowRectIn(const QTreeView* View, const QModelIndex& Index) {
    // The row table of a layout still to come may hold rows already gone.
    if (!View || TreeOf(const_cast<QTreeView*>(View))->delayedPendingLayout) return {};
    return ShownBandOf(View, Index);
}

bool TRowsTreeView::FlatRows(int ParentRow) const {
    return ParentRow < 0 && !rootIsDecorated() && !alternatingRowColors();
}

bool TRowsTreeView::RowsMoveAsShown() const {
    return !alternatingRowColors();
}

void TRowsTreeView::RepaintBand(int Top, int Bottom) {
    QWidget* port = viewport();
    Top = std::max(Top, 0);
    Bottom = std::min(Bottom, port->height());
    if (Top < Bottom) port->update(QRect(0, Top, port->width(), Bottom - Top));
}

void TRowsTreeView::RepaintFrom(int Top) {
    QWidget* port = viewport();
    Top = std::max(Top, 0);
    if (Top < port->height()) port->update(QRect(0, Top, port->width(), port->height() - Top));
}

void TRowsTreeView::RowsGeometries() {
    // What QTreeView's updateGeometries does, but for the header's place:
    // rows put in or taken out leave the header as it is, and measuring it
    // and the viewport's margins again costs more than the rest.
    QTreeViewPrivate* tree = TreeOf(this);
    if (tree->header) {
        if (tree->geometryRecursionBlock) return;
        tree->geometryRecursionBlock = true;
        tree->updateScrollBars();
        tree->geometryRecursionBlock = false;
    }
    QAbstractItemView::updateGeometries();
}

void TRowsTreeView::ShowRowsMoved(int Item, int Top, int Dy, int ScrollBefore) {
    QWidget* port = viewport();
    const int height = port->height();
    if (Top >= height) return;
    // Only what the rows show moves with them; when the view scrolled, or
    // the rows start above what is shown, or something is under way over
    // the rows (a drag, an editor), all from Top is painted again.
    const QTreeViewPrivate* tree = TreeOf(this);
    int offset = 0;
    const int first = tree->firstVisibleItem(&offset);
    const bool moves = Dy != 0 && first >= 0 && (Item > first || (Item == first && offset == 0)) &&
                       verticalScrollBar()->value() == ScrollBefore && state() == NoState && port->updatesEnabled() &&
                       std::abs(Dy) < height - Top;
    if (!moves) {
        RepaintFrom(Top);
        return;
    }
    // What is shown from Top down goes down by the new rows' height, or up
    // by the height of those gone; what that uncovers is painted.
    port->scroll(0, Dy, QRect(0, Top, port->width(), height - Top));
}

void TRowsTreeView::scrollContentsBy(int Dx, int Dy) {
    QTreeView::scrollContentsBy(Dx, Dy);
    // QTreeView measures a row of a list of rows of several heights by the
    // first row, and when that one has no height (the notes tree's quick-add
    // row, drawn above the tree) it moves nothing: the rows shown are then
    // painted at their new places here.
    if (Dx == 0 && Dy == 0) return;
    const QTreeViewPrivate* tree = TreeOf(this);
    if (tree->viewItems.isEmpty() || tree->defaultItemHeight > 0) return;
    if (sizeHintForRow(0) == 0) viewport()->update();
}

void TRowsTreeView::rowsInserted(const QModelIndex& Parent, int Start, int End) {
    if (InsertKept(Parent, Start, End)) {
        ++FKept;
        QAbstractItemView::rowsInserted(Parent, Start, End);
        return;
    }
    ++FRelaid;
    QTreeView::rowsInserted(Parent, Start, End);
}

bool TRowsTreeView::InsertKept(const QModelIndex& Parent, int Start, int End) {
    QTreeViewPrivate* tree = TreeOf(this);
    if (!model() || tree->delayedPendingLayout || tree->viewItems.isEmpty() || Start < 0 || End < Start) return false;
    const int parentRow = ParentRowOf(tree, Parent, rootIndex());
    if (parentRow == -2) return false;
    // Rows put in are shown; the hidden ones after them moved with them.
    std::vector<int> hidden;
    if (!HiddenRowsOf(tree, Parent, rootIndex(), hidden)) return false;
    QAbstractItemModel& m = *model();
    QList<QTreeViewItem>& items = tree->viewItems;
    const int count = End - Start + 1;
    const int rows = m.rowCount(Parent);
    int prev = -1;
    // A table of the rows alone (no row open) places Start without a walk
    // over the rows above; the row before it must be where it says.
    const bool flat = FlatTable(items, parentRow, rows - count - int(hidden.size()));
    int pos = -1;
    if (flat) {
        pos = Start - HiddenBefore(hidden, Start);
        prev = pos - 1;
        if (pos > items.size() || (prev >= 0 && items.at(prev).index.row() != PrevShown(hidden, Start))) return false;
    } else {
        pos = WalkChildren(items, parentRow, Start, &prev, hidden);
    }
    if (pos < 0) return false;
    // The table must hold the children the model had: the one now after
    // the new rows was the first shown row after them, and there is none
    // after the last.
    const int next = NextShown(hidden, End + 1, rows);
    const bool hasNext = pos < items.size() && items.at(pos).parentItem == parentRow;
    if (hasNext != (next < rows)) return false;
    if (hasNext && items.at(pos).index.row() != next - count) return false;

    QTreeViewItem fresh;
    fresh.parentItem = parentRow;
    fresh.level = parentRow < 0 ? 0 : items.at(parentRow).level + 1;
    items.insert(pos, count, fresh);
    for (int k = 0; k < count; ++k) {
        QTreeViewItem& item = items[pos + k];
        item.index = m.index(Start + k, 0, Parent);
        item.spanning = isFirstColumnSpanned(Start + k, Parent);
        item.hasChildren = tree->hasVisibleChildren(item.index);
        item.hasMoreSiblings = k < count - 1 || next < rows;
    }
    if (prev >= 0) items[prev].hasMoreSiblings = true;
    // The rows below: parents' places moved down, and the later children
    // of Parent moved down by count rows.
    if (!flat)
        for (QTreeViewItem *at = items.data() + pos + count, *end = items.data() + items.size(); at < end; ++at)
            if (at->parentItem >= pos) at->parentItem += count;
    Renumber(Parent, pos + count, End + 1, hidden);
    for (int up = parentRow; up >= 0; up = items.at(up).parentItem) items[up].total += uint(count);
    if (parentRow >= 0) items[parentRow].hasChildren = true;
    tree->lastViewedItem = 0;
    tree->hoverBranch = -1;
    if (tree->uniformRowHeights && pos == 0) tree->defaultItemHeight = indexRowSizeHint(items.at(0).index);
    // The row that was first is first no more: its height is measured
    // again, as a layout would (a first row may stand taller).
    if (pos == 0 && count < items.size()) items[count].height = 0;
    const int scroll = verticalScrollBar()->value();
    RowsGeometries();
    const int top = BandTop(pos);
    // A row put in first changes the first row's height: painted again.
    if (RowsMoveAsShown() && pos > 0) {
        // The rows below only move, branch lines and all: a row's lines
        // follow its own ancestors, which come before the new rows and are
        // theirs too. Moved on screen as they are.
        int height = 0;
        for (int k = 0; k < count; ++k) height += tree->itemHeight(pos + k);
        ShowRowsMoved(pos, top, height, scroll);
        // Above the new rows: the row before, when its branch line now goes
        // on (with what is shown under it), or the parent, when its mark
        // appears.
        if (!FlatRows(parentRow)) {
            if (prev >= 0 && !hasNext)
                RepaintBand(BandTop(prev), top);
            else if (prev < 0 && parentRow >= 0 && rows == count)
                RepaintBand(BandTop(parentRow), top);
        }
        return true;
    }
    // What changes on screen: from the row above whose branch line now
    // goes on, or from the parent whose mark may appear, or from the row.
    RepaintFrom(BandTop(prev >= 0 ? prev : (parentRow >= 0 ? parentRow : pos)));
    return true;
}

void TRowsTreeView::rowsAboutToBeRemoved(const QModelIndex& Parent, int Start, int End) {
    delete std::exchange(FTaking, nullptr);
    const bool kept = TakeOutKept(Parent, Start, End);
    if (!kept) ++FRelaid;
    QTreeView::rowsAboutToBeRemoved(Parent, Start, End);
    if (!kept || !FTaking) return;
    // QTreeView asks for a layout of all rows once they are gone. Marked
    // as asked for already, it starts no timer for it; and while the rows
    // go, nothing lays them out (as while a row collapses).
    FTaking->State = state();
    TreeOf(this)->delayedPendingLayout = true;
    setState(CollapsingState);
}

bool TRowsTreeView::TakeOutKept(const QModelIndex& Parent, int Start, int End) {
    QTreeViewPrivate* tree = TreeOf(this);
    if (!model() || tree->delayedPendingLayout || tree->viewItems.isEmpty() || Start < 0 || End < Start) return false;
    const int parentRow = ParentRowOf(tree, Parent, rootIndex());
    if (parentRow == -2) return false;
    // Rows going that are hidden are left to QTreeView.
    std::vector<int> hidden;
    if (!HiddenRowsOf(tree, Parent, rootIndex(), hidden)) return false;
    if (std::lower_bound(hidden.begin(), hidden.end(), Start) != std::upper_bound(hidden.begin(), hidden.end(), End))
        return false;
    const QList<QTreeViewItem>& items = tree->viewItems;
    int prev = -1;
    int pos = -1;
    int after = -1;
    if (FlatTable(items, parentRow, model()->rowCount(Parent) - int(hidden.size()))) {
        // One entry per row: the rows going are found without a walk over
        // those above them; their first and last entries must say so.
        pos = Start - HiddenBefore(hidden, Start);
        after = pos + (End - Start + 1);
        prev = pos - 1;
        if (after > items.size() || items.at(pos).index.row() != Start || items.at(after - 1).index.row() != End ||
            (prev >= 0 && items.at(prev).index.row() != PrevShown(hidden, Start)))
            return false;
    } else {
        pos = WalkChildren(items, parentRow, Start, &prev, hidden);
        if (pos < 0) return false;
        // The rows going, with all shown under them.
        after = pos;
        for (int row = Start; row <= End; ++row) {
            if (after >= items.size()) return false;
            const QTreeViewItem& item = items.at(after);
            if (item.parentItem != parentRow || item.index.row() != row) return false;
            after += 1 + int(item.total);
        }
    }
    auto taking = std::make_unique<TTaking>();
    taking->Parent = Parent;
    taking->Start = Start;
    taking->End = End;
    taking->ParentRow = parentRow;
    taking->Pos = pos;
    taking->Span = after - pos;
    taking->Prev = prev;
    // The band that changes: from the row above whose branch line may end,
    // or from the parent that may lose its mark, or from the first row going.
    taking->BandTop = BandTop(prev >= 0 ? prev : (parentRow >= 0 ? parentRow : pos));
    if (RowsMoveAsShown()) {
        taking->RowsTop = BandTop(pos);
        for (int at = pos; at < after; ++at) taking->RowsHeight += tree->itemHeight(at);
    }
    taking->Scroll = verticalScrollBar()->value();
    // A share of the table: QTreeView drops its own next.
    taking->Items = items;
    FTaking = taking.release();
    return true;
}

void TRowsTreeView::RowsRemoved(const QModelIndex& Parent, int Start, int End) {
    std::unique_ptr<TTaking> taking(std::exchange(FTaking, nullptr));
    if (!taking) return;
    if (state() == CollapsingState) setState(taking->State);
    QTreeViewPrivate* tree = TreeOf(this);
    // Another change came between, or a layout of all rows was done
    // meanwhile (an open editor asks for one): that one stands.
    if (taking->Parent != Parent || taking->Start != Start || taking->End != End || !tree->viewItems.isEmpty() ||
        !tree->delayedPendingLayout || !model()) {
        // The layout asked for above has no timer of its own: done now.
        if (tree->delayedPendingLayout) executeDelayedItemsLayout();
        ++FRelaid;
        return;
    }
    QAbstractItemModel& m = *model();
    QList<QTreeViewItem> items = std::move(taking->Items);
    const int pos = taking->Pos, span = taking->Span, parentRow = taking->ParentRow;
    items.remove(pos, span);
    const int rows = m.rowCount(Parent);
    // The hidden rows after those gone moved up with the rest.
    std::vector<int> hidden;
    HiddenRowsOf(tree, Parent, rootIndex(), hidden);
    // In a table of the rows alone no entry has a parent to move.
    if (!FlatTable(items, parentRow, rows - int(hidden.size())))
        for (QTreeViewItem *at = items.data() + pos, *end = items.data() + items.size(); at < end; ++at)
            if (at->parentItem >= pos) at->parentItem -= span;
    for (int up = parentRow; up >= 0; up = items.at(up).parentItem) items[up].total -= uint(span);
    const bool prevEnds = taking->Prev >= 0 && NextShown(hidden, Start, rows) >= rows;
    if (prevEnds) items[taking->Prev].hasMoreSiblings = false;
    if (parentRow >= 0 && rows == 0) items[parentRow].hasChildren = false;
    tree->viewItems = std::move(items);
    Renumber(Parent, pos, Start, hidden);
    // The layout QTreeView asked for is not needed any more.
    tree->delayedPendingLayout = false;
    tree->lastViewedItem = 0;
    tree->hoverBranch = -1;
    if (tree->viewItems.isEmpty()) {
        // Nothing left: QTreeView's own way sets everything to empty.
        doItemsLayout();
        ++FRelaid;
        return;
    }
    if (tree->uniformRowHeights && pos == 0) tree->defaultItemHeight = indexRowSizeHint(tree->viewItems.at(0).index);
    // A row that becomes first is measured again, and drawn as the first.
    if (pos == 0) tree->viewItems[0].height = 0;
    RowsGeometries();
    updateEditorGeometries();
    if (RowsMoveAsShown() && pos > 0) {
        ShowRowsMoved(pos, taking->RowsTop, -taking->RowsHeight, taking->Scroll);
        // From the row before, when its branch line ends, or the parent,
        // when it loses its mark, to where the rows went.
        if (!FlatRows(parentRow) && (prevEnds || (parentRow >= 0 && rows == 0)))
            RepaintBand(taking->BandTop, taking->RowsTop);
    } else {
        RepaintFrom(taking->BandTop);
    }
    ++FKept;
}
