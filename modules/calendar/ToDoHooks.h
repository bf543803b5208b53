#pragma once
// The to-do module's operations that the calendar module uses. The calendar
// never links the to-do module: the to-do module fills this table at
// start-up, and an empty entry does nothing (with a log line).

#include "core/utils/DateTime.h"

#include <QString>
#include <functional>

class QWidget;
class TDB;
class TReminder;
class TRepeatInfo;
class TUndoStack;
class TAttachmentList;
class TVexaItem;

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

    // The to-do editor. Opens the to-do ID (0: a new one; Start and End, when
    // not 0, the calendar's selected range) in its own window.
    std::function<void(qint64 ID, TUndoStack* UndoStack, bool Deleted, TDateTime Start, TDateTime End)>
        ShowToDoDialog;
    // A new to-do under a parent or in a list, at a position (-1: the list's).
    std::function<void(qint64 idParent, qint32 idList, TUndoStack* UndoStack, qint32 NewIndex)> ShowNewToDoDialog;
    // A new to-do editor as a child of Host (the event editor's switch to a
    // new to-do), filled with the event's title, notes, times and a copy of
    // its files (Attachments may be null); Host owns it. Its own new-item
    // box hands back to the host's event page through SwitchBack.
    std::function<QWidget*(QWidget* Host, const QString& Subject, const QString& Body, TDateTime Start,
                           TDateTime End, const TAttachmentList* Attachments, std::function<void()> SwitchBack)>
        CreateEmbeddedToDoEditor;

    // A new to-do prefilled from another item (subject markup, body, the
    // item's attachments and the item): Silent stores it at once, else the
    // editor opens for the user to finish. True when a to-do was made or
    // its editor opened.
    std::function<bool(const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                       TVexaItem* FromItem, bool Silent)>
        CreateToDoFrom;
};

TToDoHooks& ToDoHooks();
