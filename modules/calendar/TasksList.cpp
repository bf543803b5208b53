// The event list of the calendar's table view: rows, groups, order,
// in-place edits, check boxes and the quick-add row.
#include "modules/calendar/TasksList.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/TasksFormServices.h"

#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "modules/frames/TagMarkup.h"
#include "core/items/ItemLinks.h"
#include "core/utils/Colors.h"
#include "ui/foundation/SystemColors.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/CanvasDrawing.h"
#include "modules/calendar/TasksData.h"
#include "core/settings/Modules.h"
#include "core/items/Reminder.h"
#include "core/items/Calendar.h"
#include "core/items/ItemOperations.h"
#include "core/items/Invitations.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/Template.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/forms/CustomizeDlg.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPolygon>
#include <QDropEvent>
#include <QDragMoveEvent>
#include <QImage>
#include <QStyleOption>
#include <QStyle>
#include <QPainter>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace {

// PostReload wraps this number in a QEvent and posts it to the window. It lies above QEvent::User
// (1000), the range Qt leaves to applications, so it clashes with none of Qt's own events.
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

// The fields a user can change from a cell. 210 is among them, but CanEdit turns it down because a
// click on that cell toggles the value in Clicked instead of opening an editor.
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
    // The lowest byte is red, then green, then blue: 0x00FF8000 gives red 0, green 128, blue 255.
    // The two values tested below count as no colour, and callers must check isValid() before they
    // use the result.
    const qint32 c = Item.Color();
    if (quint32(c) == 0x1FFFFFFF || quint32(c) == 0x20000000) return QColor();
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The list's delegate: the event list paints and measures its rows;
// editing goes through the program's cell editors.
class TEventListDelegate : public TVTEditDelegate {
public:
    TEventListDelegate(QAbstractItemView* Tree, TCreateCellEditorEvent OnCreateEditor, TEventList& List)
        : TVTEditDelegate(Tree, std::move(OnCreateEditor)), FList(List) {}
    // DrawNode changes pen and font and returns from many places, so the painter's state is saved
    // and restored here once. Without this one cell's strike-out or colour would run on into the
    // next.
    void paint(QPainter* Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        Canvas->save();
        FList.DrawNode(*Canvas, Option, Index);
        Canvas->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return QSize(FList.GetNodeWidth(Option, Index), FList.MeasureItem(Index));
    }
    // Makes the protected initStyleOption reachable for DrawNode, which needs an option filled the
    // way Qt fills it to find the place of the check box.
    void InitOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const { initStyleOption(Option, Index); }

private:
    TEventList& FList;
};

// The height before any scaling. MeasureItem adds to it for headers, the quick-add row and the
// very first row.
constexpr int DefaultNodeHeight = 24;

// The list's header: the view's sort marks, and with the column filters on
// a filter button at the right end of every section.
class TEventListHeader : public TViewHeader {
public:
    TEventListHeader(QWidget* Parent, TEventList& List) : TViewHeader(Parent), FList(List) {}

protected:
    // The filter state decides the look: below 0 means no filter button and the plain section, 0
    // draws an empty funnel, above 0 a filled one. An unset ColumnFilterState counts as -1, so the
    // header works without the filters.
    void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override {
        const int state = FList.ColumnFilterState ? FList.ColumnFilterState(FList.Model().FieldOf(LogicalIndex)) : -1;
        if (state < 0) {
            TViewHeader::paintSection(Painter, Rect, LogicalIndex);
            return;
        }
        // The caption keeps clear of the button.
        const int button = ScaleByDPI(20);
        Painter->save();
        TViewHeader::paintSection(Painter, Rect.adjusted(0, 0, -button, 0), LogicalIndex);
        QStyleOptionHeader option;
        initStyleOption(&option);
        // QRect::right() is left + width - 1, hence the + 1. A section from 100 with width 80 has
        // right() 179, and a button of 20 then covers 160 to 179, flush with the section's end.
        option.rect = QRect(Rect.right() - button + 1, Rect.top(), button, Rect.height());
        option.section = LogicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &option, Painter, this);
        // A funnel, filled while the field has a filter entry.
        const QRect f(option.rect.center().x() - 4, option.rect.center().y() - 4, 9, 9);
        // Six points around the centre of the 9 by 9 square: the full width at the top, narrowing
        // to a stem from the middle to the bottom.
        const QPolygon funnel({f.topLeft(), f.topRight(), QPoint(f.center().x() + 1, f.center().y()),
                               QPoint(f.center().x() + 1, f.bottom()), QPoint(f.center().x() - 1, f.bottom()),
                               QPoint(f.center().x() - 1, f.center().y())});
        Painter->setRenderHint(QPainter::Antialiasing);
        Painter->setPen(palette().color(QPalette::ButtonText));
        Painter->setBrush(state > 0 ? palette().color(QPalette::Highlight) : Qt::NoBrush);
        Painter->drawPolygon(funnel);
        Painter->restore();
    }
    // A press taken by the filter button is not passed on, so the header starts no sort, move or
    // resize from it. Presses elsewhere, and those of other mouse buttons, go the usual way.
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton && FList.HeaderFilterClick(Event->position().toPoint())) return;
        TViewHeader::mousePressEvent(Event);
    }

private:
    TEventList& FList;
};

// Glyph k of the table image list centred in Cell; nothing for none.
void DrawCellGlyph(QPainter& Canvas, const QRect& Cell, int Index) {
    // A missing image list and an index below 0 or from 255 up draw nothing, so callers may pass
    // on an index without testing it. In a cell narrower than the glyph the offset turns negative
    // and the glyph sticks out on both sides.
    TImageList* images = MainImageList(TMainImageList::TableIL);
    if (!images || Index < 0 || Index >= 255) return;
    DrawImageAdaptive(Canvas, images, Index, Cell.left() + (Cell.width() - images->Width()) / 2,
                      Cell.top() + (Cell.height() - images->Height()) / 2);
}

// The module's digit of the per-module list settings.
bool CalendarOption(quint32 Digits) {
    // The setting holds one bit per module, and the calendar's is at position miCalendar. Shifting
    // it down to bit 0 makes the answer independent of the other modules' bits.
    return (Digits >> miCalendar) & 1u;
}

} // namespace

// The extra painting runs after the base class has finished with its own painter, so it lands on
// top of the rows. It has to stay inside paintEvent, since Qt lets a widget be painted only there.
void TEventTreeView::paintEvent(QPaintEvent* Event) {
    QTreeView::paintEvent(Event);
    if (!OnAfterPaint) return;
    QPainter canvas(viewport());
    OnAfterPaint(canvas);
}

// Sorts a start time into a group number counted from today. With today 10 March: 12 March is 3
// (days 2 to 6), 20 March is 4 (days 7 to 13), 24 March is 5 (rest of this month), 1 April is 6
// and 1 May is 7. An item that is not completed and has no start stays at -1, which Fill shows
// without a header.
int EventListGroup(TDateTime Start, int Completion, TDateTime Today) {
    int group = -1;
    const bool has = !Start.IsEmpty();
    const double s = Start.Value();
    // Dropping the time of day makes every limit below a midnight, so the group does not depend on
    // the hour at which the list is filled.
    const double t = std::floor(Today.Value());
    int y, m, d;
    TDateTime(t).DecodeDate(y, m, d);
    // December is followed by January of the next year. The same step is done twice, so that
    // November and December both reach the right first day two months on.
    const int nm = m == 12 ? 1 : m + 1;
    const int ny = m == 12 ? y + 1 : y;
    const double firstNext = TDateTime::EncodeDate(ny, nm, 1).Value();
    const int am = nm == 12 ? 1 : nm + 1;
    const int ay = nm == 12 ? ny + 1 : ny;
    const double firstAfterNext = TDateTime::EncodeDate(ay, am, 1).Value();
    if (has) {
        // Only unfinished items count as overdue. A finished item with an old start matches none
        // of these windows and gets its group from the completion test at the end.
        if (s < t && Completion < 100) group = 0;
        if (s >= t && s < t + 1) group = 1;
        if (s >= t + 1 && s < t + 2) group = 2;
        if (s >= t + 2 && s < t + 7) group = 3;
        if (s >= t + 7 && s < t + 14) group = 4;
        // The month limits apply only from day 14 on. With today 25 March, 5 April is 11 days away
        // and stays in group 4, while 8 April goes to group 6. Group 5 is then empty, because the
        // month ends before day 14.
        if (s >= t + 14 && s < firstNext) group = 5;
        if (s >= t + 14 && s >= firstNext && s < firstAfterNext) group = 6;
        if (s >= firstAfterNext) group = 7;
    }
    // Comes last so that it overrides whatever the start time gave: an item at 100 percent belongs
    // to group 9 even when it starts today or has no start.
    if (Completion >= 100) group = 9;
    return group;
}

// Returns the position in Fields, which is the model's column number, or -1 when the field is not
// there. Hidden fields have a column too, so a result of 0 or more does not mean that the column
// is visible.
int EventListColumnOfField(const std::vector<qint32>& Fields, qint32 idField) {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i] == idField) return int(i);
    return -1;
}

// ---- Model --------------------------------------------------------------------------------

TEventListModel::TEventListModel(QObject* Parent) : QAbstractItemModel(Parent) {}
TEventListModel::~TEventListModel() = default;

// The three lists run in parallel, one entry per column. The reset makes the views forget
// selection, current cell and expanded rows, so the caller has to set these again, as Refill does
// after building the columns.
void TEventListModel::SetColumns(const std::vector<qint32>& Fields, const QStringList& Captions,
                                 const QStringList& Hints) {
    beginResetModel();
    FFields = Fields;
    FCaptions = Captions;
    FHints = Hints;
    endResetModel();
}

