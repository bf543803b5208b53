/*
 * Reads calendar events and dated to-dos for searches and agendas, and stores new events. The
 * arguments are read and checked before the database is used. The reading handlers then load an
 * event window, which fetches a slightly wider interval and filters it exactly, and collect, sort
 * and write what is left; in the agenda, to-dos are sorted in among the events. Creating an event
 * picks a writable calendar, stores the event, reads it back within the call and reports the new
 * ids. Found events are pointers to objects the window owns, so the window must outlive the
 * writing of the records.
 */
#include "ai/server/tools/AIEventTools.h"

#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolParams.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIToolText.h"
#include "ai/server/tools/AIDomainCall.h"
#include "ai/server/tools/AITaskTools.h"
#include "ai/server/tools/AIWhoami.h"
#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/Calendar.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"

#include <algorithm>
#include <cmath>

namespace {

// A text's position is cast to TAIAgendaScope, so the order here has to stay that of the enum. The
// choices in ReadAgenda may stand in another order, as only their texts count.
const QStringList AgendaScopeTexts{QStringLiteral("all"), QStringLiteral("calendar"), QStringLiteral("tasks")};

constexpr int EventWindowMaxDays = 366;
constexpr qsizetype EventTitleBytes = 500;
// Counted in bytes of UTF-8, not in characters: 61 letters of two bytes each make 122 and are
// refused.
constexpr qsizetype EventLocationBytes = 120;
constexpr qsizetype EventStopEvery = 256;

EAIToolError EventParamsError(const QString& Text) {
    return EAIToolError(QStringLiteral("invalid_params"), QStringLiteral("Invalid parameters: ") + Text);
}

EAIToolError EventError(const char* Code, const QString& Text) { return EAIToolError(QLatin1String(Code), Text); }

// The value counts days, with the time of day as the fraction: 45000.75 is 18:00 and gives 45000,
// the midnight that began the day.
double EventDay(TDateTime T) { return std::floor(T.Value()); }

// The last millisecond of the day, so that a window ending here still takes in what starts late
// that evening.
TDateTime EndOfDay(double Day) { return TDateTime(Day + TDateTime::EncodeTime(23, 59, 59, 999).Value()); }

// Rounds to the nearest second, because a day fraction is seldom exact in a double. Two values
// that mean the same second but were computed in different ways come out equal.
qint64 WholeSeconds(TDateTime T) { return qint64(std::floor(T.Value() * 86400.0 + 0.5)); }

// The calendar's own lock and the one set by the network rights count separately; either is enough
// to refuse it.
bool CalendarWritable(TCalendar& C) { return C.Type() == ctTasks && !C.ReadOnly() && !C.GetNetworkReadOnly(); }

TCalendar* FindCalendar(TCalendarList& Calendars, qint64 Id) {
    const qsizetype I = Calendars.IndexOfCalendar(Id);
    return I >= 0 ? Calendars.Get(I) : nullptr;
}

void LoadCalendars(TCalendarList& Calendars) {
    // Set before the load, so that private calendars are part of it.
    Calendars.SetLoadPrivate(true);
    Calendars.LoadAll();
}

} // namespace

// --- the window ---

TAIEventWindow::TAIEventWindow(TDB& DB)
    : FCalendars(std::make_unique<TCalendarList>(DB)), FTasks(std::make_unique<TTaskList>(DB, false)) {
    FTasks->SetLoadPrivate(true);
}

TAIEventWindow::~TAIEventWindow() {
    // The tasks were given a pointer to the calendars, so they go first, whatever order the
    // members are declared in.
    FTasks.reset();
    FCalendars.reset();
}

// Timed events count when they touch either end of the window. An all-day event ends at the
// midnight after its last day, so its end must lie past From: one on 4 May ends on 5 May at 00:00
// and is left out of a window from 5 May, while a timed event ending at that moment stays in.
bool AIEventInWindow(const TTask& Event, TDateTime From, TDateTime Till) {
    if (AICompareDateTimes(Event.StartTime(), Till) > 0) return false;
    const int EndToFrom = AICompareDateTimes(Event.EndTime(), From);
    return Event.AllDay() ? EndToFrom > 0 : EndToFrom >= 0;
}

