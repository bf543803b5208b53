// The rows of the notes side list: measuring and painting word-wrapped
// titles with their icons, badges and tag chips, hints and link clicks,
// mouse and keys, in-place title editing and the quick-add row.
#include "modules/notes/NotesSubForm.h"
#include "ui/foundation/widgets/MeasurePainter.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/NoteTab.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/frames/TagMarkup.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace {

// Clicks this soon after an expand or collapse do not act on the row, and
// double clicks not this soon after one.
constexpr quint64 NotesSubClickGuard = 500;
constexpr quint64 NotesSubDblClickGuard = 1000;

// Falls back to 96 when there is no widget or no screen, the value at which NotesSubScaled returns
// a size unchanged.
double NotesSubRowsDpi(const QWidget* Widget) {
    const QScreen* screen = Widget ? Widget->screen() : nullptr;
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

// The dpi is a double, so nothing is cut off before the rounding: 16 at 144 dpi gives 16 * 144 /
// 96 = 24, and 10 at 120 dpi gives 12.5, rounded to 13.
int NotesSubScaled(int Size, const QWidget* Widget) {
    return int(std::lround(Size * NotesSubRowsDpi(Widget) / 96));
}

using TNotesSubMeasure = TMeasurePainter;

// Counts the parents above the row: a top-level row has level 0, its child level 1. An invalid
// index has no parent and also gives 0.
int NotesSubLevel(const QModelIndex& Node) {
    int level = 0;
    for (QModelIndex p = Node.parent(); p.isValid(); p = p.parent()) ++level;
    return level;
}

// Uses the tree's own font, so the tag line that measuring adds and the one that painting keeps
// free follow the same font.
int NotesSubTextHeight(const QWidget* Tree) {
    return QFontMetrics(Tree->font(), Tree).height();
}

// Measuring and painting both ask this, so room is added for tags under the same condition that
// draws them. A null note has none.
bool NotesSubTagsShown(TNote* Note) {
    return Note && !Settings::Options::SubNotesHideTags && !Note->TagsRaw().isEmpty();
}

// The rows of both trees are painted and measured by the pane; editing goes
// through the pane's editor objects.
class TNotesSubDelegate : public TVTEditDelegate {
public:
    TNotesSubDelegate(TNotesSubForm& Form, TNotesSubTree* Tree)
        : TVTEditDelegate(Tree,
                          [&Form, Tree](QAbstractItemView*, const QModelIndex& Node, int) -> std::unique_ptr<TVTCustomEditor> {
                              // Refusal comes before creation: a note that is read-only or not
                              // focused gets a null editor and NotesVTCreateEditor is not reached.
                              if (!Form.NotesVTEditing(Tree, Node)) return nullptr;
                              return Form.NotesVTCreateEditor(Tree, Node);
                          }),
          FForm(Form), FTree(Tree) {}

    // Takes just the rectangle from the option. Its palette and state are ignored, because the
    // form works out selection and focus colours from the tree.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        FForm.NotesVTDrawNode(*Painter, FTree, Index, Option.rect);
    }
    // The height may be 0: that is how the copy of the quick-add row inside the main list is kept
    // out of sight while still being a row of the model.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        return QSize(FForm.NotesVTGetNodeWidth(FTree, Index), FForm.NotesVTMeasureItem(FTree, Index));
    }
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const override {
        TVTEditDelegate::updateEditorGeometry(Editor, Option, Index);
    }

private:
    TNotesSubForm& FForm;
    TNotesSubTree* FTree;
};

} // namespace

// ---- The trees -------------------------------------------------------------------------------

TNotesSubTree::TNotesSubTree(TNotesSubForm& Form, bool AddNewTree, QWidget* Parent)
    : QTreeView(Parent), FForm(&Form), FAddNewTree(AddNewTree) {
    setHeaderHidden(true);
    // Wrapped titles give rows different heights. With uniform heights Qt would use the first
    // row's height for the whole list, and that row can be the hidden quick-add copy with height
    // 0.
    setUniformRowHeights(false);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive while a button is held down, and NotesVTMouseMove could
    // show neither hints nor the link cursor on plain hovering.
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // A double click opens the note in NotesVTDblClick, so it must not toggle the branch as well.
    setExpandsOnDoubleClick(false);
    setProperty("string tree", false);
    // The pane paints the selection and the focus itself.
    setAllColumnsShowFocus(false);
}

// visualRect leaves out the indentation, so the row is stretched over the viewport's full width. A
// row that is not laid out, or has height 0, gives an empty rectangle, for which GetRowRect has a
// fallback.
QRect TNotesSubTree::RowRect(const QModelIndex& Node) const {
    const QRect item = visualRect(Node);
    if (!item.isValid()) return QRect();
    return QRect(0, item.top(), viewport()->width(), item.height());
}

void TNotesSubTree::ResetRowHeights() {
    ResetNodeHeights(this);
}

void TNotesSubTree::EditCurrent() {
    if (currentIndex().isValid()) edit(currentIndex());
}

// The form hears of the press before Qt does, so FSelectedID is already cleared when the base
// class changes the selection.
void TNotesSubTree::mousePressEvent(QMouseEvent* Event) {
    FMouseModifiers = Event->modifiers();
    const QPoint pos = Event->position().toPoint();
    FPressed = indexAt(pos);
    if (!FAddNewTree) FForm->NotesVTMouseDown(pos);
    QTreeView::mousePressEvent(Event);
}

// Qt handles the release first. If the style expands branches on release, NotesVTExpanded has then
// set LastExpandTick before NotesVTClick compares against it, and the click on the arrow does not
// act on the row.
void TNotesSubTree::mouseReleaseEvent(QMouseEvent* Event) {
    FMouseModifiers = Event->modifiers();
    QTreeView::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton) FForm->NotesVTClick(this, Event->position().toPoint(), Event->modifiers());
}

void TNotesSubTree::mouseDoubleClickEvent(QMouseEvent* Event) {
    FMouseModifiers = Event->modifiers();
    QTreeView::mouseDoubleClickEvent(Event);
    if (Event->button() == Qt::LeftButton) FForm->NotesVTDblClick(this, Event->position().toPoint());
}

void TNotesSubTree::mouseMoveEvent(QMouseEvent* Event) {
    QTreeView::mouseMoveEvent(Event);
    if (!FAddNewTree) FForm->NotesVTMouseMove(Event->position().toPoint());
}

