// The task trees' painting: backgrounds, header rows, row lines and the
// content of each cell by its field.
#include "modules/todo/ToDosTreeDelegate.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/ItemOperations.h"
#include "core/items/BaseField.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "modules/todo/ToDoDateGroups.h"
#include "modules/todo/ToDosFrm.h"
#include "modules/todo/ToDosCaches.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>

// One hook for all delegates of the class. While it is empty, Hand does nothing.
std::function<void(const TToDoCellPaint&)> TToDosTreeDelegate::CellPaintHook;

namespace {

QColor ToDoTreeRGB(TColor Color) {
    return ToQColor(ColorToRGB(Color));
}

// The setting is a bit mask with one bit per module, and the bit numbered miToDo decides for these
// trees.
bool ToDoTreeModuleFlag(quint32 Digits) {
    return (Digits >> miToDo) & 1u;
}

// The custom field of a column, or none.
const TBaseField* ToDoTreeCustomField(TToDosForm* Form, qint32 Field) {
    // Ids below 1000 are never looked up, so callers can pass any column's field and test the
    // result for null.
    return Field >= 1000 ? Form->FView->ToDos().Fields().FindField(Field) : nullptr;
}

// A missing list or an index outside it draws nothing, so callers may pass an index they have not
// checked.
void ToDoTreeImage(QPainter& Canvas, TMainImageList Which, int Index, int X, int Y) {
    const TImageList* list = MainImageList(Which);
    if (list && Index >= 0 && Index < list->Count()) DrawImageAdaptive(Canvas, list, Index, X, Y);
}

int ToDoTreeImageHeight() {
    const TImageList* list = MainImageList(TMainImageList::TableIL);
    return list ? list->Height() : 16;
}

} // namespace

// The editor factory keeps the bare Form pointer, so the form has to be alive whenever an edit
// starts.
TToDosTreeDelegate::TToDosTreeDelegate(TToDosForm* Form, TToDosTreeView* Tree, bool AddNewTree)
    : TVTEditDelegate(Tree,
                      [Form](QAbstractItemView* View, const QModelIndex& Node, int Column) {
                          return Form->ToDosVTCreateEditor(View, Node, Column);
                      }),
      FForm(Form), FTree(Tree), FAddNewTree(AddNewTree) {}

// Reports what a cell has just drawn: the helper used, the text, the colour, the search words and
// the rectangle. It draws nothing itself.
void TToDosTreeDelegate::Hand(int Column, qint32 Field, const QString& Helper, const QString& Text,
                              const QColor& Color, bool Strike, const QString& Words, const QRect& Rect) const {
    if (CellPaintHook) CellPaintHook({Column, Field, Helper, Text, Color, Strike, Words, Rect});
}

// The program's metric is used once it is set; before that the tree's own font stands in.
// PaintCellContent and LinkAt both place their text line with this height, so they must keep
// sharing it.
int TToDosTreeDelegate::LineHeight() const {
    const int metric = ProgramRowMetrics().TextHeight;
    return metric > 0 ? metric : QFontMetrics(FTree->font()).height();
}

QSize TToDosTreeDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    // Rows take the program's row height, which the window adjusts for
    // headers, the first row and the quick-add row; text is never measured here.
    const int row = ProgramRowMetrics().TreeRow;
    // Without a program row height the font's height plus 6 pixels is handed to the form, which
    // has the last word on the height.
    const int height = FForm->ToDosVTMeasureItem(FTree, Index, row > 0 ? row : QFontMetrics(Option.font).height() + 6);
    QSize size(FTree->header()->sectionSize(Index.column()), height);
    // A group header asks for no column width, because its label is drawn across the whole row and
    // not inside one cell.
    if (IsGroupHeaderNode(Index)) size.setWidth(0);
    return size;
}

// Painting, the title's indent and the mouse test all take the box from here, so the place that is
// drawn is also the place that reacts. An empty rectangle means the cell has no box.
QRect TToDosTreeDelegate::CheckBoxRect(const QStyleOptionViewItem& Option, const QModelIndex& Node) const {
    if (!(Node.flags() & Qt::ItemIsUserCheckable) || !Node.data(Qt::CheckStateRole).isValid()) return {};
    // Only the box's own place: the cell's text is not asked for.
    QStyleOptionViewItem option(Option);
    // The features are replaced, not added to, so that the style places the indicator as for a
    // cell without icon or text.
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.text.clear();
    option.icon = QIcon();
    const QWidget* widget = Option.widget ? Option.widget : FTree;
    return widget->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
}

void TToDosTreeDelegate::PaintCheckBox(QPainter& Canvas, const QStyleOptionViewItem& Option,
                                       const QModelIndex& Node) const {
    const QRect box = CheckBoxRect(Option, Node);
    if (box.isEmpty()) return;
    QStyleOptionViewItem option(Option);
    option.rect = box;
    // The box is drawn without the cell's focus state.
    option.state &= ~QStyle::State_HasFocus;
    const int state = Node.data(Qt::CheckStateRole).toInt();
    option.state |= state == Qt::Checked ? QStyle::State_On
                    : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                    : QStyle::State_Off;
    // A read-only task's box is drawn disabled.
    if (Node.data(CheckDisabledRole).toBool() || (FForm && !FForm->ToDosVTChecking(Node)))
        option.state &= ~QStyle::State_Enabled;
    const QWidget* widget = Option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &Canvas, widget);
}

