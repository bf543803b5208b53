#include "admin/database/TrashModel.h"

#include "admin/database/TrashFrm.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "core/platform/FormatText.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"

#include <QFont>
#include <QTreeView>
#include <algorithm>
#include <cmath>

TTrashModel::TTrashModel(TTrashForm& Form) : QAbstractItemModel(&Form), FForm(&Form) {}

void TTrashModel::SetNodes(std::vector<TTop> Nodes) {
    beginResetModel();
    FNodes.clear();
    FNodes.reserve(Nodes.size());
    for (TTop& top : Nodes) {
        auto node = std::make_unique<TNode>();
        node->Top = std::move(top);
        node->Row = int(FNodes.size());
        FNodes.push_back(std::move(node));
    }
    endResetModel();
}

bool TTrashModel::SameTop(const TTop& A, const TTop& B) {
    return A.Kind == B.Kind && (A.Kind == 0 ? A.Row == B.Row : A.Key == B.Key);
}

void TTrashModel::RemoveTop(int Row) {
    beginRemoveRows({}, Row, Row);
    FNodes.erase(FNodes.begin() + Row);
    for (size_t r = size_t(Row); r < FNodes.size(); ++r) FNodes[r]->Row = int(r);
    endRemoveRows();
}

bool TTrashModel::Follow(std::vector<TTop> Nodes, const QSet<const TDeletedItem*>& Changed) {
    // Each new node is the next old one it matches, its children a
    // subsequence of that one's children.
    std::vector<int> matched(FNodes.size(), -1);
    size_t next = 0;
    for (size_t r = 0; r < FNodes.size() && next < Nodes.size(); ++r) {
        const TTop& old = FNodes[r]->Top;
        const TTop& now = Nodes[next];
        if (!SameTop(old, now)) continue;
        size_t c = 0;
        for (const TDeletedItem* child : now.Children) {
            while (c < old.Children.size() && old.Children[c] != child) ++c;
            if (c == old.Children.size()) return false;
            ++c;
        }
        matched[r] = int(next++);
    }
    if (next != Nodes.size()) return false;
    // From the end, so that the rows still to be visited keep their numbers.
    for (int r = int(FNodes.size()) - 1; r >= 0; --r) {
        if (matched[size_t(r)] < 0) {
            RemoveTop(r);
            continue;
        }
        TTop& old = FNodes[size_t(r)]->Top;
        std::vector<TDeletedItem*>& kept = Nodes[size_t(matched[size_t(r)])].Children;
        const QModelIndex parent = index(r, 0);
        bool lost = false;
        int c = int(old.Children.size()) - 1;
        size_t k = kept.size();
        while (c >= 0) {
            if (k > 0 && old.Children[size_t(c)] == kept[k - 1]) {
                --c;
                --k;
                continue;
            }
            // One signal for each run of removed rows.
            int first = c;
            while (first > 0 && !(k > 0 && old.Children[size_t(first - 1)] == kept[k - 1])) --first;
            beginRemoveRows(parent, first, c);
            old.Children.erase(old.Children.begin() + first, old.Children.begin() + c + 1);
            endRemoveRows();
            lost = true;
            c = first - 1;
        }
        if (lost) emit dataChanged(parent, index(r, columnCount() - 1));
    }
    for (const TDeletedItem* row : Changed)
        if (const QModelIndex at = IndexOf(row); at.isValid())
            emit dataChanged(at, at.siblingAtColumn(columnCount() - 1));
    return true;
}

QModelIndex TTrashModel::IndexOf(const TDeletedItem* Row) const {
    for (const auto& node : FNodes) {
        if (node->Top.Kind == 0) {
            if (node->Top.Row == Row) return createIndex(node->Row, 0, quintptr(0));
            continue;
        }
        const auto& children = node->Top.Children;
        const auto at = std::find(children.begin(), children.end(), Row);
        if (at != children.end()) return createIndex(int(at - children.begin()), 0, quintptr(node.get()));
    }
    return {};
}

const TTrashModel::TTop* TTrashModel::Top(int Row) const {
    if (Row < 0 || Row >= int(FNodes.size())) return nullptr;
    return &FNodes[size_t(Row)]->Top;
}

TDeletedItem* TTrashModel::RowOf(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.model() != this) return nullptr;
    const quintptr parent = Index.internalId();
    if (parent == 0) {
        const TTop* top = Top(Index.row());
        return top && top->Kind == 0 ? top->Row : nullptr;
    }
    const TTop& top = reinterpret_cast<const TNode*>(parent)->Top;
    if (Index.row() < 0 || Index.row() >= int(top.Children.size())) return nullptr;
    return top.Children[size_t(Index.row())];
}

bool TTrashModel::IsHeader(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.internalId() != 0) return false;
    const TTop* top = Top(Index.row());
    return top && top->Kind != 0;
}

void TTrashModel::HeaderChanged() {
    beginResetModel();
    endResetModel();
}

void TTrashModel::TextsChanged() {
    const int last = columnCount() - 1;
    if (last < 0) return;
    emit headerDataChanged(Qt::Horizontal, 0, last);
    if (FNodes.empty()) return;
    emit dataChanged(index(0, 0), index(int(FNodes.size()) - 1, last));
    for (int r = 0; r < int(FNodes.size()); ++r) {
        const int children = int(FNodes[size_t(r)]->Top.Children.size());
        if (children == 0) continue;
        const QModelIndex parent = index(r, 0);
        emit dataChanged(index(0, 0, parent), index(children - 1, last, parent));
    }
}