// Returns 0 for a column out of range. None of the field switches here has a case for 0, so such a
// column simply falls through to their defaults.
qint32 TEventListModel::FieldOf(int Column) const {
    return Column >= 0 && size_t(Column) < FFields.size() ? FFields[size_t(Column)] : 0;
}

namespace {
// Whether two row trees show the same rows in the same places.
bool EventListSameShape(const TEventListModel::TRow& A, const TEventListModel::TRow& B) {
    // Marks, ids and child counts are compared, not titles or item pointers. A list read again
    // with new objects for the same ids therefore has the same shape, while a changed order, a new
    // item or a started quick-add row does not.
    if (A.Mark != B.Mark || A.ID != B.ID || A.Children.size() != B.Children.size()) return false;
    for (size_t i = 0; i < A.Children.size(); ++i)
        if (!EventListSameShape(*A.Children[i], *B.Children[i])) return false;
    return true;
}
} // namespace

// Builds the wanted rows aside, then compares them with those on show. The same shape only swaps
// the item pointers in the kept rows; anything else replaces the tree in a model reset. Row order
// is the quick-add row, the ungrouped items, then the groups by number, and inside a group the
// order of Items.
void TEventListModel::Fill(TBaseTask* QuickAdd, int QuickAddMark, const std::vector<TBaseTask*>& Items,
                           const std::vector<int>& Groups) {
    TRow root;
    // Rows are held by unique_ptr, so a row's address stays the same while its parent's vector
    // grows. Parent pointers, the pointer returned here and the pointers inside model indexes all
    // rely on that.
    auto add = [](TRow& Parent, int Mark, TBaseTask* Item) {
        auto row = std::make_unique<TRow>();
        row->Mark = Mark;
        row->Item = Item;
        // The id is kept beside the pointer, so that the row can be compared and looked up even
        // after its item object has gone.
        row->ID = Item ? Item->idItem() : 0;
        row->Parent = &Parent;
        row->Index = int(Parent.Children.size());
        Parent.Children.push_back(std::move(row));
        return Parent.Children.back().get();
    };
    if (QuickAdd && QuickAddMark) add(root, QuickAddMark, QuickAdd);
    std::vector<std::vector<TBaseTask*>> grouped(10);
    for (size_t i = 0; i < Items.size(); ++i) {
        // Groups may be shorter than Items, or empty when grouping is off. An item without an
        // entry, or with a number outside 0 to 9, becomes a top-level row.
        const int g = i < Groups.size() ? Groups[i] : -1;
        if (g < 0 || g > 9) add(root, nmItem, Items[i]);
        else grouped[size_t(g)].push_back(Items[i]);
    }
    for (int g = 0; g < 10; ++g) {
        // A group without items gets no header, so a header row has at least one child when it is
        // made.
        if (grouped[size_t(g)].empty()) continue;
        TRow* header = add(root, nmGroupHeaderFirst + g, nullptr);
        for (TBaseTask* item : grouped[size_t(g)]) add(*header, nmItem, item);
    }
    // Counts items only, without headers and the quick-add row. EmptyFindText uses this number to
    // tell a search without results.
    FItemRows = int(Items.size());
    // The same rows in the same places (an item changed, the list read
    // again): the rows stay and tell the views their cells changed, so that
    // selection, current row, expanded groups and scroll position stay too.
    if (!FRoot.Children.empty() && EventListSameShape(root, FRoot)) {
        // Mark and ID are already equal, so only the item pointers need taking over. They must be
        // taken over: the old ones may belong to objects that went away when the list was read
        // again.
        for (size_t i = 0; i < root.Children.size(); ++i) {
            TRow& kept = *FRoot.Children[i];
            kept.Item = root.Children[i]->Item;
            for (size_t c = 0; c < kept.Children.size(); ++c)
                kept.Children[c]->Item = root.Children[i]->Children[c]->Item;
            // A dataChanged range has to lie under one parent, so each group reports its own
            // children, and the top-level rows are reported once after the loop.
            if (!kept.Children.empty())
                emit dataChanged(createIndex(0, 0, kept.Children.front().get()),
                                 createIndex(int(kept.Children.size()) - 1, columnCount() - 1,
                                             kept.Children.back().get()));
        }
        emit dataChanged(createIndex(0, 0, FRoot.Children.front().get()),
                         createIndex(int(FRoot.Children.size()) - 1, columnCount() - 1, FRoot.Children.back().get()));
        return;
    }
    beginResetModel();
    FRoot.Children = std::move(root.Children);
    // The top rows were added to the local root, whose address ends with this function, so they
    // are pointed at FRoot. Deeper rows point at header rows, whose addresses did not change in
    // the move.
    for (const auto& top : FRoot.Children) top->Parent = &FRoot;
    endResetModel();
}

// A row can outlive its item, for instance when the window's list is read again before the next
// Fill. The pointer is checked through ItemHeld before anyone uses it, and a row whose item has
// gone keeps a null Item until Fill gives it a new one. ItemHeld may also correct the stored ID.
TBaseTask* TEventListModel::HeldItem(TRow& Row) const {
    if (Row.Item && ItemHeld && !ItemHeld(Row.Item, Row.ID)) Row.Item = nullptr;
    return Row.Item;
}

// The way from an index to its row; it checks the item on each call. Callers must expect null for
// an invalid or foreign index, and separately a row whose Item is null, as headers have and as
// rows get when their item has gone.
TEventListModel::TRow* TEventListModel::RowOf(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.model() != this) return nullptr;
    auto* row = static_cast<TRow*>(Index.internalPointer());
    HeldItem(*row);
    return row;
}

QModelIndex TEventListModel::IndexOfRow(const TRow* Row, int Column) const {
    if (!Row || Row == &FRoot) return QModelIndex();
    return createIndex(Row->Index, Column, const_cast<TRow*>(Row));
}

// Searches the top level and one level below it, which is as deep as Fill builds. The mark test
// keeps the quick-add row out, and id 0 finds nothing.
QModelIndex TEventListModel::IndexOfID(qint64 ID) const {
    if (ID == 0) return QModelIndex();
    for (const auto& top : FRoot.Children) {
        if (top->Mark == nmItem && HeldItem(*top) && top->Item->idItem() == ID) return IndexOfRow(top.get());
        for (const auto& child : top->Children)
            if (HeldItem(*child) && child->Item->idItem() == ID) return IndexOfRow(child.get());
    }
    return QModelIndex();
}

// Fill adds the quick-add row before all others, so looking at the first top-level row is enough.
// The index is invalid while quick-add is switched off.
QModelIndex TEventListModel::QuickAddIndex() const {
    if (!FRoot.Children.empty() && IsQuickAddMark(FRoot.Children.front()->Mark))
        return IndexOfRow(FRoot.Children.front().get());
    return QModelIndex();
}

// Changes the mark in place without a reset, so the row's index, its pointer and an editor about
// to open on it stay usable.
void TEventListModel::SetQuickAddMark(int Mark) {
    const QModelIndex i = QuickAddIndex();
    if (!i.isValid()) return;
    RowOf(i)->Mark = Mark;
    RowChanged(i);
}

// Reports the whole row rather than one cell, because a change of completion or colour alters the
// look of all its cells.
void TEventListModel::RowChanged(const QModelIndex& Index) {
    if (!Index.isValid()) return;
    emit dataChanged(index(Index.row(), 0, Index.parent()), index(Index.row(), columnCount() - 1, Index.parent()));
}

// Positions out of range give an invalid index, as Qt expects. The row's address goes into the
// index, so an index must not be kept beyond the next Fill unless it is a persistent one.
QModelIndex TEventListModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TRow* parent = Parent.isValid() ? RowOf(Parent) : &FRoot;
    if (!parent || Row < 0 || size_t(Row) >= parent->Children.size() || Column < 0 || Column >= columnCount())
        return QModelIndex();
    return createIndex(Row, Column, parent->Children[size_t(Row)].get());
}

// Rows directly under FRoot report no parent, since FRoot itself is not visible to the views and
// has no index.
QModelIndex TEventListModel::parent(const QModelIndex& Child) const {
    const TRow* row = RowOf(Child);
    if (!row || !row->Parent || row->Parent == &FRoot) return QModelIndex();
    return IndexOfRow(row->Parent);
}

// Only cells in column 0 have children, which is Qt's convention for trees; without this test a
// view could find the same children under each column.
int TEventListModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid() && Parent.column() != 0) return 0;
    const TRow* row = Parent.isValid() ? RowOf(Parent) : &FRoot;
    return row ? int(row->Children.size()) : 0;
}

// At least one column, even before SetColumns has run, so that rows can already have an index.
int TEventListModel::columnCount(const QModelIndex&) const {
    return std::max(1, int(FFields.size()));
}

// The done and past rows' grey: muted, yet readable on the list of either
// theme.
static QColor EventListDoneColor() {
    return IsDarkTheme() ? QColor(Qt::gray) : QColor(0x76, 0x76, 0x76);
}

