// How the events pane paints, measures and hit-tests its nodes: the day
// boxes with captions, dates and weather, the item cells with times, title
// glyphs and tags, the drop frame, the hints and cursors over the list, the
// forecast's arrival and the menu button. The rectangles the painting uses
// are computed by the same routines the hit tests use.
#include "modules/today/TasksSubFrm.h"
#include "ui/foundation/widgets/MeasurePainter.h"

#include "core/db/schema/Database.h"
#include "core/items/BaseTask.h"
#include "core/items/Category.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/platform/FormatText.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "core/utils/UIValues.h"
#include "modules/calendar/weather/WeatherData.h"
#include "modules/calendar/weather/WeatherService.h"
#include "modules/calendar/weather/WeatherView.h"
#include "modules/calendarviews/WeatherSymbols.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

// The pane's colour table; the dark column in the dark theme.
struct TTasksPaintColors {
    // Fills the header, items and end of a day box whose day offset is below zero, in Today mode
    // only; the side panel keeps the window colour for every day.
    QColor PastBack;
    QColor TodayFrame;
    QColor OtherFrame;
    QColor Hot;
    QColor Caption;
    QColor PastText;
    QColor Overdue;
    QColor DropFrame;
    QColor MenuGlyph;
};

// Built anew on each call, so a change of theme shows at the next paint without anything to reset.
// The values are matched to the struct's fields by position alone: a new field needs its colour at
// the same place in this list.
TTasksPaintColors TasksPaintColors() {
    const bool dark = IsDarkTheme();
    return {dark ? QColor(0x1A, 0x1A, 0x1A) : QColor(0xF1, 0xF1, 0xF1),
            QColor(0x36, 0x9C, 0xE2),
            ToQColor(clScrollBar),
            dark ? QColor(0x38, 0x38, 0x38) : QColor(0xE6, 0xF2, 0xFA),
            dark ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x66, 0x66, 0x66),
            QColor(0xA0, 0xA0, 0xA0),
            dark ? QColor(0xFF, 0x8E, 0x8E) : QColor(Qt::red),
            QColor(0xF7, 0xC0, 0x5B),
            QColor(0x99, 0x99, 0x99)};
}

// The list's own colour (3-D light) shows between the day boxes.
QColor TasksPaintListColor() {
    return ToQColor(cl3DLight);
}

// Day captions: in Today mode 16 pixels high, semibold or bold; in
// side-panel mode bold in the list font's size.
QFont TasksPaintCaptionFont(const QWidget* Tree, bool TodayMode) {
    QFont f = Tree->font();
    if (!TodayMode) {
        f.setBold(true);
        return f;
    }
    // A pixel size replaces the point size the list font may carry, so captions keep their height
    // whatever size the list uses.
    f.setPixelSize(ScaleByDPI(16));
    if (f.family() == u"Segoe UI") f.setFamily(QStringLiteral("Segoe UI Semibold"));
    else f.setBold(true);
    return f;
}

// The date beside a Today caption: 13 pixels high, regular.
QFont TasksPaintDateFont(const QWidget* Tree) {
    QFont f = Tree->font();
    f.setPixelSize(ScaleByDPI(13));
    f.setBold(false);
    // Looks for the name anywhere in the family, not for an exact match: a list set in a variant
    // such as Segoe UI Semibold keeps its weight in the family name, and clearing the bold flag
    // would not make that regular.
    if (f.family().contains(u"Segoe UI")) f.setFamily(QStringLiteral("Segoe UI"));
    return f;
}

// The list is passed as the paint device, so the metrics follow the resolution it is shown at and
// agree with what is later drawn on it.
int TasksPaintTextHeight(const QFont& Font, const QWidget* Tree) {
    return QFontMetrics(Font, Tree).height();
}

int TasksPaintTextWidth(const QFont& Font, const QWidget* Tree, const QString& Text) {
    return QFontMetrics(Font, Tree).horizontalAdvance(Text);
}

using TTasksPaintMeasure = TMeasurePainter;

// One measuring painter per list, a child of the list, kept while the
// list's font and density stay: a rebuild measures every node.
class TTasksPaintMeasureHolder : public QObject {
public:
    // The list owns the holder and deletes it. The object name is what TasksPaintMeasurer searches
    // for; the class declares no meta object of its own, so the name alone identifies it and must
    // stay unique among the list's direct children.
    explicit TTasksPaintMeasureHolder(QWidget* Tree) : QObject(Tree) {
        setObjectName(QStringLiteral("TasksPaintMeasure"));
    }
    // Follows the list's font; the other members answer in it.
    void Sync(const QWidget* Tree) {
        // The usual case: same font, same density, and every cached width stays valid. If either
        // differs, the painter, the metrics, the line height and the character widths are all
        // replaced together, because each was measured in the old font.
        if (FMeasure && FFont == Tree->font() && FDpi == Tree->logicalDpiX()) return;
        FMeasure.reset();
        FMeasure = std::make_unique<TTasksPaintMeasure>(Tree);
        FFont = Tree->font();
        FDpi = Tree->logicalDpiX();
        FMetrics = std::make_unique<QFontMetrics>(FFont, Tree);
        FLineHeight = -1;
        // -1 means not measured yet. The zeros from the member's initialiser would pass for real
        // widths, but the first Sync has no FMeasure, so it always gets here before a width is
        // read.
        FCharWidths.fill(-1);
    }
    // Sets the list's font at every call, so a font left on the painter by an earlier measurement
    // does not carry over into the next. The reference is good only until a Sync that rebuilds the
    // painter.
    QPainter& Canvas() {
        QPainter& canvas = FMeasure->Canvas();
        canvas.setFont(FFont);
        return canvas;
    }
    // The height of one line of plain text.
    int LineHeight() {
        if (FLineHeight < 0)
            FLineHeight = CalcTagTextHeight(Canvas(), QStringLiteral("0"), QRect(0, 0, 1000, 1000), DT_SINGLELINE);
        return FLineHeight;
    }
    // Whether plain Text stays on one line of Width pixels. Latin-1 text is
    // first summed from its characters' advances; only a sum near the width
    // is measured as a whole.
    bool FitsOneLine(const QString& Text, int Width) {
        // Summed advances can differ a little from the width of the whole text, for instance
        // through kerning, hence the slack. For 40 characters it is 4 + 40 / 8 = 9: with a Width
        // of 300 a sum below 291 fits and one above 309 does not, while anything between is
        // measured whole. One character from 256 up also leads to the whole measurement.
        int sum = 0;
        bool latin = true;
        for (const QChar c : Text) {
            const ushort u = c.unicode();
            if (u >= FCharWidths.size()) {
                latin = false;
                break;
            }
            // A reference into the table, so the advance measured on the next line is remembered
            // for later titles.
            int& w = FCharWidths[u];
            if (w < 0) w = FMetrics->horizontalAdvance(c);
            sum += w;
        }
        const int slack = 4 + int(Text.size()) / 8;
        if (latin && sum + slack < Width) return true;
        if (latin && sum > Width + slack) return false;
        return FMetrics->horizontalAdvance(Text) + 2 < Width;
    }

private:
    std::unique_ptr<TTasksPaintMeasure> FMeasure;
    std::unique_ptr<QFontMetrics> FMetrics;
    QFont FFont;
    int FDpi = 0;
    int FLineHeight = -1;
    std::array<int, 256> FCharWidths{};
};

// The way to the holder for all measuring here: it finds or creates it and syncs it before handing
// it out, so callers never see widths of an earlier font.
TTasksPaintMeasureHolder& TasksPaintMeasurer(QWidget* Tree) {
    auto* holder = Tree->findChild<TTasksPaintMeasureHolder*>(QStringLiteral("TasksPaintMeasure"),
                                                             Qt::FindDirectChildrenOnly);
    if (!holder) holder = new TTasksPaintMeasureHolder(Tree);
    holder->Sync(Tree);
    return *holder;
}

QPainter& TasksPaintMeasureCanvas(QWidget* Tree) {
    return TasksPaintMeasurer(Tree).Canvas();
}

