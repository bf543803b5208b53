/*
 * Shows to-dos as cards in three side-by-side trees, one per state of progress, and makes them act
 * as one list. A to-do enters through AddToDo, which picks its column from completion and dates;
 * the delegate then measures and paints the card from the to-do itself, so the nodes hold little
 * more than a pointer and a check state. Measuring and painting share the same geometry helpers
 * and must stay in step, or text gets cut off. Selection spans the columns: a new selection in one
 * clears the others unless Ctrl is held or FSelectingByIDs is set. Queries gather the columns' ID
 * lists in column order and join them into one.
 */
#include "modules/todo/KanbanFrame.h"

#include "core/items/Attachment.h"
#include "core/items/Category.h"
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "modules/todo/ToDoDragData.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/markup/DrawText.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

// Gives null for a node without an item or with an item of another class, so callers test the
// result before use.
TToDo* KanbanToDoOf(const QModelIndex& Node) {
    return dynamic_cast<TToDo*>(NodeObject(Node).Item);
}

// Sets both roles because plain widgets fill themselves with Window while the viewport of an item
// view uses Base.
void KanbanSetColor(QWidget* Widget, TColor Color) {
    QPalette palette = Widget->palette();
    palette.setColor(QPalette::Window, ToQColor(ColorToRGB(Color)));
    palette.setColor(QPalette::Base, ToQColor(ColorToRGB(Color)));
    Widget->setPalette(palette);
    // Without this a child widget would let its parent's background show through instead of the
    // new colour.
    Widget->setAutoFillBackground(true);
}

// Outer columns keep 6 pixels to the board's edge, neighbours 3 each.
int KanbanLeftMargin(size_t Index) {
    return Index == 0 ? 6 : 3;
}
int KanbanRightMargin(size_t Index, size_t Count) {
    return Index + 1 == Count ? 6 : 3;
}

// The columns' background: a rounded rectangle whose corner stays 3 x 3
// pixels however large the column grows.
class TKanbanShape : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter canvas(this);
        canvas.setRenderHint(QPainter::Antialiasing);
        const QColor face = ToQColor(ColorToRGB(clBtnFace));
        canvas.setPen(face);
        canvas.setBrush(face);
        // The half-pixel inset puts the one-pixel outline on pixel centres, so that antialiasing
        // neither smears it over two rows nor cuts it at the widget's edge.
        canvas.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    }
};

const QString KanbanDash = QStringLiteral(" \u2013 ");

// Date values count days, with the time of day as the fraction: 45000.5 has a time, 45000 is a
// plain date and 0 means no date. A time of exactly midnight therefore counts as no time.
bool KanbanHasTime(double Value) {
    return Value > 0 && Value != std::floor(Value);
}

// Cards take drops between them, never onto one; the host decides what a
// drop of cards does (the model never moves them itself).
class TKanbanCardModel : public TNodeTreeModel {
public:
    using TNodeTreeModel::TNodeTreeModel;
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        const Qt::ItemFlags flags = TNodeTreeModel::flags(Index);
        // Only the invalid root index keeps its drop flag, which is what leaves the gaps between
        // the cards as the targets.
        return Index.isValid() ? flags & ~Qt::ItemIsDropEnabled : flags;
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(ToDoNodesMimeType)}; }
    bool canDropMimeData(const QMimeData* Data, Qt::DropAction, int, int, const QModelIndex&) const override {
        return Data && Data->hasFormat(QString::fromLatin1(ToDoNodesMimeType));
    }
    // False tells the view that the model inserted nothing; accepting here would make the model
    // look responsible for the move.
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override { return false; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
};

// The node's left part: the node margin, the check box and its spacing.
constexpr int KanbanNodeMargin = 13;
int KanbanCheckSize() {
    return ScaleByDPI(13);
}
// The left edge of the title. At 100 % scaling it is 13 + 13 + 6 = 32; only the check box part
// grows with the DPI.
int KanbanTextLeft() {
    return KanbanNodeMargin + KanbanCheckSize() + 6;
}
// The check box, centred S(15) below the node's top.
QRect KanbanCheckRect(const QRect& Cell) {
    // Painting, clicking and PointOnCheckBox all take the box from here, so a change moves the
    // drawn box and its hit area together. At 100 % scaling it starts 13 pixels from the left and
    // 15 - 6 = 9 below the top, 13 pixels square.
    const int size = KanbanCheckSize();
    return {Cell.left() + KanbanNodeMargin, Cell.top() + ScaleByDPI(15) - size / 2, size, size};
}

// The width of the glyphs in the card, with 16 as the fallback when there is no image list.
// Painting and measuring both use it, so the title starts at the same place in both.
int KanbanTableImageWidth() {
    const TImageList* table = MainImageList(TMainImageList::TableIL);
    return table ? table->Width() : 16;
}

// The caption of a card: its title markup, then the completion in grey
// while the to-do is partly done.
QString KanbanTitleMarkup(TToDo& ToDo) {
    QString title = ToDo.TitleHTML();
    // Leaves out 0 and 100 as well as the -1 of a task not yet started; 40 appends "40%".
    if (ToDo.Completion() > 0 && ToDo.Completion() < 100)
        title += QStringLiteral("  <font color=\"#888888\">") + QString::asprintf("%d%%", int(ToDo.Completion())) +
                 QStringLiteral("</font>");
    return title;
}

