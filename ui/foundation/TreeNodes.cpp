/*
 * Works on the rows of any QTreeView whose model answers NodeObjectRole and NodeMarkRole in column
 * 0: collecting ids, finding and selecting nodes, changing the hierarchy, and painting rows. The
 * mark tells item rows from headings and new-entry rows, and the object links a row to its item or
 * account. Nodes are therefore brought to column 0 before they are compared or stored. Functions
 * that move or remove rows first take the selection as persistent indexes in tree order, because
 * plain indexes go stale with the first change. Where an item's parent or manual order changes,
 * both the item and the model's rows are updated here.
 */
#include "ui/foundation/TreeNodes.h"

#include "core/items/Calendar.h"
#include "core/items/MemoryStream.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/ItemID.h"
#include "core/utils/TextHelpers.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"

#include <QAbstractItemModel>
#include <QCursor>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

namespace {

// Bounds the climb through an item's parents, so a chain that loops back on itself still ends.
constexpr int TreeNodesMaxDepth = 64;
// Dynamic properties on the tree view, written by SetTreeDropTarget and read by IsNodeHighlighted.
// They let the drop target be kept without a special view class.
const char* const TreeNodesDropTargetProperty = "vexaDropTarget";
const char* const TreeNodesDropMoveProperty = "vexaDropMoveOnItem";

// Answers nullptr both for no tree and for a tree without a model, so callers need one test for
// the two.
QAbstractItemModel* TreeNodesModel(const QTreeView* Tree) {
    return Tree ? Tree->model() : nullptr;
}

// Depth-first in tree order, every node whether expanded or not; the walk
// stops when Visit answers false.
bool TreeNodesWalk(const QAbstractItemModel* Model, const QModelIndex& Parent,
                   const std::function<bool(const QModelIndex&)>& Visit) {
    // The row count is read once per parent, so Visit must not insert or remove rows.
    const int rows = Model->rowCount(Parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex node = Model->index(r, 0, Parent);
        if (!Visit(node)) return false;
        // A false from deeper down ends the walk on every level above as well.
        if (Model->hasChildren(node) && !TreeNodesWalk(Model, node, Visit)) return false;
    }
    return true;
}

// The rows from the root down to the node, for sorting nodes in tree order.
std::vector<int> TreeNodesPath(QModelIndex Node) {
    // The third top-level row gives {2} and its second child {2, 1}. Compared element by element,
    // a parent sorts before its children and these before the next top-level row {3}.
    std::vector<int> path;
    for (; Node.isValid(); Node = Node.parent())
        path.push_back(Node.row());
    std::reverse(path.begin(), path.end());
    return path;
}

// The selected rows (column 0), in tree order unless InTreeOrder is false.
QList<QModelIndex> TreeNodesSelected(const QTreeView* Tree, bool InTreeOrder = true) {
    QList<QModelIndex> rows;
    const QItemSelectionModel* sel = Tree ? Tree->selectionModel() : nullptr;
    if (!sel) return rows;
    // A selection holds ranges of cells, and one row can occur in several of them; the set lets
    // each row through once.
    QSet<QModelIndex> seen;
    for (const QItemSelectionRange& range : sel->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const QModelIndex node = range.model()->index(r, 0, range.parent());
            if (node.isValid() && !seen.contains(node)) {
                seen.insert(node);
                rows.append(node);
            }
        }
    }
    if (InTreeOrder && rows.size() > 1) {
        // The paths are built once and sorted with their nodes, which saves climbing to the root
        // again in every comparison.
        std::vector<std::pair<std::vector<int>, QModelIndex>> keyed;
        keyed.reserve(size_t(rows.size()));
        for (const QModelIndex& n : rows)
            keyed.emplace_back(TreeNodesPath(n), n);
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        rows.clear();
        for (auto& k : keyed)
            rows.append(k.second);
    }
    return rows;
}

// Persistent indexes follow their rows when others move and turn invalid when their row is
// removed. Loops that change the model rely on this and test isValid before each use.
QList<QPersistentModelIndex> TreeNodesSelectedPersistent(const QTreeView* Tree) {
    QList<QPersistentModelIndex> rows;
    for (const QModelIndex& n : TreeNodesSelected(Tree))
        rows.append(QPersistentModelIndex(n));
    return rows;
}

// Only the cell in column 0 is asked, so a selection of other cells in the row does not count.
bool TreeNodesIsSelected(const QTreeView* Tree, const QModelIndex& Node) {
    return Node.isValid() && Tree->selectionModel() &&
           Tree->selectionModel()->isSelected(Node.siblingAtColumn(0));
}

// Headings and new-entry rows give nullptr whatever object they carry; an item row without an item
// gives nullptr too.
TVexaItem* TreeNodesItemRow(const QModelIndex& Node) {
    if (!Node.isValid() || NodeMark(Node) != nmItem) return nullptr;
    return NodeObject(Node).Item;
}

QModelIndex TreeNodesCurrent(const QTreeView* Tree) {
    const QModelIndex c = Tree ? Tree->currentIndex() : QModelIndex();
    return c.isValid() ? c.siblingAtColumn(0) : c;
}

// An item with a read-only child counts as not writable, since indenting or outdenting it would
// take the child along. Null is not writable either.
bool TreeNodesWritable(TVexaItem* Item) {
    return Item && !Item->GetReadOnly() && !Item->HasReadOnlyChild();
}

void TreeNodesSortChildren(QTreeView* Tree) {
    // Without sorting the rows are in manual order, which a sort would destroy.
    if (!Tree->isSortingEnabled()) return;
    const QHeaderView* h = Tree->header();
    Tree->model()->sort(h->sortIndicatorSection(), h->sortIndicatorOrder());
}