// The form gets the key first, with a handler for each tree. A true result swallows the key,
// otherwise Qt's own navigation and edit keys apply.
void TNotesSubTree::keyPressEvent(QKeyEvent* Event) {
    if (FAddNewTree ? FForm->NotesAddNewVTKeyDown(Event) : FForm->NotesVTKeyDown(Event)) {
        Event->accept();
        return;
    }
    QTreeView::keyPressEvent(Event);
}

void TNotesSubTree::focusInEvent(QFocusEvent* Event) {
    QTreeView::focusInEvent(Event);
    if (!FAddNewTree) FForm->NotesVTEnter();
}

// The overlay painter is opened after the base class has finished with its own, since a widget
// takes one active painter at a time. What the form draws here lies on top of the rows.
void TNotesSubTree::paintEvent(QPaintEvent* Event) {
    QTreeView::paintEvent(Event);
    QPainter canvas(viewport());
    if (FAddNewTree) FForm->NotesAddNewVTAfterPaint(canvas);
    else FForm->NotesVTAfterPaint(canvas);
}

// Leave for the row area is delivered to the viewport, so it is caught here and not in leaveEvent.
// It is still passed on to Qt.
bool TNotesSubTree::viewportEvent(QEvent* Event) {
    if (Event->type() == QEvent::Leave && !FAddNewTree) HideItemHint();
    return QTreeView::viewportEvent(Event);
}

// Replaces Qt's row painting altogether, in a fixed order: background, arrow, the delegate's
// content, then grid line and focus frame. A later step covers an earlier one, so the background
// has to stay first. Rows of height 0 are skipped.
void TNotesSubTree::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    if (Option.rect.height() <= 0) return;
    const QRect row(0, Option.rect.top(), viewport()->width(), Option.rect.height());
    FForm->NotesVTBeforeCellPaint(*Painter, this, Index, row);
    // The width of the arrow area: with an indentation of 16 and a decorated root, a row at level
    // 1 gets 16 * (1 + 1) = 32 pixels. The quick-add tree has indentation 0 and draws no arrow.
    const int branches = indentation() * (NotesSubLevel(Index) + (rootIsDecorated() ? 1 : 0));
    if (branches > 0) drawBranches(Painter, QRect(row.left(), row.top(), branches, row.height()), Index);
    QStyleOptionViewItem option(Option);
    // The delegate receives the row from the left edge of the viewport, not from its indented
    // start, because NotesVTDrawNode adds the level's indentation itself. Passing the original
    // rectangle would indent twice.
    option.rect = row;
    itemDelegateForIndex(Index)->paint(Painter, option, Index);
    if (!FAddNewTree) FForm->NotesVTAfterItemPaint(*Painter, Index, row);
}

void TNotesSubTree::drawBranches(QPainter* Painter, const QRect& Rect, const QModelIndex& Index) const {
    // The main window's arrows when it has them (0 collapsed, 1 expanded).
    const TImageList* arrows = MainImageList(TMainImageList::TreeArrowsIL);
    if (!arrows || arrows->Count() < 2) {
        QTreeView::drawBranches(Painter, Rect, Index);
        return;
    }
    // With the image list in use, a row without children draws nothing here, so there are no
    // connecting lines.
    if (!model()->hasChildren(Index)) return;
    const int image = isExpanded(Index) ? 1 : 0;
    // Centres the arrow in the last indentation cell. QRect::right() is inclusive, hence the + 1:
    // for a 32 pixel area from 0, indentation 16 and an arrow 8 wide, x is 31 - 16 + 4 + 1 = 20,
    // the middle of pixels 16 to 31.
    const int x = Rect.right() - indentation() + (indentation() - arrows->Width()) / 2 + 1;
    // Centred on the default row height and not on the real one, so in a tall row the arrow stays
    // beside the first line of the title.
    const int y = Rect.top() + (std::min(Rect.height(), FForm->FDefaultNodeHeight) - arrows->Height()) / 2;
    DrawImageAdaptive(*Painter, arrows, image, x, y);
}

// Qt updates its own state first, then the form may move the focus on to the quick-add row in
// NotesVTFocusChanged.
void TNotesSubTree::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    QTreeView::currentChanged(Current, Previous);
    if (!FAddNewTree) FForm->NotesVTFocusChanged(Current);
}

void TNotesSubTree::selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) {
    QTreeView::selectionChanged(Selected, Deselected);
    if (!FAddNewTree) FForm->NotesVTChange();
}

void TNotesSubTree::setSelection(const QRect& Rect, QItemSelectionModel::SelectionFlags Command) {
    // The keys select around the new current row's centre: for the hidden
    // quick-add copy (no height) that is the first note, which must not be
    // selected when the focus goes up into the quick-add row.
    if (!FAddNewTree && TNotesSubForm::IsQuickAddNode(currentIndex())) return;
    QTreeView::setSelection(Rect, Command);
}

// The model can be empty by now: CommitAddNew clears it when the typed title is stored, so the row
// count is tested before row 0 is used.
void TNotesSubTree::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
    QTreeView::closeEditor(Editor, Hint);
    // A quick-add row left without a title (Escape, or nothing typed) rests
    // again; a pending title keeps it in typing mode.
    if (!FAddNewTree || !model() || model()->rowCount() == 0) return;
    const QModelIndex row = model()->index(0, 0);
    if (NodeMark(row) != nkQuickAddEditing) return;
    TNote* blank = FForm->ItemOfNode(row);
    if (!blank || !blank->Modified() || blank->TitleHTML().trimmed().isEmpty())
        model()->setData(row, nkQuickAdd, NodeMarkRole);
}

