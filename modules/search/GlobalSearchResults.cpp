/*
 * Answers Qt's tree-model calls from a flat vector of nodes that name each other by position, with
 * FTop holding the top-level order and each node's Children the order below it. A QModelIndex
 * carries its node's position as internal id, so Remove empties nodes instead of erasing them and
 * only Clear lets the numbering start again. Changes are announced through begin/end calls or
 * layout signals, so views and persistent indexes can follow. Cell texts are read from the items
 * when a view asks, so an item has to live as long as its row or be exchanged through Repoint
 * first.
 */
#include "modules/search/GlobalSearchResults.h"

#include "core/items/VexaItem.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/foundation/TreeNodes.h"

#include <QSet>

#include <algorithm>

// A full reset, because node numbers start again at 0 and older indexes would name the wrong
// nodes. Headers, columns and the comparison stay.
void TGlobalSearchResults::Clear() {
    beginResetModel();
    FNodes.clear();
    FTop.clear();
    endResetModel();
}

// Null is turned away first: emptied nodes hold a null Item and would otherwise be found as a
// match.
int TGlobalSearchResults::NodeOf(const TVexaItem* Item) const {
    if (!Item) return -1;
    for (size_t i = 0; i < FNodes.size(); ++i)
        if (FNodes[i].Item == Item) return int(i);
    return -1;
}

// Counts nodes that still have an item: five added rows with two removed give 3, though FNodes
// still has five entries.
int TGlobalSearchResults::NodeCount() const {
    return int(std::count_if(FNodes.begin(), FNodes.end(), [](const TNode& N) { return N.Item != nullptr; }));
}

// The node must still be linked under its parent; for an unlinked one the search ends at the
// sibling count, one past the last row.
int TGlobalSearchResults::RowOfNode(int Node) const {
    const std::vector<int>& Siblings = ChildrenOf(FNodes[size_t(Node)].Parent);
    return int(std::find(Siblings.begin(), Siblings.end(), Node) - Siblings.begin());
}

// A negative node gives the invalid index, which in Qt's models stands for the root.
QModelIndex TGlobalSearchResults::IndexOfNode(int Node) const {
    return Node < 0 ? QModelIndex() : createIndex(RowOfNode(Node), 0, quintptr(Node));
}

// Exchanges the pointer in place, so position, children and existing indexes stay valid and only
// the row's cells are announced as changed. A null New is refused because a null Item marks an
// emptied node.
void TGlobalSearchResults::Repoint(const TVexaItem* Old, TVexaItem* New) {
    const int N = NodeOf(Old);
    if (N < 0 || !New) return;
    FNodes[size_t(N)].Item = New;
    const int P = FNodes[size_t(N)].Parent;
    const std::vector<int>& Siblings = ChildrenOf(P);
    const int Row = int(std::find(Siblings.begin(), Siblings.end(), N) - Siblings.begin());
    const QModelIndex Parent = P < 0 ? QModelIndex() : parent(createIndex(Row, 0, quintptr(N)));
    emit dataChanged(index(Row, 0, Parent), index(Row, columnCount() - 1, Parent));
}

// Walks depth first in the shown order. It uses column 0 indexes because rowCount reports children
// only for that column.
QList<QModelIndex> TGlobalSearchResults::TreeOrder() const {
    QList<QModelIndex> Out;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& Parent) {
        for (int r = 0; r < rowCount(Parent); ++r) {
            const QModelIndex I = index(r, 0, Parent);
            Out << I;
            walk(I);
        }
    };
    walk(QModelIndex());
    return Out;
}

bool TGlobalSearchResults::Contains(const TVexaItem* Item) const {
    return NodeOf(Item) >= 0;
}

bool TGlobalSearchResults::HasRow(const TVexaItem* Item) const {
    return Contains(Item);
}

