/*
 * Builds a day planner and hands it over as a plain widget.
 */
#include "modules/notes/tests/NotesSubPlannerProbe.h"

#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/PlannerSource.h"

std::unique_ptr<QWidget> NewDayPlannerForSideTests() {
    return std::make_unique<TSPDayPlanner>();
}