const std::array<QString, 5>& TTrashModel::UpperTexts(TDeletedItem& Row) {
    auto it = FTexts.find(&Row);
    if (it == FTexts.end()) {
        TTexts& texts = FTextStore.emplace_back();
        TTrashView& view = FForm->View();
        for (int k = 0; k < 5; ++k) texts[size_t(k)] = view.GetFieldText(Row, 402 + k, false).toUpper();
        it = FTexts.insert(&Row, &texts);
    }
    return **it;
}

const std::array<QString, 5>& TTrashModel::UpperTextsAt(qsizetype Position, TDeletedItem& Row) {
    if (Position < 0) return UpperTexts(Row);
    if (size_t(Position) < FTextsInOrder.size()) {
        const auto& known = FTextsInOrder[size_t(Position)];
        if (known.first == &Row) return *known.second;
    } else {
        FTextsInOrder.resize(size_t(Position) + 1, {nullptr, nullptr});
    }
    const TTexts& texts = UpperTexts(Row);
    FTextsInOrder[size_t(Position)] = {&Row, &texts};
    return texts;
}

void TTrashModel::ClearTexts() {
    FTextsInOrder.clear();
    FTexts.clear();
    FTextStore.clear();
}

QString TTrashModel::CellText(TDeletedItem& Row, qint32 idField) const {
    TDateTime value;
    switch (idField % 100) {
    case 2: value = Row.Created; break;
    case 3: value = Row.LastChanged; break;
    case 4: value = Row.Deleted; break;
    case 1:
    case 7: return QString();
    default: return FForm->View().GetFieldText(Row, idField, false);
    }
    if (value.IsEmpty()) return QString();
    if (std::floor(value.Value()) == std::floor(TDateTime::Today().Value())) return TimeToStr(value);
    return DateToStr(value);
}

QModelIndex TTrashModel::index(int Row, int Column, const QModelIndex& Parent) const {
    if (Row < 0 || Column < 0 || Column >= columnCount()) return {};
    if (!Parent.isValid()) {
        if (Row >= int(FNodes.size())) return {};
        return createIndex(Row, Column, quintptr(0));
    }
    if (Parent.internalId() != 0) return {};
    const TTop* top = Top(Parent.row());
    if (!top || Row >= int(top->Children.size())) return {};
    return createIndex(Row, Column, quintptr(FNodes[size_t(Parent.row())].get()));
}

QModelIndex TTrashModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid() || Child.internalId() == 0) return {};
    return createIndex(reinterpret_cast<const TNode*>(Child.internalId())->Row, 0, quintptr(0));
}

int TTrashModel::rowCount(const QModelIndex& Parent) const {
    if (!Parent.isValid()) return int(FNodes.size());
    if (Parent.internalId() != 0 || Parent.column() != 0) return 0;
    const TTop* top = Top(Parent.row());
    return top ? int(top->Children.size()) : 0;
}

int TTrashModel::columnCount(const QModelIndex&) const {
    return int(FForm->View().Fields().Count());
}

QVariant TTrashModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid()) return {};
    if (IsHeader(Index)) {
        switch (Role) {
        case Qt::DisplayRole: return Index.column() == 0 ? FForm->GroupCaption(Index.row(), false) : QString();
        case Qt::FontRole: {
            QFont font = FForm->ItemsVT ? FForm->ItemsVT->font() : QFont();
            if (font.family() == QLatin1String("Segoe UI"))
                font.setWeight(QFont::DemiBold);
            else
                font.setBold(true);
            return font;
        }
        case Qt::UserRole: return Top(Index.row())->Kind;
        default: return {};
        }
    }
    TDeletedItem* row = RowOf(Index);
    if (!row) return {};
    const qint32 field = FForm->View().Fields().Get(Index.column())->idField();
    switch (Role) {
    case Qt::DisplayRole: return CellText(*row, field);
    case Qt::DecorationRole: {
        TImageList* images = MainImageList(TMainImageList::TableIL);
        if (!images) return {};
        if (field % 100 == 1) return images->Icon(GetItemTypeImageIndex(&row->List().DB(), row->idItem));
        if (field % 100 == 7 && !row->GetAttachmentNames().isEmpty()) return images->Icon(33);
        return {};
    }
    case Qt::UserRole: return 0;
    case Qt::UserRole + 1: return row->idItem;
    default: return {};
    }
}

QVariant TTrashModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= columnCount()) return {};
    const qint32 field = FForm->View().Fields().Get(Section)->idField();
    const QString caption = FForm->View().GetFieldName(field);
    switch (Role) {
    case Qt::DisplayRole: return field % 100 == 1 || field % 100 == 7 ? QString() : caption.toUpper();
    case Qt::DecorationRole: {
        TImageList* images = MainImageList(TMainImageList::TableIL);
        if (!images) return {};
        if (field % 100 == 1) return images->Icon(4);
        if (field % 100 == 7) return images->Icon(0);
        return {};
    }
    case Qt::ToolTipRole: return Format(GetLangStr(2320), {caption});
    default: return {};
    }
}

Qt::ItemFlags TTrashModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::NoItemFlags;
    if (IsHeader(Index)) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
