#include "ui/foundation/NodeTreeModel.h"

#include <algorithm>

struct TNodeTreeModel::TNode {
    TNode* Parent = nullptr;
    int Row = 0;
    TNodeObject Object;
    int Mark = 0;
    QStringList Texts;
    Qt::CheckState Check = Qt::Unchecked;
    std::vector<std::unique_ptr<TNode>> Children;
};

TNodeTreeModel::TNodeTreeModel(int ColumnCount, QObject* Parent)
    : QAbstractItemModel(Parent), FColumnCount(std::max(1, ColumnCount)), FRoot(std::make_unique<TNode>()) {}

TNodeTreeModel::~TNodeTreeModel() = default;

// Called for every row a view lays out or paints: kept inline.
inline TNodeTreeModel::TNode* TNodeTreeModel::NodeOf(const QModelIndex& Index) const {
    return Index.isValid() ? static_cast<TNode*>(Index.internalPointer()) : FRoot.get();
}

void TNodeTreeModel::Renumber(TNode* Parent, int From) {
    for (size_t i = size_t(std::max(0, From)); i < Parent->Children.size(); ++i)
        Parent->Children[i]->Row = int(i);
}

QModelIndex TNodeTreeModel::AddNode(const QModelIndex& Parent, const TNodeObject& Object, int Mark,
                                    const QStringList& Texts) {
    TNode* parent = NodeOf(Parent);
    const int row = int(parent->Children.size());
    if (!FFilling) beginInsertRows(Parent, row, row);
    auto node = std::make_unique<TNode>();
    node->Parent = parent;
    node->Row = row;
    node->Object = Object;
    node->Mark = Mark;
    node->Texts = Texts;
    TNode* added = node.get();
    parent->Children.push_back(std::move(node));
    if (!FFilling) endInsertRows();
    return createIndex(row, 0, added);
}

QModelIndex TNodeTreeModel::InsertNode(const QModelIndex& Parent, int Row, const TNodeObject& Object, int Mark,
                                       const QStringList& Texts) {
    TNode* parent = NodeOf(Parent);
    const int row = std::clamp(Row, 0, int(parent->Children.size()));
    if (row == int(parent->Children.size())) return AddNode(Parent, Object, Mark, Texts);
    if (!FFilling) beginInsertRows(Parent, row, row);
    auto node = std::make_unique<TNode>();
    node->Parent = parent;
    node->Row = row;
    node->Object = Object;
    node->Mark = Mark;
    node->Texts = Texts;
    TNode* added = node.get();
    parent->Children.insert(parent->Children.begin() + row, std::move(node));
    Renumber(parent, row + 1);
    if (!FFilling) endInsertRows();
    return createIndex(row, 0, added);
}

QModelIndex TNodeTreeModel::IndexOfItem(const TVexaItem* Item) const {
    if (!Item) return {};
    std::vector<const TNode*> pending{FRoot.get()};
    while (!pending.empty()) {
        const TNode* node = pending.back();
        pending.pop_back();
        for (const std::unique_ptr<TNode>& child : node->Children) {
            if (child->Object.Item == Item) return createIndex(child->Row, 0, child.get());
            if (!child->Children.empty()) pending.push_back(child.get());
        }
    }
    return {};
}

void TNodeTreeModel::VisitSubtree(const QModelIndex& Row,
                                  const std::function<void(const TNodeObject&, int)>& Visit) const {
    if (!Row.isValid() || Row.column() != 0 || Row.model() != this) return;
    std::vector<const TNode*> pending{NodeOf(Row)};
    while (!pending.empty()) {
        const TNode* node = pending.back();
        pending.pop_back();
        Visit(node->Object, node->Mark);
        for (const std::unique_ptr<TNode>& child : node->Children) pending.push_back(child.get());
    }
}

QModelIndex TNodeTreeModel::ChildOfItem(const QModelIndex& Parent, const TVexaItem* Item) const {
    if (!Item || (Parent.isValid() && Parent.column() != 0)) return {};
    const TNode* parent = NodeOf(Parent);
    for (auto it = parent->Children.rbegin(); it != parent->Children.rend(); ++it)
        if ((*it)->Object.Item == Item) return createIndex((*it)->Row, 0, it->get());
    return {};
}

void TNodeTreeModel::SetHeaderTexts(const QStringList& Texts) {
    FHeaderTexts = Texts;
    emit headerDataChanged(Qt::Horizontal, 0, FColumnCount - 1);
}

void TNodeTreeModel::SetHeaderImage(int Section, const QIcon& Image) {
    if (Image.isNull())
        FHeaderImages.remove(Section);
    else
        FHeaderImages.insert(Section, Image);
    emit headerDataChanged(Qt::Horizontal, Section, Section);
}

void TNodeTreeModel::Clear() {
    beginResetModel();
    FRoot->Children.clear();
    endResetModel();
}

void TNodeTreeModel::BeginFill() {
    if (FFilling) return;
    beginResetModel();
    FRoot->Children.clear();
    FFilling = true;
}

void TNodeTreeModel::EndFill() {
    if (!FFilling) return;
    FFilling = false;
    endResetModel();
}

QModelIndex TNodeTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TNode* parent = NodeOf(Parent);
    if (Row < 0 || Column < 0 || Column >= FColumnCount || Row >= int(parent->Children.size())) return {};
    return createIndex(Row, Column, parent->Children[size_t(Row)].get());
}

