/*
 * Translates single events and to-dos between the client's server objects and the local items,
 * field by field in both directions. The readers fill the local item and leave storing it to the
 * caller, except for the recurrence, which goes through its repeat info at once. The writers end
 * in StoreAtOnce, whose result says whether the server took the object. Changed occurrences of a
 * series pass through the same event functions recursively, told apart by their RecurrenceID, and
 * the parents of to-dos are translated through the pairs.
 */
#include "sync/davsync/CalDAVSyncItems.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/Participant.h"
#include "core/items/RepeatInfo.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "core/platform/FormatText.h"
#include "core/utils/DateUtils.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/formats/ICalendar.h"
#include "core/formats/RepeatRuleText.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/dav/IdWebDAV.h"
#include "sync/davsync/CalDAVSyncCommon.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace CalDAVSync {

namespace {

// The last second of a day as a fraction of it, 23:59:59.
constexpr double EndOfDay = 86399.0 / 86400;

// The zone of the item's end, else of its start; none when neither has one.
TBundledTimeZone ItemZone(const TBundledTimeZone& First, const TBundledTimeZone& Second) {
    // The first zone wins, so the caller's order decides: the readers put the end or due zone
    // first, the writers the start zone.
    return First.IsNull() ? Second : First;
}

// iCloud writes UNTIL as the UTC instant of the series' last local day:
// the day is that instant seen in the item's zone.
void ApplyiCloudUntil(const QString& Rule, const TBundledTimeZone& Zone, TRepeatInfo& Info) {
    if (Info.RepeatEndType() != retDate || Zone.IsNull()) return;
    // Matches only an UNTIL with a time and a Z. One that is a plain date already names the day
    // and needs no conversion.
    static const QRegularExpression until(QStringLiteral("UNTIL=(\\d{8}T\\d{6}Z)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = until.match(Rule);
    if (!m.hasMatch()) return;
    const QString v = m.captured(1);
    // Position 9 skips the eight digits of the date and the T, so 20240615T065959Z gives 15 June
    // plus 6:59:59.
    const TDateTime utc(iCal::ParseICalDate(v).Value() + iCal::ParseICalTime(v.mid(9, 6)).Value());
    // In a zone seven hours behind UTC that instant is 14 June, 23:59:59, so the series ends on 14
    // June. Taking the date from the text would add a day.
    Info.SetEndDate(Zone.ToLocalTime(utc).DatePart());
}

// UTC minus local time at the end of the rule's last day in the zone
// (days); 0 without a zone or an end date.
double UntilOffset(TRepeatInfo& Info, const TBundledTimeZone& Zone) {
    if (Zone.IsNull() || Info.RepeatEndType() != retDate) return 0;
    // The offset is taken on the last day itself, since summer time may make it differ from the
    // one at the start. Two hours ahead of UTC, 23:59:59 is 21:59:59 UTC, and the result is -2/24
    // of a day.
    const TDateTime wall(Info.EndDate().DatePart().Value() + EndOfDay);
    return Zone.ToUniversalTime(wall).Value() - wall.Value();
}

void PrivacyToLocal(TEventPrivacy Privacy, TBaseTask& Item) {
    // A server object that is not private lifts just the private status; another local status
    // stays as it is.
    if (Privacy == epPrivate) Item.SetStatus(isPrivate);
    else if (Item.GetStatus() == isPrivate) Item.SetStatus(isPublic);
}

void PrivacyToServer(TBaseTask& Item, TCDItem& Server) {
    // The reverse rule: only a private mark on the server is taken back, so other privacy values
    // there survive.
    if (Item.GetStatus() == isPrivate) Server.SetPrivacy(epPrivate);
    else if (Server.Privacy() == epPrivate) Server.SetPrivacy(epDefault);
}

// The first five alarms into the item's reminders by position; relative
// ones from Base.
void RemindersToLocal(const TCDItem& Server, TBaseTask& Item, TDateTime Base) {
    TReminderList& reminders = Item.Reminders();
    // Surplus reminders are removed from the end, and the others are overwritten in place. With no
    // alarms on the server, all reminders go.
    const int alarms = std::min(Server.ReminderCount(), MaxReminders);
    while (reminders.Count() > alarms) reminders.Delete(reminders.Count() - 1);
    for (int i = 0; i < alarms; ++i) {
        TReminder* r = i < reminders.Count() ? reminders.Get(i) : reminders.AddNew();
        // An alarm with a fixed time is taken as it stands; a relative one is counted back from
        // Base. The sign of the count plays no part: 15 or -15 minutes with a base of 10:00 both
        // give 9:45.
        const TCDReminder* a = Server.GetReminder(i);
        if (a->Period == rpDateTime)
            r->SetTime(a->DateTimeInLocalTZ());
        else
            r->SetTime(TDateTime(Base.Value() - ReminderPeriodDays(a->Period) * std::abs(a->PeriodsCount)));
    }
}

// Trims the server's alarms to the item's count (of the first five) and
// gives Fill each position to write.
template <class F> void RemindersToServer(TBaseTask& Item, TCDItem& Server, F&& Fill) {
    const int own = std::min(int(Item.Reminders().Count()), MaxReminders);
    // Runs from the back so that the positions still to be deleted stay valid. With seven alarms
    // on the server and two reminders here, positions 4, 3 and 2 go, 0 and 1 are replaced, and the
    // former sixth and seventh alarms remain.
    for (int i = std::min(Server.ReminderCount(), MaxReminders) - 1; i >= own; --i) Server.DeleteReminder(i);
    for (int i = 0; i < own; ++i) {
        // Each position gets a new alarm object, whose ownership passes to the server item; Fill
        // has to set everything it needs.
        auto alarm = std::make_unique<TCDReminder>(Server.Calendar());
        Fill(*alarm, *Item.Reminders().Get(i));
        if (i < Server.ReminderCount()) Server.SetReminder(i, std::move(alarm));
        else Server.AddReminder(std::move(alarm));
    }
}

// The PUT of one resource: 403 skips it, other failures raise with the
// item's short text (never the request's credentials).
// An object the server refuses (a 4xx other than 401) is left out and
// named in the run's report; the run goes on with the others.
bool StoreAtOnce(TCDItem& Server, const QString& Kind, const QString& ShortText) {
    try {
        Server.Store(false);
        return true;
    } catch (const EWebDAVError& e) {
        const QString message = QString::fromUtf8(e.what());
        // Tested before ItemRefusal, so a 403 is logged without being named in the run's report.
        if (e.Status() == 403) {
            AddLog(QStringLiteral("Skipped (403): ") + ShortText);
            return false;
        }
        // A failure that does not concern this one object, such as a 500, would meet the next
        // objects too, so it ends the run.
        if (!ItemRefusal(e.Status())) throw EVexaError(DAVFailureText(e) + QStringLiteral("\r\n") + Kind + ShortText);
        AddLog(QStringLiteral("Refused: ") + message + QStringLiteral("  ") + Kind + ShortText);
        // A 412, the object having changed on the server since it was read, has a text of its own;
        // other refusals show the server's message.
        RefusedItems() << Format(GetLangStr(5807),
                                 {ShortText, e.Status() == 412 ? GetLangStr(5801) : message.trimmed()});
        return false;
    } catch (const std::exception& e) {
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\n") + Kind + ShortText);
    }
}

// Times that went through a zone conversion carry rounding noise.
bool SameTime(TDateTime A, TDateTime B) {
    // Compares whole milliseconds, so times one second apart are still different.
    return std::llround(A.Value() * MSPerDay) == std::llround(B.Value() * MSPerDay);
}

QString CategoryName(TTask& Event, TCategoryList* Categories) {
    const qint32 id = Event.Category().idCategory();
    // The name the event carries comes first; the list is asked only when that is empty.
    const QString own = Event.Category().GetName();
    if (!own.isEmpty()) return own;
    // Declared outside the block because Categories points to it until the name has been read.
    // Without a list from the caller, each call that gets here loads the categories anew.
    std::unique_ptr<TCategoryList> loaded;
    if (!Categories) {
        loaded = std::make_unique<TCategoryList>(Event.DB());
        loaded->Load();
        Categories = loaded.get();
    }
    const TCategory* c = Categories->FindCategory(id);
    return c ? c->GetName() : QString();
}

// Reads the rule, or logs why not; false when the item stays without one
// (the reader leaves the record as it is for a rule it does not take).
bool ReadRule(const QString& Rule, TRepeatInfo& Info, bool Timed = false) {
    try {
        // The throw sends an unsupported rule down the same path as one that fails while being
        // parsed, so both are logged in one place.
        if (!RepeatRuleReadable(Rule)) throw EVexaError(QStringLiteral("unsupported rule"));
        StrToRepeatInfo(Rule, Info, Timed);
        return true;
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("RRULE ") + Rule + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// An item without a calendar counts as not iCloud.
bool IsiCloudClient(const TCDItem& Item) {
    return Item.Calendar() && Item.Calendar()->IsiCloud();
}

} // namespace

// The latest stamp of the series and its changed occurrences: a series last changed on 1 May with
// an occurrence edited on 3 May gives 3 May. A removed occurrence has no instance and is passed
// over.
TDateTime EventLastModified(const TCDEvent& Event) {
    TDateTime latest = Event.LastModifiedInLocalTZ();
    for (int i = 0; i < Event.ExceptionsCount(); ++i)
        if (const TCDEvent* instance = Event.GetExceptionInstance(i))
            latest = std::max(latest.Value(), instance->LastModifiedInLocalTZ().Value());
    return latest;
}

// Both times and the title have to agree; text and location may differ, as the two sides can still
// be the same event.
bool EventMatches(const TCDEvent& ServerEvent, const TTask& Event) {
    return SameTime(ServerEvent.StartTimeInLocalTZ(), Event.StartTime()) &&
           SameTime(ServerEvent.EndTimeInLocalTZ(), Event.EndTime()) && ServerEvent.Title() == Event.Title();
}

// Copies the fields the conflict window compares, plus the all-day flag. Reminders, privacy and
// recurrence stay out.
void CalDAVToEventPreview(const TCDEvent& ServerEvent, TTask& Event) {
    Event.SetAllDay(ServerEvent.AllDay());
    Event.SetStartTime(ServerEvent.StartTimeInLocalTZ());
    Event.SetEndTime(ServerEvent.EndTimeInLocalTZ());
    Event.SetTitle(ServerEvent.Title());
    Event.SetText(ServerEvent.Description());
    Event.SetLocation(ServerEvent.Location());
}

// Done with the server's time of completion, or the share done as sent.
static void CompletionToLocal(const TCDTask& ServerToDo, TToDo& ToDo) {
    // A negative percent means the server sent none. A partial share such as 40 then stays, but a
    // local 100 drops to 0, because the to-do is open on the server.
    if (ServerToDo.Completed()) {
        ToDo.SetCompletion(100);
        if (ServerToDo.CompletedTime().Value() != 0) ToDo.SetCompleted(UTCToLocal(ServerToDo.CompletedTime()));
    } else if (ServerToDo.Percent() >= 0) {
        ToDo.SetCompletion(ServerToDo.Percent());
    } else if (ToDo.Completion() == 100) {
        ToDo.SetCompletion(0);
    }
}

// Parent, reminders, privacy and recurrence are left out, so no pairs are needed here.
void CalDAVToToDoPreview(const TCDTask& ServerToDo, TToDo& ToDo) {
    ToDo.SetStartTime(ServerToDo.StartTimeInLocalTZ());
    ToDo.SetDueDate(ServerToDo.DueTimeInLocalTZ());
    ToDo.SetTitle(ServerToDo.Title());
    ToDo.SetText(ServerToDo.Description());
    ToDo.SetLocation(ServerToDo.Location());
    ToDo.SetPriority(PriorityFromServer(ServerToDo.Priority()));
    CompletionToLocal(ServerToDo, ToDo);
}

// Serves series, single events and changed occurrences alike, and returns true on every path. The
// times have to be set first: the reminders are counted from the start, and the rule takes its
// first day from it.
bool CalDAVToEvent(TCDEvent& ServerEvent, TTask& Event) {
    Event.SetAllDay(ServerEvent.AllDay());
    Event.SetStartTime(ServerEvent.StartTimeInLocalTZ());
    Event.SetEndTime(ServerEvent.EndTimeInLocalTZ());
    Event.SetTitle(ServerEvent.Title());
    Event.SetText(ServerEvent.Description());
    Event.SetLocation(ServerEvent.Location());
    PrivacyToLocal(ServerEvent.Privacy(), Event);
    // A past event keeps the reminders the user had.
    if (Event.StartTime().Value() > TDateTime::Today().Value())
        RemindersToLocal(ServerEvent, Event, Event.StartTime());
    if (ServerEvent.RecurrenceID().Value() != 0) return true; // an occurrence: its series carries the rule
    if (!ServerEvent.RepeatRule().isEmpty()) {
        TTaskRepeatInfo& info = Event.RepeatInfo();
        info.SetStartDate(TDateTime(Event.StartTime().DatePart()));
        // A rule we cannot read: the event comes without its recurrence.
        if (!ReadRule(ServerEvent.RepeatRule(), info, !Event.AllDay())) return true;
        if (IsiCloudClient(ServerEvent))
            ApplyiCloudUntil(ServerEvent.RepeatRule(),
                             ItemZone(ServerEvent.EndTimeTZ(), ServerEvent.StartTimeTZ()), info);
        TTaskExceptions& exceptions = info.GetExceptions();
        // The exceptions are rebuilt from the server's, so one that was taken back there
        // disappears here too.
        exceptions.Clear();
        for (int i = 0; i < ServerEvent.ExceptionsCount(); ++i) {
            const TDateTime date = ServerEvent.GetExceptionOrigDateTime(i);
            if (TCDEvent* instance = ServerEvent.GetExceptionInstance(i)) {
                // The exception is created first, because its task is what the recursive call
                // fills. The recursion goes no deeper as long as the instance carries a
                // RecurrenceID, since the function returns before it reaches the rule.
                const qsizetype at = info.AddChangingException(date);
                CalDAVToEvent(*instance, *exceptions.Task(at));
            } else {
                // A null task stands for a removed occurrence, and EventToCalDAV reads it the same
                // way.
                exceptions.Add(TTaskExceptions::KeyOf(date), nullptr);
            }
        }
        info.StoreFromExceptions(true);
    } else if (Event.Repeating() == 1) {
        // The server's event has no rule any more, so the local recurrence goes as well.
        Event.RepeatInfo().Delete(true);
    }
    return true;
}

// The organizer and attendees of an item that has its own: written through
// the shared attendee writer, each keeping the parameters its line on the
// server had. An item without them leaves the server's lines as they are
// (an invitation another client keeps there).
static void ParticipantsToServer(TBaseTask& Item, TCDItem& Server) {
    TParticipantList& parts = Item.Participants();
    const QString organizer = Item.OrganizerEMail();
    if (parts.Count() == 0 && organizer.isEmpty()) return;
    // Keyed in lower case so that a different spelling of an address still finds its line; of two
    // lines with one address the later is kept.
    QHash<QString, QString> before; // address (lower case) -> the server's line
    for (const QString& l : Server.PropertyLines(QStringLiteral("ATTENDEE"))) {
        iCal::TParticipant a;
        if (a.SetiCalStr(l)) before.insert(a.MailTo.toLower(), l);
    }
    QStringList lines;
    for (qsizetype i = 0; i < parts.Count(); ++i) {
        const TParticipant& p = *parts.Get(i);
        // The address is what identifies an attendee on the server, so a participant without one
        // is not sent.
        if (p.Email().isEmpty()) continue;
        iCal::TParticipant a;
        const auto old = before.constFind(p.Email().toLower());
        // The old line is read in first and the known fields are then set over it; the other order
        // would lose the local values.
        if (old != before.constEnd()) a.SetiCalStr(*old);
        a.MailTo = p.Email();
        a.CommonName = p.Name();
        a.PartRole = p.Optional() ? iCal::cprOptional : iCal::cprRequired;
        // A status other than accepted, declined or tentative is sent as needing action.
        a.PartStat = p.Status() == tpsAccepted    ? iCal::cpsAccepted
                     : p.Status() == tpsDeclined  ? iCal::cpsDeclined
                     : p.Status() == tpsTentative ? iCal::cpsTentative
                                                  : iCal::cpsNeedsAction;
        lines << a.GetiCalStr();
    }
    // Replaces the whole set, so a participant removed here goes from the server too.
    Server.SetPropertyLines(QStringLiteral("ATTENDEE"), lines);
    // Without an organizer here the server's line stays. A name that merely repeats the address is
    // left out of the line.
    if (!organizer.isEmpty())
        Server.SetPropertyLines(QStringLiteral("ORGANIZER"),
                                {iCal::ICalOrganizerLine(Item.OrganizerName() == organizer ? QString() : Item.OrganizerName(),
                                                         organizer)});
}

// Fills the server object and sends it, except for a changed occurrence: that one is only filled,
// and the single store of its series sends it along.
bool EventToCalDAV(TTask& Event, TCDEvent& ServerEvent, bool ClearCategories, TCategoryList* Categories) {
    ServerEvent.SetAllDay(Event.AllDay());
    ServerEvent.SetStartTimeInLocalTZ(Event.StartTime());
    ServerEvent.SetEndTimeInLocalTZ(Event.EndTime());
    QString title = Event.Title();
    // An event without a title is sent with the first line of its text, so it has a name on other
    // clients.
    if (title.isEmpty()) title = FirstLines(Event.Text(), 1);
    ServerEvent.SetTitle(title);
    ServerEvent.SetDescription(Event.Text());
    ServerEvent.SetLocation(Event.Location());
    PrivacyToServer(Event, ServerEvent);
    ParticipantsToServer(Event, ServerEvent);
    if (Event.Category().idCategory() != 0)
        ServerEvent.SetCategories(EscapeCategoryText(CategoryName(Event, Categories)));
    else if (ClearCategories)
        ServerEvent.SetCategories(QString());
    const TDateTime start = Event.StartTime();
    RemindersToServer(Event, ServerEvent, [&](TCDReminder& Alarm, const TReminder& R) {
        Alarm.Method = rmPopUp;
        int period = rpDays, count = 0;
        // Alarms go out relative to the start. A reminder at 9:45 for an event at 10:00 gives an
        // offset of -15/1440 of a day, which is turned into a period and a count.
        ReminderOffsetToPeriod(R.Time().Value() - start.Value(), period, count);
        Alarm.Period = TReminderPeriod(period);
        Alarm.PeriodsCount = count;
    });
    const bool occurrence = ServerEvent.RecurrenceID().Value() != 0;
    if (!occurrence) {
        // The first event of a series is its own parent. The test for 0 keeps out an event without
        // an ID yet, whose parent of 0 would match as well.
        const bool master = Event.idItem() != 0 && Event.GetidParent() == Event.idItem();
        if (master) {
            TTaskRepeatInfo& info = Event.RepeatInfo();
            // Has to come before the exceptions are read below; they are then written afresh after
            // the server's old ones have been removed.
            info.LoadToExceptions();
            // UNTIL the instant that ends the last day in the item's zone,
            // as RFC 5545 and every reader take it.
            const double offset = UntilOffset(info, ItemZone(ServerEvent.StartTimeTZ(), ServerEvent.EndTimeTZ()));
            ServerEvent.SetRepeatRule(RepeatInfoToStr(info, offset, Event.AllDay()));
            while (ServerEvent.ExceptionsCount() > 0) ServerEvent.DeleteException(0);
            TTaskExceptions& exceptions = info.GetExceptions();
            for (qsizetype i = 0; i < exceptions.Count(); ++i) {
                // The exceptions are keyed by their date as iCalendar text, so the key gives back
                // the original day of the occurrence.
                const TDateTime date = iCal::ParseICalDate(exceptions.Key(i));
                if (TTask* changed = exceptions.Task(i)) {
                    const int at = ServerEvent.AddChangingException(date);
                    // The result can be ignored: for an occurrence the call sends nothing and
                    // returns true.
                    EventToCalDAV(*changed, *ServerEvent.GetExceptionInstance(at), ClearCategories, Categories);
                } else {
                    ServerEvent.AddRemovalException(date);
                }
            }
        } else {
            // An event that does not repeat here also loses rule and exceptions on the server, or
            // the old series would live on there.
            ServerEvent.SetRepeatRule(QString());
            while (ServerEvent.ExceptionsCount() > 0) ServerEvent.DeleteException(0);
        }
    }
    if (occurrence) return true;
    return StoreAtOnce(ServerEvent, QStringLiteral("Task: "), Event.GetShortText());
}

bool ToDoMatches(const TCDTask& ServerToDo, TToDo& ToDo) {
    return SameTime(ServerToDo.StartTimeInLocalTZ(), ToDo.StartTime()) &&
           SameTime(ServerToDo.DueTimeInLocalTZ(), ToDo.GetDueDate()) && ServerToDo.Title() == ToDo.Title();
}

namespace {

// The parent of a to-do: from the list that holds it, else from the
// database; 0 when neither knows it.
qint64 ParentOf(TToDo& ToDo, qint64 ID) {
    // The list comes first because it may hold parents set during this pass that are not in the
    // database yet. A to-do that is its own parent is a root and gives 0.
    if (TToDoList* list = ToDo.ToDoList())
        if (TVexaItem* item = list->FindItem(ID)) return item->idParent() == ID ? 0 : item->idParent();
    const qint64 parent =
        ToDo.DB().ReadFieldAsInt64(QStringLiteral("select idParent from ToDoEditView where idToDo=:P0"), ID);
    // No row, a negative value and a to-do that is its own parent all mean no parent.
    return parent <= 0 || parent == ID ? 0 : parent;
}

// Whether Candidate is the to-do or one of its descendants: walking up from
// Candidate reaches the to-do.
bool WouldLoop(TToDo& ToDo, qint64 Candidate) {
    qint64 at = Candidate;
    // The limit ends the climb in a chain that already circles without containing the to-do; the
    // answer is then false. If C lies below B and B below A, making C the parent of A climbs C, B,
    // A and gives true.
    for (int steps = 0; at != 0 && steps < 10000; ++steps) {
        if (at == ToDo.idItem()) return true;
        at = ParentOf(ToDo, at);
    }
    return false;
}

} // namespace

void CalDAVToToDo(TCDTask& ServerToDo, TToDo& ToDo, const TSyncInfoList& Pairs) {
    // An empty parent on the server makes the to-do a root. A parent that is named but has no pair
    // yet leaves the local one as it is, and SettleParents looks again after the pass.
    if (ServerToDo.ParentID().isEmpty()) {
        ToDo.SetidParent(0);
    } else {
        qint64 parent = 0;
        if (Pairs.FindID(TextHash64(ServerToDo.ParentID()), parent, false)) {
            if (WouldLoop(ToDo, parent))
                AddLog(QStringLiteral("ParentLoop ") + QString::number(ToDo.idItem()) + QStringLiteral("  ") +
                       ServerToDo.ParentID());
            else
                ToDo.SetidParent(parent);
        }
    }
    ToDo.SetStartTime(ServerToDo.StartTimeInLocalTZ());
    ToDo.SetDueDate(ServerToDo.DueTimeInLocalTZ());
    ToDo.SetTitle(ServerToDo.Title());
    ToDo.SetText(ServerToDo.Description());
    ToDo.SetLocation(ServerToDo.Location());
    CompletionToLocal(ServerToDo, ToDo);
    PrivacyToLocal(ServerToDo.Privacy(), ToDo);
    ToDo.SetPriority(PriorityFromServer(ServerToDo.Priority()));
    const double today = TDateTime::Today().Value();
    // One time after the start of today is enough, so a to-do due today at 9:00 still takes the
    // server's alarms, while a past one keeps its reminders. Relative alarms count from the start,
    // or from the end when there is no start.
    if (ToDo.StartTime().Value() > today || ToDo.EndTime().Value() > today)
        RemindersToLocal(ServerToDo, ToDo, ToDo.StartTime().Value() != 0 ? ToDo.StartTime() : ToDo.EndTime());
    if (!ServerToDo.RepeatRule().isEmpty()) {
        TToDoRepeatInfo& info = ToDo.GetRepeatInfo();
        // With a rule that cannot be read, the fields set above stay and the recurrence remains as
        // it was.
        if (!ReadRule(ServerToDo.RepeatRule(), info)) return;
        if (IsiCloudClient(ServerToDo))
            ApplyiCloudUntil(ServerToDo.RepeatRule(), ItemZone(ServerToDo.DueTimeTZ(), ServerToDo.StartTimeTZ()),
                             info);
        info.Store(true);
    } else if (ToDo.IsRepeating()) {
        ToDo.GetRepeatInfo().Delete(true);
    }
}

bool ToDoToCalDAV(TToDo& ToDo, TCDTask& ServerToDo, const TSyncInfoList& Pairs) {
    // A to-do that is its own parent is a root and must not name itself as parent on the server.
    const qint64 parent = ToDo.idParent() == ToDo.idItem() ? 0 : ToDo.idParent();
    if (parent == 0) {
        ServerToDo.SetParentID(QString());
    } else {
        // Sought by local record here, as the parent is a local ID. Its text ID was put into the
        // pair by PairEntry; if the parent has no pair, the server's parent stays as it is.
        const qsizetype at = Pairs.IndexOfSyncInfo(parent, true);
        if (at >= 0) ServerToDo.SetParentID(Pairs.Get(at)->IDStr());
    }
    ServerToDo.SetStartTimeInLocalTZ(ToDo.StartTime());
    ServerToDo.SetDueTimeInLocalTZ(ToDo.GetDueDate());
    ServerToDo.SetTitle(ToDo.Title());
    ServerToDo.SetDescription(ToDo.Text());
    ServerToDo.SetLocation(ToDo.Location());
    if (ToDo.Completion() == 100) {
        // The server takes the time of completion in UTC; without one, an empty time is passed on.
        ServerToDo.SetCompleted(true, ToDo.Completed().Value() != 0 ? LocalToUTC(ToDo.Completed()) : TDateTime());
    } else {
        ServerToDo.SetCompleted(false);
        // A share of 0 is sent as -1, meaning no percent, which CompletionToLocal reads back as
        // nothing sent.
        ServerToDo.SetPercent(ToDo.Completion() > 0 ? ToDo.Completion() : -1);
    }
    PrivacyToServer(ToDo, ServerToDo);
    const bool iCloud = IsiCloudClient(ServerToDo);
    ServerToDo.SetPriority(PriorityToServer(ToDo.Priority(), iCloud));
    // One configured host gets its alarms as e-mail, all others as pop-ups; an item without a
    // calendar gets pop-ups too.
    const bool email = ServerToDo.Calendar() &&
                       URLHasHost(ServerToDo.Calendar()->BaseURL(), Settings::DAV::EmailAlarmsHost.Get());
    RemindersToServer(ToDo, ServerToDo, [&](TCDReminder& Alarm, const TReminder& R) {
        Alarm.Method = email ? rmEmail : rmPopUp;
        // Sent as fixed times, where events send relative ones, so the alarm also works for a
        // to-do without a start.
        Alarm.Period = rpDateTime;
        Alarm.SetDateTimeInLocalTZ(R.Time());
    });
    if (ToDo.IsRepeating()) {
        TToDoRepeatInfo& info = ToDo.GetRepeatInfo();
        // The rule has to be loaded first, because UntilOffset reads its end type and end date.
        info.Load();
        const double offset = UntilOffset(info, ItemZone(ServerToDo.StartTimeTZ(), ServerToDo.DueTimeTZ()));
        ServerToDo.SetRepeatRule(RepeatInfoToStr(info, offset));
    } else {
        ServerToDo.SetRepeatRule(QString());
    }
    return StoreAtOnce(ServerToDo, QStringLiteral("ToDo: "), ToDo.GetShortText());
}

} // namespace CalDAVSync