// A title without markup, entities or line breaks is measured as plain text.
bool TasksPaintPlainTitle(const QString& Text) {
    for (const QChar c : Text)
        if (c == u'<' || c == u'&' || c == u'\r' || c == u'\n' || c == u'\t') return false;
    return true;
}

// The last item node measured: the view asks for both columns of a row in
// a row, and both get the same height.
struct TTasksPaintLastHeight {
    // Compared as an address and never followed, so it does not matter whether the item still
    // exists. LastChanged and the texts tell apart a changed item, or another one at the same
    // address.
    const void* Item = nullptr;
    double LastChanged = 0;
    QString Title;
    QString Tags;
    int Width = -1;
    bool TagsHidden = false;
    bool TodayMode = false;
    int DefaultHeight = 0;
    int TopMargin = 0;
    int Height = 0;
    // Height is the stored answer and is left out on purpose. Any further value the height comes
    // to depend on has to be added here and filled in by TasksVTMeasureItem, or an outdated height
    // would be returned.
    bool Same(const TTasksPaintLastHeight& O) const {
        return Item == O.Item && LastChanged == O.LastChanged && Title == O.Title && Tags == O.Tags && Width == O.Width &&
               TagsHidden == O.TagsHidden && TodayMode == O.TodayMode && DefaultHeight == O.DefaultHeight &&
               TopMargin == O.TopMargin;
    }
};
// A single entry shared by every pane in the process. The key holds the item, the width and the
// mode, so a second pane replaces the entry instead of reading a height that was computed for
// other values.
TTasksPaintLastHeight TasksPaintLastMeasured;

// Without a list the layout goes on with 16 pixels, so titles and hit tests still get usable
// rectangles.
int TasksPaintImageWidth(const TImageList* List) {
    return List ? List->Width() : 16;
}

int TasksPaintImageHeight(const TImageList* List) {
    return List ? List->Height() : 16;
}

// A filled rectangle with a one-pixel frame inside its bounds.
void TasksPaintFrameRect(QPainter& Canvas, const QRect& R, const QColor& Fill, const QColor& Frame) {
    if (R.width() <= 0 || R.height() <= 0) return;
    Canvas.fillRect(R, Fill);
    Canvas.fillRect(QRect(R.left(), R.top(), R.width(), 1), Frame);
    Canvas.fillRect(QRect(R.left(), R.bottom(), R.width(), 1), Frame);
    Canvas.fillRect(QRect(R.left(), R.top(), 1, R.height()), Frame);
    Canvas.fillRect(QRect(R.right(), R.top(), 1, R.height()), Frame);
}

// The next-appointment mark when the main window has no image for it: a
// small triangle pointing at the text.
void TasksPaintDrawArrow(QPainter& Canvas, int X, int MidY) {
    const TImageList* arrows = MainImageList(TMainImageList::ArrowIL);
    if (arrows && arrows->Count() > 0) {
        Canvas.drawImage(X, MidY - arrows->Height() / 2, arrows->Image(0));
        return;
    }
    // With s = 4 the corners are (X, MidY - 4), (X, MidY + 4) and (X + 4, MidY): a mark 8 high and
    // 4 wide, pointing right.
    const int s = ScaleByDPI(4);
    QPolygon p;
    p << QPoint(X, MidY - s) << QPoint(X, MidY + s) << QPoint(X + s, MidY);
    Canvas.save();
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(ToQColor(clHighlight));
    Canvas.drawPolygon(p);
    Canvas.restore();
}

bool TasksPaintTagsHidden(bool TodayMode) {
    if (TodayMode) return Settings::Options::TodayTasksHideTags;
    // Side-panel mode reads one bit of a shared set: a HideTags value of 2 or 3 hides the tags
    // here, a value of 1 does not. Today mode has its own option and ignores the set.
    return (Settings::Options::HideTags.Get() & (1u << 1)) != 0;
}

// Narrows the stored number to the three cases TimeText knows: 0 shows start and end in Today
// mode, 1 only the start, 2 no time at all. Any other stored value, say 5, counts as 0.
int TasksPaintShowTimesType() {
    const int type = Settings::Tasks::ShowTimesType;
    return type == 1 || type == 2 ? type : 0;
}

} // namespace

// ---- The menu button ----------------------------------------------------------------------------

namespace {

// Paints MorePB through the pane (MorePBPaint); a child of the button.
class TTasksPaintButtonPainter : public QObject {
public:
    // As a child of the button the filter goes away with it. It keeps a plain reference to the
    // pane, so the pane has to outlive the button's last paint event.
    TTasksPaintButtonPainter(TTasksSubForm& Form, QWidget* Button) : QObject(Button), FForm(Form) {
        setObjectName(QStringLiteral("MorePBPainter"));
        Button->installEventFilter(this);
    }

protected:
    // Returning true for a paint event keeps the button from painting itself, so MorePBPaint has
    // to cover the whole surface. All other events return false and reach the button unchanged.
    bool eventFilter(QObject* Object, QEvent* Event) override {
        if (Event->type() != QEvent::Paint || Object != parent()) return false;
        QPainter canvas(static_cast<QWidget*>(Object));
        FForm.MorePBPaint(canvas);
        return true;
    }

private:
    TTasksSubForm& FForm;
};

} // namespace

void TTasksSubForm::InstallMorePBPainter() {
    // Can be called any number of times: UpdateColumn0Width calls it on each run, and the named
    // child shows that the filter is already there. A second filter would paint the button twice.
    if (!MorePB || MorePB->findChild<QObject*>(QStringLiteral("MorePBPainter"), Qt::FindDirectChildrenOnly)) return;
    new TTasksPaintButtonPainter(*this, MorePB);
    MorePB->update();
}

// ---- Geometry -------------------------------------------------------------------------------------

namespace {

// Column 0 from the left edge, column 1 the rest of the row.
QRect TasksPaintColumnRect(const QTreeView* Tree, int Column, const QRect& Row) {
    // The split never exceeds the row, so the two rectangles neither overlap nor leave a gap. With
    // a column width of 100 in a row 80 wide, column 0 gets all 80 and column 1 a width of 0.
    const int split = std::min(Tree->columnWidth(0), Row.width());
    if (Column == 0) return QRect(Row.left(), Row.top(), split, Row.height());
    return QRect(Row.left() + split, Row.top(), std::max(Row.width() - split, 0), Row.height());
}

} // namespace

// Decides whether the last day box leaves a bottom margin free. Measuring, painting and
// TasksVTResize all ask here; if they disagreed, the box would end short of its row or be cut off
// by it.
bool TTasksSubForm::PaneFillsParent() const {
    const QWidget* parent = parentWidget();
    return parent && height() >= parent->contentsRect().height();
}

void TTasksSubForm::UpdateColumn0Width() {
    InstallMorePBPainter();
    const QFont font = TasksVT->font();
    const TFormatSettings& fs = *FormatSettings();
    const int left = ListMargins().left();
    int width = 0;
    if (!TodayMode()) {
        // The ampersand marks a menu accelerator in this text and would otherwise be counted and
        // shown as a character.
        const QString allDay = GetLangStr(887).remove(u'&');
        const QString noon = FormatDateTime(fs.LongTimeFormat, TDateTime(0.5), fs);
        width = std::max(TasksPaintTextWidth(font, TasksVT, allDay), TasksPaintTextWidth(font, TasksVT, noon)) + left + 15;
    } else {
        const double day = std::floor(TDateTime::Today().Value());
        // Day fractions 0.5 and 0.9 are 12:00 and 21:36, so in a 24-hour format both ends of the
        // sample have two-digit hours and the column suits wide ranges.
        const QString range = FormatPeriod(TDateTime(day + 0.5), TDateTime(day + 0.9), fs.ShortTimeFormat, fs);
        width = std::max(TasksPaintTextWidth(font, TasksVT, GetLangStr(2203)), TasksPaintTextWidth(font, TasksVT, range)) +
                left + 40;
    }
    TasksVT->setColumnWidth(0, width);
}