// Every item row below Parent takes its row as manual order.
void TreeNodesIndexChildren(QAbstractItemModel* Model, const QModelIndex& Parent) {
    // Only direct children are numbered, and only item rows take a number; a heading still uses up
    // its row.
    const int rows = Model->rowCount(Parent);
    for (int r = 0; r < rows; ++r)
        if (TVexaItem* item = TreeNodesItemRow(Model->index(r, 0, Parent))) item->SetIndex(r);
}

// The node itself counts, so a drop of a row onto itself is caught by the same test as a drop into
// its own subtree.
bool TreeNodesIsAncestorOrSelf(const QModelIndex& Ancestor, QModelIndex Node) {
    for (; Node.isValid(); Node = Node.parent())
        if (Node == Ancestor) return true;
    return false;
}

// The first visible and last visible column (logical indexes), -1 when none.
void TreeNodesVisibleColumns(const QTreeView* Tree, int& First, int& Last) {
    // The loop runs in visual order, so after columns were dragged First can be a larger logical
    // index than Last. Callers compare these values for equality and must not treat them as a
    // range.
    First = Last = -1;
    const QHeaderView* h = Tree->header();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (h->isSectionHidden(logical)) continue;
        if (First < 0) First = logical;
        Last = logical;
    }
}

// The first row of the tree and the first row under a mail heading start
// two pixels lower.
bool TreeNodesStartsLower(const QTreeView* Tree, const QModelIndex& Node) {
    if (!Node.isValid()) return false;
    // Both paint functions ask this, so background and grid lines of a row move down together.
    const QModelIndex n = Node.siblingAtColumn(0);
    if (!n.parent().isValid() && n.row() == 0) return true;
    if (n.row() == 0 && n.parent().isValid() && NodeMark(n.parent()) == nmMailHeading) return true;
    Q_UNUSED(Tree);
    return false;
}

} // namespace

// An invalid node gives an empty object, whose pointers callers test before use.
TNodeObject NodeObject(const QModelIndex& Node) {
    if (!Node.isValid()) return {};
    return Node.siblingAtColumn(0).data(NodeObjectRole).value<TNodeObject>();
}

// An invalid node also reads as nmItem, so the mark alone does not prove that there is a row;
// GetNodeItemID tests isValid first for this reason.
int NodeMark(const QModelIndex& Node) {
    if (!Node.isValid()) return nmItem;
    return Node.siblingAtColumn(0).data(NodeMarkRole).toInt();
}

bool IsGroupHeaderNode(const QModelIndex& Node) {
    const int mark = NodeMark(Node);
    return (mark >= nmGroupHeaderFirst && mark <= nmGroupHeaderLast) || mark == nmGroupHeader;
}

bool IsAddNewNode(const QModelIndex& Node) {
    const int mark = NodeMark(Node);
    return mark == nmNewEntry || mark == nmNewEntryEditing;
}

TColor TreeHoverColor() {
    return IsDarkTheme() ? 3684408 : 16446182;
}

TColor TreeGridLinesColor() {
    return Settings::Options::GridLinesColor.Get();
}

TColor TreeAlternateLinesColor() {
    return Settings::Options::AlternateLinesColor.Get();
}

// --- Ids and selection -------------------------------------------------------

qint64 GetNodeItemID(const QTreeView* Tree, const QModelIndex& Node, bool SkipReadOnly) {
    // 0 stands for no id: an invalid node, a marked row, a row without an object, or a read-only
    // item when these are skipped. An account answers before the read-only test, so SkipReadOnly
    // does not affect it.
    Q_UNUSED(Tree);
    if (!Node.isValid() || NodeMark(Node) != nmItem) return 0;
    const TNodeObject object = NodeObject(Node);
    if (object.Account) return object.Account->idAccount();
    if (!object.Item) return 0;
    if (SkipReadOnly && object.Item->GetReadOnly()) return 0;
    return object.Item->idItem();
}

QString GetSelectedIDs(const QTreeView* Tree, bool SkipReadOnly, bool FocusedFirst) {
    if (!TreeNodesModel(Tree)) return {};
    QStringList ids;
    const QModelIndex focused = TreeNodesCurrent(Tree);
    const qint64 focusedID = GetNodeItemID(Tree, focused, SkipReadOnly);
    bool focusedSeen = false;
    for (const QModelIndex& node : TreeNodesSelected(Tree)) {
        const qint64 id = GetNodeItemID(Tree, node, SkipReadOnly);
        if (id == 0) continue;
        // The focused row is held back only if it is also selected. With 5, 8 and 9 selected and 8
        // focused, the result is 8,5,9.
        if (FocusedFirst && node == focused) {
            focusedSeen = true;
            continue;
        }
        ids.append(QString::number(id));
    }
    if (FocusedFirst && focusedSeen) ids.prepend(QString::number(focusedID));
    // With nothing usable selected the focused row stands in, so a command still has something to
    // act on.
    if (ids.isEmpty() && focusedID != 0) ids.append(QString::number(focusedID));
    return ids.join(u',');
}

