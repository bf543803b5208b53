#include "modules/today/SubCalFrm.h"

#include "core/settings/SettingsLayout.h"
#include "core/utils/Colors.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "modules/calendar/TasksForm.h"
#include "modules/today/CalendarFrame.h"
#include "modules/today/TasksSubFrm.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/TodayShell.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>
#include <algorithm>
#include <cmath>

std::function<void(double Date)> TSubCalFrame::CalendarDateChangedHook;
std::function<void()> TSubCalFrame::CalendarDateDblClickHook;

namespace {

// The blocks alive, in creation order.
std::vector<TSubCalFrame*>& SubCalLiving() {
    static std::vector<TSubCalFrame*> living;
    return living;
}

TDateTime SubCalAddMonths(TDateTime Date, int N) {
    return TDateTime::FromQDate(Date.ToQDate().addMonths(N));
}

TDateTime SubCalMonthStart(TDateTime Date) {
    int y, m, d;
    Date.DecodeDate(y, m, d);
    return TDateTime::EncodeDate(y, m, 1);
}

// Splitter1: a thin handle between the grids and the events pane; the grids'
// panel follows the drag live, snapped by the frame's rules.
class TSubCalSplitter : public QWidget {
public:
    TSubCalSplitter(TSubCalFrame& Frame, QWidget* Parent) : QWidget(Parent), FFrame(Frame) {
        setObjectName(QStringLiteral("Splitter1"));
        setCursor(Qt::SizeVerCursor);
        setFixedHeight(ScaleByDPI(3));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FFrame.Splitter1Paint(p);
    }
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::LeftButton) return;
        FDragging = true;
        FStart = Event->globalPosition().toPoint().y();
        FStartSize = FFrame.CalendarsPan->height();
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (!FDragging) return;
        const int size = FFrame.Splitter1CanResize(FStartSize + Event->globalPosition().toPoint().y() - FStart);
        FFrame.CalendarsPan->setFixedHeight(std::max(1, size));
        FFrame.PlaceSplitterFollowers();
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (!FDragging) return;
        FDragging = false;
        FFrame.Splitter1Moved();
    }

private:
    TSubCalFrame& FFrame;
    bool FDragging = false;
    int FStart = 0;
    int FStartSize = 0;
};

} // namespace

TSubCalFrame::TSubCalFrame(QWidget* Owner) : TSyncForm(Owner) {
    setObjectName(QStringLiteral("SubCalFrame"));
    SubCalLiving().push_back(this);
    resize(327, 388);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    FCurDate = TDateTime::Today();
    FCalendarHeight = ScaleByDPI(200);
    FCalendarWidth = ScaleByDPI(216);
    CalendarsPan = new QWidget(this);
    CalendarsPan->setObjectName(QStringLiteral("CalendarsPan"));
    CalendarsPan->setAutoFillBackground(true);
    CalendarsPan->setBackgroundRole(QPalette::Base);
    Splitter1 = new TSubCalSplitter(*this, this);
    TasksPan = new QWidget(this);
    TasksPan->setObjectName(QStringLiteral("TasksPan"));
    TasksPan->setAutoFillBackground(true);
    TasksPan->setBackgroundRole(QPalette::Base);
    // The events pane of the chosen day, owned by the frame.
    FTasksFrm = new TTasksSubForm(TasksPan, false);
    if (QTreeView* list = FTasksFrm->TasksVT) {
        // The window colour (clWindow is the palette's base here).
        list->viewport()->setBackgroundRole(QPalette::Base);
        // Hot tracking: rows answer the mouse.
        list->setMouseTracking(true);
        list->viewport()->setAttribute(Qt::WA_Hover);
    }
    FTasksFrm->show();
    CalendarsPan->setFixedHeight(0);
}

int TSubCalFrame::SplitterHeight() const {
    return Splitter1->height();
}

int TSubCalFrame::SubCalRows(int View) {
    const QList<int> rows = Settings::Layout::SubCalRowsNumber.Get();
    const int r = rows.value(View, 1);
    return r == -1 ? -1 : std::max(1, r);
}

void TSubCalFrame::SetOwnerView(int Value) {
    FOwnerView = Value;
    FrameResize();
}

