#pragma once
// The calendar window's database side: the main connection, the per-user
// view row, the alert registration, the look-ups of the window, the busy
// checks and the moves of stored series rows. Kept apart from the planner
// units, whose event types share names with the database layer's.

#include "core/utils/DateTime.h"

#include <QString>
#include <vector>

class TDB;
class TBaseTask;
class TUndoStack;

// The main connection (raises when no database is open).
TDB& TasksDB();
bool TasksDBConnected();
// Write transaction 1 of the main connection is open (a paste then waits).
bool TasksWriteTransactionOpen();
// The main connection is a server database.
bool TasksNetworkDB();
// "TASK,CATEGORY,REMINDER,CALENDAR" on the main connection.
void TasksRegisterAlert(void (*Proc)(const QString& EventName));
// The module's undo stack on the main connection, reset by the stop-threads event.
TUndoStack* TasksCreateUndoStack();

// The per-user row of ParamView: NULL scales give 4 (30 minutes).
struct TTasksViewRow {
    int Mode = 0;
    int DayScale = 4;
    int WeekScale = 4;
    bool HideCompleted = false;
};
TTasksViewRow ReadTasksViewRow();
void WriteTasksViewRow(const TTasksViewRow& Row);
// The start of an event, else of a to-do, else a to-do's due time; 0 when none.
TDateTime TasksItemDate(qint64 ID);
// The ids of the items owning attachments, sorted.
std::vector<qint64> TasksAttachmentOwners();
// The default calendar of an account, created when missing.
qint32 TasksDefaultCalendar(qint32 idAccount);
