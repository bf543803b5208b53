#pragma once
// The current user's state of reminders (the per-user reminder rows: due,
// shown, dismissed, and the time a snooze ends). Each operation holds its
// own write transaction; called while that transaction is already open, it
// joins it and leaves the commit to the caller.

#include <QList>
#include <QString>
#include <QtGlobal>

class TDB;
class TDateTime;

// The user's states of a reminder row.
enum : int { rsDue = 0, rsShown = 1, rsDismissed = 2 };

// Takes the firing of a reminder for this copy of the program: a reminder
// without a user row (Pending) gets one marked shown at Now; else a due row
// whose time has come is marked shown. True when this copy won the claim;
// an error of the database (another copy holding the row) is thrown and
// nothing is written. With CutRunProgram set, the reminder's program text
// is replaced by it together with the claim; when that write fails the
// claim stays and *CutError holds the reason.
bool ClaimReminderFiring(TDB& DB, qint64 idReminder, bool Pending, const TDateTime& Now,
                         const QString* CutRunProgram, QString* CutError);
// Marks the reminder dismissed, making the user row when it has none.
void DismissReminderSilently(TDB& DB, qint64 idReminder);
// The reminders come again at ShowTime: due, with no "remind in" left.
// All or nothing.
void SnoozeReminders(TDB& DB, const QList<qint64>& IDs, const TDateTime& ShowTime);
// Sets the state of each reminder; all or nothing.
void SetRemindersStatus(TDB& DB, const QList<qint64>& IDs, int Status, int idTR = 1);