int TTasksSubForm::WidthForTitles() const {
    const QFontMetrics metrics(TasksVT->font(), TasksVT);
    const int imageWidth = TasksPaintImageWidth(MainImageList(TMainImageList::TableIL));
    // The same sum as TasksPaintGlyphsMaxWidth; the two have to change together, or the suggested
    // width no longer leaves room for about twenty characters beside a full set of glyphs.
    const int glyphs = 4 * imageWidth + 3 + ScaleByDPI(16);
    // Column 1 in front of the title: the check box in Today mode, the
    // margins behind it, then about twenty characters of text.
    const int title = (TodayMode() ? ScaleByDPI(19) + ListMargins().right() + 8 : ScaleByDPI(6)) + glyphs +
                      20 * metrics.averageCharWidth();
    const int scrollBar = TasksVT->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, TasksVT);
    return TasksVT->columnWidth(0) + title + scrollBar + 2 * TasksVT->frameWidth() + ListMargins().left();
}

QString TTasksSubForm::DayCaption(TDateTime Day) const {
    const double today = std::floor(TDateTime::Now().Value());
    // Expects a date without a time of day. Trunc rounds towards zero, so yesterday at 18:00 would
    // give -0.25, hence 0, and would be captioned as today.
    const int n = int(std::trunc(Day.Value() - today));
    if (n == -1) return GetLangStr(2204);
    if (n == 0) return GetLangStr(803);
    return FormatDateTime(QStringLiteral("dddd"), Day);
}

