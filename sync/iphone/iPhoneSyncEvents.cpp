// The phone's events against the program's within the profile's date
// range: all-day ends, the first alarm against the reminder, the first
// recurrence rule against the series' rule, and placement in the phone
// calendars the calendar step paired.
#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "sync/iphone/iPSEvent.h"
#include "sync/iphone/iPhonePass_p.h"
#include "sync/iphone/iPhoneReconcile_p.h"

#include <cmath>

namespace {

using namespace iPhoneSync;

// Phone day numbers run 1 Sunday … 7 Saturday, ISO weekdays 1 Monday … 7 Sunday.
int IsoFromPhoneDay(int Day) { return ((Day + 5) % 7) + 1; }
// The inverse of IsoFromPhoneDay: Monday 1 becomes 2, and Sunday 7 becomes 7 % 7 + 1 = 1.
int PhoneFromIsoDay(int Day) { return (Day % 7) + 1; }

// The phone calendar of a key among the server's calendars; null when none.
TiPSCalendar* CalendarOfKey(TiPhoneServer& Server, qint64 Key) {
    for (qsizetype i = 0; i < Server.CalendarsCount(); ++i)
        if (PhoneKey(Server.GetCalendar(i)->ID()) == Key) return Server.GetCalendar(i);
    return nullptr;
}

// Reads the first rule only, so the caller must have checked that there is one. The task's start
// time must already be set, because the series takes its start date from it.
void RuleFromPhone(TiPSEvent& Phone, TTask& Task) {
    TiPSRecurrenceRule& rule = *Phone.GetRecRule(0);
    TTaskRepeatInfo& r = Task.RepeatInfo();
    r.SetStartDate(Task.StartTime());
    const bool days = !rule.WeekDays().isEmpty();
    switch (rule.Frequency()) {
    case srfDaily: r.SetRepeatType(rtDaily); break;
    case srfWeekly: {
        r.SetRepeatType(rtWeekly);
        if (!days) break;
        quint8 mask = 0;
        for (const QString& entry : rule.WeekDays()) {
            // The day before any "=": "2=1" is a Monday. An entry that is no
            // day at all is left out, with a line, instead of ending the run.
            bool ok = false;
            const int day = entry.section(QLatin1Char('='), 0, 0).trimmed().toInt(&ok);
            if (!ok || day < 1 || day > 7) {
                AddLog(QStringLiteral("Week day skipped: ") + entry + QStringLiteral(" in ") + Phone.ID());
                continue;
            }
            // Bit 0 is Monday and bit 6 Sunday. Phone day 2 becomes ISO day 1 and sets 1; phone
            // day 1 becomes ISO day 7 and sets 64.
            mask |= quint8(1u << (IsoFromPhoneDay(day) - 1));
        }
        // If no entry could be read, the week mask stays as it was instead of becoming a week
        // without days.
        if (mask) r.SetWeekMask(mask);
        break;
    }
    case srfMonthly: r.SetRepeatType(days ? rtMonthly2 : rtMonthly1); break;
    default: r.SetRepeatType(days ? rtYearly2 : rtYearly1); break;
    }
    const bool yearly = rule.Frequency() == srfYearly || rule.Frequency() > srfYearly;
    if (yearly) {
        if (!rule.YearMonths().isEmpty()) r.SetMonth(quint8(rule.YearMonths().first().toInt()));
    } else if (rule.Interval() > 0) {
        // The number is kept in one byte. Without the limit an interval of 256 would wrap to 0.
        r.SetNumber(quint8(std::min(rule.Interval(), 255)));
    }
    if ((rule.Frequency() == srfMonthly || yearly) && !rule.MonthDays().isEmpty()) {
        const int day = rule.MonthDays().first().toInt();
        // Zero, which is also what toInt gives for text that is no number, and negative days are
        // left out, so the day set before stays.
        if (day > 0) r.SetDay(quint8(day));
    }
    // These two types are chosen above only when the rule has week days, so first() never meets an
    // empty list. Only the three-character form is read: "3=2" gives phone day 3, ISO day 2
    // (Tuesday), in week 2. The size test also covers the access to index 2.
    if ((r.RepeatType() == rtMonthly2 || r.RepeatType() == rtYearly2) && rule.WeekDays().first().size() == 3) {
        const QString e = rule.WeekDays().first();
        const int d = e.at(0).digitValue(), w = e.at(2).digitValue();
        if (d > 0 && d <= 7) r.SetWeekDay(quint8(IsoFromPhoneDay(d)));
        if (w > 0) r.SetWeekNumber(quint8(w));
    }
    if (rule.EndDate().Value() != 0) {
        r.SetRepeatEndType(retDate);
        r.SetEndDate(rule.EndDate());
    } else if (rule.EndCount() > 0) {
        // One occurrence is an end too, not an endless series.
        r.SetRepeatEndType(retOccurrence);
        r.SetOccurCount(rule.EndCount());
    } else {
        r.SetRepeatEndType(retNoEnd);
    }
}

void RuleToPhone(TTask& Task, TiPSEvent& Phone) {
    // The rules are rebuilt from nothing on each copy. This comes before the parent test, so a
    // task that belongs to no series also removes the phone's old rule.
    Phone.ClearRecurrenceRules();
    if (Task.idParent() == 0) return;
    TTaskRepeatInfo& r = Task.RepeatInfo();
    r.Load();
    TiPSRecurrenceRule& rule = *Phone.NewRecurrenceRule();
    // Day and week in the form RuleFromPhone reads: Monday (1) in week 2 gives "2=2". Only the two
    // types that repeat by week day use it.
    const QString weekDay = QString::number(PhoneFromIsoDay(r.WeekDay())) + QLatin1Char('=') + QString::number(r.WeekNumber());
    switch (r.RepeatType()) {
    case rtDaily: rule.SetFrequency(srfDaily); break;
    case rtWeekly:
        rule.SetFrequency(srfWeekly);
        // Walks the days in phone order and tests the ISO bit of each, the reverse of the mask
        // built in RuleFromPhone. A mask of 65 gives the entries "1" and "7" only if bits 6 and 5
        // are set; bits 0 and 6, which make 65, give "1" and "2".
        for (int phoneDay = 1; phoneDay <= 7; ++phoneDay)
            if (r.WeekMask() & (1u << (IsoFromPhoneDay(phoneDay) - 1))) rule.WeekDays() << QString::number(phoneDay);
        break;
    case rtMonthly1:
        rule.SetFrequency(srfMonthly);
        rule.MonthDays() << QString::number(r.Day());
        break;
    case rtMonthly2:
        rule.SetFrequency(srfMonthly);
        rule.WeekDays() << weekDay;
        break;
    case rtYearly1:
        rule.SetFrequency(srfYearly);
        rule.YearMonths() << QString::number(r.Month());
        rule.MonthDays() << QString::number(r.Day());
        break;
    case rtYearly2:
        rule.SetFrequency(srfYearly);
        rule.YearMonths() << QString::number(r.Month());
        rule.WeekDays() << weekDay;
        break;
    default:
        rule.SetFrequency(srfWeekly);
        rule.WeekDays() << QStringLiteral("2,3,4,5,6");
        break;
    }
    // Yearly rules get no interval, just as RuleFromPhone takes no number from them.
    if (r.RepeatType() != rtYearly1 && r.RepeatType() != rtYearly2) rule.SetInterval(r.Number());
    if (r.RepeatEndType() == retDate) rule.SetEndDate(r.EndDate());
    else if (r.RepeatEndType() == retOccurrence) rule.SetEndCount(r.OccurCount());
}

} // namespace

