/*
 * Keeps the message list as a tree of rows under a hidden root and answers the views from it. A
 * QModelIndex carries the row's pointer, so the row's own Parent and Index are enough to get from
 * one to the other. Between BeginBuild and EndBuild rows are linked without row signals and the
 * views are told the model is empty; outside a build a structural change is wrapped in the
 * matching Qt signals. Code that changes a Children vector has to keep Index in step, because it
 * is the row number the views are given.
 */
#include "mail/window/MessageListModel.h"

#include "mail/model/Message.h"
#include "ui/foundation/TreeNodes.h"

#include <algorithm>
#include <new>

// ---- Row memory -------------------------------------------------------------------

namespace {

// A build frees the rows of the last one and makes as many again, tens of
// thousands at a time. From the heap, each new row would be taken from its
// free lists, a chain through the freed rows themselves with one cache miss
// per row. The rows' own pool keeps its free slots in an array instead and
// hands them out without reading them; its blocks stay for the run. Rows are
// made and freed on the window's thread only.
class TRowPool {
public:
    // The slot given back last is handed out first. It is raw memory: the new expression
    // constructs the row in it.
    void* Take() {
        if (FFree.empty()) Grow();
        void* slot = FFree.back();
        FFree.pop_back();
        return slot;
    }
    // Runs inside a noexcept operator delete, which is why Grow reserves the room beforehand: an
    // exception from push_back here would end the program.
    void Give(void* Slot) { FFree.push_back(Slot); }

private:
    static constexpr size_t BlockRows = 1024;
    void Grow() {
        auto* block = static_cast<TMsgRow*>(::operator new(BlockRows * sizeof(TMsgRow)));
        FBlocks.push_back(block);
        // Room for every slot: giving one back never allocates.
        FFree.reserve(FBlocks.size() * BlockRows);
        // Taken from the back: the block's rows in their order.
        for (size_t i = BlockRows; i-- > 0;) FFree.push_back(block + i);
    }
    std::vector<void*> FFree;
    std::vector<TMsgRow*> FBlocks;
};

TRowPool& RowPool() {
    // Never destroyed: rows may outlive every other static object.
    static TRowPool* pool = new TRowPool;
    return *pool;
}

} // namespace

void* TMsgRow::operator new(size_t Size) {
    // A class derived from TMsgRow inherits this operator, and a larger object would not fit a
    // pool slot. Operator delete makes the same size test, so memory returns to where it came
    // from.
    if (Size != sizeof(TMsgRow)) return ::operator new(Size);
    return RowPool().Take();
}

void TMsgRow::operator delete(void* Row, size_t Size) noexcept {
    if (!Row) return;
    if (Size != sizeof(TMsgRow)) {
        ::operator delete(Row);
        return;
    }
    RowPool().Give(Row);
}

TMessageListModel::TMessageListModel(QObject* Parent) : QAbstractItemModel(Parent), FRoot(std::make_unique<TMsgRow>()) {}

TMessageListModel::~TMessageListModel() = default;

void TMessageListModel::BeginBuild(bool ClearRows) {
    // A second call during a build does nothing, even with ClearRows set: the open build keeps its
    // rows.
    if (FBuilding) return;
    // The flag is set after beginResetModel, so slots answering modelAboutToBeReset can still read
    // the old rows.
    beginResetModel();
    FBuilding = true;
    if (ClearRows) RetireRows();
}

void TMessageListModel::EndBuild() {
    if (!FBuilding) return;
    // Lowered before endResetModel, because views that ask for rowCount or index in answer to the
    // reset would otherwise still find an empty model.
    FBuilding = false;
    endResetModel();
    // The views dropped their indexes with the reset: now the rows may go.
    FRetired.clear();
}

void TMessageListModel::RetireRows() {
    // Views keep the indexes of the last build until the reset ends and may
    // paint them meanwhile: those rows stay until EndBuild.
    for (auto& row : FRoot->Children) FRetired.push_back(std::move(row));
    // The moves left null pointers behind, which a later walk would follow. The retired rows keep
    // their own children.
    FRoot->Children.clear();
}

