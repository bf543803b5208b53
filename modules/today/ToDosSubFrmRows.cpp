// The rows of the tasks pane's two trees: their texts, rectangles and
// heights, painting (the same geometry serves the hit tests), hovering with
// badge and item tooltips, clicks, keys, check boxes, expanding, in-place
// title editing and the quick-add row.
#include "core/db/WriteTransaction.h"
#include "modules/today/ToDosSubFrm.h"
#include "ui/foundation/widgets/MeasurePainter.h"

#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "core/utils/UIValues.h"
#include "modules/frames/TagMarkup.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDoServices.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QSet>
#include <QTimer>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

namespace {

// Clicks this soon after a check-box or expansion change do nothing, and
// double clicks not this soon after one.
constexpr quint64 SubClickGuard = 500;
// The two tests differ at the limit: a click exactly 500 ticks after the last change counts again,
// while a double click exactly 1000 ticks after it is still ignored.
constexpr quint64 SubDblClickGuard = 1000;

using TToDosSubMeasure = TMeasurePainter;

// The painter rows measure with while a tree lays out all its rows at once
// (set by ResetRowHeights); rows measured at other times make their own.
struct TToDosSubSharedMeasure {
    // Both pointers are borrowed. Measure points at a painter on the stack of ResetRowHeights, so
    // it may be used only while that call runs, and Tree tells MeasureRow whether the painter
    // belongs to the tree it is measuring.
    const QWidget* Tree = nullptr;
    TToDosSubMeasure* Measure = nullptr;
};
TToDosSubSharedMeasure SubSharedMeasure;

// Counts the ancestors of a row: a top-level row gives 0, a to-do right under a section header
// gives 1. In date modes the geometry methods take one off again, because the header uses up a
// level without indenting.
int SubTreeLevel(const QModelIndex& Node) {
    int level = 0;
    for (QModelIndex p = Node.parent(); p.isValid(); p = p.parent()) ++level;
    return level;
}

int SubRowTextHeight(const QWidget* Tree) {
    return QFontMetrics(Tree->font(), Tree).height();
}

// Without a loaded image list a width of 16 is assumed, so the row geometry stays usable when
// there is nothing to draw.
int SubImageWidth(TMainImageList Kind) {
    const TImageList* list = MainImageList(Kind);
    return list ? list->Width() : 16;
}

int SubImageHeight(TMainImageList Kind) {
    const TImageList* list = MainImageList(Kind);
    return list ? list->Height() : 16;
}

// The repeat image of a to-do through the pane's cache of the current load.
// Once the load has read which to-dos have a rule row at all (key 0 is
// there), one without a row has none; the others are read on first use.
int SubRepeatImage(QHash<qint64, int>& Cache, TToDo& ToDo) {
    // Id 0 must not reach the cache, since key 0 there is the marker that the rule rows have been
    // read. Such a to-do is asked afresh each time.
    const qint64 id = ToDo.idItem();
    if (id == 0) return GetRepeatImageIndex(ToDo);
    const auto it = Cache.find(id);
    if (it != Cache.end() && it.value() >= 0) return it.value();
    // With a cache of key 0 and {7: -1}, to-do 7 has a rule whose image is read now and kept,
    // while to-do 8 has no entry and gives 255 without being asked. 255 means "no repeat image" to
    // the callers.
    if (it == Cache.end() && Cache.contains(0)) return 255;
    const int image = GetRepeatImageIndex(ToDo);
    Cache.insert(id, image);
    return image;
}

// The first row that shows (the hidden quick-add copy does not).
bool SubFirstVisible(const TToDosSubTree* Tree, const QModelIndex& Node) {
    // Only a top-level row can be first. In the main tree the quick-add copy takes row 0 when
    // present, so row 1 is then the one that shows at the top and gets the 2 extra pixels that the
    // geometry methods and MeasureRow add.
    if (!Node.isValid() || Node.parent().isValid()) return false;
    if (Tree->IsAddNewTree()) return Node.row() == 0;
    if (IsAddNewNode(Tree->model()->index(0, 0))) return Node.row() == 1;
    return Node.row() == 0;
}

// The row's mark is looked up in column 0, so an index of another column of the same row gives the
// same answer.
bool SubIsHeader(const QModelIndex& Node) {
    return IsGroupHeaderNode(Node.siblingAtColumn(0));
}

// The badge font: the tree's face, regular.
QFont SubBadgeFont(const QWidget* Tree, int PixelSize, int PointSize) {
    QFont f = Tree->font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    // Pixel size wins when given. Otherwise the point size is kept at 1 or more, because callers
    // pass the tree's size minus 2 and QFont does not accept sizes of zero or below.
    if (PixelSize > 0) f.setPixelSize(PixelSize);
    else f.setPointSize(std::max(PointSize, 1));
    return f;
}

// Never narrower than the text is high, so a single digit gets a square badge. With a font height
// of 12, a number 6 wide gives 12 and a number 18 wide gives 24.
int SubBadgeWidth(const QFontMetrics& Metrics, int Number) {
    return std::max(Metrics.height(), Metrics.horizontalAdvance(QString::number(Number)) + 6);
}

// The rows of both trees are painted and measured by the pane; check boxes
// are hit in the rectangle they are painted in; editing goes through the
// pane's editor objects.
class TToDosSubDelegate : public TVTEditDelegate {
public:
    TToDosSubDelegate(TToDosSubForm& Form, TToDosSubTree* Tree)
        : TVTEditDelegate(Tree,
                          [&Form, Tree](QAbstractItemView*, const QModelIndex& Node,
                                        int) -> std::unique_ptr<TVTCustomEditor> {
                              if (!Form.ToDosVTEditing(Tree, Node)) return nullptr;
                              return Form.ToDosVTCreateEditor(Tree, Node);
                          }),
          FForm(Form), FTree(Tree) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        FForm.ToDosVTDrawNode(*Painter, FTree, Index, Option.rect);
    }
    // Both calls set FMeasuring while they work, so the geometry code does not ask the view for a
    // row's place while the view is asking for its size.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        return QSize(FForm.ToDosVTGetNodeWidth(FTree, Index), FForm.ToDosVTMeasureItem(FTree, Index));
    }
    // The view offers mouse events here before it considers its edit triggers. Answering true for
    // press and double click inside the box, as well as for the release that toggles, keeps a
    // click on the box from opening the title editor.
    bool editorEvent(QEvent* Event, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex& Index) override {
        if (Event->type() != QEvent::MouseButtonRelease && Event->type() != QEvent::MouseButtonPress &&
            Event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton) return false;
        // CheckBoxRect is empty for headers and for the quick-add row at rest, and an empty
        // rectangle contains no point, so those rows need no test of their own.
        if (!FForm.CheckBoxRect(Index, FTree).contains(mouse->position().toPoint())) return false;
        if (Event->type() == QEvent::MouseButtonRelease) FForm.ToggleCheck(FTree, Index);
        return true;
    }

private:
    TToDosSubForm& FForm;
    TToDosSubTree* FTree;
};

} // namespace

// ---- The trees -------------------------------------------------------------------------------

TToDosSubTree::TToDosSubTree(TToDosSubForm& Form, bool AddNewTree, QWidget* Parent)
    : QTreeView(Parent), FForm(&Form), FAddNewTree(AddNewTree) {
    setHeaderHidden(true);
    // Rows differ in height: titles wrap, tags may take a line of their own, and the quick-add
    // copy in the main tree has a height of 0.
    setUniformRowHeights(false);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, mouse moves arrive only while a button is down, and neither tooltips nor
    // the link cursor would work.
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setExpandsOnDoubleClick(false);
    // The pane paints and hits its own expand buttons.
    setItemsExpandable(false);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(false);
}

// visualRect leaves out the indentation, so only its top and height are used and the width becomes
// the viewport's. A row that the view has no place for, such as one under a collapsed parent,
// gives a null rectangle.
QRect TToDosSubTree::RowRect(const QModelIndex& Node) const {
    const QRect item = visualRect(Node);
    if (!item.isValid()) return QRect();
    return QRect(0, item.top(), viewport()->width(), item.height());
}

void TToDosSubTree::ResetRowHeights() {
    // Heights are asked again only here, on the pane's triggers; the rows
    // share one measuring painter meanwhile.
    TToDosSubMeasure measure(this);
    // The former value is put back at the end, so a nested call returns the outer tree's painter.
    // The restorer is declared after the painter and is therefore destroyed first, also when an
    // exception passes, so the shared pointer never outlives what it points at.
    const TToDosSubSharedMeasure outer = SubSharedMeasure;
    SubSharedMeasure = {this, &measure};
    struct TRestore {
        TToDosSubSharedMeasure Outer;
        ~TRestore() { SubSharedMeasure = Outer; }
    } restore{outer};
    doItemsLayout();
}

void TToDosSubTree::mousePressEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    FPressed = indexAt(pos);
    // Called for every press, before the expand button is tested, so the pane hears of presses on
    // empty space too.
    FForm->ToDosVTMouseDown(this, pos);
    // An expand button: the row opens or closes and nothing else happens.
    if (Event->button() == Qt::LeftButton && FPressed.isValid() && model()->hasChildren(FPressed) &&
        !IsGroupHeaderNode(FPressed) && FForm->ExpandButtonRect(FPressed, this).contains(pos)) {
        setExpanded(FPressed, !isExpanded(FPressed));
        return;
    }
    QTreeView::mousePressEvent(Event);
}

void TToDosSubTree::mouseReleaseEvent(QMouseEvent* Event) {
    QTreeView::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton) FForm->ToDosVTClick(this, Event->position().toPoint(), Event->modifiers());
}

