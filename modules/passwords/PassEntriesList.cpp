#include "modules/passwords/PassEntriesList.h"

#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/URLDetection.h"
#include "core/db/schema/Database.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

QString PassMaskedText() {
    return QString(8, QChar(0x2022));
}

bool PassFieldMasked(TPassEntry& Entry, qint32 idField) {
    if (idField == 803) return true;
    const TPassEntryField* field = Entry.Fields().FindField(idField);
    return field && field->Masked();
}

QString PassCellText(TPassEntryView& View, TPassEntry& Entry, qint32 idField, bool ShowPassField) {
    QString text = View.GetFieldText(Entry, idField, false);
    if (text.isEmpty()) return text;
    if (!ShowPassField && idField < 890 && PassFieldMasked(Entry, idField)) return PassMaskedText();
    // One line whatever the value holds: control characters as blanks.
    for (QChar& c : text)
        if (c.unicode() < 32 || c.unicode() == 0x7F) c = u' ';
    return text;
}

QString PassCellLinkTarget(const QString& Value, qint32 idField, bool OnText) {
    const QString value = Value.trimmed();
    if (value.isEmpty()) return {};
    if (IsPlainEmail(value)) return QStringLiteral("mailto:") + value;
    if (!IsURL(value, idField == 805)) return {};
    if (OnText && value.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) return value;
    const QString normal = NormalizeURL(value, true);
    if (normal.contains(QLatin1String("://")) || normal.startsWith(QLatin1String("mailto:"))) {
        if (normal.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !value.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            return QStringLiteral("https://") + normal.mid(7);
        return normal;
    }
    return QStringLiteral("https://") + value;
}

QString GetLinkHint(const QString& Link) {
    static QString lastLink, lastHint;
    if (Link == lastLink && !lastLink.isEmpty()) return lastHint;
    QString hint = Link;
    if (TDatabase* db = MainDatabase(); db && IsItemLinkOfDatabase(Link, *db)) {
        try {
            hint = GetItemLinkText(*db, Link);
        } catch (...) {
            hint.clear();
        }
    }
    lastLink = Link;
    lastHint = hint;
    return hint;
}

int PassEntriesCompare(TPassEntryView& View, TPassEntry* A, TPassEntry* B) {
    if (A == B) return 0;
    if (!A) return -1;
    if (!B) return 1;
    return View.CompareItem(A, B);
}

// --- Model --------------------------------------------------------------------

TPassEntriesModel::TPassEntriesModel(TPassEntryView& View, QObject* Parent)
    : QAbstractTableModel(Parent), FView(&View) {}

void TPassEntriesModel::SetFields(const std::vector<qint32>& Fields) {
    if (Fields == FFields) return;
    beginResetModel();
    FFields = Fields;
    endResetModel();
}

qint32 TPassEntriesModel::FieldOf(int Column) const {
    if (Card) return 801;
    return Column >= 0 && Column < int(FFields.size()) ? FFields[size_t(Column)] : 0;
}

int TPassEntriesModel::ColumnOfField(qint32 idField) const {
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i] == idField) return int(i);
    return -1;
}

void TPassEntriesModel::Fill(const std::vector<TPassEntry*>& Entries, TPassEntry* Placeholder) {
    std::vector<TNode> nodes;
    nodes.reserve(Entries.size() + 1);
    if (Placeholder) {
        int mark = FNodes.empty() || FNodes[0].Mark == 0 ? 1 : FNodes[0].Mark;
        nodes.push_back({Placeholder, mark});
    }
    for (TPassEntry* e : Entries) nodes.push_back({e, 0});
    const int oldCount = int(FNodes.size());
    const int newCount = int(nodes.size());
    const int reused = std::min(oldCount, newCount);
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        FNodes.resize(size_t(newCount));
        RowsRemovedTotal += oldCount - newCount;
        endRemoveRows();
    }
    for (int i = 0; i < reused; ++i) FNodes[size_t(i)] = nodes[size_t(i)];
    if (reused > 0) emit dataChanged(index(0, 0), index(reused - 1, std::max(0, columnCount() - 1)));
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        FNodes.insert(FNodes.end(), nodes.begin() + oldCount, nodes.end());
        RowsInsertedTotal += newCount - oldCount;
        endInsertRows();
    }
}

