#pragma once
// What the main window and the other modules ask of the calendar module: its
// date, layout and default calendar, and its event editors. Implemented by
// modules/calendar/TasksFormServices.cpp, registered by its
// InstallTasksFormParts.
#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>

class TSyncForm;
class TTask;
class TTaskList;
class TUndoStack;

// The calendar module's layout and planner dates.
struct TShellCalendarPlanner {
    int Layout = 0; // 0 day, 1 week, 2 month, 3 year, 4 table, 10 week agenda
    TDateTime CurrentDate;
    TDateTime DayStart;
    TDateTime MonthStart;
    int YearMonth = 1;
    int Year = 2000;
    TDateTime WeekStart;
    TDateTime TableFrom;
    TDateTime TableTo;
};

class ICalendarShell {
public:
    virtual ~ICalendarShell() = default;
    // Moves the calendar to the current time, or to a date and time.
    virtual void CalendarGoToToday() = 0;
    virtual void SetCalendarDate(double DateTime) = 0;
    // The event editor of an event, a new event's editor, and the move of
    // events (their ids as a comma list) into another calendar.
    virtual void EditTask(TTask& Event, TUndoStack* UndoStack) = 0;
    virtual void OpenNewEventEditor(TDateTime Start, TDateTime End, bool AllDay, qint32 idCalendar,
                                    TUndoStack* UndoStack) = 0;
    virtual void SetEventsCalendar(const QString& IDs, TTaskList& Events, qint32 idCalendar,
                                   TUndoStack* UndoStack) = 0;
    // The shown module window's default calendar (0: none), layout (0 day, 1
    // week, 2 month, 3 year, 4 table, 10 week agenda), current date, the
    // table layout's own range (end inclusive) and the planner dates.
    virtual qint32 CalendarDefaultCalendar(TSyncForm* CalendarForm) = 0;
    virtual int CalendarViewMode(TSyncForm* CalendarForm) = 0;
    virtual double CalendarCurrentDate(TSyncForm* CalendarForm) = 0;
    virtual void CalendarTableRange(TSyncForm* CalendarForm, double& From, double& To) = 0;
    virtual TShellCalendarPlanner CalendarPlanner(TSyncForm* CalendarForm) = 0;
};