// Builds two trees of one class over separate models: the main list and the one-row quick-add tree
// above it. The flag given to the constructor decides which of the form's handlers a tree calls.
void TNotesSubForm::BuildTrees() {
    FNotesModel = new TNodeTreeModel(1, this);
    FNotesModel->SetEditable(true);
    NotesVT = new TNotesSubTree(*this, false, this);
    NotesVT->setObjectName(QStringLiteral("NotesVT"));
    NotesVT->setModel(FNotesModel);
    NotesVT->setIndentation(16);
    NotesVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // These triggers merely ask for an editor. The delegate still puts the question to
    // NotesVTEditing, which can turn it down.
    NotesVT->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    NotesVT->setDragEnabled(true);
    NotesVT->setAcceptDrops(true);
    NotesVT->setDropIndicatorShown(true);
    NotesVT->setDragDropMode(QAbstractItemView::DragDrop);
    // The pane scrolls by its own timer near the edges while dragging.
    NotesVT->setAutoScroll(false);
    NotesVT->setItemDelegate(new TNotesSubDelegate(*this, NotesVT));
    NotesVT->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport and not from the tree.
    connect(NotesVT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { NotePM->popup(NotesVT->viewport()->mapToGlobal(Pos)); });
    // Both signals also fire when code expands or collapses rows, for which NotesVTExpanded has
    // its FLoading test.
    connect(NotesVT, &QTreeView::expanded, this, [this](const QModelIndex& Node) { NotesVTExpanded(Node, true); });
    connect(NotesVT, &QTreeView::collapsed, this, [this](const QModelIndex& Node) { NotesVTExpanded(Node, false); });

    FAddNewModel = new TNodeTreeModel(1, this);
    FAddNewModel->SetEditable(true);
    NotesAddNewVT = new TNotesSubTree(*this, true, this);
    NotesAddNewVT->setObjectName(QStringLiteral("NotesAddNewVT"));
    NotesAddNewVT->setModel(FAddNewModel);
    NotesAddNewVT->setRootIsDecorated(false);
    // Without decoration and indentation drawRow computes an arrow area of 0, and the prompt
    // starts at the same level as a top-level title.
    NotesAddNewVT->setIndentation(0);
    NotesAddNewVT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt does not start editing here by itself. The click, timer and focus handlers call edit()
    // after marking the row as being typed into, which takes the prompt away.
    NotesAddNewVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NotesAddNewVT->setFixedHeight(25);
    NotesAddNewVT->setItemDelegate(new TNotesSubDelegate(*this, NotesAddNewVT));
}

// ---- Geometry ----------------------------------------------------------------------------------

namespace {

// The first row of a tree that shows (the hidden quick-add copy does not).
bool NotesSubFirstVisible(const TNotesSubTree* Tree, const QModelIndex& Node) {
    // A child row is not the first one, since its parent is shown above it.
    if (!Node.isValid() || Node.parent().isValid()) return false;
    if (Tree->IsAddNewTree()) return Node.row() == 0;
    // With the hidden copy in row 0, the first note shown is row 1. Measuring, text rectangle,
    // painting and focus frame all shift this row by 2 pixels, so they must agree on which one it
    // is.
    const QModelIndex first = Tree->model()->index(0, 0);
    if (TNotesSubForm::IsQuickAddNode(first)) return Node.row() == 1;
    return Node.row() == 0;
}

} // namespace

QRect TNotesSubForm::GetRowRect(const QModelIndex& Node, const TNotesSubTree* Tree) {
    // While rows are measured their own rectangle is not known yet: the
    // width is the tree's, as for every row.
    if (FMeasuring) {
        // Asking the view for the row's rectangle here would need the very heights that are being
        // measured. The viewport's width and a default height are enough for wrapping.
        if (Tree != NotesVT) return QRect(0, 0, Tree->viewport()->width(), FDefaultNodeHeight);
        // The rectangle is taken once and kept until NotesVTMeasureItem resets FMeasureRectKnown,
        // which it does before measuring a row so that a changed pane width is picked up.
        if (!FMeasureRectKnown) {
            FMeasureRect = QRect(0, 0, Tree->viewport()->width(), FDefaultNodeHeight);
            FMeasureRectKnown = true;
        }
        return QRect(FMeasureRect.left(), 0, FMeasureRect.width(), FDefaultNodeHeight);
    }
    // Outside measuring the real rectangle counts. A row without one, such as the hidden copy,
    // still gets the full width and a default height at the top.
    const QRect row = Tree->RowRect(Node);
    if (row.isValid()) return row;
    return QRect(0, 0, Tree->viewport()->width(), FDefaultNodeHeight);
}

// Gives the area of the title inside a row. Measuring, link hit tests and the in-place editor rely
// on it, while NotesVTDrawNode repeats the same offsets from its own cell rectangle. A change to a
// margin or image width has to be made in both, or titles wrap differently from how they were
// measured.
QRect TNotesSubForm::GetTextRect(const QModelIndex& Node, const TNotesSubTree* Tree) {
    // 1.
    QRect r = GetRowRect(Node, Tree);
    r.setRight(Tree->viewport()->width() - 6);
    if (NotesSubFirstVisible(Tree, Node)) r.setTop(r.top() + 2);
    // 2.
    const bool quickAdd = IsQuickAddNode(Node);
    const int level = quickAdd ? 0 : NotesSubLevel(Node);
    // At 96 dpi with an indentation of 16, a title at level 1 starts at 16 + 16 + 5 + 6 = 43,
    // before icons are added. The quick-add row counts as level 0.
    r.setLeft(r.left() + NotesSubScaled(16, Tree) + level * Tree->indentation() + 5 + 6);
    // 3.
    if (quickAdd) {
        // The quick-add row returns before the icon and badge steps: its text area has neither.
        r.setBottom(r.bottom() + ScaleByDPI(2));
        r.setTop(r.top() + FTopMargin - 1);
        return r;
    }
    // 4.
    TNote* note = ItemOfNode(Node);
    if (note) {
        // An index of -1 means the note has no custom icon, and the title does not move. If the
        // image list is missing, a width of 16 stands in for it.
        if (FNoteIcons->GetImageListIndex(note->IconIndex()) != -1) {
            const TImageList* icons = MainImageList(TMainImageList::NotesIL);
            r.setLeft(r.left() + ScaleByDPI(4) + (icons ? icons->Width() : 16));
        }
        if (ItemAccessImageIndex(*note, true) >= 0) {
            const TImageList* table = MainImageList(TMainImageList::TableIL);
            r.setLeft(r.left() + (table ? table->Width() : 16));
        }
    }
    // 5.
    r.setTop(r.top() + FTopMargin - 1);
    // 6. Room for the sub-note badge.
    if (Settings::Notes::ShowSubCount && Tree == NotesVT) {
        const int count = CountChildren(NotesVT, Node, false);
        // Room is taken just when there is a number to show, so a note without sub-notes wraps its
        // title over the full width.
        if (count > 0) {
            QFont f = Tree->font();
            f.setBold(false);
            f.setItalic(false);
            f.setUnderline(false);
            f.setStrikeOut(false);
            f.setPixelSize(NotesSubScaled(10, Tree));
            const QFontMetrics metrics(f, Tree);
            const QString text = QString::number(count);
            // A number 12 wide in a font 13 high takes max(12 + 6, 13) + 10 = 28 pixels. The font
            // height is the lower limit, so that a narrow digit still gets a badge about as wide
            // as it is high.
            r.setRight(r.right() - std::max(metrics.horizontalAdvance(text) + 6, metrics.height()) - 10);
        }
    }
    return r;
}

