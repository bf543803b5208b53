#pragma once
// Stand-ins for the side bar's calendar pane and the Today window as the
// shell sees them: the owners the pane was given are kept in order, its
// date-time and calendar count are the test's (unset: day serial 0, one
// calendar); the to-do pane's reloads are counted. Each is registered while
// it lives. Test programs that include this link vexa_ui_shell.

#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/TodayShell.h"

#include <vector>

namespace vexatest {

class TCalendarPaneShellFake final : public ICalendarPaneShell {
public:
    std::vector<int> Owners;
    double DateTime = 0;
    int CalendarCount = 1;

    TCalendarPaneShellFake() : FScope(this) {}

    void SubCalSetOwner(QWidget*, int ViewIndex) override { Owners.push_back(ViewIndex); }
    double SubCalDateTime(QWidget*) override { return DateTime; }
    int SubCalCalendarCount(QWidget*) override { return CalendarCount; }

private:
    TShellInterfaceScope<ICalendarPaneShell> FScope;
};

class TTodayShellFake final : public ITodayShell {
public:
    int ToDosChanges = 0;
    int Reports = 0;

    TTodayShellFake() : FScope(this) {}

    void TodayToDosChanged() override { ++ToDosChanges; }
    void TodayCreateReport(TSyncForm*, QObject*, TTaskView&, TToDoView&, bool) override { ++Reports; }

private:
    TShellInterfaceScope<ITodayShell> FScope;
};

} // namespace vexatest
