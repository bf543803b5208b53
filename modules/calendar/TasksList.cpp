// The event list of the calendar's table view: rows, groups, order,
// in-place edits, check boxes and the quick-add row.
#include "modules/calendar/TasksList.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/TasksFormServices.h"

#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/Template.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/MainForm.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace {

constexpr int ReloadEventType = 1226;

// The glyph columns: item kind, priority, attachments, access, reminder, repeat.
bool IsGlyphField(qint32 idField) {
    switch (idField) {
    case 201:
    case 202:
    case 209:
    case 210:
    case 216:
    case 217: return true;
    default: return false;
    }
}

bool IsEditableField(qint32 idField) {
    switch (idField) {
    case 202:
    case 203:
    case 204:
    case 205:
    case 206:
    case 207:
    case 210:
    case 211:
    case 218: return true;
    default: return false;
    }
}

// IsAddNewNode on a row's mark.
bool IsQuickAddMark(int Mark) {
    return Mark == nmNewEntry || Mark == nmNewEntryEditing;
}

// The item's colour as a QColor; invalid for none.
QColor ItemColor(TBaseTask& Item) {
    const qint32 c = Item.Color();
    if (quint32(c) == 0x1FFFFFFF || quint32(c) == 0x20000000) return QColor();
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

int EventListGroup(TDateTime Start, int Completion, TDateTime Today) {
    int group = -1;
    const bool has = !Start.IsEmpty();
    const double s = Start.Value();
    const double t = std::floor(Today.Value());
    int y, m, d;
    TDateTime(t).DecodeDate(y, m, d);
    const int nm = m == 12 ? 1 : m + 1;
    const int ny = m == 12 ? y + 1 : y;
    const double firstNext = TDateTime::EncodeDate(ny, nm, 1).Value();
    const int am = nm == 12 ? 1 : nm + 1;
    const int ay = nm == 12 ? ny + 1 : ny;
    const double firstAfterNext = TDateTime::EncodeDate(ay, am, 1).Value();
    if (has) {
        if (s < t && Completion < 100) group = 0;
        if (s >= t && s < t + 1) group = 1;
        if (s >= t + 1 && s < t + 2) group = 2;
        if (s >= t + 2 && s < t + 7) group = 3;
        if (s >= t + 7 && s < t + 14) group = 4;
        if (s >= t + 14 && s < firstNext) group = 5;
        if (s >= t + 14 && s >= firstNext && s < firstAfterNext) group = 6;
        if (s >= firstAfterNext) group = 7;
    }
    if (Completion >= 100) group = 9;
    return group;
}

int EventListColumnOfField(const std::vector<qint32>& Fields, qint32 idField) {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i] == idField) return int(i);
    return -1;
}

// ---- Model --------------------------------------------------------------------------------

TEventListModel::TEventListModel(QObject* Parent) : QAbstractItemModel(Parent) {}
TEventListModel::~TEventListModel() = default;

void TEventListModel::SetColumns(const std::vector<qint32>& Fields, const QStringList& Captions,
                                 const QStringList& Hints) {
    beginResetModel();
    FFields = Fields;
    FCaptions = Captions;
    FHints = Hints;
    endResetModel();
}

qint32 TEventListModel::FieldOf(int Column) const {
    return Column >= 0 && size_t(Column) < FFields.size() ? FFields[size_t(Column)] : 0;
}

void TEventListModel::Fill(TBaseTask* QuickAdd, int QuickAddMark, const std::vector<TBaseTask*>& Items,
                           const std::vector<int>& Groups) {
    beginResetModel();
    FRoot.Children.clear();
    FItemRows = 0;
    auto add = [](TRow& Parent, int Mark, TBaseTask* Item) {
        auto row = std::make_unique<TRow>();
        row->Mark = Mark;
        row->Item = Item;
        row->Parent = &Parent;
        row->Index = int(Parent.Children.size());
        Parent.Children.push_back(std::move(row));
        return Parent.Children.back().get();
    };
    if (QuickAdd && QuickAddMark) add(FRoot, QuickAddMark, QuickAdd);
    std::vector<std::vector<TBaseTask*>> grouped(10);
    for (size_t i = 0; i < Items.size(); ++i) {
        const int g = i < Groups.size() ? Groups[i] : -1;
        if (g < 0 || g > 9) add(FRoot, nmItem, Items[i]);
        else grouped[size_t(g)].push_back(Items[i]);
    }
    for (int g = 0; g < 10; ++g) {
        if (grouped[size_t(g)].empty()) continue;
        TRow* header = add(FRoot, nmGroupHeaderFirst + g, nullptr);
        for (TBaseTask* item : grouped[size_t(g)]) add(*header, nmItem, item);
    }
    FItemRows = int(Items.size());
    endResetModel();
}

