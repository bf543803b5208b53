#pragma once
// The to-do module's operations that the calendar module uses. The calendar
// never links the to-do module: the to-do module fills this table at
// start-up, and an empty entry does nothing (with a log line).

#include <QString>
#include <functional>

class QWidget;
class TDB;
class TReminder;
class TRepeatInfo;

struct TToDoHooks {
    // Sets the completion (-1..100) of the to-dos of a comma id list, on the
    // connection; children, parents and the next instance of a repeating
    // to-do follow as the to-do module decides. Ids of other kinds are
    // ignored.
    std::function<void(TDB& DB, const QString& IDs, int Percent)> SetToDosCompletion;

    // The to-do module's dialogs.
    // The full recurrence dialog over RepeatInfo, owned by Owner; true on
    // OK. Cancel leaves the rule as it was.
    std::function<bool(QWidget* Owner, TRepeatInfo& RepeatInfo)> EditRepeatInfo;
    // The sound, message, mail and program of one reminder; true on OK, the
    // reminder unchanged otherwise. DB: where a missing mail account is
    // noticed (nullptr: the database of the reminder's item).
    std::function<bool(QWidget* Owner, TReminder& Reminder, TDB* DB)> EditReminderOptions;
};

TToDoHooks& ToDoHooks();
