#pragma once
// What the tasks pane's drops need to know of the calendar views. The
// views' headers cannot meet the database layer's in one unit, so these
// answers come from a unit of their own.

#include <QString>

class QObject;

// Whether a drag comes from one of the calendar views.
bool ToDosSubIsPlannerSource(const QObject* Source);
// The data type a calendar view's drag of events carries.
QString ToDosSubPlanItemsFormat();
