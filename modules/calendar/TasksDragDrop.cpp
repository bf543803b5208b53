// The calendar window's side of dragging: events moved and copied inside
// the planners (the all-day order, the switch between all-day and timed,
// the ghost left behind by a copying drag), to-dos and events dropped from
// the side panes, events dropped on a day of a month frame or on a
// calendar of the calendars list, files dragged in from the desktop (an
// iCalendar file on the schedule is imported, any files on the preview
// become attachments), and the event list scrolled near its edges.
#include "modules/calendar/TasksDragDrop.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/CalendarsList.h"
#include "modules/calendar/TasksData.h"

#include "core/items/Calendar.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/Startup.h"
#include "core/web/WebFunctions.h"
#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/WeekPlanner.h"
#include "modules/calendarviews/YearPlanner.h"
#include "modules/frames/AttachmentsFrame.h"
#include "ui/foundation/CalendarFrameHook.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <cmath>

using namespace TasksModule;

namespace {

// Time-scale rows of the day planner: 5, 10, 15, 20, 30 and 60 minutes.
constexpr double TasksSlotLengths[] = {0.0034722222222222222, 0.0069444444444444444, 0.0104166666666666667,
                                       0.0138888888888888889, 0.0208333333333333333, 0.0416666666666666667};
// One millisecond, as a fraction of a day.
constexpr double TasksOneMs = 1.0 / 86400000.0;

// Object names that TasksDropPaneOf looks for among the parents of a drag source, to tell which
// side pane the rows come from.
const QString ToDosPaneName = QStringLiteral("ToDosVT");
const QString EventsPaneName = QStringLiteral("TasksSubForm");

bool HasPlanItems(const QMimeData* Data) {
    return Data && Data->hasFormat(QString::fromLatin1(PlanItemsMimeType));
}
// Files from the desktop, not items of the program's own views.
bool IsShellDrag(const QMimeData* Data) {
    // The second test decides when a drag carries both formats: planner items win, and the drag is
    // not taken for files.
    return Data && Data->hasUrls() && !HasPlanItems(Data);
}
// Null gives false, so the result of a failed look-up can be passed in directly. Items that pass
// this test are the ones that take part in the manual all-day order.
bool OneDayAllDay(const TSPPlanItem* Item) {
    return Item && Item->AllDayEvent() && TSPBasePlanner::ExactlyOneDay(Item);
}
double DayOf(TDateTime Time) {
    // The whole part of a time is its day: 45000.75, which is 18:00, gives 45000, so two times on
    // one day compare equal.
    return std::floor(Time.Value());
}
QRect ScreenRect(const QWidget* Widget) {
    return QRect(Widget->mapToGlobal(QPoint(0, 0)), Widget->size());
}
bool IsOver(const QWidget* Widget, const QPoint& ScreenPt) {
    // The comparison is made in screen coordinates because the drag events arrive from different
    // widgets. A null or hidden widget is never under the mouse.
    return Widget && Widget->isVisible() && ScreenRect(Widget).contains(ScreenPt);
}

// The ids of a comma list, each once, in their order.
QStringList UniqueIDs(const QString& IDs) {
    // For example "5,,7,5" becomes 5 and 7: empty parts are dropped and the first of two equal ids
    // keeps its place.
    QStringList ids = IDs.split(QLatin1Char(','), Qt::SkipEmptyParts);
    ids.removeDuplicates();
    return ids;
}

// The item a planner drag is about: the one under the mouse, else the one selected.
TSPPlanItem* DraggedItem(TSPBasePlanner* Planner) {
    if (!Planner) return nullptr;
    if (Planner->ItemUnderMouse()) return Planner->ItemUnderMouse();
    // With several items selected and none under the mouse there is no single dragged item, and
    // the callers get null.
    return Planner->SelectedCount() == 1 ? Planner->GetSelectedItems(0) : nullptr;
}

// Routes the drag events of the window's parts: shell files over the views
// go to the window's file handlers, planner items over the calendars list
// and the month frames are dropped there, and the keys held during a
// planner drag are recorded for the copy state.
class TTasksDragFilter : public QObject {
public:
    explicit TTasksDragFilter(TTasksForm& Form) : QObject(&Form), FForm(Form) {
        // The form owns the filter as its parent, and this name is how DragFilterOf finds it
        // again.
        setObjectName(QStringLiteral("TasksDragFilter"));
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        // A filter sees all events of the watched widgets, so everything but the four drag events
        // is passed on at once.
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
            type != QEvent::Drop)
            return false;
        QWidget* widget = qobject_cast<QWidget*>(Watched);
        if (!widget) return false;
        // A leave event is no QDropEvent and has neither position nor data, so it must be dealt
        // with before the cast below. Returning false lets the widget see it too.
        if (type == QEvent::DragLeave) {
            Leave(widget, static_cast<QDragLeaveEvent*>(Event));
            return false;
        }
        // In Qt the enter and move events derive from QDropEvent, so one cast serves the three
        // types that are left.
        auto* drop = static_cast<QDropEvent*>(Event);
        const QPoint screen = widget->mapToGlobal(drop->position().toPoint());
        const QMimeData* data = drop->mimeData();
        // The calendars list and the month frames are asked before the file test, so files over
        // them do not reach the window's file handlers from here; both routines return false for
        // them and the widget handles the event itself.
        if (IsCalendarsList(widget)) return CalendarsDrag(widget, drop, type);
        if (auto* frame = dynamic_cast<TCalendarFrameBase*>(widget)) return FrameDrag(frame, drop, type);
        if (IsShellDrag(data)) {
            ShellDrag(drop, type, screen);
            return true;
        }
        // The keys are recorded on enter and move but not on the drop, which leaves those of the
        // last move in place. DayViewDPDragOver reads them for the copy state.
        if (type != QEvent::Drop) FForm.FDragModifiers = drop->modifiers();
        if (FForm.TasksVT && widget == FForm.TasksVT->viewport()) {
            // A drop ends the edge scrolling; enter and move feed it the height of the mouse,
            // already in viewport coordinates because the watched widget is the viewport.
            if (type == QEvent::Drop) FForm.ListDragScroll(0, true);
            else FForm.ListDragScroll(drop->position().toPoint().y(), false);
        }
        return false;
    }

private:
    // The filter sits on both the tree and its viewport, so events can come from either.
    bool IsCalendarsList(QWidget* Widget) const {
        QTreeView* tree = FForm.CalendarsVT;
        return tree && (Widget == tree || Widget == tree->viewport());
    }
    // Leave events are handled earlier in the filter, so the last branch is always a drop.
    void ShellDrag(QDropEvent* Event, QEvent::Type Type, const QPoint& Screen) {
        if (Type == QEvent::DragEnter) FForm.DragEnter(static_cast<QDragEnterEvent*>(Event), Screen);
        else if (Type == QEvent::DragMove) FForm.DragOver(static_cast<QDragMoveEvent*>(Event), Screen);
        else FForm.Drop(Event, Screen);
    }
    void Leave(QWidget* Widget, QDragLeaveEvent* Event) {
        if (FForm.TasksVT && Widget == FForm.TasksVT->viewport()) FForm.ListDragScroll(0, true);
        if (IsCalendarsList(Widget) && FForm.CalendarsVT) FForm.CalendarsVT->viewport()->unsetCursor();
        // FDataObj is set when a file drag enters the window, so the leave of a planner drag does
        // not go to the file handler.
        if (FForm.FDataObj) FForm.DragLeave(Event);
    }
    bool CalendarsDrag(QWidget* Widget, QDropEvent* Event, QEvent::Type Type) {
        if (!HasPlanItems(Event->mimeData())) return false;
        QTreeView* tree = FForm.CalendarsVT;
        // The event may come from the tree or from its viewport, while indexAt and visualRect work
        // in viewport coordinates.
        const QPoint pos = tree->viewport()->mapFrom(Widget, Event->position().toPoint());
        if (Type == QEvent::Drop) {
            FForm.CalendarsVTDragDrop(Event->source(), pos, Event->modifiers());
            Event->acceptProposedAction();
            return true;
        }
        // The hit test is repeated on every move because the answer depends on the row under the
        // mouse and on the position within it. The drop action shows Ctrl as a copy; the drop
        // handler reads the keys again for itself.
        if (FForm.CalendarsVTDragOver(Event->source(), pos, Event->modifiers())) {
            Event->setDropAction(Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
            Event->accept();
        } else {
            Event->ignore();
        }
        return true;
    }
    bool FrameDrag(TCalendarFrameBase* Frame, QDropEvent* Event, QEvent::Type Type) {
        // The frame takes the list's event rows itself; planner items are handled here.
        if (!HasPlanItems(Event->mimeData()) || !dynamic_cast<TSPBasePlanner*>(Event->source())) return false;
        // Enter and move only accept the drag. The target is the frame's selected date, not a day
        // worked out from the mouse position.
        if (Type == QEvent::Drop) FForm.DropToDate(Frame->SelectedDate());
        Event->acceptProposedAction();
        return true;
    }

    TTasksForm& FForm;
};

TTasksDragFilter* DragFilterOf(TTasksForm& Form) {
    // One filter serves all the watched widgets and is made on first use. The class has no
    // Q_OBJECT macro, so a search by type alone would match any direct child; the object name is
    // what makes the cast right.
    auto* filter = Form.findChild<TTasksDragFilter*>(QStringLiteral("TasksDragFilter"), Qt::FindDirectChildrenOnly);
    return filter ? filter : new TTasksDragFilter(Form);
}

} // namespace