void TPassEntriesModel::Reorder(const std::vector<TPassEntry*>& Order) {
    // The rows are rebuilt in one pass over the order: the entries the
    // rows hold, in Order's sequence, after a leading quick-add row.
    QSet<const TPassEntry*> present;
    present.reserve(qsizetype(FNodes.size()));
    const size_t first = FNodes.empty() || FNodes[0].Mark == 0 ? 0 : 1;
    for (size_t i = first; i < FNodes.size(); ++i) present.insert(FNodes[i].Entry);
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<const TPassEntry*> heldBefore;
    heldBefore.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) heldBefore.push_back(EntryAt(i.row()));
    std::vector<TNode> nodes;
    nodes.reserve(FNodes.size());
    if (first == 1) nodes.push_back(FNodes[0]);
    for (TPassEntry* e : Order)
        if (present.remove(e)) nodes.push_back({e, 0});
    // Rows whose entry the order lacks keep their place at the end.
    for (size_t i = first; i < FNodes.size(); ++i)
        if (present.contains(FNodes[i].Entry)) nodes.push_back(FNodes[i]);
    FNodes = std::move(nodes);
    if (!before.isEmpty()) {
        QHash<const TPassEntry*, int> rows;
        for (const TPassEntry* e : heldBefore) rows.insert(e, -1);
        for (size_t i = 0; i < FNodes.size(); ++i)
            if (auto it = rows.find(FNodes[i].Entry); it != rows.end()) *it = int(i);
        QModelIndexList after;
        for (qsizetype k = 0; k < before.size(); ++k) {
            const int row = rows.value(heldBefore[size_t(k)], -1);
            after << (row >= 0 ? index(row, before[k].column()) : QModelIndex());
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged();
}

void TPassEntriesModel::RemoveEntries(const QSet<qint64>& IDs) {
    for (int row = int(FNodes.size()) - 1; row >= 0; --row) {
        const TNode& n = FNodes[size_t(row)];
        if (n.Mark != 0 || !n.Entry || !IDs.contains(n.Entry->idItem())) continue;
        beginRemoveRows({}, row, row);
        FNodes.erase(FNodes.begin() + row);
        ++RowsRemovedTotal;
        endRemoveRows();
    }
}

void TPassEntriesModel::Clear() {
    if (FNodes.empty()) return;
    beginRemoveRows({}, 0, int(FNodes.size()) - 1);
    RowsRemovedTotal += int(FNodes.size());
    FNodes.clear();
    endRemoveRows();
}

void TPassEntriesModel::SetMark(int Row, int Mark) {
    if (Row < 0 || Row >= NodeCount()) return;
    FNodes[size_t(Row)].Mark = Mark;
    RowChanged(Row);
}

TPassEntry* TPassEntriesModel::EntryAt(int Row) const {
    return Row >= 0 && Row < NodeCount() ? FNodes[size_t(Row)].Entry : nullptr;
}

int TPassEntriesModel::RowOf(const TPassEntry* Entry) const {
    for (size_t i = 0; i < FNodes.size(); ++i)
        if (FNodes[i].Entry == Entry) return int(i);
    return -1;
}

void TPassEntriesModel::RowChanged(int Row) {
    if (Row >= 0 && Row < NodeCount()) emit dataChanged(index(Row, 0), index(Row, std::max(0, columnCount() - 1)));
}

int TPassEntriesModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FNodes.size());
}

int TPassEntriesModel::columnCount(const QModelIndex& Parent) const {
    if (Parent.isValid()) return 0;
    return Card ? 1 : std::max(1, int(FFields.size()));
}

QVariant TPassEntriesModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= NodeCount()) return {};
    const TNode& n = FNodes[size_t(Index.row())];
    switch (Role) {
    case NodeObjectRole: return QVariant::fromValue(TNodeObject{n.Entry, nullptr});
    case NodeMarkRole: return n.Mark;
    case Qt::DisplayRole:
        if (!n.Entry || n.Mark != 0) return QString();
        return PassCellText(*FView, *n.Entry, FieldOf(Index.column()), ShowPassField);
    default: return {};
    }
}

QVariant TPassEntriesModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Card) return {};
    const qint32 field = FieldOf(Section);
    if (Role == Qt::DisplayRole) {
        if (field == 891 || field == 892 || field == 0) return QString();
        return FView->GetFieldName(field).toUpper();
    }
    return {};
}

Qt::ItemFlags TPassEntriesModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (Node(Index.row()).Mark == 0) f |= Qt::ItemIsDragEnabled;
    return f;
}