TEventListModel::TRow* TEventListModel::RowOf(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.model() != this) return nullptr;
    return static_cast<TRow*>(Index.internalPointer());
}

QModelIndex TEventListModel::IndexOfRow(const TRow* Row, int Column) const {
    if (!Row || Row == &FRoot) return QModelIndex();
    return createIndex(Row->Index, Column, const_cast<TRow*>(Row));
}

QModelIndex TEventListModel::IndexOfID(qint64 ID) const {
    if (ID == 0) return QModelIndex();
    for (const auto& top : FRoot.Children) {
        if (top->Item && top->Mark == nmItem && top->Item->idItem() == ID) return IndexOfRow(top.get());
        for (const auto& child : top->Children)
            if (child->Item && child->Item->idItem() == ID) return IndexOfRow(child.get());
    }
    return QModelIndex();
}

QModelIndex TEventListModel::QuickAddIndex() const {
    if (!FRoot.Children.empty() && IsQuickAddMark(FRoot.Children.front()->Mark))
        return IndexOfRow(FRoot.Children.front().get());
    return QModelIndex();
}

void TEventListModel::SetQuickAddMark(int Mark) {
    const QModelIndex i = QuickAddIndex();
    if (!i.isValid()) return;
    RowOf(i)->Mark = Mark;
    RowChanged(i);
}

void TEventListModel::RowChanged(const QModelIndex& Index) {
    if (!Index.isValid()) return;
    emit dataChanged(index(Index.row(), 0, Index.parent()), index(Index.row(), columnCount() - 1, Index.parent()));
}

QModelIndex TEventListModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TRow* parent = Parent.isValid() ? RowOf(Parent) : &FRoot;
    if (!parent || Row < 0 || size_t(Row) >= parent->Children.size() || Column < 0 || Column >= columnCount())
        return QModelIndex();
    return createIndex(Row, Column, parent->Children[size_t(Row)].get());
}

QModelIndex TEventListModel::parent(const QModelIndex& Child) const {
    const TRow* row = RowOf(Child);
    if (!row || !row->Parent || row->Parent == &FRoot) return QModelIndex();
    return IndexOfRow(row->Parent);
}

int TEventListModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid() && Parent.column() != 0) return 0;
    const TRow* row = Parent.isValid() ? RowOf(Parent) : &FRoot;
    return row ? int(row->Children.size()) : 0;
}

int TEventListModel::columnCount(const QModelIndex&) const {
    return std::max(1, int(FFields.size()));
}