QString TTasksSubForm::HeaderCaption(const QModelIndex& Node) const {
    const TDateTime day = NodeDate(Node);
    QString text;
    if (TodayMode()) {
        text = DayCaption(day);
    } else {
        const double today = std::floor(TDateTime::Now().Value());
        // A weekday name is clear only from yesterday to six days ahead: seven days on, the same
        // name as today's would come up again. Days outside that span get the date. Today mode
        // needs no such rule, since it shows the date beside the name.
        if (day.Value() < today - 1 || std::trunc(day.Value() - today) >= 7) text = DateToStr(day);
        else text = DayCaption(day);
    }
    // Some languages write weekday names in lower case. The test for empty text guards the access
    // to the first character.
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

namespace {

// Where a day header's caption and (Today mode) date are drawn within its
// row: the box, the caption's and the date's rectangles.
struct TTasksPaintHeaderLayout {
    QRect Box;
    QRect Caption;
    // Stays a null rectangle in side-panel mode, which draws no date.
    QRect Date;
    QString CaptionText;
    QString DateText;
};

TTasksPaintHeaderLayout TasksPaintHeaderLayout(const TTasksSubForm& Form, const QModelIndex& Node, const QRect& Row) {
    TTasksPaintHeaderLayout out;
    const bool today = Form.TodayMode();
    const QMargins m = Form.ListMargins();
    out.Box = Row;
    if (today) {
        out.Box.setLeft(Row.left() + m.left());
        out.Box.setRight(Row.right() - m.right());
        // Every day but today leaves the top margin free as a gap to the box above. Today's header
        // has no such gap, and TasksVTMeasureItem makes its row shorter by the same margin.
        if (Form.NodeDayOffset(Node) != 0) out.Box.setTop(Row.top() + m.top());
        // One pixel past the row: TasksVTDrawRow clips to the row, so the frame's bottom line is
        // cut off and the box stays open towards the items below.
        out.Box.setBottom(Row.bottom() + 1);
    }
    out.CaptionText = Form.HeaderCaption(Node);
    const QFont caption = TasksPaintCaptionFont(Form.TasksVT, today);
    const QPoint at = today ? QPoint(out.Box.left() + 14, out.Box.top() + 8)
                            : QPoint(Row.left() + 4, Row.top() + ScaleByDPI(5));
    out.Caption = QRect(at, QSize(TasksPaintTextWidth(caption, Form.TasksVT, out.CaptionText),
                                  TasksPaintTextHeight(caption, Form.TasksVT)));
    if (today) {
        out.DateText = DateToStr(Form.NodeDate(Node));
        const QFont date = TasksPaintDateFont(Form.TasksVT);
        const int width = TasksPaintTextWidth(date, Form.TasksVT, out.DateText);
        const int right = out.Box.right() - 14;
        // The + 1 is for the inclusive right edge. With a box ending at 399 and a date 60 wide,
        // right is 385 and the date starts at 326, covering 326 to 385.
        out.Date = QRect(right - width + 1, at.y() + ScaleByDPI(3), width, TasksPaintTextHeight(date, Form.TasksVT));
    }
    return out;
}

} // namespace

// Lays the glyphs out from the right edge in a fixed order: task, access, colour square, repeat,
// priority. Each one present moves the edge left, and an absent one leaves no hole.
// TasksVTDrawNode draws from this list, and TasksPaintTitleRectIn subtracts the same shares from
// the title.
std::vector<TTasksSubForm::TTitleGlyph> TTasksSubForm::TitleGlyphs(const QModelIndex& Node, const QRect& Cell) {
    std::vector<TTitleGlyph> out;
    TBaseTask* item = ItemOfNode(Node);
    if (!item) return out;
    const TImageList* table = MainImageList(TMainImageList::TableIL);
    const int imageWidth = TasksPaintImageWidth(table);
    const int imageHeight = TasksPaintImageHeight(table);
    // Centred in the default node height, not in the cell: on a node that has grown for a wrapped
    // title or a tag line, the glyphs stay beside the first line.
    const int imageTop = Cell.top() + (FDefaultNodeHeight - imageHeight) / 2;
    // The edge the next glyph ends at (exclusive), moving leftwards.
    int edge = (TodayMode() ? Cell.right() - (ListMargins().right() + 8) : Cell.right() - ScaleByDPI(6)) + 1;
    const bool isTask = item->OwnKind() == itToDo;
    if (isTask) {
        out.push_back({tgTask, 22, QRect(edge - imageWidth, imageTop, imageWidth, imageHeight)});
        edge -= imageWidth;
    }
    if (const int access = item->GetAccessImageIndex(true); access >= 0) {
        out.push_back({tgAccess, access, QRect(edge - imageWidth, imageTop, imageWidth, imageHeight)});
        edge -= imageWidth;
    }
    // Events always carry a square in the calendar colour while the rows
    // are coloured by category; otherwise an item with a category shows it.
    const bool calendarSquare = !isTask && Settings::Tasks::DisplCat == 0;
    const bool categorySquare = item->Category().idCategory() != 0 && (!isTask || Settings::ToDos::DisplCat != 0);
    if (calendarSquare || categorySquare) {
        const int size = ScaleByDPI(13);
        // The square sits in a slot of 16. At a scale of 1 and an edge of 200 it covers 186 to
        // 198, leaving one pixel free on its right and two on its left, and the next edge is 184.
        out.push_back({tgColor, -1,
                       QRect(edge - ScaleByDPI(14), Cell.top() + (FDefaultNodeHeight - size) / 2, size, size)});
        edge -= ScaleByDPI(16);
    }
    if (auto* task = dynamic_cast<TTask*>(item)) {
        const int repeat = task->GetRepeatImageIndex(FRepeatEndCache);
        // Both a negative index and 255 mean that there is no repeat glyph.
        if (repeat >= 0 && repeat != 255) {
            out.push_back({tgRepeat, repeat, QRect(edge - imageWidth - 1, imageTop, imageWidth, imageHeight)});
            edge -= imageWidth + 2;
        }
    }
    if (item->Priority() != 0) {
        out.push_back({tgPriority, PriorityImageIndex(item->Priority()),
                       QRect(edge - imageWidth - 1, imageTop, imageWidth, imageHeight)});
        edge -= imageWidth + 1;
    }
    return out;
}

namespace {

// The title's rectangle in column 1 before and after the glyphs.
QRect TasksPaintTitleBase(const TTasksSubForm& Form, const QRect& Cell) {
    QRect r = Cell;
    if (Form.TodayMode()) {
        // The check box covers the pixels from 1 to 16 after the cell's left edge, so 19 leaves a
        // two-pixel gap. The room is kept even for an item without a check box, which keeps the
        // titles aligned.
        r.setLeft(Cell.left() + ScaleByDPI(19));
        r.setRight(Cell.right() - (Form.ListMargins().right() + 8));
    } else {
        r.setRight(Cell.right() - ScaleByDPI(6));
    }
    return r;
}

// The most the glyphs can take off a title.
int TasksPaintGlyphsMaxWidth() {
    const int imageWidth = TasksPaintImageWidth(MainImageList(TMainImageList::TableIL));
    return 4 * imageWidth + 3 + ScaleByDPI(16);
}

QRect TasksPaintTitleRectIn(TTasksSubForm& Form, const QModelIndex& Node, const QRect& Cell) {
    QRect r = TasksPaintTitleBase(Form, Cell);
    const auto glyphs = Form.TitleGlyphs(Node, Cell);
    int edge = r.right() + 1;
    // Each glyph's share of the width, as laid out.
    const TImageList* table = MainImageList(TMainImageList::TableIL);
    const int imageWidth = TasksPaintImageWidth(table);
    // These shares repeat the edge steps in TitleGlyphs, because a glyph's rectangle alone does
    // not include its spacing. A task with a priority loses 16 + 17 = 33 pixels with 16-pixel
    // images. A changed step there has to be changed here too, or the title would run under a
    // glyph.
    for (const auto& glyph : glyphs) {
        switch (glyph.Kind) {
        case TTasksSubForm::tgTask:
        case TTasksSubForm::tgAccess: edge -= imageWidth; break;
        case TTasksSubForm::tgColor: edge -= ScaleByDPI(16); break;
        case TTasksSubForm::tgRepeat: edge -= imageWidth + 2; break;
        case TTasksSubForm::tgPriority: edge -= imageWidth + 1; break;
        }
    }
    // The edge is exclusive, hence the - 1. In a very narrow cell the title keeps a width of one
    // pixel instead of turning negative.
    r.setRight(std::max(edge - 1, r.left()));
    return r;
}

} // namespace

// Goes by the row's present place in the view, so it is of use only once rows have one; without a
// place the result is a null rectangle, which contains no point. Measuring calls
// TasksPaintTitleRectIn with a made-up cell for that reason.
QRect TTasksSubForm::TitleRect(const QModelIndex& Node) {
    const QModelIndex first = Node.siblingAtColumn(0);
    if (!ItemOfNode(first)) return {};
    const QRect row = TasksVT->RowRect(first);
    if (!row.isValid()) return {};
    return TasksPaintTitleRectIn(*this, first, TasksPaintColumnRect(TasksVT, 1, row));
}

QRect TTasksSubForm::CheckBoxRect(const QModelIndex& Node) {
    const QModelIndex first = Node.siblingAtColumn(0);
    if (!TodayMode() || !ItemOfNode(first) || !first.data(Qt::CheckStateRole).isValid()) return {};
    const QRect row = TasksVT->RowRect(first);
    if (!row.isValid()) return {};
    const QRect cell = TasksPaintColumnRect(TasksVT, 1, row);
    const int size = ScaleByDPI(16);
    // The same rectangle TasksVTDrawNode gives the indicator, so what is clicked is what is seen.
    // Both have to be changed together.
    return QRect(cell.left() + 1, cell.top() + (FDefaultNodeHeight - size) / 2, size, size);
}

QString TTasksSubForm::TimeText(const QModelIndex& Node) {
    TBaseTask* item = ItemOfNode(Node.siblingAtColumn(0));
    if (!item) return {};
    const bool today = TodayMode();
    // Tested ahead of the times setting, so an all-day item keeps its caption even when times are
    // switched off.
    if (item->AllDay()) return today ? GetLangStr(2203) : GetLangStr(887).remove(u'&');
    const int type = TasksPaintShowTimesType();
    if (type == 2) return {};
    const TFormatSettings& fs = *FormatSettings();
    const double day = std::floor(NodeDate(Node.siblingAtColumn(0)).Value());
    const TDateTime start = item->CalendarStartTime();
    const TDateTime end = item->CalendarEndTime();
    // An item that began before this day starts at its midnight here. An event from Monday 20:00
    // to Wednesday 10:00 reads 20:00–23:59 on Monday, 00:00–23:59 on Tuesday and 00:00–10:00 on
    // Wednesday in Today mode.
    QString text = FormatDateTime(fs.ShortTimeFormat, start.Value() <= day ? TDateTime(day) : start, fs);
    // A task whose end time is zero has no due date, so no range is shown for it, only the start.
    const bool taskWithoutDue = item->OwnKind() == itToDo && item->EndTime().Value() == 0;
    if (today && type != 1 && !taskWithoutDue) {
        // The test includes the next midnight itself: an event ending exactly then shows 23:59,
        // not a 00:00 that would seem to lie before its start.
        const TDateTime shown = end.Value() >= day + 1 ? TDateTime(day + (23 * 60 + 59) / 1440.0) : end;
        text += QChar(0x2013) + FormatDateTime(fs.ShortTimeFormat, shown, fs);
    }
    return text;
}

QString TTasksSubForm::EmptyWeekText() const {
    if (TodayMode()) return {};
    int nodes = 0;
    for (int r = 0; r < FTasksModel->rowCount(); ++r) nodes += 1 + FTasksModel->rowCount(FTasksModel->index(r, 0));
    // Seven days, each with a header and a day end, make 14 top-level nodes, so the first item
    // brings the count to 15 and the note disappears.
    if (nodes > 14) return {};
    return Format(GetLangStr(3265), {7, DateToStr(FSideBarDate)});
}

std::vector<std::pair<QString, QRect>> TTasksSubForm::EmptyWeekLines() const {
    std::vector<std::pair<QString, QRect>> lines;
    const QString note = EmptyWeekText();
    if (note.isEmpty()) return lines;
    const QRect room = TasksVT->viewport()->rect().adjusted(4, 4, -4, -4);
    if (room.width() <= 0 || room.height() <= 0) return lines;
    const QFontMetrics metrics(TasksVT->font(), TasksVT);
    const int step = metrics.lineSpacing();
    QTextLayout layout(note, TasksVT->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // Each line has to get its width before the next is created, because the width decides where
    // the following line begins.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(room.width());
    layout.endLayout();
    // Whole lines only; the last one that fits takes the rest of the note.
    const int fit = room.height() / std::max(1, step);
    for (int i = 0; i < layout.lineCount() && i < fit; ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool last = i == fit - 1 && i < layout.lineCount() - 1;
        QString text = last ? note.mid(line.textStart()) : note.mid(line.textStart(), line.textLength());
        text = metrics.elidedText(text.trimmed(), Qt::ElideRight, room.width());
        lines.emplace_back(text, QRect(room.left(), room.top() + i * step, room.width(), step));
    }
    return lines;
}

// ---- Painting ------------------------------------------------------------------------------------

void TTasksSubForm::TasksVTDrawRow(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) {
    const QModelIndex first = Node.siblingAtColumn(0);
    // Taken from the viewport, not from the option's horizontal extent, so the margins at both
    // sides belong to the row and are painted with it.
    const QRect row(0, Option.rect.top(), TasksVT->viewport()->width(), Option.rect.height());
    if (row.height() <= 0) return;
    Canvas.save();
    // A node paints only inside its own row, as the boxes' open edges need.
    Canvas.setClipRect(row, Qt::IntersectClip);
    // A header or day end is painted in one go across the row, with no cells. Item nodes go
    // through background, content and lines, in that order, since each step paints over the one
    // before.
    if (!first.parent().isValid()) {
        TasksVTBeforeItemPaint(Canvas, first, row);
        Canvas.restore();
        return;
    }
    // The cells leave the outer margins unpainted, and this is what shows there.
    Canvas.fillRect(row, TodayMode() ? TasksPaintListColor() : ToQColor(clWindow));
    for (int column = 0; column < 2; ++column) {
        const QRect cell = TasksPaintColumnRect(TasksVT, column, row);
        // Trims a copy of the cell for its background, while the content below gets the full cell.
        // The layout routines do their own trimming, so handing them a trimmed cell would take the
        // margins off twice.
        TasksVTBeforeCellPaint(Canvas, first, column, cell);
        QStyleOptionViewItem option(Option);
        option.rect = cell;
        TasksVTPaintCell(Canvas, option, first.siblingAtColumn(column));
    }
    TasksVTAfterItemPaint(Canvas, first, row);
    Canvas.restore();
}

void TTasksSubForm::TasksVTPaintCell(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) {
    const QModelIndex first = Node.siblingAtColumn(0);
    if (!first.parent().isValid()) return;
    TasksVTDrawNode(Canvas, first, Node.column(), Option.rect);
}

void TTasksSubForm::TasksVTBeforeItemPaint(QPainter& Canvas, const QModelIndex& Node, const QRect& ItemRect) {
    const TTasksPaintColors colors = TasksPaintColors();
    const bool today = TodayMode();
    const int kind = NodeKind(Node);
    const int offset = NodeDayOffset(Node);
    // The whole node.
    Canvas.fillRect(ItemRect, today ? TasksPaintListColor() : ToQColor(clWindow));
    // The box's colours.
    const QColor fill = today && offset < 0 ? colors.PastBack : ToQColor(clWindow);
    const QColor frame = offset == 0 ? colors.TodayFrame : colors.OtherFrame;
    const bool isEnd = kind == TasksNodeDayEnd;
    // Today mode's box: a day end is its bottom, a header its top.
    if (today && isEnd) {
        const QMargins m = ListMargins();
        // Starts one pixel above the row, where the clip cuts the frame's top line away, so the
        // sides run on from the items and only the bottom closes the box.
        QRect box(QPoint(ItemRect.left() + m.left(), ItemRect.top() - 1),
                  QPoint(ItemRect.right() - m.right(), ItemRect.bottom()));
        const bool last = Node.row() == FTasksModel->rowCount() - 1;
        // Leaves free the bottom margin that TasksVTMeasureItem added to the last row under the
        // same condition.
        if (last && PaneFillsParent()) box.setBottom(ItemRect.bottom() - m.bottom());
        TasksPaintFrameRect(Canvas, box, fill, frame);
        return;
    }
    if (isEnd) return;
    const TTasksPaintHeaderLayout layout = TasksPaintHeaderLayout(*this, Node, ItemRect);
    if (today) TasksPaintFrameRect(Canvas, layout.Box, fill, frame);
    // The caption.
    Canvas.save();
    Canvas.setFont(TasksPaintCaptionFont(TasksVT, today));
    Canvas.setPen(colors.Caption);
    // Drawn in the width up to the row's end, not in the measured width, so a small difference
    // between measuring and drawing cannot cut the last letter.
    Canvas.drawText(QRect(layout.Caption.topLeft(), QSize(std::max(ItemRect.right() - layout.Caption.left(), 1),
                                                           layout.Caption.height())),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, layout.CaptionText);
    Canvas.restore();
    if (!today) return;
    // The date, and weather from today on.
    const QFont dateFont = TasksPaintDateFont(TasksVT);
    Canvas.save();
    Canvas.setFont(dateFont);
    Canvas.setPen(colors.Caption);
    Canvas.drawText(layout.Date, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, layout.DateText);
    if (offset < 0) {
        Canvas.restore();
        return;
    }
    // The offset doubles as the index into the icon rectangles. A day beyond the table still gets
    // its icon drawn, but no hint area.
    const bool tracked = offset < int(FWeatherIconRects.size());
    // Cleared before it is known whether there is a forecast for the day; otherwise the area of an
    // icon no longer drawn would go on showing hints.
    if (tracked) FWeatherIconRects[size_t(offset)] = QRect();
    if (offset == 0) {
        FTemperRect = QRect();
        FTemperText.clear();
    }
    const TWeatherData* data = CurrentWeatherData();
    const TWeatherCaption weather =
        data && data->Count() > 0 ? WeatherCaptionOf(data, NodeDate(Node)) : TWeatherCaption();
    if (weather.Index >= 0) {
        const TImageList& icons = WeatherIconList(16);
        const QRect icon(layout.Date.left() - ScaleByDPI(7) - icons.Width(), layout.Date.top() + ScaleByDPI(2),
                         icons.Width(), icons.Height());
        Canvas.drawImage(icon.topLeft(), icons.Image(weather.Index));
        // Stored relative to the row's corner, so scrolling does not outdate it. An icon at y 210
        // in a row starting at 200 is kept as 10, and once the row is at 50, TasksVTMouseMove
        // finds it at 60.
        if (tracked) FWeatherIconRects[size_t(offset)] = icon.translated(-ItemRect.topLeft());
        if (offset == 0 && !weather.Temperature.isEmpty()) {
            const int width = TasksPaintTextWidth(dateFont, TasksVT, weather.Temperature) + ScaleByDPI(4);
            const QRect temper(icon.left() - ScaleByDPI(2) - width, icon.top(), width, icon.height());
            Canvas.drawText(temper, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, weather.Temperature);
            FTemperRect = temper.translated(-ItemRect.topLeft());
            FTemperText = weather.Temperature;
        }
    }
    Canvas.restore();
}

// Paints the layers behind a cell's content. After the background and the box side only one
// highlight applies, in this order: selection, item colour, hot tracking, alternate line. CellRect
// is a copy and shrinks along the way, which keeps the highlights off the margins and the frame.
void TTasksSubForm::TasksVTBeforeCellPaint(QPainter& Canvas, const QModelIndex& Node, int Column, QRect CellRect) {
    TBaseTask* item = ItemOfNode(Node);
    if (!item) return;
    const TTasksPaintColors colors = TasksPaintColors();
    const bool today = TodayMode();
    const int offset = NodeDayOffset(Node);
    const QMargins m = ListMargins();
    // The background; Today mode keeps the margins for the list colour.
    if (today && Column == 0) CellRect.setLeft(CellRect.left() + m.left());
    if (today && Column == 1) CellRect.setRight(CellRect.right() - m.right());
    if (!today && Column == 1) CellRect.setRight(CellRect.right() - ScaleByDPI(4));
    Canvas.fillRect(CellRect, today && offset < 0 ? colors.PastBack : ToQColor(clWindow));
    // The box's sides.
    if (today) {
        const QColor frame = offset == 0 ? colors.TodayFrame : colors.OtherFrame;
        if (Column == 0) {
            Canvas.fillRect(QRect(CellRect.left(), CellRect.top(), 1, CellRect.height()), frame);
            // One pixel for the side line just drawn and four of gap, so that a highlight does not
            // touch the box. The other column does the same on its right.
            CellRect.setLeft(CellRect.left() + 5);
        } else {
            Canvas.fillRect(QRect(CellRect.right(), CellRect.top(), 1, CellRect.height()), frame);
            CellRect.setRight(CellRect.right() - 5);
        }
    }
    // Selection.
    const QItemSelectionModel* selection = TasksVT->selectionModel();
    if (selection && selection->isSelected(Node)) {
        Canvas.fillRect(CellRect, ToQColor(TasksVT->hasFocus() ? clHighlight : clBtnFace));
        return;
    }
    // The item's colour: all of column 1, a strip of column 0.
    const qint32 color = item->Color();
    if (color != qint32(clNone)) {
        QRect r = CellRect.adjusted(0, 1, 0, -1);
        // The strip lies at the right end of column 0, against the coloured title cell. In Today
        // mode, with a cell ending at 99, it covers 96 to 99.
        if (Column == 0) r.setLeft(r.right() + 1 - (today ? 4 : ScaleByDPI(2)));
        Canvas.fillRect(r, ToQColor(TColor(color)));
        return;
    }
    // Hot tracking, else alternate lines.
    if (FHotNode.isValid() && FHotNode == Node) {
        Canvas.fillRect(CellRect, colors.Hot);
    } else if (today && (Settings::Options::ShowAlternateLines.Get() & (1u << 1)) && Node.row() % 2 == 1) {
        Canvas.fillRect(CellRect, ToQColor(Settings::Options::AlternateLinesColor.Get()));
    }
}

void TTasksSubForm::TasksVTDrawNode(QPainter& Canvas, const QModelIndex& Node, int Column, const QRect& CellRect) {
    TBaseTask* item = ItemOfNode(Node);
    if (!item) return;
    const TTasksPaintColors colors = TasksPaintColors();
    const bool today = TodayMode();
    const bool isTask = item->OwnKind() == itToDo;
    const Qt::CheckState state = Qt::CheckState(Node.data(Qt::CheckStateRole).toInt());
    const bool checked = Node.data(Qt::CheckStateRole).isValid() && state == Qt::Checked;
    // A checked node counts as completed in both modes; the side panel also goes by a completion
    // of 100, so it strikes out items without a checked state.
    const bool completed = checked || (!today && item->Completion() == 100);
    const bool ended = item->CalendarEndTime().Value() < TDateTime::Now().Value();
    const QItemSelectionModel* selection = TasksVT->selectionModel();
    // Without focus the selection is painted in the button face colour, against which the
    // highlight text colour is not meant, so the focus is part of the test.
    const bool highlighted = selection && selection->isSelected(Node) && TasksVT->hasFocus();
    const qint32 itemColor = item->Color();
    Canvas.save();
    // Font and colour.
    QFont font = TasksVT->font();
    QColor text = ToQColor(clWindowText);
    if (completed) {
        font.setStrikeOut(!(isTask ? UIValues::ToDos::DontStrike.Get() : Settings::Tasks::DontStrike.Get()));
        text = today && ended ? colors.PastText : QColor(0x80, 0x80, 0x80);
    } else if (today && ended) {
        if (!isTask) {
            text = colors.PastText;
        } else {
            const TColor overdue = Settings::ToDos::OverdueColor;
            text = overdue == clNone ? colors.PastText : overdue == clDefault ? colors.Overdue : ToQColor(overdue);
        }
        if (Column == 1) {
            // Keeps the text readable on the item's colour: when both lie on the same side of 0.5,
            // the text turns black on a light ground or white on a dark one. A background of 0.7
            // under text of 0.6 gives black; under text of 0.2 the colour stays.
            const double back = ColorLuminance(itemColor);
            const double fore = Luminance(FromQColor(text));
            if (back >= 0.5 && fore >= 0.5) text = Qt::black;
            else if (back < 0.5 && fore < 0.5) text = Qt::white;
        }
    } else if (highlighted) {
        text = ToQColor(clHighlightText);
    } else if (Column == 1 && itemColor != qint32(clNone)) {
        const double l = ColorLuminance(itemColor);
        // In the light theme the normal window text is left as it is on a light item colour; only
        // the dark theme has to switch to black there. A dark item colour takes white in either
        // theme.
        if (IsDarkTheme() && l >= 0.5) text = Qt::black;
        else if (l < 0.5) text = Qt::white;
    }
    Canvas.setFont(font);
    Canvas.setPen(text);
    const int lineTop = CellRect.top() + FTopMargin;
    if (Column == 0) {
        // The time, after the next-appointment mark.
        const QMargins m = ListMargins();
        if (today && !item->AllDay()) {
            // The first node painted that is timed, unfinished and not yet over claims the mark.
            // From then on FArrowNode is valid, so later nodes leave it alone and repaints of
            // single rows do not move it.
            if (!FArrowNode.isValid() && item->EndTime().Value() >= TDateTime::Now().Value() && !completed)
                FArrowNode = QPersistentModelIndex(Node);
            if (FArrowNode == Node)
                TasksPaintDrawArrow(Canvas, CellRect.left() + m.left() + 1, CellRect.top() + FDefaultNodeHeight / 2);
        }
        // Today mode starts the text 16 pixels in for every item, with or without the mark, so
        // that the times line up.
        const int left = today ? CellRect.left() + m.left() + 16 : CellRect.left() + 4;
        const QRect r(QPoint(left, lineTop), QPoint(CellRect.right() - 4, CellRect.bottom()));
        Canvas.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, TimeText(Node));
        Canvas.restore();
        return;
    }
    // The check box on the first text line.
    if (today && Node.data(Qt::CheckStateRole).isValid()) {
        const int size = ScaleByDPI(16);
        QStyleOptionButton option;
        option.rect = QRect(CellRect.left() + 1, CellRect.top() + (FDefaultNodeHeight - size) / 2, size, size);
        option.state = QStyle::State_Enabled;
        // A read-only item shows its check box greyed out.
        if (Node.data(TasksNodeReadOnlyRole).toBool()) option.state &= ~QStyle::State_Enabled;
        option.state |= state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        TasksVT->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &Canvas, TasksVT);
    }
    // The glyphs from the right edge leftwards.
    const TImageList* table = MainImageList(TMainImageList::TableIL);
    for (const TTitleGlyph& glyph : TitleGlyphs(Node, CellRect)) {
        if (glyph.Kind == tgColor) {
            // Repeats the test TitleGlyphs uses for the calendar square. If the two drifted apart,
            // a square placed for the calendar would be filled with the category's colour or the
            // reverse.
            const TColor square = !isTask && Settings::Tasks::DisplCat == 0 ? TColor(item->CalendarColor())
                                                                             : TColor(item->Category().Color());
            DrawColorSquare(Canvas, glyph.Rect.left(), glyph.Rect.top(), glyph.Rect.width(), square);
        } else if (table) {
            DrawImageAdaptive(Canvas, table, glyph.Image, glyph.Rect.left(), glyph.Rect.top());
        }
    }
    QRect title = TasksPaintTitleRectIn(*this, Node, CellRect);
    // The measured title height includes FTopMargin above and below, so the text starts that far
    // under the cell's top, level with the time in column 0.
    title.setTop(lineTop);
    // Tags: a line of their own on a taller node, else inline.
    if (!TasksPaintTagsHidden(today) && !item->TagsRaw().isEmpty()) {
        Canvas.save();
        Canvas.setFont(TasksVT->font());
        // The node's height carries the decision made in TasksVTMeasureItem: more than 2 pixels
        // over the default means the title wrapped or a tag line was added, and the lowest default
        // height of the cell belongs to the tags. Otherwise title and tags share the one line.
        // TitleLinkAt uses the same limit.
        if (CellRect.height() > FDefaultNodeHeight + 2) {
            const QRect chips(QPoint(title.left(), CellRect.bottom() + 1 - FDefaultNodeHeight),
                              QPoint(title.right(), CellRect.bottom()));
            DrawTagChips(Canvas, chips, item->GetTags(), false, QString(), false, false);
            // Ends the title just above the tags, so that wrapped text does not run into them.
            title.setBottom(chips.top() - 1);
        } else {
            const QRect chips(QPoint(title.left(), CellRect.top()),
                              QPoint(title.right(), CellRect.top() + FDefaultNodeHeight - 1));
            DrawTagChips(Canvas, chips, item->GetTags(), true, QString(), false, false);
        }
        Canvas.restore();
    }
    // The title's mini-markup.
    DrawHighlightedTagText(Canvas, item->TitleHTML(), title, today ? DT_WORDBREAK : DT_SINGLELINE, QString());
    Canvas.restore();
}

