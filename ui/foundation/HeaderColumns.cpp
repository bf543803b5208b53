/*
 * Keeps a tree's header and its TView in step: widths, order and sort go from the view to the
 * header through ApplyViewColumns and SetHeaderSort, and back through SaveColumnsToView and
 * ApplyHeaderClick. Logical column c stands for field c of the view, so the functions that walk
 * all columns by position first compare the two counts. The view's PersistentWidths list holds the
 * remembered "id=width" entries, which take precedence over the sizes on screen when widths are
 * saved. A sort field is a field id whose sign gives the direction, negative for descending.
 * TViewHeader paints the rank and direction of the secondary sort columns.
 */
#include "ui/foundation/HeaderColumns.h"

#include "core/items/View.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionHeader>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A floor in plain pixels, not scaled by DPI; picture columns are exempt from it.
constexpr int HeaderColumnsMinWidth = 32;

// Columns whose header shows a picture are special throughout: the fit leaves their width alone,
// and they get no sort arrow or rank number.
bool HeaderColumnsHasImage(const QHeaderView* Header, int Column) {
    const QAbstractItemModel* model = Header->model();
    return model && model->headerData(Column, Header->orientation(), Qt::DecorationRole).isValid();
}

// The integer value of a name in a name=value list; false when missing or
// not an integer.
bool HeaderColumnsWidthOf(const QStringList* List, qint32 idField, int& Width) {
    if (!List) return false;
    // The '=' belongs to the prefix so that id 1 does not match an entry such as "12=40".
    const QString prefix = QString::number(idField) + u'=';
    for (const QString& line : *List)
        if (line.startsWith(prefix)) {
            // The first entry with the id decides, even when its value is unreadable. Width is
            // then overwritten with 0, so callers must go by the returned flag.
            bool ok = false;
            Width = line.mid(prefix.size()).trimmed().toInt(&ok);
            return ok;
        }
    return false;
}

// A hidden section answers 0 for its size: the view's width stands in.
int HeaderColumnsWidth(const QHeaderView* Header, const TView& View, int Column) {
    if (!Header->isSectionHidden(Column)) return Header->sectionSize(Column);
    const int w = View.Fields().Get(Column)->Width();
    return w > 0 ? w : Header->defaultSectionSize();
}

// What a column's caption and its first rows' texts need (the rows of
// expanded parents too, up to a few hundred rows).
int HeaderColumnsContentWidth(const QTreeView* Tree, int Column) {
    // Walks the model with a stack instead of recursion: the rows of one parent are measured
    // first, then those of its expanded children, until 300 rows are counted. The result is at
    // least the header's own size hint, so the caption fits even in an empty list.
    const QHeaderView* header = Tree->header();
    int width = header->sectionSizeHint(Column);
    const QAbstractItemModel* model = Tree->model();
    if (!model) return width;
    const QFontMetrics metrics(Tree->font());
    // The cell's margins and a mark or colour square beside its text.
    const int padding = metrics.height() + ScaleByDPI(8);
    int rows = 0;
    std::vector<QModelIndex> parents{QModelIndex()};
    while (!parents.empty() && rows < 300) {
        const QModelIndex parent = parents.back();
        parents.pop_back();
        for (int r = 0, n = model->rowCount(parent); r < n && rows < 300; ++r, ++rows) {
            const QModelIndex first = model->index(r, 0, parent);
            if (Tree->isExpanded(first) && model->hasChildren(first)) parents.push_back(first);
            const QString text = model->index(r, Column, parent).data(Qt::DisplayRole).toString();
            if (!text.isEmpty()) width = std::max(width, metrics.horizontalAdvance(text) + padding);
        }
    }
    return width;
}

// The narrowest a main column gets: about twenty characters.
int MainColumnReadableWidth(const QTreeView* Tree) {
    // With an average character of 7 pixels and no DPI scaling this gives 7 * 20 + 24 = 164.
    return QFontMetrics(Tree->font()).averageCharWidth() * 20 + ScaleByDPI(24);
}