// Appends at the end of the siblings; Sort brings the order. A Parent that has no row counts as
// none, so the item lands at the top level. Nothing here checks whether the item is listed
// already.
void TGlobalSearchResults::Add(TVexaItem* Item, TVexaItem* Parent) {
    const int P = Parent ? NodeOf(Parent) : -1;
    const std::vector<int>& Siblings = ChildrenOf(P);
    const QModelIndex ParentIndex = P < 0 ? QModelIndex() : createIndex(0, 0, quintptr(P));
    // A child's index names its own row among its siblings.
    QModelIndex PIndex = ParentIndex;
    if (P >= 0) {
        const int GP = FNodes[size_t(P)].Parent;
        const std::vector<int>& Up = ChildrenOf(GP);
        PIndex = createIndex(int(std::find(Up.begin(), Up.end(), P) - Up.begin()), 0, quintptr(P));
    }
    // Siblings is read before the push: adding to FNodes may move the nodes and leave the
    // reference dangling. With three siblings the new row is announced as 3 to 3.
    beginInsertRows(PIndex, int(Siblings.size()), int(Siblings.size()));
    FNodes.push_back({Item, P, {}});
    const int N = int(FNodes.size()) - 1;
    (P < 0 ? FTop : FNodes[size_t(P)].Children).push_back(N);
    endInsertRows();
}

// Works in two passes, children under rows that stay and then top-level rows, and so expects at
// most one level below the top.
void TGlobalSearchResults::Remove(const QList<TVexaItem*>& Items) {
    QSet<const TVexaItem*> Gone(Items.begin(), Items.end());
    Gone.remove(nullptr);
    if (Gone.isEmpty()) return;
    // The rows go one by one and the others keep their places, so that the
    // order, the selection and the scroll position of the rest stay. A
    // node whose row went stays in the list of nodes, empty: the indexes
    // name nodes by their place in it.
    const auto forget = [this](int N) {
        FNodes[size_t(N)].Item = nullptr;
        FNodes[size_t(N)].Parent = -1;
        FNodes[size_t(N)].Children.clear();
    };
    // The rows under a row that stays.
    for (size_t P = 0; P < FNodes.size(); ++P) {
        if (!FNodes[P].Item || Gone.contains(FNodes[P].Item)) continue;
        // Counting down keeps the row numbers still to be visited right: of rows 1 and 3, row 3 is
        // erased first and row 1 keeps its number.
        for (int R = int(FNodes[P].Children.size()) - 1; R >= 0; --R) {
            const int C = FNodes[P].Children[size_t(R)];
            if (!Gone.contains(FNodes[size_t(C)].Item)) continue;
            beginRemoveRows(IndexOfNode(int(P)), R, R);
            FNodes[P].Children.erase(FNodes[P].Children.begin() + R);
            forget(C);
            endRemoveRows();
        }
    }
    // The top-level rows: the rows under one that goes take its place.
    for (int R = int(FTop.size()) - 1; R >= 0; --R) {
        const int T = FTop[size_t(R)];
        if (!Gone.contains(FNodes[size_t(T)].Item)) continue;
        // Collected before forget(T) empties the child list they are read from.
        std::vector<int> Kept;
        for (int C : FNodes[size_t(T)].Children)
            if (!Gone.contains(FNodes[size_t(C)].Item)) Kept.push_back(C);
        // Qt drops the persistent indexes below a removed row, so children that stay go with their
        // parent here and are announced as new top-level rows below.
        beginRemoveRows(QModelIndex(), R, R);
        FTop.erase(FTop.begin() + R);
        for (int C : FNodes[size_t(T)].Children)
            if (Gone.contains(FNodes[size_t(C)].Item)) forget(C);
        forget(T);
        endRemoveRows();
        if (Kept.empty()) continue;
        // The kept children start at the freed place: R = 2 with three of them announces rows 2 to
        // 4.
        beginInsertRows(QModelIndex(), R, R + int(Kept.size()) - 1);
        for (int C : Kept) FNodes[size_t(C)].Parent = -1;
        FTop.insert(FTop.begin() + R, Kept.begin(), Kept.end());
        endInsertRows();
    }
}