// Answers for the three kinds of row in turn: group headers, rows without an item, then items and
// the quick-add row. DrawNode paints most cells itself and takes from here mainly the text, while
// the check state also serves Qt's own handling of clicks on the box.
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
    // Headers carry no item and have to be dealt with before the item test below, which would
    // leave them blank.
    if (row->Mark >= nmGroupHeaderFirst && row->Mark <= nmGroupHeaderLast) {
        const int g = row->Mark - nmGroupHeaderFirst;
        if (Role == Qt::DisplayRole && Index.column() == 0) {
            // The text list is not in group order: group 0 uses entry 11, group 8 entry 10, and
            // the others the entry of their own number.
            const int k = g == 0 ? 11 : g == 8 ? 10 : g;
            QString text = GetLangStrItem(1962, k).toUpper();
            // The number of items shows only while the group is collapsed: five hidden rows add "
            // (5)" to the caption. SetGroupCollapsed reports the header as changed for this
            // reason.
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
        // Until it is started, the quick-add row shows only its prompt, in the title column.
        // Values that a template has already set in the event stay out of sight.
        if (quickAdd && row->Mark == nmNewEntry) return field == 206 ? GetLangStr(1830) : QString();
        if (IsGlyphField(field) && field != 202) return QString();
        if (field == 206) return item->Title();
        if (field == 299) {
            QString t = item->Text();
            // The pair is replaced before the single line feed, so that a Windows line break
            // leaves one space and no stray carriage return.
            t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            t.replace(QLatin1Char('\n'), QLatin1Char(' '));
            return t;
        }
        return CellText ? CellText(*item, field) : QString();
    case Qt::CheckStateRole:
        // The quick-add event begins with completion -1, which shows here as unticked. The row
        // that is not started yet has no box at all.
        if (field != 206 || row->Mark == nmNewEntry) return QVariant();
        return item->Completion() >= 100 ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        if (quickAdd && row->Mark == nmNewEntry) return EventListDoneColor();
        if (item->Completion() >= 100 && !quickAdd) return EventListDoneColor();
        // Weighs the channels by how bright they look and takes white text below 0.5. Pure blue
        // gives 0.114 and white text, pure yellow 0.299 + 0.587 = 0.886 and black text. Completed
        // items have already returned their grey.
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

// Headers are enabled but can be neither selected nor edited. The check box flag goes to the title
// cell alone, and not to the quick-add row before it is started, in step with the check state in
// data().
Qt::ItemFlags TEventListModel::flags(const QModelIndex& Index) const {
    const TRow* row = RowOf(Index);
    if (!row) return Qt::NoItemFlags;
    if (row->Mark >= nmGroupHeaderFirst) return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (FieldOf(Index.column()) == 206 && row->Mark != nmNewEntry) f |= Qt::ItemIsUserCheckable;
    return f;
}

// Only ticks of the check box arrive here; edited values go through ApplyFieldValue. With the
// list's own OnCheck the result is false each time, because CheckRow makes the change and reports
// the row itself.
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
    if (Role == Qt::DecorationRole) {
        // The glyph columns show a glyph of the table images for a caption.
        int glyph = -1;
        // BuildColumns gives these columns an empty caption, so the glyph is what names them,
        // together with the hint.
        switch (FieldOf(Section)) {
        case 201: glyph = 21; break;
        case 202: glyph = PriorityImageIndex(3); break;
        case 209: glyph = 0; break;
        case 210: glyph = 34; break;
        case 216: glyph = 36; break;
        case 217: glyph = 35; break;
        default: break;
        }
        TImageList* images = glyph >= 0 ? MainImageList(TMainImageList::TableIL) : nullptr;
        if (images && glyph < int(images->Images().size())) return images->Icon(glyph);
    }
    return QVariant();
}

// ---- Controller ---------------------------------------------------------------------------

TEventList::TEventList(TTasksForm& Form, QTreeView* Tree)
    : QObject(Tree), FForm(Form), FTree(Tree), FModel(new TEventListModel(Tree)) {
    // The quick-add event lives in a list of its own, apart from the window's items. It joins
    // those only as a copy, when CommitAddNewRow stores it.
    FAddNewList = std::make_unique<TTaskList>(FForm.Tasks().DB());
    FModel->CellText = [this](TBaseTask& Item, qint32 idField) {
        return FForm.View().GetFieldText(Item, idField, false);
    };
    FModel->GroupCollapsed = [](int Group) { return (Settings::Tasks::CollapsedSections.Get() >> Group) & 1; };
    // Tells whether a row's item still exists. The pointer may be stale, so it is only compared
    // with the lists, never followed, until one of them is known to hold it. The cheap search by
    // id comes before the search by place, and idItem() is read only after IndexOf has found the
    // object.
    FModel->ItemHeld = [this](const TBaseTask* Item, qint64& ID) {
        if (FAddNewList->IndexOf(Item) >= 0) return true;
        if (!FForm.HasView()) return false;
        TTaskList& tasks = FForm.Tasks();
        if (tasks.FindItem(ID) == Item) return true;
        // A renumbered item (a paste stored anew) is found by its place.
        if (tasks.IndexOf(Item) < 0) return false;
        ID = Item->idItem();
        return true;
    };
    FModel->StrikeCompleted = [](TBaseTask& Item) {
        return Item.OwnKind() == itToDo ? !UIValues::ToDos::DontStrike.Get() : !Settings::Tasks::DontStrike.Get();
    };
    // CheckRow reports the changed row itself, so the model is told false and does nothing more.
    FModel->OnCheck = [this](const QModelIndex& Index, bool Checked) {
        CheckRow(Index, Checked);
        return false;
    };
    auto* header = new TEventListHeader(FTree, *this);
    header->SetView(&FForm.View());
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    FTree->setHeader(header);
    FTree->setModel(FModel);
    FTree->setRootIsDecorated(false);
    FTree->setIndentation(0);
    // Rows have several heights (see MeasureItem), so the tree must not take the first row's
    // height for all of them.
    FTree->setUniformRowHeights(false);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // Without tracking, move events come only while a button is down, and the hints, the link
    // cursor and the header arrows would not follow the pointer.
    FTree->setMouseTracking(true);
    FDelegate = new TEventListDelegate(
        FTree, [this](QAbstractItemView* T, const QModelIndex& N, int C) { return CreateEditor(T, N, C); }, *this);
    if (auto* view = dynamic_cast<TEventTreeView*>(FTree))
        view->OnAfterPaint = [this](QPainter& Canvas) { AfterPaint(Canvas); };
    FTree->setItemDelegate(FDelegate);
    // Runs after any cell editor closes. FAddNewEditColumn is 0 or more only when that editor
    // stood in the quick-add row; it is cleared first, so that what follows no longer sees an open
    // editor. While FTabbing is set, QuickAddTab has closed the editor itself and opens the next
    // one.
    connect(FDelegate, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, QAbstractItemDelegate::EndEditHint Hint) {
        const int column = FAddNewEditColumn;
        FAddNewEditColumn = -1;
        if (column < 0 || FTabbing) return;
        if (Hint == QAbstractItemDelegate::RevertModelCache) {
            // Escape in the quick-add editor discards the row.
            CancelAddNewRow();
            return;
        }
        TTask* e = AddNewEvent();
        const QModelIndex q = FModel->QuickAddIndex();
        if (!e || !q.isValid()) return;
        const QRect rowRect = FTree->visualRect(q);
        // The band covers the row over the full width of the viewport, not just the cell, since a
        // click on another cell of the same row means that the user is still filling it in.
        const bool mouseOver = rowRect.isValid() &&
                               QRect(0, rowRect.top(), FTree->viewport()->width(), rowRect.height())
                                   .contains(FTree->viewport()->mapFromGlobal(QCursor::pos()));
        // Enter stores the new event wherever the pointer is. Closed in another way, the row is
        // stored only when the pointer is off it; with the pointer on it, it stays open for the
        // next field.
        if (TreeEditDoneWithEnterKey(FTree) || !mouseOver) CommitAddNewRow(false);
    });
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& C, const QModelIndex& P) { CurrentChanged(C, P); });
    connect(FTree, &QTreeView::clicked, this, [this](const QModelIndex& I) { Clicked(I); });
    connect(FTree, &QTreeView::doubleClicked, this, [this](const QModelIndex& I) { DoubleClicked(I); });
    // While Refill opens and closes the groups from the setting, these signals fire too and are
    // ignored. Otherwise only the user's own collapsing is written back to the setting.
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
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint& P) { FieldsPMPopup(header->mapToGlobal(P)); });
    // Once the user drags a section, the stored widths no longer hold and are dropped. Changes
    // made while the list is being filled are not the user's and leave them alone.
    auto dropWidths = [this] {
        if (!FFilling) FForm.View().SetPersistentWidths(nullptr);
    };
    connect(header, &QHeaderView::sectionResized, this, dropWidths);
    connect(header, &QHeaderView::sectionMoved, this, dropWidths);
    FTree->setAcceptDrops(true);
    FTree->viewport()->setAcceptDrops(true);
    connect(FTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (FFilling) return;
        // Group headers and the quick-add row are never part of the selection.
        QItemSelection drop;
        // Deselecting here fires the same signal once more. The nested pass finds item rows only,
        // drops nothing, and so ends the recursion.
        for (const QModelIndex& i : FTree->selectionModel()->selectedRows())
            if (NodeMark(i) != nmItem) drop.select(i, i.siblingAtColumn(FModel->columnCount() - 1));
        if (!drop.isEmpty()) FTree->selectionModel()->select(drop, QItemSelectionModel::Deselect);
        FForm.UpdateStatusText();
        if (TasksFormParts().SideBarSelect) TasksFormParts().SideBarSelect(FForm, Selection(false));
    });
    FFieldsPM = new QMenu(FTree);
    FFieldsPM->setObjectName(QStringLiteral("FieldsPM"));
    // Both objects are watched because the events are split between them: keys and resizing come
    // to the tree, mouse and drag events to its viewport.
    FTree->installEventFilter(this);
    FTree->viewport()->installEventFilter(this);
}

