/*
 * Shows a month as six weeks of days under a row of weekday names, with week numbers on the left.
 * The frame keeps the month, the selected day and the hover and drag cells; the grid keeps cell
 * texts, counts and sizes and hands painting and input back to the frame. Clicks, keys, wheel,
 * arrow buttons and the month menu end in GoToDate, which sets the month before the day.
 * UpdateCalendar fills the cells that painting and hit tests then read, and FrameResize sets the
 * sizes. Owners learn of clicks, changes and drops through callbacks.
 */
#include "modules/today/CalendarFrame.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/CalendarRoutines.h"
#include "core/platform/FormatText.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/ShellState.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>
#include <cmath>

namespace {

// The calendar module's view index: drops on a day are its work.
constexpr int CalendarFrameCalendarView = 1;
// A day cell's object: its count plus this on a holiday.
constexpr int CalendarFrameHolidayMark = 1000000;
// The formats the program's own views drag events and to-dos in.
// (the planners' items, the lists' events, the tasks panes' to-dos).
const char* const CalendarFrameDragFormats[] = {"application/x-vexa-plan-items", "application/x-vexa-task",
                                                "application/x-vexa-todo-items"};

// Drops the day and the time, so two dates of the same month compare equal; SetMonth and the test
// for neighbouring days rely on that.
TDateTime CalendarFrameMonthStart(TDateTime Date) {
    int y, m, d;
    Date.DecodeDate(y, m, d);
    return TDateTime::EncodeDate(y, m, 1);
}

// QDate holds the day to the length of the target month: 31 January plus one month is the last day
// of February.
TDateTime CalendarFrameAddMonths(TDateTime Date, int N) {
    return TDateTime::FromQDate(Date.ToQDate().addMonths(N));
}

QString CalendarFrameMonthTitle(TDateTime Date) {
    return FormatDateTime(QStringLiteral("mmmm  yyyy"), Date);
}

QFont CalendarFramePixelFont(const QFont& Base, int Pixels, bool Bold = false) {
    QFont font = Base;
    // Qt accepts only pixel sizes above zero, hence the lower bound of 1.
    font.setPixelSize(std::max(1, ScaleByDPI(Pixels)));
    font.setBold(Bold);
    return font;
}

// The font at Pixels, smaller where Sample would not fit into Room pixels, so
// that the numbers of a narrow calendar never run into each other.
QFont CalendarFrameFittedFont(const QFont& Base, int Pixels, bool Bold, const QString& Sample, int Room) {
    QFont font = CalendarFramePixelFont(Base, Pixels, Bold);
    // The floor is the scaled 7, or the starting size where that is smaller already, so the loop
    // never enlarges a font. At the floor the sample may still be wider than Room.
    const int smallest = std::min(font.pixelSize(), ScaleByDPI(7));
    while (font.pixelSize() > smallest && QFontMetrics(font).horizontalAdvance(Sample) > Room)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// The first format of the table that is present decides, and its bytes are returned as text. The
// result is empty when there is no data or no known format.
QString CalendarFrameDragIDs(const QMimeData* Data) {
    if (!Data) return {};
    for (const char* format : CalendarFrameDragFormats)
        if (Data->hasFormat(QString::fromLatin1(format)))
            return QString::fromUtf8(Data->data(QString::fromLatin1(format)));
    return {};
}

bool CalendarFrameOwnDrag(const QDropEvent* Event) {
    // Only the formats of the program's own views.
    if (!Event->mimeData()) return false;
    for (const char* format : CalendarFrameDragFormats)
        if (Event->mimeData()->hasFormat(QString::fromLatin1(format))) return true;
    return false;
}

// One month of the month menu, painted by the frame.
class TCalendarMonthMenuItem : public QWidget {
public:
    TCalendarMonthMenuItem(TCalendarFrame& Frame, QMenu* Menu, QWidgetAction* Action, int Index)
        : QWidget(Menu), FFrame(Frame), FMenu(Menu), FAction(Action), FIndex(Index) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        // The size is taken once from the title label. That is enough because DateLabMouseDown
        // makes new items each time the menu opens.
        setFixedSize(FFrame.MIMeasureItem());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Until the mouse moves, the middle item, 4, counts as selected, so the menu opens with
        // the shown month highlighted. Any real movement or an active action ends that.
        const bool selected = FMenu->activeAction() == FAction || underMouse() ||
                              (FIndex == 4 && !FFrame.FMenuMouseMoved && !FMenu->activeAction());
        FFrame.MIDrawItem(p, FIndex, rect(), selected);
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        // A menu opening under the pointer can bring a move event without any movement, so the
        // position is compared with the one noted at opening.
        if (Event->globalPosition().toPoint() != FFrame.MenuMousePos()) FFrame.FMenuMouseMoved = true;
        FMenu->update();
        // The flag is shared by all items, so the middle one may have to lose its highlight when
        // another gets the mouse; each item is repainted for that.
        for (QAction* a : FMenu->actions())
            if (auto* item = qobject_cast<QWidgetAction*>(a); item && item->defaultWidget()) item->defaultWidget()->update();
        QWidget::mouseMoveEvent(Event);
    }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::LeftButton) return;
        // The menu closes first, so the date callbacks started by MIClick run with it out of the
        // way.
        FMenu->close();
        FFrame.MIClick(FIndex);
    }

