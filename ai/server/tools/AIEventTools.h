#pragma once
// The calendar tools: "get_agenda" lists the events and dated to-dos of a
// time window in time order, "search_events" finds events by text in a
// window, and "create_event" adds one event (optionally with a reminder) to
// a calendar the AI user may write to. Members of a repeating series are
// answered by their series, never by their own row's id.

#include "ai/server/AIPipe.h"
#include "core/utils/DateTime.h"

#include <QJsonValue>
#include <QString>
#include <memory>
#include <vector>

class TAIAccountNames;
class TAIToolCatalog;
class TAIToolContext;
class TAIToolRecord;
class TAIToolResponse;
class TCalendarList;
class TDB;
class TTask;
class TTaskList;
class TToDo;

// The events of one time window, private rows included.
class TAIEventWindow {
public:
    explicit TAIEventWindow(TDB& DB);
    ~TAIEventWindow();
    TAIEventWindow(const TAIEventWindow&) = delete;
    TAIEventWindow& operator=(const TAIEventWindow&) = delete;

    // Loads a second more on each side (clamped to 1000-01-01 … 9999-12-31)
    // and keeps the events that overlap From … Till, compared to the
    // millisecond; an all-day event must end after From.
    void Load(TAIToolContext& Context, TDateTime From, TDateTime Till);

    TTaskList& Tasks() const { return *FTasks; }
    TCalendarList& Calendars() const { return *FCalendars; }
    const std::vector<TTask*>& Events() const { return FEvents; }

private:
    std::unique_ptr<TCalendarList> FCalendars;
    std::unique_ptr<TTaskList> FTasks;
    std::vector<TTask*> FEvents;
};

// Whether an event lies in the window (the exact test after the widened load).
bool AIEventInWindow(const TTask& Event, TDateTime From, TDateTime Till);

struct TAIEventWindowArgs {
    TDateTime From;
    TDateTime Till;
};

// date_from (default: the start of Now's day) and date_to (default: the end
// of the day Span days after date_from's day); at most 366 days apart.
TAIEventWindowArgs ReadEventWindow(const QJsonValue& Params, int Span, TDateTime Now);

enum TAIAgendaScope { aasAll, aasCalendar, aasTasks };

struct TAIAgendaArgs {
    TAIEventWindowArgs Window;
    TAIAgendaScope Scope = aasAll;
    bool IncludeOverdue = true;
};

TAIAgendaArgs ReadAgenda(const QJsonValue& Params, TDateTime Now);

struct TAIEventSearch {
    QString Query;
    TAIEventWindowArgs Window;
    bool AccountGiven = false;
    qint64 IdAccount = 0;
    int Limit = 25;
};

TAIEventSearch ReadEventSearch(const QJsonValue& Params, TDateTime Now);

struct TAIEventCreate {
    QString Title;
    TDateTime Start;
    TDateTime End;
    bool AllDay = false;
    bool LocationGiven = false;
    QString Location;
    bool DescriptionGiven = false;
    QString Description;
    bool ReminderGiven = false;
    TDateTime Reminder;
    bool CalendarGiven = false;
    qint64 IdCalendar = 0;
};

// All checks of create_event's arguments, in their order; the end settled.
TAIEventCreate ReadEventCreate(const QJsonValue& Params);

struct TToolEventsMatch {
    TTask* Event = nullptr;
    TDateTime Start;
    TDateTime End;
    qint64 IdItem = 0;
};

// By start, then end, then id.
bool AIEventBefore(const TToolEventsMatch& A, const TToolEventsMatch& B);

// One line of the agenda: an event or a to-do.
struct TEntry {
    TTask* Event = nullptr;
    TToDo* ToDo = nullptr;
    TDateTime Start;
    QString Title;
    qint64 IdItem = 0;
};

// By start in whole seconds, then title ignoring case, then id.
bool AIEntryBefore(const TEntry& A, const TEntry& B);

// The agenda holds at most this many entries.
inline constexpr int AIAgendaMaxEntries = 3000;

// "id" for a single event, "series_id" (the master) for a series member,
// then the event's members from "type" on.
TAIToolRecord& WriteEventRecord(TAIToolResponse& Response, const QString& ArrayName, TTask& Event,
                                TCalendarList& Calendars, TAIAccountNames* Names);
void WriteEventMembers(TAIToolRecord& Rec, TTask& Event, TCalendarList& Calendars, TAIAccountNames* Names);

void GetAgendaHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
void SearchEventsHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
void CreateEventHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
void AIToolAgendaAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log);
void AIToolEventsAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log);
void AIToolEventWriteAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log);