// A new load replaces the earlier result, so pointers taken from Events() before it must not be
// used afterwards.
void TAIEventWindow::Load(TAIToolContext& Context, TDateTime From, TDateTime Till) {
    LoadCalendars(*FCalendars);
    FTasks->SetCalendars(FCalendars.get());
    Context.CheckStop();
    // The interval is loaded one second wider on each side, so that rounding in the query cannot
    // lose an event at the edge; AIEventInWindow then applies the true limits. The clamp keeps the
    // widened value from falling before 1000-01-01 when the window starts there.
    const double Second = 1.0 / 86400.0;
    const double Lowest = TDateTime::EncodeDate(1000, 1, 1).Value();
    const double Highest = TDateTime::EncodeDate(9999, 12, 31).Value();
    FTasks->LoadTimeInterval(TDateTime(std::clamp(From.Value() - Second, Lowest, Highest)),
                             TDateTime(std::clamp(Till.Value() + Second, Lowest, Highest)), ItemTypeSetOf(itTask));
    Context.CheckStop();
    FEvents.clear();
    for (qsizetype I = 0; I < FTasks->Count(); ++I) {
        if (I > 0 && I % EventStopEvery == 0) Context.CheckStop();
        auto* Event = dynamic_cast<TTask*>(FTasks->Get(I));
        // An entry that is not a TTask gives a null pointer and is passed over.
        if (Event && AIEventInWindow(*Event, From, Till)) FEvents.push_back(Event);
    }
}

// --- arguments ---

TAIEventWindowArgs ReadEventWindow(const QJsonValue& Params, int Span, TDateTime Now) {
    // Span counts the days after the day of From, whatever its time. The agenda passes 0: a window
    // from 10 March 15:00 then ends on 10 March at 23:59:59.999. The search passes 90. Now matters
    // only when date_from is missing.
    TAIEventWindowArgs W;
    if (!AIReadDateTime(Params, QStringLiteral("date_from"), false, adbLower, W.From)) W.From = TDateTime(EventDay(Now));
    if (!AIReadDateTime(Params, QStringLiteral("date_to"), false, adbUpper, W.Till)) {
        const double Day = EventDay(W.From) + Span;
        // Tested on the day number before a date is made of it, and with a text of its own, since
        // the client never sent the end that is out of range.
        if (Day > TDateTime::EncodeDate(9999, 12, 31).Value())
            throw EventParamsError(
                QStringLiteral("date_to is required: the default end of the window is past 9999-12-31."));
        W.Till = EndOfDay(Day);
    }
    if (AICompareDateTimes(W.Till, W.From) < 0) throw EventParamsError(QStringLiteral("date_to is earlier than date_from."));
    // Whole days are compared, and a difference of exactly 366 still passes: 2024-01-01 to
    // 2025-01-01 is accepted, 2025-01-02 as the end is not.
    if (EventDay(W.Till) - EventDay(W.From) > EventWindowMaxDays)
        throw EventParamsError(QStringLiteral("the date range must not exceed %1 days.").arg(EventWindowMaxDays));
    return W;
}

TAIAgendaArgs ReadAgenda(const QJsonValue& Params, TDateTime Now) {
    TAIAgendaArgs A;
    A.Window = ReadEventWindow(Params, 0, Now);
    A.Scope = TAIAgendaScope(AgendaScopeTexts.indexOf(AIReadChoice(
        Params, QStringLiteral("scope"), {QStringLiteral("calendar"), QStringLiteral("tasks"), QStringLiteral("all")},
        QStringLiteral("all"))));
    A.IncludeOverdue = AIReadBool(Params, QStringLiteral("include_overdue"), true);
    return A;
}

TAIEventSearch ReadEventSearch(const QJsonValue& Params, TDateTime Now) {
    TAIEventSearch S;
    AIReadString(Params, QStringLiteral("query"), true, S.Query);
    // From here on the collapsed text is the query, both for the matching and for the criterion in
    // the answer.
    S.Query = AICollapseSpaces(S.Query);
    if (S.Query.isEmpty()) throw AIParamError(QStringLiteral("query"), QStringLiteral("must not be empty."));
    S.Window = ReadEventWindow(Params, 90, Now);
    S.AccountGiven = AIReadId(Params, QStringLiteral("account_id"), false, S.IdAccount);
    S.Limit = AIReadLimit(Params);
    return S;
}