void TSubCalFrame::SetUndoStack(TUndoStack* UndoStack) {
    if (FTasksFrm) FTasksFrm->SetUndoStack(UndoStack);
}

void TSubCalFrame::resizeEvent(QResizeEvent* Event) {
    TSyncForm::resizeEvent(Event);
    FrameResize();
}

void TSubCalFrame::FrameResize() {
    const int s96 = ScaleByDPI(28);
    // Columns.
    FCalCols = std::max(1, (width() - s96) / FCalendarWidth);
    // Rows: all that fit, or the wanted number leaving the events pane 50 pixels.
    const int r = SubCalRows(FOwnerView);
    if (r == -1)
        FCalRows = std::max(1, (height() - SplitterHeight()) / FCalendarHeight);
    else
        FCalRows = std::max(1, std::min(r, (height() - SplitterHeight() - ScaleByDPI(50)) / FCalendarHeight));
    // The grids follow the new counts.
    ArrangeCalendars();
}

void TSubCalFrame::ArrangeCalendars() {
    // Painting waits until every grid is in place; the grids' own change
    // events are not the user's.
    CalendarsPan->setUpdatesEnabled(false);
    const bool changing = FChanging;
    FChanging = true;
    // Row panels.
    while (int(FRowPanels.size()) < FCalRows) {
        auto* row = new QWidget(CalendarsPan);
        row->show();
        FRowPanels.push_back(row);
    }
    while (int(FRowPanels.size()) > FCalRows) {
        delete FRowPanels.back();
        FRowPanels.pop_back();
    }
    // Grids per row, the block's first month from the first grid.
    const int clientWidth = width();
    TDateTime baseMonth = SubCalMonthStart(TDateTime::Today());
    for (int r = 0; r < int(FRowPanels.size()); ++r) {
        QWidget* row = FRowPanels[size_t(r)];
        QList<TCalendarFrame*> grids = row->findChildren<TCalendarFrame*>(Qt::FindDirectChildrenOnly);
        if (r == 0) {
            if (!grids.isEmpty()) {
                FCurDate = grids.front()->SelectedDate();
                baseMonth = grids.front()->Month();
            } else {
                FCurDate = TDateTime::Today();
            }
        }
        const int padLeft =
            std::max(0, (clientWidth - ScaleByDPI(28) - FCalCols * FCalendarWidth) / 2 + ScaleByDPI(14));
        row->setGeometry(0, r * FCalendarHeight, clientWidth, FCalendarHeight);
        while (grids.size() < FCalCols) {
            auto* grid = new TCalendarFrame(row);
            grid->setObjectName(QString());
            grid->SetStandAlone(true);
            ScaleFormImageLists(grid);
            grid->Tag = int(grids.size()) + r * FCalCols;
            grid->SetSelectedDate(FCurDate);
            grid->SetMonth(SubCalAddMonths(baseMonth, grid->Tag));
            grid->OnDateChanged = [this](TCalendarFrameBase* Sender, TDateTime) { SubCalDateChanged(Sender); };
            grid->OnDateDblClick = [this](TCalendarFrameBase* Sender, TDateTime) { SubCalDateDblClick(Sender); };
            // Events and to-dos dropped on a day: the calendar module moves
            // them there (the grid takes drops only while it is shown).
            grid->OnDropToDate = [](TCalendarFrameBase*, TDateTime Date, const QString&) {
                if (TTasksForm* calendar = TTasksForm::Live()) calendar->DropToDate(Date);
            };
            grid->show();
            grids << grid;
        }
        while (grids.size() > FCalCols) delete grids.takeLast();
        const int gridWidth = std::min(clientWidth, FCalendarWidth);
        for (int c = 0; c < grids.size(); ++c) {
            TCalendarFrame* grid = grids[c];
            grid->setGeometry(padLeft + c * gridWidth, 0, gridWidth, FCalendarHeight);
            grid->Tag = c + r * FCalCols;
            grid->SetSelectedDate(FCurDate);
            grid->SetMonth(SubCalAddMonths(baseMonth, grid->Tag));
            grid->SetFirst(grid->Tag == 0);
            grid->SetLast(grid->Tag == FCalCols * FCalRows - 1);
            // The close button lies over the block's top right corner: the
            // first row's title keeps its next-month button left of it.
            const QRect button = SideBarCloseButtonRect(*this);
            const int right = padLeft + (c + 1) * gridWidth;
            grid->SetTitleRightInset(r == 0 ? std::max(0, right - button.left() + ScaleByDPI(2)) : 0);
        }
    }
    // The grids' panel: the whole block, or its rows.
    CalendarsPan->setFixedHeight(CalendarsPanHeight());
    PlaceSplitterFollowers();
    FChanging = changing;
    CalendarsPan->setUpdatesEnabled(true);
    CalendarsPan->update();
    for (QWidget* w : CalendarsPan->findChildren<QWidget*>()) w->update();
}