bool TPassEntriesModel::moveRows(const QModelIndex& SourceParent, int SourceRow, int Count,
                                 const QModelIndex& DestinationParent, int DestinationChild) {
    if (SourceParent.isValid() || DestinationParent.isValid() || Count <= 0) return false;
    if (SourceRow < 0 || SourceRow + Count > NodeCount() || DestinationChild < 0 || DestinationChild > NodeCount())
        return false;
    if (DestinationChild >= SourceRow && DestinationChild <= SourceRow + Count) return false;
    if (!beginMoveRows({}, SourceRow, SourceRow + Count - 1, {}, DestinationChild)) return false;
    std::vector<TNode> moved(FNodes.begin() + SourceRow, FNodes.begin() + SourceRow + Count);
    FNodes.erase(FNodes.begin() + SourceRow, FNodes.begin() + SourceRow + Count);
    const int at = DestinationChild > SourceRow ? DestinationChild - Count : DestinationChild;
    FNodes.insert(FNodes.begin() + at, moved.begin(), moved.end());
    endMoveRows();
    return true;
}

QStringList TPassEntriesModel::mimeTypes() const {
    return {QString::fromLatin1(PassItemsMimeType)};
}

QMimeData* TPassEntriesModel::mimeData(const QModelIndexList& Indexes) const {
    QStringList ids;
    QSet<int> rows;
    for (const QModelIndex& i : Indexes) {
        if (rows.contains(i.row())) continue;
        rows.insert(i.row());
        const TNode& n = Node(i.row());
        if (n.Mark == 0 && n.Entry) ids << QString::number(n.Entry->idItem());
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(PassItemsMimeType), ids.join(u',').toLatin1());
    return data;
}

// --- View ---------------------------------------------------------------------

TPassTreeView::TPassTreeView(QWidget* Parent) : QTreeView(Parent) {
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setMouseTracking(true);
}

int TPassTreeView::DropPlaceAt(const QPoint& Pos, QModelIndex& Target) const {
    Target = indexAt(Pos);
    if (!Target.isValid()) return 0;
    Target = Target.siblingAtColumn(0);
    const QRect r = visualRect(Target);
    const int quarter = std::max(2, r.height() / 4);
    if (Pos.y() < r.top() + quarter) return 1;
    if (Pos.y() >= r.bottom() - quarter) return 3;
    return 2;
}

void TPassTreeView::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->hasFormat(QString::fromLatin1(PassItemsMimeType)) ||
        Event->source() == this)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TPassTreeView::dragMoveEvent(QDragMoveEvent* Event) {
    QModelIndex target;
    const int place = DropPlaceAt(Event->position().toPoint(), target);
    const bool ok = OnDragOver ? OnDragOver(Event, target, place) : false;
    if (ok) {
        Event->setDropAction(Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
    viewport()->update();
}

void TPassTreeView::dragLeaveEvent(QDragLeaveEvent* Event) {
    if (OnDragOver) OnDragOver(nullptr, {}, -1);
    QTreeView::dragLeaveEvent(Event);
}

void TPassTreeView::dropEvent(QDropEvent* Event) {
    QModelIndex target;
    const int place = DropPlaceAt(Event->position().toPoint(), target);
    if (OnDragDrop) OnDragDrop(Event, target, place);
    Event->setDropAction(Qt::IgnoreAction);
    Event->accept();
    stopAutoScroll();
}

void TPassTreeView::keyPressEvent(QKeyEvent* Event) {
    if (OnKeyDown && OnKeyDown(Event)) return;
    QTreeView::keyPressEvent(Event);
}

void TPassTreeView::mouseMoveEvent(QMouseEvent* Event) {
    if (OnMouseMove) OnMouseMove(Event);
    QTreeView::mouseMoveEvent(Event);
}

void TPassTreeView::mouseReleaseEvent(QMouseEvent* Event) {
    QTreeView::mouseReleaseEvent(Event);
    if (OnClick && Event->button() == Qt::LeftButton) OnClick(Event);
}

void TPassTreeView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (OnDblClick && Event->button() == Qt::LeftButton) {
        OnDblClick(Event);
        return;
    }
    QTreeView::mouseDoubleClickEvent(Event);
}

void TPassTreeView::focusInEvent(QFocusEvent* Event) {
    QTreeView::focusInEvent(Event);
    if (OnEnter) OnEnter();
}

void TPassTreeView::paintEvent(QPaintEvent* Event) {
    QTreeView::paintEvent(Event);
    if (OnAfterPaint) {
        QPainter canvas(viewport());
        OnAfterPaint(canvas);
    }
}

void TPassTreeView::resizeEvent(QResizeEvent* Event) {
    QTreeView::resizeEvent(Event);
    if (OnResize) OnResize();
}

void TPassTreeView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    if (OnFocusChanging && !OnFocusChanging(Current, Previous)) {
        if (selectionModel() && Previous.isValid())
            QMetaObject::invokeMethod(this, [this, p = QPersistentModelIndex(Previous)] {
                if (p.isValid()) selectionModel()->setCurrentIndex(p, QItemSelectionModel::ClearAndSelect);
            }, Qt::QueuedConnection);
        return;
    }
    QTreeView::currentChanged(Current, Previous);
}