// Handles the check box only; a true result means the event is used up. A press or double-click on
// the box is taken without changing anything, and the left button's release does the toggling.
// Space and Select toggle from the keyboard, wherever the mouse is.
bool TToDosTreeDelegate::editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                                     const QModelIndex& Index) {
    if (!(Index.flags() & Qt::ItemIsUserCheckable)) return false;
    bool toggle = false;
    if (Event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        toggle = mouse->button() == Qt::LeftButton && CheckBoxRect(Option, Index).contains(mouse->position().toPoint());
    } else if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        return CheckBoxRect(Option, Index).contains(mouse->position().toPoint());
    } else if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!toggle) return false;
    // A refused check still returns true, so the key or click is not passed on for another use.
    if (!FForm->ToDosVTChecking(Index)) return true;
    // The user toggles between done and not done; the part-done state is the
    // completion's, never a click's.
    const bool checked = Index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    if (!Model->setData(Index, int(checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole)) return true;
    FForm->ToDosVTChecked(FTree, Index);
    return true;
}

// ---- Backgrounds -----------------------------------------------------------------------

void TToDosTreeDelegate::PaintCellBackground(QPainter& Canvas, const QStyleOptionViewItem& Option,
                                             const QModelIndex& Node, bool Highlighted, QRect& Cell) const {
    const bool addNew = IsAddNewNode(Node);
    // The quick-add row leaves room for its input frame.
    if (addNew) Cell.setBottom(Cell.bottom() - (ScaleByDPI(4) + 1));
    // The trees' own background (hover, selection, alternate rows).
    QRect background = Cell;
    PaintTreeCellBackground(FTree, Canvas, Node, Node.column(), background,
                            ToDoTreeModuleFlag(Settings::Options::ShowAlternateLines.Get()), clNone, false, false,
                            false, Option.state & QStyle::State_MouseOver);
    // The quick-add row on the window colour; a task's colour under its row.
    if (addNew) {
        // This covers whatever hover, selection or alternate colour was painted just before, so
        // the quick-add row looks the same in each state.
        Canvas.fillRect(Cell, ToDoTreeRGB(clWindow));
    } else if (TToDo* task = FForm->ToDoOfNode(Node.siblingAtColumn(0))) {
        // Normally the selection wins over the task's own colour. In the title column of a tree
        // without focus the task's colour is painted over it, so the colour stays visible while
        // the user works elsewhere.
        const TColor color = TColor(task->Color());
        const bool titleOfUnfocused = Node.column() == FTree->treePosition() && !FTree->hasFocus();
        if (color != clNone && (!Highlighted || titleOfUnfocused)) Canvas.fillRect(Cell, ToDoTreeRGB(color));
    }
    // The input frame of the quick-add tree's focused column while it waits.
    if (FAddNewTree && addNew && !FTree->hasFocus() && !FTree->Editing() && FForm->FAddNewEditColumn >= 0 &&
        Node.column() == FForm->FAddNewEditColumn) {
        // The frame starts from the full cell, not from the shortened one. Its right edge and
        // height are one pixel less because a one-pixel pen draws the outline one pixel beyond the
        // rectangle's size.
        QRect frame = Option.rect;
        frame.setRight(frame.right() - 1);
        if (FTree->header()->visualIndex(Node.column()) == FTree->header()->count() - 1)
            frame.setRight(frame.right() - 3);
        // The height is at least the program's row height, even if the cell was shortened below
        // it.
        frame.setHeight(std::max(ProgramRowMetrics().TreeRow, Cell.height()) - 1);
        Canvas.save();
        Canvas.setPen(ToDoTreeRGB(clScrollBar));
        Canvas.setBrush(ToDoTreeRGB(clWindow));
        Canvas.drawRect(frame);
        Canvas.restore();
    }
}

// ---- Header rows ----------------------------------------------------------------------

QString TToDosTreeDelegate::HeaderLabel(const QModelIndex& Node) const {
    // Day headers carry their day number in the first column's UserRole and build their text from
    // it; the other headers take a fixed text chosen by their mark.
    const int mark = NodeMark(Node);
    QString label;
    if (mark == DayGroupHeaderMark) {
        const qint32 day = Node.siblingAtColumn(0).data(Qt::UserRole).toInt();
        // Whole day numbers are compared, so the time of day plays no part in finding the
        // neighbours of today.
        const qint32 today = qint32(TDateTime::Now().DatePart().Value());
        const TDateTime date{double(day)};
        if (day == today - 1) label = GetLangStr(2204) + QStringLiteral(", ");
        else if (day == today) label = GetLangStrItem(1962, 1) + QStringLiteral(", ");
        else if (day == today + 1) label = GetLangStrItem(1962, 2) + QStringLiteral(", ");
        label += FormatDateTime(QStringLiteral("dddd, mmmm d"), date);
        int y = 0, m = 0, d = 0, ty = 0;
        date.DecodeDate(y, m, d);
        TDateTime(double(today)).DecodeDate(ty, m, d);
        // The year appears only when it isn't the current one. On 31 December 2024 the header for
        // 1 January 2025 gets the next day's word in front, then weekday, month and day, and ",
        // 2025" at the end.
        if (y != ty) label += QStringLiteral(", ") + QString::number(y);
    } else {
        int kind = mark - nmGroupHeaderFirst;
        const int mode = FForm->DateMode();
        if (mode == 3 || mode == 4) {
            // Date modes 3 and 4 word two of the groups differently: kind 0 takes entry 11 and
            // kind 8 takes entry 10. Other kinds keep their own number.
            if (kind == 0) kind = 11;
            else if (kind == 8) kind = 10;
        }
        label = GetLangStrItem(1962, kind);
    }
    // A collapsed header tells how many rows it hides.
    if (!FTree->isExpanded(Node.siblingAtColumn(0)))
        label += QStringLiteral(" (") + QString::number(FTree->model()->rowCount(Node.siblingAtColumn(0))) +
                 QStringLiteral(")");
    return label;
}