QVariant TEventListModel::data(const QModelIndex& Index, int Role) const {
    const TRow* row = RowOf(Index);
    if (!row) return QVariant();
    const qint32 field = FieldOf(Index.column());
    if (Role == NodeObjectRole) {
        TNodeObject o;
        o.Item = row->Item;
        return QVariant::fromValue(o);
    }
    if (Role == NodeMarkRole) return row->Mark;
    if (row->Mark >= nmGroupHeaderFirst && row->Mark <= nmGroupHeaderLast) {
        const int g = row->Mark - nmGroupHeaderFirst;
        if (Role == Qt::DisplayRole && Index.column() == 0) {
            const int k = g == 0 ? 11 : g == 8 ? 10 : g;
            QString text = GetLangStrItem(1962, k).toUpper();
            if (GroupCollapsed && GroupCollapsed(g)) text += QStringLiteral(" (%1)").arg(row->Children.size());
            return text;
        }
        if (Role == Qt::FontRole) {
            QFont f = QApplication::font();
            f.setBold(true);
            return f;
        }
        return QVariant();
    }
    TBaseTask* item = row->Item;
    if (!item) return QVariant();
    const bool quickAdd = IsQuickAddMark(row->Mark);
    switch (Role) {
    case Qt::DisplayRole:
        if (quickAdd && row->Mark == nmNewEntry) return field == 206 ? GetLangStr(1830) : QString();
        if (IsGlyphField(field) && field != 202) return QString();
        if (field == 206) return item->Title();
        if (field == 299) {
            QString t = item->Text();
            t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            t.replace(QLatin1Char('\n'), QLatin1Char(' '));
            return t;
        }
        return CellText ? CellText(*item, field) : QString();
    case Qt::CheckStateRole:
        if (field != 206 || row->Mark == nmNewEntry) return QVariant();
        return item->Completion() >= 100 ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        if (quickAdd && row->Mark == nmNewEntry) return QColor(153, 153, 153);
        if (item->Completion() >= 100 && !quickAdd) return QColor(Qt::gray);
        if (const QColor c = ItemColor(*item); c.isValid())
            return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF() < 0.5 ? QColor(Qt::white)
                                                                                  : QColor(Qt::black);
        return QVariant();
    case Qt::BackgroundRole:
        if (quickAdd) return QVariant();
        if (const QColor c = ItemColor(*item); c.isValid()) return c;
        return QVariant();
    case Qt::FontRole:
        if (!quickAdd && item->Completion() >= 100 && (!StrikeCompleted || StrikeCompleted(*item))) {
            QFont f = QApplication::font();
            f.setStrikeOut(true);
            return f;
        }
        return QVariant();
    default: return QVariant();
    }
}

Qt::ItemFlags TEventListModel::flags(const QModelIndex& Index) const {
    const TRow* row = RowOf(Index);
    if (!row) return Qt::NoItemFlags;
    if (row->Mark >= nmGroupHeaderFirst) return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (FieldOf(Index.column()) == 206 && row->Mark != nmNewEntry) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TEventListModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::CheckStateRole || !RowOf(Index)) return false;
    const bool checked = Value.toInt() == Qt::Checked;
    if (OnCheck && !OnCheck(Index, checked)) return false;
    RowChanged(Index);
    return true;
}

QVariant TEventListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= FCaptions.size()) return QVariant();
    if (Role == Qt::DisplayRole) return FCaptions.at(Section);
    if (Role == Qt::ToolTipRole) return FHints.value(Section);
    return QVariant();
}

// ---- Controller ---------------------------------------------------------------------------

