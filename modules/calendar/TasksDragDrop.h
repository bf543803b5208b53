#pragma once
// What the calendar window's drag and drop reaches outside the module: the
// side bar's to-do pane and the Today view's events pane, which schedule
// their own focused item when it is dropped on a planner. The panes are
// told apart by their object names; an empty entry leaves the drop alone
// (one log line per entry and run). Filled by the panes' units at start-up,
// by recording fakes in tests. User-interface thread only.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;
class TBaseTaskList;

struct TTasksDropPanes {
    // The to-do pane ("ToDosVT") schedules its focused to-do at Time;
    // TimeScale is the day planner's time-scale index in the day and week
    // views, else -1.
    std::function<void(QWidget* Pane, bool AllDay, TDateTime Time, int TimeScale)> ToDosDropToTime;
    // The Today view's events pane ("TasksSubForm") moves its focused event to Time.
    std::function<void(QWidget* Pane, bool AllDay, TDateTime Time)> EventsDropToTime;
};
TTasksDropPanes& TasksDropPanes();

// The pane a drag source lies on: the widget named Name among Source and
// its parents, or nullptr.
QWidget* TasksDropPaneOf(QObject* Source, const QString& Name);

// The four iCalendar extensions (".ics", ".ical", ".ifb", ".icalendar"),
// compared without regard to case.
bool IsICalendarFileName(const QString& FileName);

// The single iCalendar file a shell drop offers: exactly one entry that is
// an existing plain file with an iCalendar extension; else empty.
QString SingleICalendarFile(const QStringList& Files);

// The length of one row of the day planner's time scale index (0 5 minutes
// … 5 60 minutes), in days; 30 minutes for an index outside the table.
double TimeScaleSlotLength(int Index);

// Writes every changed item of the module list (rows, per-user data,
// reminders) in one write transaction of the main connection.
void TasksStoreChangedItems(TBaseTaskList& List);