// Each argument is first read by itself; the rules that tie two of them together follow, and the
// end is settled last. The returned End is thus always filled, also when the client sent none.
TAIEventCreate ReadEventCreate(const QJsonValue& Params) {
    TAIEventCreate C;
    AIReadString(Params, QStringLiteral("title"), true, C.Title);
    if (AICollapseSpaces(C.Title).isEmpty()) throw AIParamError(QStringLiteral("title"), QStringLiteral("must not be empty."));
    AIReadDateTime(Params, QStringLiteral("start"), true, adbLower, C.Start);
    AICheckDateRange(QStringLiteral("start"), C.Start);
    C.AllDay = AIReadBool(Params, QStringLiteral("all_day"), false);
    const bool EndGiven = AIReadDateTime(Params, QStringLiteral("end"), false, adbLower, C.End);
    if (EndGiven) AICheckDateRange(QStringLiteral("end"), C.End);
    C.LocationGiven = AIReadString(Params, QStringLiteral("location"), false, C.Location);
    if (C.LocationGiven && C.Location.toUtf8().size() > EventLocationBytes)
        throw EventParamsError(QStringLiteral("location is too long."));
    C.DescriptionGiven = AIReadString(Params, QStringLiteral("description"), false, C.Description);
    C.ReminderGiven = AIReadDateTime(Params, QStringLiteral("reminder_time"), false, adbLower, C.Reminder);
    if (C.ReminderGiven) AICheckDateRange(QStringLiteral("reminder_time"), C.Reminder);
    C.CalendarGiven = AIReadId(Params, QStringLiteral("calendar_id"), false, C.IdCalendar);

    // This needs the text as sent: once read, a bare date and the same date with 00:00 could no
    // longer be told apart.
    if (C.AllDay && AIHasTimeOfDay(AISentText(Params, QStringLiteral("start"))))
        throw EventParamsError(QStringLiteral("start must be a date without a time of day when all_day is true."));
    if (C.AllDay && EndGiven && AIHasTimeOfDay(AISentText(Params, QStringLiteral("end"))))
        throw EventParamsError(QStringLiteral("end must be a date without a time of day when all_day is true."));
    if (EndGiven && AICompareDateTimes(C.End, C.Start) < 0) throw EventParamsError(QStringLiteral("end is earlier than start."));
    // A missing end means one day for an all-day event and one hour for a timed one. An all-day
    // end is the midnight after the last day, so start and end both on 4 May become an end on 5
    // May, while an end on 6 May stays and covers 4 and 5 May.
    if (!EndGiven)
        C.End = C.AllDay ? TDateTime(C.Start.Value() + 1) : TDateTime(C.Start.Value() + 60.0 / 1440.0);
    else if (C.AllDay && C.End.Value() < C.Start.Value() + 1)
        C.End = TDateTime(C.Start.Value() + 1);
    // Checked after the default is in place: an all-day event on 9999-12-31 without an end would
    // end one day later and is refused.
    if (EventDay(C.End) > TDateTime::EncodeDate(9999, 12, 31).Value())
        throw EventParamsError(QStringLiteral("end would be later than 9999-12-31; give an earlier start."));
    return C;
}

// The id settles full ties, so the limit of a search cuts at the same event each time.
bool AIEventBefore(const TToolEventsMatch& A, const TToolEventsMatch& B) {
    if (const int C = AICompareDateTimes(A.Start, B.Start); C != 0) return C < 0;
    if (const int C = AICompareDateTimes(A.End, B.End); C != 0) return C < 0;
    return A.IdItem < B.IdItem;
}

// Whole seconds are compared as integers, which gives std::sort a consistent order; "nearly equal"
// would not, as A may be near B and B near C but not A near C. Events and to-dos of the same
// second are then ordered by title, and by id after that.
bool AIEntryBefore(const TEntry& A, const TEntry& B) {
    const qint64 SA = WholeSeconds(A.Start), SB = WholeSeconds(B.Start);
    if (SA != SB) return SA < SB;
    if (const int C = A.Title.compare(B.Title, Qt::CaseInsensitive); C != 0) return C < 0;
    return A.IdItem < B.IdItem;
}

// --- records ---

void WriteEventMembers(TAIToolRecord& Rec, TTask& Event, TCalendarList& Calendars, TAIAccountNames* Names) {
    Rec.Str(QStringLiteral("type"), QStringLiteral("event"));
    Rec.Str(QStringLiteral("title"), Event.Title());
    Rec.DateTime(QStringLiteral("start"), Event.StartTime());
    Rec.DateTime(QStringLiteral("end"), Event.EndTime());
    if (Event.AllDay()) Rec.Bool(QStringLiteral("all_day"), true);
    if (!Event.Location().isEmpty()) Rec.Str(QStringLiteral("location"), Event.Location());
    // An event whose calendar is not in the list is still written, without container and account.
    if (TCalendar* C = FindCalendar(Calendars, Event.idCalendar())) {
        Rec.RelatedStr(QStringLiteral("container_name"), C->GetName(), C->idItem());
        TAIAccountNames::Write(Names, Rec, itTask, C->idAccount());
    }
}