TTasksDropPanes& TasksDropPanes() {
    // Made on the first call and shared from then on. The handlers in it are tested before use, as
    // a pane may not have set its own.
    static TTasksDropPanes panes;
    return panes;
}

QWidget* TasksDropPaneOf(QObject* Source, const QString& Name) {
    // The drag source can be an inner widget of the pane, so the search climbs through its
    // parents. The isWidgetType() test is what allows the static cast, and a null source simply
    // gives null.
    for (QObject* o = Source; o; o = o->parent())
        if (o->objectName() == Name && o->isWidgetType()) return static_cast<QWidget*>(o);
    return nullptr;
}

bool IsICalendarFileName(const QString& FileName) {
    // Only the end of the name counts, in any case: "Team.ICS" matches and "team.ics.txt" does
    // not.
    for (const char* ext : {".ics", ".ical", ".ifb", ".icalendar"})
        if (FileName.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return true;
    return false;
}

QString SingleICalendarFile(const QStringList& Files) {
    // Several files give an empty name, even if each is a calendar file, and the drag over the
    // schedule is then refused.
    if (Files.size() != 1) return {};
    const QString& name = Files.front();
    if (!IsICalendarFileName(name)) return {};
    // A folder named like a calendar file, or a name that is gone, is no file to import.
    if (!QFileInfo(name).isFile()) return {};
    return name;
}

double TimeScaleSlotLength(int Index) {
    // An index outside the table, such as -1 or 6, gives the 30-minute slot (about 0.0208 of a
    // day).
    if (Index < 0 || Index >= int(std::size(TasksSlotLengths))) return TasksSlotLengths[4];
    return TasksSlotLengths[Index];
}

// ---- Wiring ----------------------------------------------------------------------------------

void TTasksForm::InstallDragAndDrop() {
    // The planners share one set of handlers and tell themselves apart by the sender argument.
    // Parts that do not exist are skipped, so this has to run after the views have been created.
    TTasksDragFilter* filter = DragFilterOf(*this);
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(YearViewYP), static_cast<TSPBasePlanner*>(WeekViewWP)}) {
        if (!p) continue;
        p->OnStartDrag = [this](QObject* S) { DayViewDPStartDrag(S); };
        p->OnDragOver = [this](QObject* S, QObject* Source, int X, int Y, TDragState State, bool& Accept) {
            DayViewDPDragOver(S, Source, X, Y, int(State), Accept);
        };
        p->OnDragDrop = [this](QObject* S, QObject* Source, int X, int Y) { TasksViewDragDrop(S, Source, X, Y); };
        p->OnEndDrag = [this](QObject* S) { DayViewDPEndDrag(S); };
        // An event filter runs before the widget's own handling, so FDragModifiers is already up
        // to date when the planner reports the drag.
        p->installEventFilter(filter);
    }
    // Item views receive their drag events on the viewport, so that is where the filter must sit.
    if (TasksVT) TasksVT->viewport()->installEventFilter(filter);
    if (CalendarsVT) {
        CalendarsVT->viewport()->setAcceptDrops(true);
        CalendarsVT->installEventFilter(filter);
        CalendarsVT->viewport()->installEventFilter(filter);
    }
    for (TCalendarFrameBase* frame : FMonthFrames) WireMonthFrameDrop(frame);
    ScrollTimer = new QTimer(this);
    ScrollTimer->setObjectName(QStringLiteral("ScrollTimer"));
    // ScrollTimerTimer moves by one row per tick, so 25 ms allows at most 40 rows a second.
    ScrollTimer->setInterval(25);
    connect(ScrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTimer(); });
    // Files dragged over the parts that take no drops of their own come to the window.
    setAcceptDrops(true);
}