void TMessageListModel::Clear() {
    // The reset is already open here and EndBuild will free the rows, so they are only set aside.
    if (FBuilding) {
        RetireRows();
        return;
    }
    beginResetModel();
    RetireRows();
    endResetModel();
    FRetired.clear();
}

void TMessageListModel::Renumber(TMsgRow* Parent, int From) {
    // Rows before From keep their numbers, so a caller passes the first position that changed; a
    // negative From counts as 0.
    for (size_t i = size_t(std::max(From, 0)); i < Parent->Children.size(); ++i)
        Parent->Children[i]->Index = int(i);
}

TMsgRow* TMessageListModel::AddRow(TMsgRow* Parent, quint8 Kind, void* Data) {
    if (!Parent) Parent = FRoot.get();
    auto row = std::make_unique<TMsgRow>();
    row->Kind = Kind;
    row->Data = Data;
    row->Parent = Parent;
    row->Index = int(Parent->Children.size());
    TMsgRow* result = row.get();
    // In a build the open reset covers the change. Otherwise Qt needs beginInsertRows before the
    // vector grows and endInsertRows after it.
    if (FBuilding) {
        Parent->Children.push_back(std::move(row));
    } else {
        beginInsertRows(IndexOf(Parent), result->Index, result->Index);
        Parent->Children.push_back(std::move(row));
        endInsertRows();
        ChildrenCounted(Parent);
    }
    return result;
}

TMsgRow* TMessageListModel::InsertRow(TMsgRow* Parent, int At, quint8 Kind, void* Data) {
    if (!Parent) Parent = FRoot.get();
    // Positions out of range are pulled in: with 3 children, -1 becomes 0 and 9 becomes 3, which
    // appends.
    At = std::clamp(At, 0, int(Parent->Children.size()));
    auto row = std::make_unique<TMsgRow>();
    row->Kind = Kind;
    row->Data = Data;
    row->Parent = Parent;
    TMsgRow* result = row.get();
    if (!FBuilding) beginInsertRows(IndexOf(Parent), At, At);
    Parent->Children.insert(Parent->Children.begin() + At, std::move(row));
    // The new row still has Index 0 at this point. It and the siblings pushed down must have their
    // numbers before endInsertRows lets the views ask for them.
    Renumber(Parent, At);
    if (!FBuilding) {
        endInsertRows();
        ChildrenCounted(Parent);
    }
    return result;
}

TMsgRow* TMessageListModel::InsertFirst(quint8 Kind, void* Data) {
    auto row = std::make_unique<TMsgRow>();
    row->Kind = Kind;
    row->Data = Data;
    row->Parent = FRoot.get();
    TMsgRow* result = row.get();
    if (!FBuilding) beginInsertRows(QModelIndex(), 0, 0);
    FRoot->Children.insert(FRoot->Children.begin(), std::move(row));
    Renumber(FRoot.get(), 0);
    if (!FBuilding) endInsertRows();
    return result;
}

void TMessageListModel::DeleteRow(TMsgRow* Row) {
    if (!Row || !Row->Parent) return;
    TMsgRow* parent = Row->Parent;
    // Parent and number are read first, because the erase frees the row with its whole subtree;
    // the caller's pointer is dead afterwards.
    const int at = Row->Index;
    if (!FBuilding) beginRemoveRows(IndexOf(parent), at, at);
    parent->Children.erase(parent->Children.begin() + at);
    Renumber(parent, at);
    if (!FBuilding) {
        endRemoveRows();
        ChildrenCounted(parent);
    }
}