// Gives the order in which the rows were added, not the shown one; TreeOrder has that.
QList<TVexaItem*> TGlobalSearchResults::Items() const {
    QList<TVexaItem*> R;
    for (const TNode& N : FNodes)
        if (N.Item) R << N.Item;
    return R;
}

TVexaItem* TGlobalSearchResults::ItemAt(const QModelIndex& Index) const {
    return Index.isValid() ? FNodes[size_t(Index.internalId())].Item : nullptr;
}

void TGlobalSearchResults::SetHeaders(const QStringList& Headers) {
    FHeaders = Headers;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TGlobalSearchResults::SetColumns(int Count, TCellText Text) {
    beginResetModel();
    FColumns = Count;
    FText = std::move(Text);
    endResetModel();
}

QString TGlobalSearchResults::Text(TVexaItem& Item, int Column) const {
    return FText ? FText(Item, Column) : CellText(Item, Column);
}

// Ranks by the comparison, then the type number taken from the id, the subject without regard to
// case, and the id. Two tasks "Plan" and "plan" with ids 9 and 4 come out as 4, 9.
void TGlobalSearchResults::Sort() {
    // A change of the rows' order: the views keep their selection, current
    // row and expanded rows on the items they showed.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList Before = persistentIndexList();
    const auto Less = [this](int A, int B) {
        TVexaItem* X = FNodes[size_t(A)].Item;
        TVexaItem* Y = FNodes[size_t(B)].Item;
        if (FCompare) {
            const int R = FCompare(*X, *Y);
            if (R != 0) return R < 0;
        }
        const int KX = ItemTypeOfID(X->idItem());
        const int KY = ItemTypeOfID(Y->idItem());
        if (KX != KY) return KX < KY;
        const int C = X->Subject().compare(Y->Subject(), Qt::CaseInsensitive);
        if (C != 0) return C < 0;
        return X->idItem() < Y->idItem();
    };
    std::stable_sort(FTop.begin(), FTop.end(), Less);
    for (TNode& N : FNodes) std::stable_sort(N.Children.begin(), N.Children.end(), Less);
    // Sorting moves node numbers inside the sibling lists but never renumbers nodes, so each old
    // index finds its new row through its internal id. After must match Before entry by entry.
    QModelIndexList After;
    for (const QModelIndex& I : Before) {
        const int N = int(I.internalId());
        After << createIndex(RowOfNode(N), I.column(), quintptr(N));
    }
    changePersistentIndexList(Before, After);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A column out of range, such as the -1 a view uses for no sort column, leaves the order alone.
// With a comparison set, Column and Order have no further effect.
void TGlobalSearchResults::sort(int Column, Qt::SortOrder Order) {
    if (Column < 0 || Column >= columnCount()) return;
    emit layoutAboutToBeChanged();
    const QModelIndexList Before = persistentIndexList();
    std::vector<int> Nodes;
    for (const QModelIndex& I : Before) Nodes.push_back(int(I.internalId()));
    const auto Less = [&](int A, int B) {
        TVexaItem* X = FNodes[size_t(A)].Item;
        TVexaItem* Y = FNodes[size_t(B)].Item;
        int C = 0;
        if (FCompare) {
            // The comparison carries the direction of the view's sort
            // fields; rows it finds equal keep their order.
            return FCompare(*X, *Y) < 0;
        }
        // Dates are compared as numbers, since their formatted texts need not sort by time.
        if (Column >= 2) {
            const double DX = Column == 2 ? X->Created().Value() : X->LastChanged().Value();
            const double DY = Column == 2 ? Y->Created().Value() : Y->LastChanged().Value();
            C = DX < DY ? -1 : DX > DY ? 1 : 0;
        } else {
            C = CompareTextNatural(CellText(*X, Column), CellText(*Y, Column));
        }
        // The id follows the direction too: equal cells with ids 5 and 9 come as 5, 9 ascending
        // and 9, 5 descending.
        if (C == 0) C = X->idItem() < Y->idItem() ? -1 : X->idItem() > Y->idItem() ? 1 : 0;
        return Order == Qt::AscendingOrder ? C < 0 : C > 0;
    };
    std::stable_sort(FTop.begin(), FTop.end(), Less);
    for (TNode& N : FNodes) std::stable_sort(N.Children.begin(), N.Children.end(), Less);
    QModelIndexList After;
    for (size_t i = 0; i < Nodes.size(); ++i) {
        const int N = Nodes[i];
        const std::vector<int>& Siblings = ChildrenOf(FNodes[size_t(N)].Parent);
        const int Row = int(std::find(Siblings.begin(), Siblings.end(), N) - Siblings.begin());
        After << createIndex(Row, Before[qsizetype(i)].column(), quintptr(N));
    }
    changePersistentIndexList(Before, After);
    emit layoutChanged();
}

// A date value of 0 stands for no date and gives an empty cell; item types outside the list get an
// empty kind.
QString TGlobalSearchResults::CellText(TVexaItem& Item, int Column) {
    switch (Column) {
    case 0:
        switch (ItemTypeOfID(Item.idItem())) {
        case itTask: return GetLangStr(121);
        case itToDo: return GetLangStr(122);
        case itNote: return GetLangStr(123);
        case itContact:
        case itContGroup: return GetLangStr(124);
        case itMessage: return GetLangStr(127);
        case itPassEntry: return GetLangStr(128);
        default: return QString();
        }
    case 1: return Item.Subject();
    case 2: return double(Item.Created()) == 0 ? QString() : DateTimeToStr(Item.Created());
    case 3: return double(Item.LastChanged()) == 0 ? QString() : DateTimeToStr(Item.LastChanged());
    default: return QString();
    }
}

QModelIndex TGlobalSearchResults::index(int Row, int Column, const QModelIndex& Parent) const {
    const int P = Parent.isValid() ? int(Parent.internalId()) : -1;
    const std::vector<int>& C = ChildrenOf(P);
    if (Row < 0 || Row >= int(C.size()) || Column < 0 || Column >= columnCount()) return {};
    return createIndex(Row, Column, quintptr(C[size_t(Row)]));
}

// The parent is named by its column 0 cell, which matches rowCount: cells in other columns have no
// children.
QModelIndex TGlobalSearchResults::parent(const QModelIndex& Child) const {
    if (!Child.isValid()) return {};
    const int P = FNodes[size_t(Child.internalId())].Parent;
    if (P < 0) return {};
    const std::vector<int>& Up = ChildrenOf(FNodes[size_t(P)].Parent);
    return createIndex(int(std::find(Up.begin(), Up.end(), P) - Up.begin()), 0, quintptr(P));
}

int TGlobalSearchResults::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid() && Parent.column() != 0) return 0;
    return int(ChildrenOf(Parent.isValid() ? int(Parent.internalId()) : -1).size());
}

int TGlobalSearchResults::columnCount(const QModelIndex&) const {
    return FColumns;
}

// With FKindColumn at its default of -1 no cell answers NodeItemIDRole. The item is dereferenced,
// so the index must name a row still listed.
QVariant TGlobalSearchResults::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid()) return {};
    if (Role == NodeItemIDRole)
        return Index.column() == FKindColumn ? QVariant(qlonglong(FNodes[size_t(Index.internalId())].Item->idItem()))
                                             : QVariant();
    if (Role != Qt::DisplayRole) return {};
    return Text(*FNodes[size_t(Index.internalId())].Item, Index.column());
}

QVariant TGlobalSearchResults::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal) return {};
    if (Role == Qt::ToolTipRole) return FHints.value(Section);
    if (Role != Qt::DisplayRole) return {};
    return FHeaders.value(Section);
}