// Two routes lead to DropToDate: the frame's own callback for the rows it takes itself, and the
// event filter for planner items.
void TTasksForm::WireMonthFrameDrop(TCalendarFrameBase* Frame) {
    if (!Frame) return;
    Frame->OnDropToDate = [this](TCalendarFrameBase*, TDateTime Date, const QString&) { DropToDate(Date); };
    Frame->setAcceptDrops(true);
    Frame->installEventFilter(DragFilterOf(*this));
}

// ---- Planner drags ---------------------------------------------------------------------------

void TTasksForm::DayViewDPStartDrag(QObject* Sender) {
    // Both are cleared before the early returns, so that nothing of the previous drag is left when
    // this one has no single item.
    FDragStateForCopy = false;
    FDragGhost = nullptr;
    auto* planner = dynamic_cast<TSPBasePlanner*>(Sender);
    if (!planner || planner->SelectedCount() != 1) return;
    TSPPlanItem* item = DraggedItem(planner);
    if (!item) return;
    // The item is changed while it is being dragged, so its first length and kind are kept here;
    // DayViewDPDragOver uses them to choose the conversion and to give the length back.
    FDragItemInitialDuration = item->EndTime().Value() - item->StartTime().Value();
    FDragItemInitialAllDay = item->AllDayEvent();
}