QStringList GetSelectedIDList(const QTreeView* Tree, TVexaItemList* List, int Mode) {
    // Mode 0 gives the selected items and those below them in List, mode 2 the same without items
    // that are not writable, and other modes the selection alone. The selected set holds read-only
    // items as well, so that in mode 2 the writable items below a read-only one are still found.
    std::unordered_set<qint64> selected;
    std::vector<qint64> result;
    if (!TreeNodesModel(Tree)) return {};
    // The result is sorted by id: the selection's order does not matter.
    for (const QModelIndex& node : TreeNodesSelected(Tree, false)) {
        TVexaItem* item = TreeNodesItemRow(node);
        if (!item) continue;
        // insert answers false for an id already in the set: the same item can be shown in several
        // rows, for example under different headings.
        const bool known = !selected.insert(item->idItem()).second;
        if (known) continue;
        if (Mode == 2 && !TreeNodesWritable(item)) continue;
        result.push_back(item->idItem());
    }
    if ((Mode == 0 || Mode == 2) && List && !selected.empty()) {
        // One walk up each item's parent chain against the set of selected ids.
        for (qsizetype i = 0; i < List->Count(); ++i) {
            TVexaItem* item = List->Get(i);
            // Selected items were dealt with in the first loop, which either took them or left
            // them out on purpose.
            if (selected.count(item->idItem())) continue;
            bool below = false;
            TVexaItem* p = item->GetParent();
            for (int depth = 0; p && depth < TreeNodesMaxDepth; ++depth, p = p->GetParent())
                if (selected.count(p->idItem())) {
                    below = true;
                    break;
                }
            if (!below) continue;
            if (Mode == 2 && !TreeNodesWritable(item)) continue;
            result.push_back(item->idItem());
        }
    }
    std::sort(result.begin(), result.end());
    // unique drops only neighbouring duplicates, so the sort must come first. Duplicates can arise
    // when List holds an id more than once.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    QStringList ids;
    ids.reserve(qsizetype(result.size()));
    for (qint64 id : result)
        ids.append(QString::number(id));
    return ids;
}

QString GetTreeIDs(const QTreeView* Tree) {
    const QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model) return {};
    QStringList ids;
    TreeNodesWalk(model, QModelIndex(), [&](const QModelIndex& node) {
        // Headings add no id, but the walk goes on below them.
        if (TVexaItem* item = TreeNodesItemRow(node)) ids.append(QString::number(item->idItem()));
        return true;
    });
    return ids.join(u',');
}

bool SelectionHasReadOnly(const QTreeView* Tree) {
    // An item counts as read-only here when it merely has a read-only child, the same measure as
    // in TreeNodesWritable.
    for (const QModelIndex& node : TreeNodesSelected(Tree))
        if (TVexaItem* item = NodeObject(node).Item)
            if (item->GetReadOnly() || item->HasReadOnlyChild()) return true;
    return false;
}

bool SelectionHasChildren(const QTreeView* Tree) {
    for (const QModelIndex& node : TreeNodesSelected(Tree))
        if (Tree->model()->hasChildren(node)) return true;
    return false;
}

// Counts the whole subtree, not only direct children, and leaves out Node itself. With OnlyChecked
// a partially checked row does not count.
int CountChildren(const QTreeView* Tree, const QModelIndex& Node, bool OnlyChecked) {
    const QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model || !Node.isValid()) return 0;
    int count = 0;
    TreeNodesWalk(model, Node.siblingAtColumn(0), [&](const QModelIndex& n) {
        if (!OnlyChecked || n.data(Qt::CheckStateRole).toInt() == Qt::Checked) ++count;
        return true;
    });
    return count;
}

QModelIndex FindNodeByObject(const QTreeView* Tree, const void* Object) {
    const QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model || !Object) return {};
    QModelIndex found;
    TreeNodesWalk(model, QModelIndex(), [&](const QModelIndex& n) {
        // The walk ends at the first match in tree order, because Visit answers false once found
        // is valid.
        if (NodeObject(n).Pointer() == Object) found = n;
        return !found.isValid();
    });
    return found;
}

// Finds accounts as well as items, since the ids come from GetNodeItemID. An ID of 0 is refused
// because rows without an id answer 0 and would match.
QModelIndex FindNodeByID(const QTreeView* Tree, qint64 ID) {
    const QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model || ID == 0) return {};
    QModelIndex found;
    TreeNodesWalk(model, QModelIndex(), [&](const QModelIndex& n) {
        if (GetNodeItemID(Tree, n, false) == ID) found = n;
        return !found.isValid();
    });
    return found;
}

QModelIndex GetNodeAtCursor(const QTreeView* Tree) {
    if (!TreeNodesModel(Tree)) return {};
    // indexAt expects viewport coordinates; over empty space the result is invalid.
    const QModelIndex at = Tree->indexAt(Tree->viewport()->mapFromGlobal(QCursor::pos()));
    return at.isValid() ? at.siblingAtColumn(0) : at;
}

bool SelectNodesByIDList(QTreeView* Tree, const QStringList& List) {
    QAbstractItemModel* model = TreeNodesModel(Tree);
    QItemSelectionModel* sel = Tree ? Tree->selectionModel() : nullptr;
    if (!model || !sel) return false;
    // The texts are compared in the order focused row first, then tree order. An equal selection
    // is left alone and answers false, so false does not always mean that nothing was found; the
    // same ids in another order are applied anew.
    if (GetSelectedIDs(Tree, false, true) == List.join(u',')) return false;
    sel->clearSelection();
    sel->clearCurrentIndex();
    if (List.isEmpty()) return false;
    const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (List.size() == 1) {
        bool ok = false;
        const qint64 id = List.first().trimmed().toLongLong(&ok);
        const QModelIndex node = ok ? FindNodeByID(Tree, id) : QModelIndex();
        if (!node.isValid()) return false;
        // For a single id the current index and the selection are set in one step.
        sel->setCurrentIndex(node, flags);
        Tree->scrollTo(node);
        return true;
    }
    // One walk maps every id to its first node.
    QHash<qint64, QModelIndex> nodes;
    TreeNodesWalk(model, QModelIndex(), [&](const QModelIndex& n) {
        const qint64 id = GetNodeItemID(Tree, n, false);
        if (id != 0 && !nodes.contains(id)) nodes.insert(id, n);
        return true;
    });
    QItemSelection selection;
    QModelIndex first, ofFirstID;
    for (qsizetype i = 0; i < List.size(); ++i) {
        bool ok = false;
        const qint64 id = List.at(i).trimmed().toLongLong(&ok);
        const QModelIndex node = ok ? nodes.value(id) : QModelIndex();
        // Remembers the node of the first id, even an invalid one, for the result at the end.
        if (i == 0) ofFirstID = node;
        if (!node.isValid()) continue;
        selection.select(node, node);
        if (!first.isValid()) first = node;
    }
    if (!first.isValid()) return false;
    sel->select(selection, flags);
    // NoUpdate moves the focus without touching the selection just made.
    sel->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    Tree->scrollTo(first);
    // True only when the first id of the list got the focus. For 7,8,9 in a tree without 7, rows 8
    // and 9 are selected, 8 becomes current, and the answer is false.
    return first == ofFirstID;
}