QModelIndex TNodeTreeModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid()) return {};
    const TNode* parent = NodeOf(Child)->Parent;
    if (!parent || parent == FRoot.get()) return {};
    return createIndex(parent->Row, 0, const_cast<TNode*>(parent));
}

int TNodeTreeModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid() && Parent.column() != 0) return 0;
    return int(NodeOf(Parent)->Children.size());
}

int TNodeTreeModel::columnCount(const QModelIndex&) const {
    return FColumnCount;
}

bool TNodeTreeModel::hasChildren(const QModelIndex& Parent) const {
    if (Parent.isValid() && Parent.column() != 0) return false;
    return !NodeOf(Parent)->Children.empty();
}

QVariant TNodeTreeModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid()) return {};
    const TNode* node = NodeOf(Index);
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Index.column() < node->Texts.size() ? node->Texts.at(Index.column()) : QString();
    case Qt::CheckStateRole:
        if (FCheckable && Index.column() == 0) return int(node->Check);
        return {};
    case NodeObjectRole:
        return QVariant::fromValue(node->Object);
    case NodeMarkRole:
        return node->Mark;
    default:
        return {};
    }
}

bool TNodeTreeModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (!Index.isValid()) return false;
    TNode* node = NodeOf(Index);
    switch (Role) {
    case Qt::EditRole:
    case Qt::DisplayRole:
        while (node->Texts.size() <= Index.column())
            node->Texts.append(QString());
        node->Texts[Index.column()] = Value.toString();
        break;
    case Qt::CheckStateRole:
        node->Check = Qt::CheckState(Value.toInt());
        break;
    case NodeObjectRole:
        node->Object = Value.value<TNodeObject>();
        break;
    case NodeMarkRole:
        node->Mark = Value.toInt();
        break;
    default:
        return false;
    }
    emit dataChanged(Index, Index, {Role});
    return true;
}

Qt::ItemFlags TNodeTreeModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (FEditable) f |= Qt::ItemIsEditable;
    if (FCheckable && Index.column() == 0) f |= Qt::ItemIsUserCheckable;
    if (FMarkLeaves && NodeOf(Index)->Children.empty()) f |= Qt::ItemNeverHasChildren;
    return f;
}

QVariant TNodeTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section < FHeaderTexts.size())
        return FHeaderTexts.at(Section);
    if (Orientation == Qt::Horizontal && Role == Qt::DecorationRole && FHeaderImages.contains(Section))
        return FHeaderImages.value(Section);
    return QAbstractItemModel::headerData(Section, Orientation, Role);
}

bool TNodeTreeModel::removeRows(int Row, int Count, const QModelIndex& Parent) {
    TNode* parent = NodeOf(Parent);
    if (Row < 0 || Count <= 0 || Row + Count > int(parent->Children.size())) return false;
    beginRemoveRows(Parent, Row, Row + Count - 1);
    parent->Children.erase(parent->Children.begin() + Row, parent->Children.begin() + Row + Count);
    Renumber(parent, Row);
    endRemoveRows();
    return true;
}

bool TNodeTreeModel::moveRows(const QModelIndex& SourceParent, int SourceRow, int Count,
                              const QModelIndex& DestinationParent, int DestinationChild) {
    TNode* from = NodeOf(SourceParent);
    TNode* to = NodeOf(DestinationParent);
    if (SourceRow < 0 || Count <= 0 || SourceRow + Count > int(from->Children.size())) return false;
    if (DestinationChild < 0 || DestinationChild > int(to->Children.size())) return false;
    // A node cannot move below itself.
    for (TNode* p = to; p; p = p->Parent)
        if (p->Parent == from && p->Row >= SourceRow && p->Row < SourceRow + Count) return false;
    if (!beginMoveRows(SourceParent, SourceRow, SourceRow + Count - 1, DestinationParent, DestinationChild))
        return false;
    std::vector<std::unique_ptr<TNode>> taken;
    for (int i = 0; i < Count; ++i)
        taken.push_back(std::move(from->Children[size_t(SourceRow + i)]));
    from->Children.erase(from->Children.begin() + SourceRow, from->Children.begin() + SourceRow + Count);
    int insertAt = DestinationChild;
    if (from == to && DestinationChild > SourceRow) insertAt -= Count;
    for (auto& n : taken)
        n->Parent = to;
    to->Children.insert(to->Children.begin() + insertAt, std::make_move_iterator(taken.begin()),
                        std::make_move_iterator(taken.end()));
    Renumber(from, 0);
    if (to != from) Renumber(to, 0);
    endMoveRows();
    return true;
}

void TNodeTreeModel::SortChildren(TNode* Parent, int Column, Qt::SortOrder Order) {
    auto text = [Column](const std::unique_ptr<TNode>& n) {
        return Column < n->Texts.size() ? n->Texts.at(Column) : QString();
    };
    std::stable_sort(Parent->Children.begin(), Parent->Children.end(), [&](const auto& a, const auto& b) {
        const int c = QString::localeAwareCompare(text(a), text(b));
        return Order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    Renumber(Parent, 0);
    for (auto& c : Parent->Children)
        SortChildren(c.get(), Column, Order);
}

void TNodeTreeModel::sort(int Column, Qt::SortOrder Order) {
    if (Column < 0 || Column >= FColumnCount) return;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<TNode*, int>> nodes;
    nodes.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        nodes.emplace_back(NodeOf(i), i.column());
    SortChildren(FRoot.get(), Column, Order);
    QModelIndexList after;
    after.reserve(before.size());
    for (auto& [node, column] : nodes)
        after.append(createIndex(node->Row, column, node));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}
