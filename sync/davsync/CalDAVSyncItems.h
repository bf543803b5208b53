#pragma once
// The converters of a CalDAV account run between the program's events and
// to-dos and the server's VEVENT and VTODO resources, with the matching
// rules of unpaired items and the remote change time of an event series.
// Writes to the server are made at once, one request per item.

#include "core/utils/DateTime.h"

#include <QString>

class TCategoryList;
class TCDEvent;
class TCDTask;
class TSyncInfoList;
class TTask;
class TToDo;

namespace CalDAVSync {

// The latest modification time, local time, of the event and of each of
// its changed occurrences; 0 when none carries one.
TDateTime EventLastModified(const TCDEvent& Event);
// Same start, end (local time, to the millisecond) and title.
bool EventMatches(const TCDEvent& ServerEvent, const TTask& Event);
// Server to local; series with their exceptions are written in the
// caller's transaction. Always true.
bool CalDAVToEvent(TCDEvent& ServerEvent, TTask& Event);
// The conflict window's preview of the server version: the fields only,
// nothing written to the database (no series, no reminders).
void CalDAVToEventPreview(const TCDEvent& ServerEvent, TTask& Event);
void CalDAVToToDoPreview(const TCDTask& ServerToDo, TToDo& ToDo);
// Local to server with an immediate PUT (an occurrence is written into its
// series only). False when the server refused the write with 403; other
// failures raise with "Task: " and the event's short text. Categories
// names the event's category (loaded here when not given).
bool EventToCalDAV(TTask& Event, TCDEvent& ServerEvent, bool ClearCategories,
                   TCategoryList* Categories = nullptr);

// Same start, due time (local time, to the millisecond) and title.
bool ToDoMatches(const TCDTask& ServerToDo, TToDo& ToDo);
// Server to local; parent links through the pairs' remote keys. A parent
// that would make the to-do its own ancestor is refused (logged).
void CalDAVToToDo(TCDTask& ServerToDo, TToDo& ToDo, const TSyncInfoList& Pairs);
// Local to server with an immediate PUT; false when refused with 403,
// other failures raise with "ToDo: " and the short text.
bool ToDoToCalDAV(TToDo& ToDo, TCDTask& ServerToDo, const TSyncInfoList& Pairs);

} // namespace CalDAVSync