// Drawing and measuring must use the same flags and the same line limit. If only one of them
// changed, the card's height would no longer fit its wrapped title.
constexpr int KanbanTitleFormat = DT_WORDBREAK | DT_END_ELLIPSIS;
constexpr int KanbanTitleLines = 3;

// A painter on a small scratch image, for laying out without drawing; it
// lives as long as the program (user-interface thread only), so that no font
// outlives the application at exit.
QPainter& KanbanMeasureCanvas(const QFont& Font) {
    static QPainter* canvas = [] {
        auto* scratch = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        return new QPainter(scratch);
    }();
    // The painter is shared, so each caller's font is set anew here; use the returned reference
    // before asking for the canvas with another font.
    canvas->setFont(Font);
    return *canvas;
}

void KanbanDrawGlyph(QPainter& Canvas, int Index, int X, int Y) {
    DrawImageAdaptive(Canvas, MainImageList(TMainImageList::TableIL), Index, X, Y);
}

// Cards: the background painted into an image first, then the check box, the
// title with its priority, and the bottom line.
class TKanbanCardDelegate : public QStyledItemDelegate {
public:
    TKanbanCardDelegate(TKanbanFrame* Board, QObject* Parent) : QStyledItemDelegate(Parent), FBoard(Board) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        TToDo* todo = KanbanToDoOf(Index);
        // Measures against the viewport's width because titles wrap. KanbanPnlResize and the
        // resize filter keep the only column as wide as the viewport, so this is also the width
        // that paint gets.
        const int width = Option.widget ? static_cast<const QTreeView*>(Option.widget)->viewport()->width()
                                        : Option.rect.width();
        return {width, todo ? KanbanCardHeight(*todo, Option.font, width) : ScaleByDPI(50)};
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        TToDo* todo = KanbanToDoOf(Index);
        if (!todo) return;
        const auto* tree = qobject_cast<const QTreeView*>(Option.widget);
        const int width = Option.rect.width();
        // The current card is drawn as selected even if the selection does not contain it. That is
        // why clearing a selection on the board also clears the current index.
        const bool selected = (Option.state & QStyle::State_Selected) || (tree && tree->currentIndex() == Index);
        // At least one pixel each way, since a painter cannot open on an empty image.
        QImage image(QSize(std::max(1, width), std::max(1, Option.rect.height())),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(ToQColor(ColorToRGB(clBtnFace)));
        {
            // The inner block ends this painter before the image is drawn to the screen. The
            // helpers inside get the image's rectangle, so they work in coordinates that start at
            // 0, 0 for each card.
            QPainter canvas(&image);
            const QColor fill = PaintBackground(canvas, *todo, image.rect(), selected);
            canvas.setRenderHint(QPainter::Antialiasing, false);
            PaintCheckBox(canvas, Option, Index, image.rect());
            PaintContent(canvas, *todo, Option.font, image.rect(), selected, fill);
        }
        Painter->drawImage(Option.rect.topLeft(), image);
    }

    bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                     const QModelIndex& Index) override {
        // The check box sits where the card draws it, not where the style
        // would put it.
        if (Event->type() != QEvent::MouseButtonRelease && Event->type() != QEvent::MouseButtonDblClick)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton) return false;
        QRect cell = Option.rect;
        // Measures from the tree's left edge, as the painted card does, whatever indentation the
        // view has put into the rectangle.
        cell.setLeft(0);
        if (!KanbanCheckRect(cell).contains(mouse->position().toPoint())) return false;
        // Swallows the double click so that the view does not act on it as one on the card. The
        // release that follows still arrives and toggles the box, so a double click switches it
        // twice.
        if (Event->type() == QEvent::MouseButtonDblClick) return true;
        const bool checked = Index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The click only changes the check state in the model; the delegate itself leaves the
        // to-do's completion alone.
        return Model->setData(Index, int(checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
    }

private:
    // The card's rounded rectangle; answers its fill colour.
    static QColor PaintBackground(QPainter& Canvas, TToDo& ToDo, const QRect& Cell, bool Selected) {
        Canvas.setRenderHint(QPainter::Antialiasing);
        // Leaves 5 pixels at the sides, 1 above and 4 below, which forms the gap between cards. A
        // cell of 200 x 50 gives a card from 5, 1 to 194, 45.
        const QRect card(QPoint(Cell.left() + 5, Cell.top() + 1), QPoint(Cell.right() - 5, Cell.bottom() - 4));
        QColor fill = ToQColor(ColorToRGB(clWindow));
        // With the setting at 0 the category colours the whole card; at 1 or 3 it appears as a
        // small square in the bottom line instead. KanbanTextColor tests the same condition to
        // pick a readable text colour.
        if (Settings::ToDos::DisplCat.Get() == 0 && ToDo.Category().idCategory() != 0)
            fill = ToQColor(ColorToRGB(ToDo.Category().Color()));
        QColor pen(128, 128, 128);
        // Comes after the category colour so that a selected card looks the same in each category.
        if (Selected) pen = fill = ToQColor(ColorToRGB(clHighlight));
        Canvas.setPen(pen);
        Canvas.setBrush(fill);
        Canvas.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
        return fill;
    }

    static void PaintCheckBox(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                              const QRect& Cell) {
        QStyleOptionButton box;
        box.rect = KanbanCheckRect(Cell);
        box.state = QStyle::State_Enabled |
                    (Index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QStyle* style = Option.widget ? Option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &Canvas, Option.widget);
    }

    // Works downwards from KanbanCardRect: the priority glyph and title at the top, then a bottom
    // line that is anchored to the card's lower edge. KanbanCardHeight must reserve room for what
    // is drawn here, and KanbanHasBottomLine decides whether the second part gets any.
    void PaintContent(QPainter& Canvas, TToDo& ToDo, const QFont& TreeFont, const QRect& Cell, bool Selected,
                      const QColor& Fill) const {
        QRect r = KanbanCardRect(Cell.width(), Cell.height());
        int x = r.left();
        QFont font = TreeFont;
        const bool checked = ToDo.Completion() == 100;
        font.setStrikeOut(checked && !UIValues::ToDos::DontStrike.Get());
        Canvas.setFont(font);
        // The clock is read at each painting, so a card turns to the overdue colour at its first
        // repaint after the due time.
        Canvas.setPen(KanbanTextColor(ToDo, Selected, TDateTime::Now()));
        const QString findText = FBoard ? FBoard->FindText : QString();

        if (ToDo.Priority() != 0) {
            KanbanDrawGlyph(Canvas, PriorityImageIndex(ToDo.Priority()), x - 1, r.top() + 1);
            // KanbanCardHeight narrows the title by the same amount; otherwise a title with a
            // priority could wrap into more lines than were measured.
            x += KanbanTableImageWidth() + 4;
        }
        const QRect title(QPoint(x, r.top()), r.bottomRight());
        if (title.width() > 0 && title.height() > 0) {
            const int drawn = DrawHighlightedTagText(Canvas, KanbanTitleMarkup(ToDo), title, KanbanTitleFormat,
                                                     findText, false, KanbanTitleLines, 2, &Fill);
            r.setTop(r.top() + drawn + 4);
        }

        // The bottom line: dates on the right, the category square, the
        // glyphs and the tags from the left.
        Canvas.setFont(TreeFont);
        const QFontMetrics metrics(TreeFont);
        // Places the line one font height above the card's bottom edge, however many lines the
        // title took. The + 1 is there because bottom() is the last row inside the rectangle.
        r.setTop(r.bottom() + 1 - metrics.height());
        // The bottom line starts further left than the title, beneath the check box.
        x = 12;
        const bool dated = ToDo.StartTime().Value() > 0 || ToDo.EndTime().Value() > 0;
        if (dated) {
            const QString date = KanbanDateText(ToDo.StartTime(), ToDo.EndTime());
            Canvas.setPen(ToQColor(ColorToRGB(clGrayText)));
            Canvas.drawText(r, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, date);
            // Moves the right limit to the left of the date. The square, the glyphs and the tags
            // are all tested against this limit, so the date wins when space is short.
            r.setRight(r.right() - metrics.horizontalAdvance(date));
        }
        const int displCat = Settings::ToDos::DisplCat.Get();
        TCategory& category = ToDo.Category();
        if (r.right() + 1 - x >= ScaleByDPI(16) && category.idCategory() != 0 && (displCat == 1 || displCat == 3)) {
            DrawColorSquare(Canvas, x, r.top() + ScaleByDPI(2), ScaleByDPI(13), TColor(category.Color()));
            x += ScaleByDPI(16);
        }
        const int glyph = KanbanTableImageWidth();
        // Draws a glyph only if it fits before the date, and moves on by its width plus one pixel.
        // A glyph without room takes no space, so with 16-pixel images three drawn glyphs use 51
        // pixels.
        const auto drawGlyph = [&](int Index, int Shift) {
            if (r.right() + 1 - x < glyph + 1) return;
            KanbanDrawGlyph(Canvas, Index, x + Shift, r.top());
            x += glyph + 1;
        };
        // One place for two marks: the glyph of a read-only category takes precedence over the
        // to-do's own access glyph, for which a negative index means none.
        if (category.idCategory() != 0 && category.GetReadOnly())
            drawGlyph(38, 0);
        else if (const int access = ToDo.GetAccessImageIndex(true); access >= 0)
            drawGlyph(access, 0);
        // An index of 255 means that there is no glyph for this repetition.
        if (ToDo.IsRepeating())
            if (const int repeat = GetRepeatImageIndex(ToDo); repeat != 255) drawGlyph(repeat, 0);
        if (ToDo.Reminder().Time().Value() > 0) drawGlyph(36, 0);
        if (ToDo.HasAttachments() && ToDo.GetAttachments().Count() > 0) drawGlyph(33, -1);

        const QString tags = ToDo.GetTags();
        // HideTags holds one bit per module; index 2 tests the bit of value 4.
        if (!tags.isEmpty() && !(Settings::Options::HideTags.Get() & (1u << KanbanTasksModule))) {
            // Tags start no further left than 32 scaled pixels, so they line up on cards with few
            // or no glyphs before them.
            x = std::max(x, ScaleByDPI(32));
            const QRect chips(QPoint(x, r.top() - ScaleByDPI(3)),
                              QPoint(r.right() - ScaleByDPI(5), r.bottom() + ScaleByDPI(1)));
            if (chips.width() > 0 && chips.height() > 0)
                DrawTagChips(Canvas, chips, tags, false, findText, false, false);
        }
    }

    // The tasks module's index in the per-module settings.
    static constexpr int KanbanTasksModule = 2;
    TKanbanFrame* FBoard;
};

} // namespace

QRect KanbanCardRect(int TreeWidth, int NodeHeight) {
    // The node's text part up to the tree's right edge, then top + 4,
    // right - 12, bottom - 10, all one pixel down.
    return {QPoint(KanbanTextLeft(), 4 + 1), QPoint(TreeWidth - 12 - 1, NodeHeight - 10)};
}