// Sets the measuring flag for the call and puts the old value back, since it can be reached while
// a measurement is already under way.
int TNotesSubForm::NotesVTGetNodeWidth(const TNotesSubTree* Tree, const QModelIndex& Node) {
    const bool measuring = FMeasuring;
    FMeasuring = true;
    const int width = GetTextRect(Node, Tree).width() - 6;
    FMeasuring = measuring;
    // In a very narrow pane the offsets can exceed the width and make it negative, so 1 is the
    // lower limit.
    return std::max(width, 1);
}

// Gets a row's height by wrapping the title in the text rectangle, then adding a line for tags
// that do not fit beside it. Painting receives the result as the cell's height and concludes from
// it where the tags go.
int TNotesSubForm::NotesVTMeasureItem(const TNotesSubTree* Tree, const QModelIndex& Node) {
    const int defaultHeight = FDefaultNodeHeight;
    // 1.
    if (IsQuickAddNode(Node)) {
        // The copy in the main list has height 0 and stays invisible. The row of the quick-add
        // tree is drawn in full.
        if (!Tree->IsAddNewTree()) return 0;
        return defaultHeight + ScaleByDPI(4) + 3 + 2;
    }
    // A row without a note has nothing to wrap and keeps the default height.
    TNote* note = NoteOfNode(Node);
    if (!note) return defaultHeight;
    // Rows are measured lazily by the view: the measuring rectangle holds
    // while one is measured.
    const bool measuring = FMeasuring;
    FMeasuring = true;
    FMeasureRectKnown = false;
    const QRect rect = GetTextRect(Node, Tree);
    // Restores the earlier value instead of clearing the flag, so a nested call does not end the
    // outer measurement.
    FMeasuring = measuring;
    const bool first = NotesSubFirstVisible(Tree, Node);
    const bool tagsShown = NotesSubTagsShown(note);
    // A row whose title, tags, room and font are as when it was measured
    // last keeps its height.
    const bool cache = Tree == NotesVT;
    // The quick-add tree is left out, so its rows neither read nor fill the cache.
    if (cache) {
        // The note's address alone proves nothing, as its title may have changed since, so the
        // inputs are compared too. The width stands in for what narrows the text: level, icons,
        // badge and pane. Tags are compared just when they are shown.
        const auto it = FHeightCache.constFind(note);
        if (it != FHeightCache.constEnd() && it->Width == rect.width() && it->Serial == FFontSerial &&
            it->First == first && it->TagsShown == tagsShown && it->Title == note->TitleHTML() &&
            (!tagsShown || it->Tags == note->TagsRaw())) {
            ++FMeasureHits;
            return it->Height;
        }
    }
    ++FMeasureCount;
    // 2.
    TNotesSubMeasure measure(Tree);
    QPainter& canvas = measure.Canvas();
    QString title = note->TitleHTML();
    // An empty title is measured as one character, so it has the height of a line of text.
    if (title.trimmed().isEmpty()) title = QStringLiteral("0");
    int height = CalcTagTextHeight(canvas, title, rect, DT_WORDBREAK) + ScaleByDPI(2 * FTopMargin);
    // A short title in a small font does not make the row lower than the default, on which the
    // arrows and icons are centred.
    height = std::max(height, defaultHeight);
    // 3. Tags on a line of their own: below a wrapped title, or when they do
    // not fit beside a one-line title.
    if (tagsShown) {
        // The tag line is a line of text plus a scaled 4 pixels. It is added at most once, in one
        // of the two branches below.
        const int line = NotesSubTextHeight(Tree) + ScaleByDPI(4);
        // More than 2 pixels above the default means the title wrapped, and then the tags get
        // their own line without their width being looked at. With a default of 20, a height of 36
        // is wrapped and 22 is not.
        if (height > defaultHeight + 2) {
            height += line;
        } else {
            // Measures the title unwrapped and the chips beside it. In a width of 200, a title of
            // 150 and chips of 60 need 210, so the row grows by a line; with chips of 50 they just
            // fit.
            const int titleWidth = DrawTagText(canvas, title, rect, DT_SINGLELINE | DT_CALCRECT);
            const int chips = DrawTagChips(canvas, rect, note->GetTags(), false, QString(), true, false);
            if (rect.width() < titleWidth + chips) height += line;
        }
    }
    // 5. The first row starts lower.
    if (first) height += 2;
    // The limit is four times the number of notes, counted as at least 256: 1024 entries for 100
    // notes, 1200 for 300. Clearing comes before the insert, so the row just measured stays in.
    if (cache) {
        // Notes that went since leave their heights behind; a cache much
        // larger than the list starts again.
        if (FHeightCache.size() > 4 * std::max<qsizetype>(FView->Notes().Count(), 256)) FHeightCache.clear();
        // The stored height includes the tag line and the 2 pixels of the first row, which is why
        // both conditions are stored with it. A note that becomes the first row is measured again.
        FHeightCache.insert(note, THeightEntry{note->TitleHTML(), note->TagsRaw(), rect.width(), FFontSerial, first,
                                               tagsShown, height});
    }
    return height;
}

