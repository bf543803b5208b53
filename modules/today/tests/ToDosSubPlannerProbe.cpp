/*
 * Hands the tests a day planner as a plain QWidget and the planner's drag type, keeping planner
 * headers out.
 */
#include "modules/today/tests/ToDosSubPlannerProbe.h"

#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/PlannerSource.h"

std::unique_ptr<QWidget> NewDayPlannerForToDosSubTests() {
    return std::make_unique<TSPDayPlanner>();
}

const char* PlannerItemsMimeTypeForToDosSubTests() {
    return PlanItemsMimeType;
}