QImage HeaderColumnsSortGlyph(bool Descending) {
    // Image 0 is the ascending glyph and image 1 the descending one; a list too short for the
    // wanted one falls through to the drawn triangle.
    if (QObject* main = MainForm())
        if (auto* glyphs = main->findChild<TImageList*>(QStringLiteral("SortGlyphsIL")))
            if (glyphs->Count() > (Descending ? 1 : 0)) return glyphs->Image(Descending ? 1 : 0);
    // Without the main window's glyphs: a small triangle of our own.
    const int s = ScaleByDPI(8);
    QImage glyph(s, s, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(clGrayText));
    const QPolygonF up{QPointF(0, s * 0.75), QPointF(s, s * 0.75), QPointF(s / 2.0, s * 0.25)};
    const QPolygonF down{QPointF(0, s * 0.25), QPointF(s, s * 0.25), QPointF(s / 2.0, s * 0.75)};
    p.drawPolygon(Descending ? down : up);
    return glyph;
}

} // namespace

// Shows the view's sort in the header without sorting anything: field 5 marks its column
// ascending, -5 the same column descending. A field that has no column clears the indicator.
void SetHeaderSort(QHeaderView* Header, TView& View) {
    if (!Header) return;
    const qint32 sortField = View.SortField();
    const qsizetype column = View.Fields().IndexOfField(std::abs(sortField));
    const Qt::SortOrder order = sortField < 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    // Without the block, sortIndicatorChanged would reach a tree with sorting enabled and make it
    // sort again.
    const QSignalBlocker block(Header);
    if (column >= 0 && column < Header->count()) {
        Header->setSortIndicator(int(column), order);
        // A column with a picture keeps the picture in place of the glyph.
        Header->setSortIndicatorShown(!HeaderColumnsHasImage(Header, int(column)));
    } else {
        Header->setSortIndicator(-1, order);
    }
    Header->viewport()->update();
}

// Lists the columns in visual order. With nothing remembered, field 7 shown at 120 and field 9
// hidden with a view width of 80 give "7=120,9=-80"; the minus marks a hidden column. A count
// mismatch gives an empty text.
QString ColumnWidthsToText(const QHeaderView* Header, const TView& View) {
    if (!Header || Header->count() != View.Fields().Count()) return {};
    QStringList entries;
    for (int v = 0; v < Header->count(); ++v) {
        const int column = Header->logicalIndex(v);
        const qint32 id = View.Fields().Get(column)->idField();
        int width = 0;
        // The remembered width goes first because the size on screen may have been narrowed by
        // ApplyViewColumns to fit the window.
        if (!HeaderColumnsWidthOf(View.PersistentWidths(), id, width)) {
            width = HeaderColumnsWidth(Header, View, column);
            if (Header->isSectionHidden(column)) width = -width;
        }
        entries.append(QString::number(id) + u'=' + QString::number(width));
    }
    return entries.join(u',');
}