private:
    TCalendarFrame& FFrame;
    QMenu* FMenu;
    QWidgetAction* FAction;
    int FIndex;
};

} // namespace

// ---- The grid -------------------------------------------------------------------------------

TCalendarGrid::TCalendarGrid(TCalendarFrame& Frame, QWidget* Parent) : QWidget(Parent), FFrame(Frame) {
    setObjectName(QStringLiteral("CalendarSG"));
    setMouseTracking(true);
    setAcceptDrops(true);
    // No tab stop: the keys work once a click gave the grid the focus.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCalendarGrid::SetCell(int Col, int Row, const QString& Text, int Object) {
    // Cells lie row after row in one array. Nothing is repainted here: UpdateCalendar sets many
    // cells and repaints once at its end through SetSelection.
    TCell& cell = FCells[size_t(Row * ColCount + Col)];
    cell.Text = Text;
    cell.Object = Object;
}

void TCalendarGrid::SetSelection(int Col, int Row) {
    FSelCol = Col;
    FSelRow = Row;
    update();
}

void TCalendarGrid::SetCellSize(int ColWidth, int RowHeight) {
    // MouseToCell divides by both sizes, so neither may become 0, even in a frame without height.
    FColWidth = std::max(1, ColWidth);
    FRowHeight = std::max(1, RowHeight);
    update();
}

QRect TCalendarGrid::CellRect(int Col, int Row) const {
    return QRect(Col * FColWidth, Row * FRowHeight, FColWidth, FRowHeight);
}

bool TCalendarGrid::MouseToCell(const QPoint& Pos, int& Col, int& Row) const {
    // Integer division rounds towards zero, so without this test a position of -5 would land in
    // column 0. Beyond the right or bottom edge Col and Row are still written, and only the result
    // tells that they are unusable.
    if (Pos.x() < 0 || Pos.y() < 0) return false;
    Col = Pos.x() / FColWidth;
    Row = Pos.y() / FRowHeight;
    return Col < ColCount && Row < RowCount;
}

void TCalendarGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The widget is declared opaque, so Qt does not clear it first. The cells need not reach the
    // right and bottom edges, and this fill covers the rest.
    p.fillRect(rect(), palette().color(QPalette::Base));
    for (int row = 0; row < RowCount; ++row)
        for (int col = 0; col < ColCount; ++col) {
            // Drawing a cell changes pen, brush and font; restoring them keeps one cell's settings
            // out of the next.
            p.save();
            FFrame.CalendarSGDrawCell(p, col, row, CellRect(col, row));
            p.restore();
        }
}

void TCalendarGrid::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    int col, row;
    if (!MouseToCell(Event->position().toPoint(), col, row)) return;
    // The selection moves first, so the callback already gets the clicked day. Weekday names, week
    // numbers and blank cells are refused and report no click.
    if (FFrame.CalendarSGSelectCell(col, row) && FFrame.OnDateClick)
        FFrame.OnDateClick(&FFrame, FFrame.SelectedDate());
}

void TCalendarGrid::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    int col, row;
    if (!MouseToCell(Event->position().toPoint(), col, row)) return;
    // The press that begins a double click has already selected the day, so the selected date is
    // simply read.
    if (FFrame.OnDateDblClick) FFrame.OnDateDblClick(&FFrame, FFrame.SelectedDate());
}

void TCalendarGrid::mouseMoveEvent(QMouseEvent* Event) {
    FFrame.CalendarSGMouseMove(Event->position().toPoint());
}

void TCalendarGrid::leaveEvent(QEvent*) {
    FFrame.CalendarSGMouseLeave();
}

void TCalendarGrid::focusOutEvent(QFocusEvent*) {
    FFrame.CalendarSGMouseLeave();
}

void TCalendarGrid::keyPressEvent(QKeyEvent* Event) {
    // Keys with Ctrl or Alt are never used here, and unused keys go to the base class too, so that
    // parent widgets can still handle them.
    if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier) || !FFrame.CalendarSGKey(Event->key()))
        QWidget::keyPressEvent(Event);
}

void TCalendarGrid::wheelEvent(QWheelEvent* Event) {
    const int dy = Event->angleDelta().y();
    // Turning the wheel away from the user gives a positive delta and goes one week back. The size
    // of the delta does not matter: one event is one week.
    if (dy != 0) FFrame.CalendarSGWheel(dy > 0 ? -1 : 1);
    Event->accept();
}

void TCalendarGrid::dragEnterEvent(QDragEnterEvent* Event) {
    // Entering is allowed so that the moves can answer per cell.
    if (CalendarFrameOwnDrag(Event)) Event->accept();
    else Event->ignore();
    // A QDragEnterEvent is also a QDragMoveEvent, so the cell under the pointer is answered at
    // once, with its mark and its drop action.
    if (Event->isAccepted()) dragMoveEvent(Event);
}