bool SelectNodesByIDs(QTreeView* Tree, const QString& IDs) {
    QStringList list;
    SetCommaTextPlain(list, IDs);
    return SelectNodesByIDList(Tree, list);
}

void DeleteNodesByIDText(QTreeView* Tree, const QString& IDs) {
    QStringList list;
    SetCommaTextPlain(list, IDs);
    // Parts that are not numbers are dropped here, because DeleteNodesByIDs throws on them.
    QStringList numbers;
    for (const QString& id : list) {
        bool ok = false;
        id.toLongLong(&ok);
        if (ok) numbers.append(id);
    }
    DeleteNodesByIDs(Tree, numbers);
}

void DeleteNodesByIDs(QTreeView* Tree, const QStringList& List) {
    QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model) return;
    // All texts are converted before the first row goes, so a bad one throws while the tree is
    // unchanged and its updates are not yet blocked.
    std::vector<qint64> ids;
    for (const QString& text : List) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        ids.push_back(id);
    }
    // Only the tree's own update block is restored: one inherited from a
    // parent (the main window while it switches modules) must not stay.
    const bool updates = !Tree->testAttribute(Qt::WA_ForceUpdatesDisabled);
    Tree->setUpdatesEnabled(false);
    for (qint64 id : ids) {
        // The node is searched anew for every id, since each removal shifts the rows behind it. An
        // id that went with its parent is no longer found and is skipped. If an id is shown in
        // several rows, one row is removed for each mention in the list.
        const QModelIndex node = FindNodeByID(Tree, id);
        if (node.isValid()) model->removeRows(node.row(), 1, node.parent());
    }
    Tree->setUpdatesEnabled(updates);
}

qint64 GetFocusedItem(const QTreeView* Tree) {
    // Chooses the id to focus once the selected rows are gone. The order is: next sibling, parent,
    // first row of the next heading, previous sibling, last row of the previous heading, then 0.
    // For top-level rows 10, 20, 30 with 20 and 30 selected and 20 focused, no next sibling is
    // free, so the answer is 10.
    const QAbstractItemModel* model = TreeNodesModel(Tree);
    const QModelIndex f = TreeNodesCurrent(Tree);
    if (!model || !f.isValid()) return 0;
    // Rows that are themselves selected will disappear, and marked rows have no id, so neither can
    // take the focus.
    auto free = [&](const QModelIndex& n) {
        return n.isValid() && !TreeNodesIsSelected(Tree, n) && NodeMark(n) == nmItem;
    };
    const QModelIndex p = f.parent();
    const int rows = model->rowCount(p);
    for (int r = f.row() + 1; r < rows; ++r) {
        const QModelIndex s = model->index(r, 0, p);
        if (free(s)) return GetNodeItemID(Tree, s, false);
    }
    if (!p.isValid()) {
        // At the top level the parent is the root: fall through to the
        // previous siblings.
    } else if (TreeNodesItemRow(p) && !TreeNodesIsSelected(Tree, p)) {
        return GetNodeItemID(Tree, p, false);
    }
    // Under a heading the neighbouring group continues the list for the user, so the search may
    // cross into it.
    const bool parentIsHeading = p.isValid() && NodeMark(p) != nmItem;
    if (parentIsHeading) {
        const int headings = model->rowCount(p.parent());
        for (int r = p.row() + 1; r < headings; ++r) {
            const QModelIndex h = model->index(r, 0, p.parent());
            if (NodeMark(h) == nmItem) continue;
            const QModelIndex c = model->index(0, 0, h);
            // An empty heading gives an invalid child, which free rejects. Only the nearest
            // heading is tried: the break ends the search even if its first row is selected.
            if (free(c) && TreeNodesItemRow(c)) return GetNodeItemID(Tree, c, false);
            break;
        }
    }
    for (int r = f.row() - 1; r >= 0; --r) {
        const QModelIndex s = model->index(r, 0, p);
        if (free(s)) return GetNodeItemID(Tree, s, false);
    }
    if (parentIsHeading) {
        for (int r = p.row() - 1; r >= 0; --r) {
            const QModelIndex h = model->index(r, 0, p.parent());
            if (NodeMark(h) == nmItem) continue;
            const int children = model->rowCount(h);
            // Going back, the last row of the previous heading is the nearest one. Only one
            // heading is tried here too.
            if (children == 0) break;
            const QModelIndex c = model->index(children - 1, 0, h);
            if (free(c) && TreeNodesItemRow(c)) return GetNodeItemID(Tree, c, false);
            break;
        }
    }
    return 0;
}

void DeleteSelectedFromList(QTreeView* Tree, TNodeMessageList& MessageList) {
    QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model) return;
    const QList<QPersistentModelIndex> rows = TreeNodesSelectedPersistent(Tree);
    // The messages leave the list while their rows still exist; afterwards the nodes could no
    // longer name their items.
    for (const QPersistentModelIndex& n : rows)
        if (TVexaItem* message = NodeObject(n).Item) MessageList.Remove(message);
    // Only the tree's own update block is restored: one inherited from a
    // parent (the main window while it switches modules) must not stay.
    const bool updates = !Tree->testAttribute(Qt::WA_ForceUpdatesDisabled);
    Tree->setUpdatesEnabled(false);
    // From the end to the start, so children go before their parents and each removal leaves the
    // rows still to come in place. A row that went with another is invalid and is skipped.
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (rows[i].isValid()) model->removeRows(rows[i].row(), 1, rows[i].parent());
    Tree->setUpdatesEnabled(updates);
}

