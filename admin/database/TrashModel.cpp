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
#include <cmath>

TTrashModel::TTrashModel(TTrashForm& Form) : QAbstractItemModel(&Form), FForm(&Form) {}

void TTrashModel::SetNodes(std::vector<TTop> Nodes) {
    beginResetModel();
    FNodes = std::move(Nodes);
    endResetModel();
}

const TTrashModel::TTop* TTrashModel::Top(int Row) const {
    if (Row < 0 || Row >= int(FNodes.size())) return nullptr;
    return &FNodes[size_t(Row)];
}

TDeletedItem* TTrashModel::RowOf(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.model() != this) return nullptr;
    const quintptr parent = Index.internalId();
    if (parent == 0) {
        const TTop* top = Top(Index.row());
        return top && top->Kind == 0 ? top->Row : nullptr;
    }
    const TTop* top = Top(int(parent) - 1);
    if (!top || Index.row() < 0 || Index.row() >= int(top->Children.size())) return nullptr;
    return top->Children[size_t(Index.row())];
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
    return createIndex(Row, Column, quintptr(Parent.row() + 1));
}

QModelIndex TTrashModel::parent(const QModelIndex& Child) const {
    if (!Child.isValid() || Child.internalId() == 0) return {};
    return createIndex(int(Child.internalId()) - 1, 0, quintptr(0));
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