// Builds "start – due" and drops whatever adds nothing. A whole-day due date is the midnight after
// the last day, so 100 to 103 shows the dates of 100 and 102. With times on one day, 100.5 to
// 100.75 shows the date once and then both times. Without any dates the text is empty.
QString KanbanDateText(TDateTime Start, TDateTime Due) {
    const double s = Start.Value();
    const double d = Due.Value();
    const bool timeS = KanbanHasTime(s);
    const bool timeD = KanbanHasTime(d);
    const auto date = [](double v) { return DateToStr(TDateTime(v)); };
    const auto time = [](double v) { return FormatDateTime(QStringLiteral("t"), TDateTime(v)); };
    QString text;
    // A time on either side gives both sides a time, so a start without one then shows midnight.
    if (s > 0) text = timeS || timeD ? date(s) + u' ' + time(s) : date(s);
    // Exactly one day, such as 100 to 101, shows the single date of 100 without a dash.
    const bool wholeDay = s > 0 && d > 0 && !timeS && !timeD && std::floor(d) == std::floor(s) + 1;
    if (s != d && !wholeDay) {
        text += KanbanDash;
        if (d > 0) {
            if (s > 0 && timeD && std::floor(s) == std::floor(d))
                text += time(d);
            else if (timeS || timeD)
                text += date(d) + u' ' + time(d);
            else
                text += date(d - 1);
        }
    }
    // One side may be missing: with only a due date the text begins with the dash, with only a
    // start it ends with it. The dash is removed, so that a single date remains.
    if (text.startsWith(KanbanDash) || text.endsWith(KanbanDash))
        text.remove(text.indexOf(KanbanDash), KanbanDash.size());
    return text;
}

// The first matching rule wins: completed, selected, overdue, category colour, then the normal
// text colour. A completed card therefore stays grey even when selected, and is never shown as
// overdue.
QColor KanbanTextColor(TToDo& ToDo, bool Selected, TDateTime Now) {
    if (ToDo.Completion() == 100) return QColor(128, 128, 128);
    if (Selected) return ToQColor(ColorToRGB(clHighlightText));
    const double due = ToDo.EndTime().Value();
    const TColor overdue = Settings::ToDos::OverdueColor.Get();
    // 0x1FFFFFFF turns the overdue colour off, while 0x20000000 selects the built-in red, lighter
    // in the dark style. Other values are used as the colour itself.
    if (due > 0 && Now.Value() > due && overdue != TColor(0x1FFFFFFF)) {
        if (overdue != TColor(0x20000000)) return ToQColor(ColorToRGB(overdue));
        return UsesDarkStyle() ? QColor(255, 142, 142) : QColor(255, 0, 0);
    }
    if (Settings::ToDos::DisplCat.Get() == 0 && ToDo.Category().idCategory() != 0) {
        // The text stands on the category's colour here. Dark fills get white; bright ones get
        // black in the dark style, whose normal text would be too light, and the window text
        // colour otherwise.
        const double brightness = ColorBrightness(TColor(ToDo.Category().Color()));
        if (brightness < 0.5) return QColor(255, 255, 255);
        if (UsesDarkStyle()) return QColor(0, 0, 0);
    }
    return ToQColor(ColorToRGB(clWindowText));
}

// Must be true whenever PaintContent has something for the bottom line. If a new mark is added
// there but not here, a card with that mark alone gets no room for it and the mark is drawn over
// the title.
bool KanbanHasBottomLine(TToDo& ToDo) {
    const int displCat = Settings::ToDos::DisplCat.Get();
    const bool category = ToDo.Category().idCategory() != 0;
    return ToDo.StartTime().Value() > 0 || ToDo.EndTime().Value() > 0 ||
           (category && (displCat == 1 || displCat == 3)) || (category && ToDo.Category().GetReadOnly()) ||
           ToDo.GetAccessImageIndex(true) >= 0 || ToDo.IsRepeating() || !ToDo.GetTags().isEmpty() ||
           ToDo.Reminder().Time().Value() > 0 || (ToDo.HasAttachments() && ToDo.GetAttachments().Count() > 0);
}

int KanbanCardHeight(TToDo& ToDo, const QFont& Font, int Width) {
    // Height 0 is enough, as only the left and right edges of the rectangle are used.
    QRect r = KanbanCardRect(Width, 0);
    if (ToDo.Priority() != 0) r.setLeft(r.left() + KanbanTableImageWidth() + 4);
    // 5 pixels above the title and 10 below the content, as in KanbanCardRect, plus a gap of 4. A
    // title 32 high with a bottom line of 16 makes 19 + 32 + 16 = 67.
    int h = 15 + 4;
    if (r.width() > 0)
        h += DrawTagTextEx(KanbanMeasureCanvas(Font), KanbanTitleMarkup(ToDo), QRect(r.left(), 0, r.width(), 100000),
                           KanbanTitleFormat | DT_CALCRECT, false, KanbanTitleLines);
    if (KanbanHasBottomLine(ToDo)) h += QFontMetrics(Font).height();
    // A short card still gets 50 scaled pixels, which leaves room for the check box.
    return std::max(h, ScaleByDPI(50));
}