// Runs once both cells are done, because the grid line and the focus frame cross the column border
// and would be painted over by a cell's background.
void TTasksSubForm::TasksVTAfterItemPaint(QPainter& Canvas, const QModelIndex& Node, const QRect& ItemRect) {
    if (!ItemOfNode(Node)) return;
    const bool today = TodayMode();
    const QMargins m = ListMargins();
    QRect r = ItemRect;
    if (today) r.adjust(m.left() + 5, 0, -(m.right() + 5), 0);
    else r.adjust(0, ScaleByDPI(1), -ScaleByDPI(4), -ScaleByDPI(1));
    const bool lastOfDay = Node.row() == FTasksModel->rowCount(Node.parent()) - 1;
    if (today && (Settings::Options::ShowGridLines.Get() & (1u << 1)) && !lastOfDay)
        Canvas.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ToQColor(Settings::Options::GridLinesColor.Get()));
    if (TasksVT->hasFocus() && TasksVT->currentIndex().siblingAtColumn(0) == Node) {
        Canvas.save();
        QPen pen(ToQColor(clWindowText));
        pen.setStyle(Qt::DotLine);
        Canvas.setPen(pen);
        Canvas.setBrush(Qt::NoBrush);
        // A one-pixel pen draws to one pixel past the width and height, so the rectangle is made
        // smaller by one to keep the right and bottom lines inside.
        Canvas.drawRect(r.adjusted(0, 0, -1, -1));
        Canvas.restore();
    }
}