namespace iPhoneSync {

bool SameEvent(const TiPSEvent& Phone, TTask& Task, const TSyncInfoList* CalRows) {
    if (Phone.StartTime().Value() != Task.StartTime().Value() || Phone.EndTime().Value() != Task.EndTime().Value()) return false;
    if (Phone.Title() != Task.Title()) return false;
    // Without calendar pairings the calendar doesn't count. With them, an event that has no
    // calendar never matches, nor does one whose calendar is paired with another than the task's.
    return !CalRows || (Phone.Calendar() && CalRows->FindIDs(Task.idCalendar(), PhoneKey(Phone.Calendar()->ID())));
}

void EventFromPhone(TiPSEvent& Phone, TTask& Task, const TSyncInfoList* CategRows, const TSyncInfoList* CalRows, bool StoreRule) {
    if (Phone.Calendar()) {
        const qint64 key = PhoneKey(Phone.Calendar()->ID());
        // With category pairings the phone calendar decides the task's category, otherwise its
        // calendar. If the phone calendar has no pair, the task keeps what it had.
        if (CategRows) {
            const qsizetype i = CategRows->IndexOfSyncInfo(key, false);
            if (i >= 0) Task.Category().SetidCategory(qint32(CategRows->Get(i)->idLocalRecord()));
        } else if (CalRows) {
            const qsizetype i = CalRows->IndexOfSyncInfo(key, false);
            if (i >= 0) Task.SetidCalendar(qint32(CalRows->Get(i)->idLocalRecord()));
        }
    }
    Task.SetAllDay(Phone.AllDay());
    // Must come before the reminder and the rule: a relative alarm is counted from the task's
    // start, and RuleFromPhone takes the series' start date from it.
    Task.SetStartTime(Phone.StartTime());
    Task.SetEndTime(Phone.AllDay() ? TDateTime(Phone.EndTime().Value() + 1) : Phone.EndTime());
    Task.SetTitle(Phone.Title());
    Task.SetText(Phone.Notes());
    Task.SetLocation(Phone.Location());
    // A task that doesn't start after Today() keeps the reminder it has, whatever alarms the phone
    // holds.
    if (TDateTime::Today().Value() < Task.StartTime().Value()) {
        if (Phone.AlarmsCount() == 0) {
            Task.Reminder().SetTime(TDateTime(0.0));
        } else {
            const TiPSAlarm& a = *Phone.GetAlarm(0);
            // A relative offset is in seconds and times are in days: -900 / 86400.0 is a 96th of a
            // day, 15 minutes before the start. The divisor must be a floating-point number, or
            // the offset would be cut to whole days.
            Task.Reminder().SetTime(a.AbsoluteDate.Value() != 0 ? a.AbsoluteDate
                                                                : TDateTime(Task.StartTime().Value() + a.RelativeOffset / 86400.0));
        }
    }
    if (Phone.RecurrenceRulesCount() > 0) {
        RuleFromPhone(Phone, Task);
        if (StoreRule) {
            // The series' rows need the master's own row first.
            Task.Store(true);
            Task.RepeatInfo().Store(true);
        }
    }
}

void EventToPhone(TTask& Task, TiPSEvent& Phone, TiPhoneServer* Server, const TSyncInfoList* CategRows, const TSyncInfoList* CalRows) {
    qint64 key = 0;
    bool found = CategRows && CategRows->FindID(Task.Category().idCategory(), key, true);
    if (!found && CalRows) found = CalRows->FindID(Task.idCalendar(), key, true);
    // The calendar is set only when it differs from the paired one. If the server has no calendar
    // with that key, the event stays where it is.
    if (found && Server && !(Phone.Calendar() && PhoneKey(Phone.Calendar()->ID()) == key))
        if (TiPSCalendar* c = CalendarOfKey(*Server, key)) Phone.SetCalendar(c);
    Phone.SetAllDay(Task.AllDay());
    Phone.SetStartTime(Task.StartTime());
    Phone.SetEndTime(Task.AllDay() ? TDateTime(Task.EndTime().Value() - 1.0 / 86400.0) : Task.EndTime());
    Phone.SetTitle(Task.Title());
    Phone.SetNotes(Task.Text());
    Phone.SetLocation(Task.Location());
    const TDateTime reminder = Task.Reminder().Time();
    if (reminder.Value() != 0) {
        TiPSAlarm* a = Phone.AlarmsCount() ? Phone.GetAlarm(0) : Phone.NewAlarm();
        // Turns the difference in days back into seconds. Rounding is needed because a time 15
        // minutes before the start may come out a little off -900, and plain truncation could then
        // give -899.
        a->RelativeOffset = qint32(std::llround((reminder.Value() - Task.StartTime().Value()) * 86400.0));
    } else {
        Phone.ClearAlarms();
    }
    RuleToPhone(Task, Phone);
    Phone.Store(true);
}

} // namespace iPhoneSync