// Works in three stages: bring the remembered widths up to date, compute the fitted widths in a
// local array, then apply them to the header and the mirror. The fitted widths are not written to
// PersistentWidths, so a list that was squeezed gets its columns back when there is room again.
void ApplyViewColumns(QTreeView* Tree, TView& View, int AvailableWidth, QTreeView* MirrorTree, int MainColumn) {
    if (!Tree || !Settings::Options::AutoResizeColumns.Get()) return;
    QHeaderView* header = Tree->header();
    const int columns = header->count();
    if (columns != View.Fields().Count()) {
        AddLog(QStringLiteral("Column widths not applied: the list has %1 columns, its view %2 fields")
                   .arg(columns)
                   .arg(View.Fields().Count()));
        return;
    }
    if (!View.PersistentWidths()) View.SetPersistentWidths(std::make_unique<QStringList>());
    QStringList& widths = *View.PersistentWidths();
    if (widths.size() != columns) {
        // The text is built while the old list is still in place, so fields that remain keep their
        // remembered widths, new ones take their present size, and entries of fields that are gone
        // drop out.
        const QString text = ColumnWidthsToText(header, View);
        widths = text.isEmpty() ? QStringList() : text.split(u',');
    }

    // Starts from the present sizes, which remain in force for a column without a readable entry.
    std::vector<int> width(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        width[size_t(c)] = header->sectionSize(c);
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c)) continue;
        int entry = 0;
        if (!HeaderColumnsWidthOf(&widths, View.Fields().Get(c)->idField(), entry)) continue;
        width[size_t(c)] = HeaderColumnsHasImage(header, c) ? entry : std::max(entry, HeaderColumnsMinWidth);
        total += width[size_t(c)];
    }
    // Takes off what the tree uses around its viewport, such as the frame and a vertical scroll
    // bar: 800 available with a tree of 800 and a viewport of 780 leaves 780.
    const int target = AvailableWidth - (Tree->width() - Tree->viewport()->width());
    // With a main column (the title), the other columns are as wide as their
    // captions and cells need, never wider than remembered, and the title
    // takes the room that is left; in a narrow list the others come down
    // further, a pixel at a time, before the title goes below a readable
    // width (the list then scrolls), so a dozen side columns never squeeze
    // the title to a sliver.
    const bool main = MainColumn >= 0 && MainColumn < columns && !header->isSectionHidden(MainColumn) &&
                      !HeaderColumnsHasImage(header, MainColumn);
    if (main) {
        // The first sum used the remembered widths; it is rebuilt from the content-limited ones,
        // without the main column.
        total = 0;
        for (int c = 0; c < columns; ++c) {
            if (c == MainColumn || header->isSectionHidden(c)) continue;
            if (!HeaderColumnsHasImage(header, c))
                width[size_t(c)] = std::max(HeaderColumnsMinWidth, std::min(width[size_t(c)], HeaderColumnsContentWidth(Tree, c)));
            total += width[size_t(c)];
        }
        const int readable = std::max(HeaderColumnsMinWidth, MainColumnReadableWidth(Tree));
        // Each pass takes one pixel from every side column still above the minimum, so they shrink
        // evenly. Side columns of 100 and 60 with a readable width of 164 and a target of 300 are
        // 24 over, so each gives 12 and they end at 88 and 48.
        while (total + readable > target) {
            bool removed = false;
            for (int c = 0; c < columns && total + readable > target; ++c) {
                if (c == MainColumn || header->isSectionHidden(c) || HeaderColumnsHasImage(header, c)) continue;
                if (width[size_t(c)] > HeaderColumnsMinWidth) {
                    --width[size_t(c)];
                    --total;
                    removed = true;
                }
            }
            // Once a pass finds nothing to shrink, the excess has to stay; without this exit the
            // loop would run forever.
            if (!removed) break;
        }
        // The main column takes all spare room: with side columns totalling 160 and a target of
        // 400 it gets 240.
        width[size_t(MainColumn)] = std::max(readable, target - total);
        total += width[size_t(MainColumn)];
    }
    // Without a main column the widths are only reduced, not stretched to fill the room. Columns
    // of 200, 100 and 40 with a target of 300 end at 184, 84 and 32: the third stops at the
    // minimum and the other two share the rest.
    while (!main && total > target) {
        bool removed = false;
        for (int c = 0; c < columns && total > target; ++c) {
            if (header->isSectionHidden(c) || HeaderColumnsHasImage(header, c)) continue;
            if (width[size_t(c)] > HeaderColumnsMinWidth) {
                --width[size_t(c)];
                --total;
                removed = true;
            }
        }
        if (!removed) break;
    }

    // Resize notifications would write the view back for every column.
    const QSignalBlocker block(header);
    // The style's own minimum would stop the fit above the program's.
    if (header->minimumSectionSize() > HeaderColumnsMinWidth)
        header->setMinimumSectionSize(HeaderColumnsMinWidth);
    // Only the tree's own update block is restored: one inherited from a
    // parent (the main window while it switches modules) must not stay.
    const bool updates = !Tree->testAttribute(Qt::WA_ForceUpdatesDisabled);
    Tree->setUpdatesEnabled(false);
    for (int c = 0; c < columns; ++c)
        if (!header->isSectionHidden(c) && header->sectionSize(c) != width[size_t(c)])
            header->resizeSection(c, width[size_t(c)]);
    // The mirror tree gets the same order, visibility and sizes, but only when its column count
    // matches, since logical indexes are shared between the two headers.
    if (MirrorTree && MirrorTree->header()->count() == columns) {
        QHeaderView* mirror = MirrorTree->header();
        const QSignalBlocker blockMirror(mirror);
        mirror->setMinimumSectionSize(header->minimumSectionSize());
        // Positions are settled from left to right; moving a section to v shifts only sections at
        // v or later, so those already placed stay put.
        for (int v = 0; v < columns; ++v) {
            const int logical = header->logicalIndex(v);
            const int from = mirror->visualIndex(logical);
            if (from != v) mirror->moveSection(from, v);
        }
        for (int c = 0; c < columns; ++c) {
            mirror->setSectionHidden(c, header->isSectionHidden(c));
            // The size is read back from the header, so the mirror follows what the header really
            // took.
            if (!header->isSectionHidden(c)) mirror->resizeSection(c, header->sectionSize(c));
        }
    }
    Tree->setUpdatesEnabled(updates);
}