// Completion decides first: 100 is completed, and 0 to 99 is in progress. A task at -1 moves to
// progress by itself once its start or due time has passed, so the result depends on Now.
TKanbanColumn KanbanColumnOf(const TToDo& ToDo, TDateTime Now) {
    if (ToDo.Completion() == 100) return TKanbanColumn::Completed;
    const double now = Now.Value();
    const double start = ToDo.StartTime().Value();
    const double due = ToDo.EndTime().Value();
    if ((start > 0 && now > start) || (due > 0 && now > due) || ToDo.Completion() >= 0)
        return TKanbanColumn::InProgress;
    return TKanbanColumn::ToDo;
}

// The counterpart of KanbanColumnOf: it changes the to-do so that this function, asked with the
// same Now, answers Column.
void SetKanbanColumn(TToDo& ToDo, TKanbanColumn Column, TDateTime Now) {
    switch (Column) {
    case TKanbanColumn::ToDo:
        ToDo.SetCompletion(-1);
        ToDo.SetCompleted(TDateTime());
        // A date already past would start the task again.
        if (!ToDo.StartTime().IsEmpty() && ToDo.StartTime().Value() < Now.Value()) ToDo.SetStartTime(TDateTime());
        if (!ToDo.EndTime().IsEmpty() && ToDo.EndTime().Value() < Now.Value()) ToDo.SetEndTime(TDateTime());
        break;
    case TKanbanColumn::InProgress:
        // Keeps progress already made: 40 stays 40, and only a task not started or completed
        // begins again at 0.
        if (ToDo.Completion() == -1 || ToDo.Completion() == 100) ToDo.SetCompletion(0);
        ToDo.SetCompleted(TDateTime());
        break;
    case TKanbanColumn::Completed:
        // A task already at 100 keeps its earlier completion time.
        if (ToDo.Completion() != 100) {
            ToDo.SetCompletion(100);
            ToDo.SetCompleted(Now);
        }
        break;
    }
}

// Joins the columns' comma lists and removes later repeats of the first entry only: "5,7" and
// "5,9" give "5,7,9". Repeats of other entries stay.
QString KanbanJoinLists(const QStringList& Lists) {
    // Empty entries go first, so that an empty first column cannot hide a
    // repeat of the real first entry (the focused card of a later column).
    QStringList entries = Lists.join(u',').split(u',', Qt::SkipEmptyParts);
    // Runs backwards so that a removal does not shift entries still to be tested; entry 0 is the
    // one compared with and is kept.
    for (qsizetype i = entries.size() - 1; i > 0; --i)
        if (entries.at(i) == entries.first()) entries.removeAt(i);
    return entries.join(u',');
}

// Builds the three columns in the order of TKanbanColumn, because AddToDo uses that enumeration's
// value as the index into FColumns. The names and text numbers are parallel to it.
TKanbanFrame::TKanbanFrame(QWidget* Parent) : QFrame(Parent) {
    KanbanPnl = new QWidget(this);
    KanbanPnl->setObjectName(QStringLiteral("KanbanPnl"));
    KanbanSetColor(KanbanPnl, clWindow);
    KanbanPnl->installEventFilter(this);
    const char* const names[] = {"ToDo", "InProgress", "Completed"};
    const int texts[] = {5100, 5101, 1914};
    for (size_t i = 0; i < FColumns.size(); ++i) {
        TColumn& c = FColumns[i];
        const QString name = QString::fromLatin1(names[i]);
        c.TextID = texts[i];
        c.Panel = new QWidget(KanbanPnl);
        c.Panel->setObjectName(name + QStringLiteral("Pnl"));
        KanbanSetColor(c.Panel, clWindow);
        c.Panel->installEventFilter(this);
        c.Shape = new TKanbanShape(c.Panel);
        c.Shape->setObjectName(name + QStringLiteral("Shp"));
        c.TopPanel = new QWidget(c.Panel);
        c.TopPanel->setObjectName(name + QStringLiteral("TopPnl"));
        c.Label = new QLabel(c.TopPanel);
        c.Label->setObjectName(name + QStringLiteral("Lbl"));
        SetTag(c.Label, -c.TextID);
        c.Label->installEventFilter(this);
        c.Button = new QToolButton(c.TopPanel);
        c.Button->setObjectName(name + QStringLiteral("Btn"));
        c.Button->setAutoRaise(true);
        c.Button->resize(20, 20);
        c.Button->setText(QStringLiteral("+"));
        c.Tree = new TToDosTreeView(c.Panel);
        c.Tree->setObjectName(name + QStringLiteral("VT"));
        c.Tree->setFrameShape(QFrame::NoFrame);
        c.Tree->setHeaderHidden(true);
        c.Tree->setRootIsDecorated(false);
        c.Tree->setUniformRowHeights(false);
        c.Tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        c.Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        c.Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Cards move between the cards, never onto one.
        c.Tree->setDragEnabled(true);
        c.Tree->setDragDropMode(QAbstractItemView::DragDrop);
        c.Tree->setDragDropOverwriteMode(false);
        c.Tree->setDropIndicatorShown(true);
        KanbanSetColor(c.Tree->viewport(), clBtnFace);
        c.Model = new TKanbanCardModel(1, c.Tree);
        c.Model->SetCheckable(true);
        // Must come before the connections below, since setting a model gives the view a new
        // selection model.
        c.Tree->setModel(c.Model);
        c.Tree->setItemDelegate(new TKanbanCardDelegate(this, c.Tree));
        c.Tree->installEventFilter(this);
        QTreeView* tree = c.Tree;
        // Reacts only when something was newly selected. Clearing the other columns raises this
        // signal there too, but with an empty selection, which ends the chain.
        connect(c.Tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, tree](const QItemSelection& Selected, const QItemSelection&) {
                    if (!Selected.isEmpty()) ToDoVTAddToSelection(tree);
                });
        // The connections keep this pointer, so the elements of FColumns must not move while the
        // models exist.
        TColumn* column = &c;
        connect(c.Model, &QAbstractItemModel::rowsRemoved, this, [this, column] { RefreshCaption(*column); });
        connect(c.Model, &QAbstractItemModel::rowsInserted, this,
                [this, column] { RefreshCaption(*column); });
        connect(c.Model, &QAbstractItemModel::modelReset, this, [this, column] { RefreshCaption(*column); });
    }
    // Comes last because it needs the labels and models of all the columns.
    LanguageChanged();
}