// Rebuilds the menu each time, so that names and ticks match the fields of the present view. A
// null point fills the menu without opening it.
void TEventList::FieldsPMPopup(const QPoint& GlobalPos) {
    FFieldsPM->clear();
    TFieldList& fields = FForm.View().Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        TField* f = fields.Get(i);
        QAction* a = FFieldsPM->addAction(f->Name());
        a->setCheckable(true);
        a->setChecked(f->Visible());
        // The action keeps the field's id, not the pointer, and FieldsPMClick looks the field up
        // again, so a field list changed in the meantime does no harm to the click.
        const qint32 id = f->idField();
        connect(a, &QAction::triggered, this, [this, id] { FieldsPMClick(id); });
    }
    FFieldsPM->addSeparator();
    QAction* reset = FFieldsPM->addAction(GetLangStr(57));
    reset->setObjectName(QStringLiteral("FieldsResetMI"));
    connect(reset, &QAction::triggered, this, [this] { FieldsResetMIClick(); });
    QAction* cust = FFieldsPM->addAction(GetLangStr(223));
    cust->setObjectName(QStringLiteral("FieldsCustMI"));
    connect(cust, &QAction::triggered, this, [this] { FieldsCustMIClick(); });
    QAction* prevent = FFieldsPM->addAction(GetLangStr(355));
    prevent->setObjectName(QStringLiteral("FieldsPreventMI"));
    prevent->setCheckable(true);
    // The entry is worded the other way round from the setting: it is ticked when automatic
    // resizing is off.
    prevent->setChecked(!Settings::Options::AutoResizeColumns.Get());
    connect(prevent, &QAction::triggered, this, [this] { FieldsPreventMIClick(); });
    if (!GlobalPos.isNull()) FFieldsPM->popup(GlobalPos);
}

void TEventList::FieldsPMClick(qint32 idField) {
    TFieldList& fields = FForm.View().Fields();
    TField* field = fields.FindField(idField);
    if (!field) return;
    int visible = 0;
    for (qsizetype i = 0; i < fields.Count(); ++i) visible += fields.Get(i)->Visible() ? 1 : 0;
    // The last visible column stays.
    if (field->Visible() && visible <= 1) return;
    field->SetVisible(!field->Visible());
    const int column = EventListColumnOfField(FModel->Fields(), idField);
    // Order matters here: the column is shown or hidden first, then the header's state is taken
    // into the view, and only then are the fields stored, so that the stored state is the one on
    // screen.
    if (column >= 0) FTree->setColumnHidden(column, !field->Visible());
    SaveColumnsToView(FTree->header(), FForm.View());
    fields.Store();
}

void TEventList::FieldsResetMIClick() {
    FForm.View().SetPersistentWidths(nullptr);
    FForm.View().Fields().Reset();
    FForm.SetCurCustTemplateID(0);
    FForm.LoadItems(false, true, QString(), true);
}

void TEventList::FieldsCustMIClick() {
    // The header's present columns go into the view before the dialog opens, so that it starts
    // from what the user sees. When the dialog returns false the list is not loaded again.
    SaveColumnsToView(FTree->header(), FForm.View());
    if (!CustomizeColumns(&FForm, FForm.View().Fields(), &FForm.View(), false)) return;
    FForm.LoadItems(false, true, QString(), true);
}

// Switching the automatic mode on fits the columns at once, after dropping the widths kept so far.
// Switching it off changes nothing on screen.
void TEventList::FieldsPreventMIClick() {
    const bool automatic = !Settings::Options::AutoResizeColumns.Get();
    Settings::Options::AutoResizeColumns.Set(automatic);
    if (!automatic) return;
    FForm.View().SetPersistentWidths(nullptr);
    ApplyViewColumns(FTree, FForm.View(), FTree->viewport()->width(), nullptr);
}

// Called on each resize of the tree. Remembering the last fitted width skips changes of height
// alone and repeated events. Before BuildColumns has run there are no columns to fit.
void TEventList::TasksPanCanResize() {
    const int width = FTree->viewport()->width();
    if (width == FFittedWidth || width <= 0 || !FColumnsBuilt) return;
    FFittedWidth = width;
    ApplyViewColumns(FTree, FForm.View(), width, nullptr);
}

TEventList::~TEventList() {
    // The model's rows point into the quick-add list: empty them first.
    FModel->Fill(nullptr, 0, {}, {});
}

// One tick shared by all event lists of the program, handed out by reference so that callers can
// set it. 0 means that nothing has been clicked yet.
qint64& TEventList::LastGuardTick() {
    static qint64 Tick = 0;
    return Tick;
}

// True for one second after a tick or an accepted double click. Ticking a box twice in quick
// succession therefore does not also open the item.
bool TEventList::DoubleClickGuarded() const {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return LastGuardTick() != 0 && now - LastGuardTick() < 1000;
}

TTask* TEventList::AddNewEvent() const {
    return FAddNewList->Count() > 0 ? FAddNewList->Get(0) : nullptr;
}

// Makes one column per field of the view, hidden ones included, so that column i and field i of
// the list match. SetColumns has to come before the second loop, because sections can be hidden or
// sized only once they exist.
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
        // A width of 0 or less leaves the section's width as it is. Glyph columns get 20 whatever
        // width is stored.
        if (f->Width() > 0) FTree->setColumnWidth(int(i), IsGlyphField(f->idField()) ? 20 : f->Width());
    }
    FColumnsBuilt = true;
}

// Replaces the quick-add event with a fresh one, filled from the default task template if there is
// one. Completion -1 tells a value nobody has set from 0 percent. At the end the event counts as
// unmodified, so an untouched row is not stored.
void TEventList::PrepareAddNew() {
    FAddNewList->Clear();
    TTask* e = FAddNewList->AddNew();
    e->SetPriority(0);
    e->SetCompletion(-1);
    FAddNewIsFromTemplate = false;
    TTemplateList templates(FForm.Tasks().DB());
    templates.Load(ttTask);
    // Goes backwards and stops at the first hit, so with several default templates the last one in
    // the list is used.
    for (qsizetype i = templates.Count() - 1; i >= 0; --i)
        if (templates.Get(i)->Default()) {
            e->Assign(*templates.Get(i));
            FAddNewIsFromTemplate = true;
            break;
        }
    e->SetModified(false);
}

// Fills the list from the window's items: columns if needed, a new quick-add event, filter, sort,
// groups, rows, then expansion, selection and scroll position. The last three come after Fill
// because a model reset loses them.
void TEventList::Refill(bool RebuildColumns, bool ShowSelectedAnyway) {
    const int scroll = FTree->verticalScrollBar()->value();
    FFilling = true;
    // Clears FFilling on every way out of the function. A flag left set would silence the handlers
    // for selection, current row and collapsing for good.
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{FFilling};
    if (RebuildColumns || !FColumnsBuilt) BuildColumns();
    // Columns keep their places while the column filters are on.
    FTree->header()->setSectionsMovable(!(ColumnFilterState && ColumnFilterState(0) >= 0));
    // The caches of repeat ends, attachments, names and hint texts are valid for one filling only,
    // and are dropped so that the new rows read them afresh.
    FRepeatEnds.clear();
    FAttachOwners.reset();
    FUserNames.clear();
    FHintTexts.clear();
    FLinkTexts.clear();
    PrepareAddNew();
    std::vector<TBaseTask*> items;
    TTaskList& tasks = FForm.Tasks();
    items.reserve(size_t(tasks.Count()));
    for (qsizetype i = 0; i < tasks.Count(); ++i)
        if (TBaseTask* item = tasks.Get(i); FForm.ItemMatches(item, ShowSelectedAnyway)) items.push_back(item);
    TTaskView& view = FForm.View();
    // A stable sort keeps items that compare as equal in the order of the window's list, so they
    // do not change places from one refill to the next.
    std::stable_sort(items.begin(), items.end(),
                     [&view](TBaseTask* A, TBaseTask* B) { return view.CompareItem(A, B) < 0; });
    const bool quickAdd = Settings::Tasks::QuickAdd.Get();
    std::vector<int> groups;
    // Headers need more than one row, with the quick-add row counted. A single item is grouped
    // while quick-add is on (1 + 1 = 2) and shown plain while it is off.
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
        // The header's caption runs across all columns. A set bit in the setting means collapsed,
        // so the row is expanded when its bit is 0.
        FTree->setFirstColumnSpanned(r, QModelIndex(), true);
        FTree->setExpanded(i, !((collapsed >> (mark - nmGroupHeaderFirst)) & 1));
    }
    // The selection from the window's selected ids.
    const QStringList& ids = FForm.SelectedIDs();
    QItemSelection selection;
    QModelIndex first;
    // The selection is restored by id because the item objects may be new ones. Ids no longer in
    // the list are skipped, and if none is left the tree's selection is not touched.
    for (const QString& id : ids) {
        const QModelIndex i = FModel->IndexOfID(id.toLongLong());
        if (!i.isValid()) continue;
        if (!first.isValid()) first = i;
        selection.select(i, FModel->index(i.row(), FModel->columnCount() - 1, i.parent()));
    }
    if (first.isValid()) {
        // The current cell is set without changing the selection, which the next line then sets in
        // one step.
        FTree->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        FTree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // After a quick-add the list scrolls to a selected item, so that the new event comes into
    // view. Any other refill goes back to the scroll position read at the start. The id is then
    // cleared, so that this happens once.
    if (FJustCommittedID && first.isValid()) FTree->scrollTo(first);
    else FTree->verticalScrollBar()->setValue(scroll);
    FJustCommittedID = 0;
}

QString TEventList::Selection(bool ForEdit) const {
    return GetSelectedIDs(FTree, ForEdit, true);
}

// Null when the current row is a header, the quick-add row or a row whose item has gone, or when
// there is no current row.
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

// The sum is in days, the unit of the time values: 1.5 stands for 36 hours. Headers and the
// quick-add row add nothing, and items in collapsed groups count too, since the walk goes through
// the model and not the visible rows.
double TEventList::ItemsDuration(bool SelectedOnly) const {
    double sum = 0;
    const auto add = [&sum](TEventListModel::TRow* Row) {
        if (Row && Row->Mark == nmItem && Row->Item) sum += Row->Item->EndTime() - Row->Item->StartTime();
    };
    if (SelectedOnly) {
        for (const QModelIndex& i : FTree->selectionModel()->selectedRows()) add(FModel->RowOf(i));
        return sum;
    }
    // Rows at the top and inside group headers.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& Parent) {
        for (int r = 0; r < FModel->rowCount(Parent); ++r) {
            const QModelIndex i = FModel->index(r, 0, Parent);
            add(FModel->RowOf(i));
            walk(i);
        }
    };
    walk(QModelIndex());
    return sum;
}

