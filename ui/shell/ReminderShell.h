#pragma once
// What the main window asks of the reminder window: to show it. Implemented
// by modules/calendar/reminders/ReminderShell.cpp, registered by its
// InstallReminderWindow beside the program's scheduler.

class IReminderShell {
public:
    virtual ~IReminderShell() = default;
    // The reminder window, shown with its list reloaded and brought forward.
    virtual void ShowReminderWindow() = 0;
};