void TToDosSubTree::mouseDoubleClickEvent(QMouseEvent* Event) {
    QTreeView::mouseDoubleClickEvent(Event);
    if (Event->button() == Qt::LeftButton) FForm->ToDosVTDblClick(this, Event->position().toPoint());
}

void TToDosSubTree::mouseMoveEvent(QMouseEvent* Event) {
    QTreeView::mouseMoveEvent(Event);
    if (!FAddNewTree) FForm->ToDosVTMouseMove(Event->position().toPoint());
}

void TToDosSubTree::keyPressEvent(QKeyEvent* Event) {
    // The pane sees each key first, and a true answer means it has used the key up. All others
    // keep the view's own navigation and edit keys.
    if (FAddNewTree ? FForm->ToDosAddNewVTKeyDown(Event) : FForm->ToDosVTKeyDown(Event)) {
        Event->accept();
        return;
    }
    QTreeView::keyPressEvent(Event);
}

void TToDosSubTree::focusInEvent(QFocusEvent* Event) {
    QTreeView::focusInEvent(Event);
    if (!FAddNewTree) FForm->ToDosVTEnter();
}

void TToDosSubTree::paintEvent(QPaintEvent* Event) {
    // The base class paints all rows first and has finished with the viewport by the time the
    // second painter opens, so what is drawn here lies on top of them.
    QTreeView::paintEvent(Event);
    QPainter canvas(viewport());
    if (FAddNewTree) FForm->ToDosAddNewVTAfterPaint(canvas);
    else FForm->ToDosVTAfterPaint(canvas);
}

bool TToDosSubTree::viewportEvent(QEvent* Event) {
    if (Event->type() == QEvent::Leave && !FAddNewTree) HideItemHint();
    return QTreeView::viewportEvent(Event);
}

void TToDosSubTree::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    // A row of height 0 is the quick-add copy in the main tree, which must leave no trace.
    if (Option.rect.height() <= 0) return;
    const QRect row(0, Option.rect.top(), viewport()->width(), Option.rect.height());
    if (!IsGroupHeaderNode(Index)) FForm->ToDosVTBeforeCellPaint(*Painter, this, Index, row);
    QStyleOptionViewItem option(Option);
    option.rect = row;
    itemDelegateForIndex(Index)->paint(Painter, option, Index);
    if (!FAddNewTree) FForm->ToDosVTAfterItemPaint(*Painter, Index, row);
}

void TToDosSubTree::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    QTreeView::currentChanged(Current, Previous);
    if (!FAddNewTree) FForm->ToDosVTFocusChanged(Current);
}

void TToDosSubTree::selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) {
    QTreeView::selectionChanged(Selected, Deselected);
    if (!FAddNewTree) FForm->ToDosVTChange();
}

void TToDosSubTree::setSelection(const QRect& Rect, QItemSelectionModel::SelectionFlags Command) {
    // The hidden quick-add copy has no height: keys that land on it must not
    // select the first to-do below it.
    if (!FAddNewTree && IsAddNewNode(currentIndex())) return;
    QTreeView::setSelection(Rect, Command);
}

void TToDosSubTree::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
    QTreeView::closeEditor(Editor, Hint);
    // A quick-add row left untouched rests again.
    if (!FAddNewTree || !model() || model()->rowCount() == 0) return;
    const QModelIndex row = model()->index(0, 0);
    // Only a row in the editing state goes back to rest, and only if its to-do is missing or
    // unmodified. A changed entry keeps its mark and check box until CommitQuickAdd stores it.
    if (NodeMark(row) != nmNewEntryEditing) return;
    TToDo* todo = FForm->ItemOfNode(row);
    if (!todo || !todo->Modified()) {
        model()->setData(row, nmNewEntry, NodeMarkRole);
        // An invalid value removes the check state altogether, which differs from storing
        // Qt::Unchecked as StartQuickAddEdit does.
        model()->setData(row, QVariant(), Qt::CheckStateRole);
    }
}

void TToDosSubForm::BuildTrees() {
    // The models and trees are children of the form. Each model is set before anything touches its
    // tree's selection model, which the view creates in setModel.
    FToDosModel = new QStandardItemModel(this);
    ToDosVT = new TToDosSubTree(*this, false, this);
    ToDosVT->setObjectName(QStringLiteral("ToDosVT"));
    ToDosVT->setModel(FToDosModel);
    ToDosVT->setIndentation(16);
    ToDosVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ToDosVT->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    ToDosVT->setDragEnabled(true);
    ToDosVT->setAcceptDrops(true);
    ToDosVT->setDropIndicatorShown(true);
    ToDosVT->setAutoScroll(false);
    ToDosVT->setItemDelegate(new TToDosSubDelegate(*this, ToDosVT));
    ToDosVT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToDosVT, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        // The menu is prepared for the clicked place before it opens. Pos is in viewport
        // coordinates, hence the mapping for popup.
        ToDoPMPopup(Pos);
        ToDoPM->popup(ToDosVT->viewport()->mapToGlobal(Pos));
    });
    connect(ToDosVT, &QTreeView::expanded, this, [this](const QModelIndex& Node) { ToDosVTExpanded(Node, true); });
    connect(ToDosVT, &QTreeView::collapsed, this, [this](const QModelIndex& Node) { ToDosVTExpanded(Node, false); });

    FAddNewModel = new QStandardItemModel(this);
    ToDosAddNewVT = new TToDosSubTree(*this, true, this);
    ToDosAddNewVT->setObjectName(QStringLiteral("ToDosAddNewVT"));
    ToDosAddNewVT->setModel(FAddNewModel);
    ToDosAddNewVT->setIndentation(0);
    ToDosAddNewVT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no triggers the editor opens only through StartQuickAddEdit, which first puts the row
    // into its editing state. An explicit edit() call is not held back by the triggers.
    ToDosAddNewVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ToDosAddNewVT->setFixedHeight(25);
    ToDosAddNewVT->setItemDelegate(new TToDosSubDelegate(*this, ToDosAddNewVT));
}

// ---- Texts ---------------------------------------------------------------------------------------

QString TToDosSubForm::GetCellText(const QModelIndex& Node, const TToDosSubTree* Tree) {
    const QModelIndex first = Node.siblingAtColumn(0);
    const int mark = NodeMark(first);
    if (mark == nmGroupHeader || (mark >= nmGroupHeaderFirst && mark <= nmGroupHeaderLast)) {
        QString text;
        if (mark == nmGroupHeader) {
            // A day header carries its day as a whole number, so it is compared with today's date
            // cut down to whole days. With today at 45000, 44999 to 45001 get a word in front of
            // the date and all others show the date alone.
            const qint32 day = first.data(Qt::UserRole).toInt();
            const qint32 today = qint32(std::floor(TDateTime::Today().Value()));
            QString before;
            if (day == today - 1) before = GetLangStr(2204);
            else if (day == today) before = GetLangStrItem(1962, 1);
            else if (day == today + 1) before = GetLangStrItem(1962, 2);
            text = FormatDateTime(QStringLiteral("dddd, mmmm d"), TDateTime(day));
            if (!before.isEmpty()) text = before + QStringLiteral(", ") + text;
            int y = 0, m = 0, d = 0, ty = 0;
            // Only the years are compared; month and day are decoded because DecodeDate returns
            // all three. A day in another year gets its year added at the end.
            TDateTime(day).DecodeDate(y, m, d);
            TDateTime::Today().DecodeDate(ty, m, d);
            if (y != ty) text += QStringLiteral(", ") + QString::number(y);
        } else {
            // Sections are numbered from nmGroupHeaderFirst, and that number picks the caption. In
            // date modes 3 and 4 the sections 0 and 8 use the captions 11 and 10 instead; the
            // others keep their own.
            int k = mark - nmGroupHeaderFirst;
            const int dateMode = FView->DateMode();
            if (dateMode == 3 || dateMode == 4) {
                if (k == 0) k = 11;
                else if (k == 8) k = 10;
            }
            text = GetLangStrItem(1962, k);
        }
        // Counts only the direct rows of the collapsed section, not the sub-tasks below them.
        if (!Tree->isExpanded(first)) text += QStringLiteral(" (%1)").arg(Tree->model()->rowCount(first));
        return text.toUpper();
    }
    TToDo* todo = ItemOfNode(Node);
    if (!todo) return QString();
    QString title = todo->TitleHTML();
    // The quick-add row leaves here with its bare title, so neither a period nor a percentage can
    // appear in it.
    if (!ShowDateTime() || mark != nmItem) return title;
    // The due date: a due time of midnight belongs to the day before.
    const TDateTime due = todo->GetDueDate();
    const QString period = FormatPeriodShort(todo->StartTime(), due);
    // A completion of 40 adds a grey "40%". Negative values mean that no progress is set, and 100
    // is left to the check box. The percentage stays even when the period turns out empty below.
    if (todo->Completion() >= 0 && todo->Completion() <= 99)
        title += QStringLiteral("  <font color=\"#888888\">%1%</font>").arg(todo->Completion());
    if (period.trimmed().isEmpty()) return title;
    // The period goes on its own line when it and the title do not fit one.
    const QString oneLine = period + u' ' + title;
    // The height of a single bold "0" stands for one line. If period and title together need more
    // than that at the row's text width, they are split by a line break. Measuring and painting
    // use the same width, so both arrive at the same text.
    TToDosSubMeasure measure(Tree);
    const QRect rect = GetTextRect(Node, Tree);
    const int one = CalcTagTextHeight(measure.Canvas(), QStringLiteral("<b>0</b>"), rect, DT_WORDBREAK);
    const int both = CalcTagTextHeight(measure.Canvas(), oneLine, rect, DT_WORDBREAK);
    return (both > one ? period + QStringLiteral("\r\n") + title : oneLine).trimmed();
}