// --- Painting -------------------------------------------------------------------

TPassEntriesDelegate::TPassEntriesDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor,
                                           TPassEntriesModel& Model)
    : TVTEditDelegate(Tree, std::move(OnCreateEditor)), FModel(&Model) {}

QSize TPassEntriesDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    const int row = Option.fontMetrics.height() + 5;
    const bool quickAdd = Index.isValid() && FModel->Node(Index.row()).Mark != 0;
    if (quickAdd) size.setHeight(row + 5);
    else size.setHeight(FModel->Card ? 2 * row + 1 : row);
    return size;
}

void TPassEntriesDelegate::paint(QPainter* Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    if (!Index.isValid() || Index.row() >= FModel->NodeCount()) return;
    const TPassEntriesModel::TNode& node = FModel->Node(Index.row());
    QStyleOptionViewItem option = Option;
    initStyleOption(&option, Index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (node.Mark != 0) {
        // The quick-add row: the window colour, the prompt while idle.
        Canvas->fillRect(option.rect, option.palette.color(QPalette::Base));
        if (node.Mark == nmNewEntry && !Prompt.isEmpty() && Index.column() == (FModel->Card ? 0 : std::max(0, FModel->ColumnOfField(801)))) {
            Canvas->setPen(QColor(0x99, 0x99, 0x99));
            Canvas->drawText(option.rect.adjusted(7, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, Prompt);
        }
        return;
    }
    option.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &option, Canvas, widget);
    if (!node.Entry) return;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    Canvas->save();
    if (FModel->Card) {
        const QRect r = option.rect.adjusted(10, 1, -4, -2);
        const int half = r.height() / 2;
        QFont title = option.font;
        title.setPointSizeF(title.pointSizeF() + 1);
        Canvas->setFont(title);
        Canvas->setPen(text);
        const QString first = Index.data().toString();
        Canvas->drawText(QRect(r.left(), r.top(), r.width(), half), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(title).elidedText(first, Qt::ElideRight, r.width()));
        QString second = node.Entry->GetFieldByID(805).trimmed();
        if (second.isEmpty()) second = node.Entry->GetFieldByID(802).trimmed();
        for (QChar& c : second)
            if (c.unicode() < 32) c = u' ';
        Canvas->setFont(option.font);
        Canvas->setPen(selected ? text : QColor(0x61, 0x61, 0x61));
        Canvas->drawText(QRect(r.left(), r.top() + half, r.width(), half), Qt::AlignVCenter | Qt::AlignLeft,
                         option.fontMetrics.elidedText(second, Qt::ElideRight, r.width()));
    } else {
        const qint32 field = FModel->FieldOf(Index.column());
        const QString value = Index.data().toString();
        const bool link = field < 890 && !PassFieldMasked(*node.Entry, field) &&
                          !PassCellLinkTarget(node.Entry->GetFieldByID(field), field, true).isEmpty();
        QFont font = option.font;
        font.setUnderline(link);
        Canvas->setFont(font);
        Canvas->setPen(link && !selected ? QColor(Qt::blue) : text);
        const QRect r = option.rect.adjusted(4, 0, -1, 0);
        Canvas->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(font).elidedText(value, Qt::ElideRight, r.width()));
    }
    Canvas->restore();
}

TPassGroupsDelegate::TPassGroupsDelegate(QObject* Parent, std::function<QString(const QModelIndex&)> StaticText)
    : QStyledItemDelegate(Parent), FStaticText(std::move(StaticText)) {}

void TPassGroupsDelegate::paint(QPainter* Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QStyleOptionViewItem option = Option;
    if (Index.isValid() && NodeMark(Index) == 100) option.palette.setColor(QPalette::Text, Qt::blue);
    QStyledItemDelegate::paint(Canvas, option, Index);
    const QString count = FStaticText ? FStaticText(Index) : QString();
    if (count.isEmpty()) return;
    Canvas->save();
    QFont font = option.font;
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
    Canvas->setFont(font);
    Canvas->setPen(option.palette.color(QPalette::PlaceholderText));
    Canvas->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight, count);
    Canvas->restore();
}
