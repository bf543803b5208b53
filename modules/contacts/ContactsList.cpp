#include "modules/contacts/ContactsList.h"

#include "core/items/Contact.h"
#include "ui/foundation/TreeNodes.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

TContactsModel::TContactsModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TContactsModel::SetFields(const std::vector<qint32>& Fields, const QStringList& Captions) {
    beginResetModel();
    FFields = Fields;
    FCaptions = Captions;
    endResetModel();
}

qint32 TContactsModel::FieldOf(int Column) const {
    return Column >= 0 && size_t(Column) < FFields.size() ? FFields[size_t(Column)] : 0;
}

void TContactsModel::Clear() {
    if (FNodes.empty()) return;
    beginResetModel();
    FNodes.clear();
    FRows.clear();
    endResetModel();
}

void TContactsModel::AppendBatch(const std::vector<TContact*>& Contacts) {
    if (Contacts.empty()) return;
    const int first = NodeCount();
    beginInsertRows(QModelIndex(), first, first + int(Contacts.size()) - 1);
    FNodes.reserve(FNodes.size() + Contacts.size());
    for (TContact* c : Contacts) {
        FRows.insert(c->idItem(), int(FNodes.size()));
        FNodes.push_back(TNode{c, 0});
    }
    endInsertRows();
}

void TContactsModel::InsertQuickAdd(TContact* Contact, int Mark) {
    beginInsertRows(QModelIndex(), 0, 0);
    FNodes.insert(FNodes.begin(), TNode{Contact, Mark});
    endInsertRows();
    Reindex();
}

void TContactsModel::SortNodes(const std::function<bool(TContact*, TContact*)>& Less) {
    if (FNodes.size() < 2) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<TContact*> keep;
    keep.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) keep.push_back(ContactAt(i.row()));
    const auto first = std::find_if(FNodes.begin(), FNodes.end(), [](const TNode& n) { return n.Mark == 0; });
    std::stable_sort(first, FNodes.end(), [&Less](const TNode& A, const TNode& B) { return Less(A.Contact, B.Contact); });
    Reindex();
    QHash<const TContact*, int> rowOf;
    rowOf.reserve(qsizetype(FNodes.size()));
    for (size_t r = 0; r < FNodes.size(); ++r) rowOf.insert(FNodes[r].Contact, int(r));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
        const int row = keep[size_t(k)] ? rowOf.value(keep[size_t(k)], -1) : -1;
        after << (row >= 0 ? index(row, before[k].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TContactsModel::Reindex() {
    FRows.clear();
    FRows.reserve(qsizetype(FNodes.size()));
    for (size_t r = 0; r < FNodes.size(); ++r)
        if (FNodes[r].Mark == 0 && FNodes[r].Contact) FRows.insert(FNodes[r].Contact->idItem(), int(r));
}

TContact* TContactsModel::ContactAt(int Row) const {
    return Row >= 0 && Row < NodeCount() ? FNodes[size_t(Row)].Contact : nullptr;
}

int TContactsModel::MarkAt(int Row) const {
    return Row >= 0 && Row < NodeCount() ? FNodes[size_t(Row)].Mark : 0;
}

void TContactsModel::SetMark(int Row, int Mark) {
    if (Row < 0 || Row >= NodeCount()) return;
    FNodes[size_t(Row)].Mark = Mark;
    RowChanged(Row);
}

int TContactsModel::RowOfID(qint64 ID) const {
    return FRows.value(ID, -1);
}

void TContactsModel::RowChanged(int Row) {
    if (Row < 0 || Row >= NodeCount()) return;
    emit dataChanged(index(Row, 0), index(Row, std::max(0, columnCount() - 1)));
}

int TContactsModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : NodeCount();
}

int TContactsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : std::max(1, int(FFields.size()));
}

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

QVariant TContactsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
    return Section >= 0 && Section < FCaptions.size() ? QVariant(FCaptions[Section]) : QVariant();
}

Qt::ItemFlags TContactsModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

TContactsTreeView::TContactsTreeView(QWidget* Parent) : QTreeView(Parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(false);
    setAutoScroll(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TContactsTreeView::keyPressEvent(QKeyEvent* Event) {
    if (OnKeyDown && OnKeyDown(Event)) return;
    QTreeView::keyPressEvent(Event);
}

void TContactsTreeView::paintEvent(QPaintEvent* Event) {
    QTreeView::paintEvent(Event);
    if (OnAfterPaint) {
        QPainter canvas(viewport());
        OnAfterPaint(canvas);
    }
}

void TContactsTreeView::resizeEvent(QResizeEvent* Event) {
    QTreeView::resizeEvent(Event);
    if (OnResize) OnResize();
}

void TContactsTreeView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    QTreeView::currentChanged(Current, Previous);
    if (OnFocusChanged) OnFocusChanged(Current);
}