namespace {

using TEventEntry = TPhoneEntry<TiPSEvent>;
using TEventKind = Reconcile::TPassKind<TEventEntry>;

TTask& AsTask(TVexaItem& Item) { return static_cast<TTask&>(Item); }

// The key of an event the phone named; 0 while it has no identifier.
qint64 EventKey(const TiPSEvent& Event) {
    // An identifier of "0" counts as none, like an empty one, so such an event gets no key made
    // from its text.
    return Event.ID().isEmpty() || Event.ID() == u"0" ? 0 : PhoneKey(Event.ID());
}

// What the event kind compares and copies; Categ/CalRows: the pairings of
// the calendar step (exactly one set).
void SetEventRules(TEventKind& K, TiPhoneSync& Run, TSyncInfoList* CategRows, TSyncInfoList* CalRows, TPhoneBatch<TiPSEvent>& Batch) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    // Each series once, as its master.
    K.LoadLocal = [&Run](TVexaItemList& List) {
        auto& tasks = static_cast<TTaskList&>(List);
        tasks.LoadAccount(1, Run.FDateRangeFrom, Run.FDateRangeTo);
        tasks.LoadRepeating(true);
    };
    // The events of read-only calendars stay the phone's.
    K.BuildRemote = [&server](TEventKind::TRemoteList& Remote) {
        ListPhoneRecords<TiPSEvent>(
            Remote, [&] { return server.EventsCount(); }, [&](qsizetype i) { return server.GetEvent(i); }, &EventKey,
            [](const TiPSEvent& e) { return e.Calendar() && !e.Calendar()->ReadOnlyContent(); });
    };
    // Events made from contacts' dates never go to the phone.
    K.TakesPart = [](TVexaItem& Local) { return AsTask(Local).idContact() == 0; };
    K.Matches = [CalRows](TVexaItem& Local, TEventEntry& Remote) { return SameEvent(*Remote.Record, AsTask(Local), CalRows); };
    K.RemoteModified = [](const TEventEntry& Remote) { return Remote.Record->UpdatedTime(); };
    K.RemoteChangedTest = [](const TEventEntry& Remote, const TSyncInfo& Pair) {
        return PhoneChanged(Remote.Record->UpdatedTime(), Pair.LastChanged);
    };
    // A scratch copy (the conflict window's) writes no series.
    K.ToLocal = [CategRows, CalRows](TEventEntry& Remote, TVexaItem& Local, bool Scratch) {
        EventFromPhone(*Remote.Record, AsTask(Local), CategRows, CalRows, !Scratch);
    };
    K.ToRemote = [&server, CategRows, CalRows](TVexaItem& Local, TEventEntry& Remote) {
        EventToPhone(AsTask(Local), *Remote.Record, &server, CategRows, CalRows);
    };
    K.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TTaskList&>(List).AddNew(); };
    // The new event is completely filled, rule and calendar included, before the batch goes out.
    // The returned pointer is the handle Batch.KeyOf gets later, so it must be the server's own
    // record.
    K.CreatePending = [&server, CategRows, CalRows](TVexaItem& Local) -> void* {
        TiPSEvent* r = server.NewEvent();
        EventToPhone(AsTask(Local), *r, &server, CategRows, CalRows);
        return r;
    };
    K.PendingKey = [&Batch](void* Handle) { return Batch.KeyOf(Handle); };
    K.DeleteRemote = [](TEventEntry& Remote) { Remote.Record->Delete(true); };
    // A series goes whole.
    K.DeleteLocal = [](TVexaItem& Local) { DeleteTask(&AsTask(Local), true, true, true); };
    K.StoreLocal = [](TVexaItemList& List) { static_cast<TTaskList&>(List).Store(true, true); };
    Batch.Count = [&server] { return server.EventsCount(); };
    Batch.Get = [&server](qsizetype i) { return server.GetEvent(i); };
    Batch.Key = &EventKey;
    Batch.Send = [&server] { server.BatchStoreCalendars(true); };
    Batch.Connected = [&server] { return server.ClientConnected(); };
    K.SendBatch = [&Batch] { return Batch(); };
}