TAIToolRecord& WriteEventRecord(TAIToolResponse& Response, const QString& ArrayName, TTask& Event,
                                TCalendarList& Calendars, TAIAccountNames* Names) {
    // An event with a parent is added under the parent's id, which the client gets as series_id;
    // its own idItem is not written. An event without a parent gets its idItem as "id".
    const qint64 Parent = Event.idParent();
    TAIToolRecord& Rec = Parent != 0 ? Response.AddRec(ArrayName, Parent, QString())
                                     : AIAddItemRec(Response, ArrayName, Event.idItem());
    if (Parent != 0) AIItemRef(Rec, QStringLiteral("series_id"), Parent);
    WriteEventMembers(Rec, Event, Calendars, Names);
    return Rec;
}

// --- handlers ---

void SearchEventsHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    const TAIEventSearch S = ReadEventSearch(Context.Params(), TDateTime::Now());
    TDB& DB = AICallDB(&Context);
    TAIAccountNames Names(DB, QStringLiteral("search_events"), Log);
    TAIEventWindow Window(DB);
    Window.Load(Context, S.Window.From, S.Window.Till);
    TCalendarList& Calendars = Window.Calendars();
    // Tested against the calendars the window has loaded. An account that has nothing but to-do
    // calendars counts as unknown here, because it cannot hold events.
    if (S.AccountGiven) {
        bool Found = false;
        for (qsizetype I = 0; I < Calendars.Count() && !Found; ++I)
            Found = Calendars.Get(I)->Type() != ctToDos && Calendars.Get(I)->idAccount() == S.IdAccount;
        if (!Found) throw EventError("not_found", QStringLiteral("No such account."));
    }
    std::vector<TToolEventsMatch> Matches;
    const std::vector<TTask*>& Events = Window.Events();
    for (size_t I = 0; I < Events.size(); ++I) {
        if (I > 0 && I % EventStopEvery == 0) Context.CheckStop();
        TTask* E = Events[I];
        if (S.AccountGiven) {
            TCalendar* C = FindCalendar(Calendars, E->idCalendar());
            // An event whose calendar is not found cannot be assigned to the account and is left
            // out.
            if (!C || C->idAccount() != S.IdAccount) continue;
        }
        // One hit in title, location or text is enough; the long text is searched only when the
        // two short ones have failed.
        if (!AIContainsText(E->Title(), S.Query) && !AIContainsText(E->Location(), S.Query) &&
            !AIContainsText(E->Text(), S.Query))
            continue;
        Matches.push_back({E, E->StartTime(), E->EndTime(), E->idItem()});
    }
    std::sort(Matches.begin(), Matches.end(), AIEventBefore);
    Response.RecList(QStringLiteral("events"));
    for (size_t I = 0; I < Matches.size() && I < size_t(S.Limit); ++I)
        WriteEventRecord(Response, QStringLiteral("events"), *Matches[I].Event, Calendars, &Names);
    Response.CriterionParam(QStringLiteral("query"), S.Query);
    Response.CriterionDate(QStringLiteral("date_from"), S.Window.From);
    Response.CriterionDate(QStringLiteral("date_to"), S.Window.Till);
    if (S.AccountGiven) AIAccountCriterion(Response, &Names, itTask, S.IdAccount);
    // Counts the matches beyond the limit too, so the client can tell that the list was cut.
    Response.Summary(QStringLiteral("events"), qint64(Matches.size()));
}

void GetAgendaHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    // The clock is read once for the default window, the overdue tests and the reported time, so
    // they agree even when midnight passes during the call.
    const TDateTime Now = TDateTime::Now();
    const TAIAgendaArgs A = ReadAgenda(Context.Params(), Now);
    const TDateTime From = A.Window.From, Till = A.Window.Till;
    TDB& DB = AICallDB(&Context);
    TAIAccountNames Names(DB, QStringLiteral("get_agenda"), Log);
    TToDoListInfoList Lists(DB);
    Lists.SetLoadPrivate(true);
    Lists.Load();
    Context.CheckStop();
    TToDoList ToDos(DB);
    ToDos.SetLoadPrivate(true);
    ToDos.LoadAll();
    Context.CheckStop();

    std::vector<TEntry> Entries;
    // Declared outside the condition because the entries point to its events until the last record
    // is written. For scope tasks it stays unloaded and is not asked for anything.
    TAIEventWindow Window(DB);
    if (A.Scope != aasTasks) {
        Window.Load(Context, From, Till);
        for (TTask* E : Window.Events()) Entries.push_back({E, nullptr, E->StartTime(), E->Title(), E->idItem()});
    }
    for (qsizetype I = 0; I < ToDos.Count(); ++I) {
        if (I > 0 && I % EventStopEvery == 0) Context.CheckStop();
        auto* T = static_cast<TToDo*>(ToDos.Get(I));
        const TDateTime Due = T->GetDueDate();
        // A to-do without a due date has no place in time, so no scope shows it.
        if (Due.IsEmpty()) continue;
        // The calendar scope keeps the to-dos that are set to show in the schedule; the other
        // scopes take them all.
        if (A.Scope == aasCalendar && !T->ShowInSchedule()) continue;
        const bool InWindow = AICompareDateTimes(Due, From) >= 0 && AICompareDateTimes(Due, Till) <= 0;
        // Adds open items from before the window: for a window on 10 May, a to-do due on 2 May is
        // listed when it is overdue now. Anything due after Till is left out, whatever its state.
        const bool Overdue = A.IncludeOverdue && AICompareDateTimes(Due, From) < 0 && AIToDoOverdue(*T, Now);
        if (InWindow || Overdue) Entries.push_back({nullptr, T, Due, T->Title(), T->idItem()});
    }
    // The agenda has no limit argument, so an overfull range ends in an error and not in a
    // silently shortened list. Exactly the maximum still passes.
    if (Entries.size() > size_t(AIAgendaMaxEntries))
        throw EventParamsError(
            QStringLiteral("the date range holds too many entries (%1; at most %2). Narrow date_from/date_to or use scope.")
                .arg(qint64(Entries.size()))
                .arg(AIAgendaMaxEntries));
    std::sort(Entries.begin(), Entries.end(), AIEntryBefore);

    Response.DateTime(QStringLiteral("current_datetime"), Now);
    Response.RecList(QStringLiteral("entries"));
    for (const TEntry& E : Entries) {
        if (E.Event) {
            WriteEventRecord(Response, QStringLiteral("entries"), *E.Event, Window.Calendars(), &Names);
            continue;
        }
        TToDo& T = *E.ToDo;
        TAIToolRecord& Rec = AIAddItemRec(Response, QStringLiteral("entries"), E.IdItem);
        Rec.Str(QStringLiteral("type"), QStringLiteral("task"));
        Rec.Str(QStringLiteral("title"), E.Title);
        // The due date goes out as "start", so the client can read both kinds of entries by the
        // same member.
        Rec.DateTime(QStringLiteral("start"), E.Start);
        Rec.Bool(QStringLiteral("completed"), AIToDoComplete(T.Completion()));
        if (AIToDoOverdue(T, Now)) Rec.Bool(QStringLiteral("overdue"), true);
        Rec.Str(QStringLiteral("priority"), AIPriorityName(T.Priority()));
        if (auto* List = static_cast<TTreeInfo*>(Lists.FindItem(T.idList()))) {
            Rec.RelatedStr(QStringLiteral("container_name"), List->GetName(), List->idItem());
            TAIAccountNames::Write(&Names, Rec, itToDo, List->idAccount());
        }
    }
}