// The arrow's mouse area, measured from the viewport's left edge whatever column Node is in.
// DrawHeaderRow uses it for the hot state.
QRect TToDosTreeDelegate::HeaderArrowRect(const QModelIndex& Node) const {
    QRect row = FTree->visualRect(Node.siblingAtColumn(0));
    row.setLeft(0);
    row.setRight(FTree->viewport()->width() - 1);
    QRect glyph;
    glyph.setLeft(row.left() + 15 - ScaleByDPI(8));
    // The width is set after the left edge because QRect::setLeft moves only that edge. With
    // ScaleByDPI leaving values unchanged, the area runs from x 7 to 22.
    glyph.setWidth(ScaleByDPI(16));
    glyph.setBottom(row.bottom() - ScaleByDPI(5));
    glyph.setTop(glyph.bottom() - ScaleByDPI(16));
    return glyph;
}

// Returns false without touching the canvas for a row that is no group header, so the result tells
// the caller whether the row has been drawn.
bool TToDosTreeDelegate::DrawHeaderRow(QPainter& Canvas, const QStyleOptionViewItem& Option,
                                       const QModelIndex& Node) const {
    if (!IsGroupHeaderNode(Node)) return false;
    Canvas.save();
    // Bold on the window colour; Segoe UI has a semibold face of its own.
    QFont font = FTree->font();
    if (font.family() == u"Segoe UI") font.setFamily(QStringLiteral("Segoe UI Semibold"));
    else font.setBold(true);
    Canvas.setFont(font);
    QRect row = Option.rect;
    row.setLeft(0);
    // The row reaches at least to the viewport's right edge, so columns narrower than the window
    // leave no unpainted strip beside the header.
    row.setRight(std::max(row.right(), FTree->viewport()->width() - 1));
    Canvas.fillRect(row, ToDoTreeRGB(clWindow));
    // The text area.
    QRect text = row;
    text.setBottom(text.bottom() - ScaleByDPI(5));
    // The indent keeps the label clear of the arrow, which is placed back from this left edge
    // further down.
    text.setLeft(text.left() + ScaleByDPI(10) + 14);
    // 3.-5. The label, upper case, on one line at the bottom.
    const QString label = HeaderLabel(Node).toUpper();
    const QColor color = ToDoTreeRGB(clWindowText);
    Canvas.setPen(color);
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, label);
    Hand(0, 0, QStringLiteral("header"), label, color, false, QString(), text);
    // The arrow glyph, hot under the mouse.
    const bool expanded = FTree->isExpanded(Node.siblingAtColumn(0));
    const QRect glyph = HeaderArrowRect(Node);
    // The arrow is hot only if the mouse is over this header and inside the arrow's area; hovering
    // over the label is not enough.
    const bool hot = FForm->FHotHeader == QPersistentModelIndex(Node.siblingAtColumn(0)) && glyph.contains(FForm->FHotPos);
    // The images come in pairs: 0 and 1 for a collapsed group, 2 and 3 for an expanded one, the
    // second of each pair being the hot one.
    const int image = expanded ? (hot ? 3 : 2) : (hot ? 1 : 0);
    const int x = text.left() - ScaleByDPI(8) - 10;
    // The expanded arrow sits one pixel lower than the collapsed one.
    const int y = text.bottom() - ScaleByDPI(15) - ScaleByDPI(1) + (expanded ? 2 : 1);
    const TImageList* arrows = MainImageList(TMainImageList::TreeArrowsIL);
    // The highest index used is 3, so the list needs at least four images before it is used at
    // all.
    if (arrows && arrows->Count() > 3) {
        DrawImageAdaptive(Canvas, arrows, image, x, y);
    } else {
        // Without the program's glyphs: a small triangle, darker when hot.
        const int s = ScaleByDPI(8);
        const QPoint c(x + ScaleByDPI(8), y + ScaleByDPI(8));
        QPolygon p;
        // The triangle points down when expanded and right when collapsed. With s at 8 the
        // expanded one has its corners at (-4,-2), (4,-2) and (0,2) around the centre.
        if (expanded) p << QPoint(c.x() - s / 2, c.y() - s / 4) << QPoint(c.x() + s / 2, c.y() - s / 4)
                        << QPoint(c.x(), c.y() + s / 4);
        else p << QPoint(c.x() - s / 4, c.y() - s / 2) << QPoint(c.x() - s / 4, c.y() + s / 2)
               << QPoint(c.x() + s / 4, c.y());
        Canvas.setPen(Qt::NoPen);
        Canvas.setBrush(hot ? ToDoTreeRGB(clWindowText) : ToDoTreeRGB(clGrayText));
        Canvas.drawPolygon(p);
    }
    // The focus rectangle of the focused header.
    if (FTree->hasFocus() && FTree->currentIndex().siblingAtColumn(0) == Node.siblingAtColumn(0)) {
        QStyleOptionFocusRect focus;
        focus.rect = row;
        // Some Qt styles leave the focus frame out unless this state is set.
        focus.state = QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = ToDoTreeRGB(clWindow);
        FTree->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &Canvas, FTree);
    }
    Canvas.restore();
    return true;
}