// The children of a header stand next to each other, so a single range from the first to the last
// covers the group. An empty one is left before n - 1 could become -1.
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

// The setting holds one bit per group. From 5 (groups 0 and 2 collapsed), collapsing group 3 gives
// 5 + 8 = 13, and expanding group 0 then gives 12. It is stored before the header is repainted,
// because the caption reads it to decide whether to show the count.
void TEventList::SetGroupCollapsed(int Group, bool Collapsed) {
    int bits = Settings::Tasks::CollapsedSections.Get();
    if (Collapsed) bits |= 1 << Group;
    else bits &= ~(1 << Group);
    Settings::Tasks::CollapsedSections.Set(bits);
    for (int r = 0; r < FModel->rowCount(); ++r) {
        const QModelIndex h = FModel->index(r, 0);
        if (NodeMark(h) != nmGroupHeaderFirst + Group) continue;
        FModel->RowChanged(h);
        // setExpanded fires the signal that leads back here. The comparison ends that loop, since
        // on the second call the tree already has the wanted state.
        if (FTree->isExpanded(h) == Collapsed) FTree->setExpanded(h, !Collapsed);
    }
}

// The quick-add row can be edited whatever its item says about being read-only; stored items only
// when they are not read-only. StartAddNewRow and QuickAddTab ask the same question before they
// open a cell.
bool TEventList::CanEdit(const QModelIndex& Index, int Column) const {
    TEventListModel::TRow* row = FModel->RowOf(Index);
    if (!row || row->Mark >= nmGroupHeaderFirst || !row->Item) return false;
    const qint32 field = FModel->FieldOf(Column);
    if (!IsEditableField(field) || field == 210) return false;
    if (IsQuickAddMark(row->Mark)) return true;
    return !row->Item->GetReadOnly();
}

// Makes the editor for one cell, filled from the item; what the user enters comes back through
// onNew to ApplyFieldValue. A null result means that the cell cannot be edited.
std::unique_ptr<TVTCustomEditor> TEventList::CreateEditor(QAbstractItemView*, const QModelIndex& Node, int Column) {
    if (!CanEdit(Node, Column)) return nullptr;
    TEventListModel::TRow* row = FModel->RowOf(Node);
    TBaseTask* item = row->Item;
    const qint32 field = FModel->FieldOf(Column);
    if (row->Mark == nmNewEntry) {
        // Starting the row first gives the event its calendar and times, which the editors below
        // then read. The -1 keeps it from opening an editor of its own, and row stays valid
        // because only its mark changes.
        StartAddNewRow(-1);
    }
    if (IsQuickAddMark(row->Mark)) FAddNewEditColumn = Column;
    // The editor delivers its value later, when rows may have been replaced. The persistent index
    // is then invalid, and ApplyFieldValue ignores the value instead of writing it to another row.
    const QPersistentModelIndex at(Node);
    TOnNewDataEvent onNew = [this, at, field](QAbstractItemView*, const QVariant& Data) {
        ApplyFieldValue(at, field, Data);
    };
    std::unique_ptr<TVTCustomEditor> editor;
    switch (field) {
    case 202: editor = std::make_unique<TVTPriorityEdit>(item->Priority(), onNew); break;
    case 203:
        editor = std::make_unique<TVTCategoryEdit>(FForm.Tasks().DB(), item->Category().idCategory(), onNew);
        break;
    case 204:
        // The length is remembered while the start is being edited, so that ApplyFieldValue can
        // move the end along with it.
        FEditDuration = TDateTime(item->EndTime().Value() - item->StartTime().Value());
        editor = std::make_unique<TVTDateTimeEdit>(item->StartTime(), onNew, false, true);
        break;
    case 205: {
        TDateTime end = item->EndTime();
        // An end without a time of day is the next midnight: the last day shows.
        if (!end.IsEmpty() && end.TimePart().IsEmpty()) end = TDateTime(end.Value() - 1);
        editor = std::make_unique<TVTDateTimeEdit>(end, onNew, false, true, item->StartTime().DatePart());
        break;
    }
    case 206: editor = std::make_unique<TVTTextEdit>(item->Title(), onNew); break;
    case 207: editor = std::make_unique<TVTCompletionEdit>(item->Completion(), onNew); break;
    case 211: editor = std::make_unique<TVTTextEdit>(item->Location(), onNew); break;
    case 218: editor = std::make_unique<TVTTextEdit>(item->GetTags(), onNew); break;
    default: return nullptr;
    }
    // In the quick-add row the arrows stay inside the editor.
    if (IsQuickAddMark(row->Mark)) editor->DontEndOnUpDown = true;
    return editor;
}

// Writes one edited value into the item. A stored item goes on to StoreEdited if it was really
// modified; the quick-add event only collects the value and is stored as a whole in
// CommitAddNewRow.
void TEventList::ApplyFieldValue(const QModelIndex& Index, qint32 idField, const QVariant& Value) {
    TEventListModel::TRow* row = FModel->RowOf(Index);
    if (!row || !row->Item) return;
    TBaseTask& item = *row->Item;
    switch (idField) {
    case 202: item.SetPriority(Value.toInt()); break;
    case 203: {
        auto* c = Value.value<TCategory*>();
        item.Category().Assign(c, true);
        // A null category means that the user chose none, so the id is cleared explicitly. The
        // item is then marked as modified here, because the change was made through its category
        // object.
        if (!c) item.Category().SetidCategory(0);
        item.SetModified(true);
        break;
    }
    case 204: {
        const TDateTime start(Value.toDouble());
        item.SetStartTime(start);
        // An event from 9:00 to 10:30 whose start is moved to 14:00 ends at 15:30. Clearing the
        // start clears the end as well.
        if (!start.IsEmpty()) item.SetEndTime(TDateTime(start.Value() + FEditDuration.Value()));
        else item.SetEndTime(TDateTime());
        break;
    }
    case 205: {
        TDateTime end(Value.toDouble());
        // The reverse of the step in CreateEditor: an end stored as 12 June 0:00 is shown as 11
        // June, and choosing 11 June without a time stores 12 June 0:00 again.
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

// Stores an edited item and does what follows from it. Only start, end, title and location ask
// about invitations. The question comes before the store and the mail after it, and the mail goes
// out only for answer 6. Other fields use -1, which mails nothing.
void TEventList::StoreEdited(TBaseTask& Item, qint32 idField) {
    const bool asks = idField == 204 || idField == 205 || idField == 206 || idField == 211;
    const int answer = asks ? AskSendInvitations(&Item, true) : -1;
    Item.Store(false);
    if (Item.OwnKind() == itTask && TasksFormParts().AddGoogleMeetLink && asks &&
        static_cast<TTask&>(Item).GoogleMeeting().startsWith(QStringLiteral("http")))
        TasksFormParts().AddGoogleMeetLink(Item.idItem());
    if (answer == 6) MailICalendarUpdate(&Item, GetParticipantAddresses(&Item, false), false);
    // Days times 1440 gives minutes, so an event of one hour, 1/24 of a day, is passed on as 60.
    // Rounding takes out the small error of the floating-point difference.
    if (idField == 205 && Item.OwnKind() == itTask)
        if (auto* main = ShellMainWindow())
            main->AppendDuration(qint64(std::llround((Item.EndTime().Value() - Item.StartTime().Value()) * 1440)));
    PostReload();
}

// The reload is posted, not called, because the callers still hold rows, indexes and items that it
// may replace. It runs once control is back in the event loop, which also deletes the event.
void TEventList::PostReload() {
    QApplication::postEvent(&FForm, new QEvent(QEvent::Type(ReloadEventType)));
}

// Ticks or unticks an item and stores it at once; in the quick-add row only the unsaved event
// changes. A read-only item keeps its state, and since the view takes the tick from the model, its
// box does not change.
void TEventList::CheckRow(const QModelIndex& Index, bool Checked) {
    TEventListModel::TRow* row = FModel->RowOf(Index);
    if (!row || !row->Item) return;
    TBaseTask& item = *row->Item;
    // Starts the one-second guard, so that a fast second click on the box is not taken for a
    // double click that opens the item.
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
    if (answer == 6) {
        // Taking the addresses marks the participants invited: stored again
        // so the marks stay.
        const QString addresses = GetParticipantAddresses(&item, false);
        if (!addresses.isEmpty()) {
            item.Store(false);
            MailICalendarUpdate(&item, addresses, false);
        }
    }
    FForm.SelectedIDs() = QStringList{QString::number(item.idItem())};
    // Completed to-dos are removed at once when they are kept for no day.
    if (Checked && item.OwnKind() == itToDo && Settings::ToDos::DeleteCompletedDaysAfter.Get() == 0)
        if (auto* db = dynamic_cast<TDatabase*>(&item.DB())) db->DeleteOldCompletedToDos(false);
    // A reload is needed only when the tick can take the item out of the list: with completed
    // items hidden, or for a to-do. Otherwise the row stays in its place and is only repainted.
    if (Checked && (FForm.HideCompleted() || item.OwnKind() == itToDo)) PostReload();
}

// Turns the quick-add row from its prompt into an event being entered, and opens the editor of
// Column if that is 0 or more. Calling it again on a started row leaves the event's values alone
// and only opens the cell.
void TEventList::StartAddNewRow(int Column) {
    TTask* e = AddNewEvent();
    const QModelIndex q = FModel->QuickAddIndex();
    if (!e || !q.isValid()) return;
    if (NodeMark(q) == nmNewEntry) {
        const bool wasModified = FAddNewIsFromTemplate;
        e->SetidCalendar(FForm.GetDefaultidCalendar());
        if (e->StartTime().IsEmpty() || e->EndTime().IsEmpty()) {
            const double now = TDateTime::Now().Value();
            // A day has 144 steps of ten minutes, and adding 0.5 before rounding goes up to the
            // next one. At 10:03 the value is 60.3, then 60.8, rounded 61, which is 10:10. Exactly
            // 10:00 gives 60.5 and also 10:10. The end is set one hour later.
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

// Ends the entry of a new event. An unmodified one only puts the prompt back. A modified one is
// stored unless Discard is set, and in both cases the row gets a fresh event and a reload is
// posted.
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
        if (auto* main = ShellMainWindow())
            main->AppendDuration(qint64(std::llround((e->EndTime().Value() - e->StartTime().Value()) * 1440)));
        // The window's list gets its own copy, because PrepareAddNew below clears the list that
        // holds the original. The copy is what undo records, and the new id becomes the window's
        // selection, which the coming Refill restores.
        TTask* copy = FForm.Tasks().AddNew();
        copy->Assign(*e, true);
        copy->SetModified(false);
        if (TUndoStack* undo = FForm.GetUndoStack()) undo->AddStored(*copy);
        FForm.SelectedIDs() = QStringList{QString::number(FJustCommittedID)};
    }
    // The row gets a fresh event at once: the old one goes with the list.
    FTree->selectionModel()->clearSelection();
    PrepareAddNew();
    // The rows are replaced at once with nothing but the new quick-add row, so that no row points
    // at the old event. The items come back with the posted reload.
    FModel->Fill(AddNewEvent(), nmNewEntry, {}, {});
    PostReload();
}

// Moves the quick-add editor to the next or previous column that can be edited, wrapping round at
// the ends. It does nothing when no quick-add editor is open.
void TEventList::QuickAddTab(bool Back) {
    const QModelIndex q = FModel->QuickAddIndex();
    const int from = FAddNewEditColumn;
    if (!q.isValid() || from < 0) return;
    const int n = FModel->columnCount();
    // Ending the editor fires closeEditor, which would otherwise store the new event in the middle
    // of the move. The flag makes that handler return early.
    FTabbing = true;
    // The value typed so far goes into the new event before the move.
    if (TVTCustomEditor* editor = FDelegate->CurrentEditor()) FDelegate->EndEdit(editor);
    FTabbing = false;
    FAddNewEditColumn = -1;
    int column = from;
    for (int step = 0; step < n; ++step) {
        // Adding n - 1 is a step back without going below 0: with 5 columns, back from column 0 is
        // (0 + 4) % 5 = 4. After n steps the search has come round to the column it started from.
        column = (column + (Back ? n - 1 : 1)) % n;
        if (FTree->isColumnHidden(column) || !CanEdit(q.siblingAtColumn(column), column)) continue;
        const QModelIndex cell = FModel->index(q.row(), column);
        FTree->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        FTree->scrollTo(FModel->index(0, column));
        FTree->edit(cell);
        // If no editor opened in this cell, the search goes on to the next column. CreateEditor
        // has set FAddNewEditColumn again when one did.
        if (FDelegate->CurrentEditor()) return;
    }
}

void TEventList::CancelAddNewRow() {
    CommitAddNewRow(true);
    FTree->setFocus();
}

// Reacts when the user moves to another row: leaving a started quick-add row stores it, and coming
// to an item makes that item the window's selection and updates the preview a little later.
// Changes made by Refill are ignored.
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
        // A cleared current index (a selection made from outside) has no row.
        const TEventListModel::TRow* row = FModel->RowOf(Current);
        if (TBaseTask* item = row ? row->Item : nullptr) FForm.SelectedIDs() = QStringList{QString::number(item->idItem())};
        // Starting a running timer begins its 100 ms again, so moving quickly through the rows
        // with the arrow keys updates the preview once, when the movement stops.
        if (FForm.Services && FForm.Services->ShowTaskTimer) FForm.Services->ShowTaskTimer->start(100);
    }
    FForm.UpdateStatusText();
}

// A single click expands a header by its arrow, starts the quick-add row in the clicked column, or
// toggles field 210 of an item. The last is stored at once without an editor, and read-only items
// are left out.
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
        // Access switches between 0 and a value with all 64 bits set. Any other value than 0 goes
        // to 0 first, so a more detailed choice is lost with the click.
        row->Item->SetAccess(row->Item->Access() == 0 ? ~quint64(0) : 0);
        row->Item->Store(false);
        FModel->RowChanged(Index);
    }
}