// Count is set in both cases, to 0 when badges are switched off. An invalid rectangle means there
// is no badge, and callers test for that before drawing or hit testing.
QRect TNotesSubForm::BadgeRect(const QModelIndex& Node, const QRect& Rect, int& Count) {
    Count = Settings::Notes::ShowSubCount ? CountChildren(NotesVT, Node, false) : 0;
    if (Count <= 0) return QRect();
    QFont f = NotesVT->font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    // QFont does not accept a point size of 0 or less, so the reduced size stops at 1.
    f.setPointSize(std::max(IMainWindow::ValidFontSize(Settings::Layout::FontSize, NotesSubRowsDpi(NotesVT)) - 2, 1));
    const QFontMetrics metrics(f, NotesVT);
    const QString text = QString::number(Count);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    // The badge hangs in the lower right corner of the given rectangle. For a right edge of 200, a
    // bottom of 40 and a number 12 wide and 13 high, it runs from 200 - 18 - 6 = 176 to 197 and
    // from 36 - 13 - 4 = 19 to 36.
    const int right = Rect.right() - 3;
    const int bottom = Rect.bottom() - 4;
    const int left = Rect.right() - std::max(w + 6, h) - 6;
    const int top = bottom - h - 4;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// ---- Painting ----------------------------------------------------------------------------------

void TNotesSubForm::NotesVTBeforeCellPaint(QPainter& Canvas, const TNotesSubTree* Tree, const QModelIndex& Node,
                                           const QRect& CellRect) {
    QRect r = CellRect.adjusted(4, 0, -4, 0);
    PaintTreeCellBackground(Tree, Canvas, Node, 0, r, Settings::Options::SubNotesShowAlternateLines, clNone, false,
                            false, false);
    // The highlight is painted just while the tree has the focus. NotesVTDrawNode picks the text
    // colour by the same two conditions, so changing one alone would put highlight text on a plain
    // background.
    const bool selected = Tree->selectionModel() && Tree->selectionModel()->isSelected(Node);
    if (selected && Tree->hasFocus()) Canvas.fillRect(r, ToQColor(clHighlight));
    else if (IsQuickAddNode(Node)) Canvas.fillRect(r, ToQColor(clWindow));
}

// Shortens the prompt with the strike-out turned off, as NotesVTDrawNode paints it. A negative
// width counts as 0.
QString TNotesSubForm::QuickAddPrompt(int Width) const {
    QFont f = NotesAddNewVT->font();
    f.setStrikeOut(false);
    return QFontMetrics(f, NotesAddNewVT).elidedText(GetLangStr(500), Qt::ElideRight, std::max(0, Width));
}

void TNotesSubForm::NotesVTDrawNode(QPainter& Canvas, const TNotesSubTree* Tree, const QModelIndex& Node,
                                    const QRect& CellRect) {
    // The painter is shared with the other rows, so its state is saved here and the early returns
    // below restore it as well.
    Canvas.save();
    // 1.
    QFont f = Tree->font();
    f.setStrikeOut(false);
    Canvas.setFont(f);
    const bool highlighted = Tree->selectionModel() && Tree->selectionModel()->isSelected(Node) && Tree->hasFocus();
    const QColor color = ToQColor(highlighted ? clHighlightText : clWindowText);
    Canvas.setPen(color);
    Canvas.setBrush(Qt::NoBrush);
    const int textHeight = NotesSubTextHeight(Tree);
    // 2.
    QRect r = CellRect;
    r.setRight(r.right() - 6);
    // From here to the title the steps follow GetTextRect: the same extra 2 pixels, indentation,
    // image widths and top margin.
    if (NotesSubFirstVisible(Tree, Node)) r.setTop(r.top() + 2);
    const bool quickAdd = IsQuickAddNode(Node);
    const int level = quickAdd ? 0 : NotesSubLevel(Node);
    r.setLeft(r.left() + NotesSubScaled(16, Tree) + level * Tree->indentation() + 5 + 6);
    if (quickAdd) {
        // 4. The prompt while at rest; nothing while typed into.
        if (NodeMark(Node) == nkQuickAdd) {
            r.setTop(r.top() + FTopMargin - 1);
            // Centres the line in what is left below the margin: from 4 to 30 with text 16 high,
            // the top becomes 4 + (26 - 16) / 2 - 1 = 8.
            r.setTop(r.top() + (r.bottom() - r.top() - textHeight) / 2 - 1);
            Canvas.setPen(ToQColor(clWindowText));
            // The row holds one line: a prompt too long for it is shortened.
            DrawTagText(Canvas, QuickAddPrompt(r.width()), r, DT_SINGLELINE);
        }
        Canvas.restore();
        return;
    }
    TNote* note = NoteOfNode(Node);
    if (!note) {
        Canvas.restore();
        return;
    }
    const int defaultHeight = FDefaultNodeHeight;
    const bool tags = NotesSubTagsShown(note);
    // The same threshold as in measuring. The 2 pixels also absorb the extra of the first row:
    // with a default of 20, a one-line first row is 22 high and must not be taken for a tall one.
    const bool tall = CellRect.height() > defaultHeight + 2;
    // 3.1 The last line belongs to the tags.
    if (tags && tall) r.setBottom(r.bottom() - textHeight);
    // 3.2, 3.3 The custom icon and the access image.
    const TImageList* table = MainImageList(TMainImageList::TableIL);
    // Images are centred on the first line, not on the whole row: with a default height of 22 and
    // a 16 pixel image they start 3 pixels below the top. The value is taken before the text
    // margin is added.
    const int imageY = r.top() + (defaultHeight - (table ? table->Height() : 16)) / 2;
    if (const int icon = FNoteIcons->GetImageListIndex(note->IconIndex()); icon != -1) {
        const TImageList* icons = MainImageList(TMainImageList::NotesIL);
        if (icons) DrawImageAdaptive(Canvas, icons, icon, r.left() - 2, imageY, !highlighted);
        // The title moves by the width of the image even when the list is missing and nothing is
        // drawn, because the measured rectangle was narrowed in the same way.
        r.setLeft(r.left() + ScaleByDPI(4) + (icons ? icons->Width() : 16));
    }
    if (const int access = ItemAccessImageIndex(*note, true); access >= 0) {
        if (table) DrawImageAdaptive(Canvas, table, access, r.left() - 2, imageY, !highlighted);
        r.setLeft(r.left() + (table ? table->Width() : 16));
    }
    // 3.4 The title, the search words marked.
    r.setTop(r.top() + FTopMargin - 1);
    const QString words = SearchText().trimmed();
    // 3.5 The badge of the notes below.
    int count = 0;
    // The bottom of r has already been raised above the tag line, so in a tall row with tags the
    // badge sits beside the title and not among the chips.
    const QRect badge = BadgeRect(Node, r, count);
    QRect titleRect = r;
    // Keeps the title 4 pixels clear of the badge.
    if (badge.isValid()) titleRect.setRight(badge.left() - 4);
    DrawHighlightedTagText(Canvas, note->TitleHTML(), titleRect, DT_WORDBREAK, words);
    if (badge.isValid()) {
        Canvas.save();
        QFont bf = f;
        bf.setBold(false);
        bf.setItalic(false);
        bf.setUnderline(false);
        bf.setPointSize(std::max(IMainWindow::ValidFontSize(Settings::Layout::FontSize, NotesSubRowsDpi(Tree)) - 2, 1));
        Canvas.setFont(bf);
        Canvas.setRenderHint(QPainter::Antialiasing);
        // The badge is tinted with the text colour at an alpha of 40 out of 255, so it follows the
        // row's colours both highlighted and not.
        QColor back = color;
        back.setAlpha(40);
        Canvas.setPen(Qt::NoPen);
        Canvas.setBrush(back);
        // A radius of half the height makes the short sides full half circles.
        Canvas.drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
        Canvas.setPen(color);
        Canvas.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, QString::number(count));
        Canvas.restore();
        // Tags on the title line are right-aligned to r, so without this they would run over the
        // badge.
        r.setRight(badge.left() - 4);
    }
    // 3.6 Tags: on their own last line, or right-aligned on the title line.
    if (tags) {
        Canvas.setFont(Tree->font());
        if (tall) {
            // In a tall row the chips take the strip of default height at the bottom. They may use
            // the width below the badge, hence the cell's right edge and not that of r.
            const QRect chips(QPoint(r.left(), CellRect.bottom() - defaultHeight),
                              QPoint(CellRect.right() - 6, CellRect.bottom()));
            DrawTagChips(Canvas, chips, note->GetTags(), false, words, false, false);
        } else {
            // In a one-line row the chips share the first line and end at r's right edge, to the
            // left of the badge.
            const QRect chips(QPoint(r.left(), CellRect.top()), QPoint(r.right(), CellRect.top() + defaultHeight));
            DrawTagChips(Canvas, chips, note->GetTags(), true, words, false, false);
        }
    }
    Canvas.restore();
}