void TTasksSubForm::TasksVTAfterPaint(QPainter& Canvas) {
    const TTasksPaintColors colors = TasksPaintColors();
    const QRect client = TasksVT->viewport()->rect();
    // Below the last day the list shows its own colour, as between the boxes.
    if (TodayMode() && FTasksModel->rowCount() > 0) {
        const QRect last = TasksVT->RowRect(FTasksModel->index(FTasksModel->rowCount() - 1, 0));
        if (last.isValid() && last.bottom() < client.bottom())
            Canvas.fillRect(QRect(QPoint(client.left(), last.bottom() + 1), client.bottomRight()), TasksPaintListColor());
    }
    if (const auto lines = EmptyWeekLines(); !lines.empty()) {
        Canvas.save();
        Canvas.setFont(TasksVT->font());
        Canvas.setPen(colors.Caption);
        for (const auto& [text, rect] : lines)
            Canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        Canvas.restore();
    }
    if (!FShowTargetFrame || !mDropTargetNode.isValid()) return;
    const QModelIndex header = mDropTargetNode.sibling(mDropTargetNode.row(), 0);
    // A header is followed at the top level by its own day end, which is what the frame reaches
    // down to. Items are children of the header and do not come between the two.
    const QModelIndex end = header.sibling(header.row() + 1, 0);
    const QRect top = TasksVT->RowRect(header);
    if (!top.isValid()) return;
    const QRect bottom = end.isValid() ? TasksVT->RowRect(end) : QRect();
    // Runs from the header's top to the day end's top: 100 and 180 give a height of 80. If the day
    // end has no place in the view, the frame surrounds the header alone.
    QRect frame(top.left(), top.top(), top.width(), (bottom.isValid() ? bottom.top() : top.bottom() + 1) - top.top());
    if (TodayMode()) {
        const QMargins m = ListMargins();
        frame.setLeft(frame.left() + m.left());
        frame.setRight(frame.right() - m.right());
        if (NodeDayOffset(header) != 0) frame.setTop(frame.top() + m.top());
        // Adds the 12 pixels TasksVTMeasureItem gives a day end, so that the frame takes in the
        // bottom of the box.
        frame.setBottom(frame.bottom() + 12);
    }
    Canvas.save();
    Canvas.setPen(colors.DropFrame);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(frame.adjusted(0, 0, -1, -1));
    Canvas.restore();
}