void CopySelectedLinks(const QTreeView* Tree, bool EmptyFirst) {
    QStringList links;
    TMemoryStream stream;
    for (const QModelIndex& node : TreeNodesSelected(Tree)) {
        TVexaItem* item = NodeObject(node).Item;
        if (!item) continue;
        links.append(item->GetLink());
        item->StoreLinkToStream(stream);
    }
    // Without a linkable item the clipboard keeps its content. Otherwise the links are put there
    // twice, in the program's own format and as text for other programs.
    if (links.isEmpty()) return;
    PutClipboardData(stream.Data(), CF_VexaLink, EmptyFirst);
    SetClipboardText(links.join(QStringLiteral(", ")), false);
}

// --- Hierarchy -----------------------------------------------------------------

namespace {

// The previous sibling an item row may be indented under: an unmarked item
// of the same parent and level.
QModelIndex TreeNodesIndentTarget(const QModelIndex& Node) {
    TVexaItem* item = TreeNodesItemRow(Node);
    // The first row has no previous sibling to go under. The write test also covers null, so item
    // can be used below.
    if (!TreeNodesWritable(item) || Node.row() == 0) return {};
    const QModelIndex prev = Node.sibling(Node.row() - 1, 0);
    TVexaItem* prevItem = TreeNodesItemRow(prev);
    if (!prevItem || prevItem->idParent() != item->idParent() || prevItem->GetLevel() != item->GetLevel())
        return {};
    return prev;
}

// The parent row must itself be an item: below a heading there is no item level to leave, even if
// the item has a parent id.
bool TreeNodesCanOutdent(const QModelIndex& Node) {
    TVexaItem* item = TreeNodesItemRow(Node);
    return item && item->idParent() != 0 && TreeNodesWritable(item) && TreeNodesItemRow(Node.parent());
}

} // namespace

bool CanIndentNodes(const QTreeView* Tree) {
    // One row that can be indented is enough; IndentNodes passes over the others. The focus test
    // keeps the command off while the user works in another control.
    if (!TreeNodesModel(Tree) || !Tree->hasFocus()) return false;
    for (const QModelIndex& node : TreeNodesSelected(Tree))
        if (TreeNodesIndentTarget(node).isValid()) return true;
    return false;
}

void IndentNodes(QTreeView* Tree) {
    QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model) return;
    // Only the tree's own update block is restored: one inherited from a
    // parent (the main window while it switches modules) must not stay.
    const bool updates = !Tree->testAttribute(Qt::WA_ForceUpdatesDisabled);
    Tree->setUpdatesEnabled(false);
    // Tree order lets neighbours move together. With B and C selected behind A, B goes under A
    // first; A is then the previous sibling of C, which follows as the second child.
    for (const QPersistentModelIndex& node : TreeNodesSelectedPersistent(Tree)) {
        if (!node.isValid()) continue;
        const QPersistentModelIndex target = TreeNodesIndentTarget(node);
        if (!target.isValid()) continue;
        TVexaItem* item = TreeNodesItemRow(node);
        item->SetidParent(TreeNodesItemRow(target)->idItem());
        // The setter is asked first and its effect checked: if the item did not take the new
        // parent, the row stays where it is, so tree and item agree.
        if (item->idParent() != TreeNodesItemRow(target)->idItem()) continue;
        model->moveRows(node.parent(), node.row(), 1, target, model->rowCount(target));
        Tree->expand(target);
    }
    // The moved rows were appended as last children; in a sorted tree they still have to find
    // their place.
    TreeNodesSortChildren(Tree);
    Tree->setUpdatesEnabled(updates);
}

bool CanOutdentNodes(const QTreeView* Tree) {
    if (!TreeNodesModel(Tree) || !Tree->hasFocus()) return false;
    for (const QModelIndex& node : TreeNodesSelected(Tree))
        if (TreeNodesCanOutdent(node)) return true;
    return false;
}

void OutdentNodes(QTreeView* Tree) {
    QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model) return;
    // Only the tree's own update block is restored: one inherited from a
    // parent (the main window while it switches modules) must not stay.
    const bool updates = !Tree->testAttribute(Qt::WA_ForceUpdatesDisabled);
    Tree->setUpdatesEnabled(false);
    for (const QPersistentModelIndex& node : TreeNodesSelectedPersistent(Tree)) {
        if (!node.isValid() || !TreeNodesCanOutdent(node)) continue;
        // Parent and grandparent are held as persistent indexes because the move changes the rows
        // around them.
        const QPersistentModelIndex parent = node.parent();
        TVexaItem* item = TreeNodesItemRow(node);
        item->SetidParent(TreeNodesItemRow(parent)->idParent());
        const QPersistentModelIndex newParent = parent.parent();
        // The row lands directly behind its former parent, as that parent's sibling.
        model->moveRows(parent, node.row(), 1, newParent, parent.row() + 1);
        if (newParent.isValid()) Tree->expand(newParent);
        // The manual order is stored for the moved item only; its new siblings keep the index they
        // had.
        if (node.isValid()) item->SetIndex(node.row());
    }
    Tree->setUpdatesEnabled(updates);
}