TKanbanFrame::~TKanbanFrame() = default;

// The count follows the language text after a space, and an empty column shows the text alone. It
// is taken from the model, so call this after the rows have changed.
void TKanbanFrame::RefreshCaption(TColumn& Column) {
    QString caption = GetLangStr(Column.TextID).toUpper();
    if (const int n = Column.Model->rowCount(); n > 0) caption += u' ' + QString::number(n);
    Column.Label->setText(caption);
}

void TKanbanFrame::RefreshCaptions() {
    for (TColumn& c : FColumns)
        RefreshCaption(c);
}

void TKanbanFrame::LanguageChanged() {
    LocalizeComponent(this);
    for (TColumn& c : FColumns) {
        QPalette palette = c.Label->palette();
        palette.setColor(QPalette::WindowText, ToQColor(ColorToRGB(clGrayText)));
        c.Label->setPalette(palette);
    }
    // Runs last so that the labels end up with the text and the count, whatever was put into them
    // above.
    RefreshCaptions();
}

// Shares the width out among the columns and places each one's parts. With a panel 1000 wide, the
// first two get 324 and 327 pixels plus 9 and 6 of margin, 333 each; the last one gets 998 - 666 -
// 9 = 323, which takes up the rounding remainder.
void TKanbanFrame::KanbanPnlResize() {
    const size_t n = FColumns.size();
    const int w = KanbanPnl->width();
    const int h = KanbanPnl->height();
    int x = 0;
    int used = 0;
    for (size_t i = 0; i < n; ++i) {
        const int left = KanbanLeftMargin(i);
        const int right = KanbanRightMargin(i, n);
        const int width = i + 1 < n ? w / int(n) - (left + right) : (w - int(n) + 1) - used - (left + right);
        TColumn& c = FColumns[i];
        // A very narrow board makes a computed width negative; the clamp turns it into an empty
        // column.
        c.Panel->setGeometry(x + left, 6, std::max(0, width), std::max(0, h - 12));
        x += left + std::max(0, width) + right;
        used += left + width + right;
        const int ph = c.Panel->height();
        const int pw = c.Panel->width();
        c.Shape->setGeometry(0, 0, pw, ph);
        c.TopPanel->setGeometry(0, 2, pw, 30);
        c.Button->move(std::max(0, pw - c.Button->width()), 5);
        c.Label->setGeometry(10, 6, std::max(0, pw - 20 - c.Button->width()), 30 - 8);
        // Begins where the top panel ends, at 2 + 30.
        c.Tree->setGeometry(0, 32, pw, std::max(0, ph - 32));
        // Has to follow setGeometry, because the viewport's width comes from the tree's new size.
        c.Tree->setColumnWidth(0, c.Tree->viewport()->width());
    }
}