void TCalendarGrid::dragMoveEvent(QDragMoveEvent* Event) {
    if (CalendarFrameOwnDrag(Event) && FFrame.CalendarSGDragOver(Event->position().toPoint())) {
        // The Ctrl key decides between copy and move, whatever the drag source proposed.
        Event->setDropAction(Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
        Event->accept();
    } else {
        Event->ignore();
    }
}

void TCalendarGrid::dragLeaveEvent(QDragLeaveEvent*) {
    FFrame.CalendarSGDragLeave();
}

void TCalendarGrid::dropEvent(QDropEvent* Event) {
    // The cell is tested again because the drop position need not be that of the last move.
    // CalendarSGDragOver also checks that the right module is in front.
    if (!CalendarFrameOwnDrag(Event) || !FFrame.CalendarSGDragOver(Event->position().toPoint())) {
        Event->ignore();
        return;
    }
    Event->setDropAction(Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
    Event->accept();
    FFrame.CalendarSGDrop(Event->position().toPoint(), CalendarFrameDragIDs(Event->mimeData()));
}

// ---- The frame ------------------------------------------------------------------------------

TCalendarFrame::TCalendarFrame(QWidget* Parent) : TCalendarFrameBase(Parent) {
    setObjectName(QStringLiteral("CalendarFrame"));
    resize(451, 154);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    TBXImageList1 = new TImageList(this, QStringLiteral("TBXImageList1"), 14, 20);
    DrawArrowImages();

    DateLab = new QLabel(this);
    DateLab->setObjectName(QStringLiteral("DateLab"));
    DateLab->setAlignment(Qt::AlignCenter);
    // A QLabel has no click signal, so the press that opens the month menu is caught in
    // eventFilter.
    DateLab->installEventFilter(this);
    const auto makeButton = [this](const char* Name, int Tag) {
        // The buttons are children of the label, so FrameResize places them in the label's
        // coordinates, starting at 0.
        auto* b = new QToolButton(DateLab);
        b->setObjectName(QString::fromLatin1(Name));
        b->setProperty("Tag", Tag);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow down keeps stepping: after 800 milliseconds the click repeats every
        // 250.
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(800);
        b->setAutoRepeatInterval(250);
        b->setIconSize(TBXImageList1->Size());
        return b;
    };
    PrevMonthBtn = makeButton("PrevMonthBtn", 0);
    NextMonthBtn = makeButton("NextMonthBtn", 2);
    connect(PrevMonthBtn, &QToolButton::clicked, this, [this] { PrevMonthBtnClick(); });
    connect(NextMonthBtn, &QToolButton::clicked, this, [this] { NextMonthBtnClick(); });

    CalendarSG = new TCalendarGrid(*this, this);
    MonthsPM = new QMenu(this);
    MonthsPM->setObjectName(QStringLiteral("MonthsPM"));
    // The layout touches the label, both buttons and the grid, so it can run only after all of
    // them exist.
    FrameResize();
}

void TCalendarFrame::DrawArrowImages() {
    // Light theme: dark grey arrows; dark theme: light grey ones.
    std::vector<QImage> images;
    // The order of these two loops fixes the image numbers that UpdateCalendar uses: 0 and 1 are
    // back and forward for the light theme, 2 and 3 the same for the dark one.
    for (const QColor color : {QColor(0x44, 0x44, 0x44), QColor(0xCC, 0xCC, 0xCC)}) {
        for (bool next : {false, true}) {
            QImage image(14, 20, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            if (next) {
                path.moveTo(5, 6);
                path.lineTo(10, 10);
                path.lineTo(5, 14);
            } else {
                path.moveTo(9, 6);
                path.lineTo(4, 10);
                path.lineTo(9, 14);
            }
            p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
            // The painter has to let go of the image before the image is stored.
            p.end();
            images.push_back(image);
        }
    }
    TBXImageList1->SetImages(14, 20, std::move(images));
}

// Moves the shown month only: the selected day stays as it is and OnDateChanged is not called. Any
// day of the month will do as Value.
void TCalendarFrame::SetMonth(TDateTime Value) {
    const TDateTime month = CalendarFrameMonthStart(Value);
    if (month == FMonth) return;
    FMonth = month;
    UpdateCalendar();
}

void TCalendarFrame::SetSelectedDate(TDateTime Value) {
    // Cutting off the time makes two moments of one day equal, so the change callback runs only
    // when the day really differs.
    const TDateTime day = std::floor(Value.Value());
    if (day == FSelectedDate) return;
    FSelectedDate = day;
    // The grid is brought up to date before the callback, so a handler that looks at it finds the
    // new day marked.
    UpdateSelection();
    if (OnDateChanged) OnDateChanged(this, FSelectedDate);
}

// A first frame also shows the days before its month, and a last frame those after it. Other
// frames leave these cells blank, so the cells have to be filled again when the role changes.
void TCalendarFrame::SetFirst(bool Value) {
    if (Value == FFirst) return;
    FFirst = Value;
    UpdateCalendar();
}

void TCalendarFrame::SetLast(bool Value) {
    if (Value == FLast) return;
    FLast = Value;
    UpdateCalendar();
}

void TCalendarFrame::SetFirstLast(bool First, bool Last) {
    SetFirst(First);
    SetLast(Last);
}

void TCalendarFrame::SetStandAlone(bool Value) {
    if (Value == FStandAlone) return;
    FStandAlone = Value;
    FrameResize();
}

void TCalendarFrame::GoToDate(TDateTime Date) {
    const TDateTime day = std::floor(Date.Value());
    if (day == FSelectedDate) return;
    // The month goes first: it refills the grid, and SetSelectedDate then finds the cell of the
    // day in it. In the other order a handler of OnDateChanged would still see the old month.
    SetMonth(day);
    SetSelectedDate(day);
}

// True only for cells that show a day. Blank cells of a neighbouring month are excluded by their
// text, and the range is tested first so that Cells is not asked for a cell outside the grid.
bool TCalendarFrame::IsDayCell(int Col, int Row) const {
    return Col >= 1 && Col < TCalendarGrid::ColCount && Row >= 1 && Row < TCalendarGrid::RowCount &&
           !CalendarSG->Cells(Col, Row).isEmpty();
}

void TCalendarFrame::UpdateCalendar() {
    // The arrows of the theme.
    const bool dark = IsDarkTheme();
    PrevMonthBtn->setIcon(QIcon(TBXImageList1->Pixmap(dark ? 2 : 0)));
    NextMonthBtn->setIcon(QIcon(TBXImageList1->Pixmap(dark ? 3 : 1)));
    // The first day cell: the start of the week holding the first of the month.
    FCalendarStartDate = WeekStartDate(FMonth);
    // The days and their counts (the day summary answers from its cache).
    TDB* db = MainDatabase();
    // Without an open database the calendar still shows its days, only without counts and
    // holidays.
    if (db && !db->Connected()) db = nullptr;
    // One day before the first of the next month, which is right for months of any length.
    const TDateTime lastDay = CalendarFrameAddMonths(FMonth, 1) - 1;
    for (int k = 0; k < 42; ++k) {
        // Six weeks of seven days, with column 0 and row 0 left for week numbers and names. k = 9
        // goes to column 9 % 7 + 1 = 3 and row 9 / 7 + 1 = 2.
        const int col = k % 7 + 1;
        const int row = k / 7 + 1;
        const TDateTime day = FCalendarStartDate + k;
        if ((day < FMonth && !FFirst) || (day > lastDay && !FLast)) {
            CalendarSG->SetCell(col, row, QString(), 0);
            continue;
        }
        int year, month, dayOfMonth;
        day.DecodeDate(year, month, dayOfMonth);
        int object = 0;
        if (db) {
            bool holiday = false;
            object = GetDaySummary(*db, day, holiday);
            // Count and holiday share one number: three items on a holiday are stored as 1000003.
            // CellHintText gets the 3 back with a remainder, so counts have to stay below the
            // mark.
            if (holiday) object += CalendarFrameHolidayMark;
        }
        CalendarSG->SetCell(col, row, QString::number(dayOfMonth), object);
    }
    // Weekday names; the ISO week of each row's second day.
    for (int i = 0; i < 7; ++i)
        CalendarSG->SetCell(i + 1, 0, DayHeaderText(TDateTime(FCalendarStartDate + i).DayOfWeek()), 0);
    for (int row = 1; row < TCalendarGrid::RowCount; ++row) {
        // ISO weeks begin on Monday. In a row that starts on Sunday the first day still belongs to
        // the week before, while the second is the Monday; in a row that starts on Monday the
        // second day has the same number as the first.
        const TDateTime second = FCalendarStartDate + (row - 1) * 7 + 1;
        QString week = QString::number(second.ToQDate().weekNumber());
        // When the month ends before the sixth row and its following days are not shown, that row
        // is blank and gets no number either.
        if (row == 6 && CalendarSG->Cells(1, 6).isEmpty()) week.clear();
        CalendarSG->SetCell(0, row, week, 0);
    }
    // The title: the month that fills the middle of the grid.
    FTitle = CalendarFrameMonthTitle(FCalendarStartDate + 14);
    ShowTitle();
    // The selected day's cell, when the grid shows it.
    UpdateSelection();
}

void TCalendarFrame::UpdateSelection() {
    // Dates are floating-point day numbers, so the difference is rounded before it is used as a
    // cell index. A day 17 after the start lies in column 17 % 7 + 1 = 4 and row 17 / 7 + 1 = 3.
    const int k = int(std::lround(FSelectedDate.Value() - FCalendarStartDate.Value()));
    if (k >= 0 && k <= 41 && !CalendarSG->Cells(k % 7 + 1, k / 7 + 1).isEmpty())
        CalendarSG->SetSelection(k % 7 + 1, k / 7 + 1);
    else
        CalendarSG->SetSelection(0, 0);
}

QString TCalendarFrame::DayHeaderText(int DayOfWeek) {
    const QStringList& names = FormatSettings()->ShortDayNames;
    // Days count from 1. A number outside the list gives an empty heading instead of a failing
    // list access.
    if (DayOfWeek < 1 || DayOfWeek > names.size()) return {};
    const QString name = names.at(DayOfWeek - 1);
    // Names that differ only after a shared stem ("Sonntag"/"Sonnabend"-like
    // abbreviations) show the characters that tell them apart.
    if (name.size() > 4 && names.size() >= 2 && names.at(0).left(4) == names.at(1).left(4)) return name.mid(4, 2);
    return name.left(2);
}

int TCalendarFrame::GridLeftMargin() const {
    if (FStandAlone || !parentWidget()) return 0;
    // Half of what the eight columns leave free in the parent, plus one: with a parent of 300
    // pixels and columns of 26 it is (300 - 208) / 2 + 1 = 47.
    return (parentWidget()->width() - 8 * CalendarSG->ColWidth()) / 2 + 1;
}

void TCalendarFrame::FrameResize() {
    const int w = FStandAlone || !parentWidget() ? width() : parentWidget()->width();
    // Column width.
    const int colWidth = std::max(1, std::min((w - 4) / 8, ScaleByDPI(26)));
    // The column width has to be set before GridLeftMargin, which reads it. The row height depends
    // on the grid's height, so it follows in a second call once the grid has its geometry.
    CalendarSG->SetCellSize(colWidth, CalendarSG->RowHeight());
    // The grid is centred in its parent unless the frame stands alone.
    const int margin = GridLeftMargin();
    const int labTop = ScaleByDPI(4);
    const int labHeight = ScaleByDPI(26);
    DateLab->setGeometry(0, labTop, width(), labHeight);
    const int gridTop = labTop + labHeight;
    const int bottom = ScaleByDPI(2);
    CalendarSG->setGeometry(margin, gridTop, std::max(0, width() - margin - ScaleByDPI(2)),
                            std::max(0, height() - gridTop - bottom));
    // Row height.
    CalendarSG->SetCellSize(colWidth, CalendarSG->height() / TCalendarGrid::RowCount);
    // The title's font and paddings; the buttons sit inside the paddings.
    DateLab->setFont(CalendarFramePixelFont(font(), 13));
    const int padLeft = std::max(0, margin + 1);
    const int padRight = std::max(0, margin - 2);
    const int buttonWidth = ScaleByDPI(16);
    // The inset frees room at the right end of the title. It is cut down where the label is too
    // narrow to hold the left padding and both buttons beside it.
    const int inset = std::min(FTitleRightInset, std::max(0, DateLab->width() - padLeft - 2 * buttonWidth));
    PrevMonthBtn->setGeometry(padLeft, 0, buttonWidth, labHeight);
    NextMonthBtn->setGeometry(DateLab->width() - padRight - inset - buttonWidth, 0, buttonWidth, labHeight);
    // The margins keep the title clear of both buttons. ShowTitle measures its room from them, so
    // it comes after this line.
    DateLab->setContentsMargins(padLeft + buttonWidth, 0, padRight + inset + buttonWidth, 0);
    ShowTitle();
}

void TCalendarFrame::SetTitleRightInset(int Value) {
    // Negative values count as no inset, before the comparison, so they cause no new layout when
    // the inset is already 0.
    Value = std::max(0, Value);
    if (Value == FTitleRightInset) return;
    FTitleRightInset = Value;
    FrameResize();
}

void TCalendarFrame::ShowTitle() {
    // The title between the buttons, shortened when it does not fit there.
    const int room = std::max(0, DateLab->contentsRect().width());
    // FTitle keeps the full text, so a later and wider layout can show it again. The tool tip
    // appears only when something was cut off.
    DateLab->setText(QFontMetrics(DateLab->font(), DateLab).elidedText(FTitle, Qt::ElideRight, room));
    DateLab->setToolTip(DateLab->text() == FTitle ? QString() : FTitle);
}

void TCalendarFrame::resizeEvent(QResizeEvent* Event) {
    TCalendarFrameBase::resizeEvent(Event);
    FrameResize();
}

bool TCalendarFrame::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == DateLab && Event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        DateLabMouseDown();
        // The press is used up here, so the label does not get it; other events go on as usual.
        return true;
    }
    return TCalendarFrameBase::eventFilter(Watched, Event);
}

namespace {

// The colours of one cell, worked out apart from the painting so that CellFontColor and
// CalendarSGDrawCell get the same answer.
struct TCalendarCellLook {
    QColor Mark; // invalid: no background mark
    QColor Font;
    bool Selected = false;
};

TCalendarCellLook CalendarFrameCellLook(const TCalendarFrame& Frame, int Col, int Row) {
    const bool dark = IsDarkTheme();
    const QPalette& pal = Frame.CalendarSG->palette();
    const QString text = Frame.CalendarSG->Cells(Col, Row);
    const int object = Frame.CalendarSG->Objects(Col, Row);
    TCalendarCellLook look;
    if (Row == 0) {
        look.Font = dark ? QColor(Qt::white) : QColor(0x44, 0x44, 0x44);
        return look;
    }
    // Work days in the text colour, days off and holidays in red.
    const int weekday = TDateTime(Frame.CalendarStartDate() + Col - 1).ISODayOfWeek();
    // No work days set means that each day is one: 127 has all seven bits set. Bit 0 is Monday, so
    // with 31, Monday to Friday, a Saturday gives (31 >> 5) & 1 = 0 and is drawn as a day off.
    const int workDays = Settings::Tasks::WorkDays.Get() == 0 ? 127 : Settings::Tasks::WorkDays.Get();
    const bool plain = ((workDays >> (weekday - 1)) & 1) && object <= CalendarFrameHolidayMark;
    look.Font = plain ? (dark ? QColor(Qt::white) : QColor(0x44, 0x44, 0x44))
                      : (dark ? QColor(0xFF, 0x8E, 0x8E) : QColor(0xFF, 0x00, 0x00));
    // The background mark: selected, under the mouse, or a day with items.
    look.Selected = Frame.CalendarSG->HasSelection() && Col == Frame.CalendarSG->SelCol() &&
                    Row == Frame.CalendarSG->SelRow();
    if (look.Selected) {
        look.Mark = dark ? QColor(0x00, 0x67, 0xB0) : pal.color(QPalette::Highlight);
        look.Font = dark ? QColor(Qt::white) : pal.color(QPalette::HighlightedText);
    } else if (Col > 0 && Col == Frame.FHotCol && Row == Frame.FHotRow && !text.isEmpty()) {
        look.Mark = dark ? QColor(Qt::black) : QColor(0xED, 0xEB, 0xE9);
    } else if (object > 0) {
        look.Mark = dark ? QColor(0x42, 0x42, 0x42) : QColor(0xD0, 0xD0, 0xD0);
    }
    // Blank cells leave before the month test below, as they show no text that would need a
    // colour.
    if (text.isEmpty()) return look;
    // Days of the neighbouring months, shown by the first and last frames.
    if (Col > 0 && CalendarFrameMonthStart(Frame.CellDate(Col, Row)) != Frame.Month())
        look.Font = plain ? QColor(0x99, 0x99, 0x99) : (dark ? QColor(0xF9, 0xC7, 0xDD) : QColor(0xFF, 0x80, 0x80));
    // Week numbers in grey.
    if (Col == 0) look.Font = dark ? QColor(0x99, 0x99, 0x99) : pal.color(QPalette::Dark);
    return look;
}

} // namespace

QColor TCalendarFrame::CellFontColor(int Col, int Row) const {
    return CalendarFrameCellLook(*this, Col, Row).Font;
}

QString TCalendarFrame::CellHintText(int Col, int Row) const {
    // The remainder takes the holiday mark off: 1000003 gives 3, and a holiday without items gives
    // 0 and so no hint.
    const int count = CalendarSG->Objects(Col, Row) % CalendarFrameHolidayMark;
    return count > 0 ? Format(GetLangStr(2809), {count}) : QString();
}

void TCalendarFrame::CalendarSGDrawCell(QPainter& Canvas, int Col, int Row, const QRect& Rect) {
    const bool dark = IsDarkTheme();
    const QPalette& pal = CalendarSG->palette();
    const QString text = CalendarSG->Cells(Col, Row);
    const TCalendarCellLook look = CalendarFrameCellLook(*this, Col, Row);
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // Every cell on the grid colour; the weekday names centred.
    Canvas.fillRect(Rect, pal.color(QPalette::Base));
    // The widest text of its kind decides, so a row keeps one size.
    const int room = Rect.width() - 3;
    if (Row == 0) {
        QString widest;
        int widestWidth = -1;
        // Widths are compared at the full size of 12, and the font is then fitted to the widest
        // name. Each heading cell thus arrives at the same size, whatever its own name is.
        const QFontMetrics names(CalendarFramePixelFont(CalendarSG->font(), 12));
        for (int c = 1; c < TCalendarGrid::ColCount; ++c) {
            const QString name = CalendarSG->Cells(c, 0);
            if (const int w = names.horizontalAdvance(name); w > widestWidth) {
                widest = name;
                widestWidth = w;
            }
        }
        Canvas.setFont(CalendarFrameFittedFont(CalendarSG->font(), 12, false, widest, room));
        Canvas.setPen(look.Font);
        Canvas.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        return;
    }
    // The mark over the cell less one pixel on the right and bottom.
    const QRect markRect(Rect.left(), Rect.top(), Rect.width() - 1, Rect.height() - 1);
    if (look.Mark.isValid()) {
        Canvas.setPen(Qt::NoPen);
        Canvas.setBrush(look.Mark);
        DrawRoundRectFilled(Canvas, markRect, 6);
        Canvas.setBrush(Qt::NoBrush);
    }
    // Cells without a day end here.
    if (text.isEmpty()) return;
    // Week numbers: smaller, with a line on their right.
    QRect textRect = Rect;
    const bool today = Col > 0 && CellDate(Col, Row) == TDateTime::Today();
    if (Col == 0) {
        textRect.setRight(textRect.right() - 2);
        // ISO week numbers go up to 53, so fitting that text gives all rows one size. The extra 2
        // pixels are those given up to the line.
        Canvas.setFont(CalendarFrameFittedFont(CalendarSG->font(), 11, false, QStringLiteral("53"), room - 2));
        Canvas.setPen(dark ? QColor(0x38, 0x38, 0x38) : QColor(0xDC, 0xDC, 0xDC));
        // Each piece of the line begins one pixel above its cell, where the piece of the row above
        // ended, so they form one line. In the first row it begins one pixel inside the cell
        // instead.
        const int top = Rect.top() - 1 + (Row == 1 ? 2 : 0);
        Canvas.drawLine(textRect.right(), top, textRect.right(), Rect.bottom() - 1);
    } else {
        // Today in bold.
        Canvas.setFont(CalendarFrameFittedFont(CalendarSG->font(), 13, today, QStringLiteral("28"), room));
    }
    Canvas.setPen(look.Font);
    Canvas.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
    // Today's bar: the lowest two pixels of the mark's rectangle, narrowed
    // by 4 on each side and raised by 2.
    if (today) {
        // For a cell of 26 by 20 pixels at the origin the mark is 25 by 19 and its bottom is 18,
        // so the bar starts at x = 4, y = 15 and is 17 wide and 2 high.
        const QRect bar(markRect.left() + 4, markRect.bottom() - 3, markRect.width() - 8, 2);
        // On the selected day the bar is white, because the highlight colour would vanish on the
        // mark behind it.
        Canvas.fillRect(bar, look.Selected ? QColor(Qt::white)
                                           : (dark ? QColor(0x00, 0x67, 0xB0) : pal.color(QPalette::Highlight)));
    }
    // The day a drag would drop on.
    if (Col == FDragCol && Row == FDragRow) {
        Canvas.setPen(QColor(0xF7, 0xC0, 0x5B));
        Canvas.setBrush(Qt::NoBrush);
        // QPainter draws an outline one pixel wider and higher than the rectangle given, so it is
        // made smaller to stay inside the cell.
        Canvas.drawRect(Rect.adjusted(0, 0, -1, -1));
    }
}

// True means that the cell shows a day, even when that day was selected before, so a repeated
// click is still reported by the grid.
bool TCalendarFrame::CalendarSGSelectCell(int Col, int Row) {
    if (!IsDayCell(Col, Row)) return false;
    GoToDate(CellDate(Col, Row));
    return true;
}

void TCalendarFrame::CalendarSGMouseMove(const QPoint& Pos) {
    int col, row;
    if (!CalendarSG->MouseToCell(Pos, col, row)) return;
    const QString hint = CellHintText(col, row);
    const QRect cell = CalendarSG->CellRect(col, row);
    ShowItemHint(CalendarSG->mapToGlobal(QPoint(cell.left() + 8, cell.bottom() + 8)), hint);
    // Moves within one cell need no repaint. A drag mark still on show does, and so it is tested
    // before it is cleared below.
    if (col != FHotCol || row != FHotRow || FDragCol != -1) {
        FHotCol = col;
        FHotRow = row;
        CalendarSG->update();
    }
    FDragCol = -1;
}

// No cell has the column -1, so the hover mark disappears with the repaint.
void TCalendarFrame::CalendarSGMouseLeave() {
    FHotCol = -1;
    FHotRow = -1;
    CalendarSG->update();
}

// The result tells the grid whether the key was used. A day or week step may leave the month, and
// GoToDate then changes the month as well. Page keys hold the day to the month's length, so 31
// January goes to the last day of February.
bool TCalendarFrame::CalendarSGKey(int Key) {
    switch (Key) {
    case Qt::Key_Left: GoToDate(FSelectedDate - 1); return true;
    case Qt::Key_Right: GoToDate(FSelectedDate + 1); return true;
    case Qt::Key_Up: GoToDate(FSelectedDate - 7); return true;
    case Qt::Key_Down: GoToDate(FSelectedDate + 7); return true;
    case Qt::Key_PageUp: GoToDate(CalendarFrameAddMonths(FSelectedDate, -1)); return true;
    case Qt::Key_PageDown: GoToDate(CalendarFrameAddMonths(FSelectedDate, 1)); return true;
    default: return false;
    }
}

void TCalendarFrame::CalendarSGWheel(int Steps) {
    // A negative step goes to earlier weeks, and the weekday stays the same.
    GoToDate(FSelectedDate + 7 * Steps);
}

bool TCalendarFrame::CalendarSGDragOver(const QPoint& Pos) {
    int col = -1, row = -1;
    // Drops count only in the calendar module. The cell is worked out before IsDayCell uses it,
    // and the chain stops at the first test that fails.
    const bool ok = CurrentModule.load() == CalendarFrameCalendarView && CalendarSG->MouseToCell(Pos, col, row) &&
                    IsDayCell(col, row);
    const int dragCol = ok ? col : -1;
    // Drag moves arrive often, so the grid is repainted only when the marked cell changes. Without
    // a valid cell the column is -1, and comparing that alone is enough.
    if (dragCol != FDragCol || (ok && row != FDragRow)) {
        FDragCol = dragCol;
        FDragRow = ok ? row : -1;
        CalendarSG->update();
    }
    return ok;
}

void TCalendarFrame::CalendarSGDragLeave() {
    FDragCol = -1;
    FDragRow = -1;
    CalendarSG->update();
}

void TCalendarFrame::CalendarSGDrop(const QPoint& Pos, const QString& IDs) {
    int col, row;
    const bool ok = CalendarSG->MouseToCell(Pos, col, row) && IsDayCell(col, row);
    // The mark goes away on each drop, also on one outside the days, and before the owner's
    // handler runs.
    CalendarSGDragLeave();
    if (ok && OnDropToDate) OnDropToDate(this, CellDate(col, row), IDs);
}

void TCalendarFrame::PrevMonthBtnClick() {
    // A frame on its own steps from the month it shows; otherwise the step starts at the month of
    // the selected day. Either way the first day of the new month becomes the selected one.
    const TDateTime base = FStandAlone ? FMonth : FSelectedDate;
    GoToDate(CalendarFrameAddMonths(CalendarFrameMonthStart(base), -1));
}

void TCalendarFrame::NextMonthBtnClick() {
    const TDateTime base = FStandAlone ? FMonth : FSelectedDate;
    GoToDate(CalendarFrameAddMonths(CalendarFrameMonthStart(base), 1));
}

TDateTime TCalendarFrame::MenuItemMonth(int Index) const {
    // Item 4 is the shown month, so item 0 lies four months before it and item 8 four months
    // after.
    return CalendarFrameMonthStart(CalendarFrameAddMonths(FCalendarStartDate + 14, Index - 4));
}

void TCalendarFrame::DateLabMouseDown() {
    // Nine months; the middle one lies over the title.
    MonthsPM->clear();
    for (int k = 0; k < 9; ++k) {
        auto* action = new QWidgetAction(MonthsPM);
        action->setDefaultWidget(new TCalendarMonthMenuItem(*this, MonthsPM, action, k));
        MonthsPM->addAction(action);
    }
    // Noted before the menu appears, since the first mouse move over an item is compared with it.
    FMenuMousePos = QCursor::pos();
    FMenuMouseMoved = false;
    const QSize size = MonthsPM->sizeHint();
    const QPoint labTop = DateLab->mapToGlobal(QPoint(DateLab->width() / 2, 0));
    // Four items, each as high as the title, lie above the middle one, and 3 pixels are added for
    // the top edge. With a title 26 pixels high the menu opens 4 * 26 + 3 = 107 pixels above it.
    const int itemTop = DateLab->height() * 4 + 3;
    MonthsPM->popup(QPoint(labTop.x() - size.width() / 2, labTop.y() - itemTop));
}

QSize TCalendarFrame::MIMeasureItem() const {
    // As wide as the title between its arrows, one title high.
    return QSize(std::max(1, DateLab->width() - 2 * DateLab->height() - 11), std::max(1, DateLab->height()));
}

void TCalendarFrame::MIDrawItem(QPainter& Canvas, int Index, const QRect& Rect, bool Selected) const {
    // The month of the item, centred.
    const QPalette& pal = MonthsPM->palette();
    Canvas.fillRect(Rect, pal.color(Selected ? QPalette::Highlight : QPalette::Window));
    Canvas.setPen(pal.color(Selected ? QPalette::HighlightedText : QPalette::WindowText));
    Canvas.setFont(DateLab->font());
    Canvas.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, CalendarFrameMonthTitle(MenuItemMonth(Index)));
}

void TCalendarFrame::MIClick(int Index) {
    // The item's month with the selected day of the month, held to its length.
    const QDate month = MenuItemMonth(Index).ToQDate();
    const QDate selected = FSelectedDate.ToQDate();
    // With the 31st selected, a month of 30 days gets its 30th. Without a valid selected date the
    // first of the month is used.
    const int day = std::min(selected.isValid() ? selected.day() : 1, month.daysInMonth());
    GoToDate(TDateTime::FromQDate(QDate(month.year(), month.month(), day)));
}

// Registers how to make this frame, so code that knows only TCalendarFrameBase can create one. The
// Parent passed in becomes the Qt parent and deletes the frame with itself.
void TCalendarFrame::InstallFactory() {
    SetCalendarFrameFactory([](QWidget* Parent) -> TCalendarFrameBase* { return new TCalendarFrame(Parent); });
}