void TTasksForm::DayViewDPDragOver(QObject* Sender, QObject* Source, int X, int Y, int State, bool& Accept) {
    auto* planner = dynamic_cast<TSPBasePlanner*>(Sender);
    auto* from = dynamic_cast<TSPBasePlanner*>(Source);
    if (!planner) return;
    if (!from) {
        // Only the side panes' rows are taken from outside the planners.
        const bool toDos = TasksDropPaneOf(Source, ToDosPaneName) != nullptr;
        const bool events = TasksDropPaneOf(Source, EventsPaneName) != nullptr;
        // Accept arrives with the planner's own verdict and can only be narrowed: a source outside
        // both panes, or a pane without a handler, is refused.
        Accept = Accept && ((toDos && TasksDropPanes().ToDosDropToTime) ||
                            (events && TasksDropPanes().EventsDropToTime));
        return;
    }
    if (State != dsDragLeave && from->SelectedCount() == 1 && TasksSource) {
        TSPPlanItem* dragged = DraggedItem(from);
        // The manual order of one-day all-day events.
        if (OneDayAllDay(dragged)) {
            TSPPlanItem* other = planner->FindItemAtPos(X, Y);
            const int a = TasksSource->IndexOf(dragged);
            const int b = other ? TasksSource->IndexOf(other) : -1;
            // Both items must be in the source and different. The ghost is left out because
            // SetDragCopyState expects it at the end of the source, and an exchange would move it
            // away.
            if (other && other != dragged && OneDayAllDay(other) && a >= 0 && b >= 0 && other != FDragGhost) {
                TasksSource->Exchange(a, b);
                const double day = DayOf(dragged->StartTime());
                // After the exchange the one-day events of that day are numbered from 1 in source
                // order. With A, B, C and A dragged onto C the source reads C, B, A, so C gets 1,
                // B 2 and A 3.
                int order = 0;
                for (int i = 0; i < TasksSource->Count(); ++i) {
                    TSPPlanItem* p = TasksSource->Items(i);
                    if (OneDayAllDay(p) && DayOf(p->StartTime()) == day) p->ForcedOrder = ++order;
                }
                // A manual order only holds with the automatic sort off; TasksViewDragDrop also
                // tests this setting before it stores the order.
                Settings::Tasks::AllDaySort.Set(false);
                planner->SourceChanged();
            }
        }
        // Inside the day planner the item turns all-day over the all-day area and timed over the grid.
        TSPPlanItem* item = from->GetSelectedItems(0);
        if (planner == DayViewDP && from == DayViewDP && item) {
            int col = 0, row = 0;
            DayViewDP->GetCellAtPos(X, Y, col, row);
            if (DayViewDP->IsValidCell(col, row)) {
                const double length = item->EndTime().Value() - item->StartTime().Value();
                // Rows below 0 are the all-day area above the time grid.
                const bool overAllDay = row < 0;
                // An item that began all-day and is at most one day long lasts a full day over the
                // all-day area and one slot over the grid, for example 30 minutes at scale 4. The
                // extra millisecond absorbs rounding in the day fractions.
                if (FDragItemInitialAllDay && length <= 1 + TasksOneMs) {
                    const double start = item->StartTime().Value();
                    item->SetEndTime(start + (overAllDay ? 1.0 : TimeScaleSlotLength(int(DayViewDP->TimeScale()))));
                } else if (!FDragItemInitialAllDay && FDragItemInitialDuration <= 1 + TasksOneMs) {
                    if (overAllDay) {
                        const double date = DayOf(item->StartTime());
                        item->SetStartTime(date);
                        // An event ends at the next midnight and a to-do on its own date: on day
                        // 45000 the event gets 45000 to 45001, the to-do 45000 for both.
                        item->SetEndTime(item->IsToDo ? date : date + 1);
                        item->SetAllDayEvent(true);
                    } else {
                        item->SetAllDayEvent(false);
                        // The length from the start of the drag is used, since the present one may
                        // be a full day by now. A 90-minute event taken over the all-day area and
                        // back is 90 minutes long again.
                        item->SetEndTime(item->StartTime().Value() + FDragItemInitialDuration);
                    }
                }
            }
        }
    }
    // Leaving a planner switches the copy state off, which takes the ghost away; coming back with
    // Ctrl held makes a new one.
    SetDragCopyState(State != dsDragLeave && (FDragModifiers & Qt::ControlModifier));
}