// Headers come before the guard, so they react to each double click. After that a double click on
// an item opens it, and one on the empty area below the rows adds a new one.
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
        // The short delay lets the handling of the mouse click finish before an editor opens. The
        // column number is kept, not the index, since the rows may be rebuilt in between.
        QTimer::singleShot(100, this, [this, c = Index.column()] { StartAddNewRow(c); });
        return;
    }
    if (IsCursorOnCheckBox(FTree)) return;
    if (row && row->Mark == nmItem) FForm.EditMIClick();
    else FForm.AddMIClick();
}

bool TEventList::eventFilter(QObject* Watched, QEvent* Event) {
    // The event is not consumed, so the tree still handles its own resize afterwards.
    if (Watched == FTree && Event->type() == QEvent::Resize) TasksPanCanResize();
    if (Watched == FTree->viewport()) {
        switch (Event->type()) {
        case QEvent::MouseMove:
            MouseMove(static_cast<QMouseEvent*>(Event)->position().toPoint());
            break;
        case QEvent::Leave: HideItemHint(); break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            // When a link was clicked, the release stops here and the view makes no click of it.
            if (mouse->button() == Qt::LeftButton && TitleLinkClick(mouse->position().toPoint())) return true;
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Only the side panel's to-do rows may be dropped here, never on the quick-add row.
            auto* drag = static_cast<QDragMoveEvent*>(Event);
            const QObject* source = drag->source();
            // A drag may name either the to-do tree or its viewport as the source, so the parent's
            // name is tried as well.
            const bool fromPane = source && (source->objectName() == QStringLiteral("ToDosVT") ||
                                             (source->parent() && source->parent()->objectName() == QStringLiteral("ToDosVT")));
            const bool onQuickAdd = IsQuickAddMark(NodeMark(FTree->indexAt(drag->position().toPoint())));
            if (fromPane && !onQuickAdd && TasksFormParts().SideBarDrop) drag->acceptProposedAction();
            else drag->ignore();
            // Near the edges the window's scroll timer scrolls the list.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(Event);
            if (TasksFormParts().SideBarDrop) TasksFormParts().SideBarDrop(FForm, drop);
            return true;
        }
        default: break;
        }
    }
    if (Watched == FTree && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        const bool editing = FDelegate && FDelegate->CurrentEditor() != nullptr;
        // While an editor is open, Enter and the arrow keys belong to it; only without one does
        // Enter open the current item.
        if (!editing && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            const QModelIndex i = FTree->currentIndex();
            if (NodeMark(i) == nmItem) {
                FForm.EditMIClick();
                return true;
            }
        }
        // Down from the quick-add row goes to the first item row below it.
        if (!editing && key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier &&
            IsQuickAddMark(NodeMark(FTree->currentIndex()))) {
            // indexBelow goes through the visible rows, so headers are stepped over and items in
            // collapsed groups are not reached. The key is consumed even if no item follows, which
            // keeps the current row in place.
            for (QModelIndex i = FTree->indexBelow(FTree->currentIndex().siblingAtColumn(0)); i.isValid();
                 i = FTree->indexBelow(i))
                if (NodeMark(i) == nmItem) {
                    const QModelIndex cell = i.siblingAtColumn(std::max(0, FTree->currentIndex().column()));
                    FTree->selectionModel()->setCurrentIndex(
                        cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    break;
                }
            return true;
        }
        // Handles Escape when the row has been started but no editor is open. With an open editor,
        // the closeEditor handler cancels the row.
        if (key->key() == Qt::Key_Escape && FModel->QuickAddIndex().isValid() &&
            NodeMark(FModel->QuickAddIndex()) == nmNewEntryEditing) {
            CancelAddNewRow();
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

// ---- Painting, measuring, hints -------------------------------------------------------------

void TEventList::SetFindText(const QString& Value) {
    if (FFindText == Value) return;
    FFindText = Value;
    FTree->viewport()->update();
}

// Empty, so that no message appears, unless a search text is set and no item row is on show. The
// quick-add row does not count as a result.
QString TEventList::EmptyFindText() const {
    if (FFindText.isEmpty() || FModel->ItemRowCount() > 0) return QString();
    return GetLangStr(8840).replace(QStringLiteral("%s"), FFindText);
}

// The message stands below the quick-add row if there is one. Without it visualRect is not asked
// and the text begins 8 scaled pixels from the top.
void TEventList::AfterPaint(QPainter& Canvas) {
    const QString text = EmptyFindText();
    if (text.isEmpty()) return;
    int top = ScaleByDPI(8);
    const QModelIndex q = FModel->QuickAddIndex();
    if (q.isValid()) top += FTree->visualRect(q).bottom() + 1;
    Canvas.setPen(QColor(128, 128, 128));
    Canvas.drawText(QRect(0, top, FTree->viewport()->width(), FTree->fontMetrics().height() * 2),
                    Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

// Without scaling, a header is 26 high, an item 24 and the quick-add row 24 + 4 + 1 = 29. The very
// first row of the list is a little higher: a header 30, an item 26.
int TEventList::MeasureItem(const QModelIndex& Index) const {
    const TEventListModel::TRow* row = FModel->RowOf(Index);
    // A top-level row has FRoot as its parent, and FRoot has none. The test is therefore true for
    // the first row of the whole list, not for the first row of each group.
    const bool first = row && !row->Parent->Parent && row->Index == 0;
    if (!row) return DefaultNodeHeight;
    if (row->Mark >= nmGroupHeaderFirst && row->Mark <= nmGroupHeaderLast)
        return DefaultNodeHeight + 2 + (first ? 4 : 0);
    if (IsQuickAddMark(row->Mark)) return DefaultNodeHeight + ScaleByDPI(4) + 1;
    return DefaultNodeHeight + (first ? 2 : 0);
}

int TEventList::GetNodeWidth(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    const qint32 field = FModel->FieldOf(Index.column());
    switch (field) {
    case 201:
    case 202:
    case 203:
    case 209:
    case 210:
    case 216:
    case 217: return 20;
    default: break;
    }
    return Option.fontMetrics.horizontalAdvance(Index.data(Qt::DisplayRole).toString()) + 6;
}

// Has to match where DrawNode puts the title: the same room for the check box at the left and 2
// pixels at the right. If the two differ, TitleLinkAt finds links beside the place where they are
// drawn.
QRect TEventList::TitleTextRect(const QModelIndex& Index) const {
    QRect r = FTree->visualRect(Index);
    r.setLeft(r.left() + ScaleByDPI(10) + 16);
    r.adjust(0, 0, -2, 0);
    return r;
}

// Paints one cell from back to front: background, item colour, grid lines, then the content for
// the field. Headers are finished early. The quick-add row has its own background with a line
// below it and is not drawn as selected.
void TEventList::DrawNode(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) {
    TEventListModel::TRow* row = FModel->RowOf(Index);
    if (!row) return;
    const QPalette& palette = FTree->palette();
    QRect cell = Option.rect;
    // Group headers: the window colour, the arrow and the bold caption.
    if (row->Mark >= nmGroupHeaderFirst && row->Mark <= nmGroupHeaderLast) {
        Canvas.fillRect(cell, palette.color(QPalette::Base));
        const int arrow = ScaleByDPI(16);
        QStyleOption branch;
        branch.rect = QRect(cell.left() + 4, cell.bottom() - arrow - 1, arrow, arrow);
        branch.palette = palette;
        branch.state = QStyle::State_Children | QStyle::State_Enabled;
        if (FTree->isExpanded(Index)) branch.state |= QStyle::State_Open;
        // MouseMove repaints the header row as the pointer moves over it, which is what makes this
        // state show.
        if (branch.rect.contains(FTree->viewport()->mapFromGlobal(QCursor::pos())))
            branch.state |= QStyle::State_MouseOver;
        FTree->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &Canvas, FTree);
        QFont f = Option.font;
        if (f.family().startsWith(QStringLiteral("Segoe UI"))) f.setFamily(QStringLiteral("Segoe UI Semibold"));
        else f.setBold(true);
        Canvas.setFont(f);
        Canvas.setPen(palette.color(QPalette::Text));
        const QRect text(cell.left() + ScaleByDPI(10) + 14, cell.top(), cell.width(), cell.height() - 3);
        Canvas.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                        Index.siblingAtColumn(0).data(Qt::DisplayRole).toString());
        return;
    }
    TBaseTask* item = row->Item;
    if (!item) return;
    const qint32 field = FModel->FieldOf(Index.column());
    const bool quickAdd = IsQuickAddMark(row->Mark);
    const bool selected = (Option.state & QStyle::State_Selected) && !quickAdd;
    const bool checked = !quickAdd && item->Completion() >= 100;
    // Background: the shared cell background, then the item's own colour.
    if (quickAdd) {
        Canvas.fillRect(cell, palette.color(QPalette::Base));
        const int line = cell.bottom() - ScaleByDPI(2);
        Canvas.fillRect(QRect(cell.left() + 3, line, cell.width() - 6, 1),
                        ToQColor(TColor(Settings::Options::GridLinesColor.Get())));
        if (FTree->currentIndex() == Index && !FDelegate->CurrentEditor() && FTree->hasFocus()) {
            QPen pen(palette.color(QPalette::Highlight));
            Canvas.setPen(pen);
            Canvas.drawRect(cell.adjusted(0, 0, -1, -ScaleByDPI(3)));
        }
    } else {
        QRect band = cell;
        PaintTreeCellBackground(FTree, Canvas, Index, Index.column(), band,
                                CalendarOption(Settings::Options::ShowAlternateLines.Get()), clNone, false, false,
                                true, Option.state);
        // The item's own colour covers the alternating row colour but gives way to the selection,
        // which would otherwise not be visible.
        if (const QColor c = ItemColor(*item); c.isValid() && !selected) Canvas.fillRect(band, c);
        // The row's grid lines and focus frame come with its last visible column.
        const QHeaderView* header = FTree->header();
        int last = -1;
        // Looks from the right in the order on screen, since the user can move sections; the
        // highest logical index need not be the last one visible.
        for (int v = header->count() - 1; v >= 0 && last < 0; --v)
            if (!header->isSectionHidden(header->logicalIndex(v))) last = header->logicalIndex(v);
        // Done once per row, with a rectangle as wide as the viewport. Drawn with an earlier cell,
        // the lines would be covered by the backgrounds of the cells that follow.
        if (Index.column() == last) {
            Canvas.save();
            PaintTreeRowLines(FTree, Canvas, Index, QRect(0, cell.top(), FTree->viewport()->width(), cell.height()),
                              CalendarOption(Settings::Options::ShowGridLines.Get()),
                              CalendarOption(Settings::Options::ShowVertGridLines.Get()), false, false);
            Canvas.restore();
        }
    }
    // Text colour.
    QColor text = palette.color(QPalette::Text);
    if (selected) text = palette.color(FTree->hasFocus() ? QPalette::Active : QPalette::Inactive,
                                       QPalette::HighlightedText);
    else if (checked) text = EventListDoneColor();
    else if (const QColor c = ItemColor(*item); c.isValid()) {
        // A dark item colour gets white text in either theme. A light one gets black only in the
        // dark theme, whose normal text colour would be hard to read on it.
        const double brightness = 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
        if (brightness < 0.5) text = Qt::white;
        else if (IsDarkTheme()) text = Qt::black;
    }
    QFont font = Option.font;
    if (checked && FModel->StrikeCompleted && FModel->StrikeCompleted(*item)) font.setStrikeOut(true);
    Canvas.setFont(font);
    Canvas.setPen(text);
    const QColor background = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    const qint32 findField = TTasksForm::FindFieldID();
    // A find field of 0 means that all fields are searched, so the words are marked in each
    // column; otherwise only in the column of that field.
    const bool findHere = !FFindText.isEmpty() && (findField == 0 || findField == field);
    const QString words = findHere ? FFindText : QString();
    QRect textRect = cell.adjusted(Index.column() == 0 ? 6 : 4, 0, -2, 0);
    const int format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    // Draws text in what is left of textRect, so a glyph or colour square has to move its left
    // edge first. Highlighted text needs the background colour; text without a search is simply
    // cut off with an ellipsis.
    auto plain = [&](const QString& Text) {
        if (Text.isEmpty()) return;
        if (!words.isEmpty()) DrawEscapedHighlightText(Canvas, Text, textRect, format, words, &background);
        else
            Canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                            Canvas.fontMetrics().elidedText(Text, Qt::ElideRight, textRect.width()));
    };
    switch (field) {
    case 201: {
        int glyph = GetImageIndex(*item, FRepeatEnds);
        if (item->OwnKind() == itTask) {
            // An event from a subscribed calendar shows glyph 38 in place of the one for its kind.
            // An unknown calendar gives a negative index and leaves the glyph as it was.
            const qsizetype c = FForm.View().Calendars().IndexOfCalendar(qint64(item->idCalendar()));
            if (c >= 0 && FForm.View().Calendars().Get(c)->Type() == ctSubscription) glyph = 38;
        }
        if (!quickAdd) DrawCellGlyph(Canvas, cell, glyph);
        return;
    }
    case 202:
        if (item->Priority() != 0) DrawCellGlyph(Canvas, cell, PriorityImageIndex(item->Priority()));
        return;
    case 203: {
        TCategory& category = item->Category();
        if (category.idCategory() == 0) return;
        const int displ = item->OwnKind() == itToDo ? Settings::ToDos::DisplCat.Get() : Settings::Tasks::DisplCat.Get();
        if (displ == 0 || quickAdd) {
            const int side = ScaleByDPI(13);
            DrawColorSquare(Canvas, textRect.left(), textRect.top() + (textRect.height() - side) / 2, side,
                            TColor(category.Color()));
            textRect.setLeft(textRect.left() + side + 4);
        }
        QString name = category.GetName();
        if (category.IsHoliday()) name += u' ' + HolidayMark();
        DrawTextColorFont(Canvas, textRect, textRect, name);
        return;
    }
    case 209:
        if (!quickAdd && ItemHasAttachments(*item)) DrawCellGlyph(Canvas, cell, 33);
        return;
    case 210: {
        if (quickAdd) return;
        const int glyph = item->GetAccessImageIndex(false);
        TImageList* images = MainImageList(TMainImageList::TableIL);
        const int glyphWidth = images ? images->Width() : 16;
        // The names of the readers need a network database and a cell wider than the glyph plus 10
        // scaled pixels. Otherwise the glyph alone is centred in the cell.
        if (!TasksNetworkDB() || cell.width() <= ScaleByDPI(10) + glyphWidth) {
            DrawCellGlyph(Canvas, cell, glyph);
            return;
        }
        DrawCellGlyph(Canvas, QRect(textRect.left(), cell.top(), glyphWidth, cell.height()), glyph);
        textRect.setLeft(textRect.left() + glyphWidth + 4);
        plain(ServerUserNames(*item));
        return;
    }
    case 216:
        if (cell.width() < ScaleByDPI(32)) {
            if (!item->Reminder().Time().IsEmpty()) DrawCellGlyph(Canvas, cell, 36);
            return;
        }
        plain(Index.data(Qt::DisplayRole).toString());
        return;
    case 217:
        if (!quickAdd) DrawCellGlyph(Canvas, cell, GetRepeatImageIndex(*item));
        return;
    case 218:
        DrawTagChips(Canvas, textRect, item->GetTags(), false, words, false, false);
        return;
    case 219: {
        if (item->OwnKind() != itTask) return;
        const qsizetype c = FForm.View().Calendars().IndexOfCalendar(qint64(item->idCalendar()));
        if (c < 0) return;
        TCalendar* calendar = FForm.View().Calendars().Get(c);
        if (Settings::Tasks::DisplCat.Get() == 0) {
            const int side = ScaleByDPI(13);
            DrawColorSquare(Canvas, textRect.left(), textRect.top() + (textRect.height() - side) / 2, side,
                            TColor(calendar->Color()));
            textRect.setLeft(textRect.left() + side + 4);
        }
        plain(calendar->GetName());
        return;
    }
    case 206: {
        if (row->Mark != nmNewEntry) {
            // The completion box where the style expects a click on it.
            QStyleOptionViewItem check = Option;
            // Fills in the check box feature and state, without which the style would not reserve
            // a place for the box. The box is thus drawn where Qt tests for clicks on it.
            static_cast<TEventListDelegate*>(FDelegate)->InitOption(&check, Index);
            const QRect box = FTree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check, FTree);
            check.rect = box;
            check.state = check.state & ~QStyle::State_HasFocus;
            check.state |= checked ? QStyle::State_On : QStyle::State_Off;
            FTree->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, &Canvas, FTree);
        }
        textRect.setLeft(std::max(textRect.left(), cell.left() + ScaleByDPI(10) + 16));
        if (row->Mark == nmNewEntry) {
            Canvas.setPen(QColor(153, 153, 153));
            Canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, GetLangStr(1830));
            return;
        }
        DrawHighlightedTagText(Canvas, item->TitleHTML(), textRect, format, words, false, 1, 2, &background);
        return;
    }
    case 299: plain(Index.data(Qt::DisplayRole).toString()); return;
    default: break;
    }
    if (row->Mark == nmNewEntry) return;
    QString value = Index.data(Qt::DisplayRole).toString();
    // On a server the stamps name who made or last changed the item, when it fits.
    if ((field == 213 || field == 214) && TasksNetworkDB() && !quickAdd) {
        const QString who = ServerUserName(*item, field == 213);
        if (!who.isEmpty()) {
            const QString longer = value + QLatin1Char(' ') + GetLangStr(188) + QLatin1Char(' ') + who;
            // The name is added only if the longer text fits as a whole, so a narrow column shows
            // the complete time stamp and not a cut-off mixture.
            if (Canvas.fontMetrics().horizontalAdvance(longer) <= textRect.width()) value = longer;
        }
    }
    plain(value);
}

