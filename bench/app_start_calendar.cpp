// The calendar module's side of the start benchmark, apart because the
// planner's types share names with the module headers the rest includes.
#include "bench/app_start.h"

#include "modules/calendar/TasksForm.h"
#include "modules/calendarviews/PlannerSource.h"

namespace appstartbench {

TCalendarState CalendarState(QWidget* Module) {
    TCalendarState s;
    auto* form = dynamic_cast<TTasksForm*>(Module);
    if (!form) return s;
    s.IsCalendar = true;
    s.Mode = form->TasksViewMode();
    s.Shown = form->TasksSource ? form->TasksSource->Count() : -1;
    s.Loading = form->FLoading;
    s.PeriodStart = TasksModule::PeriodStart;
    s.PeriodEnd = TasksModule::PeriodEnd;
    return s;
}

} // namespace appstartbench