void TTasksForm::SetDragCopyState(bool Value) {
    // This is called on every move, so an unchanged state must return here; otherwise each move
    // with Ctrl held would add another ghost.
    if (Value == FDragStateForCopy || !FActivePlanner) return;
    FDragStateForCopy = Value;
    for (QWidget* p : {static_cast<QWidget*>(DayViewDP), static_cast<QWidget*>(MonthViewMP),
                       static_cast<QWidget*>(YearViewYP)})
        if (p) p->setCursor(VexaCursor(Value ? 3 : 2));
    if (!TasksSource) return;
    if (Value) {
        // The copy stays at the old place while the dragged item moves.
        TSPPlanItem* item = FActivePlanner->ItemUnderMouse();
        if (!item && FActivePlanner->SelectedCount() == 1) item = FActivePlanner->GetSelectedItems(0);
        if (!item || !TasksSource->Contains(item)) return;
        TSPPlanItem* ghost = TasksSource->Add();
        ghost->Assign(item);
        // These three are set explicitly after Assign, so that the ghost is drawn and ordered like
        // the item it was made from.
        ghost->IsToDo = item->IsToDo;
        ghost->ReadOnly = item->ReadOnly;
        ghost->ForcedOrder = item->ForcedOrder;
        FDragGhost = ghost;
    } else if (FDragGhost && TasksSource->Count() > 0 &&
               TasksSource->Items(TasksSource->Count() - 1) == FDragGhost) {
        // The pointer is cleared before the deletion, so that nothing run by Delete can still
        // reach the removed item through it.
        FDragGhost = nullptr;
        TasksSource->Delete(TasksSource->Count() - 1);
        TasksSource->RecordChange();
    }
}

void TTasksForm::TasksViewDragDrop(QObject* Sender, QObject* Source, int X, int Y) {
    auto* planner = dynamic_cast<TSPBasePlanner*>(Sender);
    if (!planner) return;
    int col = 0, row = 0;
    planner->GetCellAtPos(X, Y, col, row);
    // A drop beside the cells changes nothing.
    if (!planner->IsValidCell(col, row)) return;
    TDateTime cellStart, cellEnd;
    planner->GetCellTimes(col, row, cellStart, cellEnd);
    const bool dayViews = planner == DayViewDP;
    // Only the day planner's grid gives a time of day. A drop on its 9:00 row passes 45000.375,
    // while the same day in the month planner passes 45000 as all-day.
    const bool allDay = !dayViews || row < 0;
    const TDateTime time = allDay ? TDateTime(DayOf(cellStart)) : cellStart;

    // The manual all-day order goes to the events as their index; with the
    // automatic order on there is none to keep, and the stored one stays.
    auto* from = dynamic_cast<TSPBasePlanner*>(Source);
    if (from && from->SelectedCount() == 1 && OneDayAllDay(from->GetSelectedItems(0)) && TasksSource &&
        !Settings::Tasks::AllDaySort.Get()) {
        const double day = DayOf(time);
        for (int i = 0; i < TasksSource->Count(); ++i) {
            TSPPlanItem* p = TasksSource->Items(i);
            // Only events on the day of the drop are renumbered, and the ghost is passed over
            // because it merely marks the old place.
            if (p == FDragGhost || !OneDayAllDay(p) || DayOf(p->StartTime()) != day) continue;
            if (TBaseTask* item = ItemOfPlanItem(p)) {
                item->SetIndex(p->ForcedOrder);
                // Nothing is stored yet: DayViewDPEndDrag sees this flag and writes the changed
                // items once the drag is over.
                FTasksChanged = true;
            }
        }
    }
    if (QWidget* pane = TasksDropPaneOf(Source, ToDosPaneName)) {
        // To-dos are also given the day planner's time scale, or -1 when the drop was on another
        // planner; events get just the day or time. A missing handler is logged and the drop has
        // no effect.
        if (TasksDropPanes().ToDosDropToTime)
            TasksDropPanes().ToDosDropToTime(pane, allDay, time, dayViews ? int(DayViewDP->TimeScale()) : -1);
        else
            ShellLogMissingService("ToDosDropToTime");
    } else if (QWidget* pane = TasksDropPaneOf(Source, EventsPaneName)) {
        if (TasksDropPanes().EventsDropToTime) TasksDropPanes().EventsDropToTime(pane, allDay, time);
        else ShellLogMissingService("EventsDropToTime");
    }
}

