#pragma once
// A calendar view for the tasks pane's drop tests, made where the views'
// headers stay apart from the database layer's.

#include <QWidget>
#include <memory>

std::unique_ptr<QWidget> NewDayPlannerForToDosSubTests();
// The data type a calendar view's drag of events carries.
const char* PlannerItemsMimeTypeForToDosSubTests();