void MoveNodesUp(QTreeView* Tree) {
    QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model) return;
    // Top to bottom, so a block keeps its order: with rows 2 and 3 selected, 2 moves to 1 and then
    // 3 to 2. The other way round, the selected rows would change places with each other.
    for (const QPersistentModelIndex& node : TreeNodesSelectedPersistent(Tree)) {
        if (!node.isValid() || node.row() == 0) continue;
        // Persistent, so that after the move it points at the displaced row in its new place and
        // both items store their real rows.
        const QPersistentModelIndex prev = node.sibling(node.row() - 1, 0);
        // A model that refuses the move leaves the rows alone, and no index is stored.
        if (!model->moveRows(node.parent(), node.row(), 1, node.parent(), node.row() - 1)) continue;
        if (TVexaItem* a = TreeNodesItemRow(node)) a->SetIndex(node.row());
        if (TVexaItem* b = TreeNodesItemRow(prev)) b->SetIndex(prev.row());
    }
}

void MoveNodesDown(QTreeView* Tree) {
    QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model) return;
    const QList<QPersistentModelIndex> rows = TreeNodesSelectedPersistent(Tree);
    // From the bottom up, for the same reason that MoveNodesUp goes from the top down: the row
    // below must have made room first.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QPersistentModelIndex& node = rows[i];
        if (!node.isValid() || node.row() + 1 >= model->rowCount(node.parent())) continue;
        const QPersistentModelIndex next = node.sibling(node.row() + 1, 0);
        // moveRows counts the destination before the row is taken out. Row 3 is to end at row 4,
        // so it must go before the present row 5; a destination of 4 would be its own place, which
        // Qt does not accept as a move.
        if (!model->moveRows(node.parent(), node.row(), 1, node.parent(), node.row() + 2)) continue;
        if (TVexaItem* a = TreeNodesItemRow(node)) a->SetIndex(node.row());
        if (TVexaItem* b = TreeNodesItemRow(next)) b->SetIndex(next.row());
    }
}

void StoreNodeIndexes(const QTreeView* Tree) {
    const QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model) return;
    TreeNodesWalk(model, QModelIndex(), [&](const QModelIndex& n) {
        // Rows count from 0 under each parent, so the index orders siblings and is not unique in
        // the tree.
        if (TVexaItem* item = TreeNodesItemRow(n)) item->SetIndex(n.row());
        return true;
    });
}

void MoveSelectedToDropTarget(QTreeView* Tree, const QModelIndex& Target, int DropPlace, bool Reparent) {
    QAbstractItemModel* model = TreeNodesModel(Tree);
    // DropPlace 1 puts the rows before the target, 2 on it as last children, 3 behind it.
    if (!model || !Target.isValid() || DropPlace < 1 || DropPlace > 3) return;
    // The moves shift the target itself, so it is held as a persistent index.
    const QPersistentModelIndex target = Target.siblingAtColumn(0);
    // The new parent is the target for a drop on it, otherwise the target's parent. At the top
    // level and under a heading the id is 0, which means no parent. It is taken once, before any
    // row moves.
    const qint64 newParentID =
        Reparent ? GetNodeItemID(Tree, DropPlace == 2 ? QModelIndex(target) : target.parent(), false) : 0;
    const QList<QPersistentModelIndex> rows = TreeNodesSelectedPersistent(Tree);
    QSet<const TVexaItem*> moved;
    QPersistentModelIndex previous;
    // Only the tree's own update block is restored: one inherited from a
    // parent (the main window while it switches modules) must not stay.
    const bool updates = !Tree->testAttribute(Qt::WA_ForceUpdatesDisabled);
    Tree->setUpdatesEnabled(false);
    for (const QPersistentModelIndex& node : rows) {
        // A row cannot go into itself or its own subtree, so it is left where it is and the others
        // still move.
        if (!node.isValid() || TreeNodesIsAncestorOrSelf(node, target)) continue;
        TVexaItem* item = NodeObject(node).Item;
        if (item) {
            // A child of a selected parent travels with its parent.
            if (moved.contains(item) || TreeNodesIsSelected(Tree, node.parent())) continue;
            moved.insert(item);
        }
        QPersistentModelIndex destParent;
        int destRow = 0;
        if (DropPlace == 2) {
            destParent = target;
            destRow = model->rowCount(target);
        } else if (previous.isValid()) {
            destParent = previous.parent();
            destRow = previous.row() + 1;
        } else {
            destParent = target.parent();
            destRow = DropPlace == 1 ? target.row() : target.row() + 1;
        }
        // The item's parent is changed only after the model has accepted the move.
        if (!model->moveRows(node.parent(), node.row(), 1, destParent, destRow)) continue;
        if (DropPlace != 2) previous = node;
        if (Reparent && item) {
            qint64 parentID = newParentID;
            // An itContGroup item takes only another itContGroup as parent; under any other item
            // it is stored without a parent.
            if (item->ItemType() == itContGroup && parentID != 0 && ItemTypeOfID(parentID) != itContGroup)
                parentID = 0;
            item->SetidParent(parentID);
        }
        // The children of the destination are renumbered after every move, so the stored order
        // matches the rows even if a later move is refused.
        TreeNodesIndexChildren(model, destParent);
    }
    if (DropPlace == 2) Tree->expand(target);
    Tree->setUpdatesEnabled(updates);
}

void SetTreeDropTarget(QTreeView* Tree, const QModelIndex& Target, bool MoveOnItem) {
    // An invalid Target clears the mark, as the stored index is then invalid. Only the properties
    // are set; a repaint is left to the caller.
    if (!Tree) return;
    Tree->setProperty(TreeNodesDropTargetProperty,
                      QVariant::fromValue(QPersistentModelIndex(Target.siblingAtColumn(0))));
    Tree->setProperty(TreeNodesDropMoveProperty, MoveOnItem);
}

// --- Painting and mouse --------------------------------------------------------