void TTasksForm::DayViewDPEndDrag(QObject* Sender) {
    Q_UNUSED(Sender);
    // A drag that ended without a drop leaves no copy behind.
    if (FDragStateForCopy) SetDragCopyState(false);
    // Set again because SetDragCopyState returns early when there is no active planner and then
    // leaves the state as it was.
    FDragStateForCopy = false;
    FDragGhost = nullptr;
    if (TasksSource)
        for (QWidget* p : {static_cast<QWidget*>(DayViewDP), static_cast<QWidget*>(MonthViewMP),
                           static_cast<QWidget*>(YearViewYP)})
            if (p) p->unsetCursor();
    // The flag is set by TasksViewDragDrop when it has given events a new index, so a drag without
    // such a change writes nothing here.
    if (!FTasksChanged) return;
    FTasksChanged = false;
    TasksStoreChangedItems(Tasks());
}

void TTasksForm::AllDaySortMIClick() {
    const bool sorted = !Settings::Tasks::AllDaySort.Get();
    Settings::Tasks::AllDaySort.Set(sorted);
    if (!TasksSource) return;
    for (int i = 0; i < TasksSource->Count(); ++i) {
        TSPPlanItem* p = TasksSource->Items(i);
        TBaseTask* item = ItemOfPlanItem(p);
        // With the automatic sort on, each forced order is 0. Switched off, the stored index comes
        // back, which is the order that TasksViewDragDrop wrote; a plan item with no item behind
        // it gets 0.
        p->ForcedOrder = sorted || !item ? 0 : item->Index();
    }
    if (FActivePlanner) FActivePlanner->SourceChanged();
}

// ---- Drops on a day and on a calendar --------------------------------------------------------

void TTasksForm::DropToDate(TDateTime Date) {
    if (!FView) return;
    const QStringList ids = UniqueIDs(GetSelection(true));
    if (ids.isEmpty()) return;
    const QString selection = ids.join(QLatin1Char(','));
    // Must come before the loop, so that the undo stack is given the items with their old times.
    if (ModuleUndoStack) ModuleUndoStack->AddItems(selection, Tasks(), TItemAction::iaModify);
    // Starts at the last millisecond of a day, as an upper bound for finding the earliest time of
    // day among the moved events.
    double earliest = 1 - TasksOneMs;
    bool moved = false;
    const double day = DayOf(Date);
    for (const QString& id : ids) {
        auto* event = dynamic_cast<TTask*>(Tasks().FindItem(id.toLongLong()));
        if (!event || event->OwnKind() != itTask) continue;
        const double start = event->StartTime().Value();
        const double timeOfDay = start - std::floor(start);
        // The day changes while time of day and length stay: 45000.375 to 45000.4375 dropped on
        // day 45010 becomes 45010.375 to 45010.4375.
        const double newStart = day + timeOfDay;
        const double newEnd = newStart + (event->EndTime().Value() - start);
        // A conflict skips just this event, after CheckBusyConflicts has shown its message; the
        // other selected events still move.
        if (!CheckBusyConflicts(newStart, newEnd, event->Exclusive(), event->AllDay(), event, event->idCalendar()))
            continue;
        const double delta = newStart - start;
        // The reminders shift by the same whole number of days as the event, 10 in the example
        // above, and so keep their distance from its start.
        event->Reminders().ChangeTime(delta);
        event->SetStartTime(newStart);
        event->SetEndTime(newEnd);
        if (timeOfDay < earliest) earliest = timeOfDay;
        moved = true;
    }
    TasksStoreChangedItems(Tasks());
    if (!moved) return;
    // The target day is set and the changes are stored before the reload, and the dropped ids are
    // passed along as the selection.
    SetCalendarDate(Date);
    LoadItems(true, false, selection, true);
    // With events moved at 14:00 and 9:00 the day view scrolls to 9:00 (0.375).
    if (DayViewDP && DayViewDP->isVisible()) DayViewDP->BringTimeToView(earliest);
}

// Tells whether a drop at this place would be taken, and sets the cursor on the way.
// CalendarsVTDragDrop calls it again to check the final position.
bool TTasksForm::CalendarsVTDragOver(QObject* Source, const QPoint& Pos, Qt::KeyboardModifiers Shift) {
    auto* tree = dynamic_cast<TCalendarsTree*>(CalendarsVT);
    // Drags that start in the tree itself are not event drops and are refused here.
    if (!tree || Source == tree || Source == tree->viewport()) return false;
    FDragModifiers = Shift;
    tree->viewport()->setCursor(VexaCursor(Shift & Qt::ControlModifier ? 3 : 2));
    const QModelIndex node = tree->indexAt(Pos);
    TCalendar* calendar = TCalendarsTree::NodeCalendar(node);
    if (!calendar) return false;
    // On the node itself, not on its upper or lower edge (where calendars are reordered).
    const QRect r = tree->visualRect(node);
    // Only the middle half of a row counts. In a row 20 pixels high starting at 0 the quarter is
    // 5, so heights 5 to 14 are taken; the minimum of 1 covers very low rows.
    const int quarter = std::max(1, r.height() / 4);
    if (Pos.y() < r.top() + quarter || Pos.y() > r.bottom() - quarter) return false;
    // Events can go only to a writable calendar of the tasks type.
    return !calendar->ReadOnly() && calendar->Type() == ctTasks;
}