// The owners of all attachments are read once, at the first question after a refill, instead of
// once per row. They are sorted because binary_search requires it.
bool TEventList::ItemHasAttachments(TBaseTask& Item) {
    if (!FAttachOwners) {
        FAttachOwners = std::make_unique<std::vector<qint64>>(TasksAttachmentOwners());
        std::sort(FAttachOwners->begin(), FAttachOwners->end());
    }
    return std::binary_search(FAttachOwners->begin(), FAttachOwners->end(), Item.AttachmentOwnerID());
}

QString TEventList::ServerUserNames(TBaseTask& Item) {
    // The access value is part of the key, so an item whose access was changed by a click gets its
    // names read anew. The leading "r" keeps these entries apart from the "c" and "e" entries of
    // ServerUserName in the same cache, as in "r42/0" and "c42".
    const QString key = QStringLiteral("r%1/%2").arg(Item.idItem()).arg(qulonglong(Item.Access()));
    auto it = FUserNames.constFind(key);
    if (it != FUserNames.constEnd()) return it.value();
    const QString names = GetItemReadersText(Item);
    FUserNames.insert(key, names);
    return names;
}

QString TEventList::ServerUserName(TBaseTask& Item, bool Creator) {
    const QString key = (Creator ? QStringLiteral("c") : QStringLiteral("e")) + QString::number(Item.idItem());
    auto it = FUserNames.constFind(key);
    if (it != FUserNames.constEnd()) return it.value();
    const QString name = Creator ? GetItemCreatorName(Item.DB(), Item.idItem())
                                 : GetItemEditorName(Item.DB(), Item.idItem());
    FUserNames.insert(key, name);
    return name;
}