TEventList::TEventList(TTasksForm& Form, QTreeView* Tree)
    : QObject(Tree), FForm(Form), FTree(Tree), FModel(new TEventListModel(Tree)) {
    FAddNewList = std::make_unique<TTaskList>(FForm.Tasks().DB());
    FModel->CellText = [this](TBaseTask& Item, qint32 idField) {
        return FForm.View().GetFieldText(Item, idField, false);
    };
    FModel->GroupCollapsed = [](int Group) { return (Settings::Tasks::CollapsedSections.Get() >> Group) & 1; };
    FModel->StrikeCompleted = [](TBaseTask& Item) {
        return Item.OwnKind() == itToDo ? !UIValues::ToDos::DontStrike.Get() : !Settings::Tasks::DontStrike.Get();
    };
    FModel->OnCheck = [this](const QModelIndex& Index, bool Checked) {
        CheckRow(Index, Checked);
        return false;
    };
    auto* header = new TViewHeader(FTree);
    header->SetView(&FForm.View());
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    FTree->setHeader(header);
    FTree->setModel(FModel);
    FTree->setRootIsDecorated(false);
    FTree->setIndentation(0);
    FTree->setUniformRowHeights(false);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    FTree->setMouseTracking(true);
    FDelegate = new TVTEditDelegate(FTree, [this](QAbstractItemView* T, const QModelIndex& N, int C) {
        return CreateEditor(T, N, C);
    });
    FTree->setItemDelegate(FDelegate);
    connect(FDelegate, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, QAbstractItemDelegate::EndEditHint Hint) {
        const int column = FAddNewEditColumn;
        FAddNewEditColumn = -1;
        if (column < 0) return;
        if (Hint == QAbstractItemDelegate::RevertModelCache) {
            // Escape in the quick-add editor discards the row.
            CancelAddNewRow();
            return;
        }
        TTask* e = AddNewEvent();
        const QModelIndex q = FModel->QuickAddIndex();
        if (!e || !q.isValid()) return;
        const QRect rowRect = FTree->visualRect(q);
        const bool mouseOver = rowRect.isValid() &&
                               QRect(0, rowRect.top(), FTree->viewport()->width(), rowRect.height())
                                   .contains(FTree->viewport()->mapFromGlobal(QCursor::pos()));
        if (TreeEditDoneWithEnterKey(FTree) || !mouseOver) CommitAddNewRow(false);
    });
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& C, const QModelIndex& P) { CurrentChanged(C, P); });
    connect(FTree, &QTreeView::clicked, this, [this](const QModelIndex& I) { Clicked(I); });
    connect(FTree, &QTreeView::doubleClicked, this, [this](const QModelIndex& I) { DoubleClicked(I); });
    auto collapse = [this](const QModelIndex& I, bool Collapsed) {
        if (FFilling) return;
        const int mark = NodeMark(I);
        if (mark >= nmGroupHeaderFirst && mark <= nmGroupHeaderLast)
            SetGroupCollapsed(mark - nmGroupHeaderFirst, Collapsed);
    };
    connect(FTree, &QTreeView::collapsed, this, [collapse](const QModelIndex& I) { collapse(I, true); });
    connect(FTree, &QTreeView::expanded, this, [collapse](const QModelIndex& I) { collapse(I, false); });
    connect(header, &QHeaderView::sectionClicked, this, [this](int Section) {
        ApplyHeaderClick(FTree, FForm.View(), Section, QApplication::keyboardModifiers(), false);
        FForm.LoadItems(false, false, QString(), false);
    });
    FTree->installEventFilter(this);
    FTree->viewport()->installEventFilter(this);
}

TEventList::~TEventList() {
    // The model's rows point into the quick-add list: empty them first.
    FModel->Fill(nullptr, 0, {}, {});
}

qint64& TEventList::LastGuardTick() {
    static qint64 Tick = 0;
    return Tick;
}

bool TEventList::DoubleClickGuarded() const {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return LastGuardTick() != 0 && now - LastGuardTick() < 1000;
}

TTask* TEventList::AddNewEvent() const {
    return FAddNewList->Count() > 0 ? FAddNewList->Get(0) : nullptr;
}

void TEventList::BuildColumns() {
    std::vector<qint32> fields;
    QStringList captions, hints;
    TFieldList& list = FForm.View().Fields();
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TField* f = list.Get(i);
        fields.push_back(f->idField());
        const QString name = f->Name();
        captions << (IsGlyphField(f->idField()) ? QString() : name.toUpper());
        hints << GetLangStr(2320).replace(QStringLiteral("%s"), name);
    }
    FModel->SetColumns(fields, captions, hints);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TField* f = list.Get(i);
        FTree->setColumnHidden(int(i), !f->Visible());
        if (f->Width() > 0) FTree->setColumnWidth(int(i), IsGlyphField(f->idField()) ? 20 : f->Width());
    }
    FColumnsBuilt = true;
}

void TEventList::PrepareAddNew() {
    FAddNewList->Clear();
    TTask* e = FAddNewList->AddNew();
    e->SetPriority(0);
    e->SetCompletion(-1);
    FAddNewIsFromTemplate = false;
    TTemplateList templates(FForm.Tasks().DB());
    templates.Load(ttTask);
    for (qsizetype i = templates.Count() - 1; i >= 0; --i)
        if (templates.Get(i)->Default()) {
            e->Assign(*templates.Get(i));
            FAddNewIsFromTemplate = true;
            break;
        }
    e->SetModified(false);
}

