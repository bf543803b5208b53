#pragma once
// The reminder window's tab strip (active and snoozed reminders): the
// program's coloured tabs. Kept in a unit of its own, apart from the
// database layer, whose event types share names with the strip's.

#include <QString>
#include <functional>

class QWidget;

namespace Reminders {

// A strip with Count tabs, the first one shown.
QWidget* NewReminderTabs(QWidget* Parent, int Count);
QString ReminderTabCaption(QWidget* Tabs, int Index);
void SetReminderTabCaption(QWidget* Tabs, int Index, const QString& Caption);
int ReminderTabIndex(QWidget* Tabs);
// Shows another tab without telling the handlers.
void SetReminderTabIndex(QWidget* Tabs, int Index);
// A click on a tab: Changing before the strip moves, Changed after.
void SetReminderTabHandlers(QWidget* Tabs, std::function<void()> Changing, std::function<void()> Changed);

} // namespace Reminders