void TMessageListModel::MoveRow(TMsgRow* Row, int To) {
    TMsgRow* parent = Row->Parent;
    const int from = Row->Index;
    // To is counted with the row still in its place, so from and from + 1 both mean where it
    // already stands. Qt's beginMoveRows would refuse these two.
    if (To == from || To == from + 1) return;
    const QModelIndex p = IndexOf(parent);
    if (!FBuilding && !beginMoveRows(p, from, from, p, To)) return;
    auto taken = std::move(parent->Children[size_t(from)]);
    parent->Children.erase(parent->Children.begin() + from);
    // Taking the row out shifts the later siblings up by one: moving row 1 to 4 inserts at 3,
    // while moving row 4 to 1 inserts at 1.
    const int dest = To > from ? To - 1 : To;
    parent->Children.insert(parent->Children.begin() + dest, std::move(taken));
    Renumber(parent, std::min(from, dest));
    if (!FBuilding) endMoveRows();
}

void TMessageListModel::SortChildren(TMsgRow* Parent, const std::function<bool(const TMsgRow*, const TMsgRow*)>& Less) {
    if (!Parent) Parent = FRoot.get();
    if (Parent->Children.size() < 2) return;
    if (!FBuilding) emit layoutAboutToBeChanged();
    // These are the persistent indexes of the whole model, not just of Parent's children. Their
    // rows are noted before the sort, which moves only the unique_ptrs and leaves the row
    // addresses valid. Each index is then rebuilt from its row's new number and its old column, so
    // indexes elsewhere in the tree come out unchanged.
    const QModelIndexList before = FBuilding ? QModelIndexList() : persistentIndexList();
    std::vector<const TMsgRow*> rows;
    for (const QModelIndex& i : before) rows.push_back(RowOf(i));
    std::stable_sort(Parent->Children.begin(), Parent->Children.end(),
                     [&](const std::unique_ptr<TMsgRow>& A, const std::unique_ptr<TMsgRow>& B) {
                         return Less(A.get(), B.get());
                     });
    Renumber(Parent, 0);
    if (!FBuilding) {
        QModelIndexList after;
        for (qsizetype i = 0; i < before.size(); ++i)
            after << (rows[size_t(i)] ? createIndex(rows[size_t(i)]->Index, before[i].column(),
                                                     const_cast<TMsgRow*>(rows[size_t(i)]))
                                       : QModelIndex());
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }
}

void TMessageListModel::RowChanged(TMsgRow* Row) {
    const QModelIndex i = IndexOf(Row);
    // Every cell of the row: a table paints the read mark, the star or the
    // category in columns of their own.
    if (i.isValid()) emit dataChanged(i, i.siblingAtColumn(std::max(FColumnCount, 1) - 1));
}

void TMessageListModel::RowsChanged(std::vector<TMsgRow*> Rows) {
    // Inside a build the views wait for its reset.
    if (FBuilding) return;
    std::erase_if(Rows, [this](const TMsgRow* R) { return !R || R == FRoot.get() || !R->Parent; });
    // Brings siblings together in display order, which the run search below relies on. The parents
    // are ordered by address only, to keep their children apart.
    std::sort(Rows.begin(), Rows.end(), [](const TMsgRow* A, const TMsgRow* B) {
        return A->Parent != B->Parent ? std::less<const TMsgRow*>()(A->Parent, B->Parent) : A->Index < B->Index;
    });
    const int lastColumn = std::max(FColumnCount, 1) - 1;
    for (size_t first = 0; first < Rows.size();) {
        size_t last = first;
        // A row listed twice has the number of the one before it and stays in the run: siblings 3,
        // 4, 4, 5 and 8 give one signal for 3 to 5 and one for 8.
        while (last + 1 < Rows.size() && Rows[last + 1]->Parent == Rows[first]->Parent &&
               Rows[last + 1]->Index <= Rows[last]->Index + 1)
            ++last;
        const QModelIndex top = IndexOf(Rows[first]);
        if (top.isValid()) emit dataChanged(top, IndexOf(Rows[last]).siblingAtColumn(lastColumn));
        first = last + 1;
    }
}