void TEventList::Refill(bool RebuildColumns, bool ShowSelectedAnyway) {
    const int scroll = FTree->verticalScrollBar()->value();
    FFilling = true;
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{FFilling};
    if (RebuildColumns || !FColumnsBuilt) BuildColumns();
    PrepareAddNew();
    std::vector<TBaseTask*> items;
    TTaskList& tasks = FForm.Tasks();
    items.reserve(size_t(tasks.Count()));
    for (qsizetype i = 0; i < tasks.Count(); ++i)
        if (TBaseTask* item = tasks.Get(i); FForm.ItemMatches(item, ShowSelectedAnyway)) items.push_back(item);
    TTaskView& view = FForm.View();
    std::stable_sort(items.begin(), items.end(),
                     [&view](TBaseTask* A, TBaseTask* B) { return view.CompareItem(A, B) < 0; });
    const bool quickAdd = Settings::Tasks::QuickAdd.Get();
    std::vector<int> groups;
    if (Settings::Tasks::InGroups.Get() && items.size() + (quickAdd ? 1 : 0) > 1) {
        const TDateTime today = TDateTime::Today();
        groups.reserve(items.size());
        for (TBaseTask* item : items) groups.push_back(EventListGroup(item->StartTime(), item->Completion(), today));
    }
    FModel->Fill(quickAdd ? AddNewEvent() : nullptr, nmNewEntry, items, groups);
    const int collapsed = Settings::Tasks::CollapsedSections.Get();
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const QModelIndex i = FModel->index(r, 0);
        const int mark = NodeMark(i);
        if (mark < nmGroupHeaderFirst || mark > nmGroupHeaderLast) continue;
        FTree->setFirstColumnSpanned(r, QModelIndex(), true);
        FTree->setExpanded(i, !((collapsed >> (mark - nmGroupHeaderFirst)) & 1));
    }
    // The selection from the window's selected ids.
    const QStringList& ids = FForm.SelectedIDs();
    QItemSelection selection;
    QModelIndex first;
    for (const QString& id : ids) {
        const QModelIndex i = FModel->IndexOfID(id.toLongLong());
        if (!i.isValid()) continue;
        if (!first.isValid()) first = i;
        selection.select(i, FModel->index(i.row(), FModel->columnCount() - 1, i.parent()));
    }
    if (first.isValid()) {
        FTree->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        FTree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    if (FJustCommittedID && first.isValid()) FTree->scrollTo(first);
    else FTree->verticalScrollBar()->setValue(scroll);
    FJustCommittedID = 0;
}

QString TEventList::Selection(bool ForEdit) const {
    return GetSelectedIDs(FTree, ForEdit, true);
}

TBaseTask* TEventList::FocusedItem() const {
    const QModelIndex i = FTree->currentIndex();
    TEventListModel::TRow* row = FModel->RowOf(i);
    if (!row || row->Mark != nmItem) return nullptr;
    return row->Item;
}

int TEventList::SelectedCount() const {
    int n = 0;
    for (const QModelIndex& i : FTree->selectionModel()->selectedRows())
        if (NodeMark(i) == nmItem) ++n;
    return n;
}

void TEventList::SelectGroup(int Group) {
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const QModelIndex h = FModel->index(r, 0);
        if (NodeMark(h) != nmGroupHeaderFirst + Group) continue;
        QItemSelection s;
        const int n = FModel->rowCount(h);
        if (n == 0) return;
        s.select(FModel->index(0, 0, h), FModel->index(n - 1, FModel->columnCount() - 1, h));
        FTree->selectionModel()->select(s, QItemSelectionModel::ClearAndSelect);
        FTree->selectionModel()->setCurrentIndex(FModel->index(0, 0, h), QItemSelectionModel::NoUpdate);
        return;
    }
}

int TEventList::GroupAt(const QPoint& ViewportPos) const {
    const int mark = NodeMark(FTree->indexAt(ViewportPos));
    return mark >= nmGroupHeaderFirst && mark <= nmGroupHeaderLast ? mark - nmGroupHeaderFirst : -1;
}