int RowIndexInGroup(const QTreeView* Tree, const QModelIndex& Node, bool Fast) {
    const QAbstractItemModel* model = TreeNodesModel(Tree);
    if (!model || !Node.isValid()) return 0;
    const QModelIndex node = Node.siblingAtColumn(0);
    if (Fast && !node.parent().isValid()) {
        // In a list without children and without hidden rows the row number serves directly. The
        // check runs over the top level only, which saves walking the visible rows with
        // indexBelow.
        bool flat = true;
        const int rows = model->rowCount();
        for (int r = 0; r < rows && flat; ++r)
            if (model->hasChildren(model->index(r, 0)) || Tree->isRowHidden(r, QModelIndex())) flat = false;
        if (flat) return node.row();
    }
    // Visible rows from the top, counting again after every heading.
    int count = 0;
    // indexBelow passes over collapsed and hidden rows. For heading, a, b, heading, c the answers
    // are 0 for a, 1 for b and 0 for c. New-entry rows count like items.
    for (QModelIndex n = model->index(0, 0); n.isValid(); n = Tree->indexBelow(n)) {
        if (n == node) return count;
        count = NodeMark(n) != nmItem && NodeMark(n) != nmNewEntry && NodeMark(n) != nmNewEntryEditing
                    ? 0
                    : count + 1;
    }
    // Reached when the node is not visible, for example under a collapsed parent; the answer is
    // then the count at the end of the tree.
    return count;
}

bool IsNodeHighlighted(const QTreeView* Tree, const QModelIndex& Node, int Column) {
    if (!TreeNodesModel(Tree) || !Node.isValid()) return false;
    const int mark = NodeMark(Node);
    // A new-entry row does not show its selection, but can still be lit as the drop target below.
    if (TreeNodesIsSelected(Tree, Node) && mark != nmNewEntry && mark != nmNewEntryEditing) {
        const QModelIndex current = Tree->currentIndex();
        const bool editable = Tree->editTriggers() != QAbstractItemView::NoEditTriggers;
        // In an editable tree the focused cell of the selected row is left out of the highlight,
        // so that it stands out as the cell that would be edited.
        const bool editedCell = Tree->hasFocus() && current.isValid() && current.column() == Column &&
                                current.siblingAtColumn(0) == Node.siblingAtColumn(0) && editable;
        if (!editedCell) return true;
    }
    // The persistent index follows the target through row changes and turns invalid if the row
    // goes, which ends the highlight. Drops between rows are stored without the move flag and
    // light nothing.
    const QPersistentModelIndex drop =
        Tree->property(TreeNodesDropTargetProperty).value<QPersistentModelIndex>();
    return drop.isValid() && drop == Node.siblingAtColumn(0) &&
           Tree->property(TreeNodesDropMoveProperty).toBool();
}

void PaintTreeCellBackground(const QTreeView* Tree, QPainter& Canvas, const QModelIndex& Node, int Column,
                             QRect& CellRect, bool Alternate, TColor Color, bool RoundTop, bool RoundBottom,
                             bool Fast, QStyle::State State) {
    if (!TreeNodesModel(Tree) || !Node.isValid()) return;
    int first, last;
    TreeNodesVisibleColumns(Tree, first, last);
    // CellRect belongs to the caller and is narrowed in place, so what is drawn afterwards fits
    // the painted area. The side margins go to the outer visible columns only; a negative Column
    // means the whole row and gets both.
    if (TreeNodesStartsLower(Tree, Node)) CellRect.setTop(CellRect.top() + 2);
    if (Column == first || Column < 0) CellRect.setLeft(CellRect.left() + 3);
    if (Column == last || Column < 0) CellRect.setRight(CellRect.right() - 3);

    // The first match wins: highlight, hover, alternate line, then the row's own colour. Rows at
    // odd positions in their group are the alternate ones, so the first row of a group is not.
    // clNone stands for the palette's base colour.
    QColor color;
    if (IsNodeHighlighted(Tree, Node, Column))
        color = Tree->palette().color(Tree->hasFocus() ? QPalette::Active : QPalette::Inactive,
                                      QPalette::Highlight);
    else if (State & QStyle::State_MouseOver)
        color = ToQColor(TreeHoverColor());
    else if (Alternate && RowIndexInGroup(Tree, Node, Fast) % 2 == 1)
        color = ToQColor(TreeAlternateLinesColor());
    else
        color = Color == clNone ? Tree->palette().color(QPalette::Base) : ToQColor(Color);

    Canvas.save();
    if (RoundTop || RoundBottom) {
        // All four corners are drawn round first, then the half that should be square is painted
        // over. For a height of 21 the halves are 10 and 11, so no line stays open.
        Canvas.setBrush(color);
        DrawRoundRect(Canvas, CellRect, 20, FromQColor(color));
        const int half = CellRect.height() / 2;
        if (!RoundTop) Canvas.fillRect(QRect(CellRect.left(), CellRect.top(), CellRect.width(), half), color);
        if (!RoundBottom)
            Canvas.fillRect(
                QRect(CellRect.left(), CellRect.top() + half, CellRect.width(), CellRect.height() - half),
                color);
        // In a row of several columns the cells must meet without a notch: the first column keeps
        // only its left corners round, the last only its right ones, and those between none.
        if (Column >= 0 && first != last) {
            const int halfWidth = CellRect.width() / 2;
            if (Column == first)
                Canvas.fillRect(QRect(CellRect.left() + halfWidth, CellRect.top(),
                                      CellRect.width() - halfWidth, CellRect.height()),
                                color);
            else if (Column == last)
                Canvas.fillRect(QRect(CellRect.left(), CellRect.top(), halfWidth, CellRect.height()), color);
            else
                Canvas.fillRect(CellRect, color);
        }
    } else {
        Canvas.fillRect(CellRect, color);
    }
    Canvas.restore();
}