void TTasksForm::CalendarsVTDragDrop(QObject* Source, const QPoint& Pos, Qt::KeyboardModifiers Shift) {
    auto* tree = dynamic_cast<TCalendarsTree*>(CalendarsVT);
    if (tree) tree->viewport()->unsetCursor();
    // Once this check has passed, the tree and the calendar under the mouse are known to exist, so
    // the code below uses both without testing them.
    if (!FView || !CalendarsVTDragOver(Source, Pos, Shift)) return;
    // The check above set the drag cursor again, so it has to be taken off a second time.
    if (tree) tree->viewport()->unsetCursor();
    TCalendar* calendar = TCalendarsTree::NodeCalendar(tree->indexAt(Pos));
    const qint32 idCalendar = qint32(calendar->idItem());
    const bool copy = Shift & Qt::ControlModifier;
    const QStringList ids = UniqueIDs(GetSelection(false));
    const QString selection = ids.join(QLatin1Char(','));
    QStringList moved;
    // The targets are collected before anything changes, so that the undo stack gets the events
    // with their old calendar and the list does not grow while it is being searched.
    std::vector<TTask*> targets;
    for (const QString& id : ids) {
        auto* event = dynamic_cast<TTask*>(Tasks().FindItem(id.toLongLong()));
        if (!event || event->OwnKind() != itTask || event->GetReadOnly()) continue;
        // Moving an event into the calendar it is already in does nothing, but with Ctrl held it
        // is copied there.
        if (event->idCalendar() == idCalendar && !copy) continue;
        targets.push_back(event);
        // Only moved events are recorded for undo as modified; a copy leaves its original as it
        // was.
        if (!copy) moved << id;
    }
    if (targets.empty()) return;
    if (ModuleUndoStack && !moved.isEmpty())
        ModuleUndoStack->AddItems(moved.join(QLatin1Char(',')), Tasks(), TItemAction::iaModify);
    for (TTask* event : targets) {
        TTask* target = event;
        if (copy) {
            // The reminders are read first, so that the copy takes them along.
            event->Reminders();
            // The copy joins the same list, so the one store call below writes copies and moved
            // events alike.
            target = Tasks().AddNew();
            target->Assign(*event, false);
        }
        // Comes after Assign, so that the calendar of the original cannot replace the target.
        target->SetidCalendar(idCalendar);
    }
    TasksStoreChangedItems(Tasks());
    LoadItems(true, false, selection, true);
}

// ---- Files from the desktop ------------------------------------------------------------------

bool TTasksForm::IsOverPreview(const QPoint& ScreenPt) const {
    // The preview counts only in view mode 4, the mode in which IsOverView takes the event list as
    // the view.
    return FTasksViewMode == 4 && IsOver(PreviewPnl, ScreenPt);
}

bool TTasksForm::IsOverView(const QPoint& ScreenPt) const {
    // The search bar belongs to the view in every mode, so a calendar file can be dropped there
    // too.
    if (IsOver(SearchBar, ScreenPt)) return true;
    if (FTasksViewMode == 4) return IsOver(TasksVT, ScreenPt);
    return IsOver(ActivePlannerWidget(), ScreenPt);
}

void TTasksForm::DragEnter(QDragEnterEvent* Event, const QPoint& ScreenPt) {
    // Marks that a file drag is inside the window; it is cleared on leave and on drop. The data
    // belongs to the drag, so the pointer must not be used after that.
    FDataObj = Event->mimeData();
    if (IsOverPreview(ScreenPt)) {
        // Entering the preview has its own call on the attachments frame. Everywhere else the
        // enter event is treated as a first move.
        if (TAttachmentsFrame* frame = AttachmentsDropTarget(PreviewPnl)) frame->DragEnter(Event);
        else Event->ignore();
        return;
    }
    DragOver(Event, ScreenPt);
}

void TTasksForm::DragOver(QDragMoveEvent* Event, const QPoint& ScreenPt) {
    // Cleared on every move, so that the name is set only while the last position accepts the
    // file. Drop relies on this.
    FDragCalendarFileName.clear();
    if (IsOverView(ScreenPt)) {
        QStringList files;
        GetDroppedFiles(Event->mimeData(), files);
        const QString file = SingleICalendarFile(files);
        // Without the import service the file is refused while it is still being dragged, through
        // the code below that ignores the event.
        if (!file.isEmpty() && !ShellInterface<IImportShell>()) {
            ShellLogMissingService("ImportICalendar");
        } else if (!file.isEmpty()) {
            FDragCalendarFileName = file;
            Event->setDropAction(Qt::CopyAction);
            Event->accept();
            return;
        }
        Event->setDropAction(Qt::IgnoreAction);
        Event->ignore();
        return;
    }
    if (IsOverPreview(ScreenPt)) {
        // A preview that shows no attachments frame falls through to the refusal at the end.
        if (TAttachmentsFrame* frame = AttachmentsDropTarget(PreviewPnl)) {
            frame->DragOver(Event);
            return;
        }
    }
    Event->setDropAction(Qt::IgnoreAction);
    Event->ignore();
}