// ---- Heights ----------------------------------------------------------------------------------

int TTasksSubForm::TasksVTMeasureItem(const QModelIndex& Node) {
    const QModelIndex first = Node.siblingAtColumn(0);
    const bool today = TodayMode();
    const QMargins m = ListMargins();
    if (!first.parent().isValid()) {
        const bool last = first.row() == FTasksModel->rowCount() - 1;
        if (NodeKind(first) == TasksNodeDayEnd) {
            const QModelIndex header = first.sibling(first.row() - 1, 0);
            const bool items = header.isValid() && FTasksModel->rowCount(header) > 0;
            // In the side panel a day without items gets height 0 for both its header and its end
            // and so takes no room.
            if (!today) return items && !last ? ScaleByDPI(4) : 0;
            return 12 + (last && PaneFillsParent() ? m.bottom() : 0);
        }
        const bool items = FTasksModel->rowCount(first) > 0;
        if (!today) return items ? TasksPaintTextHeight(TasksVT->font(), TasksVT) + ScaleByDPI(8) : 0;
        int height = TasksPaintTextHeight(TasksPaintCaptionFont(TasksVT, true), TasksVT) + ScaleByDPI(6) + 6 +
                     (items ? 4 : 0);
        if (NodeDayOffset(first) == 0) height -= m.top();
        return std::max(height, 0);
    }
    TBaseTask* item = ItemOfNode(first);
    if (!item) return FDefaultNodeHeight;
    QString text = item->TitleHTML();
    TTasksPaintLastHeight key;
    key.Item = item;
    key.LastChanged = item->LastChanged().Value();
    key.Title = text;
    key.Tags = item->TagsRaw();
    key.Width = TasksVT->viewport()->width();
    key.TagsHidden = TasksPaintTagsHidden(today);
    key.TodayMode = today;
    key.DefaultHeight = FDefaultNodeHeight;
    key.TopMargin = FTopMargin;
    // Reached before any layout, so the second column of a row costs only the comparison.
    // Everything the key needs has to be filled in above.
    if (key.Same(TasksPaintLastMeasured)) return TasksPaintLastMeasured.Height;
    // Rows have no place while the view asks for their heights: the title
    // rectangle is laid out in a row of the default height at the top.
    const QRect row(0, 0, key.Width, FDefaultNodeHeight);
    const QRect cell = TasksPaintColumnRect(TasksVT, 1, row);
    TTasksPaintMeasureHolder& measurer = TasksPaintMeasurer(TasksVT);
    QPainter& canvas = measurer.Canvas();
    // An empty or blank title is measured as one digit, so the node keeps the height of a text
    // line. An empty string passes the test as well.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); })) text = QStringLiteral("0");
    const bool tags = !key.TagsHidden && !item->TagsRaw().isEmpty();
    // A plain title without tags that fits its line even beside every
    // glyph has the height of one line; the glyphs need not be asked.
    if (!tags && TasksPaintPlainTitle(text) &&
        (!today || measurer.FitsOneLine(text, TasksPaintTitleBase(*this, cell).width() - TasksPaintGlyphsMaxWidth()))) {
        key.Height = std::max(measurer.LineHeight() + 2 * FTopMargin, FDefaultNodeHeight);
        TasksPaintLastMeasured = key;
        return key.Height;
    }
    const QRect title = TasksPaintTitleRectIn(*this, first, cell);
    // A plain title that fits its line has the height of one line.
    const bool oneLine = TasksPaintPlainTitle(text) && (!today || measurer.FitsOneLine(text, title.width()));
    const int textHeight = oneLine ? measurer.LineHeight()
                                   : CalcTagTextHeight(canvas, text, title, today ? DT_WORDBREAK : DT_SINGLELINE);
    int height = std::max(textHeight + 2 * FTopMargin, FDefaultNodeHeight);
    if (tags) {
        const int line = TasksPaintTextHeight(TasksVT->font(), TasksVT) + ScaleByDPI(4);
        // A title that already wraps always gets a separate tag line. A one-line title gets it
        // only if text and tags do not fit side by side: in a width of 200, a text of 150 with
        // tags of 60 needs the line, with tags of 40 it does not.
        if (height > FDefaultNodeHeight + 2) {
            height += line;
        } else {
            const int textWidth = DrawTagText(canvas, text, title, DT_SINGLELINE | DT_CALCRECT);
            const int chips = DrawTagChips(canvas, title, item->GetTags(), false, QString(), true, false);
            if (textWidth + chips > title.width()) height += line;
        }
    }
    key.Height = height;
    TasksPaintLastMeasured = key;
    return height;
}

void TTasksSubForm::TasksVTResize() {
    const int width = TasksVT->viewport()->width();
    const bool fill = PaneFillsParent();
    // Width decides the wrapping and fill the last day's margin; if neither changed, the heights
    // still hold and the costly measuring of all nodes is skipped. The new values are stored
    // before the reset, so a further resize with the same values returns here.
    if (width == FMeasuredWidth && fill == FMeasuredFill) return;
    FMeasuredWidth = width;
    FMeasuredFill = fill;
    TasksVT->ResetNodeHeights();
}

// ---- The mouse ----------------------------------------------------------------------------------

