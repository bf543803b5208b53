#pragma once
// The conversions of the event step between a Graph event and the
// program's event, and the choice of the remote calendar a local event
// goes to. Calendar pairs are the rows the calendar step left (none when it
// did not run); event pairs are the step's own rows.

#include <QtGlobal>

class TCategoryList;
class TOCCalendar;
class TOCEvent;
class TOutlookCom;
class TSyncInfoList;
class TTask;

namespace MS365Sync {

// The cached calendar whose id's low 32-bit TextHash64 is Value, or none.
TOCCalendar* FindRemoteCalendarByHash(TOutlookCom& Client, qint32 Value);
// The calendar paired with idCalendar, else the first one (none without calendars).
TOCCalendar* RemoteCalendarForLocal(TOutlookCom& Client, qint32 idCalendar,
                                    const TSyncInfoList* CalendarRows);

// Event into LocalEvent: times, texts, status, category (made when missing),
// reminder, priority and the series role. A series rule the program cannot
// hold leaves the event single (and is logged). A series of a stored event
// is written again at once; for a new one the caller stores the series.
void RemoteEventToLocal(TOCEvent& Event, TTask& LocalEvent, TCategoryList& Categories,
                        const TSyncInfoList& Rows, const TSyncInfoList* CalendarRows);
// LocalEvent into Event and sent; an event moved to another paired calendar
// is deleted there and Event becomes a new one of the new calendar. Nothing
// is sent to a calendar that cannot be edited.
void LocalEventToRemote(TTask& LocalEvent, TOCEvent*& Event, const TSyncInfoList& Rows,
                        const TSyncInfoList* CalendarRows);

} // namespace MS365Sync