// Records each column's position and width in the view's fields and stores the view once at the
// end. On false nothing has been changed. Remembered widths are preferred here too, so a temporary
// fit to a narrow window does not become the saved width.
bool SaveColumnsToView(QHeaderView* Header, TView& View) {
    if (!Header || Header->isHidden() || Header->count() != View.Fields().Count()) return false;
    for (int c = 0; c < Header->count(); ++c) {
        TField* field = View.Fields().Get(c);
        field->SetIndex(Header->visualIndex(c));
        int width = 0;
        if (!HeaderColumnsWidthOf(View.PersistentWidths(), field->idField(), width))
            width = HeaderColumnsWidth(Header, View, c);
        field->SetWidth(width);
    }
    View.Store();
    return true;
}

// Ctrl adds the column to the sort; otherwise ResetSort clears the sort field, a click on the
// current sort column flips its sign (5 becomes -5), and another column starts ascending.
// ResetSort has no effect while Ctrl is held.
void ApplyHeaderClick(QTreeView* Tree, TView& View, int Column, Qt::KeyboardModifiers Modifiers,
                      bool ResetSort) {
    if (!Tree || Column < 0 || Column >= View.Fields().Count()) return;
    const qint32 id = View.Fields().Get(Column)->idField();
    if (Modifiers & Qt::ControlModifier)
        View.AddSortFiled(id);
    else if (ResetSort)
        View.SetSortField(0);
    else if (std::abs(View.SortField()) == id)
        View.SetSortField(-View.SortField());
    else
        View.SetSortField(id);
    QHeaderView* header = Tree->header();
    // The sort below reads section and order from the indicator, so this has to come first. It
    // also blocks the header's signals, which is why the model is sorted by an explicit call.
    SetHeaderSort(header, View);
    if (Tree->model() && !Tree->isSortingEnabled() && header->sortIndicatorSection() >= 0)
        Tree->model()->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    // Sorting moves rows, so the current one is brought back into view.
    if (Tree->currentIndex().isValid()) Tree->scrollTo(Tree->currentIndex());
    header->viewport()->update();
}

// True only for secondary sort columns. With sort fields "5" and "-8", field 8 is at position 1
// and qualifies, while field 5 at position 0 does not; the main sort column has the ordinary
// indicator instead.
bool HeaderDrawQueryElements(int Column, const TView& View) {
    if (Column < 0 || Column >= View.Fields().Count()) return false;
    const qint32 id = View.Fields().Get(Column)->idField();
    if (std::abs(View.SortField()) == id) return false;
    const QStringList& sort = View.SortFields();
    const qsizetype plain = sort.indexOf(QString::number(id));
    const qsizetype negative = sort.indexOf(QString::number(-id));
    return plain > 0 || negative > 0;
}