// The events of the profile's date range against the phone's, on the
// reconcile pass; a new event sent is paired once the phone named it.
bool RunEvents(TiPhoneSync& Run, TSyncInfoList& TaskSyncInfo, TSyncInfoList* CategSyncInfo, TSyncInfoList* CalSyncInfo) {
    TTaskList tasks(*Run.FDB);
    // Must outlive the run, as the rules moved into the pass refer to it.
    TPhoneBatch<TiPSEvent> batch;
    TEventKind k;
    k.Name = QStringLiteral("TasksSync");
    k.CountText = QStringLiteral("TasksCount=");
    k.PairCountText = QStringLiteral("SyncInfoCount=");
    k.RemoteCountText = QStringLiteral("EventsCount=");
    k.NewCountText = QString();
    k.StoreText = QStringLiteral("TasksStore");
    k.BatchText = QStringLiteral("CalendarsStore");
    k.KindKey = ikEvents;
    k.PairDevice = Run.FidDevice;
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [&Run](int) { return Run.Cancelled(); };
    SetPhoneLines<TiPSEvent>(k, Run, TPhoneLines(), [](const TiPSEvent& e) { return e.ID(); });
    SetEventRules(k, Run, CategSyncInfo, CalSyncInfo, batch);
    Reconcile::TReconcileRun<TEventEntry, ::TSyncItems> run(*Run.FThreadParam);
    // On failure the pairs are emptied and the conflicts are left unapplied, so the caller gets no
    // pairings from an unfinished pass.
    if (!run.Pass(std::move(k), tasks, TaskSyncInfo).Run()) {
        TaskSyncInfo.Clear();
        return false;
    }
    run.ApplyConflicts(PhoneConflicts(Run));
    return true;
}

} // namespace

// Sets only the event step in the shared table, so the steps the contact installer enters are not
// affected.
void InstallIPhoneEventReconciliation() {
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.RunEvents = &RunEvents;
}