// ---- Geometry --------------------------------------------------------------------------------------

namespace {

// The row rectangle a node is laid out in; while the view asks for sizes
// the row has no place yet, so the first one is used with the row's width.
QRect SubPaneRowRect(const TToDosSubTree* Tree, const QModelIndex& Node, int DefaultHeight, bool Measuring) {
    // Asking the view for a row's place while it measures rows would ask
    // for the heights being measured.
    if (Measuring) return QRect(0, 0, Tree->viewport()->width(), DefaultHeight);
    // Callers still get a usable rectangle for a row without a place or height: it starts at the
    // top of the viewport and has the default height, so only its width and indentation mean
    // anything.
    const QRect row = Tree->RowRect(Node);
    if (row.isValid() && row.height() > 0) return row;
    return QRect(0, 0, Tree->viewport()->width(), DefaultHeight);
}

} // namespace

QRect TToDosSubForm::CheckBoxRect(const QModelIndex& Node, const TToDosSubTree* Tree) {
    if (!Node.isValid() || SubIsHeader(Node)) return QRect();
    const bool quickAdd = IsAddNewNode(Node.siblingAtColumn(0));
    if (quickAdd && NodeMark(Node.siblingAtColumn(0)) != nmNewEntryEditing) return QRect();
    QRect row = SubPaneRowRect(Tree, Node, FDefaultNodeHeight, FMeasuring);
    if (SubFirstVisible(Tree, Node)) row.setTop(row.top() + 2);
    // In date modes a to-do right under a header sits on level 1 but counts as 0. The maximum
    // keeps a top-level row from falling to -1.
    int level = quickAdd ? 0 : SubTreeLevel(Node) - (FView->DateMode() != 0 ? 1 : 0);
    level = std::max(level, 0);
    const int size = ScaleByDPI(16);
    // When the list shows as a tree, a column for the expand button comes first: level 1 with an
    // indentation of 16 gives 2 * 16 + 6 = 38. In flat mode the level is ignored and the box
    // starts at 6.
    const int left = (ViewMode() != 0 ? (level + 1) * Tree->indentation() : 0) + 6;
    // Centred in the default height instead of the row's real one, so in a tall row the box stays
    // beside the first line. A default height of 24 and a box of 16 leave 4 pixels above it.
    return QRect(left, row.top() + (FDefaultNodeHeight - size) / 2, size, size);
}

// Fills the indentation column just before the check box: on level 1 with an indentation of 16 it
// runs from 22 up to 38, where the box begins. It does not test for children, so painting and
// mousePressEvent do that first.
QRect TToDosSubForm::ExpandButtonRect(const QModelIndex& Node, const TToDosSubTree* Tree) {
    if (!Node.isValid() || ViewMode() == 0 || SubIsHeader(Node)) return QRect();
    QRect row = SubPaneRowRect(Tree, Node, FDefaultNodeHeight, FMeasuring);
    if (SubFirstVisible(Tree, Node)) row.setTop(row.top() + 2);
    const int level = std::max(SubTreeLevel(Node) - (FView->DateMode() != 0 ? 1 : 0), 0);
    return QRect(6 + level * Tree->indentation(), row.top(), Tree->indentation(), FDefaultNodeHeight);
}

QRect TToDosSubForm::HeaderArrowRect(const QModelIndex& Node, const TToDosSubTree* Tree) {
    if (!SubIsHeader(Node)) return QRect();
    const QRect row = SubPaneRowRect(Tree, Node, FDefaultNodeHeight, FMeasuring);
    const int size = ScaleByDPI(16);
    // QRect::bottom() is the last row inside, hence the + 1. Unscaled, a header 28 high with its
    // top at 0 gets an arrow from 15 to 31 across and from 7 to 23 down, just left of the caption
    // that starts at 32.
    return QRect(row.left() + ScaleByDPI(25) - ScaleByDPI(10), row.bottom() + 1 - ScaleByDPI(5) - size, size, size);
}

QRect TToDosSubForm::FollowUpRect(const QModelIndex& Node, const TToDosSubTree* Tree) {
    TToDo* todo = ToDoOfNode(Node);
    if (!todo || todo->FollowUpID() == 0) return QRect();
    const QRect check = CheckBoxRect(Node, Tree);
    QRect row = SubPaneRowRect(Tree, Node, FDefaultNodeHeight, FMeasuring);
    const int top = row.top() + FTopMargin - 1 + 1 + (SubFirstVisible(Tree, Node) ? 2 : 0);
    return QRect(check.right() + 1 + 3, top, SubImageWidth(TMainImageList::TableIL), SubImageHeight(TMainImageList::TableIL));
}

// Cuts the prompt to the width of the text rectangle with an ellipsis; a rectangle narrower than
// nothing counts as 0.
QString TToDosSubForm::QuickAddPromptText(const QModelIndex& Node, const TToDosSubTree* Tree) {
    const QFontMetrics metrics(Tree->font(), Tree);
    return metrics.elidedText(GetLangStr(1900), Qt::ElideRight, std::max(GetTextRect(Node, Tree).width(), 0));
}

QRect TToDosSubForm::GetTextRect(const QModelIndex& Node, const TToDosSubTree* Tree) {
    // Start from the row's rectangle, ending a little before the right edge; the first visible
    // row sits 2 pixels lower.
    QRect r = SubPaneRowRect(Tree, Node, FDefaultNodeHeight, FMeasuring);
    // The setters used from here on move one edge and keep the opposite one, so each icon or badge
    // simply eats into the remaining text width.
    r.setRight(Tree->viewport()->width() - 6);
    if (SubFirstVisible(Tree, Node)) r.setTop(r.top() + 2);
    // The quick-add row is never indented; in date modes the day headers take the top level,
    // so to-dos sit one level less deep.
    const bool quickAdd = IsAddNewNode(Node.siblingAtColumn(0));
    const int dateMode = FView->DateMode();
    int level = quickAdd ? 0 : std::max(SubTreeLevel(Node) - (dateMode != 0 ? 1 : 0), 0);
    // Skip the 16-pixel check box and, when the list shows as a tree, the indentation and the expand button.
    const int check = ScaleByDPI(16);
    // Adds up to the end of the check box plus 5 pixels. On level 1 in tree mode that is 16 + 32 +
    // 11 = 59 with the box ending at 54; in flat mode it is 27 with the box ending at 22.
    r.setLeft(r.left() + (ViewMode() != 0 ? check + (level + 1) * Tree->indentation() : check) + 5 + 6);
    // Make room for the follow-up flag and the priority icon in front of the title.
    TToDo* todo = ItemOfNode(Node);
    if (todo && todo->FollowUpID() != 0) r.setLeft(r.left() + SubImageWidth(TMainImageList::ButtonsIL) + 1);
    if (todo && todo->Priority() != 0) r.setLeft(r.left() + SubImageWidth(TMainImageList::TableIL) + 1);
    // The quick-add row has none of the other icons; it only gets a little extra height for its editor.
    if (quickAdd) {
        r.setBottom(r.bottom() + ScaleByDPI(2));
        r.setTop(r.top() + FTopMargin - 1);
        return r;
    }
    // The access icon goes on the left; the category mark and the repeat icon on the right.
    if (todo) {
        if (todo->GetAccessImageIndex(true) >= 0) r.setLeft(r.left() + SubImageWidth(TMainImageList::TableIL));
        const int displCat = Settings::ToDos::DisplCat;
        if ((displCat == 1 || displCat == 3) && todo->Category().idCategory() != 0) r.setRight(r.right() - 16);
        if (SubRepeatImage(FRepeatImages, *todo) != 255)
            r.setRight(r.right() - SubImageWidth(TMainImageList::TableIL) - 4);
    }
    r.setTop(r.top() + FTopMargin - 1);
    // Leave room on the right for the sub-task count badges: the total, and the completed count
    // when completed to-dos are shown outside date mode.
    if (todo && Settings::ToDos::ShowSubCount && Tree == ToDosVT) {
        // Only the main tree shows badges, and a to-do without sub-tasks keeps the full width.
        const int c = CountChildren(ToDosVT, Node, false);
        if (c > 0) {
            const QFontMetrics metrics(SubBadgeFont(Tree, 10, 0), Tree);
            // -1 means that there is no badge for completed sub-tasks. A count of 0 is still
            // shown, so the test below is >= 0.
            const int d = dateMode != 0 || FView->HideCompleted() ? -1 : CountChildren(ToDosVT, Node, true);
            if (d >= 0) r.setRight(r.right() - SubBadgeWidth(metrics, d) - 6);
            r.setRight(r.right() - SubBadgeWidth(metrics, c) - 10);
        }
    }
    return r;
}