// Answers the new node, or an invalid index for a null to-do. The column is chosen once, by the
// time of the call; the card does not change columns by itself later.
QModelIndex TKanbanFrame::AddToDo(TToDo* ToDo) {
    if (!ToDo) return {};
    TColumn& c = FColumns[size_t(KanbanColumnOf(*ToDo, TDateTime::Now()))];
    const QModelIndex node =
        c.Model->AddNode(QModelIndex(), TNodeObject{ToDo, nullptr}, nmItem, {ToDo->Subject()});
    c.Model->setData(node, int(ToDo->Completion() == 100 ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole);
    RefreshCaptions();
    return node;
}

// A plain switch without a counter: after nested pairs the first EndUpdate already turns painting
// on again.
void TKanbanFrame::BeginUpdate() {
    for (TColumn& c : FColumns)
        c.Tree->setUpdatesEnabled(false);
}

void TKanbanFrame::EndUpdate() {
    for (TColumn& c : FColumns)
        c.Tree->setUpdatesEnabled(true);
}

void TKanbanFrame::Clear() {
    for (TColumn& c : FColumns) {
        c.Model->Clear();
        RefreshCaption(c);
    }
}

void TKanbanFrame::ClearSelection() {
    for (TColumn& c : FColumns) {
        c.Tree->selectionModel()->clearSelection();
        // The delegate paints the current card as selected, so it would still look chosen if only
        // the selection were cleared.
        c.Tree->selectionModel()->clearCurrentIndex();
    }
    FocusedID = 0;
}

void TKanbanFrame::CopySelectedLinkToClipboard() {
    // One clipboard content for all columns, in column order (a copy per
    // column would leave only the last column's links).
    QStringList links;
    TMemoryStream stream;
    for (TColumn& c : FColumns)
        for (int row = 0; row < c.Model->rowCount(); ++row) {
            const QModelIndex node = c.Model->index(row, 0);
            if (!c.Tree->selectionModel()->isSelected(node)) continue;
            TVexaItem* item = NodeObject(node).Item;
            if (!item) continue;
            links << item->GetLink();
            item->StoreLinkToStream(stream);
        }
    // Without a selected card the clipboard keeps what it has.
    if (links.isEmpty()) return;
    PutClipboardData(stream.Data(), CF_VexaLink, true);
    SetClipboardText(links.join(QStringLiteral(", ")), false);
}

// Looks through all the columns, since the same to-do may have a card in more than one of them.
// Cards listed in Keep stay even if their ID matches, which lets a caller remove the old cards and
// spare a new one.
void TKanbanFrame::DeleteID(qint64 ID, const QList<QPersistentModelIndex>* Keep) {
    for (size_t k = FColumns.size(); k-- > 0;) {
        TColumn& c = FColumns[k];
        // Backwards, so that removing a row does not shift those still to be visited.
        for (int row = c.Model->rowCount() - 1; row >= 0; --row) {
            const QModelIndex node = c.Model->index(row, 0);
            TToDo* todo = KanbanToDoOf(node);
            if (!todo || todo->idItem() != ID) continue;
            if (Keep && Keep->contains(QPersistentModelIndex(node))) continue;
            c.Model->removeRows(row, 1);
        }
    }
}

void TKanbanFrame::DeleteIDs(const QStringList& IDs) {
    for (TColumn& c : FColumns)
        DeleteNodesByIDText(c.Tree, IDs.join(u','));
}

bool TKanbanFrame::Focused() const {
    return std::any_of(FColumns.begin(), FColumns.end(), [](const TColumn& c) { return c.Tree->hasFocus(); });
}

QString TKanbanFrame::GetID() const {
    QStringList lists;
    for (const TColumn& c : FColumns)
        lists << GetTreeIDs(c.Tree);
    return KanbanJoinLists(lists);
}

// Adds up days, fractions included. A to-do counts from its start to its completion if that is
// later than the start, otherwise to its due time: start 100, due 103 and completed 101.5 gives
// 1.5, or 3 while not completed. To-dos without a start are left out.
double TKanbanFrame::GetNodesDuration(bool SelectedOnly) const {
    double days = 0;
    for (const TColumn& c : FColumns)
        for (int row = 0; row < c.Model->rowCount(); ++row) {
            const QModelIndex node = c.Model->index(row, 0);
            if (SelectedOnly && !c.Tree->selectionModel()->isSelected(node)) continue;
            const TToDo* todo = KanbanToDoOf(node);
            if (!todo || todo->StartTime().Value() <= 0) continue;
            const double start = todo->StartTime().Value();
            if (todo->Completed().Value() > start)
                days += todo->Completed().Value() - start;
            else if (todo->EndTime().Value() > 0)
                days += todo->EndTime().Value() - start;
        }
    return days;
}

QString TKanbanFrame::GetSelectedCategories() const {
    // The set drops repeats and puts the numbers in ascending order, whatever the order of the
    // cards.
    std::set<qint32> ids;
    for (const TColumn& c : FColumns)
        for (const QModelIndex& node : c.Tree->selectionModel()->selectedRows())
            if (const TToDo* todo = KanbanToDoOf(node))
                if (const qint32 id = todo->Category().idCategory(); id != 0) ids.insert(id);
    QStringList list;
    for (const qint32 id : ids)
        list << QString::number(id);
    return list.join(u',');
}

QString TKanbanFrame::GetSelectionID(bool ForEdit) const {
    QStringList lists;
    for (const TColumn& c : FColumns)
        lists << GetSelectedIDs(c.Tree, ForEdit, true);
    return KanbanJoinLists(lists);
}

QString TKanbanFrame::GetSelectionChildID(TVexaItemList* List, int Mode) const {
    QStringList lists;
    for (const TColumn& c : FColumns)
        lists << GetSelectedIDList(c.Tree, List, Mode).join(u',');
    return KanbanJoinLists(lists);
}

void TKanbanFrame::RemeasureNodes() {
    for (size_t i = 0; i < FColumns.size(); ++i) {
        ResetNodeHeights(FColumns[i].Tree);
        // Remembers the width just measured for, so that the resize filter does not reset the
        // heights again while it stays the same.
        FMeasuredWidths[i] = FColumns[i].Tree->viewport()->width();
    }
}

void TKanbanFrame::RefreshCards() {
    RemeasureNodes();
    for (TColumn& c : FColumns)
        c.Tree->viewport()->update();
}

void TKanbanFrame::ScrollIntoView(qint64 ID) {
    for (TColumn& c : FColumns) {
        const QModelIndex node = FindNodeByID(c.Tree, ID);
        if (!node.isValid()) continue;
        c.Tree->scrollTo(node, QAbstractItemView::EnsureVisible);
        return;
    }
}

void TKanbanFrame::SelectAll() {
    FSelectingByIDs = true;
    for (TColumn& c : FColumns)
        c.Tree->selectAll();
    FSelectingByIDs = false;
}

int TKanbanFrame::SelectedCount() const {
    int n = 0;
    for (const TColumn& c : FColumns)
        n += int(c.Tree->selectionModel()->selectedRows().size());
    return n;
}

// Selects the cards in all columns, then makes one of them current and scrolls to it. The order of
// IDs decides which one, not the column order: the first ID that has a card wins. FocusedID stays
// 0 when none is found.
void TKanbanFrame::SelectNodes(const QStringList& IDs) {
    // Selecting in one column must not clear the others, also after a failure.
    struct TRestore {
        bool& Flag;
        ~TRestore() { Flag = false; }
    } restore{FSelectingByIDs};
    FSelectingByIDs = true;
    FocusedID = 0;
    for (TColumn& c : FColumns)
        SelectNodesByIDList(c.Tree, IDs);
    for (const QString& text : IDs) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        // Text that is not a number is passed over, and the search goes on with the next entry.
        if (!ok) continue;
        for (TColumn& c : FColumns) {
            const QModelIndex node = FindNodeByID(c.Tree, id);
            if (!node.isValid()) continue;
            // NoUpdate moves only the current index; another flag could replace the selection made
            // just above.
            c.Tree->selectionModel()->setCurrentIndex(node, QItemSelectionModel::NoUpdate);
            c.Tree->scrollTo(node);
            FocusedID = id;
            return;
        }
    }
}