void TEventList::SetGroupCollapsed(int Group, bool Collapsed) {
    int bits = Settings::Tasks::CollapsedSections.Get();
    if (Collapsed) bits |= 1 << Group;
    else bits &= ~(1 << Group);
    Settings::Tasks::CollapsedSections.Set(bits);
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const QModelIndex h = FModel->index(r, 0);
        if (NodeMark(h) != nmGroupHeaderFirst + Group) continue;
        FModel->RowChanged(h);
        if (FTree->isExpanded(h) == Collapsed) FTree->setExpanded(h, !Collapsed);
    }
}

bool TEventList::CanEdit(const QModelIndex& Index, int Column) const {
    TEventListModel::TRow* row = FModel->RowOf(Index);
    if (!row || row->Mark >= nmGroupHeaderFirst || !row->Item) return false;
    const qint32 field = FModel->FieldOf(Column);
    if (!IsEditableField(field) || field == 210) return false;
    if (IsQuickAddMark(row->Mark)) return true;
    return !row->Item->GetReadOnly();
}

std::unique_ptr<TVTCustomEditor> TEventList::CreateEditor(QAbstractItemView*, const QModelIndex& Node, int Column) {
    if (!CanEdit(Node, Column)) return nullptr;
    TEventListModel::TRow* row = FModel->RowOf(Node);
    TBaseTask* item = row->Item;
    const qint32 field = FModel->FieldOf(Column);
    if (row->Mark == nmNewEntry) {
        StartAddNewRow(-1);
    }
    if (IsQuickAddMark(row->Mark)) FAddNewEditColumn = Column;
    const QPersistentModelIndex at(Node);
    TOnNewDataEvent onNew = [this, at, field](QAbstractItemView*, const QVariant& Data) {
        ApplyFieldValue(at, field, Data);
    };
    switch (field) {
    case 202: return std::make_unique<TVTPriorityEdit>(item->Priority(), onNew);
    case 203: return std::make_unique<TVTCategoryEdit>(FForm.Tasks().DB(), item->Category().idCategory(), onNew);
    case 204:
        FEditDuration = TDateTime(item->EndTime().Value() - item->StartTime().Value());
        return std::make_unique<TVTDateTimeEdit>(item->StartTime(), onNew, false, true);
    case 205: {
        TDateTime end = item->EndTime();
        // An end without a time of day is the next midnight: the last day shows.
        if (!end.IsEmpty() && end.TimePart().IsEmpty()) end = TDateTime(end.Value() - 1);
        return std::make_unique<TVTDateTimeEdit>(end, onNew, false, true, item->StartTime().DatePart());
    }
    case 206: return std::make_unique<TVTTextEdit>(item->Title(), onNew);
    case 207: return std::make_unique<TVTCompletionEdit>(item->Completion(), onNew);
    case 211: return std::make_unique<TVTTextEdit>(item->Location(), onNew);
    case 218: return std::make_unique<TVTTextEdit>(item->GetTags(), onNew);
    default: return nullptr;
    }
}

void TEventList::ApplyFieldValue(const QModelIndex& Index, qint32 idField, const QVariant& Value) {
    TEventListModel::TRow* row = FModel->RowOf(Index);
    if (!row || !row->Item) return;
    TBaseTask& item = *row->Item;
    switch (idField) {
    case 202: item.SetPriority(Value.toInt()); break;
    case 203: {
        auto* c = Value.value<TCategory*>();
        item.Category().Assign(c, true);
        if (!c) item.Category().SetidCategory(0);
        item.SetModified(true);
        break;
    }
    case 204: {
        const TDateTime start(Value.toDouble());
        item.SetStartTime(start);
        if (!start.IsEmpty()) item.SetEndTime(TDateTime(start.Value() + FEditDuration.Value()));
        else item.SetEndTime(TDateTime());
        break;
    }
    case 205: {
        TDateTime end(Value.toDouble());
        if (!end.IsEmpty() && end.TimePart().IsEmpty()) end = TDateTime(end.Value() + 1);
        item.SetEndTime(end);
        break;
    }
    case 206: item.SetTitle(Value.toString()); break;
    case 207: item.SetCompletion(Value.toInt()); break;
    case 211: item.SetLocation(Value.toString()); break;
    case 218: item.SetTags(Value.toString()); break;
    default: return;
    }
    FModel->RowChanged(Index);
    if (IsQuickAddMark(row->Mark)) return;
    if (item.Modified()) StoreEdited(item, idField);
}