// Works from the cell rectangle it is given, so painting and hovering get the same badges for the
// same row. Without sub-tasks, or for a row that is no to-do, both rectangles stay empty and
// callers test them with isValid().
void TToDosSubForm::BadgeRects(const QModelIndex& Node, const QRect& CellRect, QRect& Done, QRect& Total,
                               int& DoneCount, int& TotalCount) {
    Done = Total = QRect();
    DoneCount = -1;
    TotalCount = Settings::ToDos::ShowSubCount ? CountChildren(ToDosVT, Node, false) : 0;
    TToDo* todo = ToDoOfNode(Node);
    if (!todo || TotalCount <= 0) return;
    if (FView->DateMode() == 0 && !FView->HideCompleted()) DoneCount = CountChildren(ToDosVT, Node, true);
    const QFontMetrics metrics(SubBadgeFont(ToDosVT, 0, ToDosVT->font().pointSize() - 2), ToDosVT);
    // The edge after the category square and the repeat image.
    int edge = CellRect.right() - 6;
    const int displCat = Settings::ToDos::DisplCat;
    if ((displCat == 1 || displCat == 3) && todo->Category().idCategory() != 0) edge -= 16;
    if (SubRepeatImage(FRepeatImages, *todo) != 255) edge -= SubImageWidth(TMainImageList::TableIL) + 4;
    int bottom = CellRect.bottom() - 4;
    // When the tags have a line of their own at the bottom, the badges move up by one text line.
    // The + 2 allows for the first visible row, which is 2 pixels higher even with a single line.
    const bool tagsOwnLine = !todo->TagsRaw().isEmpty() && CellRect.height() > FDefaultNodeHeight + 2 &&
                             !(FTodayVariant ? bool(Settings::Options::TodayToDosHideTags)
                                             : bool(Settings::Options::TasksToDosHideTags));
    if (tagsOwnLine) bottom -= SubRowTextHeight(ToDosVT);
    // Badges are placed from right to left. With an edge of 200 and a badge width of 12, the first
    // runs from 182 to 197, and 182 becomes the edge for the next. The completed count therefore
    // stands right of the total.
    const auto badge = [&](int Number) {
        const int left = edge - SubBadgeWidth(metrics, Number) - 6;
        return QRect(QPoint(left, bottom - metrics.height() - 4), QPoint(edge - 3, bottom));
    };
    if (DoneCount >= 0) {
        Done = badge(DoneCount);
        edge = Done.left();
    }
    Total = badge(TotalCount);
}

// The width the view is told for a row, always at least 1. FMeasuring goes back to its former
// value, not to false, so a call made within another measurement does not end that one too early.
int TToDosSubForm::ToDosVTGetNodeWidth(const TToDosSubTree* Tree, const QModelIndex& Node) {
    if (SubIsHeader(Node)) return Tree->viewport()->width();
    const bool measuring = FMeasuring;
    FMeasuring = true;
    const int width = std::max(GetTextRect(Node, Tree).width() - 6, 1);
    FMeasuring = measuring;
    return width;
}

// The way into MeasureRow. Without FMeasuring set around it, the text rectangle would be taken
// from visualRect and ask for the very height being worked out.
int TToDosSubForm::ToDosVTMeasureItem(const TToDosSubTree* Tree, const QModelIndex& Node) {
    const bool measuring = FMeasuring;
    FMeasuring = true;
    const int height = MeasureRow(Tree, Node);
    FMeasuring = measuring;
    return height;
}

int TToDosSubForm::MeasureRow(const TToDosSubTree* Tree, const QModelIndex& Node) {
    const int defaultHeight = FDefaultNodeHeight;
    const bool first = SubFirstVisible(Tree, Node);
    int height = defaultHeight;
    if (SubIsHeader(Node)) {
        // The 2 pixels for the first visible row come on top at the end. With a default of 24, a
        // header in row 0 gets 30, a header right below the hidden quick-add copy 28, and later
        // headers 26.
        height = defaultHeight + (Node.row() == 0 ? 4 : 2);
    } else if (IsAddNewNode(Node.siblingAtColumn(0))) {
        // The copy in the main tree has no height at all and returns before the extra for the
        // first row could be added.
        if (!Tree->IsAddNewTree()) return 0;
        height = defaultHeight + ScaleByDPI(4) + 3;
    } else if (TToDo* todo = ToDoOfNode(Node)) {
        const QRect rect = GetTextRect(Node, Tree);
        QString text = GetCellText(Node, Tree);
        // An empty title is measured as one digit, so the row keeps at least the height of a line.
        if (text.trimmed().isEmpty()) text = QStringLiteral("0");
        const bool tagsShown = !(FTodayVariant ? bool(Settings::Options::TodayToDosHideTags)
                                               : bool(Settings::Options::TasksToDosHideTags));
        // Hidden tags count as no tags. As the string is part of the cache comparison below,
        // switching the tags on or off makes the row be measured again.
        const QString tags = tagsShown ? todo->TagsRaw() : QString();
        // A row measured before with the same text, place and tags keeps its
        // height: the pane loads again on every module switch.
        if (Tree->font() != FHeightFont || defaultHeight != FHeightDefault || FTopMargin != FHeightMargin ||
            FHeights.size() > 50000) {
            // None of these are part of a single entry, so a change in any of them makes all known
            // heights worthless. The size limit keeps entries of to-dos that no longer exist from
            // piling up.
            FHeights.clear();
            FHeightFont = Tree->font();
            FHeightDefault = defaultHeight;
            FHeightMargin = FTopMargin;
        }
        // Entries are keyed by object address, which another to-do may get later; comparing size,
        // text and tags sorts that case out. The reference is written to at the end of the branch,
        // so nothing in between may clear FHeights.
        TMeasuredRow& known = FHeights[todo];
        if (known.Height >= 0 && known.Size == rect.size() && known.Text == text && known.Tags == tags) {
            height = known.Height;
        } else {
            std::optional<TToDosSubMeasure> own;
            // The shared painter is used only for the tree it was made for and while its font
            // still matches. Otherwise the row makes its own, which is declared before the
            // restorer below and so outlives it.
            const bool shared = SubSharedMeasure.Tree == Tree && SubSharedMeasure.Measure &&
                                SubSharedMeasure.Measure->Canvas().font() == Tree->font();
            QPainter& canvas = shared ? SubSharedMeasure.Measure->Canvas() : own.emplace(Tree).Canvas();
            // Each row starts from the painter's first state.
            canvas.save();
            struct TCanvasRestore {
                QPainter& P;
                ~TCanvasRestore() { P.restore(); }
            } canvasRestore{canvas};
            // With a default of 24 and a margin of 4, a text of 15 needs 23 and becomes 24, while
            // one of 30 needs 38. In the FTodayVariant pane the taller row gets 3 more, so 41.
            height = std::max(CalcTagTextHeight(canvas, text, rect, DT_WORDBREAK) + 2 * FTopMargin, defaultHeight);
            if (FTodayVariant && height > defaultHeight) height += 3;
            if (!tags.isEmpty()) {
                const int line = SubRowTextHeight(Tree) + ScaleByDPI(4);
                // A title of several lines always gets an extra line for its tags.
                if (height > defaultHeight + 2) {
                    height += line;
                } else {
                    // A single-line title shares its line with the tags as long as both fit side
                    // by side. In a rectangle 200 wide, a title of 150 and tags of 60 make 210, so
                    // the row grows by a line. Both calls here only measure.
                    const int textWidth = DrawTagText(canvas, text, rect, DT_SINGLELINE | DT_CALCRECT);
                    const int chips = DrawTagChips(canvas, rect, todo->GetTags(), false, QString(), true, false);
                    if (textWidth + chips > rect.width()) height += line;
                }
            }
            // Stored without the 2 pixels of the first visible row, because the same to-do may
            // stand in another place after the next load.
            known = {rect.size(), text, tags, height};
        }
    }
    if (first) height += 2;
    return height;
}

// ---- Painting ----------------------------------------------------------------------------------

void TToDosSubForm::ToDosVTBeforeCellPaint(QPainter& Canvas, const TToDosSubTree* Tree, const QModelIndex& Node,
                                           const QRect& CellRect) {
    QRect r = CellRect.adjusted(4, 0, -4, 0);
    const bool alternate = FTodayVariant ? bool(Settings::Options::TodayToDosShowAlternateLines)
                                         : bool(Settings::Options::TasksToDosShowAlternateLines);
    PaintTreeCellBackground(Tree, Canvas, Node, 0, r, alternate, clNone, false, false, false);
    const bool selected = Tree->selectionModel() && Tree->selectionModel()->isSelected(Node);
    TToDo* todo = ToDoOfNode(Node);
    if (selected && Tree->hasFocus()) Canvas.fillRect(r, ToQColor(clHighlight));
    else if (IsAddNewNode(Node.siblingAtColumn(0))) Canvas.fillRect(r, ToQColor(clWindow));
    else if (todo && Settings::ToDos::DisplCat == 0 && todo->Category().idCategory() != 0)
        Canvas.fillRect(r.adjusted(0, 1, 0, -1), ToQColor(TColor(todo->Color())));
}

// The first rule that fits wins: completed, highlighted, overdue, category background, then the
// normal text colour. A completed to-do past its due time is therefore grey, not in the overdue
// colour.
QColor TToDosSubForm::ToDoFontColor(TToDo& Item, bool Checked, bool Highlighted) {
    if (Checked) return ToQColor(clGray);
    if (Highlighted) return ToQColor(clHighlightText);
    const TDateTime due = Item.EndTime();
    const TColor overdue = Settings::ToDos::OverdueColor;
    // A due value of 0 means that there is no due date, and an overdue colour of clNone switches
    // this marking off.
    if (due.Value() != 0 && due.Value() < TDateTime::Now().Value() && overdue != clNone) {
        TColor font = overdue;
        if (overdue == clDefault) font = UsesDarkStyle() ? TColor(0x8E8EFF) : clRed;
        // Readable on the row's own colour.
        const TColor back = Item.Color() == qint32(clNone) ? clWindow : TColor(Item.Color());
        // When text and background fall on the same side of 0.5, the text becomes plain black or
        // white. A background of 0.9 with a font of 0.7 gives black, while a font of 0.3 keeps its
        // colour.
        const double b = Luminance(back), f = Luminance(font);
        if (b >= 0.5 && f >= 0.5) font = clBlack;
        else if (b < 0.5 && f < 0.5) font = clWhite;
        return ToQColor(font);
    }
    if (Settings::ToDos::DisplCat == 0 && Item.Category().idCategory() != 0) {
        // The category colour is the row's background here. A dark one needs white text in either
        // style. A light one needs black only in the dark style; in the light style the normal
        // text colour at the end serves.
        const double l = Luminance(TColor(Item.Color()));
        if (UsesDarkStyle() && l >= 0.5) return ToQColor(clBlack);
        if (l < 0.5) return ToQColor(clWhite);
    }
    return ToQColor(clWindowText);
}