QString TTasksSubForm::TitleLinkAt(const QModelIndex& Node, const QPoint& Pos) {
    const QModelIndex first = Node.siblingAtColumn(0);
    TBaseTask* item = ItemOfNode(first);
    if (!item) return {};
    const QRect row = TasksVT->RowRect(first);
    // Links occur only in titles, so a position over the times is turned away before any text is
    // laid out.
    if (!row.isValid() || Pos.x() < TasksPaintColumnRect(TasksVT, 1, row).left()) return {};
    // The text as drawn: from the first line's top, above a tag line.
    QRect title = TitleRect(first);
    title.setTop(row.top() + FTopMargin);
    if (!TasksPaintTagsHidden(TodayMode()) && !item->TagsRaw().isEmpty() && row.height() > FDefaultNodeHeight + 2)
        title.setBottom(row.bottom() - FDefaultNodeHeight);
    // Laid out with the list's font and the same wrapping flag as the painting; with another flag
    // the words would fall on other lines and links would answer in the wrong place.
    return TagTextURLAt(TasksPaintMeasureCanvas(TasksVT), item->TitleHTML(), title, TodayMode() ? DT_WORDBREAK : DT_SINGLELINE,
                        Pos.x(), Pos.y());
}

bool TTasksSubForm::DayHeaderLinkAt(const QModelIndex& Node, const QPoint& Pos) {
    const QModelIndex first = Node.siblingAtColumn(0);
    if (first.parent().isValid() || NodeKind(first) == TasksNodeDayEnd) return false;
    const QRect row = TasksVT->RowRect(first);
    if (!row.isValid()) return false;
    const TTasksPaintHeaderLayout layout = TasksPaintHeaderLayout(*this, first, row);
    // The date counts from the caption's top.
    QRect date = layout.Date;
    // The date is drawn slightly lower than the caption; raising its top makes both answer from
    // the same height.
    date.setTop(layout.Caption.top());
    return layout.Caption.contains(Pos) || (TodayMode() && date.contains(Pos));
}

// The mouse asks on every move, so the text is built only when the item's stamp differs from the
// last one. An edited item has a new LastChanged and gets a fresh text.
QString TTasksSubForm::ItemHintText(TBaseTask& Item) {
    const TItemStamp stamp = MakeItemStamp(&Item, Item.idItem(), Item.LastChanged(), false, QString());
    if (SameItemStamp(stamp, FHintStamp)) return FHintText;
    FHintStamp = stamp;
    FHintText = Item.GetHintText();
    return FHintText;
}

QString TTasksSubForm::LinkHintText(const QString& URL) {
    // Keeps the text of one link, as moves within a link repeat the same request. An empty URL
    // never matches, so the cleared state is not taken for a stored answer.
    if (!URL.isEmpty() && URL == FHintURL) return FHintURLText;
    TDatabase* db = MainDatabase();
    FHintURL = URL;
    FHintURLText = db ? GetItemLinkText(*db, URL) : QString();
    return FHintURLText;
}

void TTasksSubForm::ClearHintCaches() {
    FHintStamp = {};
    FHintText.clear();
    FHintURL.clear();
    FHintURLText.clear();
    // Not a hint: TitleGlyphs uses this cache when it asks a task for its repeat glyph, and it
    // goes stale along with the others.
    FRepeatEndCache.clear();
}

void TTasksSubForm::TasksVTMouseMove(const QPoint& Pos) {
    QWidget* viewport = TasksVT->viewport();
    const QModelIndex node = TasksVT->indexAt(Pos).siblingAtColumn(0);
    // Only the row left and the row entered are repainted, and nothing while the mouse stays on
    // one node. The old row has to be marked before FHotNode is replaced.
    if (QPersistentModelIndex(node) != FHotNode) {
        if (FHotNode.isValid()) viewport->update(TasksVT->RowRect(FHotNode));
        FHotNode = QPersistentModelIndex(node);
        if (node.isValid()) viewport->update(TasksVT->RowRect(node));
    }
    if (!node.isValid()) {
        HideItemHint();
        viewport->unsetCursor();
        FHintStamp = {};
        FHintText.clear();
        FHintURL.clear();
        FHintURLText.clear();
        return;
    }
    // Shifted right and down so that the hint does not open under the pointer.
    const QPoint screen = viewport->mapToGlobal(Pos) + QPoint(8, 16);
    if (node.parent().isValid()) {
        TBaseTask* item = ItemOfNode(node);
        if (!item) return;
        // The link is looked for first, since it lies within the title and its hand cursor must
        // win over the one for editing. The cursor is settled before the tooltip setting is read,
        // so it works with hints switched off.
        const QString link = TitleLinkAt(node, Pos);
        if (!link.isEmpty()) viewport->setCursor(Qt::PointingHandCursor);
        else if (!TitleRect(node).contains(Pos)) viewport->unsetCursor();
        else viewport->setCursor(CanEditNode(TasksVT, node, 1));
        if (Settings::Options::DisableTooltips) return;
        TDatabase* db = MainDatabase();
        // The linked item's text is shown only for an item link into the open database; over a web
        // link, or a link to another database, the hint is that of the item itself.
        if (!link.isEmpty() && IsItemLink(link) && db && IsItemLinkOfDatabase(link, *db))
            ShowItemHint(screen, LinkHintText(link));
        else
            ShowItemHint(screen, ItemHintText(*item));
        return;
    }
    if (NodeKind(node) == TasksNodeDayEnd) {
        HideItemHint();
        viewport->unsetCursor();
        return;
    }
    // A day header: the weather hint over the icon or today's temperature.
    const QRect row = TasksVT->RowRect(node);
    const int offset = NodeDayOffset(node);
    // Past days have negative offsets, so the range test has to come before the index. A cleared
    // rectangle contains no point, even when moved, so a day without an icon gives no hint.
    bool weather = offset >= 0 && offset < int(FWeatherIconRects.size()) &&
                   FWeatherIconRects[size_t(offset)].translated(row.topLeft()).contains(Pos);
    if (offset == 0 && FTemperRect.translated(row.topLeft()).contains(Pos)) weather = true;
    if (weather) ShowWeatherHint(NodeDate(node), screen);
    else HideItemHint();
    if (DayHeaderLinkAt(node, Pos)) viewport->setCursor(Qt::PointingHandCursor);
    else viewport->unsetCursor();
}

// ---- Weather and the menu button --------------------------------------------------------------

void TTasksSubForm::WeatherArrived(std::unique_ptr<TWeatherData> Data) {
    // A forecast without slots, from the future or older than nine days is
    // not kept; the previous one goes in every case.
    const double now = TDateTime::Now().Value();
    // A null forecast passes through to the setter like a rejected one and leaves the pane without
    // weather.
    if (Data && (Data->Count() == 0 || Data->FUpdatedAt.Value() > now || Data->FUpdatedAt.Value() < now - 9))
        Data.reset();
    SetCurrentWeatherData(std::move(Data));
    // The areas belong to the old icons; they stay empty until the repaint requested below records
    // new ones, so no hint appears for an icon about to vanish.
    for (QRect& r : FWeatherIconRects) r = QRect();
    FTemperRect = QRect();
    FTemperText.clear();
    TasksVT->viewport()->update();
}

void TTasksSubForm::MorePBPaint(QPainter& Canvas) {
    // The leading spaces count in the measured width and so set the dots off from the left edge of
    // the button.
    const QString text = QStringLiteral("   ") + QChar(0x2807);
    const int width = TasksPaintTextWidth(MorePB->font(), MorePB, text) + ScaleByDPI(4);
    // The button sits at the right edge of the top panel, as wide as its text.
    if (TopPan && (MorePB->width() != width || MorePB->x() != TopPan->width() - width))
        MorePB->setGeometry(TopPan->width() - width, MorePB->y(), width, MorePB->height());
    // Nothing else paints the button's background, because the event filter stops its own
    // painting.
    Canvas.fillRect(QRect(0, 0, width, MorePB->height()), ToQColor(cl3DLight));
    Canvas.setFont(MorePB->font());
    Canvas.setPen(TasksPaintColors().MenuGlyph);
    Canvas.drawText(QRect(0, 0, width, MorePB->height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}