// Group headers get no lines. For other rows the horizontal and vertical lines follow two separate
// settings, each with its own bit for this module.
void TToDosTreeDelegate::DrawRowLines(QPainter& Canvas, const QStyleOptionViewItem& Option,
                                      const QModelIndex& Node) const {
    if (IsGroupHeaderNode(Node)) return;
    PaintTreeRowLines(FTree, Canvas, Node, Option.rect, ToDoTreeModuleFlag(Settings::Options::ShowGridLines.Get()),
                      ToDoTreeModuleFlag(Settings::Options::ShowVertGridLines.Get()), false, false);
}

// ---- Cells ----------------------------------------------------------------------------

QString TToDosTreeDelegate::HighlightWordsFor(qint32 Field) const {
    const QString words = FForm->FindCB ? FForm->FindCB->text().trimmed() : QString();
    if (words.isEmpty()) return {};
    // Zero searches every field and a positive value names a single field. A negative one points
    // into the search menu.
    const int findField = Settings::ToDos::FindField.Get();
    if (findField == 0 || findField == Field) return words;
    if (findField < 0 && FForm->FindFieldsPM) {
        const QList<QAction*> items = FForm->FindFieldsPM->actions();
        // A negative setting counts on from the menu's third action: -1 is index 3 and -2 is index
        // 4. The field id is read from that action's HelpContext, and an index past the end marks
        // nothing.
        const int at = 2 - findField;
        if (at >= 0 && at < items.size() && items[at]->property("HelpContext").toInt() == Field) return words;
    }
    return {};
}

// Finds the layout facts that ContentRect needs for each cell once per paint cycle. Until
// EndPaint, ContentRect trusts these values, so the two calls have to enclose the painting.
void TToDosTreeDelegate::BeginPaint() {
    const QHeaderView* header = FTree->header();
    // Visual positions, not column numbers, as the user can move columns. If all of them are
    // hidden both stay -1 and match no cell.
    FFirstVisible = FLastVisible = -1;
    for (int v = 0; v < header->count(); ++v) {
        if (header->isSectionHidden(header->logicalIndex(v))) continue;
        if (FFirstVisible < 0) FFirstVisible = v;
        FLastVisible = v;
    }
    // The tree's first row, the one ToDosVTMeasureItem makes 2 pixels taller.
    FFirstRow = FTree->model() ? FTree->model()->index(0, 0) : QModelIndex();
    FPainting = true;
}

// Turns a cell's rectangle into the area its content may use. Painting and LinkAt both go through
// it, so a change here moves the drawn text and its link areas together.
QRect TToDosTreeDelegate::ContentRect(const QModelIndex& Node, const QRect& Cell) const {
    QRect rect = Cell;
    const QHeaderView* header = FTree->header();
    const int visual = header->visualIndex(Node.column());
    // Outside a paint cycle (hit tests) the layout is taken afresh.
    if (!FPainting) {
        // BeginPaint sets FPainting, so it is put back at once. Otherwise the next hit test would
        // reuse a layout that may have changed since.
        const_cast<TToDosTreeDelegate*>(this)->BeginPaint();
        const_cast<TToDosTreeDelegate*>(this)->FPainting = false;
    }
    const int firstVisible = FFirstVisible, lastVisible = FLastVisible;
    // The first visible row sits 2 pixels lower.
    if (QModelIndex(FFirstRow) == Node.siblingAtColumn(0)) rect.setTop(rect.top() + 2);
    // The tree column gets no extra inset, since TitleLayout sets the title's left edge itself.
    if (visual == firstVisible && Node.column() != FTree->treePosition()) rect.setLeft(rect.left() + 3);
    if (visual == lastVisible) rect.setRight(rect.right() - 3);
    if (IsAddNewNode(Node)) rect.setBottom(rect.bottom() - (ScaleByDPI(4) + 1));
    return rect;
}