// All refusals, the title length included, come before Store, so a request turned down for its
// arguments or its calendar has stored nothing.
void CreateEventHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    const TAIEventCreate A = ReadEventCreate(Context.Params());
    TDB& DB = AICallDB(&Context);
    TCalendarList Calendars(DB);
    LoadCalendars(Calendars);
    TTaskList Events(DB, false);
    Events.SetCalendars(&Calendars);
    TCalendar* Calendar = nullptr;
    if (A.CalendarGiven) {
        Calendar = FindCalendar(Calendars, A.IdCalendar);
        if (!Calendar) throw EventError("not_found", QStringLiteral("No such calendar."));
        if (!CalendarWritable(*Calendar))
            throw EventError("permission_denied", QStringLiteral("This AI user is not allowed to add events to this calendar."));
    } else {
        std::vector<TAIContainerChoice> Choices;
        // Leads from a position in Choices back to one in Calendars, since to-do calendars are
        // skipped: if calendar 0 holds to-dos, choice 0 is calendar 1.
        std::vector<qsizetype> Index;
        for (qsizetype I = 0; I < Calendars.Count(); ++I) {
            TCalendar* C = Calendars.Get(I);
            if (C->Type() == ctToDos) continue;
            Choices.push_back({qint32(I), C->GetName(), C->idItem(), CalendarWritable(*C)});
            Index.push_back(I);
        }
        bool Ok = false;
        const qint64 Preferred = ReadParam2(DB, QStringLiteral("DefaultCalendar"), 0).trimmed().toLongLong(&Ok);
        // A stored default that is not a number leaves Ok false and is passed as 0, so a damaged
        // setting does not stop the call.
        const qsizetype Chosen = ChooseDefaultContainer(Choices, Ok ? Preferred : 0);
        if (Chosen < 0)
            throw EventError("permission_denied", QStringLiteral("This AI user has no calendar it may add events to."));
        Calendar = Calendars.Get(Index[size_t(Chosen)]);
    }
    Context.CheckStop();
    TTask* E = Events.AddNew();
    E->SetidCalendar(qint32(Calendar->idItem()));
    E->SetAllDay(A.AllDay);
    E->SetStartTime(A.Start);
    E->SetEndTime(A.End);
    E->SetTitle(A.Title);
    // Measured after SetTitle on the HTML form, which can be longer than the title the client
    // sent.
    if (E->TitleHTML().toUtf8().size() > EventTitleBytes) throw EventParamsError(QStringLiteral("title is too long."));
    if (A.LocationGiven) E->SetLocation(A.Location);
    if (A.DescriptionGiven) E->SetText(AICrLfLines(A.Description));
    if (A.ReminderGiven) E->Reminder().SetTime(A.Reminder);
    E->Store(true);

    // Reads the row back to prove that the event was stored and lies in the chosen calendar. A
    // mismatch raises an error, so the client is never told of an event that is not where the
    // answer says.
    TIBSQL& Q = Context.SQL(QStringLiteral("select Calendar from TaskEditView where idTask=:ID and Status=0"));
    Q.ParamByName(QStringLiteral("ID")).SetAsInt64(E->idItem());
    Q.ExecQuery();
    const bool Found = !Q.Eof();
    // Taken before Close, because the fields belong to the open query.
    const qint64 StoredCalendar = Found ? Q.Fields(0).AsInt64() : 0;
    Q.Close();
    if (!Found) throw EAIToolContract(QStringLiteral("The new event is not in the call's transaction."));
    if (StoredCalendar != Calendar->idItem())
        throw EAIToolContract(QStringLiteral("The new event is not in the calendar it was made for."));

    TAIAccountNames Names(DB, QStringLiteral("create_event"), Log);
    TAIToolRecord& Rec = Response.Rec(QStringLiteral("event"), E->idItem(), QStringLiteral("id"));
    WriteEventMembers(Rec, *E, Calendars, &Names);
    if (A.ReminderGiven) Rec.DateTime(QStringLiteral("reminder_time"), A.Reminder);
    AIItemCreated(Response, E->idItem());
    const qint64 IdReminder = E->Reminder().idReminder();
    const std::vector<qint64> Stored = DB.AICreatedIDs();
    // The reminder's id is reported only when the database lists it among those created in this
    // call; 0 means there is none.
    if (IdReminder != 0 && std::find(Stored.begin(), Stored.end(), IdReminder) != Stored.end())
        AIItemCreated(Response, IdReminder);
}

void AIToolAgendaAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log) {
    Catalog.Add(QStringLiteral("get_agenda"), atkRead, atmCalendar,
                [Log](TAIToolContext& C, TAIToolResponse& R) { GetAgendaHandler(C, R, Log); });
}

void AIToolEventsAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log) {
    Catalog.Add(QStringLiteral("search_events"), atkRead, atmCalendar,
                [Log](TAIToolContext& C, TAIToolResponse& R) { SearchEventsHandler(C, R, Log); });
}

// Registered apart from the two reading tools, so a catalog can be filled with those and without
// this one.
void AIToolEventWriteAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log) {
    Catalog.Add(QStringLiteral("create_event"), atkWrite, atmCalendar,
                [Log](TAIToolContext& C, TAIToolResponse& R) { CreateEventHandler(C, R, Log); });
}