// Draws the rank number and the arrow at the right edge and shortens PaintRect to what is left for
// the caption. When it returns early PaintRect is untouched, so the caption keeps the full width.
void HeaderAdvancedDraw(const QHeaderView* Header, QPainter& Canvas, QRect& PaintRect, int Column,
                        const TView& View, bool Elements) {
    if (!Header || !Elements || Column < 0 || Column >= View.Fields().Count()) return;
    if (HeaderColumnsHasImage(Header, Column)) return;
    const qint32 id = View.Fields().Get(Column)->idField();
    // The descending form is looked up first, so it wins if both signs are listed. The rank shown
    // is the position plus one: "-8" at position 1 shows 2 with the descending glyph.
    qsizetype position = View.SortFields().indexOf(QString::number(-id));
    const bool descending = position >= 0;
    if (!descending) position = View.SortFields().indexOf(QString::number(id));
    if (position < 0) return;

    Canvas.save();
    QFont font = Header->font();
    font.setPixelSize(ScaleByDPI(10));
    Canvas.setFont(font);
    Canvas.setPen(ToQColor(clGrayText));
    const QString number = QString::number(position + 1);
    const QFontMetrics fm(font, Canvas.device());
    const int numberWidth = fm.horizontalAdvance(number);
    // QRect::right() is the last pixel inside, hence the + 1 and - 1 here and below. Unscaled, a
    // rectangle 100 wide from 0 with a number 6 wide and a glyph 8 wide puts the number at 92, the
    // glyph at 80, and leaves 75 pixels for the caption.
    const int right = PaintRect.right() + 1 - ScaleByDPI(2);
    const int top = PaintRect.top() + Header->height() / 3;
    Canvas.drawText(QRect(right - numberWidth, top, numberWidth, fm.height()), Qt::AlignRight | Qt::AlignTop,
                    number);
    PaintRect.setRight(right - numberWidth - ScaleByDPI(2) - 1);
    const QImage glyph = HeaderColumnsSortGlyph(descending);
    const int glyphLeft = PaintRect.right() + 1 - ScaleByDPI(2) - glyph.width();
    Canvas.drawImage(glyphLeft, PaintRect.top() + (PaintRect.height() - glyph.height()) / 2, glyph);
    PaintRect.setRight(glyphLeft - ScaleByDPI(5) - 1);
    Canvas.restore();
}

// Copies the header's present layout into another view and stores it. The function owns TargetView
// and destroys it on return, so only what Store writes outlasts the call.
void LoadViewLayout(const QHeaderView* Header, std::unique_ptr<TView> TargetView, const TView& CurrentView,
                    qint64 idParent) {
    if (!Header || !TargetView) return;
    TargetView->Load(idParent);
    // Set after Load so that it replaces the loaded sort; it stays unless the header's sort column
    // has a field in the target view.
    TargetView->SetSortField(-1);
    const int sortColumn = Header->sortIndicatorSection();
    for (int c = 0; c < Header->count(); ++c) {
        // Fields are matched by id because the two views may order them differently. Columns
        // unknown to the target are skipped, and target fields without a column keep what was
        // loaded.
        TField* field = TargetView->Fields().FindField(CurrentView.GetFieldID(c));
        if (!field) continue;
        field->SetVisible(!Header->isSectionHidden(c));
        // A hidden section has size 0, so its loaded width is kept instead.
        if (!Header->isSectionHidden(c)) field->SetWidth(Header->sectionSize(c));
        field->SetIndex(Header->visualIndex(c));
        if (c == sortColumn)
            TargetView->SetSortField(Header->sortIndicatorOrder() == Qt::DescendingOrder ? -field->idField()
                                                                                         : field->idField());
    }
    TargetView->Store();
}

TViewHeader::TViewHeader(QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent) {
    // A plain QHeaderView is neither clickable nor movable by default; sorting by click and
    // dragging columns depend on these two calls.
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
}

// Columns that are not secondary sort columns go to the base class. The others are painted in
// three steps whose order matters: the section background first, since it would cover the rest,
// then rank and arrow, which shorten the caption rectangle, and last the label inside what
// remains.
void TViewHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
    if (!FView || !HeaderDrawQueryElements(LogicalIndex, *FView) ||
        HeaderColumnsHasImage(this, LogicalIndex)) {
        QHeaderView::paintSection(Painter, Rect, LogicalIndex);
        return;
    }
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = Rect;
    option.section = LogicalIndex;
    option.state |= QStyle::State_Enabled;
    option.text =
        model() ? model()->headerData(LogicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    option.textAlignment = defaultAlignment();
    // Keeps the style from drawing an arrow of its own beside the one HeaderAdvancedDraw paints.
    option.sortIndicator = QStyleOptionHeader::None;
    Painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &option, Painter, this);
    QRect caption = Rect;
    HeaderAdvancedDraw(this, *Painter, caption, LogicalIndex, *FView, true);
    option.rect = caption;
    style()->drawControl(QStyle::CE_HeaderLabel, &option, Painter, this);
    Painter->restore();
}
