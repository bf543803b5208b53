/*
 * Tells planner views from other objects by a runtime cast, null giving false, and supplies their
 * MIME type.
 */
#include "modules/notes/NotesSubFormPlanner.h"

#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/PlannerSource.h"

bool SideIsPlannerSource(const QObject* Source) {
    return dynamic_cast<const TSPBasePlanner*>(Source) != nullptr;
}

QString SidePlanItemsFormat() {
    return QString::fromLatin1(PlanItemsMimeType);
}