void PaintTreeRowLines(const QTreeView* Tree, QPainter& Canvas, const QModelIndex& Node, const QRect& RowRect,
                       bool HorzLine, bool VertLines, bool NoFocusRect, bool ForceFocus) {
    if (!TreeNodesModel(Tree) || !Node.isValid()) return;
    const QHeaderView* h = Tree->header();
    const QColor grid = ToQColor(TreeGridLinesColor());
    // Where the columns end in the viewport: the header's full length less the part scrolled away.
    const int total = h->length() - h->offset();
    const int top = RowRect.top() + (TreeNodesStartsLower(Tree, Node) ? 2 : 0);
    int first, last;
    TreeNodesVisibleColumns(Tree, first, last);
    Canvas.save();
    // The line runs from 3 pixels inside the left edge to 3 before the end of the columns,
    // matching the margins of the cell background. For a left edge of 0 and a total of 300 it is
    // 294 wide. The max keeps the width from going negative when little is left in view.
    if (HorzLine)
        Canvas.fillRect(
            QRect(RowRect.left() + 3, RowRect.bottom(), std::max(0, total - 6 - RowRect.left()), 1), grid);
    if (VertLines)
        for (int v = 0; v < h->count(); ++v) {
            const int logical = h->logicalIndex(v);
            // The last visible column has no neighbour to be divided from. It is recognised by
            // logical index, since columns can be reordered.
            if (h->isSectionHidden(logical) || logical == last) continue;
            // The column's last pixel, already shifted for horizontal scrolling.
            const int x = h->sectionViewportPosition(logical) + h->sectionSize(logical) - 1;
            Canvas.fillRect(QRect(x, top, 1, RowRect.bottom() - top + 1), grid);
        }
    const QModelIndex current = Tree->currentIndex();
    const bool isFocused = current.isValid() && current.siblingAtColumn(0) == Node.siblingAtColumn(0);
    if (ForceFocus || (Tree->hasFocus() && isFocused)) {
        QRect focus(RowRect.left() + 3, top, RowRect.width() - 6, RowRect.bottom() - top + 1);
        // In an editable tree the focus frame shrinks from the row to the current cell, with the
        // same margins at the outer columns as the background.
        if (Tree->editTriggers() != QAbstractItemView::NoEditTriggers && current.isValid() &&
            current.column() >= 0) {
            const int c = current.column();
            int left = h->sectionViewportPosition(c), right = left + h->sectionSize(c);
            if (c == first) left += 3;
            if (c == last) right -= 3;
            if (VertLines) right -= 1;
            focus.setLeft(left);
            focus.setRight(right - 1);
            Canvas.setPen(Tree->palette().color(QPalette::HighlightedText));
        }
        // Leaves the bottom pixel row to the horizontal line.
        if (HorzLine) focus.setBottom(focus.bottom() - 1);
        if (!NoFocusRect) {
            QPen pen(Tree->palette().color(QPalette::Text));
            pen.setStyle(Qt::DotLine);
            Canvas.setPen(pen);
            Canvas.setBrush(Qt::NoBrush);
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
            // height, so it is reduced to stay inside.
            Canvas.drawRect(focus.adjusted(0, 0, -1, -1));
        }
    }
    Canvas.restore();
}

Qt::CursorShape CanEditNode(const QTreeView* Tree, const QModelIndex& Node, int Column) {
    const QAbstractItemModel* model = TreeNodesModel(Tree);
    // The I-beam promises that a click starts editing, so it is shown only if the tree has the
    // focus, allows editing, and the node is already the current row.
    if (!model || !Node.isValid() || !Tree->hasFocus()) return Qt::ArrowCursor;
    if (Tree->editTriggers() == QAbstractItemView::NoEditTriggers) return Qt::ArrowCursor;
    const QModelIndex current = Tree->currentIndex();
    if (!current.isValid() || current.siblingAtColumn(0) != Node.siblingAtColumn(0)) return Qt::ArrowCursor;
    // In a tree with a single column the caller names the cell as -1, otherwise by its logical
    // index. The max below turns -1 back into column 0 to ask the model for its flags.
    const int column = model->columnCount(Node.parent()) <= 1 ? -1 : current.column();
    if (Column != column) return Qt::ArrowCursor;
    const QModelIndex cell = Node.siblingAtColumn(std::max(0, Column));
    return model->flags(cell) & Qt::ItemIsEditable ? Qt::IBeamCursor : Qt::ArrowCursor;
}

bool IsPointOnCheckBox(const QTreeView* Tree, const QPoint& ViewportPos) {
    if (!TreeNodesModel(Tree)) return false;
    const QModelIndex index = Tree->indexAt(ViewportPos);
    // A cell without a check state has no box, so the style need not be asked.
    if (!index.isValid() || !index.data(Qt::CheckStateRole).isValid()) return false;
    // Only the style knows where it draws the box. The option is filled as for painting, with
    // text, font and check state, because the layout of the cell can depend on them.
    QStyleOptionViewItem option;
    option.initFrom(Tree->viewport());
    option.rect = Tree->visualRect(index);
    option.index = index;
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    option.text = index.data(Qt::DisplayRole).toString();
    option.font = Tree->font();
    const QRect box = Tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, Tree);
    return box.contains(ViewportPos);
}

bool IsCursorOnCheckBox(const QTreeView* Tree) {
    // The cursor position is global and has to be mapped to the viewport, the system
    // IsPointOnCheckBox works in.
    return Tree && IsPointOnCheckBox(Tree, Tree->viewport()->mapFromGlobal(QCursor::pos()));
}

void ResetNodeHeights(QTreeView* Tree) {
    // Laying the items out anew makes the view drop the row heights it has kept and work them out
    // again.
    if (Tree) Tree->doItemsLayout();
}