void TToDosSubForm::ToDosVTDrawNode(QPainter& Canvas, const TToDosSubTree* Tree, const QModelIndex& Node,
                                    const QRect& CellRect) {
    // Every way out of this method must restore the painter, as the same one goes on to the next
    // row.
    Canvas.save();
    const QModelIndex first = Node.siblingAtColumn(0);
    const bool highlighted = Tree->selectionModel() && Tree->selectionModel()->isSelected(Node) && Tree->hasFocus();
    // Headers: bold caption at the bottom with the arrow left of it.
    if (SubIsHeader(Node)) {
        QFont f = Tree->font();
        if (f.family() == u"Segoe UI") f.setFamily(QStringLiteral("Segoe UI Semibold"));
        else f.setBold(true);
        Canvas.setFont(f);
        Canvas.fillRect(CellRect, ToQColor(clWindow));
        Canvas.setPen(ToQColor(clWindowText));
        const QRect text = CellRect.adjusted(32, 0, -5, 0);
        Canvas.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, GetCellText(Node, Tree));
        const QRect arrow = HeaderArrowRect(Node, Tree);
        const QPoint mouse = Tree->viewport()->mapFromGlobal(QCursor::pos());
        const bool hot = arrow.contains(mouse) && Tree->viewport()->underMouse();
        const bool expanded = Tree->isExpanded(first);
        const TImageList* arrows = MainImageList(TMainImageList::TreeArrowsIL);
        if (arrows && arrows->Count() >= 2) {
            DrawImageAdaptive(Canvas, arrows, expanded ? 1 : 0, arrow.left(), arrow.top());
        } else {
            Canvas.setPen(ToQColor(hot ? clHighlight : clGrayText));
            const QPoint c = arrow.center();
            QPolygon p;
            if (expanded) p << QPoint(c.x() - 4, c.y() - 2) << QPoint(c.x() + 4, c.y() - 2) << QPoint(c.x(), c.y() + 3);
            else p << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() - 2, c.y() + 4) << QPoint(c.x() + 3, c.y());
            Canvas.setBrush(Canvas.pen().color());
            Canvas.drawPolygon(p);
        }
        Canvas.restore();
        return;
    }
    TToDo* todo = ItemOfNode(Node);
    const int mark = NodeMark(first);
    // The quick-add row at rest shows its prompt.
    if (mark == nmNewEntry) {
        QRect r = GetTextRect(Node, Tree);
        Canvas.setPen(ToQColor(clWindowText));
        Canvas.setFont(Tree->font());
        Canvas.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QuickAddPromptText(Node, Tree));
        Canvas.restore();
        return;
    }
    if (!todo) {
        Canvas.restore();
        return;
    }
    // The state comes from the model, not from the to-do's completion, so the box shows a toggle
    // as soon as ToggleCheck has set it.
    const Qt::CheckState state = Qt::CheckState(first.data(Qt::CheckStateRole).toInt());
    const bool checked = state == Qt::Checked;
    QFont f = Tree->font();
    f.setStrikeOut(checked && !UIValues::ToDos::DontStrike);
    Canvas.setFont(f);
    const QColor color = ToDoFontColor(*todo, checked, highlighted);
    Canvas.setPen(color);
    // The check box, in the rectangle that takes its clicks.
    const QRect box = CheckBoxRect(Node, Tree);
    if (box.isValid()) {
        QStyleOptionButton option;
        option.rect = box;
        option.state = QStyle::State_Enabled;
        if (todo->GetReadOnly() && mark == nmItem) option.state &= ~QStyle::State_Enabled;
        option.state |= state == Qt::Checked ? QStyle::State_On
                        : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                        : QStyle::State_Off;
        Tree->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &Canvas, Tree);
    }
    // The expand button of a to-do with rows below.
    if (Tree->model()->hasChildren(first)) {
        const QRect button = ExpandButtonRect(Node, Tree);
        const TImageList* arrows = MainImageList(TMainImageList::TreeArrowsIL);
        // Without at least two arrow images the style draws its own branch indicator, in the same
        // rectangle that mousePressEvent tests.
        if (button.isValid() && arrows && arrows->Count() >= 2) {
            DrawImageAdaptive(Canvas, arrows, Tree->isExpanded(first) ? 1 : 0,
                              button.left() + (button.width() - arrows->Width()) / 2,
                              button.top() + (button.height() - arrows->Height()) / 2);
        } else if (button.isValid()) {
            QStyleOption option;
            option.rect = button;
            option.state = QStyle::State_Children | QStyle::State_Item;
            if (Tree->isExpanded(first)) option.state |= QStyle::State_Open;
            Tree->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &Canvas, Tree);
        }
    }
    // Images left of the text, vertically centred in the default row height.
    const TImageList* table = MainImageList(TMainImageList::TableIL);
    QRect rowTop = CellRect;
    if (SubFirstVisible(Tree, Node)) rowTop.setTop(rowTop.top() + 2);
    const int imageY = rowTop.top() + (FDefaultNodeHeight - SubImageHeight(TMainImageList::TableIL)) / 2;
    // A row without a check box gets its images where they would start behind a box in flat mode:
    // 6 pixels, the width of a box, then 3 more.
    int x = (box.isValid() ? box.right() + 1 : CellRect.left() + 6 + ScaleByDPI(16)) + 3;
    if (todo->FollowUpID() != 0) {
        if (table) DrawImageAdaptive(Canvas, table, checked ? 45 : 44, x, imageY, !highlighted);
        x += SubImageWidth(TMainImageList::ButtonsIL) + 1;
    }
    if (todo->Priority() != 0) {
        if (table) DrawImageAdaptive(Canvas, table, PriorityImageIndex(todo->Priority()), x, imageY, !highlighted);
        x += SubImageWidth(TMainImageList::TableIL) + 1;
    }
    const int access = todo->GetAccessImageIndex(true);
    if (access >= 0 && table) DrawImageAdaptive(Canvas, table, access, x + 2, imageY, !highlighted);
    // The text; the last line belongs to the tags when they have their own.
    QRect text = GetTextRect(Node, Tree);
    const bool tagsShown = mark == nmItem && !todo->TagsRaw().isEmpty() &&
                           !(FTodayVariant ? bool(Settings::Options::TodayToDosHideTags)
                                           : bool(Settings::Options::TasksToDosHideTags));
    // The 2 pixels allowed here keep a single-line first row from passing as tall. For a tall row
    // the text gives up its last line to the tags.
    const bool tall = CellRect.height() > FDefaultNodeHeight + 2;
    if (tagsShown && tall) text.setBottom(text.bottom() - SubRowTextHeight(Tree));
    const QString words = SearchText().trimmed();
    DrawHighlightedTagText(Canvas, GetCellText(Node, Tree), text, DT_WORDBREAK, words);
    // From the right end inwards: category square, repeat image, badges.
    int edge = CellRect.right() - 6;
    // These deductions are the same as in BadgeRects and in the right edge of GetTextRect. A
    // changed width has to be changed in all three, or title, images and badges overlap.
    const int displCat = Settings::ToDos::DisplCat;
    if ((displCat == 1 || displCat == 3) && todo->Category().idCategory() != 0) {
        DrawColorSquare(Canvas, edge - 15, rowTop.top() + (FDefaultNodeHeight - 13) / 2, 13, TColor(todo->Color()));
        edge -= 16;
    }
    if (const int repeat = SubRepeatImage(FRepeatImages, *todo); repeat != 255) {
        if (table) DrawImageAdaptive(Canvas, table, repeat, edge - table->Width() - 2, imageY, !highlighted);
        edge -= SubImageWidth(TMainImageList::TableIL) + 4;
    }
    if (Tree == ToDosVT) {
        QRect done, total;
        int d = -1, c = 0;
        BadgeRects(Node, CellRect, done, total, d, c);
        if (total.isValid()) {
            Canvas.save();
            Canvas.setFont(SubBadgeFont(Tree, 0, Tree->font().pointSize() - 2));
            const bool dark = UsesDarkStyle();
            // Both badges take the first colour of the pair when every sub-task is completed. If
            // completed ones are not counted, d is -1 and cannot equal c, which is above 0
            // whenever the total is shown.
            const QColor brush = ToQColor(TColor(d == c ? (dark ? 0x508D4D : 0x4B8F35) : (dark ? 0x505050 : 0x747779)));
            for (const auto& [rect, n] : {std::pair{done, d}, std::pair{total, c}}) {
                if (!rect.isValid()) continue;
                Canvas.fillRect(rect, brush);
                Canvas.setPen(ToQColor(highlighted ? clHighlightText : clWindowText));
                Canvas.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, QString::number(n));
            }
            Canvas.restore();
        }
    }
    if (tagsShown) {
        Canvas.setFont(Tree->font());
        // In a tall row the chips use a band of the default height at the bottom, which starts at
        // the text's left edge but may run on below the images and badges at the right. In a
        // single-line row they have to stay within the text rectangle.
        if (tall) {
            const QRect chips(QPoint(text.left(), CellRect.bottom() - FDefaultNodeHeight),
                              QPoint(CellRect.right() - 6, CellRect.bottom()));
            DrawTagChips(Canvas, chips, todo->GetTags(), false, words, false, false);
        } else {
            const QRect chips(QPoint(text.left(), rowTop.top()), QPoint(text.right(), rowTop.top() + FDefaultNodeHeight));
            DrawTagChips(Canvas, chips, todo->GetTags(), true, words, false, false);
        }
    }
    Canvas.restore();
}