void TNotesSubForm::NotesVTAfterItemPaint(QPainter& Canvas, const QModelIndex& Node, const QRect& ItemRect) {
    QRect r = ItemRect.adjusted(4, 0, -4, 0);
    if (NotesSubFirstVisible(NotesVT, Node)) r.setTop(r.top() + 2);
    if (Settings::Options::SubNotesShowGridLines) {
        // The grid line is the lowest pixel row of the item. The bottom is then raised by 1, so
        // that the focus frame is not drawn over it.
        Canvas.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ToQColor(Settings::Options::GridLinesColor));
        r.setBottom(r.bottom() - 1);
    }
    if (NotesVT->hasFocus() && Node == NotesVT->currentIndex()) {
        Canvas.save();
        QPen pen(ToQColor(clHighlightText));
        pen.setStyle(Qt::DotLine);
        Canvas.setPen(pen);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(r.adjusted(0, 0, -1, 0));
        Canvas.restore();
    }
}

void TNotesSubForm::NotesVTAfterPaint(QPainter& Canvas) {
    // The message is for a search without results: an empty list with no search words stays blank.
    if (SearchText().trimmed().isEmpty() || !GetDisplayed().isEmpty()) return;
    const QRect r(QPoint(ScaleByDPI(10), ScaleByDPI(20)),
                  QPoint(NotesVT->viewport()->width() - ScaleByDPI(10), NotesVT->viewport()->height()));
    Canvas.save();
    Canvas.setPen(ToQColor(clGrayText));
    Canvas.setBackground(ToQColor(clWindow));
    Canvas.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, GetLangStr(8843));
    Canvas.restore();
}

void TNotesSubForm::NotesAddNewVTAfterPaint(QPainter& Canvas) {
    const int width = NotesAddNewVT->viewport()->width();
    // The line lies just inside the bottom edge: in a viewport 25 high with a scaled gap of 2, at
    // 25 - 2 - 1 = 22. A tree narrower than 8 pixels gets a line of width 0.
    const int y = NotesAddNewVT->viewport()->height() - ScaleByDPI(2) - 1;
    Canvas.fillRect(QRect(4, y, std::max(width - 8, 0), 1), ToQColor(Settings::Options::GridLinesColor));
}

// ---- Mouse ---------------------------------------------------------------------------------------

QString TNotesSubForm::TitleLinkAt(const QModelIndex& Node, const QPoint& Pos) {
    // Lays the title out again on a measuring canvas, with the text rectangle and word wrapping
    // used for its height, and asks which link lies under the point. The point is in viewport
    // coordinates, like the rectangle. No note or no link gives an empty string.
    TNote* note = NoteOfNode(Node);
    if (!note) return QString();
    const QRect rect = GetTextRect(Node, NotesVT);
    TNotesSubMeasure measure(NotesVT);
    return TagTextURLAt(measure.Canvas(), note->TitleHTML(), rect, DT_WORDBREAK, Pos.x(), Pos.y());
}

void TNotesSubForm::NotesVTMouseMove(const QPoint& Pos) {
    const QModelIndex node = NotesVT->indexAt(Pos);
    // 1.
    TNote* note = NoteOfNode(node);
    // Over empty space or a quick-add row the cursor, the hint and its key are reset, or those of
    // the last note would remain.
    if (!note) {
        NotesVT->viewport()->unsetCursor();
        HideItemHint();
        FHintKey.clear();
        return;
    }
    // The hint opens a little to the right of and below the pointer, so it does not cover what is
    // being pointed at.
    const QPoint screen = NotesVT->viewport()->mapToGlobal(Pos) + QPoint(8, 16);
    // 2. The badge explains itself.
    int count = 0;
    QRect text = GetTextRect(node, NotesVT);
    // GetTextRect has already taken off the room for the badge. BadgeRect needs the edge from
    // before that, otherwise the badge would be looked for to the left of where it is painted.
    text.setRight(NotesVT->viewport()->width() - 6);
    const QRect badge = BadgeRect(node, text, count);
    if (badge.isValid() && badge.contains(Pos)) {
        ShowItemHint(screen, GetLangStr(971));
        return;
    }
    // 3.
    const QString link = TitleLinkAt(node, QPoint(Pos.x(), Pos.y() - 4));
    if (link.isEmpty()) NotesVT->viewport()->unsetCursor();
    else NotesVT->viewport()->setCursor(Qt::PointingHandCursor);
    // 4.
    if (Settings::Options::DisableTooltips) return;
    TDatabase* db = MainDatabase();
    QString hint;
    // A link to an item of the open database is explained by that item's text. For other links,
    // and beside them, the hint is the note's own full text.
    if (!link.isEmpty() && IsItemLink(link) && db && IsItemLinkOfDatabase(link, *db)) {
        hint = GetItemLinkText(*db, link);
    } else {
        // The tabs are loaded the first time the pointer rests on the note; later moves find them
        // present.
        if (note->Tabs().Count() == 0) note->LoadTabs(false);
        hint = note->GetFullText();
    }
    FHintKey = link.isEmpty() ? QString::number(note->idItem()) : link;
    ShowItemHint(screen, hint);
}

// A press on empty space forgets the remembered note.
void TNotesSubForm::NotesVTMouseDown(const QPoint& Pos) {
    if (!NotesVT->indexAt(Pos).isValid()) FSelectedID.clear();
}

