#pragma once
// Events and to-dos of a parsed iCalendar document written into the item
// model, paired with what earlier imports of the same source made (sync
// rows stImpiCal, or stiCalFeed for a subscribed feed), so that importing
// again updates in place and never duplicates.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>

class TCategoryList;
class TDB;
class TStringList;
class TSyncInfoList;
class TTask;
class TTaskList;
class TThreadParam;
class TToDo;

namespace iCal {
class TCalendar;
class TCalendarEvent;
class TCalendarToDo;
}

// What a run left out, for the result the user is shown.
struct TICalImportTally {
    // Objects outside the run's date range.
    int OutsideRange = 0;
    // Broken objects (no valid start, dates out of the model's range), with
    // a reason each.
    int Skipped = 0;
    QStringList Reasons;
    // Lines of the document that were no content line.
    int BadLines = 0;
    // Further occurrences (RDATE) made single events.
    int ExtraEvents = 0;
    // Objects whose title or location was longer than its field holds and
    // was cut to fit, with a note each.
    int Cut = 0;
    QStringList CutNotes;
    // The document ends before its END:VCALENDAR (a cut file).
    bool DocumentCut = false;
};

// The lines of the result that name what a run left out or cut (language
// texts 44291-44295, 5202-5203, 5213); empty when it left out and cut nothing.
QString ICalImportTallyText(const TICalImportTally& Tally);

// FromDate/ToDate: 0 = open. Profile: the feed's profile, or none.
// Attachments: receives "idItem=address" for each attachment given only by
// address (the feed downloads them afterwards), or none. idCalendar/idList:
// the target, 0 = none. Runs in write transaction 1 of DB, which it starts
// and commits; when the caller holds that transaction open already, it
// writes inside it and leaves the commit (and the rollback after an error)
// to the caller. Reports through the calling thread's status. Returns the
// number imported, or -1 when the user cancelled: a run in a transaction of
// its own is rolled back, nothing stored; a caller that holds the
// transaction rolls it back on -1 (the run leaves it open).
// Tally, when given, is added to. Changed occurrences (RECURRENCE-ID) become
// changed occurrences of their series, in the document or stored by an
// earlier import; RDATE occurrences become single events.
int ImportICalEvents(TDB& DB, iCal::TCalendar& Calendar, TDateTime FromDate, TDateTime ToDate, TThreadParam* Profile,
                     TStringList* Attachments, qint32 idCalendar, TICalImportTally* Tally = nullptr);
int ImportICalToDos(TDB& DB, iCal::TCalendar& Calendar, TDateTime FromDate, TDateTime ToDate, TThreadParam* Profile,
                     TStringList* Attachments, qint32 idList, TICalImportTally* Tally = nullptr);

// One object into one item, inside the caller's transaction. Answer: the
// run's busy-time answer (0 at the start of a run). True when the item is
// to be stored.
bool ICalEventToTask(iCal::TCalendarEvent& Event, TTask& Task, TDB& DB, TCategoryList& Categories, TTaskList& Busy,
                     int& Answer, TDateTime FromDate, TDateTime ToDate, bool RemoveAlerts, TStringList* Attachments);
void ICalToDoToToDo(iCal::TCalendarToDo& ToDo, TToDo& Item, TDB& DB, TCategoryList& Categories, bool RemoveAlerts,
                    TStringList* Attachments, TSyncInfoList* Rows);

// The name an attachment file from outside (a document's FILENAME, a
// server's address) is stored under: its base name only; empty for a name
// that leaves none ("", ".", ".."), for which callers make one up.
QString ICalAttachmentBaseName(const QString& Name);