int TSubCalFrame::CalendarsPanHeight() const {
    if (SubCalRows(FOwnerView) == -1) return std::max(0, height() - SplitterHeight());
    return FCalRows * FCalendarHeight;
}

void TSubCalFrame::PlaceSplitterFollowers() {
    const int top = std::min(CalendarsPan->height(), std::max(0, height() - SplitterHeight()));
    CalendarsPan->setGeometry(0, 0, width(), CalendarsPan->height());
    Splitter1->setGeometry(0, top, width(), SplitterHeight());
    const int tasksTop = top + SplitterHeight();
    TasksPan->setGeometry(0, tasksTop, width(), std::max(0, height() - tasksTop));
    if (FTasksFrm) FTasksFrm->setGeometry(TasksPan->rect());
}

QList<TCalendarFrame*> TSubCalFrame::Calendars() const {
    QList<TCalendarFrame*> out;
    for (QWidget* row : FRowPanels) out << row->findChildren<TCalendarFrame*>(Qt::FindDirectChildrenOnly);
    return out;
}

int TSubCalFrame::CalendarsCount() const {
    if (FRowPanels.empty()) return 0;
    return int(FRowPanels.size()) *
           int(FRowPanels.front()->findChildren<TCalendarFrame*>(Qt::FindDirectChildrenOnly).size());
}

void TSubCalFrame::UpdateData() {
    for (TCalendarFrame* grid : Calendars()) grid->UpdateCalendar();
    if (!FTasksFrm) return;
    FTasksFrm->SetSideBarDate(FCurDate);
    FTasksFrm->UpdateData();
}

void TSubCalFrame::SubCalDateChanged(TCalendarFrameBase* Sender) {
    // The grids that follow below change their days too; only the grid the
    // user acted on leads.
    if (FChanging || !Sender) return;
    FChanging = true;
    // 1.-2. The block is re-based around the grid that moved.
    FCurDate = Sender->SelectedDate();
    const TDateTime baseMonth = SubCalAddMonths(Sender->Month(), -Sender->Tag);
    // The calendar module goes to the day, at its own time of day.
    if (CalendarDateChangedHook) CalendarDateChangedHook(FCurDate.Value());
    else if (auto* main = ShellMainWindow()) main->CalendarDateChanged(FCurDate.Value());
    // Every grid re-based at its distance; those already there do nothing.
    for (TCalendarFrame* grid : Calendars()) {
        grid->SetMonth(SubCalAddMonths(baseMonth, grid->Tag));
        grid->SetSelectedDate(FCurDate);
    }
    FChanging = false;
    // The counts and the events pane for the new day.
    UpdateData();
}

void TSubCalFrame::FollowDate(TDateTime Date) {
    if (FChanging || Date.IsEmpty()) return;
    const TDateTime day(std::floor(Date.Value()));
    if (day == FCurDate) return;
    const QList<TCalendarFrame*> grids = Calendars();
    FChanging = true;
    FCurDate = day;
    if (!grids.isEmpty()) {
        const TDateTime month = SubCalMonthStart(day);
        const bool shown = std::any_of(grids.begin(), grids.end(),
                                       [&](TCalendarFrame* grid) { return SubCalMonthStart(grid->Month()) == month; });
        // A day already on view keeps the grids where they are; another
        // month becomes the first grid's.
        for (TCalendarFrame* grid : grids) {
            if (!shown) grid->SetMonth(SubCalAddMonths(month, grid->Tag));
            grid->SetSelectedDate(FCurDate);
        }
    }
    FChanging = false;
    UpdateData();
}