// Opens a link from an item's title or notes. Returns true only when a dead link was removed and
// the item stored, which tells the caller to load the list again; a link that simply opened gives
// false.
bool OpenItemMarkupLink(TBaseTask& Item, const QString& Link, bool Notes) {
    try {
        OpenLink(Link, QString(), true);
    } catch (const EDeadLinkDecision& Decision) {
        if (!Decision.Remove()) return false;
        QString title = Item.TitleHTML();
        QString text = Item.TextHTML();
        // The two replacements are separate statements, so a link found in the title is still
        // looked for in the notes. With Notes false the notes stay as they are.
        const bool titleChanged = ReplaceLinkText(title, Link);
        const bool textChanged = Notes && ReplaceLinkText(text, Link);
        if (!titleChanged && !textChanged) return false;
        Item.SetTitleHTML(title);
        if (textChanged) Item.SetTextHTML(text);
        Item.Store(false);
        return true;
    }
    return false;
}

QString TEventList::TitleLinkAt(const QPoint& ViewportPos) const {
    const QModelIndex index = FTree->indexAt(ViewportPos);
    const TEventListModel::TRow* row = FModel->RowOf(index);
    if (!row || row->Mark != nmItem || !row->Item || FModel->FieldOf(index.column()) != 206) return QString();
    const QString markup = row->Item->TitleHTML();
    // This runs on each mouse move, so a title without any markup leaves before the costly layout
    // below.
    if (!markup.contains(QLatin1Char('<'))) return QString();
    const QRect rect = TitleTextRect(index);
    // The painter serves only to measure text with the list's font. The image reaches to the right
    // and bottom of the cell, so viewport coordinates can be used as they are, and it is at least
    // 1 by 1 because a null image cannot be painted on.
    QImage scratch(std::max(1, rect.right() + 1), std::max(1, rect.bottom() + 1), QImage::Format_ARGB32);
    QPainter canvas(&scratch);
    canvas.setFont(FTree->font());
    return TagTextURLAt(canvas, markup, rect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, ViewportPos.x(),
                        ViewportPos.y());
}

// Returns true for any click on a link, whether or not the item changed, so that the event filter
// consumes it. A non-empty link also proves that the row has an item, so it is used without a
// further test.
bool TEventList::TitleLinkClick(const QPoint& ViewportPos) {
    const QString link = TitleLinkAt(ViewportPos);
    if (link.isEmpty()) return false;
    TEventListModel::TRow* row = FModel->RowOf(FTree->indexAt(ViewportPos));
    if (OpenItemMarkupLink(*row->Item, link, false)) FForm.LoadItems(false, false, QString(), true);
    return true;
}

// Sets cursor and hint for the cell under the pointer. Off the items both are taken away, and a
// header row is repainted so that its arrow follows the pointer.
void TEventList::MouseMove(const QPoint& ViewportPos) {
    const QModelIndex index = FTree->indexAt(ViewportPos);
    const TEventListModel::TRow* row = FModel->RowOf(index);
    if (!row || !row->Item || row->Mark != nmItem) {
        HideItemHint();
        FTree->viewport()->unsetCursor();
        // A header's arrow follows the mouse.
        if (row) FTree->viewport()->update(FTree->visualRect(index.siblingAtColumn(0)).adjusted(0, 0, FTree->viewport()->width(), 0));
        return;
    }
    const QString link = TitleLinkAt(ViewportPos);
    FTree->viewport()->setCursor(link.isEmpty() ? QCursor(CanEditNode(FTree, index, index.column()))
                                                : QCursor(Qt::PointingHandCursor));
    if (Settings::Options::DisableTooltips.Get()) return;
    TBaseTask& item = *row->Item;
    QString text;
    if (!link.isEmpty() && IsItemLinkOfDatabase(link, item.DB())) {
        auto it = FLinkTexts.constFind(link);
        // The text of a linked item is looked up once per link and then taken from the cache until
        // the next refill, because mouse moves come in quick succession.
        if (it == FLinkTexts.constEnd()) it = FLinkTexts.insert(link, GetItemLinkText(item.DB(), link));
        text = it.value();
    } else {
        // Cached per item and its last change.
        const qint64 key = item.idItem() ^ qint64(item.LastChanged().Value() * 86400000.0);
        auto it = FHintTexts.constFind(key);
        if (it == FHintTexts.constEnd()) it = FHintTexts.insert(key, item.GetHintText());
        text = it.value();
    }
    if (text.isEmpty()) HideItemHint();
    else ShowItemHint(FTree->viewport()->mapToGlobal(ViewportPos) + QPoint(8, 16), text.left(1000));
}

// Tells whether a press at Pos belongs to a filter button, and opens the filter if so. False sends
// the press on to normal header handling, as happens while the column filters are off.
bool TEventList::HeaderFilterClick(const QPoint& Pos) {
    QHeaderView* header = FTree->header();
    const int section = header->logicalIndexAt(Pos);
    if (section < 0 || !ColumnFilterState || !OpenColumnFilter) return false;
    const qint32 field = FModel->FieldOf(section);
    if (ColumnFilterState(field) < 0) return false;
    const int right = header->sectionViewportPosition(section) + header->sectionSize(section);
    // Only the last 17 pixels of the section count as the button: in a section from 100 with width
    // 80, positions from 163 on.
    if (Pos.x() < right - 17) return false;
    // A press that just closed this filter's drop-down does not open it again.
    if (QDateTime::currentMSecsSinceEpoch() - ColumnFilterClosedTick < 500) return true;
    OpenColumnFilter(field);
    return true;
}