void TMessageListModel::ChildrenCounted(TMsgRow* Parent) {
    // A collapsed group's caption counts its rows.
    if (!FBuilding && Parent && Parent != FRoot.get() && Parent->Kind != rkMessage) RowChanged(Parent);
}

namespace {
// A parent is visited before its children. Visit must not add, remove or move rows, since the
// loops hold iterators into the Children vectors.
void WalkRows(TMsgRow* Parent, const std::function<void(TMsgRow*)>& Visit) {
    for (auto& child : Parent->Children) {
        Visit(child.get());
        WalkRows(child.get(), Visit);
    }
}
} // namespace

void TMessageListModel::ForEach(const std::function<void(TMsgRow*)>& Visit) const { WalkRows(FRoot.get(), Visit); }

int TMessageListModel::TotalRows() const {
    int n = 0;
    ForEach([&](TMsgRow*) { ++n; });
    return n;
}

TMsgRow* TMessageListModel::RowOf(const QModelIndex& Index) const {
    // An index of another model, such as a proxy, carries a different internal pointer, so the
    // model is checked before the cast.
    if (!Index.isValid() || Index.model() != this) return nullptr;
    return static_cast<TMsgRow*>(Index.internalPointer());
}

QModelIndex TMessageListModel::IndexOf(const TMsgRow* Row) const {
    // The root is represented by the invalid index, which is how Qt names the parent of top-level
    // rows.
    if (!Row || Row == FRoot.get() || !Row->Parent) return {};
    return createIndex(Row->Index, 0, const_cast<TMsgRow*>(Row));
}

QModelIndex TMessageListModel::index(int Row, int Column, const QModelIndex& Parent) const {
    if (FBuilding || Column < 0 || Column >= FColumnCount) return {};
    const TMsgRow* parent = Parent.isValid() ? RowOf(Parent) : FRoot.get();
    if (!parent || Row < 0 || size_t(Row) >= parent->Children.size()) return {};
    return createIndex(Row, Column, parent->Children[size_t(Row)].get());
}

QModelIndex TMessageListModel::parent(const QModelIndex& Child) const {
    const TMsgRow* row = RowOf(Child);
    if (!row || !row->Parent || row->Parent == FRoot.get()) return {};
    return IndexOf(row->Parent);
}

int TMessageListModel::rowCount(const QModelIndex& Parent) const {
    if (FBuilding) return 0;
    // Children hang under column 0 only, the usual rule for Qt tree models.
    if (Parent.isValid() && Parent.column() != 0) return 0;
    const TMsgRow* parent = Parent.isValid() ? RowOf(Parent) : FRoot.get();
    return parent ? int(parent->Children.size()) : 0;
}

int TMessageListModel::columnCount(const QModelIndex&) const { return FColumnCount; }

QVariant TMessageListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || !FHeaderData) return {};
    return FHeaderData(Section, Role);
}

QVariant TMessageListModel::data(const QModelIndex& Index, int Role) const {
    // A row of the last build may point at a message the build has freed.
    if (FBuilding) return {};
    const TMsgRow* row = RowOf(Index);
    if (!row) return {};
    switch (Role) {
    case NodeObjectRole: {
        TNodeObject object;
        // Only a message row's Data points at a TMessage; a field group keeps a section index
        // there. The kind must be tested before the cast.
        if (row->Kind == rkMessage) object.Item = static_cast<TMessage*>(row->Data);
        return QVariant::fromValue(object);
    }
    case NodeMarkRole:
        return int(row->Kind);
    case Qt::DisplayRole:
        if (row->Kind != rkMessage) return FCaption ? FCaption(row) : QString();
        return row->Data ? static_cast<TMessage*>(row->Data)->GetSubject() : QString();
    default:
        return {};
    }
}

Qt::ItemFlags TMessageListModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return FCanEdit && FCanEdit(Index) ? flags | Qt::ItemIsEditable : flags;
}