void TTasksForm::DragLeave(QDragLeaveEvent* Event) {
    FDataObj = nullptr;
    FDragCalendarFileName.clear();
    // A leave event has no position, so the frame is told whenever there is one, even if the drag
    // was last over another part.
    if (TAttachmentsFrame* frame = PreviewPnl ? AttachmentsDropTarget(PreviewPnl) : nullptr) frame->DragLeave(Event);
}

void TTasksForm::Drop(QDropEvent* Event, const QPoint& ScreenPt) {
    // Taken before the member is cleared. It is the file that the last move accepted; the dropped
    // data is not read again for an import.
    const QString file = FDragCalendarFileName;
    FDataObj = nullptr;
    FDragCalendarFileName.clear();
    if (IsOverPreview(ScreenPt)) {
        if (TAttachmentsFrame* frame = AttachmentsDropTarget(PreviewPnl)) {
            frame->Drop(Event);
            // The attachments frame settles the action of the event itself, so the lines at the
            // end are skipped.
            return;
        }
    } else if (IImportShell* imports = ShellInterface<IImportShell>();
               IsOverView(ScreenPt) && !file.isEmpty() && imports) {
        // The drag began in another program, so the window is brought forward before the import.
        // The view is refreshed only if the import reports success.
        if (QWidget* main = window()) BringWindowToFront(main);
        if (imports->ImportICalendar(TasksDB(), file, true, GetDefaultidCalendar())) ShowCurrentDate();
    }
    // The shell always hears of a successful drop.
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
}

void TTasksForm::dragEnterEvent(QDragEnterEvent* Event) {
    // The handlers take screen positions because they are also called by the filter, whose events
    // come from child widgets with their own coordinates.
    DragEnter(Event, mapToGlobal(Event->position().toPoint()));
}

void TTasksForm::dragMoveEvent(QDragMoveEvent* Event) {
    DragOver(Event, mapToGlobal(Event->position().toPoint()));
}

void TTasksForm::dragLeaveEvent(QDragLeaveEvent* Event) {
    DragLeave(Event);
}

void TTasksForm::dropEvent(QDropEvent* Event) {
    Drop(Event, mapToGlobal(Event->position().toPoint()));
}

// ---- Scrolling the event list while dragging -------------------------------------------------

void TTasksForm::ListDragScroll(int Y, bool Leave) {
    if (!ScrollTimer || !TasksVT) return;
    // Kept for the timer, which goes on scrolling while the mouse rests and no new move arrives.
    FListDragY = Y;
    const QModelIndex first = TasksVT->indexAt(QPoint(1, 1));
    // An empty list has no row to measure, so the height of the font plus 4 pixels is used.
    const int nodeHeight = first.isValid() ? TasksVT->visualRect(first).height() : TasksVT->fontMetrics().height() + 4;
    const int height = TasksVT->viewport()->height();
    // The zone is one row high but at most a third of the list, so a low list keeps a quiet
    // middle. With 20-pixel rows and a height of 300, heights under 20 scroll up and those over
    // 280 scroll down.
    const int zone = std::max(1, std::min(nodeHeight, height / 3));
    int tag = 0;
    if (!Leave) {
        if (Y < zone) tag = 1;
        else if (Y > height - zone) tag = 2;
    }
    if (tag == 0) {
        ScrollTimer->stop();
        return;
    }
    // The direction is renewed on every call, so going from one edge to the other works without
    // restarting the running timer.
    ScrollTimer->setProperty("Tag", tag);
    if (!ScrollTimer->isActive()) ScrollTimer->start();
}

void TTasksForm::ScrollTimerTimer() {
    if (!TasksVT || !ScrollTimer) return;
    const int tag = ScrollTimer->property("Tag").toInt();
    const QModelIndex node = TasksVT->indexAt(QPoint(1, FListDragY));
    // Below the last row there is nothing under the mouse, and this tick does nothing.
    if (!node.isValid()) return;
    // The step is from the row under the mouse to its neighbour, not from the first visible row.
    // After each scroll another row lies under the resting mouse, so the list keeps moving until
    // it reaches its end.
    const QModelIndex next = tag == 1 ? TasksVT->indexAbove(node) : tag == 2 ? TasksVT->indexBelow(node) : QModelIndex();
    if (next.isValid()) TasksVT->scrollTo(next);
}
