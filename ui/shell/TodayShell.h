#pragma once
// What the main window and the print dialogs ask of the Today module and the
// side bar's calendar pane. The pane's part is implemented by
// modules/today/SubCalFrm.cpp (ICalendarPaneShell), the Today window's by
// modules/today/TodayFrm.cpp (ITodayShell); each registers it where it
// registers its pane or window.
class QObject;
class QWidget;
class TSyncForm;
class TTaskView;
class TToDoView;

class ICalendarPaneShell {
public:
    virtual ~ICalendarPaneShell() = default;
    // The pane learns which module shows it; its current date-time (day
    // serial); how many mini-calendars it shows.
    virtual void SubCalSetOwner(QWidget* CalendarPane, int ViewIndex) = 0;
    virtual double SubCalDateTime(QWidget* CalendarPane) = 0;
    virtual int SubCalCalendarCount(QWidget* CalendarPane) = 0;
};

class ITodayShell {
public:
    virtual ~ITodayShell() = default;
    // The Today view's to-do pane reloads its to-dos when next shown.
    virtual void TodayToDosChanged() = 0;
    // The Today window fills a report with its printout over fresh views
    // (the print dialog's call).
    virtual void TodayCreateReport(TSyncForm* TodayForm, QObject* Report, TTaskView& TaskView, TToDoView& ToDoView,
                                   bool ForOrganizer) = 0;
};