void TEventList::StoreEdited(TBaseTask& Item, qint32 idField) {
    const bool asks = idField == 204 || idField == 205 || idField == 206 || idField == 211;
    const int answer = asks ? AskSendInvitations(&Item, true) : -1;
    Item.Store(false);
    if (Item.OwnKind() == itTask && TasksFormParts().AddGoogleMeetLink && asks)
        TasksFormParts().AddGoogleMeetLink(Item.idItem());
    if (answer == 6) MailICalendarUpdate(&Item, GetParticipantAddresses(&Item, false), false);
    if (idField == 205 && Item.OwnKind() == itTask)
        if (auto* main = dynamic_cast<TMainForm*>(MainForm()))
            main->AppendDuration(qint64(std::llround((Item.EndTime().Value() - Item.StartTime().Value()) * 1440)));
    PostReload();
}

void TEventList::PostReload() {
    QApplication::postEvent(&FForm, new QEvent(QEvent::Type(ReloadEventType)));
}

void TEventList::CheckRow(const QModelIndex& Index, bool Checked) {
    TEventListModel::TRow* row = FModel->RowOf(Index);
    if (!row || !row->Item) return;
    TBaseTask& item = *row->Item;
    LastGuardTick() = QDateTime::currentMSecsSinceEpoch();
    if (IsQuickAddMark(row->Mark)) {
        if (Checked) item.SetCompletion(100);
        else if (item.Completion() == 100) item.SetCompletion(0);
        FModel->RowChanged(Index);
        return;
    }
    if (item.GetReadOnly()) return;
    const int answer = AskSendInvitations(&item, true);
    item.SetCompletion(Checked ? 100 : 0);
    if (Checked) item.SetCompleted(TDateTime::Now());
    item.Store(false);
    FModel->RowChanged(Index);
    if (answer == 6) MailICalendarUpdate(&item, GetParticipantAddresses(&item, false), false);
    FForm.SelectedIDs() = QStringList{QString::number(item.idItem())};
    if (Checked && (FForm.HideCompleted() || item.OwnKind() == itToDo)) PostReload();
}

void TEventList::StartAddNewRow(int Column) {
    TTask* e = AddNewEvent();
    const QModelIndex q = FModel->QuickAddIndex();
    if (!e || !q.isValid()) return;
    if (NodeMark(q) == nmNewEntry) {
        const bool wasModified = FAddNewIsFromTemplate;
        e->SetidCalendar(FForm.GetDefaultidCalendar());
        if (e->StartTime().IsEmpty() || e->EndTime().IsEmpty()) {
            const double now = TDateTime::Now().Value();
            const TDateTime start(std::round(now * 144 + 0.5) / 144);
            e->SetStartTime(start);
            e->SetEndTime(TDateTime(start.Value() + 1.0 / 24));
        }
        // Only what the user types makes the row worth storing.
        e->SetModified(wasModified);
        FModel->SetQuickAddMark(nmNewEntryEditing);
    }
    if (Column >= 0) {
        FTree->selectionModel()->clearSelection();
        const QModelIndex cell = FModel->index(q.row(), Column);
        FTree->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        if (CanEdit(cell, Column)) FTree->edit(cell);
    }
}