// Divides the title cell from both ends: box and category mark on the left, badges on the right,
// and the text gets what remains. PaintTitle draws by this layout and LinkAt tests against it, so
// links are found where they were drawn.
TToDoTitleLayout TToDosTreeDelegate::TitleLayout(const QModelIndex& Node, const QRect& Cell, bool ForHint) const {
    TToDoTitleLayout out;
    QStyleOptionViewItem option;
    option.initFrom(FTree);
    option.rect = Cell;
    option.font = FTree->font();
    QRect text = Cell;
    const QRect box = CheckBoxRect(option, Node);
    // QRect::right() is the last pixel inside, hence the + 1. A box ending at 20 puts the text at
    // 25; without a box it starts 4 pixels into the cell.
    text.setLeft((box.isEmpty() ? Cell.left() : box.right() + 1) + 4);
    TToDo* task = IsAddNewNode(Node) ? nullptr : FForm->ToDoOfNode(Node.siblingAtColumn(0));
    // These 20 pixels are the room in which PaintTitle draws the read-only mark, so both places
    // must use the same number.
    if (task && task->Category().idCategory() != 0 && task->Category().GetReadOnly()) text.setLeft(text.left() + 20);
    if (task && Settings::ToDos::ShowSubCount.Get()) {
        TToDosCaches& caches = FForm->Caches();
        // Without sub-tasks there are no badges and the text keeps its full width.
        if (const int all = caches.SubTaskCount(task, false); all > 0) {
            const bool hideDone = FForm->FView->HideCompleted() && TToDosForm::FilterType() != 3;
            out.All = all;
            // -1 means no badge for the completed ones. That is so while completed tasks are
            // hidden, unless the filter type is 3, and for hints in a date mode.
            out.Done = hideDone || (ForHint && FForm->DateMode() > 0) ? -1 : caches.SubTaskCount(task, true);
            QFont font = FTree->font();
            font.setBold(false);
            font.setItalic(false);
            // A font sized in pixels reports a point size of -1, and setPointSize needs a positive
            // value, hence the lower limit of 1. PaintTitle builds the same font, so that the
            // numbers fit the badges measured here.
            font.setPointSize(std::max(1, font.pointSize() - 2));
            const QFontMetrics metrics(font);
            const int textTop = Cell.top() + (Cell.height() - LineHeight()) / 2;
            // From here on, right is the first pixel no longer free, one more than QRect::right().
            int right = text.right() + 1;
            const auto place = [&](int Value) {
                const QString s = QString::number(Value);
                // The text height is the least width, so a single digit still gets a round badge.
                // With a digit 7 wide, a font height of 12 and right at 200, w is max(13, 12) + 3
                // = 16 and the badge covers 178 to 193.
                const int w = std::max(metrics.horizontalAdvance(s) + 6, metrics.height()) + 3;
                QRect badge(right - w - 6, textTop + 1, w, metrics.height() + 4);
                return badge;
            };
            if (out.Done >= 0) {
                out.DoneBadge = place(out.Done);
                // The badges are placed from right to left, the completed count outermost. Going
                // on from the example, the second badge starts at 178 - 16 - 6 = 156 and the text
                // ends at 151.
                right = out.DoneBadge.left();
            }
            out.AllBadge = place(out.All);
            right = out.AllBadge.left() - 4;
            text.setRight(right - 1);
        }
    }
    out.Text = text;
    return out;
}

// Expects the font to be set on the canvas already; PaintCellContent does that, and the strike-out
// is read back from there at the end. Task may be null for the idle quick-add row, which is why
// that row is dealt with first.
void TToDosTreeDelegate::PaintTitle(QPainter& Canvas, const QModelIndex& Node, TToDo* Task, const QRect& Cell,
                                    const QColor& Color, bool Highlighted) const {
    const int column = Node.column();
    // The idle quick-add row shows its placeholder.
    if (NodeMark(Node) == nmNewEntry) {
        QRect r = TitleLayout(Node, Cell, false).Text;
        const QString text = GetLangStr(1900);
        const QColor grey = ToDoTreeRGB(TColor(0x999999));
        Canvas.setPen(grey);
        DrawTagTextEx(Canvas, text, r, DT_SINGLELINE | DT_VCENTER);
        Hand(column, 306, QStringLiteral("tag"), text, grey, false, QString(), r);
        return;
    }
    if (!Task) return;
    const TToDoTitleLayout layout = TitleLayout(Node, Cell, false);
    // A read-only category's mark before the text.
    if (Task->Category().idCategory() != 0 && Task->Category().GetReadOnly())
        ToDoTreeImage(Canvas, TMainImageList::TableIL, 38, layout.Text.left() - 20,
                      Cell.top() + (Cell.height() - ToDoTreeImageHeight()) / 2 - 3);
    // The sub-task badges.
    if (!layout.AllBadge.isEmpty()) {
        // The badge font and the antialiasing must not reach the title drawn afterwards.
        Canvas.save();
        QFont font = FTree->font();
        font.setBold(false);
        font.setItalic(false);
        font.setStrikeOut(false);
        font.setPointSize(std::max(1, font.pointSize() - 2));
        Canvas.setFont(font);
        const bool dark = IsDarkTheme();
        // A separate fill shows that all sub-tasks are completed. With the completed badge left
        // out Done is -1, which never equals All, so the ordinary fill is used.
        const QColor fill = layout.Done == layout.All ? ToDoTreeRGB(TColor(dark ? 0x508D4D : 0x4B8F35))
                                                      : ToDoTreeRGB(TColor(dark ? 0x505050 : 0x747779));
        Canvas.setRenderHint(QPainter::Antialiasing, true);
        // A corner radius of half the height gives the badge fully round ends.
        const auto badge = [&](const QRect& R, int Value, const QColor& TextColor) {
            Canvas.setPen(Qt::NoPen);
            Canvas.setBrush(fill);
            Canvas.drawRoundedRect(R, R.height() / 2.0, R.height() / 2.0);
            Canvas.setPen(TextColor);
            const QString s = QString::number(Value);
            Canvas.drawText(R, Qt::AlignCenter, s);
            Hand(column, 306, QStringLiteral("badge"), s, fill, false, QString(), R);
        };
        // Only the completed count is drawn in white; the total takes the theme's text colour.
        if (layout.Done >= 0) badge(layout.DoneBadge, layout.Done, Qt::white);
        badge(layout.AllBadge, layout.All, ToDoTreeRGB(clWindowText));
        Canvas.restore();
    }
    // A parent shown only for its found sub-tasks is grey.
    QColor color = Color;
    // The set holds ids as text, hence the conversion. A highlighted row keeps its highlight
    // colour so that it stays readable on the selection.
    if (!Highlighted && FForm->FQFParents.contains(QString::number(Task->idItem())))
        color = IsDarkTheme() ? QColor(128, 128, 128) : QColor(192, 192, 192);
    // The title markup, search words marked.
    const QString words = HighlightWordsFor(306);
    const QString markup = Task->TitleHTML();
    Canvas.setPen(color);
    // LinkAt passes the same alignment flags for the title. If they differed, links would be
    // looked for beside the drawn text.
    DrawHighlightedTagText(Canvas, markup, layout.Text, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS, words);
    Hand(column, 306, QStringLiteral("tag"), markup, color, Canvas.font().strikeOut(), words, layout.Text);
}

