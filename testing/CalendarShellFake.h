#pragma once
// A stand-in for the calendar module as the shell sees it: the dates moved
// to and the editor calls are recorded in Calls ("EditTask 12"), the
// getters answer what the test sets (unset: no default calendar, the month
// layout, today, the range left as it was, an empty planner). Registered
// while it lives. Test programs that include this link vexa_ui_shell.

#include "core/items/Task.h"
#include "ui/shell/CalendarShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vexatest {

class TCalendarShellFake final : public ICalendarShell {
public:
    QStringList Calls;
    QList<double> Dates;
    qint32 DefaultCalendar = 0;
    int ViewMode = 2;
    std::function<void(double& From, double& To)> TableRange;
    std::function<TShellCalendarPlanner()> Planner;

    TCalendarShellFake() : FScope(this) {}

    void CalendarGoToToday() override { Calls << QStringLiteral("CalendarGoToToday"); }
    void SetCalendarDate(double DateTime) override { Dates << DateTime; }
    void EditTask(TTask& Event, TUndoStack*) override { Calls << QStringLiteral("EditTask %1").arg(Event.idItem()); }
    void OpenNewEventEditor(TDateTime, TDateTime, bool, qint32 idCalendar, TUndoStack*) override {
        Calls << QStringLiteral("OpenNewEventEditor %1").arg(idCalendar);
    }
    void SetEventsCalendar(const QString& IDs, TTaskList&, qint32 idCalendar, TUndoStack*) override {
        Calls << QStringLiteral("SetEventsCalendar %1 %2").arg(IDs).arg(idCalendar);
    }
    qint32 CalendarDefaultCalendar(TSyncForm*) override { return DefaultCalendar; }
    int CalendarViewMode(TSyncForm*) override { return ViewMode; }
    double CalendarCurrentDate(TSyncForm*) override { return TDateTime::Today().Value(); }
    void CalendarTableRange(TSyncForm*, double& From, double& To) override {
        if (TableRange) TableRange(From, To);
    }
    TShellCalendarPlanner CalendarPlanner(TSyncForm*) override { return Planner ? Planner() : TShellCalendarPlanner{}; }

private:
    TShellInterfaceScope<ICalendarShell> FScope;
};

} // namespace vexatest
