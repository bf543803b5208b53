/*
 * Turns what the planner classes know into a plain bool and string; a null source gives false.
 */
#include "modules/today/ToDosSubFrmPlanner_p.h"

#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/PlannerSource.h"

bool ToDosSubIsPlannerSource(const QObject* Source) {
    return dynamic_cast<const TSPBasePlanner*>(Source) != nullptr;
}

QString ToDosSubPlanItemsFormat() {
    return QString::fromLatin1(PlanItemsMimeType);
}