// Picks the task, font and colour once for the cell, then draws by field id. Each branch draws and
// returns, and whatever no branch takes ends as plain text at the bottom.
void TToDosTreeDelegate::PaintCellContent(QPainter& Canvas, const QStyleOptionViewItem& Option,
                                          const QModelIndex& Node, bool Highlighted, QRect Cell) const {
    const int column = Node.column();
    // A column beyond the view's fields is treated as the title, 306.
    const qint32 field =
        column < FForm->FView->Fields().Count() ? FForm->FView->Fields().Get(column)->idField() : 306;
    const bool addNew = IsAddNewNode(Node);
    // The idle quick-add row draws only its title.
    if (NodeMark(Node) == nmNewEntry && field != 306) return;
    // A quick-add row has no task in the main list. In the quick-add tree its values come from the
    // first task of FAddNewList, if there is one.
    TToDo* task = addNew ? (FAddNewTree && FForm->FAddNewList && FForm->FAddNewList->Count() > 0
                                ? FForm->FAddNewList->Get(0)
                                : nullptr)
                         : FForm->ToDoOfNode(Node.siblingAtColumn(0));
    // Only the idle quick-add row goes on without a task, as it still has its placeholder to draw.
    if (!task && NodeMark(Node) != nmNewEntry) return;
    // Colour and strike-out.
    QFont font = Option.font;
    QColor color;
    // The title of the quick-add row is never shown as done, so what is typed there isn't greyed
    // or struck out even at 100 percent.
    const bool done = task && task->Completion() >= 100 && !(addNew && column == FTree->treePosition());
    const TColor taskColor = task ? TColor(task->Color()) : clNone;
    if (!done) {
        font.setStrikeOut(false);
        if (Highlighted) {
            color = ToDoTreeRGB(clHighlightText);
        } else {
            const TColor overdueSetting = Settings::ToDos::OverdueColor.Get();
            // An end time of 0 means the task has none and can't be overdue. Setting the overdue
            // colour to clNone turns the marking off.
            const bool overdue = task && task->EndTime().Value() != 0 && task->EndTime().Value() < TDateTime::Now().Value() &&
                                 overdueSetting != clNone;
            // Brightness is split at 0.5 into light and dark, measured on the task's colour or,
            // without one, on the window's.
            const double background = ColorBrightness(taskColor == clNone ? clWindow : taskColor);
            if (overdue) {
                TColor c = overdueSetting;
                if (c == clDefault) c = IsDarkTheme() ? TColor(0x8E8EFF) : clRed;
                const double fore = ColorBrightness(c);
                // The overdue colour is kept only if it lies on the other side of 0.5 from the
                // background. On a background of 0.9 a colour of 0.6 gives way to black, while one
                // of 0.3 stays.
                if (background >= 0.5 && fore >= 0.5) c = clBlack;
                else if (background < 0.5 && fore < 0.5) c = clWhite;
                color = ToDoTreeRGB(c);
            } else if (IsDarkTheme() && taskColor != clNone && background >= 0.5) {
                color = Qt::black;
            } else if (taskColor != clNone && background < 0.5) {
                color = Qt::white;
            } else {
                color = ToDoTreeRGB(clWindowText);
            }
        }
    } else {
        // Completed tasks are grey whatever their own colour or end time, and struck out unless
        // DontStrike is set.
        font.setStrikeOut(!UIValues::ToDos::DontStrike);
        color = Highlighted ? ToDoTreeRGB(clHighlightText) : QColor(128, 128, 128);
    }
    // Font and pen are set before any field is drawn, because the branches below measure and draw
    // with what the canvas holds.
    Canvas.setFont(font);
    Canvas.setPen(color);
    const QString words = HighlightWordsFor(field);
    const int imageY = Cell.top() + (Cell.height() - ToDoTreeImageHeight()) / 2;
    // Draws an ordinary text and reports it with the colour, strike-out and search words chosen
    // for this cell.
    const auto plain = [&](const QString& Text, const QRect& R) {
        DrawEscapedHighlightText(Canvas, Text, R, DT_SINGLELINE | DT_VCENTER, words);
        Hand(column, field, QStringLiteral("plain"), Text, color, font.strikeOut(), words, R);
    };
    const TBaseField* custom = ToDoTreeCustomField(FForm, field);
    // The title comes before the null check below, since the idle quick-add row gets here without
    // a task.
    if (field == 306) {
        PaintTitle(Canvas, Node, task, Cell, color, Highlighted);
        return;
    }
    if (!task) return;
    switch (field) {
    case 320: {
        const QRect r = Cell.translated(ScaleByDPI(4), -ScaleByDPI(1));
        const QString tags = task->GetTags();
        if (ToDoTreeModuleFlag(Settings::Options::HideTags.Get())) {
            plain(tags, r);
        } else {
            DrawTagChips(Canvas, r, tags, false, words, false, false);
            Hand(column, field, QStringLiteral("chips"), tags, color, false, words, r);
        }
        return;
    }
    case 302: ToDoTreeImage(Canvas, TMainImageList::TableIL, PriorityImageIndex(task->Priority()), Cell.left() + 4, imageY); return;
    case 397:
        // Zero means no follow-up. The image also tells whether this task is completed: 45 if so,
        // 44 if not.
        if (task->FollowUpID() != 0)
            ToDoTreeImage(Canvas, TMainImageList::TableIL, task->Completion() >= 100 ? 45 : 44, Cell.left() + 4, imageY);
        return;
    case 303: {
        QRect r = Cell.adjusted(4, 0, 0, -1);
        const TCategory& category = task->Category();
        // A category that no longer exists has no row: no square, no name.
        if (category.idCategory() == 0) return;
        // The quick-add row shows the colour square whatever the setting says. The name then moves
        // 16 scaled pixels to clear the 13 wide square.
        if (Settings::ToDos::DisplCat.Get() != 0 || addNew) {
            const int size = ScaleByDPI(13);
            DrawColorSquare(Canvas, Cell.left() + 4, Cell.top() + (Cell.height() - size) / 2, size, TColor(category.Color()));
            r.setLeft(r.left() + ScaleByDPI(16));
        }
        QString name = category.GetName();
        plain(name, r);
        if (category.IsHoliday()) {
            // The palm follows the name directly, so its place is the name's measured width plus 2
            // pixels.
            const int w = Canvas.fontMetrics().horizontalAdvance(name) + 2;
            const QString palm = QString::fromUtf8("\xF0\x9F\x8C\xB4");
            DrawTextColorFont(Canvas, r, r.adjusted(w, 0, 0, 0), palm);
        }
        return;
    }
    case 309:
        // The field's text only decides whether the image appears; it isn't drawn here.
        if (!FForm->FView->GetFieldText(*task, 309, false).isEmpty())
            ToDoTreeImage(Canvas, TMainImageList::TableIL, 33, Cell.left() + 4, imageY);
        return;
    case 310: {
        const bool expanded = FTree->isExpanded(Node.siblingAtColumn(0));
        const bool readOnlyBelow = FForm->Caches().HasReadOnlyBelow(*task);
        // The argument is false only for a collapsed task with a read-only one somewhere below it,
        // which is when the image has to speak for rows that can't be seen.
        const int image = task->GetAccessImageIndex(expanded || !readOnlyBelow);
        if (image >= 0) ToDoTreeImage(Canvas, TMainImageList::TableIL, image, Cell.left() + 4, imageY);
        // The readers are asked for only when there is room beside the image. With 16 pixel images
        // and unchanged scaling that means a cell wider than 26 pixels.
        if (Cell.width() > ScaleByDPI(10) + ToDoTreeImageHeight()) {
            const QString readers = FForm->Caches().CellText('u', *task);
            plain(readers, Cell.adjusted(image >= 0 ? ScaleByDPI(25) : ScaleByDPI(6), 0, 0, 0));
        }
        return;
    }
    case 316: {
        const QString text = FForm->FView->GetFieldText(*task, 316, false);
        if (text.isEmpty()) return;
        // A cell narrower than 32 scaled pixels shows an image in place of the text.
        if (Cell.width() < ScaleByDPI(32)) ToDoTreeImage(Canvas, TMainImageList::TableIL, 36, Cell.left() + 4, imageY);
        else plain(text, Cell.adjusted(4, -1, 0, -1));
        if (Cell.width() < ScaleByDPI(32)) Hand(column, field, QStringLiteral("image"), QStringLiteral("36"), color, false, QString(), Cell);
        return;
    }
    case 317: ToDoTreeImage(Canvas, TMainImageList::TableIL, GetRepeatImageIndex(*task), Cell.left() + 4, imageY); return;
    default: break;
    }
    if (custom && custom->GetFieldType() == ftCheckBox) {
        // The box counts as ticked as soon as the field holds any text.
        const bool on = !task->GetFieldByID(field).isEmpty();
        ToDoTreeImage(Canvas, TMainImageList::CheckBoxIL, on ? 1 : 0, Cell.left() + 6, imageY);
        Hand(column, field, QStringLiteral("image"), on ? QStringLiteral("1") : QStringLiteral("0"), color, false,
             QString(), Cell);
        return;
    }
    if (field == 399 || (custom && custom->GetFieldType() == ftText)) {
        QString markup = field == 399 ? task->TextHTML() : task->GetFieldByIDHTML(field);
        // The pair is replaced first so that it becomes one space and not two: "a\r\nb" turns into
        // "a b". The text has to fit on a single line.
        if (field == 399) markup.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
        const int line = LineHeight();
        // The line is centred by hand, because the draw call below is given no vertical alignment.
        // LinkAt builds the same rectangle.
        const QRect r(Cell.left() + 4, Cell.top() + (Cell.height() - line) / 2, Cell.width() - 4, line);
        DrawHighlightedTagText(Canvas, markup, r, DT_SINGLELINE, words);
        Hand(column, field, QStringLiteral("tag"), markup, color, font.strikeOut(), words, r);
        return;
    }
    QString text = FForm->FView->GetFieldText(*task, field, false);
    // On a server database the dates of creation and change name who did it.
    if ((field == 313 || field == 314) && task->DB().NetworkDB()) {
        // The name is added only if the date leaves some room, so a narrow column doesn't cause
        // the name to be looked up.
        if (Canvas.fontMetrics().horizontalAdvance(text) + ScaleByDPI(5) < Cell.width()) {
            const QString who = FForm->Caches().CellText(field == 313 ? 'c' : 'e', *task);
            if (!who.isEmpty()) text += u' ' + GetLangStr(188) + u' ' + who;
        }
    }
    plain(text, Cell.adjusted(4, -1, 0, -1));
}