// Handles a finished left click in either tree. The order matters: a pending title is stored
// before anything is opened, and the guard against expand clicks comes before Alt and links are
// looked at.
void TNotesSubForm::NotesVTClick(TNotesSubTree* Tree, const QPoint& Pos, Qt::KeyboardModifiers Shift) {
    const QModelIndex node = Tree->indexAt(Pos);
    // 1. Typing starts in the quick-add row.
    if (Tree == NotesAddNewVT) {
        if (IsQuickAddNode(node)) {
            // The mark is set before edit(), so the row is already in typing mode when its editor
            // appears.
            FAddNewModel->setData(node, nkQuickAddEditing, NodeMarkRole);
            NotesAddNewVT->setCurrentIndex(node);
            NotesAddNewVT->edit(node);
        }
        return;
    }
    // 2. A pending quick-add title is stored first.
    CommitAddNew();
    // 3. Not on the row whose button was just clicked.
    if (ShellTickCount() - LastExpandTick < NotesSubClickGuard) return;
    TNote* note = NoteOfNode(node);
    // 4. Alt shows the note in the notes module.
    if (Shift & Qt::AltModifier) {
        if (!note) return;
        NotesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Lets what the change of row has queued run before the jump to the notes module.
        QCoreApplication::processEvents();
        GoToItemMIClick();
        return;
    }
    // 5. A link of the title opens.
    if (!note) return;
    const QString link = TitleLinkAt(node, Pos);
    if (link.isEmpty()) return;
    try {
        // A hook, when set, takes the place of OpenLink. A false result is logged and leaves the
        // note as it is.
        if (!(OpenLinkHook ? OpenLinkHook(link) : OpenLink(link, QString(), true)))
            AddLog(QStringLiteral("The link of note %1 could not be opened: %2").arg(note->idItem()).arg(link));
    } catch (const EDeadLinkDecision& Decision) {
        // The exception carries the answer on what to do with a dead link. Unless it is to be
        // removed, the title stays unchanged.
        if (!Decision.Remove()) return;
        QString markup = note->TitleHTML();
        // Stores and reloads just when the link was really found and replaced in the title's
        // markup.
        if (ReplaceLinkText(markup, link)) {
            note->SetTitleHTML(markup);
            note->Store(false);
            LoadItems(QString());
        }
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("Opening the link of note %1 failed: %2").arg(note->idItem()).arg(QString::fromUtf8(E.what())));
    }
}

// On a note this opens it, and on empty space it adds one unless the tree is read-only. On the
// quick-add row it starts typing, and that case is settled before the guard is looked at.
void TNotesSubForm::NotesVTDblClick(TNotesSubTree* Tree, const QPoint& Pos) {
    const QModelIndex node = Tree->indexAt(Pos);
    // 1.
    if (IsQuickAddNode(node)) {
        // Editing starts from the timer, after the mouse event has been dealt with.
        EditAddNewTimer->start();
        return;
    }
    if (Tree != NotesVT) return;
    // 2.
    const quint64 now = ShellTickCount();
    if (now - LastExpandTick <= NotesSubDblClickGuard) return;
    // The release that ends the double click still reaches NotesVTClick. With the tick set here it
    // falls under the click guard there and does not open a link in the title as well.
    LastExpandTick = now;
    if (IsCursorOnCheckBox(NotesVT)) return;
    // 3.
    if (NoteOfNode(node)) EditMIClick();
    else if (!node.isValid() && !IsCurrentTreeReadOnly()) AddMIClick();
}

void TNotesSubForm::EditAddNewTimerTimer() {
    // Stopped first, so that one start leads to one edit.
    EditAddNewTimer->stop();
    // NotesVTEnter may have cleared the current index in the meantime, so the first row stands in
    // for it. If the model has been emptied too, the index is invalid and nothing happens.
    const QModelIndex node = NotesAddNewVT->currentIndex().isValid() ? NotesAddNewVT->currentIndex()
                                                                      : FAddNewModel->index(0, 0);
    if (!node.isValid()) return;
    FAddNewModel->setData(node, nkQuickAddEditing, NodeMarkRole);
    NotesAddNewVT->setCurrentIndex(node);
    NotesAddNewVT->edit(node);
}

// ---- Keys and focus ----------------------------------------------------------------------------

bool TNotesSubForm::NotesVTKeyDown(QKeyEvent* Event) {
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // While a title is edited in place Enter belongs to the editor, so it opens the note just when
    // no editor is active.
    if (enter && NoteOfNode(NotesVT->currentIndex()) && !NotesVT->Editing()) {
        EditMIClick();
        return true;
    }
    return false;
}

