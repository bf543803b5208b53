#pragma once
// A calendar view for the side list's tests, made where the views' headers
// stay apart from the database layer's.

#include <QWidget>
#include <memory>

std::unique_ptr<QWidget> NewDayPlannerForSideTests();