// The order counts: the background may shorten the cell, and the content is laid out in what is
// left. The clip is set after background and box, so it keeps only the content from running into
// neighbouring cells. Group headers are skipped here, as DrawHeaderRow draws them across the row.
void TToDosTreeDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    if (IsGroupHeaderNode(Index)) return;
    Painter->save();
    const bool highlighted = IsNodeHighlighted(FTree, Index, Index.column());
    QRect cell = Option.rect;
    PaintCellBackground(*Painter, Option, Index, highlighted, cell);
    PaintCheckBox(*Painter, Option, Index);
    Painter->setClipRect(Option.rect);
    PaintCellContent(*Painter, Option, Index, highlighted, ContentRect(Index, cell));
    Painter->restore();
}

// From now on ContentRect takes the column layout afresh, so hit tests follow moved or hidden
// columns.
void TToDosTreeDelegate::EndPaint() {
    FPainting = false;
}

// Finds the link under the mouse by laying the cell out again with the same rectangles as the
// painting. An empty result means there is no link; only the title and custom text fields are
// searched.
QString TToDosTreeDelegate::LinkAt(const QModelIndex& Node, const QPoint& Pos) const {
    if (IsGroupHeaderNode(Node) || IsAddNewNode(Node)) return {};
    TToDo* task = FForm->ToDoOfNode(Node.siblingAtColumn(0));
    if (!task) return {};
    const int column = Node.column();
    const qint32 field =
        column < FForm->FView->Fields().Count() ? FForm->FView->Fields().Get(column)->idField() : 306;
    // The text functions need a painter to measure with, and a one-pixel image provides it without
    // drawing on the tree.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&scratch);
    canvas.setFont(FTree->font());
    const QRect cell = ContentRect(Node, FTree->visualRect(Node));
    if (field == 306) {
        // With a text rectangle at top 100 and height 20 the middle is 110, and mouse positions
        // from 98 to 130 pass the test that follows.
        const QRect text = TitleLayout(Node, cell, false).Text;
        // A single line: the mouse within 16 pixels of it counts as on it.
        if (std::abs(Pos.y() - 4 - (text.top() + text.height() / 2)) > 16) return {};
        // The height was tested above, so the line's middle is passed instead of the mouse's y and
        // only x decides which link is hit.
        return TagTextURLAt(canvas, task->TitleHTML(), text, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS, Pos.x(),
                            text.top() + text.height() / 2);
    }
    const TBaseField* custom = ToDoTreeCustomField(FForm, field);
    if (custom && custom->GetFieldType() == ftText) {
        const int line = LineHeight();
        const QRect r(cell.left() + 4, cell.top() + (cell.height() - line) / 2, cell.width() - 4, line);
        return TagTextURLAt(canvas, task->GetFieldByIDHTML(field), r, DT_SINGLELINE, Pos.x() - 4, r.top() + line / 2);
    }
    return {};
}