const std::vector<TSubCalFrame*>& TSubCalFrame::Living() {
    return SubCalLiving();
}

TSubCalFrame::~TSubCalFrame() {
    std::vector<TSubCalFrame*>& living = SubCalLiving();
    living.erase(std::remove(living.begin(), living.end(), this), living.end());
}

void TSubCalFrame::SubCalDateDblClick(TCalendarFrameBase*) {
    if (CalendarDateDblClickHook) CalendarDateDblClickHook();
    else if (auto* main = ShellMainWindow()) main->CalendarDateDblClick();
}

int TSubCalFrame::Splitter1CanResize(int NewSize) const {
    const int room = height() - SplitterHeight();
    // Too little left for the events pane: the grids take everything.
    if (room - NewSize < ScaleByDPI(25)) return room;
    // Whole rows, as many as leave the events pane 50 pixels.
    const int n = std::max(1, int(std::lround(double(NewSize) / FCalendarHeight)));
    const int limit = std::max(1, (room - ScaleByDPI(50)) / FCalendarHeight);
    return std::min(limit * FCalendarHeight, n * FCalendarHeight);
}

void TSubCalFrame::Splitter1Moved() {
    QList<int> rows = Settings::Layout::SubCalRowsNumber.Get();
    while (rows.size() < 8) rows << 1;
    if (FOwnerView >= 0 && FOwnerView < rows.size()) {
        const bool atBottom = Splitter1->y() >= height() - SplitterHeight();
        rows[FOwnerView] = atBottom ? -1 : int(std::lround(double(CalendarsPan->height()) / FCalendarHeight));
        Settings::Layout::SubCalRowsNumber = rows;
    }
    FrameResize();
}

void TSubCalFrame::Splitter1Paint(QPainter& Canvas) const {
    const QRect r = Splitter1->rect();
    Canvas.fillRect(r, CalendarsPan->palette().color(CalendarsPan->backgroundRole()));
    const int line = std::max(1, ScaleByDPI(1));
    Canvas.fillRect(QRect(ScaleByDPI(2), r.height() - line, r.width() - ScaleByDPI(2) - ScaleByDPI(4), line),
                    ToQColor(clScrollBar));
}

namespace {

// The side bar's calendar pane as the main window asks it.
class TSubCalPaneShell final : public ICalendarPaneShell {
public:
    void SubCalSetOwner(QWidget* Pane, int ViewIndex) override {
        if (auto* frame = dynamic_cast<TSubCalFrame*>(Pane)) frame->SetOwnerView(ViewIndex);
    }
    // The shared day with the calendar module's time of day.
    double SubCalDateTime(QWidget* Pane) override {
        auto* frame = dynamic_cast<TSubCalFrame*>(Pane);
        const double now = TTasksForm::GetCalendarDate().Value();
        const double day = frame ? frame->CurDate().Value() : std::floor(now);
        return day + (now - std::floor(now));
    }
    int SubCalCalendarCount(QWidget* Pane) override {
        auto* frame = dynamic_cast<TSubCalFrame*>(Pane);
        return frame ? frame->CalendarsCount() : 0;
    }
};

TSubCalPaneShell SubCalPaneShell;

} // namespace

void InstallSubCalFrame() {
    // Edits in the events pane join the undo history of the module shown beside it.
    RegisterSideBarPane(
        1, [](QWidget* Parent) -> QWidget* { return new TSubCalFrame(Parent); },
        [](QWidget* Pane, TUndoStack* Stack) {
            if (auto* frame = dynamic_cast<TSubCalFrame*>(Pane)) frame->SetUndoStack(Stack);
        });
    // The side bar's grids show the day the calendar module went to.
    TTasksForm::CalendarDateMoved = [](TDateTime Date) {
        const std::vector<TSubCalFrame*> living = TSubCalFrame::Living();
        for (TSubCalFrame* frame : living) frame->FollowDate(Date);
    };
    RegisterShellInterface<ICalendarPaneShell>(&SubCalPaneShell);
}