void TEventList::CommitAddNewRow(bool Discard) {
    if (!Settings::Tasks::QuickAdd.Get()) return;
    TTask* e = AddNewEvent();
    const QModelIndex q = FModel->QuickAddIndex();
    if (!e || !q.isValid()) return;
    if (!e->Modified()) {
        FModel->SetQuickAddMark(nmNewEntry);
        return;
    }
    if (!Discard) {
        e->Store(false);
        FJustCommittedID = e->idItem();
        if (auto* main = dynamic_cast<TMainForm*>(MainForm()))
            main->AppendDuration(qint64(std::llround((e->EndTime().Value() - e->StartTime().Value()) * 1440)));
        TTask* copy = FForm.Tasks().AddNew();
        copy->Assign(*e, true);
        copy->SetModified(false);
        if (TUndoStack* undo = FForm.GetUndoStack()) undo->AddStored(*copy);
        FForm.SelectedIDs() = QStringList{QString::number(FJustCommittedID)};
    }
    // The row gets a fresh event at once: the old one goes with the list.
    FTree->selectionModel()->clearSelection();
    PrepareAddNew();
    FModel->Fill(AddNewEvent(), nmNewEntry, {}, {});
    PostReload();
}

void TEventList::CancelAddNewRow() {
    CommitAddNewRow(true);
    FTree->setFocus();
}

void TEventList::CurrentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    if (FFilling) return;
    const int was = NodeMark(Previous);
    const int now = NodeMark(Current);
    if (was == nmNewEntryEditing && !IsQuickAddMark(now)) {
        // Leaving the started quick-add row stores it; the refill it posts
        // rebuilds the rows, so nothing more is done with these indexes.
        QTimer::singleShot(0, this, [this] { CommitAddNewRow(false); });
        return;
    }
    if (now == nmItem) {
        if (TBaseTask* item = FModel->RowOf(Current)->Item) FForm.SelectedIDs() = QStringList{QString::number(item->idItem())};
        if (FForm.Services && FForm.Services->ShowTaskTimer) FForm.Services->ShowTaskTimer->start(100);
    }
    FForm.UpdateStatusText();
}

void TEventList::Clicked(const QModelIndex& Index) {
    TEventListModel::TRow* row = FModel->RowOf(Index);
    if (!row) return;
    if (row->Mark >= nmGroupHeaderFirst && row->Mark <= nmGroupHeaderLast) {
        // The expand arrow is the header's first 26 pixels.
        const QPoint p = FTree->viewport()->mapFromGlobal(QCursor::pos());
        if (p.x() < 26) FTree->setExpanded(FModel->IndexOfRow(row), !FTree->isExpanded(FModel->IndexOfRow(row)));
        return;
    }
    if (row->Mark == nmNewEntry) {
        StartAddNewRow(Index.column());
        return;
    }
    if (row->Mark == nmItem && row->Item && FModel->FieldOf(Index.column()) == 210 && !row->Item->GetReadOnly()) {
        row->Item->SetAccess(row->Item->Access() == 0 ? ~quint64(0) : 0);
        row->Item->Store(false);
        FModel->RowChanged(Index);
    }
}

void TEventList::DoubleClicked(const QModelIndex& Index) {
    TEventListModel::TRow* row = FModel->RowOf(Index);
    if (row && row->Mark >= nmGroupHeaderFirst && row->Mark <= nmGroupHeaderLast) {
        const QModelIndex h = FModel->IndexOfRow(row);
        FTree->setExpanded(h, !FTree->isExpanded(h));
        return;
    }
    if (DoubleClickGuarded()) return;
    LastGuardTick() = QDateTime::currentMSecsSinceEpoch();
    if (row && IsQuickAddMark(row->Mark)) {
        QTimer::singleShot(100, this, [this, c = Index.column()] { StartAddNewRow(c); });
        return;
    }
    if (IsCursorOnCheckBox(FTree)) return;
    if (row && row->Mark == nmItem) FForm.EditMIClick();
    else FForm.AddMIClick();
}

bool TEventList::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FTree && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        const bool editing = FDelegate && FDelegate->CurrentEditor() != nullptr;
        if (!editing && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            const QModelIndex i = FTree->currentIndex();
            if (NodeMark(i) == nmItem) {
                FForm.EditMIClick();
                return true;
            }
        }
        if (key->key() == Qt::Key_Escape && FModel->QuickAddIndex().isValid() &&
            NodeMark(FModel->QuickAddIndex()) == nmNewEntryEditing) {
            CancelAddNewRow();
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}