// Sorts within each column and never moves a card to another. Without FCompare the model's own
// sorting is used; otherwise FCompare must be a strict ordering that answers false for equal
// to-dos, as std::stable_sort requires.
void TKanbanFrame::Sort() {
    for (TColumn& c : FColumns) {
        if (!FCompare) {
            c.Model->sort(0, Qt::AscendingOrder);
            continue;
        }
        // The cards carry nothing but their to-do and check state: refilled
        // in the host's order (stable, so equal to-dos keep their order).
        std::vector<std::pair<TToDo*, QVariant>> cards;
        for (int row = 0; row < c.Model->rowCount(); ++row) {
            const QModelIndex node = c.Model->index(row, 0);
            if (TToDo* todo = KanbanToDoOf(node)) cards.emplace_back(todo, node.data(Qt::CheckStateRole));
        }
        std::stable_sort(cards.begin(), cards.end(),
                         [this](const auto& A, const auto& B) { return FCompare(A.first, B.first); });
        // The cards come back as new nodes, so the column's selection and any stored indexes do
        // not survive a sort by FCompare.
        c.Model->Clear();
        for (const auto& [todo, check] : cards) {
            const QModelIndex node =
                c.Model->AddNode(QModelIndex(), TNodeObject{todo, nullptr}, nmItem, {todo->Subject()});
            c.Model->setData(node, check, Qt::CheckStateRole);
        }
        RefreshCaption(c);
    }
}

int TKanbanFrame::TotalCount() const {
    int n = 0;
    for (const TColumn& c : FColumns)
        n += c.Model->rowCount();
    return n;
}

void TKanbanFrame::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    KanbanPnl->setGeometry(rect());
    // Called directly as well as through the event filter, because Qt holds back the resize event
    // of a widget that is not visible.
    KanbanPnlResize();
}

void TKanbanFrame::ToDoVTEndDrag() {
    RefreshCaptions();
}

// Pos is in the coordinates of the tree's viewport. The left edge is set to 0 as in the delegate's
// editorEvent, so both agree on what counts as the box.
bool TKanbanFrame::PointOnCheckBox(const QTreeView* Tree, const QPoint& Pos) const {
    if (!Tree) return false;
    const QModelIndex node = Tree->indexAt(Pos);
    if (!node.isValid()) return false;
    QRect cell = Tree->visualRect(node);
    cell.setLeft(0);
    return KanbanCheckRect(cell).contains(Pos);
}

// Called when cards were newly selected in Tree; clears the other columns unless Ctrl is held,
// which is how a selection across columns is built with the mouse.
void TKanbanFrame::ToDoVTAddToSelection(QTreeView* Tree) {
    if (FSelectingByIDs) return;
    // FQueryModifiers, if set, replaces the real keyboard. Otherwise the current key state is
    // asked for, not that of the last event handled.
    const Qt::KeyboardModifiers keys =
        FQueryModifiers ? FQueryModifiers() : QGuiApplication::queryKeyboardModifiers();
    if (keys & Qt::ControlModifier) return;
    for (TColumn& c : FColumns) {
        if (c.Tree == Tree) continue;
        c.Tree->selectionModel()->clearSelection();
        c.Tree->selectionModel()->clearCurrentIndex();
    }
}

// Only watches: each event is passed on to the base class, so the widgets still handle it
// themselves.
bool TKanbanFrame::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == KanbanPnl && Event->type() == QEvent::Resize) {
        KanbanPnlResize();
    } else if (Event->type() == QEvent::MouseButtonRelease) {
        // A click on a column's empty panel or its caption clears the selection in all columns.
        for (TColumn& c : FColumns)
            if (Watched == c.Panel || Watched == c.Label) ClearSelection();
    } else if (Event->type() == QEvent::FocusIn) {
        for (TColumn& c : FColumns)
            if (Watched == c.Tree) FLastFocusedVT = c.Tree;
    } else if (Event->type() == QEvent::Resize) {
        for (size_t i = 0; i < FColumns.size(); ++i) {
            QTreeView* tree = FColumns[i].Tree;
            if (Watched != tree) continue;
            tree->setColumnWidth(0, tree->viewport()->width());
            // Heights depend on the width through wrapping, so a resize that changes only the
            // height keeps the measured ones.
            if (tree->viewport()->width() != FMeasuredWidths[i]) {
                FMeasuredWidths[i] = tree->viewport()->width();
                ResetNodeHeights(tree);
            }
        }
    }
    return QFrame::eventFilter(Watched, Event);
}