void TToDosSubForm::ToDosVTAfterItemPaint(QPainter& Canvas, const QModelIndex& Node, const QRect& ItemRect) {
    // Headers and the quick-add copy get neither a grid line nor a focus frame.
    if (!ToDoOfNode(Node)) return;
    QRect r = ItemRect.adjusted(4, 0, -4, 0);
    if (SubFirstVisible(ToDosVT, Node)) r.setTop(r.top() + 2);
    const bool grid = FTodayVariant ? bool(Settings::Options::TodayToDosShowGridLines)
                                    : bool(Settings::Options::TasksToDosShowGridLines);
    if (grid) {
        Canvas.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ToQColor(Settings::Options::GridLinesColor));
        // The frame drawn next ends above the grid line instead of covering it.
        r.setBottom(r.bottom() - 1);
    }
    if (ToDosVT->hasFocus() && Node.siblingAtColumn(0) == ToDosVT->currentIndex().siblingAtColumn(0)) {
        Canvas.save();
        QPen pen(ToQColor(clHighlightText));
        pen.setStyle(Qt::DotLine);
        Canvas.setPen(pen);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(r.adjusted(0, 0, -1, 0));
        Canvas.restore();
    }
}

void TToDosSubForm::ToDosVTAfterPaint(QPainter& Canvas) {
    // The message appears only when a search is active and leaves nothing to show; an empty list
    // without a search stays blank.
    if (SearchText().trimmed().isEmpty() || !GetDisplayed().isEmpty()) return;
    const QRect r(QPoint(ScaleByDPI(10), ScaleByDPI(20)),
                  QPoint(ToDosVT->viewport()->width() - ScaleByDPI(10), ToDosVT->viewport()->height()));
    Canvas.save();
    Canvas.setPen(ToQColor(clGrayText));
    Canvas.setBackground(ToQColor(clWindow));
    Canvas.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, GetLangStr(8843));
    Canvas.restore();
}

void TToDosSubForm::ToDosAddNewVTAfterPaint(QPainter& Canvas) {
    const int width = ToDosAddNewVT->viewport()->width();
    // A single line near the lower edge of the quick-add tree, inset by 4 pixels like the grid
    // lines of the main tree.
    const int y = ToDosAddNewVT->viewport()->height() - ScaleByDPI(2) - 1;
    Canvas.fillRect(QRect(4, y, std::max(width - 8, 0), 1), ToQColor(Settings::Options::GridLinesColor));
}

// ---- Hovering and tooltips -----------------------------------------------------------------------

void TToDosSubForm::ClearHintCaches() {
    FHintStamp.clear();
    FHintText.clear();
    FHintURL.clear();
    FHintURLText.clear();
}

QString TToDosSubForm::GetLinkHintText(const QString& Link) {
    // Only the last link is remembered, which is enough because moving the pointer over one link
    // asks for the same text again and again. An empty answer for want of a database is kept too,
    // until another link or a clearing of the cache.
    if (Link == FHintURL) return FHintURLText;
    TDatabase* db = MainDatabase();
    FHintURL = Link;
    FHintURLText = db ? GetItemLinkText(*db, Link) : QString();
    return FHintURLText;
}

QString TToDosSubForm::GetItemHintText(TToDo& Item) {
    // Address, id and time of change together name one state of one to-do. Seventeen significant
    // digits reproduce a double exactly, so even the smallest change of the time gives a new stamp
    // and the text is built again.
    const QString stamp = QStringLiteral("%1:%2:%3")
                              .arg(quintptr(&Item))
                              .arg(Item.idItem())
                              .arg(Item.LastChanged().Value(), 0, 'g', 17);
    if (stamp == FHintStamp) return FHintText;
    FHintStamp = stamp;
    FHintText = Item.GetFullText();
    return FHintText;
}

QString TToDosSubForm::TitleLinkAt(const QModelIndex& Node, const QPoint& Pos) {
    if (!ToDoOfNode(Node)) return QString();
    TToDosSubMeasure measure(ToDosVT);
    return TagTextURLAt(measure.Canvas(), GetCellText(Node, ToDosVT), GetTextRect(Node, ToDosVT), DT_WORDBREAK,
                        Pos.x(), Pos.y());
}

void TToDosSubForm::ToDosVTMouseMove(const QPoint& Pos) {
    const QModelIndex node = ToDosVT->indexAt(Pos);
    TToDo* todo = ToDoOfNode(node);
    if (!todo) {
        ToDosVT->viewport()->unsetCursor();
        HideItemHint();
        // Clearing the stamp and the link makes the next hover build its text again instead of
        // reusing the last one.
        FHintStamp.clear();
        FHintURL.clear();
        // A header's arrow may turn hot or cold.
        if (SubIsHeader(node)) ToDosVT->viewport()->update(ToDosVT->RowRect(node));
        return;
    }
    const QPoint screen = ToDosVT->viewport()->mapToGlobal(Pos) + QPoint(8, 16);
    QRect done, total;
    int d = -1, c = 0;
    // The badges are tested before the title, and a hit ends the method, so the pointer over a
    // badge shows neither the link's nor the to-do's tooltip.
    BadgeRects(node, ToDosVT->RowRect(node), done, total, d, c);
    if (done.isValid() && done.contains(Pos)) {
        ShowItemHint(screen, GetLangStr(972));
        return;
    }
    if (total.isValid() && total.contains(Pos)) {
        ShowItemHint(screen, GetLangStr(971));
        return;
    }
    const QString link = TitleLinkAt(node, QPoint(Pos.x(), Pos.y() - 4));
    const QRect text = GetTextRect(node, ToDosVT);
    // A link gets the hand. Left of the title, over check box and images, the normal cursor
    // returns, and over the title CanEditNode supplies the cursor.
    if (!link.isEmpty()) ToDosVT->viewport()->setCursor(Qt::PointingHandCursor);
    else if (Pos.x() < text.left()) ToDosVT->viewport()->unsetCursor();
    else ToDosVT->viewport()->setCursor(CanEditNode(ToDosVT, node, 0));
    if (Settings::Options::DisableTooltips) return;
    TDatabase* db = MainDatabase();
    QString hint;
    // Only a link to an item of this database shows the text of its target. With any other link
    // the tooltip describes the to-do itself.
    if (!link.isEmpty() && IsItemLink(link) && db && IsItemLinkOfDatabase(link, *db)) hint = GetLinkHintText(link);
    else hint = GetItemHintText(*todo);
    ShowItemHint(screen, hint);
}

// ---- Clicks ------------------------------------------------------------------------------------------

void TToDosSubForm::ToDosVTMouseDown(TToDosSubTree* Tree, const QPoint& Pos) {
    // A press on empty space below the rows drops the remembered selection.
    if (Tree == ToDosVT && !ToDosVT->indexAt(Pos).isValid()) FSelectedID.clear();
}

void TToDosSubForm::StartQuickAddEdit() {
    if (FAddNewModel->rowCount() == 0) return;
    const QModelIndex row = FAddNewModel->index(0, 0);
    // The test keeps a second call, say from another click while typing, from setting the check
    // box back to unchecked.
    if (NodeMark(row) != nmNewEntryEditing) {
        FAddNewModel->setData(row, nmNewEntryEditing, NodeMarkRole);
        FAddNewModel->setData(row, int(Qt::Unchecked), Qt::CheckStateRole);
        // A template's to-do is stored even when the title stays as it is.
        if (FAddNewIsFromTemplate)
            if (TToDo* todo = ItemOfNode(row)) todo->SetModified(true);
    }
    // The mark is already set at this point, because CheckBoxRect shows a box for this row only in
    // its editing state. Focus and current row come before edit() opens the editor.
    ToDosAddNewVT->setFocus();
    ToDosAddNewVT->setCurrentIndex(row);
    ToDosAddNewVT->viewport()->update();
    ToDosAddNewVT->edit(row);
}

