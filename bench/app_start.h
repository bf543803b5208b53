#pragma once
// What the start benchmark's files share.
#include "core/utils/DateTime.h"

class QWidget;

namespace appstartbench {

// What the calendar module window shows: its view mode, the plan items of
// its planner (-1 without one) and the period it loaded.
struct TCalendarState {
    bool IsCalendar = false;
    int Mode = -1;
    int Shown = -1;
    bool Loading = false;
    TDateTime PeriodStart, PeriodEnd;
};
TCalendarState CalendarState(QWidget* Module);

} // namespace appstartbench