bool TNotesSubForm::NotesAddNewVTKeyDown(QKeyEvent* Event) {
    if (Event->key() != Qt::Key_Down || !NotesAddNewVT->currentIndex().isValid() || NotesVT->Editing()) return false;
    // The current index had to be tested before this, because the focus change runs NotesVTEnter,
    // which clears it.
    NotesVT->setFocus();
    // Looks for the row at the top of the viewport, so in a scrolled list Down goes to the first
    // note in view and not to the first of the list.
    QModelIndex node = NotesVT->indexAt(QPoint(10, 1));
    if (IsQuickAddNode(node)) node = NotesVT->indexBelow(node);
    // With no note to go to the key still counts as handled, as the focus has already moved.
    if (!node.isValid()) return true;
    NotesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

// Works together with setSelection of the tree: this handler moves the typing over, while that one
// stops the same key press from selecting the first note.
void TNotesSubForm::NotesVTFocusChanged(const QModelIndex& Node) {
    // Up from the first note lands in the hidden copy: typing moves to the
    // quick-add row.
    if (!IsQuickAddNode(Node) || !NotesAddNewVT->isVisibleTo(this) || FAddNewModel->rowCount() == 0) return;
    // Done before the focus moves, so no note stays selected in the list while a new one is typed.
    NotesVT->selectionModel()->clearSelection();
    NotesAddNewVT->setFocus();
    const QModelIndex row = FAddNewModel->index(0, 0);
    NotesAddNewVT->setCurrentIndex(row);
    FAddNewModel->setData(row, nkQuickAddEditing, NodeMarkRole);
    NotesAddNewVT->viewport()->update();
    NotesAddNewVT->edit(row);
}

// Entering the main list leaves no current row in the quick-add tree, and NotesAddNewVTKeyDown
// then ignores Down.
void TNotesSubForm::NotesVTEnter() {
    if (QItemSelectionModel* selection = NotesAddNewVT->selectionModel()) {
        selection->clearSelection();
        selection->clearCurrentIndex();
    }
}

void TNotesSubForm::NotesVTChange() {
    // The hidden copy never counts as selected.
    QItemSelectionModel* selection = NotesVT->selectionModel();
    // Deselecting a row fires selectionChanged and so calls this method again. The inner call
    // finds the row no longer selected, which ends the recursion.
    for (int r = 0; selection && r < FNotesModel->rowCount(); ++r) {
        const QModelIndex row = FNotesModel->index(r, 0);
        if (IsQuickAddNode(row) && selection->isSelected(row))
            selection->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}

void TNotesSubForm::NotesVTExpanded(const QModelIndex& Node, bool Expanded) {
    // While the list loads, rows are expanded from the stored state. Without this test that would
    // store the notes again and set the click guard.
    if (FLoading) return;
    TNote* note = NoteOfNode(Node);
    if (!note) return;
    note->SetExpanded(Expanded);
    note->Store(false);
    // Starts the guard time for NotesVTClick and NotesVTDblClick, so the click on the arrow has no
    // second effect.
    LastExpandTick = ShellTickCount();
}

// ---- In-place editing ---------------------------------------------------------------------------

bool TNotesSubForm::NotesVTEditing(const TNotesSubTree*, const QModelIndex& Node) {
    if (IsQuickAddNode(Node)) return true;
    // Editing is limited to the focused note because EditorNewData writes the text to
    // GetFocusedNote() and not to the edited row. Allowing another row would put its text into the
    // wrong note.
    TNote* focused = GetFocusedNote();
    return focused && focused == NoteOfNode(Node) && !focused->GetReadOnly();
}

// Places the editor over the title by starting from the same text rectangle. A row without an item
// gets no editor.
std::unique_ptr<TVTCustomEditor> TNotesSubForm::NotesVTCreateEditor(TNotesSubTree* Tree, const QModelIndex& Node) {
    TNote* note = ItemOfNode(Node);
    if (!note) return nullptr;
    const bool quickAdd = IsQuickAddNode(Node);
    QRect r = GetTextRect(Node, Tree);
    // In a tall row with tags the editor ends above the tag line: with text 16 high and an
    // unscaled 7, it is 23 pixels shorter.
    if (!quickAdd && Tree->RowRect(Node).height() > FDefaultNodeHeight + 2 && !note->TagsRaw().isEmpty())
        r.setBottom(r.bottom() - (NotesSubTextHeight(Tree) + ScaleByDPI(7)));
    // Grows the editor by 3 pixels to the left, the top and the right; the bottom stays where it
    // was.
    r.adjust(-3, -3, 3, 0);
    if (quickAdd) r.setBottom(r.bottom() - ScaleByDPI(3));
    auto editor = std::make_unique<TVTTagTextEdit>(
        note->TitleHTML(),
        [this, Tree](QAbstractItemView*, const QVariant& Data) { EditorNewData(Tree, Data.toString()); },
        (Settings::Options::SpellCheckModules.Get() & 4) != 0, false, true, quickAdd, false);
    editor->SetCustomBounds(r);
    editor->DontEndOnUpDown = quickAdd;
    return editor;
}

// Receives the finished text from the editors of both trees. A quick-add title is kept in its
// blank note and may stay pending, whereas a title in the main list is stored at once.
void TNotesSubForm::EditorNewData(TNotesSubTree* Tree, const QString& Text) {
    if (Tree == NotesAddNewVT) {
        if (!FAddNewList || FAddNewList->Count() == 0) return;
        // The title goes into the note before the decision below, since CommitAddNew reads it from
        // there and closeEditor uses it to choose between prompt and typing mode.
        FAddNewList->Get(0)->SetTitleHTML(Text);
        // A click inside the quick-add row keeps the title pending.
        const QPoint mouse = NotesAddNewVT->viewport()->mapFromGlobal(QCursor::pos());
        // The position alone is not enough: another window may lie over the row, so the widget
        // under the pointer must be the quick-add viewport too.
        const bool overRow = FAddNewModel->rowCount() > 0 &&
                             NotesAddNewVT->visualRect(FAddNewModel->index(0, 0)).contains(mouse) &&
                             QApplication::widgetAt(QCursor::pos()) == NotesAddNewVT->viewport();
        // Enter commits wherever the pointer is. Ending the edit in another way commits just when
        // the pointer is outside the row.
        if (TreeEditDoneWithEnterKey(NotesAddNewVT) || !overRow) CommitAddNew();
        return;
    }
    TNote* note = GetFocusedNote();
    if (!note) return;
    note->SetTitleHTML(Text);
    note->Store(false);
    // The list reloads once the editor has closed.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_NOTES_RELOAD)));
}

// Can be called at times when nothing is pending: an empty list returns at once, and a blank or
// unmodified title merely brings the prompt back. After a commit the list stays empty until the
// pane has reloaded.
void TNotesSubForm::CommitAddNew() {
    // 1.
    if (!FAddNewList || FAddNewList->Count() == 0) return;
    TNote* note = FAddNewList->Get(0);
    // 2.
    if (note->Modified() && !note->TitleHTML().trimmed().isEmpty()) {
        // The id is remembered before the note is dropped further down.
        FJustCommitedID = note->idItem();
        // The target tree and both times are set before Store, so they are saved with the note's
        // first version.
        note->SetidTree(GetTargetTreeID());
        // The row's note was made when the pane last loaded; it comes into being now.
        const TDateTime now = TDateTime::Now();
        note->SetCreated(now);
        note->SetLastChanged(now);
        note->Store(false);
        // The view receives a copy of its own, because the original leaves with FAddNewList
        // further down. It has to be filled before that.
        TNote* copy = FView->Notes().AddNew();
        copy->Assign(*note, true);
        copy->Tag = 0;
        // The rows of the blank note go before it.
        FAddNewModel->Clear();
        // The hidden row of the main list stands for the same blank note and goes too, but just
        // when row 0 really is that row and not a note.
        if (FNotesModel->rowCount() > 0 && IsQuickAddNode(FNotesModel->index(0, 0))) FNotesModel->removeRows(0, 1);
        FAddNewList->Clear();
        // The reload is posted and not run here, as the call may come from an editor that is still
        // closing.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_NOTES_RELOAD)));
        return;
    }
    // 3.
    if (FAddNewModel->rowCount() > 0) FAddNewModel->setData(FAddNewModel->index(0, 0), nkQuickAdd, NodeMarkRole);
}