void TToDosSubForm::ToDosVTClick(TToDosSubTree* Tree, const QPoint& Pos, Qt::KeyboardModifiers Shift) {
    const QModelIndex node = Tree->indexAt(Pos);
    // A click on the quick-add row, outside its check box, starts typing a new to-do.
    if (Tree == ToDosAddNewVT) {
        if (IsAddNewNode(node) && !CheckBoxRect(node, Tree).contains(Pos)) StartQuickAddEdit();
        return;
    }
    // A click anywhere else stores a pending quick-add entry first.
    CommitQuickAdd();
    // Ignore a click that comes right after a check box was toggled.
    if (ShellTickCount() - LastCheckTick < SubClickGuard) return;
    TToDo* todo = ToDoOfNode(node);
    // Alt+click shows the to-do in the tasks module.
    if (Shift & Qt::AltModifier) {
        if (!todo) return;
        // GoToItemMIClick is given no node, so the clicked row is made the current and only
        // selected one first.
        ToDosVT->selectionModel()->setCurrentIndex(node,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        GoToItemMIClick();
        return;
    }
    // On a header only the arrow reacts: it folds or unfolds the section.
    if (SubIsHeader(node)) {
        if (HeaderArrowRect(node, Tree).contains(Pos)) ToDosVT->setExpanded(node, !ToDosVT->isExpanded(node));
        return;
    }
    if (!todo) return;
    // A click on the follow-up flag deletes the to-do outright, cancelling any edit in progress.
    if (FollowUpRect(node, Tree).contains(Pos)) {
        // The open editor may belong to the row that is about to go, so it is cancelled without
        // storing its text before the row is removed.
        if (ToDosVT->Editing())
            if (auto* delegate = dynamic_cast<TVTEditDelegate*>(ToDosVT->itemDelegate()))
                if (TVTCustomEditor* editor = delegate->CurrentEditor()) delegate->CancelEdit(editor);
        TToDoList& todos = FView->ToDos();
        // The position is looked up before anything is removed. The row then goes before its
        // to-do, since painting and hit tests reach the object through the row. A to-do that the
        // list does not know loses only its row.
        const qsizetype at = todos.IndexOfItem(todo->idItem());
        FToDosModel->removeRow(node.row(), node.parent());
        if (at >= 0) todos.DeleteItem(todo, false, false);
        return;
    }
    // Otherwise open the link under the pointer in the title, if any; a dead link may be removed from it.
    const QString link = TitleLinkAt(node, Pos);
    if (link.isEmpty()) return;
    try {
        // A set hook replaces the normal opening altogether. A plain failure is only logged; a
        // dead link arrives as the exception below.
        if (!(OpenLinkHook ? OpenLinkHook(link) : OpenLink(link, QString(), true)))
            AddLog(QStringLiteral("The link of to-do %1 could not be opened: %2").arg(todo->idItem()).arg(link));
    } catch (const EDeadLinkDecision& Decision) {
        // If the answer is to remove the link, it is taken out of the title, and only a title that
        // really changed is stored and loaded again. Otherwise the to-do stays as it is.
        if (!Decision.Remove()) return;
        QString markup = todo->TitleHTML();
        if (ReplaceLinkText(markup, link)) {
            todo->SetTitleHTML(markup);
            todo->Store(false);
            LoadItems(QString());
        }
    }
}

void TToDosSubForm::ToDosVTDblClick(TToDosSubTree* Tree, const QPoint& Pos) {
    const QModelIndex node = Tree->indexAt(Pos);
    if (IsAddNewNode(node)) {
        // Opening waits for the timer, so this mouse event is over before the editor takes the
        // focus. The handler stops the timer first, which makes it fire once per start.
        EditAddNewTimer->start();
        return;
    }
    if (Tree != ToDosVT) return;
    if (SubIsHeader(node)) {
        ToDosVT->setExpanded(node, !ToDosVT->isExpanded(node));
        return;
    }
    const quint64 now = ShellTickCount();
    if (now - LastCheckTick <= SubDblClickGuard) return;
    LastCheckTick = now;
    if (CheckBoxRect(node, Tree).contains(Pos)) return;
    if (ToDoOfNode(node)) {
        EditMIClick();
    } else if (!node.isValid()) {
        // A double click on empty space adds a to-do, but only when the shown list is found and
        // can be written to. The cast leaves a missing list null, which the next line tests.
        auto* list = static_cast<TTreeInfo*>(FLists->FindItem(ShownListID()));
        if (list && !list->GetReadOnly()) AddMIClick();
    }
}

void TToDosSubForm::EditAddNewTimerTimer() {
    EditAddNewTimer->stop();
    StartQuickAddEdit();
}

void TToDosSubForm::GrCollapseExpand(bool Expand) {
    // Painting is held back so that the tree is drawn once instead of after each header. Only
    // top-level headers change, and to-dos with sub-tasks keep their state.
    ToDosVT->setUpdatesEnabled(false);
    for (int r = 0; r < FToDosModel->rowCount(); ++r) {
        const QModelIndex row = FToDosModel->index(r, 0);
        if (IsGroupHeaderNode(row)) ToDosVT->setExpanded(row, Expand);
    }
    ToDosVT->setUpdatesEnabled(true);
}

// ---- Keys, focus and selection -----------------------------------------------------------------

bool TToDosSubForm::ToDosVTKeyDown(QKeyEvent* Event) {
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // While an editor is open Enter is left alone, since there it ends the editing.
    if (enter && ToDoOfNode(ToDosVT->currentIndex()) && !ToDosVT->Editing()) {
        EditMIClick();
        return true;
    }
    return false;
}

bool TToDosSubForm::ToDosAddNewVTKeyDown(QKeyEvent* Event) {
    if (Event->key() != Qt::Key_Down || !ToDosAddNewVT->currentIndex().isValid() || ToDosVT->Editing()) return false;
    ToDosVT->setFocus();
    // Takes the row at the top of the viewport, which is not the first of the list when it is
    // scrolled. With an empty list the focus has still moved and the key counts as used.
    QModelIndex node = ToDosVT->indexAt(QPoint(10, 1));
    if (IsAddNewNode(node)) node = ToDosVT->indexBelow(node);
    if (!node.isValid()) return true;
    ToDosVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void TToDosSubForm::ToDosVTFocusChanged(const QModelIndex& Node) {
    // Up from the first to-do lands in the hidden copy: typing moves to the
    // quick-add row.
    if (!IsAddNewNode(Node) || !QuickAddShown() || FAddNewModel->rowCount() == 0 || FLoading) return;
    // The selection is cleared before the quick-add editor opens, so no to-do stays marked while a
    // new title is typed.
    ToDosVT->selectionModel()->clearSelection();
    StartQuickAddEdit();
}

void TToDosSubForm::ToDosVTEnter() {
    if (QItemSelectionModel* selection = ToDosAddNewVT->selectionModel()) {
        selection->clearSelection();
        selection->clearCurrentIndex();
    }
}

void TToDosSubForm::ToDosVTChange() {
    QItemSelectionModel* selection = ToDosVT->selectionModel();
    if (!selection) return;
    // Top-level headers and the quick-add copy are never left selected.
    for (int r = 0; r < FToDosModel->rowCount(); ++r) {
        // Each deselection calls this method again through selectionChanged. The inner call finds
        // the row already unselected, so the nesting comes to an end.
        const QModelIndex row = FToDosModel->index(r, 0);
        if ((IsAddNewNode(row) || IsGroupHeaderNode(row)) && selection->isSelected(row))
            selection->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    // The hook hears nothing of changes made while loading, nor of an emptied selection.
    if (FLoading || !selection->hasSelection()) return;
    const QString ids = GetSelectedIDs(ToDosVT, false, true);
    if (!ids.isEmpty() && SelectRecordsHook) SelectRecordsHook(ids);
}

void TToDosSubForm::ToDosVTExpanded(const QModelIndex& Node, bool Expanded) {
    // Rows that loading opens or closes only repeat the saved state, so nothing is written back
    // for them.
    if (FLoading) return;
    const int mark = NodeMark(Node);
    if (mark == nmGroupHeader) {
        // Each kind of row keeps its state elsewhere: day headers by their day number, numbered
        // sections as a bit, to-dos in their own record. The bit can only be toggled, so it
        // changes just when it disagrees: a section saved as collapsed that has now been expanded.
        SetDayCollapsed(Node.data(Qt::UserRole).toInt(), !Expanded);
    } else if (mark >= nmGroupHeaderFirst && mark <= nmGroupHeaderLast) {
        // The setting keeps a bit per collapsed section.
        if (IsGroupCollapsed(mark - nmGroupHeaderFirst) == Expanded) ToggleGroupCollapsed(mark - nmGroupHeaderFirst);
    } else if (TToDo* todo = ToDoOfNode(Node)) {
        todo->SetExpanded(Expanded);
        todo->Store(false);
    }
    LastCheckTick = ShellTickCount();
    // The caption of a collapsed header counts its rows.
    ToDosVT->viewport()->update();
}

// ---- Check boxes ---------------------------------------------------------------------------------

void TToDosSubForm::ToggleCheck(TToDosSubTree* Tree, const QModelIndex& Node) {
    const QModelIndex first = Node.siblingAtColumn(0);
    QAbstractItemModel* model = Tree->model();
    // Anything but Checked turns into Checked, so a partially checked box becomes fully checked on
    // its first click.
    const bool checked = Qt::CheckState(first.data(Qt::CheckStateRole).toInt()) != Qt::Checked;
    if (Tree == ToDosAddNewVT) {
        model->setData(first, int(checked ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole);
        ToDosAddNewVTChecked(first);
        return;
    }
    if (FLoading || !ToDosVTChecking(first)) return;
    model->setData(first, int(checked ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole);
    ToDosVTChecked(first);
}

bool TToDosSubForm::ToDosVTChecking(const QModelIndex& Node) {
    // A read-only to-do cannot be toggled, and neither can a row without an item. The quick-add
    // row always can.
    TToDo* todo = ItemOfNode(Node);
    return todo && (IsAddNewNode(Node) || !todo->GetReadOnly());
}

void TToDosSubForm::ToDosAddNewVTChecked(const QModelIndex& Node) {
    TToDo* todo = ItemOfNode(Node);
    if (!todo) return;
    // Changes only the object in memory; the quick-add entry is stored later by CommitQuickAdd.
    // Unchecking sets the completion to -1, which stands for no progress.
    if (Qt::CheckState(Node.data(Qt::CheckStateRole).toInt()) == Qt::Checked) todo->SetCompletion(100);
    else if (todo->Completion() == 100) todo->SetCompletion(-1);
}

void TToDosSubForm::ToDosVTChecked(const QModelIndex& Node) {
    if (FLoading) return;
    TToDo* todo = ToDoOfNode(Node);
    if (!todo) return;
    const bool checked = Qt::CheckState(Node.data(Qt::CheckStateRole).toInt()) == Qt::Checked;
    // Participants may be told of the change; cancelling puts the check box back as it was.
    const int answer = AskSendInvitationsHook ? AskSendInvitationsHook(*todo) : AskSendInvitations(todo, true);
    if (answer == 2) {
        // ToggleCheck has already changed the box in the model, so a cancelled question must set
        // it back from the to-do, which is still untouched here.
        SyncCheckStates(ToDosVT, Node);
        return;
    }
    // Checking completes the to-do; unchecking a completed one clears its completion and that of
    // every parent above it that had progress.
    if (checked) {
        todo->SetCompletion(100);
    } else if (todo->Completion() == 100) {
        todo->SetCompletion(-1);
        // The set ends the walk if the parent chain ever leads back to a to-do already visited.
        // Example: with parents at 100 and 60 above a completed to-do, unchecking it sets all
        // three to -1, while a parent at 0 stays as it is.
        QSet<const TVexaItem*> seen{todo};
        for (TVexaItem* up = todo->GetParent(); up && !seen.contains(up); up = up->GetParent()) {
            seen.insert(up);
            if (auto* parent = dynamic_cast<TToDo*>(up); parent && parent->Completion() > 0) parent->SetCompletion(-1);
        }
    }
    // Send the update to participants if the user agreed.
    if (answer == 6) SendToDoChangeInvitation(*todo, SendInvitationsHook);
    // Storing may delete completed to-dos. Remember their rows by id now, while the objects still
    // exist, so those rows can be removed afterwards.
    TToDoList& todos = FView->ToDos();
    // Persistent indexes follow their rows as others are removed. The ids are copied out because
    // the objects may be gone by the time they are needed.
    std::unordered_map<qint64, QPersistentModelIndex> completedRows;
    if (checked) {
        // One walk over the rows.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& Parent) {
            for (int r = 0; r < FToDosModel->rowCount(Parent); ++r) {
                const QModelIndex row = FToDosModel->index(r, 0, Parent);
                if (TToDo* t = ToDoOfNode(row); t && t->Completion() >= 100)
                    completedRows.emplace(t->idItem(), QPersistentModelIndex(row));
                walk(row);
            }
        };
        walk(QModelIndex());
    }
    TDB& db = todos.DB();
    // Storing and deleting succeed or fail together. On any exception the database goes back to
    // its state before the change, and the caller gets the exception.
    TWriteTransaction tr(db);
    bool deleted = false;
    try {
        todos.Store(true);
        if (checked) deleted = todos.DeleteCompletedToDos(true);
        tr.Commit();
    } catch (...) {
        tr.Rollback();
        throw;
    }
    if (deleted) {
        // A row goes only if its to-do has left the list. When a parent's row was removed first,
        // the indexes of the rows below it have become invalid and are skipped.
        for (const auto& [id, row] : completedRows)
            if (row.isValid() && todos.IndexOfItem(id) < 0) FToDosModel->removeRow(row.row(), row.parent());
    }
    // Reload once back in the event loop; the time is kept so the click that follows is ignored.
    LastCheckTick = ShellTickCount();
    // This runs inside the delegate's handling of a mouse release, with indexes still in use by
    // the view. Posting the reload lets those calls finish before the rows are rebuilt.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TODOSSUB_RELOAD)));
}

// ---- In-place editing ------------------------------------------------------------------------------

bool TToDosSubForm::ToDosVTEditing(const TToDosSubTree* Tree, const QModelIndex& Node) {
    if (SubIsHeader(Node)) return false;
    if (IsAddNewNode(Node.siblingAtColumn(0))) return true;
    // Only the row that has the focus can be edited, which is why TitleEdited may look up the
    // focused to-do to store into. Comparing the objects makes any column of the row count.
    TToDo* focused = ToDoOfNode(Tree->currentIndex());
    return focused && focused == ToDoOfNode(Node) && !focused->GetReadOnly();
}

std::unique_ptr<TVTCustomEditor> TToDosSubForm::ToDosVTCreateEditor(TToDosSubTree* Tree, const QModelIndex& Node) {
    TToDo* todo = ItemOfNode(Node);
    if (!todo) return nullptr;
    const bool quickAdd = IsAddNewNode(Node.siblingAtColumn(0));
    QRect r = GetTextRect(Node, Tree);
    // The editor covers the title only and leaves the line of tags below it visible.
    const bool tagsOwnLine = !quickAdd && !todo->TagsRaw().isEmpty() &&
                             Tree->RowRect(Node).height() > FDefaultNodeHeight + 2;
    if (tagsOwnLine) r.setBottom(r.bottom() - (SubRowTextHeight(Tree) + ScaleByDPI(7)));
    // Widens the editor by 3 pixels to the left, top and right, so that its text has room for the
    // frame around it.
    r.adjust(-3, -3, 3, 0);
    if (quickAdd) r.setBottom(r.bottom() - ScaleByDPI(3));
    auto editor = std::make_unique<TVTTagTextEdit>(
        todo->TitleHTML(),
        [this, Tree](QAbstractItemView*, const QVariant& Data) { TitleEdited(Tree, Data.toString()); },
        (Settings::Options::SpellCheckModules.Get() & 16) != 0, false, false, quickAdd, false);
    editor->SetCustomBounds(r);
    // In the quick-add row the up and down keys do not end the editing.
    editor->DontEndOnUpDown = quickAdd;
    return editor;
}

void TToDosSubForm::TitleEdited(TToDosSubTree* Tree, const QString& Text) {
    if (Tree == ToDosAddNewVT) {
        // Quick-add row: keep the typed title; the entry is stored once editing ended with Enter
        // or the pointer has left the row.
        if (!FAddNewList || FAddNewList->Count() == 0) return;
        // Setting the title fills the pending to-do in memory only. With the pointer still on the
        // row and no Enter pressed, it waits there until a click in the main tree calls
        // CommitQuickAdd.
        FAddNewList->Get(0)->SetTitleHTML(Text);
        const QPoint mouse = ToDosAddNewVT->viewport()->mapFromGlobal(QCursor::pos());
        // The pointer must be within the row and the widget under it must be this viewport, so
        // another window lying over the row counts as having left it.
        const bool overRow = FAddNewModel->rowCount() > 0 &&
                             ToDosAddNewVT->visualRect(FAddNewModel->index(0, 0)).contains(mouse) &&
                             QApplication::widgetAt(QCursor::pos()) == ToDosAddNewVT->viewport();
        // The editor is still closing while this callback runs, and CommitQuickAdd removes the row
        // under it, so the call waits for the next turn of the event loop.
        if (TreeEditDoneWithEnterKey(ToDosAddNewVT) || !overRow)
            QTimer::singleShot(0, this, [this] { CommitQuickAdd(); });
        return;
    }
    // An existing to-do: store the new title, asking first whether to tell participants.
    TToDo* todo = GetFocusedToDo();
    if (!todo) return;
    // A title emptied in place is not stored: the row shows its title again.
    if (TagTextToPlain(Text).trimmed().isEmpty()) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TODOSSUB_RELOAD)));
        return;
    }
    const int answer = AskSendInvitationsHook ? AskSendInvitationsHook(*todo) : AskSendInvitations(todo, true);
    // Cancelling leaves the to-do with its old title, since nothing has been set yet. The update
    // to participants goes out only after the new title is stored.
    if (answer == 2) return;
    todo->SetTitleHTML(Text);
    todo->Store(false);
    if (answer == 6) SendToDoChangeInvitation(*todo, SendInvitationsHook);
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TODOSSUB_RELOAD)));
}

void TToDosSubForm::CommitQuickAdd() {
    // Called for each click in the main tree, so it must cost nothing without a pending entry. The
    // list is emptied at the end, which also makes a second call before the reload return here.
    if (!FAddNewList || FAddNewList->Count() == 0) return;
    TToDo* todo = FAddNewList->Get(0);
    if (!todo->Modified()) {
        // An untouched entry goes back to rest, but not while its editor is open, as the row would
        // lose its check box during typing.
        if (FAddNewModel->rowCount() > 0 && !ToDosAddNewVT->Editing()) {
            const QModelIndex row = FAddNewModel->index(0, 0);
            FAddNewModel->setData(row, nmNewEntry, NodeMarkRole);
            FAddNewModel->setData(row, QVariant(), Qt::CheckStateRole);
        }
        return;
    }
    // The list is chosen at the moment of storing, so the entry goes to the target that holds now,
    // not the one from the last load.
    todo->SetidList(GetTargetListID());
    // The row's to-do was made when the pane last loaded; it comes into being now.
    const TDateTime now = TDateTime::Now();
    todo->SetCreated(now);
    todo->SetLastChanged(now);
    todo->Store(false);
    // A new to-do has its id once stored.
    FJustCommitedID = todo->idItem();
    // The view's list gets a to-do of its own with the stored contents, because the quick-add
    // object is destroyed below. The undo step is recorded from this copy, which stays.
    TToDo* copy = FView->ToDos().AddNew();
    copy->Assign(*todo, true);
    copy->Tag = 0;
    if (FUndoStack) FUndoStack->AddStored(*copy);
    // The rows of the quick-add to-do go before it.
    FAddNewModel->setRowCount(0);
    // The main tree holds its hidden copy of the quick-add row in row 0, if at all. It goes too,
    // so that no row is left pointing at the to-do cleared next.
    if (FToDosModel->rowCount() > 0 && IsAddNewNode(FToDosModel->index(0, 0))) FToDosModel->removeRows(0, 1);
    FAddNewList->Clear();
    // The reload rebuilds the rows of both trees from the lists, which also brings the new to-do
    // into view.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TODOSSUB_RELOAD)));
}
